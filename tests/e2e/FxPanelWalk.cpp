// The effects sheet as a streamer uses it over the studio's preview: every page, the beauty slider
// dragged, compare held, presets bookmarked and searched, a page reset, the framing changed; and a viewer
// whose room is told about a filter and a sticker draws them over the live's picture.
#include "Walk.h"

#include <algorithm>
#include <cstdio>

#include <QDeadlineTimer>
#include <QImage>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// Mean red minus blue inside a box, every third column: above 0 for a warm picture.
double warmth(const QImage &img, const QRect &box)
{
    double sum = 0;
    int n = 0;
    for (int y = box.top(); y < box.bottom(); y += std::max(1, box.height() / 12))
        for (int x = box.left(); x < box.right(); x += 3) {
            const QColor c = img.pixelColor(x, y);
            sum += c.red() - c.blue();
            ++n;
        }
    return n ? sum / n : 0;
}

// How much of a box breaks the picture's vertical stripes: the share of points whose colour is far from the
// point of the same column at the reference row. The test camera's bars run top to bottom, also while they
// scroll, so only what is drawn over them (an emoji, the room's chrome) counts.
double offStripes(const QImage &img, const QRect &box, int referenceRow)
{
    int off = 0, n = 0;
    const int step = std::max(1, box.width() / 40);
    for (int y = box.top(); y <= box.bottom(); y += step)
        for (int x = box.left(); x <= box.right(); x += step) {
            if (!img.rect().contains(x, y) || !img.rect().contains(x, referenceRow))
                continue;
            const QColor a = img.pixelColor(x, y), b = img.pixelColor(x, referenceRow);
            off += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 90;
            ++n;
        }
    return n ? double(off) / n : 0;
}

// Points of a box in the brown of the dog's ears (from 9A6A45 to 6B4528): darker and less red than skin,
// green well above blue.
double earBrown(const QImage &img, const QRect &box)
{
    int hit = 0, n = 0;
    for (int y = box.top(); y < box.bottom(); y += 3)
        for (int x = box.left(); x < box.right(); x += 3) {
            const QColor c = img.pixelColor(x, y);
            const int rg = c.red() - c.green(), gb = c.green() - c.blue();
            hit += c.red() >= 85 && c.red() <= 175 && rg >= 28 && rg <= 62 && gb >= 22 && gb <= 50;
            ++n;
        }
    return n ? double(hit) / n : 0;
}

} // namespace

class FxPanelWalk : public Walk
{
protected:
    QRect previewBox()
    {
        const std::optional<Control> view = client->screen().named("StudioView");
        if (!view)
            return {};
        return QRect(view->shown.left() + view->shown.width() / 4, view->shown.top() + view->shown.height() / 6,
                     view->shown.width() / 2, view->shown.height() / 5);
    }
    // Waits until the preview's colour spread passes the test.
    double previewUntil(const std::function<bool(double)> &ok, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        double c = colourfulness(desktop.screenshot(), previewBox());
        while (!ok(c) && !deadline.hasExpired()) {
            QThread::msleep(300);
            c = colourfulness(desktop.screenshot(), previewBox());
        }
        return c;
    }
    // The last "live:fx" the studio shared.
    QJsonObject lastShared()
    {
        const QJsonArray events = realtimeEvents("live:fx");
        for (qsizetype i = events.size() - 1; i >= 0; --i) {
            const QJsonArray args = events[i]["args"].toArray();
            if (!args.isEmpty())
                return args.first().toObject();
        }
        return {};
    }
    bool sharedSoon(const std::function<bool(const QJsonObject &)> &ok, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (ok(lastShared()))
                return true;
            QThread::msleep(200);
        }
        return false;
    }
    bool hold(const QString &name, int ms)
    {
        const std::optional<Control> c = client->waitNamed(name, 10000);
        if (!c)
            return false;
        desktop.press(c->center());
        QThread::msleep(ms);
        return true;
    }
};

