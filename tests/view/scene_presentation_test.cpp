// The monster entries of the scene presentation: inclusion of drawable
// actors with their random starting phases, the restart of a spawned
// monster, and the spell impact tints.
#include "view/scene_presentation.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "support/host/thrown_message.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

using fixtures::MonRecord;

// Entries are keyed by map and actor index. With one map shared by all these actors, the index
// alone tells two entries apart.
constexpr VornMapIdentity kPresentationMap{VornSide::Umbrane, 12};
// The presentation and presentationPhases must start from this same seed. Otherwise the predicted
// phases would not match the ones the presentation draws.
constexpr std::uint32_t kPresentationSeed = 99;

// The record goes through the monster file writer and parser instead of being filled in by hand,
// so the tests hold what the format really yields. Only image and effect vary; everything else
// comes from the same base profile, which lets two records built from equal arguments compare
// equal.
VornMonsterRecord presentationRecord(std::uint8_t image, std::uint8_t effect) {
    MonRecord record = MonRecord::combatProfileB();
    record.image = image;
    record.effect = effect;
    return VornMonsterFormat::parse(fixtures::monFile({record}))[0];
}

// Passing nullopt leaves the actor's record as default construction made it, which stands for an
// actor without a monster record.
VornActor presentationActor(std::uint64_t index, std::optional<VornMonsterRecord> record,
                            VornActorStatus status = VornActorStatus::Unaffected) {
    VornActor actor;
    actor.identity = {kPresentationMap, index};
    if (record) {
        actor.record = *record;
    }
    actor.condition = status;
    return actor;
}

// The generator's draws, from the same seed, as phases 0 to 7.
std::vector<std::uint32_t> presentationPhases(std::size_t count) {
    std::mt19937 random(kPresentationSeed);
    std::vector<std::uint32_t> phases;
    for (std::size_t i = 0; i < count; ++i) {
        // The generator yields 32 bits and the shift keeps the top three, so 0xA0000000 becomes
        // phase 5. Taking the low bits instead would give other phases from the same draws.
        phases.push_back(random() >> 29);
    }
    return phases;
}

TEST(ScenePresentationMonsters, includeGivesDrawableActorsAnEntryWithRandomPhases) {
    VornScenePresentation presentation(kPresentationSeed);
    const auto held = static_cast<VornActorStatus>(3);
    presentation.include({
        presentationActor(0, presentationRecord(4, 0), held),                      // held
        presentationActor(1, std::nullopt),                                        // no record
        presentationActor(2, presentationRecord(VornMonsterRecord::kNoImage, 0)),  // can't be drawn
        presentationActor(3, presentationRecord(5, 6)),                            // with a drawing effect
    });
    // Three draws serve four actors: one for the plain monster's animation, then two for the
    // monster with an effect, its animation first and its effect phase second. The two skipped
    // actors use up no draw, or the later phases would be shifted.
    const std::vector<std::uint32_t> phases = presentationPhases(3);
    ASSERT_EQ(presentation.monsters.size(), 2u);

    const VornScenePresentation::Entry& plain = presentation.monsters.at({kPresentationMap, 0});
    EXPECT_EQ(plain.record, presentationRecord(4, 0));
    EXPECT_EQ(plain.animation, phases[0]);
    EXPECT_EQ(plain.effectState, 0u);
    EXPECT_EQ(plain.effectTint, 0u);
    EXPECT_EQ(plain.effectPhase, 0u);
    EXPECT_EQ(plain.status, 3u);

    const VornScenePresentation::Entry& effect = presentation.monsters.at({kPresentationMap, 3});
    EXPECT_EQ(effect.animation, phases[1]);
    EXPECT_EQ(effect.effectState, 6u);
    EXPECT_EQ(effect.effectTint, 6u);
    EXPECT_EQ(effect.effectPhase, phases[2]);
    EXPECT_EQ(effect.attackRepeats, 0u);
    EXPECT_FALSE(effect.reverse);
}

TEST(ScenePresentationMonsters, includeOfAKnownActorOnlyTakesItsStatus) {
    VornScenePresentation presentation(kPresentationSeed);
    presentation.include({presentationActor(0, presentationRecord(4, 0))});
    // This reference is read again after the second include, so the known entry has to be updated
    // in place and not replaced.
    VornScenePresentation::Entry& entry = presentation.monsters.at({kPresentationMap, 0});
    entry.animation = 9;
    entry.attackRepeats = 2;
    // Comparing whole generator states catches even a draw whose result is thrown away.
    const std::mt19937 before = presentation.random;

    // Same identity, but another image, an effect and a new status. Of these only the status may
    // reach the entry.
    presentation.include({presentationActor(0, presentationRecord(7, 3), static_cast<VornActorStatus>(4))});
    EXPECT_EQ(entry.animation, 9u);
    EXPECT_EQ(entry.attackRepeats, 2u);
    EXPECT_EQ(entry.record, presentationRecord(4, 0));
    EXPECT_EQ(entry.status, 4u);
    EXPECT_EQ(presentation.random, before);  // nothing drawn
}

