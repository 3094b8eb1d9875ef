// The slot listing shared by the title menu and the control panel.
#include "front/save_slot_listing.h"

#include <exception>
#include <utility>

namespace kestrin {

VornSlotPathProvider vornSlotPathProvider(const std::filesystem::path& slotDirectory,
                                          const GameInstallation& installation,
                                          const std::filesystem::path& fallbackRoot) {
    return [&slotDirectory, &installation, &fallbackRoot](std::uint32_t slot) {
        return VornSaveFile::resolve(
            VornSaveFile::resolve(VornSaveFile::slotPath(slotDirectory, slot), installation), fallbackRoot);
    };
}

VornSlotProvider vornSlotProvider(VornSlotPathProvider pathProvider, const VornSaveResourceSignature& signature) {
    return [pathProvider = std::move(pathProvider), &signature]() {
        VornSlotArray slots{};
        for (std::uint32_t n = 0; n < slots.size(); ++n) {
            // Nothing is read again between calls: a slot written by the last
            // session shows its new state the next time the list opens.
            try {
                slots[n] = VornSaveFile::inspectSlot(pathProvider(n), signature);
            } catch (const std::exception& failure) {
                slots[n] = VornSaveFile::Slot{};
                slots[n].status = VornSaveFile::Slot::Failed;
                slots[n].message = failure.what();
            }
        }
        return slots;
    };
}

}  // namespace kestrin
