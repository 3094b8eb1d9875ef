// Encounter frames: the picture of an approach or a fight (and of a journey
// that failed), built inside the fight's guarded presentation while the
// journey is open, rebuilt once after a failure that left a valid frame
// behind, and recorded with the ticket, and in a fight the combat ticket,
// that the next input is checked against. Also the fight's panel on the main
// screen.
#include <limits>
#include <stdexcept>

#include "data/game_folder_fault.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "ui/combat_panel.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

bool encounterFrameValid(const IndexedFrame& frame) {
    return frame.width > 0 && frame.height > 0 &&
           frame.pixels.size() == static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
}

}  // namespace

IndexedFrame VornEventFlow::renderEncounterFrame(bool report, bool sameInput, bool animate, bool keep) {
    const bool previousValid = encounterFrameValid(frame);
    for (std::uint32_t attempt = 0;; ++attempt) {
        const VornEncounterFlow::Ticket ticket = encounter->ticket();
        try {
            bool headsActive = false;
            const auto build = [&] { headsActive = buildEncounterFrame(attempt, ticket, animate, report); };
            if (journeyOpen() && encounter->combat != nullptr && ticket.combatTicket.has_value()) {
                encounter->combat->preparePresentation(*ticket.combatTicket, build);
            } else {
                build();
            }
            // Recorded once the fight's preparation is over: sealing reads
            // the clock under the fight's guard.
            return recordEncounterFrame(ticket, sameInput, keep, headsActive);
        } catch (const std::exception& failure) {
            // Damaged game data kept the picture from being made: the fight
            // goes on under the last picture, with the fault told over it.
            if (vornGameFolderFault(failure) != nullptr && journeyOpen() && encounter->current(ticket) &&
                encounterFrameValid(frame)) {
                tellFault(failure);
                return recordEncounterFrame(ticket, sameInput, keep, headsShown);
            }
            if (journeyOpen() && attempt == 0 && previousValid && encounter->current(ticket)) continue;
            const bool failed = encounter->fail(ticket, VornEncounterStop::FlowEnded);
            if (!failed || attempt != 0 || !previousValid) {
                closed = true;
                throw;
            }
            // The failed journey's notice is drawn on the next attempt.
        }
    }
}

bool VornEventFlow::buildEncounterFrame(std::uint32_t attempt, const VornEncounterFlow::Ticket& ticket,
                                        bool animate, bool report) {
    (void)animate;  // the encounter scene animates on the ordinary tick alone
    if (!encounter->current(ticket)) throw std::logic_error("Stale encounter composition");
    if (attempt == 1) {
        world.discardMapCache();
        if (discardSpriteCache) discardSpriteCache();
        if (!encounter->current(ticket)) throw std::logic_error("Stale encounter rebuild");
    }
    markTextPrompt(world);
    const Composition composed = encounterComposition(ordinaryTick, journeyAppearance());
    if (!encounter->current(ticket)) throw std::runtime_error("Stale encounter frame");
    if (!encounterFrameValid(composed.frame)) throw std::runtime_error("Invalid encounter frame");

    const VornCombat* const combat = encounter->combat.get();
    const bool fight = combat != nullptr;
    const bool casting = fight && combat->cast().has_value();
    const std::string shownNotice = casting ? std::string() : encounter->notice();
    IndexedFrame result =
        journeyOpen() ? drawMainScreenNotice(composed.frame) : drawEncounterNotice(composed.frame, shownNotice, fight);

    bool stopped = false;
    if (fight) {
        const std::uint32_t phase = combat->phase();
        stopped = combat->approachState().engagement.get() == 2 || phase == 11 || phase == 12;
    } else {
        stopped = encounter->encounterState.engagement.get() == 2;
    }
    if (attempt == 0 && report && textWarning && (journeyTextWarnings || !journeyOpen() || stopped)) {
        textWarning(shownNotice);
    }
    drawPartyPresentation(result);
    if (casting) result = drawCasting(result);
    if (deathFrames || partyDeathRequired()) {
        IndexedFrame scene = composed.frame;
        drawPartyPresentation(scene);
        beginDeath(scene);
        result = drawDeath();
    }
    if (!encounter->current(ticket)) throw std::logic_error("Stale encounter report");

    if (attempt == 0 && encounterRenderObserver) encounterRenderObserver();
    if (!encounter->current(ticket)) throw std::logic_error("Stale encounter frame copy");
    frame = std::move(result);
    return composed.headsActive;
}

IndexedFrame VornEventFlow::recordEncounterFrame(const VornEncounterFlow::Ticket& ticket, bool sameInput, bool keep,
                                                 bool headsActive) {
    if (VornCombat* const combat = encounter->combat.get()) {
        inventoryBase = frame;
        // The fight's dialogs, each over the layers before it; none lies over
        // the party's death, so the layering stops once the death has begun.
        // The fight's cast screens draw a spell items dialog of their own.
        const bool castDrawn = combat->cast().has_value();
        if (!deathFrames && (dialogMode != 0 || (spellItemsOpen && !casting && !castDrawn)) && !travel) {
            frame = drawCharacterDialog(inventoryBase);
        }
        if (!deathFrames && travel) frame = drawTravelDialog(frame);
        if (!deathFrames && summaryOpen) frame = drawSummary(frame);
        if (!deathFrames && quickFightOptionsOpen) frame = drawQuickFightOptions(frame);
        const bool keepTicket =
            (!journeyOpen() || sameInput) && combatTicket.has_value() && combat->current(*combatTicket);
        if (!keepTicket) {
            if (journeyInputGeneration == std::numeric_limits<std::uint64_t>::max()) {
                throw std::overflow_error("Combat input generation exhausted");
            }
            ++journeyInputGeneration;
            combatTicket = combat->ticket();
        }
    }
    if (!journeyOpen()) encounter->presented(ticket);
    headsShown = headsActive;
    frameTicket = encounter->ticket();
    inputHandoffPending = keep;
    if (journeyOpen()) journeyHandoffPending = !keep;
    IndexedFrame out;
    sealFrame(out);
    return out;
}

IndexedFrame VornEventFlow::drawCombatPanel(const IndexedFrame& base) const {
    const VornCombat& combat = *encounter->combat;
    IndexedFrame panel = base;
    if (drawCombatButtons) drawCombatButtons(panel);
    std::array<VornCombatPanelRow, 3> rows;
    std::optional<unsigned> selected;
    const std::optional<VornMonsterIdentity> target = combat.selectedTarget();
    const std::array<std::optional<VornCombat::Contact>, 3> contacts = combat.contacts();
    for (unsigned k = 0; k < contacts.size(); ++k) {
        if (!contacts[k]) continue;
        const std::vector<VornActor>& actors = world.session.regionalActors(contacts[k]->identity.map);
        if (contacts[k]->index >= actors.size()) throw std::out_of_range("Combat contact outside its actors");
        const VornActor& actor = actors[contacts[k]->index];
        if (actor.record.has_value()) {
            const VornMonsterRecord& record = *actor.record;
            rows[k] = VornCombatPanelRow{record.name(), static_cast<std::int32_t>(actor.hp.get()),
                                         static_cast<std::int32_t>(record.baseHp())};
        }
        if (target && *target == contacts[k]->identity) selected = k;
    }
    const SpriteCallback draw = [this](IndexedFrame& target, const char* name, std::uint32_t index, int x, int y) {
        if (drawDialogSprite) drawDialogSprite(target, name, index, x, y);
    };
    return drawVornCombatPanel(dosText(), panel, *font, rows, selected, draw);
}

}  // namespace kestrin