TEST(ScenePresentationMonsters, spawnRestartsTheAnimation) {
    VornScenePresentation presentation(kPresentationSeed);
    const VornActor actor = presentationActor(5, presentationRecord(4, 0));
    presentation.spawn(actor);  // new: only the inclusion's draw
    const std::vector<std::uint32_t> phases = presentationPhases(2);
    VornScenePresentation::Entry& entry = presentation.monsters.at(actor.identity);
    EXPECT_EQ(entry.animation, phases[0]);

    // 10 lies outside the phases 0 to 7, so a leftover value can't pass for a fresh draw.
    entry.animation = 10;
    entry.attackRepeats = 3;
    entry.reverse = true;
    presentation.spawn(actor);  // known: a fresh walking frame
    EXPECT_EQ(entry.animation, phases[1]);
    EXPECT_EQ(entry.attackRepeats, 0u);
    EXPECT_FALSE(entry.reverse);

    // The inclusion skips an actor without an image, so there is no entry to restart and spawn
    // throws.
    EXPECT_THROW(presentation.spawn(presentationActor(6, presentationRecord(VornMonsterRecord::kNoImage, 0))),
                 std::out_of_range);
}

TEST(ScenePresentationMonsters, spellImpactTintsFollowTheSpellAndItsDamage) {
    struct Case {
        VornLearnedSpell spell;
        std::uint32_t damage;
        std::uint32_t tint;
    };
    const Case cases[] = {
        {0, 0, 3},  {5, 1, 10}, {11, 2, 4}, {65, 3, 11}, {14, 4, 1}, {18, 5, 2},  {63, 6, 5},  {38, 9, 2},
        {72, 0, 2}, {27, 7, 3}, {60, 0, 3}, {20, 0, 5},  {46, 8, 5}, {62, 0, 11}, {32, 0, 14}, {73, 200, 14},
    };
    // Each case gets a fresh presentation, so no tint carries over from the case before. Damage
    // has no single limit across spells: 73 accepts 200, while the next test sees spell 0 refuse
    // 7.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.spell));
        VornScenePresentation presentation(kPresentationSeed);
        // Effect 6 makes the inclusion set both tint and state to 6. No case expects tint 6, so
        // the tint and the zero state checked below must come from spellImpact.
        const VornActor actor = presentationActor(0, presentationRecord(4, 6));
        presentation.include({actor});
        VornScenePresentation::Entry& entry = presentation.monsters.at(actor.identity);
        entry.effectPhase = 5;
        presentation.spellImpact(actor, c.spell, c.damage);
        EXPECT_EQ(entry.effectTint, c.tint);
        EXPECT_EQ(entry.effectState, 0u);
        EXPECT_EQ(entry.effectPhase, 5u);  // the tint lasts until the phase wraps
    }
}

TEST(ScenePresentationMonsters, spellImpactRefusalsAndUndrawableActors) {
    VornScenePresentation presentation(kPresentationSeed);
    const VornActor actor = presentationActor(0, presentationRecord(4, 0));
    // Spell 0 itself is known, giving tint 3 for damage 0 above; it is the damage of 7 that is
    // refused.
    EXPECT_EQ(test::thrownBy([&] { presentation.spellImpact(actor, 0, 7); }), "Invalid spell damage tint");
    for (const VornLearnedSpell spell : {1, 26, 74, 255}) {
        EXPECT_EQ(test::thrownBy([&] { presentation.spellImpact(actor, spell, 0); }),
                  "Unsupported spell impact presentation");
    }
    EXPECT_TRUE(presentation.monsters.empty());  // refused before the inclusion

    // With a supported spell, an actor that can't be drawn is passed over without an exception or
    // an entry.
    presentation.spellImpact(presentationActor(1, std::nullopt), 62, 0);
    EXPECT_TRUE(presentation.monsters.empty());
    // No include is needed first, as spellImpact adds the missing entry itself. The record has
    // effect 0, so the 11 can only be the spell's tint.
    presentation.spellImpact(actor, 62, 0);  // a new entry takes the tint at once
    EXPECT_EQ(presentation.monsters.at(actor.identity).effectTint, 11u);
}

}  // namespace
}  // namespace kestrin
