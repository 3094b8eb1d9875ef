// The day a town visit costs. When a visit begins its flow reserves the day as
// a candidate holding, side by side, the state before the visit and the state
// the departure will publish, and able to prove at any moment that the second
// follows from the first. A day that changes onto a restock day (or a charge
// longer than a day) also regenerates the merchant stock from the reserved
// random state and pays a day of bank interest; that generation is deferred
// to the departure and runs in bounded slices. Effects of the visit on the
// reserved inputs go through the rebind operations, each returning a new,
// re-proven candidate.
#pragma once

#include <cstdint>
#include <functional>

#include "model/item.h"
#include "model/journey_random_state.h"
#include "model/watched_values.h"
#include "rules/combat_random.h"
#include "rules/gameplay_context.h"
#include "rules/merchant_wares.h"
#include "rules/service_economy.h"

namespace kestrin {

// Minutes a service takes: 1440 a day; a paid temple service adds a day.
using VornScriptServiceCharge = std::uint16_t;

class VornServiceDayCandidate {
public:
    // Fails with "Invalid combat continuation", "Unsupported script service
    // context", the calendar errors, the economy check, and std::overflow_error
    // "Deferred service-day random capacity exhausted", in that order.
    VornServiceDayCandidate(const VornGameplayContext& context, const VornServiceEconomy& economy,
                            const VornJourneyRandomState& randomState, VornScriptServiceCharge charge,
                            bool bankVisit, bool deferGeneration);

    // Runs (part of) the day generation with at most min(budget, 64) draws.
    // False while unfinished; true once nothing more is needed. `guard` is
    // called around the work and on every draw; `completion` once, when the
    // generation has finished and before it is stored.
    bool service(std::uint32_t budget, const std::function<void()>& guard, const std::function<void()>& completion);

    // std::invalid_argument unless `after` and `afterEconomy` follow from the
    // reserved inputs.
    void validateReservation() const;
    // Also refuses a generation still owed: "Service-day generation is deferred".
    void validateComplete() const;

    VornServiceDayCandidate addTemplePaidDay() const;
    VornServiceDayCandidate rebindContext(const VornGameplayContext& context) const;
    VornServiceDayCandidate rebindPurchase(const VornServiceEconomy& economy, VornInventoryCategory category,
                                           std::uint64_t slot, const VornItem& item, std::uint32_t side,
                                           std::uint32_t shop) const;
    VornServiceDayCandidate rebindBank(const VornServiceEconomy& economy) const;
    VornServiceDayCandidate settleBank() const;
    VornServiceDayCandidate upgradeTemplePaid() const;
    VornServiceDayCandidate rebindRandom(const VornJourneyRandomState& randomState) const;

    // The journey random state a departure publishes.
    VornJourneyRandomState departureRandom() const;

    VornGameplayContext before;
    VornGameplayContext after;
    VornServiceEconomy beforeEconomy;
    VornServiceEconomy afterEconomy;
    VornJourneyRandomState reservedRandom;
    VornCombatRandom random;
    VornMerchantStockCandidate stock;
    VornMutable<VornScriptServiceCharge> charge;
    VornMutable<bool> generationNeeded;
    VornMutable<bool> ready;
    VornMutable<bool> bankVisit;
    VornMutable<bool> deferred;
    VornMutable<bool> generationStarted;
};

}  // namespace kestrin
