/*
 * Runs one socket for the signed-in token and remembers what the user has joined, so a reconnect
 * can restore it. _s() is the gate: it returns the current socket while the token matches, and
 * otherwise drops it and builds another with the persistent listeners attached. Requests that need
 * an answer go through _ask(), which waits for the connection and then for the acknowledgement,
 * and reports failure as an object with ok false. Signals such as likes are sent without waiting
 * and are skipped while offline. close() forgets rooms and conversation but keeps the always()
 * listeners for the next socket.
 */
#include "util/Realtime.h"

#include "util/Api.h"
#include "util/I18n.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <socketio/Manager.h>
#include <socketio/Socket.h>

namespace {

// One wait of a request: finishes with a result or at its deadline. Finishing always goes through
// the event loop, so the request resumes outside the socket's own dispatch.
class AskWait : public QObject
{
    Q_OBJECT
public:
    explicit AskWait(int ms)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, &AskWait::finish);
        // A negative wait counts as zero and ends on a coming pass of the event loop.
        m_timer.start(std::max(0, ms));
    }
    void deliver(const QJsonArray &args)
    {
        // The first answer wins; later ones, and those after the deadline, are ignored.
        if (m_done || result)
            return;
        result = args;
        // The result is already stored, so if the deadline fires before this call runs, the answer
        // still counts.
        QTimer::singleShot(0, this, &AskWait::finish);
    }
    void finish()
    {
        if (m_done)
            return;
        // Set before the signal, so finish() cannot emit twice, whichever of timer and delivery
        // comes first.
        m_done = true;
        m_timer.stop();
        emit finished();
    }
    bool done() const { return m_done; }

    std::optional<QJsonArray> result;

signals:
    void finished();

private:
    QTimer m_timer;
    bool m_done = false;
};

QCoro::Task<void> untilFinished(AskWait *w)
{
    // A wait that has already finished will not emit again, so awaiting its signal would hang.
    if (!w->done())
        co_await qCoro(w, &AskWait::finished);
}

QJsonObject noConnection()
{
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("msg"), I18n::t("Sem conexão com o Zomly. Confira sua internet e tente de novo.")}};
}

QJsonObject live(const QString &liveId) { return {{QStringLiteral("liveId"), liveId}}; }

QUrl origin(const QUrl &endpoint)
{
    // Leaves scheme, host and port; the socket path is given separately in the options.
    return endpoint.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

} // namespace

Realtime &Realtime::instance()
{
    static Realtime self;
    return self;
}

socketio::Socket *Realtime::_s()
{
    // The token is fixed in the handshake, so a changed token needs a new socket. Listeners added
    // with on() do not survive that change; those added with always() do.
    if (m_socket && m_token == Api::securityToken)
        return m_socket;
    _drop();
    m_token = Api::securityToken;

    socketio::Options o;
    o.path = QStringLiteral("/socket.io");
    o.reconnection = true;
    o.reconnectionDelay = 1000;
    o.reconnectionDelayMax = 5000;
    o.randomizationFactor = 0.5;
    o.reconnectionAttempts = -1;
    o.timeout = 20000;
    // Connecting is held back until the listeners below are attached, so that the first connect
    // event is not missed.
    o.autoConnect = false;
    // A manager of its own: nothing is shared with the socket of an earlier token.
    auto *manager = new socketio::Manager(origin(Api::endpoint()), o);
    const QJsonObject auth{{QStringLiteral("token"), m_token.value_or(QString())}, {QStringLiteral("lang"), I18n::header()}};
    socketio::Socket *s = manager->socket(QStringLiteral("/"), auth);
    m_manager = manager;
    m_socket = s;

    s->on(QStringLiteral("connect"), [](const QJsonArray &, const socketio::Ack &) {
        // Starts the clock that serverEnded() reads to judge how long this connection lasted.
        instance().m_connectedFor.start();
        // Rooms are requested again before the link reports that it is up.
        instance().rejoin();
        emit link().changed(true);
    });
    s->on(QStringLiteral("disconnect"), [](const QJsonArray &args, const socketio::Ack &) {
        // The other disconnect reasons are left to the client's own reconnection.
        if (args.at(0).toString() == u"io server disconnect")
            instance().serverEnded();
        emit link().changed(false);
    });
    for (const auto &[event, handlers] : m_always)
        for (const Handler &h : handlers)
            attach(event, h);
    s->connect();
    return s;
}

