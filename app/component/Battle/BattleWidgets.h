#pragma once
// Small pieces the battle dialogs and the invite sheet share: their icons, an icon glyph as a label, a
// circular icon on a gradient, a thin divider and the overlapping avatars of the other lives.
#include "component/Ui/Ui.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QPushButton>

namespace BattleWidgets {

constexpr Icon kBolt = 0xea0b;     // bolt
constexpr Icon kPeople = 0xe7fb;   // people
constexpr Icon kGroup = 0xf233;    // groups
constexpr Icon kFlag = 0xe153;     // flag
constexpr Icon kLinkOff = 0xe16f;  // link_off
constexpr Icon kDice = 0xeb40;     // casino
constexpr Icon kSend = 0xe163;     // send
constexpr Icon kCheck = 0xe86c;    // check_circle
constexpr Icon kChevron = 0xe5cc;  // chevron_right

inline const QColor kDanger{0xFF, 0x2D, 0x3D};

// The icon glyph in a colour, as a label that lets clicks through to its row.
QLabel *iconLabel(Icon icon, const QColor &color, double size);

// A filled circle with the gradient and the icon in white on it.
class GradientIcon : public UiView
{
    Q_OBJECT
public:
    GradientIcon(Icon icon, Gradient gradient, double diameter, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {int(m_diameter), int(m_diameter)}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Icon m_icon;
    Gradient m_gradient;
    double m_diameter;
};

// A flat button whose content is a layout of its own (icon, title, wrapped text): it takes the height
// that layout needs at its width, so that wrapped text is never cut.
class TapButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TapButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

// The pick box of a row: a rounded square, filled with a check while picked, faint while disabled.
class PickBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit PickBox(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// The blue gradient of lives together.
const Gradient &blueGradient();

// A one-pixel line in the border colour.
QWidget *divider();

// The avatars of streamer maps, each `step` further right than the one before (overlapping when the
// step is below the size).
QWidget *avatarRow(const QList<QJsonObject> &streamers, double size, double step);

} // namespace BattleWidgets
