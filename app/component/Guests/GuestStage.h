#pragma once
// The one stage choice of the room and the studio: which view a guests state asks for, what a guest's
// tile shows, and the grid or talk stage built from the screen's own tile builders.
#include "component/Guests/GuestViews.h"
#include "component/Guests/Guests.h"

#include <QSize>
#include <functional>
#include <optional>

namespace GuestStage {

enum class View { None, Battle, Grid, Talk, Side };

// A battle wins over every layout; "SIDE", or "SOLO" with guests, is the side column.
View viewOf(const std::optional<GuestsState> &guests, bool battle);

// "away" for someone away, "trouble" while reconnecting or while the feed is disturbed.
std::optional<QString> presenceOf(const GuestInfo &guest, bool feedTroubled);

// What the screen knows about a guest besides the record.
struct TileInputs
{
    QWidget *video = nullptr;  // already chosen by the screen (own camera or the feed's picture)
    bool own = false;          // the viewer's own tile: own mic, "Você", never waiting, no presence
    bool ownMic = false;
    bool feedTroubled = false;
    bool speaking = false;
    bool waitingShown = true;  // the studio and the room both mark a seat that is not yet "ACTIVE"
    std::optional<GiftPlus> plus;
    std::function<void()> onTap;
    bool battle = false;
    bool scoring = false;
    bool compact = false;
};
GuestTile::Params guestTile(const GuestInfo &guest, const TileInputs &in);

struct Inputs
{
    QSize screen;
    int talkHeightLimit = 0; // 0: no limit
    std::function<QWidget *()> hostTile;
    GuestGrid::TileOf tileOf;           // the large tile of a guest
    std::function<QWidget *()> emptyTile; // a free grid seat
    TalkStage::Params talk;
};

struct Piece
{
    QWidget *widget = nullptr;
    int height = 0;
};

// The grid or the talk stage of the guests state, with the height it takes; none for other layouts.
Piece build(const GuestsState &guests, const Inputs &in);

} // namespace GuestStage
