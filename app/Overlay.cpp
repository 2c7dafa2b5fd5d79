/*
 * Keeps a list of entry widgets, each with a function that computes its geometry, and holds them
 * on top of the host's other children. insert() adopts an entry and relayout() places it; the
 * event filter then repeats the placing on a resize and the raising when the host gains a child.
 * Pointers in the list are guarded, so an entry deleted elsewhere turns null and is skipped.
 */
#include "Overlay.h"

#include <QEvent>

Overlay::Overlay(QWidget *host) : QObject(host), m_host(host)
{
    host->installEventFilter(this);
    host->setProperty("zomly.overlay", QVariant::fromValue<QObject *>(this));
}

Overlay *Overlay::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant v = w->property("zomly.overlay");
        if (v.isValid())
            return qobject_cast<Overlay *>(v.value<QObject *>());
    }
    return nullptr;
}

Overlay *Overlay::over(QWidget *context)
{
    if (Overlay *o = of(context))
        return o;
    // The constructor marks the window with the property of() reads, so the next call finds this
    // overlay and makes no second one.
    return new Overlay(context->window());
}

void Overlay::discard(QWidget *entry)
{
    if (!entry)
        return;
    if (Overlay *o = of(entry))
        o->remove(entry);
    else {
        entry->hide();
        entry->deleteLater();
    }
}

void Overlay::insert(QWidget *entry, Place place)
{
    if (!entry || !m_host)
        return;
    entry->setParent(m_host);
    entry->setProperty("zomly.overlayEntry", true);
    m_entries.append({entry, std::move(place)});
    // Placed before it is shown, so the entry never appears at its old geometry.
    relayout();
    entry->show();
    entry->raise();
}

void Overlay::remove(QWidget *entry)
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].widget == entry) {
            m_entries.removeAt(i);
            break;
        }
    }
    if (entry) {
        entry->hide();
        entry->deleteLater();
    }
}

bool Overlay::contains(const QWidget *entry) const
{
    for (const Entry &e : m_entries) {
        // The null test keeps a null argument from matching an entry whose widget was deleted.
        if (entry && e.widget == entry)
            return true;
    }
    return false;
}

QList<QWidget *> Overlay::entries() const
{
    QList<QWidget *> out;
    for (const Entry &e : m_entries) {
        if (e.widget)
            out << e.widget.data();
    }
    return out;
}

void Overlay::relayout()
{
    if (!m_host)
        return;
    for (const Entry &e : m_entries) {
        if (e.widget && e.place)
            e.widget->setGeometry(e.place(m_host->rect(), e.widget));
    }
}

bool Overlay::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_host && e->type() == QEvent::Resize)
        relayout();
    else if (watched == m_host && e->type() == QEvent::ChildAdded) {
        // Keep entries above whatever the host adds later (the route stack, notices).
        for (const Entry &en : m_entries) {
            if (en.widget)
                en.widget->raise();
        }
    }
    return false;
}
