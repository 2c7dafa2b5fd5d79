// The viewer room's handlers of the live's realtime events, driven directly with payloads.
#include "ManualTimers.h"
#include "activity/live/LiveRoom.h"
#include "component/LiveExtras/LikeSender.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/LiveParts/LiveFocus.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <ostream>

#include "support/PrintQString.h"

namespace {

QJsonObject obj(const char *json) { return QJsonDocument::fromJson(json).object(); }

// The fractional 12.7 is deliberate input for the reading of numbers: the room must show 12. The
// streamer's id 2 differs from the signed-in user's id 1, so gifts and blocks can tell them apart.
const char *kLive = R"({"id":9001,"viewers":12.7,"title":"T","streamer":{"id":2,"nickname":"Bruno","username":"bruno"}})";

// A room that is not running (no socket, no stream): its handlers are called with payloads.
class LiveRoomHandlersTest : public ::testing::Test
{
protected:
    // No socket is opened here, unlike in the service test; the one test that needs it connects
    // and closes it itself.
    void SetUp() override
    {
        ASSERT_TRUE(test::freshService());
        Api::securityToken = "demo-member-ana";
        Session::instance().user = obj(R"({"id":1,"nickname":"Ana"})");
    }
    void TearDown() override
    {
        Session::instance().user.reset();
        Api::securityToken.reset();
    }
    // With active false the room does not join, so its state comes from kLive and from the handler
    // calls a test makes. A preview is built the same way and differs in which events it follows.
    std::unique_ptr<LiveRoom> room(bool preview = false, std::function<void()> onGone = nullptr)
    {
        LiveRoomParams p;
        p.live = obj(kLive);
        p.active = false;
        p.preview = preview;
        p.onGone = std::move(onGone);
        return std::make_unique<LiveRoom>(p);
    }
    // Adds the liveId that the handlers require, replacing one already in the payload.
    static QJsonObject with(QJsonObject p)
    {
        p.insert("liveId", "9001");
        return p;
    }
    // A gift without an effect in the seeded catalog, so that it shows at once whether or not the catalog has
    // been read by an earlier test.
    static QJsonObject giftPayload(int coins, const QString &to = {})
    {
        // The sender 5 is neither the signed-in user nor the streamer. The quantity of 2 means
        // that expected coins are twice the argument: giftPayload(10) is worth 20.
        QJsonObject p{{"liveId", "9001"}, {"type", "gift"}, {"user", QJsonObject{{"id", 5}, {"nickname", "Zé"}}},
                      {"gift", QJsonObject{{"id", 2}, {"coins", coins}}}, {"quantity", 2}};
        // Without a "to" the gift goes to the streamer, so an empty argument leaves the field out.
        if (!to.isEmpty())
            p.insert("to", QJsonObject{{"id", to}});
        return p;
    }
    // As a fixture member it is there before a test builds its room and outlives it, so badge and
    // line times move by advance() alone.
    ManualTimers timers;
};

} // namespace

TEST_F(LiveRoomHandlersTest, OnlyMapsOfThisLiveCount)
{
    auto r = room();
    EXPECT_EQ(r->viewers(), 12);
    // Nine payloads, two of which count. The id may be the number 9001 or the text "9001", but
    // "90010" must not match as a prefix. A user that is not an object drops the whole line, while
    // a missing user is accepted.
    const QJsonValue payloads[] = {
        QJsonValue(), QJsonValue("9001"), QJsonArray{obj(R"({"liveId":"9001","text":"a"})")},
        obj(R"({"text":"no live"})"), obj(R"({"liveId":"9002","text":"other"})"), obj(R"({"liveId":"90010","text":"x"})"),
        obj(R"({"liveId":9001,"text":"number id"})"), obj(R"({"liveId":"9001","text":"ok","user":{"id":3}})"),
        obj(R"({"liveId":"9001","text":"bad user","user":"x"})"),
    };
    for (const QJsonValue &p : payloads)
        r->onChat(p);
    // Stops the test on a wrong size, since the next lines index into the list.
    ASSERT_EQ(r->lines().size(), 2);
    EXPECT_EQ(r->lines()[0]->text, "number id");
    EXPECT_EQ(r->lines()[1]->text, "ok");

    r->onViewers(with(QJsonObject{{"viewers", "40"}}));
    EXPECT_EQ(r->viewers(), 12); // wrong kind: unchanged
    // Fractions are cut, not rounded: 40.9 gives 40.
    r->onViewers(with(QJsonObject{{"viewers", 40.9}}));
    EXPECT_EQ(r->viewers(), 40);

    // Nothing reaches a room that was closed.
    Ui::markClosed(r.get());
    r->onChat(obj(R"({"liveId":"9001","text":"late"})"));
    EXPECT_EQ(r->lines().size(), 2);
}

