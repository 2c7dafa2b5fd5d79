#include "component/LazyList.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <map>

namespace {
// Rows kept beyond each edge of the view, so a wheel step never shows a gap.
constexpr int kLazySpare = 3;
} // namespace

LazyList::LazyList(QScrollArea *area, Source source, Flow flow, QWidget *parent)
    : QWidget(parent), m_area(area), m_source(std::move(source)), m_flow(flow)
{
    // Rows keep their place in the list when it grows (at its end, or at its top while it stands on its
    // bottom): a resize paints only what comes into view.
    setAttribute(Qt::WA_StaticContents);
    setSizePolicy(QSizePolicy::Expanding, flow == Flow::up ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    if (flow == Flow::right)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    if (m_area) {
        QScrollBar *bar = flow == Flow::right ? m_area->horizontalScrollBar() : m_area->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this] { _place(false); });
        m_area->viewport()->installEventFilter(this);
    }
    if (m_source.takesFocus)
        setFocusPolicy(Qt::TabFocus);
}

void LazyList::setMargins(const QMargins &margins)
{
    m_margins = margins;
    refresh();
}

void LazyList::setSpacing(int spacing)
{
    m_spacing = spacing;
    refresh();
}

void LazyList::setFill(const QColor &color)
{
    if (color == m_fill)
        return;
    m_fill = color;
    setAttribute(Qt::WA_OpaquePaintEvent, color.isValid() && color.alpha() == 255);
    update();
}

void LazyList::paintEvent(QPaintEvent *e)
{
    if (!m_fill.isValid())
        return;
    QPainter p(this);
    p.fillRect(e->rect(), m_fill);
}

int LazyList::built() const { return int(m_kinds.size()); }

QList<QWidget *> LazyList::shown() const
{
    std::map<int, QWidget *> byIndex;
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it)
        byIndex.emplace(it.key(), it.value());
    QList<QWidget *> out;
    for (const auto &[index, row] : byIndex)
        out << row;
    return out;
}

std::optional<int> LazyList::indexOf(const QWidget *row) const
{
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it)
        if (it.value() == row)
            return it.key();
    return std::nullopt;
}

int LazyList::_length() const
{
    const int n = count();
    const int rows = n > 0 ? m_starts[n] - m_spacing : 0;
    return m_flow == Flow::right ? m_margins.left() + rows + m_margins.right() : m_margins.top() + rows + m_margins.bottom();
}

QSize LazyList::sizeHint() const
{
    return m_flow == Flow::right ? QSize(_length(), 100) : QSize(360, _length());
}

QRect LazyList::rectOf(int index) const
{
    const int start = m_starts[index];
    const int extent = m_starts[index + 1] - start - m_spacing;
    switch (m_flow) {
    case Flow::down:
        return {m_margins.left(), m_margins.top() + start, width() - m_margins.left() - m_margins.right(), extent};
    case Flow::up:
        return {m_margins.left(), height() - m_margins.bottom() - start - extent,
                width() - m_margins.left() - m_margins.right(), extent};
    case Flow::right:
        return {m_margins.left() + start, m_margins.top(), extent, height() - m_margins.top() - m_margins.bottom()};
    }
    return {};
}

void LazyList::refresh()
{
    const int n = m_source.count ? std::max(0, m_source.count()) : 0;
    m_starts.resize(n + 1);
    int at = 0;
    for (int i = 0; i < n; ++i) {
        m_starts[i] = at;
        at += std::max(0, m_source.extent(i)) + m_spacing;
    }
    m_starts[n] = at;
    // Every row in view shows its row again, even when a resize below places first.
    m_placing = true;
    const int length = _length();
    if (m_flow == Flow::down)
        setFixedHeight(length);
    else if (m_flow == Flow::right)
        setFixedWidth(length);
    else
        setMinimumHeight(length);
    updateGeometry();
    m_placing = false;
    _place(true);
}

