// Casting outside combat: a member casts one of its class's spells while the
// party explores. `beginCasting` opens the cast in the flow's `casting` slot
// and holds work slot 5; the casting screen answers through frames it had
// authorised: `confirmCasting` checks the spell and spends its costs at once
// (a travel spell's map change and a cast shot are published in the same
// step), `respondCastingTarget` answers a member or element prompt, and
// `cancelCasting` abandons a cast before anything is spent. The effect and
// the casting time follow in casting_effects.cpp.
#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

#include "flow/actions/spell_sounds.h"
#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/journey/flag_scope.h"
#include "flow/journey/journey_capture.h"
#include "flow/program_state.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat_rules.h"
#include "rules/gameplay_calendar.h"
#include "rules/journey_validation.h"
#include "rules/jump_preflight.h"
#include "rules/monster_terrain.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kBeacon;
using flow_numbers::kElementProtection;
using flow_numbers::kJump;
using flow_numbers::kProjectileLastFrame;
using flow_numbers::kShelter;
using flow_numbers::kShotTarget;
using flow_numbers::kSpreadShot;
using flow_numbers::kTerrainFlag;
using flow_numbers::kTerrainFlagSide;
using flow_numbers::kTownPortal;
using flow_numbers::kTravelSpells;
using flow_numbers::travelSpell;

using Casting = VornEncounterFlow::CastingContinuation;

// Carries a cast from its opening to the point where its costs are paid. Each answer from the
// screen must bring the frame and generation last authorised, and the cast must still own its work
// slot. `confirmCasting` works on previews and staged copies while it can still refuse, then makes
// its live stores in one run. `costsSpent` divides the cast: cancelling and remembering a spell
// need it unset, answering a target needs it set. An exception while beginning, confirming or
// publishing a target closes the journey before it reaches the caller.
constexpr std::size_t kCastingSlot = static_cast<std::size_t>(VornCombatBoundary::Work::Casting);
constexpr std::uint64_t kLastSpellSlot = VornLearnedSpellRules::kSlots - 1;
constexpr std::uint32_t kElements = 4;


// The reference points into `party`, so it holds only as long as that context stays in place.
const VornGameplayContext& castingContext(const VornPartyState& party) {
    if (!party.gameplayContext.has_value()) {
        throw std::logic_error("Casting requires a gameplay context");
    }
    return party.gameplayContext.value();
}

}  // namespace

// Depends on the map the camera is on now, so `confirmCasting` asks before a travel spell moves
// the camera.
std::uint32_t VornEncounterFlow::castingMinutes() const {
    return world.map(camera.map).geometry.outdoor() ? 10u : 1u;
}

// Needs an open cast, because the draw works with the cast's own random source.
VornConsequenceDraw VornEncounterFlow::castingDraw() {
    VornConsequenceDraw draw = shootDraw(casting->random);
    draw.missEffect = [] {};  // a cast's draws never miss a weapon
    return draw;
}

// The identity limit is tested here because the increment below would otherwise wrap to 0.
bool VornEncounterFlow::beginCasting(const Ticket& t) {
    if (!current(t) || !journeyMutable() || casting || !boundary.quiet() ||
        castingIdentity == std::numeric_limits<std::uint64_t>::max() || !journeyCapacity()) {
        return false;
    }
    const FlagScope running(busy);
    try {
        checkGuard();
        vornValidateJourneyParty(party);
        // Built apart from `casting` and moved in only once the work slot is held, so a failed
        // check never leaves a half-made cast in the member.
        auto next = std::make_unique<Casting>();
        next->lanes = party.party.activeOrder();
        if (next->lanes.count > VornPartyLanes<std::uint8_t>::kLanes) {
            throw std::invalid_argument("Too many party lanes");
        }
        next->identity = ++castingIdentity;
        // The id returned here is later compared with the slot, which shows whether the cast still
        // owns it.
        next->workId = boundary.hold(VornCombatBoundary::Work::Casting);
        // A starting value only: `confirmCasting` replaces it with the session's gameplay random
        // state.
        next->random = VornCombatRandom(1);
        casting = std::move(next);
        publishPhase(kCastingPhase);
    } catch (...) {
        closeJourney();
        throw;
    }
    return true;
}

