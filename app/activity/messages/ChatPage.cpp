/*
 * Shows one conversation and keeps it current: opened by conversation id or by the other user, it
 * loads the newest page, then merges events, sent messages and older pages into one list.
 * m_messages, m_rows and m_ids describe the same messages, newest first, and have to change
 * together. Handlers alter this state and then call _redraw, which updates the bar, the list and
 * the bottom panel. Requests run as coroutines, which check that the page still exists before
 * touching it after a wait. The page also names its conversation to Chat::open while it is in
 * front and withdraws it when paused or destroyed.
 */
#include "activity/messages/ChatPage.h"

#include "Navigator.h"
#include "activity/messages/ChatView.h"
#include "activity/userProfile/UserProfile.h"
#include "component/LazyList.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/LiveRing.h"
#include "component/Report/Report.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Detach.h"
#include "util/EmailVerify.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr Icon kChatMoreIcon = 0xe5d4;   // more_vert
constexpr Icon kChatCopyIcon = 0xe14d;   // content_copy
constexpr Icon kChatFlagIcon = 0xe153;   // flag
// Least time between two typing signals sent from this page.
constexpr int kChatTypingSignalMs = 2500;
// Longer than the 2500 ms between signals, so an indicator renewed at that pace stays lit, with
// 1500 ms to spare for a slow delivery.
constexpr int kChatTypingShownMs = 4000;
constexpr int kChatReadDelayMs = 400;
const QColor kChatPink = QColor::fromRgba(0xFFFF2E93);
const QColor kChatAlarm = QColor::fromRgba(0xFFFF2D3D);

QList<QJsonObject> chatMaps(const QJsonValue &v) { return Json::maps(v.toArray()); }

// The application's lifecycle as the pages hear it: Active = resumed, Hidden or Suspended = paused,
// Inactive = nothing new.
ChatPage::Lifecycle g_chatLifecycle = ChatPage::Lifecycle::unknown;

// Milliseconds since the first call, from a monotonic timer, so changing the system time cannot
// stretch or shorten the typing interval. The values are useful for differences alone.
qint64 chatClockMs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

// A pressable row of the app bar's title.
class ChatTitleTap : public QWidget
{
public:
    explicit ChatTitleTap(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    // Acts on release, and just when the pointer is still inside, so a press can be cancelled by
    // dragging off the title.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Completes when the pushed page closes, or at once when no navigator is found. The id is taken by
// value because a coroutine may still need its arguments after the caller has moved on.
QCoro::Task<void> openChat(QWidget *context, QString conversationId)
{
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav)
        co_return;
    auto pushed = nav->pushForResult(new ChatPage(conversationId));
    co_await std::move(pushed);
}

// Opens by user when the conversation id is not known yet. The page has no id() until load() gets
// the conversation from the server.
QCoro::Task<void> openChatWith(QWidget *context, QJsonObject user)
{
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav)
        co_return;
    auto pushed = nav->pushForResult(new ChatPage(std::nullopt, user));
    co_await std::move(pushed);
}

// One value shared by the pages of the process. It also records inactive, which a page's own
// m_lifecycle skips.
ChatPage::Lifecycle ChatPage::appLifecycle() { return g_chatLifecycle; }

