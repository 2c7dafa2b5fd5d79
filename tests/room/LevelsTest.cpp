/*
 * Pins down how levels turn into tiers, ranges, colours, gradients and perks, and how loosely
 * typed JSON is read on the way. Small JSON literals go through a local parser into static
 * functions, whose results are compared with fixed values on both sides of each boundary. Gifter
 * tiers are five levels wide and member tiers ten, and both stop climbing at level 50. Most checks
 * are stateless, but the club name is shared by the whole process and announces its changes by
 * signal.
 */
#include "component/Level/Level.h"
#include "component/Member/Member.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Text that fails to parse yields an empty object, so a typo in a literal behaves like {} instead
// of failing here.
QJsonObject parse(const char *text) { return QJsonDocument::fromJson(text).object(); }
// The index is not checked, so tests assert the number of stops first.
QColor at(const QLinearGradient &g, int i) { return g.stops().at(i).second; }
} // namespace

TEST(Lookups, LevelOfAndMemberOf)
{
    // Fractions are cut off, not rounded: 12.7 reads as 12. A missing, null or string level counts
    // as 0, as does having no object.
    EXPECT_EQ(Level::levelOf(parse(R"({"level":12.7})")), 12);
    EXPECT_EQ(Level::levelOf(parse(R"({})")), 0);
    EXPECT_EQ(Level::levelOf(parse(R"({"level":null})")), 0);
    EXPECT_EQ(Level::levelOf(parse(R"({"level":"30"})")), 0);
    EXPECT_EQ(Level::levelOf(std::nullopt), 0);

    EXPECT_FALSE(Member::memberOf(parse(R"({"member":"gold"})")));
    EXPECT_FALSE(Member::memberOf(parse(R"({"member":true})")));
    EXPECT_FALSE(Member::memberOf(parse(R"({"member":null})")));
    EXPECT_FALSE(Member::memberOf(parse(R"({})")));
    const QJsonObject user = parse(R"({"member":{"level":3}})");
    // Only a JSON object counts as a membership; strings, booleans and null give an empty result.
    auto member = Member::memberOf(user);
    ASSERT_TRUE(member);
    EXPECT_EQ(*member, parse(R"({"level":3})"));
    // Writing to the returned map must not reach the user record, which still says 3 afterwards.
    member->insert("level", 40);
    EXPECT_EQ(user.value("member").toObject().value("level").toInt(), 3);
}

