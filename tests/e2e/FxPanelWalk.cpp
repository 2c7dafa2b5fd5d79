// The effects sheet as a streamer uses it over the studio's preview: every page, the beauty slider
// dragged, compare held, presets bookmarked and searched, a page reset, the framing changed; and a viewer
// whose room is told about a filter and a sticker draws them over the live's picture.
#include "Walk.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QImage>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// Mean red minus blue inside a box: above 0 for a warm picture.
double warmth(const QImage &img, const QRect &box)
{
    double sum = 0;
    int n = 0;
    for (int y = box.top(); y < box.bottom(); y += std::max(1, box.height() / 12))
        for (int x = box.left(); x < box.right(); x += std::max(1, box.width() / 12)) {
            const QColor c = img.pixelColor(x, y);
            sum += c.red() - c.blue();
            ++n;
        }
    return n ? sum / n : 0;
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
    const double before = warmth(desktop.screenshot(), inside);
    shot("viewer-plain");
    const QJsonObject fx{{"filter", "warm"}, {"sticker", "crown"}, {"fit", "cover"},
                         {"faces", QJsonArray{QJsonObject{{"x", 0.35}, {"y", 0.3}, {"w", 0.3}, {"h", 0.35}, {"roll", 0}}}}};
    service.control("POST", "room/emit", QJsonObject{{"liveId", liveId}, {"event", "live:fx"}, {"payload", fx}});
    EXPECT_TRUE(viewer->waitNamed("stickers", 10000)) << "no emoji over the viewer's video";
    QThread::msleep(800);
    const double after = warmth(desktop.screenshot(), inside);
    shot("viewer-warm-crown");
    EXPECT_GT(after, before + 5) << "the viewer's picture did not turn warm";

    // A state whose faces are not a list is refused: the room keeps what it drew.
    QJsonObject broken = fx;
    broken["faces"] = QJsonObject();
    broken["filter"] = "bw";
    service.control("POST", "room/emit", QJsonObject{{"liveId", liveId}, {"event", "live:fx"}, {"payload", broken}});
    QThread::msleep(800);
    EXPECT_TRUE(viewer->screen().named("stickers")) << "the refused state removed the emoji";
    shot("viewer-after-refused");
    viewer->close();
}

} // namespace e2e
