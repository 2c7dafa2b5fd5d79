#include "socketio/Backoff.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace socketio {

Backoff::Backoff(int minMs, int maxMs, double factor, std::function<double()> random)
    : m_min(std::max(0, minMs)), m_max(std::max(std::max(0, minMs), maxMs)), m_factor(std::clamp(factor, 0.0, 1.0)),
      m_random(random ? std::move(random) : [] { return QRandomGenerator::global()->generateDouble(); })
{
}

int Backoff::next()
{
    const int ms = delay(m_attempts, m_min, m_max, m_factor, m_random());
    if (m_attempts < 1000000)
        ++m_attempts;
    return ms;
}

int Backoff::delay(int n, int minMs, int maxMs, double factor, double r)
{
    // Doubling saturates long before the exponent could overflow a double.
    const double base = std::min(double(maxMs), double(minMs) * std::pow(2.0, std::min(n, 60)));
    r = std::clamp(r, 0.0, 1.0);
    // r spreads the delay uniformly over [base * (1 - factor), base * (1 + factor)).
    const double varied = base * (1.0 - factor + 2.0 * factor * r);
    return int(std::clamp(varied, 0.0, double(maxMs)));
}

} // namespace socketio
