/*
 * Finds out whether a newer build exists, offers it, and downloads, verifies and starts its
 * installer. check() fetches the JSON description and returns it when offers() finds a higher
 * build; show() hands it to the update dialog, and install() takes the same description to fetch
 * the file it names. Both requests use one network manager and pass their address through
 * allowedUrl() first. In install() the order matters: the digest is compared before the file is
 * made executable and started, and the program ends last.
 */
#include "util/DesktopUpdate.h"

#include "util/Prefs.h"
#include "util/WidgetRef.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QUrlQuery>
#include <cmath>

#ifndef ZOMLY_DOWNLOADS_BASE
#define ZOMLY_DOWNLOADS_BASE "https://downloads.zomly.com.br"
#endif
#ifndef ZOMLY_VERSION
#define ZOMLY_VERSION "1.0.0"
#endif
#ifndef ZOMLY_BUILD_NUMBER
#define ZOMLY_BUILD_NUMBER "0"
#endif
#ifndef ZOMLY_STORE_PRODUCT_ID
#define ZOMLY_STORE_PRODUCT_ID "9NZOMLY0000"
#endif

namespace {

// In milliseconds, read when install() builds its request, so a change applies from the next
// download on.
int g_idleTimeoutMs = 60000;
// A count rather than a flag: if two show() calls overlap, dialogShown() stays true until the
// later one ends.
int g_dialogs = 0;

// Empty until setExitHandler() is called; install() then falls back to QCoreApplication::exit().
std::function<void(int)> &exitHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// One manager for the role, alive for the whole program: awaited replies never die with a dialog.
QNetworkAccessManager &network()
{
    static auto *manager = new QNetworkAccessManager;
    return *manager;
}

// https anywhere; http only on the loopback (local runs and tests).
bool allowedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString baseWithoutSlash()
{
    QString base = DesktopUpdate::downloadsBase();
    // Callers add their own slash, so "base//" is cut to "base" first.
    while (base.endsWith('/'))
        base.chop(1);
    return base;
}

} // namespace

bool DesktopUpdate::fromStore()
{
    return false;
}

DesktopUpdate::Version DesktopUpdate::running()
{
    const QString v = QCoreApplication::applicationVersion();
    // "1.0.123+123" has its plus at index 7 and splits into "1.0.123" and "123". Without a plus,
    // or with one in front, the compiled-in version and build are used.
    const qsizetype plus = v.indexOf('+');
    if (plus > 0)
        return {v.left(plus), v.mid(plus + 1)};
    return {QStringLiteral(ZOMLY_VERSION), QStringLiteral(ZOMLY_BUILD_NUMBER)};
}

QString DesktopUpdate::downloadsBase()
{
    const QString env = qEnvironmentVariable("ZOMLY_DOWNLOADS_BASE");
    // A variable that is set but empty counts as unset.
    return env.isEmpty() ? QStringLiteral(ZOMLY_DOWNLOADS_BASE) : env;
}

qint64 DesktopUpdate::buildNumber(const QJsonValue &build)
{
    if (build.isDouble()) {
        const double d = build.toDouble();
        // Whole numbers below 9.0e15 are under 2^53, where a double still holds integers exactly.
        // 124.0 gives 124, while 124.5 gives 0.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        return 0;
    }
    if (build.isString()) {
        bool ok = false;
        // The whole string must be a decimal integer that fits 64 bits: "124" gives 124, "124b"
        // gives 0.
        const qint64 n = build.toString().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// The comparison is strict: running "123", build 124 is offered and 123 is not. An unreadable
// running build counts as 0, so any positive build is offered to it, while a description without a
// usable build also counts as 0 and is not offered to a running build of 0 or more.
bool DesktopUpdate::offers(const QJsonObject &description, const QString &runningBuild)
{
    bool ok = false;
    qint64 current = runningBuild.toLongLong(&ok);
    if (!ok)
        current = 0;
    return current < buildNumber(description.value(QStringLiteral("build")));
}

QCoro::Task<std::optional<QJsonObject>> DesktopUpdate::check(bool throwErrors)
{
    if (fromStore())
        co_return std::nullopt;
    try {
        const Version version = running();
        QUrl url(baseWithoutSlash() + QStringLiteral("/latest-windows.json"));
        // Thrown inside the try, so throwErrors decides whether the caller sees it or gets no
        // result.
        if (!allowedUrl(url))
            throw DesktopUpdateError("downloads base refused");
        QUrlQuery query;
        // The current time makes the address differ from one request to the next, so a cache keyed
        // on the full address does not answer with an old description.
        query.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch()));
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setTransferTimeout(10000);
        // This policy follows redirects but refuses one that leads from https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = network().get(request);
        co_await reply;
        // The reply is deleted when control returns to the event loop. Nothing below suspends, so
        // its status and body can still be read.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
            throw DesktopUpdateError("update check failed");
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        if (!doc.isObject())
            co_return std::nullopt;
        const QJsonObject description = doc.object();
        if (!offers(description, version.build))
            co_return std::nullopt;
        co_return description;
    } catch (...) {
        if (throwErrors)
            throw;
    }
    co_return std::nullopt;
}

