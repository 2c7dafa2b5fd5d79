/*
 * Sells coins: lists the packages the server offers, takes a free amount where a range is given,
 * and leads the buyer to the store or to a site payment page. load() fills m_packages and
 * m_products, _built() creates the widgets, and _rebuild() refreshes them afterwards. choose() and
 * chooseCustom() ask for a method through paySheet() and hand it to buySite(); buyStore() only
 * starts a store purchase, whose outcome arrives in _storeResult(). m_busy marks a purchase under
 * way and shows the layer, m_flow marks an open sheet or payment page, and either one refuses a
 * new purchase.
 */
#include "activity/buyCoins/BuyCoins.h"

#include "Navigator.h"
#include "activity/sitePayment/BoletoPayment.h"
#include "activity/sitePayment/CardPayment.h"
#include "activity/sitePayment/PaymentInput.h"
#include "activity/sitePayment/PixPayment.h"
#include "activity/sitePayment/PurchaseRecord.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "component/Ui/SheetScroll.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/EmailVerify.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace {

constexpr Icon kShopOffer = 0xe54e;   // local_offer
constexpr Icon kShopPackage = 0xe48f; // inventory_2
constexpr Icon kShopChevron = 0xe5cc; // chevron_right
constexpr Icon kShopStore = 0xe8d1;   // shop
constexpr Icon kShopPix = 0xeaa3;     // pix
constexpr Icon kShopCard = 0xe870;    // credit_card
constexpr Icon kShopReceipt = 0xe8b0; // receipt

// The coin on the brand gradient at the left of a tile.
class ShopCoinBadge : public QWidget
{
public:
    explicit ShopCoinBadge(int size = 44) : m_size(size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, m_size, m_size);
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::brandGradient.over(box));
        // The radius does not scale with the badge, so the 36 pixel one in the payment sheet looks
        // rounder than the 44 pixel one on a tile.
        p.drawRoundedRect(box, 14, 14);
        Ui::paintIcon(p, box, Icons::coins, Qt::white, m_size * 0.55);
    }

private:
    int m_size;
};

// One package: coins, price, an optional second price and an optional tap.
class ShopPackageCard : public UiView
{
public:
    // The second price gets a label only when there is text for it, so m_second stays null on the
    // other cards.
    ShopPackageCard(const QString &coins, const QString &price, const QString &second, std::function<void()> onTap)
    {
        setObjectName(QStringLiteral("package"));
        setAccessibleName(coins);
        auto *row = new QWidget;
        auto *lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(14);
        lay->addWidget(new ShopCoinBadge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        m_coins = new SafeText(coins, ZomlyTheme::display(15));
        texts->addWidget(m_coins);
        if (!second.isEmpty()) {
            m_second = new SafeText(second);
            texts->addWidget(m_second);
        }
        lay->addLayout(texts, 1);
        m_price = new SafeText(price);
        m_price->setObjectName(QStringLiteral("price"));
        lay->addWidget(m_price);
        m_chevron = new SafeText(Icons::text(kShopChevron));
        lay->addWidget(m_chevron);
        auto *panel = new Panel({.child = row, .inset = {16, 14, 12, 14}, .onTap = std::move(onTap)});
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(panel);
        // Called from the constructor, this runs the version of this very class, after all the
        // labels exist.
        _rebuild();
    }

protected:
    void _rebuild() override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        m_coins->setStyle(ZomlyTheme::display(15, pal.text));
        if (m_second)
            m_second->setStyle(ZomlyTheme::body(13, 400, pal.muted));
        m_price->setStyle(ZomlyTheme::body(15, 700, pal.text));
        TextStyle icon{Icons::font(22), pal.muted};
        m_chevron->setStyle(icon);
    }

private:
    SafeText *m_coins, *m_second = nullptr, *m_price, *m_chevron;
};

// Black at 53 % with a spinner; takes every tap while a purchase is under way.
class ShopBusyLayer : public QWidget
{
public:
    // Starts hidden; BuyCoins::_rebuild() shows, sizes and raises it.
    explicit ShopBusyLayer(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("busyLayer"));
        auto *lay = new QVBoxLayout(this);
        lay->addWidget(new ToolSpinner(36), 0, Qt::AlignCenter);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 135)); }
    // An ignored event would travel on to the parent widget. Accepting it, here and in the
    // handlers below, keeps taps and scrolling away from the page under the layer.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void wheelEvent(QWheelEvent *e) override { e->accept(); }
};

