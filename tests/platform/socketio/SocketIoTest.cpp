// The socket.io client against the reference server of the stand-in service, plus its codec and back-off.
#include "support/StandIn.h"
#include "support/TestUtil.h"

#include <socketio/Backoff.h>
#include <socketio/Manager.h>
#include <socketio/Packet.h>
#include <socketio/Socket.h>

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <ostream>
#include <memory>

using namespace socketio;

#include "support/PrintQString.h"

namespace {

// What a socket reported about its connection, in order.
struct Lifecycle
{
    QStringList seen; // "connect", "disconnect:<reason>", "connect_error:<message>"
    int connects = 0;

    // The listeners capture this, so a Lifecycle must stay at one address, uncopied, for as long
    // as the socket can still report. It is attached after socket() returns and still sees the
    // first connect, because the tests don't run the event loop in between.
    explicit Lifecycle(Socket *s)
    {
        s->on("connect", [this](const QJsonArray &, const Ack &) {
            seen << "connect";
            ++connects;
        });
        s->on("disconnect", [this](const QJsonArray &a, const Ack &) { seen << "disconnect:" + a.at(0).toString(); });
        // A refusal by the server arrives as an object with a message field, while a local failure
        // such as "timeout" arrives as a plain string. Both are reduced to the same text form so
        // that tests can compare them alike.
        s->on("connect_error", [this](const QJsonArray &a, const Ack &) {
            const QJsonValue v = a.at(0);
            seen << "connect_error:" + (v.isObject() ? v.toObject().value("message").toString() : v.toString());
        });
    }
    bool has(const QString &what) const { return seen.contains(what); }
};

// Every test here talks to one shared service, and many compare absolute log counts, such as
// exactly one "connect" entry. That only works because SetUp resets the service before each test.
class SocketIoTest : public ::testing::Test
{
protected:
    StandIn &svc = StandIn::shared();

    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to time out
        // against a service that is not running.
        ASSERT_TRUE(svc.running());
        svc.reset();
        // This registers the token that auth() sends by default. It has to follow the reset, and
        // any other token, such as "wrong", is refused.
        svc.control("POST", "realtime/token",
                    QJsonObject{{"token", "tok-ana"}, {"user", QJsonObject{{"id", "u1"}, {"nickname", "Ana"}}}});
    }

    // The two delays are overwritten after the caller's options come in, so a test cannot choose
    // its own through this helper. One that needs other delays must build its Manager directly, as
    // ConnectTimeoutAndAttemptLimit does.
    std::unique_ptr<Manager> makeManager(Options o = {})
    {
        o.reconnectionDelay = 50;
        o.reconnectionDelayMax = 200;
        return std::make_unique<Manager>(svc.url("/"), std::move(o));
    }

    static QJsonObject auth(const QString &token = "tok-ana") { return {{"token", token}, {"lang", "pt-BR"}}; }

    // An empty type returns the whole log. Each call fetches the log afresh, so it can be polled
    // inside waitUntil, but two calls in a row may see different contents.
    QJsonArray rtlog(const QString &type = {})
    {
        QJsonArray out;
        for (const QJsonValue &v : svc.control("GET", "realtime/log").toArray())
            if (type.isEmpty() || v.toObject().value("type").toString() == type)
                out.append(v);
        return out;
    }
    QJsonArray events(const QString &name)
    {
        QJsonArray out;
        for (const QJsonValue &v : rtlog("event"))
            if (v.toObject().value("event").toString() == name)
                out.append(v);
        return out;
    }
    // The body is passed on as it stands: tests send "event" with "args", add "ack" to ask for a
    // reply, or use "frame" and "binary" for raw input. Delivery has to be awaited separately.
    void emitToClient(const QJsonObject &body) { svc.control("POST", "realtime/emit", body); }
};

} // namespace

// ---- codec ----

