// One output stream for every received sound. Each stream of its own costs the sound server's client
// library a wake-up of every waiting stream each time any of them may write (they share one main loop and
// its lock): with seven streams that was a fifth of what a battle of four lives costs.
#include "SoundOut.h"

#include "Media.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <algorithm>
#include <cstdlib>

namespace media {

// Ids count up from 1 and are not reused, so a push() that comes after remove() finds no input
// instead of landing in another stream's queue.
int SoundMix::add()
{
    std::lock_guard g(m_lock);
    const int id = m_next++;
    m_inputs.emplace(id, Input{});
    return id;
}

void SoundMix::remove(int id)
{
    std::lock_guard g(m_lock);
    m_inputs.erase(id);
}

size_t SoundMix::inputs() const
{
    std::lock_guard g(m_lock);
    return m_inputs.size();
}

size_t SoundMix::queued(int id) const
{
    std::lock_guard g(m_lock);
    const auto it = m_inputs.find(id);
    return it == m_inputs.end() ? 0 : it->second.frames();
}

void SoundMix::push(int id, const int16_t *samples, size_t frames)
{
    std::lock_guard g(m_lock);
    const auto it = m_inputs.find(id);
    if (it == m_inputs.end())
        return;
    Input &in = it->second;
    in.samples.insert(in.samples.end(), samples, samples + frames * kChannels);
    // Above 14400 queued frames the head jumps forward until 2880 remain: with 14500 queued, 11620
    // are dropped. Cutting back to the start level leaves room, so the next packets do not each
    // cause another skip.
    if (in.frames() > kMostFrames)
        in.head += (in.frames() - kStartFrames) * kChannels;
    // Erasing waits until played samples fill at least half of the vector, so it never moves more
    // samples than it frees.
    if (in.head * 2 >= in.samples.size()) {
        in.samples.erase(in.samples.begin(), in.samples.begin() + std::ptrdiff_t(in.head));
        in.head = 0;
    }
}

double SoundMix::mix(int16_t *out, size_t frames)
{
    const size_t n = frames * kChannels;
    // 32-bit sums let loud streams add up without wrapping before the clamp below.
    thread_local std::vector<int32_t> sum;
    sum.assign(n, 0);
    {
        std::lock_guard g(m_lock);
        for (auto &[id, in] : m_inputs) {
            if (!in.playing && in.frames() < kStartFrames)
                continue;
            in.playing = true;
            // A stream with less than a whole step adds what it has and the rest of its share
            // stays silent. With 480 frames wanted and 200 queued, 400 samples are added, then it
            // waits for 2880 frames.
            const size_t take = std::min(frames, in.frames()) * kChannels;
            const int16_t *from = in.samples.data() + in.head;
            for (size_t i = 0; i < take; ++i)
                sum[i] += from[i];
            in.head += take;
            if (take < n)
                in.playing = false; // ran dry: waits to have enough again
        }
    }
    int peak = 0;
    for (size_t i = 0; i < n; ++i) {
        const int v = std::clamp<int32_t>(sum[i], INT16_MIN, INT16_MAX);
        out[i] = int16_t(v);
        peak = std::max(peak, std::abs(v));
    }
    return peak / 32768.0;
}

SoundOut &SoundOut::instance()
{
    // Never deleted, so a callback that arrives while the process exits still finds a live object.
    static SoundOut *out = new SoundOut;
    return *out;
}

GstCaps *SoundOut::caps()
{
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, SoundMix::kRate, "channels",
                               G_TYPE_INT, SoundMix::kChannels, "layout", G_TYPE_STRING, "interleaved", nullptr);
}

