/*
 * Draws the sign-in buttons and their logos without image files. svgPath() turns the path strings
 * below into QPainterPath objects, which the logo painters parse once, keep in static variables
 * and scale to the box they are given. SocialButton lays out logo and label as one centred group
 * and runs its callback on a completed click. That callback is also the enabled state: while it is
 * empty, the button is faded and ignores clicks.
 */
#include "component/SocialButtons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

namespace {

// The provider's mark in its four colours, in the order they are filled.
struct MarkPart
{
    quint32 color;
    const char *data;
};
constexpr MarkPart kGoogle[] = {
    {0xFFEA4335, "M7.62 12.53C11.01 7.69 16.37 4.59 22.26 4.08C28.15 3.56 33.96 5.68 38.14 9.86L32.49 15.51"
                 "C29.98 13.01 26.49 11.74 22.95 12.05C19.42 12.35 16.2 14.21 14.17 17.12Z"},
    {0xFF4285F4, "M24 20h19.6C44.94 26.58 42.89 33.39 38.14 38.14L32.49 32.49C33.75 31.22 34.72 29.69 35.31 28H24z"},
    {0xFFFBBC05, "M7.62 35.47C5.26 32.11 4 28.1 4 24S5.26 15.89 7.62 12.53l6.55 4.59"
                 "C12.76 19.13 12 21.54 12 24s.76 4.87 2.17 6.88Z"},
    {0xFF34A853, "M38.14 38.14C33.96 42.32 28.15 44.44 22.26 43.92C16.37 43.41 11.01 40.31 7.62 35.47L14.17 30.88"
                 "C16.2 33.79 19.42 35.65 22.95 35.95C26.49 36.26 29.98 34.99 32.49 32.49Z"},
};

const char *kAppleBody = "M12 7.5C10.5 6.3 8.6 6.2 7.2 7C4.9 8.3 4.2 11.4 5 14.4C5.8 17.5 7.8 20.6 9.6 20.6"
                         "C10.6 20.6 11 20 12 20S13.4 20.6 14.4 20.6C16.3 20.6 18.1 17.7 18.9 15.2"
                         "C17.3 14.5 16.3 13 16.3 11.3C16.3 9.8 17.1 8.5 18.3 7.8C17.3 6.6 15.9 6.1 14.6 6.3"
                         "C13.6 6.4 12.8 7 12 7.5Z";
const char *kAppleLeaf = "M12.2 6C12.2 4.2 13.6 2.7 15.4 2.5C15.5 4.3 14.1 5.9 12.2 6Z";

} // namespace

