// A playable installation: the session installation laid out so that a
// script can play the start of a new game end to end. The new game's party
// starts where the original start does, in the start town (map 28, indoor,
// with its eastern quarter map 29 as east neighbour) at (18, 4) facing west.
// On that start cell:
//
//   - facing west: a sign ("SignText" of the map's text 20);
//   - facing south: a treasure of 75 gold, delivered when the event ends;
//   - facing east: a question (an NPC page asking yes or no); "no" shows
//     text 22 and ends, "yes" gives the same 75 gold.
//
// The town is walked as one 32 by 32 logical map: the start cell lies in the
// eastern quarter (map 29's cell (2, 4)), two steps west reach the town's own
// cells, and a wall on the west side of (15, 4) stops the third; every other
// side is open (the town's wall no-pass threshold is 5, so the open kind 0
// is walked through).
//
// On the outdoor map 23 (the journey region): an entrance at (6, 5), taken on
// entering the cell, to the town's start cell; the smith's shop at (3, 5) as
// the region has it; the map's south neighbour, the outdoor map 24; and a
// walker at (9, 14), the only monster on the mainland, which the region's
// entry (9, 11) meets when the party turns north and walks two cells, so a
// fight starts from there. The six heroes each wield the heaviest ordinary
// weapon (id 34) in both hands, so a fight with the walker ends.
//
// Songs for the FM music device are in both archives, as the session
// installation has them (the Ogg CD tracks belong to a disc image
// installation, which this plain folder is not). Tests change fields of
// `session` before `write`.
#pragma once

#include <cstdint>
#include <filesystem>

#include "data/game_installation.h"
#include "model/world_identity.h"
#include "support/app/session_installation.h"

namespace kestrin::test {

struct PlayableInstallation {
    static constexpr VornMapIdentity kFirstMap{VornSide::Hollin, 28};
    static constexpr VornMapIdentity kRegionMap{VornSide::Hollin, 23};
    static constexpr VornMapIdentity kSouthMap{VornSide::Hollin, 24};
    static constexpr std::int32_t kStartX = 18;
    static constexpr std::int32_t kStartY = 4;
    // The start cell carries the sign, the treasure and the question.
    static constexpr std::int32_t kEventX = kStartX;
    static constexpr std::int32_t kEventY = kStartY;
    static constexpr std::uint8_t kSignText = 20;
    static constexpr std::uint8_t kQuestionText = 21;
    static constexpr std::uint8_t kNoText = 22;
    static constexpr std::uint32_t kTreasureGold = 75;
    // The region's entrance cell; it leads to the start cell.
    static constexpr std::int32_t kEntranceX = 6;
    static constexpr std::int32_t kEntranceY = 5;
    // The town's one wall stands on the west side of this cell (of the
    // town's own quarter), three steps west of the start.
    static constexpr std::int32_t kTownWallX = 15;
    static constexpr std::int32_t kTownWallY = 4;
    // The ordinary weapon every hero wields in both hands.
    static constexpr std::uint8_t kHeroWeapon = 34;
    // The party's gold in the new game.
    static constexpr std::uint32_t kStartGold = 200;

    PlayableInstallation();

    // The start camera of the new game.
    static VornCamera startCamera();

    SessionInstallation session;

    GameInstallation write(const std::filesystem::path& folder) const { return session.write(folder); }
};

}  // namespace kestrin::test
