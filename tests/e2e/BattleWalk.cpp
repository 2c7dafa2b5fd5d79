// Battles between studios as streamers start and answer them: a battle of four lives with one streamer
// ticked and the rest drawn, which the demo streamers accept by themselves; an invitation pushed by another
// studio answered with a click; and two members on air in two windows, one calling, the other answering.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <optional>

namespace e2e {

namespace {

// Polls until pred holds or the time runs out.
template<class Pred>
bool within(int ms, Pred pred)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
    return true;
}

// The studio's column of controls scrolls from the bottom when a battle stage leaves it little room: the
// streamer wheels it up until the battle button shows whole, then clicks it.
bool clickBattleButton(Client &c, Desktop &desktop) { return clickStudioControl(c, desktop, "battleButton"); }

// Opens the studio from the create button and takes it on air; false at the first step that does not come.
bool goOnAir(Client &c)
{
    if (!c.clickNamed("post") || !c.clickNamed("create:live", 10000))
        return false;
    const Screen ready = c.waitFor([](const Screen &s) {
        const auto b = s.named("startButton");
        return b && b->enabled;
    }, 30000);
    return ready.named("startButton") && c.clickNamed("startButton") && c.waitNamed("endButton", 40000);
}

} // namespace

TEST_F(Walk, BattleOfFourLives)
{
    // A fourth live on air, and its streamer answers by herself like the other two demo streamers.
    service.control("POST", "studio/live", QJsonObject{{"liveId", 9004}, {"status", "LIVE"}});
    service.control("POST", "battle/config", QJsonObject{{"autoAccept", QJsonArray{"5", "6", "7"}}, {"acceptMs", 1500}});

    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    ASSERT_TRUE(goOnAir(*client)) << "the studio never goes on air";
    shot("on-air");

    // The battle button, then a battle, then the format of four lives each for itself.
    ASSERT_TRUE(clickBattleButton(*client, desktop));
    ASSERT_TRUE(client->waitText("Conectar com outras lives", 10000));
    shot("choice");
    ASSERT_TRUE(client->clickNamed("battle"));
    ASSERT_TRUE(client->clickText("Cada um por si (4)"));
    ASSERT_TRUE(client->waitText("Escolha até 3 lives. As vagas que sobrarem são sorteadas.", 10000));
    // One streamer ticked (the first row), the two other seats drawn.
    ASSERT_TRUE(client->clickNamed("pick"));
    ASSERT_TRUE(client->waitText("Enviar convites (2 sorteados)", 10000));
    shot("one-pick");
    service.clearLog();
    ASSERT_TRUE(client->clickText("Enviar convites (2 sorteados)"));
    ASSERT_TRUE(within(10000, [&] { return !requests("POST", "/live/battle").isEmpty(); }));
    const QJsonObject body = QJsonDocument::fromJson(requests("POST", "/live/battle").first()["body"].toString().toUtf8()).object();
    EXPECT_EQ(body["mode"].toString(), "battle");
    EXPECT_EQ(body["kind"].toString(), "solo");
    const QJsonArray invites = body["invites"].toArray();
    ASSERT_EQ(invites.size(), 3) << qPrintable(QJsonDocument(body).toJson());
    EXPECT_EQ(invites[0].toObject(), (QJsonObject{{"StreamerId", "5"}, {"team", 1}}));
    EXPECT_EQ(invites[1].toObject(), (QJsonObject{{"random", true}, {"team", 1}}));
    EXPECT_EQ(invites[2].toObject(), (QJsonObject{{"random", true}, {"team", 1}}));
    ASSERT_TRUE(client->waitGone("Conectar com outras lives", 10000)) << "the sheet stays open";
    shot("invited");

    // The three demo streamers accept; the battle runs and its menu offers ending it.
    QString ownLive;
    ASSERT_TRUE(within(20000, [&] {
        const QJsonObject battles = service.control("GET", "battle/state").toObject()["battles"].toObject();
        for (const QJsonValue &b : battles) {
            if (b["status"].toString() == "ACTIVE") {
                ownLive = b["host"].toVariant().toString();
                return true;
            }
        }
        return false;
    })) << "the opponents never accept";
    ASSERT_TRUE(clickBattleButton(*client, desktop));
    ASSERT_TRUE(client->waitText("Encerrar batalha", 10000)) << "the menu does not offer to end the battle";
    shot("menu");

    // Out of the battle, with its question.
    ASSERT_TRUE(client->clickNamed("leave"));
    ASSERT_TRUE(client->waitText("Sua live sai da batalha e as outras continuam.", 10000));
    ASSERT_TRUE(client->clickNamed("ok"));
    const auto left = [&] {
        for (const QJsonValue &r : requests("POST", ""))
            if (r["path"].toString().endsWith("/leave"))
                return true;
        return false;
    };
    ASSERT_TRUE(within(10000, left)) << "the leave never reaches the service";
    ASSERT_TRUE(client->waitGone("Encerrar batalha", 10000));

    // Another studio invites this one; the dialog is answered with a click.
    const QJsonObject luna{{"id", 5}, {"nickname", "Luna Alves"}, {"pictureUrl", ""}};
    const QJsonObject bruno{{"id", 2}, {"nickname", "Bruno Lima"}, {"pictureUrl", ""}};
    const QJsonObject invitation{
        {"id", 990}, {"status", "INVITED"}, {"mode", "BATTLE"}, {"size", 2}, {"seconds", 300}, {"host", 9002},
        {"members", QJsonArray{QJsonObject{{"liveId", 9002}, {"slot", 0}, {"status", "ACCEPTED"}, {"streamer", luna}},
                               QJsonObject{{"liveId", ownLive.toInt()}, {"slot", 1}, {"status", "INVITED"}, {"streamer", bruno}}}}};
    ASSERT_TRUE(within(10000, [&] {
        return service.control("POST", "streamer/battle",
                               QJsonObject{{"userId", 2}, {"event", "battle:invite"}, {"payload", QJsonObject{{"battle", invitation}}}})
                   .toObject()["count"].toInt() > 0;
    }));
    ASSERT_TRUE(client->waitText("Luna Alves chamou você para uma batalha de 5 min.", 10000)) << "no invitation dialog";
    shot("invitation");
    ASSERT_TRUE(client->clickNamed("accept"));
    EXPECT_TRUE(within(10000, [&] { return !requests("POST", "/live/battle/990/accept").isEmpty(); }))
        << "the acceptance never reaches the service";
    EXPECT_TRUE(client->waitGone("Luna Alves chamou você para uma batalha de 5 min.", 10000));
    shot("accepted");
}


