// The barrier rules over a one-map indoor world written as map bytes: open
// faces that a bash walks through, walls that hurt the bashers, the
// difficulty's low byte, the faces an unlock can open, and the trap and
// thievery rolls drawn from a scripted tape.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flow/actions/barrier_rules.h"
#include "formats/map_format.h"
#include "model/world.h"
#include "support/formats/map_files.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

constexpr VornMapIdentity kBarrierMap{VornSide::Hollin, 1};
constexpr std::int32_t kBarrierX = 5;
constexpr std::int32_t kBarrierY = 5;
// Stored as the map's first difficulty. A bash walks through a face below this value, so 4 is
// open.
constexpr std::uint8_t kBarrierNoPass = 5;

// One indoor map; the party's cell (5, 5) faces north onto `face`.
struct BarrierWorld {
    // North is the highest of the four nibbles, so the face is shifted by 12: face 9 becomes
    // 0x9000 and the other sides stay 0. The face must not exceed 15, or the cast cuts it off.
    explicit BarrierWorld(std::uint32_t face, VornSide side = VornSide::Hollin) : identity{side, 1} {
        dat.difficulties[0] = kBarrierNoPass;
        dat.walls[fixtures::mapCell(kBarrierX, kBarrierY)] = static_cast<std::uint16_t>(face << 12);
    }

    // The bytes are parsed at this point, so a test has to finish its changes to `dat` before it
    // builds a candidate.
    std::unique_ptr<VornWorld> build() {
        VornMap map;
        map.side = identity.side;
        map.geometry = VornMapFormat::parseDat(dat.bytes());
        loaders.maps[identity] = map;
        return loaders.world();
    }
    VornCamera camera(std::int32_t x = kBarrierX, std::int32_t y = kBarrierY) const {
        return VornCamera{identity, x, y, VornDirection::North};
    }

    VornMapIdentity identity;
    fixtures::DatFile dat;
    fixtures::CountingLoaders loaders;
};

// Plain members with 30 hit points each, whose identity equals their lane. The default of three
// leaves one bystander beside the two who bash.
struct BarrierParty {
    explicit BarrierParty(std::size_t members = 3) {
        characters.setCount(members);
        inputs.setCount(members);
        for (std::size_t lane = 0; lane < members; ++lane) {
            characters.lanes[lane] = test::plainCharacter();
            characters.lanes[lane].identity = static_cast<std::uint8_t>(lane);
            characters.lanes[lane].currentHp = 30;
            inputs.lanes[lane] = test::plainInputs();
        }
        context.year = static_cast<std::uint16_t>(test::kSheetYear);
    }

    VornPartyLanes<VornCharacter> characters;
    VornPartyLanes<VornCombatInputs> inputs;
    VornGameplayContext context;
};

VornJourneyRandomState barrierSeed() {
    return VornCombatRandom(7).continuation();
}

// The world lasts just for this call; afterwards the tests work with the candidate's own fields.
// Effects that sound during construction are recorded too, provided the caller passes a list.
VornBarrierCandidate barrierCandidate(BarrierWorld& setup, const BarrierParty& party, bool bash,
                                      std::vector<std::uint32_t>* effects = nullptr,
                                      std::optional<VornCamera> at = std::nullopt) {
    std::unique_ptr<VornWorld> world = setup.build();
    const std::function<void(unsigned)> hear = [effects](unsigned n) {
        if (effects != nullptr) {
            effects->push_back(n);
        }
    };
    return VornBarrierCandidate(*world, at.value_or(setup.camera()), party.characters, party.inputs, barrierSeed(),
                                party.context, bash, hear);
}

// Services with a 64-draw budget over the candidate's own source.
bool barrierService(VornBarrierCandidate& candidate) {
    VornConsequenceDraw draw;
    draw.random = &candidate.random;
    draw.budget = 64;
    return candidate.service(draw);
}