ChatPage::ChatPage(std::optional<QString> conversationId, QJsonObject other, QWidget *parent)
    : UiView(parent), m_conversationId(std::move(conversationId)), m_other(std::move(other))
{
    setObjectName(QStringLiteral("ChatPage"));
    // Kept as a replaceable function, so typed() can be driven by another time source.
    clock = chatClockMs;
    // Half the minimum, because subtracting the full minimum from the current time would overflow.
    // Zero would not do either: the clock starts near 0, so keystrokes in its first 2500 ms would
    // send nothing.
    m_lastTyped = std::numeric_limits<qint64>::min() / 2; // long ago: the first keystroke signals at once

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // App bar.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    bar->setSpacing(8);
    auto *back = new IconButton(Icons::back, [this] { Navigator::close(this); }, 22);
    back->setObjectName(QStringLiteral("back"));
    bar->addWidget(back);
    // A tap on the title takes the same path as the menu's profile entry, so both also reload the
    // conversation on return.
    auto *title = new ChatTitleTap([this] { detach(menu(QStringLiteral("profile"))); });
    title->setObjectName(QStringLiteral("chatTitle"));
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    const QJsonObject o = this->other();
    m_avatar = new LiveAvatar({.nickname = Json::str(o, u"nickname"),
                               .pictureUrl = Json::str(o, u"pictureUrl"),
                               .username = Json::str(o, u"username"),
                               .id = ChatView::idText(o.value(u"id")),
                               .liveId = ChatView::idText(o.value(u"liveId")),
                               .size = 36,
                               .onProfile = [this] { detach(menu(QStringLiteral("profile"))); }});
    m_avatar->setObjectName(QStringLiteral("chatAvatar"));
    m_avatar->setMinimumSize(m_avatar->sizeHint());
    titleRow->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    m_name = new SafeText;
    m_name->setObjectName(QStringLiteral("chatName"));
    m_name->setMaxLines(1);
    m_sub = new SafeText;
    m_sub->setObjectName(QStringLiteral("chatSubtitle"));
    m_sub->setMaxLines(1);
    names->addWidget(m_name);
    names->addWidget(m_sub);
    titleRow->addLayout(names, 1);
    bar->addWidget(title, 1);
    // A fresh menu is built per click, so it picks up the current palette and language, and it
    // deletes itself on closing. m_menuButton is assigned after this lambda is written but before
    // a click can run it.
    auto *more = new IconButton(kChatMoreIcon, [this] {
        auto *menuBox = new QMenu(this);
        menuBox->setAttribute(Qt::WA_DeleteOnClose);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        menuBox->setStyleSheet(QStringLiteral("QMenu{background:%1;color:%2;border:1px solid %3;border-radius:14px;padding:6px 0;}"
                                              "QMenu::item{padding:8px 18px;}QMenu::item:selected{background:%4;}")
                                   .arg(pal.bg2.name(QColor::HexArgb), pal.text.name(QColor::HexArgb),
                                        pal.border2.name(QColor::HexArgb), pal.surface2.name(QColor::HexArgb)));
        // The action's data carries the choice string that menu() compares, so the strings here
        // and there have to stay equal.
        const auto add = [&](const QString &label, const QString &choice) {
            QAction *a = menuBox->addAction(I18n::t(label));
            a->setData(choice);
            a->setObjectName(choice);
        };
        add(QStringLiteral("Ver perfil"), QStringLiteral("profile"));
        add(QStringLiteral("Bloquear ou denunciar"), QStringLiteral("report"));
        add(QStringLiteral("Apagar conversa"), QStringLiteral("clear"));
        connect(menuBox, &QMenu::triggered, this, [this](QAction *a) { detach(menu(a->data().toString())); });
        menuBox->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    }, 22);
    more->setObjectName(QStringLiteral("chatMenu"));
    m_menuButton = more;
    // Hidden until a conversation is loaded; _redraw shows it then.
    m_menuButton->setVisible(false);
    bar->addWidget(more);
    col->addLayout(bar);

    m_bodyHolder = new QWidget;
    m_bodyCol = new QVBoxLayout(m_bodyHolder);
    m_bodyCol->setContentsMargins(0, 0, 0, 0);
    m_bodyCol->setSpacing(0);
    col->addWidget(new Contained(m_bodyHolder, 760), 1);

    // Each typing event restarts this single shot, so the indicator goes out 4000 ms after the
    // latest one.
    m_typingTimer.setSingleShot(true);
    m_typingTimer.setInterval(kChatTypingShownMs);
    connect(&m_typingTimer, &QTimer::timeout, this, [this] {
        if (!_alive())
            return;
        m_typing = false;
        _redraw();
    });
    // Restarting it gathers a burst of arrivals into one read request, 400 ms after the last of
    // them.
    m_readTimer.setSingleShot(true);
    m_readTimer.setInterval(kChatReadDelayMs);
    connect(&m_readTimer, &QTimer::timeout, this, &ChatPage::_read);

    // Opening: the lifecycle, the lives below, the event stream, then the load.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            didChangeAppLifecycleState(Lifecycle::resumed);
        else if (s == Qt::ApplicationHidden || s == Qt::ApplicationSuspended)
            didChangeAppLifecycleState(Lifecycle::paused);
        else
            didChangeAppLifecycleState(Lifecycle::inactive);
    });
    // Returns the function that undoes the cover; the destructor has to call it, so it is kept for
    // the life of the page.
    m_uncover = LiveFocus::keepLiveOrCover();
    // Connected before the load starts, so events during the wait are heard. What they add to the
    // list is then replaced by the reply in _take.
    connect(&Chat::instance(), &Chat::events, this, &ChatPage::_event);
    connect(&LiveStatus::instance(), &LiveStatus::changed, this, [this] { _redraw(); });
    // Styles come before the first texts, and the first _redraw puts up the spinner before load()
    // begins. The load goes last because the coroutine starts running inside this call and needs
    // the widgets in place.
    _rebuild();
    _redraw();
    detach(load());
}

ChatPage::~ChatPage()
{
    // Set first, because the calls below can lead back into the page, and a QPointer to it is not
    // yet null while this body runs. The coroutines and _redraw test the flag for that reason.
    m_disposed = true;
    disconnect(qApp, nullptr, this, nullptr);
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    const std::optional<QString> mine = id();
    // Withdraws the open conversation just when it is still this one. If another page has put its
    // own there meanwhile, clearing it would take away that page's mark.
    if (mine && Chat::instance().openId == mine)
        Chat::open(std::nullopt);
    if (m_uncover)
        m_uncover();
    disconnect(&Chat::instance(), nullptr, this, nullptr);
    m_typingTimer.stop();
    m_readTimer.stop();
}

// Stricter than testing m_disposed: it also asks that the page is mounted. It guards steps that
// show something over the page or navigate.
bool ChatPage::_alive() const { return !m_disposed && Ui::mounted(this); }

// The id from the loaded conversation wins over the one given at construction. A page opened by
// user has none before load() succeeds, and the methods that need an id return early in that
// state.
std::optional<QString> ChatPage::id() const
{
    if (m_conversation) {
        const QString v = ChatView::idText(m_conversation->value(u"id"));
        if (!v.isEmpty())
            return v;
    }
    return m_conversationId;
}

// Falls back to the user given at construction, so the bar can show a name and picture while
// loading.
QJsonObject ChatPage::other() const
{
    if (m_conversation && m_conversation->value(u"other").isObject())
        return m_conversation->value(u"other").toObject();
    return m_other;
}

// Nickname, or the username when the cleaned nickname is empty. Used in the texts of the menu and
// the safety dialog.
QString ChatPage::_nickname() const
{
    const QJsonObject o = other();
    QString n = Format::safeText(o.value(u"nickname"));
    if (n.isEmpty())
        n = Format::safeText(o.value(u"username"));
    return n;
}

// Typing comes first, then a running live, then the plain username. _rebuild compares the result
// with the username form to pick the colour, so that form has to stay the same in both places.
QString ChatPage::subtitle() const
{
    if (m_typing)
        return I18n::t(QStringLiteral("digitando…"));
    const QJsonObject o = other();
    const QString liveId = ChatView::idText(o.value(u"liveId"));
    // The live id that came with the user is passed along as a fallback for LiveStatus; an empty
    // one is turned into none so it cannot pass for a live.
    const std::optional<QString> live
        = LiveStatus::liveOf(ChatView::idText(o.value(u"id")), liveId.isEmpty() ? std::nullopt : std::optional<QString>(liveId));
    if (live && !live->isEmpty())
        return I18n::t(QStringLiteral("Ao vivo agora · toque para assistir"));
    return QStringLiteral("@") + Json::str(o, u"username");
}

