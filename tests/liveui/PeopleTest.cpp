// People in a live: the safety and report sheets, the blocked list, the card of a tapped person and the
// viewers sheet, against the stand-in.
#include "Navigator.h"
#include "RootHost.h"
#include "component/LiveParts/LiveSheets.h"
#include "component/Member/Member.h"
#include "component/Member/MembersSheet.h"
#include "component/MiniProfile/MiniProfile.h"
#include "component/Report/Report.h"
#include "component/Ui/Buttons.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/Json.h"
#include "component/Profile/ProfileParts.h"
#include "util/Session.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>

#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

// Shows a root window with one page, signed in as Ana, for sheets and cards to open over. The
// helpers look widgets up from the root, because a sheet need not be a child of the page it was
// opened with.
struct PeopleHost
{
    RootHost root{false};
    QWidget *page = new QWidget;
    explicit PeopleHost(QSize size = {420, 800})
    {
        root.resize(size);
        root.navigator()->push(page);
        // The window has to be shown, since waitFor and press accept visible widgets only.
        root.show();
        Api::securityToken = "demo-member-ana";
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}, {"level", 7}};
    }
    // Token and user are static state, so they are cleared here even when a test switched to
    // another account midway.
    ~PeopleHost()
    {
        Api::securityToken.reset();
        Session::instance().user.reset();
    }
    // Polls for up to 5 seconds and returns the first T that is both visible and mounted, or null
    // on timeout. An empty name matches any object name. The lookup starts afresh on each poll, so
    // a widget that a redraw creates later is still found.
    template<class T>
    T *waitFor(const QString &name = {})
    {
        T *found = nullptr;
        test::waitUntil(
            [&] {
                for (T *w : root.findChildren<T *>(name))
                    if (w->isVisible() && Ui::mounted(w)) {
                        found = w;
                        return true;
                    }
                return false;
            },
            5000);
        return found;
    }
    // Presses the button of that text in the open dialog.
    bool press(const QString &text)
    {
        return test::waitUntil(
            [&] {
                for (auto *b : root.findChildren<QPushButton *>())
                    if (b->isVisible() && b->text() == text) {
                        b->click();
                        return true;
                    }
                return false;
            },
            5000);
    }
    // Closes the top page without choosing anything in it, which is how the tests play a user who
    // dismisses a sheet. The task that opened the sheet can then be awaited.
    void dismissTop() { Navigator::close(root.navigator()->top()); }
    // Does nothing unless ZOMLY_SHOTS names a folder, so calls can stay in ordinary tests. The
    // window width is part of the file name: shot("mini-own") at 420 wide writes
    // people-mini-own-420.png, and a wider run does not overwrite it.
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("ZOMLY_SHOTS");
        if (dir.isEmpty())
            return;
        // Gives layout and painting time to settle before the window is grabbed.
        QTest::qWait(60);
        QDir().mkpath(dir);
        root.grab().save(QStringLiteral("%1/people-%2-%3.png").arg(dir, name).arg(root.width()));
    }
};

// The log keeps a request body as text, so it is parsed here. A missing or malformed body gives an
// empty object, on which value() lookups fail the comparison instead of crashing.
QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry.toObject().value("body").toString().toUtf8()).object();
}

// Accepts the result of waitFor directly, as a null widget fails the first assertion. An ASSERT
// inside a helper leaves just the helper, so the calling test carries on after a failure and stops
// at its own next assertion.
void peopleClick(QWidget *w)
{
    ASSERT_TRUE(w);
    // A control made by a redraw gets its size on the next layout pass.
    ASSERT_TRUE(test::waitUntil([&] { return w->isVisible() && w->width() > 0 && w->height() > 0; }, 3000));
    // Lets events queued by the layout pass run, so that the centre computed on the next line
    // belongs to the final geometry.
    QTest::qWait(1);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Finds an option by its choice code, not by its label. The sheet must not be null; an unknown
// code returns null, which peopleClick reports.
SafetyOption *option(SafetySheet *sheet, const QString &choice)
{
    for (SafetyOption *o : sheet->options())
        if (o->choice() == choice)
            return o;
    return nullptr;
}

// A partial record, as a row or a chat line might give it. It has no blocked, live or muted field,
// so a card opened with it learns of a block from the profile reply.
QJsonObject carla() { return {{"id", 3}, {"nickname", "Carla Mendes"}, {"username", "carla"}, {"level", 12}}; }

} // namespace

