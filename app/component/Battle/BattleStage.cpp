/*
 * Draws a battle between live streams as two halves of video seats, with a score bar above and the
 * two sides' top gifters below, and keeps the connections that feed the other lives' pictures.
 * Pure helpers read the JSON battle record: they put the own live first and derive colours, bar
 * shares and merged gifter lists. BattleStageState holds one viewer for each other live with its
 * retries, the offset to the service's clock and the bar shares last drawn. The stage hands it the
 * record first, then builds its widgets from both; the state's changed signal makes it build them
 * anew, while a timer only renews the clock and spinners. Own video and guest tiles are lent by
 * the caller, so a rebuild takes them back before dropping old widgets.
 */
#include "component/Battle/BattleStage.h"

#include "component/FxVideo.h"
#include "component/Guests/GuestViews.h"
#include "component/Level/LevelBadge.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "media/Media.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/LiveMedia.h"
#include "util/LiveTimers.h"
#include "util/ZomlyTheme.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QEasingCurve>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An empty result marks a seat that no live has taken; seatFor tests for it and draws a blank
// avatar there.
QString liveOfMember(const QJsonObject &m) { return LiveParts::textOf(m.value(u"liveId")).value_or(QString()); }

// Adds without wrapping. Two numbers can only overflow when they share a sign, so the sign of b
// alone tells which limit to return: the maximum plus 1 stays the maximum.
qint64 addSaturated(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

// Qt accepts only pixel sizes above zero, so the rounded size is held at 1 or more.
QFont displayFont(double size)
{
    QFont f(ZomlyTheme::displayFamily());
    f.setPixelSize(std::max(1, int(std::round(size))));
    f.setWeight(QFont::Bold);
    return f;
}

QFont figures(double size, int weight)
{
    QFont f = ZomlyTheme::font(size, weight);
    return f;
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// Scales each channel by what is left of it: an amount of 0.25 turns a red of 200 into 150. The
// alpha of the input is dropped and the result is opaque.
QColor towardBlack(const QColor &c, double amount)
{
    return QColor::fromRgbF(float(c.redF() * (1 - amount)), float(c.greenF() * (1 - amount)),
                            float(c.blueF() * (1 - amount)));
}

// The dark background of a seat without picture, holding a centred child.
class SeatBack : public QWidget
{
public:
    // WA_OpaquePaintEvent tells Qt not to clear the widget first, so paintEvent has to cover the
    // whole rectangle, as its first fill does.
    explicit SeatBack(QWidget *parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    QWidget *child = nullptr;
    bool spinner = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Battle::kSeatDark);
        if (spinner) {
            p.setRenderHint(QPainter::Antialiasing);
            // The phase comes from the clock and not from a counter, so the widget stores no
            // animation state: 250 ms into a second gives 0.25, one full turn per second. A
            // repaint has to be asked for from outside.
            const double phase = double(LiveEvents::now() % 1000) / 1000.0;
            Ui::paintSpinner(p, QRectF(width() / 2.0 - 13, height() / 2.0 - 13, 26, 26), Qt::white, 2.5, phase);
        }
    }
    void resizeEvent(QResizeEvent *) override
    {
        // The child is centred only here, so it has to be set before the widget gets its size;
        // otherVideo and seatFor set it right after creating the widget.
        if (child) {
            const QSize s = child->sizeHint();
            child->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
        }
    }
};

// A tap area around a seat of another live.
class TapBox : public QWidget
{
public:
    // Takes the content as its child, stretches it over the whole area and reports a release only
    // when Guests::isTap accepts it. An empty callback makes the box inert.
    TapBox(QWidget *content, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), m_content(content), m_onTap(std::move(onTap))
    {
        content->setParent(this);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_content->setGeometry(rect()); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && Guests::isTap(this, e))
            m_onTap();
    }

private:
    QWidget *m_content;
    std::function<void()> m_onTap;
};

// Places children in equal parts along one axis with a gap.
class Split : public QWidget
{
public:
    // Becomes the parent of the parts, so they are destroyed with it. Their order in the list is
    // their order from left to right or from top to bottom.
    Split(Qt::Orientation o, QList<QWidget *> parts, int gap, QWidget *parent = nullptr)
        : QWidget(parent), m_o(o), m_parts(std::move(parts)), m_gap(gap)
    {
        for (QWidget *w : m_parts)
            w->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int n = int(m_parts.size());
        // The column builder in BattleStage::rebuild can pass an empty list when no member falls
        // on a side; there is then nothing to divide by.
        if (n == 0)
            return;
        const int total = m_o == Qt::Horizontal ? width() : height();
        const double each = (total - m_gap * (n - 1)) / double(n);
        for (int i = 0; i < n; ++i) {
            // Both edges are rounded from the exact position, not the width, so rounding errors do
            // not add up and the last part ends at the border. Two parts in 401 px with a gap of 2
            // are 199.5 wide each: the first spans 0 to 200, the second 202 to 401.
            const int a = int(std::round(i * (each + m_gap)));
            const int b = int(std::round(i * (each + m_gap) + each));
            if (m_o == Qt::Horizontal)
                m_parts[i]->setGeometry(a, 0, b - a, height());
            else
                m_parts[i]->setGeometry(0, a, width(), b - a);
        }
    }

private:
    Qt::Orientation m_o;
    QList<QWidget *> m_parts;
    int m_gap;
};

