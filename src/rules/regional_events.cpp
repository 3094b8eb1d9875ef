// Event lookups of the regional map and the validations of the region.
#include "rules/regional_events.h"

#include <stdexcept>

#include "events/event_format.h"
#include "formats/map_format.h"
#include "model/state_comparison.h"
#include "rules/actor_approach.h"
#include "rules/monster_terrain.h"
#include "rules/town_services.h"

namespace kestrin {
namespace {

// Finds the one event record that governs a party's cell and facing, and answers from it which
// town service opens, what interaction is offered and whether the plain sign is faced. Those
// answers all go through the same lookup, so its argument checks and its exception apply to each
// of them. The rest compares the loaded region with its freshly parsed bytes, and the actors with
// their placements and catalogue records. Nothing here keeps state or changes its inputs, and the
// validations report only by throwing at the first mismatch.
constexpr std::uint8_t kAnyDirection = 4;
constexpr std::uint8_t kSignText = 4;
constexpr std::uint8_t kDoTownEvent = 17;
// Also the last index of `kServiceInteractions`: the check against it in `vornRegionalService`
// keeps the table access in range, so table and limit must change together.
constexpr std::uint8_t kLastServiceKind = 5;

// The sign the regional map reads out in place: its cell, facing and text.
constexpr std::int32_t kSignX = 5;
constexpr std::int32_t kSignY = 9;
constexpr std::uint8_t kSignLength = 6;
constexpr std::uint8_t kSignTextNumber = 16;

// Interaction by location kind 0..5.
constexpr VornRegionalInteraction kServiceInteractions[] = {
    VornRegionalInteraction::Bank,   VornRegionalInteraction::Smith,  VornRegionalInteraction::Guild,
    VornRegionalInteraction::Tavern, VornRegionalInteraction::Temple, VornRegionalInteraction::Training,
};

// The same identity as `VornRegionalContent::kMap`, written out again; the two have to agree.
constexpr VornMapIdentity kRegionalMap{VornSide::Hollin, 23};
// Serves both as the exclusive bound for a live actor's cell and as the row stride of the terrain
// closure.
constexpr std::int32_t kRegionalMapSize = 16;

// The condition is evaluated in full before the call, so a null or range test protects a later
// access only within the same && chain or through an earlier call.
void regionalRequire(bool condition, const char* message) {
    if (!condition) {
        throw std::invalid_argument(message);
    }
}

bool regionalObjectFile(const VornObjectFile& objectFile) {
    return objectFile.identity == kRegionalMap && objectFile.present;
}

// The species the approach can move and draw.
bool regionalMechanics(const VornMonsterRecord& record, std::int32_t monsterType) {
    return vornMonsterMovementSupported(record, monsterType) && record.supportsAdmittedMechanicsRendering();
}

// Offset and length count as well, so a record that merely moved within the file is treated as
// changed.
bool regionalSameEvent(const VornEventRecord& first, const VornEventRecord& second) {
    return first.offset == second.offset && first.length == second.length && first.x == second.x &&
           first.y == second.y && first.direction == second.direction && first.line == second.line &&
           first.opcode == second.opcode && first.parameters == second.parameters;
}

// The pointer refers into the file's own records and is valid only while that vector lives
// unchanged. Null means that the cell has no event; an invalid lookup still throws.
const VornEventRecord* regionalRecord(const VornEventFile& eventFile, const VornCamera& camera) {
    const std::optional<std::uint64_t> index = vornRegionalEvent(eventFile, camera);
    return index ? &eventFile.records[*index] : nullptr;
}

}  // namespace

std::optional<std::uint64_t> vornRegionalEvent(const VornEventFile& eventFile, const VornCamera& camera) {
    const auto facing = static_cast<std::uint8_t>(camera.facing);
    // Only the file's side and number are range-checked; the equality with the camera's map
    // extends that to the camera.
    if (!eventFile.present || eventFile.identity.number == 0 ||
        static_cast<std::uint8_t>(eventFile.identity.side) > 1 || eventFile.identity != camera.map || facing > 3) {
        throw std::invalid_argument("Invalid regional event lookup");
    }
    for (std::uint64_t i = 0; i < eventFile.records.size(); ++i) {
        const VornEventRecord& record = eventFile.records[i];
        if (record.x == camera.x && record.y == camera.y && record.line == 0 &&
            (record.direction == kAnyDirection || record.direction == facing)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> vornRegionalService(const VornEventFile& eventFile, const VornCamera& camera) {
    const VornEventRecord* record = regionalRecord(eventFile, camera);
    // The parameter count is tested before the first parameter is read, so an empty list ends here
    // without an access.
    if (record == nullptr || camera.map != eventFile.identity || record->opcode != kDoTownEvent ||
        record->parameters.size() != 1 || record->parameters[0] > kLastServiceKind) {
        return std::nullopt;
    }
    const std::uint8_t kind = record->parameters[0];
    // A kind within 0..5 can still be unknown on this map; the interaction then becomes `Other`
    // instead of a service.
    if (!vornTownServiceKnown(camera.map, kind)) {
        return std::nullopt;
    }
    return kind;
}

VornRegionalInteraction vornRegionalInteraction(const VornEventFile& eventFile, const VornCamera& camera) {
    // The lookup runs separately because an empty service result has two meanings, no event at all
    // or an event that opens no known service, and only the first is `None`.
    if (!vornRegionalEvent(eventFile, camera)) {
        return VornRegionalInteraction::None;
    }
    const std::optional<std::uint8_t> kind = vornRegionalService(eventFile, camera);
    // The table is needed because kinds and enumerators are numbered differently: kind 4 selects
    // `Temple`, whose value is 3.
    return kind ? kServiceInteractions[*kind] : VornRegionalInteraction::Other;
}

bool vornRegionalSign(const VornEventFile& eventFile, const VornCamera& camera) {
    const VornEventRecord* record = regionalRecord(eventFile, camera);
    if (record == nullptr || camera.x != kSignX || camera.y != kSignY || camera.facing != VornDirection::North ||
        record->length != kSignLength || record->line != 0 || record->opcode != kSignText ||
        record->parameters.size() != 1 || record->parameters[0] != kSignTextNumber) {
        return false;
    }
    // A follow-up line for this facing makes it a script, not a plain sign.
    for (const VornEventRecord& other : eventFile.records) {
        if (other.x == kSignX && other.y == kSignY && other.line == 1 &&
            (other.direction == 0 || other.direction == kAnyDirection)) {
            return false;
        }
    }
    return true;
}

void vornValidateRegionalManifest(const VornMap& map, const VornObjectFile& objectFile, const VornEventFile& eventFile,
                                  const std::vector<VornMonsterRecord>& records,
                                  const std::vector<std::uint8_t>& mapBytes,
                                  const std::vector<std::uint8_t>& objectBytes,
                                  const std::vector<std::uint8_t>& eventBytes) {
    constexpr const char* kDiffers = "Regional typed resources differ from manifest";
    // Built from the bytes alone apart from the side, which is fixed, and the heads, which are
    // copied from the map under test so that they can't cause a difference.
    VornMap expected;
    expected.side = VornSide::Hollin;
    expected.geometry = VornMapFormat::parseDat(mapBytes);
    expected.heads = map.heads;  // never part of the manifest
    regionalRequire(vorn_state::sameMap(map, expected) && regionalObjectFile(objectFile), kDiffers);
    regionalRequire(vorn_state::sameEntities(objectFile.entities, VornMapFormat::parseMob(objectBytes)) &&
                        eventFile.identity == kRegionalMap && eventFile.present,
                    kDiffers);

    const std::vector<VornEventRecord> installed = VornEventFormat::parse(eventBytes);
    // Equal counts come first, so the loop can index both lists with one counter; order matters
    // too, as records are compared pairwise.
    regionalRequire(installed.size() == eventFile.records.size(), "Regional event count changed");
    for (std::size_t i = 0; i < installed.size(); ++i) {
        regionalRequire(regionalSameEvent(installed[i], eventFile.records[i]), "Regional typed event changed");
    }

    const std::vector<VornMapEntity>& placements = objectFile.entities.monsters;
    // The upper limit is the actor capacity, since each placement becomes one actor.
    regionalRequire(map.side == kRegionalMap.side && map.geometry.mapId == kRegionalMap.number &&
                        !placements.empty() && placements.size() <= VornActorApproach::kMaxActors,
                    "Regional resource topology is unsupported");
    for (const VornMapEntity& placement : placements) {
        const bool known = placement.spriteId >= 0 && static_cast<std::size_t>(placement.spriteId) < records.size();
        // Stays null for a sprite outside the catalogue; the next check tests that before
        // dereferencing and throws, so the pointer is usable after it.
        const VornMonsterRecord* record = known ? &records[static_cast<std::size_t>(placement.spriteId)] : nullptr;
        regionalRequire(record != nullptr && regionalMechanics(*record, placement.spriteId),
                        "Regional monster mechanics are unsupported");
        record->validateAttackCapabilities();
    }
    for (const VornEventRecord& record : eventFile.records) {
        // A higher direction could never equal a facing of 0..3 or the any value, so its record
        // would be unreachable.
        regionalRequire(record.direction <= kAnyDirection, "Regional event direction is unsupported");
    }
}

void vornValidateRegionalActors(const VornMap& map, const VornObjectFile& objectFile,
                                const std::vector<VornActor>& actors, const std::set<VornMonsterIdentity>& defeated,
                                const std::vector<VornMonsterRecord>& records) {
    const std::vector<VornMapEntity>& placements = objectFile.entities.monsters;
    // Equal sizes let the loop below pair actor i with placement i.
    regionalRequire(map.side == kRegionalMap.side && map.geometry.mapId == kRegionalMap.number &&
                        regionalObjectFile(objectFile) && !actors.empty() &&
                        actors.size() <= VornActorApproach::kMaxActors && actors.size() == placements.size(),
                    "Incomplete regional actor collection");
    // Together with the loop this makes the set match the actors exactly: every listed index
    // exists, a defeated actor must be listed and a live one must not be.
    for (const VornMonsterIdentity& identity : defeated) {
        regionalRequire(identity.map == kRegionalMap && identity.index < actors.size(),
                        "Invalid regional accounting identity");
    }
    for (std::size_t i = 0; i < actors.size(); ++i) {
        const VornActor& actor = actors[i];
        const VornMapEntity& placement = placements[i];
        const auto status = static_cast<std::uint32_t>(actor.condition.get());
        // Status 1 and anything above 5 fail here. The record's presence is tested before it is
        // dereferenced, and the later checks rely on it.
        regionalRequire(actor.identity == VornMonsterIdentity{kRegionalMap, i} && actor.homeX == placement.x &&
                            actor.homeY == placement.y && actor.slot == placement.slot &&
                            actor.placementByte == placement.direction && actor.monsterId == placement.spriteId &&
                            actor.record.has_value() && regionalMechanics(*actor.record, actor.monsterId) &&
                            (status == 0 || (status >= 2 && status <= 5)),
                        "Regional actor immutable identity/profile changed");
        // The actor carries its own copy of the record, so the copy is compared by value with the
        // catalogue entry it came from.
        regionalRequire(actor.monsterId >= 0 && static_cast<std::size_t>(actor.monsterId) < records.size() &&
                            *actor.record == records[static_cast<std::size_t>(actor.monsterId)],
                        "Changed regional statistics source");
        const bool listed = defeated.contains(actor.identity);
        if (actor.life == VornActor::kDefeated) {
            regionalRequire(actor.hp == 0 && actor.x == VornActor::kOffMap && actor.y == VornActor::kOffMap &&
                                actor.alerted == 0 && listed,
                            "Noncanonical regional defeated actor");
            // A defeated actor stands at -128, which the bounds for live actors would refuse.
            continue;
        }
        constexpr const char* kInvalidLive = "Invalid regional live actor value";
        // Removed actors and those without a record fail here too, because every placement of this
        // region must be live or defeated. With a base of 12 hit points, 1 to 12 pass and 13
        // fails.
        regionalRequire(actor.life == VornActor::kLive && actor.hp >= 1 && actor.hp <= actor.record->baseHp() &&
                            !listed && actor.x >= 0 && actor.x < kRegionalMapSize && actor.y >= 0 &&
                            actor.y < kRegionalMapSize,
                        kInvalidLive);
        // Has to follow the bounds check as a separate call, because its argument indexes the
        // closure before anything is tested. Cell (9, 11) gives 11 * 16 + 9 = 185.
        regionalRequire(vornActorClosure(map, actor).test(static_cast<std::size_t>(actor.y * kRegionalMapSize + actor.x)),
                        kInvalidLive);
    }
}

}  // namespace kestrin
