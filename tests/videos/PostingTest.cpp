// Posting a video against the stand-in (limits, the size check before any request, the streamed upload with
// its progress, cancel, closing), the short-video settings page, and the profile photo's upload answer.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/photo/Photo.h"
#include "activity/videos/NewVideo.h"
#include "activity/videos/ShortVideoSettings.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/VideoControls/VideoState.h"
#include "util/Api.h"
#include "util/Session.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "support/VideoFakes.h"

namespace {

// Gives each test its own service state, window, faked player and clip on disk. Members are built
// in the order they are declared and destroyed in reverse after the destructor body, so the hooks
// and the session are reset while the window and the folder still exist. si can be null, which is
// why tests assert it before they use the log or script a reply.
struct PostHost
{
    StandIn *si = test::freshService();
    std::unique_ptr<RootHost> root = test::shownRoot(1);
    test::FakeVideoPlayer::Install players;
    QTemporaryDir dir;
    QString file;

    // The clip is just a run of one letter, which is enough because the player is a fake and never
    // has to decode it. Its default length of 200000 bytes is the figure the upload test later
    // expects in content-length and in the received size.
    explicit PostHost(const char *token = "demo-member-ana", qint64 bytes = 200000)
    {
        Api::securityToken = token;
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}};
        file = dir.filePath("clip.mp4");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(bytes, 'z'));
        f.close();
        // Emptied last, so that the counts below cover what the test itself causes and not
        // requests made while the window came up.
        if (si)
            si->clearLog();
    }
    ~PostHost()
    {
        // Both hooks are static and would outlive the test. A picker left behind could still hold
        // a reference to a local of a finished test.
        NewVideo::fileLength = nullptr;
        VideoPicker::pick = nullptr;
        Api::securityToken.reset();
        Session::instance().user.reset();
        // The number of covers is shared by the whole process. Bringing it back to zero keeps one
        // test's open pages from changing what the next test reads.
        while (LiveFocus::covers() > 0)
            LiveFocus::uncover();
    }
    // The navigator receives the page and the test keeps a plain pointer to it, which goes stale
    // once the page closes. With no limits given, the page falls back to 60 seconds, 300 MB and 10
    // a day.
    NewVideo *open(QJsonObject limits = {})
    {
        auto *page = new NewVideo(file, limits);
        root->navigator()->push(page);
        return page;
    }
    // The path is matched by its beginning, so "/video" also matches "/video/7777/file". The
    // method is what tells the request that creates the record (POST) from the one that carries
    // the file (PUT).
    int count(const QString &method, const QString &pathPrefix) const
    {
        int n = 0;
        for (const QJsonValue &e : si->log()) {
            const QJsonObject o = e.toObject();
            n += o.value("method").toString() == method && o.value("path").toString().startsWith(pathPrefix);
        }
        return n;
    }
    // Each match replaces the one before it, so the latest request is left at the end. Without a
    // match the object is empty, and looking up a header in it gives an empty string.
    QJsonObject last(const QString &method, const QString &pathPrefix) const
    {
        QJsonObject out;
        for (const QJsonValue &e : si->log()) {
            const QJsonObject o = e.toObject();
            if (o.value("method").toString() == method && o.value("path").toString().startsWith(pathPrefix))
                out = o;
        }
        return out;
    }
};

// Only the logged name is put in lower case, so callers have to pass the name in lower case too.
// If a header is repeated, the first value is returned.
QString header(const QJsonObject &entry, const QString &name)
{
    for (const QJsonValue &h : entry.value("headers").toArray())
        if (h.toArray().at(0).toString().toLower() == name)
            return h.toArray().at(1).toString();
    return {};
}

} // namespace

TEST(NewVideo, ReadsLimitsWithTheirDefaults)
{
    // Fractions are cut and not rounded: 60.7 seconds gives 60 and 12.9 MB gives 12. A null limit
    // counts as a missing one, while a per-day value that is text is shown as it came.
    struct Case
    {
        QJsonObject limits;
        int seconds;
        qint64 mb;
        QString perDay;
    } cases[] = {
        {{}, 60, 300, "10"},
        {{{"maxSeconds", 60.7}, {"maxMb", 12.9}, {"perDay", 3}}, 60, 12, "3"},
        {{{"maxSeconds", QJsonValue::Null}, {"perDay", "muitos"}}, 60, 300, "muitos"},
    };
    PostHost h;
    for (const Case &c : cases) {
        NewVideo page(h.file, c.limits);
        EXPECT_EQ(page.maxSeconds(), c.seconds);
        EXPECT_EQ(page.maxMb(), c.mb);
        EXPECT_EQ(page.perDayText(), c.perDay);
    }
    // The picker is asked for the limit of the reply (60 when the service names none).
    ASSERT_TRUE(h.si);
    // Starts at a value no limit can have, so a picker that was never called cannot pass for one
    // that was asked for 60.
    int asked = -1;
    VideoPicker::pick = [&asked](QWidget *, int max) -> QCoro::Task<std::optional<QString>> {
        asked = max;
        co_return std::nullopt;
    };
    test::await(postVideo(h.root->navigator()->top()));
    EXPECT_EQ(asked, 60);
    VideoPicker::pick = [](QWidget *, int) -> QCoro::Task<std::optional<QString>> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception is then stored in the task and surfaces where postVideo awaits it, instead of
        // leaving the call itself.
        throw std::runtime_error("no picker");
        co_return std::nullopt;
    };
    test::await(postVideo(h.root->navigator()->top()));
    EXPECT_EQ(test::noticeText(*h.root),
              "Não conseguimos abrir os vídeos. Libere o acesso nas configurações do aparelho.");
}

