/*
 * Runs the local guest's own media in a live, from opening the camera and publishing to a
 * heartbeat that repeats until the guest stops or is reported gone. Stage states reach apply,
 * which brings the publisher into line with them, while setMic and setCamera act locally first and
 * then tell the service. Both paths meet in m_latest and the pending counters, so a state that
 * arrives during a request does not undo the guest's tap. The coroutines hold the publisher by
 * shared pointer and this object by QPointer, and check both the pointer and m_stopped after a
 * wait. stop is final: it disposes of the publisher, and nothing here creates another.
 */
#include "component/Guests/GuestSelf.h"

#include "component/LiveParts/LiveText.h"
#include "component/Ui/Ui.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/LiveTimers.h"
#include "util/Message.h"
#include "util/Session.h"

namespace {

// Accepts the id as text or as a number, since guests are looked up by text: 42.0 becomes "42".
// Without a user or a usable id the result is empty.
QString ownGuestId()
{
    const auto &user = Session::instance().user;
    if (!user)
        return {};
    const QJsonValue id = user->value(u"id");
    if (id.isString())
        return id.toString();
    if (id.isDouble())
        return QString::number(qint64(id.toDouble()));
    return {};
}

QJsonObject flag(const char *key, bool value)
{
    QJsonObject o;
    o.insert(QString::fromUtf8(key), value);
    return o;
}

QString cameraText()
{
    return I18n::t("Não conseguimos abrir a câmera e o microfone. Libere o acesso nas configurações do aparelho.");
}

bool stillShown(const QPointer<QWidget> &ctx) { return ctx && Ui::mounted(ctx); }

} // namespace

GuestSelf::GuestSelf(QString liveId, std::function<void()> onChanged,
                     std::function<void(const std::optional<QString> &)> onEnd, QObject *parent)
    : QObject(parent), m_liveId(std::move(liveId)), m_onChanged(std::move(onChanged)), m_onEnd(std::move(onEnd)),
      m_publisher(std::make_shared<LivePublisher>())
{
}

// The publisher can outlive this object while it closes, so its failure callback is cleared here.
// The new beat generation makes a pending timer callback do nothing.
GuestSelf::~GuestSelf()
{
    ++m_beatGen;
    if (!m_stopped)
        stop();
    m_publisher->onFailed = nullptr;
}

QString GuestSelf::path(const char *tail) const
{
    return QStringLiteral("/live/") + Api::seg(m_liveId) + QString::fromUtf8(tail);
}

// Falls back to 800 when the publisher holds no "full" rate, as when start was given no guests
// state.
int GuestSelf::fullRate() const { return m_publisher->kbps.value(QStringLiteral("full")).value_or(800); }

// The publisher closes on its own turns; the task keeps it alive until then.
void GuestSelf::disposeLater(std::shared_ptr<LivePublisher> publisher)
{
    // The publisher is a parameter and not a capture: parameters are copied into the coroutine
    // frame, while captures would die with the temporary lambda.
    [](std::shared_ptr<LivePublisher> pub) -> QCoro::Task<void> {
        try {
            co_await pub->dispose();
        } catch (...) {
        }
    }(std::move(publisher));
}

QCoro::Task<void> GuestSelf::start(std::optional<GuestsState> guests)
{
    QPointer<GuestSelf> self(this);
    std::shared_ptr<LivePublisher> pub = m_publisher;
    const bool talk = guests && guests->talk();
    // A stop while a step was on its way releases what that step opened and goes no further.
    auto stoppedMeanwhile = [&self, &pub] {
        if (self && !self->m_stopped)
            return false;
        disposeLater(pub);
        return true;
    };
    // Without a guests state the stage counts as a video one, so the argument is true.
    auto open = pub->openCamera(!talk);
    co_await std::move(open);
    if (stoppedMeanwhile())
        co_return;
    // Must come before publish, because fullRate reads the rates from the publisher.
    if (guests) {
        pub->kbps = guests->kbps;
        pub->quality = QStringLiteral("small");
    }
    pub->onFailed = [self] {
        if (self)
            self->_republish();
    };
    QJsonObject query;
    query.insert(QStringLiteral("liveId"), m_liveId);
    auto ice = Api::get(QStringLiteral("/live/ice"), query);
    const QJsonValue reply = co_await std::move(ice);
    if (stoppedMeanwhile())
        co_return;
    // Kept for later, since apply, setCamera and _republish publish again without asking for the
    // servers anew.
    m_iceServers = reply.toObject().value(u"iceServers");
    auto publish = pub->publish(m_liveId, m_iceServers, fullRate(), true);
    co_await std::move(publish);
    if (stoppedMeanwhile())
        co_return;
    // Until this is set, apply only stores the state it gets and setAway sends nothing to the
    // service.
    m_published = true;
    scheduleBeat(++m_beatGen);
    if (m_onChanged)
        m_onChanged();
}

