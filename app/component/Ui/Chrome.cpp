/*
 * Builds the frame around pages and the small painted pieces used with it: backgrounds, logo,
 * badges, and the controls for language, theme and copying a name. The painted widgets fetch their
 * palette inside paintEvent, so colours follow the theme without being stored, and those with a
 * sizeHint measure with the same font and paddings they draw with. Texts and styles held by child
 * widgets are refreshed in _rebuild instead. The language and theme controls only pass a choice to
 * I18n or AppTheme, and read the current value back from there.
 */
#include "component/Ui/Chrome.h"

#include "Navigator.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"

#include "component/PanelEmbed.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// Keeps the alpha byte, which the QColor constructor taking a QRgb ignores; Pill's
// half-transparent black depends on it.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

const QList<QPair<QString, QString>> &languageNames() { return I18n::languages(); }

// One row of the language menu: the language's own name and a check on the current one.
class LanguageRow : public QWidget
{
public:
    LanguageRow(QString name, bool current, QWidget *parent) : QWidget(parent), m_name(std::move(name)), m_current(current)
    {
        setFixedHeight(48);
        setMinimumWidth(180);
        // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() test
        // in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        setAccessibleName(m_name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        if (underMouse())
            p.fillRect(rect(), pal.surface2);
        // The text starts at 16 and ends at width - 40, exactly where the check mark begins, so a
        // long name cannot run under it.
        Ui::paintText(p, QRectF(16, 0, width() - 56, height()), m_name, ZomlyTheme::font(14, 600), pal.text);
        if (m_current)
            Ui::paintIcon(p, QRectF(width() - 40, 14, 20, 20), Icons::check, pal.yellow, 20);
    }

private:
    QString m_name;
    bool m_current;
};

} // namespace

PageFrame::PageFrame(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    // Building looks up the parent chain for an embedding panel and a navigator. Without a parent
    // that lookup would find nothing, so the work waits for the first show, when the frame has
    // normally been placed.
    if (parent)
        _build();
}

void PageFrame::showEvent(QShowEvent *e)
{
    if (!m_built)
        _build();
    UiView::showEvent(e);
}

void PageFrame::_build()
{
    // Marks the frame as built before anything else, so that a later show does not add a second
    // layout and the same widgets again.
    m_built = true;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Inside a panel the frame adds no title label, and m_titleBar = false also stops paintEvent
    // from filling the background. The actions still get a row, pushed to the right by the
    // stretch, but only if there are any.
    if (PanelEmbed::of(parentWidget())) {
        m_titleBar = false;
        if (!m_p.actions.isEmpty()) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(20, 8, 12, 0);
            row->addStretch(1);
            for (QWidget *a : m_p.actions)
                row->addWidget(a);
            col->addLayout(row);
        }
    } else {
        m_titleBar = true;
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(16, 0, 8, 0);
        // A route that asks for it (the panel's pages pushed over the panel) gets a way back in its title bar.
        Navigator *nav = Navigator::of(this);
        QWidget *route = nav ? nav->routeOf(this) : nullptr;
        // A missing property reads as false, so routes get no back button unless they ask for one.
        if (route && route->property("zomly.backButton").toBool()) {
            bar->setContentsMargins(6, 0, 8, 0);
            // The navigator is looked up again on each click instead of captured, so the button
            // holds no pointer that could outlive it.
            auto *back = new IconButton(Icons::back, [this] {
                if (Navigator *n = Navigator::of(this))
                    n->maybePop();
            });
            back->setObjectName(QStringLiteral("pageBack"));
            bar->addWidget(back);
        }
        m_title = new SafeText(m_p.title);
        m_title->setMaxLines(1);
        m_title->setFixedHeight(56);
        bar->addWidget(m_title, 1);
        for (QWidget *a : m_p.actions)
            bar->addWidget(a);
        col->addLayout(bar);
    }
    // The stretch factor gives the body all height left under the bar.
    if (m_p.body)
        col->addWidget(m_p.body, 1);
    // The title label was created without a style; this call gives it its font and colour.
    _rebuild();
}

void PageFrame::setTitle(const QString &title)
{
    // Stored even when there is no label yet, so a title set before the first show is used when
    // _build runs.
    m_p.title = title;
    if (m_title)
        m_title->setText(title);
}

void PageFrame::_rebuild()
{
    if (m_title)
        m_title->setStyle(ZomlyTheme::display(18, ZomlyPalette::of(this).text));
}

void PageFrame::paintEvent(QPaintEvent *)
{
    if (!m_titleBar)
        return;
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}