// Two or three guest tiles floating over the lower left of a seat.
class Floating : public QWidget
{
    // The seat's name pill and the edge above it.
    static constexpr double kNameRow = 34;

public:
    // The tiles are raised after the seat got its parent, which keeps them above the video in the
    // stacking order.
    Floating(QWidget *seat, QList<QWidget *> tiles, QWidget *parent = nullptr)
        : QWidget(parent), m_seat(seat), m_tiles(std::move(tiles))
    {
        seat->setParent(this);
        for (QWidget *t : m_tiles) {
            t->setParent(this);
            t->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_seat->setGeometry(rect());
        // Two tiles and the 4 px between them take 64% of the width. At 200 px that is (128 - 4) /
        // 2 = 62 px a tile, and 82.7 px of height in the 3:4 shape.
        double tw = (0.64 * width() - 4) / 2;
        double th = tw * 4 / 3;
        const int rows = (int(m_tiles.size()) + 1) / 2;
        // A seat wider than it is tall (a wide window) cannot hold two rows at that width: the tiles shrink,
        // keeping their shape, so the group stays inside the seat, 6 px from its bottom and below the name.
        const double room = height() - 6 - kNameRow - (rows - 1) * 4;
        if (rows > 0 && rows * th > room) {
            // For a seat of 200 by 200 with three tiles, room is 200 - 6 - 34 - 4 = 156, less than
            // two rows of 82.7. The height drops to 78 and the width to 58.5, and the group then
            // starts exactly at y = 34, under the name. The lower bound of 0 covers seats too flat
            // for any tile.
            th = std::max(0.0, room / rows);
            tw = th * 3 / 4;
        }
        const double top = height() - 6 - rows * th - (rows - 1) * 4;
        for (int i = 0; i < m_tiles.size(); ++i) {
            const double x = 6 + (i % 2) * (tw + 4);
            const double y = top + (i / 2) * (th + 4);
            m_tiles[i]->setGeometry(QRectF(x, y, tw, th).toRect());
        }
    }

private:
    QWidget *m_seat;
    QList<QWidget *> m_tiles;
};

// The stack of a tile and the invisible view that keeps its sound.
class WithSound : public QWidget
{
public:
    // The sound view may be null. When there is one, it becomes a child here and so ends with the
    // tile; it is tiny, lies under the tile and lets taps through.
    WithSound(QWidget *tile, QWidget *sound, QWidget *parent = nullptr) : QWidget(parent), m_tile(tile)
    {
        tile->setParent(this);
        if (sound) {
            sound->setParent(this);
            sound->setAttribute(Qt::WA_TransparentForMouseEvents);
            sound->setGeometry(0, 0, 2, 2);
            sound->lower();
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_tile->setGeometry(rect()); }

private:
    QWidget *m_tile;
};

// The row of the two sides' top gifters under the stage.
class GiftersRow : public QWidget
{
public:
    GiftersRow(QWidget *left, QWidget *right, QWidget *parent = nullptr) : QWidget(parent), m_left(left), m_right(right)
    {
        left->setParent(this);
        right->setParent(this);
        setFixedHeight(44);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QSize l = m_left->sizeHint(), r = m_right->sizeHint();
        m_left->setGeometry(0, (height() - l.height()) / 2, l.width(), l.height());
        m_right->setGeometry(width() - r.width(), (height() - r.height()) / 2, r.width(), r.height());
    }

private:
    QWidget *m_left, *m_right;
};

} // namespace

// ---- pure helpers ----

namespace Battle {

qint64 _score(const QJsonObject &member) { return Json::integer(member, u"score", 0); }
qint64 _team(const QJsonObject &member) { return Json::integer(member, u"team", 0); }

// Asks for more than two members besides the kind, so a TEAMS record with two lives is laid out as
// one against one. battleColorOf and battleSideTop look at the kind alone.
bool battleTeams(const Map &battle)
{
    return battle && Json::str(*battle, u"kind") == u"TEAMS" && battleMembers(battle).size() > 2;
}

// Up to two members count as two sides whatever the kind says. Larger battles are two-sided only
// as teams; otherwise each live stands for itself and the stage draws a bar with one section per
// live.
bool battleTwoSided(const Map &battle) { return battleMembers(battle).size() > 2 ? battleTeams(battle) : true; }

// Own live first, in team battles then its team mates and last the rivals; within each group the
// record's order stays. With teams 0, 1, 0, 1 and the own live second, the result is members 2, 4,
// 1, 3. If the own live is no member, the record's order is returned unchanged. The layout in
// rebuild and the colours rely on this order.
QList<QJsonObject> battleOrder(const Map &battle, const QString &liveId)
{
    QList<QJsonObject> mine, rest;
    for (const QJsonObject &m : battleMembers(battle))
        (liveOfMember(m) == liveId ? mine : rest).append(m);
    QList<QJsonObject> out = mine;
    if (battleTeams(battle) && !mine.isEmpty()) {
        const qint64 team = _team(mine.first());
        for (const QJsonObject &m : rest)
            if (_team(m) == team)
                out.append(m);
        for (const QJsonObject &m : rest)
            if (_team(m) != team)
                out.append(m);
        return out;
    }
    out.append(rest);
    return out;
}

// Maps team number to score. Entries that are not objects are skipped, and a team listed twice
// keeps its later score. An empty map tells rebuild to add up the members' own scores instead.
QMap<qint64, qint64> battleTeamScores(const Map &battle)
{
    QMap<qint64, qint64> out;
    if (!battle)
        return out;
    for (const QJsonValue &v : Json::list(*battle, u"teams"))
        if (v.isObject())
            out.insert(Json::integer(v.toObject(), u"team", 0), Json::integer(v.toObject(), u"score", 0));
    return out;
}

// Turns scores into bar widths that add up to 1, each at least 0.1 so that its number stays
// readable. Negative scores count as 0, and with no points at all the parts are equal.
QList<double> battleShares(const QList<qint64> &scores)
{
    QList<double> shares;
    if (scores.isEmpty())
        return shares;
    // Summed as doubles: scores from the service may be near the integer limits.
    double total = 0;
    for (qint64 s : scores)
        total += double(std::max<qint64>(0, s));
    for (qint64 s : scores)
        shares.append(total > 0 ? double(std::max<qint64>(0, s)) / total : 1.0 / double(scores.size()));
    // What the small shares lack up to 0.1 is taken from the larger ones in proportion to their
    // excess. Scores 50, 45 and 5 give 0.5, 0.45 and 0.05: the deficit is 0.05 and the surplus
    // 0.75, so the result is about 0.473, 0.427 and 0.1. Both sums must be complete before the
    // next loop changes the shares.
    double deficit = 0, surplus = 0;
    for (double s : shares) {
        deficit += std::max(0.0, 0.1 - s);
        surplus += std::max(0.0, s - 0.1);
    }
    for (double &s : shares) {
        if (s <= 0.1)
            s = 0.1;
        else if (surplus > 0)
            s = s - (s - 0.1) / surplus * deficit;
    }
    return shares;
}

// With more than two sides the colour follows the place in battleOrder, so the own live, being
// first, is red. With two sides it tells own from other. The member is found by comparing whole
// JSON objects, so pass it as it stands in the record.
QColor battleColorOf(const Map &battle, const QString &liveId, const QJsonObject &member)
{
    const QList<QJsonObject> order = battleOrder(battle, liveId);
    if (!battleTwoSided(battle)) {
        static const QColor colours[] = {kOwnRed, kOtherBlue, kGreen, kPurple};
        const qsizetype at = order.indexOf(member);
        return at < 0 ? kOwnRed : colours[at % 4];
    }
    const std::optional<QJsonObject> me = battleMe(battle, liveId);
    // Without the own live among the members there is no own side; the first member then takes the
    // red role and the rest are blue, which matches the left and right halves of the stage.
    if (!me)
        return !order.isEmpty() && order.first() == member ? kOwnRed : kOtherBlue;
    if (_team(member) != _team(*me))
        return kOtherBlue;
    if (battle && Json::str(*battle, u"kind") == u"TEAMS")
        return kOwnRed;
    // Reached when a battle outside TEAMS gives both members the same team number, for example
    // when both lack it and read as 0. The live id then decides, or both would turn red.
    return liveOfMember(member) == liveOfMember(*me) ? kOwnRed : kOtherBlue;
}

// Lists the gifters of one side, largest first. The own side is found first and the other side is
// whatever is left, so the two calls with true and false split the members between them without
// overlap.
QList<QJsonObject> battleSideTop(const Map &battle, const QString &liveId, bool own)
{
    const QList<QJsonObject> order = battleOrder(battle, liveId);
    QList<QJsonObject> ownSide;
    if (battle && Json::str(*battle, u"kind") == u"TEAMS") {
        const std::optional<QJsonObject> me = battleMe(battle, liveId);
        const qint64 team = me ? _team(*me) : 0;
        for (const QJsonObject &m : order)
            if (_team(m) == team)
                ownSide.append(m);
    } else if (!order.isEmpty()) {
        ownSide.append(order.first());
    }
    QList<QJsonObject> side;
    for (const QJsonObject &m : order)
        if (ownSide.contains(m) == own)
            side.append(m);
    QStringList keys;
    QMap<QString, QJsonObject> merged;
    for (const QJsonObject &m : side)
        for (const QJsonValue &v : Json::list(m, u"top")) {
            if (!v.isObject())
                continue;
            const QJsonObject e = v.toObject();
            const QJsonObject user = Json::map(e, u"user");
            const QString key = LiveParts::textOf(user.value(u"id")).value_or(QString());
            // Someone who gave to two lives of the same side appears once with the sum: 300 coins
            // and 200 coins become one entry of 500. The keys list remembers the order of first
            // appearance, which the map, sorted by id, would lose.
            const qint64 before = merged.contains(key) ? Json::integer(merged[key], u"coins", 0) : 0;
            if (!merged.contains(key))
                keys << key;
            QJsonObject out;
            out.insert(QStringLiteral("user"), user);
            out.insert(QStringLiteral("coins"), double(addSaturated(before, Json::integer(e, u"coins", 0))));
            merged.insert(key, out);
        }
    QList<QJsonObject> out;
    for (const QString &k : keys)
        out.append(merged.value(k));
    // The stable sort leaves gifters with equal coins in order of first appearance, so they do not
    // swap places from one rebuild to the next when the record is the same.
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return Json::integer(a, u"coins", 0) > Json::integer(b, u"coins", 0);
    });
    return out;
}

// Minutes are not folded into hours: 65 gives 1:05 and 3600 gives 60:00. Negative input shows as
// 0:00.
QString battleClockText(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QChar(u'0'));
}

// Two lives get a slightly flatter stage, except with exactly one guest, where a half is shared by
// a seat and a tile. On a 400 by 800 screen two lives without guests get min(356, 368) = 356.
double battleStageHeight(int lives, int guests, bool scoring, bool twoSided, double screenW, double screenH,
                         double maxHeight)
{
    const double factor = guests == 1 || lives > 2 ? 1.0 : 0.89;
    double h = std::min(screenW * factor, screenH * 0.46);
    // Reserves 28 px for the score bar and 48 px for the gifters, the same figures as in
    // totalHeight. A maxHeight of 300 leaves 224 for the seats when both are shown. The floor of
    // 140 is applied last and wins even over maxHeight.
    h = std::min(h, maxHeight - (scoring ? 28 : 0) - (scoring && twoSided ? 48 : 0));
    return std::max(h, 140.0);
}

// Draws the pill in the middle of the given bar, 8 px wider than the text on each side. An empty
// clock, which clockText returns for a record without an end, draws nothing. Antialiasing is left
// to the caller's painter.
void _paintClockPill(QPainter &p, const QRectF &bar, const QString &clock, bool urgent, bool result)
{
    if (clock.isEmpty())
        return;
    const QFont f = displayFont(11);
    const double w = QFontMetricsF(f).horizontalAdvance(clock) + 16;
    const QRectF pill(bar.center().x() - w / 2, bar.center().y() - 9, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 153));
    p.drawRoundedRect(pill, 9, 9);
    Ui::paintText(p, pill, clock, f, urgent || result ? kGold : QColor(Qt::white), Qt::AlignCenter);
}

