// Capturing the live journey into a save snapshot: when a capture is
// allowed, the lodging of members dismissed at an Inn, and the capture body
// that copies party, camera, flags and the world's per-map changes and
// validates the result. Nothing live changes except the lodging, which stays
// even when the capture that follows fails.
#include <map>
#include <memory>
#include <stdexcept>

#include "flow/journey/journey_capture.h"
#include "model/restore_guard.h"
#include "rules/journey_validation.h"
#include "saves/save_format.h"
#include "saves/save_state.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kCaptureJourneyMode;

// Turns the live journey into a VornSaveSnapshot. The captures that take a mutable party test
// eligibility and settle dismissed members before captureImpl runs; the others hand the party over
// unchanged. captureImpl copies the party and session values and sends the session's maps through
// CaptureMapState, which folds overrides into save records and drops maps with nothing to save.
// The weak journeyCapture pointer and the restore guard reached through it decide whether a
// capture may go ahead.
constexpr std::uint64_t kCaptureLargestIndex = 65535;
constexpr std::uint8_t kCaptureLastLodgingSlot = 23;
constexpr std::uint16_t kCaptureLodgingMap = 28;
// Marks a coordinate as off the map: a placement with it on either axis counts as removed, and a
// disabled object is saved with it on both.
constexpr std::int32_t kCaptureOffMap = -128;
constexpr VornMapIdentity kCaptureDuzevar{VornSide::Hollin, 85};
constexpr const char* kCaptureRefused = "Kestrin save: encounter sessions cannot be captured";

void captureFail(bool failed, const char* message) {
    if (failed) {
        throw std::logic_error(message);
    }
}

// Narrows an index to 16 bits. 65535 passes and 65536 is refused, since a bare cast would wrap it
// to 0 and name another record.
std::uint16_t captureIndex(std::uint64_t index) {
    captureFail(index > kCaptureLargestIndex, "Kestrin save: record index exceeds the save representation");
    return static_cast<std::uint16_t>(index);
}

bool captureBusy(const VornJourneyCapture& capture) {
    return capture.busy != nullptr && *capture.busy;
}

// Yields null when the capture, its slot or the guard in the slot is missing, so callers need to
// test only one pointer.
VornRestoreGuard* captureGuard(const VornJourneyCapture* capture) {
    if (capture == nullptr || capture->guardSlot == nullptr) {
        return nullptr;
    }
    return capture->guardSlot->get();
}

// The eligibility test without the developer-session check.
bool captureEligible(const VornWorld& world, const VornPartyState& party, const VornCamera& camera) {
    const std::shared_ptr<VornJourneyCapture> capture = world.journeyCapture.lock();
    // An expired journeyCapture refuses the capture. Being busy refuses it too, except while the
    // saving mark is set.
    if (capture == nullptr || (captureBusy(*capture) && !capture->saving)) {
        return false;
    }
    return capture->current(party, camera, false);
}

bool captureDeveloperSession(const VornWorld& world) {
    return world.setupMap.has_value();
}

// The lifecycle the map's placement gives a fresh actor.
std::uint32_t capturePlacementLife(const VornActor& actor) {
    if (actor.homeX == kCaptureOffMap || actor.homeY == kCaptureOffMap) {
        return VornActor::kRemoved;
    }
    return actor.monsterId < 0 ? VornActor::kNoRecord : VornActor::kLive;
}

// Builds the saved form of one map. It keeps a reference to the map's state and must not outlive
// it; captureImpl uses each instance as a temporary within one expression.
class CaptureMapState {
public:
    CaptureMapState(VornWorld& world, VornMapIdentity map, const VornMapState& state)
        : world_(world), map_(map), state_(state) {}

