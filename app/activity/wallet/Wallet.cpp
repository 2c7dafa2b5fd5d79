/*
 * Shows a member's coins and earnings as the service reports them, along with the list of their
 * purchases. The wallet page asks for /wallet, keeps the reply as its record and draws its whole
 * content again from that record. Buying, converting, withdrawing and a successful store purchase
 * lead to a new load, so the balances on screen come from the service and are not added up here.
 * The purchase list loads its rows once, redraws from them, and can open the payment page of a
 * pending row. The slow steps are coroutines that may resume after their page has gone, so they
 * check a QPointer and Ui::mounted before they touch members again.
 */
#include "activity/wallet/Wallet.h"

#include "Navigator.h"
#include "activity/buyCoins/BuyCoins.h"
#include "activity/sitePayment/BoletoPayment.h"
#include "activity/sitePayment/PaymentParts.h"
#include "activity/sitePayment/PixPayment.h"
#include "activity/sitePayment/PurchaseRecord.h"
#include "activity/statement/Statement.h"
#include "activity/withdraw/Withdraw.h"
#include "component/PullRefresh.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/StorePurchase.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Icon kWalletSavings = 0xe2eb;  // savings
constexpr Icon kWalletExchange = 0xe8d4; // swap_horiz
constexpr Icon kWalletBag = 0xf1cc;      // shopping_bag
constexpr Icon kWalletAdd = 0xe145;      // add
constexpr Icon kWalletChevron = 0xe5cc;  // chevron_right
// Coin price in centavos, used when the wallet record carries no integer price of its own.
constexpr qint64 kWalletCoinPrice = 7;

// An entry of the wallet: icon, label, chevron; the whole panel taps.
QWidget *walletLink(const QWidget *context, Icon icon, const QString &label, const QString &name,
                    std::function<void()> onTap)
{
    const ZomlyPalette &pal = ZomlyPalette::of(context);
    auto *row = new QWidget;
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(12);
    lay->addWidget(new SafeText(Icons::text(icon), TextStyle{Icons::font(22), pal.orange, 0, true}));
    // The stretch of 1 gives the label all the spare width, which keeps the chevron at the far end
    // of the row.
    lay->addWidget(new SafeText(label, ZomlyTheme::body(15, 700, pal.text)), 1);
    lay->addWidget(new SafeText(Icons::text(kWalletChevron), TextStyle{Icons::font(22), pal.muted, 0, true}));
    auto *panel = new Panel({.child = row, .inset = {16, 14, 12, 14}, .onTap = std::move(onTap)});
    // The object name is a fixed key, while the accessible name follows the translated label.
    panel->setObjectName(name);
    panel->setAccessibleName(label);
    return panel;
}


} // namespace

// Builds the frame once: column, spinner, refresh and the store listener. What depends on the
// record is left to _rebuild(), which needs m_column and m_spinner set, so both are assigned
// before the first load starts.
Wallet::Wallet(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("Wallet"));
    const ToolPage page = ToolPage::build(this, I18n::t(QStringLiteral("Carteira")), 14);
    page.showLoaded(true);
    m_column = page.layout;
    m_spinner = new ToolSpinner(32);
    m_column->addSpacing(0);
    m_column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    if (QScrollArea *area = PaymentUi::scrollOf(page.content)) {
        // The callback belongs to the scroll area's refresh and may be called late, so it holds a
        // QPointer and does nothing once the page is gone. Its task completes when load() does.
        const QPointer<Wallet> self(this);
        PullRefresh::attach(area, [self]() -> QCoro::Task<void> {
            if (self) {
                auto loaded = self->load();
                co_await std::move(loaded);
            }
        });
    }
    StorePurchase::instance().init();
    // The StorePurchase instance is shared and can outlive this page; naming this as the context
    // ends the connection when the page is destroyed. A failed result changes nothing here.
    connect(&StorePurchase::instance(), &StorePurchase::result, this, [this](bool ok, const QString &) {
        if (ok && Ui::mounted(this))
            detach(load());
    });
    detach(load());
}

// Asks for the wallet and redraws. Without a reply it leaves m_record alone: a failed refresh
// keeps the last balances on screen, and a failed first load keeps the spinner.
QCoro::Task<void> Wallet::load()
{
    QPointer<Wallet> self(this);
    auto asked = Api::get(QStringLiteral("/wallet"));
    const std::optional<QJsonValue> reply = co_await Message::guard(this, std::move(asked));
    // self is tested first because Ui::mounted and the members below need a living page.
    if (!self || !Ui::mounted(self) || !reply)
        co_return;
    // A reply that is not a JSON object becomes an empty record, which still counts as loaded, so
    // the spinner goes and the page is drawn.
    m_record = Json::map(*reply).value_or(QJsonObject());
    _rebuild();
}

