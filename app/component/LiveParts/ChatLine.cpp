#include "component/LiveParts/ChatLine.h"

#include "component/EmojiPictures.h"
#include "component/GiftFx/GiftBadges.h"
#include "component/Glyphs.h"
#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/LiveExtras/Mentions.h"
#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/Member/Member.h"
#include "component/Member/MemberBadge.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "util/FileCache.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <cstring>
#include <memory>
#include <vector>

QColor ChatLine::gold() { return QColor(0xFF, 0xC2, 0x4A); }

namespace {

quint64 styleKey(double size, int weight, QColor color)
{
    return quint64(std::lround(size * 64)) << 42 | quint64(weight & 0x3ff) << 32 | color.rgba();
}

} // namespace

TextStyle ChatLine::style(double size, int weight, QColor color)
{
    // A busy chat asks for the same few styles on every line; kept on the GUI thread, which makes the lines' pieces.
    static QHash<quint64, TextStyle> kept;
    const quint64 key = styleKey(size, weight, color);
    if (const auto it = kept.constFind(key); it != kept.cend())
        return *it;
    TextStyle s;
    s.font = ZomlyTheme::font(size, weight);
    s.color = color;
    s.hasSize = true;
    return *kept.insert(key, s);
}

QString ChatLine::bounded(const QString &text, int most) { return SafeText::bound(text, most); }

TextStyle LiveParts::nickStyle(const LiveEvent &line)
{
    QColor c(0xA8, 0xA0, 0xB4);
    if (line.streamer)
        c = ChatLine::gold();
    else if (auto level = GifterLevel::nameColor(line.level()))
        c = *level;
    else if (line.mod)
        c = QColor(0x2E, 0xE5, 0x9D);
    return ChatLine::style(ChatLine::kBase, 800, c);
}

QString LiveParts::giftTo(const LiveEvent &line, const QString &streamerId, const QString &streamerName)
{
    if (line.to && line.toId() != streamerId && !line.toName().isEmpty())
        return line.toName();
    return SafeText::name(streamerName);
}

QString LiveParts::giftText(const LiveEvent &line, const QString &to)
{
    const qint64 n = line.quantity * line.count;
    const QString name = GiftCatalog::nameOf(line.gift);
    QString out = n < 2 ? I18n::t(QStringLiteral("enviou {0}"), {name}) : I18n::t(QStringLiteral("enviou {0} x{1}"), {name, n});
    if (!to.isEmpty())
        out += u' ' + I18n::t(QStringLiteral("para {0}"), {to});
    return out;
}

QString ChatLine::bodyOf(const LiveEvent &line, const QString &to)
{
    if (line.isGift())
        return LiveParts::giftText(line, to);
    if (line.isLevelUp())
        return I18n::t(QStringLiteral("subiu para o nível {0}!"), {line.lineLevel});
    return bounded(line.text, kMaxShown);
}

// Wider vectors where the processor has them; the integer results are the same either way.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define CHAT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CHAT_CLONES
#endif