TEST(Report, ReasonsInOrderAndBodies)
{
    QStringList codes;
    for (const auto &[code, label] : Report::reasons())
        codes << code;
    // The whole list is compared in order, so adding, dropping or moving a reason fails here.
    EXPECT_EQ(codes, QStringList({"HARASSMENT", "SEXUAL", "VIOLENCE", "MINOR", "FRAUD", "SPAM", "OTHER"}));
    EXPECT_EQ(Report::reasons().first().second, "Assédio, ofensa ou discurso de ódio");

    // The optionals keep "not given" apart from "given but empty", a difference the request body
    // has to preserve.
    struct Case
    {
        std::optional<QString> live, video, message;
        QString details;
        QJsonObject want;
    };
    const QJsonValue null(QJsonValue::Null);
    // An absent live, video or message becomes JSON null, while a present but null QString becomes
    // "". Details lose outer spaces, tabs and line breaks: "  \n tudo falso \t\n" becomes "tudo
    // falso". The user id stays a string in the body.
    const Case cases[] = {
        {"9001", std::nullopt, std::nullopt, "",
         {{"UserId", "3"}, {"LiveId", "9001"}, {"VideoId", null}, {"reason", "SPAM"}, {"message", null}, {"details", ""}}},
        {std::nullopt, "77", "Vídeo: praia", "  \n tudo falso \t\n",
         {{"UserId", "3"}, {"LiveId", null}, {"VideoId", "77"}, {"reason", "SPAM"}, {"message", "Vídeo: praia"},
          {"details", "tudo falso"}}},
        {"9001", std::nullopt, QString(), "x",
         {{"UserId", "3"}, {"LiveId", "9001"}, {"VideoId", null}, {"reason", "SPAM"}, {"message", ""}, {"details", "x"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Report::reportBody("3", c.live, c.video, "SPAM", c.message, c.details), c.want);
}

TEST(Report, BlockedNowNotifiesEveryReplacementAndKeepsRepeats)
{
    QSignalSpy spy(&Report::instance(), &Report::blockedNowChanged);
    // The list is static and keeps what earlier tests added, so the check looks just at the
    // entries past this size.
    const int before = Report::blockedNow().size();
    Report::addBlocked("41");
    Report::addBlocked("41");
    // Adding "41" a second time changes the list again and is signalled again; repeats are not
    // merged.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(Report::blockedNow().mid(before), QStringList({"41", "41"}));
    // The signal carries the complete list, not just the new entry.
    EXPECT_EQ(spy.last().first().toStringList(), Report::blockedNow());
}

// The result tells whether the person was blocked, not whether something was sent: a dismissal, a
// cancelled block and a report alone answer false, and a confirmed block answers true.
TEST(Report, SafetyResults)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    PeopleHost h;
    // Dismissed: false, nothing sent.
    {
        // The task is held while the sheet is driven and awaited last, because it cannot finish
        // until the sheet has been answered or closed.
        auto t = Report::showSafety(h.page, "Carla", "3", QString("9001"));
        ASSERT_TRUE(h.waitFor<SafetySheet>());
        h.dismissTop();
        EXPECT_FALSE(test::await(std::move(t)));
    }
    // Block cancelled in its confirmation: false, nothing sent.
    {
        auto t = Report::showSafety(h.page, "Carla", "3");
        peopleClick(option(h.waitFor<SafetySheet>(), "block"));
        // Choosing to block opens a confirmation first, and the request waits for "Bloquear"
        // there.
        ASSERT_TRUE(h.press("Cancelar"));
        EXPECT_FALSE(test::await(std::move(t)));
    }
    // Covers both scopes above: neither the dismissal nor the cancelled confirmation may have
    // reached the service.
    EXPECT_TRUE(s->log("/user/3/block").isEmpty());
    EXPECT_TRUE(s->log("/report").isEmpty());
    // Block alone: true, appended.
    {
        const int before = Report::blockedNow().size();
        auto t = Report::showSafety(h.page, "Carla", "3");
        peopleClick(option(h.waitFor<SafetySheet>(), "block"));
        ASSERT_TRUE(h.press("Bloquear"));
        EXPECT_TRUE(test::await(std::move(t)));
        // The id is appended after a successful block. Size and last entry are checked together
        // because "3" may already be in the list from another test.
        EXPECT_EQ(Report::blockedNow().size(), before + 1);
        EXPECT_EQ(Report::blockedNow().last(), "3");
        EXPECT_EQ(s->log("/user/3/block").size(), 1);
    }
    // Report alone: needs a reason, sends trimmed details, answers false.
    {
        auto t = Report::showSafety(h.page, "Carla", "3", QString("9001"), QString("oi, feio"));
        peopleClick(option(h.waitFor<SafetySheet>(), "report"));
        ReportSheet *form = h.waitFor<ReportSheet>();
        ASSERT_TRUE(form);
        // The quote is there because a message text was passed to showSafety; the same text goes
        // out as "message" below.
        EXPECT_TRUE(form->hasQuote());
        peopleClick(form->sendButton());
        // Gives an unwanted request 50 ms to reach the log before the log is checked for being
        // empty.
        QTest::qWait(50);
        EXPECT_TRUE(s->log("/report").isEmpty()) << "no reason, nothing sent";
        // The form stays open after the refused send, so the same pointer is used to complete it.
        form->choose("FRAUD");
        form->details()->setPlainText("  pediu pix \n");
        peopleClick(form->sendButton());
        EXPECT_FALSE(test::await(std::move(t)));
        const QJsonArray log = s->log("/report");
        ASSERT_EQ(log.size(), 1);
        const QJsonObject body = bodyOf(log[0]);
        EXPECT_EQ(body.value("reason"), "FRAUD");
        EXPECT_EQ(body.value("details"), "pediu pix");
        EXPECT_EQ(body.value("message"), "oi, feio");
        EXPECT_EQ(body.value("LiveId"), "9001");
    }
}

// For "both", the report goes out before the block, and the block does not depend on the form
// staying open. The first half checks the order, the second closes the form in between.
TEST(Report, BothSendsTheReportThenTheBlockEvenWhenTheFormCloses)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    PeopleHost h;
    {
        auto t = Report::showSafety(h.page, "Carla", "3", QString("9001"));
        peopleClick(option(h.waitFor<SafetySheet>(), "both"));
        ReportSheet *form = h.waitFor<ReportSheet>();
        ASSERT_TRUE(form);
        form->choose("SPAM");
        peopleClick(form->sendButton());
        EXPECT_TRUE(test::await(std::move(t)));
        const QJsonArray log = s->log();
        QStringList paths;
        // Other requests may be in the log, so just the two paths of interest are kept, in order
        // of arrival.
        for (const QJsonValue &e : log)
            if (e["path"] == "/report" || e["path"] == "/user/3/block")
                paths << e["path"].toString();
        EXPECT_EQ(paths, QStringList({"/report", "/user/3/block"}));
    }
    s->clearLog();
    // The scripted reply is held back so that the form is still busy when it gets closed below.
    s->scriptJson("POST", "/report", 200, QJsonObject{}, 400);
    const int before = Report::blockedNow().size();
    auto t = Report::showSafety(h.page, "Carla", "3", QString("9001"));
    peopleClick(option(h.waitFor<SafetySheet>(), "both"));
    ReportSheet *form = h.waitFor<ReportSheet>();
    ASSERT_TRUE(form);
    form->choose("OTHER");
    peopleClick(form->sendButton());
    // Confirms that the send has started; closing the form before that would test a plain
    // dismissal instead.
    EXPECT_TRUE(form->busy());
    h.dismissTop(); // closed while the report is on its way
    // The caller gets false because the form was closed before the block had gone through. The
    // block then continues on its own, so the next line waits on the blocked list and not on this
    // task.
    EXPECT_FALSE(test::await(std::move(t)));
    ASSERT_TRUE(test::waitUntil([&] { return Report::blockedNow().size() == before + 1; }));
    EXPECT_EQ(s->log("/user/3/block").size(), 1) << "the block asked for still goes through";
}

// blockedNow records who was blocked during the session, and unblocking takes nothing out of it.
// "3" is added first so that there is an entry that could be lost.
TEST(Report, UnblockKeepsTheBlockedList)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    PeopleHost h;
    Report::addBlocked("3");
    const QStringList before = Report::blockedNow();
    auto t = Report::unblockUser(h.page, "Carla", "3");
    ASSERT_TRUE(h.press("Desbloquear"));
    EXPECT_TRUE(test::await(std::move(t)));
    EXPECT_EQ(Report::blockedNow(), before);
    const QJsonArray log = s->log("/user/3/block");
    ASSERT_EQ(log.size(), 1);
    // Blocking and unblocking share one path, so the method is what proves an unblock was sent.
    EXPECT_EQ(log[0]["method"], "DELETE");
}

