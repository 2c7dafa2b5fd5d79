// The camera look kept between lives: a streamer goes live, picks a colour filter in the effects sheet,
// closes it and quits; started again, the next live carries the same filter.
#include "Walk.h"

#include <QDeadlineTimer>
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

    // The effects sheet: the filter goes to the room as an id, since no plug-in processes the test camera.
    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->clickNamed("effectsButton"));
    ASSERT_TRUE(client->waitNamed("filter_warm", 10000)) << "no effects sheet";
    shot("effects-sheet");
    ASSERT_TRUE(client->clickNamed("filter_warm"));
    EXPECT_TRUE(filtersShared("warm")) << qPrintable(sharedFilters(realtimeEvents("live:fx")).join(','));
    shot("warm-chosen");
    desktop.key("Escape");
    const Screen closed = client->waitFor([](const Screen &s) { return s.ok && !s.named("filter_warm"); }, 10000);
    ASSERT_TRUE(closed.ok && !closed.named("filter_warm")) << "the sheet stays open";
    shot("sheet-closed");

    // Quit as a member would, and start again: the session and the look come back.
    client->close();
    ASSERT_FALSE(client->running());
    service.control("DELETE", "realtime/log");
    ASSERT_TRUE(client->start(service.baseUrl())) << "the program does not start again";
    ASSERT_TRUE(client->waitNamed("Home", 30000)) << "the session did not come back";
    ASSERT_TRUE(goLive()) << "the second live never goes on air";
    EXPECT_TRUE(filtersShared("warm")) << "the next live lost the filter: "
                                       << qPrintable(sharedFilters(realtimeEvents("live:fx")).join(','));
    shot("next-live");
    ASSERT_TRUE(client->clickNamed("effectsButton"));
    ASSERT_TRUE(client->waitNamed("filter_warm", 10000));
    shot("next-live-effects");
}

} // namespace e2e
