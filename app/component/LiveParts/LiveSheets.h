#pragma once
// The sheets of the live screens in their first form: viewers and the fan club.
#include "component/LiveParts/MenuSheet.h"
#include "component/MiniProfile/MiniProfile.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <functional>
#include <optional>

using UserAction = std::function<void(const QJsonObject &user)>;

// A list of people with avatar, nickname and a trailing text; answers the tapped row.
class PeopleSheet : public UiView
{
    Q_OBJECT
public:
    struct Row
    {
        QJsonObject user;
        QString trailing;
    };
    PeopleSheet(const QString &title, const QList<Row> &rows, const QString &empty, QWidget *parent = nullptr);
    QList<QWidget *> rowWidgets() const { return m_rowWidgets; }

private:
    QList<QWidget *> m_rowWidgets;
};

namespace ViewersSheet {
// "Assistindo agora ({0})" from GET "/live/<liveId>/viewers".
QCoro::Task<void> open(QWidget *context, QString liveId, UserAction onUser,
                       std::optional<LiveModeration> moderation = std::nullopt);
} // namespace ViewersSheet

namespace MembersSheet {
// The streamer's fan club for this live; onChanged receives the new membership map.
QCoro::Task<void> open(QWidget *context, QString liveId, std::function<void()> recharge, QJsonObject user,
                       std::function<void(const QJsonObject &member)> onChanged = {});
} // namespace MembersSheet
