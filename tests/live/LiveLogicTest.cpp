// The live screens' logic pieces: gift and entry queues, like batching, coin badges, guests, battles, effects.
#include "ManualTimers.h"
#include "activity/live/LiveEvents.h"
#include "component/Battle/Battle.h"
#include "component/Guests/Guests.h"
#include "component/Level/EntryQueue.h"
#include "component/LiveExtras/LikeSender.h"
#include "component/LiveParts/GiftQueue.h"
#include "util/LiveFx.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>
#include <stdexcept>
#include <ostream>

#include "support/PrintQString.h"

namespace {

// A literal that does not parse gives an empty object and no error, because fromJson returns a
// null document and its object() is empty. A typo in a test's JSON therefore shows up as missing
// fields, not as a parse failure.
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(json).object(); }

// The sender's id doubles as the nickname, so two calls with the same from, giftId and to describe
// equal gifts that a queue may fold into one combo. The line's own id is not set here; tests that
// count combos must set it afterwards.
LiveEventPtr gift(const QString &from, int giftId, int coins, const QString &to = {}, int quantity = 1)
{
    QJsonObject p{{"type", "gift"}, {"user", QJsonObject{{"id", from}, {"nickname", from}}},
                  {"gift", QJsonObject{{"id", giftId}, {"coins", coins}}}, {"quantity", quantity}};
    // A gift without a seat leaves the key out altogether instead of sending an empty id, so "to"
    // is present only when a seat is named.
    if (!to.isEmpty())
        p.insert("to", QJsonObject{{"id", to}});
    return LiveEvent::from(p);
}

// Answers false at once, which tells the queue that no effect played and leaves the gift to be
// shown as a banner.
QCoro::Task<bool> playNothing(LiveEventPtr) { co_return false; }

// Every effect ready at once.
GiftQueue::Effects readyEffects()
{
    // The first function answers right away whether a gift's effect is ready; the second is
    // awaited and answers whether it became ready. With both saying yes, each gift goes straight
    // to the play function.
    return {[](const LiveEvent &) { return true; }, [](LiveEventPtr) -> QCoro::Task<bool> { co_return true; }};
}

} // namespace

// With no effects given, add() shows a banner before it returns, so the first checks need no
// clock. The times add up from the second gift: a2 arrives at 2000 and restarts the 2600 ms, so a1
// leaves at 4600, b at 7200 and c at 9800.
TEST(GiftQueueTest, MergesCombosShowsInTurnAndRunsDry)
{
    ManualTimers timers;
    QList<LiveEventPtr> shown;
    GiftQueue queue([&](const LiveEventPtr &l) { shown << l; }, playNothing);
    const auto a1 = gift("u1", 7, 10), a2 = gift("u1", 7, 10), b = gift("u2", 7, 10), b2 = gift("u2", 7, 10);
    const auto c = gift("u1", 7, 10, "g9"); // same gift to another seat is another banner
    // Combos are counted by the line's id, as every gift payload has its own.
    a1->id = "a1", a2->id = "a2", b->id = "b", b2->id = "b2", c->id = "c";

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
    // Five gifts make two waiting lines: a1 and a2 share the banner, b and b2 share one line, and
    // c stands alone because its seat differs.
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
    // Running dry is reported to the callback as a null line, so a receiver must accept null as
    // the order to take the banner down.
    EXPECT_EQ(shown.last(), nullptr);

    queue.add(a1);
    queue.dispose();
    // Counted after dispose(), so the check below covers only what the timers might still trigger.
    const auto seen = shown.size();
    timers.advance(10000);
    EXPECT_EQ(shown.size(), seen); // disposed: its banner's end shows nothing more
    EXPECT_FALSE(queue.bannerRunning());
}

TEST(GiftQueueTest, NextBannerWaitsForTheEffect)
{
    ManualTimers timers;
    bool finished = false;
    QList<LiveEventPtr> shown;
    // The effect ends on the clock: 5 s after it starts.
    auto play = [&](LiveEventPtr) -> QCoro::Task<bool> {
        // The captures live in the closure and not in the coroutine's frame, so the closure and
        // the locals it refers to must still exist when this wait resumes.
        co_await LiveEvents::wait(5000);
        finished = true;
        co_return true;
    };
    GiftQueue queue([&](const LiveEventPtr &l) { shown << l; }, play, nullptr, readyEffects());
    const auto a = gift("u1", 1, 1), b = gift("u2", 2, 1);
    queue.add(a);
    queue.add(b);
    timers.advance(2600);
    // At 2600 ms a plain banner would have ended, yet a stays current and bannerRunning() is
    // false: the effect sets the length here. Only when it ends at 5000 does b take over.
    EXPECT_EQ(queue.current(), a);
    EXPECT_FALSE(queue.bannerRunning());
    timers.advance(2400);
    EXPECT_TRUE(finished);
    EXPECT_EQ(queue.current(), b);
}

