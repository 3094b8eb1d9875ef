// Read-only data sources: admission, opening checks, the plain and raw-sector
// read loops, the reads of admitted bytes, the case-insensitive lookup of
// installed names and the admitted snapshot of a folder.
#include "data/read_only_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "data/game_folder_fault.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kSeekLimit = std::uint64_t{1} << 63;  // off_t is signed
// One pread at most this long; Linux moves no more than about 2 GiB per call anyway.
constexpr std::uint64_t kLargestRead = std::uint64_t{1} << 30;
// The largest file admitted into memory. An archive's members lie within its
// first 16 MiB and 64 KiB (24-bit offsets, 16-bit sizes), and the installed
// files are smaller still, so this leaves room for any copy of the game while
// a file of gigabytes is refused before it is read.
constexpr std::uint64_t kLargestAdmitted = std::uint64_t{256} << 20;

[[noreturn]] void failReadOnly(const std::string& message) { throw std::runtime_error(message); }

bool validSectorHeader(const unsigned char* header) {
    if (header[0] != 0x00 || header[11] != 0x00 || header[15] != 0x01) {
        return false;
    }
    for (int i = 1; i <= 10; ++i) {
        if (header[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

fs::file_type entryType(const fs::directory_entry& entry) {
    fs::file_type type = entry.symlink_status().type();
    if (type == fs::file_type::symlink || type == fs::file_type::unknown ||
        type == fs::file_type::none) {
        type = entry.status().type();
    }
    return type;
}

ReadOnlyDataFile ReadOnlyDataFile::plain(const fs::path& file) {
    ReadOnlyDataFile result;
    result.path = fs::weakly_canonical(file);
    result.mode = Plain;
    result.size = fs::file_size(file);
    result.fileSize = result.size;
    return result;
}

std::unique_ptr<ReadOnlyDataStream> ReadOnlyDataFile::open() const {
    return std::make_unique<ReadOnlyDataStream>(*this);
}

ReadOnlyDataFile ReadOnlyDataFile::admit() const {
    if (bytes) {
        return *this;
    }
    // Opened first, so that a file gone or changed since its description
    // was made is refused with the opening checks' own words.
    const std::unique_ptr<ReadOnlyDataStream> stream = open();
    if (size > kLargestAdmitted) {
        throw VornGameFolderError(VornGameFolderFault::Kind::Damaged, path,
                                  "Read-only source too large to admit: " + identity());
    }
    auto logical = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
    // One read: a plain extent is read in one go, a raw one sector by sector
    // with every sector header checked.
    if (stream->read(logical->data(), logical->size()) != logical->size()) {
        throw VornGameFolderError(VornGameFolderFault::Kind::Changed, path,
                                  "Short read-only source read: " + identity());
    }
    ReadOnlyDataFile result = *this;
    result.bytes = std::move(logical);
    return result;
}

std::string ReadOnlyDataFile::identity() const {
    // Paths are bytes here and are taken as UTF-8 as they stand.
    return path.string() + "|" + std::to_string(mode) + "|" + std::to_string(trackStart) + "|" +
           std::to_string(extentOffset) + "|" + std::to_string(size);
}

ReadOnlyDataStream::ReadOnlyDataStream(const ReadOnlyDataFile& description)
    : bytes_(description.bytes),
      size_(description.size),
      trackStart_(description.trackStart),
      extentOffset_(description.extentOffset),
      raw_(description.mode == ReadOnlyDataFile::RawMode1),
      description_(description) {
    // The stream keeps the bytes alive, not the copy in its description.
    description_.bytes.reset();
    if (bytes_) {
        if (bytes_->size() != size_) {
            throw std::logic_error("Admitted bytes differ from their description's size: " + identity());
        }
        return;
    }
    // Non-blocking so that a FIFO put in a file's place cannot stall the
    // open; it is then refused as not a regular file.
    fd_ = ::open(description.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        failWithIdentity(Fault::Unreadable, "Cannot open read-only source: ");
    }
    try {
        check(description.fileSize);
    } catch (...) {
        // A constructor that throws runs no destructor.
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

void ReadOnlyDataStream::check(std::uint64_t expectedFileSize) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || info.st_size < 0) {
        failWithIdentity(Fault::Unreadable, "Cannot size read-only source: ");
    }
    if (!S_ISREG(info.st_mode)) {
        failWithIdentity(Fault::Unreadable, "Cannot open read-only source: ");
    }
    const auto actual = static_cast<std::uint64_t>(info.st_size);
    if (expectedFileSize != 0 && actual != expectedFileSize) {
        failWithIdentity(Fault::Changed, "Read-only source size changed: ");
    }
    if (extentOffset_ > kMax64 - size_) {
        failReadOnly("Read-only source offset overflow");
    }
    const std::uint64_t extentEnd = extentOffset_ + size_;
    std::uint64_t required = extentEnd;
    if (raw_) {
        if (extentEnd == 0) {
            return;
        }
        const std::uint64_t last = (extentEnd - 1) / ReadOnlyDataFile::kUserDataBytes;
        if (last > (kMax64 - trackStart_) / ReadOnlyDataFile::kRawSectorBytes) {
            failReadOnly("Raw source extent overflow");
        }
        const std::uint64_t lastStart = trackStart_ + last * ReadOnlyDataFile::kRawSectorBytes;
        if (lastStart > kMax64 - ReadOnlyDataFile::kRawSectorBytes) {
            failReadOnly("Read-only source offset overflow");
        }
        required = lastStart + ReadOnlyDataFile::kRawSectorBytes;
    }
    if (actual < required) {
        failWithIdentity(Fault::Changed, "Truncated read-only source extent: ");
    }
}

ReadOnlyDataStream::~ReadOnlyDataStream() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

const std::string& ReadOnlyDataStream::identity() const {
    if (identity_.empty()) {
        identity_ = description_.identity();
    }
    return identity_;
}

void ReadOnlyDataStream::failWithIdentity(Fault kind, const char* what) const {
    throw VornGameFolderError(kind, description_.path, what + identity());
}

ReadOnlyDataStream::Fault ReadOnlyDataStream::shortReadCause() const {
    return lastReadFailed_ ? Fault::Unreadable : Fault::Changed;
}

bool ReadOnlyDataStream::readAt(void* data, std::uint64_t count, std::uint64_t offset) {
    auto* out = static_cast<char*>(data);
    lastReadFailed_ = false;
    while (count > 0) {
        if (offset >= kSeekLimit) {
            return false;
        }
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(count, kLargestRead));
        const ssize_t got = ::pread(fd_, out, ask, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // The end of the file came early (it was cut), or the device
            // refused the read.
            lastReadFailed_ = got < 0;
            return false;
        }
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::uint64_t>(got);
    }
    return true;
}

std::uint64_t ReadOnlyDataStream::read(void* data, std::uint64_t count) {
    const std::uint64_t n = std::min(count, size_ - position_);
    if (n == 0) {
        return 0;
    }
    if (bytes_) {
        std::memcpy(data, bytes_->data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        return n;
    }
    auto* out = static_cast<char*>(data);
    std::uint64_t done = 0;
    for (;;) {
        if (position_ > kMax64 - extentOffset_) {
            failReadOnly("Read-only source offset overflow");
        }
        const std::uint64_t logical = position_ + extentOffset_;
        std::uint64_t chunk = n - done;
        std::uint64_t offset = logical;
        if (raw_) {
            const std::uint64_t sector =
                (logical / ReadOnlyDataFile::kUserDataBytes) * ReadOnlyDataFile::kRawSectorBytes;
            if (sector > kMax64 - trackStart_) {
                failReadOnly("Read-only source offset overflow");
            }
            const std::uint64_t sectorStart = sector + trackStart_;
            if (sectorStart >= kSeekLimit) {
                failReadOnly("Raw-sector seek offset overflow");
            }
            unsigned char header[ReadOnlyDataFile::kUserDataOffset];
            if (!readAt(header, sizeof header, sectorStart)) {
                failWithIdentity(shortReadCause(), "Short raw-sector header: ");
            }
            if (!validSectorHeader(header)) {
                failWithIdentity(Fault::Damaged, "Invalid MODE1/2352 sync or mode: ");
            }
            const std::uint64_t within = logical % ReadOnlyDataFile::kUserDataBytes;
            chunk = std::min(chunk, ReadOnlyDataFile::kUserDataBytes - within);
            offset = sectorStart + ReadOnlyDataFile::kUserDataOffset + within;
        }
        if (offset >= kSeekLimit) {
            failReadOnly("Source seek offset overflow");
        }
        if (!readAt(out + done, chunk, offset)) {
            failWithIdentity(shortReadCause(), "Short read-only source read: ");
        }
        position_ += chunk;
        done += chunk;
        if (done >= n) {
            return done;
        }
    }
}

bool ReadOnlyDataStream::seek(std::uint64_t position) {
    if (position > size_) {
        return false;
    }
    position_ = position;
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

fs::path child(const fs::path& folder, const std::string& name, bool wantFolder) {
    if (fs::status(folder).type() != fs::file_type::directory) {
        return {};
    }
    const std::string wanted = lower(name);
    fs::path found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (lower(entry.path().filename().string()) != wanted) {
            continue;
        }
        if (!found.empty()) {
            failReadOnly("Ambiguous case-insensitive source name: " + folder.string() + "/" + name);
        }
        const fs::file_type type = entryType(entry);
        const fs::file_type expected = wantFolder ? fs::file_type::directory : fs::file_type::regular;
        if (type != expected) {
            failReadOnly("Source entry has wrong file type: " + entry.path().string());
        }
        found = entry.path();
    }
    return found;
}

namespace {

// entryType, but an entry whose type cannot be asked is of no known type
// rather than a failure of the whole listing: a lookup of its name then
// finds no regular file, as it would have found none had it been asked.
fs::file_type admittedEntryType(const fs::directory_entry& entry) {
    try {
        return entryType(entry);
    } catch (const fs::filesystem_error&) {
        return fs::file_type::unknown;
    }
}

}  // namespace

const std::vector<std::uint8_t>& VornAdmittedFolder::Entry::bytes() const {
    if (failure) std::rethrow_exception(failure);
    if (!file.bytes) throw std::logic_error("Folder entry was not admitted: " + path.string());
    return *file.bytes;
}

std::shared_ptr<const VornAdmittedFolder> VornAdmittedFolder::admit(const fs::path& folder) {
    auto admitted = std::make_shared<VornAdmittedFolder>();
    admitted->path_ = folder;
    try {
        for (const fs::directory_entry& found : fs::directory_iterator(folder)) {
            admitted->entries_.push_back(
                Entry{found.path().filename().string(), found.path(), admittedEntryType(found), {}, {}});
        }
    } catch (const fs::filesystem_error& failure) {
        throw VornGameFolderError(VornGameFolderFault::Kind::Unreadable, folder, failure.what());
    }
    for (Entry& entry : admitted->entries_) {
        if (entry.type != fs::file_type::regular) continue;
        // A file that fails here fails only the lookups of its name, as it
        // would have failed them had it been read then.
        try {
            entry.file = ReadOnlyDataFile::plain(entry.path);
            if (entry.file.size <= kLooseBytes) entry.file = entry.file.admit();
        } catch (const fs::filesystem_error& failure) {
            entry.failure = std::make_exception_ptr(
                VornGameFolderError(VornGameFolderFault::Kind::Unreadable, entry.path, failure.what()));
        } catch (const std::exception&) {
            entry.failure = std::current_exception();
        }
    }
    return admitted;
}

std::vector<const VornAdmittedFolder::Entry*> VornAdmittedFolder::matching(const std::string& name) const {
    const std::string wanted = lower(name);
    std::vector<const Entry*> found;
    for (const Entry& entry : entries_) {
        if (lower(entry.name) == wanted) found.push_back(&entry);
    }
    return found;
}

std::uint64_t VornAdmittedFolder::admittedBytes() const {
    std::uint64_t total = 0;
    for (const Entry& entry : entries_) {
        if (entry.file.bytes) total += entry.file.bytes->size();
    }
    return total;
}

}  // namespace kestrin
