// The selfie page with the test camera: the shot, the picker fallback, no device, and the camera let go.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/agencySignup/SelfieCapture.h"
#include "activity/photo/Photo.h"
#include "component/FxVideo.h"
#include "component/Ui.h"
#include "media/Media.h"
#include "support/PrintQString.h"
#include "support/ScreenUtil.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// SetUp calls this for every test, so a device list changed in one test does not reach the next.
// The media singleton owns the provider; the returned pointer is only borrowed.
media::TestDeviceProvider *selfieCamera()
{
    auto *p = new media::TestDeviceProvider;
    // Still bars (white on the left, blue on the right): a mirrored picture shows at once.
    p->videoPattern = QStringLiteral("smpte100");
    media::MediaDevices::instance().setProvider(p);
    return p;
}

QString selfieFile(QTemporaryDir &dir, const QString &name, const QSize &size, const char *format)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(30, 140, 90));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(img.save(path, format));
    return path;
}

class SelfieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        camera = selfieCamera();
        root.resize(480, 820);
        root.navigator()->push(new QWidget);
        root.show();
        // Photo::picker is shared by the whole process. It is kept here and put back in TearDown,
        // so a picker set by one test does not answer in another.
        savedPicker = Photo::picker;
    }
    void TearDown() override
    {
        Photo::picker = savedPicker;
        root.navigator()->replaceAll(new QWidget);
    }
    // Returns as soon as the page is pushed, without waiting for the camera; tests that need a
    // picture wait with streaming(). The page belongs to the navigator, so the pointer is good
    // only while the page is open.
    SelfieCapture *open()
    {
        auto *page = new SelfieCapture;
        root.navigator()->push(page);
        return page;
    }
    // Being ready is not taken as proof of a picture: the renderer must also hold a frame before a
    // shot is tried. Gives up with false after 15 seconds.
    bool streaming(SelfieCapture *page)
    {
        return test::waitUntil([&] { return page->ready() && !page->renderer()->lastFrame().isNull(); }, 15000);
    }

    media::TestDeviceProvider *camera = nullptr;
    RootHost root{false};
    decltype(Photo::picker) savedPicker;
};

TEST_F(SelfieTest, TheShotIsTheUnmirroredFrameAndASecondPressIsIgnored)
{
    SelfieCapture *page = open();
    test::saveShot(root, "agency", "selfie-opening");
    ASSERT_TRUE(streaming(page));
    EXPECT_TRUE(page->preview()->mirror()) << "the preview is mirrored";
    QTest::qWait(200);
    test::saveShot(root, "agency", "selfie-guide");
    int grabs = 0;
    // The real capture is wrapped to count its calls. Both shots are started before either is
    // awaited, so the second press comes with no event loop run in between; a single grab shows
    // that it was ignored.
    auto real = page->capture;
    page->capture = [&] {
        ++grabs;
        return real();
    };
    auto first = page->takePhoto();
    auto second = page->takePhoto();
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_EQ(grabs, 1);
    ASSERT_TRUE(page->shot());
    EXPECT_EQ(page->shot()->mimeType, "image/png");
    EXPECT_FALSE(page->shot()->live);
    const QImage shot = QImage::fromData(page->shot()->bytes, "PNG");
    ASSERT_FALSE(shot.isNull());
    // Samples at 5% and 95% of the width: in a 640 pixel wide frame, columns 32 and 608. White and
    // blue are both strong in blue, so the red channel tells them apart; a mirrored shot would
    // have its low red on the left.
    const QColor left = shot.pixelColor(shot.width() / 20, shot.height() / 3);
    const QColor right = shot.pixelColor(shot.width() * 19 / 20, shot.height() / 3);
    EXPECT_GT(left.red(), 200) << "white bar on the left";
    EXPECT_GT(left.blue(), 200);
    EXPECT_LT(right.red(), 60) << "blue bar on the right";
    EXPECT_GT(right.blue(), 200);
    test::saveShot(root, "agency", "selfie-shot");

    // Another one: the preview again, the camera never reopened.
    const int sources = camera->sourcesCreated;
    page->retake();
    EXPECT_FALSE(page->shot());
    test::await(page->takePhoto());
    EXPECT_TRUE(page->shot());
    EXPECT_EQ(camera->sourcesCreated, sources);
}

