/*
 * Runs the screen where an owner asks for a Pix withdrawal and sees the earlier requests. The
 * constructor lays out the widgets once and starts load(), which reads statement, public
 * parameters and history, stores them in members and redraws. submit() validates the amount, asks
 * for confirmation, posts body() and then runs load() again to refresh balance and history.
 * _rebuild() copies the members into the existing widgets, while _rebuildRows() replaces the
 * history rows after a load. Amounts are held as whole centavos, and both coroutines check that
 * the screen still exists after they resume.
 */
#include "activity/withdraw/Withdraw.h"

#include "activity/sitePayment/PaymentParts.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/EmailVerify.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr Icon kWithdrawPayments = 0xef63; // payments
constexpr Icon kWithdrawKey = 0xe73c;      // vpn_key
constexpr Icon kWithdrawCompany = 0xe7ee;  // domain
constexpr Icon kWithdrawBadge = 0xea67;    // badge
constexpr Icon kWithdrawUp = 0xe0b2;       // call_made

const QColor kWithdrawRed(0xEF, 0x44, 0x44);
const char *const kWithdrawKeyTypes[] = {"CNPJ", "CPF", "EMAIL", "PHONE", "RANDOM"};

// CNPJ and CPF fall through to the last line and are shown as they are, since they read the same
// in any language.
QString withdrawKeyLabel(const QString &type)
{
    if (type == QLatin1String("EMAIL"))
        return QStringLiteral("E-mail");
    if (type == QLatin1String("PHONE"))
        return I18n::t(QStringLiteral("Telefone"));
    if (type == QLatin1String("RANDOM"))
        return I18n::t(QStringLiteral("Aleatória"));
    return type;
}

// One earlier request: amount, date and note, status; a thin line below.
class WithdrawRow : public QWidget
{
public:
    // The row copies what it shows into its labels and keeps only the line colour, so a changed
    // request needs a new row.
    WithdrawRow(const QJsonObject &row, const ZomlyPalette &pal) : m_line(pal.border)
    {
        setObjectName(QStringLiteral("withdrawal"));
        auto *lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 12, 0, 12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new SafeText(Format::money(Json::integer(row, u"amountCentavos")),
                                      ZomlyTheme::body(15, 800, pal.text)));
        QString when = Format::dateTime(row.value(u"createdAt"));
        // The note is joined to the date with a middle dot; without a note the date stands alone.
        if (Json::has(row, u"note"))
            when += QStringLiteral(" · ") + Json::str(row, u"note");
        auto *detail = new SafeText(when, ZomlyTheme::body(13, 400, pal.muted));
        detail->setWordWrap(true);
        texts->addWidget(detail);
        lay->addLayout(texts, 1);
        const QString status = Json::str(row, u"status");
        // Only the two final states get their own colour. PENDING, SENDING and any status not
        // known here are yellow.
        const QColor color = status == QLatin1String("PAID")       ? pal.green
                             : status == QLatin1String("REJECTED") ? kWithdrawRed
                                                                   : pal.yellow;
        auto *label = new SafeText(Withdraw::statusLabel(status), ZomlyTheme::body(13.5, 700, color));
        label->setObjectName(QStringLiteral("status"));
        lay->addWidget(label, 0, Qt::AlignTop);
    }

protected:
    // Fills the last pixel row across the full width: in a row 60 high that is y = 59, inside the
    // bottom margin of 12.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), m_line); }

private:
    QColor m_line;
};

} // namespace

