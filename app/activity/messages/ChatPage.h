#pragma once
// One private conversation: loads it and its newest messages, pages older ones in from the top, sends,
// follows the other member's messages, receipts and typing as they come, answers a request, and offers the
// other member's profile, blocking or reporting, and deleting the conversation for oneself.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <optional>

class ChatBubble;
class ChatComposer;
class ChatItem;
class EmptyState;
class LazyList;
class LiveAvatar;
class QScrollArea;
class QVBoxLayout;
class SafeText;
class ToolSpinner;

// Pushes the conversation by id; completes when it closes.
QCoro::Task<void> openChat(QWidget *context, QString conversationId);
// Pushes the conversation with a member (the user map: "id", "nickname", "username", "pictureUrl", "liveId").
QCoro::Task<void> openChatWith(QWidget *context, QJsonObject user);

class ChatPage : public UiView
{
    Q_OBJECT
public:
    enum class Lifecycle { unknown, resumed, paused, inactive };

    ChatPage(std::optional<QString> conversationId, QJsonObject other = {}, QWidget *parent = nullptr);
    ~ChatPage() override;

    // The conversation's id once known.
    std::optional<QString> id() const;
    QJsonObject other() const;
    const std::optional<QJsonObject> &conversation() const { return m_conversation; }
    const QList<QJsonObject> &messages() const { return m_messages; }
    const std::optional<QString> &error() const { return m_error; }
    bool typing() const { return m_typing; }
    bool noMore() const { return m_noMore; }
    bool sending() const { return m_sending; }
    QString subtitle() const;
    QString receipt() const;
    ChatComposer *composer() const { return m_composer; }
    QScrollArea *list() const { return m_scroll; }
    // The bubbles on screen, top to bottom (the list builds only the ones in view).
    QList<ChatBubble *> bubbles() const;
    // The labels of the list's day separators, top to bottom, in view or not.
    QStringList dayLabels() const;
    // Items of the list alive now (tests and benchmarks).
    int builtItems() const;
    // The notes shown under the list, in order.
    QStringList notes() const;
    bool requestShown() const;

    // The application's state as the page last heard it; tests report it themselves.
    void didChangeAppLifecycleState(Lifecycle state);
    static Lifecycle appLifecycle();

    QCoro::Task<void> send();
    QCoro::Task<void> older();
    QCoro::Task<void> reloadState();
    QCoro::Task<void> accept();
    QCoro::Task<void> decline();
    QCoro::Task<void> menu(QString choice);
    QCoro::Task<void> messageOptions(QJsonObject message);
    void typed(const QString &text);

    // The clock of the typing signal (tests move it).
    std::function<qint64()> clock;

signals:
    void loaded();
    void redrawn();

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void _rebuild() override;

private:
    QCoro::Task<void> load();
    void _take(const QJsonObject &reply);
    bool _add(const QJsonObject &message);
    void _event(const QJsonObject &event);
    void readSoon();
    void _read();
    void _redraw();
    void _drawList();
    void _drawBottom();
    int _extent(int i);
    QString _dayAt(int i) const;
    void _scrolled();
    QCoro::Task<void> safety(QString nickname, std::optional<QString> message);
    QString _nickname() const;
    void _close();
    bool _alive() const;

    std::optional<QString> m_conversationId;
    QJsonObject m_other;
    std::optional<QJsonObject> m_conversation;
    QList<QJsonObject> m_messages;
    std::optional<QString> m_error;
    bool m_sending = false, m_loadingOlder = false, m_noMore = false, m_typing = false;
    QTimer m_typingTimer, m_readTimer;
    qint64 m_lastTyped;
    Lifecycle m_lifecycle = Lifecycle::unknown;
    std::function<void()> m_uncover;
    bool m_disposed = false;
    QPointer<QWidget> m_watchedWindow;
    bool m_minimised = false;

    // Widgets.
    LiveAvatar *m_avatar;
    SafeText *m_name, *m_sub;
    QWidget *m_menuButton;
    QWidget *m_bodyHolder;
    QVBoxLayout *m_bodyCol;
    QWidget *m_waiting = nullptr;
    QScrollArea *m_scroll = nullptr;
    LazyList *m_list = nullptr;
    // Measures bubbles for the list; never shown.
    ChatItem *m_ruler = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_bottom = nullptr;
    QVBoxLayout *m_bottomCol = nullptr;
    ChatComposer *m_composer = nullptr;
    // What the list needs of each message, in the order of m_messages: its id and side, its day, and its
    // bubble's size at the window width it was measured for.
    struct Row
    {
        QString id;
        bool mine = false;
        std::optional<QDate> day;
        int natural = 0;
        QSize bubble;
        int window = -1;
    };
    QList<Row> m_rows;
    QSet<QString> m_ids;
    QString m_receipt;
    QDate m_today;
    QString m_bottomKey;
    int m_fromBottom = 0;
};
