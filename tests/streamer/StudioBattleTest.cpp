// The studio's answers to battle invitations, start requests and updates, with the real dialogs, the
// realtime socket and the stand-in's battle records.
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "activity/live/StudioBattle.h"
#include "component/Battle/BattleDialogs.h"
#include "component/Ui.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Realtime.h"

#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Checks how StudioBattle reacts to invitations, to requests for a start or rematch, and to
// updates. The unit is given callbacks into the fixture: it reads and replaces the current battle
// there and hands over its notices, while it keeps the pending invitation in its own invite field.
// Events arrive either over the realtime socket, after onAir has subscribed, or by direct calls to
// the handlers. Where a dialog opens, the test answers it or lets it end, then looks in the
// service's log for the resulting accept, decline or start post.
struct Streamer
{
    int userId;
    int liveId;
    const char *nickname;
};
const Streamer kBruno{2, 9001, "Bruno Lima"}; // the studio's own streamer
const Streamer kLuna{5, 9002, "Luna Alves"};
const Streamer kRafa{6, 9003, "Rafa Costa"};
const Streamer kMel{7, 9004, "Mel Ferreira"};

// Builds one entry of a battle's member list. The status here belongs to that live alone and is
// separate from the status of the battle.
QJsonObject member(const Streamer &s, int slot, const char *status)
{
    return QJsonObject{{"liveId", s.liveId}, {"slot", slot}, {"status", status},
                       {"streamer", QJsonObject{{"id", s.userId}, {"nickname", s.nickname}, {"pictureUrl", ""}}}};
}

// Luna is the host unless another live id is passed, so by default the studio is a guest who was
// invited.
QJsonObject battle(int id, const char *status, const QJsonArray &members, int host = kLuna.liveId)
{
    return QJsonObject{{"id", id}, {"status", status}, {"host", host}, {"members", members}};
}

// Works on its own copy, so shared sample battles stay unchanged. An existing key is overwritten,
// a new one added.
QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &value)
{
    o.insert(key, value);
    return o;
}

class StudioBattleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::freshService();
        ASSERT_TRUE(service);
        Api::securityToken = "demo-streamer-bruno";
        root.resize(480, 860);
        root.navigator()->push(new QWidget);
        studio = new QWidget;
        root.navigator()->push(studio);
        root.show();
        // The callbacks capture the fixture, so a test can set current before an event and read
        // it, together with notices, afterwards.
        unit = new StudioBattle({.context = studio,
                                 .liveId = [] { return QString::number(kBruno.liveId); },
                                 .battle = [this] { return current; },
                                 .setBattle = [this](std::optional<QJsonObject> b) { current = std::move(b); },
                                 .changed = [this] { ++changes; },
                                 .notice = [this](const QString &t) { notices.append(t); }},
                                studio);
    }
    void TearDown() override
    {
        // The handlers are registered in static state and would otherwise stay subscribed for the
        // next test.
        for (const auto &[event, id] : listeners)
            Realtime::off(event, id);
        Realtime::close();
        Api::securityToken.reset();
    }
    // The studio's subscriptions while on air.
    void onAir()
    {
        // QPointer turns null when the unit is destroyed, so an event that arrives later is
        // dropped instead of reaching a dead object.
        QPointer<StudioBattle> target(unit);
        listeners.append({"battle:invite", Realtime::on("battle:invite", [target](const QJsonValue &p) {
                              if (target)
                                  target->onBattleInvite(p);
                          })});
        listeners.append({"battle:request", Realtime::on("battle:request", [target](const QJsonValue &p) {
                              if (target)
                                  target->onBattleRequest(p);
                          })});
        listeners.append({"battle:update", Realtime::on("battle:update", [target](const QJsonValue &p) {
                              if (target)
                                  target->onBattleUpdate(p);
                          })});
        Realtime::connect();
        // The socket has to be up before a test sends anything, or the event would have no
        // connection to travel on.
        ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    }
    void send(const char *event, const QJsonObject &payload)
    {
        const QJsonObject r = service->control("POST", "streamer/battle",
                                               QJsonObject{{"userId", kBruno.userId}, {"event", event}, {"payload", payload}})
                                  .toObject();
        // A fatal assertion in a helper leaves only the helper; the test goes on and then stops at
        // its own check for the dialog.
        ASSERT_EQ(r["count"].toInt(), 1);
    }
    // The event crosses a socket before the dialog opens, so this polls for it and returns null
    // when the wait runs out.
    QWidget *dialog() const
    {
        QWidget *d = nullptr;
        test::waitUntil([&] { return (d = Battle::openBattleAsk()) != nullptr; });
        return d;
    }
    static QString textOf(QWidget *d, const char *name) { return d->findChild<SafeText *>(name)->text(); }
    // For example, posts(801, "accept") returns the requests logged for "/live/battle/801/accept".
    QJsonArray posts(int battleId, const char *action)
    {
        return service->log(QStringLiteral("/live/battle/%1/%2").arg(battleId).arg(action));
    }
    // The banner shown by the root view, as opposed to notices, which collects what the unit
    // reports through its callback.
    QString rootNotice() const { return test::noticeText(root); }

    StandIn *service = nullptr;
    RootHost root{false};
    QWidget *studio = nullptr;
    StudioBattle *unit = nullptr;
    std::optional<QJsonObject> current;
    int changes = 0;
    QStringList notices;
    QList<std::pair<QString, Realtime::HandlerId>> listeners;
};