TEST(SocketIoPacket, EncodesTheWireForms)
{
    struct Case
    {
        Packet p;
        QByteArray wire;
    };
    // An id of -1 means none and writes nothing, while id 0 is a real id and must appear, as in
    // 20["ask"]. The "/" namespace is left out and any other is ended by a comma. Undefined data
    // writes nothing, but a null inside the list is kept.
    const Case cases[] = {
        {{PacketType::Connect, "/", -1, QJsonObject{{"token", "t"}}}, R"(0{"token":"t"})"},
        {{PacketType::Connect, "/admin", -1, QJsonValue::Undefined}, "0/admin,"},
        {{PacketType::Disconnect, "/", -1, QJsonValue::Undefined}, "1"},
        {{PacketType::Event, "/", -1, QJsonArray{"hi", 1, true}}, R"(2["hi",1,true])"},
        {{PacketType::Event, "/", 0, QJsonArray{"ask"}}, R"(20["ask"])"},
        {{PacketType::Event, "/chat", 12, QJsonArray{"x", QJsonValue()}}, R"(2/chat,12["x",null])"},
        {{PacketType::Ack, "/", 0, QJsonArray{}}, "30[]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encode(c.p), c.wire);
    // encodeMessage puts the transport's own message type, 4, before the packet: 2["e"] becomes
    // 42["e"].
    EXPECT_EQ(encodeMessage({PacketType::Event, "/", -1, QJsonArray{"e"}}), QByteArray(R"(42["e"])"));
}

TEST(SocketIoPacket, DecodesWhatTheServerSends)
{
    // The text splits into type 2, namespace /live up to the comma, id 7, and the JSON list from
    // the first bracket on.
    const auto ev = decode(R"(2/live,7["live:chat",{"text":"oi"},2])");
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->type, PacketType::Event);
    EXPECT_EQ(ev->nsp, "/live");
    EXPECT_EQ(ev->id, 7);
    EXPECT_EQ(ev->data.toArray().size(), 3);

    // Here 3 is the type and 0 the id. With no slash after the type, the namespace falls back to
    // "/".
    const auto ack0 = decode(R"(30[{"ok":true}])");
    ASSERT_TRUE(ack0);
    EXPECT_EQ(ack0->type, PacketType::Ack);
    EXPECT_EQ(ack0->id, 0);
    EXPECT_EQ(ack0->nsp, "/");

    const auto err = decode(R"(4{"message":"Não autorizado."})");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->data.toObject().value("message").toString(), QString("Não autorizado."));

    // In a binary event the digits before the dash are the attachment count, not an id: 5 is the
    // type and 1 the count.
    const auto bin = decode(R"(51-["up",{"_placeholder":true,"num":0}])");
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->type, PacketType::BinaryEvent);
    EXPECT_EQ(bin->attachments, 1);

    // Round trip of a chat-sized event keeps every value.
    const Packet chat{PacketType::Event, "/", 41, QJsonArray{"live:chat", QJsonObject{{"text", "olá \"mundo\" 🎉"}, {"n", 1.5}}}};
    // The text mixes quotes that JSON must escape, an accented letter and a character outside the
    // basic plane, so a slip in escaping or in UTF-8 conversion would show up as unequal data.
    const auto back = decode(encode(chat));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, chat.data);
    EXPECT_EQ(back->id, 41);
}

TEST(SocketIoPacket, RefusesMalformedText)
{
    // Each entry breaks one rule of the format. The long run of nines is an id far above 2^53, up
    // to which a JavaScript number counts exactly, so a check for 64-bit overflow alone would not
    // be enough.
    const char *bad[] = {
        "",                    // nothing
        "7",                   // unknown type
        "x[]",                 // not a type
        "2",                   // event without data
        "2[]",                 // event without a name
        "2[{}]",               // name of the wrong kind
        "2{\"a\":1}",          // event data not a list
        "2[\"a\"",             // cut JSON
        "3[1]",                // ack without id
        "31{}",                // ack data not a list
        "1{}",                 // disconnect with data
        "0[1]",                // connect data not a map
        "2999999999999999999[\"a\"]", // id beyond what the server can count
        "5[\"x\"]",            // binary without attachment count
        "2[\"a\"]garbage",     // trailing text
    };
    for (const char *text : bad)
        EXPECT_FALSE(decode(QByteArrayView(text))) << text;
}

// ---- back-off ----

