/*
 * Copies of a Pending share one State through a shared pointer, so a producer can keep one copy
 * while coroutines await others. An await on an unfinished result queues its handle in the state,
 * and resolve or fail stores the outcome and resumes the queued handles through finish. The state
 * has no lock, so awaiting, like completing, belongs on the UI thread; other threads go through
 * resolveLater or failLater.
 */
#pragma once
// A one-shot awaitable result, completed on the UI thread by whoever holds a copy.
#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace media {

template<class T>
class Pending
{
    struct State
    {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done = false;
    };

public:
    Pending() : m_state(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { m_state->waiters.push_back(h); }
    T await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        // Copied rather than moved out, since several coroutines may await the same result.
        return *m_state->value;
    }

    // Both must run on the UI thread; the first completion wins.
    void resolve(T value) const
    {
        if (m_state->done)
            return;
        m_state->value = std::move(value);
        finish();
    }
    void fail(std::exception_ptr e) const
    {
        if (m_state->done)
            return;
        m_state->error = std::move(e);
        finish();
    }
    bool done() const { return m_state->done; }

    // From any thread: completes on the UI thread.
    void resolveLater(T value) const
    {
        // The queued call holds its own copy, which keeps the state alive even if the caller's
        // Pending is gone by then.
        auto self = *this;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, v = std::move(value)]() mutable { self.resolve(std::move(v)); }, Qt::QueuedConnection);
    }
    void failLater(std::exception_ptr e) const
    {
        auto self = *this;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, e] { self.fail(e); }, Qt::QueuedConnection);
    }

private:
    void finish() const
    {
        // Set before resuming, so that a coroutine awaiting this result again continues at once
        // instead of queueing.
        m_state->done = true;
        // The list is taken out first: a resumed coroutine may drop the last Pending, and the loop
        // must not depend on the state.
        for (auto h : std::exchange(m_state->waiters, {}))
            h.resume();
    }
    std::shared_ptr<State> m_state;
};

} // namespace media
