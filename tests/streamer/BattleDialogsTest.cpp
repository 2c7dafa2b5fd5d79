// The battle menu's items, the format picker's start bodies and the invite sheet, shown for real over a
// studio stand-in page.
#include "Navigator.h"
#include "RootHost.h"
#include "component/Battle/BattleDialogs.h"
#include "component/Ui.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <gtest/gtest.h>
#include <ostream>

#include "support/PrintQString.h"

namespace {

QJsonObject member(int liveId, int slot, const char *status, const char *nickname)
{
    // The streamer's id is derived from the live's, so 9002 gives 2. The list of opponents uses
    // other ids for the same people: Luna is 5 there and Rafa 6.
    return QJsonObject{{"liveId", liveId}, {"slot", slot}, {"status", status},
                       {"streamer", QJsonObject{{"id", liveId - 9000}, {"nickname", nickname}}}};
}

// Adds a side, 0 or 1, to a member. It is a function of its own because a record without the key
// differs from one with team 0: without it the dialogs have no sides to name.
QJsonObject teamed(int liveId, int slot, const char *status, const char *nickname, int team)
{
    QJsonObject m = member(liveId, slot, status, nickname);
    m.insert("team", team);
    return m;
}

// Each test gets a fresh service and acts as Bruno, whose live is 9001; that is why "9001" is
// passed as the own live throughout. The helpers look at the topmost route alone, so a widget of a
// sheet lying underneath is not found.
class BattleDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::freshService();
        ASSERT_TRUE(service);
        // Put straight into memory without starting a session; TearDown takes it out again so that
        // it doesn't reach other tests.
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
        // The result is not checked here: if no sheet opens in time, the studio page has no
        // buttons, the list stays empty and the caller's comparison fails.
        test::waitUntil([&] { return root.navigator()->depth() > 1; });
        // findChildren walks the object tree, so the order is that of the widgets in the tree, not
        // of their positions. Names starting with "with:" are taken without being listed, since
        // they carry live ids: asking for solo and alone can return solo, with:9002, with:9003,
        // alone.
        for (QPushButton *b : root.navigator()->top()->findChildren<QPushButton *>())
            if (known.contains(b->objectName()) || b->objectName().startsWith("with:"))
                out.append(b->objectName());
        return out;
    }
    // Waits until the top sheet has a visible, enabled widget of this name, then clicks it. The
    // lookup is repeated on each poll, so two taps in a row work even when the first one opens
    // another sheet. Where several rows share a name, such as "call", the first one found is
    // taken, which is the first streamer of the list. A failed wait ends this helper, not the test
    // that called it.
    void tap(const QString &key)
    {
        QWidget *w = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            return root.navigator()->depth() > 1 && (w = root.navigator()->top()->findChild<QWidget *>(key)) != nullptr
                   && w->isVisible() && w->isEnabled();
        }));
        // click() works without a mouse position; other widgets get a real press and release at
        // their centre.
        if (auto *b = qobject_cast<QPushButton *>(w))
            b->click();
        else
            QTest::mouseClick(w, Qt::LeftButton);
    }

    QWidget *top() const { return root.navigator()->top(); }
    template<class T = QWidget>
    T *find(const QString &name) const
    {
        // Null both when the stack is empty and when the top route has no such child, so a test
        // can also use it to check that something was not built.
        return top() ? top()->findChild<T *>(name) : nullptr;
    }
    // The invite sheet open now, once its list has loaded.
    BattleInviteSheet *sheet()
    {
        BattleInviteSheet *s = nullptr;
        // The pointer is set inside the condition, so it is the sheet seen by the last poll. It
        // stays null if none opened.
        test::waitUntil([&] { return (s = find<BattleInviteSheet>("BattleInviteSheet")) != nullptr && s->rows(); });
        return s;
    }
    QList<QWidget *> opponents() const
    {
        // In the order of the list: with Mel on air, rows 0, 1 and 2 are the streamers 5, 6 and 7.
        return top()->findChildren<QWidget *>("opponent");
    }
    QJsonArray bodies(const QString &path) const
    {
        // Keeps the POST requests to exactly this path. Requests to longer paths, such as
        // /live/battle/opponents, are not in the log of /live/battle.
        QJsonArray out;
        for (const QJsonValue &e : service->log(path))
            if (e["method"].toString() == "POST")
                out.append(test::loggedBody(e));
        return out;
    }
    void shot(const QString &name)
    {
        // Lets pending layout and paint events run before the picture is taken.
        QTest::qWait(30);
        test::saveShot(root, "battle", name);
    }
    // A fourth live on air, so that four lives can meet.
    void melOnAir() { service->control("POST", "studio/live", QJsonObject{{"liveId", 9004}, {"status", "LIVE"}}); }

    StandIn *service = nullptr;
    RootHost root{false};
    QWidget *studio = nullptr;
};

