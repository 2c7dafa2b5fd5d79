// The rules of sending gifts, goals and top gifters, without a service.
#include "component/Level/TopGifters.h"
#include "component/LiveExtras/GiftSend.h"
#include "component/LiveExtras/Goals.h"
#include "component/LiveExtras/QuickGift.h"
#include "component/LiveParts/GiftSheet.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// An undefined price leaves the key out altogether, which is how the tests build a gift without
// coins as opposed to one that costs 0.
QJsonObject ruleGift(const QJsonValue &id, const QJsonValue &coins, bool member = false)
{
    QJsonObject g{{"id", id}, {"name", QString("G%1").arg(id.toVariant().toString())}};
    if (!coins.isUndefined())
        g.insert("coins", coins);
    if (member)
        g.insert("member", true);
    return g;
}

// Turns ids into text, so the number 5 and the text "5" look the same in an expected list.
QStringList ids(const QList<QJsonObject> &gifts)
{
    QStringList out;
    for (const QJsonObject &g : gifts)
        out << g.value("id").toVariant().toString();
    return out;
}

} // namespace

TEST(GiftRules, SortedByEachOrder)
{
    // Equal prices keep the catalog's order; a gift without coins costs 0.
    const QList<QJsonObject> gifts{ruleGift(1, 10), ruleGift(2, 1), ruleGift(3, 99), ruleGift(4, QJsonValue::Undefined), ruleGift(5, 10),
                                   ruleGift("6", 1)};
    // Id 404 is not in the catalog and must simply produce no entry.
    const QStringList recent{"5", "3", "404"};
    struct Case
    {
        const char *order;
        QStringList expected;
    };
    // The prices of ids 1 to 6 are 10, 1, 99, 0, 10 and 1. Ties keep the catalog's order in both
    // directions, so descending is not ascending reversed: 1 comes before 5 and 2 before 6 each
    // time.
    for (const Case &c : {Case{"asc", {"4", "2", "6", "1", "5", "3"}}, Case{"desc", {"3", "1", "5", "2", "6", "4"}},
                          // recent ones first, in the service's order; never sent after them, cheapest first
                          Case{"recent", {"5", "3", "4", "2", "6", "1"}},
                          // an unknown stored order sorts by price ascending
                          Case{"cheapest", {"4", "2", "6", "1", "5", "3"}}})
        EXPECT_EQ(ids(GiftSheet::sorted(gifts, c.order, recent)), c.expected) << c.order;
    EXPECT_EQ(ids(GiftSheet::sorted(gifts, "recent", {})), ids(GiftSheet::sorted(gifts, "asc", {})))
        << "without recent gifts every rank is equal";
}

TEST(GiftRules, FavouritesToggle)
{
    struct Case
    {
        QStringList before;
        QString id;
        QStringList after;
        bool refused;
    };
    // The id that no catalog knows still takes one of the four places.
    const QStringList four{"1", "2", "gone", "4"};
    for (const Case &c : {Case{{}, "3", {"3"}, false}, Case{{"1", "2"}, "3", {"1", "2", "3"}, false},
                          Case{four, "5", four, true},              // a fifth is refused
                          Case{four, "2", {"1", "gone", "4"}, false}, // unpinning always works, unknown ids stay
                          Case{{"1", "gone"}, "9", {"1", "gone", "9"}, false}}) {
        // A refusal returns the list unchanged together with the flag, so the caller can tell it
        // from an unpinning.
        const auto t = GiftSheet::toggled(c.before, c.id);
        EXPECT_EQ(t.favorites, c.after) << c.id.toStdString();
        EXPECT_EQ(t.refused, c.refused) << c.id.toStdString();
    }
}

TEST(GiftRules, IdsOfServiceLists)
{
    // Numbers and texts become text, 3.5 without rounding; the object, the null and the boolean
    // are skipped without ending the list.
    EXPECT_EQ(GiftSheet::idsOf(QJsonArray{1, "2", 3.5, QJsonObject{}, QJsonValue(), true}), QStringList({"1", "2", "3.5"}));
    EXPECT_TRUE(GiftSheet::idsOf(QJsonObject{{"1", 1}}).isEmpty()) << "favourites that are not a list";
    EXPECT_TRUE(GiftSheet::idsOf(QJsonValue("1,2")).isEmpty());
    EXPECT_TRUE(GiftSheet::idsOf(QJsonValue()).isEmpty());
}

