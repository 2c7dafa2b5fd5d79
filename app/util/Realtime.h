#pragma once
// The one realtime connection to the service: live rooms (join, leave, preview), live chat and
// signals, conversation presence, acknowledged requests and the two kinds of listeners.
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <socketio/Backoff.h>
#include <socketio/Manager.h>
#include <socketio/Socket.h>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Tells each time the one connection comes up or goes down, for the screens that show it.
class RealtimeLink : public QObject
{
    Q_OBJECT
signals:
    void changed(bool connected);
};

class Realtime
{
public:
    using Handler = std::function<void(const QJsonValue &payload)>;
    // Identifies one listener attached with on(), for off(): a std::function has no identity.
    using HandlerId = quint64;

    static Realtime &instance();

    static void connect();
    static void close();
    static HandlerId on(const QString &event, Handler handler);
    static void off(const QString &event, HandlerId handler);
    static void always(const QString &event, Handler handler);

    static QCoro::Task<QJsonObject> join(QString liveId, bool ghost = false);
    static QCoro::Task<QJsonObject> peek(QString liveId);
    static QCoro::Task<QJsonObject> chat(QString liveId, QString text);
    static QCoro::Task<QJsonObject> pin(QString liveId, std::optional<QString> messageId);

    static void leave(const QString &liveId);
    static void unpeek(const QString &liveId);
    static void like(const QString &liveId, int count);
    static void shared(const QString &liveId);
    static void fx(const QString &liveId, const QJsonObject &effect);
    static void chatOpen(const std::optional<QString> &conversationId);
    static void chatTyping(const QString &conversationId);

    // The acknowledged request every answer-bearing operation goes through; never fails.
    static QCoro::Task<QJsonObject> _ask(QString event, QJsonObject payload);

    // What the instance remembers, for the screens that need it and for tests.
    static QStringList joined() { return instance().m_joined; }
    static QSet<QString> ghostJoined() { return instance().m_ghosts; }
    static QStringList peeked() { return instance().m_peeked; }
    static std::optional<QString> openConversation() { return instance().m_conversation; }
    static bool connected();
    static RealtimeLink &link();
    static socketio::Socket *socket() { return instance().m_socket; }

    // The two waits of _ask (connection, then acknowledgement); 10 s each. Tests shorten them.
    static void setAskBounds(int connectMs, int ackMs);

private:
    Realtime() = default;

    socketio::Socket *_s();
    void _drop();
    void rejoin();
    void attach(const QString &event, const Handler &handler);
    // The service ended the socket (a namespace DISCONNECT): the client never reconnects by itself then.
    void serverEnded();

    QPointer<socketio::Manager> m_manager;
    QPointer<socketio::Socket> m_socket;
    std::optional<QString> m_token;
    QStringList m_joined;
    QSet<QString> m_ghosts;
    QStringList m_peeked;
    std::vector<std::pair<QString, std::vector<Handler>>> m_always;
    std::optional<QString> m_conversation;
    std::map<HandlerId, quint64> m_onIds; // our handle -> the current socket's listener id
    HandlerId m_nextId = 1;
    // Reconnection by hand after the service ended the socket, with the client's usual timing.
    socketio::Backoff m_endedBackoff{1000, 5000, 0.5};
    QElapsedTimer m_connectedFor;
    QTimer *m_endedRetry = nullptr;
    int m_connectWaitMs = 10000;
    int m_ackWaitMs = 10000;
};