// The items depend on the status and on who asked to start. While the battle runs it can be ended;
// an own open request can be cancelled; another live's request can be answered with start until
// this live is in the ready list; after a result both start and end are offered. "leave" is in
// every case.
TEST_F(BattleDialogsTest, MenuItemsFollowTheBattle)
{
    const QJsonArray two{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "ACCEPTED", "Luna")};
    QJsonArray three = two;
    three.append(member(9003, 2, "ACCEPTED", "Rafa"));
    // "by" is the slot of the live that asked, 0 for Bruno and 1 for Luna, while "ready" lists
    // live ids.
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
        // The task starts running at once and pauses with the menu open, so the rows can be read
        // before it is awaited. Awaiting it first would wait for a choice nobody has made yet.
        QCoro::Task<std::optional<QString>> menu = Battle::showBattleMenu(studio, c.battle, "9001");
        EXPECT_EQ(rowKeys(known), c.items);
        // Present in every case, so it closes each menu and the next case starts from depth 1.
        tap("leave");
        const std::optional<QString> chosen = test::await(std::move(menu));
        EXPECT_EQ(chosen, QString("leave"));
    }
    // Dismissed: nothing.
    QCoro::Task<std::optional<QString>> menu = Battle::showBattleMenu(studio, cases.first().battle, "9001");
    // The menu must be open before the pop, otherwise the pop would hit the studio page.
    ASSERT_TRUE(test::waitUntil([&] { return root.navigator()->depth() > 1; }));
    root.navigator()->pop();
    EXPECT_FALSE(test::await(std::move(menu)).has_value());
}

TEST_F(BattleDialogsTest, FormatGivesTheStartBody)
{
    // Rafa declined, so of three members just two count as accepted.
    const QJsonArray two{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "ACCEPTED", "Luna"),
                         member(9003, 2, "DECLINED", "Rafa")};
    // Two accepted lives start at once with an empty body, without a sheet.
    const std::optional<QJsonObject> direct = test::await(Battle::showBattleFormat(studio, {{"members", two}}, "9001"));
    // An empty object is still a value: it means start with nothing to choose. No value at all
    // would mean that the sheet was dismissed.
    EXPECT_EQ(direct, QJsonObject());
    EXPECT_EQ(root.navigator()->depth(), 1);

    const QJsonArray three{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "ACCEPTED", "Luna"),
                           member(9003, 2, "ACCEPTED", "Rafa")};
    const QJsonObject battle{{"members", three}};
    // The key of the tapped row decides the sides. The own live is on side 0 and "with:" names the
    // one live that joins it; the rest go to side 1. So with:9003 gives 9001 and 9003 side 0 and
    // 9002 side 1, while "alone" puts both others on side 1. "solo" sends no teams.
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
    // A random pick carries no streamer id, whereas a named one carries StreamerId as text.
    EXPECT_EQ(test::await(std::move(pick)), (QJsonObject{{"random", true}}));
    pick = BattleInviteSheet::open(studio, "9001", true);
    tap("call");
    EXPECT_EQ(test::await(std::move(pick)), (QJsonObject{{"StreamerId", "5"}}));
    EXPECT_EQ(service->log("/live/battle").size(), 0);

    // A live together with the first available streamer.
    QCoro::Task<std::optional<QJsonObject>> created = BattleInviteSheet::open(studio, "9001");
    // The choice of mode leads to the same sheet's list, where "together" starts with two lives;
    // there a row's own call button invites at once, without a send step.
    tap("together");
    tap("call");
    const std::optional<QJsonObject> battle = test::await(std::move(created));
    const QJsonArray posts = service->log("/live/battle");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(posts.at(0)["body"].toString().toUtf8()).object(),
              (QJsonObject{{"LiveId", "9001"}, {"mode", "together"}, {"StreamerId", "5"}}));
    ASSERT_TRUE(battle);
    // The request names the mode in lower case, the record that comes back in upper case.
    EXPECT_EQ((*battle)["mode"].toString(), "TOGETHER");
    EXPECT_EQ((*battle)["status"].toString(), "INVITED");
}

TEST_F(BattleDialogsTest, LobbyCancelsOrCallsAnotherLiveIntoAFreeSeat)
{
    // One seat of each kind: taken by Bruno, still waiting for Luna's answer, and free again
    // because Rafa declined.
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
    // slot:2 is asked for and must be missing: the seat is free, but a guest may not fill it.
    EXPECT_EQ(rowKeys({"cancel", "slot:2"}), QStringList{"cancel"});
    auto *leave = root.navigator()->top()->findChild<QPushButton *>("cancel");
    ASSERT_TRUE(leave);
    // The row keeps the key "cancel" for a guest, but its text speaks of leaving, not of
    // cancelling the battle.
    EXPECT_EQ(leave->findChildren<SafeText *>().first()->text(), "Sair da batalha");
    tap("cancel");
    EXPECT_FALSE(test::await(std::move(lobby)).has_value());
    // Leaving returns no record, yet it is not silent: the service is told with a decline.
    EXPECT_EQ(service->log("/live/battle/77/decline").size(), 1);

    // The host calls a streamer into the seat of the live that declined (the service's record again:
    // the decline above cancelled it there).
    service->control("POST", "streamer/battle", QJsonObject{{"userId", 99}, {"event", "battle:update"},
                                                             {"payload", QJsonObject{{"battle", hosted}}}});
    lobby = Battle::showBattleLobby(studio, hosted, "9001");
    // slot:1 is absent although Luna hasn't accepted, because an unanswered invitation still holds
    // its seat.
    EXPECT_EQ(rowKeys({"cancel", "slot:1", "slot:2"}), (QStringList{"slot:2", "cancel"}));
    // Opens the pick sheet on top of the lobby. The next tap answers that sheet, and the lobby
    // then posts the pick together with the slot of the row tapped here.
    tap("slot:2");
    tap("call");
    const std::optional<QJsonObject> after = test::await(std::move(lobby));
    const QJsonArray invites = service->log("/live/battle/77/invite");
    ASSERT_EQ(invites.size(), 1);
    // Luna is already invited to this battle, so Rafa is the one the list offers.
    EXPECT_EQ(QJsonDocument::fromJson(invites.at(0)["body"].toString().toUtf8()).object(),
              (QJsonObject{{"StreamerId", "6"}, {"slot", 2}}));
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["id"].toInt(), 77);
    EXPECT_EQ(service->log("/live/battle").size(), 0) << "the pick sheet posts nothing itself";
}

