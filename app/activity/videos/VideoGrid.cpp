/*
 * Shows a member's videos as a grid of tiles and plays them in a full-size viewer that pages up
 * and down. The grid loads records from the server, keeps them in m_rows and lays them over its
 * tiles in _rebuild(). A tap hands the finished videos to a new viewer, and the grid reloads once
 * that viewer is done. In the viewer, go() starts a slide, _land() makes its target current and
 * _show() activates that page. Anything that relies on the current index first calls _settle(), so
 * no slide is left half way.
 */
#include "activity/videos/VideoGrid.h"

#include "Navigator.h"
#include "activity/videos/NewVideo.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Field.h"
#include "component/VideoControls/VideoClock.h"
#include "component/VideoControls/VideoState.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"
#include "util/VideoCache.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace {
bool isReady(const QJsonObject &v) { return Json::str(v, u"status") == QLatin1String("READY"); }
bool isProcessing(const QJsonObject &v) { return Json::str(v, u"status") == QLatin1String("PROCESSING"); }
// One text form for ids that arrive as numbers or as strings, so they can be compared and can key
// the viewer's pages. A value that is neither gives an empty text.
QString videoIdText(const QJsonValue &v)
{
    if (const auto n = Json::integerOrText(v))
        return QString::number(*n);
    return v.toString();
}
} // namespace

// ---- Opening one video

QCoro::Task<void> openVideo(QWidget *context, QString id, bool openComments, std::optional<QString> commentId)
{
    QPointer<QWidget> ctx(context);
    auto fetch = Api::getOne(QStringLiteral("/video/"), id);
    auto guarded = Message::guard(context, std::move(fetch));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    // There is nothing to open without a reply, and the context may have been destroyed during the
    // request.
    if (!reply || !ctx)
        co_return;
    Navigator *nav = Navigator::ofOrRoot(ctx);
    if (!nav)
        co_return;
    QList<QJsonObject> one;
    one << reply->toObject();
    auto shown = nav->pushForResult(new VideoViewer(one, 0, openComments, commentId));
    co_await std::move(shown);
}

// ---- Grid tile

GridTile::GridTile(QJsonObject video, std::function<void()> onOpen, QWidget *parent)
    : UiView(parent), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("gridTile"));
    m_spinner = new ToolSpinner(18, this);
    // The spinner lies over the tile and would otherwise take the mouse events meant for it.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    setVideo(std::move(video));
}

bool GridTile::ready() const { return isReady(m_video); }

void GridTile::setVideo(QJsonObject video)
{
    m_video = std::move(video);
    // A view count that is missing or not a number is read out as 0, the same as it is painted.
    setAccessibleName(ready() ? Format::compact(m_video.value(u"views").isDouble() ? m_video.value(u"views") : QJsonValue(0))
                              : I18n::t(QStringLiteral("Preparando...")));
    setCursor(ready() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_spinner->setVisible(!ready());
    m_cover.setUrl(Json::str(m_video, u"coverUrl"));
    update();
}

void GridTile::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    // This colour stands in until the cover has loaded, and stays if there is none.
    p.fillRect(rect(), pal.surface2);
    if (const QImage &cover = m_cover.image(); !cover.isNull())
        p.drawImage(VideoPost::fitRect(QSizeF(cover.size()), QRectF(rect()), true), cover);
    if (!ready()) {
        p.fillRect(rect(), QColor(0, 0, 0, 115));
        // Half of the spinner's 18 centres it sideways. It ends 4 above the middle, where the text
        // box begins.
        m_spinner->move(width() / 2 - 9, height() / 2 - 22);
        Ui::paintText(p, QRectF(0, height() / 2.0, width(), 24), I18n::t(QStringLiteral("Preparando...")),
                      ZomlyTheme::font(11, 600), Qt::white, Qt::AlignHCenter | Qt::AlignVCenter);
        return;
    }
    const QRectF line(6, height() - 24, width() - 12, 20);
    const QString views = Format::compact(m_video.value(u"views").isDouble() ? m_video.value(u"views") : QJsonValue(0));
    const QFont f = ZomlyTheme::font(11.5, 800);
    // The first pass draws icon and count in dark one pixel lower, the second in white on top,
    // which keeps them readable on a bright cover.
    for (int pass = 0; pass < 2; ++pass) {
        const QPointF o = pass == 0 ? QPointF(0, 1) : QPointF();
        const QColor c = pass == 0 ? QColor(0, 0, 0, 160) : QColor(Qt::white);
        Ui::paintIcon(p, QRectF(line.left() + o.x(), line.top() + o.y(), 16, line.height()), VideoIcons::play, c, 16);
        Ui::paintText(p, line.translated(18 + o.x(), o.y()), views, f, c);
    }
}

