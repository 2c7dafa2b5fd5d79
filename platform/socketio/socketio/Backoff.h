#pragma once
// Reconnection delays: doubling from a first delay up to a maximum, each varied at random by up to
// the randomisation factor so that clients dropped together do not return together.
#include <functional>

namespace socketio {

class Backoff
{
public:
    // random() returns a value in [0, 1); the default uses the process-wide generator.
    Backoff(int minMs, int maxMs, double factor, std::function<double()> random = {});

    int next();            // the delay before the next attempt; counts the attempt
    void reset() { m_attempts = 0; }
    int attempts() const { return m_attempts; }

    // The delay of attempt n (0-based) for one random draw r in [0, 1).
    static int delay(int n, int minMs, int maxMs, double factor, double r);

private:
    int m_min;
    int m_max;
    double m_factor;
    std::function<double()> m_random;
    int m_attempts = 0;
};

} // namespace socketio
