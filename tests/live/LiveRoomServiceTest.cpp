// The viewer room end to end against the stand-in: realtime socket, REST signalling and the media server.
#include "ManualTimers.h"
#include "activity/live/LiveRoom.h"
#include "component/LiveExtras/LikeSender.h"
#include "component/Guests/GuestSelf.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/LiveParts/LiveFocus.h"
#include "util/BackgroundAudio.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "util/LiveMedia.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <ostream>

#include "support/PrintQString.h"

using namespace media;

namespace {

// Text that does not parse gives an empty object instead of an error, so a typo in a literal shows
// up later as a missing field, not here.
QJsonObject serviceObj(const char *json) { return QJsonDocument::fromJson(json).object(); }

// Api, Session and Realtime hold process-wide state, so SetUp fills them and TearDown empties them
// around each test. A test acts as the server through svc->control and the script calls, lets the
// room react over the real socket and REST paths, and then compares the server's logs with what
// the client should have sent. Nearly everything arrives asynchronously, which is why expectations
// usually follow a waitUntil.
class LiveRoomServiceTest : public ::testing::Test
{
protected:
    // Runs once, before the first SetUp, so the loopback limit and the test devices are in place
    // before a publisher opens its camera.
    static void SetUpTestSuite()
    {
        Engine::setLoopbackOnly(true);
        MediaDevices::instance().setProvider(new TestDeviceProvider);
    }
    // The order matters: close() first drops a connection left by an earlier test, and the token
    // and user are set before connect() so that the new connection starts as Ana. A failed ASSERT
    // here makes gtest skip the test body, so no test runs without a service or a socket.
    void SetUp() override
    {
        svc = test::freshService();
        ASSERT_TRUE(svc);
        Api::init();
        Realtime::close();
        // Set again for each test because the bounds are shared by the process and one test below
        // shortens them to 1000.
        Realtime::setAskBounds(5000, 5000);
        Api::securityToken = "demo-member-ana";
        Session::instance().user = serviceObj(R"({"id":1,"nickname":"Ana","username":"ana"})");
        Realtime::connect();
        ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    }
    void TearDown() override
    {
        Realtime::close();
        Session::instance().user.reset();
        Api::securityToken.reset();
    }

    // The id 9001 must match the one written into push, pushRaw, publish and the REST paths
    // checked below. The streamer's id 2 is the key under which gift badges for the host are
    // found. The active flag keeps its default, and with it the room joins or peeks as soon as it
    // is constructed.
    static LiveRoomParams params(bool preview = false, std::function<void()> onGone = nullptr)
    {
        LiveRoomParams p;
        p.live = serviceObj(R"({"id":9001,"viewers":5,"streamer":{"id":2,"nickname":"Bruno Lima","username":"bruno"}})");
        p.preview = preview;
        p.onGone = std::move(onGone);
        return p;
    }
    // Payloads passed here leave out the liveId, although the room ignores maps without one. Use
    // pushRaw when the test itself must decide what the whole message looks like, including values
    // that are not objects.
    void push(const QString &event, const QJsonObject &payload)
    {
        svc->control("POST", "room/emit", QJsonObject{{"liveId", "9001"}, {"event", event}, {"payload", payload}});
    }
    void pushRaw(const QString &event, const QJsonValue &raw)
    {
        svc->control("POST", "room/emit", QJsonObject{{"liveId", "9001"}, {"event", event}, {"raw", raw}});
    }
    // Realtime events the server received, as "name payload".
    QStringList received(const QString &prefix)
    {
        QStringList out;
        // The prefix match is wide: "live:like" would also pick up "live:likes", and "live:" picks
        // up each event of the live. Arguments are printed as a compact array, and QJsonObject
        // keeps its keys sorted, so expected strings need "count" before "liveId" whatever order
        // the sender used.
        for (const QJsonValue &v : svc->control("GET", "realtime/log").toArray())
            if (v["type"].toString() == "event" && v["event"].toString().startsWith(prefix))
                out << v["event"].toString() + " " +
                           QString::fromUtf8(QJsonDocument(v["args"].toArray()).toJson(QJsonDocument::Compact));
        return out;
    }
    // Paths are kept in log order, so a comparison with a whole list checks the sequence of
    // requests as well as their number.
    QStringList posts()
    {
        QStringList out;
        for (const QJsonValue &v : svc->log())
            if (v["method"].toString() == "POST")
                out << v["path"].toString();
        return out;
    }
    // Both steps are awaited, camera first, so the stream is already on the media server when the
    // test constructs its viewer room.
    void publish(LivePublisher &pub)
    {
        test::await(pub.openCamera());
        test::await(pub.publish("9001", QJsonArray(), 800));
    }

