#pragma once
// CPU time of the calling thread, for benchmarks that hold on a machine shared with other work.
#include <QtGlobal>
#include <time.h>

inline qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
