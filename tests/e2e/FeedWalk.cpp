// The home feed in the real window: it plays, keys and the wheel move its pages, a live page previews and
// enters, the tabs reload; a video posted through the file dialog streams with its progress and shows as
// being prepared, then ready; staff change a limit; a streamer without a photo is asked for one.
#include "Steps.h"
#include "Walk.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// "<index>/<pages> <key>" of the feed's probe text.
int feedIndex(const Screen &s)
{
    const auto f = s.named("HomeFeed");
    return f ? f->text.section(u'/', 0, 0).toInt() : -1;
}
QString feedKey(const Screen &s)
{
    const auto f = s.named("HomeFeed");
    return f ? f->text.section(u' ', 1) : QString();
}

} // namespace

class FeedWalk : public Walk
{
protected:
    bool until(const std::function<bool(const Screen &)> &pred, int ms = 8000)
    {
        const Screen s = client->waitFor(pred, ms);
        return s.ok && pred(s);
    }
};

TEST_F(FeedWalk, HomeFeedPlaysMovesAndEntersALive)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(client->waitNamed("HomeFeed"));
    ASSERT_TRUE(until([](const Screen &s) { return s.named("VideoPost") || s.named("feedWideLive"); }, 20000))
        << "the feed shows no page";
    EXPECT_GE(requests("GET", "/video/feed").size(), 1);
    // Playing: the first page's player is ready and its progress line shows.
    EXPECT_TRUE(until([](const Screen &s) { return s.named("videoProgress") || s.named("videoSeekBar") ||
                                                   s.named("feedWideLive"); }, 20000))
        << "the first page never plays";
    shot("feed");

    const auto stage = client->screen().named("feedStage");
    ASSERT_TRUE(stage);
    desktop.click(stage->center());
    desktop.key("Down");
    EXPECT_TRUE(until([](const Screen &s) { return feedIndex(s) == 1; })) << "Arrow Down does not move the feed";
    desktop.wheel(stage->center(), -1);
    EXPECT_TRUE(until([](const Screen &s) { return feedIndex(s) == 2; })) << "the wheel does not move the feed";
    QThread::msleep(700);
    desktop.key("Up");
    EXPECT_TRUE(until([](const Screen &s) { return feedIndex(s) == 1; }));
    shot("moved");

    // Down to the first live page: it previews, and the side panel's button or the tile enters it.
    bool live = false;
    for (int i = 0; i < 12 && !live; ++i) {
        desktop.key("Down");
        QThread::msleep(450);
        live = feedKey(client->screen()).startsWith("l:");
    }
    ASSERT_TRUE(live) << "no live page between the videos";
    const int livePage = feedIndex(client->screen());
    EXPECT_TRUE(client->waitNamed("previewVideo", 15000)) << "the live page does not preview";
    shot("live-page");
    if (client->screen().named("sideEnterLive")) {
        ASSERT_TRUE(client->clickNamed("sideEnterLive"));
    } else {
        ASSERT_TRUE(client->clickNamed("feedLiveTile"));
    }
    EXPECT_TRUE(client->waitNamed("room", 20000)) << "entering the live opens no room";
    shot("entered-live");

    // Leaving the live asks first; the feed comes back on the same page with the keys working again.
    ASSERT_TRUE(client->clickText("Fechar", 10000));
    ASSERT_TRUE(client->clickText("Sair", 10000)) << "no leave question";
    ASSERT_TRUE(until([](const Screen &s) { return !s.named("room") && s.named("feedStage"); }, 15000))
        << "the feed does not come back after the live";
    EXPECT_EQ(feedIndex(client->screen()), livePage);
    desktop.key("Down");
    EXPECT_TRUE(until([livePage](const Screen &s) { return feedIndex(s) == livePage + 1; }))
        << "the feed lost the keys after the live";
    QThread::msleep(600); // the move's end
    shot("back-from-live");

    // The other tab reloads with its own query and its own pages; the first tab comes back the same way.
    ASSERT_TRUE(client->clickNamed("feedPill_following", 10000)) << "no tab pill after the live";
    EXPECT_TRUE(until([this](const Screen &) {
        for (const QJsonValue &r : requests("GET", "/video/feed"))
            if (r["query"].toObject().value("tab").toString() == "following")
                return true;
        return false;
    }, 20000)) << "the following tab sends no query";
    EXPECT_TRUE(until([](const Screen &s) { return feedIndex(s) == 0 && (s.named("VideoPost") || s.named("feedEmpty")); },
                      20000))
        << "the following tab shows nothing";
    shot("following");
    ASSERT_TRUE(client->clickNamed("feedPill_foryou"));
    EXPECT_TRUE(until([](const Screen &s) { return feedIndex(s) == 0 && s.named("VideoPost"); }));

    // A phone-sized window: the header with the tabs, a drag moves the page, and clean mode hides the header.
    ASSERT_TRUE(desktop.resizeWindowsOf(client->pid(), QSize(460, 820)));
    ASSERT_TRUE(client->waitNamed("feedHeader", 10000)) << "a narrow window shows no phone header";
    ASSERT_TRUE(until([](const Screen &s) { return s.named("VideoPost").has_value(); }, 10000));
    shot("phone");
    const auto phone = client->screen().named("feedStage");
    ASSERT_TRUE(phone);
    const int before = feedIndex(client->screen());
    desktop.drag(phone->center() + QPoint(0, 150), phone->center() - QPoint(0, 200), 16);
    EXPECT_TRUE(until([before](const Screen &s) { return feedIndex(s) == before + 1; })) << "a drag does not move the feed";
    ASSERT_TRUE(client->clickNamed("videoHide", 10000)) << "no clean-mode button on the video page";
    EXPECT_TRUE(until([](const Screen &s) { return !s.named("feedHeader") && s.named("videoShowAll"); }))
        << "clean mode keeps the header";
    shot("phone-clean");
    ASSERT_TRUE(client->clickNamed("videoShowAll"));
    EXPECT_TRUE(client->waitNamed("feedHeader", 8000)) << "leaving clean mode does not bring the header back";

    // The phone's live page: its preview fills the page under the header.
    live = false;
    for (int i = 0; i < 12 && !live; ++i) {
        const auto st = client->screen().named("feedStage");
        if (!st)
            break;
        desktop.drag(st->center() + QPoint(0, 150), st->center() - QPoint(0, 200), 16);
        QThread::msleep(600);
        live = feedKey(client->screen()).startsWith("l:");
    }
    ASSERT_TRUE(live) << "no live page on the phone feed";
    EXPECT_TRUE(client->waitNamed("previewVideo", 15000)) << "the phone's live page does not preview";
    EXPECT_TRUE(client->screen().named("feedHeader")) << "the header is gone on a live page";
    shot("phone-live");
}

