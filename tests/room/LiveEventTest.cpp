/*
 * Exercises chat lines from payload to list. A JSON payload becomes a shared line object, or null
 * when it is malformed, with its fields normalised and values such as coins derived on demand.
 * Adding a line to a list either appends it or folds a repeated gift into the last line, then
 * trims the list to its newest 300. Merging depends on time, so those tests install a hand-moved
 * clock before building any line. Numbering of system lines is shared across the process, so it is
 * checked relative to the first one seen.
 */
#include "component/LiveParts/LiveEvent.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject eventJson(const char *text) { return QJsonDocument::fromJson(text).object(); }

// A clock the test moves by hand.
struct ManualClock
{
    qint64 ms = 1'000'000;
    // The installed function captures this object, so the clock must stay alive while lines are
    // built or added.
    ManualClock() { LiveEvent::setClock([this] { return ms; }); }
    // Replaces the capture with an empty function, so later tests cannot call into a destroyed
    // clock.
    ~ManualClock() { LiveEvent::setClock({}); }
};

// Two calls with the defaults build gifts that can merge; changing one argument makes them differ
// in just that respect.
LiveEventPtr gift(const char *user = "u1", const char *giftId = "g1", qint64 quantity = 1, const char *to = nullptr)
{
    QJsonObject p{{"type", "gift"}, {"user", QJsonObject{{"id", user}}},
                  {"gift", QJsonObject{{"id", giftId}, {"coins", 10}}}, {"quantity", quantity}};
    if (to)
        p.insert("to", QJsonObject{{"id", to}});
    return LiveEvent::from(p);
}

} // namespace

TEST(LiveEvent, FieldsFromPayloads)
{
    struct Case
    {
        const char *payload;
        QString id, type, text, userId, toId, toName, nickname;
        // The line carries its own level besides the sender's, and the second case gives them
        // different values, 9 and 12, to catch a mix-up.
        qint64 quantity, lineLevel, level, coins;
        bool streamer, mod, joined, hasGift, hasTo;
    };
    // Numbers become text for ids, text and nicknames, while booleans and objects become empty.
    // Null counts as absent, so quantity falls back to 1 and type to chat. Fractions are cut
    // towards zero: 3.7 becomes 3, giving 10 x 3 = 30 coins, and -2.5 becomes -2. Flags need a
    // literal true, so 1 and "true" stay false.
    const Case cases[] = {
        {R"({})", "", "chat", "", "", "", "", "", 1, 0, 0, 0, false, false, false, false, false},
        {R"({"id":42,"type":"gift","text":7,"user":{"id":5,"nickname":"Ana","level":12.7},
             "gift":{"id":"g","coins":10},"quantity":3.7,"level":9.9,"to":{"id":"x","nickname":"Bia"}})",
         "42", "gift", "7", "5", "x", "Bia", "Ana", 3, 9, 12, 30, false, false, false, true, true},
        {R"({"id":null,"type":null,"text":null,"user":null,"gift":null,"quantity":null,"level":null,"to":null})",
         "", "chat", "", "", "", "", "", 1, 0, 0, 0, false, false, false, false, false},
        {R"({"type":"weird","streamer":true,"mod":true,"joined":true,"gift":"rose","to":[1]})",
         "", "weird", "", "", "", "", "", 1, 0, 0, 0, true, true, true, false, false},
        {R"({"streamer":1,"mod":"true","joined":false,"type":true,"id":{"a":1},"user":{"id":true,"nickname":3}})",
         "", "chat", "", "", "", "", "3", 1, 0, 0, 0, false, false, false, false, false},
        {R"({"type":"gift","gift":{"coins":"10"},"to":{"nickname":"N"}})",
         "", "gift", "", "", "", "N", "", 1, 0, 0, 0, false, false, false, true, true},
        {R"({"quantity":-2.5,"id":1.5})", "1.5", "chat", "", "", "", "", "", -2, 0, 0, 0, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload);
        const LiveEventPtr line = LiveEvent::from(eventJson(c.payload));
        // Stops here on a null line, since everything below dereferences it.
        ASSERT_TRUE(line);
        EXPECT_EQ(line->id, c.id);
        EXPECT_EQ(line->type, c.type);
        EXPECT_EQ(line->text, c.text);
        EXPECT_EQ(line->userId(), c.userId);
        EXPECT_EQ(line->toId(), c.toId);
        EXPECT_EQ(line->toName(), c.toName);
        EXPECT_EQ(line->nickname(), c.nickname);
        EXPECT_EQ(line->quantity, c.quantity);
        EXPECT_EQ(line->lineLevel, c.lineLevel);
        EXPECT_EQ(line->level(), c.level);
        EXPECT_EQ(line->coins(), c.coins);
        EXPECT_EQ(line->streamer, c.streamer);
        EXPECT_EQ(line->mod, c.mod);
        EXPECT_EQ(line->joined, c.joined);
        EXPECT_EQ(line->gift.has_value(), c.hasGift);
        EXPECT_EQ(line->to.has_value(), c.hasTo);
        EXPECT_EQ(line->count, 1);
        EXPECT_TRUE(line->at.isValid());
    }
}