TEST(GiftRules, HintsAndRecipientNames)
{
    // One id is a number and the other a text, while the selected recipient is always given as
    // text here; both have to match.
    const QJsonObject streamer{{"id", 2}, {"nickname", "Bruno"}};
    const QJsonObject guest{{"id", "7"}, {"nickname", "Gi"}};
    EXPECT_EQ(GiftSheet::hint({}, "2"), "Toque num presente para enviar.");
    EXPECT_EQ(GiftSheet::hint({streamer}, "2"), "Toque num presente para enviar.") << "one recipient names nobody";
    EXPECT_EQ(GiftSheet::hint({streamer, guest}, "7"), "Toque num presente para enviar para Gi.");
    EXPECT_EQ(GiftSheet::hint({streamer, guest}, "2"), "Toque num presente para enviar para Bruno.");
    EXPECT_EQ(GiftSheet::hint({streamer, guest}, "99"), "Toque num presente para enviar.") << "not among them";
    EXPECT_EQ(GiftSheet::recipientName({streamer, guest}, "2"), std::optional<QString>("Bruno"));
    EXPECT_EQ(GiftSheet::recipientName({streamer, guest}, "3"), std::nullopt);
}

TEST(GiftRules, ConfirmationTexts)
{
    struct Case
    {
        QJsonValue coins;
        const char *price;
    };
    // The price is cut to a whole number before the singular is chosen, so 1.9 reads "1 moeda". A
    // price sent as text counts as absent and gives 0, and thousands are grouped with a dot.
    for (const Case &c : {Case{1, "1 moeda"}, Case{1.9, "1 moeda"}, Case{0, "0 moedas"}, Case{QJsonValue::Undefined, "0 moedas"},
                          Case{2, "2 moedas"}, Case{1500, "1.500 moedas"}, Case{"1", "0 moedas"}})
        EXPECT_EQ(GiftConfirm::price(ruleGift(1, c.coins)), c.price) << c.price;
    const QJsonObject rosa{{"id", 90001}, {"name", "Rosa"}};
    EXPECT_EQ(GiftConfirm::question(rosa, std::nullopt), "Enviar Rosa?");
    EXPECT_EQ(GiftConfirm::question(rosa, QString("Gi")), "Enviar Rosa para Gi?");
}

TEST(GiftRules, GiftBodyKeepsItsKeyOrderAndOneGift)
{
    // Compared as bytes, since parsing would hide the order of the keys. The gift's id keeps its
    // type, a number staying a number, while the other two ids are texts.
    EXPECT_EQ(LiveExtras::giftBody(ruleGift(5, 10), "2", "9001"),
              QByteArray(R"({"GiftId":5,"StreamerId":"2","LiveId":"9001","quantity":1})"));
    EXPECT_EQ(LiveExtras::giftBody(ruleGift("a\"b", 10), "7", "9001"),
              QByteArray(R"({"GiftId":"a\"b","StreamerId":"7","LiveId":"9001","quantity":1})"))
        << "texts are escaped";
    EXPECT_EQ(LiveExtras::giftBody(QJsonObject{{"name", "x"}}, "2", "9001"),
              QByteArray(R"({"GiftId":null,"StreamerId":"2","LiveId":"9001","quantity":1})"))
        << "a gift without an id still makes valid JSON";
    EXPECT_FALSE(QJsonDocument::fromJson(LiveExtras::giftBody(ruleGift(5, 1), "2", "9001")).isNull());
}

TEST(GiftRules, AfterGiftWritesAnIntegerLevelQuietly)
{
    Session::instance().user = QJsonObject{{"id", 1}, {"level", 3}};
    QSignalSpy changed(&Session::instance(), &Session::changed);
    struct Case
    {
        QJsonValue reply;
        qint64 level;
    };
    // The cases run on the same record, so each starts from the level the one before left. 12.0
    // writes 12 and 14.7 is cut to 14; a text, a reply without a level, a list and a bare text
    // then all leave 14, and 1e300 is held at the largest 64-bit integer.
    for (const Case &c : {Case{QJsonObject{{"level", 12.0}}, 12}, Case{QJsonObject{{"level", 14.7}}, 14},
                          Case{QJsonObject{{"level", "15"}}, 14}, Case{QJsonObject{{"coins", 5}}, 14},
                          Case{QJsonArray{1}, 14}, Case{QJsonValue("ok"), 14},
                          Case{QJsonObject{{"level", 1e300}}, std::numeric_limits<qint64>::max()}}) {
        LiveExtras::afterGift(c.reply);
        const QJsonValue stored = Session::instance().user->value("level");
        EXPECT_EQ(stored.toInteger(-1), c.level) << QJsonDocument(QJsonArray{c.reply}).toJson().constData();
        // Looks at the serialised form as well, because toInteger alone would not show how the
        // number is written out.
        EXPECT_EQ(QJsonDocument(QJsonArray{stored}).toJson(QJsonDocument::Compact).contains('.'), false)
            << "an integer, not 12.0";
    }
    EXPECT_EQ(changed.count(), 0) << "listeners are not told";
    Session::instance().user.reset();
    LiveExtras::afterGift(QJsonObject{{"level", 20}}); // no record: nothing to write
    EXPECT_FALSE(Session::instance().user.has_value());
}

