#pragma once
// The login state of the one member using the program: the security token (kept in the desktop secret
// service between runs) and the member's user record from "/user/me".
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Session : public QObject
{
    Q_OBJECT
public:
    static Session &instance();

    // The record as "/user/me" returned it; none while signed out. A few callers write keys in place.
    std::optional<QJsonObject> user;

    // After a login: takes "securityToken" from the reply, stores it and loads the record.
    static QCoro::Task<void> start(QJsonValue reply);
    // At start-up: true when a stored token exists and "/user/me" accepted it.
    static QCoro::Task<bool> restore();
    static QCoro::Task<void> refresh();
    static QCoro::Task<void> logout();
    static QCoro::Task<void> clear();
    // Services above this one forget the member here on sign-out (before the record goes).
    static void onClear(std::function<void()> forget);

    static bool isAdmin();
    static bool isStreamer();
    static QList<QJsonObject> agencies();

signals:
    void changed();

private:
    Session() = default;
};

// Where the security token lives between runs: the desktop secret service under "security-token", or,
// when none is reachable, a file only the user can read.
namespace TokenStore {

QCoro::Task<std::optional<QString>> read();
QCoro::Task<void> write(QString token);
QCoro::Task<void> remove();

QString fallbackPath();
// Whether the last keychain call reached a secret service (tests assert which path was taken).
bool lastUsedKeychain();

} // namespace TokenStore