    // Set again by each SetUp and checked there, so test bodies use it without a null check.
    StandIn *svc = nullptr;
};

} // namespace

TEST_F(LiveRoomServiceTest, WatchesChatsAndFollowsGiftsAndLikes)
{
    // Ana follows bruno in the demo's follow store: this test starts her as a new viewer.
    svc->call("DELETE", "/user/2/follow", QJsonObject(), "demo-member-ana");
    // Declared before the room and therefore destroyed after it: the stream outlives its viewer.
    LivePublisher pub;
    publish(pub);
    LiveRoom room(params());
    // Ten rendered frames show that pictures really flow, which ready() alone would not. Media
    // setup gets 30 seconds instead of the default limit.
    ASSERT_TRUE(test::waitUntil([&] { return room.ready() && room.viewer()->renderer->frames() >= 10; }, 30000));
    EXPECT_TRUE(room.listening());
    EXPECT_FALSE(room.error());
    EXPECT_EQ(room.following(), false);
    EXPECT_EQ(received("live:join").size(), 1);
    // The publisher is in the media room too, yet the count is 1: it covers viewers.
    EXPECT_EQ(svc->control("GET", "media/rooms/9001").toObject()["counted"].toInt(), 1);

    // The own line goes out and comes back through the room's broadcast.
    EXPECT_TRUE(test::await(room.sendChat("Oi, Bruno!")));
    EXPECT_EQ(received("live:chat"), QStringList({R"(live:chat [{"liveId":"9001","text":"Oi, Bruno!"}])"}));
    ASSERT_TRUE(test::waitUntil([&] { return !room.lines().isEmpty(); }));
    EXPECT_EQ(room.lines().last()->text, "Oi, Bruno!");
    EXPECT_EQ(room.lines().last()->userId(), "1");

    // Without a "to" the gift belongs to the streamer, so its badge is under "2". Without a
    // quantity it counts once: 49 coins x 1 = 49.
    push("live:gift", serviceObj(R"({"type":"gift","user":{"id":5,"nickname":"Luna"},"gift":{"id":4,"name":"Microfone","coins":49}})"));
    ASSERT_TRUE(test::waitUntil([&] { return room.giftBanner() != nullptr; }));
    EXPECT_TRUE(room.lines().last()->isGift());
    EXPECT_EQ(room.plus().value("2").coins, 49);

    // Likes are collected before they are sent; flush() sends the batch now, so the test need not
    // wait for the sender's own moment. One tap gives count 1.
    room.like();
    room.likeSender().flush();
    ASSERT_TRUE(test::waitUntil([&] { return !received("live:like").isEmpty(); }));
    EXPECT_EQ(received("live:like"), QStringList({R"(live:like [{"count":1,"liveId":"9001"}])"}));
    push("live:likes", serviceObj(R"({"added":40,"likes":100000})"));
    ASSERT_TRUE(test::waitUntil([&] { return room.likes() == 100000; }));

    // A refused chat line shows its text and tells the caller.
    svc->control("POST", "realtime/answer",
                 QJsonObject{{"event", "live:chat"}, {"answer", serviceObj(R"({"ok":false,"muted":true,"msg":"Calma"})")}});
    // The mute comes from the answer to this very line; no separate mute event is pushed.
    EXPECT_FALSE(test::await(room.sendChat("de novo")));
    EXPECT_TRUE(room.muted());
}

