/*
 * Checks how member text with enclosing marks is shown and edited. SafeText splits the text into
 * runs and marks, draws the marks as shapes of its own, and leaves the rest to normal text
 * drawing. The formatter works earlier, on what is typed: it puts a zero width space between a
 * symbol and a mark, and moves the caret along. The drawing tests compare real pixels, so they
 * depend on geometry and not only on the text.
 */
#include "component/SafeText.h"
#include "component/Ui/Field.h"

#include <QImage>
#include <cmath>
#include <QPainter>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Combining circle, square and screen, which enclose the character before them, and the zero width
// space that keeps a mark apart from a symbol.
const QChar kCircle(0x20DD), kSquare(0x20DE), kScreen(0x20E2), kZwsp(0x200B);
}

TEST(SafeText, SpansCutAroundDrawnMarks)
{
    const TextStyle style = ZomlyTheme::body(20, 400, Qt::red);
    // One entry in shapes for each expected span, in order, and the texts of the plain spans in
    // runs. The zero width space stays in its run, ahead of the mark.
    struct Case
    {
        QString text;
        QList<std::optional<MarkShape>> shapes; // none = a text run
        QStringList runs;
    } cases[] = {
        {"abc", {std::nullopt}, {"abc"}},
        {QString("A") + kCircle, {std::nullopt, MarkShape::circle}, {"A"}},
        {QString(kCircle) + "b", {MarkShape::circle, std::nullopt}, {"b"}},
        {QString("x") + kCircle + kSquare + "y", {std::nullopt, MarkShape::circle, MarkShape::square, std::nullopt}, {"x", "y"}},
        {QString("tv") + kScreen, {std::nullopt, MarkShape::screen}, {"tv"}},
        {QString(QChar(0x2605)) + kZwsp + kCircle, {std::nullopt, MarkShape::circle}, {QString(QChar(0x2605)) + kZwsp}},
    };
    for (const Case &c : cases) {
        const QList<SafeSpan> spans = SafeText::safeSpans(c.text, style);
        // Has to stop here on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(spans.size(), c.shapes.size()) << c.text.toStdString();
        QStringList runs;
        for (int i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].shape, c.shapes[i]);
            if (!spans[i].shape)
                runs << spans[i].text;
            else {
                // A mark takes its size and colour from the style of the text around it.
                EXPECT_DOUBLE_EQ(spans[i].fontSize, 20);
                EXPECT_EQ(spans[i].color, QColor(Qt::red));
            }
        }
        EXPECT_EQ(runs, c.runs);
    }
    EXPECT_TRUE(SafeText::hasDrawnMark(QString("a") + QChar(0x20E4)));
    EXPECT_FALSE(SafeText::hasDrawnMark(QString("#") + QChar(0xFE0F) + QChar(0x20E3))); // keycap stays with its emoji
    // An ordinary accent is left to the font; only enclosing marks are drawn.
    EXPECT_FALSE(SafeText::hasDrawnMark(QString("e") + QChar(0x0301)));
}

TEST(SafeText, PlaceholderAndStrokeSizes)
{
    // A style without size or colour falls back to 14 and white.
    const QList<SafeSpan> unsized = SafeText::safeSpans(QString("A") + kCircle, TextStyle{});
    EXPECT_DOUBLE_EQ(unsized.last().fontSize, 14);
    EXPECT_EQ(unsized.last().color, QColor(Qt::white));
    // The placeholder is 0.7 by 1.2 of the font size: 14 gives 9.8 by 16.8.
    const QSizeF ph = SafeText::placeholderSize(14);
    EXPECT_NEAR(ph.width(), 9.8, 1e-9);
    EXPECT_NEAR(ph.height(), 16.8, 1e-9);
    // The stroke is 0.07 of the size, kept between 1 and 4: 14 would give 0.98 and is raised to 1,
    // 60 would give 4.2 and is cut to 4, and 30 gives 2.1.
    EXPECT_DOUBLE_EQ(SafeText::strokeWidth(14), 1.0);
    EXPECT_DOUBLE_EQ(SafeText::strokeWidth(60), 4.0);
    EXPECT_NEAR(SafeText::strokeWidth(30), 2.1, 1e-9);
}

