#include "component/GiftFx/GiftFx.h"
#include "component/GiftFx/GiftFxView.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/LiveEvent.h"
#include "live/ManualTimers.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "support/WebpAnim.h"
#include "util/SoundPlayer.h"

#include <QApplication>
#include <QFileInfo>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Handling one event can post another, so several passes are made to let such follow-ups arrive
// before the test looks.
void fxPump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A clock that a slow decode can push ahead without running anything.
class SkewTimers : public ManualTimers
{
public:
    qint64 skew = 0;
    // Adding to skew changes what the view reads as the time but fires no timer; only advance()
    // does that.
    qint64 now() const override { return ManualTimers::now() + skew; }
};

// A frame source without decoding: it hands out plain pictures with the given durations, zero and
// negative ones included, so the view has to cope with them itself.
class FakeFrames : public GiftFrames
{
public:
    explicit FakeFrames(QList<int> durations) : m_durations(std::move(durations)) {}
    int count() const override { return int(m_durations.size()); }
    std::optional<GiftFrame> next() override
    {
        // Called before the end check, so the hook also sees the request past the last frame, with
        // an index equal to count().
        if (onNext)
            onNext(m_at);
        if (m_at >= m_durations.size())
            return std::nullopt;
        QImage img(40, 20, QImage::Format_ARGB32);
        // The red value tells the frames apart; ten per frame stays within 255 for indexes up to
        // 25.
        img.fill(QColor(10 * m_at, 0, 0));
        return GiftFrame{img, m_durations[m_at++]};
    }
    std::function<void(int)> onNext;

private:
    QList<int> m_durations;
    int m_at = 0;
};

// Notes its calls as text in a list it does not own, so that list must outlive the player. The
// coroutines never suspend, which makes the order of the entries the order of the calls.
struct FakeSound : SoundPlayer
{
    QStringList *calls;
    explicit FakeSound(QStringList *c) : calls(c) {}
    QCoro::Task<void> setReleaseMode(Release mode) override
    {
        *calls << (mode == Release::stop ? "release:stop" : "release:loop");
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        *calls << "stop";
        co_return;
    }
    QCoro::Task<void> play(QString path, QString type) override
    {
        *calls << "play:" + QFileInfo(path).fileName() + ":" + type;
        co_return;
    }
    bool playing() const override { return false; }
};

// Carries only the id, so whatever plays must have its URLs from the stored catalog.
LiveEvent giftLine(int id)
{
    LiveEvent line;
    line.type = "gift";
    line.gift = QJsonObject{{"id", id}};
    return line;
}

QByteArray pngHeaderOf(int w, int h)
{
    // A PNG that claims a huge canvas; its pixels never arrive.
    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    small.save(&b, "PNG");
    // PNG stores its numbers with the high byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
    const auto be = [](quint32 v) {
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = char(v >> (24 - 8 * i));
        return out;
    };
    // After the 8-byte signature, 4 bytes of length and the 4 letters IHDR come the width at
    // offset 16 and the height at 20, so eight bytes replace both.
    png.replace(16, 8, be(quint32(w)) + be(quint32(h)));
    return png;
}

} // namespace

TEST(GiftFxFrames, EachFrameIsDueAtTheSumOfTheDurationsBeforeIt)
{
    // Declared before the view and so destroyed after it; the view is not handed the clock but
    // runs on it.
    SkewTimers timers;
    auto frames = std::make_shared<FakeFrames>(QList<int>{100, 0, 50, -5});
    int done = 0;
    GiftFxView view(frames, [&] { ++done; });
    view.resize(800, 600);
    view.show();
    fxPump();
    EXPECT_EQ(view.framesShown(), 1);
    // The durations 100, 0, 50 and -5 count as 100, 42, 50 and 42. The frames after the first are
    // therefore due at 100, 142 and 192 ms, and the fade begins at 234; the steps stop one
    // millisecond before most of these moments and then on them.
    const struct
    {
        int advance;
        int shown;
        bool fading;
    } steps[] = {{99, 1, false}, {1, 2, false}, {41, 2, false}, {1, 3, false}, {50, 4, false},
                 {41, 4, false}, {1, 4, true}}; // 42 ms for a duration of zero or less, then the fade
    for (const auto &s : steps) {
        timers.advance(s.advance);
        fxPump();
        EXPECT_EQ(view.framesShown(), s.shown) << timers.now();
        EXPECT_EQ(view.fading(), s.fading) << timers.now();
    }
    // The fade lasts 250 ms, and the callback comes at its end, not when the last frame does.
    timers.advance(249);
    EXPECT_EQ(done, 0);
    timers.advance(1);
    EXPECT_EQ(done, 1);
}

