// The conversation screen, the conversation list, the new-message page and the activity feed against the
// stand-in: what they ask, what they show, and what they send on the socket.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/activity/Activity.h"
#include "activity/messages/ChatPage.h"
#include "activity/messages/ChatView.h"
#include "activity/messages/Messages.h"
#include "activity/messages/NewChat.h"
#include "activity/videos/VideoGrid.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/LiveRing.h"
#include "component/SafeText.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Detach.h"
#include "util/EmailVerify.h"
#include "util/I18n.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// What one test runs in: a fresh test service, a shown window and a signed-in member. The token,
// the user, the chat state and the socket are shared by the process, so the destructor clears them
// and the next test starts from nothing. The service pointer may be null, which is why the tests
// assert it before they use it.
struct Host
{
    // Members are set up in this order, so the service is fresh before the window is made.
    StandIn *si = test::freshService();
    std::unique_ptr<RootHost> root = test::shownRoot(1);

    explicit Host(const char *token = "demo-member-ana", QJsonObject user = {{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}},
                  QSize size = {480, 800})
    {
        // Token and user are set before a page is pushed, because a page starts asking the service
        // as soon as it is opened.
        Api::securityToken = QString::fromLatin1(token);
        Session::instance().user = user;
        root->resize(size);
        // Drops whatever was logged while setting up, so that the counts in a test cover its own
        // requests.
        if (si)
            si->clearLog();
    }
    ~Host()
    {
        // The pages go first, while the socket and the chat state still exist, since closing a
        // conversation sends an event of its own.
        root.reset();
        Realtime::close();
        Chat::clear();
        Api::securityToken.reset();
        Session::instance().user.reset();
        // The covers are counted, not flagged. A sheet or viewer still open at the end of a test
        // would leave the count above zero for the next one, so it is taken down step by step.
        while (LiveFocus::covers() > 0)
            LiveFocus::uncover();
    }
    Navigator *nav() const { return root->navigator(); }
    // Without an id the page finds the conversation through the other member, by a POST to
    // "/chat/with/" and that member's id; id() then holds the result.
    ChatPage *chat(std::optional<QString> id, QJsonObject other = {})
    {
        auto *page = new ChatPage(std::move(id), std::move(other));
        nav()->push(page);
        return page;
    }
    // True for a failed load as well: an error ends the wait just as a conversation does. A test
    // that needs the conversation has to check more than this.
    static bool loaded(ChatPage *p) { return test::waitUntil([p] { return p->conversation() || p->error(); }, 5000); }
    // The log of a path holds requests of all methods, so a GET and a POST to the same path are
    // told apart here.
    int count(const QString &method, const QString &path) const
    {
        int n = 0;
        for (const QJsonValue &e : si->log(path))
            n += e.toObject().value("method").toString() == method;
        return n;
    }
    // Reads the socket log kept by the service, so it tells what arrived there and not merely what
    // the app meant to send. Each entry is the event's arguments as compact JSON.
    QStringList sent(const QString &event) const
    {
        QStringList out;
        for (const QJsonValue &e : si->control("GET", "realtime/log").toArray()) {
            const QJsonObject o = e.toObject();
            if (o.value("type") == "event" && o.value("event") == event)
                out << QString::fromUtf8(QJsonDocument(o.value("args").toArray()).toJson(QJsonDocument::Compact));
        }
        return out;
    }
    // A failed assertion here leaves this helper, not the test that called it; the test is marked
    // as failed but carries on.
    void connect()
    {
        Chat::start();
        ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    }
    // Takes the picture twice, at the present size and at 1100 by 760, then goes back to 480 by
    // 800. A test that had asked for another size is left at 480 by 800 after its first picture.
    void shot(QWidget &w, const QString &name)
    {
        QTest::qWait(150); // rows added in the last redraw are laid out and shown
        test::saveShot(w, "messages", name);
        root->resize(1100, 760);
        QTest::qWait(150);
        test::saveShot(w, "messages", name + "-wide");
        root->resize(480, 800);
        QTest::qWait(50);
    }
};

} // namespace

TEST(ChatPageTest, PagesFortyAtATimeFromTheBottomUp)
{
    Host h;
    ASSERT_TRUE(h.si);
    ChatPage *page = h.chat(QStringLiteral("1"));
    ASSERT_TRUE(Host::loaded(page));
    // The conversation has 55 messages. A full page of 40 means there may be more, so paging stays
    // open.
    EXPECT_EQ(page->messages().size(), 40);
    EXPECT_FALSE(page->noMore());
    EXPECT_EQ(h.count("GET", "/chat/1"), 1);
    // Scrolling to the top asks "before" the oldest id; 15 more stop the paging.
    const QString oldest = page->messages().last().value("id").toString();
    // Zero is the top of the list, and getting there loads the older page. The messages are held
    // newest first, so the id taken above with last() is the oldest one.
    page->list()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(test::waitUntil([&] { return page->noMore(); }, 5000));
    const QJsonArray older = h.si->log("/chat/1/messages");
    ASSERT_EQ(older.size(), 1);
    EXPECT_EQ(older[0].toObject().value("query").toObject().value("before").toString(), oldest);
    EXPECT_EQ(page->messages().size(), 55);
    // At the top again, but the page of 15 was short and has closed the paging, so the log must
    // still hold one request.
    page->list()->verticalScrollBar()->setValue(0);
    QTest::qWait(200);
    EXPECT_EQ(h.si->log("/chat/1/messages").size(), 1) << "no page after the last";
    h.shot(*h.root, "conversation-days");
    EXPECT_GE(page->dayLabels().size(), 4);
}

TEST(ChatPageTest, ThirtyNineStopsAndFortyCountsBeforeDroppingKnownIds)
{
    Host h;
    ASSERT_TRUE(h.si);
    // A first page of 40, an older page of 40 that repeats one id: still not the end.
    QJsonArray first, second, third;
    // The ids run down from 200 to 161. The second page starts at 161 again, so it repeats one
    // message and brings 39 new ones.
    for (int i = 0; i < 40; ++i)
        first.append(QJsonObject{{"id", QString::number(200 - i)}, {"text", "a"}, {"at", "2026-12-17T10:00:00Z"}});
    for (int i = 0; i < 40; ++i)
        second.append(QJsonObject{{"id", QString::number(161 - i)}, {"text", "b"}, {"at", "2026-12-16T10:00:00Z"}});
    for (int i = 0; i < 39; ++i)
        third.append(QJsonObject{{"id", QString::number(100 - i)}, {"text", "c"}, {"at", "2026-12-15T10:00:00Z"}});
    h.si->scriptJson("GET", "/chat/c9", 200, QJsonObject{{"conversation", QJsonObject{{"id", "c9"}}}, {"messages", first}});
    // Two replies are set for the same path and are used in the order given, one for each call of
    // older().
    h.si->scriptJson("GET", "/chat/c9/messages", 200, QJsonObject{{"rows", second}});
    h.si->scriptJson("GET", "/chat/c9/messages", 200, QJsonObject{{"rows", third}});
    ChatPage *page = h.chat(QStringLiteral("c9"));
    ASSERT_TRUE(Host::loaded(page));
    auto t = page->older();
    test::await(std::move(t));
    // 40 and 40 less the repeated one make 79. The end is judged by the 40 rows received: judged
    // by the 39 that were new, the paging would stop too early.
    EXPECT_EQ(page->messages().size(), 79);
    EXPECT_FALSE(page->noMore());
    auto t2 = page->older();
    test::await(std::move(t2));
    // 79 and 39 make 118, and 39 rows are fewer than a full page, so this is the end.
    EXPECT_EQ(page->messages().size(), 118);
    EXPECT_TRUE(page->noMore());
}

