/*
 * Draws a live room for its viewer, either as a tappable preview or as the entered room with
 * video, stage, chat and controls. A change in LiveRoom arms a timer through refresh, applyNow
 * then updates the preview or the entered layers, and _layout places the pieces from the heights
 * and size hints that step left behind. Costly pieces are rebuilt only when a key string made from
 * their inputs differs from the one kept in m_previewKey or m_keys, so a new input to a builder
 * has to enter its key too. Taps leave through LiveRoomActions or the room itself.
 */
#include "activity/live/LiveRoomView.h"

#include "Navigator.h"
#include "activity/live/LiveRoom.h"
#include "activity/live/LiveRoomActions.h"
#include "activity/live/LiveShared.h"
#include "component/AudioSettings.h"
#include "component/Battle/Battle.h"
#include "component/Battle/BattleStage.h"
#include "component/FxVideo.h"
#include "component/GiftFx/GiftFx.h"
#include "component/Guests/GuestDialogs.h"
#include "component/Guests/GuestFeeds.h"
#include "component/Guests/GuestSelf.h"
#include "component/Guests/GuestStage.h"
#include "component/Guests/GuestViews.h"
#include "component/Guests/SpeakingWatch.h"
#include "component/Level/TopGifters.h"
#include "component/LiveExtras/ChatInput.h"
#include "component/LiveExtras/Goals.h"
#include "component/LiveExtras/QuickGift.h"
#include "component/LiveExtras/LiveLayers.h"
#include "component/LiveExtras/RoomBars.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/LiveParts/GiftSheet.h"
#include "component/LiveParts/LiveChat.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/LiveParts/LivePills.h"
#include "component/LiveParts/LiveSheets.h"
#include "component/Member/MemberBadge.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Chrome.h"
#include "media/Media.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/KeepAwake.h"
#include "util/LiveMedia.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// "Tentar de novo" under a room that failed: the room tries again at once.
QWidget *retryButton(QPointer<LiveRoom> room, QWidget *parent)
{
    // The button holds the room by QPointer, so a click after the room is destroyed finds null and
    // does nothing.
    return new GhostButton({I18n::t(QStringLiteral("Tentar de novo")),
                            [room] {
                                if (room)
                                    room->retryNow();
                            },
                            LiveIcons::refresh, Qt::white},
                           parent);
}

const QColor kBattleRed(0xFFFF2D55);

// A tap area over the whole preview; inactive while disabled.
class TapArea : public QWidget
{
public:
    // onTap may be empty, as in a preview that failed: the area then swallows clicks without
    // acting, while children such as the retry button still receive their own.
    TapArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap)) {}
    std::function<void()> m_onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && e->button() == Qt::LeftButton)
            m_onTap();
    }
};

// The streamer's pill of the top bar: avatar, nickname, likes, and the follow or club control.
class StreamerPill : public QWidget
{
public:
    // The avatar, the name and the likes are transparent to the mouse, so a click on them lands on
    // the pill and runs onTap. The control keeps its own clicks and may be null. The release
    // handler leaves the event accepted, so inside the preview a tap on the pill does not also
    // reach the TapArea under it.
    StreamerPill(const QJsonObject &streamer, qint64 likes, QWidget *control, std::function<void()> onTap,
                 QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("streamerPill"));
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(3, 3, 8, 3);
        row->setSpacing(6);
        auto *a = new Avatar({Json::str(streamer, u"nickname"), Json::str(streamer, u"pictureUrl"), 34, true, 0, 0}, this);
        a->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(a);
        auto *col = new QVBoxLayout;
        col->setSpacing(0);
        auto *name = new SafeText(SafeText::name(streamer.value(u"nickname")), ZomlyTheme::body(13, 800, Qt::white), this);
        name->setMaximumWidth(150);
        // A short name keeps its natural width and a long one may shrink to 56 before the row
        // overflows: a hint of 40 gives a minimum of 40, a hint of 120 gives 56. The maximum of
        // 150 holds either way.
        name->setMinimumWidth(std::min(56, name->sizeHint().width()));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(name);
        // Zero likes add no second line; the preview passes 0 for that reason.
        if (likes > 0) {
            auto *l = new LikesCount(likes, 11.5, this);
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            col->addWidget(l);
        }
        row->addLayout(col);
        if (control)
            row->addWidget(control);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x59000000));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && e->button() == Qt::LeftButton)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Puts `bottom` under its siblings and `order` above them all, in that order. A raise repaints the widget,
// and the room is laid out on every change: only a stack that is out of order is touched.
void stackOnTop(QWidget *parent, QWidget *bottom, const QList<QWidget *> &order)
{
    // Qt keeps children() in stacking order, the lowest first, so the last entries are the topmost
    // widgets. The order list must hold no null, since each entry is dereferenced when raised.
    QList<QWidget *> kids;
    for (QObject *o : parent->children())
        if (o->isWidgetType())
            kids << static_cast<QWidget *>(o);
    if (!kids.isEmpty() && kids.first() != bottom)
        bottom->lower();
    // Only the tail is compared: with children bg, a, b, c and the order b, c nothing is touched,
    // with bg, b, a, c both are raised. The size test comes first because stepping back by
    // order.size() from the end would otherwise leave the list.
    if (kids.size() >= order.size() && std::equal(order.cbegin(), order.cend(), kids.cend() - order.size()))
        return;
    // Raising in list order puts each widget over the one before, which leaves the last of the
    // list on top.
    for (QWidget *w : order)
        w->raise();
}

// The own seat's publisher follows a new microphone choice.
QCoro::Task<void> changeInputOf(QPointer<LiveRoom> room)
{
    // The sound sheet can outlive the seat, so the room, the seat and its publisher are each
    // looked up when the choice is made and not when the sheet opens. With one of them gone the
    // coroutine ends without doing anything.
    if (room && room->guestSelf() && room->guestSelf()->publisher())
        co_await room->guestSelf()->publisher()->changeInput();
}

} // namespace

namespace {

// The screen pieces the room reaches through its hooks, installed once when the library loads, so that
// whoever installs others later (tests) keeps them.
const bool hooksInstalled = [] {
    LiveRoom::setInviteDialog([](QWidget *ctx, QJsonObject streamer) { return Guests::showGuestInvite(ctx, streamer); });
    // The view is a child of the room and fills it through the room's own layout, so the room must
    // have set a layout before its view is made.
    LiveRoom::setViewMaker([](LiveRoom *room) {
        auto *view = new LiveRoomView(room, room);
        room->layout()->addWidget(view);
        return view;
    });
    return true;
}();

} // namespace

