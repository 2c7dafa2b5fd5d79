/*
 * Runs one live for a viewer: joins or peeks it over the realtime link, plays its media, keeps the
 * state the screen draws and manages the member's own guest seat. enter() subscribes, waits for
 * the ack, fills the state through joinedRoom() and starts the media in connect(); exit() undoes
 * this, and retry() repeats connect() after a failure. Events pass through handle() to handlers
 * that write the members and repaint. apply() compares what shouldRun() allows with m_listening
 * and enters or exits. After a wait the room may be destroyed or left, so coroutines check it
 * again before touching members.
 */
#include "activity/live/LiveRoom.h"
#include "component/SafeText.h"

#include "Navigator.h"
#include "Routes.h"
#include "component/Battle/Battle.h"
#include "component/GiftFx/GiftAnnounce.h"
#include "component/GiftFx/GiftFx.h"
#include "component/Guests/GuestFeeds.h"
#include "component/Guests/GuestSelf.h"
#include "component/Guests/SpeakingWatch.h"
#include "component/Level/EntryQueue.h"
#include "component/Level/Level.h"
#include "component/LiveExtras/LikeSender.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/Member/Member.h"
#include "component/Report/Report.h"
#include "util/Api.h"
#include "util/BackgroundAudio.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/KeepAwake.h"
#include "util/LiveMedia.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QGuiApplication>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A line of the member's own carries their current club membership.
void keepOwnMembership(std::optional<QJsonObject> &member, const LiveEvent &line, const QString &me)
{
    // An empty own id means there is no signed-in member; without this test it would match a line
    // that has no user id.
    if (me.isEmpty() || line.userId() != me)
        return;
    // A line that carries no membership leaves the known one in place.
    if (auto now = line.member())
        member = std::move(now);
}

LiveRoom::InviteDialog &inviteDialog()
{
    // One dialog serves all rooms. As a function-local static it is built at first use, so it is
    // ready even for a setter that runs during static initialisation.
    static LiveRoom::InviteDialog dialog;
    return dialog;
}

LiveRoom::ViewMaker &viewMaker()
{
    static LiveRoom::ViewMaker make;
    return make;
}

bool isGoneText(const QString &text)
{
    // The comparison is on translated text, so a refusal counts as gone only when its wording
    // equals what I18n::t gives for one of these three.
    return text == I18n::t("Esta live já terminou") || text == I18n::t("O streamer tirou você desta live") ||
           text == I18n::t("Esta live não está disponível para você");
}

QString endedText() { return I18n::t("Esta live já terminou"); }

// A transport failure (no answer from the service) is retried; an answer of the service is a refusal.
bool isRefusal(const ApiException &e) { return e.status != 0; }

QCoro::Task<bool> playGift(QPointer<LiveRoom> room, LiveEventPtr line)
{
    // With sound only, or with the member away, the effect is not started and the result is false.
    if (!room || !line || room->audioOnly() || room->away())
        co_return false;
    auto task = GiftFx::play(room.data(), *line);
    const bool played = co_await std::move(task);
    co_return played;
}

QCoro::Task<void> quietly(QCoro::Task<QJsonValue> call)
{
    // For calls whose result nobody reads: a failure ends here instead of leaving the coroutine as
    // an exception.
    try {
        co_await std::move(call);
    } catch (...) {
    }
}

QCoro::Task<void> quietlyVoid(QCoro::Task<void> call)
{
    try {
        co_await std::move(call);
    } catch (...) {
    }
}

// Releases a seat object on a later turn: it may be the caller of the code that drops it.
void releaseLater(std::shared_ptr<GuestSelf> self)
{
    if (!self)
        return;
    // The queued lambda holds its own reference, so the seat outlives the current call stack. Its
    // context is the application and not the room, which lets this work from the room's destructor
    // too.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self] { Q_UNUSED(self); }, Qt::QueuedConnection);
}

} // namespace

LiveRoom::LiveRoom(LiveRoomParams params, QWidget *parent) : UiView(parent), m_params(std::move(params))
{
    // Outside a preview the room counts as entered from the start, so enter() joins; a preview
    // peeks until join() is called.
    m_entered = !m_params.preview;
    // The number of covers at construction is the room's own level. The page that holds it must
    // have been counted by then, or its cover would look like one lying above the room.
    m_level = LiveFocus::covers();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (viewMaker())
        m_view = viewMaker()(this);

    m_viewers = Json::integer(live(), u"viewers", 0);
    QObject::connect(&LiveFocus::instance(), &LiveFocus::coversChanged, this, [this] { apply(); });
    QObject::connect(&LiveFocus::instance(), &LiveFocus::audioOnlyChanged, this, [this] { apply(); });
    QObject::connect(&LiveFocus::instance(), &LiveFocus::liveOpenedChanged, this, [this] { onOtherLive(); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState s) { lifecycle(s); });
    // The service back after an outage longer than the retries: watch again rather than stay dark.
    QObject::connect(&Realtime::link(), &RealtimeLink::changed, this, [this](bool up) {
        if (up && shown() && m_listening && !m_ended && !m_error && m_attempts >= kMaxRetries) {
            // Back to zero, so that a new failure gets the full number of retries again.
            m_attempts = 0;
            connect();
        }
    });
    speaking().start();
    // A room built inactive stays idle here; apply() enters it once setParams() makes it active.
    if (shouldRun())
        enter();
    loadFollow();
    syncChrome();
}

LiveRoom::~LiveRoom()
{
    LiveFocus::setInside(this, false);
    KeepAwake::release(this);
    Message::onLive(this, false);
    // Cut before exit(), so that LiveFocus changes from here on no longer call apply() on a room
    // being destroyed.
    QObject::disconnect(&LiveFocus::instance(), nullptr, this, nullptr);
    LiveFocus::forgetRoute(m_level, this);
    if (auto *app = QCoreApplication::instance())
        QObject::disconnect(app, nullptr, this, nullptr);
    // From here shown() is false and mine() gives nothing, so a repaint() or an event that arrives
    // during the teardown stops at once.
    m_disposed = true;
    // Must come before the companions are disposed of, because exit() still flushes the likes and
    // clears the feeds.
    exit();
    if (m_gifts)
        m_gifts->dispose();
    if (m_entries)
        m_entries->dispose();
    if (m_likeSender)
        m_likeSender->dispose();
    if (m_feeds)
        m_feeds->dispose();
    if (m_speaking)
        m_speaking->dispose();
    // exit() has already let go of the seat if the room was listening; this covers the case where
    // it returned early.
    releaseLater(std::move(m_guestSelf));
    GiftFx::stop(this);
}

