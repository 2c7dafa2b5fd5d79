// Realtime against the stand-in service's socket.io server.
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Realtime.h"

#include <QJsonArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>
#include <socketio/Manager.h>
#include <socketio/Socket.h>

#include "support/PrintQString.h"

namespace {

const QString kNoConnection = "Sem conexão com o Zomly. Confira sua internet e tente de novo.";

class RealtimeTest : public ::testing::Test
{
protected:
    StandIn &svc = StandIn::shared();

    // Closes the client before resetting the server, so a connection left from an earlier test
    // cannot write into the fresh log. A failed assertion here makes gtest skip the test body,
    // while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(svc.running());
        Realtime::close();
        svc.reset();
        Api::setEndpoint(svc.url("/"));
        // The bounds are static and some tests shorten them to 300, so they are set again here.
        // The first limits the wait for a connection, the second the wait for the answer.
        Realtime::setAskBounds(10000, 10000);
        // Both tokens are known to the server before anything connects. Only the second belongs to
        // an administrator, which the ghost joins depend on.
        user("rt-member", 41, false);
        user("rt-admin", 42, true);
        Api::securityToken = "rt-member";
    }
    // Closing comes first, while the token is still set; afterwards no test inherits a live socket
    // or a signed-in member.
    void TearDown() override
    {
        Realtime::close();
        Api::securityToken.reset();
    }

    // The token doubles as the nickname, so one string identifies the member on both sides.
    void user(const QString &token, int id, bool admin)
    {
        svc.control("POST", "realtime/token",
                    QJsonObject{{"token", token}, {"user", QJsonObject{{"id", id}, {"nickname", token}, {"isAdmin", admin}}}});
    }
    // Connects with whatever token Api holds at that moment. A failed assertion in a helper
    // returns only from the helper, so the calling test carries on and fails at its own checks.
    void connectNow()
    {
        Realtime::connect();
        ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    }
    // Returns the server's log in its own order; an empty type lets every entry through.
    QJsonArray rtlog(const QString &type = {})
    {
        QJsonArray out;
        for (const QJsonValue &v : svc.control("GET", "realtime/log").toArray())
            if (type.isEmpty() || v["type"].toString() == type)
                out.append(v);
        return out;
    }
    // The events the server received from one connection (or all), as "name payload".
    QStringList received(const QString &sid = {})
    {
        QStringList out;
        // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared
        // literally: a ghost join reads {"ghost":true,"liveId":"9001"} whatever the order of
        // insertion.
        for (const QJsonValue &v : rtlog("event"))
            if (sid.isEmpty() || v["sid"].toString() == sid)
                out << v["event"].toString() + " " + QString::fromUtf8(QJsonDocument(v["args"].toArray()).toJson(QJsonDocument::Compact));
        return out;
    }
    // A round trip after everything sent before it: once its answer is back, the server has seen the rest.
    void settle()
    {
        // The answer is scripted before the request goes out, since the server has no reply of its
        // own for this made-up event. The request itself is logged too, which is why expected
        // lists end in "zz:settle [{}]".
        svc.control("POST", "realtime/answer", QJsonObject{{"event", "zz:settle"}, {"answer", QJsonObject{{"ok", true}}}});
        const QJsonObject a = test::await(Realtime::_ask("zz:settle", {}));
        ASSERT_TRUE(a["ok"].toBool());
    }
    void serviceDown(bool down) { svc.control("POST", "realtime/down", QJsonObject{{"down", down}}); }
};

} // namespace

