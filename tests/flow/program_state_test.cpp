// Program state: the first clock sample, the start values and the progress
// flags taken from the settings file.
#include <gtest/gtest.h>

#include <stdexcept>

#include "flow/program_state.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

using test::TempFolder;
using test::writeFileBytes;

TEST(VornProgramState, keepsTheFirstSampleAndStartsEmpty) {
    int samples = 0;
    VornProgramState state(VornWallClock([&samples] {
        ++samples;
        return 86400u;
    }));
    // The constructor must read the clock exactly once. A second read would raise the count to 2,
    // and dosSeconds could then come from a later moment than the first sample.
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(state.dosSeconds, 86400u);
    EXPECT_FALSE(state.umbraneIntroSeen || state.umbraneWon || state.worldWon || state.hollinWon);
    EXPECT_EQ(state.eventByte, 0);
    EXPECT_FALSE(state.innMusic);
    EXPECT_EQ(state.weaponEffect, 0u);
    EXPECT_EQ(state.effectAlternation, 0u);
    EXPECT_EQ(state.caster, 0u);
    EXPECT_EQ(state.templePrices.surcharges, VornTempleSurcharges{});
    EXPECT_EQ(state.templePrices.revision, 0u);
    EXPECT_EQ(state.pendingTreasure.staging, VornTreasureStaging{});
    EXPECT_EQ(state.pendingTreasure.revision, 0u);
    EXPECT_EQ(state.audio, nullptr);
    // Zero is a valid first sample and is stored like any other, so 0 cannot serve as a mark for
    // "not sampled yet".
    EXPECT_EQ(VornProgramState(VornWallClock::fixed(0)).dosSeconds, 0u);
}

TEST(VornProgramState, refusesAFirstSampleWithHundredHundredths) {
    // The seconds stay at 5 for both clocks, so the hundredths alone decide whether construction
    // succeeds.
    const auto clock = [](std::uint32_t hundredths) {
        return VornWallClock::fromSamples(
            [hundredths] { return VornWallClock::Sample{5, hundredths, vornDosLocalTime(5)}; });
    };
    // 99 is the last accepted hundredth and 100 the first refused one.
    EXPECT_EQ(VornProgramState(clock(99)).dosSeconds, 5u);
    try {
        VornProgramState state(clock(100));
        // Reached only when the constructor accepts the bad sample.
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid wall-clock hundredth");
    }
}

TEST(VornProgramState, loadsProgressFlagsOneToOne) {
    TempFolder temp;
    const auto file = temp.path() / "settings.ini";
    writeFileBytes(file, "won=1\numbrane_intro_seen=0\numbrane_won=0\nworld_won=1\n");
    VornProgramState state(VornWallClock::fixed(0));
    state.loadProgress(file);
    // The plain key "won" sets hollinWon; the other keys resemble their fields.
    EXPECT_TRUE(state.hollinWon);
    EXPECT_TRUE(state.worldWon);
    EXPECT_FALSE(state.umbraneWon);
    EXPECT_FALSE(state.umbraneIntroSeen);

    // The four values are inverted, so across both loads each flag is seen set and clear.
    writeFileBytes(file, "won=0\numbrane_intro_seen=1\numbrane_won=1\nworld_won=0\n");
    VornProgramState other(VornWallClock::fixed(0));
    other.loadProgress(file);
    EXPECT_TRUE(other.umbraneIntroSeen && other.umbraneWon);
    EXPECT_FALSE(other.hollinWon || other.worldWon);

    VornProgramState none(VornWallClock::fixed(0));
    // Having no path and naming a file that does not exist are both quiet cases: neither throws,
    // and the flags keep their start values.
    none.loadProgress(std::nullopt);
    none.loadProgress(temp.path() / "missing.ini");
    EXPECT_FALSE(none.hollinWon || none.worldWon || none.umbraneWon || none.umbraneIntroSeen);
}

}  // namespace
}  // namespace kestrin
