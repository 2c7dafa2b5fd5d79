/*
 * Keeps one WebSocket connection alive and shares it between the sockets of several namespaces.
 * open() starts the transport, onOpenPacket() completes the handshake and tells the sockets, and
 * onText() then answers pings and routes messages by namespace. Losses and failed attempts meet in
 * onTransportGone(), which tears down, informs the sockets and plans the next attempt through the
 * back-off. m_state and m_ws decide which events still count. Signals and socket callbacks may
 * delete the manager, so code that goes on after them must first check that it still exists.
 */
#include "socketio/Manager.h"

#include "socketio/Packet.h"
#include "socketio/Socket.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcSocketIo, "zomly.socketio", QtWarningMsg)

namespace socketio {

// m_backoff reads m_opts, not the moved-from parameter, so m_opts must stay declared before it in
// the class.
Manager::Manager(const QUrl &endpoint, Options options, QObject *parent)
    : QObject(parent), m_endpoint(endpoint), m_opts(std::move(options)),
      m_backoff(m_opts.reconnectionDelay, m_opts.reconnectionDelayMax, m_opts.randomizationFactor, m_opts.random)
{
    for (QTimer *t : {&m_connectTimer, &m_pingTimer, &m_reconnectTimer})
        t->setSingleShot(true);
    QObject::connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Opening)
            onTransportGone(QStringLiteral("timeout"));
    });
    QObject::connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Open)
            onTransportGone(QStringLiteral("ping timeout"));
    });
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (m_skipReconnect)
            return;
        open();
    });
}

// Unlike close(), this emits nothing and tells no socket.
Manager::~Manager()
{
    m_skipReconnect = true;
    teardown();
    // Sockets are children and die with us; make sure none calls back meanwhile.
    for (auto &[nsp, s] : m_sockets)
        s->m_manager = nullptr;
}

// The endpoint's own path, query and fragment are replaced. A path option of "chat" becomes
// "/chat/".
QUrl Manager::webSocketUrl() const
{
    QUrl url = m_endpoint;
    const QString scheme = url.scheme().toLower();
    url.setScheme(scheme == u"https" || scheme == u"wss" ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = m_opts.path.isEmpty() ? QStringLiteral("/socket.io") : m_opts.path;
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    if (!path.endsWith(u'/'))
        path.append(u'/');
    url.setPath(path);
    url.setQuery(QStringLiteral("EIO=4&transport=websocket"));
    url.setFragment({});
    return url;
}

// "chat" and "/chat" name the same socket, and an empty name means "/". For a namespace that
// already has a socket, auth is ignored.
Socket *Manager::socket(const QString &nspIn, const QJsonObject &auth)
{
    const QString nsp = nspIn.isEmpty() ? QStringLiteral("/") : (nspIn.startsWith(u'/') ? nspIn : u'/' + nspIn);
    auto it = m_sockets.find(nsp);
    if (it != m_sockets.end())
        return it->second;
    auto *s = new Socket(this, nsp, auth);
    m_sockets.emplace(nsp, s);
    if (m_opts.autoConnect)
        s->connect();
    return s;
}

void Manager::open()
{
    if (m_state != State::Closed)
        return;
    m_skipReconnect = false;
    m_reconnectTimer.stop();
    m_state = State::Opening;
    // Not our child: we may be deleted from inside one of its signals, and it must outlive that.
    m_ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, nullptr);
    QWebSocket *ws = m_ws;
    // The captured pointer is compared with m_ws so that a replaced transport cannot act on the
    // current connection.
    QObject::connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString &frame) {
        if (ws == m_ws)
            onText(frame);
    });
    // Binary frames only carry attachments of binary packets, which the service does not use.
    QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws] {
        if (ws == m_ws)
            onTransportGone(m_state == State::Open ? QStringLiteral("transport close") : QStringLiteral("transport error"));
    });
    // One failure may raise both error and disconnected. The first to arrive clears m_ws, so the
    // loss is handled once.
    QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, ws](QAbstractSocket::SocketError) {
        if (ws == m_ws)
            onTransportGone(m_state == State::Open ? QStringLiteral("transport close") : QStringLiteral("transport error"));
    });
    if (m_opts.timeout > 0)
        m_connectTimer.start(m_opts.timeout);
    ws->open(QNetworkRequest(webSocketUrl()));
}

void Manager::close()
{
    // Set before the sockets are told, and it stays set until open() clears it. Closing while only
    // a reconnect is waiting cancels that without emitting closed().
    m_skipReconnect = true;
    m_reconnectTimer.stop();
    m_backoff.reset();
    if (m_state == State::Closed)
        return;
    teardown();
    if (!forEachSocket([](Socket *s) { s->onManagerClose(QStringLiteral("io client disconnect")); }))
        return;
    emit closed(QStringLiteral("io client disconnect"));
}

bool Manager::forEachSocket(const std::function<void(Socket *)> &fn)
{
    // Handlers run inside: they may add sockets or delete this manager.
    QPointer<Manager> self(this);
    // The snapshot keeps the loop valid when a handler changes the map. Sockets deleted meanwhile
    // turn null and are skipped; those added are not visited. After a false result the caller must
    // not touch any member.
    std::vector<QPointer<Socket>> sockets;
    for (auto &[nsp, s] : m_sockets)
        sockets.emplace_back(s);
    for (auto &s : sockets) {
        if (!self)
            return false;
        if (s)
            fn(s);
    }
    return bool(self);
}

void Manager::teardown()
{
    m_connectTimer.stop();
    m_pingTimer.stop();
    m_state = State::Closed;
    m_sid.clear();
    // m_ws is cleared first, which makes a second call harmless.
    if (QWebSocket *ws = std::exchange(m_ws, nullptr)) {
        QObject::disconnect(ws, nullptr, this, nullptr);
        // Queued: we may be inside one of its own signals.
        QMetaObject::invokeMethod(ws, &QWebSocket::abort, Qt::QueuedConnection);
        ws->deleteLater();
    }
}

