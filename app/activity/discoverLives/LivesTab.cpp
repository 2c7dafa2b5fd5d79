/*
 * Fetches the running lives page by page, shows them as a grid of cards and opens a live when its
 * card is tapped. LivesTab keeps the list in m_lives: load() replaces it, loadMore() extends it,
 * and _rebuild() hands it to LiveGrid, which makes a LiveCard for each record. A tap travels back
 * through the grid's callback to _open(), which loads the list again once the live's page has
 * closed. m_seq counts the calls of load(), so a reply overtaken by a newer load is thrown away.
 */
#include "activity/discoverLives/LivesTab.h"

#include "Navigator.h"
#include "activity/live/LivePage.h"
#include "component/PullRefresh.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/FileCache.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <stdexcept>

namespace {

constexpr Icon kCardPin = 0xe55f;       // place
constexpr Icon kNoLivesIcon = 0xe0ce;   // portable_wifi_off
constexpr double kCardRadius = 16;

// Kept no larger than the size asked for, whatever the service sent; the smaller copy takes the large one's
// place in memory, so that the cards of one streamer share it.
QImage cardPicture(const QString &url, const QImage &img)
{
    if (img.width() <= LiveCard::kPicturePixels && img.height() <= LiveCard::kPicturePixels)
        return img;
    // KeepAspectRatio fits both sides into the square: 1280 x 720 becomes 640 x 360, and 600 x
    // 1200 becomes 320 x 640.
    const QImage small =
        img.scaled(LiveCard::kPicturePixels, LiveCard::kPicturePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    MemoryImages::put(url, small);
    return small;
}

} // namespace

// A numeric id goes through qint64 so that it prints all its digits; QString::number on a double
// would turn 1234567 into 1.23457e+06.
QString recordIdText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (const std::optional<qint64> n = Json::integer(v))
        return QString::number(*n);
    return {};
}

// The area comes back without a parent, so the caller has to put it into a layout or give it one.
// Being widget-resizable, it makes its content follow the viewport's width, from which LiveGrid
// works out its columns.
QScrollArea *discoverScrollArea(const QString &name)
{
    auto *s = new QScrollArea;
    s->setObjectName(name);
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->viewport()->setAutoFillBackground(false);
    Ui::styleScroll(s);
    return s;
}

QString distanceText(std::optional<double> km)
{
    // Infinity and NaN stop here because the rounding and the cast below can't turn them into a
    // distance. After that 0.4 gives "Menos de 1 km", 1.4 gives "1 km" and 2.5 gives "3 km".
    if (!km || !std::isfinite(*km))
        return {};
    if (*km < 1)
        return I18n::t(QStringLiteral("Menos de 1 km"));
    const double whole = std::round(*km);
    // Casting a double beyond the range of qint64 is undefined, so from 1e15 up the text comes
    // from the double itself: 2.5e15 reads 2.5e+15.
    const QString n = whole < 1e15 ? QString::number(qint64(whole)) : QString::number(whole, 'g', 6);
    return I18n::t(QStringLiteral("{0} km"), {n});
}

QString distanceText(const QJsonValue &km) { return distanceText(Json::number(km)); }

// ---- LiveCard