// Works out how many whole coins the earnings buy, what they cost and the bonus on top. With 1000
// centavos, a price of 7 and a bonus of 5 percent: 1000 / 7 gives 142 coins, the cost is 142 * 7 =
// 994 and 6 centavos stay as earnings; 5 percent is 500 basis points, and 142 * 500 / 10000 gives
// 7 bonus coins.
std::optional<Wallet::Conversion> Wallet::conversion(qint64 earningCentavos, qint64 coinPriceCentavos, double bonusPercent)
{
    // A price below one centavo converts nothing (no division by zero).
    if (coinPriceCentavos < 1 || earningCentavos < coinPriceCentavos)
        return std::nullopt;
    Conversion c;
    // Integer division drops the part of a coin, so the cost computed next can't exceed the
    // earnings.
    c.coins = earningCentavos / coinPriceCentavos;
    c.costCentavos = c.coins * coinPriceCentavos;
    // The bonus in integers: the percent as basis points, rounded down.
    const double bpExact = std::isfinite(bonusPercent) ? std::round(bonusPercent * 100) : 0;
    // The clamp comes before the cast because turning a double outside the qint64 range into an
    // integer is undefined. A negative percent gives no bonus, and the ceiling of 1e6 basis points
    // is 10000 percent, a bonus of 100 times the coins.
    const qint64 bp = qint64(std::clamp(bpExact, 0.0, 1e6));
    qint64 scaled = 0;
    // Multiplying first keeps the precision: 142 * 500 is 71000, which gives 7, while 142 / 10000
    // would already be 0. Dividing first is left for products that don't fit in 64 bits, where the
    // coins lost to rounding are a tiny share.
    c.bonus = __builtin_mul_overflow(c.coins, bp, &scaled) ? c.coins / 10000 * bp : scaled / 10000;
    return c;
}

// Applies the calculation to the loaded record. The answer decides whether the convert button is
// drawn and which amounts convert() names in its question.
std::optional<Wallet::Conversion> Wallet::conversion() const
{
    const QJsonObject r = m_record.value_or(QJsonObject());
    // The fallback covers a price that can't be read as an integer. A price sent as 0 is kept as
    // 0, and the calculation then returns none.
    const qint64 price = Json::integer(r.value(u"coinPriceCentavos")).value_or(kWalletCoinPrice);
    return conversion(Json::integer(r, u"earningCentavos"), price, Json::number(r, u"convertBonusPercent"));
}

// Opens the shop and waits for it to close. The wallet is loaded again whatever the shop returned,
// so a purchase shows up without relying on that result.
QCoro::Task<void> Wallet::buy()
{
    QPointer<Wallet> self(this);
    Navigator *nav = Navigator::ofOrRoot(this);
    // Checked before the shop page is created, so nothing has to be freed on this way out.
    if (!nav)
        co_return;
    auto shop = nav->pushForResult(new BuyCoins);
    co_await std::move(shop);
    if (!self || !Ui::mounted(self))
        co_return;
    auto loaded = load();
    co_await std::move(loaded);
}

// Asks, posts, reports and reloads. The question uses the local calculation, but the request names
// no amount, and the final notice shows the count the service says it converted.
QCoro::Task<void> Wallet::convert()
{
    const std::optional<Conversion> c = conversion();
    // No co_await stands between this test and setting the flag, so two taps can't both get past
    // it.
    if (!c || m_converting)
        co_return;
    m_converting = true;
    QPointer<Wallet> self(this);
    // Clears the flag on each way out, including a refusal and a failed request. It goes through
    // the QPointer because the coroutine can end after the page was destroyed.
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_converting = false;
    });
    auto asked = Message::confirm(this, I18n::t(QStringLiteral("Trocar por moedas")),
                                  I18n::t(QStringLiteral("Trocar {0} dos seus ganhos por {1} moedas?"),
                                          {Format::money(c->costCentavos), Format::coins(c->coins + c->bonus)}),
                                  I18n::t(QStringLiteral("Trocar por moedas")));
    const bool ok = co_await std::move(asked);
    // The question may stay open for long, so the page is checked again before anything is posted.
    if (!ok || !self || !Ui::mounted(self))
        co_return;
    // Asks for all the earnings to be exchanged instead of sending the computed coins, which may
    // be out of date if the balance moved while the question was open.
    const QJsonObject body = Json::kv("all", true);
    auto posted = Api::post(QStringLiteral("/wallet/convert"), body);
    const std::optional<QJsonValue> reply = co_await Message::guard(this, std::move(posted));
    if (!self || !Ui::mounted(self) || !reply)
        co_return;
    const QJsonObject r = Json::map(*reply).value_or(QJsonObject());
    Message::show(this, I18n::t(QStringLiteral("{0} moedas entraram na sua carteira."),
                                {Format::coins(Json::integer(r, u"converted"))}));
    // Awaited while m_converting is still set, so a new conversion can't start from the old record
    // before the fresh one has arrived or failed.
    auto loaded = load();
    co_await std::move(loaded);
}

