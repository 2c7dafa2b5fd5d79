// The guest stage: tiles in each presence, free seats, the grid, side and talk layouts, the speaking
// ring, and the guests' menus and invitation.
#include "Navigator.h"
#include "RootHost.h"
#include "component/Guests/GuestDialogs.h"
#include "component/Guests/GuestStage.h"
#include "component/Guests/GuestViews.h"
#include "component/Guests/SpeakingRing.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Chrome.h"
#include "util/I18n.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/TestUtil.h"

namespace {

// The username is the nickname in lower case, which is why the card of "Marina" is later expected
// to show "@marina".
QJsonObject user(int id, const QString &nick)
{
    return QJsonObject{{"id", id}, {"nickname", nick}, {"username", nick.toLower()}};
}

// Builds the record of a present guest with mic and camera on, then lays the entries of extra over
// it. QJsonObject::insert replaces the value of an existing key, so {"status", "ACCEPTED"} takes
// the place of "ACTIVE". A key can be changed this way but not taken out; a test that needs one
// missing has to remove it afterwards.
QJsonObject guestMap(int id, const QString &nick, QJsonObject extra = {})
{
    QJsonObject g{{"user", user(id, nick)}, {"status", "ACTIVE"}, {"mic", true}, {"cam", true}, {"tier", "small"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        g.insert(it.key(), it.value());
    return g;
}

// Guests get the ids 100, 101 and so on in list order, and tests rely on those numbers. The
// entries of extra go in last, so they can replace the defaults too: {{"max", 2}} with two guests
// makes a full stage.
GuestsState stateOf(const QString &layout, int guests, QJsonObject extra = {})
{
    QJsonArray list;
    for (int i = 0; i < guests; ++i)
        list.append(guestMap(100 + i, QStringLiteral("Guest%1").arg(i)));
    QJsonObject r{{"liveId", "9001"}, {"layout", layout}, {"guests", list}, {"max", 8}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return GuestsState(r);
}

// A plain widget standing for a video picture.
QWidget *fakeVideo(QColor c = QColor(40, 120, 220))
{
    auto *w = new QWidget;
    // A plain child widget does not paint its palette background unless this is set, and the
    // colour checks would then see the tile instead of the picture.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    return w;
}

// The caller owns the returned tile, which has no parent. It comes back resized and shown, so that
// its child widgets can be inspected and grabbed at the wanted size.
GuestTile *tileFor(const GuestInfo &g, GuestStage::TileInputs in, QSize size)
{
    auto *t = new GuestTile(GuestStage::guestTile(g, in));
    t->resize(size);
    t->show();
    // Delivers the pending resize, layout and show events before the caller measures or grabs the
    // tile.
    QCoreApplication::processEvents();
    return t;
}

// Whether some pixel of the rectangle is near the colour.
bool hasColour(const QImage &img, QRect area, QColor want, int tolerance = 40)
{
    // Clipping keeps pixelColor inside the image. A rectangle wholly outside becomes empty, the
    // loops do not run and the answer is false.
    area = area.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The distance is the sum of the three channel differences and must be below the
            // tolerance. With 40, a pixel off by 13 in each channel matches (39), and one off by
            // 14 does not (42).
            if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) <
                tolerance)
                return true;
        }
    return false;
}

// An unweighted channel sum from 0 to 765, enough to tell which of two pixels is darker.
int brightness(QColor c) { return c.red() + c.green() + c.blue(); }

} // namespace

// Runs each presence through GuestStage::guestTile and compares picture, avatar and notice. An
// away guest loses the picture while a reconnecting one keeps it, and at 120 x 160 the notice has
// a title but no second line.
TEST(GuestTiles, PresenceFormsFollowTheRecordAndTheTileSize)
{
    struct Case
    {
        const char *name;
        QJsonObject extra;
        QSize size;
        bool video;
        bool shows;        // the picture is shown
        QString notice;    // title of the notice, empty for none
        QString line;      // second line of a full notice
    };
    const QList<Case> cases{
        {"away with video", {{"away", true}}, {160, 200}, true, false, I18n::t("Volta logo"), I18n::t("Saiu do app por um instante.")},
        {"away small", {{"away", true}}, {120, 160}, true, false, I18n::t("Volta logo"), {}},
        {"reconnecting large", {{"reconnecting", true}}, {160, 200}, true, true, I18n::t("Problema na conexão"),
         I18n::t("Tentando reconectar...")},
        {"reconnecting small", {{"reconnecting", true}}, {120, 160}, true, true, I18n::t("Reconectando..."), {}},
        {"present", {}, {160, 200}, true, true, {}, {}},
        {"camera off", {{"cam", false}}, {160, 200}, false, false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GuestInfo g(guestMap(1, "Ana", c.extra));
        GuestStage::TileInputs in;
        // The away cases are handed a picture on purpose: the tile has to hide it because of the
        // record, not because none was given. The camera-off case gets no picture at all.
        in.video = c.video && g.showsVideo() ? fakeVideo() : (c.video && g.away ? fakeVideo() : nullptr);
        std::unique_ptr<GuestTile> t(tileFor(g, in, c.size));
        EXPECT_EQ(t->videoShows(), c.shows);
        // Avatar and picture exclude each other: a tile has an avatar exactly when no picture
        // shows.
        EXPECT_EQ(t->avatar() != nullptr, !c.shows);
        if (c.notice.isEmpty()) {
            EXPECT_EQ(t->notice(), nullptr);
            continue;
        }
        // The cast gives null both for a missing notice and for a widget of another type, so the
        // assertion below covers both before n is used.
        auto *n = qobject_cast<PresenceNotice *>(t->notice());
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->title(), c.notice);
        EXPECT_EQ(n->line(), c.line);
        // The 45 % dark layer: a corner darker than the same tile without a notice.
        const QImage img = t->grab().toImage();
        // The reference tile has the same size and no picture, so it shows the avatar form without
        // the dark layer.
        GuestStage::TileInputs plain;
        std::unique_ptr<GuestTile> bare(tileFor(GuestInfo(guestMap(1, "Ana")), plain, c.size));
        const QImage ref = bare->grab().toImage();
        // Compared only when the picture is hidden. With a picture on show, the pixel would come
        // from the fake video and not from the background the reference tile has, and the
        // comparison would mean nothing.
        if (!c.shows) {
            EXPECT_LT(brightness(img.pixelColor(3, 40)), brightness(ref.pixelColor(3, 40)));
        }
    }
}

