// Journey event work by hand for the detached event tests.
#include "support/flow/detached_work.h"

#include <stdexcept>

#include "events/event_publication.h"

namespace kestrin::test {

void detachedEventWork(JourneyPlay& play, const std::function<void(VornEventFlow&)>& work) {
    VornEventFlow& flow = *play.flow;
    VornEncounterFlow& journey = *flow.encounter;
    // A journey already in its event phase is left as it is, so work can run in the middle of an
    // event.
    if (journey.journeyPhase() != VornEncounterFlow::kEventPhase) journey.holdJourneyEventWork();
    VornEventPublication publication([&journey](unsigned effect) { journey.fmEffect(effect); },
                                     [&journey](unsigned voice) { journey.eventVoice(voice); }, *journey.guard,
                                     *journey.currentEvents, [&journey] {
                                         if (journey.failed) {
                                             throw std::logic_error("Stale Journey event continuation");
                                         }
                                     });
    // Binding needs both a suspension and the journey's event state; without either one the
    // publication stays unbound.
    if (flow.suspended && flow.journeyEventState) {
        publication.continuation(flow.suspended->state, *flow.journeyEventState, flow.transition != nullptr);
    }
    struct Lend {
        VornEventFlow& flow;
        // `lend` is declared after `publication` and so is destroyed first: the flow drops its
        // pointer before the publication it points to is gone, also when `work` throws.
        ~Lend() {
            flow.preparation = nullptr;
            flow.dispatching = false;
        }
    } lend{flow};
    flow.preparation = &publication;
    flow.dispatching = true;
    work(flow);
}

}  // namespace kestrin::test