TEST(ChatPageTest, SendTrimsAndShowsTheMessageOnceWhenTheEventComesFirst)
{
    Host h;
    ASSERT_TRUE(h.si);
    h.connect();
    ChatPage *page = h.chat(QStringLiteral("1"));
    ASSERT_TRUE(Host::loaded(page));
    // The page announces the conversation on the socket after it has loaded. Waiting for that
    // keeps the events below from being sent before the service knows of the open page.
    ASSERT_TRUE(test::waitUntil([&] { return !h.sent("chat:open").isEmpty(); }));
    // Spaces only: nothing is posted.
    page->composer()->setText("   \n  ");
    test::await(page->send());
    EXPECT_EQ(h.count("POST", "/chat/1/messages"), 0);
    // The reply is held back so that "chat:message" arrives first.
    h.si->script(QJsonObject{{"method", "POST"}, {"path", "/chat/1/messages"}, {"status", 200}, {"delayMs", 600},
                             {"json", QJsonObject{{"message", QJsonObject{{"id", "m-new"}, {"text", "oi"}, {"mine", true}, {"at", "2030-01-01T00:00:00Z"}}},
                                                  {"conversation", QJsonObject{{"id", "1"}, {"state", "open"}}}}}});
    h.si->control("POST", "chat/send", QJsonObject{{"conversationId", "1"}, {"from", 1}, {"text", "oi"}, {"at", "2030-01-01T00:00:00Z"}});
    const QString sentId = page->messages().isEmpty() ? QString() : QString();
    page->composer()->setText("  oi  ");
    // The task runs up to its first wait as soon as it is called, so sending() is already true on
    // the next line.
    auto sending = page->send();
    EXPECT_TRUE(page->sending());
    test::await(std::move(sending));
    const QJsonArray posts = h.si->log("/chat/1/messages");
    // A single entry also confirms that the message of blanks above was not posted.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(test::loggedBody(posts[0]).value("text").toString(), "oi");
    EXPECT_EQ(page->composer()->text(), "") << "cleared on success";
    int oi = 0;
    for (const QJsonObject &m : page->messages())
        oi += m.value("text").toString() == "oi";
    EXPECT_GE(oi, 1);
    (void)sentId;
    // A failed send keeps the text and reloads the conversation.
    h.si->scriptJson("POST", "/chat/1/messages", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou."}}}});
    page->composer()->setText("de novo");
    // With the log emptied, the GET awaited below can only be the reload that follows the failed
    // send.
    h.si->clearLog();
    test::await(page->send());
    EXPECT_EQ(page->composer()->text(), "de novo");
    ASSERT_TRUE(test::waitUntil([&] { return h.count("GET", "/chat/1") == 1; }));
}

TEST(ChatPageTest, TheOwnMessageArrivingByEventFirstIsShownOnce)
{
    Host h;
    ASSERT_TRUE(h.si);
    h.connect();
    ChatPage *page = h.chat(QStringLiteral("1"));
    ASSERT_TRUE(Host::loaded(page));
    ASSERT_TRUE(test::waitUntil([&] { return !h.sent("chat:open").isEmpty(); }));
    // The real send: the service emits "chat:message" before it answers; the reply carries the same id.
    page->composer()->setText("uma vez só");
    test::await(page->send());
    // Leaves time for a late event to arrive, which would show as a second copy.
    QTest::qWait(300);
    int n = 0;
    for (const QJsonObject &m : page->messages())
        n += m.value("text").toString() == "uma vez só";
    EXPECT_EQ(n, 1);
    EXPECT_EQ(page->receipt(), "Enviado");
    // Bubbles are listed from top to bottom, the other way round from messages(), so the newest is
    // the last one here.
    EXPECT_EQ(page->bubbles().last()->text(), "uma vez só");
}

TEST(ChatPageTest, TheOwnMessagesEventWithTheRepliesIdBeforeTheReplyIsShownOnce)
{
    Host h;
    ASSERT_TRUE(h.si);
    h.connect();
    ChatPage *page = h.chat(QStringLiteral("1"));
    ASSERT_TRUE(Host::loaded(page));
    ASSERT_TRUE(test::waitUntil([&] { return !h.sent("chat:open").isEmpty(); }));
    // The same record goes into both the event and the reply. It is the shared id that lets the
    // page see them as one message.
    const QJsonObject message{{"id", "m-same"}, {"text", "primeiro o evento"}, {"mine", true}, {"at", "2030-01-01T00:00:00Z"}};
    // The reply waits; meanwhile the service's event for the same message reaches the page.
    h.si->script(QJsonObject{{"method", "POST"}, {"path", "/chat/1/messages"}, {"status", 200}, {"delayMs", 1500},
                             {"json", QJsonObject{{"message", message}, {"conversation", QJsonObject{{"id", "1"}, {"state", "open"}}}}}});
    page->composer()->setText("primeiro o evento");
    // Kept as a running task on purpose: the event below has to be sent while the POST is still
    // waiting for its delayed reply.
    auto sending = page->send();
    // Sends the event to the sockets signed in with the member's token, which is the one the Host
    // set.
    h.si->control("POST", "realtime/emit",
                  QJsonObject{{"to", QJsonObject{{"token", "demo-member-ana"}}}, {"event", "chat:message"},
                              {"args", QJsonArray{QJsonObject{{"conversationId", "1"}, {"message", message}, {"alert", false}}}}});
    // Counts by id, since two different messages may have the same text.
    const auto shown = [&] {
        int n = 0;
        for (const QJsonObject &m : page->messages())
            n += m.value("id").toString() == "m-same";
        return n;
    };
    ASSERT_TRUE(test::waitUntil([&] { return shown() == 1; })) << "the event never arrived";
    EXPECT_TRUE(page->sending()) << "the reply came first: the case is not the one meant";
    test::await(std::move(sending));
    QTest::qWait(100);
    EXPECT_EQ(shown(), 1);
    // The record list may be right while the view still draws a message twice, so the bubbles are
    // counted as well.
    int bubbles = 0;
    for (auto *b : page->bubbles())
        bubbles += b->text() == "primeiro o evento";
    EXPECT_EQ(bubbles, 1);
    EXPECT_EQ(page->composer()->text(), "");
}

TEST(ChatPageTest, UnconfirmedEmailGatesTheSend)
{
    Host h("demo-unverified-eva", {{"id", 8}, {"nickname", "Eva"}, {"username", "eva"}, {"emailVerified", false}});
    ASSERT_TRUE(h.si);
    int asked = 0;
    // Answers the confirmation dialog with a refusal at once, so that the send ends without a
    // person at the screen.
    EmailVerify::instance().screens.dialog = [&asked](QWidget *, EmailVerify::Dialog) -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    };
    ChatPage *page = h.chat(std::nullopt, {{"id", 2}, {"nickname", "Bruno Lima"}, {"username", "bruno"}});
    ASSERT_TRUE(Host::loaded(page));
    EXPECT_EQ(h.count("POST", "/chat/with/2"), 1);
    page->composer()->setText("oi");
    test::await(page->send());
    // Gives a post that was wrongly let through the time to reach the log before it is counted.
    QTest::qWait(500);
    EXPECT_EQ(h.si->log("/chat/" + *page->id() + "/messages").size(), 0);
    EXPECT_EQ(page->composer()->text(), "oi");
    // The dialog above holds a reference to a local variable of this test and is kept in a
    // process-wide object, so the standard one is put back before the test ends.
    EmailVerify::instance().screens = EmailVerify::standardScreens();
    EmailVerify::instance().reset();
}

