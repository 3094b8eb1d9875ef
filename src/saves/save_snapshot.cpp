// The value operations of the save snapshot types and the refusal of saves
// this build does not read.
#include "saves/save_snapshot.h"

#include <utility>

namespace kestrin {

VornUnsupportedSave::VornUnsupportedSave(bool olderSave)
    : std::runtime_error(olderSave ? kOlderText : kNewerText), older(olderSave) {}

VornUnsupportedSave::~VornUnsupportedSave() = default;

VornUnsupportedSave VornUnsupportedSave::unsupportedPair(std::uint16_t major, std::uint16_t minor) {
    // The pairs that earlier builds wrote: every schema up to 8 with its
    // content equal to its number, two late revisions of 8 and three of 9.
    const bool older = (major >= 1 && major <= 8 && minor == major) || (major == 8 && (minor == 9 || minor == 10)) ||
                       (major == 9 && minor >= 11 && minor <= 13);
    return VornUnsupportedSave(older);
}

VornSaveJourney::VornSaveJourney(VornSaveJourney&& other)
    : domain(other.domain),
      schema(other.schema),
      content(other.content),
      context(std::move(other.context)),
      supplements(std::move(other.supplements)),
      seed(other.seed),
      random(std::move(other.random)),
      purse(std::move(other.purse)),
      playTime(other.playTime),
      partySwitches(other.partySwitches),
      worldFlags(std::move(other.worldFlags)),
      economy(std::move(other.economy)) {
    other.releaseMovedSupplements();
}

VornSaveJourney& VornSaveJourney::operator=(VornSaveJourney&& other) {
    if (this != &other) {
        domain = other.domain;
        schema = other.schema;
        content = other.content;
        context = std::move(other.context);
        supplements = std::move(other.supplements);
        seed = other.seed;
        random = std::move(other.random);
        purse = std::move(other.purse);
        playTime = other.playTime;
        partySwitches = other.partySwitches;
        worldFlags = std::move(other.worldFlags);
        economy = std::move(other.economy);
        other.releaseMovedSupplements();
    }
    return *this;
}

void VornSaveJourney::releaseMovedSupplements() {
    for (VornSaveSupplement& supplement : supplements) {
        supplement.inputs.luck.reset();
        supplement.inputs.resistances.reset();
        supplement.inputs.poisonResistance.reset();
    }
}

VornSaveSnapshot::VornSaveSnapshot() {
    for (std::size_t slot = 0; slot < kRosterSize; ++slot) {
        roster[slot].identity = static_cast<std::uint8_t>(slot);
    }
}

}  // namespace kestrin
