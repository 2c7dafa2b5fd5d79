#pragma once
// The chat service. Only what sign-out needs is here yet: the counters and the open conversation.
#include <QString>
#include <optional>

class Chat
{
public:
    static Chat &instance()
    {
        static Chat self;
        return self;
    }

    int unreadConversations = 0;
    int unreadActivity = 0;
    int unreadInbox = 0;
    std::optional<QString> openConversation;

    // Counters to 0 and no open conversation; no request.
    static void clear()
    {
        Chat &c = instance();
        c.unreadConversations = 0;
        c.unreadActivity = 0;
        c.unreadInbox = 0;
        c.openConversation.reset();
    }
};