// Makes the lasting pieces once; the later passes only update, hide or move them. The notice,
// coins badge, side column, bottom panel and battle state are not made here and come and go in
// _applyEntered. applyNow has to stay last, since it touches nearly every piece created above it.
LiveRoomView::LiveRoomView(LiveRoom *room, QWidget *parent)
    : QWidget(parent), m_room(room), m_actions(std::make_unique<LiveRoomActions>(room))
{
    // The field is looked up at each call, because the chat input is created only further down in
    // this constructor.
    m_actions->chatField = [this] { return chatController(); };
    m_pending.setSingleShot(true);
    m_pending.setTimerType(Qt::PreciseTimer);
    connect(&m_pending, &QTimer::timeout, this, &LiveRoomView::applyNow);
    // Connecting before the pieces exist does no harm: refresh only starts a timer, so the rebuild
    // waits for the event loop.
    connect(room, &LiveRoom::changed, this, &LiveRoomView::refresh);

    // Preview.
    m_preview = new BlackBox(this);

    // Entered room, layers from the back.
    m_entered = new BlackBox(this);
    m_entered->setObjectName(QStringLiteral("room"));
    m_bgAvatar = new Avatar({}, m_entered);
    m_stageBg = new StageBackground(false, m_entered);
    m_hostVideoLayer = new FxVideo(nullptr, QStringLiteral("cover"), false, m_entered);
    m_hostVideoLayer->setObjectName(QStringLiteral("hostVideo"));
    m_spinner = new LiveSpinner(m_entered);
    m_shade = new Shade(m_entered);
    // Parent of the HiddenAudio widgets that _applyEntered creates for sound without a picture. It
    // stays a 2 by 2 widget in the corner, so it takes no part in the visible layout.
    m_hidden = new QWidget(m_entered);
    m_hidden->setFixedSize(2, 2);
    m_likeLayer = new LikeLayer([this] { m_room->like(); }, m_entered);
    m_likeLayer->setObjectName(QStringLiteral("likeLayer"));
    // isVisible is false while any ancestor is hidden, so bursts that arrive during the preview
    // are dropped and do not pile up for later.
    connect(m_room, &LiveRoom::heartsBurst, this, [this](int n) {
        if (m_hearts && m_hearts->isVisible())
            m_hearts->burst(n);
    });

    // Chrome: top bar, stage and bottom area.
    m_top = new QWidget;
    m_topHide = new LiveHide(m_top, m_entered);
    m_stageSlot = new QWidget(m_entered);
    m_giftBanner = new GiftBanner;
    // The bottom area (banners, pinned message, chat row) rises over an on-screen keyboard; its pieces are
    // placed again whenever the lift moves or bounds it.
    m_bottomArea = new QWidget;
    m_bottomArea->setAttribute(Qt::WA_TranslucentBackground);
    m_bannerHide = new LiveHide(m_giftBanner, m_bottomArea);
    m_entryBanner = new EntryBanner(m_bottomArea);
    m_pinned = new PinnedBar(m_bottomArea);
    // Gift lines name the live's streamer when no guest is named.
    m_chat = new LiveChatList({[this](const LiveEventPtr &l) { m_actions->reportMessage(l); },
                               [this](const LiveEventPtr &l) { m_actions->openMini(l->user); }, m_room->streamerId(),
                               m_room->streamer().value(u"nickname").toString()});
    m_chat->setObjectName(QStringLiteral("chatList"));
    m_chatHide = new LiveHide(m_chat, m_bottomArea);
    m_hearts = new FloatingHearts;
    m_heartsHide = new LiveHide(m_hearts, m_entered);
    m_heartsHide->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_input = new LiveChatInput([this](QString text) { return m_room->sendChat(text); });
    m_input->setObjectName(QStringLiteral("chatInput"));
    connect(m_input, &LiveChatInput::stripToggled, this, &LiveRoomView::_layout);
    m_inputHide = new LiveHide(m_input, m_entered);
    m_lift = new LiveKeyboardLift(m_input->controller(), 12, 110, m_bottomArea, m_entered);
    // Connected to the bottom area's layout alone, so a moving keyboard lift does not run a whole
    // apply pass for each step.
    connect(m_lift, &LiveKeyboardLift::childPlaced, this, &LiveRoomView::_layoutBottomArea);
    // Above everything and not hidden by the swipe: a room without the service must say so.
    m_connection = new ConnectionPill(m_entered);
    // The pill only reports a change; whether it shows is decided in _applyEntered and where it
    // lies in _layout, hence the full refresh.
    connect(m_connection, &ConnectionPill::changed, this, &LiveRoomView::refresh);
    // The swiped page lives in the room and is read and written through these two functions.
    // _applyEntered hands the same page to each LiveHide, which keeps the top bar, chat, banners,
    // hearts and input together.
    m_swipe = new LiveClearSwipe(
        m_entered, [this] { return m_room->clearPage(); }, [this](int page) { m_room->setClearPage(page); });
    BattleStage::warmUp();
    applyNow();
}

// Defined here because a unique_ptr can only delete a complete type, and LiveRoomActions is
// complete in this source file.
LiveRoomView::~LiveRoomView() = default;

QLineEdit *LiveRoomView::chatController() const { return m_input ? m_input->controller() : nullptr; }

bool LiveRoomView::showingPreview() const { return !m_room->entered(); }

// Merges bursts of changes into one pass. While the timer runs, further calls return at once,
// because the pending applyNow will read the newest state anyway. A change signalled during
// applyNow is kept as well, since the timer was stopped before and is simply armed again.
void LiveRoomView::refresh()
{
    if (m_pending.isActive())
        return;
    // A busy live changes the room hundreds of times a second; each rebuild and repaint of the room is a frame's
    // worth of work, so they come no closer than a frame apart.
    const qint64 since = m_sinceApply.isValid() ? m_sinceApply.elapsed() : kFrameMs;
    // The wait is what remains of the frame: 5 ms after the last pass it is kFrameMs minus 5,
    // while after a full second the difference is negative and clamps to 0. Even a wait of 0 goes
    // through the event loop, so the caller of refresh never sees pieces rebuilt under it.
    m_pending.start(int(std::clamp<qint64>(kFrameMs - since, 0, kFrameMs)));
}

// Picks how the room is left: the owner's onClose first, else the way back to the preview for a
// room that has one. An empty result means there is nowhere to go, so _topBar adds no close button
// and _popGuard lets the route go.
std::function<void()> LiveRoomView::closeAction() const
{
    if (m_room->params().onClose)
        return m_room->params().onClose;
    if (m_room->preview()) {
        QPointer<LiveRoom> room(m_room);
        return [room] {
            if (room)
                room->backToPreview();
        };
    }
    return {};
}

// Asks before leaving a running live and then runs the action. The action is taken by value, so it
// lives in the coroutine frame while the dialog is open.
QCoro::Task<void> LiveRoomView::confirmLeave(std::function<void()> action)
{
    if (!action)
        co_return;
    // A live that ended or failed has nothing left to lose, so the question is skipped.
    if (m_room->ended() || m_room->error()) {
        action();
        co_return;
    }
    // Taken before the wait because the room, and this view with it, may be destroyed while the
    // dialog is open. After the co_await only this pointer and the coroutine's own copies are
    // used, not members of the view; keep it so.
    QPointer<LiveRoom> room(m_room);
    const QString text = m_room->guestSelf() ? I18n::t(QStringLiteral("Você também sai da janelinha."))
                                             : I18n::t(QStringLiteral("Você vai parar de assistir esta live."));
    const bool yes = co_await Message::confirm(m_room, I18n::t(QStringLiteral("Sair da live?")), text,
                                               I18n::t(QStringLiteral("Sair")));
    // A yes counts only if the room still exists and is still shown; otherwise it was left in the
    // meantime and the action would run a second time.
    if (yes && room && room->shown())
        action();
}

// Decides whether the navigator may pop the room's route. It is static and takes a QPointer
// because the guard stored in the navigator can be called after the view is gone, in which case
// the pop goes ahead.
QCoro::Task<bool> LiveRoomView::_popGuard(QPointer<LiveRoomView> self)
{
    if (!self)
        co_return true;
    LiveRoom *room = self->m_room;
    auto action = self->closeAction();
    if (!action || !room->entered() || room->ended() || room->error())
        co_return true;
    // The answer is false for both replies: on yes the action has already left the room, and on no
    // the room stays. The view may be gone by now, so self is not used after the wait.
    co_await self->confirmLeave(action);
    co_return false;
}