// The digits typed into the free-amount field, at most nine.
QString shopAmountDigits(const QString &text)
{
    // The limit keeps the number far inside 64 bits, so customCoins() can parse it without
    // overflow.
    return PaymentInput::_digits(text).left(BuyCoins::kMaxDigits);
}

// One option of the payment sheet: its button and its hint.
QWidget *shopOption(QWidget *sheet, QVBoxLayout *col, QWidget *button, const QString &hint, const QString &value)
{
    // The value becomes part of the name, so the store button is found as "pay:store".
    button->setObjectName(QStringLiteral("pay:") + value);
    col->addWidget(button);
    if (!hint.isEmpty()) {
        auto *h = new SafeText(hint, ZomlyTheme::body(12, 400, ZomlyPalette::of(sheet).muted));
        h->setAlignment(Qt::AlignHCenter);
        h->setWordWrap(true);
        col->addWidget(h);
        col->addSpacing(8);
    }
    return button;
}

} // namespace

BuyCoins::BuyCoins(QWidget *parent)
    : UiView(parent), m_customText(new TextController({}, this)), m_resume(new QTimer(this))
{
    setObjectName(QStringLiteral("BuyCoins"));
    const ToolPage page = ToolPage::build(this, I18n::t(QStringLiteral("Comprar moedas")), 12);
    m_spinner = page.spinner;
    m_content = page.content;
    m_column = page.layout;
    page.showLoaded(false);
    // Looked up right after the page is built, before anything else could add another scroll area.
    m_scroll = findChild<QScrollArea *>();
    // A child of the scroll area and not of its content, so it stays in place while the content
    // scrolls.
    m_layer = new ShopBusyLayer(m_scroll ? static_cast<QWidget *>(m_scroll) : this);
    if (m_scroll)
        m_scroll->installEventFilter(this);

    // When the app comes back to the front with a purchase still marked busy, the page unlocks
    // after kResumeMs. Without this, a store that sends no result would leave the layer up for
    // good.
    m_resume->setSingleShot(true);
    m_resume->setInterval(kResumeMs);
    connect(m_resume, &QTimer::timeout, this, [this] {
        if (Ui::mounted(this) && m_busy)
            setBusy(false);
    });
    // Typing refreshes only the total and its button; the tiles do not depend on the amount.
    connect(m_customText, &TextController::changed, this, [this] { _rebuildCustom(); });
    // The store reports through a shared object and not as the result of buy(). Passing this as
    // the context ends the connection together with the page.
    connect(&StorePurchase::instance(), &StorePurchase::result, this,
            [this](bool ok, const QString &message) { _storeResult(ok, message); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                _resumed();
        });
    detach(load());
}

BuyCoins::~BuyCoins() = default;

// Asks the server for the packages and, if it allows store purchases, the store for its products.
// The members are set only after both waits, so the rest of the class never sees packages without
// their products.
QCoro::Task<void> BuyCoins::load()
{
    QPointer<BuyCoins> self(this);
    auto asked = Api::get(QStringLiteral("/wallet/packages"));
    const std::optional<QJsonValue> reply = co_await Message::guard(this, std::move(asked));
    if (!self || !Ui::mounted(self) || !reply)
        co_return;
    // A reply that is not an object becomes an empty body, which leads to the empty state.
    const QJsonObject body = Json::map(*reply).value_or(QJsonObject());
    QMap<QString, StoreProduct> products;
    if (Json::isTrue(body, u"storePurchase")) {
        QStringList ids;
        // Packages without a store id are left out of the query; they can still be sold through
        // the site.
        for (const QJsonObject &p : Json::maps(Json::list(body, u"rows")))
            if (const std::optional<QString> id = Json::str(p.value(u"googleProductId")))
                ids.append(*id);
        // A failing store must not keep the page from opening. With no products, productOf() finds
        // nothing and the tiles fall back to the server's prices.
        try {
            auto query = StorePurchase::instance().products(ids);
            products = co_await std::move(query);
        } catch (...) {
            products.clear();
        }
        // The store query was a second wait, so the page has to be tested a second time.
        if (!self || !Ui::mounted(self))
            co_return;
    }
    m_packages = body;
    m_products = products;
    _built();
}