    // The saved form of the map's state, none when it holds nothing worth
    // saving.
    std::optional<VornSaveMapState> build(const std::optional<VornHeadCache>& heads) {
        VornSaveMapState saved;
        saved.map = map_;
        bool unchangedTable = false;
        if (state_.actors.has_value()) {
            saved.monsters = monsters(unchangedTable);
            // An untouched table is normally dropped, but not on the map the head overrides belong
            // to: validateJourneyValues refuses head overrides unless the camera map's saved state
            // carries a monster table.
            unchangedTable = unchangedTable && !(heads.has_value() && heads->map == map_);
        }
        objects(saved);
        cells(saved);
        for (const VornWallItemOverride& item : state_.wallItemOverrides) {
            saved.wallItemOverrides.push_back(VornSaveWallItemOverride{captureIndex(item.item.index), item.x, item.y});
        }
        events(saved);
        if (state_.hasExplored) {
            saved.exploredTiles = state_.explored;
        }
        if (state_.tavernTip.has_value()) {
            saved.tavernTip = *state_.tavernTip;
        }
        // Any other change keeps the map, and its monster table then goes along even if unchanged.
        // An unchanged table alone is no reason to save the map.
        const bool other = !saved.objectOverrides.empty() || !saved.wallItemOverrides.empty() ||
                           !saved.cellOverrides.empty() || !saved.eventOverrides.empty() ||
                           saved.exploredTiles.has_value() || saved.tavernTip.has_value();
        if (other || (saved.monsters.has_value() && !unchangedTable)) {
            return saved;
        }
        return std::nullopt;
    }

private:
    // Converts the actors in table order. One actor that has moved, changed lifecycle or been
    // accounted clears unchanged for the whole table; an empty table counts as unchanged.
    VornSaveMonsterTable monsters(bool& unchanged) const {
        const std::vector<VornActor>& actors = *state_.actors;
        // Entries are written without an index, so position alone ties them to their records, and
        // a differing count would break that link.
        captureFail(actors.size() != state_.mobMonsterCount.get(), "Monster table differs from its MOB records");
        VornSaveMonsterTable table;
        table.originalCount = state_.mobMonsterCount;
        unchanged = true;
        for (const VornActor& actor : actors) {
            // The unsigned cast would turn a negative condition into a large number, so the upper
            // bound covers it. 0 and 2 to 5 pass.
            const auto status = static_cast<std::uint32_t>(actor.condition.get());
            if (status == 1 || status > 5) {
                throw std::invalid_argument("Unsupported live monster status");
            }
            VornSaveMonster monster;
            monster.x = actor.x;
            monster.y = actor.y;
            monster.lifecycle = actor.life;
            monster.accounted = world_.session.accountedMonsters.contains(actor.identity);
            unchanged = unchanged && actor.x == actor.homeX.get() && actor.y == actor.homeY.get() &&
                        actor.life == capturePlacementLife(actor) && !monster.accounted;
            table.entries.push_back(monster);
        }
        return table;
    }

    // Looks up the slot in the original object file, for objects whose override sets none. The
    // file is loaded on first use and kept; an index past its object list throws from at().
    std::uint8_t originalSlot(std::uint64_t index) {
        if (!originals_.has_value()) {
            originals_ = world_.originalObjects(map_);
        }
        return originals_->entities.objects.at(index).slot;
    }

    // Merges moved and disabled objects into one record per index, in ascending order.
    void objects(VornSaveMapState& saved) {
        std::map<std::uint16_t, VornSaveObjectOverride> collected;
        for (const VornObjectOverride& entry : state_.objectOverrides) {
            const std::uint16_t index = captureIndex(entry.object.index);
            const std::uint8_t slot = entry.slotSet ? entry.slot : originalSlot(entry.object.index);
            collected[index] =
                VornSaveObjectOverride{index, entry.x, entry.y, world_.effectiveObjectFlip(entry.object), slot};
        }
        // Disabled objects go second so that being disabled wins over a move. A slot already
        // collected from an override is carried over; otherwise the original slot is used.
        for (const VornObjectIdentity& object : state_.disabledObjects) {
            const std::uint16_t index = captureIndex(object.index);
            const auto found = collected.find(index);
            const std::uint8_t slot = found != collected.end() ? found->second.spriteSlot : originalSlot(object.index);
            collected[index] = VornSaveObjectOverride{index, kCaptureOffMap, kCaptureOffMap, false, slot};
        }
        for (const auto& [index, entry] : collected) {
            saved.objectOverrides.push_back(entry);
        }
    }

    // Applies each barrier's overrides to its loaded walls and flags, and records the cell only if
    // the result differs from what was loaded.
    void cells(VornSaveMapState& saved) const {
        for (const VornBarrierOverride& barrier : state_.barriers) {
            std::uint16_t walls = barrier.loadedWalls;
            for (std::size_t i = 0; i < barrier.walls.size(); ++i) {
                if ((barrier.wallMask & (1u << i)) != 0) {
                    // Wall i fills four bits, with wall 0 in the top four. For loaded walls
                    // 0x1234, mask 2 and walls[1] equal to 0xA, the shift is 8 and the result is
                    // 0x1A34.
                    const unsigned shift = static_cast<unsigned>(12 - 4 * i);
                    walls = static_cast<std::uint16_t>((walls & ~(0xFu << shift)) | ((barrier.walls[i] & 0xFu) << shift));
                }
            }
            std::uint8_t flags = barrier.loadedFlags;
            // Bit 7 is only added, and the surface replaces only the low three bits. Loaded flags
            // 0x12 with markFlag7 and surface 5 become 0x92 and then 0x95.
            if (barrier.markFlag7) {
                flags = static_cast<std::uint8_t>(flags | 0x80);
            }
            if (barrier.surfaceSet) {
                flags = static_cast<std::uint8_t>((flags & ~0x07) | (barrier.surface & 0x07));
            }
            if (walls != barrier.loadedWalls || flags != barrier.loadedFlags) {
                saved.cellOverrides.push_back(
                    VornSaveCellOverride{barrier.cell, walls, flags, barrier.loadedWalls, barrier.loadedFlags});
            }
        }
    }

