// One Training visit: its work hold and authorised frame, the members
// trained so far, the last quote and the member-day reservations. The
// journey owner holds the admitted visit in `training` and a begun one in
// `pendingTraining`.
#pragma once

#include <cstdint>
#include <memory>

#include "flow/journey/encounter_flow.h"
#include "graphics/indexed_frame.h"
#include "rules/service_day.h"
#include "rules/training.h"

namespace kestrin {

struct VornEncounterFlow::TrainingContinuation {
    // No service day can be reserved: the outcome of a new record.
    static constexpr std::uint32_t kNoReservation = 6;

    TrainingContinuation() { quote.status = kNoReservation; }

    std::uint64_t workId = 0;  // the hold of work slot 7; 0 while pending
    std::uint64_t frameGeneration = 0;
    std::uint64_t operationGeneration = 0;
    std::shared_ptr<const IndexedFrame> frame;
    std::uint8_t member = 0;           // the first active member at the start
    std::uint32_t trainedMembers = 0;  // bit per roster id
    bool quoteConfirmable = false;
    bool departed = false;
    bool levelPublished = false;
    bool serviceMapReloaded = false;
    VornTrainingQuote quote;
    std::unique_ptr<VornServiceDayCandidate> reservation;
    std::unique_ptr<VornServiceDayCandidate> replacementReservation;
    std::unique_ptr<VornTrainingPreparation> preparation;
};

}  // namespace kestrin
