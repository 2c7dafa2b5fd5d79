#include "activity/agencySignup/AgencySignup.h"

#include "Navigator.h"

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

AgencyWelcome::AgencyWelcome(QWidget *parent) : UiView(parent) {}

AgencySignup::AgencySignup(std::optional<QString> agencyId, QWidget *parent)
    : UiView(parent), m_agencyId(std::move(agencyId))
{
}
