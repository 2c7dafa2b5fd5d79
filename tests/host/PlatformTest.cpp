/*
 * Checks the host's platform decisions and the basic window class. The decisions are plain
 * functions, so they are tested as pairs of input and expected output, with no window involved.
 * The window tests use a small subclass that counts creations and destructions. They swap in their
 * own DPI and theme sources, which are shared by the whole class, and put null back so that later
 * windows do not use them.
 */
#include "Messages.h"
#include "Platform.h"
#include "Win32Window.h"

#include "support/TestUtil.h"

#include <gtest/gtest.h>

using namespace host;

TEST(Platform, WindowRectScalesWithDpiTruncated)
{
    struct Case
    {
        uint32_t dpi;
        QRect expected;
    };
    // Values are multiplied by dpi / 96 and cut, not rounded: at 130, 10 becomes 13.54 and then
    // 13, 1280 becomes 1733.33 and then 1733, and 720 is exactly 975.
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},
        {120, {12, 12, 1600, 900}},
        {144, {15, 15, 1920, 1080}},
        {130, {13, 13, 1733, 975}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scaleWindowRect({10, 10}, {1280, 720}, c.dpi), c.expected) << c.dpi;
}

TEST(Platform, ThemeDecision)
{
    // The input says whether applications use the light theme, so 0 means dark and other numbers
    // mean light, even 7. A missing value gives no decision instead of a default.
    EXPECT_EQ(darkTitleBar(0u), true);
    EXPECT_EQ(darkTitleBar(1u), false);
    EXPECT_EQ(darkTitleBar(7u), false);
    EXPECT_EQ(darkTitleBar(std::nullopt), std::nullopt);
    // The desktop colour scheme: prefer dark, prefer light, no preference, unknown.
    EXPECT_EQ(appsUseLightThemeFromColorScheme(1u), 0u);
    EXPECT_EQ(appsUseLightThemeFromColorScheme(2u), 1u);
    EXPECT_EQ(appsUseLightThemeFromColorScheme(0u), 1u);
    // An unknown number stays undecided, unlike 0, which counts as light.
    EXPECT_EQ(appsUseLightThemeFromColorScheme(9u), std::nullopt);
    EXPECT_EQ(appsUseLightThemeFromColorScheme(std::nullopt), std::nullopt);
}

TEST(Platform, ConsoleDecision)
{
    // The first flag settles it alone. The second matters just when the first is false.
    EXPECT_EQ(consoleAction(true, false), ConsoleAction::Attached);
    EXPECT_EQ(consoleAction(true, true), ConsoleAction::Attached);
    EXPECT_EQ(consoleAction(false, false), ConsoleAction::None);
    EXPECT_EQ(consoleAction(false, true), ConsoleAction::Create);
}

TEST(Platform, Utf8FromUtf16)
{
    EXPECT_EQ(Utf8FromUtf16(nullptr), "");
    EXPECT_EQ(Utf8FromUtf16(u""), "");
    EXPECT_EQ(Utf8FromUtf16(u"abc"), "abc");
    // Two bytes each for the accented letters and three for the euro sign. The next line is a
    // surrogate pair that becomes one four-byte character.
    EXPECT_EQ(Utf8FromUtf16(u"ação €"), "a\xc3\xa7\xc3\xa3o \xe2\x82\xac");
    EXPECT_EQ(Utf8FromUtf16(u"\U0001F600"), "\xf0\x9f\x98\x80");
    // One unpaired surrogate empties the whole result: the good letters around it are dropped too.
    const char16_t highAlone[] = {u'a', 0xD83D, u'b', 0};
    const char16_t lowAlone[] = {0xDE00, 0};
    const char16_t highAtEnd[] = {u'a', 0xD83D, 0};
    EXPECT_EQ(Utf8FromUtf16(highAlone), "");
    EXPECT_EQ(Utf8FromUtf16(lowAlone), "");
    EXPECT_EQ(Utf8FromUtf16(highAtEnd), "");
    std::u16string longText(40000, u'x');
    // Longer text is cut at 32767 units, not refused. With plain ASCII that is also the number of
    // bytes.
    EXPECT_EQ(Utf8FromUtf16(longText.c_str()).size(), 32767u);
}

TEST(Platform, CommandLineArguments)
{
    const char *onlyProgram[] = {"Zomly"};
    EXPECT_TRUE(GetCommandLineArguments(1, onlyProgram).empty());
    // The program's name is left out. An argument that is not UTF-8 becomes an empty string but
    // keeps its place, so five entries give four results and the later ones do not shift.
    const char *several[] = {"Zomly", "um", "\xff\xfe", "ação", ""};
    EXPECT_EQ(GetCommandLineArguments(5, several), (std::vector<std::string>{"um", "", "ação", ""}));
}

namespace {

// Counts the two hooks and lets creation succeed by returning true.
class Probe : public Win32Window
{
public:
    int creates = 0, destroys = 0;

protected:
    bool OnCreate() override
    {
        ++creates;
        return true;
    }
    void OnDestroy() override { ++destroys; }
};

} // namespace