TEST_F(RealtimeTest, AuthenticatesWithTokenAndLanguage)
{
    connectNow();
    const QJsonArray connects = rtlog("connect");
    ASSERT_EQ(connects.size(), 1);
    // The whole auth object is compared, so an extra or missing key fails as well as a wrong
    // value.
    EXPECT_EQ(connects.at(0)["auth"].toObject(), (QJsonObject{{"token", "rt-member"}, {"lang", "pt-BR"}}));
    EXPECT_EQ(Realtime::socket()->manager()->webSocketUrl().path(), "/socket.io/");

    // A seeded member's token is accepted as well.
    Api::securityToken = "demo-member-ana";
    connectNow();
    // After a token change the old connection may linger on the server for a moment; waiting for
    // exactly one client makes at(0) the new one.
    ASSERT_TRUE(test::waitUntil([&] { return svc.control("GET", "realtime/clients").toArray().size() == 1; }));
    EXPECT_EQ(svc.control("GET", "realtime/clients").toArray().at(0)["userId"].toInt(), 1);

    // Signed out: connect() does nothing.
    Realtime::close();
    Api::securityToken.reset();
    Realtime::connect();
    // Without a token no socket object is created at all, which is stricter than merely being
    // unconnected.
    EXPECT_EQ(Realtime::socket(), nullptr);
}

// Listeners added with always() survive the rebuild that a new token causes, while those added
// with on() belong to one socket and go with it. Both kinds may be registered before any socket
// exists.
TEST_F(RealtimeTest, TokenChangeRebuildsKeepingPersistentListeners)
{
    QStringList got;
    Realtime::always("live:status", [&](const QJsonValue &p) { got << "always:" + p["n"].toString(); });
    const auto onId = Realtime::on("live:chat", [&](const QJsonValue &p) { got << "on:" + p["n"].toString(); });
    connectNow();
    socketio::Socket *first = Realtime::socket();
    svc.control("POST", "realtime/emit", QJsonObject{{"event", "live:status"}, {"args", QJsonArray{QJsonObject{{"n", "1"}}}}});
    svc.control("POST", "realtime/emit", QJsonObject{{"event", "live:chat"}, {"args", QJsonArray{QJsonObject{{"n", "1"}}}}});
    ASSERT_TRUE(test::waitUntil([&] { return got.size() == 2; }));

    Api::securityToken = "rt-admin";
    connectNow();
    EXPECT_NE(Realtime::socket(), first);
    EXPECT_EQ(rtlog("connect").last()["auth"]["token"].toString(), "rt-admin");
    // Waits until the old connection has gone, so the events emitted below have a single receiver.
    ASSERT_TRUE(test::waitUntil([&] { return svc.control("GET", "realtime/clients").toArray().size() == 1; }));
    Realtime::off("live:chat", onId); // a handle of the old socket: harmless
    // The chat event goes first on purpose: if its listener had survived, "on:2" would arrive
    // before "always:2" and show up in the list. The short wait further down catches a late or
    // doubled delivery.
    svc.control("POST", "realtime/emit", QJsonObject{{"event", "live:chat"}, {"args", QJsonArray{QJsonObject{{"n", "2"}}}}});
    svc.control("POST", "realtime/emit", QJsonObject{{"event", "live:status"}, {"args", QJsonArray{QJsonObject{{"n", "2"}}}}});
    ASSERT_TRUE(test::waitUntil([&] { return got.size() == 3; }));
    QTest::qWait(100);
    EXPECT_EQ(got, (QStringList{"always:1", "on:1", "always:2"}));

    // off() by handle on the current socket.
    int n = 0;
    const auto id = Realtime::on("x", [&](const QJsonValue &) { ++n; });
    // The two listeners add different amounts, so the total tells which ran: 1 the removed one, 11
    // both, 10 only the one that should remain.
    Realtime::on("x", [&](const QJsonValue &) { n += 10; });
    Realtime::off("x", id);
    svc.control("POST", "realtime/emit", QJsonObject{{"event", "x"}});
    ASSERT_TRUE(test::waitUntil([&] { return n != 0; }));
    EXPECT_EQ(n, 10);
}

