/*
 * Exercises the small controls of the list screens and the helpers behind them: money text,
 * switches, chips, pull to refresh, opening links and following a member. The widget tests send
 * real mouse, key and wheel events and then read back the widget's state, so a handler that stops
 * listening fails here. PulledList holds a refresh open through a flag, which makes overlapping
 * triggers testable. The link and follow tests go through static members, and both undo their
 * changes at the end so that later tests start clean.
 */
#include "component/PullRefresh.h"
#include "component/Ui/Choice.h"
#include "component/Ui/MoneyField.h"
#include "util/Browser.h"
#include "util/Follow.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

TEST(MoneyField, ReadsOnlyTheLanguagesOwnMarks)
{
    // An empty centavos means the text has to be refused, not read as zero. A single decimal digit
    // counts as tens of centavos, so "10,5" gives 1050.
    struct Case
    {
        const char *lang;
        QString text;
        std::optional<qint64> centavos;
    } cases[] = {
        {"pt", "10", 1000},
        {"pt", "10,5", 1050},
        {"pt", "10,50", 1050},
        {"pt", "R$ 1.234,56", 123456},
        {"pt", " 50 ", 5000},
        {"pt", "0,01", 1},
        {"pt", "1.050", 105000},
        {"pt", "10.50", std::nullopt}, // the English decimal point, never R$ 1.050,00
        {"pt", "9.90", std::nullopt},
        {"pt", "1,234", std::nullopt},
        {"pt", "1.23.456", std::nullopt},
        {"pt", "12a", std::nullopt},
        {"pt", "", std::nullopt},
        {"pt", ",", std::nullopt},
        {"pt", "-5,00", std::nullopt},
        {"es", "2.500,00", 250000},
        {"en", "1,234.50", 123450},
        {"en", "9.90", 990},
        {"en", "9,90", std::nullopt},
        {"en", "1234567890123456", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MoneyField::parse(c.text, c.lang), c.centavos) << c.lang << " " << c.text.toStdString();
    // The third argument admits a minus sign; without it "-5,00" is refused in the table above.
    EXPECT_EQ(MoneyField::parse("-12,30", "pt", true), -1230);
    EXPECT_EQ(MoneyField::text(990, "pt"), "9,90");
    EXPECT_EQ(MoneyField::text(990, "en"), "9.90");
    EXPECT_EQ(MoneyField::text(123456789, "pt"), "1.234.567,89");
    EXPECT_EQ(MoneyField::text(-5, "en"), "-0.05");
    // Whatever text() writes, grouping marks included, parse() has to read back to the same amount
    // in that language.
    for (qint64 v : {qint64(0), qint64(7), qint64(123456789)})
        for (const char *lang : {"pt", "en", "es"})
            EXPECT_EQ(MoneyField::parse(MoneyField::text(v, lang), lang), v) << lang << v;
}

TEST(Switch, MovesOnlyWhenTheCallerAgrees)
{
    Switch s(false);
    s.show();
    QList<bool> asked;
    // The callback only notes the wish and never calls setOn(), so the switch has to stay off
    // after the click.
    s.onChange = [&](bool want) { asked << want; };
    QTest::mouseClick(&s, Qt::LeftButton);
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_FALSE(s.on());
    s.setOn(true);
    EXPECT_TRUE(s.on());
    s.setBusy(true);
    QTest::mouseClick(&s, Qt::LeftButton);
    // Still one entry: neither setOn() from the caller nor the click while busy reached onChange.
    EXPECT_EQ(asked.size(), 1) << "a busy switch ignores clicks";

    Switch free(false);
    free.show();
    QTest::mouseClick(&free, Qt::LeftButton);
    EXPECT_TRUE(free.on()) << "without onChange it toggles itself";
}

TEST(Chip, ToggleAndCount)
{
    Chip c("Pedidos");
    // Width without a count, the baseline that the count has to widen.
    const int plain = c.sizeHint().width();
    c.setCount(3);
    EXPECT_GT(c.sizeHint().width(), plain);
    c.show();
    int clicks = 0;
    QObject::connect(&c, &Chip::clicked, [&] { ++clicks; });
    QTest::mouseClick(&c, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(c.selected()) << "the owner decides";
    c.setSelected(true);
    EXPECT_TRUE(c.selected());
}

// A scroll area 300 high over a body 2000 high, so there is always room to scroll. The refresh
// callback counts its runs and does not finish while hold is true.
struct PulledList
{
    QScrollArea area;
    QWidget body;
    int runs = 0;
    bool hold = true;
    PullRefresh *pull = nullptr;
    PulledList()
    {
        body.setMinimumSize(200, 2000);
        area.setWidget(&body);
        area.resize(240, 300);
        pull = PullRefresh::attach(&area, [this]() -> QCoro::Task<void> {
            ++runs;
            // Polls the flag every 5 ms, so clearing hold ends a running refresh shortly after,
            // and a refresh started with hold already false ends without suspending.
            while (hold)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        });
        area.show();
        area.activateWindow();
    }
    // setWidget() gave the body to the scroll area, but it is a member here, so it is taken back
    // before either is destroyed.
    ~PulledList() { area.takeWidget(); }
    // Sends one wheel step to the viewport; a positive dy scrolls towards the top. The event
    // carries no scroll phase, so nothing marks the end of the gesture and a test can only wait
    // for what follows.
    void wheel(int dy)
    {
        const QPointF at(100, 100);
        QWheelEvent e(at, area.viewport()->mapToGlobal(at), QPoint(0, dy), QPoint(0, dy * 8), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area.viewport(), &e);
    }
};

TEST(PullRefresh, OneRefreshAtATimeFromEveryWay)
{
    PulledList list;
    list.pull->trigger();
    // Falls within the first run, which hold keeps open, so it must not start a second one. The
    // count is already 1 without any waiting because trigger() enters the callback at once.
    list.pull->trigger();
    EXPECT_EQ(list.runs, 1);
    EXPECT_TRUE(list.pull->running());
    list.hold = false;
    ASSERT_TRUE(test::waitUntil([&] { return !list.pull->running(); }));

    // Pulled past the top with the wheel, then let go.
    list.hold = false;
    list.wheel(50);
    list.wheel(50);
    EXPECT_GE(list.pull->pulled(), PullRefresh::kThreshold);
    ASSERT_TRUE(test::waitUntil([&] { return list.runs == 2; }));

    // Not at the top: the wheel scrolls instead.
    list.area.verticalScrollBar()->setValue(400);
    list.wheel(120);
    EXPECT_EQ(list.pull->pulled(), 0);
    // Leaves time for a refresh that would start late, so that the unchanged count means
    // something.
    QTest::qWait(300);
    EXPECT_EQ(list.runs, 2);

    // F5 and the button.
    QWidget *button = list.pull->button();
    QTest::keyClick(&list.area, Qt::Key_F5);
    ASSERT_TRUE(test::waitUntil([&] { return list.runs == 3 && !list.pull->running(); }));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return list.runs == 4 && !list.pull->running(); }));
    // The test frees the button itself, while the list it belongs to still exists.
    delete button;
}

