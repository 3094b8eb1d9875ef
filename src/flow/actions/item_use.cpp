// Using an item while exploring: the choice checked against the live party,
// one charge spent and the power's preparation published at the start
// (phase 10, work slot 4 held), the target or element answered, the effect
// settled, and the region's answer to the spent turn. An item whose power
// casts a spell acts through the spell rules; the antidote is the one usable
// item without a spell.
#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "flow/actions/spell_sounds.h"
#include "flow/journey/continuations.h"
#include "flow/journey/flag_scope.h"
#include "flow/journey/journey_capture.h"
#include "flow/program_state.h"
#include "model/character_rules.h"
#include "model/inventory.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/item_prices.h"
#include "rules/jump_preflight.h"
#include "rules/journey_validation.h"
#include "rules/combat_rules.h"
#include "rules/regional_action.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kAwaken;
using flow_numbers::kBeacon;
using flow_numbers::kDetectMonsters;
using flow_numbers::kIdentifyMonster;
using flow_numbers::kItemTarget;
using flow_numbers::kJump;
using flow_numbers::kLastRosterId;
using flow_numbers::kLastSlot;
using flow_numbers::kLight;
using flow_numbers::kMiscellaneous;
using flow_numbers::kPowerCure;
using flow_numbers::kProjectileLastFrame;
using flow_numbers::kShotTarget;
using flow_numbers::kSpreadShot;
using flow_numbers::kTownPortal;
using flow_numbers::kTravelSpells;
using flow_numbers::travelSpell;

// beginItemUse refuses once the counter has reached this value. The largest id handed out is
// therefore one below the 64-bit maximum, and the counter cannot wrap to an id used before.
constexpr std::uint64_t kLastUse = std::numeric_limits<std::uint64_t>::max() - 1;
// The budget of one draw object. A Power Cure that uses it up stays pending and gets a fresh
// budget on the next service call.
constexpr std::uint32_t kItemUseDraws = 64;
// The charges sit in the low six bits of the item state: 0x45 & 0x3f gives 5. The two upper bits
// do not belong to the count.
constexpr std::uint8_t kChargeMask = 0x3f;

constexpr VornLearnedSpell kProtection = 55;
constexpr VornLearnedSpell kSuperShelter = 66;


constexpr std::uint32_t kMemberTarget = 1;
constexpr std::uint32_t kElementTarget = 2;

constexpr std::uint32_t kInformationEffect = 20;
constexpr std::uint8_t kAutomaticEventFlag = 0x10;
// The conditions that keep a cured member's portrait as it is: Dead, Stone
// and Eradicated.
constexpr std::array<std::size_t, 3> kLifelessConditions{13, 14, 15};

// The cap is the signed 16-bit maximum, 32767, although the store itself is unsigned.
constexpr std::int64_t kMostSpellPoints = std::numeric_limits<std::int16_t>::max();
constexpr std::uint64_t kMostGems = std::numeric_limits<std::uint32_t>::max();


// Spells 44, 66 and 71 sound when the use begins; the other travel spells
// when it is settled.
bool soundsAtBegin(VornLearnedSpell spell) {
    return spell == kBeacon || spell == kSuperShelter || spell == kTownPortal;
}

// A cancelled use's refund grows the user's spell points and the party's
// gems without wrapping: the use spent neither, so repeated cancels must
// not overflow the 16-bit and 32-bit stores.
std::uint16_t vornRefundSpellPoints(std::uint16_t before, std::uint32_t refund) {
    const std::int64_t sum = std::int64_t{before} + refund;
    // 32760 points with a refund of 10 end at 32767. The outer max protects a value already above
    // the cap: 40000 with a refund of 5 stays 40000 instead of being cut to 32767.
    return static_cast<std::uint16_t>(std::max<std::int64_t>(before, std::min(sum, kMostSpellPoints)));
}

std::uint32_t vornRefundGems(std::uint32_t before, std::uint64_t refund) {
    // The room is worked out first, so the addition cannot pass the 32-bit limit. With 4294967290
    // gems there is room for 5, and a refund of 10 adds just those 5.
    const std::uint64_t room = kMostGems - before;
    return static_cast<std::uint32_t>(before + std::min(refund, room));
}

}  // namespace

