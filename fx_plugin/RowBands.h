#pragma once
// Spreads a pass over row bands on up to 4 threads. The extra threads are a persistent pool started on
// first use; a call returns only when every band is done, and rethrows the first exception of a band.
#include <type_traits>
#include <utility>
#include <vector>

namespace fx {

struct RowBand
{
    int first = 0;
    int end = 0;
    bool operator==(const RowBand &) const = default;
};

// The split rule: one band on the calling thread when threads is 1 or rows is below 64, else bands of
// ceil(rows / threads) rows (empty trailing bands are left out).
std::vector<RowBand> SplitRowBands(int rows, int threads);

// Threads a call uses: the processor count (1 when unknown), at most 4, unless SetRowBandThreads chose.
int RowBandThreads();

// Overrides the processor count (1..4; 0 restores it). For tests and benchmarks.
void SetRowBandThreads(int threads);

// A non-owning reference to a callable taking (firstRow, endRow).
class RowBandJob
{
public:
    template<class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RowBandJob>>>
    RowBandJob(F &&f) // NOLINT: implicit by design
        : object_(const_cast<void *>(static_cast<const void *>(&f)))
        , call_([](void *o, int a, int b) { (*static_cast<std::remove_reference_t<F> *>(o))(a, b); })
    {
    }
    void operator()(int first, int end) const { call_(object_, first, end); }

private:
    void *object_;
    void (*call_)(void *, int, int);
};

// Runs job(first, end) over the rows 0 .. rows - 1, band by band in parallel. A job writes only rows of
// its own band. A call from inside a band runs inline rather than waiting for the busy pool.
void ForEachRowBand(int rows, RowBandJob job);

// The same threads, but the rows go out in chunks of `chunk` rows that each thread takes in turn as it
// finishes one, so that rows of uneven cost (a face, stickers) keep every thread busy to the end. The
// job must give the same result however the rows are cut. One call over all rows on one thread or
// below 64 rows.
void ForEachRowChunk(int rows, int chunk, RowBandJob job);

} // namespace fx
