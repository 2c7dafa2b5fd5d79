#pragma once
// One chat line's picture, in two steps. What the line shows is gathered on the GUI thread, where the badge and
// picture views live (`prepare`); laying that out and drawing it (text, colour emoji, the shadow) needs no widget
// (`draw`), so the chat list has it done on a drawing thread of its own while the GUI thread goes on.
#include "component/LiveParts/LiveEvent.h"
#include "component/SafeSpans.h"
#include "util/ZomlyTheme.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

namespace LiveParts {

// The sender's name style: gold for the streamer, else the gifter level colour, else moderator green, else grey.
TextStyle nickStyle(const LiveEvent &line);
// Who a gift line names: a guest other than the streamer when named, else the streamer.
QString giftTo(const LiveEvent &line, const QString &streamerId, const QString &streamerName);
// "enviou {0}" (or "enviou {0} x{1}") and " para {0}" when `to` is not empty.
QString giftText(const LiveEvent &line, const QString &to);

} // namespace LiveParts

namespace ChatLine {

inline constexpr double kBase = 13.5;
// Member text a line shows at most.
inline constexpr int kMaxShown = 500;
// The chat's gold: the streamer's name, notices, level-ups.
QColor gold();
// The chat's text style: a Manrope font of a logical size, weight and colour (on the GUI thread).
TextStyle style(double size, int weight, QColor color);
// Member text, defused and cut to `most` characters.
QString bounded(const QString &text, int most);
// The text a line shows after its author.
QString bodyOf(const LiveEvent &line, const QString &to = {});

// A line laid out and drawn at a width: its picture (device pixels) and plain text.
struct Laid
{
    QImage image;
    QString text;
    QStringList urls; // pictures not loaded yet
};

// One piece of a line's text: spans in a format, or a picture inline.
struct Piece
{
    QList<SafeSpan> spans;
    QTextCharFormat format;
    QImage picture;
};

// Everything a line's picture is made of, with no widget in it.
struct Recipe
{
    Laid laid;          // the text and the pictures on their way; the picture too when `whole`
    bool whole = false; // drawn while prepared: lines drawn by a view, notices and level-ups
    qreal dpr = 1;
    QMargins pad;       // around the row, on the mention box
    bool boxed = false;
    int textWidth = 0;
    QImage avatar;
    QList<Piece> pieces;
};

// On the GUI thread: the line's pieces, its views drawn into pictures.
Recipe prepare(const LiveEvent &line, const QString &to, int maxWidth, qreal dpr, const QString &myUsername);
// On any thread: the line's picture.
Laid draw(const Recipe &recipe);
// The pictures of the recipes, in order, drawn on the drawing thread.
QFuture<QList<Laid>> drawLater(QList<Recipe> recipes);

} // namespace ChatLine
