/*
 * Shows one inbox conversation and keeps it current. Replies from load, loadOlder and send go into
 * m_conversation and m_messages, and _redraw or _drawList then hands the list new keys, from which
 * it asks _item and _measure for rows by index. Chat events lead to a delayed load, and scrolling
 * near the top to loadOlder. InboxMessages keeps m_list and m_meta parallel, index for index, with
 * m_known counting the ids held. Network calls are coroutines, so each checks after waiting that
 * the page still exists.
 */
#include "activity/inbox/InboxChat.h"

#include "Navigator.h"
#include "activity/inbox/InboxList.h"
#include "activity/messages/ChatView.h"
#include "activity/userProfile/UserProfile.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/LiveTimers.h"
#include "util/Message.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

constexpr Icon kInboxPersonSearch = 0xf106; // person_search
// How near the top, in pixels, the list must be scrolled before an older page is asked for.
constexpr int kInboxOlderMarginPx = 200;
constexpr int kInboxHeaderPx = 40;
// Space under each bubble; it exists only in the height _measure reports, as the item itself does
// not place it.
constexpr int kInboxGapPx = 6;
constexpr int kInboxSidePx = 12;

// A text value as text: a text as is, a number's digits; "" otherwise.
QString inboxValueText(const QJsonValue &v)
{
    return v.isString() ? v.toString() : inboxId(v);
}

// One item of the conversation: the day header when it has one, then the bubble against its side.
class InboxChatItem : public QWidget
{
public:
    InboxChatItem(const InboxMessage &message, bool email, const QString &header, int windowWidth)
    {
        setObjectName(QStringLiteral("inboxItem"));
        if (!header.isEmpty()) {
            m_header = new SafeText(header, ZomlyTheme::body(12, 700, ZomlyColors::dim()), this);
            m_header->setObjectName(QStringLiteral("dayHeader"));
            m_header->setAlignment(Qt::AlignCenter);
        }
        m_bubble = new InboxBubble(message, email, this);
        // Must be the same width _measure gives to InboxBubble::sizeFor, or the bubble would not
        // fit the row height reserved for it.
        m_bubble->fitTo(windowWidth);
    }
    InboxBubble *bubble() const { return m_bubble; }
    SafeText *header() const { return m_header; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        int y = 0;
        if (m_header) {
            m_header->setGeometry(0, 0, width(), kInboxHeaderPx);
            y = kInboxHeaderPx;
        }
        // Outgoing bubbles sit against the right side: in a 400 px row a 250 px bubble starts at
        // 400 - 12 - 250 = 138. Incoming ones start at 12.
        const int x = m_bubble->out() ? width() - kInboxSidePx - m_bubble->width() : kInboxSidePx;
        m_bubble->move(x, y);
    }

private:
    SafeText *m_header = nullptr;
    InboxBubble *m_bubble;
};

// The line under the name: a long press (or the context menu) copies the contact's address.
class InboxAddressLine : public SafeText
{
public:
    explicit InboxAddressLine(std::function<void()> onHold) : m_onHold(std::move(onHold))
    {
        setObjectName(QStringLiteral("inboxAddress"));
        setMaxLines(1);
        m_hold.setSingleShot(true);
        m_hold.setInterval(500);
        // Runs only if the button is still down after 500 ms, because a release stops the timer; a
        // short click therefore copies nothing.
        QObject::connect(&m_hold, &QTimer::timeout, this, [this] { m_onHold(); });
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_hold.start();
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_hold.stop(); }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        e->accept();
        m_onHold();
    }

private:
    std::function<void()> m_onHold;
    QTimer m_hold;
};

// In place of the composer once the channel takes no reply: a muted text under a top border.
class InboxClosedBox : public UiView
{
public:
    explicit InboxClosedBox(SafeText *text)
    {
        setObjectName(QStringLiteral("inboxClosed"));
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(20, 14, 20, 16);
        lay->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        p.fillRect(rect(), pal.bg);
        p.fillRect(QRect(0, 0, width(), 1), pal.border);
    }
};

// The band of the linked account.
class InboxBand : public UiView
{
public:
    explicit InboxBand(SafeText *text)
    {
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(16, 8, 16, 8);
        lay->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ZomlyPalette::of(this).surface2);
    }
};

} // namespace

