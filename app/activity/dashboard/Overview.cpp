/*
 * Turns one overview reply into tiles, ranking cards and a chart, and opens the pages behind them.
 * The constructor starts the inherited load and then a timer, whose ticks reach refresh(); both
 * requests end in the inherited accept(), which redraws through content(). content() reads the
 * stored reply and looks its widgets up by name with keep(), so a repeat mostly changes figures.
 * Rows become line parameters holding a key and a deferred fill, which runs one of the line
 * functions on a context shared by the whole redraw. An empty agency id selects the platform
 * variant, with its own path, tiles, cards and tap targets.
 */
#include "activity/dashboard/Overview.h"

#include "Navigator.h"
#include "activity/agency/MyAgency.h"
#include "activity/dashboard/Charts.h"
#include "activity/live/LivePage.h"
#include "activity/panel/PanelShell.h"
#include "activity/userProfile/UserProfile.h"
#include "component/Ui/Cards.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QBoxLayout>
#include <QJsonArray>
#include <QTimer>
#include <cmath>

namespace {

const QColor kPink(0xFF, 0x2E, 0x93);
const QColor kRed(0xFF, 0x2D, 0x3D);
constexpr Icon kEye = 0xe8f4;        // visibility
constexpr Icon kBag = 0xf1cc;        // shopping_bag
constexpr Icon kBolt = 0xea0b;       // bolt
constexpr Icon kHourglass = 0xea5b;  // hourglass_top
constexpr Icon kFlag = 0xe153;       // flag
constexpr Icon kPiggy = 0xe2eb;      // savings
constexpr Icon kWallet = 0xe850;     // account_balance_wallet
constexpr Icon kTrophy = 0xea23;     // emoji_events
constexpr Icon kDiversity = 0xe7ef;  // group
constexpr Icon kGiving = 0xea70;     // volunteer_activism
constexpr Icon kGift = 0xe8f6;       // card_giftcard
constexpr Icon kChart = 0xe26b;      // bar_chart
constexpr Icon kBank = 0xe84f;       // account_balance
constexpr Icon kTv = 0xe333;         // tv
constexpr Icon kRising = 0xe8e5;     // trending_up
constexpr Icon kPersonAdd = 0xe7fe;  // person_add
constexpr Icon kPeople = 0xe7fb;     // people
constexpr Icon kMic = 0xe029;        // mic
constexpr Icon kFilm = 0xe02c;       // movie
constexpr Icon kMailUnread = 0xf18a; // mark_email_unread
constexpr Icon kPlay = 0xe037;       // play_arrow

QString compact(const QJsonObject &o, QStringView key) { return Format::compact(statInt(o, key)); }
// The literals hold accented Portuguese, so they are decoded as UTF-8 before the lookup; {0}, {1}
// take args in order.
QString tx(const char *text, const QVariantList &args = {}) { return I18n::t(QString::fromUtf8(text), args); }

// An id as text: a text, or a number's integer digits (a huge number saturates rather than overflows).
QString idText(const QJsonValue &v)
{
    // A text id passes unchanged, so "007" keeps its zeros. A value that is neither text nor an
    // integer gives an empty text, which the callers take as no id.
    if (v.isString())
        return v.toString();
    const std::optional<qint64> n = Json::integer(v);
    return n ? QString::number(*n) : QString();
}

// A record the row carries: present and not null (another kind reads as an empty record), else none.
std::optional<QJsonObject> recordOf(const QJsonObject &row, QStringView key)
{
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v.isObject() ? v.toObject() : QJsonObject();
}

// What the lines of one redraw share.
struct LineContext
{
    // Closures made from this context outlive the redraw, so the page is guarded: once it is
    // destroyed the pointer turns null and a late tap does nothing.
    QPointer<Overview> page;
    bool platform;
    Icon actionIcon;
    QString actionLabel;
    // Taken once per redraw, so the running times of all lives count up to the same moment
    // although their lines are filled later.
    qint64 nowMs;
};
using LineFill = void (*)(StatsLine::Params &, const QJsonObject &, const LineContext &);

// Leaves the amount empty when the row has no valueCentavos, rather than formatting a missing
// amount as if it were a figure.
QString optionalMoney(const QJsonObject &o)
{
    return Json::has(o, u"valueCentavos") ? statMoney(o, u"valueCentavos") : QString();
}

std::function<void()> profileOpener(const LineContext &c, const QJsonObject &user)
{
    // The record is captured by value, so the tap does not depend on the row or the context still
    // existing.
    return [page = c.page, user] {
        if (page)
            page->openProfile(user);
    };
}

std::function<void()> liveOpener(const LineContext &c, const QString &id)
{
    return [page = c.page, id] {
        if (page)
            page->openLive(id);
    };
}

std::function<void()> agencyOpener(const LineContext &c, const QJsonObject &agency)
{
    return [page = c.page, agency] {
        if (page)
            page->openAgency(agency);
    };
}

QString agencyName(const QJsonObject &agency)
{
    // A record without a trade name is presented as a deleted agency, which leaves the line with a
    // title either way.
    const QString n = Json::str(agency, u"tradeName");
    return n.isEmpty() ? tx("Agência excluída") : n;
}

// A line's key: what the row stands for (its place when none).
QString liveKey(const QJsonObject &row) { return idText(row.value(u"id")); }
// The username serves as the key because it is also what openProfile() identifies a user by.
QString userKey(const QJsonObject &row) { return Json::str(Json::map(row, u"user"), u"username"); }
QString agencyKey(const QJsonObject &row) { return idText(Json::map(row, u"agency").value(u"id")); }
// Gifts are keyed by name, not by an id; a nameless one gets its place as key in lines().
QString giftKey(const QJsonObject &row) { return Json::str(Json::map(row, u"gift"), u"name"); }

void liveLine(StatsLine::Params &q, const QJsonObject &row, const LineContext &c)
{
    // Only the parts the row really has are collected, so the separator never stands beside a gap.
    QStringList parts;
    const QJsonObject agency = Json::map(row, u"agency");
    if (Json::has(row, u"agency") && !Json::str(agency, u"tradeName").isEmpty())
        parts << Json::str(agency, u"tradeName");
    // The difference is in milliseconds: 3,900,000 becomes 3900 s, which hours() shows as 1 hour
    // and 5 minutes. A start later than nowMs, as when two clocks disagree, is clamped to 0
    // instead of going negative.
    if (const std::optional<QDateTime> started = Format::parseDate(row.value(u"startedAt")))
        parts << Overview::hours(std::clamp<qint64>((c.nowMs - started->toMSecsSinceEpoch()) / 1000, 0, 999999999));
    if (Json::isTrue(row, u"inBattle"))
        parts << tx("em batalha");
    // recordOf() keeps a missing streamer apart from an empty record: the first leaves q.user
    // unset, the second sets it.
    q.user = recordOf(row, u"streamer");
    q.ring = true;
    q.subtitle = parts.join(QStringLiteral(" · "));
    q.value = compact(row, u"viewers");
    q.valueIcon = kEye;
    q.secondValue = tx("{0} moedas", {compact(row, u"giftCoins")});
    // No separate action is set here, since tapping the line itself already opens the live.
    q.actionIcon = c.actionIcon;
    q.actionLabel = c.actionLabel;
    q.tap = liveOpener(c, idText(row.value(u"id")));
}

// The line has two targets: the row opens the profile, while the action button opens the live and
// exists only for a streamer who has a liveId.
void streamerLine(StatsLine::Params &q, const QJsonObject &row, const LineContext &c)
{
    const QString tradeName = Json::str(Json::map(row, u"agency"), u"tradeName");
    const QString liveId = idText(row.value(u"liveId"));
    q.user = recordOf(row, u"user");
    q.ring = !liveId.isEmpty();
    // A trade name wins on both panels. Without one the platform says there is no agency, and an
    // agency's own overview shows the gift count instead.
    q.subtitle = !tradeName.isEmpty() ? tradeName
                 : c.platform         ? tx("Sem agência")
                                      : tx("{0} presentes", {statCount(row, u"gifts")});
    q.value = compact(row, u"coins");
    q.valueIcon = Icons::coins;
    q.secondValue = optionalMoney(row);
    // Tied to the same liveId test as the ring, so a ringed streamer has a way into the live and
    // the others keep just the profile tap.
    if (!liveId.isEmpty()) {
        q.actionIcon = c.actionIcon;
        q.actionLabel = c.actionLabel;
        q.action = liveOpener(c, liveId);
    }
    q.tap = profileOpener(c, Json::map(row, u"user"));
}

void agencyLine(StatsLine::Params &q, const QJsonObject &row, const LineContext &c)
{
    const QJsonObject agency = Json::map(row, u"agency");
    q.name = agencyName(agency);
    q.picture = Json::str(agency, u"logoUrl");
    q.subtitle = tx("Streamers: {0} · agência ficou com {1}", {statCount(row, u"streamers"), statMoney(row, u"agencyCentavos")});
    q.value = compact(row, u"coins");
    q.valueIcon = Icons::coins;
    q.secondValue = statMoney(row, u"valueCentavos");
    // content() uses the agency lines for platform cards alone, so this tap meets the platform
    // condition in openAgency().
    q.tap = agencyOpener(c, agency);
}

// Ranks by number of streamers instead of coins, so the count takes the main value's place and no
// money is set.
void agencySizeLine(StatsLine::Params &q, const QJsonObject &row, const LineContext &c)
{
    const QJsonObject agency = Json::map(row, u"agency");
    q.name = agencyName(agency);
    q.picture = Json::str(agency, u"logoUrl");
    q.value = statCount(row, u"streamers");
    q.valueIcon = kMic;
    q.tap = agencyOpener(c, agency);
}

void gifterLine(StatsLine::Params &q, const QJsonObject &row, const LineContext &c)
{
    q.user = recordOf(row, u"user");
    q.subtitle = tx("{0} presentes", {statCount(row, u"gifts")});
    q.value = compact(row, u"coins");
    q.valueIcon = Icons::coins;
    q.secondValue = optionalMoney(row);
    q.tap = profileOpener(c, Json::map(row, u"user"));
}

void giftLine(StatsLine::Params &q, const QJsonObject &row, const LineContext &c)
{
    const QJsonObject gift = Json::map(row, u"gift");
    q.name = Json::str(gift, u"name");
    if (q.name.isEmpty())
        q.name = QStringLiteral("?");
    q.picture = Json::str(gift, u"imageUrl");
    q.square = true;
    // Format::coins() serves as the plain whole-number formatter here; the quantity is a number of
    // gifts, not of coins.
    q.subtitle = Format::coins(statInt(row, u"quantity")) + QStringLiteral("×");
    q.value = compact(row, u"coins");
    q.valueIcon = Icons::coins;
    // The catalog belongs to the platform's settings, so a gift line in an agency's overview gets
    // no tap.
    if (c.platform) {
        q.tap = [page = c.page] {
            if (page)
                page->go(QStringLiteral("settings:catalog"));
        };
    }
}

} // namespace

