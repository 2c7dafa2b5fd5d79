#pragma once
// Who is speaking on a stage: every 700 ms, while enabled, the users whose level is at least 0.04.
#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class SpeakingWatch : public QObject
{
public:
    static constexpr int kCheckMs = 700;
    static constexpr double kThreshold = 0.04;

    using Levels = std::function<QCoro::Task<QMap<QString, double>>()>;

    SpeakingWatch(std::function<bool()> enabled, Levels levels, std::function<void()> onChange,
                  QObject *parent = nullptr);

    // Starts sampling; a second call keeps the running timer.
    void start();
    bool running() const { return m_started && !m_disposed; }
    bool has(const QString &userId) const { return m_speaking.contains(userId); }
    const QSet<QString> &speaking() const { return m_speaking; }
    bool busy() const { return m_busy; }
    void dispose();
    // One sample now (the timer's step); skipped while the previous one still waits for levels.
    void check();

private:
    void schedule();
    static QCoro::Task<void> sample(QPointer<SpeakingWatch> self);

    std::function<bool()> m_enabled;
    Levels m_levels;
    std::function<void()> m_onChange;
    QSet<QString> m_speaking;
    bool m_started = false;
    bool m_disposed = false;
    bool m_busy = false;
};
