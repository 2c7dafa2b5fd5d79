/*
 * Drives password recovery on one screen with two steps, chosen by m_codeSent: sendCode() requests
 * a code for the typed account, then confirm() sends that code back with the new password.
 * _fields() builds the widgets of both steps at once, and _rebuild() shows, hides, locks or marks
 * them busy from m_codeSent and m_busy. Each action sets m_busy, redraws, awaits its request and,
 * if the screen is still there, redraws with the outcome. A confirmed password closes the screen.
 */
#include "activity/Recovery.h"

#include "Navigator.h"
#include "component/AuthLayout.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Message.h"
#include "util/Detach.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr Icon kRecoveryAt = 0xe0e6;  // alternate_email
constexpr Icon kPin = 0xf045; // pin

} // namespace

// Compares with '0' and '9' directly, so digits of other scripts are dropped too. Separators
// vanish and the surplus is cut: "12-34 5678" gives "123456".
QString Recovery::filterCode(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9' && out.size() < 6)
            out += c;
    return out;
}

// The typed text lives in controllers owned by the screen, not in the fields, so a newly built
// form shows what was already entered.
Recovery::Recovery(const QString &login, QWidget *parent)
    : UiView(parent)
    , m_account(new TextController(login.trimmed(), this))
    , m_code(new TextController({}, this))
    , m_password(new TextController({}, this))
{
    setObjectName(QStringLiteral("Recovery"));
    // If the built callback runs inside fill(), m_layout is still null and _rebuild() skips the
    // title and subtitle; the call after this statement applies them.
    m_layout = AuthLayout::fill(this, {.narrow = [this] { return _narrow(); },
                                      .form = [this] { return _fields(); },
                                      .title = I18n::t(QStringLiteral("Nova senha")),
                                      .subtitle = explanation(),
                                      .back = true,
                                      .built = [this] { _rebuild(); }});
    _rebuild();
}

QString Recovery::explanation() const
{
    return m_codeSent ? I18n::t(QStringLiteral("Digite o código de 6 números que enviamos por e-mail e WhatsApp e escolha a nova senha. O código vale por 15 minutos."))
                      : I18n::t(QStringLiteral("Informe o e-mail ou o telefone da sua conta. Vamos enviar um código para você criar uma nova senha."));
}

// m_explain exists only in this form of the page. The other one carries the same text as the
// layout's subtitle, which is why _rebuild() updates both.
QWidget *Recovery::_narrow()
{
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(16);
    m_explain = new SafeText;
    m_explain->setWordWrap(true);
    col->addWidget(m_explain);
    col->addWidget(_fields());
    col->addStretch(1);
    return AuthLayout::titledPage(I18n::t(QStringLiteral("Nova senha")), AuthLayout::scrolling(column, 440));
}

// Points the member pointers at the newest form. They are QPointers, so they turn null when a form
// is deleted, and _rebuild() tests each one before use.
QWidget *Recovery::_fields()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    auto *col = AuthLayout::formColumn(form);
    m_accountField = new Field({.controller = m_account, .label = I18n::t(QStringLiteral("E-mail ou telefone")),
                                .keyboard = QStringLiteral("email"), .icon = kRecoveryAt, .action = QStringLiteral("next")});
    col->addWidget(m_accountField);
    m_send = new GradientButton({.label = I18n::t(QStringLiteral("Enviar código")),
                                 .onTap = [this] { detach(sendCode()); },
                                 .gradient = AuthLayout::buttonGradient()});
    m_send->setObjectName(QStringLiteral("send"));
    col->addWidget(m_send);

    // Everything of the second step sits in one container, so a single setVisible() in _rebuild()
    // switches the step.
    m_second = new QWidget;
    auto *second = new QVBoxLayout(m_second);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(12);
    second->addWidget(new Field({.controller = m_code, .label = I18n::t(QStringLiteral("Código")),
                                 .keyboard = QStringLiteral("number"), .icon = kPin,
                                 .formatters = {Field::filtering(filterCode)}, .action = QStringLiteral("next"),
                                 .autofill = {QStringLiteral("oneTimeCode")}}));
    second->addWidget(new PasswordField({.controller = m_password, .label = I18n::t(QStringLiteral("Nova senha")),
                                         .onSubmitted = [this](const QString &) { detach(confirm()); },
                                         .isNew = true}));
    second->addWidget(AuthLayout::passwordRule(this));
    m_save = new GradientButton({.label = I18n::t(QStringLiteral("Salvar nova senha")),
                                 .onTap = [this] { detach(confirm()); },
                                 .gradient = AuthLayout::buttonGradient()});
    m_save->setObjectName(QStringLiteral("save"));
    second->addWidget(m_save);
    m_again = AuthLayout::textButton(I18n::t(QStringLiteral("Enviar outro código")), pal.yellow, 14, 700);
    m_again->setObjectName(QStringLiteral("again"));
    connect(m_again, &QPushButton::clicked, this, [this] { detach(sendCode()); });
    second->addWidget(m_again, 0, Qt::AlignHCenter);
    col->addWidget(m_second);
    return form;
}

