// The support inbox's list and conversation against the stand-in: what they ask and when (on a hand-driven
// clock for the debounces), what they show, what a reply does and how its marks follow, and bad replies.
#include "activity/inbox/InboxChat.h"
#include "activity/inbox/InboxList.h"
#include "activity/inbox/InboxPage.h"
#include "activity/messages/ChatView.h"
#include "activity/panel/Panels.h"
#include "activity/userProfile/UserProfile.h"
#include "component/SafeText.h"
#include "component/Ui/Choice.h"
#include "panel/PanelSupport.h"
#include "support/TimerQueue.h"
#include "util/Chat.h"
#include "util/LiveTimers.h"
#include "util/Realtime.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The debounces on a clock that moves only when the test says so.
class HandTimers : public LiveEvents::Timers
{
public:
    // Takes over the timers for the whole process while it lives. The destructor puts null back,
    // so later code does not call into a dead object.
    HandTimers() { LiveEvents::setTimers(this); }
    ~HandTimers() override { LiveEvents::setTimers(nullptr); }
    void after(QObject *ctx, int ms, std::function<void()> fn) override { queue.after(ctx, ms, std::move(fn)); }
    qint64 now() const override { return queue.now(); }
    // Runs the callbacks that fall due, then lets Qt deliver the events they caused. Replies from
    // the service still arrive in real time, so tests advance this clock for debounces and use
    // waitUntil for replies.
    void advance(int ms)
    {
        queue.advance(ms);
        QCoreApplication::processEvents();
    }
    test::TimerQueue queue;
};

// Gives each test a freshly reset service and a narrow host window with a navigator to push pages
// on. Requests are checked through the service's log, which tests clear before a step whose
// requests they count.
class InboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        si = test::freshService();
        ASSERT_TRUE(si);
        si->control("POST", "inbox/config", QJsonObject{{"demo", false}});
        host = std::make_unique<paneltest::Host>(QSize(480, 800));
        // Cleared last, so requests made while the host was being built do not count.
        si->clearLog();
    }
    void TearDown() override
    {
        // The pages go first, while the connection and the counters they use are still there.
        // Those are shared by the whole process, so they are then reset to keep one test's unread
        // count out of the next.
        host.reset();
        Realtime::close();
        Chat::clear();
    }
    QJsonArray gets(const QString &path) const { return paneltest::requests(si, "GET", path); }
    InboxPage *openList()
    {
        auto *page = new InboxPage;
        host->nav()->push(page);
        EXPECT_TRUE(settled(page));
        return page;
    }
    // With loads given, it first waits until at least that many list requests are in the log since
    // it was last cleared. This matters when a list is already on screen, because the old list
    // alone would satisfy the first condition before the new request had gone out.
    bool settled(InboxPage *page, int loads = -1)
    {
        // Settled: a list (or the empty state) shows and no load is waiting for its reply.
        return test::waitUntil([&] { return page->conversations() && (loads < 0 || int(gets("/inbox").size()) >= loads); }, 8000)
            && test::waitUntil([&] { return !page->spinnerShown(); }, 8000);
    }
    // Returns once the conversation or an error is there, or after 8 seconds with neither. It
    // records no failure itself, so callers check which of the two they got.
    InboxChat *openChat(const QString &id)
    {
        auto *page = new InboxChat(id);
        host->nav()->push(page);
        test::waitUntil([&] { return page->conversation() || page->error(); }, 8000);
        return page;
    }
    // Reaching the end of the scroll range is what makes the list ask for its next page.
    static void toEnd(InboxList *list) { list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum()); }
    QString notice() const { return test::noticeText(*host->root); }

    StandIn *si = nullptr;
    std::unique_ptr<paneltest::Host> host;
};

// Item i is dated i + 1 minutes before from, so the items run from newest to oldest and all are
// older than from. Passing the last listed time makes them continue the list without overlap.
QJsonArray fakeItems(int count, int firstId, const QDateTime &from)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out << QJsonObject{{"id", firstId + i}, {"channel", "WHATSAPP"}, {"name", QStringLiteral("Pessoa %1").arg(firstId + i)},
                           {"lastAt", from.addSecs(-60 * (i + 1)).toUTC().toString(Qt::ISODateWithMs)}, {"lastText", "oi"}};
    return out;
}

} // namespace

