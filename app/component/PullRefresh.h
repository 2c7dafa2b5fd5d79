#pragma once
// Pull-to-refresh for any scrolling list: pulling past the top (wheel or drag) with an indicator, F5, and a
// round button for mouse users. One refresh runs at a time; a request while one runs is ignored.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractScrollArea;
class QWidget;
class PullIndicator;

class PullRefresh : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;

    // Attaches to the scroll area (and dies with it). The action is awaited; its errors are its own to report.
    static PullRefresh *attach(QAbstractScrollArea *area, Action action);
    // The instance attached to an area, or none.
    static PullRefresh *of(const QAbstractScrollArea *area);

    // A round refresh button that runs the same refresh (place it in the page's header).
    QWidget *button(QWidget *parent = nullptr);

    // Runs the action unless one runs; the indicator spins until it ends.
    void trigger();
    bool running() const { return m_running; }
    // How far the list is pulled now (0 while not pulled), in pixels.
    double pulled() const { return m_pull; }

    // The pull that starts a refresh once let go.
    static constexpr double kThreshold = 80;

signals:
    void started();
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PullRefresh(QAbstractScrollArea *area, Action action);
    QCoro::Task<void> _run();
    void _setPull(double pull);
    void _release();
    bool _atTop() const;

    QPointer<QAbstractScrollArea> m_area;
    Action m_action;
    PullIndicator *m_indicator = nullptr;
    bool m_running = false;
    double m_pull = 0;
    bool m_dragging = false;
    double m_dragStartY = 0;
    class QTimer *m_wheelRelease = nullptr;
};
