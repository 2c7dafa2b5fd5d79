/*
 * Cuts chat text into plain and mention pieces and decides whether a text names a given member.
 * One pattern serves both jobs, so what is drawn gold and what counts as a mention agree. For
 * display the text goes through mentionSpans, then mentionRuns, which pairs the pieces with text
 * formats, and then insertMentions, which writes them at a cursor.
 */
#include "component/LiveExtras/Mentions.h"

#include "component/SafeSpans.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextCursor>

namespace {

const QRegularExpression &mentionPattern()
{
    // Compiled on the first call and shared afterwards. The match is greedy and not anchored, so a
    // trailing dot joins the name, and the "@bar1" inside "foo@bar1" matches too.
    static const QRegularExpression re(QStringLiteral("@[a-zA-Z0-9._]{3,30}"));
    return re;
}

const QColor kMentionGold(0xFF, 0xC2, 0x4A);

} // namespace

QList<LiveExtras::ChatSpan> LiveExtras::mentionSpans(const QString &text, const TextStyle &base)
{
    QList<ChatSpan> out;
    TextStyle gold = base;
    gold.color = kMentionGold;
    gold.font.setWeight(QFont::Weight(800));
    auto add = [&out](const QString &piece, const TextStyle &style, bool mention) {
        for (const SafeSpan &s : SafeText::safeSpans(piece, style))
            out.append(ChatSpan{s, mention});
    };
    // End of the previous match, so the plain text between two mentions is added before the second
    // one. "oi @ana!" gives "oi ", then "@ana" from 3 to 7, then "!".
    qsizetype cut = 0;
    auto it = mentionPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() > cut)
            add(text.mid(cut, m.capturedStart() - cut), base, false);
        add(m.captured(), gold, true);
        cut = m.capturedEnd();
    }
    if (cut < text.size())
        add(text.mid(cut), base, false);
    return out;
}

bool LiveExtras::mentionsUser(const QString &text, const QString &username)
{
    if (username.isEmpty())
        return false;
    const QString me = username.toLower();
    auto it = mentionPattern().globalMatch(text);
    // The whole captured name has to be equal, not just its start: "@anabel" does not mention
    // "ana".
    while (it.hasNext())
        if (it.next().captured().mid(1).toLower() == me)
            return true;
    return false;
}

bool LiveExtras::mentionsMe(const QString &text)
{
    const auto &user = Session::instance().user;
    return user && mentionsUser(text, Json::str(*user, u"username"));
}

QList<std::pair<SafeSpan, QTextCharFormat>> LiveExtras::mentionRuns(const QString &text, const QTextCharFormat &base)
{
    QTextCharFormat gold = base;
    gold.setForeground(kMentionGold);
    gold.setFontWeight(800);
    TextStyle style;
    style.font = base.font();
    style.color = base.foreground().color();
    style.hasSize = true;
    QList<std::pair<SafeSpan, QTextCharFormat>> out;
    for (const ChatSpan &s : mentionSpans(text, style))
        out.append({s.span, s.mention ? gold : base});
    return out;
}

void LiveExtras::insertMentions(QTextCursor &cursor, const QString &text, const QTextCharFormat &base)
{
    for (const auto &[span, format] : mentionRuns(text, base))
        SafeSpans::insert(cursor, {span}, format);
}