TEST_F(LiveRoomHandlersTest, GiftsGiveLinesQueueAndBadgesForTheirSeat)
{
    auto r = room();
    // Gives the seats known starting coins, 100 for the host and 1 for guest 7, so the gifts below
    // can be seen adding to them.
    r->onGuests(obj(R"({"liveId":"9001","host":{"coins":100},"guests":[{"user":{"id":"7","nickname":"Gi"},"coins":1}]})"));

    // Without "to": the streamer's badge and coins.
    r->onGift(giftPayload(10));
    ASSERT_TRUE(r->plus().contains("2"));
    EXPECT_EQ(r->plus()["2"].coins, 20); // 10 coins x 2
    // 100 + 10 x 2 = 120: the gift raises the seat's total as well as the badge.
    EXPECT_EQ(r->guests()->hostCoins, 120);
    ASSERT_TRUE(r->giftBanner());
    EXPECT_TRUE(r->giftBanner()->isGift());

    // To a guest.
    r->onGift(giftPayload(5, "7"));
    // 5 x 2 = 10 on the badge, and 1 + 10 = 11 on the guest's seat.
    EXPECT_EQ(r->plus()["7"].coins, 10);
    EXPECT_EQ(r->guests()->of("7")->coins, 11);

    // A 0-coin gift: a line and a queue entry, no badge.
    const int linesBefore = int(r->lines().size());
    const qint64 seqBefore = r->plusSeq();
    QJsonObject zero = giftPayload(0, "8");
    // Another sender than the 5 of the earlier gifts, so the gift gets a line of its own instead
    // of raising the count of an existing one.
    zero["user"] = QJsonObject{{"id", 6}};
    r->onGift(zero);
    EXPECT_EQ(r->lines().size(), linesBefore + 1);
    // An unchanged sequence shows that no badge was made for any seat, not just none for "8".
    EXPECT_EQ(r->plusSeq(), seqBefore);
    EXPECT_FALSE(r->plus().contains("8"));
    // Three gifts came in: the first is on the banner and the other two wait.
    EXPECT_EQ(r->gifts().waiting(), 2);
}

TEST_F(LiveRoomHandlersTest, TwoGiftsOneSecondApartGiveOneBadgeEndingAfterTheSecond)
{
    auto r = room();
    QSignalSpy changes(r.get(), &LiveRoom::changed);
    r->onGift(giftPayload(10));
    timers.advance(1000);
    r->onGift(giftPayload(25));
    // The second gift replaces the amount instead of adding to it: 25 x 2 = 50, not 70.
    EXPECT_EQ(r->plus()["2"].coins, 50);
    EXPECT_EQ(r->lines().size(), 1); // same gift within 6 s: one line counted twice
    EXPECT_EQ(r->lines()[0]->count, 2);
    // The second badge starts at 1000 and lasts 1800, so it ends at 2800. This step stops at 2799,
    // well past 1800, where the first badge's end must not take the second one away.
    timers.advance(1799);
    EXPECT_TRUE(r->plus().contains("2"));
    // Cleared right before the last millisecond, so the signal counted below comes from the badge
    // running out.
    changes.clear();
    timers.advance(1);
    EXPECT_FALSE(r->plus().contains("2"));
    EXPECT_GE(changes.size(), 1);
}

