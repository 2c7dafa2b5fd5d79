/*
 * Builds the broadcaster's screen and keeps it up to date: a preview with title field and start
 * button, then the on-air layout with stage, chat, banners and controls. The constructor makes the
 * lasting widgets once; afterwards refresh reads LiveStudioState and pushes it into them, and user
 * actions go back as calls on that state. The stage, side column, hidden audio and gift badge are
 * rebuilt only when a text key of what they show changes. refresh ends in _layout, which sets
 * geometry and stacking by hand, so a piece must exist before that step. detachState clears the
 * state pointer while the widgets still exist, so refresh, _layout and the button callbacks return
 * early without it.
 */
#include "activity/live/LiveStudioView.h"

#include "Navigator.h"
#include "activity/live/LiveShared.h"
#include "activity/live/LiveStudioState.h"
#include "component/AudioSettings.h"
#include "component/Battle/Battle.h"
#include "component/Battle/BattleStage.h"
#include "component/FxVideo.h"
#include "component/GiftFx/GiftFx.h"
#include "component/Guests/GuestFeeds.h"
#include "component/Guests/GuestStage.h"
#include "component/Guests/GuestViews.h"
#include "component/Guests/SpeakingWatch.h"
#include "component/LiveExtras/ChatInput.h"
#include "component/LiveExtras/LiveLayers.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/LiveParts/LiveChat.h"
#include "component/Level/TopGifters.h"
#include "component/LiveExtras/Goals.h"
#include "component/LiveParts/LivePills.h"
#include "component/LiveParts/LiveSheets.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "media/Media.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/LiveMedia.h"
#include "util/Session.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Material Icons code points the studio uses beyond the shared set.
namespace Glyph {
constexpr Icon cameraSwitch = 0xefeb;
constexpr Icon sparkles = 0xe65f;
constexpr Icon people = 0xe7fb;
constexpr Icon heart = 0xe87d;
constexpr Icon title = 0xe264;
constexpr Icon broadcast = 0xe51e;
} // namespace Glyph

// Diameter of the round buttons; kCellHeight adds 18 for the label, which gives cells of 116 by
// 62.
constexpr int kRound = 44;
constexpr int kCellWidth = 116; // room for the longest label under the circle
constexpr int kCellHeight = kRound + 18;
constexpr int kPad = 16;
const QColor kStudioBattleRed(0xFFFF2D55);
const QColor kAmber(0xFFFFB300);

// A control of the column: the round button with its label under it, the circle at the right (or left).
class ControlCell : public QWidget
{
public:
    // Takes over the button as a child and decides only its place and label. Actions and looks are
    // still set on the button itself, which StudioView reaches through m_buttons.
    ControlCell(LiveRoundButton *button, bool leftAligned, QWidget *parent)
        : QWidget(parent), m_button(button), m_left(leftAligned)
    {
        button->setParent(this);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    LiveRoundButton *button() const { return m_button; }

protected:
    // The circle sits 4 in from its side. In a cell 116 wide the right-hand variant puts it at x =
    // 68, so it ends at 112.
    void resizeEvent(QResizeEvent *) override { m_button->move(m_left ? 4 : width() - kRound - 4, 0); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QString label = m_button->label();
        const QFont f = ZomlyTheme::font(10, 600);
        // The label is centred under the circle and then pushed back inside the cell. With the
        // circle's centre at 89 and a label 60 wide, the left edge would be 59 but is held at 116
        // - 60 = 56. Capping tw at the cell's width keeps the clamp's upper bound from going below
        // zero.
        const double cx = m_button->geometry().center().x();
        const double tw = std::min<double>(QFontMetricsF(f).horizontalAdvance(label) + 2, width());
        const QRectF box(std::clamp(cx - tw / 2, 0.0, width() - tw), kRound + 2, tw, 16);
        // A dark copy one pixel lower goes first, so the white label stays readable over a bright
        // picture.
        Ui::paintText(p, box.translated(0, 1), label, f, QColor(0, 0, 0, 170), Qt::AlignCenter);
        Ui::paintText(p, box, label, f, QColor(255, 255, 255, 235), Qt::AlignCenter);
    }

private:
    LiveRoundButton *m_button;
    bool m_left;
};

// Hides the full-screen picture while the camera is ready but switched off; refresh decides when
// it shows.
class CameraCover : public QWidget
{
public:
    explicit CameraCover(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        Ui::paintIcon(p, QRectF(rect()), LiveIcons::videocamOff, QColor(255, 255, 255, 120), 72);
    }
};

// The camera-failed state: the camera-off icon above its texts and the retry button.
class CameraFailed : public QWidget
{
public:
    using QWidget::QWidget;
    // Written by _layout, so that the icon keeps its distance from the texts and the button, which
    // are placed from the same middle line.
    int iconTop = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        Ui::paintIcon(p, QRectF(0, iconTop, width(), 56), LiveIcons::videocamOff, QColor(255, 255, 255, 150), 52);
    }
};

// Stands in for sendChat when the state is gone: the input expects a task either way, and this one
// completes with false.
QCoro::Task<bool> refused() { co_return false; }

// Takes a rebuilt piece off the screen now and frees it later: a tap on it may be what changed the state.
void retire(QWidget *&w)
{
    if (!w)
        return;
    w->hide();
    // Without a parent the piece is no longer painted or stacked with the view's children while
    // the deferred delete waits for the event loop. The argument is a reference, so the caller's
    // member ends up null, which the layout code tests before placing the piece.
    w->setParent(nullptr);
    w->deleteLater();
    w = nullptr;
}

// A call on the studio's publisher (a new microphone, the other camera), then a repaint while it lives.
QCoro::Task<void> onPublisher(QPointer<LiveStudioState> s, QCoro::Task<void> (LivePublisher::*call)())
{
    // The publisher can be missing, for instance after it was handed over for clean-up; then there
    // is nothing to call.
    if (!s || !s->publisher)
        co_return;
    QPointer<LivePublisher> pub(s->publisher);
    // The task is held in a local of this coroutine, so it lives as long as the wait for it. Both
    // guarded pointers are tested again afterwards, since state or publisher may be destroyed in
    // the meantime.
    auto t = (pub.data()->*call)();
    co_await std::move(t);
    if (s && pub)
        emit s->changed();
}

// Borrowed pointer, null while there is no publisher or it has no renderer yet. The publisher
// keeps the ownership, so holders must let go of it before the publisher does.
media::VideoRenderer *previewOf(const LivePublisher *pub) { return pub && pub->renderer ? pub->renderer.get() : nullptr; }

} // namespace

