/*
 * Shows videos and live rooms one page at a time and extends the list as its end comes near.
 * load() starts a tab over, while loadMore() adds a page or, once the videos have run out, a new
 * lap of the same tab; both fill the list through _append(), which mixes the lives in among the
 * videos. Keys, wheel, trackpad, buttons and drags turn pages through go(), which hands over to
 * changed(), _showPages() and the animated _placePages(). _rebuild() derives the widgets around
 * the pages from the state: m_items unset means loading, an empty list means nothing to show, and
 * otherwise m_index is the current page. Replies are checked against m_loadSeq, because a newer
 * load() may have replaced the list while they were under way.
 */
#include "activity/videos/HomeFeed.h"

#include "Navigator.h"
#include "activity/discover/Discover.h"
#include "activity/live/LivePage.h"
#include "activity/live/LiveRoom.h"
#include "activity/videos/BothReads.h"
#include "activity/videos/FeedParts.h"
#include <QHBoxLayout>
#include "component/LiveParts/LiveFocus.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "component/VideoControls/VideoClock.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/VideoCache.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace {

constexpr Icon searchIcon = 0xe8b6;
constexpr Icon upIcon = 0xe5d8;
constexpr Icon downIcon = 0xe5db;

QCoro::Task<QJsonValue> feedGet(QString path, QJsonObject query)
{
    // When the fetch hook is set it answers in place of Api::get, with the same path and query.
    if (HomeFeed::fetch) {
        auto t = HomeFeed::fetch(path, query);
        QJsonValue v = co_await std::move(t);
        co_return v;
    }
    auto t = Api::get(path, query);
    QJsonValue v = co_await std::move(t);
    co_return v;
}

// Both reads of a load or a lap, sent together.
QCoro::Task<std::pair<QJsonValue, QJsonValue>> feedAndLives(QString tab)
{
    // The same query goes to both paths, so the lives belong to the tab the videos are read for.
    const QJsonObject query{{"tab", tab}};
    auto feed = feedGet(QStringLiteral("/video/feed"), query);
    auto lives = feedGet(QStringLiteral("/live"), query);
    auto both = bothReads(std::move(feed), std::move(lives));
    const std::pair<QJsonValue, QJsonValue> replies = co_await std::move(both);
    co_return replies;
}

// Opens the live as a page of its own and stays suspended until that page gives its result.
// Without a navigator it finishes at once, and enterLive() then simply wakes the feed again.
QCoro::Task<void> pushLive(QWidget *context, QJsonObject live)
{
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav)
        co_return;
    auto *page = new LivePage(VideoFeedItem::idText(live.value(u"id")), live.toVariantMap(), false);
    auto t = nav->pushForResult(page);
    co_await std::move(t);
}

// Reads how many videos go between two lives. A missing or null value gives 5, 7.9 gives 7, 0
// gives 1 and 250 gives 100. A value that is not a number throws, which load() turns into the
// empty state with an error message.
int liveEveryOf(const QJsonObject &reply)
{
    const QJsonValue v = reply.value(u"liveEvery");
    if (v.isUndefined() || v.isNull())
        return 5;
    const std::optional<double> n = Json::number(v);
    if (!n)
        throw std::runtime_error("liveEvery is not a number");
    // The clamp works on the double, so a huge number is cut to 100 before the conversion to int
    // could overflow.
    return int(std::clamp(std::trunc(*n), 1.0, 100.0));
}

// One generator, seeded at first use and shared by the shuffles. It has no lock, so calls must
// stay on one thread.
std::mt19937 &rng()
{
    static std::mt19937 g{std::random_device{}()};
    return g;
}

} // namespace

// Gives a string id and an integer id the same text, so that "7" and 7 compare equal. Any other
// value gives an empty string.
QString VideoFeedItem::idText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (const std::optional<qint64> n = Json::integer(v))
        return QString::number(*n);
    return {};
}

// Identifies the content whatever lap it is in. The prefix keeps a live and a video with the same
// number apart: "l:7" and "v:7".
QString VideoFeedItem::id(const FeedItem &item)
{
    if (item.live)
        return QStringLiteral("l:") + idText(item.liveRec.value(u"id"));
    return QStringLiteral("v:") + (item.video ? idText(item.video->value(u"id")) : QString());
}

// Identifies one appearance in the feed, and is the key of its view in m_pages. Video 7 of lap 1
// is "v:1:7", so when it comes round again in lap 2 it gets a view of its own.
QString VideoFeedItem::key(const FeedItem &item)
{
    // Drops the two characters of the prefix, "v:" or "l:"; the lap goes in between below.
    const QString rest = id(item).mid(2);
    return (item.live ? QStringLiteral("l:") : QStringLiteral("v:")) + QString::number(item.lap) + u':' + rest;
}

// ---- State