// Empty when the package has no store id or the store did not return that product. choose() relies
// on this to tell whether the store can sell it.
std::optional<StoreProduct> BuyCoins::productOf(const QJsonObject &package) const
{
    const std::optional<QString> id = Json::str(package.value(u"googleProductId"));
    if (!id || !m_products.contains(*id))
        return std::nullopt;
    return m_products.value(*id);
}

double BuyCoins::discount() const
{
    if (!m_packages)
        return 0;
    return Json::number(*m_packages, u"siteDiscountPercent");
}

// The server's terms for a free amount, or nothing when it offers none; the panel, the price and
// the purchase all depend on this answer.
std::optional<QJsonObject> BuyCoins::custom() const
{
    if (!m_packages)
        return std::nullopt;
    const std::optional<QJsonObject> c = Json::map(m_packages->value(u"custom"));
    // Without both bounds there is no range to buy in.
    if (!c || !Json::integer(c->value(u"minCoins")) || !Json::integer(c->value(u"maxCoins")))
        return std::nullopt;
    return c;
}

// Empty or unreadable text counts as 0, which the callers treat as no amount.
qint64 BuyCoins::customCoins() const
{
    bool ok = false;
    const qint64 n = m_customText->text().toLongLong(&ok);
    return ok ? n : 0;
}

// Price in centavos after the discount. For 5000 coins at 5 centavos with 10 % off, gross is 25000
// and f is 9000: the whole part gives 2 x 9000 = 18000, the remainder 5000 gives 4500, together
// 22500.
qint64 BuyCoins::priceOf(qint64 coins, qint64 coinPriceCentavos, double discountPercent)
{
    // Integers only: the discount in basis points; a product beyond 64 bits saturates.
    const double bpExact = std::isfinite(discountPercent) ? std::round(discountPercent * 100) : 0;
    // 12.5 % becomes 1250. A discount below 0 counts as 0 and one above 100 % as 10000, so f below
    // stays between 0 and 10000.
    const qint64 bp = qint64(std::clamp(bpExact, 0.0, 10000.0));
    // An unusable amount or coin price gives the lowest price of 1 centavo, never 0 or a negative
    // one.
    if (coins <= 0 || coinPriceCentavos <= 0)
        return 1;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 gross = 0;
    // Signed overflow is undefined in C++, so the multiplication has to report it instead of being
    // checked afterwards.
    if (__builtin_mul_overflow(coins, coinPriceCentavos, &gross))
        return kMax;
    // gross x f / 10000 = q x f + r x f / 10000, with gross = q x 10000 + r: only the last part is rounded.
    const qint64 f = 10000 - bp;
    qint64 whole = 0;
    if (__builtin_mul_overflow(gross / 10000, f, &whole))
        return kMax;
    // Adding 5000 rounds to the nearest centavo, with halves going up. The remainder is at most
    // 9999 and f at most 10000, so this product cannot overflow.
    const qint64 part = (gross % 10000 * f + 5000) / 10000;
    // Compared by subtraction, because the sum itself could overflow before it was tested.
    if (whole > kMax - part)
        return kMax;
    // With a discount of 100 % both parts are 0 and the price is still 1 centavo.
    return std::max<qint64>(1, whole + part);
}

// Without a range the coin price is 0, and priceOf() then answers with its minimum of 1.
qint64 BuyCoins::customPrice(qint64 coins) const
{
    const std::optional<QJsonObject> c = custom();
    const qint64 coinPrice = c ? Json::integer(*c, u"coinPriceCentavos") : 0;
    return priceOf(coins, coinPrice, discount());
}

// Pix and card are always offered; boleto only from the server's minimum on. With a minimum of
// 2000, a price of 1999 leaves it out and 2000 includes it. Without a minimum there is no boleto.
QStringList BuyCoins::customMethods(qint64 priceCentavos) const
{
    QStringList methods{QStringLiteral("PIX"), QStringLiteral("CARD")};
    const std::optional<QJsonObject> c = custom();
    if (c) {
        if (const std::optional<qint64> min = Json::integer(c->value(u"boletoMinCentavos")); min && priceCentavos >= *min)
            methods.append(QStringLiteral("BOLETO"));
    }
    return methods;
}

