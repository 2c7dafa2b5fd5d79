#pragma once
// Sending one gift, as the gift sheet and the quick gift button both do: the question asked before a send,
// which the member can switch off for good; the call itself with its error rules and what its reply changes;
// and the one-tap combo that a successful send starts.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class ApiException;
class GiftComboValue;
class QPushButton;

// The current one-tap combo: the gift, its recipient, the live and how many taps so far. A change
// replaces the whole record.
struct GiftCombo
{
    QJsonObject gift;
    QString to;
    QString liveId;
    int count = 1;

    bool operator==(const GiftCombo &) const = default;

    // One value for the whole application, over all lives.
    static GiftComboValue &current();
    // Sets current to a new combo of count 1 and returns it.
    static GiftCombo start(const QJsonObject &gift, const QString &liveId, const QString &to);
    // The same combo one tap further.
    GiftCombo next() const;
};

class GiftComboValue : public QObject
{
    Q_OBJECT
public:
    const std::optional<GiftCombo> &value() const { return m_value; }
    // Setting a record always notifies (each is a new record); clearing notifies when there was one.
    void set(std::optional<GiftCombo> combo);
    void clear() { set(std::nullopt); }

signals:
    void changed();

private:
    std::optional<GiftCombo> m_value;
};

class GiftConfirm
{
public:
    // True when the gift may be sent now: at once when the member switched the question off, else the
    // dialog's answer. toName names the recipient in the question.
    static QCoro::Task<bool> confirm(QWidget *context, QJsonObject gift, std::optional<QString> toName);
    static QCoro::Task<bool> confirm(QWidget *context, QJsonObject gift);

    // The dialog's texts: the question and the price line.
    static QString question(const QJsonObject &gift, const std::optional<QString> &toName);
    static QString price(const QJsonObject &gift);

    // Whether to ask, cached for the member it was learnt for; a failed look-up means ask.
    static QCoro::Task<bool> _shouldAsk();
    // The cached flag when it belongs to the current member.
    static std::optional<bool> cachedAsk();
    // Drops the cache, as a new process would start (tests).
    static void forget();
};

// The confirmation dialog: the gift, the question, the price, the tick "Não perguntar novamente" (set at
// first) and the two actions. It closes with a map {"send": bool, "never": bool}.
class GiftConfirmBox : public UiView
{
    Q_OBJECT
public:
    GiftConfirmBox(const QJsonObject &gift, const std::optional<QString> &toName, QWidget *parent = nullptr);

    bool ticked() const { return m_ticked; }
    void setTicked(bool on);
    QWidget *tick() const { return m_tick; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool m_ticked = true;
    QWidget *m_tick = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_cancel = nullptr;
};

namespace LiveExtras {

// POST "/wallet/gift" of one gift to toId in the live: true when the service took it. Failures are shown on
// context while it is shown; a coin shortage also runs onRecharge.
QCoro::Task<bool> sendGift(QWidget *context, QJsonObject gift, QString liveId, std::function<void()> onRecharge,
                           QString toId);
// Writes the reply's "level" as an integer into the member's record, without telling its listeners.
void afterGift(const QJsonValue &reply);
// The service's coin shortage: its message is exactly the translated "Moedas insuficientes".
bool isShortage(const ApiException &e);
// The gift call's JSON body with its keys in the order the service documents: GiftId, StreamerId, LiveId,
// quantity (always 1: a combo is a series of single sends).
QByteArray giftBody(const QJsonObject &gift, const QString &toId, const QString &liveId);

} // namespace LiveExtras
