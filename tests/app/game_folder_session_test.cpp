// The game folder going away, changing or breaking while a game is played,
// after the run admitted it: the playable installation played through the
// keys as the title starts a new game (its first save in slot 2), with each
// fault made just before a key that needs something of the folder not drawn
// before (a turn, a step, the smith's shop, his wares, a fight's frame) and
// while the control panel saves and saves as. At every place the game goes
// on as it does with the folder there: nothing is told, no file of the
// installation is opened again, and the saves made then load afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session_setup.h"
#include "data/cc_archive.h"
#include "data/cc_readers.h"
#include "data/game_installation.h"
#include "data/game_folder_fault.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/journey/encounter_flow.h"
#include "formats/asset_source.h"
#include "rules/combat.h"
#include "saves/save_file.h"
#include "support/app/scripted_session.h"
#include "support/data/cc_archive_file.h"
#include "support/data/file_open_watch.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::PlayableInstallation;

constexpr std::uint32_t kGfsSlot = 2;
constexpr std::uint64_t kGfsCycleMilliseconds = 50;

enum class GfsFault { Moved, Shut, Cut, Rewritten, Damaged };

const char* gfsName(GfsFault fault) {
    switch (fault) {
        case GfsFault::Moved: return "moved";
        case GfsFault::Shut: return "unreadable";
        case GfsFault::Cut: return "cut short";
        case GfsFault::Rewritten: return "rewritten";
        case GfsFault::Damaged: return "a member damaged";
    }
    return "?";
}

// One key of the script, and what happens to the folder just before it.
struct GfsKey {
    std::int32_t key = test::kScriptedPause;
    const char* place = nullptr;   // the fault is made before this key, named so
    const char* member = nullptr;  // the member the place reads first (damaged in that row)
    bool putBack = false;          // the folder is put back as it was before this key
    // Before this key the folder comes back, but not as it was: its VORN.CC
    // was rewritten meanwhile.
    bool backChanged = false;
    // Before this key the session's sprite cache is emptied, as a game that
    // has not yet drawn what comes next has it.
    bool forget = false;
    // Before this key the flow empties the sprite cache through its own
    // callback, as an attempt to draw a frame again does.
    bool flowForget = false;
};

// The session at the end of a key's turn.
struct GfsMoment {
    VornCamera camera;
    bool faultShown = false;
    bool shop = false;
    bool fight = false;
    std::size_t sentences = 0;  // the player's sentences told so far
};

// Where the path's checks look: the key after which each holds.
constexpr std::size_t kGfsTurned = 3;
constexpr std::size_t kGfsStepped = 4;
constexpr std::size_t kGfsInShop = 5;
constexpr std::size_t kGfsWares = 6;
constexpr std::size_t kGfsLeftShop = 9;

// The path: each place with its fault, and the control panel's Save and
// Save as (slot 1, "cd") under one fault, then the walk to the ambush and a
// fight's frame. A damaged member breaks no panel, so its row has no fault
// there.
std::vector<GfsKey> gfsPath(GfsFault fault) {
    using namespace test;
    const bool whole = fault != GfsFault::Damaged;
    return {
        {kScriptedPause},
        {kScriptedPause},
        {kScriptedRight},                            // north
        {kScriptedRight, "a turn", "ftown3.fwl"},    // east: the smith's wall
        {kScriptedUp, "a step", "ftown2.fwl"},       // before the smith's door
        {kScriptedSpace, "a service", "blck1.twn"},  // the smith's shop
        {'b', "a list", "buy.icn"},                  // his wares
        {kScriptedEscape},
        {kScriptedEscape},
        {kScriptedPause},
        {kScriptedTab, whole ? "the panel" : nullptr},
        {'e'},  // Save into the game's slot
        {kScriptedEnter},
        {'f'},  // Save as: slot 1, named "cd"
        {'d'},
        {kScriptedEnter},
        {'c'},
        {'d'},
        {kScriptedEnter},
        {kScriptedEnter},
        {kScriptedEscape},
        {kScriptedEscape},
        {kScriptedLeft},
        {kScriptedLeft},  // west
        {kScriptedUp},    // the start cell
        {kScriptedRight},
        {kScriptedUp},  // the ambush raises the cutpurse
        {kScriptedPause},
        {kScriptedWait, "a fight's frame", "combat.icn"},
        {kScriptedPause},
    };
}

