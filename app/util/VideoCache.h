#pragma once
// The disk cache of short-video files (its folder only, for now), and the folders of the disk caches.
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// `name` in the cache directory, made when missing; none when it cannot be made.
std::optional<QString> cacheFolder(const QString &name);

class VideoCache
{
public:
    // "zomly-videos" in the cache directory, created on first use; none when it cannot be made.
    static QCoro::Task<std::optional<QString>> folder();
};
