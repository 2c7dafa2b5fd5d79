/*
 * Turns message data into what a chat screen shows: plain rules order messages, place day
 * separators, word receipts, classify links and pick what stands below the conversation, and
 * widgets draw the results. Message lists run newest first, so index i + 1 is the older neighbour.
 * A message enters through ChatItem::bind, which passes it to ChatBubble::setMessage for styling,
 * measuring and layout. Heights are computed apart from the layout, so fit must agree with
 * ChatBubble::_place, and heightFor with ChatItem::_place. ChatComposer owns the sending flag and
 * trims its input; its button reads that flag and emits the composer's signal.
 */
#include "activity/messages/ChatView.h"

#include "Navigator.h"
#include "activity/live/LivePage.h"
#include "activity/userProfile/UserProfile.h"
#include "activity/videos/VideoGrid.h"
#include "component/LiveRing.h"
#include "component/SafeText.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Browser.h"
#include "util/Chat.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr Icon kChatLiveIcon = 0xe1d8;    // live signal
constexpr Icon kChatPlayIcon = 0xe037;    // play
constexpr Icon kChatOpenIcon = 0xe89e;    // open in new
constexpr Icon kChatSendIcon = 0xe163;    // send
constexpr int kShownChars = 8000;

std::optional<QDateTime> chatMsgTime(const QJsonObject &m) { return Format::parseDate(m.value(u"at")); }

} // namespace

// ---- Rules

QString ChatView::idText(const QJsonValue &v)
{
    // Ids may come as strings or as numbers: "42" and 42 both give "42". A missing, null or
    // otherwise typed id gives an empty string.
    if (const auto s = Json::str(v))
        return *s;
    if (const auto n = Json::integer(v))
        return QString::number(*n);
    return {};
}

// Index at which the message keeps the list newest first, or nullopt when its id is already there.
// Pass mayBeKnown as false to skip the id scan when the caller knows the message is new. With
// times 10:05, 10:03, 10:01, a message of 10:02 gets index 2.
std::optional<int> ChatView::placeOf(const QList<QJsonObject> &messages, const QJsonObject &message, bool mayBeKnown)
{
    const QJsonValue id = message.value(u"id");
    // Ids are compared as raw JSON values here, not through idText.
    if (mayBeKnown)
        for (const QJsonObject &m : messages)
            if (m.value(u"id") == id)
                return std::nullopt;
    const std::optional<QDateTime> t = chatMsgTime(message);
    int i = 0;
    // Walks past strictly newer messages. A message of equal time therefore lands before the one
    // already there, as the newer of the two. Without a readable time the loop does not run and
    // the message goes to the front; a listed message without one stops the walk at its index.
    while (t && i < messages.size()) {
        const std::optional<QDateTime> there = chatMsgTime(messages[i]);
        if (!there || !(*t < *there))
            break;
        ++i;
    }
    return i;
}

// Inserts in place and returns false, leaving the list as it was, when the id is already there. A
// message that arrives twice, say as a reply and as an event, is thus kept once.
bool ChatView::add(QList<QJsonObject> &messages, const QJsonObject &message)
{
    const std::optional<int> at = placeOf(messages, message);
    if (at)
        messages.insert(*at, message);
    return at.has_value();
}

std::optional<QDate> ChatView::dayOf(const QJsonObject &message)
{
    // Days are counted in local time: 01:00 UTC on the 5th belongs to the 4th for someone at
    // UTC-3.
    const std::optional<QDateTime> t = chatMsgTime(message);
    return t ? std::optional<QDate>(t->toLocalTime().date()) : std::nullopt;
}

// Decides on a separator from the days alone, so a caller that has stored them need not parse
// dates again. A message without a day gets none; one with a day gets it when it is the oldest,
// when the older neighbour's day is unknown, or when the two days differ.
bool ChatView::dayBreak(const std::optional<QDate> &day, const std::optional<QDate> &older, bool oldest)
{
    return day && (oldest || !older || *older != *day);
}

// Requires a valid index i. The older neighbour is at i + 1, and the last index counts as the
// oldest message, which has nothing to compare with.
bool ChatView::separatorAbove(const QList<QJsonObject> &messages, int i)
{
    const bool oldest = i + 1 >= messages.size();
    return dayBreak(dayOf(messages[i]), oldest ? std::nullopt : dayOf(messages[i + 1]), oldest);
}

