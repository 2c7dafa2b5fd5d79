/*
 * Shows a person's card in a sheet, first from the data the caller already has and then from the
 * profile that load() fetches. The body is never patched in place: actions change m_profile,
 * m_error or m_busy, or call the caller's moderation hooks, and refresh() then builds it anew from
 * that state. The coroutines hold a guarded pointer and test shownNow() after waiting, because the
 * sheet can be closed meanwhile. The sheet ends with true when the person was blocked or removed
 * from the live, and with false when the card closes for a mention, the full profile or watching.
 */
#include "component/MiniProfile/MiniProfile.h"

#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/LiveRing.h"
#include "component/Popups.h"
#include "component/Profile/ProfileParts.h"
#include "component/Report/Report.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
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
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr Icon kMiniFlag = 0xe153;
constexpr Icon kPlay = 0xe037;
constexpr Icon kMiniCheck = 0xe5ca;
constexpr Icon kPersonAdd = 0xe7fe;
constexpr Icon kPerson = 0xe7fd;
constexpr Icon kAt = 0xe0e6;
constexpr Icon kMiniChat = 0xe0b7;
constexpr Icon kNotesOff = 0xe92a;
constexpr Icon kPersonRemove = 0xe879;
constexpr Icon kShield = 0xe32a;

// Ids may come as JSON strings or as numbers; both become text, so 42 and "42" compare as equal.
// Anything else gives an empty string, which callers treat as no value.
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (auto n = Json::integer(v))
        return QString::number(*n);
    return {};
}

// Tests the pointer first, as the card may already be destroyed when a reply arrives; a card that
// still exists but is no longer mounted is not worth updating either.
bool shownNow(const QPointer<MiniProfile> &w) { return w && Ui::mounted(w); }

// A moderation tile: an icon of 22 over a label of at most two lines.
class ModTile : public QWidget
{
public:
    ModTile(Icon icon, const QString &label, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_label(label), m_onTap(std::move(onTap))
    {
        // tiles() finds the tiles by this object name and reads their labels from the accessible
        // name, so the two must stay in step with it.
        setObjectName(QStringLiteral("modTile"));
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(84, 66);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.surface2);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 14, 14);
        Ui::paintIcon(p, QRectF(0, 8, width(), 24), m_icon, pal.text, 22);
        p.setPen(pal.text);
        p.setFont(ZomlyTheme::font(11.5, 700));
        p.drawText(QRectF(4, 34, width() - 8, height() - 36), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   m_label);
    }
    // The tap counts on release and only inside the tile, so pressing and then dragging off
    // cancels it.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    Icon m_icon;
    QString m_label;
    std::function<void()> m_onTap;
};

// The progress shown while neither a profile nor an error is there. It turns without end and stops
// when refresh() discards the body that holds it.
class LoadingRing : public QWidget
{
public:
    explicit LoadingRing(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("miniLoading"));
        setFixedHeight(40);
        m_turn.setStartValue(0.0);
        m_turn.setEndValue(1.0);
        m_turn.setDuration(900);
        m_turn.setLoopCount(-1);
        connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_turn.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
        Ui::paintSpinner(p, box, ZomlyPalette::of(this).muted, 3, m_turn.currentValue().toDouble());
    }

private:
    QVariantAnimation m_turn;
};

} // namespace