void Manager::onTransportGone(const QString &reason)
{
    // Read before teardown() resets the state: it decides between closed() for a lost connection
    // and error() for a failed attempt.
    const bool wasOpen = m_state == State::Open;
    teardown();
    QPointer<Manager> self(this);
    if (wasOpen) {
        if (!forEachSocket([&](Socket *s) { s->onManagerClose(reason); }))
            return;
        emit closed(reason);
    } else {
        if (!forEachSocket([&](Socket *s) { s->onManagerError(reason); }))
            return;
        emit error(reason);
    }
    if (self)
        scheduleReconnect();
}

void Manager::scheduleReconnect()
{
    if (m_skipReconnect || !m_opts.reconnection || m_reconnectTimer.isActive())
        return;
    bool anyActive = false;
    for (auto &[nsp, s] : m_sockets)
        anyActive = anyActive || s->active();
    if (!anyActive)
        return;
    // With a limit of 3, three delays are handed out and the next failure ends here. The reset
    // lets a later open() start with a full count.
    if (m_opts.reconnectionAttempts >= 0 && m_backoff.attempts() >= m_opts.reconnectionAttempts) {
        m_backoff.reset();
        emit reconnectFailed();
        return;
    }
    // With the default options the first delay lies between 500 and 1500 ms, the second between
    // 1000 and 3000. The timer starts before the signal, so a handler calling close() can still
    // cancel it.
    const int delay = m_backoff.next();
    m_reconnectTimer.start(delay);
    emit reconnectAttempt(m_backoff.attempts(), delay);
}

void Manager::armPingDeadline()
{
    // The server pings every interval; a ping later than interval + timeout means the link is dead.
    m_pingTimer.start(m_pingInterval + m_pingTimeout);
}

void Manager::onText(const QString &frame)
{
    if (frame.isEmpty())
        return;
    const QByteArray utf8 = frame.toUtf8();
    // The first character is the packet type; the empty check above makes this slice valid. body
    // points into utf8 and must not outlive it.
    const QByteArrayView body = QByteArrayView(utf8).sliced(1);
    switch (utf8.at(0)) {
    case '0':
        onOpenPacket(body);
        break;
    case '1':
        if (m_state == State::Open)
            onTransportGone(QStringLiteral("transport close"));
        break;
    case '2':
        if (m_state == State::Open) {
            // The pong returns the ping's payload: "2abc" is answered with "3abc".
            sendRaw(QByteArray("3") + body.toByteArray());
            armPingDeadline();
            emit pinged();
        }
        break;
    case '4': {
        if (m_state != State::Open)
            break;
        const auto packet = decode(body);
        if (!packet) {
            qCWarning(lcSocketIo) << "ignored a malformed packet of" << body.size() << "bytes";
            break;
        }
        if (packet->type == PacketType::BinaryEvent || packet->type == PacketType::BinaryAck)
            break;
        auto it = m_sockets.find(packet->nsp);
        // The handler may delete this manager, so nothing here touches a member afterwards.
        if (it != m_sockets.end())
            it->second->onPacket(*packet);
        break;
    }
    default: // pong, upgrade, noop and unknown types carry nothing for us
        break;
    }
}

void Manager::onOpenPacket(QByteArrayView body)
{
    // A repeated open packet on an open connection is ignored.
    if (m_state != State::Opening)
        return;
    QJsonParseError err{};
    const QJsonObject o = QJsonDocument::fromJson(body.toByteArray(), &err).object();
    const QString sid = o.value(u"sid").toString();
    if (err.error != QJsonParseError::NoError || sid.isEmpty()) {
        qCWarning(lcSocketIo) << "handshake without a session id";
        onTransportGone(QStringLiteral("parse error"));
        return;
    }
    const auto positive = [](const QJsonValue &v, int fallback) {
        const double d = v.toDouble(-1);
        // Missing, non-numeric or non-positive values use the fallback. The limit of one day also
        // keeps the sum of interval and timeout within an int.
        return d > 0 && d < 24.0 * 3600 * 1000 ? int(d) : fallback;
    };
    m_sid = sid;
    m_pingInterval = positive(o.value(u"pingInterval"), 25000);
    m_pingTimeout = positive(o.value(u"pingTimeout"), 20000);
    m_connectTimer.stop();
    m_reconnectTimer.stop();
    // Must precede opened() and onManagerOpen(), since sendRaw() drops frames in other states.
    m_state = State::Open;
    m_backoff.reset();
    armPingDeadline();
    QPointer<Manager> self(this);
    emit opened();
    if (!self)
        return;
    forEachSocket([this](Socket *s) {
        // An earlier socket's handler may have closed the transport; the rest are then not told it
        // is open.
        if (m_state == State::Open)
            s->onManagerOpen();
    });
}

void Manager::sendPacket(const Packet &packet)
{
    sendRaw(encodeMessage(packet));
}

void Manager::sendRaw(const QByteArray &frame)
{
    if (m_ws && m_state == State::Open)
        m_ws->sendTextMessage(QString::fromUtf8(frame));
}

void Manager::socketActive(Socket *)
{
    // A waiting reconnect is left to run, so a newly active socket does not cut the back-off
    // short.
    if (m_state == State::Closed && !m_reconnectTimer.isActive())
        open();
}

void Manager::socketInactive(Socket *)
{
    // The shared transport closes only when no socket is active any more.
    for (auto &[nsp, s] : m_sockets)
        if (s->active())
            return;
    close();
}

} // namespace socketio
