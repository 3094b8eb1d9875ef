// The playable installation writer.
#include "support/playable/playable_installation.h"

#include "support/audio/engine_data.h"
#include "support/events/event_file.h"
#include "support/formats/map_files.h"
#include "support/formats/party_files.h"
#include "support/playable/playable_art.h"
#include "support/playable/playable_extras.h"
#include "support/playable/playable_texts.h"

#include <array>
#include <optional>
#include <utility>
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
constexpr std::uint8_t kPlayableSpawn = 0x10;
// Goes on at its line when the map's monster of the given placement is not
// on the map (a beaten one stands off it).
constexpr std::uint8_t kPlayableIfMonsterGone = 0x2A;
constexpr std::uint8_t kPlayableGoldCode = 34;
constexpr std::uint8_t kPlayableWest = 3;
constexpr std::uint8_t kPlayableEast = 1;
constexpr std::uint8_t kPlayableSouth = 2;
constexpr std::uint8_t kPlayableNorth = 0;
constexpr std::uint8_t kPlayableCdSpeech = 0x3C;
constexpr std::uint8_t kPlayableTownService = 0x11;
constexpr std::uint8_t kPlayableSmithService = 1;
constexpr std::uint8_t kPlayableTrainingService = 5;
// A condition that jumps when the probed value equals the operand; a game
// flag probes as its own number when set.
constexpr std::uint8_t kPlayableIfEqual = 0x09;
constexpr std::uint8_t kPlayableFlagCode = 20;
// Two seconds of 44,100 Hz audio: the cue's second and as much again.
constexpr std::uint64_t kPlayableTrackFrames = 2 * 44100;
constexpr std::uint8_t kPlayableAnyFacing = 4;
constexpr std::uint8_t kPlayableAutomaticCell = 0x10;
// The town's logical x of the eastern quarter's first column.
constexpr std::int32_t kPlayableQuarterWidth = 16;
// NPC page mode 0 asks yes or no and goes on at its yes line on "yes";
// mode 1 shows the page until the player moves on.
constexpr std::uint8_t kPlayableQuestionMode = 0;
constexpr std::uint8_t kPlayableAcknowledgedMode = 1;
// A hero's full hit points by the rules: a level-1 Knight (10 a level) with
// Endurance 15 (+2), so the sheet reads "12 of 12" and the gem shows full.
constexpr std::uint16_t kHitPoints = 12;
constexpr std::uint16_t kHeroAge = 20;
// The skill that marks the cells the party stands on as seen.
constexpr std::size_t kPlayableMappingSkill = 4;
// Every hero wields the heaviest ordinary weapon (six four-sided dice) in
// both hands (frame 13), plain material, neither cursed nor broken: unarmed,
// a hit on the walker (half of it resisted) takes about one hit point, and
// no fight ends.
constexpr fixtures::ChrItem kPlayableWeapon{0, PlayableInstallation::kHeroWeapon, 0, 13};
// The town's wall no-pass threshold: wall kinds below it (the open kind 0
// among them) are walked through; the door kind 4 and the wall kind 8 stop a
// step. A threshold of 0 would make every side a wall.
constexpr std::uint8_t kPlayableWallNoPass = 4;
// An indoor cell's walls: one nibble a side, west in the low one.
constexpr std::uint16_t kPlayableWallKind = 8;
// A town door: drawn as a door in the view; Space before it runs its face's
// event, as no lock is tried on this kind.
constexpr std::uint16_t kPlayableDoorKind = 4;
constexpr int kPlayableWestNibble = 0;
constexpr int kPlayableEastNibble = 8;

std::size_t playableCell(std::int32_t x, std::int32_t y) { return static_cast<std::size_t>(y * 16 + x); }

