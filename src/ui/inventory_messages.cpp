// Inventory messages.
#include "ui/inventory_messages.h"

#include <stdexcept>

#include "ui/dialog_format.h"

namespace kestrin {

std::string vornNotEnough(const VornDosText& text, unsigned consumable) {
    // The names table holds a fourth entry that is no consumable.
    if (consumable > 2) throw std::out_of_range("Not-enough consumable out of range");
    return vornDialogFormat(text.scalar("NOT_ENOUGH_X_IN_THE_Y"),
                            {vornDosEntry(text, "CONSUMABLE_NAMES", consumable), vornDosEntry(text, "WHERE_NAMES", 0)});
}

std::string vornBackpackFull(const VornDosText& text, VornInventoryCategory category, const std::string& itemName) {
    return vornDialogFormat(vornDosEntry(text, "CATEGORY_BACKPACK_IS_FULL", static_cast<std::size_t>(category)),
                            {itemName});
}

}  // namespace kestrin