TEST(GuestTiles, AvatarSizeSpinnerMicAndOwnTile)
{
    // The three results fit 0.44 of the shorter side, kept between 26 and 96: 150 gives 66, 300
    // would give 132 and is cut to 96, and 50 would give 22 and is raised to 26.
    EXPECT_DOUBLE_EQ(GuestTile::avatarSizeFor({300, 400}), 96);
    EXPECT_DOUBLE_EQ(GuestTile::avatarSizeFor({50, 200}), 26);
    EXPECT_DOUBLE_EQ(GuestTile::avatarSizeFor({200, 150}), 66);
    {
        std::unique_ptr<GuestTile> t(tileFor(GuestInfo(guestMap(1, "Ana", {{"cam", false}})), {}, {300, 400}));
        ASSERT_NE(t->avatar(), nullptr);
        EXPECT_EQ(t->avatar()->width(), 96);
    }
    // Not yet "ACTIVE": waiting (a spinner); one's own tile never waits and has no presence.
    const GuestInfo accepted(guestMap(2, "Bia", {{"status", "ACCEPTED"}, {"away", true}}));
    EXPECT_TRUE(GuestStage::guestTile(GuestInfo(guestMap(2, "Bia", {{"status", "ACCEPTED"}})), {}).waiting);
    GuestStage::TileInputs own;
    own.own = true;
    own.ownMic = true;
    const GuestTile::Params mine = GuestStage::guestTile(accepted, own);
    EXPECT_FALSE(mine.waiting);
    // The record says away, so a missing notice proves that the own flag overrides the presence in
    // the record.
    EXPECT_FALSE(mine.notice.has_value());
    EXPECT_EQ(mine.label, I18n::t("Você"));
    // Coins only outside a battle; a compact battle tile is outlined with radius 8.
    GuestStage::TileInputs battle;
    // The record used here does carry 50 coins, so their absence from the parameters comes from
    // the battle flag.
    battle.battle = true;
    battle.compact = true;
    const GuestTile::Params b = GuestStage::guestTile(GuestInfo(guestMap(3, "Caio", {{"coins", 50}})), battle);
    EXPECT_FALSE(b.coins.has_value());
    EXPECT_TRUE(b.outline);
    EXPECT_EQ(b.radius, 8);

    // Mic absent from the record: the red mic-off mark in the name pill.
    QJsonObject noMic = guestMap(4, "Davi");
    // The key is removed rather than set to false, because a record without "mic" has to count as
    // muted.
    noMic.remove("mic");
    std::unique_ptr<GuestTile> muted(tileFor(GuestInfo(noMic), {}, {160, 200}));
    std::unique_ptr<GuestTile> talking(tileFor(GuestInfo(guestMap(4, "Davi")), {}, {160, 200}));
    // The area starts 5 pixels from the left and ends 5 above the bottom of the 200-high tile: 22
    // high, from row 173 to 194.
    const QRect pill(5, 200 - 5 - 22, 40, 22);
    EXPECT_TRUE(hasColour(muted->grab().toImage(), pill, QColor(0xFF7B86)));
    // The same area of a tile with the mic on must lack the red, otherwise the check above could
    // be met by some other part of the drawing.
    EXPECT_FALSE(hasColour(talking->grab().toImage(), pill, QColor(0xFF7B86)));
}

