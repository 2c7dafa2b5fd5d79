/*
 * Drives a streamer's studio from camera preview through going on air to the closing summary.
 * start() races creating and publishing the live against a time bound, joinRoom() waits for the
 * room, and applyJoin() fills the state and starts the heartbeat and repaint timers. The flags
 * starting, ended, reconnecting and disposed, together with live being set, decide which paths may
 * run. Much of the work sits in coroutines that can outlast the screen, so they hold a QPointer to
 * the state and recheck it, mostly with shown(), after a wait. finished() leads to the summary,
 * and dispose() gives back what the constructor took.
 */
#include "activity/live/LiveStudioState.h"

#include "Navigator.h"
#include "activity/live/StudioSheets.h"
#include "activity/live/LiveEvents.h"
#include "activity/live/StudioBattle.h"
#include "component/Battle/Battle.h"
#include "component/Guests/GuestFeeds.h"
#include "component/Guests/SpeakingWatch.h"
#include "component/GiftFx/GiftFx.h"
#include "component/Level/EntryQueue.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/LiveParts/LiveChat.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/Member/Member.h"
#include "component/Ui/Ui.h"
#include "component/Level/Level.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/KeepAwake.h"
#include "util/LiveMedia.h"
#include "util/LiveQuality.h"
#include "util/Message.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QCoroSignal>
#include <QGuiApplication>

namespace {

// Just under four of the 5 s beat ticks, so the fourth one passes even if it fires slightly early:
// after a beat at 0 s, the ticks at 5, 10 and 15 s are skipped and the one at 20 s beats.
constexpr qint64 kBeatGapUs = 19'000'000;
constexpr qint64 kFrozenNoticeGapUs = 60'000'000;
constexpr int kStartBoundMs = 30'000;

using Json::kv;

// An id that cannot be read becomes an empty string, which attempt() tests for before it takes on
// a live.
QString stateIdText(const QJsonValue &v) { return LiveParts::textOf(v).value_or(QString()); }

// "/live/<id>" followed by rest; throws inside the calling task for an unusable id.
QString livePath(const QString &id, const QString &rest = {}) { return QStringLiteral("/live/") + Api::seg(id) + rest; }

// The arguments are taken by value because the coroutine frame must own them across the wait;
// callers such as tell() do not await the result. The body is ignored for GET, and a method other
// than GET, PUT or DELETE goes out as POST.
QCoro::Task<QJsonValue> callLive(QByteArray method, QString id, QString rest, QJsonObject body)
{
    const QString path = livePath(id, rest);
    if (method == "GET")
        co_return co_await Api::get(path, QJsonObject());
    if (method == "PUT")
        co_return co_await Api::put(path, body);
    if (method == "DELETE")
        co_return co_await Api::del(path, body);
    co_return co_await Api::post(path, body);
}

} // namespace

// What one start attempt needs after the studio may be gone. It is shared by start(), the attempt
// and the timer in bounded(), so a late reply can still be matched to its own run and not to a
// newer one.
struct LiveStudioState::StartRun
{
    LiveClock *clock = nullptr;
    QPointer<LivePublisher> publisher;
    QString title;
    qint64 t0Us = 0;
    // The stage reported to the service if the start fails: "abrir" until the live is taken on,
    // then "video" from the publishing step onwards.
    QString failed = QStringLiteral("abrir");
    bool timedOut = false;
    std::optional<QString> liveId; // the live this start created and took on
};

namespace {

// Settles the race between the start attempt and its time bound.
class StartRace : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    bool timedOut = false;
    bool result = false;
    std::exception_ptr error;
    // done is set before the signal goes out, so bounded() can tell that the race is already over
    // and does not wait for a signal that has passed.
    void settle()
    {
        done = true;
        emit settled();
    }
signals:
    void settled();
};

} // namespace

#include "LiveStudioState.moc"