// Repeated on each pass, because the view may not yet sit in a route when the constructor applies
// for the first time. The comparisons make the repeats cheap and give each new route its guard
// once.
void LiveRoomView::_bookkeeping()
{
    LiveRoom *r = m_room;
    // The room keeps the display awake and registers its way back itself; it learns its route here.
    Navigator *nav = Navigator::of(this);
    QWidget *route = nav ? nav->routeOf(this) : nullptr;
    if (route && r->route() != route)
        r->setRoute(route);
    if (route && route != m_guardedRoute && nav) {
        m_guardedRoute = route;
        QPointer<LiveRoomView> self(this);
        nav->setPopGuard(route, [self] { return LiveRoomView::_popGuard(self); });
    }
    // Brings the controls back when the live ends or fails, so that the closing panel is not left
    // on a swiped-away page. The test for 0 avoids setting the page again on each pass.
    if ((r->ended() || r->error()) && r->clearPage() != 0)
        r->setClearPage(0);
}

// One full pass, also called directly by the constructor and by resizeEvent. _layout comes last
// because it needs m_stageHeight and the size hints of pieces that were just replaced.
void LiveRoomView::applyNow()
{
    // A direct call makes a waiting one pointless, and the clock restarts here so that refresh
    // counts its frame from this pass.
    m_pending.stop();
    m_sinceApply.start();
    _bookkeeping();
    const bool entered = m_room->entered();
    m_preview->setVisible(!entered);
    m_entered->setVisible(entered);
    if (!entered)
        _applyPreview();
    else
        _applyEntered();
    _layout();
}

// True when the host's picture can be drawn. Without a guests state a ready viewer is enough. With
// one, the camera must be on, the tier must not be "off" and the host must not be away, so a ready
// stream with hostAway set gives false and its sound moves to HiddenAudio outside a battle.
bool LiveRoomView::_hostShows() const
{
    if (!m_room->viewer() || !m_room->ready())
        return false;
    const auto &g = m_room->guests();
    return !g || (g->hostCamOn && g->hostTier != u"off" && !g->hostAway);
}

// Away wins over trouble: a host who is both away and reconnecting is reported as "away". The
// room's own trouble counts even when there is no guests state.
std::optional<QString> LiveRoomView::_hostNotice() const
{
    const auto &g = m_room->guests();
    if (g && g->hostAway)
        return QStringLiteral("away");
    if ((g && g->hostReconnecting) || m_room->trouble())
        return QStringLiteral("trouble");
    return std::nullopt;
}

// Swaps a piece through the caller's own pointer; a null fresh just removes the old one and leaves
// the slot null. The old widget is deleted at once, so nothing else may keep a pointer to it. When
// the slot was empty the fresh piece lands on top of its siblings until stackOnTop puts it in
// order.
void LiveRoomView::_replace(QWidget *&slot, QWidget *fresh, QWidget *parent)
{
    // The fresh piece takes the old one's place and stacking until the layout places it: a piece out of order
    // makes the layout raise every layer, each raise of a full-screen layer repaints the whole room, and a piece
    // shown at the corner first repaints what lies there too.
    if (fresh) {
        fresh->setParent(parent);
        if (slot && slot->parentWidget() == parent) {
            fresh->setGeometry(slot->geometry());
            fresh->stackUnder(slot);
        }
    }
    delete slot;
    slot = fresh;
    // setParent hides a widget, so the piece has to be shown again explicitly.
    if (slot)
        slot->show();
}

// Rebuilds the whole preview under one body widget, so that deleting the body clears the previous
// video, shade and buttons together. The order of creation is the stacking: video, spinner, shade,
// then the tap area that carries the texts.
void LiveRoomView::_applyPreview()
{
    LiveRoom *r = m_room;
    media::VideoRenderer *renderer = r->viewer() && r->ready() ? r->viewer()->renderer.get() : nullptr;
    const bool failed = r->ended() || r->error().has_value();
    const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(renderer != nullptr).arg(r->listening()).arg(r->ended())
                            .arg(r->error().value_or(QString())).arg(width());
    // A ready stream that is not listening, in a view 390 wide, gives the key "1|0|0||390", and an
    // equal key keeps the preview as it is. Height is not part of it; resizeEvent clears the key
    // instead.
    if (key == m_previewKey)
        return;
    m_previewKey = key;
    delete m_previewBody;
    m_previewBody = new QWidget(m_preview);
    auto *body = m_previewBody;
    if (renderer) {
        auto *v = new FxVideo(renderer, r->fx(), false, body);
        v->setObjectName(QStringLiteral("previewVideo"));
        v->setGeometry(m_preview->rect());
    }
    if (!r->ready() && r->listening() && !failed) {
        auto *s = new LiveSpinner(body);
        s->setRunning(true);
        s->setGeometry(width() / 2 - 20, height() / 2 - 20, 40, 40);
    }
    auto *shade = new Shade(body);
    shade->setGeometry(m_preview->rect());
    QPointer<LiveRoom> room(r);
    // A failed preview gets an empty function, so that a tap cannot enter a dead live. Otherwise
    // the owner's onTap takes precedence over joining; the room is checked first because it is
    // held weakly.
    auto *tap = new TapArea(failed ? std::function<void()>() : std::function<void()>([room] {
        if (!room)
            return;
        if (room->params().onTap)
            room->params().onTap();
        else
            detach(room->join());
    }),
                            body);
    tap->setGeometry(m_preview->rect());
    auto *col = new QVBoxLayout(tap);
    col->setContentsMargins(14, 14, 14, 24);
    col->addWidget(new LiveBadge(tap), 0, Qt::AlignLeft);
    const QJsonObject s = r->streamer();
    if (!failed) {
        auto *pill = new StreamerPill(s, 0, nullptr, [this] { m_actions->openStreamerProfile(); }, tap);
        pill->setMaximumWidth(int(width() * 0.6));
        col->addWidget(pill, 0, Qt::AlignLeft);
    }
    col->addStretch();
    if (failed) {
        auto *panel = new QWidget(tap);
        auto *pc = new QVBoxLayout(panel);
        // error() may be dereferenced here because failed means ended or error, and the ended case
        // is taken first.
        auto *icon = new LivePill({r->ended() ? LiveIcons::liveOff : LiveIcons::info,
                                   r->ended() ? I18n::t(QStringLiteral("Esta live terminou")) : *r->error(),
                                   {}, {}, 14},
                                  panel);
        pc->addWidget(icon, 0, Qt::AlignHCenter);
        // Retry is offered only for an error that is not a block; a live that ended has nothing to
        // return to.
        if (!r->ended() && !r->blocked())
            pc->addWidget(retryButton(room, panel), 0, Qt::AlignHCenter);
        col->addWidget(panel, 0, Qt::AlignHCenter);
    } else {
        auto *hint = new LivePill({LiveIcons::touch, I18n::t(QStringLiteral("Toque para entrar")), {}, {}, 14}, tap);
        // Without this the hint would take the very taps it asks for; with it they reach the tap
        // area underneath.
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(hint, 0, Qt::AlignHCenter);
    }
    body->setGeometry(m_preview->rect());
    body->show();
}

// Makes another view on the viewer's renderer for a host tile or a battle side. It has no parent
// yet, so the caller must pass it on to a widget that owns it. Without a viewer the renderer is
// null.
QWidget *LiveRoomView::_hostVideo()
{
    media::VideoRenderer *renderer = m_room->viewer() ? m_room->viewer()->renderer.get() : nullptr;
    return new FxVideo(renderer, m_room->fx(), false);
}