// Ready is more than settled: publishItemUseSettled leaves it false while a shot is still present.
bool VornEncounterFlow::itemUseReady() const {
    return itemUse != nullptr && itemUse->ready;
}

// Tells whether the use waits for an answer from the player. An information screen counts as well,
// and so does a use without a spell, the antidote, which needs a member. A pending cure does not,
// since its target is already stored.
bool VornEncounterFlow::itemUseNeedsTarget() const {
    if (!itemUse || itemUse->settled || itemUse->cureTargetPending) {
        return false;
    }
    if (itemUse->information.has_value() || !itemUse->spell.has_value()) {
        return true;
    }
    const std::uint32_t kind = VornLearnedSpellRules::target(*itemUse->spell);
    return kind == kMemberTarget || kind == kElementTarget || kind == kItemTarget;
}

// Decides how settleItemUse reads the target: as an element from 0 to 3 or as a member position.
// An antidote has an empty spell, which never compares equal to a spell number.
bool VornEncounterFlow::itemUseNeedsElement() const {
    return itemUse && itemUse->spell == kProtection && !itemUse->settled;
}

// The draw keeps a pointer to the given random state, so that state must outlive it and is
// advanced by its rolls. The guard is checked on each draw.
VornConsequenceDraw VornEncounterFlow::itemUseDraw(VornCombatRandom& random) {
    VornConsequenceDraw draw;
    draw.random = &random;
    draw.budget = kItemUseDraws;
    draw.onDraw = [this] { checkGuard(); };
    draw.fmEffect = [this](std::uint32_t effect) { fmEffect(effect); };
    draw.weaponEffect = [this](std::uint32_t effect) { programState.weaponEffect = effect; };
    draw.weaponQuery = [this] { return programState.weaponEffect; };
    draw.missEffect = [] {};
    return draw;
}

// Prepares the region's answer to the use. It is filled at the start of the use and filled again
// in serviceItemUse just before it runs, because the effect may have changed the characters, the
// context and the camera in between. A detached world supplies the actors when the destination map
// is staged but not yet published.
void VornEncounterFlow::fillItemUseTurn(VornRegionalActionCandidate& turn, const VornCamera& at,
                                        VornWorld* detached) {
    const VornWorld& source = detached != nullptr ? *detached : world;
    turn.members = party.party.activeOrder();
    turn.camera = at;
    turn.context = party.gameplayContext.value();
    // A map without an actor collection gives an empty list, so the turn can still run there.
    turn.actors = source.session.hasRegionalActors(at.map) ? source.session.regionalActors(at.map)
                                                          : std::vector<VornActor>{};
    // Seeded from the live session even when the actors come from a detached world.
    // settleItemSpell stores its draws in the session, so the second filling continues after them.
    turn.random = VornCombatRandom(world.session.gameplayRandom.value());
    turn.revision = encounterState.revision;
    turn.characters = activeCharacters(party, turn.members);
    turn.inputs = activeInputs(party, turn.members);
    // The spent turn: one monster round, then the monsters around the party
    // are classified and the scene refreshed.
    turn.result.kind = VornEncounterResult::kPulseDone;
    turn.classifyAfter = 1;
    turn.opportunityRounds = 1;
    turn.pendingSteps = 0;
    turn.resting = 0;
    turn.arrivalRefresh = 1;
    turn.arrivalPending = 0;
}

