/*
 * Wraps content in a painted frame and hands it to the navigator as a bottom sheet or a dialog.
 * The openers look the navigator up from the context, build the frame around the content and await
 * the popup, whose answer becomes their own result. Both frames look up their theme at each paint,
 * so a repaint is enough to pick up new colours.
 */
#include "component/Popups.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
void wrap(QWidget *frame, QWidget *content, QMargins m)
{
    auto *lay = new QVBoxLayout(frame);
    lay->setContentsMargins(m);
    if (content)
        lay->addWidget(content);
}
} // namespace

SheetFrame::SheetFrame(QWidget *content, QColor background, QWidget *parent)
    : UiView(parent), m_background(background)
{
    wrap(this, content, {0, 22, 0, 0});
}

QColor SheetFrame::background() const
{
    return m_background.isValid() ? m_background : ZomlyTheme::of(ZomlyPalette::of(this)).pal->bg2;
}

void SheetFrame::paintEvent(QPaintEvent *)
{
    const ZomlyThemeData &t = ZomlyTheme::of(ZomlyPalette::of(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Top corners rounded, bottom square, no side.
    const QRectF r = rect();
    const double rad = t.sheetRadius;
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + rad);
    // Qt counts arc angles counter-clockwise from three o'clock, so 180 with a sweep of -90 runs
    // clockwise from the left edge to the top.
    path.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 180, -90);
    path.lineTo(r.right() + 1 - rad, r.top());
    path.arcTo(QRectF(r.right() + 1 - 2 * rad, r.top(), 2 * rad, 2 * rad), 90, -90);
    path.lineTo(r.right() + 1, r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, background());
}

DialogFrame::DialogFrame(QWidget *content, QWidget *parent) : UiView(parent) { wrap(this, content, {0, 0, 0, 0}); }

void DialogFrame::paintEvent(QPaintEvent *)
{
    paintBox(this);
}

void DialogFrame::paintBox(QWidget *box)
{
    const ZomlyThemeData &t = ZomlyTheme::of(ZomlyPalette::of(box));
    QPainter p(box);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.pal->border, 1));
    p.setBrush(t.pal->bg2);
    // The half-pixel inset keeps the one-pixel border inside the widget: a box 300 wide is stroked
    // along 0.5 and 299.5.
    p.drawRoundedRect(QRectF(box->rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.dialogRadius, t.dialogRadius);
}

QPushButton *DialogFrame::textButton(const QString &text, const QColor &color)
{
    // Created without a parent: it belongs to the caller until a layout or parent takes it.
    auto *b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(ZomlyTheme::font(14, 700));
    // HexArgb carries the colour's alpha into the style sheet; the plain name would drop it.
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:10px 14px;background:transparent;color:%1;}")
                         .arg(color.name(QColor::HexArgb)));
    return b;
}

QCoro::Task<QVariant> Sheet::open(QWidget *context, QWidget *content, bool dismissible)
{
    return open(context, content, dismissible, kHeightFraction, QColor());
}

QCoro::Task<QVariant> Sheet::open(QWidget *context, QWidget *content, bool dismissible, double heightFraction,
                                  QColor background)
{
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav) {
        // Without a navigator no frame takes the content over, so it is deleted here and the
        // caller gets the same invalid answer as for a dismissal.
        delete content;
        co_return QVariant();
    }
    auto shown = nav->showPopup(new SheetFrame(content, background), PopupKind::sheet, dismissible, heightFraction);
    QVariant answer = co_await std::move(shown);
    co_return answer;
}

// As with sheets, the content is given away by the call: it is deleted at once when no navigator
// is found, so the caller must not count on it afterwards.
QCoro::Task<QVariant> Dialog::open(QWidget *context, QWidget *content, bool dismissible)
{
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav) {
        delete content;
        co_return QVariant();
    }
    co_return co_await nav->showPopup(new DialogFrame(content), PopupKind::dialog, dismissible);
}