// Builds the host's tile for a shared stage. A missing guests state counts as microphone on, and a
// coins badge is added only for an amount above 0.
QWidget *LiveRoomView::_hostTile()
{
    LiveRoom *r = m_room;
    const auto &g = r->guests();
    GuestTile::Params p;
    p.user = r->streamer();
    p.video = _hostShows() ? _hostVideo() : nullptr;
    p.mic = !g || g->hostMicOn;
    if (g)
        p.coins = g->hostCoins;
    if (auto plus = r->plus().value(r->streamerId()); plus.coins > 0)
        p.badge = plus;
    p.onTap = [this] { m_actions->openMini(m_room->streamer()); };
    p.notice = _hostNotice();
    p.speaking = r->speaking().has(r->streamerId());
    return new GuestTile(std::move(p));
}

// Gathers what a guest's tile shows from the room's separate sources. The own seat takes picture
// and microphone from the local publisher, other seats take theirs from the feeds. The two must
// not be mixed, as the own seat counts as own only while guestSelf exists.
QWidget *LiveRoomView::_guestTile(const GuestInfo &info, bool compact)
{
    LiveRoom *r = m_room;
    GuestStage::TileInputs in;
    in.own = info.id() == r->myId() && r->guestSelf();
    in.battle = r->battle().has_value();
    in.scoring = Battle::battleScoring(r->battle());
    in.compact = compact;
    if (in.own) {
        LivePublisher *pub = r->guestSelf()->publisher();
        if (pub && pub->video && pub->hasVideo() && pub->renderer)
            in.video = new FxVideo(pub->renderer.get(), QStringLiteral("cover"), true);
        in.ownMic = pub && pub->mic;
    } else {
        media::VideoRenderer *rr = r->feeds().rendererOf(info.id());
        if (rr && info.showsVideo())
            in.video = new FxVideo(rr, QStringLiteral("cover"), false);
        in.feedTroubled = r->feeds().troubled(info.id());
    }
    // A member's own seat is never marked as waiting.
    in.waitingShown = info.id() != r->myId();
    in.plus = r->plus().value(info.id());
    // The tile can outlive the guest list that info refers into, so the tap keeps its own copy.
    const GuestInfo copy = info;
    in.onTap = [this, copy] { m_actions->tapGuest(copy); };
    in.speaking = r->speaking().has(info.id());
    return new GuestTile(GuestStage::guestTile(info, in));
}

// A member already on stage sees a plain free seat with no tap. Others see the invitation to ask,
// or the waiting text after a request; the tap then still leads to guestButton. On the member's
// own live the tap stays empty.
QWidget *LiveRoomView::_emptySeat(bool compact)
{
    LiveRoom *r = m_room;
    if (r->guestSelf())
        return new EmptySeat(I18n::t(QStringLiteral("Vaga livre")), compact, {});
    const bool requested = r->guestStatus() == u"REQUESTED";
    const QString text = requested ? I18n::t(QStringLiteral("Aguardando o streamer")) : I18n::t(QStringLiteral("Pedir para entrar"));
    std::function<void()> tap;
    if (!r->isMe())
        tap = [this] { m_actions->guestButton(); };
    return new EmptySeat(text, compact, tap);
}

// Builds a fresh bar each time; _applyEntered calls it when topKey changes. Whatever the bar shows
// from the room has to be covered by that key, except the goals panel, which is kept and updated
// separately.
QWidget *LiveRoomView::_topBar()
{
    LiveRoom *r = m_room;
    auto *bar = new QWidget;
    auto *col = new QVBoxLayout(bar);
    col->setContentsMargins(10, 10, 10, 0);
    col->setSpacing(6);
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(LiveParts::liveNarrow(this) ? 4 : 6);
    const int round = LiveParts::liveNarrow(this) ? 32 : 36;
    const QJsonObject s = r->streamer();
    QWidget *control = nullptr;
    const bool following = r->following().value_or(true);
    // following() has three states. An empty optional is not equal to false, so an unknown state
    // shows no follow button, and value_or(true) then leads to the member button. Only a known
    // false offers to follow; the own live and an invisible viewer get neither control.
    if (r->following() == false && !r->isMe() && !r->ghost()) {
        if (LiveParts::liveNarrow(this))
            control = new LiveRoundButton(LiveIcons::add, I18n::t(QStringLiteral("Seguir")), [this] { m_actions->follow(); },
                                          ZomlyPalette::brandGradient, 28);
        else
            control = new LivePill({Icons::none, I18n::t(QStringLiteral("Seguir")), [this] { m_actions->follow(); },
                                    ZomlyPalette::brandGradient, 11});
        control->setObjectName(QStringLiteral("streamerFollow"));
    } else if (following && !r->isMe() && r->entered() && !r->ghost()) {
        control = new MemberButton(r->member(), [this] { m_actions->openMembers(); });
        control->setObjectName(QStringLiteral("memberButton"));
    }
    row1->addWidget(new StreamerPill(s, r->likes(), control, [this] { m_actions->openMini(m_room->streamer()); }, bar));
    row1->addStretch();
    auto onUser = [this](const QJsonObject &u) { m_actions->openMini(u); };
    row1->addWidget(new TopGifters(r->top(), [this, onUser] { detach(GiftersSheet::open(m_room, m_room->liveId(), onUser)); }, bar));
    row1->addWidget(makeViewersPill(r->viewers(), [this] {
        QPointer<LiveRoomView> view(this);
        // The sheet may still be open when the view is gone. It then gets a finished task with
        // false, meaning that nobody was removed.
        ViewersSheet::OnOpen onOpen = [view](QJsonObject u) {
            return view ? view->actions().showMini(u) : LiveParts::ready(false);
        };
        detach(ViewersSheet::open(m_room, m_room->liveId(), onOpen));
    }, bar));
    if (r->guestSelf()) {
        QPointer<LiveRoom> room(r);
        row1->addWidget(new LiveRoundButton(LiveIcons::equalizer, I18n::t(QStringLiteral("Som da live")), [room] {
            if (!room || !room->guestSelf())
                return;
            detach(showAudioSettings(room, [room] { return changeInputOf(room); }));
        }, std::nullopt, round, bar));
    }
    if (!r->isMe())
        row1->addWidget(new LiveRoundButton(LiveIcons::flag, I18n::t(QStringLiteral("Bloquear ou denunciar")),
                                            [this] { m_actions->reportLive(); }, std::nullopt, round, bar));
    // The action is chosen when the bar is built and kept in the button, and the click still
    // passes through confirmLeave.
    if (auto close = closeAction())
        row1->addWidget(new LiveRoundButton(LiveIcons::close, I18n::t(QStringLiteral("Fechar")),
                                            [this, close] { detach(confirmLeave(close)); }, std::nullopt, round, bar));
    col->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(6);
    pills->addWidget(new LiveNowPill(bar));
    pills->addWidget(new RankingPill(r->streamerId(), [this] { m_actions->openRanking(); }, bar));
    pills->addStretch();
    left->addLayout(pills);
    const QString title = Json::str(r->live(), u"title");
    const bool talk = r->guests() && r->guests()->talk();
    // In talk mode the title goes to the stage through in.talk.title, so it is left out here; a
    // battle drops it as well.
    if (!title.isEmpty() && !r->battle() && !talk) {
        auto *t = new SafeText(title, ZomlyTheme::body(12, 600, QColor(0xE6FFFFFF)), bar);
        t->setMaximumWidth(240);
        left->addWidget(t);
    }
    left->addStretch();
    row2->addLayout(left, 1);
    if (!r->battle() && !r->goals().isEmpty()) {
        // The panel is created once and moved from bar to bar, so a rebuild caused by a new like
        // does not lose the state behind its folded signal. Folding changes the bar's height,
        // which is why it asks for a new layout.
        if (!m_goals) {
            m_goals = new GoalsPanel(r->goals(), _goalTap());
            connect(m_goals, &GoalsPanel::folded, this, [this] { _layout(); });
        }
        m_goals->setParent(bar);
        row2->addWidget(m_goals, 0, Qt::AlignTop);
        m_goals->show();
    }
    col->addLayout(row2);
    return bar;
}

