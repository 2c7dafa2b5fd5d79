#pragma once
// Mentions in chat texts: "@" and 3 to 30 letters, digits, dots or underscores, found anywhere.
#include "component/SafeText.h"

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <utility>

class QTextCursor;

namespace LiveExtras {

// One piece of a chat text; `mention` pieces are drawn gold and extra bold.
struct ChatSpan
{
    SafeSpan span;
    bool mention = false;
    bool operator==(const ChatSpan &) const = default;
};

// The text cut at every mention, each piece made safe through SafeText::safeSpans.
QList<ChatSpan> mentionSpans(const QString &text, const TextStyle &base);
// A mention of this username (case folded); false for an empty username.
bool mentionsUser(const QString &text, const QString &username);
// A mention of the signed-in member.
bool mentionsMe(const QString &text);
// The spans with their formats: pieces in `base`, mentions in gold at weight 800.
QList<std::pair<SafeSpan, QTextCharFormat>> mentionRuns(const QString &text, const QTextCharFormat &base);
// Inserts those runs at the cursor.
void insertMentions(QTextCursor &cursor, const QString &text, const QTextCharFormat &base);

} // namespace LiveExtras
