// The ending a map event asks for, and which ending the session then plays.
// Kinds 0 to 2 record their win (in the party, the settings and the
// program's progress); 3 to 5 play the same three endings and record
// nothing; any other value behaves like 3.
#pragma once

#include <cstdint>

#include "flow/session_entry.h"

namespace kestrin {

enum class VornEndingRequest : std::uint32_t {
    Hollin = 0,
    Umbrane = 1,
    World = 2,
    HollinUnrecorded = 3,
    UmbraneUnrecorded = 4,
    WorldUnrecorded = 5,
};

// The session outcome that plays the request's ending.
constexpr VornSessionOutcome::Kind vornEndingOutcome(VornEndingRequest request) noexcept {
    switch (request) {
        case VornEndingRequest::Umbrane:
        case VornEndingRequest::UmbraneUnrecorded:
            return VornSessionOutcome::Kind::UmbraneEnding;
        case VornEndingRequest::World:
        case VornEndingRequest::WorldUnrecorded:
            return VornSessionOutcome::Kind::WorldEnding;
        default:
            return VornSessionOutcome::Kind::HollinEnding;
    }
}

}  // namespace kestrin
