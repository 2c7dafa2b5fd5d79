// The streamer's moderators and blocked words, driven on the real screens against the stand-in.
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "activity/streamerTools/BlockedWords.h"
#include "activity/streamerTools/Moderators.h"
#include "component/Ui.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"

#include <QFileInfo>
#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

QStringList wordList(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(QStringLiteral("palavra%1").arg(i));
    return out;
}

void shoot(QWidget &w, const QString &name) { test::saveShot(w, "streamer", QFileInfo(name).completeBaseName()); }

class StreamerToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::freshService();
        ASSERT_TRUE(service);
        Api::securityToken = "demo-streamer-bruno";
        root.resize(520, 860);
        root.navigator()->push(new QWidget);
        root.show();
    }
    // The token is static and outlives the fixture, so it must be cleared or the next test in this
    // process would start signed in.
    void TearDown() override { Api::securityToken.reset(); }

    QString notice() const { return test::noticeText(root); }
    // Answers the confirmation dialog that is open.
    bool answer(bool ok)
    {
        QPushButton *b = nullptr;
        // The dialog may open only after some event loop turns, so the button is polled for by
        // object name. On a timeout the result is false, which callers assert so that they don't
        // go on to await a removal nobody answered.
        if (!test::waitUntil([&] { return (b = root.findChild<QPushButton *>(ok ? "ok" : "cancel")) != nullptr; }))
            return false;
        b->click();
        return true;
    }
    template<class Screen>
    Screen *open()
    {
        auto *s = new Screen;
        root.navigator()->push(s);
        return s;
    }
    // Reads the words from the widgets rather than from words(), so a list that changed without
    // the chips being redrawn is noticed.
    QStringList chipTexts(BlockedWords *w) const
    {
        QStringList out;
        for (SafeText *t : w->findChildren<SafeText *>("wordText"))
            out.append(t->text());
        return out;
    }

    StandIn *service = nullptr;
    RootHost root{false};
};

TEST_F(StreamerToolsTest, ModeratorsListAndRemoval)
{
    // Bruno's moderators: Ana and Luna.
    test::await(Api::post("/live/moderators", QJsonObject{{"UserId", 1}}));
    // Both moderators are added before the screen opens, because it loads its rows on opening.
    test::await(Api::post("/live/moderators", QJsonObject{{"UserId", 5}}));
    auto *screen = open<Moderators>();
    ASSERT_TRUE(test::waitUntil([&] { return screen->rows().has_value(); }));
    ASSERT_EQ(screen->rows()->size(), 2);
    const auto names = screen->findChildren<SafeText *>("nickname");
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.at(0)->text(), "Ana Souza");
    EXPECT_EQ(screen->findChildren<SafeText *>("username").at(0)->text(), "@ana");
    root.resize(520, 860);
    // Lets the event loop apply the new size before the picture is taken.
    QTest::qWait(50);
    shoot(root, "moderators.png");

    // Cancelling the question sends nothing.
    service->clearLog();
    // The coroutine runs until it waits for the dialog and then returns here. Holding the Task
    // lets the test press a button; awaiting it at once would block before the answer could be
    // given.
    QCoro::Task<void> removal = screen->remove(screen->rows()->at(0));
    ASSERT_TRUE(answer(false));
    test::await(std::move(removal));
    EXPECT_EQ(service->log("/live/moderators/1").size(), 0);
    EXPECT_EQ(screen->rows()->size(), 2);

    // A failed removal keeps the row and shows the service's message.
    service->scriptJson("DELETE", "/live/moderators/1", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Tente de novo."}}}});
    removal = screen->remove(screen->rows()->at(0));
    ASSERT_TRUE(answer(true));
    test::await(std::move(removal));
    EXPECT_EQ(screen->rows()->size(), 2);
    EXPECT_EQ(notice(), "Tente de novo.");

    removal = screen->remove(screen->rows()->at(0));
    ASSERT_TRUE(answer(true));
    test::await(std::move(removal));
    const QJsonArray deletes = service->log("/live/moderators/1");
    // The refused attempt and the successful one. The cancelled question added nothing, and the
    // log was cleared before it.
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_EQ(deletes.at(1)["method"].toString(), "DELETE");
    ASSERT_EQ(screen->rows()->size(), 1);
    EXPECT_EQ(screen->rows()->at(0)["nickname"].toString(), "Luna Alves");
    EXPECT_EQ(screen->findChildren<SafeText *>("nickname").size(), 1);
}

