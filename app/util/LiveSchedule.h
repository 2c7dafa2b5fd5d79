#pragma once
// When a streamer usually goes live, read from the start times of recent lives: the usual weekdays and the
// usual half hour of the day. Also the duration text of a past live.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class LiveSchedule
{
public:
    // ISO weekdays 1 (seg) .. 7 (dom), ascending, never empty.
    QList<int> days;
    // Minutes after local midnight, a multiple of 30 from 0 to 1410.
    int minute = 0;

    // None with fewer than two starts in the last 61 whole days (future starts count). now is the local
    // time the distances are measured from.
    static std::optional<LiveSchedule> of(const QList<QDateTime> &starts,
                                          const QDateTime &now = QDateTime::currentDateTime());

    QString text() const; // "seg, qua, sex, por volta das 20:30"
    QString time() const; // "HH:MM"

    // "1 min", "59 min", "2h 05min"; seconds is the length of a past live.
    static QString pastLiveDuration(double seconds);
};
