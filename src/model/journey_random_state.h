// The continuation of the journey's random draws: the state the combat random
// source resumes from and hands back. Kept in the world's saveable state so
// that events and arrivals replay identically.
#pragma once

#include <cstdint>

#include "model/watched_values.h"

namespace kestrin {

struct VornJourneyRandomState {
    VornMutable<bool> valid;  // the state holds a usable continuation
    VornMutable<std::uint32_t> state;
    VornMutable<std::uint64_t> draws;  // draws taken so far

    bool operator==(const VornJourneyRandomState&) const = default;
};

}  // namespace kestrin
