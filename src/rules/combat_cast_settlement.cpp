// A paid cast in a fight from its settlement to its completion: member
// spells heal, cure or revive, party spells change the gameplay context,
// information spells build their screen, item spells change a member's item,
// Time Distortion and an item's Town Portal move the party, Moon Ray heals
// member by member after its damage, and a targeted spell answered without a
// target is refunded. Also the casts from an item's power and their item
// choice.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "model/character_rules.h"
#include "model/inventory.h"
#include "rules/combat_impl.h"
#include "rules/item_prices.h"
#include "rules/treasure_staging.h"

namespace kestrin {

namespace {

using Casting = VornCombat::Impl::Casting;

// Limit on the draws of one settleCast call. The draw object is built anew on each call, so a cast
// that takes several passes starts each pass with the full 64.
constexpr std::uint32_t kSettlementDrawBudget = 64;
// Target kinds as VornLearnedSpellRules::target returns them. Any other kind counts as untargeted
// and settles without a target, while these three are refunded when none was given.
constexpr std::uint32_t kSettlementMemberTarget = 1;
constexpr std::uint32_t kSettlementElementTarget = 2;
constexpr std::uint32_t kSettlementItemTarget = 6;
constexpr std::uint8_t kAwaken = 1;
constexpr std::uint8_t kDetectMonsters = 15;
constexpr std::uint8_t kIdentifyMonster = 34;
constexpr std::uint8_t kLight = 42;
constexpr std::uint8_t kMoonRay = 48;
constexpr std::uint8_t kPowerCure = 52;
constexpr std::uint8_t kProtection = 55;
constexpr std::uint8_t kTimeDistortion = 70;
constexpr std::uint8_t kTownPortal = 71;

// Stages of a paid cast: 4 asks for another settlement pass, 10 waits for the member's item to be
// chosen, and 8 is settled, the one stage finishCast accepts.
constexpr std::uint32_t kSettlementServiceStage = 4;
constexpr std::uint32_t kSettlementSettledStage = 8;
constexpr std::uint32_t kSettlementItemStage = 10;
constexpr std::size_t kPacks = 4;

// The FM effect a settled spell plays (0: none), and whether it goes to the
// flow as a cue instead of the player.
struct CastSound {
    std::uint32_t effect = 0;
    bool cue = false;
};

// Spells not listed get effect 0, which the caller does not play. Protection, Time Distortion and
// Town Portal are among them because settleCast emits their sounds itself.
CastSound castSound(std::uint8_t spell) {
    switch (spell) {
    case kAwaken: return {30, true};
    case 3: case 7: case 8: case 9: case 10: case 26: case 30: case 31: case 49: case 56: case 58: case 59: case 64:
        return {30, false};
    case 4: case 6: case 12: case 13: case 16: case 41: case 53: case 67: case 68: case 74: return {20, false};
    case kLight: return {39, false};
    default: return {};
    }
}

// The pack of a category, const or not with the character.
template <typename Character>
auto& castPack(Character& character, VornInventoryCategory category) {
    switch (category) {
    case VornInventoryCategory::Weapons: return character.weapons;
    case VornInventoryCategory::Armor: return character.armor;
    case VornInventoryCategory::Accessories: return character.accessories;
    // Everything that is not one of the three named packs lands here, so a caller working from a
    // number has to limit it first, as respondItemChoice does.
    default: return character.miscellaneous;
    }
}

// The stored HP is read as a signed 16-bit number, so a stored 65531 comes out as -5 and members
// below zero compare correctly.
std::int32_t castHp(const VornCharacter& character) { return static_cast<std::int16_t>(character.currentHp.get()); }

// Adds the record of one effect on a character to the cast result (a
// seventh is the array's range error) and clears the no-effect flag when the
// effect changes anything.
void castRecordEffect(VornCombatCastResult& result, const VornCharacter& before, const VornSpellEffect& effect) {
    // The character passed as before must not have had the effect applied yet. Otherwise the
    // before and after values are equal and a real change is reported as no effect.
    VornCombatCastResult::Effect& record = result.effects.at(result.effectCount);
    record.roster = effect.owner;
    record.hpBefore = castHp(before);
    record.hpAfter = effect.hp;
    record.conditionsBefore = before.conditions.plain();
    record.conditionsAfter = effect.conditions;
    record.sparkle = effect.hpWithinMaximum;
    ++result.effectCount;
    // Endurance and temporary age count only when the effect carries them. The flag is cleared but
    // never set here, so a single changing effect among several is enough to clear it.
    const bool unchanged = record.hpBefore == record.hpAfter && record.conditionsBefore == record.conditionsAfter &&
                           (!effect.endurance || *effect.endurance == before.endurancePermanent.get()) &&
                           (!effect.ageTemporary || *effect.ageTemporary == before.ageTemporary.get());
    if (!unchanged) {
        result.noEffect = false;
    }
}

// An item cast's refund is added to what was paid back, saturating at the
// widths of spell points and gems; the refund itself is kept whole.
std::int32_t castRefundSp(std::int32_t before, std::uint32_t refund) {
    // Summed in 64 bits so that the limit sees the true total: 32760 plus 10 gives 32767, not a
    // wrapped negative number. A negative start is kept, so -5 plus 10 gives 5.
    const std::int64_t sum = std::int64_t{before} + refund;
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int16_t>::max()));
}

