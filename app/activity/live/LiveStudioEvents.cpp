// The live's realtime events as the studio sees them, and the studio's moderation and chat actions.
#include "activity/live/LiveStudioState.h"
#include "component/SafeText.h"
#include "activity/live/StudioSheets.h"
#include "component/GiftFx/GiftAnnounce.h"
#include "component/GiftFx/GiftFx.h"
#include "activity/live/StudioBattle.h"
#include "activity/live/LiveShared.h"
#include "component/Battle/Battle.h"
#include "component/EffectsPanel.h"
#include "component/LiveExtras/Goals.h"
#include "component/LiveParts/LiveSheets.h"
#include "component/Battle/BattleDialogs.h"
#include "component/Guests/GuestDialogs.h"
#include "component/Guests/GuestFeeds.h"
#include "component/Guests/GuestHostSheet.h"
#include "component/Guests/SpeakingWatch.h"
#include "activity/live/LiveEvents.h"
#include "component/Guests/Guests.h"
#include "component/Level/EntryQueue.h"
#include "component/Level/Level.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/Member/Member.h"
#include "component/Member/MembersSheet.h"
#include "component/Report/Report.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/LiveMedia.h"
#include "util/Message.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QTimer>

namespace {

// How long, in milliseconds, a coin mark stays in plus before showPlus() removes it.
constexpr int kPlusMs = 1800;

using Json::kv;
QString tr1(const char *text, const QString &arg) { return I18n::t(QString::fromUtf8(text), QVariantList() << arg); }

QString idText(const QJsonValue &v) { return LiveParts::textOf(v).value_or(QString()); }

// The arguments are taken by value because the coroutine frame must own them: callers pass
// temporaries that are gone before the reply arrives.
QCoro::Task<QJsonValue> liveCall(QString id, QString rest, QJsonObject body)
{
    const QString path = QStringLiteral("/live/") + Api::seg(id) + rest;
    co_return co_await Api::post(path, body);
}

// Adding sends the id in the body, while removing puts it in the path and sends an empty body.
QCoro::Task<QJsonValue> modCall(QString userId, bool on)
{
    if (on)
        co_return co_await Api::post(QStringLiteral("/live/moderators"), kv("UserId", userId));
    const QString path = QStringLiteral("/live/moderators/") + Api::seg(userId);
    co_return co_await Api::del(path, QJsonObject());
}

} // namespace

// ---- subscriptions ----

namespace {

using StudioHandler = void (LiveStudioState::*)(const QJsonValue &);

// The one table behind both the subscriptions and the dispatch. studioEvents() takes its names
// from here in the same order, so a new event needs just a row here and a handler. Level-up and
// member events share onChat because they too become chat lines.
const QList<std::pair<QString, StudioHandler>> &studioHandlers()
{
    static const QList<std::pair<QString, StudioHandler>> handlers = {
        {"live:chat", &LiveStudioState::onChat},
        {"live:gift", &LiveStudioState::onGift},
        {"live:viewers", &LiveStudioState::onViewers},
        {"live:ended", &LiveStudioState::onEnded},
        {"live:top", &LiveStudioState::onTop},
        {"live:entered", &LiveStudioState::onEntered},
        {"live:levelup", &LiveStudioState::onChat},
        {"live:member", &LiveStudioState::onChat},
        {"live:club", &LiveStudioState::onClub},
        {"live:likes", &LiveStudioState::onLikes},
        {"live:pinned", &LiveStudioState::onPinned},
        {"live:goals", &LiveStudioState::onGoals},
        {"live:battle", &LiveStudioState::onBattle},
        {"battle:invite", &LiveStudioState::onBattleInvite},
        {"battle:update", &LiveStudioState::onBattleUpdate},
        {"battle:request", &LiveStudioState::onBattleRequest},
        {"live:guests", &LiveStudioState::onGuests},
        {"live:guestRequests", &LiveStudioState::onGuestRequests},
        {"live:guestDeclined", &LiveStudioState::onGuestDeclined},
    };
    return handlers;
}

} // namespace

const QStringList &LiveStudioState::studioEvents()
{
    static const QStringList events = [] {
        QStringList out;
        for (const auto &[event, handler] : studioHandlers())
            out << event;
        return out;
    }();
    return events;
}

// Finds the handler by the event's position and runs it on the bounded payload inside
// LiveEvents::guarded. An event that is not in the table gives false and touches nothing.
bool LiveStudioState::handle(const QString &event, const QJsonValue &payload)
{
    const qsizetype i = studioEvents().indexOf(event);
    if (i < 0)
        return false;
    // The index is valid in both lists because studioEvents() adds exactly one name per table row.
    const StudioHandler handler = studioHandlers().at(i).second;
    return LiveEvents::guarded(event, [&] { (this->*handler)(LiveEvents::bounded(payload)); });
}

// Does nothing while listeners are registered, so a repeated call cannot make an event arrive
// twice. After unlisten() has emptied the list it can subscribe again.
void LiveStudioState::listen()
{
    if (!m_listeners.isEmpty())
        return;
    detach(GiftFx::prefetch());
    // Big gifts elsewhere show over the studio too, below its top bar; the studio leads nowhere.
    if (studio)
        GiftAnnounce::attach(studio, std::nullopt, {}, 58);
    m_connections << connect(&Report::instance(), &Report::blockedNowChanged, this,
                             [this](const QStringList &ids) { onBlockedNow(ids); });
    QPointer<LiveStudioState> self(this);
    for (const QString &event : studioEvents()) {
        // The callback holds only a QPointer, so an event that comes after the state is gone is
        // dropped. The returned id is kept with the event name because Realtime::off needs both.
        const auto id = Realtime::on(event, [self, event](const QJsonValue &p) {
            if (self)
                self->handle(event, p);
        });
        m_listeners.append({event, id});
    }
}