namespace SocialButtons {

// Splits the data into command letters and numbers, then walks through them. A command stays in
// force until the next letter, so further groups of numbers repeat it. If M, L, C or S runs short
// of numbers, the path built so far is returned.
QPainterPath svgPath(const QString &data)
{
    // Numbers may follow each other without a separator, as SVG allows: "3.5.5" reads as 3.5 and
    // .5, and "4-2" as 4 and -2. Spaces and commas match nothing and so drop out.
    static const QRegularExpression token(QStringLiteral(R"([MmLlHhVvCcSsZz]|-?(?:\d+\.?\d*|\.\d+)(?:e-?\d+)?)"));
    QStringList tokens;
    for (auto it = token.globalMatch(data); it.hasNext();)
        tokens << it.next().captured(0);

    QPainterPath path;
    QChar cmd;
    QPointF cur, start, lastCtrl;
    qsizetype i = 0;
    const auto isNumber = [&](qsizetype at) { return at < tokens.size() && !tokens[at].front().isLetter(); };
    const auto has = [&](int n) {
        for (int k = 0; k < n; ++k)
            if (!isNumber(i + k))
                return false;
        return true;
    };
    const auto num = [&]() { return tokens[i++].toDouble(); };
    while (i < tokens.size()) {
        if (tokens[i].front().isLetter()) {
            cmd = tokens[i++].front();
            // Z takes no numbers, so it acts as soon as its letter is read. The current point
            // returns to the start of the subpath, where a following relative command begins.
            if (cmd.toUpper() == u'Z') {
                path.closeSubpath();
                cur = lastCtrl = start;
            }
            continue;
        }
        const bool rel = cmd.isLower();
        // Relative coordinates are offsets from the point where the command starts, and base stays
        // the same for all points of one curve.
        const QPointF base = rel ? cur : QPointF();
        switch (cmd.toUpper().unicode()) {
        case u'M':
        case u'L': {
            if (!has(2))
                return path;
            const double x = num(), y = num();
            const QPointF p = base + QPointF(x, y);
            if (cmd.toUpper() == u'M') {
                path.moveTo(p);
                start = p;
                // Further pairs after a move are lines: "M0 0 5 5" moves to (0, 0) and then draws
                // to (5, 5).
                cmd = rel ? u'l' : u'L';
            } else {
                path.lineTo(p);
            }
            cur = lastCtrl = p;
            break;
        }
        case u'H': {
            // The loop arrives here with a number at i, so the single value that H or V needs is
            // present without a has() check.
            const QPointF p(num() + (rel ? cur.x() : 0), cur.y());
            path.lineTo(p);
            cur = lastCtrl = p;
            break;
        }
        case u'V': {
            const QPointF p(cur.x(), num() + (rel ? cur.y() : 0));
            path.lineTo(p);
            cur = lastCtrl = p;
            break;
        }
        case u'C': {
            if (!has(6))
                return path;
            // Separate declarators are evaluated from left to right, so the numbers are read in
            // order. As arguments of one function call, the num() calls could run in any order.
            const double x1 = num(), y1 = num(), x2 = num(), y2 = num(), x = num(), y = num();
            const QPointF c2 = base + QPointF(x2, y2), p = base + QPointF(x, y);
            path.cubicTo(base + QPointF(x1, y1), c2, p);
            cur = p;
            // Kept for a following S, which mirrors this control point to continue the curve
            // smoothly.
            lastCtrl = c2;
            break;
        }
        case u'S': {
            if (!has(4))
                return path;
            const double x2 = num(), y2 = num(), x = num(), y = num();
            // lastCtrl is the end point unless the previous command was a curve: its reflection is then cur.
            const QPointF c1 = 2 * cur - lastCtrl, c2 = base + QPointF(x2, y2), p = base + QPointF(x, y);
            // For the bottom of the apple, the curve before ends at (12, 20) with its control
            // point at (11, 20), so c1 is (13, 20).
            path.cubicTo(c1, c2, p);
            cur = p;
            lastCtrl = c2;
            break;
        }
        default:
            // Skipping the number keeps the loop moving; without it, i would never advance here.
            ++i; // a number without a command that takes one
        }
    }
    return path;
}

void paintApple(QPainter &p, const QRectF &box, double size)
{
    static const QPainterPath body = svgPath(QString::fromLatin1(kAppleBody));
    static const QPainterPath leaf = svgPath(QString::fromLatin1(kAppleLeaf));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the top left of a size x size square centred in the box, before scaling,
    // so the offset is still in the caller's units.
    p.translate(box.center() - QPointF(size / 2, size / 2));
    p.scale(size / 24, size / 24);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(body);
    p.drawPath(leaf);
    p.restore();
}

} // namespace SocialButtons

GoogleLogo::GoogleLogo(QWidget *parent) : UiView(parent)
{
    setFixedSize(20, 20);
}

