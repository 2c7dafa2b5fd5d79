#include "component/GiftFx/GiftAnnounce.h"
#include "component/LiveParts/GiftCatalog.h"
#include "live/ManualTimers.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/I18n.h"
#include "util/Realtime.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void pump()
{
    // Handling one event can queue another, so a single pass may not be enough.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QJsonObject announcement(const QString &sender, const QString &liveId = "7", QJsonValue quantity = QJsonValue())
{
    QJsonObject a{{"liveId", liveId},
                  {"gift", QJsonObject{{"id", 6}, {"name", "Foguete"}}},
                  {"user", QJsonObject{{"nickname", sender}}},
                  {"streamer", QJsonObject{{"nickname", "Luna"}}}};
    if (!quantity.isUndefined())
        a["quantity"] = quantity;
    return a;
}

// Null when no bar is up, so tests assert on it before using it.
AnnounceBar *shownBar() { return qobject_cast<AnnounceBar *>(GiftAnnounce::bar()); }

// Gives each test one shown room, an empty gift catalog and a hand-driven clock. Tests attach the
// room themselves, since the live id they need differs.
class GiftAnnounceTest : public ::testing::Test
{
protected:
    // Created with the fixture and kept past TearDown, which still has to advance the clock.
    std::unique_ptr<ManualTimers> timers = std::make_unique<ManualTimers>();
    std::unique_ptr<QWidget> room;
    QStringList opened;

    void SetUp() override
    {
        // The expected messages are the Portuguese ones.
        test::await(I18n::set("pt"));
        GiftCatalog::store(QJsonArray{}, "-");
        room = std::make_unique<QWidget>();
        room->resize(480, 800);
        room->show();
    }
    void TearDown() override
    {
        // Detach comes before the room is destroyed, because the page is registered by its raw
        // pointer.
        GiftAnnounce::detach(room.get());
        GiftCatalog::store(QJsonArray{}, "-");
        room.reset();
        // Let the bound of any removed bar pass, so the next test starts idle.
        timers->advance(GiftAnnounce::kBoundMs);
        pump();
    }
    void attachRoom(const QString &liveId = "1")
    {
        // Records the live id handed over by a tap, so tests can check both which live was opened
        // and how often.
        GiftAnnounce::attach(room.get(), liveId, [this](QString id) { opened << id; });
    }
    // Lets one bar run its course: 5 s without scrolling.
    void runBar()
    {
        // The 5 s are 500 ms sliding in, 4000 ms until the bar starts to leave and 500 ms more
        // until it is gone.
        timers->advance(5000);
        pump();
    }
    QStringList senders;
};

} // namespace

TEST(GiftAnnounceTiming, ScrollTimeIsTheOverflowAtThirtyEightPixelsASecondWithinTwoToThirtySeconds)
{
    const struct
    {
        double overflow;
        // 100 / 38 is 2.632 s. An overflow of 40 would take 1.05 s and is raised to 2 s, 1140
        // takes exactly 30 s, and 1900 would take 50 s and is capped. Up to 4 pixels do not scroll
        // at all.
        int ms;
    } cases[] = {{0, 0}, {3, 0}, {4, 0}, {5, 2000}, {40, 2000}, {100, 2632}, {1140, 30000}, {1900, 30000}};
    for (const auto &c : cases)
        EXPECT_EQ(GiftAnnounce::scrollMsOf(c.overflow), c.ms) << c.overflow;
}

TEST(GiftAnnounceTiming, TheMessageNamesSenderGiftWithItsQuantityAndReceiver)
{
    test::await(I18n::set("pt"));
    EXPECT_EQ(GiftAnnounce::textOf(announcement("Ana")), "Ana enviou Foguete para Luna");
    // A quantity of 1 reads the same as none; the "x" part starts to show above that.
    EXPECT_EQ(GiftAnnounce::textOf(announcement("Ana", "7", 1)), "Ana enviou Foguete para Luna");
    EXPECT_EQ(GiftAnnounce::textOf(announcement("Ana", "7", 3)), "Ana enviou Foguete x3 para Luna");
    // Missing or malformed parts are empty, never a crash.
    EXPECT_EQ(GiftAnnounce::textOf(QJsonObject{{"user", 5}, {"gift", "x"}}), " enviou  para ");
}

