// The support inbox's rules without the service: display names, channels and placeholders, the row's unread
// looks and previews, the bubble's widths, looks and marks, the list's query, the reply window, and the merge
// of a reloaded conversation with what was paged in.
#include "activity/inbox/InboxChat.h"
#include "activity/inbox/InboxDisplay.h"
#include "activity/inbox/InboxPage.h"
#include "activity/messages/Messages.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/I18n.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Fills in WHATSAPP when the fields name no channel, so conv({}) is a WhatsApp conversation with
// nothing to name it by. A channel that is given stays as it is, even an unknown one such as SMS.
QJsonObject conv(QJsonObject fields)
{
    if (!fields.contains("channel"))
        fields.insert("channel", "WHATSAPP");
    return fields;
}

// The id and createdAt arguments overwrite fields of the same key. The moment is not checked, so
// tests can pass "t", "x" or "?" where they need one that does not read.
QJsonObject msg(const QString &id, const QString &at, QJsonObject fields = {})
{
    fields.insert("id", id);
    fields.insert("createdAt", at);
    // contains() is also true for a key holding null, so a test can send a null kind and have it
    // reach the bubble instead of "text".
    if (!fields.contains("kind"))
        fields.insert("kind", "text");
    return fields;
}

// Flattens the list to its ids in order, so one comparison covers order, duplicates and dropped
// messages together.
QStringList ids(const InboxMessages &m)
{
    QStringList out;
    for (const QJsonObject &o : m.list())
        out << inboxId(o.value("id"));
    return out;
}

// Switches the language for one scope. Both ends wait for the change, so no text is read halfway
// through, and the destructor puts Portuguese back because the other tests expect Portuguese
// words.
struct Language
{
    explicit Language(const char *code) { test::await(I18n::set(QString::fromLatin1(code))); }
    ~Language() { test::await(I18n::set("pt")); }
};

} // namespace

