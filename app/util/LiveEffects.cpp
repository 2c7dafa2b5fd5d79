/*
 * Keeps make-up parts, ready looks and one-tap presets as constant tables and answers lookups on
 * them. Rows are plain literals that small helpers turn into Qt values when a table is first asked
 * for; the tables are function-local statics, so references and pointers into them stay valid
 * while the program runs. Looks and presets store a part id with a palette index, which swatch()
 * and colors() resolve through palette(). Labels stay in Portuguese in the tables and go through
 * I18n::t on each request.
 */
#include "util/LiveEffects.h"

#include "util/I18n.h"

#include <algorithm>

namespace {

// Literal form of one make-up entry, so the tables can be written as nested braces; pairs() turns
// it into the public types.
struct RawPair
{
    const char *part;
    int index;
    double amount;
};

struct RawBeauty
{
    const char *key;
    double value;
};

// One row of the part table. Looks and presets store a colour's position in palette, so inserting
// or reordering colours changes the shade of entries that point at or past the change; new colours
// belong at the end.
struct PartInfo
{
    QString id;
    QString label;
    double weight;
    QList<QColor> palette;
};

// FxEffect has no label field, so the preset's text sits beside it here; LiveEffects::all() copies
// out the effect alone, and LiveEffects::label() comes back to this table for the text.
struct Preset
{
    FxEffect effect;
    QString label;
};

// Keeps the order written and checks nothing: a misspelt part id or an index outside the palette
// gets through, and swatch() and colors() skip such an entry when they read it.
MakeupParts pairs(std::initializer_list<RawPair> list)
{
    MakeupParts out;
    for (const RawPair &p : list)
        out.append({QString::fromLatin1(p.part), MakeupPair{p.index, p.amount}});
    return out;
}

PartInfo part(const char *id, const char *label, double weight, std::initializer_list<QRgb> colours)
{
    PartInfo p{QString::fromLatin1(id), QString::fromUtf8(label), weight, {}};
    // fromRgb sets alpha to 255 whatever the top byte holds, so six-digit values such as 0xC98A7D
    // give opaque colours.
    for (QRgb c : colours)
        p.palette.append(QColor::fromRgb(c));
    return p;
}

MakeupLook readyLook(const char *id, const char *label, std::initializer_list<RawPair> parts, bool gloss)
{
    return MakeupLook{QString::fromLatin1(id), QString::fromUtf8(label), pairs(parts), gloss};
}

// Builds one catalogue row. A field that has no parameter here keeps its default, so browShape
// stays "natural" for presets made this way.
Preset preset(const char *id, const char *label, const char16_t *icon, std::initializer_list<const char *> categories,
              std::initializer_list<RawPair> parts, bool gloss, const char *filter, const char *sticker,
              std::initializer_list<RawBeauty> beauty)
{
    FxEffect e;
    e.id = QString::fromLatin1(id);
    e.icon = QString::fromUtf16(icon);
    for (const char *c : categories)
        e.categories << QString::fromLatin1(c);
    e.parts = pairs(parts);
    e.gloss = gloss;
    // A null pointer leaves the optional empty, meaning the preset names no filter. Without the
    // test, fromLatin1 would yield a null string and the optional would count as set.
    if (filter)
        e.filter = QString::fromLatin1(filter);
    if (sticker)
        e.sticker = QString::fromLatin1(sticker);
    for (const RawBeauty &b : beauty)
        e.beauty.append({QString::fromLatin1(b.key), b.value});
    return Preset{e, QString::fromUtf8(label)};
}

// Part id, label, weight and palette (index 0 first), in the look's part order.
const QList<PartInfo> &partTable()
{
    // partInfo() returns addresses of these rows, so the list must stay static and unmodified. An
    // entry {"lip", 9, 0.5} in a preset means the tenth lip colour, 0x8A4A3A, at strength 0.5.
    static const QList<PartInfo> all{
        part("lip", "Batom", 0.75, {0xC98A7D, 0xE6668C, 0xF06E9E, 0xFF6152, 0xB80F1F, 0x9E1030, 0x5E1428, 0x8A2350, 0xF28C6B, 0x8A4A3A}),
        part("blush", "Blush", 0.5, {0xFF8CA6, 0xFF9E73, 0xFF8066, 0xE67F8C, 0xC97C93, 0xC98A5E}),
        part("flush", "Blush morango", 0.55, {0xFF5A6E, 0xFF7A8A, 0xFF8A66, 0xE05A7A}),
        part("shadow", "Sombra", 0.7, {0xE6C9A8, 0xE69E73, 0xCC8C9E, 0xA86A40, 0x6E4A3A, 0x382E40, 0x6A3A5E, 0xD4A84A}),
        part("liner", "Delineado", 0.9, {0x141012, 0x4A2E22, 0x1B2A4A, 0x4A1E3A}),
        part("lash", "Rímel", 1, {0x0A0809, 0x3A2418, 0x1A2E6E}),
        part("iris", "Lentes", 0.8, {0xB08A3E, 0x6E9A4E, 0x5C8FD0, 0x8E9BA8, 0x9A6A44, 0x8A6AC8}),
        part("brow", "Sobrancelha", 0.6, {0x3B2A22, 0x5C4030, 0x7A6152, 0x1E1A18}),
        part("contour", "Contorno", 0.55, {0x9C7A64, 0x7A5A46, 0x5A3E30}),
        part("highlight", "Iluminador", 0.5, {0xFFF1D6, 0xFFE0E6, 0xFFE2A8}),
        part("freckles", "Sardas", 0.8, {0x8A5A44, 0xA8694F, 0x6E4434, 0xB8624E}),
    };
    return all;
}

// Linear search, first match wins. The pointer belongs to the static table and must not be
// deleted; null means no such part, which palette(), weight() and partLabel() each turn into their
// own default.
const PartInfo *partInfo(const QString &id)
{
    for (const PartInfo &p : partTable())
        if (p.id == id)
            return &p;
    return nullptr;
}

// The presets in catalogue order: id, label, icon, categories, parts, gloss, filter, sticker, beauty.
const QList<Preset> &presetTable()
{
    // Row order is also the order of what list() picks by category or search. Ids must be unique:
    // with two alike, label() would stop at the first, while the hash in byId() would keep the
    // last. Parts may stand in any order, since colors() has its own order of preference.
    static const QList<Preset> all{
        preset("morangoMel", "Morango com Mel", u"\U0001F353", {"popular", "new", "beauty"},
               {{"flush", 0, 0.65}, {"freckles", 0, 0.5}, {"iris", 0, 0.55}, {"lip", 1, 0.45}, {"brow", 1, 0.3}, {"liner", 1, 0.25}},
               false, nullptr, nullptr, {{"smooth", 0.5}}),
        preset("sardinhas", "Sardinhas", u"\U0001F33C", {"popular", "vibe"},
               {{"freckles", 0, 0.65}, {"flush", 1, 0.35}, {"lip", 0, 0.4}},
               false, nullptr, nullptr, {}),
        preset("naturalGlow", "Natural Glow", u"\U00002728", {"popular", "beauty"},
               {{"highlight", 0, 0.45}, {"blush", 1, 0.3}, {"lip", 0, 0.45}, {"brow", 1, 0.3}},
               false, nullptr, nullptr, {{"smooth", 0.55}, {"whiten", 0.25}}),
        preset("boneca", "Boneca", u"\U0001F380", {"popular", "vibe"},
               {{"flush", 1, 0.5}, {"lip", 2, 0.6}, {"lash", 0, 0.55}, {"iris", 2, 0.4}},
               true, nullptr, nullptr, {}),
        preset("felina", "Olhar Felino", u"\U0001F406", {"popular", "beauty"},
               {{"liner", 0, 0.65}, {"shadow", 4, 0.45}, {"brow", 0, 0.35}, {"lip", 9, 0.5}},
               false, nullptr, nullptr, {}),
        preset("bronzeVerao", "Bronze de Verão", u"\U00002600\U0000FE0F", {"vibe"},
               {{"contour", 1, 0.45}, {"blush", 5, 0.4}, {"highlight", 2, 0.45}, {"lip", 9, 0.5}, {"freckles", 1, 0.3}},
               false, "warm", nullptr, {}),
        preset("noiteGlam", "Noite Glam", u"\U0001F319", {"popular", "vibe"},
               {{"shadow", 5, 0.65}, {"liner", 0, 0.6}, {"lash", 0, 0.6}, {"lip", 5, 0.75}, {"contour", 1, 0.4}, {"highlight", 0, 0.35}},
               false, nullptr, nullptr, {}),
        preset("pessegoFresh", "Pêssego Fresh", u"\U0001F351", {"beauty"},
               {{"blush", 1, 0.45}, {"lip", 8, 0.55}, {"shadow", 1, 0.35}, {"highlight", 2, 0.3}},
               false, nullptr, nullptr, {}),
        preset("olhosVerdes", "Olhos Verdes", u"\U0001F49A", {"new", "beauty"},
               {{"iris", 1, 0.6}, {"liner", 1, 0.3}, {"lip", 0, 0.4}},
               false, nullptr, nullptr, {}),
        preset("olhosAzuis", "Olhos Azuis", u"\U0001F499", {"new"},
               {{"iris", 2, 0.6}, {"lash", 0, 0.45}, {"lip", 1, 0.4}},
               false, nullptr, nullptr, {}),
        preset("olhosCinza", "Olhos Cinza", u"\U0001FA76", {"new"},
               {{"iris", 3, 0.55}, {"shadow", 5, 0.35}, {"lip", 0, 0.45}},
               false, nullptr, nullptr, {}),
        preset("olhosMel", "Olhos de Mel", u"\U0001F36F", {"popular", "new"},
               {{"iris", 0, 0.6}, {"shadow", 7, 0.35}, {"lip", 9, 0.45}},
               false, nullptr, nullptr, {}),
        preset("rosaChoque", "Rosa Choque", u"\U0001F497", {"vibe"},
               {{"lip", 2, 0.8}, {"blush", 0, 0.45}, {"shadow", 2, 0.45}},
               true, nullptr, nullptr, {}),
        preset("vermelho", "Vermelho Clássico", u"\U0001F48B", {"popular", "beauty"},
               {{"lip", 4, 0.85}, {"liner", 0, 0.55}, {"brow", 0, 0.4}},
               false, nullptr, nullptr, {}),
        preset("vinho", "Vinho Chic", u"\U0001F377", {"vibe"},
               {{"lip", 5, 0.8}, {"shadow", 6, 0.5}, {"liner", 3, 0.45}, {"contour", 0, 0.35}},
               false, nullptr, nullptr, {}),
        preset("morena", "Morena Iluminada", u"\U0001F31F", {"beauty"},
               {{"highlight", 2, 0.5}, {"contour", 1, 0.4}, {"lip", 9, 0.55}, {"shadow", 3, 0.45}, {"brow", 0, 0.4}},
               false, nullptr, nullptr, {}),
        preset("peleVidro", "Pele de Vidro", u"\U0001F48E", {"popular", "beauty"},
               {{"highlight", 1, 0.4}, {"flush", 1, 0.3}, {"lip", 2, 0.35}},
               true, nullptr, nullptr, {{"smooth", 0.7}, {"whiten", 0.35}}),
        preset("dourada", "Dourada", u"\U0001F3C5", {"new", "vibe"},
               {{"shadow", 7, 0.55}, {"highlight", 2, 0.5}, {"lip", 8, 0.5}, {"liner", 1, 0.35}},
               false, nullptr, nullptr, {}),
        preset("fimDeTarde", "Fim de Tarde", u"\U0001F305", {"vibe"},
               {{"flush", 2, 0.45}, {"freckles", 0, 0.35}, {"lip", 8, 0.5}},
               false, "warm", nullptr, {}),
        preset("inverno", "Inverno", u"\U00002744\U0000FE0F", {"vibe"},
               {{"iris", 3, 0.45}, {"flush", 1, 0.4}, {"lip", 1, 0.4}},
               false, "cool", nullptr, {}),
        preset("retro", "Retrô", u"\U0001F4FC", {"vibe"},
               {{"lip", 4, 0.75}, {"liner", 0, 0.6}, {"brow", 0, 0.4}},
               false, "vintage", nullptr, {}),
        preset("cinema", "Cinema", u"\U0001F3AC", {"new", "vibe"},
               {{"liner", 0, 0.6}, {"lash", 0, 0.55}, {"lip", 6, 0.6}},
               false, "bw", nullptr, {}),
        preset("sobrancelhaGrossa", "Sobrancelha Marcada", u"\U00003030\U0000FE0F", {"new", "beauty"},
               {{"brow", 0, 0.7}, {"lip", 0, 0.45}, {"highlight", 0, 0.3}},
               false, nullptr, nullptr, {}),
        preset("gatinha", "Gatinha", u"\U0001F431", {"fun"},
               {{"flush", 1, 0.4}, {"iris", 0, 0.4}},
               false, nullptr, "cat", {}),
        preset("coelhinha", "Coelhinha", u"\U0001F430", {"fun"},
               {{"flush", 0, 0.45}, {"freckles", 3, 0.4}},
               false, nullptr, "bunny", {}),
        preset("auau", "Au Au", u"\U0001F436", {"fun"},
               {{"freckles", 0, 0.5}, {"lip", 1, 0.4}},
               false, nullptr, "dog", {}),
        preset("rainha", "Rainha", u"\U0001F451", {"fun", "popular"},
               {{"highlight", 2, 0.45}, {"lip", 4, 0.7}, {"liner", 0, 0.45}},
               false, nullptr, "crown", {}),
        preset("apaixonada", "Apaixonada", u"\U0001F495", {"fun"},
               {{"lip", 1, 0.55}, {"flush", 1, 0.45}},
               false, nullptr, "hearts", {}),
        preset("diabinha", "Diabinha", u"\U0001F608", {"fun"},
               {{"lip", 5, 0.75}, {"liner", 0, 0.6}, {"shadow", 5, 0.45}},
               false, nullptr, "devil", {}),
        preset("anjinha", "Anjinha", u"\U0001F607", {"fun"},
               {{"highlight", 0, 0.45}, {"lip", 0, 0.45}, {"flush", 1, 0.3}},
               false, nullptr, "halo", {}),
        preset("borboleta", "Borboleta", u"\U0001F98B", {"fun", "new"},
               {{"shadow", 6, 0.45}, {"iris", 5, 0.45}, {"lip", 7, 0.5}},
               false, nullptr, "butterflies", {}),
    };
    return all;
}

// Moves each channel the fraction t of its way to 255 and rounds to nearest. With t = 0.35, 230
// becomes 230 + 25 * 0.35 = 238.75, so 239. For t from 0 to 1 the result stays between the old
// value and 255.
QColor towardWhite(const QColor &c, double t)
{
    const auto mix = [t](int v) { return int(v + (255 - v) * t + 0.5); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

} // namespace

const QStringList &LiveMakeup::partIds()
{
    static const QStringList ids = [] {
        QStringList out;
        for (const PartInfo &p : partTable())
            out << p.id;
        return out;
    }();
    return ids;
}

const QList<QColor> &LiveMakeup::palette(const QString &part)
{
    // The function returns a reference, so an unknown part needs an empty list that outlives the
    // call; a local one would dangle.
    static const QList<QColor> none;
    const PartInfo *p = partInfo(part);
    return p ? p->palette : none;
}

// Lip at strength 0.5 scales to 0.5 * 0.75 = 0.375; the 0 for an unknown part cancels whatever
// strength is multiplied by it.
double LiveMakeup::weight(const QString &part)
{
    const PartInfo *p = partInfo(part);
    return p ? p->weight : 0;
}

// An entry reads part, palette index, strength. Each row names lip, blush and shadow, so swatch()
// gives three colours for these looks; flush, iris and freckles occur in presets but in none of
// these rows.
const QList<MakeupLook> &LiveMakeup::looks()
{
    static const QList<MakeupLook> all{
        readyLook("natural", "Natural", {{"lip", 0, 0.5}, {"blush", 1, 0.35}, {"shadow", 0, 0.35}, {"liner", 1, 0.3}, {"brow", 1, 0.35}, {"contour", 0, 0.25}, {"highlight", 0, 0.3}}, false),
        readyLook("rose", "Rosé", {{"lip", 1, 0.6}, {"blush", 0, 0.45}, {"shadow", 2, 0.45}, {"liner", 1, 0.4}, {"brow", 1, 0.35}, {"highlight", 1, 0.35}}, true),
        readyLook("glam", "Glamour", {{"lip", 4, 0.85}, {"blush", 3, 0.35}, {"shadow", 3, 0.6}, {"liner", 0, 0.6}, {"lash", 0, 0.55}, {"brow", 0, 0.5}, {"contour", 1, 0.45}, {"highlight", 0, 0.45}}, false),
        readyLook("peach", "Pêssego", {{"lip", 8, 0.6}, {"blush", 1, 0.5}, {"shadow", 1, 0.45}, {"liner", 1, 0.35}, {"brow", 1, 0.35}, {"highlight", 2, 0.35}}, false),
        readyLook("night", "Noite", {{"lip", 6, 0.8}, {"blush", 4, 0.3}, {"shadow", 5, 0.75}, {"liner", 0, 0.7}, {"lash", 0, 0.65}, {"brow", 0, 0.5}, {"contour", 1, 0.45}, {"highlight", 0, 0.3}}, false),
        readyLook("coral", "Coral", {{"lip", 3, 0.65}, {"blush", 2, 0.45}, {"shadow", 1, 0.35}, {"liner", 1, 0.4}, {"brow", 1, 0.35}, {"highlight", 2, 0.35}}, false),
        readyLook("soft", "Suave", {{"lip", 2, 0.4}, {"blush", 0, 0.35}, {"shadow", 0, 0.3}, {"brow", 2, 0.3}, {"highlight", 1, 0.3}}, true),
        readyLook("bronze", "Bronze", {{"lip", 9, 0.55}, {"blush", 5, 0.45}, {"shadow", 3, 0.6}, {"liner", 1, 0.45}, {"brow", 0, 0.45}, {"contour", 2, 0.5}, {"highlight", 2, 0.45}}, false),
        readyLook("berry", "Amora", {{"lip", 7, 0.75}, {"blush", 4, 0.4}, {"shadow", 6, 0.55}, {"liner", 3, 0.45}, {"brow", 0, 0.4}, {"contour", 0, 0.3}}, false),
        readyLook("nude", "Nude", {{"lip", 0, 0.7}, {"blush", 5, 0.3}, {"shadow", 0, 0.45}, {"liner", 1, 0.5}, {"brow", 1, 0.4}, {"contour", 1, 0.4}, {"highlight", 0, 0.35}}, false),
        readyLook("party", "Festa", {{"lip", 5, 0.8}, {"blush", 2, 0.35}, {"shadow", 7, 0.65}, {"liner", 0, 0.65}, {"lash", 0, 0.6}, {"brow", 0, 0.45}, {"contour", 1, 0.35}, {"highlight", 2, 0.55}}, true),
        readyLook("glow", "Iluminada", {{"lip", 2, 0.7}, {"blush", 0, 0.45}, {"shadow", 1, 0.35}, {"liner", 1, 0.25}, {"brow", 2, 0.35}, {"highlight", 1, 0.45}}, true),
    };
    return all;
}

const MakeupLook *LiveMakeup::look(const QString &id)
{
    for (const MakeupLook &l : looks())
        if (l.id == id)
            return &l;
    return nullptr;
}

QString LiveMakeup::partLabel(const QString &part)
{
    const PartInfo *p = partInfo(part);
    return p ? I18n::t(p->label) : I18n::t(QStringLiteral("Visuais"));
}

QString LiveMakeup::label(const QString &id)
{
    const MakeupLook *l = look(id);
    return l ? I18n::t(l->label) : I18n::t(QStringLiteral("Nenhum"));
}

QList<QColor> LiveMakeup::swatch(const QString &id)
{
    QList<QColor> out;
    const MakeupLook *l = look(id);
    if (!l)
        return out;
    // The outer loop fixes the order as lip, blush, shadow, whatever order the look uses. For
    // "natural" the indexes 0, 1 and 0 give 0xC98A7D, 0xFF9E73 and 0xE6C9A8. The range test
    // matters because MakeupPair starts at -1 and QList::at() needs a valid position.
    for (const char *name : {"lip", "blush", "shadow"})
        for (const auto &[part, pair] : l->parts)
            if (part == QLatin1String(name) && pair.index >= 0 && pair.index < palette(part).size())
                out << palette(part).at(pair.index);
    return out;
}

const QList<FxEffect> &LiveEffects::all()
{
    // byId() stores addresses of this list's elements, so it must stay static and unmodified; an
    // append could move the elements and leave those pointers dangling.
    static const QList<FxEffect> list = [] {
        QList<FxEffect> out;
        for (const Preset &p : presetTable())
            out << p.effect;
        return out;
    }();
    return list;
}

const QHash<QString, const FxEffect *> &LiveEffects::byId()
{
    // Calling all() in here makes sure the list exists before its addresses are taken. The loop
    // variable must be a reference; by value, each stored pointer would aim at a copy that ends
    // with the iteration.
    static const QHash<QString, const FxEffect *> map = [] {
        QHash<QString, const FxEffect *> out;
        for (const FxEffect &e : all())
            out.insert(e.id, &e);
        return out;
    }();
    return map;
}

const FxEffect *LiveEffects::find(const QString &id)
{
    return byId().value(id, nullptr);
}

// A category id is spelled in three places that must agree: here, in the rows of presetTable() and
// in catLabel(). A new one missing from catLabel() would show as "Divertidos", because "fun" has
// no branch of its own there.
const QStringList &LiveEffects::categories()
{
    static const QStringList cats{"popular", "new", "beauty", "vibe", "fun"};
    return cats;
}

QList<FxEffect> LiveEffects::list(const Query &q)
{
    QList<FxEffect> out;
    // Tests whether a list was given, not whether it has entries: an empty one returns no presets
    // and does not fall back to the category. When ids is set, query and cat are ignored.
    if (q.ids) {
        for (const QString &id : *q.ids)
            if (const FxEffect *e = find(id))
                out << *e;
        return out;
    }
    const QString needle = q.query.trimmed().toLower();
    // A search covers the whole catalogue and ignores cat. It matches anywhere in the label: with
    // the Portuguese texts, " MEL " becomes "mel" and finds Morango com Mel, Olhos de Mel and also
    // Vermelho Clássico. Accents count, so "pessego" does not find Pêssego Fresh.
    for (const FxEffect &e : all())
        if (needle.isEmpty() ? e.categories.contains(q.cat) : label(e.id).toLower().contains(needle))
            out << e;
    return out;
}

QList<QColor> LiveEffects::colors(const FxEffect &preset)
{
    QList<QColor> out;
    // Names in order of preference, not in the preset's order; lash and contour are left out.
    // "morangoMel" lists freckles before iris, yet gives flush 0 and iris 0, 0xFF5A6E and
    // 0xB08A3E, because iris stands earlier here.
    for (const char *name : {"flush", "blush", "iris", "shadow", "lip", "highlight", "freckles", "liner", "brow"}) {
        for (const auto &[part, pair] : preset.parts) {
            if (part != QLatin1String(name))
                continue;
            const QList<QColor> &colours = LiveMakeup::palette(part);
            if (pair.index >= 0 && pair.index < colours.size())
                out << colours.at(pair.index);
        }
        // Checked after a whole name is done, so a preset that repeated a part could push the
        // count past two; mid() below cuts it back.
        if (out.size() >= 2)
            break;
    }
    out = out.mid(0, 2);
    // The order of these two tests makes the result exactly two colours: an empty list gets the
    // fallback (230, 160, 140), and the next test then pairs it with its lighter tint, (239, 193,
    // 180).
    if (out.isEmpty())
        out << QColor(0xE6, 0xA0, 0x8C);
    if (out.size() == 1)
        out << towardWhite(out.first(), 0.35);
    return out;
}

QString LiveEffects::label(const QString &id)
{
    for (const Preset &p : presetTable())
        if (p.effect.id == id)
            return I18n::t(p.label);
    return id;
}

QString LiveEffects::catLabel(const QString &cat)
{
    if (cat == u"popular")
        return I18n::t(QStringLiteral("Populares"));
    if (cat == u"new")
        return I18n::t(QStringLiteral("Novos"));
    if (cat == u"beauty")
        return I18n::t(QStringLiteral("Beleza"));
    if (cat == u"vibe")
        return I18n::t(QStringLiteral("Vibe"));
    return I18n::t(QStringLiteral("Divertidos"));
}
