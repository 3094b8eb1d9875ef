// Service-event settlement: a detached event that opened a town service left
// its continuation with the flow; the service screen that opened claims it
// for itself, and when the party leaves the service exactly that owner
// resumes the event once, on the live state, under the journey's
// publication. The settlement of the Smith's and the Training screen lives
// here too: it is what that one resumption is for.
#include <stdexcept>
#include <variant>

#include "events/event_system.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"

namespace kestrin {
namespace {

constexpr std::uint8_t kSettlementTownServiceOpcode = 17;

}  // namespace

void VornEventFlow::claimServiceContinuation(const void* owner) {
    requireCurrentOwners();
    const VornPresentationRequest* request = pendingRequest();
    if (owner == nullptr || request == nullptr || !serviceContinuation ||
        request->source.opcode != kSettlementTownServiceOpcode ||
        (serviceSettlementOwner != nullptr && serviceSettlementOwner != owner)) {
        throw std::logic_error("Service Event continuation cannot acquire this settlement owner");
    }
    serviceContinuation->check(suspended->state);
    serviceSettlementOwner = owner;
}

VornWorld& VornEventFlow::requireServiceSettlementOwner(const void* owner) {
    if (owner == nullptr || owner != serviceSettlementOwner || !suspended || !journeyOpen() ||
        encounter->journeyPhase() != VornEncounterFlow::kEventPhase) {
        throw std::logic_error("Service Event settlement owner is absent or stale");
    }
    return encounter->world;
}

void VornEventFlow::requireServiceSettlementEntry(const void* owner) {
    requireServiceSettlementOwner(owner);
    if (preparation != nullptr) throw std::logic_error("Service Event settlement cannot be entered recursively");
}

VornManualEventResult VornEventFlow::resumeOwnedServiceEvent(const void* owner) {
    requireServiceSettlementOwner(owner);
    if (preparation == nullptr || !serviceContinuation) {
        throw std::logic_error("Service Event continuation was already consumed or is not authorized");
    }
    VornEventExecutionState state = suspended->state;
    const VornEventPublication& publication = *preparation;
    publication.check();
    try {
        serviceContinuation->check(state);
        if (state.script) publication.script(*state.script);
    } catch (const std::logic_error&) {
        publication.guard->poisoned = true;
        throw std::logic_error("Event continuation or resource preimage changed");
    }
    if (state.source) {
        if (publication.sourceLocation) VornMutationWatch::write(&publication.sourceLocation);
        publication.sourceLocation = state.source;
    } else {
        publication.sourceLocation.reset();
    }
    if (smithUi && smithUi->signInMode && signInSettling && party.innSignedIn.get()) state.camera = camera;
    serviceContinuation.reset();
    VornPresentationResponse response{VornPresentationResponse::Signal::acknowledged};
    response.playerInput = true;
    return events.resumeManualEvent(std::move(state), response, world, party, camera, flags, preparation);
}

IndexedFrame VornEventFlow::settleServiceEvent(bool training) {
    // The screen's own address binds the continuation; a closed screen owns
    // nothing.
    const void* owner = nullptr;
    if (training) {
        if (trainingUi) owner = &trainingUi->artState;
    } else {
        owner = smithUi.get();
    }
    // The departure first: until it the visit holds the journey in its
    // service phase, where no owner could settle anyway.
    if (!serviceDeparted) throw std::logic_error("Service has not reached its settlement boundary");
    requireServiceSettlementEntry(owner);
    bool& settling = training ? trainingSettling : smithSettling;
    std::optional<VornManualEventResult>& kept = training ? trainingResult : smithResult;
    const auto report = [this, training](bool closing) {
        if (training) {
            encounter->checkTrainingBoundary(closing ? VornTrainingBoundary::SettlementClosed
                                                     : VornTrainingBoundary::SettlementOpened);
        } else {
            encounter->checkSmithBoundary(closing ? VornSmithBoundary::SettlementClosed
                                                  : VornSmithBoundary::SettlementOpened);
        }
    };
    const auto step = [&, owner] {
        report(false);
        if (!kept) {
            VornManualEventResult result = resumeOwnedServiceEvent(owner);
            if (!std::holds_alternative<VornManualEventCompleted>(result)) {
                throw std::runtime_error(training ? "Training terminal Event failed"
                                                  : "Ironworks mandatory Event settlement failed");
            }
            kept = std::move(result);
        }
        if (!serviceSettlementPublished) {
            // Driving the completion tells the event observer and redraws
            // the scene under the journey's publication.
            drive(*kept, false, false, OrdinaryCause::Refresh, false);
            preparation->guard->check();
            serviceSettlementPublished = true;
        }
        report(true);
        suspended.reset();
        if (training) {
            trainingUi.reset();
        } else {
            smithUi.reset();
        }
        kept.reset();
        serviceDeparted = false;
        serviceSettlementPublished = false;
        settling = false;
    };
    settling = true;
    // The journey's publication only passes its checks while the flow is
    // dispatching.
    return underDispatch([&] { return journeyEventWork(step, false); });
}

IndexedFrame VornEventFlow::settleSmithEvent() { return settleServiceEvent(false); }

IndexedFrame VornEventFlow::settleTrainingEvent() { return settleServiceEvent(true); }

}  // namespace kestrin