TEST(Browser, OpensOnlyTheWeb)
{
    QList<QUrl> opened;
    // Takes the place of the real opening, so the test sees which addresses get through and no
    // browser starts.
    Browser::opener = [&](const QUrl &u) {
        opened << u;
        return true;
    };
    for (const char *bad : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "qrc:/x", "ftp://a/b",
                            "https://", "mailto:a@b.c", "zomly://live/1"})
        EXPECT_FALSE(Browser::open(QUrl(bad))) << bad;
    EXPECT_TRUE(opened.isEmpty());
    // QUrl lowercases the scheme, so capital letters must not get an address refused.
    EXPECT_TRUE(Browser::open(QUrl("HTTPS://zomly.test/a?b=1")));
    EXPECT_TRUE(Browser::open(QUrl("http://127.0.0.1:9/x")));
    EXPECT_EQ(opened.size(), 2);
    // The hook is static and its lambda refers to the local list, so it must not outlive this
    // test.
    Browser::opener = nullptr;
}

TEST(Follow, OneCallPerMemberAtATime)
{
    StandIn *s = test::signedOutService();
    ASSERT_TRUE(s);
    const QJsonObject login = s->call("POST", "/user/login", QJsonObject{{"login", "ana@zomly.test"}, {"password", "zomly123"}}).toObject();
    ASSERT_FALSE(login.value("securityToken").toString().isEmpty());
    test::await(Session::start(login));
    const QJsonObject bruno = s->call("GET", "/user/profile/bruno", {}, login.value("securityToken").toString().toUtf8()).toObject();
    // The id may arrive as a JSON string or as a number; both become the text that Follow uses.
    const QString id = bruno.value("id").isString() ? bruno.value("id").toString() : QString::number(bruno.value("id").toInteger());
    ASSERT_FALSE(id.isEmpty());
    // Drops the login and profile calls before the follow calls are counted.
    s->clearLog();

    QList<std::pair<QString, bool>> announced;
    // The connection ends with this object, so the lambda cannot run after the list it fills is
    // gone.
    QObject ctx;
    QObject::connect(&Follow::instance(), &Follow::changed, &ctx,
                     [&](const QString &user, bool following, qint64) { announced.append({user, following}); });
    // Not awaited yet: the call runs up to its first suspension, and the member is busy by the
    // time set() returns.
    auto first = Follow::set(id, true);
    EXPECT_TRUE(Follow::busy(id));
    const std::optional<QJsonObject> refused = test::await(Follow::set(id, true));
    EXPECT_FALSE(refused) << "a second tap while the call runs sends nothing";
    const std::optional<QJsonObject> reply = test::await(std::move(first));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(Follow::busy(id));
    EXPECT_EQ(s->log("/user/" + id + "/follow").size(), 1);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0], std::make_pair(id, true));

    // An empty id yields no reply, whereas ".." throws, and the throw has to release the busy mark
    // as well.
    EXPECT_FALSE(test::await(Follow::set(QString(), true)));
    EXPECT_THROW(test::await(Follow::set("..", true)), ApiException);
    EXPECT_FALSE(Follow::busy("..")) << "a refused call leaves the member free";
    test::await(Session::clear());
}

} // namespace

// Compares pictures of the chip: one selected while hidden, one just selected while visible, and
// the same one 260 ms later, by when the fill must have ended.
TEST(Chip, ANewSelectionFillsInAndAHiddenOneIsAtOnce)
{
    Chip hidden("Live");
    hidden.setSelected(true);
    const QImage still = hidden.grab().toImage();
    Chip shown("Live");
    shown.show();
    shown.setSelected(true);
    const QImage start = shown.grab().toImage();
    QTest::qWait(260);
    const QImage end = shown.grab().toImage();
    EXPECT_NE(start, end) << "the fill moves";
    EXPECT_EQ(end, still) << "and ends where a chip selected while hidden starts";
}
