// The live chat list as drawn: the fade, the mention box, every line type, bad input, taps and long presses;
// the pills and bars around it. Screenshots land in ZOMLY_SHOTS when it names a folder.
#include "component/LiveExtras/LiveLayers.h"
#include "component/LiveExtras/RoomBars.h"
#include "component/LiveParts/LiveChat.h"
#include "component/LiveParts/LivePills.h"
#include "util/Session.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../live/ManualTimers.h"
#include "support/ChatLines.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

// Every line type's fields, and a line of some fields, as the chat's other tools build them.
constexpr auto line = &test::chatLine;
using test::rose;

// Draws the widget with its children through grab(), so the picture matches what the test has set
// up at that moment. mkpath makes parent folders too and is happy when the folder is already
// there. With the variable unset or empty, the call returns before touching the disk.
void shot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("ZOMLY_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w.grab().save(dir + "/" + name + ".png");
}

// Signs a member in for one scope. The session is one object shared by the whole process, so the
// destructor clears it even when a failed ASSERT leaves the test early; otherwise the next test
// would start signed in.
struct SignedIn
{
    SignedIn() { Session::instance().user = QJsonObject{{"id", 1}, {"username", "ana"}, {"nickname", "Ana"}}; }
    ~SignedIn() { Session::instance().user.reset(); }
};

} // namespace

TEST(ChatList, FadesAtTheTopAndBoxesOwnMentions)
{
    SignedIn me;
    QWidget window;
    window.resize(400, 500);
    // The braces hold, in order, the long-press handler, the tap handler, an id and the streamer's
    // name, which gift lines print as the receiver. Empty handlers do here, since nothing is
    // pressed.
    LiveChatList list({{}, {}, "s1", "Bruno Lima"}, &window);
    list.setGeometry(0, 0, 380, 500);
    QList<LiveEventPtr> lines;
    // Many lines are needed so that text reaches the rows near the top, where the fade is
    // measured.
    for (int i = 0; i < 40; ++i)
        lines << line({{"type", "chat"}, {"id", QString::number(i)}, {"text", QString("linha %1 com bastante texto").arg(i)}});
    list.setLines(lines);
    window.show();
    const QImage img = list.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The mask: clear at the top, fading over the first quarter, untouched below it.
    const auto rowAlpha = [&](int y0, int y1) {
        // Takes the strongest alpha in the band of rows, not the mean: the gaps between letters
        // are clear anyway, so a mean would follow how dense the text is, while the maximum
        // follows the mask.
        int a = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.width(); ++x)
                a = std::max(a, qAlpha(img.pixel(x, y)));
        return a;
    };
    // The fade spans the first quarter, 500 / 4 = 125 pixels. If it rises evenly, row 49 lets
    // through 49 / 125 of 255, about 100, which is just under the limit of 110.
    EXPECT_LT(rowAlpha(40, 50), 110) << "old lines fade out near the top";
    EXPECT_GT(rowAlpha(img.height() - 60, img.height()), 200);
    // Compared with the middle of the same picture too, so the check still holds if the text
    // colour itself is not fully opaque.
    EXPECT_LT(rowAlpha(40, 50), rowAlpha(img.height() / 2, img.height() / 2 + 10));
    EXPECT_LE(list.text().count('\n') + 1, 40);

    // A mention of me sits on the gold box (4 left, 3 top, 8 right, 3 bottom); the same line for someone else
    // does not, and a gift line never does.
    const LiveEventPtr mention = line({{"type", "chat"}, {"text", "@Ana olha isso"}});
    // After the line come the receiver's name for gifts, the width limit, the pixel ratio and the
    // username whose mentions are boxed. "@Ana" has to match "ana", so letter case does not count.
    // The same line laid out for "eva" gives the size without a box: 4 + 8 = 12 narrower and 3 + 3
    // = 6 lower.
    const QImage boxed = LiveChatList::layLine(*mention, {}, 300, 1, "ana").image;
    const QImage plain = LiveChatList::layLine(*mention, {}, 300, 1, "eva").image;
    EXPECT_EQ(boxed.width(), plain.width() + 12);
    EXPECT_EQ(boxed.height(), plain.height() + 6);
    // One pixel in from the left lies inside the 4 pixel padding, so no letter covers it and the
    // colour read is the box's own.
    const QRgb pad = boxed.pixel(1, boxed.height() / 2);
    EXPECT_GT(qAlpha(pad), 20);
    EXPECT_GT(qRed(pad), qBlue(pad)) << "gold, not grey";
    const LiveEventPtr gift = line({{"type", "gift"}, {"gift", rose()}, {"text", "@ana"}});
    EXPECT_EQ(LiveChatList::layLine(*gift, "Bruno", 300, 1, "ana").image.size(),
              LiveChatList::layLine(*gift, "Bruno", 300, 1, "eva").image.size());
}

