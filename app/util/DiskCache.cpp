/*
 * Holds the file handling shared by download caches: naming, marking files in progress, swapping
 * in finished ones and trimming by age. A download writes to partOf(target) and ends in commit()
 * or discard(). Writing objects register their path in one process-wide set for their lifetime,
 * and trim() skips the paths found there.
 */
#include "util/DiskCache.h"

#include "util/Prefs.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>
#include <algorithm>

std::optional<QString> cacheFolder(const QString &name)
{
    const QString base = Paths::cache();
    // An empty base would otherwise give "/" plus the name, a folder at the root of the file
    // system.
    if (base.isEmpty())
        return std::nullopt;
    const QString path = base + u'/' + name;
    if (!QDir().mkpath(path))
        return std::nullopt;
    return path;
}

namespace DiskCache {

namespace {
// Paths are held once, without a count, so a path should have one Writing at a time.
QSet<QString> &writingNow()
{
    static QSet<QString> set;
    return set;
}
} // namespace

QString fileName(const QString &url, const QString &extension)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex()) + extension;
}

QString partOf(const QString &target) { return target + QStringLiteral(".part"); }

Writing::Writing(QString path) : m_path(std::move(path)) { writingNow().insert(m_path); }

Writing::~Writing() { writingNow().remove(m_path); }

bool writing(const QString &path) { return writingNow().contains(path); }

bool commit(const QString &part, const QString &target)
{
    // QFile::rename() does not overwrite, so an existing target has to go first.
    QFile::remove(target);
    if (QFile::rename(part, target))
        return true;
    QFile::remove(part);
    return false;
}

void discard(const QString &part)
{
    if (QFile::exists(part))
        QFile::remove(part);
}

int trim(const QString &folder, const TrimRule &rule)
{
    // An empty or relative path would be the working directory: never list or delete there.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return 0;
    struct Item
    {
        QString path;
        qint64 size;
        QDateTime used;
    };
    QList<Item> items;
    qint64 total = 0;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        // The lookup compares text, so a Writing must hold the absolute path in the form
        // absoluteFilePath() gives.
        if (!fi.fileName().endsWith(rule.extension) || writing(fi.absoluteFilePath()))
            continue;
        items.append({fi.absoluteFilePath(), fi.size(), fi.lastModified()});
        total += fi.size();
    }
    if (total <= rule.capBytes)
        return 0;
    // Oldest first. With a cap of 100, a keep size of 80 and files of 30 each totalling 120, two
    // are deleted, leaving 60.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.used < b.used; });
    int tried = 0;
    for (const Item &it : items) {
        if (total <= rule.keepBytes)
            break;
        QFile::remove(it.path);
        ++tried;
        total -= it.size;
    }
    return tried;
}

void abortIfSilent(QNetworkReply *reply, int ms)
{
    // Owned by the reply, so it goes away with it. The first headers stop it, so a later stall is
    // not covered.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
    timer->start(ms);
}

} // namespace DiskCache
