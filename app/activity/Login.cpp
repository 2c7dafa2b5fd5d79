/*
 * Signs a member in with a password or through a provider and leads on to the home screen. The
 * same fields serve the narrow page and the wide form; _rebuild then brings whichever widgets
 * exist in line with the state. submit and social share one path: set m_busy, await the request
 * under Message::guard, check that the screen is still there, clear m_busy, and go to done. The
 * notice over the form depends on the confirmation token and on AgencyIntent::pending, which lives
 * outside this screen.
 */
#include "activity/Login.h"

#include "Navigator.h"
#include "Routes.h"
#include "activity/NewUser.h"
#include "activity/Recovery.h"
#include "activity/socialProfile/SocialProfile.h"
#include "activity/agencySignup/AgencySignup.h"
#include "component/AuthLayout.h"
#include "component/SocialButtons.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/EmailVerify.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"
#include "util/Detach.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr Icon kAt = 0xe0e6;        // alternate_email
constexpr Icon kTimerOff = 0xe426;  // timer_off
constexpr Icon kMailUnread = 0xf18a; // mark_email_unread

// Posts the credentials and starts the session from the reply. The strings are taken by value
// because the coroutine outlives the call that made it. Both steps sit in one task, so the guard
// in submit covers the request as well as the session start.
QCoro::Task<void> signIn(QString login, QString password)
{
    QJsonObject body;
    body.insert(QStringLiteral("login"), login);
    body.insert(QStringLiteral("password"), password);
    const QJsonValue reply = co_await Api::post(QStringLiteral("/user/login"), body);
    co_await Session::start(reply);
}

// The outcome of a provider sign-in: the account alone when signed in, with the reply when the profile
// still has to be completed; none when the member cancelled.
struct SocialResult
{
    SocialAccount account;
    std::optional<QJsonObject> reply;
};

// Runs the provider, then exchanges its account for a reply of the server. The session is started
// here only when the reply does not ask for a profile; otherwise the reply travels back so that
// social can open the profile form.
QCoro::Task<std::optional<SocialResult>> socialSignIn(Login::Provider provider)
{
    // The provider is held by value in this coroutine, so a lambda and what it captured live on
    // while its task is awaited.
    const std::optional<SocialAccount> account = co_await provider();
    if (!account)
        co_return std::nullopt;
    const QJsonValue answer = co_await Api::post(QStringLiteral("/user/social"), account->body());
    const QJsonObject reply = answer.toObject();
    if (!Json::isTrue(reply, u"needsProfile")) {
        // The session starts before the result is returned, so an empty reply tells the caller
        // that the member is already signed in.
        co_await Session::start(answer);
        co_return SocialResult{*account, std::nullopt};
    }
    co_return SocialResult{*account, reply};
}

} // namespace

// The tinted box over the form: an icon, a text and, for the agency sign-up, a close button.
class LoginNotice : public UiView
{
public:
    explicit LoginNotice(std::function<void()> onClose)
    {
        setObjectName(QStringLiteral("notice"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 8, 12);
        row->setSpacing(10);
        m_icon = new QWidget;
        m_icon->setFixedSize(20, 20);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        m_text = new SafeText;
        m_text->setObjectName(QStringLiteral("noticeText"));
        m_text->setWordWrap(true);
        row->addWidget(m_text, 1, Qt::AlignVCenter);
        m_close = new IconButton(Icons::close, std::move(onClose), 18);
        m_close->setObjectName(QStringLiteral("noticeClose"));
        row->addWidget(m_close, 0, Qt::AlignTop);
    }
    // Sets everything the box shows in one call, so it can be repeated at each rebuild. The glyph
    // is kept for paintEvent, and an empty text hides the whole box.
    void present(Icon icon, const QString &text, bool closable)
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        m_glyph = icon;
        m_text->setStyle(ZomlyTheme::body(13.5, 600, pal.text));
        m_text->setText(text);
        m_close->setVisible(closable);
        m_close->setToolTip(I18n::t(QStringLiteral("Cancelar")));
        setVisible(!text.isEmpty());
        update();
    }
    QString text() const { return m_text->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor orange = ZomlyPalette::of(this).orange;
        QColor fill = orange, line = orange;
        fill.setAlphaF(0.10f);
        line.setAlphaF(0.35f);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        // The half pixel inset keeps the one pixel outline wholly inside the widget; on the bare
        // edge half of it would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        Ui::paintIcon(p, QRectF(m_icon->geometry()), m_glyph, orange, 20);
    }

private:
    Icon m_glyph = Icons::none;
    QWidget *m_icon; // the place of the icon, painted by the box
    SafeText *m_text;
    IconButton *m_close;
};

