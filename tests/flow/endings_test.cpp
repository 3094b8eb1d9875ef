// The endings of a journey, played by the event flow: a map event at the
// party's cell reaches an ending, the journey's event work publishes it and
// the flow records the win, moves the party, saves through the session's
// hook (a test hook that saves as a session does, and fails like a full disk
// when asked) and fixes the score; the retry scroll of a failed win setting
// or save and its acknowledgement; and the play-time rule the score and
// every saved play time use.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "flow/ending_request.h"
#include "flow/event_flow_screens.h"
#include "flow/play_time.h"
#include "host/system.h"
#include "model/restore_guard.h"
#include "rules/ending_score.h"
#include "rules/scripted_rules.h"
#include "saves/save_error.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/flow/journey_play.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::JourneyPlay;

constexpr std::uint8_t kEndHollinOpcode = 0x1E;
constexpr std::uint8_t kEndUmbraneOpcode = 0x39;
constexpr std::uint8_t kEndWorldOpcode = 0x3A;

// The wall clock's DOS seconds when the journey starts (the program's last
// DOS seconds) and the play time the party file keeps: one hour.
constexpr std::uint32_t kEndingsLastSeconds = 50'000;
constexpr std::int32_t kEndingsStoredPlay = 3'600;

const std::string kWinFailedText = "Win settings failed.\nEnter: continue.";
const std::string kSaveFailedText = "Save failed: see the log.\nEnter: retry. Escape: give up.";

// A developer journey at (5, 9) facing east over a region whose event there
// (any facing) is `opcode`, with the party's sound switched off, an hour of
// play stored and a wall clock the test moves. The win recorder answers
// `winAnswer` (or is absent); the ending save hook saves as a session's
// forced save does (boundary, cache, committed play time) and fails with
// `failure` (or what `cause` throws, when set) `failures` more times.
struct EndingPlay {
    explicit EndingPlay(std::uint8_t opcode) {
        SyntheticRegion region;
        region.regionEvents[0] = fixtures::EvtRecord{5, 9, 4, 0, opcode};
        region.party.soundEffects = 0;
        region.party.music = 0;
        play = std::make_unique<JourneyPlay>(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                                             VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::East),
                                             region);
        // The hour of play a loaded game brings, stored as the flow's own.
        party().playTimeSeconds = kEndingsStoredPlay;
        guard().partyPreimage.playTimeSeconds = kEndingsStoredPlay;
        guard().renew();
        VornProgramState& program = play->journey.program;
        program.dosSeconds = kEndingsLastSeconds;
        now = kEndingsLastSeconds;
        program.clock = VornWallClock::fromSamples([this] {
            VornWallClock::Sample sample;
            sample.dosSeconds = now;
            sample.hundredths = hundredths;
            return sample;
        });
        VornEventFlow& f = flow();
        f.winSettingCallback = [this](VornEndingRequest request) {
            asked.push_back(request);
            if (duringWin) duringWin();
            if (!winAnswer) throw std::runtime_error("settings file is read-only");
            return *winAnswer;
        };
        f.endingSaveTransaction = [this](std::optional<VornSaveSnapshot>& cache) { save(cache); };
        play->show(f.frameCopy());
        before = play->shown;
    }

    VornEventFlow& flow() { return *play->flow; }
    VornPartyState& party() { return play->journey.party; }
    VornRestoreGuard& guard() { return *flow().encounter->guard; }

    // The session's forced save: a boundary under the forced save, the cache
    // filled by the first attempt, the play time committed after the write.
    void save(std::optional<VornSaveSnapshot>& cache) {
        VornEventFlow& f = flow();
        const VornEventFlow::SaveBoundary boundary = f.beginSave();
        if (!cache) {
            const VornPlayTimeSample sample = vornSamplePlayTime(play->journey.program, party());
            cache.emplace();
            cache->journey.emplace();
            cache->journey->playTime = sample.playTime;
            cachedAt = sample.dosSeconds;
        }
        savedPlayTimes.push_back(cache->journey->playTime);
        if (failures > 0) {
            --failures;
            f.endSave(boundary);
            if (cause) cause();
            throw std::runtime_error(failure);
        }
        f.commitSavedPlayTime(boundary, cache->journey->playTime);
        play->journey.program.dosSeconds = cachedAt;
        f.endSave(boundary);
    }

    // The map event runs as the journey's event work runs a manual event;
    // the work's answer is shown.
    IndexedFrame reach() {
        const IndexedFrame next = test::runMapEventAsJourneyWork(flow());
        play->show(next);
        return next;
    }

    // The score the rule gives for `playSeconds` on this party.
    std::uint32_t scoreFor(std::uint32_t playSeconds) { return vornHollinEndingScore(party(), playSeconds); }

    IndexedFrame scroll(const std::string& text) const {
        return drawVornErrorScroll(before, test::dialogFont(), text, false);
    }

    std::unique_ptr<JourneyPlay> play;
    IndexedFrame before;  // the scene shown before the event
    std::uint32_t now = 0;
    std::uint32_t hundredths = 0;
    std::optional<bool> winAnswer = true;  // empty: the recorder throws
    std::function<void()> duringWin;
    std::vector<VornEndingRequest> asked;
    std::uint32_t failures = 0;
    std::string failure = "Save device went away";  // a cause the player cannot be told of
    std::function<void()> cause;
    std::vector<std::uint32_t> savedPlayTimes;  // the cached play time each attempt saved
    std::uint32_t cachedAt = 0;
};