HomeFeed::HomeFeed(bool active, QWidget *parent) : UiView(parent), m_active(active)
{
    setObjectName(QStringLiteral("HomeFeed"));
    setProperty("zomly.brightness", QStringLiteral("dark"));
    m_stage = new QWidget(this);
    m_stage->setObjectName(QStringLiteral("feedStage"));
    // The stage takes the focus itself, because the event filter handles key presses only when
    // they arrive at the stage.
    m_stage->setFocusPolicy(Qt::StrongFocus);
    m_stage->setAccessibleName(QStringLiteral("feed"));
    m_pagesBox = new QWidget(m_stage);
    m_pagesBox->setObjectName(QStringLiteral("feedPages"));
    m_spinner = new ToolSpinner(32, m_stage);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("feedHeader"));
    auto *logo = new ZomlyLogo(26, true, m_header);
    m_tabFollowing = new FeedTopTab(I18n::t(QStringLiteral("Seguindo")), false, [this] { select(QStringLiteral("following")); }, m_header);
    m_tabFollowing->setObjectName(QStringLiteral("feedTabFollowing"));
    m_tabForYou = new FeedTopTab(I18n::t(QStringLiteral("Para você")), true, [this] { select(QStringLiteral("foryou")); }, m_header);
    m_tabForYou->setObjectName(QStringLiteral("feedTabForYou"));
    auto *search = new IconButton(searchIcon, [this] {
        if (Navigator *nav = Navigator::ofOrRoot(this))
            nav->push(new SearchPage);
    }, 24, QColor(Qt::white), m_header);
    search->setObjectName(QStringLiteral("feedSearch"));
    search->setToolTip(I18n::t(QStringLiteral("Buscar")));
    search->setAccessibleName(I18n::t(QStringLiteral("Buscar")));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(14, 8, 8, 0);
    row->addWidget(logo, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_tabFollowing);
    row->addSpacing(18);
    row->addWidget(m_tabForYou);
    row->addStretch(1);
    row->addWidget(search, 0, Qt::AlignVCenter);

    m_pill = new FeedTabsPill(m_tab, [this](const QString &t) { select(t); }, m_stage);
    m_pill->setObjectName(QStringLiteral("feedTabsPill"));
    m_up = new FeedPagerButton(upIcon, I18n::t(QStringLiteral("Anterior (↑)")), m_stage);
    m_up->setObjectName(QStringLiteral("feedPrevious"));
    m_down = new FeedPagerButton(downIcon, I18n::t(QStringLiteral("Próximo (↓)")), m_stage);
    m_down->setObjectName(QStringLiteral("feedNext"));
    m_hint = new FeedKeysHint(m_stage);
    m_hint->setObjectName(QStringLiteral("feedKeysHint"));

    m_move = new QVariantAnimation(this);
    m_move->setDuration(goMs);
    m_move->setEasingCurve(QEasingCurve::OutCubic);
    // The animated value is the progress of a page move from 0 to 1; go() sets these ends.
    connect(m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _placePages(v.toDouble()); });
    // Reached only when a move runs to its end. Stopping it halfway does not emit finished, which
    // is why the callers of stop() reset m_moveFrom themselves.
    connect(m_move, &QVariantAnimation::finished, this, [this] {
        m_moveFrom = -1;
        _placePages(0);
        _releaseOthers();
    });

    connect(&videosChanged(), &Counter::changed, this, [this] { _posted(); });
    connect(&homeAgain(), &Counter::changed, this, [this] { _again(); });
    connect(&videoClean(), &Flag::changed, this, [this] {
        if (Ui::mounted(this))
            _rebuild();
    });
    connect(&videoTheater(), &Flag::changed, this, [this] { _rebuild(); });
    connect(&LiveFocus::instance(), &LiveFocus::insideChanged, this, [this] { _rebuild(); });
    // Application-wide: keys and wheel reach the filter at every widget they pass on the way up to the stage.
    qApp->installEventFilter(this);
    // m_items is still unset here, so this first build shows the spinner.
    _rebuild();
    // From the event loop, so that the first answer finds the feed in its window.
    QTimer::singleShot(0, this, [this] {
        auto first = load();
        Q_UNUSED(first);
    });
}

HomeFeed::~HomeFeed()
{
    // Taken off first, so that events sent while the pages are torn down no longer reach the
    // filter.
    qApp->removeEventFilter(this);
    // The page views are deleted here, while the members of the feed still exist, rather than
    // later by the base class with its child widgets.
    for (const auto &p : std::as_const(m_pages))
        delete p.data();
}

// Pauses or resumes the current page along with the feed. The rebuild also queues _afterFrame(),
// which updates the shared notifiers for the new state.
void HomeFeed::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    _syncActive();
    _rebuild();
}

qint64 HomeFeed::_now() const { return VideoClock::current().nowMs(); }

// Choosing the tab that is already open is not ignored: it reloads that tab.
void HomeFeed::select(const QString &tab)
{
    if (tab != m_tab) {
        m_tab = tab;
        _rebuild();
    }
    auto t = load();
    Q_UNUSED(t);
}

// Starts the current tab over: clears the state of the lap, shows the spinner, then waits for
// videos and lives together. A failure ends in an empty list and a message, not in an endless
// spinner.
QCoro::Task<void> HomeFeed::load()
{
    // The feed can be destroyed during the wait, so self must be tested before any member is
    // touched after it.
    QPointer<HomeFeed> self(this);
    // Each load takes a new number. If load 1 is still waiting when load 2 starts, its reply finds
    // 1 != 2 and is dropped, and so is its error.
    const int seq = ++m_loadSeq;
    m_items.reset();
    m_skipIds.clear();
    m_shownCount = 0;
    m_lives.clear();
    m_nextLive = 0;
    m_sinceLive = 0;
    m_page = 1;
    m_more = true;
    m_lap = 0;
    _showPages(-1);
    _rebuild();
    try {
        auto both = feedAndLives(m_tab);
        const auto [feed, lives] = co_await std::move(both);
        if (!self || !Ui::mounted(this) || seq != m_loadSeq)
            co_return;
        if (!feed.isObject())
            throw std::runtime_error("feed reply is not a map");
        // The replies are fully parsed into locals first, so a malformed one throws before any of
        // it reaches the members.
        const int every = liveEveryOf(feed.toObject());
        QList<QJsonObject> liveRows = _rows(lives);
        QList<QJsonObject> videos = _rows(feed);
        m_liveEvery = every;
        m_lives = liveRows;
        // A plain shuffle is enough here: the list starts empty, so there is no previous item the
        // first video could repeat.
        std::shuffle(videos.begin(), videos.end(), rng());
        QList<FeedItemPtr> out;
        _append(out, videos);
        m_items = out;
        m_index = 0;
        // A move left over from the old list would have _showPages() keep the page it was leaving,
        // so it is ended first.
        m_move->stop();
        m_moveFrom = -1;
        _showPages(0);
        _rebuild();
        _preload(0);
        _ensureAhead();
    } catch (...) {
        if (!self || !Ui::mounted(this) || seq != m_loadSeq)
            co_return;
        // An empty list, not an unset one: unset would mean loading and keep the spinner turning.
        m_items = QList<FeedItemPtr>();
        m_index = 0;
        _showPages(-1);
        _rebuild();
        Message::error(this, std::current_exception());
    }
}

