/*
 * Shows one member's profile, found by username, with follow, share, report, message and live
 * actions. load() fetches the record into m_profile or a message into m_error, view() derives one
 * of four states from the two, and _apply() makes the widgets match that state. The profile
 * content is built on first need and then refreshed in place by _applyProfile() and
 * _applyFollow(). The actions are tasks which wait on dialogs, pages or requests and test that the
 * screen is still there before they go on; some end with a new load() to show the changed record.
 */
#include "activity/userProfile/UserProfile.h"

#include "Navigator.h"
#include "activity/live/LivePage.h"
#include "activity/userProfile/LiveHistory.h"
#include "activity/videos/VideoGrid.h"
#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/Profile/ProfileParts.h"
#include "component/PullRefresh.h"
#include "component/Report/Report.h"
#include "component/SafeText.h"
#include "component/ShareSheet.h"
#include "component/ToolParts.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Follow.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr Icon kProfileShare = 0xe80d;
constexpr Icon kProfileFlag = 0xe153;
constexpr Icon kProfilePersonOff = 0xe510;
constexpr Icon kProfilePersonAdd = 0xe7fe;
constexpr Icon kProfileSound = 0xe050;
constexpr Icon kProfileChevron = 0xe5cc;
constexpr QRgb kProfileLiveAccent = 0xFFFF2D55;

// The test after a wait: the pointer is checked first, as it turns null when the profile is
// deleted.
bool profileShown(const QPointer<UserProfile> &w) { return w && Ui::mounted(w); }

// Ids may come as text or as numbers, so both become text and can be compared: 42 and "42" give
// the same result. Other values give an empty text, which stands for no id.
QString profileIdText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (const auto n = Json::integer(v))
        return QString::number(*n);
    return {};
}

// Holds one replaceable child.
class ProfileSlot : public QWidget
{
public:
    ProfileSlot()
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
    }
    void set(QWidget *child, Qt::Alignment align = {})
    {
        // takeAt() only takes the item out of the layout, so the widget and its item are each
        // deleted here.
        while (QLayoutItem *item = layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (child)
            static_cast<QVBoxLayout *>(layout())->addWidget(child, 0, align);
        // An empty slot is hidden, so the column around it leaves no gap for it.
        setVisible(child != nullptr);
    }
};

