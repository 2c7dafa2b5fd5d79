// The constant vocabularies of the camera look: filters, backgrounds, make-up, presets and stickers; and
// the effects state a live shares with its viewers.
#include "component/StickerArt.h"
#include "util/I18n.h"
#include "util/LiveEffects.h"
#include "util/LiveFilters.h"
#include "util/LiveFx.h"
#include "util/LiveLook.h"
#include "util/LiveStickers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QStringList idsOf(const QList<FxEffect> &list)
{
    QStringList out;
    for (const FxEffect &e : list)
        out << e.id;
    return out;
}

// Writes colours as upper-case #RRGGBB, so that they compare with the literals below. HexRgb
// leaves the alpha out, so a difference in alpha goes unnoticed.
QStringList names(const QList<QColor> &colours)
{
    QStringList out;
    for (const QColor &c : colours)
        out << c.name(QColor::HexRgb).toUpper();
    return out;
}

// A text that does not parse, or whose top level is not an object, gives an empty object, so a
// slip in a literal shows up as missing keys and not as an error.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The matrix is stored row by row with five columns, the fifth being the offset: row 2, column 4
// is cell 2 * 5 + 4 = 14.
void expectRow(const ColorMatrix &m, int row, std::array<double, 5> want)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(m[size_t(row * 5 + i)], want[size_t(i)], 1e-9) << "row " << row << " column " << i;
}

} // namespace

TEST(LiveFilters, MatricesAndStrength)
{
    EXPECT_EQ(LiveFilters::ids(), QStringList({"none", "bright", "warm", "cool", "rosy", "vivid", "bw", "vintage"}));
    // "none" has no matrix at all, not an identity matrix; callers have to test the optional
    // before using it.
    EXPECT_FALSE(LiveFilters::matrix("none"));
    expectRow(*LiveFilters::matrix("cool"), 2, {0, 0, 1.12, 0, 12});
    expectRow(*LiveFilters::matrix("vintage"), 1, {0.349, 0.686, 0.168, 0, 0});
    // Computed from the luma weights, not rounded.
    const ColorMatrix vivid = *LiveFilters::matrix("vivid");
    // Each cell is the luma weight times (1 - 1.45), with 1.45 added on the diagonal: 0.2126 *
    // -0.45 + 1.45 = 1.35433 for red, and 0.7152 * -0.45 = -0.32184 for green.
    EXPECT_NEAR(vivid[0], 1.35433, 1e-12);
    EXPECT_NEAR(vivid[1], -0.32184, 1e-12);
    EXPECT_NEAR(vivid[14], 0, 1e-12);
    expectRow(vivid, 2, {-0.09567, -0.32184, 1.41751, 0, 0});
    expectRow(*LiveFilters::matrix("bw"), 1, {0.2126, 0.7152, 0.0722, 0, 0});

    // No matrix, a background id, no strength.
    for (const auto &[id, amount] : QList<QPair<QString, double>>{{"none", 1}, {"dark", 1}, {"warm", 0}, {"warm", -0.3}})
        EXPECT_FALSE(LiveFilters::withAmount(id, amount)) << id.toStdString() << " " << amount;
    // An amount above 1 counts as 1, so the full matrix comes back unchanged.
    EXPECT_EQ(*LiveFilters::withAmount("warm", 1.7), *LiveFilters::matrix("warm"));
    // The strength mixes the matrix with the identity. At one half the red cell is (1 + 0.2126) /
    // 2 = 0.6063, and the green one is (0 + 0.7152) / 2 = 0.3576.
    expectRow(*LiveFilters::withAmount("bw", 0.5), 0, {0.6063, 0.3576, 0.0361, 0, 0});
    const ColorMatrix half = *LiveFilters::withAmount("bright", 0.5);
    // Offsets fade with the strength as well, from 0 at no strength to their full value at 1.
    expectRow(half, 0, {1.04, 0, 0, 0, 7});
    // The alpha row is that of the identity, so a filter leaves the opacity as it was.
    expectRow(half, 3, {0, 0, 0, 1, 0});

    EXPECT_EQ(LiveFilters::label("none"), I18n::t("Normal"));
    // An unknown id gets the label of "none" instead of an empty text.
    EXPECT_EQ(LiveFilters::label("xyz"), I18n::t("Normal"));
    EXPECT_EQ(LiveFilters::label("bw"), I18n::t("Preto e branco"));
}