TEST(LiveEvent, MalformedPayloadsBuildNoLine)
{
    // A wrongly typed user, quantity or level rejects the whole payload, whereas null in the same
    // place is accepted as absent. A wrongly typed gift or recipient is merely dropped, as the
    // cases above show.
    for (const char *p : {R"({"user":"ana"})", R"({"user":[]})", R"({"quantity":"3"})", R"({"level":true})",
                          R"({"level":{}})"}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(LiveEvent::from(eventJson(p)));
    }
}

TEST(LiveEvent, DerivedValues)
{
    const LiveEventPtr line = LiveEvent::from(eventJson(
        R"({"type":"gift","user":{"id":"u","member":{"level":3}},"gift":{"id":1,"coins":10,"name":"Rosa"},"quantity":3})"));
    ASSERT_TRUE(line);
    line->count = 2;
    // Price times quantity times merged count: 10 x 3 x 2 = 60.
    EXPECT_EQ(line->coins(), 60);
    EXPECT_EQ(line->giftName(), "Rosa");
    ASSERT_TRUE(line->member());
    EXPECT_EQ(*line->member(), (QJsonObject{{"level", 3}}));
    // The member map is a copy: changing it leaves the line's user record alone.
    auto member = *line->member();
    member.insert("level", 9);
    EXPECT_EQ(line->user.value("member").toObject().value("level").toInt(), 3);
    EXPECT_TRUE(line->isGift());
    EXPECT_FALSE(line->isNotice());

    // Names written by members come with stacked marks defused.
    const LiveEventPtr marks = LiveEvent::from(QJsonObject{{"user", QJsonObject{{"nickname", "!\u0301\u0301\u0301"}}},
                                                           {"to", QJsonObject{{"nickname", "Ana\u0301"}}}});
    // A zero-width space goes between the base character and its three stacked marks; the single
    // accent in the next name is untouched.
    EXPECT_EQ(marks->nickname(), "!\u200B\u0301\u0301\u0301");
    EXPECT_EQ(marks->toName(), "Ana\u0301");

    // A huge price cannot overflow the product.
    const LiveEventPtr big = LiveEvent::from(eventJson(R"({"type":"gift","gift":{"coins":1e300},"quantity":1e300})"));
    ASSERT_TRUE(big);
    big->count = 5;
    // The result is held at the largest 64-bit value instead of wrapping, even with a merged count
    // of 5 on top.
    EXPECT_EQ(big->coins(), std::numeric_limits<qint64>::max());

    const QString types[] = {"gift", "system", "levelup", "member", "chat"};
    for (const QString &t : types) {
        const LiveEventPtr l = LiveEvent::from({{"type", t}});
        EXPECT_EQ(l->isGift(), t == "gift");
        EXPECT_EQ(l->isSystem(), t == "system");
        EXPECT_EQ(l->isLevelUp(), t == "levelup");
        EXPECT_EQ(l->isMemberLine(), t == "member");
        // Level-up and member lines are the only notices among these types; system lines are not.
        EXPECT_EQ(l->isNotice(), t == "levelup" || t == "member");
    }
}

TEST(LiveEvent, SystemLinesNumberInOrder)
{
    const LiveEventPtr a = LiveEvent::system("um");
    const LiveEventPtr b = LiveEvent::system("dois");
    const QJsonObject c = LiveEvent::systemMap("três");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->isSystem());
    EXPECT_EQ(a->text, "um");
    ASSERT_TRUE(a->id.startsWith("system-"));
    // Skips the seven characters of the prefix. The number itself is not fixed, because other
    // tests may already have drawn from the counter.
    const qint64 n = a->id.mid(7).toLongLong();
    EXPECT_EQ(b->id, QString("system-%1").arg(n + 1));
    // The map form draws from the same counter as the line form, so its number follows directly.
    EXPECT_EQ(c.value("id").toString(), QString("system-%1").arg(n + 2));
    EXPECT_EQ(c.value("type").toString(), "system");
}