void GridTile::mouseReleaseEvent(QMouseEvent *e)
{
    // A tile still being prepared ignores taps; a release outside the tile cancels one.
    if (e->button() == Qt::LeftButton && ready() && rect().contains(e->position().toPoint()) && m_onOpen)
        m_onOpen();
}

// ---- Grid

VideoGrid::VideoGrid(QString memberId, bool own, QWidget *parent)
    : UiView(parent), m_memberId(std::move(memberId)), m_own(own)
{
    setObjectName(QStringLiteral("VideoGrid"));
    m_title = new SafeText(QString(), {}, this);
    m_count = new SafeText(QString(), {}, this);
    m_count->setObjectName(QStringLiteral("videoGridTotal"));
    m_wait = new ToolSpinner(28, this);
    m_empty = new QWidget(this);
    auto *emptyCol = new QVBoxLayout(m_empty);
    auto *icon = new UiView;
    icon->setFixedHeight(48);
    emptyCol->addWidget(new IconButton(VideoIcons::videos, {}, 40), 0, Qt::AlignHCenter);
    m_emptyText = new SafeText;
    m_emptyText->setObjectName(QStringLiteral("videoGridEmpty"));
    m_emptyText->setAlignment(Qt::AlignHCenter);
    m_emptyText->setWordWrap(true);
    emptyCol->addWidget(m_emptyText);
    delete icon;
    m_more = new GhostButton({.label = I18n::t(QStringLiteral("Ver mais")), .onTap = {}, .icon = VideoIcons::expand}, this);
    m_more->setObjectName(QStringLiteral("videoGridMore"));
    connect(&videosChanged(), &Counter::changed, this, [this] { load(); });
    // Run before the first load so that the grid shows its spinner while m_rows is still unset.
    _rebuild();
    load();
}

VideoGrid::~VideoGrid() { m_repollToken = 0; }

QList<QJsonObject> VideoGrid::readyRows(const QList<QJsonObject> &rows)
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : rows)
        if (isReady(r))
            out << r;
    return out;
}

// Compares ids rather than whole records, since a reload brings new copies whose counts may
// differ. Gives -1 when the video is not among the ready ones.
int VideoGrid::readyIndex(const QList<QJsonObject> &ready, const QJsonObject &video)
{
    const QString id = videoIdText(video.value(u"id"));
    for (int i = 0; i < ready.size(); ++i)
        if (videoIdText(ready[i].value(u"id")) == id)
            return i;
    return -1;
}

void VideoGrid::_repoll(bool on)
{
    // Clearing the token disarms a timer already under way: it still fires, but finds a token that
    // is not its own. Sequence numbers are not reused, so an old timer cannot pass for a new one,
    // and 0 means none is pending.
    m_repollToken = 0;
    if (!on)
        return;
    const int token = ++m_repollSeq;
    m_repollToken = token;
    QPointer<VideoGrid> self(this);
    VideoClock::current().after(this, repollMs, [self, token] {
        if (self && self->m_repollToken == token) {
            self->m_repollToken = 0;
            self->load();
        }
    });
}

