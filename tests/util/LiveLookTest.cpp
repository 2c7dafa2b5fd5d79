// The camera look: its changes, its stored form, and the bridge to the effects plug-in over a real engine
// messenger and codec, with a recording handler in the plug-in's place.
#include "support/FxChannel.h"
#include "support/TestUtil.h"
#include "util/LiveFilters.h"
#include "util/LiveLook.h"
#include "util/LiveStickers.h"
#include "util/Prefs.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// Gives an empty object for a text that does not parse, which fromMap() would read as a look
// without stored values.
QJsonObject lookObj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Runs a task on the event loop; none when it did not end in time (a hang guard, not a timing check).
template<class T>
std::optional<T> run(QCoro::Task<T> task)
{
    // Shared with the coroutine, which may still be running after the wait below gave up; it then
    // writes into memory that is still alive.
    auto out = std::make_shared<std::optional<T>>();
    // Everything is handed over as a parameter and nothing is captured. Parameters move into the
    // coroutine's own frame, while captures would go with the temporary lambda at the end of this
    // statement.
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<void> {
        T value = co_await std::move(t);
        *o = std::move(value);
    }(std::move(task), out);
    test::waitUntil([&] { return out->has_value(); }, 10000);
    return *out;
}

// A task without a value has nothing to return, so this overload answers whether it ended in time.
bool run(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done);
    return test::waitUntil([&] { return *done; }, 10000);
}

} // namespace

// ---- changes ----

