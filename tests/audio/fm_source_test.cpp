// The device-thread music source: PCM rendered through the real OPL3
// emulator compared with a reference chip fed the same writes at the frames
// where the clock puts them, the tick clocks of both rates, operations and
// their barrier, MT-32 headroom, and the failure latch.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "audio/fm_source.h"
#include "support/audio/driver_images.h"
#include "support/audio/driver_recorder.h"
#include "support/audio/fm_songs.h"
#include "support/audio/mt32_synth.h"
#include "support/audio/song_assembler.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

using test::SongAssembler;
using test::thrownAs;
using Pcm = std::vector<std::int16_t>;

std::uint64_t digest(const Pcm& pcm) {
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (std::int16_t s : pcm) {
        h = (h ^ static_cast<std::uint16_t>(s)) * 1099511628211ULL;
    }
    return h;
}

std::size_t nonZero(const Pcm& pcm) {
    std::size_t n = 0;
    for (std::int16_t s : pcm) {
        n += s != 0;
    }
    return n;
}

// A source with a write observer that notes, for every register write, the
// frame before which the chip must have it: a tick's writes go before that
// tick's boundary, any other write (initialisation, operations applied at
// the start of a pull) before the pull's first frame.
struct SourceRun {
    std::vector<std::pair<std::uint64_t, VerovaDriver::Write>> writes;
    std::uint64_t pulled = 0;
    std::size_t step = 0;
    std::unique_ptr<VornFmSource> source;

    explicit SourceRun(VornFmSource::MidiObserver midi = {}, VornFmSource::Mt32Factory mt32 = {}) {
        source = std::make_unique<VornFmSource>(
            [this](const VerovaDriver::Write& w) {
                writes.emplace_back(w.inTick ? VerovaDriver::sampleBoundary(w.tick) : pulled, w);
            },
            std::filesystem::path(), std::move(midi), VornFmSource::CommandObserver{}, std::move(mt32));
    }
    SourceRun(const SourceRun&) = delete;

    // Pulls up to frame `target` in blocks of the pattern, cut to land on it.
    void pullTo(std::uint64_t target, const std::vector<std::uint64_t>& pattern, Pcm& pcm) {
        while (pulled < target) {
            const std::uint64_t n = std::min(pattern[step++ % pattern.size()], target - pulled);
            pcm.resize(2 * (pulled + n));
            source->pull(pcm.data() + 2 * pulled, n);
            pulled += n;
            EXPECT_EQ(source->samples(), pulled);
        }
    }
    // Pulls n frames, keeping none of them.
    void skip(std::uint64_t n) {
        scratch.resize(2 * n);
        source->pull(scratch.data(), n);
        pulled += n;
    }
    Pcm scratch;
};

Pcm referenceChip(const std::vector<std::pair<std::uint64_t, VerovaDriver::Write>>& writes, std::uint64_t frames) {
    auto chip = std::make_unique<opl3_chip>();
    OPL3_Reset(chip.get(), 49716);
    Pcm pcm(2 * frames);
    std::size_t next = 0;
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (; next < writes.size() && writes[next].first <= f; ++next) {
            OPL3_WriteRegBuffered(chip.get(), static_cast<Bit16u>(writes[next].second.reg), writes[next].second.value);
        }
        OPL3_Generate(chip.get(), pcm.data() + 2 * f);
    }
    return pcm;
}

// One second of the busy song with an effect and a fade started on the way.
Pcm renderBusySong(SourceRun& run, const std::vector<std::uint64_t>& pattern) {
    run.source->initialize(test::busyStereoDriver().shared(), 3);
    run.source->load(test::busyStereoSong().shared(), true);
    Pcm pcm;
    run.pullTo(20000, pattern, pcm);
    run.source->effect(test::kBusyEffect);
    run.pullTo(30000, pattern, pcm);
    run.source->command(40, 0);  // a fade
    run.pullTo(49716, pattern, pcm);
    return pcm;
}