// The cycle key `index` of a script goes in.
constexpr std::uint64_t gfsKeyCycle(std::size_t index) { return test::kScriptedCyclesPerKey * (index + 1); }

// Takes VORN.CC away from the game as a changed permission does: for a user
// the system obeys; the superuser, whom no permission stops, finds a folder
// in the file's place instead.
void gfsShut(const fs::path& file) {
    ::chmod(file.c_str(), 0);
    if (::access(file.c_str(), R_OK) != 0) return;
    fs::remove(file);
    fs::create_directory(file);
}

class GameFolderSession : public ::testing::Test {
protected:
    GameFolderSession() : installation_(data_.write(game())) {
        slots_ = VornSaveFile::createSlotDirectory(installation_, vornProtectedFolder(), std::nullopt);
        entry_.kind = VornSessionEntry::Kind::NewGame;
        entry_.slot = kGfsSlot;
        entry_.name = "Ab";
        entry_.savePath = VornSaveFile::slotPath(slots_, kGfsSlot);
        original_ = test::readFileBytes(archive());
    }

    fs::path game() const { return player_.root() / "game"; }
    fs::path away() const { return player_.root() / "away"; }
    fs::path archive() const { return game() / "GAME" / "VORN.CC"; }

    // VORN.CC with `member`'s frame count cleared in place: the same size and
    // index, a sprite the decoder cannot take.
    std::string damagedArchive(const std::string& member) const {
        std::string image = original_;
        const auto* data = reinterpret_cast<const std::uint8_t*>(image.data());
        const std::uint16_t id = KV::Shared::Vorn::BaseCCArchive::convertNameToId(Common::Path(member.c_str(), '\0'));
        const std::vector<CcEntry> index = ccIndex(data, image.size());
        const CcEntry* entry = findEntry(index, id);
        EXPECT_NE(entry, nullptr) << member;
        if (entry == nullptr) return image;
        // Payload bytes are stored under the archive's content key.
        image.at(entry->offset) = static_cast<char>(KV::Shared::Vorn::kCcContentKey);
        image.at(entry->offset + 1) = static_cast<char>(KV::Shared::Vorn::kCcContentKey);
        return image;
    }

    // The fault made at a place; a folder moved or shut stays so for the
    // places after it.
    void breakFolder(GfsFault fault, const char* member) {
        if (broken_ && (fault == GfsFault::Moved || fault == GfsFault::Shut)) return;
        switch (fault) {
            case GfsFault::Moved: fs::rename(game(), away()); break;
            case GfsFault::Shut: gfsShut(archive()); break;
            case GfsFault::Cut: fs::resize_file(archive(), original_.size() / 2); break;
            case GfsFault::Rewritten: {
                std::string image = original_;
                image[5] = static_cast<char>(image[5] ^ 0x01);  // an offset of the index
                test::writeFileBytes(archive(), image);
                break;
            }
            case GfsFault::Damaged:
                if (member != nullptr) test::writeFileBytes(archive(), damagedArchive(member));
                break;
        }
        broken_ = true;
    }

    // The folder back where it was, with another index in its VORN.CC.
    void putBackChanged() {
        putBack();
        std::string image = original_;
        image[5] = static_cast<char>(image[5] ^ 0x01);
        test::writeFileBytes(archive(), image);
        broken_ = true;
    }

    void putBack() {
        if (!broken_) return;
        broken_ = false;
        if (fs::exists(away())) {
            fs::rename(away(), game());
            return;
        }
        if (fs::is_directory(archive())) fs::remove(archive());
        test::writeFileBytes(archive(), original_);
        ::chmod(archive().c_str(), 0644);
    }

    // The request of a new game the title starts in slot 2, whose first save
    // the real slot writer publishes.
    VornGameplayRequest newGame() {
        VornGameplayRequest r = test::newGameRequest(entry_.savePath);
        r.folder = game();
        r.sessionEntry = &entry_;
        r.slotWriter = [this](const VornSaveSnapshot& snapshot, const std::function<void()>& check) {
            VornSaveFile::writeSlot(slots_, kGfsSlot, snapshot, installation_, vornProtectedFolder(), {}, check);
            return true;
        };
        return r;
    }

