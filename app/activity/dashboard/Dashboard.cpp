/*
 * Builds the money statistics pages of the platform, a streamer and an agency from JSON replies.
 * Each constructor calls redraw() and then load(), and content() turns whatever reply() holds at
 * that moment into a flat list of widgets, in order from top to bottom: a grid of figure tiles,
 * the daily chart, then rows with a fallback text when there are none. The widgets are made anew
 * on each call and keep no link to the reply, so new figures need a new content() call. Small
 * helpers at the top give tiles, titles and charts one look on all the pages. AgencyDashboard also
 * supplies its own request path and can come wrapped in a DashboardPage.
 */
#include "activity/dashboard/Dashboard.h"

#include "activity/dashboard/Charts.h"
#include "component/SafeText.h"
#include "component/Ui.h"
#include "component/Ui/Avatar.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QBoxLayout>

namespace {

// Fixed colours, unlike the ones read from ZomlyPalette::current(): they stay the same whichever
// palette is in use.
const QColor kPink(0xFF, 0x2E, 0x93);
const QColor kRed(0xFF, 0x2D, 0x3D);
constexpr Icon kBag = 0xf1cc;      // shopping_bag
constexpr Icon kGift = 0xe8f6;     // card_giftcard
constexpr Icon kBolt = 0xea0b;     // bolt
constexpr Icon kBank = 0xe84f;     // account_balance
constexpr Icon kHourglass = 0xea5b; // hourglass_top
constexpr Icon kPeople = 0xe7fb;   // people
constexpr Icon kPiggy = 0xe2eb;    // savings
constexpr Icon kWallet = 0xe850;   // account_balance_wallet
constexpr Icon kHeart = 0xe87d;    // favorite


// The label does two jobs: translated it is the text shown, untranslated it ends the object name.
// A tile is thus found under the same name in every language, e.g. "tile:Presentes", and rewording
// a label here renames the widget too. The value must come already formatted.
StatTile *tile(const char *label, const QString &value, Icon icon, const QColor &color, const QString &hint = {})
{
    auto *t = new StatTile({.label = I18n::t(QString::fromUtf8(label)), .value = value, .icon = icon, .color = color,
                            .hint = hint});
    t->setObjectName(QStringLiteral("tile:") + QString::fromUtf8(label));
    return t;
}

// Named like a tile, from the untranslated title, so that lookups by object name don't depend on
// the language.
SectionTitle *section(const char *title)
{
    auto *s = new SectionTitle(I18n::t(QString::fromUtf8(title)));
    s->setObjectName(QStringLiteral("section:") + QString::fromUtf8(title));
    return s;
}

// Takes the whole reply and picks out "series" itself, so a page whose reply holds its daily
// figures under that key can share this chart.
QWidget *chartPanel(const QJsonObject &reply)
{
    return new Panel({.child = new BarSeries(Json::list(reply, u"series"))});
}

// The muted colour is read once, when the text is built; a palette change reaches it only by
// building it again.
SafeText *emptyText(const char *text)
{
    auto *t = new SafeText(I18n::t(QString::fromUtf8(text)), ZomlyTheme::body(13, 400, ZomlyPalette::current().muted));
    t->setObjectName(QStringLiteral("listEmpty"));
    return t;
}

// Content lists hold widgets only, so extra space between two entries has to be a widget of its
// own.
QWidget *gap(int h)
{
    auto *w = new QWidget;
    w->setFixedHeight(h);
    return w;
}

} // namespace

// The title is translated here, so callers pass the source text, as AgencyDashboard::page does.
// The dashboard becomes the body of the frame, and m_dashboard only keeps a pointer to it.
DashboardPage::DashboardPage(const QString &title, QWidget *dashboard, QWidget *parent)
    : UiView(parent), m_dashboard(dashboard)
{
    setObjectName(QStringLiteral("DashboardPage"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = I18n::t(title), .body = dashboard}));
}

// The limit itself still counts as narrow. With TileGrid's gap of 10, a width of 600 gives two
// tiles of (600 − 10) / 2 = 295 each, while 620 gives three of (620 − 20) / 3 = 200.
int dashGridColumns(int width) { return width > 600 ? 3 : 2; }

