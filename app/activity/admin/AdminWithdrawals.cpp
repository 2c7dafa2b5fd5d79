/*
 * Shows staff the withdrawal requests of one status at a time and sends what they decide about
 * each. A chip calls show(), which stores the status and runs load(); load() turns the reply into
 * cards, and the buttons on a PENDING card lead to authorize() or finish(). Both of these mark the
 * row's id in m_busy before their dialog opens and clear it once the dialog is declined or the
 * request has ended. After a successful request they load the list again instead of changing the
 * row on screen. The page can be destroyed during any wait, so the coroutines test a QPointer
 * before touching members again.
 */
#include "activity/admin/AdminWithdrawals.h"

#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QPointer>
#include <memory>

namespace {

const QColor kWithdrawalRed = QColor::fromRgba(0xFFFF2D3D);
constexpr Icon kShield = 0xe8e8; // verified_user

// The arguments are taken by value because the coroutine can outlive the caller's temporaries.
// action is appended as it stands and brings its own slash: id 7 with "/authorize" ends in
// /withdrawal/7/authorize, while an empty action addresses the withdrawal itself.
QCoro::Task<QJsonValue> putWithdrawal(QString id, QString action, QJsonObject body)
{
    const QString path = QStringLiteral("/wallet/admin/withdrawal/") + Api::seg(id) + action;
    auto call = Api::put(path, body);
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

} // namespace

// The texts are translated at the time of the call. The first of each pair is the key that show()
// receives and load() sends as the status, so it must stay untranslated.
QList<QPair<QString, QString>> AdminWithdrawals::labels()
{
    return {{QStringLiteral("PENDING"), I18n::t(QStringLiteral("Aguardando"))},
            {QStringLiteral("SENDING"), I18n::t(QStringLiteral("Pix a caminho"))},
            {QStringLiteral("PAID"), I18n::t(QStringLiteral("Pagos"))},
            {QStringLiteral("REJECTED"), I18n::t(QStringLiteral("Recusados"))}};
}

// A value that is not a string is treated as an empty one and falls through to the empty label,
// just as an unknown type does.
QString AdminWithdrawals::ownerLabel(const QJsonValue &ownerType)
{
    const QString t = ownerType.isString() ? ownerType.toString() : QString();
    if (t == QLatin1String("USER"))
        return I18n::t(QStringLiteral("Streamer"));
    if (t == QLatin1String("AGENCY"))
        return I18n::t(QStringLiteral("Agência"));
    if (t == QLatin1String("PLATFORM"))
        return I18n::t(QStringLiteral("Plataforma"));
    return {};
}

// Only an object whose status is PAID is announced as paid. Any other reply, null included, gets
// the wording that confirmation is still awaited, so staff are not told of a payment the reply
// doesn't state.
QString AdminWithdrawals::authorizedNotice(const QJsonValue &reply)
{
    if (reply.isObject() && Json::str(reply.toObject(), u"status") == QLatin1String("PAID"))
        return I18n::t(QStringLiteral("Pix enviado e saque pago!"));
    return I18n::t(QStringLiteral("Pix autorizado. O saque fica como pago quando o Efí confirmar."));
}

AdminWithdrawals::AdminWithdrawals(QWidget *parent) : StaffList(I18n::t(QStringLiteral("Autorizar saques")), parent)
{
    setObjectName(QStringLiteral("AdminWithdrawals"));
    QPointer<AdminWithdrawals> self(this);
    // m_status already holds PENDING from its initialiser, so the chip chosen at the start and the
    // first load agree.
    m_chips = new StaffChips(labels(), m_status, [self](const QString &key) {
        if (self)
            self->show(key);
    });
    head()->addWidget(m_chips);
    load();
}

// The status is stored before load() runs because load() builds its query from it; in the other
// order the request would ask for the previous status.
void AdminWithdrawals::show(const QString &status)
{
    // The chip already shown reloads too.
    m_status = status;
    m_chips->select(status);
    load();
}

QCoro::Task<void> AdminWithdrawals::load()
{
    // Each load takes a number, and a reply that is no longer the latest is dropped. Otherwise,
    // after quick taps on PENDING and then PAID, a slow first reply could put pending rows under
    // the PAID chip.
    const int mine = startLoad();
    QPointer<AdminWithdrawals> self(this);
    QJsonObject query = Json::kv("status", m_status, "limit", 100);
    auto call = Message::guard(this, Api::get(QStringLiteral("/wallet/admin/withdrawals"), query));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self || !latest(mine))
        co_return;
    // The optional is passed on whole, so a failed request reaches this point too and the cards
    // are rebuilt from what toolRows() makes of it.
    m_rows = toolRows(reply);
    QList<QWidget *> cards;
    for (const QJsonObject &w : m_rows)
        cards << _card(w);
    showCards(cards, Icons::inbox, I18n::t(QStringLiteral("Nenhum saque aqui")));
}