// Walks one open sheet through its modes and formats without sending anything, so that what
// carries over and what is dropped can be seen. The checks build on each other: the picks of one
// step are the starting point of the next, so their order matters.
TEST_F(BattleDialogsTest, InviteSheetChoosesFormatsPicksAndSides)
{
    melOnAir();
    QCoro::Task<std::optional<QJsonObject>> created = BattleInviteSheet::open(studio, "9001");
    BattleInviteSheet *s = sheet();
    ASSERT_TRUE(s);
    // No mode until the user chooses battle or together.
    EXPECT_FALSE(s->mode());
    shot("invite-choice");
    tap("battle");
    EXPECT_EQ(s->mode(), QString("battle"));
    // The battle formats, 1 against 1 chosen; one live at a time.
    QStringList chips;
    for (QAbstractButton *b : find("formats")->findChildren<Chip *>())
        chips << b->text();
    EXPECT_EQ(chips, (QStringList{"1 contra 1", "Cada um por si (3)", "2 contra 1", "Cada um por si (4)", "2 contra 2"}));
    // Format keys read format:lives:kind, so this is two lives without teams.
    EXPECT_TRUE(find<QAbstractButton>("format:2:SOLO")->isChecked());
    EXPECT_TRUE(find("random")->isVisible());
    // With a single seat to fill, the call and random buttons invite directly; the send button and
    // the check boxes belong to the formats with more lives.
    EXPECT_FALSE(find("send")->isVisible());
    EXPECT_EQ(find<SafeText>("help")->text(),
              "Quem receber mais moedas em presentes durante a batalha vence. Quem assiste as duas lives vê vocês lado a lado.");
    ASSERT_EQ(opponents().size(), 3);
    EXPECT_FALSE(opponents()[0]->findChild<QCheckBox *>("pick")->isVisible());

    tap("format:4:TEAMS");
    EXPECT_EQ(s->format(), BattleFormat(4, "TEAMS"));
    EXPECT_TRUE(find<QAbstractButton>("format:4:TEAMS")->isChecked());
    EXPECT_FALSE(find<QAbstractButton>("format:2:SOLO")->isChecked());
    EXPECT_EQ(find<SafeText>("help")->text(), "Escolha até 3 lives e o time de cada uma. As vagas que sobrarem são sorteadas.");
    const auto label = [&] { return find<GradientButton>("send")->params().label; };
    // The number is what is left to draw: lives of the format, less the inviter, less the picks.
    // Here 4 - 1 - 0 = 3; with two picks it becomes 1, and with three the bracket disappears.
    EXPECT_EQ(label(), "Enviar convites (3 sorteados)");

    // The first pick starts with the inviter, later ones against; a tap on the row toggles it too.
    const QList<QWidget *> rows = opponents();
    // These row widgets are used to the end of the test, across changes of format and mode. That
    // holds as long as the sheet updates its rows in place and doesn't rebuild them.
    rows[0]->findChild<QCheckBox *>("pick")->click();
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(8, rows[1]->height() / 2));
    EXPECT_EQ(s->picked(), (QStringList{"5", "6"}));
    // Side 0 is with the inviter, side 1 against.
    EXPECT_EQ(s->teams(), (QMap<QString, int>{{"5", 0}, {"6", 1}}));
    EXPECT_TRUE(rows[0]->findChild<QPushButton *>("with")->isChecked());
    EXPECT_TRUE(rows[1]->findChild<QPushButton *>("against")->isChecked());
    // The side buttons belong to picked rows; this one is not picked.
    EXPECT_FALSE(rows[2]->findChild<QWidget *>("sides")->isVisible());
    EXPECT_EQ(label(), "Enviar convites (1 sorteados)");
    // Removing the only mate: the next pick is again the first-of-its-kind only when it is the only one.
    rows[0]->findChild<QCheckBox *>("pick")->click();
    rows[1]->findChild<QCheckBox *>("pick")->click();
    EXPECT_TRUE(s->picked().isEmpty());
    rows[2]->findChild<QCheckBox *>("pick")->click();
    EXPECT_EQ(s->teams(), (QMap<QString, int>{{"7", 0}}));
    rows[0]->findChild<QCheckBox *>("pick")->click();
    rows[1]->findChild<QCheckBox *>("pick")->click();
    // The map is sorted by id and says nothing about the order. The picks were made as 7, 5, 6,
    // and the next format change depends on that.
    EXPECT_EQ(s->teams(), (QMap<QString, int>{{"7", 0}, {"5", 1}, {"6", 1}}));
    EXPECT_EQ(label(), "Enviar convites");
    shot("invite-battle-picks");

    // Three picks in a format of three lives: the last pick and its side go.
    tap("format:3:TEAMS");
    // Three lives leave two seats, so 7, 5, 6 is cut to 7, 5. The cut goes by the order of
    // picking, not by the order of the rows, or 7 would have gone.
    EXPECT_EQ(s->picked(), (QStringList{"7", "5"}));
    EXPECT_EQ(s->teams(), (QMap<QString, int>{{"7", 0}, {"5", 1}}));
    // No open seat left: an unpicked row can't be ticked, by its box or by a tap.
    EXPECT_TRUE(rows[0]->findChild<QCheckBox *>("pick")->isEnabled());
    // Streamer 5 in row 0 is picked and stays enabled so that it can be unticked; row 1 is 6,
    // which has just been dropped.
    EXPECT_FALSE(rows[1]->findChild<QCheckBox *>("pick")->isEnabled());
    // Clicks near the row's left edge, on the row and not on its box, which tests the limit apart
    // from the disabled box.
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(8, rows[1]->height() / 2));
    EXPECT_EQ(s->picked(), (QStringList{"7", "5"}));

    // Back to the choice, then lives together: its own chips and texts, the picks gone.
    tap("back");
    EXPECT_FALSE(s->mode());
    tap("together");
    EXPECT_TRUE(s->picked().isEmpty());
    chips.clear();
    for (QAbstractButton *b : find("formats")->findChildren<Chip *>())
        chips << b->text();
    EXPECT_EQ(chips, (QStringList{"2 lives", "3 lives", "4 lives"}));
    EXPECT_EQ(find<GradientButton>("random")->params().label, "Sortear uma live");
    // Lives together use the same keys as battles, with the kind SOLO.
    tap("format:3:SOLO");
    EXPECT_EQ(find<SafeText>("help")->text(), "Escolha até 2 lives. As vagas que sobrarem são sorteadas.");
    rows[1]->findChild<QCheckBox *>("pick")->click();
    EXPECT_FALSE(rows[1]->findChild<QWidget *>("sides")->isVisible()) << "no sides without teams";
    shot("invite-together");
    root.resize(1280, 800);
    shot("invite-together-wide");
    root.resize(480, 860);
    // Closing the sheet ends the waiting task without a value.
    root.navigator()->pop();
    EXPECT_FALSE(test::await(std::move(created)));
    EXPECT_TRUE(bodies("/live/battle").isEmpty());
}