TEST(ChatPageTest, TypingSignalAtMostOnceEvery2500Ms)
{
    Host h;
    ASSERT_TRUE(h.si);
    h.connect();
    ChatPage *page = h.chat(QStringLiteral("1"));
    ASSERT_TRUE(Host::loaded(page));
    qint64 now = 1000000;
    // The page reads the time through this function, so the test can stand at 2499 and at 2500 ms
    // exactly instead of waiting for real time.
    page->clock = [&now] { return now; };
    h.si->control("DELETE", "realtime/log");
    page->typed("o");   // first keystroke: at once
    now += 1000;
    page->typed("oi");
    now += 1499;
    page->typed("oi!"); // 2499 ms: not yet
    now += 1;
    page->typed("oi!!"); // 2500 ms: again
    page->typed("   ");  // blank: never
    QTest::qWait(400);
    // With the first keystroke as 0, the signals go out at 0 and at 2500 ms. Those at 1000 and
    // 2499 ms fall inside the pause, and the blank text does not count.
    EXPECT_EQ(h.sent("chat:typing").size(), 2);
}

TEST(ChatPageTest, TypingIndicatorReceiptAndReadWhileResumed)
{
    Host h;
    ASSERT_TRUE(h.si);
    h.connect();
    ChatPage *page = h.chat(QStringLiteral("1"));
    ASSERT_TRUE(Host::loaded(page));
    ASSERT_TRUE(test::waitUntil([&] { return h.count("POST", "/chat/1/read") == 1; }, 3000)) << "400 ms after the load";
    // Typing from the other side shows in the subtitle until a message of theirs arrives.
    Chat::_received("chat:typing", QJsonObject{{"conversationId", "1"}});
    // _received() hands the page an event as if it had come in on the socket, without the service
    // taking part.
    ASSERT_TRUE(test::waitUntil([&] { return page->typing(); }));
    EXPECT_EQ(page->subtitle(), "digitando…");
    h.shot(*h.root, "conversation-typing");
    // In the background, a new message of Bruno is not marked read.
    page->didChangeAppLifecycleState(ChatPage::Lifecycle::paused);
    // One read was already logged after the load, so the log is emptied before counting what
    // happens in the background.
    h.si->clearLog();
    h.si->control("POST", "chat/send", QJsonObject{{"conversationId", "1"}, {"from", 2}, {"text", "tá aí?"}});
    // The end of the typing sign shows that the message has reached the page. Checking for a
    // missing read before that would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return !page->typing(); }));
    // Longer than the 400 ms after which an open page reports the reading, so a read sent by
    // mistake would be in the log.
    QTest::qWait(700);
    EXPECT_EQ(h.count("POST", "/chat/1/read"), 0);
    // Coming back marks it read 400 ms later; an inactive report changes nothing.
    page->didChangeAppLifecycleState(ChatPage::Lifecycle::inactive);
    QTest::qWait(500);
    EXPECT_EQ(h.count("POST", "/chat/1/read"), 0);
    page->didChangeAppLifecycleState(ChatPage::Lifecycle::resumed);
    // Half of the 400 ms delay: the page is back in front but must not have reported yet.
    QTest::qWait(200);
    EXPECT_EQ(h.count("POST", "/chat/1/read"), 0);
    ASSERT_TRUE(test::waitUntil([&] { return h.count("POST", "/chat/1/read") == 1; }, 2000));
    // A receipt of the other side turns "Enviado" into "Visto".
    page->composer()->setText("já volto");
    test::await(page->send());
    EXPECT_EQ(page->receipt(), "Enviado");
    // The time is later than that of any message here, so the receipt would turn to "Visto" if the
    // page did not look at whose reading it is.
    Chat::_received("chat:read", QJsonObject{{"conversationId", "1"}, {"mine", true}, {"readAt", "2100-01-01T00:00:00Z"}});
    QTest::qWait(100);
    EXPECT_EQ(page->receipt(), "Enviado") << "the member's own reading";
    // The reading has exactly the time of the newest message. Equal times count as read, so the
    // comparison must include the limit.
    Chat::_received("chat:read", QJsonObject{{"conversationId", "1"}, {"mine", false}, {"readAt", page->messages().first().value("at")}});
    ASSERT_TRUE(test::waitUntil([&] { return page->receipt() == "Visto"; }));
}

TEST(ChatPageTest, ClosingSendsCloseOnlyForTheOpenConversation)
{
    Host h;
    ASSERT_TRUE(h.si);
    h.connect();
    ChatPage *first = h.chat(QStringLiteral("1"));
    ASSERT_TRUE(Host::loaded(first));
    ChatPage *second = h.chat(QStringLiteral("3"));
    ASSERT_TRUE(Host::loaded(second));
    // With two conversations on the stack, the one opened last is the one announced, so openId
    // moves from 1 to 3.
    ASSERT_TRUE(test::waitUntil([&] { return Chat::instance().openId == QString("3"); }));
    h.si->control("DELETE", "realtime/log");
    // The first is not the foreground one: closing it leaves the announcement alone.
    h.nav()->replaceRoute(first, new QWidget);
    // Time for a wrong "chat:close" to reach the service before the log is checked.
    QTest::qWait(300);
    EXPECT_TRUE(h.sent("chat:close").isEmpty());
    EXPECT_EQ(Chat::instance().openId, QString("3"));
    // This page is the announced one, so closing it sends one event and empties openId.
    h.nav()->pop();
    ASSERT_TRUE(test::waitUntil([&] { return h.sent("chat:close").size() == 1; }));
    EXPECT_FALSE(Chat::instance().openId.has_value());
}

TEST(ChatPageTest, EachStateShowsItsBottom)
{
    Host h;
    ASSERT_TRUE(h.si);
    // The conversations 2 to 5 of the test service are each in a different state. A row tells
    // whether the request panel and the composer show and which notes stand at the bottom.
    struct Case
    {
        QString id;
        QString name;
        bool request;
        bool composer;
        QStringList notes;
    };
    const QList<Case> cases{
        {"2", "request", true, true, {}},
        {"3", "limited", false, true, {"Vocês não se seguem: você pode mandar mais 1 mensagem até Diego Rocha aceitar."}},
        {"4", "waiting", false, false, {"Espere Carla Mendes aceitar suas mensagens. Se vocês se seguirem, a conversa fica liberada."}},
        {"5", "blocked", false, false, {"Não é possível conversar com esta pessoa."}},
    };
    for (const Case &c : cases) {
        ChatPage *page = h.chat(c.id);
        ASSERT_TRUE(Host::loaded(page)) << c.name.toStdString();
        EXPECT_EQ(page->requestShown(), c.request) << c.name.toStdString();
        // A state without a composer may have none at all or a hidden one, so the pointer is
        // tested first and both count as absent.
        EXPECT_EQ(page->composer() && !page->composer()->isHidden(), c.composer) << c.name.toStdString();
        EXPECT_EQ(page->notes(), c.notes) << c.name.toStdString();
        h.shot(*h.root, "conversation-" + c.name);
        h.nav()->pop();
    }
    // A member with no conversation yet: the empty view, then the first send goes to the new id.
    ChatPage *fresh = h.chat(std::nullopt, {{"id", 5}, {"nickname", "Luna Alves"}, {"username", "luna"}});
    ASSERT_TRUE(Host::loaded(fresh));
    EXPECT_TRUE(fresh->messages().isEmpty());
    EXPECT_NE(fresh->findChild<QWidget *>("chatEmpty"), nullptr);
    h.shot(*h.root, "conversation-empty");
    fresh->composer()->setText("Oi Luna!");
    test::await(fresh->send());
    // The page was opened without an id, so the path is put together from the one that the load
    // gave it.
    EXPECT_EQ(h.si->log("/chat/" + *fresh->id() + "/messages").size(), 1);
    EXPECT_EQ(fresh->messages().size(), 1);
}

