#pragma once
// A window message delivered to a widget on the platform thread, as posted by ZomlyWindowPostMessage.
#include <QEvent>
#include <cstdint>

namespace engine {

class WindowMessageEvent : public QEvent
{
public:
    WindowMessageEvent(uint32_t message, uint64_t wparam, int64_t lparam)
        : QEvent(eventType()), message(message), wparam(wparam), lparam(lparam)
    {
    }

    // One event type for the whole process, registered on first use.
    static QEvent::Type eventType();

    const uint32_t message;
    const uint64_t wparam;
    const int64_t lparam;
};

} // namespace engine