// The picture is picked by precedence: blocked first, then live, then the level frame from level
// 45, then the plain avatar. Levels 44 and 45 sit on either side of the limit, and the two rows
// with level 60 show that live beats level and blocked beats live.
TEST(MiniProfile, PictureRule)
{
    struct Case
    {
        int level;
        bool live, blocked;
        MiniProfile::Picture want;
    };
    const Case cases[] = {
        {44, false, false, MiniProfile::Picture::avatar},
        {45, false, false, MiniProfile::Picture::levelAvatar},
        {60, true, false, MiniProfile::Picture::liveAvatar},
        {60, true, true, MiniProfile::Picture::blocked},
        {0, false, false, MiniProfile::Picture::avatar},
    };
    for (const Case &c : cases) {
        QJsonObject p{{"level", c.level}};
        // The key is left out when the person is not live. A key that is present but null is a
        // separate case, checked after the loop.
        if (c.live)
            p.insert("live", QJsonObject{{"id", 9}});
        EXPECT_EQ(MiniProfile::pictureFor(p, c.blocked), c.want) << c.level << c.live << c.blocked;
    }
    EXPECT_EQ(MiniProfile::pictureFor({{"level", 50}, {"live", QJsonValue::Null}}, false),
              MiniProfile::Picture::levelAvatar)
        << "a null live is not live";
}

