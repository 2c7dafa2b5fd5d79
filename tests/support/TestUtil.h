#pragma once
// Waiting helpers for tests: they spin the event loop, so network replies and timers run meanwhile.
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QTest>
#include <optional>
#include <utility>

namespace test {

// Spins the event loop until pred() holds or the time runs out; returns whether it held.
template<class Pred>
bool waitUntil(Pred pred, int timeoutMs = 10000)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

// Runs a task to completion on the event loop and returns its result (rethrows its exception).
template<class T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<void> &&task) { QCoro::waitFor(std::move(task)); }

} // namespace test