TEST(SocketIoBackoff, DoublesVariesAndCaps)
{
    struct Case
    {
        // attempt counts from 0, and r stands for the random sample, where 0.5 is the middle and
        // leaves the delay unchanged.
        int attempt;
        double r;
        int expected;
    };
    // first delay 1000, maximum 5000, randomisation 0.5
    const Case cases[] = {
        {0, 0.5, 1000}, {1, 0.5, 2000}, {2, 0.5, 4000}, {3, 0.5, 5000}, {40, 0.5, 5000}, {2000, 0.5, 5000},
        {0, 0.0, 500},  {0, 0.999999, 1499}, {1, 0.0, 1000}, {2, 0.99, 5000}, {3, 0.0, 2500},
    };
    // The delay is 1000 doubled per attempt and spread by half either way: attempt 0 with r 0
    // gives 500, and r 0.999999 gives 1499 after truncation. The cap applies before the spread,
    // since attempt 3 with r 0 gives 2500 (half of 5000, not of 8000), and again after it, since
    // attempt 2 with r 0.99 would otherwise give 5960. Attempt 2000 would overflow even a double
    // if doubled without a limit.
    for (const Case &c : cases)
        EXPECT_EQ(Backoff::delay(c.attempt, 1000, 5000, 0.5, c.r), c.expected) << c.attempt << " " << c.r;
    // With no randomisation the sample must have no effect, so 0.9 still gives the plain capped
    // delay.
    EXPECT_EQ(Backoff::delay(5, 1000, 5000, 0.0, 0.9), 5000);

    // next() uses the current attempt number and then raises it. The fixed sample of 0.5 removes
    // the spread, so the sequence is exact.
    Backoff b(1000, 5000, 0.5, [] { return 0.5; });
    EXPECT_EQ(b.next(), 1000);
    EXPECT_EQ(b.next(), 2000);
    EXPECT_EQ(b.attempts(), 2);
    b.reset();
    EXPECT_EQ(b.next(), 1000);
}

TEST(SocketIoManager, HandshakeUrlFollowsTheEndpointAndPath)
{
    Options o;
    // The secure scheme carries over from https to wss, and the default path is used because the
    // endpoint has none.
    EXPECT_EQ(Manager(QUrl("https://api.example.test"), o).webSocketUrl().toString(),
              "wss://api.example.test/socket.io/?EIO=4&transport=websocket");
    o.path = "/rt";
    // The path option replaces the endpoint's own path and query, while the port is kept. "/rt"
    // also gains the trailing slash.
    EXPECT_EQ(Manager(QUrl("http://127.0.0.1:8080/ignored?q=1"), o).webSocketUrl().toString(),
              "ws://127.0.0.1:8080/rt/?EIO=4&transport=websocket");
}

// ---- against the reference server ----

TEST_F(SocketIoTest, ConnectCarriesTheAuthenticationPayload)
{
    auto m = makeManager();
    Socket *s = m->socket("/", auth());
    Lifecycle life(s);
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));
    EXPECT_FALSE(s->id().isEmpty());
    EXPECT_EQ(life.seen, QStringList{"connect"});
    const QJsonArray connects = rtlog("connect");
    ASSERT_EQ(connects.size(), 1);
    EXPECT_EQ(connects.at(0)["auth"].toObject(), auth());
    EXPECT_EQ(connects.at(0)["sid"].toString(), s->id());

    // The checks below follow without a wait, so disconnect() must report and close before it
    // returns. As this was the only socket, the manager closes its connection too and plans no
    // retry.
    s->disconnect();
    EXPECT_EQ(life.seen.last(), "disconnect:io client disconnect");
    EXPECT_EQ(m->state(), Manager::State::Closed);
    EXPECT_FALSE(m->reconnecting());
}

TEST_F(SocketIoTest, RefusedAuthenticationIsAConnectError)
{
    auto m = makeManager();
    Socket *s = m->socket("/", auth("wrong"));
    Lifecycle life(s);
    ASSERT_TRUE(test::waitUntil([&] { return life.has("connect_error:Não autorizado."); }));
    EXPECT_FALSE(s->connected());
    // An inactive socket is one the manager will not connect again by itself; a refusal has to
    // clear this flag as well as leave the socket unconnected.
    EXPECT_FALSE(s->active());
    // Nothing retries a refused namespace by itself.
    QTest::qWait(300);
    // The log counts refused attempts too. The wait is several times the 50 ms first delay, so a
    // retry would have shown up as a second entry.
    EXPECT_EQ(rtlog("connect").size(), 1);
}

