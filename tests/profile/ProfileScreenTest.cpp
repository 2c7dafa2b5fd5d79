// The own profile and the pages it opens, on the real route stack against the stand-in.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/Login.h"
#include "activity/level/MyLevel.h"
#include "activity/profile/EditProfile.h"
#include "activity/profile/Password.h"
#include "activity/profile/Profile.h"
#include "component/Ui.h"
#include "component/Level/LevelBadge.h"
#include "component/Profile/ProfileParts.h"
#include "component/PullRefresh.h"
#include "util/Detach.h"
#include "component/Ui/Choice.h"
#include "support/PrintQString.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Json.h"
#include "util/FileCache.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

// A null widget fails through ASSERT_TRUE, which returns from tap alone. The calling test runs on,
// so a missing button shows up as this failure followed by those of the checks after it.
void tap(QWidget *w)
{
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

// Each test gets a signed-out service and a shown root. It signs in as one of the demo users,
// pushes real pages, and judges them by the widgets, the service's request log and the Session
// record.
class ProfileScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::signedOutService();
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with a root that was never made.
        ASSERT_TRUE(service);
        root = test::shownRoot(1);
    }
    void TearDown() override
    {
        // The root goes before the session ends, so no page is alive to react to the clearing.
        // Connections that use root as their context, such as the counter in the level test, are
        // cut here too, before anything can call into a finished test's locals.
        root.reset();
        test::await(Session::clear());
    }

    void signIn(const char *token)
    {
        // The session starts from a record holding nothing but the token.
        test::await(Session::start(QJsonObject{{"securityToken", token}}));
        // Requests made while signing in are dropped, so a test can count from zero and take
        // puts(...)[0] as its own first change.
        service->clearLog();
    }
    // Returns the page with its own type, so a test can go on using it without a cast.
    template<class Page>
    Page *push(Page *page)
    {
        root->navigator()->push(page);
        return page;
    }
    // Answers the open question by clicking its "ok" or "cancel" button, found by object name
    // anywhere under the root. Returns false if none turns up in time, so callers wrap it in
    // ASSERT_TRUE.
    bool answer(bool ok)
    {
        QPushButton *b = nullptr;
        // The lambda also stores the button it finds, so b is set once the wait succeeds.
        if (!test::waitUntil([&] { return (b = root->findChild<QPushButton *>(ok ? "ok" : "cancel")) != nullptr; }))
            return false;
        b->click();
        return true;
    }
    // A picture once the page has come in and settled.
    void snap(const QString &name)
    {
        QTest::qWait(350);
        test::saveShot(*root, "profile", name);
    }
    // The profile scrolled so that `show` is in view.
    void shot(QWidget *page, const QString &name, QWidget *show = nullptr)
    {
        // Any other page, or a null `show`, skips the scrolling and is pictured as it stands.
        if (auto *p = qobject_cast<Profile *>(page); p && show) {
            // A short turn of the event loop lets a fresh page lay itself out, as scrolling goes
            // by the widget's position. The 200 is the vertical margin kept around it.
            QTest::qWait(50);
            p->scrollArea()->ensureWidgetVisible(show, 0, 200);
        }
        snap(name);
    }
    // The log of a path mixes methods: a saved change to /user/me is followed by a GET of the same
    // path. Filtering by PUT lets tests count the changes alone.
    QJsonArray puts(const QString &path) const
    {
        QJsonArray out;
        for (const QJsonValue &e : service->log(path))
            if (e.toObject().value("method") == "PUT")
                out.append(e);
        return out;
    }
    // Keys of the role chips in view, in child order, which the comparisons in the tests depend
    // on. Hidden chips are left out, and visibility is taken relative to the page, so it doesn't
    // matter whether the page itself is on screen.
    QStringList chips(Profile *p) const
    {
        QStringList out;
        for (Chip *c : p->findChildren<Chip *>("roleChip"))
            if (c->isVisibleTo(p))
                out << c->property("key").toString();
        return out;
    }

    // Not owned here and never deleted by the fixture, unlike root.
    StandIn *service = nullptr;
    std::unique_ptr<RootHost> root;
};

