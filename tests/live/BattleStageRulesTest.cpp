// How the battle stage reads a record: sides, order, colours, shares, top gifters, height, result texts
// and the clock on the service's time, as tables of cases.
#include "ManualTimers.h"
#include "component/Battle/BattleStage.h"
#include "support/PrintQString.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using Battle::Map;

// A negative team leaves the key out, because a seat without a team is a different input from one
// in team 0. The score goes in as a double, the number type of JSON in Qt, so it is exact only up
// to 2^53.
QJsonObject seatOf(int live, int team = -1, qint64 score = 0, const char *status = "ACCEPTED")
{
    QJsonObject m{{"liveId", live}, {"status", status}, {"score", double(score)},
                  {"streamer", QJsonObject{{"nickname", QStringLiteral("S%1").arg(live)}}}};
    if (team >= 0)
        m.insert("team", team);
    return m;
}

// The object converts to a Map that holds a record, so the result is never the "no record" case;
// the tests pass std::nullopt for that.
Map stageBattleOf(const QList<QJsonObject> &members, const char *kind = "SOLO", const char *status = "ACTIVE")
{
    QJsonArray list;
    for (const QJsonObject &m : members)
        list.append(m);
    return QJsonObject{{"members", list}, {"kind", kind}, {"status", status}};
}

// Keeps the order of the list, which is what the order cases compare.
QStringList liveIds(const QList<QJsonObject> &members)
{
    QStringList out;
    for (const QJsonObject &m : members)
        out << QString::number(m.value("liveId").toInt());
    return out;
}

// QColor::name() gives "#rrggbb" in lower case and without the alpha, so only the three colour
// parts are compared.
QString hex(const QColor &c) { return c.name().toUpper(); }

} // namespace

TEST(BattleStageRules, SidesOrderAndTeamScores)
{
    const struct
    {
        const char *name;
        Map battle;
        QString liveId;
        // The two are separate: "teams" needs the kind "TEAMS" and more than two lives, while two
        // lives face each other as two sides whatever the kind. Three solo lives are neither.
        bool teams, twoSided;
        // The own live comes first, then its team mates, then the rest, each group in the order of
        // the record: live 2 of four gives 2, its mate 4, then 1 and 3. For a viewer outside the
        // battle the order of the record stays as it is.
        QStringList order;
    } cases[] = {
        {"two lives", stageBattleOf({seatOf(1), seatOf(2)}), "2", false, true, {"2", "1"}},
        {"two lives teams", stageBattleOf({seatOf(1, 0), seatOf(2, 1)}, "TEAMS"), "1", false, true, {"1", "2"}},
        {"three solo", stageBattleOf({seatOf(1), seatOf(2), seatOf(3)}), "3", false, false, {"3", "1", "2"}},
        {"three teams, mate last", stageBattleOf({seatOf(1, 1), seatOf(2, 0), seatOf(3, 1)}, "TEAMS"), "3", true, true,
         {"3", "1", "2"}},
        {"four teams", stageBattleOf({seatOf(1, 0), seatOf(2, 1), seatOf(3, 0), seatOf(4, 1)}, "TEAMS"), "2", true, true,
         {"2", "4", "1", "3"}},
        {"not accepted left out", stageBattleOf({seatOf(1), seatOf(2, -1, 0, "INVITED"), seatOf(3)}), "9", false, true,
         {"1", "3"}},
        {"no record", std::nullopt, "1", false, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Battle::battleTeams(c.battle), c.teams);
        EXPECT_EQ(Battle::battleTwoSided(c.battle), c.twoSided);
        EXPECT_EQ(liveIds(Battle::battleOrder(c.battle, c.liveId)), c.order);
    }
    // The list mixes good entries with ones to be skipped or corrected: the 7 is no object, one
    // entry has no team, team 1 comes twice and one score is far too large for a qint64.
    Map withTeams = stageBattleOf({});
    withTeams->insert("teams", QJsonArray{QJsonObject{{"team", 1}, {"score", 10}}, 7, QJsonObject{{"score", 4}},
                                          QJsonObject{{"team", 1}, {"score", 30}}, QJsonObject{{"team", 2}, {"score", 1e300}}});
    const QMap<qint64, qint64> scores = Battle::battleTeamScores(withTeams);
    // The entry without a team counts for team 0.
    EXPECT_EQ(scores.value(0), 4);
    // The later entry replaces the earlier one; the scores 10 and 30 are not added up.
    EXPECT_EQ(scores.value(1), 30);
    // 1e300 is held at the largest qint64, since converting a double out of range is undefined in
    // C++.
    EXPECT_EQ(scores.value(2), std::numeric_limits<qint64>::max());
    EXPECT_EQ(scores.size(), 3);
}