TEST(LiveParts, GiftMergeWindowAndDifferences)
{
    ManualClock clock;
    struct Case
    {
        const char *name;
        qint64 laterMs;
        // A function rather than a ready line, so that the second gift is built only after the
        // clock has moved.
        LiveEventPtr (*second)();
        bool merged;
    };
    // The window is open-ended at six seconds: 5900 ms still merges and 6000 ms does not. Sender,
    // gift, quantity and recipient must all match as well.
    const Case cases[] = {
        {"same within 5.9 s", 5900, [] { return gift(); }, true},
        {"same at 6.0 s", 6000, [] { return gift(); }, false},
        {"same at 0 s", 0, [] { return gift(); }, true},
        {"other sender", 100, [] { return gift("u2"); }, false},
        {"other gift", 100, [] { return gift("u1", "g2"); }, false},
        {"other quantity", 100, [] { return gift("u1", "g1", 5); }, false},
        {"other recipient", 100, [] { return gift("u1", "g1", 1, "guest"); }, false},
        {"chat line", 100, [] { return LiveEvent::from({{"user", QJsonObject{{"id", "u1"}}}}); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<LiveEventPtr> lines;
        EXPECT_TRUE(LiveParts::addLiveEvent(lines, gift()));
        clock.ms += c.laterMs;
        // The return value tells whether a line was appended; a merge returns false and raises the
        // count of the existing line.
        EXPECT_EQ(LiveParts::addLiveEvent(lines, c.second()), !c.merged);
        EXPECT_EQ(lines.size(), c.merged ? 1 : 2);
        EXPECT_EQ(lines.first()->count, c.merged ? 2 : 1);
    }
}

TEST(LiveParts, GiftRunsMergeFromTheFirstGiftOfTheLine)
{
    ManualClock clock;
    QList<LiveEventPtr> lines;
    EXPECT_TRUE(LiveParts::addLiveEvent(lines, gift()));
    clock.ms += 2000;
    EXPECT_FALSE(LiveParts::addLiveEvent(lines, gift()));
    clock.ms += 2000;
    EXPECT_FALSE(LiveParts::addLiveEvent(lines, gift()));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->count, 3);
    // One gift of 10 coins merged three times is worth 30, as the count feeds into the total.
    EXPECT_EQ(lines[0]->coins(), 30);
    // 6 s after the first gift of the line a new line starts, though the last merge was 2 s ago.
    clock.ms += 2000;
    EXPECT_TRUE(LiveParts::addLiveEvent(lines, gift()));
    EXPECT_EQ(lines.size(), 2);

    // Any line in between ends the run.
    EXPECT_TRUE(LiveParts::addLiveEvent(lines, LiveEvent::from({{"text", "oi"}})));
    // No time has passed since the last identical gift, so only the chat line between them
    // prevents the merge.
    EXPECT_TRUE(LiveParts::addLiveEvent(lines, gift()));
    EXPECT_EQ(lines.size(), 4);

    // A gift without a gift map merges with another such gift.
    EXPECT_TRUE(LiveParts::addLiveEvent(lines, LiveEvent::from({{"type", "gift"}})));
    // A null gift id and an absent gift map compare as the same gift.
    EXPECT_FALSE(LiveParts::addLiveEvent(lines, LiveEvent::from({{"type", "gift"}, {"gift", QJsonObject{{"id", QJsonValue()}}}})));
    // A null line, which a malformed payload produces, is ignored and reported as not added.
    EXPECT_FALSE(LiveParts::addLiveEvent(lines, nullptr));
    // Four lines from before plus one for both gifts without an id.
    EXPECT_EQ(lines.size(), 5);
}

TEST(LiveParts, CapKeepsTheNewest300)
{
    QList<LiveEventPtr> lines;
    // A joined list may be longer than the cap until the next add trims it.
    for (int i = 0; i < 305; ++i)
        lines.append(LiveEvent::from({{"id", i}}));
    EXPECT_TRUE(LiveParts::addLiveEvent(lines, LiveEvent::from({{"id", "new"}})));
    // 305 lines plus the new one make 306, so one add drops the six oldest, ids 0 to 5, and not
    // just a single line.
    ASSERT_EQ(lines.size(), 300);
    EXPECT_EQ(lines.first()->id, "6");
    EXPECT_EQ(lines.last()->id, "new");

    lines.clear();
    for (int i = 0; i < 301; ++i)
        LiveParts::addLiveEvent(lines, LiveEvent::from({{"id", i}}));
    // Growing one by one, the list first overflows on the 301st add, which drops id 0 alone.
    ASSERT_EQ(lines.size(), 300);
    EXPECT_EQ(lines.first()->id, "1");
    EXPECT_EQ(lines.last()->id, "300");
}
