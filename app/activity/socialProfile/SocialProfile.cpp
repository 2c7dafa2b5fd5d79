/*
 * Collects the profile data still needed after a provider sign-in, posts it with the provider's
 * token and opens the home page with the new session. Text lives in controllers owned by the view,
 * the birth date and consent in members, so _fields can build the form again without losing input.
 * setBirth and setAccepted change those members and then call _rebuild, which passes them to the
 * widgets; submit guards, sends and navigates.
 */
#include "activity/socialProfile/SocialProfile.h"

#include "Navigator.h"
#include "Routes.h"
#include "activity/NewUser.h"
#include "component/AuthLayout.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Message.h"
#include "util/Session.h"
#include "util/Detach.h"

#include <QVBoxLayout>

namespace {

// The body is taken by value so that it stays in the coroutine frame across the request. If the
// post throws, no session is started.
QCoro::Task<void> complete(QJsonObject body)
{
    const QJsonValue reply = co_await Api::post(QStringLiteral("/user/social"), body);
    co_await Session::start(reply);
}

} // namespace

// A given name wins, even an empty one; without it the account's own name fills the field, and
// failing that it starts empty.
SocialProfile::SocialProfile(SocialAccount account, QString email, std::optional<QString> name, QWidget *parent)
    : UiView(parent)
    , m_account(std::move(account))
    , m_email(std::move(email))
    , m_name(new TextController(name ? *name : m_account.name.value_or(QString()), this))
    , m_handle(new TextController({}, this))
    , m_phone(new TextController({}, this))
{
    setObjectName(QStringLiteral("SocialProfile"));
    m_layout = AuthLayout::fill(this, {.narrow = [this] { return _narrow(); },
                                      .form = [this] { return _fields(); },
                                      .title = I18n::t(QStringLiteral("Falta pouco")),
                                      .subtitle = I18n::t(QStringLiteral("Complete seu cadastro para entrar nas lives.")),
                                      .back = true,
                                      .built = [this] { _rebuild(); }});
    _rebuild();
}

QWidget *SocialProfile::_narrow()
{
    return NewUserForm::narrowPage(I18n::t(QStringLiteral("Falta pouco")),
                                   I18n::t(QStringLiteral("Complete seu cadastro para entrar nas lives.")), _fields(), this);
}

QWidget *SocialProfile::_fields()
{
    auto *form = new QWidget;
    auto *col = AuthLayout::formColumn(form);
    // The e-mail the service knows for the provider's account, as the form's first line.
    auto *email = new SafeText(m_email, ZomlyTheme::body(14, 400, ZomlyPalette::of(this).muted));
    email->setObjectName(QStringLiteral("email"));
    email->setWordWrap(true);
    col->addWidget(email);
    col->addSpacing(Field::below);
    col->addWidget(NewUserForm::nameField(m_name));
    col->addWidget(NewUserForm::handleField(m_handle));
    col->addWidget(NewUserForm::phoneField(m_phone));
    m_birthRow = new BirthRow([this] {
        QPointer<SocialProfile> self(this);
        // Pointer and date go in as parameters, which the coroutine frame keeps; the view may
        // close while the picker is open, so self is tested again afterwards. Leaving without a
        // date keeps the earlier one.
        detach([](QPointer<SocialProfile> self, QDate chosen) -> QCoro::Task<void> {
            const std::optional<QDate> picked = co_await NewUserForm::pickBirth(self, chosen);
            if (self && picked)
                self->setBirth(*picked);
        }(self, m_birth));
    });
    col->addWidget(m_birthRow);
    col->addSpacing(Field::below);
    m_terms = new TermsRow([this](bool on) { setAccepted(on); });
    col->addWidget(m_terms);
    m_submit = NewUserForm::createButton([this] { detach(submit()); });
    col->addWidget(m_submit);
    return form;
}

void SocialProfile::setBirth(const QDate &d)
{
    m_birth = d;
    _rebuild();
}

void SocialProfile::setAccepted(bool on)
{
    m_accepted = on;
    _rebuild();
}

void SocialProfile::_rebuild()
{
    // m_layout stays null until AuthLayout::fill returns, and fill is handed a callback that runs
    // this method.
    if (m_layout)
        m_layout->setTitle(I18n::t(QStringLiteral("Falta pouco")));
    NewUserForm::showState(m_birthRow, m_terms, m_submit, m_birth, m_accepted, m_busy);
}

QJsonObject SocialProfile::body() const
{
    // The nickname is derived from the name, not from the handle. acceptTerms is a constant
    // because submit puts m_accepted to canSubmit before it builds the body.
    QJsonObject o{{QStringLiteral("idToken"), m_account.idToken},
                  {QStringLiteral("name"), m_name->text().trimmed()},
                  {QStringLiteral("nickname"), NewUserForm::nickname(m_name->text())},
                  {QStringLiteral("username"), m_handle->text().trimmed()},
                  {QStringLiteral("phone"), m_phone->text().trimmed()},
                  {QStringLiteral("birthDate"), NewUserForm::birthSent(m_birth)},
                  {QStringLiteral("acceptTerms"), true}};
    if (m_account.appleState)
        o.insert(QStringLiteral("appleState"), *m_account.appleState);
    return o;
}

QCoro::Task<void> SocialProfile::submit()
{
    if (m_busy || !NewUserForm::canSubmit(this, m_birth, m_accepted))
        co_return;
    QPointer<SocialProfile> self(this);
    // Set before the first wait, so a second tap during the request returns at the top.
    m_busy = true;
    _rebuild();
    const bool ok = co_await Message::guard(this, complete(body()));
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    _rebuild();
    // On failure the form stays with its input, and as busy is cleared it can be sent again.
    if (ok)
        if (Navigator *nav = Navigator::of(this))
            nav->replaceAll(Routes::make(Route::home));
}
