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
QString tx(const char *text, const QVariantList &args = {}) { return I18n::t(QString::fromUtf8(text), args); }

// An id as text: a text, or a number's integer digits (a huge number saturates rather than overflows).
QString idText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    const std::optional<qint64> n = Json::integer(v);
    return n ? QString::number(*n) : QString();
}

} // namespace

Overview::Overview(const QString &agencyId, QWidget *parent)
    : PeriodPage({1, 7, 30, 90}, 1320, 7, parent), m_agencyId(agencyId)
{
    setObjectName(QStringLiteral("Overview"));
    redraw();
    load();
    m_timer = new QTimer(this);
    m_timer->setInterval(interval);
    connect(m_timer, &QTimer::timeout, this, &Overview::tick);
    m_timer->start();
}

bool Overview::invisible() const { return platform() && Session::isAdmin(); }

QString Overview::path() const
{
    if (platform())
        return QStringLiteral("/dashboard/overview");
    QString seg;
    try {
        seg = Api::seg(m_agencyId);
    } catch (...) {
        seg = QStringLiteral("%00"); // refused by the service, never another path
    }
    return QStringLiteral("/dashboard/agency/") + seg + QStringLiteral("/overview");
}

void Overview::tick()
{
    if (waiting())
        return;
    refresh();
}

