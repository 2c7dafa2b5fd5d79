// The rules of the live chat's lines, the input's text insertion, the banners' amounts and the like hearts.
#include "component/EmojiPictures.h"
#include "component/LiveExtras/ChatInput.h"
#include "component/LiveExtras/LiveLayers.h"
#include "component/LiveExtras/Mentions.h"
#include "component/LiveExtras/RoomBars.h"
#include "component/LiveParts/LiveChat.h"
#include "component/LiveParts/LivePills.h"
#include "component/Level/Level.h"
#include "component/Member/Member.h"
#include "util/Session.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// Fills in a sender only when the key is missing. A test that wants a line without a sender must
// pass an empty user object.
LiveEventPtr make(QJsonObject p)
{
    if (!p.contains("user"))
        p.insert("user", QJsonObject{{"id", "7"}, {"nickname", "Ana"}});
    return LiveEvent::from(p);
}

QJsonObject rose() { return QJsonObject{{"id", 1}, {"name", "Rosa"}, {"coins", 5}}; }

// Signs a user in for one scope. The session is shared by the whole process, so the destructor
// clears it even when an ASSERT leaves the test early; otherwise later tests would still find
// somebody signed in.
struct SignedIn
{
    explicit SignedIn(const QString &username) { Session::instance().user = QJsonObject{{"id", 1}, {"username", username}}; }
    ~SignedIn() { Session::instance().user.reset(); }
};

} // namespace

TEST(ChatLines, GiftRecipientAndText)
{
    const QJsonObject guest{{"id", "g1"}, {"nickname", "Bia"}};
    const QJsonObject streamer{{"id", "s1"}, {"nickname", "Bruno"}};
    // Quantity is what one gift event carries, count is how many events were merged into the line.
    // The text shows either: "x3" comes from count 3 and "x2" from quantity 2, while 1 and 1 show
    // no number.
    struct Case
    {
        std::optional<QJsonObject> to;
        QString streamerName;
        qint64 quantity, count;
        QString text;
    } cases[] = {
        {guest, "Bruno", 1, 1, "enviou Rosa para Bia"},
        {QJsonObject{{"id", "g2"}, {"nickname", ""}}, "Bruno", 1, 1, "enviou Rosa para Bruno"}, // unnamed guest
        {streamer, "Bruno", 1, 1, "enviou Rosa para Bruno"},
        {std::nullopt, "Bruno", 1, 3, "enviou Rosa x3 para Bruno"},
        {std::nullopt, "", 1, 1, "enviou Rosa"}, // nobody to name: no "para"
        {std::nullopt, "", 2, 1, "enviou Rosa x2"},
    };
    for (const Case &c : cases) {
        QJsonObject p{{"type", "gift"}, {"gift", rose()}, {"quantity", c.quantity}};
        if (c.to)
            p.insert("to", *c.to);
        const LiveEventPtr l = make(p);
        ASSERT_TRUE(l);
        // Set by hand, standing in for the merging that is not run here.
        l->count = c.count;
        // "s1" is the streamer's id. With no recipient, or one without a name, the streamer's name
        // is used instead.
        const QString to = LiveParts::giftTo(*l, "s1", c.streamerName);
        EXPECT_EQ(LiveChatList::bodyOf(*l, to), c.text);
    }
    // A merged gift is worth its count: three roses of 5.
    const LiveEventPtr merged = make({{"type", "gift"}, {"gift", rose()}});
    merged->count = 3;
    EXPECT_EQ(merged->coins(), 15);
}

TEST(ChatLines, NameColourPrecedence)
{
    const QColor gold(0xFF, 0xC2, 0x4A), green(0x2E, 0xE5, 0x9D), grey(0xA8, 0xA0, 0xB4);
    // The rows go down the order of precedence: streamer, level colour from 40 on, moderator,
    // plain grey. Levels 39 and 40 with the same moderator flag show the border.
    struct Case
    {
        bool streamer, mod;
        int level;
        QColor color;
    } cases[] = {
        {true, true, 45, gold},  // the streamer is always gold
        {false, true, 40, *GifterLevel::nameColor(40)}, // a level colour beats the moderator green
        {false, true, 39, green},
        {false, false, 39, grey},
        {false, false, 50, *GifterLevel::nameColor(50)},
    };
    for (const Case &c : cases) {
        const LiveEventPtr l =
            make({{"streamer", c.streamer}, {"mod", c.mod}, {"user", QJsonObject{{"id", "7"}, {"level", c.level}}}});
        const TextStyle s = LiveParts::nickStyle(*l);
        EXPECT_EQ(s.color, c.color) << c.streamer << c.mod << c.level;
        EXPECT_EQ(s.weight(), 800);
    }
}