TEST_F(Walk, BattleInvitationBetweenTwoWindows)
{
    // Luna answers herself in her own window: the stand-in leaves her invitations alone, and her demo live
    // is over, so the live she opens is the one the sheet lists.
    service.control("POST", "battle/config", QJsonObject{{"autoAccept", QJsonArray{"6"}}});
    service.control("POST", "studio/live", QJsonObject{{"liveId", 9002}, {"status", "ENDED"}});

    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    ASSERT_TRUE(goOnAir(*client)) << "Bruno's studio never goes on air";

    auto luna = secondClient("luna");
    ASSERT_TRUE(luna);
    ASSERT_TRUE(luna->waitNamed("login", 30000));
    ASSERT_TRUE(signIn(*luna, "luna@zomly.test"));
    ASSERT_TRUE(goOnAir(*luna)) << "Luna's studio never goes on air";
    shot("luna-on-air");

    // Back to Bruno's window: the battle sheet lists Luna's new live, and its call invites her.
    ASSERT_TRUE(desktop.raiseWindowsOf(client->pid()));
    ASSERT_TRUE(client->waitActive(10000));
    ASSERT_TRUE(clickBattleButton(*client, desktop));
    ASSERT_TRUE(client->clickNamed("battle", 10000));
    const auto lunaRow = [](const Screen &s) -> std::optional<Control> {
        for (const Control &c : s.controls)
            if (c.name == "name" && c.text.contains("Luna Alves"))
                return c;
        return std::nullopt;
    };
    const Screen sheet = client->waitFor([&](const Screen &s) { return lunaRow(s).has_value(); }, 15000);
    const std::optional<Control> name = lunaRow(sheet);
    ASSERT_TRUE(name) << "Luna's live is not in the sheet";
    std::optional<Control> call;
    for (const Control &c : sheet.controls)
        if (c.name == "call" && c.shown.top() <= name->center().y() && c.shown.bottom() >= name->center().y())
            call = c;
    ASSERT_TRUE(call) << "no call button on Luna's row";
    shot("sheet");
    service.clearLog();
    desktop.click(call->center());
    ASSERT_TRUE(within(10000, [&] { return !requests("POST", "/live/battle").isEmpty(); }));
    const QJsonObject body = QJsonDocument::fromJson(requests("POST", "/live/battle").first()["body"].toString().toUtf8()).object();
    EXPECT_EQ(body["StreamerId"].toVariant().toString(), "5") << qPrintable(QJsonDocument(body).toJson());
    EXPECT_EQ(body["mode"].toString(), "battle");

    // Luna's window gets the invitation with Bruno's name; she accepts with a click.
    ASSERT_TRUE(desktop.raiseWindowsOf(luna->pid()));
    ASSERT_TRUE(luna->waitActive(10000));
    ASSERT_TRUE(luna->waitText("Bruno Lima chamou você para uma batalha de 5 min.", 15000)) << "no invitation in Luna's window";
    shot("invitation");
    ASSERT_TRUE(luna->clickNamed("accept"));
    ASSERT_TRUE(within(10000, [&] {
        for (const QJsonValue &r : requests("POST", ""))
            if (r["path"].toString().startsWith("/live/battle/") && r["path"].toString().endsWith("/accept"))
                return true;
        return false;
    })) << "Luna's acceptance never reaches the service";
    EXPECT_TRUE(luna->waitGone("Bruno Lima chamou você para uma batalha de 5 min.", 10000));

    // Both accepted: the battle runs, and Bruno's menu offers ending it.
    EXPECT_TRUE(within(15000, [&] {
        const QJsonObject battles = service.control("GET", "battle/state").toObject()["battles"].toObject();
        for (const QJsonValue &b : battles)
            if (b["status"].toString() == "ACTIVE")
                return true;
        return false;
    })) << "the battle never starts";
    ASSERT_TRUE(desktop.raiseWindowsOf(client->pid()));
    ASSERT_TRUE(client->waitActive(10000));
    ASSERT_TRUE(clickBattleButton(*client, desktop));
    EXPECT_TRUE(client->waitText("Encerrar batalha", 10000)) << "Bruno's menu does not offer to end the battle";
    shot("bruno-menu");
    luna->close();
}

} // namespace e2e