TEST(EntryQueueTest, KeepsFourWaitingAndShowsEachForItsTime)
{
    ManualTimers timers;
    QStringList shown;
    // The callback gets an empty optional when no entry is left; it is recorded as "-" so that the
    // end of the run has its own place in the list.
    EntryQueue queue([&](const std::optional<QJsonObject> &e) { shown << (e ? (*e)["n"].toString() : "-"); });
    EXPECT_FALSE(queue.running());
    queue.add(obj(R"({"n":"a","user":{"level":35}})"));
    // One entry is on show and five more arrive for four places, so the oldest waiting one gives
    // way and the newest are kept. Level 3 gives each of these the short time of 2800 ms.
    for (const char *n : {"b", "c", "d", "e", "f"})
        queue.add(QJsonObject{{"n", n}, {"user", QJsonObject{{"level", 3}}}});
    EXPECT_EQ(queue.waiting().size(), 4); // "b" dropped
    timers.advance(2800);
    EXPECT_EQ(shown, QStringList({"a"})); // level 35: 3.6 s
    timers.advance(800);
    EXPECT_EQ(shown.last(), "c");
    // At 3600 ms c has just started, so four short turns cover c, d, e and f exactly, and the
    // empty call follows at 14800 ms.
    timers.advance(2800 * 4);
    EXPECT_EQ(shown, QStringList({"a", "c", "d", "e", "f", "-"}));
    EXPECT_FALSE(queue.running());

    queue.add(QJsonObject{{"n", "g"}});
    queue.add(QJsonObject{{"n", "h"}});
    // Clearing drops h and stops the turn of g without calling back: the last record stays "g" and
    // no "-" follows, however far the clock runs.
    queue.clear();
    timers.advance(10000);
    EXPECT_EQ(shown.last(), "g");
    EXPECT_FALSE(queue.running());
}

// The first like opens a 700 ms window and later ones join it without restarting it. The third
// like, added at 699, goes out one millisecond later in the same batch of 3.
TEST(LikeSenderTest, BatchesFlushesAndTakesOwnLikesOutOfIncomingCounts)
{
    ManualTimers timers;
    QList<int> sent;
    LikeSender likes([&](int n) {
        sent << n;
        return true;
    });
    likes.add();
    likes.add();
    timers.advance(699);
    EXPECT_TRUE(sent.isEmpty());
    likes.add();
    timers.advance(1);
    EXPECT_EQ(sent, QList<int>({3}));
    likes.add();
    // Flushing sends the pending like at once and also settles its window, so the 1000 ms that
    // follow bring no second send.
    likes.flush();
    likes.flush(); // nothing pending: nothing sent
    timers.advance(1000);
    EXPECT_EQ(sent, QList<int>({3, 1}));
    EXPECT_EQ(likes.sent(), 4);

    // Incoming counts: own 4 sent; 3 of them come back, then 5 more of which 1 is own.
    EXPECT_EQ(likes.othersIn(3), 0);
    // Own likes are taken off until they are used up. Of the 4 sent, the first count of 3 uses
    // three and leaves 0 for others; this 5 uses the last one and leaves 4; the next 2 pass whole.
    // A negative count gives 0.
    EXPECT_EQ(likes.othersIn(5), 4);
    EXPECT_EQ(likes.othersIn(2), 2);
    EXPECT_EQ(likes.othersIn(-1), 0);
}

