// The playable installation writer.
#include "support/app/playable_installation.h"

#include "support/events/event_file.h"
#include "support/formats/map_files.h"
#include "support/formats/party_files.h"

#include <vector>

namespace kestrin::test {

namespace {

using fixtures::EvtRecord;
using fixtures::SyntheticRegion;

constexpr std::uint8_t kPlayableNpc = 0x05;
constexpr std::uint8_t kPlayableSign = 0x04;
constexpr std::uint8_t kPlayableTeleport = 0x07;
constexpr std::uint8_t kPlayableExit = 0x12;
constexpr std::uint8_t kPlayableTakeOrGive = 0x0C;
constexpr std::uint8_t kPlayableGoldCode = 34;
constexpr std::uint8_t kPlayableWest = 3;
constexpr std::uint8_t kPlayableEast = 1;
constexpr std::uint8_t kPlayableSouth = 2;
constexpr std::uint8_t kPlayableAnyFacing = 4;
constexpr std::uint8_t kPlayableAutomaticCell = 0x10;
// NPC page mode 0 asks yes or no and goes on at its yes line on "yes".
constexpr std::uint8_t kPlayableQuestionMode = 0;
constexpr std::uint16_t kHitPoints = 20;
constexpr std::uint16_t kHeroAge = 20;
// Every hero wields the heaviest ordinary weapon (six four-sided dice) in
// both hands (frame 13), plain material, neither cursed nor broken: unarmed,
// a hit on the walker (half of it resisted) takes about one hit point, and
// no fight ends.
constexpr fixtures::ChrItem kPlayableWeapon{0, PlayableInstallation::kHeroWeapon, 0, 13};
// The town's wall no-pass threshold: wall kinds below it (open sides and the
// plain door, 4) are walked through. A threshold of 0 makes every side a wall.
constexpr std::uint8_t kPlayableWallNoPass = 5;
// An indoor cell's walls: one nibble a side, west in the low one.
constexpr std::uint16_t kPlayableWallKind = 8;
constexpr int kPlayableWestNibble = 0;
constexpr int kPlayableEastNibble = 8;

std::size_t playableCell(std::int32_t x, std::int32_t y) { return static_cast<std::size_t>(y * 16 + x); }

}  // namespace

PlayableInstallation::PlayableInstallation() {
    SyntheticRegion& region = session.region;
    // Only the walker north of the region's entry stays on the mainland's
    // reach; the others sit on the island, out of the start's way.
    region.regionMob.monsters = {{9, 14, 0, 0}, {15, 15, 0, 0}, {15, 2, 1, 0}};

    // The sign, the treasure and the question on three faces of the new game's start cell
    // in the town.
    const auto x = static_cast<std::uint8_t>(kEventX);
    const auto y = static_cast<std::uint8_t>(kEventY);
    std::vector<EvtRecord>& town = region.townEvents;
    town.push_back(fixtures::evtDisplay({x, y, kPlayableWest, 0}, kPlayableSign, kSignText));
    // The treasure: 75 gold, delivered when the event ends.
    town.push_back(fixtures::evtPairs({x, y, kPlayableSouth, 0}, kPlayableTakeOrGive,
                                      {{0, 0}, {kPlayableGoldCode, kTreasureGold}}));
    // The question: line 0 asks, "no" goes on at line 1 (a text, then the
    // end at line 2), "yes" jumps to line 3, the same gold. Its face is
    // portrait 4, whose face file the installed sprites carry: a face file
    // that is absent makes the page fail to draw.
    town.push_back(fixtures::evtNpc({x, y, kPlayableEast, 0}, 0, kQuestionText, 4, kPlayableQuestionMode, 3));
    town.push_back(fixtures::evtDisplay({x, y, kPlayableEast, 1}, kPlayableSign, kNoText));
    town.push_back(EvtRecord{x, y, kPlayableEast, 2, kPlayableExit, {}});
    town.push_back(fixtures::evtPairs({x, y, kPlayableEast, 3}, kPlayableTakeOrGive,
                                      {{0, 0}, {kPlayableGoldCode, kTreasureGold}}));
    // The town is walkable: the threshold is read from the camera's map, also
    // in the eastern quarter; the quarter has the same one. One wall stands
    // west of the town's cell (15, 4), three steps west of the start, seen
    // from both of its sides.
    region.townDat.difficulties[0] = kPlayableWallNoPass;
    region.townEastDat.difficulties[0] = kPlayableWallNoPass;
    region.townDat.walls[playableCell(kTownWallX, kTownWallY)] = static_cast<std::uint16_t>(kPlayableWallKind << kPlayableWestNibble);
    region.townDat.walls[playableCell(kTownWallX - 1, kTownWallY)] =
        static_cast<std::uint16_t>(kPlayableWallKind << kPlayableEastNibble);

    // The entrance to the town, taken on entering its cell.
    region.regionEvents.push_back(fixtures::evtTeleport(
        {static_cast<std::uint8_t>(kEntranceX), static_cast<std::uint8_t>(kEntranceY), kPlayableAnyFacing, 0},
        kPlayableTeleport, static_cast<std::uint8_t>(kFirstMap.number), static_cast<std::int8_t>(kStartX),
        static_cast<std::int8_t>(kStartY)));
    region.regionDat.cellFlags[playableCell(kEntranceX, kEntranceY)] = kPlayableAutomaticCell;
    region.regionDat.neighbours[2] = kSouthMap.number;

    region.party.gold = kStartGold;
    // The six members stand up, with hit points and plain abilities. They are
    // twenty years old: a hero born in year 0 is centuries old by the new
    // game's year, and age takes all of his Speed, so he would never get a
    // turn in a fight.
    const std::uint16_t year = region.party.timeContext[2];
    for (std::size_t member = 0; member < 6; ++member) {
        fixtures::ChrRecord& hero = region.roster.records[member];
        hero.mightPermanent = hero.endurancePermanent = hero.speedPermanent = hero.accuracyPermanent = 15;
        hero.intellectPermanent = hero.personalityPermanent = hero.luckPermanent = 12;
        hero.currentHp = kHitPoints;
        hero.birthYear = static_cast<std::uint16_t>(year - kHeroAge);
        hero.packs[0][0] = kPlayableWeapon;
    }

    // The outdoor map south of the region, with the region as its north
    // neighbour.
    fixtures::NewGameMap south;
    south.side = 0;
    south.number = kSouthMap.number;
    south.dat.mapId = kSouthMap.number;
    south.dat.flags2 = fixtures::DatFile::kOutdoor;
    south.dat.surfaceTypes[0] = 1;
    south.dat.neighbours[0] = kRegionMap.number;
    south.mob = fixtures::MobFile{};
    south.hed = fixtures::HedFile{};
    south.name = "South Fields";
    session.baseGame.maps.push_back(south);
}

VornCamera PlayableInstallation::startCamera() {
    return VornCamera(kFirstMap, kStartX, kStartY, VornDirection::West);
}

}  // namespace kestrin::test
