// The period's dates and chips, the bar chart, the ranked line and the layout arithmetic of the statistics pages.
#include "activity/dashboard/Charts.h"
#include "activity/dashboard/Dashboard.h"
#include "activity/dashboard/Overview.h"
#include "activity/dashboard/Period.h"
#include "component/SafeText.h"
#include "util/I18n.h"

#include <QJsonArray>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// Money as the formatter writes it: a no-break space after the sign.
QString nb(const char *s) { return QString::fromUtf8(s).replace(QStringLiteral("R$ "), QStringLiteral("R$\u00A0")); }

QString textOf(QWidget *w, const char *name)
{
    auto *t = w->findChild<SafeText *>(QString::fromLatin1(name));
    return t ? t->text() : QStringLiteral("<none>");
}

// Switches to English for the rest of the enclosing scope. The destructor brings Portuguese back
// even when a failed ASSERT leaves the test early.
struct English
{
    English() { test::await(I18n::set("en")); }
    ~English() { test::await(I18n::set("pt")); }
};

} // namespace

TEST(Period, QueryCoversCalendarDaysEndingToday)
{
    const QDateTime noon(QDate(2026, 12, 17), QTime(12, 0));
    // Both ends count, so 7 days ending on the 17th start 6 days earlier, on the 11th, and 90 days
    // go back 89. In New York, 8 March 2026 has 23 hours: 6 x 24 hours before 9 March 00:30 is 2
    // March 23:30, whereas calendar days give 3 March.
    struct Case
    {
        int days;
        QDateTime now;
        const char *from, *to;
    } cases[] = {
        {1, noon, "2026-12-17", "2026-12-17"},
        {7, noon, "2026-12-11", "2026-12-17"},
        {90, noon, "2026-09-19", "2026-12-17"},
        // Just after a clock change 24-hour steps land a day early; calendar days do not.
        {7, QDateTime(QDate(2026, 3, 9), QTime(0, 30), QTimeZone("America/New_York")), "2026-03-03", "2026-03-09"},
        {30, QDateTime(QDate(2026, 11, 2), QTime(0, 15), QTimeZone("Europe/Lisbon")), "2026-10-04", "2026-11-02"},
    };
    for (const Case &c : cases) {
        const QJsonObject q = PeriodPage::queryFor(c.days, c.now);
        EXPECT_EQ(q.value("from").toString(), c.from) << c.days << " " << c.now.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(q.value("to").toString(), c.to);
    }
}

TEST(Period, ChipLabels)
{
    EXPECT_EQ(PeriodPage::chipLabel(1), "Hoje");
    EXPECT_EQ(PeriodPage::chipLabel(90), "90 dias");
    English en;
    EXPECT_EQ(PeriodPage::chipLabel(1), "Today");
    EXPECT_EQ(PeriodPage::chipLabel(30), "30 days");
}

TEST(BarSeries, HeightsHaveAFloorAndNoneWithoutABestDay)
{
    // Height is total / best x 140, kept between 4.2 and 140. For 10 of 1000 that would be 1.4, so
    // the floor applies, and 2000 of 1000 is cut to 140. A best of 0 gives 0 whatever the total,
    // which avoids the division.
    struct Case
    {
        double total, best, height;
    } cases[] = {{1000, 1000, 140}, {10, 1000, 4.2}, {0, 1000, 4.2}, {-50, 1000, 4.2},
                 {0, 0, 0},         {5, 0, 0},       {2000, 1000, 140}, {1e300, 1e300, 140}};
    for (const Case &c : cases)
        EXPECT_NEAR(BarSeries::barHeight(c.total, c.best), c.height, 1e-9) << c.total << "/" << c.best;
}

