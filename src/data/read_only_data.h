// Checked read-only access to the bytes of one installed file: a whole plain
// file on disk, or an extent inside the user data of a raw MODE1/2352 data
// track of a disc image. A description (ReadOnlyDataFile) is a plain value made
// once at detection and copied freely; every use opens a fresh stream that
// re-checks the file's size and, for raw tracks, every sector header it
// touches. Also holds the case-insensitive name lookup that finds installed
// files and folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "data/game_folder_fault.h"

namespace kestrin {

class ReadOnlyDataStream;

struct ReadOnlyDataFile {
    enum Mode : std::uint32_t {
        Plain = 0,     // the extent lies contiguously in the file
        RawMode1 = 1,  // the extent lies in the user data of a raw MODE1/2352 track
    };

    static constexpr std::uint64_t kRawSectorBytes = 2352;
    static constexpr std::uint64_t kUserDataBytes = 2048;
    static constexpr std::uint64_t kUserDataOffset = 16;

    std::filesystem::path path;
    std::uint32_t mode = Plain;  // every value other than RawMode1 reads as Plain
    std::uint64_t trackStart = 0;    // raw only: file offset of logical sector 0
    std::uint64_t extentOffset = 0;  // plain: file offset; raw: logical offset in the track
    std::uint64_t size = 0;          // logical length of the extent
    std::uint64_t fileSize = 0;      // whole file size at description time; 0 = unchecked

    // Describes a whole plain file; the file system's errors propagate.
    static ReadOnlyDataFile plain(const std::filesystem::path& file);

    // Opens and checks a stream over this description (see ReadOnlyDataStream).
    std::unique_ptr<ReadOnlyDataStream> open() const;

    // "<path>|<mode>|<trackStart>|<extentOffset>|<size>"; ends every message
    // about this source.
    std::string identity() const;

    friend bool operator==(const ReadOnlyDataFile&, const ReadOnlyDataFile&) = default;
};

// Sequential reader of a description's logical bytes. Every failure throws
// std::runtime_error whose message ends with the source's identity where one
// helps; a failure of the file itself (it cannot be opened or read, it has
// another size, it ends early, a sector header is damaged) is a
// VornGameFolderError naming the file. After a throwing read the stream stays usable; the chunks completed
// before the failure stay counted in position().
class ReadOnlyDataStream {
public:
    explicit ReadOnlyDataStream(const ReadOnlyDataFile& description);
    ~ReadOnlyDataStream();
    ReadOnlyDataStream(const ReadOnlyDataStream&) = delete;
    ReadOnlyDataStream& operator=(const ReadOnlyDataStream&) = delete;

    // Copies up to `count` bytes from position() and returns how many.
    std::uint64_t read(void* data, std::uint64_t count);
    // False (position unchanged) when `position` lies beyond size().
    bool seek(std::uint64_t position);

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }
    const std::string& identity() const;

private:
    using Fault = VornGameFolderFault::Kind;

    // The opening checks of size and extent against the open file.
    void check(std::uint64_t expectedFileSize);
    // Exactly `count` bytes at file offset `offset`, or false.
    bool readAt(void* data, std::uint64_t count, std::uint64_t offset);
    // Why the last readAt came back short: the device refused it, or the
    // file ended before the bytes it was admitted with.
    Fault shortReadCause() const;
    [[noreturn]] void failWithIdentity(Fault kind, const char* what) const;

    // Positional reads on a plain descriptor: no stream buffer, no seek state.
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t trackStart_ = 0;
    std::uint64_t extentOffset_ = 0;
    bool raw_ = false;
    bool lastReadFailed_ = false;
    // The identity is only needed by a message, so it is built on first use.
    ReadOnlyDataFile description_;
    mutable std::string identity_;
};

// The type of a directory entry as a folder walk reports it, following a link
// or asking the file system when the walk could not tell.
std::filesystem::file_type entryType(const std::filesystem::directory_entry& entry);

// ASCII letters A-Z become a-z; every other byte stays.
std::string lower(std::string text);

// Finds `name` in `folder` without regard to ASCII letter case. Empty when the
// folder is not a folder or nothing matches. Throws when two entries match
// ("Ambiguous case-insensitive source name: ...") or the match is not of the
// asked kind ("Source entry has wrong file type: ..."); file-system errors of
// the walk propagate.
std::filesystem::path child(const std::filesystem::path& folder, const std::string& name,
                            bool wantFolder);

}  // namespace kestrin