TEST_F(RealtimeTest, RejoinsRoomsPreviewsAndConversationAfterReconnect)
{
    Api::securityToken = "rt-admin";
    connectNow();
    // The second argument asks for ghost entry, which is why this test signs in as the
    // administrator.
    EXPECT_TRUE(test::await(Realtime::join("9001", true))["ok"].toBool());
    EXPECT_TRUE(test::await(Realtime::join("9002"))["ok"].toBool());
    EXPECT_TRUE(test::await(Realtime::peek("9003"))["ok"].toBool());
    Realtime::chatOpen(QString("c-7"));
    EXPECT_EQ(Realtime::joined(), (QStringList{"9001", "9002"}));
    EXPECT_EQ(Realtime::ghostJoined(), QSet<QString>{"9001"});
    // chatOpen() gives nothing to await, so this makes sure the server has seen it before the
    // socket is dropped.
    settle();

    const QString oldSid = Realtime::socket()->id();
    svc.control("POST", "realtime/drop", QJsonObject{{"how", "close"}});
    // connected() alone could still be true for the old connection; a changed id proves that a new
    // one is up.
    ASSERT_TRUE(test::waitUntil([&] { return Realtime::connected() && Realtime::socket()->id() != oldSid; }));
    const QString sid = Realtime::socket()->id();
    ASSERT_TRUE(test::waitUntil([&] { return received(sid).size() >= 4; }));
    // Order matters: rooms in the order they were joined, with the ghost flag only on 9001, then
    // previews, then the open conversation.
    EXPECT_EQ(received(sid), (QStringList{
                                 R"(live:join [{"ghost":true,"liveId":"9001"}])",
                                 R"(live:join [{"liveId":"9002"}])",
                                 R"(live:peek [{"liveId":"9003"}])",
                                 R"(chat:open [{"conversationId":"c-7"}])",
                             }));
    // The server has the member back where it was.
    const QJsonObject client = svc.control("GET", "realtime/clients").toArray().at(0).toObject();
    EXPECT_EQ(client["joined"].toArray(), (QJsonArray{"9001", "9002"}));
    EXPECT_EQ(client["ghosts"].toArray(), QJsonArray{"9001"});
    EXPECT_EQ(client["conversation"].toString(), "c-7");

    // Left rooms and closed conversations are not announced again.
    Realtime::leave("9001");
    Realtime::unpeek("9003");
    Realtime::chatOpen(std::nullopt);
    settle();
    svc.control("POST", "realtime/drop", QJsonObject{{"how", "close"}});
    ASSERT_TRUE(test::waitUntil([&] { return Realtime::connected() && Realtime::socket()->id() != sid; }));
    const QString sid2 = Realtime::socket()->id();
    // Waits for the first event on the new connection, then settles so that anything else sent on
    // reconnecting would be in the list too. Of the four things announced last time only room 9002
    // is left.
    ASSERT_TRUE(test::waitUntil([&] { return !received(sid2).isEmpty(); }));
    settle();
    EXPECT_EQ(received(sid2), (QStringList{R"(live:join [{"liveId":"9002"}])", R"(zz:settle [{}])"}));
}

