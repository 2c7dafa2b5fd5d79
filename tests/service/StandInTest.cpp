// The fixture every service test stands on: scripting, logging and reset of the stand-in.
#include "support/StandIn.h"
#include "support/TestUtil.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace {
struct Reply
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

Reply fetch(const QUrl &url, const QByteArray &verb = "GET", const QByteArray &body = {})
{
    static QNetworkAccessManager net;
    QNetworkRequest req(url);
    req.setRawHeader("x-first", "1");
    req.setRawHeader("x-second", "2");
    QNetworkReply *r = net.sendCustomRequest(req, verb, body);
    test::waitUntil([&] { return r->isFinished(); });
    Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(), r->error()};
    r->deleteLater();
    return out;
}
} // namespace

TEST(StandIn, ScriptsLogsAndResets)
{
    StandIn &s = StandIn::shared();
    ASSERT_TRUE(s.running());
    s.reset();

    s.scriptJson("GET", "/x", 418, QJsonObject{{"a", 1}});
    const Reply scripted = fetch(s.url("/x"));
    EXPECT_EQ(scripted.status, 418);
    EXPECT_EQ(QJsonDocument::fromJson(scripted.body).object().value("a").toInt(), 1);
    // A script is used once, then the route answers as usual.
    EXPECT_EQ(fetch(s.url("/x")).status, 404);

    fetch(s.url("/y?q=1"), "POST", "hello");
    const QJsonObject entry = s.log("/y").at(0).toObject();
    EXPECT_EQ(entry.value("method").toString(), "POST");
    EXPECT_EQ(entry.value("body").toString(), "hello");
    QStringList names;
    for (const QJsonValue &h : entry.value("headers").toArray())
        names << h.toArray().at(0).toString().toLower();
    EXPECT_LT(names.indexOf("x-first"), names.indexOf("x-second"));

    s.scriptDrop("GET", "/drop");
    EXPECT_NE(fetch(s.url("/drop")).error, QNetworkReply::NoError);

    s.reset();
    EXPECT_TRUE(s.log().isEmpty());
}

TEST(StandIn, DemoAccountsLogInAndSeeTheirOwnRecord)
{
    StandIn &s = StandIn::shared();
    ASSERT_TRUE(s.running());
    s.reset();
    const auto json = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    auto login = [&](const QString &who, const QString &password) {
        QNetworkRequest req(s.url("/user/login"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        static QNetworkAccessManager net;
        QNetworkReply *r = net.post(req, json({{"login", who}, {"password", password}}));
        test::waitUntil([&] { return r->isFinished(); });
        Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(), r->error()};
        r->deleteLater();
        return out;
    };
    struct Case
    {
        const char *login, *token, *flag;
    };
    for (const Case &c : {Case{"ana@zomly.test", "demo-member-ana", nullptr}, Case{"bruno", "demo-streamer-bruno", "isStreamer"},
                          Case{"+5511990000003", "demo-admin-carla", "isAdmin"}, Case{"diego@zomly.test", "demo-agency-diego", nullptr}}) {
        const Reply r = login(c.login, "zomly123");
        ASSERT_EQ(r.status, 200) << c.login;
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        EXPECT_EQ(body.value("securityToken").toString(), c.token);
        EXPECT_FALSE(body.value("user").toObject().contains("password"));
        if (c.flag) {
            EXPECT_TRUE(body.value("user").toObject().value(c.flag).toBool()) << c.login;
        }
    }
    const Reply wrong = login("ana@zomly.test", "nope");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_TRUE(QJsonDocument::fromJson(wrong.body).object().value("$error").toObject().value("msg").isString());

    const Reply anonymous = fetch(s.url("/user/me"));
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(QJsonDocument::fromJson(anonymous.body).object().value("$error").toObject().value("action").toString(), "#LOGOUT");

    const Reply version = fetch(s.url("/version/windows"));
    EXPECT_EQ(version.status, 200);
    EXPECT_TRUE(QJsonDocument::fromJson(version.body).object().value("minimumBuild").isDouble());
}

TEST(StandIn, TheStreamerAnswersSeatRequests)
{
    StandIn &s = StandIn::shared();
    ASSERT_TRUE(s.running());
    s.reset();
    const auto call = [&](const char *token, const QByteArray &verb, const QString &path) {
        static QNetworkAccessManager net;
        QNetworkRequest req(s.url(path));
        req.setRawHeader("security-token", token);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *r = net.sendCustomRequest(req, verb, "{}");
        test::waitUntil([&] { return r->isFinished(); });
        Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(), r->error()};
        r->deleteLater();
        return std::make_pair(out.status, QJsonDocument::fromJson(out.body).object());
    };
    const auto requesters = [](const QJsonObject &record) {
        QStringList ids;
        for (const QJsonValue &r : record.value("requests").toArray())
            ids << QString::number(r.toObject().value("user").toObject().value("id").toInt());
        return ids;
    };
    // Ana (1) asks for a seat in Bruno's (2) live; only Bruno may answer, and only a pending request.
    ASSERT_EQ(call("demo-member-ana", "POST", "/live/9001/guests/request").first, 200);
    EXPECT_EQ(requesters(call("demo-streamer-bruno", "GET", "/live/9001/guests").second), QStringList{"1"});
    EXPECT_EQ(call("demo-member-ana", "POST", "/live/9001/guests/1/accept").first, 403);
    const auto accepted = call("demo-streamer-bruno", "POST", "/live/9001/guests/1/accept");
    ASSERT_EQ(accepted.first, 200);
    EXPECT_TRUE(requesters(accepted.second).isEmpty());
    EXPECT_EQ(accepted.second.value("guests").toArray().at(0).toObject().value("status").toString(), "ACCEPTED");
    EXPECT_EQ(call("demo-streamer-bruno", "POST", "/live/9001/guests/1/decline").first, 404);
    s.reset();
}
