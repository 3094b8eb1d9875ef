// The damage spell service over the combat journey fixture: a paid damage
// spell flies cell by cell along the line of fire, strikes its targets one
// after another with kills, drops and experience, and completes; the storm
// is paid before its element is drawn and flies that element's picture; the
// shown frames pace the flight; a resisted target is passed; a target that
// is no longer what was listed, a missing payment and a changed world fail
// the fight without publishing the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "rules/combat.h"
#include "rules/combat_impl.h"
#include "rules/monster_terrain.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CasterFight;
using fixtures::CombatJourney;
using fixtures::SyntheticRegion;

constexpr std::uint8_t kSpellServicePartySpell = 4;     // no target: a party effect
constexpr std::uint8_t kSpellServiceMagicArrows = 11;  // range 1, rolled physical damage
constexpr std::uint8_t kSpellServiceLightning = 47;    // range 1, 150 electrical damage
constexpr std::uint8_t kSpellServiceVolley = 51;       // range 2, thrown by every lane
constexpr std::uint8_t kSpellServiceFireball = 63;     // range 2, 500 fire damage
constexpr std::uint8_t kSpellServiceStorm = 18;        // 150 damage of a rolled element 2..5
constexpr std::uint8_t kSpellServiceStormPower = 67;   // an item power that releases the storm

// A slow walker; every monster without resistances, worth 5 gold and never
// an item.
SyntheticRegion spellServiceFiles() {
    SyntheticRegion files = CasterFight::slowWalkerRegion();
    for (auto& monster : files.monsters) {
        monster.resistances = {};
        monster.gold = 5;
        monster.gems = 0;
        monster.dropLevel = 7;  // gold and gems, never an item
    }
    return files;
}

// A Sorcerer acting first who remembers `spell`; the region's actors given
// are placed in the line of fire (index, cells west of the party; 0 joins
// the walker in the party's cell) before the fight is attached.
struct SpellServiceFight : CasterFight {
    SpellServiceFight(std::uint8_t spell, SyntheticRegion files = spellServiceFiles(),
                      const std::vector<std::pair<std::size_t, int>>& ahead = {}, std::size_t members = 2,
                      std::uint32_t seed = CombatJourney::kSeed, std::uint8_t itemPower = 0)
        : CasterFight({VornCharacterClass::Sorcerer, 9, {spell}, 250}, members,
                      [spell, ahead, itemPower](CasterFight& f) {
                          f.remember(spell);
                          if (itemPower != 0) {
                              f.giveSpellItem(0, 0, itemPower, 3);
                          }
                          for (const auto& [index, west] : ahead) {
                              VornActor& actor = f.actors().at(index);
                              actor.x = f.journey.camera.x - west;
                              actor.y = f.journey.camera.y;
                              actor.alerted = 1;
                          }
                      },
                      std::move(files), seed) {}

    // Opens the dialogue on the remembered spell and pays for it.
    void pay() {
        if (open().status != 2u || respond(VornCombatCastInput::Cast).status != 1u) {
            throw std::runtime_error("spell service fight: the cast was not paid");
        }
    }

    // Casts from the item in lane 0's miscellaneous slot 0 instead.
    void payFromItem() {
        VornCombat::CastResponse r = response();
        const VornItem item = member(0).miscellaneous[0];
        if (combat->beginItemCast(r, 0, item, VornSpellTravel{}, nullptr, VornEventFile{}, flags).status != 1u) {
            throw std::runtime_error("spell service fight: the item cast was not paid");
        }
    }

    VornCombat::Impl::Casting& cast() { return *combat->impl().casting; }

    // One service step at the next deadline, its frame then shown.
    VornCombatResult step() {
        const VornCombatResult result = combat->serviceCast(combat->ticket(), now);
        if (combat->impl().casting && combat->phase() == 2) {
            combat->castPresented(combat->ticket(), now);
        }
        now += 200;
        return result;
    }

    std::uint64_t now = 1000;
};