TEST_F(InboxTest, ThePanelsEntryOpensTheList)
{
    for (const PanelItem &item : platformPanel().items)
        if (item.key == "inbox") {
            // The builder's page is not pushed on a navigator here, so the test owns it and
            // deletes it.
            std::unique_ptr<QWidget> page(item.builder());
            EXPECT_EQ(page->objectName(), "InboxPage");
            // Compares addresses: the entry must point at the live counter itself, so that its
            // badge follows later changes.
            EXPECT_EQ(item.badge, &Chat::instance().inbox);
            // Its first load reaches the service before the next test counts requests.
            EXPECT_TRUE(test::waitUntil([&] { return !gets("/inbox").isEmpty(); }));
        }
}

TEST_F(InboxTest, PagesBackByTheLastTimeAndStopsOnAShortPage)
{
    InboxPage *page = openList();
    // A full page is 30 conversations. A reply of that length leaves more true, and a shorter one
    // ends the paging.
    ASSERT_EQ(page->conversations()->size(), 30);
    EXPECT_TRUE(page->more());
    EXPECT_EQ(paneltest::queryOf(gets("/inbox").first()), QJsonObject());
    EXPECT_EQ(Chat::instance().inbox, 22) << "the counter comes from the load";
    ASSERT_FALSE(page->rows().isEmpty());
    EXPECT_LT(page->rows().size(), 20) << "only rows on screen are built";

    toEnd(page->list());
    ASSERT_TRUE(test::waitUntil([&] { return page->conversations()->size() == 60 && !page->loadingMore(); }));
    const QJsonArray asked = gets("/inbox");
    ASSERT_EQ(asked.size(), 2) << QJsonDocument(asked).toJson().toStdString();
    // The second page is asked for by the time of the last conversation of the first, at index 29,
    // and not by a page number.
    EXPECT_EQ(paneltest::queryOf(asked.last())["before"], page->conversations()->at(29).value("lastAt"));
    EXPECT_TRUE(page->more());

    // A page of 29, one of them already listed (its time moved): it is listed once, and paging stops.
    const QDateTime last = QDateTime::fromString(page->conversations()->last().value("lastAt").toString(), Qt::ISODateWithMs);
    QJsonArray items = fakeItems(28, 900, last);
    // The reply now holds 28 new items and one that is already listed, 29 in all. That is under
    // 30, so paging stops, and the list grows from 60 to 88 and not to 89.
    items.prepend(page->conversations()->at(5));
    si->scriptJson("GET", "/inbox", 200, QJsonObject{{"items", items}});
    toEnd(page->list());
    ASSERT_TRUE(test::waitUntil([&] { return page->conversations()->size() == 88; }));
    EXPECT_FALSE(page->more());
    toEnd(page->list());
    // Gives an unwanted fourth request time to show. The three expected ones are the first page,
    // the second and the short one.
    QTest::qWait(200);
    EXPECT_EQ(gets("/inbox").size(), 3);
    test::saveShot(*host->root, "inbox", "list-paged-narrow");
}

