#include "component/GiftFx/GiftFx.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/LiveEvent.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "support/WebpAnim.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString folder() { return GiftFx::_folder().value_or(QString()); }

QStringList files()
{
    // Directories are left out, and the explicit sort gives the order that QStringList::sort gives
    // an expected list, so both can be compared directly.
    QStringList names = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// Must return void because ASSERT_TRUE returns from the function it stands in; a failure here ends
// only this helper, not the calling test.
void put(const QString &name, const QByteArray &bytes = "x")
{
    QFile f(folder() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

LiveEvent giftLine(const QJsonObject &gift)
{
    LiveEvent line;
    line.type = "gift";
    line.gift = gift;
    return line;
}

class GiftFxCache : public ::testing::Test
{
protected:
    StandIn *svc = nullptr;

    void SetUp() override
    {
        svc = test::freshService();
        ASSERT_TRUE(svc);
        Api::init();
        Api::securityToken = "demo-member-ana";
        GiftFx::_resetForTests();
        // With an empty folder name QDir would list the working directory, and the loop below
        // would build paths from the root. The fatal assertion leaves SetUp before that and keeps
        // the test body from running.
        ASSERT_FALSE(folder().isEmpty());
        for (const QString &f : files())
            QFile::remove(folder() + "/" + f);
        // Not of the current language: the next load fetches.
        GiftCatalog::store(QJsonArray{}, "-");
    }
    void TearDown() override
    {
        GiftFx::_resetForTests();
        GiftCatalog::store(QJsonArray{}, "-");
        Api::securityToken.reset();
    }

    // Serves bytes under /fx/<name> as the control call says; answers the file's URL.
    QString serve(const QString &name, const QByteArray &bytes, QJsonObject how = {})
    {
        how["name"] = name;
        how["base64"] = QString::fromLatin1(bytes.toBase64());
        return svc->control("POST", "giftfx/file", how).toObject().value("url").toString();
    }
    // Counts by the service's log, so a file answered from disk or memory adds nothing.
    int requests(const QString &name) { return int(svc->log("/fx/" + name).size()); }
    // A fetch's outcome: true when it succeeded.
    bool fetch(const QString &url)
    {
        // A failed download surfaces as an exception on awaiting; turning it into false lets a
        // table of failing cases run to its end.
        try {
            test::await(GiftFx::_fetch(url));
            return true;
        } catch (...) {
            return false;
        }
    }
};

} // namespace

TEST(GiftFxNames, FileNamesHashTheUrlAndKeepOnlyAnExactM4a)
{
    // The extension is judged on the path alone and with exact case, so a.m4a?v=2 stays .m4a while
    // a.M4A becomes .webp. The query and fragment still feed the hash: the first two cdn addresses
    // share a path and get different names.
    const struct
    {
        QString url;
        QString name;
    } cases[] = {
        {"abc", "1a47e90b.webp"},
        {"https://cdn.zomly.test/fx/a.m4a?v=2", "f6b24e8f.m4a"},
        {"https://cdn.zomly.test/fx/a.m4a#frag", "814e0b9a.m4a"},
        {"https://cdn.zomly.test/fx/a.M4A", "a4e16d6d.webp"},
        // UTF-16 code units, padded to eight digits.
        {QString::fromUtf8("https://cdn.zomly.test/fx/ação.webp"), "00f3082a.webp"},
        {QString::fromUtf8("https://cdn.zomly.test/fx/😀.m4a"), "433d7133.m4a"},
        {"", "811c9dc5.webp"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GiftFx::_fileName(c.url), c.name) << c.url.toStdString();
}

TEST(GiftFxNames, EffectUrlsPreferTheCatalogEntry)
{
    // Entry 5 has an empty sound and entry 6 has neither key, which separates "present but empty"
    // from "absent": only an absent key falls back to the gift's own value.
    GiftCatalog::store(QJsonArray{QJsonObject{{"id", 5}, {"animationUrl", "https://c/5.webp"}, {"soundUrl", ""}},
                                  QJsonObject{{"id", 6}}},
                       "pt");
    EXPECT_FALSE(GiftFx::urlOf(std::nullopt).has_value());
    EXPECT_FALSE(GiftFx::urlOf(QJsonObject{{"id", 9}}).has_value());
    EXPECT_EQ(GiftFx::urlOf(QJsonObject{{"id", 5}, {"animationUrl", "https://own"}}), "https://c/5.webp");
    // The entry lacks the key: the gift's own value, a number as its text.
    EXPECT_EQ(GiftFx::urlOf(QJsonObject{{"id", 6}, {"animationUrl", "https://own"}}), "https://own");
    EXPECT_EQ(GiftFx::soundOf(QJsonObject{{"id", 6}, {"soundUrl", 12}}), "12");
    // An empty catalog value counts as none, even when the gift has its own.
    EXPECT_FALSE(GiftFx::soundOf(QJsonObject{{"id", 5}, {"soundUrl", "https://own.m4a"}}).has_value());
    EXPECT_FALSE(GiftFx::canPlay(giftLine(QJsonObject{{"id", 9}})));
    GiftCatalog::store(QJsonArray{}, "pt");
}

TEST_F(GiftFxCache, MemoryKeepsTheFourInsertedLast)
{
    QStringList urls;
    // Fetching puts the five files on disk; it is _bytes that brings them into memory, one at a
    // time in the order of the calls below.
    for (int i = 0; i < 5; ++i) {
        urls << serve(QString("m%1.webp").arg(i), QByteArray("bytes") + char('0' + i));
        ASSERT_TRUE(fetch(urls.last()));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(test::await(GiftFx::_bytes(urls[i])), QByteArray("bytes") + char('0' + i));
    // Reading the first again does not renew it: the fifth pushes it out all the same.
    test::await(GiftFx::_bytes(urls[0]));
    // Memory holds 0, 1, 2, 3 at this point. Inserting 4 drops 0, the oldest insertion, although
    // it was the one read last.
    test::await(GiftFx::_bytes(urls[4]));
    EXPECT_EQ(GiftFx::_memory(), (QStringList{urls[1], urls[2], urls[3], urls[4]}));
    EXPECT_TRUE(GiftFx::_ready(urls[0])); // still on disk
}

TEST_F(GiftFxCache, ConcurrentFetchesShareOneDownloadAndFilesOnDiskAreNotFetchedAgain)
{
    const QByteArray body = test::encodeAnimation(test::demoEffect(64, 3, Qt::red));
    // The 300 ms delay keeps the first download open while the second call arrives.
    const QString url = serve("shared.webp", body, {{"delayMs", 300}});
    int done = 0;
    // The URL and counter are parameters, not captures: the closure is a temporary that is gone
    // after this statement, while parameters live in the coroutine's own frame until it ends.
    auto a = [](QString u, int *n) -> QCoro::Task<void> {
        auto t = GiftFx::_fetch(u);
        co_await std::move(t);
        ++*n;
    }(url, &done);
    auto b = [](QString u, int *n) -> QCoro::Task<void> {
        auto t = GiftFx::_fetch(u);
        co_await std::move(t);
        ++*n;
    }(url, &done);
    // Already true without running the event loop, because a QCoro task starts at once and runs to
    // its first suspension.
    EXPECT_TRUE(GiftFx::_loading(url));
    ASSERT_TRUE(test::waitUntil([&] { return done == 2; }));
    EXPECT_EQ(requests("shared.webp"), 1);
    EXPECT_FALSE(GiftFx::_loading(url));
    EXPECT_EQ(files(), QStringList{GiftFx::_fileName(url)});

    // A later run finds the file: ready without a request.
    GiftFx::_resetForTests();
    // After the reset the file is still in the folder, but it is not known as ready until a fetch
    // has looked for it.
    EXPECT_FALSE(GiftFx::_ready(url));
    ASSERT_TRUE(fetch(url));
    EXPECT_TRUE(GiftFx::_onDisk(url));
    EXPECT_EQ(requests("shared.webp"), 1);
    EXPECT_EQ(test::await(GiftFx::_bytes(url)), body);
}

TEST_F(GiftFxCache, FailedDownloadsLeaveNoFile)
{
    GiftFx::setTimeoutsForTests(15000, 400);
    // The body is 4000 bytes, so the case that announces 8000 ends short of its length, and the
    // stalled one stops part of the way through.
    const QByteArray body(4000, 'w');
    struct
    {
        const char *what;
        QString url;
    } cases[] = {
        {"404", serve("missing.webp", "no", {{"status", 404}})},
        {"500", serve("broken.webp", "no", {{"status", 500}})},
        {"stall", serve("stall.webp", body, {{"stallAfter", 1000}})},
        {"short of its length", serve("short.webp", body, {{"length", 8000}})},
        {"redirect to a file", serve("away.webp", "", {{"redirect", "file:///etc/passwd"}})},
        {"redirect to another host", serve("far.webp", "", {{"redirect", "http://example.invalid/x.webp"}})},
        {"another scheme", "file:///etc/hostname"},
        {"data", "data:image/webp;base64,AAAA"},
        {"plain http off loopback", "http://example.invalid/x.webp"},
    };
    // Besides the failure itself, no ready or loading mark and no partial file may remain, or a
    // later request for the same URL would be answered wrongly.
    for (const auto &c : cases) {
        EXPECT_FALSE(fetch(c.url)) << c.what;
        EXPECT_FALSE(GiftFx::_ready(c.url)) << c.what;
        EXPECT_FALSE(GiftFx::_loading(c.url)) << c.what;
        EXPECT_EQ(files(), QStringList()) << c.what;
    }
    // The next request starts a new download.
    const int before = requests("missing.webp");
    EXPECT_FALSE(fetch(cases[0].url));
    EXPECT_EQ(requests("missing.webp"), before + 1);
}

TEST_F(GiftFxCache, OversizeIsRefusedWhileItStreams)
{
    // Just 4096 bytes over the limit, so the second case has to be counted while it arrives rather
    // than judged by an announced length.
    const QByteArray big(int(GiftFx::kMaxFileBytes) + 4096, 'b');
    // With its length announced (refused at the headers) and without (refused on the way).
    const QString announced = serve("big.webp", big);
    EXPECT_FALSE(fetch(announced));
    EXPECT_EQ(files(), QStringList());
    const QString unannounced = serve("big2.webp", big, {{"chunked", true}});
    EXPECT_FALSE(fetch(unannounced));
    EXPECT_EQ(files(), QStringList());
}

TEST_F(GiftFxCache, PrefetchDownloadsTheCatalogOnceAndDeletesWhatItDropped)
{
    const QString a = serve("a.webp", "A");
    const QString s = serve("a.m4a", "S");
    // The 800 ms delay keeps the first prefetch running while the second is called.
    const QString b = serve("b.webp", "B", {{"delayMs", 800}});
    svc->scriptJson("GET", "/wallet/gifts", 200,
                    QJsonArray{QJsonObject{{"id", 1}, {"animationUrl", a}, {"soundUrl", s}},
                               QJsonObject{{"id", 2}, {"animationUrl", b}}, QJsonObject{{"id", 3}, {"animationUrl", 7}}},
                    0);
    // Neither of these two files belongs to a catalog entry or a running download, so the prefetch
    // has to delete both; the directory shows that only files are removed.
    put("deadbeef.webp");
    put("old.part");
    QDir(folder()).mkdir("keep-dir");
    // A download of another URL is under way: its ".part" stays.
    const QString slow = serve("slow.webp", "Z", {{"delayMs", 3000}});
    auto slowFetch = GiftFx::_fetch(slow);
    // The prefetch may start only once the partial file exists, otherwise its survival would prove
    // nothing. The 3 s delay outlasts the 0.8 s of b.webp, so it is still partial when the folder
    // is compared.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(folder() + "/" + GiftFx::_fileName(slow) + ".part"); }));

    // Concurrent calls share one run.
    auto first = GiftFx::prefetch();
    auto second = GiftFx::prefetch();
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_EQ(svc->log("/wallet/gifts").size(), 1);
    // Three requests for the three usable URLs; the numeric animationUrl of gift 3 leaves no file
    // in the folder either.
    EXPECT_EQ(requests("a.webp") + requests("a.m4a") + requests("b.webp"), 3);
    QStringList want = {GiftFx::_fileName(a), GiftFx::_fileName(s), GiftFx::_fileName(b),
                        GiftFx::_fileName(slow) + ".part"};
    want.sort();
    EXPECT_EQ(files(), want);
    EXPECT_TRUE(QDir(folder() + "/keep-dir").exists());

    // A later prefetch runs again, downloads nothing already there and drops what the catalog no longer names.
    test::await(std::move(slowFetch));
    // The new list names only a.webp. The finished slow.webp, the sound and b.webp are all unnamed
    // now and must go.
    svc->scriptJson("GET", "/wallet/gifts", 200, QJsonArray{QJsonObject{{"id", 1}, {"animationUrl", a}}}, 0);
    GiftCatalog::store(QJsonArray{}, "en"); // another language: the catalog loads again
    test::await(GiftFx::prefetch());
    EXPECT_EQ(requests("a.webp"), 1);
    EXPECT_EQ(files(), QStringList{GiftFx::_fileName(a)});
}

TEST_F(GiftFxCache, ACatalogFailureEndsThePrefetchQuietlyDeletingNothing)
{
    put("deadbeef.webp");
    svc->scriptJson("GET", "/wallet/gifts", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou"}}}});
    GiftCatalog::store(QJsonArray{}, "en");
    // Awaiting must not throw. Without a list nothing can be called dropped, so even a file that
    // no catalog names stays.
    test::await(GiftFx::prefetch());
    EXPECT_EQ(files(), QStringList{"deadbeef.webp"});
}

TEST_F(GiftFxCache, WaitForGivesTheAnimationThreeSeconds)
{
    // One second lies inside the three-second wait and five seconds outside it, so the same call
    // gives true for gift 1 and false for gift 2.
    const QString soon = serve("soon.webp", "S", {{"delayMs", 1000}});
    const QString late = serve("late.webp", "L", {{"delayMs", 5000}});
    const QString sound = serve("late.m4a", "M");
    GiftCatalog::store(QJsonArray{QJsonObject{{"id", 1}, {"animationUrl", soon}},
                                  QJsonObject{{"id", 2}, {"animationUrl", late}, {"soundUrl", sound}}},
                       "pt");
    EXPECT_FALSE(test::await(GiftFx::waitFor(giftLine(QJsonObject{{"id", 9}}))));
    EXPECT_TRUE(test::await(GiftFx::waitFor(giftLine(QJsonObject{{"id", 1}}))));
    EXPECT_FALSE(test::await(GiftFx::waitFor(giftLine(QJsonObject{{"id", 2}}))));
    // The sound was asked for, and the animation's download goes on.
    EXPECT_TRUE(GiftFx::_loading(late));
    // About two seconds of the delay remain after the wait gave up; 8000 ms leaves room for that.
    ASSERT_TRUE(test::waitUntil([&] { return GiftFx::_onDisk(late) && GiftFx::_onDisk(sound); }, 8000));
    EXPECT_TRUE(GiftFx::canPlay(giftLine(QJsonObject{{"id", 2}})));
    // Ready: true at once, and no sound is fetched for it.
    svc->clearLog();
    EXPECT_TRUE(test::await(GiftFx::waitFor(giftLine(QJsonObject{{"id", 1}}))));
    // The log was cleared just before, so an empty one proves that a ready effect causes no
    // request at all.
    EXPECT_EQ(svc->log().size(), 0);
}