void GoogleLogo::paint(QPainter &p, const QRectF &box)
{
    // Built on the first call and shared by all later ones, so repaints don't parse the strings
    // again.
    static const QList<QPair<QColor, QPainterPath>> parts = [] {
        QList<QPair<QColor, QPainterPath>> out;
        for (const MarkPart &m : kGoogle)
            out.append({QColor::fromRgba(m.color), SocialButtons::svgPath(QString::fromLatin1(m.data))});
        return out;
    }();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // Width and height are scaled separately from the 48 grid, so the box should be square to keep
    // the proportions.
    p.scale(box.width() / 48, box.height() / 48);
    p.setPen(Qt::NoPen);
    for (const auto &[color, path] : parts) {
        p.setBrush(color);
        p.drawPath(path);
    }
    p.restore();
}

void GoogleLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect());
}

SocialButton::SocialButton(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // onTap is already in m_p; the call is made for its side effect of setting the matching
    // cursor.
    setOnTap(m_p.onTap);
}

SocialButton *SocialButton::google(const QString &label, std::function<void()> onTap)
{
    return new SocialButton({.label = label,
                             .logo = [](QPainter &p, const QRectF &box) {
                                 // paintEvent() hands the logo a 24 x 24 box; this mark takes the
                                 // middle 20 x 20, which leaves 2 pixels on each side.
                                 GoogleLogo::paint(p, QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)));
                             },
                             .onTap = std::move(onTap)});
}

SocialButton *SocialButton::apple(const QString &label, std::function<void()> onTap)
{
    return new SocialButton({.label = label,
                             .logo = [](QPainter &p, const QRectF &box) { SocialButtons::paintApple(p, box, 23); },
                             .onTap = std::move(onTap)});
}

// An empty function disables the button: the cursor becomes an arrow, opacity() drops to 0.6 and
// presses go to the base class.
void SocialButton::setOnTap(std::function<void()> onTap)
{
    m_p.onTap = std::move(onTap);
    setCursor(enabledForTap() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize SocialButton::sizeHint() const
{
    // Logo 24, gap 12 and the label, plus 48 for 24 pixels of room on each side.
    return {24 + 12 + QFontMetrics(ZomlyTheme::font(15.5, 600)).horizontalAdvance(m_p.label) + 48, kHeight};
}

void SocialButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    const bool dark = ZomlyPalette::of(this).isDark();
    p.setPen(dark ? QPen(Qt::NoPen) : QPen(QColor::fromRgba(0x381B1030), 1));
    p.setBrush(m_down ? QColor(0xEE, 0xEC, 0xF0) : QColor(Qt::white));
    p.drawRoundedRect(box, r, r);
    const QFont f = ZomlyTheme::font(15.5, 600);
    const QFontMetrics fm(f);
    // 36 is the logo and its gap, and 40 keeps 20 pixels free at each end, so a 300 wide button
    // leaves 224 for the label. The lower bound of 0 covers buttons narrower than 76.
    const QString label = fm.elidedText(m_p.label, Qt::ElideRight, std::max(0, width() - 40 - 36));
    const double total = 24 + 12 + fm.horizontalAdvance(label);
    // Logo and label are centred together. With a width of 300 and a 100 wide label, total is 136,
    // x is 82 and the text starts at 118.
    const double x = box.center().x() - total / 2;
    if (m_p.logo)
        m_p.logo(p, QRectF(x, box.center().y() - 12, 24, 24));
    Ui::paintText(p, QRectF(x + 36, 0, fm.horizontalAdvance(label) + 2, height()), label, f, QColor::fromRgba(0xFF1F1F1F));
}

void SocialButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && enabledForTap()) {
        m_down = true;
        update();
        e->accept();
        return;
    }
    UiView::mousePressEvent(e);
}

// A click counts only if the press began here and the left button is released inside the bounds,
// so dragging out cancels it. m_down is cleared first, so the pressed look ends whatever the
// outcome.
void SocialButton::mouseReleaseEvent(QMouseEvent *e)
{
    const bool was = m_down;
    m_down = false;
    update();
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && enabledForTap()) {
        const auto tap = m_p.onTap; // the action may replace the button's own
        tap();
        return;
    }
    UiView::mouseReleaseEvent(e);
}