TEST(Win32Window, CreateScalesByTheMonitorDpi)
{
    // 120 is a factor of 1.25, so 10 becomes 12.5 and is cut to 12, and 1280 by 720 becomes 1600
    // by 900.
    Win32Window::setDpiSource([](QPoint) { return 120u; });
    Probe w;
    ASSERT_TRUE(w.Create("t", {10, 10}, {1280, 720}));
    Win32Window::setDpiSource(nullptr);
    EXPECT_EQ(w.GetHandle()->pos(), QPoint(12, 12));
    EXPECT_EQ(w.GetHandle()->size(), QSize(1600, 900));
    EXPECT_FALSE(w.GetHandle()->isVisible());
    // Show returns false here although the window does appear, so its result is no sign of
    // success.
    EXPECT_FALSE(w.Show());
    EXPECT_TRUE(w.GetHandle()->isVisible());

    // The suggested rectangle of a DPI change is taken as it is.
    WindowRect r{20, 30, 20 + 1000, 30 + 500};
    // The rectangle holds edges, not a size: 1020 minus 20 gives the width of 1000. It travels as
    // a pointer in an integer, so it has to live until send returns.
    w.GetHandle()->send(WM_DPICHANGED, 0, reinterpret_cast<int64_t>(&r));
    EXPECT_EQ(w.GetHandle()->pos(), QPoint(20, 30));
    EXPECT_EQ(w.GetHandle()->size(), QSize(1000, 500));
}

TEST(Win32Window, RecreatingDestroysTheOldWindowFirst)
{
    Probe w;
    ASSERT_TRUE(w.Create("a", {0, 0}, {100, 100}));
    NativeWindow *first = w.GetHandle();
    EXPECT_TRUE(Win32Window::classRegistered());
    ASSERT_TRUE(w.Create("b", {0, 0}, {100, 100}));
    EXPECT_GE(w.destroys, 1);
    EXPECT_EQ(w.creates, 2);
    EXPECT_NE(w.GetHandle(), first);
    // The old native window still exists at this point but has lost its owner, so it no longer
    // leads to the host object.
    EXPECT_EQ(first->owner(), nullptr);
    EXPECT_TRUE(Win32Window::classRegistered());
    const int live = Win32Window::liveCount();
    {
        // Counts although Create is not called on it, so the number follows the objects and not
        // the windows on screen.
        Probe other;
        EXPECT_EQ(Win32Window::liveCount(), live + 1);
    }
    EXPECT_EQ(Win32Window::liveCount(), live);
}

TEST(Win32Window, TitleBarFollowsTheDesktopScheme)
{
    // The source captures this by reference, so changing it here changes what the window reads
    // next. For the same reason the source is removed before the variable goes out of scope.
    std::optional<uint32_t> light = 0u;
    Win32Window::setThemeSource([&] { return light; });
    Probe w;
    ASSERT_TRUE(w.Create("t", {0, 0}, {100, 100}));
    EXPECT_EQ(w.GetHandle()->property("darkTitleBar"), QVariant(true));
    light = 1u;
    // Makes the window read the theme source again, since changing the variable tells it nothing.
    w.GetHandle()->send(WM_DWMCOLORIZATIONCOLORCHANGED);
    EXPECT_EQ(w.GetHandle()->property("darkTitleBar"), QVariant(false));
    // Unreadable: the window keeps what it has.
    light = std::nullopt;
    w.GetHandle()->send(WM_DWMCOLORIZATIONCOLORCHANGED);
    EXPECT_EQ(w.GetHandle()->property("darkTitleBar"), QVariant(false));
    Win32Window::setThemeSource(nullptr);
}

TEST(Win32Window, ChildContentFollowsTheClientArea)
{
    Probe w;
    ASSERT_TRUE(w.Create("t", {0, 0}, {400, 300}));
    auto *content = new QWidget;
    w.SetChildContent(content);
    w.Show();
    w.GetHandle()->resize(600, 500);
    // The content may follow the resize through later events, so the sizes are awaited and not
    // compared at once.
    ASSERT_TRUE(test::waitUntil([&] { return content->size() == w.GetHandle()->client()->size(); }, 3000));
    EXPECT_EQ(content->width(), 600);
}

TEST(Win32Window, ActivationFocusesTheContent)
{
    Probe w;
    ASSERT_TRUE(w.Create("t", {0, 0}, {400, 300}));
    auto *other = new QWidget(w.GetHandle()->client());
    other->setFocusPolicy(Qt::StrongFocus);
    auto *content = new QWidget;
    content->setFocusPolicy(Qt::StrongFocus);
    w.SetChildContent(content);
    w.Show();
    // Focus starts on the other widget, so that the move to the content can be seen to come from
    // the activation message. focusWidget reports the window's remembered focus child, which does
    // not need the window to be active on the desktop.
    other->setFocus();
    EXPECT_EQ(w.GetHandle()->focusWidget(), other);
    w.GetHandle()->send(WM_ACTIVATE, 1);
    EXPECT_EQ(w.GetHandle()->focusWidget(), content);
}
