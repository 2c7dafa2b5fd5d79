// Random payloads into the chat line model and the record lookups: nothing may crash or trip the
// sanitizers, and the invariants the screens rely on must hold.
#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/Member/Member.h"
#include "component/Member/MemberBadge.h"
#include "util/Json.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

// Draws all its values from one seeded engine, so each result depends on the draws before it.
// Adding or removing a pick() anywhere shifts the payloads that come after it.
class Gen
{
public:
    explicit Gen(unsigned seed) : m_rng(seed) {}

    // The distribution includes both ends, so this gives 0 to n - 1. n must be at least 1: pick(0)
    // would ask for the range 0 to -1, which the distribution does not allow.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    QString text()
    {
        // Joined pieces can form an id-like text such as "system-gift", a bare run of combining
        // accents, or a number in text form that is out of range for a double.
        static const QString pieces[] = {"", "a", "Zomly", " zomly ", "\u0301\u0301\u0301", "😀", "\u200B", "{0}",
                                         "system-", "gift", "chat", "levelup", "member", "system", "-1", "1e309"};
        QString s;
        for (int i = pick(4); i > 0; --i)
            s += pieces[pick(std::size(pieces))];
        return s;
    }

    QJsonValue number()
    {
        switch (pick(8)) {
        case 0: return 0;
        case 1: return pick(100) - 50;
        case 2: return (pick(20000) - 10000) / 7.0;
        case 3: return 1e300;
        case 4: return -1e300;
        // The largest qint64 has no exact double and rounds up to 2^63, one past what a qint64 can
        // hold, so a plain cast back would overflow.
        case 5: return double(std::numeric_limits<qint64>::max());
        case 6: return qint64(std::numeric_limits<qint64>::min());
        default: return pick(60);
        }
    }

    QJsonValue value(int depth)
    {
        // Past depth 2 only the five scalar cases are left, which ends the recursion with
        // object(). value(2) may still build object(3), but that one fills itself from value(3),
        // which cannot nest.
        switch (pick(depth > 2 ? 5 : 7)) {
        case 0: return QJsonValue();
        case 1: return pick(2) == 0;
        case 2: return number();
        case 3: return text();
        case 4: return QJsonValue(QJsonValue::Undefined);
        case 5: return object(depth + 1);
        default: {
            QJsonArray a;
            for (int i = pick(4); i > 0; --i)
                a.append(value(depth + 1));
            return a;
        }
        }
    }

    QJsonObject object(int depth = 0)
    {
        static const char *keys[] = {"id", "type", "text", "streamer", "user", "gift", "quantity", "level", "mod",
                                     "to", "joined", "club", "coins", "nickname", "member", "lit", "name",
                                     "imageUrl", "top", "count"};
        QJsonObject o;
        // Up to 11 draws at the top and 5 in nested objects. A key drawn twice keeps its last
        // value, so the object can hold fewer entries than draws.
        for (int i = pick(depth == 0 ? 12 : 6); i > 0; --i) {
            const QJsonValue v = value(depth);
            // Inserting Undefined into a QJsonObject removes the key, which would wipe a value
            // drawn earlier.
            if (!v.isUndefined())
                o.insert(keys[pick(std::size(keys))], v);
        }
        return o;
    }

    // Valid JSON text with a few bytes changed, parsed back (mostly to nothing).
    QJsonObject mangled()
    {
        QByteArray bytes = QJsonDocument(object()).toJson(QJsonDocument::Compact);
        // Zero to two bytes change, so some results are still valid. Where parsing fails the
        // document is null and object() gives an empty object.
        for (int i = pick(3); i > 0 && !bytes.isEmpty(); --i)
            bytes[pick(bytes.size())] = char(pick(256));
        return QJsonDocument::fromJson(bytes).object();
    }

private:
    std::mt19937 m_rng;
};

