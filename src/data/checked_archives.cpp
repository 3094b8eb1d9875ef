// Admission and checked member reads of the installed CC archives, and the
// in-memory New Game container.
#include "data/checked_archives.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "common/types.h"
#include "data/cc_readers.h"
#include "data/russian_translation.h"

namespace kestrin {

namespace {

using KV::Shared::Vorn::ccStoredReservedBytesAreZero;
using KV::Shared::Vorn::kCcEntryBytes;

// Proves a CC index once, when an archive is constructed, so that later member reads can index
// straight into the bytes. For an installed archive, admitIndex fills the inherited _index and
// positions_, and a member read then looks up the entry, copies and decodes its payload, and lets
// the translation replace it. The translation's answers are kept in substitutions_, which const
// reads modify. The in-memory container goes through similar extent checks but hands out views of
// its own buffer instead of copies.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// An owning memory stream over a copy of `bytes` (empty for no bytes).
Common::SeekableReadStream* ownedStream(const std::vector<std::uint8_t>& bytes) {
    // One byte is requested for empty input because malloc(0) may return null, which would look
    // like a failed allocation.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    if (!bytes.empty()) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    return new Common::MemoryReadStream(copy, static_cast<std::uint32_t>(bytes.size()), DisposeAfterUse::YES);
}

}  // namespace

// file_ is initialised before the body runs, as the stream is opened from it and admitIndex takes
// the identity and path for its errors from it. A throw from here leaves no archive behind.
CheckedInstalledArchive::CheckedInstalledArchive(ReadOnlyDataFile file, VornArchiveRole role,
                                                 std::shared_ptr<const VornRussianTranslation> translation)
    : file_(file.admit()), role_(role), translation_(std::move(translation)) {
    const std::unique_ptr<ReadOnlyDataStream> source = file_.open();
    admitIndex(*source);
}

// Keeps the file as given, without admit(), so its bytes may be absent. Such an object serves to
// check an index; asking it for an existing member throws std::logic_error when there are no
// bytes.
CheckedInstalledArchive::CheckedInstalledArchive(IndexOnly, const ReadOnlyDataFile& file) : file_(file) {
    const std::unique_ptr<ReadOnlyDataStream> source = file_.open();
    admitIndex(*source);
}

// The probe is built only for the exceptions its constructor may throw. A normal return means the
// index and every member extent passed.
void CheckedInstalledArchive::checkIndex(const ReadOnlyDataFile& file) {
    const CheckedInstalledArchive probe(IndexOnly{}, file);
}

void CheckedInstalledArchive::admitIndex(ReadOnlyDataStream& source) {
    const std::string identity = file_.identity();
    const std::uint64_t sourceSize = source.size();
    // Holds the count and the index together, because loadIndex is given both in one stream and
    // stored.size() later marks the first offset a payload may have.
    std::vector<std::uint8_t> stored(2, 0);
    if (source.read(stored.data(), 2) != 2) {
        throw VornDamagedArchive("Truncated CC count: " + identity, file_.path);
    }
    const std::size_t count = READ_LE_UINT16(stored.data());
    const std::size_t indexBytes = count * kCcEntryBytes;
    // An archive without members is refused. The extent is compared with the source size before
    // the buffer grows, so a count too large for the source causes no further read.
    if (count == 0 || sourceSize < indexBytes + 2) {
        throw VornDamagedArchive("Invalid CC index extent: " + identity, file_.path);
    }
    stored.resize(2 + indexBytes);
    if (source.read(stored.data() + 2, indexBytes) != indexBytes) {
        throw VornDamagedArchive("Truncated CC index: " + identity, file_.path);
    }
    if (!ccStoredReservedBytesAreZero(stored.data() + 2, count)) {
        throw VornDamagedArchive("Invalid CC reserved index byte: " + identity, file_.path);
    }
    Common::MemoryReadStream index(stored.data(), static_cast<std::uint32_t>(stored.size()));
    loadIndex(index);
    // A map, not a comparison of all pairs: an index may hold 65,535 entries.
    positions_.reserve(_index.size());
    // emplace does not replace an id that is already present but reports false, which reveals a
    // duplicate without a separate search.
    for (std::uint32_t j = 0; j < _index.size(); ++j) {
        if (!positions_.emplace(_index[j]._id, j).second) {
            throw VornDamagedArchive("Ambiguous CC member ID: " + identity, file_.path);
        }
    }
    // Every member lies inside the source after the index, so a member read
    // needs no check of its own.
    for (const KV::Shared::Vorn::CCEntry& entry : _index) {
        // A payload may begin right where the index ends: with 100 bytes of count and index,
        // offset 100 passes and 99 is refused.
        if (entry._offset < stored.size()) {
            throw VornDamagedArchive("CC member overlaps archive index: " + identity, file_.path);
        }
        // The sum is made in 64 bits so that a large offset cannot wrap to a small one. A member
        // may end exactly at the end of the source: offset 90 with size 10 fits in 100 bytes, size
        // 11 does not.
        if (sourceSize < std::uint64_t{entry._offset} + entry._size) {
            throw VornDamagedArchive("CC member payload is truncated: " + identity, file_.path);
        }
    }
}

// When the id is unknown, ccEntry is left as it was, so callers must test the result before using
// it.
bool CheckedInstalledArchive::getHeaderEntry(std::uint16_t id, KV::Shared::Vorn::CCEntry& ccEntry) const {
    const auto found = positions_.find(id);
    if (found == positions_.end()) {
        return false;
    }
    ccEntry = _index[found->second];
    return true;
}

CheckedInstalledArchive::~CheckedInstalledArchive() = default;
VornDamagedArchive::~VornDamagedArchive() = default;

Common::SeekableReadStream* CheckedInstalledArchive::createReadStreamForMember(const Common::Path& path) const {
    KV::Shared::Vorn::CCEntry entry;
    if (!getHeaderEntry(path, entry)) {
        return nullptr;
    }
    if (!file_.bytes) {
        // Only an archive built to check an index lacks its bytes.
        throw std::logic_error("CC archive admitted without its bytes: " + file_.identity());
    }
    // The payload is decoded in the buffer the returned stream owns, so an
    // unsubstituted member is copied only once out of the admitted bytes.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> payload(
        static_cast<std::uint8_t*>(std::malloc(entry._size == 0 ? 1 : entry._size)), &std::free);
    if (!payload) {
        throw std::bad_alloc();
    }
    std::memcpy(payload.get(), file_.bytes->data() + entry._offset, entry._size);
    std::uint8_t* const bytes = payload.get();
    for (std::size_t i = 0; i < entry._size; ++i) {
        // XOR with the key is applied to the private copy; doing it in the admitted bytes would
        // flip them back on the next read of the same member.
        bytes[i] ^= KV::Shared::Vorn::kCcContentKey;
    }