TEST(NewVideo, LengthLineComparesWholeSecondsAndPercentRoundsHalvesUp)
{
    // The comparison uses whole seconds: 60900 ms counts as 60 and does not exceed the limit of
    // 60, while 61000 ms counts as 61 and brings the warning.
    struct Case
    {
        qint64 ms;
        QString line;
        bool warn;
    } cases[] = {
        {60900, "60 segundos", false},
        {61000, "O vídeo tem 61 segundos. Só os primeiros 60 segundos vão aparecer.", true},
    };
    for (const Case &c : cases) {
        PostHost h;
        // The duration has to be in the script before the page opens its player. The wait below
        // ends once the page has learned a length above 0.
        test::FakeVideoPlayer::script().duration = c.ms;
        NewVideo *page = h.open();
        ASSERT_TRUE(test::waitUntil([&] { return page->length() > 0; }, 5000));
        EXPECT_EQ(page->lengthLine(), c.line);
        EXPECT_EQ(page->tooLong(), c.warn);
        if (c.warn)
            test::saveShot(*h.root, "videos", "newvideo-warning");
    }
    // 0.005 is 0.5 percent and goes up to 1, while 0.994 is 99.4 percent and goes down to 99, so
    // 100% is not shown early.
    EXPECT_EQ(NewVideo::percentText(0.005), "1%");
    EXPECT_EQ(NewVideo::percentText(0.994), "99%");
    EXPECT_EQ(NewVideo::percentText(1), "100%");
}