TEST(InboxRules, DisplayNames)
{
    // The cases run down the fallback: name, then @username, then externalId, then a fixed text.
    // Whitespace is trimmed and inner runs become one space, so a blank name counts as none. The
    // plus sign goes before a WhatsApp number but not before an Instagram or e-mail id. Numbers
    // are read as text, and 5521999990000.0 must come out in full digits, without an exponent.
    const struct
    {
        QJsonObject conversation;
        const char *name;
    } cases[] = {
        {conv({{"name", "  Ana \n Souza  "}, {"username", "ana"}}), "Ana Souza"},
        {conv({{"name", "   "}, {"username", " bia.makeup "}}), "@bia.makeup"},
        {conv({{"name", "   "}, {"username", ""}, {"externalId", "5521999990000"}}), "+5521999990000"},
        {conv({{"name", QJsonValue()}, {"externalId", 5521999990000.0}}), "+5521999990000"},
        {conv({{"channel", "INSTAGRAM"}, {"externalId", "17841400000000102"}}), "17841400000000102"},
        {conv({{"channel", "EMAIL"}, {"name", ""}, {"externalId", "pedro@exemplo.com.br"}}), "pedro@exemplo.com.br"},
        {conv({{"name", 42}, {"username", QJsonArray{"x"}}}), "42"},
        {conv({}), "Contato sem nome"},
        // Markup stays text.
        {conv({{"name", "<b>Rafa</b> <a href='x'>clique</a>"}}), "<b>Rafa</b> <a href='x'>clique</a>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inboxName(c.conversation), QString::fromUtf8(c.name)) << c.name;
    // A runaway name is cut to a name's length.
    EXPECT_LE(inboxName(conv({{"name", QString(1 << 20, 'a')}})).size(), 61);
}

TEST(InboxRules, ChannelsAndPlaceholders)
{
    EXPECT_EQ(inboxChannel("WHATSAPP").label, "WhatsApp");
    EXPECT_EQ(inboxChannel("INSTAGRAM").label, "Instagram");
    // The match is exact and case matters: lowercase "whatsapp", an unknown name, null and a
    // number all fall back to the e-mail look.
    for (const QJsonValue &other : {QJsonValue("EMAIL"), QJsonValue("whatsapp"), QJsonValue("SMS"), QJsonValue(), QJsonValue(3)}) {
        EXPECT_EQ(inboxChannel(other).label, "E-mail");
        EXPECT_EQ(inboxChannel(other).icon, inboxChannel("EMAIL").icon);
    }
    EXPECT_NE(inboxChannel("WHATSAPP").color, inboxChannel("INSTAGRAM").color);

    // A placeholder is translated when it is the whole value. A trailing space, text before it or
    // an unknown word leaves the value as it came, brackets included. Null and true read as empty,
    // while the number 7 reads as "7".
    const struct
    {
        QJsonValue value;
        const char *pt, *en, *es;
    } cases[] = {
        {"[Reel]", "Reel", "Reel", "Reel"},
        {"[Imagem]", "Imagem", "Image", "Imagen"},
        {"[Áudio]", "Áudio", "Audio", "Audio"},
        {"[Imagem] ", "[Imagem] ", "[Imagem] ", "[Imagem] "},
        {"[Desconhecido]", "[Desconhecido]", "[Desconhecido]", "[Desconhecido]"},
        {"Olá [Imagem]", "Olá [Imagem]", "Olá [Imagem]", "Olá [Imagem]"},
        {"[]", "[]", "[]", "[]"},
        {QJsonValue(), "", "", ""},
        {QJsonValue(true), "", "", ""},
        {7, "7", "7", "7"},
    };
    for (const char *lang : {"pt", "en", "es"}) {
        // Scoped to one pass of the loop, so Portuguese is back before the next language is set
        // and also after the last one.
        Language l(lang);
        for (const auto &c : cases) {
            // "en" and "es" share their first letter, so the second one decides between them.
            const char *want = lang[0] == 'p' ? c.pt : lang[0] == 'e' && lang[1] == 'n' ? c.en : c.es;
            EXPECT_EQ(inboxText(c.value), QString::fromUtf8(want)) << lang << " " << want;
        }
    }
}

TEST(InboxRules, PathsRefuseWhatIsNoPlainSegment)
{
    // The id becomes one path segment: a space is encoded as %20, while an empty id, dots or
    // either kind of slash throws instead of producing a path that leads elsewhere.
    EXPECT_EQ(inboxPath("101"), "/inbox/101");
    EXPECT_EQ(inboxPath("a b"), "/inbox/a%20b");
    for (const char *bad : {"", ".", "..", "../x", "a/b", "..\\x"})
        EXPECT_THROW(inboxPath(QString::fromLatin1(bad)), ApiException) << bad;
}

TEST(InboxRules, RowsReadUnreadAndPreviews)
{
    // The badge needs a JSON number of at least 1. The string "4" and -3 show none, 2.9 is cut
    // down to 2, and 120 is shown as "99+".
    const struct
    {
        QJsonValue unread;
        bool badge;
        const char *pill;
    } counts[] = {
        {0, false, ""}, {QJsonValue(), false, ""}, {-3, false, ""}, {"4", false, ""},
        {2.9, true, "2"}, {1, true, "1"}, {120, true, "99+"},
    };
    for (const auto &c : counts) {
        QJsonObject record = conv({{"id", 5}, {"name", "Ana"}, {"lastText", "oi"}});
        // The null case leaves the key out altogether, so it covers a record without an unread
        // count.
        if (!c.unread.isNull())
            record.insert("unread", c.unread);
        InboxRow row(record, {});
        EXPECT_EQ(row.unread(), c.badge) << c.pill;
        // The row is never shown, so isVisible() would be false for each case. isVisibleTo() tells
        // whether the badge would appear once the row does.
        EXPECT_EQ(row.badge()->isVisibleTo(&row), c.badge);
        // Badge and channel label take turns: the label is empty while the badge shows.
        EXPECT_EQ(row.label(), c.badge ? QString() : QStringLiteral("WhatsApp"));
        if (c.badge) {
            EXPECT_EQ(row.badge()->text(), QString::fromLatin1(c.pill));
        }
    }

    // The subject leads the preview for the exact channel EMAIL. SMS gets the e-mail label
    // elsewhere but no subject here. An empty subject leaves no separator behind, line breaks
    // become spaces, and a placeholder turns into its label.
    const struct
    {
        QJsonObject record;
        const char *preview;
    } previews[] = {
        {conv({{"channel", "EMAIL"}, {"subject", "Problema com saque"}, {"lastText", "Segue\no extrato"}}),
         "Problema com saque · Segue o extrato"},
        {conv({{"channel", "EMAIL"}, {"subject", ""}, {"lastText", "[Anexo]"}}), "Anexo"},
        {conv({{"channel", "WHATSAPP"}, {"subject", "Assunto"}, {"lastText", "oi"}}), "oi"},
        {conv({{"channel", "SMS"}, {"subject", "Assunto"}, {"lastText", "oi"}}), "oi"},
        {conv({{"lastText", QJsonValue()}}), ""},
    };
    for (const auto &c : previews)
        EXPECT_EQ(inboxPreview(c.record), QString::fromUtf8(c.preview));

    // The linked account follows the name.
    InboxRow linked(conv({{"id", 102}, {"channel", "INSTAGRAM"}, {"username", "bia"}, {"user", QJsonObject{{"username", "ana"}}}}), {});
    // The name comes from the conversation's own username, the account from the nested user
    // object. A user object with a null username still gives a bare "@", while a user that is no
    // object gives nothing.
    EXPECT_EQ(linked.name(), "@bia");
    EXPECT_EQ(linked.account(), "@ana");
    InboxRow nullUser(conv({{"user", QJsonObject{{"username", QJsonValue()}}}}), {});
    EXPECT_EQ(nullUser.account(), "@");
    InboxRow none(conv({{"user", "ana"}}), {});
    EXPECT_EQ(none.account(), "");
}

TEST(InboxRules, BubbleWidthsLooksAndMarks)
{
    const QJsonObject longText = msg("1", "2026-12-17T10:00:00Z", {{"direction", "IN"}, {"text", QString(3000, 'a')}});
    // 400 is four fifths of 500, but 1000 gives 560 and not 800: wide lists stop at a fixed cap.
    EXPECT_EQ(InboxBubble::maxWidthFor(500), 400);
    EXPECT_EQ(InboxBubble::maxWidthFor(1000), 560);
    EXPECT_LE(InboxBubble::sizeFor(longText, false, 500).width(), 400);
    // 3000 letters without a break must fill the cap exactly, while a two-letter text shrinks to
    // its content.
    EXPECT_EQ(InboxBubble::sizeFor(longText, false, 1000).width(), 560);
    EXPECT_LT(InboxBubble::sizeFor(msg("2", "x", {{"text", "oi"}}), false, 1000).width(), 200);

    using Look = InboxBubble::Look;
    using Kind = InboxStatusMark::Kind;
    // Look and mark are decided apart. FAILED turns the look red in both directions, but a mark
    // needs an outgoing message outside e-mail. A status that is no string, such as 3, counts as
    // sent, and a lowercase "in" is still incoming.
    const struct
    {
        QJsonObject message;
        bool email;
        Look look;
        std::optional<Kind> mark;
        const char *reason;
    } cases[] = {
        {msg("1", "t", {{"direction", "OUT"}, {"status", "READ"}, {"text", "a"}}), false, Look::outgoing, Kind::read, ""},
        {msg("2", "t", {{"direction", "OUT"}, {"status", "DELIVERED"}}), false, Look::outgoing, Kind::delivered, ""},
        {msg("3", "t", {{"direction", "OUT"}, {"status", "SENT"}}), false, Look::outgoing, Kind::sent, ""},
        {msg("4", "t", {{"direction", "OUT"}, {"status", 3}}), false, Look::outgoing, Kind::sent, ""},
        {msg("5", "t", {{"direction", "OUT"}, {"status", "FAILED"}, {"error", "Sem WhatsApp"}}), false, Look::outgoingFailed,
         Kind::failed, "Não enviada: Sem WhatsApp"},
        // A failed reply without its reason keeps the red look and the mark.
        {msg("6", "t", {{"direction", "OUT"}, {"status", "FAILED"}, {"error", ""}}), false, Look::outgoingFailed, Kind::failed, ""},
        {msg("7", "t", {{"direction", "OUT"}, {"status", "READ"}}), true, Look::outgoing, std::nullopt, ""},
        {msg("8", "t", {{"direction", "IN"}, {"status", "READ"}}), false, Look::incoming, std::nullopt, ""},
        {msg("9", "t", {{"direction", "in"}, {"status", "FAILED"}, {"error", "x"}}), false, Look::incomingFailed, std::nullopt,
         "Não enviada: x"},
    };
    for (const auto &c : cases) {
        InboxBubble b(c.message, c.email);
        const QString id = inboxId(c.message.value("id"));
        EXPECT_EQ(b.look(), c.look) << id.toStdString();
        EXPECT_EQ(b.mark() != nullptr, c.mark.has_value()) << id.toStdString();
        // EXPECT_EQ does not stop the test, so both sides are checked again before either is
        // dereferenced.
        if (c.mark && b.mark()) {
            EXPECT_EQ(b.mark()->kind(), *c.mark) << id.toStdString();
        }
        EXPECT_EQ(b.reason(), QString::fromUtf8(c.reason)) << id.toStdString();
    }
    InboxBubble read(msg("1", "t", {{"direction", "OUT"}, {"status", "READ"}}), false);
    InboxBubble delivered(msg("1", "t", {{"direction", "OUT"}, {"status", "DELIVERED"}}), false);
    EXPECT_EQ(read.mark()->color(), QColor::fromRgba(0xFF7FD8FF));
    // rgb() ignores the alpha, so this compares the white alone. The next check asks for the
    // translucency that sets delivered apart from plain white.
    EXPECT_EQ(delivered.mark()->color().rgb(), QColor(Qt::white).rgb());
    EXPECT_LT(delivered.mark()->color().alpha(), 255);
}

TEST(InboxRules, BubbleContent)
{
    const QJsonObject sender{{"nickname", "Carla Mendes"}};
    // Incoming mail shows its subject; a reply does not.
    InboxBubble mail(msg("1", "2026-12-17T13:05:00Z", {{"direction", "IN"}, {"subject", "Saque"}, {"text", "Olá"}}), true);
    EXPECT_EQ(mail.subject(), "Saque");
    InboxBubble reply(msg("2", "2026-12-17T13:05:00Z", {{"direction", "OUT"}, {"subject", "Re: Saque"}, {"sender", sender}}), true);
    EXPECT_EQ(reply.subject(), "");
    // The expected time goes through chatTime too, so the check holds in whatever time zone the
    // test runs and covers how sender and time are joined.
    EXPECT_EQ(reply.footer(), "Carla Mendes · " + chatTime(QJsonValue("2026-12-17T13:05:00Z"), true));
    InboxBubble chat(msg("3", "t", {{"direction", "IN"}, {"subject", "Saque"}}), false);
    EXPECT_EQ(chat.subject(), "");
    // Media: the placeholder's label, the note, and the placeholder itself copied.
    InboxBubble media(msg("4", "t", {{"direction", "IN"}, {"kind", "image"}, {"text", "[Imagem]"}}), false);
    EXPECT_EQ(media.body(), "Imagem");
    EXPECT_TRUE(media.mediaNote());
    InboxBubble odd(msg("5", "t", {{"direction", "IN"}, {"kind", QJsonValue()}, {"text", QJsonArray{1}}}), false);
    // A null kind is not "text", so it gets the media note, and an array as text reads as empty.
    EXPECT_TRUE(odd.mediaNote());
    EXPECT_EQ(odd.body(), "");
    media.copyText();
    EXPECT_EQ(QApplication::clipboard()->text(), "[Imagem]");
    // A megabyte of text is cut before it is laid out.
    const QJsonObject huge = msg("6", "t", {{"direction", "IN"}, {"text", QString(1 << 20, 'x')}});
    EXPECT_GT(InboxBubble::sizeFor(huge, false, 1000).height(), 0);
}

TEST(InboxRules, ListQuery)
{
    // The filter and the search are independent. "unread" becomes unread=1, a channel name becomes
    // channel, and the search is trimmed, so one of blanks adds no key and the query stays empty.
    const struct
    {
        const char *filter, *search;
        QJsonObject query;
    } cases[] = {
        {"", "", {}},
        {"unread", "", {{"unread", "1"}}},
        {"WHATSAPP", "", {{"channel", "WHATSAPP"}}},
        {"EMAIL", "  Pedro  ", {{"channel", "EMAIL"}, {"search", "Pedro"}}},
        {"unread", " ana ", {{"unread", "1"}, {"search", "ana"}}},
        {"", "   ", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InboxPage::query(QString::fromLatin1(c.filter), QString::fromLatin1(c.search)), c.query)
            << c.filter << "/" << c.search;
    QStringList keys;
    for (const auto &f : InboxPage::filters())
        keys << f.first;
    // The first of each pair is what query() takes as its filter, and the order is part of the
    // check. The empty key comes first and filters nothing.
    EXPECT_EQ(keys, QStringList({"", "unread", "WHATSAPP", "INSTAGRAM", "EMAIL"}));
}

TEST(InboxRules, ReplyWindow)
{
    // Cut to whole seconds because the ISO text below carries no milliseconds. Otherwise a
    // deadline exactly six hours away would lose its fraction, land just under six hours and show
    // the notice.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    const auto at = [&](qint64 minutes) { return QJsonValue(now.addSecs(minutes * 60).toUTC().toString(Qt::ISODate)); };
    // The notice appears when less than six hours remain: 359 minutes show it, 360 do not.
    EXPECT_TRUE(InboxChat::replyNotice(at(5 * 60 + 59), now));
    EXPECT_FALSE(InboxChat::replyNotice(at(6 * 60), now));
    EXPECT_FALSE(InboxChat::replyNotice(at(30 * 60), now));
    // A deadline 90 minutes gone still gives the notice, in the same words. ASSERT_TRUE ends the
    // test before an empty optional could be dereferenced.
    const std::optional<QString> past = InboxChat::replyNotice(at(-90), now);
    ASSERT_TRUE(past);
    EXPECT_EQ(*past, "Dá para responder até " + chatFormat(now.addSecs(-90 * 60), "Hm"));
    EXPECT_FALSE(InboxChat::replyNotice(QJsonValue(), now));
    EXPECT_FALSE(InboxChat::replyNotice("amanhã", now));
}

TEST(InboxRules, ReloadsMergeWithWhatWasPagedIn)
{
    InboxMessages m;
    // Nothing older is loaded yet, so the page's own flag becomes more.
    m.merge({msg("5", "2026-12-17T10:05:00Z"), msg("6", "2026-12-17T10:06:00Z")}, true);
    EXPECT_TRUE(m.more);
    // Paging back goes in front, and its flag replaces the old one because it speaks for the
    // oldest end of the list.
    m.prepend({msg("3", "2026-12-17T10:03:00Z"), msg("4", "2026-12-17T10:04:00Z")}, false);
    EXPECT_EQ(ids(m), QStringList({"3", "4", "5", "6"}));
    EXPECT_FALSE(m.more);
    // A reload after new traffic: the older ones stay in front, the page's ids are not doubled, more stays.
    m.merge({msg("6", "2026-12-17T10:06:00Z", {{"status", "READ"}}), msg("7", "2026-12-17T10:07:00Z")}, true);
    EXPECT_EQ(ids(m), QStringList({"3", "4", "5", "6", "7"}));
    EXPECT_FALSE(m.more) << "more keeps what the older paging left";
    // Index 3 is message 6. The page's copy must win over the loaded one, or status changes would
    // not show after a reload.
    EXPECT_EQ(m.list().at(3).value("status"), "READ");
    // Kept only when strictly older than the page's first message and with a moment that reads.
    m.prepend({msg("2", "no time")}, false);
    m.merge({msg("8", "2026-12-17T10:05:00Z"), msg("9", "2026-12-17T10:09:00Z")}, true);
    // The list was 2 to 7 and the page starts at 10:05. 3 and 4 are older and stay; 5 has the same
    // moment and goes, as do the later 6 and 7, and 2 has no moment to compare.
    EXPECT_EQ(ids(m), QStringList({"3", "4", "8", "9"}));
    // A page whose first message has no moment keeps nothing.
    m.merge({msg("10", "?"), msg("11", "2026-12-17T10:11:00Z")}, false);
    // The first message sets the limit, so the readable time of 11 does not help.
    EXPECT_EQ(ids(m), QStringList({"10", "11"}));
    // An empty newest page empties the list and takes more from the reply.
    m.merge({}, true);
    EXPECT_EQ(m.size(), 0);
    // With no older messages kept, the reply's flag counts again and turns the earlier false into
    // true.
    EXPECT_TRUE(m.more);
    // A sent message replaces its copy; an older page never doubles what is loaded.
    m.merge({msg("20", "2026-12-17T10:20:00Z"), msg("21", "2026-12-17T10:21:00Z")}, true);
    m.putSent(msg("20", "2026-12-17T10:22:00Z", {{"status", "SENT"}}));
    // The old copy leaves the front and the new one goes to the end, so 20, 21 becomes 21, 20.
    EXPECT_EQ(ids(m), QStringList({"21", "20"}));
    m.prepend({msg("19", "2026-12-17T10:19:00Z"), msg("21", "2026-12-17T10:21:00Z")}, true);
    // 21 is already loaded and is skipped, so just 19 is added in front.
    EXPECT_EQ(ids(m), QStringList({"19", "21", "20"}));
}

TEST(InboxRules, DayHeaders)
{
    // Both days are local times that travel as UTC. 23:59 can fall on another date in UTC, so the
    // headers must be worked out from the local day.
    const QDateTime day1 = QDateTime(QDate(2026, 12, 15), QTime(9, 0));
    const QDateTime day2 = QDateTime(QDate(2026, 12, 16), QTime(23, 59));
    const auto at = [](const QDateTime &t) { return t.toUTC().toString(Qt::ISODate); };
    InboxMessages m;
    m.merge({msg("1", at(day1)), msg("2", at(day1.addSecs(60))), msg("3", "?"), msg("4", at(day1.addSecs(120))),
             msg("5", at(day2))},
            false);
    QStringList headers;
    for (int i = 0; i < m.size(); ++i)
        headers << m.dayHeader(i);
    const QString d1 = chatFormat(day1, "yMMMMd"), d2 = chatFormat(day2, "yMMMMd");
    // A header appears where the day differs from the message before. Message 3 has no moment and
    // gets none, and 4 follows it, so the first day is named again although 1 and 2 already stood
    // under it.
    EXPECT_EQ(headers, QStringList({d1, "", "", d1, d2}));
    // Pins the wording itself, since the other expectations are built with the same chatFormat. It
    // relies on Portuguese being the current language.
    EXPECT_EQ(d1, "15 de dezembro de 2026");
}