// Face 4 lies just below the limit of 5, so construction alone completes the bash: the party steps
// north from y 5 to 6, without an effect or an injury.
TEST(VornBarrierRules, aBashThroughAnOpenFaceWalksAndHurtsNobody) {
    BarrierWorld setup(kBarrierNoPass - 1);
    BarrierParty party;
    std::vector<std::uint32_t> effects;
    VornBarrierCandidate bash = barrierCandidate(setup, party, true, &effects);
    EXPECT_TRUE(bash.applicable);
    EXPECT_TRUE(bash.moved);
    EXPECT_TRUE(bash.finished);
    EXPECT_EQ(bash.camera.x, kBarrierX);
    EXPECT_EQ(bash.camera.y, kBarrierY + 1);
    EXPECT_TRUE(effects.empty());
    for (std::size_t lane = 0; lane < party.characters.count; ++lane) {
        EXPECT_EQ(bash.lanes.lanes[lane].currentHp.get(), 30u);
    }

    // From the top row the step leaves the map.
    BarrierWorld edge(0);
    // The constructor wrote the face of (5, 5), so the top cell is opened separately. The step
    // from y 15 would lead to 16, outside the map, and construction throws.
    edge.dat.walls[fixtures::mapCell(kBarrierX, 15)] = 0;
    EXPECT_EQ(test::thrownWithKind([&] { barrierCandidate(edge, party, true, nullptr, edge.camera(kBarrierX, 15)); }),
              "invalid argument: Bash movement leaves logical map");
}

// These faces settle the bash at construction, without waiting for a roll.
TEST(VornBarrierRules, unbreakableWallsHurtTheTwoFirstAbleBashersAndNeverRoll) {
    for (const std::uint32_t face : {7u, 14u, 15u}) {
        SCOPED_TRACE(face);
        BarrierWorld setup(face);
        BarrierParty party;
        // The sleeper in lane 0 is passed over, so lanes 1 and 2 bash: the actor is 1, the mask
        // 0b110, and each of them drops from 30 to 28.
        party.characters.lanes[0].conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
        std::vector<std::uint32_t> effects;
        VornBarrierCandidate bash = barrierCandidate(setup, party, true, &effects);
        EXPECT_TRUE(bash.applicable);
        EXPECT_TRUE(bash.finished);
        EXPECT_FALSE(bash.success);
        EXPECT_EQ(bash.actor, 1u);
        EXPECT_EQ(bash.actorMask, 0b110u);
        ASSERT_FALSE(effects.empty());
        EXPECT_EQ(effects.front(), 31u);
        EXPECT_EQ(bash.lanes.lanes[0].currentHp.get(), 30u);
        EXPECT_EQ(bash.lanes.lanes[1].currentHp.get(), 28u);
        EXPECT_EQ(bash.lanes.lanes[2].currentHp.get(), 28u);
        // Servicing a finished candidate reports the end again and must not take a draw, or the
        // random state would drift.
        const std::uint64_t cursor = bash.random.cursor();
        EXPECT_TRUE(barrierService(bash));
        EXPECT_EQ(bash.random.cursor(), cursor);
    }
}

// Face 8 takes its difficulty from entry 6 and face 9 from entry 5. The other entry holds a
// different number in each case, so reading the wrong one shows. 0xFF must count as 255 and not as
// -1.
TEST(VornBarrierRules, aBashRollsAgainstTheLowByteOfItsDifficulty) {
    struct Case {
        std::uint32_t face;
        std::uint8_t grate;
        std::uint8_t wall;
        std::int32_t difficulty;
    };
    for (const Case& c : {Case{8, 10, 0xFF, 255}, Case{9, 0xFF, 10, 255}, Case{8, 0xFF, 20, 20}}) {
        SCOPED_TRACE(c.face);
        BarrierWorld setup(c.face);
        setup.dat.difficulties[5] = c.grate;
        setup.dat.difficulties[6] = c.wall;
        BarrierParty party(1);
        VornBarrierCandidate bash = barrierCandidate(setup, party, true);
        EXPECT_EQ(bash.difficulty, c.difficulty);
        EXPECT_EQ(bash.newWall, 3u);
        EXPECT_EQ(bash.stage, VornBarrierCandidate::kBashRoll);
        EXPECT_EQ(bash.actorMask, 1u);  // one member bashes alone
        // A roll of 30 plus Might 15 reaches 20 but never 255.
        bash.random = VornCombatRandom(std::vector<VornCombatRandom::Draw>{{1, 30, 30, false}});
        EXPECT_TRUE(barrierService(bash));
        EXPECT_EQ(bash.success, c.difficulty == 20);
    }
}

// With both members paralyzed no basher can be picked, so construction throws before there is a
// candidate to service.
TEST(VornBarrierRules, nobodyAbleCannotBash) {
    BarrierWorld setup(8);
    BarrierParty party(2);
    for (std::size_t lane = 0; lane < 2; ++lane) {
        party.characters.lanes[lane].conditions[static_cast<std::size_t>(VornCondition::Paralyzed)] = 1;
    }
    EXPECT_EQ(test::thrownWithKind([&] { barrierCandidate(setup, party, true); }),
              "invalid argument: No member can Bash");
}

