// Screenshots of the splash and the home shell for a person to look at: both palettes, narrow and wide,
// Portuguese and English. They go to $ZOMLY_SHOTS_DIR, else the build's artifacts.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/Home.h"
#include "activity/Splash.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/AppTheme.h"
#include "util/I18n.h"
#include "util/Session.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Takes four pictures for each of four looks, two palettes times two languages, with one RootHost
// per look: the splash alone, then Home at widths 420, 1320 and 1100. shots() picks and creates
// the folder first, because saving a pixmap makes no directories. Palette, language, session and
// the splash's update step are process-wide, so the test sets them before it builds widgets and
// puts them back after the loop.
QDir shots()
{
    const QString env = qEnvironmentVariable("ZOMLY_SHOTS_DIR");
    const QDir dir(env.isEmpty() ? QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/shell") : env);
    QDir().mkpath(dir.path());
    return dir;
}

TEST(ShellShots, SplashAndHomeInBothPalettesAndLanguages)
{
    StandIn *service = test::freshService();
    ASSERT_TRUE(service);
    test::await(Session::start(QJsonObject{{"securityToken", "demo-agency-diego"}}));
    const QDir dir = shots();
    // A coroutine that returns at once stands in for the update step, so no splash made here can
    // start an update check.
    Splash::optionalUpdateStep = [](QPointer<QWidget>) -> QCoro::Task<void> { co_return; };
    struct Look
    {
        ThemeMode mode;
        const char *lang;
        const char *name;
    };
    for (const Look &look : {Look{ThemeMode::dark, "pt", "dark"}, Look{ThemeMode::light, "pt", "light"},
                             Look{ThemeMode::dark, "en", "dark-en"}, Look{ThemeMode::light, "en", "light-en"}}) {
        test::await(AppTheme::instance().set(look.mode));
        test::await(I18n::set(look.lang));
        {
            RootHost root(false);
            root.resize(420, 820);
            root.show();
            // The splash alone: its sequence starts only once it is shown inside a navigator.
            auto *splash = new Splash;
            splash->setParent(&root);
            splash->setGeometry(root.rect());
            QTest::qWait(30);
            EXPECT_TRUE(splash->grab().save(dir.filePath(QStringLiteral("splash-%1.png").arg(look.name))));
            // Deleted by hand because it is a child of root: left alive, it would be drawn into
            // the root's own pictures below.
            delete splash;

            auto *home = new Home;
            root.navigator()->push(home);
            QTest::qWait(100);
            // The dark looks show entry 0 and the light ones entry 1, so the four narrow pictures
            // cover two sections.
            home->select(look.mode == ThemeMode::dark ? 0 : 1);
            QTest::qWait(50);
            EXPECT_TRUE(root.grab().save(dir.filePath(QStringLiteral("home-narrow-%1.png").arg(look.name))));
            home->select(2);
            root.resize(1320, 820);
            // rail() may still be null just after the resize, so it is tested first; the wide
            // picture then waits for its three live rows.
            ASSERT_TRUE(test::waitUntil([&] { return home->rail() && home->rail()->liveRows().size() == 3; }));
            QTest::qWait(300); // the avatars' pictures
            EXPECT_TRUE(root.grab().save(dir.filePath(QStringLiteral("home-wide-%1.png").arg(look.name))));
            root.resize(1100, 820);
            QTest::qWait(50);
            EXPECT_TRUE(root.grab().save(dir.filePath(QStringLiteral("home-compact-%1.png").arg(look.name))));
        }
    }
    test::await(AppTheme::instance().set(ThemeMode::dark));
    test::await(I18n::set("pt"));
    Splash::optionalUpdateStep = nullptr;
    test::await(Session::clear());
}

} // namespace
