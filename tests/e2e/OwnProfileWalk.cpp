// The member's own profile in the real window: a streamer's entries, a switch kept on the service, the cache,
// language and appearance; a member editing the name, changing the password and deleting the account.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// The log keeps a request's body as text, so it is parsed here. A body that is not a JSON object
// comes back as an empty object, and a comparison then fails instead of crashing.
QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

} // namespace

class OwnProfileWalk : public Walk
{
protected:
    // The profile: the last tab on a narrow window, "Perfil" in the rail's menu on a wide one.
    bool openProfile()
    {
        // The choice rests on a single read of the screen, without waiting, so the home shell must
        // already be showing when this is called.
        const QString tab = client->screen().named("tab3") ? "tab3" : "menu:action0";
        return client->clickNamed(tab) && client->waitNamed("Profile", 15000).has_value();
    }
    // Wheels the page until the named control shows whole, clickable.
    std::optional<Control> scrollTo(const QString &name, const QString &page = "Profile")
    {
        // At most 40 rounds with a 150 ms pause each, so a control that never appears costs at
        // least 6 seconds before the empty result.
        for (int i = 0; i < 40; ++i) {
            const Screen s = client->screen();
            const auto c = s.named(name);
            const auto area = s.named(page);
            if (!area)
                return std::nullopt;
            // `shown` is the visible part and `full` the whole control: a row 48 high with 20
            // showing is still clipped, and the wheel goes on.
            if (c && c->shown.height() >= c->full.height() && c->reachable)
                return c;
            const auto full = [&]() -> std::optional<Control> {
                for (const Control &k : s.controls)
                    if (k.name == name)
                        return k;
                return std::nullopt;
            }();
            // A control missing from the list counts as being further down. Otherwise its top is
            // compared with the page's middle: with the middle at y 400, a top at 650 wheels by -2
            // and a top at 100 by 2.
            const bool below = !full || full->full.top() > area->shown.center().y();
            desktop.wheel(area->shown.center(), below ? -2 : 2);
            QThread::msleep(150);
        }
        return std::nullopt;
    }
    // True means only that the click was made; callers wait for the page or question it should
    // open.
    bool tapRow(const QString &name)
    {
        const auto c = scrollTo(name);
        if (!c)
            return false;
        desktop.click(c->center());
        return true;
    }
    template<class Pred>
    bool waitRequests(Pred pred, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred() && !deadline.hasExpired())
            QThread::msleep(200);
        // Asked once more after the loop, so a request logged during the last sleep still counts.
        // The predicate therefore runs again after it has succeeded and must be free of side
        // effects.
        return pred();
    }
    // Opens an entry's page and goes back; the record is loaded again once it closed.
    void visit(const QString &row, const QString &page, const QString &step)
    {
        // The ASSERT macros need a function returning void, and a failed one leaves only this
        // helper: the calling test carries on with its next line.
        ASSERT_TRUE(tapRow(row)) << qPrintable(row);
        ASSERT_TRUE(client->waitNamed(page, 15000)) << qPrintable(page) << " does not open";
        QThread::msleep(600);
        shot(step);
        // Cleared while the entry's page is open, so a profile load from before cannot satisfy the
        // wait below.
        service.clearLog();
        desktop.key("Escape");
        ASSERT_TRUE(waitRequests([&] { return !requests("GET", "/user/me").isEmpty(); })) << "no refresh after " << qPrintable(page);
        ASSERT_TRUE(client->waitNamed("Profile", 10000));
    }
};

// The language comes last because the earlier steps find their controls by Portuguese texts such
// as "Claro" and "Cache limpo".
TEST_F(OwnProfileWalk, StreamerProfileSwitchCacheLanguageAndTheme)
{
    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    ASSERT_TRUE(openProfile()) << "no profile tab";
    ASSERT_TRUE(client->waitFor([](const Screen &s) {
        for (const Control &c : s.ofClass("Chip"))
            if (c.text == "Streamer")
                return true;
        return false;
    }, 10000).ok) << "no Streamer chip";
    shot("streamer-profile");
    ASSERT_TRUE(scrollTo("myAgency"));
    EXPECT_TRUE(client->waitText("Estrela Talentos", 5000)) << "the agency's name is not under Minha agência";
    shot("streamer-tools");

    visit("myLevel", "MyLevel", "level");
    visit("myEarnings", "StreamerDashboard", "earnings");
    visit("moderators", "Moderators", "moderators");

    // The switch moves only once the service took it and the record came back.
    const auto sw = scrollTo("notifyEmail");
    ASSERT_TRUE(sw) << "no e-mail switch";
    // The same rectangle, `sw->shown`, is compared in this picture and the later one, so nothing
    // may scroll the page in between.
    const QImage before = shot("switch-on");
    service.clearLog();
    desktop.click(sw->center());
    ASSERT_TRUE(waitRequests([&] { return !requests("PUT", "/user/me").isEmpty(); })) << "the switch sent nothing";
    const QJsonArray put = requests("PUT", "/user/me");
    ASSERT_EQ(put.size(), 1);
    // The whole body is compared: the switch must send its own field and nothing else of the
    // profile.
    EXPECT_EQ(bodyOf(put[0]), QJsonObject({{"notifyEmail", false}}));
    ASSERT_TRUE(waitRequests([&] { return !requests("GET", "/user/me").isEmpty(); })) << "no refresh after the switch";
    // The log proves that the record was asked for, not that the window has redrawn, hence the
    // pause before the picture.
    QThread::msleep(600);
    const QImage after = shot("switch-off");
    EXPECT_GT(changedShare(before, after, sw->shown), 0.05) << "the switch does not move";
    // Read straight from the service, independently of what the window shows. A missing field
    // would be undefined, which does not equal false.
    const QJsonValue record = service.call("GET", "/user/me", {}, "demo-streamer-bruno");
    EXPECT_EQ(record["notifyEmail"], QJsonValue(false));

    // The cache: asked, cleared, measured again.
    ASSERT_TRUE(tapRow("clearCache"));
    ASSERT_TRUE(client->waitNamed("ok", 10000)) << "no confirmation";
    shot("cache-confirm");
    ASSERT_TRUE(client->clickNamed("ok"));
    EXPECT_TRUE(client->waitText("Cache limpo", 10000)) << "no Cache limpo";
    shot("cache-cleared");

    // Appearance, then the language.
    const auto theme = scrollTo("theme");
    ASSERT_TRUE(theme);
    ASSERT_TRUE(client->clickText("Claro"));
    QThread::msleep(800);
    const QImage light = shot("theme-light");
    const auto area = client->screen().named("Profile");
    ASSERT_TRUE(area);
    EXPECT_GT(litShare(light, area->shown), 0.6) << "the page is not light";
    ASSERT_TRUE(client->clickText("Escuro"));
    QThread::msleep(600);
    const auto lang = scrollTo("language");
    ASSERT_TRUE(lang);
    desktop.click(lang->center());
    QThread::msleep(600);
    shot("language-menu");
    // The keys pick the entry two below the one highlighted when the menu opens, so a change in
    // the order or number of languages changes what is chosen.
    desktop.key("Down");
    desktop.key("Down");
    desktop.key("Return");
    EXPECT_TRUE(client->waitText("Appearance", 10000)) << "the page is not in English";
    shot("english");
}

