// Api against the stand-in service over real HTTP.
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/I18n.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Api keeps its tokens, hook and time-outs in static members, so they are reset both before and
// after each test. Otherwise a token or a 200 ms time-out would leak into the next one.
class ApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The assertion comes before Api is touched: a fatal failure in SetUp makes GoogleTest
        // skip the test body.
        StandIn *service = test::freshService();
        ASSERT_TRUE(service);
        Api::init();
        Api::securityToken.reset();
        Api::fcmToken.reset();
        Api::onAction = {};
        Api::timeouts = {};
    }
    void TearDown() override
    {
        // A hook may hold references to locals of the test that has just ended, so it must not
        // outlive it.
        Api::onAction = {};
        Api::timeouts = {};
        Api::securityToken.reset();
        Api::fcmToken.reset();
    }

    // Every request answers 200 with an empty map.
    static void answerAll() { StandIn::shared().script({{"method", "*"}, {"path", "*"}, {"json", QJsonObject{}}, {"times", 100}}); }

    // The log keeps headers as a list of [name, value] pairs, which preserves the order they
    // arrived in; a JSON object would sort them.
    static QStringList headerNames(const QJsonObject &entry)
    {
        QStringList names;
        for (const QJsonValue &h : entry.value("headers").toArray())
            names << h.toArray().at(0).toString();
        return names;
    }
    // Compares names without regard to case and takes the first match. An absent header and an
    // empty one both give an empty string.
    static QString header(const QJsonObject &entry, const QString &name)
    {
        for (const QJsonValue &h : entry.value("headers").toArray())
            if (h.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
                return h.toArray().at(1).toString();
        return {};
    }
    // A path that was not requested gives an empty object, so the checks that follow fail on empty
    // values and not on an index out of range.
    static QJsonObject lastRequest(const QString &path)
    {
        const QJsonArray log = StandIn::shared().log(path);
        return log.isEmpty() ? QJsonObject{} : log.last().toObject();
    }

    // Runs a call and returns the ApiException it raised (fails the test when it succeeded).
    static ApiException failure(QCoro::Task<QJsonValue> &&task)
    {
        // Only ApiException is caught. Another type passes through and fails the test by itself.
        try {
            test::await(std::move(task));
        } catch (const ApiException &e) {
            return e;
        }
        // ADD_FAILURE doesn't return, unlike the ASSERT macros, which can't be used in a function
        // that returns a value.
        ADD_FAILURE() << "the call succeeded";
        return ApiException({});
    }
};

TEST_F(ApiTest, HeadersInOrderAndTokensAbsentWhenUnset)
{
    answerAll();
    test::await(Api::get("/h1"));
    const QStringList signedOut = headerNames(lastRequest("/h1"));
    EXPECT_FALSE(signedOut.contains("security-token"));
    EXPECT_FALSE(signedOut.contains("fcm-token"));

    Api::securityToken = "tok-1";
    Api::fcmToken = "push-1";
    test::await(I18n::set("es"));
    test::await(Api::get("/h2"));
    // Set back before the checks, so a fatal assertion below can't leave Spanish active for later
    // tests. The request to /h3 then shows that "pt" is sent as "pt-BR".
    test::await(I18n::set("pt"));
    const QJsonObject e = lastRequest("/h2");
    const QStringList names = headerNames(e);
    const QStringList ours{"system", "version", "build", "model", "security-token", "fcm-token", "accept-language"};
    // Starts below the first index so that a header at position 0 passes. Strictly rising
    // positions prove the order while allowing other headers in between.
    int previous = -1;
    for (const QString &n : ours) {
        // Fatal, because indexOf gives -1 for an absent name and the order check would then mean
        // nothing.
        const int at = names.indexOf(n);
        ASSERT_GE(at, 0) << n.toStdString();
        EXPECT_GT(at, previous) << n.toStdString();
        previous = at;
    }
    EXPECT_EQ(header(e, "system"), "windows");
    EXPECT_EQ(header(e, "model"), "windows");
    EXPECT_EQ(header(e, "version"), Api::version);
    EXPECT_EQ(header(e, "build"), Api::build);
    EXPECT_EQ(header(e, "security-token"), "tok-1");
    EXPECT_EQ(header(e, "fcm-token"), "push-1");
    EXPECT_EQ(header(e, "accept-language"), "es");
    EXPECT_FALSE(names.contains("cookie", Qt::CaseInsensitive));

    test::await(Api::get("/h3"));
    EXPECT_EQ(header(lastRequest("/h3"), "accept-language"), "pt-BR");
}

