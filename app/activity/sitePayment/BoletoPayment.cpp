/*
 * Shows an issued boleto while the service is asked whether it was paid, and runs the sheet that
 * asks who pays. The constructor builds the widgets once; _rebuild fills and hides them from the
 * record p() returns, so a newer record from m_wait needs no new widgets. The wait starts after
 * the first show event. A PAID record closes the screen with true, a FAILED one swaps the live
 * column for a notice whose button closes it with false. askBoletoPayer stands apart: it fetches
 * the last payer, opens BoletoPayerForm and returns what submit closed the sheet with.
 */
#include "activity/sitePayment/BoletoPayment.h"

#include "Navigator.h"
#include "activity/sitePayment/PaymentInput.h"
#include "activity/sitePayment/PaymentQr.h"
#include "activity/sitePayment/PurchaseRecord.h"
#include "component/Popups.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "component/Ui/SheetScroll.h"
#include "util/Api.h"
#include "util/Browser.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr Icon kBoletoTimerOff = 0xe426; // timer_off
constexpr Icon kBoletoPdf = 0xe415;      // picture_as_pdf
constexpr Icon kBoletoReceipt = 0xe8b0;  // receipt
constexpr Icon kBoletoBadge = 0xea67;    // badge
constexpr int kBoletoQrSide = 200;

// Equal stretches on both sides share the spare width, which keeps w in the middle. The box
// becomes the parent of w but has none itself until the caller puts it in a layout.
QWidget *boletoCentred(QWidget *w)
{
    auto *box = new QWidget;
    auto *lay = new QHBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addStretch(1);
    lay->addWidget(w);
    lay->addStretch(1);
    return box;
}
} // namespace

// The two callbacks tie m_wait to the screen: one refreshes the widgets, the other hands over a
// purchase. Texts created empty below get their content from the _rebuild call at the end.
BoletoPayment::BoletoPayment(QJsonObject purchase, QWidget *parent)
    : UiView(parent), m_opened(std::move(purchase)),
      m_wait(this, PurchaseRecord::paymentKeys, [this] { _rebuild(); },
             [this](const QJsonObject &p) { onPurchaseDone(p); })
{
    setObjectName(QStringLiteral("BoletoPayment"));
    QVBoxLayout *col = PaymentUi::page(this, I18n::t(QStringLiteral("Boleto")));
    using Tone = PaymentTexts::Tone;
    m_amount = m_texts.add({}, 26, Tone::display);
    m_amount->setObjectName(QStringLiteral("amount"));
    col->addWidget(m_amount);
    m_line = m_texts.add({}, 14, Tone::muted);
    col->addWidget(m_line);
    m_due = m_texts.add({}, 12.5, Tone::dim);
    m_due->setObjectName(QStringLiteral("dueDate"));
    col->addWidget(m_due);

    // Holds what only makes sense while the boleto can still be paid, so _rebuild can hide it all
    // with one call.
    m_live = new QWidget;
    auto *live = new QVBoxLayout(m_live);
    live->setContentsMargins(0, 0, 0, 0);
    live->setSpacing(12);
    live->addWidget(new SectionTitle(I18n::t(QStringLiteral("Linha digitável"))));
    m_barcode = new PaymentCode(13, 3);
    m_barcode->setObjectName(QStringLiteral("barcode"));
    live->addWidget(new Panel({.child = m_barcode, .inset = {14, 12, 14, 12}}));
    // Created without a tap handler; _rebuild sets one while the record has a barcode.
    m_copy = new GradientButton({.label = I18n::t(QStringLiteral("Copiar linha digitável")), .icon = Icons::copy});
    m_copy->setObjectName(QStringLiteral("copyBarcode"));
    live->addWidget(m_copy);
    // The address is read from p() at the tap rather than captured now, so the latest record
    // decides what opens.
    m_pdf = new GhostButton({.label = I18n::t(QStringLiteral("Abrir o boleto (PDF)")),
                             .onTap = [this] { Browser::open(QUrl(Json::str(p(), u"boletoUrl"))); }, .icon = kBoletoPdf});
    m_pdf->setObjectName(QStringLiteral("openPdf"));
    live->addWidget(m_pdf);

    // A box of its own lets the title, the QR code and the copy button vanish together when the
    // record has no Pix code.
    m_pix = new QWidget;
    auto *pix = new QVBoxLayout(m_pix);
    pix->setContentsMargins(0, 0, 0, 0);
    pix->setSpacing(12);
    pix->addWidget(new SectionTitle(I18n::t(QStringLiteral("Ou pague com Pix na hora"))));
    m_qr = new QrView(kBoletoQrSide);
    m_qr->setObjectName(QStringLiteral("boletoPixQr"));
    pix->addWidget(boletoCentred(m_qr));
    m_copyPix = new GhostButton({.label = I18n::t(QStringLiteral("Copiar código Pix")), .onTap = [this] {
                                     PaymentUi::copy(this, Json::str(p(), u"pixCopiaECola"),
                                                     I18n::t(QStringLiteral("Código Pix copiado")));
                                 }, .icon = Icons::copy});
    m_copyPix->setObjectName(QStringLiteral("copyPix"));
    pix->addWidget(m_copyPix);
    live->addWidget(m_pix);
    live->addSpacing(6);
    live->addWidget(PaymentUi::waitingRow(m_texts));
    m_note = m_texts.add({}, 12.5, Tone::muted);
    m_note->setObjectName(QStringLiteral("note"));
    live->addWidget(m_note);
    col->addWidget(m_live);

    // Counterpart of m_live for a FAILED purchase; _rebuild shows one or the other.
    m_dead = new QWidget;
    auto *dead = new QVBoxLayout(m_dead);
    dead->setContentsMargins(0, 24, 0, 0);
    auto *back = new GhostButton({.label = I18n::t(QStringLiteral("Voltar")),
                                  .onTap = [this] { Navigator::close(this, false); }});
    back->setObjectName(QStringLiteral("back"));
    dead->addWidget(new EmptyState({.icon = kBoletoTimerOff,
                                    .title = I18n::t(QStringLiteral("Este boleto venceu. Volte e faça a compra de novo.")),
                                    .action = back}));
    col->addWidget(m_dead);
    _rebuild();
}