TEST_F(ProfileScreenTest, EntriesFollowTheRole)
{
    // One demo user with what the profile must show for it. A null agencySubtitle means the "Minha
    // agência" row is not checked for that user.
    struct Case
    {
        const char *token;
        QStringList chips;
        bool streamerTools, goLive, platform;
        const char *agencySubtitle;
        QString shot;
    };
    for (const Case &c : {Case{"demo-member-ana", {"Espectador"}, false, true, false, nullptr, "member"},
                          Case{"demo-streamer-bruno", {"Streamer", "Agência"}, true, false, false, "Estrela Talentos", "streamer"},
                          Case{"demo-streamer-mel", {"Streamer", "Agência"}, true, false, false,
                               "2 convites de agência esperando resposta", "streamer-invites"},
                          Case{"demo-admin-carla", {"Plataforma", "Espectador"}, false, true, true, nullptr, "admin"},
                          Case{"demo-agency-diego", {"Espectador", "Agência"}, false, true, false, nullptr, "agency"}}) {
        // Signs in over the previous user without clearing the session in between.
        signIn(c.token);
        auto *p = push(new Profile);
        QTest::qWait(30);
        EXPECT_EQ(chips(p), c.chips) << c.token;
        // row() gives null for an entry the page did not build, so presence is compared with the
        // flag. The go-live button is judged by visibility instead, and so must exist for every
        // role.
        EXPECT_EQ(p->row("Meus ganhos") != nullptr, c.streamerTools) << c.token;
        EXPECT_EQ(p->findChild<QWidget *>("goLive")->isVisibleTo(p), c.goLive) << c.token;
        EXPECT_EQ(p->row("Painel administrativo") != nullptr, c.platform) << c.token;
        if (c.agencySubtitle) {
            EXPECT_EQ(p->row("Minha agência")->subtitle(), c.agencySubtitle);
            // Only the user with invites waiting gets a coloured row; for the plain agency name
            // the colour stays unset.
            EXPECT_EQ(p->row("Minha agência")->params().color.has_value(), QString(c.token).contains("mel"));
        }
        shot(p, c.shot);
        if (c.streamerTools)
            shot(p, c.shot + "-tools", p->row("Minha agência"));
        if (c.platform)
            shot(p, c.shot + "-platform", p->row("Painel administrativo"));
        // This user's agency has a row of its own, titled with the agency's name and opening with
        // the user's part in it.
        if (QString(c.token).contains("diego")) {
            ProfileRow *agency = p->row("Estrela Talentos");
            ASSERT_TRUE(agency);
            EXPECT_EQ(agency->subtitle(), "Proprietária · painel, streamers e equipe");
            shot(p, "agency-list", agency);
        }
        // The page is closed and given a moment to leave before the next user signs in, so the
        // rounds don't stack up pages.
        Navigator::close(p);
        QTest::qWait(20);
    }
}

TEST_F(ProfileScreenTest, PlatformSectionOnlyOnTheNarrowLayout)
{
    signIn("demo-admin-carla");
    root->resize(1200, 800);
    auto *p = push(new Profile);
    QTest::qWait(30);
    EXPECT_EQ(p->row("Painel administrativo"), nullptr);
    shot(p, "admin-wide");
    // The same page is narrowed rather than reopened, so the section has to appear in answer to
    // the resize.
    root->resize(480, 800);
    QTest::qWait(30);
    EXPECT_NE(p->row("Painel administrativo"), nullptr);
}

TEST_F(ProfileScreenTest, NoRecordStillBuilds)
{
    // There is no signIn here, so the page is built without a user record and has to fall back to
    // its defaults: viewer role, e-mail notices off, nearby on.
    auto *p = push(new Profile);
    QTest::qWait(30);
    EXPECT_EQ(chips(p), QStringList{"Espectador"});
    EXPECT_FALSE(p->findChild<LevelBadge *>("levelBadge")->isVisibleTo(p));
    EXPECT_FALSE(p->switchRow("notifyEmail")->control()->on());
    EXPECT_TRUE(p->switchRow("nearbyVisible")->control()->on());
    EXPECT_EQ(p->row("Meu nível")->subtitle(), "Envie presentes nas lives para ganhar nível");
    EXPECT_FALSE(p->findChild<FollowCounts *>()->tappable()); // no id, no lists
    shot(p, "no-record");
}

