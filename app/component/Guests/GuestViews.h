#pragma once
// The seat views of a stage: a guest's tile, a free seat, the invisible sound keeper, the presence notice,
// the grid and talk layouts that place tiles, and the side column's width.
#include "component/GiftFx/GiftBadges.h"
#include "component/Guests/Guests.h"
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QPointer>
#include <functional>
#include <optional>

class QPainter;
class QMouseEvent;

namespace Guests {
// A mouse release that completes a left click inside the view.
bool isTap(const QWidget *view, const QMouseEvent *e);
} // namespace Guests

class QScrollArea;
class QVBoxLayout;

// The scrolling body of a guest sheet: it asks for the height of everything in it, and the sheet's
// limit makes the rest scroll.
class GuestSheetBody : public QWidget
{
public:
    explicit GuestSheetBody(QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_col; }
    QVBoxLayout *outer() const { return m_outer; }
    QScrollArea *area() const { return m_area; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *m_box;
    QVBoxLayout *m_outer;
    QScrollArea *m_area;
    QVBoxLayout *m_col;
};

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
    // Someone away never shows a picture.
    bool videoShows() const { return m_p.video && m_p.notice != QStringLiteral("away"); }
    double radius() const { return m_p.radius.value_or(m_p.compact ? 10 : 0); }
    // The avatar's diameter for a tile of that size: 0.44 x the smaller side, clamped to 26..96.
    static double avatarSizeFor(QSize size);
    // The presence notice is compact on a compact tile and on one whose smaller side is below 140.
    bool noticeCompact() const;
    QWidget *avatar() const { return m_avatar; }
    QWidget *notice() const { return m_notice; }
    GiftPlusBadge *badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void _paintOverlay(QPainter &p);
    Params m_p;
    QWidget *m_avatar = nullptr;
    QWidget *m_overlay = nullptr;
    QWidget *m_notice = nullptr;
    GiftPlusBadge *m_badge = nullptr;
    double m_avatarSize = 0;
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
    bool compact() const { return m_compact; }
    double iconSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_kind, m_name;
    bool m_compact;
};

// The narrow column of guest tiles beside a full-screen host: a "+" pill for the guests beyond the first
// three, three tiles, then a free seat while there is room.
class GuestSide : public QWidget
{
    Q_OBJECT
public:
    using TileOf = std::function<QWidget *(const GuestInfo &)>;
    GuestSide(const QWidget *context, const GuestsState &guests, const TileOf &tileOf, QWidget *emptySeat,
              std::function<void()> onMore, QWidget *parent = nullptr);
    // 17 % of the screen width, clamped to 56..68.
    static int widthOf(const QWidget *context);
    static int widthFor(int screenWidth);
    // The overflow pill, or none.
    QWidget *morePill() const { return m_more; }
    int overflow() const { return m_overflow; }
    QList<QWidget *> tiles() const { return m_tiles; }
    QWidget *emptySeat() const { return m_empty; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    int m_w;
    int m_overflow = 0;
    QWidget *m_more = nullptr;
    QList<QWidget *> m_tiles;
    QWidget *m_empty = nullptr;
};

// The grid the host shares with the guests: 2, 4, 6 or 9 tiles, free seats filling the places.
class GuestGrid : public QWidget
{
    Q_OBJECT
public:
    using TileOf = std::function<QWidget *(const GuestInfo &)>;
    GuestGrid(const GuestsState &guests, QWidget *hostTile, const TileOf &tileOf,
              const std::function<QWidget *()> &emptyTile, QWidget *parent = nullptr);
    // The places drawn for a layout's grid size: 2, 4, 6 or 9; anything else as 4.
    static int placesFor(int gridSize);
    // The grid's height on a screen of W x H.
    static int heightFor(int places, int screenW, int screenH);
    // Where each place lies in a grid of that size.
    static QList<QRect> cellsFor(int places, QSize size);
    int places() const { return m_places; }
    QList<QWidget *> cells() const { return m_cells; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    int m_places;
    QList<QWidget *> m_cells;
};

// The audio stage: the host's large avatar with the live's title, then round seats four to a row.
class TalkStage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxSeats = 24;
    struct Params
    {
        QJsonObject host;
        QString title;
        std::function<void(const QJsonObject &user, const std::optional<GuestInfo> &guest)> onUser;
        QString freeText;
        std::function<void()> onFree;
        QMap<QString, GiftPlus> plus;
        std::function<std::optional<QString>(const QString &userId)> presenceOf;
        QSet<QString> speaking;
    };
    TalkStage(const GuestsState &guests, Params p, QWidget *parent = nullptr);
    // Seats drawn: the larger of "seats" (at most 24) and the number of guests.
    static int seatsFor(const GuestsState &guests);
    int seats() const { return m_seats; }
    bool dense() const { return m_seats > 8; }
    int seatSize() const { return dense() ? 44 : 54; }
    // The height the whole stage needs at a width.
    int heightFor(int width) const;
    // The seat widgets made so far (only the rows that fit are made).
    QList<QWidget *> seatViews() const { return m_seatViews; }
    QWidget *hostBlock() const { return m_host; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _makeSeats(int upTo);
    QRect _seatRect(int i, int width) const;
    int _seatsTop() const;
    int _seatHeight(int width) const;
    QList<GuestInfo> m_guests;
    Params m_p;
    int m_seats;
    QWidget *m_title = nullptr;
    QWidget *m_host = nullptr;
    QList<QWidget *> m_seatViews;
};