void Recovery::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    if (m_layout) {
        m_layout->setTitle(I18n::t(QStringLiteral("Nova senha")));
        m_layout->setSubtitle(explanation());
    }
    if (m_explain) {
        m_explain->setStyle(ZomlyTheme::body(14, 400, pal.muted));
        m_explain->setText(explanation());
    }
    // Once a code is out the account can no longer be edited, so the second step keeps the login
    // it was opened with.
    if (m_accountField) {
        Field::Params account = m_accountField->params();
        account.enabled = !m_codeSent;
        m_accountField->setParams(account);
    }
    if (m_send) {
        m_send->setVisible(!m_codeSent);
        m_send->setBusy(m_busy);
    }
    if (m_second)
        m_second->setVisible(m_codeSent);
    if (m_save)
        m_save->setBusy(m_busy);
    if (m_again)
        m_again->setEnabled(!m_busy);
}

QCoro::Task<void> Recovery::sendCode()
{
    // Serves both the first request and "Enviar outro código"; the two differ only in the value
    // m_codeSent already has.
    const QString login = m_account->text().trimmed();
    if (login.isEmpty()) {
        Message::show(this, I18n::t(QStringLiteral("Informe o e-mail ou telefone da conta")), true);
        co_return;
    }
    // The screen can be closed while the request is pending, so members are touched again only
    // after this pointer has been tested.
    QPointer<Recovery> self(this);
    m_busy = true;
    _rebuild();
    QJsonObject body;
    body.insert(QStringLiteral("login"), login);
    const std::optional<QJsonValue> reply = co_await Message::guard(this, Api::post(QStringLiteral("/user/reset"), body));
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    // Set on success and not cleared anywhere, so a failed resend leaves the user in the second
    // step with the earlier code still usable in the form.
    if (reply)
        m_codeSent = true;
    _rebuild();
    if (reply)
        Message::show(this, Api::successMessage(*reply));
}

QCoro::Task<void> Recovery::confirm()
{
    if (m_busy)
        co_return;
    QPointer<Recovery> self(this);
    m_busy = true;
    _rebuild();
    // Login and code are trimmed, but the password goes as typed, since spaces may belong to it.
    QJsonObject body;
    body.insert(QStringLiteral("login"), m_account->text().trimmed());
    body.insert(QStringLiteral("code"), m_code->text().trimmed());
    body.insert(QStringLiteral("password"), m_password->text());
    const std::optional<QJsonValue> reply =
        co_await Message::guard(this, Api::post(QStringLiteral("/user/reset/confirm"), body));
    if (!self || !Ui::mounted(self))
        co_return;
    // Cleared before the reply is examined, so a failed attempt gives the buttons back and the
    // user can try again.
    m_busy = false;
    _rebuild();
    if (!reply)
        co_return;
    // This screen is about to close, so the notice goes to the one beneath it: with a depth of 3
    // this is route 2 and the notice is shown on route 1. Without such a route it falls back to
    // this screen.
    QWidget *back = Navigator::of(this) ? Navigator::of(this)->routes().value(Navigator::of(this)->depth() - 2) : nullptr;
    Message::show(back ? back : this, Api::successMessage(*reply, I18n::t(QStringLiteral("Senha alterada! Entre com a nova senha."))));
    Navigator::close(this);
}
