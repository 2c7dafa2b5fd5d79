// Screenshots of the room for a person to look at: written only when ZOMLY_SHOTS names a folder.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveRoom.h"
#include "activity/live/LiveRoomView.h"
#include "component/LiveParts/LiveChat.h"
#include "util/Session.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The id is a number here while the events below carry "9001" as a string; the room has to take
// them as the same live.
QJsonObject liveRecord()
{
    return QJsonObject{{"id", 9001}, {"status", "LIVE"}, {"title", "Voz e violão até meia-noite"}, {"viewers", 342},
                       {"streamer", QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}, {"username", "bruno"}}}};
}

// The author's id is made from the message's id, "c1" giving "c1u", so different messages come
// from different people.
QJsonObject chat(const QString &id, const QString &nick, const QString &text, int level = 0)
{
    return QJsonObject{{"liveId", "9001"}, {"id", id}, {"type", "chat"}, {"text", text},
                       {"user", QJsonObject{{"id", id + "u"}, {"nickname", nick}, {"level", level}}}};
}

// A room in a window of a given size, either as a preview or entered. The user is signed in before
// the room is built and signed out before the window is destroyed.
struct Shot
{
    RootHost root{false};
    LiveRoom *room;
    Shot(QSize size, bool preview)
    {
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
        root.resize(size);
        LiveRoomParams p;
        p.live = liveRecord();
        p.active = false;
        p.preview = preview;
        p.onClose = [] {};
        room = new LiveRoom(p);
        root.navigator()->push(room);
        root.show();
        // Runs the event loop briefly so that the window is shown and laid out before a test feeds
        // events or takes a picture.
        QTest::qWait(30);
    }
    ~Shot() { Session::instance().user.reset(); }
    // The assertion sits in a void method, so a picture that cannot be written marks the test as
    // failed and leaves save(), but the test goes on to the next one.
    void save(const QString &name)
    {
        room->view()->applyNow();
        QTest::qWait(30);
        const QString dir = qEnvironmentVariable("ZOMLY_SHOTS");
        QDir().mkpath(dir);
        ASSERT_TRUE(root.grab().save(dir + "/" + name + ".png"));
    }
};

} // namespace

TEST(RoomShots, PreviewEnteredAndEnded)
{
    if (qEnvironmentVariableIsEmpty("ZOMLY_SHOTS"))
        GTEST_SKIP() << "set ZOMLY_SHOTS to a folder to write the screenshots";
    // Each size gives three pictures, preview, entered and ended, so a full run writes six files.
    for (const auto &[size, tag] : {std::pair{QSize(1280, 720), QString("wide")}, std::pair{QSize(360, 740), QString("narrow")}}) {
        {
            Shot s(size, true);
            s.save("preview-" + tag);
        }
        {
            // One room serves both pictures. The entered one has to be saved before onEnded(), as
            // the room then changes to its ended state with the same chat and likes behind it.
            Shot s(size, false);
            s.room->onChat(chat("c1", "Marina", "Boa noite, Bruno! 🎶"));
            s.room->onChat(chat("c2", "Pedro", "Toca aquela do último show", 36));
            s.room->onChat(chat("c3", "Carla", "Cheguei agora, que som bom!"));
            s.room->onGift(QJsonObject{{"liveId", "9001"}, {"id", "g1"}, {"type", "gift"}, {"quantity", 1},
                                       {"gift", QJsonObject{{"id", 5}, {"name", "Rosa"}, {"coins", 10}}},
                                       {"user", QJsonObject{{"id", 8}, {"nickname", "Lia"}, {"level", 12}}}});
            s.room->onLikes(QJsonObject{{"liveId", "9001"}, {"likes", 12840}});
            s.save("entered-" + tag);
            s.room->onEnded(QJsonObject{{"liveId", "9001"}});
            s.save("ended-" + tag);
        }
    }
}
