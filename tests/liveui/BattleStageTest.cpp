// The battle stage's views offscreen: bars, seats, gifter slots, the split of 2 to 4 lives, results and
// malformed records; the previews of the other lives wait on a hand-driven clock and never connect here.
#include "../live/ManualTimers.h"
#include "component/Battle/BattleStage.h"
#include "component/Guests/GuestViews.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// Builds one member record as the stage receives it. The live id is a number here, while the
// stage's own liveId and its callbacks use strings, so these tests also cover that conversion.
QJsonObject seatOf(int live, int team = -1, double score = 0, const char *status = "ACCEPTED")
{
    QJsonObject m{{"liveId", live}, {"status", status}, {"score", score},
                  {"streamer", QJsonObject{{"id", live}, {"nickname", QStringLiteral("Live %1").arg(live)}}}};
    // Team 0 is a real team, so only a negative value means none. The key is then left out
    // entirely, which is how a battle without teams arrives.
    if (team >= 0)
        m.insert("team", team);
    return m;
}

// Leaves out "now", "endsAt" and "teams"; a test that needs a clock or team totals inserts them
// into the returned object.
QJsonObject battleOf(const QList<QJsonObject> &members, const char *kind = "SOLO", const char *status = "ACTIVE")
{
    QJsonArray list;
    for (const QJsonObject &m : members)
        list.append(m);
    return QJsonObject{{"members", list}, {"kind", kind}, {"status", status}};
}

// A plain filled widget stands in for the video, so the stage has something to lay out and paint
// without a decoder. It is returned without a parent.
QWidget *stageVideo(QColor c = QColor(40, 160, 90))
{
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    return w;
}

QJsonObject guestMap(int id)
{
    return QJsonObject{{"user", QJsonObject{{"id", id}, {"nickname", QStringLiteral("G%1").arg(id)}}}, {"status", "ACTIVE"},
                       {"mic", true}, {"cam", true}, {"tier", "small"}};
}

// Ids count up from 500, while build() numbers the own guests from 600, so the two groups do not
// share an id in these tests.
GuestsState guestsOf(const char *liveId, int n)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(guestMap(500 + i));
    return GuestsState(QJsonObject{{"liveId", liveId}, {"layout", "SOLO"}, {"guests", list}});
}

// What one built stage needs around it. It lives on the heap because the stage holds the address
// of the state and the callbacks hold the address of the whole struct; moving the owning pointer
// out of build() leaves both addresses valid.
struct Built
{
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    BattleStageState state;
    BattleStage *stage = nullptr;
    QStringList minis, others;
};

// Builds and shows a stage seen from live "1", so member 1 is the own side and the others are
// opponents. The keys of othersGuests are the live ids as strings.
std::unique_ptr<Built> build(const QJsonObject &battle, QSize screen = {400, 800}, int ownGuests = 0,
                             QMap<QString, GuestsState> othersGuests = {})
{
    auto b = std::make_unique<Built>();
    BattleStage::Params p;
    p.battle = battle;
    p.liveId = "1";
    p.ownVideo = stageVideo();
    // The callbacks capture the bare pointer, since the unique_ptr itself is moved to the caller
    // on return. They may only run while the caller still keeps the Built object.
    p.onMini = [raw = b.get()](const QJsonObject &u) { raw->minis << u.value("nickname").toString(); };
    p.onOtherSide = [raw = b.get()](const QString &id) { raw->others << id; };
    for (int i = 0; i < ownGuests; ++i) {
        GuestTile::Params tp;
        tp.user = guestMap(600 + i)["user"].toObject();
        // Own tiles turn compact from two guests on; a single guest gets the full tile.
        tp.compact = ownGuests >= 2;
        p.ownGuests << new GuestTile(tp);
    }
    p.othersGuests = std::move(othersGuests);
    // The stage may take at most 58 % of the screen's height: 464 pixels of 800.
    p.maxHeight = screen.height() * 0.58;
    p.screen = screen;
    b->host->resize(screen.width(), 600);
    // The parameters are moved in, so p must not be read after this line.
    b->stage = new BattleStage(std::move(p), &b->state, b->host.get());
    // The height comes from the stage itself, so it can only be asked for after construction, when
    // seats and guests are known.
    b->stage->setGeometry(0, 0, screen.width(), b->stage->totalHeight());
    b->host->show();
    // Runs the event loop briefly, so that show and layout events are handled before a test
    // measures or clicks anything.
    QTest::qWait(20);
    return b;
}