TEST_F(SocketIoTest, EventsAndAcknowledgementsBothWays)
{
    auto m = makeManager();
    Socket *s = m->socket("/", auth());
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));

    // Client to server: the first ack id is 0 and must round-trip like any other.
    svc.control("POST", "realtime/answer", QJsonObject{{"event", "probe"}, {"answer", QJsonObject{{"ok", true}, {"n", 1}}}});
    // Answers for one event queue up and are used in order, so the first probe gets n 1 and the
    // second n 2. This lets the test tell whether each reply reached its own callback.
    svc.control("POST", "realtime/answer", QJsonObject{{"event", "probe"}, {"answer", QJsonObject{{"ok", true}, {"n", 2}}}});
    QList<QJsonArray> replies;
    // Id 0 is valid, so code that treats a zero id as "no acknowledgement" would lose this first
    // reply.
    const qint64 id0 = s->emitEvent("probe", {1, "dois", QJsonObject{{"tres", 3}}}, [&](const QJsonArray &a) { replies << a; });
    const qint64 id1 = s->emitEvent("probe", {}, [&](const QJsonArray &a) { replies << a; });
    EXPECT_EQ(id0, 0);
    EXPECT_EQ(id1, 1);
    s->emitEvent("plain", {QJsonValue(), true, QJsonArray{1, 2}});
    ASSERT_TRUE(test::waitUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies[0].at(0)["n"].toInt(), 1);
    EXPECT_EQ(replies[1].at(0)["n"].toInt(), 2);
    // An answered request must leave the pending table, or the table would grow with every
    // acknowledged emit.
    EXPECT_EQ(s->pendingAcks(), 0);
    const QJsonArray probes = events("probe");
    ASSERT_EQ(probes.size(), 2);
    EXPECT_EQ(probes.at(0)["args"].toArray(), (QJsonArray{1, "dois", QJsonObject{{"tres", 3}}}));
    EXPECT_TRUE(probes.at(0)["ack"].toBool());
    // This event asks for no reply, so nothing on the client shows that it arrived; the server's
    // log has to be polled.
    ASSERT_TRUE(test::waitUntil([&] { return events("plain").size() == 1; }));
    EXPECT_EQ(events("plain").at(0)["args"].toArray(), (QJsonArray{QJsonValue(), true, QJsonArray{1, 2}}));
    EXPECT_FALSE(events("plain").at(0)["ack"].toBool());

    // Server to client, with any number of arguments, one acknowledged by the client twice (sent once).
    QList<QJsonArray> got;
    s->on("srv:many", [&](const QJsonArray &a, const Ack &ack) {
        got << a;
        EXPECT_FALSE(ack);
    });
    // The Ack is true only when the server asked for a reply, and turns false once used, so the
    // second call sends nothing. A failed ASSERT here leaves only the handler, not the test.
    s->on("srv:ask", [&](const QJsonArray &a, const Ack &ack) {
        ASSERT_TRUE(ack);
        ack({"answer", a.at(0)});
        EXPECT_FALSE(ack);
        ack({"again"});
    });
    const QJsonArray many{1, "two", QJsonObject{{"three", 3}}, QJsonArray{4}, QJsonValue(), false};
    emitToClient({{"event", "srv:many"}, {"args", many}});
    emitToClient({{"event", "srv:many"}, {"args", QJsonArray{}}});
    emitToClient({{"event", "srv:ask"}, {"args", QJsonArray{42}}, {"ack", true}});
    ASSERT_TRUE(test::waitUntil([&] { return got.size() == 2 && rtlog("ack").size() == 1; }));
    EXPECT_EQ(got[0], many);
    EXPECT_EQ(got[1], QJsonArray{});
    // This pause gives a wrongly sent second acknowledgement time to reach the log before the
    // entries are counted.
    QTest::qWait(100);
    const QJsonArray acks = rtlog("ack");
    ASSERT_EQ(acks.size(), 1);
    EXPECT_EQ(acks.at(0)["args"].toArray(), (QJsonArray{"answer", 42}));
}