TEST(ChatList, EveryLineTypeAndBadInputStayBounded)
{
    SignedIn me;
    QWidget window;
    window.resize(420, 640);
    window.setStyleSheet("background:#3a2f4a;");
    LiveChatList list({{}, {}, "s1", "Bruno Lima"}, &window);
    list.setGeometry(10, 0, 400, 640);
    list.setLines(test::everyChatLine());
    window.show();
    // Runs the pending show and paint events first, because text() reports the lines the list has
    // drawn.
    QApplication::processEvents();
    shot(window, "chat-lines");
    const QString text = list.text();
    EXPECT_TRUE(text.contains("Bem-vindo à live!"));
    EXPECT_TRUE(text.contains("sou o dono daqui"));
    EXPECT_TRUE(text.contains("enviou Rosa x3 para Bruno Lima"));
    EXPECT_TRUE(text.contains("subiu para o nível 36!"));

    // A level badge comes before the name: a line with one is wider by the badge.
    const LiveEventPtr without = line({{"type", "chat"}, {"text", "oi"}, {"user", QJsonObject{{"id", "7"}, {"nickname", "Bia"}}}});
    // The two lines differ in nothing but the level, so the extra width comes from the badge. At a
    // pixel ratio of 1, image pixels are layout pixels, and the badge has to add more than 16 of
    // them.
    const LiveEventPtr with = line({{"type", "chat"}, {"text", "oi"}, {"user", QJsonObject{{"id", "7"}, {"nickname", "Bia"}, {"level", 20}}}});
    EXPECT_GT(LiveChatList::layLine(*with, {}, 300, 1, {}).image.width(), LiveChatList::layLine(*without, {}, 300, 1, {}).image.width() + 16);

    // Huge names, stacked marks, 10 000 characters and missing maps: drawn, within the width, bounded in height.
    QString stacked = "a";
    for (int i = 0; i < 400; ++i)
        stacked += QChar(0x0301);
    // Each entry strains one thing: a word without a break, an endless name, one letter under 400
    // combining accents, an empty user map, and a gift, an entrance and a level-up with their
    // details left out.
    const QList<LiveEventPtr> bad = {
        line({{"type", "chat"}, {"text", QString(10000, u'x')}}),
        line({{"type", "chat"}, {"text", "oi"}, {"user", QJsonObject{{"id", "7"}, {"nickname", QString(3000, u'W')}}}}),
        line({{"type", "chat"}, {"text", stacked}}),
        line({{"type", "chat"}, {"text", "sem usuário"}, {"user", QJsonObject{}}}),
        line({{"type", "gift"}, {"text", ""}}),
        line({{"type", "member"}, {"user", QJsonObject{}}}),
        line({{"type", "levelup"}, {"user", QJsonObject{}}}),
    };
    for (const LiveEventPtr &l : bad) {
        // The line is dereferenced next, so a null one has to end the test here instead of
        // crashing it.
        ASSERT_TRUE(l);
        const QImage img = LiveChatList::layLine(*l, {}, 300, 1, "ana").image;
        EXPECT_LE(img.width(), 300);
        // The bound shows that long text is cut. If 40 letters fit a row, 10 000 of them need 250
        // rows, which even at 10 pixels a row would be 2500 high.
        EXPECT_LT(img.height(), 1500);
    }
    // The same lines once more through the widget, which covers painting and placing them and not
    // just layLine.
    list.setLines(bad);
    QApplication::processEvents();
    shot(window, "chat-bad-input");
}