TEST(LiveLookModel, RestoringStoredValues)
{
    // One stored text, the checks on the restored look, and the answer expected from fromMap():
    // true when it read to the end, false when a wrong kind stopped it.
    struct Case
    {
        const char *stored;
        std::function<void(const LiveLook &)> check;
        bool complete = true;
    };
    const QList<Case> cases{
        {R"({"beauty":{"smooth":1.7,"eyes":-3}})",
         [](const LiveLook &l) {
             // Numbers outside the range are limited and not refused, so 1.7 becomes 1 and -3
             // becomes -1.
             EXPECT_EQ(l.beauty["smooth"], 1);
             EXPECT_EQ(l.beauty["eyes"], -1);
             EXPECT_EQ(l.beauty["whiten"], 0);
         }},
        {R"({"beauty":{"slim":0.2,"eyes":0.15}})",
         [](const LiveLook &l) {
             // Without a stored "nose" the slim and eyes values are dropped as well; the next case
             // adds the nose and keeps all three.
             EXPECT_EQ(l.beauty["slim"], 0);
             EXPECT_EQ(l.beauty["nose"], 0);
             EXPECT_EQ(l.beauty["eyes"], 0);
         }},
        {R"({"beauty":{"slim":0.2,"eyes":0.15,"nose":0.1}})",
         [](const LiveLook &l) {
             EXPECT_EQ(l.beauty["slim"], 0.2);
             EXPECT_EQ(l.beauty["nose"], 0.1);
             EXPECT_EQ(l.beauty["eyes"], 0.15);
         }},
        // A wrong kind ends the restore: what came before it stays restored.
        {R"({"beauty":{"smooth":"0.5"},"filter":"warm"})", [](const LiveLook &l) { EXPECT_EQ(l.filter, "none"); }, false},
        {R"({"beauty":{"whiten":0.4,"sharpen":[]},"gpx":{"lip":0.9}})",
         [](const LiveLook &l) {
             // The empty list under "sharpen" ends the reading, and whiten comes before it. The
             // gpx group would have come later and keeps its zeros.
             EXPECT_EQ(l.beauty["whiten"], 0.4);
             EXPECT_EQ(l.gpx["lip"], 0);
         },
         false},
        {R"({"beauty":{"smooth":0.3},"makeupAmount":"x","filter":"warm"})",
         [](const LiveLook &l) {
             EXPECT_EQ(l.beauty["smooth"], 0.3);
             // 0.8 is the amount of a fresh look, which stays because the stored one was a text.
             EXPECT_EQ(l.makeupAmount, 0.8);
             EXPECT_EQ(l.filter, "none");
         },
         false},
        {R"({"parts":{"lip":[2,0.5],"blush":[1,"x"],"flush":[1,0.9]},"filter":"warm"})",
         [](const LiveLook &l) {
             // The lip survives although QJsonObject sorts "blush" before "lip": the parts are
             // read in the order of partIds(), where the lip comes first. The bad blush then stops
             // the reading before the flush.
             EXPECT_EQ(l.parts["lip"], (MakeupPair{2, 0.5}));
             EXPECT_EQ(l.parts["blush"], MakeupPair());
             EXPECT_EQ(l.parts["flush"], MakeupPair());
             EXPECT_EQ(l.filter, "none");
         },
         false},
        // Palette bounds, truncation and the amount's default.
        {R"({"parts":{"lip":[12,0.5]}})", [](const LiveLook &l) { EXPECT_EQ(l.parts["lip"], (MakeupPair{-1, 0.5})); }},
        {R"({"parts":{"lip":[2.9]}})", [](const LiveLook &l) { EXPECT_EQ(l.parts["lip"], (MakeupPair{2, 0.6})); }},
        {R"({"parts":{"lip":[-4,2]}})", [](const LiveLook &l) { EXPECT_EQ(l.parts["lip"], (MakeupPair{-1, 1})); }},
        {R"({"parts":{"lip":[null,null],"blush":5}})",
         [](const LiveLook &l) {
             // Nulls, and a number in place of the pair, read as no colour with the default amount
             // of 0.6, and they do not end the restore.
             EXPECT_EQ(l.parts["lip"], (MakeupPair{-1, 0.6}));
             EXPECT_EQ(l.parts["blush"], (MakeupPair{-1, 0.6}));
             EXPECT_EQ(l.makeup, "none");
         }},
        {R"({"parts":{"lip":[0,0]},"makeup":"glam"})", [](const LiveLook &l) { EXPECT_EQ(l.makeup, "glam"); }},
        {R"({"parts":{"lip":[0,0]},"makeup":"other"})", [](const LiveLook &l) { EXPECT_EQ(l.makeup, "custom"); }},
        {R"({"parts":{},"makeup":"custom","gloss":1})",
         [](const LiveLook &l) {
             // The stored word "custom" is kept even though no part has a colour.
             EXPECT_EQ(l.makeup, "custom");
             // Only a real boolean switches the gloss on. The number 1 leaves it off, and the
             // reading goes on.
             EXPECT_FALSE(l.gloss);
         }},
        {R"({"makeup":"night","gloss":false})",
         [](const LiveLook &l) {
             EXPECT_EQ(l.makeup, "night");
             // No parts are stored, so they are filled in from the look that the name stands for.
             EXPECT_EQ(l.parts["shadow"], (MakeupPair{5, 0.75}));
             EXPECT_EQ(l.parts["flush"], MakeupPair());
             EXPECT_FALSE(l.gloss);
         }},
        {R"({"makeup":"soft"})", [](const LiveLook &l) { EXPECT_TRUE(l.gloss); }},
        {R"({"recent":["morangoMel",5,"x","morangoMel"],"saved":"vinho"})",
         [](const LiveLook &l) {
             // The number and the unknown id are dropped while the repeat is kept. The text under
             // "saved" is not a list and gives an empty one, without ending the restore.
             EXPECT_EQ(l.recent, QStringList({"morangoMel", "morangoMel"}));
             EXPECT_TRUE(l.saved.isEmpty());
         }},
        {R"({"browShape":"arch","effect":"retro","filter":"bw","filterAmount":7,"sticker":"dog","background":"ocean","deepar":"viking"})",
         [](const LiveLook &l) {
             EXPECT_EQ(l.browShape, "arch");
             EXPECT_EQ(l.effect, "retro");
             EXPECT_EQ(l.filter, "bw");
             EXPECT_EQ(l.filterAmount, 1);
             EXPECT_EQ(l.sticker, "dog");
             EXPECT_EQ(l.background, "ocean");
             EXPECT_EQ(l.deepar, "viking");
         }},
        {R"({"browShape":"Arch","effect":"glam","filter":"dark","sticker":3,"background":"Blur","deepar":"neon"})",
         [](const LiveLook &l) {
             // Each name here is unknown to its own table, even where another table has it: "glam"
             // is a look and not an effect, and "dark" is a background and not a filter. Each
             // falls back to its default, and the restore still runs to the end.
             EXPECT_EQ(l.browShape, "natural");
             EXPECT_EQ(l.effect, "none");
             EXPECT_EQ(l.filter, "none");
             EXPECT_EQ(l.sticker, "none");
             EXPECT_EQ(l.background, "none");
             EXPECT_EQ(l.deepar, "none");
         }},
    };
    for (const Case &c : cases) {
        // Adds the stored text to a failure, since the checks themselves do not say which case
        // they belong to.
        SCOPED_TRACE(c.stored);
        LiveLook look;
        EXPECT_EQ(look.fromMap(lookObj(c.stored)), c.complete);
        c.check(look);
    }
}

