/*
 * Loads pictures by URL through three layers: decoded images in memory, a disk folder, then the
 * network. CachedImage::picture looks in MemoryImages, then awaits PictureCache::bytes, which
 * shares one runLoad among the callers waiting for the same URL. runLoad reads the disk file, or
 * calls download and store. The tables and flags here are plain statics with no lock, so the code
 * has to run on one thread.
 */
#include "util/FileCache.h"

#include "util/DiskCache.h"
#include "util/SharedResult.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>
#include <algorithm>
#include <coroutine>
#include <memory>

namespace {

const QString kSegment = QStringLiteral("/file/image/");
// Must stay ascending: FileUrl::sized takes the first step that is large enough.
constexpr double kSteps[] = {64, 96, 128, 200, 256, 400, 640, 800, 1080};

using Pending = SharedResult<std::optional<QByteArray>>;

QHash<QString, std::shared_ptr<Pending>> &inFlight()
{
    static QHash<QString, std::shared_ptr<Pending>> table;
    return table;
}

int g_downloads = 0;
bool g_trimming = false;

QCoro::Task<QByteArray> download(QString url)
{
    const QUrl u(url);
    if (!PictureCache::allowed(u))
        throw PictureError(QStringLiteral("Endereço de imagem recusado: ") + url);
    ++g_downloads;
    QNetworkRequest req(u);
    req.setTransferTimeout(40000);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = PictureCache::client().get(req);
    bool tooBig = false;
    // total is -1 while the server gives no length, so the received count is tested as well.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooBig](qint64 got, qint64 total) {
        if (got > PictureCache::maxPictureBytes || total > PictureCache::maxPictureBytes) {
            tooBig = true;
            reply->abort();
        }
    });
    // Connect time-out: nothing heard from the server in 20 seconds.
    DiskCache::abortIfSilent(reply, 20000);
    co_await reply;
    reply->deleteLater();
    // A redirect to another scheme must not reach files or resources either.
    if (!PictureCache::allowed(reply->url()))
        throw PictureError(QStringLiteral("Endereço de imagem recusado: ") + url);
    // Tested before the general failure, because abort() also sets an error on the reply and would
    // hide this message.
    if (tooBig)
        throw PictureError(QStringLiteral("Imagem grande demais: ") + url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400)
        throw PictureError(QStringLiteral("Falha ao baixar a imagem: ") + url);
    co_return reply->readAll();
}

// Writes a part file and commits it to the final name only once every byte is written and flushed;
// a short write is discarded instead. A failed store is not reported, since the caller still has
// the bytes to return.
void store(const QString &folder, const QString &url, const QByteArray &bytes)
{
    const QString target = folder + QLatin1Char('/') + PictureCache::fileName(url);
    const QString part = DiskCache::partOf(target);
    bool ok = false;
    {
        const DiskCache::Writing guard(part);
        QFile f(part);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ok = f.write(bytes) == bytes.size() && f.flush();
            f.close();
        }
        if (ok)
            ok = DiskCache::commit(part, target);
        else
            DiskCache::discard(part);
    }
    if (ok)
        PictureCache::trim(folder);
}

// Leaves a value, nothing or an error in pending. Exceptions are stored, not thrown, so that a
// failure also reaches finish() and the waiting callers.
QCoro::Task<void> runLoad(QString url, std::shared_ptr<Pending> pending)
{
    try {
        const std::optional<QString> folder = co_await PictureCache::folder();
        if (folder) {
            const QString path = *folder + QLatin1Char('/') + PictureCache::fileName(url);
            QFile f(path);
            // ReadWrite would create a missing file, hence the exists() test. The new modification
            // time marks the picture as just used. A file that cannot be opened or read, or is
            // empty, falls through to the download.
            if (f.exists() && f.open(QIODevice::ReadWrite)) {
                f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
                const QByteArray data = f.readAll();
                if (f.error() == QFileDevice::NoError && !data.isEmpty()) {
                    pending->value = data;
                    // Removed before finish(), so a request made by a resumed caller starts a new
                    // load instead of joining this ended one.
                    inFlight().remove(url);
                    pending->finish();
                    co_return;
                }
            }
        }
        const QByteArray body = co_await download(url);
        // An empty body is not stored and leaves the value unset; CachedImage::picture turns that
        // into its empty-picture error.
        if (!body.isEmpty()) {
            if (folder)
                store(*folder, url, body);
            pending->value = body;
        }
    } catch (...) {
        pending->error = std::current_exception();
    }
    inFlight().remove(url);
    pending->finish();
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

} // namespace

// For 150 pixels, "/file/image/a.jpg" becomes "/file/image/200x200/a.jpg". A URL without the
// segment, or with a further slash after it as an already sized one has, comes back unchanged.
QString FileUrl::sized(const QString &url, double pixels)
{
    const qsizetype at = url.indexOf(kSegment);
    if (at < 0)
        return url;
    const qsizetype restAt = at + kSegment.size();
    const QString rest = url.mid(restAt);
    if (rest.contains(QLatin1Char('/')))
        return url;
    for (double s : kSteps) {
        if (s >= pixels) {
            const int n = int(s);
            return url.left(restAt) + QStringLiteral("%1x%1/").arg(n) + rest;
        }
    }
    return url; // beyond the last step, or not a number
}

