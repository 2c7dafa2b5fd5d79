#pragma once
// One line of outside text laid out once and drawn many times, for views that draw many texts themselves:
// laying a text out costs far more than drawing it, and a list redrawn every few seconds would lay out every
// text again. The text is made safe as SafeText makes it and cut with an ellipsis to the width it is drawn in.
#include "util/ZomlyTheme.h"

#include <QStaticText>
#include <QString>

class QPainter;

class SafeLine
{
public:
    explicit SafeLine(const TextStyle &style = {}) : m_style(style) {}

    // False when the text is the one shown already (nothing to draw again).
    bool setText(const QString &text);
    const QString &text() const { return m_text; }
    // What is drawn: the first line of the bounded, filtered text.
    const QString &shown() const { return m_shown; }
    bool isEmpty() const { return m_shown.isEmpty(); }
    // The whole text's width, as a one-line SafeText asks for it.
    int width() const;
    // The line's height, as a one-line SafeText of the style takes.
    int height() const;
    // Drawn centred in the box's height, cut to its width.
    void paint(QPainter &p, const QRectF &box, const QColor &color, Qt::Alignment align) const;

private:
    TextStyle m_style;
    QString m_text, m_shown;
    bool m_marks = false;
    mutable int m_width = -1;
    mutable int m_cutFor = -1; // the width it was laid out for, -1 before
    mutable bool m_whole = false; // laid out whole, not cut
    mutable QStaticText m_static;
};
