// The developer dump of a live journey: party economy and supplements, the
// region's actors, pending treasure, the latest combat and ranged results,
// flags and disabled objects. It only reads; the session's and the
// exploration flow's reporters write it to the console log while the flow
// owns a journey.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include "flow/journey/encounter_flow.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/side_label.h"
#include "model/treasure_delivery.h"
#include "model/world.h"
#include "rules/combat_result.h"
#include "rules/ranged_shot.h"

namespace kestrin {

namespace {

// The actor lines list the region map's actors only.
constexpr VornMapIdentity kInspectedRegion{VornSide::Hollin, 23};

// Bytes and flags are written as numbers, never as characters.
unsigned inspectionByte(std::uint8_t value) { return value; }
unsigned inspectionFlag(bool value) { return value ? 1 : 0; }

// The side label follows the number with no separator, and no newline is written, so callers can
// place a map inside a longer line.
void inspectionMap(std::ostream& out, VornMapIdentity map) { out << map.number << vornSideLabel(map.side); }

// Appends the four bytes in the order the label gives: material, id, state, frame. The leading
// space lets it follow other text directly; the caller ends the line.
void inspectionItem(std::ostream& out, const VornItem& item) {
    out << " M/ID/S/F=" << inspectionByte(item.material) << '/' << inspectionByte(item.id) << '/'
        << inspectionByte(item.state) << '/' << inspectionByte(item.frame);
}

// A template because the conditions come from two sources: a character's current conditions and
// the ones an injury record keeps. An element only has to convert to a byte. Zero values are
// written too, so a value's position in the list is its condition index.
template <typename Conditions>
void inspectionConditions(std::ostream& out, const Conditions& conditions) {
    out << " conditions=";
    for (const auto& condition : conditions) {
        out << inspectionByte(condition) << ',';
    }
}

// The lines a combat result leaves: run, disengagement, drop, injuries and
// item changes; an empty result writes nothing.
void inspectionResult(std::ostream& out, const VornCombatResult& result) {
    // The operation is stored as a plain integer, hence the casts. Run and Disengaged exclude each
    // other, but the drop, injury and item-change sections below do not look at the operation, so
    // one result can write several kinds of line.
    if (result.operation == static_cast<std::uint32_t>(VornCombatOperation::Run)) {
        out << "Run owner=" << inspectionByte(result.actingMember) << " roll=" << result.runValue
            << " success=" << inspectionByte(result.runSucceeded)
            << " mask=" << inspectionByte(result.participantsBefore) << "->" << inspectionByte(result.participants)
            << '\n';
    }
    if (result.operation == static_cast<std::uint32_t>(VornCombatOperation::Disengaged)) {
        out << "Disengaged cause=" << result.exitCause << " casualties=" << inspectionByte(result.casualties)
            << " forfeitedGold=" << result.forfeitedGold << " forfeitedGems=" << result.forfeitedGems << '\n';
    }
    // The item bytes are written for every drop that is present, whatever its outcome code says.
    if (result.dropPresent != 0) {
        out << "Drop outcome=" << result.dropOutcome << " category=" << result.dropCategory;
        inspectionItem(out, result.dropItem);
        out << '\n';
    }
    // The count may claim more injuries than the result holds; list only
    // the ones it has.
    const std::size_t held =
        VornCombatResult::kInlineInjuries + (result.moreInjuries ? result.moreInjuries->size() : 0);
    const std::size_t injuries = std::min<std::size_t>(result.injuryCount, held);
    // With a claimed count of 9 and 6 records held, indexes 0 to 5 are listed and the other three
    // are left out.
    for (std::size_t index = 0; index < injuries; ++index) {
        const VornInjuryRecord injury = result.injury(index);
        out << "Injury owner=" << inspectionByte(injury.identity) << " amount=" << injury.damage
            << " HP=" << injury.hpBefore << "->" << injury.hpAfter << " AC=" << injury.armorClassBefore << "->"
            << injury.armorClassAfter;
        inspectionConditions(out, injury.conditionsAfter);
        out << '\n';
    }
    // The same limit as for injuries, here against the size of the one container that holds the
    // changes; reading past it would be out of bounds.
    const std::size_t changes = std::min<std::size_t>(result.itemChangeCount, result.itemChanges.size());
    for (std::size_t index = 0; index < changes; ++index) {
        // Only state and frame are shown as before and after values. A change to any other byte of
        // the item still produces a line, but the line does not show what it was.
        const VornItemChange& change = result.itemChanges[index];
        out << "Item change owner=" << inspectionByte(change.identity) << " category=" << inspectionByte(change.pack)
            << " slot=" << inspectionByte(change.slot) << " state=" << inspectionByte(change.before.state) << "->"
            << inspectionByte(change.after.state) << " frame=" << inspectionByte(change.before.frame) << "->"
            << inspectionByte(change.after.frame) << '\n';
    }
}

void inspectionContext(std::ostream& out, const VornGameplayContext& context) {
    out << "Context profile=" << context.seed.get()
        << " difficulty=" << static_cast<unsigned>(context.difficulty.get()) << " minutes=" << context.minutes.get()
        << " ctr24=" << context.ctr24.get() << " day=" << context.day.get() << " year=" << context.year.get()
        << " rested=" << inspectionFlag(context.rested) << " newDay=" << inspectionFlag(context.newDay) << " effects=";
    // Effects and the timers after them are written in array order with zeros included, so a value
    // is identified by its position.
    for (const auto& effect : context.effects) {
        out << inspectionByte(effect) << ',';
    }
    out << " light/resistances=";
    for (const auto& timer : context.lightResistances) {
        out << timer.get() << ',';
    }
    out << '\n';
}

// Writes one line for one roster slot. Slash pairs are the permanent value followed by the
// temporary one.
void inspectionSupplement(std::ostream& out, std::size_t identity, const VornCharacter& character,
                          const VornCombatInputs& inputs) {
    out << "Supplement " << identity << " Might=" << inputs.mightPermanent.get() << '/' << inputs.mightTemporary.get()
        << " Speed=" << inputs.speedPermanent.get() << '/' << inputs.speedTemporary.get()
        << " Accuracy=" << inputs.accuracyPermanent.get() << '/' << inputs.accuracyTemporary.get()
        << " temporaryAC=" << inputs.armorClassTemporary.get() << " XP=" << inputs.experience.get();
    // Luck and the resistances are optional parts of the inputs. Leaving the text out when they
    // are absent keeps "not known" apart from a real zero.
    if (inputs.luck.has_value()) {
        out << " Luck=" << inputs.luck->luckPermanent.get() << '/' << inputs.luck->luckTemporary.get();
    }
    if (inputs.resistances.has_value()) {
        const VornCombatInputs::Resistances& resistances = *inputs.resistances;
        out << " Cold=" << inspectionByte(resistances.coldPermanent) << '/'
            << inspectionByte(resistances.coldTemporary) << " Electrical="
            << inspectionByte(resistances.electricityPermanent) << '/'
            << inspectionByte(resistances.electricityTemporary);
    }
    // Hit points and spell points are shown as signed 16-bit numbers, so the bit pattern 0xFFFB
    // reads as -5 and not as 65531.
    out << " HP=" << static_cast<std::int16_t>(character.currentHp.get())
        << " SP=" << static_cast<std::int16_t>(character.currentSp.get());
    inspectionConditions(out, character.conditions);
    out << '\n';
}

// The totals line is written even when nothing is pending; item lines follow for filled slots,
// category by category.
void inspectionStaging(std::ostream& out, const VornTreasureStaging& staging) {
    out << "Pending gold=" << staging.gold.get() << " gems=" << staging.gems.get()
        << " ready=" << inspectionFlag(staging.ready) << '\n';
    for (const VornRewardCategory category : kCategories) {
        for (const VornItem& item : staging.items(category)) {
            // A slot counts as empty when both material and id are zero, even if its state or
            // frame byte is set.
            if (item.material != 0 || item.id != 0) {
                out << "Pending " << vornRewardCategoryLabel(category);
                inspectionItem(out, item);
                out << '\n';
            }
        }
    }
}

// Works for disabled objects and disabled events alike, since it needs nothing but a map and an
// index. Each entry is the map, a colon, the index and a comma.
template <typename Identities>
void inspectionIdentities(std::ostream& out, const Identities& identities) {
    for (const auto& identity : identities) {
        inspectionMap(out, identity.map);
        out << ':' << identity.index << ',';
    }
}

}  // namespace

std::string VornEncounterFlow::journeyInspection() const {
    std::ostringstream out;
    out << "Journey " << vornInventoryInspection(party);

    const VornSessionWorldState& session = world.session;
    out << "Camera ";
    inspectionMap(out, camera.map);
    out << ' ' << camera.x << ' ' << camera.y << ' ' << static_cast<unsigned>(camera.facing)
        << " pending=" << encounterState.pendingSteps.get() << " combat=" << inspectionFlag(combat != nullptr);
    // With a generator present, its state and draw count pin down the exact point in the random
    // sequence; before one exists, the journey seed is the value to report.
    if (session.gameplayRandom.has_value()) {
        out << " RNG=" << session.gameplayRandom->state.get() << " draws=" << session.gameplayRandom->draws.get();
    } else {
        out << " seed=" << session.journeySeed.get();
    }
    out << '\n';

    // A live journey always has a context; a party without one leaves the
    // line out rather than inventing values.
    if (party.gameplayContext.has_value()) {
        inspectionContext(out, *party.gameplayContext);
    }

    // Walks the whole roster and not just the active party. The same index selects the character
    // and its combat inputs, and it is the identity printed on the line.
    for (std::size_t identity = 0; identity < VornRoster::kSize; ++identity) {
        // A slot without combat inputs is shown with default-constructed ones, so each roster slot
        // still gets its line.
        const auto& inputs = party.roster.combatInputs[identity];
        inspectionSupplement(out, identity, party.roster.characters[identity],
                             inputs.has_value() ? *inputs : VornCombatInputs{});
    }

    for (const VornActor& actor : session.monsters(kInspectedRegion)) {
        out << "Actor " << actor.identity.index << " map=";
        inspectionMap(out, actor.identity.map);
        // The accounted flag is not a field of the actor: it tells whether the session's set of
        // accounted monsters contains this identity.
        out << ' ' << actor.x.get() << ' ' << actor.y.get() << " HP=" << actor.hp.get()
            << " active=" << inspectionFlag(actor.alerted != 0) << " lifecycle=" << actor.life.get()
            << " status=" << static_cast<std::uint32_t>(actor.condition.get())
            << " accounted=" << inspectionFlag(session.accountedMonsters.contains(actor.identity)) << '\n';
    }

    if (party.purse.has_value()) {
        out << "Purse gold=" << party.purse->gold.get() << " gems=" << party.purse->gems.get() << '\n';
    }
    // Relies on world.activeStaging being set, because it is dereferenced without a test.
    inspectionStaging(out, world.activeStaging->staging);

    if (combat) {
        // Participants is a bit mask with one bit per party lane: 5 means lanes 0 and 2 are still
        // in the fight.
        out << "Participants=" << inspectionByte(combat->participants()) << " exit=" << combat->exitCause() << '\n';
    }
    // Written outside the combat test, so the last presented result stays visible in the dump
    // after the fight object is gone.
    inspectionResult(out, presentedResult);

    if (rangedObservation) {
        const std::size_t shots =
            std::min<std::size_t>(rangedObservation->shotCount, rangedObservation->shots.size());
        for (std::size_t index = 0; index < shots; ++index) {
            const VornRegionalRangedShot& shot = rangedObservation->shots[index];
            out << "Ranged actor=" << shot.shooter.index << " at=" << shot.x << ',' << shot.y
                << " direction=" << inspectionByte(shot.direction) << " distance=" << shot.distance << '\n';
            // Each shot carries a combat result of its own, so the shared writer puts that shot's
            // injuries and item changes directly below its line.
            inspectionResult(out, shot.result);
        }
    }

    out << "Game flags=";
    for (const auto& flag : gameFlags.flags) {
        // The cast back to char matters: '0' plus an int is an int and would print as 48 or 49.
        // With flags 0 and 3 set out of four, the line reads 1001.
        out << static_cast<char>('0' + (flag.get() ? 1 : 0));
    }
    out << "\nQuest flags=";
    for (const auto& flag : party.questFlags.flags) {
        out << static_cast<char>('0' + (flag.get() ? 1 : 0));
    }
    out << "\nQuest counts=";
    // Counts can have more than one digit, so unlike the flags they need separators.
    for (const auto& count : party.questItems.counts) {
        out << count.get() << ',';
    }
    out << "\nDisabled objects=";
    inspectionIdentities(out, session.disabledObjects());
    out << "\nDisabled events=";
    inspectionIdentities(out, session.disabledEvents());
    out << '\n';
    return out.str();
}

}  // namespace kestrin