// Each answer must lead to exactly one post. The invitation is kept only after an acceptance that
// still leaves the battle waiting for others.
TEST_F(StudioBattleTest, InvitationsAreAnsweredAndPosted)
{
    onAir();
    enum class Answer { accept, refuse, timeOut };
    struct Case
    {
        const char *name;
        Answer answer;
        int size;
        const char *action;
        bool forming; // the studio keeps the invitation
    };
    const QList<Case> cases = {
        {"accepted, still forming", Answer::accept, 3, "accept", true},
        {"accepted, starts at once", Answer::accept, 2, "accept", false},
        {"refused", Answer::refuse, 3, "decline", false},
        {"left unanswered", Answer::timeOut, 3, "decline", false},
    };
    int id = 800;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case, 801 to 804, keeps the log counts apart without clearing the log.
        ++id;
        // The first case leaves an accepted invitation behind, which must not carry over into the
        // next one.
        unit->invite.reset();
        QJsonArray members{member(kLuna, 0, "ACCEPTED"), member(kBruno, 1, "INVITED")};
        // With size 3 Rafa is still invited after Bruno accepts, so the battle keeps forming. With
        // size 2 Luna has already accepted, and Bruno's yes completes it.
        if (c.size > 2)
            members.append(member(kRafa, 2, "INVITED"));
        send("battle:invite", QJsonObject{{"battle", with(battle(id, "INVITED", members), "size", c.size)}});
        QWidget *d = dialog();
        ASSERT_TRUE(d);
        EXPECT_EQ(textOf(d, "askTitle"), "Convite para batalha");
        // The payload has no "seconds", so the text falls back to 5 minutes.
        EXPECT_EQ(textOf(d, "askText"), "Luna Alves chamou você para uma batalha de 5 min.");
        if (c.answer == Answer::accept && c.size > 2) {
            QTest::qWait(30);
            test::saveShot(root, "streamer", "battle-invite");
        }
        auto *timer = d->findChild<QTimer *>("battleAskTimer");
        ASSERT_TRUE(timer);
        EXPECT_TRUE(timer->isActive());
        // The dialog gives the streamer 29 seconds; when they run out, the outcome is the same
        // "decline" post as a refusal.
        EXPECT_EQ(timer->interval(), 29000);
        switch (c.answer) {
        case Answer::accept: d->findChild<QPushButton *>("accept")->click(); break;
        case Answer::refuse: d->findChild<QPushButton *>("refuse")->click(); break;
        case Answer::timeOut: timer->start(0); break; // the expiry, without waiting for it
        }
        ASSERT_TRUE(test::waitUntil([&] { return posts(id, c.action).size() == 1; }));
        // The opposite action must not have been posted as well, for instance by the dialog's
        // closing after a click.
        EXPECT_EQ(posts(id, c.action == QLatin1String("accept") ? "decline" : "accept").size(), 0);
        EXPECT_EQ(Battle::openBattleAsk(), nullptr);
        if (c.forming) {
            ASSERT_TRUE(test::waitUntil([&] { return unit->invite.has_value(); }));
            EXPECT_EQ((*unit->invite)["id"].toInt(), id);
            // The event said "INVITED" for Bruno at index 1, so the copy that is kept is newer
            // than the one received.
            EXPECT_EQ((*unit->invite)["members"][1]["status"].toString(), "ACCEPTED");
        } else {
            // Nothing signals that an invitation was not kept, so a short pause gives a late reply
            // the chance to set it wrongly.
            QTest::qWait(20);
            EXPECT_FALSE(unit->invite.has_value());
        }
    }
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(StudioBattleTest, InvitationsThatCannotBeAnsweredAreIgnored)
{
    const QJsonObject valid = battle(810, "INVITED", {member(kLuna, 0, "ACCEPTED"), member(kBruno, 1, "INVITED")});
    // Payloads of the wrong shape, given to both handlers, must end without a dialog.
    const QList<std::pair<const char *, QJsonValue>> malformed = {
        {"no map", QJsonValue("x")},
        {"battle not a map", QJsonObject{{"battle", QJsonArray{1}}}},
        {"no battle", QJsonObject{{"liveId", "9001"}}},
    };
    for (const auto &[name, payload] : malformed) {
        SCOPED_TRACE(name);
        test::await(unit->onBattleInvite(payload));
        test::await(unit->onBattleRequest(payload));
        EXPECT_EQ(Battle::openBattleAsk(), nullptr);
    }
    // While in a battle an invitation opens nothing.
    current = battle(700, "ACTIVE", {member(kBruno, 0, "ACCEPTED"), member(kMel, 1, "ACCEPTED")});
    // The invitation itself is valid, so the running battle is the only reason for it to be
    // ignored.
    test::await(unit->onBattleInvite(QJsonObject{{"battle", valid}}));
    EXPECT_EQ(Battle::openBattleAsk(), nullptr);
    // A studio that is no longer shown answers nothing.
    current.reset();
    // The battle was cleared just before, which leaves the closed studio as the only reason to
    // ignore the same invitation.
    Ui::markClosed(studio);
    test::await(unit->onBattleInvite(QJsonObject{{"battle", valid}}));
    EXPECT_EQ(Battle::openBattleAsk(), nullptr);
    // Covers the whole test: an ignored event doesn't send a decline either.
    EXPECT_EQ(service->log().size(), 0);
}