TEST_F(ApiTest, BodiesAndQuery)
{
    answerAll();
    // One query covers three rules: a number becomes text, a null entry is left out, and reserved
    // or non-ASCII characters come back unchanged after encoding and decoding.
    test::await(Api::get("/b", QJsonObject{{"page", 2}, {"q", QJsonValue::Null}, {"s", "a&b=c+d é"}}));
    test::await(Api::post("/b"));
    test::await(Api::del("/b"));
    test::await(Api::put("/b", QJsonObject{{"x", 1}}));
    const QJsonArray log = StandIn::shared().log("/b");
    ASSERT_EQ(log.size(), 4);

    const QJsonObject get = log.at(0).toObject();
    EXPECT_EQ(get.value("size").toInt(), 0);
    EXPECT_TRUE(header(get, "content-type").isEmpty());
    const QJsonObject query = get.value("query").toObject();
    // QJsonObject returns its keys sorted, so this compares the set of names and not the order in
    // which they were sent.
    EXPECT_EQ(query.keys(), (QStringList{"page", "s"}));
    EXPECT_EQ(query.value("page").toString(), "2");
    EXPECT_EQ(query.value("s").toString(), "a&b=c+d é");

    // Entries 1 and 2 are the POST and the DELETE made without a body; both must send an empty
    // JSON object and declare it as JSON.
    for (int i : {1, 2}) {
        EXPECT_EQ(log.at(i).toObject().value("body").toString(), "{}");
        EXPECT_EQ(header(log.at(i).toObject(), "content-type"), "application/json");
    }
    EXPECT_EQ(log.at(1).toObject().value("method").toString(), "POST");
    EXPECT_EQ(log.at(2).toObject().value("method").toString(), "DELETE");
    EXPECT_EQ(log.at(3).toObject().value("body").toString(), R"({"x":1})");
}

TEST_F(ApiTest, SuccessBodiesDecodeToTheirKinds)
{
    StandIn &s = StandIn::shared();
    // With a success status an "$error" entry is plain data, so the call must return and not
    // throw.
    s.scriptRaw("GET", "/d", 200, R"({"a":1,"$error":{"msg":"ignored"}})");
    EXPECT_EQ(test::await(Api::get("/d")).toObject().value("a").toInt(), 1);
    s.scriptRaw("GET", "/d", 201, "[1,2]");
    EXPECT_EQ(test::await(Api::get("/d")).toArray().size(), 2);
    s.scriptRaw("GET", "/d", 200, "\"text\"");
    EXPECT_EQ(test::await(Api::get("/d")).toString(), "text");
    s.scriptRaw("GET", "/d", 200, "12.5");
    EXPECT_EQ(test::await(Api::get("/d")).toDouble(), 12.5);
    // An empty body decodes to null, which callers can tell apart from an empty map.
    s.scriptRaw("GET", "/d", 204, "");
    EXPECT_TRUE(test::await(Api::get("/d")).isNull());
    // A success body that isn't JSON comes back as a string and is no error.
    s.scriptRaw("GET", "/d", 200, "<html>not json</html>");
    EXPECT_EQ(test::await(Api::get("/d")).toString(), "<html>not json</html>");

    // A large reply arrives whole.
    QJsonArray big;
    // Each entry takes about 50 bytes, so the reply is around 5 MB, too much to arrive in a single
    // read.
    for (int i = 0; i < 100000; ++i)
        big.append(QJsonObject{{"id", i}, {"name", "gift name that takes some room"}});
    s.scriptJson("GET", "/d", 200, big);
    EXPECT_EQ(test::await(Api::get("/d")).toArray().size(), 100000);
}