// Checks the selection, prepares everything that can still be refused, then spends the charge and
// publishes. An empty result means the use was refused and no charge was spent; an exception after
// the checks closes the journey. On success the returned id and the stored key are what the later
// target and abandon calls must present.
std::optional<std::uint64_t> VornEncounterFlow::beginItemUse(const Ticket& t, const ItemUseSelection& selection,
                                                             std::uint64_t inventoryWork,
                                                             std::uint64_t selectionWork,
                                                             std::uint32_t travelChoice) {
    const auto screenSlot = static_cast<std::size_t>(VornCombatBoundary::Work::InventoryScreen);
    const auto selectionSlot = static_cast<std::size_t>(VornCombatBoundary::Work::InventorySelection);
    // The caller must hold both inventory work slots. Zero is refused on its own, since it would
    // otherwise match an empty slot.
    if (!journeyMutable() || !current(t) || guard == nullptr || itemUse != nullptr || inventoryWork == 0 ||
        selectionWork == 0 || boundary.slots[screenSlot] != inventoryWork ||
        boundary.slots[selectionSlot] != selectionWork || selection.category != kMiscellaneous ||
        selection.slot > kLastSlot || !vornItemUseSupported(selection.item) || itemUseCounter >= kLastUse) {
        return std::nullopt;
    }
    const VornPartyLanes<std::uint8_t> order = party.party.activeOrder();
    // The selection is valid only for the marching order it was made in. The count is compared
    // with the array size before std::equal runs, so the comparison cannot read past the
    // selection's order.
    if (selection.orderCount != order.count || order.count > selection.order.size() ||
        !std::equal(order.lanes.begin(), order.lanes.begin() + static_cast<std::ptrdiff_t>(order.count),
                    selection.order.begin()) ||
        selection.lane >= selection.orderCount || selection.order[selection.lane] != selection.member ||
        selection.member > kLastRosterId) {
        return std::nullopt;
    }
    const VornCharacter& user = party.roster.at(selection.member);
    // The pack may have changed since the selection was made, so the item is compared with what
    // now lies in that slot. The slot number was bounded above, before it is used as an index
    // here.
    if (user.identity != selection.member || !user.canAct() ||
        !vornSameItem(selection.item, user.miscellaneous[selection.slot])) {
        return std::nullopt;
    }

    checkGuard();
    try {
        vornValidateJourneyParty(party);
        auto use = std::make_unique<ItemUseContinuation>();
        // An antidote potion is the one usable item without a spell, although
        // its id names a spell in the power table.
        if (!VornAntidoteUse::eligible(selection.item)) {
            use->spell = vornItemUseSpell(selection.item.id.get(), false);
        }
        const std::optional<VornLearnedSpell> spell = use->spell;

        if (spell == kDetectMonsters || spell == kIdentifyMonster) {
            const std::vector<VornActor> actors = world.session.hasRegionalActors(camera.map)
                                                      ? world.session.regionalActors(camera.map)
                                                      : std::vector<VornActor>{};
            const VornActorView view = VornActorApproach::classify(actors, camera);
            const std::array<std::optional<VornMonsterIdentity>, 3> slots{view.slots[0], view.slots[1],
                                                                          view.slots[2]};
            std::optional<VornSpellInformation> information =
                VornLearnedSpellRules::information(*spell, camera, actors, slots);
            // A failed search still spends the charge. It leaves no information behind, so no
            // screen waits for the player.
            if (information.has_value() && information->failed) {
                use->powerFailed = true;
            } else {
                use->information = std::move(information);
            }
        }

        VornSpellTravel travel;
        {
            const VornRestoreGuard::Providers providers(*guard, world);
            if (spell == kJump) {
                const VornJumpOutcome jump = vornJumpPreflight(world, camera);
                // An unsupported jump is refused while nothing has been spent. Any other verdict
                // than a jump goes on without a destination, and settleItemSpell then counts the
                // power as failed.
                if (jump.verdict == VornJumpOutcome::kUnsupported) {
                    return std::nullopt;
                }
                if (jump.verdict == VornJumpOutcome::kJump) {
                    use->destination = jump.destination;
                }
            }
            if (spell.has_value() && travelSpell(*spell)) {
                travel = VornLearnedSpellRules::travel(world, camera, *spell, travelChoice, &user,
                                                       party.hollinCompleted.get() != 0);
                use->destination = travel.destination;
                checkGuard();
                // Unsupported and refused differ: an unsupported travel returns without spending a
                // charge, while a refused one spends it and marks the power as failed.
                if (travel.unsupported) {
                    return std::nullopt;
                }
                use->powerFailed = use->powerFailed || travel.refused;
                // While this is set, serviceItemUse does nothing for the use.
                use->travelHeld = travel.resetsPartyEffects;
            }
            if (spell.has_value() && VornLearnedSpellRules::target(*spell) == kShotTarget) {
                // The shot is prepared here but stays in the continuation; settleItemSpell hands
                // it over to shoot.
                use->shot = prepareSpellProjectile(*spell, selection.member, 0);
                use->shot->releasingItem = selection.item.id.get();
                const VornSpellDamagePreparation& preparation = *use->shot->preparation;
                if (preparation.ready) {
                    // A spread shot gets one projectile for each member in active order: six
                    // members fill columns 0 to 5. Another shot has a single projectile in column
                    // 0.
                    const std::size_t count = *spell == kSpreadShot ? party.party.activeOrder().count : 1;
                    for (std::size_t n = 0; n < count; ++n) {
                        VornProjectileAppearance appearance;
                        appearance.column = static_cast<std::uint32_t>(n);
                        appearance.endRow = kProjectileLastFrame;
                        appearance.resource =
                            vornSpellProjectile(*spell, preparation.element, selection.item.id.get());
                        appearance.visible = true;
                        use->projectiles.push_back(appearance);
                    }
                }
            }
            checkGuard();
        }
        SpellMapWork work = prepareSpellMap(travel);

        auto turn = std::make_unique<VornRegionalActionCandidate>();
        // The turn is set where the party will stand: at the destination if there is one,
        // otherwise at the camera. The staged world, if present, provides the actors there.
        fillItemUseTurn(*turn, use->destination.value_or(camera), work.world.get());
        {
            const VornRestoreGuard::Providers providers(*guard, world);
            checkGuard();
        }
        use->regionalAction = std::move(turn);

        // No refusal follows from here on. The counter and the work slot change now, so a new
        // check that may return empty belongs above this point.
        ++itemUseCounter;
        use->id = itemUseCounter;
        use->key = selection.id + 1;
        use->member = selection.member;
        use->slot = selection.slot;
        use->charges = static_cast<std::uint8_t>(selection.item.state.get() & kChargeMask);
        // Read before the charge is taken off, so it is true when this use empties the item.
        use->lastCharge = use->charges == 1;
        use->workGeneration = boundary.hold(VornCombatBoundary::Work::ItemUse);

        // The charge is spent in a copy of the pack. The same copy goes to the staged character
        // and later to the live one, so the two cannot differ. A state of 0x45 becomes 0x44, with
        // its upper bits kept.
        VornItemPack pack = user.miscellaneous;
        pack[selection.slot].state = static_cast<std::uint8_t>(pack[selection.slot].state.get() - 1);
        VornAntidoteUse::settle(pack, selection.slot, use->lastCharge);

        // The next guard starts from the live state and is then brought to the state the
        // publication below will produce: pack, beacon, map, camera and flags. Each live write has
        // its counterpart here, and a new one needs the same pair.
        auto next = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags);
        next->retainResources(*guard);
        VornCharacter& staged = next->partyPreimage.characters.at(selection.member);
        staged.miscellaneous = pack;
        if (travel.beacon.has_value()) {
            writeBeacon(staged, *travel.beacon);
        }
        // A staged world requires a destination, since the camera takes it here and again below
        // without asking.
        if (work.world != nullptr) {
            next->prepareSpellMapPublication(*work.world);
            next->cameraPreimage = *use->destination;
            next->flagsPreimage = work.flags.flags.plain();
            world.activeStaging->check(work.world->stagingSourceRevision);
        }
        // The last check before sounds and live writes begin.
        checkGuard();

        // These spells sound now, and settleItemSpell leaves out their travel sound for that
        // reason.
        if (spell.has_value() && soundsAtBegin(*spell)) {
            if (const auto effect =
                    vornTravelFmEffect(*spell, use->powerFailed, use->destination.has_value(), travelChoice)) {
                fmEffect(*effect);
            }
        }

        if (work.world != nullptr) {
            gameFlags.flags = work.flags.flags;
            world.publishTransition(*work.world);
            camera = *use->destination;
            adoptEventFile(std::move(work.events));
        }
        VornCharacter& live = party.roster.at(selection.member);
        if (travel.beacon.has_value()) {
            writeBeacon(live, *travel.beacon);
        }
        live.miscellaneous = pack;

        // The id and the information mark are read before the move, which leaves use empty.
        const std::uint64_t identity = use->id;
        const bool informs = use->information.has_value();
        itemUse = std::move(use);
        // The outcome of an earlier antidote must not be taken for that of this use.
        antidoteOutcome.reset();
        if (informs) {
            pendingFmEffect = kInformationEffect;
        }
        world.session.worldGeneration += 1;
        world.session.journeyPhase = kItemUsePhase;
        ++flowGeneration;
        next->adoptJourneyCoordination();
        guard = std::move(next);
        guard->renew();
        journeyCapture->savedBoundaryGeneration = boundary.generation;
        return identity;
    } catch (...) {
        closeJourney();
        throw;
    }
}

