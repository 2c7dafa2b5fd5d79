/*
 * Shows the likes, comments and follows a member has received, an entry with the unread count that
 * leads to them, and the jump from an activity to its profile or video. The page keeps the
 * service's rows as JSON maps in m_items and feeds them to a lazy list, which binds them to reused
 * row widgets; taps come back through the row's callbacks to the page's own coroutines. Loads
 * share m_fresh and m_loading, so a next page overtaken by a fresh load is dropped. The unread
 * count lives in the shared Chat instance: the page writes it after reporting the activities as
 * seen, and the entry repaints when it changes.
 */
#include "activity/activity/Activity.h"

#include "Navigator.h"
#include "activity/messages/ChatView.h"
#include "activity/userProfile/UserProfile.h"
#include "activity/videos/VideoGrid.h"
#include "component/LazyList.h"
#include "component/LiveRing.h"
#include "component/PullRefresh.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Detach.h"
#include "util/FileCache.h"
#include "util/Follow.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr Icon kActHeart = 0xe87d;     // favorite
constexpr Icon kActComment = 0xe0ca;   // chat bubble
constexpr Icon kActPersonAdd = 0xe7fe; // person_add
constexpr Icon kActPlay = 0xe037;      // play_arrow
constexpr Icon kActChevron = 0xe5cc;   // chevron_right
const QColor kActAlarm = QColor::fromRgba(0xFFFF2D3D);
const QColor kActPink = QColor::fromRgba(0xFFFF2E93);

// A missing or null value is an empty list, while any other value that is not an array throws;
// load() catches that and treats it like a failed request.
QList<QJsonObject> actMaps(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        throw std::runtime_error("not a list");
    return Json::maps(v.toArray());
}

// openActivity takes optionals, so an empty text becomes "none" here.
std::optional<QString> nonEmpty(const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); }

} // namespace

// The small mark of a type at the avatar's corner.
class ActivityTypeMark : public QWidget
{
public:
    ActivityTypeMark()
    {
        setFixedSize(19, 19);
        // The mark overlaps the avatar, so clicks have to pass through it to what lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setType(const QString &type)
    {
        m_type = type;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        // Any type but LIKE and COMMENT gets the pink person mark, in step with actionOf, whose
        // last text is also the fallback.
        const QColor fill = m_type == u"LIKE" ? kActAlarm : m_type == u"COMMENT" ? pal.orange : kActPink;
        const Icon icon = m_type == u"LIKE" ? kActHeart : m_type == u"COMMENT" ? kActComment : kActPersonAdd;
        p.setPen(Qt::NoPen);
        // A full disc in the page's background comes first and the coloured one is inset by 2,
        // which leaves a ring that parts the mark from the avatar: 19 wide outside, 15 inside.
        p.setBrush(pal.bg);
        p.drawEllipse(QRectF(rect()));
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        Ui::paintIcon(p, QRectF(rect()), icon, Qt::white, 11);
    }

private:
    QString m_type;
};

// The video's cover, 46 by 62, or a play mark.
class ActivityThumb : public QWidget
{
public:
    ActivityThumb()
    {
        setObjectName(QStringLiteral("thumbnail"));
        setFixedSize(46, 62);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setCover(const QString &coverUrl)
    {
        // Binding the same cover again keeps the loaded image, so a row that is merely refreshed
        // does not flicker or load again.
        if (coverUrl == m_url)
            return;
        m_url = coverUrl;
        // The old cover goes at once, so a reused row shows the play mark rather than another
        // video's picture while the new one loads.
        m_image = QImage();
        update();
        if (!coverUrl.isEmpty())
            detach(_load(FileCache::cachedImage(coverUrl, 200), coverUrl));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, pal.surface2);
        if (m_image.isNull()) {
            Ui::paintIcon(p, QRectF(rect()), kActPlay, pal.muted, 22);
            return;
        }
        p.setClipPath(path);
        // The cover fills the box and its overflow is cut evenly by the clip. A 100 by 100 image
        // in 46 by 62 is scaled to 62 by 62 and drawn at x = (46 - 62) / 2 = -8, losing 8 on each
        // side.
        const QSizeF s = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_image);
    }

private:
    // The arguments are taken by value because they must outlive the caller's while the load is
    // suspended. A failed load is swallowed and the play mark stays.
    QCoro::Task<void> _load(CachedImage image, QString url)
    {
        QPointer<ActivityThumb> self(this);
        try {
            auto t = image.load();
            const QImage img = co_await std::move(t);
            // A reused row may show another video by now.
            if (self && m_url == url) {
                m_image = img;
                update();
            }
        } catch (...) {
        }
    }
    QString m_url;
    QImage m_image;
};

