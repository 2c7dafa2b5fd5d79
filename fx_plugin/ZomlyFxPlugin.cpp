/*
 * Ties method-channel calls to the shared effect state and to the processors attached to tracks.
 * Setting, comparison and sprite calls change only the shared state, while attach and detach also
 * need the engine instance, found through a cached symbol lookup. Slow notices run the other way:
 * the notifier posts a window message, and the window delegate turns it into a channel call. The
 * engine gets raw processor pointers, so a processor is detached there before it is destroyed.
 */
#include "ZomlyFxPlugin.h"

#include <dlfcn.h>
#include <mutex>

#include "ChannelArgs.h"

namespace fx {

namespace {

WebRtcAccessor LookUpAccessor()
{
    // RTLD_DEFAULT searches only what the process has loaded already.
    return reinterpret_cast<WebRtcAccessor>(dlsym(RTLD_DEFAULT, "ZomlyWebRtcSharedInstance"));
}

struct Lookup
{
    // Flag, result and resolver sit in one object so that a reset can renew them together.
    std::once_flag once;
    WebRtcAccessor accessor = nullptr;
    WebRtcAccessor (*resolver)() = LookUpAccessor;
};

Lookup &CurrentLookup()
{
    // Allocated once and not deleted, so it stays usable while static objects are destroyed at
    // exit.
    static Lookup *lookup = new Lookup;
    return *lookup;
}

} // namespace

media::WebRtcSharedInstance *FindWebRtcSharedInstance()
{
    Lookup &lookup = CurrentLookup();
    // A null result is cached as well: once the symbol has not been found, later calls return null
    // without searching again.
    std::call_once(lookup.once, [&lookup] { lookup.accessor = lookup.resolver(); });
    return lookup.accessor ? lookup.accessor() : nullptr;
}

void ResetWebRtcLookupForTesting(WebRtcAccessor (*resolver)())
{
    Lookup &lookup = CurrentLookup();
    // A once_flag cannot be reset: build it anew in place.
    lookup.~Lookup();
    // The new object starts with the default resolver, which is why a null argument restores the
    // normal lookup.
    new (&lookup) Lookup;
    if (resolver)
        lookup.resolver = resolver;
}

ZomlyFxPlugin::ZomlyFxPlugin(engine::PluginRegistrar *registrar, std::unique_ptr<engine::MethodChannel> channel,
                             ProcessorFactory factory)
    : registrar_(registrar), channel_(std::move(channel)), factory_(std::move(factory))
{
    if (!factory_)
        factory_ = [](FxSharedState *shared) { return std::make_unique<FxVideoProcessor>(shared); };
    channel_->setMethodCallHandler(
        [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            HandleMethodCall(call, std::move(result));
        });
    // The id is kept because the delegate captures this and has to be unregistered in the
    // destructor.
    delegateId_ = registrar_->registerTopLevelWindowProcDelegate(
        [this](ZomlyWindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
            return OnWindowMessage(window, message, wparam, lparam);
        });
    shared_.SetSlowNotifier([this](const char *step) { PostSlowNotice(step); });
}

ZomlyFxPlugin::~ZomlyFxPlugin()
{
    // Both callbacks capture this, so they are cut off before any member is torn down.
    registrar_->unregisterTopLevelWindowProcDelegate(delegateId_);
    shared_.SetSlowNotifier(nullptr);
    media::WebRtcSharedInstance *instance = FindWebRtcSharedInstance();
    if (instance)
        for (auto &[id, processor] : tracks_) // the map is ordered: ascending ids
            instance->DetachVideoProcessor(id, processor.get());
    // By now the engine has been told to let go of all processors, so destroying one cannot
    // overlap with detaching another.
    auto tracks = std::move(tracks_);
    tracks_.clear();
    for (auto &entry : tracks)
        Dispose(std::move(entry.second), instance != nullptr);
    shared_.PublishSettings(nullptr);
}

void ZomlyFxPlugin::Dispose(std::unique_ptr<FxVideoProcessor> processor, bool detached)
{
    if (detached) {
        processor.reset();
        return;
    }
    // The processor was given a pointer to shared_, which dies with the plug-in, so it has to stop
    // using it before it is set aside.
    processor->Retire();
    // Kept alive for as long as the engine might call it, which is the life of the process.
    static auto *retired = new std::vector<std::unique_ptr<FxVideoProcessor>>;
    retired->push_back(std::move(processor));
}

void ZomlyFxPlugin::HandleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    const std::string &method = call.method;
    if (method == "set") {
        // Arguments that do not parse leave the published settings in place, and the call still
        // reports success.
        if (std::optional<Settings> settings = ParseSettings(call.arguments))
            shared_.PublishSettings(std::make_shared<const Settings>(std::move(*settings)));
        result->success();
    } else if (method == "compare") {
        shared_.compare.store(ParseCompareOn(call.arguments));
        result->success();
    } else if (method == "sprite") {
        ApplySpriteCall(shared_.sprites, call.arguments);
        result->success();
    } else if (method == "attach") {
        // Attach answers through the result itself, because its reply carries true or false.
        Attach(call.arguments, *result);
    } else if (method == "detach") {
        Detach(call.arguments);
        result->success();
    } else {
        result->notImplemented();
    }
}