// Creates each lasting widget, wires its callbacks and ends with the first refresh. Pieces that
// can be swiped away are wrapped in a LiveHide and stored in m_hides by name; from then on
// visibility and geometry are set on that wrapper.
StudioView::StudioView(LiveStudioState *state, QWidget *parent) : UiView(parent), m_state(state)
{
    setObjectName(QStringLiteral("StudioView"));
    BattleStage::warmUp();
    const ZomlyPalette &pal = ZomlyPalette::dark();

    // Layers from the back.
    m_video = new FxVideo(nullptr, QStringLiteral("cover"), true, this);
    m_stageBg = new StageBackground(false, this);
    m_spinner = new LiveSpinner(this);
    auto *failed = new CameraFailed(this);
    m_failed = failed;
    m_errorTitle = new SafeText(I18n::t(QStringLiteral("Câmera indisponível")), ZomlyTheme::display(18, Qt::white), m_failed);
    m_errorTitle->setAlignment(Qt::AlignCenter);
    m_errorText = new SafeText({}, ZomlyTheme::body(13.5, 400, pal.muted), m_failed);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_retry = new GhostButton({I18n::t(QStringLiteral("Tentar de novo")),
                               [this] {
                                   if (!m_state)
                                       return;
                                   // The error is cleared before the new attempt because the
                                   // spinner runs only with neither a camera nor an error. Left in
                                   // place, it would keep the failure texts on screen during the
                                   // retry.
                                   m_state->cameraError.reset();
                                   m_state->openCamera();
                                   refresh();
                               },
                               LiveIcons::refresh, Qt::white},
                              m_failed);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_cover = new CameraCover(this);
    m_cover->setObjectName(QStringLiteral("cameraCover"));
    m_shade = new Shade(this);
    // Parent of the HiddenAudio children that _applyHidden makes for guests who are heard but not
    // shown. It stays tiny because it has nothing to display.
    m_hidden = new QWidget(this);
    m_hidden->setFixedSize(2, 2);

    // Preview panel.
    m_panel = new QWidget(this);
    m_readyTitle = new SafeText(I18n::t(QStringLiteral("Pronto para entrar ao vivo?")), ZomlyTheme::display(24, Qt::white), m_panel);
    m_readyTitle->setAlignment(Qt::AlignCenter);
    m_readyTitle->setWordWrap(true);
    m_readyTitle->setMaxLines(2);
    m_titleText = new TextController(QString(), this);
    // The title travels one way, from the field into the state. refresh does not write it back, so
    // a refresh in the middle of typing leaves text and cursor alone.
    connect(m_titleText, &TextController::changed, this, [this](const QString &t) {
        if (m_state)
            m_state->title = t;
    });
    m_titleField = new Field({.controller = m_titleText, .hint = I18n::t(QStringLiteral("Título da live (opcional)")),
                              .icon = Glyph::title, .maxLength = 100},
                             m_panel);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_start = new GradientButton({.label = I18n::t(QStringLiteral("Iniciar live")), .icon = Glyph::broadcast,
                                  .gradient = ZomlyPalette::liveGradient},
                                 m_panel);
    m_start->setObjectName(QStringLiteral("startButton"));
    m_status = new SafeText({}, ZomlyTheme::body(12.5, 500, QColor(255, 255, 255, 200)), m_panel);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);

    // On air: the top bar.
    m_top = new QWidget;
    auto *row = new QHBoxLayout(m_top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_avatar = new Avatar({.size = 38}, m_top);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    m_nickname = new SafeText({}, ZomlyTheme::body(14, 800, Qt::white), m_top);
    m_nickname->setMaxLines(1);
    col->addWidget(m_nickname);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    m_badge = new LiveBadge(m_top);
    line->addWidget(m_badge);
    m_clock = new SafeText({}, ZomlyTheme::body(12, 700, QColor(255, 255, 255, 220)), m_top);
    // Room for the widest time, so the row does not shift as the digits change.
    m_clock->setMinimumWidth(QFontMetrics(ZomlyTheme::font(12, 700)).horizontalAdvance(QStringLiteral("00:00:00")) + 2);
    m_clock->setObjectName(QStringLiteral("liveClock"));
    line->addWidget(m_clock);
    m_likes = new LikesCount(0, 12, m_top);
    line->addWidget(m_likes);
    line->addStretch();
    col->addLayout(line);
    row->addLayout(col, 1);
    m_gifters = new TopGifters({}, [this] {
        if (!m_state || !m_state->liveId())
            return;
        // The sheet's callback holds the state through a guarded pointer instead of this view, so
        // a choice made after either is gone does nothing.
        QPointer<LiveStudioState> s(m_state);
        detach(GiftersSheet::open(m_state->studio, *m_state->liveId(), [s](const QJsonObject &u) {
            if (s)
                detach(s->openMini(u));
        }));
    }, m_top);
    row->addWidget(m_gifters, 0, Qt::AlignVCenter);
    m_viewers = makeViewersPill(0, [this] {
        if (m_state)
            detach(m_state->openViewers());
    }, m_top);
    m_viewers->setObjectName(QStringLiteral("viewersPill"));
    row->addWidget(m_viewers, 0, Qt::AlignVCenter);
    auto *end = new LiveRoundButton(LiveIcons::close, I18n::t(QStringLiteral("Encerrar live")), [this] {
        if (m_state)
            detach(m_state->end());
    }, ZomlyPalette::liveGradient, kRound, m_top);
    end->setObjectName(QStringLiteral("endButton"));
    // This button shares the map but has its own action and no ControlCell. Its parent is the top
    // bar itself, so _makeControls and _applyControls must both skip it: treated like the others,
    // it would lose its action and take the whole bar's visibility with it.
    m_buttons.insert(QStringLiteral("end"), end);
    row->addWidget(end, 0, Qt::AlignVCenter);
    m_hides.insert(QStringLiteral("top"), new LiveHide(m_top, this));

    // The pills under it; the reconnecting one stays through the swipe.
    m_reconnecting = new LivePill({Icons::none, I18n::t(QStringLiteral("Reconectando o vídeo...")), {}, {}, 12.5}, this);
    m_reconnecting->setObjectName(QStringLiteral("reconnectingPill"));
    m_connection = new ConnectionPill(this);
    // Whether this pill shows depends on its own lost() and not on the state, so its signal has to
    // trigger the refresh.
    connect(m_connection, &ConnectionPill::changed, this, &StudioView::refresh);
    m_invite = new LivePill({LiveIcons::bolt, {}, {}, {}, 12.5, kAmber});
    m_hides.insert(QStringLiteral("invite"), new LiveHide(m_invite, this));
    m_request = new LivePill({LiveIcons::bolt, {}, {}, {}, 12.5, kAmber});
    m_hides.insert(QStringLiteral("request"), new LiveHide(m_request, this));
    m_goals = new GoalsPanel({});
    // Folding changes only the panel's size, so placing the pieces again is enough.
    connect(m_goals, &GoalsPanel::folded, this, [this] { _layout(); });
    m_hides.insert(QStringLiteral("goals"), new LiveHide(m_goals, this));
    m_stagePiece = nullptr;

    // The bottom area, lifted over an on-screen keyboard while the chat field has the focus.
    m_bottomArea = new QWidget;
    m_bottomArea->setAttribute(Qt::WA_TranslucentBackground);
    m_giftBanner = new GiftBanner;
    m_hides.insert(QStringLiteral("banner"), new LiveHide(m_giftBanner, m_bottomArea));
    m_entryBanner = new EntryBanner;
    m_hides.insert(QStringLiteral("entry"), new LiveHide(m_entryBanner, m_bottomArea));
    m_pinned = new PinnedBar;
    m_hides.insert(QStringLiteral("pinned"), new LiveHide(m_pinned, m_bottomArea));
    const QString me = state->myId();
    m_chat = new LiveChatList({[this](const LiveEventPtr &l) {
                                   if (m_state)
                                       detach(m_state->chatOptions(l));
                               },
                               [this](const LiveEventPtr &l) {
                                   if (m_state)
                                       detach(m_state->openMini(l->user));
                               },
                               me, state->myNickname()});
    m_chat->setObjectName(QStringLiteral("chatList"));
    m_hides.insert(QStringLiteral("chat"), new LiveHide(m_chat, m_bottomArea));
    m_controlsScroll = new QScrollArea;
    m_controlsScroll->setObjectName(QStringLiteral("controlColumn"));
    m_controlsScroll->setFrameShape(QFrame::NoFrame);
    m_controlsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_controlsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_controlsScroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget{background:transparent;border:none;}"));
    m_controlsScroll->viewport()->setAutoFillBackground(false);
    m_controlsBox = new QWidget;
    m_controlsBox->setAutoFillBackground(false);
    m_controlsScroll->setWidget(m_controlsBox);
    // _stackControls sizes the box itself. If the scroll area resized it to the viewport, the
    // column would have no overflow to scroll.
    m_controlsScroll->setWidgetResizable(false);
    m_hides.insert(QStringLiteral("controls"), new LiveHide(m_controlsScroll, m_bottomArea));
    m_input = new LiveChatInput([this](QString text) { return m_state ? m_state->sendChat(text) : refused(); });
    m_input->setObjectName(QStringLiteral("chatInput"));
    connect(m_input, &LiveChatInput::stripToggled, this, [this] {
        if (m_state)
            _layout();
    });
    m_hides.insert(QStringLiteral("input"), new LiveHide(m_input, m_bottomArea));
    m_hint = new SafeText(I18n::t(QStringLiteral(
                              "Toque e segure numa mensagem para fixar, silenciar, tirar da live ou escolher moderador.")),
                          ZomlyTheme::body(11.5, 500, QColor(255, 255, 255, 150)));
    m_hint->setWordWrap(true);
    m_hint->setMaxLines(2);
    m_hides.insert(QStringLiteral("hint"), new LiveHide(m_hint, m_bottomArea));
    m_lift = new LiveKeyboardLift(m_input->controller(), 12, 70, m_bottomArea, this);
    connect(m_lift, &LiveKeyboardLift::childPlaced, this, [this] {
        // _layout itself makes the lift place its child, which can raise this signal again.
        // m_placing breaks that loop, so only placements from outside _layout lead to a new
        // layout.
        if (m_state && !m_placing)
            _layout();
    });
    m_hearts = new FloatingHearts;
    m_hearts->setObjectName(QStringLiteral("hearts"));
    auto *heartsHide = new LiveHide(m_hearts, this);
    // The hearts are raised above the other pieces, so without this their strip would swallow taps
    // meant for what lies under it.
    heartsHide->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hides.insert(QStringLiteral("hearts"), heartsHide);
    // Starts from the current count, so hearts counted before this view existed do not burst at
    // its first refresh.
    m_heartsSeen = state->hearts;

    // Needs m_controlsBox, and must come before refresh, which looks up the buttons by key without
    // testing for a missing one.
    _makeControls();
    // The swiped page is kept in the state, not here: the first callback reads it and the second
    // stores it and announces the change. Swipes off air are dropped, as refresh shows page 0
    // there whatever is stored.
    m_swipe = new LiveClearSwipe(
        this, [this] { return m_state ? m_state->clearPage : 0; },
        [this](int page) {
            if (!m_state || !m_state->onAir())
                return;
            m_state->clearPage = page;
            emit m_state->changed();
        });
    refresh();
}