void LiveRoom::setInviteDialog(InviteDialog dialog) { inviteDialog() = std::move(dialog); }

void LiveRoom::setViewMaker(ViewMaker make) { viewMaker() = std::move(make); }

// ---- derived values ----

QString LiveRoom::liveId() const { return LiveParts::textOf(live().value(u"id")).value_or(QString()); }

QString LiveRoom::myId() const
{
    const auto &user = Session::instance().user;
    return user ? LiveParts::textOf(user->value(u"id")).value_or(QString()) : QString();
}

QJsonObject LiveRoom::streamer() const { return Json::map(live(), u"streamer"); }

QString LiveRoom::streamerId() const { return LiveParts::textOf(streamer().value(u"id")).value_or(QString()); }

bool LiveRoom::isMe() const
{
    // Two missing ids would compare equal, so an empty own id is ruled out first.
    const QString me = myId();
    return !me.isEmpty() && me == streamerId();
}

// A page above this one raises the count past the level: with m_level 1, covers() of 1 lets the
// room run, and 2 stops it until that page is gone.
bool LiveRoom::shouldRun() const { return active() && LiveFocus::covers() <= m_level && !m_trayStopped; }

// A member who holds a seat while away gets sound only as well, whatever LiveFocus says for this
// level.
bool LiveRoom::audioOnly() const { return LiveFocus::audioOnlyAt(m_level) || m_away; }

bool LiveRoom::shown() const { return !m_disposed && Ui::mounted(this); }

// The filter in front of most handlers: no value means the event is not for this live, or the room
// is being destroyed, and the handler must ignore it.
std::optional<QJsonObject> LiveRoom::mine(const QJsonValue &payload) const
{
    if (m_disposed)
        return std::nullopt;
    return LiveEvents::mine(payload, liveId(), this);
}

// ---- companions, made at first use ----

GiftQueue &LiveRoom::gifts()
{
    if (!m_gifts) {
        // playGift() is a coroutine that can outlast the room, so it gets a guarded pointer; the
        // queue itself is a child of the room.
        QPointer<LiveRoom> self(this);
        m_gifts = new GiftQueue(
            [this](const LiveEventPtr &line) {
                m_giftBanner = line;
                repaint();
            },
            [self](LiveEventPtr line) { return playGift(self, std::move(line)); }, this);
    }
    return *m_gifts;
}

EntryQueue &LiveRoom::entries()
{
    if (!m_entries)
        m_entries = new EntryQueue(
            [this](const std::optional<QJsonObject> &entry) {
                m_entryBanner = entry;
                repaint();
            },
            this);
    return *m_entries;
}

LikeSender &LiveRoom::likeSender()
{
    if (!m_likeSender) {
        const QString id = liveId();
        m_likeSender = new LikeSender(
            [id](int count) {
                // A batch while the socket is down is lost: it must not count as sent.
                if (!Realtime::connected())
                    return false;
                Realtime::like(id, count);
                return true;
            },
            this);
    }
    return *m_likeSender;
}

GuestFeeds &LiveRoom::feeds()
{
    if (!m_feeds)
        m_feeds = new GuestFeeds([this] { repaint(); }, this);
    return *m_feeds;
}

SpeakingWatch &LiveRoom::speaking()
{
    if (!m_speaking) {
        // The first callback is true only in an entered room with at least one guest.
        m_speaking = new SpeakingWatch(
            [this] { return m_entered && m_guests && !m_guests->guests.isEmpty(); },
            [this] { return readLevels(QPointer<LiveRoom>(this)); }, [this] { repaint(); }, this);
    }
    return *m_speaking;
}

// The streamer's level from the room's own peer (0 without one), the guests' received levels and,
// on stage, the member's own microphone (0 while it is off or away).
QCoro::Task<QMap<QString, double>> LiveRoom::readLevels(QPointer<LiveRoom> room)
{
    QMap<QString, double> levels;
    if (!room)
        co_return levels;
    const QString host = room->streamerId();
    // This copy keeps the viewer alive through the wait even if exit() drops m_viewer meanwhile.
    std::shared_ptr<LiveViewer> viewer = room->m_viewer;
    double hostLevel = 0;
    if (viewer) {
        auto t = viewer->audioLevel();
        hostLevel = (co_await std::move(t)).value_or(0);
    }
    if (!room)
        co_return levels;
    if (!host.isEmpty())
        levels.insert(host, hostLevel);
    if (room->m_feeds) {
        auto t = room->m_feeds->levels();
        const QMap<QString, double> others = co_await std::move(t);
        if (!room)
            co_return levels;
        for (auto it = others.cbegin(); it != others.cend(); ++it)
            levels.insert(it.key(), it.value());
    }
    std::shared_ptr<GuestSelf> self = room->m_guestSelf;
    const QString me = room->myId();
    if (self && self->publisher() && !me.isEmpty()) {
        QPointer<LivePublisher> pub(self->publisher());
        auto t = pub->audioLevel();
        const double own = co_await std::move(t);
        // The seat may have ended or been replaced during the wait, so its level counts only if it
        // is still the room's seat.
        if (room && room->m_guestSelf == self)
            levels.insert(me, own);
    }
    co_return levels;
}

// ---- view ----

void LiveRoom::repaint()
{
    if (!shown())
        return;
    // The display stays awake, and the way back to this live is offered, exactly while it runs entered.
    const bool running = active() && m_entered && !m_ended;
    KeepAwake::set(this, running);
    // Looked up once and then kept, unless setRoute() gives another; the search stops at the
    // nearest page that holds the room.
    if (!m_route) {
        // Without a route given by the container, the live page that holds the room is it.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (w->inherits("LivePage")) {
                m_route = w;
                break;
            }
    }
    if (running && m_route)
        LiveFocus::liveRoute(m_level, this, m_route,
                             I18n::t("{0} ao vivo", {SafeText::name(streamer().value(u"nickname"))}));
    else
        LiveFocus::forgetRoute(m_level, this);
    emit changed();
}

void LiveRoom::_rebuild() { repaint(); }

void LiveRoom::syncChrome()
{
    const bool isShown = shown();
    // Only a preview that was entered counts as inside; a room on its own page passes false here.
    LiveFocus::setInside(this, preview() && m_entered && active() && isShown);
    // A shown room outside a preview stays on; a preview must also be entered and active.
    bool on = true;
    if (!isShown)
        on = false;
    else if (preview())
        on = m_entered && active();
    Message::onLive(this, on);
}

