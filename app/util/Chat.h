#pragma once
// The chat service: the unread counters, the conversation on screen, and the one stream of the socket's
// chat, inbox, activity and agency events that screens listen to while they are open.
#include <QCoro/QCoroTask>
#include <QDateTime>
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

    Counter chats;
    Counter activity;
    Counter inbox;
    // Unread conversations plus unread activity: the Messages tab's badge.
    Counter badge;
    std::optional<QString> openId;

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

// The short time label of a message, a conversation, an activity or an inbox entry: the hour today (or
// always with hour), "Ontem", the weekday within the week (also for a later date), else the numeric date;
// "" when the value cannot be read. Days are calendar days in local time. now: the clock (tests).
QString chatTime(const QJsonValue &value, bool hour = false, const QDateTime &now = {});
// The label of a day separator: "Hoje", "Ontem", else the long date.
QString chatDayLabel(const QDate &day, const QDate &today);
// A date or time by one of the skeletons "Hm", "E", "yMd", "yMMMMd", in a formatting locale ("pt_BR",
// "en_US", "es"; the member's by default).
QString chatFormat(const QDateTime &t, const QString &skeleton, const QString &locale = {});
