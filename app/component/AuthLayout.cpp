/*
 * Shows one page at a time for a sign-in screen and swaps it when the window crosses the width
 * limit or a rebuild is due. The constructor, resizeEvent, showEvent and _rebuild all go through
 * _build, which makes the next page, puts it in the one layout, detaches the old page and then
 * runs the screen's built callback. Titles live in m_p as well as in the labels, because the
 * labels exist only while a wide page does. The static helpers keep no state between calls, apart
 * from the one shared gradient.
 */
#include "component/AuthLayout.h"

#include "Navigator.h"
#include "component/LiveMock.h"
#include "component/Ui.h"
#include "util/I18n.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// "Voltar" with its arrow, both muted; closes the screen when something lies under it.
class BackLink : public UiView
{
public:
    explicit BackLink(QWidget *parent = nullptr) : UiView(parent)
    {
        setObjectName(QStringLiteral("back"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Left margin 4, icon 20, gap 6, the text, then 8 of room on the right. The first three
        // add up to 30, the x at which paintEvent starts the text, so change both together.
        return {4 + 20 + 6 + QFontMetrics(font()).horizontalAdvance(I18n::t(QStringLiteral("Voltar"))) + 8, 40};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor muted = ZomlyPalette::of(this).muted;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Ui::paintIcon(p, QRectF(4, (height() - 20) / 2.0, 20, 20), Icons::back, muted, 20);
        Ui::paintText(p, QRectF(30, 0, width() - 30, height()), I18n::t(QStringLiteral("Voltar")), font(), muted);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A press that is dragged off the link and released outside does nothing, like a normal
        // button.
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
            return;
        Navigator *nav = Navigator::of(this);
        // At depth 1 this screen is the bottom one, and closing it would leave nothing to go back
        // to.
        if (nav && nav->depth() > 1)
            Navigator::close(this);
    }
    // Hides QWidget::font(), so that sizeHint measures with the same font that paintEvent draws
    // with.
    QFont font() const { return ZomlyTheme::font(14, 600); }
};

// The right-hand panel: translucent page colour with a line along its left edge; the language menu sits
// over its top-right corner.
class AuthPanel : public UiView
{
public:
    AuthPanel(QWidget *content, QWidget *parent = nullptr) : UiView(parent)
    {
        setFixedWidth(500);
        // The left margin of 1 keeps the content off the border line that paintEvent draws at x =
        // 0. The top margin comes to 20 + 36 + 12 = 68.
        auto *lay = new QVBoxLayout(this);
        // The content scrolls below the row of the language menu, never under it.
        lay->setContentsMargins(1, kLanguageTop + 36 + 12, 0, 0);
        lay->addWidget(content);
        // Not in the layout: it floats over the panel, and resizeEvent and _rebuild place it by
        // hand.
        m_language = new LanguageButton(true, this);
        m_language->setObjectName(QStringLiteral("language"));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_language->resize(m_language->sizeHint());
        // The right edge stays 24 from the panel's: with a panel of 500 and a button 80 wide, x is
        // 396.
        m_language->move(width() - 24 - m_language->width(), kLanguageTop);
        m_language->raise();
    }
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        QColor fill = pal.bg2;
        fill.setAlphaF(0.86f);
        p.fillRect(rect(), fill);
        p.fillRect(QRect(0, 0, 1, height()), pal.border);
    }
    void _rebuild() override
    {
        // The button's size hint can change with the language, so it is measured again and its
        // right edge put back.
        m_language->resize(m_language->sizeHint());
        m_language->move(width() - 24 - m_language->width(), kLanguageTop);
    }

private:
    static constexpr int kLanguageTop = 20;
    LanguageButton *m_language;
};

// The row of the wide page; it casts the panel's shadow to the left.
class WideRow : public QWidget
{
public:
    using QWidget::QWidget;
    // Set by _widePage once the panel exists. It turns null if the panel is deleted first, and
    // paintEvent then draws nothing.
    QPointer<QWidget> panel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!panel)
            return;
        QPainter p(this);
        QColor shadow(Qt::black);
        shadow.setAlphaF(0.4f);
        // A widget can't paint outside its own rectangle, so the parent draws the shadow. The
        // panel's geometry is already in the row's coordinates.
        Ui::paintShadow(p, QRectF(panel->geometry()), 0, shadow, QPointF(-10, 0), 60);
    }
};

} // namespace

AuthLayout::AuthLayout(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setObjectName(QStringLiteral("AuthLayout"));
    m_lay = new QVBoxLayout(this);
    m_lay->setContentsMargins(0, 0, 0, 0);
    m_lay->setSpacing(0);
    // The window may not have its final width yet; showEvent and resizeEvent correct the choice
    // later. This call also runs the built callback inside the constructor, before the caller of
    // fill has received the pointer.
    _build(isWide(parent ? parent : this));
}

// Measures the whole window, not the context widget itself: 999 is narrow, 1000 is wide. Without a
// context the answer is narrow.
bool AuthLayout::isWide(const QWidget *context)
{
    const QWidget *w = context ? context->window() : nullptr;
    return w && w->width() >= kWideFrom;
}

void AuthLayout::setTitle(const QString &title)
{
    // Stored first, so that the next wide page starts with it; on a narrow page there is no label
    // to update.
    m_p.title = title;
    if (m_title)
        m_title->setText(title);
}

void AuthLayout::setSubtitle(const QString &subtitle)
{
    m_p.subtitle = subtitle;
    if (m_subtitle)
        m_subtitle->setText(subtitle);
}