TEST_F(InboxTest, FiltersSearchAndEventsOnTheirClocks)
{
    HandTimers clock;
    InboxPage *page = openList();
    si->clearLog();

    // A chip shows the spinner until its reply; the chosen one again reloads too.
    paneltest::click(page->chips().at(1));
    // The spinner has to be there as soon as the click returns, before the reply. The waits after
    // a click rely on this to tell the new load from the old list.
    EXPECT_TRUE(page->spinnerShown());
    ASSERT_TRUE(settled(page, 1));
    EXPECT_EQ(paneltest::queryOf(gets("/inbox").last()), QJsonObject({{"unread", "1"}}));
    for (const InboxConversation &c : *page->conversations())
        EXPECT_GE(c.value("unread").toInt(), 1);
    test::saveShot(*host->root, "inbox", "list-unread-narrow");
    paneltest::click(page->chips().at(2));
    ASSERT_TRUE(settled(page, 2));
    paneltest::click(page->chips().at(2));
    EXPECT_TRUE(page->spinnerShown());
    ASSERT_TRUE(settled(page, 3));
    EXPECT_EQ(paneltest::queryOf(gets("/inbox").last()), QJsonObject({{"channel", "WHATSAPP"}}));
    EXPECT_TRUE(page->chips().at(2)->selected());
    EXPECT_FALSE(page->chips().at(0)->selected());

    // "abc" typed quickly: one reload, 450 ms after the last key; the rows stay until its reply.
    si->clearLog();
    const int shown = int(page->conversations()->size());
    // The reply is held back for 300 ms of real time, which leaves a gap in which the request is
    // already logged but the old rows must still be shown.
    si->script({{"method", "GET"}, {"path", "/inbox"}, {"status", 200}, {"delayMs", 300}, {"json", QJsonObject{{"items", QJsonArray()}}}});
    for (const char *key : {"a", "b", "c"}) {
        QTest::keyClicks(page->searchBox(), QString::fromLatin1(key));
        clock.advance(100);
    }
    // The clock already moved 100 ms after the last key, so 349 more make 449, one short of the
    // 450 ms delay. The next step of 1 sets off the reload.
    clock.advance(349);
    EXPECT_TRUE(gets("/inbox").isEmpty());
    clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return gets("/inbox").size() == 1; }));
    EXPECT_EQ(int(page->conversations()->size()), shown);
    ASSERT_TRUE(test::waitUntil([&] { return page->conversations()->isEmpty(); }));
    EXPECT_EQ(paneltest::queryOf(gets("/inbox").first()), QJsonObject({{"channel", "WHATSAPP"}, {"search", "abc"}}));
    EXPECT_EQ(page->emptyTitle(), "Nada encontrado");
    // Far past the delay, to show that the earlier keys left no reload of their own waiting.
    clock.advance(1000);
    EXPECT_EQ(gets("/inbox").size(), 1);

    // Five changes 100 ms apart, of any conversation: one reload, 500 ms after the fifth.
    si->clearLog();
    // The clock does not move after the fifth event, so the full 500 ms are still ahead when the
    // loop ends: nothing at 499, and the reload at 500.
    for (int i = 0; i < 5; ++i) {
        emit Chat::instance().events(QJsonObject{{"event", "inbox:changed"}, {"conversationId", QString::number(101 + i)}});
        if (i < 4)
            clock.advance(100);
    }
    emit Chat::instance().events(QJsonObject{{"event", "chat:changed"}});
    clock.advance(499);
    EXPECT_TRUE(gets("/inbox").isEmpty());
    clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return gets("/inbox").size() == 1; }));
    clock.advance(1000);
    EXPECT_EQ(gets("/inbox").size(), 1);

    // Blanks in the box send no search, yet an empty reply reads "Nada encontrado"; "Todas" alone reads the other.
    page->searchBox()->setText("   ");
    // The query leaves blanks out, while the empty title goes by the box as typed, so three spaces
    // still count as a search there. The hand-driven clock stands still, so it is the chip's click
    // that loads.
    si->scriptJson("GET", "/inbox", 200, QJsonObject{{"items", QJsonArray()}});
    paneltest::click(page->chips().at(0));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(paneltest::queryOf(gets("/inbox").last()), QJsonObject());
    EXPECT_EQ(page->emptyTitle(), "Nada encontrado");
    page->searchBox()->setText("");
    si->scriptJson("GET", "/inbox", 200, QJsonObject{{"items", QJsonArray()}});
    paneltest::click(page->chips().at(0));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(page->emptyTitle(), "Nenhuma mensagem ainda");
    EXPECT_FALSE(page->emptyText().isEmpty());
    // The scripted reply has no unread field, and the counter drops to 0 instead of keeping its
    // earlier value.
    EXPECT_EQ(Chat::instance().inbox, 0) << "a reply without a count sets 0";
    test::saveShot(*host->root, "inbox", "list-empty-narrow");
    host->resize({1300, 860});
    test::saveShot(*host->root, "inbox", "list-empty-wide");
}

