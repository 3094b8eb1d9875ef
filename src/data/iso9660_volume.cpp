// ISO9660 volume scan of a CD data track.
//
// Volume descriptor (one logical block; only the primary's fields past 6 are read):
//   0    1  type: 0 boot, 1 primary, 2 supplementary, 3 partition, 255 terminator
//   1    5  "CD001"
//   6    1  version, 1
//   80   8  volume space size in blocks, both-endian 32
//   120  4  volume set size, both-endian 16, must be 1
//   124  4  volume sequence number, both-endian 16, must be 1
//   128  4  logical block size, both-endian 16, must be 2048
//   156 34  root directory record
//   881  1  file structure version, 1
//
// Directory record:
//   0  1  record length (>= 34, within the current block)
//   1  1  extended attribute record length, 0
//   2  8  extent, both-endian 32
//   10 8  data length, both-endian 32
//   25 1  flags: bit 0 hidden, bit 1 directory, nothing else
//   26 1  file unit size, 0;  27 1  interleave gap, 0
//   28 4  volume sequence number, both-endian 16, must be 1
//   32 1  identifier length L;  33 L identifier;  one zero byte when L is even
#include "data/iso9660_volume.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "common/types.h"

namespace kestrin::iso9660 {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

constexpr std::size_t kRecordFixedBytes = 33;
constexpr std::size_t kRootRecordOffset = 156;
constexpr std::size_t kRootRecordBytes = 34;

}  // namespace

std::uint16_t both16(const unsigned char* p) {
    const std::uint16_t little = READ_LE_UINT16(p);
    const std::uint16_t big = READ_BE_UINT16(p + 2);
    if (little != big) {
        fail("ISO9660 both-endian 16-bit mismatch");
    }
    return little;
}

std::uint32_t both32(const unsigned char* p) {
    const std::uint32_t little = READ_LE_UINT32(p);
    const std::uint32_t big = READ_BE_UINT32(p + 4);
    if (little != big) {
        fail("ISO9660 both-endian 32-bit mismatch");
    }
    return little;
}

IsoEntry record(const unsigned char* p, std::uint64_t available, std::uint64_t volumeBytes) {
    if (available <= kRecordFixedBytes || p[0] <= kRecordFixedBytes || p[0] > available) {
        fail("Malformed ISO9660 directory record");
    }
    const std::size_t length = p[0];
    const std::size_t idLength = p[32];
    const bool even = idLength % 2 == 0;
    if ((!even && length < kRecordFixedBytes + idLength) ||
        (even && (idLength == 0 || length < kRecordFixedBytes + 1 + idLength))) {
        fail("Malformed ISO9660 directory record");
    }
    const unsigned flags = p[25];
    if (p[1] != 0 || p[26] != 0 || p[27] != 0 || (flags & 0x80) != 0) {
        fail("Unsupported ISO9660 extended/interleaved/multi-extent record");
    }
    if (flags > 3 || both16(p + 28) != 1) {
        fail("Unsupported ISO9660 directory flags or volume sequence");
    }
    if (even && p[kRecordFixedBytes + idLength] != 0) {
        fail("Invalid ISO9660 filename padding");
    }
    IsoEntry entry;
    entry.extent = both32(p + 2);
    entry.size = both32(p + 10);
    entry.directory = (flags & 0x02) != 0;
    const std::uint64_t start = std::uint64_t{entry.extent} * kBlockBytes;
    if (start > volumeBytes || entry.size > volumeBytes - start) {
        fail("ISO9660 extent outside volume");
    }
    entry.name = lower(std::string(reinterpret_cast<const char*>(p + kRecordFixedBytes), idLength));
    if (entry.name == std::string(1, '\0') || entry.name == "\x01") {
        return entry;
    }
    const std::size_t semicolon = entry.name.find(';');
    if (semicolon != std::string::npos) {
        if (entry.directory || entry.name.compare(semicolon, std::string::npos, ";1") != 0) {
            fail("Unsupported ISO9660 file version");
        }
        entry.name.resize(semicolon);
    }
    if (entry.name.find_first_of("/\\") != std::string::npos) {
        fail("Malformed ISO9660 filename");
    }
    return entry;
}

