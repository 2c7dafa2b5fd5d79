/*
 * Spreads row work over the calling thread and a small shared pool, returning when all of it is
 * finished. ForEachRowBand cuts the rows into one fixed band per thread, while ForEachRowChunk
 * lets the threads draw small chunks from a common counter, which evens out rows of unequal cost.
 * Both run the job directly on the caller when the work is small or already inside a band. An
 * exception from a job is carried back and rethrown to the caller.
 */
#include "RowBands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace fx {

namespace {

// Counts the calling thread too.
constexpr int kMaxThreads = 4;
constexpr int kMinRows = 64;

std::atomic<int> threadOverride{0};
// Set on a thread while it runs pool work. Nested calls then stay on that thread; going back to
// the pool would wait for the very pass they belong to.
thread_local bool insideBand = false;

// Three workers at most, started as the first passes need them and kept for the life of the process.
class BandPool
{
public:
    ~BandPool()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto &t : workers_)
            t.join();
    }

    // The caller takes band 0 and worker k takes band k. The bands and the job are shared by
    // pointer, which holds because this call does not return before pending_ reaches 0.
    void run(const std::vector<RowBand> &bands, RowBandJob job)
    {
        // Tracks of several video threads take turns; each pass is short.
        std::lock_guard turn(dispatch_);
        const int extra = static_cast<int>(bands.size()) - 1;
        while (static_cast<int>(workers_.size()) < extra) {
            const int index = static_cast<int>(workers_.size()) + 1;
            // generation_ changes only under dispatch_, which this thread holds.
            const uint64_t seen = generation_;
            workers_.emplace_back([this, index, seen] { work(index, seen); });
        }
        {
            std::lock_guard lock(mutex_);
            bands_ = &bands;
            job_ = &job;
            pending_ = extra;
            error_ = nullptr;
            ++generation_;
        }
        wake_.notify_all();

        std::exception_ptr own;
        insideBand = true;
        try {
            job(bands[0].first, bands[0].end);
        } catch (...) {
            own = std::current_exception();
        }
        insideBand = false;

        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        // The caller's own exception wins over a worker's. It is rethrown only after the wait, as
        // unwinding earlier would destroy the bands and job under running workers.
        std::exception_ptr error = own ? own : error_;
        bands_ = nullptr;
        job_ = nullptr;
        error_ = nullptr;
        lock.unlock();
        if (error)
            std::rethrow_exception(error);
    }

private:
    void work(int index, uint64_t seen)
    {
        insideBand = true;
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            // Recorded even when this pass has no band for the worker; otherwise the wait would
            // end at once and the loop would spin.
            seen = generation_;
            // Workers beyond the band count were not included in pending_, so they must not
            // decrement it.
            if (!bands_ || index >= static_cast<int>(bands_->size()))
                continue;
            const RowBand band = (*bands_)[index];
            const RowBandJob *job = job_;
            lock.unlock();

            std::exception_ptr error;
            try {
                (*job)(band.first, band.end);
            } catch (...) {
                error = std::current_exception();
            }

            lock.lock();
            // Only the first worker exception of a pass is kept.
            if (error && !error_)
                error_ = error;
            if (--pending_ == 0)
                done_.notify_one();
        }
    }

    std::mutex dispatch_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> workers_;
    uint64_t generation_ = 0;
    bool stop_ = false;
    const std::vector<RowBand> *bands_ = nullptr;
    const RowBandJob *job_ = nullptr;
    int pending_ = 0;
    std::exception_ptr error_;
};

BandPool &pool()
{
    static BandPool instance;
    return instance;
}

} // namespace

std::vector<RowBand> SplitRowBands(int rows, int threads)
{
    std::vector<RowBand> bands;
    if (rows <= 0)
        return bands;
    if (threads <= 1 || rows < kMinRows) {
        bands.push_back({0, rows});
        return bands;
    }
    // Rounded up, so the last band is the short one: 65 rows on 4 threads give bands of 17, 17, 17
    // and 14. With many threads the later bands can be empty and are dropped below.
    const int band = (rows + threads - 1) / threads;
    for (int k = 0; k < threads; ++k) {
        const int first = k * band;
        const int end = std::min((k + 1) * band, rows);
        if (first < end)
            bands.push_back({first, end});
    }
    return bands;
}

int RowBandThreads()
{
    if (const int chosen = threadOverride.load(std::memory_order_relaxed); chosen > 0)
        return chosen;
    // hardware_concurrency may return 0 when the count is unknown; that is taken as one thread.
    const unsigned reported = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(reported == 0 ? 1 : reported), 1, kMaxThreads);
}

void SetRowBandThreads(int threads)
{
    // A value of 0 or less removes the override, and RowBandThreads goes back to the hardware
    // count.
    threadOverride.store(std::clamp(threads, 0, kMaxThreads), std::memory_order_relaxed);
}

void ForEachRowBand(int rows, RowBandJob job)
{
    if (rows <= 0)
        return;
    const int threads = insideBand ? 1 : RowBandThreads();
    const std::vector<RowBand> bands = SplitRowBands(rows, threads);
    if (bands.size() == 1) {
        job(0, rows);
        return;
    }
    pool().run(bands, job);
}

void ForEachRowChunk(int rows, int chunk, RowBandJob job)
{
    if (rows <= 0)
        return;
    chunk = std::max(chunk, 1);
    const int chunks = (rows + chunk - 1) / chunk;
    // Never more threads than chunks, so that none is woken for nothing.
    const int threads = insideBand || rows < kMinRows ? 1 : std::min(RowBandThreads(), chunks);
    if (threads <= 1) {
        job(0, rows);
        return;
    }
    std::vector<RowBand> bands;
    // These bands merely give each thread one call; the lambda ignores their bounds and takes its
    // rows from the counter.
    for (int k = 0; k < threads; ++k)
        bands.push_back({k, k + 1});
    std::atomic<int> next{0};
    pool().run(bands, [&](int, int) {
        // Each fetch_add hands out a different chunk, and relaxed order suffices because the
        // pool's mutex orders the data between threads. With 270 rows in chunks of 16 there are 17
        // chunks, the last covering rows 256 to 269.
        for (int c = next.fetch_add(1, std::memory_order_relaxed); c < chunks; c = next.fetch_add(1, std::memory_order_relaxed))
            job(c * chunk, std::min(rows, (c + 1) * chunk));
    });
}

} // namespace fx