// ---- subscriptions ----

namespace {

using RoomHandler = void (LiveRoom::*)(const QJsonValue &);

// The handler of each event of LiveEvents::viewerEvents(), in its order.
const RoomHandler *roomHandlers()
{
    static const RoomHandler handlers[] = {
        &LiveRoom::onChat,       &LiveRoom::onGift,          &LiveRoom::onViewers,       &LiveRoom::onEnded,
        &LiveRoom::onKicked,     &LiveRoom::onMuted,         &LiveRoom::onRestart,       &LiveRoom::onFx,
        &LiveRoom::onTop,        &LiveRoom::onEntered,       &LiveRoom::onLevelUp,       &LiveRoom::onMember,
        &LiveRoom::onClub,       &LiveRoom::onMemberTask,    &LiveRoom::onLikes,         &LiveRoom::onPinned,
        &LiveRoom::onGoals,      &LiveRoom::onMod,           &LiveRoom::onBattle,        &LiveRoom::onGuests,
        &LiveRoom::onGuestAccepted, &LiveRoom::onGuestInvite, &LiveRoom::onGuestDeclined, &LiveRoom::onGuestRemoved,
    };
    // handle() uses an event's position in the event list as the index here, so an entry added to
    // that list needs one at the same position in this table. The check stops a change of this
    // table alone from compiling.
    static_assert(std::size(handlers) == 24);
    return handlers;
}

} // namespace

bool LiveRoom::handle(const QString &event, const QJsonValue &payload)
{
    // An event that is not in the list returns false and touches nothing; a known one reaches its
    // handler with the bounded payload.
    const qsizetype i = LiveEvents::viewerEvents().indexOf(event);
    if (i < 0)
        return false;
    const RoomHandler handler = roomHandlers()[i];
    return LiveEvents::guarded(event, [&] { (this->*handler)(LiveEvents::bounded(payload)); });
}

void LiveRoom::subscribe()
{
    // The connection is kept so that unsubscribe() can cut just this one. Those to LiveFocus must
    // survive an exit(), since they are what brings the room back.
    m_blockedConn = QObject::connect(&Report::instance(), &Report::blockedNowChanged, this,
                                     [this](const QStringList &ids) {
                                         LiveEvents::guarded(QStringLiteral("blockedNow"), [&] { onBlockedNow(ids); });
                                     });
    QPointer<LiveRoom> self(this);
    for (const QString &event : LiveEvents::viewerEvents()) {
        const Realtime::HandlerId id = Realtime::on(event, [self, event](const QJsonValue &payload) {
            if (self)
                self->handle(event, payload);
        });
        // The event name is stored beside the id because off() needs both.
        m_subscriptions.emplace_back(event, id);
    }
}

void LiveRoom::unsubscribe()
{
    QObject::disconnect(m_blockedConn);
    for (const auto &[event, id] : m_subscriptions)
        Realtime::off(event, id);
    m_subscriptions.clear();
}

// ---- lifecycle ----

QCoro::Task<void> LiveRoom::enter()
{
    if (m_listening || m_ended)
        co_return;
    // Set before the first wait, so that a second call made meanwhile returns at once.
    m_listening = true;
    // Tells this run from a later one. If exit() and enter() both happen during the wait,
    // m_listening is true again, but the turn has gone from 1 to 2, and the ack of turn 1 is
    // dropped.
    const quint64 turn = ++m_listenTurn;
    // Subscribing ahead of the join means that an event sent right after it already finds its
    // handler.
    subscribe();
    // join() can set m_entered while a peek is waiting. The remembered value shows this, and the
    // ack of the peek is then not read as that of a join.
    const bool asEntered = m_entered;
    if (asEntered) {
        loadGifts();
        if (!audioOnly())
            announce();
    }
    QPointer<LiveRoom> self(this);
    const QString id = liveId();
    QJsonObject ack;
    if (asEntered) {
        auto task = Realtime::join(id, ghost());
        ack = co_await std::move(task);
    } else {
        auto task = Realtime::peek(id);
        ack = co_await std::move(task);
    }
    if (!self || !shown() || !m_listening || turn != m_listenTurn || m_entered != asEntered)
        co_return;
    if (Json::isTrue(ack, u"ok")) {
        LiveEvents::guarded(QStringLiteral("live:join"), [&] { joinedRoom(ack); });
        repaint();
        co_await connect();
        co_return;
    }
    QString text = Json::str(ack, u"msg");
    if (text.isEmpty())
        text = endedText();
    // A preview whose live is gone goes to gone(), which may hand over to the container; any other
    // refusal stays on the room as its error.
    if (!m_entered && isGoneText(text)) {
        gone(text);
    } else {
        m_error = text;
        repaint();
    }
}

void LiveRoom::joinedRoom(const QJsonObject &ack)
{
    // Only the ack of a join fills the room's state; after a peek just the effects at the end are
    // read.
    if (m_entered) {
        // An ack without a count keeps the number taken from the live's record.
        if (auto v = Json::integer(ack.value(u"viewers")))
            m_viewers = *v;
        m_muted = Json::isTrue(ack, u"muted");
        // The ack brings the chat again, so the lines are replaced; appending would show them
        // twice after a second join.
        m_lines.clear();
        for (const QJsonObject &map : Json::maps(Json::list(ack, u"chat")))
            if (LiveEventPtr line = LiveEvent::from(map))
                m_lines.append(line);
        Level::setTop(m_top, ack, [this](qint64 count) { m_topCount = count; });
        if (auto v = Json::integer(ack.value(u"likes")))
            m_likes = *v;
        m_pinned = Json::map(ack.value(u"pinned"));
        m_goals = Json::list(ack, u"goals");
        m_battle = Battle::bounded(Json::map(ack.value(u"battle")));
        m_isMod = Json::isTrue(ack, u"isMod");
        LiveClub::setName(Json::str(ack.value(u"club")));
        m_member = Json::map(ack.value(u"member"));
        std::optional<GuestsState> guests;
        // Read into a local first, which stays empty unless the read completes; assigning it then
        // also clears the guests of an earlier join.
        LiveEvents::guarded(QStringLiteral("live:join guests"), [&] { guests = GuestsState::from(ack.value(u"guests")); });
        m_guests = guests;
        // There is no earlier state to compare with after a join, hence the empty first argument.
        if (m_guests)
            LiveEvents::addSystemLines(m_lines, Guests::guestLines(std::nullopt, *m_guests, myId()));
        m_otherGuests.clear();
        if (m_battle)
            m_otherGuests = Battle::battleOthersGuests(ack.value(u"othersGuests"), ack.value(u"otherGuests"));
        feeds().sync(m_guests, myId());
        // The service still lists the member as a guest, but this room has no seat object to serve
        // that place, so the place is given back.
        if (!m_guestSelf && m_guests && m_guests->of(myId()))
            postLeaveSeat();
    }
    // Effects that are missing or do not read leave m_fx as it was.
    if (auto fx = Json::map(ack.value(u"fx")))
        if (auto read = LiveFxState::fromMap(fx))
            m_fx = *read;
}