// Reads a line the way its users do. Most results are dropped because the call itself is the test;
// only the tiers have bounds to check, 0 to 10 for gifters and 0 to 5 for members.
void touch(const LiveEvent &line)
{
    (void)line.userId();
    (void)line.toId();
    (void)line.toName();
    (void)line.nickname();
    (void)line.member();
    (void)line.giftName();
    (void)line.isNotice();
    const qint64 level = line.level();
    EXPECT_GE(GifterLevel::tierOf(level), 0);
    EXPECT_LE(GifterLevel::tierOf(level), 10);
    (void)GifterLevel::colorsOf(level);
    (void)GifterLevel::nameColor(level);
    (void)GifterLevel::gradientOf(level);
    // A line may carry no member, so the member tier is checked only when there is one.
    if (const auto member = line.member()) {
        const int tier = MemberLevel::tierOf(Member::levelOf(*member));
        EXPECT_GE(tier, 0);
        EXPECT_LE(tier, 5);
        (void)MemberLevel::gradientOf(Member::levelOf(*member), Member::litOf(*member));
    }
    (void)GiftImage::kindOf(line.gift);
    (void)LiveParts::giftIcon(GiftImage::tierCoins(line.gift));
    (void)LiveParts::isZomlyGift(line.gift);
}

} // namespace

TEST(Fuzz, RandomPayloadsIntoLinesAndLookups)
{
    Gen gen(20261215);
    QList<LiveEventPtr> lines;
    QList<QJsonObject> top;
    int built = 0;
    for (int i = 0; i < 6000; ++i) {
        // Every third payload is mangled: 2000 of the 6000, leaving 4000 built directly as
        // objects.
        const QJsonObject payload = i % 3 == 2 ? gen.mangled() : gen.object();
        const LiveEventPtr line = LiveEvent::from(payload);
        if (line) {
            ++built;
            touch(*line);
            const qsizetype before = lines.size();
            const bool appended = LiveParts::addLiveEvent(lines, line);
            // An accepted line adds one until the list holds 300. From then on the size stays at
            // 300, so an older line has to make room; a refused line leaves the size alone.
            EXPECT_EQ(lines.size(), appended ? qMin<qsizetype>(before + 1, 300) : before);
        }
        EXPECT_LE(lines.size(), 300);

        (void)Level::levelOf(payload);
        (void)Member::memberOf(payload);
        // The same list is passed each time, so a payload meets whatever earlier ones left in it.
        Level::setTop(top, payload, [](qint64) {});
        // Swaps the catalog on rounds 0, 97, 194 and so on, so the lookups below run against many
        // different random catalogs.
        if (i % 97 == 0)
            GiftCatalog::store(QJsonArray{payload, gen.value(0)}, "pt");
        (void)GiftCatalog::nameOf(payload);
        (void)GiftCatalog::byId(payload.value("id"));
        (void)GifterLevel::perksOf(GifterLevel::tierOf(Level::levelOf(payload)), Json::integer(payload, u"count"));
        (void)GifterLevel::rangeOf(int(Json::integer(payload, u"level") % 1000));
    }
    // Most generated payloads are well-formed: the model was really exercised.
    EXPECT_GT(built, 2000);
}

TEST(Fuzz, RandomRecordsIntoTheViews)
{
    Gen gen(7);
    QImage canvas(400, 40, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 400; ++i) {
        const QJsonObject user = gen.object();
        // Sizes run from 1 to 40, so no badge is asked for a zero size.
        const int size = 1 + gen.pick(40);
        LevelBadge level(Level::levelOf(user), size);
        MemberBadge badge(Member::memberOf(user), size, gen.pick(2) ? std::optional<QString>(gen.text()) : std::nullopt,
                          gen.pick(2), gen.pick(2));
        MemberLine line(gen.text(), Member::memberOf(user), gen.pick(2), Json::integer(user, u"level"));
        line.resize(1 + gen.pick(300), 40);
        GiftImage gift(Json::map(user.value("gift")), size);
        // render() runs the paint code without showing a window. Nothing is compared: getting
        // through the loop is the check.
        for (QWidget *w : std::initializer_list<QWidget *>{&level, &badge, &line, &gift})
            w->render(&canvas);
    }
}
