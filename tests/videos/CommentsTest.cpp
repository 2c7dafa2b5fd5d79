#include "Navigator.h"
#include "RootHost.h"
#include "activity/videos/Comments.h"
#include "activity/videos/Stage.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/Report/Report.h"
#include "component/SafeText.h"
#include "component/VideoControls/VideoState.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Session.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

// The dance clip of the seed: 64 comments, newest first.
const QJsonObject kDance{{"id", 103}, {"comments", 64}};

// The author's name stays the same whatever authorId is, so only the id tells the member's own
// comment (1) from another's. canDelete is set apart from it, which lets a test combine the two
// freely.
QJsonObject row(int id, const QString &createdAt, int authorId = 2, bool canDelete = false)
{
    return QJsonObject{{"id", id},
                       {"text", QStringLiteral("comentário %1").arg(id)},
                       {"createdAt", createdAt},
                       {"author", QJsonObject{{"id", authorId}, {"nickname", "Bruno Lima"}, {"username", "bruno"}}},
                       {"canDelete", canDelete}};
}

QJsonArray rows(int n, int firstId = 100)
{
    QJsonArray out;
    // Times fall by an hour per row, newest first, and start again after 24: row 0 has 23:00, row
    // 23 has 00:00 and row 24 has 23:00 again. The ids stay unique.
    for (int i = 0; i < n; ++i)
        out.append(row(firstId + i, QStringLiteral("2026-12-13T%1:00:00.000Z").arg(23 - i % 24, 2, 10, QChar('0'))));
    return out;
}

struct Host
{
    // Members are set up in the order they are declared, so the service is there before the window
    // that will talk to it.
    StandIn *si = test::freshService();
    std::unique_ptr<RootHost> root = test::shownRoot(1);
    QList<int> counts;

    Host()
    {
        Api::securityToken = "demo-member-ana";
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}};
        // Requests made while the window came up are dropped here, so that pages()[0] is the first
        // load of the view under test.
        si->clearLog();
    }
    ~Host()
    {
        Api::securityToken.reset();
        Session::instance().user.reset();
    }
    // Embedded comments filling the page, like the side panel.
    Comments *embedded(QJsonObject video = kDance, std::optional<QString> focus = std::nullopt)
    {
        Comments::Params p;
        p.video = video;
        // Keeps each reported count in order, so a test can tell a missing report from one that
        // repeats the old number.
        p.onCount = [this](int n) { counts << n; };
        p.focusId = focus;
        p.embedded = true;
        auto *c = new Comments(p);
        auto *page = new StageWorld(&ZomlyPalette::dark(), c);
        // A child widget does not paint its palette's Window colour by itself; without this the
        // bg2 set below would not show in the pictures.
        page->setAutoFillBackground(true);
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, ZomlyPalette::dark().bg2);
        page->setPalette(pal);
        root->navigator()->push(page);
        return c;
    }
    // Holds posts to this path as well as loads, so its size is the number of pages only as long
    // as nothing was sent.
    QJsonArray pages() const { return si->log("/video/103/comments"); }
    static bool loaded(Comments *c)
    {
        return test::waitUntil([c] { return !c->loading(); });
    }
    // Scrolls to the end once the list has grown beyond the load margin below the current position.
    static void scrollToEnd(Comments *c)
    {
        QScrollBar *bar = c->list()->verticalScrollBar();
        // New rows get their height some time after the load ends. Waiting until the end lies
        // outside the margin makes the jump below a real move into it; if the wait runs out, the
        // jump is made anyway.
        test::waitUntil([bar] { return bar->maximum() > bar->value() + Comments::loadAheadPx; }, 3000);
        bar->setValue(bar->maximum());
    }
    // The open menu sheet's row of that choice, clicked.
    bool choose(const QString &choice)
    {
        MenuSheet *sheet = nullptr;
        if (!test::waitUntil([&] {
                sheet = root->navigator()->top() ? root->navigator()->top()->findChild<MenuSheet *>() : nullptr;
                return sheet != nullptr;
            }, 3000))
            return false;
        for (int i = 0; i < sheet->rows().size(); ++i)
            if (sheet->rows()[i].choice == choice) {
                // rows() and rowWidgets() run in parallel, so the index of the matching choice
                // also finds the widget to click.
                QWidget *w = sheet->rowWidgets()[i];
                QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
                return true;
            }
        return false;
    }
    QStringList menuChoices()
    {
        // Gives an empty list if no sheet shows up within three seconds. The order of the rows is
        // kept, so comparing with a list checks the order too.
        MenuSheet *sheet = nullptr;
        test::waitUntil([&] {
            sheet = root->navigator()->top() ? root->navigator()->top()->findChild<MenuSheet *>() : nullptr;
            return sheet != nullptr;
        }, 3000);
        QStringList out;
        if (sheet)
            for (const MenuRow &r : sheet->rows())
                out << r.choice;
        return out;
    }
    bool press(const QString &text)
    {
        // The search does not stop at a match, so the last button with that text is the one
        // clicked. It is repeated until the button exists, since a dialog may still be opening.
        QPushButton *found = nullptr;
        test::waitUntil([&] {
            for (auto *b : root->navigator()->top()->findChildren<QPushButton *>())
                if (b->text() == text)
                    found = b;
            return found != nullptr;
        }, 3000);
        if (!found)
            return false;
        found->click();
        return true;
    }
    void closeTop()
    {
        // Waits for the depth to fall, not just for the call to return; otherwise the next lookup
        // of a sheet could still find the one being closed.
        const int depth = root->navigator()->depth();
        Navigator::close(root->navigator()->top());
        test::waitUntil([&] { return root->navigator()->depth() < depth; }, 3000);
    }
};