TEST(GifterLevel, TiersRangesAndColoursAtTheBoundaries)
{
    // Tier is the level divided by five: 34 gives 6 and 35 gives 7. Negative levels land in tier 0
    // and everything from 50 up in tier 10.
    const std::pair<qint64, int> tiers[] = {{-3, 0}, {0, 0}, {4, 0}, {5, 1}, {9, 1}, {10, 2}, {34, 6},
                                            {35, 7}, {49, 9}, {50, 10}, {75, 10}};
    for (auto [level, tier] : tiers)
        EXPECT_EQ(GifterLevel::tierOf(level), tier) << level;

    // Takes a tier, not a level. Tier 1 runs from 5 to 9, but tier 0 begins at 1 rather than 0,
    // and the last tier, or any number past it, shows a bare 50.
    EXPECT_EQ(GifterLevel::rangeOf(0), "1\u20134");
    EXPECT_EQ(GifterLevel::rangeOf(1), "5\u20139");
    EXPECT_EQ(GifterLevel::rangeOf(9), "45\u201349");
    EXPECT_EQ(GifterLevel::rangeOf(10), "50");
    EXPECT_EQ(GifterLevel::rangeOf(12), "50");

    // Takes a level, so 4 and 5 fall in tiers 0 and 1, and 44 and 45 in tiers 8 and 9.
    EXPECT_EQ(GifterLevel::colorsOf(4).first, QColor(0x9AA3B5));
    EXPECT_EQ(GifterLevel::colorsOf(5).second, QColor(0x12A36A));
    EXPECT_EQ(GifterLevel::colorsOf(44).first, QColor(0xFFA64D));
    EXPECT_EQ(GifterLevel::colorsOf(45).first, QColor(0xFFDD70));
    EXPECT_EQ(GifterLevel::colorsOf(999).second, QColor(0xFF2E93));

    // Below level 40 there is no name colour at all, which callers must handle as an empty
    // optional.
    EXPECT_FALSE(GifterLevel::nameColor(39));
    EXPECT_EQ(GifterLevel::nameColor(40), QColor(0xFFA64D));
    EXPECT_EQ(GifterLevel::nameColor(50), QColor(0xFFE3A3));

    const QLinearGradient below = GifterLevel::gradientOf(49);
    ASSERT_EQ(below.stops().size(), 2);
    EXPECT_EQ(at(below, 0), QColor(0xFFDD70));
    EXPECT_EQ(at(below, 1), QColor(0xFFB020));
    EXPECT_EQ(below.start(), QPointF(0, 0));
    EXPECT_EQ(below.finalStop(), QPointF(1, 1));
    const QLinearGradient top = GifterLevel::gradientOf(50);
    ASSERT_EQ(top.stops().size(), 4);
    EXPECT_EQ(at(top, 0), QColor(0xFFC24A));
    EXPECT_EQ(at(top, 3), QColor(0xFF2E93));
    // Equal heights make the top gradient horizontal, while lower tiers run corner to corner.
    EXPECT_EQ(top.start().y(), top.finalStop().y());
}

TEST(GifterLevel, PerksListWhatEachTierAdds)
{
    const auto texts = [](const QList<Perk> &perks) {
        QStringList out;
        for (const Perk &p : perks)
            out << p.text;
        return out;
    };
    // The second argument is the level from which entries are announced. Level 10 belongs to tier
    // 2, so tier 7 does not list that perk and tier 2 does.
    EXPECT_EQ(texts(GifterLevel::perksOf(7, 10)), (QStringList{"Selo com a cor da faixa", "Entrada com efeito animado"}));
    EXPECT_EQ(texts(GifterLevel::perksOf(2, 10)),
              (QStringList{"Selo com a cor da faixa", "Aviso de entrada na live para todos"}));
    // An entry level of 60 lies beyond the last tier's start at 50, so no announcement is listed;
    // with exactly 50 it appears before the exclusive perk.
    EXPECT_EQ(texts(GifterLevel::perksOf(10, 60)), (QStringList{"Selo com a cor da faixa", "Selo e entrada exclusivos"}));
    EXPECT_EQ(texts(GifterLevel::perksOf(10, 50)),
              (QStringList{"Selo com a cor da faixa", "Aviso de entrada na live para todos", "Selo e entrada exclusivos"}));
    EXPECT_EQ(texts(GifterLevel::perksOf(8, 0)), (QStringList{"Selo com a cor da faixa", "Nome colorido no chat"}));
    EXPECT_EQ(texts(GifterLevel::perksOf(9, 0)), (QStringList{"Selo com a cor da faixa", "Moldura na foto"}));
    // Tier 0 starts at level 1: an entry level of 0 announces nobody.
    EXPECT_EQ(GifterLevel::perksOf(0, 0).size(), 1);
    EXPECT_EQ(GifterLevel::perksOf(0, 1).size(), 2);
    EXPECT_EQ(GifterLevel::perksOf(7, 10).at(1).icon, "auto_awesome");
}

