// The administration panel in a real window: opened from the rail, its three layouts as the window narrows,
// the agencies waiting for review refused and approved, the settings tabs, back to the app, and an agency
// owner's own panel after signing out and in.
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

} // namespace

class PanelWalk : public Walk
{
protected:
    bool until(const std::function<bool(const Screen &)> &pred, int ms = 15000)
    {
        return client->waitFor(pred, ms).ok;
    }
    // Width of the menu column now shown; 0 when none.
    int menuWidth()
    {
        const auto menu = client->screen().named("panelMenu");
        return menu ? menu->full.width() : 0;
    }
    bool resizeTo(QSize size) { return desktop.resizeWindowsOf(client->pid(), size); }
};

TEST_F(PanelWalk, ReviewAgenciesAndOpenAnAgencysPanel)
{
    ASSERT_TRUE(signIn(*client, "carla@zomly.test"));
    ASSERT_TRUE(resizeTo(QSize(1300, 860)));
    ASSERT_TRUE(client->clickText("Painel administrativo", 15000)) << "no way into the panel on the rail";
    ASSERT_TRUE(client->waitNamed("panelMenu", 15000));

    // Full menu, icons only, then the drawer.
    EXPECT_TRUE(until([&](const Screen &s) { const auto m = s.named("panelMenu"); return m && m->full.width() == 248; }))
        << "full menu " << menuWidth();
    EXPECT_TRUE(client->screen().named("panelCaption"));
    shot("full");
    ASSERT_TRUE(resizeTo(QSize(1000, 860)));
    EXPECT_TRUE(until([&](const Screen &s) { const auto m = s.named("panelMenu"); return m && m->full.width() == 76; }))
        << "icon menu " << menuWidth();
    EXPECT_FALSE(client->screen().named("panelCaption"));
    shot("icons");
    ASSERT_TRUE(resizeTo(QSize(800, 860)));
    ASSERT_TRUE(client->waitNamed("panelMenuButton", 15000)) << "no drawer button in a narrow window";
    ASSERT_TRUE(client->clickNamed("panelMenuButton"));
    ASSERT_TRUE(client->waitNamed("panelDrawer", 5000));
    shot("drawer");
    desktop.key("Escape");
    EXPECT_TRUE(until([](const Screen &s) { return !s.named("panelDrawer"); }, 5000))
        << "the back key leaves the drawer open";
    ASSERT_TRUE(client->waitNamed("PanelShell", 2000)) << "the back key closed the panel, not the drawer";
    ASSERT_TRUE(client->clickNamed("panelMenuButton"));
    ASSERT_TRUE(client->clickNamed("menu:agencies", 5000));
    ASSERT_TRUE(client->waitNamed("AdminAgencies", 10000)) << "the agencies list is pushed over the narrow panel";
    shot("agencies-narrow");
    ASSERT_TRUE(client->clickNamed("pageBack", 5000));
    ASSERT_TRUE(resizeTo(QSize(1300, 860)));
    ASSERT_TRUE(until([&](const Screen &s) { return s.named("panelMenu").has_value(); }));

    // The agencies waiting: the list starts on them.
    ASSERT_TRUE(client->clickNamed("menu:agencies"));
    ASSERT_TRUE(client->waitText("Aguardando análise (2)", 15000));
    ASSERT_TRUE(client->waitNamed("agency:506", 15000));
    EXPECT_TRUE(client->screen().named("agency:505"));
    shot("agencies");

    // Palco Lima: the documents, then refused with a reason.
    ASSERT_TRUE(client->clickNamed("agency:506"));
    ASSERT_TRUE(client->clickNamed("seeDocuments", 15000));
    ASSERT_TRUE(client->waitNamed("docPicture", 15000)) << "the documents' pictures never show";
    shot("documents");
    // The actions sit below the documents: the page scrolls to them.
    const auto refuse = scrollIntoView(desktop, *client, "reviewRefuse", "agencyScroll");
    ASSERT_TRUE(refuse);
    desktop.click(refuse->center());
    const auto reason = client->waitNamed("refuseReason", 5000);
    ASSERT_TRUE(reason);
    desktop.click(reason->center());
    desktop.type("  O cartao CNPJ esta cortado.  ");
    shot("refuse-dialog");
    ASSERT_TRUE(client->clickNamed("refuseConfirm"));
    ASSERT_TRUE(client->waitText("Cadastro recusado. A pessoa foi avisada.", 10000));
    const auto page = client->screen().named("agencyScroll");
    ASSERT_TRUE(page);
    desktop.wheel(page->center(), 30);
    ASSERT_TRUE(client->waitText("Motivo da recusa: O cartao CNPJ esta cortado.", 10000));
    shot("refused");
    ASSERT_TRUE(client->clickNamed("pageBack"));

    // Lua Cheia: approved after the question.
    ASSERT_TRUE(client->waitText("Aguardando análise (1)", 15000)) << "closing the page reloads the list and the count";
    ASSERT_TRUE(client->clickNamed("agency:505", 10000));
    ASSERT_TRUE(client->waitNamed("AgencyReview", 15000));
    const auto approve = scrollIntoView(desktop, *client, "reviewApprove", "agencyScroll");
    ASSERT_TRUE(approve);
    desktop.click(approve->center());
    ASSERT_TRUE(client->waitText("Aprovar Lua Cheia", 5000));
    shot("approve-question");
    ASSERT_TRUE(client->clickNamed("ok", 5000));
    ASSERT_TRUE(client->waitText("Agência aprovada!", 10000));
    ASSERT_TRUE(client->clickNamed("pageBack"));
    const QJsonArray reviews506 = requests("PUT", "/agency/506/review");
    const QJsonArray reviews505 = requests("PUT", "/agency/505/review");
    ASSERT_EQ(reviews506.size(), 1);
    ASSERT_EQ(reviews505.size(), 1);
    EXPECT_EQ(bodyOf(reviews506.first()), QJsonObject({{"approve", false}, {"reason", "O cartao CNPJ esta cortado."}}));
    EXPECT_EQ(bodyOf(reviews505.first()), QJsonObject({{"approve", true}}));
    // Nothing waits any more: the chip and the menu's badge lose their count.
    EXPECT_TRUE(until([](const Screen &s) {
        const auto chip = s.named("filter:PENDING");
        return chip && chip->text == QStringLiteral("Aguardando análise");
    })) << "the count did not drop";
    shot("none-pending");

    // The settings page and its tabs (the notice over the footer gone first).
    EXPECT_TRUE(client->waitGone("Agência aprovada!", 10000));
    ASSERT_TRUE(client->clickText("Configurações"));
    ASSERT_TRUE(client->waitNamed("SettingsPage", 10000));
    ASSERT_TRUE(client->clickNamed("tab:videos", 5000));
    ASSERT_TRUE(client->waitNamed("videoParam_videoMaxSeconds", 15000));
    shot("settings-videos");
    ASSERT_TRUE(client->clickNamed("tab:catalog", 5000));
    EXPECT_TRUE(client->waitNamed("settingsTab:catalog", 5000));

    // Back to the app, then out and in as the agency's owner.
    ASSERT_TRUE(client->clickText("Voltar ao app"));
    ASSERT_TRUE(until([](const Screen &s) { return !s.named("PanelShell"); })) << "the panel stayed open";
    ASSERT_TRUE(client->clickNamed("menu:logout", 10000));
    ASSERT_TRUE(client->waitText("Deseja sair deste aparelho?", 5000));
    shot("logout-question");
    ASSERT_TRUE(client->clickNamed("ok", 5000));
    ASSERT_TRUE(signIn(*client, "diego@zomly.test"));
    ASSERT_TRUE(client->clickText("Painel da agência", 15000));
    ASSERT_TRUE(client->waitNamed("PanelShell", 15000));
    for (const char *key : {"menu:home", "menu:finance", "menu:streamers", "menu:statement", "menu:withdraw"})
        EXPECT_TRUE(client->waitNamed(key, 5000)) << key;
    EXPECT_TRUE(client->waitText("Estrela Talentos", 5000));
    shot("agency-panel");
}

} // namespace e2e