// Checks the one request that invites several lives. Its invites number one less than the format's
// lives: the picks in their order, then random entries for the seats left. Four lives with one
// pick give streamer 5 and two random ones. Without teams each entry has side 1, even the first
// pick, which would start on side 0 in a format with teams.
TEST_F(BattleDialogsTest, InviteSheetSendsTheSeveralLivesBody)
{
    melOnAir();
    struct Case
    {
        const char *name;
        const char *mode;
        const char *format;
        QStringList picks;      // streamer ids, in pick order
        QStringList againstAll; // picks switched to "Contra"
        QString button;
        QJsonObject body;
    };
    const QList<Case> cases = {
        {"4 each for itself with one pick", "battle", "format:4:SOLO", {"5"}, {}, "Enviar convites (2 sorteados)",
         QJsonObject{{"LiveId", "9001"}, {"mode", "battle"}, {"kind", "solo"},
                     {"invites", QJsonArray{QJsonObject{{"StreamerId", "5"}, {"team", 1}}, QJsonObject{{"random", true}, {"team", 1}},
                                            QJsonObject{{"random", true}, {"team", 1}}}}}},
        {"3 in teams, both against", "battle", "format:3:TEAMS", {"5", "6"}, {"5"}, "Enviar convites",
         QJsonObject{{"LiveId", "9001"}, {"mode", "battle"}, {"kind", "teams"},
                     {"invites", QJsonArray{QJsonObject{{"StreamerId", "5"}, {"team", 1}}, QJsonObject{{"StreamerId", "6"}, {"team", 1}}}}}},
        {"together with 3 lives", "together", "format:3:SOLO", {}, {}, "Enviar convites (2 sorteados)",
         QJsonObject{{"LiveId", "9001"}, {"mode", "together"}, {"kind", "solo"},
                     {"invites", QJsonArray{QJsonObject{{"random", true}, {"team", 1}}, QJsonObject{{"random", true}, {"team", 1}}}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the log, so that exactly one request is found for this case. Mel has to go on
        // air again afterwards.
        service->reset();
        melOnAir();
        QCoro::Task<std::optional<QJsonObject>> created = BattleInviteSheet::open(studio, "9001");
        BattleInviteSheet *s = sheet();
        ASSERT_TRUE(s);
        tap(c.mode);
        tap(c.format);
        // Comes after the format, because that sets how many picks fit and whether they get sides.
        for (const QString &id : c.picks)
            s->toggle(id);
        // Starts from the sides given on picking: in the teams case 5 is on side 0 and 6 on side
        // 1, so switching 5 puts both against the inviter.
        for (const QString &id : c.againstAll)
            for (QWidget *row : opponents())
                if (row->property("streamerId").toString() == id)
                    row->findChild<QPushButton *>("against")->click();
        EXPECT_EQ(find<GradientButton>("send")->params().label, c.button);
        tap("send");
        const std::optional<QJsonObject> battle = test::await(std::move(created));
        const QJsonArray sent = bodies("/live/battle");
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.at(0).toObject(), c.body);
        ASSERT_TRUE(battle);
        EXPECT_EQ((*battle)["status"].toString(), "INVITED");
        // The inviter is a member as well: three invites make four members.
        EXPECT_EQ((*battle)["members"].toArray().size(), c.body["invites"].toArray().size() + 1);
    }
}

// First come splits that are stopped on the sheet with a notice, then a valid one that the service
// turns down. In both the sheet stays open with its picks, so the user can correct them and send
// again.
TEST_F(BattleDialogsTest, InviteSheetRefusesSidesThatDoNotFit)
{
    QCoro::Task<std::optional<QJsonObject>> created = BattleInviteSheet::open(studio, "9001");
    BattleInviteSheet *s = sheet();
    ASSERT_TRUE(s);
    tap("battle");
    struct Case
    {
        const char *format;
        QList<int> sides; // of the two picks
        QString error;
    };
    // Both picks with the inviter make a side of three. Two against two needs exactly one mate;
    // two against one allows one mate, or none with both picks on the other side.
    const QList<Case> cases = {
        {"format:4:TEAMS", {0, 0}, "No 2 contra 2, escolha 1 pessoa para o seu time e 2 contra."},
        {"format:3:TEAMS", {0, 0}, "No 2 contra 1, escolha 1 pessoa para o seu time e 1 contra, ou 2 contra você."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        tap(c.format);
        // toggle() would remove a pick that is already there, and the second case still has those
        // of the first.
        for (const QString &id : QStringList{"5", "6"})
            if (!s->picked().contains(id))
                s->toggle(id);
        // Both with the inviter, chosen on the rows' own buttons.
        for (QWidget *row : opponents())
            if (QPushButton *with = row->findChild<QPushButton *>("with"); with && with->isVisible())
                with->click();
        EXPECT_EQ(s->teams(), (QMap<QString, int>{{"5", 0}, {"6", 0}}));
        tap("send");
        EXPECT_TRUE(test::waitUntil([&] { return test::noticeText(root) == c.error; }));
        // Hidden so that the next case waits for its own notice.
        root.notices()->hideCurrent();
        // The sheet doesn't stay busy, and the empty log below shows that the refusal happened
        // before any request.
        EXPECT_FALSE(s->busy());
    }
    EXPECT_TRUE(bodies("/live/battle").isEmpty());

    // A failed invitation keeps the sheet with its picks; while it is sent everything waits.
    service->scriptJson("POST", "/live/battle", 409, QJsonObject{{"$error", QJsonObject{{"msg", "Não deu."}}}}, 400);
    // One with and one against is a valid two against one, so this time the request goes out and
    // meets the scripted refusal.
    s->setSide("6", 1);
    tap("send");
    ASSERT_TRUE(test::waitUntil([&] { return s->busy() == QString("many"); }));
    EXPECT_TRUE(find<GradientButton>("send")->params().busy);
    EXPECT_FALSE(find<QAbstractButton>("format:2:SOLO")->isEnabled());
    EXPECT_FALSE(find("back")->isEnabled());
    for (QWidget *row : opponents()) {
        EXPECT_FALSE(row->findChild<QCheckBox *>("pick")->isEnabled());
        EXPECT_FALSE(row->findChild<QPushButton *>("against")->isEnabled());
    }
    // Called directly, past the disabled check box: the method itself must refuse changes while a
    // request is under way.
    s->toggle("5");
    EXPECT_EQ(s->picked(), (QStringList{"5", "6"})) << "nothing changes while sending";
    ASSERT_TRUE(test::waitUntil([&] { return !s->busy(); }));
    // The text is the msg from the service's error reply, shown as it came.
    EXPECT_EQ(test::noticeText(root), "Não deu.");
    EXPECT_EQ(s->picked(), (QStringList{"5", "6"}));
    // The same object as before the failure: the sheet was not closed and opened again.
    EXPECT_EQ(find<BattleInviteSheet>("BattleInviteSheet"), s);
    root.navigator()->pop();
    EXPECT_FALSE(test::await(std::move(created)));
}

// When used to fill one open seat, the sheet starts in battle mode and offers no way to change it.
// The second half gives it an empty list, where the text depends on the mode.
TEST_F(BattleDialogsTest, InviteSheetInPickOnlyModeAndEmptyLists)
{
    QCoro::Task<std::optional<QJsonObject>> pick = BattleInviteSheet::open(studio, "9001", true);
    BattleInviteSheet *s = sheet();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->mode(), QString("battle"));
    // Back and the formats are not built at all, whereas the "battle" choice exists but is hidden;
    // hence the two kinds of check.
    EXPECT_FALSE(find("back"));
    EXPECT_FALSE(find("formats"));
    EXPECT_FALSE(find("battle")->isVisible());
    EXPECT_EQ(find<SafeText>("title")->text(), "Chamar outra pessoa");
    EXPECT_EQ(find<SafeText>("help")->text(), "Escolha quem entra na vaga aberta.");
    shot("invite-pick-only");
    root.navigator()->pop();
    EXPECT_FALSE(test::await(std::move(pick)));

    // Nobody on air: the empty-list text of each mode.
    service->scriptJson("GET", "/live/battle/opponents", 200, QJsonObject{{"rows", QJsonArray()}});
    QCoro::Task<std::optional<QJsonObject>> created = BattleInviteSheet::open(studio, "9001");
    ASSERT_TRUE(sheet());
    tap("battle");
    EXPECT_EQ(find<SafeText>("empty")->text(), "Ninguém disponível para batalha agora. Tente daqui a pouco.");
    tap("back");
    tap("together");
    ASSERT_TRUE(test::waitUntil([&] {
        // Looked up again on each poll and tested for null, so the wait copes with a label that is
        // replaced or not there yet.
        auto *e = find<SafeText>("empty");
        return e && e->text() == "Ninguém disponível agora. Tente daqui a pouco.";
    }));
    root.navigator()->pop();
    EXPECT_FALSE(test::await(std::move(created)));
    EXPECT_TRUE(bodies("/live/battle").isEmpty());
}

TEST_F(BattleDialogsTest, LobbySendsNullForASeatThatDoesNotParse)
{
    const QJsonArray members{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "INVITED", "Luna"),
                             QJsonObject{{"liveId", 9003}, {"slot", "x"}, {"status", "EXPIRED"},
                                         {"streamer", QJsonObject{{"id", 6}, {"nickname", "Rafa"}}}}};
    const QJsonObject hosted{{"id", 78}, {"status", "INVITED"}, {"size", 3}, {"host", 9001}, {"members", members}};
    service->control("POST", "streamer/battle", QJsonObject{{"userId", 99}, {"event", "battle:update"},
                                                             {"payload", QJsonObject{{"battle", hosted}}}});
    QCoro::Task<std::optional<QJsonObject>> lobby = Battle::showBattleLobby(studio, hosted, "9001");
    // The row's key takes the slot as it stands in the record, "x", while the request needs a
    // number and gets null instead. An expired invitation frees its seat just as a declined one
    // does.
    tap("slot:x");
    tap("random");
    const std::optional<QJsonObject> after = test::await(std::move(lobby));
    const QJsonArray sent = bodies("/live/battle/78/invite");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).toObject(), (QJsonObject{{"random", true}, {"slot", QJsonValue::Null}}));
    ASSERT_TRUE(after);
    // The seat that had expired is waiting for an answer again in the record that comes back.
    EXPECT_EQ((*after)["members"][2]["status"].toString(), "INVITED");
}