LiveBadge::LiveBadge(QWidget *parent) : UiView(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

// Used for both measuring and drawing; the letter spacing widens the text, so a plain font in
// sizeHint would reserve too little.
static QFont badgeFont()
{
    QFont f = ZomlyTheme::font(11, 800);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}

QSize LiveBadge::sizeHint() const
{
    const QFontMetrics fm(badgeFont());
    // Leaves 10 pixels at each side and 4 above and below. The translated text is measured, so the
    // width depends on the language.
    return {fm.horizontalAdvance(I18n::t(QStringLiteral("AO VIVO"))) + 20, fm.height() + 8};
}

void LiveBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ZomlyPalette::liveGradient.over(rect()));
    p.drawRoundedRect(rect(), 8, 8);
    p.setFont(badgeFont());
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, I18n::t(QStringLiteral("AO VIVO")));
}

GlowBackground::GlowBackground(QWidget *child, QWidget *parent) : UiView(parent)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (child)
        lay->addWidget(child);
}

void GlowBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Fades from the colour at the centre to the same colour at zero alpha on the rim, so the
    // circle shows no edge.
    auto glow = [&p](QPointF centre, double radius, QColor color) {
        QRadialGradient g(centre, radius);
        QColor clear = color;
        clear.setAlpha(0);
        g.setColorAt(0, color);
        g.setColorAt(1, clear);
        p.setBrush(g);
        p.drawEllipse(centre, radius, radius);
    };
    QColor red = argb(0xFFFF2D3D);
    red.setAlphaF(0.28f);
    // The centre comes out at (90, 50) with radius 210, so the circle reaches 120 pixels past the
    // left edge and 160 past the top. The orange one is tied to width() and stays in the right
    // corner when the window is resized.
    glow(QPointF(-120 + 210, -160 + 210), 210, red);
    QColor orange = ZomlyPalette::of(this).orange;
    orange.setAlphaF(0.18f);
    glow(QPointF(width() + 140 - 190, -100 + 190), 190, orange);
}

DarkWorld::DarkWorld(QWidget *child, QWidget *parent) : UiView(parent)
{
    setProperty("zomly.brightness", QStringLiteral("dark"));
    // Works on a copy of the dark theme's palette. Child widgets inherit what is set here, so
    // standard Qt widgets inside also get light text.
    QPalette pal = ZomlyTheme::dark().palette;
    pal.setColor(QPalette::WindowText, argb(0xFFF7F2F8));
    pal.setColor(QPalette::Text, argb(0xFFF7F2F8));
    setPalette(pal);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (child)
        lay->addWidget(child);
}

void DarkWorld::paintEvent(QPaintEvent *)
{
    // The pages it wraps sit on the dark page colour whatever the member chose.
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::dark().bg);
}

ZomlyLogo::ZomlyLogo(double height, bool horizontal, QWidget *parent)
    : UiView(parent), m_height(height), m_horizontal(horizontal)
{
    m_image = QImage(horizontal ? QStringLiteral(":/assets/img/logo-horizontal.png")
                                : QStringLiteral(":/assets/img/symbol.png"));
    setAccessibleName(QStringLiteral("Zomly"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ZomlyLogo::sizeHint() const
{
    // If the image could not be loaded, a square of the requested height is reserved and the
    // division below by the image height is avoided.
    if (m_image.isNull())
        return {int(m_height), int(m_height)};
    // The width follows the image's proportions: a 300 by 100 image at height 40 gives 120 by 40.
    // Rounding up avoids losing a fraction of a pixel.
    return {int(std::ceil(m_height * m_image.width() / m_image.height())), int(std::ceil(m_height))};
}

// Works on copies and leaves m_image as loaded. The result depends on the palette at the time of
// painting, so a theme change needs no stored image to be renewed.
QImage ZomlyLogo::rendered() const
{
    if (m_image.isNull() || !m_horizontal || ZomlyPalette::of(this).isDark())
        return m_image;
    // On light backgrounds the wordmark (from 37 % of the width on) is multiplied with orange.
    QImage out = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A second image is needed because the untinted one still serves as the alpha mask and
    // supplies the left part.
    QImage tint = out.copy();
    {
        QPainter p(&tint);
        // Multiplying turns white into the orange itself and leaves black as it is, with darker
        // shades in between.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.fillRect(tint.rect(), argb(0xFFFF9A4A));
        // The opaque fill also coloured the transparent pixels. Keeping the tint only where the
        // original has alpha brings back the logo's outline; without this step the wordmark would
        // stand in an orange box.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, out);
    }
    QPainter p(&out);
    // For an image 1000 pixels wide the tint starts at column 370; the symbol to its left keeps
    // its colours.
    const int from = int(out.width() * 0.37);
    // Replaces the pixels, alpha included. Normal blending would lay the tint over the old
    // wordmark and leave its colour showing through at the soft edges.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(from, 0, out.width() - from, out.height()), tint,
                QRect(from, 0, out.width() - from, out.height()));
    return out;
}

void ZomlyLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), rendered());
}

