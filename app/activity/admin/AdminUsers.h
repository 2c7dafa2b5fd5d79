#pragma once
// Staff search member accounts and change their access level, a streamer's agency and the store-review flag;
// courtesy coins and earnings adjustments start from the same dialog.
#include "activity/admin/StaffParts.h"

#include <QJsonObject>
#include <optional>

class TextController;

class AdminUsers : public StaffList
{
    Q_OBJECT
public:
    explicit AdminUsers(QWidget *parent = nullptr);

    // Access levels in order (there is no level 2).
    static QList<QPair<int, QString>> levels();
    // The label of a level; empty for one the table lacks.
    static QString levelLabel(const QJsonValue &permission);

    // What a save sends, in order: the changed choices only (path suffix and body).
    struct Choices
    {
        int level = 0;
        QJsonValue agencyId; // text id or null
        bool review = false;
    };
    static Choices choicesOf(const QJsonObject &user);
    static QList<QPair<QString, QJsonObject>> changes(const QJsonObject &user, const Choices &chosen);

    QCoro::Task<void> load();
    QCoro::Task<void> edit(QJsonObject user);
    // Sends the changes in order, stopping at the first failure; then always reloads.
    QCoro::Task<void> save(QJsonObject user, Choices chosen);
    const QList<QJsonObject> &rows() const { return m_rows; }
    TextController *search() const { return m_search; }


private:
    QWidget *_card(const QJsonObject &u);
    QList<QJsonObject> m_rows;
    TextController *m_search;
};