size_t qHash(const CachedImage &image, size_t seed) { return qHash(image.url(), seed); }

CachedImage FileCache::cachedImage(const QString &url, std::optional<double> pixels)
{
    return CachedImage(pixels ? FileUrl::sized(url, *pixels) : url);
}

std::optional<QImage> CachedImage::peek() const { return MemoryImages::get(m_url); }

QCoro::Task<QImage> CachedImage::load() const
{
    co_return (co_await picture()).image;
}

QCoro::Task<Picture> CachedImage::picture() const
{
    // Copied because the CachedImage may be gone by the time the await resumes.
    const QString url = m_url;
    if (auto hit = MemoryImages::get(url))
        co_return Picture{*hit, {}};
    const std::optional<QByteArray> data = co_await PictureCache::bytes(url);
    if (!data || data->isEmpty())
        throw PictureError(QStringLiteral("Imagem vazia: ") + url);
    // Another caller sharing the same bytes may have decoded them during the wait; its image is
    // reused instead of decoding twice.
    if (auto hit = MemoryImages::get(url))
        co_return Picture{*hit, {}};
    Picture picture = decode(*data, url);
    // An animated picture stays out, because a memory hit returns no animation bytes and would
    // show it as a still.
    if (picture.animation.isEmpty())
        MemoryImages::put(url, picture.image);
    co_return picture;
}

Picture CachedImage::decode(const QByteArray &bytes, const QString &url)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asked before the first read: counting frames may scan the whole file.
    const bool animated = reader.supportsAnimation() && reader.imageCount() > 1;
    Picture picture{reader.read(), {}};
    if (picture.image.isNull())
        throw PictureError(QStringLiteral("Imagem inválida: ") + url);
    if (animated)
        picture.animation = bytes;
    return picture;
}

namespace {
QCache<QString, QImage> &memory()
{
    static QCache<QString, QImage> cache(64 * 1024); // KiB of decoded pixels
    return cache;
}
} // namespace

std::optional<QImage> MemoryImages::get(const QString &url)
{
    if (QImage *img = memory().object(url))
        return *img;
    return std::nullopt;
}

void MemoryImages::put(const QString &url, const QImage &image)
{
    // The cost is in KiB to match the cache limit, and at least 1 so that tiny images count: 1024
    // x 1024 pixels of 4 bytes cost 4096, and 16 of them fill the cache. The cache owns the new
    // object.
    memory().insert(url, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

void MemoryImages::clear() { memory().clear(); }

QNetworkAccessManager &PictureCache::client()
{
    static QNetworkAccessManager *nam = [] {
        auto *n = new QNetworkAccessManager(qApp);
        n->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return n;
    }();
    return *nam;
}

bool PictureCache::allowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopback(url.host());
}

QString PictureCache::fileName(const QString &url) { return DiskCache::fileName(url, QStringLiteral(".img")); }

int PictureCache::downloads() { return g_downloads; }

bool PictureCache::writing(const QString &path) { return DiskCache::writing(path); }

QCoro::Task<std::optional<QString>> PictureCache::folder()
{
    static std::optional<QString> found;
    // Only a found folder is remembered; after a failure the next call tries again.
    if (!found)
        found = cacheFolder(QStringLiteral("zomly-images"));
    co_return std::optional<QString>(found); // a copy: returning the static itself moves it out
}

QCoro::Task<std::optional<QByteArray>> PictureCache::bytes(QString url)
{
    // A named awaiter and result: g++ 12 frees the temporary of `co_return co_await T{...}` while suspended.
    Pending::Awaiter waiting{sharedFor(inFlight(), url, runLoad)};
    std::optional<QByteArray> value = co_await waiting;
    co_return value;
}

void PictureCache::trim(const QString &folder)
{
    if (g_trimming)
        return;
    g_trimming = true;
    // Trimming starts above 150 MiB but goes down to 120, so about 30 MiB of new pictures fit
    // before the next one.
    DiskCache::trim(folder, {QStringLiteral(".img"), capBytes, keepBytes});
    g_trimming = false;
}

QCoro::Task<std::optional<QByteArray>> LocalFile::read(QString path)
{
    QFile f(path);
    if (!f.exists())
        co_return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    co_return f.readAll();
}

QCoro::Task<void> LocalFile::write(QString path, QByteArray bytes)
{
    const QFileInfo fi(path);
    if (!QDir().mkpath(fi.absolutePath()))
        throw std::runtime_error("cannot create folder for " + path.toStdString());
    QSaveFile f(path);
    // QSaveFile replaces the target only in commit(), so a failure in any of these steps leaves
    // the old file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
    co_return;
}
