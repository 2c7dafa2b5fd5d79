/*
 * Shows the gift grid, the favourites, the balance and the possible recipients, and sends the gift
 * that is tapped. State lives in the sheet: taps on tiles, stars, chips and recipients call its
 * methods, which change a member and then run `_apply` to bring the widgets in line. The
 * constructor builds the empty layout, fills in the texts and starts `_load`, which applies the
 * stored order, then the catalogue with the balance, then the member's favourites and recent
 * gifts. Sending goes from `send` to `_send`, through a confirmation, and closes the sheet on
 * success. The coroutines check after a wait that the sheet still exists and is mounted before
 * they touch it.
 */
#include "component/LiveParts/GiftSheet.h"

#include "Navigator.h"
#include "component/LiveExtras/GiftSend.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/IconView.h"
#include "component/Ui/SheetScroll.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Prefs.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QColor kSheetGold(0xFFFFC24A);
const QColor kGiftSheetPink(0xFFFF2E93);
constexpr int kTileHeight = 92;
constexpr int kGap = 8;

QString idOf(const QJsonObject &gift) { return LiveParts::textOf(gift.value(u"id")).value_or(QString()); }

// A tap counts on release and only inside the widget, so pressing and then dragging off cancels
// it.
bool giftSheetReleased(QMouseEvent *e, const QWidget *w)
{
    return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

// The star of a tile: filled gold for a favourite, an outline otherwise.
class StarButton : public QWidget
{
public:
    StarButton(GiftSheet *sheet, QString id, QWidget *parent) : QWidget(parent), m_sheet(sheet), m_id(std::move(id))
    {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("star"));
        refresh();
    }
    void refresh()
    {
        const bool on = m_sheet && m_sheet->isFavorite(m_id);
        setToolTip(on ? I18n::t(QStringLiteral("Tirar dos favoritos")) : I18n::t(QStringLiteral("Fixar nos favoritos")));
        setAccessibleName(toolTip());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = m_sheet && m_sheet->isFavorite(m_id);
        // star, star_border
        Ui::paintIcon(p, QRectF(rect()), on ? Icon(0xe838) : Icon(0xe83a), on ? kSheetGold : QColor::fromRgba(0x99FFFFFF), 17);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The event stays accepted here, so a tap on the star does not travel on to the tile below
        // and send the gift.
        if (m_sheet && giftSheetReleased(e, this))
            m_sheet->toggleFavorite(m_id);
    }

private:
    QPointer<GiftSheet> m_sheet;
    QString m_id;
};

// One gift of a grid: picture (a spinner while it is being sent), name, price and star; a tap sends it.
class GiftTile : public QWidget
{
public:
    // `m_id` is read from `m_gift`, as `gift` has been moved from by then. This relies on `m_gift`
    // being declared before `m_id`.
    GiftTile(GiftSheet *sheet, QJsonObject gift, QWidget *parent)
        : QWidget(parent), m_sheet(sheet), m_gift(std::move(gift)), m_id(idOf(m_gift))
    {
        setFixedHeight(kTileHeight);
        setMinimumWidth(64);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("giftTile"));
        setProperty("giftId", m_id);
        setAccessibleName(GiftCatalog::nameOf(m_gift));
        m_image = new GiftImage(m_gift, 38, this);
        // The picture and the spinner let the mouse through, so a tap on them lands on the tile.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner = new ToolSpinner(26, this);
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner->hide();
        m_star = new StarButton(sheet, m_id, this);
        refresh();
    }
    void refresh()
    {
        // Only the tile of the gift being sent swaps its picture for the spinner. A gift that is
        // also a favourite has two tiles with the same id, and both show it.
        const bool sending = m_sheet && m_sheet->busy() && selected();
        m_image->setVisible(!sending);
        m_spinner->setVisible(sending);
        m_star->refresh();
        update();
    }
    bool selected() const { return m_sheet && m_sheet->selected() == m_id; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The two offsets share a centre: the picture covers 10 to 48 and the spinner 16 to 42,
        // both centred on 29, so the swap does not shift the tile's contents.
        m_image->move((width() - 38) / 2, 10);
        m_spinner->move((width() - 26) / 2, 16);
        m_star->move(width() - m_star->width() - 2, 2);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        if (selected()) {
            p.setPen(QPen(kGiftSheetPink, 1.5));
            p.setBrush(QColor::fromRgba(0x33FF2E93));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0x0FFFFFFF));
        }
        p.drawRoundedRect(r, 14, 14);
        Ui::paintText(p, QRectF(4, 52, width() - 8, 18), SafeText::name(GiftCatalog::nameOf(m_gift)),
                      ZomlyTheme::font(11.5, 700), Qt::white, Qt::AlignCenter);
        const QString price = Format::coins(GiftSheet::coinsOf(m_gift));
        const QFont f = ZomlyTheme::font(11, 700);
        // The icon, a gap of 3 and the price are centred as one group. In a tile 100 wide with a
        // price 23 wide, the group is 40 wide and starts at 30, and the text starts at 47. The
        // text box gets 2 extra pixels so that rounding does not cut the last digit.
        const double w = 14 + 3 + QFontMetricsF(f).horizontalAdvance(price);
        const double x = (width() - w) / 2;
        Ui::paintIcon(p, QRectF(x, 70, 14, 16), Icons::coins, kSheetGold, 13);
        Ui::paintText(p, QRectF(x + 17, 70, w - 17 + 2, 16), price, f, kSheetGold);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_sheet && giftSheetReleased(e, this))
            m_sheet->send(m_gift);
    }