// The receipt concerns the newest message and is empty when the list is empty or that message is
// the other member's. Reading at the very moment of sending counts as seen: sent 10:03 and read
// 10:03 gives "Visto", read 10:02 or no readable time gives "Enviado".
QString ChatView::receiptOf(const QList<QJsonObject> &messages, const QJsonValue &otherReadAt)
{
    if (messages.isEmpty() || !Json::isTrue(messages.first(), u"mine"))
        return {};
    const std::optional<QDateTime> read = Format::parseDate(otherReadAt);
    const std::optional<QDateTime> at = chatMsgTime(messages.first());
    return read && at && !(*read < *at) ? I18n::t(QStringLiteral("Visto")) : I18n::t(QStringLiteral("Enviado"));
}

std::optional<QString> ChatView::firstLink(const QString &text)
{
    static const QRegularExpression url(QStringLiteral("https?://[^\\s]+"));
    const QRegularExpressionMatch m = url.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0);
}

// The API host has to match in full, while the web domain also accepts its subdomains. The empty
// check keeps an unset API host from matching an empty host.
bool ChatView::serviceHost(const QString &host, const QString &apiHost)
{
    const QString h = host.toLower();
    const QString web = QString::fromLatin1(kWebDomain);
    // A suffix only after a dot: "evilzomly.com.br" is somebody else's.
    return (!apiHost.isEmpty() && h == apiHost.toLower()) || h == web || h.endsWith(QLatin1Char('.') + web);
}

// Tells whether a text would get a card without building one. It resolves the link with the same
// endpoint host as ChatLinkCard::setUrl, so both reach the same answer.
bool ChatView::showsCard(const QString &text)
{
    const std::optional<QString> link = firstLink(text);
    return link && linkOf(*link, Api::endpoint().host()).kind != LinkTarget::nothing;
}

// Sorts a link into a page of the app, an outside address, or no usable target. On a service host
// the first path part picks the page and the second is its id: "/live/42/x" gives a live with
// target "42".
ChatView::LinkTarget ChatView::linkOf(const QString &match, const QString &apiHost)
{
    static const QRegularExpression trailing(QStringLiteral("[).,!?]+$"));
    QString cleaned = match;
    cleaned.remove(trailing);
    const QUrl url(cleaned, QUrl::StrictMode);
    LinkTarget out;
    if (!url.isValid() || url.host().isEmpty())
        return out;
    out.url = url;
    const QString scheme = url.scheme().toLower();
    // Other schemes stop here, before a kind is set, so the browser branch of ChatLinkCard::_tap
    // is reached with http or https alone.
    if (scheme != u"http" && scheme != u"https")
        return out;
    if (serviceHost(url.host(), apiHost)) {
        const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // An id of "." or ".." is a path step, not an id, so such a link is treated as an outside
        // one.
        if (parts.size() >= 2 && parts[1] != u"." && parts[1] != u"..") {
            out.target = parts[1];
            if (parts[0] == u"live") {
                out.kind = LinkTarget::live;
                // The labels of app pages are translation keys, which ChatLinkCard::label
                // translates when it shows them; the host name set for outside links is shown as
                // it is.
                out.label = QStringLiteral("Abrir a live");
                return out;
            }
            if (parts[0] == u"v") {
                out.kind = LinkTarget::video;
                out.label = QStringLiteral("Ver o vídeo");
                return out;
            }
            if (parts[0] == u"u") {
                out.kind = LinkTarget::profile;
                out.label = QStringLiteral("Ver o perfil");
                return out;
            }
            // A service link with an unknown first part opens as an outside link, so the id taken
            // from it above must not remain.
            out.target.clear();
        }
    }
    out.kind = LinkTarget::outside;
    out.label = url.host();
    return out;
}