TEST_F(LiveRoomHandlersTest, LikesNeverGoDownAndOwnLikesAreTakenOut)
{
    // Own likes count as sent only when the socket takes them.
    Realtime::connect();
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }, 10000));
    auto r = room();
    QSignalSpy hearts(r.get(), &LiveRoom::heartsBurst);
    r->onLikes(with(QJsonObject{{"likes", 92}}));
    // Own likes show at once, before the server confirms them: 92 + 3 = 95.
    for (int i = 0; i < 3; ++i)
        r->like();
    EXPECT_EQ(r->likes(), 95);
    // Hands the three likes to the socket, which is what makes them count as sent and lets the
    // next event take them out.
    r->likeSender().flush();
    hearts.clear();
    // The total of 90 is below the 95 shown and is ignored. Of the 5 added, 3 are the own likes
    // just sent, so 2 hearts float.
    r->onLikes(with(QJsonObject{{"added", 5}, {"likes", 90}}));
    EXPECT_EQ(r->likes(), 95);
    ASSERT_EQ(hearts.size(), 1);
    EXPECT_EQ(hearts[0][0].toInt(), 2);
    // The own likes were already taken out by the previous event, so 20 remain and the limit of 6
    // applies.
    r->onLikes(with(QJsonObject{{"added", 20}, {"likes", 130}}));
    EXPECT_EQ(r->likes(), 130);
    EXPECT_EQ(hearts.last()[0].toInt(), 6); // a burst floats at most 6
    Realtime::close();
}

// The first half sends events that a preview follows, the second half events that it must ignore.
// Each ignored payload is well formed, so the empty state afterwards is due to the preview and not
// to a rejected value.
TEST_F(LiveRoomHandlersTest, APreviewFollowsOnlyWhatAPreviewShows)
{
    auto r = room(true);
    ASSERT_FALSE(r->entered());
    r->onChat(obj(R"({"liveId":"9001","text":"hi"})"));
    r->onGift(giftPayload(10));
    r->onViewers(with(QJsonObject{{"viewers", 3}}));
    r->onFx(obj(R"({"liveId":"9001","filter":"warm"})"));
    r->onMuted(obj(R"({"liveId":"9001","muted":true})"));
    EXPECT_EQ(r->lines().size(), 2);
    // The banner and the chat list share one line object, so this compares identity, not text.
    EXPECT_EQ(r->gifts().current(), r->lines()[1]);
    EXPECT_EQ(r->viewers(), 3);
    EXPECT_EQ(r->fx().filter, "warm");
    // A state whose faces do not read is dropped whole; the room keeps what it drew.
    r->onFx(obj(R"({"liveId":"9001","filter":"cool","faces":[{"x":"1"}]})"));
    EXPECT_EQ(r->fx().filter, "warm");
    EXPECT_TRUE(r->muted());

    // A preview reads none of the events from here to onGuests.
    r->onTop(obj(R"({"liveId":"9001","top":[{"id":1}]})"));
    r->onEntered(obj(R"({"liveId":"9001","user":{"id":4}})"));
    r->onLevelUp(obj(R"({"liveId":"9001","type":"levelup"})"));
    r->onMember(obj(R"({"liveId":"9001","type":"member"})"));
    r->onLikes(obj(R"({"liveId":"9001","likes":50})"));
    r->onGoals(obj(R"({"liveId":"9001","goals":[{}]})"));
    r->onPinned(obj(R"({"liveId":"9001","pinned":{"id":"1"}})"));
    r->onMod(obj(R"({"liveId":"9001","mod":true})"));
    r->onBattle(obj(R"({"liveId":"9001","battle":{"id":"b"}})"));
    r->onGuests(obj(R"({"liveId":"9001","guests":[]})"));
    EXPECT_TRUE(r->top().isEmpty());
    EXPECT_FALSE(r->entryBanner());
    EXPECT_EQ(r->lines().size(), 2);
    // kLive carries no likes, so 0 is the starting value and the 50 was not taken.
    EXPECT_EQ(r->likes(), 0);
    EXPECT_TRUE(r->goals().isEmpty());
    EXPECT_FALSE(r->pinned());
    EXPECT_FALSE(r->isMod());
    EXPECT_FALSE(r->battle());
    EXPECT_FALSE(r->guests());
}

