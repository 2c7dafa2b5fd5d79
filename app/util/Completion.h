#pragma once
// A one-time outcome that many coroutines await, each with its own time bound, on the UI thread.
#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class Completion : public std::enable_shared_from_this<Completion>
{
public:
    static std::shared_ptr<Completion> make() { return std::shared_ptr<Completion>(new Completion); }
    // Runs task; the completion ends with its outcome (its failure included).
    static std::shared_ptr<Completion> run(QCoro::Task<void> task);

    // Only the first call counts.
    void complete(std::exception_ptr error = nullptr);
    bool completed() const { return m_done; }
    bool failed() const { return m_done && m_error; }

    // co_await c->wait(ms): resumes on a later turn once completed, or after ms on the live timers
    // (never with ms < 0). Gives true when completed. Rethrows the failure when `rethrow`.
    struct Awaiter
    {
        std::shared_ptr<Completion> c;
        int ms;
        bool rethrow;
        std::shared_ptr<bool> resumed;
        bool await_ready() const noexcept { return c->m_done; }
        void await_suspend(std::coroutine_handle<> h);
        bool await_resume() const;
    };
    Awaiter wait(int ms = -1, bool rethrow = false) { return Awaiter{shared_from_this(), ms, rethrow, nullptr}; }

private:
    Completion() = default;
    bool m_done = false;
    std::exception_ptr m_error;
    std::vector<std::function<void()>> m_waiters;
};
