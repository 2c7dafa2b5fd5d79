#pragma once
// The guests on a live's stage as the service reports them, and the chat lines about who came and went.
#include "util/LiveQuality.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class GuestInfo
{
public:
    QJsonObject user;
    QString status;
    bool mic = false;
    bool cam = false;
    bool ownCam = true;
    bool hostMic = true;
    bool hostCam = true;
    bool limited = false;
    QString tier = QStringLiteral("off");
    qint64 rev = 0;
    bool away = false;
    bool reconnecting = false;
    qint64 coins = 0;

    // Throws std::invalid_argument when "user" is not a map or "rev"/"coins" not a number.
    static GuestInfo fromMap(const QJsonObject &map);

    QString id() const;
    QString nickname() const;
    bool active() const { return status == u"ACTIVE"; }
    bool showsVideo() const { return active() && cam && tier != u"off" && !away; }
};

class GuestsState
{
public:
    QString liveId;
    QString layout = QStringLiteral("SOLO");
    QString hostTier = QStringLiteral("full");
    bool hostMicOn = true;
    bool hostCamOn = true;
    bool hostAway = false;
    bool hostReconnecting = false;
    qint64 hostCoins = 0;
    QList<GuestInfo> guests;
    KbpsMap kbps;
    qint64 max = 0;
    qint64 seats = 8;

    // Throws std::invalid_argument for a malformed record ("host" not a map, "guests" not a list,
    // "max"/"seats" not numbers, a malformed guest).
    static GuestsState fromMap(const QJsonObject &map);
    // None unless the value is a map; throws like fromMap for a malformed one.
    static std::optional<GuestsState> from(const QJsonValue &value);

    const GuestInfo *of(const QString &userId) const;
    GuestInfo *of(const QString &userId);

    bool talk() const { return layout == u"TALK"; }
    bool grid() const { return layout.startsWith(u"GRID"); }
    bool side() const { return layout == u"SIDE" || (layout == u"SOLO" && !guests.isEmpty()); }
    bool fullScreenHost() const { return !talk() && !grid(); }
};

namespace Guests {

// Chat texts about the stage: who joined or left since `previous` (same live), else one line naming
// everybody on it; the own user and guests without a nickname are left out.
QStringList guestLines(const std::optional<GuestsState> &previous, const GuestsState &now, const QString &ownId);

// "a", "a e b", "a, b e c", more than 5: the first 5 and "+N".
QString joinNames(const QStringList &names);

} // namespace Guests
