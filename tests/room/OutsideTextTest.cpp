// Every place that draws text from outside, fed hostile names and texts: a megabyte, thousands of joined emoji,
// bidi controls and unpaired surrogates. What each shows is cut to its limit before any layout, holds no
// surrogate alone and no control that would turn the text around it, and it lays out and paints.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/userProfile/UserProfile.h"
#include "activity/videos/Comments.h"
#include "activity/videos/Stage.h"
#include "activity/videos/VideoPost.h"
#include "component/GiftFx/GiftAnnounce.h"
#include "component/LiveExtras/Goals.h"
#include "component/LiveParts/LiveChat.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/LiveParts/LivePills.h"
#include "component/MiniProfile/MiniProfile.h"
#include "component/SafeText.h"
#include "util/Api.h"
#include "util/Message.h"
#include "util/Session.h"

#include "support/PrintQString.h"
#include "support/RoomPayloads.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "support/VideoFakes.h"

#include <QApplication>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Takes the texts of roompayloads::hostileTexts() without those labelled zero-width and marks. The
// list is built on the first call and returned by reference, so names bound to its entries in a
// loop stay valid until the program ends. The screens test at the end of this file walks the full
// table instead.
const QList<std::pair<QString, QString>> &hostile()
{
    static const QList<std::pair<QString, QString>> four = [] {
        QList<std::pair<QString, QString>> out;
        for (const auto &[what, text] : roompayloads::hostileTexts())
            if (what != "zero-width" && what != "marks")
                out.append({what, text});
        return out;
    }();
    return four;
}

// What is wrong with a shown text, or empty.
QString flaw(const QString &shown, int most)
{
    // The mark filter may add one separator per mark, and a cut adds an ellipsis.
    if (shown.size() > 2 * most + 1)
        return "holds " + QString::number(shown.size()) + " units";
    // The walk goes by UTF-16 unit, not by character, because half a pair is visible only at that
    // level.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        // The test for the end of the string comes first, so at(i + 1) is not read past the last
        // unit; a high surrogate in last place counts as alone.
        if (c.isHighSurrogate() && (i + 1 == shown.size() || !shown.at(i + 1).isLowSurrogate()))
            return "a lone high surrogate";
        // The mirror of the check above. In a whole pair the high half finds its low half after it
        // and the low half finds its high half before it, so both pass.
        if (c.isLowSurrogate() && (i == 0 || !shown.at(i - 1).isHighSurrogate()))
            return "a lone low surrogate";
        const char16_t u = c.unicode();
        // The first range holds the embeddings, the overrides and the mark that ends them, the
        // second the isolates. U+200F lies outside both, in step with the helper's table below,
        // which expects that mark to stay.
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return "a bidi control";
    }
    // An empty result means a pass, so callers compare with "" and a failing test prints the flaw
    // itself.
    return {};
}

// The texts a widget tree shows or names, each with where it is. A text widget's own "text" is what it was
// given, never laid out: its shown text counts.
QList<std::pair<QString, QString>> shownTexts(QWidget *top)
{
    QList<std::pair<QString, QString>> out;
    QList<QWidget *> all = top->findChildren<QWidget *>();
    // findChildren() leaves out the widget it is called on, so top is put in by hand.
    all.prepend(top);
    for (QWidget *w : all) {
        const QString where = QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName();
        // Without this branch coming first, a SafeText would be judged by its uncut "text"
        // property and fail with correct output. A widget that has no such property gives an
        // invalid QVariant, which the type test below passes over.
        if (auto *s = qobject_cast<SafeText *>(w))
            out.append({where + " shown", s->shown()});
        else if (const QVariant text = w->property("text"); text.typeId() == QMetaType::QString)
            out.append({where + " text", text.toString()});
        // Accessible names and tooltips stand outside the if/else, so they are read for a SafeText
        // too.
        out.append({where + " accessible name", w->accessibleName()});
        out.append({where + " tooltip", w->toolTip()});
    }
    return out;
}

// The same text goes in as nickname and username, so a view that falls back from one to the other
// still gets the hostile one.
QJsonObject who(const QString &nick) { return {{"id", 7}, {"nickname", nick}, {"username", nick}, {"level", 3}}; }

} // namespace

