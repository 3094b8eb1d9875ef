// CC archive base: index unscrambling, the name-to-id rule and lookups over a
// decoded index.
#include "data/cc_archive.h"

#include <cassert>
#include <vector>

#include "common/fatal.h"
#include "common/str.h"
#include "common/types.h"

namespace KV::Shared::Vorn {

namespace {

// The two rotations stay within 8 bits and undo each other, which is what makes the index codec
// reversible.
std::uint8_t rotl2(std::uint8_t b) { return static_cast<std::uint8_t>((b << 2) | (b >> 6)); }
std::uint8_t rotr2(std::uint8_t b) { return static_cast<std::uint8_t>((b >> 2) | (b << 6)); }

// Only upper-case letters pass, so a name must be upper-cased before it is tested; hexValue relies
// on the same.
bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char c) { return c <= '9' ? unsigned(c - '0') : unsigned(c - 'A' + 10); }

}  // namespace

void decodeCcIndexBytes(std::uint8_t* bytes, std::size_t count) {
    std::uint8_t key = kCcIndexSeed;
    for (std::size_t k = 0; k < count; ++k) {
        // The rotation comes before the addition, and the sum wraps at 8 bits. A stored 0x15 at k
        // = 0 rotates to 0x54, and 0x54 + 0xAC = 0x100 leaves 0.
        bytes[k] = static_cast<std::uint8_t>(rotl2(bytes[k]) + key);
        key = static_cast<std::uint8_t>(key + kCcIndexSeedStep);
    }
}

void encodeCcIndexBytes(std::uint8_t* bytes, std::size_t count) {
    std::uint8_t key = kCcIndexSeed;
    for (std::size_t k = 0; k < count; ++k) {
        // The decoding steps are undone in reverse order: the key comes off first, then the bits
        // rotate back. Swapping the two would give bytes that no longer decode.
        bytes[k] = rotr2(static_cast<std::uint8_t>(bytes[k] - key));
        key = static_cast<std::uint8_t>(key + kCcIndexSeedStep);
    }
}

bool ccStoredReservedByteIsZero(std::uint8_t stored, std::size_t entry) {
    // Index byte 8j + 7 has the key 0xAC + 0x67·(8j + 7) = 0x7D + 0x38·j (mod 256).
    const auto key = static_cast<std::uint8_t>(0x7D + 0x38 * (entry & 0xFF));
    // Exactly one stored value passes for a given entry. For entry 0 the key is 0x7D and that
    // value is 0xE0, which rotates to 0x83, and 0x83 + 0x7D = 0x100.
    return static_cast<std::uint8_t>(rotl2(stored) + key) == 0;
}

bool ccStoredReservedBytesAreZero(const std::uint8_t* index, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) {
        if (!ccStoredReservedByteIsZero(index[j * kCcEntryBytes + 7], j)) {
            return false;
        }
    }
    return true;
}

BaseCCArchive::~BaseCCArchive() { _index.clear(); }

std::uint16_t BaseCCArchive::convertNameToId(const Common::Path& name) {
    if (name.empty()) {
        return 0xFFFF;
    }
    Common::String base = name.baseName();
    if (base.hasSuffix(".")) {
        return 0xFFFF;
    }
    base.toUppercase();
    // Tested before the hash, so a name that merely looks like hex is taken as a number: "face"
    // gives 0xFACE.
    if (base.size() == 4 && isHexDigit(base[0]) && isHexDigit(base[1]) && isHexDigit(base[2]) &&
        isHexDigit(base[3])) {
        return static_cast<std::uint16_t>((hexValue(base[0]) << 12) | (hexValue(base[1]) << 8) |
                                          (hexValue(base[2]) << 4) | hexValue(base[3]));
    }
    if (base.empty()) {
        return 0;
    }
    std::uint32_t h = static_cast<std::uint8_t>(base[0]);
    for (std::size_t i = 1; i < base.size(); ++i) {
        // A 16-bit rotation left by 9, then the next character is added. A carry into bit 16 is
        // dropped by the masks of the next round or by the final cast. "AB" goes from 0x41 to
        // 0x8200, then to 0x8242.
        h = (((h << 9) & 0xFFFF) | ((h >> 7) & 0x1FF)) + static_cast<std::uint8_t>(base[i]);
    }
    return static_cast<std::uint16_t>(h & 0xFFFF);
}

void BaseCCArchive::loadIndex(Common::SeekableReadStream& stream) {
    const std::uint16_t count = stream.readUint16LE();
    const std::size_t bytes = std::size_t{count} * kCcEntryBytes;
    std::vector<std::uint8_t> raw(bytes);
    if (bytes != 0 && stream.read(raw.data(), static_cast<std::uint32_t>(bytes)) != bytes) {
        error("Failed to read %zu bytes from CC file", bytes);
    }
    decodeCcIndexBytes(raw.data(), raw.size());

    _index.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint8_t* entryP = raw.data() + j * kCcEntryBytes;
        CCEntry& entry = _index[static_cast<std::uint32_t>(j)];
        entry._id = READ_LE_UINT16(entryP);
        entry._offset = READ_LE_UINT24(entryP + 2);
        entry._size = READ_LE_UINT16(entryP + 5);
        // The offset just read is not carried over here, and saveIndex writes this field, so it
        // must be set before a loaded index is saved.
        entry._writeOffset = 0;
        assert(!entryP[7]);
    }
}

bool BaseCCArchive::getHeaderEntry(const Common::Path& resourceName, CCEntry& ccEntry) const {
    return getHeaderEntry(convertNameToId(resourceName), ccEntry);
}

// A linear scan in index order, so the earlier of two entries with the same id wins. On a miss
// ccEntry keeps its old contents.
bool BaseCCArchive::getHeaderEntry(std::uint16_t id, CCEntry& ccEntry) const {
    for (const CCEntry& entry : _index) {
        if (entry._id == id) {
            ccEntry = entry;
            return true;
        }
    }
    return false;
}

// The lookup is virtual, so a derived class that changes how names resolve changes this answer and
// getMember with it.
bool BaseCCArchive::hasFile(const Common::Path& path) const {
    CCEntry scratch;
    return getHeaderEntry(path, scratch);
}

int BaseCCArchive::listMembers(Common::ArchiveMemberList&) const { return 0; }

const Common::ArchiveMemberPtr BaseCCArchive::getMember(const Common::Path& path) const {
    if (!hasFile(path)) {
        return Common::ArchiveMemberPtr();
    }
    return Common::ArchiveMemberPtr(new Common::GenericArchiveMember(path, *this));
}

}  // namespace KV::Shared::Vorn
