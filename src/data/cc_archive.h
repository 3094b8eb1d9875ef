// The CC archive: the game's flat container of members addressed by 16-bit
// ids computed from their names, with a scrambled index at the front. Holds
// the index codec, the name-to-id rule and the archive base class that keeps
// a decoded index and answers lookups; the concrete archives of the data
// layer (checked installed archives, the New Game container, direct reading)
// derive from it and supply member streams.
//
// Layout (little-endian):
//   0      2     entry count n
//   2      8·n   index, scrambled byte by byte (see decodeCcIndexBytes)
//   ...          member payloads at the offsets the entries give
// Decoded entry: id (2), offset from file start (3), size (2), reserved 0 (1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/archive.h"
#include "common/array.h"
#include "common/path.h"
#include "common/stream.h"

namespace KV::Shared::Vorn {

// Every payload byte of an installed archive is stored XORed with this.
inline constexpr std::uint8_t kCcContentKey = 0x35;
// Index bytes are scrambled with a key that starts here and grows per byte.
inline constexpr std::uint8_t kCcIndexSeed = 0xAC;
inline constexpr std::uint8_t kCcIndexSeedStep = 0x67;
inline constexpr std::size_t kCcEntryBytes = 8;

// Unscrambles `count` index bytes in place; byte k of the index (counted from
// the byte after the count) uses the key 0xAC + 0x67·k.
void decodeCcIndexBytes(std::uint8_t* bytes, std::size_t count);
// The inverse of decodeCcIndexBytes.
void encodeCcIndexBytes(std::uint8_t* bytes, std::size_t count);
// True when the stored (still scrambled) reserved byte of entry `entry` decodes
// to zero; lets callers vet an index before anything is decoded.
bool ccStoredReservedByteIsZero(std::uint8_t stored, std::size_t entry);
// True when every one of the `count` stored entries at `index` (the byte after
// the count) has a reserved byte that decodes to zero.
bool ccStoredReservedBytesAreZero(const std::uint8_t* index, std::size_t count);

struct CCEntry {
    std::uint16_t _id = 0;
    std::uint32_t _offset = 0;       // 24-bit offset from the start of the file
    std::uint16_t _size = 0;
    std::uint32_t _writeOffset = 0;  // where the member goes in an archive being written
};

class BaseCCArchive : public Common::Archive {
public:
    BaseCCArchive() = default;
    ~BaseCCArchive() override;

    // The id of a member name: 0xFFFF for an empty path or a base name ending
    // in "."; four hex digits are their own value; otherwise a rotating hash
    // of the upper-cased base name.
    static std::uint16_t convertNameToId(const Common::Path& name);

    bool hasFile(const Common::Path& path) const override;
    // The index holds no names, so nothing can be listed.
    int listMembers(Common::ArchiveMemberList& list) const override;
    const Common::ArchiveMemberPtr getMember(const Common::Path& path) const override;

    virtual bool getHeaderEntry(const Common::Path& resourceName, CCEntry& ccEntry) const;
    // Copies the first entry with this id; false when there is none.
    virtual bool getHeaderEntry(std::uint16_t id, CCEntry& ccEntry) const;

    // Writes the count and the scrambled index of `_index`, each entry with
    // its `_writeOffset` as the offset. Refuses (false, a warning, nothing
    // written) an index of more entries than the 16-bit count can hold,
    // since a cut count would make the written index unreadable.
    bool saveIndex(Common::WriteStream& stream) const;

    const Common::Array<CCEntry>& index() const { return _index; }

protected:
    // Reads the count and the index from the stream's position. A short index
    // read ends the program; a non-zero reserved byte is a broken caller
    // precondition (callers vet the index first).
    void loadIndex(Common::SeekableReadStream& stream);

    Common::Array<CCEntry> _index;
};

}  // namespace KV::Shared::Vorn