// Draws at once from the caller's data; fetching is left to open(), so a card built directly stays
// in its progress state until load() is called.
MiniProfile::MiniProfile(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setObjectName(QStringLiteral("miniProfile"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(18, 8, 18, 20);
    refresh();
}

// Resolves when the sheet closes. Without a username there is no profile to ask for, so no sheet
// is opened and the answer is false.
QCoro::Task<bool> MiniProfile::open(QWidget *context, QString liveId, QJsonObject user,
                                    std::optional<LiveModeration> moderation, std::function<void(bool)> onFollow,
                                    std::function<void(const QString &)> onMention, std::function<void()> onWatch)
{
    if (Json::str(user, u"username").isEmpty())
        co_return false;
    auto *card = new MiniProfile({liveId, user, std::move(moderation), std::move(onFollow), std::move(onMention),
                                  std::move(onWatch)});
    // The sheet goes up before the load starts, because load() drops a reply that finds the card
    // unmounted. It is awaited last, as that wait ends only with the closing.
    auto opened = Sheet::open(context, card, true, 1.0, QColor());
    detach(card->load());
    const QVariant v = co_await std::move(opened);
    // A sheet dismissed without a result gives a variant that is not a bool and counts as false.
    co_return v.typeId() == QMetaType::Bool && v.toBool();
}

// An empty own id never matches, so a guest is not taken for a person whose id is missing too.
bool MiniProfile::isSelf() const
{
    const auto &me = Session::instance().user;
    const QString mine = me ? textOf(me->value(u"id")) : QString();
    return !mine.isEmpty() && mine == idText();
}

// False until the profile has loaded, since only the profile's own flag is read here.
bool MiniProfile::blocked() const { return m_profile && Json::isTrue(*m_profile, u"isBlocked"); }

// The order decides: a block hides everything else, and being live wins over the level. Someone at
// level 60 who is live gets liveAvatar; offline, level 44 gives avatar and level 45 gives
// levelAvatar.
MiniProfile::Picture MiniProfile::pictureFor(const QJsonObject &person, bool blocked)
{
    if (blocked)
        return Picture::blocked;
    const bool live = Json::has(person, u"live");
    if (live)
        return Picture::liveAvatar;
    return Level::levelOf(person) < 45 ? Picture::avatar : Picture::levelAvatar;
}

MiniProfile::Picture MiniProfile::picture() const { return pictureFor(person(), blocked()); }

// Falls back to the username when the nickname is empty after cleaning, so the report and unblock
// dialogs have something to call the person.
QString MiniProfile::name() const
{
    const QJsonObject who = person();
    const QString nick = Format::safeText(who.value(u"nickname"));
    return nick.isEmpty() ? Format::safeText(who.value(u"username")) : nick;
}

QString MiniProfile::idText() const { return textOf(person().value(u"id")); }

QStringList MiniProfile::tiles() const
{
    QStringList out;
    for (QWidget *w : findChildren<QWidget *>(QStringLiteral("modTile")))
        out << w->accessibleName();
    return out;
}

// Replaces the whole body, so any pointer to a widget inside it is stale after this call.
void MiniProfile::refresh()
{
    if (m_body) {
        m_outer->removeWidget(m_body);
        m_body->hide();
        // Deleted later rather than now, because a refresh can come from a click on one of the old
        // body's own buttons, which is then still handling its event.
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto *col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const QJsonObject who = person();
    const bool self = isSelf();
    const bool isBlocked = blocked();

    // The handle, and the flag at the right.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    // Balances the right side, where a spacer of the same 44 stands in when there is no flag, so
    // the handle stays in the middle.
    top->addSpacing(44);
    top->addStretch();
    auto *handle = new QWidget(m_body);
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(pal.border2.name()));
    top->addWidget(handle, 0, Qt::AlignVCenter);
    top->addStretch();
    // Nobody reports themselves, and a blocked person gets the unblock button further down
    // instead.
    if (!self && !isBlocked) {
        auto *flag = new IconButton(kMiniFlag, [this] { report(); }, 20, std::nullopt, m_body);
        flag->setObjectName(QStringLiteral("miniReport"));
        flag->setToolTip(I18n::t(QStringLiteral("Bloquear ou denunciar")));
        flag->setAccessibleName(flag->toolTip());
        top->addWidget(flag);
    } else {
        top->addSpacing(44);
    }
    col->addLayout(top);

    QWidget *pic = nullptr;
    const QString nickname = Json::str(who, u"nickname");
    const QString pictureUrl = Json::str(who, u"pictureUrl");
    switch (picture()) {
    case Picture::blocked:
        pic = new BlockedMark(88, m_body);
        break;
    case Picture::liveAvatar:
        pic = new Avatar({nickname, pictureUrl, 88, false, 3, 2}, m_body);
        break;
    case Picture::avatar:
        pic = new Avatar({nickname, pictureUrl, 88, false, 0, 0}, m_body);
        break;
    case Picture::levelAvatar:
        pic = new LevelAvatar(who, 88, m_body);
        break;
    }
    pic->setObjectName(QStringLiteral("miniPicture"));
    col->addWidget(pic, 0, Qt::AlignHCenter);

    auto *nick = new SafeText(Format::safeText(who.value(u"nickname")), ZomlyTheme::display(20), m_body);
    nick->setObjectName(QStringLiteral("miniNickname"));
    nick->setAlignment(Qt::AlignHCenter);
    nick->setMaxLines(1);
    nick->setElide(true);
    col->addWidget(nick);
    col->addWidget(new CopyUsername(Json::str(who, u"username"), m_body), 0, Qt::AlignHCenter);

    const qint64 level = Level::levelOf(who);
    // Level 0 or below has no badge, and a block hides the level as well.
    if (level > 0 && !isBlocked)
        col->addWidget(new LevelBadge(level, 20, m_body), 0, Qt::AlignHCenter);

    if (m_p.onWatch && !isBlocked) {
        auto *w = new GradientButton({I18n::t(QStringLiteral("Assistir à live")), [this] { watch(); }, false, kPlay},
                                     m_body);
        w->setObjectName(QStringLiteral("miniWatch"));
        col->addWidget(w);
    }

    // Three states: no profile yet shows the error or the progress, a blocked person shows only
    // the way to unblock, and otherwise the full profile part follows. An error is therefore
    // visible only while there is no profile.
    if (!m_profile) {
        if (m_error) {
            auto *e = new SafeText(*m_error, ZomlyTheme::body(13.5, 600, pal.muted), m_body);
            e->setObjectName(QStringLiteral("miniError"));
            e->setAlignment(Qt::AlignHCenter);
            e->setWordWrap(true);
            col->addWidget(e);
        } else {
            auto *spin = new LoadingRing(m_body);
            col->addWidget(spin);
        }
    } else if (isBlocked) {
        auto *b = new SafeText(I18n::t(QStringLiteral("Bloqueado")), ZomlyTheme::body(12.5, 700, pal.muted), m_body);
        b->setAlignment(Qt::AlignHCenter);
        col->addWidget(b);
        auto *un = new GhostButton({I18n::t(QStringLiteral("Desbloquear")), [this] { unblock(); }}, m_body);
        un->setObjectName(QStringLiteral("miniUnblock"));
        col->addWidget(un);
    } else {
        addProfilePart(col);
    }
    // The tiles work from the caller's user rather than the loaded profile, so a moderator can act
    // while the load is running or after it has failed.
    if (m_p.moderation && !self)
        addModeration(col);
    col->addStretch();
    m_outer->addWidget(m_body);
}

// Call only with m_profile set and m_body built, as refresh() does; the profile is dereferenced
// without a check.
void MiniProfile::addProfilePart(QVBoxLayout *col)
{
    const QJsonObject &prof = *m_profile;
    const bool self = isSelf();
    if (Json::isTrue(prof, u"isStreamer"))
        col->addWidget(new StreamerBadge({}, m_body), 0, Qt::AlignHCenter);
    col->addWidget(new FollowCounts(prof.value(u"followers"), prof.value(u"following"), std::nullopt, {}, {}, m_body));
    const QString bio = Format::safeText(prof.value(u"bio"));
    // Trimmed only for this test, so a bio of nothing but spaces takes no room on the card.
    if (!bio.trimmed().isEmpty()) {
        auto *b = new SafeText(bio, ZomlyTheme::body(13.5, 500), m_body);
        b->setObjectName(QStringLiteral("miniBio"));
        b->setAlignment(Qt::AlignHCenter);
        b->setWordWrap(true);
        b->setMaxLines(4);
        b->setElide(true);
        col->addWidget(b);
    }
    if (auto schedule = liveScheduleOf(prof))
        col->addWidget(new LiveScheduleLine(*schedule, m_body));

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    if (!self) {
        if (Json::isTrue(prof, u"isFollowing")) {
            // Left empty while a change is running, so this button has nothing to call; the follow
            // button below gets the busy flag instead.
            std::function<void()> tap;
            if (!m_busy)
                tap = [this] { toggleFollow(); };
            auto *f = new GhostButton({I18n::t(QStringLiteral("Seguindo")), tap, kMiniCheck}, m_body);
            f->setObjectName(QStringLiteral("miniFollowing"));
            row->addWidget(f, 1);
        } else {
            auto *f = new GradientButton(
                {I18n::t(QStringLiteral("Seguir")), [this] { toggleFollow(); }, m_busy, kPersonAdd}, m_body);
            f->setObjectName(QStringLiteral("miniFollow"));
            row->addWidget(f, 1);
        }
    }
    auto *full = new GhostButton({I18n::t(QStringLiteral("Ver perfil completo")), [this] { fullProfile(); }, kPerson},
                                 m_body);
    full->setObjectName(QStringLiteral("miniFullProfile"));
    // Its label reads whole on a narrow card: the follow button gives up the width first.
    full->setMinimumWidth(full->sizeHint().width());
    row->addWidget(full, 1);
    col->addLayout(row);

    if (m_p.onMention && !self) {
        auto *m = new GhostButton({I18n::t(QStringLiteral("Mencionar no chat")), [this] { mention(); }, kAt}, m_body);
        m->setObjectName(QStringLiteral("miniMention"));
        col->addWidget(m);
    }
}

// Call only when m_p.moderation is set. The mute and moderator states are asked anew at each
// rebuild, which is how a tile flips its label and icon after its action ends in refresh().
void MiniProfile::addModeration(QVBoxLayout *col)
{
    const LiveModeration &mod = *m_p.moderation;
    const QJsonObject &user = m_p.user;
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const bool muted = mod.mutedOf(user);
    row->addWidget(new ModTile(muted ? kMiniChat : kNotesOff,
                               I18n::t(muted ? QStringLiteral("Tirar o silêncio") : QStringLiteral("Silenciar")),
                               [this] { detach(_mute()); }, m_body));
    row->addWidget(new ModTile(kPersonRemove, I18n::t(QStringLiteral("Tirar da live")), [this] { detach(_remove()); },
                               m_body));
    // The moderator tile appears only if the caller supplied setMod; the mute and remove tiles are
    // there regardless, and their handlers do nothing when the hook is empty.
    if (mod.setMod) {
        const bool isMod = mod.modOf(user);
        row->addWidget(new ModTile(kShield,
                                   I18n::t(isMod ? QStringLiteral("Tirar de moderador")
                                                 : QStringLiteral("Tornar moderador")),
                                   [this] { detach(_toggleModerator()); }, m_body));
    }
    col->addLayout(row);
}

// Fetches the profile by the username the caller gave, not by id. It can run again on the same
// card, as _unblock() does.
QCoro::Task<void> MiniProfile::load()
{
    QPointer<MiniProfile> self(this);
    const QString username = Json::str(m_p.user, u"username");
    try {
        auto t = Api::get(QStringLiteral("/user/profile/") + Api::seg(username));
        const QJsonValue reply = co_await std::move(t);
        if (!shownNow(self))
            co_return;
        // A reply that is not an object becomes an empty profile. That still counts as loaded, so
        // the progress ends and the card shows its follow button with no flags set.
        self->m_profile = reply.isObject() ? reply.toObject() : QJsonObject();
        self->m_error.reset();
        self->refresh();
    } catch (const ApiException &e) {
        if (shownNow(self)) {
            // Kept as text for refresh() to show in place of the progress; there is no retry from
            // here.
            self->m_error = e.message;
            self->refresh();
        }
    } catch (...) {
        // Anything else leaves the progress in place.
    }
}

// The entry for both follow buttons. It refuses a second change while one is running and
// guarantees the profile that _toggleFollow() dereferences.
void MiniProfile::toggleFollow()
{
    if (m_busy || !m_profile)
        return;
    detach(_toggleFollow());
}

QCoro::Task<void> MiniProfile::_toggleFollow()
{
    QPointer<MiniProfile> self(this);
    // Set before the redraw so the rebuilt buttons already show and respect the running change.
    m_busy = true;
    refresh();
    const bool following = Json::isTrue(*m_profile, u"isFollowing");
    const QString id = textOf(m_profile->value(u"id"));
    // Asks for the opposite of the loaded state: isFollowing true sends false, which unfollows.
    auto call = Follow::set(id, !following);
    auto guarded = Message::guard(this, std::move(call));
    const std::optional<std::optional<QJsonObject>> reply = co_await std::move(guarded);
    if (!shownNow(self))
        co_return;
    // Cleared on success and failure alike, before the redraw, or the follow button would stay
    // blocked.
    self->m_busy = false;
    std::function<void(bool)> onFollow;
    bool now = false;
    // Both levels of the optional must hold a value before the reply is read. Otherwise the
    // profile keeps its old state and onFollow is not told of any change.
    if (reply && *reply) {
        const QJsonObject r = **reply;
        now = Json::isTrue(r, u"isFollowing");
        // Takes the state and the count from the reply instead of flipping them locally, so the
        // card shows what the server settled on.
        self->m_profile->insert(QStringLiteral("isFollowing"), r.value(u"isFollowing"));
        self->m_profile->insert(QStringLiteral("followers"), r.value(u"followers"));
        onFollow = self->m_p.onFollow;
    }
    self->refresh();
    // Called last and from a local copy, so the caller may close the card in it without anything
    // here touching the card afterwards.
    if (onFollow)
        onFollow(now);
}

void MiniProfile::mention()
{
    // Username and callback are copied before closing, so nothing below depends on the card still
    // being there.
    const QString username = textOf(person().value(u"username"));
    const auto onMention = m_p.onMention;
    Navigator::close(this, false);
    if (!username.isEmpty() && onMention)
        onMention(username);
}

void MiniProfile::fullProfile()
{
    const QString username = Json::str(m_p.user, u"username");
    // The new page needs a window to open from, and it has to be found before the card leaves it.
    // The guarded pointer turns null if that window goes away during the closing.
    QPointer<QWidget> from = parentWidget() ? parentWidget()->window() : nullptr;
    Navigator::close(this, false);
    if (LiveAvatar::openProfile)
        LiveAvatar::openProfile(from, username);
}

void MiniProfile::watch()
{
    // Copied first for the same reason as in mention(); the card is closed before the live opens.
    const auto onWatch = m_p.onWatch;
    Navigator::close(this, false);
    if (onWatch)
        onWatch();
}

void MiniProfile::report() { detach(_report()); }

// Closes the card with true only when the dialog ended in a block; a plain report or a cancel
// leaves it open.
QCoro::Task<void> MiniProfile::_report()
{
    QPointer<MiniProfile> self(this);
    // An empty liveId means the card was not opened from a live, and it is passed on as no value
    // rather than as an empty id.
    auto t = Report::showSafety(this, name(), idText(), m_p.liveId.isEmpty() ? std::nullopt
                                                                              : std::optional<QString>(m_p.liveId));
    const bool blockedNow = co_await std::move(t);
    if (blockedNow && shownNow(self))
        Navigator::close(self, true);
}

void MiniProfile::unblock() { detach(_unblock()); }

// After a confirmed unblock the old profile is dropped, since it still carries isBlocked, and a
// fresh one is loaded. The refresh in between brings back the progress; a cancelled unblock
// changes nothing.
QCoro::Task<void> MiniProfile::_unblock()
{
    QPointer<MiniProfile> self(this);
    auto t = Report::unblockUser(this, name(), idText());
    const bool done = co_await std::move(t);
    if (!done || !shownNow(self))
        co_return;
    self->m_profile.reset();
    self->m_error.reset();
    self->refresh();
    auto again = self->load();
    co_await std::move(again);
}

QCoro::Task<void> MiniProfile::_mute()
{
    QPointer<MiniProfile> self(this);
    // Copied into the coroutine so the hooks and the user outlast the card, which may be closed
    // while the call is still running.
    const LiveModeration mod = *m_p.moderation;
    const QJsonObject user = m_p.user;
    if (!mod.mute)
        co_return;
    // Requests the opposite of the current state: someone muted now is sent false, anyone else
    // true.
    auto t = mod.mute(user, !mod.mutedOf(user));
    co_await std::move(t);
    if (shownNow(self))
        self->refresh();
}

// Closes the card with true once the person is out, the same answer as after a block. If kick
// reports false the card stays as it was.
QCoro::Task<void> MiniProfile::_remove()
{
    QPointer<MiniProfile> self(this);
    const LiveModeration mod = *m_p.moderation;
    const QJsonObject user = m_p.user;
    if (!mod.kick)
        co_return;
    auto t = mod.kick(user);
    const bool removed = co_await std::move(t);
    if (removed && shownNow(self))
        Navigator::close(self, true);
}

// Works like _mute(): the hook gets the opposite of modOf(), and the refresh afterwards asks
// modOf() again, so the label follows the state the hook left behind, not an assumed success.
QCoro::Task<void> MiniProfile::_toggleModerator()
{
    QPointer<MiniProfile> self(this);
    const LiveModeration mod = *m_p.moderation;
    const QJsonObject user = m_p.user;
    if (!mod.setMod)
        co_return;
    auto t = mod.setMod(user, !mod.modOf(user));
    co_await std::move(t);
    if (shownNow(self))
        self->refresh();
}
