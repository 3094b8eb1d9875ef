// The asset source: the one object through which the game reads and draws the
// installed original data once an installation has been detected. It owns the
// resource bridge (with its scene surface, palette and sprite cache), keeps
// its own copy of the installation record and caches the parsed DOS UI
// module. Most operations forward to the bridge unchanged; it adds the UI
// text, the language, map display names, tavern strings, the names of monster
// and projectile sprites and the checks made before drawing them. Screens,
// loaders and the item catalogue take it by reference. Main thread only; never
// copied, may be moved.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/game_installation.h"
#include "data/scene_archive.h"
#include "data/veltra_bridge.h"
#include "formats/dos_text.h"
#include "graphics/indexed_frame.h"
#include "host/vorn_language.h"
#include "model/world_identity.h"
#include "view/object_visual.h"
#include "view/scene_presentation.h"

namespace kestrin {

class VornAssetSource {
public:
    static constexpr std::uint64_t kMaxModuleBytes = 0x100000;
    static constexpr std::size_t kMaxTavernBytes = 0x10000;
    static constexpr std::size_t kMaxTavernString = 4096;
    static constexpr std::uint64_t kLastTavernString = 77;
    static constexpr std::size_t kMaxMapNameBytes = 32;

    // A bridge without a scene surface. With an installed DOS UI module the UI
    // text is built at once, so a missing, oversized or short module fails
    // the construction.
    explicit VornAssetSource(const GameInstallation& installation);
    // The same with a width × height scene surface cleared to colour 0 (the
    // bridge refuses sizes of 0 or less with "Invalid framebuffer dimensions").
    VornAssetSource(const GameInstallation& installation, int width, int height);
    ~VornAssetSource();
    VornAssetSource(VornAssetSource&&) noexcept;
    VornAssetSource& operator=(VornAssetSource&&) noexcept;
    VornAssetSource(const VornAssetSource&) = delete;
    VornAssetSource& operator=(const VornAssetSource&) = delete;

    // The parsed DOS UI module, built on first use and kept. Without an
    // installed module: std::runtime_error "Missing installed uncompressed DOS
    // UI module; supply --ui-data". A failure leaves the cache empty.
    const VornDosText& uiText();
    // The installation this source reads (a copy of the one it was built
    // over, sharing its admitted bytes).
    const GameInstallation& installation() const;
    // Russian when the installation carries a Russian translation.
    VornLanguage language() const;

    // The map's display name, read from "vorn…" or "umbr…" ".txt" in umbr.cc:
    // the bytes before the first NUL among the first 32, unchanged.
    // std::invalid_argument "Invalid map name identity" for map 0, a side
    // above 1 or a map above 9999; std::runtime_error "Unterminated map name
    // resource" for a resource of fewer than 32 bytes without a NUL.
    std::string mapName(VornMapIdentity identity);

    // String `index` (0 to 77) of tavern.bin in that archive, its control
    // codes checked for the language. std::out_of_range "Tavern string index"
    // above 77, before anything is read.
    std::string tavernString(std::uint64_t index, VornSceneArchive archive);
    std::string tavernFoodOffer(std::uint32_t index, VornSceneArchive archive);

    // "000.mon" to "255.mon", and "000.att" to "255.att".
    static std::string normalMonsterResource(std::uint8_t monster);
    static std::string attackMonsterResource(std::uint8_t monster);
    void validateNormalMonster(std::uint8_t monster, VornSceneArchive archive);
    void validateAttackMonster(std::uint8_t monster, VornSceneArchive archive);
    // Frames 0 to 7, clipped to the scene, neither mirrored nor enlarged;
    // otherwise std::invalid_argument "Unsupported normal monster drawing".
    void drawNormalMonster(std::uint8_t monster, std::uint64_t frame, int x, int y,
                           const VornSpriteDrawOptions& options);
    // The normal sprite (frames 0 to 7) or the attack sprite (0 to 3) under
    // the same option rules; otherwise std::invalid_argument "Unsupported
    // monster drawing".
    void drawMonster(std::uint8_t monster, VornMonsterAppearance appearance, int x, int y,
                     const VornSpriteDrawOptions& options);