void VornEncounterFlow::authorizeCastingFrame(const Ticket& t, std::uint64_t generation,
                                              std::shared_ptr<const IndexedFrame> frame) {
    // Failure throws instead of returning false: asking for authority without a running cast is a
    // caller's error. Generation 0 is refused because it stands for no authorised frame.
    if (!casting || !frame || generation == 0 || !current(t) || journeyPhase() != kCastingPhase ||
        casting->workId == 0 || casting->workId != boundary.slots[kCastingSlot]) {
        throw std::logic_error("Casting frame authority unavailable");
    }
    // Replaces the earlier pair, so only the latest authorised frame can be answered.
    casting->frameGeneration = generation;
    casting->frame = std::move(frame);
}

bool VornEncounterFlow::castingFrameCurrent(std::uint64_t generation,
                                            const std::shared_ptr<const IndexedFrame>& frame) const {
    // Frames are compared by pointer, so an equal picture in another object does not count. The
    // `busy` test means callers must ask this before they raise that flag themselves.
    return casting && !failed && !busy && frame && casting->frameGeneration != 0 && frame == casting->frame &&
           generation == casting->frameGeneration && current(ticket()) && journeyPhase() == kCastingPhase &&
           casting->workId != 0 && casting->workId == boundary.slots[kCastingSlot];
}

std::unique_ptr<VornShootCandidate> VornEncounterFlow::prepareSpellProjectile(VornLearnedSpell spell,
                                                                              std::uint8_t caster,
                                                                              std::uint32_t minutes) {
    auto shot = std::make_unique<VornShootCandidate>();
    VornShootCandidate& s = *shot;
    s.spell = spell;
    s.spellShot = true;
    s.caster = caster;
    s.lanes = party.party.activeOrder();
    if (s.lanes.count > VornPartyLanes<std::uint8_t>::kLanes) {
        throw std::invalid_argument("Too many party lanes");
    }
    s.laneCount = static_cast<std::uint32_t>(s.lanes.count);
    for (std::uint32_t lane = 0; lane < s.laneCount; ++lane) {
        // Lane 0 alone fires, except for the spread shot, where every active lane does.
        s.shooters[lane] = lane == 0 || spell == kSpreadShot;
    }
    s.minutes = minutes;
    // The shot gets its own source, started from the session's state, so preparing it draws
    // nothing from the session.
    s.random = VornCombatRandom(world.session.gameplayRandom.value());
    s.rows = vornPlayerRayRows(world, camera);
    s.laneRow.fill(s.rows - 1);
    // The wall search needs the row count, so `rows` must be set first.
    s.wall = vornPlayerRayWall(world, camera, s.rows);
    s.preparation.emplace(spell, static_cast<std::uint32_t>(party.roster.at(caster).currentLevel()));
    return shot;
}

