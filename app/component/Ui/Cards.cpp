/*
 * Builds the framed surfaces and text blocks that screens are composed of. Panel paints the
 * rounded background and handles taps; StatTile puts an icon, label, value and optional hint
 * inside one and passes its action to it. The _rebuild methods apply fonts and colours to texts
 * created in the constructor, so they run after those exist. IconBox instead asks for its colours
 * when it paints and needs just a repaint. In StatTile, resizing the value's line also leads to
 * _fitValue, which picks the font size.
 */
#include "component/Ui/Cards.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Colours come as functions called at each paint, so a changed theme or tile colour is picked up
// without storing it here. A functor must not outlive what it captures; here that is the owning
// parent widget.
class IconBox : public QWidget
{
public:
    IconBox(Icon icon, double iconSize, double box, double radius, std::function<QColor()> fill,
            std::function<QColor()> color, std::function<QColor()> outline = {})
        : m_icon(icon), m_iconSize(iconSize), m_radius(radius), m_fill(std::move(fill)), m_color(std::move(color)),
          m_outline(std::move(outline))
    {
        setFixedSize(int(box), int(box));
    }
    void setIcon(Icon icon)
    {
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Without an outline function the pen is off and just the fill is drawn.
        p.setPen(m_outline ? QPen(m_outline(), 1) : Qt::NoPen);
        p.setBrush(m_fill());
        // A negative radius asks for a circle, as EmptyState does with -1.
        if (m_radius < 0)
            p.drawEllipse(r);
        else
            p.drawRoundedRect(r, m_radius, m_radius);
        Ui::paintIcon(p, rect(), m_icon, m_color(), m_iconSize);
    }

private:
    Icon m_icon;
    double m_iconSize, m_radius;
    std::function<QColor()> m_fill, m_color, m_outline;
};

} // namespace

Panel::Panel(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(m_p.inset);
    // Adding the child to the layout makes the panel its parent and so its owner.
    if (m_p.child)
        lay->addWidget(m_p.child);
    if (m_p.onTap)
        setCursor(Qt::PointingHandCursor);
}

void Panel::setOnTap(std::function<void()> onTap)
{
    m_p.onTap = std::move(onTap);
    if (m_p.onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void Panel::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(pal.border, 1));
    if (m_p.gradient)
        p.setBrush(m_p.gradient->over(box));
    else
        p.setBrush(pal.surface);
    p.drawRoundedRect(box, radius, radius);
    // A faint white veil over the same shape marks the pressed state.
    if (m_down) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 18));
        p.drawRoundedRect(box, radius, radius);
    }
}

void Panel::mousePressEvent(QMouseEvent *e)
{
    // Without an action the press goes on to the base class, so a plain panel does not claim it.
    if (m_p.onTap && e->button() == Qt::LeftButton) {
        m_down = true;
        update();
        return;
    }
    UiView::mousePressEvent(e);
}

void Panel::mouseReleaseEvent(QMouseEvent *e)
{
    const bool was = m_down;
    // The pressed state is cleared and a repaint queued before the action runs. Letting go outside
    // the panel clears the veil without calling it.
    m_down = false;
    update();
    if (was && m_p.onTap && rect().contains(e->position().toPoint()))
        m_p.onTap();
}

StatTile::StatTile(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    auto *content = new QWidget;
    m_col = new QVBoxLayout(content);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // Reads m_p when called, not now, so the icon box sees a colour set later through setParams.
    auto color = [this] { return m_p.color.value_or(ZomlyPalette::of(this).orange); };
    m_iconBox = new IconBox(m_p.icon, 18, 32, 10,
                            [color] {
                                QColor c = color();
                                c.setAlphaF(0.14f);
                                return c;
                            },
                            color);
    row->addWidget(m_iconBox, 0, Qt::AlignTop);
    m_label = new SafeText(m_p.label);
    m_label->setWordWrap(true);
    m_label->setMaxLines(2);
    row->addWidget(m_label, 1);
    m_col->addLayout(row);
    m_value = new SafeText(m_p.value);
    m_value->setWordWrap(false);
    // The fitting size depends on the width this line really gets, which is known only after
    // layout; the filter catches each resize.
    m_value->installEventFilter(this);
    m_col->addWidget(m_value);
    // An empty hint gets no widget and takes no space; setParams creates it when a text first
    // arrives.
    if (!m_p.hint.isEmpty()) {
        m_hint = new SafeText(m_p.hint);
        m_hint->setMaxLines(1);
        m_col->addWidget(m_hint);
    }
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_panel = new Panel({.child = content, .inset = {18, 18, 18, 18}, .onTap = m_p.onTap});
    lay->addWidget(m_panel);
    _rebuild();
}

