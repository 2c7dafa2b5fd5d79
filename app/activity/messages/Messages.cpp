/*
 * Shows the list of private conversations under a strip of people, an activity entry and two tabs,
 * all but the header in one scroll area. load() asks for the conversations and the people,
 * replaces the three lists in memory and calls _redraw(), which refreshes the lazy lists and puts
 * a spinner or an empty state in the box above the rows. A chat event only marks the data stale
 * and, while the page is active, starts a timer that loads. Taps run coroutines that open another
 * page or a dialog and mostly load again afterwards. The page may be deleted while one of them
 * waits, so each checks a QPointer and m_disposed before it touches members again.
 */
#include "activity/messages/Messages.h"

#include "Navigator.h"
#include "activity/activity/Activity.h"
#include "activity/messages/ChatPage.h"
#include "activity/messages/ChatView.h"
#include "activity/messages/NewChat.h"
#include "activity/userProfile/UserProfile.h"
#include "component/LazyList.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/LiveRing.h"
#include "component/PullRefresh.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr Icon kMsgPencil = 0xe3c9;     // edit
constexpr Icon kMsgUnreadMail = 0xf18a; // mark_email_unread
constexpr Icon kMsgDelete = 0xe872;     // delete
// fromRgba() reads alpha first, so the leading FF makes both colours opaque; the tab lowers the
// alpha on its own copies.
const QColor kMsgAlarm = QColor::fromRgba(0xFFFF2D3D);
const QColor kMsgPink = QColor::fromRgba(0xFFFF2E93);

// A list value of a reply: absent is empty, a value that is not a list fails the load.
QList<QJsonObject> msgMaps(const QJsonObject &reply, QStringView key)
{
    const QJsonValue v = reply.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    // The exception is caught in load(), so a malformed list counts as a failed load and the lists
    // already shown stay.
    if (!v.isArray())
        throw std::runtime_error("not a list");
    return Json::maps(v.toArray());
}

// Empty parts are skipped, so "  Ana Lima" gives "Ana"; a nickname that is empty or only spaces
// gives an empty text, since value(0) falls back to a default string.
QString msgFirstWord(const QString &nickname)
{
    return nickname.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
}

} // namespace

// A pill tab of this screen.
class MessagesTab : public Tappable
{
public:
    MessagesTab(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setFixedHeight(34); }
    // A tap does not select the tab by itself: it calls Messages, whose _redraw() sets both tabs
    // from m_showRequests, so one and only one is selected.
    void set(const QString &label, bool selected)
    {
        m_label = label;
        m_selected = selected;
        // The width depends on the label, so the layout has to ask sizeHint() again, as when
        // "Pedidos" becomes "Pedidos (3)".
        updateGeometry();
        update();
    }
    const QString &label() const { return m_label; }
    bool selected() const { return m_selected; }
    bool enabledForTap() const override { return true; }
    QSize sizeHint() const override
    {
        // The 32 leaves 16 px on each side of the centred label. The font must be the one used in
        // paintEvent(), or the measured width no longer fits the text.
        return {QFontMetrics(ZomlyTheme::font(13, 700)).horizontalAdvance(m_label) + 32, 34};
    }

protected:
    // Called without a test, so a tab must be given a callable; an empty std::function would throw
    // here.
    void _tap() override { m_onTap(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        // A 1 px pen is centred on its path; without the half pixel inset the outer half of the
        // line would be clipped at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = pal.surface2, line = pal.border;
        if (m_selected) {
            fill = kMsgAlarm;
            fill.setAlphaF(pal.isDark() ? 0.25 : 0.14);
            line = kMsgAlarm;
            line.setAlphaF(0.4);
        }
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        Ui::paintText(p, box, m_label, ZomlyTheme::font(13, 700), pal.text, Qt::AlignCenter);
    }

private:
    std::function<void()> m_onTap;
    QString m_label;
    bool m_selected = false;
};

// ---- UnreadBadge

UnreadBadge::UnreadBadge(int count, QWidget *parent) : UiView(parent), m_count(count)
{
    // A press on the badge goes to the row behind it, so the badge does not leave a dead spot in
    // the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void UnreadBadge::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    // The size is fixed, so it has to be taken again with each new count; otherwise going from 9
    // to 120 would draw "99+" in the width of one digit.
    setFixedSize(sizeHint());
    update();
}

QString UnreadBadge::text() const
{
    // 99 still reads "99"; from 100 on the text is "99+", which also bounds the badge's width.
    return m_count > 99 ? QStringLiteral("99+") : QString::number(m_count);
}

QSize UnreadBadge::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(10.5, 800));
    // The least width equals the height, so a narrow text sits in a circle; a text wider than 8 px
    // stretches it to a pill with 5 px at each end.
    return {std::max(18, fm.horizontalAdvance(text()) + 10), 18};
}

void UnreadBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kMsgAlarm);
    const QRectF box = QRectF(rect());
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(Qt::white);
    p.setFont(ZomlyTheme::font(10.5, 800));
    p.drawText(box, Qt::AlignCenter, text());
}

// ---- ConversationRow

QString ConversationRow::previewOf(const QJsonObject &c)
{
    // A conversation whose last message is absent, null or not an object has an empty preview.
    const QJsonValue lastValue = c.value(u"last");
    if (!lastValue.isObject())
        return {};
    const QJsonObject last = lastValue.toObject();
    QString text = Format::safeText(last.value(u"text"));
    if (Json::isTrue(last, u"mine"))
        text = I18n::t(QStringLiteral("Você: {0}"), {text});
    // size() counts UTF-16 units, never fewer than the characters seen, so short texts skip the
    // costlier cut. Cutting by graphemes keeps an emoji whole: 400 units that make 250 characters
    // enter here and lose nothing. The "Você: " prefix is already in the text and counts towards
    // the 300.
    if (text.size() > 300)
        text = ChatView::firstGraphemes(text, 300);
    // The pair goes first so that it becomes one space; replacing the single characters first
    // would turn each "\r\n" into two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Builds the children empty and leaves the content to setConversation(), so a new row and a reused
// one are filled in the same way.
ConversationRow::ConversationRow(const QJsonObject &c, std::function<void()> onTap, std::function<void()> onLongPress,
                                 QWidget *parent)
    : UiView(parent), m_onTap(std::move(onTap)), m_onLongPress(std::move(onLongPress))
{
    setObjectName(QStringLiteral("conversationRow"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    // Takes the member, because the onTap parameter has already been moved from. The avatar gets
    // the same action as the row for a person who is not live.
    m_avatar = ChatView::avatarOf({}, 52, m_onTap);
    m_avatar->setObjectName(QStringLiteral("rowAvatar"));
    row->addWidget(m_avatar);
    auto *mid = new QVBoxLayout;
    mid->setSpacing(2);
    m_name = new SafeText;
    m_name->setObjectName(QStringLiteral("rowName"));
    m_name->setMaxLines(1);
    mid->addWidget(m_name);
    m_preview = new SafeText;
    m_preview->setObjectName(QStringLiteral("rowPreview"));
    m_preview->setMaxLines(1);
    mid->addWidget(m_preview);
    row->addLayout(mid, 1);
    auto *end = new QVBoxLayout;
    end->setSpacing(4);
    m_time = new SafeText;
    m_time->setObjectName(QStringLiteral("rowTime"));
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    end->addWidget(m_time, 0, Qt::AlignRight);
    // The badge's place: read and unread rows have the same height.
    m_badgeSlot = new QWidget;
    m_badgeSlot->setFixedHeight(18);
    auto *slot = new QHBoxLayout(m_badgeSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->addStretch(1);
    end->addWidget(m_badgeSlot);
    row->addLayout(end);
    m_hold.setSingleShot(true);
    m_hold.setInterval(500);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        // Set before the action runs, so that the release ending this press is not taken as a tap
        // too.
        m_held = true;
        if (m_onLongPress)
            m_onLongPress();
    });
    setConversation(c);
}

void ConversationRow::setConversation(const QJsonObject &c)
{
    m_conversation = c;
    // A negative count is taken as 0, so the row counts as read and has no badge.
    m_unread = int(std::max<qint64>(0, Json::integer(c, u"unread", 0)));
    // The row's callbacks act on the conversation it shows at that moment. A hold begun on the
    // former one must not run out now, or it would open the options of another chat.
    m_hold.stop();
    m_held = false;
    const QJsonObject other = Json::map(c, u"other");
    ChatView::setAvatarOf(m_avatar, other, m_onTap);
    m_name->setText(Json::str(other, u"nickname"));
    m_preview->setText(previewOf(c));
    const QJsonValue last = c.value(u"last");
    m_time->setText(last.isObject() ? chatTime(last.toObject().value(u"at")) : QString());
    if (m_unread >= 1) {
        if (!m_badge) {
            m_badge = new UnreadBadge(m_unread);
            m_badge->setObjectName(QStringLiteral("rowBadge"));
            m_badgeSlot->layout()->addWidget(m_badge);
        }
        m_badge->setCount(m_unread);
    } else if (m_badge) {
        // Deleting the widget also takes it out of the slot's layout; the null pointer lets the
        // next unread message make a new badge.
        delete m_badge;
        m_badge = nullptr;
    }
    // The weights and colours depend on m_unread, so they are set again for each conversation and
    // not only when the theme changes.
    _rebuild();
}

void ConversationRow::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_name->setStyle(ZomlyTheme::body(15, 800, pal.text));
    m_preview->setStyle(m_unread >= 1 ? ZomlyTheme::body(13, 700, pal.text) : ZomlyTheme::body(13, 400, pal.muted));
    m_time->setStyle(ZomlyTheme::body(11.5, 400, m_unread >= 1 ? kMsgPink : pal.dim));
}

QString ConversationRow::preview() const { return m_preview->text(); }
QString ConversationRow::time() const { return m_time->text(); }

// The row draws nothing of its own; its child widgets are all that is seen.
void ConversationRow::paintEvent(QPaintEvent *) {}

void ConversationRow::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // Each left press starts afresh; only the hold timer running out turns it into a long
        // press.
        m_held = false;
        m_hold.start();
    }
    e->accept();
}

