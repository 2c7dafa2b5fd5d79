#include "activity/Login.h"

#include "Navigator.h"
#include "activity/Home.h"
#include "activity/NewUser.h"
#include "activity/Recovery.h"
#include "activity/SignInForm.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/EmailVerify.h"
#include "util/I18n.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr Icon kAt = 0xe0e6; // alternate_email

QCoro::Task<void> signIn(QString login, QString password)
{
    QJsonObject body;
    body.insert(QStringLiteral("login"), login);
    body.insert(QStringLiteral("password"), password);
    const QJsonValue reply = co_await Api::post(QStringLiteral("/user/login"), body);
    co_await Session::start(reply);
}

} // namespace

Login::Login(std::optional<QString> token, std::optional<QString> email, bool expired, QWidget *parent)
    : UiView(parent)
    , m_token(std::move(token))
    , m_email(std::move(email))
    , m_expired(expired)
    , m_login(new TextController(m_email.value_or(QString()), this))
    , m_password(new TextController({}, this))
{
    setObjectName(QStringLiteral("Login"));
    auto *column = new QWidget;
    column->setMaximumWidth(420);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 32, 20, 24);
    col->setSpacing(12);
    col->addWidget(new ZomlyLogo(56, true), 0, Qt::AlignHCenter);
    auto *l1 = new GradientText(I18n::t(QStringLiteral("Entre ao vivo.")), ZomlyTheme::display(30));
    auto *l2 = new SafeText(I18n::t(QStringLiteral("Sinta o pulso.")), ZomlyTheme::display(30));
    auto *l3 = new SafeText(I18n::t(QStringLiteral("Lives, presentes e chat em tempo real.")),
                            ZomlyTheme::body(14, 400, ZomlyPalette::of(this).muted));
    l2->setAlignment(Qt::AlignHCenter);
    l3->setAlignment(Qt::AlignHCenter);
    col->addWidget(l1, 0, Qt::AlignHCenter);
    col->addWidget(l2);
    col->addWidget(l3);

    m_notice = new SafeText;
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    col->addWidget(m_notice);
    col->addWidget(new Field({.controller = m_login, .label = I18n::t(QStringLiteral("E-mail ou telefone")),
                              .keyboard = QStringLiteral("email"), .icon = kAt, .action = QStringLiteral("next"),
                              .autofill = {QStringLiteral("email")}}));
    col->addWidget(new PasswordField({.controller = m_password,
                                      .onSubmitted = [this](const QString &) { SignInForm::detached(submit()); }}));
    auto *forgot = new QPushButton(I18n::t(QStringLiteral("Esqueci minha senha")));
    forgot->setObjectName(QStringLiteral("forgot"));
    forgot->setFlat(true);
    forgot->setCursor(Qt::PointingHandCursor);
    forgot->setFont(ZomlyTheme::font(13, 700));
    forgot->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:4px;background:transparent;color:%1;}")
                              .arg(ZomlyPalette::of(this).yellow.name(QColor::HexArgb)));
    connect(forgot, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->push(new Recovery(m_login->text().trimmed()));
    });
    col->addWidget(forgot, 0, Qt::AlignRight);
    m_enter = new GradientButton({.label = I18n::t(QStringLiteral("Entrar")), .onTap = [this] { SignInForm::detached(submit()); },
                                  .gradient = SignInForm::buttonGradient()});
    col->addWidget(m_enter);
    auto *create = new GhostButton({.label = I18n::t(QStringLiteral("Criar conta")), .onTap = [this] {
                                        if (Navigator *nav = Navigator::of(this))
                                            nav->push(new NewUser);
                                    }});
    create->setObjectName(QStringLiteral("create"));
    col->addWidget(create);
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
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new GlowBackground(scroll));
    _rebuild();
}

QString Login::notice() const
{
    if (!m_token)
        return {};
    const QString email = m_email.value_or(QString());
    return m_expired ? I18n::t(QStringLiteral("Este link venceu. Entre na conta {0} para pedir um link novo."), {email})
                     : I18n::t(QStringLiteral("Entre na conta {0} para confirmar o seu e-mail."), {email});
}

void Login::_rebuild()
{
    const QString text = notice();
    m_notice->setVisible(!text.isEmpty());
    m_notice->setStyle(ZomlyTheme::body(13, 500, ZomlyPalette::of(this).orange));
    m_notice->setText(text);
    m_enter->setBusy(m_busy);
}

QCoro::Task<void> Login::submit()
{
    if (m_busy)
        co_return;
    const QString login = m_login->text().trimmed();
    const QString password = m_password->text();
    if (login.isEmpty() || password.isEmpty()) {
        Message::show(this, I18n::t(QStringLiteral("Informe e-mail ou telefone e a senha")), true);
        co_return;
    }
    QPointer<Login> self(this);
    m_busy = true;
    _rebuild();
    const bool ok = co_await Message::guard(this, signIn(login, password));
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    _rebuild();
    if (ok)
        done();
}

void Login::done()
{
    const std::optional<QString> token = m_token;
    if (Navigator *nav = Navigator::of(this))
        nav->replaceAll(new Home);
    if (token)
        EmailVerify::confirmLater(*token);
}