// Chooses the note, the request buttons and the composer from the conversation's state. "blocked"
// wins over a pending answer and leaves just the note; "waiting" gives a note without a composer.
// Other states, unknown ones included, get the composer, and needsAnswer adds the request.
ChatView::Bottom ChatView::bottomOf(const QJsonObject &c, const QString &nickname)
{
    Bottom b;
    const QString state = Json::str(c, u"state");
    if (state == u"blocked") {
        b.blocked = true;
        b.note = I18n::t(QStringLiteral("Não é possível conversar com esta pessoa."));
        return b;
    }
    const bool needsAnswer = Json::isTrue(c, u"needsAnswer");
    b.request = needsAnswer;
    if (state == u"waiting") {
        b.note = I18n::t(QStringLiteral("Espere {0} aceitar suas mensagens. Se vocês se seguirem, a conversa fica liberada."),
                         {nickname});
        return b;
    }
    // The count is shown to the member whose messages are limited, not to the one who still has to
    // answer. With left at 1 the singular sentence is used; a missing value counts as 0 and takes
    // the plural.
    if (state == u"limited" && !needsAnswer) {
        const qint64 left = Json::integer(c, u"left", 0);
        b.note = left == 1
                     ? I18n::t(QStringLiteral("Vocês não se seguem: você pode mandar mais 1 mensagem até {0} aceitar."),
                               {nickname})
                     : I18n::t(QStringLiteral("Vocês não se seguem: você pode mandar mais {0} mensagens até {1} aceitar."),
                               {left, nickname});
    }
    b.composer = true;
    return b;
}

// The returned layout has no parent yet: the caller must put it into the page's layout, which then
// takes over the button and the label.
QBoxLayout *ChatView::titleBar(QWidget *page, const QString &title)
{
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 16, 6);
    auto *back = new IconButton(Icons::back, [page] { Navigator::close(page); }, 22);
    back->setObjectName(QStringLiteral("back"));
    bar->addWidget(back);
    auto *label = new SafeText(title, ZomlyTheme::display(18, ZomlyPalette::of(page).text));
    label->setObjectName(QStringLiteral("title"));
    bar->addWidget(label, 1);
    return bar;
}

QScrollArea *ChatView::scrollList(const QString &name)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the page's own background show through the list.
    scroll->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(scroll);
    return scroll;
}

namespace {
LiveAvatar::Params chatAvatarParams(const QJsonObject &person, int size, std::function<void()> onNotLive)
{
    return {.nickname = Json::str(person, u"nickname"),
            .pictureUrl = Json::str(person, u"pictureUrl"),
            .username = Json::str(person, u"username"),
            .id = ChatView::idText(person.value(u"id")),
            .liveId = ChatView::idText(person.value(u"liveId")),
            .size = size,
            .onProfile = std::move(onNotLive)};
}
} // namespace

LiveAvatar *ChatView::avatarOf(const QJsonObject &person, int size, std::function<void()> onNotLive)
{
    auto *avatar = new LiveAvatar(chatAvatarParams(person, size, std::move(onNotLive)));
    // Rows must not squeeze the ring and the live tag.
    avatar->setMinimumSize(avatar->sizeHint());
    return avatar;
}

// Reuses an avatar for another person and keeps its current size. The minimum is taken again from
// the new size hint, so the row does not hold on to the former person's.
void ChatView::setAvatarOf(LiveAvatar *avatar, const QJsonObject &person, std::function<void()> onNotLive)
{
    avatar->setParams(chatAvatarParams(person, avatar->params().size, std::move(onNotLive)));
    avatar->setMinimumSize(avatar->sizeHint());
}

// Climbs from the deepest child at the point up to the row, so a hit on something inside the
// avatar counts too. A point over no child gives false.
bool ChatView::onAvatar(QWidget *row, const QPoint &at)
{
    for (QWidget *w = row->childAt(at); w && w != row; w = w->parentWidget())
        if (qobject_cast<LiveAvatar *>(w))
            return true;
    return false;
}

// Counts characters as a reader sees them: an "e" followed by a combining accent is two code units
// but counts as 1. An empty text gives 0.
int ChatView::graphemes(const QString &text)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (f.toNextBoundary() != -1)
        ++n;
    return n;
}

// Cuts on a character boundary, so accents and surrogate pairs stay whole. A text shorter than n
// comes back unchanged, and n of 0 gives an empty string.
QString ChatView::firstGraphemes(const QString &text, int n)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype at = 0;
    while (count < n) {
        const qsizetype next = f.toNextBoundary();
        if (next == -1)
            return text;
        at = next;
        ++count;
    }
    return text.left(at);
}

// ---- Link card