// ---- Loading

QCoro::Task<void> ChatPage::load()
{
    QPointer<ChatPage> self(this);
    // The failure is kept rather than handled in the catch, so a failed request and a reply of the
    // wrong shape share one error path below.
    std::exception_ptr failure;
    QJsonValue reply;
    try {
        // A known conversation is fetched. Otherwise the post asks the server for the conversation
        // with that user, and its id arrives in the reply.
        if (m_conversationId) {
            auto t = Api::get(QStringLiteral("/chat/") + Api::seg(*m_conversationId));
            reply = co_await std::move(t);
        } else {
            auto t = Api::post(QStringLiteral("/chat/with/") + Api::seg(m_other.value(u"id")));
            reply = co_await std::move(t);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first: once the page is gone, reading m_disposed would touch freed memory.
    // The same order is needed after the other waits.
    if (!self || m_disposed)
        co_return;
    if (!failure && (!reply.isObject() || !reply.toObject().value(u"conversation").isObject()))
        failure = std::make_exception_ptr(std::runtime_error("conversation"));
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            // The server's own message is shown when there is one. Anything else, a malformed
            // reply included, gets the connection text.
            m_error = e.message;
        } catch (...) {
            m_error = I18n::t(QStringLiteral("Sem conexão com o Zomly. Confira sua internet e tente de novo."));
        }
        _redraw();
        co_return;
    }
    _take(reply.toObject());
    _redraw();
    // Has to follow _take, since a page opened by user learns its id there.
    Chat::open(id());
    readSoon();
    emit loaded();
}

// Replaces the whole list with the first page. It fills m_messages, m_rows and m_ids in step, so
// that index i means the same message in the first two.
void ChatPage::_take(const QJsonObject &reply)
{
    m_conversation = reply.value(u"conversation").toObject();
    const QList<QJsonObject> list = chatMaps(reply.value(u"messages"));
    // The reply's order stands; a repeated id is shown once.
    m_messages.clear();
    m_rows.clear();
    m_ids.clear();
    QSet<QString> seen;
    for (const QJsonObject &m : list) {
        const QString key = ChatView::idText(m.value(u"id"));
        // Messages without an id cannot be compared, so they are all kept.
        if (!key.isEmpty() && seen.contains(key))
            continue;
        seen.insert(key);
        m_messages << m;
        m_rows << Row{.id = key, .mine = Json::isTrue(m, u"mine"), .day = ChatView::dayOf(m)};
        m_ids.insert(key);
    }
    // Counts the reply before repeats were dropped: a short page means the server has nothing
    // older, while a full page with one repeat still leaves more to ask for.
    m_noMore = list.size() < ChatView::kPage;
}

// Puts one message in its place and returns false when placeOf finds it is already there. It does
// not redraw; callers do that once after their last change.
bool ChatPage::_add(const QJsonObject &message)
{
    // Ids as text tell at once that most arrivals are new; only a possible repeat is searched for.
    const QString key = ChatView::idText(message.value(u"id"));
    // Without an id, m_ids can rule nothing out, so the search for a repeat is asked for in that
    // case too.
    const std::optional<int> at = ChatView::placeOf(m_messages, message, key.isEmpty() || m_ids.contains(key));
    if (!at)
        return false;
    m_messages.insert(*at, message);
    m_rows.insert(*at, Row{.id = key, .mine = Json::isTrue(message, u"mine"), .day = ChatView::dayOf(message)});
    m_ids.insert(key);
    return true;
}

// Appends the next older page behind the last message. Appending leaves the positions of the
// loaded messages unchanged. A failure is silent and leaves m_noMore as it was, so a later scroll
// tries again.
QCoro::Task<void> ChatPage::older()
{
    // m_loadingOlder keeps the many scroll signals from starting the same request twice.
    if (m_loadingOlder || m_noMore || m_messages.isEmpty() || !id())
        co_return;
    QPointer<ChatPage> self(this);
    m_loadingOlder = true;
    const QString path = QStringLiteral("/chat/") + Api::seg(*id()) + QStringLiteral("/messages");
    // The last entry is the oldest loaded message, so its id marks where the next page starts.
    QJsonObject query = Json::kv("before", ChatView::idText(m_messages.last().value(u"id")));
    try {
        auto t = Api::get(path, query);
        const QJsonValue reply = co_await std::move(t);
        if (!self || m_disposed)
            co_return;
        const QList<QJsonObject> rows = chatMaps(reply.toObject().value(u"rows"));
        // Collected after the wait, because messages may have been added while the request was
        // under way.
        QSet<QString> known;
        for (const QJsonObject &m : m_messages)
            known.insert(ChatView::idText(m.value(u"id")));
        for (const QJsonObject &m : rows) {
            const QString k = ChatView::idText(m.value(u"id"));
            if (known.contains(k))
                continue;
            known.insert(k);
            m_messages << m;
            m_rows << Row{.id = k, .mine = Json::isTrue(m, u"mine"), .day = ChatView::dayOf(m)};
            m_ids.insert(k);
        }
        m_noMore = rows.size() < ChatView::kPage;
        // Runs while m_loadingOlder is still set: the new height moves the scroll bar, which calls
        // _scrolled and so older() again, and the flag stops that call.
        _redraw();
    } catch (...) {
    }
    if (self)
        m_loadingOlder = false;
}

// Fetches the conversation and its newest page again and merges them, where _take would throw away
// the older pages already loaded. Failures are silent: the page keeps showing what it has.
QCoro::Task<void> ChatPage::reloadState()
{
    if (!id())
        co_return;
    QPointer<ChatPage> self(this);
    try {
        auto t = Api::get(QStringLiteral("/chat/") + Api::seg(*id()));
        const QJsonValue reply = co_await std::move(t);
        if (!self || m_disposed)
            co_return;
        const QJsonObject r = reply.toObject();
        if (r.value(u"conversation").isObject())
            m_conversation = r.value(u"conversation").toObject();
        const QList<QJsonObject> list = chatMaps(r.value(u"messages"));
        // The reply is newest first, so it is walked backwards and the messages go in from oldest
        // to newest, as they would have arrived live.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            _add(*it);
        _redraw();
    } catch (...) {
    }
}

