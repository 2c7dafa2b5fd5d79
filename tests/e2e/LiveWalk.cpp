// Watching a demo live as a member does: moving video and sound, a chat line typed and sent with Enter,
// a like, the gift sheet, leaving; the same room through an outage of the service and a socket the service
// ends; a line typed through a big gift's effect; a big gift's effect over the room and its announcement, in
// that live and in another one.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {


class LiveWalk : public Walk
{
protected:
    // Signs ana in and opens bruno's live from the rail of lives on air; the stage once its video moves.
    std::optional<Control> openBrunosLive()
    {
        if (!signIn(*client, "ana@zomly.test"))
            return std::nullopt;
        shot("home");
        return openLive(desktop, *client, "@bruno");
    }

    std::optional<Control> waitForMovingVideo(int ms = 40000) { return e2e::waitForMovingVideo(desktop, *client, ms); }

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

    // Enter sends the kept line, once; should a key go astray, the member presses Enter again while the line is
    // still there.
    ASSERT_TRUE(client->screen().withText(line, "QLineEdit"));
    for (int attempt = 0; attempt < 3 && countChatLines(realtimeEvents("live:chat"), line) == 0; ++attempt) {
        if (!client->screen().withText(line, "QLineEdit"))
            break;
        ASSERT_TRUE(clickChatField(*client));
        desktop.key("Return");
        QDeadlineTimer deadline(8000);
        while (countChatLines(realtimeEvents("live:chat"), line) == 0 && !deadline.hasExpired())
            QThread::msleep(200);
    }
    QThread::msleep(1000);
    EXPECT_EQ(countChatLines(realtimeEvents("live:chat"), line), 1);
    shot("sent-after-return");

    // The service ends the socket itself (a namespace DISCONNECT, after which a client never reconnects on its
    // own): the room reconnects, joins the live again, and a line sent then reaches the service once.
    service.control("DELETE", "realtime/log");
    service.control("POST", "realtime/drop", QJsonObject{{"how", "disconnect"}});
    if (client->waitNamed("connectionBanner", 3000))
        shot("ended-by-the-service");
    const auto rejoined = [&] {
        for (const QJsonValue &e : realtimeEvents("live:join"))
            if (e["args"].toArray().at(0)["liveId"].toString() == QLatin1String("9001"))
                return true;
        return false;
    };
    QDeadlineTimer rejoin(20000);
    while (!rejoined() && !rejoin.hasExpired())
        QThread::msleep(200);
    EXPECT_TRUE(rejoined()) << "the room did not join the live again after the service ended the socket";
    EXPECT_TRUE(client->waitGone("Sem conexão com o Zomly. Tentando reconectar...", 20000))
        << "the room stays in its lost state after the service ended the socket";
    shot("back-after-the-disconnect");
    // The field takes keys whatever plays over the room: one Enter sends.
    const QString after = QStringLiteral("Depois do fim do socket");
    say(*client, after);
    QDeadlineTimer sent(15000);
    while (countChatLines(realtimeEvents("live:chat"), after) == 0 && !sent.hasExpired())
        QThread::msleep(200);
    QThread::msleep(1000);
    EXPECT_EQ(countChatLines(realtimeEvents("live:chat"), after), 1) << "the line after the disconnect did not go out once";
    const auto shownAfter = [&](const Screen &sc) {
        const auto chat = sc.named("chatList");
        return chat && chat->text.contains(after);
    };
    EXPECT_TRUE(shownAfter(client->waitFor(shownAfter, 15000))) << "the room does not hear its own line after the disconnect";
    shot("sent-after-the-disconnect");
}

// A member types a line while a big gift's effect plays over the room: every key lands in the field and Enter
// sends the whole line.
TEST_F(LiveWalk, TypingThroughABigGiftEffect)
{
    const std::optional<Control> video = openBrunosLive();
    ASSERT_TRUE(video) << "the stage shows no moving picture";
    service.control("DELETE", "realtime/log");
    const QString first = QStringLiteral("teste um ");
    const QString rest = QStringLiteral("dois três quatro");
    ASSERT_TRUE(clickChatField(*client));
    desktop.type(first);

    // A rocket from Ana's other device: its effect covers the room.
    const QJsonValue reply = service.call("POST", "/wallet/gift", QJsonObject{{"GiftId", 6}, {"LiveId", 9001}, {"quantity", 1}},
                                          "demo-member-ana");
    ASSERT_TRUE(reply.isObject() && reply["coins"].isDouble()) << qPrintable(QJsonDocument(reply.toObject()).toJson());
    const auto rocket = [](const Screen &sc) {
        const auto f = sc.named("giftEffect");
        return f && f->text == QLatin1String("Foguete");
    };
    ASSERT_TRUE(rocket(client->waitFor(rocket, 30000))) << "no rocket plays over the room";
    desktop.type(rest);
    const Screen typed = client->screen();
    const bool playing = rocket(typed);
    desktop.key("Return");
    shot("typed-through-the-effect");
    EXPECT_TRUE(playing) << "the effect ended before the line was typed: nothing typed over it";

    const QString line = first + rest;
    QDeadlineTimer deadline(15000);
    while (countChatLines(realtimeEvents("live:chat"), line) == 0 && !deadline.hasExpired())
        QThread::msleep(200);
    QThread::msleep(500);
    EXPECT_EQ(countChatLines(realtimeEvents("live:chat"), line), 1)
        << qPrintable(QJsonDocument(realtimeEvents("live:chat")).toJson(QJsonDocument::Compact));
    const auto shown = [&](const Screen &sc) {
        const auto chat = sc.named("chatList");
        return chat && chat->text.contains(line);
    };
    EXPECT_TRUE(shown(client->waitFor(shown, 15000))) << "the whole line does not show in the chat";
    EXPECT_FALSE(client->screen().withText(line, "QLineEdit")) << "the sent line stayed in the field";
    shot("sent");
}

