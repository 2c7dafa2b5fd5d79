#include "activity/Recovery.h"

#include "Navigator.h"
#include "activity/SignInForm.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr Icon kAt = 0xe0e6;  // alternate_email
constexpr Icon kPin = 0xf045; // pin

} // namespace

QString Recovery::filterCode(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9' && out.size() < 6)
            out += c;
    return out;
}

Recovery::Recovery(const QString &login, QWidget *parent)
    : UiView(parent)
    , m_account(new TextController(login.trimmed(), this))
    , m_code(new TextController({}, this))
    , m_password(new TextController({}, this))
{
    setObjectName(QStringLiteral("Recovery"));
    auto *column = new QWidget;
    column->setMaximumWidth(440);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(12);

    m_explain = new SafeText;
    m_explain->setWordWrap(true);
    col->addWidget(m_explain);

    m_accountField = new Field({.controller = m_account, .label = I18n::t(QStringLiteral("E-mail ou telefone")),
                                .keyboard = QStringLiteral("email"), .icon = kAt, .action = QStringLiteral("next")});
    col->addWidget(m_accountField);

    m_send = new GradientButton({.label = I18n::t(QStringLiteral("Enviar código")),
                                 .onTap = [this] { SignInForm::detached(sendCode()); },
                                 .gradient = SignInForm::buttonGradient()});
    col->addWidget(m_send);

    m_second = new QWidget;
    auto *second = new QVBoxLayout(m_second);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(12);
    const InputFormatter digits = [](const EditValue &, const EditValue &next) {
        EditValue v = next;
        v.text = filterCode(next.text);
        v.selectionStart = v.selectionEnd = int(v.text.size());
        return v;
    };
    m_codeField = new Field({.controller = m_code, .label = I18n::t(QStringLiteral("Código")),
                             .keyboard = QStringLiteral("number"), .icon = kPin, .formatters = {digits},
                             .action = QStringLiteral("next"), .autofill = {QStringLiteral("oneTimeCode")}});
    second->addWidget(m_codeField);
    m_passwordField = new PasswordField({.controller = m_password, .label = I18n::t(QStringLiteral("Nova senha")),
                                         .onSubmitted = [this](const QString &) { SignInForm::detached(confirm()); },
                                         .isNew = true});
    second->addWidget(m_passwordField);
    m_hint = new SafeText;
    second->addWidget(m_hint);
    m_save = new GradientButton({.label = I18n::t(QStringLiteral("Salvar nova senha")),
                                 .onTap = [this] { SignInForm::detached(confirm()); },
                                 .gradient = SignInForm::buttonGradient()});
    second->addWidget(m_save);
    m_again = new QPushButton;
    m_again->setObjectName(QStringLiteral("again"));
    m_again->setFlat(true);
    m_again->setCursor(Qt::PointingHandCursor);
    connect(m_again, &QPushButton::clicked, this, [this] { SignInForm::detached(sendCode()); });
    second->addWidget(m_again, 0, Qt::AlignHCenter);
    col->addWidget(m_second);
    col->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(column);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = I18n::t(QStringLiteral("Nova senha")), .actions = {new LanguageButton(true)},
                                  .body = scroll}));
    _rebuild();
}

void Recovery::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_explain->setStyle(ZomlyTheme::body(14, 400, pal.muted));
    m_explain->setText(m_codeSent ? I18n::t(QStringLiteral("Digite o código de 6 números que enviamos por e-mail e WhatsApp e escolha a nova senha. O código vale por 15 minutos."))
                                  : I18n::t(QStringLiteral("Informe o e-mail ou o telefone da sua conta. Vamos enviar um código para você criar uma nova senha.")));
    Field::Params account = m_accountField->params();
    account.enabled = !m_codeSent;
    m_accountField->setParams(account);
    m_send->setVisible(!m_codeSent);
    m_send->setBusy(m_busy);
    m_second->setVisible(m_codeSent);
    m_hint->setStyle(ZomlyTheme::body(12.5, 400, pal.dim));
    m_hint->setText(I18n::t(QStringLiteral("Pelo menos 8 caracteres, com letras e números.")));
    m_save->setBusy(m_busy);
    m_again->setText(I18n::t(QStringLiteral("Enviar outro código")));
    m_again->setEnabled(!m_busy);
    m_again->setFont(ZomlyTheme::font(14, 700));
    m_again->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:8px;background:transparent;color:%1;}")
                               .arg((m_busy ? pal.dim : pal.yellow).name(QColor::HexArgb)));
}

QCoro::Task<void> Recovery::sendCode()
{
    const QString login = m_account->text().trimmed();
    if (login.isEmpty()) {
        Message::show(this, I18n::t(QStringLiteral("Informe o e-mail ou telefone da conta")), true);
        co_return;
    }
    QPointer<Recovery> self(this);
    m_busy = true;
    _rebuild();
    QJsonObject body;
    body.insert(QStringLiteral("login"), login);
    const std::optional<QJsonValue> reply = co_await Message::guard(this, Api::post(QStringLiteral("/user/reset"), body));
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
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
    QJsonObject body;
    body.insert(QStringLiteral("login"), m_account->text().trimmed());
    body.insert(QStringLiteral("code"), m_code->text().trimmed());
    body.insert(QStringLiteral("password"), m_password->text());
    const std::optional<QJsonValue> reply =
        co_await Message::guard(this, Api::post(QStringLiteral("/user/reset/confirm"), body));
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    _rebuild();
    if (!reply)
        co_return;
    QWidget *back = Navigator::of(this) ? Navigator::of(this)->routes().value(Navigator::of(this)->depth() - 2) : nullptr;
    Message::show(back ? back : this, Api::successMessage(*reply, I18n::t(QStringLiteral("Senha alterada! Entre com a nova senha."))));
    Navigator::close(this);
}