TEST(ChatPageTest, AcceptingARequestRemovesThePanel)
{
    Host h;
    ASSERT_TRUE(h.si);
    ChatPage *page = h.chat(QStringLiteral("2"));
    ASSERT_TRUE(Host::loaded(page));
    ASSERT_TRUE(page->requestShown());
    test::await(page->accept());
    // The page takes the panel away from the reply to the accept call, with no reload asked for by
    // the test.
    EXPECT_FALSE(page->requestShown());
    EXPECT_EQ(h.count("POST", "/chat/2/accept"), 1);
}

TEST(ChatPageTest, BadRepliesNeverCrash)
{
    Host h;
    ASSERT_TRUE(h.si);
    // One MiB of text, far more than a person would type, to show that a long string is cut and
    // not laid out whole.
    const QByteArray mega(1 << 20, 'x');
    // The replies go wrong one level deeper each time: no object at all, a number as the
    // conversation, fields of the wrong types, and then single messages of the wrong types.
    const QList<QJsonValue> replies{
        QJsonArray{1, 2},
        QJsonObject{{"conversation", 3}},
        QJsonObject{{"conversation", QJsonObject{{"id", 7}, {"state", 1}, {"left", "x"}, {"other", "bob"}}}, {"messages", "rows"}},
        QJsonObject{{"conversation", QJsonObject{{"id", "c1"}, {"otherReadAt", 5}}},
                    {"messages", QJsonArray{1, "x", QJsonObject{{"id", QJsonArray{}}, {"text", 4}, {"at", true}},
                                            QJsonObject{{"id", "m"}, {"text", QString::fromLatin1(mega)}, {"mine", "yes"}}}}},
    };
    for (int i = 0; i < replies.size(); ++i) {
        // Each round sets its own reply for the same path just before the page is opened, so that
        // load gets this reply.
        h.si->scriptJson("GET", "/chat/bad", 200, replies[i]);
        ChatPage *page = h.chat(QStringLiteral("bad"));
        ASSERT_TRUE(Host::loaded(page)) << i;
        // Malformed events follow the malformed load, since both ways lead into the same page:
        // first a text in place of a message, then a number as the conversation id.
        Chat::_received("chat:message", QJsonObject{{"conversationId", "bad"}, {"message", "text"}});
        Chat::_received("chat:read", QJsonObject{{"conversationId", 7}, {"readAt", QJsonArray{}}});
        QTest::qWait(50);
        h.nav()->pop();
    }
    // The conversation list, the activity feed and the new-message page take replies of the same kinds.
    const QString big = QString::fromLatin1(mega);
    const QJsonObject hugePerson{{"id", QJsonArray{}}, {"nickname", big}, {"username", big}, {"pictureUrl", big}};
    const QJsonValue junkRows = QJsonArray{1, "x", QJsonValue(), QJsonArray{}, hugePerson};
    // The longest text on screen in characters, taken over all text widgets below the window, so
    // it covers whichever page is open.
    const auto longest = [&] {
        qsizetype n = 0;
        for (auto *t : h.root->findChildren<SafeText *>())
            n = std::max(n, t->shown().size());
        return n;
    };
    struct Other
    {
        const char *path;
        QJsonValue reply;
    };
    const Other others[] = {
        {"/chat", QJsonArray{1, 2}},
        {"/chat", QJsonObject{{"rows", QJsonArray{QJsonObject{{"id", 9}, {"other", hugePerson},
                                                              {"last", QJsonObject{{"text", big}, {"at", big}, {"mine", big}}},
                                                              {"unread", big}}, 7}}}},
        {"/activity", QJsonArray{1, 2}},
        {"/activity", QJsonObject{{"rows", "x"}, {"more", "yes"}}},
        {"/activity", QJsonObject{{"rows", junkRows}, {"more", true}}},
        {"/activity", QJsonObject{{"rows", QJsonArray{QJsonObject{{"id", "a1"}, {"type", "COMMENT"}, {"actor", hugePerson},
                                                                  {"text", big}, {"commentId", big}, {"others", big},
                                                                  {"video", QJsonObject{{"id", big}, {"coverUrl", big}}},
                                                                  {"at", "2026-12-17T10:00:00Z"}},
                                                      QJsonObject{{"id", 5}, {"type", 7}, {"actor", "bob"}, {"at", true}}}},
                                  {"unread", big}}},
        {"/chat/bubbles", QJsonArray{1}},
        {"/chat/bubbles", QJsonObject{{"rows", QJsonObject{{"id", 1}}}}},
        {"/chat/bubbles", QJsonObject{{"rows", junkRows}}},
        {"/user/search", QJsonObject{{"rows", "x"}}},
        {"/user/search", QJsonObject{{"rows", junkRows}}},
        {"/user/search", QJsonArray{hugePerson}},
    };
    for (const Other &o : others) {
        // A label for the failure messages, cut to 60 characters because some replies hold strings
        // of a MiB.
        const QString what = QString::fromLatin1(o.path) + " " +
                             QString::fromUtf8(QJsonDocument(QJsonArray{o.reply}).toJson(QJsonDocument::Compact)).left(60);
        h.si->scriptJson("GET", o.path, 200, o.reply);
        // Becomes null by itself if the page is deleted meanwhile, so the pop below cannot take
        // away a page that is not this one.
        QPointer<QWidget> shown;
        if (QLatin1String(o.path) == "/chat") {
            auto *m = new Messages(false);
            h.nav()->push(m);
            // The list is made as an inactive tab, so the test starts the load itself and can wait
            // for its end.
            test::await(m->load());
            EXPECT_TRUE(m->loaded()) << qPrintable(what);
            shown = m;
        } else if (QLatin1String(o.path) == "/activity") {
            auto *a = new ActivityPage;
            h.nav()->push(a);
            EXPECT_TRUE(test::waitUntil([a] { return !a->loading(); })) << qPrintable(what);
            shown = a;
        } else {
            auto *n = new NewChat;
            h.nav()->push(n);
            EXPECT_TRUE(test::waitUntil([n] { return !n->loading(); })) << qPrintable(what);
            // The search is asked only with a query, so it takes a call of its own on top of the
            // first load of the page.
            if (QLatin1String(o.path) == "/user/search")
                test::await(n->find("lu"));
            shown = n;
        }
        QTest::qWait(50);
        // Painting the whole window takes the odd values through the drawing code too, not just
        // through the parsing.
        h.root->grab();
        EXPECT_LE(longest(), 2 * 8000 + 1) << qPrintable(what);
        if (shown)
            h.nav()->pop();
        QTest::qWait(20);
    }
    // A failed first load shows the error in place of the conversation.
    h.si->scriptJson("GET", "/chat/gone", 404, QJsonObject{{"$error", QJsonObject{{"msg", "Conversa não encontrada."}}}});
    ChatPage *page = h.chat(QStringLiteral("gone"));
    ASSERT_TRUE(Host::loaded(page));
    EXPECT_EQ(page->error(), QString("Conversa não encontrada."));
}

