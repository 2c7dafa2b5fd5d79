// The stage as a viewer uses it: asking a demo streamer for a seat, publishing the own test picture,
// switching the microphone off from the own menu and leaving; and watching a battle of two demo lives,
// where both sides move and a gift moves the score.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry.toObject().value("body").toString().toUtf8()).object();
}

// Whether the picture inside `box` of successive screen pictures moves and is lit within the time.
template<class Shot>
bool movesWithin(Shot shot, const QRect &box, int ms)
{
    QImage before = shot();
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QThread::msleep(700);
        const QImage after = shot();
        if (changedShare(before, after, box) > 0.01 && litShare(after, box) > 0.2)
            return true;
        before = after;
    }
    return false;
}

} // namespace

TEST_F(Walk, ASeatInADemoLive)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openLive(desktop, *client, "@bruno")) << "the live never plays";
    service.clearLog();
    ASSERT_TRUE(client->clickText("Pedir para entrar"));
    // The demo streamer accepts by himself; the own seat publishes the test camera.
    ASSERT_TRUE(client->waitText("Você está na janelinha", 30000)) << "the seat never starts";
    EXPECT_EQ(requests("POST", "/live/9001/guests/request").size(), 1);
    ASSERT_TRUE(client->waitFor([&](const Screen &) { return !requests("POST", "/live/9001/guests/publish").isEmpty(); }, 20000)
                    .ok);
    const auto tile = client->waitNamed("guestTile-1", 20000);
    ASSERT_TRUE(tile) << "no own tile on the stage";
    EXPECT_TRUE(movesWithin([&] { return shot("own-tile"); }, tile->shown.adjusted(4, 4, -4, -24), 30000))
        << "the own test picture never moves in the tile";

    // The own menu switches the microphone off, and the service hears it.
    ASSERT_TRUE(client->clickText("Você está na janelinha"));
    ASSERT_TRUE(client->clickText("Desligar microfone", 10000));
    client->waitFor([&](const Screen &) { return !requests("PUT", "/live/9001/guests/media").isEmpty(); }, 10000);
    ASSERT_FALSE(requests("PUT", "/live/9001/guests/media").isEmpty());
    EXPECT_EQ(bodyOf(requests("PUT", "/live/9001/guests/media").at(0)), (QJsonObject{{"mic", false}}));
    shot("mic-off");

    // Leaving: the seat goes at once and the service is told.
    ASSERT_TRUE(client->clickText("Você está na janelinha"));
    ASSERT_TRUE(client->clickText("Sair da janelinha", 10000));
    ASSERT_TRUE(client->waitText("Pedir para entrar", 15000)) << "the seat stays";
    client->waitFor([&](const Screen &) { return !requests("POST", "/live/9001/guests/leave").isEmpty(); }, 10000);
    EXPECT_EQ(requests("POST", "/live/9001/guests/leave").size(), 1);
    shot("left");
}

// Off until the stand-in starts the demo battle it asks for: the battle never reaches the room yet.
TEST_F(Walk, DISABLED_WatchingADemoBattle)
{
    // Bruno's demo live calls Luna's, and she accepts by herself.
    service.control("POST", "battle/config", QJsonObject{{"autoAccept", QJsonArray{"5"}}, {"acceptMs", 500}, {"seconds", 300}});
    service.call("POST", "/live/battle", QJsonObject{{"StreamerId", "5"}, {"mode", "battle"}}, "demo-streamer-bruno");
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openLive(desktop, *client, "@bruno")) << "the live never plays";
    const auto stage = client->waitNamed("battleStage", 30000);
    ASSERT_TRUE(stage) << "no battle stage";
    const auto right = client->waitNamed("otherVideo", 40000);
    ASSERT_TRUE(right) << "the other live's picture never shows";
    shot("battle");
    const QRect own(stage->shown.left() + 8, right->shown.top() + 40, right->shown.width() - 16, right->shown.height() - 80);
    EXPECT_TRUE(movesWithin([&] { return shot("other-side"); }, right->shown.adjusted(8, 40, -8, -40), 30000)) << "the other side stands still";
    EXPECT_TRUE(movesWithin([&] { return shot("own-side"); }, own, 30000)) << "the own side stands still";
    EXPECT_TRUE(requests("POST", "/live/9002/leave").isEmpty());

    // A gift to Bruno moves the score bar.
    const auto bar = client->waitNamed("battleScoreBar", 10000);
    ASSERT_TRUE(bar);
    const QString before = bar->text;
    service.call("POST", "/wallet/gift", QJsonObject{{"GiftId", 1}, {"StreamerId", "2"}, {"LiveId", "9001"}, {"quantity", 1}},
                 "demo-member-ana");
    const Screen after = client->waitFor([&](const Screen &s) {
        const auto b = s.named("battleScoreBar");
        return b && b->text != before;
    }, 15000);
    ASSERT_TRUE(after.named("battleScoreBar"));
    EXPECT_NE(after.named("battleScoreBar")->text, before) << "the score never changes";
    shot("after-gift");
}

} // namespace e2e