// The compact follow button of a FOLLOW row.
class ActivityFollowBack : public Tappable
{
public:
    explicit ActivityFollowBack(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("followBack"));
        setFixedHeight(32);
        setAccessibleName(label());
    }
    void setFollowing(bool following)
    {
        m_following = following;
        setAccessibleName(label());
        // The two labels differ in width and sizeHint depends on the label, so the layout must ask
        // for it again.
        updateGeometry();
        update();
    }
    bool enabledForTap() const override { return true; }
    QString label() const { return I18n::t(m_following ? QStringLiteral("Seguindo") : QStringLiteral("Seguir de volta")); }
    // The 28 is 14 of room on either side of the label.
    QSize sizeHint() const override { return {QFontMetrics(ZomlyTheme::font(12.5, 700)).horizontalAdvance(label()) + 28, 32}; }

protected:
    void _tap() override { m_onTap(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        // The half-pixel inset keeps the one-pixel outline sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_following) {
            p.setPen(QPen(pal.border2, 1));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(ZomlyPalette::brandGradient.over(box));
        }
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        Ui::paintText(p, box, label(), ZomlyTheme::font(12.5, 700), m_following ? pal.text : QColor(Qt::white), Qt::AlignCenter);
    }

private:
    bool m_following = false;
    std::function<void()> m_onTap;
};

// ---- openActivity

QCoro::Task<void> openActivity(QWidget *context, std::optional<QString> commentId, std::optional<QString> type,
                               std::optional<QString> username, std::optional<QString> videoId)
{
    // FOLLOW leads to the actor's profile and every other type, none included, to the video. A
    // missing username, video id or navigator ends the call quietly.
    if (type == QLatin1String("FOLLOW")) {
        if (!username || username->isEmpty())
            co_return;
        Navigator *nav = Navigator::ofOrRoot(context);
        if (!nav)
            co_return;
        auto pushed = nav->pushForResult(new UserProfile(*username));
        co_await std::move(pushed);
        co_return;
    }
    if (!videoId || videoId->isEmpty())
        co_return;
    // The comments open with the video only for a COMMENT that names its comment; otherwise the id
    // is held back and the video opens alone.
    const bool comments = type == QLatin1String("COMMENT") && commentId && !commentId->isEmpty();
    auto opened = openVideo(context, *videoId, comments, comments ? commentId : std::nullopt);
    co_await std::move(opened);
}

// ---- Row

QString ActivityRow::actionOf(const QJsonObject &item)
{
    // The row puts the nickname in front of this text, so the plural forms go on from it and
    // "others" counts the people besides the one named. A missing count reads as 0 and gives the
    // simple sentence.
    const QString type = Json::str(item, u"type");
    if (type == u"LIKE") {
        const qint64 others = Json::integer(item, u"others", 0);
        if (others == 0)
            return I18n::t(QStringLiteral("curtiu seu vídeo"));
        if (others == 1)
            return I18n::t(QStringLiteral("e mais 1 pessoa curtiram seu vídeo"));
        return I18n::t(QStringLiteral("e mais {0} pessoas curtiram seu vídeo"), {Format::compact(others)});
    }
    if (type == u"COMMENT")
        return I18n::t(QStringLiteral("comentou no seu vídeo:"));
    return I18n::t(QStringLiteral("começou a seguir você"));
}