namespace {
class ClockPill : public QWidget
{
public:
    // The fixed size repeats the measures of _paintClockPill, text width plus 16 by 18; change
    // both together or the pill is cut off.
    ClockPill(QString clock, bool urgent, bool result, QWidget *parent)
        : QWidget(parent), m_clock(std::move(clock)), m_urgent(urgent), m_result(result)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(QFontMetricsF(displayFont(11)).horizontalAdvance(m_clock) + 16), 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _paintClockPill(p, rect(), m_clock, m_urgent, m_result);
    }

private:
    QString m_clock;
    bool m_urgent, m_result;
};
} // namespace

QWidget *_clockPill(const QString &clock, bool urgent, bool result, QWidget *parent)
{
    return new ClockPill(clock, urgent, result, parent);
}

} // namespace Battle

// ---- state ----

BattleStageState::BattleStageState(QObject *parent) : QObject(parent) {}

// dispose() returns at once when it has already run, so an owner may call it earlier.
BattleStageState::~BattleStageState() { dispose(); }

// Safe to repeat with each new record. m_showVideo is stored before connectAll because connectFeed
// reads it for new viewers; the loop after it passes the setting on to the viewers that were
// already there.
void BattleStageState::update(const Battle::Map &battle, const QString &liveId, bool showVideo,
                              const std::optional<GuestsState> &theirGuests)
{
    if (m_disposed)
        return;
    sync(battle);
    m_showVideo = showVideo;
    connectAll(battle, liveId);
    for (const auto &feed : std::as_const(m_feeds))
        feed->viewer->showVideo(showVideo);
    theirFeeds().showVideo(showVideo);
    theirFeeds().sync(theirGuests);
}

// Measures how far the service's clock is ahead of the device's: a record stamped 12:00:05 that
// arrives at 12:00:00 local time gives +5000 ms. Without a readable time the earlier offset stays
// in force.
void BattleStageState::sync(const Battle::Map &battle)
{
    if (!battle)
        return;
    const std::optional<QDateTime> now = Format::parseDate(battle->value(u"now"));
    if (now)
        m_clockOffsetMs = now->toMSecsSinceEpoch() - LiveEvents::now();
}

// Counts down on the service's clock by adding the offset to the local time. Parts of a second are
// cut off, so 1999 ms shows as 1, and a past end gives 0. Without an end it returns 999, which
// lies above the 20 seconds that count as urgent.
qint64 BattleStageState::secondsLeft(const Battle::Map &battle) const
{
    const std::optional<QDateTime> ends = battle ? Format::parseDate(battle->value(u"endsAt")) : std::nullopt;
    if (!ends)
        return 999;
    const qint64 left = ends->toMSecsSinceEpoch() - (LiveEvents::now() + m_clockOffsetMs);
    return left < 0 ? 0 : left / 1000;
}

QString BattleStageState::clockText(const Battle::Map &battle) const
{
    const std::optional<QDateTime> ends = battle ? Format::parseDate(battle->value(u"endsAt")) : std::nullopt;
    return ends ? Battle::battleClockText(secondsLeft(battle)) : QString();
}

// Brings the feeds in line with the record: lives that left are dropped, new ones connected and
// the rest left running. A feed that gave up also stays in the list, so another update does not
// start it again.
void BattleStageState::connectAll(const Battle::Map &battle, const QString &liveId)
{
    const QStringList others = Battle::battleOtherLiveIds(battle, liveId);
    for (const QString &id : feedIds())
        if (!others.contains(id))
            removeFeed(id);
    for (const QString &id : others)
        if (!feedOf(id))
            connectFeed(id);
}

// The pointer is borrowed and lasts only as long as the feed is in the list; a reconnection
// replaces the feed by a new object.
const BattleStageState::OtherFeed *BattleStageState::feedOf(const QString &liveId) const
{
    for (const auto &f : m_feeds)
        if (f->liveId == liveId)
            return f.get();
    return nullptr;
}

// Returns a copy, which lets connectAll and dispose remove feeds while they walk through the ids.
QStringList BattleStageState::feedIds() const
{
    QStringList out;
    for (const auto &f : m_feeds)
        out << f->liveId;
    return out;
}

// Creates the feeds of the other side's guests at first use, with the current picture setting.
// Their changes are passed on as changed(), which makes the stage rebuild.
GuestFeeds &BattleStageState::theirFeeds()
{
    if (!m_theirFeeds) {
        m_theirFeeds = new GuestFeeds([this] { emit changed(); }, this);
        m_theirFeeds->showVideo(m_showVideo);
    }
    return *m_theirFeeds;
}

// Compares the feed object, not the live id. After a reconnection the same live has a new object,
// so a late callback of the old one is recognised and ignored.
bool BattleStageState::holds(const std::shared_ptr<OtherFeed> &feed) const
{
    return !m_disposed && m_feeds.contains(feed);
}

// connectFeed calls this before adding, so a live has at most one feed and the search may stop at
// the first match. The callbacks are cleared before the viewer is disposed, so that closing it
// does not report a failure and start a retry.
void BattleStageState::removeFeed(const QString &liveId)
{
    for (qsizetype i = 0; i < m_feeds.size(); ++i) {
        if (m_feeds[i]->liveId != liveId)
            continue;
        std::shared_ptr<LiveViewer> viewer = m_feeds[i]->viewer;
        m_feeds.removeAt(i);
        viewer->onVideo = nullptr;
        viewer->onFailed = nullptr;
        viewer->onTrouble = nullptr;
        // The viewer is a parameter and not a capture: a parameter is copied into the coroutine's
        // frame and keeps the viewer alive until dispose has ended, while captures would go with
        // the temporary lambda. Errors while closing are swallowed, as the feed is already gone.
        [](std::shared_ptr<LiveViewer> v) -> QCoro::Task<void> {
            try {
                co_await v->dispose();
            } catch (...) {
            }
        }(viewer);
        return;
    }
}

// Starts watching a live with a fresh viewer; the attempt number says how many retries came
// before. An earlier feed of the same live is removed first, even when the new one is then refused
// because the id is empty or the state disposed.
void BattleStageState::connectFeed(const QString &liveId, int attempt)
{
    removeFeed(liveId);
    if (liveId.isEmpty() || m_disposed)
        return;
    auto feed = std::make_shared<OtherFeed>();
    feed->liveId = liveId;
    feed->viewer = std::make_shared<LiveViewer>();
    feed->viewer->showVideo(m_showVideo);
    feed->attempt = attempt;
    m_feeds.append(feed);
    QPointer<BattleStageState> self(this);
    // The feed owns the viewer and the viewer owns these callbacks, so a strong pointer here would
    // form a cycle and neither would be freed. The QPointer covers a state that is deleted before
    // a callback comes.
    std::weak_ptr<OtherFeed> weak = feed;
    feed->viewer->onVideo = [self, weak] {
        const auto f = weak.lock();
        if (!self || !f || !self->holds(f) || f->hasVideo)
            return;
        f->hasVideo = true;
        emit self->changed();
    };
    feed->viewer->onTrouble = [self, weak](bool trouble) {
        const auto f = weak.lock();
        if (!self || !f || !self->holds(f) || f->trouble == trouble)
            return;
        f->trouble = trouble;
        emit self->changed();
    };
    feed->viewer->onFailed = [self, weak] {
        const auto f = weak.lock();
        if (self && f)
            self->retry(f);
    };
    // Runs the watch in the background. The frame holds the feed and its viewer, so both outlast
    // the wait even when the feed is removed meanwhile.
    [](QPointer<BattleStageState> self, std::shared_ptr<OtherFeed> f) -> QCoro::Task<void> {
        bool failed = false;
        std::shared_ptr<LiveViewer> viewer = f->viewer;
        try {
            auto watch = viewer->watch(f->liveId, true);
            co_await std::move(watch);
        } catch (...) {
            failed = true;
        }
        // The state may have been deleted or the feed replaced during the wait, so both are
        // checked again before the result counts. Success resets the attempts, and a later break
        // gets the full number of retries again.
        if (!self || !self->holds(f))
            co_return;
        if (failed)
            self->retry(f);
        else
            f->attempt = 0;
    }(self, feed);
}

