/*
 * Wraps the engine's C callbacks in std::function objects. The user pointer of the C interface
 * carries the function: a reply is a heap object handed over for one call, while a channel handler
 * stays owned by m_handlers and is only lent to the engine.
 */
#include "BinaryMessenger.h"

namespace engine {

namespace {

// Takes back the function that send() allocated and frees it after the call.
void onReply(const uint8_t *data, size_t size, void *user)
{
    std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply *>(user));
    if (*reply)
        (*reply)(data, size);
}

void onMessage(ZomlyMessengerRef messenger, const ZomlyPlatformMessage *message, void *user)
{
    auto &handler = *static_cast<BinaryMessageHandler *>(user);
    const ZomlyResponseHandle *handle = message->response_handle;
    // The shared flag keeps a second answer from reaching a handle that is already spent.
    auto answered = std::make_shared<bool>(false);
    handler(message->message, message->message_size, [messenger, handle, answered](const uint8_t *data, size_t size) {
        if (*answered)
            return;
        *answered = true;
        ZomlyMessengerSendResponse(messenger, handle, data, size);
    });
}

} // namespace

BinaryMessenger::~BinaryMessenger()
{
    for (const auto &[channel, handler] : m_handlers)
        ZomlyMessengerSetCallback(m_messenger, channel.c_str(), nullptr, nullptr);
}

void BinaryMessenger::send(const std::string &channel, const std::vector<uint8_t> &message, BinaryReply reply) const
{
    auto *user = new BinaryReply(std::move(reply));
    // On false the engine will not call onReply, so the function is still ours to free.
    if (!ZomlyMessengerSend(m_messenger, channel.c_str(), message.data(), message.size(), onReply, user))
        delete user;
}

void BinaryMessenger::setMessageHandler(const std::string &channel, BinaryMessageHandler handler)
{
    if (!handler) {
        ZomlyMessengerSetCallback(m_messenger, channel.c_str(), nullptr, nullptr);
        m_handlers.erase(channel);
        return;
    }
    auto owned = std::make_unique<BinaryMessageHandler>(std::move(handler));
    // The engine gets the new pointer before the map frees the old handler, so it does not hold a
    // freed one in between.
    ZomlyMessengerSetCallback(m_messenger, channel.c_str(), onMessage, owned.get());
    m_handlers[channel] = std::move(owned);
}

} // namespace engine
