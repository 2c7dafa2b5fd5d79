// The live screens' logic pieces: gift and entry queues, like batching, coin badges, guests, battles, effects.
#include "ManualTimers.h"
#include "activity/live/LiveEvents.h"
#include "component/Battle/Battle.h"
#include "component/Guests/Guests.h"
#include "component/Level/EntryQueue.h"
#include "component/LiveExtras/LikeSender.h"
#include "component/LiveParts/GiftQueue.h"
#include "util/LiveFx.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QJsonObject obj(const char *json) { return QJsonDocument::fromJson(json).object(); }

LiveEventPtr gift(const QString &from, int giftId, int coins, const QString &to = {}, int quantity = 1)
{
    QJsonObject p{{"type", "gift"}, {"user", QJsonObject{{"id", from}, {"nickname", from}}},
                  {"gift", QJsonObject{{"id", giftId}, {"coins", coins}}}, {"quantity", quantity}};
    if (!to.isEmpty())
        p.insert("to", QJsonObject{{"id", to}});
    return LiveEvent::from(p);
}

QCoro::Task<bool> playNothing(LiveEventPtr) { co_return false; }

} // namespace

TEST(GiftQueueTest, MergesCombosShowsInTurnAndRunsDry)
{
    ManualTimers timers;
    QList<LiveEventPtr> shown;
    GiftQueue queue([&](const LiveEventPtr &l) { shown << l; }, playNothing);
    const auto a1 = gift("u1", 7, 10), a2 = gift("u1", 7, 10), b = gift("u2", 7, 10), b2 = gift("u2", 7, 10);
    const auto c = gift("u1", 7, 10, "g9"); // same gift to another seat is another banner

    queue.add(a1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.last(), a1);
    timers.advance(2000);
    queue.add(a2); // equal to the banner: combo, shown again, timer restarted
    EXPECT_EQ(queue.comboOf(a1), 2);
    EXPECT_EQ(shown.size(), 2);
    queue.add(b);
    queue.add(b2); // equal to the last waiting one
    queue.add(c);
    EXPECT_EQ(queue.waiting(), 2);
    EXPECT_EQ(queue.comboOf(b), 2);
    EXPECT_EQ(queue.comboOf(c), 1);
    EXPECT_EQ(queue.comboOf(nullptr), 1);

    timers.advance(2500); // 2.6 s from the restart not yet over
    EXPECT_EQ(queue.current(), a1);
    timers.advance(100);
    EXPECT_EQ(queue.current(), b);
    timers.advance(2600);
    EXPECT_EQ(queue.current(), c);
    timers.advance(2600);
    EXPECT_EQ(queue.current(), nullptr);
    EXPECT_EQ(shown.last(), nullptr);

    queue.add(a1);
    queue.dispose();
    timers.advance(10000);
    EXPECT_EQ(queue.current(), nullptr);
}

TEST(GiftQueueTest, NextBannerWaitsForTheEffect)
{
    ManualTimers timers;
    bool finished = false;
    QList<LiveEventPtr> shown;
    // The effect ends on the clock: 5 s after it starts.
    auto play = [&](LiveEventPtr) -> QCoro::Task<bool> {
        co_await LiveEvents::wait(5000);
        finished = true;
        co_return true;
    };
    GiftQueue queue([&](const LiveEventPtr &l) { shown << l; }, play);
    const auto a = gift("u1", 1, 1), b = gift("u2", 2, 1);
    queue.add(a);
    queue.add(b);
    timers.advance(2600);
    EXPECT_EQ(queue.current(), a);
    timers.advance(2400);
    EXPECT_TRUE(finished);
    EXPECT_EQ(queue.current(), b);
}

TEST(EntryQueueTest, KeepsFourWaitingAndShowsEachForItsTime)
{
    ManualTimers timers;
    QStringList shown;
    EntryQueue queue([&](const std::optional<QJsonObject> &e) { shown << (e ? (*e)["n"].toString() : "-"); });
    EXPECT_FALSE(queue.running());
    queue.add(obj(R"({"n":"a","user":{"level":35}})"));
    for (const char *n : {"b", "c", "d", "e", "f"})
        queue.add(QJsonObject{{"n", n}, {"user", QJsonObject{{"level", 3}}}});
    EXPECT_EQ(queue.waiting().size(), 4); // "b" dropped
    timers.advance(2800);
    EXPECT_EQ(shown, QStringList({"a"})); // level 35: 3.6 s
    timers.advance(800);
    EXPECT_EQ(shown.last(), "c");
    timers.advance(2800 * 4);
    EXPECT_EQ(shown, QStringList({"a", "c", "d", "e", "f", "-"}));
    EXPECT_FALSE(queue.running());

    queue.add(QJsonObject{{"n", "g"}});
    queue.add(QJsonObject{{"n", "h"}});
    queue.clear();
    timers.advance(10000);
    EXPECT_EQ(shown.last(), "g");
    EXPECT_FALSE(queue.running());
}