DesktopUpdate::Screens DesktopUpdate::screens;

bool DesktopUpdate::dialogShown() { return g_dialogs > 0; }

QCoro::Task<void> DesktopUpdate::show(QWidget *context, QJsonObject description)
{
    WidgetRef ctx(context);
    const Version version = running();
    if (!ctx.visible() || !screens.update)
        co_return;
    // Raised after the last early return, and lowered after a catch-all, so that a dialog that
    // throws cannot leave dialogShown() stuck at true.
    ++g_dialogs;
    try {
        auto task = screens.update(ctx, std::move(description), version.version);
        co_await std::move(task);
    } catch (...) {
    }
    --g_dialogs;
}

QCoro::Task<void> DesktopUpdate::openStore()
{
    // The product id is joined by literal concatenation, so the macro has to be a quoted string.
    QDesktopServices::openUrl(QUrl(QStringLiteral("ms-windows-store://pdp/?productid=" ZOMLY_STORE_PRODUCT_ID)));
    co_return;
}

// Has side effects: it creates the folder and sets its permissions on every call. Build 124 gives
// a path ending in "/updates/zomly-124.exe".
QString DesktopUpdate::installerPath(qint64 build)
{
    // Not the shared temporary folder: another user could swap the file between the check and the start.
    const QString dir = Paths::cache() + QStringLiteral("/updates");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir + QStringLiteral("/zomly-") + QString::number(build) + QStringLiteral(".exe");
}

QCoro::Task<void> DesktopUpdate::install(QJsonObject description, std::function<void(qint64, qint64)> progress)
{
    const qint64 build = buildNumber(description.value(QStringLiteral("build")));
    const QString file = description.value(QStringLiteral("file")).toString();
    // The file name is one path segment of the downloads base, nothing else.
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String("..") || file.contains('/')
        || file.contains('\\'))
        throw DesktopUpdateError("bad installer name");
    // Encoding keeps characters such as '#', '?' and '%' inside the path: "a b#1.exe" becomes
    // "a%20b%231.exe" instead of being cut at the '#'.
    const QUrl url(baseWithoutSlash() + '/' + QString::fromLatin1(QUrl::toPercentEncoding(file)));
    if (!allowedUrl(url))
        throw DesktopUpdateError("installer address refused");

    const QString path = installerPath(build);
    // Shared with the readyRead handler, which holds its own reference to the file.
    auto out = std::make_shared<QFile>(path);
    if (!out->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DesktopUpdateError("cannot write the installer");
    out->setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QNetworkRequest request(url);
    // No limit on the whole download, but one on silence: a stalled transfer ends in an error.
    request.setTransferTimeout(g_idleTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network().get(request);
    bool writeFailed = false;
    // Chunks go to disk as they arrive, so the installer is not collected in memory. A short write
    // is only noted here and raised after the download, since an exception must not leave a slot.
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, out, &writeFailed] {
        const QByteArray chunk = reply->readAll();
        if (out->write(chunk) != chunk.size())
            writeFailed = true;
    });
    if (progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress);
    co_await reply;
    // The handler refers to writeFailed in this coroutine's frame, while the reply outlives the
    // frame through deleteLater(). Disconnecting here keeps a late signal from touching a variable
    // that is gone.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();
    // Picks up bytes still buffered when the reply finished.
    if (reply->isOpen())
        out->write(reply->readAll());
    out->close();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300 || writeFailed)
        throw DesktopUpdateError("download failed");

    // The digest is computed from the file read back from disk, so it covers what was really
    // written and not just what was received.
    QFile in(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!in.open(QIODevice::ReadOnly) || !hash.addData(&in))
        throw DesktopUpdateError("cannot read the installer");
    in.close();
    // toHex() gives lowercase, so the description must carry lowercase hex too. A missing "sha256"
    // reads as an empty string, which cannot equal 64 digits, and the install stops.
    if (QString::fromLatin1(hash.result().toHex()) != description.value(QStringLiteral("sha256")).toString())
        throw DesktopUpdateError("digest mismatch");

    // Execute permission comes only after the digest has matched.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A detached process keeps running after this program ends, which lets the installer outlive
    // it.
    if (!QProcess::startDetached(path, {QStringLiteral("/SILENT"), QStringLiteral("/NORESTART")}))
        throw DesktopUpdateError("cannot start the installer");
    if (exitHandler())
        exitHandler()(0);
    else
        QCoreApplication::exit(0);
}

void DesktopUpdate::setExitHandler(std::function<void(int)> handler)
{
    exitHandler() = std::move(handler);
}

void DesktopUpdate::setIdleTimeoutMs(int ms)
{
    g_idleTimeoutMs = ms;
}
