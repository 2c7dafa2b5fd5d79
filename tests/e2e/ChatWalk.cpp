// The live chat as a member uses it: a line typed and sent with Enter, an emoji from the strip, ten quick likes
// in one batch, the overlay swiped away and back, and, as a moderator, the pinned message unpinned.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

bool overlayShown(const Screen &s)
{
    const auto input = s.named("chatInput");
    return input && input->shown.width() > 100;
}

} // namespace

class ChatWalk : public Walk
{
};

TEST_F(ChatWalk, ChatEmojisLikesSwipeAndUnpin)
{
    // Bruno makes ana a moderator of his lives before she comes in.
    service.call("POST", "/live/moderators", QJsonObject{{"UserId", 1}}, "demo-streamer-bruno");
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    const std::optional<Control> video = openLive(desktop, *client, "@bruno");
    ASSERT_TRUE(video) << "the stage shows no moving picture";

    // A typed line goes out once with Enter and shows in the chat.
    service.control("DELETE", "realtime/log");
    const QString line = QStringLiteral("Chegando agora, @bruno!");
    say(*client, line);
    EXPECT_TRUE(client->waitFor([&](const Screen &s) {
        const auto chat = s.named("chatList");
        return chat && chat->text.contains(line);
    }, 15000).ok);
    EXPECT_EQ(countChatLines(realtimeEvents("live:chat"), line), 1);
    shot("chat-sent");

    // The emoji strip opens from its toggle; the heart goes into the field and out with Enter.
    const QString heart = QString::fromUcs4(U"\u2764\uFE0F");
    ASSERT_TRUE(clickChatField(*client));
    ASSERT_TRUE(client->clickNamed("emojiToggle"));
    ASSERT_TRUE(client->waitNamed("emojiStrip", 10000)) << "no emoji strip";
    shot("emoji-strip");
    ASSERT_TRUE(client->clickNamed("emoji4", 10000)) << "no heart in the strip";
    EXPECT_TRUE(client->waitFor([&](const Screen &s) { return s.withText(heart, "QLineEdit").has_value(); }, 10000).ok)
        << "the heart did not reach the field";
    ASSERT_TRUE(clickChatField(*client));
    desktop.key("Return");
    QDeadlineTimer sent(15000);
    while (countChatLines(realtimeEvents("live:chat"), heart) == 0 && !sent.hasExpired())
        QThread::msleep(200);
    EXPECT_EQ(countChatLines(realtimeEvents("live:chat"), heart), 1);
    ASSERT_TRUE(client->clickNamed("emojiToggle"));

    // Ten quick clicks on the video: ten likes, sent in one batch.
    service.control("DELETE", "realtime/log");
    const QPoint middle = stageMiddle(*video).center();
    desktop.clicks(middle, 10);
    shot("hearts");
    QDeadlineTimer likeDeadline(10000);
    int likes = 0;
    QJsonArray batches;
    while (likes < 10 && !likeDeadline.hasExpired()) {
        QThread::msleep(300);
        batches = realtimeEvents("live:like");
        likes = 0;
        for (const QJsonValue &e : batches)
            likes += e["args"].toArray().first()["count"].toInt();
    }
    EXPECT_EQ(likes, 10);
    EXPECT_EQ(batches.size(), 1) << "the likes went out in " << batches.size() << " batches";

    // A drag across the video clears the overlay; a drag back brings it.
    ASSERT_TRUE(overlayShown(client->screen()));
    desktop.drag(middle - QPoint(100, 0), middle + QPoint(120, 0));
    EXPECT_TRUE(client->waitFor([](const Screen &s) { return !overlayShown(s); }, 10000).ok) << "the overlay stayed";
    shot("overlay-cleared");
    desktop.drag(middle + QPoint(100, 0), middle - QPoint(120, 0));
    EXPECT_TRUE(client->waitFor(overlayShown, 10000).ok) << "the overlay did not come back";

    // The streamer pins a message; the moderator unpins it.
    service.control("POST", "realtime/emit",
                    QJsonObject{{"event", "live:pinned"},
                                {"args", QJsonArray{QJsonObject{
                                             {"liveId", "9001"},
                                             {"pinned", QJsonObject{{"id", "1"}, {"streamer", true}, {"text", "Leiam as regras, @ana"},
                                                                    {"user", QJsonObject{{"nickname", "Bruno Lima"}}}}}}}}});
    ASSERT_TRUE(client->waitNamed("pinnedBar", 10000)) << "no pinned message";
    shot("pinned");
    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->clickNamed("unpin")) << "a moderator gets no unpin control";
    QDeadlineTimer unpinDeadline(10000);
    while (realtimeEvents("live:pin").isEmpty() && !unpinDeadline.hasExpired())
        QThread::msleep(200);
    const QJsonArray pins = realtimeEvents("live:pin");
    ASSERT_EQ(pins.size(), 1);
    const QJsonValue message = pins[0]["args"].toArray().first().toObject().value("messageId");
    EXPECT_TRUE(message.isUndefined() || message.isNull()) << "unpin names no message";
    EXPECT_TRUE(client->waitFor([](const Screen &s) { return !s.named("pinnedBar"); }, 10000).ok);
    shot("unpinned");
}

} // namespace e2e
