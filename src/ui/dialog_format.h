// The one formatter through which every dialog fills the printf-style
// templates of the game's DOS UI module, the table of short in-game messages
// and the checked lookup of a table entry that every dialog uses. Free
// functions without state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/dos_text.h"

namespace kestrin {

// Short in-game messages, each standing for one key of the DOS UI module.
enum class VornDialogText : std::uint32_t {
    exchangingInCombat = 0,
    cannotRemoveCursedItem = 1,
    backpackIsFull = 2,
    notProficient = 3,
    equippedAllYouCan = 4,
    removeXToEquipY = 5,
    ring = 6,
    medal = 7,
    inNoCondition = 8,
    whatsYourHurry = 9,
    useItemInCombat = 10,
    noSpecialAbilities = 11,
    cantCastWhileEngaged = 12,
    whichItem = 13,
    permanentlyDiscard = 14,
    buyXForYGold = 15,
    xForTheY = 16,
    categoryName = 17,  // the fourth string of the category names
    fmtCharges = 18,
    itemNotBroken = 19,
    thePartyNeedsRest = 20,
    restComplete = 21,
    partyIsStarving = 22,
    hitSpellPointsRestored = 23,
    tooDangerousToRest = 24,
    someCharsMayDie = 25,
};

// Largest template, argument and formatted text, in bytes.
inline constexpr std::size_t kVornDialogTextBound = 16384;

// Fills a DOS template. Arguments are texts; 's', 'd', 'u', 'i' insert them
// alike, 'c' takes a one-byte text. Flags are '+' and '0' only, widths 0 to
// 32 count visible characters, one 'l' may precede the conversion. Throws
// std::length_error and std::invalid_argument with the fixed messages.
std::string vornDialogFormat(std::string_view templ, const std::vector<std::string>& arguments);

// The DOS UI text of a short message; the view lives as long as `text`.
std::string_view vornDialogText(const VornDosText& text, VornDialogText which);

// Entry `index` of a DOS UI table; throws std::out_of_range past its end.
const std::string& vornDosEntry(const VornDosText& text, std::string_view key, std::size_t index);

}  // namespace kestrin
