// The fixture every service test stands on: scripting, logging and reset of the stand-in.
#include "support/StandIn.h"
#include "support/TestUtil.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace {
// Plain values copied out of the QNetworkReply, so they outlive it. When no HTTP answer arrives,
// the status attribute is empty and toInt() leaves status at 0; error then tells what happened.
struct Reply
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Sends one request and polls until the reply has finished, which lets a test read like blocking
// code. No security-token header is set, so the service sees every fetch as an anonymous caller.
Reply fetch(const QUrl &url, const QByteArray &verb = "GET", const QByteArray &body = {})
{
    // One manager serves all calls and must outlive every reply it creates. Being a function
    // static, it is built on the first call and not at program load.
    static QNetworkAccessManager net;
    QNetworkRequest req(url);
    // Two headers with a known order go out with each fetch; the log check in ScriptsLogsAndResets
    // compares their positions.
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

    // 418 differs from the 404 this route gives unscripted, so the two fetches of /x tell the
    // script and the fallback apart.
    s.scriptJson("GET", "/x", 418, QJsonObject{{"a", 1}});
    const Reply scripted = fetch(s.url("/x"));
    EXPECT_EQ(scripted.status, 418);
    EXPECT_EQ(QJsonDocument::fromJson(scripted.body).object().value("a").toInt(), 1);
    // A script is used once, then the route answers as usual.
    EXPECT_EQ(fetch(s.url("/x")).status, 404);

    // The request carries a query, yet the log is asked for "/y" alone: entries are found by path
    // without the query.
    fetch(s.url("/y?q=1"), "POST", "hello");
    const QJsonObject entry = s.log("/y").at(0).toObject();
    EXPECT_EQ(entry.value("method").toString(), "POST");
    EXPECT_EQ(entry.value("body").toString(), "hello");
    // The log holds headers as an array of arrays with the name first, because a JSON object would
    // lose the order of arrival. Names are lowered before the search since header names ignore
    // case.
    QStringList names;
    for (const QJsonValue &h : entry.value("headers").toArray())
        names << h.toArray().at(0).toString().toLower();
    EXPECT_LT(names.indexOf("x-first"), names.indexOf("x-second"));

    s.scriptDrop("GET", "/drop");
    EXPECT_NE(fetch(s.url("/drop")).error, QNetworkReply::NoError);

    s.reset();
    EXPECT_TRUE(s.log().isEmpty());
}

// Logs in through the real route with each demo account, then checks the refusals: a wrong
// password, a call without a token, and the version route, which needs none.
TEST(StandIn, DemoAccountsLogInAndSeeTheirOwnRecord)
{
    StandIn &s = StandIn::shared();
    ASSERT_TRUE(s.running());
    s.reset();
    const auto json = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    // Posts the credentials as JSON and returns the same Reply as fetch. It has its own request
    // code because fetch sets no content type.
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
    // One account per row: what is typed as login, the exact token expected back, and the role
    // flag that must be true in the user record. A null flag means that no role is checked.
    struct Case
    {
        const char *login, *token, *flag;
    };
    // The rows also cover the accepted forms of login: an e-mail address, a bare name and a phone
    // number with its country code, all with the same password.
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

    // The 401 for a missing token carries the action "#LOGOUT", which the app hooks act on; for
    // the wrong password above only a message is checked.
    const Reply anonymous = fetch(s.url("/user/me"));
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(QJsonDocument::fromJson(anonymous.body).object().value("$error").toObject().value("action").toString(), "#LOGOUT");

    const Reply version = fetch(s.url("/version/windows"));
    EXPECT_EQ(version.status, 200);
    EXPECT_TRUE(QJsonDocument::fromJson(version.body).object().value("minimumBuild").isDouble());
}

// Walks one seat request from asking to acceptance. The order matters: the refused attempt by Ana
// must leave the request pending, or Bruno's accept after it could not return 200.
TEST(StandIn, TheStreamerAnswersSeatRequests)
{
    StandIn &s = StandIn::shared();
    ASSERT_TRUE(s.running());
    s.reset();
    // Sends any verb with the given token and a "{}" body, and returns status and parsed object. A
    // body that is not a JSON object parses to an empty one, so callers that want only the status
    // can ignore it.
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
    // Accepting removed the request from the pending list, so a later decline finds nothing and
    // gets 404.
    EXPECT_EQ(call("demo-streamer-bruno", "POST", "/live/9001/guests/1/decline").first, 404);
    s.reset();
}