StudioView::~StudioView() { detachState(); }

// Cuts the view off from its state. The video drops its renderer first because the publisher owns
// it, and the null m_state then turns later callbacks and refreshes into no-ops. The destructor
// calls this as well, so a second call must do no harm; m_video still exists at that point, since
// Qt deletes child widgets after the destructor's body.
void StudioView::detachState()
{
    static_cast<FxVideo *>(m_video)->setRenderer(nullptr);
    m_state = nullptr;
}

void StudioView::_makeControls()
{
    // Makes a blank button in its cell. Icon, label and highlight are left to refresh, so they
    // always follow the state.
    auto make = [this](const QString &key, QWidget *parent, bool left) {
        auto *b = new LiveRoundButton(Icons::none, QString(), {}, std::nullopt, kRound);
        b->setObjectName(key + QStringLiteral("Button"));
        auto *cell = new ControlCell(b, left, parent);
        cell->resize(kCellWidth, kCellHeight);
        m_buttons.insert(key, b);
    };
    make(QStringLiteral("close"), this, true);
    // The on-air list contains every preview key too, so this one pass makes the buttons for both
    // modes. A key added only to the preview list would have no button.
    for (const QString &k : _controlKeys(true))
        make(k, m_controlsBox, false);

    // Returns the action for one key. It looks up m_state at the time of the tap, and passes a
    // guarded pointer to work that goes on after the tap, such as switching the camera.
    auto act = [this](const QString &key) {
        return [this, key] {
            LiveStudioState *s = m_state;
            if (!s)
                return;
            QPointer<LiveStudioState> alive(s);
            if (key == u"close")
                Navigator::close(s->studio);
            else if (key == u"flip")
                detach(onPublisher(alive, &LivePublisher::switchCamera));
            else if (key == u"mic")
                s->setMedia(!s->publisher->mic, std::nullopt);
            else if (key == u"camera")
                s->setMedia(std::nullopt, !s->publisher->video);
            else if (key == u"sound")
                detach(showAudioSettings(s->studio, [alive] { return onPublisher(alive, &LivePublisher::changeInput); }));
            else if (key == u"guests")
                detach(s->openGuests());
            else if (key == u"battle")
                detach(s->openBattle());
            else if (key == u"goals")
                detach(s->openGoals());
            else if (key == u"members")
                detach(s->openMembers());
            else if (key == u"effects")
                detach(s->openEffects());
        };
    };
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it)
        if (it.key() != u"end")
            it.value()->setAction(act(it.key()));
}

// The keys in stacking order, top to bottom. A new key also needs a branch in _makeControls for
// its action and one in _applyControls for its look.
QStringList StudioView::_controlKeys(bool onAir) const
{
    if (onAir)
        return {"guests", "battle", "goals", "members", "effects", "flip", "mic", "sound", "camera"};
    return {"effects", "flip", "mic", "sound", "camera"};
}

QString StudioView::statusText() const { return m_status->text(); }
// isVisibleTo tells whether the cover would show if the view did, so the answer holds even while
// the view itself is not on screen.
bool StudioView::cameraCoverShown() const { return m_cover->isVisibleTo(this); }
QString StudioView::chatHint() const { return m_hint->text(); }

// The height the chat would like, as a share of the view that depends on whether a battle or a
// guest stage takes room. _layoutOnAir may give it less; without a state it is 0.
int StudioView::chatHeight() const
{
    if (!m_state)
        return 0;
    const LiveStudioState *s = m_state;
    const bool talkOrGrid = s->guests && !s->guests->fullScreenHost();
    return int(height() * chatShare(s->battle.has_value(), talkOrGrid));
}

int StudioView::_keyboardLift() const
{
    // Only an on-screen keyboard over the bottom raises the chat; a desktop keyboard reports none.
    const QInputMethod *im = QGuiApplication::inputMethod();
    const bool focused = m_input->controller()->hasFocus();
    if (!focused || !im || !im->isVisible())
        return 0;
    return int(LiveKeyboardLift::lift(im->keyboardRectangle().height(), 0, 12));
}

