/*
 * Shows outside text by one of two paths. setText() bounds and filters the raw text into m_shown
 * and notes whether it holds one of the six enclosing marks. Without them, _lines() breaks the
 * text and paintEvent() draws shaped lines, both kept until what they were made from changes. With
 * them, the text is split into spans and put in a temporary QTextDocument, where SafeMarkObject
 * sizes and draws a placeholder for each mark; measuring and painting both build such a document.
 * SafeTextEdit keeps the typed characters instead and paints the outlines over them.
 */
#include "component/SafeText.h"

#include "component/SafeSpans.h"

#include "util/Format.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace {

enum Prop { ShapeProp = QTextFormat::UserProperty + 1, SizeProp, ColorProp };

// With a null owner the caller must delete the document; the callers here hold it in a unique_ptr.
// The margin is set to 0 because Qt's default margin would add to the measured size and shift the
// drawn text.
QTextDocument *buildDocument(const QList<SafeSpan> &spans, const QFont &font, const QColor &color, QObject *owner)
{
    auto *doc = new QTextDocument(owner);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font);
    QTextCursor c(doc);
    QTextCharFormat text;
    text.setFont(font);
    text.setForeground(color);
    SafeSpans::insert(c, spans, text);
    return doc;
}

// A text with drawn marks, through a document whose placeholders the mark handler outlines.
void paintMarked(QPainter &p, const QRectF &box, const QString &shown, const TextStyle &style, const QFont &font,
                 Qt::Alignment align, bool wrap)
{
    const QColor color = style.colorOr(Qt::white);
    std::unique_ptr<QTextDocument> doc(buildDocument(SafeText::safeSpans(shown, style), font, color, nullptr));
    if (wrap)
        doc->setTextWidth(box.width());
    const QSizeF size = doc->size();
    double x = 0;
    if (align & Qt::AlignHCenter)
        x = (box.width() - doc->idealWidth()) / 2;
    else if (align & Qt::AlignRight)
        x = box.width() - doc->idealWidth();
    double y = 0;
    if (align & Qt::AlignVCenter)
        y = (box.height() - size.height()) / 2;
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.translate(box.left() + std::max(0.0, x), box.top() + std::max(0.0, y));
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, color);
    doc->documentLayout()->draw(&p, ctx);
    p.restore();
}

} // namespace

int SafeMarkObject::type() { return QTextFormat::UserObject + 71; }

void SafeSpans::insert(QTextCursor &c, const QList<SafeSpan> &spans, const QTextCharFormat &format)
{
    // One handler serves all documents and is never deleted: a document's layout only refers to
    // it, so it has to outlive each of them.
    static SafeMarkObject *handler = new SafeMarkObject;
    // Each registration also watches the handler; a document used for many texts registers it once.
    if (QTextDocument *doc = c.document())
        if (doc->documentLayout()->handlerForObject(SafeMarkObject::type()) != handler)
            doc->documentLayout()->registerHandler(SafeMarkObject::type(), handler);
    for (const SafeSpan &s : spans) {
        if (!s.shape) {
            c.insertText(s.text, format);
            continue;
        }
        QTextCharFormat mark;
        mark.setObjectType(SafeMarkObject::type());
        mark.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        mark.setProperty(ShapeProp, int(*s.shape));
        mark.setProperty(SizeProp, s.fontSize);
        mark.setProperty(ColorProp, s.color);
        // The object replacement character with an object type in its format makes the layout ask
        // intrinsicSize() for the room and call drawObject() to paint, in place of a glyph.
        c.insertText(QString(QChar::ObjectReplacementCharacter), mark);
    }
}

QSizeF SafeMarkObject::intrinsicSize(QTextDocument *, int, const QTextFormat &f)
{
    return SafeText::placeholderSize(f.doubleProperty(SizeProp));
}

void SafeMarkObject::drawObject(QPainter *p, const QRectF &rect, QTextDocument *, int, const QTextFormat &f)
{
    SafeText::paintShape(*p, MarkShape(f.intProperty(ShapeProp)), f.property(ColorProp).value<QColor>(),
                         f.doubleProperty(SizeProp), rect);
}

SafeText::SafeText(const QString &text, const TextStyle &style, QWidget *parent) : UiView(parent), m_style(style)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText(text);
}

QString SafeText::filter(const QString &text)
{
    return Format::safeText(text);
}

