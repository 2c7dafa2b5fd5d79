// People in a live: a click on a chat author opens their card, which loads their profile; following,
// mentioning in the chat, and reporting with a reason and typed details.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

} // namespace

class PeopleWalk : public Walk
{
protected:
    // Clicks where the author of the newest chat line sits until a card opens.
    bool openCardFromChat()
    {
        for (int attempt = 0; attempt < 12; ++attempt) {
            const auto chat = client->waitNamed("chatList", 15000);
            if (!chat)
                return false;
            const QRect r = chat->shown;
            const int x = r.left() + 18 + (attempt % 3) * 22;
            const int y = r.bottom() - 10 - (attempt / 3 % 2) * 12;
            desktop.click(QPoint(x, y));
            if (client->waitNamed("miniProfile", 2500))
                return true;
            QThread::msleep(700);
        }
        return false;
    }

    template<class Pred>
    bool waitRequests(Pred pred, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred() && !deadline.hasExpired())
            QThread::msleep(200);
        return pred();
    }
};

TEST_F(PeopleWalk, ACardFromTheChat)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openLive(desktop, *client, "@bruno")) << "the live does not play";
    // Somebody else writes first: the demo chat.
    ASSERT_TRUE(client->waitFor([](const Screen &s) {
        const auto chat = s.named("chatList");
        return chat && !chat->text.trimmed().isEmpty();
    }, 40000).ok) << "no demo chat line";
    service.clearLog();
    ASSERT_TRUE(openCardFromChat()) << "a click on the author opens no card";
    // The card loads the profile; the own card would have no follow button, so a demo author's does.
    ASSERT_TRUE(client->waitNamed("miniFullProfile", 15000)) << "the profile does not load";
    shot("card-loaded");
    EXPECT_FALSE(requests("GET", "").isEmpty());
    const auto follow = client->waitNamed("miniFollow", 5000);
    ASSERT_TRUE(follow) << "no Seguir on another member's card";
    desktop.click(follow->center());
    ASSERT_TRUE(client->waitNamed("miniFollowing", 15000)) << "Seguir does not turn into Seguindo";
    shot("following");
    QJsonArray follows;
    for (const QJsonValue &r : requests("POST", ""))
        if (r["path"].toString().endsWith("/follow"))
            follows.append(r);
    EXPECT_EQ(follows.size(), 1);

    // Mention: the card closes and "@name " waits in the chat field.
    ASSERT_TRUE(client->clickNamed("miniMention"));
    EXPECT_TRUE(client->waitFor([](const Screen &s) { return !s.named("miniProfile"); }, 10000).ok);
    const Screen after = client->waitFor([](const Screen &s) {
        for (const Control &c : s.ofClass("QLineEdit"))
            if (c.text.startsWith("@") && c.text.endsWith(" "))
                return true;
        return false;
    }, 10000);
    EXPECT_TRUE(after.ok) << "no mention in the chat field";
    shot("mentioned");

    // Report with a reason and typed details.
    service.clearLog();
    ASSERT_TRUE(openCardFromChat());
    ASSERT_TRUE(client->clickNamed("miniReport", 15000));
    ASSERT_TRUE(client->waitNamed("safetySheet", 10000)) << "no safety sheet";
    shot("safety");
    ASSERT_TRUE(client->clickNamed("safety_report"));
    ASSERT_TRUE(client->waitNamed("reportSheet", 10000));
    ASSERT_TRUE(client->clickNamed("reason_SPAM"));
    const auto details = client->waitNamed("reportDetails", 5000);
    ASSERT_TRUE(details);
    typeInto(*details, QStringLiteral("Links repetidos no chat"));
    shot("report-filled");
    ASSERT_TRUE(client->clickNamed("reportSend"));
    ASSERT_TRUE(waitRequests([&] { return !requests("POST", "/report").isEmpty(); })) << "no report sent";
    const QJsonObject body = bodyOf(requests("POST", "/report").first());
    EXPECT_EQ(body["reason"].toString(), "SPAM");
    EXPECT_EQ(body["details"].toString(), "Links repetidos no chat");
    EXPECT_EQ(body["LiveId"].toString(), "9001");
    EXPECT_TRUE(client->waitFor([](const Screen &s) { return !s.named("reportSheet"); }, 10000).ok);
    shot("reported");

    // Joining bruno's club from the top bar's member button, which shows to his followers: the badge reaches
    // the chat and the button.
    for (int i = 0; i < 3 && client->screen().named("miniProfile"); ++i) {
        desktop.key("Escape");
        client->waitFor([](const Screen &s) { return !s.named("miniProfile"); }, 3000);
    }
    // Ana follows bruno in the demo's follow store; the follow button shows only to those who do not yet.
    if (client->waitNamed("streamerFollow", 3000)) {
        ASSERT_TRUE(client->clickNamed("streamerFollow", 15000));
    }
    ASSERT_TRUE(client->clickNamed("memberButton", 15000)) << "no member button for a follower";
    ASSERT_TRUE(client->waitNamed("memberJoin", 15000)) << "no members sheet";
    shot("members-sheet");
    service.clearLog();
    ASSERT_TRUE(client->clickNamed("memberJoin"));
    ASSERT_TRUE(waitRequests([&] { return !requests("POST", "/wallet/gift").isEmpty(); })) << "no member gift";
    EXPECT_EQ(bodyOf(requests("POST", "/wallet/gift").first())["LiveId"].toString(), "9001");
    EXPECT_TRUE(client->waitNamed("memberPoints", 15000)) << "the sheet does not show the membership";
    shot("member");
    desktop.key("Escape");
    EXPECT_TRUE(client->waitFor([](const Screen &s) { return !s.named("membersSheet"); }, 10000).ok);
    EXPECT_TRUE(client->waitText("Membro nível 1", 15000)) << "the member button keeps its join look";
    EXPECT_TRUE(client->waitFor([](const Screen &s) {
        const auto chat = s.named("chatList");
        return chat && chat->text.contains("Ana Souza");
    }, 15000).ok) << "the member line does not reach the chat";
    shot("member-in-chat");
}

