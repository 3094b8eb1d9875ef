// Game-data identity and slot paths of the save-game layer.
#include "saves/save_file.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "data/read_only_data.h"

namespace kestrin {

namespace {

// Identifies installed game data by the size and CRC-32 of its archives and names save slots.
// fingerprint streams each archive through identityOf, and dataId turns the resulting signature
// into fixed-width hexadecimal text. Signature equality compares the same values directly. No
// state is kept between these calls.
constexpr std::uint64_t kChunk = 65536;

struct ArchiveIdentity {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

ArchiveIdentity identityOf(const ReadOnlyDataFile& file) {
    std::unique_ptr<ReadOnlyDataStream> stream = file.open();
    ArchiveIdentity identity;
    identity.size = stream->size();
    // With a null buffer zlib returns the CRC's starting value; each chunk then continues from the
    // previous result, so memory use stays at one chunk whatever the archive's size.
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<unsigned char> buffer(kChunk);
    while (stream->position() < stream->size()) {
        const std::uint64_t got = stream->read(buffer.data(), kChunk);
        if (got == 0) {
            // A stream that stops short of its size would otherwise spin here.
            throw std::runtime_error("Archive ended before its size: " + stream->identity());
        }
        crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
    }
    identity.crc = static_cast<std::uint32_t>(crc);
    return identity;
}

std::string hexDigits(std::uint64_t value, int digits) {
    // Sixteen digits hold any 64-bit value, plus the terminator; digits is a minimum width, so it
    // must not exceed 16.
    char text[17];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

bool operator==(const VornSaveResourceSignature& a, const VornSaveResourceSignature& b) {
    if (a.vornSize != b.vornSize || a.vornCrc != b.vornCrc || a.umbrPresent != b.umbrPresent) {
        return false;
    }
    // Presence is already known to match here, so without a second archive its size and CRC are
    // ignored.
    return !a.umbrPresent || (a.umbrSize == b.umbrSize && a.umbrCrc == b.umbrCrc);
}

VornSaveResourceSignature VornSaveFile::fingerprint(const GameInstallation& installation) {
    VornSaveResourceSignature signature;
    const ArchiveIdentity vorn = identityOf(archiveDataFile(installation, VornArchiveRole::Vorn));
    signature.vornSize = vorn.size;
    signature.vornCrc = vorn.crc;
    if (installation.umbr || !installation.umbrPath.empty()) {
        const ArchiveIdentity umbr = identityOf(archiveDataFile(installation, VornArchiveRole::Umbr));
        signature.umbrPresent = true;
        signature.umbrSize = umbr.size;
        signature.umbrCrc = umbr.crc;
    }
    return signature;
}

// A size of 4096 and CRC of 0xab without the second archive give
// "0000000000001000-000000ab-no-umbrane".
std::string VornSaveFile::dataId(const VornSaveResourceSignature& signature) {
    std::string id = hexDigits(signature.vornSize, 16) + "-" + hexDigits(signature.vornCrc, 8);
    if (signature.umbrPresent) {
        id += "-" + hexDigits(signature.umbrSize, 16) + "-" + hexDigits(signature.umbrCrc, 8);
    } else {
        id += "-no-umbrane";
    }
    return id;
}

std::filesystem::path VornSaveFile::slotPath(const std::filesystem::path& directory, std::uint32_t slot) {
    // The slot is unsigned, so a negative number converted to it becomes large and is refused too.
    if (slot > 9) {
        throw std::out_of_range("Save slot must be in 0..9");
    }
    return directory / ("slot-" + std::to_string(slot) + ".kvsave");
}

}  // namespace kestrin
