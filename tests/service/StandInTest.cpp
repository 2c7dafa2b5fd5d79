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
