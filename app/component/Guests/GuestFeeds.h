#pragma once
// Receivers of the other guests' streams of a live: one viewer per active guest, renewed with "rev".
#include "component/Guests/Guests.h"
#include "util/LiveMedia.h"

#include <QMap>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class GuestFeeds : public QObject
{
public:
    explicit GuestFeeds(std::function<void()> onChanged, QObject *parent = nullptr);
    ~GuestFeeds() override;

    void sync(const std::optional<GuestsState> &state, const std::optional<QString> &skip = std::nullopt);
    void showVideo(bool on);
    media::VideoRenderer *rendererOf(const QString &userId) const;
    bool troubled(const QString &userId) const;
    bool has(const QString &userId) const { return m_feeds.contains(userId); }
    // The last audio level read of each receiver (refreshed by refreshLevels).
    QMap<QString, double> levels() const;
    QCoro::Task<void> refreshLevels();
    void clear();
    void dispose();

    QStringList ids() const { return m_feeds.keys(); }

private:
    struct Feed
    {
        std::shared_ptr<LiveViewer> viewer;
        qint64 rev = 0;
        bool trouble = false;
        double level = 0;
    };
    void open(const QString &userId, qint64 rev);
    void close(const QString &userId);

    std::function<void()> m_onChanged;
    QString m_liveId;
    QMap<QString, Feed> m_feeds;
    bool m_videoOn = true;
    bool m_disposed = false;
};
