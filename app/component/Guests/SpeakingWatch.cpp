#include "component/Guests/SpeakingWatch.h"

#include "util/LiveTimers.h"

#include <QPointer>

SpeakingWatch::SpeakingWatch(std::function<bool()> enabled, Levels levels, std::function<void()> onChange,
                             QObject *parent)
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
    if (m_disposed || m_busy)
        return;
    m_busy = true;
    sample(QPointer<SpeakingWatch>(this));
}

QCoro::Task<void> SpeakingWatch::sample(QPointer<SpeakingWatch> self)
{
    QSet<QString> now;
    try {
        if (self->m_enabled && self->m_enabled() && self->m_levels) {
            auto task = self->m_levels();
            const QMap<QString, double> levels = co_await std::move(task);
            if (!self)
                co_return;
            for (auto it = levels.cbegin(); it != levels.cend(); ++it)
                if (it.value() >= kThreshold)
                    now.insert(it.key());
        }
    } catch (...) {
        // A sample that cannot be read changes nothing.
        if (self)
            self->m_busy = false;
        co_return;
    }
    if (!self)
        co_return;
    self->m_busy = false;
    if (self->m_disposed || now == self->m_speaking)
        co_return;
    self->m_speaking = now;
    if (self->m_onChange)
        self->m_onChange();
}

void SpeakingWatch::dispose() { m_disposed = true; }