TEST(MiniProfile, LoadsFollowsAndUnfollowsOnTheReply)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    // Ana follows Bruno in the seed: she starts from not following him.
    s->call("DELETE", "/user/2/follow", QJsonObject(), "demo-member-ana");
    // Drops the unfollow sent above, so the log holds just what the card sends.
    s->clearLog();
    PeopleHost h;
    std::optional<bool> followed;
    QString mentioned;
    // Both callbacks write to locals by reference, so the task has to be finished before this test
    // returns.
    auto t = MiniProfile::open(
        h.page, "9001", QJsonObject{{"id", 2}, {"username", "bruno"}, {"nickname", "Bruno Lima"}, {"level", 23}},
        std::nullopt, [&](bool f) { followed = f; }, [&](const QString &u) { mentioned = u; });
    MiniProfile *card = h.waitFor<MiniProfile>();
    ASSERT_TRUE(card);
    // The card is drawn from the record passed in, and profile() stays empty until the reply
    // arrives. The checks on loaded data therefore wait for it.
    EXPECT_FALSE(card->profile()) << "shown at once from the partial record";
    ASSERT_TRUE(test::waitUntil([&] { return card->profile().has_value(); }));
    h.shot("mini-loaded");
    GhostButton *full = h.waitFor<GhostButton>("miniFullProfile");
    ASSERT_TRUE(full);
    ASSERT_TRUE(test::waitUntil([&] { return full->width() > 0; }, 3000));
    // At a window width of 420 the button must get at least the width its text asks for.
    EXPECT_GE(full->width(), full->sizeHint().width()) << "\"Ver perfil completo\" is cut on a narrow card";
    EXPECT_EQ(card->findChild<FollowCounts *>()->followersText(), Format::compact(15420));
    peopleClick(h.waitFor<GradientButton>("miniFollow"));
    // The follow is not assumed to succeed: the card is busy during the request, and the callback
    // runs on the reply.
    EXPECT_TRUE(card->busy());
    ASSERT_TRUE(test::waitUntil([&] { return followed.has_value(); }));
    EXPECT_EQ(followed, true);
    // After the reply the card offers a different button, so it is looked up again by its new
    // name.
    ASSERT_TRUE(h.waitFor<GhostButton>("miniFollowing"));
    peopleClick(h.waitFor<GhostButton>("miniFollowing"));
    // An empty optional does not equal false, and followed holds true here, so this waits for the
    // second callback. The log is printed on failure to show which request is lacking.
    ASSERT_TRUE(test::waitUntil([&] { return followed == false; })) << QJsonDocument(s->log("/user/2/follow")).toJson().toStdString();
    const QJsonArray log = s->log("/user/2/follow");
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[1]["method"], "DELETE");
    // Mentioning closes the card by itself, so no dismissal precedes the await. The callback gets
    // the username without an "@".
    peopleClick(h.waitFor<GhostButton>("miniMention"));
    EXPECT_FALSE(test::await(std::move(t)));
    EXPECT_EQ(mentioned, "bruno");
}

TEST(MiniProfile, OwnBlockedAndModeratorCards)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    PeopleHost h;
    // Own card: no flag, follow, mention or tiles, even with a holder.
    LiveModeration room;
    // The holder is a set of callbacks, and the ones that are filled in decide which tiles a card
    // offers. Here isMod and setMod stay empty, which makes this a room moderator and not the
    // studio.
    room.mute = [](QJsonObject, bool) { return LiveParts::nothing(); };
    room.kick = [](QJsonObject) { return LiveParts::ready(false); };
    room.report = [](QJsonObject) { return LiveParts::ready(false); };
    room.isMuted = [](const QJsonObject &) { return false; };
    {
        // A mention callback is passed on purpose: the button below must be absent because the
        // card is Ana's own, not because nobody listens.
        auto t = MiniProfile::open(h.page, "9001", QJsonObject{{"id", 1}, {"username", "ana"}, {"nickname", "Ana"}}, room,
                                   {}, [](const QString &) {});
        MiniProfile *card = h.waitFor<MiniProfile>();
        ASSERT_TRUE(test::waitUntil([&] { return card->profile().has_value(); }));
        // The card is her own because its id, 1, is that of the session user.
        EXPECT_TRUE(card->isSelf());
        EXPECT_FALSE(card->findChild<QWidget *>("miniReport"));
        EXPECT_FALSE(card->findChild<QWidget *>("miniFollow"));
        EXPECT_FALSE(card->findChild<QWidget *>("miniMention"));
        EXPECT_TRUE(card->findChild<QWidget *>("miniFullProfile"));
        EXPECT_TRUE(card->tiles().isEmpty());
        h.shot("mini-own");
        h.dismissTop();
        EXPECT_FALSE(test::await(std::move(t)));
    }
    // A room moderator sees two tiles, the studio three; a blocked person keeps them.
    s->call("POST", "/user/3/block", QJsonObject{}, "demo-member-ana");
    // A copy of the room holder plus the two moderator callbacks, which is what adds the third
    // tile.
    LiveModeration studio = room;
    studio.isMod = [](const QJsonObject &) { return true; };
    studio.setMod = [](QJsonObject, bool) { return LiveParts::nothing(); };
    // Pairs a holder with the tiles it should give, compared in display order. The list is used
    // twice, before and after the profile loads.
    for (const auto &[holder, want] : {std::pair{room, QStringList({"Silenciar", "Tirar da live"})},
                                       std::pair{studio, QStringList({"Silenciar", "Tirar da live", "Tirar de moderador"})}}) {
        auto t = MiniProfile::open(h.page, "9001", carla(), holder);
        MiniProfile *card = h.waitFor<MiniProfile>();
        EXPECT_EQ(card->tiles(), want) << "tiles stand while loading";
        ASSERT_TRUE(test::waitUntil([&] { return card->profile().has_value(); }));
        // Nothing in carla() says she is blocked. It comes from the profile reply, because the
        // service was told of the block before the loop.
        EXPECT_TRUE(card->blocked());
        EXPECT_EQ(card->picture(), MiniProfile::Picture::blocked);
        // On a blocked card the unblock button takes the place of the follow button.
        EXPECT_TRUE(card->findChild<QWidget *>("miniUnblock"));
        EXPECT_FALSE(card->findChild<QWidget *>("miniFollow"));
        EXPECT_EQ(card->tiles(), want);
        h.shot(holder.setMod ? "mini-blocked-studio" : "mini-blocked-room");
        h.dismissTop();
        EXPECT_FALSE(test::await(std::move(t)));
    }
}

