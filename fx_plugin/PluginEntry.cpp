// The exported registration entry of the effects plug-in and its object: the "zomly/fx" channel and the
// window-procedure delegate that turns the video threads' slow notice into a "slow" call.
#include <engine/EngineApi.h>
#include <engine/MethodChannel.h>
#include <engine/PluginRegistrar.h>

#include <memory>

namespace {

// WM_APP + 0x5F1: posted by a video thread that had to drop the smoothing step.
constexpr uint32_t slowNoticeMessage = 0x85F1;

class ZomlyFxPlugin : public engine::Plugin
{
public:
    ZomlyFxPlugin(engine::PluginRegistrar *registrar, std::unique_ptr<engine::MethodChannel> channel)
        : m_registrar(registrar), m_channel(std::move(channel))
    {
        m_channel->setMethodCallHandler(
            [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
                HandleMethodCall(call, std::move(result));
            });
        m_delegateId = m_registrar->registerTopLevelWindowProcDelegate(
            [this](ZomlyWindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
                return OnWindowMessage(window, message, wparam, lparam);
            });
    }

    ~ZomlyFxPlugin() override
    {
        m_registrar->unregisterTopLevelWindowProcDelegate(m_delegateId);
    }

    void HandleMethodCall(const engine::MethodCall &, std::unique_ptr<engine::MethodResult> result)
    {
        result->notImplemented();
    }

    std::optional<int64_t> OnWindowMessage(ZomlyWindowHandle, uint32_t message, uint64_t wparam, int64_t)
    {
        if (message != slowNoticeMessage)
            return std::nullopt;
        if (wparam == 1)
            m_channel->invokeMethod("slow", engine::EncodableMap{{"step", "smooth"}});
        return 0;
    }

private:
    engine::PluginRegistrar *m_registrar;
    std::unique_ptr<engine::MethodChannel> m_channel;
    int m_delegateId = -1;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void
ZomlyFxPluginCApiRegisterWithRegistrar(ZomlyPluginRegistrarRef registrarRef)
{
    engine::PluginRegistrar *registrar = engine::PluginRegistrar::forRef(registrarRef);
    if (!registrar)
        return;
    auto channel = std::make_unique<engine::MethodChannel>(registrar->messenger(), "zomly/fx");
    registrar->addPlugin(std::make_unique<ZomlyFxPlugin>(registrar, std::move(channel)));
}
