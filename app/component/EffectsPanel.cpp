/*
 * Builds the sheet of live effects: a row of controls above a dark card that holds a tab bar and
 * one page. An edit of the effect, beauty, make-up, filter, sticker or framing goes through
 * change(), which alters the shared look or the camera state, redraws the widgets from it and then
 * tells the owner, at once or, for sliders, after a short timer. Tiles capture their drawn state
 * by value, so a new state means new tiles; the control row and the effects header are kept while
 * their key strings stay the same. Since a callback can replace the very view that runs it,
 * callbacks are mostly called through copies and old widgets go by deleteLater(). finish() closes
 * the cycle: it sends what is pending, ends a comparison and saves, and from then on redraw() does
 * nothing.
 */
#include "component/EffectsPanel.h"

#include "Navigator.h"
#include "component/FxVideo.h"
#include "component/Popups.h"
#include "component/StickerArt.h"
#include "component/Ui/IconView.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/LiveEffects.h"
#include "util/LiveFilters.h"
#include "util/LiveLook.h"
#include "util/LiveMedia.h"
#include "util/LiveStickers.h"
#include "util/ZomlyTheme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

// A continuous slider from 0 to 1 on a dark bar, with the value in percent at its right.
class _FxSlider : public QWidget
{
public:
    // The value is stored as given; paintEvent() and percent() clamp it when it is shown.
    _FxSlider(double value, std::function<void(double)> onMove, QWidget *parent = nullptr)
        : QWidget(parent), m_value(value), m_onMove(std::move(onMove))
    {
        setObjectName(QStringLiteral("fxSlider"));
        setFixedHeight(44);
        setMinimumWidth(120);
        setCursor(Qt::PointingHandCursor);
    }
    double value() const { return m_value; }
    // Stays silent: m_onMove is not called. A drag runs change(), redraw() and buildControls(),
    // which pushes the value back through here, so a callback at this point would loop.
    void setValue(double v)
    {
        m_value = v;
        update();
    }
    void setOnMove(std::function<void(double)> f) { m_onMove = std::move(f); }
    QString shownText() const { return EffectsPanel::percent(m_value); }
    // Leaves 20 px at the left and 64 px at the right for the number. At a width of 300 the track
    // runs from 20 to 236 and the text gets 244 to 292. The floor of 10 keeps the width above
    // zero, because move() divides by it.
    QRectF track() const { return QRectF(20, height() / 2.0 - 2, std::max(10, width() - 84), 4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 130));
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        const QRectF t = track();
        // Keeps the filled part and the knob on the track when the stored value lies outside 0 to
        // 1.
        const double v = std::clamp(m_value, 0.0, 1.0);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(t, 2, 2);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(t.left(), t.top(), t.width() * v, t.height()), 2, 2);
        p.drawEllipse(QPointF(t.left() + t.width() * v, t.center().y()), 8, 8);
        p.setPen(Qt::white);
        p.setFont(ZomlyTheme::font(13, 700));
        p.drawText(QRectF(t.right() + 8, 0, width() - t.right() - 16, height()), Qt::AlignVCenter | Qt::AlignRight, shownText());
    }
    void mousePressEvent(QMouseEvent *e) override { move(e->position().x()); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (e->buttons() & Qt::LeftButton)
            move(e->position().x());
    }

private:
    // Turns a widget x into a value. At a width of 300 the track is 216 wide from 20, so x = 128
    // gives 108 / 216 = 0.5. A drag past either end sticks at 0 or 1.
    void move(double x)
    {
        const QRectF t = track();
        m_value = std::clamp((x - t.left()) / t.width(), 0.0, 1.0);
        update();
        // The callback reaches redraw(), which may replace the row this slider sits in. The old
        // row is removed with deleteLater(), so this object lives until the mouse event has
        // returned.
        if (m_onMove)
            m_onMove(m_value);
    }
    double m_value;
    std::function<void(double)> m_onMove;
};

namespace {

// White at part opacity, so that secondary text and tile backgrounds take on the tone of whatever
// lies behind them.
const QColor dim(255, 255, 255, 150);
const QColor faint(255, 255, 255, 30);
const QColor pink(0xFF, 0x3D, 0x7F);

// The order here is the order of the chips after "looks". The ids are also the keys into the
// look's parts and into the palettes, so a new one has to be known there as well.
const QStringList &chipParts()
{
    static const QStringList ids{"lip", "blush", "flush", "shadow", "liner", "lash", "iris", "brow", "contour", "highlight", "freckles"};
    return ids;
}

// Each id is a key of the look's beauty map and needs an entry in the icon table of beautyPage();
// without one its tile gets an empty ligature.
const QStringList &beautyAvailable()
{
    static const QStringList ids{"smooth", "whiten", "sharpen"};
    return ids;
}

// Looks up the Portuguese source text and hands it to the translation. An unknown id ends up as an
// empty text. The table holds UTF-8 bytes, which matters for the accent in "Câmera".
QString tabLabel(const QString &id)
{
    static const QHash<QString, const char *> labels{{"effects", "Efeitos"}, {"beauty", "Beleza"},     {"makeup", "Maquiagem"},
                                                     {"filters", "Filtros"}, {"stickers", "Figurinhas"}, {"camera", "Câmera"}};
    return I18n::t(QString::fromUtf8(labels.value(id, "")));
}

// The icon font turns the ligature's name into one glyph, so this is plain text drawing. It leaves
// the painter with the icon font and the colour set; code that draws text afterwards has to set
// its own, as effectTile() does.
void paintGlyph(QPainter &p, const QRectF &box, const QString &ligature, double size, const QColor &c)
{
    QFont f = Icons::font(size);
    p.setFont(f);
    p.setPen(c);
    p.drawText(box, Qt::AlignCenter, ligature);
}

// An icon of the icon font, by its ligature name, as a child view.
QWidget *glyph(const QString &ligature, double size, const QColor &c = Qt::white)
{
    auto *v = new IconView(ligature, size, c);
    v->setFixedSize(int(size), int(size));
    // Clicks pass through to the tile underneath, which owns the tap.
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    return v;
}

// An emoji as a child view.
QWidget *emoji(const QString &text, double size)
{
    auto *l = new QLabel(text);
    l->setFont(ZomlyTheme::font(size));
    l->setAlignment(Qt::AlignCenter);
    // The box is half as large again as the font size, so the glyph is not cut: size 26 gives 39
    // by 39.
    l->setFixedSize(int(size * 1.5), int(size * 1.5));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setStyleSheet(QStringLiteral("background:transparent;color:white;"));
    return l;
}

QWidget *noEntry() { return glyph(QStringLiteral("block"), 26); }

QString elided(const QString &text, const QFont &f, double w) { return QFontMetricsF(f).elidedText(text, Qt::ElideRight, w); }

} // namespace

// Shared by all tap views and read at the moment of the press, so a new value counts from the next
// press on.
int _FxTap::longPressMs = 500;

// A view made of callbacks: the owner supplies painting, tap, long press, press and release, and
// an absent one is skipped. Once onPress has run, onRelease follows by one of three ways: the
// mouse release, cancel() or the destructor.
_FxTap::_FxTap(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    // An invalid size, such as the QSize() that cameraPage() passes, leaves the size to the
    // layout.
    if (m_p.size.isValid())
        setFixedSize(m_p.size);
    setCursor(Qt::PointingHandCursor);
    // Lets the view be reached with Tab, which keyPressEvent() needs to act as a tap.
    setFocusPolicy(Qt::StrongFocus);
    if (!m_p.tooltip.isEmpty())
        setToolTip(m_p.tooltip);
    m_hold.setSingleShot(true);
    // Fires while the button is still down. The callback is copied first because it can redraw the
    // panel and retire this view, as the long press on an effect tile does.
    connect(&m_hold, &QTimer::timeout, this, [this] {
        if (!m_down || !m_p.onLongPress)
            return;
        m_held = true;
        // The press is spent: the release that follows taps nothing.
        auto f = m_p.onLongPress;
        f();
    });
}

