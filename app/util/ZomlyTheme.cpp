/*
 * Holds one dark and one light palette and derives from each a theme data object that is built on
 * first use and then kept. A palette is picked either for a widget, by searching its parents for a
 * brightness property, or for the whole application, by asking an installed function. The
 * single-colour functions take the second way on every call, so they follow a change of appearance
 * at once. Text styles and icon fonts go through loadFonts(), which does its work on the first
 * call made once the application object exists.
 */
#include "util/ZomlyTheme.h"

#include "util/WidgetRef.h"

#include <QFontDatabase>

namespace {

QColor argb(quint32 v) { return QColor::fromRgba(v); }

QColor withOpacity(const QColor &c, double opacity)
{
    QColor out = c;
    out.setAlphaF(float(c.alphaF() * opacity));
    return out;
}

ZomlyThemeData build(const ZomlyPalette &p)
{
    ZomlyThemeData d;
    // Keeps a pointer, not a copy, so the palette must outlive the theme data; both callers pass a
    // function-local static.
    d.pal = &p;
    const bool dark = p.isDark();
    d.primary = ZomlyPalette::primary;
    d.onPrimary = Qt::white;
    d.secondary = p.orange;
    d.tertiary = p.yellow;
    d.surface = p.bg2;
    d.onSurface = p.text;
    d.onSurfaceVariant = p.muted;
    d.outline = p.border2;
    d.outlineVariant = p.border;
    d.error = dark ? argb(0xFFFF5A6A) : argb(0xFFD42A3A);
    d.fieldFill = p.surface2;
    d.fieldLabel = p.muted;
    d.fieldHint = p.dim;
    d.fieldBorder = p.border;
    d.fieldFocused = p.orange;
    d.switchThumbOn = Qt::white;
    d.switchThumbOff = p.muted;
    d.switchTrackOn = ZomlyPalette::primary;
    d.switchTrackOff = p.surface2;
    d.switchOutlineOff = p.border2;
    d.tabIndicator = p.orange;
    d.tabDivider = p.border;
    d.tabSelected = p.text;
    d.tabUnselected = p.muted;
    d.chipFill = p.surface;
    d.chipSelectedFill = withOpacity(ZomlyPalette::primary, dark ? 0.25 : 0.14);
    d.chipSelectedSide = withOpacity(ZomlyPalette::primary, 0.4);
    d.chipSide = dark ? p.border2 : p.border;
    d.textButton = p.yellow;
    d.progress = p.orange;
    d.font = ZomlyTheme::font(14);

    QPalette &q = d.palette;
    q.setColor(QPalette::Window, p.bg);
    q.setColor(QPalette::WindowText, p.text);
    q.setColor(QPalette::Base, p.bg2);
    q.setColor(QPalette::AlternateBase, p.bg2);
    q.setColor(QPalette::Text, p.text);
    q.setColor(QPalette::PlaceholderText, p.dim);
    q.setColor(QPalette::Button, p.bg2);
    q.setColor(QPalette::ButtonText, p.text);
    q.setColor(QPalette::BrightText, Qt::white);
    q.setColor(QPalette::Highlight, withOpacity(ZomlyPalette::primary, 0.45));
    q.setColor(QPalette::HighlightedText, p.text);
    q.setColor(QPalette::ToolTipBase, p.bg2);
    q.setColor(QPalette::ToolTipText, p.text);
    q.setColor(QPalette::Link, p.yellow);
    q.setColor(QPalette::Mid, p.border2);
    q.setColor(QPalette::Dark, p.bg);
    q.setColor(QPalette::Light, p.surface2);
    // setColor() without a group writes every colour group, so these overrides have to come after
    // the general ones or they would be overwritten.
    q.setColor(QPalette::Disabled, QPalette::Text, p.dim);
    q.setColor(QPalette::Disabled, QPalette::WindowText, p.dim);
    q.setColor(QPalette::Disabled, QPalette::ButtonText, p.dim);
    return d;
}

} // namespace

