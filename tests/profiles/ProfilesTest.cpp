// Public profiles, follow lists, people search, blocked accounts and the share sheet: the rules as tables, the
// screens against the stand-in (what they show and what they sent).
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "activity/blocked/BlockedAccounts.h"
#include "activity/blocked/BlockedRow.h"
#include "activity/discover/PeopleRowsView.h"
#include "activity/discover/PeopleSearch.h"
#include "activity/discover/PersonRow.h"
#include "activity/followList/FollowListPage.h"
#include "activity/userProfile/LiveHistory.h"
#include "activity/userProfile/UserProfile.h"
#include "component/Profile/ProfileParts.h"
#include "component/ShareSheet.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
#include "util/Browser.h"
#include "util/Detach.h"
#include "util/Follow.h"
#include "util/Format.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

// The member a Host signs in by default. Tests rely on these values: the id 1 decides whether a
// follow list speaks to its owner, and the confirmed e-mail is what lets the share sheet send.
QJsonObject ana()
{
    return {{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}, {"level", 7}, {"emailVerified", true}};
}

// A window with a member already signed in. It writes the token and the user straight into the
// global state without any sign-in call, so two Hosts alive at once would overwrite each other's
// member.
struct Host
{
    RootHost root{true};
    // The bottom page of the navigator. Tests also use it as the parent for widgets and as the
    // page a share sheet is opened from.
    QWidget *page = new QWidget;
    explicit Host(QSize size = {460, 820}, const char *token = "demo-member-ana", QJsonObject user = ana())
    {
        root.resize(size);
        root.navigator()->push(page);
        root.show();
        Api::securityToken = token;
        Session::instance().user = user;
    }
    // The token and the user are global and outlive the window. Without the reset the next test
    // would start signed in as this member.
    ~Host()
    {
        Api::securityToken.reset();
        Session::instance().user.reset();
    }
    template<class T>
    T *push(T *w)
    {
        root.navigator()->push(w);
        return w;
    }
    template<class T>
    T *waitFor(const QString &name = {}, int ms = 5000)
    {
        T *found = nullptr;
        test::waitUntil(
            [&] {
                for (T *w : root.findChildren<T *>(name))
                    if (w->isVisible() && Ui::mounted(w)) {
                        found = w;
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }
    // Clicks the first visible button with exactly this text, polling because a dialog may still
    // be on its way. It returns right after the click, since the click may destroy the buttons in
    // the list being walked.
    bool press(const QString &text)
    {
        return test::waitUntil(
            [&] {
                for (auto *b : root.findChildren<QPushButton *>())
                    if (b->isVisible() && b->text() == text) {
                        b->click();
                        return true;
                    }
                return false;
            },
            5000);
    }
    // The texts of the notice shown now.
    QStringList notice()
    {
        QStringList out;
        if (QWidget *n = root.notices()->current())
            for (SafeText *t : n->findChildren<SafeText *>())
                out << t->text();
        return out;
    }
    void shot(const QString &name)
    {
        QTest::qWait(80);
        const QDir dir(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/profiles"));
        QDir().mkpath(dir.path());
        // The window's width is part of the file name. The same shot name at 460 and at 1280
        // therefore gives two pictures instead of one overwriting the other.
        root.grab().save(dir.filePath(QStringLiteral("%1-%2.png").arg(name).arg(root.width())));
    }
};

// Sends a real mouse click to the middle of the widget once it is visible and has a width, as a
// widget that is not laid out yet has no useful centre. A null widget is reported as a failure
// instead of crashing. The asserts leave this helper alone: the calling test runs on.
void click(QWidget *w)
{
    ASSERT_TRUE(w);
    ASSERT_TRUE(test::waitUntil([&] { return w->isVisible() && w->width() > 0; }, 3000));
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The log keeps a request's body as text. A body that is not a JSON object comes back as an empty
// object.
QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry.toObject().value("body").toString().toUtf8()).object();
}

// Keeps the order of the log, so comparing the result checks the sequence of calls as well as
// their number.
QStringList methods(const QJsonArray &log)
{
    QStringList out;
    for (const QJsonValue &e : log)
        out << e.toObject().value("method").toString();
    return out;
}

QJsonObject person(int id, const QString &name)
{
    return {{"id", id}, {"nickname", name}, {"username", name.toLower()}};
}

// Rows with consecutive ids starting at from. Overlapping ranges are how the paging tests make
// repeats: rowsOf(1, 20) and rowsOf(15, 20) share the ids 15 to 20.
QJsonArray rowsOf(int from, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(QJsonObject{{"id", from + i}, {"nickname", QStringLiteral("M%1").arg(from + i)},
                             {"username", QStringLiteral("m%1").arg(from + i)}, {"followers", 3}});
    return a;
}

QStringList labels(const QList<QJsonObject> &rows)
{
    QStringList out;
    for (const QJsonObject &r : rows)
        out << Json::str(r, u"username");
    return out;
}

} // namespace

// ---- rules ----

TEST(PersonRow, DetailLines)
{
    struct Case
    {
        QJsonObject user;
        QString extra;
        QString want;
    };
    // The extra text goes before the handle. Videos are left out when missing or 0, while
    // followers are written even at 0. A follower count sent as text reads as 0, and a missing
    // username leaves a bare "@".
    const Case cases[] = {
        {{{"username", "rafa"}, {"followers", 1}}, {}, "@rafa · 1 seguidor"},
        {{{"username", "rafa"}}, {}, "@rafa · 0 seguidores"},
        {{{"username", "rafa"}, {"followers", 1234}, {"videos", 1}}, {},
         "@rafa · " + Format::compact(1234) + " seguidores · 1 vídeo"},
        {{{"username", "rafa"}, {"followers", 2}, {"videos", 0}}, "1,2 km", "1,2 km · @rafa · 2 seguidores"},
        {{{"followers", "9"}, {"videos", 7}}, {}, "@ · 0 seguidores · 7 vídeos"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PersonRow::detailLine(c.user, c.extra), c.want);

    PersonRow me({{"id", 1}, {"username", "ana"}, {"isMe", true}}, [] {}, [] {});
    EXPECT_FALSE(me.followButton()) << "no follow button on the member's own row";
    PersonRow other({{"id", 2}, {"username", "bruno"}, {"isFollowing", true}}, [] {}, [] {});
    ASSERT_TRUE(other.followButton());
    EXPECT_EQ(other.followButton()->label(), "Seguindo");
}

TEST(PeopleRows, PagesAppendOnlyNewIdsAndSurviveJunk)
{
    QList<QJsonObject> rows = PeopleRows::parse(QJsonObject{{"rows", rowsOf(1, 3)}});
    ASSERT_EQ(rows.size(), 3);
    // "2" as text equals 2 as a number.
    QList<QJsonObject> page = {{{"id", "2"}}, {{"id", 4}}, {{"id", 4}}};
    // Of the three rows the first is already in the list and the last repeats the one just added.
    // Just one is new, so 3 rows become 4.
    EXPECT_EQ(PeopleRows::appendNew(rows, page), 1);
    EXPECT_EQ(rows.size(), 4);
    // None of these holds a usable row: a bare list, a text, null, rows given as a map, and a list
    // without a single object in it.
    for (const QJsonValue &junk : {QJsonValue(QJsonArray{1, 2}), QJsonValue("x"), QJsonValue(),
                                   QJsonValue(QJsonObject{{"rows", QJsonObject{{"a", 1}}}}),
                                   QJsonValue(QJsonObject{{"rows", QJsonArray{1, "a", QJsonArray{}}}})})
        EXPECT_TRUE(PeopleRows::parse(junk).isEmpty());
}

TEST(BlockedAccounts, Filter)
{
    const QJsonObject raul{{"id", "1001"}, {"nickname", "Raul Pires"}, {"username", "raul"}};
    // Has no username, so it can be found by its nickname alone.
    const QJsonObject anon{{"id", "9"}, {"nickname", "Sem Nome"}};
    struct Case
    {
        QString search;
        bool raul, anon;
    };
    // The search is trimmed, loses one leading "@" and ignores case, then looks in both the
    // nickname and the username. "@@raul" still has an "@" after that and finds nobody, while a
    // lone "@" becomes empty and, like blanks, keeps everyone.
    const Case cases[] = {
        {"", true, true},      {"  ", true, true},   {"@raul", true, false}, {"RAUL", true, false},
        {"  @Rau ", true, false}, {"pires", true, false}, {"@@raul", false, false}, {"nome", false, true},
        {"@", true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BlockedAccounts::matches(raul, c.search), c.raul) << c.search.toStdString();
        EXPECT_EQ(BlockedAccounts::matches(anon, c.search), c.anon) << c.search.toStdString();
    }
}

TEST(ShareSheet, PeopleConversationsFirstOncePerIdAtMostThirty)
{
    QJsonArray chats;
    chats.append(QJsonObject{{"canSend", true}, {"other", person(2, "Bruno")}});
    chats.append(QJsonObject{{"canSend", false}, {"other", person(3, "Carla")}});
    // The text "true" is not the boolean, so Diego does not count as someone who can be written
    // to. He is not among the bubbles either and stays out.
    chats.append(QJsonObject{{"canSend", "true"}, {"other", person(4, "Diego")}});
    chats.append(QJsonObject{{"canSend", true}});
    chats.append(QJsonObject{{"canSend", true}, {"other", QJsonArray{}}});
    QJsonArray bubbles;
    bubbles.append(person(5, "Luna"));
    // Same id as the conversation partner under another nickname. The first entry wins, so the
    // name shown stays "Bruno".
    bubbles.append(person(2, "Bruno de novo"));
    bubbles.append(person(3, "Carla"));
    bubbles.append(QJsonObject{{"nickname", "sem id"}});
    QStringList names;
    for (const QJsonObject &p : ShareSheet::people(QJsonObject{{"rows", chats}}, QJsonObject{{"rows", bubbles}}))
        names << Json::str(p, u"nickname");
    EXPECT_EQ(names, QStringList({"Bruno", "Luna", "Carla"}))
        << "a conversation partner once, at its place; a partner without canSend only through the bubbles";

    QJsonArray many, more;
    for (int i = 0; i < 20; ++i)
        many.append(QJsonObject{{"canSend", true}, {"other", person(100 + i, QStringLiteral("C%1").arg(i))}});
    for (int i = 0; i < 11; ++i)
        more.append(person(200 + i, QStringLiteral("B%1").arg(i)));
    // 20 partners and 11 bubbles make 31 candidates. The cap cuts from the end, so B10 is dropped
    // and B9 comes last.
    const QList<QJsonObject> thirty = ShareSheet::people(QJsonObject{{"rows", many}}, QJsonObject{{"rows", more}});
    ASSERT_EQ(thirty.size(), 30) << "31 candidates";
    EXPECT_EQ(Json::str(thirty.first(), u"nickname"), "C0");
    EXPECT_EQ(Json::str(thirty.last(), u"nickname"), "B9");
    EXPECT_TRUE(ShareSheet::people(QJsonArray{}, QJsonValue("x")).isEmpty());
}

TEST(ShareSheet, WhatsAppCarriesTheWholeMessageAsOneComponent)
{
    struct Case
    {
        QString text, url;
        QByteArray want;
    };
    // Characters with a meaning inside a query must be escaped. A raw "&" would end the text
    // early, "#" would start a fragment, and "+" is commonly read back as a blank, hence %2B. The
    // line break between text and link is %0A, and the guitar takes its four UTF-8 bytes.
    const Case cases[] = {
        {"A & B", "https://z.com/u/a?x=1&y=2", "A%20%26%20B%0Ahttps%3A%2F%2Fz.com%2Fu%2Fa%3Fx%3D1%26y%3D2"},
        {"1+1 #top", "https://z.com/#x", "1%2B1%20%23top%0Ahttps%3A%2F%2Fz.com%2F%23x"},
        {QString::fromUtf8("Olá 🎸"), "https://z.com", "Ol%C3%A1%20%F0%9F%8E%B8%0Ahttps%3A%2F%2Fz.com"},
        {"linha\nnova", "https://z.com", "linha%0Anova%0Ahttps%3A%2F%2Fz.com"},
    };
    for (const Case &c : cases) {
        const QUrl u = ShareSheet::whatsAppUrl(c.text, c.url);
        EXPECT_EQ(u.toEncoded(), "https://wa.me/?text=" + c.want);
        // The query is taken still encoded, the 5 characters of "text=" are cut off and the rest
        // is decoded once. Getting both parts back shows that nothing was lost or encoded twice.
        EXPECT_EQ(QUrl::fromPercentEncoding(u.query(QUrl::FullyEncoded).mid(5).toUtf8()), c.text + "\n" + c.url);
    }
}

TEST(LiveHistory, RowsDurationsTitlesAndTheEmptySheet)
{
    QJsonArray lives;
    // Durations are rounded to the nearest minute, with 1 minute as the least. 5430 s is 90.5
    // minutes, which becomes 91 and so "1h 31min". 29 s would round to 0 and is lifted to 1.
    const std::pair<QJsonValue, QString> durations[] = {
        {29, "1 min"}, {59, "1 min"}, {3600, "1h 00min"}, {5430, "1h 31min"}, {QJsonValue(), "1 min"}};
    for (const auto &[seconds, want] : durations) {
        QJsonObject l{{"title", "Voz"}, {"startedAt", "2026-12-15T21:00:00-03:00"}};
        // A null in the table means the key is left out of the record, so that row tests a live
        // without a duration.
        if (!seconds.isNull())
            l.insert("seconds", seconds);
        lives.append(l);
    }
    lives.append(QJsonObject{{"title", ""}, {"startedAt", "ontem"}, {"seconds", 120}});
    lives.append(QJsonObject{{"seconds", "muito"}});
    lives.append("junk");
    LiveHistory sheet(QJsonObject{{"recentLives", lives}});
    // Five timed lives and two with broken fields make 7 lines. The plain text entry is not an
    // object and gives no line.
    ASSERT_EQ(sheet.lines().size(), 7);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(sheet.lines()[i].endsWith("| " + durations[i].second)) << sheet.lines()[i].toStdString();
    // The expected start goes through the same formatter, so this pins the order of the columns,
    // not how a date is written.
    EXPECT_EQ(sheet.lines()[0], "Voz | " + Format::dateTime("2026-12-15T21:00:00-03:00") + " | 1 min");
    EXPECT_EQ(sheet.lines()[5], "Live sem título |  | 2 min") << "no title, unreadable start";
    EXPECT_TRUE(sheet.lines()[6].startsWith("Live sem título"));

    // A map where the list should be counts as no lives and leads to the empty sheet, not to an
    // error.
    LiveHistory none(QJsonObject{{"recentLives", QJsonObject{{"a", 1}}}});
    EXPECT_TRUE(none.empty());
    bool said = false;
    for (SafeText *t : none.findChildren<SafeText *>())
        said |= t->text() == "Ainda não fez nenhuma live.";
    EXPECT_TRUE(said);
}

// ---- the public profile ----

TEST(UserProfile, CasesOfTheRecord)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    const QJsonObject live{{"id", 9001}};
    struct Case
    {
        QString name;
        QJsonObject record;
        UserProfile::View view;
        bool flag, buttons, streamer, liveCard;
        QString liveTitle, viewers;
    };
    // A block hides the running live as well. Past lives earn the streamer badge even without the
    // isStreamer flag. A "live" that is a list is ignored, and the junk record must still open as
    // an ordinary profile.
    const Case cases[] = {
        {"own", {{"id", 1}, {"username", "ana"}, {"nickname", "Ana"}, {"isMe", true}}, UserProfile::View::profile,
         false, false, false, false, {}, {}},
        {"blockedLive", {{"id", 2}, {"username", "bruno"}, {"isBlocked", true}, {"live", live}},
         UserProfile::View::blocked, false, false, false, false, {}, {}},
        {"streamerNoLives", {{"id", 2}, {"username", "bruno"}, {"isStreamer", true}}, UserProfile::View::profile, true,
         true, true, false, {}, {}},
        {"livesNotStreamer", {{"id", 3}, {"username", "carla"}, {"recentLives", QJsonArray{QJsonObject{{"seconds", 60}}}}},
         UserProfile::View::profile, true, true, true, false, {}, {}},
        {"liveNoTitle", {{"id", 6}, {"username", "rafa"}, {"live", live}}, UserProfile::View::profile, true, true, false,
         true, "Toque para assistir", "0 assistindo"},
        {"junk",
         {{"id", "6"}, {"username", "rafa"}, {"followers", 1e300}, {"following", QJsonArray{}}, {"recentLives", "x"},
          {"live", QJsonArray{}}, {"bio", QJsonObject{}}, {"level", "9"}},
         UserProfile::View::profile, true, true, false, false, {}, {}},
    };
    for (const Case &c : cases) {
        s->scriptJson("GET", "/user/profile/x", 200, c.record);
        auto *p = h.push(new UserProfile("x"));
        ASSERT_TRUE(test::waitUntil([&] { return p->view() != UserProfile::View::loading; })) << c.name.toStdString();
        EXPECT_EQ(p->view(), c.view) << c.name.toStdString();
        EXPECT_EQ(p->flagButton()->isVisible(), c.flag) << c.name.toStdString();
        EXPECT_EQ(p->shareButton()->isVisible(), c.view == UserProfile::View::profile) << c.name.toStdString();
        // The title comes from the name the page was opened with, not from the record, whose
        // usernames differ from "x".
        EXPECT_EQ(p->title(), "@x");
        if (c.view == UserProfile::View::profile) {
            // A missing button and a hidden one count the same, so the page is free to leave it
            // out or to hide it.
            QWidget *follow = p->findChild<QWidget *>("profileFollow");
            EXPECT_EQ(follow && follow->isVisible(), c.buttons) << c.name.toStdString();
            auto *badge = p->findChild<StreamerBadge *>();
            EXPECT_EQ(badge && badge->isVisible(), c.streamer) << c.name.toStdString();
            QWidget *card = p->findChild<QWidget *>("liveCard");
            EXPECT_EQ(card && card->isVisible(), c.liveCard) << c.name.toStdString();
            if (c.liveCard) {
                EXPECT_TRUE(card->accessibleName() == "Ao vivo agora");
            }
            EXPECT_EQ(p->grid() != nullptr, true);
        }
        h.shot("profile-" + c.name);
        if (c.streamer) {
            click(p->findChild<StreamerBadge *>());
            auto *sheet = h.waitFor<LiveHistory>();
            ASSERT_TRUE(sheet);
            h.shot("history-" + c.name);
            Navigator::close(sheet);
            QTest::qWait(20);
        }
        Navigator::close(p);
        // Gives the event loop a turn to finish the close before the next case searches the same
        // window.
        QTest::qWait(20);
    }
}

TEST(UserProfile, FollowShowsTheRepliesCountsAndAFailureRestores)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    auto *p = h.push(new UserProfile("rafa"));
    ASSERT_TRUE(test::waitUntil([&] { return p->view() == UserProfile::View::profile; }));
    h.shot("profile-other");
    h.root.resize(1280, 800);
    h.shot("profile-other");
    h.root.resize(460, 820);
    s->clearLog();
    // The 300 ms delay keeps the call running long enough to check the busy state and the second
    // tap. 777 is far from the old count, so showing it proves that the reply's number was taken
    // and not a local plus one.
    s->scriptJson("POST", "/user/6/follow", 200, QJsonObject{{"isFollowing", true}, {"followers", 777}}, 300);
    click(p->findChild<QWidget *>("profileFollow"));
    EXPECT_TRUE(p->busy());
    EXPECT_FALSE(Json::isTrue(*p->profile(), u"isFollowing")) << "nothing changes before the reply";
    p->toggleFollow(); // a second tap while busy sends nothing
    ASSERT_TRUE(test::waitUntil([&] { return !p->busy(); }));
    EXPECT_TRUE(Json::isTrue(*p->profile(), u"isFollowing"));
    EXPECT_EQ(p->findChild<FollowCounts *>()->followersText(), "777") << "the reply's count, not one more";
    // Unfollow, refused: the record and the button stay.
    s->scriptJson("DELETE", "/user/6/follow", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Agora não."}}}});
    click(p->findChild<QWidget *>("profileFollow"));
    // Waiting for the notice as well as the end of the call makes sure the refusal was really
    // handled before the record is compared.
    ASSERT_TRUE(test::waitUntil([&] { return !p->busy() && h.notice().contains("Agora não."); }));
    EXPECT_TRUE(Json::isTrue(*p->profile(), u"isFollowing"));
    EXPECT_EQ(Json::integer(*p->profile(), u"followers"), 777);
    // Unfollow for real.
    click(p->findChild<QWidget *>("profileFollow"));
    ASSERT_TRUE(test::waitUntil([&] { return !p->busy() && !Json::isTrue(*p->profile(), u"isFollowing"); }));
    // The follow, the refused unfollow and the accepted one. The tap made while busy would show up
    // here as a fourth entry.
    EXPECT_EQ(methods(s->log("/user/6/follow")), QStringList({"POST", "DELETE", "DELETE"}));
    EXPECT_EQ(p->findChild<FollowCounts *>()->followersText(), Format::compact(9870));
}

TEST(UserProfile, LoadsErrorsAndTheLatestReplyWins)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    // Error before a record: the empty state with the message, no actions.
    s->scriptJson("GET", "/user/profile/ghost", 404, QJsonObject{{"$error", QJsonObject{{"msg", "Perfil não encontrado."}}}});
    auto *p = h.push(new UserProfile("ghost"));
    ASSERT_TRUE(test::waitUntil([&] { return p->view() == UserProfile::View::error; }));
    EXPECT_EQ(*p->error(), "Perfil não encontrado.");
    EXPECT_TRUE(p->title().isEmpty());
    EXPECT_FALSE(p->shareButton()->isVisible());
    h.shot("profile-error");
    Navigator::close(p);
    // "." and ".." never reach the service.
    s->clearLog();
    // As path segments these two are resolved away when a URL is normalized, so the request would
    // go to a different address. The page must fail by itself without calling.
    for (const char *bad : {".", ".."}) {
        auto *q = h.push(new UserProfile(bad));
        ASSERT_TRUE(test::waitUntil([&] { return q->view() == UserProfile::View::error; }));
        Navigator::close(q);
    }
    EXPECT_EQ(s->log().size(), 0);
    // A reply that is not a map changes nothing.
    s->scriptJson("GET", "/user/profile/bruno", 200, QJsonArray{1, 2});
    auto *r = h.push(new UserProfile("bruno"));
    // The view is expected not to change, so there is no condition to poll and a fixed wait has to
    // do.
    QTest::qWait(300);
    EXPECT_EQ(r->view(), UserProfile::View::loading);
    // Overlapping loads: the older reply arrives last and is dropped; a failing reload keeps the record.
    s->scriptJson("GET", "/user/profile/bruno", 200, QJsonObject{{"id", 2}, {"username", "bruno"}, {"nickname", "Velho"}}, 500);
    // The older load takes the slow reply, the newer one this fast reply. The 30 ms between the
    // two loads keep the requests in the order of the scripts, and the 900 ms wait outlasts the
    // 500 ms delay, so "Velho" has arrived by the time the name is checked.
    s->scriptJson("GET", "/user/profile/bruno", 200, QJsonObject{{"id", 2}, {"username", "bruno"}, {"nickname", "Novo"}});
    detach(r->load());
    QTest::qWait(30);
    detach(r->load());
    QTest::qWait(900);
    ASSERT_TRUE(r->profile());
    EXPECT_EQ(Json::str(*r->profile(), u"nickname"), "Novo");
    s->scriptJson("GET", "/user/profile/bruno", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Caiu."}}}});
    test::await(r->load());
    // An error replaces the view just while there is no record yet. The "ghost" page above had
    // none and showed the message; this one keeps what it has.
    EXPECT_EQ(r->view(), UserProfile::View::profile);
    EXPECT_EQ(Json::str(*r->profile(), u"nickname"), "Novo");
}

TEST(UserProfile, BlockedViewUnblocksIntoTheProfile)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    auto *p = h.push(new UserProfile("raul"));
    ASSERT_TRUE(test::waitUntil([&] { return p->view() == UserProfile::View::blocked; }));
    h.shot("profile-blocked");
    click(p->findChild<QWidget *>("profileUnblock"));
    // The button on the page opens a question first, and the DELETE goes out after its
    // "Desbloquear" is pressed.
    ASSERT_TRUE(h.press("Desbloquear"));
    ASSERT_TRUE(test::waitUntil([&] { return p->view() == UserProfile::View::profile; }));
    EXPECT_EQ(methods(s->log("/user/1001/block")), QStringList({"DELETE"}));
}

TEST(FollowCounts, WithoutIdNoTapsWithIdOpensTheListAndReturnsOnce)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    // Without an id there is no list to open, so the counts take no taps. A null count reads as 0.
    FollowCounts plain(15420, QJsonValue(), std::nullopt);
    EXPECT_FALSE(plain.tappable());
    EXPECT_EQ(plain.followingText(), "0");
    int returned = 0;
    // The page to open is supplied through a static hook instead of being built by the counts
    // themselves. Being static it lasts beyond this test, so it is put back to null at the end.
    FollowCounts::listPage = [](const QString &id, const QString &user, int tab) -> QWidget * {
        return new FollowListPage(id, user, tab);
    };
    auto *counts = new FollowCounts(60, 25, QString("6"), "rafa", [&] { ++returned; }, h.page);
    h.page->setLayout(new QVBoxLayout);
    h.page->layout()->addWidget(counts);
    // Item 1 is the following count, and its index is also the tab the list opens on.
    click(counts->item(1));
    auto *list = h.waitFor<FollowListPage>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->currentTab(), 1);
    EXPECT_EQ(list->title(), "@rafa");
    Navigator::close(list);
    ASSERT_TRUE(test::waitUntil([&] { return returned == 1; }));
    // The wait above ends at the first callback. This pause gives a second one time to arrive and
    // be caught.
    QTest::qWait(50);
    EXPECT_EQ(returned, 1);
    FollowCounts::listPage = nullptr;
}

