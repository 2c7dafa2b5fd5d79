#pragma once
// Who is speaking on a stage: every 700 ms, while enabled, the users whose level is at least 0.04.
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class SpeakingWatch : public QObject
{
public:
    static constexpr int kCheckMs = 700;
    static constexpr double kThreshold = 0.04;

    SpeakingWatch(std::function<bool()> enabled, std::function<QMap<QString, double>()> levels,
                  std::function<void()> onChange, QObject *parent = nullptr);

    void start();
    bool has(const QString &userId) const { return m_speaking.contains(userId); }
    const QSet<QString> &speaking() const { return m_speaking; }
    void dispose();
    // One check now (the timer's step).
    void check();

private:
    void schedule();

    std::function<bool()> m_enabled;
    std::function<QMap<QString, double>()> m_levels;
    std::function<void()> m_onChange;
    QSet<QString> m_speaking;
    bool m_started = false;
    bool m_disposed = false;
};