TEST_F(InboxTest, FailuresAndTheNewestLoadWins)
{
    // The first load failing: its notice, then the empty state in place of the spinner.
    si->scriptJson("GET", "/inbox", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Serviço fora do ar"}}}});
    auto *page = new InboxPage;
    host->nav()->push(page);
    // Settling needs conversations() to be set, so a failed first load must leave an empty list
    // behind. Without one the page would count as loading for good.
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(notice(), "Serviço fora do ar");
    EXPECT_EQ(page->emptyTitle(), "Nenhuma mensagem ainda");
    // A shown list stays through a later failure, of any kind.
    test::await(page->load());
    ASSERT_EQ(page->conversations()->size(), 30);
    si->scriptDrop("GET", "/inbox");
    test::await(page->load());
    EXPECT_EQ(page->conversations()->size(), 30);
    // A reply with status 200 whose body is a list and not an object counts as a failure too, and
    // the shown rows stay.
    si->scriptRaw("GET", "/inbox", 200, "[1,2]");
    test::await(page->load());
    EXPECT_EQ(page->conversations()->size(), 30);
    // Two loads at once: the older, slower reply is dropped.
    si->script({{"method", "GET"}, {"path", "/inbox"}, {"status", 200}, {"delayMs", 400},
                {"json", QJsonObject{{"items", fakeItems(2, 900, QDateTime::currentDateTime())}, {"unread", 9}}}});
    auto slow = page->load();
    // Lets the first request reach the service before the second one starts, so that it takes the
    // delayed scripted reply and the second gets the normal one.
    QTest::qWait(50);
    test::await(page->load());
    // The older load is awaited as well, so its reply is in before the checks. Had it won, the
    // page would show 2 conversations and the counter would be 9.
    test::await(std::move(slow));
    EXPECT_EQ(page->conversations()->size(), 30);
    EXPECT_EQ(Chat::instance().inbox, 22);
}

TEST_F(InboxTest, ComingBackFromAConversationReloadsTheCounter)
{
    InboxPage *page = openList();
    QWidget *row = nullptr;
    // Finds the row by object name and assigns it inside the condition. Rows are built as they
    // come on screen, so it may not exist right after the list settles.
    ASSERT_TRUE(test::waitUntil([&] { return (row = page->list()->findChild<QWidget *>("inboxRow:101")) != nullptr; }));
    si->clearLog();
    paneltest::click(row);
    auto *chat = qobject_cast<InboxChat *>(host->nav()->top());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->conversationId(), "101");
    ASSERT_TRUE(test::waitUntil([&] { return chat->conversation().has_value(); }));
    Navigator::close(chat);
    // Opening the conversation marked it as read, so the reload on return brings the counter from
    // 22 down to 21.
    ASSERT_TRUE(test::waitUntil([&] { return gets("/inbox").size() == 1 && Chat::instance().inbox == 21; }));
    // Only administrators get anything from the inbox.
    for (const auto &[verb, path] : {std::pair{"GET", "/inbox"}, {"GET", "/inbox/101"}, {"GET", "/inbox/unread"},
                                     {"POST", "/inbox/101/messages"}}) {
        const QJsonObject reply = si->call(verb, path, QJsonObject{{"text", "oi"}}, "demo-member-ana").toObject();
        EXPECT_TRUE(reply["$error"].isObject()) << verb << " " << path;
    }
    // Read as an administrator, to see that the refused post left no message behind.
    const QJsonObject mariana = si->call("GET", "/inbox/101", {}, "demo-admin-carla").toObject();
    EXPECT_NE(mariana["messages"].toArray().last()["text"], "oi");
}

