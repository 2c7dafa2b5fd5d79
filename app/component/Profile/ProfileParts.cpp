/*
 * Builds profile controls from public profile data: the follower and following counts, the badge
 * of someone who streams, and the line with their usual live time. The counts are laid out once in
 * the constructor and filled by _rebuild(); a tap reaches them through an event filter, which
 * opens the list page as a detached task and runs the return action when that page is done. The
 * badge and the schedule line have no child widgets: they paint themselves at fixed offsets that
 * have to agree with their size hints.
 */
#include "component/Profile/ProfileParts.h"

#include "Navigator.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr QRgb kLiveAccent = 0xFFFF2D55;
constexpr Icon kLiveIcon = 0xe639;
constexpr Icon kChevron = 0xe5cc;
constexpr Icon kScheduleClock = 0xe8b5;

// A value that Json::integer cannot read counts as 0, so a partial record still shows two numbers.
qint64 countOf(const QJsonValue &v) { return Json::integer(v).value_or(0); }
} // namespace

// Entries whose startedAt does not parse are skipped, so LiveSchedule::of may get fewer starts
// than there are lives, or none, and decides whether they make a schedule.
std::optional<LiveSchedule> liveScheduleOf(const QJsonObject &profile, const QDateTime &now)
{
    QList<QDateTime> starts;
    for (const QJsonObject &live : Json::maps(Json::list(profile, u"recentLives")))
        if (auto at = Format::parseDate(live.value(u"startedAt")))
            starts << *at;
    return LiveSchedule::of(starts, now);
}

FollowCounts::FollowCounts(const QJsonValue &followers, const QJsonValue &following, std::optional<QString> userId,
                           QString username, std::function<void()> onReturn, QWidget *parent)
    : UiView(parent), m_followers(countOf(followers)), m_following(countOf(following)), m_userId(std::move(userId)),
      m_username(std::move(username)), m_onReturn(std::move(onReturn))
{
    setObjectName(QStringLiteral("followCounts"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    row->addStretch();
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            auto *line = new QWidget(this);
            line->setFixedSize(1, 28);
            line->setAttribute(Qt::WA_StyledBackground);
            line->setStyleSheet(QStringLiteral("background:%1;").arg(ZomlyPalette::of(this).border.name()));
            row->addWidget(line);
        }
        auto *item = new QWidget(this);
        item->setObjectName(i == 0 ? QStringLiteral("followersItem") : QStringLiteral("followingItem"));
        m_items[i] = item;
        auto *col = new QVBoxLayout(item);
        col->setContentsMargins(6, 2, 6, 2);
        col->setSpacing(0);
        m_counts[i] = new QLabel(item);
        m_labels[i] = new QLabel(item);
        for (QLabel *l : {m_counts[i], m_labels[i]}) {
            l->setAlignment(Qt::AlignCenter);
            l->setTextFormat(Qt::PlainText);
            // Lets the mouse events fall through to the item, where the event filter listens;
            // otherwise the labels covering it would be the ones hit.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            col->addWidget(l);
        }
        // Without a user id there is no list to open, so the counts stay plain text with no hand
        // cursor and no filter.
        if (m_userId) {
            item->setCursor(Qt::PointingHandCursor);
            item->installEventFilter(this);
        }
        row->addWidget(item);
    }
    row->addStretch();
    // The labels have neither text nor style until this runs, and it needs both items to exist, so
    // it comes last.
    _rebuild();
}

bool FollowCounts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        // The index doubles as the tab to open: 0 for followers, 1 for following. A release
        // outside the item, after the pointer was dragged off it, does not count as a tap.
        for (int i = 0; i < 2; ++i)
            if (watched == m_items[i] && e->button() == Qt::LeftButton && m_items[i]->rect().contains(e->position().toPoint())) {
                detach(open(i));
                return true;
            }
    }
    return UiView::eventFilter(watched, event);
}

