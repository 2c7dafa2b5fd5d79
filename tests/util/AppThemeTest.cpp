/*
 * Covers the app's theme: which mode is loaded or chosen, when a change is announced and stored,
 * and which colours and text styles follow from it. The AppTheme tests share one singleton and the
 * stored "zomly.theme" value, so each test first brings both to a known state. Signal spies are
 * created after that setup, so they count only what the step under test emits. The ZomlyTheme
 * tests need no such setup, as they read fixed styles and palettes.
 */
#include "component/Ui.h"
#include "util/AppTheme.h"
#include "util/Prefs.h"
#include "util/ZomlyTheme.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// Calling set() with the mode already in force stores nothing, so after this call the preference
// may still hold an older value or be absent.
void resetTheme(ThemeMode mode = ThemeMode::dark, Brightness platform = Brightness::dark)
{
    AppTheme &t = AppTheme::instance();
    t.setPlatformBrightness(platform);
    test::await(t.set(mode));
}

} // namespace

TEST(AppTheme, ModeFromStorage)
{
    // Matching is exact and case-sensitive: "Light" ends in dark mode, just as an absent value
    // does.
    struct Case
    {
        std::optional<QString> stored;
        ThemeMode mode;
    } cases[] = {{std::nullopt, ThemeMode::dark},
                 {QStringLiteral("dark"), ThemeMode::dark},
                 {QStringLiteral("Dark"), ThemeMode::dark},
                 {QStringLiteral("Light"), ThemeMode::dark},
                 {QStringLiteral("light"), ThemeMode::light},
                 {QStringLiteral("system"), ThemeMode::system}};
    for (const Case &c : cases) {
        // Start from a mode other than the expected one, so that init() has to change it to pass.
        // This must precede the preference writes below, because set() stores its own mode and
        // would overwrite the case's value.
        resetTheme(c.mode == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark);
        if (c.stored)
            Prefs::setString("zomly.theme", *c.stored);
        else
            Prefs::remove("zomly.theme");
        QSignalSpy spy(&AppTheme::instance(), &AppTheme::changed);
        test::await(AppTheme::instance().init());
        EXPECT_EQ(AppTheme::instance().mode(), c.mode) << c.stored.value_or("(absent)").toStdString();
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST(AppTheme, SetNotifiesBeforeStoringAndOnlyOnChange)
{
    resetTheme(ThemeMode::dark);
    // Seeds the old value by hand, since the reset stores nothing when the mode was dark already.
    Prefs::setString("zomly.theme", "dark");
    AppTheme &t = AppTheme::instance();
    std::optional<QString> storedAtNotice;
    // Reads the preference from inside the signal, which shows the order: "dark" is still stored
    // at the notice and "light" only once set() has finished.
    auto conn = QObject::connect(&t, &AppTheme::changed, [&] { storedAtNotice = Prefs::string("zomly.theme"); });
    QSignalSpy spy(&t, &AppTheme::changed);
    test::await(t.set(ThemeMode::light));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(storedAtNotice, QStringLiteral("dark"));
    EXPECT_EQ(Prefs::string("zomly.theme"), QStringLiteral("light"));
    // With the key gone, a second write of "light" would show up as a value here.
    Prefs::remove("zomly.theme");
    test::await(t.set(ThemeMode::light));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(Prefs::string("zomly.theme"), std::nullopt); // the same mode is not stored again
    // The lambda holds a reference to a local variable while the theme object outlives this test,
    // so the connection must end here.
    QObject::disconnect(conn);
}

TEST(AppTheme, SystemModeFollowsThePlatform)
{
    resetTheme(ThemeMode::system, Brightness::dark);
    AppTheme &t = AppTheme::instance();
    EXPECT_TRUE(t.isDark());
    // Toggling works from what is shown: system mode on a dark desktop shows dark, so the result
    // is an explicit, stored light mode.
    test::await(t.toggle());
    EXPECT_EQ(t.mode(), ThemeMode::light);
    EXPECT_EQ(Prefs::string("zomly.theme"), QStringLiteral("light"));

    QSignalSpy spy(&t, &AppTheme::changed);
    t.setPlatformBrightness(Brightness::light);
    EXPECT_EQ(spy.count(), 0); // light mode ignores the desktop

    // The platform goes back to dark first, so the step to light below is a real change and gives
    // exactly one signal.
    resetTheme(ThemeMode::system, Brightness::dark);
    QSignalSpy spy2(&t, &AppTheme::changed);
    t.setPlatformBrightness(Brightness::light);
    EXPECT_EQ(spy2.count(), 1);
    EXPECT_FALSE(t.isDark());
    // Compares addresses: palette() hands out the shared palette object, not a copy.
    EXPECT_EQ(&t.palette(), &ZomlyPalette::light());
    resetTheme();
}

TEST(AppTheme, DarkSubtreeKeepsDarkPaletteWhileColoursFollowTheMember)
{
    resetTheme(ThemeMode::light);
    auto *inner = new QWidget;
    DarkWorld world(inner);
    QWidget outside;
    // The palette is looked up per widget, so the one inside DarkWorld stays dark while the app is
    // light.
    EXPECT_EQ(&ZomlyPalette::of(inner), &ZomlyPalette::dark());
    EXPECT_EQ(&ZomlyPalette::of(&outside), &ZomlyPalette::light());
    // bg() takes no widget, so it can only follow the mode of the app, even while a dark subtree
    // exists.
    EXPECT_EQ(ZomlyColors::bg(), QColor::fromRgba(0xFFF5F3F8));
    resetTheme();
    EXPECT_EQ(ZomlyColors::bg(), QColor::fromRgba(0xFF07060C));
}

TEST(ZomlyTheme, DisplayStyle)
{
    const TextStyle d = ZomlyTheme::display(18);
    EXPECT_EQ(d.weight(), 700);
    EXPECT_DOUBLE_EQ(d.height, 1.1);
    EXPECT_NEAR(d.font.letterSpacing(), -0.4, 0.01); // fonts keep spacing in 1/64 px
    EXPECT_EQ(d.font.families().value(0), "Unbounded");
    EXPECT_NEAR(d.size(), 18, 1e-9);
    EXPECT_FALSE(d.color.has_value());
    // Size 17 keeps the same -0.4 spacing as size 18, so the spacing is a fixed amount and not a
    // share of the size.
    const TextStyle heavy = ZomlyTheme::display(17, std::nullopt, 800);
    EXPECT_EQ(heavy.weight(), 800);
    EXPECT_DOUBLE_EQ(heavy.height, 1.1);
    EXPECT_NEAR(heavy.font.letterSpacing(), -0.4, 0.01);
}

TEST(ZomlyTheme, PalettesAndThemeData)
{
    const ZomlyPalette &dark = ZomlyPalette::dark(), &light = ZomlyPalette::light();
    EXPECT_EQ(dark.surface.alpha(), 0x09);
    EXPECT_EQ(light.border2, QColor::fromRgba(0x381B1030));
    EXPECT_EQ(light.gradText().stops.at(2).first, 0.7);
    EXPECT_EQ(dark.gradText().stops.at(2).first, 0.6);
    EXPECT_EQ(ZomlyTheme::dark().error, QColor::fromRgba(0xFFFF5A6A));
    EXPECT_EQ(ZomlyTheme::light().error, QColor::fromRgba(0xFFD42A3A));
    // The tolerance leaves room for alpha rounded to steps of 1/255: 0.25 becomes 64/255, about
    // 0.251.
    EXPECT_NEAR(ZomlyTheme::dark().chipSelectedFill.alphaF(), 0.25, 0.01);
    EXPECT_NEAR(ZomlyTheme::light().chipSelectedFill.alphaF(), 0.14, 0.01);
    EXPECT_EQ(&ZomlyTheme::dark(), &ZomlyTheme::of(dark)); // built once
}