TEST_F(InboxTest, AConversationPagesBackAndReloadsOnItsOwnEvents)
{
    HandTimers clock;
    InboxChat *chat = openChat("101");
    ASSERT_TRUE(chat->conversation());
    EXPECT_EQ(chat->title(), "Mariana Costa");
    EXPECT_EQ(chat->channelLine(), "WhatsApp · +5511987654321");
    EXPECT_EQ(chat->accountBand(), "");
    EXPECT_FALSE(chat->profileAction());
    // A conversation loads 40 messages at a time, where the list loads 30.
    ASSERT_EQ(chat->messages().size(), 40);
    EXPECT_TRUE(chat->more());
    EXPECT_LT(chat->bubbles().size(), 40) << "only what is on screen is built";
    EXPECT_FALSE(chat->dayHeaders().isEmpty());

    // Up to the oldest: the next page before the oldest message.
    const QJsonValue oldest = chat->messages().list().first().value("createdAt");
    // Cleared so that the first logged request below is the one for the older page.
    si->clearLog();
    chat->list()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(test::waitUntil([&] { return chat->messages().size() == 80 && !chat->loadingOlder(); }));
    EXPECT_EQ(paneltest::queryOf(gets("/inbox/101").first())["before"], oldest);
    // The 40 older messages are put in above, so the scroll value has to grow by their height.
    // Staying at 0 would mean that the view had jumped to the oldest message.
    EXPECT_GT(chat->list()->verticalScrollBar()->value(), 200) << "what was on screen stays in place";
    test::saveShot(*host->root, "inbox", "chat-whatsapp-older-narrow");

    // Another conversation's change, or one without a message, reloads nothing.
    si->clearLog();
    emit Chat::instance().events(QJsonObject{{"event", "inbox:changed"}, {"conversationId", "102"}, {"messageId", "1"}});
    emit Chat::instance().events(QJsonObject{{"event", "inbox:changed"}, {"conversationId", "101"}, {"unread", 3}});
    // A null messageId counts as none, the same as leaving it out in the event before.
    emit Chat::instance().events(QJsonObject{{"event", "inbox:changed"}, {"conversationId", "101"}, {"messageId", QJsonValue()}});
    // Well past the 300 ms delay, so a reload that had been scheduled by one of the three events
    // would have gone out by now.
    clock.advance(1000);
    EXPECT_TRUE(gets("/inbox/101").isEmpty());
    // Its own, twice: one reload 300 ms after the last; the older pages stay in front of the newest.
    si->control("POST", "inbox/incoming", QJsonObject{{"conversationId", 101}, {"text", "Alô?"}});
    emit Chat::instance().events(QJsonObject{{"event", "inbox:changed"}, {"conversationId", "101"}, {"messageId", "1"}});
    clock.advance(100);
    // This event carries its ids as numbers and the one before as text. Both must match the
    // conversation's id, which the page holds as a string.
    emit Chat::instance().events(QJsonObject{{"event", "inbox:changed"}, {"conversationId", 101}, {"messageId", 2}});
    // The second event, at 100 ms, starts the wait again: nothing at 399 ms, and the reload at
    // 400.
    clock.advance(299);
    EXPECT_TRUE(gets("/inbox/101").isEmpty());
    clock.advance(1);
    // The 80 messages stay and the new one joins them. Replacing the list with the reloaded page
    // would leave 40.
    ASSERT_TRUE(test::waitUntil([&] { return chat->messages().size() == 81; }));
    EXPECT_EQ(gets("/inbox/101").size(), 1);
    EXPECT_TRUE(chat->more()) << "more keeps what the older paging left";
    EXPECT_EQ(chat->messages().list().last().value("text"), "Alô?");

    // A long press on the line under the name copies the number alone.
    chat->copyAddress();
    // The line on screen shows the number with a plus sign, which is not copied.
    EXPECT_EQ(QApplication::clipboard()->text(), "5511987654321");
    EXPECT_EQ(notice(), "WhatsApp copiado");
}