namespace {

// The announcement of a gift whose message holds `text`, once its bar has slid into place: the slide is
// painted within the bar's own place, so it cannot be seen from outside; half a second covers it.
std::optional<Control> announcementOf(const Client &c, const QString &text, int ms)
{
    std::optional<Control> bar;
    c.waitFor([&](const Screen &s) {
        for (const Control &k : s.controls)
            if (k.name == "giftAnnouncement" && k.text.contains(text))
                bar = k;
        return bar.has_value();
    }, ms);
    if (bar)
        QThread::msleep(600);
    return bar;
}

} // namespace

TEST_F(LiveWalk, ABigGiftPlaysOverTheRoom)
{
    const std::optional<Control> video = openBrunosLive();
    ASSERT_TRUE(video) << "the stage shows no moving picture";

    // Ana sends a rocket (999 coins) from the gift sheet.
    ASSERT_TRUE(client->clickText("Presentes"));
    ASSERT_TRUE(client->waitNamed("giftSheet", 15000)) << "no gift sheet";
    shot("gift-sheet");
    ASSERT_TRUE(client->clickText("Foguete"));
    // The first gift of a member is confirmed.
    if (client->waitNamed("giftConfirm", 8000)) {
        shot("confirmation");
        ASSERT_TRUE(client->clickNamed("ok"));
    }
    QDeadlineTimer sent(15000);
    while (requests("POST", "/wallet/gift").isEmpty() && !sent.hasExpired())
        QThread::msleep(200);
    ASSERT_EQ(requests("POST", "/wallet/gift").size(), 1) << "the gift did not go out once";

    // Its effect covers the room, downloaded on demand, and lets every click through to the room below; the
    // big gift is announced in its own live too, without a way to tap to it. Both are short: watch for both
    // at once and keep a picture of each.
    const QString message = QStringLiteral("Ana Souza enviou Foguete para Bruno Lima");
    std::optional<Control> fx, input, bar;
    client->waitFor([&](const Screen &s) {
        if (!fx) {
            const auto f = s.named("giftEffect");
            if (f && f->text == "Foguete") {
                fx = f;
                input = s.named("chatInput");
                shot("effect-playing");
            }
        }
        if (!bar)
            for (const Control &k : s.controls)
                if (k.name == "giftAnnouncement" && k.text.contains(message)) {
                    bar = k;
                    shot("announced");
                }
        return fx && bar;
    }, 40000);
    ASSERT_TRUE(fx) << "no rocket plays over the room";
    EXPECT_FALSE(fx->reachable) << "the effect takes clicks from the room";
    EXPECT_TRUE(fx->shown.contains(video->shown.center()));
    EXPECT_TRUE(input && input->reachable) << "the chat input is covered";
    // Fetched once, ahead or on demand.
    EXPECT_EQ(requests("GET", "/fx/foguete.webp").size(), 1) << "the animation was not fetched once";
    ASSERT_TRUE(bar) << "no announcement of the rocket";
    EXPECT_FALSE(bar->text.contains("Toque para assistir")) << qPrintable(bar->text);
    EXPECT_LT(bar->shown.top() - video->shown.top(), video->shown.height() / 3) << "the bar is not near the top";

    // Both end by themselves and the room stays as it was.
    const auto effectGone = [](const Screen &s) { return !s.named("giftEffect"); };
    EXPECT_TRUE(effectGone(client->waitFor(effectGone, 40000))) << "the effect does not end";
    const auto barGone = [](const Screen &s) {
        for (const Control &k : s.controls)
            if (k.name == "giftAnnouncement" && k.text.contains("Ana Souza"))
                return false;
        return true;
    };
    EXPECT_TRUE(barGone(client->waitFor(barGone, 40000))) << "the bar does not leave";
    EXPECT_TRUE(client->screen().named("hostVideo"));
    shot("after-the-effect");
}

TEST_F(LiveWalk, ABigGiftBarLeadsToItsLive)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(client->clickText("@luna"));
    ASSERT_TRUE(waitForMovingVideo()) << "luna's stage shows no moving picture";
    shot("in-lunas-live");

    // A rocket sent in bruno's live (from Ana's other device) is announced here and can be tapped.
    const QJsonValue reply = service.call("POST", "/wallet/gift", QJsonObject{{"GiftId", 6}, {"LiveId", 9001}, {"quantity", 1}},
                                          "demo-member-ana");
    ASSERT_TRUE(reply.isObject() && reply["coins"].isDouble()) << qPrintable(QJsonDocument(reply.toObject()).toJson());
    const std::optional<Control> bar = announcementOf(*client, "Ana Souza enviou Foguete para Bruno Lima", 30000);
    ASSERT_TRUE(bar) << "no announcement of the rocket in another live";
    EXPECT_TRUE(bar->text.contains("Toque para assistir")) << qPrintable(bar->text);
    shot("announced-elsewhere");

    // The tap opens bruno's live.
    desktop.click(bar->center());
    const auto brunos = [](const Screen &s) {
        for (const Control &k : s.controls)
            if (k.name != "giftAnnouncement" && k.text == "Bruno Lima")
                return true;
        return false;
    };
    EXPECT_TRUE(brunos(client->waitFor(brunos, 20000))) << "the tap did not open bruno's live";
    EXPECT_TRUE(waitForMovingVideo()) << "bruno's stage shows no moving picture";
    shot("bruno-s-live");
}

} // namespace e2e
