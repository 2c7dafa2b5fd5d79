#pragma once
// One conversation of the support inbox: its newest messages, older ones paged in from the top, the reply with
// its delivery, whether the channel still takes a reply, and a reload shortly after the service says this
// conversation changed.
#include "activity/inbox/InboxDisplay.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QVector>
#include <optional>

class ChatComposer;
class EmptyState;
class IconButton;
class InboxList;
class QStackedLayout;
class SafeText;

// The loaded part of a conversation, oldest first, with what drawing needs kept beside each message (its
// moment, its day, the key of its look), so a reload of a long conversation reads only the new page.
class InboxMessages
{
public:
    const QList<InboxMessage> &list() const { return m_list; }
    int size() const { return int(m_list.size()); }
    bool more = false;

    // A reload's newest page: what was paged in before it stays in front (without the new page's ids and only
    // when older than its first message); more comes from the reply only when nothing stayed.
    void merge(const QList<InboxMessage> &page, bool replyMore);
    // An older page in front.
    void prepend(const QList<InboxMessage> &page, bool replyMore);
    // A sent message at the end, in place of any copy of it.
    void putSent(const InboxMessage &message);

    // The label above message i: the long date when its moment reads and the one before it is missing, has
    // none or falls on another local day; "" otherwise.
    QString dayHeader(int i) const;
    // A text that changes whenever message i would look different.
    const QString &key(int i) const { return m_meta.at(i).key; }
    const QString &id(int i) const { return m_meta.at(i).id; }
    std::optional<QDateTime> moment(int i) const;

private:
    struct Meta
    {
        qint64 ms = 0;   // its moment since the epoch; valid only with `timed`
        qint64 day = 0;  // its local day
        bool timed = false;
        QString id, key;
    };
    static Meta metaOf(const InboxMessage &m);
    void _count(const QString &id, int by);
    QList<InboxMessage> m_list;
    QVector<Meta> m_meta;
    QHash<QString, int> m_known; // how many held messages carry each id
};

class InboxChat : public UiView
{
    Q_OBJECT
public:
    static constexpr int kReloadMs = 300;
    static constexpr int kMaxLength = 4000;

    explicit InboxChat(const QString &conversationId, QWidget *parent = nullptr);
    ~InboxChat() override;
    const QString &conversationId() const { return m_id; }

    const std::optional<InboxConversation> &conversation() const { return m_conversation; }
    const InboxMessages &messages() const { return m_messages; }
    bool more() const { return m_messages.more; }
    bool loadingOlder() const { return m_loadingOlder; }
    bool sending() const { return m_sending; }
    const std::optional<QString> &error() const { return m_error; }

    QCoro::Task<void> load();
    QCoro::Task<void> loadOlder();
    QCoro::Task<void> send();

    // A list value as records: null counts as empty, other elements are skipped.
    static QList<InboxMessage> maps(const QJsonValue &value);
    // The reply notice under the composer: when replyUntil reads and lies less than 6 whole hours ahead (or
    // already past), "Dá para responder até {0}" with its hour; none otherwise.
    static std::optional<QString> replyNotice(const QJsonValue &replyUntil, const QDateTime &now = {});
    // Whether an event of the chat service's stream makes this conversation reload.
    bool reloadsOn(const QJsonObject &event) const;

    // What the page shows, for tests and walks.
    QString title() const;
    QString channelLine() const;
    QString accountBand() const; // "" without a linked account
    bool profileAction() const;
    std::optional<QString> notice() const; // the reply notice shown
    bool composerShown() const;
    QString closedText() const; // the 24-hour text shown in place of the composer, "" otherwise
    ChatComposer *composer() const { return m_composer; }
    InboxList *list() const { return m_list; }
    QList<InboxBubble *> bubbles() const; // those built, oldest first
    QStringList dayHeaders() const;       // those built, oldest first
    void copyAddress();                   // what a long press on the line under the name does

signals:
    void loaded();
    void redrawn();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    void _event(const QJsonObject &event);
    void _take(const QJsonObject &conversation);
    void _redraw();
    void _drawList();
    void _drawBottom();
    QWidget *_item(int index);
    int _measure(int index);
    void _scrolled(int value);
    void _profile();
    bool _alive() const;
    int _window() const;

    QString m_id;
    std::optional<InboxConversation> m_conversation;
    InboxMessages m_messages;
    std::optional<QString> m_error;
    bool m_loadingOlder = false, m_sending = false;
    int m_loads = 0, m_shownLoad = 0;
    int m_reloads = 0;
    bool m_email = false;
    int m_bubbleWidth = -1;

    InboxChannelAvatar *m_avatar;
    SafeText *m_name, *m_line;
    IconButton *m_profile;
    QStackedLayout *m_stack;
    QWidget *m_waiting;
    QWidget *m_spinner;
    EmptyState *m_failure = nullptr;
    QWidget *m_content;
    SafeText *m_band;
    InboxList *m_list;
    QWidget *m_bottom;
    SafeText *m_notice, *m_closed;
    ChatComposer *m_composer;
};
