#include "util/Api.h"

#include "util/I18n.h"
#include "util/Json.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <memory>

ApiException::ApiException(QString message_, QString action_, int status_)
    : message(std::move(message_)), action(std::move(action_)), status(status_), m_what(message.toUtf8())
{
}

void ApiCancel::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

std::optional<QString> Api::securityToken;
std::optional<QString> Api::fcmToken;
QString Api::version;
QString Api::build;
std::function<void(const QString &, const QString &)> Api::onAction;
Api::Timeouts Api::timeouts;

namespace {

std::optional<QUrl> &endpointOverride()
{
    static std::optional<QUrl> url;
    return url;
}

// The service's cookies are not ours to keep: requests carry exactly the headers of _headers().
class NoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

QString queryText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.007199254740992e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

// Raw query text with every key and value percent-encoded, so "&", "=" and "+" in data stay data.
QString encodeQuery(const QJsonObject &query)
{
    QStringList parts;
    for (auto it = query.begin(); it != query.end(); ++it) {
        if (it.value().isNull() || it.value().isUndefined())
            continue;
        parts << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' +
                                     QUrl::toPercentEncoding(queryText(it.value())));
    }
    return parts.join(QLatin1Char('&'));
}

QUrl requestUrl(const QString &path, const QJsonObject &query)
{
    QString base = Api::endpoint().toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString p = path;
    if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    QString text = base + p;
    const QString q = encodeQuery(query);
    if (!q.isEmpty())
        text += (text.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + q;
    return QUrl(text, QUrl::TolerantMode);
}

// Deletes the reply once the coroutine is done with it, whichever way it leaves.
struct ReplyGuard
{
    QNetworkReply *reply;
    ~ReplyGuard()
    {
        reply->disconnect();
        reply->deleteLater();
    }
};

const char *const kCancelled = "zomlyCancelled";

// The body of one request, readable once. Qt sends a request again, POST included, when its connection
// closes before any reply; before it does, it rewinds the body, which this one refuses, so that the call
// fails instead of running twice. A request without a body carries an empty one for the same reason.
class OnceBody : public QIODevice
{
public:
    explicit OnceBody(QByteArray bytes, QObject *parent) : QIODevice(parent), m_bytes(std::move(bytes)), m_size(m_bytes.size())
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // A caller's stream of a known length, read through as it is sent.
    OnceBody(QIODevice *stream, qint64 length, QObject *parent)
        : QIODevice(parent), m_stream(stream), m_streamed(true), m_size(length)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        connect(stream, &QIODevice::readyRead, this, &QIODevice::readyRead);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool reset() override { return false; }
    bool seek(qint64 pos) override { return pos == QIODevice::pos() && QIODevice::seek(pos); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 want = std::min(maxSize, m_size - m_read);
        if (want <= 0)
            return m_read >= m_size ? -1 : 0;
        qint64 n = 0;
        if (m_streamed) {
            // The caller may drop its stream once its call ended (an early reply) while the upload goes on.
            if (!m_stream)
                return -1;
            n = m_stream->read(data, want);
            if (n < 0)
                return -1;
        } else {
            n = want;
            memcpy(data, m_bytes.constData() + m_read, size_t(n));
        }
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    QPointer<QIODevice> m_stream;
    bool m_streamed = false;
    qint64 m_size = 0;
    qint64 m_read = 0;
};

} // namespace

void Api::init()
{
    version = QStringLiteral(ZOMLY_VERSION);
    build = QStringLiteral(ZOMLY_BUILD_NUMBER);
}

QUrl Api::endpoint()
{
    if (endpointOverride())
        return *endpointOverride();
    const QByteArray env = qgetenv("ZOMLY_API_ENDPOINT");
    if (!env.trimmed().isEmpty())
        return QUrl(QString::fromUtf8(env.trimmed()));
    return QUrl(QStringLiteral(ZOMLY_API_ENDPOINT));
}

void Api::setEndpoint(const QUrl &url) { endpointOverride() = url; }

QNetworkAccessManager &Api::_client()
{
    static QPointer<QNetworkAccessManager> client;
    if (!client) {
        client = new QNetworkAccessManager(QCoreApplication::instance());
        client->setCookieJar(new NoCookies(client));
        // A 3xx is an answer like any other outside 2xx: the status rule applies to it.
        client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *client;
}

QString Api::defaultMessage() { return I18n::t(QStringLiteral("Opa, deu um erro inesperado. Tente de novo em instantes.")); }

QString Api::offlineMessage() { return I18n::t(QStringLiteral("Sem conexão com o Zomly. Confira sua internet e tente de novo.")); }

QString Api::cancelledMessage() { return I18n::t(QStringLiteral("Envio cancelado.")); }

QList<Api::Header> Api::_headers()
{
    QList<Header> h;
    h.append(Header("system", "windows"));
    h.append(Header("version", version.toUtf8()));
    h.append(Header("build", build.toUtf8()));
    h.append(Header("model", "windows"));
    if (securityToken)
        h.append(Header("security-token", securityToken->toUtf8()));
    if (fcmToken)
        h.append(Header("fcm-token", fcmToken->toUtf8()));
    h.append(Header("accept-language", I18n::header().toUtf8()));
    return h;
}

QJsonValue Api::decode(const QByteArray &raw)
{
    if (raw.trimmed().isEmpty())
        return QJsonValue();
    // Wrapped in a list so that scalars ("12", "\"ok\"") decode as well.
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson('[' + raw + ']', &err);
    if (err.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1)
        return doc.array().at(0);
    return QString::fromUtf8(raw);
}

QString Api::successMessage(const QJsonValue &reply, const QString &fallback)
{
    if (const auto m = Json::map(reply)) {
        if (const auto s = Json::map(m->value(QStringLiteral("$success")))) {
            if (const auto msg = Json::str(s->value(QStringLiteral("msg"))))
                return *msg;
        }
    }
    if (!fallback.isEmpty())
        return fallback;
    return I18n::t(QStringLiteral("Tudo certo!"));
}

QString Api::seg(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw ApiException(defaultMessage());
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString Api::seg(const QJsonValue &value)
{
    if (value.isString())
        return seg(value.toString());
    if (const auto n = Json::integer(value))
        return seg(*n);
    throw ApiException(defaultMessage());
}

QString Api::seg(qint64 value) { return QString::number(value); }

QCoro::Task<QJsonValue> Api::get(QString path, QJsonObject query)
{
    co_return co_await _send("GET", std::move(path), {}, std::move(query));
}

QCoro::Task<QJsonValue> Api::getOne(QString base, QString segment)
{
    auto call = get(base + seg(segment));
    const QJsonValue v = co_await std::move(call);
    co_return v;
}

QCoro::Task<QJsonValue> Api::post(QString path, QJsonObject body)
{
    co_return co_await _send("POST", std::move(path), std::move(body));
}

QCoro::Task<QJsonValue> Api::put(QString path, QJsonObject body)
{
    co_return co_await _send("PUT", std::move(path), std::move(body));
}

QCoro::Task<QJsonValue> Api::del(QString path, QJsonObject body)
{
    co_return co_await _send("DELETE", std::move(path), std::move(body));
}

QCoro::Task<QJsonValue> Api::upload(QByteArray bytes, QString contentType)
{
    co_return co_await _send("POST", QStringLiteral("/user/me/picture"), std::move(bytes), {}, std::move(contentType));
}

QCoro::Task<QJsonValue> Api::uploadStream(QString path, QIODevice *stream, qint64 length, QString contentType,
                                          Progress onProgress, ApiCancel *cancel)
{
    co_return co_await _send("PUT", std::move(path), stream, {}, std::move(contentType), length, std::move(onProgress),
                             cancel);
}

QCoro::Task<QJsonValue> Api::sendInOrder(QByteArray method, QString path, QList<QPair<QString, QJsonValue>> body)
{
    auto call = _send(std::move(method), std::move(path), Json::ordered(body), {}, QStringLiteral("application/json"));
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

QCoro::Task<QJsonValue> Api::_send(QByteArray method, QString path, Body body, QJsonObject query, QString contentType,
                                   qint64 length, Progress onProgress, ApiCancel *cancel)
{
    QNetworkAccessManager &client = _client();
    QNetworkRequest req(requestUrl(path, query));
    for (const Header &h : _headers())
        req.setRawHeader(h.first, h.second);

    QByteArray bytes;
    QIODevice *stream = nullptr;
    qint64 streamLength = 0;
    bool hasBody = true;
    int receiveMs = timeouts.receiveMs;
    if (const auto *map = std::get_if<QJsonObject>(&body)) {
        bytes = QJsonDocument(*map).toJson(QJsonDocument::Compact);
    } else if (const auto *raw = std::get_if<QByteArray>(&body)) {
        bytes = *raw;
        req.setRawHeader("content-length", QByteArray::number(bytes.size()));
    } else if (auto *const *dev = std::get_if<QIODevice *>(&body)) {
        stream = *dev;
        if (length >= 0) {
            req.setRawHeader("content-length", QByteArray::number(length));
            receiveMs = timeouts.streamReceiveMs;
            streamLength = length;
        } else if (stream && !stream->isSequential()) {
            streamLength = std::max<qint64>(0, stream->size() - stream->pos());
        } else if (stream) {
            // Of unknown length: taken whole, as the network manager would have buffered it anyway.
            bytes = stream->readAll();
            stream = nullptr;
        }
    } else {
        hasBody = false;
    }
    if (hasBody)
        req.setRawHeader("content-type", contentType.isEmpty() ? QByteArray("application/json") : contentType.toUtf8());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (cancel && cancel->isCancelled())
        throw ApiException(cancelledMessage());

    auto *once = stream ? new OnceBody(stream, streamLength, nullptr) : new OnceBody(bytes, nullptr);
    QNetworkReply *reply = client.sendCustomRequest(req, method, once);
    once->setParent(reply);
    ReplyGuard guard{reply};

    // Qt has no separate connect time-out: the connect timer runs until the first sign of life of the
    // connection, then an inactivity timer restarted by every byte in either direction.
    auto *connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    auto *receiveTimer = new QTimer(reply);
    receiveTimer->setSingleShot(true);
    receiveTimer->setInterval(receiveMs);
    QObject::connect(connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(receiveTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    auto alive = [connectTimer, receiveTimer] {
        connectTimer->stop();
        receiveTimer->start();
    };
    QObject::connect(reply, &QNetworkReply::requestSent, reply, alive);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, alive);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, alive);
    // A request with a body reports no requestSent, only its upload progress.
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [alive](qint64 sent, qint64) {
        if (sent > 0)
            alive();
    });
    connectTimer->start(timeouts.connectMs);
    // An empty body reports neither requestSent nor upload progress before the reply: its wait for the
    // reply is counted from the start, beside the connect time-out.
    if (once->size() == 0)
        receiveTimer->start();

    // An exception of the caller's progress callback must not cross Qt's event loop: it ends the transfer and
    // reaches the caller unchanged.
    auto callbackFailure = std::make_shared<std::exception_ptr>();
    if (onProgress) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [onProgress, length, callbackFailure, reply](qint64 sent, qint64 total) {
                             // Qt closes an upload with (0, 0), which is no progress of ours.
                             if ((sent == 0 && total == 0) || *callbackFailure)
                                 return;
                             try {
                                 if (total > 0)
                                     onProgress(double(sent) / double(total));
                                 else if (length >= 1)
                                     onProgress(double(sent) / double(length));
                                 else
                                     onProgress(0);
                             } catch (...) {
                                 *callbackFailure = std::current_exception();
                                 QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                             }
                         });
    }
    if (cancel) {
        // Queued: a cancel from a destructor must not resume this coroutine inside that destructor.
        QObject::connect(cancel, &ApiCancel::cancelled, reply, [reply] { reply->setProperty(kCancelled, true); });
        QObject::connect(cancel, &ApiCancel::cancelled, reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    connectTimer->stop();
    receiveTimer->stop();
    if (*callbackFailure)
        std::rethrow_exception(*callbackFailure);

    // Errors below 200 are the transport's own (refused, closed, time-out, TLS, proxy): even when headers had
    // arrived, the body is incomplete and is not handed on.
    // A connection that closed before any reply ends in a refused resend, without a status: no connection.
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int netError = int(reply->error());
    if (!statusAttr.isValid() || (netError > 0 && netError < 200)) {
        if (reply->property(kCancelled).toBool())
            throw ApiException(cancelledMessage());
        throw ApiException(offlineMessage());
    }
    const int status = statusAttr.toInt();
    const QJsonValue decoded = decode(reply->readAll());
    if (status >= 200 && status <= 299)
        co_return decoded;

    QString message = defaultMessage();
    QString action = QStringLiteral("#MSG");
    if (const auto m = Json::map(decoded)) {
        if (const auto e = Json::map(m->value(QStringLiteral("$error")))) {
            if (const auto msg = Json::str(e->value(QStringLiteral("msg"))))
                message = *msg;
            if (const auto a = Json::str(e->value(QStringLiteral("action"))))
                action = *a;
        }
    }
    if ((action == QLatin1String("#LOGOUT") || action == QLatin1String("#UPGRADE") ||
         action == QLatin1String("#VERIFY")) &&
        onAction) {
        try {
            onAction(action, message);
        } catch (...) {
            // The hook's own failure must not replace the error the caller is owed.
        }
    }
    throw ApiException(message, action, status);
}