// Decides whether the button and the Enter key may buy. Both bounds are included, so exactly
// minCoins and exactly maxCoins are allowed.
bool BuyCoins::customAllowed() const
{
    const std::optional<QJsonObject> c = custom();
    if (!c || m_busy)
        return false;
    const qint64 n = customCoins();
    return n >= Json::integer(*c, u"minCoins") && n <= Json::integer(*c, u"maxCoins");
}

// Puts the methods in a fixed order whatever order they came in, and drops unknown ones: CARD and
// PIX with a store product give store, PIX, CARD.
QStringList BuyCoins::sheetOrder(const QStringList &methods, bool storeProduct)
{
    QStringList order;
    if (storeProduct)
        order.append(QStringLiteral("store"));
    for (const char *m : {"PIX", "CARD", "BOLETO"})
        if (methods.contains(QLatin1String(m)))
            order.append(QLatin1String(m));
    return order;
}

// Locks or unlocks the page. The early return spares a rebuild of all the tiles when nothing
// changes.
void BuyCoins::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    _rebuild();
}

// Creates the widgets at the end of load() and reads m_packages without a test, so it must be set
// before. Nothing old is cleared here: a second run would add a second set of widgets.
void BuyCoins::_built()
{
    m_spinner->hide();
    m_content->show();
    const QJsonObject &body = *m_packages;
    m_intro = new SafeText(I18n::t(QStringLiteral(
        "Escolha quantas moedas quer. Pagou, as moedas já entram na sua carteira para enviar presentes nas lives.")));
    m_intro->setWordWrap(true);
    m_muted.append(m_intro);
    m_column->addWidget(m_intro);

    // The offer concerns the site price, so it shows only when the site sells and there is a
    // discount above zero.
    if (Json::isTrue(body, u"sitePurchase") && discount() > 0) {
        auto *row = new QWidget;
        auto *lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(12);
        auto *icon = new SafeText(Icons::text(kShopOffer), TextStyle{Icons::font(24), ZomlyPalette::primary});
        lay->addWidget(icon, 0, Qt::AlignTop);
        m_discountText = new SafeText(I18n::t(QStringLiteral("Comprando direto pela Zomly você ganha {0} de desconto."),
                                              {Format::percent(discount())}));
        m_discountText->setWordWrap(true);
        m_discountText->setObjectName(QStringLiteral("discount"));
        lay->addWidget(m_discountText, 1);
        m_discountPanel = new Panel({.child = row, .inset = {16, 14, 16, 14}});
        m_column->addWidget(m_discountPanel);
    }

    const QList<QJsonObject> rows = Json::maps(Json::list(body, u"rows"));
    if (const std::optional<QJsonObject> c = custom()) {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        m_customTitle = new SafeText(I18n::t(QStringLiteral("Quantas moedas você quer?")), ZomlyTheme::display(15));
        col->addWidget(m_customTitle);
        m_range = new SafeText(I18n::t(QStringLiteral("De {0} a {1} moedas, comprando pela Zomly."),
                                       {Format::coins(Json::integer(*c, u"minCoins")),
                                        Format::coins(Json::integer(*c, u"maxCoins"))}));
        m_range->setWordWrap(true);
        col->addWidget(m_range);
        col->addSpacing(6);
        // The filter cuts the input before it reaches the text, so customCoins() reads digits
        // only.
        auto *field = new Field({.controller = m_customText, .label = I18n::t(QStringLiteral("Quantidade de moedas")),
                                 .keyboard = QStringLiteral("number"), .icon = Icons::coins,
                                 .formatters = {Field::filtering(shopAmountDigits)},
                                 .onSubmitted = [this](const QString &) {
                                     // Enter does not pass through the button, so the same
                                     // condition is asked again here.
                                     if (customAllowed())
                                         detach(chooseCustom());
                                 },
                                 .action = QStringLiteral("done")});
        field->setObjectName(QStringLiteral("customCoins"));
        col->addWidget(field);
        // A space instead of an empty text keeps the line's height before an amount is typed.
        m_total = new SafeText(QStringLiteral(" "));
        m_total->setObjectName(QStringLiteral("total"));
        col->addWidget(m_total);
        // Has no action yet; _rebuildCustom() gives it one when the amount is allowed.
        m_customButton = new GradientButton({.label = I18n::t(QStringLiteral("Comprar moedas")), .icon = Icons::coins});
        m_customButton->setObjectName(QStringLiteral("buyCustom"));
        col->addWidget(m_customButton);
        m_customPanel = new Panel({.child = box});
        m_column->addWidget(m_customPanel);
        // The heading separates the packages from the free amount above, so it is needed only when
        // both are there.
        if (!rows.isEmpty()) {
            auto *title = new SectionTitle(I18n::t(QStringLiteral("Pacotes")));
            m_packagesTitle = title;
            m_column->addWidget(title);
        }
    }

    // Stays empty here; _rebuildTiles() fills it, and refills it on each later rebuild.
    m_tiles = new QWidget;
    m_tilesLayout = new QVBoxLayout(m_tiles);
    m_tilesLayout->setContentsMargins(0, 0, 0, 0);
    m_tilesLayout->setSpacing(12);
    m_column->addWidget(m_tiles);

    if (rows.isEmpty() && !custom()) {
        m_empty = new EmptyState({.icon = kShopPackage, .title = I18n::t(QStringLiteral("Nenhum pacote disponível agora"))});
        m_column->addWidget(m_empty);
    }
    _rebuild();
}