// ---- The loaded messages

InboxMessages::Meta InboxMessages::metaOf(const InboxMessage &m)
{
    Meta meta;
    // The id is kept as text, so lookups in m_known and comparisons between pages use one form.
    meta.id = inboxId(m.value(u"id"));
    if (const std::optional<QDateTime> t = Format::parseDate(m.value(u"createdAt")); t && t->isValid()) {
        meta.timed = true;
        meta.ms = t->toMSecsSinceEpoch();
        // The local day as one whole number, so dayHeader can compare two messages without
        // building dates again.
        meta.day = t->toLocalTime().date().toJulianDay();
    }
    // What the bubble draws from; a changed status or text gives a new look.
    QString look;
    for (QStringView key : {u"direction", u"kind", u"status", u"text", u"error", u"subject", u"createdAt"}) {
        look += inboxValueText(m.value(key));
        // The separator keeps neighbouring fields apart: without it "ab" then "c" would give the
        // same look as "a" then "bc".
        look += QChar(0x1F);
    }
    look += inboxValueText(Json::map(m, u"sender").value(u"nickname"));
    // The hash keeps the key short however long the text is, and the id in front keeps two
    // messages with the same look apart.
    meta.key = meta.id + QLatin1Char('|') + QString::number(qHash(look), 36);
    return meta;
}

// Adds to or takes from the number of held messages with this id. An entry that falls to zero is
// removed, so contains() on m_known means that at least one is held. Every change to m_list has to
// be matched here, or prepend would skip messages that are no longer held. Messages without an id
// are not counted.
void InboxMessages::_count(const QString &id, int by)
{
    if (id.isEmpty())
        return;
    int &n = m_known[id];
    n += by;
    if (n <= 0)
        m_known.remove(id);
}

void InboxMessages::merge(const QList<InboxMessage> &page, bool replyMore)
{
    // A reload's page mostly repeats the newest messages held: those unchanged keep what was worked out.
    QHash<QString, int> tail;
    // Only the end of the list can match a newest page, so just that part is indexed, with 8 to
    // spare. With 120 messages held and a page of 50, it covers indexes 62 to 119.
    for (int i = std::max(0, size() - int(page.size()) - 8); i < size(); ++i)
        tail.insert(m_meta.at(i).id, i);
    QVector<Meta> fresh;
    fresh.reserve(page.size());
    QSet<QString> ids;
    for (const InboxMessage &m : page) {
        // The indexes in tail refer to the list as it was, so this loop has to finish before the
        // one below moves entries.
        const int j = tail.value(inboxId(m.value(u"id")), -1);
        // The whole record is compared, not just the id, so a changed status gets a new key while
        // an equal message reuses its parsed date and hash.
        fresh << (j >= 0 && m_list.at(j) == m ? m_meta.at(j) : metaOf(m));
        ids.insert(fresh.last().id);
    }
    // What stays in front, in place: older than the page's first message and not in it.
    int keep = 0;
    // An empty page, or one whose first message has no readable date, gives no boundary; then
    // nothing held is kept and the page replaces it all.
    const bool timed = !fresh.isEmpty() && fresh.first().timed;
    const qint64 first = timed ? fresh.first().ms : 0;
    for (int i = 0; i < size(); ++i) {
        const Meta &k = m_meta.at(i);
        // With messages held at 100, 200 and 300 and a page starting at 200, only 100 stays. The
        // comparison is strict, so a held message with the same moment as the page's first is
        // dropped too, as is one without a date.
        if (!(timed && k.timed && k.ms < first && !ids.contains(k.id))) {
            _count(k.id, -1);
            continue;
        }
        // Kept entries slide down over dropped ones. While nothing has been dropped both indexes
        // are equal and the move is skipped, as an entry must not be moved onto itself.
        if (keep != i) {
            m_list[keep] = std::move(m_list[i]);
            m_meta[keep] = std::move(m_meta[i]);
        }
        ++keep;
    }
    m_list.resize(keep);
    m_meta.resize(keep);
    // The reply's flag speaks of what is older than its own page. If older messages stayed in
    // front, the flag from when they were loaded is the one that still applies.
    if (keep == 0)
        more = replyMore;
    m_list += page;
    for (const Meta &k : std::as_const(fresh))
        _count(k.id, 1);
    m_meta += fresh;
}

