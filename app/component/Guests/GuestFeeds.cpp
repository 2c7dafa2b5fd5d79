/*
 * Keeps one LiveViewer for each watched guest and reconnects those whose stream was renewed or has
 * failed. sync compares the wanted guests with the present ones and calls _remove or _connect;
 * _connect wires the callbacks and starts watching, and _retry schedules the next _connect after a
 * growing delay. The maps and sets share the user id as key and are cleaned together in _remove.
 * Callbacks and waits can end after their viewer was replaced, so they ask current whether it is
 * still the registered one.
 */
#include "component/Guests/GuestFeeds.h"

#include "util/LiveTimers.h"

#include <QPointer>

namespace {

// The callbacks are cut first, so a viewer that is shutting down can no longer report to the
// feeds. The shared_ptr parameter lives in the coroutine frame and keeps the viewer alive until
// its dispose has ended. Errors stop here because no caller awaits this task.
QCoro::Task<void> disposeFeed(std::shared_ptr<LiveViewer> viewer)
{
    viewer->onVideo = nullptr;
    viewer->onFailed = nullptr;
    viewer->onTrouble = nullptr;
    try {
        co_await viewer->dispose();
    } catch (...) {
    }
}

} // namespace

GuestFeeds::GuestFeeds(std::function<void()> onChanged, QObject *parent) : QObject(parent), m_onChanged(std::move(onChanged)) {}

GuestFeeds::~GuestFeeds()
{
    // Emptied before dispose, since _remove would otherwise call into an owner that may itself be
    // under destruction.
    m_onChanged = nullptr;
    dispose();
}

void GuestFeeds::changed()
{
    if (m_onChanged)
        m_onChanged();
}

// The id alone is not enough: after a reconnect it leads to a new viewer, and a late callback of
// the old one must not change the new one's state.
bool GuestFeeds::current(const QString &userId, const LiveViewer *viewer) const
{
    if (m_disposed)
        return false;
    auto it = m_viewers.find(userId);
    return it != m_viewers.end() && it->get() == viewer;
}

void GuestFeeds::sync(const std::optional<GuestsState> &state, const std::optional<QString> &skip)
{
    if (m_disposed)
        return;
    if (!state) {
        clear();
        return;
    }
    // A viewer watches one live, so a new liveId drops them all before the comparison below, even
    // for a guest present in both.
    if (!m_liveId || state->liveId != *m_liveId) {
        clear();
        m_liveId = state->liveId;
    }
    // A later entry of the same guest overrides an earlier one; record order is kept for connecting.
    QMap<QString, qint64> wanted;
    QStringList order;
    for (const GuestInfo &g : state->guests) {
        const QString id = g.id();
        if (!g.active() || id.isEmpty() || (skip && id == *skip))
            continue;
        if (!wanted.contains(id))
            order << id;
        wanted.insert(id, g.rev);
    }
    const QStringList have = m_viewers.keys();
    for (const QString &id : have)
        if (!wanted.contains(id))
            _remove(id);
    // A changed rev reconnects with attempt 0 and so with a full set of retries. An equal rev
    // leaves the peer alone, so repeated syncs do not interrupt a running stream.
    for (const QString &id : order)
        if (!m_viewers.contains(id) || m_revs.value(id) != wanted.value(id))
            _connect(id, wanted.value(id), 0);
}

void GuestFeeds::_connect(const QString &userId, qint64 rev, int attempt)
{
    _remove(userId);
    if (!m_liveId || m_disposed)
        return;
    auto viewer = std::make_shared<LiveViewer>(userId);
    viewer->showVideo(m_videoOn);
    m_viewers.insert(userId, viewer);
    m_revs.insert(userId, rev);
    m_attempts.insert(userId, attempt);
    QPointer<GuestFeeds> self(this);
    // Used for comparing addresses. A shared_ptr captured in the viewer's own callbacks would form
    // a cycle and keep it alive.
    LiveViewer *raw = viewer.get();
    viewer->onVideo = [self, userId, raw] {
        if (!self || !self->current(userId, raw))
            return;
        self->m_videoReady.insert(userId);
        self->changed();
    };
    viewer->onTrouble = [self, userId, raw](bool trouble) {
        if (!self || !self->current(userId, raw))
            return;
        const bool had = self->m_troubled.contains(userId);
        if (trouble == had)
            return;
        if (trouble)
            self->m_troubled.insert(userId);
        else
            self->m_troubled.remove(userId);
        self->changed();
    };
    viewer->onFailed = [self, userId, raw, rev, attempt] {
        if (self)
            self->_retry(userId, raw, rev, attempt);
    };
    // The lambda object dies at the end of this statement, and captures would die with it.
    // Parameters are copied into the coroutine frame, so they stay valid after the first
    // suspension.
    [](QPointer<GuestFeeds> feeds, std::shared_ptr<LiveViewer> peer, QString liveId, QString id, qint64 rev,
       int attempt) -> QCoro::Task<void> {
        bool failed = false;
        try {
            auto watch = peer->watch(liveId);
            co_await std::move(watch);
        } catch (...) {
            failed = true;
        }
        if (failed && feeds)
            feeds->_retry(id, peer.get(), rev, attempt);
    }(self, viewer, *m_liveId, userId, rev, attempt);
}