// A view destroyed while held still lets go, so what onPress began, such as a comparison, does not
// stay on.
_FxTap::~_FxTap()
{
    if (m_down && m_p.onRelease)
        m_p.onRelease();
}

void _FxTap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_p.paint)
        m_p.paint(p, rect());
    Ui::paintFocusRing(p, this, rect(), 12);
}

// m_down is set before onPress runs: should the callback hide this view, cancel() finds the press
// and can send its release. m_held starts false again, so an earlier long press does not swallow
// this tap.
void _FxTap::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    e->accept();
    m_down = true;
    m_held = false;
    // Without a long-press callback the timer stays off, m_held stays false and a slow press still
    // counts as a tap.
    if (m_p.onLongPress)
        m_hold.start(longPressMs);
    if (m_p.onPress) {
        auto f = m_p.onPress;
        f();
    }
}

void _FxTap::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_down)
        return QWidget::mouseReleaseEvent(e);
    e->accept();
    // Cleared before the callbacks run. If one of them hides this view, hideEvent() calls
    // cancel(), which then finds no press and does not release a second time.
    m_down = false;
    m_hold.stop();
    // Copies: a tap may redraw the panel and drop this view.
    const auto release = m_p.onRelease;
    const auto tap = m_p.onTap;
    // Dragging out of the view before letting go is the way to give up a tap; onRelease runs in
    // either case.
    const bool inside = rect().contains(e->position().toPoint());
    const bool held = m_held;
    // onRelease may delete this view. The guard then stops the tap, although the copied callback
    // itself would still be valid.
    QPointer<_FxTap> self(this);
    if (release)
        release();
    if (self && inside && !held && tap)
        tap();
}

// Keys go straight to onTap, without onPress or onRelease. A view that has just those two, such as
// the compare button, passes the key on to the base class.
void _FxTap::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && m_p.onTap) {
        const auto tap = m_p.onTap;
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

// swap() hides an old page before it schedules the deletion, so a button held there lets go at
// that point instead of waiting for a release that may not arrive.
void _FxTap::hideEvent(QHideEvent *e)
{
    cancel();
    QWidget::hideEvent(e);
}

// A right click does the same as a long press, without the wait. Views without a long press leave
// the event to the base class.
void _FxTap::contextMenuEvent(QContextMenuEvent *e)
{
    if (!m_p.onLongPress)
        return QWidget::contextMenuEvent(e);
    e->accept();
    const auto f = m_p.onLongPress;
    f();
}

// Ends a press without a tap. m_down goes first, so a callback that hides the view again cannot
// cause a second release.
void _FxTap::cancel()
{
    if (!m_down)
        return;
    m_down = false;
    m_hold.stop();
    if (m_p.onRelease) {
        const auto f = m_p.onRelease;
        f();
    }
}

_BrowShapePainter::_BrowShapePainter(const QString &shape, QSize canvas, QWidget *parent) : QWidget(parent), m_shape(shape)
{
    setFixedSize(canvas);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// An unchanged shape costs no repaint.
void _BrowShapePainter::setShape(const QString &shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    update();
}

// One quadratic curve from the lower left to the right; the shape moves the control point and the
// end. On a 40 by 20 canvas the default curve starts at (3.2, 14), bends towards (22, 1) and ends
// at (36.8, 11). "thick" keeps that curve and just takes a wider pen, and an unknown shape is
// drawn as the default.
void _BrowShapePainter::paint(QPainter &p, const QString &shape, const QSizeF &size)
{
    const double w = size.width(), h = size.height();
    QPointF control(0.55 * w, 0.05 * h);
    double endY = 0.55 * h;
    if (shape == u"straight") {
        control = {0.5 * w, 0.5 * h};
        endY = 0.45 * h;
    } else if (shape == u"arch") {
        // The control point lies above the canvas, but the curve does not reach it: halfway along
        // it is at 0.2 of the height, so the arch stays inside.
        control = {0.62 * w, -0.25 * h};
        endY = 0.6 * h;
    }
    QPainterPath path(QPointF(0.08 * w, 0.7 * h));
    path.quadTo(control, QPointF(0.92 * w, endY));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, shape == u"thick" ? 6 : 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

void _BrowShapePainter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, m_shape, size());
}

// Shows the panel as a sheet and resumes once the sheet has closed. The panel keeps fx and
// publisher as bare pointers, so both have to live at least as long as the sheet.
QCoro::Task<void> EffectsPanel::open(QWidget *context, LiveFxState *fx, LivePublisher *publisher, std::function<void()> onChanged)
{
    auto *panel = new EffectsPanel(fx, publisher, std::move(onChanged));
    // The sheet may have destroyed the panel by the time the wait is over, so it is reached again
    // through a guarded pointer.
    QPointer<EffectsPanel> alive(panel);
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav) {
        // No parent has taken the panel yet, so it is deleted by hand. Its destructor still runs
        // finish().
        delete panel;
        co_return;
    }
    // Transparent, undimmed and as tall as its content: the camera preview stays in full view.
    auto *frame = new SheetFrame(panel, QColor(Qt::transparent));
    frame->setProperty("clearBackdrop", true);
    auto shown = nav->showPopup(frame, PopupKind::sheet, true, 1.0);
    co_await std::move(shown);
    // The sheet drops the panel as it closes; finishing twice does nothing.
    if (alive)
        alive->finish();
}

// Puts up the fixed frame of control row, card, tab bar and page with empty widgets, then lets
// redraw() fill it. The empty widgets are needed: buildControls() replaces an item that already
// sits in the layout, and swap() takes the old one out before it inserts the new one.
EffectsPanel::EffectsPanel(LiveFxState *fx, LivePublisher *publisher, std::function<void()> onChanged, LiveLook *look,
                           Hooks hooks, QWidget *parent)
    : UiView(parent), m_fx(fx), m_publisher(publisher), m_onChanged(std::move(onChanged)), m_look(look), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("effectsPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    // One shot of 16 ms, about one frame at 60 Hz. It gathers the moves of a slider into a single
    // send.
    m_frame.setSingleShot(true);
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, [this] { flush(); });
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_controls = new QWidget;
    m_column->addWidget(m_controls);
    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("fxCard"));
    m_cardColumn = new QVBoxLayout(m_card);
    m_cardColumn->setContentsMargins(0, 10, 0, 12);
    m_cardColumn->setSpacing(6);
    m_tabs = new QWidget;
    m_page = new QWidget;
    m_cardColumn->addWidget(m_tabs);
    m_cardColumn->addWidget(m_page);
    m_column->addWidget(m_card);
    redraw();
}