void InboxMessages::prepend(const QList<InboxMessage> &page, bool replyMore)
{
    // The new messages are gathered first, in page order, because adding at the front while
    // walking forward would reverse them.
    QList<InboxMessage> list;
    QVector<Meta> meta;
    for (const InboxMessage &m : page) {
        Meta k = metaOf(m);
        // A page that overlaps what is loaded would show a message twice.
        if (!k.id.isEmpty() && m_known.contains(k.id))
            continue;
        list << m;
        meta << std::move(k);
    }
    // Into the room the lists keep at their front: the messages held are not copied.
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        // Walks from the last to the first: with c held and a page of a, b, it puts b in front,
        // then a, giving a, b, c. The id is counted before its record is moved away below.
        _count(meta.at(i).id, 1);
        m_list.prepend(std::move(list[i]));
        m_meta.prepend(std::move(meta[i]));
    }
    more = replyMore;
}

// A reload may bring the message before the answer to the post arrives, so any copy with the same
// id is removed first and the message then goes to the end.
void InboxMessages::putSent(const InboxMessage &message)
{
    const Meta fresh = metaOf(message);
    for (int i = int(m_list.size()) - 1; i >= 0; --i)
        if (m_meta.at(i).id == fresh.id) {
            // The scan runs backwards, so a removal shifts only entries already visited.
            _count(fresh.id, -1);
            m_list.removeAt(i);
            m_meta.removeAt(i);
        }
    _count(fresh.id, 1);
    m_list << message;
    m_meta << fresh;
}

std::optional<QDateTime> InboxMessages::moment(int i) const
{
    if (!m_meta.at(i).timed)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(m_meta.at(i).ms);
}

// A message at 23:50 and the next at 00:10 fall on different local days, so the second gets a
// header. The result depends on the message before it and can change when an older page is put in
// front.
QString InboxMessages::dayHeader(int i) const
{
    const Meta &k = m_meta.at(i);
    if (!k.timed)
        return {};
    if (i > 0 && m_meta.at(i - 1).timed && m_meta.at(i - 1).day == k.day)
        return {};
    return chatFormat(QDateTime::fromMSecsSinceEpoch(k.ms), QStringLiteral("yMMMMd"));
}

// ---- The page

QList<InboxMessage> InboxChat::maps(const QJsonValue &value)
{
    return value.isArray() ? Json::maps(value.toArray()) : QList<InboxMessage>();
}

std::optional<QString> InboxChat::replyNotice(const QJsonValue &replyUntil, const QDateTime &now)
{
    // A missing or unreadable time gives no notice, even while the composer is open.
    const std::optional<QDateTime> until = Format::parseDate(replyUntil);
    if (!until || !until->isValid())
        return std::nullopt;
    const QDateTime from = now.isValid() ? now : QDateTime::currentDateTime();
    // Whole hours, cut toward zero: 5 h 59 ahead is 5, a time already past is 0 or less.
    const qint64 hours = from.msecsTo(*until) / 3600000;
    // A limit 5 h 59 ahead shows the notice; one exactly 6 h ahead does not yet.
    if (hours >= 6)
        return std::nullopt;
    return I18n::t(QStringLiteral("Dá para responder até {0}"), {chatFormat(*until, QStringLiteral("Hm"))});
}