TEST(GuestTiles, OurDrawingGradientBorderSpeakingFrameAndSeats)
{
    // The parameters are filled by hand, without GuestStage::guestTile, so only the drawing of the
    // tile is tested here.
    GuestTile::Params p;
    p.user = user(1, "Ana");
    p.bottomLine = QColor(0xFF2D55);
    GuestTile t(p);
    t.resize(160, 200);
    t.show();
    QCoreApplication::processEvents();
    const QImage img = t.grab().toImage();
    // The gradient runs from #241328 at the top-left to #0D0A16 at the bottom-right; the border is red.
    EXPECT_TRUE(hasColour(img, QRect(0, 0, 3, 3), QColor(0x24, 0x13, 0x28), 12));
    EXPECT_TRUE(hasColour(img, QRect(150, 150, 8, 8), QColor(0x0D, 0x0A, 0x16), 20));
    // Rows 198 and 199 are the last two of the 200-high tile, where the coloured bottom line lies.
    // QColor ignores the alpha bits of such a number, so the wanted colour is opaque.
    EXPECT_TRUE(hasColour(img, QRect(80, 198, 2, 2), QColor(0xFF2D55), 12));

    // Speaking over a picture: a green frame at the edge.
    GuestTile::Params sp;
    sp.user = user(2, "Bia");
    // This blue is far from the frame's green: the channel differences are 26, 209 and 43,
    // together 278 against a tolerance of 30. A match can therefore not come from the picture.
    sp.video = fakeVideo(QColor(20, 20, 200));
    sp.speaking = true;
    GuestTile s(sp);
    s.resize(160, 200);
    s.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(hasColour(s.grab().toImage(), QRect(0, 100, 3, 1), QColor(0x2EE59D), 30));

    // A free seat without an action is drawn and ignores taps.
    int taps = 0;
    // An empty callback makes the seat untappable. Both seats are clicked below, yet the count
    // must end at 1, which is the click on the open one.
    EmptySeat idle(I18n::t("Vaga livre"), true, {});
    EmptySeat open(I18n::t("Pedir para entrar"), true, [&] { ++taps; });
    for (EmptySeat *e : {&idle, &open}) {
        e->resize(68, 90);
        e->show();
        QCoreApplication::processEvents();
        QTest::mouseClick(e, Qt::LeftButton);
    }
    EXPECT_FALSE(idle.tappable());
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(hasColour(idle.grab().toImage(), QRect(0, 55, 68, 30), QColor(0xA8A0B4), 40));
}

// Checks how many places a grid makes, who fills them, and the exact pixel geometry of the cells.
TEST(GuestLayouts, GridsPlaceHostGuestsAndFreeSeats)
{
    struct Case
    {
        QString layout;
        int guests;
        int places;
        int guestTiles;
    };
    // The host takes one place, so GRID6 shows 5 of 7 guests and GRID9 shows 8 of 1000. The
    // unsupported sizes 3 and 100000000 both fall back to 4 places, which keeps a huge number in
    // the layout name from creating that many cells.
    const QList<Case> cases{
        {"GRID2", 0, 2, 0},  {"GRID4", 1, 4, 1},    {"GRID6", 7, 6, 5},           {"GRID9", 8, 9, 8},
        {"GRID3", 1, 4, 1},  {"GRID9", 1000, 9, 8}, {"GRID100000000", 2, 4, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout.toStdString() + " with " + std::to_string(c.guests));
        const GuestsState s = stateOf(c.layout, c.guests);
        int made = 0;
        QStringList ids;
        // The host and the guest tiles are plain widgets here, so that free seats can be told
        // apart by their type when the cells are counted.
        GuestGrid grid(s, new QWidget, [&](const GuestInfo &g) {
            ++made;
            ids << g.id();
            return new QWidget;
        }, [] { return new EmptySeat("x", false, {}); });
        EXPECT_EQ(grid.places(), c.places);
        EXPECT_EQ(grid.cells().size(), c.places);
        EXPECT_EQ(made, c.guestTiles);
        if (c.guests > 0) {
            // Guests are placed in record order, beginning with the first one, whose id is 100.
            EXPECT_EQ(ids.first(), "100");
        }
        int seats = 0;
        for (QWidget *w : grid.cells())
            seats += qobject_cast<EmptySeat *>(w) != nullptr;
        // What remains after the host and the guest tiles is filled with free seats: GRID4 with
        // one guest has 4 - 1 - 1 = 2.
        EXPECT_EQ(seats, c.places - 1 - c.guestTiles);
    }
    // GRID6: the host two thirds wide in the upper two thirds, two beside it, three below.
    const QList<QRect> six = GuestGrid::cellsFor(6, {402, 302});
    // Stops the test before the indexing below if the list has another length.
    ASSERT_EQ(six.size(), 6);
    // Of 402 pixels, two gaps of 2 leave 398, or 132 whole pixels for each of three columns. The
    // host spans two columns and the gap between them: 2 * 132 + 2 = 266. In height, 302 gives 99
    // a row and 2 * 99 + 2 = 200.
    EXPECT_EQ(six[0], QRect(0, 0, 266, 200));
    EXPECT_EQ(six[1].left(), 268);
    // QRect::bottom() is the last row inside the rectangle, so a distance of 3 means a gap of 2
    // pixels.
    EXPECT_EQ(six[2].top(), six[1].bottom() + 3);
    EXPECT_EQ(six[3].top(), 202);
    // The last column must reach the final pixel, 401, so the pixels left over by the whole-number
    // division do not leave a strip at the edge.
    EXPECT_EQ(six[5].right(), 401);
    const QList<QRect> four = GuestGrid::cellsFor(4, {402, 402});
    // Two columns share 402 - 2 = 400 pixels, so each cell is 200 and the second one starts at
    // 202.
    EXPECT_EQ(four[1], QRect(202, 0, 200, 200));
    EXPECT_EQ(four[2], QRect(0, 202, 200, 200));
    // Heights on a 400 x 800 screen.
    EXPECT_EQ(GuestGrid::heightFor(9, 400, 800), 408);
    EXPECT_EQ(GuestGrid::heightFor(2, 400, 800), 312);
    // On a wide screen the height stays near half of the screen height, 561 of 1080, instead of
    // growing with the 1920 of width.
    EXPECT_EQ(GuestGrid::heightFor(4, 1920, 1080), 561);
}

