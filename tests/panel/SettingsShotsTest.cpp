// Pictures of the platform's settings for a person to look at: build/artifacts/settings/<name>.png. Each tab in the
// panel, wide (side list) and narrow (chips), its whole column, the certificate's two states and the leave dialog.
#include "activity/panel/PanelShell.h"
#include "activity/panel/Panels.h"
#include "activity/admin/Catalog.h"
#include "activity/settings/Histories.h"
#include "activity/settings/Integrations.h"
#include "activity/settings/Params.h"

#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "PanelSupport.h"

using paneltest::Host;

namespace {

void shotSettle() { QTest::qWait(300); }

// The whole scrolling column of the page shown, as tall as it is.
void shootColumn(Host &h, const QString &scroll, const QString &name)
{
    // findChildren also returns areas on hidden pages, hence the visibility check. Shooting the
    // inner widget instead of the area brings in the rows scrolled out of view.
    for (auto *area : h.root->findChildren<QScrollArea *>(scroll))
        if (area->isVisible() && area->widget()) {
            EXPECT_TRUE(test::saveShot(*area->widget(), "settings", name));
        }
}

// Has a return value, so it can't use ASSERT: a page that never shows gives null after a recorded
// failure, and the caller must check. It awaits go before looking for the page, which suits the
// wide layout.
template<class T>
T *openTab(Host &h, PanelShell *shell, const QString &tab)
{
    test::await(shell->go("settings:" + tab));
    T *page = h.waitShown<T>();
    EXPECT_TRUE(page);
    if (page) {
        EXPECT_TRUE(test::waitUntil([&] { return page->loaded(); }));
    }
    shotSettle();
    return page;
}

} // namespace

TEST(SettingsShots, EveryTabWideAndNarrow)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    // 1300 and 700 fall on either side of the 1000 test below, which picks the file prefix and the
    // way each tab is opened.
    for (const QSize size : {QSize(1300, 860), QSize(700, 860)}) {
        const QString layout = size.width() > 1000 ? "wide" : "narrow";
        Host h(size);
        auto *shell = new PanelShell(platformPanel());
        h.nav()->push(shell);
        shotSettle();
        // The task from go is kept and awaited after the pop, so shoot runs while the settings
        // still lie on top of the shell.
        const auto inNarrow = [&](const QString &tab, auto shoot) {
            // The narrow layout pushes the settings over the shell: one push a tab.
            auto opened = shell->go("settings:" + tab);
            shotSettle();
            shoot();
            h.nav()->pop();
            test::await(std::move(opened));
        };
        for (const QString tab : {"general", "payments", "integrations", "comms"}) {
            // An ASSERT in here returns from the lambda alone. In the narrow layout the pop and
            // the await still follow, so one failed tab doesn't leave its page over the next.
            auto shoot = [&] {
                // The two branches have unrelated pointer types, so both are cast to QWidget for
                // the conditional to compile.
                QWidget *page = tab == "integrations" ? static_cast<QWidget *>(h.waitShown<Integrations>())
                                                      : static_cast<QWidget *>(h.waitShown<Params>());
                ASSERT_TRUE(page);
                ASSERT_TRUE(test::waitUntil([&] {
                    // The casts recover the concrete type, since loaded() isn't reachable through
                    // QWidget; one of the two is null.
                    auto *p = qobject_cast<Params *>(page);
                    auto *i = qobject_cast<Integrations *>(page);
                    return (p && p->loaded()) || (i && i->loaded());
                }));
                shotSettle();
                EXPECT_TRUE(test::saveShot(*h.root, "settings", layout + "-" + tab));
                shootColumn(h, tab == "integrations" ? "integrationsScroll" : "paramsScroll", layout + "-" + tab + "-column");
            };
            if (layout == "wide") {
                test::await(shell->go("settings:" + tab));
                shoot();
            } else {
                inNarrow(tab, shoot);
            }
        }
        const auto histories = [&] {
            auto *views = h.waitShown<TwoViews>();
            ASSERT_TRUE(views);
            auto *changes = qobject_cast<ParamHistory *>(views->view());
            ASSERT_TRUE(changes && test::waitUntil([&] { return changes->entries().has_value(); }));
            shotSettle();
            EXPECT_TRUE(test::saveShot(*h.root, "settings", layout + "-history-changes"));
            views->choose(1);
            // Asks for the view again after choose(1): changes points at the first view and would
            // not do here.
            auto *ghosts = qobject_cast<GhostHistory *>(views->view());
            ASSERT_TRUE(ghosts && test::waitUntil([&] { return ghosts->entries().has_value(); }));
            shotSettle();
            EXPECT_TRUE(test::saveShot(*h.root, "settings", layout + "-history-invisible"));
        };
        if (layout == "wide") {
            test::await(shell->go("settings:history"));
            histories();
        } else {
            inNarrow("history", histories);
        }
    }
}

TEST(SettingsShots, CertificateStatesAndTheLeaveDialog)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({1300, 860});
    auto *shell = new PanelShell(platformPanel());
    h.nav()->push(shell);
    shotSettle();
    auto *payments = openTab<Params>(h, shell, "payments");
    ASSERT_TRUE(payments);
    QWidget *card = h.root->findChild<QWidget *>("certificateCard");
    ASSERT_TRUE(card);
    // Goes two parents up from the card so that its surroundings are in the picture too.
    EXPECT_TRUE(test::saveShot(*card->parentWidget()->parentWidget(), "settings", "certificate-none"));
    QTemporaryDir dir;
    const QString path = dir.filePath("zomly-homologacao-certificado-com-nome-bem-comprido.p12");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray("\x30\x82\x09\xfd") + QByteArray(2500, 'x'));
    // Closed before the upload so that all 2504 bytes (4 + 2500) are on disk when the page reads
    // them.
    f.close();
    const auto old = Params::pickCertificate;
    // The coroutine reads path through the closure stored in this hook, so the hook stays in place
    // until the send has been awaited. It is put back afterwards because it is static and would
    // answer for later tests.
    Params::pickCertificate = [path](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return path; };
    test::await(payments->sendCertificate());
    Params::pickCertificate = old;
    shotSettle();
    shootColumn(h, "paramsScroll", "certificate-sent-column");

    // An edit, then another tab: the question.
    payments->form()->ctl("siteMaxCoins")->setText("60000");
    auto *settings = h.waitShown<SettingsPage>();
    ASSERT_TRUE(settings);
    // Started but not awaited: the task needs the dialog's answer, which comes from press below.
    // Awaiting it here would leave nobody to give that answer.
    auto leaving = settings->select("general");
    ASSERT_TRUE(test::waitUntil([&] { return h.dialogShows("Sair sem salvar"); }));
    shotSettle();
    EXPECT_TRUE(test::saveShot(*h.root, "settings", "leave-dialog"));
    ASSERT_TRUE(h.press("Cancelar"));
    test::await(std::move(leaving));
    // Cancelling keeps the tab that holds the edit.
    EXPECT_EQ(settings->tab(), "payments");
}
