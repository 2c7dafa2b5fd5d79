#pragma once
// The disk cache of short-video files: the next videos of a feed play from a local copy, and the folder
// stays under a bound by deleting the files used longest ago.
#include "util/DiskCache.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QNetworkAccessManager;

class VideoCache
{
public:
    static constexpr qint64 capBytes = 629145600;  // 600 MiB of videos start a trim
    static constexpr qint64 keepBytes = 503316480; // which leaves at most 480 MiB
    static constexpr int connectMs = 20000;
    static constexpr int transferMs = 60000;

    // The local file of the URL when it is there (its last use becomes now); never downloads.
    static QCoro::Task<std::optional<QString>> cached(QString url);
    // Makes the URL's file local: one download per URL at a time, shared by every caller meanwhile.
    // None for an empty URL, a refused address or a failed download. Callers may ignore the result.
    static QCoro::Task<std::optional<QString>> preload(QString url);
    // "zomly-videos" in the cache directory, created on first use; none when it cannot be made.
    static QCoro::Task<std::optional<QString>> folder();
    // The SHA-1 of the whole URL, query included, and ".mp4".
    static QString fileName(const QString &url);
    // Deletes the oldest videos while the folder holds more than 600 MiB, down to 480 MiB. Runs after
    // every download; one at a time.
    static QCoro::Task<void> trim();
    // Downloads running now, for tests.
    static int running();
    static QNetworkAccessManager &client();
};