TEST(GuestLayouts, SideColumnOverflowAndWidths)
{
    // The widths fit 17 percent of the screen, cut to whole pixels and kept between 56 and 68: 380
    // gives 64.6 and so 64, 300 would give 51 and 1920 would give 326.
    EXPECT_EQ(GuestSide::widthFor(300), 56);
    EXPECT_EQ(GuestSide::widthFor(1920), 68);
    EXPECT_EQ(GuestSide::widthFor(380), 64);
    struct Case
    {
        int guests;
        int tiles;
        QString more;
        bool seat;
    };
    // The column holds at most three tiles and counts the rest in the pill: 5 guests give "+2" and
    // 1000 give "+997". Three guests leave no free seat although the stage allows 8, so the seat
    // also depends on room in the column.
    const QList<Case> cases{{5, 3, "+2", false}, {1, 1, {}, true}, {3, 3, {}, false}, {1000, 3, "+997", false}};
    QWidget screen;
    screen.resize(400, 800);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.guests);
        const GuestsState s = stateOf("SIDE", c.guests);
        GuestSide side(&screen, s, [](const GuestInfo &) { return new QWidget; }, new EmptySeat("x", true, {}), [] {});
        EXPECT_EQ(side.tiles().size(), c.tiles);
        EXPECT_EQ(side.emptySeat() != nullptr, c.seat);
        // A missing pill is compared as an empty string, which lets one check cover the cases with
        // and without overflow.
        EXPECT_EQ(side.morePill() ? side.morePill()->accessibleName() : QString(), c.more);
        if (side.morePill()) {
            // The pill shows two avatars however many guests it stands for, 2 as well as 997.
            EXPECT_EQ(side.morePill()->findChildren<Avatar *>().size(), 2);
            EXPECT_EQ(side.morePill()->width(), side.width());
        }
        const int w = GuestSide::widthFor(400);
        // A tile is 4/3 of the width high with 5 below it, and the pill adds 33. At a width of 68,
        // five guests need 33 + 3 * (90 + 5) = 318, and one guest with a free seat needs 95 + 90 =
        // 185.
        EXPECT_EQ(side.sizeHint().height(), (c.more.isEmpty() ? 0 : 33) + c.tiles * (w * 4 / 3 + 5) + (c.seat ? w * 4 / 3 : 0));
    }
    // A full stage leaves out the free seat.
    const GuestsState full = stateOf("SIDE", 2, {{"max", 2}});
    // Two guests would leave room in the column, so only the limit of 2 in the record can explain
    // the missing seat.
    GuestSide side(&screen, full, [](const GuestInfo &) { return new QWidget; }, new EmptySeat("x", true, {}), [] {});
    EXPECT_EQ(side.emptySeat(), nullptr);
}

