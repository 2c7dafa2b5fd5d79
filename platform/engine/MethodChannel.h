#pragma once
// Method calls over a named channel with the standard method codec.
#include "BinaryMessenger.h"
#include "StandardCodec.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {

// The answer to one method call; exactly one of the three is sent. Dropping it unanswered answers
// not implemented, so the caller never waits for ever.
class MethodResult
{
public:
    explicit MethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}
    ~MethodResult();
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;

    void success(const EncodableValue &value = {});
    void error(const std::string &code, const std::string &message = {}, const EncodableValue &details = {});
    void notImplemented();

private:
    void send(const std::vector<uint8_t> &bytes);
    BinaryReply m_reply;
};

using MethodCallHandler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;
// What the caller of invokeMethod gets back.
using MethodResponseHandler = std::function<void(const MethodResponse &response)>;

class MethodChannel
{
public:
    MethodChannel(BinaryMessenger *messenger, std::string name,
                  const StandardMethodCodec *codec = &StandardMethodCodec::instance());
    // Removes the handler this channel installed, so that no call reaches a dead owner.
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const std::string &name() const { return m_name; }

    // A call whose bytes cannot be decoded is answered with the error "malformed".
    void setMethodCallHandler(MethodCallHandler handler);
    // Without a response handler nothing waits for the answer. A reply that cannot be decoded arrives as the
    // error "malformed".
    void invokeMethod(const std::string &method, const EncodableValue &arguments = {},
                      MethodResponseHandler onResponse = nullptr) const;

private:
    BinaryMessenger *m_messenger;
    std::string m_name;
    const StandardMethodCodec *m_codec;
    bool m_hasHandler = false;
};

} // namespace engine
