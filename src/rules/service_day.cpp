// The service-day reservation: construction, the deferred generation, the
// proof of the reservation and the rebinds.
#include "rules/service_day.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "rules/bank.h"
#include "rules/consequence_draw.h"
#include "rules/equipment_purchase.h"
#include "rules/gameplay_calendar.h"

namespace kestrin {
namespace {

constexpr std::uint32_t kDayMinutes = 1440;
// Upper limit on the draws of a single `service` call, whatever budget the caller offers.
constexpr std::uint32_t kSliceDraws = 64;
// A deferred generation takes at most this many draws; the cursor must leave room.
constexpr std::uint64_t kDeferredHeadroom = 2560;
constexpr std::uint64_t kLastDeferrableCursor = std::numeric_limits<std::uint64_t>::max() - kDeferredHeadroom;

// The context after the charge, with the 05:00 turn dropped once the day has
// passed it.
VornGameplayContext successorOf(const VornGameplayContext& context, VornScriptServiceCharge charge) {
    VornGameplayContext start = context;
    // The clock goes back to midnight and the elapsed minutes join the advance: at minute 600 a
    // charge of 1440 advances 2040. With the largest accepted charge, 32767, and minute 1439 the
    // sum is 34206, so the modulus does not wrap.
    start.minutes = 0;
    const std::uint32_t advance = (std::uint32_t{charge} + context.minutes) % 65536;
    VornGameplayContext next = vornPrepareTime(start, advance).context;
    if (next.minutes > 299) {
        next.newDay = false;
    }
    return next;
}

// New stock needs a change of day, then either a landing on day 1, 11, 21 and so on, or a charge
// above one day. With a charge of 1440, day 10 to 11 generates and day 11 to 12 does not; with
// 2880, day 12 to 14 does.
bool generationRule(const VornGameplayContext& before, const VornGameplayContext& after,
                    VornScriptServiceCharge charge) {
    // Charges above 32,767 never get here (the constructor refuses them), so
    // the signed comparison is a plain one.
    return after.day != before.day && (after.day % 10 == 1 || charge > kDayMinutes);
}

bool sameBalances(const VornBankBalances& a, const VornBankBalances& b) {
    return a.gold == b.gold && a.gems == b.gems;
}

void requireDeferrable(const VornJourneyRandomState& state, const char* message) {
    // A cursor exactly at the limit still passes, since it leaves room for all 2560 draws.
    if (state.draws > kLastDeferrableCursor) {
        throw std::overflow_error(message);
    }
}

}  // namespace

// `after` begins as a plain copy and is computed in the body, once the context and the charge have
// passed their checks.
VornServiceDayCandidate::VornServiceDayCandidate(const VornGameplayContext& context, const VornServiceEconomy& economy,
                                                 const VornJourneyRandomState& randomState,
                                                 VornScriptServiceCharge serviceCharge, bool bank, bool deferGeneration)
    : before(context),
      after(context),
      beforeEconomy(economy),
      afterEconomy(economy),
      reservedRandom(randomState),
      random(randomState),
      charge(serviceCharge),
      bankVisit(bank) {
    if (!vornRegionalContext(context)) {
        throw std::invalid_argument("Unsupported script service context");
    }
    if (serviceCharge > std::numeric_limits<std::int16_t>::max()) {
        // Read as signed it would be negative: days passing without restock.
        throw std::overflow_error("Service-day charge exceeds the signed minute range");
    }
    after = successorOf(context, serviceCharge);
    vornValidateCurrentServiceEconomy(economy);
    generationNeeded = generationRule(before, after, serviceCharge);
    // Three states can result: no generation needed (ready, not deferred), generation put off
    // (ready and deferred), or generation due now (not ready until `service` finishes). The other
    // methods tell the cases apart by these flags.
    if (generationNeeded) {
        deferred = deferGeneration;
        if (deferGeneration) {
            requireDeferrable(randomState, "Deferred service-day random capacity exhausted");
        }
        ready = deferGeneration;
    } else {
        deferred = false;
        ready = true;
    }
}

// Generates the stock in slices. A false return means the budget ran out first; the progress stays
// in `stock` and `random`, and the caller calls again. The guard runs on entry, is handed to the
// draws, and runs again around the completion, so it can stop the work by throwing.
bool VornServiceDayCandidate::service(std::uint32_t budget, const std::function<void()>& guard,
                                      const std::function<void()>& completion) {
    const auto callGuard = [&guard] {
        if (guard) {
            guard();
        }
    };
    callGuard();
    if (ready && !deferred) {
        return true;
    }
    // Set before the first draw, so that even an unfinished slice bars the methods that would
    // rebuild the reservation or replace its random state.
    generationStarted = true;
    VornConsequenceDraw draw;
    draw.random = &random;
    // A budget of 200 gives 64 draws in this call, and a budget of 10 gives 10.
    draw.budget = std::min(budget, kSliceDraws);
    draw.onDraw = guard;
    if (!stock.service(draw)) {
        return false;
    }
    vornValidateMerchantWares(stock.wares);
    callGuard();
    if (completion) {
        try {
            completion();
        } catch (...) {
            // The guard gets its turn before the completion's exception goes on; if the guard
            // throws too, its exception replaces that one.
            callGuard();
            throw;
        }
    }
    callGuard();
    // Results are stored after the last guard call, so an exception before this point leaves
    // `afterEconomy`, `deferred` and `ready` as they were. A bank visit keeps its balances here
    // and gets its interest in `settleBank`.
    afterEconomy.wares = stock.wares;
    afterEconomy.bank = bankVisit ? beforeEconomy.bank : vornPrepareBankInterest(beforeEconomy.bank);
    deferred = false;
    ready = true;
    return true;
}

// Recomputes what the stored fields must be from `before`, `charge` and `beforeEconomy`, then
// checks the one state that applies. The methods returning a changed copy call it on the copy as
// well, so a new field that must follow another should be checked here.
void VornServiceDayCandidate::validateReservation() const {
    if (!ready) {
        throw std::invalid_argument("Service-day departure is incomplete");
    }
    if (!vornRegionalContext(before) || charge > std::numeric_limits<std::int16_t>::max() ||
        !(after == successorOf(before, charge)) || generationNeeded != generationRule(before, after, charge)) {
        throw std::invalid_argument("Service-day context successor changed");
    }
    vornValidateCurrentServiceEconomy(beforeEconomy);
    // The random state is not compared in this case: an unfinished `service` may already have
    // advanced it while the reservation is still deferred.
    if (deferred) {
        if (!(afterEconomy == beforeEconomy) || !generationNeeded) {
            throw std::invalid_argument("Deferred service-day reservation changed");
        }
        return;
    }
    const VornJourneyRandomState continued = random.continuation();
    if (generationNeeded) {
        vornValidateMerchantWares(afterEconomy.wares);
        const VornBankBalances expected = bankVisit ? beforeEconomy.bank : vornPrepareBankInterest(beforeEconomy.bank);
        // Generation must have consumed draws, so the cursor has to be strictly past the reserved
        // one.
        if (!sameBalances(afterEconomy.bank, expected) || continued.valid != reservedRandom.valid ||
            continued.state == 0 || !(reservedRandom.draws < continued.draws)) {
            throw std::invalid_argument("Triggering service-day successor changed");
        }
        return;
    }
    // Without generation nothing may differ: same stock, same balances and an untouched random
    // state.
    if (afterEconomy.wares != beforeEconomy.wares || !sameBalances(afterEconomy.bank, beforeEconomy.bank) ||
        !(continued == reservedRandom)) {
        throw std::invalid_argument("Nontriggering service-day successor changed");
    }
}

void VornServiceDayCandidate::validateComplete() const {
    validateReservation();
    if (deferred) {
        throw std::invalid_argument("Service-day generation is deferred");
    }
}

VornServiceDayCandidate VornServiceDayCandidate::addTemplePaidDay() const {
    validateReservation();
    if (generationStarted || (generationNeeded && !deferred)) {
        throw std::logic_error("Temple payment followed departure generation");
    }
    // The sum cannot wrap, but it can pass 32767, and then the constructor refuses it: 31680 +
    // 1440 = 33120 throws. A full rebuild is needed because the longer charge can turn a day
    // without generation into one with it.
    const auto longer = static_cast<VornScriptServiceCharge>((std::uint32_t{charge} + kDayMinutes) % 65536);
    return VornServiceDayCandidate(before, beforeEconomy, reservedRandom, longer, false, true);
}

VornServiceDayCandidate VornServiceDayCandidate::rebindContext(const VornGameplayContext& context) const {
    validateReservation();
    // Only the party effects and the light and resistance counters may change.
    VornGameplayContext unchanged = context;
    unchanged.effects = before.effects;
    unchanged.lightResistances = before.lightResistances;
    // With the permitted fields overwritten by the old ones, whole-context equality proves that
    // nothing else changed, including fields added later.
    if (!(unchanged == before) || generationStarted || (generationNeeded && !deferred)) {
        throw std::logic_error("Service effect rebind changed calendar or followed generation");
    }
    return VornServiceDayCandidate(context, beforeEconomy, reservedRandom, charge, bankVisit, true);
}

VornServiceDayCandidate VornServiceDayCandidate::rebindPurchase(const VornServiceEconomy& economy,
                                                                VornInventoryCategory category, std::uint64_t slot,
                                                                const VornItem& item, std::uint32_t side,
                                                                std::uint32_t shop) const {
    if (!ready) {
        throw std::invalid_argument("Equipment Buy requires a complete purchase departure");
    }
    validateReservation();
    vornValidateEquipmentPurchaseEconomyDelta(beforeEconomy, economy, category, slot, item, side, shop);
    vornValidateCurrentServiceEconomy(economy);
    VornServiceDayCandidate result = *this;
    result.beforeEconomy = economy;
    // Before generation `afterEconomy` mirrors `beforeEconomy`, so the purchase must reach both or
    // validation fails. After generation it holds the new stock, which a purchase from the old
    // stock must not overwrite.
    if (!generationNeeded || deferred) {
        result.afterEconomy = economy;
    }
    result.validateReservation();
    return result;
}

VornServiceDayCandidate VornServiceDayCandidate::rebindBank(const VornServiceEconomy& economy) const {
    validateReservation();
    if (!bankVisit || economy.wares != beforeEconomy.wares) {
        throw std::logic_error("Bank transfer changed stock or followed settlement");
    }
    VornServiceDayCandidate result = *this;
    // Both sides take the new balances, because during a bank visit no interest separates them,
    // whether or not stock was generated.
    result.beforeEconomy.bank = economy.bank;
    result.afterEconomy.bank = economy.bank;
    result.validateReservation();
    return result;
}

VornServiceDayCandidate VornServiceDayCandidate::settleBank() const {
    validateReservation();
    VornServiceDayCandidate result = *this;
    if (result.bankVisit) {
        // Interest that `service` held back is applied here. If generation is still deferred,
        // clearing `bankVisit` is enough, since `service` will then add the interest itself. A
        // second call changes nothing.
        if (result.generationNeeded && !result.deferred) {
            result.afterEconomy.bank = vornPrepareBankInterest(result.beforeEconomy.bank);
        }
        result.bankVisit = false;
    }
    result.validateReservation();
    return result;
}

VornServiceDayCandidate VornServiceDayCandidate::upgradeTemplePaid() const {
    if (charge != kDayMinutes || !ready) {
        throw std::invalid_argument("Temple upgrade requires a complete one-day reservation");
    }
    validateReservation();
    if (!vornRegionalContext(before)) {
        throw std::invalid_argument("Temple two-day departure exceeds the supported year");
    }
    constexpr VornScriptServiceCharge kTwoDays = 2 * kDayMinutes;
    const VornGameplayContext twoDays = successorOf(before, kTwoDays);
    // Stock already generated or deferred for one day is kept, and only the charge and the context
    // move on. Otherwise the reservation is rebuilt, because 2880 minutes exceeds one day and now
    // calls for generation, which is deferred.
    if (generationNeeded) {
        VornServiceDayCandidate result = *this;
        result.charge = kTwoDays;
        result.after = twoDays;
        result.validateReservation();
        return result;
    }
    return VornServiceDayCandidate(before, beforeEconomy, reservedRandom, kTwoDays, false, true);
}

VornServiceDayCandidate VornServiceDayCandidate::rebindRandom(const VornJourneyRandomState& randomState) const {
    validateReservation();
    if (generationStarted || (generationNeeded && !deferred)) {
        throw std::logic_error("Service animation followed retained day generation");
    }
    if (deferred) {
        requireDeferrable(randomState, "Service animation would consume reserved day RNG");
    }
    VornServiceDayCandidate result = *this;
    // Both random members change together, since a reservation without generation is valid only
    // while they match.
    result.reservedRandom = randomState;
    result.random = VornCombatRandom(randomState);
    result.validateReservation();
    return result;
}

VornJourneyRandomState VornServiceDayCandidate::departureRandom() const {
    // While deferred, the reserved state is returned even if `service` has already made some
    // draws, so an unfinished generation does not show.
    return deferred ? reservedRandom : random.continuation();
}

}  // namespace kestrin
