#include "activity/discover/PeopleRowsView.h"

#include "activity/blocked/BlockedRow.h"
#include "activity/discover/PersonRow.h"
#include "util/Json.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>

namespace {
constexpr int kPitch = PeopleRowsView::kRow + PeopleRowsView::kGap;
// Rows kept beyond each edge of the view, so a wheel step never shows a gap.
constexpr int kSpare = 3;
} // namespace

PeopleRowsView::PeopleRowsView(QScrollArea *area, Actions actions, QWidget *parent)
    : QWidget(parent), m_area(area), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("peopleRows"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_area) {
        connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _place(); });
        m_area->viewport()->installEventFilter(this);
    }
}

void PeopleRowsView::setRows(const QList<QJsonObject> *rows)
{
    m_rows = rows;
    refresh();
}

int PeopleRowsView::built() const
{
    return int(m_shown.size() + m_freePerson.size() + m_freeBlocked.size());
}

QSize PeopleRowsView::sizeHint() const
{
    const int n = m_rows ? int(m_rows->size()) : 0;
    return {360, n ? n * kPitch - kGap : 0};
}

void PeopleRowsView::refresh()
{
    setFixedHeight(sizeHint().height());
    updateGeometry();
    _place();
}

bool PeopleRowsView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        _place();
    return QWidget::eventFilter(watched, event);
}

void PeopleRowsView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    _place();
}

void PeopleRowsView::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    _place();
}

QWidget *PeopleRowsView::_take(bool blocked)
{
    QList<QWidget *> &free = blocked ? m_freeBlocked : m_freePerson;
    if (!free.isEmpty())
        return free.takeLast();
    // The row's actions read the record it shows now, not the one it was made for.
    auto holder = std::make_shared<QPointer<QWidget>>();
    QWidget *w;
    if (blocked) {
        w = new BlockedRow({}, [this, holder] {
            if (auto *r = qobject_cast<BlockedRow *>(holder->data()); r && m_actions.unblock)
                m_actions.unblock(r->user());
        }, this);
    } else {
        w = new PersonRow({}, [this, holder] {
            if (auto *r = qobject_cast<PersonRow *>(holder->data()); r && m_actions.open)
                m_actions.open(r->user());
        }, [this, holder] {
            if (auto *r = qobject_cast<PersonRow *>(holder->data()); r && m_actions.follow)
                m_actions.follow(PeopleRows::idOf(r->user()));
        }, {}, this);
    }
    *holder = w;
    return w;
}

void PeopleRowsView::_place()
{
    if (m_placing)
        return;
    m_placing = true;
    const int n = m_rows ? int(m_rows->size()) : 0;
    QRect view = rect();
    if (m_area && m_area->viewport()->isAncestorOf(this))
        view = QRect(mapFrom(m_area->viewport(), QPoint(0, 0)), m_area->viewport()->size()).intersected(rect());
    int first = 0, last = -1;
    if (n > 0 && !view.isEmpty()) {
        first = std::max(0, view.top() / kPitch - kSpare);
        last = std::min(n - 1, view.bottom() / kPitch + kSpare);
    }
    auto blockedAt = [&](int i) { return m_actions.unblock && Json::isTrue(m_rows->at(i), u"isBlocked"); };
    // Rows that left the view, or whose member changed kind, go back to their pool.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        const bool isBlocked = qobject_cast<BlockedRow *>(it.value()) != nullptr;
        if (it.key() < first || it.key() > last || isBlocked != blockedAt(it.key())) {
            it.value()->hide();
            (isBlocked ? m_freeBlocked : m_freePerson) << it.value();
            it = m_shown.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        const QJsonObject &user = m_rows->at(i);
        QWidget *w = m_shown.value(i);
        if (!w) {
            w = _take(blockedAt(i));
            m_shown.insert(i, w);
        }
        if (auto *r = qobject_cast<BlockedRow *>(w)) {
            if (r->user() != user)
                r->setUser(user);
        } else if (auto *r = static_cast<PersonRow *>(w); r->user() != user) {
            r->setUser(user);
        }
        const QRect at(0, i * kPitch, width(), kRow);
        if (w->geometry() != at)
            w->setGeometry(at);
        w->show();
    }
    // A pool never holds more than a screenful.
    for (QList<QWidget *> *free : {&m_freePerson, &m_freeBlocked}) {
        const qsizetype keep = std::max<qsizetype>(8, m_shown.size());
        while (free->size() > keep)
            free->takeLast()->deleteLater();
    }
    m_placing = false;
}