QLinearGradient Gradient::over(const QRectF &box) const
{
    auto at = [&](QPointF a) {
        return QPointF(box.left() + (a.x() + 1) / 2 * box.width(), box.top() + (a.y() + 1) / 2 * box.height());
    };
    QLinearGradient g(at(begin), at(end));
    g.setStops(stops);
    return g;
}

// Set during static initialization. build() copies primary into theme data that is never rebuilt,
// so the themes must not be asked for before that.
const QColor ZomlyPalette::primary = argb(0xFFFF2D3D);
const Gradient ZomlyPalette::brandGradient{
    {{0.0, argb(0xFFFF2D3D)}, {0.55, argb(0xFFFF7A1A)}, {1.0, argb(0xFFFFC24A)}}};
const Gradient ZomlyPalette::liveGradient{
    {{0.0, argb(0xFFFF2E93)}, {0.45, argb(0xFFFF2D3D)}, {1.0, argb(0xFFFF7A1A)}}};

const ZomlyPalette &ZomlyPalette::dark()
{
    // The values fill the fields by position, in the order the struct declares them; reordering
    // the fields would swap colours without a compile error. The leading byte is alpha: 0x24 is 36
    // of 255, about 14 percent white over whatever lies behind.
    static const ZomlyPalette p{Brightness::dark, argb(0xFF07060C), argb(0xFF0D0A16), argb(0x09FFFFFF),
                                argb(0x0FFFFFFF), argb(0x14FFFFFF), argb(0x24FFFFFF), argb(0xFFF7F2F8),
                                argb(0xFFA8A0B4), argb(0xFF6F6880), argb(0xFFFF7A1A), argb(0xFFFFC24A),
                                argb(0xFF2EE59D)};
    return p;
}

const ZomlyPalette &ZomlyPalette::light()
{
    static const ZomlyPalette p{Brightness::light, argb(0xFFF5F3F8), argb(0xFFFFFFFF), argb(0xFFFFFFFF),
                                argb(0x0F1B1030), argb(0x1F1B1030), argb(0x381B1030), argb(0xFF17121F),
                                argb(0xFF5D566C), argb(0xFF8B8499), argb(0xFFE2550A), argb(0xFFA86400),
                                argb(0xFF0A9666)};
    return p;
}

// The nearest object carrying the property wins, starting with the widget itself. A null widget,
// or a chain without the property, falls back to the application's appearance.
const ZomlyPalette &ZomlyPalette::of(const QWidget *context)
{
    // A widget's parent is a widget: the chain of objects is the chain of widgets.
    for (const QObject *w = WidgetRef::object(context); w; w = w->parent()) {
        const QVariant b = w->property("zomly.brightness");
        // An invalid variant means the property is not set here, so the search goes on. A set
        // value other than "light" counts as dark.
        if (b.isValid())
            return b.toString() == QLatin1String("light") ? light() : dark();
    }
    return current();
}

namespace {
Brightness (*g_brightness)() = nullptr;
}

void ZomlyPalette::setBrightnessSource(Brightness (*source)()) { g_brightness = source; }

const ZomlyPalette &ZomlyPalette::current()
{
    // The source is asked anew each time and nothing is cached; without a source the answer is
    // dark.
    return g_brightness && g_brightness() == Brightness::light ? light() : dark();
}

Gradient ZomlyPalette::gradText() const
{
    // Both ends lie at y 0, the middle of the box, so the colours run purely from left to right,
    // unlike the slanted default.
    Gradient g;
    g.begin = {-1, 0};
    g.end = {1, 0};
    if (isDark())
        g.stops = {{0.0, argb(0xFFFFE3A3)}, {0.3, argb(0xFFFFB347)}, {0.6, argb(0xFFFF7A1A)}, {1.0, argb(0xFFFF2D3D)}};
    else
        g.stops = {{0.0, argb(0xFFFF9A1A)}, {0.3, argb(0xFFFF7A1A)}, {0.7, argb(0xFFFF2D3D)}, {1.0, argb(0xFFFF2E93)}};
    return g;
}

