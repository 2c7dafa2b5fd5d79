/*
 * Polls one purchase until its status is no longer PENDING. startWaiting stores the record and
 * starts the ticker; a tick runs _check, which asks the service, merges the reply into the stored
 * record, then calls changed and, on a final status, done.
 */
#include "activity/sitePayment/WaitPurchase.h"

#include "activity/sitePayment/PaymentClock.h"
#include "activity/sitePayment/PurchaseRecord.h"
#include "component/Ui/Ui.h"
#include "util/Api.h"
#include "util/Json.h"

WaitPurchase::WaitPurchase(QWidget *screen, QStringList keys, std::function<void()> changed,
                           std::function<void(const QJsonObject &)> done)
    : m_screen(screen), m_keys(std::move(keys)), m_changed(std::move(changed)), m_done(std::move(done))
{
}

WaitPurchase::~WaitPurchase()
{
    *m_alive = false;
}

void WaitPurchase::startWaiting(const QJsonObject &purchase)
{
    m_purchase = purchase;
    if (m_changed)
        m_changed();
    m_timer = PaymentClock::ticks().every(kPeriodMs, [this] {
        // The lambda takes the object as a parameter because captures would die with the temporary
        // closure, while parameters are kept in the coroutine frame across the wait.
        [](WaitPurchase *self) -> QCoro::Task<void> {
            try {
                auto checked = self->_check();
                co_await std::move(checked);
            } catch (...) {
            }
        }(this);
    });
}

void WaitPurchase::stop()
{
    m_timer.reset();
}

QCoro::Task<void> WaitPurchase::_check()
{
    if (m_checking || !m_purchase || !PurchaseRecord::pending(*m_purchase) || !Ui::mounted(m_screen))
        co_return;
    m_checking = true;
    // Copied into the coroutine frame: during the request this object may be destroyed, so alive
    // has to be tested before any member is read again.
    const std::shared_ptr<bool> alive = m_alive;
    const QPointer<QWidget> screen = m_screen;
    std::optional<QJsonObject> reply;
    try {
        auto asked = Api::get(QStringLiteral("/wallet/purchase/") + Api::seg(m_purchase->value(u"id")));
        const QJsonValue got = co_await std::move(asked);
        reply = Json::map(got);
    } catch (...) {
        // Silent: the next tick asks again.
    }
    if (!*alive)
        co_return;
    m_checking = false;
    if (!reply || !screen || !Ui::mounted(screen) || !m_purchase)
        co_return;
    const QJsonObject next = PurchaseRecord::polled(*m_purchase, *reply, m_keys);
    m_purchase = next;
    if (m_changed)
        m_changed();
    if (!PurchaseRecord::pending(next)) {
        // Stopped before done runs, so a final record is reported once.
        stop();
        if (m_done)
            m_done(next);
    }
}