TEST(BattleStageRules, ColoursBySideOrPosition)
{
    const Map solo4 = stageBattleOf({seatOf(1), seatOf(2), seatOf(3), seatOf(4)});
    QStringList colours;
    // battleOrder puts live 3 first and then 1, 2 and 4, so the colours follow the place in that
    // order and not the seat in the record.
    for (const QJsonObject &m : Battle::battleOrder(solo4, "3"))
        colours << hex(Battle::battleColorOf(solo4, "3", m));
    EXPECT_EQ(colours, QStringList({"#FF2D55", "#2D8CFF", "#2EE59D", "#8B5CFF"}));

    const Map teams = stageBattleOf({seatOf(1, 0), seatOf(2, 1), seatOf(3, 0)}, "TEAMS");
    EXPECT_EQ(hex(Battle::battleColorOf(teams, "1", seatOf(3, 0))), "#FF2D55"); // a team mate
    // In a team battle the colour belongs to the side, so live 2 is blue as an opponent.
    EXPECT_EQ(hex(Battle::battleColorOf(teams, "1", seatOf(2, 1))), "#2D8CFF");
    // Two lives without teams are told apart by their live ids.
    const Map two = stageBattleOf({seatOf(1), seatOf(2)});
    EXPECT_EQ(hex(Battle::battleColorOf(two, "2", seatOf(2))), "#FF2D55");
    EXPECT_EQ(hex(Battle::battleColorOf(two, "2", seatOf(1))), "#2D8CFF");
    // Watching from outside the battle: the first seat is red.
    EXPECT_EQ(hex(Battle::battleColorOf(two, "9", seatOf(1))), "#FF2D55");
    EXPECT_EQ(hex(Battle::battleColorOf(two, "9", seatOf(2))), "#2D8CFF");
}

TEST(BattleStageRules, BarShares)
{
    // No share falls below 0.1 and together they make 1. For 900, 100 and 0 the zero is raised to
    // 0.1 and the leader gives it up, 0.9 to 0.8; for 1, 0, 0, 0 the three small ones take 0.3 and
    // leave 0.7. All zeros share equally, a negative score counts like none, and two scores at the
    // qint64 limit must not overflow when added.
    const struct
    {
        QList<qint64> scores;
        QList<double> shares;
    } cases[] = {
        {{}, {}},
        {{0, 0, 0}, {1 / 3.0, 1 / 3.0, 1 / 3.0}},
        {{900, 100, 0}, {0.8, 0.1, 0.1}},
        {{1, 0, 0, 0}, {0.7, 0.1, 0.1, 0.1}},
        {{50, 50}, {0.5, 0.5}},
        {{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), 1}, {0.45, 0.45, 0.1}},
        {{-5, 10}, {0.1, 0.9}},
    };
    for (const auto &c : cases) {
        const QList<double> got = Battle::battleShares(c.scores);
        // The loop reads both lists by the same index, so a difference in length has to stop the
        // test here.
        ASSERT_EQ(got.size(), c.shares.size());
        double sum = 0;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.shares[i], 1e-9) << i;
            sum += got[i];
        }
        if (!got.isEmpty()) {
            EXPECT_NEAR(sum, 1, 1e-9);
        }
    }
    // The bar for two sides has its own limits, 0.08 and 0.92: 1 of 100 would be 0.01 and is
    // raised to 0.08. Between them the plain ratio holds, 30 of 40 being 0.75, and without any
    // score the bar stands in the middle.
    const struct
    {
        qint64 own, other;
        double share;
    } two[] = {{0, 0, 0.5}, {1, 99, 0.08}, {99, 1, 0.92}, {30, 10, 0.75}, {std::numeric_limits<qint64>::max(), 0, 0.92}};
    for (const auto &c : two)
        EXPECT_DOUBLE_EQ(BattleView::ScoreBar::shareOf(c.own, c.other), c.share) << c.own << " " << c.other;
}

TEST(BattleStageRules, TopGiftersOfEachSideAreMerged)
{
    auto top = [](QList<QPair<int, int>> userCoins) {
        QJsonArray a;
        for (const auto &[u, coins] : userCoins)
            a.append(QJsonObject{{"user", QJsonObject{{"id", u}}}, {"coins", coins}});
        // An entry that is not an object ends each list, and the merge has to pass over it.
        a.append("junk");
        return a;
    };
    QJsonObject a = seatOf(1, 0), b = seatOf(2, 1), c = seatOf(3, 0);
    a.insert("top", top({{7, 100}, {8, 50}}));
    b.insert("top", top({{9, 70}}));
    c.insert("top", top({{8, 80}, {10, 5}}));
    const Map teams = stageBattleOf({a, b, c}, "TEAMS");
    QStringList own;
    for (const QJsonObject &e : Battle::battleSideTop(teams, "1", true))
        own << QStringLiteral("%1=%2").arg(e["user"]["id"].toInt()).arg(e["coins"].toInt());
    // Lives 1 and 3 are both in team 0, so user 8 has 50 + 80 = 130 and moves ahead of user 7 with
    // 100: the coins are added up per user first and sorted afterwards, highest first.
    EXPECT_EQ(own, QStringList({"8=130", "7=100", "10=5"}));
    const QList<QJsonObject> other = Battle::battleSideTop(teams, "1", false);
    ASSERT_EQ(other.size(), 1);
    EXPECT_EQ(other[0]["coins"].toInt(), 70);
}

