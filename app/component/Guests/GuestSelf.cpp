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

QString ownId()
{
    const auto &user = Session::instance().user;
    return user ? LiveParts::textOf(user->value(u"id")).value_or(QString()) : QString();
}

QJsonObject one(const char *key, const QJsonValue &value)
{
    QJsonObject o;
    o.insert(QString::fromUtf8(key), value);
    return o;
}

int fullRate(const KbpsMap &kbps) { return kbps.value(QStringLiteral("full")).value_or(800); }

} // namespace

GuestSelf::GuestSelf(QString liveId, std::function<void()> onChanged,
                     std::function<void(const std::optional<QString> &)> onEnd, QObject *parent)
    : QObject(parent), m_liveId(std::move(liveId)), m_onChanged(std::move(onChanged)), m_onEnd(std::move(onEnd)),
      m_publisher(std::make_shared<LivePublisher>())
{
}

GuestSelf::~GuestSelf()
{
    ++m_beatGen;
    if (!m_stopped)
        stop();
}

QCoro::Task<void> GuestSelf::start(std::optional<GuestsState> guests)
{
    QPointer<GuestSelf> self(this);
    const bool talk = guests && guests->talk();
    co_await m_publisher->openCamera(!talk);
    if (!self || m_stopped)
        co_return;
    if (guests) {
        m_publisher->kbps = guests->kbps;
        m_publisher->quality = QStringLiteral("small");
    }
    const QJsonValue ice = co_await Api::get(QStringLiteral("/live/ice"), one("liveId", m_liveId));
    if (!self || m_stopped)
        co_return;
    m_iceServers = ice.toObject().value(u"iceServers");
    auto publish = m_publisher->publish(m_liveId, m_iceServers, fullRate(m_publisher->kbps), true);
    co_await std::move(publish);
    if (!self || m_stopped)
        co_return;
    m_started = true;
    scheduleBeat(++m_beatGen);
    if (m_onChanged)
        m_onChanged();
}

void GuestSelf::scheduleBeat(quint64 gen)
{
    LiveEvents::after(this, kHeartbeatMs, [this, gen] {
        if (gen != m_beatGen || m_stopped)
            return;
        beat();
        scheduleBeat(gen);
    });
}

void GuestSelf::beat()
{
    [](QPointer<GuestSelf> self, QString liveId) -> QCoro::Task<void> {
        try {
            const QJsonValue reply = co_await Api::post(QStringLiteral("/live/") + Api::seg(liveId) + "/guests/heartbeat");
            if (self && Json::str(reply.toObject(), u"status") == u"LEFT")
                self->end();
        } catch (...) {
        }
    }(QPointer<GuestSelf>(this), m_liveId);
}

QCoro::Task<void> GuestSelf::apply(GuestsState guests)
{
    const GuestInfo *me = guests.of(ownId());
    if (!me || !m_started || m_stopped)
        co_return;
    const GuestInfo own = *me;
    if (m_publisher->mic != own.mic)
        m_publisher->setMic(own.mic);
    const bool wantVideo = own.cam && m_publisher->hasVideo();
    if (m_publisher->video != wantVideo)
        m_publisher->setCamera(own.cam);
    QPointer<GuestSelf> self(this);
    try {
        auto task = m_publisher->setQuality(own.tier, guests.kbps);
        co_await std::move(task);
    } catch (...) {
    }
    if (self && m_onChanged)
        m_onChanged();
}

QCoro::Task<void> GuestSelf::setMic(QWidget *context, GuestInfo own, bool on)
{
    if (on && !own.hostMic) {
        Message::show(context, I18n::t("O streamer desligou seu microfone."), true);
        co_return;
    }
    m_publisher->setMic(on);
    if (m_onChanged)
        m_onChanged();
    co_await Message::guard(context, put(one("mic", on)));
}

QCoro::Task<void> GuestSelf::setCamera(QWidget *context, GuestInfo own, bool on)
{
    if (on && !own.hostCam) {
        Message::show(context, I18n::t("O streamer desligou sua câmera."), true);
        co_return;
    }
    QPointer<GuestSelf> self(this);
    QPointer<QWidget> ctx(context);
    if (on && !m_publisher->hasVideo()) {
        try {
            co_await m_publisher->addCamera();
            if (!self)
                co_return;
            auto publish = m_publisher->publish(m_liveId, m_iceServers, fullRate(m_publisher->kbps), true);
            co_await std::move(publish);
        } catch (...) {
            if (ctx && Ui::mounted(ctx))
                Message::show(ctx, I18n::t("Não conseguimos abrir a câmera e o microfone. Libere o acesso nas configurações do aparelho."), true);
            co_return;
        }
        if (!self)
            co_return;
    }
    m_publisher->setCamera(on);
    if (m_onChanged)
        m_onChanged();
    if (ctx && Ui::mounted(ctx))
        co_await Message::guard(ctx, put(one("cam", on)));
}

QCoro::Task<void> GuestSelf::put(QJsonObject body)
{
    co_await Api::put(QStringLiteral("/live/") + Api::seg(m_liveId) + "/guests/media", body);
}

void GuestSelf::setAway(bool away)
{
    m_publisher->setAway(away);
    if (!m_started || m_stopped)
        return;
    [](QString liveId, bool flag) -> QCoro::Task<void> {
        try {
            co_await Api::put(QStringLiteral("/live/") + Api::seg(liveId) + "/guests/media", one("away", flag));
        } catch (...) {
        }
    }(m_liveId, away);
    if (!away)
        beat();
}

void GuestSelf::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    ++m_beatGen;
    // The publisher closes on its own turns; the task keeps it alive until then.
    [](std::shared_ptr<LivePublisher> publisher) -> QCoro::Task<void> {
        try {
            co_await publisher->dispose();
        } catch (...) {
        }
    }(m_publisher);
}

void GuestSelf::end(const std::optional<QString> &text)
{
    if (m_ended)
        return;
    m_ended = true;
    stop();
    if (m_onEnd)
        m_onEnd(text);
}

QCoro::Task<void> GuestSelf::leave()
{
    QPointer<GuestSelf> self(this);
    try {
        co_await Api::post(QStringLiteral("/live/") + Api::seg(m_liveId) + "/guests/leave");
    } catch (...) {
    }
    if (self)
        end();
}
