/*
 * Keeps one process-wide record of how many screens cover the running lives, at which levels a
 * live keeps its sound, and which route leads back to each. The cover count doubles as the current
 * level: listen and keepLiveOrCover read it to decide where they act. Each change is announced by
 * a signal, and each cover or listen needs its matching uncover or unlisten.
 */
#include "component/LiveParts/LiveFocus.h"

LiveFocus &LiveFocus::instance()
{
    // Allocated and not deleted, so it can still be reached while other static objects are torn
    // down at exit.
    static LiveFocus *self = new LiveFocus;
    return *self;
}

LiveFocus::LiveFocus()
{
    m_insideTimer.setSingleShot(true);
    // A zero interval fires once control is back in the event loop, after the current run of
    // setInside calls; leaving one room and entering another in the same turn emits nothing.
    m_insideTimer.setInterval(0);
    connect(&m_insideTimer, &QTimer::timeout, this, [this] {
        const bool now = !m_rooms.isEmpty();
        if (now == m_inside)
            return;
        m_inside = now;
        emit insideChanged(now);
    });
}

int LiveFocus::cover()
{
    LiveFocus &self = instance();
    const int before = self.m_covers++;
    emit self.coversChanged(self.m_covers);
    return before;
}

int LiveFocus::uncover()
{
    LiveFocus &self = instance();
    if (self.m_covers > 0) {
        --self.m_covers;
        emit self.coversChanged(self.m_covers);
    }
    return self.m_covers;
}

bool LiveFocus::audioOnlyAt(int level) { return instance().m_audioOnly.contains(level); }

void LiveFocus::setAudioOnly(QList<int> levels)
{
    m_audioOnly = std::move(levels);
    emit audioOnlyChanged(m_audioOnly);
}

int LiveFocus::listen()
{
    LiveFocus &self = instance();
    const int level = self.m_covers;
    QList<int> next = self.m_audioOnly;
    // A level may be listed several times, one entry per listener, so unlisten takes back a single
    // entry and the others keep the sound.
    next.append(level);
    self.setAudioOnly(std::move(next));
    return level;
}

void LiveFocus::unlisten(int level)
{
    LiveFocus &self = instance();
    QList<int> next = self.m_audioOnly;
    next.removeOne(level);
    self.setAudioOnly(std::move(next));
}

std::function<void()> LiveFocus::keepLiveOrCover()
{
    if (instance().m_liveRoutes.contains(covers())) {
        const int level = listen();
        // The level is captured because the cover count may have changed by the time the undo
        // runs.
        return [level] { unlisten(level); };
    }
    cover();
    return [] { uncover(); };
}

void LiveFocus::liveRoute(int level, QObject *owner, QWidget *route, const QString &title)
{
    // A later registration at the same level replaces the earlier one; the former owner's
    // forgetRoute then finds another owner and leaves the entry alone.
    instance().m_liveRoutes.insert(level, Entry{owner, owner, Route{route, title}});
}

std::optional<LiveFocus::Route> LiveFocus::liveRouteAt(int level)
{
    const auto &routes = instance().m_liveRoutes;
    const auto it = routes.constFind(level);
    if (it == routes.cend())
        return std::nullopt;
    return it->route;
}

void LiveFocus::forgetRoute(int level, const QObject *owner)
{
    auto &routes = instance().m_liveRoutes;
    const auto it = routes.find(level);
    // A dead owner's address may be reused by a newer object: it must not match.
    if (it != routes.end() && it->ownerId == owner && it->owner)
        routes.erase(it);
}

void LiveFocus::setInside(const QObject *room, bool inside)
{
    LiveFocus &self = instance();
    if (inside)
        self.m_rooms.insert(room);
    else
        self.m_rooms.remove(room);
    if (!self.m_insideTimer.isActive())
        self.m_insideTimer.start();
}

void LiveFocus::raiseLiveOpened()
{
    LiveFocus &self = instance();
    emit self.liveOpenedChanged(++self.m_liveOpened);
}