    void events(VornSaveMapState& saved) const {
        std::map<std::uint16_t, std::uint8_t> collected;
        for (const VornEventOverride& entry : state_.eventOverrides) {
            collected[captureIndex(entry.event.index)] = entry.opcode;
        }
        // Disabled events are written after the opcode overrides, so an event in both lists is
        // saved with opcode 0.
        for (const VornEventIdentity& event : state_.disabledEvents) {
            collected[captureIndex(event.index)] = 0;
        }
        for (const auto& [index, opcode] : collected) {
            saved.eventOverrides.push_back(VornSaveEventOverride{index, opcode});
        }
    }

    VornWorld& world_;
    VornMapIdentity map_;
    const VornMapState& state_;
    std::optional<VornObjectFile> originals_;
};

// With initialized set, the entry test is stricter: a busy capture is refused even while saving.
// With checked false, the party, journey and format validations are skipped and the caller gets
// the snapshot as copied.
VornSaveSnapshot captureImpl(const VornSaveResourceSignature& signature, const VornPartyState& party,
                             const VornCamera& camera, const VornGameFlags& flags, VornWorld& world,
                             bool initialized, bool checked = true) {
    // A restore sets pendingSide from the camera's side, so a differing value would be lost.
    captureFail(world.pendingSide != camera.map.side, "Saving with a pending world side is not supported yet");
    captureFail(captureDeveloperSession(world), "Saving is disabled in the Event developer session");
    const std::shared_ptr<VornJourneyCapture> capture = world.journeyCapture.lock();
    const bool journeyMode = world.session.journeyMode == kCaptureJourneyMode;
    if (journeyMode) {
        // In journey mode the flags must be the very object the guard is bound to; an equal copy
        // is refused.
        const VornRestoreGuard* guard = captureGuard(capture.get());
        captureFail(guard == nullptr || guard->flags != &flags, "Journey capture requires the bound game-flag owner");
    }
    if (!initialized) {
        captureFail(!captureEligible(world, party, camera), kCaptureRefused);
    } else {
        captureFail(capture == nullptr || captureBusy(*capture) || !capture->current(party, camera, true),
                    kCaptureRefused);
    }

    VornSaveSnapshot snapshot;
    snapshot.signature = signature;
    snapshot.lodged = party.innSignedIn;
    snapshot.camera = camera;
    snapshot.party.members = party.party.members;
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        snapshot.roster[slot] = party.roster.at(slot);
    }
    snapshot.food = party.food;
    snapshot.soundOptions = party.soundOptions;
    snapshot.questItems = party.questItems.counts.plain();
    snapshot.questFlags = party.questFlags.flags.plain();
    snapshot.gameFlags = flags.flags.plain();
    if (world.session.mapMusic.has_value()) {
        snapshot.umbraneSong = *world.session.mapMusic;
    }
    // Heads cached for another map are left out. This must come before the map loop, which passes
    // headOverrides to build().
    if (world.session.heads.has_value() && world.session.heads->map == camera.map) {
        snapshot.headOverrides = *world.session.heads;
    }
    for (const auto& [identity, state] : world.session.maps) {
        // Duzevar is skipped because validateJourneyValues refuses a snapshot that contains it.
        if (identity == kCaptureDuzevar) {
            continue;
        }
        std::optional<VornSaveMapState> saved = CaptureMapState(world, identity, state).build(snapshot.headOverrides);
        if (saved.has_value()) {
            snapshot.mapStates.push_back(std::move(*saved));
        }
    }
    if (journeyMode) {
        if (checked) vornValidateJourneyParty(party);
        VornSaveJourney journey;
        journey.domain = VornSaveJourney::kDomain;
        journey.schema = VornSaveJourney::kSchema;
        journey.content = VornSaveJourney::kContent;
        journey.context = party.gameplayContext;
        journey.purse = party.purse;
        journey.playTime = static_cast<std::uint32_t>(party.playTimeSeconds.get());
        // Only zero or nonzero is kept, so a restored party holds 0 or 1 in these fields.
        journey.partySwitches = {party.hollinCompleted != 0, party.umbraneCompleted != 0, party.worldCompleted != 0};
        journey.worldFlags = party.worldFlags;
        journey.economy = party.serviceEconomy;
        journey.seed = world.session.journeySeed;
        journey.random = world.session.gameplayRandom;
        for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
            // A slot without inputs gets its owner number too, because a restore picks the roster
            // slot by owner.
            journey.supplements[slot].owner = static_cast<std::uint8_t>(slot);
            if (party.roster.combatInputs[slot].has_value()) {
                journey.supplements[slot].inputs = *party.roster.combatInputs[slot];
            }
        }
        snapshot.journey = std::move(journey);
        if (checked) VornSaveState::validateJourneyValues(snapshot);
    }
    if (checked) VornSaveFormat::validate(snapshot);
    return snapshot;
}

}  // namespace

