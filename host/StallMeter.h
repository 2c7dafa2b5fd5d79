#pragma once
// How long the UI thread keeps a timer waiting, for the screen benchmarks; reached only through the opt-in test
// probe (ZOMLY_TEST_PROBE), which starts and reads it, so a member's program never runs it.
//
// A precise timer due every `kPeriodMs` notes how late it fires; a stretch of work that holds the thread for D ms
// makes it at least D - kPeriodMs late, so the longest lateness is the longest stall within a period.
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

namespace host {

class StallMeter : public QObject
{
public:
    static constexpr int kPeriodMs = 4;
    static StallMeter &instance();

    // Starts over: no lateness seen yet.
    void start();
    // The longest lateness and the count of late firings since start, then stops.
    QJsonObject stop();

private:
    explicit StallMeter(QObject *parent);
    void _fired();
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_dueNs = 0, m_worstNs = 0;
    int m_fired = 0, m_overFrame = 0;
};

} // namespace host
