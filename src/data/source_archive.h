// What the sprite code needs from its surroundings: the installed CC archives
// themselves, unopened, offered by the lower-case names "vorn.cc", "umbr.cc"
// and "intro.cc" through the process-wide search set as raw read-only
// streams. VeltraRuntime registers that archive as "kestrin_input" for its
// lifetime. While a Russian translation is active the raw archives are not
// handed out: the translated members reach the game only through the checked
// archives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/archive.h"
#include "common/str.h"
#include "common/stream.h"
#include "data/game_installation.h"
#include "data/read_only_data.h"

namespace kestrin {

// A Common stream over one read-only data source.
class SourceReadStream : public Common::SeekableReadStream {
public:
    explicit SourceReadStream(std::unique_ptr<ReadOnlyDataStream> stream);
    ~SourceReadStream() override;

    bool err() const override { return readFailed; }
    void clearErr() override { readFailed = false; }
    // True once the position has reached the size.
    bool eos() const override;
    // Failures of the source throw; the stream then reports err().
    std::uint32_t read(void* dataPtr, std::uint32_t dataSize) override;
    std::int64_t pos() const override;
    std::int64_t size() const override;
    // False, with nothing moved, for a target outside 0 to size or an unknown whence.
    bool seek(std::int64_t offset, int whence = 0) override;

private:
    std::unique_ptr<ReadOnlyDataStream> stream;
    bool readFailed = false;
};

class SourceArchive : public Common::Archive {
public:
    struct Entry {
        Common::String name;  // lower case
        ReadOnlyDataFile file;
    };

    explicit SourceArchive(const GameInstallation& installation);
    ~SourceArchive() override;

    // True when the lower-cased base name of the path is an entry's name.
    bool hasFile(const Common::Path& path) const override;
    int listMembers(Common::ArchiveMemberList& list) const override;
    const Common::ArchiveMemberPtr getMember(const Common::Path& path) const override;
    // A new SourceReadStream over a freshly opened source; null for other
    // names; throws while a Russian translation is active.
    Common::SeekableReadStream* createReadStreamForMember(const Common::Path& path) const override;

private:
    const Entry* find(const Common::Path& path) const;

    std::vector<Entry> entries;
    bool russianActive = false;
};

class VeltraRuntime {
public:
    // The search set entry's name and priority.
    static constexpr const char* kArchiveName = "kestrin_input";
    static constexpr int kPriority = 100;

    explicit VeltraRuntime(const GameInstallation& installation);
    ~VeltraRuntime();
    VeltraRuntime(const VeltraRuntime&) = delete;
    VeltraRuntime& operator=(const VeltraRuntime&) = delete;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace kestrin