TEST(SafeText, DrawsTheCircleAroundTheCharacterBefore)
{
    // The outline reaches 0.85 of the size to the left of its placeholder, over the character before.
    QImage img(80, 40, QImage::Format_ARGB32);
    img.fill(Qt::black);
    {
        // The painter lives in its own block so that it has finished before the pixels are read.
        QPainter p(&img);
        SafeText::paintShape(p, MarkShape::circle, Qt::white, 20, QRectF(40, 8, 14, 24));
    }
    // The area of the outline at size 20: 0.85 * 20 = 17 to the left of the placeholder at 40, so
    // it runs from x = 23 to 54.
    const QRectF r(40 - 17, 8, 14 + 17, 24);
    // Looks at the point and its eight neighbours, since antialiasing and rounding may shift the
    // line by a pixel.
    auto lit = [&](QPointF pt) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (qGray(img.pixel(pt.toPoint() + QPoint(dx, dy))) > 60)
                    return true;
        return false;
    };
    EXPECT_TRUE(lit(QPointF(r.center().x(), r.top() + 0.5)));
    // The circle is as high as the area, 24, so its left edge lies 12 from the centre.
    EXPECT_TRUE(lit(QPointF(r.center().x() - 12, r.center().y())));
    // Only an outline is drawn; a filled shape would hide the character it encloses.
    EXPECT_FALSE(lit(r.center()));

    SafeText view(QString("A") + kCircle, ZomlyTheme::body(20, 400, Qt::white));
    EXPECT_TRUE(view.drawsMarks());
    SafeText plain("Ana <b>bold</b>");
    EXPECT_FALSE(plain.drawsMarks());
    EXPECT_EQ(plain.shown(), "Ana <b>bold</b>"); // never read as markup
    SafeText absent;
    EXPECT_EQ(absent.shown(), "");
}

