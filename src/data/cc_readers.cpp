// Strict CC image and member readers.
#include "data/cc_readers.h"

#include <stdexcept>

#include "common/path.h"
#include "common/types.h"
#include "data/cc_archive.h"

namespace kestrin {

// Works on a copy, so the caller's image stays scrambled. Offsets and sizes are returned as
// stored, without being compared with the image size.
std::vector<CcEntry> ccIndex(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 2) {
        throw std::runtime_error("Truncated CC index count");
    }
    const std::size_t count = READ_LE_UINT16(data);
    const std::size_t indexBytes = count * KV::Shared::Vorn::kCcEntryBytes;
    // An empty index is refused here, although loadIndex accepts one. The subtraction cannot wrap
    // because size is at least 2 by now; a count of 3 needs 2 + 24 = 26 bytes.
    if (count == 0 || size - 2 < indexBytes) {
        throw std::runtime_error("Invalid CC index extent");
    }
    std::vector<std::uint8_t> plain(data + 2, data + 2 + indexBytes);
    KV::Shared::Vorn::decodeCcIndexBytes(plain.data(), plain.size());

    std::vector<CcEntry> entries;
    entries.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint8_t* e = plain.data() + j * KV::Shared::Vorn::kCcEntryBytes;
        CcEntry entry;
        entry.id = READ_LE_UINT16(e);
        entry.offset = READ_LE_UINT24(e + 2);
        entry.size = READ_LE_UINT16(e + 5);
        entries.push_back(entry);
    }
    return entries;
}

// Scans to the end even after a match, because a second entry with the same id must throw instead
// of being hidden by the first. The result points into entries, so it lasts only while that vector
// is unchanged; a missing id gives null.
const CcEntry* findEntry(const std::vector<CcEntry>& entries, std::uint16_t id) {
    const CcEntry* found = nullptr;
    for (const CcEntry& entry : entries) {
        if (entry.id != id) {
            continue;
        }
        if (found != nullptr) {
            throw std::runtime_error("Ambiguous CC member ID");
        }
        found = &entry;
    }
    return found;
}

std::vector<std::uint8_t> readBytes(Common::SeekableReadStream& stream, const std::string& name) {
    const std::int64_t size = stream.size();
    // A member's size is a 16-bit field in the index, so nothing longer can be a whole member.
    if (size > 0xFFFF) {
        throw std::runtime_error("Invalid CC resource size: " + name);
    }
    if (size < 0) {
        // A stream that cannot tell its size cannot be read whole.
        throw std::runtime_error("Incomplete resource read: " + name);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
    std::uint32_t got = 0;
    if (!bytes.empty()) {
        got = stream.read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    // An empty member skips the read and returns an empty vector, unless the stream reports an
    // error. Reading starts at the stream's current position, so a stream that is already advanced
    // comes up short and throws.
    if (got != bytes.size() || stream.err()) {
        throw std::runtime_error("Incomplete resource read: " + name);
    }
    return bytes;
}

std::unique_ptr<Common::SeekableReadStream> openResource(const Common::Archive& archive,
                                                         const std::string& name,
                                                         const std::string& label) {
    // Separator 0: the whole name is one member name, whatever it holds.
    std::unique_ptr<Common::SeekableReadStream> stream(
        archive.createReadStreamForMember(Common::Path(name.c_str(), '\0')));
    // The archive reports an absent member as null; turning that into an exception here means
    // callers get a usable stream or none at all.
    if (!stream) {
        throw std::runtime_error("Missing resource in " + label + ": " + name);
    }
    return stream;
}

}  // namespace kestrin
