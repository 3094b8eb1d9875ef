// The one std::out_of_range the cue sheet readers let through: a TRACK or
// INDEX number too wide for its field, which the sheet's digit conversions
// refuse with the standard library's conversion messages (data/cue_lines.h).
// Shared by the targets that reach a cue sheet; any other std::out_of_range
// comes from somewhere else and is a finding.
#pragma once

#include <stdexcept>

#include "fuzz_target.h"

namespace kestrin::fuzz {

inline void expectCueNumberRefusal(const std::out_of_range& refusal) {
    expectMessage(refusal, {"stoul", "stoull"});
}

}  // namespace kestrin::fuzz
