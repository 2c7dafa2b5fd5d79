/*
 * Takes a card payment for an order of coins, with a saved card or with a new one typed into the
 * form. load fetches the saved cards and the setup new cards need; from then on m_selected
 * decides: an id pays with that card, none uses the form. For a new card pay checks the fields,
 * trades them for a token and posts that with the order. A PENDING reply starts m_wait, and
 * onPurchaseDone settles the result from either route. Changes of state are drawn by _rebuild, or
 * by _tilesChanged when the list or the selection changes, while m_busy holds off a second
 * payment.
 */
#include "activity/sitePayment/CardPayment.h"

#include "Navigator.h"
#include "activity/sitePayment/PaymentInput.h"
#include "activity/sitePayment/PurchaseRecord.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "component/Ui/IconView.h"
#include "util/Api.h"
#include "util/CardTokenIo.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr Icon kCardIcon = 0xe870;   // credit_card
constexpr Icon kRadioOn = 0xe837;
constexpr Icon kRadioOff = 0xe836;
constexpr Icon kDelete = 0xe872;
constexpr Icon kBadge = 0xea67;      // badge
constexpr Icon kCake = 0xe7e9;
constexpr Icon kPlace = 0xe0c8;      // location_on
constexpr Icon kShield = 0xe8e8;     // verified_user

// The default tokeniser, which passes the data straight on to CardTokenIo. It sits behind the
// CardTokeniser interface so that setTokeniser can put another in its place.
class PageTokeniser : public CardTokeniser
{
public:
    QCoro::Task<QJsonObject> cardToken(QJsonObject data) override { return CardTokenIo::cardToken(std::move(data)); }
};

PageTokeniser s_page;
// Null means s_page is used. The pointer is shared by all pages and not owned, so the object
// behind it must outlive its use.
CardTokeniser *s_tokeniser = nullptr;

// Asked for at each payment, so a tokeniser set while a page is open counts from its next payment
// on.
CardTokeniser &tokeniser()
{
    return s_tokeniser ? *s_tokeniser : s_page;
}

// A column on w, `top` below what comes before it.
QVBoxLayout *cardColumn(QWidget *w, int top, int spacing)
{
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, top, 0, 0);
    lay->setSpacing(spacing);
    return lay;
}

// Keeps unaccented letters only: "S-P 1" gives "SP". It filters what is typed into the state field
// and also the state a CEP lookup returns, so both follow one rule.
QString lettersOnly(const QString &text)
{
    QString out;
    for (QChar c : text)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            out.append(c);
    return out;
}


} // namespace

// Passing null goes back to s_page.
void CardPayment::setTokeniser(CardTokeniser *t)
{
    s_tokeniser = t;
}

CardPayment::CardPayment(QJsonObject order, qint64 coins, qint64 sitePriceCentavos, QWidget *parent)
    : UiView(parent), m_order(std::move(order)), m_coins(coins), m_price(sitePriceCentavos),
      m_wait(this, {}, [this] { _rebuild(); }, [this](const QJsonObject &p) { onPurchaseDone(p); })
{
    setObjectName(QStringLiteral("CardPayment"));
    // The loop variable is a reference so that the array's own slots are filled. The controllers
    // must exist before _built, whose fields are bound to them.
    for (TextController *&c : m_all)
        c = new TextController({}, this);
    // Without a signed-in user an empty object stands in, so the same two reads serve both cases.
    const QJsonObject user = Session::instance().user.value_or(QJsonObject());
    m_all[holder]->setText(Json::str(user, u"name").toUpper());
    m_all[birth]->setText(PaymentInput::_brDate(Json::str(user, u"birthDate")));
    // The lookup starts by itself once the text holds 8 digits, as 01310-100 gives 01310100.
    // m_lastCep stops another change with the same digits from asking again; Enter in the field
    // calls lookupCep directly and can repeat it.
    connect(m_all[cep], &TextController::changed, this, [this](const QString &text) {
        const QString d = PaymentInput::_digits(text);
        if (d.size() == 8 && d != m_lastCep) {
            m_lastCep = d;
            lookupCep();
        }
    });
    // The widgets have to exist before load, which shows its result through _tilesChanged. load
    // runs up to its first wait here and finishes later, with the spinner on screen meanwhile.
    _built();
    load();
}

// The controllers are child objects, deleted by the base destructor after this body, so they can
// still be emptied here.
CardPayment::~CardPayment()
{
    m_wait.stop();
    _clearSecrets();
}

