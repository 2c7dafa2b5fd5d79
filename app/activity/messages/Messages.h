#pragma once
// The Messages tab: the people the member follows, the activity entry, the conversations and the requests,
// and the unread pill that other screens reuse.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QTimer>
#include <functional>

class LazyList;
class LiveAvatar;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;
class SafeText;

// A small pill with a count, "99+" above 99.
class UnreadBadge : public UiView
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text) // what the test probe reads
public:
    explicit UnreadBadge(int count = 0, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    int m_count;
};

// One conversation: the other person, the last message and its time, the unread count. A row shows one
// conversation after another as the list reuses it.
class ConversationRow : public UiView
{
    Q_OBJECT
public:
    ConversationRow(const QJsonObject &conversation, std::function<void()> onTap, std::function<void()> onLongPress,
                    QWidget *parent = nullptr);
    void setConversation(const QJsonObject &conversation);
    const QJsonObject &conversation() const { return m_conversation; }
    QString preview() const;
    QString time() const;
    int unread() const { return m_unread; }
    static QString previewOf(const QJsonObject &conversation);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void _rebuild() override;

private:
    QJsonObject m_conversation;
    int m_unread = 0;
    std::function<void()> m_onTap, m_onLongPress;
    LiveAvatar *m_avatar;
    SafeText *m_name, *m_preview, *m_time;
    QWidget *m_badgeSlot;
    UnreadBadge *m_badge = nullptr;
    QTimer m_hold;
    bool m_held = false;
};

class Messages : public UiView
{
    Q_OBJECT
public:
    explicit Messages(bool active, QWidget *parent = nullptr);
    ~Messages() override;
    bool active() const { return m_active; }
    // The home shell switches it with its tab: turning true loads.
    void setActive(bool active);

    QCoro::Task<void> load();
    QCoro::Task<void> open(QJsonObject conversation);
    QCoro::Task<void> talkTo(QJsonObject person);
    QCoro::Task<void> newChat();
    QCoro::Task<void> options(QJsonObject conversation);
    void showRequests(bool on);

    const QList<QJsonObject> &people() const { return m_people; }
    const QList<QJsonObject> &conversations() const { return m_conversations; }
    const QList<QJsonObject> &requests() const { return m_requests; }
    bool loaded() const { return m_loaded; }
    bool stale() const { return m_stale; }
    bool requestsShown() const { return m_showRequests; }
    int loads() const { return m_loads; }
    // The rows on screen, in order (the list builds only the ones in view).
    QList<ConversationRow *> rows() const;
    // People of the strip on screen, in order.
    QList<QWidget *> peopleShown() const;
    QString requestsLabel() const;
    QScrollArea *list() const { return m_scroll; }

signals:
    void redrawn();

protected:
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    void _event(const QJsonObject &event);
    void _redraw();
    bool _alive() const;
    const QList<QJsonObject> &_shownList() const;

    bool m_active = false;
    QList<QJsonObject> m_people, m_conversations, m_requests;
    bool m_loaded = false, m_showRequests = false, m_stale = true;
    int m_loads = 0;
    int m_seq = 0;
    bool m_disposed = false;
    QTimer m_reload;

    SafeText *m_title;
    QScrollArea *m_scroll;
    QVBoxLayout *m_col;
    QWidget *m_peopleBox;
    LazyList *m_peopleList;
    SafeText *m_peopleHint;
    QWidget *m_strip;
    class MessagesTab *m_tabChats, *m_tabRequests;
    SafeText *m_requestsNote;
    QWidget *m_listBox;
    QVBoxLayout *m_listCol;
    LazyList *m_rowsList;
    // Measures rows for the list; never shown.
    ConversationRow *m_rowRuler;
};
