// The sign-in layout, the provider buttons, the path reader of their marks and the decorative live mock.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/Login.h"
#include "activity/NewUser.h"
#include "activity/Recovery.h"
#include "activity/socialProfile/SocialProfile.h"
#include "component/AuthLayout.h"
#include "component/LiveMock.h"
#include "component/SocialButtons.h"
#include "component/Ui.h"
#include "support/TestUtil.h"
#include "util/I18n.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SignInLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override { root.show(); }
    void TearDown() override { test::await(I18n::set("pt")); }

    template<class Screen>
    Screen *open(Screen *screen, int width)
    {
        root.resize(width, 800);
        root.navigator()->push(new QWidget);
        root.navigator()->push(screen);
        QCoreApplication::processEvents();
        return screen;
    }
    static QString titleOf(QWidget *screen)
    {
        auto *t = screen->findChild<SafeText *>("title");
        return t ? t->text() : QString();
    }

    RootHost root{false};
};

TEST_F(SignInLayoutTest, TheWindowWidthChoosesThePageAndTypedTextSurvivesTheSwitch)
{
    auto *login = open(new Login, 1000);
    ASSERT_TRUE(login->layout()->wide()) << "exactly 1000 is wide";
    EXPECT_EQ(titleOf(login), "Que bom ver você");
    EXPECT_NE(login->findChild<AuthShowcase *>(), nullptr);
    EXPECT_EQ(login->findChild<QWidget *>("back"), nullptr) << "no back entry on the login panel";

    login->login()->setText("ana@zomly.test");
    root.resize(999, 800);
    QCoreApplication::processEvents();
    ASSERT_FALSE(login->layout()->wide());
    EXPECT_EQ(login->findChild<AuthShowcase *>(), nullptr) << "the mock goes with the wide page";
    EXPECT_EQ(titleOf(login), "") << "the narrow page has no panel title";
    auto *field = login->findChild<Field *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "ana@zomly.test");

    root.resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(login->layout()->wide());
    EXPECT_EQ(login->findChildren<Field *>().first()->text(), "ana@zomly.test");
}

TEST_F(SignInLayoutTest, RegistrationAndRecoveryPanelsStartWithBackWhichClosesTheScreen)
{
    auto *recovery = open(new Recovery("ana"), 1200);
    EXPECT_EQ(titleOf(recovery), "Nova senha");
    auto *sub = recovery->findChild<SafeText *>("subtitle");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->text(), recovery->explanation());
    QWidget *back = recovery->findChild<QWidget *>("back");
    ASSERT_NE(back, nullptr);
    QPointer<Recovery> alive(recovery);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(!alive || !Ui::mounted(alive));
    EXPECT_EQ(root.navigator()->depth(), 1);

    auto *user = open(new NewUser, 1200);
    EXPECT_EQ(titleOf(user), "Crie sua conta");
    EXPECT_NE(user->findChild<QWidget *>("back"), nullptr);
}

TEST_F(SignInLayoutTest, ANewLanguageRebuildsThePageInIt)
{
    auto *login = open(new Login, 1200);
    test::await(I18n::set("en"));
    QCoreApplication::processEvents();
    EXPECT_EQ(titleOf(login), "Good to see you");
    auto *enter = login->findChild<GradientButton *>("enter");
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->params().label, "Sign in");
}