TEST_F(InboxTest, RepliesFollowTheirMarksAndFailuresKeepTheText)
{
    si->control("POST", "inbox/config", QJsonObject{{"deliverMs", 150}, {"readMs", 300}});
    Chat::start();
    // Waits for the live connection before anything is sent, since the events about the reply's
    // marks come over it.
    ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
    QSignalSpy events(&Chat::instance(), &Chat::events);
    InboxChat *chat = openChat("101");
    ASSERT_TRUE(chat->conversation());
    ASSERT_TRUE(chat->composerShown());
    EXPECT_FALSE(chat->notice()) << "the window stays open for a day";

    // Blanks and line breaks alone are no message, so send returns without a request.
    chat->composer()->setText("  \n  ");
    test::await(chat->send());
    EXPECT_TRUE(paneltest::requests(si, "POST", "/inbox/101/messages").isEmpty());
    chat->composer()->setText("  Oi Mariana,\ncaiu sim!  ");
    test::await(chat->send());
    const QJsonArray posts = paneltest::requests(si, "POST", "/inbox/101/messages");
    ASSERT_EQ(posts.size(), 1);
    // Trimmed at both ends, while the line break inside the text is kept.
    EXPECT_EQ(paneltest::body(posts.first()), QJsonObject({{"text", "Oi Mariana,\ncaiu sim!"}}));
    EXPECT_EQ(chat->composer()->text(), "");
    EXPECT_FALSE(chat->sending());
    const QString sent = inboxId(chat->messages().list().last().value("id"));
    // Delivered, then read, each told by an event that reloads the conversation; shown once all along.
    ASSERT_TRUE(test::waitUntil([&] { return chat->messages().list().last().value("status") == "READ"; }, 8000));
    // The reply is first added by send and then comes back with each reload, so it has to be
    // matched by its id to be listed once.
    int copies = 0;
    for (const InboxMessage &m : chat->messages().list())
        copies += inboxId(m.value("id")) == sent;
    EXPECT_EQ(copies, 1);
    QStringList heard;
    // Counts the events about this one message. More than three are allowed, since the check is
    // for the least that the three states must cause.
    for (const QList<QVariant> &e : events) {
        const QJsonObject o = e.first().toJsonObject();
        if (o["event"] == "inbox:changed" && o["messageId"] == sent)
            heard << o["conversationId"].toString();
    }
    EXPECT_GE(heard.size(), 3) << "sent, delivered, read";
    InboxBubble *last = chat->bubbles().isEmpty() ? nullptr : chat->bubbles().last();
    ASSERT_TRUE(last);
    // The bubble is fetched again on each try, because a reload may build new bubbles and leave
    // the earlier pointer stale.
    ASSERT_TRUE(test::waitUntil([&] {
        last = chat->bubbles().last();
        return last->mark() && last->mark()->kind() == InboxStatusMark::Kind::read;
    }));
    EXPECT_TRUE(last->out());

    // The service refuses: its notice, the text stays. No reply at all: the same, with the offline text.
    si->scriptJson("POST", "/inbox/101/messages", 400, QJsonObject{{"$error", QJsonObject{{"msg", "Resposta recusada"}}}});
    chat->composer()->setText("de novo");
    test::await(chat->send());
    EXPECT_EQ(notice(), "Resposta recusada");
    EXPECT_EQ(chat->composer()->text(), "de novo");
    // With sending back to false and the text kept, the next send can go out without typing
    // anything again, as the dropped request below does.
    EXPECT_FALSE(chat->sending());
    si->scriptDrop("POST", "/inbox/101/messages");
    test::await(chat->send());
    EXPECT_EQ(chat->composer()->text(), "de novo");
    EXPECT_FALSE(chat->sending());
    test::saveShot(*host->root, "inbox", "chat-whatsapp-read-narrow");

    // A contact whose replies fail: the reason under the reply, the notice, an empty composer.
    Navigator::close(chat);
    InboxChat *lucas = openChat("106");
    lucas->composer()->setText("Oi Lucas");
    // The service takes this reply and marks it as failed, unlike the refusal above. The message
    // is therefore listed, with its reason, and the composer is emptied.
    test::await(lucas->send());
    EXPECT_EQ(notice(), "A mensagem não foi enviada. Veja o motivo embaixo dela.");
    EXPECT_EQ(lucas->composer()->text(), "");
    ASSERT_TRUE(test::waitUntil([&] { return !lucas->bubbles().isEmpty(); }));
    EXPECT_EQ(lucas->bubbles().last()->reason(), "Não enviada: Este número não recebe mensagens pelo WhatsApp.");
    EXPECT_EQ(lucas->bubbles().last()->look(), InboxBubble::Look::outgoingFailed);
    test::saveShot(*host->root, "inbox", "chat-failed-narrow");
}

