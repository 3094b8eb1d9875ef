// What a Rest keeps between its steps: the stage, the sleeping pulses, the
// dream sequence and the prepared recovery. The journey owner holds it in its
// `rest` slot from the rest's begin to its end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "flow/journey/encounter_flow.h"
#include "graphics/indexed_frame.h"
#include "model/party_state.h"
#include "rules/combat_random.h"
#include "rules/condition_time.h"
#include "rules/rest_recovery.h"
#include "rules/terrain_arrival.h"

namespace kestrin {

struct VornEncounterFlow::RestContinuation {
    // Stages: 0 danger question, 1 refused, 2 sleeping, 3 resting, 4
    // dreaming, 5 waking, 6 rested.
    static constexpr std::uint32_t kDreaming = 4;

    RestContinuation() { lanes.count = VornPartyLanes<std::uint8_t>::kLanes; }

    VornPartyLanes<std::uint8_t> lanes;
    std::uint32_t stage = 2;
    std::uint32_t pulses = 0;  // 0..10
    std::uint32_t fedMembers = 0;
    std::uint32_t dreamStep = 0;    // 0..7
    std::uint32_t dreamFrames = 0;  // 0..32
    std::array<std::uint64_t, 2> sampleDurations{};  // ns
    std::uint64_t dreamDeadline = 0;                 // ns
    std::optional<VornTerrainArrivalCandidate> arrival;
    std::string refusal;
    bool starving = false;
    bool presented = false;
    bool shelter = false;
    std::uint64_t pulseDeadline = 0;  // ms
    VornCombatRandom random{1};
    std::optional<VornConditionTimeCandidate> conditionTime;
    std::optional<VornRestRecovery> recovery;
    IndexedFrame dreamImage;
    IndexedFrame sceneFrame;
};

}  // namespace kestrin
