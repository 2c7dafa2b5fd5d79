#pragma once
// The disk cache of short-video files (its folder only, for now).
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class VideoCache
{
public:
    // "zomly-videos" in the cache directory, created on first use; none when it cannot be made.
    static QCoro::Task<std::optional<QString>> folder();
};
