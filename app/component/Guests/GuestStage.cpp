/*
 * Decides how a live's guests are laid out and turns a guest record, plus what the screen knows
 * about it, into tile parameters. viewOf names the layout; build makes a widget just for the grid
 * and the talk stage and gives back an empty piece for other layouts. Nothing is kept between
 * calls, so an answer depends on the arguments alone.
 */
#include "component/Guests/GuestStage.h"

#include "util/I18n.h"

namespace {
const QColor kBattleRed(0xFF, 0x2D, 0x55);
}

// The order of the tests is the priority: a battle is shown even without a guests state, then grid
// beats talk and talk beats side.
GuestStage::View GuestStage::viewOf(const std::optional<GuestsState> &guests, bool battle)
{
    if (battle)
        return View::Battle;
    if (!guests)
        return View::None;
    if (guests->grid())
        return View::Grid;
    if (guests->talk())
        return View::Talk;
    if (guests->side())
        return View::Side;
    return View::None;
}

std::optional<QString> GuestStage::presenceOf(const GuestInfo &guest, bool feedTroubled)
{
    // Away is tested first, so a guest who is both away and reconnecting counts as away.
    if (guest.away)
        return QStringLiteral("away");
    if (guest.reconnecting || feedTroubled)
        return QStringLiteral("trouble");
    return std::nullopt;
}

GuestTile::Params GuestStage::guestTile(const GuestInfo &guest, const TileInputs &in)
{
    GuestTile::Params p;
    p.user = guest.user;
    p.video = in.video;
    if (in.own) {
        p.mic = in.ownMic;
        p.label = I18n::t(QStringLiteral("Você"));
    } else {
        p.mic = guest.mic;
        p.notice = presenceOf(guest, in.feedTroubled);
        p.waiting = in.waitingShown && !guest.active();
    }
    if (!in.battle)
        p.coins = guest.coins;
    p.compact = in.compact;
    if (in.plus && in.plus->coins > 0)
        p.badge = in.plus;
    p.onTap = in.onTap;
    if (in.scoring && !in.compact)
        p.bottomLine = kBattleRed;
    p.speaking = in.speaking;
    if (in.compact)
        p.radius = in.battle ? 8 : 12;
    p.outline = in.battle && in.compact;
    return p;
}

GuestStage::Piece GuestStage::build(const GuestsState &guests, const Inputs &in)
{
    Piece out;
    if (guests.grid()) {
        auto *grid = new GuestGrid(guests, in.hostTile ? in.hostTile() : nullptr, in.tileOf, in.emptyTile);
        out.widget = grid;
        // Uses the seat count the grid settled on, not the record's raw size, so the height
        // matches the cells.
        out.height = GuestGrid::heightFor(grid->places(), in.screen.width(), in.screen.height());
    } else if (guests.talk()) {
        auto *talk = new TalkStage(guests, in.talk);
        int h = talk->heightFor(in.screen.width());
        if (in.talkHeightLimit > 0)
            h = std::min(h, in.talkHeightLimit);
        out.widget = talk;
        out.height = h;
    }
    return out;
}