TEST(ChatLines, Mentions)
{
    // A name needs at least three characters and is cut after 30: of 40 letters, the last ten stay
    // plain text. The e-mail row holds "ana" only before the at sign, so it does not count as a
    // mention of her.
    struct Case
    {
        QString text;
        QStringList mentions;
        bool mine; // signed in as "ana"
    } cases[] = {
        {"oi @ANA tudo bem?", {"@ANA"}, true},
        {"oi @bruno", {"@bruno"}, false},
        {"@ab não", {}, false},                             // two letters are not a mention
        {"escreve pra ana@zomly.test", {"@zomly.test"}, false}, // an e-mail lights from its at sign
        {"@ana@ana", {"@ana", "@ana"}, true},               // no boundary needed
        {"@" + QString(40, u'a'), {"@" + QString(30, u'a')}, false},
    };
    // Comes before the loop because mentionsMe compares with the signed-in user, and case does not
    // matter: "@ANA" matches "ana".
    SignedIn me("ana");
    for (const Case &c : cases) {
        QStringList found;
        QString joined;
        for (const LiveExtras::ChatSpan &s : LiveExtras::mentionSpans(c.text, {})) {
            joined += s.span.text;
            if (s.mention)
                found << s.span.text;
        }
        EXPECT_EQ(found, c.mentions) << qPrintable(c.text);
        // Joining the pieces must give the text back, so plain stretches between mentions are
        // neither dropped nor doubled.
        EXPECT_EQ(joined, c.text) << "nothing is lost between the pieces";
        EXPECT_EQ(LiveExtras::mentionsMe(c.text), c.mine) << qPrintable(c.text);
    }
    EXPECT_FALSE(LiveExtras::mentionsUser("@ana", ""));
    // Signed in but without a username. SignedIn still clears this user at the end of the test.
    Session::instance().user = QJsonObject{{"id", 1}};
    EXPECT_FALSE(LiveExtras::mentionsMe("@ana")) << "no username, no mention of me";
}

TEST(ChatLines, TapAndLongPressPerLineType)
{
    // The second "chat" row has no sender: there is nobody to open with a tap, yet the long press
    // on the line still works.
    struct Case
    {
        QString type;
        bool withSender, taps, longPresses;
    } cases[] = {
        {"chat", true, true, true},     {"gift", true, true, true},
        {"levelup", true, true, false}, {"member", true, true, false},
        {"system", true, false, false}, {"chat", false, false, true},
    };
    for (const Case &c : cases) {
        QJsonObject p{{"type", c.type}, {"gift", rose()}};
        // The empty object is inserted on purpose; without the key, make() would add Ana and the
        // row would have a sender.
        p.insert("user", c.withSender ? QJsonObject{{"id", "7"}} : QJsonObject{});
        const LiveEventPtr l = make(p);
        EXPECT_EQ(LiveParts::lineTaps(*l), c.taps) << qPrintable(c.type);
        EXPECT_EQ(LiveParts::lineLongPresses(*l), c.longPresses) << qPrintable(c.type);
    }
}