TEST(GiftRules, ShortageIsTheTranslatedMessageExactly)
{
    EXPECT_TRUE(LiveExtras::isShortage(ApiException("Moedas insuficientes")));
    // A single added full stop is enough to make it another error, so there is no matching by
    // prefix or part.
    EXPECT_FALSE(LiveExtras::isShortage(ApiException("Moedas insuficientes.")));
    EXPECT_FALSE(LiveExtras::isShortage(ApiException("Moedas insuficientes para este presente")));
    test::await(I18n::set("en"));
    EXPECT_TRUE(LiveExtras::isShortage(ApiException("Not enough coins")));
    EXPECT_FALSE(LiveExtras::isShortage(ApiException("Moedas insuficientes"))) << "another language than the UI's";
    // The language is shared by the whole process, and other tests here expect Portuguese texts.
    test::await(I18n::set("pt"));
}

TEST(GiftRules, ComboValueNotifiesEveryNewRecord)
{
    GiftComboValue &current = GiftCombo::current();
    // Clears what an earlier test may have left, before the spy listens, so that its signal is not
    // counted.
    current.clear();
    QSignalSpy changed(&current, &GiftComboValue::changed);
    current.clear();
    EXPECT_EQ(changed.count(), 0) << "nothing to clear";
    const GiftCombo first = GiftCombo::start(ruleGift(1, 1), "9001", "2");
    EXPECT_EQ(first.count, 1);
    // Nothing was set by hand: start() itself publishes the record, which is the first of the
    // signals counted below.
    EXPECT_EQ(current.value(), first);
    current.set(first);
    EXPECT_EQ(changed.count(), 2) << "a record set again is still a new record";
    // next() only builds the following record and does not publish it; the count goes from 2 to 3
    // through the clear alone.
    const GiftCombo second = first.next();
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(second.to, "2");
    EXPECT_EQ(second.liveId, "9001");
    current.clear();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_FALSE(current.value());
}

TEST(GiftRules, IdleGiftIsTheCheapestOutsideTheClub)
{
    // Gift 8 costs 1 but is for members, so the choice falls to 2 and 3 at 5 coins each, and the
    // earlier one wins.
    EXPECT_EQ(QuickGiftButton::idleGiftOf({ruleGift(1, 10), ruleGift(8, 1, true), ruleGift(2, 5), ruleGift(3, 5)})->value("id").toInt(), 2)
        << "the club gift is skipped; equal prices take the first";
    EXPECT_FALSE(QuickGiftButton::idleGiftOf({ruleGift(8, 1, true), ruleGift(9, 3, true)})) << "a club-only catalog";
    EXPECT_FALSE(QuickGiftButton::idleGiftOf({}));
    // Without coins a gift costs 0, which makes it cheaper than the one for 10.
    EXPECT_EQ(QuickGiftButton::idleGiftOf({ruleGift(1, 10), ruleGift(2, QJsonValue::Undefined)})->value("id").toInt(), 2);
}

TEST(GiftRules, GoalNumbers)
{
    struct Quantity
    {
        const char *text;
        qint64 target;
    };
    // Text that is not wholly a number gives 1, so "12a" is not read as 12, while a leading space
    // is accepted. Zero and negative numbers pass through unchanged, which is why the goal cases
    // below include such targets.
    for (const Quantity &q : {Quantity{"", 1}, Quantity{"abc", 1}, Quantity{"25", 25}, Quantity{"0", 0},
                              Quantity{"-3", -3}, Quantity{"12a", 1}, Quantity{" 7", 7}})
        EXPECT_EQ(Goals::targetFromText(q.text), q.target) << q.text;

    struct Goal
    {
        QJsonObject goal;
        bool reached;
        double fill;
        const char *progress;
    };
    // A goal is reached when the count is at least the target, with an absent count as 0 and an
    // absent target as 1. The shown count stops at the target, so 7 of 5 reads "5/5" and 0 of -2
    // reads "-2/-2". It has no lower limit, though the bar does: -4 of 10 reads "-4/10" with a
    // fill of 0.
    for (const Goal &g : {Goal{{{"count", 7}, {"target", 5}}, true, 1.0, "5/5"},
                          Goal{{{"count", 3}}, true, 1.0, "1/1"}, // no target means 1
                          Goal{{{"count", 3}, {"target", 10}}, false, 0.3, "3/10"},
                          Goal{{{"target", 10}}, false, 0.0, "0/10"},
                          Goal{{{"count", 0}, {"target", 0}}, true, 1.0, "0/0"},  // nothing divides by 0
                          Goal{{{"count", 0}, {"target", -2}}, true, 1.0, "-2/-2"},
                          Goal{{{"count", -4}, {"target", 10}}, false, 0.0, "-4/10"},
                          Goal{{{"count", "9"}, {"target", "10"}}, false, 0.0, "0/1"}}) { // texts count as absent
        EXPECT_EQ(Goals::reached(g.goal), g.reached) << g.progress;
        EXPECT_DOUBLE_EQ(Goals::fillOf(g.goal), g.fill) << g.progress;
        EXPECT_EQ(Goals::progressOf(g.goal), g.progress);
    }
    // Without a usable gift object a minimal one is built from GiftId; when the object is there,
    // it wins over GiftId.
    EXPECT_EQ(Goals::giftOf(QJsonObject{{"GiftId", 4}}), (QJsonObject{{"id", 4}}));
    EXPECT_EQ(Goals::giftOf(QJsonObject{{"gift", QJsonObject{{"id", 3}, {"name", "Café"}}}, {"GiftId", 4}})["name"], "Café");
    EXPECT_EQ(Goals::giftOf(QJsonObject{{"gift", "x"}, {"GiftId", 4}}), (QJsonObject{{"id", 4}}));
}

