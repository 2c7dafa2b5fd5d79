/*
 * Answers the rebuild event, keeps the closed marks and the unsaved-edits flag, and does the
 * painting that controls share. rebuildAll sends one registered event type through a widget tree,
 * and UiView::event turns it into a _rebuild() call. The flag, the event type and the shadow cache
 * are static, so all callers share them. paintShadow sends its mask through blurImage and keeps
 * the finished picture for later repaints.
 */
#include "component/Ui/Ui.h"
#include "component/Ui/Blur.h"

#include "util/I18n.h"
#include "util/Message.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCache>
#include <QScrollBar>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

bool UiView::event(QEvent *e)
{
    // The event ends here and QWidget does not see it; a subclass that overrides event() must pass
    // it up or its _rebuild() is not run.
    if (e->type() == Ui::rebuildEvent()) {
        _rebuild();
        update();
        return true;
    }
    return QWidget::event(e);
}

QString Ui::initialsOf(const QString &name)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Two words are all it needs: a megabyte long name from outside would be split word by word.
    QString head = name.left(256);
    // The cut at 256 UTF-16 units can split a surrogate pair, so a high half left alone at the end
    // is dropped.
    if (!head.isEmpty() && head.back().isHighSurrogate())
        head.chop(1);
    const QStringList words = head.trimmed().split(space, Qt::SkipEmptyParts);
    auto startsWithLetterOrNumber = [](const QString &w) {
        // Reading code points keeps a letter outside the basic plane whole; an empty word gives 0,
        // which is neither letter nor number.
        const char32_t c = w.toUcs4().value(0);
        return QChar::isLetter(c) || QChar::isNumber(c);
    };
    QStringList taken;
    for (const QString &w : words) {
        if (startsWithLetterOrNumber(w) && taken.size() < 2)
            taken << w;
    }
    // A name made only of symbols still shows its first one. Otherwise such words are passed over:
    // "ana (bia) costa" gives "AC".
    if (taken.isEmpty() && !words.isEmpty())
        taken << words.first();
    QString out;
    for (const QString &w : taken) {
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, w);
        const qsizetype end = f.toNextBoundary();
        // Cutting at a grapheme keeps a combining accent with its letter. Capitals may be longer
        // than the source, as "ß" becomes "SS".
        out += w.left(end > 0 ? end : w.size()).toUpper();
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

Flag &Ui::panelDirty()
{
    // Created on first use and never deleted, so widgets that go away late in shutdown can still
    // reach it.
    static Flag *flag = new Flag;
    return *flag;
}

QCoro::Task<bool> Ui::leaveDirty(QWidget *context)
{
    if (!panelDirty().value())
        co_return true;
    const bool ok = co_await Message::confirm(
        context, I18n::t(QStringLiteral("Sair sem salvar?")),
        I18n::t(QStringLiteral("Você alterou esta aba e ainda não salvou. Se sair agora, as alterações se perdem.")),
        I18n::t(QStringLiteral("Sair sem salvar")), true);
    // A yes clears the flag, so the next question passes at once; a no leaves it set. Nothing here
    // touches context after the await, as it may be gone by then.
    if (ok)
        panelDirty().set(false);
    co_return ok;
}

QEvent::Type Ui::rebuildEvent()
{
    // Each registration hands out a new number, so it must happen once for sender and receiver to
    // agree.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void Ui::rebuildAll(QWidget *root)
{
    if (!root)
        return;
    // A _rebuild() may delete widgets further down the list, so guarded pointers are kept and the
    // dead ones skipped. The list is fixed beforehand: widgets created during the round get no
    // event.
    QList<QPointer<QWidget>> all{root};
    for (QWidget *w : root->findChildren<QWidget *>())
        all << w;
    for (const QPointer<QWidget> &w : all) {
        if (!w)
            continue;
        QEvent e(rebuildEvent());
        QCoreApplication::sendEvent(w, &e);
        w->update();
    }
}

bool Ui::mounted(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        // Tested before the window check, so a mark on the window itself counts too. A mark
        // anywhere between w and its window is enough, and a null w falls through to false.
        if (w->property("zomly.closed").toBool())
            return false;
        if (w->isWindow())
            return true;
    }
    return false;
}

void Ui::markClosed(QWidget *w)
{
    if (w)
        w->setProperty("zomly.closed", true);
}

void Ui::paintIcon(QPainter &p, const QRectF &box, Icon icon, const QColor &color, double size)
{
    if (!icon)
        return;
    p.save();
    p.setFont(Icons::font(size));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, Icons::text(icon));
    p.restore();
}

// Each pass runs over the rows and then the columns, keeping a running sum of the window, so the
// cost per pixel does not grow with the radius.
void blurImage(QImage &img, int radius)
{
    // Three box blurs approximate a gaussian; edges repeat their last pixel.
    if (radius < 1 || img.isNull())
        return;
    // The loops below know only one or four bytes per pixel. Premultiplied colour keeps
    // transparent pixels from bleeding their hidden colour into the average.
    if (img.format() != QImage::Format_Alpha8 && img.format() != QImage::Format_ARGB32_Premultiplied)
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int channels = img.format() == QImage::Format_Alpha8 ? 1 : 4;
    const int w = img.width(), h = img.height();
    // The bits once: scanLine() checks for a shared copy on every call.
    uchar *bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    std::vector<int> line(std::max(w, h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            const int n = dir ? h : w, m = dir ? w : h;
            for (int j = 0; j < m; ++j) {
                for (int c = 0; c < channels; ++c) {
                    auto px = [&](int i) -> uchar & {
                        return dir ? bits[i * stride + j * channels + c] : bits[j * stride + i * channels + c];
                    };
                    // The line is copied first because the results overwrite the pixels that later
                    // sums still need.
                    for (int i = 0; i < n; ++i)
                        line[i] = px(i);
                    int sum = 0;
                    const int span = 2 * radius + 1;
                    for (int i = -radius; i <= radius; ++i)
                        sum += line[std::clamp(i, 0, n - 1)];
                    for (int i = 0; i < n; ++i) {
                        px(i) = uchar(sum / span);
                        sum += line[std::min(i + radius + 1, n - 1)] - line[std::max(i - radius, 0)];
                    }
                }
            }
        }
    }
}

