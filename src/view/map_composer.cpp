// The gameplay frame composer.
#include "view/map_composer.h"

#include <stdexcept>
#include <string>
#include <variant>

#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "formats/map_loader.h"
#include "formats/map_resources.h"
#include "formats/text_renderer.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/monster_catalog.h"
#include "view/indoor_scene.h"
#include "view/interface_layers.h"
#include "view/minimap.h"
#include "view/outdoor_scene.h"

namespace kestrin {
namespace {

constexpr std::size_t kDirectionSenseSkill = 6;
// These two must equal the skill numbers the border uses. Otherwise a frame with a running
// indicator could be taken for a still one and kept.
constexpr std::size_t kComposerThinWallSkill = 16;
constexpr std::size_t kComposerDangerSkill = 17;
// Effect 1 shows the minimap, and effect 2 switches it to its second mode.
constexpr std::size_t kAutomapEffect = 1;
constexpr std::size_t kWizardEyeEffect = 2;
constexpr std::int32_t kComposerSecondArchiveMonster = 91;
// Before 05:00 or from 21:00 on.
constexpr std::uint16_t kMorning = 300;
// Minutes of the day: 1259 still counts as day, while 1260 and 299 count as night.
constexpr std::uint16_t kEvening = 1260;

// Archive 0 in a draw stands for "the scene's archive", so a draw cannot ask for archive 0 itself
// while the scene uses another.
VornSceneArchive orScene(std::uint32_t archive, VornSceneArchive scene) {
    return archive == 0 ? scene : static_cast<VornSceneArchive>(archive);
}

// Everything drawn through these options is clipped to the scene view, which keeps it off the
// border around it.
VornSpriteDrawOptions clippedOptions(VornSceneArchive archive, std::uint32_t scale, bool bottomClipped) {
    VornSpriteDrawOptions options;
    options.archive = archive;
    options.scale = scale;
    options.sceneClipped = true;
    options.bottomClipped = bottomClipped;
    return options;
}

void drawObject(VornAssetSource& source, const VornObjectVisual& visual, std::int32_t scale, bool ownCell, int x,
                int y, VornSceneArchive scene) {
    // The archive follows the map the visual belongs to, which is not necessarily the camera's
    // map. An object in the viewer's own cell is also clipped at the bottom.
    const auto archive = static_cast<std::uint32_t>(vornMapResources(visual.map).indoorGeometryArchive);
    VornSpriteDrawOptions options = clippedOptions(orScene(archive, scene), static_cast<std::uint32_t>(scale), ownCell);
    options.flipped = visual.mirrored;
    source.drawObjectVisual(visual, x, y, options);
}

// One template serves indoor and outdoor actors, so both draw types must keep the same field names
// for the archive, scale, effect and appearance.
template <typename Actor>
void drawActor(VornAssetSource& source, const Actor& actor, int x, int y, VornSceneArchive scene) {
    VornSpriteDrawOptions options = clippedOptions(orScene(static_cast<std::uint32_t>(actor.archive), scene),
                                                   static_cast<std::uint32_t>(actor.scale), actor.ownCell);
    options.effect = actor.effectFlags;
    options.effectSeed = actor.effectParameter;
    VornMonsterAppearance appearance;
    appearance.kind = actor.appearanceKind;
    appearance.frame = actor.frame;
    source.drawMonster(actor.image, appearance, x, y, options);
}

template <typename Projectile>
void drawProjectile(VornAssetSource& source, const Projectile& projectile, int x, int y, VornSceneArchive scene) {
    VornSpriteDrawOptions options =
        clippedOptions(scene, 3 * static_cast<std::uint32_t>(projectile.alternate) + 4 * projectile.row, false);
    options.flipped = (projectile.column & 1U) != 0;
    source.drawProjectile(projectile.resource, projectile.alternate != 0, projectile.row, x, y, options);
}

void drawHitSplat(VornAssetSource& source, const VornHitSplatDraw& splat, int x, int y, VornSceneArchive scene) {
    // The amount sets the size in three steps: up to 9 uses scale 5, 10 to 99 uses scale 0, and
    // from 100 on the sprite is enlarged as well.
    VornSpriteDrawOptions options = clippedOptions(scene, splat.amount <= 9 ? 5 : 0, true);
    options.enlarged = splat.amount > 99;
    source.drawSceneSprite("charpow.icn", splat.frame, x, y, options);
}

// The options are a copy, so resolving the archive leaves the stored command unchanged for the
// later comparison of draw lists.
void drawGeometry(VornAssetSource& source, const std::string& sprite, std::uint64_t frame,
                  VornSpriteDrawOptions options, int x, int y, VornSceneArchive scene) {
    options.archive = orScene(static_cast<std::uint32_t>(options.archive), scene);
    source.drawSceneSprite(sprite, frame, x, y, options);
}

// Decides whether an indoor command keeps the frame moving. Actors count whatever their frame;
// projectiles and hit splats do not count by themselves.
bool indoorDrawAnimated(const VornIndoorDrawCommand::Draw& draw) {
    if (const auto* geometry = std::get_if<VornIndoorGeometryDraw>(&draw)) {
        return geometry->animated;
    }
    if (const auto* object = std::get_if<VornIndoorObjectDraw>(&draw)) {
        return object->visual.status == VornObjectVisual::kAnimated;
    }
    if (const auto* item = std::get_if<VornWallItemDraw>(&draw)) {
        return item->animated;
    }
    return std::holds_alternative<VornIndoorActorDraw>(draw);
}

// The border (advancing the presentation's counters), then the interface;
// the border's sprites are also handed to `drawn` when one is given.
void composerDrawLayers(VornAssetSource& source, const VornPartyState& party, const VornCharacterRulesContext& rules,
                        VornScenePresentation* presentation, VornSceneArchive archive,
                        std::vector<HollinUiComposer::BorderSprite>* drawn) {
    const HollinUiComposer ui;
    VornSpriteDrawOptions options;
    options.archive = archive;
    const HollinUiComposer::SpriteCallback sprite = [&source, &options, drawn](const std::string& name,
                                                                              std::uint64_t frame, int x, int y) {
        // The sprite is recorded after it has been drawn, so a failing sprite does not enter the
        // list.
        source.drawSprite(name, frame, x, y, options);
        if (drawn != nullptr) drawn->push_back({name, frame, x, y});
    };
    HollinUiComposer::drawBorder(party, sprite, presentation);
    ui.drawInterface(source, party, rules, archive);
}

}  // namespace

// Everything the scene surface's picture is drawn from before the letter and
// the minimap: the same draws from the same sprites give the same picture,
// since the background covers the whole surface and its palette.
struct HollinMapComposer::Drawn {
    // Used only to compare addresses and never followed, so it does not keep the source alive or
    // need it to be.
    const VornAssetSource* source = nullptr;
    // The source's sprite loads and cached sprites after the picture was
    // taken. Any change (a discarded cache, art another screen loaded) and
    // the next composition draws afresh, reading what it must.
    std::uint64_t loads = 0;
    std::uint64_t cached = 0;
    VornSceneArchive archive = VornSceneArchive::Vorn;
    std::vector<VornOutdoorDrawCommand> outdoor;
    std::vector<VornIndoorDrawCommand> indoor;
    // Blackening changes the picture without adding a draw command, so it has to be compared on
    // its own.
    bool black = false;
    std::vector<HollinUiComposer::BorderSprite> border;
    std::vector<HollinUiComposer::PortraitPlacement> portraits;
    std::vector<HollinUiComposer::HpPlacement> gems;
    // Holds the surface with its palette, before the letter and the minimap. It shows whether the
    // surface still carries this picture.
    IndexedFrame picture;

