// A member's cast in a fight up to its payment: opening the dialogue, the
// spell list with its paging and the remembered quick spell, the confirmation
// with its refusals, the price in spell points and gems and the reservation
// that every later cast step proves unchanged; also the guards of those
// steps, the dialogue's snapshot and the emergency escape.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "model/character_rules.h"
#include "model/inventory.h"
#include "rules/combat_impl.h"
#include "rules/combat_rules.h"
#include "rules/item_prices.h"
#include "rules/monster_terrain.h"

namespace kestrin {

namespace {

using Casting = VornCombat::Impl::Casting;

// Played by payCast when it refuses a spell for want of points or gems or because of the fight;
// the other refusals are silent.
constexpr std::uint32_t kRefusedEffect = 21;
// This spell is thrown lane by lane: payCast marks each party lane as pending, castCandidate
// reckons with the thrower's own values, and the dialogue's snapshot reports the lanes still to
// throw.
constexpr std::uint8_t kPoisonVolley = 51;
constexpr std::uint64_t kPageRows = 10;
// These four are the answers of VornLearnedSpellRules::target that payCast tells apart. Monster
// spells get targets before the payment; member, item and element spells wait for a choice after
// it.
constexpr std::uint32_t kMonsterTargets = 3;
constexpr std::uint32_t kMemberTarget = 1;
constexpr std::uint32_t kElementTarget = 2;
constexpr std::uint32_t kItemTarget = 6;

// Stage numbers of the cast dialogue.
constexpr std::uint32_t kListStage = 0;
// The dialogue opens in this stage with the remembered spell already chosen; the list is reached
// from here by NewSpell and leads back here.
constexpr std::uint32_t kChosenStage = 2;
constexpr std::uint32_t kMemberStage = 3;
// From this stage up to the one before kSettledStage the cast runs without the player, and
// respondCast refuses each input.
constexpr std::uint32_t kServiceStage = 4;
constexpr std::uint32_t kSettledStage = 8;
constexpr std::uint32_t kElementStage = 9;
constexpr std::uint32_t kItemStage = 10;

const char* const kRecoveryMessage = "Preparation failed; Enter retries / Esc returns";
const char* const kUnsupportedMessage = "Spell not supported yet";

// Answers with an observation without adopting it or advancing combatRevision here, unlike the
// paths that report a change.
VornCombatResult castStatus(VornCombat::Impl& s, VornCombatStatus status) { return s.observation(status); }

// The common guards: a spent response, a busy combat or a stale ticket
// answer status 4; otherwise the response is spent at once.
bool castAdmitted(VornCombat& combat, VornCombat::Impl& s, VornCombat::CastResponse& response) {
    // The consumed and busy tests come first because current() does more than compare: it can fail
    // the combat when the state is inexact. A spent or nested call does not get that far.
    if (response.consumed || s.busy || !combat.current(response.ticket)) {
        return false;
    }
    // Spending comes before the caller's own checks, so a response that is then refused is used up
    // as well and the next attempt needs another one.
    response.consumed = true;
    return true;
}

// Accepts 0 and 2 to 5, so condition 1 and values from 6 upward make a monster no target.
bool castStatusAccepted(VornActorStatus status) {
    const auto value = static_cast<std::uint32_t>(status);
    return value == 0 || (value >= 2 && value <= 5);
}

// A monster a cast may still strike.

// The record's resistance to a spell's element; the physical and special
// elements meet none.
std::uint32_t castElementResistance(const VornMonsterRecord& record, std::uint32_t element) {
    std::size_t category = 0;
    switch (static_cast<VornDamageType>(element)) {
    case VornDamageType::Fire: category = 0; break;
    case VornDamageType::Electrical: category = 1; break;
    case VornDamageType::Cold: category = 2; break;
    case VornDamageType::Poison: category = 3; break;
    case VornDamageType::Energy: category = 4; break;
    case VornDamageType::Magic: category = 5; break;
    default: return 0;
    }
    // The category is the byte's place after kResistancesOffset, so Fire reads the first byte and
    // Poison the fourth. The byte at place 6 is not reached here; castCandidate passes it on
    // separately.
    return record.bytes[VornMonsterRecord::kResistancesOffset + category];
}

// The stored value is reinterpreted as signed 16 bits, so 65533 reads as -3. payCast writes its
// result back through the same two types, which keeps negative points intact.
std::int32_t castSignedSp(const VornCharacter& character) {
    return static_cast<std::int16_t>(character.currentSp.get());
}

// For pricing, an absent purse counts as zero gems. Storing is stricter: castStoreGems throws
// without a purse, so even a spell that costs no gems cannot be paid without one.
std::uint32_t castGems(const VornPartyState& party) { return party.purse.has_value() ? party.purse->gems.get() : 0; }

void castStoreGems(VornPartyState& party, std::uint32_t gems) {
    if (!party.purse.has_value()) {
        throw std::invalid_argument("Cast payer/spell reservation changed");
    }
    party.purse->gems = gems;
}

// The same rule for a bare purse, used on the preimages of the guard and the combat, which must
// receive the same amount as the live party.
void castStoreGems(std::optional<VornPurse>& purse, std::uint32_t gems) {
    if (!purse.has_value()) {
        throw std::invalid_argument("Cast payer/spell reservation changed");
    }
    purse->gems = gems;
}

// Acted flags first, then blocking flags, each as 0 or 1. The two arrays together must fit the 15
// places, as the second loop starts where the first one ended.
std::array<std::uint8_t, 15> castTurnMarks(const VornCombat::Impl& s) {
    std::array<std::uint8_t, 15> marks{};
    for (std::size_t i = 0; i < s.acted.size(); ++i) {
        marks[i] = s.acted[i] ? 1 : 0;
    }
    for (std::size_t lane = 0; lane < s.blocking.size(); ++lane) {
        marks[s.acted.size() + lane] = s.blocking[lane] ? 1 : 0;
    }
    return marks;
}

VornCharacterRulesContext castRulesContext(const VornCombat::Impl& s) { return {s.context.year.get(), 0}; }

// The spell list of the caster: no rows for a member without spell points.
std::vector<std::uint64_t> castRows(const VornCombat::Impl& s, const Casting& c) {
    const VornCharacter& caster = s.party->roster.characters.at(c.roster);
    if (VornCharacterRules::maxSp(caster, castRulesContext(s)) == 0) {
        return {};
    }
    // The entries are spell slots, not positions: respondCast uses the selected row to look one up
    // here and hands the slot to acceptCastRow.
    return VornLearnedSpellRules::rows(caster, false, false, s.camera->map);
}

}  // namespace

// ---- guards ----

bool VornCombat::Impl::castTargetLive(const VornActor& actor) {
    // A monster without a record cannot be a target, because castCandidate reads its resistances
    // from that record.
    return actor.record.has_value() && actor.hp >= 1 && actor.life == VornActor::kLive &&
           castStatusAccepted(actor.condition.get());
}

std::unique_ptr<VornRestoreGuard> VornCombat::Impl::prepareCastGuard() const {
    // A new guard is built from the present world, party, camera and flags, so it must be prepared
    // while these still match the combat's copies.
    auto next = std::make_unique<VornRestoreGuard>(*world, *party, *camera, *flags);
    if (casting && casting->guard) {
        next->retainResources(*casting->guard);
    } else {
        next->retainResources(*guard);
    }
    return next;
}

void VornCombat::Impl::checkCastReservation(const Ticket& ticket, const Casting::Reservation& r, bool paid) {
    // checkCast comes first, since the lines below dereference the casting. Each later group
    // throws its own message: the participant, then the payer and spell, then the target. The paid
    // flag selects whether the amounts before or after the price are expected.
    checkCast(ticket);
    const std::size_t lane = r.lane;
    // The bounds tests stand before the lookups they protect. Comparing the participants and the
    // turn marks as a whole also catches a change to another member's turn, not just the caster's.
    const bool participantHolds =
        lane < lanes.count && participant == static_cast<std::int32_t>(lane) && lane < party->party.members.size() &&
        party->party.members[lane] == r.roster && lanes.lanes[lane] == r.roster && participants == r.participants &&
        castTurnMarks(*this) == r.turnMarks && !acted[lane] && (participants >> lane & 1u) != 0;
    if (!participantHolds) {
        throw std::invalid_argument("Cast participant reservation changed");
    }
    const VornCharacter& caster = party->roster.characters.at(r.roster);
    bool payerHolds = caster.canAct() && speeds[lane] > 0;
    if (payerHolds && !casting->item) {
        // The slot is translated again through the caster's present class and must still be known
        // and give the reserved spell, so a changed class or spell book voids the reservation.
        const auto category = VornLearnedSpellRules::categoryForClass(
            static_cast<VornCharacterClass>(caster.characterClass.get()));
        const auto spell = category ? VornLearnedSpellRules::spellForSlot(*category, r.slot) : std::nullopt;
        payerHolds = caster.learnedSpells.has_value() && VornLearnedSpellRules::known(caster, r.slot) &&
                     spell.has_value() && *spell == r.spell;
    }
    if (payerHolds) {
        // The amounts are compared in 64 bits. With 10 points, 30 gems and a price of 4 and 2, an
        // unpaid check wants 10 and 30 and a paid one 6 and 28.
        const std::int64_t sp = castSignedSp(caster);
        const std::int64_t gems = castGems(*party);
        const std::int64_t wantSp = paid ? std::int64_t{r.spBefore} - r.spCost : r.spBefore;
        const std::int64_t wantGems = paid ? std::int64_t{r.gemsBefore} - r.gemCost : r.gemsBefore;
        payerHolds = sp == wantSp && gems == wantGems;
    }
    if (!payerHolds) {
        throw std::invalid_argument("Cast payer/spell reservation changed");
    }
    if (r.target) {
        VornActor expected = *r.target;
        const bool live = castTargetLive(expected);
        // A damage spell's hit is published in two steps: the status once the
        // impact is shown, the hit points with the damage (stage 7).
        const Casting& c = *casting;
        if (c.stage == 7 && c.candidate) {
            // Damage beyond the remaining hit points is clamped: 9 hit points and 14 damage give
            // -5, and the expected value becomes 0.
            const std::int64_t left = std::int64_t{expected.hp.get()} - c.candidate->damageDealt;
            expected.hp = static_cast<std::uint32_t>(std::max<std::int64_t>(left, 0));
        }
        if (c.statusPublished && c.candidate) {
            expected.condition = static_cast<VornActorStatus>(c.candidate->statusAfter);
        }
        bool same = false;
        // The identity's own index addresses both the combat's actor list and the region's active
        // list. Liveness was taken from the copy before the damage was applied, so a killing blow
        // of this cast does not void its own reservation.
        const std::size_t index = expected.identity.index;
        if (live && index < actors.size()) {
            const std::vector<VornActor>& active = world->session.regionalActors(camera->map);
            same = index < active.size() && actors[index] == expected && active[index] == expected;
        }
        if (!same) {
            // Reached for a target that was not live when reserved, an index outside either list,
            // or an actor that differs from the expected one.
            throw std::invalid_argument("Cast monster/statistics/HP reservation changed");
        }
    }
}

// ---- the dialogue ----

bool VornCombat::consumeCast(CastResponse& response) {
    Impl& s = *impl_;
    // ticketCurrent leaves out the exactness check, so spending a response here cannot fail the
    // combat the way current() can.
    if (response.consumed || s.busy || !ticketCurrent(response.ticket)) {
        return false;
    }
    response.consumed = true;
    return true;
}

std::optional<VornCombatCastView> VornCombat::cast() const {
    const Impl& s = *impl_;
    // Without a cast in progress the answer is empty; otherwise the caller receives copies and
    // cannot change the cast through them.
    if (!s.casting) {
        return std::nullopt;
    }
    const Casting& c = *s.casting;
    VornCombatCastView view;
    view.quick = c.quick;
    view.stage = c.stage;
    view.casterLane = c.lane;
    view.roster = c.roster;
    view.slot = c.slot;
    view.step = c.step;
    view.projectile = c.projectile;
    view.firstRow = c.firstRow;
    // selectedRow falls back to 0 when nothing is selected, so rowSelected is needed to tell that
    // from a selected first row.
    view.rowSelected = c.selectedRow.has_value();
    view.selectedRow = c.selectedRow.value_or(0);
    view.target = c.target;
    // A lane counts while it is pending and not done. With lanes 0 to 3 pending and lane 1 done,
    // bits 0, 2 and 3 remain and the mask is 13.
    if (c.reservation && c.reservation->spell == kPoisonVolley) {
        for (std::size_t lane = 0; lane < c.volley.pending.size(); ++lane) {
            if (c.volley.pending[lane] != 0 && !c.volley.done[lane]) {
                view.laneMask |= 1u << lane;
            }
        }
    }
    view.paid = c.paid;
    view.returnPhase = c.returnPhase;
    view.returnPending = c.returnPending;
    view.returnParticipant = c.returnParticipant;
    view.message = c.message;
    view.result = c.castResult;
    view.information = c.information;
    view.itemSpellMember = c.itemSpellMember;
    return view;
}

VornCombatResult VornCombat::beginCast(CastResponse& response, const SpellNames& names) {
    return beginCast(response, names, false);
}

VornCombatResult VornCombat::beginCast(CastResponse& response, const SpellNames& names, bool quick) {
    // Opening works in three steps: the turn and state are proved, a casting with its own guard is
    // prepared aside, and then the boundary slot is taken and the phase changes. No price is taken
    // here; that is left to payCast.
    Impl& s = *impl_;
    if (!castAdmitted(*this, s, response)) {
        return castStatus(s, VornCombatStatus::Stale);
    }
    const Ticket ticket = response.ticket;
    // With no participant the value -1 turns into a huge lane, so the lane must not be used before
    // the test below has passed.
    const auto lane = static_cast<std::size_t>(s.participant);
    if (s.phase != Impl::MemberTurn || s.participant < 0 || lane >= s.lanes.count ||
        (s.participants >> lane & 1u) == 0) {
        return castStatus(s, VornCombatStatus::Refused);
    }
    // A boundary that is not quiet means another flow has work in flight. This is treated as a
    // changed state and fails the combat, while a member who cannot act is merely refused.
    if (!s.exact() || !s.boundary->quiet()) {
        return fail(ticket, VornCombatFailure::StateChanged);
    }
    if (!s.character(lane).canAct() || s.speeds[lane] <= 0) {
        return castStatus(s, VornCombatStatus::Refused);
    }
    CombatBusy busy(s);
    try {
        s.capacity();
        s.resourcesFor(ticket);
        s.probeFor(ticket);
        vornValidateJourneyMelee(*s.party);
    } catch (const std::exception&) {
        // The CombatBusy object is still in scope here, so busy is cleared by hand before fail
        // runs.
        s.busy = false;
        return fail(ticket, combatFailureKind(s));
    }
    std::unique_ptr<VornRestoreGuard> next;
    try {
        auto casting = std::make_unique<Impl::Casting>();
        casting->lane = static_cast<std::uint32_t>(lane);
        casting->roster = s.lanes.lanes[lane];
        casting->stage = kChosenStage;
        // The slot remembered from acceptCastRow is proposed at once, so confirming without
        // opening the list repeats the earlier spell. Its validity is not tested until payCast.
        casting->slot = s.character(lane).selectedSpell.get();
        if (quick) {
            casting->quick = true;
            if (s.selectedTarget) {
                casting->target = s.selectedTarget->identity;
            }
        }
        // The guard is prepared in a local and handed to the casting later, which lets the catch
        // block below still ask whether it is current.
        next = std::make_unique<VornRestoreGuard>(*s.world, *s.party, *s.camera, *s.flags);
        next->retainResources(*s.guard);
        if (names) {
            next->admitLearnedSpellNames(names());
        }
        next->check();
        s.probeFor(ticket);
        // Checked a second time so that a change made while probeFor ran is noticed before the
        // boundary slot is taken.
        next->check();
        // The lease is taken last. Only pointer moves follow, and these do not throw, so the slot
        // cannot stay held by a casting that was lost on the way.
        casting->lease = s.boundary->hold(VornCombatBoundary::Work::Casting);
        casting->guard = std::move(next);
        s.casting = std::move(casting);
    } catch (const std::exception&) {
        s.casting.reset();
        // If the ticket, the new guard and the state all still hold, only the preparation failed:
        // its resources are kept, the revision advances so the old ticket goes stale, and the
        // member's turn continues. Otherwise the combat itself fails.
        if (ticketCurrent(ticket) && next && next->current() && s.exact()) {
            s.guard->retainResources(*next);
            ++s.combatRevision;
            s.busy = false;
            return s.adopt(s.observation(VornCombatStatus::Refused), VornCombatStatus::Refused);
        }
        s.busy = false;
        return fail(ticket, combatFailureKind(s));
    }
    ++s.combatRevision;
    s.phase = Impl::CastPhase;
    s.pending = Impl::None;
    // Called once the lease, the revision and the phase have their new values.
    s.casting->guard->adoptJourneyCoordination();
    VornCombatResult result = s.observation(VornCombatStatus::Complete);
    result.operation = static_cast<std::uint32_t>(VornCombatOperation::Cast);
    result.actingMember = static_cast<std::uint8_t>(s.casting->roster);
    result.actingMemberPresent = 1;
    return s.adopt(result, VornCombatStatus::Complete);
}

namespace {

// The list inputs of stage 0 that move the page or the selection.
void castWorkList(Casting& c, VornCombatCastInput input, std::uint32_t argument, std::uint64_t count) {
    // Positions count from 0 and firstRow is the top of the visible page. An input that would
    // leave the list changes nothing, and an empty list leaves both values alone except that
    // PageUp sets firstRow to 0.
    switch (input) {
    case VornCombatCastInput::ScrollUp:
        if (c.firstRow > 0) {
            --c.firstRow;
        }
        break;
    case VornCombatCastInput::ScrollDown:
        // Scrolling stops when the last row is at the bottom: with 23 rows firstRow reaches 13 and
        // shows rows 13 to 22.
        if (c.firstRow + kPageRows < count) {
            ++c.firstRow;
        }
        break;
    case VornCombatCastInput::SelectRow:
        // The argument is relative to the page, the stored selection absolute. A click below the
        // last row keeps the earlier selection.
        if (argument < kPageRows && c.firstRow + argument < count) {
            c.selectedRow = c.firstRow + argument;
        }
        break;
    case VornCombatCastInput::PageUp:
        // The comparison prevents an unsigned wrap: from 17 the page goes to 7, from 4 to 0.
        c.firstRow = c.firstRow < kPageRows ? 0 : c.firstRow - kPageRows;
        break;
    case VornCombatCastInput::PageDown:
        if (count > 0) {
            // The last page starts at a multiple of ten: 23 rows give 22 - 2 = 20, and 20 rows
            // give 19 - 9 = 10. Paging down can therefore go further than single scrolling and
            // show a page that is partly empty.
            const std::uint64_t lastPage = (count - 1) - ((count - 1) % kPageRows);
            c.firstRow = std::min(c.firstRow + kPageRows, lastPage);
        }
        break;
    default:
        break;
    }
}

}  // namespace

VornCombatResult VornCombat::respondCast(CastResponse& response, VornCombatCastInput input, std::uint32_t argument,
                                         const SpellNames& names) {
    // The state is proved first, then the stage decides what the input means. A settled cast and a
    // standing message are dealt with before the stage switch, and exceptions from the steps
    // called here end in a failure of the combat.
    Impl& s = *impl_;
    if (!castAdmitted(*this, s, response)) {
        return castStatus(s, VornCombatStatus::Stale);
    }
    const Ticket ticket = response.ticket;
    if (s.phase != Impl::CastPhase || !s.casting) {
        return castStatus(s, VornCombatStatus::Refused);
    }
    CombatBusy busy(s);
    try {
        s.checkCast(ticket);
        s.capacity();
    } catch (const std::exception&) {
        s.busy = false;
        return fail(ticket, combatFailureKind(s));
    }
    Impl::Casting& c = *s.casting;
    // Advancing the revision makes the ticket just used stale, so the dialogue must take a new one
    // after each accepted input.
    const auto changed = [&s] {
        ++s.combatRevision;
        return s.adopt(s.observation(VornCombatStatus::Complete), VornCombatStatus::Complete);
    };
    const auto refused = [&s] { return castStatus(s, VornCombatStatus::Refused); };
    const auto failed = [&] {
        s.busy = false;
        return fail(ticket, combatFailureKind(s));
    };
    const std::uint32_t stage = c.stage;
    if (stage >= kServiceStage && stage < kSettledStage) {
        return refused();
    }
    // The outcome is on display; both confirming and Esc acknowledge it, and completeCast ends the
    // cast.
    if (stage == kSettledStage) {
        if (input != VornCombatCastInput::Cast && input != VornCombatCastInput::Decline) {
            return refused();
        }
        try {
            return s.completeCast(ticket);
        } catch (const std::exception&) {
            return failed();
        }
    }
    // While a message stands, the next input of whatever kind just removes it and is otherwise
    // ignored. After a refusal a second press is therefore needed to act.
    if (!c.message.empty()) {
        c.message.clear();
        return changed();
    }
    try {
        switch (stage) {
        case kItemStage:
            return respondItemChoice(ticket, input, argument);
        case kMemberStage:
            // The price has been taken by the time this stage is reached, so declining goes to
            // settleCast without a target and does not lead back to the spell choice.
            if (input == VornCombatCastInput::Decline) {
                return settleCast(ticket, std::nullopt);
            }
            // The bound comes before the shift, and the lane's bit must be set among the
            // participants, so a member outside the fight cannot be chosen.
            if (input == VornCombatCastInput::ChooseMember && argument <= 5 &&
                (s.participants >> argument & 1u) != 0) {
                return settleCast(ticket, argument);
            }
            return refused();
        case kElementStage:
            if (input == VornCombatCastInput::Decline) {
                return settleCast(ticket, std::nullopt);
            }
            if (input == VornCombatCastInput::ChooseElement && argument <= 3) {
                return settleCast(ticket, argument);
            }
            return refused();
        case kListStage: {
            // Leaving the list returns to the spell chosen before; the slot is untouched and the
            // caster's remembered spell stays as it was.
            if (input == VornCombatCastInput::Decline) {
                c.stage = kChosenStage;
                c.selectedRow.reset();
                return changed();
            }
            // The rows are built anew for each input, which is why an accepted selection is
            // compared with their present number.
            const std::vector<std::uint64_t> rows = castRows(s, c);
            if (input == VornCombatCastInput::AcceptRow) {
                // Accepting without a valid selection keeps the list open, yet it still counts as
                // a change and advances the revision.
                if (c.selectedRow && *c.selectedRow < rows.size()) {
                    acceptCastRow(ticket, rows[*c.selectedRow], names);
                }
            } else {
                castWorkList(c, input, argument, rows.size());
            }
            return changed();
        }
        case kChosenStage:
            if (input == VornCombatCastInput::Decline) {
                // Copied out first, because the reset destroys the casting that c refers to. The
                // slot is released after the phase is back at MemberTurn, and since nothing was
                // paid there is nothing to return.
                const std::uint64_t lease = c.lease;
                s.casting.reset();
                ++s.combatRevision;
                s.phase = Impl::MemberTurn;
                s.pending = Impl::None;
                s.boundary->release(VornCombatBoundary::Work::Casting, lease);
                return s.adopt(s.observation(VornCombatStatus::Complete), VornCombatStatus::Complete);
            }
            if (input == VornCombatCastInput::NewSpell) {
                c.stage = kListStage;
                c.firstRow = 0;
                c.selectedRow.reset();
                c.message.clear();
                return changed();
            }
            if (input == VornCombatCastInput::Cast) {
                return payCast(ticket, names);
            }
            return refused();
        default:
            return refused();
        }
    } catch (const std::exception&) {
        return failed();
    }
}

// Stage 0, input 9: the selected row becomes the caster's remembered quick
// spell and the chosen spell.
void VornCombat::acceptCastRow(const Ticket& ticket, std::uint64_t slot, const SpellNames& names) {
    Impl& s = *impl_;
    Impl::Casting& c = *s.casting;
    // The new guard, the names and checkCast come before the first write, so an exception from
    // them leaves the remembered spell unchanged.
    auto next = s.prepareCastGuard();
    if (names) {
        next->admitLearnedSpellNames(names());
    }
    s.checkCast(ticket);
    const auto value = static_cast<std::uint8_t>(slot);
    // The same value goes into the new guard, the combat's guard, the combat's preimage and the
    // live roster. If one were left out, later comparisons between them would report a foreign
    // change.
    next->partyPreimage.characters.at(c.roster).selectedSpell = value;
    s.guard->partyPreimage.characters.at(c.roster).selectedSpell = value;
    s.preimage.characters.at(c.roster).selectedSpell = value;
    s.party->roster.characters.at(c.roster).selectedSpell = value;
    s.guard->renew();
    next->adoptJourneyCoordination();
    // The casting moves to the new guard only after the four copies agree and the combat's guard
    // has been renewed.
    c.guard = std::move(next);
    c.slot = value;
    c.stage = kChosenStage;
    c.selectedRow.reset();
}

// Stage 2, input 2: the spell is chosen, checked, priced and paid.
VornCombatResult VornCombat::payCast(const Ticket& ticket, const SpellNames& names) {
    // The price is worked out and paid into a new guard first; the live party is written in step
    // 12, after the try block. A failure before that point therefore costs the caster neither
    // points, gems nor an item's charge.
    Impl& s = *impl_;
    Impl::Casting& c = *s.casting;
    const std::size_t lane = c.lane;
    const VornCharacter& caster = s.party->roster.characters.at(c.roster);

    // 1. The spell and its refusals.
    std::uint8_t spell = 0;
    // A refusal is a completed step, not a failed one: the stage stays at the chosen spell, the
    // message explains the reason and the next input clears it.
    const auto refuse = [&](const char* message, bool sound) {
        c.message = message;
        if (sound) {
            vornEmitFmEffect(s.playEffect, kRefusedEffect);
        }
        ++s.combatRevision;
        return s.adopt(s.observation(VornCombatStatus::Complete), VornCombatStatus::Complete);
    };
    if (c.item) {
        // An item needs a power and a spell it can be used for outside a fight. Whether that spell
        // also works in a fight is asked later and does not stop the payment.
        const auto power = vornItemPowerSpellId(c.item->id.get());
        if (!power || !vornItemUseSpell(c.item->id.get(), false)) {
            return refuse(kUnsupportedMessage, false);
        }
        spell = *power;
    } else {
        const VornSpellCheckStatus code = VornLearnedSpellRules::check(caster, c.slot, castGems(*s.party), true);
        switch (code) {
        case VornSpellCheckStatus::Castable: break;
        // The message stays empty here, so the next input acts at once and is not used up on
        // clearing it.
        case VornSpellCheckStatus::NoSpell: return refuse("", false);
        case VornSpellCheckStatus::NotEnoughSpellPoints: return refuse("SP", true);
        case VornSpellCheckStatus::NotEnoughGems: return refuse("gems", true);
        case VornSpellCheckStatus::NotInFight: return refuse("engaged", true);
        default: return refuse(kUnsupportedMessage, false);
        }
        const auto category =
            VornLearnedSpellRules::categoryForClass(static_cast<VornCharacterClass>(caster.characterClass.get()));
        const auto chosen = category ? VornLearnedSpellRules::spellForSlot(*category, c.slot) : std::nullopt;
        // A castable spell must also have support in a fight and pass the party's eligibility test
        // for this lane; a failure of either gives the same message.
        if (!chosen || !VornLearnedSpellRules::supportedIn(*chosen, true) ||
            !VornLearnedSpellRules::eligible(*s.party, lane, c.slot, true)) {
            return refuse(kUnsupportedMessage, false);
        }
        spell = *chosen;
    }

    // 2. The caster still stands where the dialogue opened.
    c.message.clear();
    // Only a standing choice can be paid, which keeps a second payment for the same cast out.
    if (c.stage != kChosenStage) {
        throw std::invalid_argument("Invalid cast phase");
    }
    vornValidateJourneyMelee(*s.party);
    if (!caster.canAct() || s.speeds[lane] <= 0 || (s.participants >> lane & 1u) == 0 || lane >= s.lanes.count ||
        s.lanes.lanes[lane] != c.roster) {
        throw std::invalid_argument("Cast actor reservation changed");
    }

    // 3. and 4. The price and the reservation.
    const std::int32_t level = caster.currentLevel();
    Impl::Casting::Reservation reservation;
    if (c.item) {
        // An item whose spell is of no use in a fight is merely marked: step 7 still spends a
        // charge, and step 13 sends the cast to the service without asking for a target.
        c.refusedInCombat = !vornItemUseSpell(c.item->id.get(), true).has_value();
    } else {
        const VornSpellCost cost = VornLearnedSpellRules::cost(spell, static_cast<std::uint32_t>(level));
        // A price is set for learned spells alone; an item is paid for with a charge in step 7.
        reservation.spCost = static_cast<std::int32_t>(cost.spellPoints);
        reservation.gemCost = static_cast<std::int32_t>(cost.gems);
    }
    reservation.lane = c.lane;
    reservation.roster = c.roster;
    reservation.slot = c.slot;
    reservation.spell = spell;
    // The amounts, participants and turn marks are recorded as they stand before the payment;
    // checkCastReservation derives the amounts after it from these and the price.
    reservation.gemsBefore = castGems(*s.party);
    reservation.spBefore = castSignedSp(caster);
    reservation.participants = s.participants;
    reservation.turnMarks = castTurnMarks(s);

    // 5. A monster spell: its shared roll, its targets and the first one's candidate.
    const std::uint32_t kind = VornLearnedSpellRules::target(spell);
    std::optional<VornSpellDamagePreparation> preparation;
    std::array<std::optional<Contact>, 12> targets{};
    std::optional<VornSpellDamageCandidate> candidate;
    std::uint32_t projectile = c.projectile;
    if (kind == kMonsterTargets) {
        preparation.emplace(spell, static_cast<std::uint32_t>(level));
        // Targets are listed only for a preparation that is ready. Otherwise the slots stay empty
        // and the spell is paid without a reserved monster.
        if (preparation->ready) {
            const std::optional<VornMonsterIdentity> preferred =
                s.selectedTarget ? std::optional<VornMonsterIdentity>(s.selectedTarget->identity) : std::nullopt;
            const VornSpellTargets listed =
                vornSpellTargets(*s.world, *s.camera, s.actors, preferred, VornLearnedSpellRules::range(spell));
            for (std::size_t i = 0; i < listed.size(); ++i) {
                if (listed[i]) {
                    // Gaps in the list keep their position, so a target's place in the array
                    // remains the place vornSpellTargets gave it.
                    targets[i] = Contact{*listed[i], listed[i]->index};
                }
            }
        }
        // A spell whose element is still to be drawn (the storm) has no
        // picture yet: the service sets it once the roll has settled the
        // element, so the payment must not ask for it with element 0.
        if (!preparation->rollDecidesElement || preparation->ready) {
            projectile = vornSpellProjectile(spell, preparation->element, c.item ? c.item->id.get() : 0u);
        }
        if (targets[0]) {
            const std::size_t index = targets[0]->index;
            // The index is bounded before use, and the identity is compared because a valid index
            // alone does not prove that the listed monster still stands there.
            const bool live = index < s.actors.size() && s.actors[index].identity == targets[0]->identity &&
                              VornCombat::Impl::castTargetLive(s.actors[index]);
            if (!live) {
                throw std::invalid_argument("Spell target changed");
            }
            const VornActor& actor = s.actors[index];
            // The last argument is the throwing lane, so for the volley the first candidate is
            // reckoned with lane 0.
            candidate.emplace(s.castCandidate(actor, spell, *preparation, 0));
            // The whole actor is copied, not referenced, because later steps compare the monster
            // with how it stood at this moment.
            reservation.target = actor;
        }
    }

    // 6. The guard the payment is prepared in.
    auto next = s.prepareCastGuard();
    try {
        const std::int64_t spAfter = std::int64_t{reservation.spBefore} - reservation.spCost;
        // The result must fit the roster's signed 16 bits: 5 points less a cost of 8 give a valid
        // -3, while -32765 less 8 would wrap and is rejected.
        if (spAfter < std::numeric_limits<std::int16_t>::min() || spAfter > std::numeric_limits<std::int16_t>::max()) {
            throw std::invalid_argument("Cast SP overflow");
        }
        // The supplied names function runs before the proofs below, so a change it brings about is
        // still caught while nothing has been paid.
        if (names) {
            next->admitLearnedSpellNames(names());
        }
        s.checkCast(ticket);
        s.probeFor(ticket);
        // Proved as unpaid, because the live party still has its full points and gems; the
        // deductions that follow go into the guard's copy.
        s.checkCastReservation(ticket, reservation, false);
        next->check();

        // 7. Pay into the guard.
        const auto spValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(spAfter));
        const auto gemsAfter = static_cast<std::uint32_t>(std::int64_t{reservation.gemsBefore} - reservation.gemCost);
        next->partyPreimage.characters.at(c.roster).currentSp = spValue;
        castStoreGems(next->partyPreimage.purse, gemsAfter);
        // The pack is edited as a copy and put back whole, so the guard does not hold a
        // half-changed pack if settle throws.
        VornItemPack pack = next->partyPreimage.characters.at(c.roster).miscellaneous;
        if (c.item) {
            const std::size_t slot = c.itemSlot;
            // The low six bits hold the charges and the upper two are kept: a state of 0xC3 has 3
            // charges and becomes 0xC2. With no charges left the count stays at 0.
            const std::uint8_t charges = pack.at(slot).state.get() & 0x3F;
            pack.at(slot).state = static_cast<std::uint8_t>((pack.at(slot).state.get() & 0xC0) |
                                                            ((charges == 0 ? 0 : charges - 1) & 0x3F));
            // The flag is true when the charge just spent was the last one; an item that already
            // had none passes false.
            VornAntidoteUse::settle(pack, slot, charges == 1);
            next->partyPreimage.characters.at(c.roster).miscellaneous = pack;
        }

        // 8. to 10. The reservation, the random source and the monster work.
        c.reservation = reservation;
        if (c.item && c.detached) {
            // An item cast with a detached world draws from the random state stored there, or from
            // a default state when none is stored. Other casts get a source made from the combat's
            // own, which is not advanced by the payment.
            const auto& stored = c.detached->session.gameplayRandom;
            c.random.emplace(stored.has_value() ? *stored : VornJourneyRandomState{});
        } else {
            c.random.emplace(s.random);
        }
        c.preparation = preparation;
        c.targets = targets;
        c.candidate = candidate;
        // Stays false for a monster spell whose roll is not ready yet and for spells without a
        // preparation, so this flag and not the paid flag tells whether the damage is settled.
        c.prepared = preparation.has_value() && preparation->ready;
        c.projectile = projectile;
        if (spell == kPoisonVolley) {
            c.volley = VornPartyVolley{};
            c.volley.laneCount = static_cast<std::uint32_t>(s.lanes.count);
            // Each lane of the fight gets one throw; lanes past the count stay at 0 and do not
            // show up in the dialogue's lane mask.
            for (std::size_t i = 0; i < s.lanes.count; ++i) {
                c.volley.pending[i] = 1;
            }
        }
        if (kind == kMonsterTargets) {
            // The rows come first because the search for the wall takes them as input.
            c.rayRows = vornPlayerRayRows(*s.world, *s.camera);
            c.wallRow = vornPlayerRayWall(*s.world, *s.camera, c.rayRows);
        } else {
            c.rayRows = 0;
            c.wallRow = 4;
        }
        if (reservation.target) {
            c.target = reservation.target->identity;
            c.targetActor = reservation.target;
            // The distance is counted along the two axes: a monster 3 cells across and 2 cells
            // down is 5 away.
            c.flightDistance = static_cast<std::uint32_t>(std::abs(reservation.target->x.get() - s.camera->x) +
                                                          std::abs(reservation.target->y.get() - s.camera->y));
        }

        // 11. The cast result's header.
        c.castResult = VornCombatCastResult{};
        // The header is written to a fresh result, so no effects of an earlier attempt show up in
        // it. noEffect keeps its default of true until a later step changes something.
        c.castResult.spell = spell;
        c.castResult.spBefore = reservation.spBefore;
        c.castResult.spAfter = static_cast<std::int32_t>(spAfter);
        // Set as the last statement of the block, so an exception finds the cast still unpaid.
        c.paid = true;
    } catch (const std::exception&) {
        // Takes back the partial preparation so that a retry starts without an old reservation,
        // random source or target list.
        c.reservation.reset();
        c.random.reset();
        c.preparation.reset();
        c.candidate.reset();
        c.targets = {};
        c.paid = false;
        // While the ticket, both guards and the state hold, the cast stays open at the chosen
        // spell with a message: one input clears it, and Cast then tries the payment again. If one
        // of them no longer holds, the exception goes on to respondCast, which fails the combat.
        if (ticketCurrent(ticket) && next->current() && c.guard && c.guard->current() && s.exact()) {
            c.guard->retainResources(*next);
            c.message = kRecoveryMessage;
            ++s.combatRevision;
            return s.adopt(s.observation(VornCombatStatus::Complete), VornCombatStatus::Complete);
        }
        throw;
    }

