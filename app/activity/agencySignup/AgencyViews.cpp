// The sign-up's views once the registration is sent: waiting for the review, and approved.
#include "activity/agencySignup/AgencyParts.h"
#include "activity/agencySignup/AgencySignup.h"
#include "activity/panel/Panel.h"

#include "Navigator.h"
#include "component/Ui.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QVBoxLayout>

namespace {
// The views' texts are long: they wrap instead of being cut.
EmptyState *wrappedState(EmptyState *state)
{
    // The search goes through the whole subtree, so labels nested inside inner widgets wrap too.
    for (SafeText *t : state->findChildren<SafeText *>())
        t->setWordWrap(true);
    return state;
}
} // namespace

// Needs a loaded record: m_agency is dereferenced without a check, and its fields feed both the
// date line and the company panel.
QWidget *AgencySignup::_waiting()
{
    const QJsonObject &a = *m_agency;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("waiting"));
    QVBoxLayout *col = AgencyUi::column(view, 14);
    col->addWidget(new AgencyUi::Steps(3, QList<bool>{true, true, true, false}));
    col->addWidget(wrappedState(new EmptyState({.icon = AgencyIcons::hourglass, .title = AgencyUi::tr("Cadastro em análise"),
                                   .text = AgencyUi::tr("Recebemos os dados e os documentos da agência. Assim que a análise terminar, avisamos por e-mail e no app. Enquanto isso, você usa o Zomly normalmente.")})));
    // A missing key reads as undefined and a stored null as null; either one leaves the date line
    // out.
    const QJsonValue at = a.value(u"submittedAt");
    if (!at.isNull() && !at.isUndefined()) {
        auto *sent = AgencyUi::text(I18n::t(QStringLiteral("Enviado em {0}"), {Format::dateTime(at)}),
                                    ZomlyTheme::body(12.5, 500, ZomlyColors::dim()));
        sent->setObjectName(QStringLiteral("submittedAt"));
        sent->setAlignment(Qt::AlignHCenter);
        col->addWidget(sent);
    }
    col->addWidget(new Panel({.child = new AgencyCompany(a)}));
    return view;
}

QWidget *AgencySignup::_approved()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("approved"));
    QVBoxLayout *col = AgencyUi::column(view, 14);
    col->addWidget(new AgencyUi::Steps(4, QList<bool>{true, true, true, true}));
    col->addWidget(wrappedState(new EmptyState({.icon = AgencyIcons::verified, .title = AgencyUi::tr("Agência aprovada"),
                                   .text = AgencyUi::tr("O painel da agência já está liberado: convide os seus streamers e monte a equipe.")})));
    // The tap handler holds a guarded pointer, which turns null if the page is destroyed before
    // the handler runs.
    QPointer<AgencySignup> self(this);
    auto *open = new GradientButton({.label = AgencyUi::tr("Abrir o painel da agência"), .onTap = [self] {
                                         if (self)
                                             detach(self->openPanel());
                                     },
                                     .icon = AgencyIcons::dashboard});
    open->setObjectName(QStringLiteral("openPanel"));
    col->addWidget(open);
    return view;
}

// Refreshes the member's data first, so that a newly approved agency can appear in
// Session::agencies(), then looks for the entry whose id matches this page's. The panel gets that
// entry, not m_agency. Without a match the page simply stays open.
QCoro::Task<void> AgencySignup::openPanel()
{
    QPointer<AgencySignup> self(this);
    auto refreshing = AgencyUi::refreshQuietly();
    co_await std::move(refreshing);
    // The page may have been destroyed during the wait, so this check comes before any member is
    // read.
    if (!self || !Ui::mounted(self))
        co_return;
    const QString id = m_id.value_or(QString());
    for (const QJsonObject &entry : Session::agencies()) {
        if (AgencyUi::idText(entry.value(u"id")) != id)
            continue;
        Navigator *nav = Navigator::of(this);
        if (!nav)
            co_return;
        // The panel opens from the route under this page, found before closing while this page is
        // still in the list. With routes [home, sign-up] the index is 1 and below is home; index 0
        // or -1 leaves it null and the navigator itself is used.
        QWidget *below = nullptr;
        const QList<QWidget *> routes = nav->routes();
        const int at = int(routes.indexOf(nav->routeOf(this)));
        if (at > 0)
            below = routes.at(at - 1);
        // From here on only locals are used, because closing may end this page.
        Navigator::close(this);
        openAgencyPanel(below ? below : nav, entry);
        co_return;
    }
}
