// Saving from a running session over a real journey, a real flow and the
// real save file: the written file restores to the journey that was saved,
// a publisher takes the place of the file, the play time counts from the
// program state's last DOS seconds and is committed only after the write,
// a snapshot cache saves the same moment again, and every refusal or change
// of the live state part-way writes nothing, leaves the play-time
// bookkeeping alone and gives the caller its check slot back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/session_save.h"
#include "data/game_folder_fault.h"
#include "model/restore_guard.h"
#include "saves/save_file.h"
#include "support/app/session_journey.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::SavedJourney;
using test::SessionJourney;

constexpr std::int32_t kSaveStoredPlay = 3'600;

// One save of a session, with what the caller hands in and what it saw.
struct SessionSaveRun {
    SessionSaveRun() {
        s.storePlayTime(kSaveStoredPlay);
        slot = [this] { ++formerChecks; };
        probe = [this](VornWorld& world, const VornPartyState&, const VornCamera& camera, const VornGameFlags&) {
            probedCameras.push_back(camera);
            probedLiveWorld = probedLiveWorld || &world == &s.world();
            if (probeFails) throw std::runtime_error("probe refused");
            if (probeMeetsGone) {
                throw VornGameFolderError(VornGameFolderFault::Kind::Unreadable, "/game/GAME/VORN.CC",
                                          "Cannot open read-only source: /game/GAME/VORN.CC|0|0|0|7");
            }
        };
    }

    std::filesystem::path path() const { return env.root() / "journey.kvsave"; }

    void save(const VornSavePublisher& publisher = {}, std::optional<VornSaveSnapshot>* cache = nullptr) {
        vornSaveGameplay(s.services, s.world(), s.party(), s.camera(), s.flags(), s.flow(), path(), probe, &slot,
                         publisher, cache);
    }
    std::string thrownBySave(const VornSavePublisher& publisher = {},
                             std::optional<VornSaveSnapshot>* cache = nullptr) {
        return test::thrownWithKind([&] { save(publisher, cache); });
    }
    // The caller's check slot holds its own check again.
    bool slotRestored() {
        const int before = formerChecks;
        slot();
        return formerChecks == before + 1;
    }

    SessionJourney s;
    test::PlayerEnvironment env;  // the save writer's lock lives in the user folder
    VornCheckSlot slot;
    int formerChecks = 0;
    VornSaveState::Callback probe;
    bool probeFails = false;
    bool probeMeetsGone = false;  // the game folder is gone when the probe reads it
    std::vector<VornCamera> probedCameras;
    bool probedLiveWorld = false;
};

// The publisher of a slot save: keeps what it was given and runs the check
// it was handed, as a slot writer does around its steps.
struct SessionSavePublished {
    VornSavePublisher publisher() {
        return [this](const VornSaveSnapshot& snapshot, const std::function<void()>& check) {
            check();
            snapshots.push_back(snapshot);
            check();
        };
    }
    std::vector<VornSaveSnapshot> snapshots;
};

void sessionSaveNoProbe(VornWorld&, const VornPartyState&, const VornCamera&, const VornGameFlags&) {}

TEST(SessionSave, theWrittenFileRestoresTheSavedJourney) {
    SessionSaveRun run;
    SessionJourney& s = run.s;
    s.services.saveName = "Before the gate";
    s.now = SessionJourney::kStartSeconds + 125;
    ASSERT_TRUE(s.world().session.gameplayRandom.has_value());
    run.save();

    // Committed: the play time of the save moment, counted from the mark.
    EXPECT_EQ(s.party().playTimeSeconds, kSaveStoredPlay + 125);
    EXPECT_EQ(s.program().dosSeconds, s.now);
    EXPECT_FALSE(s.flow().saving);
    EXPECT_TRUE(s.flow().canSave());
    EXPECT_TRUE(run.slotRestored());
    // The probe saw the scratch owners of the verification restore.
    ASSERT_EQ(run.probedCameras.size(), 1u);
    EXPECT_EQ(run.probedCameras[0], s.camera());
    EXPECT_FALSE(run.probedLiveWorld);

    const VornSaveSnapshot written = VornSaveFile::read(run.path());
    EXPECT_EQ(written.name, std::optional<std::string>("Before the gate"));
    ASSERT_TRUE(written.journey.has_value());
    EXPECT_EQ(written.journey->playTime, static_cast<std::uint32_t>(kSaveStoredPlay + 125));

    std::unique_ptr<fixtures::FlowJourney> restored = SavedJourney::restoreOwnersOver(s.files);
    VornSaveState::restoreBeforeGameplay(written, s.services.resources, restored->party, restored->camera,
                                         restored->flags, *restored->world, sessionSaveNoProbe);
    EXPECT_EQ(restored->camera, s.camera());
    const VornRestoreGuard::PartyPreimage a(restored->party);
    const VornRestoreGuard::PartyPreimage b(s.party());
    EXPECT_EQ(a.characters, b.characters);
    EXPECT_EQ(a.members, b.members);
    EXPECT_EQ(a.context, b.context);
    EXPECT_EQ(a.purse, b.purse);
    EXPECT_EQ(a.playTimeSeconds, b.playTimeSeconds);
    EXPECT_EQ(a.food, b.food);
    EXPECT_EQ(restored->flags.flags, s.flags().flags);
    EXPECT_EQ(restored->world->session.gameplayRandom, s.world().session.gameplayRandom);
    EXPECT_EQ(restored->world->session.journeySeed, s.world().session.journeySeed);
}