// Replaces the tiles, since a card takes its prices and its tap only at construction. setBusy()
// comes through here to take the taps away and to give them back.
void BuyCoins::_rebuildTiles()
{
    if (!m_tilesLayout || !m_packages)
        return;
    while (QLayoutItem *item = m_tilesLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The old tile lives on until the event loop deletes it. Without a name, a search for
            // "package" finds only the new ones.
            w->setObjectName(QString());
            w->hide();
            // Deleting at once could destroy the tile whose tap is still running: a store purchase
            // goes from the tap through choose() and buyStore() to setBusy(), which ends up here.
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting it does not delete the
        // widget.
        delete item;
    }
    const bool site = Json::isTrue(*m_packages, u"sitePurchase");
    for (const QJsonObject &package : Json::maps(Json::list(*m_packages, u"rows"))) {
        const std::optional<StoreProduct> product = productOf(package);
        const QString coins = I18n::t(QStringLiteral("{0} moedas"), {Format::coins(Json::integer(package, u"coins"))});
        QString price;
        // The store's own price text wins when the store knows the product. Otherwise the server's
        // price is shown, the site one if the site sells.
        if (product)
            price = product->price;
        else
            price = Format::money(Json::integer(package, site ? u"sitePriceCentavos" : u"priceCentavos"));
        // The second line is for packages sold both ways, and only when the site is cheaper by a
        // discount.
        QString second;
        if (site && product && discount() > 0)
            second = I18n::t(QStringLiteral("ou {0} pela Zomly"), {Format::money(Json::integer(package, u"sitePriceCentavos"))});
        // Stays empty while a purchase is under way. The package is captured by value because the
        // loop variable ends before the tap.
        std::function<void()> tap;
        if (!m_busy)
            tap = [this, package] { detach(choose(package)); };
        m_tilesLayout->addWidget(new ShopPackageCard(coins, price, second, std::move(tap)));
    }
}

// Does nothing when the free-amount panel was not built, or not yet.
void BuyCoins::_rebuildCustom()
{
    if (!m_total || !m_customButton)
        return;
    const qint64 n = customCoins();
    // The total follows any amount from 1 on, even one outside the range; in that case only the
    // button loses its action.
    m_total->setText(n >= 1 ? I18n::t(QStringLiteral("Total: {0}"), {Format::money(customPrice(n))}) : QStringLiteral(" "));
    GradientButton::Params b = m_customButton->params();
    b.label = n < 1 ? I18n::t(QStringLiteral("Comprar moedas")) : I18n::t(QStringLiteral("Comprar {0} moedas"), {Format::coins(n)});
    b.onTap = customAllowed() ? std::function<void()>([this] { detach(chooseCustom()); }) : std::function<void()>();
    m_customButton->setParams(b);
}

