#pragma once
// Statistics pages: a titled frame around one dashboard, and the streamer's earnings.
#include "activity/HomePages.h"
#include "component/Ui/Ui.h"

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

// The streamer's earnings in the period and what can be withdrawn.
class StreamerDashboard : public UiView
{
    Q_OBJECT
public:
    explicit StreamerDashboard(QWidget *parent = nullptr);

protected:
    void _rebuild() override;

private:
    class SafeText *m_period;
    class SafeText *m_available;
};