TEST(LikeSenderTest, BatchesFlushesAndTakesOwnLikesOutOfIncomingCounts)
{
    ManualTimers timers;
    QList<int> sent;
    LikeSender likes([&](int n) { sent << n; });
    likes.add();
    likes.add();
    timers.advance(699);
    EXPECT_TRUE(sent.isEmpty());
    likes.add();
    timers.advance(1);
    EXPECT_EQ(sent, QList<int>({3}));
    likes.add();
    likes.flush();
    likes.flush(); // nothing pending: nothing sent
    timers.advance(1000);
    EXPECT_EQ(sent, QList<int>({3, 1}));
    EXPECT_EQ(likes.sent(), 4);

    // Incoming counts: own 4 sent; 3 of them come back, then 5 more of which 1 is own.
    EXPECT_EQ(likes.othersIn(3), 0);
    EXPECT_EQ(likes.othersIn(5), 4);
    EXPECT_EQ(likes.othersIn(2), 2);
    EXPECT_EQ(likes.othersIn(-1), 0);
}

TEST(PlusBadgesTest, OneBadgePerSeatLastingFromTheLatestGift)
{
    ManualTimers timers;
    QObject owner;
    LiveEvents::PlusBadges plus;
    int repaints = 0;
    auto guests = GuestsState::from(obj(R"({"liveId":"L","host":{"coins":5},"guests":[{"user":{"id":"g1"},"coins":2}]})"));

    plus.show(&owner, "host", 0, guests, "host", [&] { ++repaints; });
    EXPECT_TRUE(plus.all().isEmpty());
    EXPECT_EQ(guests->hostCoins, 5);

    plus.show(&owner, "host", 10, guests, "host", [&] { ++repaints; });
    timers.advance(1000);
    plus.show(&owner, "host", 30, guests, "host", [&] { ++repaints; });
    plus.show(&owner, "g1", 4, guests, "host", [&] { ++repaints; });
    EXPECT_EQ(guests->hostCoins, 45);
    EXPECT_EQ(guests->guests[0].coins, 6);
    ASSERT_TRUE(plus.of("host"));
    EXPECT_EQ(plus.of("host")->coins, 30);
    timers.advance(1799); // the first badge's time is long over; the second one holds
    EXPECT_EQ(plus.of("host")->coins, 30);
    EXPECT_EQ(repaints, 0);
    timers.advance(1);
    EXPECT_FALSE(plus.of("host"));
    EXPECT_FALSE(plus.of("g1"));
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(plus.seq(), 3);
}

TEST(GuestsTest, ReadsRecordsAndRefusesMalformedOnes)
{
    EXPECT_FALSE(GuestsState::from(QJsonValue(QJsonArray())));
    const auto s = GuestsState::from(obj(R"({"liveId":12,"layout":"GRID4","host":{"mic":false,"tier":"off"},
        "guests":[{"user":{"id":7,"nickname":"Ana"},"status":"ACTIVE","cam":true,"tier":"half","rev":2.9},3,
                  {"user":{"id":"8"},"hostMic":false}],"seats":4.5})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->liveId, "12");
    EXPECT_TRUE(s->grid());
    EXPECT_FALSE(s->fullScreenHost());
    EXPECT_FALSE(s->hostMicOn);
    EXPECT_TRUE(s->hostCamOn);
    EXPECT_EQ(s->hostTier, "off");
    ASSERT_EQ(s->guests.size(), 2);
    EXPECT_EQ(s->guests[0].rev, 2);
    EXPECT_TRUE(s->guests[0].showsVideo());
    EXPECT_EQ(s->guests[1].tier, "off");
    EXPECT_FALSE(s->guests[1].hostMic);
    EXPECT_EQ(s->seats, 4);
    EXPECT_EQ(s->of("8"), &s->guests[1]);
    EXPECT_EQ(s->of("9"), nullptr);

    const auto solo = GuestsState::from(obj(R"({"guests":[{"user":{"id":1}}]})"));
    EXPECT_TRUE(solo->side());
    EXPECT_FALSE(GuestsState::from(obj("{}"))->side());

    for (const char *bad : {R"({"host":1})", R"({"guests":{}})", R"({"max":"3"})",
                            R"({"guests":[{"user":"x"}]})", R"({"guests":[{"coins":"9"}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GuestsState::from(obj(bad)), std::invalid_argument);
    }
}