// Creates every child once; setItem later only refills them and shows or hides them, which is what
// lets the list reuse a row for any type of activity.
ActivityRow::ActivityRow(Actions actions, QWidget *parent) : UiView(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("activityRow"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto *avatarBox = new QWidget;
    avatarBox->setFixedSize(48, 48);
    m_avatar = new LiveAvatar({.size = 46}, avatarBox);
    m_avatar->setGeometry(0, 0, 46, 46);
    m_mark = new ActivityTypeMark;
    m_mark->setParent(avatarBox);
    // Puts the 19-wide mark at 29, flush with the corner of the 48 box, so it sticks out 2 beyond
    // the 46 avatar.
    m_mark->move(48 - 19, 48 - 19);
    row->addWidget(avatarBox, 0, Qt::AlignTop);

    auto *mid = new QVBoxLayout;
    mid->setSpacing(3);
    // The nickname in bold, then the action: two pieces laid out as one text.
    auto *headRow = new QHBoxLayout;
    headRow->setSpacing(4);
    m_name = new SafeText;
    m_name->setObjectName(QStringLiteral("actorName"));
    m_name->setMaxLines(1);
    headRow->addWidget(m_name);
    m_action = new SafeText;
    m_action->setObjectName(QStringLiteral("actionText"));
    m_action->setWordWrap(true);
    m_action->setMaxLines(2);
    headRow->addWidget(m_action, 1);
    mid->addLayout(headRow);
    m_comment = new SafeText;
    m_comment->setObjectName(QStringLiteral("comment"));
    m_comment->setWordWrap(true);
    m_comment->setMaxLines(2);
    mid->addWidget(m_comment);
    auto *when = new QHBoxLayout;
    when->setSpacing(6);
    m_dot = new QWidget;
    m_dot->setObjectName(QStringLiteral("unseenDot"));
    m_dot->setFixedSize(7, 7);
    m_dot->setStyleSheet(QStringLiteral("background:#FF2E93;border-radius:3px;"));
    when->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_time = new SafeText;
    m_time->setObjectName(QStringLiteral("activityTime"));
    when->addWidget(m_time);
    when->addStretch(1);
    mid->addLayout(when);
    row->addLayout(mid, 1);

    // m_item is read at the tap, not when the row is built, so a reused row reports the activity
    // it shows now. The callback may be empty, as it is in the page's ruler row.
    m_follow = new ActivityFollowBack([this] {
        if (m_actions.follow)
            m_actions.follow(m_item);
    });
    row->addWidget(m_follow, 0, Qt::AlignVCenter);
    m_thumb = new ActivityThumb;
    row->addWidget(m_thumb, 0, Qt::AlignVCenter);
    _rebuild();
    // An empty item puts the children into a defined state: comment, follow button and thumbnail
    // hidden until a real activity is bound.
    setItem({});
}

// Must set every child on each call, also to empty or hidden, since the row may still hold the
// texts, cover and button of another activity.
void ActivityRow::setItem(const QJsonObject &item)
{
    m_item = item;
    const QJsonObject actor = Json::map(item, u"actor");
    const QString type = Json::str(item, u"type");
    m_avatar->setParams({.nickname = Json::str(actor, u"nickname"),
                         .pictureUrl = Json::str(actor, u"pictureUrl"),
                         .username = Json::str(actor, u"username"),
                         .id = ChatView::idText(actor.value(u"id")),
                         .size = 46,
                         .onProfile = [this] {
                             if (m_actions.profile)
                                 m_actions.profile(m_item);
                         }});
    m_mark->setType(type);
    m_name->setText(Format::safeText(actor.value(u"nickname")));
    m_action->setText(actionOf(item));
    QString comment = Json::str(item, u"text");
    // The size counts UTF-16 units, and a text of 600 units or fewer cannot hold more than 600
    // graphemes, so short comments skip the costlier cut.
    if (comment.size() > 600)
        comment = ChatView::firstGraphemes(comment, 600);
    const bool hasComment = type == u"COMMENT" && !comment.isEmpty();
    m_comment->setText(hasComment ? comment : QString());
    m_comment->setVisible(hasComment);
    // A missing "seen" counts as unseen; paintEvent and load() read it the same way.
    m_dot->setVisible(!Json::isTrue(item, u"seen"));
    m_time->setText(chatTime(item.value(u"at")));
    const QJsonValue video = item.value(u"video");
    // Button and thumbnail exclude each other: FOLLOW has the button, other types the thumbnail,
    // and that only when the item carries a video map.
    m_follow->setVisible(type == u"FOLLOW");
    m_follow->setFollowing(Json::isTrue(item, u"isFollowing"));
    m_thumb->setVisible(type != u"FOLLOW" && video.isObject());
    m_thumb->setCover(video.isObject() ? Json::str(video.toObject(), u"coverUrl") : QString());
    // The nested layouts keep their wrapped heights until a layout pass; a row asked for its height at once
    // (the list's ruler is never shown) must not get the last item's.
    for (QLayout *l : findChildren<QLayout *>())
        l->invalidate();
    layout()->invalidate();
    update();
}

// Sets styles only and leaves the texts to setItem, so it can run again without losing the bound
// activity.
void ActivityRow::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_name->setStyle(ZomlyTheme::body(14, 800, pal.text));
    TextStyle line = ZomlyTheme::body(14, 400, pal.text);
    line.height = 1.3;
    m_action->setStyle(line);
    m_comment->setStyle(ZomlyTheme::body(13.5, 400, pal.text));
    m_time->setStyle(ZomlyTheme::body(12, 400, pal.muted));
}

