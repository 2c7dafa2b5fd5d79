#pragma once
// An engine without a view whose application side is bound into the application, and a recording handler
// of "zomly/fx" on its platform side in the effects plug-in's place.
#include "main.h"
#include "support/TestUtil.h"

#include <engine/EngineApi.h>
#include <engine/MethodChannel.h>

#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace test {

class FxChannel
{
public:
    FxChannel()
    {
        ZomlyEngineProperties p{};
        p.struct_size = sizeof p;
        p.entry_override = [](const ZomlyAppContext *) { return 0; };
        m_engine = ZomlyEngineCreate(&p);
        ZomlyEntry::bindChannels(ZomlyEngineGetAppMessenger(m_engine));
        m_platform = std::make_unique<engine::BinaryMessenger>(ZomlyEngineGetMessenger(m_engine));
    }
    ~FxChannel()
    {
        m_channel.reset();
        m_platform.reset();
        ZomlyEntry::bindChannels(nullptr);
        ZomlyEngineDestroy(m_engine);
    }
    FxChannel(const FxChannel &) = delete;
    FxChannel &operator=(const FxChannel &) = delete;

    bool ready() const { return m_engine != nullptr; }
    void bind() { ZomlyEntry::bindChannels(ZomlyEngineGetAppMessenger(m_engine)); }
    void unbind() { ZomlyEntry::bindChannels(nullptr); }

    // Starts answering: "attach" with `accept`; a method in `refuse` with an error, `refusals` times.
    void plugIn(bool accept = true)
    {
        m_channel = std::make_unique<engine::MethodChannel>(m_platform.get(), "zomly/fx");
        m_channel->setMethodCallHandler([this, accept](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            calls.push_back(call);
            if (refuse.contains(QString::fromStdString(call.method)) && refusals-- > 0)
                r->error("refused");
            else if (call.method == "attach")
                r->success(accept);
            else
                r->success();
        });
    }
    void unplug() { m_channel.reset(); }

    // Sends a call from the plug-in's side and waits for its answer (none when nobody answered in time).
    std::optional<engine::MethodResponse> call(const std::string &method, const engine::EncodableValue &args)
    {
        auto got = std::make_shared<std::optional<engine::MethodResponse>>();
        m_channel->invokeMethod(method, args, [got](const engine::MethodResponse &r) { *got = r; });
        waitUntil([&] { return got->has_value(); }, 5000);
        return *got;
    }

    int count(const std::string &method) const
    {
        int n = 0;
        for (const engine::MethodCall &c : calls)
            n += c.method == method;
        return n;
    }

    std::vector<engine::MethodCall> calls;
    QSet<QString> refuse;
    int refusals = 1 << 30;

private:
    ZomlyEngineRef m_engine = nullptr;
    std::unique_ptr<engine::BinaryMessenger> m_platform;
    std::unique_ptr<engine::MethodChannel> m_channel;
};

} // namespace test
