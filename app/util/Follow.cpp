#include "util/Follow.h"

#include "util/Api.h"
#include "util/Json.h"

#include <QSet>

namespace {
QSet<QString> &running()
{
    static QSet<QString> ids;
    return ids;
}
} // namespace

Follow &Follow::instance()
{
    static Follow f;
    return f;
}

bool Follow::busy(const QString &userId) { return running().contains(userId); }

QCoro::Task<std::optional<QJsonObject>> Follow::set(QString userId, bool follow)
{
    if (userId.isEmpty() || busy(userId))
        co_return std::nullopt;
    const QString path = QStringLiteral("/user/") + Api::seg(userId) + QStringLiteral("/follow");
    running().insert(userId);
    emit instance().busyChanged(userId, true);
    QJsonValue reply;
    try {
        auto call = follow ? Api::post(path) : Api::del(path);
        reply = co_await std::move(call);
    } catch (...) {
        running().remove(userId);
        emit instance().busyChanged(userId, false);
        throw;
    }
    running().remove(userId);
    emit instance().busyChanged(userId, false);
    const QJsonObject r = reply.isObject() ? reply.toObject() : QJsonObject();
    emit instance().changed(userId, Json::isTrue(r, u"isFollowing"), Json::integer(r.value(u"followers")).value_or(-1));
    co_return r;
}