// The clamp works on the 64-bit sum: 4294967290 plus 10 yields 4294967295 instead of wrapping
// round to 4.
std::uint32_t castSaturatingAdd(std::uint32_t before, std::uint64_t add) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{before} + add, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// The roster is a parameter so that settleCast can work out the speeds from the staged characters
// before the live ones change. Entries past the lane count stay 0.
std::array<std::int32_t, VornCombat::Impl::kLanes> VornCombat::Impl::speedsFor(
    const std::array<VornCharacter, VornRoster::kSize>& roster) const {
    const VornCharacterRulesContext rules{static_cast<std::int32_t>(context.year.get()), 0};
    std::array<std::int32_t, kLanes> result{};
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        result[lane] = VornCharacterRules::effectivePhysical(
            roster.at(lanes.lanes[lane]), laneInputs.at(lane), VornCharacterRules::PhysicalAttribute::Speed, rules);
    }
    return result;
}

VornCombatResult VornCombat::beginItemCast(CastResponse& response, std::uint64_t slot, const VornItem& item,
                                           const VornSpellTravel& travel, std::unique_ptr<VornWorld> world,
                                           VornEventFile events, const VornGameFlags& flags) {
    // Checks ticket, actor and item, opens the cast through beginCast, attaches the item's data to
    // it and confirms it at once, so an item cast has no separate confirmation by the player.
    Impl& s = *impl_;
    if (!ticketCurrent(response.ticket)) {
        return s.observation(VornCombatStatus::Refused);
    }
    const auto lane = static_cast<std::size_t>(s.participant);
    // The order of these tests matters: a participant of -1 would turn into a huge lane, and the
    // slot must be below 9 before it indexes the pack. The comparison refuses an item that no
    // longer matches what the slot holds.
    if (s.participant < 0 || lane >= s.lanes.count || slot >= 9 ||
        !vornSameItem(item, s.character(lane).miscellaneous[slot])) {
        return s.observation(VornCombatStatus::Refused);
    }
    const VornCharacter& actor = s.character(lane);
    const bool outsideMapZero = vornDosMapZero(*s.party, *s.camera) == 0;
    if (vornItemUseAdmission(VornInventoryCategory::Miscellaneous, item, outsideMapZero, actor.canAct()) != 0 ||
        !vornItemUseSpell(item.id.get(), false)) {
        return s.observation(VornCombatStatus::Refused);
    }
    // When beginCast leaves no open cast there is nothing to attach the item to, and its own
    // answer is passed on.
    const VornCombatResult begun = beginCast(response, {}, true);
    if (!s.casting) {
        return begun;
    }
    Impl::Casting& c = *s.casting;
    // The item data must be in place before respondCast runs. A set c.item is what later selects
    // the prepared travel, the extra refund and the movement step at completion.
    c.item = item;
    c.itemSlot = slot;
    c.travel = travel;
    c.detached = std::move(world);
    c.itemEvents = std::move(events);
    c.itemFlags = flags.flags.plain();
    // A ticket is taken afresh after beginCast rather than reusing the one that came with the
    // response.
    CastResponse confirm{ticket(), false};
    return respondCast(confirm, VornCombatCastInput::Cast, 0, {});
}

