#pragma once
// Member text as spans inside a rich text of our own: the plain runs and the drawn marks of SafeText.
#include "component/SafeText.h"

#include <QTextCharFormat>
#include <QTextCursor>

namespace SafeSpans {
// Inserts spans at the cursor in format, drawn marks as objects the cursor's document draws.
void insert(QTextCursor &cursor, const QList<SafeSpan> &spans, const QTextCharFormat &format);
} // namespace SafeSpans