TEST(ChatLines, EntranceColoursAndFrames)
{
    const QJsonObject member{{"level", 3}, {"lit", true}};
    // The level 24 and 25 rows show the border: a member's own colours hold below 25, and from 25
    // on the gifter level decides for members too.
    struct Case
    {
        int level;
        bool isMember;
        std::pair<QColor, QColor> colors;
    } cases[] = {
        {24, true, MemberLevel::colorsOf(3)},
        {25, true, GifterLevel::colorsOf(25)},
        {24, false, GifterLevel::colorsOf(24)},
    };
    for (const Case &c : cases) {
        QJsonObject user{{"id", "7"}, {"level", c.level}};
        if (c.isMember)
            user.insert("member", member);
        EXPECT_EQ(EntryPill::colorsOf(user), c.colors) << c.level << c.isMember;
    }
    EXPECT_EQ(EntryPill::colorsOf(QJsonObject{{"member", QJsonObject{}}}), MemberLevel::colorsOf(1)) << "no level: 1";
    // Shine starts at exactly 35 and the border at exactly 50, so each limit is checked from both
    // sides.
    EXPECT_FALSE(EntryPill::shining(34));
    EXPECT_TRUE(EntryPill::shining(35));
    EXPECT_FALSE(EntryPill::bordered(49));
    EXPECT_TRUE(EntryPill::bordered(50));
}

TEST(ChatLines, EachColourEmojiBecomesOneKeptPicture)
{
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"), heart = QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F");
    QTextDocument doc;
    QTextCursor c(&doc);
    // The insertion and the replacement form one edit block, so the document handles them as a
    // single change.
    c.beginEditBlock();
    c.insertText("oi " + smile + smile + " a" + family + "b " + heart + " @" + QChar(0x2605) + " fim");
    // Draws the pictures for a screen with two device pixels to a point; the ratio is checked on
    // the stored image below.
    EmojiPictures::inlineInto(&doc, 2.0);
    c.endEditBlock();
    // A joined sequence is one picture; a symbol that is no emoji stays text.
    EXPECT_EQ(doc.toPlainText(), QString("oi \uFFFC\uFFFC a\uFFFCb \uFFFC @") + QChar(0x2605) + " fim");
    QStringList names;
    // Walks the pieces of the first block and collects the names of the pictures. The two smiles
    // stand side by side and must still count as two, which with the joined sequence and the heart
    // makes four.
    for (QTextBlock::iterator it = doc.begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            names << it.fragment().charFormat().toImageFormat().name();
    ASSERT_EQ(names.size(), 4);
    // The picture is looked up under the name in the text, which shows that the document itself
    // holds the image.
    const QImage first = doc.resource(QTextDocument::ImageResource, QUrl(names.first())).value<QImage>();
    EXPECT_EQ(first.devicePixelRatio(), 2.0);
    EXPECT_FALSE(first.isNull());
}

TEST(ChatInputText, InsertAtCursorSelectionOrEnd)
{
    // Its two units are a surrogate pair, so cutting the text at the limit could leave half a
    // character behind.
    const QString heart = QString::fromUcs4(U"\U0001F496"); // two UTF-16 units
    struct Case
    {
        QString text;
        // A value of -1 means not set: the cursor then stays where setText leaves it, and nothing
        // is selected.
        int cursor, selStart, selLen;
        QString insert, result;
        int cursorAfter;
    } cases[] = {
        {"oi gente", 2, -1, 0, heart, "oi" + heart + " gente", 4},
        {"oi gente", 0, 3, 5, "povo", "oi povo", 7},
        {"abc", -1, -1, 0, "!", "abc!", 4}, // no cursor placed: at the end
        {QString(199, u'a'), 199, -1, 0, heart, QString(199, u'a'), 199}, // 201 units: nothing changes
        {QString(198, u'a'), 198, -1, 0, heart, QString(198, u'a') + heart, 200},
    };
    for (const Case &c : cases) {
        QLineEdit edit;
        // The limit must be on the field before the insertion. 199 units and the heart make 201,
        // so the whole insertion is refused; 198 and the heart make exactly 200 and pass.
        edit.setMaxLength(LiveExtras::kMaxChat);
        edit.setText(c.text);
        if (c.cursor >= 0)
            edit.setCursorPosition(c.cursor);
        // Set after the cursor, because a selection moves the cursor. The row with five selected
        // characters replaces "gente" and ends behind "povo", at 7.
        if (c.selStart >= 0)
            edit.setSelection(c.selStart, c.selLen);
        LiveExtras::insertText(&edit, c.insert);
        EXPECT_EQ(edit.text(), c.result) << qPrintable(c.text.left(20));
        EXPECT_EQ(edit.cursorPosition(), c.cursorAfter) << qPrintable(c.text.left(20));
    }
}

