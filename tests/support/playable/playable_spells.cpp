// The playable installation's spells: a name and a line that says what it
// does for each of the 76 spells, and the name of "no spell" that the casting
// page shows for a caster who has none chosen.
#include "support/playable/playable_extras.h"

#include <array>

namespace kestrin::test {

namespace {

// Supplies the spell texts as two parallel lists built from one constant table. Each table row
// holds a spell's name and its description, and both functions walk the rows in table order, so a
// given index below 76 means the same spell in either list. The name list then runs one entry
// longer, ending with the text for no spell. Nothing here is shared or changed between calls: each
// call copies the literals into a new vector that the caller owns.
struct SpellsEntry {
    // Both pointers refer to string literals, which live as long as the program, so the table can
    // be constexpr and needs no cleanup.
    const char* name;
    const char* description;
};

// A row's position is its spell's index: row 0 is Mending Touch, row 4 is Spark Bolt and row 75 is
// Starfall. Moving a row renumbers the spells in both lists at once. The size is fixed by hand: a
// 77th row would not compile, but a missing row would compile and leave null pointers at the end,
// from which the functions below must not build strings.
constexpr std::array<SpellsEntry, 76> kSpellsEntries{{
    {"Mending Touch", "Closes the wounds of one member."},
    {"Glow", "A steady light that shows the way in the dark."},
    {"Frost Ward", "Guards the party against the cold."},
    {"Vigor", "Lends one member the strength of youth for a while."},
    {"Spark Bolt", "A crackling bolt that strikes one foe."},
    {"Bless Blade", "The party's weapons strike truer."},
    {"Calm Beasts", "Wild animals lose their will to fight."},
    {"Cure Poison", "Draws the poison out of one member."},
    {"Cure Fever", "Heals one member of a disease."},
    {"First Aid", "Stops the bleeding of one member."},
    {"Smite Undead", "Holy force that burns the walking dead."},
    {"Fire Bloom", "Flames burst among a group of foes."},
    {"Raise Fallen", "Brings a slain member back to life."},
    {"Storm Lance", "Lightning pierces every foe in a line."},
    {"Holy Shout", "A ringing cry that stuns the foes."},
    {"Far Sight", "Shows the land around the party."},
    {"Resurrect", "Makes whole what was turned to dust."},
    {"Sleep Mist", "A grey mist puts the foes to sleep."},
    {"Ice Spear", "A spear of ice strikes one foe."},
    {"Recall", "Returns the party to the last place marked."},
    {"Barkskin", "The skin of one member turns hard as oak."},
    {"Beacon Mark", "Marks a place the party may return to."},
    {"Acid Spray", "A spray of acid eats at one foe."},
    {"Silence", "Foes that cast spells fall silent."},
    {"Stone Skin", "One member's skin turns to stone, armor-hard."},
    {"Thorn Snare", "Thorns hold the foes in place."},
    {"Courage", "The party shakes off its fear."},
    {"Bright Aura", "A halo that steadies the party's aim."},
    {"Unbind", "Frees a member held by magic."},
    {"Shadow Step", "The caster steps unseen past the foes."},
    {"Sanctuary", "The party may rest here in safety."},
    {"Turn Undead", "The dead flee from the holy sign."},
    {"Divine Wrath", "Fire from the sky strikes every foe."},
    {"Restore Mind", "Heals a member's madness."},
    {"Jolt", "A small shock that wakes a sleeping member."},
    {"Meteor Rain", "Stones of fire fall on all the foes."},
    {"Quake", "The ground shakes under the foes' feet."},
    {"Inferno", "A wall of fire engulfs a group of foes."},
    {"Wind Shield", "Winds turn the arrows aside."},
    {"Teleport", "Moves the party several steps at once."},
    {"Levitate", "The party floats over pits and traps."},
    {"Water Walk", "The party walks on water."},
    {"Detect Foes", "Shows the monsters around the party."},
    {"Poison Cloud", "A green cloud chokes a group of foes."},
    {"Town Gate", "Opens a way to a town of your choice."},
    {"Feather Fall", "The party falls softly."},
    {"Holy Fire", "White fire burns one foe."},
    {"Chain Spark", "Lightning leaps from foe to foe."},
    {"Sun Ray", "A ray of sunlight sears one foe."},
    {"Heal Wounds", "Heals many wounds of one member."},
    {"Purify", "Makes food and water safe again."},
    {"Blink", "The caster vanishes and appears nearby."},
    {"Cleanse", "Washes away the weakness of one member."},
    {"Hail Storm", "Hailstones pound every foe."},
    {"Dark Bolt", "A bolt of shadow drains one foe."},
    {"Remove Curse", "Lifts a curse from one member."},
    {"Divine Shield", "The gods shield the party from harm."},
    {"Mind Blast", "A blow to the mind of one foe."},
    {"Miracle", "Heals the whole party of every ill."},
    {"Warm Hearth", "Warms the party and keeps the frost away."},
    {"Vine Grasp", "Vines wrap a foe and hold it."},
    {"Swarm", "Stinging insects swarm the foes."},
    {"Blessing", "Good fortune follows the party."},
    {"Disintegrate", "Turns one foe to dust."},
    {"Regrowth", "Restores a lost limb or an aged body."},
    {"Judgement", "The gods judge the foes; the wicked fall."},
    {"Pathfinder", "Shows the way through the wilds."},
    {"Cure Paralysis", "Frees a member who cannot move."},
    {"Soothe", "Calms a confused member."},
    {"Identify", "Tells what an item is and does."},
    {"Golem Bane", "Cracks the stone and iron of golems."},
    {"Create Food", "Fills the party's packs with food."},
    {"Night Eyes", "The party sees in the dark."},
    {"Restore Age", "Gives back years lost to magic."},
    {"Revive", "Wakes an unconscious member."},
    {"Starfall", "Stars fall on every foe."},
}};

}  // namespace

// Returns 77 strings: the 76 names at indices 0 to 75, then the extra entry at 76.
std::vector<std::string> playableSpellNames() {
    std::vector<std::string> names;
    for (const SpellsEntry& entry : kSpellsEntries) names.emplace_back(entry.name);
    // Must come after the loop. Placed first, it would shift each name up by one, so that names[4]
    // would be Vigor while descriptions[4] still told of Spark Bolt.
    names.emplace_back("None");
    return names;
}

// Returns 76 strings, one fewer than the names. Index 76, valid in the name list, is past the end
// here, so a caller pairing the two lists has to treat no spell separately.
std::vector<std::string> playableSpellDescriptions() {
    std::vector<std::string> texts;
    for (const SpellsEntry& entry : kSpellsEntries) texts.emplace_back(entry.description);
    return texts;
}

}  // namespace kestrin::test