TEST_F(OwnProfileWalk, MemberEditsChangesPasswordAndDeletesTheAccount)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(openProfile());
    shot("member-profile");

    // A new name, then the wait it set on reopening.
    ASSERT_TRUE(client->clickNamed("editProfile"));
    const auto name = client->waitNamed("nickname", 10000);
    ASSERT_TRUE(name) << "no name field";
    desktop.click(name->center());
    // Selects the old name so that typing replaces it.
    desktop.key("ctrl+a");
    desktop.type("Ana Lima");
    EXPECT_TRUE(client->waitText("Depois de trocar, o nome só pode mudar de novo em 7 dias.", 5000));
    shot("edit-name");
    service.clearLog();
    ASSERT_TRUE(client->clickNamed("save"));
    EXPECT_TRUE(client->waitText("Perfil atualizado!", 10000));
    const QJsonArray put = requests("PUT", "/user/me");
    ASSERT_EQ(put.size(), 1);
    // Only the name is compared here, so the form may send other fields along with it.
    EXPECT_EQ(bodyOf(put[0])["nickname"], "Ana Lima");
    ASSERT_TRUE(client->waitNamed("Profile", 10000));
    EXPECT_TRUE(client->waitText("Ana Lima", 10000)) << "the profile shows the old name";
    ASSERT_TRUE(client->clickNamed("editProfile"));
    EXPECT_TRUE(client->waitText("Você poderá trocar o nome de novo em 7 dias.", 10000)) << "no waiting note";
    shot("edit-locked");
    desktop.key("Escape");
    ASSERT_TRUE(client->waitNamed("Profile", 10000));

    // The password: this window stays signed in, the other device is signed out.
    const QString other = service.control("POST", "account/device", QJsonObject{{"userId", 1}})["token"].toString();
    ASSERT_FALSE(other.isEmpty());
    ASSERT_TRUE(tapRow("changePassword"));
    const auto current = client->waitNamed("current", 10000);
    ASSERT_TRUE(current);
    typeInto(*current, "zomly123");
    const auto next = client->waitNamed("next", 5000);
    ASSERT_TRUE(next);
    typeInto(*next, "nova12345");
    shot("password");
    service.clearLog();
    desktop.key("Return");
    EXPECT_TRUE(client->waitText("Senha alterada. Os outros aparelhos foram desconectados.", 10000));
    ASSERT_TRUE(client->waitNamed("Profile", 10000)) << "not back on the profile";
    EXPECT_EQ(requests("PUT", "/user/password").size(), 1);
    // The reply carries `$error` when the call is refused, which is how the ended session shows.
    EXPECT_TRUE(service.call("GET", "/user/me", {}, other.toUtf8()).toObject().contains("$error")) << "the other device stays in";
    shot("password-changed");

    // Deleting: the login screen with no way back, also after a restart.
    ASSERT_TRUE(tapRow("deleteAccount"));
    const auto password = client->waitNamed("password", 10000);
    ASSERT_TRUE(password);
    // The account now answers to the password set in the step above, so this step depends on that
    // one having succeeded.
    typeInto(*password, "nova12345");
    ASSERT_TRUE(client->clickNamed("remove"));
    ASSERT_TRUE(client->waitNamed("ok", 10000));
    shot("delete-confirm");
    ASSERT_TRUE(client->clickNamed("ok"));
    ASSERT_TRUE(client->waitNamed("Login", 15000)) << "no login screen after the deletion";
    shot("deleted");
    // Escape closes pages elsewhere in this walk; here it must not bring the profile back. The
    // pause gives a wrongly returning page time to show before both checks.
    desktop.key("Escape");
    QThread::msleep(800);
    EXPECT_TRUE(client->screen().named("Login"));
    EXPECT_FALSE(client->screen().named("Profile"));
    client->close();
    // Started against the same service, so a session still kept on this device would show up here.
    ASSERT_TRUE(client->start(service.baseUrl()));
    ASSERT_TRUE(client->waitNamed("Login", 30000)) << "a restart does not open the login screen";
    shot("restarted");
}

} // namespace e2e