EffectsPanel::~EffectsPanel()
{
    // Has to come before the children are deleted. It ends the comparison, so when a held compare
    // button lets go in its destructor, setCompare(false) finds nothing to change and returns.
    finish();
    // The controls go while the state they call back into is still whole (a held button lets go).
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

// The look passed in, or else the shared one. It comes back writable even from this const method,
// and the handlers fetch it anew each time instead of keeping a reference.
LiveLook &EffectsPanel::look() const { return m_look ? *m_look : LiveLook::instance(); }

// Without a publisher this is false, which leaves the short list of tabs and hides the compare
// button and the filter strength.
bool EffectsPanel::baked() const { return m_publisher && m_publisher->baked; }

// The order is that of the tab bar, and the first entry is the tab shown until one is chosen:
// "effects" with a baked publisher, otherwise "filters".
QStringList EffectsPanel::tabs() const
{
    if (baked())
        return {"effects", "beauty", "makeup", "filters", "stickers", "camera"};
    return {"filters", "camera"};
}

QString EffectsPanel::tab() const { return m_tab.isEmpty() ? tabs().first() : m_tab; }

// Expects an id from tabs(); buildPage() draws the camera page for an id it does not know. Nothing
// is sent, since the look stays as it is.
void EffectsPanel::setTab(const QString &tab)
{
    m_tab = tab;
    redraw();
}

// Fixed heights keep the card from jumping as a page's content changes; 0 means the page takes its
// natural height. The make-up page needs 44 for the chips, 4 of spacing and 88 for a tile row with
// its scroll bar, 136 in all, and gets 138. A single row needs 92 with its top margin and gets 98.
int EffectsPanel::pageHeight(const QString &tab)
{
    if (tab == u"effects")
        return 214;
    if (tab == u"makeup")
        return 138;
    if (tab == u"camera")
        return 0;
    return 98;
}

// A whole number without the percent sign, halves rounded up: 0.125 gives 12.5, plus 0.5 is 13, so
// "13". Values outside the range show as 0 or 100.
QString EffectsPanel::percent(double v)
{
    return QString::number(qint64(std::floor(std::clamp(v, 0.0, 1.0) * 100 + 0.5)));
}

// Exact comparison works here because the "auto" tile writes these very numbers. A missing key
// counts as 0, and keys that the automatic set does not name are not looked at.
bool EffectsPanel::isAuto() const
{
    const QMap<QString, double> a = LiveLook::autoBeauty();
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (look().beauty.value(it.key(), 0.0) != it.value())
            return false;
    return true;
}

// The way an edit takes: alter the state, redraw from it, then send. The redraw has to follow the
// mutation because the widgets read the new state. With `continuous` the send is left to the
// timer, otherwise it happens before this returns.
void EffectsPanel::change(const std::function<void()> &mutation, bool continuous)
{
    mutation();
    redraw();
    if (continuous) {
        // A slider moves many times a frame: the look changes at once, the send waits for the frame.
        m_pending = true;
        // A running timer is not restarted, or a steady drag would put the send off until it
        // stopped. Moves at 0, 5 and 10 ms thus share the send at about 16 ms.
        if (!m_frame.isActive())
            m_frame.start();
        return;
    }
    // A tap sends at once, and that send also covers a slider move still waiting, so the timer
    // would just repeat it.
    m_frame.stop();
    m_pending = false;
    sendNow();
}

// Runs a copy, so the function outlives a callback that destroys the panel. For the same reason
// the callers touch no member after this call.
void EffectsPanel::sendNow()
{
    if (m_onChanged) {
        const auto f = m_onChanged;
        f();
    }
}

// Reached from the timer and from finish(). With nothing pending it sends nothing, so a call too
// many does no harm.
void EffectsPanel::flush()
{
    m_frame.stop();
    if (!m_pending)
        return;
    m_pending = false;
    sendNow();
}

// Turns the comparison on or off, and a repeated value is ignored. m_comparing changes before the
// redraw because the compare button reads it while painting.
void EffectsPanel::setCompare(bool on)
{
    if (on == m_comparing)
        return;
    m_comparing = on;
    redraw();
    // A compare hook takes the place of the look's own comparison. The look's version is a task
    // that nobody waits for here, hence detach().
    if (m_hooks.compare)
        m_hooks.compare(on);
    else
        detach(look().compare(on));
}

// Runs once, whether open() or the destructor comes first. The last slider value is sent first,
// then the comparison ends, and the save comes last.
void EffectsPanel::finish()
{
    if (m_finished)
        return;
    // Set before anything else, so that callbacks run below cannot rebuild the widgets: redraw()
    // returns at once from here on.
    m_finished = true;
    flush();
    m_searchField = nullptr;
    m_search.clear();
    if (m_comparing) {
        m_comparing = false;
        if (m_hooks.compare)
            m_hooks.compare(false);
        else
            detach(look().compare(false));
    }
    if (m_hooks.save)
        m_hooks.save();
    else
        detach(look().save());
}

// Puts back just what the open tab edits. The tab is read before the change and captured, so the
// choice rests on what was open at the tap. On the filters tab the filter goes to "none" and its
// strength stays as it was.
void EffectsPanel::reset()
{
    const QString t = tab();
    change([this, t] {
        LiveLook &l = look();
        if (t == u"effects")
            l.applyEffect(QStringLiteral("none"));
        else if (t == u"beauty")
            l.resetBeauty();
        else if (t == u"makeup")
            l.applyLook(QStringLiteral("none"));
        else if (t == u"filters")
            l.filter = QStringLiteral("none");
        else if (t == u"stickers")
            l.sticker = QStringLiteral("none");
        else if (t == u"camera") {
            // The panel can run without a camera state or a publisher, so each is checked on its
            // own. The zoom is a task that runs on after the tap has returned.
            if (m_fx)
                m_fx->fit = QStringLiteral("cover");
            if (m_publisher)
                detach(m_publisher->setZoom(1.0));
        }
    });
}

void EffectsPanel::_rebuild() { redraw(); }

// The panel paints the card's background, not the card, which leaves the strip around the control
// row transparent.
void EffectsPanel::paintEvent(QPaintEvent *)
{
    if (!m_card)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = m_card->geometry();
    QPainterPath path;
    // The shape reaches 24 px below the card, which is more than the corner radius of 20. The
    // lower corners fall outside the panel, so the card looks rounded at the top and straight at
    // the bottom.
    path.addRoundedRect(r.adjusted(0, 0, 0, 24), 20, 20);
    p.fillPath(path, QColor(0x12, 0x0C, 0x16, 230));
}

// Puts `next` in the place of the widget in `slot` and updates the slot. The index has to match
// the card's layout: the tab bar is 0 and the page is 1.
void EffectsPanel::swap(QWidget *&slot, QWidget *next, QVBoxLayout *into, int index)
{
    QWidget *old = slot;
    slot = next;
    if (old) {
        into->removeWidget(old);
        old->hide();
        // Not deleted directly, because this often runs inside a tap handler of one of the old
        // widget's own children.
        old->deleteLater();
    }
    into->insertWidget(index, next);
    next->show();
}

// Brings the widgets in line with the state. The tab bar and the page are new each time, while the
// control row may be kept. Scroll positions survive in m_scroll, and the search field through
// effectsHeader().
void EffectsPanel::redraw()
{
    if (m_finished)
        return;
    buildControls();
    buildTabs();
    buildPage();
    update();
}

// Keeps or replaces the row with the slider and the compare button. A key names what the row
// edits: with "smooth" open on the beauty tab and the compare button showing, it is
// "beauty|smooth|c". While the key holds, just the value is pushed in, so a slider being dragged
// is not replaced under the pointer.
void EffectsPanel::buildControls()
{
    const QString t = tab();
    const LiveLook &l = look();
    // Comparing needs a baked publisher and something in the look to take away.
    const bool compare = baked() && l.any();
    // What the slider edits; the slider itself stays while only its value moves.
    QString what;
    // The saved state belongs to the key because the bookmark button captures it when it is made;
    // toggling it has to give a new row. The conditions in this chain must match those in
    // sliderFor(), or a kept row would show the wrong slider or none.
    if (t == u"effects" && l.effect != u"none")
        what = QStringLiteral("effect|") + (l.saved.contains(l.effect) ? QStringLiteral("saved") : QString());
    else if (t == u"beauty")
        what = QStringLiteral("beauty|") + m_beautyKey;
    else if (t == u"makeup" && m_makeupPart == u"looks" && l.anyMakeup())
        what = QStringLiteral("makeup");
    else if (t == u"makeup" && m_makeupPart != u"looks" && l.parts.value(m_makeupPart).index >= 0)
        what = QStringLiteral("part|") + m_makeupPart;
    else if (t == u"filters" && l.filter != u"none" && baked())
        what = QStringLiteral("filter");
    const QString key = what + QStringLiteral("|") + (compare ? QStringLiteral("c") : QString());
    // The empty widget from the constructor has no layout, which marks it as not built yet.
    if (key == m_controlsKey && m_controls->layout()) {
        // Reads the value from the same field that the slider's callback in sliderFor() writes. A
        // new kind of slider needs a branch in both places.
        if (m_slider) {
            double v = 0;
            if (what.startsWith(u"effect") || what == u"makeup")
                v = l.makeupAmount;
            else if (what.startsWith(u"beauty"))
                v = l.beauty.value(m_beautyKey, 0.0);
            else if (what.startsWith(u"part"))
                v = l.parts.value(m_makeupPart).amount;
            else if (what == u"filter")
                v = l.filterAmount;
            m_slider->setValue(v);
        }
        // The button reads m_comparing as it paints, so a repaint is enough to show it pressed or
        // not.
        if (QWidget *c = m_controls->findChild<QWidget *>(QStringLiteral("fxCompare")))
            c->update();
        return;
    }
    m_controlsKey = key;
    auto *controls = new QWidget;
    controls->setObjectName(QStringLiteral("fxControls"));
    auto *rowLayout = new QHBoxLayout(controls);
    rowLayout->setContentsMargins(12, 0, 12, 0);
    rowLayout->setSpacing(8);
    // The old slider leaves with the old row. Cleared here, the pointer stays null if sliderFor()
    // makes no slider, and intensity() sets it if it does.
    m_slider = nullptr;
    QWidget *slider = sliderFor();
    if (slider) {
        rowLayout->addWidget(slider, 1);
    } else {
        // As high as the slider, so the card below does not move when there is nothing to adjust,
        // and stretched so that the compare button stays at the right.
        auto *space = new QWidget;
        space->setFixedHeight(44);
        rowLayout->addWidget(space, 1);
    }
    if (compare) {
        // Works while held: pressing starts the comparison, and letting go ends it. It has no
        // onTap.
        auto *b = new _FxTap({.size = {44, 44},
                              .paint =
                                  [this](QPainter &p, const QRectF &box) {
                                      p.setPen(Qt::NoPen);
                                      p.setBrush(m_comparing ? QColor(Qt::white) : QColor(0, 0, 0, 130));
                                      p.drawEllipse(box);
                                      paintGlyph(p, box, QStringLiteral("compare"), 22, m_comparing ? QColor(0x12, 0x0C, 0x16) : QColor(Qt::white));
                                  },
                              .onPress = [this] { setCompare(true); },
                              .onRelease = [this] { setCompare(false); },
                              .tooltip = I18n::t(QStringLiteral("Segure para comparar"))});
        b->setObjectName(QStringLiteral("fxCompare"));
        rowLayout->addWidget(b);
    }
    QWidget *old = m_controls;
    m_controls = controls;
    // replaceWidget() hands back the layout item of the old widget, which the caller has to
    // delete. The widget itself is a separate matter and goes with deleteLater().
    delete m_column->replaceWidget(old, controls);
    old->hide();
    old->deleteLater();
    controls->show();
}

// Makes the slider for the open tab, or returns null when it has nothing to adjust: no effect, no
// make-up, a part without a colour, no filter. The callbacks fetch the look when they run and mark
// their change as continuous, so a drag sends at most about once a frame.
QWidget *EffectsPanel::sliderFor()
{
    const QString t = tab();
    LiveLook &l = look();
    if (t == u"effects") {
        if (l.effect == u"none")
            return nullptr;
        auto *w = new QWidget;
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        const bool saved = l.saved.contains(l.effect);
        auto *mark = new _FxTap({.size = {44, 44},
                                 .paint =
                                     [saved](QPainter &p, const QRectF &box) {
                                         p.setPen(Qt::NoPen);
                                         p.setBrush(QColor(0, 0, 0, 130));
                                         p.drawEllipse(box);
                                         paintGlyph(p, box, saved ? QStringLiteral("bookmark") : QStringLiteral("bookmark_border"), 22, Qt::white);
                                     },
                                 .onTap =
                                     [this] {
                                         look().toggleSaved(look().effect);
                                         // Saving an effect does not alter the picture, so this
                                         // redraws without going through change() and the owner is
                                         // not told.
                                         redraw();
                                     }});
        mark->setObjectName(QStringLiteral("fxBookmark"));
        mark->setProperty("saved", saved);
        h->addWidget(mark);
        // An effect and a make-up look share one strength, makeupAmount, so moving this slider
        // also moves the one on the "looks" page.
        h->addWidget(intensity(l.makeupAmount, [this](double v) { change([this, v] { look().makeupAmount = v; }, true); }), 1);
        return w;
    }
    if (t == u"beauty") {
        // Captured by value: the slider goes on editing the key it was made for. Another key
        // changes the control key and brings a new slider.
        const QString k = m_beautyKey;
        return intensity(l.beauty.value(k, 0.0), [this, k](double v) { change([this, k, v] { look().beauty[k] = v; }, true); });
    }
    if (t == u"makeup") {
        if (m_makeupPart == u"looks")
            return l.anyMakeup() ? intensity(l.makeupAmount, [this](double v) { change([this, v] { look().makeupAmount = v; }, true); })
                                 : nullptr;
        const QString part = m_makeupPart;
        const MakeupPair pair = l.parts.value(part);
        // A negative index means that no colour is chosen, so there is no strength to set.
        if (pair.index < 0)
            return nullptr;
        return intensity(pair.amount, [this, part](double v) {
            // The index is read again at each move, so just the strength changes and the colour
            // stays the one chosen at that moment.
            change([this, part, v] { look().setPart(part, look().parts.value(part).index, v); }, true);
        });
    }
    if (t == u"filters" && l.filter != u"none" && baked())
        return intensity(l.filterAmount, [this](double v) { change([this, v] { look().filterAmount = v; }, true); });
    return nullptr;
}

// Remembers the slider in m_slider, which is how buildControls() later gives it a new value
// without rebuilding the row.
QWidget *EffectsPanel::intensity(double value, std::function<void(double)> onMove)
{
    auto *s = new _FxSlider(value, std::move(onMove));
    m_slider = s;
    return s;
}

void EffectsPanel::buildTabs()
{
    const QString current = tab();
    auto *bar = new QWidget;
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(4);
    auto *strip = new QWidget;
    auto *sh = new QHBoxLayout(strip);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(4);
    for (const QString &id : tabs()) {
        const QString label = tabLabel(id);
        const bool on = id == current;
        const QFont f = ZomlyTheme::font(14, on ? 800 : 500);
        // Measured with the font it is drawn in, since the chosen tab is bolder and wider. A label
        // of 60 px gives a tab of 84.
        const int w = int(QFontMetricsF(f).horizontalAdvance(label)) + 24;
        auto *t = new _FxTap({.size = {w, 34},
                              .paint =
                                  [label, on, f](QPainter &p, const QRectF &box) {
                                      p.setFont(f);
                                      p.setPen(on ? QColor(Qt::white) : dim);
                                      p.drawText(box.adjusted(0, 0, 0, -6), Qt::AlignCenter, label);
                                      if (on) {
                                          p.setPen(Qt::NoPen);
                                          p.setBrush(Qt::white);
                                          p.drawRoundedRect(QRectF(box.center().x() - 9, box.bottom() - 4, 18, 3), 1.5, 1.5);
                                      }
                                  },
                              .onTap = [this, id] { setTab(id); }});
        t->setObjectName(QStringLiteral("tab_") + id);
        sh->addWidget(t);
    }
    sh->addStretch(1);
    // The strip takes the free width and scrolls inside it, so the reset button stays in sight at
    // the right.
    h->addWidget(scrollRow(strip, QStringLiteral("tabs")), 1);
    auto *r = new _FxTap({.size = {34, 34},
                          .paint = [](QPainter &p, const QRectF &box) { paintGlyph(p, box, QStringLiteral("restart_alt"), 22, Qt::white); },
                          .onTap = [this] { reset(); },
                          .tooltip = I18n::t(QStringLiteral("Redefinir"))});
    r->setObjectName(QStringLiteral("fxReset"));
    h->addWidget(r);
    swap(m_tabs, bar, m_cardColumn, 0);
}

// Wraps a filled strip so that it scrolls sideways and keeps its position across rebuilds. `key`
// names the stored position, so two strips with one key would share it. The content has to be
// complete on entry, because its size hint is read here.
QWidget *EffectsPanel::scrollRow(QWidget *content, const QString &key)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("row_") + key);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
    Ui::styleScroll(area);
    // The extra 8 px are room for the horizontal scroll bar, which would otherwise cover the lower
    // edge of the tiles.
    area->setMinimumHeight(content->sizeHint().height() + 8);
    QScrollBar *bar = area->horizontalScrollBar();
    const int was = m_scroll.value(key, 0);
    // A fresh scroll bar has no range yet and would clamp the old position to 0, so it is put back
    // once the layout gives a range. If the effects were scrolled to 240 when a tile was tapped,
    // the new grid starts at 0 and returns to 240.
    QObject::connect(bar, &QScrollBar::rangeChanged, area, [bar, was](int, int) { bar->setValue(was); });
    QObject::connect(bar, &QScrollBar::valueChanged, this, [this, key](int v) { m_scroll[key] = v; });
    return area;
}