// Takes one battle through INVITED, ACTIVE, RESULT, CONNECTED, ACTIVE again and ENDED. Each step
// starts from the state the previous one left, so the blocks cannot be reordered.
TEST(StandIn, BattlesFormScoreAndEnd)
{
    StandIn &s = StandIn::shared();
    ASSERT_TRUE(s.running());
    s.reset();
    // Set before any battle exists. The test never answers for the invited lives; it only polls
    // until the state turns ACTIVE.
    s.control("POST", "battle/config", QJsonObject{{"acceptMs", 20}});
    const auto call = [&](const char *token, const QString &path, const QJsonObject &body) {
        static QNetworkAccessManager net;
        QNetworkRequest req(s.url(path));
        req.setRawHeader("security-token", token);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *r = net.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
        test::waitUntil([&] { return r->isFinished(); });
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject reply = QJsonDocument::fromJson(r->readAll()).object();
        r->deleteLater();
        return std::make_pair(status, reply);
    };
    // Reads the state through the control channel, afresh on each call, without a member's token.
    // Battles are keyed by the id as text; an unknown id gives an empty object, whose status is
    // "", so a poll simply goes on.
    const auto battle = [&](int id) { return s.control("GET", "battle/state").toObject()["battles"][QString::number(id)].toObject(); };
    const char *bruno = "demo-streamer-bruno";
    const auto seat = [](const QJsonObject &invite) {
        return QJsonObject{{"LiveId", "9001"}, {"mode", "battle"}, {"kind", "solo"}, {"invites", QJsonArray{invite}}};
    };

    // Refusals: more seats than lives on air, more than four lives, someone else's live.
    QJsonObject tooMany = seat(QJsonObject{{"random", true}, {"team", 1}});
    // Bruno's own live takes a seat too: three invites make four seats, within the limit but more
    // than the lives on air, hence 409. Four invites make five seats, over the limit, hence 400.
    tooMany["invites"] = QJsonArray{QJsonObject{{"random", true}}, QJsonObject{{"random", true}}, QJsonObject{{"random", true}}};
    EXPECT_EQ(call(bruno, "/live/battle", tooMany).first, 409);
    QJsonObject five = tooMany;
    five["invites"] = QJsonArray{QJsonObject{{"random", true}}, QJsonObject{{"random", true}}, QJsonObject{{"random", true}},
                                 QJsonObject{{"random", true}}};
    EXPECT_EQ(call(bruno, "/live/battle", five).first, 400);
    QJsonObject notMine = seat(QJsonObject{{"StreamerId", "6"}});
    notMine["LiveId"] = "9002";
    EXPECT_EQ(call(bruno, "/live/battle", notMine).first, 403);

    // Three lives, each for itself: a pick and a drawn seat, both demo streamers answer by themselves.
    QJsonObject three = seat(QJsonObject{{"StreamerId", "5"}, {"team", 1}});
    // The result is predictable despite the draw: four seats were too many and three are granted,
    // so three lives are on air. With 9001 and 9002 taken, only 9003 is left to draw.
    three["invites"] = QJsonArray{QJsonObject{{"StreamerId", "5"}, {"team", 1}}, QJsonObject{{"random", true}, {"team", 1}}};
    const auto [status, created] = call(bruno, "/live/battle", three);
    ASSERT_EQ(status, 200);
    const QJsonObject formed = created.value("battle").toObject();
    EXPECT_EQ(formed["status"].toString(), "INVITED");
    EXPECT_EQ(formed["size"].toInt(), 3);
    // Members keep the order of the request: the opening live at index 0, then the invites. The
    // score and place checks below rely on these indexes.
    EXPECT_EQ(formed["members"][1]["liveId"].toInt(), 9002);
    EXPECT_EQ(formed["members"][2]["liveId"].toInt(), 9003);
    EXPECT_EQ(formed["members"][2]["status"].toString(), "INVITED");
    const int id = formed["id"].toInt();
    ASSERT_TRUE(test::waitUntil([&] { return battle(id)["status"].toString() == "ACTIVE"; }));
    EXPECT_TRUE(battle(id)["endsAt"].isString());

    // A gift to Luna's live counts for Luna; ending the scoring shows the result.
    ASSERT_EQ(call("demo-member-ana", "/wallet/gift", QJsonObject{{"GiftId", 2}, {"LiveId", 9002}, {"quantity", 1}}).first, 200);
    EXPECT_EQ(battle(id)["members"][1]["score"].toInt(), 5);
    EXPECT_EQ(battle(id)["members"][1]["mvp"]["coins"].toInt(), 5);
    const auto ended = call(bruno, QStringLiteral("/live/battle/%1/end").arg(id), {});
    ASSERT_EQ(ended.first, 200);
    const QJsonObject result = ended.second.value("battle").toObject();
    EXPECT_EQ(result["status"].toString(), "RESULT");
    // The winner is given as a live id, not as an index. Luna's live leads with 5; the other two
    // received no gift and share place 2.
    EXPECT_EQ(result["winner"].toInt(), 9002);
    EXPECT_EQ(result["members"][1]["place"].toInt(), 1);
    EXPECT_EQ(result["members"][0]["place"].toInt(), 2);
    EXPECT_EQ(result["members"][2]["place"].toInt(), 2);

    // Taking the result off the screen keeps the lives connected; a start then waits for the others.
    EXPECT_EQ(call(bruno, QStringLiteral("/live/battle/%1/end").arg(id), {}).second.value("battle")["status"].toString(), "CONNECTED");
    const auto asked = call(bruno, QStringLiteral("/live/battle/%1/start").arg(id), QJsonObject{{"kind", "solo"}});
    EXPECT_EQ(asked.second.value("battle")["request"]["by"].toInt(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return battle(id)["status"].toString() == "ACTIVE"; }));
    // A new round must not carry the winner of the last one.
    EXPECT_FALSE(battle(id).contains("winner"));

    // Leaving: the battle goes on with two lives, and ends when one is left.
    EXPECT_EQ(call(bruno, QStringLiteral("/live/battle/%1/leave").arg(id), {}).first, 200);
    EXPECT_EQ(battle(id)["status"].toString(), "ACTIVE");
    EXPECT_EQ(call("demo-streamer-luna", QStringLiteral("/live/battle/%1/leave").arg(id), {}).first, 200);
    EXPECT_EQ(battle(id)["status"].toString(), "ENDED");
    s.reset();
}
