#include "activity/inbox/InboxList.h"

#include "component/Ui/Ui.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <algorithm>

InboxList::InboxList(Anchor anchor, QWidget *parent) : QAbstractScrollArea(parent), m_anchor(anchor)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    Ui::styleScroll(this);
}

void InboxList::setPlaceholder(QWidget *placeholder)
{
    if (m_placeholder)
        m_placeholder->deleteLater();
    m_placeholder = placeholder;
    if (placeholder) {
        placeholder->setParent(viewport());
        placeholder->setGeometry(viewport()->rect());
        placeholder->setVisible(m_keys.isEmpty());
    }
}

int InboxList::_offset() const
{
    const int vh = viewport()->height();
    return m_anchor == Anchor::bottom && m_total < vh ? vh - m_total : 0;
}

int InboxList::fromEnd() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

void InboxList::setKeys(QStringList keys, QStringList ids)
{
    if (ids.size() != keys.size())
        ids = keys;
    QScrollBar *bar = verticalScrollBar();
    const int value = bar->value();
    const bool atEnd = m_anchor == Anchor::bottom && (m_keys.isEmpty() || bar->maximum() - value <= 2);
    // What the member looks at: the first item on screen and how far into it.
    QString anchorKey;
    int anchorDelta = 0;
    if (!m_tops.isEmpty() && !(m_anchor == Anchor::top && value == 0)) {
        const int y = value - _offset();
        auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y);
        const int i = std::max(0, int(it - m_tops.cbegin()) - 1);
        anchorKey = m_ids.at(i);
        anchorDelta = value - m_tops.at(i);
    }

    const int width = viewport()->width();
    QHash<QString, int> heights;
    heights.reserve(keys.size());
    m_heights.resize(keys.size());
    m_tops.resize(keys.size());
    int y = kPad;
    for (int i = 0; i < keys.size(); ++i) {
        // A key twice would share one widget: the second gets a key of its own.
        if (heights.contains(keys.at(i)))
            keys[i] += QStringLiteral("#%1").arg(i);
        const QString &key = keys.at(i);
        int h = m_heightOf.value(key, -1);
        if (h < 0)
            h = measure ? std::max(0, measure(i, width)) : 0;
        heights.insert(key, h);
        m_heights[i] = h;
        m_tops[i] = y;
        y += h;
    }
    m_total = y + kPad;
    m_heightOf = std::move(heights);
    m_keys = std::move(keys);
    m_ids = std::move(ids);

    const int vh = viewport()->height();
    const int max = std::max(0, m_total - vh);
    int target = std::clamp(value, 0, max);
    if (atEnd) {
        target = max;
    } else if (!anchorKey.isEmpty()) {
        const int j = int(m_ids.indexOf(anchorKey));
        if (j >= 0)
            target = std::clamp(m_tops.at(j) + anchorDelta, 0, max);
    }
    m_placing = true;
    bar->setPageStep(std::max(1, vh));
    bar->setRange(0, max);
    bar->setValue(target);
    m_placing = false;
    _place();
    emit scrolled(bar->value(), bar->maximum());
}

void InboxList::remeasure()
{
    m_heightOf.clear();
    // Built widgets were laid out for the old width: they are built again.
    for (const QPointer<QWidget> &w : std::as_const(m_built))
        if (w) {
            w->hide();
            w->deleteLater();
        }
    m_built.clear();
    setKeys(m_keys, m_ids);
}

void InboxList::scrollToEnd()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

QWidget *InboxList::widgetAt(int index) const
{
    if (index < 0 || index >= m_keys.size())
        return nullptr;
    return m_built.value(m_keys.at(index)).data();
}

QList<QWidget *> InboxList::builtWidgets() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_keys.size(); ++i)
        if (QWidget *w = m_built.value(m_keys.at(i)).data())
            out << w;
    return out;
}

void InboxList::_layout()
{
    setKeys(m_keys, m_ids);
}

void InboxList::_place()
{
    QWidget *port = viewport();
    const int vh = port->height(), vw = port->width();
    const int value = verticalScrollBar()->value();
    const int off = _offset();
    if (m_placeholder) {
        m_placeholder->setGeometry(port->rect());
        m_placeholder->setVisible(m_keys.isEmpty());
    }
    // The items that reach into the screen, with a margin either side.
    const int from = value - off - kOverscan, to = value - off + vh + kOverscan;
    auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend(), from);
    int i = std::max(0, int(first - m_tops.cbegin()) - 1);
    QSet<QString> wanted;
    for (; i < m_keys.size() && m_tops.at(i) < to; ++i) {
        if (m_tops.at(i) + m_heights.at(i) < from)
            continue;
        const QString &key = m_keys.at(i);
        wanted.insert(key);
        QWidget *w = m_built.value(key).data();
        if (!w) {
            if (!make)
                continue;
            w = make(i);
            w->setParent(port);
            m_built.insert(key, w);
        }
        w->setGeometry(0, off + m_tops.at(i) - value, vw, m_heights.at(i));
        w->show();
    }
    for (auto it = m_built.begin(); it != m_built.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // Not deleted at once: the change may come from inside one of its own handlers.
        if (QWidget *w = it.value().data()) {
            w->hide();
            w->deleteLater();
        }
        it = m_built.erase(it);
    }
}

void InboxList::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    _layout();
}

void InboxList::scrollContentsBy(int, int)
{
    if (m_placing)
        return;
    _place();
    emit scrolled(verticalScrollBar()->value(), verticalScrollBar()->maximum());
}