QCoro::Task<void> LiveRoom::connect()
{
    QPointer<LiveRoom> self(this);
    // Retries and restarts use the same viewer again; a new one is made only after exit() has
    // given the old one away.
    if (!m_viewer)
        m_viewer = std::make_shared<LiveViewer>();
    std::shared_ptr<LiveViewer> viewer = m_viewer;
    viewer->showVideo(!audioOnly());
    LiveViewer *raw = viewer.get();
    viewer->onVideo = [self] {
        if (self && self->shown()) {
            self->m_ready = true;
            self->repaint();
        }
    };
    if (viewer->renderer)
        viewer->renderer->onResize = [self] {
            if (self)
                self->repaint();
        };
    viewer->onFailed = [self] {
        if (self)
            self->retry();
    };
    // The raw pointer is only compared, never followed: it tells whether the report comes from the
    // room's current viewer or from one that exit() has already dropped.
    viewer->onTrouble = [self, raw](bool trouble) {
        if (!self || !self->shown() || self->m_viewer.get() != raw || trouble == self->m_trouble)
            return;
        self->m_trouble = trouble;
        self->repaint();
    };
    bool failed = false;
    try {
        auto task = viewer->watch(liveId(), !m_entered, ghost());
        co_await std::move(task);
    } catch (const ApiException &e) {
        // The answer would be the same on a second attempt, so a refusal ends here, either as a
        // live that is gone or as the room's error.
        if (isRefusal(e)) {
            if (!self || !shown())
                co_return;
            if (isGoneText(e.message)) {
                gone(e.message);
            } else {
                m_error = e.message;
                repaint();
            }
            co_return;
        }
        failed = true;
    } catch (...) {
        // Only noted here, because C++ does not allow co_await inside a catch handler; the retry
        // follows below.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        co_await retry();
        co_return;
    }
    // A later failure starts again from the shortest wait.
    m_attempts = 0;
    if (shown()) {
        m_error.reset();
        repaint();
    }
}

QCoro::Task<void> LiveRoom::retry()
{
    // The attempt limit is checked before counting, so at most kMaxRetries waits follow one
    // another without a success between them.
    if (!shown() || !m_listening || m_ended || m_attempts >= kMaxRetries)
        co_return;
    ++m_attempts;
    m_ready = false;
    repaint();
    QPointer<LiveRoom> self(this);
    // The wait grows with each attempt: the first passes 2000, the second 4000.
    co_await LiveEvents::wait(m_attempts * 2000);
    // The room may have been left or have ended during the wait, and the media must not open again
    // then.
    if (!self || !shown() || !m_listening || m_ended)
        co_return;
    co_await connect();
}

QCoro::Task<void> LiveRoom::join()
{
    if (m_entered || m_ended)
        co_return;
    // Set before enter() is called below, which reads it to choose between a join and a peek.
    m_entered = true;
    repaint();
    syncChrome();
    // Nothing is running yet, so enter() does the whole job. Otherwise the running peek is turned
    // into a join while its viewer stays.
    if (!m_listening) {
        co_await enter();
        co_return;
    }
    loadGifts();
    if (!audioOnly())
        announce();
    const QString id = liveId();
    // The peek is given up before the join is sent, since the same live is now to be held as
    // entered.
    Realtime::unpeek(id);
    QPointer<LiveRoom> self(this);
    auto task = Realtime::join(id);
    const QJsonObject ack = co_await std::move(task);
    if (!self || !shown() || !m_listening || !m_entered)
        co_return;
    if (!Json::isTrue(ack, u"ok")) {
        const QString msg = Json::str(ack, u"msg");
        m_error = msg.isEmpty() ? endedText() : msg;
        repaint();
        co_return;
    }
    LiveEvents::guarded(QStringLiteral("live:join"), [&] { joinedRoom(ack); });
    repaint();
    std::shared_ptr<LiveViewer> viewer = m_viewer;
    bool counted = false;
    if (viewer) {
        try {
            auto enterTask = viewer->enter();
            counted = co_await std::move(enterTask);
        } catch (...) {
            counted = false;
        }
    }
    // If the viewer could not be turned from preview to entered, by its answer, by a failure or
    // because there is none, connect() watches anew, now as an entered room.
    if (!self || counted)
        co_return;
    if (shown() && m_listening)
        co_await connect();
}

void LiveRoom::exit()
{
    if (!m_listening)
        return;
    // Cleared first, so that coroutines which resume later see that the room was left and stop.
    m_listening = false;
    GiftAnnounce::detach(this);
    unsubscribe();
    // A status without a seat is, for example, a request still waiting for its answer; it is
    // withdrawn as well.
    if (m_guestSelf || m_guestStatus)
        postLeaveSeat();
    if (m_guestSelf)
        m_guestSelf->stop();
    releaseLater(std::move(m_guestSelf));
    m_guestSelf.reset();
    m_guestStatus.reset();
    if (m_feeds)
        m_feeds->clear();
    m_guests.reset();
    m_otherGuests.clear();
    // The likes still held back go out before the room leaves the live.
    likeSender().flush();
    const QString id = liveId();
    // Depends on m_entered, so callers that turn the room back into a preview must call exit()
    // before they clear that flag.
    if (m_entered)
        Realtime::leave(id);
    Realtime::unpeek(id);
    // With m_viewer empty, late reports from the old viewer no longer match the room's current
    // one.
    std::shared_ptr<LiveViewer> old = std::move(m_viewer);
    m_viewer.reset();
    m_ready = false;
    m_trouble = false;
    m_battle.reset();
    quietlyVoid(BackgroundAudio::stop());
    if (old)
        disposeViewer(std::move(old));
}