bool LazyList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        _place(false);
    return QWidget::eventFilter(watched, event);
}

void LazyList::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Rows may take their size from the list's breadth (wrapped text): a new breadth measures them again.
    const int cross = m_flow == Flow::right ? height() : width();
    if (cross != m_cross && !m_placing) {
        m_cross = cross;
        refresh();
        return;
    }
    _place(false);
}

void LazyList::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    _place(false);
}

QWidget *LazyList::_take(int kind)
{
    QList<QWidget *> &free = m_free[kind];
    if (!free.isEmpty())
        return free.takeLast();
    QWidget *row = m_source.make(kind);
    row->setParent(this);
    m_kinds.insert(row, kind);
    return row;
}

void LazyList::_release(QWidget *row)
{
    // Hiding the focused widget would hand focus on along the chain and scroll the area to it: the list
    // keeps the focus instead, and the view stays where the member scrolled it.
    if (QWidget *focus = QApplication::focusWidget(); focus && (focus == row || row->isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason);
    row->hide();
    m_keys.remove(row);
    m_free[m_kinds.value(row)] << row;
}

QRect LazyList::_view() const
{
    // Nothing is in view before the list sits in its scroll area.
    if (!m_area)
        return rect();
    if (!m_area->viewport()->isAncestorOf(this))
        return {};
    return QRect(mapFrom(m_area->viewport(), QPoint(0, 0)), m_area->viewport()->size()).intersected(rect());
}

void LazyList::_place(bool rebind)
{
    if (m_placing)
        return;
    m_placing = true;
    const int n = count();
    const QRect view = _view();
    int first = 0, last = -1;
    if (n > 0 && !view.isEmpty()) {
        // The view as a stretch of the list, from the list's start.
        int a, b;
        if (m_flow == Flow::down) {
            a = view.top() - m_margins.top();
            b = view.bottom() + 1 - m_margins.top();
        } else if (m_flow == Flow::up) {
            a = height() - m_margins.bottom() - view.bottom() - 1;
            b = height() - m_margins.bottom() - view.top();
        } else {
            a = view.left() - m_margins.left();
            b = view.right() + 1 - m_margins.left();
        }
        const auto begin = m_starts.cbegin(), end = m_starts.cbegin() + n;
        first = int(std::upper_bound(begin, end, a) - begin) - 1 - kLazySpare;
        last = int(std::lower_bound(begin, end, b) - begin) - 1 + kLazySpare;
        first = std::max(0, first);
        last = std::min(n - 1, last);
    }
    const auto kindOf = [this](int i) { return m_source.kind ? m_source.kind(i) : 0; };
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it.key() < first || it.key() > last || (rebind && m_kinds.value(it.value()) != kindOf(it.key()))) {
            _release(it.value());
            it = m_shown.erase(it);
        } else {
            ++it;
        }
    }
    // After a change, rows are found again by what they show.
    QMultiHash<QString, QWidget *> byKey;
    if (rebind && m_source.key) {
        for (QWidget *row : std::as_const(m_shown))
            byKey.insert(m_keys.value(row), row);
        m_shown.clear();
    }
    for (int i = first; i <= last; ++i) {
        const int kind = kindOf(i);
        QWidget *row = nullptr;
        if (rebind && m_source.key) {
            const QString key = m_source.key(i);
            row = byKey.take(key);
            if (row && m_kinds.value(row) != kind) {
                _release(row);
                row = nullptr;
            }
            if (!row) {
                row = _take(kind);
                m_source.bind(row, i);
            }
            m_keys.insert(row, key);
        } else {
            row = m_shown.value(i);
            const bool bind = !row || rebind;
            if (!row)
                row = _take(kind);
            if (bind) {
                m_source.bind(row, i);
                if (m_source.key)
                    m_keys.insert(row, m_source.key(i));
            }
        }
        m_shown.insert(i, row);
        const QRect at = rectOf(i);
        if (row->geometry() != at)
            row->setGeometry(at);
        if (row->isHidden())
            row->show();
    }
    for (QWidget *row : std::as_const(byKey))
        _release(row);
    // A pool never holds more than a screenful.
    const qsizetype keep = std::max<qsizetype>(8, m_shown.size());
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
        while (it.value().size() > keep) {
            QWidget *row = it.value().takeLast();
            m_kinds.remove(row);
            row->deleteLater();
        }
    }
    m_placing = false;
}