TEST(GiftFxFrames, ALateFrameShiftsNothingAfterIt)
{
    SkewTimers timers;
    auto frames = std::make_shared<FakeFrames>(QList<int>{100, 100, 100});
    // Decoding the third frame takes 30 ms.
    frames->onNext = [&](int index) {
        // Runs inside next(), so the clock jumps while the view is waiting for the picture, as
        // with a slow decoder.
        if (index == 2)
            timers.skew += 30;
    };
    GiftFxView view(frames, [] {});
    view.resize(400, 400);
    view.show();
    timers.advance(100);
    EXPECT_EQ(view.framesShown(), 2);
    // The third frame is decoded ahead, right after the second appears at 100, which puts the
    // clock at 130. It is due at 200, so 70 ms remain: nothing at 69, the frame at 70. Counting
    // 100 ms from the end of decoding would show it at 230.
    timers.advance(69);
    EXPECT_EQ(view.framesShown(), 2);
    timers.advance(1); // 200 ms on the clock
    EXPECT_EQ(view.framesShown(), 3);
}

TEST(GiftFxFrames, ASingleFrameOfZeroShowsFortyTwoMsAndTakenOffItStops)
{
    SkewTimers timers;
    auto frames = std::make_shared<FakeFrames>(QList<int>{0});
    int done = 0;
    {
        // The block ends the first view before the second is built, so the callback count of 1
        // belongs to the first alone.
        GiftFxView view(frames, [&] { ++done; });
        view.resize(400, 400);
        view.show();
        timers.advance(42);
        EXPECT_TRUE(view.fading());
        timers.advance(250);
        EXPECT_EQ(done, 1);
    }
    auto longer = std::make_shared<FakeFrames>(QList<int>{100, 100, 100});
    GiftFxView view(longer, [&] { ++done; });
    view.resize(400, 400);
    view.show();
    timers.advance(100);
    view.hide(); // off the screen: finished, the picture released, no more frames asked
    EXPECT_TRUE(view.finished());
    EXPECT_TRUE(view.picture().isNull());
    timers.advance(1000);
    // Two frames were up before hiding, one at once and one at 100 ms; the third never comes
    // although its time passes.
    EXPECT_EQ(view.framesShown(), 2);
    // Still the 1 from the first view: being hidden finishes a view without calling its callback.
    EXPECT_EQ(done, 1);
}

TEST(GiftFxFrames, ThePictureFitsSixHundredWideAtTheBottomCentre)
{
    // The width is the smaller of 600 and the area's, and the height follows the picture's shape.
    // At 600 wide the tall picture would be 1200 high, more than 720, so it shrinks to 360 by 720
    // and is centred at (1280 - 360) / 2 = 460. An empty picture gives an empty rectangle rather
    // than a division by zero.
    const struct
    {
        QSize picture;
        QRect area;
        QRect want;
    } cases[] = {
        {{300, 300}, {0, 0, 1280, 720}, {340, 120, 600, 600}},  // wide screen: 600 wide
        {{300, 300}, {0, 0, 400, 800}, {0, 400, 400, 400}},     // narrow: the screen's width
        {{600, 1200}, {0, 0, 1280, 720}, {460, 0, 360, 720}},   // tall: fits the height
        {{0, 0}, {0, 0, 400, 400}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GiftFxView::pictureRect(c.picture, c.area), c.want);
}

TEST(GiftFxFrames, QtDecodingMatchesLibwebpOnBlendedAndDisposedFrames)
{
    const QByteArray file = test::encodeAnimation(test::demoEffect(96, 10, QColor(0xFF7A1A)));
    const auto flags = test::frameFlags(file);
    ASSERT_EQ(flags.size(), 10);
    // Guards the test itself: if the encoder had blended each frame and disposed of none, the
    // comparison below would not touch those paths.
    EXPECT_TRUE(std::any_of(flags.begin(), flags.end(), [](auto f) { return !f.blend || f.disposeToBackground; }));
    const auto reference = test::decodeAnimation(file);
    ASSERT_EQ(reference.size(), 10);
    auto frames = GiftFrames::open(file);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->count(), 10);
    for (int i = 0; i < 10; ++i) {
        auto f = frames->next();
        ASSERT_TRUE(f) << i;
        EXPECT_EQ(f->durationMs, 42) << i;
        const QImage got = f->image.convertToFormat(QImage::Format_ARGB32);
        const QImage want = reference[i].image;
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                // Where both pixels are fully transparent their colour is invisible and may differ
                // between decoders, so it is not compared.
                if (qAlpha(b) == 0 && qAlpha(a) == 0)
                    continue;
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        // Small rounding differences between the two decoders are accepted, up to 3 of 255 in a
        // channel.
        EXPECT_LE(worst, 3) << "frame " << i;
    }
    EXPECT_FALSE(frames->next());
}