    // 12. Publish the payment into the combat.
    const std::int16_t spAfter = static_cast<std::int16_t>(c.castResult.spAfter);
    const auto spValue = static_cast<std::uint16_t>(spAfter);
    const std::uint32_t gemsAfter =
        static_cast<std::uint32_t>(std::int64_t{reservation.gemsBefore} - reservation.gemCost);
    // The combat's preimage and the live party receive the same amounts as the guard did in step
    // 7. They have to agree, since every step proves the party equal to the combat's copy.
    s.preimage.characters.at(c.roster).currentSp = spValue;
    s.party->roster.characters.at(c.roster).currentSp = spValue;
    castStoreGems(s.preimage.purse, gemsAfter);
    castStoreGems(*s.party, gemsAfter);
    if (c.item) {
        // The pack is taken from the guard and not worked out again, so the charge is spent once
        // and the three copies match.
        const VornItemPack& pack = next->partyPreimage.characters.at(c.roster).miscellaneous;
        s.preimage.characters.at(c.roster).miscellaneous = pack;
        s.party->roster.characters.at(c.roster).miscellaneous = pack;
    }

    // 13. The next stage.
    if (c.refusedInCombat || (kind != kMemberTarget && kind != kItemTarget && kind != kElementTarget)) {
        // Nothing is left to ask: pending CastSettlement hands the cast to the service, and
        // respondCast refuses input until it is settled.
        c.stage = kServiceStage;
        s.pending = Impl::CastSettlement;
    } else {
        // These spells are already paid and wait for the player's choice, so no pending work is
        // set. Item spells start with the choice of a member as well.
        c.stage = kind == kElementTarget ? kElementStage : kMemberStage;
        s.pending = Impl::None;
    }

