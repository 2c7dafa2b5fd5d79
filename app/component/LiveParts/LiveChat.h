#pragma once
// The live chat list (newest at the bottom) and the small helpers the live screens share.
#include "component/LiveParts/ChatLine.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/LiveParts/MenuSheet.h"
#include "util/ZomlyTheme.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSet>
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

// A line calls onTap when it has a sender and is not a room notice; onLongPress on messages and gifts.
bool lineTaps(const LiveEvent &line);
bool lineLongPresses(const LiveEvent &line);

} // namespace LiveParts

class LiveChatList : public QWidget
{
    Q_OBJECT
    // The lines on screen, one a row, for assistive tools (and the real-window walks).
    Q_PROPERTY(QString text READ text)
public:
    static constexpr int kTopMargin = 40;
    static constexpr int kGap = 5;
    static constexpr double kWidthShare = 0.74;
    // Longer member texts are cut: a line's picture stays bounded whatever the service sends.
    static constexpr int kMaxShown = ChatLine::kMaxShown;
    struct Params
    {
        std::function<void(const LiveEventPtr &)> onLongPress;
        std::function<void(const LiveEventPtr &)> onTap;
        QString streamerId;
        QString streamerName;
    };
    explicit LiveChatList(Params p, QWidget *parent = nullptr);

    void setLines(const QList<LiveEventPtr> &lines);
    void setStreamer(const QString &id, const QString &name);
    const QList<LiveEventPtr> &lines() const { return m_lines; }
    // The text a line shows after its author.
    static QString bodyOf(const LiveEvent &line, const QString &to = {});
    // One line laid out and drawn at a width: its picture (device pixels) and plain text.
    using Laid = ChatLine::Laid;
    static Laid layLine(const LiveEvent &line, const QString &to, int maxWidth, qreal dpr, const QString &myUsername);
    // The line drawn at a point of the widget, if any (after a paint).
    LiveEventPtr lineAt(QPoint pos) const;
    QString text() const;
    // Lines laid out since the list was made (each once until it changes).
    int layouts() const { return m_layouts; }
    // Lines on the drawing thread: new lines are drawn there and show once they are back.
    int drawing() const { return int(m_flight.size()); }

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
        QString text;
    };
    // What every line's picture depends on besides the line: the width, pixel ratio, member, language and club.
    struct Look
    {
        qreal dpr = 1;
        int maxW = 0;
        QString me;
        QString key;
    };
    Look _look() const;
    QString _toOf(const LiveEvent &line) const;
    static QString _keyOf(const LiveEvent &line, const QString &to, const Look &look);
    void _keep(const LiveEventPtr &line, const QString &key, const Laid &laid);
    void _drawAhead();
    void _watch(const QString &url);
    void _drawLayer(const Look &look);
    Params m_p;
    QList<LiveEventPtr> m_lines;
    QList<Placed> m_placed;
    // Each line drawn once: laying out rich text (and colour emoji) on every paint cannot keep up
    // with a busy live.
    // Each picture holds its line, so no other line can take the address it is kept under.
    struct Drawn
    {
        LiveEventPtr line;
        QString key;
        QImage image;
        QString text;
        bool waiting = false; // for a picture on its way
    };
    QHash<const LiveEvent *, Drawn> m_drawn;
    struct Flight
    {
        LiveEventPtr line; // held, like a kept picture's
        QString key;
    };
    QHash<const LiveEvent *, Flight> m_flight;
    bool m_ahead = false; // new lines to draw ahead
    QSet<QString> m_watching, m_failed;
    QImage m_layer; // the lines under the fade mask, as last drawn
    QString m_look;
    bool m_dirty = true;
    QTimer m_hold;
    LiveEventPtr m_pressed;
    bool m_held = false;
    int m_scroll = 0; // lines skipped from the newest, by the wheel
    int m_layouts = 0;
    qint64 m_lastCount = 0;
};