// Takes the rows out of a feed or live reply. Missing or null rows count as none; a wrong type at
// any level throws, so a half-read list is never returned.
QList<QJsonObject> HomeFeed::_rows(const QJsonValue &reply)
{
    if (!reply.isObject())
        throw std::runtime_error("reply is not a map");
    const QJsonValue rows = reply.toObject().value(u"rows");
    QList<QJsonObject> out;
    if (rows.isUndefined() || rows.isNull())
        return out;
    if (!rows.isArray())
        throw std::runtime_error("rows is not a list");
    for (const QJsonValue &r : rows.toArray()) {
        if (!r.isObject())
            throw std::runtime_error("row is not a map");
        out << r.toObject();
    }
    return out;
}

// Shuffles, then keeps the seam between two batches from showing the same thing twice running.
// With lastId "v:7" and a shuffled 7, 3, 9 the result is 3, 9, 7. A single row stays where it is,
// since there is nothing to swap it with.
void HomeFeed::_shuffle(QList<QJsonObject> &list, const QString &prefix, const std::optional<QString> &lastId)
{
    std::shuffle(list.begin(), list.end(), rng());
    if (list.size() >= 2 && lastId && *lastId == prefix + u':' + VideoFeedItem::idText(list.first().value(u"id")))
        list.append(list.takeFirst());
}

FeedItemPtr HomeFeed::_liveItem(const QJsonObject &live) const
{
    auto item = std::make_shared<FeedItem>();
    item->live = true;
    item->liveRec = live;
    // The lap is stamped on the item because m_lap moves on while older items are still in the
    // list.
    item->lap = m_lap;
    return item;
}

// Adds videos to the list and puts the next live after every m_liveEvery of them. With 5, twelve
// videos and three lives, lives follow the 5th and 10th video; the third waits until the lap ends
// and then goes at the tail.
void HomeFeed::_append(QList<FeedItemPtr> &out, const QList<QJsonObject> &videos)
{
    // loadMore() passes only the videos it has not placed yet, so this counts what is new, not
    // what the server sent. Fewer than lapEndBelow ends the lap, and the next loadMore() starts
    // another.
    const int n = int(videos.size());
    if (n < lapEndBelow)
        m_more = false;
    // A lap without any videos consists of its lives alone. m_nextLive is moved past them so that
    // they are not added again.
    if (n == 0 && m_shownCount == 0) {
        for (const QJsonObject &l : std::as_const(m_lives))
            out << _liveItem(l);
        m_nextLive = int(m_lives.size());
        return;
    }
    for (const QJsonObject &v : videos) {
        // The ids go into the query string, so their number is capped at maxSkip. Later videos are
        // not recorded here, and loadMore() also compares with the items still in the list.
        if (m_skipIds.size() < maxSkip)
            m_skipIds << VideoFeedItem::idText(v.value(u"id"));
        ++m_shownCount;
        auto item = std::make_shared<FeedItem>();
        item->video = std::make_shared<QJsonObject>(v);
        item->lap = m_lap;
        out << item;
        // The count is a member, not a local, so the spacing carries on across pages: three videos
        // at the end of one page and two at the start of the next make five.
        ++m_sinceLive;
        if (m_sinceLive >= m_liveEvery && m_nextLive < m_lives.size()) {
            out << _liveItem(m_lives[m_nextLive++]);
            m_sinceLive = 0;
        }
    }
    // While more videos may come, the remaining lives are held back to be spread among them.
    if (m_more)
        return;
    while (m_nextLive < m_lives.size())
        out << _liveItem(m_lives[m_nextLive++]);
}

// Asks for the next stretch of the lap. The following tab goes by page number, m_page being the
// last page received; otherwise the server is told which ids to leave out, as in "3,9,7".
QJsonObject HomeFeed::_query(bool) const
{
    QJsonObject q{{"tab", m_tab}};
    if (m_tab == u"following") {
        q.insert(QStringLiteral("page"), QString::number(m_page + 1));
    } else {
        q.insert(QStringLiteral("skip"), m_skipIds.join(u','));
    }
    return q;
}