ChatLinkCard::ChatLinkCard(const QString &url, const QColor &color, QWidget *parent) : Tappable(parent)
{
    setObjectName(QStringLiteral("linkCard"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setUrl(url, color);
}

// Resolves the link anew and refreshes what depends on the label: the accessible name, the size
// hint and the picture. ChatBubble reads target() right after this to decide whether the card
// shows.
void ChatLinkCard::setUrl(const QString &url, const QColor &color)
{
    m_target = ChatView::linkOf(url, Api::endpoint().host());
    m_color = color;
    setAccessibleName(label());
    updateGeometry();
    update();
}

QString ChatLinkCard::label() const
{
    return m_target.kind == ChatView::LinkTarget::outside ? m_target.label : I18n::t(m_target.label);
}

QSize ChatLinkCard::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(13, 700));
    // Adds up what paintEvent uses: 12 of edge, an 18 icon, 8 of gap, the text with 6 to spare,
    // and 12 of edge, to at most 400. A label 100 wide gives 156.
    return {std::min(12 + 18 + 8 + fm.horizontalAdvance(label()) + 6 + 12, 400), 9 + std::max(18, fm.height()) + 9};
}

void ChatLinkCard::_tap()
{
    using K = ChatView::LinkTarget;
    Navigator *nav = Navigator::ofOrRoot(this);
    switch (m_target.kind) {
    case K::live:
        if (nav)
            nav->push(new LivePage(m_target.target));
        break;
    case K::video: {
        auto t = openVideo(this, m_target.target);
        // _tap cannot await the coroutine, so it is detached to run on by itself.
        detach(std::move(t));
        break;
    }
    case K::profile:
        if (nav)
            nav->push(new UserProfile(m_target.target));
        break;
    case K::outside:
        Browser::open(m_target.url);
        break;
    case K::nothing:
        break;
    }
}

void ChatLinkCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // The card is not told whose bubble it sits in; it goes by the ink. ChatBubble passes white
    // for own messages, whose gradient needs a dark veil instead of the surface colour.
    const bool onGradient = m_color == QColor(Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(onGradient ? QColor(0, 0, 0, 64) : ZomlyPalette::of(this).surface2);
    p.drawRoundedRect(box, 12, 12);
    if (m_down) {
        p.setBrush(QColor(255, 255, 255, 30));
        p.drawRoundedRect(box, 12, 12);
    }
    using K = ChatView::LinkTarget;
    const Icon icon = m_target.kind == K::live ? kChatLiveIcon : m_target.kind == K::video ? kChatPlayIcon
                      : m_target.kind == K::profile                                   ? Icons::person
                                                                                      : kChatOpenIcon;
    Ui::paintIcon(p, QRectF(12, (box.height() - 18) / 2, 18, 18), icon, m_color, 18);
    Ui::paintText(p, box.adjusted(12 + 18 + 8, 0, -12, 0), label(), ZomlyTheme::font(13, 700), m_color);
}

// ---- Bubble

namespace {
// Inner space of a bubble, and the spaces between its text, card and time.
constexpr int kBubbleLeft = 13, kBubbleRight = 13, kBubbleTop = 9, kBubbleBottom = 7;
// These spaces are shared by fit and _place, so that a measured bubble has room for exactly what
// is laid out in it.
constexpr int kBubbleCardGap = 8, kBubbleTimeGap = 3;
} // namespace

ChatBubble::ChatBubble(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("bubble"));
    m_text = new SafeText(QString(), {}, this);
    m_text->setObjectName(QStringLiteral("bubbleText"));
    m_text->setWordWrap(true);
    m_text->setElide(false);
    // The bubble cuts its own text (kShownChars); the short cut of other outside texts would hide most of it.
    m_text->setMaxLength(kShownChars + 1);
    m_card = new ChatLinkCard(QString(), QColor(Qt::white), this);
    m_card->hide();
    m_time = new SafeText(QString(), {}, this);
    m_time->setObjectName(QStringLiteral("bubbleTime"));
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Press and hold: mousePressEvent starts the timer and release stops it, so the callback runs
    // after 500 ms of holding.
    m_hold.setSingleShot(true);
    m_hold.setInterval(500);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        if (m_onLongPress)
            m_onLongPress();
    });
}

ChatBubble::ChatBubble(const QJsonObject &message, std::function<void()> onLongPress, QWidget *parent) : ChatBubble(parent)
{
    setMessage(message, std::move(onLongPress));
}