// ---- people search ----

TEST(PeopleSearch, TypingSearchingAndStalePages)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    auto *search = h.push(new PeopleSearch(true));
    // rows() is unset until a first page has arrived, so testing it tells "still loading" apart
    // from an empty result.
    ASSERT_TRUE(test::waitUntil([&] { return search->rows() && !search->lives().isEmpty(); }, 30000));
    EXPECT_FALSE(search->rows()->isEmpty()) << "suggestions with no query";
    h.shot("search-suggestions");
    s->clearLog();
    search->field()->lineEdit()->setFocus();
    // Both letters fall within the debounce time, so they lead to a single request for "ra" and
    // none for "r".
    QTest::keyClicks(search->field()->lineEdit(), "ra");
    EXPECT_TRUE(search->clearShown());
    ASSERT_TRUE(test::waitUntil([&] { return search->query() == "ra" && search->rows(); }));
    EXPECT_EQ(s->log("/user/search").size(), 1);
    EXPECT_EQ(s->log("/user/search")[0].toObject().value("query").toObject().value("q"), "ra");
    // One more letter taken back, then a trailing blank: the trimmed text is unchanged, nothing is sent.
    QTest::keyClicks(search->field()->lineEdit(), "f");
    QTest::keyClick(search->field()->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(search->field()->lineEdit(), " ");
    // Waits beyond the debounce time. Checking earlier would pass even if a request were about to
    // be sent.
    QTest::qWait(PeopleSearch::kDebounceMs + 250);
    EXPECT_EQ(s->log("/user/search").size(), 1);
    // The search action reloads the same query.
    QTest::keyClick(search->field()->lineEdit(), Qt::Key_Return);
    // Return searches even though the text has not changed, which brings the count to 2. The rows
    // are awaited too, because the request is logged before its reply is handled.
    ASSERT_TRUE(test::waitUntil([&] { return s->log("/user/search").size() == 2 && search->rows(); }));
    QStringList names = labels(*search->rows());
    EXPECT_TRUE(names.contains("rafa"));
    EXPECT_TRUE(search->findChild<BlockedRow *>()) << "Raul, whom Ana blocked, comes as a blocked row";
    h.shot("search-ra");

    // A first page older than the latest never shows, even arriving last.
    s->scriptJson("GET", "/user/search", 200, QJsonObject{{"rows", rowsOf(500, 1)}}, 500);
    search->search();
    // Lets the first request leave before the second script is added, so the slow reply belongs to
    // the older search.
    QTest::qWait(20);
    s->scriptJson("GET", "/user/search", 200, QJsonObject{{"rows", QJsonArray{}}});
    search->search();
    QTest::qWait(900);
    ASSERT_TRUE(search->rows());
    EXPECT_TRUE(search->rows()->isEmpty());
    EXPECT_EQ(search->emptyText(), "Ninguém encontrado");
    // 20 rows allow page 2; its repeats are dropped and it still counts 20.
    s->scriptJson("GET", "/user/search", 200, QJsonObject{{"rows", rowsOf(1, 20)}});
    test::await(search->load());
    EXPECT_TRUE(search->more());
    QJsonArray second = rowsOf(15, 20);
    s->scriptJson("GET", "/user/search", 200, QJsonObject{{"rows", second}});
    test::await(search->loadMore());
    // Page 2 brings the ids 15 to 34. Six of them are already shown, so 14 are added to the 20.
    EXPECT_EQ(search->rows()->size(), 34);
    EXPECT_EQ(search->page(), 2);
    // Whether more pages follow depends on the 20 rows received, not on the 14 that were new.
    // Counting the new ones would stop the paging too early whenever pages overlap.
    EXPECT_TRUE(search->more());
    const QJsonArray log = s->log("/user/search");
    EXPECT_EQ(log.last().toObject().value("query").toObject().value("page"), "2");
    s->scriptJson("GET", "/user/search", 200, QJsonObject{{"rows", QJsonArray{}}});
    test::await(search->loadMore());
    EXPECT_FALSE(search->more());
    // Clearing goes back to the suggestions.
    click(search->findChild<QWidget *>("searchClear"));
    // Emptying the field starts a new load, so both the empty query and the arrival of its rows
    // are awaited.
    ASSERT_TRUE(test::waitUntil([&] { return search->query().isEmpty() && search->rows(); }));
    EXPECT_FALSE(search->clearShown());
}