// Extends the list by one page, or by a new lap once m_more is false. Only one runs at a time, and
// an unset or empty list is left to load().
QCoro::Task<void> HomeFeed::loadMore()
{
    if (m_loadingMore || !m_items || m_items->isEmpty())
        co_return;
    QPointer<HomeFeed> self(this);
    // The number is read but not raised: a load() makes this read stale, while this read never
    // makes a load() stale.
    const int seq = m_loadSeq;
    const qsizetype before = m_items->size();
    m_loadingMore = true;
    try {
        if (m_more) {
            auto t = feedGet(QStringLiteral("/video/feed"), _query(true));
            const QJsonValue reply = co_await std::move(t);
            if (!self || !Ui::mounted(this) || seq != m_loadSeq) {
                // The flag is cleared for a stale reply too; otherwise the list that replaced this
                // one could not be extended.
                if (self)
                    m_loadingMore = false;
                co_return;
            }
            QList<QJsonObject> rows = _rows(reply);
            // Counted only after the rows have parsed, so a failed read asks for the same page
            // again.
            ++m_page;
            // Placed in this lap: the ids the read skipped and the lap's videos still kept.
            QSet<QString> placed(m_skipIds.cbegin(), m_skipIds.cend());
            for (const FeedItemPtr &it : std::as_const(*m_items))
                if (it->lap == m_lap && !it->live && it->video)
                    placed.insert(VideoFeedItem::idText(it->video->value(u"id")));
            QList<QJsonObject> fresh;
            for (const QJsonObject &r : std::as_const(rows))
                if (!placed.contains(VideoFeedItem::idText(r.value(u"id"))))
                    fresh << r;
            std::optional<QString> lastId;
            if (!m_items->isEmpty())
                lastId = VideoFeedItem::id(*m_items->last());
            _shuffle(fresh, QStringLiteral("v"), lastId);
            _append(*m_items, fresh);
            _rebuild();
        } else {
            auto t = _nextLap();
            co_await std::move(t);
            // _nextLap() returns normally even if the feed was destroyed during its wait, so that
            // has to be tested again here.
            if (!self)
                co_return;
        }
    } catch (...) {
        // Dropped: the next page change tries again with the same page and lap.
    }
    if (!self)
        co_return;
    // Cleared before _ensureAhead(), which may call loadMore() again and would be turned away by
    // the flag.
    m_loadingMore = false;
    // Going on only when the list has grown keeps a server with nothing new from being asked over
    // and over.
    if (Ui::mounted(this) && seq == m_loadSeq && m_items && m_items->size() > before) {
        _showPages(m_index);
        _ensureAhead();
    }
}

// Reads the tab again from its first page and appends it to the list as a new lap. The pages
// already there stay, so the user scrolls on across the seam.
QCoro::Task<void> HomeFeed::_nextLap()
{
    QPointer<HomeFeed> self(this);
    const int seq = m_loadSeq;
    auto both = feedAndLives(m_tab);
    const auto [feed, lives] = co_await std::move(both);
    if (!self || !Ui::mounted(this) || seq != m_loadSeq || !m_items)
        co_return;
    std::optional<QString> lastId;
    if (!m_items->isEmpty())
        lastId = VideoFeedItem::id(*m_items->last());
    QList<QJsonObject> videos = _rows(feed);
    QList<QJsonObject> newLives = _rows(lives);
    _shuffle(videos, QStringLiteral("v"), lastId);
    // Matters when the new lap has no videos: its lives then come first and could repeat a live at
    // the end of the list.
    _shuffle(newLives, QStringLiteral("l"), lastId);
    // From here on nothing parses a reply, so a bad one leaves the old lap state intact for
    // another try. The new number must be set before _append(), which stamps it on the items.
    ++m_lap;
    m_skipIds.clear();
    m_shownCount = 0;
    m_lives = newLives;
    m_nextLive = 0;
    m_sinceLive = 0;
    m_page = 1;
    m_more = true;
    _append(*m_items, videos);
    _rebuild();
}

void HomeFeed::_ensureAhead()
{
    if (!Ui::mounted(this) || !m_items || m_items->isEmpty())
        return;
    // Counts the pages after the current one: 10 items at index 7 leave 2.
    if (m_items->size() - 1 - m_index < aheadPages) {
        auto t = loadMore();
        Q_UNUSED(t);
    }
}

// Makes page the current one. Trimming comes first because it shifts the indexes; from then on
// m_index is valid and the page argument may not be.
void HomeFeed::changed(int page)
{
    if (!m_items || page < 0 || page >= m_items->size())
        return;
    m_index = page;
    _trim();
    _showPages(m_index);
    _rebuild();
    _preload(m_index);
    if (m_index >= m_items->size() - aheadPages) {
        auto t = loadMore();
        Q_UNUSED(t);
    }
}

void HomeFeed::_trim()
{
    // Past the kept pages the oldest ones go, never the current one; a view of them is released with the move.
    const int over = int(m_items->size()) - keptPages;
    // Limited to m_index, so only pages before the current one go. With 3 too many at index 2, two
    // are dropped and the current page becomes index 0.
    const int drop = std::min(over, m_index);
    if (drop <= 0)
        return;
    m_items->remove(0, drop);
    m_index -= drop;
    // Shifted along because _placePages() compares it with m_index for the direction. Moving from
    // 4 to 3 with 3 dropped becomes 1 to 0, still upwards; moving from 2 to 3 becomes 0 to 0,
    // which counts as downwards.
    if (m_moveFrom >= 0)
        m_moveFrom = std::max(0, m_moveFrom - drop);
}

// Fetches the next two videos after page i ahead of time, passing over lives. A video without a
// url still counts as one of the two.
void HomeFeed::_preload(int i)
{
    if (!m_items)
        return;
    int n = 0;
    for (int k = i + 1; k < m_items->size() && n < 2; ++k) {
        const FeedItem &it = *(*m_items)[k];
        if (it.live || !it.video)
            continue;
        ++n;
        const QString url = Json::str(*it.video, u"url");
        if (url.isEmpty())
            continue;
        if (preloader)
            preloader(url);
        else {
            auto t = VideoCache::preload(url);
            Q_UNUSED(t);
        }
    }
}