// Each case scripts the server's answer to the join or peek, builds a room and checks who learns
// of the refusal: a full room shows a text itself, while a preview shows none and calls onGone
// once.
TEST_F(LiveRoomServiceTest, RefusedJoinShowsItsTextAndDoesNotRetry)
{
    struct Case
    {
        QJsonObject answer;
        bool preview;
        std::optional<QString> error;
        bool handedOff;
    };
    // The cases in order: the server's own text is shown; a missing text falls back to the default
    // one; a preview hands off without an error; and wrong kinds ("yes" for ok, 7 for msg) count
    // as a refusal without a text.
    const Case cases[] = {
        {serviceObj(R"({"ok":false,"msg":"Você foi bloqueado nesta live."})"), false, "Você foi bloqueado nesta live.", false},
        {serviceObj(R"({"ok":false})"), false, "Esta live já terminou", false},
        {serviceObj(R"({"ok":false})"), true, std::nullopt, true},
        {serviceObj(R"({"ok":"yes","msg":7})"), false, "Esta live já terminou", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QJsonDocument(c.answer).toJson(QJsonDocument::Compact).toStdString());
        // The service is shared by the cases, so without clearing the log the second join would be
        // counted as 2.
        svc->control("DELETE", "realtime/log");
        // Scripted before the room exists, because the room asks during or right after its
        // construction.
        svc->control("POST", "realtime/answer",
                     QJsonObject{{"event", c.preview ? "live:peek" : "live:join"}, {"answer", c.answer}});
        int gone = 0;
        LiveRoom room(params(c.preview, [&] { ++gone; }));
        // Waits for whichever outcome comes first, so a wrong one fails in the expectations below
        // instead of timing out here.
        ASSERT_TRUE(test::waitUntil([&] { return room.error() || gone || room.ended(); }));
        EXPECT_EQ(room.error(), c.error);
        EXPECT_EQ(gone, c.handedOff ? 1 : 0);
        EXPECT_EQ(room.listening(), !c.handedOff); // an entered room stays subscribed
        EXPECT_FALSE(room.viewer());
        EXPECT_EQ(received(c.preview ? "live:peek" : "live:join").size(), 1);
        // A refused room must stop before the media step, so no watch request may have gone out.
        EXPECT_TRUE(svc->log("/live/9001/watch").isEmpty());
    }
}

TEST_F(LiveRoomServiceTest, FailedWatchesAreRetriedAfterTwoToTenSecondsThenGivenUpSilently)
{
    // Installed before the room so that its retry waits land in timers.waits and pass on
    // advance(), not in real time.
    ManualTimers timers;
    // One hundred drops are far more than the six requests made, so each attempt in this test
    // fails.
    svc->scriptDrop("POST", "/live/9001/watch", 100);
    LiveRoom room(params());
    qsizetype requests = 0;
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return timers.waits.size() == i; })) << i;
        EXPECT_EQ(room.attempts(), i);
        EXPECT_FALSE(room.ready());
        // Read before the clock moves, so the check after the loop can tell the sixth request from
        // the first five.
        requests = svc->log("/live/9001/watch").size();
        timers.advance(timers.waits.last());
    }
    // The sixth attempt fails too, and nothing more is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return svc->log("/live/9001/watch").size() > requests; }));
    // Real time for the sixth failure to be handled. A further retry would then appear as a sixth
    // entry in timers.waits.
    QTest::qWait(500);
    EXPECT_EQ(timers.waits, QList<int>({2000, 4000, 6000, 8000, 10000}));
    // attempts() counts the retries that were scheduled, not the requests: six requests give 5.
    EXPECT_EQ(room.attempts(), 5);
    EXPECT_FALSE(room.error());
    EXPECT_TRUE(room.listening());
}

// In contrast to a dropped connection, an answer of 403 is final: the text is shown, no wait is
// scheduled and attempts() stays 0 until the user asks again.
TEST_F(LiveRoomServiceTest, ARefusedWatchIsShownAndNotRetried)
{
    ManualTimers timers;
    LivePublisher pub;
    publish(pub);
    // The scripted answer serves one request. The retry below therefore reaches the real handler
    // and plays the stream published above.
    svc->scriptJson("POST", "/live/9001/watch", 403, serviceObj(R"({"$error":{"msg":"Sem acesso a esta live."}})"));
    LiveRoom room(params());
    ASSERT_TRUE(test::waitUntil([&] { return room.error().has_value(); }));
    EXPECT_EQ(room.error(), "Sem acesso a esta live.");
    EXPECT_EQ(room.attempts(), 0);
    EXPECT_TRUE(timers.waits.isEmpty());

    // "Tentar de novo" starts over and plays.
    room.retryNow();
    EXPECT_FALSE(room.error());
    ASSERT_TRUE(test::waitUntil([&] { return room.ready(); }, 30000));
    EXPECT_EQ(svc->log("/live/9001/watch").size(), 2);
}

