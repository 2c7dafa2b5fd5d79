// What a room draws again when a realtime event changes one piece of it: a busy battle changes its scores many
// times a second, and a repaint of the whole room costs a frame.
#include "activity/live/LiveRoom.h"
#include "activity/live/LiveRoomView.h"
#include "util/Api.h"
#include "util/Session.h"

#include "support/RoomPayloads.h"

#include <QApplication>
#include <QPaintEvent>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The widgets that received a paint event while it listened.
struct PaintLog : QObject
{
    QSet<QString> painted;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !o->objectName().isEmpty())
            painted.insert(o->objectName());
        return false;
    }
};

QJsonObject battleWithScores(double own, double other)
{
    QJsonObject payload;
    for (const auto &[event, good] : roompayloads::wellFormed())
        if (event == QLatin1String("live:battle"))
            payload = good;
    QJsonObject battle = payload.value("battle").toObject();
    QJsonArray members = battle.value("members").toArray();
    QJsonObject first = members.at(0).toObject(), second = members.at(1).toObject();
    first["score"] = own;
    second["score"] = other;
    members = {first, second};
    battle["members"] = members;
    battle["teams"] = QJsonArray{QJsonObject{{"team", 0}, {"score", own}}, QJsonObject{{"team", 1}, {"score", other}}};
    payload["battle"] = battle;
    return payload;
}

} // namespace

TEST(RoomRepaint, AScoreChangeDrawsTheStageAloneAgain)
{
    Api::setEndpoint(QUrl("http://127.0.0.1:9/"));
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
    roompayloads::StillRoom r;
    r.fresh();
    ASSERT_TRUE(r.room->handle("live:battle", battleWithScores(120, 80)));
    r.room->view()->applyNow();
    QApplication::processEvents();

    PaintLog log;
    qApp->installEventFilter(&log);
    ASSERT_TRUE(r.room->handle("live:battle", battleWithScores(150, 80)));
    r.room->view()->applyNow();
    QApplication::processEvents();
    qApp->removeEventFilter(&log);

    // The fresh stage takes the old one's place: no layer of the room is raised again, and it is never shown
    // at the corner, over the top bar.
    EXPECT_TRUE(log.painted.contains("battleStage"));
    for (const char *elsewhere : {"streamerPill", "viewersPill", "rankingPill", "chatList", "chatInput"})
        EXPECT_FALSE(log.painted.contains(elsewhere)) << elsewhere;
    r.root.reset();
    Session::instance().user.reset();
}