InboxChat::InboxChat(const QString &conversationId, QWidget *parent) : UiView(parent), m_id(conversationId)
{
    setObjectName(QStringLiteral("InboxChat"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // App bar: the way back, then the title without a gap, then the profile.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 8, 8, 8);
    bar->setSpacing(8);
    auto *back = new IconButton(Icons::back, [this] { Navigator::close(this); }, 22);
    back->setObjectName(QStringLiteral("back"));
    bar->addWidget(back);
    m_avatar = new InboxChannelAvatar(QJsonValue(), 38);
    m_avatar->setObjectName(QStringLiteral("inboxChannelAvatar"));
    bar->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    m_name = new SafeText;
    m_name->setObjectName(QStringLiteral("inboxTitle"));
    m_name->setMaxLines(1);
    m_line = new InboxAddressLine([this] { copyAddress(); });
    names->addWidget(m_name);
    names->addWidget(m_line);
    bar->addLayout(names, 1);
    m_profile = new IconButton(kInboxPersonSearch, [this] { _profile(); }, 22);
    m_profile->setObjectName(QStringLiteral("inboxProfile"));
    bar->addWidget(m_profile);
    col->addLayout(bar);

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    col->addWidget(body, 1);

    m_waiting = new QWidget;
    auto *w = new QVBoxLayout(m_waiting);
    w->addStretch(1);
    m_spinner = new ToolSpinner(32);
    w->addWidget(m_spinner, 0, Qt::AlignHCenter);
    w->addStretch(1);
    m_stack->addWidget(m_waiting);

    m_content = new QWidget;
    auto *c = new QVBoxLayout(m_content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    m_band = new SafeText;
    m_band->setObjectName(QStringLiteral("inboxAccountBand"));
    m_band->setWordWrap(true);
    c->addWidget(new InboxBand(m_band));
    m_list = new InboxList(InboxList::Anchor::bottom);
    m_list->setObjectName(QStringLiteral("inboxMessages"));
    // The list knows messages only by index. Both callbacks read m_messages directly, so the keys
    // given to setKeys must be in the same order.
    m_list->make = [this](int i) { return _item(i); };
    // The width the list offers is ignored, as bubbles are sized from the window's width.
    m_list->measure = [this](int i, int) { return _measure(i); };
    connect(m_list, &InboxList::scrolled, this, [this](int value, int) { _scrolled(value); });
    c->addWidget(m_list, 1);
    m_bottom = new QWidget;
    auto *b = new QVBoxLayout(m_bottom);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(0);
    m_notice = new SafeText;
    m_notice->setObjectName(QStringLiteral("inboxReplyNotice"));
    m_notice->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_notice->setContentsMargins(16, 6, 16, 4);
    b->addWidget(m_notice);
    m_composer = new ChatComposer;
    m_composer->setLimits(6, kMaxLength);
    connect(m_composer, &ChatComposer::sendAsked, this, [this] { detach(send()); });
    b->addWidget(m_composer);
    m_closed = new SafeText(I18n::t(QStringLiteral("Já passaram 24 horas desde a última mensagem desta pessoa. Pelo "
                                                   "WhatsApp e pelo Instagram, só ela pode retomar a conversa.")));
    m_closed->setObjectName(QStringLiteral("inboxClosedText"));
    m_closed->setWordWrap(true);
    m_closed->setElide(false);
    m_closed->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    b->addWidget(new InboxClosedBox(m_closed));
    c->addWidget(m_bottom);
    m_stack->addWidget(m_content);

    connect(&Chat::instance(), &Chat::events, this, &InboxChat::_event);
    // Needs all the widgets above to exist. No conversation is held yet, so this sets neutral
    // colours and _redraw shows the waiting page. The load comes last because a coroutine runs at
    // once up to its first wait.
    _rebuild();
    _redraw();
    detach(load());
}

// QObject would drop the connection too, but only after this class's members are destroyed. Doing
// it here keeps a late event from reaching them.
InboxChat::~InboxChat() { disconnect(&Chat::instance(), nullptr, this, nullptr); }

bool InboxChat::_alive() const { return Ui::mounted(this); }

int InboxChat::_window() const
{
    // When the page is itself the top-level widget, window() returns the page and its own width is
    // used.
    const QWidget *w = window();
    return w && w != this ? w->width() : width();
}

// ---- Loading

QCoro::Task<void> InboxChat::load()
{
    QPointer<InboxChat> self(this);
    // Loads may overlap, so each takes a number. If load 2 answers first, m_shownLoad becomes 2
    // and the late answer of load 1 is ignored. If they answer in order, both are applied.
    const int mine = ++m_loads;
    std::exception_ptr failure;
    QJsonValue reply;
    try {
        auto call = Api::get(inboxPath(m_id));
        reply = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !_alive())
        co_return;
    // A reply of an older load than the one on screen changes nothing.
    if (mine < m_shownLoad)
        co_return;
    // A reply without a conversation object is turned into an exception, so it takes the same path
    // as a failed call.
    if (!failure && !(reply.isObject() && reply.toObject().value(u"conversation").isObject()))
        failure = std::make_exception_ptr(std::runtime_error("inbox conversation"));
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            // The service's own message is shown where there is one; anything else gets the
            // general text.
            m_error = e.message;
        } catch (...) {
            m_error = I18n::t(QStringLiteral("Opa, deu um erro inesperado. Tente de novo em instantes."));
        }
        // Shown only while nothing was loaded; a later failed reload leaves the page as it is.
        if (!m_conversation)
            _redraw();
        co_return;
    }
    // Set only on success. If load 2 fails while load 1 is still under way, the answer of load 1
    // is still accepted.
    m_shownLoad = mine;
    const QJsonObject r = reply.toObject();
    // Goes before the merge, as _take may ask the list to measure again and its rows must still
    // match m_messages at that moment.
    _take(r.value(u"conversation").toObject());
    m_messages.merge(maps(r.value(u"messages")), Json::isTrue(r, u"more"));
    _redraw();
    emit loaded();
}

QCoro::Task<void> InboxChat::loadOlder()
{
    // Scrolling calls this many times near the top. One request runs at a time, and none starts
    // once the service has said there is nothing older.
    if (m_loadingOlder || !m_messages.more || m_messages.size() == 0)
        co_return;
    // The oldest message held marks where the next page ends. Without its time there is nothing to
    // ask from.
    const QString before = inboxValueText(m_messages.list().first().value(u"createdAt"));
    if (before.isEmpty())
        co_return;
    QPointer<InboxChat> self(this);
    // Set before the wait, so scrolls in the meantime return at the guard above. It is cleared
    // after the try block, on success and failure alike.
    m_loadingOlder = true;
    try {
        const QString path = inboxPath(m_id);
        QJsonObject query = Json::kv("before", before);
        auto call = Api::get(path, query);
        const QJsonValue reply = co_await std::move(call);
        if (self && _alive()) {
            const QJsonObject r = reply.toObject();
            m_messages.prepend(maps(r.value(u"messages")), Json::isTrue(r, u"more"));
            _drawList();
        }
    } catch (...) {
        // Silent: the next scroll near the top tries again.
    }
    if (self)
        m_loadingOlder = false;
}

QCoro::Task<void> InboxChat::send()
{
    // Text made only of spaces counts as empty and is not sent.
    const QString text = m_composer->text().trimmed();
    if (text.isEmpty() || m_sending)
        co_return;
    QPointer<InboxChat> self(this);
    // Blocks a second send until this one is answered; m_composer shows the same state.
    m_sending = true;
    m_composer->setSending(true);
    std::exception_ptr failure;
    QJsonValue reply;
    try {
        const QString path = inboxPath(m_id) + QStringLiteral("/messages");
        QJsonObject body = Json::kv("text", text);
        auto call = Api::post(path, body);
        reply = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !_alive())
        co_return;
    if (failure) {
        // The text stays in the composer.
        Message::error(this, failure);
    } else {
        // Cleared only now that the service has answered, so a failed call costs the member no
        // text.
        m_composer->setText(QString());
        const QJsonObject r = reply.toObject();
        // The reply may carry the conversation as it now stands; taking it lets _redraw update the
        // notice and whether the composer stays.
        if (r.value(u"conversation").isObject())
            _take(r.value(u"conversation").toObject());
        const std::optional<QJsonObject> message = Json::map(r.value(u"message"));
        if (message)
            m_messages.putSent(*message);
        // The list has to get the new message's key first, or scrollToEnd would stop at the old
        // last row.
        _redraw();
        m_list->scrollToEnd();
        // The call can succeed while delivery fails. The message then stays in the list and the
        // member is told to look there.
        if (message && Json::str(*message, u"status") == u"FAILED")
            Message::show(this, I18n::t(QStringLiteral("A mensagem não foi enviada. Veja o motivo embaixo dela.")), true);
    }
    m_sending = false;
    m_composer->setSending(false);
}

void InboxChat::_take(const QJsonObject &conversation)
{
    m_conversation = conversation;
    const bool email = Json::str(conversation, u"channel") == u"EMAIL";
    // Bubble sizes depend on whether this is e-mail, so a change makes every measured height
    // stale. For the same channel the heights are kept.
    if (email != m_email) {
        m_email = email;
        m_list->remeasure();
    }
}

// ---- Realtime

bool InboxChat::reloadsOn(const QJsonObject &event) const
{
    // Changes that name no message are ignored, as are events for other conversations.
    return Json::str(event, u"event") == u"inbox:changed" && inboxId(event.value(u"conversationId")) == m_id
        && Json::has(event, u"messageId");
}

void InboxChat::_event(const QJsonObject &event)
{
    if (!reloadsOn(event) || !_alive())
        return;
    // A burst reloads once, 300 ms after its last event.
    const int mine = ++m_reloads;
    // Events at 0, 100 and 200 ms start three timers, but the first two find m_reloads already at
    // 3 and do nothing. Only the one ending at 500 ms loads.
    LiveEvents::after(this, kReloadMs, [this, mine] {
        if (mine == m_reloads && _alive())
            detach(load());
    });
}

// ---- What it shows

QString InboxChat::title() const { return m_name->text(); }
QString InboxChat::channelLine() const { return m_line->text(); }
// isVisibleTo answers for the page as if it were shown, so it works before the window opens. It
// also looks at the widgets between, which matters because the strip around the text is what gets
// hidden.
QString InboxChat::accountBand() const { return m_band->isVisibleTo(this) ? m_band->text() : QString(); }
bool InboxChat::profileAction() const { return m_profile->isVisibleTo(this); }
bool InboxChat::composerShown() const { return m_composer->isVisibleTo(this); }
QString InboxChat::closedText() const { return m_closed->isVisibleTo(this) ? m_closed->text() : QString(); }

std::optional<QString> InboxChat::notice() const
{
    if (!m_notice->isVisibleTo(this))
        return std::nullopt;
    return m_notice->text();
}

QList<InboxBubble *> InboxChat::bubbles() const
{
    QList<InboxBubble *> out;
    // The cast holds because _item, the list's only maker of rows, returns nothing but
    // InboxChatItem.
    for (QWidget *w : m_list->builtWidgets())
        out << static_cast<InboxChatItem *>(w)->bubble();
    return out;
}

QStringList InboxChat::dayHeaders() const
{
    QStringList out;
    for (QWidget *w : m_list->builtWidgets())
        if (SafeText *h = static_cast<InboxChatItem *>(w)->header())
            out << h->text();
    return out;
}

void InboxChat::copyAddress()
{
    if (!m_conversation)
        return;
    // Copied as the service gives it, without the + that _redraw may put in front on screen.
    const QString address = inboxValueText(m_conversation->value(u"externalId"));
    QApplication::clipboard()->setText(address);
    Message::show(this, I18n::t(QStringLiteral("{0} copiado"), {inboxChannel(m_conversation->value(u"channel")).label}));
}

void InboxChat::_profile()
{
    if (!m_conversation)
        return;
    // Without a linked account there is no profile to open; _redraw hides the button in that case.
    const std::optional<QJsonObject> user = Json::map(m_conversation->value(u"user"));
    if (!user)
        return;
    if (Navigator *nav = Navigator::ofOrRoot(this))
        nav->push(new UserProfile(inboxValueText(user->value(u"username"))));
}

void InboxChat::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_name->setStyle(ZomlyTheme::display(17, pal.text));
    // Runs from the constructor too, before any conversation is loaded, hence the neutral colour.
    const QColor channel = m_conversation ? inboxChannel(m_conversation->value(u"channel")).color : pal.muted;
    m_line->setStyle(ZomlyTheme::body(12.5, 700, channel));
    m_band->setStyle(ZomlyTheme::body(13, 700, pal.yellow));
    m_notice->setStyle(ZomlyTheme::body(12.5, 700, pal.yellow));
    m_closed->setStyle(ZomlyTheme::body(13, 500, pal.muted));
    m_profile->setToolTip(I18n::t(QStringLiteral("Ver perfil no Zomly")));
    // Reads m_email, so _take must have run before the _redraw that leads here.
    m_composer->setHint(m_email ? QStringLiteral("Resposta por e-mail…") : QStringLiteral("Mensagem…"));
}