TEST(BarSeries, DrawsTheSeriesItIsGiven)
{
    // Seven zero days: zero best, no bar rises, both ends on the axis.
    QJsonArray zeros;
    for (int d = 11; d <= 17; ++d)
        zeros.append(QJsonObject{{"day", QStringLiteral("2026-12-%1").arg(d)}, {"total", 0}});
    BarSeries flat(zeros);
    flat.resize(500, 220);
    // The chart is never shown, so the row gets its size by hand; bars() works from that size.
    flat.barRow()->resize(500, 140);
    EXPECT_EQ(flat.best(), 0);
    EXPECT_EQ(textOf(&flat, "chartBest"), nb("Maior dia: R$ 0,00"));
    for (const QRectF &b : flat.bars())
        EXPECT_EQ(b.height(), 0);
    EXPECT_EQ(textOf(&flat, "axisFirst"), "11/12");
    EXPECT_EQ(textOf(&flat, "axisLast"), "17/12");

    // One record: a full bar, the same day at both ends; bars never wider than 52 with their spacing.
    BarSeries one(QJsonArray{QJsonObject{{"day", "2026-12-17"}, {"total", 1234}}});
    one.barRow()->resize(600, 140);
    ASSERT_EQ(one.bars().size(), 1);
    EXPECT_EQ(one.bars().first().height(), 140);
    // One record could fill 600 px, but its slot stops at 52, and the spacing leaves 48.
    EXPECT_EQ(one.bars().first().width(), 48);
    EXPECT_EQ(textOf(&one, "axisFirst"), textOf(&one, "axisLast"));

    // Empty series: the box and its text only.
    BarSeries empty{QJsonArray()};
    EXPECT_EQ(textOf(&empty, "chartEmpty"), "Sem movimento no período.");
    // There is no bar row for an empty series, so barRow() must be checked before use.
    EXPECT_EQ(empty.barRow(), nullptr);

    // Junk: non-objects skipped, huge totals, unreadable days.
    BarSeries junk(QJsonArray{3, "x", QJsonObject{{"day", "ontem"}, {"total", 1e300}},
                              QJsonObject{{"day", QJsonObject()}, {"total", "12"}}});
    junk.barRow()->resize(300, 140);
    // The number and the string are skipped. Both objects count although neither day can be read,
    // and such a day gives an empty axis label.
    EXPECT_EQ(junk.count(), 2);
    EXPECT_EQ(textOf(&junk, "axisFirst"), "");
    EXPECT_EQ(junk.bars().at(0).height(), 140);
    // Next to a best of 1e300 any ordinary total falls to the floor.
    EXPECT_NEAR(junk.bars().at(1).height(), 4.2, 1e-9);
}

TEST(BarSeries, AxisAndTooltipsFollowTheLanguage)
{
    // Totals are in cents: 123456 reads R$ 1.234,56. A record without a total counts as zero, and
    // an unreadable day leaves nothing before the colon.
    const QJsonObject rec{{"day", "2026-03-09"}, {"total", 123456}};
    EXPECT_EQ(BarSeries::axisLabel(rec.value("day")), "09/03");
    EXPECT_EQ(BarSeries::tooltipOf(rec), nb("09/03/2026: R$ 1.234,56"));
    EXPECT_EQ(BarSeries::tooltipOf(QJsonObject{{"day", "??"}}), nb(": R$ 0,00"));
    // The labels look up the language at each call, so the same record now gives month before day.
    English en;
    EXPECT_EQ(BarSeries::axisLabel(rec.value("day")), "03/09");
    EXPECT_TRUE(BarSeries::tooltipOf(rec).startsWith("03/09/2026: R$"));
}

