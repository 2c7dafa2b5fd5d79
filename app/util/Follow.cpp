/*
 * Sends at most one follow or unfollow call per member at a time, keeping the ids of running calls
 * in a shared set that refuses repeats.
 */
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
    static Follow *one = new Follow;
    return *one;
}

bool Follow::busy(const QString &userId) { return running().contains(userId); }

QCoro::Task<std::optional<QJsonObject>> Follow::set(QString userId, bool follow)
{
    if (userId.isEmpty() || busy(userId))
        co_return std::nullopt;
    running().insert(userId);
    emit instance().busyChanged(userId, true);
    // Its destructor runs on success and on an exception alike, so the id does not stay busy. On
    // success, changed is emitted before busyChanged(false).
    struct Done
    {
        QString id;
        ~Done()
        {
            running().remove(id);
            emit Follow::instance().busyChanged(id, false);
        }
    } done{userId};
    const QString path = QStringLiteral("/user/%1/follow").arg(Api::seg(userId));
    QJsonValue reply;
    if (follow) {
        auto t = Api::post(path);
        reply = co_await std::move(t);
    } else {
        auto t = Api::del(path);
        reply = co_await std::move(t);
    }
    QJsonObject r = reply.toObject();
    // A reply without "isFollowing" counts as having reached the requested state.
    const bool now = r.contains(u"isFollowing") ? Json::isTrue(r, u"isFollowing") : follow;
    const std::optional<qint64> followers = Json::integer(r.value(u"followers"));
    emit instance().changed(userId, now, followers.value_or(-1));
    co_return r;
}