    // Checks "pow12.icn" (variant) or "pow11.icn" in scene archive 0.
    void validateProjectile(bool variant);
    // Frame by row (0 to 3) of "pow<resource>.icn" (resource 0 to 15):
    // rows 0, 1, 2, 3 give frames 0, 1, 2, 0, or 0, 2, 1, 0 for the variant.
    // std::invalid_argument "Invalid projectile row", checked first, then
    // "Invalid projectile resource".
    void drawProjectile(std::uint32_t resource, bool variant, std::uint32_t row, int x, int y,
                        const VornSpriteDrawOptions& options);
    // Resource 11 + variant.
    void drawProjectile(bool variant, std::uint32_t row, int x, int y, const VornSpriteDrawOptions& options);

    // A resolved visual of a valid map, mirrored as the visual says; no
    // preflight. Otherwise std::runtime_error "cannot draw unsupported object
    // visual: " + the visual's message.
    void drawObjectVisual(const VornObjectVisual& visual, int x, int y, const VornSpriteDrawOptions& options);

    // Forwarded to the bridge unchanged.
    IndexedFrame cursorImage();
    IndexedFrame cursorImage(VornSceneArchive archive);
    IndexedFrame restDreamImage(VornSceneArchive archive);
    std::uint64_t spriteFrameCount(const std::string& name, VornSceneArchive archive);
    bool hasSceneResource(const std::string& name, VornSceneArchive archive);
    void drawSceneSprite(const std::string& name, std::uint64_t frame, int x, int y,
                         const VornSpriteDrawOptions& options);
    void discardSpriteCache();
    // The damaged pictures the draws left out since the last take, each
    // cause once (the bridge's rule).
    std::vector<VornGameFolderError> takeLeftOutPictures();
    std::uint64_t cachedSpriteCount() const;
    std::uint64_t spriteLoadCount() const;
    std::optional<std::vector<std::uint8_t>> readObjectVisualMetadata(VornSide side);
    std::optional<std::vector<std::uint8_t>> readItemMaterialNamesFromUmbrArchive();
    std::optional<std::vector<std::uint8_t>> readLearnedSpellNamesFromUmbrArchive();
    std::optional<std::vector<std::uint8_t>> readMonsterStatistics(VornSide side);
    bool hasArchiveResource(const std::string& name);
    std::vector<std::uint8_t> readArchiveResource(const std::string& name, VornSceneArchive archive);
    bool hasInitialResource(const std::string& name, VornSide side);
    std::vector<std::uint8_t> readInitialResource(const std::string& name, VornSide side);
    void loadPalette(const std::string& name, VornSceneArchive archive);
    void loadRawFramebuffer(const std::string& name, VornSceneArchive archive);
    void drawSprite(const std::string& name, std::uint64_t frame, int x, int y);
    void drawSprite(const std::string& name, std::uint64_t frame, int x, int y, const VornSpriteDrawOptions& options);
    IndexedFrame snapshot() const;
    void blackenScene();
    void drawSmith(IndexedFrame& target, VornSceneArchive archive);
    void drawTraining(IndexedFrame& target, VornSceneArchive archive);
    void drawTavern(IndexedFrame& target, VornSceneArchive archive);
    void drawBank(IndexedFrame& target, VornSceneArchive archive);
    void drawGuild(IndexedFrame& target, VornSceneArchive archive);
    void drawTemple(IndexedFrame& target, VornSceneArchive archive);
    void drawNpc(IndexedFrame& target, std::uint8_t face, std::uint64_t frame, VornSceneArchive archive);
    void drawDialogSprite(IndexedFrame& target, const char* name, std::uint32_t frame, int x, int y,
                          VornSceneArchive archive, int scale, std::uint32_t flags);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace kestrin
