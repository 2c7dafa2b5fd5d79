#pragma once
// One Engine.IO v4 connection over a WebSocket: handshake, the server's pings, the connect time-out and
// reconnection with back-off. Namespaces (socketio::Socket) are multiplexed on it.
#include "socketio/Backoff.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>

class QWebSocket;

namespace socketio {

class Socket;
struct Packet;

struct Options
{
    QString path = QStringLiteral("/socket.io");
    bool reconnection = true;
    int reconnectionAttempts = -1; // -1: unlimited
    int reconnectionDelay = 1000;
    int reconnectionDelayMax = 5000;
    double randomizationFactor = 0.5;
    int timeout = 20000;            // from opening the WebSocket to the Engine.IO open packet
    bool autoConnect = true;        // sockets connect as soon as they are made
    std::function<double()> random; // back-off randomness; the default generator when empty
};

class Manager : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Opening, Open };

    // endpoint: the service origin (http, https, ws or wss); the path comes from the options.
    Manager(const QUrl &endpoint, Options options = {}, QObject *parent = nullptr);
    ~Manager() override;

    // The socket of a namespace, made on first use and owned by the manager.
    Socket *socket(const QString &nsp = QStringLiteral("/"), const QJsonObject &auth = {});

    void open();  // opens the transport unless it is open or opening
    void close(); // closes it and stops reconnecting until the next open()

    State state() const { return m_state; }
    bool reconnecting() const { return m_reconnectTimer.isActive(); }
    const Options &options() const { return m_opts; }
    QUrl webSocketUrl() const;
    QString engineId() const { return m_sid; }
    int pingInterval() const { return m_pingInterval; }
    int pingTimeout() const { return m_pingTimeout; }

signals:
    void opened();
    void pinged();                           // answered a server ping
    void closed(const QString &reason);
    void error(const QString &reason);       // a failed attempt to open
    void reconnectAttempt(int attempt, int delayMs);
    void reconnectFailed();                  // attempts used up

private:
    friend class Socket;
    void sendPacket(const Packet &packet);
    void sendRaw(const QByteArray &frame);
    void socketActive(Socket *socket);
    void socketInactive(Socket *socket);

    void onText(const QString &frame);
    void onOpenPacket(QByteArrayView body);
    void onTransportGone(const QString &reason);
    void teardown();
    void scheduleReconnect();
    void armPingDeadline();
    bool forEachSocket(const std::function<void(Socket *)> &fn); // false when the manager died meanwhile

    QUrl m_endpoint;
    Options m_opts;
    Backoff m_backoff;
    State m_state = State::Closed;
    bool m_skipReconnect = false;
    QWebSocket *m_ws = nullptr;
    QString m_sid;
    int m_pingInterval = 25000;
    int m_pingTimeout = 20000;
    QTimer m_connectTimer;
    QTimer m_pingTimer;
    QTimer m_reconnectTimer;
    std::map<QString, Socket *> m_sockets;
};

} // namespace socketio