TEST(ChatList, TapsAndLongPressesByLineType)
{
    QWidget window;
    window.resize(400, 400);
    QStringList taps, holds;
    // The first handler is the long press, the second the tap. Each notes the line's type, so the
    // order of the two lists also shows which line was hit.
    LiveChatList list({[&](const LiveEventPtr &l) { holds << l->type; }, [&](const LiveEventPtr &l) { taps << l->type; },
                       "s1", "Bruno"},
                      &window);
    list.setGeometry(0, 0, 380, 400);
    const QList<LiveEventPtr> lines = {LiveEvent::system("aviso"), line({{"type", "levelup"}, {"level", 3}}),
                                       line({{"type", "chat"}, {"text", "oi"}})};
    list.setLines(lines);
    window.show();
    QApplication::processEvents();
    // Paints at once, so the lines have their places before lineAt is asked about them.
    list.repaint();
    for (const LiveEventPtr &l : lines) {
        QPoint at;
        // Walks down at x = 10 until a row belongs to this line, then steps 3 pixels further in,
        // off the line's edge. A null point means "not found yet", which works because a found
        // point has x = 10 and so is not null.
        for (int y = 0; y < list.height() && at.isNull(); ++y)
            if (list.lineAt({10, y}) == l)
                at = {10, y + 3};
        ASSERT_FALSE(at.isNull());
        QTest::mouseClick(&list, Qt::LeftButton, {}, at);
        // The right button takes the long-press path, so no test has to hold the left one down.
        QTest::mouseClick(&list, Qt::RightButton, {}, at);
    }
    EXPECT_EQ(taps, QStringList({"levelup", "chat"})) << "a system line reacts to nothing";
    EXPECT_EQ(holds, QStringList({"chat"})) << "no menu on level-up lines";
}

TEST(ChatList, LinesAreLaidOutOnceWhateverRepaintsThem)
{
    QWidget window;
    window.resize(400, 400);
    LiveChatList list({{}, {}, "s1", "Bruno"}, &window);
    list.setGeometry(0, 0, 380, 400);
    QList<LiveEventPtr> lines;
    for (int i = 0; i < 3; ++i)
        lines << line({{"type", "chat"}, {"id", QString::number(i)}, {"text", QString("linha %1").arg(i)}});
    list.setLines(lines);
    window.show();
    QApplication::processEvents();
    list.repaint();
    // The first lines are there straight after the paint, with no wait for the drawing thread.
    // layouts() counts the lines laid out so far.
    ASSERT_EQ(list.layouts(), 3);
    // Layers over the list repaint it often: nothing is laid out again and the same lines show.
    const QImage before = list.grab().toImage();
    window.repaint();
    list.repaint();
    EXPECT_EQ(list.layouts(), 3);
    EXPECT_EQ(list.grab().toImage(), before);
    // A new line is laid out alone, on the drawing thread; a narrower window lays every line out again at its
    // width, at once.
    lines << line({{"type", "chat"}, {"id", "3"}, {"text", "linha nova"}});
    list.setLines(lines);
    list.repaint();
    // drawing() counts the lines still out on the drawing thread. The repaint must not wait for
    // them, so the new line is still out here and layouts() rises to 3 + 1 = 4 after its return.
    EXPECT_EQ(list.drawing(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return list.drawing() == 0; }));
    list.repaint();
    EXPECT_EQ(list.layouts(), 4);
    EXPECT_TRUE(list.text().endsWith("linha nova"));
    // The test resizes the window, not the list. Lines may take 74 % of the window, so their limit
    // drops from 296 to 222 pixels and pictures made for the old width no longer fit.
    window.resize(300, 400);
    list.repaint();
    // Four lines again on top of the four before makes 8. Nothing is left on the drawing thread,
    // as lines of the wrong width are redone within the paint.
    EXPECT_EQ(list.layouts(), 8);
    EXPECT_EQ(list.drawing(), 0);
}

