#pragma once
// The effects plug-in object: owns the "zomly/fx" channel, the state shared with the frame processors and
// one processor per attached camera track, and turns the video threads' slow notice into a "slow" call.
#include <engine/MethodChannel.h>
#include <engine/PluginRegistrar.h>
#include <media/RtcVideo.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FxSharedState.h"
#include "FxVideoProcessor.h"

namespace fx {

// WM_APP + 0x5F1: posted by a video thread that lightened the smoothing.
constexpr uint32_t kSlowNoticeMessage = 0x85F1;

// The engine's shared instance, or null. The accessor is looked up once per process among the libraries
// already loaded (never loading one); it is then called on every use.
media::WebRtcSharedInstance *FindWebRtcSharedInstance();

using WebRtcAccessor = media::WebRtcSharedInstance *(*)();
// Test seam: the next lookup uses this resolver instead of the symbol lookup (null restores it), and is
// made again once. Not for use while other threads look up the instance.
void ResetWebRtcLookupForTesting(WebRtcAccessor (*resolver)());

class ZomlyFxPlugin : public engine::Plugin
{
public:
    // The processors of this plug-in; tests give fakes of time and detection.
    using ProcessorFactory = std::function<std::unique_ptr<FxVideoProcessor>(FxSharedState *)>;

    ZomlyFxPlugin(engine::PluginRegistrar *registrar, std::unique_ptr<engine::MethodChannel> channel,
                  ProcessorFactory factory = nullptr);
    ~ZomlyFxPlugin() override;
    ZomlyFxPlugin(const ZomlyFxPlugin &) = delete;
    ZomlyFxPlugin &operator=(const ZomlyFxPlugin &) = delete;

    void HandleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);
    std::optional<int64_t> OnWindowMessage(ZomlyWindowHandle window, uint32_t message, uint64_t wparam,
                                           int64_t lparam);
    // The slow notifier; any thread.
    void PostSlowNotice(const char *step);

    // For tests.
    FxSharedState &Shared() { return shared_; }
    std::vector<std::string> TrackIds() const;
    FxVideoProcessor *Processor(const std::string &trackId) const;
    ZomlyWindowHandle RootWindow() const { return rootWindow_.load(); }

private:
    void Attach(const engine::EncodableValue &arguments, engine::MethodResult &result);
    void Detach(const engine::EncodableValue &arguments);
    // Destroys a processor once its detach is confirmed; without an engine to confirm it, the processor
    // may still be called, so it only stops touching anything and stays alive.
    void Dispose(std::unique_ptr<FxVideoProcessor> processor, bool detached);

    engine::PluginRegistrar *registrar_;
    std::unique_ptr<engine::MethodChannel> channel_;
    int32_t delegateId_ = -1;
    std::atomic<ZomlyWindowHandle> rootWindow_{0};
    FxSharedState shared_;
    std::map<std::string, std::unique_ptr<FxVideoProcessor>> tracks_;
    ProcessorFactory factory_;
};

} // namespace fx
