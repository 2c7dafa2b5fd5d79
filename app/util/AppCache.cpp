#include "util/AppCache.h"

#include "util/DiskCache.h"
#include "util/FileCache.h"
#include "util/VideoCache.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

namespace {

// An empty path would be the working directory: never list or delete there.
bool usable(const std::optional<QString> &folder)
{
    return folder && !folder->isEmpty() && QDir::isAbsolutePath(*folder) && QFileInfo::exists(*folder);
}

qint64 folderBytes(const std::optional<QString> &folder)
{
    qint64 total = 0;
    if (!usable(folder))
        return 0;
    for (const QFileInfo &fi : QDir(*folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        total += fi.size();
    return total;
}

void clearFolder(const std::optional<QString> &folder)
{
    if (!usable(folder))
        return;
    for (const QFileInfo &fi : QDir(*folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (!DiskCache::writing(fi.absoluteFilePath()))
            QFile::remove(fi.absoluteFilePath());
    }
}

} // namespace

QCoro::Task<qint64> AppCache::size()
{
    const std::optional<QString> videos = co_await VideoCache::folder();
    const std::optional<QString> pictures = co_await PictureCache::folder();
    // Listing thousands of files takes longer than a frame: the listing runs on a pool thread.
    QFuture<qint64> counted = QtConcurrent::run([videos, pictures] { return folderBytes(videos) + folderBytes(pictures); });
    const qint64 total = co_await counted;
    co_return total;
}

QCoro::Task<void> AppCache::clear()
{
    const std::optional<QString> videos = co_await VideoCache::folder();
    const std::optional<QString> pictures = co_await PictureCache::folder();
    clearFolder(videos);
    clearFolder(pictures);
    MemoryImages::clear();
}