// No tile height is passed, so TileGrid's default of 0 applies and the tiles keep their own
// height. The column count is asked for by width, which lets the grid change between two and three
// columns when resized.
QWidget *dashGrid(QList<QWidget *> tiles)
{
    auto *g = new TileGrid(std::move(tiles), dashGridColumns);
    g->setObjectName(QStringLiteral("dashGrid"));
    return g;
}

// ---- platform

PlatformDashboard::PlatformDashboard(QWidget *parent) : PeriodPage({7, 30, 90}, 760, 30, parent)
{
    // The drawing and loading start here and not in the base constructor, because while that one
    // runs this class's overrides can't be reached yet. Drawing first gives the page its layout,
    // with zeros, before an answer comes.
    setObjectName(QStringLiteral("PlatformDashboard"));
    redraw();
    load();
}

// Only the site's entry goes through translation, as the other two are brand names. An unknown
// code is returned unchanged, so a new provider still gets a row, under its raw code.
QString PlatformDashboard::providerName(const QString &provider)
{
    if (provider == QLatin1String("GOOGLE"))
        return QStringLiteral("Google");
    if (provider == QLatin1String("APPLE"))
        return QStringLiteral("Apple");
    if (provider == QLatin1String("EFI"))
        return I18n::t(QStringLiteral("Site (Efí)"));
    return provider;
}

// Counts rows with the status PAID and passes over the others, so refunds don't add to the total:
// PAID 1000, REFUNDED 500 and PAID 250 give 1250 centavos. The sum goes through statAdd, which
// can't overflow, and is 0 for an empty list.
qint64 PlatformDashboard::paidSum(const QJsonArray &purchases)
{
    qint64 sum = 0;
    for (const QJsonObject &p : Json::maps(purchases))
        if (Json::str(p, u"status") == QLatin1String("PAID"))
            sum = statAdd(sum, statInt(p, u"priceCentavos"));
    return sum;
}

QList<QWidget *> PlatformDashboard::content()
{
    // With no reply yet this is an empty object, and since statCount and statMoney take a missing
    // value as 0, the same code draws the page before and after loading.
    const QJsonObject r = reply().value_or(QJsonObject());
    const ZomlyPalette &pal = ZomlyPalette::current();
    const QJsonArray purchases = Json::list(r, u"purchases");
    const QJsonObject gifts = Json::map(r, u"gifts");
    const QJsonObject pending = Json::map(r, u"withdrawalsPending");
    const QJsonObject users = Json::map(r, u"users");
    const QJsonObject owed = Json::map(r, u"liabilities");
    QList<QWidget *> out;
    // The first tile is the only one summed here, from the purchase rows; the others show totals
    // that the reply already carries.
    out << dashGrid({
        tile("Compras de crédito", Format::money(paidSum(purchases)), kBag, pal.green),
        tile("Presentes enviados", statMoney(gifts, u"valueCentavos"), kGift, kPink,
             I18n::t(QStringLiteral("{0} presentes"), {statCount(gifts, u"count")})),
        tile("Parte da plataforma", statMoney(gifts, u"platformCentavos"), kBolt, pal.orange),
        tile("Saldo da plataforma", statMoney(r, u"platformBalanceCentavos"), kBank, pal.yellow),
        tile("Saques aguardando", statMoney(pending, u"amountCentavos"), kHourglass, kRed,
             I18n::t(QStringLiteral("{0} pedidos"), {statCount(pending, u"count")})),
        tile("Usuários", statCount(users, u"total"), kPeople, pal.orange,
             I18n::t(QStringLiteral("+{0} no período"), {statCount(users, u"new")})),
        tile("Streamers", statCount(users, u"streamers"), Icons::sensors, kPink),
        tile("Agências ativas", statCount(users, u"agencies"), Icons::groups, pal.yellow),
    });
    out << section("Parte da plataforma por dia") << chartPanel(r);
    out << section("Compras por forma de pagamento");
    const QList<QJsonObject> rows = Json::maps(purchases);
    if (rows.isEmpty())
        out << emptyText("Nenhuma compra no período.");
    // Refunded rows are listed too, though paidSum leaves them out, so the rows can add up to more
    // than the first tile. The suffix tells a provider's refunded row from its paid one.
    for (const QJsonObject &p : rows) {
        QString name = providerName(Json::str(p, u"provider"));
        if (Json::str(p, u"status") == QLatin1String("REFUNDED"))
            name += QStringLiteral(" (reembolsadas)");
        auto *line = new StatsPair(name, statCount(p, u"count") + QStringLiteral(" · ") + statMoney(p, u"priceCentavos"), 6, 700);
        line->setObjectName(QStringLiteral("purchaseRow"));
        out << line;
    }
    out << section("A pagar (saldos em aberto)");
    // A Panel takes a single child, so the three balances are stacked in a plain box first. The
    // box has no margins of its own, which leaves the padding to the panel.
    auto *owedBox = new QWidget;
    auto *col = new QVBoxLayout(owedBox);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new StatsPair(I18n::t(QStringLiteral("Moedas dos usuários")), statMoney(owed, u"coinsCentavos"), 4, 700));
    col->addWidget(new StatsPair(I18n::t(QStringLiteral("Ganhos dos streamers")), statMoney(owed, u"streamerEarningCentavos"), 4, 700));
    col->addWidget(new StatsPair(I18n::t(QStringLiteral("Ganhos das agências")), statMoney(owed, u"agencyEarningCentavos"), 4, 700));
    out << new Panel({.child = owedBox});
    return out;
}