// Applies the theme again and refreshes what depends on m_busy. The null tests are needed because
// it can run before _built(), and because several widgets exist only for some server replies.
void BuyCoins::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    for (SafeText *t : m_muted)
        t->setStyle(ZomlyTheme::body(14.5, 400, pal.muted));
    if (m_discountText)
        m_discountText->setStyle(ZomlyTheme::body(14.5, 600, pal.text));
    if (m_customTitle)
        m_customTitle->setStyle(ZomlyTheme::display(15, pal.text));
    if (m_range)
        m_range->setStyle(ZomlyTheme::body(13, 400, pal.muted));
    if (m_total)
        m_total->setStyle(ZomlyTheme::body(15, 700, pal.text));
    _rebuildTiles();
    _rebuildCustom();
    if (m_layer) {
        // No layout manages the layer, so it gets its size here as well as in eventFilter().
        if (m_scroll)
            m_layer->setGeometry(m_scroll->rect());
        m_layer->setVisible(m_busy);
        // Keeps the layer above the scroll area's other children, which would otherwise cover it
        // and take the taps.
        m_layer->raise();
    }
}

bool BuyCoins::eventFilter(QObject *o, QEvent *e)
{
    // Follows the scroll area as it is resized. The event is only observed and still goes on to
    // the base class.
    if (o == m_scroll && e->type() == QEvent::Resize && m_layer)
        m_layer->setGeometry(m_scroll->rect());
    return UiView::eventFilter(o, e);
}

void BuyCoins::_resumed()
{
    if (!m_busy)
        return;
    // Starting a running timer begins the wait again, so coming back twice counts from the last
    // time.
    m_resume->start();
}

// Receives the outcome of a store purchase, which may come long after buyStore() has ended. An
// empty message only unlocks the page; a success with a message also closes it and hands true to
// whoever opened it.
void BuyCoins::_storeResult(bool ok, const QString &message)
{
    if (!Ui::mounted(this))
        return;
    setBusy(false);
    if (message.isEmpty())
        return;
    Message::show(this, message, !ok);
    if (ok)
        Navigator::close(this, true);
}

// Buys a package by the ways open to it: only the store goes straight there, neither gives a
// message, and if the site sells it the sheet asks, with the store as one option when it has the
// product.
QCoro::Task<void> BuyCoins::choose(QJsonObject package)
{
    // m_busy alone is not enough: while the sheet is open nothing is being bought yet, and only
    // m_flow stops a second one.
    if (m_busy || m_flow || !m_packages)
        co_return;
    if (!EmailVerify::check())
        co_return;
    QPointer<BuyCoins> self(this);
    const std::optional<StoreProduct> product = productOf(package);
    const bool site = Json::isTrue(*m_packages, u"sitePurchase");
    if (product && !site) {
        auto store = buyStore(*product);
        co_await std::move(store);
        co_return;
    }
    if (!product && !site) {
        Message::show(this, I18n::t(QStringLiteral("Este pacote não está disponível agora")), true);
        co_return;
    }
    QStringList methods;
    // Entries that are not text are skipped; sheetOrder() later drops the names it does not know.
    for (const QJsonValue &m : Json::list(package, u"siteMethods"))
        if (m.isString())
            methods.append(m.toString());
    const qint64 coins = Json::integer(package, u"coins");
    const qint64 price = Json::integer(package, u"sitePriceCentavos");
    m_flow = true;
    auto sheet = paySheet(coins, methods, price, product);
    const std::optional<QString> choice = co_await std::move(sheet);
    // Tested before m_flow is written, because that member is gone if the page was destroyed while
    // the sheet was open.
    if (!self)
        co_return;
    m_flow = false;
    if (!choice || !Ui::mounted(self))
        co_return;
    if (*choice == QLatin1String("store") && product) {
        auto store = buyStore(*product);
        co_await std::move(store);
        co_return;
    }
    // The order is built from the package's id; coins and price go along for the card page.
    const QJsonObject order = PurchaseRecord::packageOrder(package.value(u"id"));
    auto bought = buySite(order, *choice, coins, price);
    co_await std::move(bought);
}