TEST(Level, SetTopRefillsInPlace)
{
    QList<QJsonObject> list{parse(R"({"old":1})")};
    QList<qint64> counts;
    const auto onCount = [&](qint64 n) { counts << n; };

    // Without a count in the reply, the number of rows is reported, here 3. The old row must be
    // gone.
    Level::setTop(list, parse(R"({"top":[{"id":1},{"id":2},{"id":3}]})"), onCount);
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(2).value("id").toInt(), 3);
    Level::setTop(list, parse(R"({"top":[{"id":9}],"count":57.8})"), onCount);
    EXPECT_EQ(list.size(), 1);
    // A reply whose top is missing or not an array leaves the rows alone and reports nothing, even
    // though it carries a count.
    Level::setTop(list, parse(R"({"count":4})"), onCount);
    Level::setTop(list, parse(R"({"top":{"id":1},"count":4})"), onCount);
    EXPECT_EQ(list.size(), 1);
    // An empty array does clear the rows, and a count sent as a string is ignored in favour of the
    // row count, 0.
    Level::setTop(list, parse(R"({"top":[],"count":"12"})"), onCount);
    EXPECT_TRUE(list.isEmpty());
    // Five calls give three reports, because the two without a usable array stay silent.
    EXPECT_EQ(counts, (QList<qint64>{3, 57, 0}));
}

TEST(MemberLevel, TiersAndBadgeGradients)
{
    const std::pair<qint64, int> tiers[] = {{-5, 0}, {0, 0}, {9, 0}, {10, 1}, {49, 4}, {50, 5}, {75, 5}};
    for (auto [level, tier] : tiers)
        EXPECT_EQ(MemberLevel::tierOf(level), tier) << level;

    EXPECT_EQ(MemberLevel::colorsOf(1).first, QColor(0xFF8FC8));
    EXPECT_EQ(MemberLevel::colorsOf(50).second, QColor(0xFF2E93));

    const QLinearGradient orange = MemberLevel::gradientOf(49, true);
    ASSERT_EQ(orange.stops().size(), 2);
    EXPECT_EQ(at(orange, 0), QColor(0xFFB25C));
    EXPECT_EQ(at(orange, 1), QColor(0xFF6A1F));
    const QLinearGradient top = MemberLevel::gradientOf(50, true);
    ASSERT_EQ(top.stops().size(), 4);
    EXPECT_EQ(at(top, 1), QColor(0xFF7A1A));
    // Unlit badges share one grey pair whatever the level, so even level 50 loses its four stops.
    for (qint64 level : {1, 50}) {
        const QLinearGradient grey = MemberLevel::gradientOf(level, false);
        ASSERT_EQ(grey.stops().size(), 2);
        EXPECT_EQ(at(grey, 0), QColor(0x6E6880));
        EXPECT_EQ(at(grey, 1), QColor(0x45404F));
    }
}

TEST(Member, MapLevelAndLit)
{
    // A member map without a numeric level means 1, unlike the 0 that a user record gives.
    EXPECT_EQ(Member::levelOf(parse(R"({})")), 1);
    EXPECT_EQ(Member::levelOf(parse(R"({"level":12.9})")), 12);
    EXPECT_EQ(Member::levelOf(parse(R"({"level":"7"})")), 1);
    EXPECT_TRUE(Member::litOf(parse(R"({})")));
    // Only a literal false turns the badge off; 0 and null leave it lit.
    EXPECT_TRUE(Member::litOf(parse(R"({"lit":0})")));
    EXPECT_TRUE(Member::litOf(parse(R"({"lit":null})")));
    EXPECT_FALSE(Member::litOf(parse(R"({"lit":false})")));
}

TEST(LiveClub, NameNotifiesOnChange)
{
    QSignalSpy spy(&LiveClub::instance(), &LiveClub::changed);
    LiveClub::setName(QString("Fã-clube"));
    LiveClub::setName(QString("Fã-clube"));
    EXPECT_EQ(LiveClub::name(), QString("Fã-clube"));
    LiveClub::setName(std::nullopt);
    EXPECT_FALSE(LiveClub::name());
    // Setting the same name twice signals once and clearing it signals again. The count relies on
    // the name being different before the test starts.
    EXPECT_EQ(spy.count(), 2);
}