// The dialog's wording depends on the battle's state, and a failed post is reported only when the
// streamer had accepted.
TEST_F(StudioBattleTest, StartAndRematchRequests)
{
    onAir();
    struct Case
    {
        const char *name;
        bool rematch;
        bool accept;
        bool failing;
        const char *title;
        const char *text;
        const char *action;
    };
    const QList<Case> cases = {
        {"start accepted", false, true, false, "Batalha", "Luna Alves quer começar uma batalha de 2 min.", "start"},
        {"rematch refused", true, false, false, "Revanche", "Luna Alves quer uma revanche de 2 min.", "decline"},
        {"refused, the decline fails quietly", false, false, true, "Batalha", "Luna Alves quer começar uma batalha de 2 min.", "decline"},
        {"accepted, the start fails", false, true, true, "Batalha", "Luna Alves quer começar uma batalha de 2 min.", "start"},
    };
    int id = 900;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        QJsonObject b = battle(id, "ACCEPTED", {member(kBruno, 0, "ACCEPTED"), member(kLuna, 1, "ACCEPTED")}, kBruno.liveId);
        b.insert("seconds", 90); // 1.5 minutes read as 2
        // Here "by" is an index into the members, so 1 means Luna, whom the dialog names. In the
        // update payloads further down, the "by" beside "request" is a live id instead.
        b.insert("request", QJsonObject{{"by", 1}, {"ready", QJsonArray{kLuna.liveId}}});
        // A battle that already has a winner makes the request a rematch, which changes both title
        // and text.
        if (c.rematch)
            b.insert("winner", kLuna.liveId);
        // The request concerns the battle the studio is already in, so that battle is put in place
        // before the event goes out.
        current = b;
        if (c.failing)
            service->scriptJson("POST", QStringLiteral("/live/battle/%1/%2").arg(id).arg(c.action), 500,
                                QJsonObject{{"$error", QJsonObject{{"msg", "Não deu certo."}}}});
        send("battle:request", QJsonObject{{"battle", b}});
        QWidget *d = dialog();
        ASSERT_TRUE(d);
        EXPECT_EQ(textOf(d, "askTitle"), c.title);
        EXPECT_EQ(textOf(d, "askText"), c.text);
        d->findChild<QPushButton *>(c.accept ? "accept" : "refuse")->click();
        // A post that fails is logged too, so this wait also works for the failing cases.
        ASSERT_TRUE(test::waitUntil([&] { return posts(id, c.action).size() == 1; }));
        if (c.accept) {
            EXPECT_EQ(test::loggedBody(posts(id, c.action).at(0)), (QJsonObject{{"accept", true}}));
        }
        // The log entry appears before the reply has been handled, so any notice needs a moment to
        // show.
        QTest::qWait(20);
        // The error message reaches the root's banner only for a failed start; a failed decline
        // stays silent.
        EXPECT_EQ(rootNotice(), c.failing && c.accept ? "Não deu certo." : "");
        // Removes the banner, which the next case would otherwise read as its own.
        root.notices()->hideCurrent();
    }
    EXPECT_TRUE(notices.isEmpty());
}