// Plans one reconnection with a growing delay: attempt 0 waits one kRetryStepMs, attempt 1 two of
// them. After kRetries attempts the feed is marked failed, and changed() goes out once so that the
// seat swaps its spinner for the avatar.
void BattleStageState::retry(const std::shared_ptr<OtherFeed> &feed)
{
    // A failed watch and a failed connection of the same peer lead to one reconnection.
    if (!holds(feed) || feed->waiting)
        return;
    if (feed->attempt >= kRetries) {
        if (!feed->failed) {
            feed->failed = true;
            emit changed();
        }
        return;
    }
    const int attempt = feed->attempt;
    // The mark is not cleared on this feed, because connectFeed replaces it by a new one. The
    // attempt number is copied into the timer's callback, so a watch that resets it meanwhile does
    // not restart the count.
    feed->waiting = true;
    QPointer<BattleStageState> self(this);
    std::weak_ptr<OtherFeed> weak = feed;
    LiveEvents::after(this, kRetryStepMs * (attempt + 1), [self, weak, attempt] {
        const auto f = weak.lock();
        if (self && f && self->holds(f))
            self->connectFeed(f->liveId, attempt + 1);
    });
}

// Closes the viewers and then blocks further work: update returns at once, connectFeed adds
// nothing and holds() is false for callbacks still on their way. The object itself remains usable
// for reading.
void BattleStageState::dispose()
{
    if (m_disposed)
        return;
    for (const QString &id : feedIds())
        removeFeed(id);
    m_disposed = true;
    if (m_theirFeeds)
        m_theirFeeds->dispose();
}

// ---- views ----

namespace BattleView {

// Shows the first three entries in the order given, so the caller has to rank them. Each avatar
// sits 2 px inside its slot, leaving the ring drawn by paintEvent visible around it, and lets taps
// through to this widget.
Mvps::Mvps(QList<QJsonObject> entries, QColor colour, double size, bool showCoins,
           std::function<void(const QJsonObject &)> onMini, QWidget *parent)
    : UiView(parent), m_colour(colour), m_size(size), m_showCoins(showCoins), m_onMini(std::move(onMini))
{
    for (const QJsonObject &e : entries)
        if (m_entries.size() < 3)
            m_entries.append(e);
    setObjectName(QStringLiteral("battleMvps"));
    // Avatars as children so that their pictures load through the cache.
    for (int i = 0; i < m_entries.size(); ++i) {
        const QJsonObject user = Json::map(m_entries[i], u"user");
        auto *a = new Avatar({Json::str(user, u"nickname"), Json::str(user, u"pictureUrl"), m_size - 4, false, 0, 0}, this);
        a->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QRectF r = slotRect(i);
        a->setGeometry(QRectF(r.x() + 2, r.y() + 2, m_size - 4, m_size - 4).toRect());
    }
}

// Room for three slots even when fewer are filled, plus 3 px at the top and right for the rank
// badge that sticks out. With coins and a size of 28 the width is 120 + 4 + 3 = 127; without coins
// a size of 20 gives 60 + 8 + 3 = 71.
QSize Mvps::sizeHint() const
{
    const double slotW = m_showCoins ? 40 : m_size;
    const double gap = m_showCoins ? 2 : 4;
    return {int(std::ceil(3 * slotW + 2 * gap + 3)), int(std::ceil(m_size + 3 + (m_showCoins ? 14 : 0)))};
}

QRectF Mvps::slotRect(int i) const
{
    const double slotW = m_showCoins ? 40 : m_size;
    const double gap = m_showCoins ? 2 : 4;
    const double x = i * (slotW + gap) + (slotW - m_size) / 2;
    return {x, 3, m_size, m_size};
}

// The touch area is a little larger than the circle and, with coins, reaches down over the amount.
// Positions outside the slots give -1.
int Mvps::slotAt(const QPointF &pos) const
{
    for (int i = 0; i < 3; ++i)
        if (slotRect(i).adjusted(-2, -3, 2, m_showCoins ? 14 : 2).contains(pos))
            return i;
    return -1;
}

void Mvps::paintEvent(QPaintEvent *)
{
    static const QColor medals[] = {Battle::kGold, QColor(0xD5, 0xDC, 0xE8), QColor(0xE0, 0x91, 0x5A)};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        const QRectF r = slotRect(i);
        const bool filled = i < m_entries.size();
        p.setBrush(QColor(0, 0, 0, 89));
        p.setPen(QPen(filled ? m_colour : withAlpha(Qt::white, 0.24), 1));
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        if (!filled)
            Ui::paintIcon(p, r, Icon(0xe7fd), withAlpha(Qt::white, 0.24), m_size * 0.55);
        // The badge is 46% of the avatar's size and stands out 3 px above and to the right, which
        // is the margin that sizeHint and slotRect leave free.
        const double b = m_size * 0.46;
        const QRectF badge(r.right() + 3 - b, r.top() - 3, b, b);
        p.setPen(Qt::NoPen);
        p.setBrush(filled ? medals[i] : QColor(0x3A, 0x3A, 0x48));
        p.drawEllipse(badge);
        QFont f = ZomlyTheme::font(m_size * 0.3, 900);
        Ui::paintText(p, badge, QString::number(i + 1), f, filled ? QColor(0x1C, 0x0A, 0x04) : withAlpha(Qt::white, 0.54),
                      Qt::AlignCenter);
        if (m_showCoins) {
            const QString coins = filled ? Format::compact(Json::integer(m_entries[i], u"coins", 0)) : QString();
            // The step of 42 is the slot width of 40 plus the gap of 2 from slotRect; the three
            // numbers have to change together to keep the amounts under their avatars.
            const QRectF line(i * 42, r.bottom() + 2, 40, 12);
            Ui::paintText(p, line, coins, figures(10, 800), Battle::kGold, Qt::AlignCenter);
        }
    }
}

void Mvps::mouseReleaseEvent(QMouseEvent *e)
{
    // A tap on an empty slot does nothing: slotAt knows three slots, but there may be fewer
    // entries.
    const int i = slotAt(e->position());
    if (i >= 0 && i < m_entries.size() && m_onMini && Guests::isTap(this, e))
        m_onMini(Json::map(m_entries[i], u"user"));
}

// The result layer: the text popping in, and the MVP.
class Seat::Overlay : public QWidget
{
public:
    // Reads the scale, the outcome and the MVP column from its seat while painting, so the seat
    // only has to call update() for each step of the animation.
    explicit Overlay(Seat *seat) : QWidget(seat), m_seat(seat) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, 89));
        const QString text = m_seat->resultText();
        QFont f = displayFont(22);
        // Shrinks a long text to the seat's width less 8 px, and never enlarges it: 200 px of text
        // in a seat of 108 gives 0.5. The animation's scale is multiplied on top.
        const double fit = std::min(1.0, (width() - 8) / std::max(1.0, QFontMetricsF(f).horizontalAdvance(text)));
        const double scale = m_seat->m_scale * fit;
        const double textY = m_seat->m_mvpColumn ? height() / 2.0 - 34 : height() / 2.0;
        p.save();
        // Moving the origin to the text's centre before scaling makes the text grow from its
        // middle. The path is therefore laid out around 0, from -tw / 2 to tw / 2.
        p.translate(width() / 2.0, textY);
        p.scale(scale, scale);
        const QString o = m_seat->m_p.outcome.value_or(QString());
        QColor a = QColor(0x9A, 0xA3, 0xB5), b = QColor(0x5E, 0x67, 0x78);
        if (o == u"win")
            a = Battle::kGold, b = Battle::kOrange;
        else if (o == u"tie")
            a = Qt::white, b = QColor(0xC9, 0xD1, 0xDE);
        const double tw = QFontMetricsF(f).horizontalAdvance(text);
        QLinearGradient g(-tw / 2, 0, tw / 2, 0);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        QPainterPath path;
        path.addText(-tw / 2, QFontMetricsF(f).ascent() / 2 - 2, f, text);
        p.fillPath(path, g);
        p.restore();
    }

private:
    Seat *m_seat;
};

