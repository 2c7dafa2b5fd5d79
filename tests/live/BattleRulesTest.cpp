// The rules of battle records and the getters and texts of guest records, as tables of cases, and
// thousands of random records through all of them (under the sanitizers in CI).
#include "component/Battle/Battle.h"
#include "component/Battle/BattleStage.h"
#include "component/Guests/Guests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

#include "support/PrintQString.h"

namespace {

using Battle::Map;

// A parse error fails the test but does not stop it: EXPECT is used because ASSERT cannot return
// from a function with a result. The caller then goes on with an empty object, so further failures
// may follow from the first one.
QJsonObject battleObj(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}
// The result holds a record even for "{}", which is not the same input as Map(), where there is no
// record at all.
Map rec(const char *json) { return Map(battleObj(json)); }

// The live id is a QJsonValue so that a case can give it as a number or as text. The three named
// values are inserted last and replace equal keys in extra.
QJsonObject member(const QJsonValue &liveId, const char *status, const char *nick, QJsonObject extra = {})
{
    extra.insert("liveId", liveId);
    extra.insert("status", status);
    extra.insert("streamer", QJsonObject{{"nickname", nick}});
    return extra;
}

// Takes extra by value and adds the members to that copy; a "members" key in it would be replaced.
Map battleOf(const QJsonArray &members, QJsonObject extra = {})
{
    extra.insert("members", members);
    return Map(extra);
}

// Reduces the lines to their texts, in order, so a whole list can be compared at once and a
// missing, doubled or misplaced line shows up.
QStringList texts(const QList<LiveEventPtr> &lines)
{
    QStringList out;
    for (const auto &l : lines)
        out << l->text;
    return out;
}

} // namespace