TEST(FmSource, rendersTheSamePcmWhateverThePullSizesAndAsAChipFedTheSameWrites) {
    SourceRun blocks;
    const Pcm a = renderBusySong(blocks, {512});
    SourceRun split;
    const Pcm b = renderBusySong(split, {512, 1, 37});
    ASSERT_EQ(a.size(), 2u * 49716);
    EXPECT_GT(nonZero(a), a.size() / 2);  // it plays
    EXPECT_EQ(digest(a), digest(b));
    EXPECT_EQ(blocks.writes.size(), split.writes.size());
    EXPECT_EQ(digest(a), digest(referenceChip(blocks.writes, 49716)));
    EXPECT_EQ(blocks.source->pendingOperations(), 0u);
    // Writes of ticks, of the effect and of the fade all took part.
    std::size_t inTick = 0;
    for (const auto& [frame, write] : blocks.writes) {
        inTick += write.inTick;
    }
    EXPECT_GT(inTick, 100u);
    EXPECT_NO_THROW(blocks.source->check());
}

TEST(FmSource, firstTickRunsAtSample683OnTheChipAndAtFrame660OnTheMt32) {
    SourceRun fm;
    fm.source->initialize(test::busyStereoDriver().shared(), 3);
    fm.source->load(SongAssembler().noteOn(0, 0x60).delay(1).end(15).shared(), true);
    Pcm pcm;
    fm.pullTo(683, {683}, pcm);
    for (const auto& [frame, write] : fm.writes) {
        EXPECT_FALSE(write.inTick);
    }
    const std::size_t before = fm.writes.size();
    fm.pullTo(684, {1}, pcm);
    ASSERT_GT(fm.writes.size(), before);
    EXPECT_TRUE(fm.writes[before].second.inTick);
    EXPECT_EQ(fm.writes[before].second.tick, 1u);

    test::TempFolder temp;
    const test::Mt32Rig rig(temp.path());
    std::vector<std::pair<VerovaDriver::MidiWrite, std::uint64_t>> messages;  // with the frames rendered then
    SourceRun mt32(
        [&](const VerovaDriver::MidiWrite& m) { messages.emplace_back(m, rig.state->rendered); },
        [&](const std::filesystem::path&) { return rig.make(rig.folder); });
    mt32.source->initialize(test::RolmusImage{}.shared(), 4);
    EXPECT_EQ(mt32.source->notice(), "");
    mt32.source->load(SongAssembler().noteOn(2, 0x40, 90).delay(1).end(15).shared(), true);
    mt32.pullTo(660, {660}, pcm);
    for (const auto& [message, rendered] : messages) {
        EXPECT_FALSE(message.inTick);
    }
    const std::size_t sent = messages.size();
    mt32.pullTo(661, {1}, pcm);
    ASSERT_GT(messages.size(), sent);
    EXPECT_TRUE(messages[sent].first.inTick);
    EXPECT_EQ(messages[sent].second, 660u);
    // Over a longer run every tick's messages reach the synthesiser before
    // the frames after the tick, and none later.
    mt32.pullTo(48000, {512}, pcm);
    for (std::size_t i = sent; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].second, VornFmSource::mt32Boundary(messages[i].first.tick)) << i;
    }
    EXPECT_GT(messages.size() - sent, 60u);
    EXPECT_EQ(mt32.source->samples(), 48000u);
    EXPECT_EQ(rig.state->rendered, 48000u);
    EXPECT_NE(pcm[2 * 47999], 0);  // the synthesiser's frames reach the output
}

TEST(FmSource, operationsReachTheDriverInTheirOrderBeforeTheNextFrame) {
    // The MIDI observer hears the Rorazi driver's volume changes, each tagged
    // with the frames pulled when it was made.
    std::vector<std::pair<std::uint8_t, std::uint64_t>> volumes;
    std::uint64_t pulled = 0;
    VornFmSource source({}, {}, [&](const VerovaDriver::MidiWrite& m) {
        if (m.size == 3 && m.bytes[0] == 0xB1 && m.bytes[1] == 7 && !m.inTick) {
            volumes.emplace_back(m.bytes[2], pulled);
        }
    });
    source.initialize(test::RolmusImage{}.shared(), 4);
    volumes.clear();
    Pcm pcm(2 * 1000);
    source.pull(pcm.data(), 1000);
    pulled = 1000;
    source.command(256, 50);
    source.command(256, 60);
    EXPECT_EQ(source.pendingOperations(), 2u);
    source.pull(pcm.data(), 1);
    const std::vector<std::pair<std::uint8_t, std::uint64_t>> expected = {{50, 1000}, {60, 1000}};
    EXPECT_EQ(volumes, expected);
    EXPECT_EQ(source.pendingOperations(), 0u);
}

