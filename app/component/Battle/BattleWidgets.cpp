/*
 * Builds and sizes small widgets: glyph labels, a gradient disc, a button filled by a layout, a
 * pick box and an avatar strip. The painted ones draw from their own fields or check state, while
 * the button passes its size questions on to the layout it holds. The functions that make widgets
 * return them without a parent, so the caller has to place them.
 */
#include "component/Battle/BattleWidgets.h"

#include "component/Ui/Avatar.h"
#include "util/Json.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace BattleWidgets {

QLabel *iconLabel(Icon icon, const QColor &color, double size)
{
    auto *l = new QLabel(Icons::text(icon));
    l->setFont(Icons::font(size));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A style sheet rather than the palette: inside a styled button the palette colour is not used.
    l->setStyleSheet(QStringLiteral("QLabel{color:%1;background:transparent;}").arg(color.name(QColor::HexArgb)));
    return l;
}

GradientIcon::GradientIcon(Icon icon, Gradient gradient, double diameter, QWidget *parent)
    : UiView(parent), m_icon(icon), m_gradient(std::move(gradient)), m_diameter(diameter)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GradientIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_diameter, m_diameter);
    p.setPen(Qt::NoPen);
    p.setBrush(m_gradient.over(box));
    p.drawEllipse(box);
    p.setFont(Icons::font(m_diameter * 0.55));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, Icons::text(m_icon));
}

TapButton::TapButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    // A push button's default policy fixes its height at the hint; Preferred lets a parent layout
    // give it the extra height that wrapped text needs.
    setSizePolicy(policy);
}

QSize TapButton::sizeHint() const { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }

QSize TapButton::minimumSizeHint() const
{
    // Width 0 lets a row squeeze the button and wrap its text, so only the height has a floor.
    return layout() ? QSize(0, layout()->minimumSize().height()) : QPushButton::minimumSizeHint();
}

bool TapButton::hasHeightForWidth() const { return layout() && layout()->hasHeightForWidth(); }

int TapButton::heightForWidth(int width) const
{
    return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
}

PickBox::PickBox(QWidget *parent) : QCheckBox(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void PickBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.35);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::brandGradient.over(box));
        p.drawRoundedRect(box, 7, 7);
        p.setFont(Icons::font(18));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, Icons::text(Icons::check));
    } else {
        p.setPen(QPen(ZomlyColors::muted(), 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on its path, so the path is drawn 1 px further in: at 26 px the
        // box is 22, the path 20, and the stroke's outer edge is 22 again, matching the checked
        // shape.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
    }
}

const Gradient &blueGradient()
{
    static const Gradient g{{{0, QColor(0x2D, 0x8C, 0xFF)}, {1, QColor(0x8B, 0x5C, 0xFF)}}};
    return g;
}

QWidget *divider()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget paints its Window colour only with this set; without it the line would not
    // show.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, ZomlyColors::border());
    line->setPalette(p);
    return line;
}

QWidget *avatarRow(const QList<QJsonObject> &streamers, double size, double step)
{
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Counting at least one keeps an empty list at one avatar's width. Three avatars of size 30
    // and step 20 give 30 + 20 * 2 = 70 px, placed at 0, 20 and 40.
    const qsizetype n = std::max<qsizetype>(streamers.size(), 1);
    row->setFixedSize(int(size + step * double(n - 1)), int(size));
    for (qsizetype i = 0; i < streamers.size(); ++i) {
        const QJsonObject &s = streamers[i];
        auto *a = new Avatar({.nickname = Json::str(s, u"nickname"), .pictureUrl = Json::str(s, u"pictureUrl"), .size = size},
                             row);
        a->move(int(step * double(i)), 0);
    }
    return row;
}

} // namespace BattleWidgets
