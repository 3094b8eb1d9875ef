// CC archive fixture writer over the program's own index writer.
#include "support/data/cc_archive_file.h"

#include <stdexcept>

#include "common/path.h"
#include "data/cc_archive.h"

namespace kestrin::test {

namespace {

// Gives the writer a table to save; it never serves members.
class IndexTable : public KV::Shared::Vorn::BaseCCArchive {
public:
    // Opens the inherited index to build(), which fills it by hand so that ids, offsets and sizes
    // can be wrong on purpose.
    Common::Array<KV::Shared::Vorn::CCEntry>& entries() { return _index; }
    Common::SeekableReadStream* createReadStreamForMember(const Common::Path&) const override {
        return nullptr;
    }
};

std::uint16_t idOf(const CcMember& member) {
    if (member.id) {
        return *member.id;
    }
    // With '\0' as the separator, a slash in the name is not taken as a component break.
    return KV::Shared::Vorn::BaseCCArchive::convertNameToId(Common::Path(member.name.c_str(), '\0'));
}

}  // namespace

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

CcMember CcMember::withId(std::uint16_t memberId, Bytes payload) {
    CcMember member;
    member.id = memberId;
    member.bytes = std::move(payload);
    return member;
}

std::uint32_t VectorWriteStream::write(const void* data, std::uint32_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
    return size;
}

std::vector<std::uint32_t> CcArchiveFile::payloadOffsets(const CcArchiveFile& file) {
    std::vector<std::uint32_t> offsets;
    // Payloads start right after the index: two members of 3 and 5 bytes have an 18-byte index and
    // offsets 18 and 21. A member without a payload takes no room, so the next one shares its
    // offset.
    std::size_t at = ccIndexBytes(file.members.size());
    for (const CcMember& member : file.members) {
        offsets.push_back(static_cast<std::uint32_t>(at));
        if (member.writePayload) {
            at += member.bytes.size();
        }
    }
    return offsets;
}

Bytes CcArchiveFile::build() const {
    IndexTable table;
    const std::vector<std::uint32_t> offsets = payloadOffsets(*this);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const CcMember& member = members[i];
        // The stored size has 16 bits, so 65536 would be cut to 0. A larger payload is accepted if
        // the member sets its own stored size.
        if (member.bytes.size() > 0xFFFF && !member.size) {
            throw std::invalid_argument("CC fixture member larger than 65535 bytes: " + member.name);
        }
        KV::Shared::Vorn::CCEntry entry;
        entry._id = idOf(member);
        // An override changes the index entry alone; the payload stays at its computed place.
        entry._writeOffset = member.offset.value_or(offsets[i]);
        entry._size = member.size.value_or(static_cast<std::uint16_t>(member.bytes.size()));
        table.entries().push_back(entry);
    }
    Bytes out;
    VectorWriteStream stream(out);
    // Must run before the payloads are appended, since the offsets count from the end of the
    // index.
    if (!table.saveIndex(stream)) {
        throw std::invalid_argument("CC fixture has more entries than the index can count");
    }
    for (const CcMember& member : members) {
        if (!member.writePayload) {
            continue;
        }
        for (std::uint8_t b : member.bytes) {
            out.push_back(encoded ? static_cast<std::uint8_t>(b ^ KV::Shared::Vorn::kCcContentKey) : b);
        }
    }
    // Padding is plain zeros, not XORed, and a padTo below the current size changes nothing.
    if (out.size() < padTo) {
        out.resize(padTo, 0);
    }
    return out;
}

Bytes ccArchive(const std::vector<CcMember>& members, bool encoded) {
    CcArchiveFile file;
    file.members = members;
    file.encoded = encoded;
    return file.build();
}

void setReservedByte(Bytes& archive, std::size_t entry, std::uint8_t value) {
    // Skips the 2-byte count and picks the last of the entry's 8 bytes: entry 1 gives 17.
    const std::size_t at = 2 + 8 * entry + 7;
    if (at >= archive.size()) {
        throw std::out_of_range("CC fixture has no such index entry");
    }
    // Scramble `value` with the key of index byte 8·entry + 7.
    const auto key = static_cast<std::uint8_t>(0x7D + 0x38 * (entry & 0xFF));
    // Subtracts the key, then rotates right by 2, the inverse of rotating left by 2 and adding the
    // key. For entry 0 and value 0 the key is 0x7D, diff is 0x83 and the stored byte is 0xE0.
    const auto diff = static_cast<std::uint8_t>(value - key);
    archive[at] = static_cast<std::uint8_t>((diff >> 2) | (diff << 6));
}

}  // namespace kestrin::test
