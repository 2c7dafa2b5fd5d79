#pragma once
// Receivers of the other guests' streams of a live: one viewer per active guest, renewed with "rev",
// retried after 2, 4, 6 and 8 s.
#include "component/Guests/Guests.h"
#include "util/LiveMedia.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class GuestFeeds : public QObject
{
public:
    static constexpr int kRetries = 4;
    static constexpr int kRetryStepMs = 2000;

    explicit GuestFeeds(std::function<void()> onChanged, QObject *parent = nullptr);
    ~GuestFeeds() override;

    void sync(const std::optional<GuestsState> &state, const std::optional<QString> &skip = std::nullopt);
    void showVideo(bool on);
    // None until the first video track arrived on the guest's current peer.
    media::VideoRenderer *rendererOf(const QString &userId) const;
    // The peer's renderer from its creation: a guest heard without a picture (talk, camera off) never
    // sends a video track, and its sound plays through this renderer all the same.
    media::VideoRenderer *soundOf(const QString &userId) const;
    bool troubled(const QString &userId) const { return m_troubled.contains(userId); }
    bool has(const QString &userId) const { return m_viewers.contains(userId); }
    // The received audio level of every peer that reports one.
    QCoro::Task<QMap<QString, double>> levels();
    void clear();
    void dispose();

    QStringList ids() const { return m_viewers.keys(); }
    // How many times the current peer of a guest was connected since its sync (0 for the first).
    int attemptOf(const QString &userId) const { return m_attempts.value(userId, -1); }

private:
    void _connect(const QString &userId, qint64 rev, int attempt);
    void _retry(const QString &userId, LiveViewer *viewer, qint64 rev, int attempt);
    void _remove(const QString &userId);
    bool current(const QString &userId, const LiveViewer *viewer) const;
    void changed();

    std::function<void()> m_onChanged;
    std::optional<QString> m_liveId;
    QMap<QString, std::shared_ptr<LiveViewer>> m_viewers;
    QMap<QString, qint64> m_revs;
    QMap<QString, int> m_attempts;
    QSet<QString> m_videoReady;
    QSet<QString> m_troubled;
    bool m_videoOn = true;
    bool m_disposed = false;
};
