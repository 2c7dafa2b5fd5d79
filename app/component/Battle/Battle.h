#pragma once
// Reading a battle record: who is in it, who may steer it, who asked for a start, the outcome, the names
// of the formats and sides, the chat lines of results and freezes, and the sides of a new invitation.
// Everything here is a pure function of a record and the own live's id (ids compared as text), except
// the two line writers, which append to the caller's chat list.
#include "component/Guests/Guests.h"
#include "component/LiveParts/LiveEvent.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// A battle's shape: how many lives (2 to 4) and whether each is for itself ("SOLO") or in two teams
// ("TEAMS"). The default is 1 against 1.
class BattleFormat
{
public:
    BattleFormat() = default;
    BattleFormat(int size, QString kind) : m_size(size), m_kind(std::move(kind)) {}

    int size() const { return m_size; }
    const QString &kind() const { return m_kind; }
    bool teams() const { return m_kind == u"TEAMS"; }

    friend bool operator==(const BattleFormat &a, const BattleFormat &b)
    {
        return a.m_size == b.m_size && a.m_kind == b.m_kind;
    }

private:
    int m_size = 2;
    QString m_kind = QStringLiteral("SOLO");
};

inline size_t qHash(const BattleFormat &f, size_t seed = 0) { return qHashMulti(seed, f.size(), f.kind()); }

namespace Battle {

using Map = std::optional<QJsonObject>;

// The value as a map when it is one, else an empty map.
QJsonObject _map(const QJsonValue &value);

// A record from the service cut to what a battle can hold before anything reads it: a battle has at most
// four lives (with the entries of invitations that ended, sixteen), two teams and a few top gifters a live;
// longer lists would be walked pair by pair on every change.
inline constexpr int kMaxEntries = 16;
inline constexpr int kMaxTeams = 4;
inline constexpr int kMaxTop = 10;
Map bounded(const Map &battle);

// Every member entry, in order (elements that are not maps skipped).
QList<QJsonObject> battleAllMembers(const Map &battle);
// The members whose status is "ACCEPTED".
QList<QJsonObject> battleMembers(const Map &battle);
QStringList battleOtherLiveIds(const Map &battle, const QString &liveId);
std::optional<QJsonObject> battleMe(const Map &battle, const QString &liveId);
QJsonObject battleStreamerOf(const Map &battle, const QString &liveId);
bool battleIsHost(const Map &battle, const QString &liveId);
// Whether this live may end the battle or take its result off the screen: any live of a battle of two;
// in a larger one the host, or anyone once the host has left.
bool battleCanManage(const Map &battle, const QString &liveId);
// The status test: the score runs ("ACTIVE") or the result shows ("RESULT").
bool battleScoring(const Map &battle);
// "mine", "accepted", "theirs", or none without a request.
std::optional<QString> battleRequest(const Map &battle, const QString &liveId);
// "win", "lose", "tie", or none while there is no result for that member.
std::optional<QString> _outcomeOf(const Map &battle, const QJsonObject &member);
std::optional<QString> battleOutcome(const Map &battle, const QString &liveId);
QStringList battleWaitingNames(const Map &battle, const QString &liveId);
QStringList battleInvitedNames(const Map &battle);

// "1 contra 1", "Cada um por si (3)", "2 contra 1", "2 contra 2", "Live juntos", ...
QString battleFormatName(const QString &kind, qint64 size, bool together = false);
// "Você sozinho contra ..." or "Seu time: ... · contra ...", by the teams map (live id -> team) when
// given, else by the members' own "team"; none without opponents or without an own entry.
std::optional<QString> battleTeamLine(const Map &battle, const QString &liveId, const Map &teams);
// The side (0 with the inviter, 1 against) of every invited seat: the picks first, then the seats the
// service draws; none when the picks do not fit the format.
std::optional<QList<int>> battleInviteTeams(const BattleFormat &format, const QList<int> &pickTeams);

// Malformed entries are skipped.
QMap<QString, GuestsState> battleOthersGuests(const QJsonValue &othersGuests, const QJsonValue &otherGuests);
void battleFrozenLines(QList<LiveEventPtr> &lines, const Map &oldBattle, const Map &newBattle,
                       const QJsonObject &payload, const QString &liveId);
void battleResultLine(QList<LiveEventPtr> &lines, const Map &battle, const QString &liveId);

} // namespace Battle