// While a new line is on the drawing thread the list shows what it showed, without a gap: a gift folded in
// place keeps its old picture until the new one is back. A list gone before its lines are back is no fault.
TEST(ChatList, LinesOnTheDrawingThreadShowOnceBack)
{
    QWidget window;
    window.resize(400, 400);
    // On the heap, because the test deletes the list while a line is still being drawn.
    auto *list = new LiveChatList({{}, {}, "s1", "Bruno"}, &window);
    list->setGeometry(0, 0, 380, 400);
    const LiveEventPtr gift = line({{"type", "gift"}, {"gift", rose()}, {"id", "g"}});
    QList<LiveEventPtr> lines{line({{"type", "chat"}, {"text", "primeira"}}), gift};
    list->setLines(lines);
    window.show();
    QApplication::processEvents();
    list->repaint();
    const QString shown = list->text();
    ASSERT_EQ(shown, "primeira\nenviou Rosa para Bruno");

    // Changes the event inside the list's own line: the pointer stays the same, so setLines has to
    // notice the new count and not just a new object.
    gift->count = 3;
    list->setLines(lines);
    lines << line({{"type", "chat"}, {"text", "mais uma"}});
    // The second call comes while the gift is still out. It may add the new chat line but must not
    // send the gift again, hence 1 + 1 = 2 below.
    list->setLines(lines);
    list->repaint();
    EXPECT_EQ(list->drawing(), 2) << "both drawn ahead, the gift once";
    EXPECT_EQ(list->text(), shown);
    ASSERT_TRUE(test::waitUntil([&] { return list->drawing() == 0; }));
    list->repaint();
    EXPECT_EQ(list->text(), "primeira\nenviou Rosa x3 para Bruno\nmais uma");
    // Two lines at the start, the gift a second time and the new chat line: 2 + 1 + 1 = 4.
    EXPECT_EQ(list->layouts(), 4);

    lines << line({{"type", "chat"}, {"text", "a última"}});
    list->setLines(lines);
    list->repaint();
    EXPECT_EQ(list->drawing(), 1);
    delete list;
    // Keeps the event loop running after the delete, so a result that comes back for the dead list
    // arrives inside this test.
    QTest::qWait(50);
}

// The drawing thread draws a line's picture exactly as the GUI thread does, every line type, at any pixel ratio.
TEST(ChatList, TheDrawingThreadDrawsTheSamePictures)
{
    SignedIn me;
    QList<LiveEventPtr> lines = test::everyChatLine();
    lines << line({{"type", "chat"}, {"text", "@ana olha ⭐ isso"}})
          << line({{"type", "gift"}, {"gift", rose()}, {"quantity", 2}, {"user", QJsonObject{{"id", "9"}, {"nickname", "Duda"}, {"level", 45}, {"member", QJsonObject{{"level", 4}}}}}});
    // 1.5 is there for the rounding of fractional pixel sizes, which whole ratios do not exercise.
    for (const qreal dpr : {1.0, 1.5, 2.0}) {
        QList<ChatLine::Recipe> recipes;
        QList<ChatLine::Laid> here;
        for (const LiveEventPtr &l : lines) {
            // One recipe, made here on the GUI thread, feeds both drawings, so a difference can
            // come from the drawing and not from the preparation.
            recipes << ChatLine::prepare(*l, "Bruno", 300, dpr, "ana");
            here << ChatLine::draw(recipes.last());
        }
        // Twice, as the thread's document is reused.
        for (int round = 0; round < 2; ++round) {
            const QList<ChatLine::Laid> there = ChatLine::drawLater(recipes).result();
            // The loop below indexes both lists by the same position, so a shorter answer must
            // stop the test here.
            ASSERT_EQ(there.size(), here.size());
            for (qsizetype i = 0; i < here.size(); ++i) {
                EXPECT_EQ(there[i].image, here[i].image) << "line " << i << " at " << dpr;
                EXPECT_EQ(there[i].text, here[i].text);
            }
        }
    }
}

