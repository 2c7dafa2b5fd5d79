/*
 * Swaps the colour emoji of a text document for pictures that are drawn once and kept. inlineInto
 * walks the plain text grapheme by grapheme, lets isEmoji pick the hits, and replaces them from
 * the back with what pictureOf draws, placed through insertPicture. Sizes in the document are
 * logical, while the pictures hold the pixels for a given ratio.
 */
#include "component/EmojiPictures.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPaintEngine>
#include <QPainter>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <utility>

bool EmojiPictures::isEmoji(QStringView g)
{
    static const QSet<char32_t> wide{0x231A, 0x231B, 0x23F0, 0x23F3, 0x26A1, 0x26BD, 0x26C4, 0x2705, 0x270A, 0x270B,
                                     0x2728, 0x274C, 0x2753, 0x2757, 0x2764, 0x2B50, 0x2B55};
    bool first = true;
    for (const char32_t cp : g.toUcs4()) {
        // U+FE0F counts anywhere in the grapheme, the two other tests only at its first code
        // point: a digit followed by U+FE0F passes, the digit alone does not.
        if (cp == 0xFE0F || (first && (cp >= 0x1F000 && cp <= 0x1FAFF)) || (first && wide.contains(cp)))
            return true;
        first = false;
    }
    return false;
}

QImage EmojiPictures::pictureOf(const QString &grapheme, const QFont &font, qreal dpr)
{
    thread_local QCache<QString, QImage> cache(200);
    // The ratio is part of the key because the same glyph needs other pixels at another one. Each
    // entry costs 1, so a thread keeps up to 200 pictures.
    const QString key = grapheme + u'|' + font.key() + u'|' + QString::number(dpr);
    if (QImage *hit = cache.object(key))
        return *hit;
    const QFontMetricsF fm(font);
    const QSize logical(std::max(1, int(std::ceil(fm.horizontalAdvance(grapheme)))), int(std::ceil(fm.ascent() + fm.descent())));
    QImage img((QSizeF(logical) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that it draws in logical units: a glyph of 17.2 by 18.5 at
    // ratio 2 gets a logical 18 by 19 and 36 by 38 pixels.
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(0, fm.ascent()), grapheme);
    p.end();
    cache.insert(key, new QImage(img));
    return img;
}

void EmojiPictures::insertPicture(QTextCursor &cursor, const QString &name, const QImage &picture,
                                  QTextCharFormat::VerticalAlignment align)
{
    if (picture.isNull())
        return;
    cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(picture));
    QTextImageFormat f;
    f.setName(name);
    const QSizeF s = QSizeF(picture.size()) / picture.devicePixelRatio();
    f.setWidth(s.width());
    f.setHeight(s.height());
    f.setVerticalAlignment(align);
    cursor.insertImage(f);
}

void EmojiPictures::inlineInto(QTextDocument *doc, qreal dpr)
{
    const QString text = doc->toPlainText();
    // Every emoji the test below takes has a unit in one of these ranges; most texts have none.
    const bool maybe = std::any_of(text.cbegin(), text.cend(), [](QChar ch) {
        const char16_t u = ch.unicode();
        return ch.isHighSurrogate() || (u >= 0x2300 && u <= 0x2BFF) || u == 0xFE0F;
    });
    if (!maybe)
        return;
    QList<std::pair<int, int>> found;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0, next; at < text.size(); at = next) {
        next = graphemes.toNextBoundary();
        if (next < 0)
            next = text.size();
        if (isEmoji(QStringView(text).mid(at, next - at)))
            found.append({int(at), int(next)});
    }
    // Last first, so that the places before stay put; each picture is named by its place.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        QTextCursor c(doc);
        // A cursor reports the format of the character before it, hence the step of one past the
        // emoji's start.
        c.setPosition(it->first + 1);
        const QFont font = c.charFormat().font();
        c.setPosition(it->first);
        c.setPosition(it->second, QTextCursor::KeepAnchor);
        const QString grapheme = c.selectedText();
        // With an emoji at 1 to 3 and a letter at 3, the picture takes one position and the letter
        // moves to 2; places further back would be wrong by then.
        c.removeSelectedText();
        insertPicture(c, QStringLiteral("ze:%1").arg(it->first), pictureOf(grapheme, font, dpr), QTextCharFormat::AlignBottom);
    }
}

qreal EmojiPictures::paintRatio(QPainter &p)
{
    const QPaintDevice *target = p.paintEngine() ? p.paintEngine()->paintDevice() : p.device();
    return target ? target->devicePixelRatioF() : 1;
}