// Buys the typed amount through the site; the store has no part in it, so the sheet gets no
// product.
QCoro::Task<void> BuyCoins::chooseCustom()
{
    const std::optional<QJsonObject> c = custom();
    if (!c || m_busy || m_flow)
        co_return;
    const qint64 n = customCoins();
    const qint64 min = Json::integer(*c, u"minCoins"), max = Json::integer(*c, u"maxCoins");
    // The button is already off outside the range. This test also covers other callers and tells
    // the buyer the limits.
    if (n < min || n > max) {
        Message::show(this, I18n::t(QStringLiteral("Escolha de {0} a {1} moedas"), {Format::coins(min), Format::coins(max)}),
                      true);
        co_return;
    }
    if (!EmailVerify::check())
        co_return;
    QPointer<BuyCoins> self(this);
    if (QWidget *f = focusWidget())
        f->clearFocus();
    // Amount, price and methods are fixed before the sheet opens, so what is ordered is what the
    // sheet showed.
    const qint64 price = customPrice(n);
    const QStringList methods = customMethods(price);
    m_flow = true;
    auto sheet = paySheet(n, methods, price);
    const std::optional<QString> choice = co_await std::move(sheet);
    if (!self)
        co_return;
    m_flow = false;
    if (!choice || !Ui::mounted(self))
        co_return;
    const QJsonObject order = PurchaseRecord::coinsOrder(n);
    auto bought = buySite(order, *choice, n, price);
    co_await std::move(bought);
}

// Asks how to pay and returns "store", "PIX", "CARD" or "BOLETO", or nothing when the sheet is
// closed without a choice. It starts no purchase itself.
QCoro::Task<std::optional<QString>> BuyCoins::paySheet(qint64 coins, QStringList methods, qint64 priceCentavos,
                                                       std::optional<StoreProduct> product)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *sheet = new UiView;
    sheet->setObjectName(QStringLiteral("paySheet"));
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(22, 4, 22, 22);
    col->setSpacing(8);
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(12);
    headRow->addWidget(new ShopCoinBadge(36));
    headRow->addWidget(new SafeText(I18n::t(QStringLiteral("{0} moedas"), {Format::coins(coins)}),
                                    ZomlyTheme::display(18, pal.text)), 1);
    col->addWidget(head);
    col->addWidget(new SafeText(I18n::t(QStringLiteral("Como você prefere pagar?")), ZomlyTheme::body(14.5, 400, pal.muted)));
    col->addSpacing(8);
    const QString price = Format::money(priceCentavos);
    // Makes the tap for an option: it closes the sheet with the option's value, which then arrives
    // as the answer below.
    const auto pick = [sheet](const QString &value) { return [sheet, value] { Navigator::close(sheet, value); }; };
    for (const QString &value : sheetOrder(methods, product.has_value())) {
        if (value == QLatin1String("store")) {
            // Reading the product is valid because sheetOrder() gives "store" only when there is
            // one.
            shopOption(sheet, col, new GhostButton({.label = I18n::t(QStringLiteral("Comprar com a {0} · {1}"),
                                                                     {QStringLiteral("Google"), product->price}),
                                                    .onTap = pick(value), .icon = kShopStore}),
                       I18n::t(QStringLiteral("Pagamento pela loja do celular")), value);
            // The store button always comes first, so this heading sets the site's options apart
            // from it. Without a store option there is no heading, as the prices stand on the
            // buttons.
            auto *heading = new SafeText(discount() > 0 ? I18n::t(QStringLiteral("Pela Zomly, com {0} de desconto · {1}"),
                                                                 {Format::percent(discount()), price})
                                                        : I18n::t(QStringLiteral("Pela Zomly · {0}"), {price}),
                                         ZomlyTheme::body(14.5, 700, pal.text));
            heading->setAlignment(Qt::AlignHCenter);
            col->addWidget(heading);
        } else if (value == QLatin1String("PIX")) {
            shopOption(sheet, col, new GradientButton({.label = I18n::t(QStringLiteral("Pix · {0}"), {price}),
                                                       .onTap = pick(value), .icon = kShopPix}),
                       I18n::t(QStringLiteral("As moedas entram na hora")), value);
        } else if (value == QLatin1String("CARD")) {
            shopOption(sheet, col, new GhostButton({.label = I18n::t(QStringLiteral("Cartão de crédito à vista · {0}"), {price}),
                                                    .onTap = pick(value), .icon = kShopCard}),
                       I18n::t(QStringLiteral("Pague aqui mesmo. Dá para guardar o cartão para a próxima.")), value);
        } else {
            shopOption(sheet, col, new GhostButton({.label = I18n::t(QStringLiteral("Boleto · {0}"), {price}),
                                                    .onTap = pick(value), .icon = kShopReceipt}),
                       I18n::t(QStringLiteral("As moedas entram quando o boleto compensar (1 a 3 dias úteis)")), value);
        }
    }
    auto *lay = new QVBoxLayout(sheet);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(tallSheetScroll(inner));
    auto shown = Sheet::open(this, sheet);
    const QVariant answer = co_await std::move(shown);
    // A sheet closed without a choice may give no value or an empty one; both mean that nothing
    // was picked.
    if (!answer.isValid() || answer.toString().isEmpty())
        co_return std::nullopt;
    co_return answer.toString();
}

