#pragma once
// What the studio draws: the stage, the preview panel before going live and the on-air screen, read
// from the studio's state at every refresh.
#include "component/Ui/Ui.h"

#include <QMap>
#include <QPointer>

class GhostButton;
class GradientButton;
class LiveStudioState;
class QLineEdit;
class SafeText;
class Field;
class TextController;
class Avatar;
class GiftBanner;
class EntryBanner;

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
    // "flip", "mic", "sound", "camera"); for tests and the layout.
    QWidget *control(const QString &key) const { return m_buttons.value(key); }
    GradientButton *startButton() const { return m_start; }
    QString statusText() const;
    QLineEdit *chatInput() const { return m_chatInput; }
    // Rows the chat list shows now (nickname and text).
    QWidget *chatList() const { return m_chat; }
    bool cameraCoverShown() const;
    QString chatHint() const;
    GiftBanner *giftBanner() const { return m_giftBanner; }
    EntryBanner *entryBanner() const { return m_entryBanner; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override { refresh(); }

private:
    void _layout();
    QWidget *_button(const QString &key);
    QStringList _controlKeys(bool onAir) const;

    LiveStudioState *m_state;
    QWidget *m_stage = nullptr;   // camera picture or background
    QWidget *m_cover = nullptr;   // camera off
    QWidget *m_shade = nullptr;
    QWidget *m_waiting = nullptr; // opening the camera / camera failed
    SafeText *m_errorTitle = nullptr, *m_errorText = nullptr;
    GhostButton *m_retry = nullptr;
    // preview
    QWidget *m_panel = nullptr;
    SafeText *m_readyTitle = nullptr, *m_status = nullptr;
    TextController *m_titleText = nullptr;
    Field *m_titleField = nullptr;
    GradientButton *m_start = nullptr;
    // on air
    QWidget *m_topBar = nullptr;
    Avatar *m_avatar = nullptr;
    SafeText *m_nickname = nullptr, *m_clock = nullptr;
    QWidget *m_viewersPill = nullptr;
    QWidget *m_badge = nullptr;
    QWidget *m_reconnecting = nullptr, *m_invite = nullptr;
    SafeText *m_inviteText = nullptr;
    QWidget *m_chat = nullptr;
    GiftBanner *m_giftBanner = nullptr;
    EntryBanner *m_entryBanner = nullptr;
    QLineEdit *m_chatInput = nullptr;
    SafeText *m_hint = nullptr;
    QMap<QString, QWidget *> m_buttons;
};