QWidget *EffectsPanel::row(const QList<QWidget *> &tiles, const QString &key)
{
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(4);
    for (QWidget *t : tiles)
        h->addWidget(t, 0, Qt::AlignTop);
    // Takes the spare width, so a few tiles stay together at the left instead of spreading out.
    h->addStretch(1);
    return scrollRow(content, key);
}

QWidget *EffectsPanel::rowPage(const QList<QWidget *> &tiles, const QString &key)
{
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 4, 0, 0);
    col->addWidget(row(tiles, key));
    // The page is higher than the row; the stretch holds the row at the top.
    col->addStretch(1);
    return page;
}

// A round tile with a label below. The drawn state is captured by value, so a tile does not follow
// the look; redraw() makes a new one. `icon` may be null, otherwise the tile becomes its parent
// and owner. An empty label, as the colour tiles have, draws no text and sets no tooltip.
QWidget *EffectsPanel::item(const QString &key, const QString &label, QWidget *icon, bool selected, std::function<void()> onTap,
                            bool dot, std::function<void()> onLongPress)
{
    auto *t = new _FxTap({.size = {72, 80},
                          .paint =
                              [label, selected, dot](QPainter &p, const QRectF &box) {
                                  const QRectF c(box.center().x() - 28, 2, 56, 56);
                                  p.setPen(Qt::NoPen);
                                  p.setBrush(faint);
                                  p.drawEllipse(c);
                                  p.setBrush(Qt::NoBrush);
                                  p.setPen(selected ? QPen(Qt::white, 2.5) : QPen(QColor(255, 255, 255, 60), 1));
                                  p.drawEllipse(c.adjusted(1.25, 1.25, -1.25, -1.25));
                                  if (dot) {
                                      p.setPen(Qt::NoPen);
                                      p.setBrush(pink);
                                      p.drawEllipse(QRectF(c.right() - 11, c.top() + 2, 9, 9));
                                  }
                                  if (!label.isEmpty()) {
                                      const QFont f = ZomlyTheme::font(11, selected ? 800 : 500);
                                      p.setFont(f);
                                      p.setPen(selected ? QColor(Qt::white) : dim);
                                      p.drawText(QRectF(0, 62, box.width(), 16), Qt::AlignCenter, elided(label, f, box.width() - 4));
                                  }
                              },
                          .onTap = std::move(onTap),
                          .onLongPress = std::move(onLongPress),
                          .tooltip = label});
    t->setObjectName(QStringLiteral("item_") + key);
    t->setProperty("selected", selected);
    t->setProperty("dot", dot);
    t->setProperty("label", label);
    if (icon) {
        icon->setParent(t);
        // The icon must not take the click, since it covers the middle of the tile that handles
        // it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize s = icon->size();
        // Centres the icon in the circle, whose middle is at (36, 30) of the 72 by 80 tile. A 26
        // px glyph lands at (23, 17).
        icon->move(36 - s.width() / 2, 30 - s.height() / 2);
        icon->show();
    }
    return t;
}

