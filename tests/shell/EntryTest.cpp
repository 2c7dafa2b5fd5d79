// The entry's root view, the routing of push payloads, the notices in front and over a live, the chat
// event stream, and the desktop entry for "zomly:" links.
#include "AppHooks.h"
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "activity/Splash.h"
#include "activity/agency/MyAgency.h"
#include "activity/inbox/InboxChat.h"
#include "activity/live/LivePage.h"
#include "activity/messages/Messages.h"
#include "activity/userProfile/UserProfile.h"
#include "main.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/AppTheme.h"
#include "util/Chat.h"
#include "util/I18n.h"
#include "util/Message.h"
#include "util/Push.h"
#include "util/Session.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <deeplink/DesktopEntry.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

class RoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::signedOutService());
        root = test::shownRoot(1);
        AppHooks::install();
    }
    void TearDown() override
    {
        Api::onAction = nullptr;
        Push::onOpen = nullptr;
        Push::onForeground = nullptr;
        Chat::open(std::nullopt);
        root.reset();
        // The pages of a test may still have requests on their way; answered after the next test installs its
        // hooks, a signed-out reply would sign that test out. Wait until the service hears nothing more.
        StandIn &s = StandIn::shared();
        qsizetype heard = s.log().size();
        for (int quiet = 0, waited = 0; quiet < 3 && waited < 50; ++waited) {
            QTest::qWait(100);
            const qsizetype now = s.log().size();
            quiet = now == heard ? quiet + 1 : 0;
            heard = now;
        }
        test::await(Session::clear());
    }
    QWidget *top() const { return root->navigator()->top(); }
    std::unique_ptr<RootHost> root;
};

TEST_F(RoutingTest, EachPayloadOpensItsScreen)
{
    struct Case
    {
        QJsonObject data;
        const char *screen; // none: nothing opens
        std::function<QString(QWidget *)> id;
    };
    const QList<Case> cases{
        {{{"type", "inbox"}, {"conversationId", "c9"}}, "InboxChat",
         [](QWidget *w) { return static_cast<InboxChat *>(w)->conversationId(); }},
        {{{"type", "inbox"}}, nullptr, {}},
        {{{"type", "agency"}}, "MyAgency", {}},
        {{{"type", "agency"}, {"agencyId", 7}}, "AgencyDetail",
         [](QWidget *w) { return static_cast<AgencyDetail *>(w)->agencyId(); }},
        {{{"type", "live"}, {"liveId", "l1"}}, "LivePage", [](QWidget *w) { return static_cast<LivePage *>(w)->liveId(); }},
        {{{"type", "live"}}, nullptr, {}},
        {{{"type", "activity"}, {"kind", "FOLLOW"}, {"username", "bruno"}}, "UserProfile",
         [](QWidget *w) { return static_cast<UserProfile *>(w)->username(); }},
        // A video activity asks the video first (the viewer opens over it once it comes).
        {{{"type", "activity"}, {"kind", "COMMENT"}, {"videoId", "v1"}, {"commentId", "m1"}}, nullptr, {}},
        {{{"type", "activity"}, {"kind", "LIKE"}, {"videoId", "v2"}, {"commentId", "m1"}}, nullptr, {}},
        {{{"type", "activity"}}, nullptr, {}},
        {{{"type", "weird"}, {"liveId", "l1"}}, nullptr, {}},
    };
    const QStringList ids{"c9", "", "", "7", "l1", "", "bruno", "", "", "", ""};
    for (const char *video : {"/video/v1", "/video/v2"})
        StandIn::shared().scriptJson("GET", video, 404, QJsonObject{{"$error", QJsonObject{{"msg", "Vídeo não encontrado."}}}});
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases.at(i);
        root->navigator()->replaceAll(new QWidget);
        AppHooks::openFromPush(c.data);
        if (!c.screen) {
            EXPECT_EQ(root->navigator()->depth(), 1) << i;
            continue;
        }
        ASSERT_EQ(root->navigator()->depth(), 2) << i;
        EXPECT_STREQ(top()->metaObject()->className(), c.screen) << i;
        if (c.id) {
            EXPECT_EQ(c.id(top()), ids.at(i)) << i;
        }
    }
}