TEST(MiniProfile, BadUsernamesAndBadReplies)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    PeopleHost h;
    // Without a username there is no profile to ask for, so the task ends with false on its own
    // and no card has to be dismissed. An empty username counts as missing.
    EXPECT_FALSE(test::await(MiniProfile::open(h.page, "9001", QJsonObject{{"id", 3}})));
    EXPECT_FALSE(test::await(MiniProfile::open(h.page, "9001", QJsonObject{{"id", 3}, {"username", ""}})));
    s->clearLog();
    {
        // In /user/profile/.. the last segment would climb to /user, a different address. The card
        // therefore shows an error without sending a request.
        auto t = MiniProfile::open(h.page, "9001", QJsonObject{{"id", 3}, {"username", ".."}, {"nickname", "X"}});
        MiniProfile *card = h.waitFor<MiniProfile>();
        ASSERT_TRUE(test::waitUntil([&] { return card->error().has_value(); }));
        h.shot("mini-error");
        EXPECT_TRUE(s->log().isEmpty()) << "nothing is sent for a dot segment";
        h.dismissTop();
        // The result does not matter here, but the task must end before the host it uses is
        // destroyed.
        test::await(std::move(t));
    }
    // Wrong kinds everywhere: the card still draws.
    s->scriptJson("GET", "/user/profile/carla", 200,
                  QJsonObject{{"id", QJsonArray{}}, {"followers", "muitos"}, {"following", 1e300}, {"bio", 5},
                              {"isStreamer", "sim"}, {"recentLives", "ontem"}, {"isBlocked", 1}, {"level", "x"}});
    auto t = MiniProfile::open(h.page, "9001", carla());
    MiniProfile *card = h.waitFor<MiniProfile>();
    ASSERT_TRUE(test::waitUntil([&] { return card->profile().has_value(); }));
    // Wrong kinds count as absent and are not converted: isBlocked 1 is not true, so there is no
    // block; isStreamer "sim" gives no badge; followers "muitos" reads as 0.
    EXPECT_FALSE(card->blocked());
    EXPECT_FALSE(card->findChild<StreamerBadge *>());
    EXPECT_EQ(card->findChild<FollowCounts *>()->followersText(), "0");
    h.dismissTop();
    test::await(std::move(t));
}

TEST(ViewersSheet, TitlesSubtitlesAndRemoval)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    PeopleHost h;
    // The total of 1500 is far above the two rows sent, which shows that the title uses "viewers"
    // and not the row count. The reply is held back so that the loading state can be checked
    // first.
    s->scriptJson("GET", "/live/9001/viewers", 200,
                  QJsonObject{{"rows", QJsonArray{carla(), QJsonObject{{"id", 4}, {"nickname", "Dani"}, {"muted", true}}}},
                              {"viewers", 1500}},
                  300);
    // Filling in isMuted and kick is enough for the rows to get an options button and a muted
    // subtitle.
    LiveModeration mod;
    mod.isMuted = [](const QJsonObject &u) { return u.value("muted").toBool(); };
    mod.kick = [](QJsonObject) { return LiveParts::ready(true); };
    auto t = ViewersSheet::open(h.page, "9001", [](QJsonObject) { return LiveParts::ready(false); }, mod);
    ViewersSheet *sheet = h.waitFor<ViewersSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Assistindo agora");
    EXPECT_FALSE(sheet->refreshButton()->isEnabled()) << "no refresh while loading";
    h.shot("viewers-loading");
    ASSERT_TRUE(test::waitUntil([&] { return sheet->rows().has_value(); }));
    EXPECT_EQ(sheet->title(), "Assistindo agora (" + Format::compact(1500) + ")");
    EXPECT_TRUE(sheet->refreshButton()->isEnabled());
    EXPECT_EQ(sheet->subtitleOf(carla()), "@carla");
    // Dani has no username, but the muted text is chosen before the "@" form is considered.
    EXPECT_EQ(sheet->subtitleOf(sheet->rows()->at(1)), "Silenciado nesta live");
    EXPECT_EQ(sheet->findChildren<QWidget *>("viewerOptions").size(), 2);
    h.shot("viewers-moderator");
    // Called directly to stand for a completed removal. The row goes and the total drops by one: 2
    // rows become 1, and 1500 viewers become 1499.
    sheet->removed(carla());
    EXPECT_EQ(sheet->rows()->size(), 1);
    EXPECT_EQ(sheet->viewers(), 1499);
    h.dismissTop();
    test::await(std::move(t));

    // Without a holder: no options, "@" always; an empty reply; a count never below 0.
    s->scriptJson("GET", "/live/9001/viewers", 200, QJsonObject{{"rows", "nope"}});
    // With no holder there is nobody to ask about muting, so a "muted" field in the record is
    // ignored and the subtitle falls back to "@" plus the username, which is empty here.
    auto t2 = ViewersSheet::open(h.page, "9001", {});
    ViewersSheet *empty = h.waitFor<ViewersSheet>();
    ASSERT_TRUE(test::waitUntil([&] { return empty->rows().has_value(); }));
    // Rows of the wrong kind load as an empty list and a missing total as 0, so the sheet leaves
    // its loading state.
    EXPECT_EQ(empty->title(), "Assistindo agora (0)");
    EXPECT_TRUE(empty->findChild<QWidget *>("viewersEmpty"));
    EXPECT_EQ(empty->subtitleOf(QJsonObject{{"muted", true}}), "@");
    empty->removed(carla());
    EXPECT_EQ(empty->viewers(), 0);
    h.shot("viewers-empty");
    h.dismissTop();
    test::await(std::move(t2));
}