private:
    QPointer<GiftSheet> m_sheet;
    QJsonObject m_gift;
    QString m_id;
    GiftImage *m_image;
    ToolSpinner *m_spinner;
    StarButton *m_star;
};

// One choice of order.
class OrderChip : public QWidget
{
public:
    OrderChip(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
    }
    void setLabel(const QString &label)
    {
        m_label = label;
        setAccessibleName(m_label);
        // The chip is as wide as its label plus 14 on either side, so it has to be measured again
        // whenever the label changes, for example in another language.
        setFixedWidth(int(QFontMetricsF(ZomlyTheme::font(12, 700)).horizontalAdvance(m_label)) + 28);
        update();
    }
    void setSelected(bool on)
    {
        m_selected = on;
        setProperty("selected", on);
        update();
    }
    bool selected() const { return m_selected; }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(ZomlyPalette::brandGradient.over(r));
        } else {
            p.setPen(QPen(QColor::fromRgba(0x33FFFFFF), 1));
            p.setBrush(QColor::fromRgba(0x0FFFFFFF));
        }
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        Ui::paintText(p, r, m_label, ZomlyTheme::font(12, 700), m_selected ? Qt::white : QColor::fromRgba(0xCCFFFFFF),
                      Qt::AlignCenter);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && giftSheetReleased(e, this))
            m_onTap();
    }

private:
    QString m_label;
    std::function<void()> m_onTap;
    bool m_selected = false;
};

// One person who can receive the gift: the avatar in a ring that is orange for the current one.
class RecipientView : public QWidget
{
public:
    RecipientView(const QJsonObject &user, QString label, bool current, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_current(current), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(66, 70);
        setProperty("current", current);
        auto *avatar = new Avatar({Json::str(user, u"nickname"), Json::str(user, u"pictureUrl"), 42, true, 0, 0}, this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The avatar of 42 at (12, 3) has its centre at (33, 24), the same as the 48 wide ring in
        // `paintEvent`. Changing one of these numbers alone puts the ring off centre.
        avatar->move(12, 3);
        auto *name = new SafeText(label, ZomlyTheme::body(11, 700, current ? QColor(Qt::white) : QColor::fromRgba(0x99FFFFFF)), this);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        name->setMaxLines(1);
        name->setElide(true);
        name->setGeometry(0, 52, 66, 18);
        setAccessibleName(label);
    }
    bool current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_current)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xFFFF7A1A), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(9, 0, 48, 48));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && giftSheetReleased(e, this))
            m_onTap();
    }

private:
    bool m_current;
    std::function<void()> m_onTap;
};