TEST(StatsLine, NamesRanksAndTheActionButton)
{
    const ZomlyPalette &pal = ZomlyPalette::current();
    // Ranks 1 to 3 have fixed colours; rank 4 takes the palette's dim colour and so follows the
    // theme.
    EXPECT_EQ(StatsLine::rankColor(1, pal), QColor(0xE0, 0xA2, 0x1A));
    EXPECT_EQ(StatsLine::rankColor(2, pal), QColor(0x9A, 0xA5, 0xB4));
    EXPECT_EQ(StatsLine::rankColor(3, pal), QColor(0xC7, 0x7A, 0x45));
    EXPECT_EQ(StatsLine::rankColor(4, pal), pal.dim);

    // No user at all means a deleted account. A user whose nickname is null is a different case:
    // the name stays empty, and the second line still has its "@" before the subtitle.
    StatsLine gone({.position = 1, .value = "3"});
    EXPECT_EQ(gone.shownName(), "Conta excluída");
    EXPECT_EQ(gone.secondLine(), "");
    StatsLine user({.user = QJsonObject{{"nickname", "Luna"}, {"username", "luna"}}});
    EXPECT_EQ(user.shownName(), "Luna");
    EXPECT_EQ(user.secondLine(), "@luna");
    StatsLine both({.user = QJsonObject{{"nickname", QJsonValue()}}, .subtitle = "Estrela"});
    EXPECT_EQ(both.shownName(), "");
    EXPECT_EQ(both.secondLine(), "@ · Estrela");

    // Without its own action the button does what a tap on the line does.
    int taps = 0, actions = 0;
    StatsLine tapOnly({.actionIcon = Icons::live, .actionLabel = "Assistir", .tap = [&] { ++taps; }});
    tapOnly.actionButton()->click();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(tapOnly.actionButton()->toolTip(), "Assistir");
    StatsLine own({.actionIcon = Icons::live, .action = [&] { ++actions; }, .tap = [&] { ++taps; }});
    own.actionButton()->click();
    EXPECT_EQ(actions, 1);
    // Still 1 from the line before: when a line has its own action, the button runs that and
    // leaves tap alone.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(StatsLine({.value = "1"}).actionButton(), nullptr);

    // A line given new figures acts for what it stands for now; without an action its button goes.
    QString opened;
    StatsLine kept({.key = "1", .actionIcon = Icons::live, .tap = [&] { opened = "1"; }});
    QAbstractButton *button = kept.actionButton();
    // The button object survives new parameters, so a click has to run the current tap and not the
    // one it was created with.
    kept.setParams({.key = "2", .actionIcon = Icons::live, .tap = [&] { opened = "2"; }});
    EXPECT_EQ(kept.actionButton(), button);
    button->click();
    EXPECT_EQ(opened, "2");
    kept.setParams({.key = "2", .value = "7"});
    EXPECT_EQ(kept.actionButton(), nullptr);
    // The old pointer is read here, so the button must still exist right after setParams, hidden.
    EXPECT_TRUE(button->isHidden());
}

TEST(StatsCard, EmptyTextOnlyWithoutBodyOrLines)
{
    // The empty text shows only while it is the card's whole content.
    auto emptyShown = [](const StatsCard &card) {
        // isHidden() reports an explicit hide, so it works on a card that was never shown, where
        // isVisible() would be false throughout.
        auto *t = card.findChild<SafeText *>("cardEmpty");
        return t && !t->isHidden() ? t->text() : QStringLiteral("<none>");
    };
    StatsCard bare({.title = "T", .emptyText = "Vazio"});
    EXPECT_EQ(emptyShown(bare), "Vazio");
    StatsCard body({.title = "T", .emptyText = "Vazio", .body = new QWidget});
    EXPECT_EQ(emptyShown(body), "<none>");
    StatsCard lines({.title = "T", .emptyText = "Vazio", .lines = {StatsLine::Params{.value = "1"}}});
    EXPECT_EQ(emptyShown(lines), "<none>");
    // Lines that go leave the empty text again.
    lines.setParams({.title = "T", .emptyText = "Vazio"});
    EXPECT_EQ(emptyShown(lines), "Vazio");
}