// ---- Sending and typing

QCoro::Task<void> ChatPage::send()
{
    if (!m_composer)
        co_return;
    // The text is trimmed before the test, so a message of spaces is not sent.
    const QString text = m_composer->text().trimmed();
    if (text.isEmpty() || m_sending || !id())
        co_return;
    // Stops before anything changes, so the text stays in the composer.
    if (!EmailVerify::check())
        co_return;
    QPointer<ChatPage> self(this);
    // Set before the wait, so a second tap returns at the check above. Both outcomes clear it at
    // the end.
    m_sending = true;
    _redraw();
    std::exception_ptr failure;
    const QString path = QStringLiteral("/chat/") + Api::seg(*id()) + QStringLiteral("/messages");
    QJsonObject body = Json::kv("text", text);
    try {
        auto t = Api::post(path, body);
        const QJsonValue reply = co_await std::move(t);
        if (!self || m_disposed)
            co_return;
        // Cleared after the server has answered; on a failure the text is still there to send
        // again.
        m_composer->setText(QString());
        const QJsonObject r = reply.toObject();
        // The event stream may deliver the same message as well. _add drops whichever copy comes
        // second.
        if (r.value(u"message").isObject())
            _add(r.value(u"message").toObject());
        if (r.value(u"conversation").isObject())
            m_conversation = r.value(u"conversation").toObject();
        _redraw();
        if (m_scroll) {
            QScrollBar *bar = m_scroll->verticalScrollBar();
            // Forgets the distance from the bottom, so growth of the list during the animation
            // also ends at the newest message.
            m_fromBottom = 0;
            auto *anim = new QPropertyAnimation(bar, "value", bar);
            anim->setDuration(200);
            anim->setEasingCurve(QEasingCurve::OutCubic);
            anim->setEndValue(bar->maximum());
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_disposed)
        co_return;
    if (failure) {
        if (_alive())
            Message::error(this, failure);
        // The server may have stored the message although the reply was lost, so the conversation
        // is read again to show its true state.
        detach(reloadState());
    }
    m_sending = false;
    _redraw();
}

// Runs on edits of the composer and passes on at most one signal per 2500 ms. With keystrokes at
// 0, 1000 and 2600 ms, the first and the third signal. Blank text and a page without an id send
// nothing, and do not use up the interval.
void ChatPage::typed(const QString &text)
{
    const std::optional<QString> conv = id();
    if (!conv || text.trimmed().isEmpty())
        return;
    const qint64 now = clock();
    if (now - m_lastTyped < kChatTypingSignalMs)
        return;
    m_lastTyped = now;
    Chat::typingIn(*conv);
}

// ---- Realtime and lifecycle

void ChatPage::_event(const QJsonObject &event)
{
    // The stream carries events of other conversations too. Before the id is known, all of them
    // are ignored.
    const std::optional<QString> conv = id();
    if (!conv || ChatView::idText(event.value(u"conversationId")) != *conv || !_alive())
        return;
    const QString name = Json::str(event, u"event");
    if (name == u"chat:message") {
        if (!event.value(u"message").isObject())
            return;
        const QJsonObject m = event.value(u"message").toObject();
        const bool mine = Json::isTrue(m, u"mine");
        _add(m);
        // The other side's message ends the indicator at once. An own message, perhaps sent from
        // another device, says nothing about whether they are still typing.
        if (!mine)
            m_typing = false;
        _redraw();
        if (!mine)
            readSoon();
    } else if (name == u"chat:read") {
        // The user's own reading does not alter the receipt, which tells what the other side has
        // read.
        if (Json::isTrue(event, u"mine") || !m_conversation)
            return;
        // _drawList derives the receipt under the newest message from this field on the redraw
        // that follows.
        m_conversation->insert(QStringLiteral("otherReadAt"), event.value(u"readAt"));
        _redraw();
    } else if (name == u"chat:typing") {
        m_typing = true;
        _redraw();
        m_typingTimer.start();
    } else if (name == u"chat:changed") {
        detach(reloadState());
    }
}

void ChatPage::readSoon() { m_readTimer.start(); }

// Reports the conversation as read, then refreshes Chat. A failure is ignored; the next arrival or
// return to the front tries again.
void ChatPage::_read()
{
    const std::optional<QString> conv = id();
    if (!conv || !_alive())
        return;
    // Messages that arrive while the application is paused stay unread; resuming calls readSoon,
    // which makes up for it. An unknown state counts as in front.
    if (m_lifecycle != Lifecycle::unknown && m_lifecycle != Lifecycle::resumed)
        return;
    // The path is a parameter and not a capture: parameters are copied into the coroutine's frame,
    // while captures live in this temporary lambda, which is gone once the call suspends. The page
    // itself is not used, so the request may outlast it.
    [](QString path) -> QCoro::Task<void> {
        try {
            auto t = Api::post(path);
            co_await std::move(t);
            detach(Chat::refresh());
        } catch (...) {
        }
    }(QStringLiteral("/chat/") + Api::seg(*conv) + QStringLiteral("/read"));
}

// Reached from two sources, the application's state and the minimising of the window. Pausing
// withdraws the open conversation; resuming names it again and schedules a read.
void ChatPage::didChangeAppLifecycleState(Lifecycle state)
{
    g_chatLifecycle = state;
    // Losing focus changes nothing for the page: after resumed then inactive, m_lifecycle still
    // says resumed and _read still posts.
    if (state == Lifecycle::inactive)
        return;
    m_lifecycle = state;
    if (state == Lifecycle::resumed) {
        if (const std::optional<QString> conv = id())
            Chat::open(conv);
        readSoon();
    } else if (state == Lifecycle::paused) {
        Chat::open(std::nullopt);
    }
}

// ---- Answers and menus

QCoro::Task<void> ChatPage::accept()
{
    // Accepts the request for a conversation. The reply's conversation replaces the loaded one,
    // and the bottom panel follows from it on the redraw.
    if (!id())
        co_return;
    QPointer<ChatPage> self(this);
    const QString path = QStringLiteral("/chat/") + Api::seg(*id()) + QStringLiteral("/accept");
    auto call = Api::post(path);
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    // No value means the guarded call failed, and the request panel stays for another try.
    if (!reply || !self || !_alive())
        co_return;
    if (reply->toObject().value(u"conversation").isObject())
        m_conversation = reply->toObject().value(u"conversation").toObject();
    _redraw();
    detach(Chat::refresh());
}

// Asks first, then posts and closes the page. Each of the two waits is followed by its own check,
// since the page can go away during either.
QCoro::Task<void> ChatPage::decline()
{
    if (!id())
        co_return;
    QPointer<ChatPage> self(this);
    const QString nickname = Format::safeText(other().value(u"nickname"));
    auto asked = Message::confirm(
        this, I18n::t(QStringLiteral("Recusar mensagens?")),
        I18n::t(QStringLiteral("{0} não vai conseguir mandar mais mensagens para você, a não ser que vocês passem a se seguir."),
                {nickname}),
        I18n::t(QStringLiteral("Recusar")), true);
    const bool yes = co_await std::move(asked);
    if (!yes || !self || !_alive())
        co_return;
    const QString path = QStringLiteral("/chat/") + Api::seg(*id()) + QStringLiteral("/decline");
    auto call = Api::post(path);
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!reply || !self || !_alive())
        co_return;
    detach(Chat::refresh());
    _close();
}

