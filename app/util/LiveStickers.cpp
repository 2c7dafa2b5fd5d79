/*
 * Keeps the sticker catalogue and the placement rows in two tables joined by the id text. ids(),
 * label(), icon() and animated() read the first; rows() looks an id up in the second, and
 * entries() turns those rows into maps and adds the aspect ratio. The ratio comes from the art
 * handed to setArt(), so entries built before that call carry 1.0. An unknown id does not fail: it
 * gets the default label and icon, and no rows.
 */
#include "util/LiveStickers.h"

#include "util/I18n.h"

namespace {

struct Sticker
{
    const char *id;
    const char *label;
    const char16_t *icon; // null: the "no sticker" sign
    bool animated;
};

constexpr char16_t noIcon[] = u"\U0001F6AB";

// ids() returns this order. Ids are read as Latin-1 and must stay ASCII; labels are UTF-8 and
// serve as the translation keys.
constexpr Sticker stickers[] = {
    {"none", "Sem figurinha", nullptr, false},
    {"crown", "Coroa", u"\U0001F451", false},
    {"glasses", "Óculos", u"\U0001F576\uFE0F", false},
    {"heartGlasses", "Óculos de coração", nullptr, false},
    {"cat", "Gatinho", nullptr, false},
    {"bunny", "Coelhinho", nullptr, false},
    {"dog", "Cachorrinho", nullptr, false},
    {"devil", "Diabinho", nullptr, false},
    {"halo", "Auréola", nullptr, false},
    {"flowers", "Flores", u"\U0001F338", false},
    {"bow", "Laço", u"\U0001F380", false},
    {"clown", "Nariz de palhaço", u"\U0001F534", false},
    {"hearts", "Corações", u"\U0001F495", true},
    {"sparkles", "Brilhos", nullptr, true},
    {"stars", "Estrelas", u"\u2728", true},
    {"butterflies", "Borboletas", u"\U0001F98B", true},
    {"petals", "Pétalas", nullptr, true},
};

const Sticker *find(const QString &id)
{
    for (const Sticker &s : stickers)
        if (id == QLatin1String(s.id))
            return &s;
    return nullptr;
}

// Leaves anim, anchor, w, h, n and p unset, so toMap() writes none of their keys.
StickerRow still(const char *img, double x, double y, double s)
{
    StickerRow r;
    r.img = QString::fromLatin1(img);
    r.x = x;
    r.y = y;
    r.s = s;
    return r;
}

// Starts from a still row and fills in the animation fields. Without an anchor argument the anchor
// stays empty, which places the sprite on each face; only "petals" passes "screen".
StickerRow moving(const char *img, const char *anim, double x, double y, double w, double h, double s, int n, double p,
                  const char *anchor = nullptr)
{
    StickerRow r = still(img, x, y, s);
    r.anim = QString::fromLatin1(anim);
    if (anchor)
        r.anchor = QString::fromLatin1(anchor);
    r.w = w;
    r.h = h;
    r.n = n;
    r.p = p;
    return r;
}

// "none" has no entry, so rows() gives it the empty list. A new sticker needs a line in both
// tables: without one here it is listed but has no rows.
const QList<QPair<QString, QList<StickerRow>>> &placements()
{
    static const QList<QPair<QString, QList<StickerRow>>> all{
        {"crown", {still("crown", 0.5, -0.08, 0.62)}},
        {"glasses", {still("sunglasses", 0.5, 0.375, 0.8)}},
        {"heartGlasses", {still("heartGlasses", 0.5, 0.37, 0.82)}},
        {"cat", {still("catEars", 0.5, -0.05, 1.0), still("catNose", 0.5, 0.575, 0.62)}},
        {"bunny", {still("bunnyEars", 0.5, -0.2, 0.8), still("bunnyNose", 0.5, 0.565, 0.12)}},
        {"dog", {still("dogEarL", 0.04, 0.2, 0.36), still("dogEarR", 0.96, 0.2, 0.36), still("dogNose", 0.5, 0.55, 0.22)}},
        {"devil", {still("devilHorns", 0.5, -0.03, 0.85)}},
        {"halo", {still("halo", 0.5, -0.17, 0.62)}},
        {"flowers", {still("flowerCrown", 0.5, 0.0, 1.05)}},
        {"bow", {still("bow", 0.5, -0.08, 0.5)}},
        {"clown", {still("clownNose", 0.5, 0.565, 0.17)}},
        {"hearts", {moving("heart", "rise", 0.5, 0.55, 1.5, 1.1, 0.17, 10, 2.6)}},
        {"sparkles", {moving("sparkle", "twinkle", 0.5, 0.3, 1.4, 0.95, 0.13, 10, 1.6)}},
        {"stars", {moving("star", "orbit", 0.5, -0.04, 1.0, 0.24, 0.15, 6, 5.0)}},
        {"butterflies", {moving("butterfly", "flap", 0.5, 0.25, 1.5, 0.8, 0.2, 3, 9.0)}},
        {"petals", {moving("petal", "fall", 0.5, 0.5, 1.0, 1.0, 0.05, 14, 7.0, "screen")}},
    };
    return all;
}

// Built on first use, so setArt() works even from another source file's static initialisation.
SpriteArt &registered()
{
    static SpriteArt art;
    return art;
}

} // namespace