// Runs once a token was obtained and when the page is destroyed. A failed token request doesn't
// call it, so the member can correct the fields and try again.
void CardPayment::_clearSecrets()
{
    // The number and the code live only as long as they are needed.
    m_all[number]->setText({});
    m_all[cvv]->setText({});
}

// Builds the parts once and leaves showing and hiding them to _rebuild, called last. Inside m_body
// the waiting part and the choosing part take turns; the choosing part has one pay button for
// saved and new cards alike.
void CardPayment::_built()
{
    QVBoxLayout *col = PaymentUi::page(this, I18n::t(QStringLiteral("Cartão de crédito")));
    using Tone = PaymentTexts::Tone;
    auto *price = m_texts.add(Format::money(m_price), 26, Tone::display);
    price->setObjectName(QStringLiteral("amount"));
    col->addWidget(price);
    col->addWidget(m_texts.add(I18n::t(QStringLiteral("{0} moedas · à vista"), {Format::coins(m_coins)}), 14, Tone::muted));

    m_loading = PaymentUi::centred(new ToolSpinner(32));
    col->addWidget(m_loading);

    m_body = new QWidget;
    QVBoxLayout *body = cardColumn(m_body, 8, 12);

    // Waiting for the card's bank.
    m_waiting = new QWidget;
    QVBoxLayout *w = cardColumn(m_waiting, 12, 14);
    w->addWidget(PaymentUi::centred(new ToolSpinner(28)));
    w->addWidget(m_texts.add(I18n::t(QStringLiteral("Pagamento em análise. As moedas entram assim que o banco do cartão confirmar.")), 14, Tone::muted));
    const QPointer<CardPayment> self(this);
    auto *back = new GhostButton({.label = I18n::t(QStringLiteral("Voltar")), .onTap = [self] {
                                      if (self)
                                          Navigator::close(self, false);
                                  }});
    back->setObjectName(QStringLiteral("back"));
    w->addWidget(back);
    body->addWidget(m_waiting);

    // Choosing.
    m_choosing = new QWidget;
    QVBoxLayout *c = cardColumn(m_choosing, 0, 10);
    m_savedBox = new QWidget;
    QVBoxLayout *saved = cardColumn(m_savedBox, 0, 8);
    saved->addWidget(new SectionTitle(I18n::t(QStringLiteral("Seus cartões"))));
    // The tiles have a box of their own, so _tilesChanged can replace them while the row for
    // another card keeps its place below.
    auto *tilesBox = new QWidget;
    m_tiles = cardColumn(tilesBox, 0, 8);
    saved->addWidget(tilesBox);
    auto *otherRow = new QWidget;
    auto *o = new QHBoxLayout(otherRow);
    o->setContentsMargins(0, 0, 0, 0);
    auto *otherMark = new IconView(kRadioOff, 22, ZomlyPalette::primary);
    // _rebuild finds the mark again by this name, so the two strings must stay the same.
    otherMark->setObjectName(QStringLiteral("otherMark"));
    o->addWidget(otherMark);
    o->addWidget(m_texts.add(I18n::t(QStringLiteral("Usar outro cartão")), 15, Tone::text, 600, Qt::AlignLeft), 1);
    // Without a setup a new card can't be turned into a token, so the tap leaves the saved
    // selection as it is.
    m_other = new Panel({.child = otherRow, .inset = {14, 12, 14, 12}, .onTap = [this] {
                             if (!m_busy && m_setup)
                                 select(std::nullopt);
                         }});
    m_other->setObjectName(QStringLiteral("otherCard"));
    saved->addWidget(m_other);
    c->addWidget(m_savedBox);

    m_noSetup = new EmptyState({.icon = kCardIcon, .title = I18n::t(QStringLiteral("Cartão indisponível no momento. Use o Pix."))});
    m_noSetup->setObjectName(QStringLiteral("noSetup"));
    PaymentUi::wrapTexts(m_noSetup);
    c->addWidget(m_noSetup);
    m_form = _form();
    c->addWidget(m_form);

    m_payButton = new GradientButton({.label = I18n::t(QStringLiteral("Pagar {0}"), {Format::money(m_price)}),
                                      .onTap = [this] { pay(); }, .icon = Icons::lock});
    m_payButton->setObjectName(QStringLiteral("pay"));
    c->addWidget(m_payButton);
    auto *noteRow = new QWidget;
    auto *n = new QHBoxLayout(noteRow);
    n->setContentsMargins(0, 4, 0, 0);
    n->addStretch(1);
    n->addWidget(new IconView(kShield, 16, ZomlyPalette::of(this).muted));
    n->addWidget(m_texts.add(I18n::t(QStringLiteral("Pagamento seguro: o número do cartão não fica com o Zomly.")), 12.5, Tone::muted));
    n->addStretch(1);
    c->addWidget(noteRow);
    body->addWidget(m_choosing);
    col->addWidget(m_body);
    col->addStretch(1);
    _rebuild();
}