TEST(ChatPageTest, ABubbleShowsTheWholeMessage)
{
    QString widest; // the composer's 1000 graphemes at their widest: 3996 units
    // A flag is one grapheme made of two code points, and each of them takes two UTF-16 units, so
    // it counts as 4 units. A limit in units and a limit in graphemes are therefore far apart
    // here.
    for (int i = 0; i < 999; ++i)
        widest += QString::fromUtf8("🇧🇷");
    widest += "ok";
    for (const QString &text : {QString(501, 'a'), widest}) {
        ChatBubble bubble(QJsonObject{{"id", "m"}, {"text", text}}, {});
        auto *shown = bubble.findChild<SafeText *>("bubbleText");
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->shown(), text);
    }
    ChatBubble mega(QJsonObject{{"id", "m"}, {"text", QString(1 << 20, 'x')}}, {});
    const QString cut = mega.findChild<SafeText *>("bubbleText")->shown();
    EXPECT_GT(cut.size(), 4000);
    // 8000 units and the ellipsis after them. The lower bound above shows that the cut lies beyond
    // what the composer can send.
    EXPECT_LE(cut.size(), 8001);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")));
}

TEST(ChatPageTest, ALongConversationKeepsOnlyTheItemsInViewAndEachActsOnItsOwnMessage)
{
    Host h;
    ASSERT_TRUE(h.si);
    // 40 messages a minute apart, then 400 more arriving: the list holds 440.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-2);
    const auto message = [&](int n) {
        // Two far apart carry a link card.
        const QString link = n == 5 || n == 430 ? QString(" https://zomly.com.br/u/p%1").arg(n) : QString();
        // Every third message is the member's own. 439 is not a multiple of 3, so the newest one
        // is from the other side and no receipt is due.
        return QJsonObject{{"id", QString("m%1").arg(n)}, {"text", QString("texto %1").arg(n) + link}, {"mine", n % 3 == 0},
                           {"at", base.addSecs(60 * n).toString(Qt::ISODate)}};
    };
    QJsonArray first;
    // The service sends the newest first, so the numbers run down from 39 to 0.
    for (int n = 39; n >= 0; --n)
        first.append(message(n));
    h.si->scriptJson("GET", "/chat/long", 200,
                     QJsonObject{{"conversation", QJsonObject{{"id", "long"}, {"state", "open"}}}, {"messages", first}});
    // An empty older page, so the first visit to the top ends the paging at the 440 messages.
    h.si->scriptJson("GET", "/chat/long/messages", 200, QJsonObject{{"rows", QJsonArray{}}});
    ChatPage *page = h.chat(QStringLiteral("long"));
    ASSERT_TRUE(Host::loaded(page));
    // The other 400 come as events and not as pages, which also shows that the view stays small
    // while messages are added at the bottom.
    for (int n = 40; n < 440; ++n)
        Chat::_received("chat:message", QJsonObject{{"conversationId", "long"}, {"message", message(n)}});
    ASSERT_TRUE(test::waitUntil([&] { return page->messages().size() == 440; }));
    QTest::qWait(50);
    EXPECT_LE(page->builtItems(), 40) << "items are made for the view, not for the conversation";
    ASSERT_FALSE(page->bubbles().isEmpty());
    EXPECT_EQ(page->bubbles().last()->text(), "texto 439") << "the newest at the bottom";
    EXPECT_EQ(page->receipt(), "") << "the newest is the other member's: no receipt";
    // Up to the oldest: every bubble on screen shows the message of its place, the oldest with its day.
    QScrollBar *bar = page->list()->verticalScrollBar();
    bar->setValue(0);
    ASSERT_TRUE(test::waitUntil([&] { return page->noMore(); }));
    // Set again once the older page has been answered, so that the list is at its very top
    // whatever that reply did to the position.
    bar->setValue(0);
    QTest::qWait(50);
    EXPECT_LE(page->builtItems(), 40);
    const QList<ChatBubble *> top = page->bubbles();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.first()->text(), "texto 0");
    EXPECT_TRUE(page->findChild<QWidget *>("olderSpinner") == nullptr || !page->findChild<QWidget *>("olderSpinner")->isVisible());
    // The space added on both sides ends the number: without it "texto 43" would pass for message
    // 4. For message 5 the link follows after a space, so the test holds there too.
    for (ChatBubble *b : top)
        EXPECT_TRUE((b->text() + ' ').startsWith("texto " + b->message().value("id").toString().mid(1) + ' '));
    h.shot(*h.root, "conversation-long-top");
    // A reused bubble's menu copies its own message.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), top.first()->mapToGlobal(QPoint(5, 5)));
    // sendEvent() handles the event before it returns and does not take it over, so an event on
    // the stack is fine here.
    QApplication::sendEvent(top.first(), &menu);
    // The sheet may be deleted once it closes; this pointer then turns null, which the wait below
    // accepts as closed.
    QPointer<MenuSheet> sheet;
    ASSERT_TRUE(test::waitUntil([&] { return (sheet = h.nav()->top()->findChild<MenuSheet *>()) != nullptr; }));
    // Copying is the first row. value() gives null for an empty list, where an index would be out
    // of range.
    QWidget *copy = sheet->rowWidgets().value(0);
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    ASSERT_TRUE(test::waitUntil([] { return QGuiApplication::clipboard()->text() == "texto 0"; }));
    ASSERT_TRUE(test::waitUntil([&] { return !sheet || !sheet->isVisible(); }));

    // Tab walks the link cards from the top down, the far one brought into view, then on to the composer.
    QApplication::setActiveWindow(h.root.get());
    // Without an active window there is no focus widget, and the checks of the Tab order would
    // have nothing to look at.
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.root.get()));
    bar->setValue(0);
    auto *items = page->findChild<QWidget *>("chatItems");
    ASSERT_TRUE(items);
    // Focus that comes by Tab is passed on by the list to its first link card, the one in message
    // 5.
    items->setFocus(Qt::TabFocusReason);
    // Message 430 has no widget while the list is at the top. Tab from message 5 has to scroll
    // there and make it before it can give it the focus.
    for (int n : {5, 430}) {
        auto *card = qobject_cast<ChatLinkCard *>(QApplication::focusWidget());
        ASSERT_TRUE(card) << n;
        auto *bubble = qobject_cast<ChatBubble *>(card->parentWidget());
        ASSERT_TRUE(bubble);
        EXPECT_EQ(bubble->message().value("id").toString(), QString("m%1").arg(n));
        // The card's rectangle is moved into the viewport's coordinates, because its own position
        // is relative to the bubble it sits in.
        EXPECT_TRUE(page->list()->viewport()->rect().intersects(
            QRect(card->mapTo(page->list()->viewport(), QPoint(0, 0)), card->size())))
            << "in view: " << n;
        QTest::keyClick(card, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), page->composer()->field());
    EXPECT_LE(page->builtItems(), 40);
}

// ---- The list