TEST_F(FeedWalk, PostAVideoThroughTheFileDialog)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    const QString clip = QDir(QStringLiteral(ZOMLY_SOURCE_DIR "/service/media/videos")).filePath("treino.mp4");
    ASSERT_TRUE(QFile::exists(clip)) << "run scripts/demo-videos";
    const QString profile = client->screen().named("tab3") ? "tab3" : "menu:action0";
    ASSERT_TRUE(client->clickNamed(profile));
    ASSERT_TRUE(client->waitNamed("Profile"));
    // The entry may lie below the fold of the profile.
    ASSERT_TRUE(scrollIntoView(desktop, *client, "myVideos", "Profile"));
    ASSERT_TRUE(client->clickNamed("myVideos"));
    ASSERT_TRUE(client->clickNamed("postVideo"));
    // The desktop's file dialog: the path typed into its name field.
    ASSERT_TRUE(until([](const Screen &s) { return s.named("fileNameEdit").has_value(); }, 15000)) << "no file dialog";
    QThread::msleep(400);
    desktop.type(clip);
    desktop.key("Return");
    ASSERT_TRUE(client->waitNamed("newVideoPublish", 15000)) << "no new-video page";
    ASSERT_TRUE(client->waitNamed("newVideoLength", 15000)) << "the preview never got its length";
    shot("new-video");
    // The new video, once the grid under the new-video page has reloaded: ana's two older ones and it, being
    // prepared (the stand-in converts it in 3 s; the grid asks again every 4 s while one is converting).
    const auto preparing = [](const Screen &s) {
        const QList<Control> tiles = s.ofClass("GridTile");
        int n = 0;
        for (const Control &t : tiles)
            n += t.text == u"Preparando...";
        return tiles.size() == 3 && n == 1 && !s.named("newVideoPublish");
    };
    ASSERT_TRUE(client->clickNamed("newVideoPublish"));
    // A small clip goes in a moment: the sending view may be gone by the next look.
    client->waitFor([&](const Screen &s) { return s.named("newVideoStatus") || preparing(s); }, 15000);
    shot("sending");
    EXPECT_TRUE(until(preparing, 30000)) << "the new video is not in \"Meus vídeos\" as being prepared";
    shot("preparing");
    // The file went to "/video/<id>/file", whole, with its content length.
    const auto uploads = [&] {
        QJsonArray out;
        for (const QJsonValue &r : requests("PUT", QString()))
            if (r["path"].toString().startsWith("/video/") && r["path"].toString().endsWith("/file"))
                out.append(r);
        return out;
    };
    const QJsonArray puts = uploads();
    ASSERT_GE(puts.size(), 1) << "no upload";
    EXPECT_EQ(puts.last()["size"].toInteger(), QFile(clip).size());
    ASSERT_TRUE(client->waitNamed("MyVideos", 10000));
    EXPECT_TRUE(until([](const Screen &s) {
        const QList<Control> tiles = s.ofClass("GridTile");
        return tiles.size() == 3 && !s.withText("Preparando...", "GridTile");
    }, 15000)) << "the new video never turns ready";
    shot("ready");
    EXPECT_GE(requests("GET", "/video/user/1").size(), 3) << "the grid loads, reloads after the upload and polls";
}