// The order is part of the check: the input's test picks the heart by its position, 4.
TEST(QuickEmojis, EighteenInOrderWithTheHeartsSelector)
{
    const QStringList &e = LiveExtras::quickEmojis();
    ASSERT_EQ(e.size(), 18);
    EXPECT_EQ(e[0], QString::fromUcs4(U"\U0001F602"));
    EXPECT_EQ(e[4], QString::fromUcs4(U"\u2764\uFE0F")) << "the heart keeps its variation selector";
    EXPECT_EQ(e[17], QString::fromUcs4(U"\U0001F618"));
}

TEST(GiftBannerText, AmountsValueAndRecipient)
{
    // The number shown is quantity times combo, and the value multiplies that by the price. A
    // quantity of 2 in a combo of 2 shows ×4 and is worth 4 times 5, so 20. A product of 1 shows
    // no multiplier.
    struct Case
    {
        qint64 quantity, combo;
        std::optional<QJsonObject> to;
        QString streamerName, caption, multiplier;
        qint64 value;
    } cases[] = {
        {1, 3, std::nullopt, "Bruno", "enviou Rosa para Bruno", QString::fromUtf8("×3"), 15},
        {1, 1, std::nullopt, "Bruno", "enviou Rosa para Bruno", "", 5},
        {2, 2, QJsonObject{{"id", "g1"}, {"nickname", "Bia"}}, "Bruno", "enviou Rosa para Bia", QString::fromUtf8("×4"), 20},
        {1, 1, std::nullopt, "", "enviou Rosa", "", 5},
    };
    for (const Case &c : cases) {
        QJsonObject p{{"type", "gift"}, {"gift", rose()}, {"quantity", c.quantity}};
        if (c.to)
            p.insert("to", *c.to);
        GiftBanner banner;
        banner.set(make(p), c.combo, "s1", c.streamerName);
        EXPECT_EQ(banner.caption(), c.caption);
        EXPECT_EQ(banner.multiplier(), c.multiplier);
        EXPECT_EQ(banner.value(), c.value);
    }
}

TEST(GiftBannerText, ANewLineSlidesAMergeOnlyPops)
{
    GiftBanner banner;
    banner.show();
    const LiveEventPtr a = make({{"type", "gift"}, {"gift", rose()}});
    banner.set(a, 1, "s1", "Bruno");
    EXPECT_TRUE(banner.sliding());
    EXPECT_FALSE(banner.comboPopping()) << "no multiplier for one";
    // The same event with a higher combo is a merge. The first slide may still be running here, so
    // only the pop is checked.
    banner.set(a, 2, "s1", "Bruno");
    EXPECT_TRUE(banner.comboPopping());
    // Let the slide end, then merge once more: only the multiplier moves.
    ASSERT_TRUE(test::waitUntil([&] { return !banner.sliding(); }, 5000));
    banner.set(a, 3, "s1", "Bruno");
    EXPECT_FALSE(banner.sliding());
    EXPECT_TRUE(banner.comboPopping());
    // Equal in content to the first but a separate event, so the banner treats it as a new line
    // and slides again.
    banner.set(make({{"type", "gift"}, {"gift", rose()}}), 1, "s1", "Bruno");
    EXPECT_TRUE(banner.sliding());
}