TEST(RoomPills, PinnedBarEntryBannerAndPills)
{
    QWidget window;
    window.resize(420, 420);
    window.setStyleSheet("background:#3a2f4a;");
    PinnedBar pinned(&window);
    int unpins = 0;
    pinned.set(QJsonObject{{"id", "5"}, {"streamer", true}, {"user", QJsonObject{{"nickname", "Bruno"}}},
                           {"text", "Sigam @bruno e leiam as regras " + QString(300, u'z')}},
               [&] { ++unpins; });
    // The height is asked for the same 360 pixels the bar is then given; the 300 letters z would
    // need far more than three lines if they were not cut.
    pinned.setGeometry(10, 10, 360, pinned.heightForWidth(360));
    EXPECT_TRUE(pinned.shownText().startsWith("Bruno · Streamer  Sigam"));
    const int lineH = QFontMetrics(ZomlyTheme::font(13.5)).lineSpacing();
    EXPECT_LE(pinned.height(), 3 * lineH + 16) << "three lines at most";
    EXPECT_EQ(pinned.unpinButton()->toolTip(), "Desafixar");
    static_cast<QToolButton *>(pinned.unpinButton())->click();
    EXPECT_EQ(unpins, 1);

    EntryBanner entry(&window);
    entry.set(QJsonObject{{"id", "e1"}, {"user", QJsonObject{{"nickname", "Luna"}, {"level", 50}}}});
    entry.move(0, 120);
    EntryBanner plain(&window);
    plain.set(QJsonObject{{"id", "e2"}, {"user", QJsonObject{{"nickname", "Eva"}, {"level", 3}, {"member", QJsonObject{{"level", 2}}}}}});
    plain.move(0, 170);
    GiftBanner gift(&window);
    gift.set(LiveEvent::from({{"type", "gift"}, {"gift", rose()}, {"quantity", 1}, {"user", QJsonObject{{"nickname", "Rafa"}}}}), 4, "s1", "Bruno");
    gift.move(10, 220);
    LiveNowPill now(&window);
    now.move(10, 290);
    RankingPill rank("", {}, &window);
    rank.move(100, 290);
    LikesCount likes(1234, 11.5, &window);
    likes.resize(likes.sizeHint());
    likes.move(10, 330);
    EmojiStrip strip({}, &window);
    strip.setGeometry(10, 360, 400, EmojiStrip::kHeight);
    window.show();
    // Both banners move when they appear. The picture and the caption checks want them at rest, so
    // this waits up to five seconds for the fade and the slide to end.
    EXPECT_TRUE(test::waitUntil([&] { return !entry.fading() && !gift.sliding(); }, 5000));
    window.repaint();
    EXPECT_EQ(entry.caption(), "Luna entrou");
    EXPECT_EQ(rank.text(), "Ranking diário");
    EXPECT_FALSE(likes.text().isEmpty());
    EXPECT_TRUE(LikesCount(0, 12).text().isEmpty()) << "nothing for no likes";
    // Same entrance again: no new transition.
    entry.set(QJsonObject{{"id", "e1"}, {"user", QJsonObject{{"nickname", "Luna"}, {"level", 50}}}});
    EXPECT_FALSE(entry.fading());
    shot(window, "room-pills");
}

TEST(LiveRoundButton, APressRipplesFromThePointInsideTheCircleAndATapStillActs)
{
    QWidget window;
    window.resize(420, 200);
    window.setStyleSheet("background: #202020");
    window.setAutoFillBackground(true);
    int taps = 0;
    LiveRoundButton button(Icon{}, "Curtir", [&] { ++taps; }, std::nullopt, 44, &window);
    button.move(20, 20);
    window.show();
    const QPoint at(6, 22); // inside the circle, clear of the icon
    // Read before the press: the same pixel has to get lighter during the ripple and return to
    // exactly this colour at the end.
    const QRgb before = button.grab().toImage().pixel(at);
    QTest::mousePress(&button, Qt::LeftButton, {}, at);
    ASSERT_TRUE(button.ripple().has_value());
    QImage pressed = button.grab().toImage();
    EXPECT_GT(qGray(pressed.pixel(at)), qGray(before)) << "lighter where pressed";
    // The button is 44 wide, so its circle has a radius of 22 around (22, 22). The corner is about
    // 31 from that centre, and the ripple must leave it clear.
    EXPECT_EQ(qAlpha(pressed.pixel(0, 0)), 0) << "clipped to the circle";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, at);
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(test::waitUntil([&] { return !button.ripple(); }, 5000));
    EXPECT_EQ(button.grab().toImage().pixel(at), before) << "gone once spread";
}