TEST_F(SocketIoTest, ListenersCanBeRemovedByHandle)
{
    auto m = makeManager();
    Socket *s = m->socket("/", auth());
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));
    int a = 0, b = 0;
    // Only this handle is kept, since off() removes one listener by its handle and must leave the
    // other one on the same event in place.
    const ListenerId ida = s->on("tick", [&](const QJsonArray &, const Ack &) { ++a; });
    s->on("tick", [&](const QJsonArray &, const Ack &) { ++b; });
    emitToClient({{"event", "tick"}});
    ASSERT_TRUE(test::waitUntil([&] { return b == 1; }));
    s->off(ida);
    EXPECT_EQ(s->listenerCount("tick"), 1);
    emitToClient({{"event", "tick"}});
    // Waiting on b proves the second tick was delivered, so a still being 1 means its listener was
    // really gone and not just slow.
    ASSERT_TRUE(test::waitUntil([&] { return b == 2; }));
    EXPECT_EQ(a, 1);
}

TEST_F(SocketIoTest, NamespacesShareOneConnection)
{
    auto m = makeManager();
    Socket *main = m->socket("/", auth());
    Socket *echo = m->socket("/__echo");
    // The name is given without its slash; the socket adds it, as nsp() shows below. The server
    // does not know this namespace, so this socket is refused while the other two connect.
    Socket *none = m->socket("nope");
    Lifecycle noneLife(none);
    ASSERT_TRUE(test::waitUntil([&] { return main->connected() && echo->connected(); }));
    EXPECT_EQ(none->nsp(), "/nope");
    // Asking again for a known namespace returns the same socket, not a second one.
    EXPECT_EQ(m->socket("/__echo"), echo);

    QJsonArray echoed;
    echo->emitEvent("hello", {"a", 2}, [&](const QJsonArray &a) { echoed = a; });
    ASSERT_TRUE(test::waitUntil([&] { return !echoed.isEmpty(); }));
    EXPECT_EQ(echoed, (QJsonArray{"a", 2}));
    ASSERT_TRUE(test::waitUntil([&] { return noneLife.has("connect_error:Invalid namespace"); }));

    // The default namespace saw none of the echo traffic, and leaving one namespace keeps the other.
    EXPECT_TRUE(events("hello").isEmpty());
    echo->disconnect();
    EXPECT_TRUE(main->connected());
    EXPECT_EQ(m->state(), Manager::State::Open);

    // Rejoining a namespace on an open connection sends one CONNECT however often it is asked.
    echo->connect();
    // echo rejoins before main leaves, so a namespace is still in use at this point and the shared
    // connection has no reason to close.
    main->disconnect();
    main->connect();
    main->connect();
    ASSERT_TRUE(test::waitUntil([&] { return main->connected() && echo->connected(); }));
    QTest::qWait(100);
    // This log holds only the default namespace: one entry for main's first connect and one for
    // its rejoin. If the repeated connect() sent its own packet, there would be three.
    EXPECT_EQ(rtlog("connect").size(), 2);
    EXPECT_EQ(svc.control("GET", "realtime/clients").toArray().size(), 1);
}

TEST_F(SocketIoTest, ServerDisconnectEndsTheSocketWithoutReconnecting)
{
    auto m = makeManager();
    Socket *s = m->socket("/", auth());
    Lifecycle life(s);
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));
    // "disconnect" ends the namespace by a packet, unlike "close", which cuts the transport. Only
    // the loss of the transport leads to a reconnection by itself.
    svc.control("POST", "realtime/drop", QJsonObject{{"how", "disconnect"}});
    ASSERT_TRUE(test::waitUntil([&] { return life.has("disconnect:io server disconnect"); }));
    // Retry delays are capped at 200 ms here, so an unwanted reconnection would have happened
    // within this wait.
    QTest::qWait(400);
    EXPECT_EQ(life.connects, 1);
    EXPECT_FALSE(s->connected());

    s->connect();
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));
    EXPECT_EQ(life.connects, 2);
}