TEST(LiveLookModel, PresetsLooksAndParts)
{
    LiveLook look;
    // A value of the user's own, to show below that presets leave the beauty keys they do not name
    // alone.
    look.beauty["whiten"] = 0.4;
    look.applyEffect("bronzeVerao");
    EXPECT_EQ(look.filter, "warm");
    EXPECT_EQ(look.filterAmount, 0.7);
    // A preset brings its own set of parts, so the make-up is no named look and reads "custom".
    EXPECT_EQ(look.makeup, "custom");
    EXPECT_EQ(look.parts["contour"], (MakeupPair{1, 0.45}));
    look.applyEffect("morangoMel");
    // This preset has no filter, which switches the earlier one off. The amount stays at 0.7,
    // ready for the next filter.
    EXPECT_EQ(look.filter, "none");
    EXPECT_EQ(look.filterAmount, 0.7);
    EXPECT_EQ(look.beauty["smooth"], 0.5);
    EXPECT_EQ(look.beauty["whiten"], 0.4);
    // Parts the preset does not name go off and keep their amount.
    EXPECT_EQ(look.parts["contour"], (MakeupPair{-1, 0.45}));
    EXPECT_EQ(look.effect, "morangoMel");
    EXPECT_EQ(look.recent, QStringList({"morangoMel", "bronzeVerao"}));

    look.applyEffect("auau");
    EXPECT_EQ(look.sticker, "dog");
    // "none" clears the make-up and the sticker but does not undo the beauty values that a preset
    // has set.
    look.applyEffect("none");
    EXPECT_EQ(look.effect, "none");
    EXPECT_FALSE(look.anyMakeup());
    EXPECT_EQ(look.makeup, "none");
    EXPECT_EQ(look.sticker, "none");
    EXPECT_EQ(look.filterAmount, 0.7);
    EXPECT_EQ(look.beauty["smooth"], 0.5);
    // "none" is not entered among the recent presets.
    EXPECT_EQ(look.recent, QStringList({"auau", "morangoMel", "bronzeVerao"}));

    // Sixteen presets leave the last fifteen, newest first; a repeat moves to the front.
    LiveLook many;
    QStringList applied;
    for (int i = 0; i < 16; ++i) {
        // The newest id goes to the front, so this list has the same order that the look should
        // keep.
        applied.prepend(LiveEffects::all().at(i).id);
        many.applyEffect(applied.first());
    }
    EXPECT_EQ(many.recent, applied.mid(0, 15));
    // Applied twice, so that moving an id from the middle to the front and repeating the one
    // already in front are both covered.
    many.applyEffect(applied.at(3));
    many.applyEffect(applied.at(3));
    EXPECT_EQ(many.recent.size(), 15);
    EXPECT_EQ(many.recent.first(), applied.at(3));
    EXPECT_EQ(many.recent.count(applied.at(3)), 1);

    LiveLook parts;
    parts.applyEffect("vinho");
    // An amount of 1.4 is limited to 1. Changing one part by hand also means that the look is no
    // longer the preset, so the effect is reset.
    parts.setPart("lip", 3, 1.4);
    EXPECT_EQ(parts.parts["lip"], (MakeupPair{3, 1}));
    EXPECT_EQ(parts.makeup, "custom");
    EXPECT_EQ(parts.effect, "none");
    // These are the parts that this preset colours. Once the last of them is off, the make-up goes
    // from "custom" back to "none".
    for (const char *p : {"lip", "shadow", "liner", "contour"})
        parts.setPart(p, -1, 0.5);
    EXPECT_EQ(parts.makeup, "none");
    // A colour counts whatever its amount.
    parts.setPart("iris", 2, 0);
    EXPECT_TRUE(parts.anyMakeup());
    EXPECT_TRUE(parts.any());

    LiveLook ready;
    ready.applyLook("soft");
    EXPECT_EQ(ready.makeup, "soft");
    EXPECT_TRUE(ready.gloss);
    EXPECT_EQ(ready.parts["brow"], (MakeupPair{2, 0.3}));
    ready.applyLook("none");
    EXPECT_FALSE(ready.anyMakeup());
    // The colour goes while the amount stays, so choosing a colour again can start from the old
    // strength.
    EXPECT_EQ(ready.parts["brow"], (MakeupPair{-1, 0.3}));

    LiveLook tests;
    EXPECT_FALSE(tests.any());
    // The background, the deepar choice and the gpx values do not count for any().
    tests.background = "blur";
    tests.deepar = "fire";
    tests.gpx["smooth"] = 1;
    EXPECT_FALSE(tests.any());
    // NaN is unequal to zero, so it counts as a beauty value in use, and the reset has to clear it
    // like any other number.
    tests.beauty["nose"] = std::nan("");
    EXPECT_TRUE(tests.anyBeauty());
    tests.resetBeauty();
    EXPECT_FALSE(tests.anyBeauty());
    tests.toggleSaved("vinho");
    tests.toggleSaved("retro");
    // The newest saved preset stands first; toggling a saved one takes it out again.
    EXPECT_EQ(tests.saved, QStringList({"retro", "vinho"}));
    tests.toggleSaved("retro");
    tests.toggleSaved("vinho");
    EXPECT_TRUE(tests.saved.isEmpty());
    EXPECT_EQ(LiveLook::autoBeauty(), (QMap<QString, double>{{"smooth", 0.55}, {"whiten", 0.3}, {"sharpen", 0.25}}));
    // Signed values run both ways from zero, as the eyes at -0.25 do in the stored look further
    // below.
    EXPECT_TRUE(LiveLook::isSigned("eyes"));
    EXPECT_FALSE(LiveLook::isSigned("smooth"));
}

