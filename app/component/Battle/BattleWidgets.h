#pragma once
// Small pieces the battle dialogs and the invite sheet share: their icons, an icon glyph as a label, a
// circular icon on a gradient, a thin divider and the overlapping avatars of the other lives.
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QLabel>
#include <QList>

namespace BattleWidgets {

constexpr Icon kBolt = 0xea0b;     // bolt
constexpr Icon kPeople = 0xe7fb;   // people
constexpr Icon kGroup = 0xe7ef;    // group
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

// The blue gradient of lives together.
const Gradient &blueGradient();

// A one-pixel line in the border colour.
QWidget *divider();

// The avatars of streamer maps, each `step` further right than the one before (overlapping when the
// step is below the size).
QWidget *avatarRow(const QList<QJsonObject> &streamers, double size, double step);

} // namespace BattleWidgets