// The 96 px picture with the gradient ring; while live, the "AO VIVO" badge on its lower edge and a tap.
class ProfileAvatar : public QWidget
{
public:
    ProfileAvatar()
    {
        setObjectName(QStringLiteral("profileAvatar"));
        // The 96 px picture has 4 px on the left and right, and 16 px below it for the lower half
        // of the badge.
        setFixedSize(104, 112);
        m_avatar = new Avatar({.size = 96, .ring = 3}, this);
        m_avatar->setGeometry(4, 0, 96, 96);
        m_badge = new LiveBadge(this);
    }
    // An empty onLive means not live: it hides the badge, keeps the plain cursor and makes a tap
    // do nothing.
    void set(const QString &nick, const QString &picture, std::function<void()> onLive)
    {
        m_avatar->setParams({.nickname = nick, .pictureUrl = picture, .size = 96, .ring = 3});
        m_onLive = std::move(onLive);
        m_badge->setVisible(bool(m_onLive));
        const QSize b = m_badge->sizeHint();
        // Centres the badge on the picture's lower edge at y = 96. A badge of 60 by 20 goes to x =
        // 22 and y = 86, and ends at 106, inside the height of 112.
        m_badge->setGeometry((width() - b.width()) / 2, 96 - b.height() / 2, b.width(), b.height());
        setCursor(m_onLive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onLive && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onLive();
    }

private:
    Avatar *m_avatar;
    LiveBadge *m_badge;
    std::function<void()> m_onLive;
};

// "Ao vivo agora" with the title and the viewers; the whole card opens the live.
class ProfileLiveCard : public QWidget
{
public:
    ProfileLiveCard(const QJsonObject &live, std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("liveCard"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(68);
        const QString title = Json::str(live, u"title");
        // Both texts are settled here and only drawn later; new live data comes with a new card.
        m_title = title.isEmpty() ? I18n::t(QStringLiteral("Toque para assistir")) : Format::safeText(title);
        m_viewers = I18n::t(QStringLiteral("{0} assistindo"), {Format::compact(Json::integer(live, u"viewers"))});
        setAccessibleName(I18n::t(QStringLiteral("Ao vivo agora")));
    }
    QString title() const { return m_title; }
    QString viewers() const { return m_viewers; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // QColor ignores the alpha of a QRgb value and starts opaque, so the see-through fill and
        // edge are set on separate copies.
        QColor fill(kProfileLiveAccent);
        fill.setAlphaF(0.12);
        QColor edge(kProfileLiveAccent);
        edge.setAlphaF(0.45);
        p.setPen(QPen(edge, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 18, 18);
        Ui::paintIcon(p, QRectF(14, 0, 26, height()), Icons::live, QColor(kProfileLiveAccent), 24);
        const QFont small = ZomlyTheme::font(12.5, 600);
        // The right part is as wide as the viewers' text plus 30 for the arrow and 10 as a gap.
        // With a text of 80 px and a card of 360, right is 120: the title gets 188 px and ends at
        // 240, the viewers' text runs from 250 to 330, and the arrow's box follows.
        const int right = QFontMetrics(small).horizontalAdvance(m_viewers) + 40;
        Ui::paintText(p, QRectF(52, 12, width() - 52 - right, 22), I18n::t(QStringLiteral("Ao vivo agora")),
                      ZomlyTheme::font(14.5, 800), pal.text);
        Ui::paintText(p, QRectF(52, 34, width() - 52 - right, 20), m_title, ZomlyTheme::font(12.5, 500), pal.muted);
        Ui::paintText(p, QRectF(width() - right, 0, right - 30, height()), m_viewers, small, pal.text,
                      Qt::AlignRight | Qt::AlignVCenter);
        Ui::paintIcon(p, QRectF(width() - 30, 0, 22, height()), kProfileChevron, pal.muted, 20);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QString m_title, m_viewers;
};

// The dark strip back to the live that keeps sounding below.
class ProfileLiveBar : public QWidget
{
public:
    ProfileLiveBar(QString label, std::function<void()> onTap) : m_label(std::move(label)), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("liveBar"));
        setFixedHeight(40);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x12, 0x10, 0x18));
        const QColor accent = ZomlyPalette::primary;
        Ui::paintIcon(p, QRectF(12, 0, 22, height()), kProfileSound, accent, 20);
        const QString back = I18n::t(QStringLiteral("Voltar"));
        const QFont bold = ZomlyTheme::font(13, 800);
        // The width of the word plus 16 is kept free on the right, 12 of it as the margin. A word
        // of 44 px in a bar of 360 gives 60, so the label has 250 px, from 42 to 292.
        const int w = QFontMetrics(bold).horizontalAdvance(back) + 16;
        Ui::paintText(p, QRectF(42, 0, width() - 42 - w - 8, height()), m_label, ZomlyTheme::font(13, 700), Qt::white);
        Ui::paintText(p, QRectF(width() - w, 0, w - 12, height()), back, bold, accent, Qt::AlignRight | Qt::AlignVCenter);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onTap();
    }

private:
    QString m_label;
    std::function<void()> m_onTap;
};

// Equal stretches on both sides keep the widget at its own width in the middle. The caller hides
// the returned box, not the widget, when the whole row should go.
QWidget *profileCentre(QWidget *w)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(w);
    row->addStretch();
    return box;
}
} // namespace