QCoro::Task<void> FollowCounts::open(int tab)
{
    if (!m_userId || !listPage)
        co_return;
    Navigator *nav = Navigator::ofOrRoot(this);
    if (!nav)
        co_return;
    // The profile may rebuild (and drop this control) while the list is open: the action is kept apart.
    const std::function<void()> onReturn = m_onReturn;
    auto page = nav->pushForResult(listPage(*m_userId, m_username, tab));
    // The members are all read before this wait. Code added after it may use locals only, since
    // this control may be gone by then.
    co_await std::move(page);
    if (onReturn)
        onReturn();
}

QString FollowCounts::followersText() const { return Format::compact(m_followers); }
QString FollowCounts::followingText() const { return Format::compact(m_following); }

void FollowCounts::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const TextStyle number = ZomlyTheme::display(18);
    const QString texts[2] = {followersText(), followingText()};
    const QString labels[2] = {I18n::t(QStringLiteral("Seguidores")), I18n::t(QStringLiteral("Seguindo"))};
    for (int i = 0; i < 2; ++i) {
        m_counts[i]->setText(texts[i]);
        applyStyle(m_counts[i], number, pal.text);
        m_labels[i]->setText(labels[i]);
        applyStyle(m_labels[i], ZomlyTheme::body(12, 600), pal.muted);
    }
}

StreamerBadge::StreamerBadge(std::function<void()> onTap, QWidget *parent) : UiView(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("streamerBadge"));
    setAccessibleName(I18n::t(QStringLiteral("Faz lives")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

QSize StreamerBadge::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(12, 800));
    // Left padding 10, icon 16, gap 5, text, 18 more for the chevron when tappable, right padding
    // 12. A text 60 wide gives 121 with a tap action and 103 without. paintEvent() repeats these
    // offsets, so both change together.
    const int w = 10 + 16 + 5 + fm.horizontalAdvance(I18n::t(QStringLiteral("Faz lives"))) + (m_onTap ? 18 : 0) + 12;
    return {w, 26};
}

void StreamerBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill(kLiveAccent);
    // A QColor made from a QRgb is opaque, so the faint fill gets its alpha here while the border
    // keeps the full accent.
    fill.setAlphaF(0.16);
    p.setPen(QPen(QColor(kLiveAccent), 1));
    p.setBrush(fill);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes a pill: 26 high leaves a box of 25 and a radius of 12.5.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    Ui::paintIcon(p, QRectF(10, 0, 16, height()), kLiveIcon, QColor(kLiveAccent), 16);
    const QString text = I18n::t(QStringLiteral("Faz lives"));
    // 31 is where the icon and its gap end: 10 + 16 + 5.
    Ui::paintText(p, QRectF(31, 0, width() - 31, height()), text, ZomlyTheme::font(12, 800), QColor(kLiveAccent));
    // Starts 26 from the right edge: in a badge 121 wide the text ends at 91 and the chevron's box
    // spans 95 to 113.
    if (m_onTap)
        Ui::paintIcon(p, QRectF(width() - 26, 0, 18, height()), kChevron, QColor(kLiveAccent), 16);
}

void StreamerBadge::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        m_onTap();
}

LiveScheduleLine::LiveScheduleLine(const LiveSchedule &schedule, QWidget *parent)
    : UiView(parent), m_schedule(schedule)
{
    setObjectName(QStringLiteral("liveScheduleLine"));
    setAccessibleName(I18n::t(QStringLiteral("Costuma entrar ao vivo")) + QStringLiteral(": ") + text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString LiveScheduleLine::text() const { return m_schedule.text(); }

QSize LiveScheduleLine::sizeHint() const { return {320, 62}; }

void LiveScheduleLine::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.surface);
    p.drawRoundedRect(box, 16, 16);
    Ui::paintIcon(p, QRectF(14, 0, 24, height()), kScheduleClock, pal.orange, 22);
    const double x = 50, w = width() - x - 14;
    Ui::paintText(p, QRectF(x, 11, w, 18), I18n::t(QStringLiteral("Costuma entrar ao vivo")), ZomlyTheme::font(12, 600),
                  pal.muted);
    // The two rows take 11 to 29 and 30 to 52 of the fixed height of 62; a larger font needs a new
    // sizeHint() too.
    Ui::paintText(p, QRectF(x, 30, w, 22), text(), ZomlyTheme::font(14, 800), pal.text);
}