TEST(FmSource, mt32ClockRoundsEachTickUpToAFrame) {
    EXPECT_EQ(VornFmSource::mt32Boundary(0), 0u);
    EXPECT_EQ(VornFmSource::mt32Boundary(1), 660u);
    EXPECT_EQ(VornFmSource::mt32Boundary(2), 1319u);
    EXPECT_EQ(VornFmSource::mt32Boundary(1193182), 786720000u);
    EXPECT_EQ(VornFmSource::mt32Boundary(1193183), 786720660u);
    EXPECT_EQ(thrownAs<std::overflow_error>([] { VornFmSource::mt32Boundary(UINT64_MAX); }),
              "Verova sample clock exhausted");
}

TEST(FmSource, withoutADriverIsSilentAndDropsEveryOperation) {
    VornFmSource source({}, {});
    source.initialize(nullptr, 3);
    source.load(test::busyStereoSong().shared(), true);
    source.command(1, 0);
    source.effect(2);
    source.fadeBarrier();
    source.restartProgram();
    EXPECT_EQ(source.pendingOperations(), 0u);
    Pcm pcm(2 * 700, 5);
    source.pull(pcm.data(), 700);
    source.pull(pcm.data(), 300);
    EXPECT_EQ(pcm, Pcm(2 * 700, 0));
    EXPECT_EQ(source.samples(), 1000u);
    EXPECT_EQ(source.notice(), "");
    EXPECT_EQ(thrownAs<std::logic_error>([&] { source.initialize(test::busyStereoDriver().shared(), 3); }),
              "FM source already initialized");
    EXPECT_NO_THROW(source.check());
}

TEST(FmSource, aBytecodeFailureSilencesItsWholeBlockAndStaysLatched) {
    SourceRun run;
    run.source->initialize(test::busyStereoDriver().shared(), 3);
    // Plays a note, then at tick 5 runs off the end of the song.
    run.source->load(SongAssembler()
                         .instrument(0, test::Instrument{})
                         .patch(0, 0)
                         .noteOn(0, 0x70)
                         .delay(4)
                         .op(0x90)
                         .shared(),
                     true);
    Pcm pcm;
    run.pullTo(2048, {2048}, pcm);
    EXPECT_GT(nonZero(pcm), 1000u);
    EXPECT_NO_THROW(run.source->check());

    Pcm block(2 * 4096, 7);
    run.source->pull(block.data(), 4096);
    EXPECT_EQ(block, Pcm(2 * 4096, 0));  // the frames before the failure too
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(thrownAs<std::runtime_error>([&] { run.source->check(); }), "Truncated verova bytecode");
    }
    const std::uint64_t stopped = run.source->samples();
    EXPECT_GE(stopped, VerovaDriver::sampleBoundary(5));
    std::fill(block.begin(), block.end(), 7);
    run.source->pull(block.data(), 512);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[2 * 512 - 1], 0);
    EXPECT_EQ(run.source->samples(), stopped);
}

// Pulls in 64-frame blocks until nothing is pending; the frames pulled then.
std::uint64_t pullUntilApplied(SourceRun& run, std::uint64_t limit) {
    while (run.source->pendingOperations() != 0 && run.pulled < limit) {
        run.skip(64);
    }
    return run.pulled;
}

