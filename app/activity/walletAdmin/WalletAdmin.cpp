/*
 * Runs the two exchanges in which staff change a member's or agency's balance: adjusting earnings
 * and giving coins. Each is a coroutine that asks in a dialog, checks what was typed, posts it and
 * shows the balance the service returns. A shared set of keys records which exchanges are running,
 * so the same one can't be started twice for an account. The small parsing functions hold the
 * input rules apart from the dialogs. Input that fails them ends the exchange with a notice, and
 * the user starts over.
 */
#include "activity/walletAdmin/WalletAdmin.h"

#include "activity/admin/StaffParts.h"
#include "component/SafeText.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "component/Ui/MoneyField.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QPointer>
#include <QSet>

namespace {

constexpr Icon kWalletMoney = 0xe227; // attach_money

// The keys of the exchanges running now, shared by both flows and read by WalletAdmin::running().
// There is no lock: the flows work with widgets and so belong on the GUI thread.
QSet<QString> &walletRuns()
{
    static QSet<QString> keys;
    return keys;
}

// Marks an account's exchange as running for as long as it lives.
struct WalletRun
{
    // Inserts key and not k, which has already been moved from. Callers must test running() first:
    // with two objects on one key, the first to go would clear the mark of the other.
    explicit WalletRun(QString k) : key(std::move(k)) { walletRuns().insert(key); }
    ~WalletRun() { walletRuns().remove(key); }
    // A copy would remove the key in its own destructor while the exchange was still running.
    WalletRun(const WalletRun &) = delete;
    WalletRun &operator=(const WalletRun &) = delete;
    QString key;
};

QWidget *walletLine(const QString &text, const TextStyle &style, const QString &name = {})
{
    return staffLine(text, style, name);
}

// Joins the kind of exchange and the owner into one key, such as "adjust|UserId=42" or, with both
// ids, "adjust|UserId=42|AgencyId=7". Whoever asks running() must build exactly the same text. Ids
// are read with toString(), which gives an empty text for a JSON value that isn't a string.
QString walletRunKey(const char *what, const QList<QPair<QString, QJsonValue>> &owner)
{
    QString key = QString::fromLatin1(what);
    for (const auto &p : owner)
        key += u'|' + p.first + u'=' + p.second.toString();
    return key;
}

} // namespace

QList<QPair<QString, QJsonValue>> WalletAdmin::ownerOf(const std::optional<QString> &userId,
                                                     const std::optional<QString> &agencyId)
{
    // A list of pairs keeps this order up to the request, which a QJsonObject would not, as it
    // sorts its keys. An id given as an empty string still counts as given.
    QList<QPair<QString, QJsonValue>> out;
    if (userId)
        out << qMakePair(QStringLiteral("UserId"), QJsonValue(*userId));
    if (agencyId)
        out << qMakePair(QStringLiteral("AgencyId"), QJsonValue(*agencyId));
    return out;
}

// The variant holds the centavos when the text is accepted and the notice to show when it isn't,
// so callers must look for the text first.
std::variant<qint64, QString> WalletAdmin::amountOf(const QString &typed, const QString &lang)
{
    bool digits = false;
    // Tells a text with nothing to read from a badly formed amount: "abc" or a lone comma gets the
    // plain request for a value, not the explanation of the format. Only the digits 0 to 9 count.
    for (QChar c : typed)
        digits = digits || (c >= u'0' && c <= u'9');
    if (!digits)
        return I18n::t(QStringLiteral("Informe o valor"));
    // The language's marks only: "10.50" in Portuguese is refused, never taken as R$ 1.050,00.
    const std::optional<qint64> cents = MoneyField::parse(typed, lang);
    if (!cents)
        return MoneyField::refusal(lang);
    // A parsed amount of zero is treated as nothing entered. The direction is chosen by the chips,
    // so a negative amount isn't accepted either.
    if (*cents <= 0)
        return I18n::t(QStringLiteral("Informe o valor"));
    return *cents;
}

