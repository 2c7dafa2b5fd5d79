#pragma once
// Palettes, fixed gradients, text styles, icons and the theme data of the two appearances.
#include "util/Brightness.h"

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>
#include <optional>

class QWidget;

// A left-to-right style gradient: colours at stops between two alignments of the painted box
// (-1..1 on each axis, as in the designers' files).
struct Gradient
{
    QGradientStops stops;
    QPointF begin{-1, -0.4};
    QPointF end{1, 0.4};

    QLinearGradient over(const QRectF &box) const;
    bool operator==(const Gradient &o) const { return stops == o.stops && begin == o.begin && end == o.end; }
};

struct ZomlyPalette
{
    Brightness brightness;
    QColor bg, bg2, surface, surface2, border, border2, text, muted, dim, orange, yellow, green;

    static const ZomlyPalette &dark();
    static const ZomlyPalette &light();
    // The palette of the theme in effect at that place: an always-dark subtree gives the dark one.
    static const ZomlyPalette &of(const QWidget *context);
    // The palette of the appearance in effect: the theme service tells which one (dark until it does).
    static const ZomlyPalette &current();
    static void setBrightnessSource(Brightness (*source)());

    bool isDark() const { return brightness == Brightness::dark; }
    Gradient gradText() const;

    static const QColor primary;
    static const Gradient brandGradient;
    static const Gradient liveGradient;
};

// Single colours of the member's current appearance, wherever they are asked from.
namespace ZomlyColors {
QColor bg();
QColor bg2();
QColor surface2();
QColor border();
QColor border2();
QColor text();
QColor muted();
QColor dim();
QColor orange();
QColor yellow();
QColor green();
} // namespace ZomlyColors

// A font with an optional colour (none inherits the surrounding text colour) and a line height factor.
struct TextStyle
{
    QFont font;
    std::optional<QColor> color;
    double height = 0; // line height as a factor of the size; 0 = the font's own
    bool hasSize = false; // false: the size of the surrounding text
    double size() const { return font.pointSizeF() * 96.0 / 72.0; }
    int weight() const { return font.weight(); }
    QColor colorOr(const QColor &fallback) const { return color.value_or(fallback); }
};

// Component colours and shapes of one appearance.
struct ZomlyThemeData
{
    const ZomlyPalette *pal = nullptr;
    QPalette palette; // the toolkit's palette for widgets we do not draw ourselves
    QFont font;       // body text
    QColor primary, onPrimary, secondary, tertiary, surface, onSurface, onSurfaceVariant, outline, outlineVariant,
        error;
    // text fields
    QColor fieldFill, fieldLabel, fieldHint, fieldBorder, fieldFocused;
    qreal fieldRadius = 14, fieldInset = 16;
    // cards, dialogs, sheets, menus, notices
    qreal cardRadius = 22, dialogRadius = 22, sheetRadius = 22, menuRadius = 14, snackRadius = 14;
    // switches
    QColor switchThumbOn, switchThumbOff, switchTrackOn, switchTrackOff, switchOutlineOff;
    // tabs
    QColor tabIndicator, tabDivider, tabSelected, tabUnselected;
    // chips
    QColor chipFill, chipSelectedFill, chipSide, chipSelectedSide;
    QColor textButton, progress;
};

namespace ZomlyTheme {

const ZomlyThemeData &of(const ZomlyPalette &palette);
const ZomlyThemeData &dark();
const ZomlyThemeData &light();

// Titles and big numbers: Unbounded, line height 1.1, letter spacing -0.4.
TextStyle display(double size, std::optional<QColor> color = std::nullopt, int weight = 700);
// Body and interface text in Manrope.
TextStyle body(double size, int weight = 400, std::optional<QColor> color = std::nullopt);
// A Manrope font of a logical pixel size.
QFont font(double size, int weight = 400);

// Registers the shipped typefaces and makes Manrope with colour emoji the application font. Idempotent.
void loadFonts();
QString displayFamily();

} // namespace ZomlyTheme

// The icons the screens name, drawn from the shipped icon font.
using Icon = char32_t;
namespace Icons {
constexpr Icon none = 0;
constexpr Icon checkCircleOutline = 0xe92d;
constexpr Icon errorOutline = 0xe001;
constexpr Icon lock = 0xe897;
constexpr Icon visibility = 0xe8f4;
constexpr Icon visibilityOff = 0xe8f5;
constexpr Icon language = 0xe894;
constexpr Icon arrowDropDown = 0xe5c5;
constexpr Icon check = 0xe5ca;
constexpr Icon copy = 0xe14d;
constexpr Icon sensors = 0xe51e;
constexpr Icon chatBubble = 0xe0ca;
constexpr Icon bellRinging = 0xe7f7;
constexpr Icon groups = 0xf233;
constexpr Icon inbox = 0xe156;
constexpr Icon bell = 0xe7f4;
constexpr Icon person = 0xe7fd;
constexpr Icon search = 0xe8b6;
constexpr Icon close = 0xe5cd;
constexpr Icon back = 0xe5c4;
constexpr Icon mail = 0xe158;
constexpr Icon coins = 0xe263; // monetization_on
constexpr Icon star = 0xe838;
constexpr Icon live = 0xe639; // live_tv
constexpr Icon refresh = 0xe5d5;

QFont font(double size);
QString text(Icon icon);
} // namespace Icons
