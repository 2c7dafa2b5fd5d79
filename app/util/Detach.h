#pragma once
// Starting a task that nobody awaits, from a tap, a signal or a handler.
#include <QCoro/QCoroTask>

// Runs a task nobody waits for; what it throws is dropped (the task reports its own errors).
template<class T>
void detach(QCoro::Task<T> task)
{
    [](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}