// Takes the video as its child, so it would be destroyed with the seat; the stage takes a lent
// video back before that. An outcome replaces the small gifters and the presence notice, so the
// result layer does not compete with them.
Seat::Seat(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setObjectName(QStringLiteral("battleSeat"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (m_p.video) {
        m_p.video->setParent(this);
        // BattleStage::rebuild hides the lent video explicitly, and Qt does not show such a child
        // together with its parent. This call undoes that.
        m_p.video->show();
    }
    if (m_p.mvps && !m_p.outcome) {
        m_mvps = new Mvps(*m_p.mvps, m_p.colour.value_or(Battle::kGold), 20, false, m_p.onMini, this);
    }
    if (m_p.presence && !m_p.outcome) {
        auto *shade = new QWidget(this);
        shade->setAttribute(Qt::WA_StyledBackground);
        shade->setStyleSheet(QStringLiteral("background: rgba(0,0,0,89);"));
        auto *notice = new PresenceNotice(*m_p.presence, SafeText::name(m_p.streamer.value(u"nickname")), true, shade);
        notice->setObjectName(QStringLiteral("seatPresence"));
        m_presence = shade;
    }
    if (m_p.outcome) {
        m_overlay = new Overlay(this);
        m_overlay->setObjectName(QStringLiteral("seatResult"));
        m_overlay->setAccessibleName(resultText());
        if (m_p.mvp) {
            const QJsonObject user = Json::map(*m_p.mvp, u"user");
            // The box gets an empty content widget because the avatar and the label are laid out
            // by hand on top of it. Both let the mouse through, so a tap on either reaches the
            // box.
            auto *col = new TapBox(new QWidget, [onMini = m_p.onMini, user] {
                if (onMini)
                    onMini(user);
            }, m_overlay);
            auto *avatar = new LevelAvatar(user, 36, col);
            avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto *label = new QLabel(QStringLiteral("MVP"), col);
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet(QStringLiteral("color: black; font-weight: 900; font-size: 10px; border-radius: 6px;"
                                                "background: qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #FFC24A,stop:1 #FF7A1A);"
                                                "padding: 1px 6px;"));
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            const QSize as = avatar->sizeHint();
            const QSize ls = label->sizeHint();
            const int w = std::max(as.width(), ls.width());
            col->setFixedSize(w, as.height() + 3 + ls.height());
            avatar->setGeometry((w - as.width()) / 2, 0, as.width(), as.height());
            label->setGeometry((w - ls.width()) / 2, as.height() + 3, ls.width(), ls.height());
            col->setObjectName(QStringLiteral("seatMvp"));
            m_mvpColumn = col;
        }
        m_pop.setStartValue(0.3);
        m_pop.setEndValue(1.0);
        m_pop.setDuration(700);
        m_pop.setEasingCurve(QEasingCurve::OutElastic);
        // Set before the animation starts so that a first paint already shows the small text. The
        // elastic curve runs past 1.0 before it settles, which gives the pop.
        m_scale = 0.3;
        QObject::connect(&m_pop, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_scale = v.toDouble();
            if (m_overlay)
                m_overlay->update();
        });
        m_pop.start();
    }
}

// The place matters only for a live that neither won nor tied: place 3 gives the third-place text,
// while no place, or a place of 1 or less, gives plain defeat. seatFor sets a place only in
// battles with more than two sides.
QString Seat::resultText(const std::optional<QString> &outcome, const std::optional<qint64> &place)
{
    if (outcome == u"tie")
        return I18n::t("EMPATE");
    if (outcome == u"win")
        return I18n::t("VITÓRIA");
    if (!place || *place <= 1)
        return I18n::t("DERROTA");
    return I18n::t("{0}º LUGAR", {QString::number(*place)});
}

// The order of the raise() calls is the stacking order: name and score, gifters, presence notice,
// result. The marks are looked up by name because seatFor adds them after the seat is constructed.
void Seat::resizeEvent(QResizeEvent *)
{
    if (m_p.video)
        m_p.video->setGeometry(rect());
    if (auto *marks = findChild<QWidget *>(QStringLiteral("seatMarks"), Qt::FindDirectChildrenOnly)) {
        marks->setGeometry(rect());
        marks->raise();
    }
    if (m_mvps) {
        const QSize s = m_mvps->sizeHint();
        m_mvps->setGeometry(4, height() - 9 - s.height(), s.width(), s.height());
        m_mvps->raise();
    }
    if (m_presence) {
        m_presence->setGeometry(rect());
        if (auto *n = m_presence->findChild<PresenceNotice *>()) {
            const QSize s = n->sizeHint().boundedTo(size());
            // boundedTo keeps the notice inside a seat that is smaller than its preferred size.
            n->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
        }
        m_presence->raise();
    }
    if (m_overlay) {
        m_overlay->setGeometry(rect());
        m_overlay->raise();
        // The column starts 10 px above the middle, just below the text that Overlay moves up by
        // 34 px when there is an MVP.
        if (m_mvpColumn)
            m_mvpColumn->move((width() - m_mvpColumn->width()) / 2, height() / 2 - 34 + 16 + 8);
    }
}

void Seat::paintEvent(QPaintEvent *)
{
    // The pills and the strip sit above the video child, so they are drawn by a top layer below.
    QPainter p(this);
    if (!m_p.video)
        p.fillRect(rect(), Battle::kSeatDark);
}

} // namespace BattleView

namespace {

// The name pill, score pill and side strip of a seat, above its video.
class SeatMarks : public QWidget
{
public:
    // Works on its own copy of the seat's parameters and the cleaned name. It is created after the
    // video became a child of the seat and so lies above it, without taking taps.
    SeatMarks(const BattleView::Seat::Params &p, QWidget *parent) : QWidget(parent), m_p(p)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_name = SafeText::name(p.streamer.value(u"nickname"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_p.colour)
            p.fillRect(QRectF(0, height() - 3, width(), 3), *m_p.colour);
        const QColor pill(0, 0, 0, 107);
        double y = 6;
        if (!m_name.isEmpty()) {
            const QFont f = ZomlyTheme::font(m_p.nameSize, 800);
            const QFontMetricsF fm(f);
            const double h = fm.height() + 4;
            // A long name is limited to the seat's width less 6 px on each side. y moves down only
            // when a name was drawn, so without one the score pill takes its place at the top.
            const double w = std::min(width() - 12.0, std::ceil(fm.horizontalAdvance(m_name)) + 20);
            const QRectF r(6, y, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(pill);
            p.drawRoundedRect(r, h / 2, h / 2);
            Ui::paintText(p, r.adjusted(8, 0, -4, 0), m_name, f, Qt::white);
            y += h + 3;
        }
        if (m_p.score) {
            const QFont f = figures(10.5, 800);
            const QString text = Format::compact(*m_p.score);
            const QFontMetricsF fm(f);
            const double h = fm.height() + 4;
            // Left padding 8, the coloured dot 9, a gap of 4, the number and right padding 8; the
            // text rectangle below starts after the same 8 + 9 + 4.
            const double w = 8 + 9 + 4 + fm.horizontalAdvance(text) + 8;
            const QRectF r(6, y, std::min(w, width() - 12.0), h);
            p.setPen(Qt::NoPen);
            p.setBrush(pill);
            p.drawRoundedRect(r, h / 2, h / 2);
            p.setBrush(m_p.colour.value_or(Battle::kGold));
            p.drawEllipse(QRectF(r.x() + 8, r.center().y() - 4.5, 9, 9));
            Ui::paintText(p, r.adjusted(8 + 9 + 4, 0, -4, 0), text, f, Battle::kGold);
        }
    }

private:
    BattleView::Seat::Params m_p;
    QString m_name;
};

// The clip keeps a long number inside its own section, so it is cut off at the edge and does not
// run into the neighbour's part.
void paintBarNumber(QPainter &p, const QRectF &box, qint64 n, Qt::Alignment align)
{
    p.save();
    p.setClipRect(box);
    Ui::paintText(p, box.adjusted(8, 0, -8, 0), Format::compact(n), figures(12, 800), Qt::white, align);
    p.restore();
}

} // namespace

namespace BattleView {

ClockBar::ClockBar(QString clock, bool urgent, bool result, QWidget *parent)
    : UiView(parent), m_clock(std::move(clock)), m_urgent(urgent), m_result(result)
{
    setObjectName(QStringLiteral("battleScoreBar"));
    setFixedHeight(26);
}

// Changes the clock in place and repaints only when something differs, which keeps the frequent
// ticks cheap and lets a running bar animation go on. Whether the bar shows a result is fixed at
// construction.
void ClockBar::setClock(const QString &clock, bool urgent)
{
    if (clock == m_clock && urgent == m_urgent)
        return;
    m_clock = clock;
    m_urgent = urgent;
    update();
}

// from is the share the previous bar ended on. With it the new bar slides from there to its own
// share in 450 ms; without it, or when the two are equal within rounding, it stands at its share
// at once.
ScoreBar::ScoreBar(qint64 own, qint64 other, QString clock, bool urgent, bool result, std::optional<double> from,
                   QWidget *parent)
    : ClockBar(std::move(clock), urgent, result, parent), m_own(own), m_other(other)
{
    setAccessibleName(Format::compact(own) + u':' + Format::compact(other));
    m_share = shareOf(own, other);
    m_shown = from.value_or(m_share);
    if (from && std::abs(*from - m_share) > 1e-9) {
        m_move.setStartValue(*from);
        m_move.setEndValue(m_share);
        m_move.setDuration(450);
        m_move.setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(&m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_shown = v.toDouble();
            update();
        });
        m_move.start();
    }
}

// The own part of the bar, between 0.08 and 0.92 so that neither side vanishes: 300 to 100 gives
// 0.75 and 1000 to 0 gives 0.92. Without points it is 0.5. The sum is taken in doubles because two
// large integers could overflow.
double ScoreBar::shareOf(qint64 own, qint64 other)
{
    const double total = double(std::max<qint64>(0, own)) + double(std::max<qint64>(0, other));
    if (total <= 0)
        return 0.5;
    return std::clamp(double(std::max<qint64>(0, own)) / total, 0.08, 0.92);
}

void ScoreBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    QLinearGradient blue(0, 0, w, 0);
    blue.setColorAt(0, QColor(0x2D, 0x8C, 0xFF));
    blue.setColorAt(1, QColor(0x15, 0x50, 0xC8));
    p.fillRect(QRectF(0, 0, w, h), blue);
    // The other side is painted over the full width first and the own part on top of it, so there
    // is no seam between them; where space runs out, red covers the blue side's number.
    paintBarNumber(p, QRectF(0, 0, w, h), m_other, Qt::AlignRight | Qt::AlignVCenter);
    const double ownW = w * m_shown;
    QLinearGradient red(0, 0, std::max(1.0, ownW), 0);
    red.setColorAt(0, QColor(0xB9, 0x0F, 0x35));
    red.setColorAt(1, QColor(0xFF, 0x2D, 0x55));
    p.fillRect(QRectF(0, 0, ownW, h), red);
    paintBarNumber(p, QRectF(0, 0, ownW, h), m_own, Qt::AlignLeft | Qt::AlignVCenter);
    const QRectF marker(ownW - 5, 0, 10, h);
    Ui::paintShadow(p, marker, 10, QColor(255, 255, 255, 153), QPointF(0, 0), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 191));
    p.drawRoundedRect(marker, 5, 5);
    Battle::_paintClockPill(p, rect(), m_clock, m_urgent, m_result);
}

