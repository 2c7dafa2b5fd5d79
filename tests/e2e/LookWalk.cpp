// The camera look kept between lives: a streamer goes live, picks a colour filter in the effects sheet,
// closes it and quits; started again, the next live carries the same filter. And the look drawn into the
// video by the effects plug-in, as a viewer sees it.
#include "Walk.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QImage>
#include <QJsonObject>
#include <QThread>

namespace e2e {

namespace {

// The filters the studio shared on the realtime socket, in order.
QStringList sharedFilters(const QJsonArray &events)
{
    QStringList out;
    for (const QJsonValue &e : events)
        for (const QJsonValue &a : e["args"].toArray())
            out << a["filter"].toString();
    return out;
}

} // namespace

class LookWalk : public Walk
{
protected:
    // From the home shell to a studio on air with the test camera.
    bool goLive()
    {
        if (!client->clickNamed("post") || !client->clickNamed("create:live", 10000))
            return false;
        if (!client->waitNamed("StudioView", 20000))
            return false;
        const Screen ready = client->waitFor([](const Screen &s) {
            const auto b = s.named("startButton");
            return b && b->enabled;
        }, 30000);
        if (!ready.named("startButton") || !client->clickNamed("startButton"))
            return false;
        return client->waitNamed("endButton", 40000).has_value();
    }

    bool filtersShared(const QString &filter, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const QStringList sent = sharedFilters(realtimeEvents("live:fx"));
            if (!sent.isEmpty() && sent.last() == filter)
                return true;
            QThread::msleep(250);
        }
        return false;
    }
};

TEST_F(LookWalk, LookKeptBetweenLives)
{
    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    ASSERT_TRUE(goLive()) << "the studio never goes on air";
    shot("on-air");
    const auto previewColour = [&] {
        const std::optional<Control> view = client->screen().named("StudioView");
        if (!view)
            return -1.0;
        const QRect middle(view->shown.left() + view->shown.width() / 4, view->shown.top() + view->shown.height() / 5,
                           view->shown.width() / 2, view->shown.height() / 4);
        return colourfulness(desktop.screenshot(), middle);
    };
    const double bars = previewColour();
    EXPECT_GT(bars, 50) << "the studio shows no colour bars";

    // The effects sheet: the plug-in draws the filter into the camera's picture, so the room is told "none".
    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->clickNamed("effectsButton"));
    ASSERT_TRUE(client->clickNamed("tab_filters", 10000)) << "no effects sheet";
    ASSERT_TRUE(client->waitNamed("filter_bw", 10000)) << "no filters page";
    shot("effects-sheet");
    ASSERT_TRUE(client->clickNamed("filter_bw"));
    EXPECT_TRUE(filtersShared("none")) << qPrintable(sharedFilters(realtimeEvents("live:fx")).join(','));
    shot("bw-chosen");
    desktop.key("Escape");
    const Screen closed = client->waitFor([](const Screen &s) { return s.ok && !s.named("filter_bw"); }, 10000);
    ASSERT_TRUE(closed.ok && !closed.named("filter_bw")) << "the sheet stays open";
    shot("sheet-closed");

    // Quit as a member would, and start again: the session and the look come back.
    client->close();
    ASSERT_FALSE(client->running());
    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->start(service.baseUrl())) << "the program does not start again";
    ASSERT_TRUE(client->waitNamed("Home", 30000)) << "the session did not come back";
    ASSERT_TRUE(goLive()) << "the second live never goes on air";
    EXPECT_TRUE(filtersShared("none")) << qPrintable(sharedFilters(realtimeEvents("live:fx")).join(','));
    // The kept look is in the studio's own picture: greyed where the camera gives colour bars (the
    // filter's default amount leaves a fifth of the colour).
    QDeadlineTimer deadline(20000);
    double colour = previewColour();
    while ((colour < 0 || colour >= bars * 0.4) && !deadline.hasExpired()) {
        QThread::msleep(400);
        colour = previewColour();
    }
    shot("next-live");
    EXPECT_GE(colour, 0);
    EXPECT_LT(colour, bars * 0.4) << "the next live lost the filter";
    ASSERT_TRUE(client->clickNamed("effectsButton"));
    ASSERT_TRUE(client->clickNamed("tab_filters", 10000));
    ASSERT_TRUE(client->waitNamed("filter_bw", 10000));
    shot("next-live-effects");
}

