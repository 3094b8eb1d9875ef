// Event text loading and mirror table parsing.
#include "events/event_texts.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "data/party_prefixes.h"
#include "formats/map_loader.h"
#include "formats/map_resources.h"

namespace kestrin {
namespace {

// The comparison is made in 64 bits before the index is narrowed, so an oversized index gives null
// and cannot wrap round to a real entry. The pointer leads into the table itself and lasts only
// while that vector is neither changed nor destroyed.
const std::string* entryAt(const std::vector<std::string>& table, std::uint64_t index) {
    return index < table.size() ? &table[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace

const std::string* VornEventTextFile::stringAt(std::uint64_t index) const { return entryAt(strings, index); }

const std::string* VornEventTextFile::largeStringAt(std::uint64_t index) const {
    return entryAt(largeStrings, index);
}

VornEventTextLoader::VornEventTextLoader(VornSideResourceReader texts, VornResourceReader mirrors)
    : sideTexts_(std::move(texts)), mirrors_(std::move(mirrors)) {
    if (!sideTexts_) {
        throw std::invalid_argument("Missing side resource reader");
    }
}

VornEventTextLoader::VornEventTextLoader(VornResourceReader texts, VornResourceReader mirrors)
    : texts_(std::move(texts)), mirrors_(std::move(mirrors)) {
    if (!texts_) {
        throw std::invalid_argument("Event text resource reader is absent");
    }
}

std::string VornEventTextLoader::resourceNameForMap(VornMapIdentity identity) {
    vornRequireEventMapResources(identity);
    // "aaze" + "0" + three digits is the four-digit form of the map files.
    return VornMapLoader::resourceName("aaze", identity.number, ".txt");
}

std::string VornEventTextLoader::largeResourceNameForMap(VornMapIdentity identity) {
    vornRequireEventMapResources(identity);
    // Map 7 gives "aaze2007.txt"; map 65535 prints all five digits, for 14 characters and the NUL.
    char name[24];  // room for every number up to 65535
    std::snprintf(name, sizeof name, "aaze2%03u.txt", static_cast<unsigned>(identity.number));
    return name;
}

std::optional<std::vector<std::uint8_t>> VornEventTextLoader::readTexts(const std::string& name,
                                                                        VornMapIdentity identity) const {
    // Each constructor fills just one of the two text readers, and that decides the branch. The
    // side reader is given the side from the map's resource entry, not identity.side.
    return sideTexts_ ? sideTexts_(name, vornMapResources(identity).filesSide) : texts_(name);
}

VornEventTextFile VornEventTextLoader::load(VornMapIdentity identity) const {
    VornEventTextFile file;
    file.identity = identity;
    file.resourceName = resourceNameForMap(identity);
    file.largeResourceName = largeResourceNameForMap(identity);
    const std::optional<std::vector<std::uint8_t>> texts = readTexts(file.resourceName, identity);
    // Both names are already filled in, so the caller of an absent file can still see what was
    // looked for.
    if (!texts) {
        return file;
    }
    if (const auto large = readTexts(file.largeResourceName, identity)) {
        file.largePresent = true;
        file.largeStrings = VornEventTextFormat::parse(*large);
    }
    file.present = true;
    file.strings = VornEventTextFormat::parse(*texts);
    if (mirrors_) {
        // One reader serves both sides here, since the table's own name carries the side.
        const char* table = identity.side == VornSide::Hollin ? "vornmirr.txt" : "umbrmirr.txt";
        if (const auto bytes = mirrors_(table)) {
            file.mirrors = parseMirrors(*bytes);
        }
    }
    return file;
}

std::vector<VornMirrorDestination> VornEventTextLoader::parseMirrors(std::span<const std::uint8_t> bytes) {
    // Zero bytes pass and give an empty table; 64 bytes give two records, 65 throw.
    if (bytes.size() % kMirrorRecordBytes != 0) {
        throw std::invalid_argument("Malformed mirror destination table");
    }
    std::vector<VornMirrorDestination> out;
    out.reserve(bytes.size() / kMirrorRecordBytes);
    for (std::size_t at = 0; at < bytes.size(); at += kMirrorRecordBytes) {
        const auto record = bytes.subspan(at, kMirrorRecordBytes);
        const auto field = record.first(kMirrorNameBytes);
        // The search ends after the 28 name bytes, so a zero map byte at offset 28 cannot pass for
        // the terminator. A NUL at offset 0 gives an empty name.
        const auto nul = std::find(field.begin(), field.end(), std::uint8_t{0});
        if (nul == field.end()) {
            throw std::invalid_argument("Unterminated mirror destination name");
        }
        // Going through int8_t keeps the sign: byte 255 becomes -1 and 128 becomes -128, where a
        // direct widening would give 255 and 128.
        const auto signedAt = [&](std::size_t i) { return std::int32_t{static_cast<std::int8_t>(record[i])}; };
        out.push_back({std::string(field.begin(), nul), record[28], signedAt(29), signedAt(30), signedAt(31)});
    }
    return out;
}

}  // namespace kestrin
