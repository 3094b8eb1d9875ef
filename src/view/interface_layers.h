// The gameplay screen around the first-person view: the background picture
// and palette, the border with its animated indicators, the portraits, the
// hit-point gems and the interface buttons, the combat buttons over a frame,
// and the placement lists the event flow draws over the portraits. Stateless;
// it draws into the asset source's scene surface, the border through a
// caller's sprite callback so that dialog screens can draw it too.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/scene_archive.h"
#include "graphics/indexed_frame.h"
#include "model/character.h"
#include "model/character_rules.h"
#include "view/scene_presentation.h"

namespace kestrin {

class VornAssetSource;
class VornPartyState;

class VornPartyVisualState {
public:
    // Frame 0..4 of "hpbars.icn": 4 at 0 or below, 3 above the maximum, 0 at
    // the maximum, 2 below a quarter of it, else 1.
    static std::uint64_t selectHpFrame(int current, int maximum);
    static std::uint64_t hpFrame(const VornCharacter& character, const VornCharacterRulesContext& rules);
};

class HollinUiComposer {
public:
    struct PortraitPlacement {
        std::string sprite;
        std::uint64_t frame = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;

        bool operator==(const PortraitPlacement&) const = default;
    };

    struct HpPlacement {
        std::uint64_t index = 0;  // the gem's place over the selected lanes
        std::uint8_t identity = 0;
        std::uint64_t frame = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;

        bool operator==(const HpPlacement&) const = default;
    };

    struct Button {
        std::uint64_t frame = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    using SpriteCallback = std::function<void(const std::string& name, std::uint64_t frame, int x, int y)>;

    static constexpr std::array<std::int32_t, 6> kFaceX{10, 45, 81, 117, 153, 189};
    static constexpr std::array<std::int32_t, 6> kHpX{13, 50, 86, 122, 158, 194};
    // Portrait frame by worst condition; 5, 6 and 7 are frames 0, 1 and 2 of "dse.fac".
    static constexpr std::array<std::uint8_t, 17> kConditionFrames{2, 2, 2, 1, 1, 4, 4, 4, 3,
                                                                   2, 4, 3, 3, 5, 6, 7, 0};
    static constexpr std::array<Button, 16> kInterfaceButtons{{
        {0, 235, 75},   {2, 260, 75},   {4, 286, 75},   {6, 235, 96},   {8, 260, 96},   {10, 286, 96},
        {12, 235, 117}, {14, 260, 117}, {16, 286, 117}, {18, 109, 137}, {20, 235, 148}, {22, 260, 148},
        {24, 286, 148}, {26, 235, 169}, {28, 260, 169}, {30, 286, 169},
    }};
    // The spell-effect icons of the border, showing party effects 5 to 8.
    static constexpr std::array<std::int32_t, 4> kBlessX{33, 55, 160, 182};

    // "kv4.pal" and "back.raw" of the archive into the scene surface.
    void loadBackground(VornAssetSource& source, VornSceneArchive archive) const;
    // "restorex.icn", the portraits, the gems and the sixteen buttons.
    // std::invalid_argument "Too many party lanes" beyond six members.
    void drawInterface(VornAssetSource& source, const VornPartyState& party, const VornCharacterRulesContext& rules,
                       VornSceneArchive archive) const;
    // Background and interface from archive 0, snapshotted.
    IndexedFrame compose(VornAssetSource& source, const VornPartyState& party,
                         const VornCharacterRulesContext& rules) const;
    // Advances the presentation's indicator counters (when one is given).
    // An empty callback fails with std::bad_function_call.
    static void drawBorder(const VornPartyState& party, const SpriteCallback& sprite,
                           VornScenePresentation* presentation);

    // One sprite of the border, as `drawBorder` hands it to its callback.
    struct BorderSprite {
        std::string name;
        std::uint64_t frame = 0;
        int x = 0;
        int y = 0;

        bool operator==(const BorderSprite&) const = default;
    };
    // What `drawBorder` would draw now, in its order, leaving the counters
    // alone; it fails as `drawBorder` would.
    static std::vector<BorderSprite> borderSprites(const VornPartyState& party,
                                                   const VornScenePresentation* presentation);
    // std::runtime_error "Invalid combat interface framebuffer" unless the
    // target is 320 × 200, before anything is drawn.
    void drawCombatButtons(VornAssetSource& source, IndexedFrame& target, VornSceneArchive archive) const;

    static std::optional<std::uint64_t> partyMemberAtSlot(const VornPartyState& party, std::uint64_t mask,
                                                          std::uint64_t place);
    // std::runtime_error "Hollin interface supports at most six members",
    // "Active roster member <id> has no supported portrait".
    static std::vector<PortraitPlacement> buildPortraitPlacements(const VornPartyState& party, std::uint64_t mask);
    static std::vector<HpPlacement> buildHpPlacements(const VornPartyState& party,
                                                      const VornCharacterRulesContext& rules, std::uint64_t mask);
    // Every lane's own portrait at frame 4. "Too many party lanes".
    static std::vector<PortraitPlacement> buildFallPortraitPlacements(const VornPartyState& party);
    // The highlight, then per selected lane its hit mark and sparkle.
    static std::vector<PortraitPlacement> buildPartyFeedbackPlacements(const VornPartyState& party,
                                                                       const VornScenePresentation& presentation,
                                                                       std::uint64_t mask, int highlighted);

    // Whether an active member holds skill `skill`; a lane naming roster
    // index 30 or more fails with the roster array's out-of-range error.
    static bool activeMemberHasSkill(const VornPartyState& party, std::size_t skill);
};

}  // namespace kestrin
