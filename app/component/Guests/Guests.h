#pragma once
// The guests on a live's stage as the service reports them, and the chat lines about who came and went.
#include "util/LiveQuality.h"
#include "util/ZomlyTheme.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class GuestInfo
{
public:
    GuestInfo() = default;
    // Reads one guest map; throws std::invalid_argument when "user" is not a map or "rev"/"coins" not a
    // number.
    explicit GuestInfo(const QJsonObject &map);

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

    static GuestInfo fromMap(const QJsonObject &map) { return GuestInfo(map); }

    QString id() const;
    QString nickname() const;
    bool active() const { return status == u"ACTIVE"; }
    bool showsVideo() const { return active() && cam && tier != u"off" && !away; }
};

class GuestsState
{
public:
    GuestsState() = default;
    // Reads a guest record; throws std::invalid_argument for a malformed one ("host" not a map, "guests"
    // not a list, "max"/"seats" not numbers, a malformed guest). Absent keys take their defaults.
    explicit GuestsState(const QJsonObject &record);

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

    // The largest grid the stage draws.
    static constexpr int kMaxGrid = 9;

    static GuestsState fromMap(const QJsonObject &map) { return GuestsState(map); }
    // None unless the value is a map; throws like fromMap for a malformed one.
    static std::optional<GuestsState> from(const QJsonValue &value);

    const GuestInfo *of(const QString &userId) const;
    GuestInfo *of(const QString &userId);

    bool talk() const { return layout == u"TALK"; }
    bool grid() const { return layout.startsWith(u"GRID"); }
    bool side() const { return layout == u"SIDE" || (layout == u"SOLO" && !guests.isEmpty()); }
    bool fullScreenHost() const { return !talk() && !grid(); }
    // The cells of a grid layout: 0 outside one; the number after "GRID" when it is a decimal integer of
    // at most 9 (the largest grid drawn), else 4.
    int gridSize() const;
    // The guests drawn on the stage: in a grid the first gridSize() - 1, else all of them.
    QList<GuestInfo> shown() const;
    // Whether another guest may come on stage: always in "SOLO", else while below `max`.
    bool hasRoom() const { return layout == u"SOLO" || guests.size() < max; }
};

namespace Guests {

// Chat texts about the stage: who joined or left since `previous` (same live), else one line naming
// everybody on it; the own user and guests without a nickname are left out.
QStringList guestLines(const std::optional<GuestsState> &previous, const GuestsState &now, const QString &ownId);

// "a", "a e b", "a, b e c", more than 5: the first 5 and "+N".
QString joinNames(const QStringList &names);

// How a guest's media reads on screen: "Com vídeo", "Só áudio", "Ligando a câmera...", ...
QString guestQualityText(const GuestInfo &guest, bool talk);
// The name and icon of a layout code; an unknown code reads as "SOLO".
QString guestLayoutName(const QString &code);
Icon guestLayoutIcon(const QString &code);

} // namespace Guests