QCoro::Task<void> VideoGrid::load()
{
    // Loads may overlap, for example a repoll and a change signal. The newest number wins, and
    // older replies or failures are dropped after their wait.
    const int seq = ++m_loadSeq;
    QPointer<VideoGrid> self(this);
    try {
        auto get = Api::get(QStringLiteral("/video/user/") + Api::seg(m_memberId));
        const QJsonValue reply = co_await std::move(get);
        if (!self || seq != m_loadSeq)
            co_return;
        const QJsonObject r = reply.toObject();
        // The reply replaces the whole list, including pages added by loadMore(), so the page
        // count starts again at 1.
        m_rows = Json::maps(Json::list(r, u"rows"));
        m_total = Json::integer(r, u"total");
        m_lastPage = 1;
        bool processing = false;
        for (const QJsonObject &row : *m_rows)
            processing = processing || isProcessing(row);
        // While a video of this reply is being processed the grid asks again after repollMs;
        // otherwise a pending repoll is cancelled.
        _repoll(processing);
    } catch (...) {
        if (!self || seq != m_loadSeq)
            co_return;
        // A failed reload keeps the rows already shown. A failed first load becomes an empty list,
        // which ends the spinner.
        if (!m_rows)
            m_rows = QList<QJsonObject>();
    }
    _rebuild();
    emit loaded();
}

QCoro::Task<void> VideoGrid::loadMore()
{
    // One further page at a time: a second call would request the same page and append its rows
    // twice.
    if (m_loadingMore)
        co_return;
    m_loadingMore = true;
    _rebuild();
    // Read without being raised, so fetching more does not cancel a reload, while a reload does
    // discard this page.
    const int seq = m_loadSeq;
    const int page = m_lastPage + 1;
    QPointer<VideoGrid> self(this);
    try {
        const QJsonObject query = Json::kv("page", QString::number(page));
        auto get = Api::get(QStringLiteral("/video/user/") + Api::seg(m_memberId), query);
        const QJsonValue reply = co_await std::move(get);
        // A reload that began meanwhile replaced the rows these would follow.
        if (self && seq == m_loadSeq && m_rows) {
            // The page number moves on after a reply has arrived, so a failed request is tried
            // again with the same page.
            m_lastPage = page;
            *m_rows += Json::maps(Json::list(reply.toObject(), u"rows"));
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    // Reached after a failure or a discarded reply too, or the button would stay without its tap
    // handler.
    m_loadingMore = false;
    _rebuild();
    emit loaded();
}

QCoro::Task<void> VideoGrid::open(QJsonObject video)
{
    if (!m_rows)
        co_return;
    // The viewer gets finished videos, so the index is looked up among those. With A ready, B
    // processing and C ready, tapping C opens index 1, not 2. A video that has since gone or is
    // not ready opens nothing.
    const QList<QJsonObject> ready = readyRows(*m_rows);
    const int index = readyIndex(ready, video);
    if (index < 0)
        co_return;
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!nav)
        co_return;
    QPointer<VideoGrid> self(this);
    auto shown = nav->pushForResult(new VideoViewer(ready, index));
    co_await std::move(shown);
    // Videos may have been removed or their counts changed while the viewer was up. The reload
    // shows the first page again.
    if (self) {
        auto again = load();
        co_await std::move(again);
    }
}

bool VideoGrid::moreShown() const { return m_rows && m_rows->size() < m_total; }

void VideoGrid::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setText(I18n::t(QStringLiteral("Vídeos")));
    m_title->setStyle(ZomlyTheme::display(18, pal.text));
    m_count->setText(m_total > 0 ? Format::compact(QJsonValue(m_total)) : QString());
    m_count->setStyle(ZomlyTheme::body(15, 700, pal.muted));
    m_count->setVisible(m_total > 0);
    m_wait->setVisible(!m_rows);
    const bool none = m_rows && m_rows->isEmpty();
    m_empty->setVisible(none);
    m_emptyText->setText(m_own ? I18n::t(QStringLiteral("Você ainda não postou vídeos. Toque no + para postar o primeiro."))
                               : I18n::t(QStringLiteral("Ainda não postou vídeos.")));
    m_emptyText->setStyle(ZomlyTheme::body(14, 500, pal.muted));
    const QList<QJsonObject> rows = m_rows.value_or(QList<QJsonObject>());
    // Tiles are reused by position: surplus ones go from the end, existing ones take the new
    // record and missing ones are created. A reload thus updates the tiles in place.
    while (m_tiles.size() > rows.size())
        delete m_tiles.takeLast();
    for (int i = 0; i < rows.size(); ++i) {
        if (i < m_tiles.size()) {
            m_tiles[i]->setVideo(rows[i]);
        } else {
            // Created without a handler because the handler needs the tile's own pointer.
            auto *tile = new GridTile(rows[i], {}, this);
            // The tile keeps its place while its record changes: open what it shows at the tap.
            tile->setOnOpen([this, tile] { open(tile->video()); });
            m_tiles << tile;
        }
    }
    m_more->setVisible(moreShown());
    // While a page is loading the button has no handler, which goes with the check in loadMore().
    m_more->setParams({.label = I18n::t(QStringLiteral("Ver mais")),
                       .onTap = m_loadingMore ? std::function<void()>() : std::function<void()>([this] { loadMore(); }),
                       .icon = VideoIcons::expand});
    updateGeometry();
    // New tiles are still hidden and without a place until this call.
    _place();
}