// With the effects plug-in on the camera track the look is drawn into the video itself: a viewer in a
// second window sees it turn grey, and the studio shares no filter for viewers to draw.
TEST_F(LookWalk, LookDrawnIntoTheVideo)
{
    ASSERT_TRUE(signIn(*client, "bruno@zomly.test"));
    const std::optional<Control> studio = openStudio(*client);
    ASSERT_TRUE(studio) << "no studio, or its start button never becomes ready";
    const QString title = QStringLiteral("Efeitos no video");
    const std::optional<Control> titleField = client->waitNamed("titleField");
    ASSERT_TRUE(titleField);
    typeInto(*titleField, title);
    ASSERT_TRUE(client->clickNamed("startButton"));
    ASSERT_TRUE(client->waitNamed("endButton", 40000)) << "the studio never goes on air";
    shot("on-air");

    auto viewer = secondClient("viewer");
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->waitNamed("login", 30000));
    ASSERT_TRUE(signIn(*viewer, "ana@zomly.test"));
    const std::optional<Control> rail = viewer->waitNamed("railLives");
    ASSERT_TRUE(rail);
    desktop.wheel(rail->center(), -5);
    ASSERT_TRUE(viewer->clickText(title)) << "the new live is not on the rail";
    ASSERT_TRUE(viewer->waitNamed("hostVideo", 30000));
    const auto videoColour = [&] {
        const std::optional<Control> v = viewer->screen().named("hostVideo");
        if (!v)
            return -1.0;
        return colourfulness(desktop.screenshot(), v->shown.adjusted(v->shown.width() / 6, v->shown.height() / 5,
                                                                     -v->shown.width() / 6, -v->shown.height() / 3));
    };
    const auto waitColour = [&](auto pred) {
        QDeadlineTimer deadline(30000);
        double c = videoColour();
        while (!pred(c) && !deadline.hasExpired()) {
            QThread::msleep(400);
            c = videoColour();
        }
        return c;
    };
    const double bars = waitColour([](double c) { return c > 50; });
    shot("viewer-colour-bars");
    EXPECT_GT(bars, 50) << "the viewer sees no colour bars";

    // Back in the studio: "Preto e branco" from the effects sheet.
    ASSERT_TRUE(desktop.raiseWindowsOf(client->pid()));
    ASSERT_TRUE(client->waitActive(10000));
    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->clickNamed("effectsButton"));
    ASSERT_TRUE(client->clickNamed("tab_filters", 10000)) << "no effects sheet";
    ASSERT_TRUE(client->waitNamed("filter_bw", 10000)) << "no filters page";
    ASSERT_TRUE(client->clickNamed("filter_bw"));
    EXPECT_TRUE(filtersShared("none")) << "the studio shares the filter although the video carries it: "
                                       << qPrintable(sharedFilters(realtimeEvents("live:fx")).join(','));
    shot("studio-bw");
    desktop.key("Escape");
    client->waitFor([](const Screen &s) { return s.ok && !s.named("filter_bw"); }, 10000);
    shot("studio-preview-bw");

    ASSERT_TRUE(desktop.raiseWindowsOf(viewer->pid()));
    // The filter's default amount leaves a fifth of the colour.
    const double grey = waitColour([bars](double c) { return c >= 0 && c < bars * 0.4; });
    shot("viewer-grey");
    EXPECT_GE(grey, 0);
    EXPECT_LT(grey, bars * 0.4) << "the viewer's video keeps its colours";

    viewer->close();
}

} // namespace e2e
