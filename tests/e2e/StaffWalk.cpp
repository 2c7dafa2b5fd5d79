// Staff pages in a real window: settling withdrawals and working through reports; then a member's access level
// and agency, and the catalogues.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// A log entry keeps the sent body as JSON text, so it is parsed here before fields are compared. A
// missing or unreadable body gives an empty object, which then fails the comparison in the test.
QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

} // namespace

// Adds to the shared walk what the staff tests need: a way into the admin panel, a plain yes or no
// from a screen wait, and scrolling to controls further down a page.
class StaffWalk : public Walk
{
protected:
    // Keeps only whether the wait succeeded and drops the screen it ended on. The predicate may
    // also ignore the screen and watch the request log, as the package step does.
    bool until(const std::function<bool(const Screen &)> &pred, int ms = 15000) { return client->waitFor(pred, ms).ok; }
    bool openPanel()
    {
        // The steps stop at the first failure, so true means the panel's menu is showing. Both
        // tests click "menu:" entries straight afterwards and depend on that.
        return signIn(*client, "carla@zomly.test") && desktop.resizeWindowsOf(client->pid(), QSize(1300, 860)) &&
               client->clickText("Painel administrativo", 15000) && client->waitNamed("panelMenu", 15000).has_value();
    }
    // Scrolls the page under the pointer until the control shows, then clicks it.
    bool scrollToAndClick(const QString &name, const QString &page)
    {
        // Eight rounds with a 300 ms pause bound the search to roughly 2.4 s of scrolling, after
        // which a control that never shows counts as a failure.
        for (int i = 0; i < 8; ++i) {
            if (const auto c = client->screen().named(name); c && c->reachable)
                return client->clickNamed(name, 2000);
            // The page's position is read again each round because the wheel needs the pointer
            // over it; once the page is gone there is nothing to scroll.
            const auto area = client->screen().named(page);
            if (!area)
                return false;
            desktop.wheel(area->center(), -5);
            // Lets the scroll take effect before the next round reads the screen.
            QThread::msleep(300);
        }
        return false;
    }
};

