#pragma once
// The payment screens over a real route stack against the stand-in, on a manual clock and a fixed present.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveStudioClock.h"
#include "activity/sitePayment/PaymentClock.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace wallet {

// A route opened for its result: the value once it closes.
struct Opened
{
    bool done = false;
    QVariant result;
};

inline QCoro::Task<void> awaitRoute(QCoro::Task<QVariant> route, std::shared_ptr<Opened> out)
{
    out->result = co_await std::move(route);
    out->done = true;
}

class WalletTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::freshService();
        ASSERT_TRUE(service);
        Api::securityToken = "demo-member-ana";
        PaymentClock::setTicks(&clock);
        PaymentClock::nowHook = [this] { return now; };
        root = test::shownRoot(1);
    }
    void TearDown() override
    {
        root.reset();
        PaymentClock::setTicks(nullptr);
        PaymentClock::nowHook = nullptr;
        Api::securityToken.reset();
    }

    // Pushes a page for its result.
    std::shared_ptr<Opened> open(QWidget *page)
    {
        auto out = std::make_shared<Opened>();
        awaitRoute(root->navigator()->pushForResult(page), out);
        QTest::qWait(20);
        return out;
    }
    // A purchase the stand-in made for Ana.
    QJsonObject purchase(const QJsonObject &body)
    {
        return service->call("POST", "/wallet/purchase/site", body, "demo-member-ana").toObject();
    }
    void settle(const QJsonValue &id, const QString &status)
    {
        service->control("POST", QStringLiteral("wallet/purchase/") + id.toVariant().toString(),
                         QJsonObject{{"status", status}});
    }
    int polls(const QJsonValue &id)
    {
        return service->log(QStringLiteral("/wallet/purchase/") + id.toVariant().toString()).size();
    }
    // Moves the manual clock, letting replies that are already due arrive.
    void advance(int ms)
    {
        clock.advance(ms);
        QTest::qWait(30);
    }
    QString notice() const { return test::noticeText(*root); }
    void shot(const QString &name) { ASSERT_TRUE(test::saveShot(*root, "wallet", name)); }

    StandIn *service = nullptr;
    ManualClock clock;
    QDateTime now = QDateTime::currentDateTime();
    std::unique_ptr<RootHost> root;
};

} // namespace wallet
