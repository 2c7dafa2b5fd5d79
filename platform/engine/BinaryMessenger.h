#pragma once
// Bytes over named channels, on top of the engine's C messenger.
#include "EngineApi.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

using BinaryReply = std::function<void(const uint8_t *data, size_t size)>;
using BinaryMessageHandler = std::function<void(const uint8_t *data, size_t size, BinaryReply reply)>;

class BinaryMessenger
{
public:
    explicit BinaryMessenger(ZomlyMessengerRef messenger) : m_messenger(messenger) {}
    ~BinaryMessenger();
    BinaryMessenger(const BinaryMessenger &) = delete;
    BinaryMessenger &operator=(const BinaryMessenger &) = delete;

    // The reply runs once on the platform thread; an empty reply means nobody handles the channel.
    void send(const std::string &channel, const std::vector<uint8_t> &message, BinaryReply reply = nullptr) const;
    // An empty handler removes the channel's handler. The reply may be called later, at most once.
    void setMessageHandler(const std::string &channel, BinaryMessageHandler handler);

    ZomlyMessengerRef ref() const { return m_messenger; }

private:
    ZomlyMessengerRef m_messenger;
    std::map<std::string, std::unique_ptr<BinaryMessageHandler>> m_handlers;
};

} // namespace engine
