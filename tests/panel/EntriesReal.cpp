// Every entry and every settings tab of both panels opens its own page, in the wide and the narrow layout: none
// is a stand-in for a page not built yet (the panel's "coming" page, or a plain page that shows only its
// placeholder icon and texts).
#include "activity/HomePages.h"
#include "activity/panel/PanelShell.h"
#include "activity/panel/Panels.h"
#include "component/SafeText.h"

#include <gtest/gtest.h>

#include "PanelSupport.h"

using paneltest::Host;

namespace {

// What stands in for a page under root, or "" when the page shown is real.
QString placeholderIn(QWidget *root)
{
    for (QWidget *w : root->findChildren<QWidget *>(QStringLiteral("unreachableEntry")))
        if (w->isVisible())
            return QStringLiteral("the unreachable page");
    QList<PlainPage *> plain = root->findChildren<PlainPage *>();
    if (auto *self = qobject_cast<PlainPage *>(root))
        plain.prepend(self);
    for (PlainPage *p : plain) {
        if (!p->isVisible() || !p->body())
            continue;
        bool content = false;
        for (QWidget *c : p->body()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const bool piece = qobject_cast<SafeText *>(c) || c->metaObject() == &UiView::staticMetaObject;
            content = content || (c->isVisible() && !piece);
        }
        if (!content)
            return QStringLiteral("the plain page \"%1\"").arg(p->title());
    }
    return {};
}

// Opens every key of the shell and lists those that show a stand-in.
QStringList standIns(Host &h, PanelShell *shell)
{
    QStringList found;
    QStringList keys;
    for (const PanelItem &i : shell->params().items)
        keys << i.key;
    for (const PanelItem &t : shell->params().settings)
        keys << QStringLiteral("settings:") + t.key;
    const bool narrow = shell->mode() == PanelShell::Layout::drawer;
    for (const QString &key : keys) {
        QString why;
        if (narrow && key != QLatin1String("home")) {
            const int depth = h.nav()->depth();
            auto opened = shell->go(key);
            EXPECT_TRUE(test::waitUntil([&] { return h.nav()->depth() == depth + 1; })) << key.toStdString();
            QTest::qWait(150);
            why = placeholderIn(h.nav()->top());
            h.nav()->pop();
            test::await(std::move(opened));
        } else {
            test::await(shell->go(key));
            QTest::qWait(150);
            QWidget *page = narrow ? shell->body() : shell->pages() ? shell->pages()->top() : nullptr;
            EXPECT_TRUE(page) << key.toStdString();
            why = page ? placeholderIn(page) : QStringLiteral("no page");
        }
        if (!why.isEmpty())
            found << key + QStringLiteral(": ") + why;
    }
    return found;
}

} // namespace

TEST(PanelEntries, EveryEntryAndTabIsARealPageWideAndNarrow)
{
    QStringList faults;
    for (const QSize size : {QSize(1300, 860), QSize(1000, 800), QSize(700, 860)}) {
        const struct
        {
            const char *name;
            QJsonObject user;
            const char *token;
            std::function<PanelShell::Params()> make;
        } panels[] = {
            {"platform", paneltest::carla(), "demo-admin-carla", [] { return platformPanel(); }},
            {"agency", paneltest::diego(), "demo-agency-diego",
             [] {
                 return agencyPanel(QJsonObject{{"id", 501}, {"role", "OWNER"}, {"status", "APPROVED"},
                                                {"tradeName", "Estrela Talentos"}});
             }},
        };
        for (const auto &p : panels) {
            StandIn *s = test::freshService();
            ASSERT_TRUE(s);
            Host h(size, p.user, p.token);
            auto *shell = new PanelShell(p.make());
            h.nav()->push(shell);
            ASSERT_TRUE(test::waitUntil([&] { return shell->isVisible() && (shell->pages() || shell->body()); }));
            for (const QString &f : standIns(h, shell))
                faults << QStringLiteral("%1 %2x%3 %4").arg(p.name).arg(size.width()).arg(size.height()).arg(f);
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << "entries that are not real pages yet:\n" << faults.join('\n').toStdString();
}