// Pointers to the pieces that change with the record, set in _buildContent(). The widgets belong
// to their Qt parents. A slot gets a new child on an update, while the labels, the avatar and the
// level badge are changed in place.
struct UserProfile::Parts
{
    ProfileAvatar *avatar;
    SafeText *name;
    ProfileSlot *username;
    LevelBadge *level;
    QWidget *levelBox;
    QWidget *streamerBox;
    ProfileSlot *counts;
    SafeText *bio;
    QWidget *buttons;
    ProfileSlot *follow;
    ProfileSlot *live;
    ProfileSlot *schedule;
    QVBoxLayout *col;
};

UserProfile::UserProfile(const QString &username, QWidget *parent) : UiView(parent), m_username(username)
{
    setObjectName(QStringLiteral("UserProfile"));
    // Read once: the live a profile opened over stays the way back while the profile is profileShown.
    m_route = LiveFocus::liveRouteAt(LiveFocus::covers());
    // The function that comes back is kept and called in the destructor, so the effect lasts
    // exactly as long as this screen.
    m_uncover = LiveFocus::keepLiveOrCover();

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 12, 0);
    auto *back = new IconButton(Icons::back, [this] { Navigator::close(this); }, 22);
    back->setObjectName(QStringLiteral("back"));
    back->setToolTip(I18n::t(QStringLiteral("Voltar")));
    bar->addWidget(back);
    m_title = new SafeText;
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMaxLines(1);
    // A fixed height keeps the top bar from changing size while the title is still empty.
    m_title->setFixedHeight(56);
    bar->addWidget(m_title, 1);
    m_share = new IconButton(kProfileShare, [this] { share(); }, 22);
    m_share->setObjectName(QStringLiteral("profileShare"));
    bar->addWidget(m_share);
    m_flag = new IconButton(kProfileFlag, [this] { safety(); }, 22);
    m_flag->setObjectName(QStringLiteral("profileFlag"));
    bar->addWidget(m_flag);
    col->addLayout(bar);
    // The strip exists only for a profile opened over a live, so m_liveBar is tested before use
    // elsewhere.
    if (m_route) {
        m_liveBar = new ProfileLiveBar(m_route->title, [this] { backToLive(); });
        col->addWidget(m_liveBar);
    }
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_body, 1);
    m_spinner = new QWidget;
    auto *spin = new QVBoxLayout(m_spinner);
    spin->addStretch();
    spin->addWidget(new ToolSpinner(32), 0, Qt::AlignHCenter);
    spin->addStretch();
    m_body->addWidget(m_spinner, 1);
    // The spinner and this box share the body with the views added later; _apply() shows the one
    // that fits the state.
    m_errorBox = new ProfileSlot;
    m_body->addWidget(m_errorBox, 1);
    // Needs the title, the buttons, the spinner and the error box, so it comes after them; it
    // shows the loading state before the request starts.
    _apply();
    detach(load());
}

UserProfile::~UserProfile()
{
    if (m_uncover)
        m_uncover();
}

QString UserProfile::liveBarText() const { return m_route ? m_route->title : QString(); }

QString UserProfile::title() const { return m_title->text(); }

UserProfile::View UserProfile::view() const
{
    // A record wins over an error: when a refresh fails, the profile already shown stays, and the
    // error view comes only if nothing was ever loaded.
    if (!m_profile)
        return m_error ? View::error : View::loading;
    return Json::isTrue(*m_profile, u"isBlocked") ? View::blocked : View::profile;
}

QString UserProfile::_idText() const { return m_profile ? profileIdText(m_profile->value(u"id")) : QString(); }

QString UserProfile::safeName() const
{
    if (!m_profile)
        return {};
    // Falls back to the username when the nickname is empty, so dialogs and the share text have a
    // name to show.
    QString name = Json::str(*m_profile, u"nickname");
    if (name.isEmpty())
        name = Json::str(*m_profile, u"username");
    return Format::safeText(name);
}