// A row's text joins the member's status and the side as the viewer sees it; the viewer's own row
// says "Você" in place of a status. For Bruno on team 0, Luna's team 0 reads "Seu time"; for Rafa
// on team 1 the same Luna is an opponent. Declined and left seats can be refilled, by the host
// alone.
TEST_F(BattleDialogsTest, LobbyRowsShowStatusesAndSides)
{
    const QJsonArray members{teamed(9001, 0, "ACCEPTED", "Bruno", 0), teamed(9002, 1, "INVITED", "Luna", 0),
                             teamed(9003, 2, "DECLINED", "Rafa", 1), teamed(9004, 3, "LEFT", "Mel", 1)};
    const QJsonObject battle{{"id", 79}, {"status", "INVITED"}, {"kind", "TEAMS"}, {"size", 4}, {"host", 9001}, {"members", members}};
    struct Case
    {
        const char *name;
        QString liveId;
        QStringList states;
        QStringList keys;
    };
    const QList<Case> cases = {
        {"host", "9001", {"Você · Seu time", "Esperando resposta... · Seu time", "Recusou · Time adversário", "Saiu · Time adversário"},
         {"slot:2", "slot:3", "cancel"}},
        {"guest", "9003", {"Aceitou · Time adversário", "Esperando resposta... · Time adversário", "Você · Seu time", "Saiu · Seu time"},
         {"cancel"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<std::optional<QJsonObject>> lobby = Battle::showBattleLobby(studio, battle, c.liveId);
        EXPECT_EQ(rowKeys({"slot:1", "slot:2", "slot:3", "cancel"}), c.keys);
        // Comes from size and kind: four lives in TEAMS.
        EXPECT_EQ(find<SafeText>("title")->text(), "2 contra 2");
        QStringList states;
        for (SafeText *t : top()->findChildren<SafeText *>("memberState"))
            states << t->text();
        EXPECT_EQ(states, c.states);
        shot(QStringLiteral("lobby-") + c.name);
        root.navigator()->pop();
        EXPECT_FALSE(test::await(std::move(lobby)));
    }
}

// The wording is worked out from the record. A half minute rounds up, so 90 seconds read 2 min and
// 150 read 3; without seconds the text says 5. A request in the record counts before the battle's
// own kind and teams, and a winner turns the title into a rematch. There is one picture for each
// member other than the viewer.
TEST_F(BattleDialogsTest, InvitationDialogsReadTheRecord)
{
    const QJsonArray four{teamed(9002, 0, "ACCEPTED", "Luna", 0), teamed(9001, 1, "INVITED", "Bruno", 1),
                          teamed(9003, 2, "ACCEPTED", "Rafa", 0), teamed(9004, 3, "INVITED", "Mel", 1)};
    const QJsonArray three{member(9002, 0, "ACCEPTED", "Luna"), member(9001, 1, "ACCEPTED", "Bruno"),
                           member(9003, 2, "ACCEPTED", "Rafa")};
    struct Case
    {
        const char *name;
        QJsonObject battle;
        std::optional<QJsonObject> from;
        QString title, text, format, teams;
        int pictures;
    };
    const QList<Case> cases = {
        {"two lives", {{"id", 1}, {"seconds", 90}, {"members", QJsonArray{member(9002, 0, "ACCEPTED", "Luna"), member(9001, 1, "INVITED", "Bruno")}}},
         {}, "Convite para batalha", "Luna chamou você para uma batalha de 2 min.", "", "", 1},
        {"four lives in teams", {{"id", 2}, {"size", 4}, {"kind", "TEAMS"}, {"members", four}}, {}, "Convite para batalha",
         "Luna chamou você para uma batalha de 5 min.", "2 contra 2", "Seu time: Mel · contra Luna e Rafa", 3},
        {"together, three lives", {{"id", 3}, {"size", 3}, {"mode", "TOGETHER"}, {"members", three}}, {}, "Convite para live juntos",
         "Luna chamou você para fazer live juntos com 3 lives.", "", "", 2},
        {"a start request of three without teams", {{"id", 4}, {"kind", "SOLO"}, {"members", three},
                                                    {"request", QJsonObject{{"by", 0}, {"kind", "TEAMS"}}}},
         QJsonObject{{"nickname", "Luna"}}, "Batalha", "Luna quer começar uma batalha de 5 min.", "2 contra 1", "", 2},
        {"a rematch of three with teams", {{"id", 5}, {"winner", 9002}, {"seconds", 150}, {"members", three},
                                           {"request", QJsonObject{{"by", 0}, {"kind", "TEAMS"},
                                                                   {"teams", QJsonObject{{"9001", 0}, {"9002", 1}, {"9003", 1}}}}}},
         QJsonObject{{"nickname", "Luna"}}, "Revanche", "Luna quer uma revanche de 3 min.", "2 contra 1",
         "Você sozinho contra Luna e Rafa", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<bool> ask = Battle::showBattleInvite(studio, c.battle, "9001", c.from);
        QWidget *d = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (d = Battle::openBattleAsk()) != nullptr; }));
        // A label that was not built counts as empty text, so an expected "" means that there is
        // nothing to read, built or not.
        const auto textOf = [&](const char *name) {
            auto *t = d->findChild<SafeText *>(name);
            return t ? t->text() : QString();
        };
        EXPECT_EQ(textOf("askTitle"), c.title);
        EXPECT_EQ(textOf("askText"), c.text);
        EXPECT_EQ(textOf("askFormat"), c.format);
        EXPECT_EQ(textOf("askTeams"), c.teams);
        EXPECT_EQ(d->findChildren<Avatar *>("askPicture").size(), c.pictures);
        shot(QStringLiteral("ask-") + QString(c.name).replace(' ', '-'));
        d->findChild<QPushButton *>("accept")->click();
        EXPECT_TRUE(test::await(std::move(ask)));
    }
}