// In all three cases rows() ends up holding an empty list instead of staying unset, so waiting for
// has_value() works for a failed load too.
TEST_F(StreamerToolsTest, ModeratorsWithoutRowsOrAFailedLoadShowTheEmptyState)
{
    struct Case
    {
        const char *name;
        int status;
        QJsonObject reply;
    };
    const QList<Case> cases = {
        {"reply without rows", 200, QJsonObject{}},
        {"rows of the wrong kind", 200, QJsonObject{{"rows", "x"}}},
        {"failed load", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Fora do ar."}}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reply has to be scripted before the screen opens, since opening it starts the load.
        service->scriptJson("GET", "/live/moderators", c.status, c.reply);
        auto *screen = open<Moderators>();
        ASSERT_TRUE(test::waitUntil([&] { return screen->rows().has_value(); }));
        EXPECT_TRUE(screen->rows()->isEmpty());
        auto *empty = screen->findChild<EmptyState *>("empty");
        ASSERT_TRUE(empty);
        // isVisibleTo asks whether the widget would show if the screen did, so the result doesn't
        // depend on the windows above the screen.
        EXPECT_TRUE(empty->isVisibleTo(screen));
        const auto texts = empty->findChildren<SafeText *>();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first()->text(), "Nenhum moderador ainda");
        // A malformed reply counts as an empty list without a message; only the error status
        // brings up a notice.
        if (c.status != 200) {
            EXPECT_EQ(notice(), "Fora do ar.");
        }
        root.navigator()->pop();
    }
}

// A word is normalised before it is compared or sent: outer spaces go and capitals become small,
// while the space inside "palavrão feio" stays.
TEST_F(StreamerToolsTest, WordsAreTrimmedLowerCasedAndNotRepeated)
{
    auto *screen = open<BlockedWords>();
    ASSERT_TRUE(test::waitUntil([&] { return screen->words().has_value(); }));
    EXPECT_TRUE(screen->findChild<SafeText *>("noWords")->isVisibleTo(screen));

    screen->input()->setText("  Palavrão FEIO ");
    test::await(screen->add());
    EXPECT_EQ(*screen->words(), QStringList{"palavrão feio"});
    EXPECT_EQ(screen->input()->text(), "");
    QJsonArray puts = service->log("/user/me/words");
    ASSERT_EQ(puts.size(), 2); // the load and the save
    // Each save sends the whole list, not just the word that was added.
    EXPECT_EQ(test::loggedBody(puts.at(1)), (QJsonObject{{"words", QJsonArray{"palavrão feio"}}}));
    EXPECT_FALSE(screen->findChild<SafeText *>("noWords")->isVisibleTo(screen));
    EXPECT_EQ(chipTexts(screen), QStringList{"palavrão feio"});

    // The same word in any case, or only spaces: nothing is sent and nothing is shown.
    for (const char *typed : {"PALAVRÃO feio", "   "}) {
        screen->input()->setText(typed);
        test::await(screen->add());
        EXPECT_EQ(service->log("/user/me/words").size(), 2) << typed;
        EXPECT_EQ(notice(), "") << typed;
    }

    screen->input()->setText("bobo");
    test::await(screen->add());
    test::await(screen->remove("palavrão feio"));
    puts = service->log("/user/me/words");
    // Two more saves follow the first two entries: one adds "bobo", the next drops the older word.
    // Index 3 is therefore the last list sent.
    ASSERT_EQ(puts.size(), 4);
    EXPECT_EQ(test::loggedBody(puts.at(3)), (QJsonObject{{"words", QJsonArray{"bobo"}}}));
    EXPECT_EQ(chipTexts(screen), QStringList{"bobo"});
}