TEST(GiftRules, GoalsPanelCountsAndFolds)
{
    // The first goal is reached with 7 of 5 and the second with 3 of an implied 1, the third is
    // not with 3 of 10, hence "2/3". The text at the end must not add to the total.
    QJsonArray goals{QJsonObject{{"gift", QJsonObject{{"id", 1}, {"name", "Rosa"}}}, {"count", 7}, {"target", 5}},
                     QJsonObject{{"GiftId", 3}, {"count", 3}},
                     QJsonObject{{"gift", QJsonObject{{"id", 2}}}, {"count", 3}, {"target", 10}}, "not a goal"};
    std::optional<QJsonObject> tapped;
    GoalsPanel panel(goals, [&](const QJsonObject &g) { tapped = g; });
    EXPECT_EQ(panel.goals().size(), 3) << "elements that are not maps are skipped";
    EXPECT_EQ(panel.title(), "Metas 2/3");
    EXPECT_EQ(panel.width(), GoalsPanel::kWidth);
    // Measured while the panel is open, as the height to compare the folded one with.
    const int open = panel.height();
    panel.toggle();
    EXPECT_FALSE(panel.expanded());
    EXPECT_LT(panel.height(), open);
    EXPECT_TRUE(panel.lineRect(0).isNull()) << "no lines while folded";
    panel.setGoals(QJsonArray{goals[0]}, {});
    EXPECT_FALSE(panel.expanded()) << "a new list keeps the fold";
    EXPECT_EQ(panel.title(), "Metas 1/1");
    panel.setGoals(QJsonArray{"x", 3}, {});
    EXPECT_EQ(panel.sizeHint(), QSize(0, 0)) << "no maps, no room";
}

TEST(GiftRules, TopGiftersCluster)
{
    auto entry = [](int i, const QString &picture) {
        return QJsonObject{{"user", QJsonObject{{"id", i}, {"nickname", QString("Ana Souza %1").arg(i)}, {"pictureUrl", picture}}},
                           {"coins", 100 - i}};
    };
    // One gifter takes 32 pixels and three take 72; five are cut to three and so need no more than
    // 72.
    for (const auto &[n, width] : {std::pair{0, 0}, std::pair{1, 32}, std::pair{3, 72}, std::pair{5, 72}}) {
        QList<QJsonObject> top;
        for (int i = 0; i < n; ++i)
            top << entry(i, "");
        QWidget bar;
        // Owned by the bar, which deletes it at the end of each pass.
        auto &t = *new TopGifters(top, [] {}, &bar);
        EXPECT_EQ(t.width(), width) << n;
        EXPECT_EQ(t.shown(), std::min(n, 3));
        // isHidden() reads the widget's own state; isVisible() would be false in every case, as
        // the bar is never shown.
        EXPECT_EQ(t.isHidden(), n == 0) << "an empty list takes no room";
        EXPECT_EQ(TopGifters::widthFor(std::min(n, 3)), width);
    }
    EXPECT_EQ(Podium::colorOf(0), QColor(0xFFFFC24A));
    EXPECT_EQ(Podium::colorOf(1), QColor(0xFFC9D1DE));
    EXPECT_EQ(Podium::colorOf(2), QColor(0xFFE0915A));
    // Only the first three places have a colour, so rank 3, the fourth, gives none.
    EXPECT_FALSE(Podium::colorOf(3));
}