// A picture of the screen as the member sees it: a layout shows the rows it was just given from the event
// loop, so those queued calls run first.
bool shot(RootHost &root, const char *name)
{
    QCoreApplication::sendPostedEvents();
    return test::saveShot(root, "videos", name);
}

QString query(const QJsonValue &entry, const char *key)
{
    return entry.toObject().value("query").toObject().value(key).toString();
}
// query() gives an empty string both for an absent parameter and for an empty one, so absence has
// to be checked here.
bool hasQuery(const QJsonValue &entry, const char *key)
{
    return entry.toObject().value("query").toObject().contains(key);
}

// Ids become text because the focus id is text too, and they come in the order shown, so first()
// and [1] are positions on the screen.
QStringList ids(const Comments *c)
{
    QStringList out;
    for (const QJsonObject &o : c->comments())
        out << QString::number(o.value("id").toInteger());
    return out;
}

} // namespace

TEST(Comments, PagesBy30WithBeforeTheLastCreatedAtUntilAShortPage)
{
    Host h;
    ASSERT_TRUE(h.si);
    Comments *c = h.embedded();
    EXPECT_TRUE(c->loading());
    ASSERT_TRUE(Host::loaded(c));
    EXPECT_EQ(c->comments().size(), 30);
    EXPECT_TRUE(c->more());
    EXPECT_EQ(c->count(), 64);
    EXPECT_EQ(c->headerText(), "64 comentários");
    ASSERT_EQ(h.pages().size(), 1);
    EXPECT_FALSE(hasQuery(h.pages()[0], "before"));
    EXPECT_FALSE(hasQuery(h.pages()[0], "focus"));
    EXPECT_TRUE(shot(*h.root, "comments-embedded"));

    // Within 200 pixels of the end the next page comes, older than the last comment shown.
    const QString last = c->comments().last().value("createdAt").toString();
    Host::scrollToEnd(c);
    // Both conditions count: the size shows that the rows arrived, and the end of loading that the
    // next scroll can start another page.
    ASSERT_TRUE(test::waitUntil([&] { return c->comments().size() == 60 && !c->loading(); }));
    EXPECT_EQ(query(h.pages()[1], "before"), last);
    Host::scrollToEnd(c);
    ASSERT_TRUE(test::waitUntil([&] { return c->comments().size() == 64 && !c->loading(); }));
    EXPECT_FALSE(c->more()) << "4 rows end the paging";
    // With more() false even a direct call must send nothing. The short wait gives a wrong request
    // time to reach the log, which has to stay at three: 30, 30 and 4 rows.
    detach(c->load());
    QTest::qWait(50);
    EXPECT_EQ(h.pages().size(), 3);
    // removeDuplicates returns how many it took out, so 0 means that no comment came on two pages.
    EXPECT_EQ(ids(c).removeDuplicates(), 0);
    EXPECT_TRUE(h.counts.isEmpty()) << "loading reports no count";
}