LiveStudioState::LiveStudioState(QWidget *s, LiveClock &c) : QObject(s), clock(c), studio(s)
{
    publisher = new LivePublisher;
    // Context object for the connections below. Deleting it in dispose() cuts them together, even
    // while this object itself lives on.
    m_watch = new QObject(this);

    // This screen's own cover() comes before level is read, so level includes it, and onCovered()
    // takes just a count above level as something lying over the studio.
    LiveFocus::cover();
    LiveFocus::raiseLiveOpened();
    level = LiveFocus::covers();
    connect(&LiveFocus::instance(), &LiveFocus::coversChanged, m_watch, [this] { onCovered(); });
    connect(&LiveFocus::instance(), &LiveFocus::audioOnlyChanged, m_watch, [this] { onCovered(); });

    Message::onLive(studio, true);
    KeepAwake::hold(studio);
    speaking().start();
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, m_watch, [this](Qt::ApplicationState st) {
            // Qt::ApplicationInactive matches neither branch, so merely losing focus changes
            // nothing in the media.
            if (st == Qt::ApplicationSuspended || st == Qt::ApplicationHidden)
                onAppState(AppState::paused);
            else if (st == Qt::ApplicationActive)
                onAppState(AppState::resumed);
        });

    publisher->onFailed = [this] { reconnect(); };
    connect(&Realtime::link(), &RealtimeLink::changed, m_watch, [this](bool up) {
        if (up)
            serviceBack();
    });
    publisher->renderer->onResize = [this] {
        if (shown())
            repaint();
    };
    connect(&LiveLook::instance().slowNotice(), &LiveSlowNotice::changed, m_watch, [this] { onSlowFx(); });
    // The stored look, before the effects panel can save over it.
    detach(LiveLook::instance().load());
    // The host callbacks hold a QPointer, not this, so a call that arrives after the state is gone
    // does nothing or yields an empty value.
    QPointer<LiveStudioState> self(this);
    StudioBattle::Host host;
    host.context = studio;
    host.liveId = [self] { return self ? self->liveId().value_or(QString()) : QString(); };
    host.battle = [self] { return self ? self->battle : std::nullopt; };
    host.setBattle = [self](std::optional<QJsonObject> b) {
        if (!self)
            return;
        self->battle = std::move(b);
        self->repaint();
    };
    host.changed = [self] {
        if (self)
            self->repaint();
    };
    battles = new StudioBattle(host, this);
    tracker = std::make_unique<FaceTracker>([this](const QList<FaceBox> &faces) { onFaces(faces); });
}

// dispose() returns at once on a second call, so the screen may call it early and the destructor
// still runs it safely as a fallback.
LiveStudioState::~LiveStudioState() { dispose(); }

std::optional<QJsonObject> &LiveStudioState::invite() { return battles->invite; }
const std::optional<QJsonObject> &LiveStudioState::invite() const { return battles->invite; }

std::optional<QString> LiveStudioState::liveId() const
{
    if (!live)
        return std::nullopt;
    return LiveParts::textOf(live->value(QStringLiteral("id")));
}

// The test made after a wait before touching the state or the screen. It turns false as soon as
// dispose() has run, even if the widget still exists.
bool LiveStudioState::shown() const { return !disposed && studio && Ui::mounted(studio); }

QString LiveStudioState::myId() const
{
    const auto &u = Session::instance().user;
    return u ? stateIdText(u->value(QStringLiteral("id"))) : QString();
}

QString LiveStudioState::myNickname() const
{
    const auto &u = Session::instance().user;
    return u ? Json::str(*u, u"nickname") : QString();
}

// ---- camera ----

QCoro::Task<void> LiveStudioState::openCamera()
{
    QPointer<LiveStudioState> self(this);
    LivePublisher *pub = publisher;
    bool ok = true;
    try {
        co_await pub->openCamera();
    } catch (...) {
        ok = false;
    }
    // The user may have left while the permission prompt or the device was pending; neither the
    // result nor an error is recorded then.
    if (!self || !shown())
        co_return;
    if (ok) {
        // start() refuses to run until this is set, so a failed opening keeps the studio in
        // preview with cameraError shown.
        cameraReady = true;
        cameraError.reset();
        applyFx();
    } else {
        cameraError = I18n::t(QStringLiteral(
            "Não conseguimos abrir a câmera e o microfone. Libere o acesso nas configurações do aparelho."));
    }
    repaint();
}

// ---- going live ----