// Each beat arms the next with the same generation. A timer armed with 1 finds 2 after stop has
// raised m_beatGen, and the chain ends there.
void GuestSelf::scheduleBeat(quint64 gen)
{
    LiveEvents::after(this, kHeartbeatMs, [this, gen] {
        if (gen != m_beatGen || m_stopped)
            return;
        _heartbeat();
        scheduleBeat(gen);
    });
}

// A failed request is ignored and the next beat tries again; only a "LEFT" status ends the
// session.
void GuestSelf::_heartbeat()
{
    [](QPointer<GuestSelf> self, QString path) -> QCoro::Task<void> {
        try {
            auto post = Api::post(path);
            const QJsonValue reply = co_await std::move(post);
            if (self && Json::str(reply.toObject(), u"status") == u"LEFT")
                self->end();
        } catch (...) {
        }
    }(QPointer<GuestSelf>(this), path("/guests/heartbeat"));
}

void GuestSelf::_tell(const QJsonObject &flags)
{
    [](QString path, QJsonObject body) -> QCoro::Task<void> {
        try {
            auto put = Api::put(path, body);
            co_await std::move(put);
        } catch (...) {
        }
    }(path("/guests/media"), flags);
}

QCoro::Task<void> GuestSelf::apply(GuestsState guests)
{
    QPointer<GuestSelf> self(this);
    std::shared_ptr<LivePublisher> pub = m_publisher;
    // Stored before the early return, so that _settled can apply it once a pending request is
    // over.
    m_latest = guests;
    const GuestInfo *found = guests.of(ownGuestId());
    if (!found || !m_published || m_stopped)
        co_return;
    const GuestInfo me = *found;
    if (!guests.talk() && !pub->hasVideo() && me.ownCam) {
        // Joined on a talk stage and the streamer chose a video layout since: the camera joins.
        try {
            auto add = pub->addCamera();
            co_await std::move(add);
            if (!self || m_stopped)
                co_return;
            auto publish = pub->publish(m_liveId, m_iceServers, guests.kbps.value(QStringLiteral("full")).value_or(800), true);
            co_await std::move(publish);
        } catch (...) {
            // The guest goes on with sound only.
        }
        if (!self || m_stopped)
            co_return;
    }
    // While a mic request is on its way the guest's own choice stands; _settled applies the stored
    // state afterwards.
    if (m_pendingMic == 0 && pub->mic != me.mic)
        pub->setMic(me.mic);
    if (m_pendingCam == 0) {
        // With cam on but no video track, wantVideo is false and matches a publisher that sends
        // none, so setCamera isn't called for a track that doesn't exist.
        const bool wantVideo = me.cam && pub->hasVideo();
        if (pub->video != wantVideo)
            pub->setCamera(me.cam);
    }
    try {
        auto quality = pub->setQuality(me.tier, guests.kbps);
        co_await std::move(quality);
    } catch (...) {
    }
    if (self && !m_stopped && m_onChanged)
        m_onChanged();
}

// A reply that can't be read, or that belongs to another live, leaves the last stored state in
// place.
void GuestSelf::_confirmed(const QJsonValue &reply)
{
    std::optional<GuestsState> read;
    try {
        read = GuestsState::from(reply);
    } catch (...) {
    }
    if (read && read->liveId == m_liveId)
        m_latest = read;
}

void GuestSelf::_settled()
{
    if (m_latest && !m_stopped)
        apply(*m_latest);
}

QCoro::Task<void> GuestSelf::setMic(QWidget *context, GuestInfo own, bool on)
{
    // The streamer's block stops only switching on; the guest can still switch off.
    if (on && !own.hostMic) {
        Message::show(context, I18n::t("O streamer desligou seu microfone."), true);
        co_return;
    }
    QPointer<GuestSelf> self(this);
    QPointer<QWidget> ctx(context);
    // A counter and not a flag, because taps can overlap: after two quick ones the first reply
    // brings it from 2 to 1 and apply still leaves the mic alone, until the second brings it to 0.
    ++m_pendingMic;
    m_publisher->setMic(on);
    if (m_onChanged)
        m_onChanged();
    std::optional<QJsonValue> reply;
    auto put = Api::put(path("/guests/media"), flag("mic", on));
    auto guarded = Message::guard(ctx, std::move(put));
    reply = co_await std::move(guarded);
    if (!self)
        co_return;
    if (reply)
        _confirmed(*reply);
    // Must drop before _settled, or apply would skip the mic. Without a reply, m_latest is
    // unchanged and the local switch is taken back to it.
    --m_pendingMic;
    _settled();
}