// isVisibleTo(this) asks whether the button would show if the row did, so the answer also holds
// for a row that is not on screen itself.
QWidget *ActivityRow::followButton() const { return m_follow->isVisibleTo(this) ? m_follow : nullptr; }
QWidget *ActivityRow::thumbnail() const { return m_thumb->isVisibleTo(this) ? m_thumb : nullptr; }

QString ActivityRow::comment() const { return m_comment->isVisibleTo(this) ? m_comment->text() : QString(); }

void ActivityRow::paintEvent(QPaintEvent *)
{
    if (Json::isTrue(m_item, u"seen"))
        return;
    QPainter p(this);
    QColor tint = kActPink;
    tint.setAlphaF(0.07);
    p.fillRect(rect(), tint);
}

void ActivityRow::mouseReleaseEvent(QMouseEvent *e)
{
    // A press that is dragged out of the row and released there does nothing. The avatar is left
    // out because it has its own way to the profile.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_actions.open
        && !ChatView::onAvatar(this, e->position().toPoint()))
        m_actions.open(m_item);
}

// ---- Page

ActivityPage::ActivityPage(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("ActivityPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QBoxLayout *bar = ChatView::titleBar(this, I18n::t(QStringLiteral("Atividades")));
    m_scroll = ChatView::scrollList(QStringLiteral("activityList"));
    // A pull or the bar's button runs a fresh load, which replaces the list instead of adding to
    // it.
    auto *pull = PullRefresh::attach(m_scroll, [this]() -> QCoro::Task<void> { return load(false); });
    bar->addWidget(pull->button());
    outer->addLayout(bar);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *contentCol = new QVBoxLayout(content);
    contentCol->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 16);
    col->setSpacing(0);
    // Rows are made only for the activities in view; their heights (one or two lines of action and comment)
    // are measured once per activity and width.
    m_ruler = new ActivityRow({}, this);
    // The ruler is a real row without actions, kept hidden and used by _extent only to measure
    // heights.
    m_ruler->hide();
    m_list = new LazyList(
        m_scroll,
        {.count = [this] { return int(m_items.size()); },
         .extent = [this](int i) { return _extent(i); },
         .make = [this](int) -> QWidget * {
             // The callbacks return nothing while open and follow are coroutines, so those are
             // detached; profile is a plain call.
             return new ActivityRow({.open = [this](const QJsonObject &it) { detach(open(it)); },
                                     .profile = [this](const QJsonObject &it) { profile(it); },
                                     .follow = [this](const QJsonObject &it) { detach(follow(it)); }});
         },
         .bind = [this](QWidget *row, int i) {
             auto *r = static_cast<ActivityRow *>(row);
             // Whole maps are compared, not ids, so a changed isFollowing or seen still reaches a
             // row that already shows the same activity.
             if (r->item() != m_items[i])
                 r->setItem(m_items[i]);
         },
         // The follow-back button.
         .takesFocus = [this](int i) { return Json::str(m_items[i], u"type") == u"FOLLOW"; }});
    m_list->setObjectName(QStringLiteral("activityRows"));
    col->addWidget(m_list);
    m_moreSpinner = new QWidget;
    m_moreSpinner->setObjectName(QStringLiteral("moreSpinner"));
    auto *spinRow = new QHBoxLayout(m_moreSpinner);
    spinRow->setContentsMargins(12, 12, 12, 12);
    spinRow->addWidget(new ToolSpinner(20), 0, Qt::AlignHCenter);
    col->addWidget(m_moreSpinner);
    auto *state = new QWidget;
    m_stateCol = new QVBoxLayout(state);
    m_stateCol->setContentsMargins(0, 0, 0, 0);
    m_stateCol->setSpacing(0);
    col->addWidget(state);
    contentCol->addWidget(new Contained(column, 720));
    contentCol->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ActivityPage::_scrolled);

    m_reload.setSingleShot(true);
    // Each event restarts the timer, so a burst costs one request: events at 0, 300 and 600 ms
    // lead to a single load at 1300 ms.
    m_reload.setInterval(700);
    connect(&m_reload, &QTimer::timeout, this, [this] { detach(load(false)); });
    connect(&Chat::instance(), &Chat::events, this, &ActivityPage::_event);
    _redraw();
    detach(load(false));
}