TEST(Comments, TheFocusedCommentShowsOnceOnTopHighlightedNowAndOnLaterPages)
{
    Host h;
    ASSERT_TRUE(h.si);
    // The newest comment comes both as the focus and among the first page's rows.
    const QJsonArray seeded = h.si->control("GET", "videos/comments?videoId=103").toArray();
    ASSERT_EQ(seeded.size(), 64);
    // The seed list is newest first, so index 0 is on the first page. Index 62 is on the third,
    // which holds 60 to 63.
    const QString newest = QString::number(seeded[0].toObject().value("id").toInteger());
    const QString deep = QString::number(seeded[62].toObject().value("id").toInteger());
    {
        Comments *c = h.embedded(kDance, newest);
        ASSERT_TRUE(Host::loaded(c));
        EXPECT_EQ(query(h.pages()[0], "focus"), newest);
        EXPECT_EQ(c->highlighted(), newest);
        EXPECT_EQ(ids(c).first(), newest);
        EXPECT_EQ(ids(c).count(newest), 1);
        // Still 30, not 31: the focused comment is also one of the 30 rows and is shown only once.
        EXPECT_EQ(c->comments().size(), 30);
        EXPECT_TRUE(c->more()) << "30 rows came: more is decided before the focused one is taken out";
        EXPECT_TRUE(c->rows().first()->property("highlighted").toBool());
        EXPECT_TRUE(shot(*h.root, "comments-highlight"));
        h.closeTop();
    }
    // A comment of the last page: on top from the start, and that page leaves it out.
    h.si->clearLog();
    Comments *c = h.embedded(kDance, deep);
    ASSERT_TRUE(Host::loaded(c));
    EXPECT_EQ(ids(c).first(), deep);
    // The first page brings rows 0 to 29 and the focused one is number 62, so it comes on top of
    // them: 30 + 1.
    EXPECT_EQ(c->comments().size(), 31);
    for (int page = 0; page < 2; ++page) {
        const int before = int(c->comments().size());
        Host::scrollToEnd(c);
        ASSERT_TRUE(test::waitUntil([&] { return c->comments().size() > before && !c->loading(); }));
    }
    // 31 + 30 = 61, and the last page adds 3 of its 4 rows because the focused one is already
    // shown: 64 in all.
    EXPECT_EQ(c->comments().size(), 64);
    EXPECT_EQ(ids(c).count(deep), 1);
    ASSERT_EQ(h.pages().size(), 3);
    EXPECT_FALSE(hasQuery(h.pages()[1], "focus"));
    EXPECT_FALSE(hasQuery(h.pages()[2], "focus"));
    EXPECT_TRUE(hasQuery(h.pages()[1], "before"));
}

TEST(Comments, ThirtyRowsAllowMoreAndTwentyNineEndThePaging)
{
    // Separates rows received from rows shown. In the third case the focus 100 is among the 30
    // rows, so 30 are shown and more stays true. In the fourth, 7 is not among the 29, so 30 are
    // shown as well, yet 29 received end the paging. Without a total the video's own 64 stands.
    struct Case
    {
        QJsonObject reply;
        std::optional<QString> focus;
        bool more;
        int shown;
        int count;
    } cases[] = {
        {QJsonObject{{"rows", rows(30)}, {"total", 80}}, {}, true, 30, 80},
        {QJsonObject{{"rows", rows(29)}}, {}, false, 29, 64},
        {QJsonObject{{"rows", rows(30)}, {"focus", row(100, "2026-12-13T23:00:00.000Z")}}, QString("100"), true, 30, 64},
        {QJsonObject{{"rows", rows(29)}, {"focus", row(7, "2026-12-01T10:00:00.000Z")}}, QString("7"), false, 30, 64},
    };
    for (const Case &k : cases) {
        Host h;
        ASSERT_TRUE(h.si);
        h.si->scriptJson("GET", "/video/103/comments", 200, k.reply);
        Comments *c = h.embedded(kDance, k.focus);
        ASSERT_TRUE(Host::loaded(c));
        EXPECT_EQ(c->more(), k.more);
        EXPECT_EQ(c->comments().size(), k.shown);
        EXPECT_EQ(c->count(), k.count);
        h.closeTop();
    }
}