namespace {
// Signing out from deep screens (the panel) leads here without including this screen.
[[maybe_unused]] const bool g_loginRoute = (Routes::define(Route::login, [] { return new Login; }), true);
} // namespace

// The text controllers belong to the screen and not to the fields, so the typed text does not hang
// on the life of one form. The login starts with the link's e-mail when there is one, which relies
// on m_email being declared, and so initialised, before m_login.
Login::Login(std::optional<QString> token, std::optional<QString> email, bool expired, QWidget *parent)
    : UiView(parent)
    , m_token(std::move(token))
    , m_email(std::move(email))
    , m_expired(expired)
    , m_login(new TextController(m_email.value_or(QString()), this))
    , m_password(new TextController({}, this))
{
    setObjectName(QStringLiteral("Login"));
    // The layout gets builders instead of finished widgets. Its built callback runs _rebuild
    // because new widgets carry neither the notice nor the provider actions yet.
    m_layout = AuthLayout::fill(this, {.narrow = [this] { return _narrow(); },
                                      .form = [this] { return _fields(); },
                                      .title = I18n::t(QStringLiteral("Que bom ver você")),
                                      .subtitle = I18n::t(QStringLiteral("Entre para assistir, transmitir e apoiar quem você curte.")),
                                      .back = false,
                                      .built = [this] { _rebuild(); }});
    // m_layout is assigned only when fill returns, so a rebuild from inside fill would skip the
    // titles; this one has the layout at hand.
    _rebuild();
}

// Builds the one-column page: logo, slogan and the shared fields in a scrolling column, with the
// language button floating over it rather than scrolling along.
QWidget *Login::_narrow()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 32, 20, 24);
    col->setSpacing(12);
    col->addWidget(new ZomlyLogo(56, true), 0, Qt::AlignHCenter);
    col->addWidget(new GradientText(I18n::t(QStringLiteral("Entre ao vivo.")), ZomlyTheme::display(30)), 0, Qt::AlignHCenter);
    auto *l2 = new SafeText(I18n::t(QStringLiteral("Sinta o pulso.")), ZomlyTheme::display(30, pal.text));
    auto *l3 = new SafeText(I18n::t(QStringLiteral("Lives, presentes e chat em tempo real.")),
                            ZomlyTheme::body(14, 400, pal.muted));
    l2->setAlignment(Qt::AlignHCenter);
    l3->setAlignment(Qt::AlignHCenter);
    l3->setWordWrap(true);
    col->addWidget(l2);
    col->addWidget(l3);
    col->addSpacing(8);
    col->addWidget(_fields());
    col->addStretch(1);

    auto *page = new GlowBackground(AuthLayout::scrolling(column, 420));
    auto *language = new LanguageButton(true, page);
    language->setObjectName(QStringLiteral("language"));
    // Kept in the top-right corner as the page resizes.
    struct Corner : QObject
    {
        using QObject::QObject;
        QWidget *button = nullptr;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
                auto *w = static_cast<QWidget *>(o);
                // The size is settled first because the position uses the button's width: on a
                // page 400 wide, a button 100 wide goes to x = 400 - 16 - 100 = 284. The cast
                // above holds because the filter is installed on the page alone.
                button->resize(button->sizeHint());
                button->move(w->width() - 16 - button->width(), 16);
                button->raise();
            }
            // The event is only observed; the page still handles its own resize and show.
            return false;
        }
    };
    // As a child of the page the filter is deleted along with it, and so is the button it points
    // to.
    auto *corner = new Corner(page);
    corner->button = language;
    page->installEventFilter(corner);
    return page;
}

