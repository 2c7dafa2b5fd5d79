// The guest stage as people use it: a demo streamer on air opens the guest manager, picks the 2 x 2 grid,
// accepts a demo guest and switches its microphone off; a viewer answers an invitation with "Entrar".
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

namespace e2e {

namespace {

QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry.toObject().value("body").toString().toUtf8()).object();
}

// The id of the live a PUT or POST under "/live/<id>/..." went to.
QString liveIdIn(const QJsonArray &log, const QString &tail)
{
    static const QRegularExpression re(QStringLiteral("^/live/(\\d+)/"));
    for (const QJsonValue &v : log) {
        const QString path = v.toObject().value("path").toString();
        if (path.endsWith(tail))
            if (const auto m = re.match(path); m.hasMatch())
                return m.captured(1);
    }
    return {};
}

} // namespace

TEST_F(Walk, GuestStageFromTheStudioAndAnInvitation)
{
    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    ASSERT_TRUE(openStudio(*client)) << "the studio never opens";
    ASSERT_TRUE(client->clickNamed("startButton"));
    ASSERT_TRUE(client->waitNamed("endButton", 40000)) << "the studio never goes on air";

    ASSERT_TRUE(clickStudioControl(*client, desktop, "guestsButton"));
    ASSERT_TRUE(client->waitNamed("GuestHostSheet", 10000));
    shot("guest-manager");
    ASSERT_TRUE(client->clickNamed("layout-GRID4"));
    QJsonArray layout;
    client->waitFor([&](const Screen &) {
        layout = requests("PUT", {});
        return !liveIdIn(layout, "/layout").isEmpty();
    }, 10000);
    ASSERT_FALSE(liveIdIn(layout, "/layout").isEmpty()) << "no layout call";
    const QString live = liveIdIn(layout, "/layout");
    EXPECT_EQ(bodyOf(requests("PUT", "/live/" + live + "/layout").at(0)), (QJsonObject{{"layout", "GRID4"}}));

    // Diego, a demo guest, asks for a seat within a few seconds; accepted, he goes on stage at once.
    ASSERT_TRUE(client->clickNamed("a4", 20000)) << "no demo guest asked for a seat";
    ASSERT_TRUE(client->waitNamed("m4", 15000));
    shot("guest-accepted");
    EXPECT_EQ(requests("POST", "/live/" + live + "/guests/4/accept").size(), 1);
    ASSERT_TRUE(client->clickNamed("m4"));
    client->waitFor([&](const Screen &) { return requests("PUT", "/live/" + live + "/guests/media").size() == 1; }, 10000);
    ASSERT_EQ(requests("PUT", "/live/" + live + "/guests/media").size(), 1);
    EXPECT_EQ(bodyOf(requests("PUT", "/live/" + live + "/guests/media").at(0)), (QJsonObject{{"UserId", "4"}, {"mic", false}}));

    // Back on the studio: the 2 x 2 grid with the guest's moving picture.
    desktop.key("Escape");
    ASSERT_TRUE(client->waitNamed("stage", 10000));
    std::optional<Control> tile;
    client->waitFor([&](const Screen &s) { return (tile = s.named("guestTile-4")).has_value(); }, 20000);
    ASSERT_TRUE(tile) << "no tile for the guest";
    const QRect box = tile->shown.adjusted(6, 6, -6, -30);
    QImage before, after;
    bool moving = false;
    QDeadlineTimer deadline(30000);
    before = shot("grid-first");
    while (!moving && !deadline.hasExpired()) {
        QThread::msleep(700);
        after = shot("grid");
        moving = changedShare(before, after, box) > 0.01 && litShare(after, box) > 0.2;
        before = after;
    }
    EXPECT_TRUE(moving) << "the guest's picture never moves in its tile";

    // A viewer of one of the streamer's lives gets an invitation and takes it.
    auto viewer = secondClient("viewer");
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(signIn(*viewer, "ana@zomly.test"));
    const qsizetype watchesBefore = requests("POST", {}).size();
    ASSERT_TRUE(openLive(desktop, *viewer, "@bruno")) << "the viewer's live never plays";
    QString watched;
    const QJsonArray posts = requests("POST", {});
    for (qsizetype i = watchesBefore; i < posts.size(); ++i)
        if (const QString id = liveIdIn(QJsonArray{posts[i]}, "/watch"); !id.isEmpty())
            watched = id;
    ASSERT_FALSE(watched.isEmpty());
    service.call("POST", "/live/" + watched + "/guests/1/invite", QJsonObject{}, "demo-streamer-bruno");
    ASSERT_TRUE(viewer->waitNamed("guestInvite", 15000)) << "no invitation shows";
    shot("invitation");
    ASSERT_TRUE(viewer->clickNamed("inviteAccept"));
    viewer->waitFor([&](const Screen &) { return requests("POST", "/live/" + watched + "/guests/answer").size() == 1; }, 10000);
    ASSERT_EQ(requests("POST", "/live/" + watched + "/guests/answer").size(), 1);
    EXPECT_EQ(bodyOf(requests("POST", "/live/" + watched + "/guests/answer").at(0)), (QJsonObject{{"accept", true}}));
}

} // namespace e2e
