// The synthetic regional content and the test flow's world callbacks.
#include "support/rules/synthetic_region.h"

#include <stdexcept>
#include <string>

#include "formats/character_format.h"
#include "formats/initial_party.h"
#include "formats/map_format.h"

namespace kestrin::fixtures {

namespace {

// Any address serves as the owning flow's identity: the world only compares it.
const char regionFlowTag = 0;

// Ends each lookup below when neither a built-in map nor an extra one matches. Being noreturn, it
// lets those methods finish without a return value.
[[noreturn]] void regionUnknownMap(VornMapIdentity identity) {
    throw std::runtime_error("no synthetic map " + std::to_string(identity.number));
}

// `slot` is an index into the map's monsterSprites table, not a monster id: slot 0 in the region
// means kWalker.
MobPlacement regionPlacement(int x, int y, std::uint8_t slot) {
    return {static_cast<std::int8_t>(x), static_cast<std::int8_t>(y), slot, 0};
}

}  // namespace

// Both hooks capture this flow, so it must stay in place for as long as the world may call them.
// Tests steer the answers through `admitted` and `preimageHolds` and read the counters afterwards.
void RegionFlow::attach(VornWorld& world) {
    world.session.owningFlow = reinterpret_cast<const VornEncounterFlow*>(&regionFlowTag);
    world.session.journeyPhase = 4;
    world.session.approachReady[0] = true;
    world.ownerCheck = [this] {
        ++ownerChecks;
        return admitted;
    };
    // Counts before it checks, so a refused change is counted as well.
    world.changeHook = [this] {
        ++changeChecks;
        if (!preimageHolds) {
            throw std::logic_error("flow preimage changed");
        }
    };
}

// Fills in the default content. The fields stay editable afterwards, because the methods below
// build their bytes and values from them at each call.
SyntheticRegion::SyntheticRegion() {
    regionDat.mapId = kRegion.number;
    regionDat.flags = 0;
    regionDat.flags2 = DatFile::kOutdoor;
    // A cell stores a slot number and this table gives the slot its surface type, so paint() takes
    // kGrass and not the type 1.
    regionDat.surfaceTypes[kGrass] = 1;
    regionDat.surfaceTypes[kWater] = 0;
    regionDat.surfaceTypes[kDeepWater] = 8;
    // Water fills columns 13 and 14 over all 16 rows, which cuts off column 15, where the
    // placement at (15, 15) stands.
    for (int y = 0; y < 16; ++y) {
        paint(13, y, kWater);
        paint(14, y, kDeepWater);
    }
    paint(11, 11, kGrass, kMountain);
    paint(11, 12, kGrass, kMountain);
    regionDat.cellFlags[mapCell(3, 5)] = 0x10;  // the town event runs on entry

    regionMob.monsterSprites[0] = kWalker;
    regionMob.monsterSprites[1] = kArcher;
    regionMob.monsterSprites[2] = kPlain;
    // The order matters outside this class: CombatJourney picks its monsters by their index in
    // this list.
    regionMob.monsters = {regionPlacement(9, 14, 0), regionPlacement(4, 11, 1), regionPlacement(2, 3, 2),
                          regionPlacement(15, 15, 0), regionPlacement(12, 11, 1)};

    // The smith's cell (3, 5) is the one flagged above, so the two must be moved together.
    regionEvents = {
        evtDisplay({5, 9, 0, 0}, 4, 16),  // the sign, for the north facing only
        EvtRecord{3, 5, 4, 0, 17, {1}},   // the smith
    };

    townDat.mapId = kTown.number;
    // The two town maps name each other, entry 1 one way and entry 3 back, so a change to one link
    // needs the other.
    townDat.neighbours[1] = kTownEast.number;
    townEastDat.mapId = kTownEast.number;
    townEastDat.neighbours[3] = kTown.number;
    townMob.monsterSprites[0] = kPlain;
    // Fills rows of 23 from row 10 down: i = 25 gives column 2, row 11.
    for (std::size_t i = 0; i < kTownPlacements; ++i) {
        const int column = static_cast<int>(i % 23);
        const int row = 10 + static_cast<int>(i / 23);
        townMob.monsters.push_back(regionPlacement(column, row, 0));
    }
    townEvents = {evtDisplay({2, 2, 4, 0}, 1, 1)};

    MonRecord walker = MonRecord::combatProfileA();
    walker.name = "Walker";
    MonRecord plain = MonRecord::combatProfileB();
    plain.name = "Plain";
    MonRecord archer = MonRecord::combatProfileB();
    archer.name = "Archer";
    archer.ranged = 1;
    // kWalker indexes this list in slowWalkerRegion() and is also what the sprite tables store, so
    // the order and the constants must agree.
    monsters = {walker, plain, archer};

    party.memberCount = 6;
    party.memberCountMirror = 6;
    party.members = {0, 1, 2, 3, 4, 5, 0xFF, 0xFF};
    // The party file places the party in the town, while RegionJourney takes its camera from
    // entryCamera(), in the region.
    party.map = static_cast<std::uint8_t>(kTown.number);
    party.x = kTownX;
    party.y = kTownY;
    party.facing = 3;
    party.timeContext = {0, 1, 610, 480};  // step counter, day, year, minute: the new game's 08:00
    party.gold = 200;
    party.gems = 3;
}

// Packs the surface slot into the low four bits and the terrain slot into the next four, so
// surface 3 with terrain 2 gives 0x23. The whole cell is replaced, and a slot above 15 loses its
// higher bits.
void SyntheticRegion::paint(int x, int y, std::uint8_t surfaceSlot, std::uint8_t terrainSlot) {
    regionDat.walls[mapCell(x, y)] = static_cast<std::uint16_t>((surfaceSlot & 15) | ((terrainSlot & 15) << 4));
}

// The built-in maps are tried first, so an extra map stored under one of their identities is not
// reached. The other lookups keep the same order.
Bytes SyntheticRegion::datBytes(VornMapIdentity identity) const {
    if (identity == kRegion) {
        return regionDat.bytes();
    }
    if (identity == kTown) {
        return townDat.bytes();
    }
    if (identity == kTownEast) {
        return townEastDat.bytes();
    }
    if (const auto extra = extraMaps.find(identity); extra != extraMaps.end()) {
        return extra->second.dat.bytes();
    }
    regionUnknownMap(identity);
}

Bytes SyntheticRegion::mobBytes(VornMapIdentity identity) const {
    if (identity == kRegion) {
        return regionMob.bytes();
    }
    if (identity == kTown) {
        return townMob.bytes();
    }
    if (identity == kTownEast) {
        return MobFile{}.bytes();
    }
    if (const auto extra = extraMaps.find(identity); extra != extraMaps.end()) {
        return extra->second.mob.bytes();
    }
    regionUnknownMap(identity);
}

Bytes SyntheticRegion::evtBytes(VornMapIdentity identity) const {
    if (identity == kRegion) {
        return evtFile(regionEvents);
    }
    if (identity == kTown) {
        return evtFile(townEvents);
    }
    if (identity == kTownEast) {
        return evtFile({});
    }
    if (const auto extra = extraMaps.find(identity); extra != extraMaps.end()) {
        return evtFile(extra->second.events);
    }
    regionUnknownMap(identity);
}

// Sends the bytes through the real parser. The side comes from the identity asked for.
VornMap SyntheticRegion::map(VornMapIdentity identity) const {
    VornMap map;
    map.side = identity.side;
    map.geometry = VornMapFormat::parseDat(datBytes(identity));
    return map;
}

VornObjectFile SyntheticRegion::objects(VornMapIdentity identity) const {
    const Bytes bytes = mobBytes(identity);
    // The loader asks for a resource by name. The callback ignores the name and answers with the
    // bytes already chosen by identity.
    return VornMapLoader{}.loadObjects([bytes](const std::string&) { return std::optional<Bytes>(bytes); },
                                       identity);
}

// Builds the values from the records without going through evtBytes(), so a new map needs a branch
// in both.
VornEventFile SyntheticRegion::events(VornMapIdentity identity) const {
    if (identity == kRegion) {
        return eventFileValue(identity, regionEvents);
    }
    if (identity == kTown) {
        return eventFileValue(identity, townEvents);
    }
    if (identity == kTownEast) {
        return eventFileValue(identity, {});
    }
    if (const auto extra = extraMaps.find(identity); extra != extraMaps.end()) {
        return eventFileValue(identity, extra->second.events);
    }
    regionUnknownMap(identity);
}

std::vector<VornMonsterRecord> SyntheticRegion::catalogue() const {
    return VornMonsterFormat::parse(monFile(monsters));
}

VornGameplayContext SyntheticRegion::context() const {
    return VornGameplayContextFormat::parse(party.bytes());
}

VornPartyState SyntheticRegion::partyState() const {
    // One set of bytes serves both parsers, so the party and its world flags come from the same
    // file.
    const Bytes pty = party.bytes();
    VornPartyState state = VornPartyLoader{}.loadFromResources(roster.bytes(), pty);
    state.worldFlags = VornQuestFlagFormat::parseWorldFlags(pty);
    return state;
}

VornPurse SyntheticRegion::purse() const {
    return VornCharacterFormat::parseMonsterPurse(party.bytes());
}

VornBankBalances SyntheticRegion::bank() const {
    return VornCharacterFormat::parseBankBalances(party.bytes());
}

VornCamera SyntheticRegion::entryCamera() {
    return VornCamera{kRegion, kEntryX, kEntryY, VornDirection::West};
}

VornCamera SyntheticRegion::townCamera() {
    return VornCamera{kTown, kTownX, kTownY, VornDirection::West};
}

// The copy is taken now, so later edits to this region do not reach the world. `beforeRead` runs
// ahead of each map or object read, and an exception from it stops that read before any data is
// built.
std::unique_ptr<VornWorld> SyntheticRegion::world(std::function<void(VornMapIdentity)> beforeRead) const {
    // The loaders own their copy of the region, so the world may outlive it.
    auto files = std::make_shared<const SyntheticRegion>(*this);
    return std::make_unique<VornWorld>(
        [files, beforeRead](VornMapIdentity identity) {
            if (beforeRead) beforeRead(identity);
            return files->map(identity);
        },
        [files, beforeRead](VornMapIdentity identity) {
            if (beforeRead) beforeRead(identity);
            return files->objects(identity);
        },
        [] { return 1u; });
}

RegionJourney::RegionJourney(const SyntheticRegion& files)
    : region(files),
      world(files.world()),
      party(files.partyState()),
      camera(SyntheticRegion::entryCamera()),
      events(files.events(SyntheticRegion::kRegion)) {
    // The hooks need the finished world, hence the call in the body. attach() also sets journey
    // phase 4, which start() later replaces with 3.
    flow.attach(*world);
}

VornEncounterResult RegionJourney::start(std::uint32_t seed, const std::optional<VornCamera>& fixture) {
    const VornEncounterResult result = VornActorApproach::initializeJourney(
        *world, party, camera, state, region.roster.bytes(), region.context(), region.catalogue(), events, seed,
        region.purse(), region.bank(), {}, fixture);
    // Runs whatever the result was, so callers must look at the result's kind themselves, as
    // CombatJourney does.
    adopt();
    return result;
}

// The session keeps a pointer to this journey's own state, so the journey must not move while the
// world uses it.
void RegionJourney::adopt() {
    world->session.approachState = &state;
    world->session.journeyPhase = 3;
}

}  // namespace kestrin::fixtures