// Prepares the bubble for a message and may be called again for another one. The callback is
// replaced even when the message is the same, since the new one may refer to something else.
void ChatBubble::setMessage(const QJsonObject &message, std::function<void()> onLongPress)
{
    m_onLongPress = std::move(onLongPress);
    // A hold begun on the previous message must not fire the new callback.
    m_hold.stop();
    // A natural width of at least 0 means the bubble was measured since its last restyling, so
    // text, styles and card still hold. After _rebuild it is -1 and the work is done again.
    if (message == m_message && m_natural >= 0)
        return;
    m_message = message;
    m_mine = Json::isTrue(message, u"mine");
    const QString body = Json::str(message, u"text");
    // A runaway text (the service caps messages far below this) is cut rather than laid out for seconds.
    m_text->setText(body.size() > kShownChars ? ChatView::firstGraphemes(body, kShownChars) + QStringLiteral("…") : body);
    // Searches the whole text, not the cut one, so a link beyond the cut still gets its card.
    const std::optional<QString> link = ChatView::firstLink(body);
    m_hasLink = link.has_value();
    m_link = link.value_or(QString());
    m_time->setText(chatTime(message.value(u"at"), true));
    // Needs m_mine and m_link set above. It gives the card its new target, which the next line
    // tests, and drops the old measures before _place asks for new ones.
    _rebuild();
    m_card->setVisible(m_hasLink && m_card->target().kind != ChatView::LinkTarget::nothing);
    _place();
}

QString ChatBubble::text() const { return m_text->text(); }
QString ChatBubble::time() const { return m_time->text(); }

// 76% of the window up to 520: a window of 400 gives 304, and from 685 on the limit holds.
int ChatBubble::maxWidthFor(int windowWidth) { return std::min(520, int(windowWidth * 0.76)); }

// Width the bubble would take without wrapping: the widest of its lines, the time and the card,
// plus the side spaces. A widest line of 100 gives 100 + 8 + 26 = 134. The font must stay the one
// _rebuild gives the text. The result is kept until _rebuild clears it.
int ChatBubble::naturalWidth() const
{
    if (m_natural < 0) {
        const QFontMetrics fm(ZomlyTheme::font(15));
        int widest = 0;
        for (const QString &line : m_text->shown().split(QLatin1Char('\n')))
            widest = std::max(widest, fm.horizontalAdvance(line) + 8);
        widest = std::max(widest, m_time->sizeHint().width());
        // isVisibleTo asks whether the card would show if the bubble did, so measuring also works
        // on a bubble that is not on screen.
        if (m_card->isVisibleTo(this))
            widest = std::max(widest, m_card->sizeHint().width());
        m_natural = widest + kBubbleLeft + kBubbleRight;
    }
    return m_natural;
}

// Remembers the last width and its height, because wrapping text is costly and fit and _place tend
// to ask for the same width in turn. _rebuild resets the width to -1, which no laid-out width
// equals.
int ChatBubble::_textHeight(int width) const
{
    if (m_textFit.first != width)
        m_textFit = {width, m_text->heightForWidth(width)};
    return m_textFit.second;
}

// Size for a given window width, without touching the geometry. It must add the same parts as
// _place, including the card gap that stays when a link has no card. With text 20 high, time 14
// high and no link the height is 9 + 20 + 3 + 14 + 7 = 53.
QSize ChatBubble::fit(int windowWidth) const
{
    const int w = std::min(maxWidthFor(windowWidth), naturalWidth());
    int h = kBubbleTop + _textHeight(w - kBubbleLeft - kBubbleRight);
    if (m_hasLink) {
        h += kBubbleCardGap;
        if (m_card->isVisibleTo(this))
            h += m_card->sizeHint().height();
    }
    h += kBubbleTimeGap + m_time->sizeHint().height() + kBubbleBottom;
    return {w, h};
}

void ChatBubble::resizeEvent(QResizeEvent *e)
{
    UiView::resizeEvent(e);
    _place();
}

// Stacks text, card and time from the top; card and time sit against the right edge and are
// narrowed to the inner width if they are wider. A time 40 wide in an inner width of 200 starts at
// 13 + 200 - 40 = 173.
void ChatBubble::_place()
{
    const int inner = std::max(0, width() - kBubbleLeft - kBubbleRight);
    int y = kBubbleTop;
    const int textH = _textHeight(inner);
    m_text->setGeometry(kBubbleLeft, y, inner, textH);
    y += textH;
    if (m_hasLink) {
        y += kBubbleCardGap;
        if (m_card->isVisibleTo(this)) {
            const QSize card = m_card->sizeHint();
            const int cw = std::min(card.width(), inner);
            m_card->setGeometry(kBubbleLeft + inner - cw, y, cw, card.height());
            y += card.height();
        }
    }
    y += kBubbleTimeGap;
    const QSize time = m_time->sizeHint();
    const int tw = std::min(time.width(), inner);
    m_time->setGeometry(kBubbleLeft + inner - tw, y, tw, time.height());
}