TEST(PeopleSearch, FollowInPlaceRollsBackAndTakesTheRepliesFollowers)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    s->scriptJson("GET", "/user/search", 200,
                  QJsonObject{{"rows", QJsonArray{QJsonObject{{"id", 6}, {"username", "rafa"}, {"followers", 10}}}}});
    auto *search = h.push(new PeopleSearch(false));
    ASSERT_TRUE(test::waitUntil([&] { return search->rows() && !search->rows()->isEmpty(); }));
    auto *row = search->findChild<PersonRow *>();
    ASSERT_TRUE(row);
    s->scriptJson("POST", "/user/6/follow", 200, QJsonObject{{"isFollowing", true}, {"followers", 9871}}, 300);
    click(row->followButton());
    // Unlike the button on the profile page, which waits for the reply, a row changes its label at
    // once and corrects itself later.
    EXPECT_EQ(row->followButton()->label(), "Seguindo") << "at once";
    click(row->followButton()); // ignored while the call runs
    ASSERT_TRUE(test::waitUntil([&] { return Json::integer(search->rows()->first(), u"followers") == 9871; }));
    EXPECT_TRUE(Json::isTrue(search->rows()->first(), u"isFollowing"));
    EXPECT_EQ(s->log("/user/6/follow").size(), 1);
    s->scriptJson("DELETE", "/user/6/follow", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Não deu."}}}});
    click(row->followButton());
    // The label switches at once here too. The refusal then puts "Seguindo" back, and the follower
    // count must still be the one from the earlier reply.
    EXPECT_EQ(row->followButton()->label(), "Seguir");
    ASSERT_TRUE(test::waitUntil([&] { return row->followButton()->label() == "Seguindo"; }));
    EXPECT_EQ(Json::integer(search->rows()->first(), u"followers"), 9871);
}

