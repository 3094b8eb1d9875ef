// Every rule candidate, serviced one draw at a time, must end exactly where
// one servicing with a full budget ends: same candidate, same random source.
// Fights are replayed from a seed on this promise.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rules/fight_candidates.h"
#include "rules/item_generation.h"
#include "rules/monster_drop.h"
#include "rules/physical_attack.h"
#include "rules/spell_damage.h"
#include "rules/typed_damage.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

// Services with the given budget per call until the candidate reports done.
template <typename Candidate, typename Service>
std::pair<Candidate, VornCombatRandom> piecesServiced(Candidate candidate, std::uint32_t seed, std::uint32_t budget,
                                                      Service service) {
    // Seeded once and kept across the calls, so each call goes on from the draw where the last one
    // stopped. Reseeding inside the loop would repeat the first draws.
    VornCombatRandom random(seed);
    // The cap turns a candidate that never reports done into a test failure instead of an endless
    // loop.
    for (int calls = 0; calls < 10000; ++calls) {
        // The budget is granted anew for each call, while the random source behind it keeps its
        // position.
        VornConsequenceDraw draw = test::budgetDraw(random, budget);
        if (service(candidate, draw)) {
            return {candidate, random};
        }
    }
    // This records the failure without stopping, so the caller still receives a pair to compare.
    ADD_FAILURE() << "never finished";
    return {candidate, random};
}

template <typename Candidate, typename Service>
void expectPiecesEqualWhole(const Candidate& fresh, std::uint32_t seed, Service service) {
    // The helper loops here as well: a candidate that needs more than 64 draws would be resumed in
    // this run too, only in larger pieces.
    const auto whole = piecesServiced(fresh, seed, 64, service);
    const auto pieces = piecesServiced(fresh, seed, 1, service);
    EXPECT_TRUE(pieces.first == whole.first);
    // Equal candidates are not enough: a draw too many or too few would shift whatever is rolled
    // next in the fight, so the sources must agree as well.
    EXPECT_EQ(pieces.second, whole.second);
    // Guards against an empty check. A candidate that draws nothing would end alike under both
    // budgets and prove nothing about resuming.
    EXPECT_GT(whole.second.cursor(), 0u);
}

// Hides the candidate's type behind a function of the seed, so candidates of different classes fit
// into one table.
struct PiecesCase {
    std::string name;
    std::function<void(std::uint32_t seed)> check;
};

template <typename Candidate>
PiecesCase piecesCase(std::string name, std::function<Candidate()> make) {
    // The factory is captured by copy because the returned case outlives this call. It runs once
    // per seed, so no seed starts from a candidate that was already serviced.
    return {std::move(name), [make](std::uint32_t seed) {
                expectPiecesEqualWhole(make(), seed, [](Candidate& c, VornConsequenceDraw& d) { return c.service(d); });
            }};
}

// Six members with distinct identities and 40 hit points; the one in lane 2 is paralyzed, so the
// party is not uniform.
VornPartyLanes<VornCharacter> piecesMembers() {
    VornPartyLanes<VornCharacter> lanes;
    for (std::size_t i = 0; i < 6; ++i) {
        lanes.lanes[i] = test::plainCharacter();
        lanes.lanes[i].identity = static_cast<std::uint8_t>(i);
        lanes.lanes[i].currentHp = 40;
    }
    lanes.lanes[2].conditions[static_cast<std::size_t>(VornCondition::Paralyzed)] = 1;
    lanes.setCount(6);
    return lanes;
}

VornPartyLanes<VornCombatInputs> piecesInputs() {
    VornPartyLanes<VornCombatInputs> lanes;
    for (std::size_t i = 0; i < 6; ++i) {
        lanes.lanes[i] = test::plainInputs();
        // Gives the members a cold resistance, matching the cold damage case that uses these
        // inputs.
        lanes.lanes[i].resistances->coldPermanent = 30;
    }
    lanes.setCount(6);
    return lanes;
}

// A fighter of level 12 with three weapons in hand, so that an attack has more than one weapon to
// work through.
VornCharacter piecesFighter() {
    VornCharacter fighter = test::plainCharacter();
    fighter.levelPermanent = 12;
    fighter.weapons[0] = VornItem{8, 9, 0, 1};
    fighter.weapons[1] = VornItem{44, 22, 0, 13};
    fighter.weapons[2] = VornItem{3, 31, 0, 4};
    return fighter;
}