TEST(GuestLayouts, TalkStageSeatsAndViewChoice)
{
    struct Case
    {
        int guests;
        QJsonObject extra;
        int seats;
        int size;
    };
    // The wished number of seats is capped, 1e9 becoming 24, but there are never fewer seats than
    // guests: 1000 guests keep 1000 seats despite a wish for 4. Seats measure 54 when there are 8
    // and 44 in the larger cases.
    const QList<Case> cases{{3, {}, 8, 54},
                            {10, {}, 10, 44},
                            {2, {{"seats", 1e9}}, 24, 44},
                            {1000, {{"seats", 4}}, 1000, 44}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.guests);
        const GuestsState s = stateOf("TALK", c.guests, c.extra);
        TalkStage::Params p;
        p.host = user(9, "Host");
        p.freeText = I18n::t("Entrar");
        TalkStage stage(s, p);
        EXPECT_EQ(stage.seats(), c.seats);
        EXPECT_EQ(stage.seatSize(), c.size);
        stage.resize(400, 500);
        stage.show();
        QCoreApplication::processEvents();
        // Only the rows that fit are made.
        EXPECT_LE(stage.seatViews().size(), 24);
        int free = 0;
        for (QWidget *w : stage.seatViews())
            free += w->objectName() == u"talkFree";
        // With 8 seats and 3 guests, 5 must be free. The larger cases are left out because not
        // every seat need have a view there.
        if (c.guests == 3) {
            EXPECT_EQ(free, 5);
        }
    }
    // Every guest in a seat, whatever its status; a tap names the guest, a free seat asks.
    QJsonArray list{guestMap(1, "Ana"), guestMap(2, "Bia", {{"status", "ACCEPTED"}, {"mic", false}})};
    const GuestsState s(QJsonObject{{"liveId", "9001"}, {"layout", "TALK"}, {"guests", list}});
    QStringList tapped;
    int asked = 0;
    TalkStage::Params p;
    p.host = user(9, "Host");
    // The host has no guest record, so g is empty for a tap on the host and the nickname is noted
    // instead.
    p.onUser = [&](const QJsonObject &u, const std::optional<GuestInfo> &g) {
        tapped << (g ? g->id() : QStringLiteral("host:") + u.value("nickname").toString());
    };
    p.onFree = [&] { ++asked; };
    // Guest 2 is muted and only accepted, yet its ring has to pulse: this set decides who speaks,
    // not the record's "mic".
    p.speaking = {"2"};
    p.presenceOf = [](const QString &id) -> std::optional<QString> {
        // The explicit optional in the first branch is needed, since a QString and std::nullopt
        // have no common type for the conditional.
        return id == u"1" ? std::optional<QString>(QStringLiteral("away")) : std::nullopt;
    };
    TalkStage stage(s, p);
    stage.resize(400, 600);
    stage.show();
    QCoreApplication::processEvents();
    // The clicks below index up to seat 5, so the views must exist first. This record has neither
    // "seats" nor "max", and 8 seats are still expected.
    ASSERT_GE(stage.seatViews().size(), 8);
    QTest::mouseClick(stage.seatViews()[1], Qt::LeftButton);
    // With two guests, seats 0 and 1 are taken and seat 5 is free. Its tap must raise asked and
    // leave tapped unchanged.
    QTest::mouseClick(stage.seatViews()[5], Qt::LeftButton);
    QTest::mouseClick(stage.hostBlock(), Qt::LeftButton);
    EXPECT_EQ(tapped, (QStringList{"2", "host:Host"}));
    EXPECT_EQ(asked, 1);
    auto rings = stage.seatViews()[1]->findChildren<SpeakingRing *>();
    ASSERT_EQ(rings.size(), 1);
    EXPECT_TRUE(rings[0]->active());
    EXPECT_TRUE(rings[0]->pulsing());
    // A silent guest's seat has a ring as well, only without the pulse, so a change of speaker
    // needs no new widget.
    EXPECT_FALSE(stage.seatViews()[0]->findChildren<SpeakingRing *>()[0]->pulsing());

    // Which view each layout asks for.
    using V = GuestStage::View;
    // Guests bring up the side view even in SOLO, which shows nothing when there are none. A
    // battle outranks the layout, and without a state there is no view.
    EXPECT_EQ(GuestStage::viewOf(stateOf("SOLO", 2), false), V::Side);
    EXPECT_EQ(GuestStage::viewOf(stateOf("SOLO", 0), false), V::None);
    EXPECT_EQ(GuestStage::viewOf(stateOf("GRID4", 0), true), V::Battle);
    EXPECT_EQ(GuestStage::viewOf(stateOf("TALK", 0), false), V::Talk);
    EXPECT_EQ(GuestStage::viewOf(std::nullopt, false), V::None);
}

TEST(GuestLayouts, SpeakingRingPulses)
{
    auto *child = new QWidget;
    child->setFixedSize(40, 40);
    SpeakingRing ring(false, child);
    EXPECT_FALSE(ring.pulsing());
    // The ring leaves 11 pixels on each side of the 40-pixel child, 40 + 2 * 11 = 62, which is
    // just the widest spread checked below. A smaller margin would clip the pulse at its peak.
    EXPECT_EQ(ring.size(), QSize(62, 62));
    ring.setActive(true);
    EXPECT_TRUE(ring.pulsing());
    ring.setActive(false);
    EXPECT_FALSE(ring.pulsing());
    EXPECT_DOUBLE_EQ(SpeakingRing::outerSpread(1), 11);
    EXPECT_DOUBLE_EQ(SpeakingRing::outerOpacity(1), 0.1);
    ring.setActive(true);
    // Holds the pulse at its start so that the grabbed pixel does not depend on how far the
    // animation has run. The child begins at row 11, so the ring of 3 fills rows 8 to 10 and the
    // check looks at row 9, above the child's middle.
    ring.holdPulse(0);
    ring.show();
    QCoreApplication::processEvents();
    const QImage img = ring.grab().toImage();
    // The opaque ring of 3 just outside the child.
    EXPECT_TRUE(hasColour(img, QRect(31, 9, 1, 1), QColor(0x2EE59D), 30));
}