// Grabbing renders the widget even when it was never shown, which lets the bar be checked without
// a window.
QColor pixel(QWidget *w, QPoint at) { return w->grab().toImage().pixelColor(at); }

} // namespace

TEST(BattleStageView, BarsKeepTheirFloorsAndMvpSlotsAreThree)
{
    BattleView::ScoreBar bar(1, 99, "1:00", false, false);
    bar.resize(400, 26);
    // 1 of 100 points would be 1 % of the bar; the floor lifts it to 8 %, which is 32 of the 400
    // pixels. The samples at x 29 and x 60 therefore fall on either side of the border.
    EXPECT_DOUBLE_EQ(bar.share(), 0.08);
    // Red up to 8 % of the width, blue after it (away from the numbers and the marker).
    EXPECT_GT(pixel(&bar, {29, 2}).red(), 150);
    EXPECT_GT(pixel(&bar, {60, 2}).blue(), 150);
    EXPECT_LT(pixel(&bar, {60, 2}).red(), 100);

    // The raw shares are 0.9, 0.1 and 0. The side without points is lifted to 0.1 and the leader
    // pays for it, going down to 0.8.
    BattleView::MultiScoreBar multi({900, 100, 0}, {Battle::kOwnRed, Battle::kOtherBlue, Battle::kGreen}, "", false, false);
    ASSERT_EQ(multi.shares().size(), 3);
    EXPECT_NEAR(multi.shares()[0], 0.8, 1e-9);
    EXPECT_NEAR(multi.shares()[2], 0.1, 1e-9);

    // Declared before the widget that captures it by reference, so it outlives the callback.
    QStringList tapped;
    BattleView::Mvps mvps({QJsonObject{{"user", QJsonObject{{"nickname", "Zé"}}}, {"coins", 40}}}, Battle::kGold, 28, true,
                          [&](const QJsonObject &u) { tapped << u.value("nickname").toString(); });
    mvps.resize(mvps.sizeHint());
    mvps.show();
    EXPECT_EQ(mvps.filled(), 1);
    // The clicks land at x 20, 62 and 104, one in each slot. Only the first slot holds a person,
    // so the two empty ones must not call back.
    for (int slot : {0, 1, 2})
        QTest::mouseClick(&mvps, Qt::LeftButton, {}, QPoint(slot * 42 + 20, 17));
    EXPECT_EQ(tapped, QStringList({"Zé"}));
}

// Presence and gifter slots are set on purpose along with the outcome: their missing child widgets
// then prove that the result suppresses them, not that they were never asked for.
TEST(BattleStageView, AResultHidesPresenceAndSlots)
{
    BattleView::Seat::Params p;
    p.streamer = QJsonObject{{"nickname", "Bruno"}};
    p.outcome = "lose";
    p.place = 3;
    p.presence = "away";
    p.mvps = QList<QJsonObject>{};
    p.mvp = QJsonObject{{"user", QJsonObject{{"nickname", "Top"}}}};
    BattleView::Seat seat(p);
    // A place wins over the outcome's own word: "lose" with place 3 reads as third place.
    EXPECT_EQ(seat.resultText(), "3º LUGAR");
    EXPECT_TRUE(seat.findChild<QWidget *>("seatResult"));
    EXPECT_TRUE(seat.findChild<QWidget *>("seatMvp"));
    EXPECT_FALSE(seat.findChild<QWidget *>("seatPresence"));
    EXPECT_FALSE(seat.findChild<QWidget *>("battleMvps"));
    // The result grows in from 0.3.
    EXPECT_LT(seat.resultScale(), 1.0);
}