// Each field is bound to the controller of the same index in m_all. The checks, the CEP lookup and
// the request work on those controllers and don't need the field widgets.
QWidget *CardPayment::_form()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("cardForm"));
    auto *lay = new QVBoxLayout(form);
    lay->setContentsMargins(0, 4, 0, 0);
    lay->setSpacing(0);
    const auto field = [this](F f, const char *name, const QString &label, Field::Params p) {
        p.controller = m_all[f];
        p.label = label;
        auto *w = new Field(std::move(p));
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    const auto mask = [](const char *pattern) { return QList<InputFormatter>{DigitsMask(QString::fromLatin1(pattern)).formatter()}; };
    // The second value of each pair is the stretch: with 1 and 2 the complement gets twice the
    // share of the house number.
    const auto row = [](QList<QPair<QWidget *, int>> parts) {
        auto *r = new QWidget;
        auto *h = new QHBoxLayout(r);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        for (const auto &[w, stretch] : parts)
            h->addWidget(w, stretch);
        return r;
    };
    lay->addWidget(field(number, "cardNumber", I18n::t(QStringLiteral("Número do cartão")),
                         {.keyboard = "number", .icon = kCardIcon, .formatters = mask(DigitsMask::cardNumber),
                          .autofill = {"creditCardNumber"}}));
    // The CVV is obscured, keeps digits only and stops at 4, in line with the 3 or 4 digits
    // problem accepts.
    lay->addWidget(row({{field(expiry, "cardExpiry", I18n::t(QStringLiteral("Validade")),
                               {.hint = QStringLiteral("MM/AA"), .keyboard = "number",
                                .formatters = mask(DigitsMask::cardExpiry), .autofill = {"creditCardExpirationDate"}}),
                         1},
                        {field(cvv, "cardCvv", I18n::t(QStringLiteral("CVV")),
                               {.obscure = true, .keyboard = "number",
                                .formatters = {Field::filtering(PaymentInput::_digits)}, .maxLength = 4,
                                .autofill = {"creditCardSecurityCode"}}),
                         1}}));
    lay->addWidget(field(holder, "holderName", I18n::t(QStringLiteral("Nome impresso no cartão")),
                         {.icon = Icons::person, .maxLength = 60, .autofill = {"creditCardName"}}));
    lay->addWidget(field(cpf, "holderCpf", I18n::t(QStringLiteral("CPF do titular")),
                         {.keyboard = "number", .icon = kBadge, .formatters = mask(DigitsMask::cpf)}));
    lay->addWidget(field(birth, "holderBirth", I18n::t(QStringLiteral("Nascimento do titular")),
                         {.hint = QStringLiteral("DD/MM/AAAA"), .keyboard = "number", .icon = kCake,
                          .formatters = mask(DigitsMask::birthDate)}));
    lay->addWidget(new SectionTitle(I18n::t(QStringLiteral("Endereço da fatura"))));
    // Placed inside the CEP field as its suffix; _rebuild shows it only while a lookup runs.
    m_cepSpin = new ToolSpinner(18);
    m_cepSpin->setObjectName(QStringLiteral("cepSpinner"));
    lay->addWidget(field(cep, "cep", I18n::t(QStringLiteral("CEP")),
                         {.keyboard = "number", .icon = kPlace, .formatters = mask(DigitsMask::cep), .suffix = m_cepSpin,
                          .onSubmitted = [this](const QString &) { lookupCep(); }}));
    lay->addWidget(field(street, "street", I18n::t(QStringLiteral("Rua")), {.maxLength = 150}));
    lay->addWidget(row({{field(houseNumber, "houseNumber", I18n::t(QStringLiteral("Número")), {.maxLength = 20}), 1},
                        {field(complement, "complement", I18n::t(QStringLiteral("Complemento")), {.maxLength = 100}), 2}}));
    lay->addWidget(field(district, "district", I18n::t(QStringLiteral("Bairro")), {.maxLength = 80}));
    lay->addWidget(row({{field(city, "city", I18n::t(QStringLiteral("Cidade")), {.maxLength = 80}), 3},
                        {field(state, "state", I18n::t(QStringLiteral("UF")), {.formatters = {Field::filtering(lettersOnly)}, .maxLength = 2}), 1}}));
    m_saveBox = new QCheckBox(I18n::t(QStringLiteral("Guardar este cartão para as próximas compras")));
    m_saveBox->setObjectName(QStringLiteral("saveCard"));
    // Checked before the connection is made, so this call doesn't reach m_save. The initial value
    // of m_save has to agree with the box.
    m_saveBox->setChecked(true);
    connect(m_saveBox, &QCheckBox::toggled, this, [this](bool on) { m_save = on; });
    lay->addWidget(m_saveBox);
    auto *sub = m_texts.add(I18n::t(QStringLiteral("Guardamos só um código do banco e o final do cartão, nunca o número.")), 12.5,
                            PaymentTexts::Tone::muted, 400, Qt::AlignLeft);
    sub->setContentsMargins(26, 0, 0, 8);
    lay->addWidget(sub);
    return form;
}