// A text view paints the same pixels as one drawText() per line in the line's box, however it keeps what it laid out.
TEST(SafeText, PaintsEachLineWhereDrawTextWould)
{
    struct Case
    {
        QString text;
        TextStyle style;
        Qt::Alignment align;
        int width;
        bool elide;
    };
    const QList<Case> cases{
        {"Praia ao fim da tarde \U0001F3D6\uFE0F \u266A", ZomlyTheme::body(15, 600, Qt::white), Qt::AlignLeft | Qt::AlignVCenter, 300, true},
        {"Praia ao fim da tarde \U0001F3D6\uFE0F \u266A", ZomlyTheme::body(15, 600, Qt::white), Qt::AlignHCenter | Qt::AlignVCenter, 90, true},
        {"@ana \U0001F60D\U0001F525 linha\nsegunda linha", ZomlyTheme::body(13, 400, Qt::yellow), Qt::AlignRight | Qt::AlignTop, 160, true},
        {"sem reticencias, mais larga que a caixa", ZomlyTheme::display(18, Qt::white, 700), Qt::AlignHCenter | Qt::AlignBottom, 70, false},
    };
    for (const Case &c : cases) {
        SafeText view(c.text, c.style);
        view.setAlignment(c.align);
        view.setElide(c.elide);
        view.resize(c.width, 70);
        // The copies share their data until the fills below, which give each image its own pixels.
        QImage drawn(view.size(), QImage::Format_RGB32), twice = drawn, expected = drawn;
        drawn.fill(Qt::darkBlue);
        twice.fill(Qt::darkBlue);
        expected.fill(Qt::darkBlue);
        // DrawChildren alone leaves out the window background, so the blue fill stays behind the
        // text as it does in the expected image.
        view.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        view.render(&twice, QPoint(), QRegion(), QWidget::DrawChildren); // from what the first paint kept
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setFont(c.style.font);
            p.setPen(*c.style.color);
            const QFontMetricsF fm(c.style.font);
            // A style with a line height uses size times height, but never less than the font
            // needs; otherwise the font's own line spacing applies. Rounding up keeps each line on
            // whole pixels.
            const int lh = c.style.height > 0 ? int(std::ceil(std::max(c.style.size() * c.style.height, fm.height())))
                                              : int(std::ceil(fm.lineSpacing()));
            QStringList lines = view.shown().split('\n');
            // Each line is shortened on its own, so a long first line does not cost the second.
            if (c.elide)
                for (QString &l : lines)
                    l = QFontMetrics(c.style.font).elidedText(l, Qt::ElideRight, c.width);
            // Top of the first line within the 70 high view; top alignment keeps 0, and the other
            // two place the block of lines as a whole.
            int y = 0;
            if (c.align & Qt::AlignBottom)
                y = view.height() - int(lines.size()) * lh;
            else if (c.align & Qt::AlignVCenter)
                y = (view.height() - int(lines.size()) * lh) / 2;
            for (const QString &l : lines) {
                // The line is centred vertically in its box whatever the view's alignment, which
                // has already gone into y.
                p.drawText(QRect(0, y, c.width, lh), int((c.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine, l);
                y += lh;
            }
        }
        EXPECT_TRUE(drawn == expected) << c.text.toStdString() << " at " << c.width;
        EXPECT_TRUE(twice == expected) << c.text.toStdString() << " painted again";
    }
}

TEST(SafeTextFormatter, DetachesMarksTypedOnSymbolsAndKeepsTheCaretAfterThem)
{
    const QString star(QChar(0x2605));
    // The caret moves one place for the inserted space: 2 becomes 3. A selection of -1 ends up
    // behind the last mark. Two accents in a row get one space before the first, so 3 becomes 4.
    struct Case
    {
        EditValue typed;
        QString text;
        int caret;
    } cases[] = {
        {{star + kCircle, 2, 2}, star + kZwsp + kCircle, 3},
        {{star + kCircle + "ab", 2, 2}, star + kZwsp + kCircle + "ab", 3},
        {{star + kCircle, -1, -1}, star + kZwsp + kCircle, 3},
        {{QString("!") + QChar(0x301) + QChar(0x301), 3, 3}, QString("!") + kZwsp + QChar(0x301) + QChar(0x301), 4},
    };
    for (const Case &c : cases) {
        const EditValue out = SafeTextFormatter::formatEditUpdate({star, 1, 1}, c.typed);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.selectionStart, c.caret);
        EXPECT_EQ(out.selectionEnd, c.caret);
    }
    // Text that never went through the formatter gets the same separation when shown, while a mark
    // on a letter stays attached.
    SafeText starred(star + kCircle);
    EXPECT_EQ(starred.shown(), star + kZwsp + kCircle);
    EXPECT_TRUE(starred.drawsMarks());
    SafeText letter(QString("A") + kCircle);
    EXPECT_EQ(letter.shown(), QString("A") + kCircle);
}

TEST(SafeTextFormatter, FieldFiltersWhatIsTyped)
{
    Field f({.label = "Apelido", .formatters = {SafeTextFormatter::formatEditUpdate}});
    f.lineEdit()->setFocus();
    for (QChar c : {QChar(0x2605), kCircle}) { // typed one character at a time
        // The key code says nothing; the line edit inserts the text that the event carries, which
        // allows characters no key has.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(f.lineEdit(), &press);
    }
    EXPECT_EQ(f.text(), QString(QChar(0x2605)) + kZwsp + kCircle);
    // The star, the inserted space and the circle: the caret stands after all three.
    EXPECT_EQ(f.lineEdit()->cursorPosition(), 3);
}

TEST(SafeTextFormatter, AcceptsUnchangedText)
{
    const EditValue in{"abc", 2, 2};
    const EditValue out = SafeTextFormatter::formatEditUpdate({"ab", 2, 2}, in);
    EXPECT_EQ(out.text, "abc");
    EXPECT_EQ(out.selectionEnd, 2);
}

TEST(SafeTextController, FieldKeepsTheRealTextWithMarks)
{
    // Declared before the field, which keeps a pointer to it, so that it is destroyed after the
    // field.
    SafeTextController ctl(QString("A") + kCircle);
    Field f({.controller = &ctl, .label = "Apelido"});
    auto *edit = qobject_cast<SafeTextEdit *>(f.editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), QString("A") + kCircle);
}