TEST(Endings, playTimeCountsTheClockForwardOnly) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    const struct {
        const char* name;
        std::uint32_t stored, last, now, expected;
    } cases[] = {
        {"the clock wrapped past its end", 10, 4'294'967'290u, 5, 21},
        {"no time passed", 100, 1'000, 1'000, 100},
        {"an hour passed", 100, 1'000, 4'600, 3'700},
        {"the clock was set back an hour", 100, 4'600, 1'000, 100},
        {"the longest forward step", 0, 0, (1u << 31) - 1, (1u << 31) - 1},
        {"half the range counts as set back", 7, 0, 1u << 31, 7},
        {"the stored time itself wraps", kMax, 0, 2, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vornPlayTime(c.stored, c.last, c.now), c.expected) << c.name;
    }
}

TEST(Endings, aPlayTimeSampleReadsTheClockOnceAndRefusesABadHundredth) {
    VornProgramState program(VornWallClock::fixed(1'000));
    program.dosSeconds = 900;
    VornPartyState party;
    party.playTimeSeconds = -1;  // the signed field's bits are the count: 2^32 - 1
    std::uint32_t samples = 0;
    std::uint32_t hundredths = 99;
    program.clock = VornWallClock::fromSamples([&] {
        ++samples;
        VornWallClock::Sample sample;
        sample.dosSeconds = 1'000;
        sample.hundredths = hundredths;
        return sample;
    });
    EXPECT_EQ(vornSamplePlayTime(program, party), (VornPlayTimeSample{99, 1'000}));
    EXPECT_EQ(samples, 1u);
    hundredths = 100;
    EXPECT_EQ(test::thrownWithKind([&] { vornSamplePlayTime(program, party); }),
              "invalid argument: Invalid wall-clock hundredth");
}

TEST(Endings, eachEndingMarksItsWinMovesThePartySavesAndScores) {
    const struct {
        const char* name;
        std::uint8_t opcode;
        VornEndingRequest request;
        std::array<std::uint8_t, 3> completed;
        std::optional<VornCamera> camera;  // empty: the camera stays
        bool flag75;
        std::optional<bool> ruleBit;  // the main map rules recomputed with it; empty: untouched
    } cases[] = {
        {"Hollin", kEndHollinOpcode, VornEndingRequest::Hollin, {1, 0, 0},
         VornCamera({VornSide::Hollin, 28}, 18, 4, VornDirection::East), true, true},
        // The first side was not won in this game: the rules lose their bit.
        {"Umbrane", kEndUmbraneOpcode, VornEndingRequest::Umbrane, {0, 1, 0},
         VornCamera({VornSide::Umbrane, 29}, 25, 21, VornDirection::North), false, false},
        {"World", kEndWorldOpcode, VornEndingRequest::World, {0, 0, 1}, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndingPlay p(c.opcode);
        VornEventFlow& flow = p.flow();
        const VornCamera start = p.play->journey.camera;
        ASSERT_EQ(p.party().playTimeSeconds.get(), kEndingsStoredPlay);
        ASSERT_EQ(p.party().soundOptions.get().effects, 0u);
        const VornSoundOptions soundBefore = p.party().soundOptions.get();
        // Rules that differ from every recomputation, so that one shows.
        const std::uint16_t rulesBefore = 0xF000;
        p.play->journey.world->mapRuleView = rulesBefore;
        p.guard().mapRuleView = rulesBefore;
        p.guard().renew();
        p.now = kEndingsLastSeconds + 2 * 3'600 + 5 * 60;  // 2 h 5 min more
        const IndexedFrame shown = p.reach();

        EXPECT_EQ(p.asked, std::vector<VornEndingRequest>{c.request});
        EXPECT_TRUE(flow.endingStarted);
        EXPECT_FALSE(flow.endingRetry);
        EXPECT_EQ(flow.endingMessage, "");
        const VornPartyState& party = p.party();
        EXPECT_EQ((std::array<std::uint8_t, 3>{party.hollinCompleted, party.umbraneCompleted, party.worldCompleted}),
                  c.completed);
        EXPECT_EQ(p.play->journey.camera, c.camera.value_or(start));
        EXPECT_EQ(p.play->journey.flags.isSet(0, 75), c.flag75);
        const std::uint16_t rules = p.play->journey.world->mapRuleView.get();
        if (c.ruleBit) {
            EXPECT_EQ(rules, vornMapRuleView(p.play->journey.flags, *c.ruleBit));
        } else {
            EXPECT_EQ(rules, rulesBefore);
        }

        // One save, of the play time at the event; the score is that play time's.
        constexpr std::uint32_t kPlayed = kEndingsStoredPlay + 2 * 3'600 + 5 * 60;
        EXPECT_EQ(p.savedPlayTimes, std::vector<std::uint32_t>{kPlayed});
        EXPECT_EQ(party.playTimeSeconds.get(), static_cast<std::int32_t>(kPlayed));
        ASSERT_TRUE(flow.endingScore);
        EXPECT_EQ(*flow.endingScore, p.scoreFor(kPlayed));
        EXPECT_EQ(*flow.endingScore % 100'000, 305u);  // 3 h 5 min
        EXPECT_FALSE(flow.earlyScore);

        // Sound effects and music end on; the other two switches stay.
        const VornSoundOptions sound = party.soundOptions.get();
        EXPECT_EQ(sound, (VornSoundOptions{1, 1, soundBefore.captions, soundBefore.speech}));

        // The journey still holds the event, its guard describes the owners
        // and the scene the event ended on stays shown.
        EXPECT_TRUE(p.guard().current());
        EXPECT_EQ(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
        EXPECT_EQ(flow.frameTicket, flow.encounter->ticket());
        EXPECT_TRUE(flow.endingPending);
        EXPECT_EQ(shown.pixels, p.before.pixels);
        EXPECT_EQ(vornEndingOutcome(static_cast<VornEndingRequest>(flow.endingKind)),
                  vornEndingOutcome(c.request));

        // A further finish saves nothing and changes nothing.
        const std::uint32_t score = *flow.endingScore;
        p.now += 600;
        EXPECT_EQ(flow.finishEnding().pixels, shown.pixels);
        EXPECT_EQ(p.savedPlayTimes.size(), 1u);
        EXPECT_EQ(flow.endingScore, score);
    }
}

TEST(Endings, theUnrecordedEndingsChangeNothingButTheirOutcome) {
    const struct {
        std::uint32_t kind;
        VornSessionOutcome::Kind outcome;
    } cases[] = {
        {3, VornSessionOutcome::Kind::HollinEnding},
        {4, VornSessionOutcome::Kind::UmbraneEnding},
        {5, VornSessionOutcome::Kind::WorldEnding},
        {6, VornSessionOutcome::Kind::HollinEnding},
        {0xFFFF'FFFF, VornSessionOutcome::Kind::HollinEnding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto request = static_cast<VornEndingRequest>(c.kind);
        EXPECT_EQ(vornEndingOutcome(request), c.outcome);
        EndingPlay p(kEndHollinOpcode);
        VornEventFlow& flow = p.flow();
        flow.encounter->beginJourneyEvent(true);
        const VornCamera camera = p.play->journey.camera;
        const auto flags = p.play->journey.flags.flags.plain();
        const std::uint16_t rules = p.play->journey.world->mapRuleView.get();
        flow.startEnding(request);
        EXPECT_TRUE(flow.endingStarted);
        EXPECT_TRUE(p.asked.empty());
        EXPECT_FALSE(flow.endingRetry);
        EXPECT_EQ(p.party().hollinCompleted.get() + p.party().umbraneCompleted.get() + p.party().worldCompleted.get(),
                  0);
        EXPECT_EQ(p.play->journey.camera, camera);
        EXPECT_EQ(p.play->journey.flags.flags.plain(), flags);
        EXPECT_EQ(p.play->journey.world->mapRuleView.get(), rules);
        EXPECT_TRUE(p.guard().current());
    }
    // The requests of the events themselves keep their endings.
    EXPECT_EQ(vornEndingOutcome(VornEndingRequest::Hollin), VornSessionOutcome::Kind::HollinEnding);
    EXPECT_EQ(vornEndingOutcome(VornEndingRequest::Umbrane), VornSessionOutcome::Kind::UmbraneEnding);
    EXPECT_EQ(vornEndingOutcome(VornEndingRequest::World), VornSessionOutcome::Kind::WorldEnding);
}

TEST(Endings, aFailedWinSettingIsShownOnceBeforeTheSave) {
    const struct {
        const char* name;
        std::function<void(EndingPlay&)> recorder;
    } cases[] = {
        {"no recorder", [](EndingPlay& p) { p.flow().winSettingCallback = {}; }},
        {"no settings file", [](EndingPlay& p) { p.winAnswer = false; }},
        {"a recorder that throws", [](EndingPlay& p) { p.winAnswer.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndingPlay p(kEndHollinOpcode);
        c.recorder(p);
        VornEventFlow& flow = p.flow();
        const IndexedFrame shown = p.reach();

        // The ending went on in the game; the player reads why first.
        EXPECT_EQ(p.party().hollinCompleted.get(), 1u);
        EXPECT_EQ(p.play->journey.camera.map, (VornMapIdentity{VornSide::Hollin, 28}));
        EXPECT_TRUE(flow.endingRetry);
        EXPECT_TRUE(p.savedPlayTimes.empty());
        EXPECT_FALSE(flow.endingScore);
        EXPECT_EQ(shown.pixels, p.scroll(kWinFailedText).pixels);
        EXPECT_EQ(flow.frameTicket, flow.encounter->ticket());
        EXPECT_FALSE(flow.canSave());  // no save of a half-finished ending but its own

        // Enter saves and completes the ending.
        p.play->press(DialogKeyAction{13});
        EXPECT_FALSE(flow.endingRetry);
        EXPECT_EQ(p.savedPlayTimes.size(), 1u);
        EXPECT_TRUE(flow.endingScore);
        EXPECT_TRUE(p.guard().current());
    }
}

TEST(Endings, aFailedSaveShowsTheRetryScrollAndKeepsTheEarlyScore) {
    EndingPlay p(kEndHollinOpcode);
    VornEventFlow& flow = p.flow();
    p.failures = 2;
    p.now = kEndingsLastSeconds + 10 * 60;
    testing::internal::CaptureStderr();
    const IndexedFrame shown = p.reach();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ending save failed: Save device went away\n");
    constexpr std::uint32_t kFirst = kEndingsStoredPlay + 10 * 60;  // 1 h 10 min
    EXPECT_EQ(shown.pixels, p.scroll(kSaveFailedText).pixels);
    EXPECT_EQ(flow.endingMessage, kSaveFailedText);
    EXPECT_FALSE(flow.endingScore);
    ASSERT_TRUE(flow.earlyScore);
    EXPECT_EQ(*flow.earlyScore, p.scoreFor(kFirst));
    EXPECT_TRUE(p.guard().current());
    EXPECT_FALSE(flow.endingFinishing);
    EXPECT_FALSE(flow.forcedSaveActive);

    // An hour later the second attempt fails too: same scroll, same early score.
    p.now += 3'600;
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.play->press(AcknowledgeAction{}).pixels, shown.pixels);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(*flow.earlyScore, p.scoreFor(kFirst));
    EXPECT_FALSE(flow.endingScore);

    // The third attempt saves the snapshot of the first and scores its time.
    p.now += 3'600;
    p.play->press(DialogKeyAction{32});
    EXPECT_EQ(p.savedPlayTimes, std::vector<std::uint32_t>(3, kFirst));
    ASSERT_TRUE(flow.endingScore);
    EXPECT_EQ(*flow.endingScore, p.scoreFor(kFirst));
    EXPECT_EQ(flow.endingMessage, "");
    EXPECT_EQ(p.party().soundOptions.get().music, 1u);
    EXPECT_TRUE(p.guard().current());
}

// A cause the player can act on is named on the retry scroll, as every save
// path names it; the log keeps the message.
TEST(Endings, aFailedSaveNamesACauseThePlayerCanActOn) {
    const struct {
        const char* name;
        std::function<void()> cause;
        std::string shown;
    } cases[] = {
        {"full disk", [] { throw HostSystemFailure("Save write", ENOSPC); }, "Disk full: not saved."},
        {"permission", [] { throw HostSystemFailure("Create temporary save /saves/slot-0.kvsave", EACCES); },
         "No permission: not saved."},
        {"damaged folder",
         [] { throw VornSaveError(VornSaveFault::FolderDamaged, "Managed save directory identity changed"); },
         "Saves folder damaged: not saved."},
        {"a disk error", [] { throw HostSystemFailure("Flush save file", EIO); }, "Input/output error: not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndingPlay p(kEndHollinOpcode);
        p.failures = 1;
        p.cause = c.cause;
        const std::string message = test::thrownBy(c.cause);
        testing::internal::CaptureStderr();
        const IndexedFrame shown = p.reach();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ending save failed: " + message + "\n");
        EXPECT_EQ(p.flow().endingMessage, c.shown + "\nEnter: retry. Escape: give up.");
        EXPECT_EQ(shown.pixels, p.scroll(c.shown + "\nEnter: retry. Escape: give up.").pixels);
    }
}

// On a disk that stays unwritable the save can be given up: Escape (or a
// cancel) on the failed save's scroll plays the ending unsaved, with the
// score of the first failure; nothing is saved then or later.
// A notice that arrived by itself (the sound device lost) leaves the retry
// scroll whole: the ending's answer is read on it.
TEST(Endings, aNoticeThatArrivedLeavesTheRetryScrollUncovered) {
    EndingPlay p(kEndHollinOpcode);
    VornEventFlow& flow = p.flow();
    p.failures = 2;
    flow.arrivedNotice = "Audio output unavailable. Continuing without sound.";
    testing::internal::CaptureStderr();
    p.reach();
    ASSERT_NE(p.play->seal, nullptr);
    EXPECT_EQ(p.play->seal->pixels, p.scroll(kSaveFailedText).pixels);
    p.play->press(AcknowledgeAction{});  // the retry fails again
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(flow.endingMessage, kSaveFailedText);
    EXPECT_EQ(p.play->seal->pixels, p.scroll(kSaveFailedText).pixels);
}

TEST(Endings, aFailedSaveCanBeGivenUpAndTheEndingGoesOnUnsaved) {
    for (const InputAction& answer : {InputAction{DialogKeyAction{27}}, InputAction{CancelInteractionAction{}}}) {
        EndingPlay p(kEndHollinOpcode);
        VornEventFlow& flow = p.flow();
        p.failures = 1000;  // the disk never takes the save
        p.cause = [] { throw HostSystemFailure("Create temporary save", EROFS); };
        p.now = kEndingsLastSeconds + 10 * 60;
        testing::internal::CaptureStderr();
        p.reach();
        p.now += 3'600;
        p.play->press(DialogKeyAction{13});  // a retry fails again
        ASSERT_EQ(flow.endingMessage, "Read-only disk: not saved.\nEnter: retry. Escape: give up.");
        p.play->press(answer);
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(p.savedPlayTimes.size(), 2u);  // no attempt after giving up
        ASSERT_TRUE(flow.endingScore);
        EXPECT_EQ(*flow.endingScore, p.scoreFor(kEndingsStoredPlay + 10 * 60));
        EXPECT_EQ(flow.endingMessage, "");
        EXPECT_EQ(p.party().soundOptions.get().music, 1u);
        EXPECT_NE(logged.find("Ending not saved: the player gave the save up."), std::string::npos) << logged;
        // The ending is ready: a further answer saves nothing.
        p.play->press(DialogKeyAction{13});
        EXPECT_EQ(p.savedPlayTimes.size(), 2u);
    }
}

// Escape and a cancel give the save up: the ending goes on without a
// second attempt.
TEST(Endings, onlyAnAnswerOnTheShownFrameRetries) {
    const struct {
        const char* name;
        InputAction action;
        bool fresh;  // the current input generation
        bool retries;
        bool ends;
    } cases[] = {
        {"Enter", DialogKeyAction{13}, true, true, true},
        {"Escape", DialogKeyAction{27}, true, false, true},
        {"Space", DialogKeyAction{32}, true, true, true},
        {"acknowledge", AcknowledgeAction{}, true, true, true},
        {"cancel", CancelInteractionAction{}, true, false, true},
        {"another key", DialogKeyAction{'x'}, true, false, false},
        {"a step", NavigationAction{NavigationAction::Forward}, true, false, false},
        {"Enter on an old generation", DialogKeyAction{13}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndingPlay p(kEndHollinOpcode);
        p.failures = 1;
        testing::internal::CaptureStderr();
        const IndexedFrame shown = p.reach();
        testing::internal::GetCapturedStderr();
        VornEventFlow& flow = p.flow();
        const std::uint64_t generation = flow.journeyInputGeneration;
        const IndexedFrame next = p.play->press(c.action, c.fresh ? generation : generation + 1);
        EXPECT_EQ(p.savedPlayTimes.size(), c.retries ? 2u : 1u);
        EXPECT_EQ(flow.endingScore.has_value(), c.ends);
        EXPECT_EQ(flow.endingMessage.empty(), c.ends);
        EXPECT_EQ(next.pixels, shown.pixels);  // the scroll stays until the session ends
    }
}

TEST(Endings, anAnswerDuringAnotherStepIsDropped) {
    EndingPlay p(kEndHollinOpcode);
    p.failures = 1;
    testing::internal::CaptureStderr();
    p.reach();
    testing::internal::GetCapturedStderr();
    VornEventFlow& flow = p.flow();
    const std::uint64_t generation = flow.journeyInputGeneration;
    const struct {
        const char* name;
        bool VornEventFlow::*hold;
    } holds[] = {
        {"finishing", &VornEventFlow::endingFinishing},
        {"dispatching", &VornEventFlow::dispatching},
        {"saving", &VornEventFlow::saving},
        {"closed", &VornEventFlow::closed},
    };
    for (const auto& h : holds) {
        flow.*h.hold = true;
        flow.handle(DialogKeyAction{13}, generation, p.play->seal);
        flow.*h.hold = false;
        EXPECT_EQ(p.savedPlayTimes.size(), 1u) << h.name;
    }
    EXPECT_FALSE(flow.endingScore);
}

TEST(Endings, aSecondStartChangesNothing) {
    EndingPlay p(kEndHollinOpcode);
    p.winAnswer = false;
    p.reach();
    VornEventFlow& flow = p.flow();
    ASSERT_EQ(p.asked.size(), 1u);
    const VornCamera camera = p.play->journey.camera;
    flow.startEnding(VornEndingRequest::Umbrane);
    EXPECT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.play->journey.camera, camera);
    EXPECT_EQ(p.party().umbraneCompleted.get(), 0u);
    EXPECT_TRUE(flow.endingRetry);
}

TEST(Endings, theEndingPlaysWithSoundWhateverThePlayerChose) {
    EndingPlay p(kEndWorldOpcode);
    test::AudioEngineBuilder builder;
    builder.output = false;
    builder.resources.files["inn.m"] = test::busyStereoSong().bytes();
    p.play->journey.program.audio = builder.make();
    VornAudio& audio = *p.play->journey.program.audio;
    // A song plays; the engine still has the player's switches off.
    audio.requestInn(p.play->presentationNanoseconds(), VornSide::Hollin);
    for (std::size_t step = 0; step < 1'000 && audio.songFading(p.play->presentationNanoseconds()); ++step) {
        p.play->journey.milliseconds += 10;
    }
    ASSERT_FALSE(audio.songFading(p.play->presentationNanoseconds()));
    ASSERT_EQ(audio.currentName(), "inn.m");
    audio.observeOptions(p.party().soundOptions.get());
    ASSERT_EQ(audio.soundOptions().music, 0u);
    p.reach();
    ASSERT_TRUE(p.flow().endingScore);
    EXPECT_TRUE(audio.songFading(p.play->presentationNanoseconds()));
    EXPECT_EQ(audio.soundOptions(), p.party().soundOptions.get());
    EXPECT_EQ(audio.soundOptions().effects, 1u);
    EXPECT_EQ(audio.soundOptions().music, 1u);
}

TEST(Endings, refusalsOutsideAPublishedEventAndAStaleGuard) {
    {
        // No journey event holds the journey.
        EndingPlay p(kEndHollinOpcode);
        EXPECT_EQ(test::thrownWithKind([&] { p.flow().startEnding(VornEndingRequest::Hollin); }),
                  "logic error: Ending requires a published terminal Event");
        EXPECT_FALSE(p.flow().endingStarted);
        EXPECT_EQ(p.party().hollinCompleted.get(), 0u);
    }
    {
        // A suspended event is still retained.
        EndingPlay p(kEndHollinOpcode);
        p.flow().encounter->beginJourneyEvent(true);
        p.flow().suspended = VornEventFlow::SuspendedEvent{};
        EXPECT_EQ(test::thrownWithKind([&] { p.flow().startEnding(VornEndingRequest::World); }),
                  "logic error: Ending requires a published terminal Event");
        p.flow().suspended.reset();
    }
    {
        // The owners changed behind the journey's back before the ending.
        EndingPlay p(kEndHollinOpcode);
        p.flow().encounter->beginJourneyEvent(true);
        p.party().food = static_cast<std::uint16_t>(p.party().food.get() + 1);
        EXPECT_EQ(test::thrownWithKind([&] { p.flow().startEnding(VornEndingRequest::Hollin); }),
                  "logic error: preparation owner preimage changed");
        EXPECT_TRUE(p.guard().poisoned);
        EXPECT_EQ(p.party().hollinCompleted.get(), 0u);
    }
    {
        // The win recorder changes the party: the ending stops there.
        EndingPlay p(kEndUmbraneOpcode);
        p.duringWin = [&p] { p.party().food = static_cast<std::uint16_t>(p.party().food.get() + 1); };
        p.flow().encounter->beginJourneyEvent(true);
        EXPECT_EQ(test::thrownWithKind([&] { p.flow().startEnding(VornEndingRequest::Umbrane); }),
                  "logic error: preparation owner preimage changed");
        EXPECT_EQ(p.party().umbraneCompleted.get(), 0u);
        EXPECT_FALSE(p.flow().endingStarted);
    }
    {
        // A save that changes the owners is no failed save but a stale guard.
        EndingPlay p(kEndWorldOpcode);
        p.flow().endingSaveTransaction = [&p](std::optional<VornSaveSnapshot>&) {
            p.party().food = static_cast<std::uint16_t>(p.party().food.get() + 1);
            throw std::runtime_error("disk gone");
        };
        p.flow().encounter->beginJourneyEvent(true);
        p.flow().startEnding(VornEndingRequest::World);
        EXPECT_EQ(test::thrownWithKind([&] { p.flow().finishEnding(); }),
                  "logic error: preparation owner preimage changed");
        EXPECT_FALSE(p.flow().earlyScore);
        EXPECT_EQ(p.flow().endingMessage, "");
    }
}

}  // namespace
}  // namespace kestrin