// Must use the same measures as _place(), or the last tiles or the button would be cut off: 40 for
// the title line, 9:16 cells, 12 above the button.
int VideoGrid::heightForWidth(int w) const
{
    int h = 40;
    if (!m_rows)
        return h + 60;
    if (m_rows->isEmpty())
        return h + m_empty->sizeHint().height() + 24;
    const double cell = (w - gap * (columns - 1)) / double(columns);
    // Rounds up to whole lines: with 3 columns, 7 videos would give (7 + 2) / 3 = 3 lines.
    const int lines = int((m_rows->size() + columns - 1) / columns);
    // Dividing by 0.5625 turns a width into a 9:16 height, so a cell 90 wide is 160 high.
    h += int(std::ceil(lines * cell / 0.5625 + (lines - 1) * gap));
    if (moreShown())
        h += 12 + GhostButton::kHeight;
    return h + 8;
}

QSize VideoGrid::sizeHint() const { return {360, heightForWidth(360)}; }

void VideoGrid::resizeEvent(QResizeEvent *) { _place(); }

void VideoGrid::_place()
{
    const int w = width();
    m_title->setGeometry(0, 0, std::max(0, w - 80), 32);
    const int titleW = m_title->sizeHint().width();
    // The count follows the title by 10 but keeps its 70 of width inside the grid: at a width of
    // 300, a title of 60 puts it at 70 and a title of 400 holds it at 230.
    m_count->setGeometry(std::min(titleW + 10, std::max(0, w - 70)), 4, 70, 28);
    m_wait->move(w / 2 - 14, 56);
    m_empty->setGeometry(0, 40, w, m_empty->sizeHint().height());
    const double cell = (w - gap * (columns - 1)) / double(columns);
    const double cellH = cell / 0.5625;
    int bottom = 40;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int c = i % columns, r = i / columns;
        // Places are computed in fractions and rounded at the end, so rounding errors do not add
        // up across columns and lines.
        const QRectF box(c * (cell + gap), 40 + r * (cellH + gap), cell, cellH);
        m_tiles[i]->setGeometry(box.toRect());
        // A child created after its parent is on screen stays hidden until it is shown explicitly.
        m_tiles[i]->show();
        bottom = int(box.bottom());
    }
    if (m_more->isVisible() || moreShown())
        m_more->setGeometry(0, bottom + 12, w, GhostButton::kHeight);
}

// ---- Viewer