// The starting period of 7 days must be among the chips 1, 7, 30 and 90, or none of them would
// show as selected.
Overview::Overview(const QString &agencyId, QWidget *parent)
    : PeriodPage({1, 7, 30, 90}, 1320, 7, parent), m_agencyId(agencyId)
{
    setObjectName(QStringLiteral("Overview"));
    // There is no reply yet, so this just puts up the spinner. Both calls stand in this
    // constructor because during PeriodPage's the virtual path() and content() would not yet reach
    // the overrides here.
    redraw();
    load();
    m_timer = new QTimer(this);
    // Read once per page: changing the static interval later affects only pages created
    // afterwards.
    m_timer->setInterval(interval);
    connect(m_timer, &QTimer::timeout, this, &Overview::tick);
    m_timer->start();
}

// Both conditions count: an administrator looking at a single agency's overview still enters its
// lives visibly.
bool Overview::invisible() const { return platform() && Session::isAdmin(); }

QString Overview::path() const
{
    if (platform())
        return QStringLiteral("/dashboard/overview");
    QString seg;
    // load() raises m_waiting before it calls path(). An exception leaving here would end load()
    // with the counter still raised, and tick() would then skip its turns, so it is turned into a
    // path instead.
    try {
        seg = Api::seg(m_agencyId);
    } catch (...) {
        seg = QStringLiteral("%00"); // refused by the service, never another path
    }
    return QStringLiteral("/dashboard/agency/") + seg + QStringLiteral("/overview");
}

