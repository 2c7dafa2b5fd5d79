#pragma once
// The rows of a people list inside its scroll area: only the rows in view (and a few around) exist as
// widgets, reused as the list scrolls, so a list of thousands costs what a screenful costs.
#include "activity/discover/PersonRow.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QScrollArea;

class PeopleRowsView : public QWidget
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
    void refresh();
    // Row widgets alive now (tests and benchmarks).
    int built() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

private:
    QWidget *_take(bool blocked);
    void _place();

    QPointer<QScrollArea> m_area;
    Actions m_actions;
    const QList<QJsonObject> *m_rows = nullptr;
    QHash<int, QWidget *> m_shown; // row index -> its widget
    QList<QWidget *> m_freePerson, m_freeBlocked;
    bool m_placing = false;
};
