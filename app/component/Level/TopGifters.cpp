/*
 * Shows who gave the most gifts in a live, once as a small cluster of overlapping pictures and
 * once as a sheet with a row per entry. The cluster is built anew from each list passed to setTop
 * and reports a tap through its callback. The sheet fetches its own rows by live id when it is
 * first shown. Its state is the optional m_rows: unset while loading, then a list that may be
 * empty, from which _apply picks spinner, text or rows. Photos and rows arrive in detached
 * coroutines that hold a QPointer to their widget and check it after the wait.
 */
#include "component/Level/TopGifters.h"

#include "Navigator.h"
#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/IconView.h"
#include "component/Ui/SheetScroll.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/FileCache.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A tap is a left release that is still inside the widget, so dragging off before letting go
// cancels it. The position is local to the widget, as is rect().
bool topGiftersReleased(QMouseEvent *e, const QWidget *w)
{
    return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

// One picture of the cluster: the photo (or the initials) in the podium ring, with the place under it.
class PodiumFace : public QWidget
{
public:
    // The zero-based index picks the ring colour and, plus one, the number on the tag.
    PodiumFace(const QJsonObject &entry, int index, QWidget *parent) : QWidget(parent), m_index(index)
    {
        // Lets the mouse through to TopGifters, which handles a tap on the cluster as a whole.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(TopGifters::kItem, TopGifters::kHeight);
        const QJsonObject user = Json::map(entry, u"user");
        // Set whether or not there is a photo, because paintEvent draws the initials for as long
        // as m_picture is null.
        m_initials = Ui::initialsOf(Json::str(user, u"nickname"));
        const QString url = Json::str(user, u"pictureUrl");
        if (!url.isEmpty())
            _load(FileUrl::sized(url, 128));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        const QColor podium = Podium::colorOf(m_index).value_or(pal.muted);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // With kItem 32 and kPicture 27 the centre is (16, 15) and the radius 13.5.
        const QPointF c(TopGifters::kItem / 2.0, TopGifters::kItem / 2.0 - 1);
        const double r = TopGifters::kPicture / 2.0;
        p.setPen(QPen(podium, 1.5));
        p.setBrush(pal.bg2);
        // The 1.5 pen is centred on the outline, so it covers radius 13.5 to 15 and its inner edge
        // meets the edge of the photo.
        p.drawEllipse(c, r + 0.75, r + 0.75);
        if (!m_picture.isNull()) {
            QPainterPath clip;
            clip.addEllipse(c, r, r);
            p.save();
            p.setClipPath(clip);
            // Expanding fills the circle without distorting the photo: 128 x 64 becomes 54 x 27,
            // is centred on c, and the clip cuts off the sides.
            const QSizeF fill = QSizeF(m_picture.size()).scaled(QSizeF(2 * r, 2 * r), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(c - QPointF(fill.width() / 2, fill.height() / 2), fill), m_picture);
            p.restore();
        } else {
            Ui::paintText(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), m_initials, ZomlyTheme::font(10, 700),
                          pal.yellow, Qt::AlignCenter);
        }
        // The place, overlapping the ring's lower edge by 5.
        const QRectF tag(c.x() - 7, c.y() + r + 1.5 - 5, 14, 10);
        // With the centre at y 15 the tag spans y 25 to 35, which is why kHeight (36) is larger
        // than kItem (32).
        p.setPen(Qt::NoPen);
        p.setBrush(podium);
        p.drawRoundedRect(tag, 5, 5);
        Ui::paintText(p, tag, QString::number(m_index + 1), ZomlyTheme::font(9, 900), Qt::black, Qt::AlignCenter);
    }

private:
    // A cached photo is taken at once, so the first paint already has it; otherwise the initials
    // show until _fetch is done.
    void _load(const QString &url)
    {
        if (const auto hit = CachedImage(url).peek()) {
            m_picture = *hit;
            return;
        }
        detach(_fetch(this, url));
    }
    // Static, with its arguments by value, so that nothing in the coroutine relies on the face
    // still existing: setTop may delete it while the photo loads.
    static QCoro::Task<void> _fetch(QPointer<PodiumFace> self, QString url)
    {
        QImage image;
        try {
            auto loading = CachedImage(url).load();
            image = co_await std::move(loading);
        } catch (...) {
            co_return; // the initials stay
        }
        if (!self)
            co_return;
        // Reached only with a live face; update() is needed because the initials may already be on
        // screen.
        self->m_picture = image;
        self->update();
    }

    int m_index;
    QString m_initials;
    QImage m_picture;
};