LiveCard::LiveCard(QJsonObject live, std::function<void()> onTap, QWidget *parent)
    : Tappable(parent), m_live(std::move(live)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("liveCard"));
    // Tells Qt not to clear the card before painting, so paintEvent has to cover every pixel,
    // including the corners outside the rounded shape.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_badge = new LiveBadge(this);
    m_viewers = new Pill(Icons::visibility, viewers(), this);
    if (Json::has(m_live, u"distanceKm"))
        m_distance = new Pill(kCardPin, distance(), this);
    m_name = new SafeText(nickname(), {}, this);
    m_name->setMaxLines(1);
    const QString t = title();
    if (!t.isEmpty()) {
        m_title = new SafeText(t, {}, this);
        m_title->setWordWrap(true);
        m_title->setMaxLines(2);
    }
    // Has to follow the creation of the child widgets: it styles m_name, and _place() reads the
    // size hints of m_badge and m_viewers.
    _rebuild();
    const QString url = Json::str(Json::map(m_live, u"streamer"), u"pictureUrl");
    if (!url.isEmpty()) {
        // A picture held in memory is set right here, without pictureLoaded(); otherwise _load()
        // fetches it. Both ways pass on the url of the CachedImage, so cardPicture() stores its
        // smaller copy under that same key.
        const CachedImage image = FileCache::cachedImage(url, kPicturePixels);
        if (std::optional<QImage> shown = image.peek())
            m_picture = cardPicture(image.url(), *shown);
        else
            detach(_load(image.url()));
    }
}

QString LiveCard::nickname() const { return Json::str(Json::map(m_live, u"streamer"), u"nickname"); }

QString LiveCard::title() const { return Json::str(m_live, u"title").trimmed(); }

QString LiveCard::viewers() const { return Format::compact(Json::number(m_live, u"viewers")); }

QString LiveCard::distance() const
{
    return Json::has(m_live, u"distanceKm") ? distanceText(m_live.value(u"distanceKm")) : QString();
}

QString LiveCard::initials() const { return Ui::initialsOf(nickname()); }

// Runs detached, so the card may be destroyed while the picture is on its way; after the wait,
// self is tested before any member is used. url is taken by value so that it lives as long as the
// coroutine.
QCoro::Task<void> LiveCard::_load(QString url)
{
    QPointer<LiveCard> self(this);
    const CachedImage image(url);
    try {
        auto t = image.load();
        const QImage img = co_await std::move(t);
        if (!self)
            co_return;
        m_picture = cardPicture(url, img);
        // paintEvent checks m_scaled by size alone, so a new picture has to clear it explicitly.
        m_scaled = QPixmap();
        update();
        emit pictureLoaded();
    } catch (...) {
        // The tile with the initials stays.
    }
}

void LiveCard::_tap()
{
    if (m_onTap)
        m_onTap();
}

// The fonts set here decide the heights that _place() stacks, so the layout is redone after each
// restyle. The text is white in every theme because it lies on the darkened picture.
void LiveCard::_rebuild()
{
    m_name->setStyle(ZomlyTheme::body(15, 800, Qt::white));
    if (m_title) {
        TextStyle s = ZomlyTheme::body(12.5, 500, QColor(255, 255, 255, 230));
        s.height = 1.25;
        m_title->setStyle(s);
    }
    _place();
}

void LiveCard::resizeEvent(QResizeEvent *)
{
    m_scaled = QPixmap();
    _place();
}

// Stacks the texts upwards from 10 px above the bottom edge, title first, so without a title the
// name and the distance move down. With h = 326, a 30 px title, a 20 px name and a 22 px distance
// pill start at y 286, 266 and 238.
void LiveCard::_place()
{
    const int w = width(), h = height();
    const QSize b = m_badge->sizeHint();
    m_badge->setGeometry(8, 8, b.width(), b.height());
    const QSize v = m_viewers->sizeHint();
    // Right-aligned, but never less than 4 px from the badge: with a 50 px badge and a 60 px pill,
    // a 235 px card puts it at x 167 and a 100 px card at x 62.
    m_viewers->setGeometry(std::max(8 + b.width() + 4, w - 8 - v.width()), 8, v.width(), v.height());
    const int inner = std::max(0, w - 20);
    int y = h - 10;
    if (m_title) {
        const int th = m_title->heightForWidth(inner);
        y -= th;
        m_title->setGeometry(10, y, inner, th);
    }
    const int nh = m_name->sizeHint().height();
    y -= nh;
    m_name->setGeometry(10, y, inner, nh);
    if (m_distance) {
        const QSize d = m_distance->sizeHint();
        y -= 6 + d.height();
        m_distance->setGeometry(10, y, std::min(d.width(), inner), d.height());
    }
}

void LiveCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Corners in the page's colour, then everything clipped to the rounded card.
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
    QPainterPath shape;
    shape.addRoundedRect(box, kCardRadius, kCardRadius);
    p.setClipPath(shape);
    p.fillRect(box, ZomlyPalette::of(this).bg2);
    if (!m_picture.isNull()) {
        const qreal dpr = devicePixelRatioF();
        const QSize target = (size() * dpr);
        // The smooth scaling is kept until the size in device pixels changes, by a resize or a
        // screen with another ratio. The picture is scaled to cover the card and the overhang cut
        // evenly: 640 x 640 on a 235 x 326 target becomes 326 x 326, cropped from x 45.
        if (m_scaled.isNull() || m_scaled.size() != target) {
            const QImage cover = m_picture.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QRect crop((cover.width() - target.width()) / 2, (cover.height() - target.height()) / 2,
                             target.width(), target.height());
            m_scaled = QPixmap::fromImage(cover.copy(crop));
            // The pixmap holds device pixels; with the ratio set, drawPixmap paints it at the
            // card's logical size.
            m_scaled.setDevicePixelRatio(dpr);
        }
        p.drawPixmap(0, 0, m_scaled);
    } else {
        p.fillRect(box, ZomlyPalette::brandGradient.over(box));
        p.setPen(Qt::white);
        QFont f = ZomlyTheme::display(40).font;
        f.setPixelSize(40);
        p.setFont(f);
        p.drawText(box, Qt::AlignCenter, initials());
    }
    // Black at 40% fades out over the top quarter, behind the pills, and from 55% of the height it
    // grows to 80% at the bottom, so that the white text stays readable on a bright picture.
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 102));
    shade.setColorAt(0.25, QColor(0, 0, 0, 0));
    shade.setColorAt(0.55, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 204));
    p.fillRect(box, shade);
    if (m_down)
        p.fillRect(box, QColor(255, 255, 255, 36));
    if (hasFocus())
        Ui::paintFocusRing(p, this, box.adjusted(1, 1, -1, -1), kCardRadius);
}

// ---- LiveGrid

LiveGrid::LiveGrid(std::function<void(const QJsonObject &)> onOpen, QWidget *parent)
    : QWidget(parent), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("liveGrid"));
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts that the height follows from the width, since the number of rows depends on
    // the columns that fit.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Rounds (width + kGap) / (kMaxColumn + kGap) up, which gives the fewest columns that keep cards
// within kMaxColumn: 490 px gives 2 of 240 px, 491 px gives 3 of 157 px. The result is at least 1,
// so callers may divide by it.
int LiveGrid::columnsFor(int width)
{
    if (width <= 0)
        return 1;
    return std::max(1, (width + kGap + kMaxColumn + kGap - 1) / (kMaxColumn + kGap));
}

// Cards stay only if the new list begins with exactly the records shown, in the same order; one
// changed field, such as the viewer count, makes all of them anew. A list extended by loadMore()
// passes this test, so its cards keep their loaded pictures.
void LiveGrid::setLives(const QList<QJsonObject> &lives)
{
    bool grown = lives.size() >= m_cards.size();
    for (int i = 0; grown && i < m_cards.size(); ++i)
        grown = m_cards[i]->live() == lives[i];
    if (!grown) {
        // deleteLater() acts only once control is back in the event loop, so the old cards are
        // also hidden at once to keep them from showing among the new ones.
        for (LiveCard *c : std::as_const(m_cards))
            c->deleteLater();
        for (LiveCard *c : std::as_const(m_cards))
            c->hide();
        m_cards.clear();
    }
    for (int i = int(m_cards.size()); i < lives.size(); ++i) {
        const QJsonObject live = lives[i];
        auto *card = new LiveCard(live, [this, live] {
            if (m_onOpen)
                m_onOpen(live);
        }, this);
        card->show();
        m_cards.append(card);
    }
    _place();
    // The number of rows may have changed, so the parent layout has to ask for the height again.
    updateGeometry();
}