// These text and progress helpers are static, so they need neither a window nor the service.
TEST(MembersSheet, Texts)
{
    // A missing gift is priced as 1 coin, and 1 takes the singular form.
    EXPECT_EQ(MembersSheet::priceText({}), "1 moeda") << "no gift";
    EXPECT_EQ(MembersSheet::priceText({{"gift", QJsonObject{{"coins", 1}}}}), "1 moeda");
    EXPECT_EQ(MembersSheet::priceText({{"gift", QJsonObject{{"coins", 1500}}}}), Format::coins(1500) + " moedas");
    EXPECT_EQ(MembersSheet::pointsText(1), "1 ponto");
    EXPECT_EQ(MembersSheet::pointsText(2), "2 pontos");
    EXPECT_EQ(MembersSheet::countText(1), "1 membro");
    // A count that is not a number is shown as 0, with the plural.
    EXPECT_EQ(MembersSheet::countText(QJsonValue()), "0 membros");
    EXPECT_EQ(MembersSheet::countText(1e18), Format::coins(1e18) + " membros") << "huge counts stay text";

    struct Bar
    {
        QJsonObject me;
        double fraction;
        QString next;
    };
    // Progress is (points - current) / (next - current), held between 0 and 1. For 150 points
    // between 100 and 200 that is 50 / 100 = 0.5, with 200 - 150 = 50 to go. Without "next" the
    // level is the highest and the bar is full. Equal bounds also give a full bar instead of a
    // division by zero, and 50 points below a start of 100 give 0 instead of -0.5.
    const Bar bars[] = {
        {{{"level", 50}, {"points", 9}}, 1, "Nível máximo!"},
        {{{"level", 3}, {"points", 150}, {"current", 100}, {"next", 200}}, 0.5, "Faltam 50 pontos para o nível 4"},
        {{{"level", 3}, {"points", 100}, {"current", 200}, {"next", 200}}, 1, "Faltam 100 pontos para o nível 4"},
        {{{"level", 3}, {"points", 50}, {"current", 100}, {"next", 200}}, 0, "Faltam 150 pontos para o nível 4"},
    };
    for (const Bar &b : bars) {
        EXPECT_DOUBLE_EQ(MembersSheet::progressOf(b.me), b.fraction);
        EXPECT_EQ(MembersSheet::nextText(b.me), b.next);
    }
    // The differences go past 64-bit integers: next - points is 9.2e18 + 9e18 = 1.82e19, while the
    // largest signed value is about 9.22e18. The exact text is not fixed, just that the results
    // stay usable.
    const QJsonObject huge{{"level", 9e18}, {"points", -9e18}, {"current", -9.1e18}, {"next", 9.2e18}};
    EXPECT_GE(MembersSheet::progressOf(huge), 0.0);
    EXPECT_FALSE(MembersSheet::nextText(huge).isEmpty());
    // The warning starts at 3 days left: 4 days or no value gives none, and 0 has a text of its
    // own because points are already being lost.
    EXPECT_FALSE(MembersSheet::idleWarning({{"idleDaysLeft", 4}}));
    EXPECT_FALSE(MembersSheet::idleWarning({}));
    EXPECT_EQ(MembersSheet::idleWarning({{"idleDaysLeft", 3}}), "Interaja em até 3 dias para não perder pontos.");
    EXPECT_EQ(MembersSheet::idleWarning({{"idleDaysLeft", 0}}),
              "Você está perdendo pontos por estar parado. Interaja hoje!");

    QStringList withEntry;
    // The entry notice is not repeated on higher steps: with an entry level of 20, level 30 does
    // not mention it although 30 is past 20. Level 15, checked below, does mention it, so the rule
    // is not a plain comparison with the entry level.
    for (int level : {1, 10, 20, 30})
        if (MembersSheet::perkText(level, 20).contains("Aviso de entrada"))
            withEntry << QString::number(level);
    EXPECT_EQ(withEntry, QStringList({"20"}));
    EXPECT_TRUE(MembersSheet::perkText(15, 20).contains("Aviso de entrada"));
    EXPECT_EQ(MembersSheet::perkText(1, 20), "Selo com o nome do grupo ao lado do seu nome");
    for (const char *key : {"watch", "chat", "like", "share"})
        EXPECT_TRUE(MembersSheet::taskLabel(key)) << key;
    // A gift has no task label, which agrees with the missing memberTask_gift row in the next
    // test.
    EXPECT_FALSE(MembersSheet::taskLabel("gift"));
}

