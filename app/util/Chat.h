#pragma once
// The chat service: the unread counters, the conversation on screen, and the one stream of the socket's
// chat, inbox, activity and agency events that screens listen to while they are open.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <ostream>

// An integer that tells its listeners when it changes.
class Counter : public QObject
{
    Q_OBJECT
public:
    explicit Counter(QObject *parent = nullptr) : QObject(parent) {}
    int value() const { return m_value; }
    operator int() const { return m_value; }
    Counter &operator=(int v)
    {
        set(v);
        return *this;
    }
    void set(int v)
    {
        if (v == m_value)
            return;
        m_value = v;
        emit changed(v);
    }
    friend std::ostream &operator<<(std::ostream &os, const Counter &c) { return os << c.m_value; }

signals:
    void changed(int value);

private:
    int m_value = 0;
};

class Chat : public QObject
{
    Q_OBJECT
public:
    static constexpr int refreshDelayMs = 600;

    static Chat &instance();

    Counter unreadConversations;
    Counter unreadActivity;
    Counter unreadInbox;
    // Unread conversations plus unread activity: the Messages tab's badge.
    Counter badge;
    std::optional<QString> openConversation;

    // Every call: connects the socket, announces the open conversation again and refreshes the counters;
    // the first call of the run also registers the persistent event handlers.
    static void start();
    static bool started() { return instance().m_started; }
    // GET "/chat/unread" and "/activity/unread" (and "/inbox/unread" for staff); never fails.
    static QCoro::Task<void> refresh();
    static void refreshSoon();
    static void open(const std::optional<QString> &conversationId);
    static void typingIn(const QString &conversationId);
    // Counters to 0 and no open conversation; no request.
    static void clear();

    // The handler of the four "chat:" events: only maps reach the stream.
    static void _received(const QString &name, const QJsonValue &payload);
    // "event" first, then the payload's entries.
    static QJsonObject eventOf(const QString &name, const QJsonValue &payload);

signals:
    // Delivered after the realtime handler has returned, in the order of arrival.
    void events(const QJsonObject &event);

private:
    Chat();
    void _put(const QJsonObject &event);

    bool m_started = false;
    QTimer m_refreshTimer;
};