// ---- streamer

StreamerDashboard::StreamerDashboard(QWidget *parent) : PeriodPage({7, 30, 90}, 760, 30, parent)
{
    setObjectName(QStringLiteral("StreamerDashboard"));
    redraw();
    load();
}

// Works like the platform's content(), but every tile shows a value straight from the reply.
// Supporters appear in the order the reply lists them; nothing is sorted here.
QList<QWidget *> StreamerDashboard::content()
{
    const QJsonObject r = reply().value_or(QJsonObject());
    const ZomlyPalette &pal = ZomlyPalette::current();
    QList<QWidget *> out;
    out << dashGrid({
        tile("Ganhos no período", statMoney(r, u"earningCentavos"), kPiggy, pal.green),
        tile("Disponível para saque", statMoney(r, u"balanceCentavos"), kWallet, pal.orange),
        tile("Presentes", statCount(r, u"gifts"), kGift, kPink),
        tile("Moedas recebidas", statCount(r, u"coins"), Icons::coins, pal.yellow),
        tile("Apoiadores", statCount(r, u"supporters"), kHeart, kRed),
    });
    out << section("Ganhos por dia") << chartPanel(r);
    out << section("Quem mais apoia");
    const QList<QJsonObject> rows = Json::maps(Json::list(r, u"topSupporters"));
    if (rows.isEmpty())
        out << emptyText("Ainda sem presentes no período.");
    for (const QJsonObject &s : rows) {
        const QJsonObject user = Json::map(s, u"user");
        QString name = Json::str(user, u"nickname");
        // Covers both a missing user and an empty nickname. It has to come before the avatar and
        // the label are built, as both take the name.
        if (name.isEmpty())
            name = I18n::t(QStringLiteral("Conta excluída"));
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("supporterRow"));
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(10);
        row->addWidget(new Avatar({.nickname = name, .pictureUrl = Json::str(user, u"pictureUrl"), .size = 36, .ring = 0}));
        auto *n = new SafeText(name, ZomlyTheme::body(14, 700, pal.text));
        n->setObjectName(QStringLiteral("supporterName"));
        // One elided line with the row's only stretch: a long nickname is cut short instead of
        // wrapping or pushing the coin count out of the row.
        n->setMaxLines(1);
        n->setElide(true);
        row->addWidget(n, 1);
        row->addWidget(new SafeText(I18n::t(QStringLiteral("{0} moedas"), {statCount(s, u"coins")}),
                                    ZomlyTheme::body(13, 700, pal.yellow)));
        out << w;
    }
    return out;
}

// ---- agency

