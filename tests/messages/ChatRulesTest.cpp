// The rules a conversation draws by: time labels, order, receipts, links, the area under the list, the
// composer's limit, and the action texts of the activity feed.
#include "activity/activity/Activity.h"
#include "activity/messages/ChatView.h"
#include "support/TestUtil.h"
#include "util/Chat.h"
#include "util/Format.h"
#include "util/I18n.h"

#include <QJsonArray>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Holds the interface in one language for a scope. The constructor waits until I18n::set has
// finished, so labels read right after it are in that language. The destructor goes to Portuguese
// whatever was set before, which makes "pt" the language each scope leaves behind.
struct Lang
{
    explicit Lang(const char *code) { test::await(I18n::set(QString::fromLatin1(code))); }
    ~Lang() { test::await(I18n::set(QStringLiteral("pt"))); }
};

QJsonObject msg(const char *id, const QString &at, bool mine = false)
{
    return {{"id", id}, {"at", at}, {"mine", mine}, {"text", "t"}};
}

// Writes the offset into the string. Qt's ISO text of a plain local time has none; with it, 09:05
// at three hours behind UTC becomes "2026-12-17T09:05:00-03:00", which names one instant and still
// reads 09:05 on this machine.
QString isoLocal(const QDateTime &t) { return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate); }

// Keeps the list's order, so one comparison checks both which messages are there and where they
// stand.
QStringList ids(const QList<QJsonObject> &list)
{
    QStringList out;
    for (const QJsonObject &m : list)
        out << m.value("id").toString();
    return out;
}

} // namespace