TEST(GiftBannerText, AKeptPillFollowsItsLine)
{
    QWidget window;
    window.resize(320, 60);
    // Owned by the window, which deletes it at the end of the test.
    auto *banner = new GiftBanner(&window);
    window.show();
    const LiveEventPtr a = make({{"type", "gift"}, {"gift", rose()}});
    // Sets the banner and waits until slide and pop are over, because two grabs can only be
    // compared when nothing is moving.
    const auto atRest = [&](qint64 combo, const QString &streamer) {
        banner->set(a, combo, "s1", streamer);
        EXPECT_TRUE(test::waitUntil([&] { return !banner->sliding() && !banner->comboPopping(); }, 5000));
        // The waits above do not cover the picture's own pop, so its full length and a margin are
        // added.
        QTest::qWait(GiftBanner::kPictureMs + 100); // the picture's pop
        return banner->grab().toImage();
    };
    const QImage two = atRest(2, "Bruno");
    const QImage three = atRest(3, "Bruno");
    EXPECT_NE(two, three) << "a new multiplier and value are drawn";
    EXPECT_NE(atRest(3, "Bruno Lima"), three) << "another recipient in the caption is drawn";
    // Going back to an earlier look must give the same pixels, so nothing of the looks in between
    // may remain in the pill.
    EXPECT_EQ(atRest(2, "Bruno"), two) << "the same look draws the same pill again";
}

TEST(LikeHearts, PosesAndCaps)
{
    qint64 now = 0;
    // The clock reads a local variable by reference, so it has to be reset before the test
    // returns. Time stands still until the test moves it.
    LiveLayers::setClock([&] { return now; });
    // Tap hearts: rise 50, grow to 1.2 by a third, fade after half.
    const auto start = LiveLayers::tapPoseAt(0), third = LiveLayers::tapPoseAt(1.0 / 3), end = LiveLayers::tapPoseAt(1);
    EXPECT_DOUBLE_EQ(start.scale, 0.4);
    EXPECT_DOUBLE_EQ(third.scale, 1.2);
    // The fade runs over the second half, so three quarters of the way through half the opacity is
    // left.
    EXPECT_DOUBLE_EQ(LiveLayers::tapPoseAt(0.75).opacity, 0.5);
    EXPECT_DOUBLE_EQ(end.rise, -50);
    const auto fl = LiveLayers::floatPoseAt(0.85, 0, 1);
    EXPECT_DOUBLE_EQ(fl.dy, -260 * 0.85);
    EXPECT_NEAR(fl.opacity, 0.5, 1e-9);

    int likes = 0;
    LikeLayer layer([&] { ++likes; });
    layer.resize(300, 300);
    // One tap more than the 12 hearts shown at once. The like must still be counted; only the
    // extra heart is dropped.
    for (int i = 0; i < 13; ++i)
        layer.tapAt({100, 100});
    EXPECT_EQ(likes, 13) << "the 13th tap still likes";
    EXPECT_EQ(layer.heartsShown(), 12);

    FloatingHearts hearts;
    hearts.resize(80, 300);
    hearts.show();
    // Of 20 asked, a burst keeps six: one starts now and five wait in the queue.
    hearts.burst(20);
    EXPECT_EQ(hearts.floating(), 1) << "the first at once";
    EXPECT_EQ(hearts.queued(), 5) << "six at most";
    // Four steps later four more have left the queue, so 1 and 4 make 5 in the air. The wait lets
    // the layer's timer run and read the new time.
    now = 4 * FloatingHearts::kStepMs;
    EXPECT_TRUE(test::waitUntil([&] { return hearts.floating() == 5; }, 2000)) << "one every 140 ms";
    now = 5 * FloatingHearts::kStepMs;
    EXPECT_TRUE(test::waitUntil([&] { return hearts.floating() == 6; }, 2000));
    // Five bursts of six are 30 more, 36 with the first burst.
    for (int i = 0; i < 5; ++i)
        hearts.burst(6);
    // A burst of six spreads over five steps after its first heart, so the queue can be empty by
    // then. The hearts over the limit are not kept for later.
    now += 5 * FloatingHearts::kStepMs;
    EXPECT_TRUE(test::waitUntil([&] { return hearts.queued() == 0; }, 2000));
    EXPECT_EQ(hearts.floating(), FloatingHearts::kMaxHearts) << "36 asked, 24 at most";
    // A full flight and ten steps more, so that even the last heart to start has landed.
    now += FloatingHearts::kFlightMs + 10 * FloatingHearts::kStepMs;
    EXPECT_TRUE(test::waitUntil([&] { return hearts.floating() == 0; }, 2000));
    // Puts the default clock back; the test's clock would otherwise read a variable that no longer
    // exists.
    LiveLayers::setClock({});
}