// Three visits to the sheet: a viewer who joins from a live, a club opened without a live, and an
// owner who pages and renames. The log is cleared between them so that request counts belong to
// one visit.
TEST(MembersSheet, JoinPagesAndRename)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    PeopleHost h;
    // A viewer joins bruno's club from the live: the gift carries the live, the room hears the new map.
    std::optional<QJsonObject> changed;
    auto t = MembersSheet::open(h.page, QString("9001"), {}, QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}},
                                [&](const std::optional<QJsonObject> &m) { changed = m; });
    MembersSheet *sheet = h.waitFor<MembersSheet>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->data().has_value(); }));
    h.shot("members-viewer");
    peopleClick(h.waitFor<GradientButton>("memberJoin"));
    ASSERT_TRUE(test::waitUntil([&] { return changed.has_value(); }));
    EXPECT_EQ(changed->value("level"), 1);
    // The callback and the sheet's own record are waited for separately, as one may be updated
    // before the other. me() is checked first because it may be empty.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->me() && Json::isTrue(*sheet->me(), u"member"); }));
    EXPECT_FALSE(sheet->findChild<QWidget *>("memberTask_gift"));
    h.shot("members-member");
    const QJsonArray gifts = s->log("/wallet/gift");
    ASSERT_EQ(gifts.size(), 1);
    EXPECT_EQ(bodyOf(gifts[0]).value("LiveId"), "9001");
    h.dismissTop();
    test::await(std::move(t));

    // Without a live the gift carries no "LiveId".
    s->clearLog();
    auto t2 = MembersSheet::open(h.page, std::nullopt, {}, QJsonObject{{"id", 5}, {"nickname", "Luna"}});
    MembersSheet *luna = h.waitFor<MembersSheet>();
    ASSERT_TRUE(test::waitUntil([&] { return luna->data().has_value(); }));
    // Awaiting sendHeart directly, without the button, means the request is already in the log
    // when the next line reads it.
    test::await(luna->sendHeart());
    ASSERT_EQ(s->log("/wallet/gift").size(), 1);
    EXPECT_FALSE(bodyOf(s->log("/wallet/gift")[0]).contains("LiveId"));
    h.dismissTop();
    test::await(std::move(t2));

    // The owner pages 20 at a time; two quick "Ver mais" make one request; an empty rename sends "".
    Api::securityToken = "demo-streamer-bruno";
    // Token and user change together and before the sheet opens: the service answers by token,
    // while the client compares the club's id with the session user to tell that it is the
    // owner's.
    Session::instance().user = QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}, {"username", "bruno"}};
    s->clearLog();
    auto t3 = MembersSheet::open(h.page, QString("9001"), {}, QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}});
    MembersSheet *own = h.waitFor<MembersSheet>();
    // 20 rows mark the end of the first page, with more() saying that another exists.
    ASSERT_TRUE(test::waitUntil([&] { return own->rows().size() == 20; }));
    EXPECT_TRUE(own->mine());
    EXPECT_TRUE(own->more());
    h.shot("members-owner");
    // Removes the request for the first page, so the count below covers just the two calls that
    // follow.
    s->clearLog();
    // Neither call is awaited, so the second starts while the first is still loading and has to be
    // dropped. The wait also needs loading() to be false, so that a late second request would be
    // in the log.
    detach(own->loadList());
    detach(own->loadList());
    ASSERT_TRUE(test::waitUntil([&] { return own->rows().size() > 20 && !own->loading(); }));
    EXPECT_EQ(s->log("/member/2/list").size(), 1);
    // A null QString goes out as "", not as JSON null. The club then carries the name BRUNO, so an
    // empty rename does not leave it blank.
    test::await(own->rename(QString()));
    const QJsonArray puts = s->log("/member/club");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(bodyOf(puts[0]), QJsonObject({{"name", ""}}));
    EXPECT_EQ(LiveClub::name(), QString("BRUNO"));
    h.dismissTop();
    test::await(std::move(t3));
}

TEST(MembersSheet, BadRepliesDrawWithoutCrashing)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    PeopleHost h;
    s->scriptJson("GET", "/member/2", 200,
                  QJsonObject{{"club", "x"}, {"me", QJsonObject{{"member", true}, {"tasks", "none"}, {"points", "9"},
                                                                {"next", QJsonArray{}}}},
                              {"steps", QJsonArray{1, "a", QJsonObject{{"level", "z"}}}}, {"gift", 5},
                              {"entryLevel", QJsonObject{}}});
    auto t = MembersSheet::open(h.page, QString("9001"), {}, QJsonObject{{"id", 2}});
    MembersSheet *sheet = h.waitFor<MembersSheet>();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->data().has_value(); }));
    // Of the three steps, the number and the string are skipped. The object is kept even though
    // its level is not a number, so one step is drawn.
    EXPECT_EQ(sheet->findChildren<QWidget *>("memberStep").size(), 1);
    test::await(sheet->sendHeart()); // no gift map: nothing is sent
    EXPECT_TRUE(s->log("/wallet/gift").isEmpty());
    h.dismissTop();
    test::await(std::move(t));
}