// Copies character by character and stops at the first one that would pass the limit, without
// reading the rest. `fits` is the last length that leaves room for the ellipsis: with most = 3,
// "abcd" has taken 3 after c while `fits` is still 2, d sets `cut`, and the result is "ab" and the
// ellipsis.
QString SafeText::bound(const QString &text, int most, Count count)
{
    most = std::max(1, most);
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), qsizetype(most) * 2 + 1));
    int taken = 0;
    qsizetype fits = 0; // how much of `out` leaves room for the ellipsis
    bool cut = false;
    int marks = 0; // combining marks in a row: hundreds stacked on one letter take seconds to shape
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // LRE RLE PDF LRO RLO, LRI RLI FSI PDI.
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            continue;
        const bool pair = c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate();
        const char32_t cp = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : char32_t(u);
        if (QChar::isMark(cp)) {
            // Marks past the limit are skipped without counting towards `most`. The low half of a
            // pair is skipped with its high half, or the next turn would take it for an unpaired
            // surrogate.
            if (++marks > kMarks) {
                i += pair ? 1 : 0;
                continue;
            }
        } else {
            marks = 0;
        }
        // A surrogate pair, as most emoji are, costs 2 when counting units and 1 when counting
        // characters, and is taken or refused as a whole.
        const int cost = count == Count::chars || !pair ? 1 : 2;
        if (taken + cost > most) {
            cut = true;
            break;
        }
        taken += cost;
        if (pair) {
            out += c;
            out += text.at(++i);
        } else {
            out += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
        if (taken <= most - 1)
            fits = out.size();
    }
    if (cut) {
        // The ellipsis fits within `most`, so that a bounded text stays as it is when bounded again; a joiner
        // or variation selector left at the end would join it to the cut sequence.
        out.truncate(fits);
        while (!out.isEmpty() && (out.back() == QChar(0x200D) || out.back() == QChar(0xFE0F) || out.back() == QChar(0xFE0E)))
            out.chop(1);
        out += QChar(0x2026);
    }
    return Format::safeText(out);
}

QString SafeText::name(const QJsonValue &value)
{
    return name(value.isString() ? value.toString() : value.isDouble() ? Format::safeText(value) : QString());
}

QString SafeText::body(const QJsonValue &value)
{
    return body(value.isString() ? value.toString() : value.isDouble() ? Format::safeText(value) : QString());
}

void SafeText::setText(const QString &text)
{
    m_text = text;
    m_shown = bound(text, m_maxLength);
    m_marks = hasDrawnMark(m_shown);
    _changed();
}

void SafeText::setMaxLength(int units)
{
    // The raw m_text is bounded again, not m_shown, so a higher limit brings back text that a
    // lower one had cut.
    m_maxLength = std::max(1, units);
    setText(m_text);
}

void SafeText::setStyle(const TextStyle &style)
{
    m_style = style;
    _changed();
}

void SafeText::setAlignment(Qt::Alignment a)
{
    m_align = a;
    update();
}

void SafeText::setMaxLines(int lines)
{
    m_maxLines = std::max(0, lines);
    _changed();
}

void SafeText::setWordWrap(bool on)
{
    m_wrap = on;
    _changed();
}

void SafeText::setElide(bool on)
{
    m_elide = on;
    update();
}

void SafeText::_changed()
{
    updateGeometry();
    update();
}

void SafeText::_rebuild() { _changed(); }

bool SafeText::hasDrawnMark(const QString &text)
{
    for (QChar c : text) {
        if (shapeOf(c))
            return true;
    }
    return false;
}

// Tells the marks drawn as outlines from the rest, such as the enclosing keycap U+20E3, which give
// nullopt and stay with the font. All six lie in the basic plane, so testing a single QChar is
// enough.
std::optional<MarkShape> SafeText::shapeOf(QChar c)
{
    switch (c.unicode()) {
    case 0x20DD: return MarkShape::circle;
    case 0x20DE: return MarkShape::square;
    case 0x20DF: return MarkShape::diamond;
    case 0x20E0: return MarkShape::prohibited;
    case 0x20E2: return MarkShape::screen;
    case 0x20E4: return MarkShape::triangle;
    default: return std::nullopt;
    }
}