TEST(FmSource, fadeBarrierHoldsTheNextLoadUntilTheFadeEndsOrFor256Ticks) {
    struct Case {
        const char* name;
        std::uint32_t fade;     // 0: no fade
        std::uint64_t release;  // tick at which the load may go
    };
    // Speed 255 steps once a tick from the second: 64 steps stop the music
    // at tick 65; speed 2 would take thousands of ticks.
    const Case cases[] = {{"notFading", 0, 0}, {"fastFade", 255, 65}, {"slowFade", 2, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceRun run;
        run.source->initialize(test::busyStereoDriver().shared(), 3);
        run.source->load(test::busyStereoSong().shared(), true);
        if (c.fade != 0) {
            run.source->command(c.fade, 0);
        }
        run.source->fadeBarrier();
        run.source->load(test::busyStereoSong().shared(), true);
        EXPECT_EQ(run.source->pendingOperations(), c.fade != 0 ? 4u : 3u);
        const std::uint64_t applied = pullUntilApplied(run, 300000);
        EXPECT_EQ(run.source->pendingOperations(), 0u);
        const std::uint64_t at = VerovaDriver::sampleBoundary(c.release);
        EXPECT_GT(applied, at);
        EXPECT_LE(applied, at + 64);
    }
}

// Eight SysEx messages of 3,997 bytes, paced as the driver sends them from a
// song (about 0.7 s each): more queued SysEx than the headroom allows.
SongAssembler sysExFlood() {
    SongAssembler song;
    for (int i = 0; i < 8; ++i) {
        song.sysEx(std::vector<std::uint8_t>(3990, 0x01));
    }
    return song.delay(200).end(15);
}

TEST(FmSource, withoutMt32HeadroomOperationsWaitAndCountDeferrals) {
    test::TempFolder temp;
    const test::Mt32Rig rig(temp.path());
    SourceRun run({}, [&](const std::filesystem::path&) { return rig.make(rig.folder); });
    run.source->initialize(test::RolmusImage{}.shared(), 4);
    run.source->load(sysExFlood().shared(), true);
    Pcm pcm;
    run.pullTo(1024, {512}, pcm);  // tick 1 has sent the flood
    EXPECT_EQ(run.source->midiDeferrals(), 0u);

    run.source->command(256, 90);
    run.source->effect(3);
    run.pullTo(2048, {512}, pcm);
    EXPECT_EQ(run.source->pendingOperations(), 2u);
    const std::uint64_t deferred = run.source->midiDeferrals();
    EXPECT_GE(deferred, 2u);  // once a pull, once a span at least
    run.pullTo(4096, {512}, pcm);
    EXPECT_GT(run.source->midiDeferrals(), deferred);
    EXPECT_EQ(run.source->pendingOperations(), 2u);

    // Once the first SysEx is consumed, room returns and both go through.
    const std::uint64_t applied = pullUntilApplied(run, 96000);
    EXPECT_EQ(run.source->pendingOperations(), 0u);
    EXPECT_GT(applied, 24000u);
    EXPECT_LT(applied, 48000u);
    const std::uint64_t total = run.source->midiDeferrals();
    run.skip(4096);
    EXPECT_EQ(run.source->midiDeferrals(), total);
    EXPECT_NO_THROW(run.source->check());
}

TEST(FmSource, anMt32ThatCannotOpenExplainsItselfAndPlaysSilence) {
    test::PlayerEnvironment env;
    test::Mt32RomFixture roms;
    roms.write(env.root() / "roms" / "a", test::Mt32Part::Control);
    roms.write(env.root() / "roms" / "b", test::Mt32Part::Pcm);
    // This host's own synthesiser behind a usable ROM set.
    VornFmSource source({}, env.root() / "roms", {}, {}, [&](const std::filesystem::path& folder) {
        return std::make_unique<VornMt32>(folder, roms.catalogue());
    });
    source.initialize(test::RolmusImage{}.shared(), 4);
    EXPECT_EQ(source.notice(), "No MT-32 emulator here: the music stays silent.");
    source.load(sysExFlood().shared(), true);
    source.command(256, 90);
    Pcm pcm(2 * 2048, 3);
    source.pull(pcm.data(), 2048);
    EXPECT_EQ(pcm, Pcm(2 * 2048, 0));
    EXPECT_EQ(source.pendingOperations(), 0u);  // no queue to wait for
    EXPECT_EQ(source.midiDeferrals(), 0u);
    EXPECT_EQ(source.samples(), 2048u);
}

}  // namespace
}  // namespace kestrin