TEST(GuestsTest, GuestLines)
{
    const auto state = [](const char *layout, const QStringList &names, const QString &live = "L") {
        GuestsState s;
        s.liveId = live;
        s.layout = layout;
        for (const QString &n : names) {
            GuestInfo g;
            g.user = QJsonObject{{"id", n.toLower()}, {"nickname", n == "Anon" ? QString() : n}};
            s.guests.append(g);
        }
        return s;
    };
    struct Case
    {
        std::optional<GuestsState> before;
        GuestsState now;
        QStringList lines;
    };
    const Case cases[] = {
        {std::nullopt, state("SOLO", {}), {}},
        {std::nullopt, state("SOLO", {"Me", "Anon"}), {}},
        {std::nullopt, state("SOLO", {"Bia"}), {"Bia está na janelinha"}},
        {std::nullopt, state("SIDE", {"Bia", "Me", "Caio"}), {"Bia e Caio estão nas janelinhas"}},
        {std::nullopt, state("TALK", {"Bia"}), {"Bia está na conversa"}},
        {std::nullopt, state("TALK", {"Bia", "Caio", "Duda"}), {"Bia, Caio e Duda estão na conversa"}},
        {state("SOLO", {"Bia", "Caio"}), state("SOLO", {"Caio", "Duda", "Me"}), {"Duda entrou na janelinha", "Bia saiu da janelinha"}},
        {state("SOLO", {"Bia"}), state("TALK", {"Caio"}), {"Caio entrou na conversa", "Bia saiu da conversa"}},
        // Another live's previous state is not comparable.
        {state("SOLO", {"Bia"}, "X"), state("SOLO", {"Bia"}), {"Bia está na janelinha"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Guests::guestLines(c.before, c.now, "me"), c.lines);
}

TEST(GuestsTest, JoinNames)
{
    EXPECT_EQ(Guests::joinNames({"a"}), "a");
    EXPECT_EQ(Guests::joinNames({"a", "b"}), "a e b");
    EXPECT_EQ(Guests::joinNames({"a", "b", "c"}), "a, b e c");
    EXPECT_EQ(Guests::joinNames({"a", "b", "c", "d", "e"}), "a, b, c, d e e");
    EXPECT_EQ(Guests::joinNames({"a", "b", "c", "d", "e", "f", "g"}), "a, b, c, d, e e +2");
}

TEST(BattleTest, MembersRequestsAndOtherLives)
{
    const auto battle = std::optional<QJsonObject>(obj(R"({"id":"b1","status":"PENDING","host":"10",
        "members":[{"liveId":10,"slot":0,"status":"ACCEPTED","streamer":{"nickname":"Lia"}},
                   {"liveId":"11","slot":1,"status":"ACCEPTED","streamer":{"nickname":"Teo"}},
                   {"liveId":"12","slot":2,"status":"INVITED","streamer":{"nickname":"Rui"}}, 5],
        "request":{"by":1,"ready":["10"]}})"));
    EXPECT_EQ(Battle::battleOtherLiveIds(battle, "10"), QStringList({"11"}));
    EXPECT_TRUE(Battle::battleOtherLiveIds(std::nullopt, "10").isEmpty());
    EXPECT_EQ(Battle::battleRequest(battle, "11"), "mine");
    EXPECT_EQ(Battle::battleRequest(battle, "10"), "accepted");
    EXPECT_EQ(Battle::battleRequest(battle, "12"), "theirs");
    EXPECT_EQ(Battle::battleRequest(battle, "99"), std::nullopt);
    EXPECT_TRUE(Battle::battleIsHost(battle, "10"));
    EXPECT_EQ(Battle::battleStreamerOf(battle, "11")["nickname"].toString(), "Teo");
    EXPECT_TRUE(Battle::battleStreamerOf(battle, "99").isEmpty());
    EXPECT_EQ(Battle::battleAllMembers(battle).size(), 3);
    EXPECT_EQ(Battle::battleWaitingNames(battle, "10"), QStringList({"Teo"}));
    EXPECT_EQ(Battle::battleInvitedNames(battle), QStringList({"Rui"}));
    EXPECT_FALSE(Battle::battleScoring(battle));

    const auto others = Battle::battleOthersGuests(obj(R"({"11":{"layout":"TALK"},"12":"x","13":{"host":2}})"), obj("{}"));
    EXPECT_EQ(others.keys(), QStringList({"11"}));
    EXPECT_EQ(others["11"].liveId, "11");
    EXPECT_EQ(Battle::battleOthersGuests(QJsonValue(), obj(R"({"liveId":"11"})")).keys(), QStringList({"11"}));
}

TEST(BattleTest, FrozenAndResultLines)
{
    const auto texts = [](const QList<LiveEventPtr> &lines) {
        QStringList out;
        for (const auto &l : lines)
            out << l->text;
        return out;
    };
    const auto b = [](const char *json) { return std::optional<QJsonObject>(obj(json)); };
    QList<LiveEventPtr> lines;
    const auto before = b(R"({"id":"b","members":[{"liveId":"1","frozen":true,"streamer":{"nickname":"A"}},{"liveId":"2","streamer":{"nickname":"B"}}]})");
    const auto after = b(R"({"id":"b","members":[{"liveId":"1","frozen":true,"streamer":{"nickname":"A"}},{"liveId":"2","frozen":true,"streamer":{"nickname":"B"}}]})");
    Battle::battleFrozenLines(lines, before, after, obj("{}"), "1");
    Battle::battleFrozenLines(lines, b(R"({"id":"other"})"), after, obj("{}"), "1");
    Battle::battleFrozenLines(lines, before, std::nullopt, obj(R"({"frozen":true,"liveId":"1"})"), "1");
    EXPECT_EQ(texts(lines), QStringList({"B travou e saiu da batalha.", "A live travou por mais de 20 segundos e saiu da batalha."}));
    EXPECT_TRUE(lines[0]->isSystem());

    struct Case
    {
        const char *battle;
        QString line;
    };
    const Case cases[] = {
        {R"({"status":"ACTIVE","winner":"x","members":[{"liveId":"1","place":1,"status":"ACCEPTED"}]})", ""},
        {R"({"status":"RESULT","members":[{"liveId":"1","place":1,"status":"ACCEPTED"}]})", ""},
        {R"({"status":"RESULT","winner":"TIE","members":[{"liveId":"1","place":1,"status":"ACCEPTED"}]})", "A batalha terminou empatada!"},
        {R"({"status":"RESULT","winner":"TIE","members":[{"liveId":"1","place":2,"status":"ACCEPTED"}]})", "A batalha terminou!"},
        {R"({"status":"RESULT","winner":"2","members":[{"liveId":"1","place":2,"status":"ACCEPTED"},
            {"liveId":"2","place":1,"status":"ACCEPTED","streamer":{"nickname":"Bo"}}]})", "Bo venceu a batalha!"},
        {R"({"status":"RESULT","winner":"x","members":[{"liveId":"1","place":1,"status":"ACCEPTED","streamer":{"nickname":"A"}},
            {"liveId":"2","place":1,"status":"ACCEPTED","streamer":{"nickname":"B"}},{"liveId":"3","place":1,"status":"ACCEPTED","streamer":{"nickname":"C"}}]})",
         "A, B e C venceram a batalha!"},
        {R"({"status":"RESULT","winner":"x","members":[{"liveId":"1","place":"1","status":"ACCEPTED"}]})", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.battle);
        QList<LiveEventPtr> out;
        Battle::battleResultLine(out, b(c.battle), "1");
        EXPECT_EQ(texts(out), c.line.isEmpty() ? QStringList() : QStringList({c.line}));
    }
}