void InboxChat::_redraw()
{
    // Before the first successful load the page shows either the spinner or the failure.
    if (!m_conversation) {
        m_name->setText(QString());
        m_line->setText(QString());
        m_avatar->setVisible(false);
        m_profile->setVisible(false);
        if (m_error) {
            if (!m_failure) {
                m_failure = new EmptyState({.icon = Icons::inbox, .title = *m_error});
                m_failure->setObjectName(QStringLiteral("inboxError"));
                // Index 2 lies after the stretch and the spinner and before the last stretch, so
                // the message takes the spinner's place in the middle.
                static_cast<QVBoxLayout *>(m_waiting->layout())->insertWidget(2, m_failure);
            }
            m_spinner->hide();
        }
        m_stack->setCurrentWidget(m_waiting);
        emit redrawn();
        return;
    }
    const InboxConversation &c = *m_conversation;
    const InboxChannelLook look = inboxChannel(c.value(u"channel"));
    m_avatar->setChannel(c.value(u"channel"));
    m_avatar->setVisible(true);
    m_name->setText(inboxName(c));
    const QString plus = Json::str(c, u"channel") == u"WHATSAPP" ? QStringLiteral("+") : QString();
    m_line->setText(look.label + QStringLiteral(" · ") + plus + SafeText::name(inboxValueText(c.value(u"externalId"))));
    const std::optional<QJsonObject> user = Json::map(c.value(u"user"));
    m_profile->setVisible(user.has_value());
    // The parent is the coloured strip. Hiding just the text would leave an empty band with its
    // margins.
    m_band->parentWidget()->setVisible(user.has_value());
    if (user)
        m_band->setText(I18n::t(QStringLiteral("Conta no Zomly: {0} (@{1})"),
                                {Format::safeText(SafeText::name(user->value(u"nickname"))),
                                 Format::safeText(SafeText::name(user->value(u"username")))}));
    m_stack->setCurrentWidget(m_content);
    // The channel's colour and the composer's hint depend on the conversation, so styles are
    // applied again with it.
    _rebuild();
    _drawBottom();
    // Comes last because it emits redrawn, by which time the rest of the page is up to date.
    _drawList();
}