// onFailed and an exception from watch may both arrive for one attempt. The first wait to end
// replaces the viewer, and the second then finds its weak handle expired or no longer current.
void GuestFeeds::_retry(const QString &userId, LiveViewer *viewer, qint64 rev, int attempt)
{
    if (!current(userId, viewer) || attempt >= kRetries)
        return;
    // A weak handle: a replaced peer's address may be reused by a new one before the wait ends.
    std::weak_ptr<LiveViewer> weak = m_viewers.value(userId);
    QPointer<GuestFeeds> self(this);
    // Attempts 0 to 3 wait 2000, 4000, 6000 and 8000 ms; a failure of attempt 4 is not retried.
    LiveEvents::after(this, kRetryStepMs * (attempt + 1), [self, userId, weak, rev, attempt] {
        const std::shared_ptr<LiveViewer> viewer = weak.lock();
        if (self && viewer && self->current(userId, viewer.get()))
            self->_connect(userId, rev, attempt + 1);
    });
}

void GuestFeeds::_remove(const QString &userId)
{
    auto it = m_viewers.find(userId);
    if (it != m_viewers.end()) {
        std::shared_ptr<LiveViewer> viewer = *it;
        m_viewers.erase(it);
        disposeFeed(viewer);
    }
    m_revs.remove(userId);
    m_attempts.remove(userId);
    m_troubled.remove(userId);
    // Comes last, so a listener finds the guest already gone from all maps. The removal returns
    // true only if a picture had been available.
    if (m_videoReady.remove(userId))
        changed();
}

void GuestFeeds::showVideo(bool on)
{
    // Remembered so that viewers connected later start with the same setting.
    m_videoOn = on;
    for (const auto &viewer : std::as_const(m_viewers))
        viewer->showVideo(on);
}

media::VideoRenderer *GuestFeeds::rendererOf(const QString &userId) const
{
    auto it = m_viewers.find(userId);
    if (it == m_viewers.end() || !m_videoReady.contains(userId))
        return nullptr;
    return (*it)->renderer.get();
}

media::VideoRenderer *GuestFeeds::soundOf(const QString &userId) const
{
    auto it = m_viewers.find(userId);
    return it == m_viewers.end() ? nullptr : (*it)->renderer.get();
}

QCoro::Task<QMap<QString, double>> GuestFeeds::levels()
{
    QPointer<GuestFeeds> self(this);
    // A snapshot, because m_viewers may change during each wait below; the shared pointers keep
    // the peers alive meanwhile.
    const QList<QPair<QString, std::shared_ptr<LiveViewer>>> peers = [this] {
        QList<QPair<QString, std::shared_ptr<LiveViewer>>> out;
        for (auto it = m_viewers.cbegin(); it != m_viewers.cend(); ++it)
            out.append({it.key(), it.value()});
        return out;
    }();
    QMap<QString, double> out;
    for (const auto &[id, viewer] : peers) {
        if (!self)
            break;
        std::optional<double> level;
        try {
            auto read = viewer->audioLevel();
            level = co_await std::move(read);
        } catch (...) {
        }
        if (level)
            out.insert(id, *level);
    }
    co_return out;
}

void GuestFeeds::clear()
{
    const QStringList ids = m_viewers.keys();
    for (const QString &id : ids)
        _remove(id);
}

void GuestFeeds::dispose()
{
    // Once the flag below is set, sync, _connect and current refuse to work, so waits still
    // pending end without a reconnect.
    clear();
    m_disposed = true;
}