TEST_F(RoutingTest, AChatPushForTheOpenConversationOpensNoSecondCopy)
{
    StandIn::shared().scriptJson("GET", "/chat/c1", 200, QJsonObject{{"conversation", QJsonObject{{"id", "c1"}}}});
    AppHooks::openFromPush({{"type", "chat"}, {"conversationId", "c1"}});
    ASSERT_EQ(top()->objectName(), "ChatPage");
    ASSERT_TRUE(test::waitUntil([] { return Chat::instance().openId == QString("c1"); }));
    AppHooks::openFromPush({{"type", "chat"}, {"conversationId", "c1"}});
    EXPECT_EQ(root->navigator()->depth(), 2);

    // Nor a notice for it in front.
    AppHooks::foregroundNotice("Bruno", "oi", {{"type", "chat"}, {"conversationId", "c1"}});
    EXPECT_EQ(root->notices()->current(), nullptr);
    AppHooks::foregroundNotice("Bruno", "oi", {{"type", "chat"}, {"conversationId", "c2"}});
    EXPECT_NE(root->notices()->current(), nullptr);
}

TEST_F(RoutingTest, WhileALiveIsOpenChatPushesAreQuietAndMessagesBecomeTopNotices)
{
    QObject live;
    Message::onLive(&live, true);
    AppHooks::foregroundNotice("Bruno", "oi", {{"type", "chat"}, {"conversationId", "c2"}});
    EXPECT_EQ(root->notices()->current(), nullptr);
    AppHooks::foregroundNotice("Luna", "ao vivo", {{"type", "live"}, {"liveId", "l1"}});
    EXPECT_NE(root->notices()->current(), nullptr) << "other pushes still show, with \"Assistir\"";

    const QJsonObject message{{"event", "chat:message"},
                              {"alert", true},
                              {"conversationId", "c3"},
                              {"message", QJsonObject{{"mine", false}, {"text", "<b>oi</b>"}}},
                              {"from", QJsonObject{{"nickname", "Bruno"}, {"pictureUrl", ""}}}};
    QJsonObject mine = message;
    mine["message"] = QJsonObject{{"mine", true}, {"text", "eu"}};
    QJsonObject noAlert = message;
    noAlert["alert"] = false;
    QJsonObject noSender = message;
    noSender.remove("from");
    for (const QJsonObject &dropped : {mine, noAlert, noSender}) {
        AppHooks::liveMessage(dropped);
        EXPECT_EQ(Message::topEntry(), nullptr);
    }
    AppHooks::liveMessage(message);
    ASSERT_NE(Message::topEntry(), nullptr);
    Message::onLive(&live, false);
}

TEST(ChatService, EventsCarryTheirNameFirstAndOnlyMapsOfChatEvents)
{
    QSignalSpy spy(&Chat::instance(), &Chat::events);
    Chat::_received("chat:typing", QJsonObject{{"conversationId", "c1"}});
    Chat::_received("chat:read", QJsonValue(3));
    EXPECT_EQ(spy.count(), 0) << "delivered after the handler returns";
    ASSERT_TRUE(test::waitUntil([&] { return spy.count() == 1; }));
    QTest::qWait(20);
    ASSERT_EQ(spy.count(), 1);
    const QJsonObject e = spy.at(0).at(0).value<QJsonObject>();
    EXPECT_EQ(e.value("event"), "chat:typing");
    EXPECT_EQ(e.value("conversationId"), "c1");
}