QWidget *EffectsPanel::chip(const QString &key, const QString &label, bool selected, bool dot, std::function<void()> onTap)
{
    const QFont f = ZomlyTheme::font(13, selected ? 700 : 500);
    // 14 px on either side of the text, and 10 more for the dot. A 40 px label with a dot gives
    // 78: the text runs from 14 to 54 and the dot from 58 to 64. The paint code takes off the same
    // amounts, so they have to change together.
    const int w = int(QFontMetricsF(f).horizontalAdvance(label)) + 28 + (dot ? 10 : 0);
    auto *c = new _FxTap({.size = {w, 30},
                          .paint =
                              [label, selected, dot, f](QPainter &p, const QRectF &box) {
                                  p.setPen(Qt::NoPen);
                                  p.setBrush(selected ? QColor(Qt::white) : faint);
                                  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
                                  p.setFont(f);
                                  p.setPen(selected ? QColor(Qt::black) : QColor(255, 255, 255, 220));
                                  const QRectF text(14, 0, box.width() - 28 - (dot ? 10 : 0), box.height());
                                  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, label);
                                  if (dot) {
                                      p.setPen(Qt::NoPen);
                                      p.setBrush(pink);
                                      p.drawEllipse(QRectF(text.right() + 4, box.center().y() - 3, 6, 6));
                                  }
                              },
                          .onTap = std::move(onTap)});
    c->setObjectName(QStringLiteral("chip_") + key);
    c->setProperty("selected", selected);
    c->setProperty("dot", dot);
    return c;
}

// A disc with the colours spread evenly from the upper left to the lower right. The tap view
// serves just for its painting here: it takes neither clicks nor focus.
QWidget *EffectsPanel::swatch(const QList<QColor> &colours, int size)
{
    auto *w = new _FxTap({.size = {size, size}, .paint = [colours](QPainter &p, const QRectF &box) {
                              QLinearGradient g(box.topLeft(), box.bottomRight());
                              // Three colours sit at 0, 0.5 and 1. A single one goes to 0
                              // directly, because the formula would divide by zero.
                              for (qsizetype i = 0; i < colours.size(); ++i)
                                  g.setColorAt(colours.size() == 1 ? 0 : double(i) / double(colours.size() - 1), colours[i]);
                              p.setPen(Qt::NoPen);
                              p.setBrush(g);
                              p.drawEllipse(box.adjusted(1, 1, -1, -1));
                          }});
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

// Shows what a filter does by running it over a small disc of warm and cold tones. The area around
// the disc starts transparent, so the image needs a format with alpha.
QImage EffectsPanel::filterDisc(const QString &filter, int size)
{
    QImage disc(size, size, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    {
        // The block ends the painter before the image is handed on; an image should not be read or
        // copied while a painter is still active on it.
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, size, size);
        g.setColorAt(0, QColor(0xF2, 0xB4, 0x8C));
        g.setColorAt(0.5, QColor(0xFF, 0x7A, 0x6B));
        g.setColorAt(1, QColor(0x5A, 0xA0, 0xE6));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(0, 0, size, size));
    }
    return LiveFilters::apply(filter, disc);
}

void EffectsPanel::buildPage()
{
    const QString t = tab();
    // Asked before the new page is built, since moving the field out of the old page takes its
    // focus away.
    const bool typing = m_searchField && m_searchField->hasFocus();
    QWidget *page = nullptr;
    if (t == u"effects")
        page = effects();
    else if (t == u"beauty")
        page = beautyPage();
    else if (t == u"makeup")
        page = makeupPage();
    else if (t == u"filters")
        page = filtersPage();
    else if (t == u"stickers")
        page = stickersPage();
    else
        page = cameraPage();
    page->setObjectName(QStringLiteral("page_") + t);
    // 0 stands for the natural height, so it must not be set as a fixed one.
    if (const int h = pageHeight(t))
        page->setFixedHeight(h);
    // The header is a child of the effects page and is deleted with it. Dropping the pointers and
    // the key here makes the next visit build a new header instead of using a dead one.
    if (t != u"effects") {
        m_header = nullptr;
        m_headerKey.clear();
        m_searchField = nullptr;
    }
    swap(m_page, page, m_cardColumn, 1);
    // The field moved into the new page: it keeps its caret and gets the focus back.
    if (typing && m_searchField)
        m_searchField->setFocus(Qt::OtherFocusReason);
}