// Undoes listen(): signal connections, gift announcements, realtime listeners and guest feeds. It
// may be called more than once, since the lists are emptied as it goes.
void LiveStudioState::unlisten()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    GiftAnnounce::detach(studio); // a studio already gone is pruned all the same
    // Read before the list is cleared. It makes sure the live's channel is left only by the call
    // that really ended the listening, and not by a second unlisten().
    const bool wasListening = !m_listeners.isEmpty();
    for (const auto &[event, id] : std::as_const(m_listeners))
        Realtime::off(event, id);
    m_listeners.clear();
    if (m_feeds)
        m_feeds->clear();
    if (wasListening)
        if (const auto id = liveId())
            Realtime::leave(*id);
}

// The gate of most handlers: the payload must be an object, its liveId must equal this live's id
// as text, and the screen must be shown. Before the live has an id nothing passes, so late events
// of another live cannot change this one.
bool LiveStudioState::ours(const QJsonValue &payload) const
{
    const auto id = liveId();
    return payload.isObject() && id && idText(payload.toObject().value(QStringLiteral("liveId"))) == *id && shown();
}

// A null line is accepted and ignored, so callers can pass the result of LiveEvent::from()
// straight in.
void LiveStudioState::addLine(const LiveEventPtr &line)
{
    if (line)
        LiveParts::addLiveEvent(lines, line);
}

// ---- handlers ----

void LiveStudioState::onChat(const QJsonValue &p)
{
    if (!ours(p))
        return;
    addLine(LiveEvent::from(p.toObject()));
    repaint();
}

// One gift feeds three places: the chat lines, the coin mark of whoever received it, and the gift
// queue. If no line can be made from the payload, none of them changes.
void LiveStudioState::onGift(const QJsonValue &p)
{
    if (!ours(p))
        return;
    const LiveEventPtr line = LiveEvent::from(p.toObject());
    if (!line)
        return;
    addLine(line);
    // A gift without a recipient counts for the streamer; otherwise the mark goes to the guest it
    // names.
    const QString to = line->toId();
    showPlus(to.isEmpty() ? myId() : to, line->coins());
    repaint();
    gifts().add(line);
}

// Puts a coin mark on a person's tile, adds the coins to that person's seat and takes the mark
// away after kPlusMs. Zero or negative amounts are ignored.
void LiveStudioState::showPlus(const QString &userId, qint64 coins)
{
    if (coins <= 0)
        return;
    // The number tells whether the mark is still the same one when the wait ends. With gifts to
    // one person at 0 ms (seq 1) and 1000 ms (seq 2), the first wait ends at 1800 ms, finds seq 2
    // and leaves it; the second removes it at 2800 ms.
    const qint64 seq = ++plusSeq;
    plus.insert(userId, GiftPlus{coins, seq});
    LiveEvents::addSeatCoins(guests, userId, myId(), coins);
    QPointer<LiveStudioState> self(this);
    // The lambda captures nothing and takes all it needs as parameters. Captures would vanish with
    // the temporary lambda while the coroutine still sleeps, but parameters live in its frame. The
    // clock is a plain pointer because it outlives the studio.
    [](QPointer<LiveStudioState> self, LiveClock *c, QString userId, qint64 seq) -> QCoro::Task<void> {
        co_await c->sleep(kPlusMs);
        if (self && self->shown() && self->plus.value(userId).seq == seq) {
            self->plus.remove(userId);
            self->repaint();
        }
    }(self, &clock, userId, seq);
}

void LiveStudioState::onViewers(const QJsonValue &p)
{
    if (!ours(p))
        return;
    // A payload without the count gives 0, unlike onLikes(), which keeps the old total.
    viewers = Json::integer(p.toObject(), u"viewers", 0);
    repaint();
}

void LiveStudioState::onEnded(const QJsonValue &p)
{
    if (!ours(p))
        return;
    finished(I18n::t(QStringLiteral("A live foi encerrada.")));
}

void LiveStudioState::onTop(const QJsonValue &p)
{
    if (!ours(p))
        return;
    Level::setTop(top, p.toObject(), [this](qint64 n) { topCount = n; });
    repaint();
}

void LiveStudioState::onEntered(const QJsonValue &p)
{
    if (!ours(p))
        return;
    entries().add(p.toObject());
}

void LiveStudioState::onLikes(const QJsonValue &p)
{
    if (!ours(p))
        return;
    const QJsonObject o = p.toObject();
    // The total is replaced, while hearts grows by what was added. With likes 120 and added 3,
    // likes becomes 120 and hearts goes up by 3; a negative added counts as 0.
    likes = Json::integer(o, u"likes", likes);
    hearts += int(std::max<qint64>(Json::integer(o, u"added", 0), 0));
    repaint();
}

void LiveStudioState::onPinned(const QJsonValue &p)
{
    if (!ours(p))
        return;
    // The payload replaces the pin as a whole, so an event without a pinned object clears it. This
    // is also how pin() and unpin() take effect on the screen.
    pinned = Json::map(p.toObject().value(QStringLiteral("pinned")));
    repaint();
}

void LiveStudioState::onGoals(const QJsonValue &p)
{
    if (!ours(p))
        return;
    goals = Json::list(p.toObject(), u"goals");
    repaint();
}