// The mark is fixed when the tile is made, so a new selection means new tiles, not an update of
// the old ones.
QWidget *CardPayment::_tile(const QJsonObject &card)
{
    const QString id = Json::str(card, u"id");
    auto *rowW = new QWidget;
    auto *h = new QHBoxLayout(rowW);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    const bool on = m_selected && *m_selected == id;
    auto *mark = new IconView(on ? kRadioOn : kRadioOff, 22, ZomlyPalette::primary);
    mark->setObjectName(on ? QStringLiteral("on") : QStringLiteral("off"));
    h->addWidget(mark);
    h->addWidget(new IconView(kCardIcon, 22, ZomlyPalette::of(this).text));
    auto *texts = new QWidget;
    auto *v = new QVBoxLayout(texts);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    QString brand = Json::str(card, u"brand");
    if (brand.isEmpty())
        brand = I18n::t(QStringLiteral("Cartão"));
    auto *title = m_tileTexts.add(I18n::t(QStringLiteral("{0} final {1}"), {brand.toUpper(), _last4(card)}), 15,
                              PaymentTexts::Tone::text, 700, Qt::AlignLeft);
    title->setObjectName(QStringLiteral("cardTitle"));
    v->addWidget(title);
    auto *name = m_tileTexts.add(Json::str(card, u"holderName"), 12.5, PaymentTexts::Tone::muted, 400, Qt::AlignLeft);
    // A long holder name is cut to one line, so it can't make the tile taller.
    name->setWordWrap(false);
    name->setMaxLines(1);
    name->setElide(true);
    v->addWidget(name);
    h->addWidget(texts, 1);
    auto *del = new QToolButton;
    del->setObjectName(QStringLiteral("deleteCard"));
    del->setText(Icons::text(kDelete));
    del->setFont(Icons::font(20));
    del->setToolTip(I18n::t(QStringLiteral("Apagar cartão")));
    del->setAutoRaise(true);
    del->setCursor(Qt::PointingHandCursor);
    // The card is captured by value because m_cards can change while the tile exists. Like the tap
    // on the tile, this does nothing during a payment, so the choice can't change under it.
    connect(del, &QToolButton::clicked, this, [this, card] {
        if (!m_busy)
            removeCard(card);
    });
    h->addWidget(del);
    auto *tile = new Panel({.child = rowW, .inset = {14, 12, 10, 12}, .onTap = [this, id] {
                                if (!m_busy)
                                    select(id);
                            }});
    tile->setObjectName(QStringLiteral("card:") + id);
    return tile;
}

// An id picks that saved card, none picks a new one. The id has to belong to a card in m_cards, a
// rule load and removeCard keep too.
void CardPayment::select(std::optional<QString> id)
{
    m_selected = std::move(id);
    _tilesChanged();
}