// Request 7001 is followed from pending through sending to paid, 7002 is refused, and then report
// 2 is settled. The steps build on each other: 7002 is refused by control name alone, after 7001
// has left the pending list.
TEST_F(StaffWalk, SettleWithdrawalsAndReports)
{
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(client->clickNamed("menu:withdrawals"));
    ASSERT_TRUE(client->waitNamed("withdrawal:7001", 15000));
    EXPECT_TRUE(client->screen().named("withdrawal:7002"));
    shot("withdrawals");

    // Bruno's request: authorised after the question, on its way, then paid.
    const auto bruno = client->screen().named("withdrawal:7001");
    ASSERT_TRUE(bruno);
    // The control name does not say which row it belongs to, so the button is picked by position:
    // its centre must lie inside the row of 7001.
    std::optional<Control> authorize;
    for (const Control &c : client->screen().controls)
        if (c.name == "authorize" && bruno->shown.contains(c.shown.center()))
            authorize = c;
    ASSERT_TRUE(authorize);
    desktop.click(authorize->center());
    // The question has to name the payee and the Pix key before anything is confirmed.
    ASSERT_TRUE(client->waitText("por Pix para Bruno Lima (EMAIL: bruno@zomly.test)", 5000));
    shot("authorize-question");
    ASSERT_TRUE(client->clickNamed("ok", 5000));
    ASSERT_TRUE(client->waitText("Pix autorizado. O saque fica como pago quando o Efí confirmar.", 10000));
    ASSERT_EQ(requests("PUT", "/wallet/admin/withdrawal/7001/authorize").size(), 1);
    ASSERT_TRUE(client->clickNamed("status:SENDING"));
    ASSERT_TRUE(client->waitNamed("withdrawal:7001", 10000)) << "the authorised request is on its way";
    shot("sending");
    // Gives the payment side time to confirm before the paid list is opened.
    QThread::msleep(4500);
    ASSERT_TRUE(client->clickNamed("status:PAID"));
    ASSERT_TRUE(client->waitNamed("withdrawal:7001", 10000)) << "paid once the payment side confirmed";
    shot("paid");

    // Luna's: refused with a reason.
    ASSERT_TRUE(client->clickNamed("status:PENDING"));
    ASSERT_TRUE(client->waitNamed("withdrawal:7002", 10000));
    ASSERT_TRUE(client->clickNamed("refuse", 5000));
    const auto reason = client->waitNamed("withdrawalReason", 5000);
    ASSERT_TRUE(reason);
    desktop.click(reason->center());
    desktop.type("Chave Pix de outra pessoa");
    shot("refuse-dialog");
    ASSERT_TRUE(client->clickNamed("ok", 5000));
    // The row leaving the pending list shows the refusal was handled, so the log is read only
    // after this wait.
    ASSERT_TRUE(until([](const Screen &s) { return !s.named("withdrawal:7002"); })) << "the refused request stays listed";
    const QJsonArray refused = requests("PUT", "/wallet/admin/withdrawal/7002");
    ASSERT_EQ(refused.size(), 1);
    // Whole objects are compared, so an extra field in the body fails as much as a wrong one.
    EXPECT_EQ(bodyOf(refused.first()), QJsonObject({{"status", "REJECTED"}, {"note", "Chave Pix de outra pessoa"}}));

    // Reports: the reported video, back, then its author blocked and the report resolved.
    ASSERT_TRUE(client->clickNamed("menu:reports"));
    ASSERT_TRUE(client->waitNamed("AdminReports", 10000));
    ASSERT_TRUE(client->waitText("Golpe ou fraude", 10000));
    shot("reports");
    ASSERT_TRUE(scrollToAndClick("reportVideo", "AdminReports"));
    ASSERT_TRUE(client->waitNamed("VideoViewer", 15000)) << "the reported video does not open";
    shot("reported-video");
    desktop.key("Escape");
    // Both conditions are needed: the viewer must be gone and the reports page must be back, since
    // the next steps scroll that page.
    ASSERT_TRUE(until([](const Screen &s) { return !s.named("VideoViewer") && s.named("AdminReports"); }));
    const auto report = client->screen().named("report:2");
    ASSERT_TRUE(report);
    std::optional<Control> block;
    // Looks for the block button of report 2, scrolling a little between at most six tries, and
    // stops as soon as one is found.
    for (int i = 0; i < 6 && !block; ++i) {
        // The page may cut off part of a report, so belonging is judged on the full rectangles,
        // while reachable makes sure the click can land.
        for (const Control &c : client->screen().controls)
            if (c.name == "reportBlock" && c.reachable && client->screen().named("report:2") &&
                client->screen().named("report:2")->full.contains(c.full.center()))
                block = c;
        if (!block) {
            desktop.wheel(client->screen().named("AdminReports")->center(), -3);
            QThread::msleep(300);
        }
    }
    ASSERT_TRUE(block);
    desktop.click(block->center());
    ASSERT_TRUE(client->waitText("@luna sai de todos os aparelhos e não consegue mais entrar.", 5000));
    shot("block-question");
    ASSERT_TRUE(client->clickNamed("ok", 5000));
    ASSERT_TRUE(until([](const Screen &s) { return !s.named("report:2"); })) << "the report stays open";
    const QJsonArray log = requests("PUT", "");
    // Positions in the log stand for the order of sending. Starting at -1 makes a missing request
    // fail too: with the block at 0 and no resolve, -1 is not greater than 0.
    int blocked = -1, resolved = -1;
    for (int i = 0; i < log.size(); ++i) {
        if (log[i]["path"] == "/user/admin/5/permission")
            blocked = i;
        if (log[i]["path"] == "/report/admin/2")
            resolved = i;
    }
    // Checked before the index is used to read the entry below.
    ASSERT_GE(blocked, 0);
    EXPECT_GT(resolved, blocked);
    EXPECT_EQ(bodyOf(log[blocked]), QJsonObject({{"permission", -2}}));
    shot("report-resolved");
}