// Stage 10: the item an item spell works on, or none.
VornCombatResult VornCombat::respondItemChoice(const Ticket& ticket, VornCombatCastInput input,
                                               std::uint32_t argument) {
    // Answers the wait that settleCast enters at stage 10. Either valid answer sends the cast back
    // to stage 4, and the next settlement pass gets beyond the wait because chosenItem or noItem
    // is now set. A refused answer leaves the stage as it is, so the choice can be made again.
    Impl& s = *impl_;
    Impl::Casting& c = *s.casting;
    if (!c.settlementTarget || !c.reservation || !c.paid) {
        throw std::invalid_argument("Missing item spell member");
    }
    const auto started = [&] {
        c.stage = kSettlementServiceStage;
        s.pending = Impl::CastSettlement;
        ++s.combatRevision;
        c.result = s.adopt(c.result, VornCombatStatus::Started);
        return c.result;
    };
    // Declining leaves itemSpell empty, so the next pass makes no item draws and changes no item.
    // It is not a refund: the cast still has its target member and the cost stays paid.
    if (input == VornCombatCastInput::Decline) {
        c.noItem = true;
        return started();
    }
    // The argument packs four packs of nine slots into 0 to 35. For example 22 is pack 22 / 9 = 2
    // and slot 22 % 9 = 4, and 35 is the last slot of pack 3.
    if (input != VornCombatCastInput::ChooseItem || argument > 35) {
        return s.observation(VornCombatStatus::Refused);
    }
    const auto pack = static_cast<VornInventoryCategory>(argument / 9);
    const std::size_t slot = argument % 9;
    const VornCharacter& member = s.party->party.member(s.party->roster, *c.settlementTarget);
    const VornItem& item = castPack(member, pack)[slot];
    // An empty slot is told by material 0 in the miscellaneous pack and by id 0 in the other
    // three.
    const bool held = pack == VornInventoryCategory::Miscellaneous ? item.material != 0 : item.id != 0;
    if (!held) {
        return s.observation(VornCombatStatus::Refused);
    }
    c.itemPack = pack;
    c.itemPackSlot = slot;
    c.chosenItem = item;
    const VornCharacter& caster = s.party->roster.characters.at(c.roster);
    // The item spell works with the level of the caster, not of the member who owns the item. The
    // item in the pack stays untouched until settleCast writes the outcome back.
    c.itemSpell.emplace(static_cast<VornLearnedSpell>(c.reservation->spell),
                        static_cast<std::uint32_t>(caster.currentLevel()), pack, item);
    static_cast<void>(ticket);
    return started();
}