void Realtime::serverEnded()
{
    // A connection that lasted is a fresh outage; one ended again right after connecting keeps backing off.
    if (!m_connectedFor.isValid() || m_connectedFor.elapsed() > 5000)
        m_endedBackoff.reset();
    if (!m_endedRetry) {
        m_endedRetry = new QTimer(&link());
        m_endedRetry->setSingleShot(true);
        QObject::connect(m_endedRetry, &QTimer::timeout, &link(), [] {
            Realtime &r = instance();
            // A socket rebuilt, closed or connected meanwhile is left alone.
            if (r.m_socket && !r.m_socket->connected() && !r.m_socket->active())
                r.m_socket->connect();
        });
    }
    // Starting a running timer restarts it, so at most one retry is pending.
    m_endedRetry->start(m_endedBackoff.next());
}

void Realtime::_drop()
{
    if (m_endedRetry)
        m_endedRetry->stop();
    // A socket for another token begins with the shortest delay.
    m_endedBackoff.reset();
    // Forget first: the old socket's "disconnect" handlers may call back into us.
    QPointer<socketio::Manager> manager = std::exchange(m_manager, nullptr);
    QPointer<socketio::Socket> socket = std::exchange(m_socket, nullptr);
    // The ids belong to the old socket. Once cleared, off() with an old handle does nothing,
    // instead of removing a listener from the new socket.
    m_onIds.clear();
    if (socket)
        socket->disconnect();
    if (manager) {
        manager->close();
        // Deferred because this can run inside one of the manager's own callbacks, for example
        // when a handler calls close().
        manager->deleteLater();
    }
}

void Realtime::attach(const QString &event, const Handler &handler)
{
    // Handlers get the first argument only, or Undefined when the event has none, the same as in
    // on().
    m_socket->on(event, [handler](const QJsonArray &args, const socketio::Ack &) {
        handler(args.isEmpty() ? QJsonValue(QJsonValue::Undefined) : args.at(0));
    });
}

void Realtime::rejoin()
{
    socketio::Socket *s = m_socket;
    if (!s)
        return;
    const auto ignore = [](const QJsonArray &) {};
    // Loops over a copy, so a change to the list during sending cannot upset the iteration.
    for (const QString &id : QStringList(m_joined)) {
        QJsonObject p = live(id);
        // Without the flag, a hidden viewer would rejoin as a visible one after a reconnect.
        if (m_ghosts.contains(id))
            p.insert(QStringLiteral("ghost"), true);
        s->emitEvent(QStringLiteral("live:join"), {p}, ignore);
    }
    for (const QString &id : QStringList(m_peeked))
        s->emitEvent(QStringLiteral("live:peek"), {live(id)}, ignore);
    if (m_conversation)
        s->emitEvent(QStringLiteral("chat:open"), {QJsonObject{{QStringLiteral("conversationId"), *m_conversation}}});
}

void Realtime::connect()
{
    // Signed out, there is nothing to authenticate with, so no socket is built.
    if (!Api::securityToken)
        return;
    socketio::Socket *s = instance()._s();
    if (!s->connected())
        s->connect();
}

void Realtime::close()
{
    Realtime &r = instance();
    // Cleared before the drop, so disconnect handlers already see an empty state and a later
    // connection rejoins nothing.
    r.m_joined.clear();
    r.m_ghosts.clear();
    r.m_peeked.clear();
    r.m_conversation.reset();
    r._drop();
    r.m_token.reset();
}

RealtimeLink &Realtime::link()
{
    static RealtimeLink l;
    return l;
}

bool Realtime::connected()
{
    const Realtime &r = instance();
    return r.m_socket && r.m_socket->connected();
}

Realtime::HandlerId Realtime::on(const QString &event, Handler handler)
{
    Realtime &r = instance();
    // Listening can itself build and connect the socket, when none exists for the current token.
    socketio::Socket *s = r._s();
    const HandlerId id = r.m_nextId++;
    // The id is valid but unregistered, so passing it to off() is harmless.
    if (!handler)
        return id;
    r.m_onIds.emplace(id, s->on(event, [handler = std::move(handler)](const QJsonArray &args, const socketio::Ack &) {
        handler(args.isEmpty() ? QJsonValue(QJsonValue::Undefined) : args.at(0));
    }));
    return id;
}