TEST(LiveKeyboardLift, RaisesTheBarOverAKeyboardOnlyWhileTheFieldHasFocus)
{
    QWidget window;
    window.resize(400, 800);
    auto *field = new QLineEdit(&window);
    auto *other = new QLineEdit(&window);
    auto *bar = new QWidget;
    LiveKeyboardLift::Insets insets{300, 20, 30};
    // The lambda captures the insets by reference, so changing them takes effect at the next
    // rebuild() or focus change without a new lift.
    LiveKeyboardLift lift(field, 12, 110, bar, &window, [&] { return insets; });
    lift.setGeometry(0, 200, 400, 600);
    window.show();
    // Focus changes reach a widget only in the active window, so the checks below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QRect inPlace(0, 0, 400, 600);
    other->setFocus();
    EXPECT_EQ(bar->geometry(), inPlace) << "without the focus: in place, full height";
    field->setFocus();
    // 300 + 8 − 20 − 12 = 276 higher; at most 800 − 300 − 8 − 30 − 110 = 352 high.
    EXPECT_EQ(lift.currentLift(), 276);
    // The top comes out at 600 − 352 − 276 = −28, so the bar reaches 28 pixels above the lift's
    // own area.
    EXPECT_EQ(bar->geometry(), QRect(0, 600 - 352 - 276, 400, 352));
    insets.keyboard = 700; // a keyboard that leaves little: the floor of 150
    // By the sum above, 800 − 700 − 8 − 30 − 110 = −48 pixels would be left, so the floor decides
    // the height.
    lift.rebuild();
    EXPECT_EQ(bar->height(), 150);
    insets = {};
    lift.rebuild();
    EXPECT_EQ(bar->geometry(), inPlace) << "no on-screen keyboard: in place";
    insets = {300, 20, 30};
    // The keyboard is reported as up again, so it is the lost focus alone that brings the bar
    // down.
    other->setFocus();
    EXPECT_EQ(bar->geometry(), inPlace) << "focus gone: back down";
}

TEST(RankingPill, AsksEveryTwoMinutesNeverForAnEmptyId)
{
    StandIn *s = test::freshService();
    ASSERT_TRUE(s);
    Api::securityToken = "demo-member-ana";
    s->clearLog();
    {
        RankingPill empty("", {});
        empty.show();
        empty.load();
        // Takes over the timers, so two minutes pass by advance() and not by waiting. It stands
        // before the pill, so that the pill's reload timer runs on this clock.
        ManualTimers clock;
        RankingPill pill("2", {});
        pill.show();
        ASSERT_TRUE(test::waitUntil([&] { return pill.rank().has_value(); }, 5000));
        EXPECT_EQ(pill.text(), QString("Ranking diário · #%1").arg(*pill.rank()));
        const auto asked = [&] { return s->log("/ranking/streamer/2").size(); };
        // A failed reload keeps the rank; the next tick asks again.
        const auto rank = pill.rank();
        s->scriptJson("GET", "/ranking/streamer/2", 500, QJsonObject{{"msg", "falhou"}});
        // One millisecond short of the interval, then the last one: together they pin the reload
        // to the exact moment.
        clock.advance(RankingPill::kReloadMs - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(asked(), 1) << "not before two minutes";
        clock.advance(1);
        ASSERT_TRUE(test::waitUntil([&] { return asked() == 2; }, 5000));
        EXPECT_EQ(pill.rank(), rank);
        s->scriptJson("GET", "/ranking/streamer/2", 200, QJsonObject{});
        clock.advance(RankingPill::kReloadMs);
        ASSERT_TRUE(test::waitUntil([&] { return !pill.rank().has_value(); }, 5000)) << "no \"day\": no rank";
        EXPECT_EQ(asked(), 3);
        EXPECT_EQ(pill.text(), "Ranking diário");
    }
    // An empty id would ask for the bare prefix. A path that starts with the prefix and is no
    // longer than it is exactly that request, and none may be in the log.
    for (const QJsonValue &r : s->log())
        EXPECT_FALSE(r.toObject().value("path").toString().startsWith("/ranking/streamer/") &&
                     r.toObject().value("path").toString().size() <= QString("/ranking/streamer/").size());
    Api::securityToken.reset();
}

// Every line type on a narrow and a wide screen: lines take at most 74 % of the window.
TEST(ChatList, PicturesNarrowAndWide)
{
    if (qEnvironmentVariableIsEmpty("ZOMLY_SHOTS"))
        GTEST_SKIP() << "set ZOMLY_SHOTS to a folder to write the screenshots";
    SignedIn me;
    // With the 74 % limit, lines may be about 236 pixels wide in the narrow window and 444 in the
    // wide one.
    for (const int width : {320, 600}) {
        QWidget window;
        window.resize(width, 560);
        window.setStyleSheet("background:#3a2f4a;");
        LiveChatList list({{}, {}, "s1", "Bruno Lima"}, &window);
        list.setGeometry(10, 0, width - 20, 560);
        list.setLines(test::everyChatLine());
        window.show();
        QApplication::processEvents();
        shot(window, QStringLiteral("chat-lines-%1").arg(width));
    }
}
