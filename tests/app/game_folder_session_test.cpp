// The game folder going away, changing or breaking while a game is played:
// the playable installation played through the keys as the title starts a
// new game (its first save in slot 2), with each fault made just before a
// key that needs something of the folder not read before (a turn, a step,
// the smith's shop, his wares, a fight's frame) and while the control panel
// saves, saves as and loads. At every place the game goes on: the screen
// says what happened in a sentence that fits its window, the log has each
// cause once, and once the folder is put back as it was the next key draws
// the game on from where the party stands. The save made while the folder
// was away loads afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/session_setup.h"
#include "data/cc_archive.h"
#include "data/cc_readers.h"
#include "data/game_folder_fault.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/journey/encounter_flow.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "rules/combat.h"
#include "saves/save_file.h"
#include "support/app/scripted_session.h"
#include "support/data/cc_archive_file.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"
#include "ui/dialog_windows.h"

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
    // What the key's place tells: nothing (it draws from what was read
    // before), the fault over the last picture, which the next key draws
    // again, or the fault on its own screen (a shop that could not open says
    // so on the game's notice and its door is tried again; the panel's Load
    // says so on the panel and the game played goes on).
    enum class Tells { Nothing, OverPicture, OnScreen } tells = Tells::Nothing;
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
    std::string notice;  // the flow's notice over the picture
    std::string step;    // the journey's step notice
    bool shop = false;
    bool fight = false;
    bool saves = false;  // the flow may save (the panel opens)
    std::size_t sentences = 0;  // the player's sentences told so far
};

