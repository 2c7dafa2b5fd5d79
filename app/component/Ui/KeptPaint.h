#pragma once
// A view's own painting kept as a picture while what it shows stays the same. Views over a playing picture
// are painted again at every frame of it; drawing a kept picture costs a copy, where drawing antialiased
// shapes and text again costs their rasterising (and, for shapes of many spans, a hand-off to worker threads
// and back).
#include <QImage>
#include <QtGlobal>
#include <functional>

class QPainter;
class QWidget;

class KeptPaint
{
public:
    // Draws the kept picture of `w`, painted again through `draw` first when `key` (what the view shows),
    // the view's size or its pixel ratio changed.
    void paint(QPainter &p, const QWidget *w, quint64 key, const std::function<void(QPainter &)> &draw);
    void clear() { m_picture = {}; }

private:
    QImage m_picture;
    quint64 m_key = 0;
};