// Brings every widget in line with the state. It can be called at any time and any number of
// times: cheap properties are simply set again, while costly pieces compare a key first.
// Visibility and texts are settled before _layout because the geometry depends on both.
void StudioView::refresh()
{
    LiveStudioState *s = m_state;
    if (!s)
        return;
    // False while a start is still in progress, even if the live already exists, so the preview
    // with its busy button stays until starting is over.
    const bool onAir = s->onAir();
    LivePublisher *pub = s->publisher;
    // True when the streamer's picture fills the screen: no battle, and no guest record or one
    // that keeps the host full screen. Otherwise that picture belongs to the stage, and m_video
    // gives way to the stage background.
    const bool fullHost = !s->battle && (!s->guests || s->guests->fullScreenHost());
    const int page = onAir ? s->clearPage : 0;

    // Stage picture, cover, waiting states.
    auto *video = static_cast<FxVideo *>(m_video);
    video->setRenderer(previewOf(pub));
    video->setFx(s->fx);
    video->setMirror(pub && pub->frontCamera);
    video->setVisible(s->cameraReady && fullHost);
    m_stageBg->setVisible(s->cameraReady && !fullHost);
    static_cast<StageBackground *>(m_stageBg)->setTalk(!s->battle && s->guests && s->guests->talk());
    // One of three shows: the picture once the camera is ready, the failure texts when there is an
    // error, the spinner when there is neither.
    static_cast<LiveSpinner *>(m_spinner)->setRunning(!s->cameraReady && !s->cameraError);
    m_failed->setVisible(!s->cameraReady && s->cameraError.has_value());
    m_errorText->setText(s->cameraError.value_or(QString()));
    // Needed only over the full-screen picture; on a stage the host's tile or battle side is built
    // without video instead.
    m_cover->setVisible(s->cameraReady && fullHost && pub && !pub->video);
    _applyHidden();
    _applyPlus();

    // Preview.
    m_panel->setVisible(!onAir);
    // The start action is supplied only once the camera is ready; until then the button gets an
    // empty function.
    m_start->setParams({.label = I18n::t(QStringLiteral("Iniciar live")),
                        .onTap = s->cameraReady ? std::function<void()>([this] {
                            if (m_state)
                                detach(m_state->start());
                        })
                                                : std::function<void()>(),
                        .busy = s->starting,
                        .icon = Glyph::broadcast,
                        .gradient = ZomlyPalette::liveGradient});
    m_status->setText(s->starting ? s->status.value_or(QString())
                                  : I18n::t(QStringLiteral("Seus seguidores recebem um aviso quando a live começar.")));
    // The cell is hidden rather than the button, since the cell paints the label and would leave
    // it behind.
    m_buttons.value(QStringLiteral("close"))->parentWidget()->setVisible(!onAir);
    m_buttons.value(QStringLiteral("close"))->setLook(LiveIcons::close, I18n::t(QStringLiteral("Fechar")));

    // On air.
    for (LiveHide *h : std::as_const(m_hides))
        h->setClearPage(page);
    m_hides.value(QStringLiteral("top"))->setVisible(onAir);
    m_reconnecting->setVisible(onAir && s->reconnecting);
    // Not tied to being on air: a lost connection matters in the preview too. It stops showing
    // once the live has ended.
    m_connection->setVisible(!s->ended && m_connection->lost());
    const auto &inv = s->invite();
    m_hides.value(QStringLiteral("invite"))->setVisible(onAir && inv.has_value());
    if (inv)
        m_invite->setParams({LiveIcons::bolt, s->inviteText(*inv), {}, {}, 12.5, kAmber});
    // Asked only with both a battle and a live id. Of the answers, "mine" and "accepted" bring up
    // the waiting pill; any other, or none, keeps it hidden.
    const auto req = s->battle && s->liveId() ? Battle::battleRequest(s->battle, *s->liveId()) : std::nullopt;
    const bool asking = onAir && (req == u"mine" || req == u"accepted");
    m_hides.value(QStringLiteral("request"))->setVisible(asking);
    if (asking)
        m_request->setParams({LiveIcons::bolt, _requestText(), {}, {}, 12.5, kAmber});
    // The goals need the free space of a full-screen picture, so a battle or a guest stage hides
    // them.
    const bool goals = onAir && fullHost && !s->goals.isEmpty();
    m_hides.value(QStringLiteral("goals"))->setVisible(goals);
    if (goals)
        m_goals->setGoals(s->goals, {});
    if (onAir)
        _applyTopBar();
    // The stage and the side column are created or dropped here, ahead of _layout, which places
    // them and makes room around them.
    _applyStage();
    _applySide();

    m_giftBanner->set(s->giftBanner, s->gifts().comboOf(s->giftBanner), s->myId(), s->myNickname());
    m_hides.value(QStringLiteral("banner"))->setVisible(onAir && s->giftBanner);
    m_entryBanner->set(s->entryBanner);
    m_hides.value(QStringLiteral("entry"))->setVisible(onAir && s->entryBanner.has_value());
    m_pinned->set(s->pinned, [this] {
        if (m_state)
            detach(m_state->unpin());
    });
    m_hides.value(QStringLiteral("pinned"))->setVisible(onAir && s->pinned.has_value());
    m_chat->setLines(s->lines);
    for (const char *k : {"chat", "input", "hint"})
        m_hides.value(QString::fromLatin1(k))->setVisible(onAir);
    // Unlike the other pieces of the bottom area, the controls also serve the preview, so they
    // wait for the camera and not for the live.
    m_hides.value(QStringLiteral("controls"))->setVisible(s->cameraReady);
    m_hides.value(QStringLiteral("hearts"))->setVisible(onAir);
    // The state's count only says how many hearts have floated so far, so the difference is what
    // is new: with 5 seen and 8 counted, 3 are released.
    if (s->hearts > m_heartsSeen && onAir)
        m_hearts->burst(s->hearts - m_heartsSeen);
    // Updated off air as well, so hearts counted while nothing could show do not burst all at once
    // later.
    m_heartsSeen = s->hearts;
    m_input->setGiftPlaying(GiftFx::showing().value());

    _applyControls();
    _layout();
    update();
}

// Names the streamers still being waited for. refresh calls it only while a battle request is
// pending.
QString StudioView::_requestText() const
{
    const QStringList names = Battle::battleWaitingNames(m_state->battle, m_state->liveId().value_or(QString()));
    // Everybody else is ready: the start is only waiting for the service.
    if (names.isEmpty())
        return I18n::t(QStringLiteral("A batalha já vai começar..."));
    return I18n::t(QStringLiteral("Esperando {0} aceitar a batalha..."), {Guests::joinNames(names)});
}