QCoro::Task<void> UserProfile::load()
{
    QPointer<UserProfile> self(this);
    // Numbered: a reply that an older load brings after a newer one is dropped.
    const int mine = ++m_loads;
    try {
        auto call = Api::getOne(QStringLiteral("/user/profile/"), m_username);
        const QJsonValue reply = co_await std::move(call);
        // Three replies are dropped here without a trace on the screen: one for a closed profile,
        // one overtaken by a newer load, and one that is not an object.
        if (!profileShown(self) || self->m_loads != mine || !reply.isObject())
            co_return;
        self->m_profile = reply.toObject();
        self->m_error.reset();
    } catch (const ApiException &e) {
        if (!profileShown(self) || self->m_loads != mine)
            co_return;
        self->m_error = e.message;
    } catch (...) {
        co_return;
    }
    // Reached after a record and after an ApiException alike, so loaded() also reports a failed
    // load; dropped replies have left before this.
    self->_apply();
    emit self->loaded();
}

void UserProfile::_rebuild() { _apply(); }

// Brings every widget in line with the current state and can be called again at any time; loads
// and style changes both end here.
void UserProfile::_apply()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setStyle(ZomlyTheme::display(17, pal.text));
    m_title->setText(m_profile ? QStringLiteral("@") + m_username : QString());
    const View v = view();
    m_share->setVisible(v == View::profile);
    const QJsonObject me = Session::instance().user.value_or(QJsonObject());
    // Hidden on the member's own profile. The ids are compared as text, and without a signed-in
    // user the second one is empty, so the button shows for any profile that has an id.
    m_flag->setVisible(v == View::profile && _idText() != profileIdText(me.value(u"id")));
    m_share->setToolTip(I18n::t(QStringLiteral("Compartilhar")));
    m_flag->setToolTip(I18n::t(QStringLiteral("Bloquear ou denunciar")));
    if (m_liveBar)
        m_liveBar->setVisible(v != View::blocked);
    m_spinner->setVisible(v == View::loading);
    // The cast holds because the constructor puts a ProfileSlot in this member and nothing here
    // replaces it.
    auto *error = static_cast<ProfileSlot *>(m_errorBox);
    if (v == View::error)
        error->set(new EmptyState({.icon = kProfilePersonOff, .title = *m_error}));
    else
        error->set(nullptr);
    if (v == View::blocked) {
        if (!m_blocked) {
            // Built on entering the blocked state and deleted on leaving it, so a later block
            // shows the name of the record at that time.
            m_blocked = _buildBlocked();
            m_body->addWidget(m_blocked, 1);
        }
    } else if (m_blocked) {
        // Deleting the widget takes it out of m_body too; the null lets the next block build it
        // again.
        delete m_blocked;
        m_blocked = nullptr;
    }
    if (v == View::profile) {
        // Built with the first record and from then on only hidden or shown, so a refresh keeps
        // the scroll position and the video grid.
        if (!m_scroll) {
            m_scroll = new QScrollArea;
            m_scroll->setObjectName(QStringLiteral("profileList"));
            m_scroll->setFrameShape(QFrame::NoFrame);
            m_scroll->setWidgetResizable(true);
            m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_scroll->viewport()->setAutoFillBackground(false);
            m_scroll->setWidget(new Contained(_buildContent(), 560));
            // QScrollArea::setWidget() turns the background fill on, so it is turned off after
            // that call; the colour drawn by paintEvent() then shows through.
            m_scroll->widget()->setAutoFillBackground(false);
            Ui::styleScroll(m_scroll);
            // The pull gesture gets the task of load() itself, so it goes through the same
            // numbering as the other loads.
            PullRefresh::attach(m_scroll, [this] { return load(); });
            m_body->addWidget(m_scroll, 1);
        }
        _applyProfile();
    }
    if (m_scroll)
        m_scroll->setVisible(v == View::profile);
}