// The limit is checked on the screen before any request, so a full list costs no call to the
// service.
TEST_F(StreamerToolsTest, FiftyWordsAtMost)
{
    test::await(Api::put("/user/me/words", QJsonObject{{"words", QJsonArray::fromStringList(wordList(50))}}));
    auto *screen = open<BlockedWords>();
    ASSERT_TRUE(test::waitUntil([&] { return screen->words().has_value(); }));
    ASSERT_EQ(screen->words()->size(), 50);
    // Drops the seeding and the load from the log, so that later counts cover edits only.
    service->clearLog();

    screen->input()->setText("nova");
    test::await(screen->add());
    EXPECT_EQ(notice(), "Você pode ter até 50 palavras.");
    EXPECT_EQ(service->log("/user/me/words").size(), 0);
    EXPECT_EQ(screen->words()->size(), 50);
    // The refused word stays in the field, which is why add() below can be called again without
    // typing it anew.
    EXPECT_EQ(screen->input()->text(), "nova");

    test::await(screen->remove("palavra7"));
    test::await(screen->add());
    const QJsonArray puts = service->log("/user/me/words");
    // The first save carries the 49 words left after the removal, the second those 49 plus "nova"
    // at the end.
    ASSERT_EQ(puts.size(), 2);
    const QJsonArray sent = test::loggedBody(puts.at(1))["words"].toArray();
    EXPECT_EQ(sent.size(), 50);
    EXPECT_EQ(sent.last().toString(), "nova");
    EXPECT_FALSE(sent.contains("palavra7"));
    EXPECT_EQ(screen->words()->size(), 50);
}

// Covers the time between an edit and its reply: the screen is busy, its marks are disabled, and
// calls to add or remove return without effect.
TEST_F(StreamerToolsTest, NothingIsEditedWhileASaveRunsAndAFailedSaveKeepsTheEdit)
{
    test::await(Api::put("/user/me/words", QJsonObject{{"words", QJsonArray{"um", "dois"}}}));
    auto *screen = open<BlockedWords>();
    ASSERT_TRUE(test::waitUntil([&] { return screen->words().has_value(); }));
    shoot(root, "blocked-words.png");

    service->scriptJson("PUT", "/user/me/words", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Não salvou."}}}}, 400);
    // The call returns once the request is pending, so busy() can be checked while the save still
    // runs.
    QCoro::Task<void> saving = screen->remove("um");
    ASSERT_TRUE(screen->busy());
    for (QWidget *mark : screen->findChildren<QWidget *>("removeWord"))
        EXPECT_FALSE(mark->isEnabled());
    EXPECT_FALSE(screen->findChild<QWidget *>("addWord")->isEnabled());
    // Taps while saving change nothing.
    test::await(screen->remove("dois"));
    screen->input()->setText("tres");
    test::await(screen->add());
    // "um" left the list before any reply came, which shows that the edit is applied first and
    // saved afterwards. The two ignored calls neither removed "dois" nor added "tres".
    EXPECT_EQ(*screen->words(), QStringList{"dois"});

    test::await(std::move(saving));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(*screen->words(), QStringList{"dois"}) << "the edited list stays";
    EXPECT_EQ(notice(), "Não salvou.");
    for (QWidget *mark : screen->findChildren<QWidget *>("removeWord"))
        EXPECT_TRUE(mark->isEnabled());
    EXPECT_TRUE(screen->findChild<QWidget *>("addWord")->isEnabled());
    EXPECT_EQ(service->log("/user/me/words").size(), 3); // seed, load, one save
}

// After a successful save the screen replaces its own list with the one in the reply, even if that
// differs from what was sent.
TEST_F(StreamerToolsTest, TheListShownIsTheServicesAnswer)
{
    auto *screen = open<BlockedWords>();
    ASSERT_TRUE(test::waitUntil([&] { return screen->words().has_value(); }));
    service->scriptJson("PUT", "/user/me/words", 200, QJsonObject{{"words", QJsonArray{"a", 7, "b"}}});
    screen->input()->setText("c");
    test::await(screen->add());
    // The typed "c" is gone because the reply lacks it, and the number 7 is turned into the text
    // "7" instead of being skipped.
    EXPECT_EQ(*screen->words(), (QStringList{"a", "7", "b"}));
    // A successful reply without "words" is taken as an empty list, so "b" and "7" disappear as
    // well.
    service->scriptJson("PUT", "/user/me/words", 200, QJsonObject{});
    test::await(screen->remove("a"));
    EXPECT_TRUE(screen->words()->isEmpty());
}

} // namespace
