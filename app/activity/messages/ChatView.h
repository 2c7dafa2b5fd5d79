#pragma once
// What a conversation draws: the rules of its list (order, day separators, the receipt), the message bubble
// with the card of its first link, the area under the list that follows the conversation's state, and the
// composer.
#include "component/Ui/Buttons.h"
#include "component/Ui/Ui.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <optional>

class LiveAvatar;
class QBoxLayout;
class QScrollArea;
class SafeText;
class SafeTextEdit;
class ToolSpinner;

namespace ChatView {

constexpr int kPage = 40;
constexpr int kMaxGraphemes = 1000;
inline constexpr const char *kWebDomain = "zomly.com.br";

// An id as text: a text, or a number's integer digits; empty otherwise.
QString idText(const QJsonValue &v);
// Where one new message goes by time (newest first); none when its id is already there. A caller that knows
// the id is not there says so (mayBeKnown false) and saves the search.
std::optional<int> placeOf(const QList<QJsonObject> &messages, const QJsonObject &message, bool mayBeKnown = true);
// Puts one new message in its place by time (newest first); false when its id is already there.
bool add(QList<QJsonObject> &messages, const QJsonObject &message);
// The local calendar day of a message, none when its time cannot be read.
std::optional<QDate> dayOf(const QJsonObject &message);
// Whether a message carries its day's label: its day reads and the next older one (none for the oldest
// loaded) is on another day or cannot be read.
bool dayBreak(const std::optional<QDate> &day, const std::optional<QDate> &older, bool oldest);
// The same for the message at i.
bool separatorAbove(const QList<QJsonObject> &messages, int i);
// The receipt under the newest message when it is the member's own: "Visto" or "Enviado"; "" otherwise.
QString receiptOf(const QList<QJsonObject> &messages, const QJsonValue &otherReadAt);

// The first link of a text ("http://" or "https://" in lower case up to the next white space).
std::optional<QString> firstLink(const QString &text);

struct LinkTarget
{
    enum Kind { nothing, live, video, profile, outside };
    Kind kind = nothing;
    QString target; // the live id, video id or username
    QUrl url;       // the cleaned link
    QString label;  // Portuguese key for the in-app kinds, the host for outside
};
// What a link leads to. apiHost: the host of the API endpoint.
LinkTarget linkOf(const QString &match, const QString &apiHost);
// Whether a bubble with this text shows a link card.
bool showsCard(const QString &text);
bool serviceHost(const QString &host, const QString &apiHost);

// The area under the list, by the conversation's state.
struct Bottom
{
    bool blocked = false;  // only the note "Não é possível conversar com esta pessoa."
    bool request = false;  // the request panel
    QString note;          // translated, or empty
    bool composer = false;
};
Bottom bottomOf(const QJsonObject &conversation, const QString &nickname);

// The pieces the pages of private messages and the activity feed share: a title bar with the way back, a
// plain vertical scroll area, and the live avatar of a person map ("id", "liveId" as text).
QBoxLayout *titleBar(QWidget *page, const QString &title);
QScrollArea *scrollList(const QString &name);
LiveAvatar *avatarOf(const QJsonObject &person, int size, std::function<void()> onNotLive);
// Shows another person in an avatar made by avatarOf.
void setAvatarOf(LiveAvatar *avatar, const QJsonObject &person, std::function<void()> onNotLive);
// Whether a point of a row lies on one of its avatars (which answer the tap themselves).
bool onAvatar(QWidget *row, const QPoint &at);

int graphemes(const QString &text);
// The text cut to its first n user-perceived characters.
QString firstGraphemes(const QString &text, int n);

} // namespace ChatView

// The card of a link inside a bubble: an in-app action for the service's own pages, else the host.
class ChatLinkCard : public Tappable
{
    Q_OBJECT
public:
    ChatLinkCard(const QString &url, const QColor &color, QWidget *parent = nullptr);
    void setUrl(const QString &url, const QColor &color);
    const ChatView::LinkTarget &target() const { return m_target; }
    QString label() const;
    bool enabledForTap() const override { return m_target.kind != ChatView::LinkTarget::nothing; }
    QSize sizeHint() const override;

protected:
    void _tap() override;
    void paintEvent(QPaintEvent *e) override;

private:
    ChatView::LinkTarget m_target;
    QColor m_color;
};