// Repeats the sums of _place() and has to stay in step with it, or the height won't match the
// rows. Five cards at 480 px make 2 columns of 235 px and 3 rows of 326 px, so 3 * 326 + 2 * 10 =
// 998.
int LiveGrid::heightForWidth(int width) const
{
    // With zero rows the formula below would give -kGap.
    if (m_cards.isEmpty())
        return 0;
    const int cols = columnsFor(width);
    const double cw = double(width - kGap * (cols - 1)) / cols;
    const int ch = int(std::round(cw / kAspect));
    const int rows = int((m_cards.size() + cols - 1) / cols);
    return rows * ch + (rows - 1) * kGap;
}

QSize LiveGrid::sizeHint() const { return {480, heightForWidth(480)}; }

void LiveGrid::resizeEvent(QResizeEvent *) { _place(); }

void LiveGrid::_place()
{
    const int w = width();
    const int cols = columnsFor(w);
    const double cw = double(w - kGap * (cols - 1)) / cols;
    const int ch = int(std::round(cw / kAspect));
    for (int i = 0; i < m_cards.size(); ++i) {
        const int r = i / cols, c = i % cols;
        // Both edges are rounded from their exact positions and the width is the difference, so
        // rounding errors don't add up: at 501 px the three cards are 160, 161 and 160 px wide and
        // the last one ends at 501.
        const int x = int(std::round(c * (cw + kGap)));
        const int x2 = int(std::round(c * (cw + kGap) + cw));
        m_cards[i]->setGeometry(x, r * (ch + kGap), x2 - x, ch);
    }
}

// ---- LivesTab

QList<QJsonObject> LivesTab::_maps(const QJsonValue &value)
{
    // One bad entry rejects the whole reply. load() and loadMore() call this before they store
    // anything from the reply, so a malformed one can't leave a half-changed list.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw std::runtime_error("not a list");
    QList<QJsonObject> out;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isObject())
            throw std::runtime_error("not a list of maps");
        out.append(v.toObject());
    }
    return out;
}

QCoro::Task<void> LivesTab::_openLive(QWidget *context, QJsonObject live)
{
    // context is used only before the first wait, so it may go away while the page is open.
    // Without a navigator the task completes and nothing opens.
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav)
        co_return;
    auto *page = new LivePage(recordIdText(live.value(u"id")), live.toVariantMap(), false);
    auto t = nav->pushForResult(page);
    co_await std::move(t);
}

LivesTab::LivesTab(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("livesTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = discoverScrollArea(QStringLiteral("livesScroll"));
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 6, 12, 16);
    col->setSpacing(0);
    m_spinner = new ToolSpinner(32);
    col->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_empty = new EmptyState({.icon = kNoLivesIcon,
                              .title = I18n::t(QStringLiteral("Ninguém ao vivo agora")),
                              .text = I18n::t(QStringLiteral("Puxe para atualizar ou volte daqui a pouco."))});
    m_empty->setObjectName(QStringLiteral("livesEmpty"));
    col->addWidget(m_empty, 1);
    QPointer<LivesTab> self(this);
    m_grid = new LiveGrid([self](const QJsonObject &live) {
        if (self)
            detach(self->_open(live));
    });
    col->addWidget(m_grid);
    col->addStretch(0);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &LivesTab::_scrolled);
    PullRefresh::attach(m_scroll, [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto t = self->load();
        co_await std::move(t);
    });
    // Shows the spinner, as m_lives has no value yet. This and load() need all the widgets made
    // above.
    _rebuild();
    detach(load());
}

// m_lives without a value means that no result is in yet, an empty list that nobody is live;
// exactly one of the three widgets shows. An empty list goes to the grid too, which then drops its
// old cards.
void LivesTab::_rebuild()
{
    m_spinner->setVisible(!m_lives);
    m_empty->setVisible(m_lives && m_lives->isEmpty());
    m_grid->setVisible(m_lives && !m_lives->isEmpty());
    if (m_lives)
        m_grid->setLives(*m_lives);
}