namespace ZomlyColors {
// Knows no widget, so it ignores a brightness set on part of the widget tree; painting inside such
// a part needs ZomlyPalette::of().
static const ZomlyPalette &cur() { return ZomlyPalette::current(); }
QColor bg() { return cur().bg; }
QColor bg2() { return cur().bg2; }
QColor surface2() { return cur().surface2; }
QColor border() { return cur().border; }
QColor border2() { return cur().border2; }
QColor text() { return cur().text; }
QColor muted() { return cur().muted; }
QColor dim() { return cur().dim; }
QColor orange() { return cur().orange; }
QColor yellow() { return cur().yellow; }
QColor green() { return cur().green; }
} // namespace ZomlyColors

namespace ZomlyTheme {

const ZomlyThemeData &dark()
{
    static const ZomlyThemeData d = build(ZomlyPalette::dark());
    return d;
}

const ZomlyThemeData &light()
{
    static const ZomlyThemeData d = build(ZomlyPalette::light());
    return d;
}

// Looks only at the brightness: a palette other than the two built-in ones still gets the data
// made from the built-in palette of its kind.
const ZomlyThemeData &of(const ZomlyPalette &palette) { return palette.isDark() ? dark() : light(); }

QFont font(double size, int weight)
{
    loadFonts();
    QFont f;
    f.setFamilies({QStringLiteral("Manrope"), QStringLiteral("Noto Color Emoji")});
    // Sizes are logical pixels; fonts take points at the toolkit's 96 dots per inch.
    f.setPointSizeF(size * 72.0 / 96.0);
    // The size above is converted to points, so 14 becomes 10.5, and TextStyle::size() turns it
    // back into 14.
    f.setWeight(QFont::Weight(weight));
    return f;
}

TextStyle body(double size, int weight, std::optional<QColor> color)
{
    return TextStyle{font(size, weight), color, 0, true};
}

TextStyle display(double size, std::optional<QColor> color, int weight)
{
    QFont f = font(size, weight);
    // Replaces the family list set by font(), so the body family has to be named again as the
    // fallback for characters the display family lacks.
    f.setFamilies({displayFamily(), QStringLiteral("Manrope"), QStringLiteral("Noto Color Emoji")});
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    return TextStyle{f, color, 1.1, true};
}

QString displayFamily() { return QStringLiteral("Unbounded"); }

void loadFonts()
{
    static bool done = false;
    // Without an application object it returns before setting the flag, so a later call tries
    // again.
    if (done || !QCoreApplication::instance())
        return;
    // Set before loading, so a file that fails is warned about once and not retried.
    done = true;
    for (const char *file : {":/assets/fonts/unbounded-latin-600-normal.woff2",
                             ":/assets/fonts/unbounded-latin-700-normal.woff2",
                             ":/assets/fonts/unbounded-latin-800-normal.woff2",
                             ":/assets/fonts/MaterialIcons-Regular.ttf"}) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0)
            qWarning("font not loaded: %s", file);
    }
    // A plain QCoreApplication has no application font to set.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Starts from the font in effect, so only the families change and its size and weight
        // stay.
        QFont app = QGuiApplication::font();
        app.setFamilies({QStringLiteral("Manrope"), QStringLiteral("Noto Color Emoji")});
        QGuiApplication::setFont(app);
    }
}

} // namespace ZomlyTheme

namespace Icons {

QFont font(double size)
{
    ZomlyTheme::loadFonts();
    QFont f(QStringLiteral("Material Icons"));
    // A size that rounds to 0, such as 0.3, becomes 1, because Qt refuses a pixel size of 0 or
    // less. With a pixel size set, pointSizeF() returns -1, so TextStyle::size() gives no usable
    // result for this font.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Icons::none is 0 and gives an empty string. The length of 1 is needed because a single code
// point has no terminator after it.
QString text(Icon icon) { return icon ? QString::fromUcs4(&icon, 1) : QString(); }

} // namespace Icons