// ---- follow lists ----

TEST(FollowTab, PagingRefreshEmptyTextsAndFollow)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    // 19 rows end the paging.
    s->scriptJson("GET", "/user/6/followers", 200, QJsonObject{{"rows", rowsOf(1, 19)}});
    auto *page = h.push(new FollowListPage("6", "rafa", 0));
    FollowTab *tab = page->tab(0);
    ASSERT_TRUE(test::waitUntil([&] { return tab->rows().has_value(); }));
    // A page holds 20 rows, so one with 19 is taken as the last and nothing further is asked for.
    EXPECT_FALSE(tab->more());
    // 20 rows let page 2 come; a refresh meanwhile drops it.
    s->scriptJson("GET", "/user/6/followers", 200, QJsonObject{{"rows", rowsOf(1, 20)}});
    test::await(tab->load());
    EXPECT_TRUE(tab->more());
    s->scriptJson("GET", "/user/6/followers", 200, QJsonObject{{"rows", rowsOf(100, 20)}}, 400);
    detach(tab->loadMore());
    QTest::qWait(30);
    EXPECT_TRUE(tab->loadingMore());
    // The page in flight answers after 400 ms and this refresh at once. Adding the late rows would
    // mix an old page 2 into a new list, so they are dropped, while the loading mark still has to
    // go off.
    s->scriptJson("GET", "/user/6/followers", 200, QJsonObject{{"rows", rowsOf(1, 5)}});
    test::await(tab->load());
    ASSERT_TRUE(test::waitUntil([&] { return !tab->loadingMore(); }));
    EXPECT_EQ(tab->rows()->size(), 5) << "the refresh wins over the page in flight";
    EXPECT_EQ(tab->page(), 1);
    // A failing refresh keeps the rows.
    s->scriptJson("GET", "/user/6/followers", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Ops."}}}});
    test::await(tab->load());
    EXPECT_EQ(tab->rows()->size(), 5);
    // The real list pages with the stand-in's sixty followers.
    test::await(tab->load());
    EXPECT_EQ(tab->rows()->size(), 20);
    test::await(tab->loadMore());
    EXPECT_EQ(tab->rows()->size(), 40);
    h.shot("follow-list");
    h.root.resize(1280, 800);
    h.shot("follow-list");
    h.root.resize(460, 820);
    // Follow one back at once; the reply's followers land in the row.
    const QString id = PeopleRows::idOf(tab->rows()->first());
    s->scriptJson("POST", "/user/" + id + "/follow", 200, QJsonObject{{"isFollowing", true}, {"followers", 4242}});
    tab->follow(id);
    // The row shows the follow before the reply is in, while the new follower count has to wait
    // for it.
    EXPECT_TRUE(Json::isTrue(tab->rows()->first(), u"isFollowing"));
    ASSERT_TRUE(test::waitUntil([&] { return Json::integer(tab->rows()->first(), u"followers") == 4242; }));
    EXPECT_TRUE(Json::isTrue(tab->rows()->first(), u"isFollowing"));

    // Empty texts by list and owner.
    struct Case
    {
        QString user, list, want;
    };
    // The wording depends on whose list it is: id 1 is the signed-in member and is addressed
    // directly, id 8 is somebody else.
    const Case cases[] = {
        {"1", "followers", "Você ainda não tem seguidores"},
        {"8", "followers", "Ninguém segue esta conta ainda"},
        {"1", "following", "Você ainda não segue ninguém"},
        {"8", "following", "Esta conta ainda não segue ninguém"},
    };
    for (const Case &c : cases) {
        s->scriptJson("GET", "/user/" + c.user + "/" + c.list, 200, QJsonObject{{"rows", QJsonArray{}}});
        // The tab loads its first page by itself on being created, so the reply has to be scripted
        // before this line.
        FollowTab t(c.user, c.list);
        ASSERT_TRUE(test::waitUntil([&] { return t.rows().has_value(); }));
        EXPECT_EQ(t.emptyText(), c.want);
    }
    // A failed first page shows the error.
    s->scriptJson("GET", "/user/8/following", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Fora do ar."}}}});
    FollowTab failed("8", "following");
    ASSERT_TRUE(test::waitUntil([&] { return failed.error().has_value(); }));
    EXPECT_EQ(*failed.error(), "Fora do ar.");
    // The rows stay unset after a failed first load. An empty list here would wrongly claim that
    // nobody is followed.
    EXPECT_FALSE(failed.rows());
}

// ---- blocked accounts ----

TEST(BlockedAccounts, FilterUnblockAndAFailedLoad)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    auto *page = h.push(new BlockedAccounts);
    ASSERT_TRUE(test::waitUntil([&] { return page->rows().has_value(); }));
    EXPECT_EQ(labels(*page->rows()), QStringList({"raul", "tiago"}));
    EXPECT_TRUE(page->field()->isVisible());
    EXPECT_FALSE(page->clearShown());
    h.shot("blocked");
    h.root.resize(1280, 800);
    h.shot("blocked");
    h.root.resize(460, 820);
    page->setSearch("  @TIA");
    EXPECT_TRUE(page->clearShown());
    EXPECT_EQ(labels(page->shownRows()), QStringList({"tiago"}));
    page->setSearch("zzz");
    EXPECT_EQ(page->emptyText(), "Ninguém encontrado");
    // The field stays even when nothing matches, as the member needs it to change the search.
    EXPECT_TRUE(page->field()->isVisible());
    page->setSearch("tiago");
    h.shot("blocked-filtered");
    QWidget *button = nullptr;
    // Several rows carry a button with this object name. Taking a visible one makes sure the click
    // goes to the filtered row and not to a hidden one.
    for (QWidget *b : page->findChildren<QWidget *>("blockedUnblock"))
        if (b->isVisible())
            button = b;
    click(button);
    ASSERT_TRUE(h.press("Desbloquear"));
    // Counts the rows that were loaded, not those shown: the search for "tiago" is still on and
    // would report none either way.
    ASSERT_TRUE(test::waitUntil([&] { return page->rows()->size() == 1; }));
    EXPECT_EQ(methods(s->log("/user/1002/block")), QStringList({"DELETE"}));
    // A failed refresh keeps the rows (never "Você não bloqueou ninguém.").
    s->scriptJson("GET", "/user/blocked", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Caiu."}}}});
    test::await(page->load());
    EXPECT_EQ(page->rows()->size(), 1);
    // Unblocking the last row removes the field and says so.
    page->setSearch(QString());
    click(page->findChild<QWidget *>("blockedUnblock"));
    ASSERT_TRUE(h.press("Desbloquear"));
    ASSERT_TRUE(test::waitUntil([&] { return page->rows()->isEmpty(); }));
    EXPECT_EQ(page->emptyText(), "Você não bloqueou ninguém.");
    EXPECT_FALSE(page->field()->isVisible());
    Navigator::close(page);
    // A first load that fails says it failed.
    s->scriptJson("GET", "/user/blocked", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Caiu."}}}});
    auto *failed = h.push(new BlockedAccounts);
    ASSERT_TRUE(test::waitUntil([&] { return failed->error().has_value(); }));
    // The text for an empty list is held back when the first load failed, so the page does not say
    // that nobody is blocked without knowing it.
    EXPECT_TRUE(failed->emptyText().isEmpty());
}

// ---- share sheet ----

TEST(ShareSheet, SendsOncePerPersonRetriesAndCopiesTheLinkAlone)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h;
    QJsonArray chats{QJsonObject{{"canSend", true}, {"other", person(2, "Bruno")}}};
    s->scriptJson("GET", "/chat", 200, QJsonObject{{"rows", chats}});
    s->scriptJson("GET", "/chat/bubbles", 200, QJsonObject{{"rows", QJsonArray{person(5, "Luna")}}});
    s->scriptJson("POST", "/chat/with/2", 200, QJsonObject{{"conversation", QJsonObject{{"id", 70}}}});
    s->scriptJson("POST", "/chat/70/messages", 200, QJsonObject{{"message", QJsonObject{{"id", 1}}}});
    s->scriptJson("POST", "/chat/with/5", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Não dá."}}}});
    // Luna's first attempt takes the 500 above and the second this conversation, which is what
    // makes the retry succeed.
    s->scriptJson("POST", "/chat/with/5", 200, QJsonObject{{"conversation", QJsonObject{{"id", 71}}}});
    s->scriptJson("POST", "/chat/71/messages", 200, QJsonObject{});

    // The sheet opens right away, while the task ends when the sheet closes. It is therefore kept
    // here and awaited after the copy button has been pressed.
    auto t = showShareSheet(h.page, "Link do perfil copiado!", "Siga Rafa no Zomly", "https://zomly.com.br/u/rafa");
    ShareBox *box = h.waitFor<ShareBox>();
    ASSERT_TRUE(box);
    ASSERT_TRUE(test::waitUntil([&] { return !box->loading(); }));
    ASSERT_EQ(box->people().size(), 2);
    h.shot("share-people");
    const QList<QWidget *> cells = box->findChildren<QWidget *>("sharePerson");
    ASSERT_EQ(cells.size(), 2);
    click(cells[0]);
    EXPECT_EQ(box->state("2"), ShareBox::Sent::sending);
    // A tap while sending and another one after the send are both ignored. The single call checked
    // below covers the two cases.
    click(cells[0]);
    ASSERT_TRUE(test::waitUntil([&] { return box->state("2") == ShareBox::Sent::sent; }));
    click(cells[0]);
    click(cells[1]);
    // Idle is also the state before any tap, so it proves nothing by itself. Together with a
    // logged request it means that the attempt was made and failed.
    ASSERT_TRUE(test::waitUntil([&] { return box->state("5") == ShareBox::Sent::idle && !s->log("/chat/with/5").isEmpty(); }));
    click(cells[1]);
    ASSERT_TRUE(test::waitUntil([&] { return box->state("5") == ShareBox::Sent::sent; }));
    h.shot("share-sent");
    EXPECT_EQ(s->log("/chat/with/2").size(), 1);
    EXPECT_EQ(s->log("/chat/70/messages").size(), 1);
    // A chat gets the text and the link on two lines, while the clipboard below holds the link
    // alone.
    EXPECT_EQ(bodyOf(s->log("/chat/70/messages")[0]).value("text"), "Siga Rafa no Zomly\nhttps://zomly.com.br/u/rafa");
    EXPECT_EQ(s->log("/chat/with/5").size(), 2) << "the failed send retried by a second tap";
    EXPECT_EQ(s->log("/chat/71/messages").size(), 1);
    click(box->findChild<QWidget *>("shareCopy"));
    test::await(std::move(t));
    EXPECT_EQ(QApplication::clipboard()->text(), "https://zomly.com.br/u/rafa");
    EXPECT_TRUE(h.notice().contains("Link do perfil copiado!"));

    // WhatsApp through the one opener; a refusal tells the member.
    QList<QUrl> opened;
    // Replaces the global opener and reports a refusal. It refers to the local list, so it has to
    // be removed before this test ends.
    Browser::opener = [&](const QUrl &u) {
        opened << u;
        return false;
    };
    auto w = showShareSheet(h.page, "c", "Oi", "https://z.com");
    ShareBox *again = h.waitFor<ShareBox>();
    ASSERT_TRUE(again);
    click(again->findChild<QWidget *>("shareWhatsApp"));
    test::await(std::move(w));
    Browser::opener = nullptr;
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], ShareSheet::whatsAppUrl("Oi", "https://z.com"));
    EXPECT_TRUE(h.notice().contains("Não foi possível abrir o WhatsApp"));
    // An empty link opens nothing.
    test::await(showShareSheet(h.page, "c", "Oi", ""));
    // A short wait is enough to show that no sheet comes up; the usual five seconds would just
    // slow the test down.
    EXPECT_FALSE(h.waitFor<ShareBox>({}, 200));
}

