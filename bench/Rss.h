#pragma once
// The resident memory of this process, for benchmarks that watch memory over a run.
#include <QFile>
#include <QList>
#include <unistd.h>

inline long rssKb()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}