// The four text controllers are made for every owner type, so the accessors have something to
// return even where the key fields are not built. The title is used only here, while owner and
// agency are kept for the requests.
Withdraw::Withdraw(QString ownerType, std::optional<QString> agencyId, QString title, QWidget *parent)
    : UiView(parent), m_owner(std::move(ownerType)), m_agency(std::move(agencyId)),
      m_amount(new TextController({}, this)), m_key(new TextController({}, this)), m_holder(new TextController({}, this)),
      m_document(new TextController({}, this))
{
    setObjectName(QStringLiteral("Withdraw"));
    const ToolPage page = ToolPage::build(this, title, 14);
    page.showLoaded(true);
    QVBoxLayout *col = page.layout;

    const PaymentUi::BalancePanel balance = PaymentUi::balancePanel(I18n::t(QStringLiteral("Disponível para saque")), QStringLiteral("available"));
    m_balanceLabel = balance.label;
    m_balanceValue = balance.value;
    col->addWidget(balance.panel);

    // Only the platform types in a key. For the other two this note tells where the money goes,
    // and body() sends no key.
    m_note = new SafeText(m_owner == QLatin1String("USER")     ? I18n::t(QStringLiteral("O Pix vai para a chave CPF da sua conta."))
                          : m_owner == QLatin1String("AGENCY") ? I18n::t(QStringLiteral("O Pix vai para a chave CNPJ da agência."))
                                                               : I18n::t(QStringLiteral("Informe a chave Pix e o titular da conta da plataforma.")));
    m_note->setWordWrap(true);
    // Labels put in m_muted get their text style from _rebuild(); a label left out would miss it
    // when the palette changes.
    m_muted.append(m_note);
    col->addWidget(m_note);

    m_amountField = new Field({.controller = m_amount, .label = I18n::t(QStringLiteral("Valor (R$)")),
                               .keyboard = QStringLiteral("decimal"), .icon = kWithdrawPayments});
    m_amountField->setObjectName(QStringLiteral("amount"));
    col->addWidget(m_amountField);
    m_rules = new SafeText;
    m_rules->setWordWrap(true);
    m_rules->setObjectName(QStringLiteral("rules"));
    col->addWidget(m_rules);

    // For the other owner types m_chips stays empty, so the selection loop in _rebuild() has
    // nothing to do.
    if (platform()) {
        col->addWidget(new SafeText(I18n::t(QStringLiteral("Tipo da chave")), ZomlyTheme::body(13, 600)));
        auto *chips = new WrapRow(8);
        QList<QWidget *> items;
        for (const char *type : kWithdrawKeyTypes) {
            auto *chip = new Chip(withdrawKeyLabel(QLatin1String(type)), QLatin1String(type) == m_keyType);
            // _rebuild() finds the selected chip by this name, so the "key:" prefix must be the
            // same in both places.
            chip->setObjectName(QStringLiteral("key:") + QLatin1String(type));
            // Capturing the bare pointer is enough: it points to a string literal that lives as
            // long as the program.
            connect(chip, &Chip::clicked, this, [this, type] { setKeyType(QLatin1String(type)); });
            m_chips.append(chip);
            items.append(chip);
        }
        chips->setItems(items);
        col->addWidget(chips);
        auto *key = new Field({.controller = m_key, .label = I18n::t(QStringLiteral("Chave Pix")), .icon = kWithdrawKey});
        key->setObjectName(QStringLiteral("pixKey"));
        col->addWidget(key);
        auto *holderField = new Field({.controller = m_holder, .label = I18n::t(QStringLiteral("Titular")),
                                       .icon = kWithdrawCompany});
        holderField->setObjectName(QStringLiteral("holderName"));
        col->addWidget(holderField);
        auto *document = new Field({.controller = m_document, .label = I18n::t(QStringLiteral("CPF/CNPJ do titular")),
                                    .keyboard = QStringLiteral("number"), .icon = kWithdrawBadge});
        document->setObjectName(QStringLiteral("holderDocument"));
        col->addWidget(document);
    }

    m_submit = new GradientButton({.label = I18n::t(QStringLiteral("Pedir saque")), .onTap = [this] { detach(submit()); },
                                   .icon = kWithdrawUp});
    m_submit->setObjectName(QStringLiteral("submit"));
    col->addWidget(m_submit);
    col->addWidget(new SectionTitle(I18n::t(QStringLiteral("Saques"))));
    m_none = new SafeText(I18n::t(QStringLiteral("Nenhum saque ainda.")));
    m_muted.append(m_none);
    col->addWidget(m_none);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    col->addWidget(list);
    // Must come after all widgets exist, because _rebuild() uses the balance, rules, amount,
    // submit and empty-list widgets without null checks. It shows the state before any reply, then
    // load() fills in the rest.
    _rebuild();
    detach(load());
}

// Any owner type other than AGENCY and PLATFORM gets the member's own wallet path, and agencyId is
// read only for AGENCY.
QString Withdraw::statementPath(const QString &ownerType, const std::optional<QString> &agencyId)
{
    if (ownerType == QLatin1String("AGENCY"))
        return QStringLiteral("/wallet/agency/") + Api::seg(agencyId.value_or(QString())) + QStringLiteral("/statement");
    if (ownerType == QLatin1String("PLATFORM"))
        return QStringLiteral("/wallet/platform/statement");
    return QStringLiteral("/wallet/statement");
}