// Takes over the page it is given: it is pushed, or deleted here when there is no navigator. With
// reload set, the wallet loads again once that page closes, for pages that may change the balance.
void Wallet::_open(QWidget *page, bool reload)
{
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!nav) {
        delete page;
        return;
    }
    if (!reload) {
        nav->push(page);
        return;
    }
    // The lambda captures nothing and gets its values as parameters, because parameters are copied
    // into the coroutine frame. The lambda object is a temporary, gone after this statement, so
    // captures would dangle once the coroutine resumed.
    detach([](QPointer<Wallet> self, Navigator *n, QWidget *p) -> QCoro::Task<void> {
        auto shown = n->pushForResult(p);
        co_await std::move(shown);
        if (self && Ui::mounted(self)) {
            auto loaded = self->load();
            co_await std::move(loaded);
        }
    }(QPointer<Wallet>(this), nav, page));
}

// Draws the content from m_record, replacing what was there. Before the first record it only shows
// the spinner.
void Wallet::_rebuild()
{
    m_spinner->setVisible(!m_record);
    if (!m_record)
        return;
    if (m_content) {
        // deleteLater() waits for the event loop, so a button still handling its click isn't
        // destroyed under it. Hiding takes the old content out of the layout at once, so old and
        // new don't show together.
        m_content->hide();
        m_content->deleteLater();
    }
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const QJsonObject &r = *m_record;
    m_content = new QWidget;
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    auto *coins = new QWidget;
    auto *c = new QVBoxLayout(coins);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    c->addWidget(new SafeText(I18n::t(QStringLiteral("Minhas moedas")), ZomlyTheme::body(14, 600, pal.muted)));
    auto *balance = new QHBoxLayout;
    balance->setSpacing(10);
    balance->addWidget(new SafeText(Icons::text(Icons::coins), TextStyle{Icons::font(30), pal.yellow, 0, true}));
    auto *amount = new SafeText(Format::coins(Json::integer(r, u"coins")), ZomlyTheme::display(32, pal.text));
    amount->setObjectName(QStringLiteral("coins"));
    balance->addWidget(amount, 1);
    c->addLayout(balance);
    auto *buyButton = new GradientButton({.label = I18n::t(QStringLiteral("Comprar moedas")),
                                          .onTap = [this] { detach(buy()); }, .icon = kWalletAdd});
    buyButton->setObjectName(QStringLiteral("buyCoins"));
    c->addWidget(buyButton);
    Gradient warm;
    warm.stops = {{0, QColor(255, 122, 26, 40)}, {1, QColor(255, 45, 85, 30)}};
    col->addWidget(new Panel({.child = coins, .gradient = warm}));

    const qint64 earning = Json::integer(r, u"earningCentavos");
    const bool canWithdraw = Json::isTrue(r, u"canWithdraw");
    // Someone who may withdraw sees the earnings box even at zero; anyone else sees it only with a
    // balance above zero. The same flag decides on the earnings statement link below.
    const bool earnings = canWithdraw || earning > 0;
    if (earnings) {
        auto *box = new QWidget;
        auto *e = new QVBoxLayout(box);
        e->setContentsMargins(0, 0, 0, 0);
        e->setSpacing(10);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new SafeText(Icons::text(kWalletSavings), TextStyle{Icons::font(28), pal.green, 0, true}));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new SafeText(I18n::t(QStringLiteral("Meus ganhos")), ZomlyTheme::body(14, 600, pal.muted)));
        auto *money = new SafeText(Format::money(earning), ZomlyTheme::display(20, pal.text));
        money->setObjectName(QStringLiteral("earnings"));
        texts->addWidget(money);
        row->addLayout(texts, 1);
        if (canWithdraw) {
            auto *withdraw = new GhostButton({.label = I18n::t(QStringLiteral("Sacar")), .onTap = [this] {
                                                  // Opened with reload on, because a withdrawal can
                                                  // change the earnings shown here.
                                                  _open(new Withdraw(QStringLiteral("USER"), std::nullopt,
                                                                     I18n::t(QStringLiteral("Sacar meus ganhos"))),
                                                        true);
                                              }});
            withdraw->setObjectName(QStringLiteral("withdraw"));
            row->addWidget(withdraw);
        }
        e->addLayout(row);
        if (!canWithdraw) {
            auto *note = new SafeText(I18n::t(QStringLiteral("Só streamers sacam. Troque seus ganhos por moedas para enviar presentes.")),
                                      ZomlyTheme::body(12.5, 400, pal.muted));
            note->setWordWrap(true);
            e->addWidget(note);
        }
        // No button when not even one coin can be bought, for example 6 centavos of earnings at a
        // price of 7.
        if (conversion()) {
            auto *change = new GhostButton({.label = I18n::t(QStringLiteral("Trocar por moedas")),
                                            .onTap = [this] { detach(convert()); }, .icon = kWalletExchange});
            change->setObjectName(QStringLiteral("convert"));
            e->addWidget(change);
        }
        col->addWidget(new Panel({.child = box}));
    }

    col->addWidget(new SectionTitle(I18n::t(QStringLiteral("Extratos"))));
    // The two statement links share one path and differ in the kind they pass, COIN or EARNING.
    // They open without a reload, as reading a statement leaves the record valid.
    col->addWidget(walletLink(this, Icons::coins, I18n::t(QStringLiteral("Extrato das moedas")), QStringLiteral("coinStatement"), [this] {
        _open(new Statement(I18n::t(QStringLiteral("Extrato das moedas")), QStringLiteral("/wallet/statement"),
                            QStringLiteral("COIN"), true),
              false);
    }));
    if (earnings)
        col->addWidget(walletLink(this, kWalletSavings, I18n::t(QStringLiteral("Extrato dos ganhos")), QStringLiteral("earningStatement"), [this] {
            _open(new Statement(I18n::t(QStringLiteral("Extrato dos ganhos")), QStringLiteral("/wallet/statement"),
                                QStringLiteral("EARNING"), false),
                  false);
        }));
    col->addWidget(walletLink(this, kWalletBag, I18n::t(QStringLiteral("Minhas compras")), QStringLiteral("purchases"),
                              [this] { _open(new Purchases, false); }));
    m_column->addWidget(m_content);
}