// Pays through the site. Card opens its page at once and sends nothing from here; Pix and boleto
// first create the purchase on the server, and their page is built from the reply.
QCoro::Task<void> BuyCoins::buySite(QJsonObject order, QString method, qint64 coins, qint64 priceCentavos)
{
    QPointer<BuyCoins> self(this);
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!nav || m_busy)
        co_return;
    QWidget *page = nullptr;
    if (method == QLatin1String("CARD")) {
        page = new CardPayment(order, coins, priceCentavos);
    } else {
        // Stays empty for Pix; only boleto asks who is paying.
        QJsonObject payer;
        if (method == QLatin1String("BOLETO")) {
            // Blocks a second purchase while the payer's details are being asked, before the busy
            // layer is up.
            m_flow = true;
            auto asked = askBoletoPayer(this);
            const std::optional<QJsonObject> answer = co_await std::move(asked);
            if (!self)
                co_return;
            m_flow = false;
            if (!answer || !Ui::mounted(self))
                co_return;
            payer = *answer;
        }
        // Sent once: never repeated here, whatever happens to the reply.
        setBusy(true);
        const QJsonObject body = PurchaseRecord::siteRequest(order, method, payer);
        auto posted = Api::post(QStringLiteral("/wallet/purchase/site"), body);
        const std::optional<QJsonValue> reply = co_await Message::guard(this, std::move(posted));
        if (!self || !Ui::mounted(self))
            co_return;
        // Unlocked before the reply is looked at, so a failed request also leaves the page usable.
        setBusy(false);
        const std::optional<QJsonObject> purchase = reply ? Json::map(*reply) : std::nullopt;
        // No reply, or one that is not an object, means there is no purchase to show, so no page
        // opens.
        if (!purchase)
            co_return;
        if (method == QLatin1String("BOLETO"))
            page = new BoletoPayment(*purchase);
        else
            page = new PixPayment(*purchase);
    }
    // Looked up again because the waits above may have outlasted the navigator found at the start.
    nav = Navigator::ofOrRoot(this);
    if (!nav) {
        // Nothing owns the new page before it is pushed, so it has to be deleted here.
        delete page;
        co_return;
    }
    m_flow = true;
    auto pushed = nav->pushForResult(page);
    const QVariant result = co_await std::move(pushed);
    if (!self)
        co_return;
    m_flow = false;
    // Only a real bool counts as paid: toBool() alone would also turn a text such as "1" into
    // true.
    if (result.toBool() && result.typeId() == QMetaType::Bool && Ui::mounted(self))
        Navigator::close(self, true);
}

// Starts the store purchase and leaves the page busy when that works. _storeResult() unlocks it
// later, or the resume timer if no result comes.
QCoro::Task<void> BuyCoins::buyStore(StoreProduct product)
{
    QPointer<BuyCoins> self(this);
    setBusy(true);
    // Without an account id the store is given the word "null" as text.
    const QString account = m_packages ? (Json::str(m_packages->value(u"googleAccountId")).value_or(QStringLiteral("null")))
                                       : QStringLiteral("null");
    // Wraps the purchase so that it yields true, which lets the guard's answer tell a started
    // purchase from a failed one. Product and account are parameters and not captures: parameters
    // live as long as the coroutine, while captures would die with this temporary lambda.
    auto started = [](StoreProduct p, QString a) -> QCoro::Task<bool> {
        auto bought = StorePurchase::instance().buy(std::move(p), std::move(a));
        co_await std::move(bought);
        co_return true;
    }(std::move(product), account);
    const std::optional<bool> ok = co_await Message::guard(this, std::move(started));
    // Only a failed start unlocks here; after a good one the outcome is still to come.
    if (!ok && self && Ui::mounted(self))
        setBusy(false);
}