QCoro::Task<void> LiveRoom::disposeViewer(std::shared_ptr<LiveViewer> viewer)
{
    // The callbacks are taken off before the wait, so a failure reported during disposal cannot
    // start a retry. The pointer is taken by value, which keeps the viewer alive until disposal
    // ends.
    viewer->onVideo = nullptr;
    viewer->onFailed = nullptr;
    viewer->onTrouble = nullptr;
    if (viewer->renderer)
        viewer->renderer->onResize = nullptr;
    try {
        co_await viewer->dispose();
    } catch (...) {
    }
}

QCoro::Task<void> LiveRoom::postLeaveSeat()
{
    // The path is built before the wait and nothing of the room is used after it, so exit() can
    // start this even from the destructor.
    const QString path = QStringLiteral("/live/") + Api::seg(liveId()) + QStringLiteral("/guests/leave");
    co_await quietly(Api::post(path));
}

void LiveRoom::gone(const QString &text)
{
    if (!shown())
        return;
    // A preview with a container leaves the live and lets the container decide what comes next;
    // without one the text stays on the room.
    if (!m_entered && m_params.onGone) {
        exit();
        // Copied because the call may replace m_params or destroy the room; nothing of the room is
        // touched after it.
        const auto onGone = m_params.onGone;
        onGone();
        return;
    }
    // The text selects the state: the one for an ended live sets m_ended, which blocks enter() and
    // retry(), while any other text is an error.
    if (text == endedText())
        m_ended = true;
    else
        m_error = text;
    repaint();
}

void LiveRoom::apply()
{
    if (!shown())
        return;
    // Away means that a seat keeps a covered or sound-only room going. At level 1 with covers() at
    // 2, a room with a seat stays on as away, and one without a seat is left below.
    bool awayNow = false;
    if (m_guestSelf && m_listening && m_entered && active() && !m_trayStopped)
        awayNow = LiveFocus::covers() > m_level || LiveFocus::audioOnlyAt(m_level);
    // Must come before audioOnly() is read, which depends on m_away.
    if (awayNow != m_away)
        setAwayState(awayNow);
    const bool soundOnly = audioOnly();
    if (m_viewer)
        m_viewer->showVideo(!soundOnly);
    if (m_feeds)
        m_feeds->showVideo(!soundOnly);
    // m_quiet holds the last value, so effects are stopped and announcements attached on a change
    // only, not on each call.
    if (soundOnly != m_quiet) {
        m_quiet = soundOnly;
        if (soundOnly) {
            GiftFx::stop(this);
            GiftAnnounce::detach(this);
        } else if (m_listening && m_entered) {
            announce();
        }
        if (m_battle)
            repaint();
    }
    // Coming back is a fresh start, so an old error and the used retries are forgotten.
    if (shouldRun() && !m_listening) {
        m_error.reset();
        m_attempts = 0;
        enter();
    } else if (!shouldRun() && m_listening && !m_away) {
        exit();
        repaint();
    }
}

void LiveRoom::setAwayState(bool away)
{
    m_away = away;
    if (m_guestSelf)
        m_guestSelf->setAway(away);
}

void LiveRoom::setParams(LiveRoomParams params)
{
    // The mark belongs to one live: another id clears it, while a refreshed record of the same
    // live keeps it. The comparison needs the old params, so it precedes the assignment.
    if (LiveParts::textOf(params.live.value(u"id")) != LiveParts::textOf(m_params.live.value(u"id")))
        m_blocked = false;
    m_params = std::move(params);
    apply();
    syncChrome();
    // Follows apply(), so that its exit() still saw the room as entered and sent the leave.
    if (preview() && !active() && m_entered) {
        m_entered = false;
        m_lines.clear();
        m_giftBanner.reset();
        clearTop();
    }
    repaint();
}

void LiveRoom::backToPreview()
{
    // Comes first so that the leave is sent while m_entered is still true; the enter() at the end
    // then peeks.
    exit();
    m_entered = false;
    m_lines.clear();
    m_giftBanner.reset();
    clearTop();
    repaint();
    syncChrome();
    enter();
}

void LiveRoom::clearTop()
{
    m_top.clear();
    m_topCount = 0;
    m_entryBanner.reset();
    if (m_entries)
        m_entries->clear();
    m_pinned.reset();
    m_goals = QJsonArray();
    m_battle.reset();
    m_isMod = false;
    m_member.reset();
}

void LiveRoom::retryNow()
{
    // Trying again would enter the live of a streamer the member has just blocked.
    if (m_blocked)
        return;
    m_error.reset();
    m_attempts = 0;
    // Needed before enter(), which returns at once while m_listening is set.
    exit();
    repaint();
    enter();
}

void LiveRoom::lifecycle(Qt::ApplicationState state)
{
    // An inactive application is neither hidden nor resumed here, so a window that merely loses
    // focus changes nothing.
    const bool hiddenNow = state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
    const bool resumed = state == Qt::ApplicationActive;
    if (m_guestSelf) {
        if (hiddenNow)
            m_guestSelf->setAway(true);
        else if (resumed)
            m_guestSelf->setAway(m_away);
    }
    // Only an entered room that is allowed to run goes on in the background; one lying under
    // another page fails shouldRun().
    if (hiddenNow && m_listening && m_entered && shouldRun()) {
        QPointer<LiveRoom> self(this);
        const QString title = I18n::t("{0} ao vivo", {SafeText::name(streamer().value(u"nickname"))});
        quietlyVoid(BackgroundAudio::start(
            [self] {
                // On the next turn: leaving the live drops this very action from the tray.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self] {
                        if (self)
                            self->stopFromTray();
                    },
                    Qt::QueuedConnection);
            },
            I18n::t("Sair da live"), I18n::t("Ouvindo a live. Toque para voltar."), title));
        return;
    }
    if (resumed) {
        quietlyVoid(BackgroundAudio::stop());
        // The stop from the tray lasts until the application is active again; then apply() enters
        // the live anew.
        if (m_trayStopped) {
            m_trayStopped = false;
            apply();
        }
    }
}

void LiveRoom::stopFromTray()
{
    if (!shown())
        return;
    // Makes shouldRun() false and also keeps apply() from treating the seat as away, so a seat
    // cannot hold the room open.
    m_trayStopped = true;
    if (m_guestSelf)
        m_guestSelf->leave();
    apply();
}

void LiveRoom::onOtherLive()
{
    // Only a room that its seat keeps going in the background has this set; it gives up the seat
    // when another live is opened.
    if (!m_away)
        return;
    m_away = false;
    if (m_guestSelf)
        m_guestSelf->leave();
}