TEST_F(GiftAnnounceTest, SevenArrivalsKeepTheFiveNewestAndShowOneAfterAnother)
{
    attachRoom();
    GiftAnnounce::_on(announcement("first"));
    pump();
    ASSERT_TRUE(shownBar());
    EXPECT_EQ(shownBar()->message(), "first enviou Foguete para Luna");
    // "first" is already on screen and does not count as waiting. Of n1 to n7 the queue keeps
    // five, so n1 and n2 are dropped.
    for (int i = 1; i <= 7; ++i)
        GiftAnnounce::_on(announcement(QString("n%1").arg(i)));
    EXPECT_EQ(GiftAnnounce::waiting(), 5);
    QStringList shown;
    // The first run ends "first" and brings up n3, the fifth brings up n7, and the sixth ends n7
    // with nothing behind it. That is why six rounds give five names.
    for (int i = 0; i < 6; ++i) {
        runBar();
        if (shownBar())
            shown << shownBar()->message().section(' ', 0, 0);
    }
    EXPECT_EQ(shown, (QStringList{"n3", "n4", "n5", "n6", "n7"}));
    EXPECT_FALSE(GiftAnnounce::busy());
    // Malformed payloads are ignored.
    GiftAnnounce::_on(QJsonValue("text"));
    GiftAnnounce::_on(QJsonArray{1});
    pump();
    EXPECT_EQ(GiftAnnounce::bar(), nullptr);
}

TEST_F(GiftAnnounceTest, AShortBarStaysFiveSecondsAndALongOneScrollsWithinItsBound)
{
    attachRoom();
    GiftAnnounce::_on(announcement("Ana"));
    pump();
    // A QPointer turns null if the bar is deleted, so it does not dangle while the clock moves on.
    QPointer<AnnounceBar> bar = shownBar();
    ASSERT_TRUE(bar);
    EXPECT_LT(bar->slideOffset(), 0); // coming in from the left
    timers->advance(500);
    EXPECT_EQ(bar->slideOffset(), 0);
    EXPECT_LE(bar->overflow(), 4);
    timers->advance(1300 + 2700);
    EXPECT_TRUE(bar->left());
    // Stops at 4999 ms, one short of the end, to pin the exact moment the bar goes.
    timers->advance(499);
    pump();
    EXPECT_EQ(GiftAnnounce::bar(), bar.data());
    timers->advance(1);
    pump();
    EXPECT_EQ(GiftAnnounce::bar(), nullptr);

    // A message far too long for the bar scrolls 30 s, then waits 1.4 s. Names are cut at 60, so every name
    // in it is long.
    QJsonObject longOne = announcement(QString(60, 'W'));
    longOne["streamer"] = QJsonObject{{"nickname", QString(60, 'W')}};
    longOne["gift"] = QJsonObject{{"id", 99}, {"name", QString(60, 'W')}};
    GiftAnnounce::_on(longOne);
    pump();
    bar = shownBar();
    ASSERT_TRUE(bar);
    // 500 ms of sliding in plus the 1300 ms pause, so scrolling starts here.
    timers->advance(1800);
    // Above 1140 pixels the scroll time is at its 30 s cap, which the times below count on.
    EXPECT_GT(bar->overflow(), 1140);
    timers->advance(15000);
    EXPECT_GT(bar->scroll(), 0);
    EXPECT_LT(bar->scroll(), bar->overflow());
    // The second half of the scroll plus all but 1 ms of the wait after it.
    timers->advance(15000 + 1399);
    EXPECT_FALSE(bar->left());
    timers->advance(1);
    EXPECT_TRUE(bar->left());
}

TEST_F(GiftAnnounceTest, OnlyAnotherLiveCanBeTappedAndTheStudioSitsHigher)
{
    attachRoom("7");
    GiftAnnounce::_on(announcement("Ana", "7"));
    pump();
    ASSERT_TRUE(shownBar());
    EXPECT_FALSE(shownBar()->tappable()); // the room's own live
    EXPECT_TRUE(shownBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The bar's widget starts 6 pixels above the offset being checked, so its own top is at 92.
    EXPECT_EQ(shownBar()->geometry().top() + 6, 98);
    runBar();

    GiftAnnounce::_on(announcement("Bia", "9"));
    pump();
    AnnounceBar *bar = shownBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->tappable());
    // Lets the slide-in finish, so the click lands on a bar at rest.
    timers->advance(500);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
    EXPECT_EQ(opened, QStringList{"9"});
    EXPECT_TRUE(bar->tapped());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
    EXPECT_EQ(opened, QStringList{"9"}); // a second tap does nothing
    runBar();

    // The studio, attached last, hosts the bar: no tap, 58 below the top.
    QWidget studio;
    studio.resize(900, 600);
    studio.show();
    GiftAnnounce::attach(&studio, std::nullopt, {}, 58);
    GiftAnnounce::_on(announcement("Caio", "9"));
    pump();
    ASSERT_TRUE(shownBar());
    EXPECT_EQ(shownBar()->window(), &studio);
    EXPECT_FALSE(shownBar()->tappable());
    EXPECT_EQ(shownBar()->geometry().top() + 6, 58);
    EXPECT_EQ(shownBar()->geometry().left(), 10);
    EXPECT_EQ(shownBar()->geometry().width(), 900 - 20);
    // The studio is a local widget, so it must be detached before it goes out of scope. The room
    // is still attached, hence one page left.
    GiftAnnounce::detach(&studio);
    EXPECT_EQ(GiftAnnounce::pages(), 1);
}