std::function<void(const QJsonObject &)> LiveRoomView::_goalTap() const
{
    // The member's own live and an invisible viewer see the goals without sending from them.
    if (m_room->isMe() || m_room->ghost())
        return {};
    return [this](const QJsonObject &gift) { m_actions->openGifts(LiveParts::textOf(gift.value(u"id")), std::nullopt); };
}

// Returns the stage for a battle, grid or talk and stores its height in m_stageHeight, which
// _layout reads to push the rest down. The battle is tested first and wins over a grid or talk.
// The widget has no parent until _replace gives it one.
QWidget *LiveRoomView::_stage()
{
    LiveRoom *r = m_room;
    const auto &g = r->guests();
    if (r->battle()) {
        BattleStage::Params p;
        p.battle = *r->battle();
        p.liveId = r->liveId();
        const bool camOn = !g || (g->hostCamOn && !g->hostAway);
        if (r->viewer() && r->ready() && camOn) {
            p.ownVideo = _hostVideo();
        } else {
            auto *tile = new BlackBox;
            auto *lay = new QVBoxLayout(tile);
            lay->addWidget(new Avatar({Json::str(r->streamer(), u"nickname"), Json::str(r->streamer(), u"pictureUrl"), 56}, tile),
                           0, Qt::AlignCenter);
            p.ownVideo = tile;
        }
        p.onMini = [this](const QJsonObject &u) { m_actions->openMini(u); };
        p.onOtherSide = [this](const QString &id) { m_actions->openOtherSide(id); };
        if (g) {
            // Two or more guests use the compact tiles and at most three are drawn: five guests
            // give three compact tiles, one guest gives a single full one.
            const bool compact = g->guests.size() >= 2;
            for (int i = 0; i < g->guests.size() && i < 3; ++i)
                p.ownGuests << _guestTile(g->guests[i], compact);
        }
        p.othersGuests = r->otherGuests();
        p.hostNotice = _hostNotice();
        p.showVideo = !r->audioOnly();
        p.maxHeight = stageMaxHeight(this);
        p.screen = size();
        // The state is a child of the view and outlives the single BattleStage widgets, which are
        // replaced at each change of stageKey. It is made at the first stage of a battle and
        // disposed of by _applyEntered when the battle is over.
        if (!m_battleState)
            m_battleState = new BattleStageState(this);
        auto *stage = new BattleStage(std::move(p), m_battleState);
        m_stageHeight = stage->totalHeight();
        return stage;
    }
    if (g && (g->grid() || g->talk())) {
        GuestStage::Inputs in;
        in.screen = size();
        in.talkHeightLimit = stageMaxHeight(this);
        in.hostTile = [this] { return _hostTile(); };
        in.tileOf = [this](const GuestInfo &i) { return _guestTile(i, false); };
        in.emptyTile = [this] { return _emptySeat(false); };
        in.talk.host = r->streamer();
        in.talk.title = Json::str(r->live(), u"title");
        in.talk.onUser = [this](const QJsonObject &user, const std::optional<GuestInfo> &guest) {
            if (guest)
                m_actions->tapGuest(*guest);
            else
                m_actions->openMini(user);
        };
        in.talk.freeText = r->guestSelf() ? I18n::t(QStringLiteral("Vaga livre"))
                           : r->guestStatus() == u"REQUESTED" ? I18n::t(QStringLiteral("Aguardando"))
                                                              : I18n::t(QStringLiteral("Entrar"));
        // Left empty for a seated member, the streamer and an invisible viewer, so a free place
        // cannot be asked for by them.
        if (!r->guestSelf() && !r->isMe() && !r->ghost())
            in.talk.onFree = [this] { m_actions->guestButton(); };
        for (auto it = r->plus().cbegin(); it != r->plus().cend(); ++it)
            if (it.value().coins > 0)
                in.talk.plus.insert(it.key(), it.value());
        const QString host = r->streamerId(), me = r->myId();
        const auto hostNotice = _hostNotice();
        QPointer<LiveRoom> room(r);
        // Everything is captured by value or weakly, because the stage keeps this function after
        // _stage returns. The host's notice is a snapshot, which works because the notice is part
        // of stageKey and a change builds a new stage. Guests are looked up afresh at each call.
        in.talk.presenceOf = [room, host, me, hostNotice](const QString &id) -> std::optional<QString> {
            if (id == host)
                return hostNotice;
            if (!room || id == me || !room->guests())
                return std::nullopt;
            const GuestInfo *gi = room->guests()->of(id);
            return gi ? GuestStage::presenceOf(*gi, room->feeds().troubled(id)) : std::nullopt;
        };
        in.talk.speaking = r->speaking().speaking();
        const GuestStage::Piece piece = GuestStage::build(*g, in);
        m_stageHeight = piece.height;
        return piece.widget;
    }
    m_stageHeight = 0;
    return nullptr;
}

QWidget *LiveRoomView::_sideColumn()
{
    LiveRoom *r = m_room;
    const auto &g = r->guests();
    if (GuestStage::viewOf(g, r->battle().has_value()) != GuestStage::View::Side)
        return nullptr;
    // The reference above relies on viewOf answering Side only when a guests state exists. The
    // copy is kept by onMore, so the list sheet opens with the guests as they were when the column
    // was built; guestsKey in sideKey renews it.
    const GuestsState state = *g;
    auto onMore = [this, state] {
        detach(GuestListSheet::open(m_room, [this](const GuestInfo &i) { m_actions->tapGuest(i); }, state));
    };
    QWidget *seat = !r->isMe() && !r->guestSelf() ? _emptySeat(true) : nullptr;
    return new GuestSide(this, state, [this](const GuestInfo &i) { return _guestTile(i, true); }, seat, onMore);
}

// What stands in place of the chat input: a closing panel for a live that ended or failed, a
// notice for an invisible viewer, or null when the input itself is used. Failure is tested first,
// so an invisible viewer of an ended live sees the closing panel. _layout tests the cases in the
// same order.
QWidget *LiveRoomView::_bottomBar()
{
    LiveRoom *r = m_room;
    if (r->ended() || r->error()) {
        auto *panel = new QWidget;
        auto *col = new QVBoxLayout(panel);
        col->setContentsMargins(16, 12, 16, 16);
        col->setSpacing(8);
        auto *icon = new QWidget(panel);
        icon->setFixedHeight(36);
        const Icon ic = r->ended() ? LiveIcons::liveOff : LiveIcons::info;
        auto *title = new LivePill({ic, r->ended() ? I18n::t(QStringLiteral("Esta live terminou")) : *r->error(), {}, {}, 15}, panel);
        col->addWidget(title, 0, Qt::AlignHCenter);
        delete icon;
        if (r->ended()) {
            auto *hint = new SafeText(I18n::t(QStringLiteral("Siga @{0} para ser avisado da próxima."),
                                              {Json::str(r->streamer(), u"username")}),
                                      ZomlyTheme::body(13, 600, QColor(0xCCFFFFFF)), panel);
            hint->setAlignment(Qt::AlignCenter);
            col->addWidget(hint);
        } else if (!r->blocked()) {
            col->addWidget(retryButton(r, panel), 0, Qt::AlignHCenter);
        }
        return panel;
    }
    if (r->ghost()) {
        auto *bar = new LivePill({LiveIcons::eyeOff, I18n::t(QStringLiteral("Invisível: ninguém vê que você está aqui")), {}, {}, 12});
        return bar;
    }
    return nullptr;
}

