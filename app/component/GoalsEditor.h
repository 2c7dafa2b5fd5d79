#pragma once
// The streamer's gift goals editor: at most four goals, each a gift of the catalog and a target count,
// saved together in one request.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>

class GhostButton;
class GradientButton;
class QVBoxLayout;

class GoalsEditor : public UiView
{
    Q_OBJECT
public:
    static constexpr int kMaxGoals = 4;
    static constexpr qint64 kMaxTarget = 9999;

    // The sheet over context; true once the goals were saved.
    static QCoro::Task<bool> open(QWidget *context, QJsonArray goals, QString liveId);

    GoalsEditor(const QJsonArray &goals, QString liveId, QWidget *parent = nullptr);

    struct Goal
    {
        QJsonValue giftId;
        QString name;
        qint64 target = 1;
    };
    const QList<Goal> &goals() const { return m_goals; }
    bool canAdd() const { return m_goals.size() < kMaxGoals && !m_gifts.isEmpty(); }
    // Adds a goal of 10 for the first catalog gift without one; nothing once four are set.
    void addGoal();
    void removeGoal(int index);
    void setGift(int index, int catalogIndex);
    void setTarget(int index, qint64 target);
    void setCatalog(const QList<QJsonObject> &gifts);
    // {"goals": [{"giftId", "target"}]}, in the editor's order.
    QJsonObject body() const;
    // PUT "/live/<liveId>/goals" under the error guard; closes the sheet with true when it went through.
    QCoro::Task<bool> save();

protected:
    void _rebuild() override;

private:
    QCoro::Task<void> loadCatalog();

    QString m_liveId;
    QList<Goal> m_goals;
    QList<QJsonObject> m_gifts;
    bool m_saving = false;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_rowsBox = nullptr;
    GhostButton *m_add = nullptr;
    GradientButton *m_save = nullptr;
};