TEST(ShareSheet, AnUnconfirmedEmailSendsNothing)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Host h({460, 820}, "demo-unverified-eva",
           QJsonObject{{"id", 8}, {"username", "eva"}, {"nickname", "Eva"}, {"emailVerified", false}});
    s->scriptJson("GET", "/chat", 200, QJsonObject{{"rows", QJsonArray{QJsonObject{{"canSend", true}, {"other", person(2, "Bruno")}}}}});
    s->scriptJson("GET", "/chat/bubbles", 200, QJsonObject{{"rows", QJsonArray{}}});
    auto t = showShareSheet(h.page, "c", "Oi", "https://z.com");
    ShareBox *box = h.waitFor<ShareBox>();
    ASSERT_TRUE(box);
    ASSERT_TRUE(test::waitUntil([&] { return !box->loading(); }));
    // Calls the send directly and waits for its end, so the empty log below is a result and not a
    // matter of looking too early.
    test::await(box->send(box->people().first()));
    EXPECT_EQ(box->state("2"), ShareBox::Sent::idle);
    EXPECT_TRUE(s->log("/chat/with/2").isEmpty());
    // The e-mail dialog is over the sheet: close both.
    while (h.root.navigator()->depth() > 1)
        h.root.navigator()->pop();
    // The task ends with its sheet, so it can be awaited once the sheet has been popped. Awaiting
    // it earlier would leave the test waiting.
    test::await(std::move(t));
}

