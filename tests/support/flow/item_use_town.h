// Item use over a real journey in the service towns: items with a power and
// charges put into a member's miscellaneous pack (the guard following), the
// inventory screens' two work slots opened and closed as those screens do,
// and the selection the item options hand to the flow.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "flow/journey/encounter_flow.h"
#include "model/spell_rules.h"
#include "support/flow/service_town.h"

namespace kestrin::fixtures {

struct ItemUseTown : ServiceTown {
    explicit ItemUseTown(const VornCamera& at = ServiceTownRegion::hollinTownCamera(),
                         const SyntheticRegion& region = ServiceTownRegion::region());

    // The lowest power whose item casts `spell` outside a fight;
    // std::invalid_argument when none does.
    static std::uint8_t powerFor(VornLearnedSpell spell);
    // A miscellaneous item of `power` with `charges` in the member's slot;
    // the guard is renewed over the changed party.
    VornItem give(std::size_t position, std::size_t slot, std::uint8_t power, std::uint8_t charges,
                  std::uint8_t material = 1);
    // The inventory screen and its selection hold work slots 0 and 1.
    void openInventory();
    void closeInventory();
    // What the item options hand over for the member's slot now.
    VornEncounterFlow::ItemUseSelection selection(std::size_t position, std::size_t slot);
    // Opens the inventory and begins the use of the member's slot.
    std::optional<std::uint64_t> begin(std::size_t position, std::size_t slot, std::uint32_t choice = 0);
    // The key of the last selection handed over.
    std::uint64_t key() const { return lastSelection + 1; }
    // Closes the inventory and runs `serviceItemUse` until the use is gone
    // (true) or `limit` calls were made (false).
    bool serviceUntilDone(int limit = 50);

    VornCharacter& member(std::size_t position);
    std::uint32_t gems() const;
    // The FM effect numbers the flow played, in order.
    std::vector<std::uint64_t> effects() const;

    std::uint64_t screenWork = 0;
    std::uint64_t selectionWork = 0;
    std::uint64_t lastSelection = 0;
};

}  // namespace kestrin::fixtures