void ConversationRow::mouseReleaseEvent(QMouseEvent *e)
{
    m_hold.stop();
    // A tap is a left press released inside the row before the 500 ms have passed. Points on an
    // avatar are left out because it answers the tap itself, and the action would otherwise run
    // twice.
    if (e->button() == Qt::LeftButton && !m_held && rect().contains(e->position().toPoint()) && m_onTap
        && !ChatView::onAvatar(this, e->position().toPoint()))
        m_onTap();
    m_held = false;
}

// A right click or the menu key reaches the long-press action at once, without the hold timer.
void ConversationRow::contextMenuEvent(QContextMenuEvent *e)
{
    e->accept();
    if (m_onLongPress)
        m_onLongPress();
}

// ---- Messages

Messages::Messages(bool active, QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("Messages"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    outer->addWidget(new Contained(column, 720), 1);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 12, 6);
    m_title = new SafeText;
    m_title->setObjectName(QStringLiteral("title"));
    header->addWidget(m_title, 1);
    // Made before the header is finished, because the pull-to-refresh attached to it supplies the
    // refresh button that goes into the header.
    m_scroll = ChatView::scrollList(QStringLiteral("messagesList"));
    auto *pull = PullRefresh::attach(m_scroll, [this]() -> QCoro::Task<void> { return load(); });
    QWidget *refresh = pull->button();
    header->addWidget(refresh);
    auto *pencil = new IconButton(kMsgPencil, [this] { detach(newChat()); }, 22);
    pencil->setObjectName(QStringLiteral("newChat"));
    pencil->setToolTip(I18n::t(QStringLiteral("Nova mensagem")));
    pencil->setAccessibleName(I18n::t(QStringLiteral("Nova mensagem")));
    header->addWidget(pencil);
    col->addLayout(header);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_col = new QVBoxLayout(content);
    m_col->setContentsMargins(0, 0, 0, 16);
    m_col->setSpacing(0);
    // The strip, the tabs and the rows share this widget, so they scroll together while the header
    // stays in place.
    m_scroll->setWidget(content);
    col->addWidget(m_scroll, 1);

    // People strip (or its hint).
    m_peopleBox = new QWidget;
    auto *peopleCol = new QVBoxLayout(m_peopleBox);
    peopleCol->setContentsMargins(0, 0, 0, 0);
    m_strip = new QScrollArea;
    auto *strip = static_cast<QScrollArea *>(m_strip);
    strip->setObjectName(QStringLiteral("peopleStrip"));
    strip->setFixedHeight(108);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(strip);
    // One person a cell, made only for the cells in view.
    m_peopleList = new LazyList(
        strip,
        {.count = [this] { return int(m_people.size()); },
         .extent = [](int) { return 78; },
         .make = [this](int) -> QWidget * {
             // The cell is made blank, with no person and no tap action; bind fills it for its
             // index, and can do so again for another person.
             auto *cell = new QWidget;
             cell->setObjectName(QStringLiteral("person"));
             auto *c = new QVBoxLayout(cell);
             c->setContentsMargins(0, 4, 0, 0);
             c->setSpacing(6);
             auto *avatar = ChatView::avatarOf({}, 58, {});
             avatar->setObjectName(QStringLiteral("personAvatar"));
             c->addWidget(avatar, 0, Qt::AlignHCenter);
             auto *name = new SafeText(QString(), ZomlyTheme::body(12, 700, ZomlyPalette::of(this).text));
             name->setObjectName(QStringLiteral("personName"));
             name->setAlignment(Qt::AlignHCenter);
             name->setMaxLines(1);
             c->addWidget(name);
             c->addStretch(1);
             return cell;
         },
         .bind = [this](QWidget *cell, int i) {
             const QJsonObject person = m_people[i];
             // The person is captured by value: a load may replace m_people while the cell is on
             // screen, and the tap must still open the one it shows.
             ChatView::setAvatarOf(cell->findChild<LiveAvatar *>(), person, [this, person] { detach(talkTo(person)); });
             auto *name = cell->findChild<SafeText *>(QStringLiteral("personName"));
             name->setStyle(ZomlyTheme::body(12, 700, ZomlyPalette::of(this).text));
             name->setText(msgFirstWord(Json::str(person, u"nickname")));
         }},
        LazyList::Flow::right);
    m_peopleList->setObjectName(QStringLiteral("peopleCells"));
    m_peopleList->setMargins(QMargins(10, 6, 10, 6));
    strip->setWidget(m_peopleList);
    peopleCol->addWidget(strip);
    m_peopleHint = new SafeText;
    m_peopleHint->setObjectName(QStringLiteral("peopleHint"));
    m_peopleHint->setWordWrap(true);
    m_peopleHint->setElide(false);
    m_peopleHint->setContentsMargins(20, 8, 20, 8);
    peopleCol->addWidget(m_peopleHint);
    m_col->addWidget(m_peopleBox);

    auto *entry = new ActivityEntry;
    m_col->addWidget(entry);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(16, 8, 16, 8);
    tabs->setSpacing(8);
    m_tabChats = new MessagesTab([this] { showRequests(false); });
    m_tabChats->setObjectName(QStringLiteral("tabChats"));
    m_tabRequests = new MessagesTab([this] { showRequests(true); });
    m_tabRequests->setObjectName(QStringLiteral("tabRequests"));
    tabs->addWidget(m_tabChats);
    tabs->addWidget(m_tabRequests);
    tabs->addStretch(1);
    m_col->addLayout(tabs);
    m_requestsNote = new SafeText;
    m_requestsNote->setObjectName(QStringLiteral("requestsNote"));
    m_requestsNote->setWordWrap(true);
    m_requestsNote->setElide(false);
    m_requestsNote->setContentsMargins(20, 0, 20, 8);
    m_col->addWidget(m_requestsNote);
    // Holds only what stands in for the rows, a spinner or an empty state; the rows themselves are
    // in m_rowsList below it.
    m_listBox = new QWidget;
    m_listCol = new QVBoxLayout(m_listBox);
    m_listCol->setContentsMargins(0, 0, 0, 0);
    m_listCol->setSpacing(0);
    m_col->addWidget(m_listBox);
    // The rows of the selected list, made only for the rows in view. Heights follow the avatars, which grow
    // by the live tag while a person is live.
    m_rowRuler = new ConversationRow({}, {}, {}, this);
    // Stays hidden: it is filled with a conversation just to read the height of its size hint, so
    // it needs no actions.
    m_rowRuler->hide();
    m_rowsList = new LazyList(
        m_scroll,
        {.count = [this] { return m_loaded ? int(_shownList().size()) : 0; },
         .extent = [this](int i) {
             m_rowRuler->setConversation(_shownList()[i]);
             return m_rowRuler->sizeHint().height();
         },
         .make = [this](int) -> QWidget * {
             // The row's actions take the conversation it shows now.
             auto self = std::make_shared<QPointer<ConversationRow>>();
             // The callbacks are made before the row exists, so they share a holder that is filled
             // by "*self = row". It keeps a QPointer, which turns null when the row is deleted;
             // that is what the tests before each action look for.
             auto *row = new ConversationRow({}, [this, self] {
                 if (*self)
                     detach(open((*self)->conversation()));
             }, [this, self] {
                 if (*self)
                     detach(options((*self)->conversation()));
             });
             *self = row;
             return row;
         },
         .bind = [this](QWidget *row, int i) {
             auto *r = static_cast<ConversationRow *>(row);
             // An unchanged conversation is not set again, since setConversation() would stop a
             // long press in progress each time a refresh brings the same data.
             if (r->conversation() != _shownList()[i])
                 r->setConversation(_shownList()[i]);
         }});
    m_rowsList->setObjectName(QStringLiteral("conversationRows"));
    m_col->addWidget(m_rowsList);
    m_col->addStretch(1);
    // Going live or ending changes a row's height without any load, so the list has to refresh on
    // this signal too.
    connect(&LiveStatus::instance(), &LiveStatus::changed, m_rowsList, &LazyList::refresh);

    m_reload.setSingleShot(true);
    m_reload.setInterval(500);
    connect(&m_reload, &QTimer::timeout, this, [this] { detach(load()); });
    connect(&Chat::instance(), &Chat::events, this, &Messages::_event);
    _rebuild();
    // Nothing is loaded yet, so this first drawing puts up the spinner, also on a page that starts
    // inactive.
    _redraw();
    m_active = active;
    if (m_active)
        detach(load());
}