TEST_F(LiveRoomServiceTest, LeavingReleasesSeatRoomAndPeerInOrder)
{
    LivePublisher pub;
    publish(pub);
    // Held by pointer so that the test can destroy the room at a chosen moment with reset();
    // leaving is triggered by the destruction.
    auto room = std::make_unique<LiveRoom>(params());
    ASSERT_TRUE(test::waitUntil([&] { return room->ready(); }, 30000));
    // Gives the room a pending seat request, so leaving has a seat to release as well.
    room->setGuestStatus(QString("REQUESTED"));
    // Both logs are cleared once the room plays, so what they hold afterwards comes from leaving
    // alone.
    svc->clearLog();
    svc->control("DELETE", "realtime/log");
    room.reset();
    ASSERT_TRUE(test::waitUntil([&] { return posts().contains("/live/9001/leave"); }));
    // The seat must be released before the live itself is left. The wait above is for the last of
    // the two posts, so the list is complete when compared.
    EXPECT_EQ(posts(), QStringList({"/live/9001/guests/leave", "/live/9001/leave"}));
    ASSERT_TRUE(test::waitUntil([&] { return !received("live:leave").isEmpty(); }));
    EXPECT_EQ(received("live:"), QStringList({R"(live:leave [{"liveId":"9001"}])"}));
    EXPECT_EQ(svc->control("GET", "media/rooms/9001").toObject()["counted"].toInt(), 0);
}

TEST_F(LiveRoomServiceTest, APlayingPreviewIsEnteredWithoutANewOffer)
{
    LivePublisher pub;
    publish(pub);
    LiveRoom room(params(true));
    ASSERT_TRUE(test::waitUntil([&] { return room.ready(); }, 30000));
    EXPECT_EQ(received("live:peek").size(), 1);
    EXPECT_TRUE(received("live:join").isEmpty());
    // Turns the preview into a full room. The single watch request shows that the running stream
    // is kept: the room posts one enter, swaps its peek for a join, and is now counted as a
    // viewer.
    test::await(room.join());
    EXPECT_TRUE(room.entered());
    EXPECT_EQ(svc->log("/live/9001/watch").size(), 1);
    EXPECT_EQ(svc->log("/live/9001/enter").size(), 1);
    EXPECT_EQ(received("live:unpeek").size(), 1);
    EXPECT_EQ(received("live:join").size(), 1);
    EXPECT_EQ(svc->control("GET", "media/rooms/9001").toObject()["counted"].toInt(), 1);
}

TEST_F(LiveRoomServiceTest, MalformedPayloadsNeverBreakTheRoom)
{
    LiveRoom room(params());
    ASSERT_TRUE(test::waitUntil([&] { return room.viewer() != nullptr; }));
    // Values that are not objects come first, then objects with the right liveId and wrong kinds
    // in their fields. The bad guest record makes onGuests throw when called directly, so here it
    // also checks that the exception does not get out of the room's event dispatch.
    const QJsonValue junk[] = {
        QJsonValue(), QJsonValue(12), QJsonValue("x"), QJsonArray{1, 2},
        serviceObj(R"({"liveId":"9001","viewers":"a","user":[],"gift":"g","quantity":"2","level":{},"to":5,"top":{},"count":"x",
               "battle":[],"guests":{"x":1},"host":7,"max":"9","pinned":3,"goals":"g","fx":1,"faces":"f","added":"z",
               "likes":[],"member":"m","club":5,"streamer":"s","muted":"yes","mod":1,"blocked":[],"frozen":"t","layout":3})"),
        serviceObj(R"({"liveId":"9001","guests":[{"user":"bad"},{"rev":"x"}],"host":{"coins":"x"}})"),
        serviceObj(R"({"liveId":"9001","type":"gift","gift":{"coins":"many","id":[]},"quantity":1e300,"user":{"id":{}}})"),
    };
    for (const QString &event : LiveEvents::viewerEvents()) {
        // An ended or kicked event takes effect however odd its other fields are, so sending those
        // would close the room and void the checks after the loop.
        if (event == "live:ended" || event == "live:kicked" || event == "live:restart")
            continue;
        for (const QJsonValue &p : junk)
            pushRaw(event, p);
    }
    // A marker: it is sent last over the same socket, so once its line shows, the junk before it
    // has been handled.
    push("live:chat", serviceObj(R"({"text":"ainda aqui"})"));
    ASSERT_TRUE(test::waitUntil([&] { return !room.lines().isEmpty() && room.lines().last()->text == "ainda aqui"; }));
    EXPECT_TRUE(room.listening());
    EXPECT_FALSE(room.error());
    EXPECT_EQ(room.viewers() >= 0, true);
}