void InboxChat::_drawBottom()
{
    // Requires a loaded conversation; _redraw calls it only past its own check.
    const InboxConversation &c = *m_conversation;
    const bool open = Json::isTrue(c, u"canReply");
    // A closed conversation gets no notice, as replyNotice would also return one for a time
    // already past.
    const std::optional<QString> notice = open ? replyNotice(c.value(u"replyUntil")) : std::nullopt;
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
    m_composer->setVisible(open);
    m_composer->setSending(m_sending);
    m_closed->parentWidget()->setVisible(!open);
}

void InboxChat::_drawList()
{
    const int n = m_messages.size();
    QStringList keys, ids;
    keys.reserve(n);
    ids.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString header = m_messages.dayHeader(i);
        // The header is part of the key because it can change while the message does not. When an
        // older page ends on the same day, the message that was first loses its header and its row
        // must be built again.
        keys << (header.isEmpty() ? m_messages.key(i) : m_messages.key(i) + QLatin1Char('@') + header);
        // The bare id stays the same when a message's look or header changes.
        ids << m_messages.id(i);
    }
    m_list->setKeys(std::move(keys), std::move(ids));
    emit redrawn();
}

QWidget *InboxChat::_item(int index)
{
    return new InboxChatItem(m_messages.list().at(index), m_email, m_messages.dayHeader(index), _window());
}

int InboxChat::_measure(int index)
{
    const int header = m_messages.dayHeader(index).isEmpty() ? 0 : kInboxHeaderPx;
    // Must agree with how InboxChatItem lays itself out: a 54 px bubble under a day header takes
    // 40 + 54 + 6 = 100, and without the header 60.
    return header + InboxBubble::sizeFor(m_messages.list().at(index), m_email, _window()).height() + kInboxGapPx;
}

void InboxChat::_scrolled(int value)
{
    // The oldest end is at the top; only while the list shows the messages held.
    if (m_conversation && m_list->count() == m_messages.size() && value < kInboxOlderMarginPx)
        detach(loadOlder());
}

void InboxChat::resizeEvent(QResizeEvent *e)
{
    UiView::resizeEvent(e);
    // Only a new maximum bubble width changes how text wraps, so resizes that leave it alone
    // measure nothing again. The starting value of -1 makes the first resize count as a change.
    const int width = InboxBubble::maxWidthFor(_window());
    if (width != m_bubbleWidth) {
        m_bubbleWidth = width;
        m_list->remeasure();
    }
}

void InboxChat::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
