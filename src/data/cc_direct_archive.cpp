// Direct CC archive reading through the search set: index at construction,
// each member read from a freshly opened file.
#include "data/cc_direct_archive.h"

#include <cstdlib>
#include <vector>

#include "common/fatal.h"
#include "common/file.h"
#include "common/types.h"

namespace KV::Shared::Vorn {

CCArchive::CCArchive(const Common::Path& filename, const Common::String& prefix, bool encoded)
    : _filename(filename), _prefix(prefix), _encoded(encoded) {
    _prefix.toLowercase();
    loadIndexChecked();
}

CCArchive::CCArchive(const Common::Path& filename, bool encoded)
    : CCArchive(filename, Common::String(), encoded) {}

CCArchive::~CCArchive() = default;

void CCArchive::loadIndexChecked() {
    Common::File file;
    if (!file.open(_filename)) {
        error("Could not open file - %s", _filename.toString('\\').c_str());
    }
    // The index is vetted before it is decoded: a non-zero reserved byte is
    // not this format, and the decoder treats it as a broken precondition.
    // As with the stream's own word readers, count bytes missing at the end
    // read as zero: a file too short for a count is an empty archive.
    std::vector<std::uint8_t> head(2, 0);
    file.read(head.data(), 2);
    const std::size_t count = READ_LE_UINT16(head.data());
    const std::size_t indexBytes = count * kCcEntryBytes;
    head.resize(2 + indexBytes);
    if (indexBytes != 0 &&
        file.read(head.data() + 2, static_cast<std::uint32_t>(indexBytes)) != indexBytes) {
        error("Failed to read %zu bytes from CC file", indexBytes);
    }
    if (!ccStoredReservedBytesAreZero(head.data() + 2, count)) {
        error("Invalid CC reserved index byte in %s", _filename.toString('\\').c_str());
    }
    Common::MemoryReadStream index(head.data(), static_cast<std::uint32_t>(head.size()));
    loadIndex(index);
    file.close();
}

bool CCArchive::getHeaderEntry(const Common::Path& resourceName, CCEntry& ccEntry) const {
    Common::String name = resourceName.baseName();
    if (!_prefix.empty() && name.contains("|")) {
        name.toLowercase();
        const Common::String lead = _prefix + "|";
        if (!name.hasPrefix(lead)) {
            return false;
        }
        name = Common::String(name.c_str() + lead.size());
    }
    // Separator 0: the (shortened) name is one component as it stands.
    return BaseCCArchive::getHeaderEntry(convertNameToId(Common::Path(name.c_str(), '\0')), ccEntry);
}

Common::SeekableReadStream* CCArchive::createReadStreamForMember(const Common::Path& path) const {
    CCEntry entry;
    if (!getHeaderEntry(path, entry)) {
        return nullptr;
    }
    Common::File file;
    if (!file.open(_filename)) {
        error("Could not open CC file");
    }
    // Seeking inside the file and reading the whole member both bound the
    // entry against the file; either failing ends the program.
    if (entry._offset > file.size() || !file.seek(entry._offset)) {
        error("Failed to seek to %d bytes in CC file", static_cast<int>(entry._offset));
    }
    auto* data = static_cast<std::uint8_t*>(std::malloc(entry._size ? entry._size : 1));
    if (data == nullptr) {
        error("Failed to read %hu bytes in CC file", entry._size);
    }
    if (file.read(data, entry._size) != entry._size) {
        std::free(data);
        error("Failed to read %hu bytes in CC file", entry._size);
    }
    if (_encoded) {
        for (std::uint32_t i = 0; i < entry._size; ++i) {
            data[i] ^= kCcContentKey;
        }
    }
    file.close();
    return new Common::MemoryReadStream(data, entry._size, DisposeAfterUse::YES);
}

}  // namespace KV::Shared::Vorn