// Common entry for the title, the avatar and the popup menu. A choice other than the three handled
// here does nothing. It is taken by value because it is compared after the caller's string may be
// gone.
QCoro::Task<void> ChatPage::menu(QString choice)
{
    QPointer<ChatPage> self(this);
    const QString nickname = _nickname();
    if (choice == u"profile") {
        Navigator *nav = Navigator::ofOrRoot(this);
        if (!nav)
            co_return;
        auto pushed = nav->pushForResult(new UserProfile(Json::str(other(), u"username")));
        co_await std::move(pushed);
        if (!self || m_disposed)
            co_return;
        // The profile may have been open for long, or used to change how the two users stand, so
        // the state is read again on return.
        auto reload = reloadState();
        co_await std::move(reload);
    } else if (choice == u"report") {
        auto s = safety(nickname, std::nullopt);
        co_await std::move(s);
    } else if (choice == u"clear") {
        if (!id())
            co_return;
        auto asked = Message::confirm(
            this, I18n::t(QStringLiteral("Apagar conversa")),
            I18n::t(QStringLiteral("As mensagens somem só para você. {0} continua vendo a conversa."), {nickname}),
            I18n::t(QStringLiteral("Apagar")), true);
        const bool yes = co_await std::move(asked);
        if (!yes || !self || !_alive())
            co_return;
        auto call = Api::del(QStringLiteral("/chat/") + Api::seg(*id()));
        auto guarded = Message::guard(this, std::move(call));
        const std::optional<QJsonValue> reply = co_await std::move(guarded);
        if (!reply || !self || !_alive())
            co_return;
        // The messages are now erased for this user, so there is nothing left for the page to
        // show.
        _close();
    }
}

// Opens the block and report dialog about the other user. The message is the text being reported,
// or none when it was opened from the page's menu. Cancelling leaves the page open; a finished
// action refreshes Chat and closes it.
QCoro::Task<void> ChatPage::safety(QString nickname, std::optional<QString> message)
{
    QPointer<ChatPage> self(this);
    auto shown = Report::showSafety(this, nickname, ChatView::idText(other().value(u"id")), std::nullopt, message);
    const bool done = co_await std::move(shown);
    if (!done || !self || !_alive())
        co_return;
    detach(Chat::refresh());
    _close();
}

// Holds its own copy of the message, because the list can gain or move entries while the sheet is
// open and a position would then point elsewhere.
QCoro::Task<void> ChatPage::messageOptions(QJsonObject message)
{
    QPointer<ChatPage> self(this);
    QList<MenuRow> rows{{.icon = kChatCopyIcon, .label = I18n::t(QStringLiteral("Copiar")), .choice = QStringLiteral("copy")}};
    // Own messages offer copying alone.
    if (!Json::isTrue(message, u"mine"))
        rows << MenuRow{.icon = kChatFlagIcon, .label = I18n::t(QStringLiteral("Bloquear ou denunciar")), .choice = QStringLiteral("report")};
    auto open = MenuSheet::open(this, QString(), rows);
    const std::optional<QString> choice = co_await std::move(open);
    if (!choice || !self || m_disposed)
        co_return;
    const QString text = Json::str(message, u"text");
    if (*choice == u"copy") {
        QGuiApplication::clipboard()->setText(text);
        // Copying needs no visible page, but the notice does, hence the stricter check here.
        if (_alive())
            Message::show(this, I18n::t(QStringLiteral("Mensagem copiada!")));
    } else if (*choice == u"report") {
        auto s = safety(_nickname(), text);
        co_await std::move(s);
    }
}

// Hides the page when it was not opened through a navigator and so cannot be closed by one.
void ChatPage::_close()
{
    if (!Navigator::close(this))
        hide();
}

// ---- Drawing

void ChatPage::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    if (m_list)
        m_list->setFill(pal.bg);
    m_name->setStyle(ZomlyTheme::body(16, 800, pal.text));
    // Pink marks a subtitle that says something live: typing or a running broadcast. The plain
    // username stays muted.
    const bool pink = m_typing || subtitle() != QStringLiteral("@") + Json::str(other(), u"username");
    m_sub->setStyle(ZomlyTheme::body(12, 600, pink ? kChatPink : pal.muted));
}