    // Source, load counts and picture are left out: compose checks the first two before it builds
    // the scene and the pixels only after the lists match.
    bool sameDraws(const Drawn& other) const {
        return archive == other.archive && black == other.black && indoor == other.indoor &&
               outdoor == other.outdoor && border == other.border && portraits == other.portraits &&
               gems == other.gems;
    }
    // The interface's placements for the whole party; the drawing itself
    // fails where these do.
    void placeInterface(const VornPartyState& party, const VornCharacterRulesContext& rules) {
        // The same error as the interface drawing gives, raised before the shift. Four members
        // give the mask 15.
        if (party.party.members.size() > 6) throw std::invalid_argument("Too many party lanes");
        const std::uint64_t all = (std::uint64_t{1} << party.party.members.size()) - 1;
        portraits = HollinUiComposer::buildPortraitPlacements(party, all);
        gems = HollinUiComposer::buildHpPlacements(party, rules, all);
    }
};

// Indoor frame counts are read from this archive, which can differ from the one the scene draws
// from. Map 127 uses VornDirect on either side; map 128 does so only on the Hollin side.
VornSceneArchive HollinMapComposer::frameCountArchive(VornMapIdentity map) {
    if (map.side == VornSide::Hollin || (map.number >= 125 && map.number <= 127)) {
        return VornSceneArchive::VornDirect;
    }
    return VornSceneArchive::Umbr;
}

VornSceneArchive HollinMapComposer::minimapSpriteArchive(VornMapIdentity map, const std::string& name) {
    const VornMapResourceDescriptor resources = vornMapResources(map);
    // Only names ending in a lower-case ".til" come from the tile archive; everything else comes
    // from the scene's.
    const bool tile = name.size() > 3 && name.ends_with(".til");
    return tile ? resources.tileArchive : resources.sceneArchive;
}

void HollinMapComposer::drawOutdoorCommands(VornAssetSource& source,
                                            const std::vector<VornOutdoorDrawCommand>& commands,
                                            VornSceneArchive archive) const {
    // The list order is the drawing order: a later command covers an earlier one, so the builder
    // must list far things before near ones.
    for (const VornOutdoorDrawCommand& command : commands) {
        const int x = command.screenX;
        const int y = command.screenY;
        std::visit(
            [&](const auto& draw) {
                using Draw = std::decay_t<decltype(draw)>;
                if constexpr (std::is_same_v<Draw, VornOutdoorTerrainDraw>) {
                    drawGeometry(source, draw.sprite, draw.frame, draw.options, x, y, archive);
                } else if constexpr (std::is_same_v<Draw, VornOutdoorObjectDraw>) {
                    drawObject(source, draw.visual, draw.scale, draw.ownCell, x, y, archive);
                } else if constexpr (std::is_same_v<Draw, VornOutdoorActorDraw>) {
                    drawActor(source, draw, x, y, archive);
                } else if constexpr (std::is_same_v<Draw, VornOutdoorProjectileDraw>) {
                    drawProjectile(source, draw, x, y, archive);
                } else {
                    // Whatever has no branch above arrives here, so a new kind of draw needs its
                    // own branch.
                    drawHitSplat(source, draw, x, y, archive);
                }
            },
            command.draw);
    }
}

void HollinMapComposer::drawIndoorCommands(VornAssetSource& source, const std::vector<VornIndoorDrawCommand>& commands,
                                           VornSceneArchive archive) const {
    for (const VornIndoorDrawCommand& command : commands) {
        const int x = command.screenX;
        const int y = command.screenY;
        std::visit(
            [&](const auto& draw) {
                using Draw = std::decay_t<decltype(draw)>;
                if constexpr (std::is_same_v<Draw, VornIndoorGeometryDraw>) {
                    drawGeometry(source, draw.sprite, draw.frame, draw.options, x, y, archive);
                } else if constexpr (std::is_same_v<Draw, VornIndoorObjectDraw>) {
                    drawObject(source, draw.visual, draw.scale, draw.ownCell, x, y, archive);
                } else if constexpr (std::is_same_v<Draw, VornIndoorActorDraw>) {
                    drawActor(source, draw, x, y, archive);
                } else if constexpr (std::is_same_v<Draw, VornIndoorProjectileDraw>) {
                    drawProjectile(source, draw, x, y, archive);
                } else if constexpr (std::is_same_v<Draw, VornWallItemDraw>) {
                    // Wall items exist only indoors. They carry their own archive and scale and
                    // are not clipped at the bottom.
                    const VornSpriteDrawOptions options =
                        clippedOptions(orScene(static_cast<std::uint32_t>(draw.archive), archive),
                                       static_cast<std::uint32_t>(draw.scale), false);
                    source.drawSceneSprite(draw.sprite, draw.frame, x, y, options);
                } else {
                    drawHitSplat(source, draw, x, y, archive);
                }
            },
            command.draw);
    }
}

void HollinMapComposer::drawInterfaceLayers(VornAssetSource& source, const VornPartyState& party,
                                            const VornCharacterRulesContext& rules,
                                            VornScenePresentation* presentation, VornSceneArchive archive) const {
    composerDrawLayers(source, party, rules, presentation, archive, nullptr);
}

IndexedFrame HollinMapComposer::drawDirectionSense(VornAssetSource& source, IndexedFrame frame,
                                                   const VornPartyState& party, const VornCamera& camera,
                                                   const VornScenePresentation& presentation) const {
    // Without the skill, or while hidden, the frame passes through untouched and the font is not
    // read.
    if (presentation.directionSenseHidden || !HollinUiComposer::activeMemberHasSkill(party, kDirectionSenseSkill)) {
        return frame;
    }
    const auto facing = static_cast<std::size_t>(camera.facing);
    // Checked before facing indexes the four letters below, where 0 is N and 3 is W; index 4 would
    // pick up the string's terminating zero.
    if (facing > 3) {
        throw std::invalid_argument("Invalid Direction Sense facing");
    }
    // The font is read on first need and then reused by this composer, so a missing font fails
    // only once a letter is wanted.
    if (!font_) {
        font_ = std::make_shared<const VornFontFormat>(source.readArchiveResource("fnt", VornSceneArchive::Vorn),
                                                       source.language());
    }
    // The literal is split because a hex escape takes every hex digit that follows: joined up,
    // "\x0c" and "08" would be read as one escape.
    std::string text = "\x02\x0c" "08\x03" "c\x0b" "139\x09" "116";
    text += "NESW"[facing];
    text += "\x0c" "d\x01";
    VornTextRenderOptions options;
    options.rect.right = 320;
    options.rect.bottom = 200;
    options.rect.centerX = -1;
    options.original = true;
    // The frame is moved in and drawn on, so the picture comes back in the result instead of being
    // copied.
    VornTextRenderResult result = VornTextRenderer(*font_).render(std::move(frame), text, options);
    // The letter must fit on one page without complaint; a second frame or a diagnostic counts as
    // an error.
    if (result.frames.size() != 1 || !result.diagnostics.empty()) {
        throw std::runtime_error("Direction Sense letter overflow");
    }
    return std::move(result.frames.front());
}

IndexedFrame HollinMapComposer::compose(VornAssetSource& source, VornWorld& world, const VornPartyState& party,
                                        const VornCamera& camera, const VornCharacterRulesContext& rules,
                                        std::vector<VornObjectVisual>* unsupportedVisuals,
                                        std::optional<std::uint64_t> animationStep, bool* animated,
                                        std::optional<VornMonsterAppearance> monsterAppearance) const {
    const VornMapResourceDescriptor resources = vornMapResources(camera.map);
    const VornSceneArchive archive = resources.sceneArchive;
    // Both outputs are cleared at the start, so a failure further down leaves no values from an
    // earlier call.
    if (animated != nullptr) {
        *animated = false;
    }
    if (unsupportedVisuals != nullptr) {
        unsupportedVisuals->clear();
    }
    // The last picture is kept only while this source's sprites are as they
    // were when it was taken; a failure below leaves none kept.
    std::shared_ptr<Drawn> previous = std::move(drawn_);
    drawn_.reset();
    // A different source or archive, or a changed sprite count, makes the old picture useless,
    // because equal draw lists could then stand for different pixels.
    if (previous != nullptr &&
        (previous->source != &source || previous->archive != archive || previous->loads != source.spriteLoadCount() ||
         previous->cached != source.cachedSpriteCount())) {
        previous.reset();
    }

    // Handed over as a function, so the statistics are read and parsed only if the world asks for
    // them.
    const VornWorld::MonsterStatistics statistics = [&source, &camera] {
        const std::optional<std::vector<std::uint8_t>> bytes =
            source.readMonsterStatistics(vornMapResources(camera.map).monsterSide);
        if (!bytes) {
            throw std::runtime_error("Missing UMBR.CC/vorn.mon for scene actors");
        }
        return VornMonsterFormat::parse(*bytes);
    };
    // Every actor's art is checked before the background is loaded, so a bad monster image fails
    // while the surface still shows the previous screen.
    for (const VornActor& actor : world.sceneActors(camera.map, statistics)) {
        if (!actor.record.has_value()) {
            continue;
        }
        actor.record->validatePresentation();
        // Monster 91 is checked against its own archive; the others use the map's monster archive.
        const VornSceneArchive monsterArchive =
            actor.monsterId.get() == kComposerSecondArchiveMonster ? VornSceneArchive::VornDirect : resources.monsterArchive;
        source.validateNormalMonster(actor.record->imageNumber(), monsterArchive);
        source.validateAttackMonster(actor.record->imageNumber(), monsterArchive);
    }

    const HollinUiComposer ui;
    // Without a picture to keep the background comes first, so its failures
    // come before the scene's; with one it is in memory and cannot fail.
    if (previous == nullptr) {
        ui.loadBackground(source, archive);
    }
    const VornMap& map = world.map(camera.map);
    const bool hasContext = party.gameplayContext.has_value();
    const VornGameplayContext* context = hasContext ? &*party.gameplayContext : nullptr;
    const bool night =
        context != nullptr && (context->minutes.get() < kMorning || context->minutes.get() >= kEvening);

    VornObjectVisualResolver resolver;
    resolver.load(source);

    auto next = std::make_shared<Drawn>();
    next->source = &source;
    next->archive = archive;
    // Set by anything that may look different next time with nothing else changed. Such a frame is
    // not kept, and the caller learns of it through the animated flag.
    bool moving = false;
    if (map.geometry.outdoor()) {
        next->outdoor = VornOutdoorScene{}.build(world, camera, &resolver, unsupportedVisuals, animationStep,
                                                 monsterAppearance, night);
        // Outdoor frames always count as moving, so only indoor pictures are ever kept.
        moving = true;
    } else {
        const VornSceneArchive counted = frameCountArchive(camera.map);
        // Counts frames in the archive chosen by frameCountArchive, not in the scene's own.
        const auto frameCounter = [&source, counted](const std::string& name) {
            return source.spriteFrameCount(name, counted);
        };
        next->indoor = VornIndoorScene{}.build(world, camera, &resolver, unsupportedVisuals, animationStep,
                                               monsterAppearance, night, frameCounter);
        for (const VornIndoorDrawCommand& command : next->indoor) {
            moving = moving || indoorDrawAnimated(command.draw);
        }
    }

    // The same draws over a surface still holding their picture: nothing to
    // draw. The rest of the picture's inputs are read without changing
    // anything; when one of them fails, the drawing below fails in its place.
    std::optional<IndexedFrame> kept;
    if (previous != nullptr) {
        bool same = false;
        try {
            next->black = world.sceneIsBlack(party, camera);
            // This reads the border without stepping its counters, so a comparison that fails
            // costs no animation step.
            next->border = HollinUiComposer::borderSprites(party, &world.presentation);
            next->placeInterface(party, rules);
            same = next->sameDraws(*previous);
        } catch (const std::exception&) {
            same = false;
        }
        if (same) {
            IndexedFrame surface = source.snapshot();
            // Equal draws are not enough, because another screen may have drawn on the surface
            // since. The pixels and palette must match the kept picture too.
            if (surface.pixels == previous->picture.pixels && surface.palette == previous->picture.palette) {
                kept = std::move(surface);
            }
        }
        // The background was put off while reuse was possible. It has to go down now, before the
        // scene, or the old picture would show through.
        if (!kept) {
            ui.loadBackground(source, archive);
        }
    }

    // Nothing is drawn here, but the counters must move as in a full composition, or an indicator
    // that starts later would be out of step.
    if (kept) {
        // The border's counters step as its drawing steps them.
        HollinUiComposer::drawBorder(
            party, [](const std::string&, std::uint64_t, int, int) {}, &world.presentation);
    } else {
        if (map.geometry.outdoor()) {
            drawOutdoorCommands(source, next->outdoor, archive);
        } else {
            drawIndoorCommands(source, next->indoor, archive);
        }
        // Asked again because the comparison above is skipped when no earlier picture exists, and
        // may have stopped part-way when one does.
        next->black = world.sceneIsBlack(party, camera);
        if (next->black) {
            // Comes after the scene and before the border and interface, which therefore stay
            // visible in the dark.
            source.blackenScene();
        }
        // The comparison may already have filled this list, and the drawing appends to it, so
        // without clearing each sprite would be listed twice.
        next->border.clear();
        composerDrawLayers(source, party, rules, &world.presentation, archive, &next->border);
    }

    if (context != nullptr) {
        // These are the effects that animate the border: 0 runs the levitation indicator, and 5 to
        // 8 run the four spell icons.
        for (const std::size_t effect : {0, 5, 6, 7, 8}) {
            moving = moving || context->effects[effect].get() != 0;
        }
    }
    // The same conditions under which the border runs its two skill indicators. The party is
    // searched only when nothing else has settled the matter.
    if (!moving) {
        moving = (world.presentation.thinWallInView && HollinUiComposer::activeMemberHasSkill(party, kComposerThinWallSkill)) ||
                 (world.presentation.dangerSensed && HollinUiComposer::activeMemberHasSkill(party, kComposerDangerSkill));
    }

    // Without a gameplay context there is no minimap, just as there is no night.
    const bool shown = context != nullptr && context->effects[kAutomapEffect].get() != 0;
    const bool secondMode = context != nullptr && context->effects[kWizardEyeEffect].get() != 0;
    // Draws into the frame it is given and not into the source's surface, so the surface still
    // equals the kept picture next time.
    const VornMapSpriteCallback minimapSprite = [&source, &camera](IndexedFrame& target, const std::string& name,
                                                                  std::int32_t frame, int x, int y) {
        source.drawDialogSprite(target, name.c_str(), static_cast<std::uint32_t>(frame), x, y,
                                minimapSpriteArchive(camera.map, name), 0, 0);
    };
    // When the picture is reused, the snapshot from the comparison serves again, which saves a
    // second copy.
    IndexedFrame surface = kept ? std::move(*kept) : source.snapshot();
    // A still picture is kept for the next composition: a copy of the
    // surface before the letter and the minimap draw into it.
    std::shared_ptr<Drawn> keep;
    // A reused picture may still be dropped: levitation that starts while the face counter is 0
    // draws the idle frame 16, so the draws match, yet the frame is now moving.
    if (!moving) {
        if (kept) {
            // The old record already holds equal lists and the same pixels, so it is kept and the
            // new one is discarded.
            keep = std::move(previous);
        } else {
            // The placements are built here because the comparison that would have filled them may
            // not have run.
            next->placeInterface(party, rules);
            next->picture = surface;
            keep = std::move(next);
        }
    }
    // The letter and the minimap draw into the snapshot itself as it is
    // handed on.
    IndexedFrame composed =
        drawVornMinimap(world, camera, drawDirectionSense(source, std::move(surface), party, camera, world.presentation),
                        shown, minimapSprite, animationStep.value_or(0), secondMode);
    // Stored only after the letter and the minimap have succeeded; an exception before this point
    // leaves nothing kept.
    if (keep != nullptr) {
        // The counts are taken last so that sprites loaded for the minimap are included. Taken
        // earlier, they would look like a change and force a redraw next time.
        keep->loads = source.spriteLoadCount();
        keep->cached = source.cachedSpriteCount();
        drawn_ = std::move(keep);
    }
    if (animated != nullptr) {
        *animated = moving;
    }
    return composed;
}

}  // namespace kestrin