TEST(ChatTime, LabelsByCalendarDay)
{
    Lang pt("pt");
    // A fixed "now": Wednesday 17 December 2026, 15:00 local time.
    const QDateTime now(QDate(2026, 12, 17), QTime(15, 0));
    struct Case
    {
        QDateTime at;
        // Asks for the clock time whatever the day: yesterday's 23:59 gives "23:59" with it and
        // "Ontem" without.
        bool hour;
        QString want;
    };
    // Distance is counted in dates, not hours. The 11th at 00:01 is 17 - 11 = 6 dates back and
    // still shows its weekday; the 10th at 23:00 is 7 dates back and shows the full date, though
    // less than seven times 24 hours have passed. Weekday names come from QLocale, so the test
    // does not fix Qt's own abbreviations.
    const QList<Case> cases{
        {QDateTime(QDate(2026, 12, 17), QTime(9, 5)), false, "09:05"},
        {QDateTime(QDate(2026, 12, 16), QTime(23, 59)), false, "Ontem"},
        {QDateTime(QDate(2026, 12, 16), QTime(23, 59)), true, "23:59"},
        {QDateTime(QDate(2026, 12, 14), QTime(10, 0)), false, QLocale("pt_BR").toString(QDate(2026, 12, 14), "ddd")},
        {QDateTime(QDate(2026, 12, 11), QTime(0, 1)), false, QLocale("pt_BR").toString(QDate(2026, 12, 11), "ddd")},
        {QDateTime(QDate(2026, 12, 10), QTime(23, 0)), false, "10/12/2026"},
        {QDateTime(QDate(2025, 1, 2), QTime(8, 0)), false, "02/01/2025"},
        // A later date shows its weekday.
        {QDateTime(QDate(2026, 12, 19), QTime(8, 0)), false, QLocale("pt_BR").toString(QDate(2026, 12, 19), "ddd")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chatTime(isoLocal(c.at), c.hour, now), c.want) << c.at.toString(Qt::ISODate).toStdString();
    // No text, text that is no time and a value that is no string all give an empty label, the
    // last one even when the hour is asked for.
    EXPECT_EQ(chatTime(QString(), false, now), "");
    EXPECT_EQ(chatTime("ontem à tarde", false, now), "");
    EXPECT_EQ(chatTime(QJsonValue(12), true, now), "");
}

TEST(ChatTime, EnglishAndSpanishPatterns)
{
    const QDateTime now(QDate(2026, 12, 17), QTime(15, 0));
    // Day and month differ, so a swapped order would show: 3/4 in English, 4/3 in Spanish. Neither
    // pads with zeros, unlike the Portuguese 02/01/2025.
    const QString old = isoLocal(QDateTime(QDate(2026, 3, 4), QTime(8, 0)));
    {
        // The braces end this language before the next one is set. Without them the destructors
        // would run at the end of the test.
        Lang en("en");
        EXPECT_EQ(chatTime(old, false, now), "3/4/2026");
        EXPECT_EQ(chatTime(isoLocal(QDateTime(QDate(2026, 12, 16), QTime(8, 0))), false, now), "Yesterday");
        EXPECT_EQ(chatTime(isoLocal(QDateTime(QDate(2026, 12, 14), QTime(8, 0))), false, now), "Mon");
        EXPECT_EQ(chatDayLabel(QDate(2026, 3, 4), now.date()), "March 4, 2026");
        EXPECT_EQ(chatDayLabel(now.date(), now.date()), "Today");
    }
    {
        Lang es("es");
        EXPECT_EQ(chatTime(old, false, now), "4/3/2026");
        EXPECT_EQ(chatDayLabel(QDate(2026, 3, 4), now.date()), "4 de marzo de 2026");
    }
    Lang pt("pt");
    EXPECT_EQ(chatDayLabel(QDate(2026, 3, 4), now.date()), "4 de março de 2026");
    EXPECT_EQ(chatDayLabel(QDate(2026, 12, 16), now.date()), "Ontem");
    EXPECT_EQ(chatDayLabel(QDate(2026, 12, 17), now.date()), "Hoje");
}

TEST(ChatTime, DaylightSavingDaysAreCalendarDays)
{
    // Over a change of clocks a day is 23 or 25 hours: "now - 24 h" would miss yesterday's last hour.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "Europe/Lisbon");
    // The C library keeps the zone it has read; tzset makes it read TZ again, so local times from
    // here on follow Lisbon.
    tzset();
    Lang pt("pt");
    // Sunday 29 March 2026 at 00:30 the clocks go forward one hour at 01:00.
    const QDateTime now(QDate(2026, 3, 29), QTime(0, 30));
    // 24 hours and 20 minutes back, yet one date back.
    EXPECT_EQ(chatTime(isoLocal(QDateTime(QDate(2026, 3, 28), QTime(0, 10))), false, now), "Ontem");
    const QDateTime later(QDate(2026, 3, 30), QTime(0, 10));
    EXPECT_EQ(chatTime(isoLocal(QDateTime(QDate(2026, 3, 29), QTime(0, 20))), false, later), "Ontem");
    // From the 23rd at 23:50 to the 30th at 00:10 the clock shows six days and 20 minutes, and an
    // hour less has really passed. The dates are 30 - 23 = 7 apart, so the full date is due;
    // counting hours would give a weekday.
    EXPECT_EQ(chatTime(isoLocal(QDateTime(QDate(2026, 3, 23), QTime(23, 50))), false, later),
              QStringLiteral("23/03/2026"));
    // The checks above are EXPECT, which carry on after a mismatch, so the zone is put back even
    // when one fails. An ASSERT would return before this point and leave Lisbon to the tests that
    // follow.
    if (before.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
}

TEST(ChatRules, AddPutsAMessageInItsPlaceByTime)
{
    struct Case
    {
        QList<QJsonObject> list;
        QJsonObject message;
        QStringList want;
        bool added;
    };
    // Oldest to newest. The lists below run the other way, with the newest message at index 0.
    const QString t1 = "2026-12-17T10:00:00Z", t2 = "2026-12-17T11:00:00Z", t3 = "2026-12-17T12:00:00Z";
    // The new message goes before the first loaded one that is not newer. With c at 12:00 and a at
    // 10:00, b at 11:00 passes c and stops at a, which gives c, b, a. A repeated id leaves the
    // list as it was, even when the repeat carries another time.
    const QList<Case> cases{
        {{}, msg("a", t1), {"a"}, true},
        {{msg("c", t3), msg("a", t1)}, msg("b", t2), {"c", "b", "a"}, true},
        {{msg("c", t2), msg("a", t1)}, msg("b", t3), {"b", "c", "a"}, true},
        {{msg("c", t3), msg("b", t2)}, msg("a", t1), {"c", "b", "a"}, true},
        // Equal time: before (on the newer side of) the one that is not newer.
        {{msg("c", t3), msg("b", t2)}, msg("x", t2), {"c", "x", "b"}, true},
        // Unreadable time: the newest place.
        {{msg("c", t3)}, msg("x", "??"), {"x", "c"}, true},
        // The search stops at a loaded message whose time cannot be read.
        {{msg("c", t3), msg("q", "??"), msg("a", t1)}, msg("b", t2), {"c", "b", "q", "a"}, true},
        // A known id is not added twice.
        {{msg("c", t3), msg("b", t2)}, msg("b", t1), {"c", "b"}, false},
    };
    for (int i = 0; i < cases.size(); ++i) {
        // add() changes the list it is given, so each case works on a copy; its return value tells
        // whether the message went in.
        QList<QJsonObject> list = cases[i].list;
        EXPECT_EQ(ChatView::add(list, cases[i].message), cases[i].added) << i;
        EXPECT_EQ(ids(list), cases[i].want) << i;
    }
}

TEST(ChatRules, ReceiptOnlyUnderTheNewestOwnMessage)
{
    Lang pt("pt");
    const QString at = "2026-12-17T10:00:00Z";
    struct Case
    {
        QList<QJsonObject> list;
        QJsonValue readAt;
        QString want;
    };
    // "Visto" needs two readable times, with the read time not before the message's: 10:00:01
    // passes, 09:59:59 is one second short. A null or unreadable time on either side falls back to
    // "Enviado". With no messages, or with the other person's message newest, there is no receipt
    // at all.
    const QList<Case> cases{
        {{msg("b", at, true)}, QJsonValue("2026-12-17T10:00:00Z"), "Visto"}, // equal time counts as seen
        {{msg("b", at, true)}, QJsonValue("2026-12-17T10:00:01Z"), "Visto"},
        {{msg("b", at, true)}, QJsonValue("2026-12-17T09:59:59Z"), "Enviado"},
        {{msg("b", at, true)}, QJsonValue(), "Enviado"},
        {{msg("b", at, true)}, QJsonValue("nunca"), "Enviado"},
        {{msg("b", "??", true)}, QJsonValue(at), "Enviado"},
        {{msg("b", at, false), msg("a", at, true)}, QJsonValue(at), ""}, // the other answered last
        {{}, QJsonValue(at), ""},
    };
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ChatView::receiptOf(cases[i].list, cases[i].readAt), cases[i].want) << i;
}

TEST(ChatRules, DaySeparatorsAboveEachDaysFirstMessage)
{
    // Newest first: two today, one yesterday.
    const QList<QJsonObject> list{msg("c", "2026-12-17T12:00:00"), msg("b", "2026-12-17T09:00:00"),
                                  msg("a", "2026-12-16T22:00:00"), msg("z", "??")};
    // Each message is compared with its older neighbour, at the next index. c and b share the
    // 17th, so nothing stands above c; b meets a from the 16th and gets the label.
    EXPECT_FALSE(ChatView::separatorAbove(list, 0));
    EXPECT_TRUE(ChatView::separatorAbove(list, 1));
    EXPECT_TRUE(ChatView::separatorAbove(list, 2)) << "the older neighbour's time cannot be read";
    EXPECT_FALSE(ChatView::separatorAbove(list, 3)) << "no label for an unreadable time";
    const QList<QJsonObject> oneDay{msg("b", "2026-12-17T12:00:00"), msg("a", "2026-12-17T09:00:00")};
    EXPECT_FALSE(ChatView::separatorAbove(oneDay, 0));
    EXPECT_TRUE(ChatView::separatorAbove(oneDay, 1)) << "the oldest loaded message always carries one";
}

TEST(ChatRules, LinkCards)
{
    const QString api = "127.0.0.1";
    using K = ChatView::LinkTarget;
    struct Case
    {
        QString text;
        // Without a value no link is expected, and the loop leaves the case before it looks at
        // kind, target and url.
        std::optional<QString> match;
        K::Kind kind;
        QString target;
        // Left empty where the address is not checked.
        QString url;
    };
    const QList<Case> cases{
        {"olha https://example.org/artigo.", "https://example.org/artigo.", K::outside, "", "https://example.org/artigo"},
        {"viu?? https://example.org/a?x=1)!?", "https://example.org/a?x=1)!?", K::outside, "", "https://example.org/a?x=1"},
        {"HTTP://zomly.com.br/u/ana", std::nullopt, K::nothing, "", ""},
        {"https://zomly.com.br/u/ana", "https://zomly.com.br/u/ana", K::profile, "ana", ""},
        {"https://www.zomly.com.br/v/101 e mais", "https://www.zomly.com.br/v/101", K::video, "101", ""},
        {"https://zomly.com.br/live/9001/extra", "https://zomly.com.br/live/9001/extra", K::live, "9001", ""},
        {"http://127.0.0.1/live/9002", "http://127.0.0.1/live/9002", K::live, "9002", ""},
        // A plain suffix is not the service.
        {"https://evilzomly.com.br/u/ana", "https://evilzomly.com.br/u/ana", K::outside, "", "https://evilzomly.com.br/u/ana"},
        {"https://zomly.com.br.evil.net/u/ana", "https://zomly.com.br.evil.net/u/ana", K::outside, "", ""},
        // One segment, another first segment, or a dot-dot target opens in the browser.
        {"https://zomly.com.br/ana", "https://zomly.com.br/ana", K::outside, "", "https://zomly.com.br/ana"},
        {"https://zomly.com.br/x/ana", "https://zomly.com.br/x/ana", K::outside, "", ""},
        {"https://zomly.com.br/u/../wallet", "https://zomly.com.br/u/../wallet", K::outside, "", ""},
        {"https://", std::nullopt, K::nothing, "", ""},
        {"https://?", "https://?", K::nothing, "", ""},
        {"sem link", std::nullopt, K::nothing, "", ""},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const std::optional<QString> m = ChatView::firstLink(c.text);
        EXPECT_EQ(m, c.match) << i;
        if (!m)
            continue;
        const K t = ChatView::linkOf(*m, api);
        EXPECT_EQ(t.kind, c.kind) << i;
        EXPECT_EQ(t.target, c.target) << i;
        if (!c.url.isEmpty()) {
            EXPECT_EQ(t.url.toString(), c.url) << i;
        }
        // An outside card is labelled with the host it really opens.
        if (t.kind == K::outside) {
            EXPECT_EQ(t.label, t.url.host()) << i;
        }
    }
    EXPECT_EQ(ChatView::firstLink("a https://a.com/1 b https://b.com/2"), QString("https://a.com/1")) << "only the first";
}

TEST(ChatRules, AreaUnderTheList)
{
    Lang pt("pt");
    struct Case
    {
        QJsonObject conversation;
        bool blocked, request, composer;
        QString note;
    };
    // Blocked wins over needsAnswer and takes the composer away; waiting takes it away too. Under
    // "limited" the number left is cut to a whole one, 2.9 to 2, and 1 alone takes the singular. A
    // request replaces that note. Only JSON true makes a request: the text "true" does not.
    const QList<Case> cases{
        {{{"state", "blocked"}, {"needsAnswer", true}}, true, false, false, "Não é possível conversar com esta pessoa."},
        {{{"state", "waiting"}}, false, false, false,
         "Espere Bia aceitar suas mensagens. Se vocês se seguirem, a conversa fica liberada."},
        {{{"state", "limited"}, {"left", 1}}, false, false, true,
         "Vocês não se seguem: você pode mandar mais 1 mensagem até Bia aceitar."},
        {{{"state", "limited"}, {"left", 0}}, false, false, true,
         "Vocês não se seguem: você pode mandar mais 0 mensagens até Bia aceitar."},
        {{{"state", "limited"}, {"left", 2.9}}, false, false, true,
         "Vocês não se seguem: você pode mandar mais 2 mensagens até Bia aceitar."},
        {{{"state", "limited"}, {"left", 1}, {"needsAnswer", true}}, false, true, true, ""},
        {{{"state", "open"}, {"needsAnswer", true}}, false, true, true, ""},
        {{{"needsAnswer", "true"}}, false, false, true, ""},
        {{}, false, false, true, ""},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const ChatView::Bottom b = ChatView::bottomOf(cases[i].conversation, "Bia");
        EXPECT_EQ(b.blocked, cases[i].blocked) << i;
        EXPECT_EQ(b.request, cases[i].request) << i;
        EXPECT_EQ(b.composer, cases[i].composer) << i;
        EXPECT_EQ(b.note, cases[i].note) << i;
    }
}

TEST(ChatRules, GraphemesCountUserPerceivedCharacters)
{
    const QString flag = QString::fromUtf8("🇧🇷");
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    // In UTF-16 units this is 4 + 8 + 1 = 13 long, so size() would be far off.
    EXPECT_EQ(ChatView::graphemes(flag + family + "a"), 3);
    // 999 flags and one accented "e" written as two code points make 1000. The flags stand side by
    // side, so their letters must be paired correctly all along the text.
    QString long1000;
    for (int i = 0; i < 999; ++i)
        long1000 += flag;
    long1000 += "e\u0301";
    EXPECT_EQ(ChatView::graphemes(long1000), 1000);
    EXPECT_EQ(ChatView::firstGraphemes(long1000 + family, 1000), long1000) << "the 1001st is refused whole";
}

TEST(ActivityRules, ActionTexts)
{
    Lang pt("pt");
    struct Case
    {
        QJsonObject item;
        QString want;
    };
    // "others" matters for likes alone and must be a number: 1.7 counts as 1, while the text "9"
    // counts as none. An unknown or missing type gets the text of a new follower.
    const QList<Case> cases{
        {{{"type", "LIKE"}}, "curtiu seu vídeo"},
        {{{"type", "LIKE"}, {"others", 0}}, "curtiu seu vídeo"},
        {{{"type", "LIKE"}, {"others", 1}}, "e mais 1 pessoa curtiram seu vídeo"},
        {{{"type", "LIKE"}, {"others", 1.7}}, "e mais 1 pessoa curtiram seu vídeo"},
        {{{"type", "LIKE"}, {"others", 1500}},
         I18n::t("e mais {0} pessoas curtiram seu vídeo", {Format::compact(1500)})},
        {{{"type", "LIKE"}, {"others", "9"}}, "curtiu seu vídeo"},
        {{{"type", "COMMENT"}, {"others", 3}}, "comentou no seu vídeo:"},
        {{{"type", "FOLLOW"}}, "começou a seguir você"},
        {{{"type", "MENTION"}}, "começou a seguir você"},
        {{}, "começou a seguir você"},
    };
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ActivityRow::actionOf(cases[i].item), cases[i].want) << i;
    // The expected text for 1500 was built with the same calls as the code under test, so this
    // checks separately that the number is written in short form with a decimal comma.
    EXPECT_NE(I18n::t("e mais {0} pessoas curtiram seu vídeo", {Format::compact(1500)}).indexOf("1,5"), -1);
}
