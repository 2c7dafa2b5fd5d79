/*
 * Fills the tables of entries and settings tabs that a PanelShell runs on, and pushes the finished
 * shell on the navigator. Pages are given as builder lambdas, so filling a table creates none of
 * them. The platform's table is fixed, while the agency's is cut down by the rights found in the
 * agency's JSON record. The two open functions come first in the flow: they decide whether the
 * caller gets a panel, gets the signup page instead, or gets nothing.
 */
#include "activity/panel/Panels.h"

#include "Navigator.h"
#include "activity/admin/AdminAgencies.h"
#include "activity/admin/AdminReports.h"
#include "activity/admin/AdminUsers.h"
#include "activity/admin/AdminWithdrawals.h"
#include "activity/admin/Catalog.h"
#include "activity/agency/MyAgency.h"
#include "activity/agencySignup/AgencySignup.h"
#include "activity/dashboard/Dashboard.h"
#include "activity/dashboard/Overview.h"
#include "activity/inbox/InboxPage.h"
#include "activity/panel/Panel.h"
#include "activity/settings/Histories.h"
#include "activity/settings/Integrations.h"
#include "activity/settings/Params.h"
#include "activity/statement/Statement.h"
#include "activity/withdraw/Withdraw.h"
#include "activity/videos/ShortVideoSettings.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Push.h"
#include "util/Session.h"

namespace {

constexpr Icon kPanelDashboard = 0xe871;  // dashboard
constexpr Icon kPanelInsights = 0xf092;   // insights
constexpr Icon kPanelUsers = 0xe7fb;      // people
constexpr Icon kPanelWithdrawals = 0xe8e8; // verified_user
constexpr Icon kPanelFlag = 0xe153;       // flag
constexpr Icon kPanelReceipt = 0xef6e;    // receipt_long
constexpr Icon kPanelWithdraw = 0xf1e1;   // north_east
constexpr Icon kPanelSliders = 0xe429;    // tune
constexpr Icon kPanelBanknotes = 0xef63;  // payments
constexpr Icon kPanelHub = 0xe9f4;        // hub
constexpr Icon kPanelForum = 0xe0bf;      // forum
constexpr Icon kPanelFilm = 0xe43a;       // movie_filter
constexpr Icon kPanelGiftCard = 0xe8f6;   // card_giftcard
constexpr Icon kPanelHistory = 0xe889;    // history
constexpr Icon kPanelBuilding = 0xea40;   // apartment
constexpr Icon kPanelBadge = 0xea67;      // badge
constexpr Icon kPanelMic = 0xef5a;        // mic_external_on

// An entry whose record cannot make its page (an id no path may carry): its title and the error, no request.
QWidget *unreachableEntryPage(const QString &title, Icon icon, bool framed)
{
    auto *empty = new EmptyState(
        {.icon = icon, .title = title, .text = I18n::t(QStringLiteral("Opa, deu um erro inesperado. Tente de novo em instantes."))});
    empty->setObjectName(QStringLiteral("unreachableEntry"));
    // A framed entry is shown under its label by the shell, so a PageFrame here would be a second
    // frame around it.
    if (framed)
        return empty;
    return new PageFrame({.title = title, .body = empty});
}

// The key is read as Latin-1 and must stay plain ASCII; the label is read as UTF-8, since "Início"
// taken as Latin-1 would come out garbled. The label is translated at this call, so a table
// already built keeps the language it was made in. The badge stays a bare pointer: the counter has
// to outlive the shell that shows it.
PanelItem panelItem(const char *key, const char *label, Icon icon, std::function<QWidget *()> builder, bool framed = false,
               Counter *badge = nullptr)
{
    return PanelItem{QString::fromLatin1(key), icon, I18n::t(QString::fromUtf8(label)), std::move(builder), framed,
                     badge};
}

} // namespace

// Makes no check of the user itself; openPlatformPanel does that before calling it.
PanelShell::Params platformPanel()
{
    PanelShell::Params p;
    p.title = I18n::t(QStringLiteral("Painel administrativo"));
    p.initial = QStringLiteral("home");
    // Home and finance are the framed entries here; the others leave the flag false. The list's
    // order is the menu's order. No entry may take the key "settings", which the shell reserves
    // for the page holding the tabs below.
    p.items = {
        panelItem("home", "Início", kPanelDashboard, [] { return new Overview; }, true),
        panelItem("finance", "Financeiro", kPanelInsights, [] { return new PlatformDashboard; }, true),
        panelItem("users", "Usuários", kPanelUsers, [] { return new AdminUsers; }),
        panelItem("agencies", "Agências", Icons::groups, [] { return new AdminAgencies; }, false, &pendingAgencies()),
        panelItem("withdrawals", "Saques", kPanelWithdrawals, [] { return new AdminWithdrawals; }),
        panelItem("reports", "Denúncias", kPanelFlag, [] { return new AdminReports; }),
        panelItem("inbox", "Caixa de entrada", Icons::inbox, [] { return new InboxPage; }, false, &Chat::instance().inbox),
        panelItem("statement", "Extrato", kPanelReceipt, [] { return new Statement(I18n::t(QStringLiteral("Extrato da plataforma")), QStringLiteral("/wallet/platform/statement")); }),
        panelItem("withdraw", "Sacar", kPanelWithdraw, [] { return new Withdraw(QStringLiteral("PLATFORM"), std::nullopt, I18n::t(QStringLiteral("Saque da plataforma"))); }),
    };
    // The bare Params built in these lambdas is the settings page widget, told by its argument
    // which section to show; it is not PanelShell::Params, the struct being filled.
    p.settings = {
        panelItem("general", "Geral", kPanelSliders, [] { return new Params(QStringLiteral("general")); }),
        panelItem("payments", "Pagamentos", kPanelBanknotes, [] { return new Params(QStringLiteral("payments")); }),
        panelItem("integrations", "Integrações", kPanelHub, [] { return new Integrations; }),
        panelItem("comms", "Comunicação", kPanelForum, [] { return new Params(QStringLiteral("comms")); }),
        panelItem("videos", "Vídeos curtos", kPanelFilm, [] { return new ShortVideoSettings; }),
        panelItem("catalog", "Catálogo", kPanelGiftCard, [] {
            // The two views are handed over as lambdas as well, which leaves creating them to
            // TwoViews.
            return new TwoViews({{I18n::t(QStringLiteral("Presentes")), [] { return static_cast<QWidget *>(adminGifts()); }},
                                 {I18n::t(QStringLiteral("Pacotes de moedas")),
                                  [] { return static_cast<QWidget *>(adminPackages()); }}});
        }),
        panelItem("history", "Histórico", kPanelHistory, [] {
            return new TwoViews({{I18n::t(QStringLiteral("Alterações")), [] { return static_cast<QWidget *>(new ParamHistory); }},
                                 {I18n::t(QStringLiteral("Acessos invisíveis")),
                                  [] { return static_cast<QWidget *>(new GhostHistory); }}});
        }),
    };
    return p;
}