TEST(GiftFxFrames, BadPicturesAreRefusedWithoutAllocating)
{
    // At four bytes a pixel the 20000 by 20000 case would need 1.6 GB, so it has to be refused
    // from the size in the header.
    const QByteArray good = test::encodeAnimation(test::demoEffect(64, 4, Qt::green));
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"not a picture", "GIF89 surely not"},
        {"its header alone", good.left(40)},
        {"a huge canvas", pngHeaderOf(20000, 20000)},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(GiftFrames::open(c.bytes)) << c.what;
    // Cut in the middle: whatever decodes is shown, and the frames end.
    if (auto cut = GiftFrames::open(good.left(good.size() / 2))) {
        int n = 0;
        // The bound of 100 keeps a source that never ends from hanging the test; the whole file
        // has only four frames.
        while (cut->next() && n < 100)
            ++n;
        EXPECT_LE(n, 4);
    }
}

namespace {

// Provides a screen to play over, a clean effects folder and a sound player that only takes notes.
// The maker captures this fixture, so it has to be removed before the fixture goes.
class GiftFxPlay : public ::testing::Test
{
protected:
    StandIn *svc = nullptr;
    QStringList sound;
    std::unique_ptr<QWidget> screen;

    void SetUp() override
    {
        svc = test::freshService();
        ASSERT_TRUE(svc);
        GiftFx::_resetForTests();
        SoundPlayer::setMaker([this](const QString &id) -> std::unique_ptr<SoundPlayer> {
            sound << "make:" + id;
            return std::make_unique<FakeSound>(&sound);
        });
        const QString dir = GiftFx::_folder().value_or(QString());
        for (const QString &f : QDir(dir).entryList(QDir::Files))
            QFile::remove(dir + "/" + f);
        screen = std::make_unique<QWidget>();
        screen->resize(480, 800);
        screen->show();
    }
    void TearDown() override
    {
        // Comes first, while the screen and the sound list that an effect may still use exist.
        GiftFx::_resetForTests();
        GiftCatalog::store(QJsonArray{}, "-");
        SoundPlayer::setMaker({});
        screen.reset();
    }
    QString serve(const QString &name, const QByteArray &bytes)
    {
        return svc->control("POST", "giftfx/file", QJsonObject{{"name", name}, {"base64", QString::fromLatin1(bytes.toBase64())}})
            .toObject()
            .value("url")
            .toString();
    }
    void catalog(QJsonArray gifts) { GiftCatalog::store(gifts, "pt"); }
    // Downloads the file before answering, so it is a way to prepare a test rather than a plain
    // query; a failed download throws.
    bool onDisk(const QString &url)
    {
        test::await(GiftFx::_fetch(url));
        return GiftFx::_onDisk(url);
    }
    // Runs play to its end on the manual clock; answers its result.
    struct Running
    {
        bool finished = false;
        bool result = false;
    };
    std::shared_ptr<Running> start(QWidget *context, LiveEvent line)
    {
        // Shared between the test and the coroutine, so the result has a place to go even if the
        // test has already returned.
        auto r = std::make_shared<Running>();
        // Captures nothing, since the closure is gone after this call while the coroutine may
        // still be suspended; its parameters live in the coroutine's frame.
        [](QWidget *c, LiveEvent l, std::shared_ptr<Running> out) -> QCoro::Task<void> {
            auto t = GiftFx::play(c, l);
            out->result = co_await std::move(t);
            out->finished = true;
        }(context, line, r);
        return r;
    }
};

} // namespace

