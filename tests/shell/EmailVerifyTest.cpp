// E-mail confirmation: the token rules, the hold until the first real screen, and each outcome of a link
// against the stand-in service.
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/EmailVerify.h"
#include "util/Session.h"

#include <QPointer>
#include <deeplink/DeepLinks.h>

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// 64 lower-case hex digits, the only length and case in which tokenOf returns a token.
const QString kHex = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// A token is accepted after "verificar" as the host of a zomly link or the first path segment of a
// web link, or in a "verificar" query on either. Upper case is lowered and further segments are
// ignored; 63 or 65 digits, or a non-hex character, give no token.
TEST(EmailVerifyToken, LinkRules)
{
    const QString upper = kHex.toUpper();
    struct Case
    {
        QString link;
        std::optional<QString> token;
    } cases[] = {
        {"zomly://verificar/" + upper, kHex},
        {"zomly://verificar/" + kHex + "/extra", kHex},
        {"zomly://verificar/" + kHex.left(63), std::nullopt},
        {"zomly://verificar/" + kHex + "0", std::nullopt},
        {"zomly://verificar", std::nullopt},
        {"zomly://outro/" + kHex, std::nullopt},
        {"https://zomly.com.br/verificar/" + kHex, kHex},
        {"https://zomly.com.br/verificar", std::nullopt},
        {"https://zomly.com.br/x/verificar/" + kHex, std::nullopt},
        {"https://zomly.com.br/abrir?verificar=" + upper, kHex},
        {"zomly://qualquer?verificar=" + kHex, kHex},
        {"https://zomly.com.br/?verificar=xyz", std::nullopt},
        {"https://zomly.com.br/verificar/" + kHex.left(62) + "zz", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EmailVerify::tokenOf(QUrl(c.link)), c.token) << c.link.toStdString();
}

// Stands for a dialog the member answers at once. The value is a parameter, so it is copied into
// the coroutine and later changes to the fixture's flags do not affect it.
QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

// Runs EmailVerify with recording functions in place of its screens. Tests feed it links and then
// read what it asked for; resendChosen and leave decide the answers.
class EmailVerifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::signedOutService());
        Api::init();

        // The navigator must be visible, because nothing is shown over a hidden one.
        nav.show();
        EmailVerify &ev = EmailVerify::instance();
        ev.reset();
        ev.laterMs = 10;
        // The getter is kept by a process-wide object while nav belongs to one test; the QPointer
        // turns to null when nav is destroyed.
        EmailVerify::init([p = QPointer<QWidget>(&nav)]() -> QWidget * { return p.data(); });
        ev.screens.dialog = [this](QWidget *, EmailVerify::Dialog d) {
            dialogs.push_back(d);
            return answer(resendChosen);
        };
        // Errors are recorded with a leading "!", so comparing with the plain text also proves
        // that the message was not shown as an error.
        ev.screens.show = [this](QWidget *, QString text, bool error) { shown << (error ? "!" : "") + text; };
        ev.screens.confirm = [this](QWidget *, QString title, QString, QString) {
            confirmTitles << title;
            return answer(leave);
        };
        ev.screens.openLogin = [this](QWidget *, EmailVerify::LoginArgs args) { logins.push_back(args); };
    }
    void TearDown() override
    {
        // The recording functions hold this fixture's address, so they are removed before it goes
        // away.
        EmailVerify::instance().screens = {};
        test::await(Session::clear());
    }

    void signIn(const QString &token) { test::await(Session::start(QJsonObject{{"securityToken", token}})); }
    QString linkFor(const QString &email, bool expired = false)
    {
        return StandIn::shared()
            .control("POST", "accounts/link", QJsonObject{{"email", email}, {"expired", expired}})
            .toObject()
            .value("token")
            .toString();
    }
    // Counts GET requests below /user/verify/. The confirming POST goes to /user/verify without
    // the final slash and is not counted.
    static int verifyLookups()
    {
        int n = 0;
        for (const QJsonValue &r : StandIn::shared().log())
            n += r.toObject().value("path").toString().startsWith("/user/verify/") &&
                 r.toObject().value("method").toString() == "GET";
        return n;
    }
    // Everything the processing of one link does has happened once a screen was asked for something.
    bool settled(int dialogsBefore = 0)
    {
        // Entries already recorded satisfy this at once, so it suits the first link of a test.
        return test::waitUntil([&] {
            return int(dialogs.size()) > dialogsBefore || !shown.isEmpty() || !logins.empty() || !confirmTitles.isEmpty();
        });
    }

    QWidget nav;
    std::vector<EmailVerify::Dialog> dialogs;
    QStringList shown;
    QStringList confirmTitles;
    std::vector<EmailVerify::LoginArgs> logins;
    // The dialog's answer; true asks for a new link.
    bool resendChosen = false;
    // The answer to the other-account question; true signs out and goes on to login.
    bool leave = false;
};

