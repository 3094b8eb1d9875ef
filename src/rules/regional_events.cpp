// Event lookups of the regional map.
#include "rules/regional_events.h"

#include <stdexcept>

#include "rules/town_services.h"

namespace kestrin {
namespace {

constexpr std::uint8_t kAnyDirection = 4;
constexpr std::uint8_t kSignText = 4;
constexpr std::uint8_t kDoTownEvent = 17;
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

const VornEventRecord* regionalRecord(const VornEventFile& eventFile, const VornCamera& camera) {
    const std::optional<std::uint64_t> index = vornRegionalEvent(eventFile, camera);
    return index ? &eventFile.records[*index] : nullptr;
}

}  // namespace

std::optional<std::uint64_t> vornRegionalEvent(const VornEventFile& eventFile, const VornCamera& camera) {
    const auto facing = static_cast<std::uint8_t>(camera.facing);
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
    if (record == nullptr || camera.map != eventFile.identity || record->opcode != kDoTownEvent ||
        record->parameters.size() != 1 || record->parameters[0] > kLastServiceKind) {
        return std::nullopt;
    }
    const std::uint8_t kind = record->parameters[0];
    if (!vornTownServiceKnown(camera.map, kind)) {
        return std::nullopt;
    }
    return kind;
}

VornRegionalInteraction vornRegionalInteraction(const VornEventFile& eventFile, const VornCamera& camera) {
    if (!vornRegionalEvent(eventFile, camera)) {
        return VornRegionalInteraction::None;
    }
    const std::optional<std::uint8_t> kind = vornRegionalService(eventFile, camera);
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

}  // namespace kestrin