// A face's gold, paid once: from the key's line on, the gold, then `flag`
// set, then the end. The face's first line tests the flag (`playableIfPaid`).
void playablePay(std::vector<EvtRecord>& events, fixtures::EvtKey key, std::uint8_t flag) {
    events.push_back(fixtures::evtPairs(key, kPlayableTakeOrGive,
                                        {{0, 0}, {kPlayableGoldCode, PlayableInstallation::kTreasureGold}}));
    ++key.line;
    events.push_back(fixtures::evtPairs(key, kPlayableTakeOrGive, {{0, 0}, {kPlayableFlagCode, flag}}));
    ++key.line;
    events.push_back(EvtRecord{key.x, key.y, key.direction, key.line, kPlayableExit, {}});
}

// Goes on at `paidLine` when `flag` is set.
EvtRecord playableIfPaid(fixtures::EvtKey key, std::uint8_t flag, std::uint8_t paidLine) {
    return fixtures::evtCondition(key, kPlayableIfEqual, kPlayableFlagCode, flag, paidLine);
}

// Old Maren's question, whose "yes" pays her purse once, on face `direction`
// of the start cell: line 0 goes on at her farewell once `flag` is set;
// `lead`, when given, stands at line 1 (before the question); the question
// follows, "no" shows a text and ends, "yes" has her say what she gives (a
// page of hers to acknowledge), then pays.
void playablePurseQuestion(std::vector<EvtRecord>& town, std::uint8_t direction, std::uint8_t question,
                           std::uint8_t flag, std::optional<EvtRecord> lead) {
    const auto x = static_cast<std::uint8_t>(PlayableInstallation::kEventX);
    const auto y = static_cast<std::uint8_t>(PlayableInstallation::kEventY);
    const std::uint8_t asks = lead ? 2 : 1;
    const auto at = [&](int after) { return fixtures::EvtKey{x, y, direction, static_cast<std::uint8_t>(asks + after)}; };
    town.push_back(playableIfPaid({x, y, direction, 0}, flag, at(7).line));
    if (lead) town.push_back(*lead);
    town.push_back(fixtures::evtNpc(at(0), PlayableInstallation::kMarenName, question, PlayableInstallation::kMarenFace,
                                    kPlayableQuestionMode, at(3).line));
    town.push_back(fixtures::evtDisplay(at(1), kPlayableSign, PlayableInstallation::kNoText));
    town.push_back(EvtRecord{x, y, direction, at(2).line, kPlayableExit, {}});
    town.push_back(fixtures::evtNpc(at(3), PlayableInstallation::kMarenName, PlayableInstallation::kGivenText,
                                    PlayableInstallation::kMarenFace, kPlayableAcknowledgedMode, 0));
    playablePay(town, at(4), flag);
    town.push_back(fixtures::evtDisplay(at(7), kPlayableSign, PlayableInstallation::kPaidText));
}

// The region's land. Its surface slot 0 is never drawn (the view shows the
// sea behind it there), so the land takes slots of its own: grass, and a
// road from the entry north to the walker and south and west to the
// entrance and on to the road's end, with a spur to the sign. The sea
// columns 13 and 14 stay, the island beyond them is grass too, mountains
// and a few trees stand off the road, and a Run succeeds about half the
// time.
constexpr std::uint8_t kPlayableGrassSlot = 3;
constexpr std::uint8_t kPlayableRoadSlot = 4;
constexpr std::uint8_t kPlayableGrassType = 2;
constexpr std::uint8_t kPlayableRoadType = 7;
constexpr std::uint8_t kPlayableMountainSlot = fixtures::SyntheticRegion::kMountain;
constexpr std::uint8_t kPlayableMountainKind = 1;
// Terrain slot 2 neither stops a step nor a shot.
constexpr std::uint8_t kPlayableTreeSlot = 2;
constexpr std::uint8_t kPlayableTreeKind = 2;
constexpr std::uint8_t kPlayableRunThreshold = 50;

std::uint16_t playableLand(std::uint8_t surfaceSlot, std::uint8_t terrainSlot = 0) {
    return static_cast<std::uint16_t>(surfaceSlot | terrainSlot << 4);
}