TEST_F(SignInLayoutTest, ASocialButtonWithoutActionIsFadedAndIgnoresTaps)
{
    int taps = 0;
    std::unique_ptr<SocialButton> on(SocialButton::google("Continuar com Google", [&] { ++taps; }));
    std::unique_ptr<SocialButton> off(SocialButton::apple("Continuar com Apple"));
    for (SocialButton *b : {on.get(), off.get()}) {
        b->resize(320, SocialButton::kHeight);
        b->show();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(taps, 1);
    EXPECT_DOUBLE_EQ(on->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(off->opacity(), 0.6);
    on->setOnTap({});
    QTest::mouseClick(on.get(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(SignInLayoutTest, SvgPathReadsTheGrammarOfTheMarks)
{
    // The element to look at (its index; -1 for where the path ends) and where it must be.
    struct Case
    {
        const char *data;
        int element;
        QPointF point;
    };
    const Case cases[] = {
        {"M10 20h12.94", 1, {22.94, 20}},             // relative to the absolute point before it
        {"M0 0L1.57-.15", 1, {1.57, -0.15}},          // two numbers without a separator
        {"M0 0L2e-3 1", 1, {0.002, 1}},               // exponent
        {"m1 1 2 2", 1, {3, 3}},                      // pairs after m are relative lines
        {"M1 1 2 2", 1, {2, 2}},                      // and after M absolute ones
        {"M0 0V5H-3", 2, {-3, 5}},
        {"M5 5l5 0z l1 1", -1, {6, 6}},               // z returns to the subpath's start
        {"M0 0C1 2 3 4 5 6S9 10 11 12", 4, {7, 8}},   // S reflects the last control point (3,4) about (5,6)
        {"M0 0L1 1S2 2 3 3", 2, {1, 1}},              // after a line S starts at the current point
        {"M0 0c1 1 2 2 3 3s1 1 2 2", 6, {5, 5}},
    };
    for (const Case &c : cases) {
        const QPainterPath path = SocialButtons::svgPath(QString::fromLatin1(c.data));
        ASSERT_GT(path.elementCount(), c.element) << c.data;
        // -1: where the path ends
        const QPointF e = c.element < 0 ? path.currentPosition() : QPointF(path.elementAt(c.element));
        EXPECT_NEAR(e.x(), c.point.x(), 1e-9) << c.data;
        EXPECT_NEAR(e.y(), c.point.y(), 1e-9) << c.data;
    }
}

TEST_F(SignInLayoutTest, TheMockFollowsTheTick)
{
    // tick: toast gift, toast shown, viewers (pt), first chat line, whether that line is a gift
    struct Row
    {
        int tick, gift;
        bool shown;
        const char *viewers;
        bool giftLine;
    };
    const Row rows[] = {{0, 0, true, "12,4 mil", false}, {2, 0, false, "12,6 mil", false}, {3, 1, true, "12,7 mil", true},
                        {6, 2, true, "13,0 mil", false}, {7, 2, true, "12,4 mil", true},  {12, 0, true, "12,9 mil", false}};
    for (const Row &r : rows) {
        EXPECT_EQ(LiveMock::toastGift(r.tick), r.gift) << r.tick;
        EXPECT_EQ(LiveMock::toastVisible(r.tick), r.shown) << r.tick;
        EXPECT_EQ(LiveMock::viewers(r.tick), r.viewers) << r.tick;
        EXPECT_EQ(LiveMock::chatLine(r.tick, 0).gift, r.giftLine) << r.tick;
    }
    // A gift line is always the fourth gift's, in the form "enviou <gift> <count>".
    const LiveMock::ChatLine g = LiveMock::chatLine(3, 0);
    EXPECT_EQ(g.name, LiveMock::gifts().at(3).sender);
    EXPECT_EQ(g.text, "enviou Coração x5");
    const LiveMock::ChatLine c = LiveMock::chatLine(9, 1);
    EXPECT_EQ(c.id, 10);
    EXPECT_EQ(c.name, LiveMock::names().at(0));
    EXPECT_EQ(c.text, "Que energia boa hoje!");
    EXPECT_EQ(LiveMock::equalizer(4), (std::array<int, 5>{22, 12, 26, 10, 18}));

    test::await(I18n::set("en"));
    EXPECT_EQ(LiveMock::viewers(0), "12.4K");
    EXPECT_EQ(LiveMock::giftsToday(), "+2,430");
    EXPECT_EQ(LiveMock::chatLine(3, 0).text, "sent Heart x5");
}

TEST_F(SignInLayoutTest, TheShowcaseRunsOnlyWhileItCanBeSeen)
{
    Login *login = open(new Login, 1280);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    auto *showcase = login->findChild<AuthShowcase *>();
    ASSERT_NE(showcase, nullptr);
    const auto moving = [&] { return showcase->moving() && showcase->phone()->moving(); };
    const auto resting = [&] { return !showcase->moving() && !showcase->phone()->moving(); };
    ASSERT_TRUE(test::waitUntil(moving)) << "the shown showcase moves";

    root.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(test::waitUntil(resting)) << "a minimised window";
    root.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(test::waitUntil(moving)) << "restored";

    // Another screen over the login hides it; closing that screen shows it again.
    root.navigator()->push(new QWidget);
    EXPECT_TRUE(test::waitUntil(resting)) << "covered by another screen";
    root.navigator()->pop();
    EXPECT_TRUE(test::waitUntil(moving)) << "back on the login";

    root.hide();
    EXPECT_TRUE(test::waitUntil(resting)) << "a hidden window";
}

TEST_F(SignInLayoutTest, ThePhoneOnScreenShowsWhatAFullPaintShows)
{
    // The phone paints from cached layers, moves them by whole pixels and repaints only what moved; a full paint
    // of every part at the same moment is the picture the screen must hold. Compared in 4 x 4 blocks, so a
    // half-pixel move passes and a missing, stale or misplaced part does not.
    qint64 now = 0;
    LiveMock::setClock([&now] { return now; });
    LivePhone phone;
    phone.resize(LivePhone::kFrame.toSize());
    phone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&phone));
    ASSERT_TRUE(test::waitUntil([&] { return phone.moving(); }));
    const auto onScreen = [&] {
        // A few frames paint what moved since the last picture.
        QTest::qWait(4 * LivePhone::kFrameMs);
        QCoreApplication::sendPostedEvents();
        return phone.screen()->grabWindow(phone.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const auto fullPaint = [&] {
        QImage img(phone.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(phone.palette().color(phone.backgroundRole()));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        phone.paintFrame(p);
        return img;
    };
    const auto badBlocks = [](const QImage &a, const QImage &b) {
        int bad = 0;
        for (int by = 0; by + 4 <= std::min(a.height(), b.height()); by += 4)
            for (int bx = 0; bx + 4 <= std::min(a.width(), b.width()); bx += 4) {
                int sum[2][3] = {};
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x)
                        for (int k = 0; k < 2; ++k) {
                            const QRgb c = (k ? b : a).pixel(x, y);
                            sum[k][0] += qRed(c), sum[k][1] += qGreen(c), sum[k][2] += qBlue(c);
                        }
                for (int c = 0; c < 3; ++c)
                    if (std::abs(sum[0][c] - sum[1][c]) / 16 > 40) {
                        ++bad;
                        break;
                    }
            }
        return bad;
    };
    // Moments of the motion (ms): the float at both ends and between, a tick every 1800 ms, the equalizer on its
    // way, the toast leaving at tick 2 and coming back at tick 3.
    const qint64 moments[] = {0, 1700, 2100, 3700, 3850, 5500, 6999};
    const QString dir = QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/signin");
    QDir().mkpath(dir);
    for (const qint64 ms : moments) {
        now = ms;
        const QImage shown = onScreen(), full = fullPaint();
        EXPECT_EQ(phone.tick(), ms / LivePhone::kTickMs) << "the tick follows the motion's time";
        EXPECT_EQ(badBlocks(shown, full), 0) << "at " << ms << " ms";
        shown.save(dir + QStringLiteral("/phone-at-%1.png").arg(ms));
    }
    // Time moves the picture.
    const QImage before = onScreen();
    now += 900;
    EXPECT_GT(badBlocks(before, onScreen()), 20);
    LiveMock::setClock({});
}

TEST_F(SignInLayoutTest, TheSocialProfileSendsTheAppleStateOnlyWhenSet)
{
    for (const bool apple : {false, true}) {
        SocialProfile page(SocialAccount{"tok", QString("Ana Souza"), apple ? std::optional<QString>("st") : std::nullopt},
                           "ana@zomly.test", QString(" Ana  Souza "));
        page.handle()->setText(" ana.s ");
        page.phone()->setText(" 11 9 ");
        page.setBirth(QDate(1999, 12, 1));
        QJsonObject want{{"idToken", "tok"}, {"name", "Ana  Souza"}, {"nickname", "Ana"}, {"username", "ana.s"},
                         {"phone", "11 9"},  {"birthDate", "1999-12-01"}, {"acceptTerms", true}};
        if (apple)
            want.insert("appleState", "st");
        EXPECT_EQ(page.body(), want);
    }
}

} // namespace
