// The fixed button layouts of every in-game dialog, as the DialogInput each
// dialog hands to the input context, and the small mappers from a dialog key
// to an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "input/dialog_input.h"
#include "rules/item_service.h"

namespace kestrin {

enum class VornLocationDialog : std::uint32_t {
    smith = 0,
    training = 1,
    temple = 2,  // also every value above 5
    tavern = 3,
    bank = 4,
    guild = 5,
};

DialogInput vornConfirmInput(bool lowered);
DialogInput vornSpellConfirmInput(bool messageOnly);
DialogInput vornFoodConfirmInput();
DialogInput vornBankInput();
DialogInput vornElementInput();
DialogInput vornExchangeInput();
DialogInput vornSpellTargetInput();
DialogInput vornQuickFightInput();
DialogInput vornCastInput(bool withParty);
DialogInput vornSpellListInput(bool selectable, bool withParty);
DialogInput vornSheetInput();
DialogInput vornItemsInput(bool useMode, bool promptOpen);
DialogInput vornBuyInput(bool fixMode);
DialogInput vornBuyInput(VornItemService service);
DialogInput vornItemSpellInput(unsigned kind, bool promptOpen);
DialogInput vornInnInput(std::size_t faces, std::size_t members, bool promptOpen);
DialogInput vornInnDeleteInput(std::size_t faces);
DialogInput vornLocationInput(VornLocationDialog dialog);

// Escape and 'n' answer no, 'y' yes; any other key gives no answer.
std::optional<bool> vornConfirmAnswer(unsigned key);
// The element of a key: 'f' 0, 'e' 1, 'c' 2, 'a' 3; else none.
std::optional<std::size_t> vornElementSelection(unsigned key);

}  // namespace kestrin