TEST(LiveFilters, ApplyDrawsTheFullMatrix)
{
    // One pixel of middling values shows the arithmetic, and a white one shows what happens at the
    // upper limit.
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(200, 100, 50));
    picture.setPixel(1, 0, qRgb(255, 255, 255));
    // "none" hands back the picture itself.
    EXPECT_EQ(LiveFilters::apply("none", picture).constBits(), picture.constBits());
    const QImage sepia = LiveFilters::apply("vintage", picture);
    EXPECT_EQ(sepia.format(), picture.format());
    // 0.393 * 200 + 0.769 * 100 + 0.189 * 50 = 164.95; the white pixel clips.
    EXPECT_EQ(sepia.pixel(0, 0), qRgb(165, 147, 114));
    // The green row adds up to 0.349 + 0.686 + 0.168 = 1.203, so white would exceed 255 and is cut
    // there; the blue result stays below the limit at 239.
    EXPECT_EQ(sepia.pixel(1, 0), qRgb(255, 255, 239));
    // Offsets work on the 0..255 scale; the strength plays no part.
    EXPECT_EQ(LiveFilters::apply("warm", picture).pixel(0, 0), qRgb(230, 107, 38));
}

TEST(LiveBackgrounds, ModesAndGradients)
{
    // Several ids share mode 4 and differ by their gradient colours. Ids are compared with their
    // case, so "Blur" is as unknown as the empty text and falls back to 0.
    const QList<QPair<QString, int>> cases{{"none", 0}, {"blur", 1}, {"blurStrong", 2}, {"dark", 3}, {"zomly", 4},
                                           {"sunset", 4}, {"ocean", 4}, {"photo", 5}, {"Blur", 0}, {"", 0}};
    for (const auto &[id, mode] : cases)
        EXPECT_EQ(LiveBackgrounds::mode(id), mode) << id.toStdString();
    EXPECT_EQ(LiveBackgrounds::ids().size(), 8);
    const auto sunset = LiveBackgrounds::gradient("sunset");
    ASSERT_TRUE(sunset);
    EXPECT_EQ(names({sunset->first, sunset->second}), QStringList({"#FA8C4D", "#8C2666"}));
    // "dark" has a mode of its own but no colour pair, so a caller must be ready for an empty
    // answer.
    EXPECT_FALSE(LiveBackgrounds::gradient("dark"));
}

TEST(LiveMakeup, PalettesLooksAndLabels)
{
    EXPECT_EQ(LiveMakeup::partIds(), QStringList({"lip", "blush", "flush", "shadow", "liner", "lash", "iris", "brow",
                                                  "contour", "highlight", "freckles"}));
    // Both lists go by position in partIds(). A part added or moved there has to be added or moved
    // at the same place here, or the checks compare the wrong parts.
    const QList<int> sizes{10, 6, 4, 8, 4, 3, 6, 4, 3, 3, 4};
    const QList<double> weights{0.75, 0.5, 0.55, 0.7, 0.9, 1, 0.8, 0.6, 0.55, 0.5, 0.8};
    for (int i = 0; i < sizes.size(); ++i) {
        const QString part = LiveMakeup::partIds().at(i);
        EXPECT_EQ(LiveMakeup::palette(part).size(), sizes[i]) << part.toStdString();
        EXPECT_EQ(LiveMakeup::weight(part), weights[i]) << part.toStdString();
    }
    EXPECT_EQ(names(LiveMakeup::palette("iris")), QStringList({"#B08A3E", "#6E9A4E", "#5C8FD0", "#8E9BA8", "#9A6A44", "#8A6AC8"}));
    // "looks" is no part and gets an empty palette, although partLabel() has a text for it.
    EXPECT_TRUE(LiveMakeup::palette("looks").isEmpty());

    QStringList looks;
    for (const MakeupLook &l : LiveMakeup::looks()) {
        looks << l.id;
        for (const auto &[part, pair] : l.parts) {
            EXPECT_TRUE(LiveMakeup::partIds().contains(part)) << l.id.toStdString();
            // A colour past the end of its palette would vanish without an error, because
            // toNative() sends such a part as zeros.
            EXPECT_LT(pair.index, LiveMakeup::palette(part).size()) << l.id.toStdString() << " " << part.toStdString();
        }
    }
    EXPECT_EQ(looks, QStringList({"natural", "rose", "glam", "peach", "night", "coral", "soft", "bronze", "berry", "nude",
                                  "party", "glow"}));
    QStringList glossy;
    for (const MakeupLook &l : LiveMakeup::looks())
        if (l.gloss)
            glossy << l.id;
    EXPECT_EQ(glossy, QStringList({"rose", "soft", "party", "glow"}));
    const MakeupLook *night = LiveMakeup::look("night");
    ASSERT_TRUE(night);
    EXPECT_EQ(night->parts.size(), 8);
    // The parts of a look are an ordered list, so they can be read by position: the third entry is
    // the shadow, with colour 5 at amount 0.75.
    EXPECT_EQ(night->parts.at(2), qMakePair(QString("shadow"), MakeupPair{5, 0.75}));

    // The first colour, #B80F1F, is 184, 15, 31: the lip colour that the same look sends to the
    // plug-in.
    EXPECT_EQ(names(LiveMakeup::swatch("glam")), QStringList({"#B80F1F", "#E67F8C", "#A86A40"}));
    EXPECT_TRUE(LiveMakeup::swatch("none").isEmpty());
    EXPECT_EQ(LiveMakeup::label("rose"), I18n::t("Rosé"));
    EXPECT_EQ(LiveMakeup::label("none"), I18n::t("Nenhum"));
    EXPECT_EQ(LiveMakeup::partLabel("flush"), I18n::t("Blush morango"));
    EXPECT_EQ(LiveMakeup::partLabel("looks"), I18n::t("Visuais"));
}

