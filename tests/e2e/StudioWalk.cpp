// Going live as a streamer does: sign out of one account and into the streamer's, open the studio from the
// create button, start with the test camera, see the picture go out, end the live.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// The live that a member's socket joined, from the realtime log.
QString joinedLive(const QJsonArray &joins, int userId)
{
    for (const QJsonValue &e : joins) {
        if (e["userId"].toInt() == userId) {
            const QJsonArray args = e["args"].toArray();
            if (!args.isEmpty())
                return args.first()["liveId"].toVariant().toString();
        }
    }
    return {};
}

} // namespace

TEST_F(Walk, GoLive)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    shot("home-ana");

    // Signing out from the menu, with its question.
    ASSERT_TRUE(client->clickNamed("menu:logout"));
    ASSERT_TRUE(client->waitText("Deseja sair deste aparelho?", 10000));
    shot("logout-question");
    ASSERT_TRUE(client->clickText("Sair"));
    ASSERT_TRUE(client->waitNamed("login", 20000)) << "no login screen after signing out";
    EXPECT_EQ(requests("POST", "/user/logout").size(), 1);
    shot("signed-out");

    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    shot("home-bruno");

    // The studio from the create button: the test camera's picture moves in the preview.
    ASSERT_TRUE(client->clickNamed("post"));
    ASSERT_TRUE(client->clickNamed("create:live", 10000));
    const std::optional<Control> studio = client->waitNamed("StudioView", 20000);
    ASSERT_TRUE(studio) << "no studio";
    const Screen ready = client->waitFor([](const Screen &s) {
        const auto b = s.named("startButton");
        return b && b->enabled;
    }, 30000);
    ASSERT_TRUE(ready.named("startButton")) << "the start button never becomes ready";
    const QRect middle(studio->shown.left() + studio->shown.width() / 4, studio->shown.top() + studio->shown.height() / 5,
                       studio->shown.width() / 2, studio->shown.height() / 4);
    const QImage a = shot("studio-preview");
    QThread::msleep(800);
    const QImage b = desktop.screenshot();
    EXPECT_GT(litShare(b, middle), 0.3) << "the preview is black";
    EXPECT_GT(changedShare(a, b, middle), 0.02) << "the preview does not move";

    // A title typed into the studio's own field.
    const QString title = QStringLiteral("Ao vivo pelo teclado");
    const std::optional<Control> titleField = client->waitNamed("titleField");
    ASSERT_TRUE(titleField);
    typeInto(*titleField, title);

    // On air: the start call, the join, and the picture reaching the media server.
    service.clearLog();
    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->clickNamed("startButton"));
    ASSERT_TRUE(client->waitNamed("endButton", 40000)) << "the studio never goes on air";
    shot("on-air");
    const QJsonArray starts = requests("POST", "/live");
    ASSERT_EQ(starts.size(), 1);
    EXPECT_TRUE(starts.first()["body"].toString().contains(title)) << qPrintable(starts.first()["body"].toString());
    const QString liveId = joinedLive(realtimeEvents("live:join"), 2);
    ASSERT_FALSE(liveId.isEmpty()) << "the studio did not join its room";
    qint64 packets = 0;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const QJsonObject room = service.control("GET", "media/rooms/" + liveId).toObject();
        packets = room["packetsByKind"].toObject()["video"].toInteger();
        if (room["publisherState"].toString() == "connected" && packets > 60)
            break;
        QThread::msleep(300);
    }
    EXPECT_GT(packets, 60) << "the media server receives no picture";

    // A viewer in a second window receives it.
    auto viewer = secondClient("viewer");
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->waitNamed("login", 30000));
    ASSERT_TRUE(signIn(*viewer, "ana@zomly.test"));
    shot("viewer-home");
    // The newest live is last on the rail: the wheel brings it into view.
    const std::optional<Control> rail = viewer->waitNamed("railLives");
    ASSERT_TRUE(rail);
    desktop.wheel(rail->center(), -5);
    ASSERT_TRUE(viewer->clickText(title)) << "the new live is not on the rail";
    const std::optional<Control> video = viewer->waitNamed("hostVideo", 30000);
    ASSERT_TRUE(video);
    QDeadlineTimer seen(30000);
    double lit = 0;
    while (!seen.hasExpired() && lit < 0.3) {
        QThread::msleep(500);
        const std::optional<Control> v = viewer->screen().named("hostVideo");
        if (v)
            lit = litShare(desktop.screenshot(), v->shown.adjusted(v->shown.width() / 4, v->shown.height() / 5,
                                                                  -v->shown.width() / 4, -v->shown.height() / 2));
    }
    shot("viewer-watching");
    EXPECT_GT(lit, 0.3) << "the viewer sees no picture";

    // The viewer's line reaches the studio's chat.
    const QString line = QStringLiteral("Oi, Bruno!");
    say(*viewer, line);
    const auto studioChat = client->waitFor([&](const Screen &s) {
        const auto chat = s.named("chatList");
        return chat && chat->text.contains(line);
    }, 15000).named("chatList");
    EXPECT_TRUE(studioChat && studioChat->text.contains(line)) << "the studio does not show the viewer's line";
    viewer->close();
    shot("studio-with-chat");

    // Ending: the question, the end call, the summary, and the studio closes.
    ASSERT_TRUE(client->clickNamed("endButton"));
    ASSERT_TRUE(client->waitText("Quem está assistindo vai ver que a live terminou.", 10000));
    shot("end-question");
    ASSERT_TRUE(client->clickText("Encerrar"));
    QDeadlineTimer ended(15000);
    while (requests("POST", "/live/" + liveId + "/end").isEmpty() && !ended.hasExpired())
        QThread::msleep(200);
    EXPECT_EQ(requests("POST", "/live/" + liveId + "/end").size(), 1);
    shot("summary");
}

} // namespace e2e