TEST_F(PeopleWalk, StreamerRenamesTheClub)
{
    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    ASSERT_TRUE(openStudio(*client)) << "no studio";
    ASSERT_TRUE(client->clickNamed("startButton"));
    ASSERT_TRUE(client->waitNamed("endButton", 40000)) << "the studio never goes on air";
    ASSERT_TRUE(client->clickText("Membros", 15000));
    ASSERT_TRUE(client->waitNamed("clubRename", 15000)) << "no owner view";
    EXPECT_TRUE(client->waitNamed("memberRow", 15000)) << "no member rows";
    shot("owner-view");
    ASSERT_TRUE(client->clickNamed("clubRename"));
    const auto field = client->waitNamed("clubNameField", 10000);
    ASSERT_TRUE(field);
    desktop.key("ctrl+a");
    desktop.key("BackSpace");
    typeInto(*field, QStringLiteral("VIOLAO"));
    shot("rename-dialog");
    service.clearLog();
    ASSERT_TRUE(client->clickNamed("clubNameSave"));
    ASSERT_TRUE(waitRequests([&] { return !requests("PUT", "/member/club").isEmpty(); })) << "no rename sent";
    EXPECT_EQ(bodyOf(requests("PUT", "/member/club").first())["name"].toString(), "VIOLAO");
    EXPECT_TRUE(client->waitFor([](const Screen &s) {
        const auto name = s.named("clubName");
        return name && name->text == "VIOLAO";
    }, 15000).ok) << "the sheet keeps the old name";
    shot("renamed");
}

TEST_F(PeopleWalk, BlockingTheStreamerLeavesTheLive)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openLive(desktop, *client, "@bruno")) << "the live does not play";
    // The streamer's card opens from the top bar: the avatar side of the pill, away from its follow control.
    const auto pill = client->waitNamed("streamerPill", 15000);
    ASSERT_TRUE(pill);
    desktop.click(QPoint(pill->shown.left() + 20, pill->shown.center().y()));
    ASSERT_TRUE(client->waitNamed("miniFullProfile", 15000)) << "the streamer's card does not load";
    shot("streamer-card");
    ASSERT_TRUE(client->clickNamed("miniReport"));
    ASSERT_TRUE(client->clickNamed("safety_block", 10000)) << "no safety sheet";
    ASSERT_TRUE(client->waitText(QStringLiteral("Bloquear Bruno Lima?"), 10000)) << "no confirmation";
    shot("confirm");
    service.clearLog();
    ASSERT_TRUE(client->clickNamed("ok"));
    ASSERT_TRUE(waitRequests([&] { return !requests("POST", "/user/2/block").isEmpty(); })) << "no block sent";
    // The room leaves the live and says why in its place.
    EXPECT_TRUE(client->waitText(QStringLiteral("Bruno Lima foi bloqueado."), 20000)) << "the room does not say why";
    shot("left");
    EXPECT_TRUE(waitRequests([&] {
        for (const QJsonValue &e : realtimeEvents("live:leave"))
            if (e.toObject().value("args").toArray().first().toObject().value("liveId").toVariant().toString() == "9001")
                return true;
        return false;
    }, 10000)) << "the socket stays in the live";
}

} // namespace e2e
