// The slot listing shared by the title menu and the control panel.
#include "front/save_slot_listing.h"

#include <exception>
#include <string>
#include <utility>

#include "host/log_once.h"
#include "saves/save_failure.h"

namespace kestrin {

VornSlotPathProvider vornSlotPathProvider(const std::filesystem::path& slotDirectory,
                                          const GameInstallation& installation,
                                          const std::filesystem::path& fallbackRoot) {
    return [&slotDirectory, &installation, &fallbackRoot](std::uint32_t slot) {
        return VornSaveFile::resolve(
            VornSaveFile::resolve(VornSaveFile::slotPath(slotDirectory, slot), installation), fallbackRoot);
    };
}

namespace {

// A slot that cannot be read shows the cause in the player's words; its
// message, which names the folder and the system's error, goes to the log,
// once per text however often the list opens.
void slotReadFailed(std::uint32_t n, VornSaveFile::Slot& slot) {
    vornLogOnce("Save slot " + std::to_string(n) + " cannot be read: " + slot.message);
    slot.message = vornSlotReadSentence(slot.cause);
}

}  // namespace

VornSlotArray vornUnavailableSlots(const std::exception& failure) {
    // One failure of the folder: the log has it once, not once per slot.
    vornLogOnce(std::string("Saves folder cannot be read: ") + failure.what());
    const VornSaveCause cause = vornSaveCause(failure);
    const std::string sentence = vornSlotReadSentence(cause);
    VornSlotArray slots{};
    for (VornSaveFile::Slot& slot : slots) {
        slot.status = VornSaveFile::Slot::Failed;
        slot.message = sentence;
        slot.cause = cause;
    }
    return slots;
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
                slots[n].cause = vornSaveCause(failure);
            }
            if (slots[n].status == VornSaveFile::Slot::Failed) slotReadFailed(n, slots[n]);
        }
        return slots;
    };
}

}  // namespace kestrin