QCoro::Task<void> LiveStudioState::start()
{
    // starting stays true until applyJoin() or the failure path below, which keeps a second tap
    // from creating another live.
    if (starting || live || !cameraReady || ended)
        co_return;
    QPointer<LiveStudioState> self(this);
    QPointer<QWidget> view = studio;
    auto run = std::make_shared<StartRun>();
    run->clock = &clock;
    run->publisher = publisher;
    // The title is copied into the run, so the request uses the value from the moment of starting.
    run->title = title;
    run->t0Us = clock.nowUs();
    starting = true;
    status = I18n::t(QStringLiteral("Abrindo a live…"));
    repaint();

    const std::optional<bool> result = co_await Message::guard(view, bounded(self, run));

    if (!self || !self->shown()) {
        // The studio is gone: a live this start created is ended, also when it went through meanwhile.
        if (run->liveId)
            co_await endFailed(run, *run->liveId);
        if (run->publisher)
            co_await run->publisher->_closePeer();
        co_return;
    }
    if (result.value_or(false)) {
        co_await joinRoom(run);
        co_return;
    }
    // The id must be read before live.reset() below. The call is not awaited: the run and the id
    // are owned by its own frame, so the studio returns to preview without waiting for the
    // service.
    if (liveId())
        endFailed(run, *liveId());
    // After a timeout the publish may still be under way, so its peer is closed before starting is
    // cleared and another attempt becomes possible.
    if (run->timedOut)
        publisher->_closePeer();
    starting = false;
    status.reset();
    live.reset();
    repaint();
}

// Runs attempt() and a 30 s sleep side by side and returns with whichever settles first. The loser
// is not cancelled: a late attempt sees run->timedOut and cleans up after itself, and a late sleep
// sees done and returns.
QCoro::Task<bool> LiveStudioState::bounded(QPointer<LiveStudioState> self, std::shared_ptr<StartRun> run)
{
    auto race = std::make_shared<StartRace>();
    // Both lambdas capture nothing and take their data as parameters. Parameters are copied into
    // the coroutine frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    [](QPointer<LiveStudioState> self, std::shared_ptr<StartRun> run, std::shared_ptr<StartRace> race) -> QCoro::Task<void> {
        try {
            const bool ok = co_await attempt(self, run);
            race->result = ok;
        } catch (...) {
            race->error = std::current_exception();
        }
        if (!race->done)
            race->settle();
    }(self, run, race);
    [](std::shared_ptr<StartRun> run, std::shared_ptr<StartRace> race) -> QCoro::Task<void> {
        co_await run->clock->sleep(kStartBoundMs);
        if (race->done)
            co_return;
        // Must be set before settle(), because the attempt reads the flag in the run to learn that
        // its result is no longer wanted.
        run->timedOut = true;
        race->timedOut = true;
        race->settle();
    }(run, race);
    // The attempt starts running immediately and may finish before this point; waiting for
    // settled() then would hang.
    if (!race->done)
        co_await qCoro(race.get(), &StartRace::settled);
    // ApiException carries the text for Message::guard() in start(), whose empty result is treated
    // like a false one.
    if (race->timedOut)
        throw ApiException(
            I18n::t(QStringLiteral("A conexão está lenta e a live não começou. Confira sua internet e tente de novo.")),
            QStringLiteral("#MSG"), 0);
    if (race->error)
        std::rethrow_exception(race->error);
    co_return race->result;
}

QCoro::Task<bool> LiveStudioState::attempt(QPointer<LiveStudioState> self, std::shared_ptr<StartRun> run)
{
    const QJsonValue reply = co_await Api::post(QStringLiteral("/live"), kv("title", run->title));
    const QJsonObject r = reply.toObject();
    const QJsonObject created = Json::map(r, u"live");
    const QString id = stateIdText(created.value(QStringLiteral("id")));
    // The create reply came after the bound. If it arrives at 31 s, the live exists on the service
    // but start() has already given up, so it is ended here and not stored in live.
    if (run->timedOut) {
        if (!id.isEmpty())
            co_await endFailed(run, id);
        co_return false;
    }
    if (id.isEmpty())
        throw ApiException(Api::defaultMessage());
    // Recorded before the shown() check, since start() uses it to end the live when the studio has
    // closed.
    run->liveId = id;
    if (!self || !self->shown())
        co_return false; // the caller ends it
    self->live = created;
    self->iceServers = r.value(QStringLiteral("iceServers"));
    self->videoKbps = int(Json::integer(r, u"videoKbps", 800));
    self->publisher->kbps = LiveQuality::kbpsOf(r.value(QStringLiteral("kbps")), self->videoKbps);
    run->failed = QStringLiteral("video");
    self->status = I18n::t(QStringLiteral("Conectando o vídeo…"));
    self->repaint();
    LivePublisher *pub = self->publisher;
    QPointer<LivePublisher> pubAlive(pub);
    co_await pub->publish(id, self->iceServers, self->videoKbps);
    if (!run->timedOut)
        co_return true;
    // The publisher is shared between attempts. If starting is true again, a newer start is using
    // it, and closing the peer here would tear down that one's connection.
    if (pubAlive && (!self || !self->starting))
        co_await pubAlive->_closePeer();
    co_return false;
}