// Brings the entered room up to the state of LiveRoom. Cheap settings are applied on each pass,
// while pieces that are costly to build are compared by key first. A key missing from m_keys reads
// as an empty string, so for the notice, badge and stage an empty key on the first pass means
// there is nothing to do.
void LiveRoomView::_applyEntered()
{
    LiveRoom *r = m_room;
    const bool failed = r->ended() || r->error().has_value();
    const bool battle = r->battle().has_value();
    const auto &g = r->guests();
    const bool fullHost = !battle && (!g || g->fullScreenHost());
    const bool hostShows = _hostShows();
    const int page = failed ? 0 : r->clearPage();
    const QJsonObject s = r->streamer();

    // 1. Avatar behind everything.
    const QString avatarKey = Json::str(s, u"nickname") + QChar(0x1f) + Json::str(s, u"pictureUrl");
    // The separator keeps "ab" with "c" apart from "a" with "bc". It also means the key is not
    // empty, so the first pass draws the avatar even for a streamer without name and picture.
    if (m_keys.value(QStringLiteral("avatar")) != avatarKey) {
        // Each setting draws the picture again: only when the streamer's name or picture changed.
        m_keys[QStringLiteral("avatar")] = avatarKey;
        static_cast<Avatar *>(m_bgAvatar)->setParams({Json::str(s, u"nickname"), Json::str(s, u"pictureUrl"), 110});
    }
    // 2. Stage background.
    const bool talk = g && g->talk();
    m_stageBg->setVisible(battle || (g && (g->talk() || g->grid())));
    if (static_cast<StageBackground *>(m_stageBg)->talk() != (!battle && talk))
        static_cast<StageBackground *>(m_stageBg)->setTalk(!battle && talk);
    // 3. Host video.
    auto *video = static_cast<FxVideo *>(m_hostVideoLayer);
    // The full-screen layer keeps its renderer even while hidden. In a battle or on a shared stage
    // fullHost is false and the host is drawn by a tile on the same renderer instead.
    video->setRenderer(r->viewer() ? r->viewer()->renderer.get() : nullptr);
    video->setFx(r->fx());
    video->setVisible(hostShows && fullHost);
    // 4. Spinner.
    static_cast<LiveSpinner *>(m_spinner)->setRunning(!r->ready() && r->listening() && !failed && fullHost);
    // 6. Hidden audio: the renderers whose picture is not drawn keep playing through these.
    const QString hiddenKey = QStringLiteral("%1|%2|%3").arg(r->ready() && !hostShows && !battle).arg(guestsKey(g)).arg(quintptr(r->viewer()));
    // The viewer's address is part of the key, so a new viewer gets new audio pieces even when the
    // guests are unchanged.
    if (m_keys.value(QStringLiteral("hidden")) != hiddenKey) {
        m_keys[QStringLiteral("hidden")] = hiddenKey;
        // The old pieces go first, otherwise a renderer could end up with two of them. With three
        // guests who all have sound, one of them on camera, two guest pieces are made here and the
        // third plays with its tile.
        qDeleteAll(m_hidden->findChildren<HiddenAudio *>(Qt::FindDirectChildrenOnly));
        if (r->viewer() && r->ready() && !hostShows && !battle)
            new HiddenAudio(r->viewer()->renderer.get(), m_hidden);
        if (g)
            for (const GuestInfo &i : g->guests)
                if (auto *rr = r->feeds().soundOf(i.id()); rr && !i.showsVideo())
                    new HiddenAudio(rr, m_hidden);
    }
    // 7. Host presence notice.
    const auto notice = _hostNotice();
    // Only the full-screen host needs this notice; a tile, talk stage or battle receives the same
    // notice through its own parameters.
    const bool showNotice = notice && fullHost && !failed;
    const QString noticeKey = showNotice ? *notice : QString();
    if (m_keys.value(QStringLiteral("notice")) != noticeKey) {
        m_keys[QStringLiteral("notice")] = noticeKey;
        _replace(m_notice, showNotice ? new PresenceNotice(*notice, SafeText::name(s.value(u"nickname")), false) : nullptr,
                 m_entered);
    }
    // 8. Like layer.
    m_likeLayer->setVisible(!failed && !r->isMe() && !r->ghost());
    // 9. Streamer's coins badge.
    const GiftPlus plus = r->plus().value(r->streamerId());
    const bool showPlus = plus.coins > 0 && fullHost;
    const QString plusKey = showPlus ? QString::number(plus.seq) : QString();
    // The key is seq and not the amount, so a new seq counts as a change even when the coins are
    // equal. Once the badge should no longer show, the key turns empty and the badge is removed.
    if (m_keys.value(QStringLiteral("plus")) != plusKey) {
        m_keys[QStringLiteral("plus")] = plusKey;
        // A shown badge takes the new amount and rises again: a busy live replaces it on every gift.
        if (auto *badge = qobject_cast<GiftPlusBadge *>(m_plus); badge && showPlus)
            badge->setPlus(plus);
        else
            _replace(m_plus, showPlus ? new GiftPlusBadge(plus) : nullptr, m_entered);
    }

    // Top bar; the cluster of top gifters changes with any of its three pictures.
    QString podiumKey;
    for (const QJsonObject &t : r->top().mid(0, 3))
        podiumKey += jsonKey(t);
    const QString topKey = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                               .arg(r->following() ? int(*r->following()) : -1)
                               .arg(r->isMe())
                               .arg(r->ghost())
                               .arg(LiveParts::liveNarrow(this))
                               .arg(r->likes())
                               .arg(r->viewers())
                               .arg(r->member() ? jsonKey(*r->member()) : QString())
                               .arg(bool(r->guestSelf()))
                               .arg(QString::number(!r->goals().isEmpty()) +
                                    QString::number(battle) + QString::number(talk) + podiumKey);
    // Likes and viewers are in this key, so the bar is rebuilt often. An unknown following state
    // is written as -1 to differ from 0 and 1. A change of width reaches the bar through
    // resizeEvent, which removes the key.
    if (m_keys.value(QStringLiteral("top")) != topKey) {
        m_keys[QStringLiteral("top")] = topKey;
        auto *lay = m_top->layout() ? m_top->layout() : new QVBoxLayout(m_top);
        lay->setContentsMargins(0, 0, 0, 0);
        // The goals panel is a child of the old bar, and deleting that bar would delete it too. It
        // waits hidden under m_top until _topBar takes it again, or stays there when there are no
        // goals or a battle runs.
        if (m_goals) {
            m_goals->hide();
            m_goals->setParent(m_top);
        }
        // Deleting a layout item does not delete its widget, so both are deleted.
        while (QLayoutItem *it = lay->takeAt(0)) {
            delete it->widget();
            delete it;
        }
        QWidget *bar = _topBar();
        lay->addWidget(bar);
        bar->show();
    }
    // The kept panel gets its goals on each pass. The tap is set again as well, because it depends
    // on whether the viewer is the streamer or invisible.
    if (m_goals)
        m_goals->setGoals(r->goals(), _goalTap());
    m_topHide->setClearPage(page);

    // Stage.
    const QString stageKey = battle || (g && (g->grid() || g->talk()))
                                 ? QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                                       .arg(battle ? jsonKey(*r->battle()) : QString())
                                       .arg(guestsKey(g))
                                       .arg(hostShows)
                                       .arg(r->plusSeq())
                                       .arg(bool(r->guestSelf()))
                                       .arg(r->guestStatus().value_or(QString()))
                                       .arg(notice.value_or(QString()))
                                       .arg(width())
                                       .arg(height())
                                 : QString();
    // Runs before the stage is replaced below, while the old BattleStage may still point to this
    // state. deleteLater keeps the object alive until control returns to the event loop, and by
    // then that stage has been deleted.
    if (!battle && m_battleState) {
        // The battle is over: its previews close with their state.
        m_battleState->dispose();
        m_battleState->deleteLater();
        m_battleState = nullptr;
    }
    if (m_keys.value(QStringLiteral("stage")) != stageKey) {
        m_keys[QStringLiteral("stage")] = stageKey;
        // An empty key puts a blank widget in the slot and not null, because _layout places
        // m_stageSlot without testing it.
        _replace(m_stageSlot, stageKey.isEmpty() ? new QWidget : _stage(), m_entered);
        if (stageKey.isEmpty())
            m_stageHeight = 0;
    }

    // Banners, pinned message, chat row.
    m_giftBanner->set(r->giftBanner(), r->gifts().comboOf(r->giftBanner()), r->streamerId(),
                      SafeText::name(s.value(u"nickname")));
    m_bannerHide->setClearPage(page);
    m_entryBanner->set(failed ? std::nullopt : r->entryBanner());
    std::function<void()> unpin;
    // Only a moderator gets an unpin action; for others the bar receives an empty function.
    if (r->isMod())
        unpin = [this] { m_actions->unpin(); };
    m_pinned->set(failed ? std::nullopt : r->pinned(), unpin);
    for (QWidget *w : {static_cast<QWidget *>(m_entryBanner), static_cast<QWidget *>(m_pinned)})
        w->setGraphicsEffect(nullptr), w->setAttribute(Qt::WA_TransparentForMouseEvents, page != 0 && w == m_entryBanner);
    m_entryBanner->setVisible(!failed && page == 0 && r->entryBanner().has_value());
    m_pinned->setVisible(!failed && page == 0 && r->pinned().has_value());
    // Shown for a lost connection even while the room reports an error, but not once the live has
    // ended.
    m_connection->setVisible(!r->ended() && m_connection->lost());
    m_chat->setStreamer(r->streamerId(), s.value(u"nickname").toString());
    m_chat->setLines(r->lines());
    m_chatHide->setVisible(!failed);
    m_chatHide->setClearPage(page);
    m_heartsHide->setClearPage(page);
    const QString sideKey = QStringLiteral("%1|%2|%3|%4|%5").arg(guestsKey(g)).arg(battle).arg(r->plusSeq())
                                .arg(bool(r->guestSelf())).arg(r->guestStatus().value_or(QString()));
    if (m_keys.value(QStringLiteral("side")) != sideKey) {
        m_keys[QStringLiteral("side")] = sideKey;
        _replace(m_side, failed ? nullptr : _sideColumn(), m_bottomArea);
    }
    // Failure is not part of sideKey, so a column that already exists is hidden here and not
    // removed.
    if (m_side)
        m_side->setVisible(!failed);

    // Bottom bar.
    const QString bottomKey = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                                  .arg(r->ended())
                                  .arg(r->error().value_or(QString()))
                                  .arg(r->ghost())
                                  .arg(r->isMe())
                                  .arg(r->guestStatus().value_or(QString()))
                                  .arg(bool(r->guestSelf()))
                                  .arg(r->guestSelf() && r->guestSelf()->publisher() && r->guestSelf()->publisher()->mic);
    if (m_keys.value(QStringLiteral("bottom")) != bottomKey) {
        m_keys[QStringLiteral("bottom")] = bottomKey;
        QWidget *fresh = _bottomBar();
        LiveHide *hide = nullptr;
        // Only the invisible viewer's notice is wrapped, so that the swipe can clear it. The
        // closing panel stays bare and cannot be swiped away; the qobject_cast below tells the two
        // apart.
        if (fresh && r->ghost() && !failed)
            hide = new LiveHide(fresh);
        _replace(m_bottom, hide ? hide : fresh, m_entered);
        QList<QWidget *> extras;
        if (!failed && !r->ghost()) {
            if (!r->isMe()) {
                if (r->guestSelf()) {
                    LivePublisher *pub = r->guestSelf()->publisher();
                    extras << new LiveRoundButton(pub && pub->mic ? LiveIcons::mic : LiveIcons::micOff,
                                                  I18n::t(QStringLiteral("Você está na janelinha")),
                                                  [this] { m_actions->openSelf(); }, ZomlyPalette::brandGradient);
                } else if (r->guestStatus() == u"REQUESTED") {
                    extras << new LiveRoundButton(LiveIcons::hourglass, I18n::t(QStringLiteral("Aguardando o streamer")),
                                                  [this] { m_actions->guestButton(); }, ZomlyPalette::brandGradient);
                } else {
                    extras << new LiveRoundButton(LiveIcons::personAdd, I18n::t(QStringLiteral("Pedir para entrar")),
                                                  [this] { m_actions->guestButton(); });
                }
            }
            extras << new LiveRoundButton(LiveIcons::share, I18n::t(QStringLiteral("Compartilhar")),
                                          [this] { m_actions->share(); });
            if (!r->isMe()) {
                QPointer<LiveRoom> room(r);
                // The quick gift button is reused across rebuilds for the same live and made anew
                // when the live id changes. It is handed to setExtras again each time, so
                // setExtras has to keep a widget that comes back in the new list.
                if (!m_quickGift || m_quickGift->liveId() != r->liveId()) {
                    delete m_quickGift;
                    m_quickGift = new QuickGiftButton(r->streamerId(), r->liveId(), [room] {
                        if (room)
                            detach(openBuyCoins(room));
                    });
                }
                extras << m_quickGift;
                extras << new LiveRoundButton(LiveIcons::gift, I18n::t(QStringLiteral("Presentes")),
                                              [this] { m_actions->openGifts(); }, ZomlyPalette::brandGradient);
            }
        }
        // Called with an empty list as well, which takes the buttons away from a room that failed
        // or is watched invisibly.
        m_input->setExtras(extras);
    }
    if (auto *h = qobject_cast<LiveHide *>(m_bottom))
        h->setClearPage(page);
    m_inputHide->setVisible(!failed && !r->ghost());
    m_inputHide->setClearPage(page);
    m_input->setHint(r->muted() ? std::optional<QString>(I18n::t(QStringLiteral("Você foi silenciado nesta live"))) : std::nullopt);
    m_input->setGiftPlaying(GiftFx::showing().value());
}