// Falls back to m_opened until m_wait has a purchase, so callers need no null check. The reference
// points into one of the two records: use it at once and don't keep it for later, as the handlers
// show by calling p() again.
const QJsonObject &BoletoPayment::p() const
{
    return m_wait.purchase() ? *m_wait.purchase() : m_opened;
}

// A value that parses to 5 March 2030 gives "05/03/2030". The empty string for anything unreadable
// makes _rebuild hide the due date.
QString BoletoPayment::dueDate(const QJsonValue &expiresAt)
{
    const std::optional<QDateTime> at = Format::parseDate(expiresAt);
    return at ? at->date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

void BoletoPayment::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // A widget can be shown again after being hidden; the flag keeps later shows from starting a
    // second wait.
    if (m_started)
        return;
    // Set before the call is queued, so a second show arriving in between queues nothing. The
    // screen is the call's context object, so Qt drops the call if the screen is destroyed first.
    m_started = true;
    // After the first frame is drawn.
    QMetaObject::invokeMethod(this, [this] { startWaitingLater(); }, Qt::QueuedConnection);
}

// The screen may have been closed before the queued call runs, so that is checked again here.
void BoletoPayment::startWaitingLater()
{
    if (Ui::mounted(this))
        m_wait.startWaiting(m_opened);
}

void BoletoPayment::_rebuild()
{
    m_texts.restyle(this);
    const QJsonObject &r = p();
    m_amount->setText(Format::money(Json::integer(r, u"priceCentavos")));
    m_line->setText(PurchaseRecord::amountLine(r));
    const QString due = dueDate(r.value(u"expiresAt"));
    m_due->setVisible(!due.isEmpty());
    m_due->setText(due.isEmpty() ? QString() : I18n::t(QStringLiteral("Vencimento: {0}"), {due}));
    // Only FAILED brings up the notice. Any other status keeps the live column, PAID included,
    // until onPurchaseDone closes the screen.
    const bool failed = PurchaseRecord::status(r) == QLatin1String("FAILED");
    m_dead->setVisible(failed);
    m_live->setVisible(!failed);

    const QString barcode = Json::str(r, u"barcode");
    m_barcode->setCode(barcode);
    // Copying the current parameters keeps the label and the icon while the handler is replaced.
    // Without a barcode the handler is an empty function.
    GradientButton::Params b = m_copy->params();
    b.onTap = barcode.isEmpty() ? std::function<void()>() : [this] {
        PaymentUi::copy(this, Json::str(p(), u"barcode"), I18n::t(QStringLiteral("Linha digitável copiada")));
    };
    m_copy->setParams(b);
    // Only a web address opens; anything else leaves the button out.
    m_pdf->setVisible(Browser::allowed(QUrl(Json::str(r, u"boletoUrl"))));
    const QString pix = Json::str(r, u"pixCopiaECola");
    m_pix->setVisible(!pix.isEmpty());
    // When setText returns false only the QR code is hidden. The copy button beside it stays as
    // long as there is a Pix code.
    m_qr->setVisible(m_qr->setText(pix));
    m_note->setText(pix.isEmpty()
                        ? I18n::t(QStringLiteral("As moedas entram quando o boleto compensar (1 a 3 dias úteis). Pode fechar esta tela."))
                        : I18n::t(QStringLiteral("Pelo Pix as moedas entram na hora. Pelo boleto, quando ele compensar (1 a 3 dias úteis). Pode fechar esta tela.")));
}

// A purchase that is not PAID is left to _rebuild, which shows the failure. Closing with true lets
// the opener tell a payment from the back button.
void BoletoPayment::onPurchaseDone(const QJsonObject &purchase)
{
    if (PurchaseRecord::status(purchase) != QLatin1String("PAID"))
        return;
    Message::show(this, I18n::t(QStringLiteral("Pagamento confirmado! As moedas já estão na sua carteira.")));
    Navigator::close(this, true);
}