// Takes the tiles out of a grid; they are deleted later, as one of them may be handling the tap that changed it.
void clearGrid(QGridLayout *grid, QList<QWidget *> &tiles)
{
    while (QLayoutItem *it = grid->takeAt(0)) {
        if (QWidget *w = it->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    tiles.clear();
}

// Creates a caption and also stores it in `slot`, so the constructor can add it to a layout in one
// expression while `_rebuild` sets its text later.
QWidget *captionOf(SafeText *&slot, const QString &text, QWidget *parent)
{
    slot = new SafeText(text, ZomlyTheme::body(12.5, 800, QColor::fromRgba(0xB3FFFFFF)), parent);
    return slot;
}

// Carries both replies as one value, so a single guard in `_load` covers both requests.
struct Pair
{
    QList<QJsonObject> gifts;
    qint64 coins = 0;
};

// The wallet is asked for after the catalogue has arrived. A failure of either leaves through the
// exception, so the sheet never gets gifts without a balance.
QCoro::Task<Pair> catalogAndWallet()
{
    auto loading = GiftCatalog::load();
    QList<QJsonObject> gifts = co_await std::move(loading);
    auto asking = Api::get(QStringLiteral("/wallet"));
    const QJsonValue wallet = co_await std::move(asking);
    Pair both{gifts, Json::integer(wallet.toObject(), u"coins", 0)};
    co_return both;
}

} // namespace

// A gift without a price counts as 0 here, whereas `GiftImage::tierCoins` takes 1 for choosing the
// icon.
qint64 GiftSheet::coinsOf(const QJsonObject &gift) { return Json::integer(gift, u"coins", 0); }

// Any order other than "desc" and "recent" sorts by rising price, which also covers an unknown
// stored value. The sorts are stable, so gifts of equal rank and price keep the order of the
// catalogue.
QList<QJsonObject> GiftSheet::sorted(const QList<QJsonObject> &gifts, const QString &order, const QStringList &recent)
{
    QList<QJsonObject> out = gifts;
    if (order == u"desc") {
        std::stable_sort(out.begin(), out.end(),
                         [](const QJsonObject &a, const QJsonObject &b) { return coinsOf(a) > coinsOf(b); });
    } else if (order == u"recent") {
        // Gifts not sent recently share the rank after the last recent one and are then ordered by
        // price. With recent ids c, a and gifts a (5 coins), b (1), c (9), d (3), the ranks are 1,
        // 2, 0, 2 and the result is c, a, b, d.
        const auto rank = [&recent](const QJsonObject &g) {
            const qsizetype i = recent.indexOf(idOf(g));
            return i < 0 ? recent.size() : i;
        };
        std::stable_sort(out.begin(), out.end(), [&rank](const QJsonObject &a, const QJsonObject &b) {
            const qsizetype ra = rank(a), rb = rank(b);
            return ra != rb ? ra < rb : coinsOf(a) < coinsOf(b);
        });
    } else {
        std::stable_sort(out.begin(), out.end(),
                         [](const QJsonObject &a, const QJsonObject &b) { return coinsOf(a) < coinsOf(b); });
    }
    return out;
}

// Works on a copy and changes no state. Removal is tested before the limit, so a full list can
// still give up a favourite; `refused` is set only when adding to a full list, and the list then
// comes back unchanged.
GiftSheet::Toggle GiftSheet::toggled(const QStringList &favorites, const QString &id)
{
    Toggle t{favorites, false};
    if (t.favorites.contains(id))
        t.favorites.removeAll(id);
    else if (t.favorites.size() >= kMaxFavorites)
        t.refused = true;
    else
        t.favorites.append(id);
    return t;
}

// A recipient without a readable id matches nothing, not even an empty `to`, because an empty
// optional never equals a string.
std::optional<QString> GiftSheet::recipientName(const QList<QJsonObject> &recipients, const QString &to)
{
    for (const QJsonObject &u : recipients)
        if (LiveParts::textOf(u.value(u"id")) == to)
            return SafeText::name(u.value(u"nickname"));
    return std::nullopt;
}

// The name appears only when there is a choice to make. With fewer than two recipients, or an id
// that is not among them, the general sentence is used.
QString GiftSheet::hint(const QList<QJsonObject> &recipients, const QString &to)
{
    if (recipients.size() >= 2)
        if (const auto name = recipientName(recipients, to))
            return I18n::t(QStringLiteral("Toque num presente para enviar para {0}."), {*name});
    return I18n::t(QStringLiteral("Toque num presente para enviar."));
}

// A value that is not an array gives an empty list, so a reply without the field simply means no
// favourites or no recent gifts.
QStringList GiftSheet::idsOf(const QJsonValue &list)
{
    QStringList out;
    for (const QJsonValue &v : list.toArray())
        if (const auto id = LiveParts::textOf(v))
            out << *id;
    return out;
}

QCoro::Task<void> GiftSheet::open(QWidget *context, std::optional<QString> giftId, QString liveId,
                                  std::function<void()> onRecharge, QList<QJsonObject> recipients, QString toId)
{
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    // The fields are filled by position, in another order than the parameters of `open`. `toId`
    // and `liveId` are both strings, so swapping them would compile and send to the wrong id.
    auto *sheet = new GiftSheet({toId, liveId, std::move(onRecharge), giftId, recipients});
    auto shown = Sheet::open(context, sheet, true, 1.0, ZomlyPalette::dark().bg2);
    co_await std::move(shown);
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
}

// `m_selected` and `m_to` read `m_p`, since `p` has already been moved from. This needs `m_p` to
// be declared before them.
GiftSheet::GiftSheet(Params p, QWidget *parent)
    : UiView(parent), m_p(std::move(p)), m_selected(m_p.giftId), m_to(m_p.toId)
{
    setObjectName(QStringLiteral("giftSheet"));
    // The sheet is dark whatever the member's theme.
    setProperty("zomly.brightness", QStringLiteral("dark"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 0, 16, 16);
    col->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    m_title = new SafeText({}, ZomlyTheme::display(17, QColor(Qt::white)), this);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(new IconView(Icons::coins, 18, kSheetGold, this));
    m_balanceText = new SafeText({}, ZomlyTheme::body(14, 800, kSheetGold), this);
    m_balanceText->setObjectName(QStringLiteral("balance"));
    header->addWidget(m_balanceText);
    auto *recharge = new QPushButton(this);
    recharge->setObjectName(QStringLiteral("recharge"));
    recharge->setFlat(true);
    recharge->setCursor(Qt::PointingHandCursor);
    recharge->setFont(ZomlyTheme::font(13, 800));
    recharge->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:6px 4px 6px 10px;background:transparent;color:#FF7A1A;}"));
    connect(recharge, &QPushButton::clicked, this, [this] {
        if (m_p.onRecharge)
            m_p.onRecharge();
    });
    m_recharge = recharge;
    header->addWidget(recharge);
    col->addLayout(header);

    m_recipientsBox = new QWidget(this);
    auto *rcol = new QVBoxLayout(m_recipientsBox);
    rcol->setContentsMargins(0, 0, 0, 0);
    rcol->setSpacing(6);
    rcol->addWidget(captionOf(m_toCaption, {}, m_recipientsBox));
    m_recipientsRow = new QHBoxLayout;
    m_recipientsRow->setSpacing(4);
    rcol->addLayout(m_recipientsRow);
    col->addWidget(m_recipientsBox);

    m_spinner = new ToolSpinner(32, this);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = new SafeText({}, ZomlyTheme::body(13.5, 600, QColor::fromRgba(0x99FFFFFF)), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    col->addWidget(m_empty);

    m_content = new QWidget(this);
    auto *ccol = new QVBoxLayout(m_content);
    ccol->setContentsMargins(0, 0, 0, 0);
    ccol->setSpacing(8);
    ccol->addWidget(captionOf(m_favCaption, {}, m_content));
    m_favBox = new QWidget(m_content);
    m_favGrid = new QGridLayout(m_favBox);
    m_favGrid->setContentsMargins(0, 0, 0, 0);
    m_favGrid->setSpacing(kGap);
    ccol->addWidget(m_favBox);
    m_favHint = new SafeText({}, ZomlyTheme::body(12, 500, QColor::fromRgba(0x80FFFFFF)), m_content);
    m_favHint->setWordWrap(true);
    ccol->addWidget(m_favHint);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The order of these codes must match the indexes 0, 1 and 2 in `_rebuild`, which gives the
    // chips their labels. The code is kept as a property so that `_apply` can find the selected
    // chip.
    for (const char *code : {"asc", "desc", "recent"}) {
        const QString order = QString::fromLatin1(code);
        auto *chip = new OrderChip([this, order] { setOrder(order); }, m_content);
        chip->setProperty("order", order);
        m_chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    ccol->addLayout(chips);
    m_gridBox = new QWidget;
    m_gridBox->setAttribute(Qt::WA_TranslucentBackground);
    m_grid = new QGridLayout(m_gridBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kGap);
    m_gridArea = sheetScroll(m_gridBox, m_content);
    ccol->addWidget(m_gridArea);
    col->addWidget(m_content);

    m_hint = new SafeText({}, ZomlyTheme::body(12, 500, QColor::fromRgba(0x99FFFFFF)), this);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    col->addWidget(m_hint);

    // Both calls come last because they reach `_apply`, which touches nearly every widget created
    // above. The first one shows the sheet in its loading state before any reply.
    _rebuild();
    detach(_load());
}

QString GiftSheet::hintText() const { return m_hint->text(); }

void GiftSheet::_rebuild()
{
    m_title->setText(I18n::t(QStringLiteral("Presentes")));
    static_cast<QPushButton *>(m_recharge)->setText(I18n::t(QStringLiteral("Recarregar")));
    m_toCaption->setText(I18n::t(QStringLiteral("Para quem")));
    m_favCaption->setText(I18n::t(QStringLiteral("Seus favoritos")));
    m_favHint->setText(I18n::t(QStringLiteral("Toque na estrela de um presente para fixar até 4 aqui.")));
    m_empty->setText(I18n::t(QStringLiteral("Nenhum presente disponível agora")));
    static_cast<OrderChip *>(m_chips.at(0))->setLabel(I18n::t(QStringLiteral("Menor preço")));
    static_cast<OrderChip *>(m_chips.at(1))->setLabel(I18n::t(QStringLiteral("Maior preço")));
    static_cast<OrderChip *>(m_chips.at(2))->setLabel(I18n::t(QStringLiteral("Mais recentes")));
    // Clearing the key makes `_applyGrids` create new tiles even if the gifts are the same. A tile
    // sets its accessible name only in its constructor, so a refresh would keep the name of the
    // previous language.
    m_gridKey.clear();
    _apply();
}

QCoro::Task<void> GiftSheet::_load()
{
    QPointer<GiftSheet> self(this);
    // The stored order is applied before the requests, so the right chip is already selected and
    // the first grid is built in that order.
    if (const auto stored = Prefs::string(kOrderKey)) {
        m_order = *stored;
        _apply();
    }
    auto both = Message::guard(this, catalogAndWallet());
    const std::optional<Pair> loaded = co_await std::move(both);
    if (!self || !Ui::mounted(self) || !loaded)
        co_return; // a failure keeps the spinner; the guard showed why
    // Shows the gifts at once instead of waiting for the favourites. The grids are applied again
    // when those arrive, and the tiles are rebuilt only if that changes the ids or their order.
    self->m_gifts = loaded->gifts;
    self->m_balance = loaded->coins;
    self->_apply();
    QJsonValue mine;
    try {
        auto asking = Api::get(QStringLiteral("/wallet/gifts/mine"));
        mine = co_await std::move(asking);
    } catch (...) {
        co_return; // no favourites, and "recent" orders by price alone
    }
    if (!self || !Ui::mounted(self))
        co_return;
    const QJsonObject reply = mine.toObject();
    self->m_favorites = idsOf(reply.value(u"favorites"));
    self->m_recent = idsOf(reply.value(u"recent"));
    self->_apply();
}

// Brings the widgets in line with the current state; it can be called at any time and as often as
// needed. `m_gifts` has three cases: no value means not loaded, an empty list shows the message,
// and a filled one shows the content.
void GiftSheet::_apply()
{
    m_balanceText->setText(Format::coins(m_balance));
    _applyRecipients();
    const bool empty = m_gifts && m_gifts->isEmpty();
    m_spinner->setVisible(loading());
    m_empty->setVisible(empty);
    m_content->setVisible(m_gifts && !empty);
    for (QWidget *w : m_chips) {
        auto *chip = static_cast<OrderChip *>(w);
        chip->setSelected(chip->property("order").toString() == m_order);
    }
    _applyGrids();
    m_hint->setText(hint(m_p.recipients, m_to));
    updateGeometry();
}

void GiftSheet::_applyRecipients()
{
    const bool many = m_p.recipients.size() >= 2;
    m_recipientsBox->setVisible(many);
    // The views are rebuilt on each call. They are hidden and deleted later rather than at once,
    // because a tap on one of them leads here through `setRecipient` while its own handler is
    // still running.
    while (QLayoutItem *it = m_recipientsRow->takeAt(0)) {
        if (QWidget *w = it->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    m_recipientViews.clear();
    if (!many)
        return;
    // The first recipient in the list is taken to be the streamer and gets that label in place of
    // a nickname.
    const QString first = LiveParts::textOf(m_p.recipients.first().value(u"id")).value_or(QString());
    for (const QJsonObject &u : m_p.recipients) {
        const QString id = LiveParts::textOf(u.value(u"id")).value_or(QString());
        const QString label = id == first ? I18n::t(QStringLiteral("Streamer")) : SafeText::name(u.value(u"nickname"));
        auto *v = new RecipientView(u, label, id == m_to, [this, id] { setRecipient(id); }, m_recipientsBox);
        m_recipientViews << v;
        m_recipientsRow->addWidget(v);
        v->show();
    }
    m_recipientsRow->addStretch(1);
}

void GiftSheet::_applyGrids()
{
    if (!m_gifts || m_gifts->isEmpty())
        return;
    // Gifts without an id cannot be sent or pinned.
    QList<QJsonObject> gifts;
    for (const QJsonObject &g : *m_gifts)
        if (!idOf(g).isEmpty())
            gifts << g;
    const QList<QJsonObject> all = sorted(gifts, m_order, m_recent);
    QList<QJsonObject> favs;
    // Favourites follow the order in which they were pinned, not the chosen sort order. An id that
    // is no longer in the catalogue is skipped, and the break takes one gift per id even if the
    // catalogue repeats it.
    for (const QString &id : m_favorites)
        for (const QJsonObject &g : gifts)
            if (idOf(g) == id) {
                favs << g;
                break;
            }
    QStringList keyParts;
    for (const QJsonObject &g : favs)
        keyParts << idOf(g);
    keyParts << QStringLiteral("|");
    for (const QJsonObject &g : all)
        keyParts << idOf(g);
    // The key holds what decides the layout: the favourites, the whole grid in its order, and the
    // screen height. With favourite b, gifts a, b, c and a height of 900 it is "b,|,a,b,c900".
    // While it stays the same the tiles are kept and only refreshed, so selecting or sending a
    // gift does not recreate the grid.
    const QString key = keyParts.join(u',') + QString::number(_screenHeight());
    if (key == m_gridKey) {
        for (QWidget *t : m_favTiles + m_tiles)
            static_cast<GiftTile *>(t)->refresh();
        return;
    }
    m_gridKey = key;
    clearGrid(m_favGrid, m_favTiles);
    clearGrid(m_grid, m_tiles);
    for (int i = 0; i < favs.size(); ++i) {
        auto *t = new GiftTile(this, favs[i], m_favBox);
        m_favTiles << t;
        m_favGrid->addWidget(t, i / 4, i % 4);
        t->show();
    }
    // All four columns get the same stretch even when they are empty, so one or two favourites
    // keep the width of a normal tile instead of filling the row.
    for (int c = 0; c < 4; ++c) {
        m_favGrid->setColumnStretch(c, 1);
        m_grid->setColumnStretch(c, 1);
    }
    m_favBox->setVisible(!favs.isEmpty());
    m_favHint->setVisible(favs.isEmpty());
    for (int i = 0; i < all.size(); ++i) {
        auto *t = new GiftTile(this, all[i], m_gridBox);
        m_tiles << t;
        m_grid->addWidget(t, i / 4, i % 4);
        t->show();
    }
    // Rounds up to whole rows: 9 gifts make 3 rows, and 3 * 92 + 2 * 8 gives a height of 292. The
    // area takes that height unless the share of the screen is smaller; then the rest is reached
    // by scrolling.
    const int rows = int((all.size() + 3) / 4);
    const int full = rows * kTileHeight + std::max(0, rows - 1) * kGap;
    m_gridArea->setFixedHeight(std::min(full, int(_screenHeight() * kGridShare)));
}

// Prefers the height of the navigator the sheet is in, then that of the window. The fixed 800
// keeps the grid from collapsing to nothing before either has a size.
int GiftSheet::_screenHeight() const
{
    if (const Navigator *nav = Navigator::ofOrRoot(this); nav && nav->height() > 0)
        return nav->height();
    return window() && window()->height() > 0 ? window()->height() : 800;
}

void GiftSheet::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // The window is looked up on show, as the constructor may run before the sheet is placed in
    // one. Installing the same filter again on a later show does not make it run twice.
    if (QWidget *w = window())
        w->installEventFilter(this);
    _apply();
}

bool GiftSheet::eventFilter(QObject *o, QEvent *e)
{
    // The grid's height follows the screen's.
    if (o == window() && e->type() == QEvent::Resize)
        _apply();
    return UiView::eventFilter(o, e);
}

void GiftSheet::setOrder(const QString &order)
{
    m_order = order;
    _apply();
    Prefs::setString(kOrderKey, order); // a store that cannot be written keeps the choice for this sheet only
}

void GiftSheet::setRecipient(const QString &id)
{
    m_to = id;
    _apply();
}

// The change is shown at once and sent afterwards. The list from before goes along, so that
// `_putFavorites` can restore it if the request fails; a refused toggle changes nothing and sends
// nothing.
void GiftSheet::toggleFavorite(const QString &id)
{
    const QStringList before = m_favorites;
    const Toggle t = toggled(before, id);
    if (t.refused) {
        Message::show(this, I18n::t(QStringLiteral("Você já tem 4 favoritos. Tire um para colocar outro.")), true);
        return;
    }
    m_favorites = t.favorites;
    _apply();
    detach(_putFavorites(before, m_favorites));
}

// Sends the complete list, not the single change. The lists are taken by value because the
// coroutine goes on after `toggleFavorite` has returned.
QCoro::Task<void> GiftSheet::_putFavorites(QStringList before, QStringList now)
{
    QPointer<GiftSheet> self(this);
    QJsonObject body;
    body.insert(QStringLiteral("favorites"), QJsonArray::fromStringList(now));
    try {
        auto call = Api::put(QStringLiteral("/wallet/gifts/favorites"), body);
        co_await std::move(call);
    } catch (...) {
        // Put back silently: the star shows what the service holds.
        if (self && Ui::mounted(self)) {
            self->m_favorites = before;
            self->_apply();
        }
    }
}

// While a gift is being sent, further taps are ignored. The selection is set before `_send`
// starts, so the tile that will show the spinner is already known.
void GiftSheet::send(const QJsonObject &gift)
{
    if (m_busy)
        return;
    m_selected = idOf(gift);
    _apply();
    detach(_send(gift));
}

// The gift is taken by value: `send` receives a reference into a tile, and that tile may be
// deleted by a grid rebuild while the coroutine waits.
QCoro::Task<void> GiftSheet::_send(QJsonObject gift)
{
    QPointer<GiftSheet> self(this);
    // Checks against the balance loaded with the sheet before asking for confirmation. A balance
    // equal to the price is enough: 100 coins can send a gift of 100.
    if (m_balance < coinsOf(gift)) {
        Message::show(this, I18n::t(QStringLiteral("Moedas insuficientes. Recarregue para enviar.")), true);
        if (m_p.onRecharge)
            m_p.onRecharge();
        co_return;
    }
    const std::optional<QString> toName =
        m_p.recipients.size() >= 2 ? recipientName(m_p.recipients, m_to) : std::nullopt;
    auto asking = GiftConfirm::confirm(this, gift, toName);
    const bool ok = co_await std::move(asking);
    if (!ok || !self || !Ui::mounted(self))
        co_return;
    // Copies the recipient before the wait, as another one can still be tapped while the gift is
    // on its way. The combo below then starts for the person the gift was sent to.
    const QString liveId = m_p.liveId, to = m_to;
    const std::function<void()> onRecharge = m_p.onRecharge;
    // Set only after the confirmation, so the spinner does not show behind the question and
    // cancelling leaves nothing to undo.
    m_busy = true;
    _apply();
    auto sending = LiveExtras::sendGift(this, gift, liveId, onRecharge, to);
    const bool sent = co_await std::move(sending);
    if (!self || !Ui::mounted(self))
        co_return;
    if (sent) {
        // On success `m_busy` stays true, so a tap while the sheet is closing cannot send a second
        // gift.
        GiftCombo::start(gift, liveId, to);
        Navigator::close(self);
        co_return;
    }
    // The gift was not sent and the sheet stays open: the picture replaces the spinner and the
    // tiles accept taps again.
    self->m_busy = false;
    self->_apply();
}
