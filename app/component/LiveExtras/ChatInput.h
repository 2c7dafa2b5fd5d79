#pragma once
// The live chat input: the field pill with its emoji toggle and send button, the emoji strip above it while
// toggled on, and the screen's own buttons after it.
#include "component/Ui/KeptPaint.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <functional>
#include <optional>

class EmojiStrip;
class QToolButton;

namespace LiveExtras {

inline constexpr int kMaxChat = 200;

// Puts text over the selection or at the cursor (at the end without one) and moves the cursor behind it;
// nothing when the result would pass 200 UTF-16 units.
void insertText(QLineEdit *controller, const QString &text);

} // namespace LiveExtras

class LiveChatInput : public UiView
{
    Q_OBJECT
public:
    static constexpr int kPill = 44;
    static constexpr int kNarrow = 190;
    using Send = std::function<QCoro::Task<bool>(QString text)>;
    explicit LiveChatInput(Send send, QList<QWidget *> extras = {}, QWidget *parent = nullptr);

    QLineEdit *controller() const { return m_edit; }
    EmojiStrip *emojiStrip() const { return m_strip; }
    QToolButton *emojiButton() const { return m_emojiButton; }
    QToolButton *sendButton() const { return m_sendButton; }
    // When set, the field and the send button are off, the hint replaces "Diga algo..." and emojis are hidden.
    void setHint(const std::optional<QString> &hint);
    void setGiftPlaying(bool on);
    void setExtras(QList<QWidget *> extras);
    bool pending() const { return m_pending; }
    bool emojisOpen() const { return m_emojis; }
    void setEmojisOpen(bool on);
    // Whether the field takes text now: only a hint stops it. A gift effect merely dims it, since a member
    // typing without looking at the field would lose the keys.
    bool inputEnabled() const { return !m_hint; }
    bool giftPlaying() const { return m_giftPlaying; }
    // The field pill is below 190 pixels: no emoji button and a compact send button.
    bool narrow() const;
    // Sends the field's text: trimmed, not empty, one send at a time, never with a hint.
    void submit();
    // Height of the input: the field row, and the emoji strip above it while shown.
    int barHeight() const;

signals:
    // The emoji strip was shown or hidden: the screen places the input again at once, so that the field row
    // stays where the pointer is.
    void stripToggled();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    KeptPaint m_kept;
    QCoro::Task<void> _send(QString text);
    void _apply();

    Send m_send;
    QLineEdit *m_edit;
    QWidget *m_field;
    QToolButton *m_emojiButton;
    QToolButton *m_sendButton;
    EmojiStrip *m_strip;
    QWidget *m_extrasBox;
    std::optional<QString> m_hint;
    bool m_giftPlaying = false;
    bool m_pending = false;
    bool m_emojis = false;
    bool m_narrow = false;
    bool m_refocus = false; // the field had the focus when it was disabled
};