// Best effort: errors are swallowed because the start has already failed. The elapsed time goes
// along in milliseconds, so 30,000,000 µs since t0Us is sent as 30000.
QCoro::Task<void> LiveStudioState::endFailed(std::shared_ptr<StartRun> run, QString id)
{
    const qint64 ms = (run->clock->nowUs() - run->t0Us) / 1000;
    try {
        co_await callLive("POST", id, QStringLiteral("/end"), kv("failed", run->failed, "ms", ms));
    } catch (...) {
    }
}

// Repeats the join until the room accepts it, with no limit on tries. starting remains true
// meanwhile, which keeps tell() and serviceBack() quiet until applyJoin().
QCoro::Task<void> LiveStudioState::joinRoom(std::shared_ptr<StartRun> run)
{
    QPointer<LiveStudioState> self(this);
    LiveClock *c = &clock;
    status = I18n::t(QStringLiteral("Entrando na sala da live…"));
    KeepAwake::hold(studio);
    // The on-air duration counts from here, so time spent retrying the join is included.
    startedAtUs = clock.nowUs();
    listen();
    repaint();
    // Copied because live cannot be reached once the state is gone, yet endFailed() below still
    // needs the id.
    const QString id = *liveId();
    QJsonObject ack;
    for (;;) {
        ack = co_await Realtime::join(id);
        if (!self || !self->shown())
            break;
        if (ack.value(QStringLiteral("ok")) == QJsonValue(true))
            break;
        // Going on air without the room would leave the streamer deaf to the chat: say why and try again.
        const auto msg = Json::str(ack.value(QStringLiteral("msg")));
        if (msg && !msg->isEmpty())
            Message::show(studio, *msg, true);
        co_await c->sleep(2000);
        if (!self || !self->shown())
            break;
    }
    if (!self || !self->shown()) {
        // Closed before it went on air: the start never completed, so its live does not stay behind.
        co_await endFailed(run, id);
        co_return;
    }
    applyJoin(ack);
}

// Turns the join reply into studio state. starting is cleared first, since calls such as tell()
// return early while it is set; the timers come last, so they first fire on filled state.
void LiveStudioState::applyJoin(const QJsonObject &ack)
{
    starting = false;
    status.reset();
    viewers = Json::integer(ack, u"viewers", 0);
    Level::setTop(top, ack, [this](qint64 n) { topCount = n; });
    likes = Json::integer(ack, u"likes", 0);
    pinned = Json::map(ack.value(QStringLiteral("pinned")));
    goals = Json::list(ack, u"goals");
    battle = Battle::bounded(Json::map(ack.value(QStringLiteral("battle"))));
    // Cleared before the guarded parse, so a reply that fails to parse leaves no guests and does
    // not abort the rest of the join.
    guests.reset();
    LiveEvents::guarded(QStringLiteral("join guests"), [&] { guests = GuestsState::from(ack.value(u"guests")); });
    otherGuests.clear();
    if (battle)
        otherGuests = Battle::battleOthersGuests(ack.value(u"othersGuests"), ack.value(u"otherGuests"));
    guestRequests = Json::maps(Json::list(ack, u"guestRequests"));
    club = Json::str(ack.value(QStringLiteral("club")));
    LiveClub::setName(club);
    applyTier();
    loadModerators();
    sendFx();
    beatTimer = clock.every(5000, [this] { beatTick(); });
    // The one-second repaint keeps time-based text such as the duration moving when no event
    // arrives.
    tickTimer = clock.every(1000, [this] {
        if (shown())
            repaint();
    });
    repaint();
}

// ---- heartbeat ----