GradientText::GradientText(const QString &text, const TextStyle &style, QWidget *parent)
    : UiView(parent), m_text(text), m_style(style)
{
}

void GradientText::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

QSize GradientText::sizeHint() const
{
    const QFontMetrics fm(m_style.font);
    return {fm.horizontalAdvance(m_text) + 2, fm.height()};
}

void GradientText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(m_style.font);
    const QFontMetrics fm(m_style.font);
    // The gradient spans the text and not the widget, so an 80 pixel word in a 300 pixel wide
    // label still shows the whole range of colours.
    const QRectF bounds(0, 0, std::min(width(), fm.horizontalAdvance(m_text)), height());
    // Text is drawn with the pen, so the gradient has to be the pen's brush; the painter's own
    // brush would have no effect on it.
    p.setPen(QPen(QBrush(ZomlyPalette::of(this).gradText().over(bounds)), 1));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

CopyUsername::CopyUsername(const QString &username, QWidget *parent) : UiView(parent), m_username(username)
{
    _rebuild();
}

void CopyUsername::_rebuild()
{
    setToolTip(I18n::t(QStringLiteral("Copiar")));
    setCursor(tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize CopyUsername::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(14, 500));
    return {fm.horizontalAdvance(shown()) + 4, fm.height() + 4};
}

void CopyUsername::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Ui::paintText(p, rect(), shown(), ZomlyTheme::font(14, 500), ZomlyPalette::of(this).muted, Qt::AlignCenter);
}

void CopyUsername::copy()
{
    // Checked here as well as for the cursor, because copy() is also reached by any left click on
    // the widget.
    if (!tappable())
        return;
    const QString text = shown();
    QApplication::clipboard()->setText(text);
    Message::show(this, I18n::t(QStringLiteral("{0} copiado"), {text}));
}

void CopyUsername::mouseReleaseEvent(QMouseEvent *e)
{
    // A release outside the widget does nothing, so a press can be cancelled by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        copy();
}

LanguageButton::LanguageButton(bool compact, QWidget *parent) : Tappable(parent), m_compact(compact)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _rebuild();
}

// The compact form shows the code in capitals, such as "PT" for "pt". Otherwise the name comes
// from the language list, and a code not found there is shown as it is.
QString LanguageButton::label() const
{
    const QString lang = I18n::instance().lang();
    if (m_compact)
        return lang.toUpper();
    for (const auto &l : languageNames()) {
        if (l.first == lang)
            return l.second;
    }
    return lang;
}

void LanguageButton::_rebuild()
{
    setToolTip(I18n::t(QStringLiteral("Idioma")));
    setAccessibleName(label());
    updateGeometry();
}

QSize LanguageButton::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(13, 700));
    // From left to right: margin 12, icon 18, gap 6, text, slack 2, arrow 18, margin 8. A 40 pixel
    // label gives 104. paintEvent repeats these numbers (its 36 is 12 + 18 + 6), so both have to
    // change together.
    return {12 + 18 + 6 + fm.horizontalAdvance(label()) + 2 + 18 + 8, 36};
}

void LanguageButton::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(pal.border2, 1));
    p.setBrush(pal.surface2);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    Ui::paintFocusRing(p, this, box, box.height() / 2);
    Ui::paintIcon(p, QRectF(12, box.center().y() - 9, 18, 18), Icons::language, pal.text, 18);
    const QFont f = ZomlyTheme::font(13, 700);
    const int tw = QFontMetrics(f).horizontalAdvance(label());
    Ui::paintText(p, QRectF(36, 0, tw + 2, height()), label(), f, pal.text);
    Ui::paintIcon(p, QRectF(36 + tw + 2, box.center().y() - 9, 18, 18), Icons::arrowDropDown, pal.muted, 18);
}