TEST(Comments, MalformedOrFailedPagesNeverCrashAndAFailureStopsThePaging)
{
    // Bad parts are dropped one by one, not the whole reply: of four rows only the map is kept,
    // and a numeric total of 3 counts even though rows is no list. The text "12" is not taken as a
    // number, so the count stays 64.
    struct Case
    {
        const char *what;
        int status;
        QByteArray body;
        int shown;
        bool more;
        int count;
    } cases[] = {
        {"rows not a list", 200, R"({"rows": {"id": 1}, "total": 3})", 0, false, 3},
        {"a row not a map", 200, R"({"rows": [7, "x", null, {"id": 9, "text": "ok"}]})", 1, false, 64},
        {"a text count", 200, R"({"rows": [], "total": "12"})", 0, false, 64},
        {"a list", 200, R"([1, 2, 3])", 0, false, 64},
        {"focus not a map", 200, R"({"rows": [], "focus": "5"})", 0, false, 64},
        {"not json", 200, "<html>", 0, false, 64},
        {"service error", 500, R"({"$error": {"msg": "Fora do ar."}})", 0, false, 64},
    };
    for (const Case &k : cases) {
        Host h;
        ASSERT_TRUE(h.si);
        h.si->scriptRaw("GET", "/video/103/comments", k.status, k.body);
        Comments *c = h.embedded();
        ASSERT_TRUE(Host::loaded(c)) << k.what;
        EXPECT_EQ(c->comments().size(), k.shown) << k.what;
        EXPECT_EQ(c->more(), k.more) << k.what;
        EXPECT_EQ(c->count(), k.count) << k.what;
        // Nothing more is asked while the view stays open.
        detach(c->load());
        // Time for a wrongly sent request to arrive before the log is counted.
        QTest::qWait(30);
        EXPECT_EQ(h.pages().size(), 1) << k.what;
        if (k.status == 500) {
            EXPECT_EQ(test::noticeText(*h.root), "Fora do ar.");
        } else if (k.shown == 0) {
            EXPECT_TRUE(c->emptyText()->isVisible()) << k.what;
        }
        h.closeTop();
    }
}

TEST(Comments, OnlyOneLoadRunsAtATime)
{
    Host h;
    ASSERT_TRUE(h.si);
    h.si->scriptJson("GET", "/video/103/comments", 200, QJsonObject{{"rows", rows(30)}}, 300);
    Comments *c = h.embedded();
    // Both calls come while the load started by opening the view is still running, and must end
    // without a request of their own.
    detach(c->load());
    detach(c->load());
    ASSERT_TRUE(Host::loaded(c));
    EXPECT_EQ(h.pages().size(), 1) << "an empty list while the first page loads starts no second one";
    EXPECT_EQ(c->comments().size(), 30);
}

TEST(Comments, SendingTrimsPostsOneAtATimeAndReportsTheCountAfterEveryAttempt)
{
    Host h;
    ASSERT_TRUE(h.si);
    const QJsonArray seeded = h.si->control("GET", "videos/comments?videoId=103").toArray();
    const QString newest = QString::number(seeded[0].toObject().value("id").toInteger());
    Comments *c = h.embedded(kDance, newest);
    ASSERT_TRUE(Host::loaded(c));
    EXPECT_EQ(commentFocus().target(), c->field()->editor()) << "the embedded input takes the shared focus";

    c->field()->setText("   \n  ");
    test::await(c->send());
    EXPECT_TRUE(h.si->log("/video/103/comments").size() == 1) << "whitespace sends nothing";
    EXPECT_TRUE(h.counts.isEmpty());

    // Typed, then Enter: trimmed, one post even when the send button is pressed meanwhile.
    c->field()->editor()->setFocus();
    QTest::keyClicks(c->field()->editor(), "  Que lindo!  ");
    QTest::keyClick(c->field()->editor(), Qt::Key_Return);
    // The flag has to be up as soon as the key press is handled; the click on the next line relies
    // on it to be ignored.
    EXPECT_TRUE(c->sending());
    QTest::mouseClick(c->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !c->sending(); }));
    // The first load used the same path, so only the posts are picked out.
    const QJsonArray posts = [&] {
        QJsonArray out;
        for (const QJsonValue &e : h.si->log("/video/103/comments"))
            if (e.toObject().value("method") == "POST")
                out.append(e);
        return out;
    }();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(test::loggedBody(posts[0]), QJsonObject({{"text", "Que lindo!"}}));
    EXPECT_EQ(c->comments().first().value("text"), "Que lindo!") << "on top, above the highlighted comment";
    // The new comment takes index 0 and moves the highlighted one down to 1.
    EXPECT_EQ(ids(c)[1], newest);
    EXPECT_EQ(c->count(), 65);
    EXPECT_EQ(h.counts, QList<int>{65});
    EXPECT_TRUE(c->field()->text().isEmpty());

    // Without "comments" in the reply the count goes up by one; a failure keeps the text and reports the old count.
    h.si->scriptJson("POST", "/video/103/comments", 200, QJsonObject{{"comment", row(1, "2026-12-16T10:00:00.000Z")}});
    c->field()->setText("outro");
    test::await(c->send());
    EXPECT_EQ(c->count(), 66);
    h.si->scriptJson("POST", "/video/103/comments", 400,
                     QJsonObject{{"$error", QJsonObject{{"msg", "Escreva um comentário."}}}});
    c->field()->setText("mais um");
    test::await(c->send());
    EXPECT_EQ(c->field()->text(), "mais um");
    EXPECT_EQ(c->count(), 66);
    // The second 66 comes from the failed attempt: it changes nothing but is still reported.
    EXPECT_EQ(h.counts, (QList<int>{65, 66, 66}));
    EXPECT_EQ(test::noticeText(*h.root), "Escreva um comentário.");
}