TEST(SessionSave, aPublisherTakesTheSnapshotInsteadOfTheFile) {
    SessionSaveRun run;
    SessionSavePublished published;
    run.s.now = SessionJourney::kStartSeconds + 30;
    run.save(published.publisher());
    EXPECT_FALSE(std::filesystem::exists(run.path()));
    ASSERT_EQ(published.snapshots.size(), 1u);
    const VornSaveSnapshot& snapshot = published.snapshots[0];
    EXPECT_FALSE(snapshot.name.has_value());  // the bundle carries no save name
    EXPECT_EQ(snapshot.camera, run.s.camera());
    ASSERT_TRUE(snapshot.journey.has_value());
    EXPECT_EQ(snapshot.journey->playTime, static_cast<std::uint32_t>(kSaveStoredPlay + 30));
    EXPECT_EQ(run.s.party().playTimeSeconds, kSaveStoredPlay + 30);
    // The session's own check never ran while the save held the slot.
    EXPECT_EQ(run.formerChecks, 0);
    EXPECT_TRUE(run.slotRestored());
}

TEST(SessionSave, playTimeCountsTheSecondsSinceTheLastMark) {
    struct Case {
        const char* name;
        std::int32_t stored;
        std::uint32_t last;
        std::uint32_t now;
        std::uint32_t saved;
    };
    const Case cases[] = {
        {"forward", 3'600, 50'000, 50'090, 3'690},
        {"over the 32-bit wrap", 10, 4'294'967'290u, 5, 21},
        {"clock set back", 10, 50'000, 49'000, 10},
        {"same second", 7, 50'000, 50'000, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSaveRun run;
        SessionSavePublished published;
        run.s.storePlayTime(c.stored);
        run.s.program().dosSeconds = c.last;
        run.s.now = c.now;
        run.save(published.publisher());
        ASSERT_EQ(published.snapshots.size(), 1u);
        EXPECT_EQ(published.snapshots[0].journey->playTime, c.saved);
        EXPECT_EQ(run.s.party().playTimeSeconds, static_cast<std::int32_t>(c.saved));
        EXPECT_EQ(run.s.program().dosSeconds, c.now);
    }
}

TEST(SessionSave, aLiveChangePartWayWritesNothingAndKeepsThePlayTimeBase) {
    struct Case {
        const char* name;
        int stage;
        std::function<void(SessionJourney&)> change;
        const char* thrown;
        bool closes;  // a stale journey guard ends the journey with the save
    };
    const auto party = [](SessionJourney& s) { s.party().food = s.party().food + 1; };
    const auto camera = [](SessionJourney& s) { s.camera().x = s.camera().x + 1; };
    const auto screen = [](SessionJourney& s) { ++s.flow().inventoryEpoch; };
    const Case cases[] = {
        {"party before the scratch state", 0, party, "logic error: preparation owner preimage changed", true},
        {"camera before the restore", 1, camera, "logic error: preparation owner preimage changed", true},
        {"party after the restore", 2, party, "logic error: preparation owner preimage changed", true},
        {"screen after the restore", 2, screen, "logic error: Save UI authorization changed", false},
    };
    for (const Case& c : cases) {
        for (const bool publishing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (publishing ? ", publisher" : ", file"));
            SessionSaveRun run;
            SessionSavePublished published;
            SessionJourney& s = run.s;
            s.now = SessionJourney::kStartSeconds + 60;
            s.services.saveStageObserver = [&s, &c](int stage) {
                if (stage == c.stage) c.change(s);
            };
            EXPECT_EQ(run.thrownBySave(publishing ? published.publisher() : VornSavePublisher{}), c.thrown);
            EXPECT_FALSE(std::filesystem::exists(run.path()));
            EXPECT_TRUE(published.snapshots.empty());
            EXPECT_EQ(s.party().playTimeSeconds, kSaveStoredPlay);
            EXPECT_EQ(s.program().dosSeconds, SessionJourney::kStartSeconds);
            EXPECT_EQ(s.guard().poisoned, c.closes);
            EXPECT_EQ(s.flow().closed, c.closes);
            // Either the boundary ended or the gameplay is over.
            EXPECT_NE(s.flow().saving, !c.closes);
            EXPECT_TRUE(run.slotRestored());
        }
    }
}

TEST(SessionSave, refusalsBeforeTheBoundaryOpens) {
    struct Case {
        const char* name;
        std::function<void(SessionSaveRun&)> arrange;
        const char* thrown;
        bool cached;  // the capture got its play time before the refusal
    };
    const Case cases[] = {
        {"gameplay closed", [](SessionSaveRun& r) { r.s.flow().closeGameplay(); },
         "logic error: Save boundary is unavailable", false},
        {"invalid hundredth", [](SessionSaveRun& r) { r.s.hundredths = 100; },
         "invalid argument: Invalid wall-clock hundredth", false},
        {"no program state", [](SessionSaveRun& r) { r.s.services.programState = nullptr; },
         "invalid argument: Save requires the program state", false},
        {"save generations exhausted",
         [](SessionSaveRun& r) { r.s.flow().saveGeneration = std::numeric_limits<std::uint64_t>::max(); },
         "runtime error: Save generation exhausted", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSaveRun run;
        const std::uint64_t generation = run.s.flow().saveGeneration;
        c.arrange(run);
        std::optional<VornSaveSnapshot> cache;
        EXPECT_EQ(run.thrownBySave({}, &cache), c.thrown);
        EXPECT_EQ(cache.has_value(), c.cached);
        if (!c.cached) {
            EXPECT_EQ(run.s.flow().saveGeneration, generation);
        }
        EXPECT_FALSE(run.s.flow().saving);
        EXPECT_FALSE(std::filesystem::exists(run.path()));
        EXPECT_EQ(run.s.party().playTimeSeconds, kSaveStoredPlay);
        EXPECT_TRUE(run.slotRestored());
    }
}

TEST(SessionSave, aFailedVerificationRestoreWritesNothing) {
    SessionSaveRun run;
    run.probeFails = true;
    run.s.now = SessionJourney::kStartSeconds + 60;
    EXPECT_EQ(run.thrownBySave(), "runtime error: probe refused");
    EXPECT_FALSE(std::filesystem::exists(run.path()));
    EXPECT_EQ(run.s.party().playTimeSeconds, kSaveStoredPlay);
    EXPECT_EQ(run.s.program().dosSeconds, SessionJourney::kStartSeconds);
    EXPECT_FALSE(run.s.flow().saving);
    EXPECT_TRUE(run.slotRestored());
    // Nothing of the live journey moved: the next save goes through.
    run.probeFails = false;
    run.save();
    EXPECT_TRUE(std::filesystem::exists(run.path()));
}

// The proof reads the game's data, the save does not: a game folder that is
// gone meanwhile leaves the proof out, and the save is written all the same.
TEST(SessionSave, aVerificationTheGameFolderCannotGiveStillWritesTheSave) {
    SessionSaveRun run;
    run.probeMeetsGone = true;
    run.s.now = SessionJourney::kStartSeconds + 60;
    const test::StreamCapture err(std::cerr);
    run.save();
    EXPECT_NE(err.text().find("Saved without its restore check: Cannot open read-only source: /game/GAME/VORN.CC"),
              std::string::npos)
        << err.text();
    ASSERT_TRUE(std::filesystem::exists(run.path()));
    EXPECT_EQ(VornSaveFile::read(run.path()).camera, run.s.camera());
    EXPECT_EQ(run.s.party().playTimeSeconds, kSaveStoredPlay + 60);
    EXPECT_FALSE(run.s.flow().saving);
    EXPECT_TRUE(run.slotRestored());
}

TEST(SessionSave, aCachedSnapshotSavesTheSameMomentAgain) {
    SessionSaveRun run;
    SessionJourney& s = run.s;
    SessionSavePublished published;
    std::optional<VornSaveSnapshot> cache;
    s.services.saveName = "First";
    s.now = SessionJourney::kStartSeconds + 40;
    // The first attempt fills the cache, then its write fails.
    const VornSavePublisher failing = [](const VornSaveSnapshot&, const std::function<void()>&) {
        throw std::runtime_error("disk full");
    };
    EXPECT_EQ(run.thrownBySave(failing, &cache), "runtime error: disk full");
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->name, std::optional<std::string>("First"));
    EXPECT_EQ(cache->journey->playTime, static_cast<std::uint32_t>(kSaveStoredPlay + 40));
    EXPECT_EQ(s.party().playTimeSeconds, kSaveStoredPlay);

    // The retry saves the cached moment under the bundle's name now; the
    // cache keeps its own.
    s.services.saveName = "Second";
    s.now = SessionJourney::kStartSeconds + 100;
    run.save(published.publisher(), &cache);
    ASSERT_EQ(published.snapshots.size(), 1u);
    EXPECT_EQ(published.snapshots[0].name, std::optional<std::string>("Second"));
    EXPECT_EQ(published.snapshots[0].journey->playTime, static_cast<std::uint32_t>(kSaveStoredPlay + 40));
    EXPECT_EQ(cache->name, std::optional<std::string>("First"));
    EXPECT_EQ(s.party().playTimeSeconds, kSaveStoredPlay + 40);
    EXPECT_EQ(s.program().dosSeconds, s.now);
}

TEST(SessionSave, aCachedSnapshotMeetsABadClockOnlyAfterTheWrite) {
    SessionSaveRun run;
    SessionJourney& s = run.s;
    std::optional<VornSaveSnapshot> cache;
    s.now = SessionJourney::kStartSeconds + 40;
    const VornSavePublisher failing = [](const VornSaveSnapshot&, const std::function<void()>&) {
        throw std::runtime_error("disk full");
    };
    EXPECT_EQ(run.thrownBySave(failing, &cache), "runtime error: disk full");
    ASSERT_TRUE(cache.has_value());

    s.hundredths = 100;
    std::ostringstream errors;
    std::streambuf* previous = std::cerr.rdbuf(errors.rdbuf());
    const std::string thrown = run.thrownBySave({}, &cache);
    std::cerr.rdbuf(previous);
    const std::string message =
        "Game saved, but wall clock reset failed after publication: Invalid wall-clock hundredth. Closing the "
        "gameplay session.";
    EXPECT_EQ(thrown, "runtime error: " + message);
    EXPECT_EQ(errors.str(), message + "\n");
    // The save is out and the session is over; nothing was committed.
    EXPECT_EQ(VornSaveFile::read(run.path()).journey->playTime, static_cast<std::uint32_t>(kSaveStoredPlay + 40));
    EXPECT_TRUE(s.flow().closed);
    EXPECT_EQ(s.party().playTimeSeconds, kSaveStoredPlay);
    EXPECT_EQ(s.program().dosSeconds, SessionJourney::kStartSeconds);
    EXPECT_TRUE(run.slotRestored());
}

TEST(SessionSave, aRetainedCameraMapMustKeepItsMonsterTable) {
    SessionSaveRun run;
    SessionJourney& s = run.s;
    // The party left a tip at the region's tavern: the region's state is saved,
    // with its monsters. (An ordinary save, whose snapshot holds no state for
    // the camera's map while the world retains it, goes through: every other
    // test saves so.)
    s.world().session.maps.state(s.camera().map).tavernTip = 6;
    s.flow().encounter->retainJourney();
    s.flow().encounter->holdJourneyFrame();
    s.play.redraw();
    std::optional<VornSaveSnapshot> cache = VornSaveState::capture(s.services.resources.editionSignature, s.party(),
                                                                   s.camera(), s.flags(), s.world());
    bool found = false;
    for (VornSaveMapState& state : cache->mapStates) {
        if (state.map == s.camera().map) {
            found = state.monsters.has_value();
            state.monsters.reset();
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(run.thrownBySave({}, &cache),
              "logic error: Save camera-map monster table is missing for a retained map");
    EXPECT_FALSE(std::filesystem::exists(run.path()));
    EXPECT_FALSE(s.flow().saving);

    // The same moment with its table saves.
    cache = VornSaveState::capture(s.services.resources.editionSignature, s.party(), s.camera(), s.flags(), s.world());
    run.save({}, &cache);
    EXPECT_EQ(VornSaveFile::read(run.path()).mapStates, cache->mapStates);
}

}  // namespace
}  // namespace kestrin