QMenu *LanguageButton::buildMenu()
{
    auto *menu = new QMenu(this);
    // Every tap builds a new menu, which deletes itself when closed; a caller must not keep the
    // returned pointer beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The stylesheet rounds the corners, so the window behind must be see-through and have no
    // frame or shadow, or a square would show around them.
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlag(Qt::FramelessWindowHint);
    menu->setWindowFlag(Qt::NoDropShadowWindowHint);
    const ZomlyThemeData &t = ZomlyTheme::of(ZomlyPalette::of(this));
    menu->setStyleSheet(QStringLiteral("QMenu{background:%1;border:1px solid %2;border-radius:%3px;padding:6px 0;}")
                            .arg(t.pal->bg2.name(QColor::HexArgb), t.pal->border2.name(QColor::HexArgb))
                            .arg(int(t.menuRadius)));
    const QString current = I18n::instance().lang();
    for (const auto &l : languageNames()) {
        auto *action = new QWidgetAction(menu);
        auto *row = new LanguageRow(l.second, l.first == current, menu);
        row->setObjectName(QStringLiteral("language:") + l.first);
        // The menu is a window of its own, so each row is marked with the brightness of the
        // button's palette and not left to the surroundings.
        row->setProperty("zomly.brightness", t.pal->isDark() ? QStringLiteral("dark") : QStringLiteral("light"));
        action->setDefaultWidget(row);
        // The triggered handler reads the language code from here; the visible name plays no part
        // in the choice.
        action->setData(l.first);
        menu->addAction(action);
    }
    connect(menu, &QMenu::triggered, this, [](QAction *a) { choose(a->data().toString()); });
    return menu;
}

void LanguageButton::choose(const QString &code)
{
    // Picking the current language ends here and spares the rebuild.
    if (code == I18n::instance().lang())
        return;
    I18n::set(code); // stores the choice and rebuilds the whole interface
}

void LanguageButton::_tap()
{
    // popup() returns at once, so the menu has to live on after this call. It opens 4 pixels below
    // the button's lower left corner.
    buildMenu()->popup(mapToGlobal(QPoint(0, height() + 4)));
}

ThemeModePicker::ThemeModePicker(QWidget *parent) : UiView(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    const QList<QPair<ThemeMode, QString>> modes{{ThemeMode::dark, QStringLiteral("Escuro")},
                                                  {ThemeMode::light, QStringLiteral("Claro")},
                                                  {ThemeMode::system, QStringLiteral("Automático")}};
    for (const auto &m : modes) {
        const ThemeMode mode = m.first;
        auto *chip = new Chip(I18n::t(m.second), AppTheme::instance().mode() == mode);
        // The click only sets the mode. A Chip does not select itself, so the selection moves when
        // _rebuild reads the mode again.
        connect(chip, &Chip::clicked, this, [mode] { AppTheme::instance().set(mode); });
        // The untranslated text is kept because _rebuild translates it anew; the visible label may
        // already be in another language and could not serve as the key.
        chip->setProperty("zomly.text", m.second);
        chip->setProperty("zomly.mode", int(mode));
        m_chips << chip;
        row->addWidget(chip);
    }
}

void ThemeModePicker::_rebuild()
{
    for (QWidget *w : m_chips) {
        // The cast holds because the constructor adds nothing but Chip objects to m_chips.
        auto *chip = static_cast<Chip *>(w);
        chip->setText(I18n::t(w->property("zomly.text").toString()));
        chip->setSelected(AppTheme::instance().mode() == ThemeMode(w->property("zomly.mode").toInt()));
        // A translated label can be longer or shorter, so the layout is asked to measure the chip
        // again.
        chip->updateGeometry();
    }
}

Pill::Pill(Icon icon, const QString &text, QWidget *parent) : UiView(parent), m_icon(icon), m_text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Pill::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(11.5, 700));
    // An icon adds 13 plus a gap of 4, the 17 that paintEvent moves x by. With an icon and 50
    // pixels of text the width is 8 + 17 + 50 + 8 = 83.
    return {8 + (m_icon ? 13 + 4 : 0) + fm.horizontalAdvance(m_text) + 8, std::max(13, fm.height()) + 6};
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(argb(0x8C000000));
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    double x = 8;
    if (m_icon) {
        Ui::paintIcon(p, QRectF(x, (height() - 13) / 2.0, 13, 13), m_icon, Qt::white, 13);
        x += 17;
    }
    // Stopping 6 pixels from the right instead of 8 gives the text two spare pixels, so rounding
    // in the measured width does not cut it.
    Ui::paintText(p, QRectF(x, 0, width() - x - 6, height()), m_text, ZomlyTheme::font(11.5, 700), Qt::white);
}
