#pragma once
// Two reads sent together: waits for both and raises the first failure once both ended.
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <utility>

QCoro::Task<std::pair<QJsonValue, QJsonValue>> bothReads(QCoro::Task<QJsonValue> first, QCoro::Task<QJsonValue> second);