// The scores and colours belong together by index. A missing colour is drawn in the own red.
MultiScoreBar::MultiScoreBar(QList<qint64> scores, QList<QColor> colours, QString clock, bool urgent, bool result,
                             QList<double> from, QWidget *parent)
    : ClockBar(std::move(clock), urgent, result, parent), m_scores(std::move(scores)), m_colours(std::move(colours))
{
    m_shares = Battle::battleShares(m_scores);
    QStringList names;
    for (qint64 s : m_scores)
        names << Format::compact(s);
    setAccessibleName(names.join(u':'));
    // The old widths are used only when the number of lives is unchanged, as the sections could
    // not be matched otherwise; the bar then jumps to the new state.
    if (from.size() == m_shares.size() && from != m_shares) {
        m_from = from;
        m_t = 0;
        m_move.setStartValue(0.0);
        m_move.setEndValue(1.0);
        m_move.setDuration(450);
        m_move.setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(&m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_t = v.toDouble();
            update();
        });
        m_move.start();
    }
}

void MultiScoreBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    double x = 0;
    for (int i = 0; i < m_shares.size(); ++i) {
        // Moves each width in a straight line from old to new: 0.5 to 0.7 is 0.6 at half time.
        // Both lists add up to 1, so the sections fill the bar at each step as well.
        const double share = m_from.isEmpty() ? m_shares[i] : m_from[i] + (m_shares[i] - m_from[i]) * m_t;
        const double sw = w * share;
        const QColor c = i < m_colours.size() ? m_colours[i] : Battle::kOwnRed;
        QLinearGradient g(x, 0, x + std::max(1.0, sw), 0);
        g.setColorAt(0, towardBlack(c, 0.25));
        g.setColorAt(1, c);
        p.fillRect(QRectF(x, 0, sw, h), g);
        const bool last = i == m_shares.size() - 1;
        paintBarNumber(p, QRectF(x, 0, sw, h), m_scores.value(i), (last ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        x += sw;
    }
    Battle::_paintClockPill(p, rect(), m_clock, m_urgent, m_result);
}

} // namespace BattleView

// ---- the stage ----

BattleStage::BattleStage(Params p, BattleStageState *state, QWidget *parent)
    : QWidget(parent), m_p(std::move(p)), m_state(state), m_battle(m_p.battle)
{
    setObjectName(QStringLiteral("battleStage"));
    if (m_p.ownVideo)
        m_p.ownVideo->setParent(this);
    for (int i = 0; i < m_p.ownGuests.size(); ++i) {
        m_p.ownGuests[i]->setParent(this);
        m_p.ownGuests[i]->hide();
    }
    if (m_state) {
        // The state has to know the record before rebuild() looks up its feeds. The signal is
        // connected only afterwards, because the rebuild at the end of the constructor already
        // covers what this update changed.
        m_state->update(m_battle, m_p.liveId, m_p.showVideo, theirGuests());
        QObject::connect(m_state, &BattleStageState::changed, this, [this] { rebuild(); });
    }
    m_repaint.setInterval(BattleStageState::kRepaintMs);
    QObject::connect(&m_repaint, &QTimer::timeout, this, [this] { tick(); });
    m_repaint.start();
    rebuild();
}

BattleStage::~BattleStage() { m_repaint.stop(); }

QStringList BattleStage::otherLiveIds() const { return Battle::battleOtherLiveIds(m_battle, m_p.liveId); }

// Gives the guests only in a battle with exactly one other live; with more lives the seats are too
// small for tiles. Empty also when nothing is known about that live's guests.
std::optional<GuestsState> BattleStage::theirGuests() const
{
    const QStringList others = otherLiveIds();
    if (others.size() != 1 || !m_p.othersGuests.contains(others.first()))
        return std::nullopt;
    return m_p.othersGuests.value(others.first());
}

// Empty when there is no bar, since the cast of a null pointer gives null.
QString BattleStage::clockShown() const
{
    auto *bar = dynamic_cast<BattleView::ClockBar *>(m_bar);
    return bar ? bar->clock() : QString();
}

// Renews what changes with time alone, without building widgets. The last 20 seconds are urgent
// and turn the clock gold; a battle with a result has a fixed text and is not urgent.
void BattleStage::tick()
{
    if (!m_state || !m_bar)
        return;
    const bool result = Json::str(*m_battle, u"status") == u"RESULT";
    const QString clock = result ? I18n::t("Fim") : m_state->clockText(m_battle);
    const bool urgent = !result && m_state->secondsLeft(m_battle) <= 20;
    if (auto *bar = dynamic_cast<BattleView::ClockBar *>(m_bar))
        bar->setClock(clock, urgent);
    // Spinners of connecting seats turn with the same tick.
    if (m_body)
        for (QWidget *w : m_body->findChildren<QWidget *>(QStringLiteral("seatConnecting")))
            w->update();
}

QList<BattleView::Seat *> BattleStage::seats() const
{
    return m_body ? m_body->findChildren<BattleView::Seat *>() : QList<BattleView::Seat *>();
}

// 28 is the bar of 26 px and a gap of 2; 48 is a gap of 4 and the gifters' row of 44.
// layoutChildren places the parts by the same figures, and battleStageHeight subtracts them.
int BattleStage::totalHeight() const
{
    return m_stageHeight + (m_bar ? 28 : 0) + (m_gifters ? 48 : 0);
}