TEST(BattleRules, MembersAndManagement)
{
    // No record, or no members: nobody, no own entry, anyone may manage, no request.
    for (const Map &none : {Map(), rec("{}"), rec(R"({"members":"x","request":{"by":0}})")}) {
        EXPECT_TRUE(Battle::battleAllMembers(none).isEmpty());
        EXPECT_TRUE(Battle::battleMembers(none).isEmpty());
        EXPECT_TRUE(Battle::battleWaitingNames(none, "1").isEmpty());
        EXPECT_TRUE(Battle::battleInvitedNames(none).isEmpty());
        EXPECT_FALSE(Battle::battleMe(none, "1"));
        EXPECT_TRUE(Battle::battleCanManage(none, "1"));
        EXPECT_FALSE(Battle::battleRequest(none, "1"));
        EXPECT_FALSE(Battle::battleOutcome(none, "1"));
    }
    // A numeric live id is found by its decimal text; an empty own id matches no member without one.
    const Map numeric = battleOf({member(12, "INVITED", "Ana"), QJsonObject{{"status", "ACCEPTED"}}, 7});
    ASSERT_TRUE(Battle::battleMe(numeric, "12"));
    // Of the three entries the 7 is not an object and is not counted; the invited member and the
    // one without a live id both are.
    EXPECT_EQ(Battle::battleAllMembers(numeric).size(), 2);
    EXPECT_FALSE(Battle::battleMe(numeric, ""));
    // Only the ACCEPTED entry is left, although it has no live id; the INVITED one belongs to
    // battleAllMembers alone.
    EXPECT_EQ(Battle::battleMembers(numeric).size(), 1);

    struct Case
    {
        const char *name;
        QJsonArray members;
        QStringList may; // live ids that may manage, of "1", "2", "3"
    };
    const QJsonValue host = "1";
    // Two things decide: how many members are ACCEPTED and whether the host is one of them. With
    // two accepted, even live 1, which has left, may manage. With three accepted and the host
    // among them, only the host may. In the last case three are accepted again, but host 1 is
    // LEFT, so the right goes back to everyone.
    const QList<Case> cases = {
        {"two accepted: both, whoever hosts", {member(1, "LEFT", "A"), member(2, "ACCEPTED", "B"), member(3, "ACCEPTED", "C")}, {"1", "2", "3"}},
        {"three accepted: only the host", {member(1, "ACCEPTED", "A"), member(2, "ACCEPTED", "B"), member(3, "ACCEPTED", "C")}, {"1"}},
        {"three, the host left: the others", {member(1, "LEFT", "A"), member(2, "ACCEPTED", "B"), member(3, "ACCEPTED", "C"),
                                              member(4, "ACCEPTED", "D")}, {"1", "2", "3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The host is the number 1 while the ids asked about are text, so the host too has to be
        // compared by its decimal text.
        const Map b = battleOf(c.members, {{"host", 1}});
        for (const QString id : {"1", "2", "3"})
            EXPECT_EQ(Battle::battleCanManage(b, id), c.may.contains(id)) << id.toStdString();
    }
    // Whatever is not an object becomes an empty object, so reading a key from the result gives an
    // undefined value and needs no check of the kind first.
    EXPECT_EQ(Battle::_map(QJsonValue("x")), QJsonObject());
    EXPECT_EQ(Battle::_map(QJsonArray{1}), QJsonObject());
    EXPECT_EQ(Battle::_map(QJsonValue()), QJsonObject());
    EXPECT_EQ(Battle::_map(QJsonObject{{"a", 1}}), (QJsonObject{{"a", 1}}));
}

TEST(BattleRules, RequestsAndScoring)
{
    // "mine" wins over being in "ready"; seats and ids compare as text.
    const Map b = battleOf({member("1", "ACCEPTED", "A", {{"slot", 0}}), member(2, "ACCEPTED", "B", {{"slot", "1"}}),
                            member(3, "ACCEPTED", "C", {{"slot", 2}})},
                           {{"request", QJsonObject{{"by", "0"}, {"ready", QJsonArray{1, "2"}}}}});
    // The request's "by" is a seat, not a live id: "0" is the slot of live 1, so live 1 is the one
    // that asked.
    EXPECT_EQ(Battle::battleRequest(b, "1"), "mine");
    // The entries of "ready" are live ids. Read as seats, the "2" would be live 3, which sits in
    // slot 2, and the next line would expect "accepted" instead of "theirs".
    EXPECT_EQ(Battle::battleRequest(b, "2"), "accepted");
    EXPECT_EQ(Battle::battleRequest(b, "3"), "theirs");
    // A asked and B is ready, so C is the only one still to answer.
    EXPECT_EQ(Battle::battleWaitingNames(b, "1"), QStringList{"C"});
    QJsonObject noBy = *b;
    noBy["request"] = QJsonObject{{"ready", QJsonArray{1}}};
    // Without "by" there is no request, even though "ready" lists this very live.
    EXPECT_FALSE(Battle::battleRequest(noBy, "1"));

    // The status test: a battle record in "TOGETHER" mode scores only while its status says so, and a
    // joined-lives status "TOGETHER" never does.
    struct Case
    {
        const char *record;
        bool scoring;
    };
    for (const Case &c : {Case{R"({"status":"ACTIVE"})", true}, Case{R"({"status":"RESULT"})", true},
                          Case{R"({"mode":"TOGETHER","status":"CONNECTED"})", false}, Case{R"({"status":"TOGETHER"})", false},
                          Case{R"({"mode":"TOGETHER"})", false}, Case{R"({"status":"INVITED"})", false}}) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(Battle::battleScoring(rec(c.record)), c.scoring);
    }
    EXPECT_FALSE(Battle::battleScoring(Map()));
}

// Checks the outcome of live 1 and the chat line of the same record side by side, because the line
// has to agree with the outcome: no outcome, no line.
TEST(BattleRules, OutcomesAndResultLines)
{
    struct Case
    {
        const char *name;
        const char *record;
        // An empty optional means that nothing can be said yet, which differs from "lose".
        std::optional<QString> outcome; // of live "1"
        QString line;
    };
    // An outcome needs the status RESULT, a winner and a numeric place for live 1. A place other
    // than 1 is "lose", even when the winner is "TIE"; with place 1, "TIE" gives "tie" and other
    // winners give "win". The names in the line come from the places and not from "winner": all
    // accepted members in place 1 are listed, so D, who has LEFT, is not. The place 1.0 equals 1,
    // while 1.5 is a loss and leaves no winner to name.
    const QList<Case> cases = {
        {"running", R"({"status":"ACTIVE","winner":"1","members":[{"liveId":1,"place":1,"status":"ACCEPTED"}]})", {}, ""},
        {"no winner yet", R"({"status":"RESULT","members":[{"liveId":1,"place":1,"status":"ACCEPTED"}]})", {}, ""},
        {"place not a number", R"({"status":"RESULT","winner":1,"members":[{"liveId":1,"place":"1","status":"ACCEPTED"}]})", {}, ""},
        {"draw", R"({"status":"RESULT","winner":"TIE","members":[{"liveId":1,"place":1,"status":"ACCEPTED"}]})", "tie",
         "A batalha terminou empatada!"},
        {"place before the draw", R"({"status":"RESULT","winner":"TIE","members":[{"liveId":1,"place":2,"status":"ACCEPTED"}]})",
         "lose", "A batalha terminou!"},
        {"one winner", R"({"status":"RESULT","winner":2,"members":[{"liveId":1,"place":2,"status":"ACCEPTED"},
            {"liveId":2,"place":1,"status":"ACCEPTED","streamer":{"nickname":"Bo"}}]})", "lose", "Bo venceu a batalha!"},
        {"two winners", R"({"status":"RESULT","winner":"x","members":[{"liveId":1,"place":1,"status":"ACCEPTED","streamer":{"nickname":"A"}},
            {"liveId":2,"place":1.0,"status":"ACCEPTED","streamer":{"nickname":"B"}},{"liveId":3,"place":2,"status":"ACCEPTED"}]})",
         "win", "A e B venceram a batalha!"},
        {"three winners", R"({"status":"RESULT","winner":"x","members":[{"liveId":1,"place":1,"status":"ACCEPTED","streamer":{"nickname":"A"}},
            {"liveId":2,"place":1,"status":"ACCEPTED","streamer":{"nickname":"B"}},{"liveId":3,"place":1,"status":"ACCEPTED","streamer":{"nickname":"C"}},
            {"liveId":4,"place":1,"status":"LEFT","streamer":{"nickname":"D"}}]})", "win", "A, B e C venceram a batalha!"},
        {"a place between", R"({"status":"RESULT","winner":"x","members":[{"liveId":1,"place":1.5,"status":"ACCEPTED"}]})", "lose",
         "A batalha terminou!"},
        {"not a member", R"({"status":"RESULT","winner":"x","members":[{"liveId":2,"place":1,"status":"ACCEPTED"}]})", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Map b = rec(c.record);
        EXPECT_EQ(Battle::battleOutcome(b, "1"), c.outcome);
        QList<LiveEventPtr> lines;
        // The function appends to the caller's list, so each case starts with a new one.
        Battle::battleResultLine(lines, b, "1");
        // An empty expected text stands for no line at all, not for a line with an empty text.
        EXPECT_EQ(texts(lines), c.line.isEmpty() ? QStringList() : QStringList{c.line});
    }
}