// ---- persistence ----

class LiveLookStore : public ::testing::Test
{
protected:
    // The preference and the photo file both outlast a test, so they are cleared before and after
    // each one.
    void SetUp() override
    {
        Prefs::remove("zomly.look");
        QFile::remove(LiveLook::photoPath());
    }
    void TearDown() override { SetUp(); }

    static void store(const QByteArray &text) { Prefs::setString("zomly.look", QString::fromUtf8(text)); }
    // Builds a real PNG in memory, because the photo must decode for its aspect to be read. The
    // size sets that aspect.
    static QByteArray png(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    static void photoFile(const QByteArray &bytes)
    {
        QFile f(LiveLook::photoPath());
        // A failed ASSERT leaves only this helper and not the test that called it; the test goes
        // on with the failure recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(LiveLookStore, SavedLookComesBackWithItsKeysInOrder)
{
    LiveLook look;
    look.applyEffect("peleVidro");
    look.toggleSaved("retro");
    look.filter = "vivid";
    look.filterAmount = 0.35;
    look.sticker = "stars";
    look.beauty["eyes"] = -0.25;
    look.makeupAmount = 0.5;
    ASSERT_TRUE(run(look.save()));
    EXPECT_TRUE(look.loaded);

    const QString text = *Prefs::string("zomly.look");
    // The keys are searched for in the raw text, since parsing it into a QJsonObject would sort
    // them and lose the order under test.
    QStringList order;
    for (const auto &m : QRegularExpression(R"(\"(\w+)\":)").globalMatch(text))
        order << m.captured(1);
    EXPECT_EQ(order.mid(0, 7), QStringList({"beauty", "smooth", "whiten", "sharpen", "slim", "nose", "eyes"}));
    // Names inside the beauty, gpx and parts groups are taken out, which leaves the top-level
    // keys.
    order.removeIf([](const QString &k) {
        return LiveLook::beautyKeys().contains(k) || LiveLook::gpxKeys().contains(k) || LiveMakeup::partIds().contains(k);
    });
    EXPECT_EQ(order, QStringList({"beauty", "gpx", "makeup", "makeupAmount", "parts", "gloss", "browShape", "effect",
                                  "saved", "recent", "filter", "filterAmount", "sticker", "background", "deepar"}));

    LiveLook back;
    ASSERT_TRUE(run(back.load()));
    // The map and the text are compared separately: equal maps alone would not show a change in
    // key order.
    EXPECT_EQ(back.toMap(), look.toMap());
    EXPECT_EQ(back.toText(), look.toText());
}

TEST_F(LiveLookStore, BadStoredTextLeavesTheLookAsItIs)
{
    const LiveLook fresh;
    // Broken JSON, a list, a bare text and an object cut short: load() ends normally on each and
    // the look keeps its defaults.
    for (const QByteArray &text : {QByteArray("not json"), QByteArray(R"(["filter","warm"])"), QByteArray("\"warm\""),
                                   QByteArray(R"({"filter":"warm")")}) {
        SCOPED_TRACE(text.toStdString());
        store(text);
        LiveLook look;
        ASSERT_TRUE(run(look.load()));
        EXPECT_EQ(look.toMap(), fresh.toMap());
    }
    // A wrong kind midway keeps what came before it.
    store(R"({"beauty":{"smooth":0.4},"parts":{"lip":[4,"x"]},"filter":"warm"})");
    // The lip amount is a text, so the restore stops among the parts and the later filter is not
    // read.
    LiveLook partial;
    ASSERT_TRUE(run(partial.load()));
    EXPECT_EQ(partial.beauty["smooth"], 0.4);
    EXPECT_EQ(partial.filter, "none");
}

TEST_F(LiveLookStore, ReadOnceAndNeverOverwrittenByAnEarlySave)
{
    store(R"({"filter":"warm"})");
    LiveLook look;
    // Once per process: a second call returns at once and reads nothing.
    auto first = look.load();
    auto second = look.load();
    store(R"({"filter":"cool"})");
    ASSERT_TRUE(run(std::move(first)));
    ASSERT_TRUE(run(std::move(second)));
    EXPECT_EQ(look.filter, "warm");
    // A later call must not pick up "cool" either, or it would overwrite changes made since the
    // first load.
    ASSERT_TRUE(run(look.load()));
    EXPECT_EQ(look.filter, "warm");

    // The panel can close before any camera track was attached: its save reads the stored look first.
    store(R"({"filter":"rosy","sticker":"halo"})");
    LiveLook early;
    early.filterAmount = 0.2;
    // Without reading first, this save would write the defaults over the stored filter and
    // sticker.
    ASSERT_TRUE(run(early.save()));
    LiveLook back;
    ASSERT_TRUE(run(back.load()));
    EXPECT_EQ(back.filter, "rosy");
    EXPECT_EQ(back.sticker, "halo");
    EXPECT_EQ(back.filterAmount, 0.8); // the stored look replaced the early value before it was written
}

TEST_F(LiveLookStore, BackgroundPhotoPresentAndAbsent)
{
    store(R"({"background":"photo"})");
    LiveLook without;
    ASSERT_TRUE(run(without.load()));
    // The stored choice is "photo", but there is no file, so the look falls back instead of naming
    // a picture it does not have.
    EXPECT_EQ(without.background, "none");
    EXPECT_EQ(without.toNative().at("bg"), EncodableValue(int32_t(0)));
    EXPECT_EQ(without.toNative().at("bgImg"), EncodableValue(""));

    // Read whatever the extension says; the aspect and digest come from the file.
    const QByteArray bytes = png(40, 20);
    photoFile(bytes);
    LiveLook with;
    ASSERT_TRUE(run(with.load()));
    EXPECT_EQ(with.background, "photo");
    ASSERT_TRUE(with.photo);
    EXPECT_EQ(*with.photo, bytes);
    // Width over height: 40 / 20.
    EXPECT_EQ(with.photoAspect, 2.0);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{12}$").match(with.photoHash).hasMatch()) << with.photoHash.toStdString();
    // The digest is the first twelve hex digits of the SHA-1 of the file's bytes, so another photo
    // gives another name.
    EXPECT_EQ(with.photoHash, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12)));
    const EncodableMap native = with.toNative();
    EXPECT_EQ(native.at("bg"), EncodableValue(int32_t(5)));
    // The digest is part of the picture's name in the message, so a changed photo can be told from
    // the one before.
    EXPECT_EQ(native.at("bgImg"), EncodableValue("bgphoto:" + with.photoHash.toStdString()));
    EXPECT_EQ(native.at("bgImgA"), EncodableValue(2.0));
    EXPECT_FALSE(with.toText().contains("photo\":")); // the photo itself is never stored in the text

    // A file that does not decode changes nothing; the background falls back.
    photoFile("not a picture");
    LiveLook broken;
    ASSERT_TRUE(run(broken.load()));
    EXPECT_FALSE(broken.photo);
    EXPECT_EQ(broken.background, "none");
    // The failed photo leaves the default aspect of 9 / 16 = 0.5625 in place.
    EXPECT_EQ(broken.photoAspect, 0.5625);
}

// ---- the "set" message ----

TEST(LiveLookNative, KindsOfEveryValue)
{
    LiveLook look;
    look.applyLook("glam");
    look.beauty["smooth"] = 0.5;
    look.background = "sunset";
    const EncodableMap m = look.toNative();
    // The message always names its values, even those that are off, so a key added to toNative()
    // has to be counted here.
    EXPECT_EQ(m.size(), 33u);
    EXPECT_FALSE(m.count("budget"));
    // A whole number would be encoded as another kind, so even a value of zero must be held as a
    // double for these keys.
    for (const char *k : {"smooth", "whiten", "sharpen", "slim", "nose", "eyes"})
        EXPECT_TRUE(m.at(k).getIf<double>()) << k;
    EXPECT_EQ(m.at("smooth"), EncodableValue(0.5));
    // The lip at index 4, amount 0.85, overall 0.8, weight 0.75.
    const auto &lip = std::get<EncodableList>(m.at("lip"));
    ASSERT_EQ(lip.size(), 4u);
    EXPECT_EQ(lip[0], EncodableValue(184 / 255.0));
    EXPECT_EQ(lip[1], EncodableValue(15 / 255.0));
    EXPECT_EQ(lip[2], EncodableValue(31 / 255.0));
    // The strength is the product 0.85 * 0.8 * 0.75 = 0.51, compared with a tolerance because
    // multiplying doubles may differ in the last bits.
    EXPECT_DOUBLE_EQ(*lip[3].getIf<double>(), 0.51);
    // Parts without a colour are four integer zeros whatever their amount.
    look.parts["freckles"] = MakeupPair{-1, 1};
    // The kind matters in this comparison: a list of 0.0 would not be equal to one of integer
    // zeros.
    EXPECT_EQ(look.toNative().at("freckles"), EncodableValue(EncodableList(4, EncodableValue(int32_t(0)))));
    look.parts["iris"] = MakeupPair{99, 1}; // an unchecked assignment out of the palette
    // An index beyond the palette is treated like no colour, so it does not read past the end of
    // the list.
    EXPECT_EQ(look.toNative().at("iris"), EncodableValue(EncodableList(4, EncodableValue(int32_t(0)))));
    EXPECT_EQ(m.at("gloss"), EncodableValue(int32_t(0)));
    for (const char *k : {"gpxSmooth", "gpxWhiten", "gpxSharpen", "gpxSlim", "gpxEyes", "gpxLip", "gpxBlush"})
        EXPECT_EQ(m.at(k), EncodableValue(int32_t(0))) << k;
    EXPECT_EQ(m.at("browShape"), EncodableValue(int32_t(0)));
    EXPECT_TRUE(m.at("filter").isNull());
    EXPECT_EQ(m.at("bg"), EncodableValue(int32_t(4)));
    // The first colour of the sunset gradient, #FA8C4D, with each channel divided by 255.
    EXPECT_EQ(m.at("bgA"), EncodableValue(EncodableList{0xFA / 255.0, 0x8C / 255.0, 0x4D / 255.0}));
    EXPECT_EQ(m.at("bgImg"), EncodableValue(""));
    EXPECT_EQ(m.at("bgImgA"), EncodableValue(0.5625));
    EXPECT_EQ(m.at("stickers"), EncodableValue(EncodableList()));

    look.gloss = true;
    look.makeupAmount = 0.5;
    look.browShape = "thick";
    look.filter = "warm";
    look.filterAmount = 1;
    look.sticker = "crown";
    look.background = "none";
    const EncodableMap n = look.toNative();
    // Gloss is the integer 0 while it is off and a double once it is on.
    EXPECT_EQ(n.at("gloss"), EncodableValue(0.4));
    EXPECT_EQ(n.at("browShape"), EncodableValue(int32_t(3)));
    const auto &filter = std::get<EncodableList>(n.at("filter"));
    ASSERT_EQ(filter.size(), 20u);
    // At full strength the matrix goes out unmixed, as twenty numbers row by row; cell 14 is the
    // blue offset.
    EXPECT_EQ(filter[0], EncodableValue(1.1));
    EXPECT_EQ(filter[14], EncodableValue(-6.0));
    // Without a gradient the colours are still sent, as integer zeros.
    EXPECT_EQ(n.at("bgB"), EncodableValue(EncodableList(3, EncodableValue(int32_t(0)))));
    const auto &crown = std::get<EncodableMap>(std::get<EncodableList>(n.at("stickers")).at(0));
    EXPECT_EQ(crown.at("a"), EncodableValue(256.0 / 192.0));
    look.filterAmount = 0;
    // A strength of zero sends no filter, just as when none is chosen.
    EXPECT_TRUE(look.toNative().at("filter").isNull());
    // An unknown shape falls back to 0, the number of "natural".
    look.browShape = "wavy";
    EXPECT_EQ(look.toNative().at("browShape"), EncodableValue(int32_t(0)));
}

// ---- the bridge ----

class LiveLookBridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Prefs::remove("zomly.look");
        ASSERT_TRUE(fx.ready());
    }
    void TearDown() override
    {
        look.reset(); // its handler goes before the engine does
        Prefs::remove("zomly.look");
    }

    void plugIn(bool accept = true) { fx.plugIn(accept); }
    // Lists the recorded calls in order, with the id added to each sprite call, so that one
    // comparison covers both the order and the sprites sent. A sprite call with arguments of
    // another kind makes std::get throw and the test fail.
    QStringList methods() const
    {
        QStringList out;
        for (const engine::MethodCall &c : fx.calls) {
            QString m = QString::fromStdString(c.method);
            if (c.method == "sprite")
                m += ':' + QString::fromStdString(std::get<std::string>(std::get<EncodableMap>(c.arguments).at("id")));
            out << m;
        }
        return out;
    }
    // Some messages go out after the awaited task has ended, so a test waits for their number
    // before it looks at them.
    bool sentAtLeast(size_t n) { return test::waitUntil([&] { return fx.calls.size() >= n; }, 5000); }

    // Declared before the look, so that the channel exists when the look is made.
    test::FxChannel fx;
    std::unique_ptr<LiveLook> look = std::make_unique<LiveLook>();
};

