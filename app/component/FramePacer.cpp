/*
 * Filters the UpdateRequest events of top-level widgets so that a window's paints are spaced by
 * kFrameMs. An early request is swallowed and a timer set for the rest of the frame; _release then
 * posts a new request, which the filter lets through by its released mark.
 */
#include "component/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

FramePacer::FramePacer(QObject *parent) : QObject(parent) {}

void FramePacer::install()
{
    static FramePacer *pacer = nullptr;
    if (pacer || !QCoreApplication::instance())
        return;
    pacer = new FramePacer(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(pacer);
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::UpdateRequest || !watched->isWidgetType() || !static_cast<QWidget *>(watched)->isWindow())
        return false;
    auto it = m_windows.find(watched);
    if (it == m_windows.end()) {
        it = m_windows.insert(watched, Window{});
        // Without this a new window at the same address would inherit the old one's state.
        connect(watched, &QObject::destroyed, this, [this, watched] { m_windows.remove(watched); });
    }
    Window &w = *it;
    if (w.released || !w.lastPaint.isValid() || w.lastPaint.elapsed() >= kFrameMs) {
        // Painted now. Later changes mark the window dirty and ask again; a held paint keeps the window's own
        // request pending, so nothing else asks until the pacer posts it.
        w.released = false;
        w.held = false;
        w.lastPaint.start();
        return false;
    }
    if (!w.held) {
        w.held = true;
        // Only the first early request starts a timer: 5 ms after a paint it waits 11 ms.
        QTimer::singleShot(int(kFrameMs - w.lastPaint.elapsed()), Qt::PreciseTimer, this,
                           [this, window = QPointer<QWidget>(static_cast<QWidget *>(watched))] { _release(window); });
    }
    return true;
}

void FramePacer::_release(QPointer<QWidget> window)
{
    if (!window)
        return;
    auto it = m_windows.find(window.data());
    // A request that came once the frame was over may have painted already and cleared held; a
    // second paint is not needed then.
    if (it == m_windows.end() || !it->held)
        return;
    it->released = true;
    QCoreApplication::postEvent(window.data(), new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
