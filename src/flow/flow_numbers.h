// Numbers of the original game that several flow files name: spells the
// actions single out, the travel spells, target kinds, roster and pack
// limits, timings and modes. One definition, so that the files agree.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "model/spell_rules.h"
#include "model/world_identity.h"

namespace kestrin::flow_numbers {

inline constexpr VornLearnedSpell kAwaken = 1;
inline constexpr std::uint64_t kBarrierIndoorMinutes = 1;
inline constexpr std::uint64_t kBarrierOutdoorMinutes = 10;
inline constexpr VornLearnedSpell kBeacon = 44;
inline constexpr std::uint32_t kCaptureJourneyMode = 3;  // the program mode of a journey
inline constexpr VornLearnedSpell kDetectMonsters = 15;
inline constexpr VornLearnedSpell kElementProtection = 55;
inline constexpr std::uint32_t kHitMarkFrames = 3;  // a portrait hit mark stays three frames
inline constexpr VornLearnedSpell kIdentifyMonster = 34;
inline constexpr std::uint32_t kItemTarget = 6;  // a spell aimed at an item
inline constexpr VornLearnedSpell kJump = 40;
inline constexpr std::uint8_t kLastRosterId = 29;  // the roster holds ids 0 to 29
inline constexpr std::uint64_t kLastSlot = 8;  // the last slot of a pack
inline constexpr VornLearnedSpell kLight = 42;
inline constexpr std::uint8_t kMiscellaneous = 3;  // the miscellaneous pack
inline constexpr VornLearnedSpell kPowerCure = 52;
inline constexpr std::int32_t kProjectileLastFrame = 3;
inline constexpr std::uint64_t kRevisionMax = std::numeric_limits<std::uint64_t>::max();
inline constexpr VornLearnedSpell kShelter = 66;
inline constexpr std::uint32_t kShotTarget = 3;  // a spell that flies as a shot
inline constexpr std::uint32_t kSmithBuyPrepared = 1;  // the Smith purchase stages
inline constexpr std::uint32_t kSmithBuyShort = 5;
inline constexpr VornLearnedSpell kSpreadShot = 51;
inline constexpr std::uint32_t kStepEffect = 7;  // the step sound (a walk alternates 7 and 8)
inline constexpr std::int32_t kTerrainFlag = 118;  // the Umbrane flag the terrain checks read
inline constexpr std::uint32_t kTerrainFlagSide = static_cast<std::uint32_t>(VornSide::Umbrane);
inline constexpr VornLearnedSpell kTownPortal = 71;
inline constexpr std::array<VornLearnedSpell, 6> kTravelSpells{21, 44, 66, 69, 70, 71};

// Town Portal, Beacon, the Shelters and the other spells that move the party.
inline bool travelSpell(VornLearnedSpell spell) {
    return std::find(kTravelSpells.begin(), kTravelSpells.end(), spell) != kTravelSpells.end();
}

}  // namespace kestrin::flow_numbers
