// The chat service against the stand-in: one refresh for a burst, handlers registered once, the inbox
// count asked for staff only.
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Signs one person in for a test and undoes it at the end. The fresh service is made before the
// constructor's body runs, and its log is emptied last, so counts start from zero. Tests check si
// first because count() uses it unchecked.
struct Signed
{
    StandIn *si = test::freshService();
    explicit Signed(const char *token = "demo-member-ana", bool admin = false)
    {
        Api::securityToken = QString::fromLatin1(token);
        // The service goes by the token, the app by this record, so both must describe the same
        // person.
        Session::instance().user = QJsonObject{{"id", admin ? 3 : 1}, {"isAdmin", admin}};
        if (si)
            si->clearLog();
    }
    ~Signed()
    {
        Realtime::close();
        Chat::clear();
        Api::securityToken.reset();
        Session::instance().user.reset();
    }
    int count(const QString &path) const { return int(si->log(path).size()); }
};

} // namespace

TEST(ChatService, FiveEventsGiveOneRefreshAfterTheLast)
{
    Signed s;
    ASSERT_TRUE(s.si);
    // Each event starts the 600 ms wait anew. The last comes about 400 ms in, so the refresh is
    // due near 1000 ms, after the check that follows the loop.
    for (int i = 0; i < 5; ++i) {
        Chat::_received("chat:message", QJsonObject{{"conversationId", "1"}});
        QTest::qWait(100);
    }
    EXPECT_EQ(s.count("/chat/unread"), 0) << "nothing before 600 ms of quiet";
    ASSERT_TRUE(test::waitUntil([&] { return s.count("/chat/unread") >= 1; }, 3000));
    // Longer than the quiet time, so a second refresh would show.
    QTest::qWait(700);
    EXPECT_EQ(s.count("/chat/unread"), 1);
    EXPECT_EQ(s.count("/activity/unread"), 1);
    // Typing refreshes nothing; a text payload reaches nobody.
    QSignalSpy spy(&Chat::instance(), &Chat::events);
    Chat::_received("chat:typing", QJsonObject{{"conversationId", "1"}});
    Chat::_received("chat:read", QJsonValue("1"));
    QTest::qWait(800);
    // One signal, from typing; the read event with bare text is not passed on.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(s.count("/chat/unread"), 1);
    // The counts come from the store: Bruno wrote two, Rafa one, Ana has six unseen activities.
    EXPECT_EQ(Chat::instance().chats, 3);
    EXPECT_EQ(Chat::instance().activity, 6);
    // 3 chats + 6 activities.
    EXPECT_EQ(Chat::instance().badge, 9);
}

TEST(ChatService, StartingTwiceRegistersEachHandlerOnce)
{
    Signed s;
    ASSERT_TRUE(s.si);
    Chat::start();
    Chat::start();
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    QSignalSpy spy(&Chat::instance(), &Chat::events);
    s.si->control("POST", "realtime/emit",
                  QJsonObject{{"to", QJsonObject{{"token", "demo-member-ana"}}},
                              {"event", "activity:unread"},
                              {"args", QJsonArray{QJsonObject{{"unread", 4}}}}});
    ASSERT_TRUE(test::waitUntil([&] { return spy.count() >= 1; }));
    // Leaves time for a doubled handler to signal again.
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(Chat::instance().activity, 4);
    // The signal carries the payload with the event's name added to it.
    EXPECT_EQ(spy.first().first().toJsonObject(), (QJsonObject{{"event", "activity:unread"}, {"unread", 4}}));
    // Each start refreshed.
    EXPECT_GE(s.count("/chat/unread"), 2);
}

TEST(ChatService, OnlyStaffAskTheInboxCount)
{
    {
        // The braces sign the member out before the staff account signs in.
        Signed member;
        ASSERT_TRUE(member.si);
        test::await(Chat::refresh());
        EXPECT_EQ(member.count("/inbox/unread"), 0);
    }
    {
        Signed staff("demo-admin-carla", true);
        test::await(Chat::refresh());
        EXPECT_EQ(staff.count("/inbox/unread"), 1);
        // A failed activity count changes neither counter.
        Chat::instance().chats = 7;
        // Only the activity request fails, yet the chat count must keep the planted 7: the two are
        // stored together or not at all.
        staff.si->scriptJson("GET", "/activity/unread", 500, QJsonObject{});
        test::await(Chat::refresh());
        EXPECT_EQ(Chat::instance().chats, 7);
    }
}

TEST(ChatService, OpenWithNoneSendsNothingWhenNoneWasOpen)
{
    Signed s;
    ASSERT_TRUE(s.si);
    Chat::start();
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    // Drops what connecting itself has logged.
    s.si->control("DELETE", "realtime/log");
    // No conversation is open yet, so this sends nothing; the same call after "1" sends the close.
    Chat::open(std::nullopt);
    Chat::open(QStringLiteral("1"));
    Chat::open(std::nullopt);
    QTest::qWait(400);
    QStringList events;
    for (const QJsonValue &e : s.si->control("GET", "realtime/log").toArray())
        if (e.toObject().value("type") == "event")
            events << e.toObject().value("event").toString();
    EXPECT_EQ(events, (QStringList{"chat:open", "chat:close"}));
}
