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
    const View view = _view();
    const int n = int(keys.size()), old = int(m_keys.size());

    // A change mostly touches one end (a reload's newest page, an older page in front): the items alike at
    // either end keep their heights without a look-up. The rest take a height measured before by key, or a
    // guess until they come near the screen.
    int pre = 0;
    while (pre < n && pre < old && keys.at(pre) == m_keys.at(pre))
        ++pre;
    int suf = 0;
    while (suf < n - pre && suf < old - pre && keys.at(n - 1 - suf) == m_keys.at(old - 1 - suf))
        ++suf;
    QVector<int> heights(n);
    QVector<bool> exact(n);
    for (int i = 0; i < pre; ++i) {
        heights[i] = m_heights.at(i);
        exact[i] = m_exact.at(i);
    }
    for (int k = 0; k < suf; ++k) {
        heights[n - 1 - k] = m_heights.at(old - 1 - k);
        exact[n - 1 - k] = m_exact.at(old - 1 - k);
    }
    for (int i = pre; i < n - suf; ++i) {
        const int h = m_heightOf.value(keys.at(i), -1);
        exact[i] = h >= 0;
        heights[i] = h;
    }
    qint64 known = 0, knownCount = 0;
    for (int i = 0; i < n; ++i)
        if (exact.at(i)) {
            known += heights.at(i);
            ++knownCount;
        }
    const int guess = knownCount ? int(known / knownCount) : kGuessPx;
    for (int i = 0; i < n; ++i)
        if (!exact.at(i))
            heights[i] = guess;
    m_heights = std::move(heights);
    m_exact = std::move(exact);
    m_keys = std::move(keys);
    m_ids = std::move(ids);
    // Heights by key outlive their items; past twice the list they are cut back to it.
    if (m_heightOf.size() > 2 * n + 64) {
        QHash<QString, int> kept;
        kept.reserve(n);
        for (int i = 0; i < n; ++i)
            if (m_exact.at(i))
                kept.insert(m_keys.at(i), m_heights.at(i));
        m_heightOf = std::move(kept);
    }
    _tops();
    _settle(view);
    emit scrolled(verticalScrollBar()->value(), verticalScrollBar()->maximum());
}

InboxList::View InboxList::_view() const
{
    const QScrollBar *bar = verticalScrollBar();
    const int value = bar->value();
    View v;
    v.value = value;
    v.atEnd = m_anchor == Anchor::bottom && (m_keys.isEmpty() || bar->maximum() - value <= 2);
    // What the member looks at: the first item on screen and how far into it.
    if (!m_tops.isEmpty() && !(m_anchor == Anchor::top && value == 0)) {
        const int y = value - _offset();
        auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y);
        const int i = std::max(0, int(it - m_tops.cbegin()) - 1);
        v.id = m_ids.at(i);
        v.delta = value - m_tops.at(i);
    }
    return v;
}

void InboxList::_tops()
{
    m_tops.resize(m_heights.size());
    int y = kPad;
    for (int i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = y;
        y += m_heights.at(i);
    }
    m_total = y + kPad;
}

void InboxList::_settle(const View &view)
{
    QScrollBar *bar = verticalScrollBar();
    const int vh = viewport()->height(), width = viewport()->width();
    // Each round measures the guessed items that now reach the screen; what the member looks at stays put.
    for (int round = 0; round < 8; ++round) {
        const int max = std::max(0, m_total - vh);
        int target = std::clamp(view.value, 0, max);
        if (view.atEnd) {
            target = max;
        } else if (!view.id.isEmpty()) {
            const int j = int(m_ids.indexOf(view.id));
            if (j >= 0)
                target = std::clamp(m_tops.at(j) + view.delta, 0, max);
        }
        m_placing = true;
        bar->setPageStep(std::max(1, vh));
        bar->setRange(0, max);
        bar->setValue(target);
        m_placing = false;
        bool changed = false;
        const auto [from, to] = _range();
        for (int i = from; i < to; ++i) {
            if (m_exact.at(i))
                continue;
            const int h = measure ? std::max(0, measure(i, width)) : 0;
            m_exact[i] = true;
            m_heightOf.insert(m_keys.at(i), h);
            if (h != m_heights.at(i)) {
                m_heights[i] = h;
                changed = true;
            }
        }
        if (!changed)
            break;
        _tops();
    }
    _place();
}

QPair<int, int> InboxList::_range() const
{
    const int value = verticalScrollBar()->value(), vh = viewport()->height(), off = _offset();
    // The items that reach into the screen, with a margin either side.
    const int from = value - off - kOverscan, to = value - off + vh + kOverscan;
    auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend(), from);
    int i = std::max(0, int(first - m_tops.cbegin()) - 1);
    while (i < m_keys.size() && m_tops.at(i) + m_heights.at(i) < from)
        ++i;
    int j = i;
    while (j < m_keys.size() && m_tops.at(j) < to)
        ++j;
    return {i, j};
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

QList<QPair<int, QString>> InboxList::_widgetKeys() const
{
    // The key of each item's widget near the screen; an item whose key came before gets one of its own.
    QList<QPair<int, QString>> out;
    QSet<QString> seen;
    const auto [from, to] = _range();
    for (int i = from; i < to; ++i) {
        QString key = m_keys.at(i);
        if (seen.contains(key))
            key += QStringLiteral("#%1").arg(i);
        seen.insert(key);
        out.append({i, key});
    }
    return out;
}

QWidget *InboxList::widgetAt(int index) const
{
    for (const auto &[i, key] : _widgetKeys())
        if (i == index)
            return m_built.value(key).data();
    return nullptr;
}

QList<QWidget *> InboxList::builtWidgets() const
{
    QList<QWidget *> out;
    for (const auto &[i, key] : _widgetKeys())
        if (QWidget *w = m_built.value(key).data())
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
    const int vw = port->width();
    const int value = verticalScrollBar()->value();
    const int off = _offset();
    if (m_placeholder) {
        m_placeholder->setGeometry(port->rect());
        m_placeholder->setVisible(m_keys.isEmpty());
    }
    QSet<QString> wanted;
    for (const auto &[i, key] : _widgetKeys()) {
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
    // The member's scroll: what it brought to the top of the screen stays there while guessed heights coming
    // into view are measured.
    _settle(_view());
    emit scrolled(verticalScrollBar()->value(), verticalScrollBar()->maximum());
}