Messages::~Messages()
{
    // A QPointer to the page is not yet null while this body runs, so the coroutines and _redraw()
    // look at this flag as well.
    m_disposed = true;
    m_reload.stop();
    // Cut here, while the members still exist, so that no event can start the reload timer during
    // destruction.
    disconnect(&Chat::instance(), nullptr, this, nullptr);
}

bool Messages::_alive() const { return !m_disposed; }

void Messages::setActive(bool active)
{
    const bool was = m_active;
    m_active = active;
    if (!m_active)
        return;
    // Becoming active loads each time, stale or not. A page that was active already goes on to the
    // test below.
    if (!was) {
        detach(load());
        return;
    }
    // Rebuilt while shown: a list marked stale by events loads right away.
    if (m_stale && m_loaded) {
        // Cleared before the load is queued, so a second call in the same turn does not queue
        // another. The timer lets the current rebuild finish first and, with this as its context,
        // does nothing if the page is deleted. Before the first load ends m_loaded is false and
        // one is already under way.
        m_stale = false;
        QTimer::singleShot(0, this, [this] { detach(load()); });
    }
}

void Messages::_event(const QJsonObject &event)
{
    // Typing changes nothing that this list shows, so it must not cause a load.
    if (Json::str(event, u"event") == u"chat:typing")
        return;
    m_stale = true;
    // Each event starts the 500 ms again, so a burst makes one load: events at 0, 200 and 400 ms
    // load once, at 900 ms.
    if (m_active)
        m_reload.start();
}