TEST_F(LiveLookBridge, AttachSendsMissingSpritesThenSetAttachAndSetAgain)
{
    plugIn();
    look->applyLook("glam");
    look->sticker = "dog";
    EXPECT_EQ(run(look->attach(QString("cam-1"))), true);
    // Four sprites, then "set", "attach" and "set". The wait is needed because attach() can answer
    // before the last "set" arrives.
    ASSERT_TRUE(sentAtLeast(7));
    // The make-up texture and the dog's three sprites, each once, before the look.
    EXPECT_EQ(methods(), QStringList({"sprite:makeup", "sprite:dogEarL", "sprite:dogEarR", "sprite:dogNose", "set", "attach", "set"}));
    EXPECT_EQ(look->attached, QSet<QString>{"cam-1"});
    EXPECT_TRUE(look->handlerSet);

    const auto &sprite = std::get<EncodableMap>(fx.calls[0].arguments);
    // The same resource, decoded here on its own, gives the expected size and pixels in RGBA byte
    // order.
    const QImage texture = QImage(":/assets/fx/makeup.png").convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(sprite.at("w"), EncodableValue(int32_t(texture.width())));
    EXPECT_EQ(sprite.at("h"), EncodableValue(int32_t(texture.height())));
    const auto &rgba = std::get<std::vector<uint8_t>>(sprite.at("rgba"));
    ASSERT_EQ(rgba.size(), size_t(texture.width()) * texture.height() * 4);
    const QRgb last = texture.pixel(texture.width() - 1, texture.height() - 1);
    // The last pixel is checked because padding in the rows or a wrong channel order would show at
    // the end of the bytes.
    EXPECT_EQ(rgba[rgba.size() - 4], qRed(last));
    EXPECT_EQ(rgba[rgba.size() - 1], qAlpha(last));

    const auto &ear = std::get<EncodableMap>(fx.calls[1].arguments);
    EXPECT_EQ(ear.at("w"), EncodableValue(int32_t(180)));
    EXPECT_EQ(std::get<std::vector<uint8_t>>(ear.at("rgba")).size(), size_t(180 * 256 * 4));

    // Call 4 is the first "set", right after the four sprites.
    const auto &set = std::get<EncodableMap>(fx.calls[4].arguments);
    const auto &lip = std::get<EncodableList>(set.at("lip"));
    EXPECT_EQ(lip[0], EncodableValue(184 / 255.0));
    EXPECT_DOUBLE_EQ(*lip[3].getIf<double>(), 0.51);
    EXPECT_EQ(std::get<EncodableList>(set.at("stickers")).size(), 3u);
    EXPECT_EQ(std::get<EncodableMap>(fx.calls[5].arguments), (EncodableMap{{"trackId", "cam-1"}}));

    // A second track: the sprite is not sent again.
    fx.calls.clear();
    EXPECT_EQ(run(look->attach(QString("cam-2"))), true);
    ASSERT_TRUE(sentAtLeast(3));
    EXPECT_EQ(methods(), QStringList({"set", "attach", "set"}));

    fx.calls.clear();
    ASSERT_TRUE(run(look->compare(true)));
    EXPECT_EQ(methods(), QStringList({"compare"}));
    EXPECT_EQ(std::get<EncodableMap>(fx.calls[0].arguments), (EncodableMap{{"on", true}}));
}