bool VornWorld::journeyCaptureEligible(const VornPartyState& party, const VornCamera& camera) const {
    return !captureDeveloperSession(*this) && captureEligible(*this, party, camera);
}

bool VornSaveState::canCapture(const VornPartyState& party, const VornCamera& camera, const VornWorld& world) {
    return world.journeyCaptureEligible(party, camera);
}

// The refusals come before the lodging step so that a refused save leaves the party as it was.
// captureImpl then repeats these tests on the settled party.
VornSaveSnapshot VornSaveState::capture(const VornSaveResourceSignature& signature, VornPartyState& party,
                                        const VornCamera& camera, const VornGameFlags& flags, VornWorld& world) {
    captureFail(!world.journeyCaptureEligible(party, camera), kCaptureRefused);
    captureFail(world.pendingSide != camera.map.side, "Saving with a pending world side is not supported yet");
    settleDismissedLodging(party, camera, flags, world);
    return captureImpl(signature, party, camera, flags, world, false);
}

// Keeps the order of the mutable capture, lodging included, but returns the snapshot without the
// three validations.
VornSaveSnapshot VornSaveState::captureUnchecked(const VornSaveResourceSignature& signature, VornPartyState& party,
                                                 const VornCamera& camera, const VornGameFlags& flags,
                                                 VornWorld& world) {
    captureFail(!world.journeyCaptureEligible(party, camera), kCaptureRefused);
    captureFail(world.pendingSide != camera.map.side, "Saving with a pending world side is not supported yet");
    settleDismissedLodging(party, camera, flags, world);
    return captureImpl(signature, party, camera, flags, world, false, false);
}

// Chosen for a const party. It cannot clear the dismissed list, so it refuses a party that still
// has entries there instead of saving them unlodged.
VornSaveSnapshot VornSaveState::capture(const VornSaveResourceSignature& signature, const VornPartyState& party,
                                        const VornCamera& camera, const VornGameFlags& flags, VornWorld& world) {
    captureFail(!party.party.dismissedList.empty(), "Deferred lodging requires mutable capture outside callbacks");
    return captureImpl(signature, party, camera, flags, world, false);
}

VornSaveSnapshot VornSaveState::captureInitialized(const VornSaveResourceSignature& signature,
                                                   const VornPartyState& party, const VornCamera& camera,
                                                   const VornGameFlags& flags, VornWorld& world) {
    return captureImpl(signature, party, camera, flags, world, true);
}

// Lodges the dismissed members at map 28 plus the side number, so side 0 gives 28 and side 1 gives
// 29. An empty list returns before a guard is required.
void VornSaveState::settleDismissedLodging(VornPartyState& party, const VornCamera& camera,
                                           const VornGameFlags& flags, VornWorld& world) {
    if (party.party.dismissedList.empty()) {
        return;
    }
    const std::shared_ptr<VornJourneyCapture> capture = world.journeyCapture.lock();
    VornRestoreGuard* guard = captureGuard(capture.get());
    captureFail(guard == nullptr || guard->flags != &flags || !capture->current(party, camera, false),
                "Dismiss lodging requires current Journey authority");
    guard->check();
    const std::vector<std::uint8_t> dismissed = party.party.dismissedList.plain();
    // All slots are checked before the first write, so one bad slot cannot leave the others
    // already moved.
    for (const std::uint8_t slot : dismissed) {
        captureFail(slot > kCaptureLastLodgingSlot, "Invalid dismissed identity");
    }
    const auto side = static_cast<std::uint8_t>(camera.map.side);
    const auto lodgingMap = static_cast<std::uint16_t>(kCaptureLodgingMap + side);
    for (const std::uint8_t slot : dismissed) {
        // The live character and its counterpart in the guard's preimage are written alike, as are
        // both dismissed lists below, to stay in step.
        for (VornCharacter* character : {&party.roster.at(slot), &guard->partyPreimage.characters.at(slot)}) {
            character->lodgingMap = lodgingMap;
            character->lodgingSide = side;
        }
    }
    party.party.dismissedList.clear();
    guard->partyPreimage.dismissed.clear();
    // The guard has to take in the settled party before check() runs, as the writes above changed
    // it on purpose.
    guard->renew();
    guard->check();
}

}  // namespace kestrin