TEST(Comments, TheInputGrowsToFourLinesAndKeeps300Characters)
{
    Host h;
    ASSERT_TRUE(h.si);
    Comments *c = h.embedded();
    ASSERT_TRUE(Host::loaded(c));
    EXPECT_EQ(c->field()->shownLines(), 1);
    c->field()->editor()->setPlainText("um\ndois\ntrês");
    EXPECT_EQ(c->field()->shownLines(), 3);
    c->field()->editor()->setPlainText("1\n2\n3\n4\n5\n6");
    EXPECT_EQ(c->field()->shownLines(), 4);
    c->field()->editor()->setPlainText(QString(310, QChar('a')));
    EXPECT_EQ(c->field()->text().size(), 300);
    // 299 letters and two emoji are 301 characters but 303 UTF-16 units. One emoji must stay,
    // which leaves 301 units; a limit of 300 units would cut its surrogate pair in half.
    c->field()->editor()->setPlainText(QString(299, QChar('a')) + QString::fromUtf8("😀😀"));
    EXPECT_EQ(c->field()->text().toUcs4().size(), 300) << "characters, not code units";
}

TEST(Comments, TheMenuOffersWhatTheServiceAndTheAuthorAllow)
{
    Host h;
    ASSERT_TRUE(h.si);
    Comments *c = h.embedded(QJsonObject{{"id", 103}, {"comments", 3}});
    ASSERT_TRUE(Host::loaded(c));
    // Two separate rules show here: "delete" follows canDelete alone, whoever wrote the comment,
    // and "report" is left out only when the author is the signed-in member, id 1. A comment
    // without an author counts as someone else's.
    struct Case
    {
        QJsonObject comment;
        QStringList choices;
    } cases[] = {
        {row(1, "x", 2, false), {"copy", "report"}},
        {row(2, "x", 2, true), {"copy", "delete", "report"}},
        {row(3, "x", 1, true), {"copy", "delete"}},  // the member's own
        {row(4, "x", 1, false), {"copy"}},
        {QJsonObject{{"id", 5}, {"text", "sem autor"}}, {"copy", "report"}},
    };
    for (const Case &k : cases) {
        detach(c->options(k.comment));
        EXPECT_EQ(h.menuChoices(), k.choices) << k.comment.value("id").toInt();
        // The sheet has to be gone before the next case, or menuChoices would read the old one.
        h.closeTop();
    }
    // The menus look: the full one.
    detach(c->options(row(2, "x", 2, true)));
    // Called only for its wait, so that the sheet is up before the picture is taken.
    h.menuChoices();
    EXPECT_TRUE(shot(*h.root, "comments-menu"));
    ASSERT_TRUE(h.choose("copy"));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::clipboard()->text() == "comentário 2"; }, 3000));
    EXPECT_TRUE(test::waitUntil([&] { return test::noticeText(*h.root) == "Copiado!"; }, 3000));
}

