// The journey fixture of a fight.
#include "support/rules/combat_journey.h"

#include <stdexcept>

#include "model/spell_rules.h"

namespace kestrin::fixtures {

// Turns the region's files into a small party by rewriting only the party file and the roster. The
// result is a plain value, so a caller can still change it before a journey reads it.
SyntheticRegion combatJourneyRegion(std::size_t members, SyntheticRegion files) {
    if (members < 1 || members > 6) {
        throw std::invalid_argument("combat journey party of 1 to 6 members");
    }
    // Both counts and the member list must agree. With 2 members the counts become 2 and the list
    // becomes 0, 1 and then 0xFF in each remaining slot, the filler the default party uses too.
    files.party.memberCount = static_cast<std::uint8_t>(members);
    files.party.memberCountMirror = static_cast<std::uint8_t>(members);
    for (std::size_t position = 0; position < files.party.members.size(); ++position) {
        files.party.members[position] = position < members ? static_cast<std::uint8_t>(position) : 0xFF;
    }
    // Members without Speed never get a turn, and the default heroes, born in
    // year 0, are too old to keep any: give them Speed and an age of 20.
    const std::uint16_t year = files.party.timeContext[2];
    // The loop above gave position n the roster identity n, so the first `members` records are
    // exactly the party's heroes.
    for (std::size_t identity = 0; identity < members; ++identity) {
        ChrRecord& hero = files.roster.records[identity];
        // A hero that already has Speed keeps its birth year as well, so a caller who sets the
        // Speed must also choose a suitable age.
        if (hero.speedPermanent == 0) {
            hero.speedPermanent = CombatJourney::kMemberSpeed;
            // With the default year of 610 this gives a birth year of 590.
            hero.birthYear = static_cast<std::uint16_t>(year - 20);
        }
    }
    return files;
}

// The party size is checked while the journey is being built, before the monster count. The
// monsters are moved only after the start, because they are live actors of the world and not
// placements in the files.
CombatJourney::CombatJourney(std::size_t members, std::size_t monsters, std::uint32_t seed, SyntheticRegion files)
    : journey(combatJourneyRegion(members, std::move(files))) {
    if (monsters < 1 || monsters > kContactActors.size()) {
        throw std::invalid_argument("combat journey of 1 to 3 monsters");
    }
    // The start must come before the hand-set state below: it ends in adopt(), which sets journey
    // phase 3 and would undo the phase 4 that a fight needs.
    const VornEncounterResult started = journey.start(seed);
    if (started.kind != VornEncounterResult::kStarted) {
        throw std::runtime_error("combat journey start was refused");
    }
    // What the approach's contact leaves: the monsters on the party's cell,
    // alerted, and the approach engaged.
    std::vector<VornActor>& live = actors();
    // Two monsters take actors 0 and 2 and leave actor 1 where it stands. The indexes follow the
    // region's placement order, and `at` throws if a changed region has too few actors.
    for (std::size_t i = 0; i < monsters; ++i) {
        VornActor& actor = live.at(kContactActors[i]);
        actor.x = journey.camera.x;
        actor.y = journey.camera.y;
        actor.alerted = 1;
    }
    journey.world->session.approachEngaged = 1;
    journey.state.engagement = 1;
    // What the encounter flow sets before it attaches a fight.
    journey.world->session.journeyPhase = 4;
    // The boundary points into this object's own journey, so the fixture must stay at one address
    // while a fight uses it.
    boundary.world = journey.world.get();
    boundary.party = &journey.party;
    boundary.camera = &journey.camera;
}

// Takes a place in the party, not a roster identity. The reference leads to the live character,
// which is how makeCaster and giveSpellItem change it.
VornCharacter& CombatJourney::member(std::size_t position) {
    return journey.party.party.member(journey.party.roster, position);
}

void CombatJourney::makeCaster(std::size_t position, const Caster& caster) {
    makeCasterCharacter(member(position), caster);
}

void makeCasterCharacter(VornCharacter& hero, const CombatJourney::Caster& caster) {
    hero.characterClass = static_cast<std::uint8_t>(caster.characterClass);
    hero.levelPermanent = caster.level;
    hero.intellectPermanent = 20;
    hero.personalityPermanent = 20;
    hero.hasSpells = 1;
    // The book is filled apart from the hero and stored only once every spell has found its slot.
    // It then replaces the old book whole, so spells learned earlier are dropped.
    VornMutableArray<std::uint8_t, 39> book{};
    const auto category = VornLearnedSpellRules::categoryForClass(caster.characterClass);
    for (const std::uint8_t spell : caster.spells) {
        // A class without a category finds no slot, so it is refused as soon as the list holds one
        // spell, while an empty list passes and leaves an empty book.
        const auto slot = category ? VornLearnedSpellRules::slotForSpell(*category, spell) : std::nullopt;
        if (!slot) {
            throw std::invalid_argument("the caster's category does not hold the spell");
        }
        book[*slot] = 1;
    }
    hero.learnedSpells = book;
    hero.currentSp = caster.spellPoints;
}

void CombatJourney::setGems(std::uint32_t gems) { journey.party.purse->gems = gems; }

// Overwrites whatever the slot held and hands back a copy, so changing the returned item does not
// change the pack. `at` throws for a slot outside the pack.
VornItem CombatJourney::giveSpellItem(std::size_t position, std::size_t slot, std::uint8_t power,
                                      std::uint8_t charges, std::uint8_t material) {
    VornItem& item = member(position).miscellaneous.at(slot);
    item.material = material;
    item.id = power;
    item.state = charges;
    item.frame = 0;
    return item;
}

std::vector<VornActor>& CombatJourney::actors() {
    return journey.world->session.mutableMonsters(SyntheticRegion::kRegion);
}

// Later calls return the same fight, so whatever the combat has to see when it is built must be in
// place before the first call.
VornCombat& CombatJourney::attach() {
    if (!combat) {
        combat = std::make_unique<VornCombat>(*journey.world, journey.party, journey.camera, boundary, flags,
                                              journey.state, journey.region.catalogue(), journey.events);
    }
    return *combat;
}

VornCombatResult CombatJourney::begin() {
    VornCombat& fight = attach();
    return fight.beginCombat(fight.ticket());
}

// Changes the monster record and not one actor, so the new speed holds for every walker of the
// region. The profile's own speed is 4.
SyntheticRegion CasterFight::slowWalkerRegion() {
    SyntheticRegion files;
    files.monsters[SyntheticRegion::kWalker].speed = 1;
    return files;
}

// The order matters: the caster, gems and Speed are set first so that `prepare` can override them,
// and the fight is attached only after `prepare` has run.
CasterFight::CasterFight(const Caster& caster, std::size_t members, const std::function<void(CasterFight&)>& prepare,
                         SyntheticRegion files, std::uint32_t seed)
    : CombatJourney(members, 1, seed, std::move(files)) {
    makeCaster(0, caster);
    setGems(50);
    // This list is indexed by roster identity, so the identity is read from party place 0 first.
    // 30 also beats the 12 that the other members get by default.
    journey.party.roster.combatInputs[journey.party.party.members[0]]->speedPermanent = 30;
    if (prepare) {
        prepare(*this);
    }
    // The recorders are set before begin(), so effects played while the fight opens are kept too.
    // They capture this object, which must therefore not move.
    attach().fmEffects([this](std::uint32_t effect) { effects.push_back(effect); }, {}, {},
                       [this](std::uint32_t effect) { cues.push_back(effect); }, {}, {});
    if (begin().status != 2u || combat->phase() != 1u || combat->participant() != 0) {
        throw std::runtime_error("the caster fight expects lane 0 to act first");
    }
}

// Reads the ticket anew on each call, so open() and respond() can be chained without the test
// keeping a ticket of its own.
VornCombat::CastResponse CasterFight::response() const { return VornCombat::CastResponse{combat->ticket(), false}; }

VornCombatResult CasterFight::open(bool quick) {
    VornCombat::CastResponse r = response();
    return combat->beginCast(r, {}, quick);
}

VornCombatResult CasterFight::respond(VornCombatCastInput input, std::uint32_t argument) {
    VornCombat::CastResponse r = response();
    return combat->respondCast(r, input, argument, {});
}

// Lane 0 must already have a class with a spell category. What is stored is the spell's slot in
// the book, not its id, and a spell outside the category throws std::bad_optional_access.
void CasterFight::remember(std::uint8_t spell) {
    const auto category =
        VornLearnedSpellRules::categoryForClass(static_cast<VornCharacterClass>(member(0).characterClass.get()));
    member(0).selectedSpell = static_cast<std::uint8_t>(VornLearnedSpellRules::slotForSpell(*category, spell).value());
}

VornCombatCastView CasterFight::view() const { return combat->cast().value(); }

std::uint32_t CasterFight::gems() const { return journey.party.purse->gems.get(); }

}  // namespace kestrin::fixtures
