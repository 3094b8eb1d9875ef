// ISO9660 volume writer for tests.
#include "support/data/iso_volume.h"

#include <stdexcept>

#include "support/data/cc_archive_file.h"

namespace kestrin::test {

namespace {

// A volume is built in two passes, because directory records hold block numbers that are known
// only once the listings have been measured. IsoVolume::build sizes both listings, hands out
// blocks to the files in order, then writes descriptors, listings and file data into one zeroed
// string. IsoRecord::encode gives the bytes of each directory record, and the same encoding serves
// for measuring and for writing, so the sizes agree. Overrides change what is recorded, not where
// the builder puts its own listings.
constexpr std::size_t kBlock = 2048;

// Rounds up: 2048 bytes take one block, 2049 take two, and 0 take none.
std::uint32_t blocksFor(std::size_t bytes) { return static_cast<std::uint32_t>((bytes + kBlock - 1) / kBlock); }

// Overwrites in place, so the string keeps its length as long as the bytes fit; a start beyond the
// end throws std::out_of_range.
void put(std::string& out, std::size_t at, const std::string& bytes) { out.replace(at, bytes.size(), bytes); }

// Packs records into blocks; a record never crosses a block boundary.
std::string listing(const std::vector<IsoRecord>& records) {
    std::string out;
    for (const IsoRecord& record : records) {
        const std::string bytes = record.encode();
        // On an exact block boundary this is a whole block, not 0, so no padding is added there.
        // With 2030 bytes written, 18 are left and a 34-byte record moves on to offset 2048.
        const std::size_t left = kBlock - out.size() % kBlock;
        if (bytes.size() > left) {
            out.append(left, '\0');
        }
        out += bytes;
    }
    // A listing without records still fills one block of zeros, so each folder has a block of its
    // own.
    out.resize(blocksFor(out.size() == 0 ? 1 : out.size()) * kBlock, '\0');
    return out;
}

IsoRecord selfRecord(std::uint32_t extent, std::uint32_t size, char id) {
    IsoRecord r;
    r.identifier = std::string(1, id);
    r.extent = extent;
    r.size = size;
    r.flags = 2;
    return r;
}

std::string pattern(const std::string& seed, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Each pass over the seed adds one more to its characters: with the 19-character VORN
        // seed, byte 0 is 'V' and byte 19 is 'W'. Neighbouring passes therefore differ, and data
        // read from a wrong offset shows.
        out[i] = static_cast<char>(seed[i % seed.size()] + i / seed.size());
    }
    return out;
}

// A CC archive of exactly `size` bytes whose one member holds the pattern,
// so that detection admits it.
std::string archiveOfPattern(const std::string& seed, std::size_t size) {
    // The index of one member is taken off first so that the total comes to `size`; `size` must
    // exceed it, since the unsigned subtraction would wrap.
    return textOf(ccArchive({CcMember("fill", bytesOf(pattern(seed, size - ccIndexBytes(1))))}));
}

}  // namespace

std::string both16(std::uint16_t v) {
    // 2048 is 0x0800 and gives the bytes 00 08 08 00.
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8), static_cast<char>(v >> 8),
            static_cast<char>(v & 0xFF)};
}