// A bubble's outline: round corners but the small one at the bottom on the sender's side.
QPainterPath chatBubblePath(const QRectF &r, bool mine);

// One message: the text, the card of its first link, the time; a long press (or the context menu) runs the
// action. A bubble shows one message after another as the list reuses it.
class ChatBubble : public UiView
{
    Q_OBJECT
public:
    explicit ChatBubble(QWidget *parent = nullptr);
    ChatBubble(const QJsonObject &message, std::function<void()> onLongPress, QWidget *parent = nullptr);
    void setMessage(const QJsonObject &message, std::function<void()> onLongPress);
    const QJsonObject &message() const { return m_message; }
    bool mine() const { return m_mine; }
    // The card of the first link, none without a link.
    ChatLinkCard *card() const { return m_hasLink ? m_card : nullptr; }
    QString text() const;
    QString time() const;
    // The widest the bubble may be in a window of that width.
    static int maxWidthFor(int windowWidth);
    // Its width with no limit: the widest unwrapped line, the time or the card.
    int naturalWidth() const;
    // Its size in a window of that width: as narrow as the content allows, the text wrapped within the limit.
    QSize fit(int windowWidth) const;
    void fitTo(int windowWidth) { setFixedSize(fit(windowWidth)); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void _rebuild() override;

private:
    int _textHeight(int width) const;
    void _place();

    QJsonObject m_message;
    bool m_mine = false;
    bool m_hasLink = false;
    QString m_link;
    std::function<void()> m_onLongPress;
    SafeText *m_text;
    SafeText *m_time;
    ChatLinkCard *m_card;
    QTimer m_hold;
    mutable int m_natural = -1;
    mutable QPair<int, int> m_textFit{-1, 0}; // text width -> its wrapped height, the last one asked
};

// One position of the conversation's list: the day's label above a day's first message, the bubble on its
// sender's side, the receipt under the newest own message, and the gap below it.
class ChatItem : public UiView
{
    Q_OBJECT
public:
    struct Shows
    {
        QString day;     // the label above, or empty
        QString receipt; // "Visto" or "Enviado", or empty
        int gap = 10;
        QSize bubble;    // the bubble's size (ChatBubble::fit)
    };
    explicit ChatItem(QWidget *parent = nullptr);
    void bind(const QJsonObject &message, std::function<void()> onLongPress, const Shows &shows);
    ChatBubble *bubble() const { return m_bubble; }
    QString day() const;
    QString receipt() const;
    // Its height with those parts.
    int heightFor(bool day, bool receipt, int gap, int bubbleHeight) const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    void _place();
    SafeText *m_day;
    ChatBubble *m_bubble;
    SafeText *m_receipt;
    int m_dayHeight = 0, m_receiptHeight = 0;
    Shows m_shows;
};

// The composer: a pill field of 1 to 5 lines (Enter starts a new line) and the round send control.
class ChatComposer : public UiView
{
    Q_OBJECT
public:
    explicit ChatComposer(QWidget *parent = nullptr);
    SafeTextEdit *field() const { return m_field; }
    QWidget *sendButton() const { return m_send; }
    QString text() const;
    void setText(const QString &text);
    void setSending(bool sending);
    bool sending() const { return m_sending; }
    // The hint (a Portuguese text, translated on every rebuild), the most lines it grows to, the most characters.
    void setHint(const QString &hint);
    void setLimits(int maxLines, int maxGraphemes);

signals:
    void edited(const QString &text);
    void sendAsked();

protected:
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void _rebuild() override;

private:
    void _fit();
    void _changed();
    SafeTextEdit *m_field;
    QWidget *m_send;
    bool m_sending = false;
    QString m_last;
    QString m_hint = QStringLiteral("Mensagem…");
    int m_maxLines = 5;
    int m_maxGraphemes = ChatView::kMaxGraphemes;
};