TEST_F(LiveRoomServiceTest, AFlappingModeratorBurstEndsInItsLastStateAndTheNextChatLineGoesOutOnce)
{
    LiveRoom room(params());
    ASSERT_TRUE(test::waitUntil([&] { return room.viewer() != nullptr && room.listening(); }));
    ASSERT_TRUE(room.entered());
    // 300 changes in one burst, malformed ones among them; the last says "moderator".
    for (int i = 0; i < 300; ++i)
        push("live:mod", QJsonObject{{"mod", i % 2 == 1}});
    // The loop ends with i = 299, which is odd, so its last state is true. The two malformed
    // values then arrive while the flag is set.
    pushRaw("live:mod", serviceObj(R"({"liveId":"9001","mod":"yes"})"));
    pushRaw("live:mod", serviceObj(R"({"liveId":"9001","mod":1e308})"));
    // States the final value outright, so the expected result does not depend on how the malformed
    // events are read.
    push("live:mod", QJsonObject{{"mod", true}});
    // Marks the end of the burst, so isMod() is read after the mod events have been handled.
    push("live:chat", serviceObj(R"({"id":"after-mods","text":"marca"})"));
    ASSERT_TRUE(test::waitUntil([&] { return !room.lines().isEmpty() && room.lines().last()->text == "marca"; }));
    EXPECT_TRUE(room.isMod());

    EXPECT_TRUE(test::await(room.sendChat("depois dos moderadores")));
    EXPECT_EQ(received("live:chat"), QStringList({R"(live:chat [{"liveId":"9001","text":"depois dos moderadores"}])"}));
    ASSERT_TRUE(test::waitUntil([&] { return room.lines().last()->text == "depois dos moderadores"; }));
    // The own line is shown through the room's broadcast. Adding it locally too, or sending it
    // twice, would make this count 2.
    int mine = 0;
    for (const auto &line : room.lines())
        mine += line->text == "depois dos moderadores";
    EXPECT_EQ(mine, 1);
    EXPECT_TRUE(room.listening());
    EXPECT_TRUE(Realtime::connected());
}

// Joins are counted across the whole test: 1 from construction, 2 after uncovering, 3 after the
// return from a tray stop.
TEST_F(LiveRoomServiceTest, CoversTheTrayAndTheApplicationState)
{
    LiveRoom room(params());
    ASSERT_TRUE(test::waitUntil([&] { return room.viewer() != nullptr; }));

    // Covered: the room leaves the live; uncovered: it comes back.
    LiveFocus::cover();
    // Checked without waiting: covering and uncovering switch the subscription within the call,
    // while the join reaches the server later.
    EXPECT_FALSE(room.listening());
    EXPECT_FALSE(room.viewer());
    LiveFocus::uncover();
    EXPECT_TRUE(room.listening());
    ASSERT_TRUE(test::waitUntil([&] { return received("live:join").size() == 2; }));
    EXPECT_EQ(received("live:leave").size(), 1);

    // Hidden: it keeps playing and hands the tray its stop action; the stop leaves the live.
    room.lifecycle(Qt::ApplicationHidden);
    EXPECT_TRUE(room.listening());
    ASSERT_TRUE(BackgroundAudio::remembered());
    // Plays the part of the tray's stop button. The ASSERT above makes sure that a stop action is
    // there to call.
    BackgroundAudio::onStop();
    ASSERT_TRUE(test::waitUntil([&] { return room.trayStopped(); }));
    EXPECT_FALSE(room.listening());
    room.lifecycle(Qt::ApplicationInactive); // changes nothing
    EXPECT_FALSE(room.listening());
    // Coming to the foreground clears the tray stop and joins again, which merely being inactive
    // did not do.
    room.lifecycle(Qt::ApplicationActive);
    EXPECT_FALSE(room.trayStopped());
    EXPECT_TRUE(room.listening());
    ASSERT_TRUE(test::waitUntil([&] { return received("live:join").size() == 3; }));
}

