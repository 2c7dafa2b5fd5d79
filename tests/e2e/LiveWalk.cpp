// Watching a demo live as a member does: moving video and sound, a chat line typed and sent with Enter,
// a like, the gift sheet, leaving; and the same room through an outage of the service.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// The middle of the stage, away from the top bar and the chat.
QRect stageMiddle(const Control &video)
{
    const QRect r = video.shown;
    return QRect(r.left() + r.width() / 8, r.top() + r.height() / 6, r.width() * 3 / 4, r.height() / 3);
}

int countChatLines(const QJsonArray &events, const QString &text)
{
    int n = 0;
    for (const QJsonValue &e : events) {
        const QJsonArray args = e["args"].toArray();
        if (!args.isEmpty() && args.first()["text"].toString() == text)
            ++n;
    }
    return n;
}

} // namespace

class LiveWalk : public Walk
{
protected:
    // Signs ana in and opens bruno's live from the rail of lives on air; the stage once its video moves.
    std::optional<Control> openBrunosLive()
    {
        if (!signIn(*client, "ana@zomly.test"))
            return std::nullopt;
        shot("home");
        if (!client->clickText("@bruno"))
            return std::nullopt;
        return waitForMovingVideo();
    }

    std::optional<Control> waitForMovingVideo(int ms = 40000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const std::optional<Control> video = client->waitNamed("hostVideo", 2000);
            if (video) {
                const QImage a = desktop.screenshot();
                QThread::msleep(700);
                const QImage b = desktop.screenshot();
                const QRect box = stageMiddle(*video);
                if (litShare(b, box) > 0.3 && changedShare(a, b, box) > 0.05)
                    return video;
            }
            QThread::msleep(300);
        }
        return std::nullopt;
    }

};

TEST_F(LiveWalk, WatchALive)
{
    const std::optional<Control> video = openBrunosLive();
    ASSERT_TRUE(video) << "the stage shows no moving picture";
    const QImage first = shot("watching");
    QThread::msleep(1000);
    const QImage later = shot("watching-a-second-later");
    EXPECT_GT(litShare(later, stageMiddle(*video)), 0.3) << "a black stage";
    EXPECT_GT(changedShare(first, later, stageMiddle(*video)), 0.05) << "the picture does not move";
    double sound = 0;
    for (int i = 0; i < 4 && sound <= 0.005; ++i)
        sound = desktop.soundLevel(1000);
    EXPECT_GT(sound, 0.005) << "no sound reaches the speakers";

    // A chat line typed and sent with Enter goes out once and shows in the chat.
    service.control("DELETE", "realtime/log");
    const QString line = QStringLiteral("Oi do teclado, ção 👋");
    say(*client, line);
    const Screen shown = client->waitFor([&](const Screen &s) {
        const auto chat = s.named("chatList");
        return chat && chat->text.contains(line);
    }, 15000);
    const auto chat = shown.named("chatList");
    EXPECT_TRUE(chat && chat->text.contains(line)) << "the line does not show in the chat: "
                                                    << qPrintable(chat ? chat->text : QString());
    EXPECT_EQ(countChatLines(realtimeEvents("live:chat"), line), 1)
        << qPrintable(QJsonDocument(realtimeEvents("live:chat")).toJson(QJsonDocument::Compact));
    shot("chat-sent");

    // A click on the video likes.
    desktop.click(stageMiddle(*video).center());
    QDeadlineTimer likeDeadline(15000);
    while (realtimeEvents("live:like").isEmpty() && !likeDeadline.hasExpired())
        QThread::msleep(200);
    EXPECT_FALSE(realtimeEvents("live:like").isEmpty()) << "no like sent";
    shot("liked");

    // The gift sheet opens with the catalog; Escape closes it.
    ASSERT_TRUE(client->clickText("Presentes"));
    EXPECT_TRUE(client->waitNamed("giftSheet", 15000)) << "no gift sheet";
    shot("gift-sheet");
    desktop.key("Escape");
    EXPECT_TRUE(client->waitFor([](const Screen &s) { return !s.named("giftSheet"); }, 10000).ok);

    // Leaving through the close button and its question.
    service.clearLog();
    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->clickText("Fechar"));
    ASSERT_TRUE(client->waitText("Sair da live?", 10000)) << "no leave question";
    shot("leave-question");
    ASSERT_TRUE(client->clickText("Sair"));
    EXPECT_TRUE(client->waitFor([](const Screen &s) { return !s.named("room"); }, 15000).ok);
    QDeadlineTimer leaveDeadline(10000);
    while (requests("POST", "/live/9001/leave").isEmpty() && !leaveDeadline.hasExpired())
        QThread::msleep(200);
    EXPECT_EQ(requests("POST", "/live/9001/leave").size(), 1);
    EXPECT_FALSE(realtimeEvents("live:leave").isEmpty());
    shot("left");
}

TEST_F(LiveWalk, ServiceOutageInALive)
{
    const std::optional<Control> video = openBrunosLive();
    ASSERT_TRUE(video) << "the stage shows no moving picture";
    shot("watching");

    // The service goes away: the room says so.
    stopService();
    EXPECT_TRUE(client->waitNamed("connectionBanner", 20000)) << "the room does not show the lost connection";
    shot("service-down");

    // A line sent while it is away is refused with a clear text and stays in the field, never lost silently.
    const QString line = QStringLiteral("Digitado sem conexão");
    say(*client, line);
    EXPECT_TRUE(client->waitText("Confira sua internet", 30000)) << "no text says the line was not sent";
    shot("refused-while-down");
    EXPECT_TRUE(client->screen().withText(line, "QLineEdit")) << "the refused line left the field";

    // The service comes back: the room recovers without a restart, picture included.
    ASSERT_TRUE(restartService());
    EXPECT_TRUE(client->waitGone("Sem conexão com o Zomly. Tentando reconectar...", 40000))
        << "the room stays in its lost state";
    EXPECT_TRUE(waitForMovingVideo(60000)) << "the picture does not come back";
    shot("service-back");
    EXPECT_EQ(countChatLines(realtimeEvents("live:chat"), line), 0) << "a refused line went out later";

    // Enter sends the kept line, once.
    const std::optional<Control> input = client->screen().withText(line, "QLineEdit");
    ASSERT_TRUE(input);
    desktop.click(input->center());
    desktop.key("Return");
    QDeadlineTimer deadline(15000);
    while (countChatLines(realtimeEvents("live:chat"), line) == 0 && !deadline.hasExpired())
        QThread::msleep(200);
    EXPECT_EQ(countChatLines(realtimeEvents("live:chat"), line), 1);
    shot("sent-after-return");
}

} // namespace e2e