TEST_F(LiveRoomHandlersTest, SideStateWithWrongKinds)
{
    auto r = room();
    // Without a count, the length of the list is used: 2.
    r->onTop(obj(R"({"liveId":"9001","top":[{"id":1},{"id":3}]})"));
    EXPECT_EQ(r->top().size(), 2);
    EXPECT_EQ(r->topCount(), 2);
    r->onTop(obj(R"({"liveId":"9001","top":"x","count":9})")); // not a list: as it was
    EXPECT_EQ(r->top().size(), 2);
    EXPECT_EQ(r->topCount(), 2);
    // An empty list is valid and may come with a larger count, which is cut like other numbers:
    // 7.5 gives 7.
    r->onTop(obj(R"({"liveId":"9001","top":[],"count":7.5})"));
    EXPECT_EQ(r->topCount(), 7);

    r->onPinned(obj(R"({"liveId":"9001","pinned":{"id":"m1"}})"));
    r->onGoals(obj(R"({"liveId":"9001","goals":[{"gift":{}}]})"));
    EXPECT_TRUE(r->pinned());
    // Wrong kinds are not treated alike: goals that are not a list clear the goals, whereas a top
    // that is not a list leaves the old one standing.
    r->onGoals(obj(R"({"liveId":"9001","goals":{}})"));
    EXPECT_TRUE(r->goals().isEmpty());
    EXPECT_TRUE(r->pinned()); // a goals event leaves the pin alone
    // A pin that is not an object means no pin, so the old one is removed.
    r->onPinned(obj(R"({"liveId":"9001","pinned":"m1"})"));
    EXPECT_FALSE(r->pinned());

    // The points of the wrong kind do not stop the membership beside them from being read.
    r->onMemberTask(obj(R"({"liveId":"9001","member":{"level":3},"points":"x"})"));
    ASSERT_TRUE(r->member());
    r->onMemberTask(obj(R"({"liveId":"9001","member":[]})"));
    EXPECT_TRUE(r->member()); // unchanged

    // An own gift carrying a membership updates it.
    r->onGift(obj(R"({"liveId":"9001","type":"gift","user":{"id":1,"member":{"level":9}},"gift":{"id":1,"coins":1}})"));
    // The sender's id 1 is the signed-in user, so the membership in the gift replaces level 3 with
    // 9.
    EXPECT_EQ((*r->member())["level"].toInt(), 9);
}

