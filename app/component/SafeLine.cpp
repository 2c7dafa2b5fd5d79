/*
 * Keeps one line of text ready for repeated drawing. setText() bounds the text, takes its first
 * line and notes whether it holds drawn marks; paint() then turns it into static text cut to the
 * box. Width and layout are worked out on first use and kept in mutable fields, which setText()
 * resets with -1. Text with drawn marks goes through SafeText::paintLine() instead and is laid out
 * at every paint.
 */
#include "component/SafeLine.h"

#include "component/SafeText.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

bool SafeLine::setText(const QString &text)
{
    if (text == m_text)
        return false;
    m_text = text;
    QString shown = SafeText::bound(text, SafeText::kText);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_shown = shown.section(QChar::LineSeparator, 0, 0);
    m_marks = SafeText::hasDrawnMark(m_shown);
    m_width = -1;
    m_cutFor = -1;
    return true;
}

int SafeLine::width() const
{
    if (m_width < 0)
        m_width = m_shown.isEmpty() ? 0 : QFontMetrics(m_style.font).horizontalAdvance(m_shown) + 1;
    return m_width;
}

int SafeLine::height() const { return int(std::ceil(QFontMetricsF(m_style.font).lineSpacing())); }

void SafeLine::paint(QPainter &p, const QRectF &box, const QColor &color, Qt::Alignment align) const
{
    if (m_shown.isEmpty())
        return;
    if (m_marks) {
        SafeText::paintLine(p, box, m_shown, m_style, color, align);
        return;
    }
    const int w = int(box.width());
    // Laid out again only when the cut changes: a whole text that fits stays as it is in any wider box.
    const bool fits = width() - 1 <= w;
    // Text 90 wide first painted in a box of 100 is kept as it is at 200; at 60 it is cut, and at
    // 70 cut again, since a cut suits one width only.
    if (m_cutFor < 0 || (fits ? !m_whole : w != m_cutFor)) {
        const QString cut = fits ? m_shown : QFontMetrics(m_style.font).elidedText(m_shown, Qt::ElideRight, w);
        m_static.setTextFormat(Qt::PlainText);
        m_static.setText(cut);
        m_static.prepare(QTransform(), m_style.font);
        m_cutFor = w;
        m_whole = fits;
    }
    const QSizeF size = m_static.size();
    double x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - size.width();
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - size.width()) / 2;
    const double y = box.top() + (box.height() - QFontMetricsF(m_style.font).height()) / 2;
    p.setFont(m_style.font);
    p.setPen(color);
    p.drawStaticText(QPointF(x, y), m_static);
}