TEST_F(GiftFxPlay, AnEffectPlaysOverTheScreenWithItsSoundAndASecondPlayEndsTheFirst)
{
    const QString a = serve("a.webp", test::encodeAnimation(test::demoEffect(64, 3, Qt::red, 1000)));
    const QString b = serve("b.webp", test::encodeAnimation(test::demoEffect(64, 2, Qt::blue, 1000)));
    const QString sa = serve("a.m4a", "sound");
    catalog({QJsonObject{{"id", 1}, {"animationUrl", a}, {"soundUrl", sa}}, QJsonObject{{"id", 2}, {"animationUrl", b}}});
    ASSERT_TRUE(onDisk(a) && onDisk(b) && onDisk(sa));
    test::await(GiftFx::init());
    EXPECT_EQ(sound, (QStringList{"make:gift-fx", "release:stop"}));
    // Drops the entries of the set-up, so the checks below see only what playing does.
    sound.clear();

    ManualTimers timers;
    auto *field = new QLineEdit(screen.get());
    field->show();
    // A widget gets keyboard focus only in the active window, so the window is activated before
    // the field asks for it.
    QApplication::setActiveWindow(screen.get());
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    int changes = 0;
    QObject::connect(&GiftFx::showing(), &Flag::changed, screen.get(), [&] { ++changes; });

    auto first = start(screen.get(), giftLine(1));
    // Reading the file happens asynchronously, so the overlay is not there yet when start()
    // returns.
    ASSERT_TRUE(test::waitUntil([] { return GiftFx::_entry() != nullptr; }));
    EXPECT_TRUE(GiftFx::showing().value());
    EXPECT_TRUE(field->hasFocus()) << "a field being typed into keeps its keys during an effect";
    QWidget *entry = GiftFx::_entry();
    EXPECT_TRUE(entry->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(entry->geometry(), screen->rect());
    ASSERT_TRUE(test::waitUntil([&] { return sound.contains("play:" + GiftFx::_fileName(sa) + ":audio/mp4"); }));
    // The player is stopped before the sound starts.
    EXPECT_EQ(sound.mid(sound.size() - 2), (QStringList{"stop", "play:" + GiftFx::_fileName(sa) + ":audio/mp4"}));
    EXPECT_TRUE(GiftFx::_memory().contains(a)); // read from disk into memory

    auto second = start(screen.get(), giftLine(2));
    // The clock has not moved since the first effect began, so only the second play can have ended
    // it. It still answers true, because it was on the screen.
    ASSERT_TRUE(test::waitUntil([&] { return first->finished; }));
    EXPECT_TRUE(first->result);
    EXPECT_NE(GiftFx::_entry(), entry);
    EXPECT_TRUE(GiftFx::showing().value()); // the second runs
    EXPECT_TRUE(sound.contains("stop"));

    // 2 frames of 1 s, then the fade.
    timers.advance(2000 + 250);
    ASSERT_TRUE(test::waitUntil([&] { return second->finished; }));
    EXPECT_TRUE(second->result);
    EXPECT_EQ(GiftFx::_entry(), nullptr);
    EXPECT_FALSE(GiftFx::showing().value());
    EXPECT_GE(changes, 2);
}

TEST_F(GiftFxPlay, NothingToPlayAnswersFalseAndStartsTheDownload)
{
    const QString a = serve("later.webp", test::encodeAnimation(test::demoEffect(32, 2, Qt::red)));
    const QString bad = serve("bad.webp", "not a picture at all");
    catalog({QJsonObject{{"id", 1}, {"animationUrl", a}}, QJsonObject{{"id", 2}, {"animationUrl", bad}},
             QJsonObject{{"id", 3}}});
    EXPECT_FALSE(test::await(GiftFx::play(screen.get(), giftLine(3))));
    // Answers false at once instead of waiting for the file; the next line sees the download that
    // this call began, as nothing else in the test asks for it.
    EXPECT_FALSE(test::await(GiftFx::play(screen.get(), giftLine(1))));
    ASSERT_TRUE(test::waitUntil([&] { return GiftFx::_onDisk(a); }));
    // The download accepts the bytes as they are; that they are no picture shows only when the
    // effect is opened.
    ASSERT_TRUE(onDisk(bad));
    EXPECT_FALSE(test::await(GiftFx::play(screen.get(), giftLine(2)))); // undecodable: a banner instead
    EXPECT_EQ(GiftFx::_entry(), nullptr);
    EXPECT_FALSE(GiftFx::showing().value());
}

TEST_F(GiftFxPlay, StopEndsOnlyTheEffectOfItsScreenAndAnEffectStopsAtThirtySeconds)
{
    // Two frames of 20 s: longer than the cap.
    const QString a = serve("long.webp", test::encodeAnimation(test::demoEffect(32, 2, Qt::red, 20000)));
    const QString s = serve("long.m4a", "sound");
    catalog({QJsonObject{{"id", 1}, {"animationUrl", a}, {"soundUrl", s}}});
    // Only the animation is fetched beforehand, which leaves the sound out on purpose for the
    // first run.
    ASSERT_TRUE(onDisk(a));
    ManualTimers timers;
    QWidget other;

    auto run = start(screen.get(), giftLine(1));
    ASSERT_TRUE(test::waitUntil([] { return GiftFx::_entry() != nullptr; }));
    // Its sound was not on disk: silent this time, and now fetched for the next.
    ASSERT_TRUE(test::waitUntil([&] { return GiftFx::_onDisk(s); }));
    EXPECT_FALSE(sound.filter("play:").size());
    // Neither another widget nor null matches the screen the effect runs on, so both calls must
    // leave it playing.
    GiftFx::stop(&other);
    GiftFx::stop(nullptr);
    EXPECT_NE(GiftFx::_entry(), nullptr);
    // The frames would last 40 s, so ending at 30 s can only come from the cap; the result is true
    // as for a full play.
    timers.advance(30000);
    ASSERT_TRUE(test::waitUntil([&] { return run->finished; }));
    EXPECT_TRUE(run->result);
    EXPECT_EQ(GiftFx::_entry(), nullptr);

    // Again, with its sound this time; the screen stops it.
    run = start(screen.get(), giftLine(1));
    ASSERT_TRUE(test::waitUntil([&] { return sound.filter("play:").size() == 1; }));
    sound.clear();
    GiftFx::stop(screen.get());
    ASSERT_TRUE(test::waitUntil([&] { return run->finished; }));
    EXPECT_TRUE(run->result);
    EXPECT_EQ(GiftFx::_entry(), nullptr);
    EXPECT_FALSE(GiftFx::showing().value());
    // Exactly one entry: stopping the effect also stops its sound, once.
    EXPECT_EQ(sound, QStringList{"stop"});
}

TEST(GiftFxSound, TheRealPlayerPlaysAnEffectSoundToItsEnd)
{
    const QString file = QStringLiteral(ZOMLY_SOURCE_DIR "/service/data/fx/chime.m4a");
    ASSERT_TRUE(QFile::exists(file));
    // An empty maker brings back the real player in place of the fake.
    SoundPlayer::setMaker({});
    std::unique_ptr<SoundPlayer> player = SoundPlayer::create("gift-fx");
    test::await(player->setReleaseMode(SoundPlayer::Release::stop));
    test::await(player->play(file, "audio/mp4"));
    // Playing has to be seen first, or the wait for silence below would succeed before the sound
    // had started.
    ASSERT_TRUE(test::waitUntil([&] { return player->playing(); }));
    // No loop: it stops by itself at its end.
    EXPECT_TRUE(test::waitUntil([&] { return !player->playing(); }, 15000));
}