QCoro::Task<void> Overview::refresh()
{
    QPointer<Overview> self(this);
    const int days = this->days();
    ++m_waiting;
    QJsonValue reply;
    bool ok = false;
    try {
        auto call = Api::get(path(), query());
        reply = co_await std::move(call);
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    --m_waiting;
    if (ok && Ui::mounted(self))
        accept(reply, days);
}

void Overview::go(const QString &key) { PanelNav::open(this, key); }

QCoro::Task<void> Overview::openLive(QString liveId)
{
    if (liveId.isEmpty())
        co_return;
    Navigator *root = navigatorKey.currentState();
    if (!root)
        root = Navigator::ofOrRoot(this);
    if (!root)
        co_return;
    QPointer<Overview> self(this);
    auto shown = root->pushForResult(new LivePage(liveId, std::nullopt, invisible()));
    co_await std::move(shown);
    if (self && Ui::mounted(self))
        co_await self->refresh();
}

void Overview::openProfile(const QJsonObject &user)
{
    const QString username = Json::str(user, u"username");
    if (username.isEmpty())
        return;
    if (Navigator *nav = Navigator::ofOrRoot(this))
        nav->push(new UserProfile(username));
}

void Overview::openAgency(const QJsonObject &agency)
{
    if (!platform() || agency.isEmpty())
        return;
    const QString id = idText(agency.value(u"id"));
    if (id.isEmpty())
        return;
    if (Navigator *nav = Navigator::ofOrRoot(this))
        nav->push(new AgencyDetail(id));
}

QString Overview::hours(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    if (h < 1)
        return I18n::t(QStringLiteral("{0} min"), {QString::number(m)});
    return I18n::t(QStringLiteral("{0} h {1} min"), {Format::coins(h), QString::number(m)});
}

Overview::TileFit Overview::tiles(double width)
{
    const int n = std::clamp(int(std::floor(width / 205)), 2, 6);
    return {n, (width - 10.0 * (n - 1)) / n};
}

int Overview::columns(int width)
{
    if (width >= 1150)
        return 3;
    if (width >= 720)
        return 2;
    return 1;
}

QList<QWidget *> Overview::content()
{
    const QJsonObject r = reply().value_or(QJsonObject());
    const ZomlyPalette &pal = ZomlyPalette::current();
    const bool plat = platform();
    const bool ghost = invisible();
    const QJsonObject now = Json::map(r, u"now");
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
    auto tile = [](const char *label, const QString &value, Icon icon, const QColor &color, const QString &hint = {},
                   std::function<void()> onTap = {}) -> QWidget * {
        auto *t = new StatTile({.label = tx(label), .value = value, .icon = icon, .color = color, .hint = hint,
                                .onTap = std::move(onTap)});
        t->setObjectName(QStringLiteral("tile:") + QString::fromUtf8(label));
        return t;
    };
    auto tileGrid = [](QList<QWidget *> items) {
        return new TileGrid(std::move(items), [](int w) { return tiles(w).perRow; }, 132);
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
        topTiles << tile("Denúncias abertas", statCount(movement, u"reportsOpen"), kFlag, kRed, {}, goTo("reports"));
    } else if (!plat && hasMoney) {
        topTiles << tile("Ganhos da agência", statMoney(gifts, u"agencyCentavos"), kPiggy, pal.green, {}, goTo("statement"));
        topTiles << tile("Disponível para saque", statMoney(moneyMap, u"balanceCentavos"), kWallet, pal.yellow, {},
                         goTo("withdraw"));
    }

    // Lines
    const QString actionLabel = ghost ? tx("Entrar invisível") : tx("Assistir");
    const Icon actionIcon = ghost ? Icons::visibilityOff : kPlay;
    auto liveOpener = [self](const QString &id) {
        return [self, id] {
            if (self)
                self->openLive(id);
        };
    };
    auto profileOpener = [self](const QJsonObject &user) {
        return [self, user] {
            if (self)
                self->openProfile(user);
        };
    };
    auto agencyOpener = [self](const QJsonObject &agency) {
        return [self, agency] {
            if (self)
                self->openAgency(agency);
        };
    };
    auto optionalMoney = [](const QJsonObject &o) {
        return Json::has(o, u"valueCentavos") ? statMoney(o, u"valueCentavos") : QString();
    };

    QList<QWidget *> liveLines;
    const qint64 nowMs = (clock ? clock() : QDateTime::currentDateTime()).toMSecsSinceEpoch();
    for (const QJsonObject &row : Json::maps(Json::list(now, u"rows"))) {
        QStringList parts;
        const QJsonObject agency = Json::map(row, u"agency");
        if (Json::has(row, u"agency") && !Json::str(agency, u"tradeName").isEmpty())
            parts << Json::str(agency, u"tradeName");
        if (const std::optional<QDateTime> started = Format::parseDate(row.value(u"startedAt")))
            parts << hours(std::clamp<qint64>((nowMs - started->toMSecsSinceEpoch()) / 1000, 0, 999999999));
        if (Json::isTrue(row, u"inBattle"))
            parts << tx("em batalha");
        const QString id = idText(row.value(u"id"));
        StatsLine::Params p;
        if (Json::has(row, u"streamer"))
            p.user = Json::map(row, u"streamer");
        p.ring = true;
        p.subtitle = parts.join(QStringLiteral(" · "));
        p.value = compact(row, u"viewers");
        p.valueIcon = kEye;
        p.secondValue = tx("{0} moedas", {compact(row, u"giftCoins")});
        p.actionIcon = actionIcon;
        p.actionLabel = actionLabel;
        p.tap = liveOpener(id);
        liveLines << new StatsLine(p);
    }
    QList<QWidget *> cards;
    cards << statsCard({.title = tx("Ao vivo agora"), .icon = Icons::sensors,
                        .hint = liveLines.isEmpty() ? QString()
                                                    : (ghost ? tx("Toque para entrar invisível") : tx("Toque para assistir")),
                        .emptyText = tx("Ninguém ao vivo agora."), .lines = liveLines});

    QList<QWidget *> streamerLines;
    int pos = 0;
    for (const QJsonObject &row : Json::maps(Json::list(top, u"streamers"))) {
        const QJsonObject user = Json::map(row, u"user");
        const QString tradeName = Json::str(Json::map(row, u"agency"), u"tradeName");
        const QString liveId = idText(row.value(u"liveId"));
        StatsLine::Params p;
        p.position = ++pos;
        if (Json::has(row, u"user"))
            p.user = user;
        p.ring = !liveId.isEmpty();
        p.subtitle = !tradeName.isEmpty() ? tradeName
                     : plat               ? tx("Sem agência")
                                          : tx("{0} presentes", {statCount(row, u"gifts")});
        p.value = compact(row, u"coins");
        p.valueIcon = Icons::coins;
        p.secondValue = optionalMoney(row);
        if (!liveId.isEmpty()) {
            p.actionIcon = actionIcon;
            p.actionLabel = actionLabel;
            p.action = liveOpener(liveId);
        }
        p.tap = profileOpener(user);
        streamerLines << new StatsLine(p);
    }
    cards << statsCard({.title = tx("Streamers mais presenteados"), .icon = kTrophy,
                        .emptyText = tx("Ainda sem presentes no período."), .lines = streamerLines});

    if (plat) {
        auto agencyName = [](const QJsonObject &agency) {
            const QString n = Json::str(agency, u"tradeName");
            return n.isEmpty() ? tx("Agência excluída") : n;
        };
        QList<QWidget *> lines;
        pos = 0;
        for (const QJsonObject &row : Json::maps(Json::list(top, u"agencies"))) {
            const QJsonObject agency = Json::map(row, u"agency");
            StatsLine::Params p;
            p.position = ++pos;
            p.name = agencyName(agency);
            p.picture = Json::str(agency, u"logoUrl");
            p.subtitle = tx("Streamers: {0} · agência ficou com {1}", {statCount(row, u"streamers"), statMoney(row, u"agencyCentavos")});
            p.value = compact(row, u"coins");
            p.valueIcon = Icons::coins;
            p.secondValue = statMoney(row, u"valueCentavos");
            p.tap = agencyOpener(agency);
            lines << new StatsLine(p);
        }
        cards << statsCard({.title = tx("Agências mais presenteadas"), .icon = Icons::groups,
                            .emptyText = tx("Nenhuma agência recebeu presentes no período."), .lines = lines});
        lines.clear();
        pos = 0;
        for (const QJsonObject &row : Json::maps(Json::list(top, u"agenciesBySize"))) {
            const QJsonObject agency = Json::map(row, u"agency");
            StatsLine::Params p;
            p.position = ++pos;
            p.name = agencyName(agency);
            p.picture = Json::str(agency, u"logoUrl");
            p.value = statCount(row, u"streamers");
            p.valueIcon = kMic;
            p.tap = agencyOpener(agency);
            lines << new StatsLine(p);
        }
        cards << statsCard({.title = tx("Agências com mais streamers"), .icon = kDiversity,
                            .emptyText = tx("Nenhuma agência com streamers ainda."), .lines = lines});
    }

    QList<QWidget *> gifterLines;
    pos = 0;
    for (const QJsonObject &row : Json::maps(Json::list(top, u"gifters"))) {
        const QJsonObject user = Json::map(row, u"user");
        StatsLine::Params p;
        p.position = ++pos;
        if (Json::has(row, u"user"))
            p.user = user;
        p.subtitle = tx("{0} presentes", {statCount(row, u"gifts")});
        p.value = compact(row, u"coins");
        p.valueIcon = Icons::coins;
        p.secondValue = optionalMoney(row);
        p.tap = profileOpener(user);
        gifterLines << new StatsLine(p);
    }
    cards << statsCard({.title = tx("Quem mais presenteia"), .icon = kGiving,
                        .emptyText = tx("Ainda sem presentes no período."), .lines = gifterLines});

    QList<QWidget *> giftLines;
    pos = 0;
    for (const QJsonObject &row : Json::maps(Json::list(top, u"gifts"))) {
        const QJsonObject gift = Json::map(row, u"gift");
        StatsLine::Params p;
        p.position = ++pos;
        p.name = Json::str(gift, u"name");
        if (p.name.isEmpty())
            p.name = QStringLiteral("?");
        p.picture = Json::str(gift, u"imageUrl");
        p.square = true;
        p.subtitle = Format::coins(statInt(row, u"quantity")) + QStringLiteral("×");
        p.value = compact(row, u"coins");
        p.valueIcon = Icons::coins;
        if (plat)
            p.tap = goTo("settings:catalog");
        giftLines << new StatsLine(p);
    }
    cards << statsCard({.title = tx("Presentes mais enviados"), .icon = kGift,
                        .emptyText = tx("Ainda sem presentes no período."), .lines = giftLines});

    if (Json::has(r, u"series"))
        cards << statsCard({.title = plat ? tx("Parte da plataforma por dia") : tx("Ganhos da agência por dia"),
                            .icon = kChart, .body = new BarSeries(Json::list(r, u"series"))});
    if (plat && hasMoney) {
        const QJsonObject owed = Json::map(moneyMap, u"liabilities");
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(statsPair(tx("Saldo da plataforma"), statMoney(moneyMap, u"platformBalanceCentavos"), 7, 800));
        col->addWidget(statsPair(tx("Moedas dos usuários"), statMoney(owed, u"coinsCentavos"), 7, 800));
        col->addWidget(statsPair(tx("Ganhos dos streamers"), statMoney(owed, u"streamerEarningCentavos"), 7, 800));
        col->addWidget(statsPair(tx("Ganhos das agências"), statMoney(owed, u"agencyEarningCentavos"), 7, 800));
        cards << statsCard({.title = tx("A pagar (saldos em aberto)"), .icon = kBank, .body = box});
    }

    QList<QWidget *> moves;
    QString giftHint = tx("{0} moedas", {statCount(gifts, u"coins")});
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
        moves << tile("Streamers", statCount(movement, u"streamers"), kMic, kPink, {}, goTo("streamers"));
        moves << tile("Convites esperando", statCount(movement, u"invites"), kMailUnread, pal.yellow, {}, goTo("streamers"));
    }

    QList<QWidget *> out;
    auto *topGrid = tileGrid(topTiles);
    topGrid->setObjectName(QStringLiteral("topTiles"));
    out << topGrid;
    auto *gap = new QWidget;
    gap->setFixedHeight(18);
    out << gap;
    auto *cols = new CardColumns(cards, columns);
    cols->setObjectName(QStringLiteral("cards"));
    out << cols;
    auto *title = new SectionTitle(tx("Movimento no período"));
    title->setObjectName(QStringLiteral("section:Movimento no período"));
    out << title;
    auto *moveGrid = tileGrid(moves);
    moveGrid->setObjectName(QStringLiteral("movementTiles"));
    out << moveGrid;
    return out;
}