// Sets visibility, look, highlight and badge for each control. The publisher may be null here, in
// which case microphone and camera show as off.
void StudioView::_applyControls()
{
    LiveStudioState *s = m_state;
    LivePublisher *pub = s->publisher;
    const bool onAir = s->onAir();
    const QStringList keys = _controlKeys(onAir);
    // Highlighted buttons carry the live gradient.
    auto lit = [](bool on) { return on ? std::optional<Gradient>(ZomlyPalette::liveGradient) : std::nullopt; };
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it) {
        const QString &k = it.key();
        LiveRoundButton *b = it.value();
        if (k == u"close" || k == u"end")
            continue;
        b->parentWidget()->setVisible(keys.contains(k));
        int badge = 0;
        if (k == u"guests") {
            // Lit for waiting requests and for guests already present, while the badge counts the
            // requests alone. Two guests and no request give a lit button without a number.
            const bool on = !s->guestRequests.isEmpty() || (s->guests && !s->guests->guests.isEmpty());
            b->setLook(Icons::groups, I18n::t(QStringLiteral("Convidados")), lit(on));
            badge = int(s->guestRequests.size());
        } else if (k == u"battle") {
            // The people icon marks a battle that exists but is not scoring; with no battle, or a
            // scoring one, the bolt shows. An open invitation lights the button even without a
            // battle.
            const bool people = s->battle && !Battle::battleScoring(s->battle);
            const bool on = s->battle || s->invite();
            b->setLook(people ? Glyph::people : LiveIcons::bolt, s->battleLabel(), lit(on));
        } else if (k == u"goals") {
            b->setLook(LiveIcons::flag, I18n::t(QStringLiteral("Metas de presentes")), lit(!s->goals.isEmpty()));
        } else if (k == u"members") {
            b->setLook(Glyph::heart, I18n::t(QStringLiteral("Membros")));
        } else if (k == u"effects") {
            b->setLook(Glyph::sparkles, I18n::t(QStringLiteral("Efeitos")), lit(LiveLook::instance().any()));
        } else if (k == u"flip") {
            b->setLook(Glyph::cameraSwitch, I18n::t(QStringLiteral("Virar câmera")));
        } else if (k == u"mic") {
            const bool on = pub && pub->mic;
            b->setLook(on ? LiveIcons::mic : LiveIcons::micOff,
                       on ? I18n::t(QStringLiteral("Desligar microfone")) : I18n::t(QStringLiteral("Ligar microfone")));
        } else if (k == u"sound") {
            b->setLook(LiveIcons::equalizer, I18n::t(QStringLiteral("Som da live")));
        } else if (k == u"camera") {
            const bool on = pub && pub->video;
            b->setLook(on ? LiveIcons::videocam : LiveIcons::videocamOff,
                       on ? I18n::t(QStringLiteral("Desligar câmera")) : I18n::t(QStringLiteral("Ligar câmera")));
        }
        // Set for each control, so a badge goes back to 0 once its requests are gone.
        b->setBadge(badge);
        // The label is painted by the cell, not by the button, so a changed label appears only
        // when the cell repaints as well.
        b->parentWidget()->update();
    }
}

void StudioView::_applyTopBar()
{
    LiveStudioState *s = m_state;
    const QJsonObject me = Session::instance().user.value_or(QJsonObject());
    m_avatar->setParams({.nickname = s->myNickname(), .pictureUrl = Json::str(me, u"pictureUrl"), .size = 38});
    m_nickname->setText(s->myNickname());
    m_clock->setText(LiveStudioState::durationText(s->onAirSeconds()));
    m_likes->setLikes(s->likes);
    m_likes->setVisible(s->likes > 0);
    // The key joins the list's length and its first entry, so the gifters are set again when one
    // of these changes and not at every refresh.
    const QString topKey = QString::number(s->top.size()) + (s->top.isEmpty() ? QString() : jsonKey(s->top.first()));
    if (m_keys.value(QStringLiteral("top")) != topKey) {
        m_keys[QStringLiteral("top")] = topKey;
        m_gifters->setTop(s->top);
    }
    // The parameters are read back and only the text replaced, which keeps what makeViewersPill
    // set up, including the tap action.
    LivePill::Params vp = m_viewers->params();
    vp.text = Format::compact(s->viewers);
    m_viewers->setParams(vp);
}

// Makes a new widget for a stage on the same renderer m_video uses; m_video is hidden whenever a
// stage shows. The renderer's address is part of the stage's key, so a new one leads to a new
// widget.
QWidget *StudioView::_hostVideo() const
{
    const LivePublisher *pub = m_state->publisher;
    return new FxVideo(previewOf(pub), m_state->fx, pub && pub->frontCamera);
}

// The host's own tile on a guest stage. It carries video only if the camera is on and the guest
// record does not set the host's tier to "off"; coins stay at their default without a record.
QWidget *StudioView::_hostTile()
{
    LiveStudioState *s = m_state;
    const LivePublisher *pub = s->publisher;
    GuestTile::Params p;
    p.user = Session::instance().user.value_or(QJsonObject());
    const bool tierOff = s->guests && s->guests->hostTier == u"off";
    if (pub && pub->video && !tierOff)
        p.video = _hostVideo();
    p.mic = pub && pub->mic;
    if (s->guests)
        p.coins = s->guests->hostCoins;
    p.label = I18n::t(QStringLiteral("Você"));
    if (const GiftPlus plus = s->plus.value(s->myId()); plus.coins > 0)
        p.badge = plus;
    p.speaking = s->speaking().has(s->myId());
    return new GuestTile(std::move(p));
}

QWidget *StudioView::_guestTile(const GuestInfo &info, bool compact)
{
    LiveStudioState *s = m_state;
    GuestStage::TileInputs in;
    in.battle = s->battle.has_value();
    in.scoring = Battle::battleScoring(s->battle);
    in.compact = compact;
    media::VideoRenderer *rr = s->feeds().rendererOf(info.id());
    // Both conditions count: the feed may have no renderer yet, and a guest with a feed may not be
    // showing video.
    if (rr && info.showsVideo())
        in.video = new FxVideo(rr, QStringLiteral("cover"), false);
    in.feedTroubled = s->feeds().troubled(info.id());
    in.plus = s->plus.value(info.id());
    QPointer<LiveStudioState> alive(s);
    // The tap action keeps its own copy, because the guest list the reference points into may be
    // replaced while the tile is on screen.
    const GuestInfo copy = info;
    in.onTap = [alive, copy] {
        if (alive)
            detach(alive->tapGuest(copy));
    };
    in.speaking = s->speaking().has(info.id());
    return new GuestTile(GuestStage::guestTile(info, in));
}

QWidget *StudioView::_freeSeat(bool compact)
{
    QPointer<LiveStudioState> alive(m_state);
    return new EmptySeat(I18n::t(QStringLiteral("Vaga livre")), compact, [alive] {
        if (alive)
            detach(alive->openGuests());
    });
}