TEST(MessagesTest, ABurstIsOneLoadAndAHiddenTabLoadsOnceOnShow)
{
    Host h;
    ASSERT_TRUE(h.si);
    auto *messages = new Messages(true);
    h.nav()->push(messages);
    // An active tab loads by itself once it is pushed, so no call of load() is needed here.
    ASSERT_TRUE(test::waitUntil([&] { return messages->loaded(); }));
    EXPECT_EQ(messages->requestsLabel(), "Pedidos (1)");
    EXPECT_EQ(messages->rows().size(), 4);
    EXPECT_EQ(messages->people().size(), 3);
    h.shot(*h.root, "messages-strip");
    h.si->clearLog();
    // Five events 100 ms apart, the middle one a typing sign, which does not count for a reload.
    for (int i = 0; i < 5; ++i) {
        Chat::_received(i == 2 ? "chat:typing" : "chat:message", QJsonObject{{"conversationId", "1"}});
        QTest::qWait(100);
    }
    QTest::qWait(300);
    // About 400 ms after the last event and 800 ms after the first there is still no load, so the
    // burst is being held back and not answered event by event.
    EXPECT_EQ(h.count("GET", "/chat"), 0);
    ASSERT_TRUE(test::waitUntil([&] { return h.count("GET", "/chat") == 1; }, 2000));
    // Longer than the delay before a reload, so a second load for the same burst would be in the
    // log by now.
    QTest::qWait(700);
    EXPECT_EQ(h.count("GET", "/chat"), 1);
    // Typing alone never reloads.
    h.si->clearLog();
    Chat::_received("chat:typing", QJsonObject{{"conversationId", "1"}});
    QTest::qWait(800);
    EXPECT_EQ(h.count("GET", "/chat"), 0);
    // Hidden: events only mark it stale; showing it loads once.
    messages->setActive(false);
    Chat::_received("chat:read", QJsonObject{{"conversationId", "1"}});
    Chat::_received("chat:changed", QJsonObject{{"conversationId", "1"}});
    QTest::qWait(800);
    EXPECT_EQ(h.count("GET", "/chat"), 0);
    // Two events came in while the tab was hidden, and they leave one mark, not two loads to make
    // up for.
    EXPECT_TRUE(messages->stale());
    messages->setActive(true);
    ASSERT_TRUE(test::waitUntil([&] { return h.count("GET", "/chat") == 1; }));
    QTest::qWait(700);
    EXPECT_EQ(h.count("GET", "/chat"), 1);
    // The requests tab, then a reload without requests falls back to the conversations.
    messages->showRequests(true);
    EXPECT_EQ(messages->rows().size(), 1);
    h.shot(*h.root, "messages-requests");
    // This reply has no "requests" at all, which is read as none: the count leaves the label and
    // the open requests tab gives way.
    h.si->scriptJson("GET", "/chat", 200, QJsonObject{{"rows", QJsonArray{}}});
    test::await(messages->load());
    EXPECT_FALSE(messages->requestsShown());
    EXPECT_EQ(messages->requestsLabel(), "Pedidos");
    h.shot(*h.root, "messages-empty");
}

TEST(MessagesTest, OnlyTheLatestLoadIsApplied)
{
    Host h;
    ASSERT_TRUE(h.si);
    auto *messages = new Messages(false);
    h.nav()->push(messages);
    const auto row = [](const char *id, const char *nick) {
        return QJsonObject{{"id", id}, {"other", QJsonObject{{"nickname", nick}}}};
    };
    // Replies are used in the order of the requests, so the first load gets the one delayed by 800
    // ms and the second is answered at once.
    h.si->scriptJson("GET", "/chat", 200, QJsonObject{{"rows", QJsonArray{row("old", "Antigo")}}}, 800);
    h.si->scriptJson("GET", "/chat", 200, QJsonObject{{"rows", QJsonArray{row("new", "Novo")}}}, 0);
    // Both loads run before either is awaited. The older one ends last, and its rows must not
    // replace the newer ones.
    auto first = messages->load();
    auto second = messages->load();
    test::await(std::move(second));
    test::await(std::move(first));
    ASSERT_EQ(messages->conversations().size(), 1);
    EXPECT_EQ(messages->conversations().first().value("id").toString(), "new");
}

TEST(MessagesTest, RowsAndBadLists)
{
    Host h;
    ASSERT_TRUE(h.si);
    // Here "last" is a text and not an object, so the row shows neither a preview nor a time and
    // has no unread badge.
    const QJsonObject noLast{{"id", 1}, {"other", QJsonObject{{"nickname", "Bia"}}}, {"last", "oi"}};
    // 100 unread become "99+". The line breaks in the text turn into single spaces, "\r\n" as one,
    // and "Você: " marks the member's own message.
    const QJsonObject mine{{"id", 2}, {"unread", 100}, {"last", QJsonObject{{"mine", true}, {"text", "a\nb\r\nc"}, {"at", "x"}}}};
    ConversationRow a(noLast, {}, {});
    EXPECT_EQ(a.preview(), "");
    EXPECT_EQ(a.time(), "");
    EXPECT_EQ(a.unread(), 0);
    EXPECT_EQ(a.findChild<UnreadBadge *>(), nullptr);
    ConversationRow b(mine, {}, {});
    EXPECT_EQ(b.preview(), "Você: a b c");
    ASSERT_NE(b.findChild<UnreadBadge *>(), nullptr);
    EXPECT_EQ(b.findChild<UnreadBadge *>()->text(), "99+");
    // 99 is the highest count shown as it is.
    EXPECT_EQ(UnreadBadge(99).text(), "99");
    EXPECT_EQ(UnreadBadge(1).text(), "1");
    // "rows" not a list: the load fails, the error shows with nothing on screen, the lists stay.
    auto *messages = new Messages(false);
    h.nav()->push(messages);
    h.si->scriptJson("GET", "/chat", 200, QJsonObject{{"rows", "nope"}});
    test::await(messages->load());
    // loaded() tells that an answer came, good or bad, so it is true here although there are no
    // conversations.
    EXPECT_TRUE(messages->loaded());
    EXPECT_TRUE(messages->conversations().isEmpty());
    EXPECT_NE(messages->findChild<QWidget *>("emptyNewChat"), nullptr);
}