std::vector<IsoEntry> directory(ReadOnlyDataStream& stream, const IsoEntry& dir,
                                std::uint64_t volumeBytes) {
    if (!dir.directory || dir.size == 0 || dir.size > kMaxDirectoryBytes) {
        fail("Invalid or oversized ISO9660 directory");
    }
    const std::uint64_t size = dir.size;
    std::vector<unsigned char> buffer(size, 0);
    // record() has already tied the extent to the volume and the volume to the
    // track; a stream that still cannot deliver is refused, never padded.
    if (!stream.seek(std::uint64_t{dir.extent} * kBlockBytes) ||
        stream.read(buffer.data(), size) != size) {
        fail("Invalid or oversized ISO9660 directory");
    }
    std::vector<IsoEntry> listing;
    // Names are checked against a hash set so that a directory of many
    // records costs linear time.
    std::unordered_set<std::string> names;
    std::uint64_t position = 0;
    while (position < size) {
        const std::uint64_t available =
            std::min(kBlockBytes - position % kBlockBytes, size - position);
        if (buffer[position] == 0) {
            for (std::uint64_t i = 0; i < available; ++i) {
                if (buffer[position + i] != 0) {
                    fail("Nonzero ISO9660 directory padding");
                }
            }
            position += available;
            continue;
        }
        IsoEntry entry = record(buffer.data() + position, available, volumeBytes);
        if (!names.insert(entry.name).second) {
            fail("Duplicate ISO9660 directory name: " + entry.name);
        }
        position += buffer[position];
        listing.push_back(std::move(entry));
    }
    return listing;
}

IsoEntry require(const std::vector<IsoEntry>& listing, const char* name, bool directory) {
    for (const IsoEntry& entry : listing) {
        if (entry.name == name) {
            if (entry.directory != directory) {
                fail(std::string("Wrong ISO9660 entry type: ") + name);
            }
            return entry;
        }
    }
    fail(std::string("Missing ISO9660 source entry: ") + name);
}

std::array<IsoEntry, 3> scanArchives(ReadOnlyDataStream& track) {
    unsigned char descriptor[kBlockBytes] = {};
    bool primarySeen = false;
    bool terminated = false;
    IsoEntry root;
    std::uint64_t volumeBytes = 0;
    for (std::uint64_t block = kFirstDescriptorBlock;
         block < kFirstDescriptorBlock + kMaxDescriptors; ++block) {
        if ((block + 1) * kBlockBytes > track.size()) {
            fail("Missing ISO9660 volume descriptor");
        }
        if (!track.seek(block * kBlockBytes) || track.read(descriptor, kBlockBytes) != kBlockBytes) {
            fail("Missing ISO9660 volume descriptor");
        }
        if (std::memcmp(descriptor + 1, "CD001", 5) != 0 || descriptor[6] != 1) {
            fail("Invalid ISO9660 volume descriptor");
        }
        const unsigned type = descriptor[0];
        if (type == 0 || type == 2 || type == 3) {
            continue;
        }
        if (type == 1) {
            if (primarySeen) {
                fail("Ambiguous ISO9660 primary volumes");
            }
            // All three both-endian fields are read before any is judged, so
            // a damaged copy is reported as such even next to a wrong value.
            const std::uint16_t blockSize = both16(descriptor + 128);
            const std::uint16_t setSize = both16(descriptor + 120);
            const std::uint16_t sequence = both16(descriptor + 124);
            if (blockSize != kBlockBytes || setSize != 1 || sequence != 1 || descriptor[881] != 1) {
                fail("Unsupported ISO9660 block size or volume layout");
            }
            const std::uint32_t blocks = both32(descriptor + 80);
            if (blocks == 0 || std::uint64_t{blocks} * kBlockBytes > track.size()) {
                fail("ISO9660 volume exceeds data track");
            }
            volumeBytes = std::uint64_t{blocks} * kBlockBytes;
            root = record(descriptor + kRootRecordOffset, kRootRecordBytes, volumeBytes);
            primarySeen = true;
            continue;
        }
        if (type == 255) {
            if (!primarySeen) {
                fail("Incomplete ISO9660 volume descriptors");
            }
            terminated = true;
            break;
        }
        fail("Unsupported ISO9660 volume descriptor type");
    }
    if (!terminated) {
        fail("Incomplete ISO9660 volume descriptors");
    }
    IsoEntry game;
    {
        const std::vector<IsoEntry> rootListing = directory(track, root, volumeBytes);
        game = require(rootListing, "game", true);
    }
    const std::vector<IsoEntry> gameListing = directory(track, game, volumeBytes);
    return {require(gameListing, "vorn.cc", false), require(gameListing, "umbr.cc", false),
            require(gameListing, "intro.cc", false)};
}

}  // namespace kestrin::iso9660
