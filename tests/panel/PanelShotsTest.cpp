// Pictures of the panel for a person to look at: build/artifacts/panel/<name>.png.
#include "activity/admin/AdminAgencies.h"
#include "activity/admin/AdminUsers.h"
#include "activity/admin/AdminWithdrawals.h"
#include "activity/admin/Catalog.h"
#include "activity/agencySignup/AgencyReview.h"
#include "activity/panel/Panel.h"
#include "activity/panel/Panels.h"

#include <QScrollArea>
#include <gtest/gtest.h>

#include "PanelSupport.h"

using paneltest::Host;

namespace {

// Runs the event loop for a fixed 400 ms, so layouts and short animations, such as the menu's 200
// ms selection fade, have ended before a picture is taken. It waits for time to pass, not for a
// condition.
void settle() { QTest::qWait(400); }

} // namespace

// One shell goes through all three layouts by resizing its window: 1300 wide gives the full menu,
// 1000 falls in the compact range of 900 to 1179, and 800 is below 900 and gives the drawer.
TEST(PanelShots, PlatformPanelInEachLayout)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    // This count lives outside the shell and the host, so the test puts it back to 0 at its end.
    pendingAgencies().set(2);
    Host h({1300, 860});
    auto *shell = new PanelShell(platformPanel());
    h.nav()->push(shell);
    settle();
    test::await(shell->go("agencies"));
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "platform-full-agencies"));
    h.resize({1000, 800});
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "platform-icons"));
    test::await(shell->go("settings:videos"));
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "settings-side-list"));
    h.resize({800, 800});
    settle();
    shell->openDrawer();
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "platform-drawer"));
    // In the drawer layout go() pushes the page above the shell and its task ends only once that
    // page is closed. The task is therefore kept, the picture taken, the page popped, and only
    // then is the task awaited; awaiting it first would block.
    auto settings = shell->go("settings");
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "settings-chips"));
    h.nav()->pop();
    test::await(std::move(settings));
    pendingAgencies().set(0);
}

TEST(PanelShots, AgencyPanelAndReview)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    auto *shell = new PanelShell(agencyPanel({{"id", 501}, {"role", "OWNER"}, {"status", "APPROVED"}, {"tradeName", "Estrela Talentos"}}));
    h.nav()->push(shell);
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "agency-panel"));
    h.nav()->pop();
    for (const char *id : {"506", "507"}) {
        const QJsonObject rec = s->call("GET", QString("/agency/") + id, {}, "demo-admin-carla").toObject();
        auto *review = new AgencyReview(rec, nullptr);
        // The scroll area takes ownership of the review and, being resizable, stretches it to the
        // width of the viewport.
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(review);
        h.nav()->push(scroll);
        // Only 506 has its documents loaded before the picture; 507 is pictured without this call.
        if (QString(id) == "506")
            test::await(review->loadDocuments());
        settle();
        EXPECT_TRUE(test::saveShot(*h.root, "panel", QString("review-") + id));
        h.nav()->pop();
    }
}

TEST(PanelShots, StaffPages)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    auto *shell = new PanelShell(platformPanel());
    h.nav()->push(shell);
    settle();
    // At this width go() swaps the page inside the shell, so its task can be awaited before the
    // picture.
    for (const char *key : {"withdrawals", "users", "reports"}) {
        test::await(shell->go(key));
        settle();
        EXPECT_TRUE(test::saveShot(*h.root, "panel", QString("staff-") + key));
    }
    // The loop ended on reports, so withdrawals is opened again for findChild to reach its page.
    test::await(shell->go("withdrawals"));
    settle();
    auto *page = shell->findChild<AdminWithdrawals *>();
    ASSERT_TRUE(page);
    // The task stays pending while its dialog is open: picture first, then the answer, then the
    // await. first() needs at least one row.
    auto refusing = page->finish(page->rows().first(), "REJECTED");
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "staff-withdrawal-refuse"));
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(refusing));
    auto paying = page->finish(page->rows().first(), "PAID");
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "staff-withdrawal-paid-outside"));
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(paying));
    test::await(shell->go("users"));
    settle();
    auto *users = shell->findChild<AdminUsers *>();
    ASSERT_TRUE(users);
    for (const QJsonObject &u : users->rows()) {
        const QString name = u["username"].toString();
        if (name != "ana" && name != "bruno")
            continue;
        auto editing = users->edit(u);
        settle();
        EXPECT_TRUE(test::saveShot(*h.root, "panel", "staff-user-edit-" + name));
        ASSERT_TRUE(h.press("Cancelar"));
        test::await(std::move(editing));
    }
    test::await(shell->go("settings:catalog"));
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "staff-catalog-gifts"));
    // The first view is already pictured; the editor is looked up only after choose(1) has
    // switched to the second.
    auto *views = shell->findChild<TwoViews *>();
    ASSERT_TRUE(views);
    views->choose(1);
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "staff-catalog-packages"));
    auto *packages = views->findChild<CatalogEditor *>();
    ASSERT_TRUE(packages);
    auto form = packages->edit(packages->rows().first());
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "staff-catalog-form"));
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(form));
    // Narrowing moves the open catalog page above the shell, and reports is pushed over it. The
    // single pop below closes reports alone, which lets its task end.
    h.resize({800, 860});
    settle();
    auto narrow = shell->go("reports");
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "panel", "staff-reports-narrow"));
    h.nav()->pop();
    test::await(std::move(narrow));
}

TEST(PanelShots, StaffPagesNarrow)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({800, 860});
    for (const char *key : {"withdrawals", "users", "settings:catalog"}) {
        auto *shell = new PanelShell(platformPanel());
        h.nav()->push(shell);
        settle();
        auto going = shell->go(key);
        settle();
        // Takes what follows the last colon, so "settings:catalog" gives "staff-catalog-narrow"
        // and "users", having none, stays whole.
        EXPECT_TRUE(test::saveShot(*h.root, "panel", QString("staff-%1-narrow").arg(QString(key).section(':', -1))));
        // The entry may sit over the shell on the root stack at this width: back until the shell is gone too.
        QPointer<PanelShell> kept(shell);
        h.nav()->pop();
        test::await(std::move(going));
        // The pointer turns null if the shell has been destroyed, so it is tested before the
        // comparison.
        if (kept && h.nav()->top() == kept)
            h.nav()->pop();
        settle();
    }
}
