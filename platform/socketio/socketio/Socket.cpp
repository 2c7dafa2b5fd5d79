/*
 * Runs one namespace of a Socket.IO connection on top of a Manager, which carries its packets.
 * connect sets m_active, the wish to be joined, and CONNECT goes out at once or when onManagerOpen
 * runs; only a reply with a sid sets m_connected. Until then emitEvent keeps encoded events in
 * m_buffer, which onPacket drains in order after the connect handlers. Ack callbacks wait in
 * m_acks until the reply, cancel or disconnect. Handlers may delete the socket, so code that uses
 * members after a dispatch checks a QPointer first.
 */
#include "socketio/Socket.h"

#include "socketio/Manager.h"
#include "socketio/Packet.h"

#include <QLoggingCategory>
#include <algorithm>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcSocketIo)

namespace socketio {

void Ack::operator()(const QJsonArray &args) const
{
    if (!m_state || m_state->done)
        return;
    // The state is shared by copies of this Ack, so answering through one uses up the others, even
    // when the socket is gone or sendAck drops the reply.
    m_state->done = true;
    if (Socket *s = m_state->socket)
        s->sendAck(m_state->id, args);
}

Socket::Socket(Manager *manager, const QString &nsp, const QJsonObject &auth)
    : QObject(manager), m_manager(manager), m_nsp(nsp), m_auth(auth)
{
}

void Socket::connect()
{
    if (m_connected || !m_manager)
        return;
    m_active = true;
    if (m_manager->state() == Manager::State::Open)
        sendConnect();
    else
        m_manager->socketActive(this);
}

void Socket::disconnect()
{
    if (!m_active && !m_connected)
        return;
    if (m_connected && m_manager) {
        Packet p;
        p.type = PacketType::Disconnect;
        p.nsp = m_nsp;
        m_manager->sendPacket(p);
    }
    m_active = false;
    m_connectSent = false;
    // Held packets would otherwise reach the server at some later, unrelated connection.
    m_buffer.clear();
    // Callbacks still waiting are dropped without being called.
    m_acks.clear();
    QPointer<Socket> self(this);
    if (m_connected)
        becameDisconnected(QStringLiteral("io client disconnect"));
    if (self && m_manager)
        m_manager->socketInactive(this);
}

ListenerId Socket::on(const QString &event, Handler handler)
{
    const ListenerId id = m_nextListener++;
    // An empty handler still uses up an id, but nothing is registered under it.
    if (handler)
        m_listeners.push_back({id, event, std::move(handler)});
    return id;
}

void Socket::off(ListenerId id)
{
    std::erase_if(m_listeners, [id](const Listener &l) { return l.id == id; });
}

void Socket::offAll(const QString &event)
{
    std::erase_if(m_listeners, [&event](const Listener &l) { return l.event == event; });
}

int Socket::listenerCount(const QString &event) const
{
    return int(std::count_if(m_listeners.begin(), m_listeners.end(), [&](const Listener &l) { return l.event == event; }));
}

qint64 Socket::emitEvent(const QString &event, const QJsonArray &args, AckCallback ack)
{
    Packet p;
    p.type = PacketType::Event;
    p.nsp = m_nsp;
    QJsonArray data{event};
    for (const QJsonValue &v : args)
        data.append(v);
    p.data = data;
    if (ack) {
        // Ids start at 0. The callback is stored before the packet is sent, so a reply always
        // finds it. In the default namespace, a first "join" with argument "a" goes out as
        // 420["join","a"].
        p.id = m_nextAckId++;
        m_acks.emplace(p.id, std::move(ack));
    }
    if (m_connected && m_manager && m_manager->state() == Manager::State::Open)
        m_manager->sendPacket(p);
    else
        m_buffer.push_back({p.id, encodeMessage(p)});
    return p.id;
}

bool Socket::cancel(qint64 ackId)
{
    // Packets held without a callback carry -1, so a search for that value would withdraw an
    // unrelated one.
    if (ackId < 0)
        return false;
    // A reply that still arrives finds no entry in onPacket and is ignored.
    m_acks.erase(ackId);
    const auto it = std::find_if(m_buffer.begin(), m_buffer.end(), [ackId](const Held &h) { return h.ackId == ackId; });
    if (it == m_buffer.end())
        return false;
    m_buffer.erase(it);
    return true;
}

void Socket::sendConnect()
{
    // A second CONNECT would open a second server-side socket for the same namespace.
    if (m_connectSent)
        return;
    m_connectSent = true;
    Packet p;
    p.type = PacketType::Connect;
    p.nsp = m_nsp;
    // m_auth is read at each CONNECT, so a payload given to setAuth counts from the next join.
    if (!m_auth.isEmpty())
        p.data = m_auth;
    m_manager->sendPacket(p);
}

// Unlike an event, a reply is dropped rather than held when the socket is not connected.
void Socket::sendAck(qint64 id, const QJsonArray &args)
{
    if (!m_connected || !m_manager)
        return;
    Packet p;
    p.type = PacketType::Ack;
    p.nsp = m_nsp;
    p.id = id;
    p.data = args;
    m_manager->sendPacket(p);
}

// m_active outlives a lost connection, so this also rejoins the namespace after a reconnection.
void Socket::onManagerOpen()
{
    if (m_active && !m_connected)
        sendConnect();
}

void Socket::onManagerClose(const QString &reason)
{
    // Without this reset, sendConnect would take the CONNECT of the closed transport for a current
    // one and never rejoin. Held packets and waiting callbacks are kept.
    m_connectSent = false;
    if (m_connected)
        becameDisconnected(reason);
}

void Socket::onManagerError(const QString &reason)
{
    m_connectSent = false;
    if (m_active && !m_connected)
        dispatch(QStringLiteral("connect_error"), QJsonArray{QJsonObject{{QStringLiteral("message"), reason}}});
}

// The state is cleared before the handlers run, so they already see connected() as false. m_active
// is left to the caller, because it decides whether onManagerOpen rejoins.
void Socket::becameDisconnected(const QString &reason)
{
    m_connected = false;
    m_connectSent = false;
    m_id.clear();
    dispatch(QStringLiteral("disconnect"), QJsonArray{reason});
}

void Socket::onPacket(const Packet &p)
{
    // Handlers may delete the manager, and with it this socket.
    QPointer<Socket> self(this);
    switch (p.type) {
    case PacketType::Connect: {
        const QString sid = p.data.toObject().value(u"sid").toString();
        // Repeated replies, replies without a sid and those that come after disconnect() are
        // ignored.
        if (m_connected || !m_active || sid.isEmpty())
            return;
        m_connected = true;
        m_id = sid;
        dispatch(QStringLiteral("connect"), {});
        // After the connect handlers, so that what they send (rejoins) goes before older requests.
        while (self && m_connected && !m_buffer.empty() && m_manager && m_manager->state() == Manager::State::Open) {
            // The entry leaves the queue before the send, and the loop looks at self again before
            // it touches m_buffer. The frame already has its Engine.IO prefix, hence sendRaw.
            const QByteArray frame = std::move(m_buffer.front().frame);
            m_buffer.pop_front();
            m_manager->sendRaw(frame);
        }
        return;
    }
    case PacketType::Disconnect:
        if (!m_connected)
            return;
        // With m_active off, a reopened manager does not rejoin; that takes a new connect().
        m_active = false;
        becameDisconnected(QStringLiteral("io server disconnect"));
        if (self && m_manager)
            m_manager->socketInactive(this);
        return;
    case PacketType::ConnectError:
        if (m_connected)
            return;
        m_active = false;
        m_connectSent = false;
        dispatch(QStringLiteral("connect_error"), QJsonArray{p.data.isUndefined() ? QJsonValue() : p.data});
        if (self && m_manager)
            m_manager->socketInactive(this);
        return;
    case PacketType::Event: {
        if (!m_connected)
            return;
        QJsonArray args = p.data.toArray();
        // ["msg",1,2] becomes the event msg with arguments [1,2]; a numeric name such as 5 is
        // matched as the text 5.
        const QJsonValue name = args.takeAt(0);
        const QString event = name.isString() ? name.toString() : QString::number(name.toDouble());
        Ack ack;
        if (p.hasId()) {
            ack.m_state = std::make_shared<Ack::State>();
            ack.m_state->socket = this;
            ack.m_state->id = p.id;
        }
        dispatch(event, args, ack);
        return;
    }
    case PacketType::Ack: {
        const auto it = m_acks.find(p.id);
        if (it == m_acks.end())
            return; // unknown or already answered: ignore
        // The callback is moved out and its entry erased first, so it may emit, cancel or delete
        // this socket without disturbing the map.
        AckCallback cb = std::move(it->second);
        m_acks.erase(it);
        try {
            cb(p.data.toArray());
        } catch (const std::exception &e) {
            qCWarning(lcSocketIo) << "ack callback threw:" << e.what();
        } catch (...) {
            qCWarning(lcSocketIo) << "ack callback threw";
        }
        return;
    }
    case PacketType::BinaryEvent:
    case PacketType::BinaryAck:
        return;
    }
}

void Socket::dispatch(const QString &event, const QJsonArray &args, const Ack &ack)
{
    // Copy: handlers may add or remove listeners, or delete this socket, while we iterate.
    std::vector<Handler> handlers;
    // A listener removed by an earlier handler still runs in this round, and one added now waits
    // for the next event.
    for (const Listener &l : m_listeners)
        if (l.event == event)
            handlers.push_back(l.handler);
    QPointer<Socket> self(this);
    for (const Handler &h : handlers) {
        if (!self)
            return;
        try {
            h(args, ack);
        } catch (const std::exception &e) {
            qCWarning(lcSocketIo) << "handler of" << event << "threw:" << e.what();
        } catch (...) {
            qCWarning(lcSocketIo) << "handler of" << event << "threw";
        }
    }
}

} // namespace socketio