// Each field gets a value of the wrong JSON kind or far out of range: 1e300 fits no integer type,
// and 1e18 fits 64 bits but not 32. The page must read these as absent or default instead of
// failing.
TEST_F(ProfileScreenTest, RecordsOfWrongKindsNeverCrash)
{
    signIn("demo-member-ana");
    for (const QJsonObject &junk :
         {QJsonObject{{"nickname", 5}, {"followers", 1e300}, {"following", -1e300}, {"level", "x"}, {"agencies", 3},
                      {"agencyInvites", 1e300}, {"streamerAgency", "x"}, {"notifyPush", "true"}, {"nearbyVisible", 0},
                      {"bio", QJsonArray{1}}, {"isAdmin", true}},
          QJsonObject{{"agencies", QJsonArray{1, "x", QJsonObject{{"tradeName", 7}, {"status", QJsonArray{}}}}},
                      {"level", 1e18}, {"username", QJsonObject{}}}}) {
        // The record is replaced in memory only. A new page is pushed each round so that it is
        // built from the junk.
        Session::instance().user = junk;
        auto *p = push(new Profile);
        QTest::qWait(20);
        // The first record has 0 for nearbyVisible and the text "true" for notifyPush. Neither is
        // a JSON boolean, so the defaults hold: on for the first, off for the second. The second
        // record lacks both keys and must end the same way.
        EXPECT_TRUE(p->switchRow("nearbyVisible")->control()->on());
        EXPECT_FALSE(p->switchRow("notifyPush")->control()->on());
        shot(p, "junk");
        Navigator::close(p);
    }
}

TEST_F(ProfileScreenTest, GoLiveJoinsTheRowFrom400)
{
    signIn("demo-member-ana");
    auto *p = push(new Profile);
    // Covers both sides of the limit and the way back: 399 is outside the row, 400 is in it, and
    // the return to 399 must undo the change.
    for (int w : {399, 400, 399}) {
        root->resize(w, 800);
        QTest::qWait(30);
        EXPECT_EQ(p->goLiveInRow(), w >= 400) << w;
        shot(p, QString("go-live-%1").arg(w));
    }
}

TEST_F(ProfileScreenTest, SwitchMovesOnlyAfterThePutAndTheRefresh)
{
    signIn("demo-streamer-bruno");
    auto *p = push(new Profile);
    Switch *email = p->switchRow("notifyEmail")->control();
    // The test needs a user whose e-mail notices start on, as it then watches them go off.
    ASSERT_TRUE(email->on());
    service->script({{"method", "GET"}, {"path", "/user/me"}, {"delayMs", 400}, {"json", QJsonValue()}, {"status", 200},
                     {"times", 0}});
    service->reset(); // drop that script; delays come from a slow refresh below
    service->clearLog();
    test::await(Session::start(QJsonObject{{"securityToken", "demo-streamer-bruno"}}));
    service->clearLog();
    email->click();
    // The body must hold the one changed key, so that saving a switch can't overwrite other
    // settings.
    ASSERT_TRUE(test::waitUntil([&] { return puts("/user/me").size() == 1; }));
    EXPECT_EQ(test::loggedBody(puts("/user/me")[0]), QJsonObject({{"notifyEmail", false}}));
    ASSERT_TRUE(test::waitUntil([&] { return !email->on(); }));
    // The refresh came after the PUT.
    const QJsonArray log = service->log();
    // At least the PUT and the GET must be logged. The last entry is then the refresh, which shows
    // the order of the two.
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.last().toObject().value("path"), "/user/me");
    EXPECT_EQ(log.last().toObject().value("method"), "GET");

    // A refused change leaves the switch where the record says.
    service->scriptJson("PUT", "/user/me", 400, QJsonObject{{"$error", QJsonObject{{"msg", "Agora não."}}}});
    // The switch is off by now, so this click asks for on. The refusal must show the service's
    // message and leave the switch off.
    email->click();
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*root) == "Agora não."; }));
    EXPECT_FALSE(email->on());
}

TEST_F(ProfileScreenTest, NearbyOffSendsTheFlagAndNoPosition)
{
    signIn("demo-member-ana");
    auto *p = push(new Profile);
    QList<bool> told;
    // Collects every emission, so the comparison with a one-element list would also catch a
    // doubled signal.
    QObject::connect(p, &Profile::nearbyVisibleChanged, p, [&](bool v) { told << v; });
    Switch *nearby = p->switchRow("nearbyVisible")->control();
    nearby->click();
    ASSERT_TRUE(test::waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QList<bool>{false});
    EXPECT_EQ(test::loggedBody(puts("/user/me")[0]), QJsonObject({{"nearbyVisible", false}}));
    // Turning nearby off must not report a location on the way; the flag is the whole message.
    EXPECT_TRUE(service->log("/user/nearby/location").isEmpty());
    EXPECT_FALSE(nearby->on());
}