void playableRegionLand(fixtures::DatFile& dat) {
    dat.surfaceTypes[kPlayableGrassSlot] = kPlayableGrassType;
    dat.surfaceTypes[kPlayableRoadSlot] = kPlayableRoadType;
    dat.wallTypes[kPlayableMountainSlot] = kPlayableMountainKind;
    dat.wallTypes[kPlayableTreeSlot] = kPlayableTreeKind;
    for (std::int32_t y = 0; y < 16; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
            std::uint16_t& cell = dat.walls[playableCell(x, y)];
            // Slot 0 is the unpainted mainland; the sea columns keep theirs.
            if ((cell & 15) == 0) cell = static_cast<std::uint16_t>(cell | kPlayableGrassSlot);
        }
    }
    const auto road = [&dat](std::int32_t x, std::int32_t y) {
        dat.walls[playableCell(x, y)] = playableLand(kPlayableRoadSlot);
    };
    for (std::int32_t y = PlayableInstallation::kEntranceY; y <= 14; ++y) road(9, y);
    for (std::int32_t x = 3; x < 9; ++x) road(x, PlayableInstallation::kEntranceY);
    for (std::int32_t x = 5; x < 9; ++x) road(x, 9);
    constexpr std::array<std::array<std::int32_t, 2>, 9> kTrees{
        {{1, 13}, {2, 14}, {4, 14}, {6, 12}, {1, 8}, {2, 2}, {11, 2}, {12, 4}, {6, 1}}};
    for (const auto& [x, y] : kTrees) dat.walls[playableCell(x, y)] = playableLand(kPlayableGrassSlot, kPlayableTreeSlot);
    dat.difficulties[7] = kPlayableRunThreshold;
}

}  // namespace