void ZomlyFxPlugin::Attach(const engine::EncodableValue &arguments, engine::MethodResult &result)
{
    const std::string id = ParseTrackId(arguments);
    media::WebRtcSharedInstance *instance = FindWebRtcSharedInstance();
    if (id.empty() || !instance) {
        result.success(false);
        return;
    }
    // Attaching a track twice keeps the existing processor and reports true.
    if (tracks_.count(id)) {
        result.success(true);
        return;
    }
    // Found at the first attach that has a view; until then PostSlowNotice drops its notices.
    if (!rootWindow_.load())
        if (ZomlyWindowHandle view = registrar_->viewWindow())
            rootWindow_.store(engine::rootWindow(view));
    std::unique_ptr<FxVideoProcessor> processor = factory_(&shared_);
    // Only an accepted processor enters tracks_, so each entry there is one the engine took.
    if (!instance->AttachVideoProcessor(id, processor.get())) {
        processor.reset();
        result.success(false);
        return;
    }
    tracks_.emplace(id, std::move(processor));
    result.success(true);
}

// An unknown id is ignored, and the caller still reports success.
void ZomlyFxPlugin::Detach(const engine::EncodableValue &arguments)
{
    const std::string id = ParseTrackId(arguments);
    auto it = tracks_.find(id);
    if (it == tracks_.end())
        return;
    media::WebRtcSharedInstance *instance = FindWebRtcSharedInstance();
    if (instance)
        instance->DetachVideoProcessor(id, it->second.get());
    std::unique_ptr<FxVideoProcessor> processor = std::move(it->second);
    tracks_.erase(it);
    Dispose(std::move(processor), instance != nullptr);
}

std::optional<int64_t> ZomlyFxPlugin::OnWindowMessage(ZomlyWindowHandle, uint32_t message, uint64_t wparam, int64_t)
{
    if (message != kSlowNoticeMessage)
        return std::nullopt;
    // The value 1 stands for the "smooth" step; any other value is consumed without a channel
    // call.
    if (wparam == 1)
        channel_->invokeMethod("slow", engine::EncodableMap{{"step", "smooth"}});
    return 0;
}

// Only posts a message, so that the channel is used from the window procedure and not from the
// calling video thread.
void ZomlyFxPlugin::PostSlowNotice(const char *step)
{
    const ZomlyWindowHandle root = rootWindow_.load();
    // The null test comes before the std::string is built, since building one from null is
    // undefined.
    if (!root || !step || std::string(step) != "smooth")
        return;
    engine::postWindowMessage(root, kSlowNoticeMessage, 1, 0);
}

std::vector<std::string> ZomlyFxPlugin::TrackIds() const
{
    std::vector<std::string> ids;
    for (const auto &entry : tracks_)
        ids.push_back(entry.first);
    return ids;
}

// The map keeps ownership: the pointer is good until the track is detached or the plug-in is
// destroyed.
FxVideoProcessor *ZomlyFxPlugin::Processor(const std::string &trackId) const
{
    auto it = tracks_.find(trackId);
    return it == tracks_.end() ? nullptr : it->second.get();
}

} // namespace fx
