// A synthetic regional content for tests of the journey: the first half's
// outdoor map 23 with its object and event files, the start town map 28 (with
// its eastern quarter, map 29) and its 46 monster placements, a monster
// catalogue, and the roster and party files of a new game. Every file is
// written as bytes by the format writers and read back by the real readers,
// so a world built here loads the region exactly as it loads installed data.
// A test changes the field it is about before it asks for values.
//
// The region (x east, y north; the entry cell (9, 11) is free):
//
//   - water (surface type 0) along column 13 and deep water (type 8) along
//     column 14 cut off an island at x 15; the mainland is x 0..12;
//   - mountains (terrain slot 1) at (11, 11) and (11, 12);
//   - the sign "SignText" 16 at (5, 9) for the north facing, and a
//     "DoTownEvent" (the smith) at (3, 5) with its automatic-event flag;
//   - placements: 0 a walker at (9, 14), 1 an archer at (4, 11), 2 a walker
//     at (2, 3), 3 a walker on the island at (15, 15), 4 an archer at
//     (12, 11) behind the mountain.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "events/event_script.h"
#include "formats/map_loader.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/actor_approach.h"
#include "rules/gameplay_context.h"
#include "rules/monster_catalog.h"
#include "support/events/event_file.h"
#include "support/formats/map_files.h"
#include "support/formats/party_files.h"
#include "support/rules/monster_file.h"

namespace kestrin::fixtures {

// The owning flow's part in a world: the two callbacks a journey flow
// installs, as test switches, and counts of their calls.
struct RegionFlow {
    bool admitted = true;     // what ownerCheck answers
    bool preimageHolds = true;  // changeHook throws "flow preimage changed" when false
    int ownerChecks = 0;
    int changeChecks = 0;

    // Attaches this flow to a fresh world as a journey flow does before a
    // start: owner, journey phase 4, the journey-attached flag and the two
    // callbacks. The flow must outlive the world's use of the callbacks.
    void attach(VornWorld& world);
};

struct SyntheticRegion {
    static constexpr VornMapIdentity kRegion{VornSide::Hollin, 23};
    static constexpr VornMapIdentity kTown{VornSide::Hollin, 28};
    static constexpr VornMapIdentity kTownEast{VornSide::Hollin, 29};
    static constexpr std::int32_t kEntryX = 9;
    static constexpr std::int32_t kEntryY = 11;
    static constexpr std::int32_t kTownX = 18;
    static constexpr std::int32_t kTownY = 4;
    static constexpr std::size_t kTownPlacements = 46;

    // Surface slots of the region's cells and the types they name.
    static constexpr std::uint8_t kGrass = 0;      // type 1
    static constexpr std::uint8_t kWater = 1;      // type 0
    static constexpr std::uint8_t kDeepWater = 2;  // type 8
    static constexpr std::uint8_t kMountain = 1;   // terrain slot

    // Catalogue species.
    static constexpr std::uint8_t kWalker = 0;  // the combat's profile A
    static constexpr std::uint8_t kPlain = 1;   // profile B
    static constexpr std::uint8_t kArcher = 2;  // profile B that shoots

    SyntheticRegion();

    // A further map's files; a test adds them to `extraMaps`.
    struct ExtraMap {
        DatFile dat;
        MobFile mob;
        std::vector<EvtRecord> events;
    };

    DatFile regionDat;
    MobFile regionMob;
    std::vector<EvtRecord> regionEvents;
    DatFile townDat;
    DatFile townEastDat;
    MobFile townMob;
    std::vector<EvtRecord> townEvents;
    std::vector<MonRecord> monsters;
    ChrFile roster;
    PtyFile party;
    std::map<VornMapIdentity, ExtraMap> extraMaps;  // asked after the fixed maps

    // Sets the surface and terrain slot of an outdoor cell of the region.
    void paint(int x, int y, std::uint8_t surfaceSlot, std::uint8_t terrainSlot = 0);

    Bytes datBytes(VornMapIdentity identity) const;
    Bytes mobBytes(VornMapIdentity identity) const;
    Bytes evtBytes(VornMapIdentity identity) const;

    // The values the world's loaders and the event loader give. Maps other
    // than 23, 28, 29 and the extra maps fail with "no synthetic map N".
    VornMap map(VornMapIdentity identity) const;
    VornObjectFile objects(VornMapIdentity identity) const;
    VornEventFile events(VornMapIdentity identity) const;
    std::vector<VornMonsterRecord> catalogue() const;
    // The party file's gameplay context.
    VornGameplayContext context() const;
    // The roster and party files as the new game loads them, with the party
    // file's world flags.
    VornPartyState partyState() const;
    VornPurse purse() const;
    VornBankBalances bank() const;
    // The regional entry camera (facing west) and the town's start camera.
    static VornCamera entryCamera();
    static VornCamera townCamera();

    // A world over loaders of copies of the files as they are now, with a
    // fixed presentation seed; `beforeRead`, when given, runs before each
    // map or object file is read (a test's way to make the reads fail).
    std::unique_ptr<VornWorld> world(std::function<void(VornMapIdentity)> beforeRead = {}) const;
};

// A journey over a synthetic region, owned as a journey flow owns one: the
// flow attached to a fresh world, the new game's party at the regional entry,
// and an encounter state. `start` runs the real regional start and then
// adopts the approach as the flow does (owner, step phase 3).
struct RegionJourney {
    explicit RegionJourney(const SyntheticRegion& files = SyntheticRegion{});

    // The regional start with the region's files, the party file's purse
    // and bank balances and `seed`.
    VornEncounterResult start(std::uint32_t seed = 1, const std::optional<VornCamera>& fixture = std::nullopt);
    // The world's approach is owned by this state in a step phase.
    void adopt();

    SyntheticRegion region;
    RegionFlow flow;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornCamera camera;
    VornEncounterState state;
    VornEventFile events;
};

}  // namespace kestrin::fixtures