// The status decides the lower part: SENDING adds a line with the authorisation time, PENDING adds
// the buttons, and other statuses get neither. The button callbacks hold a copy of the row, so a
// tap acts on the data this card showed even after m_rows has been replaced.
QWidget *AdminWithdrawals::_card(const QJsonObject &w)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(staffLine(Format::money(w.value(u"amountCentavos")), ZomlyTheme::display(20, pal.text),
                             QStringLiteral("withdrawalAmount")),
                   1);
    top->addWidget(staffTag(ownerLabel(w.value(u"ownerType")), ZomlyTheme::body(13, 800, pal.yellow),
                            QStringLiteral("withdrawalOwner")), 0, Qt::AlignTop);
    col->addLayout(top);
    col->addWidget(staffLine(Json::str(w, u"holderName"), ZomlyTheme::body(14, 700, pal.text), QStringLiteral("withdrawalHolder")));
    col->addWidget(staffLine(I18n::t(QStringLiteral("Pix {0}: {1}"), {Json::str(w, u"pixKeyType"), Json::str(w, u"pixKey")}),
                             ZomlyTheme::body(13, 500, pal.muted)));
    col->addWidget(staffLine(Format::dateTime(w.value(u"createdAt")), ZomlyTheme::body(12, 500, pal.dim)));
    if (Json::has(w, u"note"))
        col->addWidget(staffLine(Json::str(w, u"note"), ZomlyTheme::body(13, 500, pal.muted), QStringLiteral("withdrawalNote")));
    const QString status = Json::str(w, u"status");
    if (status == QLatin1String("SENDING"))
        col->addWidget(staffLine(I18n::t(QStringLiteral("Autorizado em {0}. Esperando o Efí confirmar o Pix."),
                                         {Format::dateTime(w.value(u"authorizedAt"))}),
                                 ZomlyTheme::body(13, 600, pal.yellow), QStringLiteral("withdrawalSending")));
    const QString id = staffId(w.value(u"id"));
    if (status == QLatin1String("PENDING")) {
        QPointer<AdminWithdrawals> self(this);
        auto *pay = new GradientButton({.label = I18n::t(QStringLiteral("Autorizar e pagar por Pix")),
                                        .onTap = [self, w] {
                                            if (self)
                                                self->authorize(w);
                                        },
                                        .icon = kShield});
        pay->setObjectName(QStringLiteral("authorize"));
        col->addSpacing(6);
        col->addWidget(pay);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        // Refusing and marking as paid outside share finish(); the status passed here picks the
        // dialog's wording and is what gets sent.
        auto *refuse = new GhostButton({.label = I18n::t(QStringLiteral("Recusar")),
                                        .onTap = [self, w] {
                                            if (self)
                                                self->finish(w, QStringLiteral("REJECTED"));
                                        },
                                        .color = kWithdrawalRed});
        refuse->setObjectName(QStringLiteral("refuse"));
        auto *paid = new GhostButton({.label = I18n::t(QStringLiteral("Já paguei por fora")),
                                      .onTap = [self, w] {
                                          if (self)
                                              self->finish(w, QStringLiteral("PAID"));
                                      }});
        paid->setObjectName(QStringLiteral("paidOutside"));
        row->addWidget(refuse, 1);
        row->addWidget(paid, 1);
        col->addLayout(row);
    }
    auto *card = new Panel({.child = inner, .inset = {16, 14, 16, 14}});
    // _busy() finds the card by this name, so both places must build it the same way.
    card->setObjectName(QStringLiteral("withdrawal:") + id);
    // A reload can build a new card while a request for the same row is still running; without
    // this line that card would come up enabled.
    card->setEnabled(!m_busy.contains(id));
    return card;
}

// The set is the lasting record, since load() replaces the cards. The lookup may find no card, for
// instance while another status is on show, and then the set alone changes.
void AdminWithdrawals::_busy(const QString &id, bool busy)
{
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    if (QWidget *c = card(QStringLiteral("withdrawal:") + id))
        c->setEnabled(!busy);
}