TEST_F(EmailVerifyTest, LinksWaitForReadyAndEachTokenIsProcessedOncePerRun)
{
    const QString token = linkFor("ana@zomly.test");
    EmailVerify::instance()._receive(token);
    // That nothing happens cannot be polled for, so a fixed pause is needed before counting.
    QTest::qWait(60);
    EXPECT_EQ(verifyLookups(), 0) << "nothing happens while the splash screen is up";
    EXPECT_EQ(EmailVerify::instance().pending(), token);

    EmailVerify::ready();
    ASSERT_TRUE(settled());
    EXPECT_EQ(verifyLookups(), 1);
    ASSERT_EQ(logins.size(), 1u) << "nobody signed in: the login screen carries the link";
    EXPECT_EQ(logins[0].token, token);
    EXPECT_EQ(logins[0].email, "ana@zomly.test");
    EXPECT_FALSE(logins[0].expired);

    EmailVerify::instance()._receive(token);
    QTest::qWait(60);
    EXPECT_EQ(verifyLookups(), 1) << "the same link again is ignored";
    EXPECT_FALSE(EmailVerify::instance().pending());
}

// The test never calls _receive here: the link has to travel over the socket to the shared
// DeepLinks and from there to EmailVerify. It is sent in upper case and must arrive lowered.
TEST_F(EmailVerifyTest, ALinkHandedToTheRunningInstanceReachesIt)
{
    const QString name = deeplink::DeepLinks::defaultName() + "-test";
    ASSERT_TRUE(deeplink::DeepLinks::instance().claim({"Zomly"}, name));
    EmailVerify::ready();

    // A second start with the link: it finds the running one and hands the link over.
    deeplink::DeepLinks second;
    const QString token = linkFor("ana@zomly.test", true);
    EXPECT_FALSE(second.claim({"Zomly", "zomly://verificar/" + token.toUpper()}, name));
    EXPECT_FALSE(second.listening());

    ASSERT_TRUE(settled());
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].token, token);
    EXPECT_TRUE(logins[0].expired);
    // Frees the name and ends listening on an instance that outlives this test.
    deeplink::DeepLinks::instance().stop();
}

