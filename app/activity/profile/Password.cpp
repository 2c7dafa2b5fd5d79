/*
 * Builds two pages that send a typed password to the service: one replaces the password, the other
 * deletes the account. Both are laid out by framed() and take the same path: a tap detaches save()
 * or remove(), m_busy stops a second run, Message::guard awaits the request and gives back a bool,
 * and the page checks that it still exists before it touches its members. Success closes the first
 * page; the second clears the session and replaces the navigation stack with the login screen.
 */
#include "activity/profile/Password.h"

#include "Navigator.h"
#include "Routes.h"
#include "component/SafeText.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const Gradient &passwordGradient()
{
    static const Gradient g{{{0, QColor(0xFF2D3D)}, {0.55, QColor(0xFF7A1A)}, {1, QColor(0xFFC24A)}}};
    return g;
}

const Gradient &dangerGradient()
{
    static const Gradient g{{{0, QColor(0xFF2D3D)}, {1, QColor(0xFF2E93)}}};
    return g;
}

// A titled page around a column at most 560 wide.
QVBoxLayout *framed(QWidget *screen, const QString &title)
{
    // Nests the column in a width limit, a scroll area and the page frame, and returns the
    // column's layout for the caller to fill. The screen must not have a layout yet, since this
    // installs one.
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 20, 20, 28);
    col->setSpacing(0);
    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new Contained(column, 560));
    // An unfilled viewport lets the page background show through behind the column.
    scroll->viewport()->setAutoFillBackground(false);
    auto *lay = new QVBoxLayout(screen);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = title, .body = scroll}));
    return col;
}

// Bodies of these calls hold passwords: built here and handed to Api only, never logged.
QCoro::Task<void> putPassword(QString current, QString next)
{
    const QJsonObject body = Json::kv("currentPassword", current, "password", next);
    QJsonValue reply = co_await Api::put(QStringLiteral("/user/password"), body);
    Q_UNUSED(reply);
}

// The password travels in the body of the DELETE. It is taken by value, so the coroutine holds its
// own copy while it waits.
QCoro::Task<void> deleteMe(QString password)
{
    const QJsonObject body = Json::kv("password", password);
    QJsonValue reply = co_await Api::del(QStringLiteral("/user/me"), body);
    Q_UNUSED(reply);
}

} // namespace

// ---- ChangePassword

ChangePassword::ChangePassword(QWidget *parent)
    : UiView(parent), m_current(new TextController({}, this)), m_next(new TextController({}, this))
{
    setObjectName(QStringLiteral("ChangePassword"));
    QVBoxLayout *col = framed(this, I18n::t(QStringLiteral("Trocar senha")));
    auto *current = new PasswordField({.controller = m_current, .label = I18n::t(QStringLiteral("Senha atual"))});
    current->setObjectName(QStringLiteral("current"));
    col->addWidget(current);
    // Submitting from this field and tapping the button both lead to save(), where m_busy lets one
    // of them through at a time.
    m_nextField = new PasswordField({.controller = m_next,
                                     .label = I18n::t(QStringLiteral("Nova senha")),
                                     .onSubmitted = [this](const QString &) { detach(save()); },
                                     .isNew = true});
    m_nextField->setObjectName(QStringLiteral("next"));
    col->addWidget(m_nextField);
    m_rule = new SafeText;
    m_rule->setWordWrap(true);
    col->addWidget(m_rule);
    col->addSpacing(18);
    m_save = new GradientButton({.label = I18n::t(QStringLiteral("Salvar")), .onTap = [this] { detach(save()); },
                                 .gradient = passwordGradient()});
    m_save->setObjectName(QStringLiteral("save"));
    col->addWidget(m_save);
    col->addStretch(1);
    // Needed before the page shows: the rule text and its style are set in _rebuild() and not
    // above.
    _rebuild();
}

// The controllers are children of the page. Qt deletes children after this body has run, so both
// are still alive here.
ChangePassword::~ChangePassword()
{
    // The typed passwords go with the page.
    m_current->setText({});
    m_next->setText({});
}

void ChangePassword::_rebuild()
{
    m_rule->setText(I18n::t(QStringLiteral("Pelo menos 8 caracteres, com letras e números.")));
    m_rule->setStyle(ZomlyTheme::body(13, 400, ZomlyPalette::of(this).muted));
    m_save->setBusy(m_busy);
}

