#pragma once
// The one REST client: static calls over one application-wide network manager bound to the API endpoint.
// Every reply outside 2xx and every transport failure becomes an ApiException.
#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

class QIODevice;
class QNetworkAccessManager;

// The one error Api raises. message is ready to show; action is "#MSG" when the server sent none;
// status is 0 when no reply arrived.
class ApiException : public std::exception
{
public:
    explicit ApiException(QString message, QString action = QStringLiteral("#MSG"), int status = 0);
    const char *what() const noexcept override { return m_what.constData(); }

    QString message;
    QString action;
    int status = 0;

private:
    QByteArray m_what;
};

// Cancellation handle for one call: the caller keeps it and calls cancel() to abort the transfer.
class ApiCancel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel();
    bool isCancelled() const { return m_cancelled; }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

class Api
{
public:
    using Progress = std::function<void(double)>;
    using Header = QPair<QByteArray, QByteArray>;
    // A request body: nothing, a JSON map, raw bytes, or a stream of a known length.
    using Body = std::variant<std::monostate, QJsonObject, QByteArray, QIODevice *>;

    static std::optional<QString> securityToken;
    static std::optional<QString> fcmToken;
    static QString version;
    static QString build;
    // Called with (action, message) for "#LOGOUT", "#UPGRADE" and "#VERIFY" before the error is raised.
    static std::function<void(const QString &action, const QString &message)> onAction;

    // Time-outs in milliseconds; tests shorten them.
    struct Timeouts
    {
        int connectMs = 20000;
        int receiveMs = 30000;
        int streamReceiveMs = 120000;
    };
    static Timeouts timeouts;

    static void init();

    // The API endpoint: the build setting, overridden by the environment variable ZOMLY_API_ENDPOINT.
    static QUrl endpoint();
    static void setEndpoint(const QUrl &url);

    // Every call completes with the decoded body (map, list, text, number; null for an empty body).
    static QCoro::Task<QJsonValue> get(QString path, QJsonObject query = {});
    // GET base + seg(segment); a refused segment fails the returned call rather than throwing at the caller,
    // so one Message::guard around it covers both.
    static QCoro::Task<QJsonValue> getOne(QString base, QString segment);
    static QCoro::Task<QJsonValue> post(QString path, QJsonObject body = {});
    static QCoro::Task<QJsonValue> put(QString path, QJsonObject body);
    static QCoro::Task<QJsonValue> del(QString path, QJsonObject body = {});
    // A JSON map body sent with its keys in the given order.
    static QCoro::Task<QJsonValue> sendInOrder(QByteArray method, QString path, QList<QPair<QString, QJsonValue>> body);
    static QCoro::Task<QJsonValue> upload(QByteArray bytes, QString contentType);
    // The stream and the cancel handle must outlive the call.
    static QCoro::Task<QJsonValue> uploadStream(QString path, QIODevice *stream, qint64 length, QString contentType,
                                                Progress onProgress = {}, ApiCancel *cancel = nullptr);

    static QString successMessage(const QJsonValue &reply, const QString &fallback = {});

    // One path segment taken from data (ids, usernames, tokens), percent-encoded. Throws ApiException for an
    // empty, "." or ".." segment, so such a path never reaches the service.
    static QString seg(const QString &value);
    static QString seg(const QJsonValue &value); // a text or a number's integer digits
    static QString seg(qint64 value);

    static QCoro::Task<QJsonValue> _send(QByteArray method, QString path, Body body = {}, QJsonObject query = {},
                                         QString contentType = {}, qint64 length = -1, Progress onProgress = {},
                                         ApiCancel *cancel = nullptr);
    static QList<Header> _headers();
    static QNetworkAccessManager &_client();

    // The texts of the fixed failures, in the current language.
    static QString defaultMessage();
    static QString offlineMessage();
    static QString cancelledMessage();

    // A reply body as Api hands it on: JSON of any kind, else the text, null when empty.
    static QJsonValue decode(const QByteArray &raw);
};