QCoro::Task<void> LiveRoom::startSelf()
{
    // Both the accepted event and the reply to an invite can lead here. m_guestSelf is set before
    // the first wait, so the second call finds it and returns.
    if (m_guestSelf)
        co_return;
    QPointer<LiveRoom> self(this);
    auto gs = std::make_shared<GuestSelf>(
        liveId(),
        [self] {
            if (self)
                self->repaint();
        },
        nullptr);
    // A shared pointer captured in the seat's own callback would keep the seat alive for good, so
    // the callback holds a plain one, used only for comparison.
    GuestSelf *raw = gs.get();
    // Set after construction so the seat can recognise itself when it ends.
    gs->setOnEnd([self, raw](const std::optional<QString> &text) {
        if (!self || !self->shown() || self->m_guestSelf.get() != raw)
            return;
        // This runs inside a callback of the seat itself, so destroying it here would pull the
        // object from under its own code.
        releaseLater(std::move(self->m_guestSelf));
        self->m_guestSelf.reset();
        self->m_guestStatus.reset();
        self->repaint();
        if (text)
            Message::show(self, *text);
        // With the seat gone, a covered room has no more reason to stay on, and apply() leaves it.
        self->apply();
    });
    m_guestSelf = gs;
    m_guestStatus = QStringLiteral("ACCEPTED");
    repaint();
    bool failed = false;
    try {
        auto start = gs->start(m_guests);
        co_await std::move(start);
        // The list of guests may have changed while start() was waiting, so the current one is
        // applied.
        if (self && self->m_guests) {
            auto applyTask = gs->apply(*self->m_guests);
            co_await std::move(applyTask);
        }
    } catch (...) {
        failed = true;
    }
    if (failed) {
        gs->stop();
        // Uses the seat's own live id, as the room may be gone by now. The leave is sent before
        // that check, so the place is given back even if the page was closed.
        const QString path = QStringLiteral("/live/") + Api::seg(gs->liveId()) + QStringLiteral("/guests/leave");
        quietly(Api::post(path));
        if (!self || !shown())
            co_return;
        // Another seat may have taken this one's place during the wait; it is left alone.
        if (m_guestSelf == gs) {
            releaseLater(std::move(m_guestSelf));
            m_guestSelf.reset();
            m_guestStatus.reset();
        }
        repaint();
        Message::show(this,
                      I18n::t("Não conseguimos abrir a câmera e o microfone. Libere o acesso nas configurações do aparelho."),
                      true);
        co_return;
    }
    // No welcome if the seat ended while it was starting.
    if (!self || !shown() || m_guestSelf != gs)
        co_return;
    Message::show(this, m_guests && m_guests->talk() ? I18n::t("Você entrou na conversa.") : I18n::t("Você entrou na janelinha."));
}

QCoro::Task<void> LiveRoom::loadFollow()
{
    // Without a username there is no profile to ask for, and m_following stays as it was; a failed
    // request leaves it alone too.
    const QString username = Json::str(streamer(), u"username");
    if (username.isEmpty())
        co_return;
    QPointer<LiveRoom> self(this);
    QJsonValue reply;
    try {
        auto task = Api::get(QStringLiteral("/user/profile/") + Api::seg(username));
        reply = co_await std::move(task);
    } catch (...) {
        co_return;
    }
    if (!self || !shown())
        co_return;
    const QJsonObject map = reply.toObject();
    // The member's own profile counts as followed.
    m_following = Json::isTrue(map, u"isFollowing") || Json::isTrue(map, u"isMe");
    repaint();
}

void LiveRoom::loadGifts()
{
    quietlyVoid(GiftFx::prefetch());
    [](QPointer<LiveRoom> room) -> QCoro::Task<void> {
        try {
            auto task = GiftCatalog::load();
            co_await std::move(task);
        } catch (...) {
            co_return;
        }
        // The catalogue is kept outside the room, so all that is left to do here is to draw again.
        if (room)
            room->repaint();
    }(QPointer<LiveRoom>(this));
}

void LiveRoom::announce()
{
    QPointer<LiveRoom> self(this);
    const QString id = liveId();
    GiftAnnounce::attach(this, id,
                 [self, id](const QString &other) {
                     // An announcement of this same live needs no new page, and a room no longer
                     // shown must not open one.
                     if (other == id || !self || !self->shown())
                         return;
                     Navigator *nav = Navigator::ofOrRoot(self);
                     // Without a navigator no page is built, as nothing would take it.
                     if (QWidget *page = nav ? Routes::makeLive(other) : nullptr)
                         nav->push(page);
                 },
                 98);
}

// ---- state writers for the screen and the actions ----

void LiveRoom::setClearPage(int page)
{
    if (page == m_clearPage)
        return;
    m_clearPage = page;
    repaint();
}

void LiveRoom::setRoute(QWidget *route)
{
    if (route == m_route)
        return;
    m_route = route;
    repaint();
}

void LiveRoom::setMuted(bool muted)
{
    m_muted = muted;
    repaint();
}

void LiveRoom::setFollowing(std::optional<bool> following)
{
    m_following = following;
    repaint();
}

void LiveRoom::setMember(const std::optional<QJsonObject> &member)
{
    m_member = member;
    repaint();
}

void LiveRoom::setMutedUser(const QString &userId, bool muted)
{
    m_mutedUsers.insert(userId, muted);
    repaint();
}

void LiveRoom::setGuestStatus(const std::optional<QString> &status)
{
    m_guestStatus = status;
    repaint();
}

void LiveRoom::removeLinesOf(const QString &userId, bool keepGifts)
{
    if (userId.isEmpty())
        return;
    // With keepGifts set, a user's chat lines go and the gift lines stay; without it both go.
    m_lines.removeIf([&](const LiveEventPtr &l) { return l && l->userId() == userId && !(keepGifts && l->isGift()); });
    repaint();
}

QCoro::Task<bool> LiveRoom::sendChat(QString text)
{
    QPointer<LiveRoom> self(this);
    auto task = Realtime::chat(liveId(), text);
    const QJsonObject reply = co_await std::move(task);
    const bool ok = Json::isTrue(reply, u"ok");
    // The caller still gets the result when the room is gone; only the room's own state is
    // skipped.
    if (!self || !shown())
        co_return ok;
    // The reply can tell of a mute before any event has brought it.
    if (Json::isTrue(reply, u"muted")) {
        m_muted = true;
        repaint();
    }
    if (!ok) {
        const std::optional<QString> msg = Json::str(reply.value(u"msg"));
        if (msg)
            Message::show(this, *msg, true);
    }
    co_return ok;
}