TEST(LiveEffects, CatalogueAndLists)
{
    const QList<FxEffect> &all = LiveEffects::all();
    ASSERT_EQ(all.size(), 31);
    // As many entries by id as in the list means that no two effects share an id.
    EXPECT_EQ(LiveEffects::byId().size(), 31);
    for (const FxEffect &e : all) {
        // The checks in this loop mostly do not name the effect, so the trace adds its id to a
        // failure.
        SCOPED_TRACE(e.id.toStdString());
        EXPECT_FALSE(e.icon.isEmpty());
        EXPECT_EQ(e.browShape, "natural");
        for (const QString &cat : e.categories)
            EXPECT_TRUE(LiveEffects::categories().contains(cat));
        for (const auto &[part, pair] : e.parts)
            EXPECT_TRUE(pair.index >= 0 && pair.index < LiveMakeup::palette(part).size()) << part.toStdString();
        // The ids point into other tables. "none" has no matrix, so a preset without a filter must
        // leave the field empty and not write "none".
        EXPECT_TRUE(!e.filter || LiveFilters::matrix(*e.filter));
        EXPECT_TRUE(!e.sticker || LiveStickers::ids().contains(*e.sticker));
        for (const auto &[key, value] : e.beauty)
            EXPECT_TRUE(LiveLook::beautyKeys().contains(key));
    }
    // The second unit, U+FE0F, asks for the emoji form of the sign. It is part of the stored text,
    // so an icon without it would not be equal.
    EXPECT_EQ(LiveEffects::find("bronzeVerao")->icon, QString::fromUtf16(u"\u2600\uFE0F"));
    EXPECT_EQ(LiveEffects::find("olhosCinza")->icon, QString::fromUtf16(u"\U0001FA76"));
    EXPECT_EQ(LiveEffects::find("peleVidro")->beauty, (QList<QPair<QString, double>>{{"smooth", 0.7}, {"whiten", 0.35}}));
    EXPECT_EQ(LiveEffects::find("borboleta")->sticker, "butterflies");
    EXPECT_EQ(LiveEffects::find("cinema")->filter, "bw");

    EXPECT_EQ(idsOf(LiveEffects::list()), QStringList({"morangoMel", "sardinhas", "naturalGlow", "boneca", "felina",
                                                       "noiteGlam", "olhosMel", "vermelho", "peleVidro", "rainha"}));
    // "saved" is a category without effects of its own, so without a list of ids it comes out
    // empty.
    const QList<QPair<QString, int>> sizes{{"popular", 10}, {"new", 9}, {"beauty", 9}, {"vibe", 11}, {"fun", 8}, {"saved", 0}};
    for (const auto &[cat, n] : sizes)
        EXPECT_EQ(LiveEffects::list({.cat = cat}).size(), n) << cat.toStdString();
    // Spaces around the query and its capitals play no part in the search.
    EXPECT_EQ(idsOf(LiveEffects::list({.cat = "fun", .query = "  OLHOS "})),
              QStringList({"olhosVerdes", "olhosAzuis", "olhosCinza", "olhosMel"}));
    // Given ids win over the query: "glam" filters nothing here. The order and the repeats of the
    // ids are kept, and the unknown "x" is dropped.
    EXPECT_EQ(idsOf(LiveEffects::list({.ids = QStringList{"vinho", "x", "vinho"}, .query = "glam"})),
              QStringList({"vinho", "vinho"}));
    // An empty list of ids is still a given list, so the result is empty and the query is not
    // searched instead.
    EXPECT_TRUE(LiveEffects::list({.ids = QStringList{}, .query = "glam"}).isEmpty());

    EXPECT_EQ(names(LiveEffects::colors(*LiveEffects::find("auau"))), QStringList({"#E6668C", "#8A5A44"}));
    EXPECT_EQ(names(LiveEffects::colors(*LiveEffects::find("inverno"))), QStringList({"#FF7A8A", "#8E9BA8"}));
    // An effect without parts still needs two colours to show, so a fixed pair steps in.
    FxEffect bare;
    EXPECT_EQ(names(LiveEffects::colors(bare)), QStringList({"#E6A08C", "#EFC1B4"}));
    bare.parts = {{"lash", {0, 1}}, {"lip", {4, 1}}}; // lash is not looked at
    // With one colour found, the second is that colour moved 35% towards white: 184 + 71 * 0.35
    // gives 209 (D1), 15 + 240 * 0.35 gives 99 (63), and 31 + 224 * 0.35 gives 109 (6D).
    EXPECT_EQ(names(LiveEffects::colors(bare)), QStringList({"#B80F1F", "#D1636D"}));

    // An unknown effect or beauty key is shown by its own id, whereas an unknown category gets a
    // fixed label.
    EXPECT_EQ(LiveEffects::label("abc"), "abc");
    EXPECT_EQ(LiveEffects::label("retro"), I18n::t("Retrô"));
    EXPECT_EQ(LiveEffects::catLabel("abc"), I18n::t("Divertidos"));
    EXPECT_EQ(LiveEffects::catLabel("vibe"), I18n::t("Vibe"));
    EXPECT_EQ(LiveLook::beautyLabel("abc"), "abc");
    EXPECT_EQ(LiveLook::beautyLabel("nose"), I18n::t("Afinar nariz"));
}