namespace {

// Looks below every top-level widget, not just the navigator's top page, and skips hidden matches,
// so a sheet that is closed but not yet destroyed is not picked. Gives nullptr if there is none.
template<class T>
T *visibleOne()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (T *w : top->findChildren<T *>())
            if (w->isVisible() && Ui::mounted(w))
                return w;
    return nullptr;
}

// Picks an option of the open safety sheet.
bool safetyChoice(const QString &choice)
{
    // The safety sheet opens only after the menu's choice was handled, hence the wait. False means
    // that no sheet came or that it lacks this option.
    SafetySheet *sheet = nullptr;
    if (!test::waitUntil([&] { return (sheet = visibleOne<SafetySheet>()) != nullptr; }, 5000))
        return false;
    for (SafetyOption *o : sheet->options())
        if (o->choice() == choice) {
            QTest::mouseClick(o, Qt::LeftButton, {}, o->rect().center());
            return true;
        }
    return false;
}

} // namespace

TEST(Comments, DeletingNeedsNoConfirmationAndBlockingRemovesTheAuthorsRowsOnly)
{
    Host h;
    ASSERT_TRUE(h.si);
    // Bruno's video: Bruno's own comments may be deleted by him; Ana may delete her own.
    Comments *c = h.embedded();
    ASSERT_TRUE(Host::loaded(c));
    // Posting first gives a comment that is surely the member's own and brings the count to 65,
    // from which the delete goes back to 64.
    c->field()->setText("apago já");
    test::await(c->send());
    ASSERT_EQ(c->comments().first().value("text"), "apago já");
    const QJsonObject mine = c->comments().first();
    ASSERT_TRUE(mine.value("canDelete").toBool());
    // Drops the report made by the send, so the next entry can only come from the delete.
    h.counts.clear();
    detach(c->options(mine));
    ASSERT_TRUE(h.choose("delete"));
    ASSERT_TRUE(test::waitUntil([&] { return h.counts.size() == 1; }));
    const QString path = "/video/comment/" + QString::number(mine.value("id").toInteger());
    ASSERT_EQ(h.si->log(path).size(), 1);
    EXPECT_EQ(h.si->log(path)[0].toObject().value("method"), "DELETE");
    EXPECT_EQ(c->count(), 64);
    EXPECT_EQ(h.counts, QList<int>{64});
    EXPECT_NE(c->comments().first().value("id"), mine.value("id"));

    // A refused delete keeps the comment; without "comments" in the reply a delete takes one away.
    QJsonObject anas;
    // There is no break, so the last match is kept: the oldest of Ana's comments on the loaded
    // page.
    for (const QJsonObject &o : c->comments())
        if (o.value("author").toObject().value("id").toInt() == 1)
            anas = o;
    ASSERT_TRUE(anas.value("canDelete").toBool());
    const QString anasPath = "/video/comment/" + QString::number(anas.value("id").toInteger());
    h.si->scriptJson("DELETE", anasPath, 403, QJsonObject{{"$error", QJsonObject{{"msg", "Não pode."}}}});
    detach(c->options(anas));
    ASSERT_TRUE(h.choose("delete"));
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*h.root) == "Não pode."; }));
    EXPECT_TRUE(ids(c).contains(QString::number(anas.value("id").toInteger())));
    // Unlike a failed send, a refused delete reports no count.
    EXPECT_EQ(h.counts, QList<int>{64});
    h.si->scriptJson("DELETE", anasPath, 200, QJsonObject{});
    detach(c->options(anas));
    ASSERT_TRUE(h.choose("delete"));
    ASSERT_TRUE(test::waitUntil([&] { return h.counts.size() == 2; }));
    EXPECT_EQ(h.counts, (QList<int>{64, 63}));
    EXPECT_FALSE(ids(c).contains(QString::number(anas.value("id").toInteger())));

    // Blocking Eva (id 8) through the safety sheet: her comments leave, the count stays.
    const int before = int(c->comments().size());
    int eva = 0;
    QJsonObject evaComment;
    for (const QJsonObject &o : c->comments())
        if (o.value("author").toObject().value("id").toInt() == 8) {
            ++eva;
            evaComment = o;
        }
    // With a single comment by her the test could not tell removing the author's rows from
    // removing just the chosen one.
    ASSERT_GT(eva, 1);
    detach(c->options(evaComment));
    ASSERT_TRUE(h.choose("report"));
    ASSERT_TRUE(safetyChoice("block"));
    ASSERT_TRUE(h.press("Bloquear"));
    ASSERT_TRUE(test::waitUntil([&] { return int(c->comments().size()) == before - eva; }));
    EXPECT_EQ(h.si->log("/user/8/block").size(), 1);
    // The total covers all the video's comments, loaded or not, and blocking deletes none, so it
    // stays at 64 - 1 = 63 while the list gets shorter.
    EXPECT_EQ(c->count(), 63);

    // A report without a block leaves the list as it was.
    const int now = int(c->comments().size());
    detach(c->options(c->comments().first()));
    ASSERT_TRUE(h.choose("report"));
    ASSERT_TRUE(safetyChoice("report"));
    ReportSheet *form = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (form = visibleOne<ReportSheet>()) != nullptr; }, 5000));
    form->choose("SPAM");
    form->send();
    ASSERT_TRUE(test::waitUntil([&] { return h.si->log("/report").size() == 1; }));
    // The request is logged before the view has dealt with the answer, so a row removed by mistake
    // gets time to disappear.
    QTest::qWait(50);
    EXPECT_EQ(int(c->comments().size()), now);
    const QJsonObject report = test::loggedBody(h.si->log("/report")[0]);
    // The id is sent as text although the video holds it as a number, and the comment's own text
    // goes along as the message.
    EXPECT_EQ(report.value("VideoId"), "103");
    EXPECT_EQ(report.value("message"), c->comments().first().value("text"));
}

