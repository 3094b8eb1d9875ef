// The journey side of the Inn: the Tavern's Sign In that publishes the
// visit's reserved day and lodges the party, the roster edits made while the
// party is at the Inn with the attribute rolls of the creation screen,
// leaving it, and the return to the town map after the forced save.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/services/service_map_reload.h"
#include "flow/services/service_busy.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "rules/journey_validation.h"
#include "saves/inn_door.h"
#include "saves/save_format.h"
#include "ui/character_creation.h"

namespace kestrin {

namespace {

// Room Sign In needs: flow and world generation, and boundary generation.
constexpr std::uint32_t kSignInSteps = 20;
constexpr std::uint32_t kSignInBoundarySteps = 4;

// The last Inn roster slot; slots above it are never listed or edited.
constexpr std::uint8_t kLastInnSlot = 23;

// The Inn edits' admission: at the Inn, under a current Ticket, with
// nothing else at work.
bool innEditAdmitted(VornEncounterFlow& flow, const VornEncounterFlow::Ticket& ticket) {
    return flow.party.innSignedIn && flow.current(ticket) && !flow.busy && flow.combat == nullptr &&
           flow.boundary.quiet() && flow.journeyCapacity();
}

// Stages the new order's active party and both stored member counts.
void stageInnOrder(VornRestoreGuard& next, const VornParty& order) {
    const auto count = static_cast<std::uint8_t>(order.members.size());
    next.partyPreimage.members = order.members.plain();
    next.partyPreimage.dismissed = order.dismissedList.plain();
    next.partyPreimage.headerCounts = {count, count};
}

// Publishes the new order and both stored member counts under `next`; the
// combat results of the old party are dropped.
void publishInnOrder(VornEncounterFlow& flow, std::shared_ptr<VornRestoreGuard> next, const VornParty& order) {
    const auto count = static_cast<std::uint8_t>(order.members.size());
    flow.party.party = order;
    flow.party.headerMemberCount = count;
    flow.party.headerMemberCountMirror = count;
    ++flow.flowGeneration;
    next->adoptJourneyCoordination();
    flow.guard = std::move(next);
    flow.presentedResult = VornCombatResult{};
    flow.impactResult = VornCombatResult{};
    flow.retiredResult = VornCombatResult{};
}

// A scratch copy of the live party with `order` as its active party, for
// the validations before an Inn edit.
void innScratchParty(const VornEncounterFlow& flow, VornPartyState& scratch, const std::vector<std::uint8_t>& order) {
    flow.world.transitionCandidate()->copyEventParty(flow.party, scratch);
    scratch.party = scratch.party.reordered(order);
    scratch.headerMemberCount = static_cast<std::uint8_t>(order.size());
    scratch.headerMemberCountMirror = static_cast<std::uint8_t>(order.size());
}

}  // namespace

bool VornEncounterFlow::signIn() {
    if (!smith || smith->kind != SmithContinuation::kTavern || smith->departed || smith->frame || busy ||
        !smithCapacity(kSignInSteps, kSignInBoundarySteps)) {
        throw std::logic_error("Sign In authority unavailable");
    }
    const VornServiceBusy held(busy);
    checkGuard();
    checkSmithReservation();
    const std::optional<VornCamera> cell = vornInnDoor(camera.map);
    if (!cell) {
        throw std::logic_error("Sign In outside a known tavern");
    }
    SmithContinuation& visit = *smith;
    if (!visit.reservation->service(64, [this] { checkGuard(); },
                                    [this] { checkSmithBoundary(VornSmithBoundary::DayServiced); })) {
        return false;
    }
    visit.departure = SmithDepartureBinding(*visit.reservation);
    const SmithDepartureBinding& day = *visit.departure;
    const auto side = static_cast<std::uint8_t>(camera.map.side);
    const std::uint16_t map = camera.map.number;

    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    next->partyPreimage.context = day.departureContext;
    next->partyPreimage.economy = day.departureEconomy;
    next->session.gameplayRandom = day.departureRandom;
    next->cameraPreimage = *cell;
    next->partyPreimage.innSignedIn = true;
    for (const std::uint8_t slot : party.party.members) {
        next->partyPreimage.characters.at(slot).lodgingMap = map;
        next->partyPreimage.characters.at(slot).lodgingSide = side;
    }
    checkGuard();

    party.gameplayContext = day.departureContext;
    party.serviceEconomy = day.departureEconomy;
    world.session.gameplayRandom = day.departureRandom;
    camera = *cell;
    party.innSignedIn = true;
    for (const std::uint8_t slot : party.party.members) {
        party.roster.at(slot).lodgingMap = map;
        party.roster.at(slot).lodgingSide = side;
    }
    visit.departed = true;
    installServiceGuard(std::move(next));
    return true;
}

bool VornEncounterFlow::innMembership(const Ticket& ticket, const std::vector<std::uint8_t>& order) {
    if (!innEditAdmitted(*this, ticket)) {
        return false;
    }
    const VornServiceBusy held(busy);
    checkGuard();
    {
        VornPartyState scratch;
        innScratchParty(*this, scratch, order);
        vornValidateJourneyParty(scratch);
    }
    const VornParty reordered = party.party.reordered(order);
    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    stageInnOrder(*next, reordered);
    checkGuard();
    publishInnOrder(*this, std::move(next), reordered);
    return true;
}

bool VornEncounterFlow::innRecord(const Ticket& ticket, const VornCharacter& character,
                                  const VornCombatInputs& inputs, const std::vector<std::uint8_t>& order) {
    if (!innEditAdmitted(*this, ticket) || character.identity > kLastInnSlot) {
        return false;
    }
    const VornServiceBusy held(busy);
    checkGuard();
    const std::uint8_t slot = character.identity;
    VornPartyState scratch;
    innScratchParty(*this, scratch, order);
    scratch.roster.at(slot) = character;
    scratch.roster.combatInputs[slot] = inputs;
    VornSaveFormat::validateCharacter(scratch.roster.at(slot), slot);
    vornValidateJourneyParty(scratch);

    const VornParty reordered = party.party.reordered(order);
    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    next->partyPreimage.characters[slot] = scratch.roster.at(slot);
    next->partyPreimage.inputs[slot] = inputs;
    stageInnOrder(*next, reordered);
    checkGuard();
    party.roster.at(slot) = std::move(scratch.roster.at(slot));
    party.roster.combatInputs[slot] = inputs;
    publishInnOrder(*this, std::move(next), reordered);
    return true;
}

std::optional<std::array<int, 7>> VornEncounterFlow::innRoll(const Ticket& ticket) {
    if (!innEditAdmitted(*this, ticket) || !world.session.gameplayRandom.has_value()) {
        return std::nullopt;
    }
    const VornServiceBusy held(busy);
    checkGuard();
    VornCombatRandom random(*world.session.gameplayRandom);
    const VornCreateAttributes attributes = vornCreateRoll(random);

    // The roll's continuation is the only store: a saved game fixes the rolls
    // that follow it.
    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    const VornJourneyRandomState continued = random.continuation();
    next->check();
    next->session.gameplayRandom = continued;
    checkGuard();
    world.session.gameplayRandom = continued;
    ++flowGeneration;
    next->adoptJourneyCoordination();
    guard = std::move(next);
    return attributes;
}

void VornEncounterFlow::innLeaving() {
    if (!party.innSignedIn || party.party.members.size() == 0 || busy || combat != nullptr || !boundary.quiet() ||
        !current(ticket())) {
        throw std::logic_error("Inn Exit unavailable");
    }
    checkGuard();
    guard->partyPreimage.innSignedIn = false;
    party.innSignedIn = false;
    ++flowGeneration;
    guard->renew();
}

void VornEncounterFlow::innReturn() {
    checkGuard();
    if (party.innSignedIn || busy || combat != nullptr || !boundary.quiet() || !journeyCapacity()) {
        throw std::logic_error("Inn return unavailable");
    }
    ServiceMapReload reload = prepareServiceMapReload(true, "Inn return Events identity changed");
    std::shared_ptr<VornRestoreGuard> next = stageServiceMapReload(reload);
    publishServiceMapReload(reload, std::move(next));

    // The treasure left waiting at the Inn keeps its items only.
    VornTreasureStagingState& pending = *world.activeStaging;
    guard->staging.gold = 0;
    guard->staging.gems = 0;
    guard->staging.ready = false;
    guard->stagingRevision = pending.revision + 1;
    pending.staging.gold = 0;
    pending.staging.gems = 0;
    pending.staging.ready = false;
    ++pending.revision;
    guard->renew();
    publishArrival(reload.arrival);
}

}  // namespace kestrin