std::optional<QString> WalletAdmin::reasonOf(const QString &typed)
{
    const QString reason = typed.trimmed();
    // Measured after trimming, so spaces can't fill it up: " ok " becomes "ok", 2 characters, and
    // is refused. The upper limit is not tested here; the dialog's field is given it.
    if (reason.size() < kReasonMin)
        return std::nullopt;
    return reason;
}

qint64 WalletAdmin::coinsOf(const QString &typed)
{
    bool ok = false;
    // Overflow clears ok just as bad text does: 9999999999999999999 is above the qint64 maximum of
    // 9223372036854775807 and so gives 0.
    const qint64 n = typed.toLongLong(&ok);
    return ok ? n : 0;
}

bool WalletAdmin::running(const QString &key) { return walletRuns().contains(key); }

// Reads the current balance, asks for direction, amount and reason, asks again with the amount as
// understood, then posts. The arguments are taken by value because the coroutine still needs them
// after the caller's own variables may have gone.
QCoro::Task<void> adjustEarnings(QWidget *context, QString label, std::optional<QString> userId,
                                 std::optional<QString> agencyId)
{
    QPointer<QWidget> ctx(context);
    const QList<QPair<QString, QJsonValue>> owner = WalletAdmin::ownerOf(userId, agencyId);
    const QString runKey = walletRunKey("adjust", owner);
    // Stops without a notice when no owner is given or the same adjustment is already open.
    // Nothing is awaited between this test and the mark below, so no second call can slip in
    // between.
    if (!ctx || owner.isEmpty() || WalletAdmin::running(runKey))
        co_return;
    // Lives in the coroutine frame, so the key is released on each co_return below.
    WalletRun run(runKey);
    QJsonObject query;
    for (const auto &p : owner)
        query.insert(p.first, p.second);
    auto balanceCall = Message::guard(context, Api::get(QStringLiteral("/wallet/admin/balance"), query));
    const std::optional<QJsonValue> balance = co_await std::move(balanceCall);
    // Without a balance the dialog isn't opened, so staff don't adjust an account whose earnings
    // they can't see.
    if (!balance || !ctx || !Ui::mounted(ctx))
        co_return;

    const ZomlyPalette &pal = ZomlyPalette::of(ctx);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(walletLine(label, ZomlyTheme::body(15, 800, pal.text), QStringLiteral("adjustLabel")));
    const QJsonValue earning = Json::map(*balance).value_or(QJsonObject()).value(u"earningCentavos");
    col->addWidget(walletLine(I18n::t(QStringLiteral("Ganhos agora: {0}"), {Format::money(earning)}),
                              ZomlyTheme::body(13, 500, pal.muted), QStringLiteral("adjustBalance")));
    // Shared because the chips change it inside the dialog while this coroutine reads it after the
    // dialog has closed. It starts true to match the chip that starts selected.
    auto adding = std::make_shared<bool>(true);
    auto *add = new Chip(I18n::t(QStringLiteral("Adicionar")), true);
    auto *remove = new Chip(I18n::t(QStringLiteral("Remover")), false);
    add->setObjectName(QStringLiteral("adjustAdd"));
    remove->setObjectName(QStringLiteral("adjustRemove"));
    // Each handler sets both chips, which keeps exactly one selected and in step with the flag.
    QObject::connect(add, &QAbstractButton::clicked, add, [adding, add, remove] {
        *adding = true;
        add->setSelected(true);
        remove->setSelected(false);
    });
    QObject::connect(remove, &QAbstractButton::clicked, remove, [adding, add, remove] {
        *adding = false;
        add->setSelected(false);
        remove->setSelected(true);
    });
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(add);
    chips->addWidget(remove);
    chips->addStretch(1);
    col->addLayout(chips);
    auto *amount = new MoneyField(I18n::t(QStringLiteral("Valor (R$)")), std::nullopt, kWalletMoney);
    amount->setObjectName(QStringLiteral("adjustAmount"));
    col->addWidget(amount);
    // The texts outlive the dialog's content, which goes as the dialog closes.
    auto typedAmount = std::make_shared<QString>();
    QObject::connect(amount->controller(), &TextController::changed, amount,
                     [typedAmount](const QString &t) { *typedAmount = t; });
    // Owned by content, so it goes with the dialog; what was typed survives in the shared string.
    auto *reasonText = new TextController(QString(), content);
    auto typedReason = std::make_shared<QString>();
    QObject::connect(reasonText, &TextController::changed, reasonText, [typedReason](const QString &t) { *typedReason = t; });
    auto *reason = new Field({.controller = reasonText,
                              .label = I18n::t(QStringLiteral("Motivo (aparece no extrato)")),
                              .maxLength = WalletAdmin::kReasonMax});
    reason->setObjectName(QStringLiteral("adjustReason"));
    col->addWidget(reason);
    col->addWidget(walletLine(I18n::t(QStringLiteral("Ao adicionar, o valor sai dos ganhos da plataforma; ao remover, volta para ela.")),
                              ZomlyTheme::body(12, 500, pal.muted)));

    auto asking = StaffDialog::ask(ctx, I18n::t(QStringLiteral("Ajustar ganhos")), content, I18n::t(QStringLiteral("Salvar")),
                                   false, QStringLiteral("adjustDialog"));
    const bool yes = co_await std::move(asking);
    if (!yes || !ctx || !Ui::mounted(ctx))
        co_return;
    const QString lang = I18n::instance().lang();
    const std::variant<qint64, QString> read = WalletAdmin::amountOf(*typedAmount, lang);
    // The amount is checked before the reason, so when both are wrong the notice is about the
    // amount. Past this block the variant surely holds the number, and std::get below can't throw.
    if (const QString *refused = std::get_if<QString>(&read)) {
        Message::show(ctx, *refused, true);
        co_return;
    }
    const std::optional<QString> why = WalletAdmin::reasonOf(*typedReason);
    if (!why) {
        Message::show(ctx, I18n::t(QStringLiteral("Informe o motivo do ajuste")), true);
        co_return;
    }
    const qint64 cents = std::get<qint64>(read);
    // Fixed once here, so the question and the sign that is sent agree.
    const bool up = *adding;
    // The amount as read, named before anything moves.
    const QString money = Format::money(cents);
    const QString name = Format::safeText(label);
    auto confirming = Message::confirm(ctx, I18n::t(QStringLiteral("Ajustar ganhos")),
                                       up ? I18n::t(QStringLiteral("Adicionar {0} a {1}?"), {money, name})
                                          : I18n::t(QStringLiteral("Remover {0} de {1}?"), {money, name}),
                                       up ? I18n::t(QStringLiteral("Adicionar")) : I18n::t(QStringLiteral("Remover")), !up);
    const bool sure = co_await std::move(confirming);
    if (!sure || !ctx || !Ui::mounted(ctx))
        co_return;
    // Starts from the owner pairs, so the ids go first, then the amount and the reason.
    QList<QPair<QString, QJsonValue>> body = owner;
    // The sign carries the direction: with 1050 centavos typed, adding sends 1050 and removing
    // sends -1050.
    body << qMakePair(QStringLiteral("amountCentavos"), QJsonValue(up ? cents : -cents));
    body << qMakePair(QStringLiteral("reason"), QJsonValue(*why));
    auto posting = Message::guard(ctx, Api::sendInOrder("POST", QStringLiteral("/wallet/admin/adjustment"), body));
    const std::optional<QJsonValue> reply = co_await std::move(posting);
    // The adjustment has been sent by now. If the screen went away meanwhile, only the notice is
    // dropped.
    if (!reply || !ctx || !Ui::mounted(ctx))
        co_return;
    // Taken from the reply instead of computed from the balance read at the start, which may have
    // changed while the dialogs were open.
    const QJsonValue after = Json::map(*reply).value_or(QJsonObject()).value(u"earningCentavos");
    Message::show(ctx, I18n::t(QStringLiteral("Ajuste feito. Ganhos agora: {0}."), {Format::money(after)}));
}

