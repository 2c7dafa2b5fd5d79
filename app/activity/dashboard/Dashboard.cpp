#include "activity/dashboard/Dashboard.h"

#include "component/SafeText.h"
#include "component/Ui.h"
#include "util/I18n.h"

#include <QVBoxLayout>

DashboardPage::DashboardPage(const QString &title, QWidget *dashboard, QWidget *parent)
    : UiView(parent), m_dashboard(dashboard)
{
    setObjectName(QStringLiteral("DashboardPage"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new PageFrame({.title = I18n::t(title), .body = dashboard}));
}

StreamerDashboard::StreamerDashboard(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("StreamerDashboard"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);
    m_period = new SafeText;
    m_available = new SafeText;
    col->addWidget(m_period);
    col->addWidget(m_available);
    col->addStretch(1);
    _rebuild();
}

void StreamerDashboard::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_period->setText(I18n::t(QStringLiteral("Ganhos no período")));
    m_period->setStyle(ZomlyTheme::display(16, pal.text));
    m_available->setText(I18n::t(QStringLiteral("Disponível para saque")));
    m_available->setStyle(ZomlyTheme::display(16, pal.text));
}
