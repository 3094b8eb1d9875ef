// The driver operations that run in the audio callback (`tick`, `command`,
// `effect`, `load`, `restartProgram`) never allocate, nor does the music
// source's `pull` once playing. The audio test program counts allocations
// (support/common/allocation_count.h).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio/fm_source.h"
#include "audio/verova_driver.h"
#include "support/common/allocation_count.h"
#include "support/audio/driver_images.h"
#include "support/audio/fm_songs.h"
#include "support/audio/mt32_synth.h"
#include "support/audio/song_assembler.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

using test::Instrument;
using test::SongAssembler;

// One run of the callback test: the variant number handed to the driver, and the finished image it
// runs on. The images are built before any count is taken, so assembling them cannot show up in
// the result.
struct Case {
    std::uint32_t kind;
    VerovaDriver::Bytes driver;
};

TEST(VerovaAllocations, callbackOperationsAllocateNothing) {
    test::VerovaImage stereo;
    test::MonoImage first;
    first.layout = test::MonoLayout::First;
    test::MonoImage second;
    test::RolmusImage rolmus;
    // Each variant's effect stream has its own instrument length; the Rorazi
    // effect note on takes a velocity.
    const auto effect = [](const std::vector<std::uint8_t>& record, bool velocity) {
        // Builds effect 2 for one variant: a patch and a note on channel 8, then a slide, so
        // notes, patches and slides all run under the counter. The delay of 3 keeps the effect
        // alive over several ticks before it ends.
        SongAssembler program;
        program.instrument(0, record).patch(8, 0);
        velocity ? program.noteOn(8, 3, 60) : program.effectNoteOn(8, 3);
        return program.slideOn(8, 200, 9).delay(3).end().bytes();
    };
    stereo.effects[2] = effect(Instrument{}.stereoPart(), false);
    first.effects[2] = effect(Instrument{}.monoPart(), false);
    second.effects[2] = effect(Instrument{}.monoPart(), false);
    rolmus.effects[2] = effect({Instrument{}.program}, true);
    const Case cases[] = {
        {3, stereo.shared()}, {1, first.shared()}, {2, second.shared()}, {6, second.shared()}, {4, rolmus.shared()},
    };
    // Calls nest to the full return stack; notes, patches, levels, SysEx.
    const auto song = SongAssembler()
                          .call(4)
                          .ret()
                          .call(8)
                          .ret()
                          .call(12)
                          .ret()
                          .instrument(1, Instrument{})
                          .patch(2, 1)
                          .noteOn(2, 40, 90)
                          .level(2, 0, 30)
                          .sysEx({1, 2, 3})
                          .delay(2)
                          .noteOff(2, 40)
                          .delay(1)
                          .ret()
                          .shared();
    for (const Case& c : cases) {
        // Counts register writes, MIDI writes and calls of the third callback together. It only
        // has to prove that the driver did something.
        std::uint64_t heard = 0;
        // Constructed before the count is read, because only the operations that follow are held
        // to zero allocations.
        VerovaDriver driver(
            c.driver, [&heard](const VerovaDriver::Write&) { ++heard; }, c.kind,
            [&heard](const VerovaDriver::MidiWrite&) { ++heard; }, [&heard](unsigned) { ++heard; });
        const std::uint64_t before = test::allocationCount();
        // Rounds two and three load the song into a driver that has been through restartProgram,
        // so a restart that gave up its storage would show as an allocation here.
        for (int round = 0; round < 3; ++round) {
            driver.load(song, true);
            for (int t = 0; t < 120; ++t) {
                // Starts the effect at ticks 0, 25, 50, 75 and 100, while the song is playing.
                if (t % 25 == 0) {
                    driver.effect(2);
                }
                driver.tick();
            }
            driver.command(256, 0x80);
            driver.command(200, 0);
            for (int t = 0; t < 400; ++t) {
                driver.tick();
            }
            driver.command(0, 0);
            driver.restartProgram();
        }
        EXPECT_EQ(test::allocationCount() - before, 0u) << "kind " << c.kind;
        EXPECT_GT(heard, 0u);
    }
    // The counter counts: a vector's growth is seen.
    const std::uint64_t before = test::allocationCount();
    // Without this check, a counter stuck at 0 would let every zero expectation above pass.
    std::vector<int> grown(100);
    EXPECT_GT(test::allocationCount() - before, 0u);
}

TEST(VerovaAllocations, musicSourcePullAllocatesNothingOncePlaying) {
    test::TempFolder temp;
    const test::Mt32Rig rig(temp.path());
    // Unlike the Case above, each entry brings its own song, since the two drivers are given
    // different material.
    struct Case {
        std::uint32_t kind;
        VerovaDriver::Bytes driver;
        VerovaDriver::Bytes song;
    };
    const Case cases[] = {
        {3, test::busyStereoDriver().shared(), test::busyStereoSong().shared()},
        {4, test::RolmusImage{}.shared(),
         SongAssembler().noteOn(2, 40, 90).sysEx({1, 2, 3}).delay(2).noteOff(2, 40).delay(1).end(15).shared()},
    };
    // Room for 512 frames of two samples each; pull is asked for frames, not samples.
    std::vector<std::int16_t> out(2 * 512);
    for (const Case& c : cases) {
        // The factory ignores the path it is given and uses the rig's folder. It captures the rig
        // by reference, so the rig is declared outside the loop and outlives each source.
        VornFmSource source({}, temp.path(), {}, {}, [&](const std::filesystem::path&) { return rig.make(rig.folder); });
        source.initialize(c.driver, c.kind);
        source.load(c.song, true);
        // This pull comes before the count is taken, so whatever the source allocates to start
        // playing is left out.
        source.pull(out.data(), 512);
        // Queued on the game thread (which allocates), applied inside pulls.
        source.effect(2);
        source.command(1, 0);
        source.fadeBarrier();
        source.command(256, 0x80);
        const std::uint64_t before = test::allocationCount();
        for (int block = 0; block < 200; ++block) {
            source.pull(out.data(), 512);
        }
        EXPECT_EQ(test::allocationCount() - before, 0u) << "kind " << c.kind;
        // Shows that the queued operations really were taken up by the counted pulls; a queue left
        // standing would make the zero above meaningless.
        EXPECT_EQ(source.pendingOperations(), 0u);
        EXPECT_NO_THROW(source.check());
    }
}

}  // namespace
}  // namespace kestrin