// Ana's record is changed first, then she gets coins, then the catalogue is edited. The expected
// ids, agency and balance come from the service's starting data.
TEST_F(StaffWalk, AMembersLevelAndTheCatalogues)
{
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(client->clickNamed("menu:users"));
    const auto search = client->waitNamed("userSearch", 10000);
    ASSERT_TRUE(search);
    typeInto(*search, "ana");
    desktop.key("Return");
    // Ana being listed is not enough, as she could be there before the search; Bruno's absence
    // shows the filter has worked.
    ASSERT_TRUE(until([](const Screen &s) { return s.named("user:ana") && !s.named("user:bruno"); }));
    ASSERT_TRUE(client->clickNamed("user:ana"));
    ASSERT_TRUE(client->waitNamed("userDialog", 10000));
    shot("edit-member");
    ASSERT_TRUE(client->clickNamed("userLevelPick"));
    ASSERT_TRUE(client->clickText("Streamer", 5000));
    // The agency choice turns on only after the level is picked, so the next click has to wait for
    // it.
    ASSERT_TRUE(until([](const Screen &s) {
        const auto agency = s.named("userAgencyPick");
        return agency && agency->enabled;
    })) << "the agency choice stays off for a streamer";
    ASSERT_TRUE(client->clickNamed("userAgencyPick"));
    ASSERT_TRUE(client->clickText("Estrela Talentos", 5000));
    shot("edit-streamer");
    ASSERT_TRUE(client->clickNamed("ok", 5000));
    // Waiting for the list to show the new level puts the log checks after the save.
    ASSERT_TRUE(until([](const Screen &s) {
        const auto level = s.named("userLevel");
        return level && level->text == QStringLiteral("Streamer");
    })) << "the list does not show her new level";
    const QJsonArray level = requests("PUT", "/user/admin/1/permission");
    const QJsonArray agency = requests("PUT", "/user/admin/1/agency");
    ASSERT_EQ(level.size(), 1);
    ASSERT_EQ(agency.size(), 1);
    EXPECT_EQ(bodyOf(level.first()), QJsonObject({{"permission", 1}}));
    // The comparison is strict about types: the agency id travels as the string "501", while the
    // coins request below carries UserId as the number 1.
    EXPECT_EQ(bodyOf(agency.first()), QJsonObject({{"AgencyId", "501"}}));
    // Nothing about the review was touched in the dialog, so saving must not send it.
    EXPECT_TRUE(requests("PUT", "/user/admin/1/review").isEmpty());

    // 100 courtesy coins from the same dialog: it closes, the coins' own dialog asks the number.
    ASSERT_TRUE(client->clickNamed("user:ana"));
    ASSERT_TRUE(client->waitNamed("userDialog", 10000));
    ASSERT_TRUE(client->clickNamed("giveCoins", 5000));
    const auto coins = client->waitNamed("courtesyCoins", 10000);
    ASSERT_TRUE(coins) << "no courtesy dialog";
    // Read after the coins dialog has appeared, so the member dialog must already be gone by then.
    EXPECT_FALSE(client->screen().named("userDialog"));
    typeInto(*coins, "100");
    shot("courtesy-coins");
    ASSERT_TRUE(client->clickNamed("ok", 5000));
    // The dot groups thousands: the expected 250.100 is 250,000 coins held before plus the 100
    // given.
    EXPECT_TRUE(client->waitText("100 moedas de cortesia para @ana. Agora tem 250.100 moedas.", 10000));
    const QJsonArray courtesy = requests("POST", "/wallet/admin/courtesy");
    ASSERT_EQ(courtesy.size(), 1);
    EXPECT_EQ(bodyOf(courtesy.first()), QJsonObject({{"UserId", 1}, {"coins", 100}}));
    // The notice sits over the menu's footer until it goes.
    EXPECT_TRUE(client->waitGone("100 moedas de cortesia para @ana.", 15000));

    // The catalogue: a gift with a picture the service serves, and a package switched off.
    ASSERT_TRUE(client->clickText("Configurações"));
    ASSERT_TRUE(client->clickNamed("tab:catalog", 10000));
    ASSERT_TRUE(client->clickNamed("catalogNew", 10000));
    ASSERT_TRUE(client->waitNamed("catalogForm", 5000));
    // The two lists are matched by index, so a new field needs an entry in both at the same place.
    const QStringList keys{"name", "coins", "imageUrl"};
    const QStringList typed{"Cometa", "75", service.baseUrl() + "/fx/rosa.png"};
    for (int i = 0; i < keys.size(); ++i) {
        const auto field = client->waitNamed("field:" + keys.at(i), 5000);
        ASSERT_TRUE(field) << keys.at(i).toStdString();
        typeInto(*field, typed.at(i));
    }
    shot("new-gift");
    ASSERT_TRUE(client->clickNamed("ok", 5000));
    ASSERT_TRUE(client->waitText("Cometa", 10000)) << "the new gift is not listed";
    const QJsonArray posts = requests("POST", "/wallet/admin/gifts");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(bodyOf(posts.first())["imageUrl"].toString(), service.baseUrl() + "/fx/rosa.png");
    ASSERT_TRUE(client->clickNamed("view:1", 5000));
    ASSERT_TRUE(client->waitNamed("catalog:1", 10000));
    const auto p1 = client->screen().named("catalog:1");
    // As with the authorise button, the switch is chosen by lying inside the row of package 1.
    std::optional<Control> sw;
    for (const Control &c : client->screen().controls)
        if (c.name == "catalogActive" && p1->shown.contains(c.shown.center()))
            sw = c;
    ASSERT_TRUE(sw);
    desktop.click(sw->center());
    // Polls the request log rather than the screen, because the click returns before the request
    // is known to have arrived.
    ASSERT_TRUE(until([&](const Screen &) { return requests("PUT", "/wallet/admin/packages/1").size() == 1; }));
    EXPECT_EQ(bodyOf(requests("PUT", "/wallet/admin/packages/1").first()), QJsonObject({{"isActive", false}}));
    shot("package-off");
    // Asks the service directly, as Ana, so the check covers what a member is offered and not just
    // what the staff page shows.
    bool sold = false;
    for (const QJsonValue &p : service.call("GET", "/wallet/packages", {}, "demo-member-ana")["rows"].toArray())
        sold = sold || p["id"] == 1;
    EXPECT_FALSE(sold) << "a package switched off is still sold";
}

} // namespace e2e