// Covers the two ways an invitation ends without an answer, its time-out and a close by battle id.
// Both give false, the same as a refusal.
TEST_F(BattleDialogsTest, InvitationClosesAfterItsTimeOrFromOutside)
{
    QList<std::pair<int, std::function<void()>>> clock;
    // Records the delay and the callback without running a real timer, so the test decides when
    // the time is up.
    Battle::setAskTimer([&](QObject *, int ms, std::function<void()> fn) { clock.append({ms, std::move(fn)}); });
    const QJsonObject first{{"id", 77}, {"members", QJsonArray{member(9002, 0, "ACCEPTED", "Luna"), member(9001, 1, "INVITED", "Bruno")}}};

    // Unanswered: the 29-second time-out refuses it; closing that battle later reaches nothing.
    QCoro::Task<bool> ask = Battle::showBattleInvite(studio, first, "9001");
    ASSERT_TRUE(test::waitUntil([] { return Battle::openBattleAsk() != nullptr; }));
    ASSERT_EQ(clock.size(), 1);
    EXPECT_EQ(clock[0].first, 29000);
    // Runs the time-out by hand, with no wait of 29 seconds.
    clock[0].second();
    EXPECT_FALSE(test::await(std::move(ask)));
    EXPECT_EQ(Battle::openBattleAsk(), nullptr);
    Battle::closeBattleAsk(77);

    // Another battle's id leaves the dialog alone; the number matches its decimal text.
    QJsonObject second = first;
    second["id"] = "78";
    ask = Battle::showBattleInvite(studio, second, "9001");
    ASSERT_TRUE(test::waitUntil([] { return Battle::openBattleAsk() != nullptr; }));
    Battle::closeBattleAsk(77);
    // "7" is the beginning of "78" but another id: the whole text has to match.
    Battle::closeBattleAsk("7");
    // Gives a wrong close time to take effect before the dialog is checked.
    QTest::qWait(20);
    EXPECT_NE(Battle::openBattleAsk(), nullptr);
    Battle::closeBattleAsk(78);
    EXPECT_FALSE(test::await(std::move(ask)));
    // Its time-out, after it closed, does nothing.
    clock.last().second();
    // The recorder refers to the local list, so it must be removed before the test returns.
    Battle::setAskTimer({});
    EXPECT_EQ(root.navigator()->depth(), 1);
}