// Takes an item out together with its repeats further down, from later laps. Views pass themselves
// here through their callbacks, and an item no longer in the list removes nothing.
void HomeFeed::remove(const FeedItemPtr &item)
{
    if (!m_items || !Ui::mounted(this))
        return;
    const qsizetype at = m_items->indexOf(item);
    if (at >= 0) {
        const QString id = VideoFeedItem::id(*item);
        // Runs from the end, so a removal does not shift the indexes still to be visited, nor the
        // one in at.
        for (qsizetype k = m_items->size() - 1; k > at; --k)
            if (VideoFeedItem::id(*(*m_items)[k]) == id)
                m_items->removeAt(k);
        m_items->removeAt(at);
    }
    // Removing the last page steps back to the one before it; an empty list goes back to index 0.
    if (m_index >= m_items->size())
        m_index = m_items->isEmpty() ? 0 : int(m_items->size()) - 1;
    m_move->stop();
    m_moveFrom = -1;
    _showPages(m_items->isEmpty() ? -1 : m_index);
    _rebuild();
}

// Opens a live from the feed. m_entering keeps the pages behind it inactive until it closes; then
// the current page resumes and the stage gets the focus back, so that keys work at once.
QCoro::Task<void> HomeFeed::enterLive(QJsonObject live)
{
    QPointer<HomeFeed> self(this);
    m_entering = true;
    _syncActive();
    _rebuild();
    auto open = openLive ? openLive(this, live) : pushLive(this, live);
    co_await std::move(open);
    if (!self || !Ui::mounted(this))
        co_return;
    m_entering = false;
    _syncActive();
    _rebuild();
    m_stage->setFocus(Qt::OtherFocusReason);
}

// Reloads only when there is nothing on show, so new videos do not pull the page away from someone
// watching.
void HomeFeed::_posted()
{
    if (Ui::mounted(this) && (!m_items || m_items->isEmpty())) {
        auto t = load();
        Q_UNUSED(t);
    }
}

// Leaves theater mode and starts over. While the list is unset a load is already under way, so
// nothing is done.
void HomeFeed::_again()
{
    if (Ui::mounted(this) && m_items) {
        videoTheater().set(false);
        auto t = load();
        Q_UNUSED(t);
    }
}

// Clean mode applies to videos only: on a live page, or with no page, the answer is false even
// while the flag is set.
bool HomeFeed::cleanNow() const
{
    if (!videoClean().value() || !m_items || m_items->isEmpty())
        return false;
    const int i = std::clamp(m_index, 0, int(m_items->size()) - 1);
    return !(*m_items)[i]->live;
}

// The panel needs the wide layout, enough width, an item to describe and theater mode off.
bool HomeFeed::sideShown() const
{
    return m_wide && !videoTheater().value() && width() >= sidePanelFrom && m_items && !m_items->isEmpty();
}

// ---- Pages

QWidget *HomeFeed::_item(int i, bool wide)
{
    // Returns the view kept for item i or makes it. The index is not checked here, so the caller
    // must know that it is in range.
    const FeedItemPtr item = (*m_items)[i];
    const QString key = VideoFeedItem::key(*item);
    if (QWidget *w = m_pages.value(key))
        return w;
    const bool active = m_active && i == m_index && !m_entering;
    QPointer<HomeFeed> self(this);
    // Held weakly, so the callback does not keep a dropped item alive and does nothing once the
    // item is gone.
    std::weak_ptr<FeedItem> weak = item;
    auto drop = [self, weak] {
        if (const FeedItemPtr it = weak.lock(); it && self)
            self->remove(it);
    };
    QWidget *view;
    if (item->live) {
        LiveRoomParams params;
        params.live = item->liveRec;
        params.active = active;
        params.preview = true;
        params.onGone = drop;
        if (wide) {
            const QJsonObject rec = item->liveRec;
            params.onTap = [self, rec] {
                if (self) {
                    auto t = self->enterLive(rec);
                    Q_UNUSED(t);
                }
            };
        }
        auto *room = new LiveRoom(params);
        // The wide layout wraps the room in a tile; on the phone the room is the page itself.
        view = wide ? static_cast<QWidget *>(new FeedWideLive(item->liveRec, room)) : room;
    } else {
        view = new VideoPost({.video = item->video, .active = active, .onRemoved = drop, .openComments = false});
    }
    // Giving a widget a parent hides it; _placePages() positions it and makes it visible.
    view->setParent(m_pagesBox);
    view->setProperty("zomly.feedKey", key);
    m_pages.insert(key, view);
    return view;
}

// A page is a video, a bare room or a tile around a room, so the room is looked for in that order.
static void setPageActive(QWidget *w, bool active)
{
    if (auto *post = qobject_cast<VideoPost *>(w)) {
        post->setActive(active);
        return;
    }
    LiveRoom *room = qobject_cast<LiveRoom *>(w);
    if (!room)
        room = w->findChild<LiveRoom *>(QString(), Qt::FindDirectChildrenOnly);
    if (!room)
        if (auto *tile = qobject_cast<FeedWideLive *>(w))
            room = tile->room();
    // Params are set again only on a real change, so the repeated calls from _syncActive() leave a
    // settled room alone.
    if (room && room->active() != active) {
        LiveRoomParams p = room->params();
        p.active = active;
        room->setParams(p);
    }
}

// At most one page is active, the one under m_currentKey. While the feed is inactive or a live is
// being opened, none is.
void HomeFeed::_syncActive()
{
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        if (QWidget *w = it.value())
            setPageActive(w, m_active && !m_entering && it.key() == m_currentKey);
}