// m_list, m_spinner and m_empty have no initial values, so all three are created before _rebuild()
// runs. That first rebuild shows the spinner and hides the empty notice, since m_loading starts
// true; then the request starts.
Purchases::Purchases(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("Purchases"));
    const ToolPage page = ToolPage::build(this, I18n::t(QStringLiteral("Minhas compras")), 10);
    page.showLoaded(true);
    m_spinner = new ToolSpinner(32);
    page.layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    page.layout->addWidget(list);
    m_empty = new EmptyState({.icon = kWalletBag, .title = I18n::t(QStringLiteral("Nenhuma compra ainda"))});
    page.layout->addWidget(m_empty);
    _rebuild();
    detach(_load());
}

// The store is tested before the method, so a store purchase is named by its store whatever method
// it carries. A purchase matching neither gets the fixed label at the end.
QString Purchases::paidWith(const QJsonObject &purchase)
{
    const QString store = PurchaseRecord::store(purchase);
    if (store == QLatin1String("GOOGLE"))
        return QStringLiteral("Google");
    if (store == QLatin1String("APPLE"))
        return QStringLiteral("Apple");
    const QString method = Json::str(purchase, u"method");
    if (method == QLatin1String("PIX"))
        return QStringLiteral("Pix");
    if (method == QLatin1String("CARD"))
        return I18n::t(QStringLiteral("Cartão"));
    if (method == QLatin1String("BOLETO"))
        return I18n::t(QStringLiteral("Boleto"));
    return QStringLiteral("Zomly");
}

QString Purchases::statusLabel(const QString &status)
{
    if (status == QLatin1String("PENDING"))
        return I18n::t(QStringLiteral("Aguardando pagamento"));
    if (status == QLatin1String("PAID"))
        return I18n::t(QStringLiteral("Pago"));
    if (status == QLatin1String("REFUNDED"))
        return I18n::t(QStringLiteral("Reembolsado"));
    // A status not known here is shown as the service wrote it, so a new one still reads as
    // something.
    return status;
}

