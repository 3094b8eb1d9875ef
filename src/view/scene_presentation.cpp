// The monster entries of the scene presentation: which monsters have an
// animation, where a new or spawned monster's animation starts, and the
// colour a spell leaves on the monster it hit.
#include "view/scene_presentation.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace kestrin {

namespace {

// A walking frame or effect phase, 0 to 7: the top three bits of one draw.
std::uint32_t presentationPhase(std::mt19937& random) { return static_cast<std::uint32_t>(random() >> 29); }

// Spells whose tint follows the damage they dealt (indexed by damage index).
constexpr VornLearnedSpell kDamageTintedSpells[] = {0,  5,  11, 14, 18, 22, 23, 25, 28,
                                                    35, 36, 37, 43, 47, 48, 54, 63, 65};
constexpr std::array<std::uint32_t, 7> kDamageTints{3, 10, 4, 11, 1, 2, 5};

// Spells with one tint whatever their damage: spell, tint.
constexpr std::pair<VornLearnedSpell, std::uint32_t> kFixedSpellTints[] = {
    {38, 2}, {51, 2}, {72, 2}, {27, 3}, {29, 3},  {45, 3},  {50, 3},
    {60, 3}, {20, 5}, {24, 5}, {46, 5}, {62, 11}, {32, 14}, {73, 14},
};

std::uint32_t presentationSpellTint(VornLearnedSpell spell, std::uint32_t damageIndex) {
    if (std::ranges::find(kDamageTintedSpells, spell) != std::end(kDamageTintedSpells)) {
        if (damageIndex >= kDamageTints.size()) {
            throw std::invalid_argument("Invalid spell damage tint");
        }
        return kDamageTints[damageIndex];
    }
    for (const auto& [fixed, tint] : kFixedSpellTints) {
        if (fixed == spell) {
            return tint;
        }
    }
    throw std::invalid_argument("Unsupported spell impact presentation");
}

}  // namespace

void VornScenePresentation::include(const std::vector<VornActor>& actors) {
    for (const VornActor& actor : actors) {
        if (!actor.record.has_value() || !actor.record->supportsRendering()) {
            continue;
        }
        const auto status = static_cast<std::uint32_t>(actor.condition.get());
        if (const auto found = monsters.find(actor.identity); found != monsters.end()) {
            found->second.status = status;
            continue;
        }
        Entry entry;
        entry.record = *actor.record;
        entry.animation = presentationPhase(random);
        if (const std::uint32_t effect = actor.record->effectNumber(); effect != 0) {
            entry.effectState = effect;
            entry.effectTint = effect;
            entry.effectPhase = presentationPhase(random);
        }
        entry.status = status;
        monsters.emplace(actor.identity, std::move(entry));
    }
}

void VornScenePresentation::spawn(const VornActor& actor) {
    const bool existed = monsters.contains(actor.identity);
    include({actor});
    Entry& entry = monsters.at(actor.identity);
    if (existed) {
        entry.animation = presentationPhase(random);
    }
    entry.attackRepeats = 0;
    entry.reverse = false;
}

void VornScenePresentation::spellImpact(const VornActor& actor, VornLearnedSpell spell, std::uint32_t damageIndex) {
    const std::uint32_t tint = presentationSpellTint(spell, damageIndex);
    include({actor});
    if (const auto found = monsters.find(actor.identity); found != monsters.end()) {
        found->second.effectState = 0;
        found->second.effectTint = tint;
    }
}

}  // namespace kestrin
