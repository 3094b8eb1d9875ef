// Checked read-only access to the bytes of one installed file: a whole plain
// file on disk, or an extent inside the user data of a raw MODE1/2352 data
// track of a disc image. A description (ReadOnlyDataFile) is a plain value made
// once at detection and copied freely. Until it is admitted, every use opens a
// fresh stream that re-checks the file's size and, for raw tracks, every
// sector header it touches. Admitting it reads the logical bytes whole, once,
// through those checks; the admitted description and all its copies then
// share the bytes, and every later stream is served from memory with the same
// interface and identity, whatever has become of the file since. Also holds
// the case-insensitive name lookup that finds installed files and folders,
// and the admitted snapshot of a folder (VornAdmittedFolder).
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
    // The logical bytes (`size` of them) once admitted, shared by every copy;
    // empty: not admitted, each open reads the file.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;

    // Describes a whole plain file; the file system's errors propagate.
    static ReadOnlyDataFile plain(const std::filesystem::path& file);

    // Opens a stream over this description: over the admitted bytes, or over
    // the file with its checks (see ReadOnlyDataStream).
    std::unique_ptr<ReadOnlyDataStream> open() const;

    // This description with its logical bytes read whole through one checked
    // stream (every failure of the stream propagates); itself when admitted.
    ReadOnlyDataFile admit() const;
    bool admitted() const { return bytes != nullptr; }

    // "<path>|<mode>|<trackStart>|<extentOffset>|<size>"; ends every message
    // about this source.
    std::string identity() const;

    // Two descriptions of one source are equal whether admitted or not.
    friend bool operator==(const ReadOnlyDataFile& a, const ReadOnlyDataFile& b) {
        return a.path == b.path && a.mode == b.mode && a.trackStart == b.trackStart &&
               a.extentOffset == b.extentOffset && a.size == b.size && a.fileSize == b.fileSize;
    }
};

// Sequential reader of a description's logical bytes. Over admitted bytes it
// touches no file and cannot fail. Over a file, every failure throws
// std::runtime_error whose message ends with the source's identity where one
// helps; a failure of the file itself (it cannot be opened or read, it has
// another size, it ends early, a sector header is damaged) is a
// VornGameFolderError naming the file. After a throwing read the stream stays
// usable; the chunks completed before the failure stay counted in position().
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

    // Admitted bytes, when the description has them; no file is opened then.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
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

// A folder of the installation as the run admitted it: its entries as one
// listing saw them, and the bytes of every regular file in it small enough to
// be a loose program resource, read whole once. The loose-resource lookups of
// the bridge, the audio engine and the cutscene data consult this snapshot,
// never the folder, so a folder gone or changed since changes nothing they
// find. Immutable once made; shared read-only by every copy of the
// installation.
class VornAdmittedFolder {
public:
    // Files above this size are listed but not read: every loose reader
    // refuses them unread.
    static constexpr std::uint64_t kLooseBytes = 0x100000;

    struct Entry {
        std::string name;                 // the file name as on disk
        std::filesystem::path path;       // the folder joined with the name
        std::filesystem::file_type type;  // through links, as entryType reports it
        // Regular files: the description, admitted unless larger than
        // kLooseBytes.
        ReadOnlyDataFile file;
        // A regular file that could not be described or read at admission;
        // rethrown by reads of this entry, so that only a lookup of it fails.
        std::exception_ptr failure;

        // The admitted bytes of a regular file; the admission's failure
        // rethrown, or std::logic_error for an entry listed but not read.
        const std::vector<std::uint8_t>& bytes() const;
    };

    // Lists `folder` once (in the order the file system gives) and reads
    // whole every regular file of at most kLooseBytes. A folder that cannot
    // be listed is a VornGameFolderError (Unreadable) naming it.
    static std::shared_ptr<const VornAdmittedFolder> admit(const std::filesystem::path& folder);

    const std::filesystem::path& path() const { return path_; }
    const std::vector<Entry>& entries() const { return entries_; }
    // Every entry whose name equals `name` without regard to ASCII letter
    // case (lower), in listing order.
    std::vector<const Entry*> matching(const std::string& name) const;
    // The bytes admitted for the folder's files.
    std::uint64_t admittedBytes() const;

private:
    std::filesystem::path path_;
    std::vector<Entry> entries_;
};

}  // namespace kestrin
