#pragma once
// One result awaited by every caller that asks for the same thing while it is being made (a download, a
// player's operation). Waiters resume from the event loop, never inside finish().
#include <QCoreApplication>
#include <QHash>
#include <QString>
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

// The result being made under key, or a new one that start(key, result) begins to make; whoever finishes
// it removes its entry.
template<class T, class Start>
std::shared_ptr<SharedResult<T>> sharedFor(QHash<QString, std::shared_ptr<SharedResult<T>>> &running,
                                           const QString &key, Start start)
{
    std::shared_ptr<SharedResult<T>> p = running.value(key);
    if (!p) {
        p = std::make_shared<SharedResult<T>>();
        running.insert(key, p);
        start(key, p);
    }
    return p;
}
