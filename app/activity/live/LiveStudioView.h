#pragma once
// What the studio draws: the stage, the preview panel before going live and the on-air screen, read
// from the studio's state at every refresh. Pieces are rebuilt only when what they show changed.
#include "component/Ui/Ui.h"

#include <QMap>
#include <QPointer>

class BattleStageState;
class EntryBanner;
class Field;
class FloatingHearts;
class GhostButton;
class GiftBanner;
class GoalsPanel;
class GradientButton;
class GuestInfo;
class LiveChatInput;
class LiveChatList;
class LiveClearSwipe;
class LiveHide;
class LiveKeyboardLift;
class LivePill;
class ConnectionPill;
class LiveRoundButton;
class LiveStudioState;
class PinnedBar;
class QScrollArea;
class SafeText;
class TextController;
class Avatar;
class LikesCount;
class TopGifters;

class StudioView : public UiView
{
    Q_OBJECT
public:
    explicit StudioView(LiveStudioState *state, QWidget *parent = nullptr);
    ~StudioView() override;

    void refresh();
    // Called before the state goes away.
    void detachState();

    // The round control buttons by key ("close", "end", "guests", "battle", "goals", "members", "effects",
    // "flip", "mic", "sound", "camera").
    LiveRoundButton *control(const QString &key) const { return m_buttons.value(key); }
    GradientButton *startButton() const { return m_start; }
    QString statusText() const;
    LiveChatInput *chatInput() const { return m_input; }
    LiveChatList *chatList() const { return m_chat; }
    bool cameraCoverShown() const;
    QString chatHint() const;
    GiftBanner *giftBanner() const { return m_giftBanner; }
    EntryBanner *entryBanner() const { return m_entryBanner; }
    // The on-air overlays that the clearing swipe hides, by key: "top", "invite", "request", "goals",
    // "hearts", "banner", "entry", "pinned", "chat", "controls", "input", "hint".
    LiveHide *hider(const QString &key) const { return m_hides.value(key); }
    LivePill *reconnectingPill() const { return m_reconnecting; }
    LivePill *requestPill() const { return m_request; }
    // The stage piece of a talk, grid or battle stage (none with a full-screen host), and the side column.
    QWidget *stagePiece() const { return m_stagePiece; }
    QWidget *sideColumn() const { return m_side; }
    // The invisible views that keep the hidden guests heard.
    QWidget *hiddenAudioBox() const { return m_hidden; }
    // The height of the chat box now.
    int chatHeight() const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override { refresh(); }

private:
    void _layout();
    void _layoutPreview();
    void _placeConnection(int y);
    void _layoutOnAir();
    void _makeControls();
    // Places the column's controls one under the other; their total height.
    int _stackControls(bool onAir);
    QStringList _controlKeys(bool onAir) const;
    void _applyControls();
    void _applyTopBar();
    void _applyStage();
    void _applySide();
    void _applyHidden();
    void _applyPlus();
    QWidget *_hostVideo() const;
    QWidget *_hostTile();
    QWidget *_guestTile(const GuestInfo &info, bool compact);
    QWidget *_freeSeat(bool compact);
    QString _requestText() const;
    int _keyboardLift() const;

    LiveStudioState *m_state;
    // Layers from the back.
    QWidget *m_video = nullptr;    // the own camera full screen
    QWidget *m_stageBg = nullptr;  // the decorative background
    QWidget *m_spinner = nullptr;  // opening the camera
    QWidget *m_failed = nullptr;   // camera failed
    SafeText *m_errorTitle = nullptr, *m_errorText = nullptr;
    GhostButton *m_retry = nullptr;
    QWidget *m_cover = nullptr;    // camera off
    QWidget *m_shade = nullptr;
    QWidget *m_hidden = nullptr;
    QWidget *m_plus = nullptr;
    // preview
    QWidget *m_panel = nullptr;
    SafeText *m_readyTitle = nullptr, *m_status = nullptr;
    TextController *m_titleText = nullptr;
    Field *m_titleField = nullptr;
    GradientButton *m_start = nullptr;
    // on air
    QWidget *m_top = nullptr;
    Avatar *m_avatar = nullptr;
    SafeText *m_nickname = nullptr, *m_clock = nullptr;
    QWidget *m_badge = nullptr;
    LikesCount *m_likes = nullptr;
    TopGifters *m_gifters = nullptr;
    LivePill *m_viewers = nullptr;
    LivePill *m_reconnecting = nullptr, *m_invite = nullptr, *m_request = nullptr;
    ConnectionPill *m_connection = nullptr;
    GoalsPanel *m_goals = nullptr;
    QWidget *m_stagePiece = nullptr;
    int m_stageHeight = 0;
    QPointer<BattleStageState> m_battleState;
    QWidget *m_side = nullptr;
    GiftBanner *m_giftBanner = nullptr;
    EntryBanner *m_entryBanner = nullptr;
    PinnedBar *m_pinned = nullptr;
    LiveChatList *m_chat = nullptr;
    QScrollArea *m_controlsScroll = nullptr;
    QWidget *m_controlsBox = nullptr;
    QSize m_controlsFit; // the on-air column's room and content height when it was last scrolled down
    LiveChatInput *m_input = nullptr;
    SafeText *m_hint = nullptr;
    FloatingHearts *m_hearts = nullptr;
    int m_heartsSeen = 0;
    LiveClearSwipe *m_swipe = nullptr;
    QWidget *m_bottomArea = nullptr;
    LiveKeyboardLift *m_lift = nullptr;
    bool m_placing = false;
    QMap<QString, LiveHide *> m_hides;
    QMap<QString, LiveRoundButton *> m_buttons;
    QMap<QString, QString> m_keys;
};