    // 14. Publication and the stored result.
    s.published();
    next->adoptJourneyCoordination();
    c.guard = std::move(next);
    // Started, not Complete: the price is paid but the effect is still to come, either from the
    // service or after a choice.
    VornCombatResult result = s.observation(VornCombatStatus::Started);
    result.operation = static_cast<std::uint32_t>(VornCombatOperation::Cast);
    result.actingMember = static_cast<std::uint8_t>(c.roster);
    result.actingMemberPresent = 1;
    result.participant = static_cast<std::int32_t>(c.lane);
    if (reservation.target) {
        result.target = reservation.target->identity;
        result.targetIdentity = reservation.target->identity;
        result.targetHpBefore = static_cast<std::int32_t>(reservation.target->hp.get());
        // Both values are equal because the payment deals no damage yet.
        result.targetHpAfter = result.targetHpBefore;
    }
    c.result = s.adopt(result, VornCombatStatus::Started);
    return c.result;
}

VornSpellDamageCandidate VornCombat::Impl::castCandidate(const VornActor& actor, std::uint8_t spell,
                                                         const VornSpellDamagePreparation& roll,
                                                         std::size_t shooter) const {
    // An actor without a record makes value() throw; payCast avoids this by testing castTargetLive
    // first.
    const VornMonsterRecord& record = actor.record.value();
    const bool firstSide = camera->map.side == VornSide::Hollin;
    const auto monsterNumber = static_cast<std::uint32_t>(actor.monsterId.get());
    // Each throw of the volley uses the throwing member's own character and lane inputs, so the
    // candidate differs from lane to lane and the shared roll is not used.
    if (spell == kPoisonVolley) {
        return VornSpellDamageCandidate(character(shooter), laneInputs.at(shooter), record, monsterNumber,
                                        context.year.get(), static_cast<std::uint32_t>(context.difficulty.get()),
                                        actor.condition.get(), firstSide, context);
    }
    // Other spells are reckoned from the caster's level, the shared roll and the monster's
    // resistances. The caster is found through the open casting, so one must exist, and a pointer
    // to the roll is passed on.
    const VornCharacter& caster = party->roster.characters.at(casting->roster);
    return VornSpellDamageCandidate(
        caster.levelPermanent.get(), caster.levelTemporary.get(), castElementResistance(record, roll.element),
        monsterNumber, spell, record.bytes[VornMonsterRecord::kResistancesOffset + 6], actor.condition.get(),
        record.bytes[VornMonsterRecord::kMonsterKindOffset], &roll, static_cast<std::int32_t>(actor.hp.get()),
        firstSide);
}