AgencyDashboard::AgencyDashboard(const QString &agencyId, bool inPanel, QWidget *parent)
    : PeriodPage({7, 30, 90}, 760, 30, parent), m_agencyId(agencyId)
{
    Q_UNUSED(inPanel);
    // m_agencyId is already set by the initialiser list at this point, which matters because
    // path() is built from it.
    setObjectName(QStringLiteral("AgencyDashboard"));
    redraw();
    load();
}

// Inside a panel the bare dashboard is returned, without title or frame; otherwise it is wrapped
// in a DashboardPage. Either way the widget has no parent, so the caller must place it in a layout
// or own it.
QWidget *AgencyDashboard::page(const QString &agencyId, bool inPanel)
{
    auto *dash = new AgencyDashboard(agencyId, inPanel);
    if (inPanel)
        return dash;
    return new DashboardPage(QStringLiteral("Painel da agência"), dash);
}

QString AgencyDashboard::path() const
{
    // A refused id makes the call fail inside the guard rather than reach another path.
    QString seg;
    // Whatever Api::seg throws ends here, so path() itself doesn't pass the error on; the result
    // is then "/dashboard/agency/%00".
    try {
        seg = Api::seg(m_agencyId);
    } catch (...) {
        seg = QStringLiteral("%00");
    }
    return QStringLiteral("/dashboard/agency/") + seg;
}

// Follows the streamer's layout, but each row is a card of its own with two text columns: name and
// counts on the left, the agency's share on the right.
QList<QWidget *> AgencyDashboard::content()
{
    const QJsonObject r = reply().value_or(QJsonObject());
    const ZomlyPalette &pal = ZomlyPalette::current();
    QList<QWidget *> out;
    out << dashGrid({
        tile("Ganhos da agência", statMoney(r, u"agencyEarningCentavos"), kPiggy, pal.green),
        tile("Disponível para saque", statMoney(r, u"balanceCentavos"), kWallet, pal.orange),
        tile("Ganhos dos streamers", statMoney(r, u"streamersEarningCentavos"), Icons::sensors, kPink),
        tile("Presentes", statCount(r, u"gifts"), kGift, pal.yellow),
    });
    out << section("Ganhos da agência por dia") << chartPanel(r);
    out << section("Desempenho dos streamers");
    const QList<QJsonObject> rows = Json::maps(Json::list(r, u"streamers"));
    if (rows.isEmpty())
        out << emptyText("Nenhum streamer associado ainda.");
    for (const QJsonObject &s : rows) {
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        // No margins here, because the panel made below adds its own inset of 14 at the sides and
        // 12 above and below.
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        const QString name = Json::str(s, u"nickname");
        row->addWidget(new Avatar({.nickname = name, .pictureUrl = Json::str(s, u"pictureUrl"), .size = 40, .ring = 0}));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *n = new SafeText(name, ZomlyTheme::body(14, 700, pal.text));
        n->setObjectName(QStringLiteral("streamerName"));
        n->setMaxLines(1);
        n->setElide(true);
        texts->addWidget(n);
        texts->addWidget(new SafeText(I18n::t(QStringLiteral("{0} presentes · {1} moedas"),
                                              {statCount(s, u"gifts"), statCount(s, u"coins")}),
                                      ZomlyTheme::body(12, 400, pal.muted)));
        // The left column takes all the spare width, which keeps the amounts of all cards lined up
        // at the right edge.
        row->addLayout(texts, 1);
        auto *right = new QVBoxLayout;
        right->setSpacing(2);
        auto *v = new SafeText(statMoney(s, u"agencyCentavos"), ZomlyTheme::body(14, 800, pal.green));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(v);
        auto *f = new SafeText(I18n::t(QStringLiteral("para a agência")), ZomlyTheme::body(11, 500, pal.dim));
        f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(f);
        row->addLayout(right);
        auto *panel = new Panel({.child = inner, .inset = QMargins(14, 12, 14, 12)});
        panel->setObjectName(QStringLiteral("streamerRow"));
        // The gap goes before each card, so the first one is also set off from the section title
        // and nothing trails after the last.
        out << gap(8) << panel;
    }
    return out;
}