void LiveStudioState::beatTick()
{
    // In a battle the gap is ignored and each 5 s tick beats. With no earlier beat recorded, the
    // first tick passes too.
    if (!battle && lastBeatUs && clock.nowUs() - *lastBeatUs < kBeatGapUs)
        return;
    beat();
}

QCoro::Task<void> LiveStudioState::beat()
{
    const auto id = liveId();
    if (!id || ended)
        co_return;
    // Stamped before the waits, so a slow or failed heartbeat also counts towards the gap and is
    // not followed by another at the next tick outside a battle.
    lastBeatUs = clock.nowUs();
    QPointer<LiveStudioState> self(this);
    QPointer<LivePublisher> pub(publisher);
    bool video = true;
    if (pub)
        video = co_await pub->videoFlowing();
    if (!self)
        co_return;
    try {
        const QJsonValue reply = co_await callLive("POST", *id, QStringLiteral("/heartbeat"), kv("video", video));
        if (!self || !self->shown())
            co_return;
        const QJsonObject r = reply.toObject();
        if (Json::str(r, u"status") == u"ENDED") {
            finished(I18n::t(QStringLiteral("A live foi encerrada.")));
            co_return;
        }
        if (Json::isTrue(r, u"frozen"))
            frozeOut();
    } catch (const ApiException &e) {
        // A 400 is taken as the live being over and its message is shown with the summary. Other
        // failures are dropped, and a later tick tries again.
        if (e.status == 400 && self && self->shown())
            self->finished(e.message);
    } catch (...) {
    }
}

// Heartbeats can report frozen repeatedly, as often as every 5 s in a battle, so the notice is
// shown at most once in 60 s.
void LiveStudioState::frozeOut()
{
    const qint64 now = clock.nowUs();
    if (frozenNoticeAtUs && now - *frozenNoticeAtUs < kFrozenNoticeGapUs)
        return;
    frozenNoticeAtUs = now;
    Message::show(studio, I18n::t(QStringLiteral("Você ficou travado por mais de 20 segundos e saiu da batalha.")));
}

// ---- republishing ----

QCoro::Task<void> LiveStudioState::reconnect()
{
    // The publisher's failure callback and serviceBack() both lead here; reconnecting keeps two
    // rounds from publishing at once.
    if (reconnecting || !liveId() || ended)
        co_return;
    QPointer<LiveStudioState> self(this);
    LiveClock *c = &clock;
    reconnecting = true;
    publishLost = false;
    repaint();
    tell(kv("reconnecting", true));
    bool published = false;
    for (int i = 0; i < 5; ++i) {
        // Checked at the top of each round because the sleep below may have outlasted the studio
        // or the live.
        if (!self || !self->shown() || !self->liveId() || self->ended)
            break;
        LivePublisher *pub = self->publisher;
        bool ok = true;
        try {
            co_await pub->publish(*self->liveId(), self->iceServers, self->videoKbps);
        } catch (...) {
            ok = false;
        }
        if (!self)
            co_return;
        if (ok) {
            self->tell(kv("reconnecting", false));
            published = true;
            break;
        }
        co_await c->sleep(qint64(2 * i + 2) * 1000); // 2, 4, 6, 8, 10 s, also after the last
    }
    if (self && self->shown()) {
        self->reconnecting = false;
        // Set when the five tries, with 30 s of waiting in total, ended without a publish.
        // serviceBack() reads it to begin a new round once the link returns.
        self->publishLost = !published && self->liveId() && !self->ended;
        self->repaint();
    }
}

void LiveStudioState::serviceBack()
{
    // The service answered again after an outage longer than the republishing: the picture goes out again and
    // the live is told it is alive, rather than waiting for a peer failure that can no longer come.
    if (!shown() || !live || starting || ended)
        return;
    beat();
    if (publishLost && !reconnecting)
        reconnect();
}

// ---- away ----

void LiveStudioState::onCovered()
{
    if (!shown())
        return;
    bool next = false;
    if (live && !starting && !ended && !battle)
        next = LiveFocus::covers() > level ? true : LiveFocus::audioOnlyAt(level);
    // Only a change goes on to the publisher and the service, as the signals can fire without
    // altering the outcome.
    if (next == away)
        return;
    away = next;
    publisher->setAway(away);
    tell(kv("away", away));
    if (!away)
        beat();
}

