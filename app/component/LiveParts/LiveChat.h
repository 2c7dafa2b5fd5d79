#pragma once
// The live chat list (newest at the bottom) and the small helpers the live screens share.
#include "component/LiveParts/LiveEvent.h"
#include "component/LiveParts/MenuSheet.h"

#include <QDateTime>
#include <QHash>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace LiveParts {

// The moderation rows of a member's menu: mod (when isMod is given), mute, kick, and block when canBlock.
QList<MenuRow> moderationTiles(bool muted, bool canBlock = true, std::optional<bool> isMod = std::nullopt);
// The screen is narrower than 380 logical pixels.
bool liveNarrow(const QWidget *context);
// "mm:ss" below an hour, "hh:mm:ss" from an hour on; "00:00" without a start.
QString liveDuration(const std::optional<QDateTime> &start, const QDateTime &now = QDateTime::currentDateTime());

} // namespace LiveParts

class LiveChatList : public QWidget
{
    Q_OBJECT
    // The lines on screen, one a row, for assistive tools (and the real-window walks).
    Q_PROPERTY(QString text READ text)
public:
    struct Params
    {
        std::function<void(const LiveEventPtr &)> onLongPress;
        std::function<void(const LiveEventPtr &)> onTap;
        QString myId;
        QString myNickname;
    };
    explicit LiveChatList(Params p, QWidget *parent = nullptr);

    void setLines(const QList<LiveEventPtr> &lines);
    const QList<LiveEventPtr> &lines() const { return m_lines; }
    // The text a line shows after its author (tests read it).
    static QString bodyOf(const LiveEvent &line);
    // The line drawn at a point of the widget, if any (after a paint).
    LiveEventPtr lineAt(QPoint pos) const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    struct Placed
    {
        LiveEventPtr line;
        QRect box;
        QRect author;
    };
    Params m_p;
    QList<LiveEventPtr> m_lines;
    QList<Placed> m_placed;
    // Each line drawn once: laying out rich text (and colour emoji) on every paint cannot keep up
    // with a busy live.
    struct Drawn
    {
        QString key;
        QPixmap pixmap;
    };
    QHash<const LiveEvent *, Drawn> m_drawn;
    QTimer m_hold;
    LiveEventPtr m_pressed;
    bool m_held = false;
    int m_scroll = 0; // lines skipped from the newest, by the wheel
};