TEST_F(FeedWalk, StaffChangeAShortVideoLimit)
{
    ASSERT_TRUE(signIn(*client, "carla@zomly.test"));
    if (client->screen().named("tab3")) {
        ASSERT_TRUE(client->clickNamed("tab3"));
    }
    ASSERT_TRUE(client->clickText("Painel administrativo", 10000));
    // The limits are a tab of the panel's settings.
    ASSERT_TRUE(client->clickText("Configurações", 10000));
    ASSERT_TRUE(client->clickNamed("tab:videos", 10000));
    const auto field = client->waitNamed("videoParam_videoMaxSeconds", 15000);
    ASSERT_TRUE(field);
    desktop.click(field->center());
    desktop.key("ctrl+a");
    desktop.type("45");
    shot("settings");
    // The button sits below the fields: the page scrolls to it.
    desktop.wheel(field->center(), -10);
    ASSERT_TRUE(client->clickNamed("videoSettingsSave"));
    EXPECT_TRUE(client->waitText("Limites salvos!", 10000));
    const QJsonArray saved = requests("PUT", "/param");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first()["body"].toString().contains("\"videoMaxSeconds\":45"));
}

TEST_F(FeedWalk, AStreamerWithoutAPhotoIsAskedForOne)
{
    ASSERT_TRUE(signIn(*client, "mel@zomly.test"));
    ASSERT_TRUE(client->clickNamed("post"));
    ASSERT_TRUE(client->clickNamed("create:live", 10000));
    ASSERT_TRUE(client->waitNamed("askPhoto", 15000)) << "going live without a photo asks for none";
    EXPECT_TRUE(client->waitNamed("askPhotoAvatar", 2000));
    shot("ask-photo");
    // On a phone-sized window the dialog keeps its texts and buttons inside the window.
    ASSERT_TRUE(desktop.resizeWindowsOf(client->pid(), QSize(460, 820)));
    EXPECT_TRUE(until([](const Screen &s) {
        const auto dialog = s.named("askPhoto");
        const auto later = s.named("askPhotoLater");
        return dialog && later && dialog->shown.width() <= 460 && later->reachable;
    })) << "the photo dialog does not fit a narrow window";
    shot("ask-photo-narrow");
    ASSERT_TRUE(client->clickNamed("askPhotoLater"));
    EXPECT_TRUE(until([](const Screen &s) { return !s.named("askPhoto") && !s.named("StudioView"); }))
        << "refusing still opened the studio";
}

} // namespace e2e