TEST(GuestDialogs, MenusOfferWhatTheirRulesAllow)
{
    // Compares rows by their choice key, which stays the same in every language, unlike the
    // translated label.
    const auto labels = [](const QList<MenuRow> &rows) {
        QStringList out;
        for (const MenuRow &r : rows)
            out << r.choice;
        return out;
    };
    EXPECT_EQ(labels(Guests::guestCardRows(true, true)), (QStringList{"gift", "profile", "remove"}));
    EXPECT_EQ(labels(Guests::guestCardRows(false, false)), (QStringList{"profile"}));
    struct Gift
    {
        QJsonObject extra;
        bool battle;
        bool can;
    };
    // A gift needs an active guest and no battle. Each of the two refused cases breaks just one of
    // these conditions, while "canGift" is set in all three.
    for (const Gift &g : QList<Gift>{{{{"status", "ACTIVE"}}, false, true},
                                     {{{"status", "ACCEPTED"}}, false, false},
                                     {{{"status", "ACTIVE"}}, true, false}}) {
        QJsonObject m = guestMap(1, "Ana", g.extra);
        QJsonObject u = m.value("user").toObject();
        u.insert("canGift", true);
        // toObject() returned a copy, so the changed user has to be put back for the record to
        // carry "canGift".
        m.insert("user", u);
        EXPECT_EQ(Guests::canGiftGuest(GuestInfo(m), g.battle), g.can);
    }
    EXPECT_FALSE(Guests::canGiftGuest(GuestInfo(guestMap(1, "Ana")), false)); // no "canGift"

    // This record has neither "hostMic" nor "hostCam". Missing keys count as allowed, so its menu
    // offers to switch the mic off, while the explicit false below makes it offer to allow it
    // again.
    const GuestInfo allowed(guestMap(1, "Ana"));
    const GuestInfo muted(guestMap(1, "Ana", {{"hostMic", false}, {"hostCam", false}}));
    EXPECT_EQ(labels(Guests::hostGuestMenuRows(allowed, false)), (QStringList{"mic", "cam", "profile", "remove"}));
    // With the second argument true the camera row disappears. That moves the later rows up, so
    // code should go by choice and not by position.
    EXPECT_EQ(labels(Guests::hostGuestMenuRows(allowed, true)), (QStringList{"mic", "profile", "remove"}));
    EXPECT_EQ(Guests::hostGuestMenuRows(allowed, false)[0].label, I18n::t("Desligar microfone"));
    EXPECT_EQ(Guests::hostGuestMenuRows(muted, false)[0].label, I18n::t("Liberar microfone"));
    EXPECT_EQ(Guests::hostGuestMenuRows(muted, false)[1].label, I18n::t("Liberar câmera"));
    EXPECT_EQ(Guests::hostGuestMenuRows(allowed, true).last().label, I18n::t("Tirar da janelinha"));
    // The third argument likewise drops the camera row and changes the wording of the leave row.
    EXPECT_EQ(labels(Guests::guestSelfRows(true, true, true)), (QStringList{"mic", "leave"}));
    EXPECT_EQ(Guests::guestSelfRows(true, true, true).last().label, I18n::t("Sair da conversa"));
    EXPECT_EQ(Guests::guestSelfRows(false, false, false)[0].label, I18n::t("Ligar microfone"));
    EXPECT_EQ(Guests::guestSelfRows(false, false, false)[1].label, I18n::t("Ligar câmera"));
}

TEST(GuestDialogs, InvitationDeclinesItselfAfter29Seconds)
{
    std::function<void()> fire;
    int asked = 0;
    // Replaces the real timer: it notes the delay and keeps the callback, so the test can let the
    // 29 seconds run out at once by calling fire().
    Guests::setInviteTimer([&](QObject *, int ms, std::function<void()> fn) {
        asked = ms;
        fire = std::move(fn);
    });
    auto root = test::shownRoot(1);
    Navigator *nav = root->navigator();
    {
        auto answer = Guests::showGuestInvite(nav->top(), QJsonObject{{"nickname", "Bruno"}});
        // The base page counts as depth 1, so depth 2 means that the invitation is open.
        ASSERT_TRUE(test::waitUntil([&] { return nav->depth() == 2; }));
        EXPECT_EQ(asked, 29000);
        // Not dismissible: Escape leaves it open.
        QTest::keyClick(nav, Qt::Key_Escape);
        // Gives a possible dismissal time to happen; without it the unchanged depth would prove
        // little.
        QCoreApplication::processEvents();
        EXPECT_EQ(nav->depth(), 2);
        auto *box = nav->top()->findChild<QWidget *>("guestInvite");
        ASSERT_NE(box, nullptr);
        QStringList texts;
        for (auto *t : box->findChildren<SafeText *>())
            texts << t->text();
        EXPECT_TRUE(texts.contains(I18n::t("Convite para a janelinha")));
        EXPECT_TRUE(texts.contains(I18n::t("{0} chamou você para entrar na live.", {"Bruno"})));
        test::saveShot(*root, "guests", "invitation");
        fire();
        // Running out of time gives the same answer as declining, false.
        EXPECT_FALSE(test::await(std::move(answer)));
    }
    {
        // Opening the second invitation stores its own callback in fire, replacing the one already
        // used.
        auto answer = Guests::showGuestInvite(nav->top(), QJsonObject{{"nickname", "Bruno"}});
        ASSERT_TRUE(test::waitUntil([&] { return nav->depth() == 2; }));
        auto *yes = nav->top()->findChild<QWidget *>("inviteAccept");
        ASSERT_NE(yes, nullptr);
        QTest::mouseClick(yes, Qt::LeftButton);
        EXPECT_TRUE(test::await(std::move(answer)));
        // The time-out of a closed invitation does nothing.
        fire();
        // Only the base page is left, so a late time-out that still closed the top page would show
        // up here.
        EXPECT_EQ(nav->depth(), 1);
    }
    // The installed timer refers to the local variables asked and fire, so it must be taken out
    // before the test ends and they disappear.
    Guests::setInviteTimer({});
    // The streamer's menu and a guest's card: a header with avatar, name and a line under it.
    const GuestInfo g(guestMap(5, "Marina", {{"hostMic", false}}));
    for (int i = 0; i < 2; ++i) {
        // Both sheets answer with a string, so one loop can drive them: first the host's menu,
        // then the guest's card with all its rows.
        auto menu = i == 0 ? Guests::showHostGuestMenu(nav->top(), g, false) : Guests::showGuestCard(nav->top(), g.user, true, true);
        ASSERT_TRUE(test::waitUntil([&] { return nav->depth() == 2; }));
        QCoreApplication::processEvents();
        QStringList texts;
        for (auto *t : nav->top()->findChildren<SafeText *>())
            texts << t->text();
        EXPECT_TRUE(texts.contains(i == 0 ? Guests::guestQualityText(g, false) : QStringLiteral("@marina")));
        test::saveShot(*root, "guests", i == 0 ? "host-menu" : "guest-card");
        nav->top()->findChildren<MenuSheet *>().first()->rowWidgets().first()->setFocus();
        QTest::mouseClick(nav->top()->findChildren<MenuSheet *>().first()->rowWidgets().first(), Qt::LeftButton);
        // The answer is the choice of the clicked first row, "mic" in the host's menu and "gift"
        // in the card.
        EXPECT_EQ(test::await(std::move(menu)), i == 0 ? QStringLiteral("mic") : QStringLiteral("gift"));
    }
}