VornCombatResult VornCombat::settleCast(const Ticket& ticket, std::optional<std::uint32_t> target) {
    // Runs once per pass and may be needed many times: an item choice, an item spell's draws,
    // Power Cure and Moon Ray each return Started until they are done, with their progress kept in
    // the Casting. The last pass stages every change on a new guard, checks once more and only
    // then writes the live state.
    Impl& s = *impl_;
    try {
        // 1. The paid reservation still holds.
        s.checkCast(ticket);
        Impl::Casting& c = *s.casting;
        if (!c.reservation || !c.paid) {
            throw std::invalid_argument("Missing paid cast reservation");
        }
        // Taken by value, so the probe at each draw and the check before publication test against
        // what was reserved when this pass began.
        const Impl::Casting::Reservation reservation = *c.reservation;
        s.checkCastReservation(ticket, reservation, true);
        c.settlementTarget = target;
        const auto spell = static_cast<std::uint8_t>(reservation.spell);
        const std::uint32_t kind = VornLearnedSpellRules::target(spell);
        const VornCharacter& caster = s.party->roster.characters.at(reservation.roster);
        const auto level = static_cast<std::uint32_t>(caster.currentLevel());
        const std::uint32_t year = s.context.year.get();
        // Ends a pass that is not the last one: the revision moves on and the status stays
        // Started.
        const auto progress = [&] {
            ++s.combatRevision;
            c.result = s.adopt(c.result, VornCombatStatus::Started);
            return c.result;
        };

        // 2. The member a targeted spell names.
        std::optional<std::uint8_t> targetRoster;
        // An element target is not a party index and must not be looked up among the members.
        if (target && kind != kSettlementElementTarget) {
            targetRoster = s.party->party.members.at(*target);
            // The member must be inside the lanes and have a bit in participants. With
            // participants 0b0101, target 2 passes and target 1 throws, as does any target for an
            // untargeted spell.
            if ((kind != kSettlementMemberTarget && kind != kSettlementItemTarget) || *target >= s.lanes.count ||
                (reservation.participants >> *target & 1u) == 0) {
                throw std::invalid_argument("Cast recovery target changed");
            }
            // Nothing was chosen or declined yet, so the cast parks here. Pending is None because
            // the next move belongs to the player, through respondItemChoice.
            if (kind == kSettlementItemTarget && !c.chosenItem && !c.noItem) {
                c.itemSpellMember = *target;
                c.stage = kSettlementItemStage;
                s.pending = Impl::None;
                return progress();
            }
        }

        // 3. The draws of the settlement, probed like every draw of a fight.
        VornConsequenceDraw draw;
        // Draws advance the cast's own generator, which lasts from pass to pass. The fight's
        // generator catches up only in publishCastRandom.
        draw.random = &*c.random;
        draw.budget = kSettlementDrawBudget;
        // A probe that throws in the middle of a draw ends in the handler at the bottom, before
        // anything of step 16 is written.
        draw.onDraw = [&s, &ticket, &reservation] {
            s.probeFor(ticket);
            s.checkCastReservation(ticket, reservation, true);
        };
        draw.fmEffect = s.playEffect;
        draw.weaponEffect = s.selectWeaponSound;
        draw.missEffect = s.missSound;
        draw.weaponQuery = s.weaponQuery;

        // 4. An item spell draws first.
        if (c.itemSpell && !c.itemSpell->service(draw)) {
            return progress();
        }

        // 5. The cast result's header.
        c.castResult.spell = spell;
        // These are the values of a paid cast. The refund in step 12 replaces spAfter.
        c.castResult.spBefore = reservation.spBefore;
        c.castResult.spAfter = reservation.spBefore - reservation.spCost;

        // 6. The effect.
        VornSpellPreparation prepared;
        // Power Cure returns nothing while it still has work to do, and powerCureAnnounced lives
        // in the Casting so that it survives between passes. Stage and pending are set again so
        // that another settlement follows.
        if (spell == kPowerCure && target) {
            std::optional<VornSpellPreparation> cured = VornLearnedSpellRules::preparePowerCure(
                *s.party, *target, year, level, draw, &c.powerCureAnnounced);
            if (!cured) {
                c.stage = kSettlementServiceStage;
                s.pending = Impl::CastSettlement;
                return progress();
            }
            prepared = std::move(*cured);
        } else if (kind != kSettlementItemTarget && !c.refusedInCombat) {
            const bool black = spell == kLight && s.world->sceneIsBlack(*s.party, *s.camera);
            // For an element spell the target is withheld here, since this parameter means a
            // member. The element goes to applyPartyEffect in step 12 instead.
            const std::optional<std::uint64_t> member =
                kind == kSettlementElementTarget ? std::nullopt : std::optional<std::uint64_t>(target);
            prepared = VornLearnedSpellRules::prepareEffect(spell, *s.party, member, year,
                                                            static_cast<std::uint8_t>(reservation.roster), black);
        }

        // 7. Moon Ray heals member by member, one sparkle after another.
        if (spell == kMoonRay && c.moonRay.memberIndex < s.party->party.members.size()) {
            // Feedback is still showing, so the next member waits. The revision is left alone
            // because nothing in the fight has changed.
            if (s.world->presentation.feedbackActive()) {
                c.result = s.adopt(c.result, VornCombatStatus::Started);
                return c.result;
            }
            if (!c.moonRay.serviceMember(draw, *s.party, year)) {
                return progress();
            }
            const std::vector<VornSpellEffect> healed = c.moonRay.prepared.effects;
            // This member gets no healing, so there is no guard to build and the next pass goes
            // on.
            if (healed.empty()) {
                return progress();
            }
            // The healing goes into three copies: the new guard's, the live party and the fight's
            // preimage. They have to agree, because the new guard replaces the cast's guard below.
            auto next = s.prepareCastGuard();
            next->session.gameplayRandom = c.random->continuation();
            for (const VornSpellEffect& effect : healed) {
                effect.apply(next->partyPreimage.characters.at(effect.owner));
            }
            // Last check before the live party is healed. A throw up to this point leaves the
            // members as they were.
            s.probeFor(ticket);
            s.checkCastReservation(ticket, reservation, true);
            for (const VornSpellEffect& effect : healed) {
                // Recorded before it is applied, while the roster still holds the old HP and
                // conditions.
                castRecordEffect(c.castResult, s.party->roster.characters.at(effect.owner), effect);
                effect.apply(s.party->roster.characters.at(effect.owner));
                effect.apply(s.preimage.characters.at(effect.owner));
                if (effect.hpWithinMaximum && effect.owner < VornRoster::kSize) {
                    s.world->presentation.spellFrame(effect.owner, 0);
                }
            }
            s.publishCastRandom();
            s.published();
            next->adoptJourneyCoordination();
            c.guard = std::move(next);
            c.result = s.adopt(c.result, VornCombatStatus::Started);
            return c.result;
        }

        // 8. The settlement's guard.
        auto next = s.prepareCastGuard();
        next->session.gameplayRandom = c.random->continuation();

        // 9. Travel.
        bool travelRefused = false;
        std::optional<VornCamera> destination;
        // An item's Town Portal does not work out its travel here; it uses the answer handed to
        // beginItemCast. A refusal there makes the cast fail in step 11.
        if (c.item && spell == kTownPortal && c.travel) {
            travelRefused = c.travel->refused;
            destination = c.travel->destination;
            if (destination) {
                next->cameraPreimage = *destination;
            }
            if (c.detached) {
                // The detached world was copied from the live staging at this revision.
                s.staging().check(c.detached->stagingSourceRevision);
                // The new guard is told of the destination map and its flags now, because
                // publishCastWorld will make them live in step 16.
                next->prepareSpellMapPublication(*c.detached);
                next->flagsPreimage = c.itemFlags;
            }
        } else if (spell == kTimeDistortion) {
            VornSpellTravel travel;
            {
                // The travel rules run with the new guard's providers in force. The inner braces
                // end that scope before the guard is checked.
                VornRestoreGuard::Providers scope(*next, *s.world);
                travel = VornLearnedSpellRules::travel(*s.world, *s.camera, spell, 0, nullptr,
                                                       s.party->hollinCompleted.get() != 0);
            }
            next->check();
            // An unsupported destination is an error that fails the operation, whereas a refused
            // one below is an ordinary failed cast.
            if (travel.unsupported) {
                throw std::invalid_argument("Combat Time Distortion destination is not open");
            }
            travelRefused = travel.refused;
            if (travel.destination) {
                destination = travel.destination;
                next->cameraPreimage = *destination;
            }
        }

        // 10. Information.
        std::optional<VornSpellInformation> information;
        if (!c.refusedInCombat && (spell == kDetectMonsters || spell == kIdentifyMonster)) {
            // The three contacts are copied by identity, and an empty contact stays empty in its
            // place.
            std::array<std::optional<VornMonsterIdentity>, 3> contacts{};
            for (std::size_t i = 0; i < contacts.size(); ++i) {
                if (s.contacts[i]) {
                    contacts[i] = s.contacts[i]->identity;
                }
            }
            information = VornLearnedSpellRules::information(spell, *s.camera, s.actors, contacts);
        }

        // 11. Failure, and the item an item spell made.
        bool failed = c.refusedInCombat || prepared.noEffect || travelRefused;
        // A failed Identify Monster drops its information, so neither the screen nor the sound of
        // step 15 follows.
        if (!failed && information && spell == kIdentifyMonster && information->failed) {
            failed = true;
            information.reset();
        } else if (!failed && c.itemSpell) {
            failed = c.itemSpell->failed;
        }
        std::optional<std::uint32_t> goldAfter;
        // The outcome is written to the new guard's copy of the member, at the pack and slot
        // remembered from the choice.
        if (!failed && c.itemSpell && targetRoster) {
            VornCharacter& member = next->partyPreimage.characters.at(*targetRoster);
            VornItemPack& pack = castPack(member, c.itemPack);
            pack.at(c.itemPackSlot) = c.itemSpell->item;
            // When the spell yields gold the pack is compacted, which can move items between
            // slots. That is why step 16 copies the whole pack and not just one slot.
            if (c.itemSpell->gold > 0) {
                vornCompactItems(pack);
            }
            if (!next->partyPreimage.purse) {
                throw std::invalid_argument("Cast payer/spell reservation changed");
            }
            // The party's gold saturates rather than wrapping.
            goldAfter = castSaturatingAdd(next->partyPreimage.purse->gold.get(),
                                          static_cast<std::uint64_t>(std::max(c.itemSpell->gold, 0)));
            // A set goldAfter also tells step 16 that an item changed. It is set even when the
            // spell yields no gold, and then equals the gold already held.
            next->partyPreimage.purse->gold = *goldAfter;
            c.castResult.noEffect = false;
        }
        c.castResult.failed = failed;

        // 12. Effects, or the refund of a targeted spell settled without one.
        const bool targeted = kind == kSettlementMemberTarget || kind == kSettlementElementTarget || kind == kSettlementItemTarget;
        std::optional<std::int32_t> refundSp;
        std::optional<std::uint32_t> refundGems;
        std::optional<VornGameplayContext> contextAfter;
        // Steps 12 and 16 use this same condition, so effects and food are published only if they
        // were staged.
        if (target || !targeted) {
            for (const VornSpellEffect& effect : prepared.effects) {
                castRecordEffect(c.castResult, s.party->roster.characters.at(effect.owner), effect);
                effect.apply(next->partyPreimage.characters.at(effect.owner));
            }
            // A spell that failed on a member without producing an effect still gets a record for
            // that member, with equal values on both sides, such as HP 12 before and 12 after.
            if (failed && targetRoster && prepared.effects.empty()) {
                const VornCharacter& member = s.party->roster.characters.at(*targetRoster);
                VornSpellEffect unchanged;
                unchanged.owner = *targetRoster;
                unchanged.hp = static_cast<std::int16_t>(castHp(member));
                unchanged.conditions = member.conditions.plain();
                castRecordEffect(c.castResult, member, unchanged);
            }
            if (prepared.food) {
                next->partyPreimage.food = *prepared.food;
                if (*prepared.food != s.party->food.get()) {
                    c.castResult.noEffect = false;
                }
            }
            if (!c.refusedInCombat && next->partyPreimage.context) {
                // The spell works on a copy, so the comparison can tell whether it changed
                // anything. A context left equal does not clear the no-effect flag.
                VornGameplayContext context = *next->partyPreimage.context;
                const std::optional<std::uint32_t> element =
                    kind == kSettlementElementTarget ? target : std::optional<std::uint32_t>();
                VornLearnedSpellRules::applyPartyEffect(spell, context, level, element);
                if (!(context == *next->partyPreimage.context)) {
                    c.castResult.noEffect = false;
                }
                next->partyPreimage.context = context;
                contextAfter = context;
            }
        } else {
            // The refund goes back to the amounts held before payment instead of adding the cost
            // again. With 20 points before and a cost of 5 the caster returns to 20; an item cast
            // whose cancellation refund is 8 ends at 28.
            std::int32_t sp = reservation.spBefore;
            std::uint32_t gems = reservation.gemsBefore;
            if (c.item) {
                const std::optional<VornSpellCost> refund = vornItemCancellationRefund(spell, level);
                if (refund) {
                    sp = castRefundSp(sp, refund->spellPoints);
                    gems = castSaturatingAdd(gems, refund->gems);
                }
            }
            refundSp = sp;
            refundGems = gems;
            // The value passes through the signed 16-bit type so that a negative amount keeps its
            // bit pattern: -3 is stored as 65533.
            next->partyPreimage.characters.at(reservation.roster).currentSp =
                static_cast<std::uint16_t>(static_cast<std::int16_t>(sp));
            if (!next->partyPreimage.purse) {
                throw std::invalid_argument("Cast payer/spell reservation changed");
            }
            next->partyPreimage.purse->gems = gems;
            c.castResult.refunded = true;
            c.castResult.spAfter = sp;
        }

        // 13. The lanes' speeds after the effects.
        const std::array<std::int32_t, Impl::kLanes> speeds = s.speedsFor(next->partyPreimage.characters);

        // 14. The reservation holds and the target is still the member it was.
        s.probeFor(ticket);
        s.checkCastReservation(ticket, reservation, true);
        // The same party position must still hold the same roster entry: if target 2 was roster 7
        // at the start of the pass, it has to be 7 now, or the effects would reach someone else.
        if (c.settlementTarget != target ||
            (kind != kSettlementElementTarget && target && s.party->party.members.at(*target) != *targetRoster)) {
            throw std::invalid_argument("Cast recovery reservation changed");
        }

        // 15. Sound.
        const bool refunded = c.castResult.refunded;
        // Tested first because a cast refused in combat also counts as failed, and would otherwise
        // stay silent.
        if (c.refusedInCombat) {
            vornEmitFmEffect(s.playEffect, 21);
        } else if (spell == kProtection && !refunded && !failed) {
            vornEmitFmEffect(s.playEffect, 20);
        } else if (!failed && !refunded) {
            const CastSound sound = castSound(spell);
            if (sound.effect != 0) {
                vornEmitFmEffect(sound.cue ? s.handEffect : s.playEffect, sound.effect);
            }
        }
        if (information) {
            vornEmitFmEffect(s.handEffect, 20);
        }
        // Town Portal sounds before the world is exchanged, while Time Distortion plays the same
        // effect in step 16 after the camera has moved.
        if (spell == kTownPortal && destination && !failed) {
            vornEmitFmEffect(s.playEffect, 51);
        }

        // 16. Publication.
        if (refundSp) {
            // What step 12 and step 11 staged on the new guard is now repeated in the fight's
            // preimage and the live party. A value added to one of the three has to be added to
            // the others.
            const auto sp = static_cast<std::uint16_t>(static_cast<std::int16_t>(*refundSp));
            s.preimage.characters.at(reservation.roster).currentSp = sp;
            s.party->roster.characters.at(reservation.roster).currentSp = sp;
            s.preimage.purse->gems = *refundGems;
            s.party->purse->gems = *refundGems;
        }
        if (contextAfter) {
            // The fight keeps its own context besides the party's; speedsFor takes the year from
            // it.
            s.context = *contextAfter;
            s.preimage.context = *contextAfter;
            s.party->gameplayContext = *contextAfter;
        }
        if (prepared.food && (target || !targeted)) {
            s.preimage.food = *prepared.food;
            s.party->food = *prepared.food;
        }
        if (target || !targeted) {
            for (const VornSpellEffect& effect : prepared.effects) {
                effect.apply(s.party->roster.characters.at(effect.owner));
                effect.apply(s.preimage.characters.at(effect.owner));
            }
        }
        if (goldAfter && targetRoster) {
            const VornItemPack& pack = castPack(next->partyPreimage.characters.at(*targetRoster), c.itemPack);
            castPack(s.preimage.characters.at(*targetRoster), c.itemPack) = pack;
            castPack(s.party->roster.characters.at(*targetRoster), c.itemPack) = pack;
            s.preimage.purse->gold = *goldAfter;
            s.party->purse->gold = *goldAfter;
        }
        // This must come before the camera moves, since publishCastWorld files the present actors
        // under the map the camera still shows.
        if (c.detached && !failed) {
            s.publishCastWorld(*next);
        }
        if (destination && !failed) {
            s.cameraCopy = *destination;
            *s.camera = *destination;
            s.stepped = true;
            s.relocationPublished = true;
            c.castResult.noEffect = false;
            if (spell == kTimeDistortion) {
                vornEmitFmEffect(s.playEffect, 51);
            }
        }
        // The view is also redrawn without travel when the prepared effect says the scene was lit.
        if ((destination && !failed) || prepared.sceneWasLit) {
            s.stepped = true;
            s.world->presentation.refreshRequested = true;
            s.world->presentation.refreshing = false;
        }
        s.publishCastRandom();
        s.speeds = speeds;
        s.storeCastReturn();
        // Stage 8 opens the way for finishCast. Complete here means that the effects are settled;
        // the work slot is still held and the fight's phase is not yet restored.
        c.stage = kSettlementSettledStage;
        c.information = information;
        if (c.refusedInCombat) {
            c.message = "engaged";
        }
        s.published();
        next->adoptJourneyCoordination();
        c.guard = std::move(next);
        c.result = s.adopt(c.result, VornCombatStatus::Complete);
        return c.result;
    } catch (const std::exception&) {
        // No standard exception leaves settleCast. It becomes a failure result, with busy cleared
        // first so that the fight is not left marked as occupied.
        s.busy = false;
        return fail(ticket, combatFailureKind(s));
    }
}

