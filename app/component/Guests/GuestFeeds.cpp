#include "component/Guests/GuestFeeds.h"

#include <QPointer>

namespace {

QCoro::Task<void> disposeLater(std::shared_ptr<LiveViewer> viewer)
{
    viewer->onVideo = nullptr;
    viewer->onFailed = nullptr;
    viewer->onTrouble = nullptr;
    try {
        co_await viewer->dispose();
    } catch (...) {
    }
}

QCoro::Task<void> watchGuest(std::shared_ptr<LiveViewer> viewer, QString liveId)
{
    try {
        co_await viewer->watch(liveId);
    } catch (...) {
        // A guest stream that cannot be watched stays without picture until the next record.
    }
}

} // namespace

GuestFeeds::GuestFeeds(std::function<void()> onChanged, QObject *parent) : QObject(parent), m_onChanged(std::move(onChanged)) {}

GuestFeeds::~GuestFeeds() { clear(); }

void GuestFeeds::sync(const std::optional<GuestsState> &state, const std::optional<QString> &skip)
{
    if (m_disposed)
        return;
    if (!state) {
        clear();
        return;
    }
    if (state->liveId != m_liveId) {
        clear();
        m_liveId = state->liveId;
    }
    QMap<QString, qint64> wanted;
    for (const GuestInfo &g : state->guests) {
        const QString id = g.id();
        if (g.active() && !id.isEmpty() && (!skip || id != *skip) && !wanted.contains(id))
            wanted.insert(id, g.rev);
    }
    bool changed = false;
    for (const QString &id : m_feeds.keys()) {
        if (!wanted.contains(id) || wanted.value(id) != m_feeds.value(id).rev) {
            close(id);
            changed = true;
        }
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!m_feeds.contains(it.key())) {
            open(it.key(), it.value());
            changed = true;
        }
    }
    if (changed && m_onChanged)
        m_onChanged();
}

void GuestFeeds::open(const QString &userId, qint64 rev)
{
    auto viewer = std::make_shared<LiveViewer>(userId);
    viewer->showVideo(m_videoOn);
    QPointer<GuestFeeds> self(this);
    LiveViewer *raw = viewer.get();
    viewer->onVideo = [self] {
        if (self && self->m_onChanged)
            self->m_onChanged();
    };
    viewer->onTrouble = [self, userId, raw](bool trouble) {
        if (!self || !self->m_feeds.contains(userId) || self->m_feeds[userId].viewer.get() != raw)
            return;
        self->m_feeds[userId].trouble = trouble;
        if (self->m_onChanged)
            self->m_onChanged();
    };
    m_feeds.insert(userId, Feed{viewer, rev, false, 0});
    watchGuest(viewer, m_liveId);
}

void GuestFeeds::close(const QString &userId)
{
    auto it = m_feeds.find(userId);
    if (it == m_feeds.end())
        return;
    std::shared_ptr<LiveViewer> viewer = it->viewer;
    m_feeds.erase(it);
    disposeLater(viewer);
}

void GuestFeeds::showVideo(bool on)
{
    m_videoOn = on;
    for (const Feed &f : m_feeds)
        f.viewer->showVideo(on);
}

media::VideoRenderer *GuestFeeds::rendererOf(const QString &userId) const
{
    auto it = m_feeds.find(userId);
    return it == m_feeds.end() ? nullptr : it->viewer->renderer.get();
}

bool GuestFeeds::troubled(const QString &userId) const
{
    auto it = m_feeds.find(userId);
    return it != m_feeds.end() && it->trouble;
}

QMap<QString, double> GuestFeeds::levels() const
{
    QMap<QString, double> out;
    for (auto it = m_feeds.cbegin(); it != m_feeds.cend(); ++it)
        out.insert(it.key(), it->level);
    return out;
}

QCoro::Task<void> GuestFeeds::refreshLevels()
{
    QPointer<GuestFeeds> self(this);
    const QStringList ids = m_feeds.keys();
    for (const QString &id : ids) {
        if (!self || !m_feeds.contains(id))
            co_return;
        std::shared_ptr<LiveViewer> viewer = m_feeds.value(id).viewer;
        std::optional<double> level;
        try {
            level = co_await viewer->audioLevel();
        } catch (...) {
        }
        if (!self)
            co_return;
        auto it = m_feeds.find(id);
        if (it != m_feeds.end() && it->viewer == viewer)
            it->level = level.value_or(0);
    }
}

void GuestFeeds::clear()
{
    const QStringList ids = m_feeds.keys();
    for (const QString &id : ids)
        close(id);
}

void GuestFeeds::dispose()
{
    clear();
    m_disposed = true;
}
