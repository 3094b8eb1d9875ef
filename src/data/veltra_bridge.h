// The resource bridge: the one object through which the game reaches the
// installed CC archives for pictures and resources. It owns the checked
// archives of one installation (vorn.cc at once, the others on first need),
// an optional 8-bit framebuffer with its palette, and a cache of decoded
// sprites. Everything it reads is admitted bytes (the archives and the
// program folder's loose resources, read once), so nothing it has read can
// change underneath it. It draws sprites, service screens and full-screen
// pictures, reads whole resources, the two New Game containers and the
// per-side tables of umbr.cc.
//
// Every failure is an exception with a message, and leaves the bridge
// usable. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/game_folder_fault.h"
#include "data/game_installation.h"
#include "data/scene_archive.h"
#include "graphics/indexed_frame.h"
#include "model/world_identity.h"

namespace kestrin {

// Draw options of the framebuffer sprite draws. All zero: archive 0, scale
// 0, no flip, no clipping, no enlargement, the plain drawer.
struct VornSpriteDrawOptions {
    VornSceneArchive archive = VornSceneArchive::Vorn;
    std::uint32_t scale = 0;     // scale index 0 to 15
    bool flipped = false;        // mirror each row
    bool sceneClipped = false;   // clip to the scene window x 8..222, y 8..140
    bool bottomClipped = false;  // clip above row 140
    bool enlarged = false;       // every pixel a 2×2 block; `scale` is then not used
    // Monster effect: bits 8 to 10 the drawer (0 plain, 1 recolour, 2
    // scatter, 3 shade, 4 threshold, 5 dither, 6 XOR), bits 0 to 7 its index.
    std::uint32_t effect = 0;
    std::uint32_t effectSeed = 0;  // seed of the scatter and dither effects
};

class VeltraVornBridge {
public:
    // Without a framebuffer: for the uses that only read resources.
    explicit VeltraVornBridge(const GameInstallation& installation);
    // With a width × height framebuffer cleared to index 0; "Invalid
    // framebuffer dimensions" unless both lie in 1..32767.
    VeltraVornBridge(const GameInstallation& installation, int width, int height);
    ~VeltraVornBridge();
    VeltraVornBridge(const VeltraVornBridge&) = delete;
    VeltraVornBridge& operator=(const VeltraVornBridge&) = delete;

    // Sprite cache and framebuffer. A discard also forgets the kept palette,
    // RAW pictures and side tables, so their next reads prove the index again.
    void discardSpriteCache();
    std::uint64_t spriteLoadCount() const;
    std::uint64_t cachedSpriteCount() const;
    IndexedFrame snapshot() const;

    // A sprite whose bytes are damaged is left out of what a draw makes (the
    // rest is drawn); each such fault is kept here, once for each cause,
    // until taken. A frame past a sprite's count stays the caller's error.
    std::vector<VornGameFolderError> takeLeftOutPictures();

    // Sprite drawing into the framebuffer.
    void drawSprite(const std::string& name, std::uint64_t frame, int x, int y);
    void drawSprite(const std::string& name, std::uint64_t frame, int x, int y, const VornSpriteDrawOptions& options);
    void drawSceneSprite(const std::string& name, std::uint64_t frame, int x, int y,
                         const VornSpriteDrawOptions& options);
    // Map objects: only on a 320 × 200 framebuffer, unenlarged, x in
    // −320..320, y in −200..200, scale at most 15, after the object preflight.
    void drawObjectSprite(const std::string& name, std::uint64_t frame, int x, int y,
                          const VornSpriteDrawOptions& options);
    // Into a caller's 320 × 200 frame; flags 0 or 0x800. For archives 5 to 8
    // placeholder cells are skipped and 0x800 with y < 0 clips at the top.
    void drawDialogSprite(IndexedFrame& target, const char* name, std::uint32_t frame, int x, int y,
                          VornSceneArchive archive, int scale, std::uint32_t flags);
    // Preflights every frame of a sprite that must have exactly 3, 4 or 8 frames.
    void validateProjectile(const std::string& name, VornSceneArchive archive);
    void validateAttackMonster(const std::string& name, VornSceneArchive archive);
    void validateNormalMonster(const std::string& name, VornSceneArchive archive);
    // The frame count, after preflighting every frame.
    std::uint64_t spriteFrameCount(const std::string& name, VornSceneArchive archive);
    bool hasSceneResource(const std::string& name, VornSceneArchive archive);

    // Service screens and full-screen pictures.
    void drawTavern(IndexedFrame& target, VornSceneArchive archive);
    void drawBank(IndexedFrame& target, VornSceneArchive archive);
    void drawGuild(IndexedFrame& target, VornSceneArchive archive);
    void drawSmith(IndexedFrame& target, VornSceneArchive archive);
    void drawTemple(IndexedFrame& target, VornSceneArchive archive);
    void drawTraining(IndexedFrame& target, VornSceneArchive archive);
    void drawNpc(IndexedFrame& target, std::uint8_t face, std::uint64_t frame, VornSceneArchive archive);
    IndexedFrame cursorImage(VornSceneArchive archive);
    IndexedFrame cursorImage();
    IndexedFrame restDreamImage(VornSceneArchive archive);
    void loadRawFramebuffer(const std::string& name, VornSceneArchive archive);
    void loadPalette(const std::string& name, VornSceneArchive archive);
    void blackenScene();

    // Whole resources and the New Game containers.
    bool hasArchiveResource(const std::string& name);
    std::vector<std::uint8_t> readArchiveResource(const std::string& name, VornSceneArchive selector);
    bool hasInitialResource(const std::string& name, VornSide side);
    std::vector<std::uint8_t> readInitialResource(const std::string& name, VornSide side);
    std::vector<std::uint8_t> readInitialUmbrResource(const std::string& name);

    // Per-side tables of umbr.cc; empty without umbr.cc or without the member.
    std::optional<std::vector<std::uint8_t>> readMonsterStatistics(VornSide side);
    std::optional<std::vector<std::uint8_t>> readObjectVisualMetadata(VornSide side);
    std::optional<std::vector<std::uint8_t>> readItemMaterialNamesFromUmbrArchive();
    std::optional<std::vector<std::uint8_t>> readLearnedSpellNamesFromUmbrArchive();

    class Impl;

private:
    void drawSpriteImpl(const std::string& name, std::uint64_t frame, int x, int y,
                        const VornSpriteDrawOptions& options);
    void drawServiceScreen(IndexedFrame& target, VornSceneArchive archive, int screen);

    std::unique_ptr<Impl> impl;
};

}  // namespace kestrin