TEST(NewVideo, RefusesAFileOverTheLimitBeforeAnyRequest)
{
    PostHost h;
    ASSERT_TRUE(h.si);
    // The hook reports a size without a file of that size on disk. 300 MB here means 300 * 1024 *
    // 1024 = 314572800 bytes, so this is one byte too many.
    NewVideo::fileLength = [](const QString &) { return qint64(314572801); };
    NewVideo *page = h.open();
    page->setCaption("  praia  ");
    test::await(page->publish());
    EXPECT_EQ(test::noticeText(*h.root), "O vídeo passa de 300 MB. Escolha um vídeo menor.");
    EXPECT_EQ(h.count("POST", "/video"), 0) << "nothing sent";
    EXPECT_FALSE(page->sending());
    // A refusal must leave the page as it was, spaces in the caption included, so that the member
    // can choose another video and go on.
    EXPECT_EQ(page->caption(), "  praia  ");
    // Exactly the limit passes the check and creates the record.
    NewVideo::fileLength = [](const QString &) { return qint64(314572800); };
    // The scripted error answers the request that creates the record. All that matters here is
    // that this request went out, which shows that a file of exactly the limit got past the check.
    h.si->scriptJson("POST", "/video", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Agora não."}}}});
    test::await(page->publish());
    EXPECT_EQ(h.count("POST", "/video"), 1);
}

TEST(NewVideo, StreamsTheFileWithItsLengthAndProgressThenCloses)
{
    PostHost h;
    ASSERT_TRUE(h.si);
    // The counter is shared by the process and earlier tests may have raised it, so only the
    // difference is compared.
    const int changedBefore = videosChanged().value();
    NewVideo *page = h.open({{"maxSeconds", 60}});
    // The page deletes itself after a successful upload. The guarded pointer turns null at that
    // moment, where the plain one would dangle.
    QPointer<NewVideo> alive(page);
    double top = 0;
    // Keeps the highest progress seen at any rebuild, because the page may be gone by the time the
    // upload has ended. Passing the page as context ends the connection together with it.
    QObject::connect(page, &NewVideo::rebuilt, page, [&] { top = std::max(top, page->progress()); });
    page->setCaption(" Meu vídeo ");
    // The task is kept and not awaited yet, so the test can look at the page while the sending is
    // still under way.
    auto sending = page->publish();
    ASSERT_TRUE(test::waitUntil([&] { return page->sending(); }, 2000));
    // The column laid out again for the sending view before the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    test::saveShot(*h.root, "videos", "newvideo-sending");
    test::await(std::move(sending));
    EXPECT_DOUBLE_EQ(top, 1.0);
    EXPECT_EQ(videosChanged().value(), changedBefore + 1);
    EXPECT_EQ(test::noticeText(*h.root), "Vídeo enviado! Ele aparece no seu perfil assim que ficar pronto.");
    ASSERT_TRUE(test::waitUntil([&] { return !alive; }, 5000)) << "the page closes after success";
    EXPECT_EQ(test::loggedBody(h.last("POST", "/video")).value("caption").toString(), " Meu vídeo ") << "not trimmed";
    const QJsonObject put = h.last("PUT", "/video/");
    EXPECT_TRUE(put.value("path").toString().endsWith("/file"));
    EXPECT_EQ(header(put, "content-length"), "200000");
    EXPECT_EQ(header(put, "content-type"), "video/mp4");
    // The header shows what was announced and size shows what arrived. Both must equal the 200000
    // bytes of the clip, or the stream was cut short or padded.
    EXPECT_EQ(put.value("size").toInt(), 200000);
}

TEST(NewVideo, CancelOrCloseBeforeTheTransferSendsNoFile)
{
    {
        PostHost h;
        ASSERT_TRUE(h.si);
        // The record is granted with an id, so a missing PUT afterwards is due to the cancel and
        // not to a failed first request.
        h.si->scriptJson("POST", "/video", 200, QJsonObject{{"id", 7777}}, 400);
        NewVideo *page = h.open();
        page->setCaption("fica");
        auto sending = page->publish();
        // Waiting for the status text makes sure the sending has really begun. Cancelling earlier
        // would test nothing.
        ASSERT_TRUE(test::waitUntil([&] { return page->status() == QString("Enviando..."); }, 2000));
        page->stopSending();
        test::await(std::move(sending));
        EXPECT_EQ(test::noticeText(*h.root), "Envio cancelado.");
        EXPECT_FALSE(page->sending());
        EXPECT_EQ(page->caption(), "fica");
        EXPECT_EQ(h.count("PUT", "/video/"), 0);
    }
    {
        PostHost h;
        ASSERT_TRUE(h.si);
        h.si->scriptJson("POST", "/video", 200, QJsonObject{{"id", 7778}}, 300);
        NewVideo *page = h.open();
        auto sending = page->publish();
        // The first request has to be in the log before the page closes, so that the closing falls
        // between the record and the file.
        ASSERT_TRUE(test::waitUntil([&] { return h.count("POST", "/video") == 1; }, 2000));
        // The page goes away while its own publish is suspended. The task must still come to an
        // end, or the await below would not return, and the page pointer may not be used from here
        // on.
        h.root->navigator()->pop();
        test::await(std::move(sending));
        // A PUT sent late by mistake gets time to reach the log before the count of zero is taken.
        QTest::qWait(50);
        EXPECT_EQ(h.count("PUT", "/video/"), 0);
        EXPECT_EQ(LiveFocus::covers(), 0) << "closing uncovers the lives";
    }
}

TEST(NewVideo, ACutVideoSaysHowMuchShows)
{
    PostHost h;
    ASSERT_TRUE(h.si);
    // The path of the upload contains the id of a record that does not exist yet, so the script
    // matches any PUT. The cut flag in the reply chooses the notice, and its 45 comes from the
    // limits given to the page.
    h.si->scriptJson("PUT", "*", 200, QJsonObject{{"ok", true}, {"cut", true}});
    NewVideo *page = h.open({{"maxSeconds", 45}});
    test::await(page->publish());
    EXPECT_EQ(test::noticeText(*h.root), "Vídeo enviado! Só os primeiros 45 segundos vão aparecer.");
}

TEST(ShortVideoSettings, BytesTextAndFieldValues)
{
    // Kilobytes are rounded to whole numbers, so 1536 bytes (1.5 KB) reads 2 KB. The unit is
    // chosen before rounding: one byte below a gigabyte still counts as megabytes and reads 1024.0
    // MB. Null and text count as zero.
    const QPair<QJsonValue, QString> bytes[] = {
        {QJsonValue(), "0 KB"},           {1536, "2 KB"},          {1048576, "1.0 MB"},
        {1073741823.0, "1024.0 MB"},      {1073741824.0, "1.0 GB"}, {"texto", "0 KB"},
    };
    for (const auto &[v, text] : bytes)
        EXPECT_EQ(ShortVideoSettings::bytesText(v), text) << v.toDouble();
    // The two layers of optional keep three outcomes apart. An empty outer one means the text is
    // refused, an empty inner one means the field was left blank and is saved as null, and
    // otherwise there is a number, which may be 0.
    EXPECT_EQ(ShortVideoSettings::fieldValue(""), std::optional<std::optional<qint64>>(std::optional<qint64>()));
    EXPECT_EQ(ShortVideoSettings::fieldValue(" 0 "), std::optional<std::optional<qint64>>(0));
    EXPECT_EQ(ShortVideoSettings::fieldValue("abc"), std::nullopt);
    EXPECT_EQ(ShortVideoSettings::fieldValue("1.5"), std::nullopt);
}

TEST(ShortVideoSettings, LoadsShowsTextsAndSavesFourIntegersOrNull)
{
    PostHost h("demo-admin-carla");
    ASSERT_TRUE(h.si);
    // Both replies are scripted before the page is pushed, so they are ready whenever it starts to
    // load. The fourth parameter is left out of the reply on purpose and is filled in by hand
    // further down.
    h.si->scriptJson("GET", "/video/admin/usage", 200, QJsonObject{{"videos", 12}, {"used", 2048}, {"processing", 1}});
    h.si->scriptJson("GET", "/param", 200,
                     QJsonObject{{"videoMaxSeconds", "noventa"}, {"videoMaxMb", 300}, {"videoPerDay", QJsonValue::Null}});
    auto *page = new ShortVideoSettings;
    h.root->navigator()->push(page);
    ASSERT_TRUE(test::waitUntil([&] { return page->loaded(); }, 5000));
    EXPECT_EQ(page->fieldText(0), "noventa") << "a text parameter shows as it is";
    EXPECT_EQ(page->fieldText(1), "300");
    EXPECT_EQ(page->fieldText(2), "");
    EXPECT_EQ(page->tileLabels(), QStringList({"Vídeos no ar", "Espaço usado", "Convertendo agora"}));

    // A field that is not an integer is refused and marked; nothing goes out.
    test::await(page->save());
    EXPECT_TRUE(page->fieldMarked(0));
    EXPECT_EQ(h.count("PUT", "/param"), 0);

    // Typing into a refused field takes its mark away at once, without waiting for the next save.
    page->setFieldText(0, "45");
    page->setFieldText(3, "0");
    EXPECT_FALSE(page->fieldMarked(0));
    test::await(page->save());
    // All four values go out together, the untouched ones too: 300 as it was loaded, the blank
    // field as null, and "0" as a real zero that must not turn into null.
    const QJsonObject body = test::loggedBody(h.last("PUT", "/param"));
    EXPECT_EQ(body, QJsonObject({{"videoMaxSeconds", 45}, {"videoMaxMb", 300}, {"videoPerDay", QJsonValue::Null},
                                 {"videoLiveEvery", 0}}));
    EXPECT_EQ(test::noticeText(*h.root), "Limites salvos!");
    EXPECT_EQ(page->fieldText(0), "45") << "nothing reloads";
    test::saveShot(*h.root, "videos", "video-settings");
}

TEST(Photo, ContentTypeByNameAndAnUploadedPhotoCountsEvenIfTheRefreshFails)
{
    // The ending is compared without regard to case. An ending that is not recognised, or none at
    // all, falls back to JPEG.
    const QPair<QString, QString> types[] = {{"a.PNG", "image/png"},  {"b.webp", "image/webp"},
                                             {"c.JPEG", "image/jpeg"}, {"d.heic", "image/jpeg"},
                                             {"noext", "image/jpeg"}};
    for (const auto &[name, type] : types)
        EXPECT_EQ(Photo::contentTypeOf(name), type) << name.toStdString();

    PostHost h("demo-streamer-mel");
    ASSERT_TRUE(h.si);
    const QString png = h.dir.filePath("me.png");
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(png));
    // PostHost does not reset this hook, so the test keeps the old picker and puts it back itself.
    // That happens only after the await, since the coroutine reads its captured path from the
    // stored lambda.
    const auto oldPicker = Photo::picker;
    Photo::picker = [png](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return png; };
    // Makes the reading of the profile after the upload fail. The result must still be true,
    // because it reports whether the photo was accepted and not whether the screen could be
    // refreshed.
    h.si->scriptJson("GET", "/user/me", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou."}}}});
    const bool ok = test::await(Photo::change(h.root->navigator()->top()));
    Photo::picker = oldPicker;
    EXPECT_TRUE(ok) << "the service has the photo";
    const QJsonObject up = h.last("POST", "/user/me/picture");
    EXPECT_EQ(header(up, "content-type"), "image/png");
    EXPECT_GT(up.value("size").toInt(), 0);
}
