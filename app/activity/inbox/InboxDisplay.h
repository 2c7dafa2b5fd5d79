#pragma once
// How the support inbox shows what the service gathers from WhatsApp, Instagram and the platform's e-mail box:
// the display rules of a conversation and a message, the channel badge, the list row and the message bubble.
// Everything a contact or a colleague wrote is drawn as plain text; media never load, their placeholder shows.
#include "component/Ui/Ui.h"

#include <QColor>
#include <QJsonObject>
#include <QPixmap>
#include <QTimer>
#include <functional>

class SafeText;
class UnreadBadge;

// The records as the service sends them, read by key where they are used.
using InboxConversation = QJsonObject;
using InboxMessage = QJsonObject;

// The display name: the name with its blanks folded, else "@" + the user name, else the address ("+" before a
// WhatsApp number), else "Contato sem nome". Cut to a name's length.
QString inboxName(const InboxConversation &conversation);

struct InboxChannelLook
{
    Icon icon = Icons::none;
    QColor color;
    QString label;
};
// "WHATSAPP", "INSTAGRAM" or "EMAIL"; any other value (or none) looks like e-mail.
InboxChannelLook inboxChannel(const QJsonValue &channel);

// A text as shown: a whole placeholder the service puts for media ("[Imagem]", "[Reel]") becomes its label in
// the member's language; anything else stays as it came. Null and other kinds give "".
QString inboxText(const QJsonValue &value);

// An id as text: a text, or a number's integer digits; "" otherwise.
QString inboxId(const QJsonValue &id);
// The path of a conversation; throws ApiException (and nothing is sent) for an id that is no plain segment.
QString inboxPath(const QString &conversationId);

// The row's figures.
int inboxUnread(const InboxConversation &conversation);
QString inboxPreview(const InboxConversation &conversation);

// The circle of a channel, tinted in its colour, with its icon.
class InboxChannelAvatar : public UiView
{
    Q_OBJECT
public:
    InboxChannelAvatar(const QJsonValue &channel, int size, QWidget *parent = nullptr);
    void setChannel(const QJsonValue &channel);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    InboxChannelLook m_look;
    int m_size;
};

// One conversation of the list: channel, name (and the linked account), preview, time, and the channel label
// when read or the unread pill.
class InboxRow : public UiView
{
    Q_OBJECT
public:
    static constexpr int kHeight = 74;
    InboxRow(const InboxConversation &conversation, std::function<void()> onTap, QWidget *parent = nullptr);
    const InboxConversation &conversation() const { return m_conversation; }
    bool unread() const { return m_count >= 1; }
    QString name() const;
    QString account() const; // "@username" of the linked account, "" without one
    QString preview() const;
    QString time() const;
    // The pill, shown only while unread.
    UnreadBadge *badge() const { return m_badge; }
    QString label() const; // the channel label, shown only while read

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void _rebuild() override;

private:
    InboxConversation m_conversation;
    std::function<void()> m_onTap;
    int m_count;
    InboxChannelLook m_look;
    SafeText *m_name, *m_account = nullptr, *m_preview, *m_time, *m_label;
    UnreadBadge *m_badge;
    bool m_down = false, m_hover = false;
};

// The delivery mark after a reply's time.
class InboxStatusMark : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { sent, delivered, read, failed };
    static Kind kindOf(const QJsonValue &status);
    static Icon iconOf(Kind kind);
    InboxStatusMark(Kind kind, const QColor &faded, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QColor color() const;
    void setFaded(const QColor &faded)
    {
        m_faded = faded;
        update();
    }
    QSize sizeHint() const override { return {16, 14}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Kind m_kind;
    QColor m_faded;
};

// One message: the e-mail subject of an incoming mail, the body (a placeholder in italics with its note), the
// reason of a failed reply, and the footer with the writer, the hour and the delivery mark. A long press (or
// the context menu) copies the text as stored.
class InboxBubble : public UiView
{
    Q_OBJECT
public:
    enum class Look { outgoing, outgoingFailed, incoming, incomingFailed };
    static constexpr int kMaxWidth = 560;
    static constexpr int kShownChars = 8000;

    InboxBubble(const InboxMessage &message, bool email, QWidget *parent = nullptr);
    // The same bubble for another message (the list's ruler measures with one).
    void setMessage(const InboxMessage &message, bool email);
    const InboxMessage &message() const { return m_message; }
    bool out() const { return m_out; }
    Look look() const;
    static Look lookOf(const InboxMessage &message);
    // The widest a bubble may be in a window of that width: 0.8 of it, never above 560.
    static int maxWidthFor(int windowWidth);
    // As narrow as its content allows within that limit; the height follows.
    void fitTo(int windowWidth);
    // The height that message takes in a window of that width (measured on one hidden bubble).
    static QSize sizeFor(const InboxMessage &message, bool email, int windowWidth);

    QString subject() const; // "" when not shown
    QString body() const;
    bool mediaNote() const;
    QString reason() const; // "" when not shown
    QString footer() const;
    // The delivery mark; shown only on replies outside e-mail.
    InboxStatusMark *mark() const { return m_mark->isVisibleTo(this) ? m_mark : nullptr; }
    bool hasHeightForWidth() const override { return false; }

    // What a long press does: the text to the clipboard and the notice.
    void copyText();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void _rebuild() override;

private:
    InboxMessage m_message;
    bool m_email = false, m_out = false, m_failed = false, m_media = false;
    SafeText *m_subject, *m_body, *m_note, *m_reason, *m_footer;
    InboxStatusMark *m_mark = nullptr;
    QWidget *m_footerRow;
    QTimer m_hold;
    // The drawn shape, kept while the size and the look stay: a long list repaints its bubbles on every scroll.
    QPixmap m_shape;
    QString m_shapeOf;
};
