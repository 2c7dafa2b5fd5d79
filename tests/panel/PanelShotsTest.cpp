// Pictures of the panel for a person to look at: build/artifacts/panel/<name>.png.
#include "activity/admin/AdminAgencies.h"
#include "activity/agencySignup/AgencyReview.h"
#include "activity/panel/Panel.h"
#include "activity/panel/Panels.h"

#include <QScrollArea>
#include <gtest/gtest.h>

#include "PanelSupport.h"

using paneltest::Host;

namespace {

void settle() { QTest::qWait(400); }

} // namespace

TEST(PanelShots, PlatformPanelInEachLayout)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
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
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(review);
        h.nav()->push(scroll);
        if (QString(id) == "506")
            test::await(review->loadDocuments());
        settle();
        EXPECT_TRUE(test::saveShot(*h.root, "panel", QString("review-") + id));
        h.nav()->pop();
    }
}
