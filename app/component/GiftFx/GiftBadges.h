#pragma once
// What a gift was worth: the coins badge that rises over the seat of the member who received it, and the
// coin chip of chat lines and gift banners.
#include "component/Ui/Ui.h"

#include <QVariantAnimation>

// The coins one seat just received, with the screen's running number so equal gifts still differ.
struct GiftPlus
{
    qint64 coins = 0;
    qint64 seq = 0;
    bool operator==(const GiftPlus &) const = default;
};

class GiftPlusBadge : public UiView
{
    Q_OBJECT
public:
    static constexpr int kRiseMs = 1700;
    static constexpr double kRise = 38;

    // Where the pill is at progress t (0..1) of its rise.
    struct Pose
    {
        double rise;
        double opacity;
        double scale;
    };
    static Pose poseAt(double t);

    explicit GiftPlusBadge(GiftPlus plus, QWidget *parent = nullptr);
    // A new running number starts the rise again.
    void setPlus(GiftPlus plus);
    GiftPlus plus() const { return m_plus; }
    QString text() const;
    double progress() const;
    // The pill alone, without the room it rises into.
    QSize pillSize() const;
    // The pill at rest lies at the bottom; the badge is kRise taller so it can rise inside itself.
    QSize sizeHint() const override;
    // The badge's geometry in its parent for a pill whose top, at rest, is centred on pillTop.
    QRect geometryFor(QPoint pillTop) const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    GiftPlus m_plus;
    QVariantAnimation m_anim;
    // The pill's size and picture for one amount: the badge repaints on every frame of its rise, and only its
    // place, scale and opacity change.
    mutable qint64 m_pillCoins = -1;
    mutable QString m_pillText;
    mutable QSize m_pill;
    QImage m_face;
    qint64 m_faceCoins = -1;
    qreal m_faceDpr = 0;
};

class GiftValue : public UiView
{
    Q_OBJECT
public:
    explicit GiftValue(qint64 coins = 0, bool plus = false, QWidget *parent = nullptr);
    void set(qint64 coins, bool plus);
    qint64 coins() const { return m_coins; }
    bool plus() const { return m_plus; }
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the chip into box (height taken from it) for views that paint their own rows; answers its width.
    static double paint(QPainter &p, QPointF topLeft, qint64 coins, bool plus, double height = 18);
    static double widthOf(qint64 coins, bool plus, double height = 18);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    qint64 m_coins;
    bool m_plus;
};