// ---- the emergency escape ----

VornCombatResult VornCombat::vaDovezi(const Ticket& ticket) {
    Impl& s = *impl_;
    // A stale ticket is answered before anything else is looked at, and unlike the cast calls
    // there is no response to spend.
    if (!ticketCurrent(ticket)) {
        return castStatus(s, VornCombatStatus::Stale);
    }
    // Leaving is possible in a member's turn alone, with no cast open and no round consequences
    // under way; otherwise the fight goes on unchanged.
    if (s.busy || s.phase != Impl::MemberTurn || s.casting || s.consequences) {
        return castStatus(s, VornCombatStatus::Refused);
    }
    if (!s.boundary->quiet() || !s.exact()) {
        return fail(ticket, VornCombatFailure::StateChanged);
    }
    {
        // The inner block ends the CombatBusy object's life before finishDisengagement is called.
        CombatBusy busy(s);
        try {
            s.capacity();
            s.probeFor(ticket);
            // Every gem goes, also when the party has none.
            castStoreGems(s.preimage.purse, 0);
            // The combat's preimage was written just before. Without a purse that first store
            // throws, and the live party is left as it was.
            castStoreGems(*s.party, 0);
            castStoreGems(s.guard->partyPreimage.purse, 0);
        } catch (const std::exception&) {
            s.busy = false;
            return fail(ticket, VornCombatFailure::StateChanged);
        }
        // The round is abandoned, so the monster movement and the minute it still owed are dropped
        // and not carried into the disengagement.
        s.roundMovementOwed = false;
        s.roundMinuteOwed = false;
        s.phase = Impl::Disengaging;
        s.pending = Impl::Disengagement;
        s.exitCause = 3;
        s.participant = -1;
        s.published();
        s.adopt(s.observation(VornCombatStatus::Complete), VornCombatStatus::Complete);
    }
    // A new ticket is needed here, because the published step has made the caller's ticket stale.
    return finishDisengagement(this->ticket());
}

}  // namespace kestrin