TEST_F(InboxTest, WindowsAccountsAndChannels)
{
    // Past a day: the 24-hour text and no input.
    InboxChat *carlos = openChat("105");
    EXPECT_FALSE(carlos->composerShown());
    EXPECT_TRUE(carlos->closedText().startsWith("Já passaram 24 horas"));
    test::saveShot(*host->root, "inbox", "chat-closed-narrow");
    Navigator::close(carlos);
    // Under six hours left: the notice with the hour.
    InboxChat *joao = openChat("104");
    // Stops here if there is no notice, because the next line dereferences it.
    ASSERT_TRUE(joao->notice());
    // The expected text comes from the page's own function, so this checks that the right time is
    // passed on and not the wording.
    EXPECT_EQ(*joao->notice(), *InboxChat::replyNotice(joao->conversation()->value("replyUntil")));
    EXPECT_TRUE(joao->composerShown());
    test::saveShot(*host->root, "inbox", "chat-window-narrow");
    Navigator::close(joao);
    // A linked account: the band and the profile, which opens the member's page.
    InboxChat *bia = openChat("102");
    EXPECT_EQ(bia->title(), "@bia.makeup");
    EXPECT_EQ(bia->channelLine(), "Instagram · 17841400000000102");
    EXPECT_EQ(bia->accountBand(), "Conta no Zomly: Ana Souza (@ana)");
    ASSERT_TRUE(bia->profileAction());
    test::saveShot(*host->root, "inbox", "chat-instagram-narrow");
    paneltest::click(bia->findChild<QWidget *>("inboxProfile"));
    // The cast gives null if a page of another kind was opened, which the assertion then reports.
    auto *profile = qobject_cast<UserProfile *>(host->nav()->top());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->username(), "ana");
    Navigator::close(profile);
    Navigator::close(bia);
    // E-mail: the address, the mail hint, subjects on incoming mail, no marks on replies.
    host->resize({1300, 860});
    InboxChat *pedro = openChat("103");
    EXPECT_EQ(pedro->channelLine(), "E-mail · pedro.henrique@exemplo.com.br");
    EXPECT_EQ(pedro->composer()->field()->placeholderText(), "Resposta por e-mail…");
    ASSERT_TRUE(test::waitUntil([&] { return pedro->bubbles().size() == 4; }));
    EXPECT_EQ(pedro->bubbles().first()->subject(), "Problema com saque");
    // Holds for a reply going out only if it has no mark; incoming mail passes whatever it has.
    for (InboxBubble *b : pedro->bubbles())
        EXPECT_TRUE(!b->out() || !b->mark());
    EXPECT_TRUE(pedro->bubbles().at(2)->mediaNote());
    test::saveShot(*host->root, "inbox", "chat-email-wide");
    pedro->copyAddress();
    EXPECT_EQ(QApplication::clipboard()->text(), "pedro.henrique@exemplo.com.br");
    EXPECT_EQ(notice(), "E-mail copiado");
    Navigator::close(pedro);
    // canReply false on e-mail too: the 24-hour text.
    QJsonObject closedMail = si->call("GET", "/inbox/103", {}, "demo-admin-carla").toObject();
    // toObject returns a copy, so the changed record has to be put back into the reply. Without
    // that, canReply would stay as the service sent it.
    QJsonObject record = closedMail["conversation"].toObject();
    record["canReply"] = false;
    closedMail["conversation"] = record;
    si->scriptJson("GET", "/inbox/103", 200, closedMail);
    InboxChat *closed = openChat("103");
    EXPECT_FALSE(closed->composerShown());
    EXPECT_FALSE(closed->closedText().isEmpty());
    Navigator::close(closed);
    InboxChat *wide = openChat("101");
    test::saveShot(*host->root, "inbox", "chat-whatsapp-wide");
    Navigator::close(wide);
    auto *list = new InboxPage;
    host->nav()->push(list);
    ASSERT_TRUE(settled(list));
    test::saveShot(*host->root, "inbox", "list-wide");
}