// One row of the sheet: place, avatar, name with level, "@username" and the coins.
class GifterRow : public QWidget
{
public:
    GifterRow(const QJsonObject &row, int index, std::function<void(const QJsonObject &)> onUser, QWidget *parent)
        : QWidget(parent), m_user(Json::map(row, u"user")), m_onUser(std::move(onUser))
    {
        // The colours are read once, here. A row has no rebuild of its own and follows a new
        // palette because the sheet's _apply creates the rows again.
        const ZomlyPalette &pal = ZomlyPalette::of(parent);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("gifterRow"));
        setMinimumHeight(60);
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(8, 6, 12, 6);
        h->setSpacing(10);
        auto *place = new SafeText(QString::number(index + 1),
                                   ZomlyTheme::body(15, 900, Podium::colorOf(index).value_or(pal.muted)), this);
        place->setObjectName(QStringLiteral("place"));
        place->setAlignment(Qt::AlignCenter);
        place->setFixedWidth(24);
        h->addWidget(place);
        // A column as wide as a framed avatar, so every row's texts start at the same place.
        auto *avatar = new LevelAvatar(m_user, 40, this);
        auto *avatarBox = new QWidget(this);
        // 40 + 2 * (2 + 6) = 56: the picture plus frame and glow on both sides.
        avatarBox->setFixedSize(int(40 + 2 * (LevelAvatar::kFrame + LevelAvatar::kGlow)), avatar->sizeHint().height());
        avatar->setParent(avatarBox);
        // Has to follow setParent, which puts the widget at (0, 0) of its new parent.
        avatar->move((avatarBox->width() - avatar->width()) / 2, 0);
        h->addWidget(avatarBox);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QHBoxLayout;
        title->setSpacing(6);
        auto *name = new SafeText(Format::safeText(m_user.value(u"nickname")), ZomlyTheme::body(14, 700, pal.text), this);
        name->setMaxLines(1);
        name->setElide(true);
        title->addWidget(name);
        title->addWidget(new LevelBadge(Level::levelOf(m_user), 16, this));
        title->addStretch(1);
        texts->addLayout(title);
        auto *handle = new SafeText(QStringLiteral("@") + Json::str(m_user, u"username"),
                                    ZomlyTheme::body(12, 500, pal.muted), this);
        handle->setObjectName(QStringLiteral("username"));
        handle->setMaxLines(1);
        handle->setElide(true);
        texts->addWidget(handle);
        h->addLayout(texts, 1);
        h->addWidget(new IconView(Icons::coins, 16, pal.yellow, this));
        auto *coins = new SafeText(Format::coins(row.value(u"coins")), ZomlyTheme::body(14, 800, pal.text), this);
        coins->setObjectName(QStringLiteral("coins"));
        h->addWidget(coins);
        // Must come after the last child is created, since findChildren sees only what exists by
        // then. It also reaches nested ones such as the avatar in its box, so a click anywhere
        // lands on the row.
        for (QWidget *c : findChildren<QWidget *>())
            c->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onUser && topGiftersReleased(e, this))
            m_onUser(m_user);
    }

private:
    QJsonObject m_user;
    std::function<void(const QJsonObject &)> m_onUser;
};

} // namespace

// From the fourth place on the choice is left to the caller; both the face and the row fall back
// to the palette's muted colour.
std::optional<QColor> Podium::colorOf(int index)
{
    switch (index) {
    case 0:
        return QColor(0xFFFFC24A);
    case 1:
        return QColor(0xFFC9D1DE);
    case 2:
        return QColor(0xFFE0915A);
    default:
        return std::nullopt;
    }
}

TopGifters::TopGifters(const QList<QJsonObject> &top, std::function<void()> onTap, QWidget *parent)
    : UiView(parent), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setTop(top);
}

// Neighbours are 20 apart but 32 wide, so they overlap by 12. One picture takes 32, three take 2 *
// 20 + 32 = 72.
int TopGifters::widthFor(int pictures) { return pictures > 0 ? (pictures - 1) * kStep + kItem : 0; }

QSize TopGifters::sizeHint() const { return {widthFor(shown()), shown() ? kHeight : 0}; }

// Replaces the whole cluster, using at most the first three entries, and then sets size,
// visibility and tooltip; the constructor relies on it for all of that.
void TopGifters::setTop(const QList<QJsonObject> &top)
{
    // Deleted at once, not later: a photo still loading for one of them finds its QPointer null
    // and is dropped.
    qDeleteAll(m_faces);
    m_faces.clear();
    const int n = int(std::min<qsizetype>(3, top.size()));
    for (int i = 0; i < n; ++i) {
        auto *face = new PodiumFace(top[i], i, this);
        face->move(i * kStep, 0);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        face->show();
        m_faces << face;
    }
    // The first lies on top of the second, the second on top of the third.
    for (int i = n - 1; i >= 0; --i)
        m_faces[i]->raise();
    // Only correct once m_faces is filled, because sizeHint counts the faces.
    setFixedSize(sizeHint());
    // Without a parent a shown widget would be a window of its own.
    if (n == 0)
        hide();
    else if (parentWidget())
        show();
    _rebuild();
}

void TopGifters::_rebuild() { setToolTip(I18n::t(QStringLiteral("Quem mais enviou presentes"))); }