void LiveStudioState::onClub(const QJsonValue &p)
{
    if (!ours(p))
        return;
    club = Json::str(p.toObject().value(QStringLiteral("club")));
    // The name is kept twice: here for the studio and in LiveClub for whatever reads it from
    // there, so both must change together.
    LiveClub::setName(club);
    repaint();
}

void LiveStudioState::onBattle(const QJsonValue &p)
{
    if (!ours(p))
        return;
    const QJsonObject o = p.toObject();
    const QString own = liveId().value_or(QString());
    // Taken before battle is overwritten. The result line is added only if the previous record was
    // not yet in RESULT, so repeated RESULT events do not write it again.
    const bool wasResult = battle && Json::str(*battle, u"status") == u"RESULT";
    const QStringList before = Battle::battleOtherLiveIds(battle, own);
    // The old record is kept because battleFrozenLines() compares it with the new one to word its
    // chat lines.
    const std::optional<QJsonObject> old = battle;
    battle = Battle::bounded(Json::map(o.value(QStringLiteral("battle"))));
    // Once a battle exists the pending invite has served its purpose. Clearing it here keeps
    // battleLabel() and openBattle() from falling back to a stale invite after the battle ends.
    if (battle)
        invite().reset();
    const QStringList others = Battle::battleOtherLiveIds(battle, own);
    // Forgets the guests of lives that left the battle. erase() returns the next position, so the
    // iterator must not be advanced again in that case.
    for (auto it = otherGuests.begin(); it != otherGuests.end();)
        it = others.contains(it.key()) ? std::next(it) : otherGuests.erase(it);
    Battle::battleFrozenLines(lines, old, battle, o, own);
    if (!wasResult)
        Battle::battleResultLine(lines, battle, own);
    repaint();
    // Guests are fetched only for lives that are new. If the others were A and are now A and B,
    // only B is loaded; A keeps its record and is updated by onGuests().
    for (const QString &other : others)
        if (!before.contains(other))
            loadOtherGuests(other);
    // Dropped from the battle for freezing.
    if (Json::isTrue(o, u"frozen") && !battle)
        frozeOut();
}

QCoro::Task<void> LiveStudioState::loadOtherGuests(QString otherId)
{
    QPointer<LiveStudioState> self(this);
    auto task = LiveEvents::fetchGuests(otherId);
    const std::optional<GuestsState> state = co_await std::move(task);
    // The battle may have changed during the request, so the answer is used only if that live is
    // still in it. The order of the tests matters: self comes before shown(), which would
    // otherwise run on a deleted object.
    if (!state || !self || !shown() || !Battle::battleOtherLiveIds(battle, liveId().value_or(QString())).contains(otherId))
        co_return;
    otherGuests.insert(otherId, *state);
    repaint();
}

// The battle events carry no live id: they are addressed to the streamer and answered while on air.
void LiveStudioState::onBattleInvite(const QJsonValue &p)
{
    if (shown() && onAir() && !ended)
        battles->onBattleInvite(p);
}

void LiveStudioState::onBattleUpdate(const QJsonValue &p)
{
    if (shown() && onAir() && !ended)
        battles->onBattleUpdate(p);
}

void LiveStudioState::onBattleRequest(const QJsonValue &p)
{
    if (shown() && onAir() && !ended)
        battles->onBattleRequest(p);
}

void LiveStudioState::onGuests(const QJsonValue &p)
{
    // ours() cannot be used here, because records of the other lives in the battle are wanted too.
    // The id is matched below against this live and then against those.
    if (!p.isObject() || !shown())
        return;
    const QJsonObject o = p.toObject();
    const QString id = idText(o.value(QStringLiteral("liveId")));
    // A malformed record changes nothing.
    LiveEvents::guarded(QStringLiteral("live:guests"), [&] {
        if (liveId() && id == *liveId()) {
            GuestsState now = GuestsState::fromMap(o);
            // The lines must be worked out before guests is replaced, since they describe the
            // difference between the old and the new record.
            for (const QString &text : Guests::guestLines(guests, now, myId()))
                addLine(LiveEvent::system(text));
            guests = std::move(now);
            repaint();
            // Runs after the new record is stored, so the feeds follow the new guest list and
            // applyTier() reads the new tier.
            feeds().sync(guests);
            applyTier();
        } else if (!id.isEmpty() && Battle::battleOtherLiveIds(battle, liveId().value_or(QString())).contains(id)) {
            otherGuests.insert(id, GuestsState::fromMap(o));
            repaint();
        }
    });
}

void LiveStudioState::applyTier()
{
    // The quality comes from the guests record and is set on the publisher, so nothing happens
    // until both are there.
    if (guests && publisher)
        publisher->setQuality(guests->hostTier, guests->kbps);
}

// Made on first use. unlisten() and readLevels() look at m_feeds directly instead, so that
// clearing or measuring does not create feeds nobody needed.
GuestFeeds &LiveStudioState::feeds()
{
    if (!m_feeds)
        m_feeds = new GuestFeeds(
            [this] {
                if (shown())
                    repaint();
            },
            this);
    return *m_feeds;
}

SpeakingWatch &LiveStudioState::speaking()
{
    // The three callbacks say whether there are guests to watch, deliver the current levels and
    // repaint when the result changes. With no guests on stage the first one answers no.
    if (!m_speaking)
        m_speaking = new SpeakingWatch(
            [this] { return guests && !guests->guests.isEmpty(); },
            [this] { return readLevels(QPointer<LiveStudioState>(this)); },
            [this] {
                if (shown())
                    repaint();
            },
            this);
    return *m_speaking;
}