// Brings the whole page in line with the state and is cheap to repeat. Without a conversation it
// shows the spinner or the error; with one it draws the list and then the bottom. redrawn is
// emitted once the widgets match.
void ChatPage::_redraw()
{
    if (m_disposed)
        return;
    const QJsonObject o = other();
    // Only what changed: every arrival redraws, and a new text lays the bar out again.
    const QString name = Json::str(o, u"nickname"), sub = subtitle();
    if (m_name->text() != name)
        m_name->setText(name);
    if (m_sub->text() != sub) {
        m_sub->setText(sub);
        _rebuild(); // its colour follows what it says
    }
    LiveAvatar::Params ap = m_avatar->params();
    ap.nickname = Json::str(o, u"nickname");
    ap.pictureUrl = Json::str(o, u"pictureUrl");
    ap.username = Json::str(o, u"username");
    ap.id = ChatView::idText(o.value(u"id"));
    ap.liveId = ChatView::idText(o.value(u"liveId"));
    if (ap.nickname != m_avatar->params().nickname || ap.pictureUrl != m_avatar->params().pictureUrl
        || ap.id != m_avatar->params().id || ap.liveId != m_avatar->params().liveId)
        m_avatar->setParams(ap);
    m_menuButton->setVisible(m_conversation.has_value());

    if (!m_conversation) {
        if (!m_waiting) {
            m_waiting = new QWidget;
            auto *c = new QVBoxLayout(m_waiting);
            c->addStretch(1);
            if (m_error) {
                auto *e = new EmptyState({.icon = Icons::chatBubble, .title = *m_error});
                e->setObjectName(QStringLiteral("chatError"));
                c->addWidget(e);
            } else {
                c->addWidget(new ToolSpinner(32), 0, Qt::AlignHCenter);
            }
            c->addStretch(1);
            m_bodyCol->addWidget(m_waiting, 1);
        } else if (m_error && !m_waiting->findChild<EmptyState *>()) {
            // The spinner is up but the load has failed. It is removed and the method runs again,
            // which now finds no m_waiting and builds the error. That inner run emits redrawn, so
            // this one just returns.
            delete m_waiting;
            m_waiting = nullptr;
            _redraw();
            return;
        }
        emit redrawn();
        return;
    }
    if (m_waiting) {
        delete m_waiting;
        m_waiting = nullptr;
    }
    _drawList();
    _drawBottom();
    emit redrawn();
}

// Builds the scroll area and the list on first use, then either shows the greeting for an empty
// conversation or refreshes the list. It expects m_conversation to be set.
void ChatPage::_drawList()
{
    if (!m_scroll) {
        m_scroll = new QScrollArea;
        m_scroll->setObjectName(QStringLiteral("chatList"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        Ui::styleScroll(m_scroll);
        // A hidden item used for measuring, so heights are known for messages that have no widget.
        m_ruler = new ChatItem(this);
        m_ruler->hide();
        // Position 0, the newest message, at the bottom; above the oldest loaded one, while older pages may
        // follow, the spinner.
        m_list = new LazyList(
            m_scroll,
            {.count = [this] { return int(m_messages.size()) + (m_noMore ? 0 : 1); },
             .extent = [this](int i) { return _extent(i); },
             .kind = [this](int i) { return i < m_messages.size() ? 0 : 1; },
             .make = [](int kind) -> QWidget * {
                 if (kind == 0)
                     return new ChatItem;
                 auto *spin = new QWidget;
                 spin->setObjectName(QStringLiteral("olderSpinner"));
                 auto *c = new QHBoxLayout(spin);
                 c->setContentsMargins(12, 12, 12, 12);
                 c->addWidget(new ToolSpinner(20), 0, Qt::AlignHCenter);
                 return spin;
             },
             .bind = [this](QWidget *w, int i) {
                 // The spinner's row has no message to bind, and m_rows has no entry at that
                 // index.
                 if (i >= m_messages.size())
                     return;
                 const QJsonObject m = m_messages[i];
                 const Row &r = m_rows[i];
                 // The cast relies on kind giving 0 for message positions, for which make builds a
                 // ChatItem. The gap is 3 after a newer message from the same sender and 10
                 // otherwise; _extent repeats this rule, and the two have to agree or the row's
                 // height would not fit its content.
                 static_cast<ChatItem *>(w)->bind(m, [this, m] { detach(messageOptions(m)); },
                                                  {.day = _dayAt(i),
                                                   .receipt = i == 0 ? m_receipt : QString(),
                                                   .gap = i > 0 && m_rows[i - 1].mine == r.mine ? 3 : 10,
                                                   .bubble = r.bubble});
             },
             .key = [this](int i) {
                 if (i >= m_messages.size())
                     return QStringLiteral("older");
                 const Row &r = m_rows[i];
                 // Messages without an id are told apart by their place.
                 const QString id = r.id.isEmpty() ? QStringLiteral("#%1").arg(i) : r.id;
                 // Gathers what the row's look depends on, so a changed day label, receipt, height
                 // or bubble width gives a different key even though the message is the same.
                 return id + QLatin1Char('|') + _dayAt(i) + QLatin1Char('|') + (i == 0 ? m_receipt : QString())
                        + QLatin1Char('|') + QString::number(_extent(i)) + QLatin1Char('|')
                        + QString::number(r.bubble.width());
             },
             // The link card.
             .takesFocus = [this](int i) {
                 return i < m_messages.size() && ChatView::showsCard(Json::str(m_messages[i], u"text"));
             }},
            LazyList::Flow::up);
        m_list->setObjectName(QStringLiteral("chatItems"));
        m_scroll->setWidget(m_list);
        m_list->setMargins(QMargins(12, 8, 12, 8));
        m_list->setFill(ZomlyPalette::of(this).bg);
        // m_fromBottom is the distance kept. At maximum 1000 and value 900 it is 100; when an
        // older page raises the maximum to 3000, the value becomes 2900 and the same messages stay
        // in view.
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // The list stands on its bottom: growth above keeps what is on screen in place.
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) { bar->setValue(max - m_fromBottom); });
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) {
            m_fromBottom = bar->maximum() - v;
            _scrolled();
        });
        // Index 0 puts the list above the bottom panel, whichever of them was added to the layout
        // first.
        m_bodyCol->insertWidget(0, m_scroll, 1);
        m_empty = nullptr;
    }
    // The scroll area is hidden, not deleted, so the first message brings the same list back.
    const bool empty = m_messages.isEmpty();
    m_scroll->setVisible(!empty);
    if (empty) {
        if (!m_empty) {
            const QJsonObject o = other();
            m_empty = new QWidget;
            m_empty->setObjectName(QStringLiteral("chatEmpty"));
            auto *c = new QVBoxLayout(m_empty);
            c->setContentsMargins(24, 24, 24, 24);
            c->setSpacing(0);
            c->addStretch(1);
            auto *avatar = new Avatar({.nickname = Json::str(o, u"nickname"), .pictureUrl = Json::str(o, u"pictureUrl"),
                                       .size = 84, .ring = 2.5, .gap = 2});
            c->addWidget(avatar, 0, Qt::AlignHCenter);
            c->addSpacing(12);
            auto *name = new SafeText(Json::str(o, u"nickname"), ZomlyTheme::display(18, ZomlyPalette::of(this).text));
            name->setAlignment(Qt::AlignHCenter);
            c->addWidget(name);
            auto *user = new SafeText(QStringLiteral("@") + Json::str(o, u"username"),
                                      ZomlyTheme::body(14, 400, ZomlyPalette::of(this).muted));
            user->setAlignment(Qt::AlignHCenter);
            c->addWidget(user);
            c->addSpacing(14);
            auto *hi = new SafeText(I18n::t(QStringLiteral("Diga oi! 👋")), ZomlyTheme::body(14, 400, ZomlyPalette::of(this).muted));
            hi->setObjectName(QStringLiteral("sayHi"));
            hi->setAlignment(Qt::AlignHCenter);
            c->addWidget(hi);
            m_bodyCol->insertWidget(1, m_empty, 1);
        }
        m_empty->show();
        return;
    }
    if (m_empty) {
        delete m_empty;
        m_empty = nullptr;
    }
    // Only the items in view are widgets; what the others need (their heights) comes from m_rows, so one
    // arrival costs the same in a long conversation.
    m_receipt = ChatView::receiptOf(m_messages, m_conversation->value(u"otherReadAt"));
    // Fixed for the whole refresh, so the labels and heights of one pass agree. It is set, like
    // m_receipt, before refresh(), which reads both through the callbacks.
    m_today = QDate::currentDate();
    m_list->refresh();
}

