#include "StallMeter.h"

#include <QCoreApplication>
#include <algorithm>

namespace host {

StallMeter &StallMeter::instance()
{
    // Owned by the application, so its timer ends with the event loop's thread.
    static StallMeter *meter = new StallMeter(QCoreApplication::instance());
    return *meter;
}

StallMeter::StallMeter(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { _fired(); });
}

void StallMeter::start()
{
    m_worstNs = 0;
    m_fired = m_overFrame = 0;
    m_clock.start();
    m_dueNs = qint64(kPeriodMs) * 1000000;
    m_timer.start(kPeriodMs);
}

void StallMeter::_fired()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 late = std::max<qint64>(0, now - m_dueNs);
    m_worstNs = std::max(m_worstNs, late);
    m_overFrame += late > 16000000;
    ++m_fired;
    // Due again one period after this firing: a late firing does not make the next one look late too.
    m_dueNs = now + qint64(kPeriodMs) * 1000000;
    m_timer.start(kPeriodMs);
}

QJsonObject StallMeter::stop()
{
    m_timer.stop();
    return {{"worstLateMs", double(m_worstNs) / 1e6},
            {"lateOverFrame", m_overFrame},
            {"fired", m_fired},
            {"periodMs", kPeriodMs},
            {"seconds", double(m_clock.nsecsElapsed()) / 1e9}};
}

} // namespace host