// The newest call wins: if a second load starts before the first has answered, m_seq is 2, and the
// first, holding 1, returns without touching the list or emitting loaded(). A loadMore() under way
// loses its reply in the same way.
QCoro::Task<void> LivesTab::load()
{
    const int seq = ++m_seq;
    QPointer<LivesTab> self(this);
    try {
        // The limit has to equal kPage, because a full page is the sign that more may follow: 20
        // rows set m_more, 19 clear it.
        auto get = Api::get(QStringLiteral("/live"), Json::kv("tab", QStringLiteral("foryou"), "limit", QStringLiteral("20")));
        const QJsonValue reply = co_await std::move(get);
        // self is tested first, since m_seq is a member and can't be read once the tab is
        // destroyed.
        if (!self || !Ui::mounted(self) || seq != m_seq)
            co_return;
        const QList<QJsonObject> rows = _maps(reply.toObject().value(u"rows"));
        m_lives = rows;
        m_page = 1;
        m_more = rows.size() >= kPage;
        _rebuild();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self || !Ui::mounted(self) || seq != m_seq)
            co_return;
        // After a failed first load an empty list makes the spinner give way to the empty state; a
        // list already shown stays.
        if (!m_lives)
            m_lives = QList<QJsonObject>();
        _rebuild();
        Message::error(this, failure);
    }
    emit loaded();
}

// Each scroll step near the end calls this, and m_loadingMore turns away the repeats while a page
// is on its way. m_seq is only read here, so fetching a page never cancels a refresh.
QCoro::Task<void> LivesTab::loadMore()
{
    if (!m_more || m_loadingMore || !m_lives)
        co_return;
    m_loadingMore = true;
    const int seq = m_seq;
    const int next = m_page + 1;
    QPointer<LivesTab> self(this);
    try {
        QJsonObject query = Json::kv("tab", QStringLiteral("foryou"), "limit", QStringLiteral("20"));
        query.insert(QStringLiteral("page"), QString::number(next));
        auto get = Api::get(QStringLiteral("/live"), query);
        const QJsonValue reply = co_await std::move(get);
        if (self && Ui::mounted(self) && seq == m_seq && m_lives) {
            const QList<QJsonObject> rows = _maps(reply.toObject().value(u"rows"));
            m_page = next;
            // The list can shift between two requests and bring a live twice, so only unknown ids
            // are added. If 3 of 20 rows are already shown, 17 are appended, yet m_more goes by
            // the 20 received.
            for (const QJsonObject &r : rows) {
                const QJsonValue id = r.value(u"id");
                bool shown = false;
                for (const QJsonObject &l : std::as_const(*m_lives))
                    shown = shown || l.value(u"id") == id;
                if (!shown)
                    m_lives->append(r);
            }
            m_more = rows.size() >= kPage;
            _rebuild();
        }
    } catch (...) {
        // The next scroll near the end asks for the same page again.
    }
    // Cleared after a dropped or failed reply too; left set, it would block all further pages.
    if (self)
        m_loadingMore = false;
}

void LivesTab::_scrolled(int value)
{
    // With a maximum of 2000 and kEdge at 400 this holds from 1601 on. If the whole range is under
    // 400 px, any movement counts as near the end.
    if (value > m_scroll->verticalScrollBar()->maximum() - kEdge)
        detach(loadMore());
}

QCoro::Task<void> LivesTab::_open(QJsonObject live)
{
    QPointer<LivesTab> self(this);
    auto t = _openLive(this, live);
    co_await std::move(t);
    // Reached when the live's page has closed. Lives may have started or ended meanwhile, so the
    // list starts over from page 1.
    if (self && Ui::mounted(self)) {
        auto reload = load();
        co_await std::move(reload);
    }
}
