#pragma once
// One result awaited by every caller that asks for the same thing while it is being made (a download, a
// player's operation). Waiters resume from the event loop, never inside finish().
#include <QCoreApplication>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

template<class T>
struct SharedResult
{
    bool done = false;
    T value{};
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        if (done)
            return;
        done = true;
        auto ws = std::move(waiters);
        waiters.clear();
        for (auto h : ws)
            QTimer::singleShot(0, qApp, [h] { h.resume(); });
    }

    struct Awaiter
    {
        std::shared_ptr<SharedResult> p;
        bool await_ready() const noexcept { return p->done; }
        void await_suspend(std::coroutine_handle<> h) { p->waiters.push_back(h); }
        T await_resume() const
        {
            if (p->error)
                std::rethrow_exception(p->error);
            return p->value;
        }
    };
};