// The pictures of views and what is made from them (padded, valueChip), and the kept styles, are the GUI thread's;
// what drawing a line uses keeps its caches a thread.
namespace {

// The sender's picture (20) and the gap after it.
constexpr int kTextLeft = 20 + 6;

// The format of a chat style (all of them Manrope), kept like the styles.
QTextCharFormat charFormat(const TextStyle &s)
{
    static QHash<quint64, QTextCharFormat> kept;
    const quint64 key = styleKey(s.font.pointSizeF(), s.font.weight(), s.colorOr(Qt::white));
    if (const auto it = kept.constFind(key); it != kept.cend())
        return *it;
    QTextCharFormat f;
    f.setFont(s.font);
    f.setForeground(s.colorOr(Qt::white));
    kept.insert(key, f);
    return f;
}

// Small pictures drawn by their own views, painted once and kept: a busy chat repeats the same badges.
QImage widgetImage(const QString &key, qreal dpr, const std::function<QWidget *()> &make, bool keep = true)
{
    static QCache<QString, QImage> cache(400); // the GUI thread's, like the views
    const QString k = key + u'|' + QString::number(dpr);
    if (QImage *hit = keep ? cache.object(k) : nullptr)
        return *hit;
    std::unique_ptr<QWidget> w(make());
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->resize(w->sizeHint());
    QImage img(w->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    if (!w->size().isEmpty())
        w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    if (keep)
        cache.insert(k, new QImage(img));
    return img;
}

// A picture padded on the left by `gap`, for inline objects whose gap belongs to them.
QImage padded(const QImage &img, int gap, qreal dpr)
{
    // The badges come from the kept pictures above, so the same few are padded again and again.
    static QCache<QString, QImage> cache(200);
    const QString key = QString::number(img.cacheKey()) + u'|' + QString::number(gap) + u'|' + QString::number(dpr);
    if (QImage *hit = cache.object(key))
        return *hit;
    const QSizeF logical = QSizeF(img.size()) / img.devicePixelRatio();
    QImage out((QSizeF(logical.width() + gap, logical.height()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(QRectF(QPointF(gap, 0), logical), img);
    p.end();
    cache.insert(key, new QImage(out));
    return out;
}

struct Inline
{
    QTextDocument *doc;
    int n = 0;
    void add(QTextCursor &c, const QImage &img, QTextCharFormat::VerticalAlignment align = QTextCharFormat::AlignMiddle)
    {
        EmojiPictures::insertPicture(c, QStringLiteral("zl:%1").arg(n++), img, align);
    }
};

QImage levelImage(qint64 level, int size, qreal dpr)
{
    if (level < 1)
        return {};
    return widgetImage(QStringLiteral("lv%1/%2").arg(level).arg(size), dpr, [=] { return new LevelBadge(level, size); });
}

QImage memberImage(const QJsonObject &member, int size, bool heart, qreal dpr)
{
    const QString club = LiveClub::name().value_or(QString());
    const QString key = QStringLiteral("mb%1/%2/%3/%4/%5")
                            .arg(Member::levelOf(member))
                            .arg(Member::litOf(member))
                            .arg(size)
                            .arg(heart)
                            .arg(club);
    return widgetImage(key, dpr, [=] { return new MemberBadge(member, size, LiveClub::name(), false, heart); });
}

// A rendered picture view; `url` is what it waits for while its picture is not in memory yet.
QImage giftImage(const std::optional<QJsonObject> &gift, int size, qreal dpr, QStringList &urls)
{
    const QString url = GiftImage::kindOf(gift) == GiftImage::Kind::Picture
                            ? LiveParts::textOf(gift->value(u"imageUrl")).value_or(QString())
                            : QString();
    const bool ready = url.isEmpty() || CachedImage(url).peek().has_value();
    if (!ready)
        urls << url;
    const QString key = QStringLiteral("gi%1/%2/%3/%4/%5")
                            .arg(int(GiftImage::kindOf(gift)))
                            .arg(url)
                            .arg(GiftImage::tierCoins(gift))
                            .arg(size)
                            .arg(ready);
    // Not kept while the picture is on its way: it arrives later.
    return widgetImage(key, dpr, [=] { return new GiftImage(gift, size); }, ready);
}

QImage avatarImage(const QJsonObject &user, int size, qreal dpr, QStringList &urls)
{
    Avatar::Params p{SafeText::name(user.value(u"nickname")), Json::str(user, u"pictureUrl"), double(size)};
    p.ring = 0;
    p.gap = 0;
    bool ready = true;
    if (!p.pictureUrl.isEmpty()) {
        const QString url = Avatar(p).requestUrl();
        ready = url.isEmpty() || CachedImage(url).peek().has_value();
        if (!ready)
            urls << url;
    }
    // Initials and loaded pictures repeat across lines: drawn once each.
    const QString key = QStringLiteral("av%1/%2/%3").arg(p.nickname, p.pictureUrl).arg(size);
    return widgetImage(key, dpr, [=] { return new Avatar(p); }, ready);
}

QImage blank(QSize logical, qreal dpr)
{
    QImage img((QSizeF(logical) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    return img;
}

// A gift's value after its picture; a busy live repeats a few amounts, so each is drawn once.
QImage valueChip(qint64 coins, qreal dpr)
{
    static QCache<QString, QImage> cache(100);
    // The figures' separators follow the language.
    const QString key = QString::number(coins) + u'|' + QString::number(dpr) + u'|' + I18n::instance().lang();
    if (QImage *hit = cache.object(key))
        return *hit;
    const double w = GiftValue::widthOf(coins, false, 16);
    QImage chip = blank(QSize(int(std::ceil(w)) + 4, 16), dpr);
    QPainter cp(&chip);
    cp.setRenderHint(QPainter::Antialiasing);
    GiftValue::paint(cp, QPointF(4, 0), coins, false, 16);
    cp.end();
    cache.insert(key, new QImage(chip));
    return chip;
}

// Three box blurs down each column of a w × h plane of bytes (rows `stride` apart), the edges repeated. Each
// pass walks the rows in memory order with one running sum a column; the sums fit 16 bits (radius up to 128),
// so the compiler keeps many columns in each vector and takes the scaling as the high half of a multiply.
CHAT_CLONES void boxColumns(uchar *bits, qsizetype stride, int w, int h, int radius, std::vector<uchar> &copy,
                            std::vector<quint16> &sums)
{
    const int span = 2 * radius + 1;
    const quint16 mul = quint16((65536 + span / 2) / span);
    copy.resize(size_t(w) * h);
    sums.resize(size_t(w));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            std::memcpy(&copy[size_t(y) * w], bits + y * stride, size_t(w));
        std::fill(sums.begin(), sums.end(), quint16(0));
        quint16 *sum = sums.data();
        for (int i = -radius; i <= radius; ++i) {
            const uchar *src = &copy[size_t(std::clamp(i, 0, h - 1)) * w];
            for (int x = 0; x < w; ++x)
                sum[x] = quint16(sum[x] + src[x]);
        }
        for (int y = 0; y < h; ++y) {
            uchar *line = bits + y * stride;
            const uchar *in = &copy[size_t(std::min(y + radius + 1, h - 1)) * w];
            const uchar *out = &copy[size_t(std::max(y - radius, 0)) * w];
            for (int x = 0; x < w; ++x) {
                line[x] = uchar((quint32(sum[x]) * mul) >> 16);
                sum[x] = quint16(sum[x] + in[x] - out[x]);
            }
        }
    }
}

// The alpha of a premultiplied picture, blurred by three box blurs along rows, then along columns, into `mask`
// (w bytes a row). A running sum along a row is one long chain of dependent adds, so the row passes run as
// column passes over the turned mask: the same sums, many chains at once. Its rows are padded to whole vectors;
// the padding columns are blurred too and dropped. The alpha is read straight from the picture as it is turned.
void blurredAlpha(const QImage &content, int radius, std::vector<uchar> &mask)
{
    const int w = content.width(), h = content.height();
    mask.assign(size_t(w) * h, 0);
    if (w == 0 || h == 0)
        return;
    const uchar *bits = content.constBits();
    const qsizetype stride = content.bytesPerLine();
    if (radius < 1 || radius > 128) {
        for (int y = 0; y < h; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(bits + y * stride);
            for (int x = 0; x < w; ++x)
                mask[size_t(y) * w + x] = uchar(line[x] >> 24);
        }
        return;
    }
    const int turnedStride = (h + 31) & ~31;
    std::vector<uchar> turned(size_t(w) * turnedStride), copy;
    std::vector<quint16> sums;
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(bits + y * stride);
        for (int x = 0; x < w; ++x)
            turned[size_t(x) * turnedStride + y] = uchar(line[x] >> 24);
    }
    boxColumns(turned.data(), turnedStride, turnedStride, w, radius, copy, sums);
    for (int y = 0; y < h; ++y) {
        uchar *line = &mask[size_t(y) * w];
        for (int x = 0; x < w; ++x)
            line[x] = turned[size_t(x) * turnedStride + y];
    }
    boxColumns(mask.data(), w, w, h, radius, copy, sums);
}

// One document a thread for every line, emptied before each: making a document and its layout costs more than
// laying out a short line. The GUI thread's goes with the application, a drawing thread's with its thread.
QTextDocument *lineDoc(int width)
{
    thread_local QPointer<QTextDocument> doc;
    thread_local std::unique_ptr<QTextDocument> own;
    thread_local int uses = 0;
    if (!doc) {
        auto *made = new QTextDocument;
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            made->setParent(app);
        else
            own.reset(made);
        made->setDocumentMargin(0);
        made->setUndoRedoEnabled(false);
        QTextOption o;
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        made->setDefaultTextOption(o);
        doc = made;
    }
    // Emptying keeps the document's frame and formats, which clearing makes again; a full clear now and then
    // keeps the formats and pictures of past lines from piling up.
    if (++uses % 64 == 0) {
        doc->clear();
        doc->setDefaultFont(QFont());
    } else {
        QTextCursor all(doc);
        all.select(QTextCursor::Document);
        all.removeSelectedText();
    }
    doc->setTextWidth(width);
    return doc;
}

// x × a / 255 on each of the four 8-bit channels of a premultiplied pixel.
inline quint32 scaledPixel(quint32 x, quint32 a)
{
    quint32 rb = (x & 0xff00ff) * a;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 ag = ((x >> 8) & 0xff00ff) * a;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return ag | rb;
}

// Black at 54 % of the mask under each premultiplied pixel. Where the mask is clear the pixel is kept as it is
// (x × 255 / 255 is x), so the loop has no branch and runs in vectors; v / 255 is (v + 1 + v / 256) / 256 for
// every v below 65535.
CHAT_CLONES void layShadow(uchar *bits, qsizetype stride, const uchar *mask, qsizetype maskStride, int w, int h)
{
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<quint32 *>(bits + y * stride);
        const uchar *m = mask + y * maskStride;
        for (int x = 0; x < w; ++x) {
            const quint32 v = quint32(m[x]) * 138 + 127; // 54 %
            const quint32 a = (v + 1 + (v >> 8)) >> 8;
            row[x] = (a << 24) + scaledPixel(row[x], 255 - a);
        }
    }
}

// The base shadow of the chat: black at 54 %, blur 4, under everything drawn.
void drawWithShadow(QImage &target, const QImage &in)
{
    // Blurred as an alpha mask alone, and laid as black straight into the target's pixels: a quarter of the
    // work of blurring colour, and no shadow picture to fill and paint.
    const QImage content = in.format() == QImage::Format_ARGB32_Premultiplied
                               ? in
                               : in.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<uchar> mask;
    blurredAlpha(content, int(std::round(2 * content.devicePixelRatio())), mask);
    const int w = content.width(), h = content.height();
    if (target.format() == QImage::Format_ARGB32_Premultiplied && target.size() == content.size()) {
        layShadow(target.bits(), target.bytesPerLine(), mask.data(), w, w, h);
    } else {
        const QImage alpha(mask.data(), w, h, w, QImage::Format_Alpha8);
        QImage shadow(content.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(content.devicePixelRatio());
        shadow.fill(Qt::black);
        shadow.setAlphaChannel(alpha);
        QPainter p(&target);
        p.setOpacity(0.54);
        p.drawImage(QPoint(), shadow);
    }
    QPainter p(&target);
    p.drawImage(QPoint(), content);
}

// The gold box under a line that mentions the member, on a clear picture of the box's size.
void paintMentionBox(QImage &img, QSize logical)
{
    const QColor gold(0xFF, 0xC2, 0x4A, 36);
    constexpr int kRadius = 10;
    const qreal dpr = img.devicePixelRatio();
    const int r = int(std::lround(kRadius * dpr));
    const int side = 2 * r + 2;
    // At a whole pixel ratio the box's edges fall on pixel edges: its middle is plain colour and its corners are
    // the same at any size, so they are drawn once, on a box just larger than two of them, and copied.
    const bool whole = dpr == std::floor(dpr) && img.size() == logical * int(dpr) && img.width() >= side &&
                       img.height() >= side && img.format() == QImage::Format_ARGB32_Premultiplied;
    if (!whole) {
        QPainter bp(&img);
        bp.setRenderHint(QPainter::Antialiasing);
        bp.setPen(Qt::NoPen);
        bp.setBrush(gold);
        bp.drawRoundedRect(QRectF(QPointF(), QSizeF(logical)), kRadius, kRadius);
        return;
    }
    thread_local QCache<int, QImage> cache(4);
    QImage *corners = cache.object(int(dpr));
    if (!corners) {
        corners = new QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        corners->setDevicePixelRatio(dpr);
        corners->fill(Qt::transparent);
        QPainter cp(corners);
        cp.setRenderHint(QPainter::Antialiasing);
        cp.setPen(Qt::NoPen);
        cp.setBrush(gold);
        cp.drawRoundedRect(QRectF(0, 0, side / dpr, side / dpr), kRadius, kRadius);
        cp.end();
        cache.insert(int(dpr), corners);
    }
    const quint32 inside = reinterpret_cast<const quint32 *>(corners->constScanLine(r))[r];
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<quint32 *>(img.scanLine(y));
        const bool edge = y < r || y >= h - r;
        const int cy = y < r ? y : y - (h - side);
        if (!edge) {
            std::fill(row, row + w, inside);
            continue;
        }
        const auto *src = reinterpret_cast<const quint32 *>(corners->constScanLine(cy));
        std::copy(src, src + r, row);
        std::fill(row + r, row + w - r, inside);
        std::copy(src + side - r, src + side, row + w - r);
    }
}

} // namespace

ChatLine::Recipe ChatLine::prepare(const LiveEvent &l, const QString &to, int maxWidth, qreal dpr,
                                   const QString &myUsername)
{
    Recipe r;
    r.dpr = dpr;
    Laid &out = r.laid;
    maxWidth = std::max(maxWidth, 60);
    // Names are short on the service; a longer one is cut so it cannot fill the chat.
    const QString nick = bounded(l.nickname(), 60);
    // Notices, level-ups and club lines are rare: drawn here, whole.
    if (l.isSystem()) {
        r.whole = true;
        QTextDocument *doc = lineDoc(maxWidth);
        QTextCursor c(doc);
        c.beginEditBlock();
        SafeSpans::insert(c, SafeText::safeSpans(bounded(l.text, kMaxShown), style(kBase, 700, gold())),
                          charFormat(style(kBase, 700, gold())));
        EmojiPictures::inlineInto(doc, dpr);
        c.endEditBlock();
        const QSize size(std::min(maxWidth, int(std::ceil(doc->idealWidth()))), int(std::ceil(doc->size().height())));
        QImage content = blank(size, dpr);
        QPainter p(&content);
        doc->drawContents(&p);
        p.end();
        out.image = blank(size, dpr);
        drawWithShadow(out.image, content);
        out.text = bounded(l.text, kMaxShown);
        return r;
    }
    if (l.isMemberLine()) {
        r.whole = true;
        MemberLine view(nick, l.member(), l.joined, l.lineLevel);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        const int w = std::min(maxWidth, view.sizeHint().width());
        view.resize(w, view.heightForWidth(w));
        out.image = blank(view.size(), dpr);
        view.render(&out.image, QPoint(), QRegion(), QWidget::DrawChildren);
        out.text = view.text();
        return r;
    }
    if (l.isLevelUp()) {
        r.whole = true;
        const QImage badge = levelImage(l.lineLevel, 16, dpr);
        const qreal badgeW = badge.isNull() ? 0 : badge.width() / dpr + 6;
        const int textLeft = int(std::ceil(16 + 6 + badgeW));
        QTextDocument *doc = lineDoc(maxWidth - textLeft);
        QTextCursor c(doc);
        c.beginEditBlock();
        SafeSpans::insert(c, SafeText::safeSpans(nick + u' ', style(kBase, 800, gold())), charFormat(style(kBase, 800, gold())));
        c.insertText(bodyOf(l), charFormat(style(kBase, 700, gold())));
        EmojiPictures::inlineInto(doc, dpr);
        c.endEditBlock();
        const int h = std::max(18, int(std::ceil(doc->size().height())));
        const QSize size(std::min(maxWidth, textLeft + int(std::ceil(doc->idealWidth()))), h);
        QImage content = blank(size, dpr);
        QPainter p(&content);
        p.setRenderHint(QPainter::Antialiasing);
        Glyphs::paint(p, QStringLiteral("trending_up"), 16, QRectF(0, 1, 16, 16), gold());
        if (!badge.isNull())
            p.drawImage(QPointF(22, 1), badge);
        p.translate(textLeft, 0);
        doc->drawContents(&p);
        p.end();
        out.image = blank(size, dpr);
        drawWithShadow(out.image, content);
        out.text = nick + u' ' + bodyOf(l);
        return r;
    }

    // A message or a gift: the picture, then one wrapping text with its badges inline.
    r.boxed = !l.isGift() && LiveExtras::mentionsUser(l.text, myUsername);
    r.pad = r.boxed ? QMargins(4, 3, 8, 3) : QMargins();
    r.textWidth = maxWidth - r.pad.left() - r.pad.right() - kTextLeft;
    auto text = [&r](const QList<SafeSpan> &spans, const QTextCharFormat &format) { r.pieces.append({spans, format, {}}); };
    auto picture = [&r](const QImage &img) {
        if (!img.isNull())
            r.pieces.append({{}, {}, img});
    };
    if (const QImage b = levelImage(l.level(), 16, dpr); !b.isNull())
        picture(padded(b, 0, dpr));
    if (l.level() > 0)
        text({SafeSpan{QStringLiteral("\u2009")}}, charFormat(style(kBase, 400, Qt::white)));
    QString name = nick;
    if (l.streamer)
        name += QStringLiteral(" · ") + I18n::t(QStringLiteral("Streamer"));
    else if (l.mod)
        name += QStringLiteral(" · ") + I18n::t(QStringLiteral("Moderador"));
    const TextStyle nickS = LiveParts::nickStyle(l);
    text(SafeText::safeSpans(name, nickS), charFormat(nickS));
    if (const auto member = l.member())
        picture(padded(memberImage(*member, 16, false, dpr), 5, dpr));
    const QTextCharFormat base = charFormat(style(kBase, 400, Qt::white));
    text({SafeSpan{QStringLiteral("  ")}}, base);
    const QString body = bodyOf(l, to);
    if (l.isGift()) {
        text({SafeSpan{body}}, base);
        picture(padded(giftImage(l.gift, 17, dpr, out.urls), 4, dpr));
        if (l.coins() > 0)
            picture(valueChip(l.coins(), dpr));
    } else {
        for (const auto &[span, format] : LiveExtras::mentionRuns(body, base))
            text({span}, format);
    }
    r.avatar = avatarImage(l.user, 20, dpr, out.urls);
    // The row's text for assistive tools: what the line says, after its author.
    out.text = body;
    return r;
}

ChatLine::Laid ChatLine::draw(const Recipe &r)
{
    if (r.whole)
        return r.laid;
    const qreal dpr = r.dpr;
    const QMargins pad = r.pad;
    QTextDocument *doc = lineDoc(std::max(20, r.textWidth));
    QTextCursor c(doc);
    // One edit: the text is laid out once, when complete, not after every piece.
    c.beginEditBlock();
    Inline objects{doc};
    for (const Piece &piece : r.pieces) {
        if (!piece.picture.isNull())
            objects.add(c, piece.picture);
        else
            SafeSpans::insert(c, piece.spans, piece.format);
    }
    EmojiPictures::inlineInto(doc, dpr);
    c.endEditBlock();
    const int textH = std::max(20, int(std::ceil(doc->size().height())));
    const int rowW = kTextLeft + std::min(r.textWidth, int(std::ceil(doc->idealWidth())));
    const QSize size(rowW + pad.left() + pad.right(), std::max(textH, 21) + pad.top() + pad.bottom());
    QImage content = blank(size, dpr);
    {
        QPainter p(&content);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(QPointF(pad.left(), pad.top() + 1), r.avatar);
        p.translate(pad.left() + kTextLeft, pad.top());
        doc->drawContents(&p);
    }
    Laid out = r.laid;
    out.image = blank(size, dpr);
    if (r.boxed)
        paintMentionBox(out.image, size);
    drawWithShadow(out.image, content);
    return out;
}

QFuture<QList<ChatLine::Laid>> ChatLine::drawLater(QList<Recipe> recipes)
{
    // One thread, kept for the life of the application: its document and font caches are made once, and lines
    // come out in the order they went in.
    static QThreadPool *pool = nullptr;
    if (!pool) {
        pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1);
        // Stopped while the application's fonts are still there.
        qAddPostRoutine([] {
            pool->waitForDone();
            delete pool;
            pool = nullptr;
        });
    }
    auto promise = std::make_shared<QPromise<QList<Laid>>>();
    QFuture<QList<Laid>> future = promise->future();
    promise->start(); // running from now on: whoever waits for the result waits
    pool->start([promise, recipes = std::move(recipes)] {
        QList<Laid> out;
        out.reserve(recipes.size());
        for (const Recipe &r : recipes)
            out.append(draw(r));
        promise->addResult(std::move(out));
        promise->finish();
    });
    return future;
}