TEST_F(LiveLookBridge, NoTrackIdAnswersFalseWithoutReadingTheStore)
{
    plugIn();
    // Three ways to have no id: no track, no value, and a null text. Each must be turned away
    // before the store is read or a handler is set.
    EXPECT_EQ(run(look->attach(std::shared_ptr<media::MediaTrack>())), false);
    EXPECT_EQ(run(look->attach(std::optional<QString>())), false);
    EXPECT_EQ(run(look->attach(QString())), false);
    EXPECT_FALSE(look->loaded);
    EXPECT_FALSE(look->handlerSet);
    // A message sent late would arrive during this wait.
    QTest::qWait(50);
    EXPECT_TRUE(fx.calls.empty());
}

TEST_F(LiveLookBridge, WithoutThePlugInNothingIsAttachedAndNothingSentLater)
{
    // Nobody handles the channel.
    look->filter = "warm";
    EXPECT_EQ(run(look->attach(QString("cam-1"))), false);
    // The store is read before the plug-in is asked, so the look counts as loaded even though the
    // attach failed.
    EXPECT_TRUE(look->loaded);
    EXPECT_TRUE(look->attached.isEmpty());
    // The plug-in appears only now, but no track was attached, so changes, comparisons and
    // detaching have nobody to go to.
    plugIn();
    ASSERT_TRUE(run(look->apply()));
    ASSERT_TRUE(run(look->compare(true)));
    ASSERT_TRUE(run(look->detach(QString("cam-1"))));
    QTest::qWait(50);
    EXPECT_TRUE(fx.calls.empty());

    // And with no engine at all.
    fx.unbind();
    EXPECT_EQ(run(look->attach(QString("cam-1"))), false);

    // A plug-in that refuses the track.
    fx.bind();
    // The bound engine is left without a handler first, so that the refusing one takes its place.
    fx.unplug();
    plugIn(false);
    EXPECT_EQ(run(look->attach(QString("cam-1"))), false);
    EXPECT_TRUE(look->attached.isEmpty());
    QTest::qWait(50);
    // No sprite is needed for a look without make-up or sticker. The second "set" is missing
    // because it follows only a successful attach.
    EXPECT_EQ(methods(), QStringList({"set", "attach"}));
}