void AuthLayout::resizeEvent(QResizeEvent *e)
{
    UiView::resizeEvent(e);
    // Only crossing the limit builds a page: going from 1200 to 1100 keeps it, going on to 900
    // replaces it.
    if (isWide(this) != m_wide)
        _build(!m_wide);
}

void AuthLayout::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // The window can have changed its width while this widget was hidden, so the check is repeated
    // before the page is seen.
    if (isWide(this) != m_wide)
        _build(!m_wide);
}

void AuthLayout::_rebuild()
{
    // A new language or theme: every text and colour of the page comes back from the builders.
    _build(isWide(this));
}

void AuthLayout::_build(bool wide)
{
    // Set before the page is added, so that a resize event caused by the change compares with the
    // new mode and doesn't build again.
    m_wide = wide;
    QWidget *next = wide ? _widePage() : (m_p.narrow ? m_p.narrow() : new QWidget);
    QPointer<QWidget> old = m_page;
    m_page = next;
    m_lay->addWidget(next);
    if (old) {
        // Detached at once (no longer found among the screen's children) and deleted later: the old page
        // may hold the control whose signal got us here.
        m_lay->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Last, when the old page is detached: a search by object name from the callback then finds
    // the new widgets.
    if (m_p.built)
        m_p.built();
}

QWidget *AuthLayout::_widePage()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *row = new WideRow;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    auto *left = new QWidget;
    auto *l = new QVBoxLayout(left);
    l->setContentsMargins(48, 32, 32, 32);
    l->setSpacing(0);
    l->addWidget(new ZomlyLogo(42, true), 0, Qt::AlignLeft | Qt::AlignTop);
    l->addWidget(new AuthShowcase, 1);
    h->addWidget(left, 1);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("panelColumn"));
    // A form of up to 396 plus the two side margins of 52 makes 500, the fixed width of the panel.
    column->setMaximumWidth(396 + 2 * 52);
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(52, 40, 52, 40);
    c->setSpacing(0);
    if (m_p.back) {
        c->addWidget(new BackLink, 0, Qt::AlignLeft);
        c->addSpacing(12);
    }
    // Points m_title at the new label, so setTitle no longer writes to the page being replaced.
    m_title = new SafeText(m_p.title, ZomlyTheme::display(26, pal.text));
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setWordWrap(true);
    c->addWidget(m_title);
    c->addSpacing(8);
    m_subtitle = new SafeText(m_p.subtitle, ZomlyTheme::body(15, 400, pal.muted));
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    c->addWidget(m_subtitle);
    c->addSpacing(26);
    if (m_p.form)
        c->addWidget(m_p.form());

    // The stretches above and below centre a short form vertically; when the form is taller than
    // the view they shrink to nothing and the area scrolls.
    auto *holder = new QWidget;
    auto *v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->addStretch(1);
    v->addWidget(column);
    v->addStretch(1);
    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(holder);
    // Must follow setWidget, as in scrolling, or the holder's own fill would cover the panel's
    // translucent one.
    scroll->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);

    auto *panel = new AuthPanel(scroll);
    panel->setObjectName(QStringLiteral("panel"));
    row->panel = panel;
    h->addWidget(panel);
    return new GlowBackground(row);
}

AuthLayout *AuthLayout::fill(QWidget *screen, Params p)
{
    // The screen must not have a layout yet, since a widget takes only one. The new AuthLayout is
    // a child of the screen, which deletes it.
    auto *lay = new QVBoxLayout(screen);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *layout = new AuthLayout(std::move(p), screen);
    lay->addWidget(layout);
    return layout;
}

QVBoxLayout *AuthLayout::formColumn(QWidget *form)
{
    auto *col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 28);
    col->setSpacing(12);
    return col;
}

SafeText *AuthLayout::passwordRule(const QWidget *context)
{
    // Text and colour are fixed at this moment, so call it from a page builder to have them follow
    // a change of language or theme.
    return new SafeText(I18n::t(QStringLiteral("Pelo menos 8 caracteres, com letras e números.")),
                        ZomlyTheme::body(12.5, 400, ZomlyPalette::of(context).dim));
}

const Gradient &AuthLayout::buttonGradient()
{
    static const Gradient g{{{0.0, QColor(0xFF, 0x2D, 0x3D)}, {0.55, QColor(0xFF, 0x7A, 0x1A)}, {1.0, QColor(0xFF, 0xC2, 0x4A)}}};
    return g;
}

QWidget *AuthLayout::scrolling(QWidget *column, int maxWidth)
{
    // A widget held below the width of its layout cell is centred in it: a limit of 420 in a view
    // of 600 leaves 90 on each side.
    column->setMaximumWidth(maxWidth);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(column);
    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(holder);
    // After setWidget, which turns the fill on: the page's background shows through.
    holder->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget *AuthLayout::titledPage(const QString &title, QWidget *body)
{
    auto *language = new LanguageButton(true);
    language->setObjectName(QStringLiteral("language"));
    return new PageFrame({.title = title, .actions = {language}, .body = body});
}

QPushButton *AuthLayout::textButton(const QString &text, const QColor &color, double size, int weight)
{
    auto *b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(ZomlyTheme::font(size, weight));
    QColor off = color;
    off.setAlphaF(0.5f);
    // HexArgb keeps the alpha, which the plain colour name would drop: an opaque red at half alpha
    // becomes #80ff0000.
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:6px 4px;background:transparent;color:%1;}"
                                    "QPushButton:disabled{color:%2;}")
                         .arg(color.name(QColor::HexArgb), off.name(QColor::HexArgb)));
    return b;
}
