// The panel frame: its three layouts, opening keys (tabs, unknown keys, unsaved edits, the drawer), the settings
// page's side list and chips, leaving with unsaved edits, and the menu's buttons and footer.
#include "activity/panel/Panel.h"
#include "activity/panel/PanelShell.h"
#include "activity/messages/Messages.h"
#include "component/PanelEmbed.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Chrome.h"

#include <QTextDocument>
#include <gtest/gtest.h>

#include "PanelSupport.h"

using paneltest::Host;

namespace {

QWidget *named(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    return w;
}

PanelItem entry(const QString &key, bool framed = false, Counter *badge = nullptr)
{
    return PanelItem{key, Icons::star, key.toUpper(), [key] { return named(QStringLiteral("page:") + key); }, framed, badge};
}

// A small panel: three entries and two tabs, the second tab a page inside a page frame.
PanelShell::Params smallPanel(std::optional<QString> subtitle = std::nullopt)
{
    PanelShell::Params p;
    p.title = QStringLiteral("Painel de teste");
    p.subtitle = subtitle;
    p.items = {entry("home", true), entry("users"), entry("agencies")};
    p.settings = {entry("general"), PanelItem{"catalog", Icons::star, "Catálogo", [] {
                                                  return new PageFrame({.title = "Catálogo", .body = named("page:catalog")});
                                              }}};
    return p;
}

PanelShell *open(Host &h, PanelShell::Params p)
{
    auto *shell = new PanelShell(std::move(p));
    h.nav()->push(shell);
    EXPECT_TRUE(test::waitUntil([&] { return shell->isVisible() && (shell->pages() || shell->body()); }, 3000));
    return shell;
}

bool shows(QWidget *page, const QString &name)
{
    return page && (page->objectName() == name || page->findChild<QWidget *>(name));
}

// The page the wide layout shows now.
QWidget *widePage(PanelShell *shell)
{
    return shell->pages() ? shell->pages()->top() : nullptr;
}

PanelMenuButton *button(PanelShell *shell, const QString &key)
{
    for (PanelMenuButton *b : shell->menuButtons())
        if (b->objectName() == QStringLiteral("menu:") + key)
            return b;
    return nullptr;
}

} // namespace

TEST(PanelShell, LayoutFollowsTheWindow)
{
    struct Case
    {
        QSize window;
        PanelShell::Layout layout;
    } cases[] = {
        {{899, 800}, PanelShell::Layout::drawer},  {{900, 800}, PanelShell::Layout::compact},
        {{1000, 499}, PanelShell::Layout::drawer}, {{1000, 500}, PanelShell::Layout::compact},
        {{1179, 800}, PanelShell::Layout::compact}, {{1180, 800}, PanelShell::Layout::full},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PanelShell::layoutFor(c.window), c.layout) << c.window.width() << "x" << c.window.height();

    // A real shell moves between them with the window and keeps the page it shows: the same page, with
    // whatever was typed in it.
    Host h({1300, 860});
    PanelShell *shell = open(h, smallPanel(QStringLiteral("Estrela")));
    EXPECT_EQ(shell->mode(), PanelShell::Layout::full);
    EXPECT_EQ(shell->menu()->width(), PanelShell::kFullWidth);
    test::await(shell->go("users"));
    QPointer<QWidget> users = widePage(shell);
    ASSERT_TRUE(shows(users, "page:users"));
    h.resize({1000, 860});
    EXPECT_EQ(shell->mode(), PanelShell::Layout::compact);
    ASSERT_TRUE(test::waitUntil([&] { return shell->menu() && shell->menu()->width() == PanelShell::kCompactWidth; }));
    EXPECT_EQ(widePage(shell), users.data()) << "the page is carried over, not built anew";
    EXPECT_TRUE(button(shell, "users")->selected());
    EXPECT_FALSE(shell->menu()->findChild<QWidget *>("panelCaption")) << "the compact menu has no caption";

    // Narrow: the body is the first entry's page and the open page goes above the shell, still the same one.
    h.resize({800, 860});
    EXPECT_EQ(shell->mode(), PanelShell::Layout::drawer);
    EXPECT_TRUE(shows(shell->body(), "page:home")) << "the narrow body is the first entry's page";
    EXPECT_EQ(shell->barTitle(), "Estrela");
    ASSERT_TRUE(users) << "the page open in the wide layout was dropped";
    QCoreApplication::processEvents();
    ASSERT_TRUE(users->isVisible());
    EXPECT_NE(h.nav()->top(), shell);
    EXPECT_TRUE(h.nav()->top()->isAncestorOf(users));
    EXPECT_EQ(shell->current(), "home");

    // Wide again: the page stays above, the shell shows its home beneath it.
    h.resize({1300, 860});
    EXPECT_EQ(shell->mode(), PanelShell::Layout::full);
    EXPECT_TRUE(h.nav()->top()->isAncestorOf(users));
    EXPECT_TRUE(shows(widePage(shell), "page:home"));
}