TEST_F(ApiTest, ErrorProtocol)
{
    const QString fallback = Api::defaultMessage();
    // One row per reply: what the service sends, what the exception must hold, and in hook whether
    // Api::onAction must be called.
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        QString message;
        QString action;
        bool hook;
    };
    // The message and the action fall back separately: a reply with only a message gets "#MSG",
    // and one with only an action gets the default text. Values of the wrong kind count as absent.
    // "#TAKEN" reaches the exception but not the hook, unlike "#VERIFY", "#UPGRADE" and "#LOGOUT".
    const QList<Case> cases{
        {"no body", 404, "", fallback, "#MSG", false},
        {"message only", 400, R"({"$error":{"msg":"Moedas insuficientes"}})", "Moedas insuficientes", "#MSG", false},
        {"verify", 403, R"({"$error":{"msg":"Confirme o e-mail","action":"#VERIFY"}})", "Confirme o e-mail", "#VERIFY", true},
        {"upgrade without msg", 426, R"({"$error":{"action":"#UPGRADE"}})", fallback, "#UPGRADE", true},
        {"logout", 401, R"({"$error":{"msg":"Sessão expirada","action":"#LOGOUT"}})", "Sessão expirada", "#LOGOUT", true},
        {"other action", 409, R"({"$error":{"msg":"Já existe","action":"#TAKEN"}})", "Já existe", "#TAKEN", false},
        {"error not a map", 400, R"({"$error":"boom"})", fallback, "#MSG", false},
        {"msg of wrong kind", 400, R"({"$error":{"msg":12,"action":true}})", fallback, "#MSG", false},
        {"list body", 500, "[1,2,3]", fallback, "#MSG", false},
        {"not json", 502, "<html>Bad gateway</html>", fallback, "#MSG", false},
        {"truncated json", 500, R"({"$error":{"msg":"x")", fallback, "#MSG", false},
        {"huge body", 500, QByteArray(8 * 1024 * 1024, 'x'), fallback, "#MSG", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList calls;
        // Replaced on each pass, since it refers to that pass's list; TearDown clears the last
        // one.
        Api::onAction = [&calls](const QString &action, const QString &message) { calls << action + "|" + message; };
        StandIn::shared().scriptRaw("POST", "/e", c.status, c.body);
        const ApiException e = failure(Api::post("/e"));
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.action, c.action);
        EXPECT_EQ(e.status, c.status);
        // Comparing whole lists also catches a hook called twice, or called when it shouldn't be.
        EXPECT_EQ(calls, c.hook ? QStringList{c.action + "|" + c.message} : QStringList{});
    }
}

TEST_F(ApiTest, ErrorsAreTranslated)
{
    test::await(I18n::set("en"));
    StandIn::shared().scriptRaw("GET", "/t", 500, "");
    const ApiException e = failure(Api::get("/t"));
    // The language changes before the message is compared, so the text must have been fixed when
    // the exception was made and not when it is read.
    test::await(I18n::set("pt"));
    EXPECT_EQ(e.message, "Oops, something unexpected went wrong. Try again in a moment.");

    // The service answers in the language of the request.
    for (const auto &[lang, expected] : QList<QPair<QString, QString>>{
             {"en", "Wrong e-mail, phone or password."},
             {"es", "Correo, teléfono o contraseña incorrectos."},
             {"pt", "E-mail, telefone ou senha incorretos."}}) {
        // The same wrong password is sent in each language, so the only thing that can change the
        // service's text is the accept-language header.
        test::await(I18n::set(lang));
        const ApiException wrong = failure(Api::post("/user/login", QJsonObject{{"login", "ana"}, {"password", "nope"}}));
        EXPECT_EQ(wrong.status, 401);
        EXPECT_EQ(wrong.message, expected) << lang.toStdString();
    }
    // Later checks expect Portuguese texts, and the language is shared by the whole process.
    test::await(I18n::set("pt"));
}

TEST_F(ApiTest, TransportFailuresGiveNoConnectionWithStatusZero)
{
    const QString offline = Api::offlineMessage();

    // Nothing listening: take a free port and close it again.
    {
        // The probe closes at the end of this block. The port it was given is then free, so
        // connecting to it is refused at once.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        Api::setEndpoint(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort())));
    }
    ApiException e = failure(Api::get("/user/me"));
    EXPECT_EQ(e.message, offline);
    EXPECT_EQ(e.action, "#MSG");
    EXPECT_EQ(e.status, 0);
    // The second half needs the service again, as it tests a connection that succeeds but whose
    // answer comes too late.
    Api::setEndpoint(QUrl(StandIn::shared().baseUrl()));


    // No reply within the receive time-out.
    Api::timeouts.receiveMs = 200;
    // The answer is held back for 5000 ms against a limit of 200 ms, so the time-out comes first
    // by a wide margin even on a slow machine.
    StandIn::shared().scriptJson("GET", "/slow", 200, QJsonObject{{"late", true}}, 5000);
    e = failure(Api::get("/slow"));
    EXPECT_EQ(e.message, offline);
    EXPECT_EQ(e.status, 0);
}

// A request that may have been carried out must not be sent again by itself: repeating the POST
// with a giftId could send the gift twice. The HTTP layer may be tempted to retry when a reused
// connection closes without a reply, so each method is tried in that state.
TEST_F(ApiTest, ACallWhoseConnectionDropsReachesTheServiceOnce)
{
    StandIn &s = StandIn::shared();
    // Shared by both upload calls. The case opens it and the loop closes it, so each upload reads
    // from the start.
    QBuffer stream;
    stream.setData(QByteArray(64 * 1024, 's'));
    struct Case
    {
        const char *method;
        std::function<QCoro::Task<QJsonValue>()> call;
    };
    const QList<Case> cases{
        {"GET", [] { return Api::get("/once"); }},
        {"POST", [] { return Api::post("/once", QJsonObject{{"giftId", 7}}); }},
        {"PUT", [] { return Api::put("/once", QJsonObject{{"x", 1}}); }},
        {"DELETE", [] { return Api::del("/once"); }},
        {"PUT", [&stream] {
             stream.open(QIODevice::ReadOnly);
             return Api::uploadStream("/once", &stream, stream.size(), "video/mp4");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        // A connection kept alive by an earlier answer, which the service then closes without a reply.
        s.scriptJson("GET", "/warm", 200, QJsonObject{});
        test::await(Api::get("/warm"));
        s.clearLog();
        // The drop is scripted before the answer, so the first request uses up the drop. A hidden
        // second request would receive the answer, and failure() would report that the call
        // succeeded.
        s.scriptDrop(c.method, "/once");
        s.scriptJson(c.method, "/once", 200, QJsonObject{{"second", true}});
        const ApiException e = failure(c.call());
        // Closed here because the next c.call() opens the same buffer again.
        stream.close();
        EXPECT_EQ(e.message, Api::offlineMessage());
        EXPECT_EQ(e.action, "#MSG");
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(s.log("/once").size(), 1);
        // The answer meant for a second request goes to the next call.
        EXPECT_EQ(test::await(c.call()).toObject().value("second"), true);
        stream.close();
        // One request per call: the dropped one and the one that was answered.
        EXPECT_EQ(s.log("/once").size(), 2);
    }
}

// A redirect is handed to the caller as an error and is not followed. Following it could repeat a
// POST elsewhere or turn it into a GET.
TEST_F(ApiTest, RedirectsAreErrorsWithTheirStatus)
{
    StandIn &s = StandIn::shared();
    for (const int status : {301, 302, 307}) {
        SCOPED_TRACE(status);
        s.clearLog();
        // The Location header points to a path that would answer 200, so a client that followed it
        // would succeed and leave an entry in the log.
        s.script({{"method", "*"}, {"path", "/moved"}, {"status", status},
                  {"headers", QJsonObject{{"Location", s.baseUrl() + "/target"}}}, {"body", "Found."}});
        s.scriptJson("*", "/target", 200, QJsonObject{{"target", true}});
        // Status 302 is tried with GET, while 301 and 307 are tried with POST.
        const ApiException e = failure(status == 302 ? Api::get("/moved") : Api::post("/moved"));
        EXPECT_EQ(e.status, status);
        EXPECT_EQ(e.message, Api::defaultMessage());
        EXPECT_TRUE(s.log("/target").isEmpty());
        // The answer for /target is not used when the test passes, so it is removed before the
        // next status.
        s.reset();
    }
}

TEST_F(ApiTest, ConnectTimeOutGivesNoConnection)
{
    // A listener whose accept queue is full: the kernel drops further SYNs, so connecting hangs.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is zero, so the kernel picks a free one; getsockname below writes it back
    // into addr.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), len), 0);
    // With a backlog of 0 Linux still queues one finished connection, which the filler takes.
    // Nothing calls accept, so the slot stays occupied.
    ASSERT_EQ(::listen(fd, 0), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const quint16 port = ntohs(addr.sin_port);
    // Must stay alive until the request has failed, as it keeps the queue full.
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, port);
    // Without this wait the request could take the slot first and connect, and the test would then
    // measure another time-out.
    ASSERT_TRUE(filler.waitForConnected(2000));

    Api::setEndpoint(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    // Only the connect limit is shortened, so a quick failure here comes from connecting and not
    // from waiting for a reply.
    Api::timeouts.connectMs = 300;
    const ApiException e = failure(Api::get("/user/me"));
    EXPECT_EQ(e.message, Api::offlineMessage());
    EXPECT_EQ(e.status, 0);
    ::close(fd);
}

TEST_F(ApiTest, StreamUploadReportsProgressAndDeclaresLength)
{
    // Several megabytes, so the body can't leave in one small write.
    QByteArray data(3 * 1024 * 1024, 'v');
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    QList<double> progress;
    StandIn::shared().scriptJson("PUT", "/video/upload", 200, QJsonObject{{"ok", true}});
    // The callback and the stream refer to locals, which works because await() returns only when
    // the upload has ended.
    const QJsonValue reply = test::await(Api::uploadStream("/video/upload", &stream, data.size(), "video/mp4",
                                                           [&](double f) { progress << f; }));
    EXPECT_TRUE(reply.toObject().value("ok").toBool());
    ASSERT_FALSE(progress.isEmpty());
    // The last report must be exactly the whole, and the order check below allows repeated values
    // but no step back.
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    const QJsonObject e = lastRequest("/video/upload");
    EXPECT_EQ(e.value("method").toString(), "PUT");
    EXPECT_EQ(e.value("size").toInt(), data.size());
    // Declaring the length, 3145728 here, means the body isn't sent in chunks of unknown total.
    EXPECT_EQ(header(e, "content-length"), QString::number(data.size()));
    EXPECT_EQ(header(e, "content-type"), "video/mp4");
}

TEST_F(ApiTest, ProgressCallbackFailureReachesTheCaller)
{
    QByteArray data(256 * 1024, 'v');
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    // The answer is delayed by two seconds, so the upload is still open when the callback throws.
    StandIn::shared().scriptJson("PUT", "/up", 200, QJsonObject{}, 2000);
    // The exception must arrive with its own type, not wrapped in an ApiException and not lost in
    // the event loop.
    EXPECT_THROW(test::await(Api::uploadStream("/up", &stream, data.size(), "video/mp4",
                                               [](double) { throw std::logic_error("stop"); })),
                 std::logic_error);
}

TEST_F(ApiTest, PictureUploadSendsRawBytes)
{
    StandIn::shared().scriptJson("POST", "/user/me/picture", 200, QJsonObject{{"pictureUrl", "x"}});
    // The length is given because these are raw bytes: 0x89, three letters, CR and LF make 6.
    test::await(Api::upload(QByteArray("\x89PNG\r\n", 6), "image/png"));
    const QJsonObject e = lastRequest("/user/me/picture");
    EXPECT_EQ(e.value("size").toInt(), 6);
    EXPECT_EQ(header(e, "content-type"), "image/png");
    EXPECT_EQ(header(e, "content-length"), "6");
}

TEST_F(ApiTest, CancellationGivesUploadCancelled)
{
    QByteArray data(64 * 1024, 'v');
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    ApiCancel cancel;
    StandIn::shared().scriptJson("PUT", "/doc", 200, QJsonObject{}, 5000);
    // Fires after 100 ms, long before the answer due at 5000 ms. The handle is the timer's
    // context, so the timer can't fire on a destroyed handle.
    QTimer::singleShot(100, &cancel, &ApiCancel::cancel);
    ApiException e = failure(Api::uploadStream("/doc", &stream, data.size(), "application/pdf", {}, &cancel));
    EXPECT_EQ(e.message, Api::cancelledMessage());
    EXPECT_EQ(e.action, "#MSG");
    EXPECT_EQ(e.status, 0);

    // An already cancelled handle sends nothing.
    StandIn::shared().clearLog();
    // Rewound so that the stream has data to send; the empty log then can only come from the
    // cancelled handle.
    stream.seek(0);
    // The handle stays cancelled after use, so a new upload needs a new one.
    e = failure(Api::uploadStream("/doc", &stream, data.size(), "application/pdf", {}, &cancel));
    EXPECT_EQ(e.message, Api::cancelledMessage());
    EXPECT_TRUE(StandIn::shared().log("/doc").isEmpty());
}

TEST_F(ApiTest, PathSegmentsAreEncodedAndDotsRefused)
{
    StandIn::shared().scriptJson("GET", "*", 200, QJsonObject{});
    // The segment holds the characters that would end or split a path. The percent sign is encoded
    // too, so "%41" arrives as "%2541" and isn't read as the letter A, and é becomes its two UTF-8
    // bytes.
    test::await(Api::get("/user/" + Api::seg(QStringLiteral("a/b c?d#é%41")) + "/follow"));
    const QJsonArray log = StandIn::shared().log();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).toObject().value("path").toString(), "/user/a%2Fb%20c%3Fd%23%C3%A9%2541/follow");

    // A whole number loses its decimal part, so an id held as a JSON double gives "42" and not
    // "42.0".
    EXPECT_EQ(Api::seg(QJsonValue(42.0)), "42");
    EXPECT_EQ(Api::seg(QJsonValue("x y")), "x%20y");
    // "." and ".." are special in URL paths and could lead to another route, and an empty segment
    // would collapse the path. Null and a boolean are no usable ids. All five are refused before a
    // request is made, hence status 0.
    for (const QJsonValue &bad : {QJsonValue(""), QJsonValue("."), QJsonValue(".."), QJsonValue(), QJsonValue(true)}) {
        try {
            Api::seg(bad);
            ADD_FAILURE() << "accepted " << bad.toString().toStdString();
        } catch (const ApiException &e) {
            EXPECT_EQ(e.message, Api::defaultMessage());
            EXPECT_EQ(e.status, 0);
        }
    }
}

// Needs no fixture, since it works on given values without the service. The default text is
// Portuguese, which holds because the tests that switch language set "pt" again.
TEST(ApiSuccessMessage, Cases)
{
    const QJsonObject withMsg{{"$success", QJsonObject{{"msg", "Salvo"}}}};
    const QJsonObject empty{{"$success", QJsonObject{}}};
    const QJsonObject notMap{{"$success", "Salvo"}};
    EXPECT_EQ(Api::successMessage(withMsg), "Salvo");
    // The service's own message wins over the caller's; the second argument is used only when the
    // reply has none.
    EXPECT_EQ(Api::successMessage(withMsg, "Outro"), "Salvo");
    EXPECT_EQ(Api::successMessage(empty), "Tudo certo!");
    EXPECT_EQ(Api::successMessage(empty, "Enviado"), "Enviado");
    // A "$success" entry that isn't a map is treated as having no message, just like a list or a
    // null reply below.
    EXPECT_EQ(Api::successMessage(notMap), "Tudo certo!");
    EXPECT_EQ(Api::successMessage(QJsonArray{1}), "Tudo certo!");
    EXPECT_EQ(Api::successMessage(QJsonValue()), "Tudo certo!");
}

} // namespace