// What each moment allowed, for a failure's message: 1 where the flow could
// save, 0 where not.
std::string gfsSaves(const std::vector<GfsMoment>& moments) {
    std::string text;
    for (const GfsMoment& moment : moments) text += moment.saves ? '1' : '0';
    return text;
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

    void breakFolder(GfsFault fault, const char* member) {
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

    void putBackOriginal() { test::writeFileBytes(archive(), original_); }

    // The installation written anew with VORN.CC's `member` holding `bytes`
    // (its index whole, the member damaged) before the game starts, and the
    // slots found again as the title finds them for that copy.
    void rewriteWith(const std::string& member, const test::Bytes& bytes) {
        data_.session.extraVorn = {test::CcMember(member, bytes)};
        fs::remove_all(game());
        installation_ = data_.write(game());
        slots_ = VornSaveFile::createSlotDirectory(installation_, vornProtectedFolder(), std::nullopt);
        entry_.savePath = VornSaveFile::slotPath(slots_, kGfsSlot);
        original_ = test::readFileBytes(archive());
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
    };

    // Plays `path` with `fault` made before each of its places, from a new
    // game the title starts unless another `request` is given.
    // With `saveAt`, the slot's bytes and the camera just before that key go
    // into `beforeSave` and `savedAt`, and the slot's file is removed, so
    // that it is there at the end only when a save made it again.
    Run play(const std::vector<GfsKey>& path, GfsFault fault, std::optional<VornGameplayRequest> given = {},
             std::optional<std::size_t> saveAt = {}, std::string* beforeSave = nullptr,
             VornCamera* savedAt = nullptr) {
        std::vector<std::int32_t> keys;
        std::map<std::uint64_t, const GfsKey*> byCycle;
        for (std::size_t i = 0; i < path.size(); ++i) {
            keys.push_back(path[i].key);
            byCycle[gfsKeyCycle(i)] = &path[i];
        }
        Run run;
        test::ScriptedProgram scripted;
        test::SessionWatch watch;
        const auto each = [&](std::uint64_t cycle) {
            if (saveAt && cycle == gfsKeyCycle(*saveAt) && beforeSave != nullptr) {
                // Taken away: only a save made from here on brings it back.
                *beforeSave = test::readFileBytes(slotFile(kGfsSlot));
                fs::remove(slotFile(kGfsSlot));
                if (savedAt != nullptr && watch.camera != nullptr) *savedAt = *watch.camera;
            }
            if (const auto at = byCycle.find(cycle); at != byCycle.end()) {
                if (at->second->putBack) putBack();
                if (at->second->backChanged) putBackChanged();
                if (at->second->forget && assets_) assets_->discardSpriteCache();
                if (at->second->flowForget && watch.flow != nullptr && watch.flow->discardSpriteCache) {
                    watch.flow->discardSpriteCache();
                }
                if (at->second->place != nullptr) breakFolder(fault, at->second->member);
            }
            if (test::lastCycleBeforeScriptedKey(cycle) && watch.flow != nullptr && watch.camera != nullptr) {
                GfsMoment moment;
                moment.camera = *watch.camera;
                moment.notice = watch.flow->arrivedNotice;
                moment.saves = watch.flow->canSave();
                if (watch.flow->encounter != nullptr) moment.step = watch.flow->encounter->actionNotice;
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

    std::string sentenceOf(GfsFault fault) const {
        switch (fault) {
            case GfsFault::Moved:
            case GfsFault::Shut: return "The game folder cannot be read: " + installation_.root.string();
            case GfsFault::Cut:
            case GfsFault::Rewritten: return "A game file has changed since the game started: GAME/VORN.CC";
            case GfsFault::Damaged: break;
        }
        return "A game file is damaged: GAME/VORN.CC";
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

// The count of `part` in `text`.
std::size_t gfsCount(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// One place of the game, reached from the start cell of a new game: the keys
// that lead there, the keys of the place (the fault is made just before the
// first of them), the member the place reads first (damaged in its row) and
// the keys that leave it.
struct GfsPlace {
    const char* name;
    std::vector<std::int32_t> lead;
    std::vector<std::int32_t> keys;
    const char* member;
    std::vector<std::int32_t> leave;
};

const std::vector<GfsPlace>& gfsPlaces() {
    using namespace test;
    static const std::vector<GfsPlace> places = {
        {"a turn", {}, {kScriptedRight}, "ftown3.fwl", {}},
        {"a step to an undrawn place", {}, {kScriptedUp}, "ftown2.fwl", {}},
        {"rest", {}, {'r'}, "scroll.icn",
         {kScriptedPause, kScriptedPause, kScriptedPause, kScriptedPause, kScriptedEnter, kScriptedPause}},
        {"the chest and its treasure page", {kScriptedLeft}, {kScriptedSpace, kScriptedEnter}, "scroll.icn",
         {kScriptedEnter, kScriptedEscape}},
        {"an NPC", {kScriptedRight, kScriptedRight}, {kScriptedSpace}, "face4.fac",
         {kScriptedNo, kScriptedEnter, kScriptedEscape}},
        {"a service's door", {kScriptedRight, kScriptedRight, kScriptedUp}, {kScriptedSpace}, "blck1.twn",
         {kScriptedEscape}},
        {"the gate's question", {kScriptedUp, kScriptedUp, kScriptedUp}, {kScriptedSpace}, "face105.fac",
         {kScriptedNo, kScriptedEnter, kScriptedEscape}},
        {"the sheet", {}, {kScriptedF1}, "charpow.icn", {kScriptedEscape}},
        {"casting", {}, {'c'}, "cast.icn", {kScriptedEscape, kScriptedEscape}},
        {"dismiss", {}, {'d'}, "confirm.icn", {kScriptedNo, kScriptedEscape}},
        {"a fight's action", {kScriptedRight, kScriptedUp, kScriptedPause}, {kScriptedWait, 'a'}, "combat.icn",
         {kScriptedPause}},
    };
    return places;
}

// The control panel's Save into the game's slot, then closing the panel.
const std::vector<std::int32_t>& gfsPanelSave() {
    using namespace test;
    static const std::vector<std::int32_t> keys = {kScriptedPause, kScriptedTab,    'e',           kScriptedEnter,
                                                   kScriptedEscape, kScriptedEscape, kScriptedPause};
    return keys;
}

// One row of the table: a fault made at a place.
struct GfsRow {
    GfsFault fault;
    std::size_t place;  // into gfsPlaces()
};

void PrintTo(const GfsRow& row, std::ostream* out) {
    *out << gfsName(row.fault) << " at " << gfsPlaces().at(row.place).name;
}

class GameFolderSessionRow : public GameFolderSession, public ::testing::WithParamInterface<GfsRow> {};

// A fault after admission at a place: the run goes on, no notice is up after
// the key that follows it (that key does what it does), the panel opens at
// once after the place and its Save writes the game's slot, and that save
// loads where the party stood. A damaged member is told at most once for
// each cause, in the player's sentence.
TEST_P(GameFolderSessionRow, leavesTheGameGoingAndTheNextSaveLoads) {
    const GfsFault fault = GetParam().fault;
    const GfsPlace& place = gfsPlaces().at(GetParam().place);
    std::vector<GfsKey> path = {{test::kScriptedPause}, {test::kScriptedPause}};
    for (const std::int32_t key : place.lead) path.push_back({key});
    for (std::size_t k = 0; k < place.keys.size(); ++k) {
        path.push_back({place.keys[k], k == 0 ? place.name : nullptr, k == 0 ? place.member : nullptr});
    }
    for (const std::int32_t key : place.leave) path.push_back({key});
    const std::size_t saveAt = path.size();
    for (const std::int32_t key : gfsPanelSave()) path.push_back({key});
    std::string beforeSave;
    VornCamera savedAt;
    const Run run = play(path, fault, {}, saveAt, &beforeSave, &savedAt);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1) << run.err;
    // A notice never outlives the key after it.
    for (std::size_t m = 1; m < run.moments.size(); ++m) {
        if (run.moments[m - 1].notice.empty()) continue;
        EXPECT_NE(run.moments[m].notice, run.moments[m - 1].notice) << "moment " << m;
    }
    // Told in the player's words, each cause once.
    for (const std::string& told : run.sentences) EXPECT_EQ(told, sentenceOf(fault));
    for (std::size_t at = run.err.find("Game folder fault: "); at != std::string::npos;
         at = run.err.find("Game folder fault: ", at + 1)) {
        const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
        EXPECT_EQ(gfsCount(run.err, line + "\n"), 1u) << line;
    }
    EXPECT_EQ(run.err.find("Scene update failed"), std::string::npos) << run.err;
    // The panel's Save wrote the game's slot, and that save loads where the
    // party stood.
    putBack();
    ASSERT_FALSE(beforeSave.empty());
    EXPECT_TRUE(fs::is_regular_file(slotFile(kGfsSlot)))
        << "no save was made; saves " << gfsSaves(run.moments) << " (Save at " << saveAt << ")";
    VornCamera loaded;
    const test::SessionOutput again = load(kGfsSlot, loaded);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(loaded, savedAt);
}

std::vector<GfsRow> gfsRows(std::initializer_list<GfsFault> faults) {
    std::vector<GfsRow> rows;
    for (const GfsFault fault : faults) {
        for (std::size_t place = 0; place < gfsPlaces().size(); ++place) rows.push_back({fault, place});
    }
    return rows;
}

std::string gfsRowName(const ::testing::TestParamInfo<GfsRow>& info) {
    std::string name = std::string(gfsName(info.param.fault)) + "_" + gfsPlaces().at(info.param.place).name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// A member whose bytes are damaged, met only when first decoded. The faults
// of the folder itself (moved, unreadable, cut, rewritten) join the table
// once the installation is read whole at admission: until then a read of
// the folder in play still meets them.
INSTANTIATE_TEST_SUITE_P(Damaged, GameFolderSessionRow, ::testing::ValuesIn(gfsRows({GfsFault::Damaged})),
                         gfsRowName);

// A damaged picture is left out of its frame and the rest is drawn: the
// turn onto the smith's wall happens, its sentence is told once over the
// picture, and the next key (another turn) puts it away and turns.
TEST_F(GameFolderSession, aDamagedPictureIsLeftOutAndToldOnceWhilePlayGoesOn) {
    using namespace test;
    const std::vector<GfsKey> path = {
        {kScriptedPause}, {kScriptedPause}, {kScriptedRight, "a turn", "ftown3.fwl"}, {kScriptedRight},
        {kScriptedRight}, {kScriptedRight}, {kScriptedPause},
    };
    const Run run = play(path, GfsFault::Damaged);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    EXPECT_EQ(run.moments[3].camera.facing, VornDirection::North);
    EXPECT_EQ(run.moments[4].camera.facing, VornDirection::East);
    ASSERT_EQ(run.sentences.size(), 1u) << run.err;
    EXPECT_EQ(run.sentences[0], sentenceOf(GfsFault::Damaged));
    EXPECT_EQ(run.moments.back().notice, "");
}

// S with no missile weapon says so; Enter and Escape each put a notice away.
TEST_F(GameFolderSession, aStepsNoticeGoesWithTheNextKey) {
    using namespace test;
    const std::vector<GfsKey> path = {{kScriptedPause}, {kScriptedPause}, {'s'}, {kScriptedEnter},
                                      {'s'}, {kScriptedEscape}, {kScriptedPause}};
    const Run run = play(path, GfsFault::Damaged);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    EXPECT_EQ(run.moments[3].step, "No one can shoot: no missile weapon is ready.");
    EXPECT_EQ(run.moments[4].step, "");
    EXPECT_EQ(run.moments[5].step, "No one can shoot: no missile weapon is ready.");
    EXPECT_EQ(run.moments[6].step, "");
}

// The panel's Save and its Save as each write their slot: with either taken
// out of the script, its slot is as it was before.
TEST_F(GameFolderSession, aPanelSaveAndSaveAsEachWriteTheirSlot) {
    using namespace test;
    fs::remove(slotFile(1));
    std::vector<GfsKey> path = {{kScriptedPause}, {kScriptedPause}, {kScriptedRight}};
    const std::size_t saveAt = path.size();
    for (const std::int32_t key : {kScriptedTab, static_cast<std::int32_t>('e'), kScriptedEnter,
                                   static_cast<std::int32_t>('f'), static_cast<std::int32_t>('d'),
                                   kScriptedEnter, static_cast<std::int32_t>('c'), static_cast<std::int32_t>('d'),
                                   kScriptedEnter, kScriptedEnter, kScriptedEscape, kScriptedEscape,
                                   kScriptedPause}) {
        path.push_back({key});
    }
    std::string beforeSave;
    VornCamera savedAt;
    const Run run = play(path, GfsFault::Damaged, {}, saveAt, &beforeSave, &savedAt);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(beforeSave.empty());
    EXPECT_TRUE(fs::is_regular_file(slotFile(kGfsSlot))) << "no save was made";
    ASSERT_TRUE(fs::is_regular_file(slotFile(1))) << run.err;
    EXPECT_EQ(VornSaveFile::read(slotFile(1)).name, std::optional<std::string>("cd"));
    VornCamera loaded;
    EXPECT_EQ(load(kGfsSlot, loaded).status, 0);
    EXPECT_EQ(loaded, savedAt);
    EXPECT_EQ(load(1, loaded).status, 0);
    EXPECT_EQ(loaded, savedAt);
}

// The next map cannot be reached while the folder is away: the fields'
// entrance into the town, stepped on, leaves the party where it stands and
// says why; with the folder back the party steps off and on again and is in
// the town.
TEST_F(GameFolderSession, anEntranceToAMapTheFolderCannotGiveIsToldAndTakenOnceItIsBack) {
    using namespace test;
    using Tells = GfsKey::Tells;
    std::vector<GfsKey> path = {{kScriptedPause}, {kScriptedPause}, {kScriptedLeft}};
    for (int i = 0; i < 6; ++i) path.push_back({kScriptedUp});  // south to the row of the entrance
    path.push_back({kScriptedRight});                             // west
    path.push_back({kScriptedUp});
    path.push_back({kScriptedUp});
    path.push_back({kScriptedUp, "the entrance", nullptr, false, Tells::OnScreen});
    path.push_back({kScriptedPause});
    path.push_back({kScriptedPause});
    path.push_back({kScriptedDown, nullptr, nullptr, true});
    path.push_back({kScriptedUp});
    path.push_back({kScriptedPause});
    const std::size_t entrance = 12;
    const Run run = play(path, GfsFault::Moved, PlayableInstallation::seededFightRequest(game()));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    const GfsMoment& refused = run.moments[entrance + 3];
    EXPECT_EQ(refused.camera.map, PlayableInstallation::kRegionMap);
    EXPECT_EQ(refused.camera.x, PlayableInstallation::kEntranceX);
    EXPECT_EQ(refused.camera.y, PlayableInstallation::kEntranceY);
    ASSERT_EQ(refused.sentences, 1u);
    EXPECT_EQ(run.sentences[0], sentenceOf(GfsFault::Moved));
    EXPECT_EQ(run.moments.back().camera.map, PlayableInstallation::kFirstMap);
}

// The control panel, when its pictures were never read while the folder was
// there, cannot be drawn: the session says so over the game, which stays as
// it was; once the folder is back the next key draws the game again and the
// panel opens and saves.
TEST_F(GameFolderSession, aPanelThatCannotBeDrawnIsToldOverTheGameWhichGoesOn) {
    assets_ = std::make_unique<VornAssetSource>(installation(), 320, 200);
    using Tells = GfsKey::Tells;
    GfsKey tab{test::kScriptedTab, "the panel", nullptr, false, Tells::OnScreen};
    tab.forget = true;
    const std::vector<GfsKey> path = {
        {test::kScriptedPause}, {test::kScriptedPause}, tab, {test::kScriptedEnter, nullptr, nullptr, true},
        {test::kScriptedTab},   {'e'},                  {test::kScriptedEnter},       {test::kScriptedEscape},
        {test::kScriptedPause},
    };
    // The slot as it is just before the panel's Save ('e'): the save must
    // change it.
    std::string beforeSave;
    const Run run = play(path, GfsFault::Moved, {}, 5, &beforeSave);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    const GfsMoment& told = run.moments[3];
    ASSERT_GE(told.sentences, 1u) << run.err;
    EXPECT_EQ(run.sentences[0], sentenceOf(GfsFault::Moved));
    EXPECT_EQ(told.notice, sentenceOf(GfsFault::Moved));
    EXPECT_EQ(gfsCount(run.err, "Game folder fault: "), 1u) << run.err;
    EXPECT_EQ(told.camera, PlayableInstallation::startCamera());
    EXPECT_EQ(run.moments[4].notice, "");  // the next key put it away
    ASSERT_FALSE(beforeSave.empty());
    EXPECT_TRUE(fs::is_regular_file(slotFile(kGfsSlot))) << "no save was made";
    EXPECT_EQ(run.err.find("Scene update failed"), std::string::npos) << run.err;
}

// The flow empties the sprite cache to draw a frame again while the folder
// is there: the panel's pictures are read again with it, so the folder
// going later still leaves the panel and its Save drawing from memory.
TEST_F(GameFolderSession, aPanelStillDrawsWhenTheFolderGoesAfterTheFlowEmptiedTheSpriteCache) {
    GfsKey again{test::kScriptedPause};
    again.flowForget = true;
    const std::vector<GfsKey> path = {
        {test::kScriptedPause}, {test::kScriptedPause}, again, {test::kScriptedTab, "the panel"},
        {'e'},                  {test::kScriptedEnter}, {test::kScriptedEscape, nullptr, nullptr, true},
        {test::kScriptedEscape}, {test::kScriptedPause},
    };
    // The slot as it is just before the panel's Save ('e'): the save must
    // change it.
    std::string beforeSave;
    const Run run = play(path, GfsFault::Moved, {}, 4, &beforeSave);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    EXPECT_TRUE(run.sentences.empty()) << run.sentences.front();
    ASSERT_FALSE(beforeSave.empty());
    EXPECT_TRUE(fs::is_regular_file(slotFile(kGfsSlot))) << "no save was made";
}

// Damaged before the game starts, one member of each kind in VORN.CC (its
// index whole, the member's bytes broken): a picture is left out and the game
// plays on, told once; a song plays nothing and the game plays on; a map's
// head file or the new-game container (the maps, their events and the
// party) keeps the game from starting, and the session says why in the
// player's sentence for the title to tell, instead of ending the run.
TEST_F(GameFolderSession, aMemberDamagedBeforeTheStartLetsTheGamePlayOrGoesBackToTheTitle) {
    struct Case {
        const char* kind;
        const char* member;
        bool plays;
    };
    const Case cases[] = {
        {"a sprite", "border.icn", true},
        {"a song", "newbrigh.m", true},
        {"a map's head", "aaze0028.hed", false},
        {"the new-game container of maps, events and party", "2a0c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        rewriteWith(c.member, test::Bytes{0xFF, 0xFF, 0xFF});
        VornSessionOutcome outcome;
        VornGameplayRequest request = newGame();
        request.outcome = &outcome;
        const std::vector<GfsKey> path = {{test::kScriptedPause}, {test::kScriptedPause}, {test::kScriptedRight},
                                          {test::kScriptedPause}};
        const Run run = play(path, GfsFault::Damaged, request);
        if (c.plays) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.moments.size(), path.size() + 1) << run.err;
            EXPECT_LE(run.sentences.size(), 1u);
            EXPECT_TRUE(outcome.notice.empty());
        } else {
            // The title tells it and stays (title_loop's dispatch).
            EXPECT_EQ(run.status, 3);
            EXPECT_EQ(outcome.notice, sentenceOf(GfsFault::Damaged)) << run.err;
            EXPECT_FALSE(fs::exists(slotFile(kGfsSlot)));  // nothing was saved
        }
    }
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

}  // namespace
}  // namespace kestrin