namespace {

// The payer sheet's content: the two fields and the button that checks them.
class BoletoPayerForm : public UiView
{
public:
    // The given CPF goes through the same mask the field applies, so a prefilled value is
    // punctuated like a typed one. Enter in the CPF field and a tap on the button both end in
    // submit.
    BoletoPayerForm(const QString &name, const QString &cpf)
        : m_name(new TextController(name, this)), m_cpf(new TextController(DigitsMask(DigitsMask::cpf).apply(cpf), this))
    {
        setObjectName(QStringLiteral("boletoPayer"));
        auto *inner = new QWidget;
        auto *col = new QVBoxLayout(inner);
        col->setContentsMargins(22, 4, 22, 22);
        col->setSpacing(10);
        using Tone = PaymentTexts::Tone;
        col->addWidget(m_texts.add(I18n::t(QStringLiteral("Quem vai pagar o boleto?")), 18, Tone::display, 700, Qt::AlignLeft));
        col->addWidget(m_texts.add(I18n::t(QStringLiteral("O boleto sai no nome e no CPF de quem vai pagar.")), 14,
                                   Tone::muted, 400, Qt::AlignLeft));
        col->addSpacing(6);
        auto *nameField = new Field({.controller = m_name, .label = I18n::t(QStringLiteral("Nome completo")),
                                .icon = Icons::person, .maxLength = 120, .action = QStringLiteral("next"),
                                .autofill = {QStringLiteral("name")}});
        nameField->setObjectName(QStringLiteral("payerName"));
        col->addWidget(nameField);
        auto *cpfField = new Field({.controller = m_cpf, .label = I18n::t(QStringLiteral("CPF")),
                                    .keyboard = QStringLiteral("number"), .icon = kBoletoBadge,
                                    .formatters = {DigitsMask(DigitsMask::cpf).formatter()},
                                    .onSubmitted = [this](const QString &) { submit(); }});
        cpfField->setObjectName(QStringLiteral("payerCpf"));
        col->addWidget(cpfField);
        auto *go = new GradientButton({.label = I18n::t(QStringLiteral("Gerar boleto")), .onTap = [this] { submit(); },
                                       .icon = kBoletoReceipt});
        go->setObjectName(QStringLiteral("makeBoleto"));
        col->addWidget(go);
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(tallSheetScroll(inner));
        _rebuild();
    }

    // Closes the sheet only when both fields pass; otherwise a message appears and the sheet stays
    // open with its text.
    void submit()
    {
        const QString name = m_name->text().trimmed();
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        // A full name means at least two words, and a run of spaces is one separator: "Ana  Souza"
        // splits into 2 parts and passes, "Ana" gives 1 and is refused.
        if (name.split(spaces, Qt::SkipEmptyParts).size() < 2) {
            Message::show(this, I18n::t(QStringLiteral("Informe o nome completo de quem vai pagar")), true);
            return;
        }
        if (!PaymentInput::validCpf(m_cpf->text())) {
            Message::show(this, I18n::t(QStringLiteral("CPF inválido")), true);
            return;
        }
        // The name is trimmed at its ends only and the CPF loses its punctuation. The object
        // becomes the sheet's result, which askBoletoPayer is waiting for.
        QJsonObject payer;
        payer.insert(QStringLiteral("name"), name);
        payer.insert(QStringLiteral("cpf"), PaymentInput::_digits(m_cpf->text()));
        Navigator::close(this, QVariant(payer));
    }

protected:
    void _rebuild() override { m_texts.restyle(this); }

private:
    TextController *m_name, *m_cpf;
    PaymentTexts m_texts;
};

} // namespace

QCoro::Task<std::optional<QJsonObject>> askBoletoPayer(QWidget *context)
{
    // The calling screen may be destroyed during either wait, the request or the open sheet, so it
    // is held weakly and tested after each of them.
    const QPointer<QWidget> ctx(context);
    // Stays empty when the request fails or the reply has no lastPayer object; the sheet opens all
    // the same.
    QJsonObject last;
    try {
        auto cards = Api::get(QStringLiteral("/wallet/cards"));
        const QJsonValue reply = co_await std::move(cards);
        if (const std::optional<QJsonObject> body = Json::map(reply))
            if (const std::optional<QJsonObject> payer = Json::map(body->value(u"lastPayer")))
                last = *payer;
    } catch (...) {
        // No last payer: the fields start from the member's own name.
    }
    if (!ctx || !Ui::mounted(ctx))
        co_return std::nullopt;
    // The name falls back to the signed-in user. The CPF has no such fallback and then starts
    // empty.
    QString name = Json::str(last, u"name");
    if (name.isEmpty() && Session::instance().user)
        name = Json::str(*Session::instance().user, u"name");
    auto *form = new BoletoPayerForm(name, Json::str(last, u"cpf"));
    auto shown = Sheet::open(ctx, form);
    const QVariant answer = co_await std::move(shown);
    // An invalid answer means the sheet was closed without submitting. Together with the test for
    // an empty object, this means a returned value holds a payer.
    if (!ctx || !answer.isValid())
        co_return std::nullopt;
    const QJsonObject payer = answer.toJsonObject();
    if (payer.isEmpty())
        co_return std::nullopt;
    co_return payer;
}
