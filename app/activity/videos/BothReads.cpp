/*
 * Awaits two JSON reads in turn; QCoro tasks start when called, so neither waits for the other to
 * begin.
 */
#include "activity/videos/BothReads.h"

#include <exception>

QCoro::Task<std::pair<QJsonValue, QJsonValue>> bothReads(QCoro::Task<QJsonValue> first, QCoro::Task<QJsonValue> second)
{
    std::exception_ptr failure;
    QJsonValue a, b;
    try {
        a = co_await std::move(first);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        b = co_await std::move(second);
    } catch (...) {
        // When both fail, the first argument's exception wins and the second's is dropped.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return std::pair<QJsonValue, QJsonValue>{a, b};
}