// Records the one frame whose prompt may be answered. finishItemUse later demands the same ticket,
// generation and frame; a further call replaces them, so an older frame can no longer answer.
bool VornEncounterFlow::authorizeItemUseTarget(const Ticket& t, std::uint64_t identity, std::uint64_t key,
                                               std::uint64_t frameGeneration,
                                               std::shared_ptr<const IndexedFrame> frame) {
    const auto slot = static_cast<std::size_t>(VornCombatBoundary::Work::ItemUse);
    if (busy || frame == nullptr || !itemUse || itemUse->ready || !current(t) || itemUse->id != identity ||
        itemUse->key != key || journeyPhase() != kItemUsePhase || itemUse->workGeneration == 0 ||
        itemUse->workGeneration != boundary.slots[slot]) {
        return false;
    }
    itemUse->ticket = t;
    itemUse->frameGeneration = frameGeneration;
    itemUse->frame = std::move(frame);
    return true;
}

// Takes the player's answer. The frame is compared by pointer, so another frame with the same
// picture is not accepted. Settling clears the ticket, which makes a second answer to the same
// prompt fail.
bool VornEncounterFlow::finishItemUse(const Ticket& t, std::uint64_t identity, std::uint64_t key,
                                      std::optional<std::uint64_t> target, std::uint64_t frameGeneration,
                                      const std::shared_ptr<const IndexedFrame>& frame) {
    if (busy || !itemUse || !itemUse->ticket.has_value() || frame == nullptr || frame != itemUse->frame ||
        frameGeneration != itemUse->frameGeneration || !current(*itemUse->ticket)) {
        return false;
    }
    return settleItemUse(t, identity, key, target);
}

