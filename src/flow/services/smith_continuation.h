// One visit of the Smith, Guild, Bank, Tavern or Temple: its work hold and
// authorised frame, the current quote and its result, the Temple's prices
// and heal, and the reserved service day with what departure publishes. The
// journey owner holds the admitted visit in `smith` and a begun, not yet
// admitted one in `pendingSmith`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "flow/journey/encounter_flow.h"
#include "graphics/indexed_frame.h"
#include "model/item.h"
#include "model/journey_random_state.h"
#include "rules/equipment_purchase.h"
#include "rules/gameplay_context.h"
#include "rules/service_day.h"
#include "rules/service_economy.h"
#include "rules/temple.h"

namespace kestrin {

// What a visit's departure publishes, taken from its service-day
// reservation. Assignment stores member by member through the watched
// values.
struct VornEncounterFlow::SmithDepartureBinding {
    explicit SmithDepartureBinding(const VornServiceDayCandidate& reservation);

    VornGameplayContext context;           // reserved
    VornGameplayContext departureContext;  // after the service day
    VornServiceEconomy economy;
    VornServiceEconomy departureEconomy;
    VornJourneyRandomState random;
    VornJourneyRandomState departureRandom;
    bool deferredService = false;  // the reserved day owes a deferred day service
};

// The day a visit's departure may reserve: one day later, with the new-day
// mark cleared from 05:00 on; empty outside a regional context.
std::optional<VornGameplayContext> vornPrepareSmithDeparture(const VornGameplayContext& context);

struct VornEncounterFlow::SmithContinuation {
    // Visit kinds.
    static constexpr std::uint8_t kBank = 0;
    static constexpr std::uint8_t kSmith = 1;
    static constexpr std::uint8_t kGuild = 2;
    static constexpr std::uint8_t kTavern = 3;
    static constexpr std::uint8_t kTemple = 4;

    SmithContinuation() { healQuote.status = 2; }

    std::uint64_t workId = 0;  // the hold of work slot 7; 0 while pending
    std::uint64_t frameGeneration = 0;
    std::uint64_t operationGeneration = 0;
    std::uint64_t reservationSerial = 0;
    std::shared_ptr<const IndexedFrame> frame;
    std::uint8_t member = 0;
    std::uint8_t slot = 0;
    std::uint8_t category = 1;
    std::uint32_t service = 3;  // 1 sell, 2 identify, 3 repair
    bool quoteReady = false;
    bool departed = false;
    bool resultPublished = false;
    bool buyQuote = false;
    bool templeVisit = false;
    bool paidDayAdded = false;
    bool serviceMapReloaded = false;
    std::uint8_t kind = kSmith;
    std::uint8_t donations = 0;
    bool tipAllowed = false;
    std::uint8_t blessingGiven = 0;
    bool drunkSeen = false;
    VornTempleSurcharges templeSurcharges;
    std::uint64_t templeRevision = 0;
    std::uint32_t itemOutcome = 3;
    VornItem itemBefore;
    VornItem itemAfter;
    std::uint32_t price = 0;
    std::uint32_t goldBefore = 0;
    std::uint32_t goldAfter = 0;
    VornTempleHealQuote healQuote;
    std::unique_ptr<VornTempleHealPreparation> preparedHeal;
    std::unique_ptr<VornServiceDayCandidate> replacementReservation;
    // An equipment purchase: the quote (both economies as they were when
    // quoted) or, after confirmation, the prepared purchase (the economy
    // after it), stamped with the operation generation and reservation
    // serial it was quoted under.
    struct Purchase {
        VornEquipmentPurchasePreparation preparation;
        std::uint64_t operationGeneration = 0;
        std::uint64_t reservationSerial = 0;
    };

    // The buy quote, replaced by the prepared purchase at confirmation.
    std::unique_ptr<Purchase> purchase;
    std::uint64_t quoteOperationGeneration = 0;
    std::uint64_t quoteReservationSerial = 0;
    std::unique_ptr<VornServiceDayCandidate> reservation;
    std::optional<SmithDepartureBinding> departure;  // engaged at admission
};

}  // namespace kestrin