TEST_F(ProfileScreenTest, PagesOpenedFromTheProfileRefreshOnClose)
{
    signIn("demo-streamer-bruno");
    auto *p = push(new Profile);
    for (const char *title : {"Meu nível", "Moderadores", "Trocar senha", "Meus ganhos", "Contas bloqueadas"}) {
        ProfileRow *row = p->row(title);
        ASSERT_TRUE(row) << title;
        row->tap();
        ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->top() != p; })) << title;
        // Leaves time for the requests of the opened page itself, which clearLog then drops. The
        // one /user/me awaited after the pop is thus the profile's refresh on close.
        QTest::qWait(30);
        service->clearLog();
        root->navigator()->pop();
        ASSERT_TRUE(test::waitUntil([&] { return service->log("/user/me").size() == 1; })) << title;
    }
    // The follow lists too, opened by the counts.
    auto *counts = p->findChild<FollowCounts *>();
    ASSERT_TRUE(counts && counts->tappable());
    const auto lists = FollowCounts::listPage;
    // A guard that puts the shared factory back at the end of the test, also when an ASSERT
    // returns early. It works with a null pointer because shared_ptr runs its deleter even then,
    // which unique_ptr would not do.
    const std::shared_ptr<void> restore(nullptr, [lists](void *) { FollowCounts::listPage = lists; });
    // A blank page stands for the follow list, as only opening and closing matter here.
    FollowCounts::listPage = [](const QString &, const QString &, int) -> QWidget * { return new QWidget; };
    // Started without waiting for it, since the test itself has to close the page that this opens.
    detach(counts->open(0));
    ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->top() != p; }));
    QTest::qWait(30);
    service->clearLog();
    root->navigator()->pop();
    ASSERT_TRUE(test::waitUntil([&] { return service->log("/user/me").size() == 1; }));
}

TEST_F(ProfileScreenTest, ClearingTheCacheAsksAndMeasuresAgain)
{
    const std::optional<QString> pictures = test::await(PictureCache::folder());
    ASSERT_TRUE(pictures);
    QFile big(*pictures + "/test-big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Grows the file to 12 MiB, 12582912 bytes, without writing content. That is large enough to
    // tell its presence from other pictures in the folder.
    big.resize(12 * 1048576);
    big.close();
    signIn("demo-member-ana");
    auto *p = push(new Profile);
    // The size has no value until the measuring is done, so it is waited for before being read.
    ASSERT_TRUE(test::waitUntil([&] { return p->cacheSize().has_value(); }));
    // A lower bound, not an exact size, because other cached pictures may count too.
    EXPECT_GE(*p->cacheSize(), 12 * 1048576);
    EXPECT_TRUE(p->row("Limpar cache")->subtitle().contains(" MB"));
    p->row("Limpar cache")->tap();
    // Cancelling must leave the file in place and give no notice.
    ASSERT_TRUE(answer(false));
    QTest::qWait(50);
    EXPECT_NE(test::noticeText(*root), "Cache limpo");
    EXPECT_TRUE(QFile::exists(big.fileName()));
    p->row("Limpar cache")->tap();
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*root) == "Cache limpo"; }));
    // Measured again: pictures still arriving may be in it, the cleared file is not.
    ASSERT_TRUE(test::waitUntil([&] { return *p->cacheSize() < 12 * 1048576; }));
    EXPECT_FALSE(QFile::exists(big.fileName()));
}

// ---- Editing