// Settles without a target and needs no authorised frame. For a spell that asks for a target this
// is a cancel; a spell without one simply takes effect.
bool VornEncounterFlow::abandonItemUse(const Ticket& t, std::uint64_t identity, std::uint64_t key) {
    return settleItemUse(t, identity, key, std::nullopt);
}

// The common way for an answer, a cancel and a cure that is still rolling. It checks that the use
// is the one meant and still holds its work slot, then sends it on to the item step, the spell or
// the antidote. A failure after that closes the journey, as the party may be partly changed.
bool VornEncounterFlow::settleItemUse(const Ticket& t, std::uint64_t identity, std::uint64_t key,
                                      std::optional<std::uint64_t> target) {
    const auto slot = static_cast<std::size_t>(VornCombatBoundary::Work::ItemUse);
    if (busy || !itemUse || itemUse->ready || !current(t) || itemUse->id != identity || itemUse->key != key ||
        itemUse->settled || journeyPhase() != kItemUsePhase || itemUse->workGeneration == 0 ||
        itemUse->workGeneration != boundary.slots[slot]) {
        return false;
    }
    // The bound has to come first, because settleAntidote uses the target as an index into the
    // members. With four members, positions 0 to 3 pass and 4 is refused.
    if (target.has_value() && *target >= (itemUseNeedsElement() ? 4u : party.party.members.size())) {
        return false;
    }
    checkGuard();
    try {
        ItemUseContinuation& use = *itemUse;
        // The target was chosen earlier and is kept in spellItem.member, so this call marks the
        // step as answered and does not pass its own target on.
        if (use.spellItemPending) {
            use.spellItem.answered = true;
            return serviceSpellItem();
        }
        if (use.spell.has_value()) {
            return settleItemSpell(target);
        }
        settleAntidote(target);
        return publishItemUseSettled();
    } catch (...) {
        closeJourney();
        throw;
    }
}