// The handle alone finds the listener; the event name is not used.
void Realtime::off(const QString &, HandlerId handler)
{
    Realtime &r = instance();
    const auto it = r.m_onIds.find(handler);
    if (it == r.m_onIds.end())
        return; // attached to an earlier socket, or already removed
    if (r.m_socket)
        r.m_socket->off(it->second);
    r.m_onIds.erase(it);
}

void Realtime::always(const QString &event, Handler handler)
{
    if (!handler)
        return;
    Realtime &r = instance();
    auto it = std::find_if(r.m_always.begin(), r.m_always.end(), [&](const auto &e) { return e.first == event; });
    if (it == r.m_always.end()) {
        r.m_always.emplace_back(event, std::vector<Handler>{});
        it = std::prev(r.m_always.end());
    }
    // Stored before _s() runs, because a new socket attaches whatever is in this list.
    it->second.push_back(handler);
    // A freshly built socket already attached every persistent listener, this one included.
    const bool existed = bool(r.m_socket) && r.m_token == Api::securityToken;
    // This call may replace both the socket and the token, so the check had to come first; made
    // afterwards it would always be true and attach the handler twice.
    r._s();
    if (existed)
        r.attach(event, handler);
}

void Realtime::setAskBounds(int connectMs, int ackMs)
{
    instance().m_connectWaitMs = connectMs;
    instance().m_ackWaitMs = ackMs;
}

// Takes up to both waits in turn, about 20 s by default. A missing connection, a missing answer
// and an answer that is not an object all give the same ok false reply.
QCoro::Task<QJsonObject> Realtime::_ask(QString event, QJsonObject payload)
{
    Realtime &r = instance();
    // The socket can be dropped during either await, for example by close(), so it is checked
    // again after each one.
    QPointer<socketio::Socket> s = r._s();
    // Copied now, so setAskBounds() affects later requests only.
    const int connectMs = r.m_connectWaitMs;
    const int ackMs = r.m_ackWaitMs;

    if (s && !s->connected()) {
        auto *wait = new AskWait(connectMs);
        QPointer<AskWait> wp(wait);
        const socketio::ListenerId id = s->on(QStringLiteral("connect"), [wp](const QJsonArray &a, const socketio::Ack &) {
            if (wp)
                wp->deliver(a);
        });
        // Running out of time here is not yet a failure. If the connection comes after 12 s, the
        // first wait ends at 10 s, the request is held by the socket, and an answer before about
        // 20 s is still accepted.
        co_await untilFinished(wait);
        wait->deleteLater();
        if (s)
            s->off(id);
    }
    if (!s)
        co_return noConnection();

    auto *wait = new AskWait(ackMs);
    QPointer<AskWait> wp(wait);
    const QJsonArray args{payload};
    // A late acknowledgement finds the guarded pointer empty once the wait is deleted.
    const qint64 ackId = s->emitEvent(event, args, [wp](const QJsonArray &a) {
        if (wp)
            wp->deliver(a);
    });
    co_await untilFinished(wait);
    const std::optional<QJsonArray> answer = wait->result;
    wait->deleteLater();
    if (!answer) {
        // Given up: a request still held for the next connection must never reach the server.
        if (s)
            s->cancel(ackId);
        co_return noConnection();
    }
    if (!answer->isEmpty() && answer->at(0).isObject())
        co_return answer->at(0).toObject();
    co_return noConnection();
}

QCoro::Task<QJsonObject> Realtime::join(QString liveId, bool ghost)
{
    Realtime &r = instance();
    // Recorded before the request, so a reconnect during the wait already includes this room. It
    // is taken out again below if the join fails.
    if (!r.m_joined.contains(liveId))
        r.m_joined.append(liveId);
    if (ghost)
        r.m_ghosts.insert(liveId);
    else
        r.m_ghosts.remove(liveId);

    QJsonObject payload = live(liveId);
    if (ghost)
        payload.insert(QStringLiteral("ghost"), true);
    const QJsonObject answer = co_await _ask(QStringLiteral("live:join"), payload);
    const bool ok = answer.value(QStringLiteral("ok")) == QJsonValue(true);
    // A hidden join counts only when the answer confirms it with ghost true; a plain ok means the
    // viewer entered visibly.
    if (ok && (!ghost || answer.value(QStringLiteral("ghost")) == QJsonValue(true)))
        co_return answer;

    Realtime &after = instance();
    after.m_joined.removeAll(liveId);
    after.m_ghosts.remove(liveId);
    if (!ok)
        co_return answer;
    // The service did let the user in, so it must be told to leave before failure is reported.
    if (after.m_socket)
        after.m_socket->emitEvent(QStringLiteral("live:leave"), {live(liveId)});
    co_return QJsonObject{{QStringLiteral("ok"), false},
                          {QStringLiteral("msg"), I18n::t("Não deu para entrar invisível nesta live.")}};
}