// Picks what fills another live's seat: its video once a picture has come, a spinner while
// connecting, or the avatar when there is no feed, the feed gave up or the host shows no picture.
// If nothing is known about the host's camera, it counts as on.
QWidget *BattleStage::otherVideo(const QString &liveId, const QJsonObject &streamer, QWidget *parent)
{
    bool hidden = false;
    if (m_p.othersGuests.contains(liveId)) {
        const GuestsState &g = m_p.othersGuests[liveId];
        hidden = g.hostCamOn ? g.hostAway : true;
    }
    const BattleStageState::OtherFeed *feed = m_state ? m_state->feedOf(liveId) : nullptr;
    if (feed && feed->hasVideo && !hidden) {
        auto *video = new FxVideo(feed->viewer->renderer.get(), QStringLiteral("cover"), false, parent);
        video->setObjectName(QStringLiteral("otherVideo"));
        return video;
    }
    auto *back = new SeatBack(parent);
    if (!feed || feed->failed || hidden) {
        back->child = new Avatar({Json::str(streamer, u"nickname"), Json::str(streamer, u"pictureUrl"), 56, false, 2.5, 2}, back);
        back->setObjectName(QStringLiteral("seatAvatar"));
    } else {
        back->spinner = true;
        back->setObjectName(QStringLiteral("seatConnecting"));
    }
    // The sound of a live whose picture is not shown keeps playing.
    if (feed && !feed->failed && (hidden || !m_p.showVideo)) {
        auto *sound = new HiddenAudio(feed->viewer->renderer.get(), back);
        sound->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return back;
}

// Builds one seat from a member of the record, together with its marks and, for seats other than
// the own, the tap area. The returned widget belongs to the parent, or to the caller when that is
// null.
QWidget *BattleStage::seatFor(const QJsonObject &member, std::optional<QColor> colour, bool showScore, double nameSize,
                              std::optional<QList<QJsonObject>> mvps, QWidget *parent)
{
    const QString live = liveOfMember(member);
    const bool own = !live.isEmpty() && live == m_p.liveId;
    const QJsonObject streamer = Battle::_map(member.value(u"streamer"));
    std::optional<QString> presence;
    if (own) {
        presence = m_p.hostNotice;
    } else if (!live.isEmpty()) {
        // An away host comes before a disturbed connection. Trouble is shown both when the host
        // reports reconnecting and when our own feed of that live stalls.
        const GuestsState *g = m_p.othersGuests.contains(live) ? &m_p.othersGuests[live] : nullptr;
        const BattleStageState::OtherFeed *feed = m_state ? m_state->feedOf(live) : nullptr;
        if (g && g->hostAway)
            presence = QStringLiteral("away");
        else if ((g && g->hostReconnecting) || (feed && feed->trouble))
            presence = QStringLiteral("trouble");
    }
    BattleView::Seat::Params sp;
    if (own && m_p.ownVideo) {
        sp.video = m_p.ownVideo;
    } else if (own) {
        sp.video = new SeatBack;
    } else if (live.isEmpty()) {
        auto *back = new SeatBack;
        back->child = new Avatar({QString(), QString(), 56, false, 2.5, 2}, back);
        back->setObjectName(QStringLiteral("seatEmpty"));
        sp.video = back;
    } else {
        sp.video = otherVideo(live, streamer, nullptr);
    }
    sp.streamer = streamer;
    sp.colour = colour;
    sp.outcome = Battle::_outcomeOf(m_battle, member);
    if (!Battle::battleTwoSided(m_battle))
        sp.place = Json::integer(member.value(u"place"));
    if (member.value(u"mvp").isObject())
        sp.mvp = member.value(u"mvp").toObject();
    if (showScore)
        sp.score = Battle::_score(member);
    sp.mvps = std::move(mvps);
    sp.presence = presence;
    sp.nameSize = nameSize;
    sp.onMini = m_p.onMini;
    // The marks are created from the finished seat's parameters and become its last child, which
    // places them above the video. Seat::resizeEvent finds them by this name and gives them their
    // size.
    auto *seat = new BattleView::Seat(std::move(sp));
    (new SeatMarks(seat->params(), seat))->setObjectName(QStringLiteral("seatMarks"));
    QWidget *out = seat;
    // The own seat stays without a tap area. On the others a tap goes to onOtherSide if it is set,
    // and otherwise opens the streamer through onMini.
    if (!own) {
        const auto onOther = m_p.onOtherSide;
        const auto onMini = m_p.onMini;
        out = new TapBox(seat, [onOther, onMini, live, streamer] {
            if (onOther)
                onOther(live);
            else if (onMini)
                onMini(streamer);
        });
        out->setObjectName(QStringLiteral("otherSeat"));
        out->setAccessibleName(SafeText::name(streamer.value(u"nickname")));
    }
    out->setParent(parent);
    return out;
}

// Builds at most three tiles for the guests of the one other live. Compact tiles are those that
// float over the seat: rounded and outlined, without the side's coloured line, which only a full
// tile shows while points count.
QList<QWidget *> BattleStage::theirTiles(bool compact, QWidget *parent)
{
    QList<QWidget *> out;
    const std::optional<GuestsState> their = theirGuests();
    if (!their || !m_state)
        return out;
    const bool scoring = Battle::battleScoring(m_battle);
    GuestFeeds &feeds = m_state->theirFeeds();
    for (int i = 0; i < their->guests.size() && i < 3; ++i) {
        const GuestInfo &g = their->guests[i];
        media::VideoRenderer *renderer = feeds.rendererOf(g.id());
        GuestTile::Params tp;
        tp.user = g.user;
        if (renderer && g.showsVideo())
            tp.video = new FxVideo(renderer, QStringLiteral("cover"), false);
        tp.mic = g.mic;
        tp.compact = compact;
        tp.waiting = !g.active();
        const QJsonObject user = g.user;
        const auto onMini = m_p.onMini;
        tp.onTap = [onMini, user] {
            if (onMini)
                onMini(user);
        };
        if (scoring && !compact)
            tp.bottomLine = Battle::kOtherBlue;
        if (g.away)
            tp.notice = QStringLiteral("away");
        else if (g.reconnecting || feeds.troubled(g.id()))
            tp.notice = QStringLiteral("trouble");
        if (compact)
            tp.radius = 8;
        tp.outline = compact;
        auto *tile = new GuestTile(std::move(tp));
        tile->setObjectName(QStringLiteral("theirGuest"));
        // A guest with sound but without a shown picture gets a hidden audio view. When the tile
        // shows the video, none is added.
        media::VideoRenderer *audio = feeds.soundOf(g.id());
        QWidget *sound = audio && !(renderer && g.showsVideo()) ? new HiddenAudio(audio) : nullptr;
        out << new WithSound(tile, sound, parent);
    }
    return out;
}

// No guest leaves the seat alone, one guest shares the half equally with it, and two or three
// float over its lower left. In each case the returned widget takes the seat and tiles as
// children.
QWidget *BattleStage::withGuests(QWidget *seat, QList<QWidget *> tiles, QWidget *parent)
{
    if (tiles.isEmpty()) {
        seat->setParent(parent);
        return seat;
    }
    if (tiles.size() == 1)
        return new Split(Qt::Vertical, {seat, tiles.first()}, 2, parent);
    return new Floating(seat, tiles, parent);
}

void BattleStage::rebuild()
{
    // The caller's views outlive a rebuild: take them back before the old seats go.
    if (m_p.ownVideo) {
        // Moving them back to the stage matters because deleting the old body deletes its children
        // too. Guest tiles that the new layout does not use simply stay hidden here.
        m_p.ownVideo->setParent(this);
        m_p.ownVideo->hide();
    }
    for (QWidget *g : std::as_const(m_p.ownGuests)) {
        g->setParent(this);
        g->hide();
    }
    // The shares live in the state because the old bar is about to go; the new bar starts its
    // movement from them.
    QList<double> lastShares = m_state ? m_state->lastShares : QList<double>();
    // Later: a rebuild may come from inside a tap on one of the old seats.
    for (QWidget *old : {m_bar, m_body, m_gifters})
        if (old) {
            // The old widgets remain until the event loop deletes them. Their names are cleared so
            // that a search by name in the meantime does not find the old bar, body or row.
            old->hide();
            old->setObjectName(QString());
            old->deleteLater();
        }
    m_bar = m_body = m_gifters = nullptr;

    const Battle::Map &battle = m_battle;
    const bool result = Json::str(*battle, u"status") == u"RESULT";
    const bool scoring = Battle::battleScoring(battle);
    const QList<QJsonObject> order = Battle::battleOrder(battle, m_p.liveId);
    const int n = int(order.size());
    const std::optional<QJsonObject> me = Battle::battleMe(battle, m_p.liveId);
    const bool twoSided = Battle::battleTwoSided(battle);
    const qint64 ownTeam = me ? Battle::_team(*me) : 0;

    QList<QWidget *> ownTiles;
    const std::optional<GuestsState> their = theirGuests();
    int theirCount = 0;
    // Guest tiles appear only with two lives; own guests stay hidden in larger battles. The larger
    // of the two counts decides the stage's height, so both halves fit the same one.
    if (n == 2) {
        for (int i = 0; i < m_p.ownGuests.size() && i < 3; ++i)
            ownTiles << m_p.ownGuests[i];
        theirCount = their ? int(std::min<qsizetype>(3, their->guests.size())) : 0;
    }
    const int g = std::max(int(ownTiles.size()), theirCount);
    const QSize screen = m_p.screen.isValid() ? m_p.screen : (parentWidget() ? parentWidget()->size() : QSize(400, 800));
    m_stageHeight = int(Battle::battleStageHeight(n, g, scoring, twoSided, screen.width(), screen.height(), m_p.maxHeight));

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("battleSeats"));
    auto colourOf = [&](const QJsonObject &m) -> std::optional<QColor> {
        if (!scoring)
            return std::nullopt;
        return Battle::battleColorOf(battle, m_p.liveId, m);
    };
    QList<QWidget *> halves;
    // A record with one member or none still fills both halves: an empty object has no live id,
    // and seatFor makes the empty seat from it. The colours are fixed here, left red and right
    // blue, and the scores stand in the bar only.
    if (n <= 2) {
        const QJsonObject first = n > 0 ? order[0] : QJsonObject();
        const QJsonObject second = n > 1 ? order[1] : QJsonObject();
        QWidget *left = seatFor(first, scoring ? std::optional<QColor>(Battle::kOwnRed) : std::nullopt, false, 11.5,
                                std::nullopt, nullptr);
        QWidget *right = seatFor(second, scoring ? std::optional<QColor>(Battle::kOtherBlue) : std::nullopt, false, 11.5,
                                 std::nullopt, nullptr);
        QList<QWidget *> mine;
        for (QWidget *t : ownTiles) {
            // Undoes the explicit hide from the start of the rebuild; without it the tile would
            // stay hidden when its new parent is shown.
            t->show();
            mine << t;
        }
        halves << withGuests(left, mine, nullptr) << withGuests(right, theirTiles(g >= 2, nullptr), nullptr);
    } else {
        QList<QJsonObject> leftM, rightM;
        // Two against one: the own team goes left whichever size it has. With teams 0, 1, 1 and
        // the own live in team 0, one tall seat stands left and two share the right half.
        if (n == 3 && Battle::battleTeams(battle)) {
            for (const QJsonObject &m : order)
                (Battle::_team(m) == ownTeam ? leftM : rightM).append(m);
        } else if (n == 3) {
            // Three lives each for itself: the first of the order, which is the own live when it
            // takes part, gets the whole left half.
            leftM = order.mid(0, 1);
            rightM = order.mid(1);
        } else {
            // With four lives the order does the work: battleOrder puts a team mate second, so two
            // against two falls into the left and right halves by team.
            leftM = order.mid(0, 2);
            rightM = order.mid(2);
        }
        auto column = [&](const QList<QJsonObject> &members) -> QWidget * {
            QList<QWidget *> cells;
            for (const QJsonObject &m : members) {
                std::optional<QList<QJsonObject>> top;
                // When each live fights for itself there is no gifters' row under the stage, so
                // each seat carries its own gifters and score. Two-sided battles pass neither.
                if (scoring && !twoSided) {
                    QList<QJsonObject> list;
                    for (const QJsonValue &v : Json::list(m, u"top"))
                        if (v.isObject())
                            list.append(v.toObject());
                    top = list;
                }
                cells << seatFor(m, colourOf(m), scoring && !twoSided, 10.5, top, nullptr);
            }
            if (cells.size() == 1)
                return cells.first();
            return new Split(Qt::Vertical, cells, 2);
        };
        halves << column(leftM) << column(rightM);
    }
    auto *split = new Split(Qt::Horizontal, halves, 2, body);
    split->setObjectName(QStringLiteral("battleHalves"));
    m_body = body;

    if (scoring && m_state) {
        const QString clock = result ? I18n::t("Fim") : m_state->clockText(battle);
        const bool urgent = !result && m_state->secondsLeft(battle) <= 20;
        if (twoSided) {
            const QMap<qint64, qint64> teams = Battle::battleTeamScores(battle);
            // All teams but the own are added up as the other side, held at the integer limit on
            // overflow. A team missing from the map counts as 0.
            qint64 own = teams.value(ownTeam, 0), other = 0;
            for (auto it = teams.cbegin(); it != teams.cend(); ++it)
                if (it.key() != ownTeam)
                    other = addSaturated(other, it.value());
            if (teams.isEmpty()) {
                // A record without team totals (one live against one): the sides' own scores.
                for (const QJsonObject &m : order) {
                    qint64 &side = Battle::battleColorOf(battle, m_p.liveId, m) == Battle::kOwnRed ? own : other;
                    side = addSaturated(side, Battle::_score(m));
                }
            }
            // One stored share means that a two-sided bar was drawn before. A multi bar stores one
            // share per live, three or more, and those cannot be carried over.
            const std::optional<double> from =
                lastShares.size() == 1 ? std::optional<double>(lastShares.first()) : std::nullopt;
            auto *bar = new BattleView::ScoreBar(own, other, clock, urgent, result, from, this);
            m_state->lastShares = {bar->share()};
            m_bar = bar;
        } else {
            QList<qint64> scores;
            QList<QColor> colours;
            for (const QJsonObject &m : order) {
                scores << Battle::_score(m);
                colours << Battle::battleColorOf(battle, m_p.liveId, m);
            }
            auto *bar = new BattleView::MultiScoreBar(scores, colours, clock, urgent, result, lastShares, this);
            // Stores the shares the bar is moving to, not those shown at the moment, so a rebuild
            // during the movement starts the next one from the target.
            m_state->lastShares = bar->shares();
            m_bar = bar;
        }
        if (twoSided) {
            auto *left = new BattleView::Mvps(Battle::battleSideTop(battle, m_p.liveId, true), Battle::kOwnRed, 28, true,
                                              m_p.onMini);
            left->setObjectName(QStringLiteral("ownGifters"));
            auto *right = new BattleView::Mvps(Battle::battleSideTop(battle, m_p.liveId, false), Battle::kOtherBlue, 28,
                                               true, m_p.onMini);
            right->setObjectName(QStringLiteral("otherGifters"));
            m_gifters = new GiftersRow(left, right, this);
        }
    }
    // The new widgets get their geometry before they are shown, so they do not flash up at a
    // default size. The minimum height then tells the surrounding layout how much room the stage
    // needs.
    layoutChildren();
    for (QWidget *w : {m_bar, m_body, m_gifters})
        if (w)
            w->show();
    setMinimumHeight(totalHeight());
    updateGeometry();
}