// Does nothing while a request is under way. Both texts are read before the wait, so later typing
// does not alter what is sent.
QCoro::Task<void> ChangePassword::save()
{
    if (m_busy)
        co_return;
    QPointer<ChangePassword> self(this);
    m_busy = true;
    _rebuild();
    const bool ok = co_await Message::guard(this, putPassword(m_current->text(), m_next->text()));
    if (!self || !Ui::mounted(self))
        co_return;
    // Released whether or not the change went through, so a refused password can be corrected and
    // sent again from the same page.
    m_busy = false;
    _rebuild();
    if (!ok)
        co_return;
    // This device keeps its token; the service ended the others.
    Message::show(this, I18n::t(QStringLiteral("Senha alterada. Os outros aparelhos foram desconectados.")));
    Navigator::close(this);
}

// ---- DeleteAccount

DeleteAccount::DeleteAccount(QWidget *parent) : UiView(parent), m_password(new TextController({}, this))
{
    setObjectName(QStringLiteral("DeleteAccount"));
    QVBoxLayout *col = framed(this, I18n::t(QStringLiteral("Excluir conta")));
    m_text = new SafeText;
    m_text->setWordWrap(true);
    col->addWidget(m_text);
    col->addSpacing(18);
    auto *password = new PasswordField({.controller = m_password, .label = I18n::t(QStringLiteral("Confirme sua senha"))});
    password->setObjectName(QStringLiteral("password"));
    col->addWidget(password);
    col->addSpacing(8);
    m_remove = new GradientButton({.label = I18n::t(QStringLiteral("Excluir minha conta")),
                                   .onTap = [this] { detach(remove()); },
                                   .gradient = dangerGradient()});
    m_remove->setObjectName(QStringLiteral("remove"));
    col->addWidget(m_remove);
    col->addStretch(1);
    _rebuild();
}

DeleteAccount::~DeleteAccount()
{
    m_password->setText({});
}

void DeleteAccount::_rebuild()
{
    m_text->setText(I18n::t(QStringLiteral(
        "Ao excluir, seus dados pessoais saem do Zomly. Crédito, moedas e ganhos que ainda estiverem na carteira são perdidos. Os lançamentos do extrato continuam guardados pelo tempo exigido por lei.")));
    m_text->setStyle(ZomlyTheme::body(14, 400, ZomlyPalette::of(this).muted));
    m_remove->setBusy(m_busy);
}

// Asks first, then deletes, then signs out. The page is checked again after each wait, since it
// may have been closed meanwhile.
QCoro::Task<void> DeleteAccount::remove()
{
    if (m_busy)
        co_return;
    QPointer<DeleteAccount> self(this);
    const bool sure = co_await Message::confirm(this, I18n::t(QStringLiteral("Excluir conta")),
                                                I18n::t(QStringLiteral("Seus dados pessoais saem do Zomly e não dá para desfazer. Continuar?")),
                                                I18n::t(QStringLiteral("Excluir")), true);
    // m_busy is tested a second time because it is not yet set while the dialog is open. Two taps
    // could both reach the dialog, and the later answer has to stop here once the first has begun
    // the deletion.
    if (!sure || !self || !Ui::mounted(self) || m_busy)
        co_return;
    m_busy = true;
    _rebuild();
    const bool ok = co_await Message::guard(this, deleteMe(m_password->text()));
    if (!self || !Ui::mounted(self))
        co_return;
    m_busy = false;
    _rebuild();
    if (!ok)
        co_return;
    // Reached only after the service has accepted the deletion; a failed one returns above and
    // leaves the member signed in.
    QCoro::Task<void> cleared = Session::clear();
    co_await std::move(cleared);
    if (!self || !Ui::mounted(self))
        co_return;
    // Nothing of the signed-in part stays below the login screen.
    Navigator *nav = navigatorKey.currentState();
    // Without a current state behind the global key, the navigator is looked up from this page
    // instead.
    if (!nav)
        nav = Navigator::ofOrRoot(this);
    if (nav)
        nav->replaceAll(Routes::make(Route::login));
}