// The streamer's own microphone (0 while it is off or away) and the guests' received levels.
QCoro::Task<QMap<QString, double>> LiveStudioState::readLevels(QPointer<LiveStudioState> self)
{
    QMap<QString, double> levels;
    if (!self)
        co_return levels;
    const QString me = self->myId();
    if (self->publisher && !me.isEmpty()) {
        QPointer<LivePublisher> pub(self->publisher);
        auto t = pub->audioLevel();
        const double own = co_await std::move(t);
        // The state may be deleted during the wait, so self is tested again before m_feeds is
        // read. In that case the levels gathered so far are returned.
        if (!self)
            co_return levels;
        levels.insert(me, own);
    }
    if (self->m_feeds) {
        auto t = self->m_feeds->levels();
        // Nothing of the state is used after this wait, only the local map, so no further test of
        // self is needed.
        const QMap<QString, double> others = co_await std::move(t);
        for (auto it = others.cbegin(); it != others.cend(); ++it)
            levels.insert(it.key(), it.value());
    }
    co_return levels;
}

void LiveStudioState::onGuestRequests(const QJsonValue &p)
{
    if (!ours(p))
        return;
    // The event brings the whole list, so a new request is noticed by its growth. Going from 1 to
    // 2 entries announces the last one; going from 2 to 1 only repaints.
    const qsizetype before = guestRequests.size();
    guestRequests = Json::maps(Json::list(p.toObject(), u"requests"));
    repaint();
    if (guestRequests.size() > before && !guestRequests.isEmpty()) {
        const QJsonObject user = Json::map(guestRequests.last(), u"user");
        Message::show(studio, I18n::t(QStringLiteral("{0} pediu para entrar na janelinha."),
                                      {SafeText::name(user.value(QStringLiteral("nickname")))}));
    }
}

void LiveStudioState::onGuestDeclined(const QJsonValue &p)
{
    if (!ours(p))
        return;
    const auto user = Json::map(p.toObject().value(QStringLiteral("user")));
    if (user)
        Message::show(studio, I18n::t(QStringLiteral("{0} recusou o convite."),
                                      {SafeText::name(user->value(QStringLiteral("nickname")))}));
}

// Acts on the last id of the list and removes all chat lines of that member, gifts included.
// kick() differs here: it keeps the gift lines.
void LiveStudioState::onBlockedNow(const QStringList &ids)
{
    if (ids.isEmpty() || !shown())
        return;
    const QString last = ids.last();
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const LiveEventPtr &l) { return l->userId() == last; }),
                lines.end());
    repaint();
}

// ---- controls ----

void LiveStudioState::setMedia(std::optional<bool> mic, std::optional<bool> cam)
{
    // An empty optional means that the device stays as it is. The publisher must exist whenever a
    // value is given.
    if (mic)
        publisher->setMic(*mic);
    if (cam)
        publisher->setCamera(*cam);
    repaint();
    const auto id = liveId();
    // Without a live id, or while the live is still starting, only the local devices change and
    // nothing is sent.
    if (!id || starting)
        return;
    // Only the flags that were given are sent: turning the microphone off alone sends mic false
    // and no cam entry, so the camera's state is not touched.
    QJsonObject flags;
    if (mic)
        flags.insert(QStringLiteral("mic"), *mic);
    if (cam)
        flags.insert(QStringLiteral("cam"), *cam);
    sendTell(*id, flags);
}

QCoro::Task<void> LiveStudioState::openGuests()
{
    const auto id = liveId();
    if (!id)
        co_return;
    const std::optional<GuestsState> state = guests;
    QPointer<LiveStudioState> self(this);
    // The sheet can stay open for long, so its callback checks that the state is still there
    // before it opens a profile.
    std::function<void(const QJsonObject &)> onUser = [self](const QJsonObject &user) {
        if (self)
            self->openMini(user);
    };
    auto sheet = GuestHostSheet::open(studio, battle.has_value(), *id, onUser, guestRequests, state);
    co_await std::move(sheet);
}

// Shows the menu for a guest and carries out the choice. The guest record is a copy from the
// moment of the tap, so later events do not alter it while the menu is open.
QCoro::Task<void> LiveStudioState::tapGuest(GuestInfo info)
{
    QPointer<LiveStudioState> self(this);
    const bool talk = guests && guests->talk();
    auto menu = Guests::showHostGuestMenu(studio, info, talk);
    const std::optional<QString> choice = co_await std::move(menu);
    // The live id is read after the menu closes, because the live may have ended meanwhile. A
    // missing choice, state, screen or id ends the action.
    const auto id = self ? self->liveId() : std::nullopt;
    if (!choice || !self || !self->shown() || !id)
        co_return;
    const QString path = QStringLiteral("/live/") + Api::seg(*id);
    if (*choice == u"mic" || *choice == u"cam") {
        const bool mic = *choice == u"mic";
        // Sends the opposite of the host's current setting: with hostMic true the body holds the
        // guest's id and mic false.
        const QJsonObject body = kv("UserId", info.id(), mic ? "mic" : "cam", !(mic ? info.hostMic : info.hostCam));
        // Path and body are parameters and not captures, so they stay alive in the coroutine frame
        // during the request.
        auto call = [](QString path, QJsonObject body) -> QCoro::Task<void> { co_await Api::put(path, body); };
        auto task = call(path + QStringLiteral("/guests/media"), body);
        co_await Message::guard(self->studio, std::move(task));
    } else if (*choice == u"profile") {
        co_await self->openMini(info.user);
    } else if (*choice == u"remove") {
        auto call = [](QString path) -> QCoro::Task<void> { co_await Api::post(path); };
        auto task = call(path + QStringLiteral("/guests/") + Api::seg(info.id()) + QStringLiteral("/remove"));
        co_await Message::guard(self->studio, std::move(task));
    }
}