engine::EncodableMap StickerRow::toMap() const
{
    engine::EncodableMap m;
    m["img"] = img.toStdString();
    // Unset fields are left out of the map rather than sent empty, so a still row is one without
    // "anim".
    if (!anim.isEmpty())
        m["anim"] = anim.toStdString();
    if (!anchor.isEmpty())
        m["anchor"] = anchor.toStdString();
    m["x"] = x;
    m["y"] = y;
    if (w)
        m["w"] = *w;
    if (h)
        m["h"] = *h;
    m["s"] = s;
    if (n)
        m["n"] = int32_t(*n);
    if (p)
        m["p"] = *p;
    return m;
}

const QStringList &LiveStickers::ids()
{
    static const QStringList all = [] {
        QStringList out;
        for (const Sticker &s : stickers)
            out << QString::fromLatin1(s.id);
        return out;
    }();
    return all;
}

QString LiveStickers::label(const QString &id)
{
    const Sticker *s = find(id);
    return s ? I18n::t(QString::fromUtf8(s->label)) : I18n::t(QStringLiteral("Sem figurinha"));
}

QString LiveStickers::icon(const QString &id)
{
    const Sticker *s = find(id);
    // An unknown id and a null icon both end at the same sign, so "heartGlasses" shows it too.
    return QString::fromUtf16(s && s->icon ? s->icon : noIcon);
}

bool LiveStickers::animated(const QString &id)
{
    const Sticker *s = find(id);
    return s && s->animated;
}

// The reference stays valid for the whole run, since the table and the empty list are both static.
const QList<StickerRow> &LiveStickers::rows(const QString &id)
{
    static const QList<StickerRow> none;
    for (const auto &[key, list] : placements())
        if (key == id)
            return list;
    return none;
}

QStringList LiveStickers::sprites(const QString &id)
{
    QStringList out;
    for (const StickerRow &r : rows(id))
        if (!out.contains(r.img))
            out << r.img;
    return out;
}

double LiveStickers::aspect(const QString &sprite)
{
    const SpriteArt &a = art();
    // Calling an empty std::function throws, so the ratio falls back to 1.0 until a canvas
    // function is registered.
    const std::optional<QSize> size = a.canvas ? a.canvas(sprite) : std::nullopt;
    if (!size || size->height() <= 0)
        return 1.0;
    // A 200 by 100 canvas gives 2.0; without the casts, 100 by 200 would divide as integers and
    // give 0.
    return double(size->width()) / double(size->height());
}

engine::EncodableList LiveStickers::entries(const QString &id)
{
    engine::EncodableList out;
    for (const StickerRow &r : rows(id)) {
        engine::EncodableMap m = r.toMap();
        m["a"] = aspect(r.img);
        out.emplace_back(std::move(m));
    }
    return out;
}

void LiveStickers::setArt(SpriteArt art)
{
    registered() = std::move(art);
}

const SpriteArt &LiveStickers::art()
{
    return registered();
}
