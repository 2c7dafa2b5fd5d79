#pragma once
// Reading a battle map: who is in it, who asked for a start, frozen lives and the outcome line.
#include "component/Guests/Guests.h"
#include "component/LiveParts/LiveEvent.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace Battle {

using Map = std::optional<QJsonObject>;

bool battleScoring(const Map &battle);
// "mine", "accepted", "theirs", or none without a request.
std::optional<QString> battleRequest(const Map &battle, const QString &liveId);
QStringList battleOtherLiveIds(const Map &battle, const QString &liveId);
QList<QJsonObject> battleAllMembers(const Map &battle);
std::optional<QJsonObject> battleMe(const Map &battle, const QString &liveId);
QJsonObject battleStreamerOf(const Map &battle, const QString &liveId);
bool battleIsHost(const Map &battle, const QString &liveId);
QStringList battleWaitingNames(const Map &battle, const QString &liveId);
QStringList battleInvitedNames(const Map &battle);
// Malformed entries are skipped.
QMap<QString, GuestsState> battleOthersGuests(const QJsonValue &othersGuests, const QJsonValue &otherGuests);
void battleFrozenLines(QList<LiveEventPtr> &lines, const Map &oldBattle, const Map &newBattle,
                       const QJsonObject &payload, const QString &liveId);
void battleResultLine(QList<LiveEventPtr> &lines, const Map &battle, const QString &liveId);

} // namespace Battle