// Returns early without settling in two cases: an item target opens the item step, and a cure may
// run out of draws. Otherwise it applies the effect, any refund, the travel and the shot, then
// marks the use as settled.
bool VornEncounterFlow::settleItemSpell(std::optional<std::uint64_t> target) {
    ItemUseContinuation& use = *itemUse;
    const VornLearnedSpell spell = *use.spell;
    const std::uint32_t kind = VornLearnedSpellRules::target(spell);
    const VornCharacter& user = party.roster.at(use.member);
    const auto level = static_cast<std::uint32_t>(user.currentLevel());
    const std::uint32_t year = party.gameplayContext.value().year.get();

    VornSpellPreparation prepared;
    if (target.has_value() && kind == kItemTarget) {
        use.spellItem = SpellItemStage{};
        use.spellItem.member = *target;
        use.spellItemPending = true;
        // The frame that answered the member prompt must not answer the item prompt too. With the
        // ticket cleared, finishItemUse fails until authorizeItemUseTarget records a new frame.
        use.ticket.reset();
        use.frame.reset();
        world.session.worldGeneration += 1;
        ++flowGeneration;
        retainJourney();
        return true;
    }
    if (target.has_value() && spell == kPowerCure) {
        // The target is stored before the roll, so serviceItemUse can settle again with the same
        // one. itemUseNeedsTarget then reports that nothing is left to ask.
        use.cureTargetPending = true;
        use.cureTarget = target;
        use.ticket.reset();
        use.frame.reset();
        // The random state of the prepared turn is used because it lives as long as the use; a
        // roll that stops short continues from there on the next call.
        VornCombatRandom& random = use.regionalAction->random;
        VornConsequenceDraw draw = itemUseDraw(random);
        std::optional<VornSpellPreparation> cured =
            VornLearnedSpellRules::preparePowerCure(party, *target, year, level, draw, &use.cureSounded);
        if (!cured.has_value()) {
            return true;  // the draws ran out before a roll: settled again later
        }
        // The session must take over the draws just made, since fillItemUseTurn seeds the turn
        // from it again.
        world.session.gameplayRandom = random.continuation();
        prepared = std::move(*cured);
    } else {
        const bool sceneBlack = spell == kLight && world.sceneIsBlack(party, camera);
        // An element is not a member position, so it is withheld here and given to
        // applyPartyEffect below.
        const std::optional<std::uint64_t> value = kind == kElementTarget ? std::nullopt : target;
        prepared = VornLearnedSpellRules::prepareEffect(spell, party, value, year, use.member, sceneBlack);
    }

    // The event mark is read now and kept in the use. serviceItemUse raises the objective after
    // the region's turn, and only if the party was not stopped.
    if (use.destination.has_value()) {
        {
            const VornRestoreGuard::Providers providers(*guard, world);
            const std::optional<VornCellSample> cell =
                world.sampleCell(use.destination->map, use.destination->x, use.destination->y);
            use.destinationObjective =
                cell.has_value() && cell->cell != nullptr && (cell->cell->rawFlags & kAutomaticEventFlag) != 0;
        }
        checkGuard();
    }
    // Cancelled: the prompt of a spell that needs a target was closed. A
    // spell without a target is settled without one and still succeeds.
    const bool cancelled =
        !target.has_value() && (kind == kMemberTarget || kind == kElementTarget || kind == kItemTarget);
    const std::optional<std::uint32_t> resultEffect = vornSpellResultFmEffect(spell, prepared.noEffect, cancelled);
    // A member spell sounds before its effects are applied; the others sound after the context has
    // changed.
    if (kind == kMemberTarget && resultEffect.has_value()) {
        fmEffect(*resultEffect);
    }
    applySpellEffects(prepared.effects);
    if (prepared.food.has_value()) {
        party.food = *prepared.food;
    }
    if (party.gameplayContext.has_value()) {
        // The effect is applied to a copy, which replaces the live context only if something in it
        // changed.
        VornGameplayContext context = *party.gameplayContext;
        const std::optional<std::uint32_t> element =
            spell == kProtection && target.has_value() ? std::optional<std::uint32_t>(*target) : std::nullopt;
        VornLearnedSpellRules::applyPartyEffect(spell, context, level, element);
        if (!(context == *party.gameplayContext)) {
            party.gameplayContext = context;
        }
    }
    if (kind != kMemberTarget && resultEffect.has_value()) {
        if (spell == kAwaken) {
            pendingFmEffect = *resultEffect;
        } else {
            fmEffect(*resultEffect);
        }
    }
    if (cancelled) {
        // The refund depends on the user's level, and some spells may have none. Without a purse
        // just the spell points are paid.
        if (const std::optional<VornSpellCost> refund = vornItemCancellationRefund(spell, level)) {
            VornCharacter& payee = party.roster.at(use.member);
            payee.currentSp = vornRefundSpellPoints(payee.currentSp.get(), refund->spellPoints);
            if (party.purse.has_value()) {
                party.purse->gems = vornRefundGems(party.purse->gems.get(), refund->gems);
            }
        }
    }
    if (use.destination.has_value()) {
        camera = *use.destination;
        // Spells that sounded in beginItemUse are left out so that they do not sound twice.
        if (!soundsAtBegin(spell)) {
            if (const auto effect = vornTravelFmEffect(spell, use.powerFailed, true, 0)) {
                fmEffect(*effect);
            }
        }
    }
    world.presentation.refreshRequested = true;
    world.presentation.refreshing = false;
    // Collects the failures: one found at the start, a spell without effect, and a jump that had
    // no destination.
    use.powerFailed = use.powerFailed || prepared.noEffect || (spell == kJump && !use.destination.has_value());
    // The flow takes the prepared projectiles. For a power without a shot the list is empty, so
    // older projectiles are removed as well.
    std::swap(projectiles, use.projectiles);
    projectileDeadline = 0;
    // The launch sound reads the shot and must come before the move. The move must come before
    // publishItemUseSettled, which looks at shoot to decide whether the use is ready.
    if (use.shot != nullptr) {
        VornConsequenceDraw launch = shootDraw(use.shot->random);
        use.shot->preparation->requestFmEffect(launch, use.shot->releasingItem);
        shoot = std::move(use.shot);
    }
    return publishItemUseSettled();
}