TEST_F(InboxTest, BadRepliesNeverCrashOrDrawMarkup)
{
    // 1 << 20 is 1,048,576 characters, for a single message and for a list row's last text.
    const QString huge(1 << 20, QChar('x'));
    si->scriptJson("GET", "/inbox/777", 200,
                   QJsonObject{{"conversation", QJsonObject{{"id", 777}, {"channel", "FAX"}, {"name", "<b>Rafa</b> <i>x</i>"},
                                                           {"externalId", QJsonArray{1}}, {"canReply", "yes"},
                                                           {"user", QJsonObject{{"nickname", "<a href='x'>Ana</a>"}}}}},
                               {"messages", QJsonArray{1, "x", QJsonValue(),
                                                       QJsonObject{{"id", 1}, {"kind", "weird"}, {"text", huge},
                                                                   {"direction", "OUT"}, {"status", 5}, {"createdAt", "2026-12-17T10:00:00Z"}},
                                                       QJsonObject{{"id", QJsonObject()}, {"createdAt", 3}, {"text", "<h1>oi</h1>"}}}},
                               {"more", "yes"}});
    InboxChat *chat = openChat("777");
    ASSERT_TRUE(chat->conversation());
    EXPECT_EQ(chat->title(), "<b>Rafa</b> <i>x</i>");
    // An unknown channel falls back to e-mail, and an externalId that is not text gives an empty
    // address.
    EXPECT_EQ(chat->channelLine(), "E-mail · ");
    // The nickname's tags are shown as plain characters, and the missing user name leaves nothing
    // after the @.
    EXPECT_EQ(chat->accountBand(), "Conta no Zomly: <a href='x'>Ana</a> (@)");
    // Of the five entries, the three that are not objects are dropped. The two objects stay in
    // spite of their odd fields.
    EXPECT_EQ(chat->messages().size(), 2);
    // The text "yes" is not taken as true, neither for more nor for canReply, so there is no
    // paging and no composer.
    EXPECT_FALSE(chat->more());
    EXPECT_FALSE(chat->composerShown());
    test::saveShot(*host->root, "inbox", "chat-bad-input-narrow");
    Navigator::close(chat);

    // A conversation reply without its record: the failure shows, nothing is drawn.
    si->scriptJson("GET", "/inbox/778", 200, QJsonObject{{"messages", QJsonArray()}});
    InboxChat *broken = openChat("778");
    ASSERT_TRUE(broken->error());
    EXPECT_FALSE(broken->conversation());
    Navigator::close(broken);
    // An id that is no plain segment asks nothing.
    si->clearLog();
    InboxChat *dots = openChat("../x");
    EXPECT_TRUE(dots->error());
    QTest::qWait(100);
    // Looks at the whole log and not at one path, since an id such as ../x could have led the
    // request to another address.
    EXPECT_TRUE(si->log().isEmpty());
    Navigator::close(dots);

    si->scriptJson("GET", "/inbox", 200,
                   QJsonObject{{"items", QJsonArray{1, "x", QJsonValue(),
                                                    QJsonObject{{"id", 1}, {"channel", 7}, {"name", QJsonObject()}, {"unread", "many"},
                                                                {"lastText", huge}, {"subject", "<b>s</b>"}},
                                                    QJsonObject{{"id", 2}, {"name", "<img src=x>"}, {"unread", -4}}}},
                               {"unread", "x"}});
    auto *page = new InboxPage;
    host->nav()->push(page);
    ASSERT_TRUE(settled(page));
    // The same rule as for messages: three entries that are not objects are dropped and two
    // remain. The unread value "x" sets the counter to 0.
    ASSERT_EQ(page->conversations()->size(), 2);
    EXPECT_EQ(Chat::instance().inbox, 0);
    ASSERT_TRUE(test::waitUntil([&] { return page->rows().size() == 2; }));
    EXPECT_EQ(page->rows().at(1)->name(), "<img src=x>");
    // A count of -4 is treated as nothing unread.
    EXPECT_FALSE(page->rows().at(1)->unread());
    // A channel that is a number and not text gets the same e-mail fallback as an unknown name.
    EXPECT_EQ(page->rows().at(0)->label(), "E-mail");
    EXPECT_FALSE(page->more());
}