TEST(VornBarrierRules, theFacesAnUnlockCanOpen) {
    struct Case {
        const char* name;
        std::uint32_t face;
        bool unlockedCell;
        VornSide side;
        std::uint8_t wallKind;
        bool applicable;
        bool success;
        bool awaiting;
        std::uint32_t newWall;
    };
    // Face 6 depends on side and wall kind: kind 2 opens on Hollin but not on Umbrane. The cell's
    // bit opens face 1 and spares face 9 its wait, yet does nothing for 14. A waiting candidate
    // already knows its new wall, though it has not succeeded.
    const std::vector<Case> cases = {
        {"no face", 0, false, VornSide::Hollin, 0, false, false, false, 0},
        {"plain wall", 3, false, VornSide::Hollin, 0, false, false, false, 0},
        {"face 14", 14, true, VornSide::Hollin, 0, false, false, false, 0},
        {"1 without the bit", 1, false, VornSide::Hollin, 0, false, false, false, 0},
        {"1 with the bit", 1, true, VornSide::Hollin, 0, true, true, false, 13},
        {"6 at once", 6, false, VornSide::Hollin, 2, true, true, false, 9},
        {"6 on Umbrane", 6, false, VornSide::Umbrane, 0, true, true, false, 9},
        {"6 on Umbrane wall kind 2", 6, false, VornSide::Umbrane, 2, false, false, false, 0},
        {"9 waits for a member", 9, false, VornSide::Hollin, 0, true, false, true, 6},
        {"9 with the bit", 9, true, VornSide::Hollin, 0, true, true, false, 6},
        {"13 waits for a member", 13, false, VornSide::Hollin, 0, true, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarrierWorld setup(c.face, c.side);
        setup.dat.wallKind = c.wallKind;
        if (c.unlockedCell) {
            setup.dat.cellFlags[fixtures::mapCell(kBarrierX, kBarrierY)] = 0x80;
        }
        BarrierParty party;
        const VornBarrierCandidate unlock = barrierCandidate(setup, party, false);
        EXPECT_EQ(unlock.applicable, c.applicable);
        EXPECT_EQ(unlock.success, c.success);
        EXPECT_EQ(unlock.awaitingActor, c.awaiting);
        // A candidate is either waiting for a member or done after construction; faces that cannot
        // be opened also count as finished.
        EXPECT_EQ(unlock.finished, !c.awaiting);
        EXPECT_EQ(unlock.newWall, c.newWall);
        EXPECT_EQ(unlock.stage, c.awaiting ? VornBarrierCandidate::kAwaitingActor : VornBarrierCandidate::kDone);
    }
}

// Face 8 would call for a roll indoors. Outdoors both actions finish at once: the bash still
// counts as applicable but moves and hurts nobody, the unlock does not apply.
TEST(VornBarrierRules, outdoorsAnUnlockNeverAppliesAndABashChangesNothing) {
    for (const bool bash : {false, true}) {
        BarrierWorld setup(8);
        setup.dat.flags2 = fixtures::DatFile::kOutdoor;
        BarrierParty party;
        const VornBarrierCandidate candidate = barrierCandidate(setup, party, bash);
        EXPECT_TRUE(candidate.finished);
        EXPECT_EQ(candidate.applicable, bash);
        EXPECT_FALSE(candidate.moved);
        EXPECT_EQ(candidate.lanes.lanes[0].currentHp.get(), 30u);
    }
}

// A thief the unlock roll can trust: a level-5 Robber with the Thievery
// skill (thievery 40).
void barrierThief(VornCharacter& member) {
    member.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Robber);
    member.levelPermanent = 5;
    member.skills[0] = 1;
}

