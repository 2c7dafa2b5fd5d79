// Screenshots of the sign-in screens in both layouts, both palettes and in English, for a person to look at.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/Login.h"
#include "activity/NewUser.h"
#include "activity/Recovery.h"
#include "activity/socialProfile/SocialProfile.h"
#include "activity/agencySignup/AgencySignup.h"
#include "component/AuthLayout.h"
#include "component/LiveMock.h"
#include "support/TestUtil.h"
#include "util/AppTheme.h"
#include "util/I18n.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Builds every sign-in screen anew for three looks and two widths, 3 x 6 x 2 = 36 pictures, then
// adds the showcase's phone at two ticks. Palette and language are set before the screens of a
// look are made, and both go back to dark and Portuguese once the loop is done.
TEST(SignInShotsTest, EveryScreenInEveryLayoutPaletteAndLanguage)
{
    const QString dir = QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/signin");
    QDir().mkpath(dir);
    struct Shot
    {
        const char *name;
        // A factory and not a widget: it is called once per look and width, so each entry yields 3
        // x 2 = 6 separate screens.
        std::function<QWidget *()> screen;
    };
    const Shot screens[] = {
        {"login", [] { return new Login; }},
        {"login-link", [] { return new Login(QString("b").repeated(64), QString("eva@zomly.test"), true); }},
        {"registration", [] { return new NewUser; }},
        {"recovery", [] { return new Recovery("ana@zomly.test"); }},
        {"social-profile", [] { return new SocialProfile(SocialAccount{"id", std::nullopt, std::nullopt}, "nova@zomly.test", QString("Nova Pessoa")); }},
        {"agency-welcome", [] { return new AgencyWelcome; }},
    };
    struct Look
    {
        const char *suffix;
        ThemeMode mode;
        const char *lang;
    };
    const Look looks[] = {{"dark", ThemeMode::dark, "pt"}, {"light", ThemeMode::light, "pt"}, {"en", ThemeMode::dark, "en"}};
    for (const Look &look : looks) {
        test::await(AppTheme::instance().set(look.mode));
        test::await(I18n::set(look.lang));
        for (const Shot &shot : screens) {
            // One width on either side of 1000, where the sign-in layout turns wide.
            for (const int width : {480, 1280}) {
                RootHost root(false);
                root.resize(width, width > 1000 ? 800 : 860);
                root.show();
                // An empty page lies beneath, so the screen under test is not the root of the
                // stack.
                root.navigator()->push(new QWidget);
                root.navigator()->push(shot.screen());
                QTest::qWait(50);
                // The four values go in with one arg() call, which does not read a % inside a
                // value as another placeholder. Example: login-wide-dark.png.
                const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                         .arg(dir, shot.name, width > 1000 ? "wide" : "narrow", look.suffix);
                EXPECT_TRUE(root.grab().save(file)) << file.toStdString();
            }
        }
    }
    test::await(AppTheme::instance().set(ThemeMode::dark));
    test::await(I18n::set("pt"));

    // The phone of the showcase at full size, a few ticks in.
    for (const int tick : {0, 4}) {
        LivePhone phone;
        phone.resize(LivePhone::kFrame.toSize());
        phone.setTick(tick);
        QTest::qWait(700);
        // grab() renders the phone although it was not shown.
        EXPECT_TRUE(phone.grab().save(dir + QStringLiteral("/mock-phone-%1.png").arg(tick)));
    }
}

} // namespace