void Overview::tick()
{
    // A turn is skipped, not queued: when a reply takes longer than the interval, requests do not
    // pile up and the next tick tries again.
    if (waiting())
        return;
    refresh();
}

QCoro::Task<void> Overview::refresh()
{
    QPointer<Overview> self(this);
    // Remembered before the wait, so accept() can tell whether another chip was chosen while the
    // request was under way.
    const int days = this->days();
    // A counter rather than a flag, because a refresh after a live can overlap a load, and the
    // first to finish must not hide the other.
    ++m_waiting;
    QJsonValue reply;
    bool ok = false;
    // Unlike load(), this does not go through Message::guard(). A failure just leaves ok false, so
    // the figures on screen stay until a later tick.
    try {
        auto call = Api::get(path(), query());
        reply = co_await std::move(call);
        ok = true;
    } catch (...) {
    }
    // The page may have been destroyed during the wait, so no member, not even m_waiting, can be
    // touched before this check.
    if (!self)
        co_return;
    // Counted down after a failure too; otherwise a single lost request would stop the periodic
    // refresh.
    --m_waiting;
    if (ok && Ui::mounted(self))
        accept(reply, days);
}

void Overview::go(const QString &key) { PanelNav::open(this, key); }

// The id is taken by value because a reference could dangle once the coroutine suspends and the
// tapped line is rebuilt.
QCoro::Task<void> Overview::openLive(QString liveId)
{
    if (liveId.isEmpty())
        co_return;
    // The application-wide navigator comes first and the one found from this widget is the
    // fallback; with neither, nothing opens.
    Navigator *root = navigatorKey.currentState();
    if (!root)
        root = Navigator::ofOrRoot(this);
    if (!root)
        co_return;
    QPointer<Overview> self(this);
    auto shown = root->pushForResult(new LivePage(liveId, std::nullopt, invisible()));
    // Resumes when the live page gives its result. The page here may be gone by then, hence the
    // guarded pointer and the mounted check before refreshing.
    co_await std::move(shown);
    if (self && Ui::mounted(self))
        co_await self->refresh();
}

