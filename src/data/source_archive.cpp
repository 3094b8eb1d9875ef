// The raw installed archives in the search set, and the runtime that keeps
// them registered.
#include "data/source_archive.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace kestrin {

SourceReadStream::SourceReadStream(std::unique_ptr<ReadOnlyDataStream> source) : stream(std::move(source)) {}

SourceReadStream::~SourceReadStream() = default;

bool SourceReadStream::eos() const { return stream->position() >= stream->size(); }

// The count returned never exceeds dataSize, so narrowing it to 32 bits loses nothing. Fewer bytes
// at the end of the source are not an error; only an exception sets the flag, which stays set
// until clearErr.
std::uint32_t SourceReadStream::read(void* dataPtr, std::uint32_t dataSize) {
    try {
        return static_cast<std::uint32_t>(stream->read(dataPtr, dataSize));
    } catch (...) {
        readFailed = true;
        throw;
    }
}

std::int64_t SourceReadStream::pos() const { return static_cast<std::int64_t>(stream->position()); }

std::int64_t SourceReadStream::size() const { return static_cast<std::int64_t>(stream->size()); }

// Whence 0, 1 and 2 count from the start, the current position and the end. With a size of 100,
// whence 2 and offset -10 lead to 90, while offset 1 gives 101, which the inner stream refuses.
bool SourceReadStream::seek(std::int64_t offset, int whence) {
    std::int64_t base = 0;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = pos(); break;
    case 2: base = size(); break;
    default: return false;
    }
    // The base is never negative, so only a positive offset can overflow; the limit is tested by
    // subtraction because the sum itself would be undefined.
    if (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) {
        return false;
    }
    // A negative target must be caught before the cast below, which would turn it into a huge
    // unsigned position.
    if (offset <= 0 && base + offset < 0) {
        return false;
    }
    return stream->seek(static_cast<std::uint64_t>(base + offset));
}

// Copies the file descriptions and notes the translation state once, so later changes to the
// installation have no effect here. An archive that is not installed gets no entry.
SourceArchive::SourceArchive(const GameInstallation& installation)
    : russianActive(installation.translation != nullptr) {
    if (hasArchive(installation, VornArchiveRole::Vorn)) {
        entries.push_back({"vorn.cc", archiveDataFile(installation, VornArchiveRole::Vorn)});
    }
    if (hasArchive(installation, VornArchiveRole::Umbr)) {
        entries.push_back({"umbr.cc", archiveDataFile(installation, VornArchiveRole::Umbr)});
    }
    if (installation.intro) {
        entries.push_back({"intro.cc", *installation.intro});
    }
}

SourceArchive::~SourceArchive() = default;

// Folders in the path are ignored, so DATA/VORN.CC finds vorn.cc. The pointer stays valid because
// the entries do not change after construction.
const SourceArchive::Entry* SourceArchive::find(const Common::Path& path) const {
    Common::String base = path.baseName();
    base.toLowercase();
    for (const Entry& entry : entries) {
        if (entry.name == base) {
            return &entry;
        }
    }
    return nullptr;
}

bool SourceArchive::hasFile(const Common::Path& path) const { return find(path) != nullptr; }

// Each member refers back to this archive and must not be used after it is gone. Members are
// listed even while Russian is active; only opening them throws.
int SourceArchive::listMembers(Common::ArchiveMemberList& list) const {
    for (const Entry& entry : entries) {
        list.push_back(Common::ArchiveMemberPtr(new Common::GenericArchiveMember(entry.name, *this)));
    }
    return static_cast<int>(entries.size());
}

const Common::ArchiveMemberPtr SourceArchive::getMember(const Common::Path& path) const {
    if (find(path) == nullptr) {
        return Common::ArchiveMemberPtr();
    }
    return Common::ArchiveMemberPtr(new Common::GenericArchiveMember(path, *this));
}

// The caller owns the returned stream, and each call opens its own, with a separate position. An
// unknown name returns null before the Russian check, so the throw concerns only the archives held
// here.
Common::SeekableReadStream* SourceArchive::createReadStreamForMember(const Common::Path& path) const {
    const Entry* entry = find(path);
    if (entry == nullptr) {
        return nullptr;
    }
    if (russianActive) {
        throw std::runtime_error(std::string("Raw archive ") + entry->name.c_str() +
                                 " is not readable while Russian is active");
    }
    return new SourceReadStream(entry->file.open());
}

class VeltraRuntime::Impl : public SourceArchive {
public:
    using SourceArchive::SourceArchive;
};

VeltraRuntime::VeltraRuntime(const GameInstallation& installation)
    : impl(std::make_unique<Impl>(installation)) {
    // The search set does not own the archive; this runtime does.
    SearchMan.add(kArchiveName, impl.get(), kPriority, false);
}

// The archive must leave the search set before it is destroyed, since the set holds a plain
// pointer that would otherwise dangle.
VeltraRuntime::~VeltraRuntime() {
    if (impl) {
        SearchMan.remove(kArchiveName);
        impl.reset();
    }
}

}  // namespace kestrin
