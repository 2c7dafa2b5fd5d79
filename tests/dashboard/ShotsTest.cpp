// Pictures of the statistics pages for a person to look at: build/artifacts/dashboard/<name>.png.
#include "activity/dashboard/Dashboard.h"
#include "activity/dashboard/Overview.h"
#include "activity/panel/PanelShell.h"
#include "activity/panel/Panels.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include "panel/PanelSupport.h"

namespace {

// A reply that has arrived does not mean the window has finished drawing it. The pause lets layout
// and repainting come to rest, so the picture does not catch a page half built.
void settle() { QTest::qWait(500); }

// Pushes a page, waits for its reply, saves the whole window under the given name and pops the
// page, so each picture starts from the same stack. Page needs a reply() that can be empty. The
// function returns void because ASSERT_TRUE returns early; on a timeout only this picture is
// skipped and the test goes on.
template<class Page>
void shoot(paneltest::Host &h, Page *page, const char *name)
{
    h.nav()->push(page);
    ASSERT_TRUE(test::waitUntil([&] { return page->reply().has_value(); }));
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "dashboard", name));
    h.nav()->pop();
}

} // namespace

TEST(DashboardShots, OverviewsAndDashboardsWideAndNarrow)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    paneltest::Host h({1400, 900});
    auto *shell = new PanelShell(platformPanel());
    h.nav()->push(shell);
    // The shell makes its page itself, so the lookup can return null at first; that is tested
    // before the reply.
    ASSERT_TRUE(test::waitUntil([&] { auto *o = shell->findChild<Overview *>(); return o && o->reply(); }));
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "dashboard", "platform-overview-wide"));
    test::await(shell->go("finance"));
    ASSERT_TRUE(test::waitUntil([&] { auto *o = shell->findChild<PlatformDashboard *>(); return o && o->reply(); }));
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "dashboard", "platform-finance-wide"));
    h.nav()->pop();
    // Resized with the shell already popped, so the next pages are laid out at 700 pixels from the
    // start and not squeezed afterwards.
    h.resize({700, 900});
    shoot(h, new Overview, "platform-overview-narrow");
    shoot(h, new PlatformDashboard, "platform-finance-narrow");
    shoot(h, new Overview("501"), "agency-overview-narrow");

    // No money and nobody live; the agency's own overview.
    QJsonObject bare{{"now", QJsonObject{{"rows", QJsonArray()}}}, {"series", QJsonArray()}};
    // The script must be set before the page is pushed, since the first load takes it. The agency
    // overview two lines down asks another path and is still drawn from the seed.
    s->scriptJson("GET", "/dashboard/overview", 200, bare);
    h.resize({1400, 900});
    shoot(h, new Overview, "platform-overview-no-money-no-lives");
    shoot(h, new Overview("501"), "agency-overview-wide");
    s->scriptJson("GET", "/dashboard/agency/501/overview", 200, bare);
    shoot(h, new Overview("501"), "agency-overview-no-money");
    shoot(h, new AgencyDashboard("501", true), "agency-finance");
    h.resize({600, 900});
    shoot(h, new AgencyDashboard("501", true), "agency-finance-600");
    s->scriptJson("GET", "/dashboard/platform", 200, QJsonObject{{"series", QJsonArray()}});
    shoot(h, new PlatformDashboard, "platform-finance-empty-chart");
}

namespace {

// A dashboard in its own titled page, as the profile and the agency page open it.
void shootFramed(paneltest::Host &h, DashboardPage *page, const QString &name)
{
    h.nav()->push(page);
    // A framed page has its reply on the dashboard inside it, so that is what the wait looks at;
    // shoot() asks the pushed page itself.
    auto *dash = qobject_cast<PeriodPage *>(page->dashboard());
    ASSERT_TRUE(dash);
    ASSERT_TRUE(test::waitUntil([&] { return dash->reply().has_value(); }));
    settle();
    EXPECT_TRUE(test::saveShot(*h.root, "dashboard", name));
    h.nav()->pop();
}

} // namespace

TEST(DashboardShots, StreamerEarningsPage)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    paneltest::Host h({900, 900}, QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}, {"username", "bruno"}},
                      "demo-streamer-bruno");
    shootFramed(h, new DashboardPage("Meus ganhos", new StreamerDashboard), "streamer-earnings");
    // A new page is made for the narrow width, so the picture shows a first layout at 420 pixels.
    h.resize({420, 900});
    shootFramed(h, new DashboardPage("Meus ganhos", new StreamerDashboard), "streamer-earnings-narrow");
}

TEST(DashboardShots, AgencyDashboardOnItsOwnPage)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    paneltest::Host h({1200, 900});
    for (const auto &[width, name] : {std::pair{1200, "agency-finance-page-wide"}, std::pair{460, "agency-finance-page-narrow"}}) {
        h.resize({width, 900});
        // page() hands back a more general type, so the cast checks that it really is a titled
        // page; a null would end the test here. Each width gets a page of its own, as
        // shootFramed() pops the one it was given.
        auto *page = qobject_cast<DashboardPage *>(AgencyDashboard::page("501", false));
        ASSERT_TRUE(page);
        shootFramed(h, page, name);
    }
}
