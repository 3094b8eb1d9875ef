// Strict readers of CC images and members for the data layer's own code: the
// index of a whole CC image in memory, one-id lookups that refuse ambiguity,
// whole-member reads with the CC size limit, and member opening that turns
// an absent member into an error. Every failure throws std::runtime_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/stream.h"

namespace kestrin {

struct CcEntry {
    std::uint16_t id = 0;
    std::size_t offset = 0;  // 24-bit offset from the start of the image, unchecked
    std::size_t size = 0;    // 16-bit size
};

// The decoded index of a CC image of `size` bytes, in file order. Checks only
// that the index fits ("Truncated CC index count", "Invalid CC index extent");
// offsets and sizes are the caller's to bound.
std::vector<CcEntry> ccIndex(const std::uint8_t* data, std::size_t size);

// The one entry with `id`, or null; "Ambiguous CC member ID" when two match.
const CcEntry* findEntry(const std::vector<CcEntry>& entries, std::uint16_t id);

// The whole stream; refuses streams above 0xFFFF bytes and short reads.
std::vector<std::uint8_t> readBytes(Common::SeekableReadStream& stream, const std::string& name);

// The member's stream, owned by the caller; "Missing resource in <label>: <name>"
// when the archive has none.
std::unique_ptr<Common::SeekableReadStream> openResource(const Common::Archive& archive,
                                                         const std::string& name,
                                                         const std::string& label);

}  // namespace kestrin