void LiveRoom::like()
{
    // The like shows at once, ahead of any total from the service; onLikes() later reconciles the
    // two.
    likeSender().add();
    emit heartsBurst(1);
    ++m_likes;
    repaint();
}

// ---- realtime handlers ----

void LiveRoom::addLine(const LiveEventPtr &line)
{
    // A payload that does not read can give an empty line; dropping it here spares the callers the
    // test.
    if (line)
        LiveParts::addLiveEvent(m_lines, line);
}

void LiveRoom::showPlus(const QString &recipient, qint64 coins)
{
    m_plus.show(this, recipient, coins, m_guests, streamerId(), [this] { repaint(); });
}

void LiveRoom::onChat(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map)
        return;
    addLine(LiveEvent::from(*map));
    repaint();
}

void LiveRoom::onGift(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map)
        return;
    const LiveEventPtr line = LiveEvent::from(*map);
    if (!line)
        return;
    // A gift line can also bring the member's own current membership, just as in onMember().
    keepOwnMembership(m_member, *line, myId());
    addLine(line);
    const QString to = line->toId();
    // A gift that names no recipient counts for the streamer.
    showPlus(to.isEmpty() ? streamerId() : to, line->coins());
    repaint();
    gifts().add(line);
}

void LiveRoom::onViewers(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map)
        return;
    if (auto v = Json::integer(map->value(u"viewers"))) {
        m_viewers = *v;
        repaint();
    }
}

// No reason means that the live has ended; a text means that this viewer was turned away. In a
// preview with a container, gone() takes over in both cases.
void LiveRoom::closeOn(const std::optional<QString> &reason)
{
    if (!m_entered && m_params.onGone) {
        gone(reason.value_or(endedText()));
        return;
    }
    if (reason)
        m_error = *reason;
    else
        m_ended = true;
    repaint();
    // exit() leaves m_error and m_ended untouched, so the reason set above remains for the screen.
    exit();
}

void LiveRoom::onEnded(const QJsonValue &p)
{
    if (mine(p))
        closeOn(std::nullopt);
}

void LiveRoom::onKicked(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map)
        return;
    closeOn(Json::isTrue(*map, u"blocked") ? I18n::t("Esta live não está disponível para você")
                                           : I18n::t("O streamer tirou você desta live"));
}

void LiveRoom::onMuted(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map)
        return;
    const bool m = Json::isTrue(*map, u"muted");
    // A repeated event with the same value gives no second notice.
    if (m == m_muted)
        return;
    m_muted = m;
    repaint();
    Message::show(this, m ? I18n::t("O streamer silenciou você nesta live")
                          : I18n::t("O streamer liberou o chat para você de novo"));
}

void LiveRoom::onRestart(const QJsonValue &p)
{
    // An event that arrives after the room was left must not open the media again. While
    // listening, connect() starts a new watch on the present viewer.
    if (!mine(p) || !m_listening)
        return;
    connect();
}

void LiveRoom::onFx(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map)
        return;
    // A state that does not read keeps the one the room has.
    const std::optional<LiveFxState> read = LiveFxState::fromMap(map);
    if (!read)
        return;
    m_fx = *read;
    repaint();
}

void LiveRoom::onTop(const QJsonValue &p)
{
    const auto map = mine(p);
    // A preview has only peeked and holds none of the state that a join fills, so this handler and
    // others like it ignore their events until then.
    if (!map || !m_entered)
        return;
    Level::setTop(m_top, *map, [this](qint64 count) { m_topCount = count; });
    repaint();
}

void LiveRoom::onEntered(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map || !m_entered)
        return;
    entries().add(*map);
}

void LiveRoom::onLevelUp(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map || !m_entered)
        return;
    addLine(LiveEvent::from(*map));
    repaint();
}

void LiveRoom::onMember(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map || !m_entered)
        return;
    const LiveEventPtr line = LiveEvent::from(*map);
    if (!line)
        return;
    keepOwnMembership(m_member, *line, myId());
    addLine(line);
    repaint();
}

void LiveRoom::onClub(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map || !m_entered)
        return;
    LiveClub::setName(Json::str(map->value(u"club")));
}

void LiveRoom::onMemberTask(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map || !m_entered)
        return;
    // An event without membership data keeps the known one; the points are still announced.
    if (auto member = Json::map(map->value(u"member")))
        m_member = member;
    repaint();
    Message::show(this, I18n::t("Tarefa de membro: +{0} pontos", {Json::integer(*map, u"points", 0)}));
}

void LiveRoom::onLikes(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map || !m_entered)
        return;
    const qint64 added = Json::integer(*map, u"added", 0);
    // Clamped before narrowing to int: a negative number counts as 0, and one too large becomes
    // the highest int instead of wrapping.
    const int others = likeSender().othersIn(int(std::clamp<qint64>(added, 0, std::numeric_limits<int>::max())));
    // The room's own likes are counted ahead of the service, so its total may lag: with 105 shown,
    // a total of 103 changes nothing and 110 raises it.
    if (auto total = Json::integer(map->value(u"likes")))
        m_likes = std::max(m_likes, *total);
    repaint();
    // At most 6 hearts for one event: 3 others give 3, and 40 give 6.
    if (others > 0)
        emit heartsBurst(std::min(others, 6));
}

void LiveRoom::onPinned(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map || !m_entered)
        return;
    // Assigned even when empty, so an event can also take the pinned message away.
    m_pinned = Json::map(map->value(u"pinned"));
    repaint();
}

void LiveRoom::onGoals(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map || !m_entered)
        return;
    m_goals = Json::list(*map, u"goals");
    repaint();
}

void LiveRoom::onMod(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map || !m_entered)
        return;
    const bool m = Json::isTrue(*map, u"mod");
    if (m == m_isMod)
        return;
    // A flapping service sends many changes in one burst; building a notice for each held the window. The
    // notice waits for the end of the burst and tells the state it ended in, once, if that is a change.
    if (!m_modNoticeDue) {
        m_modNoticeDue = true;
        // The state before the burst: if it goes from false to true and back to false, both ends
        // are equal and no notice appears.
        const bool before = m_isMod;
        QTimer::singleShot(0, this, [this, before] {
            m_modNoticeDue = false;
            if (m_isMod != before && shown())
                Message::show(this, m_isMod ? I18n::t("Você agora é moderador desta live.")
                                            : I18n::t("Você não é mais moderador desta live."));
        });
    }
    m_isMod = m;
    repaint();
}