ActivityPage::~ActivityPage()
{
    // Set first, because a QPointer to this page is not yet null while this destructor runs; the
    // coroutines and _redraw check the flag as well.
    m_disposed = true;
    m_reload.stop();
    disconnect(&Chat::instance(), nullptr, this, nullptr);
}

bool ActivityPage::_alive() const { return !m_disposed; }

void ActivityPage::_event(const QJsonObject &event)
{
    if (Json::str(event, u"event") != u"activity:unread")
        return;
    // With nothing unread, or no count in the event, there is no new activity to fetch.
    if (Json::number(event, u"unread", 0) == 0)
        return;
    m_reload.start();
}

void ActivityPage::_scrolled()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Asks for the next page shortly before the end: with a maximum of 2000 it starts at 1701.
    // Scrolling fires this many times, and m_loading holds back the repeats.
    if (m_more && !m_loading && bar->value() > bar->maximum() - 300)
        detach(load(true));
}

QCoro::Task<void> ActivityPage::load(bool next)
{
    // A next page needs the last row for its cursor and gives way to a running load. A fresh load
    // is not refused and overtakes whatever is under way.
    if (next && (m_loading || m_items.isEmpty()))
        co_return;
    QPointer<ActivityPage> self(this);
    // A fresh load takes a new number and a next page borrows the current one. If a next page
    // starts at 3 and a refresh raises m_fresh to 4, the late page sees 3 != 4 and leaves both the
    // list and m_loading to load 4.
    const int fresh = next ? m_fresh : ++m_fresh;
    m_loading = true;
    _redraw();
    std::exception_ptr failure;
    try {
        QJsonObject query;
        // The page is asked for by the "at" of the last row held, so the rows must stay in the
        // order the service sent them.
        if (next)
            query = Json::kv("before", m_items.last().value(u"at"));
        auto t = Api::get(QStringLiteral("/activity"), query);
        const QJsonValue reply = co_await std::move(t);
        if (!self || m_disposed)
            co_return;
        // A next page begun before the latest fresh load belongs to a list that is gone.
        if (fresh != m_fresh)
            co_return;
        const QJsonObject r = reply.toObject();
        // Read before the old rows are cleared, so a malformed reply throws here and leaves the
        // shown list as it was.
        const QList<QJsonObject> rows = actMaps(r.value(u"rows"));
        if (!next)
            m_items.clear();
        // Pages can overlap and _extent caches heights by id, so each id is kept once, first come
        // first served. With 9, 8, 7 held, a reply of 7, 6 adds only 6.
        QSet<QString> held;
        for (const QJsonObject &it : m_items)
            held.insert(ChatView::idText(it.value(u"id")));
        for (const QJsonObject &it : rows) {
            const QString id = ChatView::idText(it.value(u"id"));
            if (held.contains(id))
                continue;
            held.insert(id);
            m_items << it;
        }
        m_more = Json::isTrue(r, u"more");
        // The rows appear before the service is told they were seen. That call does not alter
        // m_items, so dot and tint stay until a later load.
        _redraw();
        if (!next) {
            bool unseen = false;
            for (const QJsonObject &it : rows)
                unseen = unseen || !Json::isTrue(it, u"seen");
            if (unseen) {
                // Sent only after a fresh load that holds something unseen. m_loading stays true
                // meanwhile, so no next page starts until this is answered.
                auto seen = Api::post(QStringLiteral("/activity/seen"));
                const QJsonValue s = co_await std::move(seen);
                if (!self || m_disposed)
                    co_return;
                // Assigning the shared counter is what updates the entry's pill. A reply that is
                // not a map counts as 0.
                Chat::instance().activity = int(s.isObject() ? Json::integer(s.toObject(), u"unread", 0) : 0);
            }
        }
    } catch (...) {
        // Kept for later because the page may be gone by now; it has to be checked before any
        // member is used.
        failure = std::current_exception();
    }
    if (!self || m_disposed)
        co_return;
    // The error is shown only when there are no rows to look at; otherwise the list stays and the
    // failure passes silently.
    if (failure && m_items.isEmpty())
        Message::error(this, failure);
    // Only a load that still carries the current number may release m_loading. An older one that
    // fails late must not unlock paging while the newer one runs.
    if (fresh == m_fresh) {
        m_loading = false;
        _redraw();
    }
}