QCoro::Task<void> Messages::load()
{
    QPointer<Messages> self(this);
    // Cleared before the requests go out, so an event that comes while they run marks the list
    // stale again and is not lost.
    m_stale = false;
    ++m_loads;
    // Each load keeps the number it was given. If load 5 begins while 4 waits, 4 finds m_seq at 5
    // and leaves without applying its lists or telling its error, whichever of them ends first.
    const int mine = ++m_seq;
    std::exception_ptr failure;
    // Gathered in locals, so a failure in either reply leaves all three shown lists as they were,
    // not some new and some old.
    QList<QJsonObject> rows, requests, people;
    try {
        // A QCoro task starts when it is made, so both requests are under way before the first is
        // awaited.
        auto chats = Api::get(QStringLiteral("/chat"));
        auto bubbles = Api::get(QStringLiteral("/chat/bubbles"));
        const QJsonValue a = co_await std::move(chats);
        const QJsonValue b = co_await std::move(bubbles);
        if (!a.isObject() || !b.isObject())
            throw std::runtime_error("reply");
        rows = msgMaps(a.toObject(), u"rows");
        requests = msgMaps(a.toObject(), u"requests");
        people = msgMaps(b.toObject(), u"rows");
    } catch (...) {
        // Only kept for now: whether the page still exists and this load is the latest must be
        // known before an error is shown.
        failure = std::current_exception();
    }
    if (!self || m_disposed)
        co_return;
    // Numbered loads: only the latest one begun is applied.
    if (mine != m_seq)
        co_return;
    // Set after a failure too, so the spinner gives way to the rows or the empty state.
    m_loaded = true;
    if (failure) {
        // The error is told only when there are no conversations to show; a failed refresh over a
        // filled list leaves the old rows without a message.
        if (m_conversations.isEmpty())
            Message::error(this, failure);
        _redraw();
        co_return;
    }
    m_conversations = rows;
    m_requests = requests;
    m_people = people;
    // When the last request is gone, the page goes back to the conversations and does not stay on
    // an empty tab.
    if (m_requests.isEmpty())
        m_showRequests = false;
    _redraw();
    detach(Chat::refresh());
}

