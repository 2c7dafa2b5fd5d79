#pragma once
// Push messages. Only the started flag is here yet: sign-out resets it so push handling starts again.
class Push
{
public:
    static inline bool started = false;
};