// ---- long lists ----

TEST(PeopleRowsView, OnlyTheRowsInViewExistAndTheyActOnWhatTheyShow)
{
    Host h;
    QList<QJsonObject> rows;
    // Every tenth row, beginning with id 3, is a blocked one, so both kinds of row are mixed. Near
    // the end that makes 993 blocked and 999 an ordinary person.
    for (int i = 0; i < 1000; ++i)
        rows << QJsonObject{{"id", i}, {"nickname", QStringLiteral("M%1").arg(i)}, {"username", QStringLiteral("m%1").arg(i)},
                            {"isBlocked", i % 10 == 3}};
    auto *area = new QScrollArea(h.page);
    area->setWidgetResizable(true);
    area->resize(400, 600);
    QStringList opened, followed, unblocked;
    auto *view = new PeopleRowsView(area, {.open = [&](const QJsonObject &u) { opened << Json::str(u, u"username"); },
                                           .follow = [&](const QString &id) { followed << id; },
                                           .unblock = [&](const QJsonObject &u) { unblocked << Json::str(u, u"username"); }});
    area->setWidget(view);
    view->setRows(&rows);
    area->show();
    QTest::qWait(50);
    // There is a gap between rows but none after the last, so 1000 rows have 999 gaps. The full
    // height counts even for rows that are not built, or the scroll bar would be too short.
    EXPECT_EQ(view->height(), 1000 * (PeopleRowsView::kRow + PeopleRowsView::kGap) - PeopleRowsView::kGap);
    // The rows that fit into the 600 pixels of the area plus 8 to spare. The bound depends on the
    // height of the view and not on the 1000 rows.
    const int screenful = 600 / PeopleRowsView::kRow + 8;
    EXPECT_LE(view->built(), 2 * screenful) << "rows are made for the view, not for the list";
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QTest::qWait(50);
    // The same bound after jumping to the end: rows must not pile up while scrolling.
    EXPECT_LE(view->built(), 2 * screenful);
    PersonRow *last = nullptr;
    // Rows are searched by the record they show, and a hidden one does not count, since a widget
    // out of view may still carry an old record.
    for (PersonRow *r : view->findChildren<PersonRow *>())
        if (r->isVisible() && Json::str(r->user(), u"username") == "m999")
            last = r;
    ASSERT_TRUE(last) << "the last row shows at the end";
    click(last);
    click(last->followButton());
    BlockedRow *blocked = nullptr;
    for (BlockedRow *r : view->findChildren<BlockedRow *>())
        if (r->isVisible() && Json::str(r->user(), u"username") == "m993")
            blocked = r;
    ASSERT_TRUE(blocked);
    click(blocked);
    // Three clicks were made, yet one row was opened. The follow button does not also open its
    // row, and a click on a blocked row asks to unblock instead of opening the profile.
    EXPECT_EQ(opened, QStringList({"m999"}));
    EXPECT_EQ(followed, QStringList({"999"}));
    EXPECT_EQ(unblocked, QStringList({"m993"}));
}
