#pragma once
// The sheets of the live screens in their first form: viewers, top gifters, the fan club, the gift picker
// and the one-tap gift button.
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

namespace GiftersSheet {
// The live's top gifters from GET "/live/<liveId>/gifters".
QCoro::Task<void> open(QWidget *context, QString liveId, UserAction onUser);
} // namespace GiftersSheet

namespace MembersSheet {
// The streamer's fan club for this live; onChanged receives the new membership map.
QCoro::Task<void> open(QWidget *context, QString liveId, std::function<void()> recharge, QJsonObject user,
                       std::function<void(const QJsonObject &member)> onChanged = {});
} // namespace MembersSheet

namespace GiftSheet {
// Sends one gift: POST "/wallet/gift"; "Moedas insuficientes" shows its notice and runs recharge.
// True when the service took the gift.
QCoro::Task<bool> send(QWidget *context, QJsonObject gift, QString toId, QString liveId,
                       std::function<void()> recharge);
// The gift picker, with a choice of recipient when there are at least 2.
QCoro::Task<void> open(QWidget *context, std::optional<QString> giftId, QString liveId, std::function<void()> recharge,
                       QList<QJsonObject> recipients, QString toId);
} // namespace GiftSheet

// The one-tap gift: sends the catalog's first gift to the streamer.
class QuickGiftButton : public UiView
{
    Q_OBJECT
public:
    QuickGiftButton(const QString &streamerId, const QString &liveId, std::function<void()> recharge,
                    QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }
    void tap();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QCoro::Task<void> _send();
    QString m_streamerId, m_liveId;
    std::function<void()> m_recharge;
    std::optional<QJsonObject> m_gift;
    bool m_busy = false;
};