// The thief stands in lane 1 and must be the one who gains: 40 difficulty times level 5 adds 200
// to the 1000 experience, giving 1200.
TEST(VornBarrierRules, anUnlockRollsForTheTrapFirstAndRewardsDifficultyTimesLevel) {
    BarrierWorld setup(13);
    setup.dat.difficulties[2] = 40;
    setup.dat.trapDamage = 4;
    BarrierParty party;
    barrierThief(party.characters.lanes[1]);
    party.inputs.lanes[1].experience = 1000;
    VornBarrierCandidate unlock = barrierCandidate(setup, party, false);
    ASSERT_TRUE(unlock.awaitingActor);
    EXPECT_FALSE(barrierService(unlock));  // waits for the member

    unlock.actor = 1;
    unlock.actorChosen = true;
    // The stage is set by hand along with the actor; until then a service call returns false
    // without getting anywhere.
    unlock.stage = VornBarrierCandidate::kTrapCheck;
    // No trap (2 of 1..4), then a thievery roll of 1: 40 + 1 reaches 40.
    unlock.random = VornCombatRandom(std::vector<VornCombatRandom::Draw>{{1, 4, 2, false}, {1, 20, 1, false}});
    EXPECT_TRUE(barrierService(unlock));
    EXPECT_TRUE(unlock.success);
    EXPECT_FALSE(unlock.trap.has_value());
    EXPECT_EQ(unlock.inputs.lanes[1].experience.get(), 1200u);
    EXPECT_EQ(unlock.difficulty, 40);
}

// Follows one unlock through its stops: trap rolled, injury presented hit by hit, pause until the
// trap has been shown, then the thievery roll, which still comes although the actor was hurt.
TEST(VornBarrierRules, aTrappedUnlockHurtsTheActorThenStillRolls) {
    BarrierWorld setup(9);
    setup.dat.difficulties[2] = 200;
    setup.dat.trapDamage = 5;
    BarrierParty party;
    VornBarrierCandidate unlock = barrierCandidate(setup, party, false);
    unlock.actor = 2;
    unlock.stage = VornBarrierCandidate::kTrapCheck;
    // Makes the candidate stop after the injury, so that the trap can be shown before the unlock
    // roll.
    unlock.pauseAfterTrap = true;
    // Trapped (1 of 1..4) by fire (type 2).
    unlock.random = VornCombatRandom(std::vector<VornCombatRandom::Draw>{{1, 4, 1, false}, {0, 6, 2, false}});
    VornConsequenceDraw draw;
    draw.random = &unlock.random;
    // Exactly the two draws on the tape, trap check and damage type. The service therefore stops
    // with the injury prepared, before it needs numbers the tape does not have.
    draw.budget = 2;
    EXPECT_FALSE(unlock.service(draw));
    ASSERT_TRUE(unlock.trap.has_value());
    EXPECT_EQ(unlock.trap->memberMask, 1u << 2);
    EXPECT_EQ(unlock.trap->amount, 5);
    EXPECT_TRUE(unlock.trap->presentEachHit);
    EXPECT_EQ(unlock.stage, VornBarrierCandidate::kTrapInjury);

    // The injury's own draws come from a seeded source; the flow
    // acknowledges each presented hit.
    unlock.random = VornCombatRandom(11);
    // A presented hit waits for its acknowledgement, so the loop confirms what was announced
    // before it services again. Each call must report unfinished, as the pause and the roll are
    // still ahead; 20 rounds are the limit.
    for (int i = 0; i < 20 && !unlock.trapWaiting; ++i) {
        if (unlock.trap->announced || unlock.trap->hitApplied) {
            unlock.trap->acknowledged = unlock.trap->announced;
        }
        EXPECT_FALSE(barrierService(unlock));
    }
    ASSERT_TRUE(unlock.trapWaiting);
    EXPECT_EQ(unlock.stage, VornBarrierCandidate::kTrapPause);
    EXPECT_EQ(unlock.actorMask, 1u << 2);
    EXPECT_EQ(unlock.markerCode, 1u);
    // Just a loss is checked, since the injury's draws come from the seed; the other two lanes
    // must keep their full 30.
    EXPECT_LT(unlock.lanes.lanes[2].currentHp.get(), 30u);
    EXPECT_EQ(unlock.lanes.lanes[0].currentHp.get(), 30u);
    EXPECT_EQ(unlock.lanes.lanes[1].currentHp.get(), 30u);

    // Once shown, the thievery roll still comes; 200 is out of reach.
    unlock.trapShown = true;
    const std::uint64_t cursor = unlock.random.cursor();
    EXPECT_TRUE(barrierService(unlock));
    EXPECT_GT(unlock.random.cursor(), cursor);
    EXPECT_FALSE(unlock.success);
    EXPECT_FALSE(unlock.trapWaiting);
}

}  // namespace
}  // namespace kestrin