// Makes page from the current one; -1 or an index out of range leaves no current page. The new
// view is made before the others are released.
void HomeFeed::_showPages(int from)
{
    m_currentKey.clear();
    if (from >= 0 && m_items && from < m_items->size()) {
        _item(from, m_wide);
        m_currentKey = VideoFeedItem::key(*(*m_items)[from]);
    }
    // A move keeps the page it leaves until it ends.
    if (m_moveFrom < 0)
        _releaseOthers();
    _syncActive();
    _placePages(m_move->state() == QAbstractAnimation::Running ? m_move->currentValue().toDouble() : 0);
}

void HomeFeed::_releaseOthers()
{
    // Only the current page keeps a view (and so a player); the others go after this frame.
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (it.key() == m_currentKey && it.value()) {
            ++it;
            continue;
        }
        // Silenced and hidden at once but deleted later, because the call can come from the view's
        // own callback, by way of remove().
        if (QWidget *w = it.value()) {
            setPageActive(w, false);
            w->hide();
            w->deleteLater();
        }
        it = m_pages.erase(it);
    }
}

int HomeFeed::pageViews() const
{
    int n = 0;
    for (const auto &p : m_pages)
        n += p ? 1 : 0;
    return n;
}

QWidget *HomeFeed::currentPage() const { return m_pages.value(m_currentKey); }

QString HomeFeed::probeText() const
{
    return QStringLiteral("%1/%2 %3").arg(m_index).arg(m_items ? m_items->size() : 0).arg(m_currentKey);
}

// Turns to page i with an animation. An index out of range is ignored, so callers pass m_index + 1
// or - 1 without checking.
void HomeFeed::go(int i)
{
    if (!m_items || i < 0 || i >= m_items->size() || m_currentKey.isEmpty() || i == m_index)
        return;
    const int from = m_index;
    m_move->stop();
    m_moveFrom = -1;
    // Drops the page a previous, interrupted move was still sliding out, so that no more than two
    // pages are in motion.
    _releaseOthers();
    // Must be set before changed(): with a negative value _showPages() would release the page
    // being left, and there would be nothing to slide out.
    m_moveFrom = from;
    m_move->setStartValue(0.0);
    m_move->setEndValue(1.0);
    changed(i);
    m_move->start();
}

// Places the pages for progress t. At height 800 and t 0.25, going down the list puts the new page
// at 600 and the old one at -200; going up gives -600 and 200.
void HomeFeed::_placePages(double t)
{
    const QRect box = m_pagesBox->rect();
    const int h = box.height();
    QWidget *cur = currentPage();
    // While a move runs the old page slides out and the new one in; once it ends only the current one stays.
    const bool moving = m_move->state() == QAbstractAnimation::Running && m_moveFrom >= 0;
    const int dir = moving && m_moveFrom > m_index ? -1 : 1;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        QWidget *w = it.value();
        if (!w)
            continue;
        int y;
        if (w == cur)
            y = moving ? int(std::lround(dir * h * (1 - t))) : int(std::lround(m_drag));
        else
            y = moving ? int(std::lround(-dir * h * t)) : h * 2;
        w->setGeometry(0, y, box.width(), h);
        w->setVisible(true);
    }
}

// ---- Layout

QRect HomeFeed::_pageRect() const { return m_pagesBox->rect(); }

// Sets the geometry from the current state without creating anything, so a plain resize can call
// it alone.
void HomeFeed::_place()
{
    const bool theater = videoTheater().value();
    QRect stage = rect();
    if (m_wide && !theater) {
        stage = rect().adjusted(14, 14, -14, -14);
        // Makes room for the side panel and a gap of 14 beside it.
        if (sideShown())
            stage.setRight(stage.right() - 14 - sidePanelWidth);
    }
    m_stage->setGeometry(stage);
    if (m_wide && !theater) {
        // The mask clips the child widgets to the rounded corners; paintEvent() draws the same
        // shape beneath, so the radius of 22 must match.
        QPainterPath path;
        path.addRoundedRect(QRectF(m_stage->rect()), 22, 22);
        m_stage->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        m_stage->clearMask();
    }
    m_pagesBox->setGeometry(m_stage->rect());
    m_spinner->move(m_stage->width() / 2 - 16, m_stage->height() / 2 - 16);
    if (m_empty)
        m_empty->setGeometry(m_stage->rect());
    m_header->setGeometry(0, 0, width(), 56);
    const QSize pill = m_pill->sizeHint();
    m_pill->setGeometry((m_stage->width() - pill.width()) / 2, 16, pill.width(), pill.height());
    const int bx = m_stage->width() - 18 - 44;
    // Two buttons of 44 and a gap of 14 make 102, and half of that is 44 + 7. In a stage 800 high
    // they start at 349 and 407, centred on 400.
    const int by = m_stage->height() / 2 - 44 - 7;
    m_up->setGeometry(bx, by, 44, 44);
    m_down->setGeometry(bx, by + 44 + 14, 44, 44);
    const QSize hint = m_hint->sizeHint();
    const int hw = std::min(hint.width(), m_stage->width() - 20);
    m_hint->setGeometry((m_stage->width() - hw) / 2, m_stage->height() - 10 - hint.height(), hw, hint.height());
    if (m_side)
        m_side->setGeometry(stage.right() + 1 + 14, stage.top(), sidePanelWidth, stage.height());
    _placePages(m_move->state() == QAbstractAnimation::Running ? m_move->currentValue().toDouble() : 0);
}