// Asks for a number of coins and posts it once the dialog is accepted; unlike the adjustment, it
// reads no balance first and asks no second question. The member's record is taken by value, as it
// is still needed after the waits.
QCoro::Task<void> giveCourtesyCoins(QWidget *context, QJsonObject user)
{
    QPointer<QWidget> ctx(context);
    const QString id = staffId(user.value(u"id"));
    // The prefix differs from that of an adjustment, so both kinds can run for the same member at
    // once, but not two gifts of coins.
    const QString runKey = QStringLiteral("courtesy|") + id;
    if (!ctx || WalletAdmin::running(runKey))
        co_return;
    WalletRun run(runKey);
    const ZomlyPalette &pal = ZomlyPalette::of(ctx);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(walletLine(I18n::t(QStringLiteral("Para {0} (@{1})."), {Json::str(user, u"nickname"), Json::str(user, u"username")}),
                              ZomlyTheme::body(14, 800, pal.text), QStringLiteral("courtesyFor")));
    col->addWidget(walletLine(I18n::t(QStringLiteral("As moedas entram na carteira da conta e o valor delas sai dos ganhos da "
                                                     "plataforma. No extrato aparece como cortesia.")),
                              ZomlyTheme::body(13, 500, pal.muted)));
    auto *coinsText = new TextController(QString(), content);
    // Holds the text past the dialog's end, since the controller is a child of content.
    auto typed = std::make_shared<QString>();
    QObject::connect(coinsText, &TextController::changed, coinsText, [typed](const QString &t) { *typed = t; });
    auto *coins = new Field({.controller = coinsText,
                             .label = I18n::t(QStringLiteral("Quantidade de moedas")),
                             .keyboard = QStringLiteral("number"),
                             .icon = Icons::coins,
                             .formatters = {Field::filtering([](const QString &t) {
                                 // Keeps the digits 0 to 9 and drops the rest: "1.500" becomes
                                 // "1500", and a minus sign can't get in. The limit of 19
                                 // characters is the length of the largest qint64.
                                 QString out;
                                 for (QChar c : t)
                                     if (c >= u'0' && c <= u'9')
                                         out += c;
                                 return out;
                             })},
                             .maxLength = 19});
    coins->setObjectName(QStringLiteral("courtesyCoins"));
    col->addWidget(coins);
    auto asking = StaffDialog::ask(ctx, I18n::t(QStringLiteral("Moedas de cortesia")), content,
                                   I18n::t(QStringLiteral("Adicionar")), false, QStringLiteral("courtesyDialog"));
    const bool yes = co_await std::move(asking);
    if (!yes || !ctx || !Ui::mounted(ctx))
        co_return;
    const qint64 n = WalletAdmin::coinsOf(*typed);
    // An empty field and a number too large for 64 bits both arrive here as 0 and get the same
    // notice.
    if (n < 1) {
        Message::show(ctx, I18n::t(QStringLiteral("Informe a quantidade de moedas")), true);
        co_return;
    }
    // Sends the id as it stands in the record, with its JSON type; the text form made above serves
    // only the key.
    QList<QPair<QString, QJsonValue>> body{{QStringLiteral("UserId"), user.value(u"id")}, {QStringLiteral("coins"), QJsonValue(n)}};
    auto posting = Message::guard(ctx, Api::sendInOrder("POST", QStringLiteral("/wallet/admin/courtesy"), body));
    const std::optional<QJsonValue> reply = co_await std::move(posting);
    if (!reply || !ctx || !Ui::mounted(ctx))
        co_return;
    // The notice pairs the amount that was sent with the new total reported by the service.
    const QJsonValue now = Json::map(*reply).value_or(QJsonObject()).value(u"coins");
    Message::show(ctx, I18n::t(QStringLiteral("{0} moedas de cortesia para @{1}. Agora tem {2} moedas."),
                               {Format::coins(n), Json::str(user, u"username"), Format::coins(now)}));
}