// Taken by value, so the coroutine keeps its own copy while the chat is open; the row it came from
// may by then show another conversation or be deleted. The load afterwards brings in what changed
// in the chat.
QCoro::Task<void> Messages::open(QJsonObject conversation)
{
    QPointer<Messages> self(this);
    auto opened = openChat(this, ChatView::idText(conversation.value(u"id")));
    co_await std::move(opened);
    if (!self || m_disposed)
        co_return;
    auto again = load();
    co_await std::move(again);
}

QCoro::Task<void> Messages::talkTo(QJsonObject person)
{
    QPointer<Messages> self(this);
    auto opened = openChatWith(this, person);
    co_await std::move(opened);
    if (!self || m_disposed)
        co_return;
    auto again = load();
    co_await std::move(again);
}

QCoro::Task<void> Messages::newChat()
{
    QPointer<Messages> self(this);
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!nav)
        co_return;
    auto pushed = nav->pushForResult(new NewChat);
    co_await std::move(pushed);
    if (!self || m_disposed)
        co_return;
    // The result of the page is not used: the list loads again however it was closed.
    auto again = load();
    co_await std::move(again);
}

QCoro::Task<void> Messages::options(QJsonObject conversation)
{
    QPointer<Messages> self(this);
    QList<MenuRow> rows{{.icon = Icons::person, .label = I18n::t(QStringLiteral("Ver perfil")), .choice = QStringLiteral("profile")},
                        {.icon = kMsgDelete, .label = I18n::t(QStringLiteral("Apagar conversa")), .choice = QStringLiteral("clear"), .danger = true}};
    auto sheet = MenuSheet::open(this, QString(), rows);
    const std::optional<QString> choice = co_await std::move(sheet);
    // No choice means that the sheet was closed without one; nothing is done then.
    if (!choice || !self || m_disposed)
        co_return;
    const QJsonObject other = Json::map(conversation, u"other");
    if (*choice == u"profile") {
        // The profile is not awaited, and no load follows it here.
        if (Navigator *nav = Navigator::ofOrRoot(this))
            nav->push(new UserProfile(ChatView::idText(other.value(u"username"))));
        co_return;
    }
    if (*choice != u"clear")
        co_return;
    auto asked = Message::confirm(
        this, I18n::t(QStringLiteral("Apagar conversa")),
        I18n::t(QStringLiteral("As mensagens somem só para você. {0} continua vendo a conversa."),
                {Format::safeText(other.value(u"nickname"))}),
        I18n::t(QStringLiteral("Apagar")), true);
    const bool yes = co_await std::move(asked);
    if (!yes || !self || m_disposed)
        co_return;
    auto call = Api::del(QStringLiteral("/chat/") + Api::seg(conversation.value(u"id")));
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> done = co_await std::move(guarded);
    // Nothing is removed from the lists by hand. The row goes when the load below brings the
    // server's new list, so a call without a result leaves the page as it was.
    if (!done || !self || m_disposed)
        co_return;
    auto again = load();
    co_await std::move(again);
}