TEST(VornRuleCandidates, servicingOneDrawAtATimeEndsLikeOneServicing) {
    // The record starts as zeros, so the fields set below by byte offset are the ones that differ
    // from zero.
    std::array<std::uint8_t, VornMonsterRecord::kSize> monsterBytes{};
    monsterBytes[22] = 12;  // armor class
    monsterBytes[34] = 20;  // fire resistance
    monsterBytes[40] = 25;  // physical resistance
    const VornMonsterRecord monster(monsterBytes);
    const VornSpellDamagePreparation fireball(14, 1);
    // A second record, apart from the attacked monster, carries the gold and drop level for the
    // drop case.
    std::array<std::uint8_t, VornMonsterRecord::kSize> dropperBytes{};
    dropperBytes[20] = 10;  // base hit points
    dropperBytes[42] = 40;  // gold
    dropperBytes[45] = 4;   // drop level: an item every time
    const VornMonsterRecord dropper(dropperBytes);

    VornPartyState moonParty;
    for (std::uint8_t i = 0; i < 5; ++i) {
        moonParty.roster.characters[i] = test::plainCharacter();
        moonParty.roster.characters[i].identity = i;
        moonParty.roster.characters[i].currentHp = 1;
    }
    // The ids name roster slots 0 to 4, the five filled above; each character's identity equals
    // its slot.
    moonParty.party = VornParty::fromRosterIds({0, 1, 2, 3, 4});

    const std::vector<PiecesCase> cases = {
        piecesCase<VornItemCandidate>("item level 5", [] { return VornItemCandidate(5); }),
        piecesCase<VornItemCandidate>("item enchant", [] { return VornItemCandidate(7, VornItemCandidate::Enchant::Armor); }),
        piecesCase<VornRunCandidate>("run", [] { return VornRunCandidate(60); }),
        piecesCase<VornMonsterTargetCandidate>("monster target",
                                               [] { return VornMonsterTargetCandidate(piecesMembers(), 0xFF, 0x3F); }),
        piecesCase<VornTypedDamageCandidate>("typed cold damage", [] {
            return VornTypedDamageCandidate(piecesMembers(), piecesInputs(), 60, VornDamageType::Cold,
                                            test::kSheetYear, 0x3B, {0, 0, 3, 0, 1, 2});
        }),
        piecesCase<VornPhysicalPlayerCandidate>("melee", [=] {
            return VornPhysicalPlayerCandidate(piecesFighter(), test::plainInputs(), monster, 7, test::kSheetYear,
                                               false, 0, VornActorStatus::Unaffected);
        }),
        piecesCase<VornPhysicalPlayerCandidate>("shot", [=] {
            return VornPhysicalPlayerCandidate(piecesFighter(), test::plainInputs(), monster, 7, test::kSheetYear,
                                               true, 1, VornActorStatus::Unaffected);
        }),
        piecesCase<VornSpellDamagePreparation>("storm preparation", [] { return VornSpellDamagePreparation(18, 4); }),
        piecesCase<VornSpellDamageCandidate>("fireball", [=] {
            // The lambda copies its captures, so this address is that of the copy held inside the
            // stored function, not of the local above. The copy lives as long as the table, and
            // both runs of a seed start from the same candidate and thus the same pointer.
            return VornSpellDamageCandidate(9, 1, 30, 20, 14, 25, VornActorStatus::Unaffected, 0, &fireball, 80,
                                            false);
        }),
        piecesCase<VornSpellDamageCandidate>("shot form", [=] {
            return VornSpellDamageCandidate(piecesFighter(), test::plainInputs(), monster, 7, test::kSheetYear, 1,
                                            VornActorStatus::Unaffected, true, VornGameplayContext{});
        }),
        piecesCase<VornMonsterDropCandidate>("monster drop", [=] {
            return VornMonsterDropCandidate(VornTreasureStaging{}, dropper, VornMapIdentity(VornSide::Umbrane, 4), 0, 0);
        }),
        {"moon ray", [&](std::uint32_t seed) {
             // Written out by hand because this service takes the party and the year besides the
             // draw, which the one-argument call in piecesCase cannot pass. The same party object
             // serves both runs and each seed, so the comparison relies on servicing to leave it
             // unchanged.
             expectPiecesEqualWhole(VornMoonRayHealing{}, seed, [&](VornMoonRayHealing& c, VornConsequenceDraw& d) {
                 return c.service(d, moonParty, test::kSheetYear);
             });
         }},
    };
    for (const PiecesCase& c : cases) {
        // Twelve candidates with four seeds make 48 checks of two runs each. The last seed lies
        // above the signed 32-bit range.
        for (const std::uint32_t seed : {1u, 12345u, 987654321u, 4000000000u}) {
            SCOPED_TRACE(c.name + " seed " + std::to_string(seed));
            c.check(seed);
        }
    }
}

}  // namespace
}  // namespace kestrin
