// A detached event world for the tests of the kinds that change the world or
// move the party: indoor Hollin maps 3 and 5 (each with an object file; map
// 5's run destination is (9, 10)), a retained journey random state, monster
// records in both archives so that destinations stage, and a party of three
// (roster 2, 5, 7) with a gameplay context and combat inputs, standing on
// map 3 at (3, 4) facing north. Each map runs the records a test puts into
// `records`; every map's texts are the single string "zero". The FM effect
// and voice hooks record what they are asked to play.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "events/event_interpreter.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/events/event_file.h"
#include "support/formats/map_values.h"
#include "support/model/world_loaders.h"

namespace kestrin::fixtures {

inline constexpr VornMapIdentity kDetachedHome{VornSide::Hollin, 3};
inline constexpr VornMapIdentity kDetachedAway{VornSide::Hollin, 5};

struct DetachedEventRig {
    DetachedEventRig();

    // Puts (or replaces) a map and its object file into the loaders.
    void addMap(const MapValue& value);

    VornEventExecutionResult begin();
    // Resumes with a signal (an acknowledgement unless given) or another
    // answer, as the player's input.
    VornEventExecutionResult resume(const VornEventExecutionState& state,
                                    VornPresentationResponse::Value answer = VornPresentationResponse::Signal::acknowledge);
    // Runs a state without an answer; a state that has dispatched before
    // skips the preflight.
    VornEventExecutionResult run(const VornEventExecutionState& state);
    // The state begin would build at the camera's cell, line 0, with one
    // instruction counted (so that run skips the preflight).
    VornEventExecutionState standing();

    std::map<VornMapIdentity, std::vector<EvtRecord>> records;
    CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornGameFlags flags;
    VornCamera camera{kDetachedHome, 3, 4, VornDirection::North};
    VornEventInterpreter interpreter;
    VornEventInterpreter::ScriptProvider scripts;
    VornEventInterpreter::TextProvider texts;
    std::vector<unsigned> effects;
    std::vector<unsigned> voices;
};

}  // namespace kestrin::fixtures