void CardPayment::_tilesChanged()
{
    // The tiles follow the list and the selection.
    for (QWidget *t : m_tileViews) {
        // A tap on one of these tiles can be what led here, so deleting it on the spot would
        // destroy it inside its own handler; deleteLater waits for the event loop. Until then the
        // hidden tile is still a child, and without its name a search can't find it in place of
        // the new one.
        t->setObjectName({});
        t->hide();
        t->deleteLater();
    }
    m_tileViews.clear();
    // Emptied before the new tiles are made, since _tile adds its labels here. Labels of the old
    // tiles are about to go and must not be restyled later.
    m_tileTexts = PaymentTexts();
    for (const QJsonObject &card : m_cards) {
        QWidget *t = _tile(card);
        m_tiles->addWidget(t);
        m_tileViews.append(t);
    }
    _rebuild();
}

void CardPayment::_rebuild()
{
    // Nothing can be updated before _built has made the widgets.
    if (!m_loading)
        return;
    m_texts.restyle(this);
    m_loading->setVisible(!m_loaded);
    m_body->setVisible(m_loaded);
    m_waiting->setVisible(m_waitShown);
    m_choosing->setVisible(!m_waitShown);
    m_savedBox->setVisible(!m_cards.isEmpty());
    m_tileTexts.restyle(this);
    if (auto *mark = m_other->findChild<IconView *>(QStringLiteral("otherMark")))
        mark->setIcon(m_selected ? kRadioOff : kRadioOn, ZomlyPalette::primary);
    // A new card needs m_setup: with it the form shows, without it the notice, and the pay button
    // loses its handler. A saved card is paid by its id, so it keeps the button working either
    // way.
    const bool newCard = !m_selected;
    m_noSetup->setVisible(newCard && !m_setup);
    m_form->setVisible(newCard && m_setup);
    m_cepSpin->setVisible(m_cepRunning);
    // m_save is read twice in one payment: as "reuse" in tokenData and, after the wait for the
    // token, as "save" in newCardEntry. Locking the box meanwhile keeps both answers the same.
    m_saveBox->setEnabled(!m_busy);
    GradientButton::Params b = m_payButton->params();
    b.busy = m_busy;
    b.onTap = (newCard && !m_setup) ? std::function<void()>() : [this] { pay(); };
    m_payButton->setParams(b);
}

// Fills the page once. Without a readable reply there is nothing to choose from, so the page
// closes.
QCoro::Task<void> CardPayment::load()
{
    QPointer<CardPayment> self(this);
    auto got = Api::get(QStringLiteral("/wallet/cards"));
    auto guarded = Message::guard(this, std::move(got));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    // The page may be gone after the wait, so this test comes before any member is used.
    if (!self || !Ui::mounted(self))
        co_return;
    const std::optional<QJsonObject> m = reply ? Json::map(*reply) : std::nullopt;
    if (!m) {
        Navigator::close(this);
        co_return;
    }
    // None when the reply has no setup object; saved cards can still be used then.
    m_setup = Json::map(m->value(u"setup"));
    m_cards.clear();
    // Only maps with an id are cards that can be paid with or removed.
    for (const QJsonObject &card : Json::maps(Json::list(*m, u"cards")))
        if (!Json::str(card, u"id").isEmpty())
            m_cards.append(card);
    // The first saved card is preselected. An empty list gives no selection, which leads to the
    // form.
    m_selected = m_cards.isEmpty() ? std::nullopt : std::optional<QString>(Json::str(m_cards.first(), u"id"));
    // The last payer's CPF is masked like typed input and goes only into an empty field.
    const QJsonObject payer = Json::map(*m, u"lastPayer");
    if (!payer.isEmpty() && m_all[cpf]->text().isEmpty())
        m_all[cpf]->setText(DigitsMask(QString::fromLatin1(DigitsMask::cpf)).apply(Json::str(payer, u"cpf")));
    // Set before _tilesChanged, whose _rebuild then swaps the spinner for the body.
    m_loaded = true;
    _tilesChanged();
}

