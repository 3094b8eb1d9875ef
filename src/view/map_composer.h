// The complete 320 × 200 exploration frame: the first-person view of the
// current map, indoor or outdoor, the interface around it, the Direction
// Sense letter and the minimap. Everything is drawn through the asset source
// into its scene surface in a fixed order, snapshotted, then finished with
// the letter and the minimap. The composer owns no game state: it keeps the
// game font, loaded with the first letter, and the last still picture it
// left in the scene surface, so that a composition that would draw exactly
// that picture again draws nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "data/scene_archive.h"
#include "graphics/indexed_frame.h"
#include "model/character_rules.h"
#include "model/world_identity.h"
#include "view/indoor_draw_command.h"
#include "view/object_visual.h"
#include "view/outdoor_draw_command.h"
#include "view/scene_presentation.h"

namespace kestrin {

class VornAssetSource;
class VornFontFormat;
class VornPartyState;
class VornWorld;

class HollinMapComposer {
public:
    // The failures of every service it calls propagate: the frame is then
    // not returned and the scene surface is left partly painted. A scene
    // with nothing animated whose draws, sprites and surface are those of the
    // last composition is not drawn again; every other step runs as always
    // (the border's counters step, the letter and the minimap are drawn).
    // std::runtime_error "Missing UMBR.CC/vorn.mon for scene actors" when the
    // scene actors need statistics the installation lacks.
    IndexedFrame compose(VornAssetSource& source, VornWorld& world, const VornPartyState& party,
                         const VornCamera& camera, const VornCharacterRulesContext& rules,
                         std::vector<VornObjectVisual>* unsupportedVisuals, std::optional<std::uint64_t> animationStep,
                         bool* animated, std::optional<VornMonsterAppearance> monsterAppearance) const;

    // Draw the lists in list order; a command without a draw fails with
    // std::bad_variant_access.
    void drawOutdoorCommands(VornAssetSource& source, const std::vector<VornOutdoorDrawCommand>& commands,
                             VornSceneArchive archive) const;
    void drawIndoorCommands(VornAssetSource& source, const std::vector<VornIndoorDrawCommand>& commands,
                            VornSceneArchive archive) const;
    // The border (advancing the presentation's counters), then the interface.
    void drawInterfaceLayers(VornAssetSource& source, const VornPartyState& party,
                             const VornCharacterRulesContext& rules, VornScenePresentation* presentation,
                             VornSceneArchive archive) const;
    // The facing letter centred on x 116 at line 139 when an active member
    // holds Direction Sense and the presentation doesn't hide it.
    // std::invalid_argument "Invalid Direction Sense facing" for a facing
    // above 3; std::runtime_error "Direction Sense letter overflow".
    IndexedFrame drawDirectionSense(VornAssetSource& source, IndexedFrame frame, const VornPartyState& party,
                                    const VornCamera& camera, const VornScenePresentation& presentation) const;

    // The archive a sprite's frame count is read from: 1 on the first side,
    // on the second side 1 for maps 125 to 127 and 2 for every other map.
    static VornSceneArchive frameCountArchive(VornMapIdentity map);
    // The minimap's archive of a sprite: the tile archive for a name longer
    // than three characters ending in ".til", else the scene archive.
    static VornSceneArchive minimapSpriteArchive(VornMapIdentity map, const std::string& name);

private:
    struct Drawn;

    mutable std::shared_ptr<const VornFontFormat> font_;
    // The picture the last composition left in the scene surface, with what
    // it was drawn from; kept only while nothing in it moves.
    mutable std::shared_ptr<Drawn> drawn_;
};

}  // namespace kestrin