// Applies colours and fonts for the theme and the side, then forgets the measures, which depend on
// both. The card is given its link again because its ink follows the side.
void ChatBubble::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const QColor ink = m_mine ? QColor(Qt::white) : pal.text;
    TextStyle body = ZomlyTheme::body(15, 400, ink);
    body.height = 1.3;
    m_text->setStyle(body);
    QColor faded = ink;
    faded.setAlphaF(m_mine ? 0.8 : 0.55);
    TextStyle small = ZomlyTheme::body(10.5, 400, faded);
    m_time->setStyle(small);
    if (m_hasLink)
        m_card->setUrl(m_link, ink);
    m_natural = -1;
    m_textFit = {-1, 0};
}

// ---- One position of the list

ChatItem::ChatItem(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("chatItem"));
    m_day = new SafeText(QString(), {}, this);
    m_day->setObjectName(QStringLiteral("daySeparator"));
    m_day->setAlignment(Qt::AlignHCenter);
    m_day->hide();
    m_bubble = new ChatBubble(this);
    m_receipt = new SafeText(QString(), {}, this);
    m_receipt->setObjectName(QStringLiteral("receipt"));
    m_receipt->setAlignment(Qt::AlignRight);
    m_receipt->hide();
    _rebuild();
}

void ChatItem::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_day->setStyle(ZomlyTheme::body(12, 700, pal.dim));
    m_receipt->setStyle(ZomlyTheme::body(11, 400, pal.dim));
    // One line each, whatever the words: asked once, not for every item of a long list.
    m_dayHeight = m_day->sizeHint().height();
    m_receiptHeight = m_receipt->sizeHint().height();
}

// Shows a message in this position; the same item can be bound again to another message. An empty
// day or receipt hides its label.
void ChatItem::bind(const QJsonObject &message, std::function<void()> onLongPress, const Shows &shows)
{
    m_shows = shows;
    setProperty("zomly.messageId", ChatView::idText(message.value(u"id")));
    m_bubble->setMessage(message, std::move(onLongPress));
    m_day->setText(shows.day);
    m_day->setVisible(!shows.day.isEmpty());
    m_receipt->setText(shows.receipt);
    m_receipt->setVisible(!shows.receipt.isEmpty());
    // Binding may leave the item's size as it was, in which case no resize event would place the
    // children.
    _place();
}

QString ChatItem::day() const { return m_day->isVisibleTo(this) ? m_day->text() : QString(); }
QString ChatItem::receipt() const { return m_receipt->isVisibleTo(this) ? m_receipt->text() : QString(); }

int ChatItem::heightFor(bool day, bool receipt, int gap, int bubbleHeight) const
{
    int h = bubbleHeight + gap;
    if (day)
        h += 12 + m_dayHeight + 12;
    if (receipt)
        h += 3 + m_receiptHeight;
    return h;
}

void ChatItem::resizeEvent(QResizeEvent *e)
{
    UiView::resizeEvent(e);
    _place();
}

void ChatItem::_place()
{
    int y = 0;
    if (!m_shows.day.isEmpty()) {
        y += 12;
        m_day->setGeometry(0, y, width(), m_dayHeight);
        y += m_dayHeight + 12;
    }
    // Uses the size already measured by the caller when there is one, and otherwise measures for
    // the width of the window, not of the item, since maxWidthFor expects that.
    const QSize b = m_shows.bubble.isValid() ? m_shows.bubble : m_bubble->fit(window() ? window()->width() : width());
    m_bubble->setGeometry(m_bubble->mine() ? width() - b.width() : 0, y, b.width(), b.height());
    y += b.height();
    if (!m_shows.receipt.isEmpty()) {
        y += 3;
        const int w = m_receipt->sizeHint().width();
        m_receipt->setGeometry(width() - 4 - w, y, w, m_receiptHeight);
    }
}