TEST(LiveEffects, EveryLabelHasItsTranslations)
{
    // In Portuguese every label is its own source text, so each must have a row.
    ASSERT_EQ(I18n::instance().lang(), "pt");
    QStringList labels;
    for (const QString &part : LiveMakeup::partIds())
        labels << LiveMakeup::partLabel(part);
    for (const MakeupLook &l : LiveMakeup::looks())
        labels << LiveMakeup::label(l.id);
    for (const FxEffect &e : LiveEffects::all())
        labels << LiveEffects::label(e.id);
    for (const QString &cat : LiveEffects::categories())
        labels << LiveEffects::catLabel(cat);
    // beautyLabel() also has texts for lip and blush, which are not among the beauty keys and are
    // therefore added by hand.
    for (const QString &key : LiveLook::beautyKeys() + QStringList{"lip", "blush"})
        labels << LiveLook::beautyLabel(key);
    for (const QString &id : LiveStickers::ids())
        labels << LiveStickers::label(id);
    for (const QString &id : LiveFilters::ids())
        labels << LiveFilters::label(id);
    // The texts without a row are gathered first, so that one run names them all.
    QStringList missing;
    for (const QString &text : labels)
        if (!I18n::lookup(text))
            missing << text;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

TEST(LiveStickers, CatalogueRowsAndAspects)
{
    // The count includes "none", which stands first.
    EXPECT_EQ(LiveStickers::ids().size(), 17);
    EXPECT_EQ(LiveStickers::ids().first(), "none");
    EXPECT_EQ(LiveStickers::label("xyz"), I18n::t("Sem figurinha"));
    EXPECT_EQ(LiveStickers::label("clown"), I18n::t("Nariz de palhaço"));
    EXPECT_EQ(LiveStickers::icon("glasses"), QString::fromUtf16(u"\U0001F576\uFE0F"));
    // The cat answers with the same sign as an unknown id, so the icon cannot tell whether a
    // sticker exists.
    EXPECT_EQ(LiveStickers::icon("cat"), QString::fromUtf16(u"\U0001F6AB"));
    EXPECT_EQ(LiveStickers::icon("xyz"), QString::fromUtf16(u"\U0001F6AB"));
    QStringList animated;
    for (const QString &id : LiveStickers::ids())
        if (LiveStickers::animated(id))
            animated << id;
    // The result follows the order of ids(), so moving a sticker in the catalogue changes this
    // list too.
    EXPECT_EQ(animated, QStringList({"hearts", "sparkles", "stars", "butterflies", "petals"}));

    EXPECT_TRUE(LiveStickers::entries("none").empty());
    EXPECT_TRUE(LiveStickers::sprites("none").isEmpty());
    EXPECT_TRUE(LiveStickers::sprites("xyz").isEmpty());
    // The two ears are sprites of their own, not one drawn twice.
    EXPECT_EQ(LiveStickers::sprites("dog"), QStringList({"dogEarL", "dogEarR", "dogNose"}));

    // Every sprite of the catalogue has a canvas; the ratios are the canvases' own.
    const QList<QPair<QString, double>> aspects{
        {"heart", 1.0},          {"sparkle", 1.0},     {"star", 1.0},          {"petal", 1.0},
        {"clownNose", 1.0},      {"butterfly", 1.25},  {"crown", 4.0 / 3},     {"dogNose", 4.0 / 3},
        {"sunglasses", 8.0 / 3}, {"heartGlasses", 2.56}, {"catEars", 2.56},    {"flowerCrown", 2.56},
        {"catNose", 2.0},        {"bunnyEars", 512.0 / 300}, {"bunnyNose", 1.2}, {"dogEarL", 0.703125},
        {"dogEarR", 0.703125},   {"devilHorns", 512.0 / 170}, {"halo", 3.2},   {"bow", 1.6},
        {"unknown", 1.0}};
    for (const auto &[sprite, a] : aspects)
        EXPECT_DOUBLE_EQ(LiveStickers::aspect(sprite), a) << sprite.toStdString();
    // A set, because several stickers may use the same sprite and it should count once.
    QSet<QString> used;
    for (const QString &id : LiveStickers::ids())
        for (const QString &s : LiveStickers::sprites(id))
            used << s;
    for (const auto &[sprite, size] : StickerArt::sprites())
        EXPECT_TRUE(used.contains(sprite)) << sprite.toStdString();
    // Each drawing was found among the used sprites above. With equal counts the two sets are the
    // same, so a sticker naming a sprite that has no drawing fails here.
    EXPECT_EQ(used.size(), StickerArt::sprites().size());

    // "n" stays an integer; every other number is a double, whole values included.
    const engine::EncodableList petals = LiveStickers::entries("petals");
    // The first entry is read next, so the test must stop here if the list is empty.
    ASSERT_EQ(petals.size(), 1u);
    const auto &p = std::get<engine::EncodableMap>(petals[0]);
    EXPECT_EQ(p.at("img"), engine::EncodableValue("petal"));
    EXPECT_EQ(p.at("anim"), engine::EncodableValue("fall"));
    EXPECT_EQ(p.at("anchor"), engine::EncodableValue("screen"));
    EXPECT_EQ(p.at("n"), engine::EncodableValue(int32_t(14)));
    EXPECT_EQ(p.at("p"), engine::EncodableValue(7.0));
    EXPECT_EQ(p.at("w"), engine::EncodableValue(1.0));
    EXPECT_EQ(p.at("a"), engine::EncodableValue(1.0));
    EXPECT_EQ(p.size(), 11u);
    const engine::EncodableList dog = LiveStickers::entries("dog");
    ASSERT_EQ(dog.size(), 3u);
    const auto &ear = std::get<engine::EncodableMap>(dog[1]);
    EXPECT_EQ(ear.at("img"), engine::EncodableValue("dogEarR"));
    EXPECT_EQ(ear.at("x"), engine::EncodableValue(0.96));
    // The entry carries the ratio of its canvas, 180 / 256 = 0.703125 for a dog's ear.
    EXPECT_EQ(ear.at("a"), engine::EncodableValue(0.703125));
    EXPECT_EQ(ear.size(), 5u); // img, x, y, s, a: no anchor, no motion
    // The list stays in a variable because the map taken from it is a reference into the list.
    const engine::EncodableList flowerList = LiveStickers::entries("flowers");
    const auto &flowers = std::get<engine::EncodableMap>(flowerList[0]);
    EXPECT_EQ(flowers.at("y"), engine::EncodableValue(0.0));
    const engine::EncodableList catList = LiveStickers::entries("cat");
    const auto &ears = std::get<engine::EncodableMap>(catList[0]);
    EXPECT_EQ(ears.at("s"), engine::EncodableValue(1.0));
}

TEST(StickerArt, CanvasesOfTheSprites)
{
    EXPECT_EQ(StickerArt::sprites().size(), 20);
    EXPECT_EQ(StickerArt::canvas("bunnyEars"), QSize(512, 300));
    EXPECT_FALSE(StickerArt::canvas("nope"));
    // The catalogue reaches the drawings through the registered art.
    const std::optional<SpriteImage> heart = QCoro::waitFor(LiveStickers::art().rgba("heart"));
    ASSERT_TRUE(heart);
    // Four bytes for each pixel of the 128 by 128 canvas, with no padding between the rows.
    EXPECT_EQ(heart->rgba.size(), 128 * 128 * 4);
}

TEST(LiveFxState, ReadingSharedEffects)
{
    // The outer optional tells a good reading from a refused one. No map at all, and a map without
    // known keys, are both good readings and give the default state.
    const auto none = LiveFxState::fromMap(std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, LiveFxState());
    const auto empty = LiveFxState::fromMap(QJsonObject{{"liveId", "9"}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, LiveFxState());

    // Texts of another kind are read as their text; a list holding a number and maps keeps the maps.
    const auto read = LiveFxState::fromMap(obj(
        R"({"filter":"warm","sticker":3,"fit":null,"faces":[{"x":0.1,"w":0.2,"roll":12.34,"yaw":30},2,{"y":0.5}]})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->filter, "warm");
    EXPECT_EQ(read->sticker, "3");
    // A null counts as missing, so the default stays instead of the text "null".
    EXPECT_EQ(read->fit, "cover");
    ASSERT_EQ(read->faces.size(), 2);
    // The fields are x, y, w, h, roll and yaw; those missing from the map, here y and h, are read
    // as 0.
    EXPECT_EQ(read->faces[0], (FaceBox{0.1, 0, 0.2, 0, 12.34, 30}));
    EXPECT_EQ(read->faces[1].y, 0.5);
    EXPECT_EQ(LiveFxState::fromMap(obj(R"({"sticker":2.5,"fit":true})"))->sticker, "2.5");
    EXPECT_EQ(LiveFxState::fromMap(obj(R"({"sticker":2.5,"fit":true})"))->fit, "true");

    // A reading that fails as a whole: the room keeps what it had.
    for (const char *bad : {R"({"faces":{}})", R"({"faces":"f"})", R"({"faces":[{"x":"0.1"}]})", R"({"faces":[{"yaw":[]}]})"})
        EXPECT_FALSE(LiveFxState::fromMap(obj(bad))) << bad;
    // Null faces count as missing, unlike an object or a text in their place, which refuses the
    // whole reading.
    EXPECT_TRUE(LiveFxState::fromMap(obj(R"({"faces":null})")));

    EXPECT_TRUE(LiveFxState::fromMap(obj(R"({"fit":"contain"})"))->contain());
    // Only the exact text "contain" changes the fit. Any other text is accepted by the reader but
    // shows as cover.
    for (const char *fit : {"cover", "stretch", "Contain"}) {
        const LiveFxState s = *LiveFxState::fromMap(QJsonObject{{"fit", fit}});
        EXPECT_FALSE(s.contain()) << fit;
        EXPECT_EQ(s.objectFit(), VideoFit::cover) << fit;
    }
}

TEST(LiveFxState, SharedFacesAreRoundedAndLoseTheirYaw)
{
    LiveFxState s;
    s.sticker = "crown";
    // The numbers are chosen for the rounding: four decimals for the box and one for the roll.
    // 0.99996 rounds up to 1, and -0.05 rounds away from zero to -0.1.
    s.faces = {FaceBox{0.123456, 0.5, 0.33333, 0.25, 12.34, 40}, FaceBox{0.99996, 0, 0, 0, -0.05, 0}};
    const QJsonObject m = s.toMap();
    // QJsonObject sorts its keys, so this list says which keys there are and nothing about the
    // order they were written in.
    EXPECT_EQ(m.keys(), QStringList({"faces", "filter", "fit", "sticker"}));
    const QJsonObject face = m.value("faces").toArray().at(0).toObject();
    EXPECT_EQ(face, obj(R"({"x":0.1235,"y":0.5,"w":0.3333,"h":0.25,"roll":12.3})"));
    const QJsonObject second = m.value("faces").toArray().at(1).toObject();
    EXPECT_EQ(second.value("x").toDouble(), 1.0);
    EXPECT_EQ(second.value("roll").toDouble(), -0.1);
    const auto back = LiveFxState::fromMap(m);
    ASSERT_TRUE(back);
    // The yaw of 40 was left out of the shared map, so it comes back as 0, and the other values
    // come back rounded.
    EXPECT_EQ(back->faces[0], (FaceBox{0.1235, 0.5, 0.3333, 0.25, 12.3, 0}));
}

TEST(LiveFxState, FaceTrackerReportsOnlyTheEmptyListWhenItStops)
{
    QList<QList<FaceBox>> reports;
    FaceTracker tracker([&](const QList<FaceBox> &faces) { reports << faces; });
    // Tracking nothing must not report, so the two reports counted below both come from stop().
    tracker.track(nullptr);
    EXPECT_FALSE(tracker.tracked());
    tracker.stop();
    tracker.stop();
    // Each stop reports, even when nothing was being tracked; the second call is not swallowed.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[0].isEmpty());
}

// Random JSON of every shape into both readers: they answer or refuse, never crash.
TEST(LiveFxState, RandomJsonNeverCrashesEitherReader)
{
    // A fixed seed makes the same sequence on every run, so a failing map can be produced again.
    QRandomGenerator rng(27);
    const QStringList keys{"filter", "sticker", "fit", "faces", "x", "y", "w", "h", "roll", "yaw", "beauty", "gpx",
                           "smooth", "eyes", "slim", "nose", "parts", "lip", "blush", "makeup", "makeupAmount",
                           "gloss", "browShape", "effect", "saved", "recent", "filterAmount", "background", "deepar"};
    // A std::function, because the generator calls itself by name for the items of lists and
    // objects.
    std::function<QJsonValue(int)> value = [&](int depth) -> QJsonValue {
        // Below depth 4 all eight cases are possible; from there on only the six plain ones are,
        // which ends the nesting.
        switch (rng.bounded(depth > 3 ? 6 : 8)) {
        case 0: return QJsonValue();
        case 1: return rng.bounded(2) == 1;
        case 2: return double(rng.bounded(-5, 40)) / 3.0;
        // Far beyond the integer types, so an index or amount made from it has to be limited by
        // the reader.
        case 3: return 1e300 * (rng.bounded(2) ? 1 : -1);
        case 4: return keys.at(rng.bounded(keys.size()));
        // 31 is the size of the catalogue checked above; at() needs an index below it.
        case 5: return LiveEffects::all().at(rng.bounded(31)).id;
        case 6: {
            QJsonArray a;
            for (int i = rng.bounded(5); i > 0; --i)
                a.append(value(depth + 1));
            return a;
        }
        default: {
            QJsonObject o;
            for (int i = rng.bounded(6); i > 0; --i)
                o.insert(keys.at(rng.bounded(keys.size())), value(depth + 1));
            return o;
        }
        }
    };
    for (int i = 0; i < 3000; ++i) {
        QJsonObject m;
        // A key drawn twice overwrites its earlier value, so a map can end up with fewer entries
        // than draws.
        for (int k = rng.bounded(10); k > 0; --k)
            m.insert(keys.at(rng.bounded(keys.size())), value(0));
        (void)LiveFxState::fromMap(m);
        LiveLook look;
        // The answer is ignored because both outcomes are allowed. The limits below must hold even
        // when the restore stopped halfway.
        look.fromMap(m);
        // A NaN would fail here too, since both comparisons with it are false.
        for (const QString &k : LiveLook::beautyKeys())
            ASSERT_TRUE(look.beauty.value(k) >= -1 && look.beauty.value(k) <= 1);
        ASSERT_TRUE(look.makeupAmount >= 0 && look.makeupAmount <= 1);
        (void)look.toNative();
        ASSERT_FALSE(look.toText().isEmpty());
    }
}