PlayableInstallation::PlayableInstallation() : cdTracks{OggVorbisStream{kPlayableTrackFrames}} {
    // Legible letters and recognisable pictures in place of the plain
    // fixture blocks, in both archives.
    std::vector<unsigned> images;
    for (const fixtures::MonRecord& record : session.region.monsters) images.push_back(record.image);
    for (const fixtures::MonRecord& record : session.umbraneMonsters) images.push_back(record.image);
    const std::vector<CcMember> art = playableArtMembers(images);
    session.extraVorn.insert(session.extraVorn.end(), art.begin(), art.end());
    session.extraUmbr.insert(session.extraUmbr.end(), art.begin(), art.end());
    // The intro the program plays at launch, with its captions where it
    // reads them: without them every launch reports the intro unavailable.
    addIntroArt(session.cfg, session.extraIntro, session.extraUmbr);
    // The first side's intro, which the title's Other menu offers because
    // the first side's archive is installed.
    addHollinIntroArt(session.cfg, session.extraVorn);
    // The smith's pictures, among them one the plain installation lacks.
    std::vector<CcMember> smithy;
    addServiceArt(smithy);
    addReplacingMembers(session.extraVorn, smithy);
    addReplacingMembers(session.extraUmbr, smithy);

    SyntheticRegion& region = session.region;
    // Only the walker north of the region's entry stays on the mainland's
    // reach; the others sit on the island, out of the start's way.
    region.regionMob.monsters = {{9, 14, 0, 0}, {15, 15, 0, 0}, {15, 2, 1, 0}};
    // The town's monster, which the ambush raises, is a thief of its lanes.
    region.monsters[fixtures::SyntheticRegion::kPlain].name = "Cutpurse";
    playableRegionLand(region.regionDat);

    // The sign, the treasure and the question on three faces of the new game's start cell
    // in the town.
    const auto x = static_cast<std::uint8_t>(kEventX);
    const auto y = static_cast<std::uint8_t>(kEventY);
    std::vector<EvtRecord>& town = region.townEvents;
    town.push_back(fixtures::evtDisplay({x, y, kPlayableWest, 0}, kPlayableSign, kSignText));
    // The treasure: the chest is opened with a text that tells what it
    // holds (line 1), then its 75 gold, delivered when the event ends, once
    // (lines 2 to 4); once paid, line 0 goes on at line 5, which tells that
    // it is empty.
    town.push_back(playableIfPaid({x, y, kPlayableSouth, 0}, kTreasureFlag, 5));
    town.push_back(fixtures::evtDisplay({x, y, kPlayableSouth, 1}, kPlayableSign, kTreasureText));
    playablePay(town, {x, y, kPlayableSouth, 2}, kTreasureFlag);
    town.push_back(fixtures::evtDisplay({x, y, kPlayableSouth, 5}, kPlayableSign, kEmptyTreasureText));
    // Old Maren's question: line 1 asks, "no" goes on at line 2 (a text, then
    // the end at line 3), "yes" jumps to line 4, her page that gives the
    // gold, then the gold, once; once paid, line 0 goes on at line 8, her
    // farewell. Her face is portrait 4, whose face file the installed
    // sprites carry: a face file that is absent makes the page fail to draw.
    playablePurseQuestion(town, kPlayableEast, kQuestionText, kQuestionFlag, std::nullopt);
    // The town is walkable: the threshold is read from the camera's map, also
    // in the eastern quarter; the quarter has the same one. One wall stands
    // west of the town's cell (15, 4), three steps west of the start, seen
    // from both of its sides.
    region.townDat.difficulties[0] = kPlayableWallNoPass;
    region.townEastDat.difficulties[0] = kPlayableWallNoPass;
    region.townDat.walls[playableCell(kTownWallX, kTownWallY)] =
        static_cast<std::uint16_t>(kPlayableWallKind << kPlayableWestNibble);
    region.townDat.walls[playableCell(kTownWallX - 1, kTownWallY)] =
        static_cast<std::uint16_t>(kPlayableWallKind << kPlayableEastNibble);
    // That wall is the town's gate: Space before it has the gate warden ask
    // whether to go out (an NPC page, as on the start cell, with the
    // warden's own name and face); "yes" goes on at line 2, which leads to
    // the region's entry, "no" ends at line 1.
    const auto gateX = static_cast<std::uint8_t>(kTownWallX);
    const auto gateY = static_cast<std::uint8_t>(kTownWallY);
    town.push_back(fixtures::evtNpc({gateX, gateY, kPlayableWest, 0}, kWardenName, kGateText, kWardenFace,
                                    kPlayableQuestionMode, 2));
    town.push_back(EvtRecord{gateX, gateY, kPlayableWest, 1, kPlayableExit, {}});
    town.push_back(fixtures::evtTeleport({gateX, gateY, kPlayableWest, 2}, kPlayableTeleport,
                                         static_cast<std::uint8_t>(kRegionMap.number),
                                         static_cast<std::int8_t>(kGateArrivalX),
                                         static_cast<std::int8_t>(kGateArrivalY)));

    // The ambush north of the start: entering the cell spawns the town's
    // placement kAmbushPlacement on the cell ahead, face to face with the
    // party; the monsters' next round starts the fight. The cell's event runs
    // whenever the party enters or turns on it, when the control panel
    // closes over it and when a game saved there is loaded, so it guards
    // itself as a game's own ambush does: line 0 tests the map's monster and
    // ends the event once it is beaten (it then stands off the map), so a
    // won ambush stays won; until then every run raises it again. The cell's
    // flags sit in the quarter that holds it.
    const auto ambushX = static_cast<std::uint8_t>(kAmbushX);
    const auto ambushY = static_cast<std::uint8_t>(kAmbushY);
    town.push_back(EvtRecord{ambushX, ambushY, kPlayableAnyFacing, 0, kPlayableIfMonsterGone,
                             {kAmbushPlacement, 2}});
    town.push_back(EvtRecord{ambushX,
                             ambushY,
                             kPlayableAnyFacing,
                             1,
                             kPlayableSpawn,
                             {kAmbushPlacement, static_cast<std::uint8_t>(kAmbushMonsterX),
                              static_cast<std::uint8_t>(kAmbushMonsterY), 0}});
    town.push_back(EvtRecord{ambushX, ambushY, kPlayableAnyFacing, 2, kPlayableExit, {}});
    region.townEastDat.cellFlags[playableCell(kAmbushX - kPlayableQuarterWidth, kAmbushY)] = kPlayableAutomaticCell;

    // The smith's door, on the east side of the cell one step back (east)
    // from the start: Space before it opens his shop, and leaving it ends
    // the event.
    const auto smithX = static_cast<std::uint8_t>(kSmithX);
    const auto smithY = static_cast<std::uint8_t>(kSmithY);
    // The door stands in the wall, seen from both of its sides, in the
    // quarter that holds the cell: the view draws it as a door from the cell
    // before it and from farther down the lane.
    region.townEastDat.walls[playableCell(kSmithX - kPlayableQuarterWidth, kSmithY)] |=
        static_cast<std::uint16_t>(kPlayableDoorKind << kPlayableEastNibble);
    region.townEastDat.walls[playableCell(kSmithX + 1 - kPlayableQuarterWidth, kSmithY)] |=
        static_cast<std::uint16_t>(kPlayableDoorKind << kPlayableWestNibble);
    town.push_back(EvtRecord{smithX, smithY, kPlayableEast, 0, kPlayableTownService, {kPlayableSmithService}});
    town.push_back(EvtRecord{smithX, smithY, kPlayableEast, 1, kPlayableExit, {}});
    // The road's west end holds two doors of the fields: the region's own
    // smith's shop, ahead of a party that steps in facing north, and the
    // training hall on the west. The cell runs the event of the face the
    // party looks at whenever it steps in or turns on it, so each door opens
    // as the party faces it, and leaving it ends the event; the south and
    // east faces are free, so that the party turns and walks on once out.
    std::erase_if(region.regionEvents, [](const EvtRecord& record) { return record.opcode == kPlayableTownService; });
    const auto endX = static_cast<std::uint8_t>(kFieldsServicesX);
    const auto endY = static_cast<std::uint8_t>(kFieldsServicesY);
    for (const auto& [face, service] : {std::pair{kPlayableNorth, kPlayableSmithService},
                                        std::pair{kPlayableWest, kPlayableTrainingService}}) {
        region.regionEvents.push_back(EvtRecord{endX, endY, face, 0, kPlayableTownService, {service}});
        region.regionEvents.push_back(EvtRecord{endX, endY, face, 1, kPlayableExit, {}});
    }
    region.regionDat.cellFlags[playableCell(kFieldsServicesX, kFieldsServicesY)] = kPlayableAutomaticCell;

    // The entrance to the town, taken on entering its cell.
    region.regionEvents.push_back(fixtures::evtTeleport(
        {static_cast<std::uint8_t>(kEntranceX), static_cast<std::uint8_t>(kEntranceY), kPlayableAnyFacing, 0},
        kPlayableTeleport, static_cast<std::uint8_t>(kFirstMap.number), static_cast<std::int8_t>(kStartX),
        static_cast<std::int8_t>(kStartY)));
    region.regionDat.cellFlags[playableCell(kEntranceX, kEntranceY)] = kPlayableAutomaticCell;
    region.regionDat.neighbours[2] = kSouthMap.number;

    region.party.gold = kStartGold;
    region.party.food = kStartFood;
    // The six members stand up, with hit points and plain abilities. They are
    // twenty years old: a hero born in year 0 is centuries old by the new
    // game's year, and age takes all of his Speed, so he would never get a
    // turn in a fight.
    const std::uint16_t year = region.party.timeContext[2];
    // Names that go with the six faces (the third and the sixth are women).
    constexpr std::array<const char*, 6> kHeroNames{"Aldric", "Bram", "Cerys", "Dunstan", "Edwin", "Freya"};
    constexpr std::uint8_t kFemale = 1;
    for (std::size_t member = 0; member < 6; ++member) {
        fixtures::ChrRecord& hero = region.roster.records[member];
        hero.name = kHeroNames[member];
        if (member == 2 || member == 5) hero.sex = kFemale;
        hero.mightPermanent = hero.endurancePermanent = hero.speedPermanent = hero.accuracyPermanent = 15;
        hero.intellectPermanent = hero.personalityPermanent = hero.luckPermanent = 12;
        hero.currentHp = kHitPoints;
        hero.birthYear = static_cast<std::uint16_t>(year - kHeroAge);
        hero.packs[0][0] = kPlayableWeapon;
    }
    // The first hero maps the way: with nobody skilled in it no cell is ever
    // marked seen, and the automap and the minimap stay dark.
    region.roster.records[0].skills[kPlayableMappingSkill] = 1;

    // The outdoor map south of the region, with the region as its north
    // neighbour.
    fixtures::NewGameMap south;
    south.side = 0;
    south.number = kSouthMap.number;
    south.dat.mapId = kSouthMap.number;
    south.dat.flags2 = fixtures::DatFile::kOutdoor;
    south.dat.surfaceTypes[0] = 1;
    // Grass fields, drawn as land (slot 0 is never drawn).
    south.dat.surfaceTypes[kPlayableGrassSlot] = kPlayableGrassType;
    south.dat.walls.fill(playableLand(kPlayableGrassSlot));
    south.dat.neighbours[0] = kRegionMap.number;
    south.mob = fixtures::MobFile{};
    south.hed = fixtures::HedFile{};
    south.name = "Southmoor";
    session.baseGame.maps.push_back(south);
    addPlayableExtras(session);
    addPlayableGameTexts(session);
    addPlayableTitleTexts(session);
}