TEST_F(LiveLookBridge, DetachOnlyWhatWasAttached)
{
    plugIn();
    EXPECT_EQ(run(look->attach(QString("cam-1"))), true);
    ASSERT_TRUE(sentAtLeast(3));
    fx.calls.clear();
    // An unknown track and a repeated detach are both ignored, so of the three calls one reaches
    // the plug-in.
    ASSERT_TRUE(run(look->detach(QString("cam-9"))));
    ASSERT_TRUE(run(look->detach(QString("cam-1"))));
    ASSERT_TRUE(run(look->detach(QString("cam-1"))));
    EXPECT_EQ(methods(), QStringList({"detach"}));
    EXPECT_EQ(std::get<EncodableMap>(fx.calls[0].arguments), (EncodableMap{{"trackId", "cam-1"}}));
    // Nothing attached any more: changes stay in memory.
    ASSERT_TRUE(run(look->apply()));
    ASSERT_TRUE(run(look->compare(false)));
    EXPECT_EQ(methods(), QStringList({"detach"}));
}

TEST_F(LiveLookBridge, SpriteFailures)
{
    // A make-up texture that is refused is retried with the next change; the look still goes.
    plugIn();
    fx.refuse = {"sprite"};
    // One refusal only: the first sprite call fails and the next one is accepted, which lets the
    // retry be seen.
    fx.refusals = 1;
    look->setPart("lip", 1, 0.5);
    EXPECT_EQ(run(look->attach(QString("cam-1"))), true);
    ASSERT_TRUE(sentAtLeast(5));
    // The refused texture does not hold back the look. The "set" that follows the attach tries the
    // texture again before it sends.
    EXPECT_EQ(methods(), QStringList({"sprite:makeup", "set", "attach", "sprite:makeup", "set"}));
    EXPECT_TRUE(look->sentSprites.contains("makeup"));

    // A sticker sprite that cannot be drawn is skipped; one that is refused stops the change before "set".
    const SpriteArt saved = LiveStickers::art();
    // The art is shared by all tests, so the old one is kept above and put back at the end. The
    // new one draws no cat nose and gives a picture of 2 by 1 pixels, 2 * 1 * 4 = 8 bytes, for the
    // rest.
    LiveStickers::setArt({saved.canvas, [](QString id) -> QCoro::Task<std::optional<SpriteImage>> {
                              if (id == u"catNose")
                                  co_return std::nullopt;
                              co_return SpriteImage{2, 1, QByteArray(8, '\x7f')};
                          }});
    fx.calls.clear();
    fx.refuse = {"sprite"};
    fx.refusals = 1;
    look->sticker = "cat";
    ASSERT_TRUE(run(look->apply()));
    // The refused ears end the change at once, so there is no "set" naming a sprite that the
    // plug-in does not have.
    EXPECT_EQ(methods(), QStringList({"sprite:catEars"}));
    ASSERT_TRUE(run(look->apply()));
    // The next change sends the ears again. The nose cannot be drawn and is passed over, and the
    // look goes out without waiting for it.
    EXPECT_EQ(methods(), QStringList({"sprite:catEars", "sprite:catEars", "set"}));
    const auto &ears = std::get<EncodableMap>(fx.calls[1].arguments);
    EXPECT_EQ(ears.at("w"), EncodableValue(int32_t(2)));
    EXPECT_EQ(ears.at("rgba"), EncodableValue(std::vector<uint8_t>(8, 0x7f)));
    ASSERT_TRUE(run(look->apply()));
    // The accepted ears are remembered, so after the three earlier calls only a "set" is added.
    EXPECT_EQ(methods().mid(3), QStringList({"set"}));

    // On attach a refused sprite makes the attach fail.
    fx.calls.clear();
    fx.refuse = {"sprite"};
    fx.refusals = 1;
    look->sticker = "crown";
    EXPECT_EQ(run(look->attach(QString("cam-2"))), false);
    // The attach stops at the sprite, before "set" and "attach" are sent.
    EXPECT_EQ(methods(), QStringList({"sprite:crown"}));
    // The first track is still attached, so the test asks for this id and not for an empty set.
    EXPECT_FALSE(look->attached.contains("cam-2"));
    LiveStickers::setArt(saved);
}

