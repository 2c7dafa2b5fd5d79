#include "util/Completion.h"

#include "util/LiveTimers.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// A resume on a later turn: the code that completed goes on with its own state first.
void resumeLater(std::coroutine_handle<> h)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> runInto(QCoro::Task<void> task, std::shared_ptr<Completion> c)
{
    try {
        co_await std::move(task);
    } catch (...) {
        c->complete(std::current_exception());
        co_return;
    }
    c->complete();
}

} // namespace

std::shared_ptr<Completion> Completion::run(QCoro::Task<void> task)
{
    std::shared_ptr<Completion> c = make();
    runInto(std::move(task), c);
    return c;
}

void Completion::complete(std::exception_ptr error)
{
    if (m_done)
        return;
    m_done = true;
    m_error = std::move(error);
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (const auto &w : waiters)
        w();
}

void Completion::Awaiter::await_suspend(std::coroutine_handle<> h)
{
    // Whichever comes first, the outcome or the time bound, resumes once.
    resumed = std::make_shared<bool>(false);
    auto once = [flag = resumed, h] {
        if (*flag)
            return;
        *flag = true;
        resumeLater(h);
    };
    c->m_waiters.push_back(once);
    if (ms >= 0)
        LiveEvents::after(nullptr, ms, once);
}

bool Completion::Awaiter::await_resume() const
{
    if (rethrow && c->m_done && c->m_error)
        std::rethrow_exception(c->m_error);
    return c->m_done;
}