// The flight as the presentation sees it: for each step, the cast's stage
// after it, its flight step and its current target index.
struct SpellServiceFrame {
    std::uint32_t status;
    std::uint32_t stage;
    std::uint32_t flightStep;
    std::uint32_t targetIndex;

    bool operator==(const SpellServiceFrame&) const = default;
};

std::vector<SpellServiceFrame> spellServiceRun(SpellServiceFight& f, std::uint32_t untilStage, int limit = 60) {
    std::vector<SpellServiceFrame> frames;
    for (int i = 0; i < limit && f.combat->impl().casting; ++i) {
        const VornCombatResult r = f.step();
        const VornCombat::Impl::Casting& c = f.cast();
        frames.push_back({r.status, c.stage, c.flightStep, c.targetIndex});
        if (c.stage == untilStage || r.status != 1) {
            break;
        }
    }
    return frames;
}

// ---- the flight and the hits ----

TEST(CombatSpellService, listsTheLineOfFireAndFliesOneCellPerShownFrame) {
    // The contact walker in the party's cell, walkers two and three cells west.
    SpellServiceFight f(kSpellServiceFireball, spellServiceFiles(), {{2, 2}, {1, 3}});
    f.pay();
    const auto& actors = f.actors();
    std::vector<SpellServiceFrame> frames;
    // Until the projectile passes the last target and flies on.
    for (int i = 0; i < 40; ++i) {
        const VornCombatResult r = f.step();
        frames.push_back({r.status, f.cast().stage, f.cast().flightStep, f.cast().targetIndex});
        if (f.cast().targetIndex == 12) {
            break;
        }
    }
    const VornCombat::Impl::Casting& c = f.cast();
    ASSERT_TRUE(c.targets[0] && c.targets[1] && c.targets[2]);
    EXPECT_FALSE(c.targets[3]);
    EXPECT_EQ(c.targets[0]->index, CombatJourney::kContactActors[0]);
    EXPECT_EQ(c.targets[1]->index, 2u);
    EXPECT_EQ(c.targets[2]->index, 1u);
    const std::vector<SpellServiceFrame> expected{
        {1, 5, 0, 0},   // the projectile leaves
        {1, 6, 0, 0},   // it strikes the walker in the party's cell
        {1, 7, 0, 0},   // its damage is applied
        {1, 4, 0, 1},   // the kill is published; the next target
        {1, 5, 0, 1},   // the projectile leaves again
        {1, 5, 1, 1},   // two cells of flight
        {1, 5, 2, 1},
        {1, 6, 2, 1},
        {1, 7, 2, 1},
        {1, 4, 2, 2},
        {1, 5, 2, 2},
        {1, 5, 3, 2},   // one more cell to the third
        {1, 6, 3, 2},
        {1, 7, 3, 2},
        {1, 5, 3, 12},  // range 2: it flies on past the last target
    };
    EXPECT_EQ(frames, expected);
    for (const std::size_t index : {CombatJourney::kContactActors[0], std::size_t{2}, std::size_t{1}}) {
        EXPECT_EQ(actors.at(index).hp.get(), 0u) << index;
        EXPECT_EQ(actors.at(index).life.get(), VornActor::kDefeated) << index;
    }
    EXPECT_EQ(f.combat->impl().killedMonsters.size(), 3u);
    EXPECT_EQ(f.journey.world->session.accountedMonsters, f.combat->impl().killedMonsters);
    EXPECT_TRUE(f.combat->impl().lethalPublished);
    EXPECT_EQ(f.cast().step, 12u);  // flight cells, impacts, damages, kills
    EXPECT_FALSE(f.cast().castResult.noEffect);
    EXPECT_FALSE(f.cast().castResult.resisted);
    // The cast's draws became the fight's: published continuation and source.
    EXPECT_EQ(f.combat->impl().random, *f.cast().random);
    EXPECT_EQ(*f.journey.world->session.gameplayRandom, f.cast().random->continuation());
}