QWidget *UserProfile::_buildContent()
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(8);
    m_parts = new Parts;
    Parts &p = *m_parts;
    p.col = col;
    p.avatar = new ProfileAvatar;
    col->addWidget(p.avatar, 0, Qt::AlignHCenter);
    p.name = new SafeText;
    p.name->setObjectName(QStringLiteral("profileName"));
    p.name->setAlignment(Qt::AlignHCenter);
    p.name->setWordWrap(true);
    col->addWidget(p.name);
    p.username = new ProfileSlot;
    col->addWidget(p.username);
    // Starts at level 0 as a placeholder; _applyProfile() sets the real level before the content
    // is shown.
    p.level = new LevelBadge(0, 22);
    p.levelBox = profileCentre(p.level);
    col->addWidget(p.levelBox);
    // The record is read at the tap, not when the badge is built, so the history matches the last
    // load.
    p.streamerBox = profileCentre(new StreamerBadge([this] {
        if (m_profile)
            detach(showLiveHistory(this, *m_profile));
    }));
    col->addWidget(p.streamerBox);
    p.counts = new ProfileSlot;
    col->addWidget(p.counts);
    p.bio = new SafeText;
    p.bio->setObjectName(QStringLiteral("profileBio"));
    p.bio->setAlignment(Qt::AlignHCenter);
    p.bio->setWordWrap(true);
    col->addWidget(p.bio);
    // Follow and message share one box, so a single call hides both on the member's own profile.
    p.buttons = new QWidget;
    auto *row = new QHBoxLayout(p.buttons);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);
    p.follow = new ProfileSlot;
    row->addWidget(p.follow, 1);
    auto *chat = new GhostButton({.label = I18n::t(QStringLiteral("Mensagem")), .onTap = [this] { message(); },
                                  .icon = Icons::chatBubble});
    chat->setObjectName(QStringLiteral("profileMessage"));
    row->addWidget(chat, 1);
    col->addWidget(p.buttons);
    p.live = new ProfileSlot;
    col->addWidget(p.live);
    p.schedule = new ProfileSlot;
    col->addWidget(p.schedule);
    // The stretch has to stay the last item: _applyProfile() puts the video grid right before it.
    col->addStretch(1);
    return content;
}

void UserProfile::_applyProfile()
{
    // The content and the record are both needed, and a call before either exists changes nothing.
    if (!m_parts || !m_profile)
        return;
    Parts &p = *m_parts;
    const QJsonObject &rec = *m_profile;
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const bool live = rec.value(u"live").isObject();
    const QString nick = Json::str(rec, u"nickname");
    // The avatar gets a tap only while the record has a live; the empty function otherwise hides
    // its badge.
    p.avatar->set(nick.isEmpty() ? Json::str(rec, u"username") : nick, Json::str(rec, u"pictureUrl"),
                  live ? std::function<void()>([this] { openLive(); }) : std::function<void()>());
    p.name->setText(nick);
    p.name->setStyle(ZomlyTheme::display(22, pal.text));
    p.username->set(new CopyUsername(Json::str(rec, u"username")), Qt::AlignHCenter);
    const qint64 level = Level::levelOf(rec);
    p.level->setLevel(level);
    p.levelBox->setVisible(level > 0);
    // Past lives are enough for the badge, even without the streamer mark, because its tap opens
    // their list.
    p.streamerBox->setVisible(Json::isTrue(rec, u"isStreamer") || !Json::list(rec, u"recentLives").isEmpty());
    const QJsonValue bio = rec.value(u"bio");
    // A bio that came as a number is shown as text; other types count as no bio, and the label is
    // hidden.
    const QString bioText = bio.isString() ? bio.toString() : (bio.isDouble() ? QString::number(bio.toDouble()) : QString());
    p.bio->setText(bioText);
    p.bio->setStyle(ZomlyTheme::body(14, 500, pal.text));
    p.bio->setVisible(!bioText.isEmpty());
    p.buttons->setVisible(!Json::isTrue(rec, u"isMe"));
    _applyFollow();
    if (live)
        p.live->set(new ProfileLiveCard(rec.value(u"live").toObject(), [this] { openLive(); }));
    else
        p.live->set(nullptr);
    if (const std::optional<LiveSchedule> schedule = liveScheduleOf(rec))
        p.schedule->set(new LiveScheduleLine(*schedule));
    else
        p.schedule->set(nullptr);
    const QString id = _idText();
    // Made once, with the first record that has an id. Later refreshes leave it alone, so the
    // videos already shown are not thrown away.
    if (!m_grid && !id.isEmpty()) {
        m_grid = new VideoGrid(id, Json::isTrue(rec, u"isMe"));
        // The last index is the stretch. The column starts with 11 items, so the grid goes in at
        // index 10 and the stretch moves to 11.
        p.col->insertWidget(p.col->count() - 1, m_grid);
    }
}

