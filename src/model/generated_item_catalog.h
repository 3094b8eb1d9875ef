// The game's built-in English item name tables, compiled in. Entry 0 of each
// table is empty; an item's id (or, for a miscellaneous item, its material
// byte) indexes them. Equipment and miscellaneous kind names keep the
// trailing space the original strings carry, except the ten "bogus" kinds.
#pragma once

#include <array>
#include <string_view>

namespace kestrin::generated_item_catalog {

inline constexpr std::array<std::string_view, 41> kWeaponNames = {
    "", "long sword ", "short sword ", "broad sword ", "scimitar ", "cutlass ", "sabre ", "club ",
    "hand axe ", "katana ", "nunchakas ", "wakazashi ", "dagger ", "mace ", "flail ", "cudgel ",
    "maul ", "spear ", "bardiche ", "glaive ", "halberd ", "pike ", "flamberge ", "trident ",
    "staff ", "hammer ", "naginata ", "battle axe ", "grand axe ", "great axe ", "short bow ",
    "long bow ", "crossbow ", "sling ", "Vorn Slayer Sword ", "Elder LongSword ", "Elder Dagger ",
    "Elder Mace ", "Elder Spear ", "Elder Staff ", "Elder LongBow ",
};

inline constexpr std::array<std::string_view, 14> kArmorNames = {
    "", "robes ", "scale armor ", "ring mail ", "chain mail ", "splint mail ", "plate mail ",
    "plate armor ", "shield ", "helm ", "boots ", "cloak ", "cape ", "gauntlets ",
};

inline constexpr std::array<std::string_view, 11> kAccessoryNames = {
    "", "ring ", "belt ", "brooch ", "medal ", "charm ", "cameo ", "scarab ", "pendant ",
    "necklace ", "amulet ",
};

inline constexpr std::array<std::string_view, 22> kMiscNames = {
    "", "rod ", "jewel ", "gem ", "box ", "orb ", "horn ", "coin ", "wand ", "whistle ", "potion ",
    "scroll ", "bogus", "bogus", "bogus", "bogus", "bogus", "bogus", "bogus", "bogus", "bogus",
    "bogus",
};

inline constexpr std::array<std::string_view, 74> kSpecialNames = {
    "", "light", "awakening", "magic arrows", "first aid", "fists", "energy blasts", "sleeping",
    "revitalization", "curing", "sparking", "shrapmetal", "insect repellent", "toxic hollin",
    "elemental protection", "pain", "jumping", "beast control", "clairvoyance", "undead turning",
    "levitation", "vavura eyes", "blessing", "monster identification", "lightning", "holy bonuses",
    "power curing", "nature's cures", "beacons", "shielding", "heroism", "hypnotism",
    "water walking", "frost biting", "monster finding", "fireballs", "cold rays", "antidotes",
    "acid spraying", "time distortion", "dragon sleep", "vaccination", "teleportation", "death",
    "free movement", "golem stopping", "poison volleys", "deadly swarms", "shelter",
    "daily protection", "daily sorcerery", "feasting", "fiery flails", "recharging", "freezing",
    "town portals", "stone to flesh", "raising the dead", "etherealization", "dancing swords",
    "moon rays", "mass distortion", "prismatic light", "enchant item", "incinerating", "holy words",
    "resurrection", "storms", "megavoltage", "infernos", "sun rays", "implosions", "star bursts",
    "the GODS!",
};

inline constexpr std::array<std::string_view, 7> kBonusNames = {
    "", "Dragon Slayer", "Undead Eater", "Golem Smasher", "Bug Zapper", "Monster Masher",
    "Beast Bopper",
};

// The state words carry the colour control of the text markup (byte 12 and
// two digits); the joining word links a miscellaneous kind to its power.
inline constexpr std::string_view kBrokenWord = "\x0c" "32broken ";
inline constexpr std::string_view kCursedWord = "\x0c" "09cursed ";
inline constexpr std::string_view kJoiningWord = "of ";

}  // namespace kestrin::generated_item_catalog