TEST(CombatSpellService, aSpellOfRangeOneCompletesAtItsLastTargetWithKillsAndDrops) {
    // Two walkers in the party's cell: range 1 takes that row. The damage is
    // rolled, so the service lists the targets once the roll is drawn.
    SpellServiceFight f(kSpellServiceMagicArrows, spellServiceFiles(), {{2, 0}});
    f.pay();
    ASSERT_FALSE(f.cast().prepared);
    const std::uint32_t goldBefore = f.journey.world->activeStaging->staging.gold;
    const std::uint32_t experienceBefore = f.combat->impl().laneInputs.lanes[0].experience;
    const std::vector<SpellServiceFrame> frames = spellServiceRun(f, 8);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().status, 2u);
    EXPECT_EQ(frames.back().stage, 8u);
    const VornCombatResult done = f.combat->result();
    EXPECT_EQ(done.phase, 2u);
    EXPECT_EQ(done.pending, 0u);
    EXPECT_EQ(done.participant, 0);
    EXPECT_EQ(done.impact, 5u);
    EXPECT_EQ(done.targetHpAfter, 0);
    EXPECT_EQ(done.dropPresent, 1u);
    EXPECT_EQ(done.dropOutcome, 0u);  // drop level 7: never an item
    // Both members share the last walker's experience.
    ASSERT_EQ(done.memberEffectCount, 2u);
    for (std::size_t lane = 0; lane < 2; ++lane) {
        const VornMemberEffect& effect = done.memberEffects[lane];
        EXPECT_EQ(static_cast<std::uint32_t>(effect.after), f.combat->impl().laneInputs.lanes[lane].experience);
        EXPECT_GT(effect.after, effect.before);
    }
    EXPECT_GT(f.combat->impl().laneInputs.lanes[0].experience, experienceBefore);
    // Both walkers' gold is staged, one drop each.
    EXPECT_EQ(f.journey.world->activeStaging->staging.gold, goldBefore + 10);
    EXPECT_EQ(f.combat->impl().killedMonsters.size(), 2u);
    // The caster has acted; the turn to return to is stored in the cast.
    EXPECT_TRUE(f.combat->impl().acted[0]);
    EXPECT_NE(f.cast().returnPhase, 12u);
    EXPECT_EQ(f.combat->phase(), 2u);
}

TEST(CombatSpellService, theStormIsPaidBeforeItsElementIsRolledAndFliesThatElementsProjectile) {
    // The storm's element is drawn by the service after the payment, so the
    // payment can't know the projectile yet; each seed pins one element.
    struct Case {
        std::uint32_t seed;
        std::uint32_t element;
        std::uint32_t projectile;
        std::uint32_t launchEffect;
        bool fromItem;  // released by an item's power instead of the caster
    };
    const Case cases[] = {
        {9, 2, 0, 13, false},
        {1, 3, 5, 14, false},
        {3, 4, 9, 15, false},
        {2, 5, 10, 17, false},
        {1, 3, 5, 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.element << (c.fromItem ? " from an item" : ""));
        SyntheticRegion files = spellServiceFiles();
        files.monsters[SyntheticRegion::kWalker].baseHp = 400;  // survives the storm: its damage shows
        SpellServiceFight f(kSpellServiceStorm, std::move(files), {}, 2, c.seed,
                            c.fromItem ? kSpellServiceStormPower : 0);
        const std::uint32_t gemsBefore = f.gems();
        if (c.fromItem) {
            f.payFromItem();
            EXPECT_EQ(f.gems(), gemsBefore);
            EXPECT_EQ(f.member(0).miscellaneous[0].state.get() & 0x3F, 2u);  // one charge spent
        } else {
            f.pay();
            EXPECT_EQ(f.gems(), gemsBefore - 10);
        }
        ASSERT_FALSE(f.cast().prepared);
        ASSERT_TRUE(f.cast().preparation);
        EXPECT_FALSE(f.cast().preparation->ready);
        const std::size_t walker = CombatJourney::kContactActors[0];
        const std::uint32_t hpBefore = f.actors().at(walker).hp.get();
        const std::vector<SpellServiceFrame> frames = spellServiceRun(f, 8);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().status, 2u);
        EXPECT_EQ(frames.back().stage, 8u);
        for (const SpellServiceFrame& frame : frames) {
            EXPECT_NE(frame.status, 5u);
        }
        EXPECT_EQ(f.cast().preparation->element, c.element);
        EXPECT_EQ(f.cast().projectile, c.projectile);
        EXPECT_EQ(f.view().projectile, c.projectile);
        EXPECT_EQ(std::count(f.effects.begin(), f.effects.end(), c.launchEffect), 1);
        // 150, or 75 on a save.
        const std::uint32_t hpAfter = f.actors().at(walker).hp.get();
        EXPECT_TRUE(hpAfter == hpBefore - 150 || hpAfter == hpBefore - 75) << hpBefore << " -> " << hpAfter;
        EXPECT_FALSE(f.cast().castResult.noEffect);
        // Acknowledged, the fight goes on with the next turn.
        EXPECT_EQ(f.respond(VornCombatCastInput::Cast).status, 2u);
        EXPECT_FALSE(f.combat->impl().casting);
        EXPECT_NE(f.combat->phase(), 12u);
        EXPECT_NE(f.journey.world->session.journeyPhase.get(), 12u);
    }
}