QCoro::Task<void> ActivityPage::follow(QJsonObject item)
{
    QPointer<ActivityPage> self(this);
    const QJsonObject actor = Json::map(item, u"actor");
    const QString actorId = ChatView::idText(actor.value(u"id"));
    // The tap asks for the opposite of the state the row was showing.
    const bool on = !Json::isTrue(item, u"isFollowing");
    auto call = Follow::set(actorId, on);
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<std::optional<QJsonObject>> reply = co_await std::move(guarded);
    // Nothing when the call failed, or when a call for this member still ran (the tap is ignored).
    if (!reply || !*reply || !self || m_disposed)
        co_return;
    // The service's answer decides, not the state asked for.
    const bool following = Json::isTrue(**reply, u"isFollowing");
    // The same member can stand in several FOLLOW rows, so all of them change. The altered maps no
    // longer equal the bound ones, which makes the redraw rebind and measure those rows again.
    for (QJsonObject &it : m_items)
        if (Json::str(it, u"type") == u"FOLLOW" && ChatView::idText(Json::map(it, u"actor").value(u"id")) == actorId)
            it.insert(QStringLiteral("isFollowing"), following);
    _redraw();
}

QCoro::Task<void> ActivityPage::open(QJsonObject item)
{
    const QJsonObject actor = Json::map(item, u"actor");
    const QJsonValue video = item.value(u"video");
    // Without a video map the id stays empty, and openActivity then opens nothing for a like or
    // comment.
    const QString videoId = video.isObject() ? ChatView::idText(video.toObject().value(u"id")) : QString();
    auto opened = openActivity(this, nonEmpty(ChatView::idText(item.value(u"commentId"))),
                               nonEmpty(Json::str(item, u"type")), nonEmpty(ChatView::idText(actor.value(u"username"))),
                               nonEmpty(videoId));
    co_await std::move(opened);
}

void ActivityPage::profile(const QJsonObject &item)
{
    const QString username = ChatView::idText(Json::map(item, u"actor").value(u"username"));
    if (username.isEmpty())
        return;
    if (Navigator *nav = Navigator::ofOrRoot(this))
        nav->push(new UserProfile(username));
}

int ActivityPage::_extent(int i)
{
    const QJsonObject &item = m_items[i];
    const int width = m_list->width();
    // A height is reused only while both width and content match. An activity measured at 720 is
    // measured again at 400, or when its isFollowing changes.
    Measured &m = m_heights[ChatView::idText(item.value(u"id"))];
    if (m.width != width || m.item != item) {
        m_ruler->setItem(item);
        // heightForWidth gives no positive value when the layout's height does not depend on its
        // width; the size hint then stands in.
        const int h = m_ruler->heightForWidth(width);
        m = {item, width, h > 0 ? h : m_ruler->sizeHint().height()};
    }
    return m.height;
}

