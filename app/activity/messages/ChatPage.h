#pragma once
// One private conversation: loads it and its newest messages, pages older ones in from the top, sends,
// follows the other member's messages, receipts and typing as they come, answers a request, and offers the
// other member's profile, blocking or reporting, and deleting the conversation for oneself.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class ChatBubble;
class ChatComposer;
class EmptyState;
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
    QList<ChatBubble *> bubbles() const;
    QStringList dayLabels() const;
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
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    QCoro::Task<void> load();
    void _take(const QJsonObject &reply);
    void _event(const QJsonObject &event);
    void readSoon();
    void _read();
    void _redraw();
    void _drawList();
    void _drawBottom();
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

    // Widgets.
    LiveAvatar *m_avatar;
    SafeText *m_name, *m_sub;
    QWidget *m_menuButton;
    QWidget *m_bodyHolder;
    QVBoxLayout *m_bodyCol;
    QWidget *m_waiting = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listContent = nullptr;
    QVBoxLayout *m_listCol = nullptr;
    QWidget *m_olderSpinner = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_bottom = nullptr;
    QVBoxLayout *m_bottomCol = nullptr;
    ChatComposer *m_composer = nullptr;
    QHash<QString, QWidget *> m_items;
    QString m_bottomKey;
    int m_fromBottom = 0;
};