    struct Run : test::SessionOutput {
        // Before the first key, then at the end of each key's turn.
        std::vector<GfsMoment> moments;
        std::vector<std::string> sentences;
        std::vector<std::uint64_t> loads;  // sprites the bridge had loaded, at each moment
        // Files of the installation the game opened once play began (the
        // test's own changes to the folder not counted), and their names.
        std::uint64_t opens = 0;
        std::vector<std::string> opened;
        // The new game's first save, taken away once it was published, so
        // that the slot is there at the end only if the panel saved into it.
        std::string firstSave;
    };

    // Plays `path` with `fault` made before each of its places, from a new
    // game the title starts unless another `request` is given.
    Run play(const std::vector<GfsKey>& path, GfsFault fault, std::optional<VornGameplayRequest> given = {}) {
        std::vector<std::int32_t> keys;
        std::map<std::uint64_t, const GfsKey*> byCycle;
        for (std::size_t i = 0; i < path.size(); ++i) {
            keys.push_back(path[i].key);
            byCycle[gfsKeyCycle(i)] = &path[i];
        }
        Run run;
        test::ScriptedProgram scripted;
        test::SessionWatch watch;
        test::FileOpenWatch opens({game() / "GAME", game() / "WORLD"});
        bool started = false;
        const auto each = [&](std::uint64_t cycle) {
            if (!started) {
                // What the start read (the admission among it) is not counted.
                opens.takeOpens();
                started = true;
            }
            run.opens += opens.takeOpens(&run.opened);
            if (run.firstSave.empty() && fs::is_regular_file(entry_.savePath)) {
                run.firstSave = test::readFileBytes(entry_.savePath);
                fs::remove(entry_.savePath);
            }
            if (const auto at = byCycle.find(cycle); at != byCycle.end()) {
                if (at->second->putBack) putBack();
                if (at->second->backChanged) putBackChanged();
                if (at->second->forget && assets_) assets_->discardSpriteCache();
                if (at->second->flowForget && watch.flow != nullptr && watch.flow->discardSpriteCache) {
                    watch.flow->discardSpriteCache();
                }
                if (at->second->place != nullptr) breakFolder(fault, at->second->member);
                opens.takeOpens();  // the test's own writes
            }
            if (test::lastCycleBeforeScriptedKey(cycle) && watch.flow != nullptr && watch.camera != nullptr) {
                GfsMoment moment;
                moment.camera = *watch.camera;
                moment.faultShown = watch.flow->faultShown;
                moment.shop = watch.flow->smithUi != nullptr;
                moment.fight = watch.flow->encounter != nullptr && watch.flow->encounter->combat != nullptr;
                moment.sentences = run.sentences.size();
                run.moments.push_back(moment);
                if (assets_) run.loads.push_back(assets_->spriteLoadCount());
            }
        };
        const auto told = [&run](VornGameplayServices& services) {
            const auto notice = services.gameFolderNotice;
            services.gameFolderNotice = [notice, &run](const std::exception& failure) {
                run.sentences.push_back(notice(failure));
                return run.sentences.back();
            };
        };
        VornGameplayRequest request = given ? *given : newGame();
        request.assets = assets_.get();
        test::playScriptedSession(scripted.application, request, keys, kGfsCycleMilliseconds, watch, each, run, told);
        run.opens += opens.takeOpens(&run.opened);
        putBack();
        return run;
    }

    // Loads `slot` as the title does and plays its first frames.
    test::SessionOutput load(std::uint32_t slot, VornCamera& camera) {
        VornSessionEntry entry;
        entry.kind = VornSessionEntry::Kind::LoadSlot;
        entry.slot = slot;
        entry.savePath = VornSaveFile::slotPath(slots_, slot);
        entry.snapshot = std::make_shared<VornSaveSnapshot>(VornSaveFile::read(entry.savePath));
        entry.name = entry.snapshot->name.value_or("");
        VornGameplayRequest request;
        request.folder = game();
        request.savePath = entry.savePath;
        request.restore = true;
        request.sessionEntry = &entry;
        test::ScriptedProgram scripted;
        test::SessionWatch watch;
        test::SessionOutput run;
        test::playScriptedSession(scripted.application, request, {test::kScriptedPause, test::kScriptedPause},
                                  kGfsCycleMilliseconds, watch,
                                  [&](std::uint64_t) {
                                      if (watch.camera != nullptr) camera = *watch.camera;
                                  },
                                  run);
        return run;
    }