bool VornEncounterFlow::confirmCasting(const Ticket& t, std::uint64_t member, std::uint64_t slot,
                                       std::uint64_t generation, const std::shared_ptr<const IndexedFrame>& frame,
                                       std::uint32_t choice) {
    // `costsSpent` stops a second confirmation from paying twice.
    if (!current(t) || !castingFrameCurrent(generation, frame) || casting->costsSpent ||
        member >= party.party.activeOrder().count || slot > kLastSpellSlot || !journeyCapacity()) {
        return false;
    }
    const FlagScope running(busy);
    Casting& c = *casting;
    try {
        checkGuard();
        vornValidateJourneyParty(party);
        if (!VornLearnedSpellRules::eligible(party, member, slot, false)) {
            return false;
        }
        const std::uint32_t minutes = castingMinutes();
        std::optional<VornTimePreparation> advanced;
        // This inner catch makes the overflow a plain refusal. Left to the outer handler, it would
        // close the journey.
        try {
            advanced = vornPrepareTime(castingContext(party), minutes);
        } catch (const std::overflow_error&) {
            return false;  // the casting time would run the calendar past its last year
        }
        VornTimePreparation& time = *advanced;
        if (!vornRegionalContext(time.context)) {
            return false;
        }
        // `member` is a place in the active order, while `caster` is the roster identity used for
        // every later lookup and store.
        const std::uint8_t caster = VornLearnedSpellRules::ownerFor(party, member);
        const VornCharacter& character = party.roster.at(caster);
        const auto category =
            VornLearnedSpellRules::categoryForClass(static_cast<VornCharacterClass>(character.characterClass.get()));
        // A class without a spell category and a slot without a spell both end as an empty `found`
        // and are refused together.
        const auto found = category ? VornLearnedSpellRules::spellForSlot(*category, slot) : std::nullopt;
        if (!found || !VornLearnedSpellRules::supportedIn(*found, false)) {
            return false;
        }
        const VornLearnedSpell spell = *found;
        const auto level = static_cast<std::uint32_t>(character.currentLevel());
        const VornSpellCost cost = VornLearnedSpellRules::cost(spell, level);
        // A party without a purse counts as having 0 gems.
        const std::uint32_t gems = party.purse.has_value() ? party.purse->gems.get() : 0u;
        // The subtractions at the end have no lower bound of their own and rely on this check for
        // enough spell points and gems.
        if (VornLearnedSpellRules::check(character, slot, gems, false) != VornSpellCheckStatus::Castable) {
            return false;
        }

        // The rules below load maps; every load is admitted into the guard.
        const std::shared_ptr<VornRestoreGuard> opened = guard;
        // `opened` keeps the present guard alive for as long as `providers` refers to it, even
        // after `installCastingGuard` has put another in `guard`.
        const VornRestoreGuard::Providers providers(*opened, world);
        VornSpellTravel travel;
        if (spell == kJump) {
            const VornJumpOutcome jump = vornJumpPreflight(world, camera);
            checkGuard();
            if (jump.verdict == VornJumpOutcome::kUnsupported) {
                return false;
            }
            // A verdict that is neither unsupported nor a jump leaves `travel` empty: the cast
            // goes on and is paid for, but has no destination.
            if (jump.verdict == VornJumpOutcome::kJump) {
                travel.destination = jump.destination;
                travel.changesMap = !(jump.destination.map == camera.map);
            }
        } else if (travelSpell(spell)) {
            travel = VornLearnedSpellRules::travel(world, camera, spell, choice, &character,
                                                   party.hollinCompleted.get() != 0);
            checkGuard();
            // Unsupported travel is turned away free of charge. Refused travel is different: it
            // goes on, is kept as `spellFailed` and still costs its points and gems.
            if (travel.unsupported) {
                actionNotice = "Spell not supported yet";
                return false;
            }
        }
        const std::optional<VornCamera> destination = travel.destination;
        const bool shelter = spell == kShelter && travel.resetsPartyEffects;

        // A copy of the context as it would stand after the casting time, the spell and the
        // resets, in that order. Only the terrain check below reads it; the party's own context is
        // not written here.
        VornGameplayContext preview = time.context;
        VornLearnedSpellRules::applyPartyEffect(spell, preview, level, std::nullopt);
        if (time.morningDue != 0) {
            vornResetPartyTemps(preview);
        }
        if (shelter) {
            vornResetPartyTemps(preview);
        }
        // Runs for spells without a destination too, using the current camera, because the passing
        // time and the spell can change what the terrain does to the party.
        const VornTerrainArrival arrival =
            world.prepareTerrainArrival(destination.value_or(camera), activeCharacters(party, c.lanes), preview,
                                        gameFlags.isSet(kTerrainFlagSide, kTerrainFlag));
        checkGuard();
        if (arrival.transition.status != VornTransitionTarget::kSupported) {
            actionNotice = arrival.transition.reason;
            return false;
        }

        std::unique_ptr<VornShootCandidate> shot;
        std::vector<VornProjectileAppearance> appearances;
        if (VornLearnedSpellRules::target(spell) == kShotTarget) {
            shot = prepareSpellProjectile(spell, caster, minutes);
            const VornSpellDamagePreparation& preparation = *shot->preparation;
            // When the damage is not ready yet, the list stays empty and the shot starts without
            // visible projectiles.
            if (preparation.ready) {
                // The spread shot shows one projectile for each active member, so four members
                // fill columns 0 to 3; other shots use column 0.
                const std::size_t count = spell == kSpreadShot ? party.party.activeOrder().count : 1;
                for (std::size_t n = 0; n < count; ++n) {
                    VornProjectileAppearance appearance;
                    appearance.column = static_cast<std::uint32_t>(n);
                    appearance.endRow = kProjectileLastFrame;
                    appearance.resource = vornSpellProjectile(spell, preparation.element, 0);
                    appearance.visible = true;
                    appearances.push_back(appearance);
                }
            }
        }

        SpellMapWork work = prepareSpellMap(travel);
        std::shared_ptr<VornRestoreGuard> next;
        // The new guard takes its flags and camera from the staged values, since the live ones
        // have not changed yet. Doing this now keeps the work ahead of the live stores. Without a
        // staged world `next` stays null.
        if (work.world) {
            next = serviceGuard();
            next->prepareSpellMapPublication(*work.world);
            next->flagsPreimage = work.flags.flags.plain();
            next->cameraPreimage = destination.value();
        }
        c.caster = caster;
        c.slot = static_cast<std::uint8_t>(slot);
        c.spell = spell;
        c.spBefore = character.currentSp.get();
        // The camera is stored below only along with a staged world; otherwise the destination is
        // just kept on the cast.
        c.destination = destination;
        c.spellFailed = travel.refused;
        c.shelterRest = shelter;
        // Taken from the world that will be live after this step, which is the staged one when the
        // map changes.
        c.random = VornCombatRandom(work.world ? work.world->session.gameplayRandom.value()
                                               : world.session.gameplayRandom.value());
        // The staged world is usable only if its source has not moved on since it was copied, so
        // this is tested just before the live stores begin.
        if (work.world) {
            world.activeStaging->check(work.world->stagingSourceRevision);
        }
        checkGuard();
        if ((spell == kBeacon || spell == kShelter || spell == kTownPortal) && !travel.refused) {
            if (const auto effect = vornTravelFmEffect(spell, false, destination.has_value(), choice)) {
                fmEffect(*effect);
            }
        }

        // Flags, world, camera and event file belong to the same map and change together; stopping
        // between them would mix two maps.
        if (work.world) {
            for (std::size_t i = 0; i < gameFlags.flags.size(); ++i) {
                gameFlags.flags[i] = work.flags.flags[i];
            }
            world.publishTransition(*work.world);
            camera = *destination;
            eventFile = std::move(work.events);
        }
        VornCharacter& live = party.roster.at(caster);
        if (travel.beacon.has_value()) {
            live.beaconMap = travel.beacon->map;
            live.beaconX = travel.beacon->x;
            live.beaconY = travel.beacon->y;
            live.beaconSide = travel.beacon->side;
        }
        // Counted from the value saved before the stores: 20 points and a cost of 6 leave 14.
        live.currentSp = static_cast<std::uint16_t>(c.spBefore - cost.spellPoints);
        if (cost.gems != 0) {
            party.purse->gems = gems - cost.gems;
        }
        if (shot) {
            // The launch effect must be requested before the move, which empties `shot`.
            VornConsequenceDraw launch = shootDraw(shot->random);
            shot->preparation->requestFmEffect(launch, 0);
            shoot = std::move(shot);
            projectiles = std::move(appearances);
            projectileDeadline = 0;
        }
        // From here the cast can no longer be cancelled, and a target may be answered.
        c.costsSpent = true;
        // Dropping the frame forces the screen to have a new one authorised before the next
        // answer.
        c.frame.reset();
        c.frameGeneration = 0;
        // Comes after the stores because the guard records the party as it now stands.
        installCastingGuard(std::move(next));
    } catch (...) {
        // Some live stores may already be done at this point, so the journey is closed instead of
        // carrying on half changed.
        closeJourney();
        throw;
    }
    return true;
}