QCoro::Task<void> AdminWithdrawals::authorize(QJsonObject withdrawal)
{
    const QString id = staffId(withdrawal.value(u"id"));
    // One authorisation per row at a time: a second one would be a second Pix.
    if (m_busy.contains(id))
        co_return;
    QPointer<AdminWithdrawals> self(this);
    // Marked before the question is asked, not just before the request, so a second tap returns at
    // the check even while the dialog is open. finish() tests the same set, so the two cannot
    // overlap on one row.
    _busy(id, true);
    auto asking = Message::confirm(
        this, I18n::t(QStringLiteral("Autorizar saque")),
        I18n::t(QStringLiteral("Mandar {0} por Pix para {1} ({2}: {3})? O Efí só paga se a chave for do CPF/CNPJ do titular."),
                {Format::money(withdrawal.value(u"amountCentavos")), Format::safeText(withdrawal.value(u"holderName")),
                 Json::str(withdrawal, u"pixKeyType"), Json::str(withdrawal, u"pixKey")}),
        I18n::t(QStringLiteral("Autorizar e pagar")));
    const bool ok = co_await std::move(asking);
    if (!self)
        co_return;
    // The mark has to be lifted on this way out as well, or the card would stay disabled and later
    // calls for this id would return at once.
    if (!ok || !Ui::mounted(self)) {
        _busy(id, false);
        co_return;
    }
    // Nothing from the dialog is sent: the request names the withdrawal by the id in its path and
    // carries no amount or key.
    QJsonObject empty;
    auto call = Message::guard(this, putWithdrawal(id, QStringLiteral("/authorize"), empty));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self)
        co_return;
    // Cleared before the reply is examined, so a failed request leaves the row ready for another
    // try.
    _busy(id, false);
    if (!reply || !Ui::mounted(self))
        co_return;
    Message::show(this, authorizedNotice(*reply));
    auto reload = load();
    co_await std::move(reload);
}

// Records an outcome without going through /authorize. Anything but PAID gets the refusal dialog,
// and the status is sent exactly as passed in.
QCoro::Task<void> AdminWithdrawals::finish(QJsonObject withdrawal, QString status)
{
    const QString id = staffId(withdrawal.value(u"id"));
    if (m_busy.contains(id))
        co_return;
    QPointer<AdminWithdrawals> self(this);
    const bool paid = status == QLatin1String("PAID");
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(staffLine(I18n::t(QStringLiteral("{0} para {1}"), {Format::money(withdrawal.value(u"amountCentavos")),
                                                                        Json::str(withdrawal, u"holderName")}),
                             ZomlyTheme::body(15, 700, pal.text)));
    col->addWidget(staffLine(I18n::t(QStringLiteral("Pix {0}: {1}"),
                                     {Json::str(withdrawal, u"pixKeyType"), Json::str(withdrawal, u"pixKey")}),
                             ZomlyTheme::body(13, 500, pal.muted)));
    // The reason outlives the dialog's content, which goes as the dialog closes.
    auto note = std::make_unique<TextController>();
    // Only a refusal gets a reason field; the paid branch shows a warning in its place and leaves
    // note empty.
    if (paid) {
        col->addWidget(staffLine(I18n::t(QStringLiteral("Use só se você já fez o Pix por fora (sem o Efí). Para pagar pelo Efí, "
                                                        "use Autorizar e pagar por Pix.")),
                                 ZomlyTheme::body(13, 600, pal.yellow)));
    } else {
        auto *field = new Field({.controller = note.get(), .label = I18n::t(QStringLiteral("Motivo (vai para quem pediu)")),
                                 .maxLength = 500});
        field->setObjectName(QStringLiteral("withdrawalReason"));
        col->addWidget(field);
    }
    _busy(id, true);
    auto asking = StaffDialog::ask(this, paid ? I18n::t(QStringLiteral("Confirmar pagamento")) : I18n::t(QStringLiteral("Recusar saque")),
                                   content, paid ? I18n::t(QStringLiteral("Já paguei")) : I18n::t(QStringLiteral("Recusar")),
                                   !paid, QStringLiteral("finishDialog"));
    const bool ok = co_await std::move(asking);
    // note belongs to this coroutine and not to the page, so it can be read before the test of
    // self.
    const QString reason = note->text();
    if (!self)
        co_return;
    if (!ok || !Ui::mounted(self)) {
        _busy(id, false);
        co_return;
    }
    QJsonObject body = Json::kv("status", status, "note", paid ? QString() : reason);
    auto call = Message::guard(this, putWithdrawal(id, QString(), body));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self)
        co_return;
    _busy(id, false);
    if (!reply || !Ui::mounted(self))
        co_return;
    auto reload = load();
    co_await std::move(reload);
}
