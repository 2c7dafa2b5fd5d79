// Received sound: every stream is mixed here and played through one stream of the sound server.
#pragma once

#include <gst/gst.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace media {

// The mix itself: a queue of samples per stream, read in steps by the output. A stream starts to play once
// a little of it is queued, so that packets arriving unevenly play evenly; one that runs dry waits for that
// much again, and one that runs too far ahead (its sender's clock is faster) loses its oldest samples.
class SoundMix
{
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr size_t kStartFrames = kRate * 60 / 1000;
    static constexpr size_t kMostFrames = kRate * 300 / 1000;

    int add();
    void remove(int id);
    // Interleaved samples of the mix's format.
    void push(int id, const int16_t *samples, size_t frames);
    // Mixes `frames` frames into `out`; returns the peak of what was written, 0..1.
    double mix(int16_t *out, size_t frames);
    size_t inputs() const;
    size_t queued(int id) const; // frames

private:
    struct Input
    {
        std::vector<int16_t> samples;
        size_t head = 0; // samples already played
        bool playing = false;
        size_t frames() const { return (samples.size() - head) / kChannels; }
    };
    mutable std::mutex m_lock;
    std::map<int, Input> m_inputs;
    int m_next = 1;
};

// The one output: an application source that mixes as the sound server asks for more, running while at
// least one stream is received.
class SoundOut
{
public:
    static SoundOut &instance();
    // The last element of a received sound's chain: takes the mix's format (see caps()).
    GstElement *createInput();
    static GstCaps *caps(); // new reference
    // The output moves to the sound server's chosen device.
    void restart();

    size_t inputs() const { return m_mix.inputs(); }
    bool running() const;
    uint64_t chunks() const { return m_chunks; }
    double lastPeak() const { return m_peak; }

private:
    SoundOut() = default;
    void _leave(int id);
    void _start();
    void _stop();
    static void _needData(GstElement *src, guint, gpointer self);

    SoundMix m_mix;
    mutable std::mutex m_stateLock; // starting and stopping; never held while mixing
    GstElement *m_pipeline = nullptr;
    uint64_t m_written = 0; // frames since the start
    std::atomic<uint64_t> m_chunks{0};
    std::atomic<double> m_peak{0};
};

} // namespace media