TEST(BattleStageRules, HeightAndResultTexts)
{
    // The smallest of three figures wins. One guest or a third live raises the first figure above
    // 356, so 368 becomes the smallest. Without scoring nothing is taken off for the bar and the
    // gifters, and the whole max of 300 is used. A max of 150 still gives 140, the lower limit.
    const struct
    {
        int lives, guests;
        bool scoring, twoSided;
        double w, h, max, height;
    } heights[] = {
        {2, 0, true, true, 400, 800, 500, 356},  // min(356, 368, 424)
        {2, 1, true, true, 400, 800, 500, 368},  // one guest: factor 1
        {3, 0, true, false, 400, 800, 500, 368}, // three lives: factor 1
        {2, 2, false, true, 400, 800, 300, 300}, // no bar, no gifters row
        {2, 0, true, true, 400, 800, 150, 140},  // never below 140
    };
    for (const auto &c : heights)
        EXPECT_DOUBLE_EQ(Battle::battleStageHeight(c.lives, c.guests, c.scoring, c.twoSided, c.w, c.h, c.max), c.height)
            << c.lives << " " << c.guests << " " << c.max;

    // The place matters only after a loss, and only from the second on: "lose" with place 1 or
    // with no place gives the plain word, and a draw ignores its place.
    const struct
    {
        std::optional<QString> outcome;
        std::optional<qint64> place;
        const char *text;
    } results[] = {{"tie", 2, "EMPATE"},      {"win", 1, "VITÓRIA"},  {"lose", std::nullopt, "DERROTA"},
                   {"lose", 1, "DERROTA"},    {"lose", 3, "3º LUGAR"}, {"lose", 2, "2º LUGAR"}};
    for (const auto &r : results)
        EXPECT_EQ(BattleView::Seat::resultText(r.outcome, r.place), QString::fromUtf8(r.text));
}

TEST(BattleStageRules, TheClockRunsOnTheServicesTime)
{
    // Time moves through advance(), so over a minute of battle passes without waiting.
    ManualTimers timers;
    EXPECT_EQ(Battle::battleClockText(605), "10:05");
    EXPECT_EQ(Battle::battleClockText(9), "0:09");
    // A time that has run out shows as zero, not as a negative clock.
    EXPECT_EQ(Battle::battleClockText(-3), "0:00");

    // The service's "now" is 30 s ahead of this machine; "endsAt" 90 s after it.
    const QDateTime serverNow = QDateTime::currentDateTimeUtc().addSecs(30);
    Map battle = stageBattleOf({seatOf(1), seatOf(2)});
    battle->insert("now", serverNow.toString(Qt::ISODateWithMs));
    battle->insert("endsAt", serverNow.addSecs(90).toString(Qt::ISODateWithMs));
    BattleStageState state;
    // Takes the difference between the service's "now" and this machine's clock. Without it the
    // text below would be 2:00, because "endsAt" lies 30 + 90 = 120 s after the local time.
    state.sync(battle);
    EXPECT_EQ(state.clockText(battle), "1:30");
    timers.advance(1000);
    EXPECT_EQ(state.clockText(battle), "1:29");
    timers.advance(69000);
    // 1 s and 69 s have passed of the 90, so 20 are left.
    EXPECT_EQ(state.secondsLeft(battle), 20);

    // A "now" that does not parse keeps the offset; an "endsAt" that does not parse has no clock.
    Map junk = battle;
    junk->insert("now", "yesterday");
    state.sync(junk);
    // Had the failed "now" reset the difference to zero, this would read 0:50.
    EXPECT_EQ(state.clockText(junk), "0:20");
    junk->insert("endsAt", 12);
    EXPECT_EQ(state.clockText(junk), "");
    // 999 is the value for "no clock", so code that compares the seconds must not take it for a
    // real time left.
    EXPECT_EQ(state.secondsLeft(junk), 999);
    timers.advance(60000);
    // 60 s pass with only 20 left; both the text and the seconds stop at zero.
    EXPECT_EQ(state.clockText(battle), "0:00");
    EXPECT_EQ(state.secondsLeft(battle), 0);
}
