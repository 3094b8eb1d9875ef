// Run, monster target and Moon Ray.
#include "rules/fight_candidates.h"

#include <stdexcept>

#include "model/spell_rules.h"

namespace kestrin {

// Settles three fight questions with random draws that may run out of budget partway. Each service
// method draws while the budget lasts and otherwise returns false, leaving its progress in the
// object's fields, so the same object must be serviced again until it returns true. Nothing is
// applied to the party here: the results wait in public fields for the caller.
VornRunCandidate::VornRunCandidate(std::uint32_t threshold_) : threshold(threshold_) {
    // A threshold of 0 or 1 can never escape because the lowest roll is 1, while 101 or more
    // always does.
    if (threshold_ > 255) {
        throw std::invalid_argument("Invalid unsigned Run threshold");
    }
}

bool VornRunCandidate::service(VornConsequenceDraw& draw) {
    // A nonzero roll marks the attempt as decided, so a repeated call neither rolls again nor
    // repeats the sound effect.
    if (roll != 0) {
        return true;
    }
    while (draw.budget > 0) {
        if (const auto value = draw.draw(1, 100)) {
            roll = *value;
            escaped = roll < threshold;
            if (escaped) {
                vornEmitFmEffect(draw.fmEffect, 51);
            }
            return true;
        }
    }
    return false;
}

VornMonsterTargetCandidate::VornMonsterTargetCandidate(const VornPartyLanes<VornCharacter>& members,
                                                       std::uint32_t preference, std::uint32_t mask) {
    // The count is tested first because shifting a 32-bit mask by 32 or more is undefined. With 4
    // members, mask 16 leaves 1 after the shift and is refused.
    if (members.count < 32 && (mask >> members.count) != 0) {
        throw std::invalid_argument("Invalid combat participation mask");
    }
    if (members.count == 0) {
        finish(preference == kEveryone ? mask : 0);
        return;
    }
    for (std::uint32_t lane = 0; lane < members.count; ++lane) {
        if ((mask & (1u << lane)) == 0) {
            continue;
        }
        selectable[selectableCount++] = lane;
        const VornCharacter& member = members.lanes[lane];
        const VornCondition worst = member.worstCondition();
        // A lane refused here stays selectable but is not able, so it can still be picked first
        // and then force a redraw. Good is tested separately so that it counts as able wherever
        // its value sorts.
        if (worst > VornCondition::Confused && worst != VornCondition::Good) {
            continue;
        }
        able[ableCount++] = lane;
        const bool byClass = (preference == 0 || (preference >= 2 && preference <= 9)) &&
                             member.characterClass == preference;
        const bool byRace = preference == 12 && member.race == 2;
        if (preferred == kNoLane && (byClass || byRace)) {
            preferred = lane;
        }
    }
    if (preference == kEveryone) {
        finish(mask);
    } else if (selectableCount == 0) {
        finish(0);
    }
}

void VornMonsterTargetCandidate::finish(std::uint32_t mask) {
    chosen = mask;
    state = 3;
}

// An able lane ends the choice; any other moves to state 2, a draw among able lanes only. If lanes
// 0, 1 and 2 are selectable and 1 is not able, picking 1 leads to a draw between 0 and 2.
void VornMonsterTargetCandidate::take(std::uint32_t lane) {
    for (std::uint32_t i = 0; i < ableCount; ++i) {
        if (able[i] == lane) {
            return finish(1u << lane);
        }
    }
    state = 2;
}

bool VornMonsterTargetCandidate::service(VornConsequenceDraw& draw) {
    while (!finished()) {
        if (state == 2) {
            if (ableCount == 0) {
                finish(0);
                break;
            }
            if (draw.budget == 0) {
                return false;
            }
            if (const auto r = draw.draw(0, ableCount - 1)) {
                finish(1u << able[*r]);
            }
            continue;
        }
        // The preferred lane was recorded only after the condition test, so it is able and
        // finishes without a draw.
        if (preferred != kNoLane) {
            take(preferred);
            continue;
        }
        if (selectableCount == 1) {
            take(selectable[0]);
            continue;
        }
        if (draw.budget == 0) {
            return false;
        }
        // Six lanes take two draws: a 6 picks the last one, anything else sets state 1 and leads
        // to a draw among the first five. State 1 survives an exhausted budget, so the first draw
        // is not repeated.
        if (selectableCount == 6 && state == 0) {
            if (const auto r = draw.draw(1, 6)) {
                *r == 6 ? take(selectable[5]) : void(state = 1);
            }
        } else {
            const std::uint32_t last = selectableCount == 6 ? 4 : selectableCount - 1;
            if (const auto r = draw.draw(0, last)) {
                take(selectable[*r]);
            }
        }
    }
    return true;
}

bool VornMoonRayHealing::serviceMember(VornConsequenceDraw& draw, const VornPartyState& party, std::uint32_t year) {
    if (memberIndex >= party.party.members.size()) {
        return true;
    }
    // The flag keeps a member's effect from being emitted twice when the budget ends before the
    // roll; it is cleared once that member is done.
    if (!effectRequested) {
        effectRequested = true;
        vornEmitFmEffect(draw.fmEffect, 30);
    }
    while (draw.budget > 0) {
        if (const auto roll = draw.draw(1, 30)) {
            prepared = VornLearnedSpellRules::prepareFirstAid(party, memberIndex, year, *roll);
            ++memberIndex;
            effects.insert(effects.end(), prepared.effects.begin(), prepared.effects.end());
            effectRequested = false;
            return true;
        }
    }
    return false;
}

bool VornMoonRayHealing::service(VornConsequenceDraw& draw, const VornPartyState& party, std::uint32_t year) {
    while (memberIndex < party.party.members.size() && draw.budget > 0) {
        if (!serviceMember(draw, party, year)) {
            break;
        }
    }
    // Tests the position rather than the budget, so spending the last of the budget on the last
    // member still reports completion.
    return memberIndex >= party.party.members.size();
}

}  // namespace kestrin