void VornCombat::Impl::publishCastRandom() {
    // Brings the fight's generator, the session's continuation and the fight's copy of it to where
    // the cast's draws ended. It needs an open casting and runs after each Moon Ray healing and at
    // the final settlement.
    random = *casting->random;
    const VornJourneyRandomState continuation = random.continuation();
    world->session.gameplayRandom = continuation;
    randomCopy = continuation;
}

// An item's Town Portal to the other side: the destination world becomes the
// live one, with its actors, killed monsters, game flags and events.
void VornCombat::Impl::publishCastWorld(VornRestoreGuard& next) {
    // Needs a detached world and a travel destination in the casting, and a camera still on the
    // old map.
    Casting& c = *casting;
    VornWorld& detached = *c.detached;
    const VornMapIdentity destination = c.travel->destination->map;
    // The present actors are stored under the old map before the new ones replace them. The
    // destination's stored entry is then erased, because its actors are now the live ones; a
    // destination without regional actors starts with an empty list.
    otherActors[camera->map] = actors;
    actors = detached.session.hasRegionalActors(destination) ? detached.session.regionalActors(destination)
                                                             : std::vector<VornActor>{};
    otherActors.erase(destination);
    killedMonsters = detached.session.accountedMonsters;
    // The fight's own guard gets the same map, camera and flags that step 9 gave the new one, so
    // both describe the world about to go live.
    guard->prepareSpellMapPublication(detached);
    guard->cameraPreimage = *c.travel->destination;
    guard->flagsPreimage = c.itemFlags;
    for (std::size_t i = 0; i < c.itemFlags.size(); ++i) {
        flags->flags[i] = c.itemFlags[i];
    }
    flagsCopy = c.itemFlags;
    // Handed over only after the actors, the killed monsters and the guard have taken what they
    // need from the detached world.
    world->publishTransition(detached);
    events = c.itemEvents;
    // Movement and the minute still owed by the round are dropped with the change of map.
    roundMovementOwed = false;
    roundMinuteOwed = false;
    static_cast<void>(next);
}