GameInstallation PlayableInstallation::writeDiscImage(const std::filesystem::path& folder) const {
    // The speaking page: line 1 the cue, line 2 the question ("yes" goes on
    // at line 5), lines 3 and 4 the "no" text and the end, line 5 her page
    // that gives the gold, lines 6 to 8 the gold, once; once paid, line 0
    // goes on at line 9, Old Maren's farewell.
    SessionInstallation disc = session;
    const auto x = static_cast<std::uint8_t>(kEventX);
    const auto y = static_cast<std::uint8_t>(kEventY);
    const EvtRecord speech{x,
                           y,
                           kPlayableNorth,
                           1,
                           kPlayableCdSpeech,
                           {kSpeechCue.track, static_cast<std::uint8_t>(kSpeechCue.start & 0xFF),
                            static_cast<std::uint8_t>(kSpeechCue.start >> 8),
                            static_cast<std::uint8_t>(kSpeechCue.span & 0xFF),
                            static_cast<std::uint8_t>(kSpeechCue.span >> 8)}};
    playablePurseQuestion(disc.region.townEvents, kPlayableNorth, kSpeechText, kSpeechFlag, speech);

    // The plain form's files, moved onto the disc: the archives onto its data
    // track, the module, VORN.CFG and VORN.EXE into WORLD/.
    const SceneInstallation scene = disc.scene();
    AudioCdInstallation cd;
    cd.vorn = scene.vorn;
    cd.umbr = scene.umbr;
    cd.intro = scene.intro;
    cd.ui = scene.ui;
    cd.cfg = disc.cfg;
    cd.tracks = cdTracks;
    cd.loose.clear();
    for (const auto& [name, bytes] : scene.loose) {
        if (name != "VORN.CFG") cd.loose.emplace_back(name, bytes);
    }
    return cd.write(folder);
}

VornCamera PlayableInstallation::startCamera() {
    return VornCamera(kFirstMap, kStartX, kStartY, VornDirection::West);
}

VornGameplayRequest PlayableInstallation::seededFightRequest(const std::filesystem::path& folder) {
    VornGameplayRequest request;
    request.startCamera = VornCamera(kRegionMap, 9, 11, VornDirection::West);
    request.entry = 3;
    request.combatSeed = 5;
    request.folder = folder;
    return request;
}

}  // namespace kestrin::test
