/*
 * Draws one member as a tappable row and holds the logic that people lists share. A row is built
 * once and can be refilled through setUser(), which keeps the JSON object and derives texts,
 * avatar, mark and follow button from it. A follow travels through callbacks: the pill calls the
 * row's onFollow, the list passes it to PeopleRows::follow() or followId(), and these report the
 * wanted state through Apply at once and the outcome after the reply. applyFollow() writes both
 * into the list's rows, which hold the state the buttons show.
 */
#include "activity/discover/PersonRow.h"

#include "Navigator.h"
#include "activity/userProfile/UserProfile.h"
#include "component/LiveRing.h"
#include "component/SafeText.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Follow.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace {
constexpr QRgb kPersonPink = 0xFFFF2E93;
constexpr Icon kPersonBroadcast = 0xe51e;

// Brings ids to one form, so that 42 and "42" compare equal. A value that is neither text nor an
// integer gives an empty string, which callers treat as no id.
QString personIdText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (const auto n = Json::integer(v))
        return QString::number(*n);
    return {};
}

class PersonStreamerMark : public QWidget
{
public:
    PersonStreamerMark() { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        Ui::paintIcon(p, rect(), kPersonBroadcast, QColor(kPersonPink), 15);
    }
};
} // namespace

FollowPill::FollowPill(bool following, std::function<void()> onTap, QWidget *parent)
    : Tappable(parent), m_following(following), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("followButton"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label());
}

// The two labels differ in width and the pill has a fixed size policy, so the layout must be told
// to ask for the size again; the accessible name follows the label too.
void FollowPill::setFollowing(bool following)
{
    m_following = following;
    setAccessibleName(label());
    updateGeometry();
    update();
}

QString FollowPill::label() const
{
    return I18n::t(m_following ? QStringLiteral("Seguindo") : QStringLiteral("Seguir"));
}

// At least 92 px wide, with 32 px of room around the text: a label of 50 px gives 92, one of 70 px
// gives 102.
QSize FollowPill::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(13, 800));
    return {std::max(92, fm.horizontalAdvance(label()) + 32), 34};
}

void FollowPill::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel is kept free on each side so the outline is not cut off. At a height of 34 the box
    // is 32 high and the radius 16, which makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double r = box.height() / 2;
    QColor fg = Qt::white;
    if (m_following) {
        p.setPen(QPen(pal.border2, 1.2));
        p.setBrush(Qt::NoBrush);
        fg = pal.text;
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::brandGradient.over(box));
    }
    p.drawRoundedRect(box, r, r);
    Ui::paintText(p, box, label(), ZomlyTheme::font(13, 800), fg, Qt::AlignCenter);
    if (hasFocus())
        Ui::paintFocusRing(p, this, box, r);
}

PersonRow::PersonRow(QJsonObject user, std::function<void()> onTap, std::function<void()> onFollow, QString extra,
                     QWidget *parent)
    : Tappable(parent), m_onTap(std::move(onTap)), m_onFollow(std::move(onFollow)), m_extra(std::move(extra))
{
    setObjectName(QStringLiteral("personRow"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 3, 10, 3);
    row->setSpacing(12);
    m_avatar = new LiveAvatar({.size = 50}, this);
    row->addWidget(m_avatar);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(4);
    m_name = new SafeText;
    m_name->setMaxLines(1);
    m_mark = new PersonStreamerMark;
    nameLine->addWidget(m_name, 0);
    nameLine->addWidget(m_mark);
    nameLine->addStretch(1);
    col->addStretch(1);
    col->addLayout(nameLine);
    m_detail = new SafeText;
    m_detail->setMaxLines(1);
    col->addWidget(m_detail);
    col->addStretch(1);
    row->addLayout(col, 1);
    // Comes last because it fills the avatar, mark and texts made above and adds the follow button
    // to the layout.
    setUser(user);
}

// Refills an existing row for any member, so whatever depends on the member must be set here both
// ways, or a reused row would keep traits of the previous one.
void PersonRow::setUser(const QJsonObject &user)
{
    m_user = user;
    const QString id = PeopleRows::idOf(user);
    // A live id may come as a number, as member ids do.
    const QString live = personIdText(user.value(u"liveId"));
    m_avatar->setParams({.nickname = Json::str(user, u"nickname"),
                         .pictureUrl = Json::str(user, u"pictureUrl"),
                         .username = Json::str(user, u"username"),
                         .id = id,
                         .liveId = live,
                         .size = 50});
    m_mark->setVisible(Json::isTrue(user, u"isStreamer"));
    const bool me = Json::isTrue(user, u"isMe");
    // The button exists only on rows of other members. It is created or removed when a reused row
    // changes between the member's own and another, and otherwise kept.
    if (me && m_follow) {
        delete m_follow;
        m_follow = nullptr;
    } else if (!me && !m_follow) {
        // The pill looks up m_onFollow at the time of the tap, so a row built without that
        // callback has a button that does nothing.
        m_follow = new FollowPill(false, [this] {
            if (m_onFollow)
                m_onFollow();
        }, this);
        static_cast<QHBoxLayout *>(layout())->addWidget(m_follow, 0, Qt::AlignVCenter);
    }
    if (m_follow)
        m_follow->setFollowing(Json::isTrue(user, u"isFollowing"));
    setAccessibleName(name());
    _rebuild();
}

QString PersonRow::name() const { return Json::str(m_user, u"nickname"); }

// With extra "2 km", username "ana", 1 follower and no videos this gives "2 km · @ana · 1
// seguidor". Followers are named even at 0, videos only from 1 up.
QString PersonRow::detailLine(const QJsonObject &user, const QString &extra)
{
    QStringList parts;
    if (!extra.isEmpty())
        parts << extra;
    parts << QStringLiteral("@") + Json::str(user, u"username");
    const qint64 followers = Json::integer(user, u"followers");
    parts << (followers == 1 ? I18n::t(QStringLiteral("1 seguidor"))
                             : I18n::t(QStringLiteral("{0} seguidores"), {Format::compact(followers)}));
    const qint64 videos = Json::integer(user, u"videos");
    if (videos == 1)
        parts << I18n::t(QStringLiteral("1 vídeo"));
    else if (videos > 1)
        parts << I18n::t(QStringLiteral("{0} vídeos"), {Format::compact(videos)});
    return parts.join(QStringLiteral(" · "));
}

// Reads palette and translations afresh, so running it again is enough to restyle the row without
// new member data.
void PersonRow::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_name->setText(name());
    m_name->setStyle(ZomlyTheme::body(15, 800, pal.text));
    m_detail->setText(detail());
    m_detail->setStyle(ZomlyTheme::body(12.5, 500, pal.muted));
}