// Builds the form used by both layouts and points the members at the new widgets. The members are
// QPointers, so they turn null when a form is destroyed, and _rebuild can test them. The
// state-dependent parts are left to _rebuild, which has to run after this.
QWidget *Login::_fields()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    auto *col = AuthLayout::formColumn(form);

    auto *notice = new LoginNotice([this] {
        // Closing the notice drops the agency intent itself. notice() then returns an empty text,
        // and the rebuild hides the box.
        AgencyIntent::pending = false;
        _rebuild();
    });
    m_notice = notice;
    col->addWidget(notice);
    auto *login = new Field({.controller = m_login, .label = I18n::t(QStringLiteral("E-mail ou telefone")),
                             .keyboard = QStringLiteral("email"), .icon = kAt, .action = QStringLiteral("next"),
                             .autofill = {QStringLiteral("email")}});
    login->setObjectName(QStringLiteral("login"));
    col->addWidget(login);
    // Enter in the password field takes the same path as the button. The task is detached because
    // a plain callback cannot await it.
    auto *password = new PasswordField({.controller = m_password,
                                        .onSubmitted = [this](const QString &) { detach(submit()); }});
    password->setObjectName(QStringLiteral("password"));
    col->addWidget(password);
    auto *forgot = AuthLayout::textButton(I18n::t(QStringLiteral("Esqueci minha senha")), pal.yellow);
    forgot->setObjectName(QStringLiteral("forgot"));
    connect(forgot, &QPushButton::clicked, this, [this] {
        // What was typed as login goes along, so it need not be typed again.
        if (Navigator *nav = Navigator::of(this))
            nav->push(new Recovery(m_login->text().trimmed()));
    });
    col->addWidget(forgot, 0, Qt::AlignRight);
    m_enter = new GradientButton({.label = I18n::t(QStringLiteral("Entrar")),
                                  .onTap = [this] { detach(submit()); },
                                  .gradient = AuthLayout::buttonGradient()});
    m_enter->setObjectName(QStringLiteral("enter"));
    col->addWidget(m_enter);
    auto *create = new GhostButton({.label = I18n::t(QStringLiteral("Criar conta")), .onTap = [this] {
                                        if (Navigator *nav = Navigator::of(this))
                                            nav->push(new NewUser);
                                    }});
    create->setObjectName(QStringLiteral("create"));
    col->addWidget(create);
    if (QWidget *social = _socialButtons())
        col->addWidget(social);
    m_agency = AuthLayout::textButton(I18n::t(QStringLiteral("Sou agência")), pal.dim, 12.5, 600);
    m_agency->setObjectName(QStringLiteral("agency"));
    connect(m_agency, &QPushButton::clicked, this, [this] { detach(agency()); });
    col->addWidget(m_agency, 0, Qt::AlignHCenter);
    return form;
}

