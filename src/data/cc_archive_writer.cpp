// Writing side of the CC archive: the scrambled index of an entry table, as
// the reading side unscrambles it.
#include <vector>

#include "common/fatal.h"
#include "data/cc_archive.h"

namespace KV::Shared::Vorn {

bool BaseCCArchive::saveIndex(Common::WriteStream& stream) const {
    const std::size_t count = _index.size();
    if (count > 0xFFFF) {
        warning("CC index of %zu entries exceeds the 16-bit entry count", count);
        return false;
    }
    std::vector<std::uint8_t> plain(count * kCcEntryBytes, 0);
    for (std::size_t j = 0; j < count; ++j) {
        const CCEntry& entry = _index[static_cast<std::uint32_t>(j)];
        std::uint8_t* e = plain.data() + j * kCcEntryBytes;
        e[0] = static_cast<std::uint8_t>(entry._id);
        e[1] = static_cast<std::uint8_t>(entry._id >> 8);
        // Only 24 bits of the offset fit the format.
        e[2] = static_cast<std::uint8_t>(entry._writeOffset);
        e[3] = static_cast<std::uint8_t>(entry._writeOffset >> 8);
        e[4] = static_cast<std::uint8_t>(entry._writeOffset >> 16);
        e[5] = static_cast<std::uint8_t>(entry._size);
        e[6] = static_cast<std::uint8_t>(entry._size >> 8);
        e[7] = 0;
    }
    encodeCcIndexBytes(plain.data(), plain.size());
    stream.writeUint16LE(static_cast<std::uint16_t>(count));
    if (!plain.empty()) {
        stream.write(plain.data(), static_cast<std::uint32_t>(plain.size()));
    }
    return true;
}

}  // namespace KV::Shared::Vorn