// A status without a translation is returned unchanged, so the row still shows something for it.
QString Withdraw::statusLabel(const QString &status)
{
    if (status == QLatin1String("PENDING"))
        return I18n::t(QStringLiteral("Aguardando autorização"));
    if (status == QLatin1String("SENDING"))
        return I18n::t(QStringLiteral("Pix a caminho"));
    if (status == QLatin1String("PAID"))
        return I18n::t(QStringLiteral("Pago"));
    if (status == QLatin1String("REJECTED"))
        return I18n::t(QStringLiteral("Recusado"));
    return status;
}

void Withdraw::setKeyType(const QString &type)
{
    // An empty type goes back to CNPJ, the same value the member starts with. Other text is stored
    // unchecked, and if it matches no chip, none is selected.
    m_keyType = type.isEmpty() ? QStringLiteral("CNPJ") : type;
    _rebuild();
}

namespace {

// Carries the three replies together, so load() can wait for them with a single guarded await.
struct WithdrawLoaded
{
    QJsonObject statement, params, history;
};

// Takes its arguments by value and uses no member of the screen, so it can go on if the screen is
// destroyed meanwhile. The reads run one after another, and an exception in one ends the whole
// task without a partial result. A reply that is not an object becomes an empty one.
QCoro::Task<WithdrawLoaded> withdrawReads(QString statementPath, QString ownerType, std::optional<QString> agencyId)
{
    WithdrawLoaded out;
    QJsonObject statementQuery;
    statementQuery.insert(QStringLiteral("kind"), QStringLiteral("EARNING"));
    // One entry is enough, because load() takes only the balance from this reply.
    statementQuery.insert(QStringLiteral("limit"), 1);
    auto first = Api::get(statementPath, statementQuery);
    out.statement = Json::map(co_await std::move(first)).value_or(QJsonObject());
    auto second = Api::get(QStringLiteral("/param/public"));
    out.params = Json::map(co_await std::move(second)).value_or(QJsonObject());
    QJsonObject historyQuery;
    historyQuery.insert(QStringLiteral("ownerType"), ownerType);
    // The key is always present; without an agency its value is JSON null.
    historyQuery.insert(QStringLiteral("AgencyId"), agencyId ? QJsonValue(*agencyId) : QJsonValue());
    auto third = Api::get(QStringLiteral("/wallet/withdrawals"), historyQuery);
    out.history = Json::map(co_await std::move(third)).value_or(QJsonObject());
    co_return out;
}

} // namespace

QCoro::Task<void> Withdraw::load()
{
    QPointer<Withdraw> self(this);
    std::optional<QString> agency = m_agency;
    QString path;
    try {
        // Building the path may throw ApiException. It then counts as an empty path and load()
        // ends without sending a request.
        path = statementPath();
    } catch (const ApiException &) {
        path.clear();
    }
    if (path.isEmpty())
        co_return;
    auto reads = withdrawReads(path, m_owner, agency);
    const std::optional<WithdrawLoaded> got = co_await Message::guard(this, std::move(reads));
    // Reached after a suspension: the screen may be gone or no longer mounted, or the guard may
    // have given no result. In each case the members keep their earlier values.
    if (!self || !Ui::mounted(self) || !got)
        co_return;
    m_balance = Json::integer(got->statement, u"balance");
    m_minimum = Json::integer(got->params, u"minWithdrawalCentavos");
    // The daily limit has a separate parameter for members and agencies. The platform has none,
    // and the empty value makes _rebuild() choose the rules text without a limit.
    if (m_owner == QLatin1String("USER"))
        m_limit = Json::integer(got->params.value(u"withdrawalDailyStreamerCentavos"));
    else if (m_owner == QLatin1String("AGENCY"))
        m_limit = Json::integer(got->params.value(u"withdrawalDailyAgencyCentavos"));
    else
        m_limit.reset();
    // Set before _rebuild(), which decides from m_rows whether to show the text for an empty list.
    m_rows = Json::maps(Json::list(got->history, u"rows"));
    _rebuild();
    _rebuildRows();
}

QJsonObject Withdraw::body(qint64 amountCentavos) const
{
    QJsonObject b;
    b.insert(QStringLiteral("ownerType"), m_owner);
    // The condition covers both tests, so an id is sent only for AGENCY. For a USER and 5000
    // centavos the body is ownerType "USER", AgencyId null and amountCentavos 5000.
    b.insert(QStringLiteral("AgencyId"), m_owner == QLatin1String("AGENCY") && m_agency ? QJsonValue(*m_agency) : QJsonValue());
    b.insert(QStringLiteral("amountCentavos"), amountCentavos);
    if (platform()) {
        b.insert(QStringLiteral("pixKeyType"), m_keyType);
        b.insert(QStringLiteral("pixKey"), m_key->text().trimmed());
        b.insert(QStringLiteral("holderName"), m_holder->text().trimmed());
        b.insert(QStringLiteral("holderDocument"), m_document->text().trimmed());
    }
    return b;
}

