/*
 * Completes the registration of someone who arrived with a social account, asking for the name,
 * handle, phone, birth date and acceptance of the terms. The date and the tick are kept in
 * members; their setters call _rebuild(), which copies them to whichever rows exist. submit()
 * checks both, posts body() together with the identity token, starts a session from the reply and
 * replaces all screens with Home. On failure the form stays filled in for another try.
 */
#include "activity/SocialProfile.h"

#include "Navigator.h"
#include "activity/Home.h"
#include "activity/NewUser.h"
#include "component/AuthLayout.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QVBoxLayout>

namespace {

constexpr Icon kAt = 0xe0e6;    // alternate_email
constexpr Icon kPhone = 0xe0cd; // phone

// Joins registration and session start in one task, so a single guard covers both and the form
// stays busy until the session has started. The body is taken by value because it must live in the
// coroutine's own frame across the suspension.
QCoro::Task<void> complete(QJsonObject body)
{
    const QJsonValue reply = co_await Api::post(QStringLiteral("/user/social"), body);
    co_await Session::start(reply);
}

} // namespace

// A missing name leaves the field empty for the user to fill in; a given one can still be edited.
SocialProfile::SocialProfile(SocialAccount account, QString email, std::optional<QString> name, QWidget *parent)
    : UiView(parent)
    , m_account(std::move(account))
    , m_email(std::move(email))
    , m_name(new TextController(name.value_or(QString()), this))
    , m_handle(new TextController({}, this))
    , m_phone(new TextController({}, this))
{
    setObjectName(QStringLiteral("SocialProfile"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_layout = new AuthLayout({.narrow = [this] { return _narrow(); },
                               .form = [this] { return _fields(); },
                               .title = I18n::t(QStringLiteral("Falta pouco")),
                               .subtitle = m_email,
                               .back = true,
                               .built = [this] { _rebuild(); }},
                              this);
    lay->addWidget(m_layout);
    _rebuild();
}

QWidget *SocialProfile::_narrow()
{
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(16);
    // The address is only displayed: it has no field, and body() does not send it.
    auto *email = new SafeText(m_email, ZomlyTheme::body(14, 400, ZomlyPalette::of(this).muted));
    email->setWordWrap(true);
    col->addWidget(email);
    col->addWidget(_fields());
    col->addStretch(1);
    return AuthLayout::titledPage(I18n::t(QStringLiteral("Falta pouco")), AuthLayout::scrolling(column, 460));
}

QWidget *SocialProfile::_fields()
{
    auto *form = new QWidget;
    auto *col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 28); // room for the main button's shadow
    col->setSpacing(12);
    // Runs on the whole resulting text, so pasted text is filtered like typed text: "ana souza!"
    // becomes "anasouza". The caret goes to the end, here 8, because its old position may lie
    // beyond the shortened text.
    const InputFormatter handleOnly = [](const EditValue &, const EditValue &next) {
        EditValue v = next;
        v.text = NewUserForm::filterHandle(next.text);
        v.selectionStart = v.selectionEnd = int(v.text.size());
        return v;
    };
    col->addWidget(new Field({.controller = m_name, .label = I18n::t(QStringLiteral("Nome completo")),
                              .icon = Icons::person, .action = QStringLiteral("next"), .autofill = {QStringLiteral("name")}}));
    col->addWidget(new Field({.controller = m_handle, .label = I18n::t(QStringLiteral("Seu @")), .hint = QStringLiteral("ana.souza"),
                              .icon = kAt, .formatters = {handleOnly}, .action = QStringLiteral("next")}));
    col->addWidget(new Field({.controller = m_phone, .label = I18n::t(QStringLiteral("Celular com DDD")),
                              .hint = QStringLiteral("(11) 99999-9999"), .keyboard = QStringLiteral("phone"), .icon = kPhone,
                              .action = QStringLiteral("next"), .autofill = {QStringLiteral("telephoneNumber")}}));
    m_birthRow = new BirthRow([this] {
        QPointer<SocialProfile> self(this);
        // The pointer and the date are passed as parameters, not captured: a coroutine copies its
        // parameters into its frame, while the captures would die with this temporary lambda at
        // the first suspension.
        AuthLayout::detached([](QPointer<SocialProfile> self, QDate chosen) -> QCoro::Task<void> {
            const std::optional<QDate> picked = co_await NewUserForm::pickBirth(self, chosen);
            // Dismissing the dialog returns no date and keeps the earlier choice.
            if (self && picked)
                self->setBirth(*picked);
        }(self, m_birth));
    });
    col->addWidget(m_birthRow);
    col->addSpacing(Field::below);
    m_terms = new TermsRow([this](bool on) { setAccepted(on); });
    col->addWidget(m_terms);
    m_submit = new GradientButton({.label = I18n::t(QStringLiteral("Criar minha conta")),
                                   .onTap = [this] { AuthLayout::detached(submit()); }, .gradient = AuthLayout::buttonGradient()});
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
    if (m_layout)
        m_layout->setTitle(I18n::t(QStringLiteral("Falta pouco")));
    if (m_birthRow)
        m_birthRow->setDate(m_birth);
    // Updated only on a difference, so a change that came from the row itself is not sent back to
    // it.
    if (m_terms && m_terms->checked() != m_accepted)
        m_terms->setChecked(m_accepted);
    if (m_submit)
        m_submit->setBusy(m_busy);
}

// Meant to be called after the checks in submit(): it formats m_birth without testing it and
// states acceptTerms as true whatever m_accepted holds.
QJsonObject SocialProfile::body() const
{
    QJsonObject o{{QStringLiteral("idToken"), m_account.idToken},
                  {QStringLiteral("name"), m_name->text().trimmed()},
                  {QStringLiteral("nickname"), NewUserForm::nickname(m_name->text())},
                  {QStringLiteral("username"), m_handle->text().trimmed()},
                  {QStringLiteral("phone"), m_phone->text().trimmed()},
                  {QStringLiteral("birthDate"), NewUserForm::birthSent(m_birth)},
                  {QStringLiteral("acceptTerms"), true}};
    // The key is left out altogether when there is no state, not sent as null.
    if (m_account.appleState)
        o.insert(QStringLiteral("appleState"), *m_account.appleState);
    return o;
}

QCoro::Task<void> SocialProfile::submit()
{
    if (m_busy)
        co_return;
    // Both checks come before m_busy is set, so returning here leaves the button usable. The date
    // is tested first, and one notice is shown at a time.
    if (!m_birth.isValid()) {
        Message::show(this, I18n::t(QStringLiteral("Informe a data de nascimento")), true);
        co_return;
    }
    if (!m_accepted) {
        Message::show(this, I18n::t(QStringLiteral("É preciso aceitar os termos de uso")), true);
        co_return;
    }
    QPointer<SocialProfile> self(this);
    m_busy = true;
    _rebuild();
    // body() is evaluated before the wait begins, so edits made during the request do not change
    // what is sent.
    const bool ok = co_await Message::guard(this, complete(body()));
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    _rebuild();
    if (ok)
        if (Navigator *nav = Navigator::of(this))
            nav->replaceAll(new Home);
}
