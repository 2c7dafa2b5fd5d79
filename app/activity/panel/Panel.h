#pragma once
// What the home shell uses of the administration panel: the side menu's footer and its actions, the
// count of agencies waiting for review, and the ways into the platform and agency panels.
#include "activity/HomePages.h"
#include "util/Chat.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <functional>

// One entry of a side menu.
struct MenuAction
{
    Icon icon = Icons::none;
    QString label; // translated; also the tooltip
    std::function<void()> onTap;
    bool selected = false;
    Counter *badge = nullptr;
};

// The agencies waiting for review.
Counter &pendingAgencies();
// Administrators only: GET "/agency/pending/count"; failures leave the count as it was.
QCoro::Task<void> refreshPendingAgencies();
void openPlatformPanel(QWidget *context);
// A member's agency that is not approved goes back to its sign-up; otherwise its panel.
void openAgencyPanel(QWidget *context, const QJsonObject &agency);
// The confirmed log-out: Login as the only route afterwards.
QCoro::Task<void> logoutFlow(QWidget *context);

// The block at the foot of a side menu: the member, notifications, theme switch, the caller's actions, "Sair".
class MenuFooter : public UiView
{
    Q_OBJECT
public:
    MenuFooter(bool compact, QList<MenuAction> actions, QWidget *parent = nullptr);

    bool compact() const { return m_compact; }
    // The footer's buttons in order, as their tooltips / labels read (tests).
    QStringList labels() const;
    static void notifications(QWidget *context);

protected:
    void _rebuild() override;

private:
    void _build();
    bool m_compact;
    QList<MenuAction> m_actions;
};

class PlatformPanel : public PlainPage
{
    Q_OBJECT
public:
    explicit PlatformPanel(QWidget *parent = nullptr);
};

class AgencyPanel : public PlainPage
{
    Q_OBJECT
public:
    AgencyPanel(const QJsonObject &agency, bool everyRight, QWidget *parent = nullptr);
    const QJsonObject &agency() const { return m_agency; }
    bool everyRight() const { return m_everyRight; }

private:
    QJsonObject m_agency;
    bool m_everyRight;
};

