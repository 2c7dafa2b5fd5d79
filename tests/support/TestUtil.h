#pragma once
// Waiting helpers for tests: they spin the event loop, so network replies and timers run meanwhile.
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QTest>
#include <exception>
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
// QCoro 0.8's waitFor never returns when the task throws, so the exception is caught inside and rethrown here.
template<class T>
T await(QCoro::Task<T> &&task)
{
    std::exception_ptr failure;
    auto wrapped = [](QCoro::Task<T> inner, std::exception_ptr *out) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            *out = std::current_exception();
        }
        co_return std::nullopt;
    }(std::move(task), &failure);
    std::optional<T> result = QCoro::waitFor(std::move(wrapped));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void await(QCoro::Task<void> &&task)
{
    std::exception_ptr failure;
    auto wrapped = [](QCoro::Task<void> inner, std::exception_ptr *out) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            *out = std::current_exception();
        }
    }(std::move(task), &failure);
    QCoro::waitFor(std::move(wrapped));
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace test
