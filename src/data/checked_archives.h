// The installed CC archives as the program reads them: admitted once, at
// construction (the whole source read into memory unless the installation
// admitted it already, then the index extent, reserved bytes, unique ids and
// every member inside the source after the index), then served from those
// bytes, which never change, and, with a Russian translation active, merged
// with the translated member. Reading the source once in place of reopening
// it and proving its index again at every member read means a file changed
// behind the program's back is no longer noticed: play goes on with the
// bytes it was admitted with. Also the New Game container, a CC image joined
// in memory from members of VORN.CC, parsed with the same strictness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "data/cc_archive.h"
#include "data/game_folder_fault.h"
#include "data/game_installation.h"
#include "data/read_only_data.h"

namespace kestrin {

class VornRussianTranslation;

// Admission refused the archive for its own bytes (its index or a member's
// extent), as opposed to a source that cannot be read at all: the
// installation is there but damaged.
class VornDamagedArchive : public std::runtime_error, public VornGameFolderFault {
public:
    VornDamagedArchive(const std::string& message, std::filesystem::path file)
        : std::runtime_error(message), VornGameFolderFault(Kind::Damaged, std::move(file)) {}
    ~VornDamagedArchive() override;
};

class CheckedInstalledArchive : public KV::Shared::Vorn::BaseCCArchive {
public:
    // Admits the archive (reading the source whole when it is not admitted
    // yet) or throws VornDamagedArchive ending with the source's identity;
    // errors of the source itself pass through as they are.
    CheckedInstalledArchive(ReadOnlyDataFile file, VornArchiveRole role,
                            std::shared_ptr<const VornRussianTranslation> translation);
    ~CheckedInstalledArchive() override;

    // The admission's checks of the index alone, read from the source without
    // its members, with the same failures; for detection, which reads no
    // archive whole.
    static void checkIndex(const ReadOnlyDataFile& file);

    // The decoded (possibly substituted) member, owned by the caller and
    // independent of the archive; null when the archive has no such member.
    Common::SeekableReadStream* createReadStreamForMember(const Common::Path& path) const override;

    // The member's bytes, or nothing when the archive has no such member;
    // "Oversized UMBR.CC/<name>" when it holds more than `limit` bytes.
    std::optional<std::vector<std::uint8_t>> readMetadataChecked(const char* name, std::size_t limit) const;

    VornArchiveRole role() const { return role_; }
    // The data source the archive was admitted from, with its admitted bytes.
    const ReadOnlyDataFile& file() const { return file_; }

    // Ids are unique once admitted, so the lookup goes through a hash map.
    bool getHeaderEntry(std::uint16_t id, KV::Shared::Vorn::CCEntry& ccEntry) const override;
    using BaseCCArchive::getHeaderEntry;

private:
    struct IndexOnly {};
    CheckedInstalledArchive(IndexOnly, const ReadOnlyDataFile& file);
    // Reads and proves the count and index from the source's start, loads
    // the index and proves every member's extent against the source's size.
    void admitIndex(ReadOnlyDataStream& source);

    ReadOnlyDataFile file_;
    std::unordered_map<std::uint16_t, std::uint32_t> positions_;  // id -> place in the index
    VornArchiveRole role_ = VornArchiveRole::Vorn;
    std::shared_ptr<const VornRussianTranslation> translation_;
    // The translation's answer per member id, asked once. Main thread only.
    mutable std::unordered_map<std::uint16_t, std::optional<std::vector<std::uint8_t>>> substitutions_;
};

// UMBR.CC read for the second side's metadata.
class UmbrMetadataArchive : public CheckedInstalledArchive {
public:
    UmbrMetadataArchive(ReadOnlyDataFile file, std::shared_ptr<const VornRussianTranslation> translation);
    ~UmbrMetadataArchive() override;
};

// The New Game container held in memory. Members are served as views of the
// container's bytes: streams must not outlive the archive.
class InitialHollinArchive : public KV::Shared::Vorn::BaseCCArchive {
public:
    explicit InitialHollinArchive(std::vector<std::uint8_t> bytes);
    ~InitialHollinArchive() override;

    Common::SeekableReadStream* createReadStreamForMember(const Common::Path& path) const override;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace kestrin