VideoViewer::VideoViewer(QList<QJsonObject> videos, int startIndex, bool openComments, std::optional<QString> commentId,
                         QWidget *parent)
    : UiView(parent), m_start(startIndex), m_index(startIndex), m_openComments(openComments),
      m_commentId(std::move(commentId))
{
    setObjectName(QStringLiteral("VideoViewer"));
    setFocusPolicy(Qt::StrongFocus);
    setProperty("zomly.brightness", QStringLiteral("dark"));
    // The records become shared objects: a page and this list hold the same one, and remove()
    // finds it by that identity.
    for (const QJsonObject &v : videos)
        m_list << std::make_shared<QJsonObject>(v);
    // A start outside the list is brought to the nearest end: 5 among three videos becomes 2. An
    // empty list gives 0, which page() then answers with null.
    m_index = std::clamp(startIndex, 0, std::max(0, int(m_list.size()) - 1));
    m_start = m_index;
    // Remembered by id because removals shift the indexes. Just this video's page is asked to open
    // the comments or focus one.
    if (!m_list.isEmpty())
        m_startId = videoIdText(m_list[m_start]->value(u"id"));
    // Paired with the uncover() in the destructor.
    LiveFocus::cover();
    m_back = new IconButton(VideoIcons::back, [this] { _close(); }, 24, QColor(Qt::white), this);
    m_back->setObjectName(QStringLiteral("viewerBack"));
    m_back->setAccessibleName(I18n::t(QStringLiteral("Voltar")));
    connect(&videoClean(), &Flag::changed, this, [this] { _rebuild(); });
    connect(&videoTheater(), &Flag::changed, this, [this] { _rebuild(); });
    // The keyboard focus may sit anywhere in the window (the host's view holds it): the viewer hears
    // every key while it is the top route.
    qApp->installEventFilter(this);
    m_slide = new QVariantAnimation(this);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(slideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _slideStep(v.toDouble()); });
    connect(m_slide, &QVariantAnimation::finished, this, [this] { _land(); });
    _preload(m_index);
    _show();
}

VideoViewer::~VideoViewer()
{
    // Deleted here rather than by the QWidget destructor, so the pages go while the viewer's
    // members still exist and before the uncover below.
    for (const auto &p : std::as_const(m_pages))
        delete p.data();
    LiveFocus::uncover();
}

// Null for an index outside the list, and also while the current video has no page yet; it does
// not create one.
VideoPost *VideoViewer::page() const
{
    if (m_index < 0 || m_index >= m_list.size())
        return nullptr;
    return m_pages.value(videoIdText(m_list[m_index]->value(u"id")));
}

void VideoViewer::_preload(int index)
{
    // Fetches the next two ahead: from index 4 these are 5 and 6, as far as the list goes. Nothing
    // is fetched backwards.
    for (int i = index + 1; i <= index + 2 && i < m_list.size(); ++i) {
        const QString url = Json::str(*m_list[i], u"url");
        if (url.isEmpty())
            continue;
        if (preloader)
            preloader(url);
        else
            VideoCache::preload(url);
    }
}

VideoPost *VideoViewer::_pageAt(int index)
{
    const QString id = videoIdText(m_list[index]->value(u"id"));
    // The slot is a guarded pointer, so a page destroyed elsewhere reads as null and is made
    // again.
    QPointer<VideoPost> &slot = m_pages[id];
    if (!slot) {
        const bool first = id == m_startId;
        VideoRecord record = m_list[index];
        QPointer<VideoViewer> self(this);
        // Made inactive; _show() activates it once it is current, so a page sliding in is not
        // active yet. The removal callback holds the record, not its index, which earlier removals
        // may have shifted, and checks that the viewer still exists.
        slot = new VideoPost({.video = record,
                              .active = false,
                              .onRemoved = [self, record] {
                                  if (self)
                                      self->remove(record);
                              },
                              .openComments = first && m_openComments,
                              .focusId = first ? m_commentId : std::nullopt},
                             this);
    }
    return slot;
}

void VideoViewer::_show()
{
    const QString currentId = m_index >= 0 && m_index < m_list.size() ? videoIdText(m_list[m_index]->value(u"id")) : QString();
    // Pages far from the current one go; the current one is made on demand.
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        VideoPost *p = it.value();
        // Drops entries whose page was destroyed. erase() already gives the next position, so the
        // step at the end is skipped.
        if (!p) {
            it = m_pages.erase(it);
            continue;
        }
        // The other pages are made inactive and hidden but stay in the map, so going back reuses
        // them.
        if (it.key() != currentId) {
            p->setActive(false);
            p->hide();
        }
        ++it;
    }
    if (currentId.isEmpty())
        return;
    VideoPost *current = _pageAt(m_index);
    current->setGeometry(rect());
    current->show();
    // The page goes to the bottom and the back button to the top, or a newly made page would cover
    // the button.
    current->lower();
    current->setActive(true);
    m_back->raise();
    _rebuild();
}