QCoro::Task<void> Withdraw::submit()
{
    // Drops a second tap while a request is on its way.
    if (m_busy)
        co_return;
    if (!EmailVerify::check())
        co_return;
    const std::optional<qint64> amount = Format::centavosOf(m_amount->text());
    // Unreadable text gives no amount, and zero or less is refused too; the smallest accepted
    // amount is 1 centavo. The minimum shown as a hint is not tested here.
    if (!amount || *amount < 1) {
        Message::show(this, I18n::t(QStringLiteral("Informe o valor")), true);
        co_return;
    }
    QPointer<Withdraw> self(this);
    auto asked = Message::confirm(this, I18n::t(QStringLiteral("Confirmar saque")),
                                  I18n::t(QStringLiteral("Sacar {0} por Pix?"), {Format::money(*amount)}),
                                  I18n::t(QStringLiteral("Sacar")));
    const bool ok = co_await std::move(asked);
    // m_busy is tested again because it is not yet set while the dialog is open, so another
    // submit() could have passed the first test and been confirmed in the meantime.
    if (!ok || !self || !Ui::mounted(self) || m_busy)
        co_return;
    // Sent once: never repeated here, whatever happens to the reply.
    m_busy = true;
    _rebuild();
    // Uses the amount parsed before the dialog, so the sum confirmed is the sum sent even if the
    // field changed since.
    const QJsonObject request = body(*amount);
    auto posted = Api::post(QStringLiteral("/wallet/withdrawal"), request);
    const std::optional<QJsonValue> reply = co_await Message::guard(this, std::move(posted));
    if (!self || !Ui::mounted(self))
        co_return;
    // Cleared before the reply is looked at, so the button is released after a failure as well.
    m_busy = false;
    _rebuild();
    // On failure the typed amount stays in the field; it is emptied only once the request was
    // accepted.
    if (!reply)
        co_return;
    m_amount->setText({});
    Message::show(this, I18n::t(QStringLiteral("Saque pedido! Depois de autorizado, o Pix é enviado e você recebe um aviso.")));
    auto reloaded = load();
    co_await std::move(reloaded);
}

void Withdraw::_rebuildRows()
{
    // Old rows go first, otherwise each load would add the whole history again below them.
    PaymentUi::clearRows(m_list);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    for (const QJsonObject &row : m_rows)
        m_list->addWidget(new WithdrawRow(row, pal));
}

// Safe to repeat, since it only sets values on existing widgets. It leaves the history rows alone,
// so changing a key type or the busy state does not recreate them.
void Withdraw::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    for (SafeText *t : m_muted)
        t->setStyle(ZomlyTheme::body(14, 400, pal.muted));
    m_balanceLabel->setStyle(ZomlyTheme::body(14.5, 500, pal.muted));
    m_balanceValue->setStyle(ZomlyTheme::display(20, pal.text));
    // The dash means not loaded yet. A balance of 0 is a value and is shown as money.
    m_balanceValue->setText(m_balance ? Format::money(*m_balance) : QStringLiteral("—"));
    m_rules->setStyle(ZomlyTheme::body(12.5, 400, pal.dim));
    m_rules->setText(m_limit ? I18n::t(QStringLiteral("Limite por dia: {0}. Todo saque é conferido e autorizado pela plataforma antes do Pix."),
                                       {Format::money(*m_limit)})
                             : I18n::t(QStringLiteral("Todo saque é conferido e autorizado antes do Pix.")));
    Field::Params f = m_amountField->params();
    const QString hint = m_minimum ? I18n::t(QStringLiteral("Mínimo {0}"), {Format::money(*m_minimum)}) : QString();
    // The field gets new parameters only when the hint differs, so most redraws do not touch it.
    if (f.hint != hint) {
        f.hint = hint;
        m_amountField->setParams(f);
    }
    for (Chip *c : m_chips)
        c->setSelected(c->objectName() == QStringLiteral("key:") + m_keyType);
    m_submit->setBusy(m_busy);
    m_none->setVisible(m_rows.isEmpty());
}
