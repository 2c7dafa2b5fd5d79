// The stage as a viewer uses it: asking a demo streamer for a seat, publishing the own test picture,
// switching the microphone off from the own menu and leaving; and watching a battle of two demo lives,
// where both sides move and a gift moves the score.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

namespace e2e {

namespace {

QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry.toObject().value("body").toString().toUtf8()).object();
}

// The program's window at a size, as a member drags its edges.
bool resizeWindow(Desktop &desktop, qint64 pid, int w, int h)
{
    QProcess p;
    p.setProcessEnvironment(desktop.environment());
    p.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Zomly$", "windowsize", "--sync",
                        QString::number(w), QString::number(h)});
    return p.waitForFinished(10000) && p.exitCode() == 0;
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

TEST_F(Walk, WatchingADemoBattle)
{
    // Bruno's demo live calls Luna's, and she accepts by herself.
    service.control("POST", "battle/config", QJsonObject{{"autoAccept", QJsonArray{"5"}}, {"acceptMs", 500}, {"seconds", 300}});
    service.call("POST", "/live/battle", QJsonObject{{"StreamerId", "5"}, {"mode", "battle"}}, "demo-streamer-bruno");
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    // The live opens on its battle: the own picture sits in the left seat.
    ASSERT_TRUE(client->clickText("@bruno"));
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

// Pictures of the stage as demo lives fill it, each on a narrow and a wide window: a talk stage whose
// guests speak, battles of two lives with one guest on the own side and three on the other, three lives
// each for itself and in teams, four lives with one frozen out, and a result.
TEST_F(Walk, StageAndBattlePicturesOfDemoLives)
{
    service.control("POST", "studio/live", QJsonObject{{"liveId", 9004}, {"status", "LIVE"}});
    service.control("POST", "media/demo/9004", QJsonObject{});
    // The result stays on the screen while it is pictured.
    service.control("POST", "battle/config", QJsonObject{{"resultMs", 120000}});
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openLive(desktop, *client, "@bruno")) << "the live never plays";
    const auto both = [&](const QString &name, const QString &wanted) {
        for (const auto &[w, h, tag] : {std::tuple{420, 860, "narrow"}, std::tuple{1280, 800, "wide"}}) {
            EXPECT_TRUE(resizeWindow(desktop, client->pid(), w, h));
            EXPECT_TRUE(client->waitNamed(wanted, 20000)) << qPrintable(name) << " " << tag << ": no " << qPrintable(wanted);
            QThread::msleep(2500); // pictures and bars settle
            shot(name + "-" + tag);
        }
    };
    const auto removeGuest = [&](const char *liveId, const char *userId, const QByteArray &token) {
        service.call("POST", QStringLiteral("/live/%1/guests/%2/remove").arg(liveId, userId), QJsonObject{}, token);
    };
    const auto battle = [&](const QJsonObject &body) {
        return service.control("POST", "battle/demo", body).toObject()["battle"].toObject()["id"].toInt();
    };

    // A talk stage: three demo guests send tones above the speaking threshold, the host too.
    service.control("POST", "room/demo-guests", QJsonObject{{"liveId", 9001}, {"count", 3}, {"layout", "TALK"}, {"except", QJsonArray{1}}});
    ASSERT_TRUE(client->waitNamed("talkStage", 20000)) << "no talk stage";
    both("talk-rings", "talkSeat-4");

    // Two lives, one guest on the own side (a video layout).
    removeGuest("9001", "8", "demo-streamer-bruno");
    removeGuest("9001", "3", "demo-streamer-bruno");
    service.call("PUT", "/live/9001/layout", QJsonObject{{"layout", "SIDE"}}, "demo-streamer-bruno");
    const int duel = battle(QJsonObject{{"lives", QJsonArray{9001, 9002}}, {"scores", QJsonObject{{"9001", 1200}, {"9002", 300}}}});
    ASSERT_GT(duel, 0);
    ASSERT_TRUE(client->waitNamed("battleStage", 20000)) << "no battle stage";
    both("battle-2-1guest", "otherVideo");

    // Two lives, three guests on the other side.
    removeGuest("9001", "4", "demo-streamer-bruno");
    service.control("POST", "room/demo-guests", QJsonObject{{"liveId", 9002}, {"count", 3}, {"layout", "GRID4"}, {"except", QJsonArray{1}}});
    ASSERT_TRUE(client->waitFor([](const Screen &s) {
        int n = 0;
        for (const Control &c : s.controls)
            n += c.name == "theirGuest";
        return n == 3;
    }, 20000).ok) << "the other side's guests never show";
    both("battle-2-3guests", "otherVideo");

    // Three lives each for itself, then in teams; four lives with one frozen out; a result.
    battle(QJsonObject{{"lives", QJsonArray{9001, 9002, 9003}}, {"scores", QJsonObject{{"9001", 900}, {"9002", 100}}}});
    both("battle-3-solo", "battleScoreBar");
    battle(QJsonObject{{"lives", QJsonArray{9001, 9002, 9003}}, {"kind", "TEAMS"}, {"scores", QJsonObject{{"9001", 400}, {"9002", 700}}}});
    both("battle-3-teams", "battleScoreBar");
    const int four = battle(QJsonObject{{"lives", QJsonArray{9001, 9002, 9003, 9004}},
                                        {"scores", QJsonObject{{"9001", 5}, {"9002", 50}, {"9003", 500}, {"9004", 5000}}}});
    both("battle-4", "battleScoreBar");
    service.control("POST", "battle/freeze", QJsonObject{{"id", four}, {"liveId", 9004}});
    EXPECT_TRUE(client->waitText("Mel Ferreira travou e saiu da batalha.", 15000)) << "the frozen live is not told";
    both("battle-4-frozen", "battleScoreBar");
    battle(QJsonObject{{"lives", QJsonArray{9001, 9002}}, {"status", "RESULT"}, {"scores", QJsonObject{{"9001", 800}, {"9002", 1200}}}});
    both("battle-result", "seatResult");
}

} // namespace e2e