GstElement *SoundOut::createInput()
{
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    if (!sink)
        return nullptr;
    GstCaps *c = caps();
    // Without sync, samples are taken as they arrive, since the mix queue does the smoothing;
    // without async, the sink does not hold up its pipeline's state change until a first sample.
    g_object_set(sink, "caps", c, "sync", FALSE, "async", FALSE, nullptr);
    gst_caps_unref(c);
    int id = 0;
    {
        // Adding the input and checking the pipeline share one lock. Otherwise _leave() could
        // count no inputs and stop the output just after this call had found it running.
        std::lock_guard g(m_stateLock);
        id = m_mix.add();
        if (!m_pipeline)
            _start();
    }
    GstAppSinkCallbacks cb{};
    cb.new_sample = [](GstAppSink *s, gpointer data) -> GstFlowReturn {
        GstSample *sample = gst_app_sink_pull_sample(s);
        if (!sample)
            return GST_FLOW_OK;
        GstMapInfo map;
        GstBuffer *b = gst_sample_get_buffer(sample);
        if (b && gst_buffer_map(b, &map, GST_MAP_READ)) {
            constexpr size_t frameBytes = sizeof(int16_t) * SoundMix::kChannels;
            // The id travels in the data pointer itself, so nothing needs freeing. A frame is 4
            // bytes: a 1920-byte buffer holds 480.
            instance().m_mix.push(int(reinterpret_cast<intptr_t>(data)), reinterpret_cast<const int16_t *>(map.data), map.size / frameBytes);
            gst_buffer_unmap(b, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // The sink goes with its pipeline; its stream leaves the mix then.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, reinterpret_cast<gpointer>(intptr_t(id)),
                               [](gpointer data) { instance()._leave(int(reinterpret_cast<intptr_t>(data))); });
    return sink;
}

void SoundOut::_leave(int id)
{
    std::lock_guard g(m_stateLock);
    m_mix.remove(id);
    if (m_mix.inputs() == 0)
        _stop();
}

bool SoundOut::running() const
{
    std::lock_guard g(m_stateLock);
    return m_pipeline != nullptr;
}

// The queues stay in m_mix, so streams carry on in the new pipeline.
void SoundOut::restart()
{
    std::lock_guard g(m_stateLock);
    if (!m_pipeline)
        return;
    _stop();
    _start();
}

// Runs on the source's streaming thread and must not take m_stateLock: _stop() holds it while
// waiting for that thread to finish.
void SoundOut::_needData(GstElement *src, guint, gpointer self)
{
    auto *out = static_cast<SoundOut *>(self);
    // Small steps: the sound server asks for more as it plays, so a stream joining is heard soon.
    constexpr size_t frames = SoundMix::kRate / 100;
    GstBuffer *b = gst_buffer_new_allocate(nullptr, frames * SoundMix::kChannels * sizeof(int16_t), nullptr);
    GstMapInfo map;
    if (!gst_buffer_map(b, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(b);
        return;
    }
    out->m_peak = out->m_mix.mix(reinterpret_cast<int16_t *>(map.data), frames);
    gst_buffer_unmap(b, &map);
    // Computed from the total, so rounding does not build up: after 48000 frames the time is
    // exactly one second.
    GST_BUFFER_PTS(b) = gst_util_uint64_scale(out->m_written, GST_SECOND, SoundMix::kRate);
    GST_BUFFER_DURATION(b) = gst_util_uint64_scale(frames, GST_SECOND, SoundMix::kRate);
    out->m_written += frames;
    ++out->m_chunks;
    gst_app_src_push_buffer(GST_APP_SRC(src), b);
}

void SoundOut::_start()
{
    GstElement *src = gst_element_factory_make("appsrc", nullptr);
    GstElement *sink = MediaDevices::instance().createAudioSink();
    // On failure m_pipeline stays null, and the next createInput() tries again. Sinking the
    // floating reference first makes the unref free the element.
    if (!src || !sink) {
        if (src)
            gst_object_unref(gst_object_ref_sink(src));
        if (sink)
            gst_object_unref(gst_object_ref_sink(sink));
        return;
    }
    GstCaps *c = caps();
    g_object_set(src, "caps", c, "format", GST_FORMAT_TIME, "is-live", FALSE, nullptr);
    gst_caps_unref(c);
    GstAppSrcCallbacks cb{};
    cb.need_data = [](GstAppSrc *s, guint length, gpointer self) { _needData(GST_ELEMENT(s), length, self); };
    gst_app_src_set_callbacks(GST_APP_SRC(src), &cb, this, nullptr);
    m_pipeline = gst_pipeline_new("sound-out");
    gst_bin_add_many(GST_BIN(m_pipeline), src, sink, nullptr);
    gst_element_link(src, sink);
    // Reset before PLAYING, while no streaming thread can be using this unlocked counter.
    m_written = 0;
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

void SoundOut::_stop()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}

} // namespace media