// Builds the grid for one source: the search text, the saved or recent ids, or a category.
// Searching wins over the chosen category, which is kept for when the search closes.
QWidget *EffectsPanel::effects()
{
    LiveLook &l = look();
    LiveEffects::Query q;
    if (m_searching)
        q.query = m_search;
    else if (m_category == u"saved")
        q.ids = l.saved;
    else if (m_category == u"recent")
        q.ids = l.recent;
    else
        q.cat = m_category;
    // A search uses this category whatever was open before, so its results do not depend on
    // m_category.
    if (m_searching)
        q.cat = QStringLiteral("popular");
    const QList<FxEffect> list = LiveEffects::list(q);

    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    QWidget *header = effectsHeader();
    col->addWidget(header);
    // Taking a widget away from its parent hides it, so a header that was kept has to be shown
    // again.
    header->show();
    if (!list.isEmpty()) {
        auto *grid = new QWidget;
        auto *g = new QGridLayout(grid);
        g->setContentsMargins(12, 0, 12, 0);
        g->setHorizontalSpacing(4);
        g->setVerticalSpacing(2);
        // Fills column by column with two rows: preset 5 goes to row 1, column 2. With five
        // presets the columns 0 to 2 are in use, and the stretch below goes to column (5 + 1) / 2
        // = 3, the first free one.
        for (qsizetype i = 0; i < list.size(); ++i)
            g->addWidget(effectTile(list[i]), int(i % 2), int(i / 2), Qt::AlignTop | Qt::AlignLeft);
        g->setColumnStretch(int((list.size() + 1) / 2), 1);
        col->addWidget(scrollRow(grid, QStringLiteral("presets")), 1);
    } else {
        // Stays empty for an ordinary category, which then shows a blank page.
        QString text;
        if (m_searching)
            text = I18n::t(QStringLiteral("Nenhum efeito com esse nome."));
        else if (m_category == u"saved")
            text = I18n::t(QStringLiteral("Toque no marcador em cima de um efeito para salvar."));
        else if (m_category == u"recent")
            text = I18n::t(QStringLiteral("Os efeitos que você usar aparecem aqui."));
        auto *empty = new QLabel(text);
        empty->setObjectName(QStringLiteral("fxEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setFont(ZomlyTheme::font(13));
        empty->setStyleSheet(QStringLiteral("color:rgba(255,255,255,150);background:transparent;"));
        col->addWidget(empty, 1);
    }
    return page;
}

// Returns the bar above the grid, either the one in use or a new one, and the caller has to put it
// into its page. The key is "search", or for instance "bar|popular|some". Which effect is on does
// not matter, just whether there is one, because that lights the "none" button.
QWidget *EffectsPanel::effectsHeader()
{
    const LiveLook &l = look();
    // The bar stays while only the grid changes, so that the search field keeps its focus and caret.
    const QString key = m_searching ? QStringLiteral("search")
                                    : QStringLiteral("bar|%1|%2").arg(m_category, l.effect == u"none" ? "none" : "some");
    if (m_header && key == m_headerKey) {
        // Takes the bar out of the old page, which is about to be deleted together with its
        // children.
        m_header->setParent(nullptr);
        return m_header;
    }
    if (m_header) {
        m_header->hide();
        // Deleted later, because the tap that changed the key often comes from a button in this
        // very bar.
        m_header->deleteLater();
    }
    m_headerKey = key;
    m_searchField = nullptr;
    auto *bar = new QWidget;
    bar->setFixedHeight(48);
    if (m_searching) {
        auto *h = new QHBoxLayout(bar);
        h->setContentsMargins(12, 4, 12, 4);
        h->setSpacing(6);
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("fxSearch"));
        field->setPlaceholderText(I18n::t(QStringLiteral("Buscar efeitos")));
        field->setText(m_search);
        field->setFixedHeight(38);
        field->setFont(ZomlyTheme::font(14));
        field->setStyleSheet(QStringLiteral("QLineEdit{background:rgba(255,255,255,30);color:white;border:none;border-radius:19px;"
                                            "padding-left:34px;padding-right:12px;}"));
        auto *icon = glyph(QStringLiteral("search"), 20, dim);
        icon->setParent(field);
        icon->move(10, 9);
        // textEdited reports typing but not setText(), so filling the field from the stored text
        // causes no redraw. Typing leaves the look alone, hence redraw() and not change().
        connect(field, &QLineEdit::textEdited, this, [this](const QString &text) {
            m_search = text;
            redraw();
        });
        h->addWidget(field, 1);
        auto *close = new _FxTap({.size = {36, 36},
                                  .paint = [](QPainter &p, const QRectF &box) { paintGlyph(p, box, QStringLiteral("close"), 22, Qt::white); },
                                  .onTap =
                                      [this] {
                                          if (m_searchField)
                                              m_searchField->clearFocus();
                                          // Leaving the search also forgets its text. The key is
                                          // no longer "search", so the redraw brings back the
                                          // category bar.
                                          m_searching = false;
                                          m_search.clear();
                                          redraw();
                                      },
                                  .tooltip = I18n::t(QStringLiteral("Fechar"))});
        close->setObjectName(QStringLiteral("fxSearchClose"));
        h->addWidget(close);
        m_searchField = field;
        // At this point the field is not part of the shown page yet, so the focus waits for the
        // next turn of the event loop. With the field as context, the call is dropped if the field
        // is gone by then.
        QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
        m_header = bar;
        return bar;
    }
    auto *strip = new QWidget;
    auto *h = new QHBoxLayout(strip);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(4);
    // `bright` is captured when the button is made. That works because the category and whether an
    // effect is on are both part of the header's key, so a change of either gives new buttons.
    auto iconButton = [](const QString &name, const QString &ligature, bool bright, QString tip, std::function<void()> tap) {
        auto *b = new _FxTap({.size = {36, 36},
                              .paint =
                                  [ligature, bright](QPainter &p, const QRectF &box) {
                                      paintGlyph(p, box, ligature, 22, bright ? QColor(Qt::white) : dim);
                                  },
                              .onTap = std::move(tap),
                              .tooltip = std::move(tip)});
        b->setObjectName(name);
        b->setProperty("bright", bright);
        return b;
    };
    h->addWidget(iconButton(QStringLiteral("fxNone"), QStringLiteral("block"), l.effect == u"none", I18n::t(QStringLiteral("Nenhum")),
                            [this] { change([this] { look().applyEffect(QStringLiteral("none")); }); }));
    h->addWidget(iconButton(QStringLiteral("fxSearchButton"), QStringLiteral("search"), false, I18n::t(QStringLiteral("Buscar efeitos")), [this] {
        // m_category stays untouched, so closing the search returns to the category shown before.
        m_searching = true;
        redraw();
    }));
    h->addWidget(iconButton(QStringLiteral("fxSaved"), QStringLiteral("bookmark"), m_category == u"saved", I18n::t(QStringLiteral("Salvos")), [this] {
        m_category = QStringLiteral("saved");
        redraw();
    }));
    h->addWidget(iconButton(QStringLiteral("fxRecent"), QStringLiteral("history"), m_category == u"recent", I18n::t(QStringLiteral("Recentes")),
                            [this] {
                                m_category = QStringLiteral("recent");
                                redraw();
                            }));
    auto *divider = new QWidget;
    divider->setFixedSize(1, 22);
    divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,60);"));
    h->addWidget(divider);
    // These ids go to the query as categories, unlike "saved" and "recent", which effects() turns
    // into lists of ids.
    for (const QString &cat : {QStringLiteral("popular"), QStringLiteral("new"), QStringLiteral("beauty"), QStringLiteral("vibe"), QStringLiteral("fun")}) {
        const QString label = LiveEffects::catLabel(cat);
        const bool on = m_category == cat;
        const QFont f = ZomlyTheme::font(13, on ? 800 : 500);
        auto *c = new _FxTap({.size = {int(QFontMetricsF(f).horizontalAdvance(label)) + 18, 36},
                              .paint =
                                  [label, on, f](QPainter &p, const QRectF &box) {
                                      p.setFont(f);
                                      p.setPen(on ? QColor(Qt::white) : dim);
                                      p.drawText(box, Qt::AlignCenter, label);
                                  },
                              .onTap =
                                  [this, cat] {
                                      m_category = cat;
                                      redraw();
                                  }});
        c->setObjectName(QStringLiteral("cat_") + cat);
        c->setProperty("bright", on);
        h->addWidget(c);
    }
    h->addStretch(1);
    auto *v = new QVBoxLayout(bar);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(scrollRow(strip, QStringLiteral("presetBar")));
    m_header = bar;
    return bar;
}