// Outline drawn clockwise from the top left. Three corners have a radius of 18; the bottom one on
// the sender's side has 5, right for own messages and left for the other member's.
QPainterPath chatBubblePath(const QRectF &r, bool mine)
{
    const double big = 18, small = 5;
    const double bl = mine ? big : small, br = mine ? small : big;
    QPainterPath path;
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    path.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + big);
    path.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
    path.closeSubpath();
    return path;
}

void ChatBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    // Half a pixel inward, so that the 1-pixel border falls inside the widget and is not clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = chatBubblePath(r, m_mine);
    if (m_mine) {
        Gradient g;
        g.stops = {{0, QColor::fromRgba(0xFFFF2E93)}, {0.45, QColor::fromRgba(0xFFFF2D3D)}, {1, QColor::fromRgba(0xFFFF7A1A)}};
        g.begin = {-1, -0.3};
        g.end = {1, 0.3};
        p.fillPath(path, g.over(r));
    } else {
        p.fillPath(path, pal.surface2);
        p.setPen(QPen(pal.border, 1));
        p.drawPath(path);
    }
}

void ChatBubble::mousePressEvent(QMouseEvent *e)
{
    // The right button is left out because contextMenuEvent opens the same options at once,
    // without a hold.
    if (e->button() == Qt::LeftButton)
        m_hold.start();
    UiView::mousePressEvent(e);
}

void ChatBubble::mouseReleaseEvent(QMouseEvent *e)
{
    m_hold.stop();
    UiView::mouseReleaseEvent(e);
}

void ChatBubble::contextMenuEvent(QContextMenuEvent *e)
{
    e->accept();
    if (m_onLongPress)
        m_onLongPress();
}

// ---- Composer