// Label above the first message of a day, or empty. Position i + 1 is the older neighbour: with
// days 3, 3 and 2 at positions 0, 1 and 2, position 1 carries the label for day 3.
QString ChatPage::_dayAt(int i) const
{
    const int n = int(m_rows.size());
    const bool oldest = i + 1 >= n;
    if (!ChatView::dayBreak(m_rows[i].day, oldest ? std::nullopt : m_rows[i + 1].day, oldest))
        return {};
    // Read without a check, so dayBreak may answer true just for a row that has a day.
    return chatDayLabel(*m_rows[i].day, m_today);
}

// Height of a row without building its widget. The bubble's size is cached in m_rows per window
// width, while the day label, receipt and gap are worked out anew because they depend on the
// neighbours.
int ChatPage::_extent(int i)
{
    // Equals the spinner widget's margins and size from make, 44 in all; change both together.
    if (i >= m_messages.size())
        return 12 + 20 + 12; // the spinner
    Row &r = m_rows[i];
    // Bubbles take their width from the window's (the list follows it: a new width places the rows again).
    const int window = this->window() ? this->window()->width() : width();
    if (r.window != window) {
        // A bubble narrower than both limits keeps its size; others are measured (once per width).
        if (r.window < 0 || r.natural > std::min(ChatBubble::maxWidthFor(window), ChatBubble::maxWidthFor(r.window))) {
            // A negative r.window marks a row not measured yet. For example, a bubble 180 wide
            // with limits of 500 before and 400 now is skipped, while one of 450 is wrapped
            // differently and measured again.
            ChatBubble *b = m_ruler->bubble();
            b->setMessage(m_messages[i], {});
            r.natural = b->naturalWidth();
            r.bubble = b->fit(window);
        }
        // Recorded for skipped bubbles too, so the next call at this width goes straight to the
        // cached size.
        r.window = window;
    }
    const int n = int(m_rows.size());
    const bool oldest = i + 1 >= n;
    const bool day = ChatView::dayBreak(r.day, oldest ? std::nullopt : m_rows[i + 1].day, oldest);
    const int gap = i > 0 && m_rows[i - 1].mine == r.mine ? 3 : 10;
    return m_ruler->heightFor(day, i == 0 && !m_receipt.isEmpty(), gap, r.bubble.height());
}

