#pragma once
// What the home shell uses of the administration panel: the side menu's footer and its actions, the
// count of agencies waiting for review, and the ways into the platform and agency panels.
#include "activity/HomePages.h"
#include "util/Chat.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <QJsonObject>
#include <functional>

class QPainter;
class QVariantAnimation;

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
// The count a reply gives: 0 for a reply that is no map or has no count, none when the count is no number.
std::optional<int> pendingCountOf(const QJsonValue &reply);
// Both open a panel shell with the tables of activity/panel/Panels.h.
// Administrators only (the service refuses everyone else anyway).
void openPlatformPanel(QWidget *context);
// A member's agency that is not approved goes back to its sign-up; otherwise its panel.
void openAgencyPanel(QWidget *context, const QJsonObject &agency);
// The subtle fill of a selected menu button or footer icon, at a strength of 0..1, and its 200 ms change.
void paintSelectionFill(QPainter &p, const ZomlyPalette &pal, const QRectF &box, double fill, double radius);
void startSelectionFill(QVariantAnimation &anim, double from, bool selected);
// A tooltip that shows the text as it stands: Qt would take a text that looks like markup as rich text.
QString plainToolTip(const QString &text);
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

