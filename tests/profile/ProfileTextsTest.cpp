// The own profile's texts from a record: cache sizes, role chips, agency subtitles, waiting days, level header.
#include "activity/level/MyLevel.h"
#include "activity/profile/EditProfile.h"
#include "activity/profile/Profile.h"
#include "support/PrintQString.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(ProfileTexts, CacheSizeText)
{
    struct Case
    {
        qint64 bytes;
        const char *text;
    };
    const qint64 mb = 1048576;
    // The unit is chosen from the byte count before any rounding. 9.5 MB keeps one decimal and
    // 10.4 MB is written as whole megabytes. 1023.9 MB is still under 1024 MB, so it rounds to
    // "1024 MB" and does not become "1.0 GB". 1536 / 1024 gives the 1.5 GB.
    for (const Case &c : {Case{0, "0.0 MB"}, Case{qint64(9.5 * mb), "9.5 MB"}, Case{qint64(10.4 * mb), "10 MB"},
                          Case{1536 * mb, "1.5 GB"}, Case{qint64(1023.9 * mb), "1024 MB"}})
        EXPECT_EQ(Profile::sizeText(c.bytes), c.text) << c.bytes;
    // An unknown size and a size of zero are different answers: the first leaves the text empty,
    // the second must still show "0.0 MB".
    EXPECT_EQ(Profile::cacheText(std::nullopt), "");
    EXPECT_TRUE(Profile::cacheText(0).contains("0.0 MB"));
}