TEST_F(LiveLookBridge, SlowNoticeFromThePlugIn)
{
    plugIn();
    EXPECT_EQ(run(look->attach(QString("cam-1"))), true);
    ASSERT_TRUE(sentAtLeast(3));
    int changes = 0;
    QObject::connect(&look->slowNotice(), &LiveSlowNotice::changed, [&] { ++changes; });
    // Here the call goes the other way: the plug-in's side calls, and the handler that attach()
    // set on the look answers.
    const auto smooth = fx.call("slow", EncodableMap{{"step", "smooth"}});
    ASSERT_TRUE(smooth);
    EXPECT_EQ(smooth->kind, engine::MethodResponse::Kind::Success);
    EXPECT_TRUE(smooth->value.isNull());
    EXPECT_EQ(look->slowNotice().value(), "smooth");
    fx.call("slow", EncodableMap{{"step", "smooth"}});
    EXPECT_EQ(changes, 1); // the same value tells nobody
    // A notice without a step clears the value, which is the second and last change.
    fx.call("slow", EncodableMap{});
    EXPECT_EQ(look->slowNotice().value(), "");
    // A method the look does not know is still answered with success, and it leaves the notice
    // alone.
    const auto other = fx.call("reset", EncodableValue());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->kind, engine::MethodResponse::Kind::Success);
    EXPECT_EQ(look->slowNotice().value(), "");
    EXPECT_EQ(changes, 2);
}