TEST(OutsideText, TheHelperCutsCleansAndNeverSplitsAPair)
{
    // Two surrogate pairs with a joiner between them: five units, but three characters. The cut
    // rows below depend on both counts.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");
    struct Case
    {
        QString in;
        int most;
        SafeText::Count count;
        QString out;
    };
    // Worked cuts: 58 letters and the family make 63 units. A limit of 60 leaves 59 beside the
    // ellipsis, and the 59th would be half a pair, so just the letters stay. With 57 letters the
    // first pair fills units 58 and 59 and is kept. Counted in characters, two families are six; a
    // limit of 4 leaves three, one whole family, and the ellipsis.
    const Case cases[] = {
        {"Ana", 60, SafeText::Count::units, "Ana"},
        {QString(60, u'a'), 60, SafeText::Count::units, QString(60, u'a')},
        // Cut with the ellipsis inside the limit: bounding again changes nothing.
        {QString(70, u'a'), 60, SafeText::Count::units, QString(59, u'a') + QChar(0x2026)},
        {QString(59, u'a') + QChar(0x2026), 60, SafeText::Count::units, QString(59, u'a') + QChar(0x2026)},
        // A cut never leaves half a pair, nor a joiner before the ellipsis.
        {QString(58, u'a') + family, 60, SafeText::Count::units, QString(58, u'a') + QChar(0x2026)},
        {QString(57, u'a') + family, 60, SafeText::Count::units, QString(57, u'a') + family.left(2) + QChar(0x2026)},
        // Characters count a pair once.
        {family + family, 4, SafeText::Count::chars, family + QChar(0x2026)},
        {QStringLiteral("a") + QChar(0xD800) + u'b' + QChar(0xDC00), 60, SafeText::Count::units,
         QStringLiteral("a") + QChar(0xFFFD) + u'b' + QChar(0xFFFD)},
        {QString::fromUtf8("\xE2\x80\xAE" "abc" "\xE2\x81\xA7" "d" "\xE2\x81\xA9" "\xE2\x80\xAC"), 60, SafeText::Count::units, "abcd"},
        // At most eight combining marks in a row; a new letter starts again.
        {QStringLiteral("Z") + QString(20, QChar(0x0301)) + u'a' + QChar(0x0301), 60, SafeText::Count::units,
         QStringLiteral("Z") + QString(8, QChar(0x0301)) + u'a' + QChar(0x0301)},
        // Marks that only steer the order of neutral characters stay.
        {QString::fromUtf8("a\xE2\x80\x8F" "b"), 60, SafeText::Count::units, QString::fromUtf8("a\xE2\x80\x8F" "b")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SafeText::bound(c.in, c.most, c.count), c.out) << qPrintable(c.in.left(80));
    // A number sent as a name is kept as its digits, while an object gives an empty name.
    EXPECT_EQ(SafeText::name(QJsonValue(12)), "12");
    EXPECT_EQ(SafeText::name(QJsonValue(QJsonObject{})), "");
    // The rows above pin exact results; here the output is judged by flaw() alone. For a limit of
    // 60 it lets up to 121 units through, twice the limit and one more.
    for (const auto &[what, text] : hostile()) {
        EXPECT_EQ(flaw(SafeText::name(text), SafeText::kName), "") << qPrintable(what);
        EXPECT_EQ(flaw(SafeText::body(text), SafeText::kText), "") << qPrintable(what);
    }
}

// Runs each maker in the table against each text of hostile(). A new place that draws outside text
// is covered by adding a row whose maker puts the text into the fields it draws.
TEST(OutsideText, EveryPlaceThatDrawsItIsBounded)
{
    // Requests go to a port on this machine, so a view that asks for data while it is being built
    // does not reach a real service.
    Api::setEndpoint(QUrl("http://127.0.0.1:9/"));
    using Make = std::function<QWidget *(QWidget *host, const QString &text)>;
    // A maker builds its widget under host and returns the one to be sized and painted. Host is
    // its parent and deletes it, so a maker must not return a widget that something else owns.
    const std::pair<QString, Make> places[] = {
        {"text widget (sheets, comments, captions, profiles)",
         [](QWidget *host, const QString &t) {
             // Word wrap makes the layout break the text into lines, not just measure one long
             // line.
             auto *s = new SafeText(t, {}, host);
             s->setWordWrap(true);
             return s;
         }},
        {"pinned bar",
         [](QWidget *host, const QString &t) {
             auto *b = new PinnedBar(host);
             b->set(QJsonObject{{"id", "m1"}, {"text", t}, {"user", who(t)}}, [] {});
             return b;
         }},
        {"gift banner",
         [](QWidget *host, const QString &t) {
             // The sender's names, the gift's name and the last argument of set() carry the text
             // together, so one case covers them at once.
             auto *b = new GiftBanner(host);
             b->set(LiveEvent::from(QJsonObject{{"id", "g1"}, {"type", "gift"}, {"quantity", 1}, {"user", who(t)},
                                                {"gift", QJsonObject{{"id", 6}, {"name", t}, {"coins", 999}}}}),
                    1, "2", t);
             return b;
         }},
        {"entry banner",
         [](QWidget *host, const QString &t) {
             auto *b = new EntryBanner(host);
             b->set(QJsonObject{{"id", "e1"}, {"user", who(t)}});
             return b;
         }},
        {"goals",
         [](QWidget *host, const QString &t) {
             auto *g = new GoalsPanel(QJsonArray{QJsonObject{{"gift", QJsonObject{{"id", 99}, {"name", t}}}, {"target", 3}, {"count", 1}}},
                                      {}, host);
             g->toggle();
             return g;
         }},
        {"announcement",
         [](QWidget *host, const QString &t) {
             return new AnnounceBar(QJsonObject{{"liveId", "9001"}, {"user", who(t)}, {"streamer", who(t)},
                                                {"gift", QJsonObject{{"id", 6}, {"name", t}}}, {"quantity", 1}},
                                    [] {}, [] { return true; }, [] {}, host);
         }},
        {"mini profile",
         [](QWidget *host, const QString &t) {
             QJsonObject u = who(t);
             u["bio"] = t;
             return new MiniProfile({"9001", u, std::nullopt, {}, {}, {}}, host);
         }},
        {"notice",
         [](QWidget *host, const QString &t) {
             // Message::show() is not asked for a widget here, so the host is returned and the
             // sizing and grab below act on the root itself.
             Message::show(host, t);
             return host;
         }},
    };
    for (const auto &[place, make] : places)
        for (const auto &[what, text] : hostile()) {
            // A new root for each case keeps a notice or panel left by one text from being read as
            // part of the next.
            RootHost root(false);
            root.resize(420, 860);
            root.show();
            QWidget *w = make(&root, text);
            // The hint is first cut to the window and then raised to a minimum, so an empty or
            // invalid hint still leaves an area to paint. A hint of 900 by 20 becomes 420 by 40.
            w->resize(w->sizeHint().boundedTo(QSize(420, 860)).expandedTo(QSize(200, 40)));
            w->show();
            QApplication::processEvents();
            // The grab paints at once, and its picture is dropped: what counts is that layout and
            // painting come to an end.
            w->grab();
            // shownTexts() knows SafeText, a "text" property, accessible names and tooltips; the
            // bar is asked for its own shown text as well. The limit is a name and a body
            // together, with two units to spare.
            if (auto *bar = qobject_cast<PinnedBar *>(w)) {
                EXPECT_EQ(flaw(bar->shownText(), SafeText::kName + SafeText::kText + 2), "") << qPrintable(place + " / " + what);
            }
            // The search starts at the root, not at w, so texts that a maker places elsewhere in
            // the window are read too.
            for (const auto &[where, shown] : shownTexts(&root))
                EXPECT_EQ(flaw(shown, SafeText::kText + SafeText::kName + 2), "")
                    << qPrintable(place + " / " + what + " / " + where);
        }
}

TEST(OutsideText, ChatLinesCutNamesAndTexts)
{
    // Chat lines are laid out without a widget here, so the text and the image are taken straight
    // from layLine().
    for (const auto &[what, text] : hostile()) {
        const LiveEventPtr line = LiveEvent::from(QJsonObject{{"id", "m1"}, {"type", "chat"}, {"text", text}, {"user", who(text)}});
        // The line is dereferenced next, so a refused event has to end the test here.
        ASSERT_TRUE(line) << qPrintable(what);
        const auto laid = LiveChatList::layLine(*line, "Bruno", 310, 1.0, "ana");
        EXPECT_EQ(flaw(laid.text, SafeText::kName + SafeText::kText + 2), "") << qPrintable(what);
        EXPECT_FALSE(laid.image.isNull()) << qPrintable(what);
    }
}

// The screens that had frozen the window on such rows, built as the member opens them against the stand-in:
// a video's comments sheet (1 MB rows once held it 32 s), the video page's caption and author, and a profile.
TEST(OutsideText, TheCommentsSheetTheCaptionAndAProfileCutEveryText)
{
    StandIn *si = test::freshService();
    ASSERT_TRUE(si);
    Api::securityToken = "demo-member-ana";
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}};
    // Held as a local of the test, so it outlives the pages opened in the loop below.
    test::FakeVideoPlayer::Install fakes;
    const auto video = [](const QString &t) {
        return QJsonObject{{"id", 103}, {"url", "http://127.0.0.1:1/file/video/praia.mp4"}, {"width", 360},
                           {"height", 640}, {"caption", t}, {"views", 10}, {"likes", 5}, {"comments", 64},
                           {"author", who(t)}};
    };
    using Open = std::function<QWidget *(Navigator *nav, const QString &text)>;
    // An opener pushes its screen, waits for the load where there is one, and returns the page
    // that the loop closes later.
    const std::pair<QString, Open> screens[] = {
        {"comments sheet",
         [&](Navigator *nav, const QString &t) -> QWidget * {
             QJsonArray rows;
             for (int i = 0; i < 30; ++i)
                 rows.append(QJsonObject{{"id", 500 + i}, {"text", t}, {"createdAt", "2026-12-13T10:00:00.000Z"},
                                         {"author", who(t)}});
             // The reply is scripted before the sheet exists, so the first load already finds it.
             // The total of 64 is larger than the 30 rows sent; the count checked below must
             // follow the rows.
             si->scriptJson("GET", "/video/103/comments", 200, QJsonObject{{"rows", rows}, {"total", 64}});
             auto *c = new Comments({.video = video(t), .onCount = [](int) {}, .focusId = {}, .embedded = true});
             auto *page = new StageWorld(&ZomlyPalette::dark(), c);
             nav->push(page);
             EXPECT_TRUE(test::waitUntil([c] { return !c->loading(); }));
             EXPECT_EQ(c->rows().size(), 30);
             // The wrapping page was pushed, not the sheet inside it, so that is the one the loop
             // must close.
             return page;
         }},
        {"video caption",
         [&](Navigator *nav, const QString &t) -> QWidget * {
             auto *post = new VideoPost({.video = std::make_shared<QJsonObject>(video(t)), .active = false});
             nav->push(post);
             return post;
         }},
        {"profile page",
         [&](Navigator *nav, const QString &t) -> QWidget * {
             // The username stays a plain "x" because it is part of the request's path; nickname,
             // bio and live title carry the text.
             si->scriptJson("GET", "/user/profile/x", 200,
                            QJsonObject{{"id", 6}, {"username", "x"}, {"nickname", t}, {"bio", t}, {"isStreamer", true},
                                        {"live", QJsonObject{{"id", "9001"}, {"title", t}, {"viewers", 3}}}});
             auto *p = new UserProfile("x");
             nav->push(p);
             EXPECT_TRUE(test::waitUntil([p] { return p->view() != UserProfile::View::loading; }));
             // Leaving the loading view is not enough: a page that ended in some other view could
             // hold short texts and pass the checks without having drawn the profile.
             EXPECT_EQ(p->view(), UserProfile::View::profile);
             return p;
         }},
    };
    for (const auto &[screen, open] : screens)
        for (const auto &[what, text] : roompayloads::hostileTexts()) {
            std::unique_ptr<RootHost> root = test::shownRoot(1);
            root->resize(420, 860);
            // A guarded pointer, since the page may be gone after events have run; the close below
            // is then skipped.
            QPointer<QWidget> w = open(root->navigator(), text);
            QApplication::processEvents();
            root->grab();
            for (const auto &[where, shown] : shownTexts(root.get()))
                EXPECT_EQ(flaw(shown, SafeText::kText + SafeText::kName + 2), "")
                    << qPrintable(screen + " / " + what + " / " + where);
            if (w)
                Navigator::close(w);
            // Events raised by the close run while the root is still there; it is destroyed at the
            // end of this pass.
            QApplication::processEvents();
        }
    // Token and user are shared by the whole process, so they are cleared for the tests that run
    // after this one.
    Api::securityToken.reset();
    Session::instance().user.reset();
}
