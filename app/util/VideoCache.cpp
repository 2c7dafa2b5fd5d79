#include "util/VideoCache.h"

#include "util/Detach.h"
#include "util/FileCache.h"
#include "util/SharedResult.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QCoro/QCoroNetworkReply>
#include <memory>

namespace {

using Pending = SharedResult<std::optional<QString>>;

QHash<QString, std::shared_ptr<Pending>> &runningTable()
{
    static QHash<QString, std::shared_ptr<Pending>> table;
    return table;
}

bool g_trimming = false;

// What the reply's handlers share with the download while bytes arrive.
struct Transfer
{
    QFile file;
    qint64 got = 0;
    bool failed = false;
};

bool success(int status) { return status >= 200 && status < 300; }

QCoro::Task<std::optional<QString>> download(QString url)
{
    std::optional<QString> hit = co_await VideoCache::cached(url);
    if (hit)
        co_return hit;
    const std::optional<QString> folder = co_await VideoCache::folder();
    const QUrl source(url);
    // Only the service's own addresses: a record must not make us read files or other hosts' resources.
    if (!folder || !PictureCache::allowed(source))
        co_return std::nullopt;
    const QString target = *folder + QLatin1Char('/') + VideoCache::fileName(url);
    const QString part = DiskCache::partOf(target);
    const DiskCache::Writing guard(part);
    auto t = std::make_shared<Transfer>();
    t->file.setFileName(part);
    if (!t->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return std::nullopt;

    QNetworkRequest req(source);
    req.setTransferTimeout(VideoCache::transferMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = VideoCache::client().get(req);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &to) {
        if (PictureCache::allowed(to))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    // Aborted from the event loop: an abort inside the reply's own signals can leave it unfinished.
    auto stop = [reply, t] {
        if (t->failed)
            return;
        t->failed = true;
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                if (!reply->isFinished())
                    reply->abort();
            },
            Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Redirects announce themselves here too; only a final status other than 2xx ends the download.
        if (status.isValid() && !success(status.toInt()) && (status.toInt() < 300 || status.toInt() >= 400))
            stop();
        // A body announced above the cap is refused before any of it comes.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > VideoCache::capBytes)
            stop();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [stop](qint64 got, qint64 total) {
        if (got > VideoCache::capBytes || total > VideoCache::capBytes)
            stop();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, t, stop] {
        if (t->failed)
            return;
        const QByteArray bytes = reply->readAll();
        t->got += bytes.size();
        if (t->got > VideoCache::capBytes || t->file.write(bytes) != bytes.size())
            stop();
    });
    // Connect time-out: nothing heard from the server in 20 seconds.
    DiskCache::abortIfSilent(reply, VideoCache::connectMs);

    co_await reply;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = !t->failed && reply->error() == QNetworkReply::NoError && success(status) &&
              PictureCache::allowed(reply->url());
    if (ok) {
        const QByteArray rest = reply->readAll();
        ok = t->got + rest.size() <= VideoCache::capBytes && t->file.write(rest) == rest.size() && t->file.flush();
    }
    t->file.close();
    if (!ok) {
        DiskCache::discard(part);
        co_return std::nullopt;
    }
    if (!DiskCache::commit(part, target))
        co_return std::nullopt;
    // Not awaited: the caller gets its file at once.
    QTimer::singleShot(0, qApp, [] { detach(VideoCache::trim()); });
    co_return target;
}

QCoro::Task<void> run(QString url, std::shared_ptr<Pending> pending)
{
    try {
        pending->value = co_await download(url);
    } catch (...) {
        pending->value = std::nullopt;
    }
    runningTable().remove(url);
    pending->finish();
}

} // namespace

QNetworkAccessManager &VideoCache::client()
{
    static QNetworkAccessManager *nam = new QNetworkAccessManager(qApp);
    return *nam;
}

QString VideoCache::fileName(const QString &url) { return DiskCache::fileName(url, QStringLiteral(".mp4")); }

int VideoCache::running() { return int(runningTable().size()); }

QCoro::Task<std::optional<QString>> VideoCache::folder()
{
    static std::optional<QString> found;
    if (!found)
        found = cacheFolder(QStringLiteral("zomly-videos"));
    co_return std::optional<QString>(found); // a copy: returning the static itself moves it out
}

QCoro::Task<std::optional<QString>> VideoCache::cached(QString url)
{
    if (url.isEmpty())
        co_return std::nullopt;
    const std::optional<QString> dir = co_await folder();
    if (!dir)
        co_return std::nullopt;
    const QString path = *dir + QLatin1Char('/') + fileName(url);
    if (!QFileInfo(path).isFile())
        co_return std::nullopt;
    // The modification time is the last use the trim goes by; failing to set it changes nothing else.
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    co_return path;
}

QCoro::Task<std::optional<QString>> VideoCache::preload(QString url)
{
    if (url.isEmpty())
        co_return std::nullopt;
    Pending::Awaiter waiting{sharedFor(runningTable(), url, run)};
    std::optional<QString> file = co_await waiting;
    co_return file;
}

QCoro::Task<void> VideoCache::trim()
{
    if (g_trimming)
        co_return;
    g_trimming = true;
    const std::optional<QString> dir = co_await folder();
    if (dir)
        DiskCache::trim(*dir, {QStringLiteral(".mp4"), capBytes, keepBytes});
    g_trimming = false;
}
