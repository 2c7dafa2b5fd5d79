#pragma once
// Colour emoji inside our text documents, as pictures. The emoji font's glyphs are bitmaps, and Qt decodes one
// again each time it lays it out or draws it: a pinned text of 250 emoji held the window for 100 ms. Each emoji
// is drawn once per font and pixel ratio into a kept picture and placed inline like a badge.
#include <QImage>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>

class QFont;
class QPainter;
class QTextCursor;
class QTextDocument;

namespace EmojiPictures {

// Whether a grapheme is one the emoji font draws in colour.
bool isEmoji(QStringView grapheme);
// The grapheme drawn in the font at a pixel ratio, kept (per thread).
QImage pictureOf(const QString &grapheme, const QFont &font, qreal dpr);
// Every colour emoji of the document swapped for its picture, in the font of its place. Call it inside the
// caller's edit block, so the document is laid out once, with the pictures.
void inlineInto(QTextDocument *doc, qreal dpr);
// A picture at the cursor, at its logical size, kept by the document under `name`.
void insertPicture(QTextCursor &cursor, const QString &name, const QImage &picture,
                   QTextCharFormat::VerticalAlignment align = QTextCharFormat::AlignMiddle);
// The pixel ratio a painter draws at: its target's, which for a view rendered into a picture is the picture's.
qreal paintRatio(QPainter &p);

} // namespace EmojiPictures
