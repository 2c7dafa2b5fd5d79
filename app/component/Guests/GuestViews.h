#pragma once
// The seat views of a stage: a guest's tile, a free seat, the invisible sound keeper, the presence notice,
// the grid and talk layouts that place tiles, and the side column's width.
#include "component/GiftFx/GiftBadges.h"
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <optional>

class QPainter;

namespace media {
class VideoRenderer;
}

class GuestTile : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        QJsonObject user;
        QWidget *video = nullptr; // taken over by the tile; none shows the avatar
        bool mic = true;
        std::optional<qint64> coins;
        bool compact = false;
        bool waiting = false;
        std::optional<QString> label;
        std::optional<GiftPlus> badge; // coins just received
        std::function<void()> onTap;
        std::optional<QColor> bottomLine;
        std::optional<QString> notice; // "away" or "trouble"
        bool speaking = false;
        std::optional<double> radius;
        bool outline = false;
    };
    explicit GuestTile(Params p, QWidget *parent = nullptr);
    const Params &params() const { return m_p; }
    QString shownName() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    double _radius() const { return m_p.radius.value_or(m_p.compact ? 12 : 16); }
    void _paintOverlay(QPainter &p);
    Params m_p;
    QWidget *m_avatar = nullptr;
    QWidget *m_overlay = nullptr;
    QWidget *m_notice = nullptr;
    GiftPlusBadge *m_badge = nullptr;
};

class EmptySeat : public UiView
{
    Q_OBJECT
public:
    EmptySeat(const QString &text, bool compact, std::function<void()> onTap, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    bool tappable() const { return bool(m_onTap); }
    void tap()
    {
        if (m_onTap)
            m_onTap();
    }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QString m_text;
    bool m_compact;
    std::function<void()> m_onTap;
};

// An invisible 2 x 2 view that keeps a stream's sound playing.
class HiddenAudio : public QWidget
{
    Q_OBJECT
public:
    explicit HiddenAudio(media::VideoRenderer *renderer, QWidget *parent = nullptr);
    media::VideoRenderer *renderer() const;

private:
    QPointer<media::VideoRenderer> m_renderer;
};

class PresenceNotice : public UiView
{
    Q_OBJECT
public:
    PresenceNotice(const QString &kind, const QString &name, bool compact, QWidget *parent = nullptr);
    QString title() const;
    QString line() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_kind, m_name;
    bool m_compact;
};

namespace GuestSide {
// 17 % of the screen width, clamped to 56..68.
int widthOf(const QWidget *context);
// The side column of a full-screen host: an optional header, then the seats (taken over), each as wide
// as the column and 1.3 times as tall.
QWidget *column(const QWidget *context, QWidget *header, const QList<QWidget *> &seats);
} // namespace GuestSide

// Tiles in a grid of 2, 4, 6 or 9 places: the host first, then guests, then free seats.
class GuestGrid : public QWidget
{
    Q_OBJECT
public:
    GuestGrid(int places, QWidget *host, QList<QWidget *> guests, std::function<QWidget *()> freeSeat,
              QWidget *parent = nullptr);
    int places() const { return m_places; }

private:
    int m_places;
};

// The talk stage: the host and the guests as round seats in rows, with the live's title.
class TalkStage : public QWidget
{
    Q_OBJECT
public:
    TalkStage(const QString &title, QWidget *host, QList<QWidget *> guests, int freeSeats,
              std::function<QWidget *()> freeSeat, QWidget *parent = nullptr);
};