// Draws a made-up battle into an image once per process, so that work tied to the first drawing is
// done before a real battle starts. It creates widgets and therefore has to run on the GUI thread.
void BattleStage::warmUp()
{
    static bool warm = false;
    if (warm)
        return;
    warm = true;
    // Two sides, the own live and an empty seat (no other live, so no preview connects), with scores, gifters
    // and a best gifter, as a battle's first frame draws them.
    const QJsonObject person{{"id", "warm"}, {"nickname", "Zomly"}};
    const QJsonArray top{QJsonObject{{"user", person}, {"coins", 1200}}};
    const QJsonObject own{{"liveId", "warm"}, {"status", "ACCEPTED"}, {"team", 0}, {"score", 1200}, {"place", 1},
                          {"streamer", person}, {"top", top}, {"mvp", person}};
    // Without a liveId this member becomes the empty seat. The record has no kind either, but two
    // members count as two sides, so the bar and the gifters' row are built as well.
    const QJsonObject other{{"status", "ACCEPTED"}, {"team", 1}, {"score", 900}, {"place", 2}, {"top", top}};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonObject battle{{"id", "warm"}, {"mode", "BATTLE"}, {"now", now.toString(Qt::ISODate)},
                       {"endsAt", now.addSecs(300).toString(Qt::ISODate)}, {"members", QJsonArray{own, other}},
                       {"teams", QJsonArray{QJsonObject{{"team", 0}, {"score", 1200}}, QJsonObject{{"team", 1}, {"score", 900}}}}};
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    for (const QString &status : {QStringLiteral("ACTIVE"), QStringLiteral("RESULT")}) {
        battle.insert(QStringLiteral("status"), status);
        battle.insert(QStringLiteral("winner"), QStringLiteral("warm"));
        // The state is declared before the stage and so destroyed after it, which keeps the
        // stage's pointer to it valid to the end.
        BattleStageState state;
        Params p;
        p.battle = battle;
        p.liveId = QStringLiteral("warm");
        p.screen = QSize(420, 860);
        BattleStage stage(std::move(p), &state);
        stage.setAttribute(Qt::WA_DontShowOnScreen);
        stage.resize(420, stage.totalHeight());
        // The image is made in device pixels and then told its ratio, so painting happens at the
        // screen's real resolution: 420 px at a ratio of 2 gives 840.
        QImage picture(stage.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        stage.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        state.dispose();
    }
}

void BattleStage::resizeEvent(QResizeEvent *) { layoutChildren(); }

// Stacks the parts from the top. With a stage height of 356 and both extras, the seats span 28 to
// 384 and the gifters 388 to 432, which is totalHeight. The halves are sized by hand since the
// body has no layout; their own resize events pass the size on to the seats.
void BattleStage::layoutChildren()
{
    int y = 0;
    if (m_bar) {
        m_bar->setGeometry(0, 0, width(), 26);
        y = 28;
    }
    if (m_body) {
        m_body->setGeometry(0, y, width(), m_stageHeight);
        if (auto *halves = m_body->findChild<QWidget *>(QStringLiteral("battleHalves"), Qt::FindDirectChildrenOnly))
            halves->setGeometry(m_body->rect());
        y += m_stageHeight;
    }
    if (m_gifters)
        m_gifters->setGeometry(0, y + 4, width(), 44);
}