void Overview::openProfile(const QJsonObject &user)
{
    const QString username = Json::str(user, u"username");
    // A record without a username, such as an empty one, has no profile to open, so the tap is
    // ignored.
    if (username.isEmpty())
        return;
    if (Navigator *nav = Navigator::ofOrRoot(this))
        nav->push(new UserProfile(username));
}

void Overview::openAgency(const QJsonObject &agency)
{
    if (!platform() || agency.isEmpty())
        return;
    // Numeric and text ids both work: 12 and "12" lead to the same page.
    const QString id = idText(agency.value(u"id"));
    if (id.isEmpty())
        return;
    if (Navigator *nav = Navigator::ofOrRoot(this))
        nav->push(new AgencyDetail(id));
}

// Leftover seconds are dropped and hours do not roll into days: 3599 gives 59 min, 3725 gives 1 h
// 2 min, 90000 gives 25 h 0 min. Negative input counts as 0.
QString Overview::hours(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    if (h < 1)
        return I18n::t(QStringLiteral("{0} min"), {QString::number(m)});
    return I18n::t(QStringLiteral("{0} h {1} min"), {Format::coins(h), QString::number(m)});
}

// Fits one tile per 205 of width, held between 2 and 6, then shares what the gaps of 10 leave. A
// width of 1000 gives 4 tiles of (1000 - 30) / 4 = 242.5; a width of 300 would fit one but gets 2
// tiles of 145.
Overview::TileFit Overview::tiles(double width)
{
    const int n = std::clamp(int(std::floor(width / 205)), 2, 6);
    return {n, (width - 10.0 * (n - 1)) / n};
}

// The bounds are inclusive: 1150 gives three columns, 1149 two and 719 one.
int Overview::columns(int width)
{
    if (width >= 1150)
        return 3;
    if (width >= 720)
        return 2;
    return 1;
}