TEST(LiveFxStateTest, DefaultsAndWrongKinds)
{
    EXPECT_EQ(LiveFxState::fromMap(std::nullopt), LiveFxState());
    const auto fx = LiveFxState::fromMap(obj(R"({"filter":"warm","sticker":3,"fit":"contain","faces":[{"x":1},2,{"y":2}]})"));
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->filter, "warm");
    EXPECT_EQ(fx->sticker, "3"); // another kind is read as its text
    EXPECT_EQ(fx->fit, "contain");
    EXPECT_EQ(fx->faces.size(), 2);
    EXPECT_EQ(LiveFxState::fromMap(fx->toMap()), fx);
    EXPECT_FALSE(LiveFxState::fromMap(obj(R"({"faces":{}})"))); // the whole reading fails
}

TEST(GiftQueueTest, ABusyLiveKeepsOnlyTheNewestWaitingBanners)
{
    ManualTimers timers;
    GiftQueue queue([](const LiveEventPtr &) {}, playNothing);
    LiveEventPtr last;
    for (int i = 0; i < 500; ++i)
        queue.add(last = gift(QString("u%1").arg(i), 1, 1));
    EXPECT_EQ(queue.waiting(), GiftQueue::kMaxWaiting);
    timers.advance(2600LL * GiftQueue::kMaxWaiting);
    EXPECT_EQ(queue.current(), last);
}