TEST_F(EmailVerifyTest, SignedInOwnerConfirmsAtOnce)
{
    signIn("demo-unverified-eva");
    EmailVerify::ready();
    // The address is written in another case than Eva's own, and must still count as hers.
    EmailVerify::instance()._receive(linkFor("EVA@zomly.test"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "E-mail confirmado!");
    EXPECT_TRUE(dialogs[0].readIcon);
    EXPECT_FALSE(dialogs[0].resend);
    EXPECT_TRUE(Session::instance().user->value("emailVerified").toBool()) << "the record was refreshed";
}

TEST_F(EmailVerifyTest, LinkOfAnotherAccount)
{
    signIn("demo-unverified-eva");
    EmailVerify::ready();
    EmailVerify::instance()._receive(linkFor("ana@zomly.test"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(confirmTitles, QStringList{"Link de outra conta"});
    QTest::qWait(30);
    EXPECT_TRUE(Api::securityToken.has_value()) << "declining keeps the session";
    EXPECT_TRUE(logins.empty());
    EXPECT_TRUE(dialogs.empty());

    leave = true;
    confirmTitles.clear();
    // A new token is required, since one that was already processed is ignored for the rest of the
    // run.
    const QString second = linkFor("ana@zomly.test");
    EmailVerify::instance()._receive(second);
    // settled() would return as soon as the question is recorded, before the sign-out and the
    // login screen that follow it.
    ASSERT_TRUE(test::waitUntil([&] { return !logins.empty(); }));
    EXPECT_FALSE(Api::securityToken.has_value()) << "signed out before the login screen";
    EXPECT_EQ(logins[0].token, second);
    EXPECT_EQ(logins[0].email, "ana@zomly.test");
}

TEST_F(EmailVerifyTest, UnknownLinkShowsTheServiceMessage)
{
    // Signed out: the dialog without resend.
    EmailVerify::ready();
    EmailVerify::instance()._receive(kHex);
    ASSERT_TRUE(settled());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Link de confirmação");
    EXPECT_EQ(dialogs[0].text, "Este link de confirmação não é válido.");
    EXPECT_FALSE(dialogs[0].resend);

    // Signed in and already confirmed: a short message instead of a dialog.
    signIn("demo-member-ana");
    // Still 64 hex digits, but another token: kHex itself was used up by the first half.
    EmailVerify::instance()._receive(QString(kHex).replace('a', 'b'));
    ASSERT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{"Seu e-mail já está confirmado."});
    EXPECT_EQ(dialogs.size(), 1u);
}

// The status chooses title and resend: 410 and 404 offer a new link, 409 and 400 do not, and 409
// alone names another account. The text is the service's own message in each case.
TEST_F(EmailVerifyTest, ConfirmationRefusals)
{
    signIn("demo-unverified-eva");
    StandIn &s = StandIn::shared();
    struct Case
    {
        int status;
        QString title;
        bool resend;
    } cases[] = {{410, "Link de confirmação", true}, {404, "Link de confirmação", true}, {409, "Link de outra conta", false},
                 {400, "Link de confirmação", false}};
    for (const Case &c : cases) {
        dialogs.clear();
        s.scriptJson("POST", "/user/verify", c.status, QJsonObject{{"$error", QJsonObject{{"msg", "recusado"}}}});
        // Calling confirm directly skips the once-per-token rule, so the same token serves all
        // four rows.
        test::await(EmailVerify::confirm(kHex));
        ASSERT_EQ(dialogs.size(), 1u) << c.status;
        EXPECT_EQ(dialogs[0].title, c.title) << c.status;
        EXPECT_EQ(dialogs[0].text, "recusado");
        EXPECT_EQ(dialogs[0].resend, c.resend) << c.status;
    }
}

TEST_F(EmailVerifyTest, CheckGatesOnlyAnUnconfirmedAddressAndAsksOnce)
{
    EXPECT_TRUE(EmailVerify::check()) << "no record passes";
    signIn("demo-member-ana");
    // A record without the flag passes like a confirmed one; only an address known to be
    // unconfirmed is stopped.
    Session::instance().user->remove("emailVerified");
    EXPECT_TRUE(EmailVerify::check());
    EXPECT_TRUE(dialogs.empty());

    signIn("demo-unverified-eva");
    // The dialog stays open until the member answers.
    bool answered = false;
    EmailVerify::instance().screens.dialog = [this, &answered](QWidget *, EmailVerify::Dialog d) {
        dialogs.push_back(d);
        // The flag is passed as a parameter, not captured: parameters live in the coroutine's
        // frame, while captures would die with the temporary lambda at the first suspension.
        return [](bool *done) -> QCoro::Task<bool> {
            while (!*done)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return true;
        }(&answered);
    };
    EXPECT_FALSE(EmailVerify::check());
    // Still refused, but the open dialog is not doubled.
    EXPECT_FALSE(EmailVerify::check());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Confirme seu e-mail");
    EXPECT_TRUE(dialogs[0].text.contains("eva@zomly.test"));
    EXPECT_TRUE(dialogs[0].resend);

    // "Reenviar link" closes the dialog and asks for a new link.
    StandIn::shared().clearLog();
    answered = true;
    ASSERT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(StandIn::shared().log("/user/verify/send").size(), 1);
    EXPECT_EQ(shown, QStringList{"Enviamos um novo link para eva@zomly.test."});
    EXPECT_FALSE(EmailVerify::instance().asking());
}

TEST_F(EmailVerifyTest, NothingIsShownWhenTheNavigatorIsHidden)
{
    nav.hide();
    EmailVerify::ask(QStringLiteral("x"));
    EXPECT_TRUE(dialogs.empty());
    // With no dialog there is no answer to end the asking state, so it must not be entered.
    EXPECT_FALSE(EmailVerify::instance().asking());
}

} // namespace