void VornEncounterFlow::installCastingGuard(std::shared_ptr<VornRestoreGuard> staged) {
    world.session.worldGeneration += 1;
    ++flowGeneration;
    // Without a staged guard the journey is retained as it stands; with one, the guard prepared
    // for the new map takes over.
    if (staged == nullptr) {
        retainJourney();
    } else {
        // Staged with the travel's detached world before the stores; the
        // party's side of the preimage follows what was stored.
        staged->partyPreimage = VornRestoreGuard::PartyPreimage(party);
        // Renewed only after the party preimage is replaced, so that it covers the stored costs
        // and beacon.
        staged->renew();
        guard = std::move(staged);
        if (journeyCapture != nullptr) {
            journeyCapture->savedBoundaryGeneration = boundary.generation;
        }
    }
    guard->adoptJourneyCoordination();
}

bool VornEncounterFlow::respondCastingTarget(const Ticket& t, std::optional<std::uint64_t> target,
                                             std::uint64_t generation,
                                             const std::shared_ptr<const IndexedFrame>& frame) {
    // Accepted once per cast, and only between paying the costs and publishing the effect.
    if (!current(t) || !castingFrameCurrent(generation, frame) || !casting->costsSpent ||
        casting->effectPublished || casting->targetAnswered || !journeyCapacity()) {
        return false;
    }
    const std::uint32_t kind = VornLearnedSpellRules::target(casting->spell);
    // Only these target kinds are answered here; a cast of another kind is left untouched.
    if (kind != 1 && kind != 2 && kind != 6) {
        return false;
    }
    // An empty target is a valid answer and is stored as such. Otherwise the bound is 4 for the
    // element spell, so 0 to 3 pass, and the number of active members for the rest.
    if (target.has_value()) {
        const std::uint64_t bound = casting->spell == kElementProtection ? kElements : party.party.activeOrder().count;
        if (*target >= bound) {
            return false;
        }
    }
    const FlagScope running(busy);
    // Set before publishing, so a second answer is refused even if the effect is not yet
    // published.
    casting->targetAnswered = true;
    casting->target = target;
    casting->frame.reset();
    casting->frameGeneration = 0;
    try {
        return publishCastingTarget();
    } catch (...) {
        closeJourney();
        throw;
    }
}