TEST_F(FxPanelWalk, EffectsSheetPagesAndAViewersStickers)
{
    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    ASSERT_TRUE(openStudio(*client)) << "no studio, or its start button never becomes ready";
    const QString title = QStringLiteral("Painel de efeitos");
    const std::optional<Control> titleField = client->waitNamed("titleField");
    ASSERT_TRUE(titleField);
    typeInto(*titleField, title);
    ASSERT_TRUE(client->clickNamed("startButton"));
    ASSERT_TRUE(client->waitNamed("endButton", 40000)) << "the studio never goes on air";
    const double bars = previewUntil([](double c) { return c > 50; });
    ASSERT_GT(bars, 50) << "the studio shows no colour bars";

    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->clickNamed("effectsButton"));
    ASSERT_TRUE(client->waitNamed("tab_effects", 10000)) << "the track is not processed, or no sheet";
    shot("presets");

    // Every page of a processed track.
    for (const char *tab : {"beauty", "makeup", "filters", "stickers", "camera", "effects"}) {
        ASSERT_TRUE(client->clickNamed(QStringLiteral("tab_") + tab)) << tab;
        ASSERT_TRUE(client->waitNamed(QStringLiteral("page_") + tab, 10000)) << tab;
        shot(QStringLiteral("page-") + tab);
    }

    // A long press bookmarks a preset without applying it; "Salvos" lists it.
    ASSERT_TRUE(hold("preset_morangoMel", 900));
    desktop.release();
    ASSERT_TRUE(client->clickNamed("fxSaved"));
    EXPECT_TRUE(client->waitNamed("preset_morangoMel", 5000)) << "the bookmarked preset is not among the saved";
    shot("saved");
    EXPECT_FALSE(client->screen().named("fxCompare")) << "the long press applied the preset";

    // Search by name, then close the search.
    ASSERT_TRUE(client->clickNamed("fxSearchButton"));
    ASSERT_TRUE(client->waitFor([](const Screen &s) {
        const auto f = s.named("fxSearch");
        return f && f->focus;
    }, 5000).ok) << "the search field does not take the focus";
    desktop.type("Sardinhas");
    EXPECT_TRUE(client->waitNamed("preset_sardinhas", 5000));
    shot("search");
    ASSERT_TRUE(client->clickNamed("fxSearchClose"));
    ASSERT_TRUE(client->waitNamed("fxSaved", 5000));

    // The beauty slider, dragged.
    ASSERT_TRUE(client->clickNamed("tab_beauty"));
    const std::optional<Control> slider = client->waitNamed("fxSlider", 5000);
    ASSERT_TRUE(slider);
    desktop.drag(QPoint(slider->shown.left() + 24, slider->center().y()), QPoint(slider->shown.left() + slider->shown.width() * 3 / 4, slider->center().y()));
    EXPECT_TRUE(client->waitNamed("fxCompare", 5000)) << "a beauty value turns the compare button on";
    shot("beauty-dragged");

    // Black and white reaches the preview; the viewers are told "none" because the video carries it.
    ASSERT_TRUE(client->clickNamed("tab_filters"));
    ASSERT_TRUE(client->clickNamed("filter_bw", 5000));
    const double grey = previewUntil([bars](double c) { return c < bars * 0.4; });
    EXPECT_LT(grey, bars * 0.4) << "the preview keeps its colours";
    EXPECT_TRUE(sharedSoon([](const QJsonObject &o) { return o["filter"].toString() == "none"; }));
    shot("filter-bw");

    // Holding compare shows the camera untouched; letting go brings the look back.
    ASSERT_TRUE(hold("fxCompare", 200));
    const double held = previewUntil([bars](double c) { return c > bars * 0.7; });
    shot("compare-held");
    desktop.release();
    EXPECT_GT(held, bars * 0.7) << "compare does not show the untouched camera";
    EXPECT_LT(previewUntil([bars](double c) { return c < bars * 0.4; }), bars * 0.4) << "the look did not come back";

    // Reset clears the filters page only.
    ASSERT_TRUE(client->clickNamed("fxReset"));
    EXPECT_GT(previewUntil([bars](double c) { return c > bars * 0.7; }), bars * 0.7) << "reset left the filter";
    EXPECT_TRUE(client->waitNamed("fxCompare", 5000)) << "reset on filters also cleared beauty";

    // Framing goes to the viewers as the fit.
    ASSERT_TRUE(client->clickNamed("tab_camera"));
    ASSERT_TRUE(client->clickNamed("fit_contain", 5000));
    EXPECT_TRUE(sharedSoon([](const QJsonObject &o) { return o["fit"].toString() == "contain"; }));
    shot("camera-contain");
    ASSERT_TRUE(client->clickNamed("fxReset"));
    EXPECT_TRUE(sharedSoon([](const QJsonObject &o) { return o["fit"].toString() == "cover"; }));
    const QString liveId = lastShared()["liveId"].toVariant().toString();
    ASSERT_FALSE(liveId.isEmpty());

    desktop.key("Escape");
    const Screen closed = client->waitFor([](const Screen &s) { return s.ok && !s.named("tab_effects"); }, 10000);
    ASSERT_TRUE(closed.ok && !closed.named("tab_effects")) << "the sheet stays open";
    shot("closed");

    // A viewer whose room hears of a warm filter and a crown on one face draws both.
    auto viewer = secondClient("viewer");
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->waitNamed("login", 30000));
    // Ana follows bruno in the demo's follow store; the picture is measured as a new viewer sees it.
    service.call("DELETE", "/user/2/follow", QJsonObject(), "demo-member-ana");
    ASSERT_TRUE(signIn(*viewer, "ana@zomly.test"));
    const std::optional<Control> rail = viewer->waitNamed("railLives");
    ASSERT_TRUE(rail);
    desktop.wheel(rail->center(), -5);
    ASSERT_TRUE(viewer->clickText(title)) << "the live is not on the rail";
    const std::optional<Control> video = viewer->waitNamed("hostVideo", 30000);
    ASSERT_TRUE(video);
    QThread::msleep(1500);
    const QRect inside = video->shown.adjusted(video->shown.width() / 6, video->shown.height() / 5, -video->shown.width() / 6,
                                               -video->shown.height() / 3);
    // The warmth over the whole width: the bars scroll round, so a full-width band holds the same colours
    // at any moment, while a part of it does not. Below the crown, above the chat.
    const QRect band(video->shown.left(), video->shown.top() + video->shown.height() / 2, video->shown.width(),
                     video->shown.height() / 12);
    const QImage plain = desktop.screenshot();
    const double before = warmth(plain, band);
    shot("viewer-plain");
    // A face in the middle of the picture: cover shows only the middle of a tall camera's picture in a wide
    // window, and a crown on a face higher up would sit above what the window shows.
    const QJsonObject fx{{"filter", "warm"}, {"sticker", "crown"}, {"fit", "cover"},
                         {"faces", QJsonArray{QJsonObject{{"x", 0.4}, {"y", 0.45}, {"w", 0.2}, {"h", 0.2}, {"roll", 0}}}}};
    service.control("POST", "room/emit", QJsonObject{{"liveId", liveId}, {"event", "live:fx"}, {"payload", fx}});
    EXPECT_TRUE(viewer->waitNamed("stickers", 10000)) << "no emoji layer over the viewer's video";
    // The crown's box, where the emoji must be drawn.
    const std::optional<Control> crown = viewer->waitNamed("s0", 10000);
    ASSERT_TRUE(crown) << "no emoji box over the viewer's video";
    // The look reaches the viewer with the next frames; a loaded machine may take a few seconds.
    QDeadlineTimer warm(8000);
    do
        QThread::msleep(200);
    while (warmth(desktop.screenshot(), band) <= before + 5 && !warm.hasExpired());
    const QRect box = crown->shown;
    // The reference row: just below the box, still inside the bars' part of the picture.
    const int reference = std::min(box.bottom() + 8, video->shown.bottom() - 1);
    const QImage crowned = shot("viewer-warm-crown");
    const double after = warmth(crowned, band);
    EXPECT_GT(after, before + 5) << "the viewer's picture did not turn warm";
    const double bare = offStripes(plain, box, reference);
    const double drawn = offStripes(crowned, box, reference);
    EXPECT_GT(drawn, bare + 0.15) << "no emoji drawn in its box " << box.x() << "," << box.y() << " " << box.width()
                                  << "x" << box.height() << ": " << bare << " -> " << drawn;
    // It sits where the face's top is: centred on the face, above the middle of the picture.
    EXPECT_NEAR(box.center().x(), video->shown.center().x(), video->shown.width() * 0.05);
    EXPECT_LT(box.center().y(), video->shown.center().y());

    // A state whose faces are not a list is refused: the room keeps its warm picture and the crown.
    QJsonObject broken = fx;
    broken["faces"] = QJsonObject();
    broken["filter"] = "bw";
    service.control("POST", "room/emit", QJsonObject{{"liveId", liveId}, {"event", "live:fx"}, {"payload", broken}});
    QThread::msleep(800);
    const QImage refused = shot("viewer-after-refused");
    const std::optional<Control> kept = viewer->screen().named("s0");
    EXPECT_TRUE(kept && kept->shown == box) << "the refused state moved or removed the emoji";
    EXPECT_GT(offStripes(refused, box, reference), bare + 0.15) << "the refused state removed the emoji";
    // The refused state asked for black and white; the bars keep their colours (their warmth depends on
    // which bars have scrolled into the box, so it is not compared across pictures).
    EXPECT_GT(colourfulness(refused, inside), 50) << "the refused state changed the filter";

    // Without the sticker the box goes. (The bars in its place are only logged: the demo's gift animations
    // cross the middle of the room at random moments.)
    QJsonObject plainAgain = fx;
    plainAgain["sticker"] = "none";
    service.control("POST", "room/emit", QJsonObject{{"liveId", liveId}, {"event", "live:fx"}, {"payload", plainAgain}});
    const Screen unstuck = viewer->waitFor([](const Screen &s) { return s.ok && !s.named("s0"); }, 10000);
    EXPECT_TRUE(unstuck.ok && !unstuck.named("s0")) << "the emoji stays without a sticker";
    QThread::msleep(800);
    const QImage gone = shot("viewer-no-sticker");
    std::printf("emoji box off the stripes: plain %.3f, crown %.3f, refused %.3f, no sticker %.3f\n", bare, drawn,
                offStripes(refused, box, reference), offStripes(gone, box, reference));
    viewer->close();
}