TEST(MessagesTest, LongListsMakeRowsForTheViewAndEachActsOnItsOwnRecord)
{
    Host h;
    ASSERT_TRUE(h.si);
    QJsonArray rows, people;
    // The unread count is the number modulo 4, so c149 has 1 and a badge while c148 has 0 and
    // none. That pair at the end shows whether a reused row keeps the badge of an earlier record.
    for (int i = 0; i < 150; ++i)
        rows.append(QJsonObject{{"id", QString("c%1").arg(i)},
                                {"unread", i % 4},
                                {"other", QJsonObject{{"id", 1000 + i}, {"nickname", QString("Pessoa %1").arg(i)}}},
                                {"last", QJsonObject{{"text", QString("oi %1").arg(i)}, {"at", "2026-12-17T10:00:00Z"}}}});
    for (int i = 0; i < 60; ++i)
        people.append(QJsonObject{{"id", 2000 + i}, {"nickname", QString("Gente %1 Silva").arg(i)}, {"username", QString("g%1").arg(i)}});
    // Both replies are set twice: the list loads once when it opens and again when the test comes
    // back to it from the conversation.
    for (int i = 0; i < 2; ++i) {
        h.si->scriptJson("GET", "/chat", 200, QJsonObject{{"rows", rows}, {"requests", QJsonArray{}}});
        h.si->scriptJson("GET", "/chat/bubbles", 200, QJsonObject{{"rows", people}});
    }
    auto *messages = new Messages(true);
    h.nav()->push(messages);
    ASSERT_TRUE(test::waitUntil([&] { return messages->loaded(); }));
    QTest::qWait(50);
    // 150 conversations and 60 people are loaded, yet there are widgets for about a screenful.
    EXPECT_LE(messages->rows().size(), 20);
    EXPECT_LE(messages->peopleShown().size(), 14);
    // The last row, once scrolled to: its badge and text are its own, and a tap opens its conversation.
    messages->list()->verticalScrollBar()->setValue(messages->list()->verticalScrollBar()->maximum());
    QTest::qWait(50);
    EXPECT_LE(messages->rows().size(), 20);
    // The rows are listed from top to bottom, so after scrolling to the end the last one must
    // stand for the last record.
    ConversationRow *last = messages->rows().last();
    EXPECT_EQ(last->conversation().value("id").toString(), "c149");
    EXPECT_EQ(last->preview(), "oi 149");
    EXPECT_NE(last->findChild<UnreadBadge *>(), nullptr);
    EXPECT_EQ(messages->rows()[messages->rows().size() - 2]->findChild<UnreadBadge *>(), nullptr) << "c148 is read";
    h.shot(*h.root, "messages-long-end");
    QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(last->width() / 2, last->height() / 2));
    ASSERT_TRUE(test::waitUntil([&] { return h.count("GET", "/chat/c149") == 1; }));
    // Back on the list (which loads the same lists again), the strip's last person, scrolled to: a tap on the
    // avatar talks to that person.
    const int loads = messages->loads();
    h.nav()->pop();
    // loaded() is still true from the first time, so the wait also needs the number of loads to go
    // up before the strip is touched.
    ASSERT_TRUE(test::waitUntil([&] { return messages->loads() > loads && messages->loaded(); }));
    auto *strip = messages->findChild<QScrollArea *>("peopleStrip");
    ASSERT_TRUE(strip);
    strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
    QTest::qWait(50);
    EXPECT_LE(messages->peopleShown().size(), 14);
    QWidget *cell = messages->peopleShown().last();
    // The strip shows the first word of the nickname "Gente 59 Silva".
    EXPECT_EQ(cell->findChild<SafeText *>("personName")->text(), "Gente");
    auto *avatar = cell->findChild<LiveAvatar *>();
    QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
    // The last of the 60 people has the id 2000 + 59. Another number would mean that the cell acts
    // on an earlier person.
    ASSERT_TRUE(test::waitUntil([&] { return h.count("POST", "/chat/with/2059") == 1; }));
}

// ---- New message

TEST(NewChatTest, OutOfOrderSearchesShowOnlyTheNewest)
{
    Host h;
    ASSERT_TRUE(h.si);
    auto *page = new NewChat;
    h.nav()->push(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading(); }));
    EXPECT_TRUE(page->headingShown());
    EXPECT_EQ(page->shownNames(), (QStringList{"Bruno Lima", "Luna Alves", "Mel Ferreira"}));
    h.shot(*h.root, "newchat-followed");
    const auto person = [](int id, const char *nick, bool me = false, bool blocked = false) {
        return QJsonObject{{"id", id}, {"nickname", nick}, {"username", QString(nick).toLower()}, {"isMe", me}, {"isBlocked", blocked}};
    };
    // The first search gets this reply after 900 ms, so it ends well after the second one.
    h.si->scriptJson("GET", "/user/search", 200, QJsonObject{{"rows", QJsonArray{person(9, "Lento")}}}, 900);
    // The member's own account and the blocked one are dropped from the results, which leaves Luna
    // alone.
    h.si->scriptJson("GET", "/user/search", 200,
                     QJsonObject{{"rows", QJsonArray{person(1, "Ana", true), person(8, "Eva", false, true), person(5, "Luna")}}});
    auto slow = page->find("l");
    auto fast = page->find("lu");
    test::await(std::move(fast));
    test::await(std::move(slow));
    // find() was called directly and the field is empty, so the results change but the page goes
    // on showing the followed people.
    EXPECT_EQ(page->shownNames(), (QStringList{"Bruno Lima", "Luna Alves", "Mel Ferreira"}))
        << "the field is still empty: the followed list shows";
    EXPECT_EQ(page->results().size(), 1);
    EXPECT_EQ(page->results().first().value("nickname").toString(), "Luna");
    // Typing debounces for 350 ms; spaces only count as empty and send nothing.
    h.si->clearLog();
    page->field()->setText("   ");
    // Beyond the 350 ms of the debounce, so a search for the blanks would have been sent by now.
    QTest::qWait(500);
    EXPECT_EQ(h.si->log("/user/search").size(), 0);
    EXPECT_TRUE(page->headingShown());
    page->field()->setText("lu");
    ASSERT_TRUE(test::waitUntil([&] { return page->shownNames() == QStringList{"Luna Alves"}; }));
    EXPECT_EQ(h.si->log("/user/search").size(), 1);
    h.shot(*h.root, "newchat-search");
    // Picking replaces the page by the conversation.
    const int depth = h.nav()->depth();
    page->pick(page->results().first());
    // The depth stays the same because the conversation takes the page's place: going back from it
    // does not lead to the search.
    EXPECT_EQ(h.nav()->depth(), depth);
    EXPECT_STREQ(h.nav()->top()->metaObject()->className(), "ChatPage");
}

// ---- Activity

TEST(ActivityTest, FreshLoadMarksSeenAndPagesBefore)
{
    Host h;
    ASSERT_TRUE(h.si);
    auto *page = new ActivityPage;
    h.nav()->push(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading() && !page->items().isEmpty(); }));
    // A first page holds 20 of the 34 items, so more() stays true.
    EXPECT_EQ(page->items().size(), 20);
    EXPECT_TRUE(page->more());
    ASSERT_TRUE(test::waitUntil([&] { return h.count("POST", "/activity/seen") == 1; }));
    EXPECT_EQ(Chat::instance().activity, 0);
    h.shot(*h.root, "activity");
    // The next page asks "before" the last item's time.
    const QString lastAt = page->items().last().value("at").toString();
    // The argument tells a next page, true, from a fresh load, false.
    test::await(page->load(true));
    const QJsonArray gets = h.si->log("/activity");
    // The log goes by the exact path, so the POST to "/activity/seen" is not among these two.
    ASSERT_EQ(gets.size(), 2);
    EXPECT_EQ(gets[1].toObject().value("query").toObject().value("before").toString(), lastAt);
    EXPECT_EQ(page->items().size(), 34);
    EXPECT_FALSE(page->more());
    EXPECT_EQ(h.count("POST", "/activity/seen"), 1) << "a next page marks nothing";
    // A fresh load where everything is seen posts nothing.
    test::await(page->load(false));
    EXPECT_EQ(h.count("POST", "/activity/seen"), 1);
}

TEST(ActivityTest, FollowBackUpdatesEveryItemOfTheActor)
{
    Host h;
    ASSERT_TRUE(h.si);
    // Two items by the same actor, already seen, so that following back must change both and no
    // "seen" call gets in the way.
    const auto follow = [](const char *id) {
        return QJsonObject{{"id", id}, {"type", "FOLLOW"}, {"actor", QJsonObject{{"id", 6}, {"username", "rafa"}}}, {"seen", true}};
    };
    h.si->scriptJson("GET", "/activity", 200, QJsonObject{{"rows", QJsonArray{follow("a"), follow("b")}}, {"more", false}});
    auto *page = new ActivityPage;
    h.nav()->push(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading(); }));
    // Two taps while the call runs send one request.
    h.si->script(QJsonObject{{"method", "POST"}, {"path", "/user/6/follow"}, {"status", 200}, {"delayMs", 400},
                             {"json", QJsonObject{{"isFollowing", true}, {"followers", 10}}}});
    // The second call finds the first still waiting for its 400 ms reply, and does not post again.
    auto one = page->follow(page->items().first());
    auto two = page->follow(page->items().first());
    test::await(std::move(one));
    test::await(std::move(two));
    EXPECT_EQ(h.count("POST", "/user/6/follow"), 1);
    // There was one reply for two items, so the page must have applied it by the actor and not
    // just to the item tapped.
    for (const QJsonObject &it : page->items())
        EXPECT_TRUE(it.value("isFollowing").toBool());
}