TEST(ChatService, RefreshReadsBothCountersOrNone)
{
    StandIn *service = test::freshService();
    ASSERT_TRUE(service);
    StandIn &s = *service;
    Api::securityToken = "demo-member-ana";
    Chat::clear();
    s.scriptJson("GET", "/chat/unread", 200, QJsonObject{{"unread", 3}});
    s.scriptJson("GET", "/activity/unread", 200, QJsonObject{{"unread", 2.7}});
    test::await(Chat::refresh());
    EXPECT_EQ(Chat::instance().chats, 3);
    EXPECT_EQ(Chat::instance().activity, 2);
    EXPECT_EQ(Chat::instance().badge, 5);

    s.scriptJson("GET", "/chat/unread", 200, QJsonObject{{"unread", 9}});
    s.scriptJson("GET", "/activity/unread", 500, QJsonObject{});
    test::await(Chat::refresh());
    EXPECT_EQ(Chat::instance().badge, 5) << "one failure changes no counter";

    s.scriptJson("GET", "/chat/unread", 200, QJsonArray{});
    s.scriptJson("GET", "/activity/unread", 200, QJsonObject{});
    test::await(Chat::refresh());
    EXPECT_EQ(Chat::instance().badge, 0) << "a reply that is not a map, or has no count, counts 0";
    Api::securityToken.reset();
    Chat::clear();
}

TEST(RootView, StartsTheServicesThenShowsTheSplashAsItsOnlyRoute)
{
    StandIn *service = test::freshService();
    ASSERT_TRUE(service);
    Splash::optionalUpdateStep = [](QPointer<QWidget>) -> QCoro::Task<void> { co_return; };
    Api::onAction = nullptr;
    Push::onOpen = nullptr;
    // The entry settles the language and theme from the stored choice or the device; the other tests
    // expect the ones they had.
    const QString lang = I18n::instance().lang();
    const ThemeMode mode = AppTheme::instance().mode();
    QWidget view;
    new QVBoxLayout(&view);
    view.resize(480, 800);
    ZomlyApp *app = test::await(ZomlyEntry::start(&view));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->parentWidget(), &view);
    EXPECT_EQ(navigatorKey.currentState(), app->root()->navigator());
    EXPECT_EQ(messengerKey.currentState(), app->root()->notices());
    EXPECT_EQ(screenshotKey.currentState(), app->root());
    EXPECT_TRUE(Api::onAction && Push::onOpen && Push::onForeground);
    ASSERT_EQ(app->root()->navigator()->depth(), 1);
    EXPECT_EQ(app->root()->navigator()->top()->objectName(), "Splash");
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return app->root()->navigator()->top()->objectName() == "Login"; }));
    Api::onAction = nullptr;
    Push::onOpen = nullptr;
    Push::onForeground = nullptr;
    Splash::optionalUpdateStep = nullptr;
    test::await(I18n::set(lang));
    test::await(AppTheme::instance().set(mode));
}

TEST(DesktopEntry, NamesTheProgramAndTheSchemeAndIsRewrittenOnlyWhenItChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("applications");
    const QString file = folder + "/zomly.desktop";
    struct Case
    {
        QString exec;
        QString line;
    };
    for (const Case &c : QList<Case>{{"/opt/zomly/Zomly", "Exec=\"/opt/zomly/Zomly\" %u"},
                                     {"/home/a b/$x`y/Zomly", "Exec=\"/home/a b/\\$x\\`y/Zomly\" %u"},
                                     {"/tmp/100%/Zomly", "Exec=\"/tmp/100%%/Zomly\" %u"}}) {
        ASSERT_TRUE(deeplink::DesktopEntry::install(c.exec, folder, false)) << c.exec.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        EXPECT_TRUE(lines.contains(c.line)) << c.exec.toStdString();
        EXPECT_TRUE(lines.contains("MimeType=x-scheme-handler/zomly;"));
    }
    const QDateTime written = QFileInfo(file).lastModified();
    QTest::qWait(20);
    ASSERT_TRUE(deeplink::DesktopEntry::install("/tmp/100%/Zomly", folder, false));
    EXPECT_EQ(QFileInfo(file).lastModified(), written) << "an entry already current is left alone";
    EXPECT_FALSE(deeplink::DesktopEntry::install("", folder, false));
}

} // namespace
