/*
 * Carries method calls over a named binary channel and their answers back. An incoming call is
 * decoded and handed to the handler with a MethodResult, which encodes the answer and passes it to
 * the stored reply; an outgoing call is encoded and sent, and its reply decoded for the caller.
 * The lambdas given to the messenger hold the codec pointer and the callback, not the channel
 * object, so the codec must outlive them.
 */
#include "MethodChannel.h"

namespace engine {

MethodResult::~MethodResult()
{
    if (m_reply)
        send({});
}

void MethodResult::success(const EncodableValue &value)
{
    send(StandardMethodCodec::instance().encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string &code, const std::string &message, const EncodableValue &details)
{
    send(StandardMethodCodec::instance().encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented()
{
    send({});
}

void MethodResult::send(const std::vector<uint8_t> &bytes)
{
    // A second answer, or the destructor after an answer, ends up here and sends nothing.
    if (!m_reply)
        return;
    // Emptied before the call, because the reply may lead back into this object and a moved-from
    // callable need not test as empty.
    auto reply = std::move(m_reply);
    m_reply = nullptr;
    reply(bytes.data(), bytes.size());
}

MethodChannel::MethodChannel(BinaryMessenger *messenger, std::string name, const StandardMethodCodec *codec)
    : m_messenger(messenger), m_name(std::move(name)), m_codec(codec)
{
}

MethodChannel::~MethodChannel()
{
    // A channel used only for invokeMethod leaves alone a handler that another channel set under
    // the same name.
    if (m_hasHandler && m_messenger)
        m_messenger->setMessageHandler(m_name, nullptr);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    if (!m_messenger)
        return;
    if (!handler) {
        m_messenger->setMessageHandler(m_name, nullptr);
        m_hasHandler = false;
        return;
    }
    const StandardMethodCodec *codec = m_codec;
    m_messenger->setMessageHandler(m_name, [codec, handler = std::move(handler)](const uint8_t *data, size_t size,
                                                                                 BinaryReply reply) {
        auto call = codec->decodeMethodCall(data, size);
        auto result = std::make_unique<MethodResult>(std::move(reply));
        if (!call) {
            result->error("malformed", "The method call could not be decoded.");
            return;
        }
        // The handler now owns the result and may keep it to answer later.
        handler(*call, std::move(result));
    });
    m_hasHandler = true;
}

void MethodChannel::invokeMethod(const std::string &method, const EncodableValue &arguments,
                                 MethodResponseHandler onResponse) const
{
    if (!m_messenger)
        return;
    auto bytes = m_codec->encodeMethodCall(MethodCall{method, arguments});
    if (!onResponse) {
        m_messenger->send(m_name, bytes);
        return;
    }
    const StandardMethodCodec *codec = m_codec;
    m_messenger->send(m_name, bytes, [codec, onResponse = std::move(onResponse)](const uint8_t *data, size_t size) {
        auto response = codec->decodeResponseEnvelope(data, size);
        if (!response) {
            MethodResponse bad;
            bad.kind = MethodResponse::Kind::Error;
            bad.errorCode = "malformed";
            bad.errorMessage = "The reply could not be decoded.";
            onResponse(bad);
            return;
        }
        onResponse(*response);
    });
}

} // namespace engine