// The client never reconnects by itself after the service ends the socket: Realtime does, rejoins, and a line
// sent then goes out once. Ended again at once, it waits longer; after a close it stays closed.
TEST_F(RealtimeTest, ReconnectsAndRejoinsAfterTheServiceEndsTheSocket)
{
    QList<bool> links;
    QObject ctx;
    // ctx is declared after links and so destroyed before it, which disconnects the lambda before
    // the list it writes to goes away, even when an assertion leaves the test early.
    QObject::connect(&Realtime::link(), &RealtimeLink::changed, &ctx, [&](bool up) { links << up; });
    connectNow();
    EXPECT_TRUE(test::await(Realtime::join("9002"))["ok"].toBool());
    settle();

    const QString oldSid = Realtime::socket()->id();
    QElapsedTimer clock;
    clock.start();
    // A "disconnect" ends the socket.io session itself, after which the client library does not
    // retry; the "close" used elsewhere only cuts the transport, which it does retry.
    svc.control("POST", "realtime/drop", QJsonObject{{"how", "disconnect"}});
    ASSERT_TRUE(test::waitUntil([] { return !Realtime::connected(); }));
    ASSERT_TRUE(test::waitUntil([&] { return Realtime::connected() && Realtime::socket()->id() != oldSid; }, 10000))
        << "still down after the service ended the socket";
    const qint64 firstBack = clock.elapsed();
    // A lower bound: coming back sooner would mean retrying without a pause.
    EXPECT_GE(firstBack, 400) << "not the usual back-off";
    const QString sid = Realtime::socket()->id();
    ASSERT_TRUE(test::waitUntil([&] { return !received(sid).isEmpty(); }));
    EXPECT_EQ(received(sid).value(0), R"(live:join [{"liveId":"9002"}])");
    // The signal fires once per change, with no initial false and no repeats while retrying.
    EXPECT_EQ(links, (QList<bool>{true, false, true}));

    EXPECT_TRUE(test::await(Realtime::chat("9002", "depois"))["ok"].toBool());
    settle();
    // Counts over all connections, not just the current one, so a line sent again after a
    // reconnect would give 2.
    EXPECT_EQ(received().filter("depois").size(), 1);

    // Ended again right after connecting: the next attempt waits longer than the first.
    clock.restart();
    svc.control("POST", "realtime/drop", QJsonObject{{"how", "disconnect"}});
    ASSERT_TRUE(test::waitUntil([&] { return Realtime::connected() && Realtime::socket()->id() != sid; }, 15000));
    // The first return only had to take 400; requiring more than 900 here shows that a brief
    // successful connection does not reset the delay.
    EXPECT_GT(clock.elapsed(), 900);

    // Closed while waiting to reconnect: nothing comes back.
    svc.control("POST", "realtime/drop", QJsonObject{{"how", "disconnect"}});
    ASSERT_TRUE(test::waitUntil([] { return !Realtime::connected(); }));
    // The link is already down, so what close() has to stop here is the pending retry.
    Realtime::close();
    QTest::qWait(3000);
    EXPECT_TRUE(svc.control("GET", "realtime/clients").toArray().isEmpty());
}

TEST_F(RealtimeTest, EndedThenTakenDownAndBroughtBackItReconnectsAndRejoins)
{
    connectNow();
    EXPECT_TRUE(test::await(Realtime::join("9002"))["ok"].toBool());
    const QString oldSid = Realtime::socket()->id();
    // The service ends the socket and goes down before the first retry; it comes back seconds later.
    svc.control("POST", "realtime/drop", QJsonObject{{"how", "disconnect"}});
    serviceDown(true);
    ASSERT_TRUE(test::waitUntil([] { return !Realtime::connected(); }));
    // Gives retries time to run and fail against the downed service, so the later recovery has to
    // come from an attempt after a failed one.
    QTest::qWait(2500);
    EXPECT_FALSE(Realtime::connected());
    serviceDown(false);
    ASSERT_TRUE(test::waitUntil([&] { return Realtime::connected() && Realtime::socket()->id() != oldSid; }, 15000))
        << "still down after the service came back";
    const QString sid = Realtime::socket()->id();
    ASSERT_TRUE(test::waitUntil([&] { return !received(sid).isEmpty(); }));
    EXPECT_EQ(received(sid).value(0), R"(live:join [{"liveId":"9002"}])");
    EXPECT_TRUE(test::await(Realtime::chat("9002", "de volta"))["ok"].toBool());
    settle();
    EXPECT_EQ(received().filter("de volta").size(), 1);
}

