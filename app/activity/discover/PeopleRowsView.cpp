/*
 * Shows a borrowed list of user records through recycled rows of two kinds, person and blocked.
 * setRows() stores the pointer and refreshes; LazyList then uses the callbacks for the count, the
 * kind, a new row and the binding of a record to a row. The list must stay alive until setRows()
 * replaces it, as records are read on demand.
 */
#include "activity/discover/PeopleRowsView.h"

#include "activity/blocked/BlockedRow.h"
#include "activity/discover/PersonRow.h"
#include "util/Json.h"

#include <memory>

PeopleRowsView::PeopleRowsView(QScrollArea *area, Actions actions, QWidget *parent)
    : LazyList(area,
               {.count = [this] { return m_rows ? int(m_rows->size()) : 0; },
                .extent = [](int) { return kRow; },
                .kind = [this](int i) { return _blockedAt(i) ? 1 : 0; },
                .make = [this](int kind) { return _make(kind == 1); },
                .bind = [this](QWidget *row, int i) { _bind(row, i); },
                .takesFocus = [](int) { return true; }},
               Flow::down, parent),
      m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("peopleRows"));
    setSpacing(kGap);
}

void PeopleRowsView::setRows(const QList<QJsonObject> *rows)
{
    m_rows = rows;
    refresh();
}

// Without an unblock action, a blocked record gets a plain person row.
bool PeopleRowsView::_blockedAt(int i) const { return m_actions.unblock && Json::isTrue(m_rows->at(i), u"isBlocked"); }

QWidget *PeopleRowsView::_make(bool blocked)
{
    // The row's actions read the record it shows now, not the one it was made for.
    auto holder = std::make_shared<QPointer<QWidget>>();
    // The handlers are made before the row they need, so they share a holder that is filled at the
    // end; its QPointer reads null once the row is deleted.
    QWidget *w;
    if (blocked) {
        w = new BlockedRow({}, [this, holder] {
            if (auto *r = qobject_cast<BlockedRow *>(holder->data()); r && m_actions.unblock)
                m_actions.unblock(r->user());
        });
    } else {
        w = new PersonRow({}, [this, holder] {
            if (auto *r = qobject_cast<PersonRow *>(holder->data()); r && m_actions.open)
                m_actions.open(r->user());
        }, [this, holder] {
            if (auto *r = qobject_cast<PersonRow *>(holder->data()); r && m_actions.follow)
                m_actions.follow(PeopleRows::idOf(r->user()));
        });
    }
    *holder = w;
    return w;
}

// An unchanged record skips setUser(). The static_cast relies on _make() building no other class
// than these two.
void PeopleRowsView::_bind(QWidget *w, int i)
{
    const QJsonObject &user = m_rows->at(i);
    if (auto *r = qobject_cast<BlockedRow *>(w)) {
        if (r->user() != user)
            r->setUser(user);
    } else if (auto *r = static_cast<PersonRow *>(w); r->user() != user) {
        r->setUser(user);
    }
}
