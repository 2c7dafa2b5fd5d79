#pragma once
// Gift effects: the animation and sound files of the catalog's gifts in one folder on disk, the last few
// animations in memory, and the one effect at a time played over a live screen.
#include "component/Ui/Ui.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class LiveEvent;
class QNetworkAccessManager;

class GiftFx
{
public:
    static constexpr int kMemoryEntries = 4;
    static constexpr int kWaitMs = 3000;
    static constexpr int kPlayCapMs = 30000;
    static constexpr qint64 kMaxFileBytes = 32 << 20; // a larger effect is refused while it streams

    // ---- the cache ----
    // Downloads every effect of the catalog one at a time, then deletes files it no longer names. Concurrent
    // calls share one run; never fails.
    static QCoro::Task<void> prefetch();
    // The gift's animation and sound URLs: the catalog entry's, else the gift map's own; none when empty.
    static std::optional<QString> urlOf(const std::optional<QJsonObject> &gift);
    static std::optional<QString> soundOf(const std::optional<QJsonObject> &gift);

    // "gift-fx" in the application data folder, looked up once (a failure stays a failure).
    static std::optional<QString> _folder();
    static QString _fileName(const QString &url);
    static bool _ready(const QString &url);
    // The file on disk, downloaded when missing; one download per URL, shared. Fails when it fails.
    static QCoro::Task<void> _fetch(QString url);
    // An animation's bytes from memory or disk; none (and a download started) when it is not on disk.
    static QCoro::Task<std::optional<QByteArray>> _bytes(QString url);
    // Deletes the folder's files that none of urls names, except downloads under way.
    static QCoro::Task<void> _cleanup(QSet<QString> urls);
    static bool _onDisk(const QString &url);
    static QStringList _memory();
    static bool _loading(const QString &url);
    static QNetworkAccessManager &_client();

    // ---- playback ----
    // The line's animation is ready now.
    static bool canPlay(const LiveEvent &line);
    // Gives a missing animation up to 3 s (the download goes on after that), then answers as canPlay.
    static QCoro::Task<bool> waitFor(LiveEvent line);
    // Once at start: the sound player "gift-fx". Never fails.
    static QCoro::Task<void> init();
    // Plays the effect over the context's screen: true once it was shown and has ended, false when nothing
    // was shown. A second play ends the first, which still answers true.
    static QCoro::Task<bool> play(QWidget *context, LiveEvent line);
    // Ends the running effect.
    static void stop();
    // Ends the running effect only when it was started on that screen (nothing for a null one).
    static void stop(const QObject *context);
    // True exactly while an effect's overlay is on screen.
    static Flag &showing();
    static QCoro::Task<void> _sound(LiveEvent line);

    // The overlay entry of the running effect, or none (tests read it).
    static QWidget *_entry();

    // For tests: forget what memory and the disk index hold (the files stay) and the player; the timeouts of
    // the download client.
    static void _resetForTests();
    static void setTimeoutsForTests(int connectMs, int receiveMs);
};