// Draws one preset: its colours as a gradient square, its icon, and a mark if it is saved. A tap
// chooses it, while a long press or a right click saves or unsaves it.
QWidget *EffectsPanel::effectTile(const FxEffect &preset)
{
    const LiveLook &l = look();
    // `preset` belongs to a list that is gone when effects() returns, so what the painter and the
    // handlers need later is copied into locals and captured by value.
    const QString id = preset.id;
    const bool chosen = l.effect == id;
    const bool saved = l.saved.contains(id);
    const QList<QColor> colours = LiveEffects::colors(preset);
    const QString label = LiveEffects::label(id);
    const QString icon = preset.icon;
    auto *t = new _FxTap({.size = {72, 80},
                          .paint =
                              [=](QPainter &p, const QRectF &box) {
                                  const QRectF sq(box.center().x() - 29, 1, 58, 58);
                                  QLinearGradient g(sq.topLeft(), sq.bottomRight());
                                  for (qsizetype i = 0; i < colours.size(); ++i)
                                      g.setColorAt(colours.size() == 1 ? 0 : double(i) / double(colours.size() - 1), colours[i]);
                                  p.setPen(Qt::NoPen);
                                  p.setBrush(g);
                                  p.drawRoundedRect(sq, 14, 14);
                                  if (chosen) {
                                      p.setBrush(Qt::NoBrush);
                                      p.setPen(QPen(Qt::white, 2.5));
                                      p.drawRoundedRect(sq.adjusted(1.25, 1.25, -1.25, -1.25), 13, 13);
                                  }
                                  p.setPen(Qt::white);
                                  p.setFont(ZomlyTheme::font(24));
                                  p.drawText(sq, Qt::AlignCenter, icon);
                                  if (saved)
                                      paintGlyph(p, QRectF(sq.right() - 18, sq.top() + 2, 16, 16), QStringLiteral("bookmark"), 14, Qt::white);
                                  const QFont f = ZomlyTheme::font(11, chosen ? 800 : 500);
                                  p.setFont(f);
                                  p.setPen(chosen ? QColor(Qt::white) : dim);
                                  p.drawText(QRectF(0, 62, box.width(), 16), Qt::AlignCenter, elided(label, f, box.width() - 4));
                              },
                          // The choice as drawn decides: a second tap on the chosen preset turns it off.
                          .onTap = [this, id, chosen] { change([this, id, chosen] { look().applyEffect(chosen ? QStringLiteral("none") : id); }); },
                          .onLongPress =
                              [this, id] {
                                  // As with the bookmark button, a redraw and no send: the picture
                                  // is the same. The redraw retires this tile while its callback
                                  // runs, which the copy in the long-press timer allows for.
                                  look().toggleSaved(id);
                                  redraw();
                              },
                          .tooltip = label});
    t->setObjectName(QStringLiteral("preset_") + id);
    t->setProperty("selected", chosen);
    t->setProperty("saved", saved);
    return t;
}

// The first tile switches the automatic values on and off. The others choose which value the
// slider above edits, and a pink dot marks those that are not 0.
QWidget *EffectsPanel::beautyPage()
{
    const LiveLook &l = look();
    QList<QWidget *> tiles;
    const bool automatic = isAuto();
    tiles << item(QStringLiteral("auto"), I18n::t(QStringLiteral("Automático")), glyph(QStringLiteral("auto_fix_high"), 26), automatic,
                  [this, automatic] {
                      change([this, automatic] {
                          if (automatic) {
                              // The state as drawn decides: a tap on the lit tile clears the
                              // beauty values instead of setting them again.
                              look().resetBeauty();
                              return;
                          }
                          // Writes the keys of the automatic set and leaves other keys as they
                          // are, in step with isAuto(), which looks at the same keys.
                          const QMap<QString, double> a = LiveLook::autoBeauty();
                          for (auto it = a.cbegin(); it != a.cend(); ++it)
                              look().beauty[it.key()] = it.value();
                      });
                  });
    const QHash<QString, QString> icons{{"smooth", "face_retouching_natural"}, {"whiten", "wb_sunny"}, {"sharpen", "center_focus_strong"}};
    for (const QString &id : beautyAvailable())
        tiles << item(id, LiveLook::beautyLabel(id), glyph(icons.value(id), 26), m_beautyKey == id,
                      [this, id] {
                          // Choosing a value to edit does not change the look, so nothing is sent.
                          m_beautyKey = id;
                          redraw();
                      },
                      l.beauty.value(id, 0.0) != 0.0);
    return rowPage(tiles, QStringLiteral("beauty"));
}

QWidget *EffectsPanel::partChip(const QString &part)
{
    const LiveLook &l = look();
    // The gloss is kept apart from the parts, so the lip chip gets its dot from a colour or from
    // the gloss alone. The "looks" chip has no dot.
    const bool dot = part != u"looks" && (l.parts.value(part).index >= 0 || (part == u"lip" && l.gloss));
    return chip(part, LiveMakeup::partLabel(part), m_makeupPart == part, dot, [this, part] {
        m_makeupPart = part;
        redraw();
    });
}

QWidget *EffectsPanel::makeupPage()
{
    auto *chips = new QWidget;
    auto *h = new QHBoxLayout(chips);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(6);
    h->addWidget(partChip(QStringLiteral("looks")));
    for (const QString &p : chipParts())
        h->addWidget(partChip(p));
    h->addStretch(1);
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    QWidget *bar = scrollRow(chips, QStringLiteral("makeupChips"));
    // A fixed height for the chips leaves the rest to the tiles: of the page's 138, 44 and the
    // spacing of 4 go off, and 90 remain for a row that needs 88.
    bar->setFixedHeight(36 + 8);
    col->addWidget(bar);
    col->addWidget(makeupItems(), 1);
    return page;
}

// Shows either the ready-made looks or the choices of one part: no colour, its palette and, for
// brow and lip, their extras. Each has its own scroll key, so moving between parts keeps each
// row's position.
QWidget *EffectsPanel::makeupItems()
{
    LiveLook &l = look();
    QList<QWidget *> tiles;
    if (m_makeupPart == u"looks") {
        tiles << item(QStringLiteral("none"), I18n::t(QStringLiteral("Nenhum")), noEntry(), !l.anyMakeup(),
                      [this] { change([this] { look().applyLook(QStringLiteral("none")); }); });
        for (const MakeupLook &m : LiveMakeup::looks()) {
            const QString id = m.id;
            tiles << item(id, LiveMakeup::label(id), swatch(LiveMakeup::swatch(id)), l.makeup == id,
                          [this, id] { change([this, id] { look().applyLook(id); }); });
        }
        return row(tiles, QStringLiteral("makeupLooks"));
    }
    const QString part = m_makeupPart;
    const MakeupPair pair = l.parts.value(part);
    // The amount as drawn: a part keeps it while its colour is taken away and given back.
    const double amount = pair.amount;
    // Index -1 takes the colour away.
    tiles << item(QStringLiteral("none"), I18n::t(QStringLiteral("Nenhum")), noEntry(), pair.index < 0,
                  [this, part, amount] { change([this, part, amount] { look().setPart(part, -1, amount); }); });
    const QList<QColor> &palette = LiveMakeup::palette(part);
    // The colour is passed twice, which gives the gradient two equal ends and so a flat disc.
    for (int i = 0; i < palette.size(); ++i)
        tiles << item(QStringLiteral("colour%1").arg(i), QString(), swatch({palette[i], palette[i]}), pair.index == i,
                      [this, part, i, amount] { change([this, part, i, amount] { look().setPart(part, i, amount); }); });
    // Names the look after an edit by hand: "custom" while any make-up is left, otherwise "none".
    // It has to run after the edit, because anyMakeup() reads the new state.
    const auto custom = [](LiveLook &lk) { lk.makeup = lk.anyMakeup() ? QStringLiteral("custom") : QStringLiteral("none"); };
    if (part == u"brow") {
        const QList<QPair<QString, const char *>> shapes{{"natural", "Natural"}, {"straight", "Reta"}, {"arch", "Arqueada"}, {"thick", "Grossa"}};
        for (const auto &[shape, label] : shapes)
            tiles << item(QStringLiteral("brow_") + shape, I18n::t(QString::fromUtf8(label)), new _BrowShapePainter(shape), l.browShape == shape,
                          [this, shape, custom] {
                              change([this, shape, custom] {
                                  look().browShape = shape;
                                  // A brow shape chosen by hand also ends the active effect.
                                  look().effect = QStringLiteral("none");
                                  custom(look());
                              });
                          });
    }
    if (part == u"lip")
        tiles << item(QStringLiteral("gloss"), I18n::t(QStringLiteral("Brilho")), glyph(QStringLiteral("auto_awesome"), 26), l.gloss,
                      [this, custom] {
                          change([this, custom] {
                              // Flips the value found at the moment of the tap, not the one the
                              // tile was drawn with.
                              look().gloss = !look().gloss;
                              custom(look());
                          });
                      });
    return row(tiles, QStringLiteral("makeup_") + part);
}