QCoro::Task<void> CardPayment::lookupCep()
{
    // Exactly 8 digits are needed and one lookup runs at a time, so Enter on a shorter CEP does
    // nothing.
    const QString d = PaymentInput::_digits(m_all[cep]->text());
    if (d.size() != 8 || m_cepRunning)
        co_return;
    QPointer<CardPayment> self(this);
    m_cepRunning = true;
    _rebuild();
    std::optional<QJsonObject> found;
    // An ApiException carries a message to show. Other failures end quietly, and the address is
    // left to be typed by hand.
    try {
        auto got = Api::get(QStringLiteral("/wallet/cep/") + Api::seg(d));
        const QJsonValue reply = co_await std::move(got);
        found = Json::map(reply);
    } catch (const ApiException &e) {
        if (self && Ui::mounted(self))
            Message::show(self, e.message, true);
    } catch (...) {
    }
    // A destroyed page has no members to touch. One that is merely not mounted goes on, so the
    // running flag is still cleared below.
    if (!self)
        co_return;
    if (found && Ui::mounted(self)) {
        // An empty street or district leaves what was typed, while city and state are overwritten
        // in any case. The cuts to 150, 80, 80 and 2 match the maxLength of the fields, since this
        // text is set on the controllers and not typed.
        const QString s = Json::str(*found, u"street"), dist = Json::str(*found, u"district");
        if (!s.isEmpty())
            m_all[street]->setText(s.left(150));
        if (!dist.isEmpty())
            m_all[district]->setText(dist.left(80));
        m_all[city]->setText(Json::str(*found, u"city").left(80));
        m_all[state]->setText(lettersOnly(Json::str(*found, u"state")).left(2));
    }
    m_cepRunning = false;
    _rebuild();
}

QString CardPayment::_last4(const QJsonObject &card)
{
    // A mask such as 411111******1234 is reduced to its digits and gives 1234. With fewer than 4
    // digits, dots take their place.
    const QString d = PaymentInput::_digits(Json::str(card, u"mask"));
    return d.size() < 4 ? QStringLiteral("••••") : d.right(4);
}

// Both brand codes share one text. An unknown code, or the word null that pay passes when there is
// none, ends at the general request to check the card's data.
QString CardPayment::_tokenError(const QString &code)
{
    if (code == QLatin1String("brand") || code == QLatin1String("invalid_brand"))
        return I18n::t(QStringLiteral("Bandeira do cartão não aceita. Use Visa, Mastercard, Elo, Amex ou Hipercard."));
    if (code == QLatin1String("invalid_card_number"))
        return I18n::t(QStringLiteral("Número do cartão inválido"));
    if (code == QLatin1String("offline"))
        return I18n::t(QStringLiteral("Sem conexão com o Zomly. Confira sua internet e tente de novo."));
    if (code == QLatin1String("unauthorized_request"))
        return I18n::t(QStringLiteral("Cartão indisponível no momento. Use o Pix."));
    return I18n::t(QStringLiteral("Confira os dados do cartão"));
}

// Keeps the order of m_all, so problem can look up each text by the same index.
QStringList CardPayment::_texts() const
{
    QStringList out;
    for (const TextController *c : m_all)
        out.append(c->text());
    return out;
}

std::optional<QString> CardPayment::problem() const
{
    return problem(_texts());
}

// Returns the first thing wrong, going down the form, or none. The result depends only on the
// texts and the day passed in, so it can be tried with a fixed date. The complement is left out
// because it may be empty.
std::optional<QString> CardPayment::problem(const QStringList &t, QDate today)
{
    // A list that is too short reads as empty fields, so the check of that field fails instead of
    // an index running out of range.
    const auto at = [&](F f) { return f < t.size() ? t.at(f) : QString(); };
    using PaymentInput::_digits;
    // Separators don't count: four groups of 4 digits give 16, which lies within 13 to 19.
    const qsizetype n = _digits(at(number)).size();
    if (n < 13 || n > 19)
        return I18n::t(QStringLiteral("Número do cartão inválido"));
    static const QRegularExpression mmYy(QStringLiteral("^([0-9]{2})/([0-9]{2})$"));
    const QRegularExpressionMatch m = mmYy.match(at(expiry));
    // Text that doesn't match gives month 0, so one range test catches a half-typed date as well
    // as a month 13.
    const int month = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (month < 1 || month > 12)
        return I18n::t(QStringLiteral("Confira a validade do cartão (MM/AA)"));
    // Valid through the end of its month.
    const int year = 2000 + m.captured(2).toInt();
    // Both sides are counted in months. A card of 05/27 is 2027 * 12 + 5 = 24329: in May 2027
    // today is also 24329 and the card passes, in June it is 24330 and the card is refused.
    if (year * 12 + month < today.year() * 12 + today.month())
        return I18n::t(QStringLiteral("Este cartão está vencido"));
    static const QRegularExpression code(QStringLiteral("^[0-9]{3,4}$"));
    if (!code.match(at(cvv)).hasMatch())
        return I18n::t(QStringLiteral("Confira o código de segurança (CVV)"));
    if (at(holder).trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size() < 2)
        return I18n::t(QStringLiteral("Informe o nome do titular como está no cartão"));
    if (!PaymentInput::validCpf(at(cpf)))
        return I18n::t(QStringLiteral("CPF inválido"));
    if (!PaymentInput::_isoDate(at(birth), today))
        return I18n::t(QStringLiteral("Confira a data de nascimento do titular"));
    if (_digits(at(cep)).size() != 8)
        return I18n::t(QStringLiteral("Confira o CEP"));
    static const QRegularExpression uf(QStringLiteral("^[A-Za-z]{2}$"));
    // Spaces alone count as empty.
    for (F f : {street, houseNumber, district, city})
        if (at(f).trimmed().isEmpty())
            return I18n::t(QStringLiteral("Preencha o endereço da fatura do cartão"));
    if (!uf.match(at(state).trimmed()).hasMatch())
        return I18n::t(QStringLiteral("Preencha o endereço da fatura do cartão"));
    return std::nullopt;
}

