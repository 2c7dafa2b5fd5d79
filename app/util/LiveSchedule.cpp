/*
 * Turns the start times of lives into a usual half hour and a set of usual weekdays, and words
 * them for display. of() drops starts that are too old, counts the rest per half hour and per
 * weekday, and picks the winners; text() and time() format the result. Weekday and hour are
 * counted separately, so the slot need not be typical of each listed day.
 */
#include "util/LiveSchedule.h"

#include "util/I18n.h"

#include <QMap>
#include <array>
#include <cmath>

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr int kWindowDays = 60;
constexpr int kSlots = 48;

QString pad2(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<LiveSchedule> LiveSchedule::of(const QList<QDateTime> &starts, const QDateTime &now)
{
    const QDateTime here = now.toLocalTime();
    QList<QDateTime> kept;
    for (const QDateTime &start : starts) {
        if (!start.isValid())
            continue;
        const QDateTime local = start.toLocalTime();
        // Whole days, truncated toward zero: a future start gives a negative distance and stays.
        const qint64 days = local.msecsTo(here) / kDayMs;
        if (days <= kWindowDays)
            kept.append(local);
    }
    if (kept.size() < 2)
        return std::nullopt;

    std::array<int, kSlots> perSlot{};
    std::array<int, 8> perDay{};
    for (const QDateTime &t : kept) {
        const int minutes = t.time().hour() * 60 + t.time().minute();
        // Rounds to the nearest half hour: 20:20 is 1220 minutes, 40.67 slots, so slot 41 or
        // 20:30. 23:45 rounds to 48, which the modulo wraps to slot 0.
        const int slot = int(std::lround(minutes / 30.0)) % kSlots;
        ++perSlot[size_t(slot)];
        ++perDay[size_t(t.date().dayOfWeek())];
    }
    int usual = 0;
    // The strict comparison keeps the earlier slot on a tie.
    for (int s = 1; s < kSlots; ++s)
        if (perSlot[size_t(s)] > perSlot[size_t(usual)])
            usual = s;
    int most = 0;
    for (int d = 1; d <= 7; ++d)
        most = qMax(most, perDay[size_t(d)]);

    LiveSchedule schedule;
    // A day needs at least half the top day's starts: with a top of 5, 3 starts pass and 2 do not.
    for (int d = 1; d <= 7; ++d)
        if (perDay[size_t(d)] > 0 && perDay[size_t(d)] * 2 >= most)
            schedule.days.append(d);
    schedule.minute = usual * 30;
    return schedule;
}

QString LiveSchedule::text() const
{
    static const char *const names[] = {"seg", "ter", "qua", "qui", "sex", "sáb", "dom"};
    QString daysPart;
    if (days.size() == 7) {
        daysPart = I18n::t(QStringLiteral("Todos os dias"));
    } else {
        QStringList parts;
        for (const int d : days)
            if (d >= 1 && d <= 7)
                parts.append(I18n::t(QString::fromUtf8(names[d - 1])));
        daysPart = parts.join(QStringLiteral(", "));
    }
    return I18n::t(QStringLiteral("{0}, por volta das {1}"), {daysPart, time()});
}

QString LiveSchedule::time() const
{
    return pad2(minute / 60) + QLatin1Char(':') + pad2(minute % 60);
}

QString LiveSchedule::pastLiveDuration(double seconds)
{
    // NaN and infinities become 0 and read "1 min"; 3570 seconds round to 60 minutes and read "1h
    // 00min".
    const qint64 minutes = std::isfinite(seconds) ? std::llround(seconds / 60.0) : 0;
    if (minutes < 60)
        return I18n::t(QStringLiteral("{0} min"), {qMax<qint64>(1, minutes)});
    return I18n::t(QStringLiteral("{0}h {1}min"), {minutes / 60, pad2(minutes % 60)});
}
