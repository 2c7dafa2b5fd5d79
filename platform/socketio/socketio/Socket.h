#pragma once
// One socket.io namespace: CONNECT with an authentication payload, events with any number of
// arguments, acknowledgements both ways, DISCONNECT. Reserved local events: "connect",
// "disconnect" [reason], "connect_error" [data].
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace socketio {

class Manager;
struct Packet;

class Socket;

// The reply to an event the server sent with an acknowledgement id; answers at most once.
class Ack
{
public:
    Ack() = default;
    explicit operator bool() const { return m_state && !m_state->done; }
    void operator()(const QJsonArray &args = {}) const;

private:
    friend class Socket;
    struct State
    {
        QPointer<Socket> socket;
        qint64 id = -1;
        bool done = false;
    };
    std::shared_ptr<State> m_state;
};

using Handler = std::function<void(const QJsonArray &args, const Ack &ack)>;
using AckCallback = std::function<void(const QJsonArray &args)>;
using ListenerId = quint64;

class Socket : public QObject
{
    Q_OBJECT
public:
    const QString &nsp() const { return m_nsp; }
    Manager *manager() const { return m_manager; }
    bool connected() const { return m_connected; }
    bool active() const { return m_active; }
    QString id() const { return m_id; }

    QJsonObject auth() const { return m_auth; }
    void setAuth(const QJsonObject &auth) { m_auth = auth; }

    void connect();    // opens the manager if needed and joins the namespace
    void disconnect(); // leaves the namespace; no reconnection until connect()

    ListenerId on(const QString &event, Handler handler);
    void off(ListenerId id);
    void offAll(const QString &event);
    int listenerCount(const QString &event) const;

    // Sends [event, ...args]; with an ack callback, returns the acknowledgement id (else -1).
    // Sent at once when connected, else held until the next connection.
    qint64 emitEvent(const QString &event, const QJsonArray &args = {}, AckCallback ack = {});
    // Forgets the ack callback of id and withdraws the packet if it was not sent yet;
    // returns whether it was still held (the server will never see it).
    bool cancel(qint64 ackId);
    int pendingAcks() const { return int(m_acks.size()); }
    int heldPackets() const { return int(m_buffer.size()); }

private:
    friend class Manager;
    friend class Ack;
    Socket(Manager *manager, const QString &nsp, const QJsonObject &auth);

    void onManagerOpen();
    void onManagerClose(const QString &reason);
    void onManagerError(const QString &reason);
    void onPacket(const Packet &packet);
    void sendConnect();
    void sendAck(qint64 id, const QJsonArray &args);
    void dispatch(const QString &event, const QJsonArray &args, const Ack &ack = {});
    void becameDisconnected(const QString &reason);

    struct Listener
    {
        ListenerId id;
        QString event;
        Handler handler;
    };
    struct Held
    {
        qint64 ackId;
        QByteArray frame;
    };

    Manager *m_manager;
    QString m_nsp;
    QJsonObject m_auth;
    bool m_connected = false;
    bool m_active = false;
    bool m_connectSent = false; // CONNECT sent on the current transport, reply pending
    QString m_id;
    qint64 m_nextAckId = 0;
    ListenerId m_nextListener = 1;
    std::vector<Listener> m_listeners;
    std::map<qint64, AckCallback> m_acks;
    std::deque<Held> m_buffer;
};

} // namespace socketio
