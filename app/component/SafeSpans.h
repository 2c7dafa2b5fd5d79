#pragma once
// Member text as spans inside a rich text of our own: the plain runs and the drawn marks of SafeText.
#include <QColor>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <optional>

enum class MarkShape { circle, square, diamond, prohibited, screen, triangle };

// A text run, or the placeholder of one drawn mark sized and coloured by the style it was built with.
struct SafeSpan
{
    QString text;
    std::optional<MarkShape> shape;
    double fontSize = 14;
    QColor color = Qt::white;
    bool operator==(const SafeSpan &o) const
    {
        return text == o.text && shape == o.shape && fontSize == o.fontSize && color == o.color;
    }
};

namespace SafeSpans {
// Inserts spans at the cursor in format, drawn marks as objects the cursor's document draws.
void insert(QTextCursor &cursor, const QList<SafeSpan> &spans, const QTextCharFormat &format);
} // namespace SafeSpans
