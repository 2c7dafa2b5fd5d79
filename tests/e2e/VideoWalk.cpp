// A member's own videos in the real window: the grid, the viewer playing, likes, the controls on hover, the
// seek bar, zoom, the keys, a comment, a caption edit and a deletion that reloads the grid.
#include "Walk.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>

namespace e2e {

namespace {
int count(const QJsonArray &a) { return int(a.size()); }

// Whether the picture moved between two frames. The pixels that changed are weighed against the lit ones, not
// the whole box: a small bright shape moving on black changes little of the box but most of what is lit.
bool moved(const QImage &a, const QImage &b, const QRect &box)
{
    const double lit = std::max(litShare(a, box), litShare(b, box));
    return lit > 0.001 && changedShare(a, b, box) > 0.25 * lit;
}
} // namespace

class VideoWalk : public Walk
{
protected:
    bool until(const std::function<bool(const Screen &)> &pred, int ms = 8000)
    {
        const Screen s = client->waitFor(pred, ms);
        return s.ok && pred(s);
    }
    bool gone(const QString &name, int ms = 5000)
    {
        return until([name](const Screen &s) { return !s.named(name); }, ms);
    }
    bool calls(const QString &method, const QString &path, int n, int ms = 8000)
    {
        return until([&](const Screen &) { return count(requests(method, path)) >= n; }, ms);
    }
};

TEST_F(VideoWalk, OwnVideosGridViewerAndKeys)
{
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    // The profile: the last tab on a narrow window, "Perfil" in the rail's menu on a wide one.
    const QString profile = client->screen().named("tab3") ? "tab3" : "menu:action0";
    ASSERT_TRUE(client->clickNamed(profile)) << "no way to the profile";
    ASSERT_TRUE(client->waitNamed("Profile"));
    // The entry may lie below the fold of the profile.
    ASSERT_TRUE(scrollIntoView(desktop, *client, "myVideos", "Profile"));
    ASSERT_TRUE(client->clickNamed("myVideos")) << "no \"Meus vídeos\" on the profile";
    ASSERT_TRUE(client->waitNamed("MyVideos"));
    ASSERT_TRUE(client->waitNamed("gridTile", 15000)) << "the own grid shows no video";
    shot("my-videos");
    const int gridLoads = count(requests("GET", "/video/user/1"));
    EXPECT_GE(gridLoads, 1);

    // The newest own video opens in the viewer and its frames change.
    ASSERT_TRUE(client->clickNamed("gridTile"));
    std::optional<Control> surface = client->waitNamed("videoSurface", 15000);
    ASSERT_TRUE(surface) << "no viewer";
    ASSERT_TRUE(client->waitNamed("videoProgress", 20000)) << "the video never became ready";
    const QImage a = shot("playing");
    // Inside the rounded corners and above the name, caption and control bar, which fade on their own.
    const QRect picture = surface->shown.adjusted(4, 4, -4, -110);
    bool moving = false;
    for (int i = 0; i < 6 && !moving; ++i) {
        QThread::msleep(400);
        moving = moved(a, desktop.screenshot(), picture);
    }
    shot("playing-later");
    EXPECT_TRUE(moving) << "the picture does not move";
    EXPECT_TRUE(calls("POST", "/video/301/view", 1, 20000));

    // A double click likes it.
    desktop.doubleClick(surface->center());
    calls("POST", "/video/301/like", 1, 8000);
    EXPECT_EQ(count(requests("POST", "/video/301/like")), 1) << "a double click does not like";
    shot("liked");

    // Hovering shows the control bar; dragging its seek bar moves the video.
    desktop.moveTo(surface->center() + QPoint(0, 40));
    std::optional<Control> seek = client->waitNamed("videoSeekBar", 8000);
    ASSERT_TRUE(seek) << "no controls on hover";
    shot("controls");
    const QPoint from(seek->shown.left() + 6, seek->shown.center().y());
    const QPoint to(seek->shown.left() + seek->shown.width() * 3 / 4, seek->shown.center().y());
    desktop.drag(from, to);
    shot("seeked");

    // Control and the wheel zoom in; "0" resets.
    desktop.wheelHolding("ctrl", surface->center(), 3);
    EXPECT_TRUE(client->waitNamed("zoomChip", 8000)) << "Ctrl + wheel does not zoom";
    shot("zoomed");
    desktop.key("0");
    EXPECT_TRUE(gone("zoomChip"));

    // Keys.
    desktop.moveTo(surface->shown.topLeft() - QPoint(30, 0)); // off the card
    desktop.type(" ");
    EXPECT_TRUE(until([](const Screen &s) {
        const auto b = s.named("videoPlayPause");
        return b && b->text.startsWith("Continuar");
    })) << "Space does not pause";
    shot("paused");
    desktop.type(" ");
    EXPECT_TRUE(until([](const Screen &s) {
        const auto b = s.named("videoPlayPause");
        return !b || b->text.startsWith("Pausar");
    })) << "Space does not play again";
    desktop.key("Right");
    EXPECT_TRUE(client->waitText("+5 s", 3000)) << "no flash for a step forward";
    desktop.key("greater");
    EXPECT_TRUE(client->waitNamed("speedChip", 5000)) << "\">\" does not change the speed";
    shot("faster");
    desktop.key("less");
    EXPECT_TRUE(gone("speedChip"));
    desktop.key("z");
    EXPECT_TRUE(client->waitNamed("zoomChip", 5000));
    desktop.key("z");
    desktop.key("f");
    EXPECT_TRUE(gone("videoActions")) << "\"f\" does not enter theater";
    shot("theater");
    desktop.key("f");
    EXPECT_TRUE(client->waitNamed("videoActions", 5000));
    desktop.key("m");
    EXPECT_TRUE(until([](const Screen &s) {
        const auto m = s.named("wideMute");
        return m && m->text.contains("Ligar o som");
    })) << "\"m\" does not mute";
    desktop.key("m");
    desktop.key("l");
    calls("DELETE", "/video/301/like", 1, 8000);
    EXPECT_EQ(count(requests("DELETE", "/video/301/like")), 1) << "\"l\" does not unlike";

    // "c" opens the comments; a comment goes out.
    desktop.key("c");
    ASSERT_TRUE(client->waitNamed("Comments", 8000)) << "\"c\" opens no comments";
    std::optional<Control> field;
    until([&](const Screen &s) {
        const QList<Control> edits = s.ofClass("SafeTextEdit");
        if (!edits.isEmpty())
            field = edits.first();
        return field.has_value();
    });
    ASSERT_TRUE(field) << "no comment input";
    desktop.click(field->center());
    desktop.type("Que bolo lindo");
    desktop.key("Return");
    calls("POST", "/video/301/comments", 1, 8000);
    EXPECT_EQ(count(requests("POST", "/video/301/comments")), 1);
    shot("commented");
    desktop.key("Escape");
    ASSERT_TRUE(gone("Comments"));

    // The caption, edited from the options menu.
    ASSERT_TRUE(client->clickNamed("wideMore"));
    ASSERT_TRUE(client->clickText("Editar legenda", 8000));
    std::optional<Control> caption = client->waitNamed("captionField", 8000);
    ASSERT_TRUE(caption);
    desktop.click(caption->center());
    desktop.key("ctrl+a");
    desktop.type("Bolo de cenoura");
    shot("caption-dialog");
    ASSERT_TRUE(client->clickNamed("save"));
    calls("PUT", "/video/301", 1, 8000);
    const QJsonArray puts = requests("PUT", "/video/301");
    ASSERT_EQ(count(puts), 1);
    EXPECT_EQ(QJsonDocument::fromJson(puts[0].toObject()["body"].toString().toUtf8()).object()["caption"].toString(),
              "Bolo de cenoura");
    EXPECT_TRUE(client->waitText("Bolo de cenoura", 5000));

    // Deleting it: confirmed, the viewer moves on, and the grid loads again when the viewer closes.
    ASSERT_TRUE(client->clickNamed("wideMore"));
    ASSERT_TRUE(client->clickText("Apagar vídeo", 8000));
    ASSERT_TRUE(client->clickNamed("ok", 8000));
    calls("DELETE", "/video/301", 1, 8000);
    EXPECT_EQ(count(requests("DELETE", "/video/301")), 1);
    EXPECT_TRUE(client->waitText("Vídeo apagado.", 5000));
    shot("deleted");
    EXPECT_TRUE(calls("GET", "/video/user/1", gridLoads + 1))
        << "the grid does not reload after the deletion";
    ASSERT_TRUE(client->clickNamed("viewerBack", 8000));
    ASSERT_TRUE(client->waitNamed("MyVideos", 8000));
    shot("grid-after-delete");
}

// Another member's grid, reached the way a member has now: the avatar of a comment on one's own video.
TEST_F(VideoWalk, AStreamersGridFromACommentAuthor)
{
    const QJsonValue said = service.call("POST", "/video/301/comments", QJsonObject{{"text", "Que delícia!"}},
                                         "demo-streamer-luna");
    ASSERT_TRUE(said.isObject() && said["comment"].isObject());
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    const QString profile = client->screen().named("tab3") ? "tab3" : "menu:action0";
    ASSERT_TRUE(client->clickNamed(profile));
    ASSERT_TRUE(client->waitNamed("Profile"));
    // The entry may lie below the fold of the profile.
    ASSERT_TRUE(scrollIntoView(desktop, *client, "myVideos", "Profile"));
    ASSERT_TRUE(client->clickNamed("myVideos"));
    ASSERT_TRUE(client->clickNamed("gridTile", 15000));
    ASSERT_TRUE(client->waitNamed("videoSurface", 15000));
    desktop.key("c");
    const std::optional<Control> sheet = client->waitNamed("Comments", 8000);
    ASSERT_TRUE(sheet) << "\"c\" opens no comments";
    ASSERT_TRUE(client->waitText("Que delícia!", 8000)) << "luna's comment is not listed";
    std::optional<Control> avatar;
    until([&](const Screen &s) {
        for (const Control &c : s.ofClass("LiveAvatar"))
            if (sheet->shown.contains(c.shown) && c.reachable)
                avatar = c;
        return avatar.has_value();
    });
    ASSERT_TRUE(avatar) << "no author avatar in the comments";
    shot("comment-by-luna");
    desktop.click(avatar->center());
    ASSERT_TRUE(client->waitNamed("UserProfile", 8000)) << "the author's avatar opens no profile";
    ASSERT_TRUE(calls("GET", "/video/user/5", 1)) << "luna's grid is never asked for";
    ASSERT_TRUE(client->waitNamed("gridTile", 15000)) << "luna's grid shows no video";
    EXPECT_TRUE(until([](const Screen &s) {
        const auto total = s.named("videoGridTotal");
        return total && total->text == "25";
    })) << "luna's grid does not count her 25 videos";
    shot("lunas-grid");
    ASSERT_TRUE(client->clickNamed("gridTile"));
    // Ready shows the progress line, or the control bar while the pointer is on the card.
    EXPECT_TRUE(until([](const Screen &s) { return s.named("videoProgress") || s.named("videoSeekBar"); }, 20000))
        << "luna's video never became ready";
    shot("lunas-video");
    EXPECT_TRUE(client->clickNamed("viewerBack", 8000));
    EXPECT_TRUE(client->waitNamed("UserProfile", 8000));
}

} // namespace e2e
