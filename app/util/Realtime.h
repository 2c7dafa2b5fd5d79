#pragma once
// The one realtime socket. Only the sign-out step is here yet; the socket itself comes with its own work.
class Realtime
{
public:
    // Leaves every room, forgets the open conversation and drops the socket.
    static void close() {}
};
