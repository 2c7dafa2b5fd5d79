#pragma once
// Views of a gifter level: the level pill and the sweeping shine of the top tiers.
#include "component/Ui/Ui.h"

#include <QGraphicsEffect>
#include <QJsonObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// The level pill: gradient of the tier, an icon and the level number; no room below level 1.
class LevelBadge : public UiView
{
    Q_OBJECT
public:
    explicit LevelBadge(qint64 level = 0, int size = 16, QWidget *parent = nullptr);

    void setLevel(qint64 level);
    void setBadgeSize(int size);
    qint64 level() const { return m_level; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The pill's width for a level and height (0 below level 1).
    static qreal widthFor(qint64 level, int size);

protected:
    void paintEvent(QPaintEvent *) override;
    void _rebuild() override { refresh(); }

private:
    void refresh();
    qint64 m_level;
    int m_size;
};

class Avatar;

// A member's avatar with the standard ring; from level 45 also framed in the tier's gradient.
class LevelAvatar : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kFrame = 2;
    static constexpr qreal kGlow = 6; // room around the frame for its glow

    explicit LevelAvatar(const QJsonObject &user, qreal size = 40, QWidget *parent = nullptr);

    bool framed() const { return m_level >= 45; }
    Avatar *avatar() const { return m_avatar; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal margin() const { return framed() ? kFrame + kGlow : 0; }
    qint64 m_level;
    qreal m_size;
    Avatar *m_avatar;
};

// A band of light sweeping across the child, left to right, once every 1.4 s.
class Shine : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPassMs = 1400;

    explicit Shine(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // Where the sweep is, 0 to 1 within the pass; settable so a still picture can show the band.
    void setPhase(qreal t);
    qreal phase() const;
    bool running() const { return m_anim.state() == QAbstractAnimation::Running; }

protected:
    void showEvent(QShowEvent *) override;

private:
    class Effect;
    QPointer<QWidget> m_child;
    Effect *effect() const;
    QPointer<QGraphicsEffect> m_effect; // owned by the child
    QVariantAnimation m_anim;
};