// Brings the widgets in line with the state, and may be called at any time after a change. Costly
// parts are remade only when what they depend on has changed.
void HomeFeed::_rebuild()
{
    const bool wide = isWideLayout(this);
    if (wide != m_wide) {
        // The live tile differs between the layouts: the pages are made again for the new one.
        m_wide = wide;
        for (const auto &p : std::as_const(m_pages))
            if (p) {
                setPageActive(p, false);
                p->deleteLater();
            }
        // Cleared first, or _item() would hand back the views made for the old layout.
        m_pages.clear();
        if (m_items && !m_items->isEmpty())
            _showPages(m_index);
    }
    const bool theater = videoTheater().value();
    const bool loading = !m_items;
    const bool empty = m_items && m_items->isEmpty();
    m_spinner->setVisible(loading);
    m_pagesBox->setVisible(!loading && !empty);

    // The empty state, per tab and per stage palette.
    const bool stageLight = wide && !stagePalette().isDark();
    const QString emptyFor = empty ? m_tab + (stageLight ? QStringLiteral("/light") : QStringLiteral("/dark")) : QString();
    // Tab and palette form one key, such as "following/dark". While it stays the same, repeated
    // rebuilds keep the same widget.
    if (emptyFor != m_emptyFor) {
        delete m_empty;
        m_empty = nullptr;
        m_emptyFor = emptyFor;
        if (empty) {
            m_empty = feedEmpty(m_tab, wide, [this] {
                auto t = load();
                Q_UNUSED(t);
            });
            m_empty->setParent(m_stage);
            m_empty->show();
        }
    }
    // Each raise() puts a widget above those raised before it, so the order of these calls is the
    // stacking order.
    m_spinner->raise();

    // Phone header: hidden while a preview was joined in place or clean mode applies.
    const bool clean = cleanNow();
    m_header->setVisible(!wide && !LiveFocus::inside() && !clean);
    static_cast<FeedTopTab *>(m_tabFollowing)->setSelected(m_tab == u"following");
    static_cast<FeedTopTab *>(m_tabForYou)->setSelected(m_tab == u"foryou");
    m_header->raise();

    const int count = m_items ? int(m_items->size()) : 0;
    static_cast<FeedTabsPill *>(m_pill)->setTab(m_tab);
    m_pill->setVisible(wide && !theater);
    m_pill->raise();
    const bool buttons = wide && !theater && count >= 2;
    auto *up = static_cast<FeedPagerButton *>(m_up);
    auto *down = static_cast<FeedPagerButton *>(m_down);
    // At either end of the list the button for that direction gets no action.
    up->setOnTap(m_index >= 1 ? std::function<void()>([this] { go(m_index - 1); }) : nullptr);
    down->setOnTap(m_index < count - 1 ? std::function<void()>([this] { go(m_index + 1); }) : nullptr);
    m_up->setVisible(buttons);
    m_down->setVisible(buttons);
    m_up->raise();
    m_down->raise();
    m_hint->setVisible(wide && !theater);
    m_hint->raise();

    // The side panel, made afresh for every item.
    const bool side = sideShown();
    // Compared by id, so rebuilds that stay on the same item keep their panel.
    const QString sideFor = side ? VideoFeedItem::id(*(*m_items)[std::clamp(m_index, 0, count - 1)]) : QString();
    if (sideFor != m_sideFor || (side && !m_side)) {
        delete m_side;
        m_side = nullptr;
        m_sideFor = sideFor;
        if (side) {
            const FeedItemPtr item = (*m_items)[std::clamp(m_index, 0, count - 1)];
            QPointer<HomeFeed> self(this);
            m_side = new FeedSidePanel(item, [self](const QJsonObject &live) {
                if (self) {
                    auto t = self->enterLive(live);
                    Q_UNUSED(t);
                }
            }, this);
            m_side->setObjectName(QStringLiteral("feedSidePanel"));
            m_side->show();
        }
    }
    _place();
    _afterFrame();
    update();
    emit rebuilt();
}

void HomeFeed::_afterFrame()
{
    // Several rebuilds in one turn of the event loop lead to one update. The state is read when
    // the timer fires, so the latest counts.
    if (m_frameQueued)
        return;
    m_frameQueued = true;
    // These notifiers have listeners that rebuild other views: never change them inside a build.
    QTimer::singleShot(0, this, [this] {
        m_frameQueued = false;
        if (!m_wide) {
            videoCleanShown().set(m_active && cleanNow());
        } else if (m_active) {
            // In the wide layout an inactive feed leaves the shared flag alone.
            videoCleanShown().set(false);
        }
        if (m_wide && m_active)
            videoSidePanel().set(sideShown());
        else if (m_active)
            videoSidePanel().set(false);
    });
}

void HomeFeed::resizeEvent(QResizeEvent *)
{
    // A full rebuild is needed only when the width crosses a limit that changes the layout or the
    // presence of the panel.
    if (isWideLayout(this) != m_wide || sideShown() != bool(m_side))
        _rebuild();
    else
        _place();
}

void HomeFeed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_wide || videoTheater().value()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    p.fillRect(rect(), pal.bg);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(stagePalette().isDark() ? QColor(Qt::black) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(m_stage->geometry()), 22, 22);
}

// ---- Input

bool HomeFeed::_key(QKeyEvent *e)
{
    if (e->type() == QEvent::KeyRelease)
        return false;
    const QString ch = e->text();
    if (e->key() == Qt::Key_Down || ch == u"j") {
        // At the end of the list go() does nothing, but the key still counts as handled.
        go(m_index + 1);
        return true;
    }
    if (e->key() == Qt::Key_Up || ch == u"k") {
        go(m_index - 1);
        return true;
    }
    // The player is offered the key before the feed's own Escape, so it can take Escape for itself
    // first.
    if (VideoScreen::handleKey(e))
        return true;
    if (e->key() == Qt::Key_Escape && videoTheater().value()) {
        videoTheater().set(false);
        return true;
    }
    return false;
}