TEST(GuestDialogs, GuestListShowsEveryoneWithQualityTexts)
{
    const GuestsState none = stateOf("SIDE", 0);
    std::unique_ptr<QWidget> empty(GuestListSheet::build(none, {}));
    QStringList texts;
    for (auto *t : empty->findChildren<SafeText *>())
        texts << t->text();
    // The whole list is compared, not just searched: with no guests the heading with a count of 0
    // is the only text.
    EXPECT_EQ(texts, QStringList{I18n::t("Nas janelinhas ({0})", {0})});

    QJsonArray list{guestMap(1, "Ana"), guestMap(2, "Bia", {{"status", "ACCEPTED"}})};
    const GuestsState two(QJsonObject{{"liveId", "9001"}, {"layout", "SIDE"}, {"guests", list}});
    // Starts at -1 because 0 is a valid index, and a missing call must not look like a tap on the
    // first guest.
    int tapped = -1;
    std::unique_ptr<QWidget> sheet(GuestListSheet::build(two, [&](int i) { tapped = i; }));
    sheet->resize(400, 300);
    sheet->show();
    QCoreApplication::processEvents();
    texts.clear();
    for (auto *t : sheet->findChildren<SafeText *>())
        texts << t->text();
    EXPECT_TRUE(texts.contains(Guests::guestQualityText(two.guests[0], false)));
    EXPECT_TRUE(texts.contains(I18n::t("Ligando a câmera...")));
    auto *row = sheet->findChild<QWidget *>("guestRow-2");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    // The row's object name carries the guest's id, 2, while the callback receives the position in
    // the list, 1.
    EXPECT_EQ(tapped, 1);
}

