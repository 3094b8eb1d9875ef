// A journey to save and restore: the flow journeys' synthetic region
// (Hollin's outdoor map 23 and the indoor town 28 with its quarter 29),
// grown by two objects and two wall items on the region and a walled cell in
// the town, plus Umbrane map 29, an indoor map of wall kind 0 with three
// monster placements (the third off the map, disabled) that plays from the Umbrane song table (songs 7 to 13
// belong to it). Every file is written by the format writers and read back
// by the real readers. `SavedJourney` starts a real journey over the files
// through the encounter flow and fills the providers a session gives the
// save state; `restoreOwners` gives fresh owners over the same files.
#pragma once

#include <cstdint>
#include <memory>

#include "saves/save_state.h"
#include "support/flow/journey_setup.h"
#include "support/formats/map_files.h"
#include "support/rules/synthetic_region.h"

namespace kestrin::fixtures {

struct SavedJourneyFiles {
    static constexpr VornMapIdentity kUmbrane{VornSide::Umbrane, 29};
    // The town's walled cell at (5, 5): walls 0x1204, flags 0x01.
    static constexpr std::uint8_t kWalledCell = 5 * 16 + 5;
    static constexpr std::uint16_t kWalledCellWalls = 0x1204;
    static constexpr std::uint8_t kWalledCellFlags = 0x01;

    // Umbrane maps from 100 on, each a copy of kUmbrane's files under its
    // own number: for saves with many map states.
    static constexpr std::uint16_t kFirstCopy = 100;

    SavedJourneyFiles();

    // Maps other than the region's three, kUmbrane and its copies fail with
    // the region's "no synthetic map N".
    VornMap map(VornMapIdentity identity) const;
    VornObjectFile objects(VornMapIdentity identity) const;
    VornEventFile events(VornMapIdentity identity) const;
    // The map's event texts: "Text 0" to "Text 39" under the map's own name
    // ("Text 63" for the start city, whose file holds 64).
    VornEventTextFile texts(VornMapIdentity identity) const;
    // A world over loaders of copies of the files as they are now.
    std::unique_ptr<VornWorld> world() const;

    SyntheticRegion region;
    DatFile umbraneDat;
    MobFile umbraneMob;
    std::uint16_t umbraneCopies = 0;  // Umbrane maps kFirstCopy onward served as copies

private:
    bool umbraneLike(VornMapIdentity identity) const;
};

struct SavedJourney {
    // The data edition the saves and the providers belong to (with UMBR.CC).
    static VornSaveResourceSignature signature();

    // Builds the journey of `start` over the files with the fresh journey
    // constructor (a developer journey stands at the region's entry).
    explicit SavedJourney(JourneyStart start = JourneyStart::DeveloperJourney,
                          const SavedJourneyFiles& files = SavedJourneyFiles{});

    // Every provider a session fills, each reading the files; the Umbrane
    // side's monster records are the region's catalogue too.
    VornSaveState::Resources resources() const;
    static VornSaveState::Resources resourcesOver(const std::shared_ptr<const SavedJourneyFiles>& files);
    // Prepares and presents one exploration frame, as the exploration flow
    // does between steps; false when the flow refused either.
    void showFrame();
    // Fresh owners over the same files, not yet owned by a flow: a restore's
    // destination, which the restoring flow can then take over.
    std::unique_ptr<FlowJourney> restoreOwners() const;
    static std::unique_ptr<FlowJourney> restoreOwnersOver(const std::shared_ptr<const SavedJourneyFiles>& files);

    std::shared_ptr<const SavedJourneyFiles> files;
    FlowJourney journey;
};

}  // namespace kestrin::fixtures