TEST_F(ProfileScreenTest, EditSendsPhoneAndBioAloneUntilANameChanges)
{
    signIn("demo-member-ana");
    auto *e = push(new EditProfile);
    e->phone()->setText("");
    // Untouched names are left out of the body. The emptied phone is still sent, as an empty
    // string, so that it clears the stored one.
    EXPECT_EQ(e->body(), QJsonObject({{"phone", ""}, {"bio", "Fã de lives de música e batalhas."}}));
    snap("edit");
    tap(e->findChild<GradientButton *>("save"));
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*root) == "Perfil atualizado!"; }));
    EXPECT_EQ(test::loggedBody(puts("/user/me")[0]), QJsonObject({{"phone", ""}, {"bio", "Fã de lives de música e batalhas."}}));

    // A new name is sent as typed; the page reopened shows the wait the service set.
    auto *again = push(new EditProfile);
    again->nickname()->setText(" Aninha ");
    EXPECT_EQ(again->findChild<ChangeNote *>("nicknameNote")->text(),
              "Depois de trocar, o nome só pode mudar de novo em 7 dias.");
    tap(again->findChild<GradientButton *>("save"));
    // The log was not cleared after the first save, so the second PUT is awaited as number two.
    ASSERT_TRUE(test::waitUntil([&] { return puts("/user/me").size() == 2; }));
    EXPECT_EQ(test::loggedBody(puts("/user/me")[1]).value("nickname"), " Aninha ");
    // The next page must be built from the reloaded record, so the test waits for this one to
    // close first.
    ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->top() != again; }));
    auto *locked = push(new EditProfile);
    // A full wait right after the change: 7 days, with the field disabled and the note reworded
    // from a warning to a refusal.
    EXPECT_EQ(locked->nicknameLeft(), 7);
    EXPECT_EQ(locked->findChild<ChangeNote *>("nicknameNote")->text(), "Você poderá trocar o nome de novo em 7 dias.");
    EXPECT_FALSE(locked->findChild<Field *>("nickname")->params().enabled);
    snap("edit-locked");
}

TEST_F(ProfileScreenTest, EditNotesFollowTheWaits)
{
    signIn("demo-unverified-eva"); // name locked for 36 hours
    auto *e = push(new EditProfile);
    auto *name = e->findChild<ChangeNote *>("nicknameNote");
    auto *handle = e->findChild<ChangeNote *>("usernameNote");
    // 36 hours are 1.5 days, and the note rounds up to 2, so it never promises a change too early.
    EXPECT_EQ(name->text(), "Você poderá trocar o nome de novo em 2 dias.");
    EXPECT_FALSE(e->findChild<Field *>("nickname")->params().enabled);
    EXPECT_TRUE(e->findChild<Field *>("username")->params().enabled);
    EXPECT_EQ(handle->text(), "");
    // The handle's note depends on the typed text: it appears once this differs from the stored
    // "eva" and goes when "eva" is typed again.
    e->username()->setText("eva2");
    EXPECT_EQ(handle->text(), "Depois de trocar, o @ só pode mudar de novo em 30 dias.");
    EXPECT_TRUE(handle->warning());
    snap("edit-notes");
    e->username()->setText("eva");
    EXPECT_EQ(handle->text(), "");
    EXPECT_FALSE(handle->isVisibleTo(e));
    // The service refuses the name meanwhile, whatever the client sends.
    const QJsonValue refused = service->call("PUT", "/user/me", QJsonObject{{"nickname", "Outra"}}, "demo-unverified-eva");
    EXPECT_TRUE(refused.toObject().contains("$error"));
}

TEST_F(ProfileScreenTest, EditKeepsAStoredBioWithMarksAsItWas)
{
    signIn("demo-member-ana");
    const QString marked = QString::fromUtf8("\u2605\u0301\u0301 ok");
    // Changes the record in memory alone; the service's copy keeps the old bio.
    Session::instance().user->insert("bio", marked);
    auto *e = push(new EditProfile);
    EXPECT_NE(e->bio()->text(), marked); // shown made safe
    // While the field is untouched, the body carries the stored bio and not the altered text on
    // show. Otherwise saving only a phone number would rewrite the bio. Once the user edits it,
    // the typed text is sent.
    EXPECT_EQ(e->body().value("bio"), marked);
    e->bio()->setText("nova");
    EXPECT_EQ(e->body().value("bio"), "nova");
}

TEST_F(ProfileScreenTest, EditSavedEvenWhenTheReloadFails)
{
    signIn("demo-member-ana");
    auto *e = push(new EditProfile);
    // Only the reload fails. The PUT has already succeeded by then, so the page must still report
    // success and close.
    service->scriptJson("GET", "/user/me", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou."}}}});
    tap(e->findChild<GradientButton *>("save"));
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*root) == "Perfil atualizado!"; }));
    EXPECT_NE(root->navigator()->top(), e);
    // A refused save keeps the page and the input.
    auto *again = push(new EditProfile);
    again->phone()->setText("123");
    service->scriptJson("PUT", "/user/me", 400, QJsonObject{{"$error", QJsonObject{{"msg", "Telefone inválido."}}}});
    tap(again->findChild<GradientButton *>("save"));
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*root) == "Telefone inválido."; }));
    EXPECT_EQ(root->navigator()->top(), again);
    EXPECT_EQ(again->phone()->text(), "123");
    // The page must accept input again after a refusal, or a second try would be impossible.
    EXPECT_FALSE(again->busy());
}