// A refused CONNECT is final, unlike a service that is merely unreachable: one attempt, then
// silence until connect() is called again.
TEST_F(RealtimeTest, ARefusedConnectAfterTheServiceEndedTheSocketStaysDownAsAtTheFirstConnect)
{
    // A seeded member whose token dies with a logout: the next CONNECT is refused.
    Api::securityToken = "demo-member-ana";
    Realtime::setAskBounds(300, 300);
    QList<bool> links;
    QObject ctx;
    QObject::connect(&Realtime::link(), &RealtimeLink::changed, &ctx, [&](bool up) { links << up; });
    connectNow();
    EXPECT_TRUE(test::await(Realtime::join("9002"))["ok"].toBool());
    // The logout kills the token on the server while the client still holds it. The open socket
    // stays up, so the refusal only shows at the next CONNECT.
    test::await(Api::post("/user/logout"));
    // Refused attempts are logged as well, so this counts tries and not successes.
    const auto attempts = [&] { return rtlog("connect").size(); };
    const qsizetype before = attempts();

    svc.control("POST", "realtime/drop", QJsonObject{{"how", "disconnect"}});
    ASSERT_TRUE(test::waitUntil([] { return !Realtime::connected(); }));
    ASSERT_TRUE(test::waitUntil([&] { return attempts() == before + 1; }, 10000)) << "never tried again";
    // Refused: no retry loop, the link stays down and a request answers with the usual refusal.
    QTest::qWait(3000);
    // The count is checked again after a quiet spell; the wait above only proved that one attempt
    // was made, not that it was the last.
    EXPECT_EQ(attempts(), before + 1);
    EXPECT_FALSE(Realtime::connected());
    EXPECT_EQ(links, (QList<bool>{true, false}));
    EXPECT_EQ(test::await(Realtime::chat("9002", "recusada"))["msg"].toString(), kNoConnection);
    EXPECT_TRUE(received().filter("recusada").isEmpty());

    // The same as a first connection with that token.
    Realtime::close();
    // close() leaves the token in place, so connect() below does try. A fresh baseline keeps the
    // earlier attempts out of the count.
    const qsizetype first = attempts();
    Realtime::connect();
    ASSERT_TRUE(test::waitUntil([&] { return attempts() == first + 1; }));
    QTest::qWait(3000);
    EXPECT_EQ(attempts(), first + 1);
    EXPECT_FALSE(Realtime::connected());
    EXPECT_EQ(test::await(Realtime::chat("9002", "oi"))["msg"].toString(), kNoConnection);
}

TEST_F(RealtimeTest, AskFailsWithinItsBoundsWhileDownAndNeverSendsLater)
{
    Realtime::setAskBounds(300, 300);
    connectNow();
    serviceDown(true);
    ASSERT_TRUE(test::waitUntil([] { return !Realtime::connected(); }));

    const QJsonObject chat = test::await(Realtime::chat("9001", "oi"));
    // A request that cannot be sent still resolves, with an ordinary refusal object, so callers
    // handle being offline like any other "no".
    EXPECT_EQ(chat, (QJsonObject{{"ok", false}, {"msg", kNoConnection}}));
    const QJsonObject join = test::await(Realtime::join("9002"));
    EXPECT_EQ(join["msg"].toString(), kNoConnection);
    // A failed join is not remembered; otherwise the reconnect below would announce room 9002.
    EXPECT_TRUE(Realtime::joined().isEmpty());
    // The socket.io client normally buffers what is emitted while disconnected and sends it on
    // reconnecting. An empty buffer shows that the failed requests left nothing behind to go out
    // late.
    EXPECT_EQ(Realtime::socket()->heldPackets(), 0);

    serviceDown(false);
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }, 15000));
    settle();
    // The log covers every connection, and the settle request is all it holds: neither the chat
    // nor the join was ever sent.
    EXPECT_EQ(received(), QStringList{R"(zz:settle [{}])"});
}