// Makes the button and the counts anew from m_profile and m_busy, so it has to run after a change
// of either.
void UserProfile::_applyFollow()
{
    if (!m_parts || !m_profile)
        return;
    QWidget *button;
    // The two states use different button classes, so the button is replaced rather than
    // relabelled. While a request runs, one has no tap and the other shows itself busy;
    // toggleFollow() refuses as well.
    if (Json::isTrue(*m_profile, u"isFollowing")) {
        button = new GhostButton({.label = I18n::t(QStringLiteral("Seguindo")),
                                  .onTap = m_busy ? std::function<void()>() : [this] { toggleFollow(); },
                                  .icon = Icons::check});
    } else {
        button = new GradientButton({.label = I18n::t(QStringLiteral("Seguir")),
                                     .onTap = [this] { toggleFollow(); },
                                     .busy = m_busy,
                                     .icon = kProfilePersonAdd});
    }
    button->setObjectName(QStringLiteral("profileFollow"));
    m_parts->follow->set(button);
    // The counts show the reply's followers.
    QPointer<UserProfile> self(this);
    // The callback holds a guarded pointer, because it may be called after the profile has gone.
    m_parts->counts->set(new FollowCounts(m_profile->value(u"followers"), m_profile->value(u"following"), _idText(),
                                          Json::str(*m_profile, u"username"), [self] {
                                              if (profileShown(self))
                                                  detach(self->load());
                                          }));
}

QWidget *UserProfile::_buildBlocked()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("blockedView"));
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(10);
    // One part of the free height goes above and two parts below, which sets the block a little
    // above the middle: of 300 spare pixels, 100 are above it and 200 below.
    col->addStretch(1);
    col->addWidget(new BlockedMark(96), 0, Qt::AlignHCenter);
    auto *name = new SafeText(safeName(), ZomlyTheme::display(20, pal.text));
    name->setAlignment(Qt::AlignHCenter);
    col->addWidget(name);
    auto *state = new SafeText(I18n::t(QStringLiteral("Bloqueado")), ZomlyTheme::body(12.5, 500, pal.muted));
    state->setAlignment(Qt::AlignHCenter);
    col->addWidget(state);
    auto *button = new GhostButton({.label = I18n::t(QStringLiteral("Desbloquear")), .onTap = [this] { unblock(); }});
    button->setObjectName(QStringLiteral("profileUnblock"));
    col->addWidget(profileCentre(button));
    col->addStretch(2);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(inner);
    // As in the profile view, this has to follow setWidget(), which turns the fill on.
    inner->setAutoFillBackground(false);
    return scroll;
}

void UserProfile::toggleFollow()
{
    // Makes sure of a record for _toggleFollow(), which reads it without a test, and drops a
    // second tap while the first is on its way.
    if (m_busy || !m_profile)
        return;
    detach(_toggleFollow());
}