TEST_F(LiveRoomServiceTest, TheSeatStartsOnAcceptanceAndEndsWhenRemoved)
{
    LiveRoom room(params());
    ASSERT_TRUE(test::waitUntil([&] { return room.viewer() != nullptr; }));
    push("live:guestAccepted", {});
    // The acceptance alone starts the seat; publishing it takes a media setup of its own, hence
    // the long limit.
    ASSERT_TRUE(test::waitUntil([&] { return room.guestSelf() && room.guestSelf()->started(); }, 30000));
    EXPECT_EQ(room.guestStatus(), "ACCEPTED");
    EXPECT_EQ(svc->log("/live/9001/guests/publish").size(), 1);
    EXPECT_EQ(svc->log("/live/ice").size(), 1);

    push("live:guestRemoved", serviceObj(R"({"away":true})"));
    ASSERT_TRUE(test::waitUntil([&] { return !room.guestSelf(); }));
    EXPECT_FALSE(room.guestStatus());

    // A seat that cannot start is released on the service and forgotten.
    svc->scriptJson("GET", "/live/ice", 500, serviceObj(R"({"$error":{"msg":"x"}})"));
    // Called directly, without an acceptance, and awaited, so the failed ICE request has been
    // dealt with when the seat is checked.
    test::await(room.startSelf());
    EXPECT_FALSE(room.guestSelf());
    EXPECT_FALSE(room.guestStatus());
    ASSERT_TRUE(test::waitUntil([&] { return svc->log("/live/9001/guests/leave").size() == 1; }));
}

TEST_F(LiveRoomServiceTest, SeatInvitationsAreAnsweredEitherWay)
{
    LiveRoom room(params());
    ASSERT_TRUE(test::waitUntil([&] { return room.viewer() != nullptr; }));
    // Refusing comes first because accepting leaves a running seat, and the EXPECT_FALSE on
    // guestSelf() would then fail.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        // Replaces the dialog with one that answers at once. The event must lead to exactly one
        // answer request carrying the choice.
        LiveRoom::setInviteDialog([accept](QWidget *, QJsonObject) -> QCoro::Task<bool> { co_return accept; });
        svc->clearLog();
        push("live:guestInvite", serviceObj(R"({"streamer":{"id":2,"nickname":"Bruno Lima"}})"));
        ASSERT_TRUE(test::waitUntil([&] { return svc->log("/live/9001/guests/answer").size() == 1; }));
        EXPECT_EQ(svc->log("/live/9001/guests/answer").at(0).toObject().value("body").toString(),
                  accept ? R"({"accept":true})" : R"({"accept":false})");
        if (accept)
            ASSERT_TRUE(test::waitUntil([&] { return room.guestSelf() && room.guestSelf()->started(); }, 30000));
        else
            EXPECT_FALSE(room.guestSelf());
    }
    // The dialog hook is static and would otherwise answer invitations in later tests.
    LiveRoom::setInviteDialog(nullptr);
}

TEST_F(LiveRoomServiceTest, APreviewMadeInactiveWhilePeekingDropsTheAnswerAndPeeksAnewLater)
{
    // Lowered from 5000 so that the unanswered peek runs out within the 1500 ms wait below.
    Realtime::setAskBounds(1000, 1000);
    // Leaves one peek without an answer; the second peek, after reactivation, is answered normally
    // and brings up the viewer.
    svc->control("POST", "realtime/answer", QJsonObject{{"event", "live:peek"}, {"none", true}});
    int gone = 0;
    LiveRoomParams p = params(true, [&] { ++gone; });
    LiveRoom room(p);
    // The peek must be on its way before the preview is made inactive, otherwise the late outcome
    // would not be tested.
    ASSERT_TRUE(test::waitUntil([&] { return received("live:peek").size() == 1; }));
    p.active = false;
    room.setParams(p);
    EXPECT_FALSE(room.listening());
    QTest::qWait(1500); // the unanswered peek gives up meanwhile
    EXPECT_FALSE(room.error());
    EXPECT_EQ(gone, 0);
    EXPECT_FALSE(room.viewer());

    p.active = true;
    room.setParams(p);
    ASSERT_TRUE(test::waitUntil([&] { return room.viewer() != nullptr; }));
    EXPECT_EQ(received("live:peek").size(), 2);
    // The single unpeek belongs to the deactivation; the second peek is still held at this point.
    EXPECT_EQ(received("live:unpeek").size(), 1);
}