TEST(Comments, TheSheetTakes68PercentFollowsTheThemeAndClosesByItsButton)
{
    Host h;
    ASSERT_TRUE(h.si);
    // The video passed in claims one comment and this reply says none, so the header has to go
    // from 1 to 0 when the load ends.
    h.si->scriptJson("GET", "/video/105/comments", 200, QJsonObject{{"rows", QJsonArray()}, {"total", 0}}, 400);
    int calls = 0;
    const int depth = h.root->navigator()->depth();
    // The task is kept and awaited only after the close button was clicked; awaited here, it would
    // hold up the test before it could use the sheet.
    auto sheet = showVideoComments(h.root->navigator(), QJsonObject{{"id", 105}, {"comments", 1}}, [&](int) { ++calls; });
    Comments *c = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        c = h.root->navigator()->top() ? h.root->navigator()->top()->findChild<Comments *>() : nullptr;
        return c && c->isVisible();
    }, 3000));
    EXPECT_EQ(c->headerText(), "1 comentário");
    EXPECT_NEAR(c->height(), 0.68 * h.root->height(), 2);
    EXPECT_TRUE(c->loading());
    EXPECT_TRUE(shot(*h.root, "comments-sheet-loading"));
    ASSERT_TRUE(Host::loaded(c));
    EXPECT_EQ(c->headerText(), "0 comentários") << "only exactly 1 takes the singular";
    EXPECT_TRUE(c->emptyText()->isVisible());
    EXPECT_EQ(c->emptyText()->text(), "Seja o primeiro a comentar.");
    EXPECT_TRUE(shot(*h.root, "comments-sheet-empty"));
    EXPECT_NE(commentFocus().target(), c->field()->editor()) << "the sheet's input is not the side panel's";
    QTest::mouseClick(c->closeButton(), Qt::LeftButton);
    test::await(std::move(sheet));
    EXPECT_EQ(h.root->navigator()->depth(), depth);
    EXPECT_EQ(calls, 0);

    // On a wide window the sheet keeps its height share and a readable width.
    h.root->resize(1280, 800);
    auto wide = showVideoComments(h.root->navigator(), kDance, [&](int) { ++calls; });
    // c still points into the first sheet, which is closed by now. The predicate sets it anew
    // before reading it, so the old pointer is not used.
    ASSERT_TRUE(test::waitUntil([&] {
        c = h.root->navigator()->top() ? h.root->navigator()->top()->findChild<Comments *>() : nullptr;
        return c && c->isVisible();
    }, 3000));
    ASSERT_TRUE(Host::loaded(c));
    // 0.68 * 800 = 544, with two pixels for rounding. The width is not a share of the window: of
    // 1280 at most 640 may be used.
    EXPECT_NEAR(c->height(), 0.68 * 800, 2);
    EXPECT_LE(c->width(), 640);
    EXPECT_TRUE(shot(*h.root, "comments-sheet-wide"));
    h.closeTop();
    test::await(std::move(wide));
}
