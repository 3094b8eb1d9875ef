// Reading the members of a CC archive the way the game's loaders do: by a
// member name that maps to the entry's id, the whole member at once.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "common/path.h"
#include "data/cc_archive.h"
#include "data/cc_readers.h"

namespace kestrin::fuzz {

// A name whose id is `id`: four hex digits are their own id.
inline std::string ccMemberName(std::uint16_t id) {
    char name[8];
    std::snprintf(name, sizeof name, "%04X", static_cast<unsigned>(id));
    return name;
}

// Reads the members of the first `limit` entries and the last one; a loader
// never walks a whole index of 65,535 entries, and each read re-checks it.
inline void readCcMembers(const KV::Shared::Vorn::BaseCCArchive& archive, std::size_t limit) {
    const auto& index = archive.index();
    for (std::size_t k = 0; k < index.size(); ++k) {
        if (k >= limit && k + 1 != index.size()) continue;
        const std::string name = ccMemberName(index[static_cast<std::uint32_t>(k)]._id);
        std::unique_ptr<Common::SeekableReadStream> stream(
            archive.createReadStreamForMember(Common::Path(name.c_str(), '\0')));
        if (stream) readBytes(*stream, name);
    }
}

}  // namespace kestrin::fuzz