TEST_F(SelfieTest, UsingThePhotoAnswersIt)
{
    auto *page = new SelfieCapture;
    // Pushed for a result instead of through open(), since the answer to usePhoto() arrives by
    // this task.
    auto pushing = root.navigator()->pushForResult(page);
    ASSERT_TRUE(streaming(page));
    // Held apart from the page, so its tracks can still be asked after the page has answered.
    const auto stream = page->stream();
    test::await(page->takePhoto());
    ASSERT_TRUE(page->shot());
    page->usePhoto();
    const QVariant result = test::await(std::move(pushing));
    ASSERT_TRUE(result.canConvert<SelfieShot>());
    EXPECT_FALSE(result.value<SelfieShot>().live);
    EXPECT_FALSE(result.value<SelfieShot>().bytes.isEmpty());
    ASSERT_TRUE(stream);
    for (const auto &t : stream->tracks())
        EXPECT_TRUE(t->ended()) << "the camera is let go";
}

TEST_F(SelfieTest, AnEmptyCaptureFallsBackToThePicker)
{
    QTemporaryDir dir;
    struct Case
    {
        QString file;
        QString type;
        QSize size;
    };
    // Small pictures keep their size, a larger one is fitted into 1600 x 1600: for 2000 x 3000 the
    // height becomes 1600 and the width 2000 * 1600 / 3000 = 1066. The upper-case suffix must
    // still give image/png.
    const QList<Case> cases = {
        {selfieFile(dir, "a.PNG", QSize(300, 400), "PNG"), "image/png", QSize(300, 400)},
        {selfieFile(dir, "b.jpg", QSize(2000, 3000), "JPEG"), "image/jpeg", QSize(2000, 3000).scaled(1600, 1600, Qt::KeepAspectRatio)},
        {selfieFile(dir, "c.webp", QSize(200, 200), "WEBP"), "image/webp", QSize(200, 200)},
    };
    SelfieCapture *page = open();
    ASSERT_TRUE(streaming(page));
    page->capture = [] { return QByteArray(); };
    for (const Case &c : cases) {
        // A coroutine lambda reads its captures through the closure, which must outlive the task.
        // The picker is replaced only after the await below has ended.
        Photo::picker = [file = c.file](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return file; };
        test::await(page->takePhoto());
        ASSERT_TRUE(page->shot()) << c.file.toStdString();
        EXPECT_EQ(page->shot()->mimeType, c.type);
        EXPECT_EQ(QImage::fromData(page->shot()->bytes).size(), c.size);
        // Clears the shot, so the next case cannot pass on the picture of this one.
        page->retake();
    }
    // Nothing picked, or a picture that does not decode (a 20000 x 20000 header over no pixels): the notice.
    QByteArray bogus("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x02\0\0\0", 29);
    QFile f(dir.filePath("huge.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bogus + QByteArray(64, '\0'));
    f.close();
    for (const std::optional<QString> &pick : {std::optional<QString>(), std::optional<QString>(f.fileName())}) {
        Photo::picker = [pick](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return pick; };
        test::await(page->takePhoto());
        EXPECT_FALSE(page->shot());
        EXPECT_EQ(test::noticeText(root), "Não deu para tirar a foto. Tente de novo.");
        EXPECT_TRUE(page->ready()) << "the preview stays";
    }
}

TEST_F(SelfieTest, NoCameraShowsOnlyTheErrorAndTryAgain)
{
    camera->setDevices({});
    SelfieCapture *page = open();
    ASSERT_TRUE(test::waitUntil([&] { return !page->errorText().isEmpty(); }, 15000));
    EXPECT_EQ(page->errorText(), "Não conseguimos abrir a câmera. Libere o acesso à câmera para o Zomly e tente de novo.");
    EXPECT_TRUE(page->findChild<QWidget *>("selfieRetry")->isVisibleTo(page));
    EXPECT_FALSE(page->findChild<QWidget *>("shutter")->isVisibleTo(page));
    test::saveShot(root, "agency", "selfie-error");
    camera->setDevices(media::TestDeviceProvider::defaultDevices());
    test::await(page->openCamera());
    EXPECT_TRUE(page->errorText().isEmpty());
    EXPECT_TRUE(page->ready());
}

TEST_F(SelfieTest, ClosingWhileOpeningNeverOpensTheCamera)
{
    const int before = camera->sourcesCreated;
    QPointer<SelfieCapture> page = open();
    // Closed before the event loop has run again, so the opening is cut off at its start. The
    // QPointer turns null once the page is deleted.
    page->close();
    ASSERT_TRUE(test::waitUntil([&] { return !page; }));
    // Leaves a late opening time to reach the provider before the count is compared.
    QTest::qWait(100);
    EXPECT_EQ(camera->sourcesCreated, before);

    // Closed with the camera on: every track stops.
    page = open();
    ASSERT_TRUE(streaming(page));
    const auto stream = page->stream();
    Navigator::close(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page; }));
    for (const auto &t : stream->tracks())
        EXPECT_TRUE(t->ended());
}

} // namespace
