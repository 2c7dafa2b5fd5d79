#pragma once
// The live chat input: the text field with its hint, the emoji strip while focused, and the screen's buttons.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <functional>
#include <optional>

namespace LiveExtras {

inline constexpr int kMaxChat = 200;

// Inserts text at the cursor (over the selection) and moves the cursor behind it; nothing when the
// result would be longer than 200 characters.
void insertText(QLineEdit *controller, const QString &text);

} // namespace LiveExtras

class LiveChatInput : public UiView
{
    Q_OBJECT
public:
    using Send = std::function<QCoro::Task<bool>(QString text)>;
    explicit LiveChatInput(Send send, QList<QWidget *> extras = {}, QWidget *parent = nullptr);

    QLineEdit *controller() const { return m_edit; }
    QWidget *emojiStrip() const { return m_emoji; }
    // A hint shown instead of the placeholder; while set the input refuses to send.
    void setHint(const std::optional<QString> &hint);
    void setGiftPlaying(bool on);
    void setExtras(QList<QWidget *> extras);
    bool pending() const { return m_pending; }
    // Whether typing and sending are possible now.
    bool inputEnabled() const { return !m_hint && !m_giftPlaying && !m_pending; }
    // Sends the field's text by the rules: trimmed, non-empty, at most 200 characters.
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
    void _rebuild() override;

private:
    QCoro::Task<void> _send(QString text);
    void _apply();
    void _setStrip(bool on);

    Send m_send;
    QLineEdit *m_edit;
    QWidget *m_field;
    QWidget *m_emoji;
    QWidget *m_extrasBox;
    std::optional<QString> m_hint;
    bool m_giftPlaying = false;
    bool m_pending = false;
    bool m_refocus = false; // the field had the focus when it was disabled
};
