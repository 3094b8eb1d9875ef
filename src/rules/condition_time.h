// Time passing for the party: the new calendar, the periodic worsening and
// healing of conditions, the start-of-day reset with the weariness of an
// unrested party, the merchants' restocking every tenth day with the bank
// interest, and the chances to shake off confusion and paralysis. Every flow
// that lets time pass builds one over copies of the party lanes, services it
// with budgeted draws and publishes what it holds when it finishes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "model/character.h"
#include "model/party_state.h"
#include "rules/consequence_draw.h"
#include "rules/damage_type.h"
#include "rules/gameplay_context.h"
#include "rules/merchant_wares.h"
#include "rules/service_economy.h"

namespace kestrin {

enum class VornTimeMode : std::uint32_t {
    Ordinary = 0,     // movement, combat, shooting, casting, barriers, stepped events
    Resting = 1,
    EventScript = 2,  // time spent inside an event script
    Reserved = 3,     // accepted; like 2, it makes no start-of-day reset
};

enum class VornTimeCall : std::uint32_t {
    Everything = 0,
    CalendarOnly = 1,  // the calendar and the day changes, no condition ticks
};

class VornConditionTimeCandidate {
public:
    static constexpr std::int32_t kFinished = 11;

    // std::invalid_argument "Noncanonical consequence time context", "Invalid
    // time call mode", the calendar's refusals, "Invalid current merchant
    // economy", "Missing daily economy" (a restock day without an economy)
    // and "Missing condition-tick resistances".
    VornConditionTimeCandidate(const VornGameplayContext& context, std::uint64_t minutes,
                               const VornPartyLanes<VornCharacter>& members,
                               const VornPartyLanes<VornCombatInputs>& inputs,
                               const std::optional<VornServiceEconomy>& economy, VornTimeMode mode, VornTimeCall call);

    // True when finished; false when the budget ran out (call again).
    bool service(VornConsequenceDraw& draw);

    bool operator==(const VornConditionTimeCandidate&) const = default;

    VornGameplayContext context;
    std::array<VornCharacter, 6> members{};
    std::uint64_t memberCount = 0;
    std::array<VornCombatInputs, 6> inputs{};
    std::uint64_t inputCount = 0;
    std::optional<VornServiceEconomy> economy;
    bool partyNeedsRest = false;
    bool temporariesReset = false;
    std::int32_t phase = 0;
    VornGameplayContext contextAfter;
    VornTimeMode mode = VornTimeMode::Ordinary;
    VornTimeCall call = VornTimeCall::Everything;
    std::shared_ptr<VornMerchantStockCandidate> merchantStock;  // while the merchants restock
    std::uint32_t memberIndex = 0;

private:
    VornCombatInputs& laneInputs(std::size_t lane);
    // One step of the current phase; false when it waits for the budget.
    bool step(VornConsequenceDraw& draw);
    bool conditionSave(VornConsequenceDraw& draw, std::size_t condition, VornDamageType against, const char* message);
    void tickMember(VornCharacter& member);
    bool settleCalendar(VornConsequenceDraw& draw);
    void startDay();
};

}  // namespace kestrin