// The callback's return value decides whether a batch counts as sent. The five likes refused here
// are neither sent again nor deducted: the next batch is 2, not 7, and an incoming 3 is passed on
// whole.
TEST(LikeSenderTest, ABatchTheSocketDidNotTakeIsNotCountedAsSent)
{
    ManualTimers timers;
    bool up = false;
    QList<int> emitted;
    LikeSender likes([&](int n) {
        if (up)
            emitted << n;
        return up;
    });
    for (int i = 0; i < 5; ++i)
        likes.add();
    timers.advance(700);
    EXPECT_EQ(likes.sent(), 0) << "the lost batch would swallow other viewers' hearts";
    EXPECT_EQ(likes.othersIn(3), 3);
    up = true;
    likes.add();
    likes.add();
    timers.advance(700);
    EXPECT_EQ(emitted, QList<int>({2}));
    EXPECT_EQ(likes.othersIn(5), 3);
    // sent() is the number of own likes still expected back, not a running total: 2 went out, the
    // incoming 5 contained them, and nothing is left.
    EXPECT_EQ(likes.sent(), 0);
}

// Coins add up while badges replace each other. The host goes from 5 to 45 through 10 and 30, but
// the badge reads 30, the latest gift alone. A gift of 0 changes neither the coins nor the badges.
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
    // The second host badge was shown at 1000 and lasts 1800 ms, so it ends at 2800. The first one
    // would have ended at 1800, but having been replaced it neither removes the newer badge nor
    // asks for a repaint.
    EXPECT_EQ(repaints, 0);
    timers.advance(1);
    EXPECT_FALSE(plus.of("host"));
    EXPECT_FALSE(plus.of("g1"));
    // One repaint for each seat whose badge ended, host and g1. The sequence number below counts
    // the three badges shown, without the gift of 0.
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(plus.seq(), 3);
}

TEST(GuestsTest, ReadsRecordsAndRefusesMalformedOnes)
{
    EXPECT_FALSE(GuestsState::from(QJsonValue(QJsonArray())));
    // Tolerated input: ids may be numbers and are read as text, fractions are cut (rev 2.9 gives
    // 2, seats 4.5 gives 4), and a guest entry that is not an object, like the 3, is skipped.
    // Missing fields take defaults, such as camera on for the host and tier "off" for a guest.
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
    // of() returns a pointer into the state's own list, so it is valid only as long as that list
    // is alive and unchanged. As s is const, indexing the list here does not detach it and the
    // addresses can be compared.
    EXPECT_EQ(s->of("8"), &s->guests[1]);
    EXPECT_EQ(s->of("9"), nullptr);

    // Without a layout field the number of guests decides: one guest gives the side layout, none
    // does not.
    const auto solo = GuestsState::from(obj(R"({"guests":[{"user":{"id":1}}]})"));
    EXPECT_TRUE(solo->side());
    EXPECT_FALSE(GuestsState::from(obj("{}"))->side());

    // A known field of the wrong kind throws, even for a numeric string such as "3", and one bad
    // guest field refuses the whole record. That differs from a value that is not an object at
    // all, which gives an empty result.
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
            // The id is the name in lower case, so "Me" becomes the viewer "me" passed to
            // guestLines and gets no line. "Anon" has an empty nickname and is left out of the
            // lines too.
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
    // Without a comparable previous state one line names everyone present; with one, joins come
    // first and departures after. The new layout picks the wording for both, so Bia, who left a
    // SOLO live that is now TALK, "saiu da conversa".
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
    // Up to five names are written out. With seven, the first five are listed and the other two
    // become "+2" in the last position.
    EXPECT_EQ(Guests::joinNames({"a", "b", "c", "d", "e", "f", "g"}), "a, b, c, d, e e +2");
}