void PersonRow::paintEvent(QPaintEvent *) { PeopleRows::paintRow(this); }

namespace PeopleRows {

QString idOf(const QJsonObject &row) { return personIdText(row.value(u"id")); }

QList<QJsonObject> parse(const QJsonValue &reply)
{
    // A reply that is no object counts as an empty page, which also ends the paging of a list that
    // compares the size with kPage.
    if (!reply.isObject())
        return {};
    return Json::maps(Json::list(reply.toObject(), u"rows"));
}

// Ids from the page join the set as they are added, so repeats within the page are dropped too:
// rows 1, 2, 3 and page 3, 4, 4 add a single 4. Rows without an id share the empty one, so at most
// one of them gets in.
int appendNew(QList<QJsonObject> &rows, const QList<QJsonObject> &page)
{
    QSet<QString> shown;
    for (const QJsonObject &r : rows)
        shown.insert(idOf(r));
    int added = 0;
    for (const QJsonObject &r : page) {
        const QString id = idOf(r);
        if (shown.contains(id))
            continue;
        shown.insert(id);
        rows << r;
        ++added;
    }
    return added;
}

// With a maximum of 1000 the answer turns true from 701 on. A list that scrolls less than 300 px
// is near its end at every position.
bool nearEnd(const QScrollBar *bar) { return bar && bar->value() > bar->maximum() - kNearEnd; }

namespace {
// Waits for the reply to a flip already shown. The arguments are taken by value because they must
// last across the wait.
QCoro::Task<void> sendFollow(QPointer<QWidget> ctx, QString id, bool want, Apply apply)
{
    auto call = Follow::set(id, want);
    auto guarded = Message::guard(ctx, std::move(call));
    const std::optional<std::optional<QJsonObject>> reply = co_await std::move(guarded);
    // Once the context is gone or no longer mounted, there is no list on screen to report to.
    if (!ctx || !Ui::mounted(ctx))
        co_return;
    // An empty value at either level counts as failure and restores the state before the tap; a
    // follow that fails goes back to not following.
    if (!reply || !*reply)
        apply(id, !want, std::nullopt);
    else
        apply(id, want, (**reply).value(u"followers"));
}
} // namespace

bool followId(QWidget *context, const QList<QJsonObject> &rows, const QString &id, Apply apply)
{
    for (const QJsonObject &row : rows)
        if (idOf(row) == id)
            return follow(context, row, std::move(apply));
    return false;
}

void applyFollow(QList<QJsonObject> &rows, const QString &id, bool following, const std::optional<QJsonValue> &followers)
{
    // Goes on after a match, so every row with this id changes. Without a followers value the
    // count stays as it was, as on the immediate flip.
    for (QJsonObject &row : rows) {
        if (idOf(row) != id)
            continue;
        row.insert(QStringLiteral("isFollowing"), following);
        if (followers)
            row.insert(QStringLiteral("followers"), *followers);
    }
}

// Without a navigator nothing opens and the answer is false, so the caller does not reload for a
// visit that did not happen.
QCoro::Task<bool> openProfile(QWidget *context, QString username)
{
    QPointer<QWidget> ctx(context);
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav)
        co_return false;
    auto page = nav->pushForResult(new UserProfile(username));
    co_await std::move(page);
    co_return ctx && Ui::mounted(ctx);
}

void paintRow(QWidget *row)
{
    QPainter p(row);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(row->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Hover is read at paint time, so the row has to repaint when the mouse enters or leaves.
    if (row->underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::of(row).surface2);
        p.drawRoundedRect(box, 14, 14);
    }
    if (row->hasFocus())
        Ui::paintFocusRing(p, row, box, 14);
}

bool follow(QWidget *context, const QJsonObject &row, Apply apply)
{
    const QString id = idOf(row);
    if (id.isEmpty() || Follow::busy(id))
        return false;
    // Id and wanted state are taken before apply runs, because row may be an element of the very
    // list that apply changes.
    const bool want = !Json::isTrue(row, u"isFollowing");
    apply(id, want, std::nullopt);
    detach(sendFollow(QPointer<QWidget>(context), id, want, std::move(apply)));
    return true;
}

} // namespace PeopleRows