// Ending a battle is up to its host, while a rematch can be started by others too: with host 9002,
// Bruno gets no "end" but keeps "start" after a result. The head names and pictures the other
// members, leaving out the own live.
TEST_F(BattleDialogsTest, MenuHeaderAndManagement)
{
    const QJsonArray three{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "ACCEPTED", "Luna"),
                           member(9003, 2, "ACCEPTED", "Rafa")};
    struct Case
    {
        const char *name;
        QJsonObject battle;
        QStringList items;
        QString subtitle;
    };
    // A running battle's subtitle adds its format, which needs the kind and the number of members:
    // three without a kind read "Cada um por si (3)", three in TEAMS "2 contra 1". After a result
    // the format is dropped.
    const QList<Case> cases = {
        {"running, the host", {{"id", 1}, {"status", "ACTIVE"}, {"host", 9001}, {"members", three}},
         {"end", "leave"}, "Batalha valendo · Cada um por si (3)"},
        {"running, not the host", {{"id", 1}, {"status", "ACTIVE"}, {"kind", "TEAMS"}, {"host", 9002}, {"members", three}},
         {"leave"}, "Batalha valendo · 2 contra 1"},
        {"result, may manage", {{"id", 1}, {"status", "RESULT"}, {"host", 9001}, {"winner", 9002}, {"members", three}},
         {"start", "end", "leave"}, "Conectados"},
        {"result, may not", {{"id", 1}, {"status", "RESULT"}, {"host", 9002}, {"winner", 9002}, {"members", three}},
         {"start", "leave"}, "Conectados"},
    };
    const QStringList known{"start", "cancel", "end", "leave"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<std::optional<QString>> menu = Battle::showBattleMenu(studio, c.battle, "9001");
        EXPECT_EQ(rowKeys(known), c.items);
        EXPECT_EQ(find<SafeText>("menuTitle")->text(), "Luna e Rafa");
        EXPECT_EQ(find<SafeText>("menuSubtitle")->text(), c.subtitle);
        EXPECT_EQ(find("menuHead")->findChildren<Avatar *>().size(), 2);
        if (c.items.contains("start")) {
            auto *start = find<QPushButton>("start");
            EXPECT_EQ(start->findChildren<SafeText *>().first()->text(), "Revanche");
        }
        EXPECT_EQ(find<QPushButton>("leave")->findChildren<SafeText *>().first()->text(), "Sair da batalha");
        // Turns the case's name into a file name: "running, the host" becomes
        // menu-running-the-host.
        shot(QStringLiteral("menu-") + QString(c.name).replace(' ', '-').remove(','));
        tap("leave");
        EXPECT_EQ(test::await(std::move(menu)), QString("leave"));
    }
    root.resize(1280, 800);
    QCoro::Task<std::optional<QString>> menu = Battle::showBattleMenu(studio, cases[0].battle, "9001");
    // Until the menu is on top, find() would search the studio page.
    ASSERT_TRUE(test::waitUntil([&] { return find("menuHead") != nullptr; }));
    shot("menu-wide");
    root.navigator()->pop();
    EXPECT_FALSE(test::await(std::move(menu)));
}