void VideoViewer::go(int index)
{
    // Settling comes first because it can change m_index. At 3 and sliding to 4, a further Down
    // asks for 5: the slide lands on 4 and a new one runs from 4 to 5.
    _settle();
    if (index < 0 || index >= m_list.size() || index == m_index)
        return;
    m_slideTo = index;
    VideoPost *from = page();
    // With no page to slide from or nothing visible to animate, the target becomes current at
    // once.
    if (!from || !isVisible() || height() <= 0) {
        _land();
        return;
    }
    // The next page comes in from below, the previous one from above; the current one keeps playing until
    // the slide settles.
    VideoPost *to = _pageAt(index);
    to->setGeometry(rect());
    to->show();
    to->lower();
    // Puts the new page outside the view before the first animation frame; otherwise it would
    // start at the viewer's own place.
    _slideStep(0);
    m_slide->start();
}

void VideoViewer::_slideStep(double t)
{
    if (m_slideTo < 0)
        return;
    // With a height of 800 and t = 0.25, going forward puts the current page at -200 and the next
    // at 600. Going back gives 200 and -600.
    const int dir = m_slideTo > m_index ? 1 : -1;
    const int h = height();
    if (VideoPost *from = page())
        from->move(0, int(std::lround(-dir * h * t)));
    const QString id = videoIdText(m_list[m_slideTo]->value(u"id"));
    if (VideoPost *to = m_pages.value(id))
        to->move(0, int(std::lround(dir * h * (1 - t))));
}

void VideoViewer::_land()
{
    if (m_slideTo < 0)
        return;
    // The target is cleared before anything else, so a second call for the same slide does
    // nothing.
    const int index = std::exchange(m_slideTo, -1);
    m_index = index;
    _preload(index);
    _show();
    emit pageChanged(index);
}

void VideoViewer::_settle()
{
    // A slide under way lands at once: keys, removals and resizes act on a settled pager.
    if (m_slide->state() == QAbstractAnimation::Running)
        m_slide->setCurrentTime(m_slide->duration());
    _land();
}

void VideoViewer::remove(const VideoRecord &video)
{
    _settle();
    // Compares the shared pointers, not the ids. A record already removed is not found, so a
    // repeated removal does nothing.
    const int at = int(m_list.indexOf(video));
    if (at < 0)
        return;
    m_list.removeAt(at);
    const QString id = videoIdText(video->value(u"id"));
    // Deletion is deferred because the page itself can be the caller, through its onRemoved, and
    // must survive until that call returns.
    if (QPointer<VideoPost> p = m_pages.take(id)) {
        p->setActive(false);
        p->hide();
        p->deleteLater();
    }
    if (m_list.isEmpty()) {
        _close();
        return;
    }
    // Removing 1 while at 3 moves the index to 2, which is the same video. Removing the last of
    // four while on it also gives 2, the new last. Removing a current video further up keeps the
    // index, and the next video takes its place.
    if (at < m_index || m_index >= m_list.size())
        m_index = std::min(m_index - (at < m_index ? 1 : 0), int(m_list.size()) - 1);
    _show();
    emit pageChanged(m_index);
}

void VideoViewer::_close()
{
    // Closing can be asked for more than once, by the back button and by the removal of the last
    // video; the route is closed once.
    if (m_closed)
        return;
    m_closed = true;
    m_slide->stop();
    // Without a target, later slide steps and landings do nothing.
    m_slideTo = -1;
    // A viewer that no navigator closes is just hidden.
    if (!Navigator::close(this))
        hide();
}

void VideoViewer::_rebuild()
{
    const bool wide = isWideLayout(this);
    const bool light = wide && !stagePalette().isDark();
    // Clean mode hides the back button on narrow layouts; a wide layout keeps it.
    m_back->setVisible(!(videoClean().value() && !wide));
    static_cast<IconButton *>(m_back)->setIcon(VideoIcons::back);
    m_back->setProperty("zomly.brightness", light ? QStringLiteral("light") : QStringLiteral("dark"));
    update();
}

void VideoViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool light = isWideLayout(this) && !stagePalette().isDark();
    p.fillRect(rect(), light ? QColor(Qt::white) : QColor(Qt::black));
}