    fs::path slotFile(std::uint32_t slot) const { return VornSaveFile::slotPath(slots_, slot); }
    const GameInstallation& installation() const { return installation_; }

    PlayableInstallation data_;
    // The asset source the session reads through, when the test gives one.
    std::unique_ptr<VornAssetSource> assets_;

private:
    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
    GameInstallation installation_;
    fs::path slots_;
    VornSessionEntry entry_;
    std::string original_;
    bool broken_ = false;
};

TEST_F(GameFolderSession, noFaultMadeAfterAdmissionIsMetAtAnyPlaceAndTheGameGoesOn) {
    for (const GfsFault fault : {GfsFault::Moved, GfsFault::Shut, GfsFault::Cut, GfsFault::Rewritten,
                                 GfsFault::Damaged}) {
        SCOPED_TRACE(gfsName(fault));
        const std::vector<GfsKey> path = gfsPath(fault);
        fs::remove(slotFile(1));
        const Run run = play(path, fault);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.moments.size(), path.size() + 1);
        const auto after = [&run](std::size_t key) { return run.moments[key + 1]; };
        // Nothing is told anywhere, and nothing of the folder is read.
        EXPECT_TRUE(run.sentences.empty()) << run.sentences.front();
        for (const GfsMoment& moment : run.moments) EXPECT_FALSE(moment.faultShown);
        EXPECT_EQ(run.opens, 0u) << run.opened.front();
        EXPECT_EQ(run.err.find("Game folder fault"), std::string::npos) << run.err;
        // Where the party got to, place by place.
        EXPECT_EQ(after(kGfsTurned).camera.facing, VornDirection::East);
        EXPECT_EQ(after(kGfsStepped).camera.x, PlayableInstallation::kSmithX);
        EXPECT_TRUE(after(kGfsInShop).shop);
        EXPECT_TRUE(after(kGfsWares).shop);
        EXPECT_FALSE(after(kGfsLeftShop).shop);
        EXPECT_TRUE(after(path.size() - 1).fight);
        // The saves made while the folder was broken load.
        EXPECT_EQ(run.err.find("Saved without its restore check"), std::string::npos) << run.err;
        EXPECT_FALSE(run.firstSave.empty());
        ASSERT_TRUE(fs::is_regular_file(slotFile(kGfsSlot))) << run.err;
        ASSERT_TRUE(fs::is_regular_file(slotFile(1))) << run.err;
        EXPECT_EQ(VornSaveFile::read(slotFile(1)).name, std::optional<std::string>("cd"));
        VornCamera loaded;
        const test::SessionOutput again = load(kGfsSlot, loaded);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(loaded.x, PlayableInstallation::kSmithX);
        EXPECT_EQ(loaded.facing, VornDirection::East);
    }
}

// The next map is reached with the folder away: the fields' entrance into
// the town, stepped on, takes the party into the town at once.
TEST_F(GameFolderSession, anEntranceToAMapNotDrawnBeforeIsTakenWithTheFolderAway) {
    using namespace test;
    std::vector<GfsKey> path = {{kScriptedPause}, {kScriptedPause}, {kScriptedLeft}};
    for (int i = 0; i < 6; ++i) path.push_back({kScriptedUp});  // south to the row of the entrance
    path.push_back({kScriptedRight});                             // west
    path.push_back({kScriptedUp});
    path.push_back({kScriptedUp});
    path.push_back({kScriptedUp, "the entrance"});
    path.push_back({kScriptedPause});
    path.push_back({kScriptedPause});
    const std::size_t entrance = 12;
    const Run run = play(path, GfsFault::Moved, PlayableInstallation::seededFightRequest(game()));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    EXPECT_EQ(run.moments[entrance].camera.map, PlayableInstallation::kRegionMap);
    EXPECT_EQ(run.moments.back().camera.map, PlayableInstallation::kFirstMap);
    EXPECT_TRUE(run.sentences.empty()) << run.sentences.front();
    EXPECT_EQ(run.opens, 0u) << run.opened.front();
}