// Rebuilds the area under the list when the conversation's rules change: the request panel, a note
// and the composer, each if bottomOf asks for it. The composer is created once and moved between
// rebuilds, so a half-written text survives.
void ChatPage::_drawBottom()
{
    const QString nickname = Format::safeText(other().value(u"nickname"));
    const ChatView::Bottom b = ChatView::bottomOf(*m_conversation, nickname);
    // Sums up what is shown. With flags 0, 1 and 1 and no note the key is 011; the same key on the
    // next redraw leaves the panel alone.
    const QString key = QString::number(b.blocked) + QString::number(b.request) + b.note + QString::number(b.composer);
    if (!m_composer) {
        m_composer = new ChatComposer;
        connect(m_composer, &ChatComposer::edited, this, &ChatPage::typed);
        connect(m_composer, &ChatComposer::sendAsked, this, [this] { detach(send()); });
    }
    // Comes before the early return, because sending starts and ends without changing the key.
    m_composer->setSending(m_sending);
    if (key == m_bottomKey && m_bottom)
        return;
    m_bottomKey = key;
    // Takes the composer out of the old panel first; as its child it would be deleted with it.
    m_composer->setParent(nullptr);
    delete m_bottom;
    m_bottom = new QWidget;
    m_bottom->setObjectName(QStringLiteral("chatBottom"));
    m_bottomCol = new QVBoxLayout(m_bottom);
    m_bottomCol->setContentsMargins(0, 0, 0, 0);
    m_bottomCol->setSpacing(0);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const auto note = [&](const QString &text) {
        auto *n = new SafeText(text, ZomlyTheme::body(12.5, 400, pal.muted));
        n->setObjectName(QStringLiteral("chatNote"));
        n->setAlignment(Qt::AlignHCenter);
        n->setWordWrap(true);
        n->setElide(false);
        n->setContentsMargins(16, 4, 16, 6);
        m_bottomCol->addWidget(n);
    };
    if (b.request) {
        auto *inner = new QWidget;
        auto *c = new QVBoxLayout(inner);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(0);
        auto *title = new SafeText(I18n::t(QStringLiteral("{0} quer conversar com você"), {nickname}),
                                   ZomlyTheme::body(14, 800, pal.text));
        title->setWordWrap(true);
        c->addWidget(title);
        c->addSpacing(4);
        auto *text = new SafeText(
            I18n::t(QStringLiteral("Vocês não se seguem. Aceite (ou responda) para conversarem à vontade. Se recusar, {0} não manda mais mensagens."),
                    {nickname}),
            ZomlyTheme::body(12.5, 400, pal.muted));
        text->setWordWrap(true);
        text->setElide(false);
        c->addWidget(text);
        c->addSpacing(10);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *no = new GhostButton({.label = I18n::t(QStringLiteral("Recusar")),
                                    .onTap = [this] { detach(decline()); },
                                    .color = kChatAlarm});
        no->setObjectName(QStringLiteral("decline"));
        auto *yes = new GradientButton({.label = I18n::t(QStringLiteral("Aceitar")), .onTap = [this] { detach(accept()); }});
        yes->setObjectName(QStringLiteral("accept"));
        buttons->addWidget(no, 1);
        buttons->addWidget(yes, 1);
        c->addLayout(buttons);
        auto *panel = new Panel({.child = inner, .inset = QMargins(14, 14, 14, 14)});
        panel->setObjectName(QStringLiteral("requestPanel"));
        auto *wrap = new QWidget;
        auto *w = new QVBoxLayout(wrap);
        w->setContentsMargins(12, 4, 12, 6);
        w->addWidget(panel);
        m_bottomCol->addWidget(wrap);
    }
    if (!b.note.isEmpty())
        note(b.note);
    if (b.composer) {
        m_bottomCol->addWidget(m_composer);
        // Needed because changing a widget's parent hides it.
        m_composer->show();
    } else {
        // Even unused, the composer needs a parent here, so that it is destroyed with the page and
        // does not stay a window of its own.
        m_composer->setParent(m_bottom);
        m_composer->hide();
    }
    m_bodyCol->addWidget(m_bottom);
}

// Runs for each change of the scroll value, also those made by the list's own growth. The guards
// in older() turn the surplus calls away.
void ChatPage::_scrolled()
{
    if (!m_scroll)
        return;
    // Within 300 px of the oldest loaded message.
    if (m_scroll->verticalScrollBar()->value() < 300)
        detach(older());
}

// Bubbles of the rows that have widgets now, in the reverse of the list's order. The spinner fails
// the cast and is left out.
QList<ChatBubble *> ChatPage::bubbles() const
{
    QList<ChatBubble *> out;
    if (!m_list)
        return out;
    for (QWidget *w : m_list->shown())
        if (auto *item = qobject_cast<ChatItem *>(w))
            out.prepend(item->bubble());
    return out;
}

// Taken from m_rows, so it covers rows out of view as well, from the oldest day to the newest.
QStringList ChatPage::dayLabels() const
{
    QStringList out;
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (const QString day = _dayAt(i); !day.isEmpty())
            out << day;
    return out;
}

int ChatPage::builtItems() const { return m_list ? m_list->built() : 0; }

// Reads the widget at position 0, so it is empty while the newest message is not built, even if
// m_receipt has a text.
QString ChatPage::receipt() const
{
    auto *newest = m_list ? qobject_cast<ChatItem *>(m_list->rowAt(0)) : nullptr;
    return newest ? newest->receipt() : QString();
}

QStringList ChatPage::notes() const
{
    QStringList out;
    if (m_bottom)
        for (SafeText *s : m_bottom->findChildren<SafeText *>(QStringLiteral("chatNote")))
            out << s->text();
    return out;
}

bool ChatPage::requestShown() const { return m_bottom && m_bottom->findChild<QWidget *>(QStringLiteral("requestPanel")); }

void ChatPage::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // A minimised window counts as the application in the background.
    QWidget *w = window();
    // The page may be shown again inside another window; the filter then moves there, so that a
    // single window is watched.
    if (w && w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
}

bool ChatPage::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_watchedWindow && e->type() == QEvent::WindowStateChange && !m_disposed) {
        const bool minimised = m_watchedWindow->isMinimized();
        // The same event also reports maximising and full screen. Comparing with the last value
        // lets through just a real change of the minimised state.
        if (minimised != m_minimised) {
            m_minimised = minimised;
            didChangeAppLifecycleState(minimised ? Lifecycle::paused : Lifecycle::resumed);
        }
    }
    // The event is passed on, since the page merely observes the window.
    return UiView::eventFilter(o, e);
}

// Paints the background over the exposed area alone.
void ChatPage::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.fillRect(e->rect(), ZomlyPalette::of(this).bg);
}
