// The session's record of the journey ticket it last handed over, the
// start-up check of a new game's first publication and the committed save
// mark.
#include "app/encounter_handoff.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "app/gameplay_services.h"
#include "model/restore_guard.h"

namespace kestrin {

namespace {

constexpr const char* kHandoffStaleStartup = "Stale encounter startup callback";

}  // namespace

EncounterHandoff::EncounterHandoff(VornEventFlow& flow)
    : flow_(flow), exceptionsInFlight_(static_cast<std::int32_t>(std::uncaught_exceptions())) {}

EncounterHandoff::~EncounterHandoff() {
    if (!ticket_ || std::uncaught_exceptions() <= exceptionsInFlight_) return;
    // Already unwinding: a second exception here would end the program, and
    // the session's own exception is the one the caller must see.
    try {
        flow_.failEncounterHandoff(*ticket_);
    } catch (...) {
        flow_.closed = true;
    }
}

bool EncounterHandoff::ticketCurrent() const {
    // A journey that vanished under a held ticket is as stale as one that
    // moved on.
    return flow_.encounter != nullptr && flow_.encounter->current(*ticket_) && flow_.encounterFrameCurrent();
}

void EncounterHandoff::verify() const {
    if (!ticket_) return;
    if (!ticketCurrent()) throw std::runtime_error(kHandoffStaleStartup);
}

void EncounterHandoff::retain() {
    if (!flow_.encounterFrameCurrent()) throw std::runtime_error("Stale encounter handoff");
    if (flow_.encounter != nullptr) ticket_ = flow_.encounter->ticket();
}

void EncounterHandoff::fail() {
    if (ticket_) flow_.failEncounterHandoff(*ticket_);
}

std::function<void()> EncounterHandoff::startupCheck() const {
    return [this] {
        VornEncounterFlow* journey = flow_.encounter.get();
        // Without a journey or its guard there is nothing the publication
        // could have been prepared against.
        if (journey == nullptr || journey->guard == nullptr) throw std::runtime_error(kHandoffStaleStartup);
        journey->guard->check();
        verify();
    };
}

std::uint32_t committedSaveMark(const VornGameplayServices& services, VornEventFlow& flow) {
    try {
        if (services.programState == nullptr) throw std::logic_error("Program state is missing");
        const VornWallClock::Sample sample = services.programState->clock();
        if (sample.hundredths >= 100) throw std::invalid_argument("Invalid wall-clock hundredth");
        return sample.dosSeconds;
    } catch (const std::exception& e) {
        const std::string message = std::string("Game saved, but wall clock reset failed after publication: ") +
                                    e.what() + ". Closing the gameplay session.";
        std::cerr << message << '\n';
        flow.closeGameplay();
        throw std::runtime_error(message);
    }
}

}  // namespace kestrin