// Works on a copy of the member and writes back the conditions alone. Without a target no
// character is touched, but the outcome is still stored and the charge spent at the start is not
// returned.
void VornEncounterFlow::settleAntidote(std::optional<std::uint64_t> target) {
    ItemUseContinuation& use = *itemUse;
    std::optional<std::uint8_t> position;
    std::optional<VornCharacter> copy;
    std::uint8_t roster = 0;
    if (target.has_value()) {
        // The target is a position in the party, not a roster id: with members {4, 2}, target 1
        // means roster id 2.
        position = static_cast<std::uint8_t>(*target);
        roster = party.party.members.at(*target);
        copy = party.roster.at(roster);
    }
    const VornAntidoteUse outcome = VornAntidoteUse::effect(use.member, position, copy ? &*copy : nullptr,
                                                            use.charges, use.lastCharge);
    if (copy.has_value()) {
        const VornCharacterRulesContext rules{static_cast<std::int32_t>(party.gameplayContext.value().year.get()),
                                              0};
        const bool lifeless = std::any_of(kLifelessConditions.begin(), kLifelessConditions.end(),
                                          [&](std::size_t c) { return copy->conditions[c] != 0; });
        // The portrait feedback is cleared for a member without a lifeless condition whose hit
        // points do not exceed the maximum.
        if (!lifeless && copy->currentHp.get() <= VornCharacterRules::maxHp(*copy, rules) && roster <= kLastRosterId) {
            world.presentation.characterFeedback.at(roster) = {};
        }
        party.roster.at(roster).conditions = copy->conditions;
        // The prepared turn holds its own copies of the members, taken before the cure. The
        // matching copy gets the new conditions too, or it would still show the old ones.
        VornRegionalActionCandidate& turn = *use.regionalAction;
        for (std::size_t lane = 0; lane < turn.members.count; ++lane) {
            if (turn.members.lanes[lane] == roster) {
                turn.characters.lanes[lane].conditions = copy->conditions;
            }
        }
    }
    antidoteOutcome = outcome;
}

// Ends the player's part of the use. Clearing the ticket and frame shuts out late answers, and
// dropping the information ends its screen.
bool VornEncounterFlow::publishItemUseSettled() {
    ItemUseContinuation& use = *itemUse;
    use.information.reset();
    use.settled = true;
    use.ticket.reset();
    use.frame.reset();
    // With a shot present the use is settled but not ready, so the region's turn has to wait for
    // it.
    use.ready = shoot == nullptr;
    world.session.worldGeneration += 1;
    ++flowGeneration;
    retainJourney();
    return true;
}