    if (translation_) {
        auto cached = substitutions_.find(entry._id);
        if (cached == substitutions_.end()) {
            // Asked before the cache is written, so a refusal leaves it unchanged.
            const std::vector<std::uint8_t> cdBytes(payload.get(), payload.get() + entry._size);
            auto answer = translation_->substitute(role_, entry._id, cdBytes);
            // An answer of "no substitute" is stored as well, so the translation is asked at most
            // once per id either way.
            cached = substitutions_.emplace(entry._id, std::move(answer)).first;
        }
        if (cached->second) {
            // The stream gets a copy, since the cached vector must serve later reads and dies with
            // the archive. The decoded payload is freed on return.
            return ownedStream(*cached->second);
        }
    }
    return new Common::MemoryReadStream(payload.release(), entry._size, DisposeAfterUse::YES);
}

std::optional<std::vector<std::uint8_t>> CheckedInstalledArchive::readMetadataChecked(const char* name,
                                                                                       std::size_t limit) const {
    const Common::Path path(name, '\0');
    KV::Shared::Vorn::CCEntry entry;
    if (!getHeaderEntry(path, entry)) {
        return std::nullopt;
    }
    // The qualified name bypasses virtual dispatch, so an override in a derived class would not be
    // used here.
    std::unique_ptr<Common::SeekableReadStream> stream(CheckedInstalledArchive::createReadStreamForMember(path));
    if (!stream) {
        return std::nullopt;
    }
    // size() is signed, so a negative value is refused before it is relied on as unsigned. A
    // member of exactly `limit` bytes passes, though readBytes still applies its own 0xFFFF cap.
    if (stream->size() < 0 || static_cast<std::uint64_t>(stream->size()) > limit) {
        throw VornGameFolderError(VornGameFolderFault::Kind::Damaged, file_.path, std::string("Oversized UMBR.CC/") + name);
    }
    return readBytes(*stream, name);
}

// Fixes the role to Umbr, which is what the translation receives along with each member id.
UmbrMetadataArchive::UmbrMetadataArchive(ReadOnlyDataFile file,
                                         std::shared_ptr<const VornRussianTranslation> translation)
    : CheckedInstalledArchive(std::move(file), VornArchiveRole::Umbr, std::move(translation)) {}

UmbrMetadataArchive::~UmbrMetadataArchive() = default;

InitialHollinArchive::InitialHollinArchive(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    if (bytes_.size() < 2) {
        fail("Truncated Hollin initial container");
    }
    const std::size_t count = READ_LE_UINT16(bytes_.data());
    const std::size_t indexBytes = 2 + count * kCcEntryBytes;
    if (count == 0 || bytes_.size() < indexBytes) {
        fail("Invalid Hollin initial index");
    }
    if (!ccStoredReservedBytesAreZero(bytes_.data() + 2, count)) {
        fail("Invalid reserved Hollin initial index byte");
    }
    // The stream ends with the index, so parsing cannot run on into the payloads.
    Common::MemoryReadStream index(bytes_.data(), static_cast<std::uint32_t>(indexBytes));
    loadIndex(index);
    for (const auto& entry : _index) {
        // The offset is compared with the size first, so that the subtraction cannot wrap. In a
        // container of 100 bytes, offset 90 leaves room for 10 bytes and a size of 11 is refused.
        if (entry._offset < indexBytes || entry._offset > bytes_.size() ||
            bytes_.size() - entry._offset < entry._size) {
            fail("Resource outside Hollin initial container");
        }
    }
}

InitialHollinArchive::~InitialHollinArchive() = default;

Common::SeekableReadStream* InitialHollinArchive::createReadStreamForMember(const Common::Path& path) const {
    KV::Shared::Vorn::CCEntry entry;
    if (!getHeaderEntry(path, entry)) {
        return nullptr;
    }
    // Members are served as stored, with no XOR step, and DisposeAfterUse::NO leaves the buffer
    // with bytes_.
    return new Common::MemoryReadStream(bytes_.data() + entry._offset, entry._size, DisposeAfterUse::NO);
}

}  // namespace kestrin