// Bank, account and sandbox come from the setup, the rest from the form. Call it only after
// problem has found nothing, because the expiry is cut by position: 05/27 gives month "05" and
// year "2027".
QJsonObject CardPayment::tokenData() const
{
    const QJsonObject s = m_setup.value_or(QJsonObject());
    const QString exp = m_all[expiry]->text();
    return QJsonObject{{QStringLiteral("bank"), s.value(u"bank")},
                       {QStringLiteral("account"), s.value(u"account")},
                       {QStringLiteral("sandbox"), Json::isTrue(s, u"sandbox")},
                       {QStringLiteral("number"), PaymentInput::_digits(m_all[number]->text())},
                       {QStringLiteral("cvv"), m_all[cvv]->text()},
                       {QStringLiteral("month"), exp.left(2)},
                       {QStringLiteral("year"), QStringLiteral("20") + exp.mid(3, 2)},
                       {QStringLiteral("holderName"), m_all[holder]->text().trimmed()},
                       {QStringLiteral("holderDocument"), PaymentInput::_digits(m_all[cpf]->text())},
                       {QStringLiteral("reuse"), m_save}};
}

// The "card" part of the purchase request for a new card. Token, mask and brand come from the
// tokeniser's reply; the card's number and CVV are not included, so this still works after
// _clearSecrets. The key "number" holds the house number.
QJsonObject CardPayment::newCardEntry(const QJsonObject &token) const
{
    const auto trimmed = [this](F f) { return m_all[f]->text().trimmed(); };
    return QJsonObject{{QStringLiteral("token"), token.value(u"token")},
                       {QStringLiteral("mask"), token.value(u"mask")},
                       {QStringLiteral("brand"), token.value(u"brand")},
                       {QStringLiteral("save"), m_save},
                       {QStringLiteral("holderName"), trimmed(holder)},
                       {QStringLiteral("cpf"), PaymentInput::_digits(m_all[cpf]->text())},
                       {QStringLiteral("birthDate"), PaymentInput::_isoDate(m_all[birth]->text()).value_or(QString())},
                       {QStringLiteral("zipCode"), PaymentInput::_digits(m_all[cep]->text())},
                       {QStringLiteral("street"), trimmed(street)},
                       {QStringLiteral("number"), trimmed(houseNumber)},
                       {QStringLiteral("complement"), trimmed(complement)},
                       {QStringLiteral("district"), trimmed(district)},
                       {QStringLiteral("city"), trimmed(city)},
                       {QStringLiteral("state"), trimmed(state).toUpper()}};
}