TEST(StatsCard, LinesKeptByKeyAndTextsFilledWhenRead)
{
    int filled = 0;
    auto line = [&](const char *key, const char *value) {
        // fill runs late and writes into the line's own parameters. It refers to the shared
        // counter but holds its own value pointer, since the lambda outlives this call.
        return StatsLine::Params{.key = key, .name = key, .fill = [&filled, value](StatsLine::Params &q) {
                                     ++filled;
                                     q.value = value;
                                 }};
    };
    StatsCard card({.title = "T", .lines = {line("a", "1"), line("b", "2"), line("c", "3")}});
    const QList<StatsLine *> first = card.lines();
    EXPECT_EQ(filled, 0) << "nothing drawn or read yet";
    // Reading one line's params() fills that line and no other, so the counter goes to 1 and not
    // to 3.
    EXPECT_EQ(first[1]->params().value, "2");
    EXPECT_EQ(filled, 1);

    // Reordered, one gone and one new: the same widgets stand for the same keys, the gone one's serves the new.
    card.setParams({.title = "T", .lines = {line("c", "30"), line("d", "40"), line("a", "10")}});
    // Widgets are matched by key first: c and a keep theirs from positions 2 and 0. The one left
    // over from b then serves d.
    const QList<StatsLine *> next = card.lines();
    ASSERT_EQ(next.size(), 3);
    EXPECT_EQ(next[0], first[2]);
    EXPECT_EQ(next[2], first[0]);
    EXPECT_EQ(next[1], first[1]) << "b's line recycled for d";
    QStringList shown;
    for (StatsLine *l : next)
        shown << l->shownName() + "=" + l->params().value;
    EXPECT_EQ(shown, QStringList({"c=30", "d=40", "a=10"}));
    // Checked apart from lines(), because a reordered list would not prove that the layout was
    // reordered as well.
    auto *col = next[0]->parentWidget()->layout();
    for (int i = 0; i < next.size(); ++i)
        EXPECT_EQ(col->itemAt(i)->widget(), next[i]) << "drawn in the new order";

    // Fewer lines: the rest go.
    card.setParams({.title = "T", .lines = {line("a", "1")}});
    EXPECT_EQ(card.lines(), QList<StatsLine *>({first[0]}));
    // No event loop is running here to carry out deferred deletions. Without this, lines dropped
    // that way would still be found as children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(card.findChildren<StatsLine *>().size(), 1);
}

TEST(Layout, TilesColumnsAndGrid)
{
    // Four tiles have three gaps of 10 between them: (1000 - 30) / 4 = 242.5. The count stays at 2
    // for a width of 100 and stops at 6 for 5000.
    EXPECT_EQ(Overview::tiles(1000).perRow, 4);
    EXPECT_DOUBLE_EQ(Overview::tiles(1000).width, 242.5);
    EXPECT_EQ(Overview::tiles(409).perRow, 2);
    EXPECT_EQ(Overview::tiles(100).perRow, 2);
    EXPECT_EQ(Overview::tiles(5000).perRow, 6);
    // These pairs sit on either side of a limit: 1150 and 720 already belong to the wider layout,
    // while 600 still belongs to the narrower grid.
    EXPECT_EQ(Overview::columns(1149), 2);
    EXPECT_EQ(Overview::columns(1150), 3);
    EXPECT_EQ(Overview::columns(720), 2);
    EXPECT_EQ(Overview::columns(719), 1);
    EXPECT_EQ(dashGridColumns(600), 2);
    EXPECT_EQ(dashGridColumns(601), 3);

    // Tiles placed by the grid at those widths.
    QList<QWidget *> items;
    for (int i = 0; i < 5; ++i)
        items << new QWidget;
    TileGrid grid(items, [](int w) { return Overview::tiles(w).perRow; }, 132);
    // At 1000 px four tiles fit in a row, so five need two rows: 2 x 132 + 10 = 274.
    grid.resize(1000, grid.heightForWidth(1000));
    grid.show();
    EXPECT_EQ(grid.height(), 132 * 2 + 10);
    // The fourth tile starts at 3 x (242.5 + 10) = 757.5, rounded to 758. The fifth opens the
    // second row at 132 + 10 = 142.
    EXPECT_EQ(items[3]->geometry().left(), 758);
    EXPECT_EQ(items[4]->geometry().top(), 142);
}

TEST(Overview, Hours)
{
    // Negative time counts as zero, and seconds are dropped rather than rounded, so 3599 stays at
    // 59 min. From one hour on, the minutes are written even when they are 0. In the last case 61
    // seconds give 1 min, and the hours are grouped the Portuguese way.
    EXPECT_EQ(Overview::hours(-20), "0 min");
    EXPECT_EQ(Overview::hours(3599), "59 min");
    EXPECT_EQ(Overview::hours(3600), "1 h 0 min");
    EXPECT_EQ(Overview::hours(3600 * 1200 + 61), "1.200 h 1 min");
}