QCoro::Task<void> GuestSelf::setCamera(QWidget *context, GuestInfo own, bool on)
{
    if (on && !own.hostCam) {
        Message::show(context, I18n::t("O streamer desligou sua câmera."), true);
        co_return;
    }
    QPointer<GuestSelf> self(this);
    QPointer<QWidget> ctx(context);
    std::shared_ptr<LivePublisher> pub = m_publisher;
    ++m_pendingCam;
    // The first switch-on after joining with sound only has to add a track and publish again
    // before the camera can be turned on.
    if (on && !pub->hasVideo()) {
        bool failed = false;
        try {
            auto add = pub->addCamera();
            co_await std::move(add);
            if (self && !m_stopped) {
                auto publish = pub->publish(m_liveId, m_iceServers, fullRate(), true);
                co_await std::move(publish);
            }
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed) {
            if (stillShown(ctx))
                Message::show(ctx, cameraText(), true);
            --m_pendingCam;
            _settled();
            co_return;
        }
    }
    pub->setCamera(on);
    if (m_onChanged)
        m_onChanged();
    // If the widget went away during the wait, no request is sent and _settled returns to the
    // stored state.
    if (stillShown(ctx)) {
        auto put = Api::put(path("/guests/media"), flag("cam", on));
        auto guarded = Message::guard(ctx, std::move(put));
        const std::optional<QJsonValue> reply = co_await std::move(guarded);
        if (!self)
            co_return;
        if (reply)
            _confirmed(*reply);
    }
    --m_pendingCam;
    _settled();
}

void GuestSelf::setAway(bool away)
{
    // The publisher is told even before publishing is done; only the service call waits for it.
    m_publisher->setAway(away);
    if (!m_published || m_stopped)
        return;
    _tell(flag("away", away));
    if (!away)
        _heartbeat();
}

QCoro::Task<void> GuestSelf::_republish()
{
    // A failure reported while a round of tries is running doesn't start a second one.
    if (m_republishing || m_stopped)
        co_return;
    QPointer<GuestSelf> self(this);
    std::shared_ptr<LivePublisher> pub = m_publisher;
    m_republishing = true;
    _tell(flag("reconnecting", true));
    for (int attempt = 1; attempt <= kRepublishTries && self && !m_stopped; ++attempt) {
        bool ok = true;
        try {
            auto publish = pub->publish(m_liveId, m_iceServers, fullRate(), true);
            co_await std::move(publish);
        } catch (...) {
            ok = false;
        }
        if (!self)
            co_return;
        if (ok) {
            if (!m_stopped)
                _tell(flag("reconnecting", false));
            break;
        }
        // The service keeps seeing "reconnecting" after the last failure until its own time-out.
        if (attempt == kRepublishTries && !m_stopped) {
            stop();
            // end would return early here, because stop has already set m_stopped, so the callback
            // is called directly.
            if (!m_ended) {
                m_ended = true;
                if (m_onEnd)
                    m_onEnd(I18n::t("Não conseguimos manter você na janelinha. Confira sua internet."));
            }
        }
        // The pause grows with each try: one step after the first failure, two after the second.
        auto wait = LiveEvents::wait(kRepublishStepMs * attempt);
        co_await wait;
        if (!self)
            co_return;
    }
    m_republishing = false;
}

// Can be called repeatedly and never calls m_onEnd; that is left to end and _republish.
void GuestSelf::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    ++m_beatGen;
    disposeLater(m_publisher);
}

void GuestSelf::end(const std::optional<QString> &text)
{
    if (m_ended || m_stopped)
        return;
    // Set before the callback, so that a call to end from inside it does nothing.
    m_ended = true;
    stop();
    if (m_onEnd)
        m_onEnd(text);
}

QCoro::Task<void> GuestSelf::leave()
{
    // The request owns its path and runs on its own, so the session ends at once without waiting
    // for the answer or depending on its success.
    [](QString path) -> QCoro::Task<void> {
        try {
            auto post = Api::post(path);
            co_await std::move(post);
        } catch (...) {
        }
    }(path("/guests/leave"));
    end();
    co_return;
}