QCoro::Task<QJsonObject> Realtime::peek(QString liveId)
{
    Realtime &r = instance();
    // Recorded once, however often the same live is previewed, and removed if the service
    // declines.
    if (!r.m_peeked.contains(liveId))
        r.m_peeked.append(liveId);
    const QJsonObject answer = co_await _ask(QStringLiteral("live:peek"), live(liveId));
    if (answer.value(QStringLiteral("ok")) != QJsonValue(true))
        instance().m_peeked.removeAll(liveId);
    co_return answer;
}

QCoro::Task<QJsonObject> Realtime::chat(QString liveId, QString text)
{
    const QJsonObject payload{{QStringLiteral("liveId"), liveId}, {QStringLiteral("text"), text}};
    co_return co_await _ask(QStringLiteral("live:chat"), payload);
}

QCoro::Task<QJsonObject> Realtime::pin(QString liveId, std::optional<QString> messageId)
{
    // No messageId is sent as an explicit null, so the field is present either way.
    const QJsonObject payload{{QStringLiteral("liveId"), liveId},
                              {QStringLiteral("messageId"), messageId ? QJsonValue(*messageId) : QJsonValue(QJsonValue::Null)}};
    co_return co_await _ask(QStringLiteral("live:pin"), payload);
}

void Realtime::leave(const QString &liveId)
{
    Realtime &r = instance();
    r.m_joined.removeAll(liveId);
    r.m_ghosts.remove(liveId);
    if (r.m_socket)
        r.m_socket->emitEvent(QStringLiteral("live:leave"), {live(liveId)});
}

void Realtime::unpeek(const QString &liveId)
{
    Realtime &r = instance();
    // Nothing is sent for a live that was not being previewed.
    if (r.m_peeked.removeAll(liveId) == 0)
        return;
    if (r.m_socket)
        r.m_socket->emitEvent(QStringLiteral("live:unpeek"), {live(liveId)});
}

void Realtime::like(const QString &liveId, int count)
{
    // Checked first so that likes made offline are dropped, not held and delivered late.
    if (connected())
        socket()->emitEvent(QStringLiteral("live:like"), {QJsonObject{{QStringLiteral("liveId"), liveId}, {QStringLiteral("count"), count}}});
}

void Realtime::shared(const QString &liveId)
{
    if (connected())
        socket()->emitEvent(QStringLiteral("live:share"), {live(liveId)});
}

void Realtime::fx(const QString &liveId, const QJsonObject &effect)
{
    if (!connected())
        return;
    QJsonObject p = live(liveId);
    // The effect's fields are laid over the live id, so an effect must not carry a liveId of its
    // own.
    for (auto it = effect.begin(); it != effect.end(); ++it)
        p.insert(it.key(), it.value());
    socket()->emitEvent(QStringLiteral("live:fx"), {p});
}

void Realtime::chatOpen(const std::optional<QString> &conversationId)
{
    Realtime &r = instance();
    const bool wasOpen = r.m_conversation.has_value();
    // Remembered even while offline; rejoin() announces it once the connection is up.
    r.m_conversation = conversationId;
    if (!connected())
        return;
    // Going from one conversation to another sends only chat:open for the new one. chat:close goes
    // out only when one was open and none follows.
    if (conversationId)
        socket()->emitEvent(QStringLiteral("chat:open"), {QJsonObject{{QStringLiteral("conversationId"), *conversationId}}});
    else if (wasOpen)
        socket()->emitEvent(QStringLiteral("chat:close"), {QJsonObject{}});
}

void Realtime::chatTyping(const QString &conversationId)
{
    if (connected())
        socket()->emitEvent(QStringLiteral("chat:typing"), {QJsonObject{{QStringLiteral("conversationId"), conversationId}}});
}

#include "Realtime.moc"