// Runs on each redraw once a reply is there. A widget wanted again must be asked for through
// keep() in the same run, because _sweep() deletes the kept ones that were not.
QList<QWidget *> Overview::content()
{
    const QJsonObject r = reply().value_or(QJsonObject());
    const ZomlyPalette &pal = ZomlyPalette::current();
    const bool plat = platform();
    const bool ghost = invisible();
    const QJsonObject now = Json::map(r, u"now");
    // Asked separately because moneyMap below cannot tell a missing map from an empty one. Without
    // the map the money tiles and the card of open balances are left out.
    const bool hasMoney = Json::map(r.value(u"money")).has_value();
    const QJsonObject moneyMap = Json::map(r, u"money");
    const QJsonObject gifts = Json::map(r, u"gifts");
    const QJsonObject movement = Json::map(r, u"movement");
    const QJsonObject top = Json::map(r, u"top");
    QPointer<Overview> self(this);
    auto goTo = [self](const char *key) {
        const QString k = QString::fromLatin1(key);
        return [self, k] {
            if (self)
                self->go(k);
        };
    };
    // Every part is kept by its name, so a refresh every 30 s puts new figures into the widgets on screen.
    auto tile = [this](const char *label, const QString &value, Icon icon, const QColor &color, const QString &hint = {},
                       std::function<void()> onTap = {}) -> QWidget * {
        // Named by the untranslated label, so a language change updates the same tile. Two tiles
        // of one redraw must therefore not share a label.
        const QString name = QStringLiteral("tile:") + QString::fromUtf8(label);
        StatTile::Params p{.label = tx(label), .value = value, .icon = icon, .color = color, .hint = hint,
                           .onTap = std::move(onTap)};
        bool fresh = false;
        StatTile *t = keep<StatTile>(name, [&] {
            fresh = true;
            auto *made = new StatTile(p);
            made->setObjectName(name);
            return made;
        });
        // A new tile was already built from p, so only a tile found again needs the new
        // parameters.
        if (!fresh)
            t->setParams(std::move(p));
        return t;
    };
    auto card = [this](const QString &key, StatsCardParams p) -> QWidget * {
        bool fresh = false;
        StatsCard *c = keep<StatsCard>(QStringLiteral("card:") + key, [&] {
            fresh = true;
            return new StatsCard(std::move(p));
        });
        // This check is essential: the maker moves p into a new card, and setting the moved-from
        // parameters afterwards could wipe it.
        if (!fresh)
            c->setParams(std::move(p));
        return c;
    };
    auto tileGrid = [this](const char *name, QList<QWidget *> items) {
        auto *grid = keep<TileGrid>(QString::fromLatin1(name), [name] {
            auto *made = new TileGrid({}, [](int w) { return tiles(w).perRow; }, 132);
            made->setObjectName(QString::fromLatin1(name));
            return made;
        });
        // Set on each run, as the tiles on show depend on the panel and on whether the reply has
        // money.
        grid->setItems(std::move(items));
        return grid;
    };

    QList<QWidget *> topTiles;
    topTiles << tile("Ao vivo agora", statCount(now, u"lives"), Icons::sensors, kPink,
                     tx("{0} em batalha", {statCount(now, u"battles")}));
    topTiles << tile("Espectadores agora", statCount(now, u"viewers"), kEye, pal.orange);
    if (plat && hasMoney) {
        const QJsonObject pending = Json::map(moneyMap, u"withdrawalsPending");
        topTiles << tile("Moedas vendidas", statMoney(moneyMap, u"soldCentavos"), kBag, pal.green,
                         tx("{0} compras · {1} compradores", {statCount(moneyMap, u"purchases"), statCount(moneyMap, u"buyers")}),
                         goTo("finance"));
        topTiles << tile("Parte da plataforma", statMoney(moneyMap, u"platformCentavos"), kBolt, pal.yellow, {}, goTo("finance"));
        topTiles << tile("Saques aguardando", statMoney(pending, u"amountCentavos"), kHourglass, kRed,
                         tx("{0} pedidos", {statCount(pending, u"count")}), goTo("withdrawals"));
        // The count comes from movement, yet the tile appears only together with the money tiles.
        topTiles << tile("Denúncias abertas", statCount(movement, u"reportsOpen"), kFlag, kRed, {}, goTo("reports"));
    } else if (!plat && hasMoney) {
        topTiles << tile("Ganhos da agência", statMoney(gifts, u"agencyCentavos"), kPiggy, pal.green, {}, goTo("statement"));
        topTiles << tile("Disponível para saque", statMoney(moneyMap, u"balanceCentavos"), kWallet, pal.yellow, {},
                         goTo("withdraw"));
    }

    // Lines: the key now, the rest when a line shows (most of hundreds never do between two refreshes).
    const auto ctx = std::make_shared<const LineContext>(
        LineContext{.page = self, .platform = plat, .actionIcon = ghost ? Icons::visibilityOff : kPlay,
                    .actionLabel = ghost ? tx("Entrar invisível") : tx("Assistir"),
                    .nowMs = (clock ? clock() : QDateTime::currentDateTime()).toMSecsSinceEpoch()});
    auto lines = [&ctx](const QJsonArray &rows, bool ranked, QString (*keyOf)(const QJsonObject &), LineFill fill) {
        QList<StatsLine::Params> out;
        out.reserve(rows.size());
        for (const QJsonValue &v : rows) {
            if (!v.isObject())
                continue;
            const QJsonObject row = v.toObject();
            StatsLine::Params p;
            // Counted from the lines accepted so far, not from the array index, so a skipped entry
            // leaves no hole: an object, a number and an object get places 1 and 2.
            const int n = int(out.size()) + 1;
            if (ranked)
                p.position = n;
            p.key = keyOf(row);
            // A row without an identity is keyed by its place, such as "#3", so its key follows
            // the position and not the content.
            if (p.key.isEmpty())
                p.key = QStringLiteral("#%1").arg(n);
            // Runs after content() has returned, so it owns a copy of the row and a share of the
            // context instead of referring to locals.
            p.fill = [row, ctx, fill](StatsLine::Params &q) { fill(q, row, *ctx); };
            out << std::move(p);
        }
        return out;
    };

    QList<QWidget *> cards;
    // Built ahead of the card because the hint depends on whether there are lines. Initializers
    // run in written order, so .hint reads the list before .lines moves it away.
    QList<StatsLine::Params> liveLines = lines(Json::list(now, u"rows"), false, liveKey, liveLine);
    cards << card("live", {.title = tx("Ao vivo agora"), .icon = Icons::sensors,
                           .hint = liveLines.isEmpty() ? QString()
                                                       : (ghost ? tx("Toque para entrar invisível") : tx("Toque para assistir")),
                           .emptyText = tx("Ninguém ao vivo agora."), .lines = std::move(liveLines)});
    cards << card("streamers", {.title = tx("Streamers mais presenteados"), .icon = kTrophy,
                                .emptyText = tx("Ainda sem presentes no período."),
                                .lines = lines(Json::list(top, u"streamers"), true, userKey, streamerLine)});
    if (plat) {
        cards << card("agencies", {.title = tx("Agências mais presenteadas"), .icon = Icons::groups,
                                   .emptyText = tx("Nenhuma agência recebeu presentes no período."),
                                   .lines = lines(Json::list(top, u"agencies"), true, agencyKey, agencyLine)});
        cards << card("agenciesBySize", {.title = tx("Agências com mais streamers"), .icon = kDiversity,
                                         .emptyText = tx("Nenhuma agência com streamers ainda."),
                                         .lines = lines(Json::list(top, u"agenciesBySize"), true, agencyKey, agencySizeLine)});
    }
    cards << card("gifters", {.title = tx("Quem mais presenteia"), .icon = kGiving,
                              .emptyText = tx("Ainda sem presentes no período."),
                              .lines = lines(Json::list(top, u"gifters"), true, userKey, gifterLine)});
    cards << card("gifts", {.title = tx("Presentes mais enviados"), .icon = kGift,
                            .emptyText = tx("Ainda sem presentes no período."),
                            .lines = lines(Json::list(top, u"gifts"), true, giftKey, giftLine)});

    // A reply without the key gets no chart card at all, while an empty series still gets one.
    if (Json::has(r, u"series")) {
        auto *chart = keep<BarSeries>(QStringLiteral("chart"), [] { return new BarSeries(QJsonArray()); });
        chart->setSeries(Json::list(r, u"series"));
        cards << card("series", {.title = plat ? tx("Parte da plataforma por dia") : tx("Ganhos da agência por dia"),
                                 .icon = kChart, .body = chart});
    }
    if (plat && hasMoney) {
        const QJsonObject owed = Json::map(moneyMap, u"liabilities");
        const QList<std::pair<QString, QString>> pairs{
            {tx("Saldo da plataforma"), statMoney(moneyMap, u"platformBalanceCentavos")},
            {tx("Moedas dos usuários"), statMoney(owed, u"coinsCentavos")},
            {tx("Ganhos dos streamers"), statMoney(owed, u"streamerEarningCentavos")},
            {tx("Ganhos das agências"), statMoney(owed, u"agencyEarningCentavos")}};
        // The rows are built once and later runs only change their texts. The "card:" prefix keeps
        // this box and the card around it apart although both are called owed.
        auto *box = keep<QWidget>(QStringLiteral("owed"), [&pairs] {
            auto *made = new QWidget;
            auto *col = new QVBoxLayout(made);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(0);
            for (const auto &[label, value] : pairs)
                col->addWidget(new StatsPair(label, value, 7, 800));
            return made;
        });
        // Direct children come back in the order they were added, which is that of pairs, so index
        // i means the same row in both lists.
        const QList<StatsPair *> shown = box->findChildren<StatsPair *>(Qt::FindDirectChildrenOnly);
        for (int i = 0; i < shown.size() && i < pairs.size(); ++i)
            shown[i]->setTexts(pairs[i].first, pairs[i].second);
        cards << card("owed", {.title = tx("A pagar (saldos em aberto)"), .icon = kBank, .body = box});
    }

    QList<QWidget *> moves;
    QString giftHint = tx("{0} moedas", {statCount(gifts, u"coins")});
    // The value joins the coins in the hint only when the reply carries it.
    if (Json::has(gifts, u"valueCentavos"))
        giftHint += QStringLiteral(" · ") + statMoney(gifts, u"valueCentavos");
    moves << tile("Presentes enviados", statCount(gifts, u"count"), kGift, kPink, giftHint);
    moves << tile("Quem presenteou", statCount(gifts, u"gifters"), kGiving, pal.orange);
    moves << tile("Lives no período", statCount(movement, u"lives"), kTv, pal.orange,
                  tx("{0} ao vivo · {1} streamers", {hours(statInt(movement, u"liveSeconds")), statCount(movement, u"streamersLive")}));
    moves << tile("Pico de espectadores", statCount(movement, u"peakViewers"), kRising, pal.green);
    if (plat) {
        moves << tile("Novos cadastros", statCount(movement, u"usersNew"), kPersonAdd, pal.green,
                      tx("{0} contas no total", {statCount(movement, u"users")}), goTo("users"));
        moves << tile("Usuários ativos", statCount(movement, u"usersActive"), kPeople, pal.orange, tx("entraram no período"));
        moves << tile("Streamers", statCount(movement, u"streamers"), kMic, kPink, {}, goTo("users"));
        moves << tile("Agências ativas", statCount(movement, u"agencies"), Icons::groups, pal.yellow, {}, goTo("agencies"));
        moves << tile("Vídeos postados", statCount(movement, u"videos"), kFilm, pal.orange);
    } else {
        // Shares its name with the platform's tile, which cannot clash because one page runs only
        // one of the branches; the tap leads elsewhere.
        moves << tile("Streamers", statCount(movement, u"streamers"), kMic, kPink, {}, goTo("streamers"));
        moves << tile("Convites esperando", statCount(movement, u"invites"), kMailUnread, pal.yellow, {}, goTo("streamers"));
    }

    QList<QWidget *> out;
    out << tileGrid("topTiles", topTiles);
    // Even the spacer is kept: _place() skips its work only if the list holds the very same
    // widgets, and a new gap each time would force the layout to be redone.
    out << keep<QWidget>(QStringLiteral("gap"), [] {
        auto *gap = new QWidget;
        gap->setFixedHeight(18);
        return gap;
    });
    auto *cols = keep<CardColumns>(QStringLiteral("cards"), [] {
        auto *made = new CardColumns({}, columns);
        made->setObjectName(QStringLiteral("cards"));
        return made;
    });
    cols->setCards(cards);
    out << cols;
    auto *title = keep<SectionTitle>(QStringLiteral("movementTitle"), [] {
        auto *made = new SectionTitle(QString());
        made->setObjectName(QStringLiteral("section:Movimento no período"));
        return made;
    });
    // Set on each run rather than at creation, so the heading follows a language change.
    title->setTitle(tx("Movimento no período"));
    out << title;
    out << tileGrid("movementTiles", moves);
    return out;
}
