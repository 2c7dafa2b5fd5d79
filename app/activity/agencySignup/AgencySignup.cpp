#include "activity/agencySignup/AgencySignup.h"

#include "Navigator.h"
#include "activity/NewUser.h"
#include "component/Ui.h"
#include "util/I18n.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <QPointer>
#include <QTimer>

void AgencyIntent::resume(QWidget *context)
{
    if (!pending)
        return;
    pending = false;
    QPointer<QWidget> alive(context);
    QTimer::singleShot(0, context, [alive] {
        if (alive && alive->isVisible())
            if (Navigator *nav = Navigator::ofOrRoot(alive))
                nav->push(new AgencySignup());
    });
}

AgencyWelcome::AgencyWelcome(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("AgencyWelcome"));
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 24, 20, 24);
    col->setSpacing(12);
    col->addStretch(1);
    auto *have = new GradientButton({.label = I18n::t(QStringLiteral("Já tenho conta no Zomly")), .onTap = [this] { haveAccount(); }});
    have->setObjectName(QStringLiteral("haveAccount"));
    col->addWidget(have);
    auto *create = new GhostButton({.label = I18n::t(QStringLiteral("Criar uma conta agora")), .onTap = [this] { createAccount(); }});
    create->setObjectName(QStringLiteral("createAccount"));
    col->addWidget(create);
    col->addStretch(1);
    column->setMaximumWidth(460);
    auto *body = new QWidget;
    auto *centre = new QHBoxLayout(body);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(column);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = I18n::t(QStringLiteral("Cadastro da agência")), .body = body}));
}

void AgencyWelcome::haveAccount()
{
    AgencyIntent::pending = true;
    Navigator::close(this, true);
}

void AgencyWelcome::createAccount()
{
    AgencyIntent::pending = true;
    Navigator *nav = Navigator::of(this);
    if (nav && nav->top() == nav->routeOf(this))
        nav->replace(new NewUser);
}

AgencySignup::AgencySignup(std::optional<QString> agencyId, QWidget *parent)
    : UiView(parent), m_agencyId(std::move(agencyId))
{
}