TEST_F(GiftAnnounceTest, TheLastDetachRemovesTheBarAndTheQueueAndTheNextWaitsForTheBound)
{
    attachRoom();
    GiftAnnounce::_on(announcement("Ana"));
    GiftAnnounce::_on(announcement("Bia"));
    pump();
    ASSERT_TRUE(shownBar());
    // The room is the only page, so this also ends the subscription.
    GiftAnnounce::detach(room.get());
    EXPECT_EQ(GiftAnnounce::bar(), nullptr);
    EXPECT_EQ(GiftAnnounce::waiting(), 0);
    EXPECT_FALSE(GiftAnnounce::subscribed());
    // Nothing waits while no screen is attached.
    GiftAnnounce::_on(announcement("Caio"));
    EXPECT_EQ(GiftAnnounce::waiting(), 0);

    attachRoom();
    GiftAnnounce::_on(announcement("Duda"));
    pump();
    EXPECT_EQ(GiftAnnounce::bar(), nullptr); // the loop still waits for the removed bar's bound
    timers->advance(GiftAnnounce::kBoundMs);
    pump();
    ASSERT_TRUE(shownBar());
    EXPECT_EQ(shownBar()->message().section(' ', 0, 0), "Duda");
}

TEST(GiftAnnounceSocket, AnAnnouncementOverTheSocketReachesTheBarUntilTheLastDetach)
{
    StandIn *svc = test::freshService();
    ASSERT_TRUE(svc);
    // Closed before the token is set, so that connect() below starts a new connection with it.
    Realtime::close();
    Api::securityToken = "demo-member-ana";
    QWidget room;
    room.resize(480, 800);
    room.show();
    GiftAnnounce::attach(&room, "1", [](QString) {});
    // Attaching subscribes even though the socket is not connected yet.
    EXPECT_TRUE(GiftAnnounce::subscribed());
    Realtime::connect();
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    // A rocket in another live.
    const QJsonObject sent = svc->control("POST", "giftfx/announce",
                                          QJsonObject{{"liveId", "9001"}, {"giftId", 6}, {"userId", 1}, {"quantity", 2}})
                                 .toObject();
    ASSERT_TRUE(sent.value("ok").toBool());
    ASSERT_TRUE(test::waitUntil([] { return shownBar() != nullptr; }));
    EXPECT_TRUE(shownBar()->message().contains("x2"));
    // The room was attached for live "1" and the gift is in "9001", so the bar can be tapped.
    EXPECT_TRUE(shownBar()->tappable());
    GiftAnnounce::detach(&room);
    EXPECT_FALSE(GiftAnnounce::subscribed());
    EXPECT_EQ(GiftAnnounce::bar(), nullptr);
    // Sent after the detach, so it must leave neither a bar nor a waiting entry.
    svc->control("POST", "giftfx/announce", QJsonObject{{"liveId", "9001"}, {"giftId", 6}, {"userId", 1}});
    // Events arrive in order: once a later one is here, the announcement would have been too.
    bool later = false;
    Realtime::on("zz:later", [&](const QJsonValue &) { later = true; });
    svc->control("POST", "realtime/emit", QJsonObject{{"event", "zz:later"}, {"args", QJsonArray{1}}});
    ASSERT_TRUE(test::waitUntil([&] { return later; }));
    EXPECT_EQ(GiftAnnounce::waiting(), 0);
    EXPECT_EQ(GiftAnnounce::bar(), nullptr);
    // The connection and the token are shared with other tests, so both are cleared here.
    Realtime::close();
    Api::securityToken.reset();
}
