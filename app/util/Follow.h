#pragma once
// The one follow call: POST (follow) or DELETE (unfollow) "/user/<id>/follow", returning the service's follow
// reply {"isFollowing", "followers"}. A call for a member whose call still runs is refused at once (taps are
// ignored meanwhile), and every reply is announced so that other views of that member can follow it.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

class Follow : public QObject
{
    Q_OBJECT
public:
    static Follow &instance();

    // The reply, or none when a call for that member already runs (nothing sent) or the id is empty.
    // Failures raise ApiException (callers wrap it in Message::guard and roll back what they showed).
    static QCoro::Task<std::optional<QJsonObject>> set(QString userId, bool follow);
    static bool busy(const QString &userId);

signals:
    // After each successful reply: the member, and the reply's "isFollowing" and "followers" (-1 when absent).
    void changed(const QString &userId, bool following, qint64 followers);
    void busyChanged(const QString &userId, bool busy);
};
