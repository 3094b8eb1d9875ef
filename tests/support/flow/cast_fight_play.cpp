// The controller's fight with a caster at the turn.
#include "support/flow/cast_fight_play.h"

#include <stdexcept>
#include <utility>

#include "model/restore_guard.h"

#include "support/flow/journey_setup.h"
#include "support/rules/combat_journey.h"
#include "support/ui/dialog_pictures.h"

namespace kestrin::test {

namespace {

constexpr std::uint8_t kCastFightSpeed = 30;
constexpr std::uint64_t kCastFightTimerTick = 55;  // milliseconds
// The limit on the wait for the caster's turn: 400 pulses of 55 milliseconds are 22,000
// milliseconds of journey time, none of it real waiting.
constexpr std::size_t kCastFightPulses = 400;

}  // namespace

VornCharacterClass castFightClassFor(VornLearnedSpell spell) {
    // The order of this list decides when more than one class has the spell: Cleric is tried
    // before Sorcerer, and Sorcerer before Druid.
    for (VornCharacterClass c : {VornCharacterClass::Cleric, VornCharacterClass::Sorcerer, VornCharacterClass::Druid}) {
        const auto category = VornLearnedSpellRules::categoryForClass(c);
        if (category && VornLearnedSpellRules::slotForSpell(*category, spell)) return c;
    }
    throw std::invalid_argument("no class casts the spell");
}

fixtures::SyntheticRegion CastFightPlay::fightRegion(fixtures::SyntheticRegion region, std::size_t members) {
    region.monsters[fixtures::SyntheticRegion::kWalker].speed = 1;
    // The region gives the members their age with their Speed first.
    region = fixtures::combatJourneyRegion(members, std::move(region));
    region.roster.records[0].speedPermanent = kCastFightSpeed;
    return region;
}

CastFightPlay::CastFightPlay(VornLearnedSpell spell, fixtures::SyntheticRegion region, std::size_t members,
                             const std::function<void(CastFightPlay&)>& arrange)
    : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
           fightRegion(std::move(region), members)) {
    play.show(flow().frameCopy());
    flow().drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
        paintDialogBlock(frame, name, index, x, y);
    };
    // The sink is set before the fight is engaged, so effects of its opening are collected too. It
    // holds `this`, which ties it to the object staying where it is.
    journey().soundSink = [this](const VornJourneySoundRequest& request) {
        if (request.operation == VornJourneySoundOperation::Effect) {
            effects.push_back(static_cast<std::uint32_t>(request.number));
        }
    };
    const VornCharacterClass characterClass = castFightClassFor(spell);
    fixtures::makeCasterCharacter(member(0), {characterClass, 9, {spell}, 100});
    // Both lookups are dereferenced unchecked because `castFightClassFor` returns a class only
    // after the same two lookups gave a value for it.
    const auto category = *VornLearnedSpellRules::categoryForClass(characterClass);
    // The selection is the spell's slot within the class's category, not the number of the spell
    // itself.
    member(0).selectedSpell = static_cast<std::uint8_t>(*VornLearnedSpellRules::slotForSpell(category, spell));
    if (play.journey.party.purse) play.journey.party.purse->gems = 50;
    // The caster's Speed is set on the live combat inputs as well as in the region's roster
    // record. They are indexed by the roster number found in `members[0]`, not by the position in
    // the party.
    play.journey.party.roster.combatInputs[play.journey.party.party.members[0]]->speedPermanent = kCastFightSpeed;
    // Runs after the defaults, so a test can replace the gems, the spell or the Speed, and before
    // the journey retains the party and the guard is built, so both start from its changes.
    if (arrange) arrange(*this);
    // The journey takes the party as it is now, with the spell names the
    // screens show.
    journey().retainJourney();
    // The guard is built over the live world, party, camera and flags, and is given its
    // coordination and spell names before the journey receives it.
    auto guard = std::make_shared<VornRestoreGuard>(*play.journey.world, play.journey.party, play.journey.camera,
                                                    play.journey.flags);
    guard->adoptJourneyCoordination();
    guard->admitLearnedSpellNames(fixtures::JourneySetupFiles::spellNames());
    journey().guard = guard;
    play.show(flow().frameCopy());

    fixtures::engageJourney(play.journey, journey());
    if (!journey().attachJourney(journey().ticket(), {})) throw std::runtime_error("the journey refused the fight");
    // The turn is tested before time moves, so the loop stops with the caster's turn just reached.
    // Otherwise a pulse adds 55 milliseconds, reports the frame as presented if combat work is
    // scheduled, and then idles at the new time.
    for (std::size_t pulse = 0; pulse < kCastFightPulses; ++pulse) {
        if (combat().phase() == 1u && combat().participant() == 0) break;
        play.journey.milliseconds += kCastFightTimerTick;
        if (journey().combatScheduled) journey().presented(journey().ticket());
        journey().idle(play.journey.milliseconds);
    }
    // The loop also ends when its pulses run out, so the turn is tested once more before the fight
    // frame is shown.
    if (journey().combat == nullptr || combat().phase() != 1u || combat().participant() != 0) {
        throw std::runtime_error("the caster never got the turn");
    }
    play.show(flow().renderEncounter(false, false, false));
}

VornCharacter& CastFightPlay::member(std::size_t position) {
    // A position is a lane of the active order, and the lane holds the roster number.
    return play.journey.party.roster.at(play.journey.party.party.activeOrder().lanes[position]);
}

VornCombatCastView CastFightPlay::view() const { return play.flow->encounter->combat->cast().value(); }

}  // namespace kestrin::test