bool VornEncounterFlow::rememberSpell(const Ticket& t, std::uint64_t lane, std::uint32_t slot) {
    // Needs no authorised frame, only an open cast that has not been paid for.
    if (!current(t) || busy || combat || !casting || casting->costsSpent || lane >= party.party.members.size() ||
        lane >= casting->lanes.count || slot > kLastSpellSlot || !journeyCapacity()) {
        return false;
    }
    // Uses the order saved when the cast began, not the party's present one.
    const std::uint8_t member = casting->lanes.lanes[lane];
    if (!VornLearnedSpellRules::known(party.roster.at(member), slot)) {
        return false;
    }
    const FlagScope running(busy);
    const auto remembered = static_cast<std::uint8_t>(slot);
    // The two functions write the same value, one into the next guard's preimage and one into the
    // live roster. They must stay in step, or the guard would describe a party that differs from
    // the live one.
    publishSetting(
        [member, remembered](VornRestoreGuard& next) {
            next.partyPreimage.characters.at(member).selectedSpell = remembered;
        },
        [this, member, remembered] { party.roster.at(member).selectedSpell = remembered; });
    guard->adoptJourneyCoordination();
    // The capture has to follow the boundary's generation after the setting is published.
    if (journeyCapture != nullptr) {
        journeyCapture->savedBoundaryGeneration = boundary.generation;
    }
    return true;
}

bool VornEncounterFlow::cancelCasting(const Ticket& t, std::uint64_t generation,
                                      const std::shared_ptr<const IndexedFrame>& frame) {
    // Once the costs are spent there is nothing to give back, so the cast must run on.
    if (!current(t) || !castingFrameCurrent(generation, frame) || casting->costsSpent || !journeyCapacity()) {
        return false;
    }
    const FlagScope running(busy);
    // Copied first because `reset` destroys the cast, and the release still needs the id.
    const std::uint64_t work = casting->workId;
    casting.reset();
    publishPhase(kFrameHoldPhase);
    boundary.release(VornCombatBoundary::Work::Casting, work);
    if (journeyCapture != nullptr) {
        journeyCapture->savedBoundaryGeneration = boundary.generation;
    }
    return true;
}

}  // namespace kestrin
