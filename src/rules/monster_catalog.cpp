// The monster record's accessors and checks.
#include "rules/monster_catalog.h"

#include <stdexcept>

namespace kestrin {

std::uint16_t VornMonsterRecord::baseHp() const {
    return static_cast<std::uint16_t>(bytes[kBaseHpOffset] | (bytes[kBaseHpOffset + 1] << 8));
}

bool VornMonsterRecord::supportsRendering() const {
    return imageNumber() != kNoImage && effectNumber() <= 15;
}

void VornMonsterRecord::validatePresentation() const {
    if (!supportsRendering()) {
        throw std::invalid_argument("Invalid monster image/effect metadata");
    }
}

}  // namespace kestrin
