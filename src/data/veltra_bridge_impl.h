// The resource bridge's state and its shared inner operations: which archive
// serves a scene resource, the loose program resources, the guarded sprite
// cache and the New Game containers. Only the bridge's own files include it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/checked_archives.h"
#include "data/game_folder_fault.h"
#include "data/source_archive.h"
#include "data/stream_sprite_resource.h"
#include "data/veltra_bridge.h"
#include "data/xsurface.h"

namespace kestrin {

class VeltraVornBridge::Impl {
public:
    struct CachedSprite {
        std::vector<std::uint8_t> bytes;  // the resource the sprite was decoded from
        std::unique_ptr<StreamSpriteResource> sprite;
        std::filesystem::path source;  // the file those bytes came from
    };

    // Where a scene resource is served from: a null archive means nowhere.
    struct SceneResourceLocation {
        CheckedInstalledArchive* archive = nullptr;
        std::string label;  // "vorn.cc", "umbr.cc" or "intro.cc"; empty when not found
    };

    explicit Impl(const GameInstallation& installation);

    // Declaration order is construction order.
    VeltraRuntime runtime;
    std::shared_ptr<const VornRussianTranslation> translation;
    CheckedInstalledArchive vornArchive;
    bool umbrPresent = false;
    std::unique_ptr<UmbrMetadataArchive> metadataArchive;
    std::optional<ReadOnlyDataFile> introFile;
    std::optional<ReadOnlyDataFile> umbrFile;
    std::unique_ptr<CheckedInstalledArchive> introArchive;
    std::unique_ptr<CheckedInstalledArchive> umbrArchive;
    std::filesystem::path programFolder;  // empty: no loose program resources
    // The program folder as admitted; every loose lookup consults it alone.
    std::shared_ptr<const VornAdmittedFolder> programFiles;
    KV::Shared::Vorn::XSurface surface;
    std::array<std::uint8_t, 768> palette{};
    std::unordered_map<std::string, CachedSprite> sprites;
    std::uint64_t loadCount = 0;
    // Frames whose preflight passed, by key: bit 0 strict, bit 1 lenient. The
    // bytes under a key are admitted bytes and never change, so a passed
    // preflight holds for every later request.
    std::unordered_map<std::string, std::vector<std::uint8_t>> preflighted;
    // Earlier requests answered from the cache, by name and then by archive
    // value (0 to 4; the values above 8 look up as 0), for the values that
    // read only the installed archives, whose index never changes: a repeated
    // draw finds its sprite and its passed preflights without building the
    // cache key. Emptied with the cache.
    struct KnownRequest {
        CachedSprite* cached = nullptr;
        std::vector<std::uint8_t>* passed = nullptr;  // its entry in `preflighted`
    };
    std::unordered_map<std::string, std::array<KnownRequest, 5>> known;
    // Whole members kept after their first read, by admitted archive and
    // member id: the palette, background and side tables every gameplay frame
    // needs. An admitted archive's index never changes while the bridge lives
    // (the archives are never re-admitted), and a new installation or
    // translation is a new bridge; discardSpriteCache empties it too.
    std::map<std::pair<const Common::Archive*, std::uint16_t>, std::vector<std::uint8_t>> kept;
    std::unique_ptr<InitialHollinArchive> hollinContainer;
    std::unique_ptr<InitialHollinArchive> umbrContainer;

    // May open intro.cc or umbr.cc; for selectors 5 to 8 may look a loose
    // resource up to learn whether it exists.
    SceneResourceLocation sceneResource(const std::string& name, VornSceneArchive selector);
    // The one admitted loose program resource of that name, or null; the
    // name's and the entry's refusals throw.
    const VornAdmittedFolder::Entry* looseEntry(const std::string& name) const;
    // Its bytes; empty when there is none.
    std::optional<std::vector<std::uint8_t>> programLoose(const std::string& name) const;
    // The cached sprite, or the resource read, admitted and decoded now.
    // `frame`: a frame to preflight; `requiredFrames`: the exact frame count
    // required (every frame is then preflighted), 0 for any. A preflight
    // refusal comes out as a VornSpritePreflightError that also names the
    // damaged file (VornGameFolderFault).
    StreamSpriteResource* sprite(const std::string& name, std::optional<std::uint64_t> frame,
                                 std::uint32_t requiredFrames, VornSceneArchive selector);
    // `sprite` for a draw: null when the sprite's bytes are damaged, which
    // leaves the picture out of its frame; the fault is kept for the player,
    // once for each cause (`leftOut`).
    StreamSpriteResource* drawable(const std::string& name, std::optional<std::uint64_t> frame,
                                   std::uint32_t requiredFrames, VornSceneArchive selector);
    // Pictures left out since the last take, each cause once a bridge.
    std::vector<VornGameFolderError> leftOut;
    std::set<std::string> leftOutCauses;
    // The file the bytes of a sprite `sprite` returned came from.
    const std::filesystem::path& spriteSource(const StreamSpriteResource& sprite) const;
    InitialHollinArchive& initial();
    InitialHollinArchive& initialUmbr();
    // umbr.cc opened for the side tables, on first need.
    UmbrMetadataArchive& metadata();

    // The member `name` of `archive` as `read` returns it, read on the first
    // request only (a failed read keeps nothing).
    template <typename Read>
    const std::vector<std::uint8_t>& keptMember(const Common::Archive& archive, const std::string& name, Read read);

    // The archive of intro.cc or umbr.cc, opened on first need; null when the
    // installation lacks it.
    CheckedInstalledArchive* openIntro();
    CheckedInstalledArchive* openUmbr();

private:
    // The frame checks of a request. A frame past the sprite's own frame
    // count is the caller's mistake, told as a missing frame; a frame that
    // fails its preflight is damaged in `source`.
    void checkFrames(const std::string& name, std::vector<std::uint8_t>& passed,
                     const std::vector<std::uint8_t>& bytes, const std::filesystem::path& source,
                     std::optional<std::uint64_t> frame, std::uint32_t requiredFrames, bool loose);
};

template <typename Read>
const std::vector<std::uint8_t>& VeltraVornBridge::Impl::keptMember(const Common::Archive& archive,
                                                                    const std::string& name, Read read) {
    const std::pair<const Common::Archive*, std::uint16_t> key{
        &archive, KV::Shared::Vorn::BaseCCArchive::convertNameToId(Common::Path(name.c_str(), '\0'))};
    if (const auto found = kept.find(key); found != kept.end()) return found->second;
    return kept.emplace(key, read()).first->second;
}

// A check on the bytes of a member or a sprite refused them: they are damaged
// in `file`, which the failure carries (VornGameFolderFault).
[[noreturn]] void throwDamaged(const std::filesystem::path& file, const std::string& message);

// Selectors 5 to 8 let a loose program resource stand in for the member.
bool isProgramSelector(VornSceneArchive selector);

// Makes `scratch` a copy of a valid frame's pixels, and copies an area of it
// back into the frame.
void copyIntoScratch(const IndexedFrame& target, KV::Shared::Vorn::XSurface& scratch);
void copyArea(const KV::Shared::Vorn::XSurface& scratch, IndexedFrame& target, const Common::Rect& area);

// The whole string as one member name (no separator); "" gives the empty path.
Common::Path memberPath(const std::string& name);

}  // namespace kestrin