PanelShell::Params agencyPanel(const QJsonObject &agency)
{
    // Copied out of the record because the builders run after this function has returned, when the
    // caller's agency object may be gone.
    const QString id = PushRoute::text(agency, QStringLiteral("id"));
    const bool full = Session::isAdmin() || Json::str(agency, u"role") == QLatin1String("OWNER");
    // Admins and owners pass every test. For others the record's flag decides: with canFinance
    // alone the menu is home, finance, streamers, statement; with neither flag it is home and
    // streamers. The lambda holds agency by reference, so it must be used within this function and
    // not captured by a builder.
    auto can = [&agency, full](QStringView key) { return full || Json::isTrue(agency, key); };
    // Returns a builder, not a page. The section is turned into a QString first so that the
    // builder owns its text.
    auto detail = [id](const char *section) {
        const QString shown = QString::fromLatin1(section);
        return [id, shown] { return new AgencyDetail(id, shown); };
    };
    PanelShell::Params p;
    p.title = I18n::t(QStringLiteral("Painel da agência"));
    p.subtitle = Json::str(agency, u"tradeName");
    p.initial = QStringLiteral("home");
    p.items << panelItem("home", "Início", kPanelDashboard, [id] { return new Overview(id); }, true);
    // The same right is tested twice, here and for the statement, to keep streamers between the
    // two in the menu.
    if (can(u"canFinance"))
        p.items << panelItem("finance", "Financeiro", kPanelInsights, [id] { return AgencyDashboard::page(id, true); }, true);
    p.items << panelItem("streamers", "Streamers", kPanelMic, detail("streamers"));
    if (can(u"canFinance"))
        p.items << panelItem("statement", "Extrato", kPanelReceipt, [id]() -> QWidget * {
            // An id the path cannot carry opens nothing of the service.
            try {
                // Api::seg throws before a Statement is constructed, and catching it here keeps
                // the exception from leaving the builder. The lambda spells out its QWidget *
                // result because its two returns have different pointer types, which deduction
                // would reject.
                return new Statement(I18n::t(QStringLiteral("Extrato da agência")),
                                     QStringLiteral("/wallet/agency/%1/statement").arg(Api::seg(id)));
            } catch (const ApiException &) {
                return unreachableEntryPage(I18n::t(QStringLiteral("Extrato da agência")), kPanelReceipt, false);
            }
        });
    if (can(u"canWithdraw"))
        p.items << panelItem("withdraw", "Sacar", kPanelWithdraw, [id] {
            // The agency's withdrawal carries the id, where the platform's passes nullopt.
            return new Withdraw(QStringLiteral("AGENCY"), id, I18n::t(QStringLiteral("Saque da agência")));
        });
    // Both tabs are listed without asking can, so they appear whatever rights the record holds.
    p.settings = {
        panelItem("data", "Dados da agência", kPanelBuilding, detail("data")),
        panelItem("team", "Equipe", kPanelBadge, detail("team")),
    };
    return p;
}

void openPlatformPanel(QWidget *context)
{
    if (!Session::isAdmin())
        return;
    // Updates the count behind the badge of the agencies entry at each opening. Nothing is
    // awaited, so the push below does not wait for an answer.
    refreshPendingAgencies();
    if (Navigator *nav = Navigator::ofOrRoot(context))
        nav->push(new PanelShell(platformPanel()));
}

void openAgencyPanel(QWidget *context, const QJsonObject &agency)
{
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav)
        return;
    const QString status = Json::str(agency, u"status");
    // A non-admin whose record says anything but APPROVED is sent to the signup page of that
    // agency. A record with no status field passes on to the panel, as does an admin whatever the
    // status.
    if (!Session::isAdmin() && Json::has(agency, u"status") && status != QLatin1String("APPROVED")) {
        nav->push(new AgencySignup(PushRoute::text(agency, QStringLiteral("id"))));
        return;
    }
    nav->push(new PanelShell(agencyPanel(agency)));
}