TEST(PanelShell, GoOpensKeysInTheWideLayout)
{
    Host h({1300, 860});
    PanelShell *shell = open(h, smallPanel());
    ASSERT_TRUE(widePage(shell));
    EXPECT_TRUE(button(shell, "home")->selected());
    EXPECT_TRUE(shows(widePage(shell), "page:home"));
    EXPECT_TRUE(qobject_cast<PageFrame *>(widePage(shell))) << "a framed entry is shown under a title bar";

    // A tab asked by key: the settings page on that tab; the footer's "Configurações" is the selected one.
    test::await(shell->go("settings:catalog"));
    auto *settings = qobject_cast<SettingsPage *>(widePage(shell));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->tab(), "catalog");
    EXPECT_EQ(shell->settingsTab(), std::optional<QString>("catalog"));
    for (PanelMenuButton *b : shell->menuButtons())
        EXPECT_FALSE(b->selected()) << b->objectName().toStdString();
    auto *gear = shell->menu()->findChild<QWidget *>("menu:action1");
    ASSERT_TRUE(gear);
    EXPECT_TRUE(gear->property("selected").toBool());
    // Inside the settings page a page frame drops its own title bar.
    auto *frame = settings->content()->findChild<PageFrame *>();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(test::waitUntil([&] { return frame->isVisible(); }));
    EXPECT_FALSE(frame->hasTitleBar());
    EXPECT_TRUE(PanelEmbed::of(settings->content()->findChild<QWidget *>("page:catalog")));

    // A key the panel lacks changes nothing, and a requested tab it lacks falls back to the first.
    QWidget *before = widePage(shell);
    test::await(shell->go("withdrawals"));
    EXPECT_EQ(widePage(shell), before);
    test::await(shell->go("settings:nothing"));
    ASSERT_TRUE(qobject_cast<SettingsPage *>(widePage(shell)));
    EXPECT_EQ(qobject_cast<SettingsPage *>(widePage(shell))->tab(), "general");

    // The same key again builds the page anew.
    test::await(shell->go("users"));
    QWidget *first = widePage(shell);
    test::await(shell->go("users"));
    EXPECT_NE(widePage(shell), first);
    EXPECT_TRUE(button(shell, "users")->selected());
    EXPECT_FALSE(button(shell, "home")->selected());
}

TEST(PanelShell, UnsavedEditsAreAskedAboutFirst)
{
    Host h({1300, 860});
    PanelShell *shell = open(h, smallPanel());
    test::await(shell->go("settings"));
    QWidget *settings = widePage(shell);
    Ui::panelDirty().set(true);

    // Refused: no switch.
    auto staying = shell->go("users");
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(staying));
    EXPECT_EQ(widePage(shell), settings);
    EXPECT_TRUE(Ui::panelDirty().value());
    // "Voltar ao app" refused: the panel stays.
    auto back = shell->back();
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(back));
    EXPECT_EQ(h.nav()->top(), shell);
    // Agreed: the switch happens and the flag is clear.
    auto leaving = shell->go("users");
    ASSERT_TRUE(h.press("Sair sem salvar"));
    test::await(std::move(leaving));
    EXPECT_NE(widePage(shell), settings);
    EXPECT_FALSE(Ui::panelDirty().value());
    // Back to the application closes everything above its first page.
    h.nav()->push(new QWidget);
    test::await(shell->back());
    EXPECT_EQ(h.nav()->depth(), 1);
}

