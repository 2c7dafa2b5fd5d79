// The hidden card page against the stand-in's page in a real web engine: one load for many calls, each way
// the page can fail, the time limit on a manual clock, and the reading of what the page gives.
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "support/TimerQueue.h"
#include "util/CardTokenIo.h"
#include "util/LiveTimers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <QVariantMap>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class LimitTimers : public LiveEvents::Timers
{
public:
    LimitTimers() { LiveEvents::setTimers(this); }
    ~LimitTimers() override { LiveEvents::setTimers(nullptr); }
    void after(QObject *ctx, int ms, std::function<void()> fn) override { queue.after(ctx, ms, std::move(fn)); }
    qint64 now() const override { return queue.now(); }
    test::TimerQueue queue;
};

QJsonObject cardData(const QString &number, const QString &holder = QStringLiteral("ANA SOUZA"))
{
    return {{"bank", "zomly-demo"}, {"account", "acc_demo_01"}, {"sandbox", true}, {"number", number},
            {"cvv", "123"}, {"month", "12"}, {"year", "2031"}, {"holderName", holder},
            {"holderDocument", "52998224725"}, {"reuse", true}};
}

// What the process (and the engine's processes it starts meanwhile) writes to stderr while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

class CardTokenIoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::freshService();
        ASSERT_TRUE(service);
        test::await(CardTokenIo::closeCardToken());
        QTest::qWait(20);
        service->clearLog();
    }
    void TearDown() override
    {
        test::await(CardTokenIo::closeCardToken());
        QTest::qWait(20);
    }
    void variant(const QString &v) { service->control("POST", "cards/page", QJsonObject{{"variant", v}}); }
    QJsonObject token(const QJsonObject &data) { return test::await(CardTokenIo::cardToken(data)); }
    int pageLoads() { return int(service->log("/public/pay/card.html").size()); }
    StandIn *service = nullptr;
};

TEST_F(CardTokenIoTest, TokensComeFromOnePageThatStaysLoaded)
{
    // The engine starts here (the first page of the process): neither its start on a machine without graphics
    // nor the calls leave anything on stderr, least of all card data.
    StderrCapture err;
    const QJsonObject first = token(cardData("4111111111111111"));
    EXPECT_EQ(first.value("ok"), QJsonValue(true));
    EXPECT_TRUE(first.value("token").toString().startsWith("tok_1111_"));
    EXPECT_EQ(first.value("mask").toString(), "**** **** **** 1111");
    EXPECT_EQ(first.value("brand").toString(), "visa");

    // Quotes, a closing script tag and line separators in a field stay data: the call still runs.
    const QJsonObject odd = token(cardData("5555555555554444", QStringLiteral("A\"); throw 1; //\\ </script>\u2028B")));
    EXPECT_EQ(odd.value("brand").toString(), "mastercard");

    // The page's own failures come back unchanged, and the page stays.
    EXPECT_EQ(token(cardData("4111111111111112")),
              (QJsonObject{{"ok", false}, {"error", "invalid_card_number"}}));
    EXPECT_EQ(token(cardData("9111111111111110")).value("error").toString(), "invalid_brand");
    EXPECT_TRUE(CardTokenIo::hasPage());
    EXPECT_EQ(pageLoads(), 1);

    QString written = err.text();
    // As root the sandbox is off by our own setting, and the engine says so; nothing else may show.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        written.remove(QStringLiteral("Sandboxing disabled by user.\n"));
    EXPECT_EQ(written.toStdString(), "");
}

TEST_F(CardTokenIoTest, PageFailures)
{
    struct Case
    {
        const char *variant;
        const char *error;
        bool keptLoaded;
    };
    const Case cases[] = {
        {"object", "offline", false},  // not JSON text: the page is dropped
        {"throw", "token", true},
        {"missing", "token", true},
        {"subframe", nullptr, true},   // an embedded frame failing does not fail the page
        {"redirect", "offline", false}, // another origin never gets the card
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        test::await(CardTokenIo::closeCardToken());
        variant(c.variant);
        const QJsonObject r = token(cardData("4111111111111111"));
        if (c.error) {
            EXPECT_EQ(r, (QJsonObject{{"ok", false}, {"error", c.error}}));
        } else {
            EXPECT_EQ(r.value("ok"), QJsonValue(true));
        }
        EXPECT_EQ(CardTokenIo::hasPage(), c.keptLoaded);
    }
    // After a dropped page the next call loads a fresh one.
    variant("object");
    service->clearLog();
    token(cardData("4111111111111111"));
    variant("normal");
    EXPECT_EQ(token(cardData("4111111111111111")).value("ok"), QJsonValue(true));
    EXPECT_EQ(pageLoads(), 2);
    // The redirected load never reached the other origin with card data.
    for (const QJsonValue &e : service->log())
        EXPECT_FALSE(e.toObject().value("body").toString().contains("4111111111111111"));
}

TEST_F(CardTokenIoTest, APageThatNeverLoadsGivesOfflineAtTheTimeLimit)
{
    variant("never");
    LimitTimers timers;
    std::optional<QJsonObject> result;
    auto run = [](std::optional<QJsonObject> *out) -> QCoro::Task<void> {
        auto t = CardTokenIo::cardToken(cardData("4111111111111111"));
        *out = co_await std::move(t);
    }(&result);
    Q_UNUSED(run);
    ASSERT_TRUE(test::waitUntil([&] { return pageLoads() == 1; }));
    timers.queue.advance(CardTokenIo::kLoadMs - 1);
    QTest::qWait(50);
    EXPECT_FALSE(result);
    timers.queue.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, (QJsonObject{{"ok", false}, {"error", "offline"}}));
    EXPECT_FALSE(CardTokenIo::hasPage());
}

TEST(CardTokenOutcome, WhatThePageGave)
{
    const auto given = [](const QVariant &v, QJsonObject want, bool wantOffline) {
        bool offline = true;
        EXPECT_EQ(CardTokenIo::outcome(v, &offline), want) << v.toString().toStdString();
        EXPECT_EQ(offline, wantOffline);
    };
    const QJsonObject token{{"ok", false}, {"error", "token"}}, off{{"ok", false}, {"error", "offline"}};
    given(QVariant(), token, false);
    given(QVariantMap{{"error", "TypeError"}}, token, false);
    given(QVariantMap{{"kind", "undefined"}}, token, false);
    given(QVariantMap{{"kind", "string"}, {"text", ""}}, token, false);
    given(QVariantMap{{"kind", "object"}}, off, true);
    given(QVariantMap{{"kind", "string"}, {"text", "[1]"}}, off, true);
    given(QVariantMap{{"kind", "string"}, {"text", "nope"}}, off, true);
    given(QVariantMap{{"kind", "string"}, {"text", R"({"ok":true,"token":"t"})"}},
          QJsonObject{{"ok", true}, {"token", "t"}}, false);
}

} // namespace