// Continues an unsettled item step or cure, and once the use is ready runs the region's answer to
// it. That turn may take several calls; the use keeps its work slot until the turn is done.
bool VornEncounterFlow::serviceItemUse() {
    if (rest || !itemUse || itemUse->travelHeld) {
        return false;
    }
    if (!itemUse->settled) {
        if (itemUse->spellItemPending && itemUse->spellItem.answered) {
            return serviceSpellItem();
        }
        // settleItemUse refuses while busy is set, so this call has to stand before the FlagScope
        // below.
        if (itemUse->cureTargetPending && !busy) {
            return settleItemUse(ticket(), itemUse->id, itemUse->key, itemUse->cureTarget);
        }
        return false;
    }
    // The turn starts only if the use's hold is the one work in progress and no combat is running.
    if (!itemUse->ready || busy || combat || guard == nullptr || !journeyCapacity() ||
        !boundary.only(VornCombatBoundary::Work::ItemUse, itemUse->workGeneration)) {
        return false;
    }
    const FlagScope running(busy);
    const std::uint64_t useBoundary = boundary.generation;
    try {
        checkGuard();
        ItemUseContinuation& use = *itemUse;
        // Without a turn under way, the prepared one is filled again from the live party and
        // camera, since the effect came after its first filling. A turn already running is left as
        // it stands.
        if (!regionalAction) {
            fillItemUseTurn(*use.regionalAction, camera, nullptr);
            const VornRestoreGuard::Providers providers(*guard, world);
            checkGuard();
        }
        const std::uint64_t stepGeneration = flowGeneration;
        world.session.worldGeneration += 1;
        world.session.journeyPhase = kStepPendingPhase;
        VornEncounterResult result;
        {
            const StepCallbacks callbacks(*this, useBoundary, stepGeneration, "Stale item opportunity boundary");
            rebaseGuard();
            // The turn moves to the flow's own slot on the first call. Later calls find it there
            // and resume it.
            if (!regionalAction) {
                regionalAction = std::move(use.regionalAction);
            }
            const VornRestoreGuard::Providers providers(*guard, world);
            const auto soundEffect = [this](std::uint32_t effect) { fmEffect(effect); };
            result = VornActorApproach::regionalTransition(world, party, camera, encounterState, *currentEvents,
                                                           std::nullopt, regionalAction, eventFileProvider,
                                                           soundEffect, {}, {}, gameFlags);
        }
        // The transition may call back into the flow, so the boundary and the guard's resources
        // are tested again afterwards. Any of these outcomes closes the journey and returns false
        // without an exception.
        if (!guardResourcesLive() || boundary.generation != useBoundary ||
            result.kind == VornEncounterResult::kRefused || result.kind == VornEncounterResult::kStale ||
            result.kind == VornEncounterResult::kStopped) {
            closeJourney();
            return false;
        }
        encounterResult = result;
        ++flowGeneration;
        framePrepared = false;
        if (result.observation) {
            observeRanged(result.observation, nullptr, nullptr);
        }
        // The use stays ready and the item phase is restored, so the next service call goes on
        // with the same turn.
        if (result.kind == VornEncounterResult::kPending) {
            world.session.worldGeneration += 1;
            world.session.journeyPhase = kItemUsePhase;
            retainJourney();
            return true;
        }
        manualStepResult = result.unrestedDay != 0;
        world.session.worldGeneration += 1;
        // An engagement of 1 leads to the engaged phase; any other value, 2 included, goes to the
        // frame hold.
        world.session.journeyPhase = encounterState.engagement == 1u ? kEngagedPhase : kFrameHoldPhase;
        rebaseGuard();
        // The release reads the hold through use, so it must come before itemUse is reset.
        boundary.release(VornCombatBoundary::Work::ItemUse, use.workGeneration);
        // An event at the destination is raised once the monsters have answered. With an
        // engagement of 2 it is dropped.
        if (use.destinationObjective && encounterState.engagement != 2u) {
            objectivePending = true;
            objectiveCode = 0;
            objectiveAddress = camera;
        }
        itemUse.reset();
        retainJourney();
        return true;
    } catch (...) {
        closeJourney();
        throw;
    }
}

}  // namespace kestrin
