// The battle menu's items, the format picker's start bodies and the invite sheet, shown for real over a
// studio stand-in page.
#include "Navigator.h"
#include "RootHost.h"
#include "component/Battle/BattleDialogs.h"
#include "component/Ui.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

QJsonObject member(int liveId, int slot, const char *status, const char *nickname)
{
    return QJsonObject{{"liveId", liveId}, {"slot", slot}, {"status", status},
                       {"streamer", QJsonObject{{"id", liveId - 9000}, {"nickname", nickname}}}};
}

class BattleDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::freshService();
        ASSERT_TRUE(service);
        Api::securityToken = "demo-streamer-bruno";
        root.resize(480, 860);
        studio = new QWidget;
        root.navigator()->push(studio);
        root.show();
    }
    void TearDown() override { Api::securityToken.reset(); }

    // The keys of the rows of the sheet open now, in order.
    QStringList rowKeys(const QStringList &known)
    {
        QStringList out;
        test::waitUntil([&] { return root.navigator()->depth() > 1; });
        for (QPushButton *b : root.navigator()->top()->findChildren<QPushButton *>())
            if (known.contains(b->objectName()) || b->objectName().startsWith("with:"))
                out.append(b->objectName());
        return out;
    }
    void tap(const QString &key)
    {
        QWidget *w = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            return root.navigator()->depth() > 1 && (w = root.navigator()->top()->findChild<QWidget *>(key)) != nullptr
                   && w->isVisible() && w->isEnabled();
        }));
        if (auto *b = qobject_cast<QPushButton *>(w))
            b->click();
        else
            QTest::mouseClick(w, Qt::LeftButton);
    }

    StandIn *service = nullptr;
    RootHost root{false};
    QWidget *studio = nullptr;
};

TEST_F(BattleDialogsTest, MenuItemsFollowTheBattle)
{
    const QJsonArray two{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "ACCEPTED", "Luna")};
    QJsonArray three = two;
    three.append(member(9003, 2, "ACCEPTED", "Rafa"));
    const QJsonObject mine{{"by", 0}, {"ready", QJsonArray{9001}}};
    const QJsonObject theirs{{"by", 1}, {"ready", QJsonArray{9002}}};
    const QJsonObject agreed{{"by", 1}, {"ready", QJsonArray{9002, 9001}}};
    struct Case
    {
        const char *name;
        QJsonObject battle;
        QStringList items;
    };
    const QList<Case> cases = {
        {"running", {{"id", 1}, {"status", "ACTIVE"}, {"members", two}}, {"end", "leave"}},
        {"own request open", {{"id", 1}, {"status", "ACCEPTED"}, {"members", two}, {"request", mine}}, {"cancel", "leave"}},
        {"another live asked", {{"id", 1}, {"status", "ACCEPTED"}, {"members", two}, {"request", theirs}}, {"start", "leave"}},
        {"already agreed", {{"id", 1}, {"status", "ACCEPTED"}, {"members", two}, {"request", agreed}}, {"leave"}},
        {"result shown", {{"id", 1}, {"status", "RESULT"}, {"members", three}, {"winner", 9002}}, {"start", "end", "leave"}},
    };
    const QStringList known{"start", "cancel", "end", "leave"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<std::optional<QString>> menu = Battle::showBattleMenu(studio, c.battle, "9001");
        EXPECT_EQ(rowKeys(known), c.items);
        tap("leave");
        const std::optional<QString> chosen = test::await(std::move(menu));
        EXPECT_EQ(chosen, QString("leave"));
    }
    // Dismissed: nothing.
    QCoro::Task<std::optional<QString>> menu = Battle::showBattleMenu(studio, cases.first().battle, "9001");
    ASSERT_TRUE(test::waitUntil([&] { return root.navigator()->depth() > 1; }));
    root.navigator()->pop();
    EXPECT_FALSE(test::await(std::move(menu)).has_value());
}