// `cut` is where the pending plain run begins. "A", U+20DD, "B" gives the text A, a circle without
// text and the text B; two marks in a row add no empty run between them, as i equals `cut` there.
QList<SafeSpan> SafeText::safeSpans(const QString &text, const TextStyle &style)
{
    const double f = style.hasSize ? style.size() : 14;
    const QColor color = style.color.value_or(QColor(Qt::white));
    QList<SafeSpan> out;
    qsizetype cut = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto shape = shapeOf(text.at(i));
        if (!shape)
            continue;
        if (i > cut)
            out.append(SafeSpan{text.mid(cut, i - cut), std::nullopt, f, color});
        out.append(SafeSpan{QString(), shape, f, color});
        cut = i + 1;
    }
    if (cut < text.size())
        out.append(SafeSpan{text.mid(cut), std::nullopt, f, color});
    return out;
}

QSizeF SafeText::placeholderSize(double fontSize) { return {0.7 * fontSize, 1.2 * fontSize}; }

// At size 14 the width comes to 0.98 and is raised to 1; from about 57 up it stays at 4.
double SafeText::strokeWidth(double fontSize) { return std::clamp(fontSize * 0.07, 1.0, 4.0); }

void SafeText::paintShape(QPainter &p, MarkShape shape, const QColor &color, double f, const QRectF &box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth(f));
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The outline has to surround the character before the mark, so the box is extended to the
    // left by 0.85 of the font size. At size 20 a placeholder of 14 by 24 becomes 31 by 24, and a
    // circle of radius 12 is centred 15.5 from its left edge.
    const QRectF r(box.left() - 0.85 * f, box.top(), box.width() + 0.85 * f, box.height());
    const QPointF c = r.center();
    const double h = r.height(), rad = h / 2;
    switch (shape) {
    case MarkShape::circle: p.drawEllipse(c, rad, rad); break;
    case MarkShape::square: p.drawRect(QRectF(c.x() - h / 2, c.y() - h / 2, h, h)); break;
    case MarkShape::diamond: {
        QPainterPath path;
        path.moveTo(c.x(), r.top());
        path.lineTo(c.x() + rad, c.y());
        path.lineTo(c.x(), r.top() + h);
        path.lineTo(c.x() - rad, c.y());
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case MarkShape::prohibited:
        p.drawEllipse(c, rad, rad);
        // 0.7071 is the cosine of 45 degrees, so the slash ends on the circle.
        p.drawLine(c + QPointF(-0.7071 * rad, -0.7071 * rad), c + QPointF(0.7071 * rad, 0.7071 * rad));
        break;
    case MarkShape::screen: {
        const double sh = 0.85 * h;
        p.drawRoundedRect(QRectF(r.left(), c.y() - sh / 2, r.width(), sh), 0.15 * h, 0.15 * h);
        break;
    }
    case MarkShape::triangle: {
        QPainterPath path;
        path.moveTo(c.x(), r.top());
        path.lineTo(r.right(), r.top() + h);
        path.lineTo(r.left(), r.top() + h);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    }
    p.restore();
}

void SafeText::paintLine(QPainter &p, const QRectF &box, const QString &shown, const TextStyle &style,
                         const QColor &color, Qt::Alignment align)
{
    TextStyle st = style;
    st.color = color;
    if (hasDrawnMark(shown)) {
        paintMarked(p, box, shown, st, style.font, align, false);
        return;
    }
    // The first line only, as a one-line SafeText shows it.
    QString line = shown;
    line.replace(QLatin1Char('\n'), QChar::LineSeparator);
    line = line.section(QChar::LineSeparator, 0, 0);
    p.setFont(style.font);
    p.setPen(color);
    const QString cut = QFontMetrics(style.font).elidedText(line, Qt::ElideRight, int(box.width()));
    p.drawText(box, int((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine, cut);
}

QColor SafeText::_color() const { return m_style.colorOr(ZomlyPalette::of(this).text); }

QFont SafeText::_font() const { return m_style.hasSize ? m_style.font : font(); }

int SafeText::_lineHeight() const
{
    const QFontMetricsF fm(_font());
    // The style's height is a factor on the font size, but a line is never lower than the font's
    // own height: size 14 with factor 1 gives 14, which a font 17 high raises to 17.
    if (m_style.height > 0)
        return int(std::ceil(std::max(m_style.size() * m_style.height, fm.height())));
    return int(std::ceil(fm.lineSpacing()));
}

QStringList SafeText::_lines(int width) const
{
    const QFont f = _font();
    // Measuring and painting often ask for the same lines, so the last result is kept with its
    // inputs. Whatever else _layLines() comes to depend on has to be compared and stored here too,
    // or old lines would be shown.
    LinesKept &k = m_kept;
    if (k.width == width && k.maxLines == m_maxLines && k.wrap == m_wrap && k.elide == m_elide && k.font == f &&
        k.text == m_shown)
        return k.lines;
    k = LinesKept{m_shown, f, width, m_maxLines, m_wrap, m_elide, _layLines(f, width)};
    return k.lines;
}

QStringList SafeText::_layLines(const QFont &f, int width) const
{
    QString text = m_shown;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics fm(f);
    QStringList out;
    if (!m_wrap || width <= 0) {
        const QStringList parts = text.split(QChar::LineSeparator);
        for (int i = 0; i < parts.size(); ++i) {
            if (m_maxLines && out.size() == m_maxLines)
                break;
            out << parts[i];
        }
        if (m_elide && width > 0) {
            for (QString &l : out)
                l = fm.elidedText(l, Qt::ElideRight, width);
        }
        return out.isEmpty() ? QStringList{QString()} : out;
    }
    QTextLayout layout(text, f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        QString piece = text.mid(start, line.textLength());
        // The last line allowed takes everything still left, with line breaks turned into spaces,
        // so that the ellipsis tells of the text not shown. With a limit of 2, "a", "b" and "c" on
        // three lines become "a" and "b c", the second cut only if it is too wide.
        if (m_maxLines && out.size() == m_maxLines - 1 && start + line.textLength() < text.size()) {
            QString rest = text.mid(start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            out << (m_elide ? fm.elidedText(rest, Qt::ElideRight, width) : piece);
            break;
        }
        // QTextLine counts the separator that ended the line as part of it; left in, it would go
        // into the string that paintEvent() shapes as one line.
        if (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        out << piece;
    }
    layout.endLayout();
    // At least one line is returned, so an empty text still takes the height of a line.
    return out.isEmpty() ? QStringList{QString()} : out;
}

QSize SafeText::sizeHint() const
{
    if (m_marks) {
        std::unique_ptr<QTextDocument> doc(
            buildDocument(safeSpans(m_shown, m_style), _font(), _color(), nullptr));
        const QSizeF s = doc->size();
        return _withMargins({int(std::ceil(doc->idealWidth())) + 1, int(std::ceil(s.height()))});
    }
    const QFontMetrics fm(_font());
    int w = 0;
    QString text = m_shown;
    for (const QString &l : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(l));
    int lines = int(text.count(QLatin1Char('\n'))) + 1;
    if (m_maxLines)
        lines = std::min(lines, m_maxLines);
    return _withMargins({w + 1, lines * _lineHeight()});
}

QSize SafeText::minimumSizeHint() const
{
    if (m_wrap || m_elide)
        return _withMargins({0, _lineHeight()});
    return sizeHint();
}

QSize SafeText::_withMargins(QSize s) const
{
    const QMargins m = contentsMargins();
    return s.grownBy(m);
}

int SafeText::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int w = std::max(0, width - m.left() - m.right());
    if (m_marks) {
        std::unique_ptr<QTextDocument> doc(buildDocument(safeSpans(m_shown, m_style), _font(), _color(), nullptr));
        doc->setTextWidth(w);
        int h = int(std::ceil(doc->size().height()));
        // The limit is counted here in heights of a mark's placeholder: at size 14 that is 16.8,
        // rounded up to 17, so two lines cap the text at 34.
        if (m_maxLines)
            h = std::min(h, m_maxLines * int(std::ceil(SafeText::placeholderSize(m_style.hasSize ? m_style.size() : 14).height())));
        return h + m.top() + m.bottom();
    }
    return int(_lines(w).size()) * _lineHeight() + m.top() + m.bottom();
}

void SafeText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = _color();
    if (m_marks) {
        TextStyle st = m_style;
        st.color = color;
        paintMarked(p, QRectF(contentsRect()), m_shown, st, _font(), m_align, m_wrap);
        return;
    }
    const QFont f = _font();
    p.setFont(f);
    p.setPen(color);
    const QRect box = contentsRect();
    const QStringList lines = _lines(box.width());
    // Shaping is repeated only when the lines or the font change. The colour is no part of this
    // check because the layouts carry none and are drawn with the painter's pen.
    if (m_shaped.lines != lines || m_shaped.font != f) {
        m_shaped = Shaped{lines, f, {}};
        for (const QString &line : lines) {
            auto layout = std::make_unique<QTextLayout>(line, f);
            // Keeps the glyph data after endLayout(), which Qt would otherwise free, so that later
            // paints need not shape again. No width is set on the line, so the string stays whole
            // on it.
            layout->setCacheEnabled(true);
            layout->beginLayout();
            layout->createLine();
            layout->endLayout();
            m_shaped.layouts.push_back(std::move(layout));
        }
    }
    const int lh = _lineHeight();
    const int total = int(lines.size()) * lh;
    int y = box.top();
    if (m_align & Qt::AlignVCenter)
        y += (box.height() - total) / 2;
    else if (m_align & Qt::AlignBottom)
        y += box.height() - total;
    const Qt::Alignment h = m_align & Qt::AlignHorizontal_Mask;
    // Placed as a one-line drawText() in the line's box places it, clipped to the box when it overflows.
    for (const auto &layout : m_shaped.layouts) {
        const QTextLine line = layout->lineAt(0);
        const QRectF lineBox(box.left(), y, box.width(), lh);
        const double w = line.naturalTextWidth();
        double x = lineBox.left();
        if (h & Qt::AlignHCenter)
            x += (lineBox.width() - w) / 2;
        else if (h & Qt::AlignRight)
            x += lineBox.width() - w;
        const bool over = w > lineBox.width() || line.height() > lineBox.height();
        if (over) {
            p.save();
            p.setClipRect(lineBox, Qt::IntersectClip);
        }
        layout->draw(&p, QPointF(x, lineBox.top() + (lineBox.height() - line.height()) / 2));
        if (over)
            p.restore();
        y += lh;
    }
}

EditValue SafeTextFormatter::formatEditUpdate(const EditValue &, const EditValue &newValue)
{
    const QString filtered = SafeText::filter(newValue.text);
    // Unchanged text is returned as it came, selection included; a changed one has its selection
    // collapsed to a caret.
    if (filtered == newValue.text)
        return newValue;
    qsizetype caret;
    // Filtering the part before the caret on its own tells how long it is afterwards: 5 units that
    // come out as 4 put the caret at 4. With no known selection the caret goes to the end. The
    // clamp below keeps it inside the text even if that part, filtered alone, comes out longer
    // than the whole.
    if (newValue.selectionStart < 0 || newValue.selectionEnd < 0)
        caret = filtered.size();
    else
        caret = SafeText::filter(newValue.text.left(newValue.selectionEnd)).size();
    caret = std::clamp<qsizetype>(caret, 0, filtered.size());
    return EditValue{filtered, int(caret), int(caret)};
}

namespace {

// Hides the glyphs of drawn marks; the editor draws their outlines.
class MarkHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        // Formats set by a highlighter change only how characters are shown, so the document keeps
        // its code units and its caret positions.
        QTextCharFormat hidden;
        hidden.setForeground(Qt::transparent);
        for (int i = 0; i < text.size(); ++i) {
            if (SafeText::shapeOf(text.at(i)))
                setFormat(i, 1, hidden);
        }
    }
};

} // namespace

SafeTextEdit::SafeTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    m_highlighter = new MarkHighlighter(document());
}

void SafeTextEdit::paintEvent(QPaintEvent *e)
{
    QPlainTextEdit::paintEvent(e);
    const QString text = toPlainText();
    if (!SafeText::hasDrawnMark(text))
        return;
    QPainter p(viewport());
    // The mark's size is derived from the height of the editor's font: a height of 26 gives 20,
    // from which the placeholder and the outline are scaled.
    const double f = QFontMetricsF(font()).height() / 1.3;
    for (int i = 0; i < text.size(); ++i) {
        const auto shape = SafeText::shapeOf(text.at(i));
        if (!shape)
            continue;
        QTextCursor c(document());
        c.setPosition(i + 1);
        // The caret's place just after the mark, in the viewport coordinates the painter uses,
        // fixes where the outline goes. At size 20 the placeholder is 14 wide and is moved 7 to
        // the left, which centres it on the caret; paintShape() then extends it over the character
        // before.
        const QRect caret = cursorRect(c);
        const QSizeF ph = SafeText::placeholderSize(f);
        const QRectF box(caret.left(), caret.center().y() - ph.height() / 2, ph.width(), ph.height());
        SafeText::paintShape(p, *shape, m_color, f, box.translated(-ph.width() / 2, 0));
    }
}