QCoro::Task<void> LiveStudioState::openViewers()
{
    const auto id = liveId();
    if (!id)
        co_return;
    QPointer<LiveStudioState> self(this);
    // The sheet expects a task in any case, so when the state is gone it gets a finished one that
    // answers false.
    ViewersSheet::OnOpen onOpen = [self](QJsonObject user) {
        return self ? self->openMini(user) : LiveParts::ready(false);
    };
    const LiveModeration mod = moderation();
    auto sheet = ViewersSheet::open(studio, *id, onOpen, mod);
    co_await std::move(sheet);
}

QCoro::Task<void> LiveStudioState::openMembers()
{
    const auto id = liveId();
    if (!id)
        co_return;
    QPointer<QWidget> screen = studio;
    const QJsonObject me = Session::instance().user.value_or(QJsonObject());
    // Guards the screen and not the state, since the purchase page needs nothing but a widget to
    // start from. The purchase is started without being waited for.
    std::function<void()> recharge = [screen] {
        if (screen)
            openBuyCoins(screen);
    };
    auto sheet = MembersSheet::open(studio, *id, recharge, me);
    co_await std::move(sheet);
}

QCoro::Task<void> LiveStudioState::openGoals()
{
    const auto id = liveId();
    if (!id)
        co_return;
    auto sheet = GoalsEditor::open(studio, goals, *id);
    co_await std::move(sheet);
}

QCoro::Task<void> LiveStudioState::openEffects()
{
    QPointer<LiveStudioState> self(this);
    std::function<void()> onChanged = [self] {
        if (self)
            self->applyFx();
    };
    // The panel receives the address of fx, so it works on the state's own copy; onChanged then
    // lets applyFx() redraw and share it.
    auto sheet = EffectsPanel::open(studio, &fx, publisher, onChanged);
    co_await std::move(sheet);
}

QCoro::Task<bool> LiveStudioState::openMini(QJsonObject user)
{
    // The streamer's own profile is not opened from here, and the caller learns this from the
    // false result.
    if (idText(user.value(QStringLiteral("id"))) == myId())
        co_return false;
    const std::optional<LiveModeration> mod = moderation();
    auto shown = MiniProfile::open(studio, liveId().value_or(QString()), user, mod);
    const bool opened = co_await std::move(shown);
    co_return opened;
}

// Bundles the moderation actions for the sheets and profiles that show another member. Those may
// outlive the state, so every callback tests self first and otherwise gives an empty task or
// false.
LiveModeration LiveStudioState::moderation()
{
    QPointer<LiveStudioState> self(this);
    const auto idOf = [](const QJsonObject &u) { return idText(u.value(QStringLiteral("id"))); };
    const auto nickOf = [](const QJsonObject &u) { return Json::str(u, u"nickname"); };
    LiveModeration m;
    // These callbacks are not coroutines themselves: they return the task a member function made,
    // so their captures are not needed once they return. mute() gives an optional result, which
    // awaitDropping() discards to fit the expected type.
    m.mute = [self, idOf, nickOf](QJsonObject u, bool muted) -> QCoro::Task<void> {
        if (!self)
            return LiveParts::nothing();
        return LiveParts::awaitDropping(self->mute(idOf(u), nickOf(u), muted));
    };
    m.kick = [self, idOf, nickOf](QJsonObject u) { return self ? self->kick(idOf(u), nickOf(u)) : LiveParts::ready(false); };
    m.report = [self, idOf, nickOf](QJsonObject u) {
        return self ? Report::showSafety(self->studio, SafeText::name(u.value(u"nickname")), idOf(u), self->liveId())
                    : LiveParts::ready(false);
    };
    m.isMuted = [self](const QJsonObject &u) { return self && self->isMuted(u); };
    m.isMod = [self, idOf](const QJsonObject &u) { return self && self->moderators.contains(idOf(u)); };
    m.setMod = [self, idOf, nickOf](QJsonObject u, bool on) -> QCoro::Task<void> {
        if (!self)
            return LiveParts::nothing();
        return self->setModerator(idOf(u), nickOf(u), on);
    };
    return m;
}

// Decides which look is shared with the viewers, then redraws and sends it. If the publisher has
// baked the filter into the video, none is shared, or viewers would see it applied twice.
// Otherwise the chosen filter's name is sent.
void LiveStudioState::applyFx()
{
    LiveLook &look = LiveLook::instance();
    if (publisher && publisher->baked) {
        fx.filter = QStringLiteral("none"); // already in the video
        detach(look.apply());
    } else {
        fx.filter = look.filter;
    }
    fx.sticker = QStringLiteral("none");
    if (tracker)
        tracker->stop(); // no sticker is shared, so no faces are followed
    if (shown())
        repaint();
    sendFx();
}

void LiveStudioState::sendFx()
{
    const auto id = liveId();
    // fx is sent whole each time, and only once the live has an id and has finished starting.
    // Changes made before that stay in fx.
    if (id && !starting)
        Realtime::fx(*id, fx.toMap());
}

void LiveStudioState::onFaces(const QList<FaceBox> &faces)
{
    if (!shown())
        return;
    fx.faces = faces;
    repaint();
    sendFx();
}

void LiveStudioState::onSlowFx()
{
    LiveSlowNotice &n = LiveLook::instance().slowNotice();
    // While the screen is not shown the notice is left in place, so a later call can still show
    // it.
    if (!shown() || !n.value())
        return;
    // Cleared before the message is shown, so the next call finds it empty and the streamer is
    // told once per notice.
    n.set(std::nullopt);
    Message::show(studio, I18n::t(QStringLiteral(
        "Seu aparelho ficou sem fôlego: deixamos o Suavizar mais leve para a live não travar.")));
}