// With four lives the sides are two and two, so there is one row for each possible mate and no
// "alone". With three, "alone" appears and means one against two.
TEST_F(BattleDialogsTest, FormatSheetForFourLives)
{
    const QJsonArray four{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "ACCEPTED", "Luna"),
                          member(9003, 2, "ACCEPTED", "Rafa"), member(9004, 3, "ACCEPTED", "Mel")};
    QCoro::Task<std::optional<QJsonObject>> sheet = Battle::showBattleFormat(studio, {{"members", four}}, "9001");
    EXPECT_EQ(rowKeys({"solo", "alone"}), (QStringList{"solo", "with:9002", "with:9003", "with:9004"}));
    EXPECT_EQ(find<QPushButton>("solo")->findChildren<SafeText *>().first()->text(), "Cada um por si (4)");
    // The first text of a row is its title and the last its explanation, so these checks depend on
    // the order in which the row builds its labels.
    EXPECT_EQ(find<QPushButton>("with:9003")->findChildren<SafeText *>().last()->text(), "Seu time: Rafa");
    shot("format-4");
    tap("with:9004");
    EXPECT_EQ(test::await(std::move(sheet)),
              (QJsonObject{{"kind", "teams"}, {"teams", QJsonObject{{"9001", 0}, {"9002", 1}, {"9003", 1}, {"9004", 0}}}}));

    const QJsonArray three{member(9001, 0, "ACCEPTED", "Bruno"), member(9002, 1, "ACCEPTED", "Luna"),
                           member(9003, 2, "ACCEPTED", "Rafa")};
    sheet = Battle::showBattleFormat(studio, {{"members", three}}, "9001");
    ASSERT_TRUE(test::waitUntil([&] { return find("alone") != nullptr; }));
    EXPECT_EQ(find<QPushButton>("alone")->findChildren<SafeText *>().last()->text(), "Você sozinho contra Luna e Rafa");
    shot("format-3");
    // The sheet stays open through the resize, so the wide picture shows it laid out again, not a
    // new one.
    root.resize(1280, 800);
    shot("format-3-wide");
    root.navigator()->pop();
    EXPECT_FALSE(test::await(std::move(sheet)));
}

} // namespace