bool HomeFeed::_wheel(QWheelEvent *e)
{
    // For navigateGapMs after a turn the wheel is swallowed, so one spin does not race through
    // several pages.
    if (_now() < m_navigateAfter)
        return true;
    // Qt counts a notch as 120 up; the feed reads pixels down, a notch being 100.
    const double amount = !e->pixelDelta().isNull() ? -e->pixelDelta().y() : -e->angleDelta().y() * 100.0 / 120.0;
    if (std::abs(amount) < wheelStep)
        return true;
    m_navigateAfter = _now() + navigateGapMs;
    go(amount > 0 ? m_index + 1 : m_index - 1);
    return true;
}

// Turns pages by trackpad scrolling. False lets the event go on to others, which happens for a
// scale more than 0.01 away from 1 and while the video is zoomed.
bool HomeFeed::_pan(double dy, double scale)
{
    if (std::abs(scale - 1) > 0.01)
        return false;
    if (VideoScreen::zoomedNow())
        return false;
    // Small steps add up until they reach panStep, unlike in _wheel(), where each event stands
    // alone.
    m_panTotal += dy;
    if (std::abs(m_panTotal) < panStep)
        return true;
    // The sum is kept during the gap, so a scroll that goes on turns the page with its first event
    // afterwards.
    if (_now() < m_navigateAfter)
        return true;
    m_navigateAfter = _now() + navigateGapMs;
    const bool down = m_panTotal >= 0;
    m_panTotal = 0;
    // The page follows the fingers: moving down brings back the previous page, moving up the next.
    go(down ? m_index - 1 : m_index + 1);
    return true;
}

static bool within(const QObject *o, const QWidget *box)
{
    const auto *w = qobject_cast<const QWidget *>(o);
    return w && (w == box || box->isAncestorOf(w));
}

// Sees the events of the whole application, so it first narrows them down: keys, wheel and
// gestures at the stage in the wide layout, mouse events anywhere inside the stage. Returning true
// stops the event there.
bool HomeFeed::eventFilter(QObject *o, QEvent *e)
{
    const QEvent::Type type = e->type();
    if (o == m_stage && m_wide) {
        if (type == QEvent::KeyPress)
            return _key(static_cast<QKeyEvent *>(e));
        if (type == QEvent::Wheel) {
            auto *w = static_cast<QWheelEvent *>(e);
            if (w->phase() == Qt::ScrollBegin) {
                // What remained of an earlier scroll must not count towards the new one.
                m_panTotal = 0;
                return true;
            }
            if (w->phase() == Qt::ScrollUpdate)
                return _pan(w->pixelDelta().y());
            // Momentum is swallowed, so pages turn only while the fingers are scrolling.
            if (w->phase() == Qt::ScrollEnd || w->phase() == Qt::ScrollMomentum)
                return true;
            return _wheel(w);
        }
        if (type == QEvent::NativeGesture) {
            auto *g = static_cast<QNativeGestureEvent *>(e);
            if (g->gestureType() == Qt::ZoomNativeGesture)
                return _pan(0, 1 + g->value());
        }
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    if (!within(o, m_stage) || !isVisible())
        return false;
    auto *me = static_cast<QMouseEvent *>(e);
    if (m_wide) {
        // A click takes the focus for the page keys, unless something inside the stage already has
        // it, such as a text field.
        if (type == QEvent::MouseButtonPress && !m_stage->hasFocus() && !m_stage->isAncestorOf(QApplication::focusWidget()))
            m_stage->setFocus(Qt::MouseFocusReason);
        return false;
    }
    // Phone: a vertical drag of the page moves the pager; a pull down on the first page reloads.
    const QPoint at = m_stage->mapFromGlobal(me->globalPosition().toPoint());
    // The press is only noted and passed on, so a plain tap still reaches the widget under it.
    if (type == QEvent::MouseButtonPress) {
        m_press = at;
        m_dragging = false;
        return false;
    }
    if (!m_press)
        return false;
    const int dy = at.y() - m_press->y();
    if (type == QEvent::MouseMove) {
        // A drag starts after 14 pixels and only if it is at least as tall as it is wide: 15 down
        // and 5 across starts one, 15 down and 20 across does not.
        if (!m_dragging && (feedLocked().value() || std::abs(dy) < 14 || std::abs(dy) < std::abs(at.x() - m_press->x())))
            return false;
        if (!m_items || m_items->isEmpty() || feedLocked().value())
            return false;
        m_dragging = true;
        // _placePages() reads this offset and moves the current page along with the finger.
        m_drag = dy;
        _placePages(0);
        return true;
    }
    // Release.
    const bool dragged = m_dragging;
    m_press.reset();
    m_dragging = false;
    // Without a drag the release goes on to the widget, which completes the tap.
    if (!dragged)
        return false;
    const int h = std::max(1, m_stage->height());
    // Cleared before go(), which places the pages and would otherwise still add the offset of the
    // finger.
    m_drag = 0;
    // A sixth of the height turns the page: at 720, more than 120 up goes on and more than 120
    // down goes back. On the first page, more than 80 down reloads. Anything less lets the page
    // snap back.
    if (dy < -h / 6 && m_items && m_index + 1 < m_items->size())
        go(m_index + 1);
    else if (dy > h / 6 && m_index > 0)
        go(m_index - 1);
    else if (dy > 80 && m_index == 0) {
        auto t = load();
        Q_UNUSED(t);
    } else
        _placePages(0);
    return true;
}