TEST(BattleRules, FrozenLines)
{
    // A is frozen in both records and must not be reported again; B and C freeze between them. The
    // ids 5 and "5" name the same battle, so they have to match as text.
    const Map before = battleOf({member(1, "ACCEPTED", "A", {{"frozen", true}}), member(2, "ACCEPTED", "B"), member(3, "LEFT", "C")},
                                {{"id", 5}});
    const Map after = battleOf({member(1, "ACCEPTED", "A", {{"frozen", true}}), member(2, "ACCEPTED", "B", {{"frozen", true}}),
                                member(3, "LEFT", "C", {{"frozen", true}})},
                               {{"id", "5"}});
    struct Case
    {
        const char *name;
        Map old, now;
        QJsonObject payload;
        QStringList lines;
    };
    // Lines come from comparing two records of the same battle. If the old one is missing or has
    // another id there is nothing to compare with, and freezes that are already there stay silent.
    // The payload matters only when its live id is the own one, "2": a single line about the own
    // live then takes the place of the lines for B and C. With live id 3 the comparison runs as
    // usual.
    const QList<Case> cases = {
        {"new freezes only, any status", before, after, {}, {"B travou e saiu da batalha.", "C travou e saiu da batalha."}},
        {"already frozen before", after, after, {}, {}},
        {"another battle", battleOf({}, {{"id", 6}}), after, {}, {}},
        {"no old record", Map(), after, {}, {}},
        {"the own live froze", before, after, {{"frozen", true}, {"liveId", 2}}, {"A live travou por mais de 20 segundos e saiu da batalha."}},
        {"another live's payload", before, after, {{"frozen", true}, {"liveId", 3}},
         {"B travou e saiu da batalha.", "C travou e saiu da batalha."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<LiveEventPtr> lines;
        Battle::battleFrozenLines(lines, c.old, c.now, c.payload, "2");
        EXPECT_EQ(texts(lines), c.lines);
        // Each of these lines must be a system line, whichever of the two texts it carries.
        for (const auto &l : lines)
            EXPECT_TRUE(l->isSystem());
    }
}

TEST(BattleRules, FormatNamesAndTeamLines)
{
    // The expected names show the order of the choices: "together" comes first and ignores the
    // kind, then a size of 2 or less is always "1 contra 1", and only above that does the kind
    // count. An empty kind reads like "SOLO".
    struct Name
    {
        const char *kind;
        qint64 size;
        bool together;
        QString name;
    };
    for (const Name &n : {Name{"TEAMS", 2, false, "1 contra 1"}, Name{"SOLO", 1, false, "1 contra 1"},
                          Name{"SOLO", 4, false, "Cada um por si (4)"}, Name{"", 3, false, "Cada um por si (3)"},
                          Name{"TEAMS", 3, false, "2 contra 1"}, Name{"TEAMS", 4, false, "2 contra 2"},
                          Name{"TEAMS", 3, true, "Live juntos com 3 lives"}, Name{"SOLO", 2, true, "Live juntos"}}) {
        EXPECT_EQ(Battle::battleFormatName(n.kind, n.size, n.together), n.name) << n.kind << n.size;
    }

    // Bia is only INVITED but still counts as a team mate, while Eva has DECLINED and is not named
    // among the opponents. Duda's 1.0 is the same team as Caio's 1.
    const QJsonArray four{member(1, "ACCEPTED", "Eu", {{"team", 0}}), member(2, "INVITED", "Bia", {{"team", 0}}),
                          member(3, "ACCEPTED", "Caio", {{"team", 1}}), member(4, "ACCEPTED", "Duda", {{"team", 1.0}}),
                          member(5, "DECLINED", "Eva", {{"team", 1}})};
    struct Line
    {
        const char *name;
        Map battle;
        QString liveId;
        // Without a map the members' own "team" values apply. A map that is present replaces them
        // all, even when it is empty, so Map() and QJsonObject() give different results here.
        Map teams;
        std::optional<QString> line;
    };
    // The line needs an own live that takes part and at least one live on another side. In the
    // third case the map puts live 1 on side 0 and the other three on side 1, so Bia turns from
    // mate to opponent and the own live stands alone. A team given as the text "0" is no team, yet
    // it still differs from Bia's team 1, so that line is written; when nobody has a team, all are
    // on one side and there is none.
    const QList<Line> cases = {
        {"own team and opponents", battleOf(four), "1", {}, "Seu time: Bia · contra Caio e Duda"},
        {"the other side", battleOf(four), "3", {}, "Seu time: Duda · contra Eu e Bia"},
        {"a teams map wins over the members' own", battleOf(four), "1",
         QJsonObject{{"1", 0}, {"2", 1}, {"3", 1}, {"4", 1}}, "Você sozinho contra Bia, Caio e Duda"},
        {"an empty teams map: one side, no line", battleOf(four), "1", QJsonObject(), {}},
        {"nobody has a team", battleOf({member(1, "ACCEPTED", "Eu"), member(2, "ACCEPTED", "Bia")}), "1", {}, {}},
        {"a team that is not a number counts as none",
         battleOf({member(1, "ACCEPTED", "Eu", {{"team", "0"}}), member(2, "ACCEPTED", "Bia", {{"team", 1}})}), "1", {},
         "Você sozinho contra Bia"},
        {"own live declined", battleOf(four), "5", {}, {}},
        {"not a member", battleOf(four), "9", {}, {}},
    };
    for (const Line &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Battle::battleTeamLine(c.battle, c.liveId, c.teams), c.line);
    }
}

// Checks how the sides picked so far are completed to a full list of sides for the lives to be
// invited, or refused.
TEST(BattleRules, InviteTeams)
{
    struct Case
    {
        int size;
        const char *kind;
        QList<int> picks;
        // No value means that the picks cannot be completed to a valid battle.
        std::optional<QList<int>> sides;
    };
    // The size counts the own live too, so a result has size - 1 entries. For four in teams that
    // is one 0 and two 1s: the pick {1} is kept in front and the rest filled up to {1, 0, 1},
    // while {0, 0} and {1, 1, 1} cannot reach that split. Three lives may split either way, {0, 1}
    // or {1, 1}, but {0, 0} leaves no opponent and 2 is not a side. For "SOLO" the picked values
    // are ignored and each entry is 1, but three picks for two places are still refused.
    const QList<Case> cases = {
        {4, "TEAMS", {}, QList<int>{0, 1, 1}},
        {4, "TEAMS", {1}, QList<int>{1, 0, 1}},
        {4, "TEAMS", {0, 1, 1}, QList<int>{0, 1, 1}},
        {4, "TEAMS", {0, 0}, std::nullopt},
        {4, "TEAMS", {1, 1, 1}, std::nullopt},
        {3, "TEAMS", {1, 1}, QList<int>{1, 1}},
        {3, "TEAMS", {0}, QList<int>{0, 1}},
        {3, "TEAMS", {}, QList<int>{0, 1}},
        {3, "TEAMS", {0, 0}, std::nullopt},
        {3, "TEAMS", {2}, std::nullopt},
        {4, "SOLO", {0}, QList<int>{1, 1, 1}},
        {3, "SOLO", {}, QList<int>{1, 1}},
        {3, "SOLO", {1, 1, 1}, std::nullopt},
        {2, "SOLO", {}, QList<int>{1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << c.kind << c.picks.size());
        EXPECT_EQ(Battle::battleInviteTeams(BattleFormat(c.size, c.kind), c.picks), c.sides);
    }
    EXPECT_EQ(BattleFormat(), BattleFormat(2, "SOLO"));
    EXPECT_NE(BattleFormat(3, "SOLO"), BattleFormat(3, "TEAMS"));
    // QSet relies on equal formats having equal hashes; if they differed, the repeated format
    // below could be kept twice.
    EXPECT_EQ(qHash(BattleFormat(4, "TEAMS")), qHash(BattleFormat(4, "TEAMS")));
    // Three formats of the same size go in, one of them twice, so the two that remain differ only
    // in their kind.
    QSet<BattleFormat> formats{BattleFormat(3, "SOLO"), BattleFormat(3, "TEAMS"), BattleFormat(3, "SOLO")};
    EXPECT_EQ(formats.size(), 2);
}

TEST(GuestRules, DefaultsAndGetters)
{
    // An empty object is a valid record in which each value is missing, so the defaults of the
    // constructor show directly.
    const GuestsState defaults(QJsonObject{});
    EXPECT_EQ(defaults.layout, "SOLO");
    EXPECT_EQ(defaults.hostTier, "full");
    EXPECT_TRUE(defaults.hostMicOn);
    EXPECT_TRUE(defaults.hostCamOn);
    EXPECT_EQ(defaults.seats, 8);
    EXPECT_EQ(defaults.max, 0);
    EXPECT_EQ(defaults.kbps.value("full"), 1500);
    EXPECT_EQ(defaults.kbps.value("audio"), 32);
    const GuestInfo guest(QJsonObject{});
    EXPECT_EQ(guest.tier, "off");
    EXPECT_TRUE(guest.ownCam);
    EXPECT_TRUE(guest.hostMic);
    // Only a missing value takes the default; a false that is sent must not be turned into true.
    EXPECT_FALSE(GuestInfo(QJsonObject{{"hostMic", false}}).hostMic);

    // Guests get the ids 1, 2, 3 and so on, in list order, so the loop below can tell not only how
    // many are shown but that they are the first ones.
    const auto withGuests = [](const char *layout, int guests, int max) {
        QJsonArray list;
        for (int i = 0; i < guests; ++i)
            list.append(QJsonObject{{"user", QJsonObject{{"id", i + 1}}}});
        return GuestsState(QJsonObject{{"layout", layout}, {"guests", list}, {"max", max}});
    };
    struct Case
    {
        const char *layout;
        int guests, max;
        // The number after "GRID", and 0 for layouts that are no grid. "GRID06" gives 6; an
        // unreadable number ("GRIDx", "GRID+3"), a missing one or one far too large gives 4.
        int gridSize;
        // In a grid one cell belongs to the host, so at most gridSize - 1 guests are shown:
        // "GRID9" with 10 guests shows 8, and "GRID4" with 5 shows 3. "GRID1" and "GRID0" show
        // none, so the count must not fall below 0. The other layouts show all their guests.
        int shown;
        // "SOLO" turns into the side view once it has a guest, while "SIDE" is one even when
        // empty. There is room while guests are fewer than max, so 3 of 3 is full; "SOLO" has room
        // even with max 0.
        bool side, fullScreenHost, hasRoom;
    };
    const QList<Case> cases = {
        {"SOLO", 0, 0, 0, 0, false, true, true},
        {"SOLO", 2, 0, 0, 2, true, true, true},
        {"SIDE", 0, 0, 0, 0, true, true, false},
        {"SIDE", 2, 3, 0, 2, true, true, true},
        {"GRID4", 5, 8, 4, 3, false, false, true},
        {"GRID4", 3, 3, 4, 3, false, false, false},
        {"GRID9", 10, 12, 9, 8, false, false, true},
        {"GRID", 2, 4, 4, 2, false, false, true},
        {"GRIDx", 2, 4, 4, 2, false, false, true},
        {"GRID+3", 4, 4, 4, 3, false, false, false},
        {"GRID1", 2, 4, 1, 0, false, false, true},
        {"GRID0", 2, 4, 0, 0, false, false, true},
        {"GRID06", 6, 9, 6, 5, false, false, true},
        {"GRID100000000", 5, 9, 4, 3, false, false, true},
        {"GRID99999999999999999999", 5, 9, 4, 3, false, false, true},
        {"TALK", 3, 4, 0, 3, false, false, true},
        {"WHATEVER", 1, 0, 0, 1, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout << " " << c.guests);
        const GuestsState s = withGuests(c.layout, c.guests, c.max);
        EXPECT_EQ(s.gridSize(), c.gridSize);
        const QList<GuestInfo> shown = s.shown();
        // ASSERT and not EXPECT: the loop below reads shown[i] up to the expected count and would
        // run past the end of a shorter list.
        ASSERT_EQ(shown.size(), c.shown);
        for (int i = 0; i < c.shown; ++i)
            EXPECT_EQ(shown[i].id(), QString::number(i + 1));
        EXPECT_EQ(s.side(), c.side);
        EXPECT_EQ(s.fullScreenHost(), c.fullScreenHost);
        EXPECT_EQ(s.hasRoom(), c.hasRoom);
    }
}

TEST(GuestRules, QualityTextsAndLayoutNames)
{
    struct Case
    {
        const char *guest;
        bool talk;
        QString text;
    };
    // With the camera on, the status comes first: as long as it is not "ACTIVE" the text says that
    // the camera is starting, even with tier "full" or with no status at all. Once active, a tier
    // other than "off" means video, and "away" does not change that. In a talk, or without video,
    // the text falls back to sound or photo: "limited" is looked at before the microphone, then
    // "mic" decides between the two.
    const QList<Case> cases = {
        {R"({"status":"INVITED","cam":true,"tier":"full"})", false, "Ligando a câmera..."},
        {R"({"cam":true,"mic":true})", false, "Ligando a câmera..."},
        {R"({"status":"ACTIVE","cam":true,"tier":"half","away":true})", false, "Com vídeo"},
        {R"({"status":"ACTIVE","cam":true,"tier":"half"})", true, "Só foto"},
        {R"({"status":"ACTIVE","cam":true,"tier":"off","limited":true})", false, "Só áudio (limite de vídeo)"},
        {R"({"status":"ACTIVE","cam":true,"tier":"off","mic":true})", false, "Só áudio"},
        {R"({"status":"ACTIVE","cam":true,"tier":"off"})", false, "Só foto"},
        {R"({"status":"ACTIVE","mic":true})", true, "Só áudio"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.guest);
        const GuestInfo g(battleObj(c.guest));
        EXPECT_EQ(Guests::guestQualityText(g, c.talk), c.text);
    }
    // A camera without a tier shows no video.
    EXPECT_FALSE(GuestInfo(battleObj(R"({"status":"ACTIVE","cam":true,"tier":"off"})")).showsVideo());

    // Codes outside the known list, here "GRID3" and the empty text, get the name and the icon of
    // "SOLO".
    const QList<std::tuple<QString, QString, Icon>> layouts = {
        {"SOLO", "Só eu", 0xe7fd},         {"SIDE", "Destaque + lateral", 0xf114}, {"GRID2", "Grade de 2", 0xf06d},
        {"GRID4", "Grade de 4", 0xe9b0},   {"GRID6", "Grade de 6", 0xe8f1},        {"GRID9", "Grade de 9", 0xe5c3},
        {"TALK", "Conversa (só áudio)", 0xe91f}, {"GRID3", "Só eu", 0xe7fd},        {"", "Só eu", 0xe7fd},
    };
    for (const auto &[code, name, icon] : layouts) {
        EXPECT_EQ(Guests::guestLayoutName(code), name) << code.toStdString();
        EXPECT_EQ(Guests::guestLayoutIcon(code), icon) << code.toStdString();
    }
}

TEST(GuestRules, GuestLinesOnJoinAndReplacement)
{
    // The id is the nickname in lower case, so the same name in two records is the same guest, and
    // a change of name is a change of guest.
    const auto record = [](const char *live, const char *layout, const QStringList &names) {
        QJsonArray list;
        for (const QString &n : names)
            list.append(QJsonObject{{"user", QJsonObject{{"id", n.toLower()}, {"nickname", n}}}});
        return GuestsState(QJsonObject{{"liveId", live}, {"layout", layout}, {"guests", list}});
    };
    const QStringList seven{"A", "B", "C", "D", "E", "F", "G"};
    // Without an earlier record there is nothing to compare, so the guests are summed up in one
    // line: five names are written out and the other two of the seven become "+2".
    EXPECT_EQ(Guests::guestLines(std::nullopt, record("L", "GRID9", seven), "me"),
              QStringList{"A, B, C, D, E e +2 estão nas janelinhas"});
    // A replaced B: first who came, then who left.
    EXPECT_EQ(Guests::guestLines(record("L", "SOLO", {"B"}), record("L", "SOLO", {"A"}), "me"),
              (QStringList{"A entrou na janelinha", "B saiu da janelinha"}));
    // A record of another live is a summary, not a change.
    EXPECT_EQ(Guests::guestLines(record("L", "SOLO", {"B"}), record("M", "TALK", {"A", "B"}), "me"),
              QStringList{"A e B estão na conversa"});
    // A change of layout alone says nothing.
    EXPECT_TRUE(Guests::guestLines(record("L", "SOLO", {"B"}), record("L", "GRID4", {"B"}), "me").isEmpty());
}

TEST(GuestRules, WrongKindsFailTheRecord)
{
    // Missing values take defaults, but a value that is there with the wrong kind refuses the
    // whole record. Text that looks like a number, such as "8", is not converted, and the rule
    // reaches down into the host, the guests and their users.
    for (const char *bad : {R"({"host":[]})", R"({"guests":"x"})", R"({"max":true})", R"({"seats":"8"})",
                            R"({"host":{"coins":"1"}})", R"({"guests":[{"rev":"2"}]})", R"({"guests":[{"user":[1]}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GuestsState(battleObj(bad)), std::invalid_argument);
    }
    // The other lives of a battle: one malformed record leaves the others in place.
    const auto others = Battle::battleOthersGuests(battleObj(R"({"11":{"max":"x"},"12":{"layout":"GRID4"}})"), QJsonValue());
    // "11" has a text as its max and is dropped, and no exception gets out of battleOthersGuests,
    // unlike with the constructor above.
    EXPECT_EQ(others.keys(), QStringList{"12"});
    // The second argument is a single record that names its own live. Its "guests" is an object
    // instead of a list, so it is left out as well.
    EXPECT_TRUE(Battle::battleOthersGuests(QJsonValue(), battleObj(R"({"liveId":"13","guests":{}})")).isEmpty());
}

// Random records of every shape through every rule and constructor: no crash, no sanitizer report.
TEST(BattleRules, RandomRecordsNeverCrash)
{
    // The fixed seed gives the same records on each run, so a failure can be repeated.
    QRandomGenerator rng(24);
    // Keys are drawn only from names like those used in the records above; with free text the
    // random objects would hardly ever reach the code behind a key.
    const QStringList keys{"id",     "status", "mode", "kind",  "size",  "seconds", "host", "members", "winner", "request",
                           "liveId", "slot",   "team", "place", "frozen", "by",     "ready", "teams", "streamer", "nickname",
                           "layout", "guests", "user", "max",   "seats", "rev",     "coins", "cam", "mic", "tier"};
    // Among the usual values are some awkward ones: a grid number too large for an int, digits as
    // text, the empty text and a text that starts with combining marks.
    const QStringList words{"ACTIVE", "RESULT", "INVITED", "ACCEPTED", "TIE", "TEAMS", "SOLO", "TOGETHER", "GRID",
                            "GRID4",  "GRID99999999999", "TALK", "SIDE", "1", "0", "", "\u0301\u0301x", "off"};
    std::function<QJsonValue(int)> value = [&](int depth) -> QJsonValue {
        // Below depth 2 only the six plain kinds can be drawn, so the recursion ends: lists and
        // objects appear at depths 0 to 2, and at depth 3 there are only simple values.
        switch (rng.bounded(depth > 2 ? 6 : 9)) {
        case 0: return QJsonValue();
        case 1: return bool(rng.bounded(2));
        case 2: return double(rng.bounded(-3, 6));
        // The exponent goes up to 1099, past the 1024 where a double overflows, so besides small
        // fractions this gives huge numbers and infinities, which must not break a conversion to
        // an integer.
        case 3: return std::ldexp(rng.generateDouble() - 0.5, int(rng.bounded(0, 1100)));
        case 4: return words[rng.bounded(qsizetype(words.size()))];
        case 5: return QJsonValue(QJsonValue::Null);
        case 6:
        // Two of the nine draws end here, so objects are twice as frequent as lists; the rules
        // read mostly objects.
        case 7: {
            QJsonObject o;
            // Up to five keys are drawn; one that is drawn twice keeps its last value, so the
            // object may have fewer.
            for (int i = rng.bounded(6); i > 0; --i)
                o.insert(keys[rng.bounded(qsizetype(keys.size()))], value(depth + 1));
            return o;
        }
        default: {
            QJsonArray a;
            for (int i = rng.bounded(5); i > 0; --i)
                a.append(value(depth + 1));
            return a;
        }
        }
    };
    // Malformed guest records are reported on the debug console; thousands of them say nothing here.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (int round = 0; round < 20000; ++round) {
        const QJsonValue v = value(0);
        // A value that is not an object stands for "no record", so both forms of Map go through
        // the rules.
        const Map b = v.isObject() ? Map(v.toObject()) : Map();
        const QJsonValue other = value(1);
        // Drawn from the same words as the values in the records, so that an id sometimes matches
        // a live in the record; it may also be empty.
        const QString id = words[rng.bounded(qsizetype(words.size()))];
        Battle::battleAllMembers(b);
        Battle::battleOtherLiveIds(b, id);
        Battle::battleStreamerOf(b, id);
        Battle::battleCanManage(b, id);
        Battle::battleRequest(b, id);
        Battle::battleOutcome(b, id);
        Battle::battleWaitingNames(b, id);
        Battle::battleInvitedNames(b);
        Battle::battleTeamLine(b, id, other.isObject() ? Map(other.toObject()) : Map());
        // The sizes run from -2 to 5, so zero and negative counts are tried too.
        Battle::battleFormatName(v.toObject().value("kind").toString(), rng.bounded(-2, 6), rng.bounded(2));
        QList<LiveEventPtr> lines;
        // Without a second object the record is compared with itself, which is the case where
        // nothing has changed.
        Battle::battleFrozenLines(lines, b, other.isObject() ? Map(other.toObject()) : b, v.toObject(), id);
        Battle::battleResultLine(lines, b, id);
        QList<int> picks;
        // Up to four picks from -1 to 2, so there are sides that do not exist and more picks than
        // places.
        for (int i = rng.bounded(5); i > 0; --i)
            picks.append(int(rng.bounded(-1, 3)));
        Battle::battleInviteTeams(BattleFormat(int(rng.bounded(-1, 6)), rng.bounded(2) ? "TEAMS" : "SOLO"), picks);
        Battle::battleOthersGuests(v, other);
        // The stage's readings of the same records.
        for (const QJsonObject &m : Battle::battleOrder(b, id))
            Battle::battleColorOf(b, id, m);
        Battle::battleTeamScores(b);
        Battle::battleSideTop(b, id, rng.bounded(2));
        QList<qint64> scores;
        for (const QJsonObject &m : Battle::battleAllMembers(b))
            scores << Battle::_score(m);
        // The scores may all be zero or very large; a division of zero by zero or an overflow in a
        // sum would show up here as a share that is not finite.
        for (double share : Battle::battleShares(scores))
            ASSERT_TRUE(std::isfinite(share));
        // Only the guest records may throw. The battle calls above stand outside the try, so an
        // exception from one of them fails the test.
        try {
            if (const auto s = GuestsState::from(v)) {
                s->gridSize();
                s->shown();
                s->hasRoom();
                for (const GuestInfo &g : s->guests)
                    Guests::guestQualityText(g, s->talk());
                // Reading the other value may throw as well, and is caught the same way; when it
                // gives no record, this is the summary case without an earlier state.
                Guests::guestLines(GuestsState::from(other), *s, id);
                Guests::guestLayoutName(s->layout);
            }
        } catch (const std::invalid_argument &) {
            // A malformed record is refused; that is the rule, not a crash.
        }
    }
    // The handler applies to the whole process, so the old one is put back for the tests that run
    // after this one.
    qInstallMessageHandler(previous);
}