TEST(BattleTest, MembersRequestsAndOtherLives)
{
    const auto battle = std::optional<QJsonObject>(obj(R"({"id":"b1","status":"PENDING","host":"10",
        "members":[{"liveId":10,"slot":0,"status":"ACCEPTED","streamer":{"nickname":"Lia"}},
                   {"liveId":"11","slot":1,"status":"ACCEPTED","streamer":{"nickname":"Teo"}},
                   {"liveId":"12","slot":2,"status":"INVITED","streamer":{"nickname":"Rui"}}, 5],
        "request":{"by":1,"ready":["10"]}})"));
    // Live ids are compared as text, so the number 10 and the string "10" are the same live. Live
    // 12 is missing from the result because it is only INVITED.
    EXPECT_EQ(Battle::battleOtherLiveIds(battle, "10"), QStringList({"11"}));
    EXPECT_TRUE(Battle::battleOtherLiveIds(std::nullopt, "10").isEmpty());
    // The request's by is 1, the slot of live 11, which makes the request its own. Live 10 is in
    // ready and so has accepted, 12 has still to answer, and a live outside the battle gets no
    // state.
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

    // One unreadable entry does not spoil the rest: "x" is no object and the host of 13 has the
    // wrong kind, so both are dropped and 11 stays. Its record has no liveId and takes it from the
    // key.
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
    // Only a change to frozen gives a line: A was frozen before, so just B is named. The second
    // call adds nothing because the earlier battle has another id. The third has no battle left
    // and relies on the payload, which names the own live.
    Battle::battleFrozenLines(lines, before, after, obj("{}"), "1");
    Battle::battleFrozenLines(lines, b(R"({"id":"other"})"), after, obj("{}"), "1");
    Battle::battleFrozenLines(lines, before, std::nullopt, obj(R"({"frozen":true,"liveId":"1"})"), "1");
    EXPECT_EQ(texts(lines), QStringList({"B travou e saiu da batalha.", "A live travou por mais de 20 segundos e saiu da batalha."}));
    EXPECT_TRUE(lines[0]->isSystem());

    struct Case
    {
        const char *battle;
        // Empty means that no event is appended at all, not an event with empty text.
        QString line;
    };
    // A line needs both the RESULT status and a winner. TIE reads as a draw only when the own live
    // is in place 1. Otherwise everyone in place 1 is named, whatever the winner value: "x"
    // matches no member, yet A, B and C win. A place given as the text "1" does not count.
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

TEST(LiveEventsTest, PayloadsAreCutWhereTheyOverflowAndPassedOnWhereTheyDoNot)
{
    const QJsonObject small{{"liveId", "9001"}, {"user", QJsonObject{{"id", 7}, {"nickname", "Ana"}}}, {"top", QJsonArray{1, 2}}};
    EXPECT_EQ(LiveEvents::bounded(small), QJsonValue(small));

    const QJsonObject seat{{"user", QJsonObject{{"id", 7}}}, {"status", "ACTIVE"}};
    QJsonArray seats;
    for (int i = 0; i < 5000; ++i)
        seats.append(seat);
    // A pair that straddles the cut goes whole.
    const QString text = QString(LiveEvents::kMaxPayloadText - 1, u'x') + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
    QJsonValue deep = QStringLiteral("fundo");
    for (int i = 0; i < 20; ++i)
        deep = QJsonArray{deep};
    const QJsonObject keep{{"n", 1}, {"name", "Bia"}};
    // Each limit works on its own value: a list, a text and a nesting that are too large are cut
    // in the same payload while keep comes through unchanged.
    const QJsonObject out = LiveEvents::bounded(QJsonObject{{"guests", seats}, {"text", text}, {"deep", deep}, {"keep", keep}}).toObject();

    const QJsonArray kept = out.value("guests").toArray();
    ASSERT_EQ(kept.size(), LiveEvents::kMaxPayloadList);
    EXPECT_EQ(kept.last(), QJsonValue(seat));
    // The emoji takes two UTF-16 units, and the first would be the last unit allowed. Cutting
    // exactly at the limit would leave half a pair, so the text ends one unit short.
    EXPECT_EQ(out.value("text").toString(), QString(LiveEvents::kMaxPayloadText - 1, u'x'));
    EXPECT_EQ(out.value("keep"), QJsonValue(keep));
    QJsonValue inner = out.value("deep");
    // Counting starts at 1 because the payload object is itself a level. The value beyond the
    // limit is replaced by null inside its array, so first() has an element to read and the loop
    // ends there.
    int depth = 1;
    while (inner.isArray()) {
        inner = inner.toArray().first();
        ++depth;
    }
    EXPECT_TRUE(inner.isNull());
    EXPECT_EQ(depth, LiveEvents::kMaxPayloadDepth);
}

TEST(LiveFxStateTest, DefaultsAndWrongKinds)
{
    // No map at all gives the defaults, which is not the same as the empty result of a failed
    // reading in the last check.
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

// The first gift leaves the queue at once, so the limit applies to the other 499. Gift g3 arrives
// early but is worth 5000 coins, so it outlasts the cheap ones that came after it.
TEST(GiftQueueTest, ABusyLiveKeepsABoundedBacklogInOrderAndGivesUpTheCheapestFirst)
{
    ManualTimers timers;
    QList<LiveEventPtr> shown;
    GiftQueue queue([&](const LiveEventPtr &l) { shown << l; }, playNothing);
    // The first shows at once; a dear gift early on, then a storm of cheap ones from different senders.
    QList<LiveEventPtr> sent;
    for (int i = 0; i < 500; ++i) {
        sent << gift(QString("u%1").arg(i), 1, i == 3 ? 5000 : 1);
        sent.last()->id = QString("g%1").arg(i);
        queue.add(sent.last());
        ASSERT_LE(queue.waiting(), GiftQueue::kMaxWaiting);
    }
    // A cheap line with a big combo outweighs a single cheap one: it stays, the plain ones give way.
    const auto combo = gift("c", 2, 1), again = gift("c", 2, 1);
    combo->id = "combo", again->id = "again";
    queue.add(combo);
    // Equal gifts raise the waiting line's combo to 31 and take no further place, so these adds
    // push nobody out.
    for (int i = 0; i < 30; ++i)
        queue.add(again);
    EXPECT_EQ(queue.comboOf(combo), 31);
    const auto late = gift("late", 1, 1);
    late->id = "late";
    queue.add(late);

    // The last waiting line starts after kMaxWaiting turns of 2600 ms, so 40 turns are enough only
    // while kMaxWaiting is at most 40. Raise this number together with the limit.
    timers.advance(2600LL * 40);
    // The null that marks the empty queue must go before the loop below reads each line's id.
    shown.removeAll(nullptr);
    QStringList ids;
    for (const auto &l : shown)
        ids << l->id;
    // The one shown first, the dear one, the newest cheap ones in arrival order, the combo, then the last.
    QStringList expected{"g0", "g3"};
    // Three of the waiting places belong to g3, the combo and the late gift, which leaves
    // kMaxWaiting - 3 for the newest plain ones, up to g499.
    for (int i = 500 - (GiftQueue::kMaxWaiting - 3); i < 500; ++i)
        expected << QString("g%1").arg(i);
    expected << "combo" << "late";
    EXPECT_EQ(ids, expected);
}

namespace {

// Effects of a test: ready ones at once, late ones after their delay on the live timers.
struct FakeEffects
{
    QSet<QString> ready;           // gift ids ready now
    QMap<QString, int> arrivesMs;  // gift ids that arrive after a while (given 3 s at most); others have none
    QStringList asked;             // waitFor calls, by gift id
    QStringList played;            // play calls, by line id

    static QString idOf(const LiveEvent &l) { return l.gift ? l.gift->value("id").toVariant().toString() : QString(); }

    GiftQueue::Effects effects()
    {
        // Both functions hold this object's address, so it must outlive the queue. The fixture
        // keeps it as a member while the queues are locals of the test body, which are destroyed
        // first.
        return {[this](const LiveEvent &l) { return ready.contains(idOf(l)); },
                [this](LiveEventPtr l) { return waitFor(l); }};
    }
    QCoro::Task<bool> waitFor(LiveEventPtr l)
    {
        const QString id = idOf(*l);
        asked << id;
        if (!arrivesMs.contains(id))
            co_return false; // no animation at all: answered at once
        const int ms = arrivesMs.value(id);
        // A gift due at 1000 resumes then, is marked ready and answers true, and stays ready for
        // later gifts with its id. One due at 5000 is given up at 3000 and answers false.
        co_await LiveEvents::wait(std::min(ms, 3000));
        if (ms <= 3000)
            ready.insert(id);
        co_return ready.contains(id);
    }
    // Plays for ms on the clock.
    GiftQueue::Play play(int ms)
    {
        // The lambda is a plain function that starts playFor, so the line and ms are copied into
        // that coroutine's frame and outlast the closure.
        return [this, ms](LiveEventPtr l) -> QCoro::Task<bool> { return playFor(l, ms); };
    }
    QCoro::Task<bool> playFor(LiveEventPtr l, int ms)
    {
        played << l->id;
        co_await LiveEvents::wait(ms);
        co_return true;
    }
};

LiveEventPtr giftWithId(const QString &lineId, const QString &from, int giftId)
{
    LiveEventPtr l = gift(from, giftId, 10);
    l->id = lineId;
    return l;
}

// Resumes what completions queued.
void pump()
{
    // A resumed coroutine can queue further events, so one pass may not reach the end of a chain;
    // five passes give follow-up steps their turn.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class GiftQueueEdges : public ::testing::Test
{
protected:
    ManualTimers timers;
    FakeEffects fx;
    QList<LiveEventPtr> shown;
    // Events take their time from the test's clock, so rules about the age of a gift follow
    // advance() and not real time.
    void SetUp() override { LiveEvent::setClock([this] { return timers.now(); }); }
    // The clock is shared by all events and holds this fixture's address, so it must be removed
    // before the fixture is gone.
    void TearDown() override { LiveEvent::setClock({}); }
    void advance(int ms)
    {
        timers.advance(ms);
        pump();
    }
    std::function<void(const LiveEventPtr &)> record()
    {
        return [this](const LiveEventPtr &l) { shown << l; };
    }
};

} // namespace

// The wait for an effect answers false at once, so the gift becomes a banner as soon as pending
// completions run, and play is not called. The second gift at 1000 restarts the 2600 ms, which
// moves the end to 3600.
TEST_F(GiftQueueEdges, EqualGiftsWithoutAnAnimationFoldIntoTheBanner)
{
    GiftQueue queue(record(), fx.play(4000), nullptr, fx.effects());
    const auto first = giftWithId("g1", "u1", 7);
    queue.add(first);
    pump();
    ASSERT_EQ(queue.current(), first);
    EXPECT_EQ(queue.comboOf(first), 1);
    EXPECT_TRUE(queue.bannerRunning());
    advance(1000);
    queue.add(giftWithId("g2", "u1", 7));
    EXPECT_EQ(queue.comboOf(first), 2);
    EXPECT_EQ(shown.size(), 2);
    advance(2599);
    EXPECT_EQ(queue.current(), first); // 2.6 s after the second gift
    advance(1);
    EXPECT_EQ(queue.current(), nullptr);
    EXPECT_EQ(queue.comboOf(first), 1); // moved on: the combo entry went with it
    EXPECT_TRUE(fx.played.isEmpty());
}

TEST_F(GiftQueueEdges, EqualGiftsWithTheEffectCachedPlayEachInTurn)
{
    fx.ready = {"7"};
    GiftQueue queue(record(), fx.play(4000), nullptr, fx.effects());
    const auto a = giftWithId("g1", "u1", 7), b = giftWithId("g2", "u1", 7);
    queue.add(a);
    advance(1000);
    queue.add(b); // an effect plays: no banner to fold into
    EXPECT_EQ(queue.waiting(), 1);
    EXPECT_EQ(queue.comboOf(a), 1);
    advance(3000);
    EXPECT_EQ(queue.current(), b);
    advance(4000);
    EXPECT_EQ(fx.played, (QStringList{"g1", "g2"}));
    EXPECT_EQ(queue.current(), nullptr);
    EXPECT_FALSE(queue.busy());
    // An effect that is ready is played without asking to wait for it. The two plays run from 0 to
    // 4000 and from 4000 to 8000.
    EXPECT_TRUE(fx.asked.isEmpty());
}

TEST_F(GiftQueueEdges, GiftsArrivingWhileAnotherShowsFoldIntoTheFirstWaitingLine)
{
    GiftQueue queue(record(), nullptr, nullptr, fx.effects());
    const auto other = giftWithId("o", "u9", 1);
    const auto first = giftWithId("g1", "u1", 7);
    queue.add(other);
    pump();
    ASSERT_EQ(queue.current(), other);
    queue.add(first);
    queue.add(giftWithId("g2", "u1", 7));
    queue.add(giftWithId("g3", "u1", 7));
    EXPECT_EQ(queue.waiting(), 1);
    advance(2600);
    EXPECT_EQ(queue.current(), first);
    EXPECT_EQ(queue.comboOf(first), 3);
}

// The six seconds count from the line's first gift, not its latest. The gift at 4000 keeps the
// banner up until 6600, yet the one at 6000 no longer joins it: it waits, starts at 6600 and is
// still on show at 8600.
TEST_F(GiftQueueEdges, AnEqualGiftSixSecondsAfterTheFirstStartsANewLine)
{
    GiftQueue queue(record(), nullptr, nullptr, {});
    const auto first = giftWithId("g1", "u1", 7);
    queue.add(first); // no effects at all: a banner at once
    ASSERT_EQ(queue.current(), first);
    advance(2000);
    queue.add(giftWithId("g2", "u1", 7));
    advance(2000);
    queue.add(giftWithId("g3", "u1", 7));
    advance(2000);
    const auto late = giftWithId("g4", "u1", 7); // 6 s after the banner's first gift
    queue.add(late);
    EXPECT_EQ(queue.comboOf(first), 3);
    EXPECT_EQ(queue.waiting(), 1);
    advance(2600);
    EXPECT_EQ(queue.current(), late);
}

TEST_F(GiftQueueEdges, AnAnimationReadyWithinThreeSecondsPlaysElseTheGiftIsABanner)
{
    fx.arrivesMs = {{"1", 1000}, {"2", 5000}};
    GiftQueue queue(record(), fx.play(500), nullptr, fx.effects());
    queue.add(giftWithId("soon", "u1", 1));
    queue.add(giftWithId("late", "u2", 2));
    advance(1000);
    EXPECT_EQ(fx.played, QStringList{"soon"});
    advance(500);
    EXPECT_EQ(queue.current(), nullptr); // the second waits for its effect
    // The first gift's effect arrives at 1000 and ends at 1500. The second one's needs 5000 ms,
    // more than the 3000 it is given, so by 4500 its banner is up and its effect is not played.
    advance(3000);
    ASSERT_NE(queue.current(), nullptr);
    EXPECT_EQ(queue.current()->id, "late");
    EXPECT_TRUE(queue.bannerRunning());
    EXPECT_EQ(fx.played, QStringList{"soon"});
}

TEST_F(GiftQueueEdges, APlayThatThrowsOrAnswersFalseIsABanner)
{
    fx.ready = {"1"};
    int calls = 0;
    GiftQueue::Play thrower = [&calls](LiveEventPtr) -> QCoro::Task<bool> {
        // The first call already throws. The co_return below is not reached, but it makes the
        // lambda a coroutine, so the exception travels in the task to whoever awaits it.
        if (++calls > 0)
            throw std::runtime_error("no overlay");
        co_return true;
    };
    GiftQueue queue(record(), thrower, nullptr, fx.effects());
    const auto line = giftWithId("g1", "u1", 1);
    queue.add(line);
    pump();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(queue.current(), line);
    EXPECT_TRUE(queue.bannerRunning());
}

TEST_F(GiftQueueEdges, NothingAfterDispose)
{
    fx.arrivesMs = {{"1", 2000}};
    GiftQueue queue(record(), fx.play(500), nullptr, fx.effects());
    queue.add(giftWithId("g1", "u1", 1));
    advance(1000);
    // The effect still arrives at 2000, but the queue must then neither show nor play it. Gifts
    // added after dispose() are ignored as well.
    queue.dispose(); // while the effect is still fetched
    advance(10000);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(fx.played.isEmpty());
    EXPECT_FALSE(queue.bannerRunning());
    queue.add(giftWithId("g2", "u2", 2));
    advance(10000);
    EXPECT_TRUE(shown.isEmpty());

    // Disposed while its effect plays: the end of the effect starts nothing.
    fx.ready = {"3"};
    QList<LiveEventPtr> second;
    GiftQueue playing([&](const LiveEventPtr &l) { second << l; }, fx.play(1000), nullptr, fx.effects());
    playing.add(giftWithId("g3", "u3", 3));
    playing.add(giftWithId("g4", "u4", 4));
    ASSERT_EQ(second.size(), 1);
    // The running effect is left to end at 1000, and its end must neither start the waiting g4 nor
    // report an empty queue: the count of shown lines stays at 1.
    playing.dispose();
    advance(10000);
    EXPECT_EQ(second.size(), 1);
    EXPECT_FALSE(playing.bannerRunning());
}

TEST(EntryQueueTest, ShowsLevelsBelowThirtyFiveForTheShortTime)
{
    const struct
    {
        const char *entry;
        // Level 35 is the first with the long time. A user of the wrong kind or a missing one
        // falls back to the short time instead of failing.
        int ms;
    } cases[] = {{R"({"user":{"level":34}})", 2800}, {R"({"user":{"level":35}})", 3600},
                 {R"({"user":"x"})", 2800},       {R"({})", 2800}};
    for (const auto &c : cases)
        EXPECT_EQ(EntryQueue::showMsOf(obj(c.entry)), c.ms) << c.entry;
}
