// The play session's hooks over the installed data: the event flow's host
// callbacks, the window runner, the control-panel factory and the managed
// slots. Each callback looks up what it needs (the camera slot's map, the
// audio engine, the saving-disabled reason) when it runs and keeps no state
// of its own, so a failed call leaves nothing half done.
#include "app/session_hooks.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/event_reporters.h"
#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"
#include "flow/program_state.h"
#include "formats/asset_source.h"
#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "formats/map_resources.h"
#include "formats/text_renderer.h"
#include "front/title_flow.h"
#include "model/party_state.h"
#include "saves/save_failure.h"
#include "saves/save_file.h"
#include "ui/dialog_layouts.h"
#include "view/entrance_sites.h"
#include "view/interface_layers.h"

namespace kestrin {

namespace {

// The fixed sample layout: a 32-byte header whose word at byte 27 carries
// the transfer count plus 10, then the PCM bytes; each byte plays 68 µs.
constexpr std::size_t kHookVocHeaderBytes = 32;
// The word is stored low byte first, at bytes 27 and 28, so both lie inside the 32-byte header.
constexpr std::size_t kHookVocCountOffset = 27;
constexpr std::uint32_t kHookVocCountBias = 10;
// Whole nanoseconds keep the sum exact: about 14,700 bytes make one second of sound.
constexpr std::uint64_t kHookVocByteNanoseconds = 68'000;

// Dialog sprites that always come from the second side's own archive.
constexpr const char* kHookJournalSprites[] = {"quest.icn", "award.icn"};
constexpr std::size_t kHookShortSpriteName = 3;
// Bounds the portrait mask in hookPartyBackdrop; a larger party is refused there, not cut down to
// six.
constexpr std::size_t kHookMaxPartyLanes = 6;
// The panel factory demands exactly this many frames and then draws each of them once as a trial.
constexpr std::uint64_t kHookPanelSpriteFrames = 2;

// The callbacks go through here each time they run, so a null asset source becomes a logic_error
// at the point of use instead of a null dereference.
VornAssetSource& hookAssets(const VornSessionHookState& state) {
    if (state.assets == nullptr) throw std::logic_error("Session asset source is missing");
    return *state.assets;
}

// The slot is filled by the hook from vornSessionFlowHook. Whatever depends on the current map
// throws here until that hook has run.
const VornCamera& hookCamera(const VornSessionHookState& state) {
    if (state.camera == nullptr) throw std::logic_error("Session camera slot is empty");
    return *state.camera;
}

// Follows the camera's present map, so the same callback reads from another archive once the party
// has changed maps, with nothing to install again.
VornMapResourceDescriptor hookMapResources(const VornSessionHookState& state) {
    return vornMapResources(hookCamera(state).map);
}

// Scene archive 3 for the journal's two sprites; the tile archive for a
// ".til" sprite; the map's scene archive otherwise. Names of three
// characters or fewer never take the tile archive.
VornSceneArchive hookDialogSpriteArchive(const VornSessionHookState& state, const char* name) {
    // Tested before the map is looked up: the journal's sprites need no camera, while every other
    // name throws when the camera slot is empty.
    for (const char* journal : kHookJournalSprites) {
        if (std::strcmp(name, journal) == 0) return VornSceneArchive::UmbrOnly;
    }
    const VornMapResourceDescriptor resources = hookMapResources(state);
    const std::string text(name);
    if (text.size() > kHookShortSpriteName && text.ends_with(".til")) return resources.tileArchive;
    return resources.sceneArchive;
}

// Builds a whole screen in the asset source's own frame and returns a snapshot of it. The order is
// the layering: palette and background first, then the border, the sprite and the portraits over
// them.
IndexedFrame hookPartyBackdrop(VornSessionHookState& state, const VornPartyState& party) {
    VornAssetSource& assets = hookAssets(state);
    const VornSceneArchive archive = vornSessionSceneArchive(state);
    assets.loadPalette("kv4.pal", archive);
    assets.loadRawFramebuffer("back.raw", archive);
    HollinUiComposer::drawBorder(
        party, [&assets](const std::string& name, std::uint64_t frame, int x, int y) { assets.drawSprite(name, frame, x, y); },
        nullptr);
    assets.drawSprite("restorex.icn", 0, 8, 149);
    const std::uint64_t lanes = party.party.members.size();
    // Also keeps the shift below well inside 64 bits.
    if (lanes > kHookMaxPartyLanes) throw std::invalid_argument("Too many party lanes");
    // The mask has one low bit set for each member: four members give (1 << 4) - 1 = 15, and an
    // empty party gives 0.
    for (const HollinUiComposer::PortraitPlacement& portrait :
         HollinUiComposer::buildPortraitPlacements(party, (std::uint64_t{1} << lanes) - 1)) {
        assets.drawSprite(portrait.sprite, portrait.frame, portrait.x, portrait.y);
    }
    return assets.snapshot();
}

// Draws the box into the caller's frame, then renders the prefixed text over it and puts the
// result in the frame's place.
void hookMessageBox(VornSessionHookState& state, IndexedFrame& frame, const std::string& text) {
    VornAssetSource& assets = hookAssets(state);
    // Checked before the box is drawn, so a missing font leaves the caller's frame as it was.
    if (state.font == nullptr) throw std::logic_error("Session font is missing");
    assets.drawDialogSprite(frame, "box.vga", 0, 36, 189, vornSessionSceneArchive(state), 0, 0);
    VornTextRenderOptions options;
    options.rect.right = VornTitleFlow::kWidth;
    options.rect.bottom = VornTitleFlow::kHeight;
    options.rect.centerX = -1;
    options.original = true;
    VornTextRenderResult result =
        VornTextRenderer(*state.font).render(frame, std::string(kVornMessageBoxPrefix) + text, options);
    // Only the first rendered frame is kept; further ones are dropped.
    frame = std::move(result.frames.front());
}

// Asks the audio engine when the session has one; otherwise works the length out from the sample's
// bytes, so waits timed by a sample also work without sound.
std::uint64_t hookSampleDuration(VornSessionHookState& state, const std::string& name, VornSceneArchive archive) {
    if (state.programState != nullptr && state.programState->audio) {
        return state.programState->audio->digitalDuration(name, archive);
    }
    return vornVocDuration(hookAssets(state).readArchiveResource(name, archive));
}

const char* hookFacingWord(VornDirection facing) {
    switch (facing) {
    case VornDirection::North: return "North";
    case VornDirection::East: return "East";
    case VornDirection::South: return "South";
    case VornDirection::West: return "West";
    }
    // Reached only by a value outside the four directions, so that a report can still be written.
    return "?";
}

// The leading space belongs to the word, since the report appends it straight after the map
// number.
const char* hookSideWord(VornSide side) {
    switch (side) {
    case VornSide::Hollin: return " (Hollin)";
    case VornSide::Umbrane: return " (Umbrane)";
    }
    return " (invalid side)";
}

// Declared ahead of its definition because the discardSpriteCache callback below needs it.
void hookWarmPanelArt(VornSessionHookState& state);

// Fills the flow's callbacks. They hold the addresses of `state` and `camera`, not copies, so both
// must stay in place for as long as the flow may call them.
void hookInstallFlowCallbacks(VornSessionHookState& state, VornEventFlow& flow, const VornCamera& camera) {
    VornSessionHookState* s = &state;
    // Itself a lookup, copied into the callbacks that need it: the archive is worked out at each
    // call, not once at installation.
    const auto archive = [s] { return vornSessionSceneArchive(*s); };

    // An attempt to draw a frame again starts from an empty cache; the
    // panel's pictures are read again at once, while the folder that gave
    // them is still there, so that the panel does not depend on it later.
    flow.discardSpriteCache = [s] {
        // The discard must come first; the other way round it would throw away the pictures just
        // read.
        hookAssets(*s).discardSpriteCache();
        hookWarmPanelArt(*s);
    };
    flow.drawSmithArt = [s, archive](IndexedFrame& frame) { hookAssets(*s).drawSmith(frame, archive()); };
    flow.drawTrainingArt = [s, archive](IndexedFrame& frame) { hookAssets(*s).drawTraining(frame, archive()); };
    flow.drawTempleArt = [s, archive](IndexedFrame& frame) { hookAssets(*s).drawTemple(frame, archive()); };
    // Unlike the art callbacks around it, which paint on the frame they are given, this one and
    // createScreen return a complete new frame.
    flow.innScreen = [s](const VornPartyState& party) { return hookPartyBackdrop(*s, party); };
    flow.createScreen = [s, archive] {
        VornAssetSource& assets = hookAssets(*s);
        const VornSceneArchive where = archive();
        // Both loads go into the asset source's shared frame, and the snapshot is the caller's
        // result, so nothing else may draw there in between.
        assets.loadPalette("kv4.pal", where);
        assets.loadRawFramebuffer("create.raw", where);
        return assets.snapshot();
    };
    flow.drawTavernArt = [s, archive](IndexedFrame& frame) { hookAssets(*s).drawTavern(frame, archive()); };
    flow.drawBankArt = [s, archive](IndexedFrame& frame) { hookAssets(*s).drawBank(frame, archive()); };
    flow.drawGuildArt = [s, archive](IndexedFrame& frame) { hookAssets(*s).drawGuild(frame, archive()); };
    flow.spellDescriptions = [s, archive] { return hookAssets(*s).readArchiveResource("spldesc.bin", archive()); };
    flow.tavernFoodOffer = [s, archive](std::uint32_t value) { return hookAssets(*s).tavernFoodOffer(value, archive()); };
    flow.tavernString = [s, archive](std::uint64_t value) { return hookAssets(*s).tavernString(value, archive()); };
    flow.drawCombatButtons = [s, archive](IndexedFrame& frame) {
        HollinUiComposer{}.drawCombatButtons(hookAssets(*s), frame, archive());
    };
    flow.drawDialogSprite = [s](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
        // The archive depends on the sprite's name as well as on the map; see
        // hookDialogSpriteArchive.
        hookAssets(*s).drawDialogSprite(frame, name, index, x, y, hookDialogSpriteArchive(*s, name), 0, 0);
    };
    // The flow asks with the quest-notes flag (true: the notes, false: the
    // awards), as its member documents.
    flow.journalResource = [s](bool questNotes) {
        // Both resources come from the second side's archive whatever map the party is on, like
        // the journal's two sprites.
        return hookAssets(*s).readArchiveResource(questNotes ? "qnotes.bin" : "award.bin", VornSceneArchive::UmbrOnly);
    };
    flow.validateMonster = [s, archive](std::uint8_t monster) {
        VornAssetSource& assets = hookAssets(*s);
        // Looked up once, so that both checks read the same archive. Neither check's result is
        // used: a bad monster shows only as an exception.
        const VornSceneArchive where = archive();
        assets.validateNormalMonster(monster, where);
        assets.validateAttackMonster(monster, where);
    };
    flow.drawEntranceSprite = [s, archive](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y,
                                           int options) {
        // Takes the map's scene archive for each name, without the exceptions drawDialogSprite
        // makes, and passes the caller's options through.
        hookAssets(*s).drawDialogSprite(frame, name, index, x, y, archive(), options, 0);
    };
    // Names the map it is asked about, which need not be the one the camera stands on.
    flow.mapName = [s](VornMapIdentity map) { return hookAssets(*s).mapName(map); };
    flow.restDreamImage = [s, archive] { return hookAssets(*s).restDreamImage(archive()); };
    flow.entranceCaption = [s, archive](std::uint32_t entrance, bool keyHeld) {
        const std::vector<std::uint8_t> special = hookAssets(*s).readArchiveResource("special.bin", archive());
        // The entrance, the key and the camera's side select a record number; the text is then
        // found by counting through the file's records.
        return vornEntranceCaptionText(special,
                                       vornEntranceCaptionRecord(entrance, keyHeld, hookCamera(*s).map.side));
    };
    flow.drawFallCaption = [s](IndexedFrame& frame, const std::string& text) { hookMessageBox(*s, frame, text); };
    // The caller names the archive here, so a sample's length does not depend on the current map.
    flow.sampleDuration = [s](const std::string& name, VornSceneArchive where) {
        return hookSampleDuration(*s, name, where);
    };
    flow.manualEventObserver = [](const VornManualEventResult& result) { printManualEventResult(result, std::cout); };
    flow.automaticEventObserver = requireAutomaticEventSuccess;
    flow.textWarning = [](const std::string& text) { std::cerr << "Text warning: " << text << '\n'; };
    // The flow's camera is read when the report is written.
    const VornCamera* flowCamera = &camera;
    flow.movementObserver = [flowCamera](VornMovementResult result) {
        // A move that was not blocked yields no line, so only the four blocked results reach the
        // output.
        if (const std::optional<std::string> line = vornMovementReport(result, *flowCamera)) {
            std::cout << *line << '\n';
        }
    };
}

// Reads the control panel's pictures into the sprite cache while the game
// folder is there, for both scene archives a map may take, so that the
// panel, its Save, Save as, Load and Quit draw from memory when the folder
// goes later: the panel's buttons and the choosers' marks the texts name,
// and the buttons of the questions it asks (quit, overwrite), which their
// layout names. A picture missing from one archive is found when drawn.
void hookWarmPanelArt(VornSessionHookState& state) {
    VornAssetSource& assets = hookAssets(state);
    const VornDosText& texts = assets.uiText();
    std::vector<std::string> names = {std::string(texts.scalar("PANEL_SPRITES")),
                                      std::string(texts.scalar("CHOOSER_SPRITES"))};
    for (const DialogHit& hit : vornConfirmInput(false).hits) {
        // Hits without a picture are passed over, and a name already listed is not added again;
        // the comparison is by text, not by pointer.
        if (hit.sprite && hit.sprite->sprite != nullptr &&
            std::find(names.begin(), names.end(), hit.sprite->sprite) == names.end()) {
            names.emplace_back(hit.sprite->sprite);
        }
    }
    for (const VornSceneArchive archive : {VornSceneArchive::VornDirect, VornSceneArchive::Umbr}) {
        for (const std::string& name : names) {
            try {
                // Called for its effect on the sprite cache; the count is not needed. The try
                // stands inside both loops, so one unreadable picture does not keep the rest from
                // being read.
                static_cast<void>(assets.spriteFrameCount(name, archive));
            } catch (const std::exception&) {
                // Told when the panel draws it.
            }
        }
    }
}

}  // namespace

// Throws when no flow has filled the camera slot yet.
VornSceneArchive vornSessionSceneArchive(const VornSessionHookState& state) {
    return hookMapResources(state).sceneArchive;
}

// Creates the slot folder on first use and keeps its path in `state`; later calls return the same
// path without touching the disk. If the creation throws, nothing is kept and the next call tries
// again.
const std::filesystem::path& vornSessionSlotDirectory(VornSessionHookState& state) {
    if (!state.slotDirectory) {
        if (state.installation == nullptr) throw std::logic_error("Session installation is missing");
        // The fingerprint taken when the session started names the folder:
        // a save needs nothing of the game folder, which may be gone by now.
        state.slotDirectory =
            state.fingerprint != nullptr
                ? VornSaveFile::createSlotDirectory(*state.installation, *state.fingerprint, state.protectedFolder,
                                                    std::nullopt)
                : VornSaveFile::createSlotDirectory(*state.installation, state.protectedFolder, std::nullopt);
    }
    return *state.slotDirectory;
}

// Returns the hook that ties a new flow to this session. It captures `state` by reference, so
// `state` must outlive the hook and each flow it has set up.
std::function<void(VornEventFlow&, const VornCamera&)> vornSessionFlowHook(VornSessionHookState& state) {
    return [&state](VornEventFlow& flow, const VornCamera& camera) {
        // Stored before the callbacks are installed, because they find the current map through
        // this slot. A later flow's camera replaces it.
        state.camera = &camera;
        // A value already set is not replaced by a later flow, and a flow without an encounter
        // leaves it alone.
        if (!state.preparedJourney && flow.encounter) state.preparedJourney = flow.encounter->journeyMode;
        // Points into the asset source, which must therefore outlive the flow.
        flow.dosTexts = &hookAssets(state).uiText();
        // Developer sessions report the journey's text warnings too.
        flow.journeyTextWarnings = state.withoutSessionEntry;
        hookInstallFlowCallbacks(state, flow, camera);
        // The damaged pictures its draws left out are told with the frame.
        VornAssetSource* assets = &hookAssets(state);
        // Keeps the asset source found now, whereas the callbacks above look it up through `state`
        // at each call: replacing state.assets later would not reach this one.
        flow.leftOutPictures = [assets] { return assets->takeLeftOutPictures(); };
        hookWarmPanelArt(state);
    };
}

// Copies the window's handler and gives the copy a cursor picture drawn from the current map's
// archive; the rest of the handler stays as it was.
SdlWindow::FrameUpdateHandler vornSessionCursorHandler(const SdlWindow::FrameUpdateHandler& handler,
                                                      const IndexedFrame& first, VornSessionHookState& state) {
    SdlWindow::FrameUpdateHandler changed = handler;
    // Copied by value, so the lambda does not depend on `handler` outliving this call.
    const std::function<bool()> alive = handler.stillCurrent;
    changed.cursorImage = [&state, alive, palette = first.palette]() -> IndexedFrame {
        // A handler no longer current gets an empty frame before the assets or the camera are
        // touched. An empty `stillCurrent` counts as current.
        if (alive && !alive()) return IndexedFrame{};
        IndexedFrame cursor = hookAssets(state).cursorImage(vornSessionSceneArchive(state));
        // The cursor takes the palette of the window's first frame, copied when the handler was
        // made; a later palette change does not reach it.
        cursor.palette = palette;
        return cursor;
    };
    return changed;
}

VornGameplayServices::WindowRunner vornSessionWindowRunner(VornSessionHookState& state) {
    return [&state](const IndexedFrame& first, const SdlWindow::FrameUpdateHandler& handler,
                    const std::function<bool()>& stop, const std::function<std::optional<IndexedFrame>()>& idle,
                    const std::function<std::string()>& status) {
        if (!state.preparedJourney) {
            std::cout << "Controls: Up/Down move, Left/Right turn, Space interacts, Enter acknowledges, Y/N answers, "
                         "F1-F6 selects, I opens inventory, 1-9 selects a slot, T transfers, Escape closes/cancels or "
                         "exits. Map exploration cannot save.\n";
        }
        const SdlWindow::FrameUpdateHandler changed = vornSessionCursorHandler(handler, first, state);
        // Asked once for the opening title; `status` itself is passed on as well, so the window
        // can ask again.
        const std::string title = status();
        return SdlWindow{}.showInteractive(first, title, changed, stop, idle, status);
    };
}

// Makes no folder by itself: the slot directory is looked up, and created if need be, only when a
// path is asked for.
VornSlotPathProvider vornSessionSlotPaths(VornSessionHookState& state) {
    return [&state](std::uint32_t slot) {
        // Needed even when the slot directory is already known, because the installation is
        // dereferenced below on each call.
        if (state.installation == nullptr) throw std::logic_error("Session installation is missing");
        return vornSlotPathProvider(vornSessionSlotDirectory(state), *state.installation, state.protectedFolder)(slot);
    };
}

VornSlotProvider vornSessionSlots(VornSessionHookState& state) {
    // Checked when the provider is made, not when a slot is read, so a session without a
    // fingerprint fails before the panel exists.
    if (state.fingerprint == nullptr) throw std::logic_error("Session archive fingerprint is missing");
    return vornSlotProvider(vornSessionSlotPaths(state), *state.fingerprint);
}

// Each call builds a new panel, owned by the caller. Its callbacks refer to `state` and its texts
// to the asset source, so both must outlive it.
VornGameplayServices::PanelFactory vornSessionPanelFactory(VornSessionHookState& state) {
    return [&state](const IndexedFrame& base, bool inCombat, bool saveRestricted, bool savingAllowed,
                    std::optional<std::uint32_t> slot, const std::string& name) {
        VornAssetSource& assets = hookAssets(state);
        if (state.font == nullptr) throw std::logic_error("Session font is missing");
        const VornDosText& texts = assets.uiText();
        const std::string sprite(texts.scalar("PANEL_SPRITES"));
        const VornSceneArchive archive = vornSessionSceneArchive(state);
        // Counted in the current map's archive; another count means that the sprite is not the one
        // this panel's code expects.
        if (assets.spriteFrameCount(sprite, archive) != kHookPanelSpriteFrames) {
            throw std::runtime_error("Unexpected DOS control-panel sprite frames");
        }
        // Both frames must draw now: a broken sprite fails before the panel exists.
        for (std::uint32_t frame = 0; frame < kHookPanelSpriteFrames; ++frame) {
            // A fresh copy for each trial draw keeps `base` unmarked, as it becomes the panel's
            // background below.
            IndexedFrame probe = base;
            assets.drawDialogSprite(probe, sprite.c_str(), frame, 0, 0, archive, 0, 0);
        }

        VornTitleFlow::Services services;
        services.texts = &texts;
        services.font = state.font;
        services.background = base;
        // The archive is looked up at each draw, not fixed to the one tried above.
        services.drawSprite = [&state](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
            hookAssets(state).drawDialogSprite(frame, name, index, x, y, vornSessionSceneArchive(state), 0, 0);
        };
        services.slotProvider = vornSessionSlots(state);
        services.slotPathProvider = vornSessionSlotPaths(state);
        services.panelMode = true;
        services.inCombat = inCombat;
        services.saveRestricted = saveRestricted;
        services.savingAllowed = savingAllowed;
        services.unavailableReason = "not supported yet";
        // The session's own reason, when there is one, takes the place of the general text.
        if (state.services != nullptr && state.services->savingDisabledReason != nullptr) {
            services.unavailableReason = state.services->savingDisabledReason;
        }
        services.currentSlot = slot;
        services.currentName = name;
        services.soundOptions = VornSoundOptions{1, 1, 0, 1};
        services.hollinPresent = true;
        services.hollinWon = false;
        services.umbraneWon = false;
        services.worldWon = false;
        return std::make_unique<VornTitleFlow>(std::move(services));
    };
}

// Returns the function that writes a snapshot into a slot. The caller's `check` can stop it by
// throwing: it runs before the folder is looked up, is handed to the writer, and runs once more at
// the end.
std::function<void(std::uint32_t, const VornSaveSnapshot&, const VornSaveFile::StepHook&,
                   const std::function<void()>&)>
vornSessionSlotPublisher(VornSessionHookState& state) {
    return [&state](std::uint32_t slot, const VornSaveSnapshot& snapshot, const VornSaveFile::StepHook& hook,
                    const std::function<void()>& check) {
        // An empty check is refused before anything reaches the disk.
        if (!check) throw std::bad_function_call();
        if (state.installation == nullptr) throw std::logic_error("Session installation is missing");
        check();
        VornSaveFile::writeSlot(vornSessionSlotDirectory(state), slot, snapshot, *state.installation,
                                state.protectedFolder, hook, check);
        // Reached only when writeSlot returned without throwing, so a failed save is never logged
        // as saved.
        vornLogSlotSaved(slot, snapshot);
        // By now the slot is written and logged: an exception here reaches the caller but does not
        // undo the save.
        check();
    };
}

std::function<std::filesystem::path(std::uint32_t)> vornSessionResumePath(VornSessionHookState& state) {
    return [&state](std::uint32_t slot) {
        if (state.installation == nullptr) throw std::logic_error("Session installation is missing");
        // The path is resolved against the installation first and the outcome against the
        // protected folder, so the result has been through both before a resume point is written
        // there.
        return VornSaveFile::resolve(
            VornSaveFile::resolve(VornSaveFile::resumePath(vornSessionSlotDirectory(state), slot), *state.installation),
            state.protectedFolder);
    };
}

// The resource is a run of texts, each ended by a zero byte, and `record` counts from 0. With the
// bytes A B 0 C 0, record 1 skips to position 3 and returns "C"; record 2 starts at position 5,
// the end, and throws.
std::string vornEntranceCaptionText(const std::vector<std::uint8_t>& special, std::uint32_t record) {
    std::size_t position = 0;
    for (std::uint32_t skipped = 0; skipped < record; ++skipped) {
        std::size_t end = position;
        while (end < special.size() && special[end] != 0) ++end;
        // The data ran out inside a record still to be skipped, so the one asked for does not
        // exist.
        if (end >= special.size()) throw std::runtime_error("Missing original entrance caption");
        // May equal the size when the skipped record was the last; the checks after the loop catch
        // that.
        position = end + 1;
    }
    std::size_t end = position;
    while (end < special.size() && special[end] != 0) ++end;
    // Refuses a text without its closing zero as well as an empty one, so a caption returned has
    // at least one character.
    if (end >= special.size() || end == position) throw std::runtime_error("Invalid original entrance caption");
    return std::string(special.begin() + static_cast<std::ptrdiff_t>(position),
                       special.begin() + static_cast<std::ptrdiff_t>(end));
}

// Gives the playing time in nanoseconds from the header's word, not from the file's length. A word
// of 1000 means 991 bytes: the file must hold at least 1023, and the result is 67,388,000.
std::uint64_t vornVocDuration(const std::vector<std::uint8_t>& voc) {
    // Must come before the word is read, and it also keeps the size subtraction further down from
    // wrapping below zero.
    if (voc.size() < kHookVocHeaderBytes) {
        throw std::invalid_argument("VOC too short for prosnd fixed layout (PCM at +0x20)");
    }
    const std::uint32_t word = static_cast<std::uint32_t>(voc[kHookVocCountOffset]) |
                               (static_cast<std::uint32_t>(voc[kHookVocCountOffset + 1]) << 8);
    // A word below 10 wraps round to a count near 65,536, as the original did.
    const std::uint64_t count = ((word - kHookVocCountBias) & 0xFFFFu) + 1;
    // Bytes beyond the count are allowed and do not lengthen the result.
    if (voc.size() - kHookVocHeaderBytes < count) {
        throw std::invalid_argument("VOC too short for prosnd transfer count plus one");
    }
    // The count runs from 1 to 65,536, and the largest gives 4,456,448,000, more than 32 bits
    // hold, so the product must stay 64-bit.
    return count * kHookVocByteNanoseconds;
}

// Describes a blocked move with the camera's place, for example "Movement blocked: impassable
// wall. Camera: map 12 (Hollin) X=3 Y=7 North".
std::optional<std::string> vornMovementReport(VornMovementResult result, const VornCamera& camera) {
    const char* reason = nullptr;
    switch (result) {
    case VornMovementResult::MapBoundary: reason = "map boundary"; break;
    case VornMovementResult::ImpassableWall: reason = "impassable wall"; break;
    case VornMovementResult::ImpassableTerrain: reason = "impassable terrain"; break;
    case VornMovementResult::ImpassableSurface: reason = "impassable surface"; break;
    // Other results count as nothing to report; a new kind of blocked move stays silent until it
    // gets a case above.
    default: return std::nullopt;
    }
    return std::string("Movement blocked: ") + reason + ". Camera: map " + std::to_string(camera.map.number) +
           hookSideWord(camera.map.side) + " X=" + std::to_string(camera.x) + " Y=" + std::to_string(camera.y) + " " +
           hookFacingWord(camera.facing);
}

}  // namespace kestrin