// Writes pictures of the sheets and is skipped unless a folder is set. It sends neither a report
// nor a block, because the forms are dismissed.
TEST(PeopleShots, SafetyAndReportSheets)
{
    if (qEnvironmentVariableIsEmpty("ZOMLY_SHOTS"))
        GTEST_SKIP() << "set ZOMLY_SHOTS to a folder to write the screenshots";
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    // One phone and one desktop size. The host is rebuilt for each, and the width in the file name
    // keeps the two sets apart.
    for (QSize size : {QSize(360, 760), QSize(1280, 800)}) {
        PeopleHost h(size);
        auto t = Report::showSafety(h.page, "Carla Mendes", "3", QString("9001"), QString("manda pix"));
        ASSERT_TRUE(h.waitFor<SafetySheet>());
        h.shot("safety");
        peopleClick(option(h.waitFor<SafetySheet>(), "both"));
        ReportSheet *both = h.waitFor<ReportSheet>();
        ASSERT_TRUE(both);
        both->choose("FRAUD");
        both->details()->setPlainText("Pediu dinheiro no chat.");
        h.shot("report-both-quote");
        h.dismissTop();
        test::await(std::move(t));
        // Opens the form directly, without the safety sheet before it. No message is given, so
        // this picture shows it without a quote.
        auto t2 = ReportSheet::open(h.page, {"Carla Mendes", "3", QString("9001"), std::nullopt, std::nullopt, false});
        ASSERT_TRUE(h.waitFor<ReportSheet>());
        h.shot("report-only");
        h.dismissTop();
        test::await(std::move(t2));
    }
}

// Repeats pictures that other tests take at 420 wide, under the same names; the 1280 in the file
// name keeps them separate.
TEST(PeopleShots, CardViewersAndMembersOnAWideWindow)
{
    if (qEnvironmentVariableIsEmpty("ZOMLY_SHOTS"))
        GTEST_SKIP() << "set ZOMLY_SHOTS to a folder to write the screenshots";
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    PeopleHost h({1280, 800});
    LiveModeration studio;
    studio.mute = [](QJsonObject, bool) { return LiveParts::nothing(); };
    studio.kick = [](QJsonObject) { return LiveParts::ready(false); };
    studio.report = [](QJsonObject) { return LiveParts::ready(false); };
    studio.isMuted = [](const QJsonObject &) { return false; };
    studio.isMod = [](const QJsonObject &) { return true; };
    studio.setMod = [](QJsonObject, bool) { return LiveParts::nothing(); };
    const QJsonObject bruno{{"id", 2}, {"username", "bruno"}, {"nickname", "Bruno Lima"}, {"level", 23}};
    // The holders are spelled as optionals so that the tuples share one type, which the braced
    // list needs. Bruno and Ana's own card have none, and Carla's has the full studio set.
    for (const auto &[user, holder, name] :
         {std::tuple{bruno, std::optional<LiveModeration>(), QString("mini-loaded")},
          std::tuple{carla(), std::optional<LiveModeration>(studio), QString("mini-moderator")},
          std::tuple{QJsonObject{{"id", 1}, {"username", "ana"}, {"nickname", "Ana Souza"}},
                     std::optional<LiveModeration>(), QString("mini-own")}}) {
        auto t = MiniProfile::open(h.page, "9001", user, holder, {}, [](const QString &) {});
        MiniProfile *card = h.waitFor<MiniProfile>();
        ASSERT_TRUE(card);
        ASSERT_TRUE(test::waitUntil([&] { return card->profile().has_value(); }));
        h.shot(name);
        h.dismissTop();
        // The card is finished before the next one opens, so waitFor cannot pick up the earlier
        // card.
        test::await(std::move(t));
    }
    LiveModeration mod;
    mod.isMuted = [](const QJsonObject &u) { return u.value("muted").toBool(); };
    mod.kick = [](QJsonObject) { return LiveParts::ready(true); };
    auto viewers = ViewersSheet::open(h.page, "9001", [](QJsonObject) { return LiveParts::ready(false); }, mod);
    ViewersSheet *sheet = h.waitFor<ViewersSheet>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->rows().has_value(); }));
    h.shot("viewers-moderator");
    h.dismissTop();
    test::await(std::move(viewers));
    auto members = MembersSheet::open(h.page, QString("9001"), {}, QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}});
    MembersSheet *club = h.waitFor<MembersSheet>();
    ASSERT_TRUE(club);
    ASSERT_TRUE(test::waitUntil([&] { return club->data().has_value(); }));
    h.shot("members-viewer");
    // The join really goes through the service, so the member picture is taken after the sheet's
    // own record says that Ana is a member.
    peopleClick(h.waitFor<GradientButton>("memberJoin"));
    ASSERT_TRUE(test::waitUntil([&] { return club->me() && Json::isTrue(*club->me(), u"member"); }));
    h.shot("members-member");
    h.dismissTop();
    test::await(std::move(members));
    // The viewer's sheet is closed before the account changes, and the same club is then opened as
    // its owner.
    Api::securityToken = "demo-streamer-bruno";
    Session::instance().user = QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}, {"username", "bruno"}};
    auto owner = MembersSheet::open(h.page, QString("9001"), {}, QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}});
    MembersSheet *own = h.waitFor<MembersSheet>();
    ASSERT_TRUE(own);
    ASSERT_TRUE(test::waitUntil([&] { return own->rows().size() == 20; }));
    h.shot("members-owner");
    h.dismissTop();
    test::await(std::move(owner));
}