// Switches between two lists already in memory; no request is made.
void Messages::showRequests(bool on)
{
    m_showRequests = on;
    _redraw();
}

// Three requests give "Pedidos (3)"; with none the label has no count.
QString Messages::requestsLabel() const
{
    return m_requests.isEmpty() ? I18n::t(QStringLiteral("Pedidos"))
                                : I18n::t(QStringLiteral("Pedidos ({0})"), {int(m_requests.size())});
}

// Returns a reference to a member that each load replaces, so the list callbacks call this anew
// each time and do not keep it.
const QList<QJsonObject> &Messages::_shownList() const { return m_showRequests ? m_requests : m_conversations; }

void Messages::_redraw()
{
    if (m_disposed)
        return;
    m_peopleList->refresh();
    m_strip->setVisible(!m_people.isEmpty());
    // Waits for the first load, so a member who follows people does not see the hint for a moment.
    // Until then both the strip and the hint are hidden.
    m_peopleHint->setVisible(m_people.isEmpty() && m_loaded);
    m_tabChats->set(I18n::t(QStringLiteral("Conversas")), !m_showRequests);
    m_tabRequests->set(requestsLabel(), m_showRequests);
    m_requestsNote->setVisible(m_showRequests);

    while (QLayoutItem *item = m_listCol->takeAt(0)) {
        // takeAt() hands over only the layout item, so its widget is deleted separately, before
        // the item that points to it. For a spacing widget() is null and the delete does nothing.
        delete item->widget();
        delete item;
    }
    m_rowsList->refresh();
    // Three cases: a spinner before the first load ends, an empty state when the selected list has
    // nothing, and otherwise an empty box that leaves the place to the rows.
    if (!m_loaded) {
        m_listCol->addSpacing(24);
        m_listCol->addWidget(new ToolSpinner(28), 0, Qt::AlignHCenter);
    } else if (_shownList().isEmpty()) {
        EmptyState *empty;
        if (m_showRequests) {
            empty = new EmptyState({.icon = kMsgUnreadMail, .title = I18n::t(QStringLiteral("Nenhum pedido"))});
        } else {
            auto *button = new GradientButton({.label = I18n::t(QStringLiteral("Nova mensagem")),
                                               .onTap = [this] { detach(newChat()); },
                                               .icon = kMsgPencil});
            button->setObjectName(QStringLiteral("emptyNewChat"));
            empty = new EmptyState({.icon = Icons::chatBubble,
                                    .title = I18n::t(QStringLiteral("Nenhuma conversa ainda")),
                                    .text = I18n::t(QStringLiteral("Toque numa bolinha ou no lápis para começar.")),
                                    .action = button});
        }
        empty->setObjectName(QStringLiteral("messagesEmpty"));
        m_listCol->addSpacing(12);
        m_listCol->addWidget(empty);
    }
    // Emitted last, when the tabs, the rows and the box already agree with the data.
    emit redrawn();
}

// Gives only the rows that exist now for the part in view, not one for each conversation. The cast
// holds because m_rowsList makes nothing but ConversationRow widgets.
QList<ConversationRow *> Messages::rows() const
{
    QList<ConversationRow *> out;
    for (QWidget *w : m_rowsList->shown())
        out << static_cast<ConversationRow *>(w);
    return out;
}

QList<QWidget *> Messages::peopleShown() const { return m_peopleList->shown(); }

// Sets the texts and styles that depend on language and theme, so they are renewed at each
// rebuild. It uses widgets made in the constructor, which therefore calls it only after building
// them.
void Messages::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setText(I18n::t(QStringLiteral("Mensagens")));
    m_title->setStyle(ZomlyTheme::display(22, pal.text));
    m_peopleHint->setText(I18n::t(QStringLiteral("Quem você segue aparece aqui. Quando a pessoa estiver ao vivo, a bolinha pisca.")));
    m_peopleHint->setStyle(ZomlyTheme::body(13, 400, pal.muted));
    m_requestsNote->setText(I18n::t(QStringLiteral("Mensagens de quem você não segue de volta. Abra para aceitar ou recusar.")));
    m_requestsNote->setStyle(ZomlyTheme::body(12.5, 400, pal.muted));
    // The strip's names take the theme's colour when bound.
    m_peopleList->refresh();
}

void Messages::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
