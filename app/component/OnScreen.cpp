#include "component/OnScreen.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

OnScreen::OnScreen(QWidget *widget) : QObject(widget), m_widget(widget)
{
    widget->installEventFilter(this);
    _watch();
    _check();
}

void OnScreen::_watch()
{
    // The window changes when the widget or one of its parents moves to another one, so it is looked up again
    // whenever the widget shows.
    QWidget *window = m_widget->window();
    if (window != m_widget && window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        window->installEventFilter(this);
    }
    QWindow *handle = window->windowHandle();
    if (handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (handle)
            handle->installEventFilter(this);
    }
}

void OnScreen::_check()
{
    const QWidget *window = m_widget->window();
    const QWindow *handle = window->windowHandle();
    // A covered or minimised window is not exposed on X11; the minimised state also covers platforms that
    // keep it exposed.
    const bool on = m_widget->isVisible() && !(window->windowState() & Qt::WindowMinimized) && handle &&
                    handle->isExposed();
    if (on == m_value)
        return;
    m_value = on;
    emit changed(on);
}

bool OnScreen::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        _watch();
        _check();
        break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        _check();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}