void Ui::paintShadow(QPainter &p, const QRectF &rect, double radius, const QColor &color, QPointF offset, double blur)
{
    const int pad = int(std::ceil(blur));
    // The margin gives the blur room to fade out, and whole coordinates leave the box's fraction
    // of a pixel to the mask.
    const QRect area = rect.translated(offset).toAlignedRect().adjusted(-pad, -pad, pad, pad);
    if (area.isEmpty())
        return;
    // The blur is the costly part, and the same shadow is painted again whenever something near it repaints: the
    // picture depends only on the box's size and fraction of a pixel, the corner, the blur and the colour.
    const QPointF at = rect.translated(offset).topLeft() - area.topLeft();
    // With blur 8, a box at x 10.5 has its area at 2 and so at.x() is 8.5; at x 20.5 it is 8.5
    // again, and the same picture serves both.
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(at.x())
                            .arg(at.y())
                            .arg(radius)
                            .arg(blur)
                            .arg(color.rgba(), 0, 16)
                            .arg(area.width());
    static QCache<QString, QImage> cache(4 * 1024 * 1024); // pixels
    if (const QImage *cached = cache.object(key)) {
        p.drawImage(area.topLeft(), *cached);
        return;
    }
    QImage mask(area.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.setPen(Qt::NoPen);
        mp.setBrush(Qt::black);
        mp.drawRoundedRect(rect.translated(offset).translated(-area.topLeft()), radius, radius);
    }
    // Three passes spread by three times this radius: blur 8 gives radius 2 and a reach of 6,
    // inside the margin of 8.
    blurImage(mask, std::max(1, int(blur / 4)));
    QImage shadow(area.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(color);
    {
        QPainter sp(&shadow);
        // Keeps the flat colour only as far as the blurred mask is opaque at each pixel.
        sp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        sp.drawImage(0, 0, mask);
    }
    p.drawImage(area.topLeft(), shadow);
    // The cache owns the copy and may delete it at once if it costs more than the limit, so
    // drawing uses the local image.
    cache.insert(key, new QImage(shadow), qsizetype(area.width()) * area.height());
}

void Ui::paintSpinner(QPainter &p, const QRectF &box, const QColor &color, double stroke, double phase)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Angles are in sixteenths of a degree and positive ones run anticlockwise, so the minus turns
    // the arc clockwise: phase 0.25 starts it at -90 degrees.
    p.drawArc(r, int(-phase * 360 * 16), 270 * 16);
    p.restore();
}

void Ui::styleScroll(QAbstractScrollArea *area)
{
    if (!area)
        return;
    // Grey at half strength reads on the dark and the light background alike.
    static const QString css = QStringLiteral(
        "QScrollBar:vertical{background:transparent;width:10px;margin:2px 2px 2px 0;}"
        "QScrollBar::handle:vertical{background:rgba(140,140,150,110);border-radius:3px;min-height:36px;}"
        "QScrollBar::handle:vertical:hover{background:rgba(140,140,150,170);}"
        "QScrollBar::add-line,QScrollBar::sub-line{height:0;width:0;}"
        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}"
        "QScrollBar:horizontal{background:transparent;height:10px;margin:0 2px 2px 2px;}"
        "QScrollBar::handle:horizontal{background:rgba(140,140,150,110);border-radius:3px;min-width:36px;}");
    // Set on the bars and not on the area, whose own style sheet stays as its creator set it.
    area->verticalScrollBar()->setStyleSheet(css);
    area->horizontalScrollBar()->setStyleSheet(css);
}

void Ui::paintFocusRing(QPainter &p, const QWidget *w, const QRectF &box, double radius, QColor color)
{
    // Qt sets this attribute on the window when the keyboard moves the focus, so focus gained by a
    // click draws no ring.
    if (!w->hasFocus() || !w->window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color.isValid() ? color : ZomlyPalette::of(w).yellow, 2));
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the ring inside the box.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1), std::max(0.0, radius - 1));
    p.restore();
}

void Ui::paintText(QPainter &p, const QRectF &box, const QString &text, const QFont &font, const QColor &color,
                   Qt::Alignment align)
{
    p.save();
    p.setFont(font);
    p.setPen(color);
    // Measured after setFont, so that the cut fits the font that is drawn.
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, int(box.width()));
    p.drawText(box, int(align) | Qt::TextSingleLine, shown);
    p.restore();
}

void applyStyle(QWidget *w, const TextStyle &style, const QColor &fallback)
{
    w->setFont(style.font);
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, style.colorOr(fallback));
    pal.setColor(QPalette::Text, style.colorOr(fallback));
    w->setPalette(pal);
}