void VideoViewer::resizeEvent(QResizeEvent *)
{
    // Slide positions come from the height, so the slide lands before the new size is used. Just
    // the current page is resized here; others get their size when they are shown.
    _settle();
    if (VideoPost *p = page())
        p->setGeometry(rect());
    m_back->move(8, 8);
    _rebuild();
}

void VideoViewer::showEvent(QShowEvent *) { setFocus(); }

bool VideoViewer::_key(QKeyEvent *e)
{
    // A key during a slide steps on from where the slide goes.
    const int at = m_slideTo >= 0 ? m_slideTo : m_index;
    // Paging keys count as handled even at the ends of the list, where go() ignores the index.
    if (e->key() == Qt::Key_Down || e->key() == Qt::Key_PageDown)
        go(at + 1);
    else if (e->key() == Qt::Key_Up || e->key() == Qt::Key_PageUp)
        go(at - 1);
    else
        return VideoScreen::handleKey(e);
    return true;
}

void VideoViewer::keyPressEvent(QKeyEvent *e)
{
    // Keys nobody used go to the base class, so they can travel on to the parent.
    if (!_key(e))
        UiView::keyPressEvent(e);
}

bool VideoViewer::eventFilter(QObject *o, QEvent *e)
{
    // Keys sent to the viewer itself arrive in keyPressEvent(); handling them here as well would
    // go round the normal path.
    if (e->type() != QEvent::KeyPress || !isVisible() || o == this)
        return false;
    Navigator *nav = Navigator::of(this);
    // A page pushed over the viewer keeps its own keys.
    if (!nav || nav->top() != this)
        return false;
    // Typing stays with text inputs.
    QWidget *focus = QApplication::focusWidget();
    if (focus && (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
                  qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus)))
        return false;
    return _key(static_cast<QKeyEvent *>(e));
}

void VideoViewer::wheelEvent(QWheelEvent *e)
{
    // One page per notch burst; a zoomed video keeps the wheel for itself.
    if (VideoScreen::zoomedNow())
        return;
    // Touchpads send small steps, so they are added up to a full notch of 120: three of -40 go one
    // page on. The sum then starts from zero, so a single step of -300 also moves one page.
    m_wheel += e->angleDelta().y();
    const int at = m_slideTo >= 0 ? m_slideTo : m_index;
    if (m_wheel <= -120) {
        m_wheel = 0;
        go(at + 1);
    } else if (m_wheel >= 120) {
        m_wheel = 0;
        go(at - 1);
    }
}

// ---- Pages

QScrollArea *VideoPages::scrollBody(PlainPage *page, QWidget *content)
{
    // The cast needs a page whose body has a vertical box layout. Its present content is deleted,
    // so pointers to it are no longer valid afterwards.
    auto *box = static_cast<QVBoxLayout *>(page->body()->layout());
    while (QLayoutItem *item = box->takeAt(0)) {
        // A layout item does not own its widget, so the two are deleted separately.
        delete item->widget();
        delete item;
    }
    box->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("videoPageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns background filling on for the content; switched off,
    // the page's own background shows through.
    content->setAutoFillBackground(false);
    Ui::styleScroll(scroll);
    box->addWidget(scroll, 1);
    return scroll;
}

MyVideos::MyVideos(QWidget *parent) : PlainPage({.title = QStringLiteral("Meus vídeos")}, parent)
{
    setObjectName(QStringLiteral("MyVideos"));
    // Without a signed-in user the object is empty, and the grid below gets an empty member id.
    const QJsonObject user = Session::instance().user.value_or(QJsonObject());
    auto *add = new IconButton(VideoIcons::add, [this] { postVideo(this); }, 24);
    add->setObjectName(QStringLiteral("postVideo"));
    add->setToolTip(I18n::t(QStringLiteral("Postar vídeo")));
    add->setAccessibleName(I18n::t(QStringLiteral("Postar vídeo")));
    addAction(add);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 24);
    m_grid = new VideoGrid(videoIdText(user.value(u"id")), true);
    col->addWidget(m_grid);
    // The stretch takes the spare height, so a short grid stays at the top of the page.
    col->addStretch(1);
    VideoPages::scrollBody(this, content);
}