// The control panel, whose pictures were never drawn while the folder was
// there, draws from the admitted bytes with the folder away, and its Save
// writes the game's slot.
TEST_F(GameFolderSession, aPanelNeverDrawnBeforeDrawsAndSavesWithTheFolderAway) {
    assets_ = std::make_unique<VornAssetSource>(vornAdmitInstallation(installation()), 320, 200);
    GfsKey tab{test::kScriptedTab, "the panel"};
    tab.forget = true;
    const std::vector<GfsKey> path = {
        {test::kScriptedPause}, {test::kScriptedPause}, tab,
        {'e'},                  {test::kScriptedEnter}, {test::kScriptedEscape},
        {test::kScriptedPause},
    };
    const Run run = play(path, GfsFault::Moved);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    EXPECT_TRUE(run.sentences.empty()) << run.sentences.front();
    EXPECT_EQ(run.moments.back().camera, PlayableInstallation::startCamera());
    EXPECT_FALSE(run.firstSave.empty());
    EXPECT_TRUE(fs::is_regular_file(slotFile(kGfsSlot))) << run.err;
    EXPECT_EQ(run.opens, 0u) << run.opened.front();
    EXPECT_EQ(run.err.find("Scene update failed"), std::string::npos) << run.err;
}

// The flow empties the sprite cache to draw a frame again: the panel's
// pictures come again from the admitted bytes, so the folder going later
// still leaves the panel and its Save drawing from memory.
TEST_F(GameFolderSession, aPanelStillDrawsWhenTheFolderGoesAfterTheFlowEmptiedTheSpriteCache) {
    GfsKey again{test::kScriptedPause};
    again.flowForget = true;
    const std::vector<GfsKey> path = {
        {test::kScriptedPause}, {test::kScriptedPause}, again, {test::kScriptedTab, "the panel"},
        {'e'},                  {test::kScriptedEnter}, {test::kScriptedEscape, nullptr, nullptr, true},
        {test::kScriptedEscape}, {test::kScriptedPause},
    };
    const Run run = play(path, GfsFault::Moved);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    EXPECT_TRUE(run.sentences.empty()) << run.sentences.front();
    EXPECT_FALSE(run.firstSave.empty());
    EXPECT_TRUE(fs::is_regular_file(slotFile(kGfsSlot))) << run.err;
}

// The panel's Quit, asked and confirmed while the folder is away, ends the
// game as it does with the folder there.
TEST_F(GameFolderSession, thePanelsQuitLeavesWhileTheFolderIsAway) {
    const std::vector<GfsKey> path = {{test::kScriptedPause}, {test::kScriptedPause}, {test::kScriptedTab, "the panel"},
                                      {'h'},                  {test::kScriptedYes},   {test::kScriptedPause},
                                      {test::kScriptedPause}, {test::kScriptedPause}};
    VornSessionOutcome outcome;
    VornGameplayRequest request = newGame();
    request.outcome = &outcome;
    const Run run = play(path, GfsFault::Moved, request);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(outcome.kind, VornSessionOutcome::Kind::Quit);
    EXPECT_TRUE(run.sentences.empty());
    EXPECT_LT(run.moments.size(), path.size() + 1);  // it ended before the script did
}

// The folder goes while a turn needs a picture, then comes back with its
// VORN.CC rewritten: the turn is drawn from the admitted bytes all the same,
// and nothing of the changed file is read or told.
TEST_F(GameFolderSession, aFolderThatComesBackChangedIsNotRead) {
    assets_ = std::make_unique<VornAssetSource>(vornAdmitInstallation(installation()), 320, 200);
    GfsKey changed{test::kScriptedPause};
    changed.backChanged = true;
    const std::vector<GfsKey> path = {
        {test::kScriptedPause}, {test::kScriptedPause}, {test::kScriptedRight},
        {test::kScriptedRight, "a turn"}, changed, {test::kScriptedPause},
    };
    const Run run = play(path, GfsFault::Moved);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    ASSERT_EQ(run.loads.size(), path.size() + 1);
    EXPECT_TRUE(run.sentences.empty()) << run.sentences.front();
    EXPECT_EQ(run.moments[4].camera.facing, VornDirection::East);
    EXPECT_GT(run.loads[4], run.loads[3]);  // the turn's pictures, decoded from memory
    EXPECT_EQ(run.opens, 0u) << run.opened.front();
}

}  // namespace
}  // namespace kestrin
