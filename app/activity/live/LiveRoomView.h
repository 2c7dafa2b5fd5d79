#pragma once
// What the viewer's room draws: the preview, or the entered room with its stage, overlays, chat and
// controls, read from the room's state; and how the member leaves.
#include "component/LiveParts/LiveEvent.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BattleStageState;
class LiveRoom;
class LiveRoomActions;
class LiveChatInput;
class LiveChatList;
class LiveHide;
class LikeLayer;
class FloatingHearts;
class FxVideo;
class GiftBanner;
class EntryBanner;
class PinnedBar;
class ConnectionPill;
class QLineEdit;
class LiveClearSwipe;
class LiveKeyboardLift;
class GoalsPanel;
class QuickGiftButton;

class LiveRoomView : public QWidget
{
    Q_OBJECT
public:
    explicit LiveRoomView(LiveRoom *room, QWidget *parent = nullptr);
    ~LiveRoomView() override;

    // Called by the room after each change of its state; changes are applied at most once a frame, the first
    // after a quiet spell on the next turn of the loop.
    void refresh();
    static constexpr int kFrameMs = 16;
    // Applies the room's state now.
    void applyNow();

    LiveRoomActions &actions() { return *m_actions; }
    QLineEdit *chatController() const;
    LiveChatInput *chatInput() const { return m_input; }
    LiveChatList *chatList() const { return m_chat; }
    GiftBanner *giftBanner() const { return m_giftBanner; }
    bool showingPreview() const;
    // Asks "Sair da live?" unless the live ended or failed, then runs action.
    QCoro::Task<void> confirmLeave(std::function<void()> action);
    // The room's close action: onClose, else back to the preview for a feed room, else none.
    std::function<void()> closeAction() const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _layout();
    void _layoutBottomArea();
    void _bookkeeping();
    // Lets the page go back unless the room is entered and running with a close action; then it asks.
    static QCoro::Task<bool> _popGuard(QPointer<LiveRoomView> self);
    void _applyPreview();
    void _applyEntered();
    void _replace(QWidget *&slot, QWidget *fresh, QWidget *parent);
    QWidget *_topBar();
    QWidget *_stage();
    QWidget *_bottomBar();
    QWidget *_sideColumn();
    QWidget *_hostTile();
    QWidget *_guestTile(const class GuestInfo &info, bool compact);
    QWidget *_emptySeat(bool compact);
    QWidget *_hostVideo();
    std::function<void(const QJsonObject &)> _goalTap() const;
    bool _hostShows() const;
    std::optional<QString> _hostNotice() const;

    LiveRoom *m_room;
    std::unique_ptr<LiveRoomActions> m_actions;
    QTimer m_pending;
    QElapsedTimer m_sinceApply;

    // preview
    QWidget *m_preview = nullptr;
    QWidget *m_previewVideo = nullptr, *m_previewBody = nullptr;
    QString m_previewKey;

    // entered
    QWidget *m_entered = nullptr;
    QWidget *m_bgAvatar = nullptr, *m_stageBg = nullptr, *m_hostVideoLayer = nullptr, *m_spinner = nullptr,
            *m_shade = nullptr, *m_hidden = nullptr, *m_notice = nullptr, *m_plus = nullptr;
    LikeLayer *m_likeLayer = nullptr;
    QWidget *m_top = nullptr, *m_stageSlot = nullptr, *m_side = nullptr, *m_bottom = nullptr;
    LiveHide *m_topHide = nullptr, *m_bannerHide = nullptr, *m_chatHide = nullptr, *m_heartsHide = nullptr,
             *m_inputHide = nullptr;
    GiftBanner *m_giftBanner = nullptr;
    EntryBanner *m_entryBanner = nullptr;
    PinnedBar *m_pinned = nullptr;
    ConnectionPill *m_connection = nullptr;
    LiveChatList *m_chat = nullptr;
    FloatingHearts *m_hearts = nullptr;
    LiveChatInput *m_input = nullptr;
    QWidget *m_endPanel = nullptr;
    QWidget *m_ghostBar = nullptr;
    QMap<QString, QString> m_keys;
    LiveClearSwipe *m_swipe = nullptr;
    QWidget *m_bottomArea = nullptr;
    LiveKeyboardLift *m_lift = nullptr;
    int m_areaTop = 0;
    QPointer<QWidget> m_guardedRoute;
    // Kept across rebuilds of their bars: the panel keeps whether it is folded, the button its combo.
    QPointer<GoalsPanel> m_goals;
    QPointer<QuickGiftButton> m_quickGift;
    int m_stageHeight = 0;
    QPointer<BattleStageState> m_battleState;
};