TEST_F(SocketIoTest, TransportLossReconnectsAndReportsEveryConnection)
{
    auto m = makeManager();
    Socket *s = m->socket("/", auth());
    Lifecycle life(s);
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));
    const QString firstSid = s->id();
    for (int i = 0; i < 2; ++i) {
        svc.control("POST", "realtime/drop", QJsonObject{{"how", "close"}});
        // One connection exists before the loop, so the first pass waits for the count to reach 2
        // and the second for 3.
        ASSERT_TRUE(test::waitUntil([&] { return life.connects == i + 2; }));
    }
    EXPECT_EQ(life.seen, (QStringList{"connect", "disconnect:transport close", "connect", "disconnect:transport close", "connect"}));
    EXPECT_NE(s->id(), firstSid);
    EXPECT_EQ(rtlog("connect").size(), 3); // each reconnection authenticates again
}

TEST_F(SocketIoTest, SurvivesManyPingIntervals)
{
    // This must come before the manager is made, as the client learns both values from the server
    // when the connection opens.
    svc.control("POST", "realtime/config", QJsonObject{{"pingInterval", 100}, {"pingTimeout", 200}});
    auto m = makeManager();
    Socket *s = m->socket("/", auth());
    Lifecycle life(s);
    int pings = 0;
    QObject::connect(m.get(), &Manager::pinged, [&] { ++pings; });
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));
    EXPECT_EQ(m->pingInterval(), 100);
    EXPECT_EQ(m->pingTimeout(), 200);
    // Eight pings take about 800 ms, well past the 300 ms of interval plus timeout, so a client
    // that failed to answer would have been dropped by then.
    ASSERT_TRUE(test::waitUntil([&] { return pings >= 8; }));
    EXPECT_EQ(life.seen, QStringList{"connect"});
    // Entries of other sessions are tolerated; only this socket's own session must not appear.
    for (const QJsonValue &v : rtlog("disconnect"))
        EXPECT_NE(v["sid"].toString(), s->id());
}

TEST_F(SocketIoTest, SilentServerIsDetectedAndTheClientReconnects)
{
    svc.control("POST", "realtime/config", QJsonObject{{"pingInterval", 100}, {"pingTimeout", 100}});
    Options o;
    // A sample of 0 puts the spread at its low end, which makes the first delay an exact number.
    o.random = [] { return 0.0; };
    auto m = makeManager(o);
    Socket *s = m->socket("/", auth());
    Lifecycle life(s);
    QList<int> delays;
    QObject::connect(m.get(), &Manager::reconnectAttempt, [&](int, int ms) { delays << ms; });
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));
    // Only the current session id is silenced. The reconnection gets a new id and is served
    // normally, so the count of connects can reach 2.
    svc.control("POST", "realtime/silence", QJsonObject{{"to", QJsonObject{{"sid", s->id()}}}});
    ASSERT_TRUE(test::waitUntil([&] { return life.has("disconnect:ping timeout"); }));
    ASSERT_TRUE(test::waitUntil([&] { return life.connects == 2; }));
    ASSERT_FALSE(delays.isEmpty());
    EXPECT_EQ(delays.first(), 25); // first delay 50 ms, randomised down by half
}

TEST_F(SocketIoTest, ConnectTimeoutAndAttemptLimit)
{
    // A listener that accepts and never answers the WebSocket upgrade.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    QObject::connect(&mute, &QTcpServer::newConnection, [&] {
        // The accepted sockets stay children of the server object, which deletes them, so the list
        // only counts them and frees nothing.
        while (QTcpSocket *c = mute.nextPendingConnection())
            held << c;
    });
    Options o;
    o.timeout = 150;
    o.reconnectionDelay = 20;
    o.reconnectionDelayMax = 40;
    // The limit counts retries, not the first try: one try plus two retries give the three
    // timeouts and three accepted connections checked below.
    o.reconnectionAttempts = 2;
    Manager m(QUrl(QString("http://127.0.0.1:%1").arg(mute.serverPort())), o);
    bool failed = false;
    QObject::connect(&m, &Manager::reconnectFailed, [&] { failed = true; });
    Socket *s = m.socket("/", auth());
    Lifecycle life(s);
    ASSERT_TRUE(test::waitUntil([&] { return failed; }));
    EXPECT_EQ(life.seen, (QStringList{"connect_error:timeout", "connect_error:timeout", "connect_error:timeout"}));
    EXPECT_EQ(held.size(), 3);
    EXPECT_FALSE(m.reconnecting());
}