std::string both32(std::uint32_t v) {
    std::string out(8, '\0');
    for (int i = 0; i < 4; ++i) {
        // Byte i counts from the low end and goes to both i and 7 - i: 26 gives 1A 00 00 00 00 00
        // 00 1A.
        out[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        out[static_cast<std::size_t>(7 - i)] = static_cast<char>(v >> (8 * i));
    }
    return out;
}

std::string IsoRecord::encode() const {
    std::string out(33, '\0');
    out[1] = static_cast<char>(extendedAttributeLength);
    put(out, 2, both32(extent));
    put(out, 10, both32(size));
    out[25] = static_cast<char>(flags);
    out[26] = static_cast<char>(fileUnitSize);
    out[27] = static_cast<char>(interleaveGap);
    put(out, 28, both16(volumeSequence));
    out[32] = static_cast<char>(identifier.size());
    out += identifier;
    // The fixed part has 33 bytes, so an even identifier needs one more byte to make the length
    // even: "GAME" gives 33 + 4 + 1 = 38, "VORN.CC;1" gives 33 + 9 = 42.
    if (identifier.size() % 2 == 0) {
        out += static_cast<char>(padding);
    }
    out += systemUse;
    // Set last, when padding and system use are counted. An override changes only this byte; the
    // record still has all its bytes.
    out[0] = static_cast<char>(length ? *length : out.size());
    return out;
}

IsoVolumeEntry IsoVolumeEntry::file(std::string identifier, std::string data) {
    IsoVolumeEntry e;
    e.record.identifier = std::move(identifier);
    e.data = std::move(data);
    return e;
}

IsoVolumeEntry IsoVolumeEntry::folder(std::string identifier) {
    IsoVolumeEntry e;
    e.record.identifier = std::move(identifier);
    e.record.flags = 2;
    return e;
}

std::string defaultVornCc() { return archiveOfPattern("VORN archive bytes ", 5000); }
std::string defaultUmbrCc() { return archiveOfPattern("UMBR archive ", 300); }
std::string defaultIntroCc() { return archiveOfPattern("INTRO archive data ", 2100); }

std::string IsoVolume::build(IsoLayout* layoutOut) const {
    IsoLayout layout;
    // By default 16 system blocks, one descriptor and the terminator put the root listing at block
    // 18.
    const std::uint32_t firstAfterDescriptors =
        static_cast<std::uint32_t>(16 + descriptors.size() + (terminator ? 1 : 0));

    // Sizes of the listings do not depend on extents, so measure with zeros.
    auto records = [&](const std::vector<IsoVolumeEntry>& entries, std::uint32_t self,
                       std::uint32_t selfSize, std::uint32_t parent, std::uint32_t parentSize) {
        std::vector<IsoRecord> out;
        if (selfAndParent) {
            out.push_back(selfRecord(self, selfSize, '\0'));
            out.push_back(selfRecord(parent, parentSize, '\1'));
        }
        for (const IsoVolumeEntry& e : entries) {
            out.push_back(e.record);
        }
        return out;
    };
    const std::uint32_t rootBytes =
        static_cast<std::uint32_t>(listing(records(root, 0, 0, 0, 0)).size());
    const std::uint32_t gameBytes =
        static_cast<std::uint32_t>(listing(records(game, 0, 0, 0, 0)).size());
    layout.rootBlock = firstAfterDescriptors;
    layout.rootSize = rootBytes;
    // Listing sizes are whole blocks, so the division is exact; the default GAME listing lands at
    // block 19.
    layout.gameBlock = layout.rootBlock + rootBytes / kBlock;
    layout.gameSize = gameBytes;
    std::uint32_t next = layout.gameBlock + gameBytes / kBlock;

    // Works on a copy, so build leaves the volume's own entries unchanged and can be repeated.
    // Both calls advance the same `next`, which puts the root's files ahead of those in GAME.
    auto place = [&](std::vector<IsoVolumeEntry> entries) {
        for (IsoVolumeEntry& e : entries) {
            // Such an entry reserves no block, is absent from fileBlocks and has its data left
            // unwritten below.
            if (e.keepPlacement) {
                continue;
            }
            // There is one subfolder listing, so a directory entry under whatever identifier
            // points to it.
            if (e.record.flags & 2) {
                e.record.extent = layout.gameBlock;
                e.record.size = layout.gameSize;
            } else {
                // By default VORN starts at block 20 and takes three, UMBR is at 23, INTRO at 24
                // takes two, and `next` ends at 26.
                e.record.extent = next;
                e.record.size = static_cast<std::uint32_t>(e.data.size());
                layout.fileBlocks[e.record.identifier] = next;
                next += blocksFor(e.data.size());
            }
        }
        return entries;
    };
    const std::vector<IsoVolumeEntry> placedRoot = place(root);
    const std::vector<IsoVolumeEntry> placedGame = place(game);
    layout.totalBlocks = next;

    std::string volume(static_cast<std::size_t>(next + extraBlocks) * kBlock, '\0');
    IsoRecord rootSelf = selfRecord(layout.rootBlock, layout.rootSize, '\0');
    std::string primary(kBlock, '\0');
    primary[0] = 1;
    put(primary, 1, "CD001");
    primary[6] = 1;
    // The extra blocks are not counted here, so the string can be longer than the size the volume
    // declares.
    put(primary, 80, both32(volumeBlocks ? *volumeBlocks : next));
    put(primary, 120, both16(volumeSetSize));
    put(primary, 124, both16(volumeSequence));
    put(primary, 128, both16(blockSize));
    const std::string rootBytesRecord = (rootRecord ? *rootRecord : rootSelf).encode();
    // An overlong root record is cut at the end of the block, so the descriptor stays 2048 bytes.
    // Byte 881 is written afterwards and survives such a record.
    put(primary, 156, rootBytesRecord.substr(0, kBlock - 156));
    primary[881] = static_cast<char>(fileStructureVersion);

    std::size_t block = 16;
    for (std::uint8_t type : descriptors) {
        std::string d(kBlock, '\0');
        if (type == 1) {
            d = primary;
        } else {
            d[0] = static_cast<char>(type);
            put(d, 1, "CD001");
            d[6] = 1;
        }
        put(volume, block++ * kBlock, d);
    }
    // `block` now stands just past the descriptors; without a terminator the root listing occupies
    // this block instead.
    if (terminator) {
        std::string d(kBlock, '\0');
        d[0] = '\xFF';
        put(d, 1, "CD001");
        d[6] = 1;
        put(volume, block * kBlock, d);
    }

    auto childRecords = [&](const std::vector<IsoVolumeEntry>& entries) {
        std::vector<IsoRecord> out;
        for (const IsoVolumeEntry& e : entries) {
            out.push_back(e.record);
        }
        return out;
    };
    std::vector<IsoRecord> rootList;
    std::vector<IsoRecord> gameList;
    if (selfAndParent) {
        // The root is its own parent, so both records carry the same extent. A rootRecord override
        // does not reach this listing.
        rootList = {rootSelf, selfRecord(layout.rootBlock, layout.rootSize, '\1')};
        gameList = {selfRecord(layout.gameBlock, layout.gameSize, '\0'), selfRecord(layout.rootBlock, layout.rootSize, '\1')};
    }
    for (const IsoRecord& r : childRecords(placedRoot)) {
        rootList.push_back(r);
    }
    for (const IsoRecord& r : childRecords(placedGame)) {
        gameList.push_back(r);
    }
    put(volume, layout.rootBlock * kBlock, listing(rootList));
    put(volume, layout.gameBlock * kBlock, listing(gameList));
    for (const auto* entries : {&placedRoot, &placedGame}) {
        for (const IsoVolumeEntry& e : *entries) {
            if (!(e.record.flags & 2) && !e.keepPlacement && !e.data.empty()) {
                put(volume, static_cast<std::size_t>(e.record.extent) * kBlock, e.data);
            }
        }
    }
    if (layoutOut) {
        *layoutOut = layout;
    }
    return volume;
}

}  // namespace kestrin::test
