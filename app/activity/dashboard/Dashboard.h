#pragma once
// The finance dashboards of the platform, an agency and a streamer, and the titled frame around one of them.
#include "activity/dashboard/Period.h"
#include "component/Ui/Ui.h"

#include <QJsonArray>

class DashboardPage : public UiView
{
    Q_OBJECT
public:
    // title: Portuguese source, translated.
    DashboardPage(const QString &title, QWidget *dashboard, QWidget *parent = nullptr);
    QWidget *dashboard() const { return m_dashboard; }

private:
    QWidget *m_dashboard;
};

// The tile grid of the dashboards: 3 columns above 600, else 2.
QWidget *dashGrid(QList<QWidget *> tiles);
int dashGridColumns(int width);

class PlatformDashboard : public PeriodPage
{
    Q_OBJECT
public:
    explicit PlatformDashboard(QWidget *parent = nullptr);
    // The name of a payment method as the purchase rows show it.
    static QString providerName(const QString &provider);
    // What the PAID entries of the purchases add up to.
    static qint64 paidSum(const QJsonArray &purchases);

protected:
    QString path() const override { return QStringLiteral("/dashboard/platform"); }
    QList<QWidget *> content() override;
};

// The signed-in streamer's earnings.
class StreamerDashboard : public PeriodPage
{
    Q_OBJECT
public:
    explicit StreamerDashboard(QWidget *parent = nullptr);

protected:
    QString path() const override { return QStringLiteral("/dashboard/streamer"); }
    QList<QWidget *> content() override;
};

class AgencyDashboard : public PeriodPage
{
    Q_OBJECT
public:
    AgencyDashboard(const QString &agencyId, bool inPanel, QWidget *parent = nullptr);
    // Inside the panel the body alone, else a page with its own title bar.
    static QWidget *page(const QString &agencyId, bool inPanel);

protected:
    QString path() const override;
    QList<QWidget *> content() override;

private:
    QString m_agencyId;
};
