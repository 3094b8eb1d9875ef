// Journey rendering: every frame of a session with an attached journey is
// built here, inside the journey's guarded frame preparation, rebuilt once
// after a failure that left the ticket current, and recorded with the ticket
// and input generation it was made under so that the next input can be
// checked against it. The first-person scene under it comes from
// composeJourneyScene.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "data/game_folder_fault.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/objective_binding.h"
#include "formats/generated_dialog_drawing.h"
#include "formats/text_renderer.h"
#include "ui/dialog_windows.h"
#include "view/interface_layers.h"

namespace kestrin {
namespace {

// The picture a fault's scroll lies on when none was made yet (the first
// frame of a session): black, in colours of its own, since the game's come
// from the folder that failed. Every index but black is the scroll's
// parchment and the ink of the scroll's text is dark, so the sentence reads.
IndexedFrame journeyFaultBackdrop() {
    IndexedFrame blank(320, 200);
    constexpr std::array<std::uint8_t, 3> kParchment{216, 200, 160};
    constexpr std::array<std::uint8_t, 3> kInk{48, 32, 16};
    const std::size_t ink = generated_dialog_drawing::kTextColors[0][1];
    for (std::size_t index = 1; index < IndexedFrame::kPaletteBytes / 3; ++index) {
        const std::array<std::uint8_t, 3>& colour = index == ink ? kInk : kParchment;
        std::copy(colour.begin(), colour.end(), blank.palette.begin() + static_cast<std::ptrdiff_t>(index * 3));
    }
    return blank;
}

bool journeyRenderingValid(const IndexedFrame& frame) {
    return frame.width > 0 && frame.height > 0 &&
           frame.pixels.size() == static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
}

// While an event window owns the screen, the objective it was opened over is
// made again under the journey's guard: the object before the party, the
// map's script (which must still be the published one) and its texts, with
// the ticket checked before and after every step.
void journeyRenderingReconstructObjective(VornEncounterFlow& journey, VornWorld& world, VornEventSystem& events,
                                          const VornEncounterFlow::Ticket& ticket) {
    VornRestoreGuard& guard = *journey.guard;
    VornEventPublication objective({}, {}, guard, *journey.currentEvents, [&journey, ticket] {
        if (!journey.current(ticket)) throw std::logic_error("Stale objective reconstruction");
    });
    const VornMapIdentity map = guard.cameraPreimage.map;
    vornBindObjective(objective, guard, world, events, map, [&] {
        static_cast<void>(events.textForMap(map));
        objective.check();
    });
}

// One box of an encounter notice: layout mode, font size 1, left aligned,
// centred lines centred in the box, in a window; it must fit one page.
IndexedFrame journeyRenderingNoticeBox(const VornFontFormat& font, const IndexedFrame& base, const std::string& text,
                                       VornTextRect rect, VornTextRenderOptions::Bounds window,
                                       const char* overflowLog, const char* overflowError) {
    rect.centerX = -1;
    rect.fontSize = 1;
    rect.alignment = static_cast<int>(VornTextAlignment::Left);
    rect.windowed = true;
    VornTextRenderOptions options;
    options.rect = rect;
    options.windowBounds = window;
    options.paginate = true;
    options.startupColors = true;
    VornTextRenderResult rendered = VornTextRenderer(font).render(base, text, options);
    if (rendered.frames.size() != 1) {
        std::cerr << overflowLog << text << '\n';
        throw std::runtime_error(overflowError);
    }
    return std::move(rendered.frames.front());
}

}  // namespace

IndexedFrame VornEventFlow::drawEncounterNotice(const IndexedFrame& base, const std::string& text,
                                               bool fight) const {
    if (!fight) {
        return journeyRenderingNoticeBox(*font, base, text, VornTextRect{9, 9, 222, 50, 10, 10}, {8, 8, 223, 51},
                                         "Encounter notice overflow: ", "Encounter notice did not fit");
    }
    const std::size_t split = text.find("\n\n");
    const std::string lower = text.substr(0, split);
    IndexedFrame drawn = journeyRenderingNoticeBox(*font, base, lower, VornTextRect{3, 137, 229, 200, 3, 137},
                                                   {1, 135, 231, 200}, "Encounter notice overflow: ",
                                                   "Encounter notice did not fit");
    if (split == std::string::npos) return drawn;
    const std::string roster = text.substr(split + 2);
    return journeyRenderingNoticeBox(*font, drawn, roster, VornTextRect{235, 3, 318, 198, 235, 3},
                                     {233, 1, 320, 200}, "Roster notice overflow: ",
                                     "Combat roster notice did not fit");
}

VornMonsterAppearance VornEventFlow::journeyAppearance() const {
    const VornEncounterAppearance shown = encounter->appearance();
    VornMonsterAppearance appearance;
    appearance.kind = shown.attacking ? VornMonsterAppearance::kAttack : VornMonsterAppearance::kNormal;
    appearance.frame = shown.frame;
    appearance.attacker = shown.actor;
    appearance.projectiles = shown.projectiles;
    return appearance;
}

VornEventFlow::Composition VornEventFlow::composeJourneyScene(bool animate) {
    if (fall) return Composition{fall->frames[2], false};
    markTextPrompt(world);
    // A detached event's own scene replaces or joins the live one.
    if (transition && transition->manualStep && !transition->arrivalServiced) return composeDetachedStep();
    if (transition && transition->dispatchTracked && suspended && !smithUi && !trainingUi) {
        return composeDetachedEvent(animate);
    }
    return encounterComposition(ordinaryTick, journeyAppearance());
}

IndexedFrame VornEventFlow::renderEncounter(bool report, bool sameInput, bool animate) {
    if (innUi) return renderInn(false);
    syncDoorTextInput(textPromptOpen());
    if (preparation == nullptr && explorationPassArmed) prepareJourneyTransition();
    syncSpellItems();
    beginShelterRest();
    prepareStandalonePortrait();

    if (std::optional<IndexedFrame> held = serviceFrameAdmission(sameInput)) return *held;
    bool keep = false;
    if (journeyOpen() || encounter->combat != nullptr) {
        keep = sameInput && inputFrame != nullptr && !journeyHandoffPending && encounterFrameCurrent() &&
               serviceFrameKept();
    }
    presentedFrame.reset();
    if (!keep) {
        inputFrame.reset();
        inputHandoffPending = false;
    }

    if (!journeyOpen() || encounter->combat != nullptr) return renderEncounterFrame(report, sameInput, animate, keep);

    report = encounter->encounterState.engagement.get() == 2 && !deathFrames ? true : report && journeyTextWarnings;
    if (!keep) encounter->holdJourneyFrame();
    const auto accepted = [&](IndexedFrame result) {
        if (journeyInputGeneration == std::numeric_limits<std::uint64_t>::max()) {
            throw std::overflow_error("Journey input generation exhausted");
        }
        if (!sameInput) ++journeyInputGeneration;
        recordServiceFrames();
        frameTicket = encounter->ticket();
        inputHandoffPending = keep;
        journeyHandoffPending = !keep;
        return result;
    };
    // The last picture again, sealed anew (without the notices a key put
    // away), as a frame of the journey; without exploring the scene again.
    const auto lastPicture = [&](const VornEncounterFlow::Ticket& ticket, IndexedFrame& shown) {
        const auto draw = [&] {
            if (!encounter->current(ticket)) throw std::logic_error("Stale Journey frame copy");
            if (!journeyRenderingValid(frame)) frame = journeyFaultBackdrop();
            sealFrame(shown);
        };
        return encounter->prepareJourneyFrame(ticket, draw, keep, false);
    };
    if (std::exchange(lastPictureOnly, false) && journeyRenderingValid(frame)) {
        IndexedFrame shown;
        if (lastPicture(encounter->ticket(), shown)) return accepted(std::move(shown));
    }
    for (std::uint32_t attempt = 0; attempt < 2; ++attempt) {
        IndexedFrame result;
        const VornEncounterFlow::Ticket ticket = encounter->ticket();
        const bool relight = preparation == nullptr && !transition && !smithUi && !trainingUi && !entrance;
        const bool prepared = encounter->prepareJourneyFrame(
            ticket, [&] { result = buildJourneyFrame(attempt, ticket, animate, report); }, keep, relight);
        if (prepared) return accepted(std::move(result));
        if (encounter->frameFault) {
            // Damaged game data kept the picture from being made, and nothing
            // changed meanwhile: the last picture stays, with the fault told
            // over it, as a frame of the journey like any other, so that the
            // panel, a save or the next key find the journey open.
            try {
                std::rethrow_exception(encounter->frameFault);
            } catch (const std::exception& fault) {
                tellFault(fault);
            }
            // Without exploring the scene again, which would meet the same
            // bytes once more.
            IndexedFrame shown;
            if (lastPicture(ticket, shown)) return accepted(std::move(shown));
            // Never the attempt that empties the caches: the same bytes
            // would fail it too. What refused a frame drawn from memory is
            // no fault of the data.
            std::cerr << "Journey fault frame failed: " << encounter->frameFailure << '\n';
            closed = true;
            throw std::runtime_error("Journey presentation recovery failed");
        }
        // The player sees only the designed message below; the cause of each
        // refused attempt goes to the log for whoever looks into it.
        std::cerr << "Journey frame attempt " << attempt << " failed: " << encounter->frameFailure << '\n';
        if (!encounter->current(ticket) || attempt == 1) {
            closed = true;
            throw std::runtime_error("Journey presentation recovery failed");
        }
    }
    throw std::logic_error("Journey presentation recovery failed");  // not reached: attempt 1 returns or throws
}

void VornEventFlow::tellFault(const std::exception& fault) { arrivedNotice = faultSentence(fault); }

IndexedFrame VornEventFlow::shownAgain() {
    lastPictureOnly = true;
    IndexedFrame shown = refresh(false);
    lastPictureOnly = false;
    return shown;
}

std::string VornEventFlow::faultSentence(const std::exception& fault) {
    if (gameFolderNotice) return gameFolderNotice(fault);
    return vornTellGameFolderFault(fault, {});
}

std::string VornEventFlow::failureNotice(const std::exception& failure, const char* designed) {
    if (vornGameFolderFault(failure) != nullptr) tellFault(failure);
    return designed;
}


IndexedFrame VornEventFlow::buildJourneyFrame(std::uint32_t attempt, const VornEncounterFlow::Ticket& ticket,
                                              bool animate, bool report) {
    if (attempt == 1) {
        world.discardMapCache();
        if (discardSpriteCache) discardSpriteCache();
    }
    validateRegionalEvents();
    if (serviceEventSource != 0) journeyRenderingReconstructObjective(*encounter, world, events, ticket);
    const Composition composed = composeJourneyScene(animate);
    if (!encounter->current(ticket)) throw std::logic_error("Stale Journey composition");
    if (!journeyRenderingValid(composed.frame)) throw std::runtime_error("Invalid Journey frame");

    IndexedFrame scene = composed.frame;
    if (!fall) drawPartyPresentation(scene);
    // While an event's windows own the screen they lie over the scene in
    // place of the main-screen notice.
    IndexedFrame result = serviceEventSource != 0      ? presenter.rebase(scene)
                          : encounter->rest != nullptr ? scene
                          : casting                    ? drawCasting(scene)
                                                       : drawMainScreenNotice(scene);
    result = drawJourneyLayers(scene, std::move(result), composed.headsActive);
    // The party's death replaces every layer, and is in place before the
    // frame is reported.
    if (deathFrames || (partyDeathRequired() && (frame.valid() || (drawDialogSprite && sampleDuration)))) {
        beginDeath(scene);
        result = drawDeath();
    }

    if (attempt == 0) {
        if (report) {
            if (!encounter->current(ticket)) throw std::logic_error("Stale Journey reporting");
            std::cout << encounter->journeyInspection();
        }
        if (encounterRenderObserver) encounterRenderObserver();
    }
    if (!encounter->current(ticket)) throw std::logic_error("Stale Journey frame copy");
    if (fall) result = fall->frames[2];
    frame = std::move(result);
    IndexedFrame out;
    sealFrame(out);
    return out;
}

bool VornEventFlow::advanceEncounterOrdinary(OrdinaryCause cause) {
    if (cause == OrdinaryCause::Clock && encounter->terminal()) return false;
    const VornEncounterFlow::Ticket ticket = encounter->ticket();
    try {
        std::uint64_t now = 0;
        encounter->guardCallback(ticket, [&] { now = presentationClock(); });
        if (!encounter->current(ticket)) throw std::runtime_error("Stale ordinary animation callback");
        if (npcPageShown()) return false;
        const bool moved = CameraMark{camera.map.side, camera.map.number, camera.facing} != ordinaryCamera;
        return updateOrdinaryPhase(cause, moved, now);
    } catch (const std::exception&) {
        if (encounter->fail(ticket, VornEncounterStop::Failed)) return true;
        closed = true;
        throw;
    }
}

std::optional<IndexedFrame> VornEventFlow::journeyTimerStep() {
    if (journeyOpen() && journeyHandoffPending) return std::nullopt;
    return underDispatch([this]() -> std::optional<IndexedFrame> {
        if (dismissPrompt || quickFightOptionsOpen) {
            if (!advanceEncounterOrdinary(OrdinaryCause::Clock)) return std::nullopt;
            return renderEncounter(false, true, false);
        }
        if (journeyOpen() && encounter->journeyPhase() == VornEncounterFlow::kEventPhase) {
            if (!advanceEncounterOrdinary(OrdinaryCause::Clock)) return journeyNpcStep();
            const bool same = journeyOpen() && encounter->journeyPhase() == VornEncounterFlow::kEventPhase &&
                              encounter->current(encounter->ticket());
            return renderEncounter(false, same, false);
        }
        // A failed cast's scroll holds the journey until it is acknowledged.
        if (casting && casting->step == 4 && !casting->message.empty()) return std::nullopt;
        if (encounter->combat == nullptr && encounter->journeyNavigationReady() &&
            presentationNow() < ordinaryDeadline) {
            return std::nullopt;
        }
        const bool wasMutable = encounter->journeyMutable();
        const VornEncounterFlow::Ticket before = encounter->ticket();
        const bool castingWork = casting && encounter->casting != nullptr;
        const bool idled = encounter->idle(lastCycle);
        // The dialog closes once the journey has served the cast.
        if (casting && !encounter->casting) casting.reset();
        // What the idle step left (a finished fight, an arrival, a reward, a
        // queued shot) is settled before the frame.
        prepareJourneyTransition();
        if (encounter->combatStale) {
            closed = true;
            throw std::runtime_error("Stale automatic combat operation");
        }
        const VornEncounterFlow::Ticket after = encounter->ticket();
        if (!encounter->current(after)) {
            closed = true;
            throw std::runtime_error("Stale encounter idle");
        }
        // A finished reward's last window holds the scene still.
        const bool rewardFinished =
            encounter->rewardActive && encounter->delivery.phase.get() == VornDeliveryPhase::Finished;
        const bool advanced = !rewardFinished && advanceEncounterOrdinary(OrdinaryCause::Clock);
        if (!advanced && !idled && after == before) return std::nullopt;
        const bool combatCurrent =
            encounter->combat != nullptr && combatTicket && encounter->combat->current(*combatTicket);
        // The spell screen waits for its key while the scene animates under
        // it. Every step of the cast consumes the screen's frame authority,
        // so while that authority still holds only the picture moved: the
        // frame keeps the input of the one the player saw, or a key pressed
        // while it is drawn would be refused.
        const bool castingCurrent = casting && encounter->combat == nullptr &&
                                    encounter->castingFrameCurrent(journeyInputGeneration, inputFrame);
        const bool same = combatCurrent || castingCurrent ||
                          (wasMutable && encounter->journeyMutable() && encounter->current(encounter->ticket()));
        return renderEncounter(castingWork && encounter->combat == nullptr, same, false);
    });
}

std::optional<IndexedFrame> VornEventFlow::journeyNpcStep() {
    if (!npcTiming || !npcPageShown() || npcTiming->stepDrawn) return std::nullopt;
    const bool due = npcTiming->stepDue && presentationNow() >= npcTiming->nextStep;
    if (!npcTiming->frameChosen && !due) return std::nullopt;
    try {
        return journeyEventWork([this] { advanceNpcSequence(); }, false);
    } catch (const std::exception& e) {
        if (!suspended) throw;
        return presentationFailed(e);
    }
}

void VornEventFlow::drawPartyPresentation(IndexedFrame& target) const {
    if (!drawDialogSprite || !encounter) return;
    const VornCombat* combat = encounter->combat.get();
    std::uint64_t lanes = 0;
    if (combat != nullptr) {
        lanes = combat->participants();
    } else {
        const std::size_t members = party.party.members.size();
        if (members > 6) throw std::invalid_argument("Too many party lanes");
        lanes = (std::uint64_t{1} << members) - 1;
    }
    // A running bash or unlock shows the members as it holds them, ahead of
    // its publication.
    std::optional<VornPartyState> edited;
    if (barrier && barrier->world) {
        edited.emplace();
        barrier->world->copyEventParty(party, *edited);  // the copy wants the work's detached world
        if (!barrier->placeEditedCharacters(*edited)) edited.reset();
    }
    const VornPartyState& shown = edited ? *edited : party;
    drawDialogSprite(target, "restorex.icn", 0, 8, 149);
    for (const HollinUiComposer::PortraitPlacement& placement :
         HollinUiComposer::buildPortraitPlacements(shown, lanes)) {
        drawDialogSprite(target, placement.sprite.c_str(), static_cast<std::uint32_t>(placement.frame), placement.x,
                         placement.y);
    }
    VornCharacterRulesContext rules;
    if (party.gameplayContext.has_value()) rules.year = (*party.gameplayContext).year.get();
    for (const HollinUiComposer::HpPlacement& gem : HollinUiComposer::buildHpPlacements(shown, rules, lanes)) {
        drawDialogSprite(target, "hpbars.icn", static_cast<std::uint32_t>(gem.frame), gem.x, gem.y);
    }
    VornScenePresentation presentation = world.presentation;
    if (barrier && barrier->feedbackMark && barrier->feedbackMark->member < VornScenePresentation::kRosterSize) {
        VornScenePresentation::CharacterFeedback& mark = presentation.characterFeedback[barrier->feedbackMark->member];
        mark.hitMarkFrame = barrier->feedbackMark->value;
        mark.hitMarkFlag = 1;
    }
    const int highlighted = combat != nullptr && !quickFightOptionsOpen ? combat->participant() : -1;
    for (const HollinUiComposer::PortraitPlacement& placement :
         HollinUiComposer::buildPartyFeedbackPlacements(shown, presentation, lanes, highlighted)) {
        drawDialogSprite(target, placement.sprite.c_str(), static_cast<std::uint32_t>(placement.frame), placement.x,
                         placement.y);
    }
}

IndexedFrame VornEventFlow::drawMainScreenNotice(const IndexedFrame& base) const {
    if (!encounter) {
        if (terminalNotice.empty()) return base;
        return drawVornScrollCutToFit(base, *font, terminalNotice, false);
    }
    if (encounter->encounterState.cause.get() == VornEncounterStop::NobodyActs) return base;
    if (encounter->combat != nullptr && encounter->combat->phase() == 10) return base;
    const IndexedFrame drawn = encounter->combat != nullptr ? drawCombatPanel(base) : base;
    const std::string text = terminalNotice.empty() ? encounter->playerNotice() : terminalNotice;
    if (text.empty()) return drawn;
    return drawVornScrollCutToFit(drawn, *font, text, false);
}

}  // namespace kestrin