TEST(ProfileTexts, RoleChipsInOrder)
{
    const QJsonArray agency{QJsonObject{{"tradeName", "X"}}};
    struct Case
    {
        QJsonObject user;
        QStringList chips;
    };
    // The streamer flag replaces "Espectador", and the admin flag hides the "Streamer" chip. So an
    // admin who streams gets one chip, while an admin who does not gets two. The lists are
    // compared in order, with the agency chip last.
    const QList<Case> cases{
        {{}, {"Espectador"}},
        {{{"isStreamer", true}}, {"Streamer"}},
        {{{"isAdmin", true}, {"isStreamer", true}}, {"Plataforma"}},
        {{{"isAdmin", true}}, {"Plataforma", "Espectador"}},
        {{{"agencies", agency}}, {"Espectador", "Agência"}},
        // Not exactly true counts as false; a non-list of agencies as none.
        {{{"isAdmin", "true"}, {"isStreamer", 1}, {"agencies", "x"}}, {"Espectador"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Profile::chipTexts(c.user), c.chips) << QJsonDocument(c.user).toJson().constData();
}

TEST(ProfileTexts, AgencyEntry)
{
    const QJsonObject star{{"tradeName", "Estrela Talentos"}};
    struct Case
    {
        QJsonValue invites;
        QJsonValue agency;
        const char *text;
        bool amber;
    };
    // Waiting invites win over the agency's name: with one invite the name in the same record is
    // not shown. One and three have their own wording, and the text "2" counts as no invites. An
    // agency that is plain text instead of an object reads as no agency.
    for (const Case &c : {Case{0, star, "Estrela Talentos", false}, Case{1, star, "Convite de agência esperando resposta", true},
                          Case{3, QJsonValue(), "3 convites de agência esperando resposta", true},
                          Case{0, QJsonValue(), "Sem agência · os convites aparecem aqui", false},
                          Case{QJsonValue(), QJsonValue(QJsonValue::Null), "Sem agência · os convites aparecem aqui", false},
                          Case{"2", "Estrela", "Sem agência · os convites aparecem aqui", false},
                          Case{1e300, QJsonValue(), "", true}}) {
        QJsonObject user{{"agencyInvites", c.invites}};
        if (!c.agency.isUndefined())
            user.insert("streamerAgency", c.agency);
        // An empty expected text is a marker here. For a count as large as 1e300 the exact wording
        // is left open, and the row asks just for some text plus the waiting mark.
        if (*c.text)
            EXPECT_EQ(Profile::agencyText(user), c.text);
        else
            EXPECT_FALSE(Profile::agencyText(user).isEmpty());
        EXPECT_EQ(Profile::invitesWaiting(user), c.amber);
    }
}

TEST(ProfileTexts, MembershipSubtitles)
{
    struct Case
    {
        QJsonObject m;
        const char *text;
    };
    // The status is looked at before the role, so an owner whose record is PENDING reads the
    // review text. A missing, unknown or non-text status falls through to the role, and a record
    // without a role gets the staff wording.
    for (const Case &c : {Case{{{"status", "DRAFT"}}, "Cadastro incompleto · toque para continuar"},
                          Case{{{"status", "PENDING"}, {"role", "OWNER"}}, "Cadastro em análise"},
                          Case{{{"status", "REJECTED"}}, "Cadastro recusado · toque para corrigir"},
                          Case{{{"status", "APPROVED"}, {"role", "OWNER"}}, "Proprietária · painel, streamers e equipe"},
                          Case{{{"role", "OWNER"}}, "Proprietária · painel, streamers e equipe"},
                          Case{{{"status", "SOMETHING"}, {"role", "STAFF"}}, "Equipe · painel e streamers"},
                          Case{{{"status", 3}}, "Equipe · painel e streamers"}})
        EXPECT_EQ(Profile::membershipText(c.m), c.text);
}

TEST(ProfileTexts, DaysLeft)
{
    // A fixed moment in UTC stands in for the clock, so the expected days do not depend on when or
    // where the test runs.
    const QDateTime now = QDateTime::fromString("2026-05-01T12:00:00.000Z", Qt::ISODateWithMs);
    const auto at = [&](qint64 ms) { return QJsonValue(now.addMSecs(ms).toString(Qt::ISODateWithMs)); };
    const qint64 h = 3600 * 1000;
    struct Case
    {
        QJsonValue value;
        qint64 days;
    };
    // Any started day counts as a whole one: 1 ms left gives 1, exactly 24 h gives 1 and 25 h
    // gives 2. Past moments and values that are not dates give 0. In the last row 12:00 at -03:00
    // is 15:00 UTC, so 7 days and 3 hours are left, which counts as 8.
    for (const Case &c : {Case{at(1), 1}, Case{at(25 * h), 2}, Case{at(36 * h), 2}, Case{at(24 * h), 1}, Case{at(0), 0},
                          Case{at(-5 * h), 0}, Case{"amanhã", 0}, Case{QJsonValue(), 0}, Case{QJsonValue(QJsonValue::Null), 0},
                          Case{12, 0}, Case{QJsonObject{}, 0}, Case{"2026-05-08T12:00:00-03:00", 8}})
        EXPECT_EQ(EditProfile::_daysLeft(c.value, now), c.days) << c.value.toString().toStdString();
}

TEST(LevelTexts, HeaderFractionAndRemaining)
{
    struct Case
    {
        qint64 level, coins, current;
        std::optional<qint64> next;
        double fraction;
        const char *remaining;
    };
    // The fraction is (coins - current) / (next - current), held between 0 and 1. For 2825 coins
    // that is 375 / 750 = 0.5, with 3200 - 2825 = 375 still to go. With 2000 coins, below the
    // level's own start, the bar stays at 0 while the text counts the full 1200. No next level
    // means a full bar and the closing message.
    for (const Case &c : {
             Case{0, 0, 0, 50, 0, "Faltam 50 moedas para o nível 1"},
             Case{50, 200000, 125000, std::nullopt, 1, "Você chegou ao nível máximo!"},
             Case{7, 2000, 2450, 3200, 0, "Faltam 1.200 moedas para o nível 8"},
             Case{7, 3200, 2450, 3200, 1, "Faltam 0 moedas para o nível 8"},
             // Past the next level's start: a full bar and never a negative amount.
             Case{7, 5000, 2450, 3200, 1, "Faltam 0 moedas para o nível 8"},
             Case{7, 2825, 2450, 3200, 0.5, "Faltam 375 moedas para o nível 8"},
             // An empty range: 0/0 counts as a full bar.
             Case{3, 100, 100, 100, 1, "Faltam 0 moedas para o nível 4"},
         }) {
        EXPECT_DOUBLE_EQ(LevelHeader::fraction(c.coins, c.current, c.next), c.fraction) << c.coins;
        EXPECT_EQ(LevelHeader::remainingText(c.level, c.coins, c.next), c.remaining);
    }
    // Huge counts stay finite and inside the bar.
    const qint64 big = std::numeric_limits<qint64>::max();
    // The range big - (-big) does not fit in a qint64. Subtracting as integers would overflow,
    // which is undefined for signed types, so the differences have to be taken in floating point.
    const double f = LevelHeader::fraction(big, -big, big);
    EXPECT_GE(f, 0);
    EXPECT_LE(f, 1);
}

TEST(LevelTexts, NumbersOfAReplyOfWrongKinds)
{
    // Numbers sent as text are not parsed and read as 0, and 12.9 loses its fraction. A "next" of
    // the wrong kind must come out as absent, not as 0, because an absent next is what LevelHeader
    // treats as the top level.
    const LevelNumbers n = LevelNumbers::of(QJsonObject{
        {"level", "7"}, {"coins", 12.9}, {"current", QJsonValue::Null}, {"next", "100"}, {"entryLevel", true}});
    EXPECT_EQ(n.level, 0);
    EXPECT_EQ(n.coins, 12);
    EXPECT_EQ(n.current, 0);
    EXPECT_FALSE(n.next);
    EXPECT_EQ(n.entryLevel, 0);
    // Comparing the optional with 300 also proves that it holds a value, since an empty optional
    // equals no number.
    EXPECT_EQ(LevelNumbers::of(QJsonObject{{"next", 300}}).next, 300);
}

TEST(LevelTexts, TierRows)
{
    struct Case
    {
        QJsonObject step;
        qint64 level, entryLevel;
        qint64 stepLevel;
        bool reached;
        QStringList perks;
    };
    const QString badge = "Selo com a cor da faixa", entry = "Aviso de entrada na live para todos";
    // A step is reached when the member's level is at least the step's, so 10 against 10 counts. A
    // missing or unreadable step level becomes 1. An entryLevel of 0 leaves the entry notice out,
    // yet step 35 lists its animated entrance even then.
    for (const Case &c : {Case{{{"level", 10}, {"coins", 5000}}, 12, 10, 10, true, {badge, entry}},
                          Case{{{"level", 10}}, 9, 10, 10, false, {badge, entry}},
                          Case{{{"level", 10}}, 10, 0, 10, true, {badge}},
                          Case{{}, 0, 0, 1, false, {badge}},
                          Case{{{"level", "x"}}, 1, 3, 1, true, {badge, entry}},
                          Case{{{"level", 35}}, 50, 0, 35, true, {badge, "Entrada com efeito animado"}}}) {
        TierRow row(c.step, c.level, c.entryLevel);
        EXPECT_EQ(row.stepLevel(), c.stepLevel);
        EXPECT_EQ(row.reached(), c.reached);
        EXPECT_DOUBLE_EQ(row.opacity(), c.reached ? 1.0 : 0.72);
        EXPECT_EQ(row.perkTexts(), c.perks);
    }
}

} // namespace