// Pausing leaves the away field untouched, so resuming restores the covered state. If the app is
// minimised while a sheet lies over the studio, away is still true on return and the media stays
// away.
void LiveStudioState::onAppState(AppState s)
{
    const bool onLive = live && !starting && !ended;
    if (s == AppState::paused) {
        publisher->setAway(true);
        if (onLive)
            tell(kv("away", true));
    } else if (s == AppState::resumed) {
        publisher->setAway(away);
        if (onLive) {
            tell(kv("away", away));
            beat();
        }
    }
}

// Sends media flags to the guests endpoint without waiting. Nothing goes out before the live is on
// air or after it has ended, and a failed send is dropped.
void LiveStudioState::tell(QJsonObject flags)
{
    const auto id = liveId();
    if (!id || starting || ended)
        return;
    sendTell(*id, flags);
}

QCoro::Task<void> LiveStudioState::sendTell(QString id, QJsonObject flags)
{
    try {
        co_await callLive("PUT", id, QStringLiteral("/guests/media"), flags);
    } catch (...) {
    }
}

// ---- the end ----

QCoro::Task<void> LiveStudioState::end()
{
    if (ended)
        co_return;
    QPointer<LiveStudioState> self(this);
    QPointer<QWidget> view = studio;
    const bool yes = co_await Message::confirm(view, I18n::t(QStringLiteral("Encerrar live")),
                                               I18n::t(QStringLiteral("Quem está assistindo vai ver que a live terminou.")),
                                               I18n::t(QStringLiteral("Encerrar")), true);
    if (!yes || !self || !self->shown())
        co_return;
    const auto id = liveId();
    if (!id)
        co_return;
    auto call = callLive("POST", *id, QStringLiteral("/end"), QJsonObject());
    const auto reply = co_await Message::guard(view, std::move(call));
    if (!self || !self->shown())
        co_return;
    // The reply to /end serves as the summary, so finished() does not fetch it again.
    if (reply) {
        co_await self->finished(std::nullopt, reply->toObject());
        co_return;
    }
    // The service could not be told: the streamer may try again, but is never held in the studio with the
    // camera on. Leaving stops the heartbeats, so the service ends the live on its own soon after.
    const bool leave = co_await Message::confirm(
        view, I18n::t(QStringLiteral("Sair sem avisar o serviço?")),
        I18n::t(QStringLiteral("Não conseguimos avisar o serviço que a live terminou. Se sair agora, a câmera e o "
                               "microfone se desligam e a live termina sozinha em instantes.")),
        I18n::t(QStringLiteral("Sair da live")), true);
    // The empty object counts as a summary and so skips the GET in finished(), which would go to
    // the service that just failed to answer.
    if (leave && self && self->shown())
        co_await self->finished(I18n::t(QStringLiteral("A live terminou sem aviso ao serviço.")), QJsonObject());
}

// The common end for the streamer's own choice and for a live the service reports as over. ended
// is set before the first wait, so a heartbeat and end() arriving together show one summary.
QCoro::Task<void> LiveStudioState::finished(std::optional<QString> message, std::optional<QJsonObject> summary)
{
    if (ended)
        co_return;
    ended = true;
    stop();
    QPointer<LiveStudioState> self(this);
    if (!summary && liveId()) {
        try {
            const QJsonValue reply = co_await callLive("GET", *liveId(), QString(), QJsonObject());
            if (reply.isObject())
                summary = reply.toObject();
        } catch (...) {
        }
    }
    if (!self || !self->shown())
        co_return;
    repaint();
    QPointer<QWidget> view = studio;
    co_await StudioSheets::showSummary(view, message, summaryRows(summary));
    if (view && Ui::mounted(view))
        Navigator::close(view);
}

// Runs twice in an ordinary ending, from finished() and again from dispose(), so anything added
// here must tolerate a second call.
void LiveStudioState::stop()
{
    beatTimer.reset();
    tickTimer.reset();
    if (tracker)
        tracker->stop();
    unlisten();
}

