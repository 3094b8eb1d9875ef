// Read-only data sources: opening checks, the plain and raw-sector read loops,
// and the case-insensitive lookup of installed names.
#include "data/read_only_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>

#include "data/game_folder_fault.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kSeekLimit = std::uint64_t{1} << 63;  // off_t is signed
// One pread at most this long; Linux moves no more than about 2 GiB per call anyway.
constexpr std::uint64_t kLargestRead = std::uint64_t{1} << 30;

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

std::string ReadOnlyDataFile::identity() const {
    // Paths are bytes here and are taken as UTF-8 as they stand.
    return path.string() + "|" + std::to_string(mode) + "|" + std::to_string(trackStart) + "|" +
           std::to_string(extentOffset) + "|" + std::to_string(size);
}

ReadOnlyDataStream::ReadOnlyDataStream(const ReadOnlyDataFile& description)
    : size_(description.size),
      trackStart_(description.trackStart),
      extentOffset_(description.extentOffset),
      raw_(description.mode == ReadOnlyDataFile::RawMode1),
      description_(description) {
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

}  // namespace kestrin