// ---- moderation ----

QCoro::Task<void> LiveStudioState::loadModerators()
{
    QPointer<LiveStudioState> self(this);
    // Loading is optional for the studio: on an error the set stays as it was and nothing is
    // shown. It is cleared only after a reply has arrived.
    try {
        const QJsonValue reply = co_await Api::get(QStringLiteral("/live/moderators"), QJsonObject());
        if (!self || !self->shown())
            co_return;
        moderators.clear();
        const QList<QJsonObject> rows = Json::maps(Json::list(reply.toObject(), u"rows"));
        for (const QJsonObject &row : rows) {
            const QString id = idText(row.value(QStringLiteral("id")));
            // Rows without an id are skipped, as an empty entry would match any user whose id is
            // missing.
            if (!id.isEmpty())
                moderators.insert(id);
        }
        repaint();
    } catch (...) {
    }
}

// The server is asked first and the local set follows only after a reply, so the menus do not show
// a role that was refused.
QCoro::Task<void> LiveStudioState::setModerator(QString userId, QString nickname, bool on)
{
    QPointer<LiveStudioState> self(this);
    const auto reply = co_await Message::guard(studio, modCall(userId, on));
    if (!reply || !self || !self->shown())
        co_return;
    if (on)
        moderators.insert(userId);
    else
        moderators.remove(userId);
    repaint();
    Message::show(studio, on ? tr1("{0} agora é moderador das suas lives.", nickname)
                             : tr1("{0} não é mais moderador.", nickname));
}

// Returns the new setting when the server took it and nothing when there is no live, the call
// failed or the screen is gone. Callers can thus tell "unmuted" from "not changed".
QCoro::Task<std::optional<bool>> LiveStudioState::mute(QString userId, QString nickname, bool muted)
{
    QPointer<LiveStudioState> self(this);
    const auto id = liveId();
    if (!id)
        co_return std::nullopt;
    const auto reply =
        co_await Message::guard(studio, liveCall(*id, QStringLiteral("/mute"), kv("UserId", userId, "muted", muted)));
    if (!reply || !self || !self->shown())
        co_return std::nullopt;
    // An unmute is stored as false and not removed, because isMuted() must let it outrank the flag
    // in an older user record.
    mutedUsers.insert(userId, muted);
    repaint();
    Message::show(studio, muted ? tr1("{0} não pode mais escrever no chat desta live.", nickname)
                                : tr1("{0} pode escrever no chat de novo.", nickname));
    co_return muted;
}

QCoro::Task<bool> LiveStudioState::kick(QString userId, QString nickname)
{
    QPointer<LiveStudioState> self(this);
    QPointer<QWidget> view = studio;
    const bool yes = co_await Message::confirm(view, I18n::t(QStringLiteral("Tirar da live")),
                                               tr1("{0} sai agora e não entra de novo nesta live.", nickname),
                                               I18n::t(QStringLiteral("Tirar")), true);
    // The question may stay open for a while, so the live id is read again afterwards and the kick
    // goes to the live that is running now.
    if (!yes || !self || !self->shown() || !self->liveId())
        co_return false;
    const auto reply = co_await Message::guard(view, liveCall(*self->liveId(), QStringLiteral("/kick"), kv("UserId", userId)));
    if (!reply || !self || !self->shown())
        co_return false;
    // The member's chat lines go, but gift lines stay, so what was given in this live remains
    // visible.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const LiveEventPtr &l) { return l->userId() == userId && !l->isGift(); }),
                lines.end());
    repaint();
    Message::show(studio, tr1("{0} saiu da live.", nickname));
    co_return true;
}

bool LiveStudioState::isMuted(const QJsonObject &user) const
{
    const QString id = idText(user.value(QStringLiteral("id")));
    // What was decided in this studio wins over the user record. If a record says muted and the
    // streamer has since unmuted the member, the stored false is returned; the record counts only
    // when nothing is stored.
    if (mutedUsers.contains(id))
        return mutedUsers.value(id);
    return Json::isTrue(user, u"muted");
}

// Lists the actions for a chat line, in the order the menu shows them. The streamer's own text
// offers only the pin and the own gift nothing. Another member's gift offers mod, mute, kick and
// block, and that member's text adds the pin in front. A line without an author offers nothing.
QStringList LiveStudioState::chatChoices(const LiveEvent &line) const
{
    const QString author = line.userId();
    if (author.isEmpty())
        return {};
    const bool own = author == myId();
    const bool pinnable = !line.isGift() && !line.isLevelUp() && !line.isMemberLine();
    if (own && !pinnable)
        return {};
    QStringList out;
    // The line that is pinned now offers unpin; any other text offers pin, which replaces the
    // present one.
    if (pinnable)
        out << (pinned && idText(pinned->value(QStringLiteral("id"))) == line.id ? QStringLiteral("unpin")
                                                                                 : QStringLiteral("pin"));
    if (!own)
        out << QStringLiteral("mod") << QStringLiteral("mute") << QStringLiteral("kick") << QStringLiteral("block");
    return out;
}