// Places the chrome from both ends: y grows down past the top bar and stage, bottom shrinks up
// past the bar. In a view 800 high with a top bar of 86, a stage of 300 and a bar of 56, the stage
// starts at 90, y ends at 394, the bar starts at 732 and the area above it ends at 724.
void LiveRoomView::_layout()
{
    const QRect all = rect();
    m_preview->setGeometry(all);
    m_entered->setGeometry(all);
    if (m_previewBody) {
        m_previewBody->setGeometry(all);
        // Only the full-size layers are stretched; the spinner keeps its place. TapArea declares
        // no Q_OBJECT, so it needs dynamic_cast where the others use qobject_cast.
        for (QWidget *c : m_previewBody->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (qobject_cast<FxVideo *>(c) || qobject_cast<Shade *>(c) || dynamic_cast<TapArea *>(c))
                c->setGeometry(all);
    }
    const int w = width(), h = height();
    const QSize av = m_bgAvatar->sizeHint();
    m_bgAvatar->setGeometry(QRect(QPoint((w - av.width()) / 2, (h - av.height()) / 2), av));
    m_stageBg->setGeometry(all);
    m_hostVideoLayer->setGeometry(all);
    m_spinner->setGeometry(w / 2 - 20, int(h * 0.58), 40, 40);
    m_shade->setGeometry(all);
    m_hidden->move(0, 0);
    if (m_notice) {
        const QSize s = m_notice->sizeHint();
        m_notice->setGeometry(QRect(QPoint((w - s.width()) / 2, int(h * 0.56)), s));
    }
    m_likeLayer->setGeometry(all);
    if (m_plus) {
        if (auto *badge = qobject_cast<GiftPlusBadge *>(m_plus))
            badge->setGeometry(badge->geometryFor(QPoint(w / 2, int(h * 0.32))));
    }

    // Chrome column.
    int y = 0;
    const int topH = m_top->layout() ? std::max(86, m_top->sizeHint().height()) : 86;
    m_topHide->setGeometry(0, y, w, topH);
    y += topH;
    if (m_stageHeight > 0) {
        m_stageSlot->setGeometry(0, y + 4, w, m_stageHeight);
        y += m_stageHeight + 8;
    } else {
        m_stageSlot->setGeometry(0, y, w, 0);
    }
    const bool failed = m_room->ended() || m_room->error().has_value();
    int bottom = h - 12;
    int barH = 0;
    // The closing panel gets at least 110 in height, the invisible viewer's notice a fixed 34 and
    // a centred width. At 390 wide, a notice that wants 420 is cut to 366 and starts at 12.
    if (failed && m_bottom) {
        barH = std::max(110, m_bottom->sizeHint().height());
        m_bottom->setGeometry(0, bottom - barH, w, barH);
    } else if (m_room->ghost() && m_bottom) {
        barH = 34;
        const int bw = std::min(w - 24, m_bottom->sizeHint().width());
        m_bottom->setGeometry((w - bw) / 2, bottom - barH, bw, barH);
    } else {
        // Taller while the quick gift's 56 box is in the row.
        barH = std::max(m_input->barHeight(), m_input->sizeHint().height());
        m_inputHide->setGeometry(10, bottom - barH, w - 20, barH);
    }
    bottom -= barH + 8;
    // The bottom area reaches from the top of the screen to the bar; it only takes the clicks of its pieces.
    m_areaTop = y;
    // m_areaTop and this geometry must be set before _layoutBottomArea, which reads both. That
    // method works only from current values, so running it again after childPlaced gives the same
    // result.
    m_lift->setGeometry(0, 0, w, std::max(0, bottom));
    m_lift->rebuild();
    _layoutBottomArea();
    // The hearts rise beside the side column: at 390 wide with a column of 70 they start at 234,
    // without a column at 310. Subtracting the lift keeps them above an open keyboard.
    m_heartsHide->setGeometry(w - (m_side ? GuestSide::widthOf(this) + 6 : 0) - 80,
                              bottom - int(std::round(m_lift->currentLift())) - 300, 80, 300);
    // Stacking: layers in order, the chrome above them.
    QList<QWidget *> order{m_stageBg, m_hostVideoLayer, m_spinner, m_shade, m_hidden, m_notice, m_likeLayer, m_plus,
                           m_topHide, m_stageSlot, m_lift, m_heartsHide, m_bottom, m_inputHide};
    // isVisibleTo ignores whether the window itself is already on screen, so the pill is placed
    // properly before the first show too.
    if (m_connection->isVisibleTo(this)) {
        const int pw = std::min(w - 24, m_connection->sizeHint().width());
        // Below where the short top notices come, so the two never cover each other.
        m_connection->setGeometry((w - pw) / 2, topH + 62, pw, 30);
        order << m_connection;
    }
    // The notice, the coins badge and the bottom panel may be null, and stackOnTop dereferences
    // each entry.
    order.removeAll(nullptr);
    stackOnTop(m_entered, m_bgAvatar, order);
}

// Stacks the pieces upward from the bar: chat, pinned message, entry banner, gift banner, with the
// side column at the right. It runs from _layout and also by itself when the lift moves.
void LiveRoomView::_layoutBottomArea()
{
    if (!m_bottomArea || !m_lift)
        return;
    // In the area's own coordinates: its bottom is the bar's top; the stage ends at `top`.
    const int w = m_bottomArea->width(), bottom = m_bottomArea->height(), h = height();
    // Turns the end of the stage into the area's coordinates. With m_areaTop at 394 and the area
    // lifted by 200, its origin is at -200 and top becomes 594, so the chat has less room and does
    // not climb over the stage.
    const int top = std::max(0, m_areaTop - m_bottomArea->mapTo(m_entered, QPoint()).y());
    const bool battle = m_room->battle().has_value();
    const auto &g = m_room->guests();
    const double share = chatShare(battle, g && (g->talk() || g->grid()));
    // The chat takes its share of the height but leaves 90 below the stage for the banners, and
    // keeps at least 60. In a view 800 high with a share of 0.4 and bottom at 724, a top of 86
    // gives 320, while a top of 594 leaves only 40 and the minimum of 60 applies.
    const int chatH = std::max(60, std::min(int(h * share), bottom - top - 90));
    const int sideW = m_side ? GuestSide::widthOf(this) : 0;
    m_chatHide->setGeometry(10, bottom - chatH, w - 30 - sideW - 40, chatH);
    if (m_side) {
        const int sh = std::min(m_side->sizeHint().height(), bottom - top);
        m_side->setGeometry(w - sideW - 8, bottom - sh, sideW, sh);
    }
    int by = bottom - chatH - 6;
    // A hidden piece takes no space, so whatever comes above it moves down. by is the lower edge
    // for the next piece.
    if (m_pinned->isVisible()) {
        const int pw = std::min(w - 20, 360);
        const int ph = m_pinned->heightForWidth(pw);
        m_pinned->setGeometry(10, by - ph, pw, ph);
        by -= ph + 6;
    }
    if (m_entryBanner->isVisible()) {
        // The banner's own margin holds the glow of the top levels.
        const QSize es = m_entryBanner->size();
        // The margin is allowed to overlap its neighbours: with by at 300 and a banner 60 high, it
        // spans 248 to 308 and by becomes 250, so the gift banner reaches 2 into its top margin.
        m_entryBanner->setGeometry(2, by - es.height() + 8, es.width(), es.height());
        by -= es.height() - 10;
    }
    m_bannerHide->setGeometry(10, by - GiftBanner::kHeight, std::min(w - 20, GiftBanner::kMaxWidth), GiftBanner::kHeight);
    // Clicks elsewhere in the area reach what lies under it (the video's likes, the top bar).
    QRegion pieces;
    // isHidden asks for the widget's own flag, so the mask is also right before the window is
    // shown. Adding the area's position moves each rectangle from the area's coordinates into
    // those of the lift, where the mask applies.
    for (QWidget *piece : {static_cast<QWidget *>(m_bannerHide), static_cast<QWidget *>(m_entryBanner),
                           static_cast<QWidget *>(m_pinned), static_cast<QWidget *>(m_chatHide), m_side})
        if (piece && !piece->isHidden())
            pieces += piece->geometry().translated(m_bottomArea->pos());
    // Qt takes an empty region as no mask at all, and the lift would then catch clicks over its
    // whole size. A single pixel stands for nothing to click.
    m_lift->setMask(pieces.isEmpty() ? QRegion(0, 0, 1, 1) : pieces);
}

// The preview, the narrow or wide top bar and the stage are built for one size, so their keys are
// dropped. The pass runs at once and not through the timer, so the pieces fit the new size without
// waiting for a frame.
void LiveRoomView::resizeEvent(QResizeEvent *)
{
    m_previewKey.clear();
    m_keys.remove(QStringLiteral("top"));
    m_keys.remove(QStringLiteral("stage"));
    applyNow();
}

void LiveRoomView::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), Qt::black); }