// ---- Password and deletion

TEST_F(ProfileScreenTest, PasswordChangeKeepsThisDeviceAndEndsTheOther)
{
    signIn("demo-member-ana");
    // Opens a second session for the same user, as if from another device. The call below shows
    // that its token works first, so its later refusal can be put down to the password change.
    const QString other = service->control("POST", "account/device", QJsonObject{{"userId", 1}}).toObject().value("token").toString();
    ASSERT_FALSE(other.isEmpty());
    EXPECT_FALSE(service->call("GET", "/user/me", {}, other.toUtf8()).toObject().contains("$error"));
    auto *page = push(new ChangePassword);
    page->current()->setText("zomly123");
    // The trailing space is deliberate: a password must be sent exactly as typed, and the logged
    // body is checked for it.
    page->next()->setText("nova1234 ");
    snap("password");
    // Enter in the new password saves.
    QLineEdit *edit = page->nextField()->field()->lineEdit();
    ASSERT_TRUE(edit);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*root) == "Senha alterada. Os outros aparelhos foram desconectados."; }));
    const QJsonArray sent = puts("/user/password");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(test::loggedBody(sent[0]), QJsonObject({{"currentPassword", "zomly123"}, {"password", "nova1234 "}}));
    // The client keeps its token, and the two calls below ask the service directly: this token
    // still works, the other no longer does.
    EXPECT_EQ(Api::securityToken, "demo-member-ana");
    EXPECT_FALSE(service->call("GET", "/user/me", {}, "demo-member-ana").toObject().contains("$error"));
    EXPECT_TRUE(service->call("GET", "/user/me", {}, other.toUtf8()).toObject().contains("$error"));
    EXPECT_NE(root->navigator()->top(), page);
}

TEST_F(ProfileScreenTest, PasswordRefusedKeepsThePage)
{
    signIn("demo-member-ana");
    auto *page = push(new ChangePassword);
    page->current()->setText("errada");
    page->next()->setText("nova1234");
    tap(page->findChild<GradientButton *>("save"));
    // Checked straight after the click with no waiting, so busy must be set before the tap
    // returns. That is what stops the second tap, and the count of one PUT below proves it.
    EXPECT_TRUE(page->busy());
    tap(page->findChild<GradientButton *>("save")); // ignored while busy
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*root) == "A senha atual não confere."; }));
    EXPECT_EQ(puts("/user/password").size(), 1);
    EXPECT_EQ(root->navigator()->top(), page);
    EXPECT_FALSE(page->busy());
}

TEST_F(ProfileScreenTest, DeletionEndsOnLoginWithTheTokenGone)
{
    signIn("demo-member-ana");
    auto *page = push(new DeleteAccount);
    page->password()->setText("zomly123");
    snap("delete");
    tap(page->findChild<GradientButton *>("remove"));
    ASSERT_TRUE(answer(false));
    QTest::qWait(50);
    // Cancelling must send nothing, neither a deletion nor a refresh.
    EXPECT_TRUE(service->log("/user/me").isEmpty());
    tap(page->findChild<GradientButton *>("remove"));
    snap("delete-confirm");
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<Login *>(root->navigator()->top()) != nullptr; }));
    // Login has to be the sole page on the stack, so that going back can't reach a page of the
    // deleted account.
    EXPECT_EQ(root->navigator()->depth(), 1);
    const QJsonArray log = service->log("/user/me");
    // One entry in all: the DELETE is not followed by a refresh, which would ask for a user that
    // is gone.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].toObject().value("method"), "DELETE");
    EXPECT_EQ(test::loggedBody(log[0]), QJsonObject({{"password", "zomly123"}}));
    EXPECT_FALSE(Session::instance().user);
    EXPECT_FALSE(Api::securityToken);
    // The token must be gone from storage as well as from memory, or the next start would try to
    // restore the session.
    EXPECT_FALSE(test::await(TokenStore::read()));
    EXPECT_FALSE(test::await(Session::restore()));
}

// ---- Level