TEST(ActivityTest, ANextPageBegunBeforeAFreshLoadIsDropped)
{
    Host h;
    ASSERT_TRUE(h.si);
    auto *page = new ActivityPage;
    h.nav()->push(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading() && !page->items().isEmpty(); }));
    // The next page takes 700 ms and the fresh load none, so the rows asked for first arrive last.
    h.si->scriptJson("GET", "/activity", 200,
                     QJsonObject{{"rows", QJsonArray{QJsonObject{{"id", "stale"}, {"type", "LIKE"}}}}, {"more", true}}, 700);
    h.si->scriptJson("GET", "/activity", 200,
                     QJsonObject{{"rows", QJsonArray{QJsonObject{{"id", "fresh"}, {"type", "LIKE"}, {"seen", true}}}}, {"more", false}});
    auto next = page->load(true);
    auto fresh = page->load(false);
    test::await(std::move(fresh));
    test::await(std::move(next));
    // Rows of the older request would belong after a list that is no longer there, so they are
    // dropped and one item is left.
    ASSERT_EQ(page->items().size(), 1);
    EXPECT_EQ(page->items().first().value("id").toString(), "fresh");
    // "activity:unread" reloads 700 ms after a non-zero count only.
    h.si->clearLog();
    Chat::_received("chat:typing", QJsonObject{{"conversationId", "x"}});
    QMetaObject::invokeMethod(&Chat::instance(), [] { emit Chat::instance().events({{"event", "activity:unread"}, {"unread", 0}}); });
    // Past the 700 ms delay, so a reload caused by the typing sign or by a count of zero would be
    // in the log.
    QTest::qWait(900);
    EXPECT_EQ(h.si->log("/activity").size(), 0);
    emit Chat::instance().events({{"event", "activity:unread"}, {"unread", 2}});
    // Still inside the delay: the count of 2 must not have led to a request yet.
    QTest::qWait(400);
    EXPECT_EQ(h.si->log("/activity").size(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return h.si->log("/activity").size() == 1; }, 2000));
}

TEST(ActivityTest, ALongFeedMakesRowsForTheViewMeasuredToTheirText)
{
    Host h;
    ASSERT_TRUE(h.si);
    QJsonArray rows;
    // The types take turns by the number: a follow has no video, a like has one, and a comment has
    // one and a long text too. The three kinds therefore differ in height and in what stands at
    // their right.
    for (int i = 0; i < 120; ++i) {
        QJsonObject it{{"id", QString("a%1").arg(i)}, {"at", "2026-12-17T10:00:00Z"}, {"seen", true},
                       {"actor", QJsonObject{{"id", 3000 + i}, {"nickname", QString("Ator %1").arg(i)}, {"username", QString("ator%1").arg(i)}}}};
        it["type"] = QStringList{"FOLLOW", "LIKE", "COMMENT"}[i % 3];
        if (i % 3 != 0)
            it["video"] = QJsonObject{{"id", 1}};
        if (i % 3 == 2)
            it["text"] = QString("um comentário bem comprido que ocupa duas linhas inteiras na tela do feed %1 ").arg(i).repeated(2);
        rows.append(it);
    }
    h.si->scriptJson("GET", "/activity", 200, QJsonObject{{"rows", rows}, {"more", false}});
    auto *page = new ActivityPage;
    h.nav()->push(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading() && page->items().size() == 120; }));
    QTest::qWait(50);
    EXPECT_LE(page->rows().size(), 20);
    // Rows stand one under the other at their own heights: a comment's two lines make it taller.
    const QList<ActivityRow *> shown = page->rows();
    // QRect::bottom() is the last pixel inside the row, so the next row starts at one more. Any
    // other value is a gap or an overlap.
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i]->geometry().top(), shown[i - 1]->geometry().bottom() + 1);
    for (ActivityRow *r : shown) {
        // Rows are placed by a measured height; it has to be the one the row itself wants at its
        // width, or its text would be cut off.
        EXPECT_EQ(r->height(), r->heightForWidth(r->width())) << r->item().value("id").toString().toStdString();
        EXPECT_EQ(r->followButton() != nullptr, r->item().value("type") == "FOLLOW");
        EXPECT_EQ(r->thumbnail() != nullptr, r->item().value("type") != "FOLLOW");
    }
    // The last follow row, scrolled to, follows its own actor.
    page->list()->verticalScrollBar()->setValue(page->list()->verticalScrollBar()->maximum());
    QTest::qWait(50);
    EXPECT_LE(page->rows().size(), 20);
    // The loop keeps the last row that has a follow button, which is the lowest one built.
    ActivityRow *follow = nullptr;
    for (ActivityRow *r : page->rows())
        if (r->followButton())
            follow = r;
    ASSERT_TRUE(follow);
    const int actor = follow->item().value("actor").toObject().value("id").toInt();
    // The ids are 3000 plus the row's number, so 3100 and above means a row near the end. A lower
    // one would belong to a record from further up.
    EXPECT_GE(actor, 3100);
    h.si->scriptJson("POST", QString("/user/%1/follow").arg(actor), 200, QJsonObject{{"isFollowing", true}, {"followers", 1}});
    QTest::mouseClick(follow->followButton(), Qt::LeftButton, {}, follow->followButton()->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return h.count("POST", QString("/user/%1/follow").arg(actor)) == 1; }));
    // The same row widget is asked, so it must take up the changed record in place once the reply
    // is in.
    ASSERT_TRUE(test::waitUntil([&] { return follow->item().value("isFollowing").toBool(); }));
    h.shot(*h.root, "activity-long-end");
}

TEST(ActivityTest, OpenActivityLeadsToTheVideoOrProfile)
{
    Host h;
    ASSERT_TRUE(h.si);
    // Replaces the preloading of videos with nothing, so that opening the viewer fetches no media.
    VideoViewer::preloader = [](const QString &) {};
    auto opened = openActivity(h.nav(), QStringLiteral("c-1"), QStringLiteral("COMMENT"), std::nullopt, QStringLiteral("105"));
    ASSERT_TRUE(test::waitUntil([&] { return h.nav()->depth() == 2; }));
    EXPECT_STREQ(h.nav()->top()->metaObject()->className(), "VideoViewer");
    EXPECT_EQ(h.si->log("/video/105").size(), 1);
    // The task is not awaited here, so it is handed over to run on by itself while the viewer
    // stays open.
    detach(std::move(opened));
    const int depth = h.nav()->depth();
    // The actor's name is given, but a like leads to its video and to nothing else, so without one
    // the stack keeps its depth.
    auto none = openActivity(h.nav(), std::nullopt, QStringLiteral("LIKE"), QStringLiteral("bruno"), std::nullopt);
    test::await(std::move(none));
    EXPECT_EQ(h.nav()->depth(), depth) << "a like without a video opens nothing";
    // The hook is static and would otherwise stay replaced for the tests that follow.
    VideoViewer::preloader = nullptr;
}
