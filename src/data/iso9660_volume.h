// The narrow ISO9660 reader the disc-image detection needs: find the single
// primary volume of a CD data track, list its root and "game" folders and pick
// out the three archives. It works on the logical 2048-byte-sector view of the
// track (a ReadOnlyDataStream) and refuses every layout the game's discs do
// not use instead of interpreting it. Internal to the data area; the cue sheet
// reader is its only caller.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/read_only_data.h"

namespace kestrin::iso9660 {

// One decoded directory record. `name` is lower-cased (A-Z only) with a file
// version ";1" removed; the self and parent entries are the single bytes 0x00
// and 0x01.
struct IsoEntry {
    std::string name;
    std::uint32_t extent = 0;
    std::uint32_t size = 0;
    bool directory = false;
};

constexpr std::uint64_t kBlockBytes = 2048;
// Bounds what a damaged or hostile image can make a listing allocate.
constexpr std::uint64_t kMaxDirectoryBytes = 16 * 1024 * 1024;
constexpr std::uint64_t kFirstDescriptorBlock = 16;
constexpr std::uint64_t kMaxDescriptors = 256;

// Both-endian fields: the little-endian copy, which the big-endian copy must equal.
std::uint16_t both16(const unsigned char* p);
std::uint32_t both32(const unsigned char* p);

// Decodes the record at p, of which at most `available` bytes may be used.
IsoEntry record(const unsigned char* p, std::uint64_t available, std::uint64_t volumeBytes);

// Reads and decodes the directory `dir`; names in the result are unique.
std::vector<IsoEntry> directory(ReadOnlyDataStream& stream, const IsoEntry& dir,
                                std::uint64_t volumeBytes);

// The first entry called `name`, which must be of the asked kind.
IsoEntry require(const std::vector<IsoEntry>& listing, const char* name, bool directory);

// The volume scan: the entries of "vorn.cc", "umbr.cc" and "intro.cc" in the
// folder "game" of the track's primary volume, in that order.
std::array<IsoEntry, 3> scanArchives(ReadOnlyDataStream& track);

}  // namespace kestrin::iso9660