TEST(CombatSpellService, aResistedTargetIsPassedWithoutAnImpactFrame) {
    SyntheticRegion files = spellServiceFiles();
    files.monsters[SyntheticRegion::kWalker].resistances[1] = 100;  // electrical
    SpellServiceFight f(kSpellServiceLightning, std::move(files));
    f.pay();
    const VornActor before = f.actors().at(CombatJourney::kContactActors[0]);
    const std::vector<SpellServiceFrame> frames = spellServiceRun(f, 8);
    const std::vector<SpellServiceFrame> expected{{1, 5, 0, 0}, {2, 8, 0, 0}};
    EXPECT_EQ(frames, expected);
    EXPECT_TRUE(f.cast().castResult.resisted);
    EXPECT_TRUE(f.cast().castResult.noEffect);
    EXPECT_EQ(f.combat->result().impact, 4u);
    EXPECT_EQ(f.combat->result().damage, 0);
    EXPECT_EQ(f.actors().at(CombatJourney::kContactActors[0]), before);
    EXPECT_TRUE(f.combat->impl().killedMonsters.empty());
}

TEST(CombatSpellService, pastItsTargetsTheProjectileStrikesANearWallThenSettles) {
    struct Case {
        const char* name;
        bool mountain;  // two cells west: the line of fire ends there
        std::uint32_t rows;
        std::uint32_t wall;
        int wallEffects;
    };
    const Case cases[] = {
        {"open line", false, 4, 4, 0},
        {"mountain two cells ahead", true, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticRegion files = spellServiceFiles();
        if (c.mountain) {
            files.paint(SyntheticRegion::kEntryX - 2, SyntheticRegion::kEntryY, SyntheticRegion::kGrass,
                        SyntheticRegion::kMountain);
        }
        SpellServiceFight f(kSpellServiceFireball, std::move(files));
        f.pay();
        const std::vector<std::uint32_t>& effects = f.effects;
        EXPECT_EQ(f.cast().rayRows, c.rows);
        EXPECT_EQ(f.cast().wallRow, c.wall);
        const std::vector<SpellServiceFrame> frames = spellServiceRun(f, 8);
        ASSERT_GE(frames.size(), c.rows);
        // The kill, then one frame per row of the line of fire before the end.
        std::vector<std::uint32_t> flight;
        for (const SpellServiceFrame& frame : frames) {
            if (frame.targetIndex == 12) {
                flight.push_back(frame.flightStep);
            }
        }
        std::vector<std::uint32_t> expectedFlight;
        for (std::uint32_t row = 0; row < c.rows; ++row) {
            expectedFlight.push_back(row);
        }
        expectedFlight.push_back(c.rows - 1);  // the settlement
        EXPECT_EQ(flight, expectedFlight);
        EXPECT_EQ(std::count(effects.begin(), effects.end(), 46u), c.wallEffects);
        EXPECT_EQ(frames.back().status, 2u);
        EXPECT_EQ(frames.back().stage, 8u);
    }
}

// One throw of Poison Volley: who threw at which target, and the outcome.
struct SpellServiceThrow {
    std::uint32_t lane;
    std::uint32_t target;
    bool landed;
    std::uint32_t hpAfter;

    bool operator==(const SpellServiceThrow&) const = default;
};

TEST(CombatSpellService, poisonVolleyIsThrownByEveryLaneUntilEachLands) {
    // A feeble walker in the party's cell, a sturdy archer two cells west.
    SyntheticRegion files = spellServiceFiles();
    files.monsters[SyntheticRegion::kWalker].baseHp = 1;
    files.monsters[SyntheticRegion::kWalker].armorClass = 0;
    files.monsters[SyntheticRegion::kArcher].baseHp = 200;
    files.monsters[SyntheticRegion::kArcher].armorClass = 0;
    SpellServiceFight f(kSpellServiceVolley, std::move(files), {{1, 2}, {2, 3}}, 3);
    f.pay();
    std::vector<SpellServiceThrow> throws;
    for (int i = 0; i < 80 && f.cast().targetIndex < 12; ++i) {
        const VornCombat::Impl::Casting& c = f.cast();
        const std::uint32_t lane = c.volley.lane;
        const std::uint32_t target = c.targetIndex;
        const bool wasDone = c.volley.done[lane];
        const std::uint32_t stage = c.stage;
        const VornCombatResult r = f.step();
        ASSERT_LE(r.status, 2u);
        const bool thrown = (stage == 7 || stage == 5) && (c.stage == 4 || c.targetIndex == 12);
        if (thrown && c.prepared) {
            const std::size_t index = c.targets[target]->index;
            throws.push_back({lane, target, !wasDone && c.volley.done[lane], f.actors().at(index).hp.get()});
        }
    }
    // Pinned to the fixture's seed: lane 0 kills the walker, so lane 1 goes on
    // at the archer and misses; lane 2, still to throw, throws at it while it
    // lives; lane 1 throws again at the third target and lands.
    const std::vector<SpellServiceThrow> expected{
        {0, 0, true, 0},
        {1, 1, false, 200},
        {2, 1, true, 190},
        {1, 2, true, 10},
    };
    EXPECT_EQ(throws, expected);
    const VornCombat::Impl::Casting& c = f.cast();
    EXPECT_EQ(c.volley.remaining(), 0u);
    EXPECT_TRUE(c.volleyHit);
    EXPECT_EQ(c.landedDistance, 3u);
    EXPECT_EQ(c.stage, 5u);  // flying on to the end of the line of fire
}

TEST(CombatSpellService, aSpellWithoutMonsterTargetsIsSettledByItsFirstStep) {
    SpellServiceFight f(kSpellServicePartySpell);
    f.pay();
    ASSERT_EQ(f.cast().stage, 4u);
    const VornCombatResult settled = f.combat->serviceCast(f.combat->ticket(), 1000);
    EXPECT_EQ(settled.status, 2u);
    EXPECT_EQ(f.cast().stage, 8u);
    EXPECT_EQ(f.cast().step, 0u);  // no flight
    EXPECT_EQ(f.journey.party.gameplayContext->effects[3], 1u);
}

// ---- pacing ----

TEST(CombatSpellService, aFlightStepWaitsForItsFrameAndTwoTicks) {
    SpellServiceFight f(kSpellServiceLightning, spellServiceFiles(), {{2, 2}});
    f.pay();  // range 1: only the walker in the party's cell
    VornCombat& combat = *f.combat;
    ASSERT_EQ(combat.serviceCast(combat.ticket(), 1000).status, 1u);  // stage 4 runs at once
    ASSERT_EQ(f.cast().stage, 5u);
    const std::uint64_t revision = combat.impl().combatRevision;
    // Not shown yet: refused, nothing changes.
    EXPECT_EQ(combat.serviceCast(combat.ticket(), 5000).status, 3u);
    combat.castPresented(combat.ticket(), 1000);
    const std::uint64_t deadline = f.cast().cosmeticDeadline;
    EXPECT_GT(deadline, 1000u);
    // The same frame reported again keeps the first deadline.
    combat.castPresented(combat.ticket(), 3000);
    EXPECT_EQ(f.cast().cosmeticDeadline, deadline);
    EXPECT_EQ(combat.serviceCast(combat.ticket(), deadline - 1).status, 3u);
    EXPECT_EQ(combat.impl().combatRevision, revision);
    EXPECT_EQ(combat.serviceCast(combat.ticket(), deadline).status, 1u);
    EXPECT_EQ(f.cast().stage, 6u);
    EXPECT_FALSE(f.cast().deadlineSet);
}

TEST(CombatSpellService, castPresentedRefusesAClockPastItsEnd) {
    SpellServiceFight f(kSpellServiceLightning);
    f.pay();
    VornCombat& combat = *f.combat;
    // Before the flight there is nothing to pace.
    combat.castPresented(combat.ticket(), 1000);
    EXPECT_FALSE(f.cast().deadlineSet);
    combat.serviceCast(combat.ticket(), 1000);
    try {
        combat.castPresented(combat.ticket(), 18446744073600ULL);
        FAIL() << "expected the clock refusal";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Cast cosmetic clock exhausted");
    }
    EXPECT_FALSE(f.cast().deadlineSet);
    combat.castPresented(combat.ticket(), 18446744073599ULL);
    EXPECT_TRUE(f.cast().deadlineSet);
}

// ---- refusals and failures ----

TEST(CombatSpellService, staleBusyOrAbsentCastsChangeNothing) {
    SpellServiceFight f(kSpellServiceLightning);
    VornCombat& combat = *f.combat;
    EXPECT_EQ(combat.serviceCast(combat.ticket(), 1000).status, 3u);  // no cast
    f.pay();
    const VornCombat::Ticket old = combat.ticket();
    ASSERT_EQ(combat.serviceCast(old, 1000).status, 1u);
    EXPECT_EQ(combat.serviceCast(old, 1000).status, 4u);
    combat.impl().busy = true;
    EXPECT_EQ(combat.serviceCast(combat.ticket(), 9000).status, 3u);
    combat.impl().busy = false;
    EXPECT_EQ(f.cast().stage, 5u);
}

TEST(CombatSpellService, failuresEndTheFightWithoutPublishingTheStep) {
    struct Case {
        const char* name;
        std::function<void(SpellServiceFight&)> spoil;
        std::uint32_t failure;
    };
    const std::vector<Case> cases{
        {"unpaid", [](SpellServiceFight& f) { f.cast().paid = false; }, 2},
        {"target no longer alive",
         [](SpellServiceFight& f) {
             // Both copies agree, so the fight is exact: the step itself refuses.
             const std::size_t index = CombatJourney::kContactActors[0];
             f.actors().at(index).hp = 0;
             f.combat->impl().actors.at(index).hp = 0;
             f.combat->impl().guard->renew();
             f.cast().guard = f.combat->impl().prepareCastGuard();
             f.cast().guard->adoptJourneyCoordination();
         },
         2},
        {"world changed underneath",
         [](SpellServiceFight& f) { f.actors().at(CombatJourney::kContactActors[0]).hp = 3; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpellServiceFight f(kSpellServiceMagicArrows);
        f.pay();
        c.spoil(f);
        const std::uint64_t staged = f.journey.world->activeStaging->revision;
        const VornCombatResult r = f.combat->serviceCast(f.combat->ticket(), 1000);
        EXPECT_EQ(r.status, 5u);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(f.combat->phase(), 12u);
        EXPECT_TRUE(f.combat->impl().killedMonsters.empty());
        EXPECT_EQ(f.journey.world->activeStaging->revision, staged);
    }
}

}  // namespace
}  // namespace kestrin