namespace {
bool lazyTabStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy();
}
} // namespace

// The widgets of the built rows that Tab stops at, each with its row, in the order Tab (or Backtab) meets them.
QList<QPair<int, QWidget *>> LazyList::_stops(bool next) const
{
    QList<QWidget *> rows = shown();
    // Position 0 of an upward list is read last.
    if (m_flow == Flow::up)
        std::reverse(rows.begin(), rows.end());
    QList<QPair<int, QWidget *>> out;
    for (QWidget *row : std::as_const(rows)) {
        const int index = *indexOf(row);
        if (lazyTabStop(row))
            out.append({index, row});
        for (QWidget *w : row->findChildren<QWidget *>())
            if (lazyTabStop(w))
                out.append({index, w});
    }
    if (!next)
        std::reverse(out.begin(), out.end());
    return out;
}

bool LazyList::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    if (!m_source.takesFocus || !focus || (focus != this && !isAncestorOf(focus)))
        return QWidget::focusNextPrevChild(next);
    // The way Tab goes along the indices.
    const int step = (m_flow == Flow::up) == next ? -1 : 1;
    const QList<QPair<int, QWidget *>> stops = _stops(next);
    QWidget *target = nullptr;
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size(); ++i)
        if (stops[i].second == focus || stops[i].second->isAncestorOf(focus))
            at = i;
    if (at >= 0) {
        if (at + 1 < stops.size())
            target = stops[at + 1].second;
    } else {
        // From the list itself (entered, or its focused row scrolled away): the first stop from the view on.
        const QRect view = _view();
        std::optional<int> edge;
        for (auto it = m_shown.begin(); it != m_shown.end(); ++it)
            if (rectOf(it.key()).intersects(view) && (!edge || it.key() * step < *edge * step))
                edge = it.key();
        for (const auto &[index, w] : stops)
            if (edge && index * step >= *edge * step) {
                target = w;
                break;
            }
    }
    if (!target && !m_shown.isEmpty() && m_area) {
        // The next row that takes focus lies beyond the built ones: bring it into view.
        int i = step > 0 ? *std::max_element(m_shown.keyBegin(), m_shown.keyEnd()) + 1
                         : *std::min_element(m_shown.keyBegin(), m_shown.keyEnd()) - 1;
        for (; i >= 0 && i < count() && !target; i += step) {
            if (!m_source.takesFocus(i))
                continue;
            const QRect r = rectOf(i);
            const QPoint centre = mapTo(m_area->widget(), r.center());
            m_area->ensureVisible(centre.x(), centre.y(), r.width() / 2, r.height() / 2);
            _place(false);
            for (const auto &[index, w] : _stops(next))
                if (index == i) {
                    target = w;
                    break;
                }
        }
    }
    if (!target)
        return _leave(next);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (m_area)
        m_area->ensureWidgetVisible(target);
    return true;
}

// On to what follows the list (or comes before it) in the focus chain.
bool LazyList::_leave(bool next)
{
    QWidget *w = this;
    do
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    while (w != this && (isAncestorOf(w) || w->window() != window() || !lazyTabStop(w)));
    if (w == this)
        return false;
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (m_area && m_area->widget() && m_area->widget()->isAncestorOf(w))
        m_area->ensureWidgetVisible(w);
    return true;
}

void LazyList::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    // Entered by Tab: on to a row in view.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
        focusNextPrevChild(e->reason() == Qt::TabFocusReason);
}