void TopGifters::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_onTap && topGiftersReleased(e, this))
        m_onTap();
}

// The sheet is created without a parent and handed to Sheet::open; this task ends when that one
// does.
QCoro::Task<void> GiftersSheet::open(QWidget *context, QString liveId, std::function<void(const QJsonObject &)> onUser)
{
    auto *sheet = new GiftersSheet(liveId, std::move(onUser));
    auto shown = Sheet::open(context, sheet, true, 1.0, QColor());
    co_await std::move(shown);
}

// Builds the widgets for all three states, spinner, text and list, up front; _apply only switches
// between them and fills the list.
GiftersSheet::GiftersSheet(QString liveId, std::function<void(const QJsonObject &)> onUser, QWidget *parent)
    : UiView(parent), m_liveId(std::move(liveId)), m_onUser(std::move(onUser))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(14, 0, 14, 16);
    col->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconView(QStringLiteral("emoji_events"), 22, ZomlyPalette::of(this).yellow, this));
    m_title = new SafeText({}, ZomlyTheme::display(17), this);
    header->addWidget(m_title, 1);
    col->addLayout(header);
    m_spinner = new ToolSpinner(30, this);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = new SafeText({}, ZomlyTheme::body(14, 500), this);
    m_empty->setObjectName(QStringLiteral("empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    col->addWidget(m_empty);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    m_area = sheetScroll(m_list, this);
    col->addWidget(m_area);
    // Comes last because it uses the widgets made above. Title and empty text are created blank
    // and get their words here.
    _rebuild();
}

// Ends in _apply so that the rows, which hold their colours and texts from creation, are made
// again too.
void GiftersSheet::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setText(I18n::t(QStringLiteral("Quem mais enviou presentes")));
    m_title->setStyle(ZomlyTheme::display(17, pal.text));
    m_empty->setText(I18n::t(QStringLiteral("Ninguém enviou presentes nesta live ainda.")));
    m_empty->setStyle(ZomlyTheme::body(14, 500, pal.muted));
    _apply();
}

void GiftersSheet::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // Showing the sheet again must not fetch again, so the flag is set before the load starts and
    // is not reset.
    if (!m_started) {
        m_started = true;
        detach(_load());
    }
}

QCoro::Task<void> GiftersSheet::_load()
{
    QPointer<GiftersSheet> self(this);
    const QString liveId = m_liveId;
    // Captures nothing and takes the id by value: a coroutine keeps its parameters but not the
    // lambda's captures, which would go with the lambda object.
    auto fetch = [](QString id) -> QCoro::Task<QJsonValue> {
        const QString path = QStringLiteral("/live/%1/gifters").arg(Api::seg(id));
        auto call = Api::get(path);
        QJsonValue reply = co_await std::move(call);
        co_return reply;
    };
    auto guarded = Message::guard(this, fetch(liveId));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    if (!self || !Ui::mounted(self))
        co_return; // closed before the reply: dropped
    // From here loading() is false. Without a reply the list is empty, which shows the same text
    // as a ranking without rows.
    self->m_rows = reply ? Json::maps(Json::list(reply->toObject(), u"rows")) : QList<QJsonObject>();
    self->_apply();
}

// The navigator may be absent or not laid out yet; 800 then serves as the height to take the share
// of.
int GiftersSheet::_screenHeight() const
{
    if (const Navigator *nav = Navigator::ofOrRoot(this); nav && nav->height() > 0)
        return nav->height();
    return 800;
}

void GiftersSheet::_apply()
{
    // The three conditions exclude each other, so one of spinner, text and list is visible at a
    // time.
    m_spinner->setVisible(loading());
    m_empty->setVisible(m_rows && m_rows->isEmpty());
    m_area->setVisible(m_rows && !m_rows->isEmpty());
    // Deleting a row also removes its item from the layout. The loop below clears what remains,
    // the stretch of the previous pass, which would otherwise pile up with each call.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    while (QLayoutItem *it = m_listLayout->takeAt(0))
        delete it;
    if (!m_rows || m_rows->isEmpty())
        return;
    for (int i = 0; i < m_rows->size(); ++i) {
        auto *row = new GifterRow(m_rows->at(i), i, m_onUser, m_list);
        m_rowWidgets << row;
        m_listLayout->addWidget(row);
        row->show();
    }
    // Takes up spare height, so that the rows stay together at the top.
    m_listLayout->addStretch(1);
    // At most 60 % of the screen, header included; longer lists scroll inside.
    const int rowsHeight = int(m_rows->size()) * 62;
    // A row counts as 62, its minimum height of 60 plus the spacing of 2. On a height of 800 the
    // limit is 480 - 60 = 420: six rows (372) fit, seven (434) scroll.
    m_area->setFixedHeight(std::min(rowsHeight, int(_screenHeight() * kMaxShare) - 60));
    updateGeometry();
}
