#pragma once
// Waiting for a pending purchase: asks the service every 4 seconds, one request at a time, keeps the payment
// data a pending reply leaves out, and reports the first record that is no longer pending, once.
#include "activity/live/LiveStudioClock.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class WaitPurchase
{
public:
    static constexpr int kPeriodMs = 4000;

    // screen: whose closing ends the waiting; keys: the payment data kept from one pending record to the next;
    // changed: the record changed; done: the first record that is not pending.
    WaitPurchase(QWidget *screen, QStringList keys, std::function<void()> changed,
                 std::function<void(const QJsonObject &)> done);
    ~WaitPurchase();

    // Starts (or starts again) with this record; the first request goes out one period later.
    void startWaiting(const QJsonObject &purchase);
    void stop();
    QCoro::Task<void> _check();

    const std::optional<QJsonObject> &purchase() const { return m_purchase; }
    bool checking() const { return m_checking; }
    bool waiting() const { return bool(m_timer); }

private:
    QPointer<QWidget> m_screen;
    QStringList m_keys;
    std::function<void()> m_changed;
    std::function<void(const QJsonObject &)> m_done;
    std::optional<QJsonObject> m_purchase;
    std::unique_ptr<LiveClock::Ticker> m_timer;
    bool m_checking = false;
    // Cleared on destruction: a reply that comes later leaves this object alone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