TEST_F(RealtimeTest, AskWaitsForTheConnectionThenForTheAnswer)
{
    // A long first bound leaves room to connect, while the short second one lets the unanswered
    // request below fail quickly.
    Realtime::setAskBounds(5000, 300);
    // Asked before the socket exists: it waits for the connection and is answered.
    const QJsonObject joined = test::await(Realtime::join("9001"));
    EXPECT_TRUE(joined["ok"].toBool());
    EXPECT_EQ(joined["liveId"].toString(), "9001");

    // The server's own refusal comes through as it is; answers of other shapes are no answer.
    const QJsonObject ended = test::await(Realtime::join("9004"));
    EXPECT_EQ(ended, (QJsonObject{{"ok", false}, {"msg", "Esta live já terminou"}}));
    // The refused room is not added, and the one joined before it stays.
    EXPECT_EQ(Realtime::joined(), QStringList{"9001"});

    // A string, an array, null and a bare true: only an object counts as an answer, so even true
    // must not be read as success.
    const QJsonValue shapes[] = {QJsonValue("ok"), QJsonValue(QJsonArray{1}), QJsonValue(), QJsonValue(true)};
    for (const QJsonValue &answer : shapes) {
        // Scripted anew on each pass, because a scripted answer serves one request; the chat after
        // the loop gets the server's real reply again.
        svc.control("POST", "realtime/answer", QJsonObject{{"event", "live:chat"}, {"answer", answer}});
        EXPECT_EQ(test::await(Realtime::chat("9001", "oi"))["msg"].toString(), kNoConnection) << answer.toVariant().toString().toStdString();
    }
    // Here the server sends no answer at all, so the request ends when the second bound of 300
    // runs out.
    svc.control("POST", "realtime/answer", QJsonObject{{"event", "live:pin"}, {"none", true}});
    EXPECT_EQ(test::await(Realtime::pin("9001", std::nullopt))["msg"].toString(), kNoConnection);
    // The request did reach the server, even though its answer never came. An absent message id
    // travels as an explicit null, not as a missing key.
    ASSERT_TRUE(test::waitUntil([&] { return received().contains(R"(live:pin [{"liveId":"9001","messageId":null}])"); }));

    // The server's real answers.
    EXPECT_TRUE(test::await(Realtime::chat("9001", "bom dia"))["ok"].toBool());
    const QJsonObject notIn = test::await(Realtime::chat("9003", "oi"));
    EXPECT_FALSE(notIn["ok"].toBool());
    EXPECT_FALSE(notIn["msg"].toString().isEmpty());
}

TEST_F(RealtimeTest, GhostEntryNeedsTheServersConsent)
{
    connectNow();
    // A member who is no administrator: the service lets them in, visibly.
    const QJsonObject answer = test::await(Realtime::join("9001", true));
    EXPECT_EQ(answer, (QJsonObject{{"ok", false}, {"msg", "Não deu para entrar invisível nesta live."}}));
    // The server did let the member in, yet the client counts the join as failed, so a later
    // reconnect will not bring the member back visibly.
    EXPECT_TRUE(Realtime::joined().isEmpty());
    EXPECT_TRUE(Realtime::ghostJoined().isEmpty());
    settle();
    const QStringList got = received();
    ASSERT_GE(got.size(), 2);
    EXPECT_EQ(got.at(0), R"(live:join [{"ghost":true,"liveId":"9001"}])");
    // The client undoes the visible entry by itself: asked to be invisible, the member must not
    // stay in the room in plain sight.
    EXPECT_EQ(got.at(1), R"(live:leave [{"liveId":"9001"}])");

    // Closed before the token changes; the join below then opens a connection of its own as
    // administrator.
    Realtime::close();
    Api::securityToken = "rt-admin";
    const QJsonObject admin = test::await(Realtime::join("9001", true));
    EXPECT_TRUE(admin["ok"].toBool());
    EXPECT_TRUE(admin["ghost"].toBool());
    EXPECT_EQ(Realtime::ghostJoined(), QSet<QString>{"9001"});
    // Joining visibly afterwards clears the ghost mark.
    EXPECT_TRUE(test::await(Realtime::join("9001"))["ok"].toBool());
    EXPECT_TRUE(Realtime::ghostJoined().isEmpty());
}