void LiveRoom::onBattle(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map || !m_entered)
        return;
    const QString own = liveId();
    // The other lives, the result state and the old battle are all taken before m_battle is
    // overwritten, since the steps below compare old with new.
    const QStringList before = Battle::battleOtherLiveIds(m_battle, own);
    const bool wasResult = m_battle && Json::str(*m_battle, u"status") == u"RESULT";
    const std::optional<QJsonObject> old = m_battle;
    m_battle = Battle::bounded(Json::map(map->value(u"battle")));
    const QStringList others = Battle::battleOtherLiveIds(m_battle, own);
    // keys() returns a list of its own, so removing from the map inside the loop is allowed.
    for (const QString &id : m_otherGuests.keys())
        if (!others.contains(id))
            m_otherGuests.remove(id);
    Battle::battleFrozenLines(m_lines, old, m_battle, *map, own);
    // The result line is added only on the way into the result; a further event with the same
    // status finds wasResult true.
    if (!wasResult)
        Battle::battleResultLine(m_lines, m_battle, own);
    repaint();
    // Guests are fetched only for lives new to the battle: if it had A and now has A and B, only B
    // is loaded.
    for (const QString &id : others)
        if (!before.contains(id))
            loadOtherGuests(id);
}

QCoro::Task<void> LiveRoom::loadOtherGuests(QString otherId)
{
    QPointer<LiveRoom> self(this);
    auto task = LiveEvents::fetchGuests(otherId);
    const std::optional<GuestsState> state = co_await std::move(task);
    // The battle may have changed during the wait, and onBattle() has then already dropped that
    // live; its late answer must not put it back.
    if (!state || !self || !shown() || !Battle::battleOtherLiveIds(m_battle, liveId()).contains(otherId))
        co_return;
    m_otherGuests.insert(otherId, *state);
    repaint();
}

void LiveRoom::onGuests(const QJsonValue &p)
{
    // mine() is not used here, because this event may also concern another live of the current
    // battle.
    if (!p.isObject() || !shown() || !m_entered)
        return;
    const QJsonObject map = p.toObject();
    const QString id = LiveParts::textOf(map.value(u"liveId")).value_or(QString());
    if (id != liveId()) {
        if (!id.isEmpty() && Battle::battleOtherLiveIds(m_battle, liveId()).contains(id)) {
            m_otherGuests.insert(id, GuestsState::fromMap(map));
            repaint();
        }
        return;
    }
    const GuestsState next = GuestsState::fromMap(map);
    // Must run before m_guests is replaced, as the lines come from the difference between the old
    // list and the new one.
    LiveEvents::addSystemLines(m_lines, Guests::guestLines(m_guests, next, myId()));
    m_guests = next;
    repaint();
    feeds().sync(m_guests, myId());
    if (m_guestSelf) {
        // A started seat that the list no longer names has been taken away. One still starting is
        // not ended, since the list may not name it yet.
        if (m_guestSelf->started() && !next.of(myId()))
            m_guestSelf->end();
        else
            m_guestSelf->apply(next);
    }
}

void LiveRoom::onGuestAccepted(const QJsonValue &p)
{
    if (!mine(p) || !m_entered)
        return;
    startSelf();
}

void LiveRoom::onGuestInvite(const QJsonValue &p)
{
    const auto map = mine(p);
    // A member who already holds a seat is not asked again.
    if (!map || !m_entered || m_guestSelf)
        return;
    const auto streamerMap = Json::map(map->value(u"streamer"));
    if (!streamerMap)
        return;
    guestInvite(*streamerMap);
}

QCoro::Task<void> LiveRoom::guestInvite(QJsonObject inviter)
{
    QPointer<LiveRoom> self(this);
    bool accept = false;
    // Without a dialog, or when it fails, the invite is answered with no. The local copy keeps the
    // dialog alive through the wait, even if another one is set.
    if (const InviteDialog dialog = inviteDialog()) {
        try {
            auto task = dialog(this, inviter);
            accept = co_await std::move(task);
        } catch (...) {
            accept = false;
        }
    }
    if (!self || !shown())
        co_return;
    const QString path = QStringLiteral("/live/") + Api::seg(liveId()) + QStringLiteral("/guests/answer");
    // A refusal is posted too, so the service gets an answer either way.
    auto guarded = Message::guard(this, Api::post(path, QJsonObject{{"accept", accept}}));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!self || !shown() || !accept || !reply)
        co_return;
    // With any other status no seat starts here; it can still start later through
    // onGuestAccepted().
    if (Json::str(reply->toObject(), u"status") == u"ACCEPTED")
        co_await startSelf();
}

void LiveRoom::onGuestDeclined(const QJsonValue &p)
{
    if (!mine(p))
        return;
    // Only a request that is still open can be declined; an empty status does not equal the text
    // either, so a late event is ignored.
    if (m_guestStatus != QStringLiteral("REQUESTED"))
        return;
    m_guestStatus.reset();
    repaint();
    Message::show(this, I18n::t("O streamer não aceitou seu pedido agora."));
}

void LiveRoom::onGuestRemoved(const QJsonValue &p)
{
    const auto map = mine(p);
    if (!map)
        return;
    if (m_guestSelf) {
        const QString text = Json::isTrue(*map, u"away") ? I18n::t("Você ficou muito tempo fora da live e saiu da janelinha.")
                                                        : I18n::t("O streamer tirou você da janelinha.");
        // The text is meant for the callback set in startSelf(), which drops the seat and shows
        // it.
        m_guestSelf->end(text);
    }
    if (shown()) {
        // Also clears a status that has no seat behind it, such as a request still open.
        m_guestStatus.reset();
        repaint();
    }
}

void LiveRoom::onBlockedNow(const QStringList &ids)
{
    if (ids.isEmpty() || !shown())
        return;
    // Only the last id of the list is acted on.
    const QString last = ids.last();
    if (!last.isEmpty() && last == streamerId()) {
        leaveBlocked();
        return;
    }
    // The gift lines of a blocked user go as well.
    removeLinesOf(last, false);
}

void LiveRoom::leaveBlocked()
{
    const QString text = I18n::t("{0} foi bloqueado.", {SafeText::name(streamer().value(u"nickname"))});
    if (!m_entered && m_params.onGone) {
        gone(text);
        return;
    }
    m_error = text;
    // Makes retryNow() do nothing until setParams() brings another live.
    m_blocked = true;
    repaint();
    exit();
}
