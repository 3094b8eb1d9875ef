// The playable installation's material names ("mae.vrn"): a word of our own
// for each of the 130 material bytes an item can carry, each read before the
// item's name ("Bronze scimitar"). The generator draws the bytes in bands,
// and each band's names say what the band does for the item's bearer, rising
// in worth with the byte as the bonuses do: 1 to 36 an element (fire,
// electricity, cold, poison, energy, magic), 37 to 58 what the item is made
// of (two rows, each from the plainest up), 59 to 130 an attribute (might,
// intellect, personality, speed, accuracy, luck, hit points, spell points,
// armour class, thievery). Every name differs from every other.
#include "support/playable/playable_extras.h"

#include <array>

namespace kestrin::test {

namespace {

constexpr std::array<const char*, 130> kMaterialsNames{{
    // Fire, 1 to 8.
    "Cinder", "Ember", "Smouldering", "Kindled", "Flamelit", "Firebrand", "Pyreborn", "Sunfire",
    // Electricity, 9 to 15.
    "Static", "Crackling", "Sparkbound", "Thundering", "Stormcharged", "Boltforged", "Tempest",
    // Cold, 16 to 20.
    "Chill", "Frosted", "Rimebound", "Icebound", "Winterheart",
    // Poison, 21 to 25.
    "Bitter", "Venomous", "Caustic", "Blightbound", "Deathcap",
    // Energy, 26 to 33.
    "Humming", "Thrumming", "Glimmering", "Shimmering", "Pulsing", "Starlit", "Lambent", "Radiant",
    // Magic, 34 to 36.
    "Runed", "Spellwoven", "Arcane",
    // What it is made of, 37 to 45, then 46 to 58.
    "Willow", "Hide", "Tin", "Copper", "Bronze", "Iron", "Steel", "Bluesteel", "Silversteel",
    "Bone", "Flint", "Slate", "Jade", "Marble", "Garnet", "Onyx", "Moonstone", "Starmetal", "Sunsteel",
    "Dragonbone", "Skyiron", "Adamant",
    // Might, 59 to 68.
    "Sturdy", "Stout", "Brawny", "Burly", "Forceful", "Ironarm", "Bullish", "Oxen", "Giant's", "Titan's",
    // Intellect, 69 to 76.
    "Clever", "Shrewd", "Learned", "Scholarly", "Sagacious", "Erudite", "Far-seeing", "Sage's",
    // Personality, 77 to 84.
    "Pleasant", "Charming", "Gracious", "Winsome", "Noble", "Regal", "Lordly", "Kingly",
    // Speed, 85 to 92.
    "Quick", "Brisk", "Nimble", "Swift", "Fleet", "Darting", "Windborne", "Galeborn",
    // Accuracy, 93 to 98.
    "Keen", "True", "Precise", "Unerring", "Hawkeyed", "Deadeye",
    // Luck, 99 to 104.
    "Lucky", "Fortunate", "Charmed", "Blessed", "Fateful", "Fortune's",
    // Hit points, 105 to 109.
    "Hale", "Hearty", "Robust", "Vital", "Lifegiving",
    // Spell points, 110 to 115.
    "Mystic", "Occult", "Eldritch", "Spellbound", "Wizard's", "Archmage's",
    // Armour class, 116 to 120.
    "Guarding", "Shielding", "Warding", "Bulwark", "Aegis",
    // Thievery, 121 to 130.
    "Sly", "Sneaky", "Furtive", "Cunning", "Stealthy", "Shadowed", "Silent", "Ghostly", "Thief's",
    "Master Thief's",
}};

}  // namespace

std::vector<std::string> playableMaterialNames() {
    std::vector<std::string> names{""};
    names.insert(names.end(), kMaterialsNames.begin(), kMaterialsNames.end());
    return names;
}

}  // namespace kestrin::test