TEST(PanelShell, NarrowLayoutPushesAndHomeOnlyClosesTheDrawer)
{
    Host h({800, 860});
    PanelShell *shell = open(h, smallPanel(QString()));
    ASSERT_EQ(shell->mode(), PanelShell::Layout::drawer);
    EXPECT_EQ(shell->barTitle(), "") << "an empty subtitle still wins over the title";
    shell->openDrawer();
    EXPECT_TRUE(shell->drawerOpen());
    // In the drawer nothing shows as selected, and an empty subtitle draws no line.
    for (PanelMenuButton *b : shell->menuButtons())
        EXPECT_FALSE(b->selected());
    EXPECT_FALSE(shell->menu()->findChild<QWidget *>("panelSubtitle"));
    EXPECT_TRUE(shell->menu()->findChild<QWidget *>("panelCaption"));
    const int depth = h.nav()->depth();
    // The back key closes the drawer, not the panel.
    auto back = h.nav()->maybePop();
    EXPECT_FALSE(test::await(std::move(back)));
    EXPECT_FALSE(shell->drawerOpen());
    EXPECT_EQ(h.nav()->depth(), depth);
    shell->openDrawer();
    test::await(shell->go("home"));
    EXPECT_FALSE(shell->drawerOpen());
    EXPECT_EQ(h.nav()->depth(), depth);

    // Another key is pushed above the shell, inside a marker that carries the shell's go.
    shell->openDrawer();
    auto pushed = shell->go("users");
    ASSERT_TRUE(test::waitUntil([&] { return h.nav()->depth() == depth + 1; }));
    EXPECT_FALSE(shell->drawerOpen());
    QWidget *top = h.nav()->top();
    QWidget *page = top->findChild<QWidget *>("page:users");
    ASSERT_TRUE(page);
    EXPECT_EQ(PanelNav::shellOf(page), shell);
    // A page there can open another key through the marker.
    auto again = PanelNav::open(page, "agencies");
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(test::waitUntil([&] { return h.nav()->depth() == depth + 2; }));
    h.nav()->pop();
    h.nav()->pop();
    test::await(std::move(pushed));
    test::await(std::move(*again));
    // Outside any shell there is nothing to open.
    auto *outside = new QWidget;
    h.nav()->push(outside);
    EXPECT_FALSE(PanelNav::open(outside, "users").has_value());

    // Refusing the unsaved-edits question leaves the drawer as it was.
    h.nav()->pop();
    shell->openDrawer();
    Ui::panelDirty().set(true);
    auto refused = shell->go("users");
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(refused));
    EXPECT_TRUE(shell->drawerOpen());
    EXPECT_EQ(h.nav()->depth(), depth);
}

TEST(SettingsPage, SideListFrom760AndChipsBelow)
{
    Host h({1300, 860});
    const QList<PanelItem> tabs = smallPanel().settings;
    for (int width : {759, 760}) {
        auto *page = new SettingsPage(tabs, QString("catalog"));
        h.nav()->push(page);
        page->resize(width, 700);
        ASSERT_TRUE(test::waitUntil([&] { return page->isVisible(); }));
        page->resize(width, 700);
        QTest::qWait(5);
        EXPECT_EQ(page->sideList(), width >= 760) << width;
        ASSERT_EQ(page->tabButtons().size(), 2);
        if (width >= 760)
            EXPECT_TRUE(qobject_cast<PanelMenuButton *>(page->tabButtons().at(1))->selected());
        else
            EXPECT_TRUE(qobject_cast<Chip *>(page->tabButtons().at(1))->isChecked());
        h.nav()->pop();
    }
}

TEST(SettingsPage, TabsStartAfreshAndAskBeforeLeavingEdits)
{
    Host h({1300, 860});
    auto *page = new SettingsPage(smallPanel().settings, std::nullopt);
    h.nav()->push(page);
    EXPECT_EQ(page->tab(), "general");
    QWidget *general = page->content();
    // The tab already shown: nothing, not even a question while dirty.
    Ui::panelDirty().set(true);
    test::await(page->select("general"));
    EXPECT_FALSE(h.dialogShows("Sair sem salvar"));
    EXPECT_EQ(page->content(), general);
    // Refused: same tab; agreed: the new tab's page.
    auto refused = page->select("catalog");
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(refused));
    EXPECT_EQ(page->tab(), "general");
    auto agreed = page->select("catalog");
    ASSERT_TRUE(h.press("Sair sem salvar"));
    test::await(std::move(agreed));
    EXPECT_EQ(page->tab(), "catalog");
    EXPECT_TRUE(page->content()->findChild<QWidget *>("page:catalog"));
    // A page of its own built again when the first tab comes back.
    test::await(page->select("general"));
    EXPECT_NE(page->content(), general);

    // Back while dirty: refused and asked; cancelling keeps the page, agreeing closes it.
    Ui::panelDirty().set(true);
    const int depth = h.nav()->depth();
    auto first = h.nav()->maybePop();
    EXPECT_FALSE(test::await(std::move(first)));
    ASSERT_TRUE(h.press("Cancelar"));
    QTest::qWait(20);
    EXPECT_EQ(h.nav()->depth(), depth);
    auto second = h.nav()->maybePop();
    EXPECT_FALSE(test::await(std::move(second)));
    ASSERT_TRUE(h.press("Sair sem salvar"));
    EXPECT_TRUE(test::waitUntil([&] { return h.nav()->depth() == depth - 1; }));
    // Clean: closes at once.
    auto *clean = new SettingsPage(smallPanel().settings, std::nullopt);
    h.nav()->push(clean);
    auto pop = h.nav()->maybePop();
    EXPECT_TRUE(test::await(std::move(pop)));
}