namespace {

// Keeps no sending state of its own: it asks the composer, both to refuse taps and to choose
// between spinner and icon. setSending here just runs the animation, one turn per 900 ms, and
// stops it so that an idle button does not keep repainting.
class ChatSendButton : public Tappable
{
public:
    explicit ChatSendButton(ChatComposer *owner) : m_owner(owner)
    {
        setObjectName(QStringLiteral("send"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        m_spin.setStartValue(0.0);
        m_spin.setEndValue(1.0);
        m_spin.setDuration(900);
        m_spin.setLoopCount(-1);
        connect(&m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    bool enabledForTap() const override { return !m_owner->sending(); }
    void setSending(bool on)
    {
        if (on)
            m_spin.start();
        else
            m_spin.stop();
        update();
    }

protected:
    void _tap() override { emit m_owner->sendAsked(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::brandGradient.over(QRectF(rect())));
        p.drawEllipse(QRectF(rect()));
        if (m_owner->sending())
            Ui::paintSpinner(p, QRectF(rect()).adjusted(12, 12, -12, -12), Qt::white, 2, m_spin.currentValue().toDouble());
        else
            Ui::paintIcon(p, QRectF(rect()), kChatSendIcon, Qt::white, 21);
    }

private:
    ChatComposer *m_owner;
    QVariantAnimation m_spin;
};

} // namespace

ChatComposer::ChatComposer(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("composer"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 8);
    row->setSpacing(6);
    m_field = new SafeTextEdit;
    m_field->setObjectName(QStringLiteral("composerField"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the send button instead of entering a tab character.
    m_field->setTabChangesFocus(true);
    m_field->document()->setDocumentMargin(0);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setAutoFillBackground(false);
    m_field->installEventFilter(this);
    connect(m_field, &QPlainTextEdit::textChanged, this, &ChatComposer::_changed);
    row->addWidget(m_field, 1, Qt::AlignBottom);
    auto *send = new ChatSendButton(this);
    m_send = send;
    row->addWidget(m_send, 0, Qt::AlignBottom);
    _rebuild();
    _fit();
}

QString ChatComposer::text() const { return m_field->toPlainText(); }

// Goes through textChanged, so _changed trims the text and emits edited just as for typing when it
// differs from the last one.
void ChatComposer::setText(const QString &text)
{
    m_field->setPlainText(text);
    _fit();
}

void ChatComposer::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    // The flag is set before the button is told, because the button reads it from here when it
    // paints.
    m_sending = sending;
    static_cast<ChatSendButton *>(m_send)->setSending(sending);
}

// The hint is kept untranslated; _rebuild translates it each time it runs.
void ChatComposer::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    _rebuild();
}

// Both limits are at least 1. A text already longer than the new limit is not cut here but at the
// next change.
void ChatComposer::setLimits(int maxLines, int maxGraphemes)
{
    m_maxLines = std::max(1, maxLines);
    m_maxGraphemes = std::max(1, maxGraphemes);
    _fit();
}

// Runs on each text change, compares with m_last, the text accepted before, and emits edited when
// the accepted text differs. Limit 6, "abcde" with "XY" pasted after "b": the shared start is
// "ab", the shared end "cde", room is 6 - 5 = 1, and the result is "abXcde" with the caret at 3.
void ChatComposer::_changed()
{
    QString now = m_field->toPlainText();
    if (ChatView::graphemes(now) > m_maxGraphemes) {
        // Past the limit: only what this edit inserted is cut, to what still fits, wherever the caret was; the
        // text around it stays (cutting the end lost what was written after a caret in the middle).
        qsizetype head = 0;
        while (head < m_last.size() && head < now.size() && m_last.at(head) == now.at(head))
            ++head;
        // The shared start must not end between the halves of a surrogate pair, as two emoji can
        // have the same first half. The end is checked likewise below.
        if (head > 0 && head < now.size() && now.at(head - 1).isHighSurrogate())
            --head;
        qsizetype tail = 0;
        // The bounds keep the end from overlapping the start: from "aa" to "aaa" the start takes 2
        // and the end 0, where unbounded it would count the same letters twice.
        while (tail < m_last.size() - head && tail < now.size() - head &&
               m_last.at(m_last.size() - 1 - tail) == now.at(now.size() - 1 - tail))
            ++tail;
        if (tail > 0 && tail < now.size() - head && now.at(now.size() - tail).isLowSurrogate())
            --tail;
        const QString before = now.left(head), after = now.right(tail);
        const int room = m_maxGraphemes - ChatView::graphemes(before + after);
        QString kept = room > 0 ? ChatView::firstGraphemes(now.mid(head, now.size() - head - tail), room) : QString();
        QString cut = before + kept + after;
        if (ChatView::graphemes(cut) > m_maxGraphemes) // a join across the edges
            cut = ChatView::firstGraphemes(cut, m_maxGraphemes);
        // setPlainText would signal a change and enter this method again. It also moves the caret
        // to the beginning, so the caret is put back behind what was kept of the insertion.
        const QSignalBlocker block(m_field);
        m_field->setPlainText(cut);
        QTextCursor c = m_field->textCursor();
        c.setPosition(int(std::min(cut.size(), before.size() + kept.size())));
        m_field->setTextCursor(c);
        now = cut;
    }
    _fit();
    // When nothing of an insertion fits, the text is back to m_last and no edit is reported.
    if (now != m_last) {
        m_last = now;
        emit edited(now);
    }
}

void ChatComposer::_fit()
{
    const QFontMetrics fm(m_field->font());
    const int line = fm.lineSpacing();
    int lines = 1;
    // The floor of 40 keeps the division below valid while the field has no real width yet.
    const int width = std::max(40, m_field->viewport()->width() - 32);
    QTextDocument *doc = m_field->document();
    lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        const int w = fm.horizontalAdvance(t);
        // Rounds up: a paragraph 250 wide in a width of 100 takes 3 lines. An empty paragraph
        // still takes one.
        lines += std::max(1, (w + width - 1) / width);
    }
    // Beyond the maximum the field stops growing and scrolls.
    lines = std::clamp(lines, 1, m_maxLines);
    m_field->setFixedHeight(lines * line + 24);
}

bool ChatComposer::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_field && e->type() == QEvent::Paint)
        return false;
    return UiView::eventFilter(o, e);
}

void ChatComposer::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_field->setFont(ZomlyTheme::font(15));
    m_field->setPlaceholderText(I18n::t(m_hint));
    QPalette p = m_field->palette();
    // The rounded background comes from the style sheet below, so the palette's base must not
    // paint over it. HexArgb keeps the colour's alpha in the sheet.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, pal.text);
    p.setColor(QPalette::PlaceholderText, pal.muted);
    m_field->setPalette(p);
    m_field->setMarkColor(pal.text);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;border:none;border-radius:22px;padding:10px 14px;}")
                               .arg(pal.surface2.name(QColor::HexArgb)));
}

void ChatComposer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    p.fillRect(rect(), pal.bg);
    p.fillRect(QRect(0, 0, width(), 1), pal.border);
}