// Returns null when neither provider is available, and the form then has no divider either. The
// buttons are created without an action; _rebuild supplies it according to m_busy.
QWidget *Login::_socialButtons()
{
    const bool google = SocialLogin::google(), apple = SocialLogin::apple();
    if (!google && !apple)
        return nullptr;
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("social"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(0);
    auto *divider = new QHBoxLayout;
    const auto line = [&pal] {
        auto *l = new QFrame;
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background:%1;").arg(pal.border.name(QColor::HexArgb)));
        return l;
    };
    divider->addWidget(line(), 1);
    divider->addWidget(new SafeText(I18n::t(QStringLiteral("ou")), ZomlyTheme::body(13, 600, pal.dim)));
    divider->addWidget(line(), 1);
    col->addLayout(divider);
    col->addSpacing(12);
    if (google) {
        m_google = SocialButton::google(I18n::t(QStringLiteral("Continuar com Google")));
        col->addWidget(m_google);
    }
    // The gap belongs between two buttons, so a single one gets none.
    if (google && apple)
        col->addSpacing(10);
    if (apple) {
        m_apple = SocialButton::apple(I18n::t(QStringLiteral("Continuar com Apple")));
        col->addWidget(m_apple);
    }
    return box;
}

// The confirmation link comes first: with a token the agency text is not shown even if the intent
// is pending. An expired link changes the wording from confirming the e-mail to asking for a new
// link.
QString Login::notice() const
{
    if (m_token) {
        const QString email = m_email.value_or(QString());
        return m_expired ? I18n::t(QStringLiteral("Este link venceu. Entre na conta {0} para pedir um link novo."), {email})
                         : I18n::t(QStringLiteral("Entre na conta {0} para confirmar o seu e-mail."), {email});
    }
    if (AgencyIntent::pending)
        return I18n::t(QStringLiteral("Entre na conta que vai cuidar da agência. O cadastro da agência abre em seguida."));
    return {};
}

// True only when notice() shows the agency text. It decides on the close button, so a confirmation
// notice cannot be dismissed.
bool Login::agencyNotice() const
{
    return !m_token && AgencyIntent::pending;
}

// Copies the state to the widgets and may run at any moment, since each pointer is tested first.
// Call it after a change of m_busy or of the agency intent, or the screen keeps showing the old
// state.
void Login::_rebuild()
{
    if (m_layout) {
        m_layout->setTitle(I18n::t(QStringLiteral("Que bom ver você")));
        m_layout->setSubtitle(I18n::t(QStringLiteral("Entre para assistir, transmitir e apoiar quem você curte.")));
    }
    // The pointer is held as a plain QWidget, but _fields is the only place that sets it, and
    // always to a LoginNotice. With no notice the groups icon is passed too, in a box that is
    // hidden by its empty text.
    if (auto *n = static_cast<LoginNotice *>(m_notice.data()))
        n->present(m_token ? (m_expired ? kTimerOff : kMailUnread) : Icons::groups, notice(), agencyNotice());
    if (m_enter)
        m_enter->setBusy(m_busy);
    if (m_agency)
        m_agency->setEnabled(!m_busy);
    // While a sign-in runs the provider buttons get no action, which disables them.
    if (m_google)
        m_google->setOnTap(m_busy ? std::function<void()>()
                                  : [this] { detach(social([] { return SocialLogin::withGoogle(); })); });
    if (m_apple)
        m_apple->setOnTap(m_busy ? std::function<void()>()
                                 : [this] { detach(social([this] { return SocialLogin::withApple(this); })); });
}

// Signs in with the typed credentials. A second call while one runs returns at once, so Enter and
// the button cannot send two requests.
QCoro::Task<void> Login::submit()
{
    if (m_busy)
        co_return;
    const QString login = m_login->text().trimmed();
    // Only the login is trimmed; spaces can be part of a password.
    const QString password = m_password->text();
    if (login.isEmpty() || password.isEmpty()) {
        Message::show(this, I18n::t(QStringLiteral("Informe e-mail ou telefone e a senha")), true);
        co_return;
    }
    QPointer<Login> self(this);
    m_busy = true;
    _rebuild();
    const bool ok = co_await Message::guard(this, signIn(login, password));
    // The screen may have been closed during the wait. No member may be touched before this test.
    if (!self || !Ui::mounted(self))
        co_return;
    // Busy is cleared on failure too, which makes the form usable for another try.
    m_busy = false;
    _rebuild();
    if (ok)
        done();
}

// Leaves for the home screen after either kind of sign-in, then hands over the waiting
// confirmation token, if any.
void Login::done()
{
    // Copied first because replaceAll can destroy this screen; nothing after it reads a member.
    const std::optional<QString> token = m_token;
    if (Navigator *nav = Navigator::of(this))
        nav->replaceAll(Routes::make(Route::home));
    if (token)
        EmailVerify::confirmLater(*token);
}

// Signs in through a provider under the same busy rule as submit. A complete account goes to done;
// one that lacks a profile goes on to SocialProfile with no session started yet.
QCoro::Task<void> Login::social(Provider provider)
{
    if (m_busy)
        co_return;
    QPointer<Login> self(this);
    m_busy = true;
    _rebuild();
    const std::optional<std::optional<SocialResult>> result = co_await Message::guard(this, socialSignIn(std::move(provider)));
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    _rebuild();
    // The outer optional is empty when the guarded task failed, the inner one when the member
    // cancelled. Either way the form simply stays.
    if (!result || !*result)
        co_return;
    const SocialResult done_ = **result;
    if (!done_.reply) {
        done();
        co_return;
    }
    // Pushed on top instead of replacing, so going back returns to this form. The e-mail and name
    // of the reply prefill the profile.
    if (Navigator *nav = Navigator::of(this))
        nav->push(new SocialProfile(done_.account, Json::str(*done_.reply, u"email"),
                                    Json::str(done_.reply->value(QStringLiteral("name")))));
}

QCoro::Task<void> Login::agency()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        co_return;
    QPointer<Login> self(this);
    // Waits until the welcome page closes. The pending intent may have changed meanwhile, so the
    // notice is worked out again afterwards.
    co_await nav->pushForResult(new AgencyWelcome);
    if (self && Ui::mounted(self))
        _rebuild();
}