// Pictures for a person to look at: build/artifacts/guests/.
TEST(GuestShots, EveryLayoutPresenceAndMenu)
{
    const auto guestTiles = [](bool compact) {
        // compact is captured by value because the returned function runs after the outer call has
        // ended.
        return [compact](const GuestInfo &g) {
            GuestStage::TileInputs in;
            in.compact = compact;
            // Even ids get a picture and odd ones an avatar, so each crowd shows both. The red
            // part varies with the id: 100 % 7 is 2 and gives 90, 102 % 7 is 4 and gives 150.
            in.video = g.id().toInt() % 2 == 0 ? fakeVideo(QColor(30 + g.id().toInt() % 7 * 30, 90, 160)) : nullptr;
            // Guest 101 has an odd id, so the speaking form is drawn around an avatar and not a
            // picture.
            in.speaking = g.id() == u"101";
            return new GuestTile(GuestStage::guestTile(g, in));
        };
    };
    // Two widths, six layouts and four crowd sizes give 48 pictures. Eight guests are more than
    // the smaller grids and the side column can hold, so overflow is pictured too.
    for (const int width : {360, 900}) {
        for (const QString layout : {"GRID2", "GRID4", "GRID6", "GRID9", "TALK", "SIDE"}) {
            for (const int n : {0, 1, 3, 8}) {
                QWidget screen;
                screen.setAutoFillBackground(true);
                QPalette pal = screen.palette();
                pal.setColor(QPalette::Window, QColor(0x101018));
                screen.setPalette(pal);
                screen.resize(width, 800);
                const GuestsState s = stateOf(layout, n, {{"host", QJsonObject{{"coins", 12500}}}});
                if (layout == u"SIDE") {
                    // The screen is the parent, so each column is deleted with its screen at the
                    // end of the round.
                    auto *side = new GuestSide(&screen, s, guestTiles(true), new EmptySeat(I18n::t("Pedir para entrar"), true, [] {}),
                                               [] {}, &screen);
                    side->move(width - side->width() - 8, 120);
                    side->resize(side->sizeHint());
                    side->show();
                } else {
                    GuestStage::Inputs in;
                    in.screen = screen.size();
                    in.talkHeightLimit = 500;
                    in.hostTile = [] {
                        GuestTile::Params p;
                        p.user = user(9, "Host");
                        p.video = fakeVideo(QColor(160, 60, 90));
                        p.coins = 12500;
                        return new GuestTile(p);
                    };
                    in.tileOf = guestTiles(false);
                    in.emptyTile = [] { return new EmptySeat(I18n::t("Vaga livre"), false, [] {}); };
                    in.talk.host = user(9, "Host");
                    in.talk.title = "Conversa de sexta à noite";
                    in.talk.freeText = I18n::t("Entrar");
                    in.talk.onFree = [] {};
                    in.talk.speaking = {"9", "101"};
                    // The return type is spelled out because the two return statements have
                    // different types and none could be deduced.
                    in.talk.presenceOf = [](const QString &id) -> std::optional<QString> {
                        if (id == u"102")
                            return QStringLiteral("away");
                        return std::nullopt;
                    };
                    const GuestStage::Piece piece = GuestStage::build(s, in);
                    // None of the layouts reaching this branch may come back without a widget, not
                    // even with no guests.
                    ASSERT_NE(piece.widget, nullptr);
                    piece.widget->setParent(&screen);
                    piece.widget->setGeometry(0, 80, width, piece.height);
                    // setParent() hides a widget, so it has to be shown again after being moved
                    // into the screen.
                    piece.widget->show();
                }
                screen.show();
                QCoreApplication::processEvents();
                EXPECT_TRUE(test::saveShot(screen, "guests", QStringLiteral("%1-%2-w%3").arg(layout).arg(n).arg(width)));
            }
        }
    }
    // Tiles in each presence, large and compact.
    QWidget sheet;
    sheet.resize(920, 320);
    sheet.setAutoFillBackground(true);
    const QList<QJsonObject> forms{{},
                                   {{"away", true}},
                                   {{"reconnecting", true}},
                                   {{"status", "ACCEPTED"}},
                                   {{"mic", false}, {"coins", 4321}}};
    int x = 0;
    for (const QJsonObject &f : forms) {
        const GuestInfo g(guestMap(200 + x, "Marina Duarte", f));
        GuestStage::TileInputs in;
        // Only an active guest who is not away gets a picture, so the away and accepted forms are
        // drawn with avatars.
        in.video = !g.away && g.active() ? fakeVideo(QColor(40, 110, 170)) : nullptr;
        in.plus = x == 0 ? std::optional<GiftPlus>(GiftPlus{150, 1}) : std::nullopt;
        auto *big = new GuestTile(GuestStage::guestTile(g, in), &sheet);
        // Columns are 138 apart and tiles 134 wide, which leaves 4 between them. The fifth ends at
        // 4 * 138 + 4 + 134 = 690, clear of the wide tile at 700.
        big->setGeometry(x * 138 + 4, 4, 134, 200);
        GuestStage::TileInputs small = in;
        // The copied inputs still point to the large tile's picture. A widget can have only one
        // parent, so the compact tile needs a picture of its own.
        small.video = in.video ? fakeVideo(QColor(40, 110, 170)) : nullptr;
        small.compact = true;
        small.plus.reset();
        auto *c = new GuestTile(GuestStage::guestTile(g, small), &sheet);
        c->setGeometry(x * 138 + 4, 214, 64, 85);
        ++x;
    }
    auto *wide = new GuestTile(GuestStage::guestTile(GuestInfo(guestMap(300, "Rui", {{"reconnecting", true}})),
                                                     GuestStage::TileInputs{}),
                               &sheet);
    wide->setGeometry(700, 4, 200, 230);
    sheet.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::saveShot(sheet, "guests", "tiles-presence"));

    // The guest list.
    QJsonArray list{guestMap(1, "Ana"), guestMap(2, "Bia", {{"status", "ACCEPTED"}}), guestMap(3, "Caio", {{"cam", false}})};
    std::unique_ptr<QWidget> guestList(GuestListSheet::build(GuestsState(QJsonObject{{"layout", "SIDE"}, {"guests", list}}), {}));
    // release() ends the unique_ptr's ownership as the list is handed over, so the pointer does
    // not delete a widget that now belongs to DarkWorld's tree.
    DarkWorld world(guestList.release());
    world.resize(420, 320);
    world.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::saveShot(world, "guests", "guest-list"));
}