TEST_F(SocketIoTest, ServiceDownThenBackReconnects)
{
    auto m = makeManager();
    Socket *s = m->socket("/", auth());
    Lifecycle life(s);
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));
    svc.control("POST", "realtime/down", QJsonObject{{"down", true}});
    ASSERT_TRUE(test::waitUntil([&] { return life.has("connect_error:transport error"); }));
    EXPECT_EQ(life.connects, 1);
    // The client may be caught waiting between tries or in the middle of one, so both states are
    // accepted.
    EXPECT_TRUE(m->reconnecting() || m->state() == Manager::State::Opening);
    svc.control("POST", "realtime/down", QJsonObject{{"down", false}});
    ASSERT_TRUE(test::waitUntil([&] { return life.connects == 2; }));
}

TEST_F(SocketIoTest, HeldEmitsGoOutOnConnectUnlessWithdrawn)
{
    Options o;
    // Without this, socket() would start connecting by itself. Here everything emitted is held
    // until connect() is called.
    o.autoConnect = false;
    auto m = makeManager(o);
    Socket *s = m->socket("/", auth());
    bool answered = false;
    const qint64 keep = s->emitEvent("held:keep", {1}, [](const QJsonArray &) {});
    const qint64 gone = s->emitEvent("held:gone", {2}, [&](const QJsonArray &) { answered = true; });
    s->emitEvent("held:plain", {3});
    EXPECT_EQ(s->heldPackets(), 3);
    // Withdrawing removes both the held packet and its callback, so a second attempt finds nothing
    // and returns false.
    EXPECT_TRUE(s->cancel(gone));
    EXPECT_FALSE(s->cancel(gone));
    EXPECT_EQ(m->state(), Manager::State::Closed);

    // What a connect handler sends goes before what was held.
    s->on("connect", [s](const QJsonArray &, const Ack &) { s->emitEvent("on:connect"); });
    s->connect();
    // The plain event was held last, so once it is logged the earlier ones must be there too and
    // the order can be read.
    ASSERT_TRUE(test::waitUntil([&] { return events("held:plain").size() == 1; }));
    QStringList order;
    for (const QJsonValue &v : rtlog("event"))
        order << v["event"].toString();
    EXPECT_EQ(order, (QStringList{"on:connect", "held:keep", "held:plain"}));
    EXPECT_FALSE(answered);
    EXPECT_FALSE(s->cancel(keep)); // already sent: too late to withdraw
    EXPECT_EQ(s->heldPackets(), 0);
}

TEST_F(SocketIoTest, BadInputNeverKillsTheConnection)
{
    auto m = makeManager();
    Socket *s = m->socket("/", auth());
    Lifecycle life(s);
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));
    QList<QJsonArray> got;
    s->on("after", [&](const QJsonArray &a, const Ack &) { got << a; });
    s->on("odd", [&](const QJsonArray &a, const Ack &) { got << a; });
    // The exception must be stopped inside the client: the events sent after it still have to be
    // delivered on the same connection.
    s->on("boom", [](const QJsonArray &, const Ack &) { throw std::runtime_error("handler bug"); });
    // An ack for an id nobody waits for, and one for a withdrawn request.
    const qint64 withdrawn = s->emitEvent("never", {}, [](const QJsonArray &) { ADD_FAILURE() << "withdrawn ack ran"; });
    // The request has already gone out on the open connection, so what is withdrawn is its
    // callback. The frame built below from this id must then find nothing to run.
    s->cancel(withdrawn);
    // The first character is the transport's type, and 4 carries a socket.io packet. Only the
    // "odd" frame is valid and recorded; several broken ones name "after", so dispatching any of
    // them would put a wrong entry in got.
    const QStringList frames{
        "",         "4",        "4garbage",   "42[",        "42{}",        "42[]",     "42[{}]",
        "43",       "43999[1]", QString("43%1[1]").arg(withdrawn), "499",   "9hello",   "0{\"sid\":\"x\"}",
        "5",        "6",        "3probe",     "4/nope,2[\"after\"]",        "40/zzz,{\"sid\":\"q\"}",
        "451-[\"after\",{\"_placeholder\":true,\"num\":0}]", "2junk",
        "42[\"odd\",\"notAMap\",[1]]", "42[\"boom\"]"};
    for (const QString &f : frames)
        emitToClient({{"frame", f}});
    // The explicit length keeps the bytes after the embedded zero, where a C string would end, and
    // Base64 carries them through the JSON control call.
    emitToClient({{"binary", QString::fromLatin1(QByteArray("\x04\x00\xff garbage", 12).toBase64())}});
    // Frames arrive in order, so this valid event, sent last, shows that everything before it was
    // handled and the connection still works.
    emitToClient({{"event", "after"}, {"args", QJsonArray{"still here"}}});
    ASSERT_TRUE(test::waitUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0], (QJsonArray{"notAMap", QJsonArray{1}}));
    EXPECT_EQ(got[1], QJsonArray{"still here"});
    EXPECT_TRUE(s->connected());
    EXPECT_EQ(life.seen, QStringList{"connect"});
}