TEST(PanelMenuButton, BadgeAndSelection)
{
    Host h({1300, 860});
    Counter badge;
    struct Case
    {
        int count;
        bool pill;
        QString text;
    } cases[] = {{0, false, ""}, {1, true, "1"}, {150, true, "99+"}, {-3, false, ""}};
    for (bool compact : {true, false}) {
        auto *b = new PanelMenuButton(Icons::star, "<b>Agências</b>", compact, true, &badge, {});
        h.nav()->push(b);
        for (const Case &c : cases) {
            badge.set(c.count);
            EXPECT_EQ(b->pill() != nullptr, c.pill) << c.count;
            if (c.pill) {
                EXPECT_EQ(b->pill()->text(), c.text);
            }
        }
        // The compact form's tooltip is the label as it stands, never markup.
        if (compact) {
            QTextDocument doc;
            doc.setHtml(b->toolTip());
            EXPECT_EQ(doc.toPlainText(), "<b>Agências</b>");
        } else {
            EXPECT_TRUE(b->toolTip().isEmpty());
        }
        // The fill follows the selection over 200 ms.
        EXPECT_EQ(b->fill(), 1.0);
        b->setSelected(false);
        EXPECT_TRUE(test::waitUntil([&] { return b->fill() == 0.0; }, 2000));
        h.nav()->pop();
    }
}

TEST(MenuFooter, BellBadgeAndTheMembersNameAsPlainText)
{
    Host h({1300, 860}, QJsonObject{{"nickname", "<img src=x><b>Carla</b>"}, {"pictureUrl", ""}});
    auto &unread = Chat::instance().activity;
    for (bool compact : {true, false}) {
        auto *footer = new MenuFooter(compact, {});
        h.nav()->push(footer);
        auto *bell = footer->findChild<QWidget *>("menu:notifications");
        ASSERT_TRUE(bell);
        for (int count : {0, 1, 150}) {
            unread.set(count);
            auto *pill = bell->findChild<UnreadBadge *>();
            ASSERT_TRUE(pill);
            EXPECT_EQ(pill->isVisibleTo(bell), count > 0);
            if (count > 0) {
                EXPECT_EQ(pill->text(), count > 99 ? "99+" : QString::number(count));
            }
        }
        auto *avatar = footer->findChild<QWidget *>("avatar");
        ASSERT_TRUE(avatar);
        if (compact) {
            QTextDocument doc;
            doc.setHtml(avatar->toolTip());
            EXPECT_EQ(doc.toPlainText(), "<img src=x><b>Carla</b>");
        } else {
            auto *handle = footer->findChild<SafeText *>("username");
            ASSERT_TRUE(handle);
            EXPECT_EQ(handle->text(), "@") << "no username shows the at sign alone";
        }
        h.nav()->pop();
    }
    unread.set(0);
}

TEST(MenuFooter, LogOutAsksAndCancelKeepsTheSession)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860}, paneltest::carla());
    auto *footer = new MenuFooter(false, {});
    h.nav()->push(footer);
    auto cancelled = logoutFlow(footer);
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(cancelled));
    EXPECT_TRUE(Session::instance().user.has_value());
    EXPECT_EQ(h.nav()->top(), footer);
    EXPECT_TRUE(s->log("/user/logout").isEmpty());

    auto confirmed = logoutFlow(footer);
    ASSERT_TRUE(h.press("Sair"));
    test::await(std::move(confirmed));
    EXPECT_FALSE(Session::instance().user.has_value());
    EXPECT_EQ(s->log("/user/logout").size(), 1);
    ASSERT_EQ(h.nav()->depth(), 1) << "the login screen is the only page left";
    EXPECT_EQ(h.nav()->top()->objectName(), "Login");
}
