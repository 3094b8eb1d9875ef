// Fixture writer for ISO9660 volumes as the game's CD data track holds them:
// system area, volume descriptors (primary by default), terminator, a root
// folder with "GAME" and a GAME folder with the three archives. Every field a
// reader checks can be changed on its own; the defaults give a valid volume.
// The result is the logical track (2048-byte blocks); wrap it with
// rawMode1Track for a raw image.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::test {

// One directory record, field by field.
struct IsoRecord {
    std::string identifier;                // as recorded ("VORN.CC;1", "\0" self, "\1" parent)
    std::uint32_t extent = 0;
    std::uint32_t size = 0;
    std::uint8_t flags = 0;                // 2 = directory
    std::uint8_t extendedAttributeLength = 0;
    std::uint8_t fileUnitSize = 0;
    std::uint8_t interleaveGap = 0;
    std::uint16_t volumeSequence = 1;
    std::uint8_t padding = 0;              // the byte after an even-length identifier
    std::string systemUse;                 // bytes after the identifier (and padding)
    std::optional<std::uint8_t> length;    // overrides the computed record length

    std::string encode() const;
};

// A directory entry of the volume: a record whose extent and size the builder
// fills in (unless set here) from `data`, or from the GAME listing for
// directories.
struct IsoVolumeEntry {
    IsoRecord record;
    std::string data;  // a file's bytes
    bool keepPlacement = false;  // use record.extent and record.size as given

    static IsoVolumeEntry file(std::string identifier, std::string data);
    static IsoVolumeEntry folder(std::string identifier);
};

// Where the builder put things, for tests that patch bytes.
struct IsoLayout {
    std::uint32_t rootBlock = 0;
    std::uint32_t rootSize = 0;
    std::uint32_t gameBlock = 0;
    std::uint32_t gameSize = 0;
    std::map<std::string, std::uint32_t> fileBlocks;  // by identifier as recorded
    std::uint32_t totalBlocks = 0;
};

// Default archive contents: small, distinct, valid CC archives of 5000, 300
// and 2100 bytes; vorn.cc spans several sectors so that raw reads cross
// sector boundaries.
std::string defaultVornCc();
std::string defaultUmbrCc();
std::string defaultIntroCc();

struct IsoVolume {
    // Descriptor types in block order starting at block 16; every 1 is a copy
    // of the primary, 0, 2, 3 and others are bare descriptors of that type.
    std::vector<std::uint8_t> descriptors = {1};
    bool terminator = true;
    std::uint16_t blockSize = 2048;
    std::uint16_t volumeSetSize = 1;
    std::uint16_t volumeSequence = 1;
    std::uint8_t fileStructureVersion = 1;
    std::optional<std::uint32_t> volumeBlocks;  // overrides the volume space size
    std::optional<IsoRecord> rootRecord;        // overrides the primary's root record
    std::vector<IsoVolumeEntry> root = {IsoVolumeEntry::folder("GAME")};
    std::vector<IsoVolumeEntry> game = {IsoVolumeEntry::file("VORN.CC;1", defaultVornCc()),
                                        IsoVolumeEntry::file("UMBR.CC;1", defaultUmbrCc()),
                                        IsoVolumeEntry::file("INTRO.CC;1", defaultIntroCc())};
    bool selfAndParent = true;  // begin each listing with the 0x00 and 0x01 records
    std::uint32_t extraBlocks = 0;  // zero blocks appended after the volume

    std::string build(IsoLayout* layout = nullptr) const;
};

// Little-endian then big-endian copies, as ISO9660 stores them.
std::string both16(std::uint16_t value);
std::string both32(std::uint32_t value);

}  // namespace kestrin::test