QCoro::Task<void> UserProfile::_toggleFollow()
{
    QPointer<UserProfile> self(this);
    // Set before the first wait, so the next tap already meets the check in toggleFollow().
    m_busy = true;
    _applyFollow();
    // The button does not change sides yet: the record keeps the old state until the reply brings
    // the new one.
    const bool following = Json::isTrue(*m_profile, u"isFollowing");
    auto call = Follow::set(_idText(), !following);
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<std::optional<QJsonObject>> reply = co_await std::move(guarded);
    if (!profileShown(self))
        co_return;
    // Cleared after a failure too, or the button would stay dead.
    self->m_busy = false;
    // The outer optional is empty when the guarded call failed, the inner one when it gave no
    // record. In both cases m_profile is unchanged and the old button comes back. Otherwise the
    // state and the follower count come from the same reply and agree.
    if (reply && *reply && self->m_profile) {
        self->m_profile->insert(QStringLiteral("isFollowing"), (**reply).value(u"isFollowing"));
        self->m_profile->insert(QStringLiteral("followers"), (**reply).value(u"followers"));
    }
    self->_applyFollow();
}

void UserProfile::openLive() { detach(_openLive()); }

QCoro::Task<void> UserProfile::_openLive()
{
    // Tested again at the tap, since a task may start after the record has changed.
    if (!m_profile || !m_profile->value(u"live").isObject())
        co_return;
    const QJsonObject live = m_profile->value(u"live").toObject();
    const QString id = profileIdText(live.value(u"id"));
    Navigator *nav = Navigator::ofOrRoot(this);
    // A live without a usable id cannot be opened, and without a navigator there is nowhere to put
    // the page.
    if (id.isEmpty() || !nav)
        co_return;
    QPointer<UserProfile> self(this);
    auto page = nav->pushForResult(new LivePage(id, live.toVariantMap(), false));
    co_await std::move(page);
    // The profile may have been closed while the live page was on top of it, so it is tested
    // before the reload.
    if (!profileShown(self))
        co_return;
    // The live may have ended meanwhile.
    auto again = self->load();
    co_await std::move(again);
}

void UserProfile::share()
{
    if (!m_profile)
        return;
    detach(showShareSheet(this, I18n::t(QStringLiteral("Link do perfil copiado!")),
                          I18n::t(QStringLiteral("Siga {0} no Zomly"), {safeName()}),
                          Json::str(*m_profile, u"shareUrl")));
}

void UserProfile::safety() { detach(_safety()); }

QCoro::Task<void> UserProfile::_safety()
{
    if (!m_profile)
        co_return;
    QPointer<UserProfile> self(this);
    auto ask = Report::showSafety(this, safeName(), _idText());
    // True closes the profile, without a reload; false leaves it as it was.
    const bool done = co_await std::move(ask);
    if (done && profileShown(self))
        Navigator::close(self);
}

void UserProfile::unblock() { detach(_unblock()); }

QCoro::Task<void> UserProfile::_unblock()
{
    if (!m_profile)
        co_return;
    QPointer<UserProfile> self(this);
    auto ask = Report::unblockUser(this, safeName(), _idText());
    const bool done = co_await std::move(ask);
    if (!done || !profileShown(self))
        co_return;
    // The view is not switched by hand: the fresh record decides, and once it no longer says
    // isBlocked, _apply() deletes the blocked view and shows the profile.
    auto again = self->load();
    co_await std::move(again);
}

void UserProfile::message()
{
    // openChat is tested first, so the button does nothing as long as no function is set there.
    if (m_profile && openChat)
        openChat(this, *m_profile);
}

void UserProfile::backToLive()
{
    Navigator *nav = Navigator::of(this);
    if (!nav || !m_route)
        return;
    // Copied to a local because the loop can pop this very profile; from here on it uses no
    // members.
    const QPointer<QWidget> target = m_route->route;
    // Pops what lies above the live: with root, live and two profiles, two pages go. If the live's
    // page no longer exists, the target is null and matches no page, so the loop stops at the
    // root. The depth test keeps that last page.
    while (nav->depth() > 1 && nav->top() != target.data())
        nav->pop();
}

void UserProfile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The only background of the screen: the scroll areas do not fill their own and rely on this
    // colour.
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