QCoro::Task<void> LiveStudioState::chatOptions(LiveEventPtr line)
{
    if (!line)
        co_return;
    const QStringList choices = chatChoices(*line);
    if (choices.isEmpty())
        co_return;
    const QString author = line->userId();
    const bool muted = mutedUsers.value(author, false);
    QList<QPair<QString, QString>> tiles;
    // Each tile pairs a fixed key with a translated label. The key comes back as the choice and is
    // what runChoice() compares, so labels can change without touching the logic. A new key needs
    // a branch in both places.
    for (const QString &c : choices) {
        if (c == u"pin")
            tiles.append({c, I18n::t(QStringLiteral("Fixar mensagem"))});
        else if (c == u"unpin")
            tiles.append({c, I18n::t(QStringLiteral("Desafixar"))});
        else if (c == u"mod")
            tiles.append({c, moderators.contains(author) ? I18n::t(QStringLiteral("Tirar de moderador"))
                                                         : I18n::t(QStringLiteral("Tornar moderador"))});
        else if (c == u"mute")
            tiles.append({c, muted ? I18n::t(QStringLiteral("Tirar o silêncio")) : I18n::t(QStringLiteral("Silenciar nesta live"))});
        else if (c == u"kick")
            tiles.append({c, I18n::t(QStringLiteral("Tirar da live"))});
        else if (c == u"block")
            tiles.append({c, I18n::t(QStringLiteral("Bloquear ou denunciar"))});
    }
    QPointer<LiveStudioState> self(this);
    const QString choice = co_await StudioSheets::showChoices(studio, tiles);
    // An empty choice means the menu was closed without picking anything.
    if (choice.isEmpty() || !self || !self->shown())
        co_return;
    co_await runChoice(line, choice);
}

QCoro::Task<void> LiveStudioState::runChoice(LiveEventPtr line, QString choice)
{
    const QString author = line->userId();
    const QString nickname = line->nickname();
    // Both keys lead to pin(), which decides by itself whether the line is to be pinned or
    // released.
    if (choice == u"pin" || choice == u"unpin") {
        co_await pin(line);
    } else if (choice == u"mod") {
        co_await setModerator(author, nickname, !moderators.contains(author));
    } else if (choice == u"mute") {
        co_await mute(author, nickname, !mutedUsers.value(author, false));
    } else if (choice == u"kick") {
        co_await kick(author, nickname);
    } else if (choice == u"block") {
        // The line's text goes along with the report, except for a gift, which has no message to
        // quote.
        co_await Report::showSafety(studio, nickname, author, liveId(),
                                    line->isGift() ? std::nullopt : std::optional<QString>(line->text));
    }
}

QCoro::Task<void> LiveStudioState::pin(LiveEventPtr line)
{
    const auto id = liveId();
    if (!id || !line)
        co_return;
    // Sends the line's id to pin it, or no id to unpin. The local pin is not changed here: it
    // follows when the pinned event reaches onPinned().
    std::optional<QString> messageId = line->id;
    if (pinned && idText(pinned->value(QStringLiteral("id"))) == line->id)
        messageId.reset(); // a second pin unpins
    QPointer<LiveStudioState> self(this);
    const QJsonObject ack = co_await Realtime::pin(*id, messageId);
    // Only a literal true counts as success, so a missing or differently typed ok is a failure.
    // The error appears only if the reply brings a text for it.
    if (ack.value(QStringLiteral("ok")) != QJsonValue(true) && self && self->shown())
        if (const auto msg = Json::str(ack.value(QStringLiteral("msg"))))
            Message::show(studio, *msg, true);
}

QCoro::Task<void> LiveStudioState::unpin()
{
    const auto id = liveId();
    if (!id)
        co_return;
    QPointer<LiveStudioState> self(this);
    // Needs no line, unlike pin(): sending no message id releases whatever is pinned.
    const QJsonObject ack = co_await Realtime::pin(*id, std::nullopt);
    if (ack.value(QStringLiteral("ok")) != QJsonValue(true) && self && self->shown())
        if (const auto msg = Json::str(ack.value(QStringLiteral("msg"))))
            Message::show(studio, *msg, true);
}

QCoro::Task<bool> LiveStudioState::sendChat(QString text)
{
    const auto id = liveId();
    if (!id)
        co_return false;
    QPointer<LiveStudioState> self(this);
    const QJsonObject ack = co_await Realtime::chat(*id, text);
    // The result is returned even if the screen has gone meanwhile; only the error message depends
    // on it. No line is added to the chat here.
    const bool ok = ack.value(QStringLiteral("ok")) == QJsonValue(true);
    if (!ok && self && self->shown())
        if (const auto msg = Json::str(ack.value(QStringLiteral("msg"))))
            Message::show(studio, *msg, true);
    co_return ok;
}

QString LiveStudioState::inviteText(const QJsonObject &inv) const
{
    // A missing size counts as 2, meaning one other live. openBattle() and battleLabel() use the
    // same default and the same limit of 3, so the three must stay in step.
    const qint64 size = Json::integer(inv, u"size", 2);
    const QStringList names = Battle::battleInvitedNames(inv);
    if (size < 3) {
        const QString first = names.value(0);
        return Json::str(inv, u"mode") == u"TOGETHER" ? I18n::t(QStringLiteral("Esperando {0} aceitar a live juntos..."), {first})
                                                       : I18n::t(QStringLiteral("Esperando {0} aceitar a batalha..."), {first});
    }
    // Larger invites first name those still to answer: with size 4 and A and B invited, the text
    // waits for both. With no names left, the host is told of the open place and a guest live
    // simply waits.
    if (!names.isEmpty())
        return I18n::t(QStringLiteral("Esperando {0} aceitar..."), {Guests::joinNames(names)});
    return Battle::battleIsHost(inv, liveId().value_or(QString()))
               ? I18n::t(QStringLiteral("Vaga aberta: toque em Convites para chamar outra pessoa."))
               : I18n::t(QStringLiteral("Esperando mais lives..."));
}