TEST_F(SocketIoTest, LargePayloads)
{
    auto m = makeManager();
    Socket *s = m->socket("/", auth());
    Lifecycle life(s);
    ASSERT_TRUE(test::waitUntil([&] { return s->connected(); }));
    const QString big(1000 * 1000, QChar('z'));
    QString gotText;
    s->on("big", [&](const QJsonArray &a, const Ack &) { gotText = a.at(0)["text"].toString(); });
    emitToClient({{"event", "big"}, {"args", QJsonArray{QJsonObject{{"text", big}}}}});
    ASSERT_TRUE(test::waitUntil([&] { return !gotText.isEmpty(); }));
    EXPECT_EQ(gotText.size(), big.size());

    // Over the server's limit: it closes the transport; the client comes back.
    s->emitEvent("too:big", {big + "overflow"});
    // The oversized event must not be sent again after the reconnection, since it would close the
    // transport each time. The empty log below confirms it never got through.
    ASSERT_TRUE(test::waitUntil([&] { return life.connects == 2; }));
    EXPECT_TRUE(events("too:big").isEmpty());
    EXPECT_EQ(life.seen.at(1), "disconnect:transport close");
}

TEST_F(SocketIoTest, HandlersMayDeleteTheManager)
{
    // Whoever owns the manager may drop it from inside any of its events.
    struct Case
    {
        const char *event;
        QJsonObject trigger; // control call that makes the event happen
        QString path;
    };
    const Case cases[] = {
        {"disconnect", {{"how", "close"}}, "realtime/drop"},
        {"disconnect", {{"how", "disconnect"}}, "realtime/drop"},
        {"connect", {}, {}},
        {"gone", {{"event", "gone"}}, "realtime/emit"},
    };
    for (const Case &c : cases) {
        // QPointer turns null when the manager is deleted, which is how the test sees that the
        // handler ran. No other code here deletes it.
        QPointer<Manager> m = new Manager(svc.url("/"));
        Socket *s = m->socket("/", auth());
        // Deleting the manager also destroys the socket and the listener that is still running, so
        // the client must not touch its own members once a handler returns.
        s->on(c.event, [m](const QJsonArray &, const Ack &) { delete m.data(); });
        // The connect case has no trigger, because the event comes by itself. Waiting on
        // connected() there would read a socket that the handler may already have destroyed.
        if (!c.path.isEmpty()) {
            ASSERT_TRUE(test::waitUntil([&] { return s->connected(); })) << c.event;
            svc.control("POST", c.path, c.trigger);
        }
        ASSERT_TRUE(test::waitUntil([&] { return m.isNull(); })) << c.event;
    }
    // A refused namespace, too.
    QPointer<Manager> m = new Manager(svc.url("/"));
    // The handler is attached in the same expression, before the event loop can deliver the
    // refusal. This covers deletion on the error path, which the cases above do not reach.
    m->socket("/", auth("wrong"))->on("connect_error", [m](const QJsonArray &, const Ack &) { delete m.data(); });
    ASSERT_TRUE(test::waitUntil([&] { return m.isNull(); }));
}
