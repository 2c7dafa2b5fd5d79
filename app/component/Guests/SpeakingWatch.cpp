/*
 * Samples at a fixed interval who is speaking and reports when that set changes. start() arms a
 * timer through schedule(), whose callback runs check() and then arms the next one, until
 * dispose() sets the flag that ends the chain.
 */
#include "component/Guests/SpeakingWatch.h"

#include "util/LiveTimers.h"

SpeakingWatch::SpeakingWatch(std::function<bool()> enabled, std::function<QMap<QString, double>()> levels,
                             std::function<void()> onChange, QObject *parent)
    : QObject(parent), m_enabled(std::move(enabled)), m_levels(std::move(levels)), m_onChange(std::move(onChange))
{
}

void SpeakingWatch::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    schedule();
}

void SpeakingWatch::schedule()
{
    LiveEvents::after(this, kCheckMs, [this] {
        if (m_disposed)
            return;
        check();
        schedule();
    });
}

void SpeakingWatch::check()
{
    // While disabled, the last set stays as it was and nothing is reported.
    if (m_disposed || !m_enabled || !m_enabled())
        return;
    QSet<QString> now;
    if (m_levels) {
        const QMap<QString, double> levels = m_levels();
        for (auto it = levels.cbegin(); it != levels.cend(); ++it)
            if (it.value() >= kThreshold)
                now.insert(it.key());
    }
    if (now == m_speaking)
        return;
    // Stored before the callback runs, so has() and speaking() already answer with the new set
    // inside it.
    m_speaking = now;
    if (m_onChange)
        m_onChange();
}

void SpeakingWatch::dispose() { m_disposed = true; }