TEST_F(RealtimeTest, SignalsGoOutOnlyWhenTheirConditionHolds)
{
    // No socket yet: leave and unpeek have nothing to go through.
    Realtime::leave("9001");
    // Leaving a room must not create a socket as a side effect.
    EXPECT_EQ(Realtime::socket(), nullptr);

    connectNow();
    EXPECT_TRUE(test::await(Realtime::join("9001"))["ok"].toBool());
    Realtime::unpeek("9002"); // never peeked
    Realtime::chatOpen(std::nullopt); // nothing open
    Realtime::like("9001", 3);
    Realtime::shared("9001");
    // The settings are merged with the room id into one flat object, so the logged keys read
    // beauty, filter, liveId.
    Realtime::fx("9001", {{"filter", "warm"}, {"beauty", 0.4}});
    Realtime::chatTyping("c-1");
    Realtime::chatOpen(QString("c-1"));
    Realtime::chatOpen(std::nullopt);
    settle();
    // An exact list, so the unpeek and the first chatOpen(nullopt) are shown to send nothing. The
    // second one does send chat:close, because c-1 was open by then. Typing needs no open
    // conversation.
    EXPECT_EQ(received(), (QStringList{
                              R"(live:join [{"liveId":"9001"}])",
                              R"(live:like [{"count":3,"liveId":"9001"}])",
                              R"(live:share [{"liveId":"9001"}])",
                              R"(live:fx [{"beauty":0.4,"filter":"warm","liveId":"9001"}])",
                              R"(chat:typing [{"conversationId":"c-1"}])",
                              R"(chat:open [{"conversationId":"c-1"}])",
                              R"(chat:close [{}])",
                              R"(zz:settle [{}])",
                          }));
    // Empties the log so that the exact comparison below covers only what follows the outage.
    svc.control("DELETE", "realtime/log");

    // Disconnected: the signals are dropped, the conversation is still remembered.
    serviceDown(true);
    ASSERT_TRUE(test::waitUntil([] { return !Realtime::connected(); }));
    Realtime::like("9001", 5);
    Realtime::shared("9001");
    Realtime::fx("9001", {{"filter", "cold"}});
    Realtime::chatTyping("c-2");
    Realtime::chatOpen(QString("c-2"));
    EXPECT_EQ(Realtime::openConversation(), QString("c-2"));
    // Dropped means dropped: nothing waits in the socket's buffer to go out on reconnecting.
    EXPECT_EQ(Realtime::socket()->heldPackets(), 0);
    serviceDown(false);
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }, 15000));
    settle();
    // The chat:open comes from the remembered conversation, not from the call made while offline.
    // The like, share, fx and typing signals are gone for good.
    EXPECT_EQ(received(), (QStringList{
                              R"(live:join [{"liveId":"9001"}])",
                              R"(chat:open [{"conversationId":"c-2"}])",
                              R"(zz:settle [{}])",
                          }));
}

TEST_F(RealtimeTest, RoomTrafficReachesListenersAndBadPayloadsAreHarmless)
{
    QList<QJsonValue> chats;
    // The handler stores the raw value, so the test can see exactly what a listener is given for
    // malformed events.
    Realtime::on("live:chat", [&](const QJsonValue &p) { chats << p; });
    connectNow();
    EXPECT_TRUE(test::await(Realtime::join("9002"))["ok"].toBool());
    EXPECT_TRUE(test::await(Realtime::chat("9002", "  olá  "))["ok"].toBool());
    ASSERT_TRUE(test::waitUntil([&] { return chats.size() == 1; }));
    // The sender gets its own line back through the room, with the outer spaces trimmed.
    EXPECT_EQ(chats[0]["text"].toString(), QString("olá"));
    EXPECT_EQ(chats[0]["liveId"].toString(), "9002");

    // Wrong kinds and no payload at all reach the handler as values; nothing breaks.
    for (const QJsonValue &odd : {QJsonValue("text"), QJsonValue(7), QJsonValue(QJsonArray{1})})
        svc.control("POST", "realtime/emit", QJsonObject{{"event", "live:chat"}, {"args", QJsonArray{odd}}});
    svc.control("POST", "realtime/emit", QJsonObject{{"event", "live:chat"}});
    // One real message, three odd payloads and one event without arguments make five.
    ASSERT_TRUE(test::waitUntil([&] { return chats.size() == 5; }));
    // No argument arrives as undefined, which differs from an explicit null; a handler can tell
    // the two apart.
    EXPECT_TRUE(chats[4].isUndefined());
    EXPECT_TRUE(Realtime::connected());
}