QCoro::Task<void> Purchases::_load()
{
    QPointer<Purchases> self(this);
    auto asked = Api::get(QStringLiteral("/wallet/purchases"));
    const std::optional<QJsonValue> reply = co_await Message::guard(this, std::move(asked));
    if (!self || !Ui::mounted(self))
        co_return;
    // Cleared with or without a reply, so the spinner doesn't turn on after a failure.
    m_loading = false;
    m_rows = reply ? Json::maps(Json::list(Json::map(*reply).value_or(QJsonObject()), u"rows")) : QList<QJsonObject>();
    _rebuild();
}

// Opens the payment page of a pending purchase again and marks the row paid if that page reports
// success. The index comes from a tap handler made at the last rebuild, so its range and the
// pending state are tested again here.
QCoro::Task<void> Purchases::open(int row)
{
    if (row < 0 || row >= m_rows.size() || !PurchaseRecord::pending(m_rows.at(row)))
        co_return;
    // A copy, because m_rows can be replaced while the payment page is open.
    const QJsonObject copy = m_rows.at(row);
    const QString method = Json::str(copy, u"method");
    QWidget *page = nullptr;
    // A page is made only when the row holds what it has to show, the barcode or the Pix code.
    // Other pending purchases, such as a card one, open nothing.
    if (method == QLatin1String("BOLETO") && Json::has(copy, u"barcode"))
        page = new BoletoPayment(copy);
    else if (method == QLatin1String("PIX") && Json::has(copy, u"pixCopiaECola"))
        page = new PixPayment(copy);
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!page || !nav) {
        // Covers both cases: deleting a null page does nothing, and a page without a navigator
        // would otherwise leak.
        delete page;
        co_return;
    }
    QPointer<Purchases> self(this);
    const QVariant id = copy.value(u"id").toVariant();
    auto shown = nav->pushForResult(page);
    const QVariant result = co_await std::move(shown);
    // Only a real boolean true counts as paid. A page closed without a result, or with a value of
    // another type, leaves the row as it was.
    if (!self || !Ui::mounted(self) || result.typeId() != QMetaType::Bool || !result.toBool())
        co_return;
    // The row itself may have moved meanwhile: find it by its id.
    for (QJsonObject &r : m_rows)
        if (r.value(u"id").toVariant() == id)
            r.insert(QStringLiteral("status"), QStringLiteral("PAID"));
    // The new status is set locally, without asking the service for the list again.
    _rebuild();
}

void Purchases::_rebuild()
{
    // Rows are added from scratch below, so the old ones have to go first or each rebuild would
    // repeat the list.
    PaymentUi::clearRows(m_list);
    m_spinner->setVisible(m_loading);
    // The empty notice waits for loading to end, so it doesn't flash before the rows arrive.
    m_empty->setVisible(!m_loading && m_rows.isEmpty());
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QJsonObject &p = m_rows.at(i);
        auto *box = new QWidget;
        auto *lay = new QHBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        auto *left = new QVBoxLayout;
        left->setSpacing(3);
        // Without a coin count the purchase is titled by its credit in money instead.
        const std::optional<qint64> coins = PurchaseRecord::coins(p);
        left->addWidget(new SafeText(coins ? I18n::t(QStringLiteral("{0} moedas"), {Format::coins(*coins)})
                                           : I18n::t(QStringLiteral("Crédito {0}"), {Format::money(Json::integer(p, u"creditCentavos"))}),
                                     ZomlyTheme::body(15, 800, pal.text)));
        left->addWidget(new SafeText(paidWith(p) + QStringLiteral(" · ") + Format::dateTime(p.value(u"createdAt")),
                                     ZomlyTheme::body(13, 400, pal.muted)));
        lay->addLayout(left, 1);
        auto *right = new QVBoxLayout;
        right->setSpacing(3);
        auto *price = new SafeText(Format::money(Json::integer(p, u"priceCentavos")), ZomlyTheme::body(15, 700, pal.text));
        price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(price);
        const QString status = PurchaseRecord::status(p);
        // Green is kept for PAID; every other status, a refund included, is yellow.
        auto *label = new SafeText(statusLabel(status),
                                   ZomlyTheme::body(12.5, 600, status == QLatin1String("PAID") ? pal.green : pal.yellow));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setObjectName(QStringLiteral("status"));
        right->addWidget(label);
        lay->addLayout(right);
        // Stays empty for a row that isn't pending. The handler keeps the index, not a reference
        // into m_rows, which a new load would leave dangling.
        std::function<void()> tap;
        if (PurchaseRecord::pending(p))
            tap = [this, i] { detach(open(i)); };
        auto *panel = new Panel({.child = box, .inset = {16, 14, 16, 14}, .onTap = std::move(tap)});
        panel->setObjectName(QStringLiteral("purchase"));
        m_list->addWidget(panel);
    }
}