// The effects plug-in finds the portrait camera's face and draws the dog's ears and nose on it in the
// studio's own picture; the viewers are told "none", since the video carries the sticker.
TEST_F(FxPanelWalk, DogStickerOnTheCamerasFace)
{
    client->close();
    QProcessEnvironment portrait;
    portrait.insert("ZOMLY_TEST_CAMERA", "portrait");
    ASSERT_TRUE(client->start(service.baseUrl(), portrait)) << "the program does not start";
    ASSERT_TRUE(client->waitNamed("login", 30000));
    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    ASSERT_TRUE(openStudio(*client)) << "no studio, or its start button never becomes ready";
    const std::optional<Control> titleField = client->waitNamed("titleField");
    ASSERT_TRUE(titleField);
    typeInto(*titleField, QStringLiteral("Orelhas de cachorro"));
    ASSERT_TRUE(client->clickNamed("startButton"));
    ASSERT_TRUE(client->waitNamed("endButton", 40000)) << "the studio never goes on air";
    const std::optional<Control> view = client->waitNamed("StudioView");
    ASSERT_TRUE(view);
    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->clickNamed("effectsButton"));
    // The whole picture: cover shows only the middle of the tall camera's picture in a wide window.
    ASSERT_TRUE(client->clickNamed("tab_camera", 10000)) << "the track is not processed, or no sheet";
    ASSERT_TRUE(client->clickNamed("fit_contain", 5000));
    ASSERT_TRUE(sharedSoon([](const QJsonObject &o) { return o["fit"].toString() == "contain"; }));
    // The upper part of the picture, where the head is; the sheet covers the rest.
    const int pictureWidth = view->shown.height() * 9 / 16;
    const QRect head(view->shown.center().x() - pictureWidth / 2, view->shown.top() + view->shown.height() / 20, pictureWidth,
                     view->shown.height() / 2);
    QThread::msleep(1500);
    const double plainBrown = earBrown(shot("portrait-contain"), head);
    ASSERT_TRUE(client->clickNamed("tab_stickers", 5000));
    ASSERT_TRUE(client->waitNamed("page_stickers", 10000));
    // The row scrolls sideways: bring the tile in when it is out of sight.
    for (int i = 0; i < 6; ++i) {
        const std::optional<Control> dog = client->screen().named("item_dog");
        if (dog && dog->reachable && dog->shown == dog->full)
            break;
        const std::optional<Control> row = client->screen().named("row_stickers");
        ASSERT_TRUE(row);
        desktop.wheel(row->center(), -2);
        QThread::msleep(300);
    }
    ASSERT_TRUE(client->clickNamed("item_dog", 5000));
    // The plug-in finds the face within a few seconds of the sprites arriving.
    QDeadlineTimer deadline(30000);
    double brown = earBrown(desktop.screenshot(), head);
    while (brown < plainBrown + 0.04 && !deadline.hasExpired()) {
        QThread::msleep(400);
        brown = earBrown(desktop.screenshot(), head);
    }
    shot("dog");
    EXPECT_GT(brown, plainBrown + 0.04) << "no dog's ears on the face: " << plainBrown << " -> " << brown;
    EXPECT_TRUE(sharedSoon([](const QJsonObject &o) { return o["sticker"].toString() == "none" && o["filter"].toString() == "none"; }))
        << "the viewers were told to draw the sticker again";
    desktop.key("Escape");
    const Screen closed = client->waitFor([](const Screen &s) { return s.ok && !s.named("tab_effects"); }, 10000);
    ASSERT_TRUE(closed.ok && !closed.named("tab_effects")) << "the sheet stays open";
    QThread::msleep(1500);
    shot("dog-sheet-closed");
}

} // namespace e2e