// One tile per filter, each with a sample disc run through that filter. "none" has no colours to
// show and gets the crossed circle.
QWidget *EffectsPanel::filtersPage()
{
    const LiveLook &l = look();
    QList<QWidget *> tiles;
    for (const QString &id : LiveFilters::ids()) {
        QWidget *icon = nullptr;
        QString label;
        if (id == u"none") {
            icon = noEntry();
            label = I18n::t(QStringLiteral("Nenhum"));
        } else {
            const QImage disc = filterDisc(id, 40);
            // The image is made once for the tile and captured, so repainting does not run the
            // filter again.
            icon = new _FxTap({.size = {40, 40}, .paint = [disc](QPainter &p, const QRectF &) { p.drawImage(QPointF(0, 0), disc); }});
            icon->setFocusPolicy(Qt::NoFocus);
            label = LiveFilters::label(id);
        }
        QWidget *tile = item(id, label, icon, l.filter == id, [this, id] { change([this, id] { look().filter = id; }); });
        // Replaces the "item_" name set by item(), so code that looks up these tiles by name has
        // to use the "filter_" prefix.
        tile->setObjectName(QStringLiteral("filter_") + id);
        tiles << tile;
    }
    return rowPage(tiles, QStringLiteral("filters"));
}

QWidget *EffectsPanel::stickersPage()
{
    const LiveLook &l = look();
    const bool processed = baked();
    const QStringList viewers = _Stickers::ids();
    QList<QWidget *> tiles;
    for (const QString &id : LiveStickers::ids()) {
        // Without a baked publisher just the stickers that _Stickers also lists are offered, shown
        // by their emoji; "none" is there in both cases.
        if (!processed && id != u"none" && !viewers.contains(id))
            continue;
        QWidget *icon = nullptr;
        if (id == u"none") {
            icon = noEntry();
        } else if (processed) {
            const QList<StickerRow> &rows = LiveStickers::rows(id);
            // The first row's artwork stands for the whole sticker. A sticker without rows gets an
            // empty image name instead of a read past the end.
            auto *art = new StickerArtIcon(rows.isEmpty() ? QString() : rows.first().img, 38);
            if (LiveStickers::animated(id)) {
                // A white disc with a dark play triangle for stickers that move. In the 14 px box
                // the triangle has its corners at (5, 3.5), (10.5, 7) and (5, 10.5).
                auto *badge = new _FxTap({.size = {14, 14}, .paint = [](QPainter &p, const QRectF &box) {
                                              p.setPen(Qt::NoPen);
                                              p.setBrush(Qt::white);
                                              p.drawEllipse(box);
                                              QPainterPath tri;
                                              tri.moveTo(box.left() + 5, box.top() + 3.5);
                                              tri.lineTo(box.right() - 3.5, box.center().y());
                                              tri.lineTo(box.left() + 5, box.bottom() - 3.5);
                                              tri.closeSubpath();
                                              p.fillPath(tri, QColor(0x12, 0x0C, 0x16));
                                          }});
                badge->setObjectName(QStringLiteral("playBadge"));
                badge->setParent(art);
                // Places the badge from 24 to 38 both ways, the lower right corner of the 38 px
                // artwork. It takes no clicks, since item() makes the artwork and its children
                // transparent to the mouse.
                badge->move(24, 24);
            }
            icon = art;
        } else {
            icon = emoji(LiveStickers::icon(id), 26);
        }
        const QString label = id == u"none" ? I18n::t(QStringLiteral("Nenhuma")) : LiveStickers::label(id);
        tiles << item(id, label, icon, l.sticker == id, [this, id] { change([this, id] { look().sticker = id; }); });
    }
    return rowPage(tiles, QStringLiteral("stickers"));
}

QWidget *EffectsPanel::cameraPage()
{
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(16, 4, 16, 4);
    col->setSpacing(10);
    auto *title = new QLabel(I18n::t(QStringLiteral("Enquadramento")));
    title->setFont(ZomlyTheme::font(15, 800));
    title->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    col->addWidget(title);
    auto *choices = new QHBoxLayout;
    choices->setSpacing(10);
    // Without a camera state "cover" is shown as chosen, the same value reset() puts back.
    const QString fit = m_fx ? m_fx->fit : QStringLiteral("cover");
    const QList<std::tuple<QString, QString, QString>> options{
        {"cover", "Preencher a tela", "crop_portrait"},
        {"contain", "Imagem inteira", "fit_screen"},
    };
    for (const auto &[value, text, ligature] : options) {
        const bool on = fit == value;
        const QString label = I18n::t(text);
        const QString icon = ligature;
        // The invalid size keeps the tap view from fixing its own, so that the two buttons can
        // share the width. The limits below then hold the height at 64 and the width at 120 or
        // more.
        auto *b = new _FxTap({.size = QSize(),
                              .paint =
                                  [on, label, icon](QPainter &p, const QRectF &box) {
                                      p.setPen(on ? QPen(Qt::white, 2) : QPen(QColor(255, 255, 255, 60), 1));
                                      p.setBrush(on ? QColor(255, 255, 255, 40) : faint);
                                      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 14, 14);
                                      paintGlyph(p, QRectF(box.left(), 6, box.width(), 30), icon, 24, Qt::white);
                                      const QFont f = ZomlyTheme::font(12, on ? 800 : 500);
                                      p.setFont(f);
                                      p.setPen(on ? QColor(Qt::white) : dim);
                                      p.drawText(QRectF(box.left() + 4, 38, box.width() - 8, 20), Qt::AlignCenter, elided(label, f, box.width() - 8));
                                  },
                              .onTap =
                                  [this, value] {
                                      change([this, value] {
                                          if (m_fx)
                                              m_fx->fit = value;
                                      });
                                  }});
        b->setObjectName(QStringLiteral("fit_") + value);
        b->setProperty("selected", on);
        b->setMinimumSize(120, 64);
        b->setMaximumHeight(64);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        choices->addWidget(b, 1);
    }
    col->addLayout(choices);
    // Captures the local column by reference, which holds because the helper is used just within
    // this method.
    auto note = [&](const QString &text, const QString &name) {
        auto *l = new QLabel(text);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setFont(ZomlyTheme::font(12));
        l->setStyleSheet(QStringLiteral("color:rgba(255,255,255,150);background:transparent;"));
        col->addWidget(l);
    };
    note(I18n::t(QStringLiteral("Achou a imagem perto demais? Use \"Imagem inteira\": quem assiste vê tudo o que a câmera pega.")),
         QStringLiteral("fitNote"));
    note(baked() ? I18n::t(QStringLiteral("No computador com Windows não há afinar rosto, afinar nariz, olhos maiores nem fundo: esses só "
                                          "pelo celular, pelo Mac ou pelo navegador."))
                 : I18n::t(QStringLiteral("Beleza, maquiagem e fundo funcionam pelo celular, pelo Mac, pelo Windows ou num navegador atualizado.")),
         QStringLiteral("platformNote"));
    return page;
}