using Battle::battleCall;

// One button, three stages. With neither battle nor invite it creates an invite; with only an
// invite it cancels it or opens the lobby; with a battle it shows the battle menu. The battle
// itself is not changed here: the result of a call arrives through onBattle().
QCoro::Task<void> LiveStudioState::openBattle()
{
    const auto id = liveId();
    if (!id)
        co_return;
    QPointer<LiveStudioState> self(this);
    QPointer<QWidget> view = studio;
    if (!battle && !invite()) {
        const auto created = co_await BattleInviteSheet::open(view, *id);
        if (created && self && self->shown()) {
            self->invite() = *created;
            self->repaint();
        }
        co_return;
    }
    if (!battle) {
        // A copy, because onBattle() may clear the invite while a dialog is open.
        const QJsonObject inv = *invite();
        // An invite for two has nothing to manage, so it can only be withdrawn, which uses the
        // decline call. From size 3 on, the lobby opens instead.
        if (Json::integer(inv, u"size", 2) < 3) {
            const bool together = Json::str(inv, u"mode") == u"TOGETHER";
            const bool yes = co_await Message::confirm(
                view, I18n::t(QStringLiteral("Cancelar convite")),
                together ? I18n::t(QStringLiteral("O convite deixa de valer."))
                         : I18n::t(QStringLiteral("O convite de batalha deixa de valer.")),
                I18n::t(QStringLiteral("Cancelar convite")));
            if (!yes || !self || !self->shown())
                co_return;
            const auto reply = co_await Message::guard(view, battleCall(idText(inv.value(QStringLiteral("id"))),
                                                                       QStringLiteral("decline"), QJsonObject()));
            // The invite is forgotten only after the server replied; on a failure it stays and can
            // be cancelled again.
            if (reply && self && self->shown()) {
                self->invite().reset();
                self->repaint();
            }
            co_return;
        }
        const auto lobby = co_await Battle::showBattleLobby(view, inv, *id);
        if (lobby && self && self->shown()) {
            self->invite() = *lobby;
            self->repaint();
        }
        co_return;
    }
    // The menu works on a copy, so the battle id and the other lives stay those the streamer saw,
    // even if events replace battle meanwhile.
    const QJsonObject b = *battle;
    const QString battleId = idText(b.value(QStringLiteral("id")));
    const auto choice = co_await Battle::showBattleMenu(view, b, *id);
    if (!choice || !self || !self->shown())
        co_return;
    if (*choice == u"start") {
        std::optional<QJsonObject> body;
        // If the other side already asked to start, choosing start accepts that request and its
        // format. Otherwise the streamer picks a format, and closing that dialog leaves body empty
        // so nothing is sent.
        if (Battle::battleRequest(b, *id) == QStringLiteral("theirs"))
            body = kv("accept", true);
        else
            body = co_await Battle::showBattleFormat(view, b, *id);
        if (body && self && self->shown())
            co_await Message::guard(view, battleCall(battleId, QStringLiteral("start"), *body));
    } else if (*choice == u"cancel") {
        co_await Message::guard(view, battleCall(battleId, QStringLiteral("decline"), QJsonObject()));
    } else if (*choice == u"end") {
        // Only a running battle asks for confirmation, since ending it fixes the score. In any
        // other status the end call goes out at once.
        if (Json::str(b, u"status") == u"ACTIVE") {
            const bool yes = co_await Message::confirm(
                view, I18n::t(QStringLiteral("Encerrar batalha")),
                I18n::t(QStringLiteral("A batalha termina agora com o placar atual. Vocês continuam conectados.")),
                I18n::t(QStringLiteral("Encerrar")), true);
            if (!yes)
                co_return;
        }
        if (self && self->shown())
            co_await Message::guard(view, battleCall(battleId, QStringLiteral("end"), QJsonObject()));
    } else if (*choice == u"leave") {
        // Leaving has two meanings: with two or more other lives they carry on without this one,
        // while with a single other live both return to normal. The texts differ accordingly, but
        // the call is the same.
        const bool many = Battle::battleOtherLiveIds(b, *id).size() > 1;
        const bool yes = co_await Message::confirm(
            view, many ? I18n::t(QStringLiteral("Sair da batalha")) : I18n::t(QStringLiteral("Desconectar")),
            many ? I18n::t(QStringLiteral("Sua live sai da batalha e as outras continuam."))
                 : I18n::t(QStringLiteral("As duas lives voltam ao normal agora.")),
            many ? I18n::t(QStringLiteral("Sair")) : I18n::t(QStringLiteral("Desconectar")), true);
        if (yes && self && self->shown())
            co_await Message::guard(view, battleCall(battleId, QStringLiteral("leave"), QJsonObject()));
    }
}

// Names the button after what openBattle() would do next, testing battle before invite as it does.
// A battle that is neither ACTIVE nor RESULT reads as connected.
QString LiveStudioState::battleLabel() const
{
    if (battle) {
        const QString st = Json::str(*battle, u"status");
        return st == u"ACTIVE" || st == u"RESULT" ? I18n::t(QStringLiteral("Batalha")) : I18n::t(QStringLiteral("Conectados"));
    }
    // Size 2 offers to cancel and size 3 or more leads to the invites, matching the two invite
    // branches of openBattle().
    if (invite())
        return Json::integer(*invite(), u"size", 2) < 3 ? I18n::t(QStringLiteral("Cancelar convite"))
                                                      : I18n::t(QStringLiteral("Convites"));
    return I18n::t(QStringLiteral("Batalha ou live juntos"));
}