QCoro::Task<void> CardPayment::pay()
{
    // Both branches below set the flag before the first wait, so a second tap during a payment
    // returns here.
    if (m_busy)
        co_return;
    if (QWidget *f = focusWidget())
        f->clearFocus();
    QPointer<CardPayment> self(this);
    QJsonObject cardEntry;
    // A saved card is sent by its id alone and needs neither the setup nor the form.
    if (m_selected) {
        cardEntry = QJsonObject{{QStringLiteral("id"), *m_selected}};
        m_busy = true;
        _rebuild();
    } else {
        if (!m_setup) {
            Message::show(this, I18n::t(QStringLiteral("Cartão indisponível no momento. Use o Pix.")), true);
            co_return;
        }
        if (const std::optional<QString> why = problem()) {
            Message::show(this, *why, true);
            co_return;
        }
        // Set only after the checks, so the early returns above leave the page ready for another
        // try.
        m_busy = true;
        _rebuild();
        const QJsonObject data = tokenData();
        auto asked = tokeniser().cardToken(data);
        const QJsonObject token = co_await std::move(asked);
        if (!self)
            co_return;
        // No purchase has been posted yet. The flag has to be released before returning, otherwise
        // the pay button would stay busy and further taps would be ignored.
        if (!Json::isTrue(token, u"ok")) {
            m_busy = false;
            _rebuild();
            const QJsonValue code = token.value(u"error");
            Message::show(this, _tokenError(code.isString() ? code.toString() : QStringLiteral("null")), true);
            co_return;
        }
        // The page has the card now; the screen no longer needs its number or code.
        _clearSecrets();
        cardEntry = newCardEntry(token);
    }
    // A copy, so m_order stays as it came and an attempt with another card starts from the same
    // order.
    QJsonObject body = m_order;
    body.insert(QStringLiteral("method"), QStringLiteral("CARD"));
    body.insert(QStringLiteral("card"), cardEntry);
    // Sent once: never repeated here, whatever happens to the reply.
    auto posted = Api::post(QStringLiteral("/wallet/purchase/site"), body);
    auto guarded = Message::guard(this, std::move(posted));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!self || !Ui::mounted(self))
        co_return;
    // Released with or without a reply: after a failed request the page stays as it was, with the
    // button active again.
    m_busy = false;
    const std::optional<QJsonObject> purchase = reply ? Json::map(*reply) : std::nullopt;
    // While the bank has not decided, the waiting part replaces the choice and m_wait follows the
    // purchase. Any other status goes straight to onPurchaseDone.
    if (purchase && PurchaseRecord::status(*purchase) == QLatin1String("PENDING")) {
        m_waitShown = true;
        m_wait.startWaiting(*purchase);
    } else if (purchase) {
        onPurchaseDone(*purchase);
    }
    // onPurchaseDone may have closed the page, so it is tested once more before the redraw.
    if (self)
        _rebuild();
}

// Reached from pay for an immediate result and from m_wait for a later one. Whatever closeIfPaid
// doesn't close counts as a refusal: the wait stops and the choice returns. After a new card, the
// number and the CVV must be typed again, since pay has emptied them.
void CardPayment::onPurchaseDone(const QJsonObject &purchase)
{
    if (PaymentUi::closeIfPaid(this, purchase))
        return;
    m_wait.stop();
    m_waitShown = false;
    _rebuild();
    Message::show(this, I18n::t(QStringLiteral("O cartão foi recusado. Confira os dados ou use outro cartão.")), true);
}

// The card is taken by value because this coroutine outlives the tap that started it, and the tile
// may be replaced while the question is open.
QCoro::Task<void> CardPayment::removeCard(QJsonObject card)
{
    QPointer<CardPayment> self(this);
    const QString last4 = _last4(card);
    auto asked = Message::confirm(this, I18n::t(QStringLiteral("Apagar cartão")),
                                  I18n::t(QStringLiteral("Apagar o cartão final {0}? Para usar de novo, é só digitar os dados outra vez."),
                                          {last4}),
                                  I18n::t(QStringLiteral("Apagar")));
    const bool yes = co_await std::move(asked);
    if (!yes || !self || !Ui::mounted(self))
        co_return;
    const QString id = Json::str(card, u"id");
    auto deleted = Api::del(QStringLiteral("/wallet/cards/") + Api::seg(id));
    auto guarded = Message::guard(this, std::move(deleted));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    // Without a reply the removal is not confirmed, so the list keeps the card.
    if (!reply || !self || !Ui::mounted(self))
        co_return;
    // The local list is corrected by id, which saves loading it again.
    m_cards.erase(std::remove_if(m_cards.begin(), m_cards.end(),
                                 [&](const QJsonObject &c) { return Json::str(c, u"id") == id; }),
                  m_cards.end());
    // Removing a card that isn't selected leaves the selection alone. If the selected one goes,
    // the first card left takes over; after the last one the selection is none, as for a member
    // without saved cards.
    if (m_selected && *m_selected == id)
        m_selected = m_cards.isEmpty() ? std::nullopt : std::optional<QString>(Json::str(m_cards.first(), u"id"));
    _tilesChanged();
}