void LiveStudioState::dispose()
{
    if (disposed)
        return;
    stop();
    // From here shown() is false, which makes suspended coroutines leave at their next check.
    disposed = true;
    if (m_gifts)
        m_gifts->dispose();
    if (m_entries)
        m_entries->dispose();
    if (m_feeds)
        m_feeds->dispose();
    if (m_speaking)
        m_speaking->dispose();
    delete m_watch;
    m_watch = nullptr;
    // While the widget is being destroyed its QPointer is already cleared, but parent() still
    // gives the address. It serves as the key under which the constructor registered, not as a
    // usable widget.
    const QObject *screen = studio ? static_cast<const QObject *>(studio.data()) : static_cast<const QObject *>(parent());
    Message::onLive(screen, false);
    KeepAwake::release(screen);
    GiftFx::stop(studio);
    // The publisher closes its peer and releases the camera after the screen is gone, then deletes itself.
    if (LivePublisher *pub = std::exchange(publisher, nullptr)) {
        // Both callbacks capture this, and the publisher outlives it during its asynchronous
        // dispose, so they are removed first.
        pub->onFailed = nullptr;
        pub->renderer->onResize = nullptr;
        [](LivePublisher *p) -> QCoro::Task<void> {
            QPointer<LivePublisher> alive(p);
            co_await p->dispose();
            if (alive)
                alive->deleteLater();
        }(pub);
    }
    LiveFocus::uncover();
    LiveFocus::forgetRoute(level, screen);
}

namespace {
// A free coroutine, so nothing it reads lives in a lambda that may go first.
QCoro::Task<bool> playGift(QPointer<QWidget> studio, LiveEventPtr line)
{
    if (!studio || !line)
        co_return false;
    // line is a parameter held in this frame, which keeps the event alive while the effect plays.
    auto task = GiftFx::play(studio.data(), *line);
    const bool played = co_await std::move(task);
    co_return played;
}
} // namespace

// Created on first use, and dispose() skips it if that never happened. The banner callback may use
// this because the queue is a child object; the play callback goes through a QPointer and passes a
// null studio once the state is gone, which playGift() answers with false.
GiftQueue &LiveStudioState::gifts()
{
    if (!m_gifts) {
        QPointer<LiveStudioState> self(this);
        m_gifts = new GiftQueue(
            [this](const LiveEventPtr &line) {
                giftBanner = line;
                if (shown())
                    repaint();
            },
            [self](LiveEventPtr line) { return playGift(self ? self->studio : QPointer<QWidget>(), std::move(line)); },
            this);
    }
    return *m_gifts;
}

EntryQueue &LiveStudioState::entries()
{
    if (!m_entries)
        m_entries = new EntryQueue(
            [this](const std::optional<QJsonObject> &entry) {
                entryBanner = entry;
                if (shown())
                    repaint();
            },
            this);
    return *m_entries;
}

QString LiveStudioState::durationText(std::optional<qint64> seconds)
{
    // The studio counts on its own clock; the shared format wants a start and a now.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // With now fixed at the epoch, 125 seconds becomes a start 125 s before it, and the formatter
    // sees exactly that difference. No seconds means no start.
    return LiveParts::liveDuration(seconds ? std::optional<QDateTime>(now.addSecs(-*seconds)) : std::nullopt, now);
}

std::optional<qint64> LiveStudioState::onAirSeconds() const
{
    if (!startedAtUs)
        return std::nullopt;
    // Whole seconds, rounded down: 1,999,999 µs gives 1.
    return (clock.nowUs() - *startedAtUs) / 1'000'000;
}

// Duration comes from the studio's clock and the other counts from the summary, falling back to 0.
// Likes take the larger of the two sources: 120 counted here and none in the summary gives 120.
QList<QPair<QString, QString>> LiveStudioState::summaryRows(const std::optional<QJsonObject> &summary) const
{
    const QJsonObject s = summary.value_or(QJsonObject());
    const auto count = [&](QStringView key) { return Format::coins(Json::integer(s, key, 0)); };
    return {{I18n::t(QStringLiteral("Duração")), durationText(onAirSeconds())},
            {I18n::t(QStringLiteral("Pico de espectadores")), count(u"peakViewers")},
            {I18n::t(QStringLiteral("Pessoas que passaram")), count(u"totalViewers")},
            {I18n::t(QStringLiteral("Moedas em presentes")), count(u"giftCoins")},
            {I18n::t(QStringLiteral("Curtidas")), Format::coins(std::max(likes, Json::integer(s, u"likes", 0)))}};
}