TEST(BattleStageView, SplitsTwoToFourLives)
{
    // Declared before any stage, so it is destroyed after the ones built in this test. The other
    // tests keep the same order.
    ManualTimers timers;
    // Each row is a battle and the stage it must give. In the team row lives 2 and 3 share team 1
    // and so share one blue, and the two sides get a plain bar although there are three seats.
    const struct
    {
        const char *name;
        QJsonObject battle;
        int seats;
        bool multiBar, gifters;
        QStringList strips; // colours of the seats in stage order
    } cases[] = {
        {"1 vs 1", battleOf({seatOf(1, -1, 10), seatOf(2, -1, 30)}), 2, false, true, {"#FF2D55", "#2D8CFF"}},
        {"3 solo", battleOf({seatOf(1, -1, 1), seatOf(2, -1, 2), seatOf(3, -1, 3)}), 3, true, false,
         {"#FF2D55", "#2D8CFF", "#2EE59D"}},
        {"3 teams, alone", battleOf({seatOf(1, 0), seatOf(2, 1), seatOf(3, 1)}, "TEAMS"), 3, false, true,
         {"#FF2D55", "#2D8CFF", "#2D8CFF"}},
        {"4 lives", battleOf({seatOf(1), seatOf(2), seatOf(3), seatOf(4)}), 4, true, false,
         {"#FF2D55", "#2D8CFF", "#2EE59D", "#8B5CFF"}},
        {"together", battleOf({seatOf(1), seatOf(2)}, "SOLO", "TOGETHER"), 2, false, false, {"", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto b = build(c.battle);
        const QList<BattleView::Seat *> seats = b->stage->seats();
        ASSERT_EQ(seats.size(), c.seats);
        QStringList strips;
        // A seat without a colour gives a null string, which Qt compares equal to the "" expected
        // in the "together" row.
        for (BattleView::Seat *s : seats)
            strips << (s->params().colour ? s->params().colour->name().toUpper() : QString());
        EXPECT_EQ(strips, c.strips);
        // The cast also gives null when there is no bar at all, so this line alone does not tell a
        // plain bar from a missing one.
        EXPECT_EQ(dynamic_cast<BattleView::MultiScoreBar *>(b->stage->bar()) != nullptr, c.multiBar);
        EXPECT_EQ(b->stage->findChild<QWidget *>("ownGifters") != nullptr, c.gifters);
        // Scores in the seats only with one side per live.
        for (BattleView::Seat *s : seats)
            EXPECT_EQ(s->params().score.has_value(), c.multiBar);
        // The own live is already on the stage, so four seats need three feeds.
        EXPECT_EQ(b->state.feedIds().size(), c.seats - 1);
    }
    // One live against one without team totals: the bar reads the two lives' own scores.
    auto duel = build(battleOf({seatOf(1, -1, 10), seatOf(2, -1, 30)}));
    ASSERT_TRUE(duel->stage->bar());
    // The accessible name carries both totals, own side first, so they can be read without looking
    // at pixels.
    EXPECT_EQ(duel->stage->bar()->accessibleName(), "10:30");
}

TEST(BattleStageView, EmptySecondSeatTapsAndResults)
{
    ManualTimers timers;
    {
        // The opponent has not accepted: a dark seat without name and no peer.
        auto b = build(battleOf({seatOf(1), seatOf(2, -1, 0, "INVITED")}));
        EXPECT_TRUE(b->stage->findChild<QWidget *>("seatEmpty"));
        EXPECT_TRUE(b->state.feedIds().isEmpty());
        // The invited live keeps its seat, so the split stays at two even though nothing is
        // fetched for it.
        EXPECT_EQ(b->stage->seats().size(), 2);
    }
    {
        // The other live's seat leads to that live; it shows a spinner while its preview connects.
        auto b = build(battleOf({seatOf(1), seatOf(2)}));
        EXPECT_TRUE(b->stage->findChild<QWidget *>("seatConnecting"));
        QWidget *other = b->stage->findChild<QWidget *>("otherSeat");
        ASSERT_TRUE(other);
        QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
        // The record held the number 2; the callback hands over the id as a string.
        EXPECT_EQ(b->others, QStringList({"2"}));
    }
    {
        QJsonObject battle = battleOf({seatOf(1, -1, 50), seatOf(2, -1, 20), seatOf(3, -1, 10)}, "SOLO", "RESULT");
        // Qt's JSON containers are values: the array and each member are copies, so a change
        // reaches the battle only when the member is put back in the array and the array back in
        // the battle.
        QJsonArray members = battle["members"].toArray();
        for (int i = 0; i < 3; ++i) {
            QJsonObject m = members[i].toObject();
            m.insert("place", i + 1);
            members[i] = m;
        }
        battle.insert("members", members);
        battle.insert("winner", "1");
        auto b = build(battle);
        QStringList texts;
        // The places 1, 2 and 3 follow the seats' order; the first one reads as a victory instead
        // of a place.
        for (BattleView::Seat *s : b->stage->seats())
            texts << s->resultText();
        EXPECT_EQ(texts, QStringList({"VITÓRIA", "2º LUGAR", "3º LUGAR"}));
        EXPECT_EQ(b->stage->clockShown(), "Fim");
        ASSERT_TRUE(dynamic_cast<BattleView::MultiScoreBar *>(b->stage->bar()));
        // The ended battle keeps the bar in its urgent look, though no time is counting down.
        EXPECT_TRUE(dynamic_cast<BattleView::MultiScoreBar *>(b->stage->bar())->urgent());
    }
}

TEST(BattleStageView, GuestsJoinTheirSeatsOnlyWithTwoLives)
{
    ManualTimers timers;
    const QJsonObject two = battleOf({seatOf(1), seatOf(2)});
    {
        auto b = build(two, {400, 800}, 1);
        // One guest: the tile stands under its seat, equal halves, and the stage grows to factor 1.
        EXPECT_EQ(b->stage->stageHeight(), 368);
        QList<GuestTile *> tiles = b->stage->findChildren<GuestTile *>();
        ASSERT_EQ(tiles.size(), 1);
        EXPECT_TRUE(tiles[0]->isVisible());
        // 368 pixels less a gap of 2 leave 183 for each half; one pixel of rounding is allowed.
        EXPECT_NEAR(tiles[0]->height(), (368 - 2) / 2.0, 1);
    }
    {
        // The guests are filed under "2", the other live's id, so they belong to the second seat.
        auto b = build(two, {400, 800}, 0, {{"2", guestsOf("2", 3)}});
        EXPECT_EQ(b->stage->findChildren<QWidget *>("theirGuest").size(), 3);
        EXPECT_TRUE(b->state.hasTheirFeeds());
        EXPECT_EQ(b->state.theirFeeds().ids().size(), 3);
    }
    for (const QSize screen : {QSize(400, 800), QSize(1280, 800)}) {
        // Three guests float over their seat inside its edges, on a phone-shaped and on a wide window.
        auto b = build(two, screen, 0, {{"2", guestsOf("2", 3)}});
        const QWidget *seat = b->stage->findChild<QWidget *>("otherSeat");
        ASSERT_TRUE(seat);
        // Seat and tiles may have different parents, so both are mapped to the stage before they
        // are compared.
        const QRect inside(seat->mapTo(b->stage, QPoint(0, 0)), seat->size());
        const QList<QWidget *> tiles = b->stage->findChildren<QWidget *>("theirGuest");
        ASSERT_EQ(tiles.size(), 3);
        for (const QWidget *t : tiles) {
            // The seat is shrunk by 5 pixels at the sides and bottom, and by 33 at the top where
            // the name is, before the tile must fit in it.
            const QRect r(t->mapTo(b->stage, QPoint(0, 0)), t->size());
            // Inside the seat and clear of its name pill.
            EXPECT_TRUE(inside.adjusted(5, 33, -5, -5).contains(r)) << screen.width() << " " << r.y() << " " << r.height();
            // Tiles are upright, 4 high to 3 wide, such as 80 by 60. The tolerance covers rounding
            // to whole pixels.
            EXPECT_NEAR(double(r.height()) / r.width(), 4.0 / 3, 0.05);
        }
    }
    {
        // With two other lives nobody's guests are watched.
        auto b = build(battleOf({seatOf(1), seatOf(2), seatOf(3)}), {400, 800}, 2, {{"2", guestsOf("2", 3)}});
        // Guests are handed in for both sides here, so their absence comes from the number of
        // lives and not from missing data.
        EXPECT_TRUE(b->stage->findChildren<QWidget *>("theirGuest").isEmpty());
        // The stage may either drop the own tiles or keep them hidden; both are accepted.
        EXPECT_TRUE(b->stage->findChildren<GuestTile *>().isEmpty() ||
                    !b->stage->findChildren<GuestTile *>().first()->isVisible());
        EXPECT_TRUE(b->state.theirFeeds().ids().isEmpty());
    }
}

// There are no expectations here: the test passes when building, ticking and painting survive
// wrong types, absurd scores and missing keys.
TEST(BattleStageView, MalformedRecordsNeverBreakTheStage)
{
    ManualTimers timers;
    // Scores this large fit no integer type, and with opposite signs they cancel to zero when
    // added, which would upset a careless share of the bar.
    QJsonObject repeated = battleOf({seatOf(1, -1, 1e300), seatOf(2, -1, -1e300)});
    repeated.insert("now", "not a date");
    repeated.insert("endsAt", QJsonArray{1});
    repeated.insert("teams", QJsonArray{"x", QJsonObject{{"team", "y"}, {"score", 1e300}}});
    QJsonArray members = repeated["members"].toArray();
    members.append("junk");
    members.append(QJsonObject{{"status", "ACCEPTED"}, {"streamer", 5}, {"top", QJsonArray{1, QJsonObject{{"user", 3}}}}});
    repeated.insert("members", members);
    // Starts from an empty list because guestsOf gives each guest a new id, while this case needs
    // the same guest three times.
    GuestsState same = guestsOf("2", 0);
    same.guests << GuestInfo(guestMap(7)) << GuestInfo(guestMap(7)) << GuestInfo(guestMap(7));
    // The second record has no keys at all, and the third has a number where the member list
    // belongs.
    for (const QJsonObject &battle : {repeated, QJsonObject(), QJsonObject{{"members", 3}}}) {
        auto b = build(battle, {360, 740}, 3, {{"2", same}});
        // The tick is called by hand, so the clock code meets the bad dates now; the grab then
        // forces a paint with the same data.
        b->stage->tick();
        b->stage->grab();
    }
}

TEST(BattleStageView, Screenshots)
{
    if (qEnvironmentVariableIsEmpty("ZOMLY_SHOTS"))
        GTEST_SKIP() << "set ZOMLY_SHOTS to a folder to write the screenshots";
    ManualTimers timers;
    const QString dir = qEnvironmentVariable("ZOMLY_SHOTS");
    QDir().mkpath(dir);
    // Takes the member by value and returns the changed copy, so it can wrap a seat inside the
    // table below. Coins fall by 200 a user: 900, 700, 500 for three.
    auto topped = [](QJsonObject m, int users) {
        QJsonArray top;
        for (int i = 0; i < users; ++i)
            top.append(QJsonObject{{"user", QJsonObject{{"id", 70 + i}, {"nickname", QStringLiteral("Fã %1").arg(i)}}},
                                   {"coins", 900 - i * 200}});
        m.insert("top", top);
        return m;
    };
    // The result record is finished in the block below, because places, the best gifter and the
    // winner are not among the helpers' arguments.
    QJsonObject result = battleOf({seatOf(1, -1, 1200), seatOf(2, -1, 800)}, "SOLO", "RESULT");
    {
        QJsonArray ms = result["members"].toArray();
        QJsonObject a = ms[0].toObject(), c = ms[1].toObject();
        a.insert("place", 1);
        a.insert("mvp", QJsonObject{{"user", QJsonObject{{"nickname", "Fã 0"}}}});
        c.insert("place", 2);
        result.insert("members", QJsonArray{a, c});
        result.insert("winner", "1");
    }
    const struct
    {
        const char *name;
        QJsonObject battle;
        int ownGuests, theirGuests;
    } shots[] = {
        {"battle-2-1guest", battleOf({topped(seatOf(1, -1, 1200), 2), topped(seatOf(2, -1, 300), 1)}), 1, 0},
        {"battle-2-3guests", battleOf({seatOf(1, -1, 40), seatOf(2, -1, 60)}), 0, 3},
        {"battle-3-solo", battleOf({topped(seatOf(1, -1, 900), 3), seatOf(2, -1, 100), seatOf(3)}), 0, 0},
        {"battle-3-teams", battleOf({seatOf(1, 0), seatOf(2, 1), seatOf(3, 1)}, "TEAMS"), 0, 0},
        {"battle-4", battleOf({seatOf(1, -1, 5), seatOf(2, -1, 50), seatOf(3, -1, 500), seatOf(4, -1, 5000)}), 0, 0},
        {"battle-result", result, 0, 0},
    };
    for (const auto &s : shots)
        for (const auto &[size, tag] : {std::pair{QSize(360, 740), QString("narrow")}, std::pair{QSize(900, 720), QString("wide")}}) {
            QJsonObject battle = s.battle;
            // Both stamps come from one instant, so they stay exactly 95 seconds apart whenever
            // the pictures are taken.
            const QDateTime now = QDateTime::currentDateTimeUtc();
            battle.insert("now", now.toString(Qt::ISODate));
            battle.insert("endsAt", now.addSecs(95).toString(Qt::ISODate));
            QMap<QString, GuestsState> others;
            if (s.theirGuests)
                others.insert("2", guestsOf("2", s.theirGuests));
            auto b = build(battle, size, s.ownGuests, others);
            // build() made the host 600 high; fitting it to the stage leaves no empty strip in the
            // picture.
            b->host->resize(size.width(), b->stage->totalHeight());
            // Gives running animations time to settle before the picture is taken.
            QTest::qWait(800);
            ASSERT_TRUE(b->host->grab().save(dir + "/" + s.name + "-" + tag + ".png"));
        }
}