TEST_F(ProfileScreenTest, LevelPageWritesTheLevelWithoutNotifying)
{
    signIn("demo-member-ana");
    int notified = 0;
    // Counts change signals while the page loads its level. Using root as context ends the
    // connection before the session is cleared in TearDown.
    QObject::connect(&Session::instance(), &Session::changed, root.get(), [&] { ++notified; });
    const QJsonArray steps{QJsonObject{{"level", 1}, {"coins", 50}}, QJsonObject{{"level", 5}, {"coins", 1250}},
                           QJsonObject{{"level", 10}, {"coins", 5000}}};
    service->scriptJson("GET", "/user/me/level", 200,
                        QJsonObject{{"level", 9}, {"coins", 4200}, {"current", 4050}, {"next", 5000}, {"entryLevel", 10}, {"steps", steps}});
    auto *page = push(new MyLevel);
    ASSERT_TRUE(test::waitUntil([&] { return page->reply().has_value(); }));
    // The new level reaches the shared record while the count of signals stays at zero, so other
    // listeners are not set off by opening this page.
    EXPECT_EQ(Json::integer(*Session::instance().user, u"level"), 9);
    EXPECT_EQ(notified, 0);
    const auto rows = page->findChildren<TierRow *>();
    ASSERT_EQ(rows.size(), 3);
    // Level 9 with 4200 coins lies past the second step (5, 1250) and short of the third (10,
    // 5000).
    EXPECT_TRUE(rows[1]->reached());
    EXPECT_FALSE(rows[2]->reached());
    snap("level-mid");

    // A failed pull keeps the reply on screen, without a notice.
    service->scriptJson("GET", "/user/me/level", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou."}}}});
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll && PullRefresh::of(scroll));
    PullRefresh::of(scroll)->trigger();
    // The error and the old reply must be held side by side: the three rows stay and the empty
    // state is not shown.
    ASSERT_TRUE(test::waitUntil([&] { return page->error().has_value(); }));
    EXPECT_TRUE(page->reply().has_value());
    EXPECT_EQ(page->findChildren<TierRow *>().size(), 3);
    EXPECT_EQ(page->findChild<EmptyState *>("empty"), nullptr);
}

TEST_F(ProfileScreenTest, LevelPageStates)
{
    signIn("demo-member-ana");
    // A reply to script, its status, and the rows and message expected from it. Status 0 means
    // nothing is scripted and the service answers by itself.
    struct Case
    {
        QJsonValue reply;
        int status;
        QString shot;
        int rows;
        const char *error;
    };
    // In the junk case three of the four steps are no objects and are dropped. The one left, with
    // its level given as text, still makes a row, hence 1. A reply that is a list instead of an
    // object gives no rows.
    for (const Case &c : {Case{QJsonObject{{"level", 0}, {"coins", 0}, {"current", 0}, {"next", 50}, {"entryLevel", 10},
                                           {"steps", QJsonArray{QJsonObject{{"level", 1}, {"coins", 50}}}}},
                               200, "level-none", 1, nullptr},
                          Case{QJsonValue(), 0, "level-top", 11, nullptr}, // the stand-in's own reply, at the top
                          Case{QJsonObject{{"steps", QJsonArray{1, "x", QJsonObject{{"level", "5"}}, QJsonArray{}}}, {"next", "x"}},
                               200, "level-junk", 1, nullptr},
                          Case{QJsonArray{1, 2}, 200, "level-list", 0, nullptr},
                          Case{QJsonObject{{"$error", QJsonObject{{"msg", "Sem nível agora."}}}}, 500, "level-error", 0,
                               "Sem nível agora."}}) {
        if (c.status)
            service->scriptJson("GET", "/user/me/level", c.status, c.reply);
        else
            Session::instance().user->insert("level", 50), test::await(Session::refresh());
        auto *page = push(new MyLevel);
        // Either outcome ends the wait, as the cases include both replies and failures.
        ASSERT_TRUE(test::waitUntil([&] { return page->reply() || page->error(); })) << c.shot.toStdString();
        QTest::qWait(30);
        EXPECT_EQ(page->findChildren<TierRow *>().size(), c.rows) << c.shot.toStdString();
        if (c.error) {
            // The message inside the empty state must be the service's own.
            EXPECT_EQ(page->findChild<EmptyState *>("empty")->findChild<SafeText *>()->text(), c.error);
        }
        snap(c.shot);
        Navigator::close(page);
        QTest::qWait(20);
    }
}

} // namespace