TEST_F(BattleDialogsTest, FormatGivesTheStartBody)
{
    const QJsonArray two{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "ACCEPTED", "Luna"),
                         member(9003, 2, "DECLINED", "Rafa")};
    // Two accepted lives start at once with an empty body, without a sheet.
    const std::optional<QJsonObject> direct = test::await(Battle::showBattleFormat(studio, {{"members", two}}, "9001"));
    EXPECT_EQ(direct, QJsonObject());
    EXPECT_EQ(root.navigator()->depth(), 1);

    const QJsonArray three{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "ACCEPTED", "Luna"),
                           member(9003, 2, "ACCEPTED", "Rafa")};
    const QJsonObject battle{{"members", three}};
    const QList<std::pair<QString, QJsonObject>> cases = {
        {"solo", {{"kind", "solo"}}},
        {"with:9002", {{"kind", "teams"}, {"teams", QJsonObject{{"9001", 0}, {"9002", 0}, {"9003", 1}}}}},
        {"with:9003", {{"kind", "teams"}, {"teams", QJsonObject{{"9001", 0}, {"9002", 1}, {"9003", 0}}}}},
        {"alone", {{"kind", "teams"}, {"teams", QJsonObject{{"9001", 0}, {"9002", 1}, {"9003", 1}}}}},
    };
    for (const auto &[key, body] : cases) {
        SCOPED_TRACE(key.toStdString());
        QCoro::Task<std::optional<QJsonObject>> sheet = Battle::showBattleFormat(studio, battle, "9001");
        EXPECT_EQ(rowKeys({"solo", "alone"}), (QStringList{"solo", "with:9002", "with:9003", "alone"}));
        tap(key);
        EXPECT_EQ(test::await(std::move(sheet)), body);
    }
}

TEST_F(BattleDialogsTest, InviteSheetPicksOrCreatesTheInvitation)
{
    // Pick-only: the pick comes back and nothing is posted.
    QCoro::Task<std::optional<QJsonObject>> pick = BattleInviteSheet::open(studio, "9001", true);
    tap("random");
    EXPECT_EQ(test::await(std::move(pick)), (QJsonObject{{"random", true}}));
    pick = BattleInviteSheet::open(studio, "9001", true);
    tap("call");
    EXPECT_EQ(test::await(std::move(pick)), (QJsonObject{{"StreamerId", "5"}}));
    EXPECT_EQ(service->log("/live/battle").size(), 0);

    // A live together with the first available streamer.
    QCoro::Task<std::optional<QJsonObject>> created = BattleInviteSheet::open(studio, "9001");
    tap("together");
    tap("call");
    const std::optional<QJsonObject> battle = test::await(std::move(created));
    const QJsonArray posts = service->log("/live/battle");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(posts.at(0)["body"].toString().toUtf8()).object(),
              (QJsonObject{{"LiveId", "9001"}, {"mode", "together"}, {"StreamerId", "5"}}));
    ASSERT_TRUE(battle);
    EXPECT_EQ((*battle)["mode"].toString(), "TOGETHER");
    EXPECT_EQ((*battle)["status"].toString(), "INVITED");
}

TEST_F(BattleDialogsTest, LobbyCancelsOrCallsAnotherLiveIntoAFreeSeat)
{
    const QJsonArray members{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "INVITED", "Luna"),
                             member(9003, 2, "DECLINED", "Rafa")};
    const QJsonObject hosted{{"id", 77}, {"status", "INVITED"}, {"size", 3}, {"host", 9001}, {"members", members}};
    // Register the invitation with the stand-in so its answers find it.
    service->control("POST", "streamer/battle", QJsonObject{{"userId", 99}, {"event", "battle:update"},
                                                             {"payload", QJsonObject{{"battle", hosted}}}});

    // A guest of the lobby can only leave.
    QJsonObject guest = hosted;
    guest["host"] = 9002;
    QCoro::Task<std::optional<QJsonObject>> lobby = Battle::showBattleLobby(studio, guest, "9001");
    EXPECT_EQ(rowKeys({"cancel", "slot:2"}), QStringList{"cancel"});
    auto *leave = root.navigator()->top()->findChild<QPushButton *>("cancel");
    ASSERT_TRUE(leave);
    EXPECT_EQ(leave->findChildren<SafeText *>().first()->text(), "Sair da batalha");
    tap("cancel");
    EXPECT_FALSE(test::await(std::move(lobby)).has_value());
    EXPECT_EQ(service->log("/live/battle/77/decline").size(), 1);

    // The host calls a streamer into the seat of the live that declined.
    lobby = Battle::showBattleLobby(studio, hosted, "9001");
    EXPECT_EQ(rowKeys({"cancel", "slot:1", "slot:2"}), (QStringList{"slot:2", "cancel"}));
    tap("slot:2");
    tap("call");
    const std::optional<QJsonObject> after = test::await(std::move(lobby));
    const QJsonArray invites = service->log("/live/battle/77/invite");
    ASSERT_EQ(invites.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(invites.at(0)["body"].toString().toUtf8()).object(),
              (QJsonObject{{"StreamerId", "5"}, {"slot", 2}}));
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["id"].toInt(), 77);
    EXPECT_EQ(service->log("/live/battle").size(), 0) << "the pick sheet posts nothing itself";
}

} // namespace