// Builds the battle or guest stage, or removes it. Rebuilding would restart every tile, so it
// happens only when the key changes; whatever a tile shows must therefore be part of the key, or
// the tile goes stale. An empty key means no stage.
void StudioView::_applyStage()
{
    LiveStudioState *s = m_state;
    const auto &g = s->guests;
    const bool battle = s->battle.has_value();
    const bool onAir = s->onAir();
    QString key;
    if (onAir && (battle || (g && !g->fullScreenHost()))) {
        QString speaking, feeds;
        const QString me = s->myId();
        // One mark per person, the host first: a speaking host with two silent guests gives "S--".
        speaking += s->speaking().has(me) ? u'S' : u'-';
        if (g)
            for (const GuestInfo &i : g->guests) {
                speaking += s->speaking().has(i.id()) ? u'S' : u'-';
                // The renderer's address stands for the stream, so a replaced feed changes the
                // key. A guest without a renderer and with a troubled feed adds "0t".
                feeds += QString::number(quintptr(s->feeds().rendererOf(i.id()))) + (s->feeds().troubled(i.id()) ? u't' : u'-');
            }
        QString others;
        for (auto it = s->otherGuests.cbegin(); it != s->otherGuests.cend(); ++it)
            others += it.key() + u'=' + guestsKey(it.value()) + u';';
        const LivePublisher *pub = s->publisher;
        key = QStringList{battle ? jsonKey(*s->battle) : QString(), guestsKey(g), others, speaking, feeds,
                          QString::number(s->plusSeq), QString::number(pub && pub->video),
                          QString::number(pub && pub->mic), QString::number(quintptr(previewOf(pub))),
                          QString::number(width()), QString::number(height())}
                  .join(u'|');
    }
    // Comes before the early return below, so the battle's state is released as soon as the battle
    // or the live is over. While a battle goes on, the same object is passed to each rebuilt
    // stage.
    if ((!battle || !onAir) && m_battleState) {
        // The battle is over: its previews close with their state.
        m_battleState->dispose();
        // Deferred because the stage still on screen was built with this object and is retired
        // only further down.
        m_battleState->deleteLater();
        m_battleState = nullptr;
    }
    // Besides the key, this checks that a stage exists exactly when the key is non-empty, so a
    // missing piece is built even if the key did not change.
    if (m_keys.value(QStringLiteral("stage")) == key && (m_stagePiece != nullptr) == !key.isEmpty())
        return;
    m_keys[QStringLiteral("stage")] = key;
    retire(m_stagePiece);
    m_stageHeight = 0;
    if (key.isEmpty())
        return;
    if (battle) {
        BattleStage::Params p;
        p.battle = *s->battle;
        p.liveId = s->liveId().value_or(QString());
        if (s->publisher && s->publisher->video) {
            p.ownVideo = _hostVideo();
        } else {
            // With the camera off the streamer's side is a plain box, since the battle stage is
            // always handed a widget for it.
            p.ownVideo = new BlackBox;
        }
        QPointer<LiveStudioState> alive(s);
        p.onMini = [alive](const QJsonObject &u) {
            if (alive)
                detach(alive->openMini(u));
        };
        if (g) {
            // Tiles turn compact from two guests on, and at most three are shown: with four
            // guests, the first three appear as compact tiles.
            const bool compact = g->guests.size() >= 2;
            for (int i = 0; i < g->guests.size() && i < 3; ++i)
                p.ownGuests << _guestTile(g->guests[i], compact);
        }
        p.othersGuests = s->otherGuests;
        p.showVideo = true;
        p.maxHeight = stageMaxHeight(this, 26);
        p.screen = size();
        if (!m_battleState)
            m_battleState = new BattleStageState(this);
        auto *stage = new BattleStage(std::move(p), m_battleState, this);
        m_stageHeight = stage->totalHeight();
        m_stagePiece = stage;
    } else {
        // Without a battle, a non-empty key means the live is on air and a guest record exists
        // without a full-screen host. That is why live and g can be dereferenced below.
        GuestStage::Inputs in;
        in.screen = size();
        in.talkHeightLimit = int(stageMaxHeight(this, 26));
        in.hostTile = [this] { return _hostTile(); };
        in.tileOf = [this](const GuestInfo &i) { return _guestTile(i, false); };
        in.emptyTile = [this] { return _freeSeat(false); };
        in.talk.host = Session::instance().user.value_or(QJsonObject());
        in.talk.title = Json::str(*s->live, u"title");
        QPointer<LiveStudioState> alive(s);
        in.talk.onUser = [alive](const QJsonObject &, const std::optional<GuestInfo> &guest) {
            if (alive && guest)
                detach(alive->tapGuest(*guest));
        };
        in.talk.freeText = I18n::t(QStringLiteral("Vaga livre"));
        in.talk.onFree = [alive] {
            if (alive)
                detach(alive->openGuests());
        };
        for (auto it = s->plus.cbegin(); it != s->plus.cend(); ++it)
            if (it.value().coins > 0)
                in.talk.plus.insert(it.key(), it.value());
        // Looks the guest up at the moment of the call, so the answer follows the current record.
        // An id that is not among the guests, or a state that is gone, gives no presence.
        in.talk.presenceOf = [alive](const QString &id) -> std::optional<QString> {
            if (!alive || !alive->guests)
                return std::nullopt;
            const GuestInfo *gi = alive->guests->of(id);
            return gi ? GuestStage::presenceOf(*gi, alive->feeds().troubled(id)) : std::nullopt;
        };
        in.talk.speaking = s->speaking().speaking();
        const GuestStage::Piece piece = GuestStage::build(*g, in);
        m_stageHeight = piece.height;
        m_stagePiece = piece.widget;
        m_stagePiece->setParent(this);
    }
    m_stagePiece->setObjectName(QStringLiteral("stage"));
    // A child created after its parent is on screen stays hidden until it is shown explicitly.
    m_stagePiece->show();
}

// The column of guests beside a full-screen picture, shown on air outside battles when the guest
// record asks for it. It follows the stage's scheme: the key covers guests, gift badges, feeds and
// speaking, and an unchanged key leaves the widgets alone.
void StudioView::_applySide()
{
    LiveStudioState *s = m_state;
    const auto &g = s->guests;
    const bool show = s->onAir() && !s->battle && g && g->side();
    QString key;
    if (show) {
        key = guestsKey(g) + u'|' + QString::number(s->plusSeq) + u'|' + QString::number(width());
        for (const GuestInfo &i : g->guests)
            key += QString::number(quintptr(s->feeds().rendererOf(i.id()))) + (s->speaking().has(i.id()) ? u'S' : u'-') +
                   (s->feeds().troubled(i.id()) ? u't' : u'-');
    }
    if (m_keys.value(QStringLiteral("side")) == key && (m_side != nullptr) == show)
        return;
    m_keys[QStringLiteral("side")] = key;
    retire(m_side);
    if (!show)
        return;
    QPointer<LiveStudioState> alive(s);
    m_side = new GuestSide(this, *g, [this](const GuestInfo &i) { return _guestTile(i, true); }, _freeSeat(true), [alive] {
        if (alive)
            detach(alive->openGuests());
    });
    m_side->setParent(this);
    m_side->setObjectName(QStringLiteral("sideColumn"));
    m_side->show();
}

// Keeps guests audible whose picture is not shown. Each such renderer gets a HiddenAudio child,
// and the key lists the renderers' addresses, so an unrelated refresh does not recreate them and
// interrupt the sound.
void StudioView::_applyHidden()
{
    LiveStudioState *s = m_state;
    QString key;
    QList<media::VideoRenderer *> renderers;
    if (s->guests)
        for (const GuestInfo &i : s->guests->guests)
            if (media::VideoRenderer *rr = s->feeds().soundOf(i.id()); rr && !i.showsVideo()) {
                renderers << rr;
                key += QString::number(quintptr(rr)) + u';';
            }
    if (m_keys.value(QStringLiteral("hidden")) == key)
        return;
    m_keys[QStringLiteral("hidden")] = key;
    // Removed at once and not through retire: nobody can tap these, so no handler of theirs can be
    // running. The new set follows directly.
    qDeleteAll(m_hidden->findChildren<HiddenAudio *>(Qt::FindDirectChildrenOnly));
    for (media::VideoRenderer *rr : renderers)
        new HiddenAudio(rr, m_hidden);
}

