/*
 * Holds one notice as a child of the host widget until its timer runs out or another takes its
 * place. The caller's Place function gives the geometry, and it is kept so that a resize of the
 * host can run it again.
 */
#include "NoticeHost.h"

#include <QEvent>

GlobalKey<NoticeHost> messengerKey;

NoticeHost::NoticeHost(QWidget *host) : QObject(host), m_host(host)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NoticeHost::hideCurrent);
    host->installEventFilter(this);
    // of() looks for this property on the way up the parents.
    host->setProperty("zomly.notices", QVariant::fromValue<QObject *>(this));
}

NoticeHost *NoticeHost::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant v = w->property("zomly.notices");
        if (v.isValid())
            return qobject_cast<NoticeHost *>(v.value<QObject *>());
    }
    return nullptr;
}

void NoticeHost::show(QWidget *notice, Place place, int durationMs)
{
    // Runs before the null test, so showing a null notice just clears the current one.
    hideCurrent();
    if (!notice || !m_host)
        return;
    notice->setParent(m_host);
    m_current = notice;
    m_place = std::move(place);
    _place();
    notice->show();
    notice->raise();
    // Banners of the overlay stay above notices.
    for (QObject *c : m_host->children()) {
        auto *w = qobject_cast<QWidget *>(c);
        if (w && w->property("zomly.overlayEntry").toBool())
            w->raise();
    }
    // A negative duration counts as 0, which hides the notice on the next turn of the event loop.
    m_timer.start(std::max(0, durationMs));
}

void NoticeHost::hideCurrent()
{
    m_timer.stop();
    if (QWidget *w = m_current) {
        m_current = nullptr;
        w->hide();
        // Deletion waits for the event loop, so a notice can be hidden from one of its own
        // handlers.
        w->deleteLater();
    }
}

void NoticeHost::_place()
{
    if (m_current && m_host && m_place)
        m_current->setGeometry(m_place(m_host->rect(), m_current));
}

bool NoticeHost::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_host && e->type() == QEvent::Resize)
        _place();
    return false;
}