TEST_F(LiveRoomHandlersTest, EndsKicksAndMutes)
{
    struct Case
    {
        const char *event;
        QJsonObject payload;
        bool preview;
        std::optional<QString> error;
        bool ended;
        bool handedOff;
    };
    // An end closes a full room without an error, and a kick shows a text chosen by "blocked". A
    // preview calls onGone in both cases and sets neither state. The "yes" is of the wrong kind
    // and must not keep the hand-off from happening.
    const Case cases[] = {
        {"ended", {}, false, std::nullopt, true, false},
        {"ended", {}, true, std::nullopt, false, true},
        {"kicked", {}, false, "O streamer tirou você desta live", false, false},
        {"kicked", {{"blocked", true}}, false, "Esta live não está disponível para você", false, false},
        {"kicked", {{"blocked", "yes"}}, true, std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        int gone = 0;
        // A new room for each case, since an ended or kicked state would carry over into the next
        // one.
        auto r = room(c.preview, [&] { ++gone; });
        if (QString(c.event) == "ended")
            r->onEnded(with(c.payload));
        else
            r->onKicked(with(c.payload));
        EXPECT_EQ(r->error(), c.error);
        EXPECT_EQ(r->ended(), c.ended);
        EXPECT_EQ(gone, c.handedOff ? 1 : 0);
    }

    auto r = room();
    // The number 1 does not count as true; muting needs a real boolean.
    r->onMuted(obj(R"({"liveId":"9001","muted":1})"));
    EXPECT_FALSE(r->muted());
    r->onMuted(obj(R"({"liveId":"9001","muted":true})"));
    EXPECT_TRUE(r->muted());
    r->onMod(obj(R"({"liveId":"9001","mod":true})"));
    EXPECT_TRUE(r->isMod());
}

TEST_F(LiveRoomHandlersTest, SeatEventsAndBlockedMembers)
{
    auto r = room();
    // A refusal without a pending request must be harmless; the same call below then clears a real
    // one.
    r->onGuestDeclined(with({}));
    EXPECT_FALSE(r->guestStatus());
    r->setGuestStatus(QString("REQUESTED"));
    r->onGuestDeclined(with({}));
    EXPECT_FALSE(r->guestStatus());
    r->setGuestStatus(QString("REQUESTED"));
    r->onGuestRemoved(obj(R"({"liveId":"9001","away":true})"));
    EXPECT_FALSE(r->guestStatus());

    r->onChat(obj(R"({"liveId":"9001","text":"a","user":{"id":7}})"));
    r->onGift(obj(R"({"liveId":"9001","type":"gift","user":{"id":7},"gift":{"id":1,"coins":1}})"));
    r->onChat(obj(R"({"liveId":"9001","text":"b","user":{"id":8}})"));
    // An empty list of blocked members changes nothing.
    r->onBlockedNow({});
    // The last id in the list is the one acted on: the chat line and the gift of 7 disappear,
    // while the line of 8 stays although 8 is listed too.
    r->onBlockedNow({"8", "7"});
    ASSERT_EQ(r->lines().size(), 1);
    EXPECT_EQ(r->lines()[0]->text, "b");
    EXPECT_FALSE(r->error());
    // Blocking the streamer closes the room for the viewer, with the nickname from kLive in the
    // text.
    r->onBlockedNow({"2"});
    EXPECT_EQ(r->error(), "Bruno foi bloqueado.");
}

TEST_F(LiveRoomHandlersTest, GuestsOfThisLiveAndOfTheBattle)
{
    auto r = room();
    // Makes 77 an accepted opponent, which is the condition for the room to keep guest states of
    // another live.
    r->onBattle(obj(R"({"liveId":"9001","battle":{"id":"b","status":"ACTIVE","members":[
        {"liveId":"9001","status":"ACCEPTED"},{"liveId":"77","status":"ACCEPTED","streamer":{"nickname":"Teo"}}]}})"));
    ASSERT_TRUE(r->battle());
    // The state of 77 is kept under its own id, that of 55 is dropped because it is not in the
    // battle, and neither touches the guests of this live.
    r->onGuests(obj(R"({"liveId":"77","layout":"TALK"})"));
    r->onGuests(obj(R"({"liveId":"55","layout":"TALK"})"));
    EXPECT_EQ(r->otherGuests().keys(), QStringList({"77"}));
    EXPECT_FALSE(r->guests());

    r->onGuests(obj(R"({"liveId":"9001","guests":[{"user":{"id":"7","nickname":"Gi"}}]})"));
    ASSERT_TRUE(r->guests());
    EXPECT_EQ(r->lines().last()->text, "Gi está na janelinha"); // nothing to compare with yet
    // Lu takes the place of Gi in one event. The arrival is written before the departure, so the
    // departure is the last line.
    r->onGuests(obj(R"({"liveId":"9001","guests":[{"user":{"id":"8","nickname":"Lu"}}]})"));
    EXPECT_EQ(r->lines().last()->text, "Gi saiu da janelinha");
    EXPECT_EQ(r->lines()[r->lines().size() - 2]->text, "Lu entrou na janelinha");
    // A malformed record stops the handler and keeps the state it had.
    EXPECT_THROW(r->onGuests(obj(R"({"liveId":"9001","guests":[{"rev":"x"}]})")), std::invalid_argument);
    // The remaining guest is Lu from the event before; the new state replaces the old one only
    // after it has been read in full.
    EXPECT_EQ(r->guests()->guests.size(), 1);

    // Both lives are reported frozen at once; the text about this live must come last.
    r->onBattle(obj(R"({"liveId":"9001","frozen":true,"battle":{"id":"b","status":"ACTIVE","members":[
        {"liveId":"9001","status":"ACCEPTED"},{"liveId":"77","status":"ACCEPTED","frozen":true,"streamer":{"nickname":"Teo"}}]}})"));
    EXPECT_EQ(r->lines().last()->text, "A live travou por mais de 20 segundos e saiu da batalha.");
    // A battle that is not an object ends the current one, and the opponents' guest states go with
    // it.
    r->onBattle(obj(R"({"liveId":"9001","battle":"none"})"));
    EXPECT_FALSE(r->battle());
    EXPECT_TRUE(r->otherGuests().isEmpty());
}