// Brings the list, the spinner and the state area in line with m_items, m_more and m_loading, and
// so must run after any of them changes. The state area is rebuilt from nothing each time.
void ActivityPage::_redraw()
{
    if (m_disposed)
        return;
    while (QLayoutItem *item = m_stateCol->takeAt(0)) {
        // takeAt hands over the item but not its widget, so both are deleted; a spacing item has
        // no widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    // An empty list has no use for measured heights, so the cache is dropped with the rows.
    if (m_items.isEmpty())
        m_heights.clear();
    m_list->refresh();
    // Stands below the rows as long as more can be fetched, not only during a request, so it is
    // already there when the scroll reaches the end.
    m_moreSpinner->setVisible(!m_items.isEmpty() && m_more);
    if (m_items.isEmpty() && m_loading) {
        m_stateCol->addSpacing(40);
        m_stateCol->addWidget(new ToolSpinner(28), 0, Qt::AlignHCenter);
    } else if (m_items.isEmpty()) {
        auto *empty = new EmptyState({.icon = Icons::bell,
                                      .title = I18n::t(QStringLiteral("Nenhuma atividade ainda")),
                                      .text = I18n::t(QStringLiteral("Quando curtirem ou comentarem seus vídeos, ou começarem a seguir você, aparece aqui."))});
        empty->setObjectName(QStringLiteral("activityEmpty"));
        m_stateCol->addSpacing(24);
        m_stateCol->addWidget(empty);
    }
    emit redrawn();
}

QList<ActivityRow *> ActivityPage::rows() const
{
    QList<ActivityRow *> out;
    // The cast holds because the list's make callback creates nothing but ActivityRow.
    for (QWidget *w : m_list->shown())
        out << static_cast<ActivityRow *>(w);
    return out;
}

void ActivityPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}

// ---- Entry

ActivityEntry::ActivityEntry(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("ActivityEntry"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(76);
    connect(&Chat::instance().activity, &Counter::changed, this, qOverload<>(&QWidget::update));
}

// Empty for 0 or less, which makes paintEvent draw the chevron instead. 99 reads "99" and 100
// reads "99+".
QString ActivityEntry::pill() const
{
    const int n = Chat::instance().activity.value();
    if (n <= 0)
        return {};
    return n > 99 ? QStringLiteral("99+") : QString::number(n);
}

void ActivityEntry::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const QRectF circle(16, (height() - 52) / 2.0, 52, 52);
    p.setPen(Qt::NoPen);
    p.setBrush(ZomlyPalette::brandGradient.over(circle));
    p.drawEllipse(circle);
    Ui::paintIcon(p, circle, Icons::bell, Qt::white, 26);
    const double left = circle.right() + 12;
    const QString count = pill();
    // The right edge moves in past whatever is drawn there, and the texts get the rest. At a width
    // of 360, left is 80 and right starts at 344; the chevron brings it to 312, a pill of the
    // minimum width to 314.
    double right = width() - 16;
    if (count.isEmpty()) {
        Ui::paintIcon(p, QRectF(right - 24, (height() - 24) / 2.0, 24, 24), kActChevron, pal.dim, 24);
        right -= 32;
    } else {
        const QFont f = ZomlyTheme::font(12, 700);
        // The minimum width equals the height of 22, so a single digit sits in a circle and longer
        // counts stretch it into a pill.
        const double w = std::max(22.0, QFontMetricsF(f).horizontalAdvance(count) + 14);
        const QRectF box(right - w, (height() - 22) / 2.0, w, 22);
        p.setBrush(kActAlarm);
        p.drawRoundedRect(box, 11, 11);
        Ui::paintText(p, box, count, f, Qt::white, Qt::AlignCenter);
        right = box.left() - 8;
    }
    // The two lines meet around the middle: at the fixed height of 76 they start at 17 and 39,
    // each 20 high.
    Ui::paintText(p, QRectF(left, height() / 2.0 - 21, right - left, 20), I18n::t(QStringLiteral("Atividades")),
                  ZomlyTheme::font(15, 800), pal.text);
    Ui::paintText(p, QRectF(left, height() / 2.0 + 1, right - left, 20),
                  I18n::t(QStringLiteral("Curtidas, comentários e novos seguidores")), ZomlyTheme::font(13), pal.muted);
}

void ActivityEntry::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    // The widget is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures would die with the lambda at the end of this statement,
    // long before the page closes.
    [](QWidget *context) -> QCoro::Task<void> {
        Navigator *nav = Navigator::ofOrRoot(context);
        if (!nav)
            co_return;
        auto pushed = nav->pushForResult(new ActivityPage);
        co_await std::move(pushed);
        // Runs once the awaited push has finished, to bring the shared counters up to date after
        // the visit.
        detach(Chat::refresh());
    }(this);
}