// The host's gift badge over the full-screen picture; on a guest stage _hostTile carries it
// instead. The key is the badge's sequence number, so a newer gift replaces the badge while other
// refreshes leave it running.
void StudioView::_applyPlus()
{
    LiveStudioState *s = m_state;
    const GiftPlus plus = s->plus.value(s->myId());
    const bool fullHost = !s->battle && (!s->guests || s->guests->fullScreenHost());
    const bool show = s->onAir() && fullHost && plus.coins > 0;
    const QString key = show ? QString::number(plus.seq) : QString();
    if (m_keys.value(QStringLiteral("plus")) == key)
        return;
    m_keys[QStringLiteral("plus")] = key;
    retire(m_plus);
    m_plus = show ? new GiftPlusBadge(plus, this) : nullptr;
    if (m_plus)
        m_plus->show();
}

void StudioView::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), Qt::black); }

void StudioView::resizeEvent(QResizeEvent *)
{
    if (!m_state)
        return;
    // Tiles depend on the size.
    refresh();
}

// Places everything from the current size. The order matters: first the full-screen layers at the
// back, then the lift with the bottom area, then the pieces of the current mode, and last the
// click mask, which reads the geometry they were given.
void StudioView::_layout()
{
    if (!m_state)
        return;
    const QRect r = rect();
    const int W = r.width(), H = r.height();
    m_video->setGeometry(r);
    m_stageBg->setGeometry(r);
    m_spinner->setGeometry(W / 2 - 22, H / 2 - 22, 44, 44);
    m_failed->setGeometry(r);
    // Keeps 24 free on each side and stops at 360: a view 390 wide gives 342, one 800 wide gives
    // 360.
    const int ew = std::min(W - 48, 360);
    static_cast<CameraFailed *>(m_failed)->iconTop = H / 2 - 140;
    m_errorTitle->setGeometry((W - ew) / 2, H / 2 - 74, ew, 28);
    m_errorText->setGeometry((W - ew) / 2, H / 2 - 40, ew, 56);
    m_retry->setGeometry((W - 220) / 2, H / 2 + 26, 220, GhostButton::kHeight);
    m_cover->setGeometry(r);
    m_shade->setGeometry(r);
    m_hidden->move(0, 0);
    if (m_plus) {
        if (auto *badge = qobject_cast<GiftPlusBadge *>(m_plus))
            badge->setGeometry(badge->geometryFor(QPoint(W / 2, int(H * 0.32))));
    }
    // Stacking: the layers in order, then the content.
    for (QWidget *layer : {m_video, m_stageBg, m_spinner, m_failed, m_cover, m_shade, m_hidden})
        layer->raise();
    if (m_plus)
        m_plus->raise();
    // The bottom area covers the screen; its pieces are placed in its own coordinates, which are the screen's
    // while no keyboard lifts it.
    m_placing = true;
    // rebuild places the bottom area inside the lift, and the layouts below read that position.
    // The flag around it keeps the lift's signal from starting another layout.
    m_lift->setGeometry(r);
    m_lift->rebuild();
    m_placing = false;
    if (m_state->onAir())
        _layoutOnAir();
    else
        _layoutPreview();
    // Only its pieces take clicks: elsewhere they reach what lies under it.
    QRegion pieces;
    for (LiveHide *hide : m_hides)
        if (hide->parentWidget() == m_bottomArea && !hide->isHidden())
            pieces += hide->geometry().translated(m_bottomArea->pos());
    // Qt takes an empty region as no mask at all, and the lift would then catch clicks over the
    // whole screen. One pixel stands in for an empty set.
    m_lift->setMask(pieces.isEmpty() ? QRegion(0, 0, 1, 1) : pieces);
}

// Stacks the mode's cells and returns the column's full height, which callers compare with the
// room they have: nine controls on air need 9 * 58 = 522, five in the preview 5 * 64 = 320.
int StudioView::_stackControls(bool onAir)
{
    const int step = onAir ? 58 : 64;
    int y = 0;
    for (const QString &k : _controlKeys(onAir)) {
        m_buttons.value(k)->parentWidget()->setGeometry(0, y, kCellWidth, kCellHeight);
        y += step;
    }
    m_controlsBox->resize(kCellWidth, y);
    return y;
}

void StudioView::_layoutPreview()
{
    const int W = width(), H = height();
    const int lift = _keyboardLift();
    QWidget *close = m_buttons.value(QStringLiteral("close"))->parentWidget();
    // ControlCell insets the circle by 4, so starting 4 further left puts the circle itself
    // exactly kPad from the edge.
    close->setGeometry(kPad - 4, kPad, kCellWidth, kCellHeight);
    close->raise();

    const int pw = std::min(W - 2 * kPad, 460);
    const int th = std::max(34, m_readyTitle->heightForWidth(pw));
    const int sh = std::max(18, m_status->heightForWidth(pw));
    // The sum of the rows and gaps laid out below. A changed row height or gap has to change here
    // as well, or the panel cuts off its last line.
    const int ph = th + 12 + 56 + 12 + GradientButton::kHeight + 8 + sh;
    m_panel->setGeometry((W - pw) / 2, H - ph - 24 - lift, pw, ph);
    m_readyTitle->setGeometry(0, 0, pw, th);
    m_titleField->setGeometry(0, th + 12, pw, 56);
    m_start->setGeometry(0, th + 12 + 56 + 12, pw, GradientButton::kHeight);
    m_status->setGeometry(0, th + 12 + 56 + 12 + GradientButton::kHeight + 8, pw, sh);
    m_panel->raise();

    // The controls down the right, as far as the panel.
    const int y = _stackControls(false);
    LiveHide *controls = m_hides.value(QStringLiteral("controls"));
    // The column ends 24 above the panel, so the panel must be placed first. With the panel at 300
    // there is room for 276 of the 320 and the rest scrolls; one whole cell is the least it gets.
    const int room = std::max(kCellHeight, std::min(y, m_panel->y() - kPad - 8));
    controls->setGeometry(W - kPad + 4 - kCellWidth, kPad, kCellWidth, room);
    m_controlsScroll->verticalScrollBar()->setValue(0);
    // An invalid size matches no real one, so the first on-air layout sees a change and scrolls
    // the column to its bottom.
    m_controlsFit = {};
    controls->raise();
    // The controls live in the bottom area, so raising them only orders them among its pieces. The
    // lift has to come up too, or the panel and the layers would cover them.
    m_lift->raise();
    _placeConnection(kPad + 4);
}