void StatTile::setParams(Params p)
{
    // The value's size follows its width; the icon box reads the colour when it paints.
    const bool restyle = p.value != m_p.value || p.color != m_p.color;
    // Compared before m_p is replaced below, as the old values are gone afterwards.
    const bool recolor = p.color != m_p.color;
    if (p.icon != m_p.icon)
        static_cast<IconBox *>(m_iconBox)->setIcon(p.icon);
    if (p.label != m_p.label)
        m_label->setText(p.label);
    if (p.value != m_p.value)
        m_value->setText(p.value);
    if (!p.hint.isEmpty() && !m_hint) {
        m_hint = new SafeText;
        m_hint->setMaxLines(1);
        m_col->addWidget(m_hint);
        m_hint->setStyle(ZomlyTheme::body(12, 400, ZomlyPalette::of(this).dim));
    }
    if (m_hint) {
        if (m_hint->text() != p.hint)
            m_hint->setText(p.hint);
        // Once created, the hint is hidden rather than deleted when its text becomes empty, so it
        // can return.
        m_hint->setVisible(!p.hint.isEmpty());
    }
    m_panel->setOnTap(p.onTap);
    // Must come before _rebuild, because _fitValue measures m_p.value, and before the icon box
    // repaints with m_p.color.
    m_p = std::move(p);
    if (restyle)
        _rebuild();
    if (recolor)
        m_iconBox->update();
}

void StatTile::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    TextStyle label = ZomlyTheme::body(13, 600, pal.muted);
    label.height = 1.25;
    m_label->setStyle(label);
    _fitValue();
    if (m_hint)
        m_hint->setStyle(ZomlyTheme::body(12, 400, pal.dim));
}

bool StatTile::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_value && e->type() == QEvent::Resize)
        _fitValue();
    // The resize is only observed and still goes on to the label.
    return UiView::eventFilter(watched, e);
}

// The value is scaled down to the width its line has as it stands: a figure is never cut.
void StatTile::_fitValue()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    // One pixel is kept spare, and the room counts as at least 40 so that a very narrow line does
    // not drive the estimate towards zero.
    const int avail = std::max(40, m_value->width() - 1);
    const int need = QFontMetrics(ZomlyTheme::display(22, pal.text).font).horizontalAdvance(m_p.value);
    double size = 22.0;
    // A width of zero means no layout yet, so 22 stays. Otherwise the first guess scales by the
    // ratio, rounded down to a half: room for 100 and a need of 150 give 14.67, hence 14.5.
    if (need > avail && m_value->width() > 0) {
        // Letter spacing does not scale with the size: step down until the figure fits.
        size = std::max(8.0, std::floor(22.0 * avail / need * 2) / 2);
        // Measures the real font at each half step and stops at 8, the smallest size used.
        while (size > 8.0 &&
               QFontMetrics(ZomlyTheme::display(size, pal.text).font).horizontalAdvance(m_p.value) > avail)
            size -= 0.5;
    }
    // A resize that leads to the same size and colour ends here without setting the style again.
    if (size == m_valueSize && pal.text == m_valueColor)
        return;
    m_valueSize = size;
    m_valueColor = pal.text;
    m_value->setStyle(ZomlyTheme::display(size, pal.text));
}

SectionTitle::SectionTitle(const QString &title, QWidget *trailing, QWidget *parent) : UiView(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 22, 0, 12);
    m_title = new SafeText(title);
    m_title->setMaxLines(1);
    // The title takes the spare width, which pushes a trailing widget to the end of the row.
    row->addWidget(m_title, 1);
    if (trailing)
        row->addWidget(trailing);
    _rebuild();
}

void SectionTitle::setTitle(const QString &title)
{
    if (title != m_title->text())
        m_title->setText(title);
}

void SectionTitle::_rebuild() { m_title->setStyle(ZomlyTheme::display(16, ZomlyPalette::of(this).text)); }

EmptyState::EmptyState(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    // With the matching stretch at the end, this keeps the block centred vertically.
    outer->addStretch(1);
    auto *circle = new IconBox(
        m_p.icon, 34, 76, -1, [this] { return ZomlyPalette::of(this).surface2; },
        [this] { return ZomlyPalette::of(this).orange; }, [this] { return ZomlyPalette::of(this).border; });
    outer->addWidget(circle, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    m_title = new SafeText(m_p.title);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A long title on a phone's width takes a second line rather than losing its end.
    m_title->setWordWrap(true);
    m_title->setMaxLines(2);
    outer->addWidget(m_title);
    if (!m_p.text.isEmpty()) {
        outer->addSpacing(8);
        m_text = new SafeText(m_p.text);
        m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // A sentence or two: wrapped, never cut.
        m_text->setWordWrap(true);
        m_text->setElide(false);
        outer->addWidget(m_text);
    }
    if (m_p.action) {
        outer->addSpacing(20);
        outer->addWidget(m_p.action, 0, Qt::AlignHCenter);
    }
    outer->addStretch(1);
    _rebuild();
}

void EmptyState::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setStyle(ZomlyTheme::display(17, pal.text));
    // The text widget exists only if a text was given to the constructor.
    if (m_text)
        m_text->setStyle(ZomlyTheme::body(14, 400, pal.muted));
}

// The child has the only stretch factor, so it takes the full width up to maxWidth and the spacers
// share the rest. In 800 pixels with a maximum of 560, 120 remain on each side; in 400 the child
// fills the row.
Contained::Contained(QWidget *child, int maxWidth, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(0);
    if (child) {
        child->setMaximumWidth(maxWidth);
        row->addWidget(child, 1);
    }
    row->addStretch(0);
    row->setAlignment(Qt::AlignHCenter);
}