// Runs a table of updates directly against the handler, without the socket. Each case sets the
// battle and invitation held before, then checks the notices, the invitation that remains and
// whether the request was dropped.
TEST_F(StudioBattleTest, UpdatesChangeTheInvitationAndTellTheStreamer)
{
    const QJsonObject pair = with(battle(500, "ACCEPTED", {member(kBruno, 0, "ACCEPTED"), member(kLuna, 1, "ACCEPTED")}),
                                  "request", QJsonObject{{"by", 1}, {"ready", QJsonArray{kLuna.liveId}}});
    // Bruno asked and is the only one ready, so an expiry has to name the other three.
    const QJsonObject four = with(battle(501, "ACCEPTED",
                                         {member(kBruno, 0, "ACCEPTED"), member(kLuna, 1, "ACCEPTED"),
                                          member(kRafa, 2, "ACCEPTED"), member(kMel, 3, "ACCEPTED")}),
                                  "request", QJsonObject{{"by", 0}, {"ready", QJsonArray{kBruno.liveId}}});
    const QJsonObject formingPair = battle(600, "INVITED", {member(kBruno, 0, "ACCEPTED"), member(kLuna, 1, "INVITED")},
                                           kBruno.liveId);
    // Four lives with Bruno as host, the case in which single members can drop out while the
    // invitation goes on.
    const QJsonObject formingFour = with(battle(601, "INVITED",
                                                {member(kBruno, 0, "ACCEPTED"), member(kLuna, 1, "INVITED"),
                                                 member(kRafa, 2, "INVITED"), member(kMel, 3, "INVITED")},
                                                kBruno.liveId),
                                         "size", 4);
    // Changes the status of the battle as a whole, whereas memberStatus changes that of one member
    // picked by its index.
    const auto status = [](QJsonObject b, const char *s) { return with(std::move(b), "status", s); };
    const auto memberStatus = [](QJsonObject b, int index, const char *s) {
        // toArray() gives a copy, so the changed array has to be put back into the battle before
        // it is returned.
        QJsonArray m = b["members"].toArray();
        m[index] = with(m[index].toObject(), "status", s);
        return with(std::move(b), "members", m);
    };

    struct Case
    {
        const char *name;
        std::optional<QJsonObject> battle;  // the studio's battle before
        std::optional<QJsonObject> invite;  // the studio's invitation before
        QJsonObject payload;
        QStringList notices;
        std::optional<int> inviteAfter;     // id of the invitation after, none when cleared
        // When true, the battle itself stays and only its "request" key must be gone.
        bool requestCleared = false;
    };
    // An outcome of a request counts only for the battle in hand: with 500 held, a decline for 501
    // leaves the request alone. An invitation is matched by id in the same way, so the expiry of
    // 600 doesn't touch 601. While it is forming, members who dropped out are reported in list
    // order: Luna declined and Rafa expired give two notices, Mel accepted gives none. The
    // invitation ends if Bruno's own entry is declined, but stays if the update doesn't list him
    // at all. Mode "TOGETHER" changes the wording.
    const QList<Case> cases = {
        {"own decline of a request", pair, {}, {{"battle", pair}, {"request", "DECLINED"}, {"by", kBruno.liveId}}, {}, {}, true},
        {"another live declined the request", pair, {}, {{"battle", pair}, {"request", "DECLINED"}, {"by", kLuna.liveId}},
         {"Luna Alves recusou a batalha."}, {}, true},
        {"request expired: the lives not ready", four, {}, {{"battle", four}, {"request", "EXPIRED"}},
         {"Luna Alves, Rafa Costa e Mel Ferreira não respondeu ao pedido de batalha."}, {}, true},
        {"request cancelled", pair, {}, {{"battle", pair}, {"request", "CANCELED"}, {"by", kLuna.liveId}}, {}, {}, true},
        {"request outcome of another battle", pair, {}, {{"battle", four}, {"request", "DECLINED"}, {"by", kLuna.liveId}}, {}, {}, false},
        {"invitation of two expired", {}, formingPair, {{"battle", status(formingPair, "EXPIRED")}},
         {"Luna Alves não respondeu ao convite."}, {}},
        {"invitation of four expired", {}, formingFour, {{"battle", status(formingFour, "EXPIRED")}},
         {"Não começou: nem todos aceitaram a tempo."}, {}},
        {"battle declined", {}, formingPair, {{"battle", status(formingPair, "DECLINED")}}, {"Luna Alves recusou a batalha."}, {}},
        {"live together declined", {}, formingPair,
         {{"battle", with(status(formingPair, "DECLINED"), "mode", "TOGETHER")}}, {"Luna Alves recusou o convite."}, {}},
        {"battle invitation cancelled", {}, formingPair, {{"battle", status(formingPair, "CANCELED")}},
         {"O convite de batalha foi cancelado."}, {}},
        {"live together cancelled", {}, formingPair, {{"battle", with(status(formingPair, "CANCELED"), "mode", "TOGETHER")}},
         {"O convite foi cancelado."}, {}},
        {"another invitation expired", {}, formingFour, {{"battle", status(formingPair, "EXPIRED")}}, {}, 601},
        {"the host sees who stopped waiting", {}, formingFour,
         {{"battle", memberStatus(memberStatus(memberStatus(formingFour, 1, "DECLINED"), 2, "EXPIRED"), 3, "ACCEPTED")}},
         {"Luna Alves recusou a batalha.", "Rafa Costa não respondeu ao convite."}, 601},
        {"own live no longer in it", {}, formingPair, {{"battle", memberStatus(formingPair, 0, "DECLINED")}}, {}, {}},
        {"own live still invited", {}, formingFour, {{"battle", memberStatus(formingFour, 0, "INVITED")}}, {}, 601},
        {"not a member", {}, formingPair,
         {{"battle", battle(600, "INVITED", {member(kLuna, 0, "ACCEPTED"), member(kRafa, 1, "INVITED")})}}, {}, 600},
        {"battle not a map", {}, formingPair, {{"battle", "600"}}, {}, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        current = c.battle;
        unit->invite = c.invite;
        notices.clear();
        unit->onBattleUpdate(c.payload);
        EXPECT_EQ(notices, c.notices);
        // Fatal, because the next check dereferences the invitation.
        ASSERT_EQ(unit->invite.has_value(), c.inviteAfter.has_value());
        if (c.inviteAfter) {
            EXPECT_EQ((*unit->invite)["id"].toInt(), *c.inviteAfter);
        }
        if (c.battle) {
            ASSERT_TRUE(current);
            EXPECT_EQ(current->contains("request"), !c.requestCleared);
            // Even an update about another battle, such as 501 while 500 is held, must not swap
            // the current one.
            EXPECT_EQ((*current)["id"], (*c.battle)["id"]);
        }
    }
    // The host's newest copy replaces the invitation.
    unit->invite = formingFour;
    const QJsonObject newer = memberStatus(formingFour, 1, "ACCEPTED");
    unit->onBattleUpdate(QJsonObject{{"battle", newer}});
    // Compares the complete object, so Luna's new "ACCEPTED" must have arrived with everything
    // else intact.
    EXPECT_EQ(*unit->invite, newer);
}

// The streamer hasn't answered yet when the invitation is cancelled, so the open dialog has to
// close by itself and count as a no.
TEST_F(StudioBattleTest, AnUpdateThatEndsTheInvitationClosesItsDialogAsARefusal)
{
    onAir();
    const QJsonObject b = battle(950, "INVITED", {member(kLuna, 0, "ACCEPTED"), member(kBruno, 1, "INVITED")});
    send("battle:invite", QJsonObject{{"battle", b}});
    QWidget *d = dialog();
    ASSERT_TRUE(d);
    Battle::closeBattleAsk(951);
    // Ids are compared whole: the text "95" is only the beginning of 950 and must not match, just
    // as 951 doesn't.
    Battle::closeBattleAsk("95");
    EXPECT_EQ(Battle::openBattleAsk(), d) << "other battles leave it open";

    send("battle:update", QJsonObject{{"battle", with(b, "status", "CANCELED")}});
    // Closing the dialog lets the waiting invitation handler continue, and it posts the decline as
    // if "refuse" had been pressed.
    ASSERT_TRUE(test::waitUntil([&] { return posts(950, "decline").size() == 1; }));
    EXPECT_EQ(Battle::openBattleAsk(), nullptr);
    EXPECT_EQ(posts(950, "accept").size(), 0);
    EXPECT_TRUE(notices.isEmpty()) << "the studio had not accepted it";
}

} // namespace