// Works from both ends: y moves down past the top bar and the visible pills, bottom moves up past
// the hint and the input, and the chat and controls share what is left between them.
void StudioView::_layoutOnAir()
{
    LiveStudioState *s = m_state;
    const int W = width(), H = height();

    // Top bar and pills.
    m_hides.value(QStringLiteral("top"))->setGeometry(kPad, kPad - 4, W - 2 * kPad, 52);
    int y = kPad + 56;
    // Measures the pill but moves its box, which is either the LiveHide around it or the pill
    // itself. A hidden one takes no room: the first visible pill sits at 72, the next at 108.
    auto placePill = [&](QWidget *pill, QWidget *box) {
        if (!box->isVisibleTo(this))
            return;
        const int pw = std::min(W - 2 * kPad, pill->sizeHint().width());
        box->setGeometry((W - pw) / 2, y, pw, 30);
        y += 36;
    };
    placePill(m_connection, m_connection);
    placePill(m_reconnecting, m_reconnecting);
    placePill(m_invite, m_hides.value(QStringLiteral("invite")));
    placePill(m_request, m_hides.value(QStringLiteral("request")));
    const int sideW = m_side ? GuestSide::widthOf(this) : 0;
    if (m_side) {
        // 70 below the top inset and 10 from the right edge.
        const int sh = m_side->sizeHint().height();
        m_side->setGeometry(W - 10 - sideW, 70, sideW, std::min(sh, H - 70));
    }
    LiveHide *goals = m_hides.value(QStringLiteral("goals"));
    if (goals->isVisibleTo(this)) {
        const QSize gs = m_goals->sizeHint();
        // With a side column the goals move to its left, 8 apart; otherwise they end at the normal
        // margin.
        const int right = m_side ? W - 10 - sideW - 8 : W - kPad;
        goals->setGeometry(right - gs.width(), y, gs.width(), gs.height());
    }
    if (m_stagePiece) {
        // Leaves at least 200 below for the chat and never goes negative: in a view 800 high with
        // y at 72, a stage gets at most 528.
        const int sh = std::max(0, std::min(m_stageHeight, H - y - 200));
        m_stagePiece->setGeometry(0, y + 4, W, sh);
    }

    // The bottom area, in its own coordinates (lifted over an on-screen keyboard): the hint, the input, then the
    // chat row. What lies above it is moved into them.
    const int areaY = m_bottomArea->mapTo(this, QPoint()).y();
    // From here on y is in the bottom area's coordinates. If the area's top sits at -200, a line
    // at 72 on the screen becomes 272 inside it.
    y -= areaY;
    int bottom = m_bottomArea->height() - kPad + 4;
    const int hintH = std::max(18, m_hint->heightForWidth(W - 2 * kPad));
    LiveHide *hint = m_hides.value(QStringLiteral("hint"));
    hint->setGeometry(kPad, bottom - hintH, W - 2 * kPad, hintH);
    bottom -= hintH + 6;
    const int inputH = m_input->barHeight();
    m_hides.value(QStringLiteral("input"))->setGeometry(kPad - 6, bottom - inputH, W - 2 * kPad + 12, inputH);
    bottom -= inputH + 8;
    // The wanted height, cut so that 40 stay free under the pills, but never under 60. With y at
    // 72 and 250 wanted, a bottom of 700 gives 250, one of 200 gives 88 and one of 120 gives 60.
    const int chatH = std::max(60, std::min(chatHeight(), bottom - y - 40));
    // Leaves the controls' column and a gap of 10 on the right: a view 390 wide gives the chat
    // 232. On wide views the chat stops at 460.
    const int chatW = std::max(120, W - 2 * kPad - 10 - kCellWidth);
    m_hides.value(QStringLiteral("chat"))->setGeometry(kPad, bottom - chatH, std::min(chatW, 460), chatH);
    // The controls beside the chat, scrolled to the bottom when they do not fit.
    const int cy = _stackControls(true);
    // It may rise above the chat as far as the pieces over it.
    int ceiling = y;
    if (m_stagePiece)
        ceiling = std::max(ceiling, m_stagePiece->geometry().bottom() - areaY);
    if (m_side)
        ceiling = std::max(ceiling, m_side->geometry().bottom() - areaY);
    if (goals->isVisibleTo(this))
        ceiling = std::max(ceiling, goals->geometry().bottom() - areaY);
    // At least as tall as the chat, at most as tall as its content. With bottom at 700 and the
    // ceiling at 100 all 522 fit; with the ceiling at 400 and a chat of 250 the column gets 292
    // and scrolls.
    const int ch = std::min(cy, std::max(chatH, bottom - ceiling - 8));
    m_hides.value(QStringLiteral("controls"))->setGeometry(W - kPad + 4 - kCellWidth, bottom - ch, kCellWidth, ch);
    // Back to the bottom only when the column's room or content changed: every refresh lays the screen out,
    // and a member who wheeled up to a control must be able to reach it.
    const QSize fit(ch, cy);
    if (fit != m_controlsFit) {
        m_controlsFit = fit;
        m_controlsScroll->verticalScrollBar()->setValue(m_controlsScroll->verticalScrollBar()->maximum());
    }
    // Banners stack above the chat, the pinned message nearest to it.
    int by = bottom - chatH - 6;
    const int bw = std::min(chatW, 360);
    LiveHide *pinned = m_hides.value(QStringLiteral("pinned"));
    if (pinned->isVisibleTo(this)) {
        const int ph = m_pinned->heightForWidth(bw);
        pinned->setGeometry(kPad, by - ph, bw, ph);
        by -= ph + 6;
    }
    LiveHide *entry = m_hides.value(QStringLiteral("entry"));
    if (entry->isVisibleTo(this)) {
        // The banner's own margin holds the glow of the top levels.
        const QSize es = m_entryBanner->sizeHint();
        entry->setGeometry(kPad - 8, by - es.height() + 8, es.width(), es.height());
        by -= es.height() - 10;
    }
    // Last in the stack, so it can be placed even while hidden: nothing above depends on it.
    m_hides.value(QStringLiteral("banner"))->setGeometry(kPad, by - GiftBanner::kHeight, std::min(bw, GiftBanner::kMaxWidth),
                                                         GiftBanner::kHeight);
    // The floating hearts: 6 from the right and 150 above the bottom.
    m_hides.value(QStringLiteral("hearts"))->setGeometry(W - 6 - 80, H - 150 - 300, 80, 300);

    // _layout has just raised the background layers, so each piece of content must be raised again
    // here, from back to front. The stage goes lowest, then the goals, top bar and pills, then the
    // whole bottom area.
    if (m_stagePiece)
        m_stagePiece->raise();
    for (const char *k : {"goals", "top", "invite", "request"})
        m_hides.value(QString::fromLatin1(k))->raise();
    m_lift->raise();
    // These are children of the bottom area, so this orders them only among themselves, with the
    // hint in front.
    for (const char *k : {"banner", "entry", "pinned", "chat", "controls", "input", "hint"})
        m_hides.value(QString::fromLatin1(k))->raise();
    m_reconnecting->raise();
    m_connection->raise();
    if (m_side)
        m_side->raise();
    m_hides.value(QStringLiteral("hearts"))->raise();
    Q_UNUSED(s);
}

// Used by the preview, which has no other pills to stack; on air placePill handles this one. It
// keeps 12 free on each side and is raised because the preview's layout has just put the lift on
// top.
void StudioView::_placeConnection(int y)
{
    if (!m_connection->isVisibleTo(this))
        return;
    const int pw = std::min(width() - 24, m_connection->sizeHint().width());
    m_connection->setGeometry((width() - pw) / 2, y, pw, 30);
    m_connection->raise();
}
