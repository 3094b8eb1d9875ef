// Temple prices: the surcharges of a temple town and the run-wide price state
// that temple and smith visits prepare against and publish with a raised
// revision.
#pragma once

#include <cstdint>

namespace kestrin {

struct VornTempleSurcharges {
    std::int16_t heal = 0;
    std::int16_t revival = 0;
    std::int16_t eradication = 0;
    std::int16_t uncurse = 0;
    std::int16_t donation = 0;  // gold a donation costs; 0 = no donations

    bool operator==(const VornTempleSurcharges&) const = default;
};

struct VornTemplePriceState {
    VornTempleSurcharges surcharges;
    std::uint64_t revision = 0;
};

}  // namespace kestrin