VornCombatResult VornCombat::finishCast(const Ticket& ticket) {
    Impl& s = *impl_;
    // An outdated ticket is answered with Stale; a current one is refused while the fight is busy
    // or the cast has not reached stage 8.
    if (!ticketCurrent(ticket)) {
        return s.observation(VornCombatStatus::Stale);
    }
    if (s.busy || !s.casting || s.casting->stage != kSettlementSettledStage) {
        return s.observation(VornCombatStatus::Refused);
    }
    CombatBusy busy(s);
    try {
        return s.completeCast(ticket);
    } catch (const std::exception&) {
        s.busy = false;
        return fail(ticket, VornCombatFailure::StateChanged);
    }
}

VornCombatResult VornCombat::Impl::completeCast(const Ticket& ticket) {
    checkCast(ticket);
    capacity();
    // Lease and result are copied out first, because both branches destroy the casting before they
    // are used.
    const std::uint64_t lease = casting->lease;
    VornCombatResult stored = casting->result;
    // A member's own spell returns the fight to the phase, pending work and participant remembered
    // in the casting.
    if (!casting->item) {
        phase = static_cast<std::uint32_t>(casting->returnPhase);
        pending = static_cast<std::uint32_t>(casting->returnPending);
        participant = casting->returnParticipant;
        casting.reset();
    } else {
        auto next = prepareCastGuard();
        // For an item cast the movement is prepared into a local value first. If that throws, the
        // guard and the consequences of the fight are still the old ones.
        std::optional<Consequences> movement;
        {
            VornRestoreGuard::Providers scope(*next, *world);
            movement.emplace(prepareMovement(ticket, *camera, VornCombatOperation::Movement));
        }
        next->adoptJourneyCoordination();
        guard = std::move(next);
        consequences = std::move(*movement);
        // After an item the fight goes on to the movement step rather than back to the actor.
        // Participant -1 means no member is acting, which beginItemCast refuses.
        phase = AutomaticStep;
        pending = Movement;
        participant = -1;
        casting.reset();
    }
    ++combatRevision;
    // The slot is released only if it still carries this cast's lease, so work that has taken it
    // since is not released by mistake.
    if (boundary->slots[static_cast<std::size_t>(VornCombatBoundary::Work::Casting)] == lease) {
        boundary->release(VornCombatBoundary::Work::Casting, lease);
    }
    return adopt(stored, VornCombatStatus::Complete);
}

}  // namespace kestrin
