// Pack operations: tail capacity and compaction.
#include "model/item.h"

namespace kestrin {

bool vornItemHasTailCapacity(const VornItemPack& pack) {
    return pack.back().id == 0;
}

void vornCompactItems(VornItemPack& pack) {
    std::size_t next = 0;
    for (std::size_t slot = 0; slot < pack.size(); ++slot) {
        if (pack[slot].id != 0) {
            // `next` never passes `slot`, so no unread item is overwritten. Ids 5, 0, 7 become 5,
            // 7, and the loop below clears the third slot.
            pack[next++] = pack[slot];
        }
    }
    for (; next < pack.size(); ++next) {
        pack[next] = VornItem{};
    }
}

}  // namespace kestrin
