// The saved-journey files, the journey over them and its providers.
#include "support/saves/saved_journey.h"

#include <string>
#include <utility>
#include <vector>

#include "events/event_texts.h"
#include "formats/map_format.h"
#include "support/events/event_file.h"

namespace kestrin::fixtures {

namespace {

constexpr std::size_t kSavedJourneyTexts = 40;
constexpr std::size_t kSavedJourneyTownTexts = 64;

// Coordinates are narrowed to signed bytes, so they must lie in -128 to 127; the off-map placement
// uses the lowest value.
MobPlacement savedJourneyPlacement(int x, int y, std::uint8_t slot) {
    return {static_cast<std::int8_t>(x), static_cast<std::int8_t>(y), slot, 0};
}

}  // namespace

SavedJourneyFiles::SavedJourneyFiles() {
    MobFile& regionMob = region.regionMob;
    regionMob.objectSprites[0] = 10;
    regionMob.objectSprites[1] = 11;
    // The last argument is an index into the sprite table set just above: the first object uses
    // sprite 10 and the second sprite 11. Both wall items below share slot 0.
    regionMob.objects = {savedJourneyPlacement(6, 6, 0), savedJourneyPlacement(7, 2, 1)};
    regionMob.wallItemSprites[0] = 3;
    regionMob.wallItems = {savedJourneyPlacement(1, 1, 0), savedJourneyPlacement(2, 8, 0)};
    region.townDat.walls[kWalledCell] = kWalledCellWalls;
    region.townDat.cellFlags[kWalledCell] = kWalledCellFlags;

    umbraneDat.mapId = kUmbrane.number;
    umbraneDat.wallKind = 0;
    umbraneMob.monsterSprites[0] = SyntheticRegion::kWalker;
    // All three placements name slot 0, which holds the walker species. That number is looked up
    // in the region's catalogue, which resourcesOver hands out for the Umbrane side too.
    umbraneMob.monsters = {savedJourneyPlacement(3, 3, 0), savedJourneyPlacement(10, 12, 0),
                          savedJourneyPlacement(-128, -128, 0)};
}

// The copies form a half-open range: with umbraneCopies at 3, maps 100, 101 and 102 qualify and
// 103 does not. At 0 only kUmbrane itself does.
bool SavedJourneyFiles::umbraneLike(VornMapIdentity identity) const {
    return identity == kUmbrane || (identity.side == VornSide::Umbrane && identity.number >= kFirstCopy &&
                                     identity.number < kFirstCopy + umbraneCopies);
}

VornMap SavedJourneyFiles::map(VornMapIdentity identity) const {
    if (!umbraneLike(identity)) {
        return region.map(identity);
    }
    // Works on a copy so that the number in the file matches the requested map; a copy numbered
    // 100 would otherwise be parsed as map 29.
    DatFile dat = umbraneDat;
    dat.mapId = identity.number;
    VornMap map;
    map.side = identity.side;
    map.geometry = VornMapFormat::parseDat(dat.bytes());
    return map;
}

VornObjectFile SavedJourneyFiles::objects(VornMapIdentity identity) const {
    if (!umbraneLike(identity)) {
        return region.objects(identity);
    }
    const Bytes bytes = umbraneMob.bytes();
    // The reader ignores the file name it is asked for and returns the same bytes, so every copy
    // loads identical objects under its own identity.
    return VornMapLoader{}.loadObjects([bytes](const std::string&) { return std::optional<Bytes>(bytes); },
                                       identity);
}

VornEventFile SavedJourneyFiles::events(VornMapIdentity identity) const {
    // Umbrane maps have no event records at all; their event file is built from an empty list.
    return umbraneLike(identity) ? eventFileValue(identity, {}) : region.events(identity);
}

VornEventTextFile SavedJourneyFiles::texts(VornMapIdentity identity) const {
    // The start city's text file holds exactly 64 texts; a restore there
    // checks that.
    if (identity == SyntheticRegion::kTown) return numberedEventTexts(identity, "Text", kSavedJourneyTownTexts);
    return numberedEventTexts(identity, "Text", kSavedJourneyTexts);
}

std::unique_ptr<VornWorld> SavedJourneyFiles::world() const {
    // Both loaders share one copy taken now. Later edits to this object do not reach the world,
    // and the copy lives as long as a loader holds it.
    auto files = std::make_shared<const SavedJourneyFiles>(*this);
    return std::make_unique<VornWorld>([files](VornMapIdentity identity) { return files->map(identity); },
                                       [files](VornMapIdentity identity) { return files->objects(identity); },
                                       [] { return 1u; });
}

VornSaveResourceSignature SavedJourney::signature() {
    return VornSaveResourceSignature{4096, 0x1234ABCD, true, 2048, 0x0BADF00D};
}

SavedJourney::SavedJourney(JourneyStart start, const SavedJourneyFiles& saved)
    : files(std::make_shared<const SavedJourneyFiles>(saved)), journey(start, saved.region) {
    // The world is replaced before build() runs, so the journey is built over loaders that also
    // serve the Umbrane maps, not just the region's own.
    journey.world = files->world();
    journey.build();
}

VornSaveState::Resources SavedJourney::resources() const {
    return resourcesOver(files);
}

// Each provider that reads the files captures the shared pointer by value, so the resources stay
// usable after the SavedJourney that made them is gone.
VornSaveState::Resources SavedJourney::resourcesOver(const std::shared_ptr<const SavedJourneyFiles>& data) {
    VornSaveState::Resources resources;
    resources.editionSignature = signature();
    resources.partyStateProvider = [data] { return data->region.partyState(); };
    resources.eventFileProvider = [data](VornMapIdentity identity) { return data->events(identity); };
    resources.trainingSourceProvider = [data] { return data->region.roster.bytes(); };
    resources.gameplayContextProvider = [data] { return data->region.context(); };
    resources.hollinMonstersProvider = [data] { return data->region.catalogue(); };
    // Accepts any region: this check never throws, so a test that needs a refusal has to install
    // its own.
    resources.regionalCheck = [](const VornMap&, const VornObjectFile&, const VornEventFile&,
                                 const std::vector<VornMonsterRecord>&) {};
    resources.purseProvider = [data] { return data->region.purse(); };
    // Returned by value, because the party state it is taken from is a temporary. The dereference
    // needs the party state to carry world flags.
    resources.worldFlagsProvider = [data] { return *data->region.partyState().worldFlags; };
    resources.eventTextProvider = [data](VornMapIdentity identity) { return data->texts(identity); };
    resources.learnedSpellNamesProvider = [] { return JourneySetupFiles::spellNames(); };
    // The side is ignored, so both sides get the same records.
    resources.monstersBySideProvider = [data](VornSide) { return data->region.catalogue(); };
    resources.bankBalancesProvider = [data] { return data->region.bank(); };
    return resources;
}

void SavedJourney::showFrame() {
    showJourneyFrame(journey);
}

std::unique_ptr<FlowJourney> SavedJourney::restoreOwners() const {
    return restoreOwnersOver(files);
}

std::unique_ptr<FlowJourney> SavedJourney::restoreOwnersOver(const std::shared_ptr<const SavedJourneyFiles>& files) {
    auto owners = std::make_unique<FlowJourney>(JourneyStart::DeveloperJourney, files->region);
    owners->world = files->world();
    // Clears the party the constructor may have set, so a party found here afterwards came from
    // the restore. build() is not called on these owners.
    owners->party = VornPartyState{};
    return owners;
}

}  // namespace kestrin::fixtures
