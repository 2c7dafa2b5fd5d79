#pragma once
// The rows of a people list inside its scroll area: only the rows in view (and a few around) exist as
// widgets, reused as the list scrolls, so a list of thousands costs what a screenful costs.
#include "activity/discover/PersonRow.h"
#include "component/LazyList.h"

#include <QJsonObject>
#include <QList>
#include <functional>

class QScrollArea;

class PeopleRowsView : public LazyList
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QJsonObject &)> open;
        std::function<void(const QString &id)> follow;
        // Blocked members' rows ("isBlocked") get this tap; without it they show as person rows.
        std::function<void(const QJsonObject &)> unblock;
    };
    static constexpr int kRow = PersonRow::kHeight;
    static constexpr int kGap = 2;

    PeopleRowsView(QScrollArea *area, Actions actions, QWidget *parent = nullptr);

    // The rows shown (owned by the list's state; none while loading). Call refresh() after every change.
    void setRows(const QList<QJsonObject> *rows);

private:
    QWidget *_make(bool blocked);
    void _bind(QWidget *row, int index);
    bool _blockedAt(int index) const;

    Actions m_actions;
    const QList<QJsonObject> *m_rows = nullptr;
};
