// The game folder going away, changing or breaking while a game is played,
// after the run admitted it: the playable installation played through the
// keys as the title starts a new game (its first save in slot 2), with each
// fault made just before a key that needs something not drawn before (a
// turn, a step, rest, a chest, an NPC, a service's door, the gate's
// question, the sheet, casting, dismiss, a fight's action) and while the
// control panel saves, saves as and quits. At every place the game goes on
// as it does with the folder there: nothing is told, no file of the
// installation is opened again, and the save made then loads. A member that
// was already damaged when the run admitted it is met only when first
// decoded: its picture is left out, told once in the player's sentence, and
// play goes on.
#include <gtest/gtest.h>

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

#include "app/control_panel.h"
#include "app/session_setup.h"
#include "data/game_installation.h"
#include "data/game_folder_fault.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/journey/encounter_flow.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "front/title_flow.h"
#include "rules/combat.h"
#include "saves/save_file.h"
#include "support/app/scripted_session.h"
#include "support/data/cc_archive_file.h"
#include "support/data/file_open_watch.h"
#include "support/data/folder_faults.h"
#include "support/events/event_file.h"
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
// The player's sentence for a member of VORN.CC whose bytes are damaged.
constexpr const char* kGfsDamaged = "A game file is damaged: GAME/VORN.CC";

// The faults of the folder after admission, and a member damaged before the
// run admitted it (`Admitted`, made before the start).
enum class GfsFault { Moved, Shut, Cut, Rewritten, Damaged, Admitted };

const char* gfsName(GfsFault fault) {
    switch (fault) {
        case GfsFault::Moved: return "moved";
        case GfsFault::Shut: return "unreadable";
        case GfsFault::Cut: return "cut short";
        case GfsFault::Rewritten: return "rewritten";
        case GfsFault::Damaged: return "a member damaged";
        case GfsFault::Admitted: return "a member damaged before the start";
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
    std::string notice;  // the flow's notice over the picture
    std::string step;    // the journey's step notice
    bool shop = false;
    bool fight = false;
    bool saves = false;  // the flow may save
    std::size_t sentences = 0;  // the player's sentences told so far
    // The control panel: whether it is open, its screen and its notice.
    bool panel = false;
    VornTitleFlow::Screen panelScreen = VornTitleFlow::Screen::Panel;
    std::string panelNotice;
    std::string open;  // what the flow has open (gfsScreenOpen)
};

// What each moment allowed, for a failure's message: 1 where the flow could
// save, 0 where not.
std::string gfsSaves(const std::vector<GfsMoment>& moments) {
    std::string text;
    for (const GfsMoment& moment : moments) text += moment.saves ? '1' : '0';
    return text;
}

// What the flow has open, by name.
std::string gfsScreenOpen(const VornEventFlow& flow) {
    if (flow.innUi) return "inn";
    if (flow.smithUi) return "shop";
    if (flow.trainingUi) return "training";
    if (flow.dialogMode != 0) return "sheet";
    if (flow.casting) return "casting";
    if (flow.dismissPrompt) return "dismiss";
    if (flow.summaryOpen) return "summary";
    if (flow.quickFightOptionsOpen) return "quick fight options";
    if (flow.encounter != nullptr && flow.encounter->combat != nullptr) return "fight";
    if (flow.suspended || flow.presenter.awaiting) return "page";
    if (flow.encounter != nullptr && flow.encounter->rest != nullptr) return "rest";
    return "exploration";
}

// The cycle key `index` of a script goes in.
constexpr std::uint64_t gfsKeyCycle(std::size_t index) { return test::kScriptedCyclesPerKey * (index + 1); }

class GameFolderSession : public ::testing::Test {
protected:
    GameFolderSession() : installation_(data_.write(game())) {
        slots_ = VornSaveFile::createSlotDirectory(installation_, vornProtectedFolder(), std::nullopt);
        entry_.kind = VornSessionEntry::Kind::NewGame;
        entry_.slot = kGfsSlot;
        entry_.name = "Ab";
        entry_.savePath = VornSaveFile::slotPath(slots_, kGfsSlot);
    }

    fs::path game() const { return player_.root() / "game"; }
    fs::path away() const { return player_.root() / "away"; }
    fs::path archive() const { return folder_.archive(); }

    // The fault made at a place; a folder moved or unreadable stays so for
    // the places after it. A member damaged before the start was damaged then.
    void breakFolder(GfsFault fault, const char* member) {
        const std::string name = member != nullptr ? member : "";
        switch (fault) {
            case GfsFault::Moved: folder_.make(test::FolderFault::Moved); break;
            case GfsFault::Shut: folder_.make(test::FolderFault::Unreadable); break;
            case GfsFault::Cut: folder_.make(test::FolderFault::Cut); break;
            case GfsFault::Rewritten: folder_.make(test::FolderFault::Rewritten); break;
            case GfsFault::Damaged: folder_.make(test::FolderFault::MemberDamaged, name); break;
            case GfsFault::Admitted: break;
        }
    }

    // The folder back where it was, with another index in its VORN.CC.
    void putBackChanged() {
        folder_.putBack();
        folder_.make(test::FolderFault::Rewritten);
    }

    // The installation written anew with `member` holding `bytes` (the
    // archive's index whole, the member damaged) before the game starts, and
    // the slots found again as the title finds them for that copy: a member
    // of VORN.CC, or of the first side's new-game container. An earlier
    // rewrite's damage is mended.
    void rewriteWith(const std::string& member, const test::Bytes& bytes, bool inContainer = false) {
        data_.session.baseGame.replaced.clear();
        data_.session.extraVorn.clear();
        if (inContainer) {
            data_.session.baseGame.replaced[{0, member}] = bytes;
        } else {
            data_.session.extraVorn = {test::CcMember(member, bytes)};
        }
        fs::remove_all(game());
        installation_ = data_.write(game());
        slotsAgain();
    }

    // VORN.CC's `member` damaged in place (test::damagedMember) before the
    // game starts, so that the run admits it damaged.
    void damageBeforeTheStart(const std::string& member) {
        test::writeFileBytes(archive(), test::damagedMember(test::readFileBytes(archive()), member));
        slotsAgain();
    }

    void slotsAgain() {
        slots_ = VornSaveFile::createSlotDirectory(installation_, vornProtectedFolder(), std::nullopt);
        entry_.savePath = VornSaveFile::slotPath(slots_, kGfsSlot);
    }

    void putBack() { folder_.putBack(); }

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
        test::FileOpenWatch opens({game() / "GAME", game() / "WORLD"});
        // The panel the session made last, while it lives: its bundle holds
        // the token, so the token goes when the panel does.
        VornTitleFlow* panel = nullptr;
        std::weak_ptr<int> panelLives;
        bool started = false;
        const auto each = [&](std::uint64_t cycle) {
            if (!started) {
                // What the start read (the admission among it) is not counted.
                opens.takeOpens();
                started = true;
            }
            run.opens += opens.takeOpens(&run.opened);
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
                opens.takeOpens();  // the test's own writes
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
                moment.panel = !panelLives.expired();
                moment.open = gfsScreenOpen(*watch.flow);
                if (moment.panel) {
                    moment.panelScreen = panel->screen;
                    moment.panelNotice = panel->noticeText;
                }
                run.moments.push_back(moment);
                if (assets_) run.loads.push_back(assets_->spriteLoadCount());
            }
        };
        const auto told = [&run, &panel, &panelLives](VornGameplayServices& services) {
            const auto notice = services.gameFolderNotice;
            services.gameFolderNotice = [notice, &run](const std::exception& failure) {
                run.sentences.push_back(notice(failure));
                return run.sentences.back();
            };
            services.controlPanelFactory = [factory = services.controlPanelFactory, &panel, &panelLives](
                                               const IndexedFrame& frame, bool combat, bool restricted, bool allowed,
                                               std::optional<std::uint32_t> slot, const std::string& name) {
                std::unique_ptr<VornTitleFlow> made = factory(frame, combat, restricted, allowed, slot, name);
                const auto token = std::make_shared<int>(0);
                made->services.slotProvider = [slots = made->services.slotProvider, token] { return slots(); };
                panel = made.get();
                panelLives = token;
                return made;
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
    test::BrokenGameFolder folder_{game(), away()};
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
// the keys that leave it. A member that is a picture is told when damaged;
// a voice that cannot be played is not.
struct GfsPlace {
    const char* name;
    std::vector<std::int32_t> lead;
    std::vector<std::int32_t> keys;
    const char* member;
    std::vector<std::int32_t> leave;
    bool picture = true;
};

const std::vector<GfsPlace>& gfsPlaces() {
    using namespace test;
    static const std::vector<GfsPlace> places = {
        {"a turn", {kScriptedRight}, {kScriptedRight}, "ftown3.fwl", {}},
        {"a step to an undrawn place", {kScriptedRight, kScriptedRight}, {kScriptedUp}, "ftown2.fwl", {}},
        {"rest", {}, {'r'}, "dreams2.voc",
         {kScriptedPause, kScriptedPause, kScriptedPause, kScriptedPause, kScriptedEnter, kScriptedPause},
         false},
        // The pause lets the portraits' sparkle end, which takes no key.
        {"the chest and its treasure page", {kScriptedLeft}, {kScriptedSpace, kScriptedPause, kScriptedEnter},
         "spellfx.icn", {kScriptedEnter, kScriptedEscape}},
        {"an NPC", {kScriptedRight, kScriptedRight}, {kScriptedSpace}, "face4.fac",
         {kScriptedNo, kScriptedEnter, kScriptedEscape}},
        {"a service's door", {kScriptedRight, kScriptedRight, kScriptedUp}, {kScriptedSpace}, "blck1.twn",
         {kScriptedEscape}},
        {"the gate's question", {kScriptedUp, kScriptedUp, kScriptedUp}, {kScriptedSpace}, "face105.fac",
         {kScriptedNo, kScriptedEnter, kScriptedEscape}},
        {"the sheet", {}, {kScriptedF1}, "view.icn", {kScriptedEscape}},
        {"casting", {}, {'c'}, "cast.icn", {kScriptedEscape, kScriptedEscape}},
        {"dismiss", {}, {'d'}, "esc.icn", {kScriptedNo, kScriptedEscape}},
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

// A fault at a place: the run goes on, no notice is up after the key that
// follows it (that key does what it does), the panel opens at once after
// the place and its Save writes the game's slot, and that save loads where
// the party stood. Nothing of the installation is opened again. A fault of
// the folder after admission is never met; a member damaged before the
// start is told once, in the player's sentence, when its place decodes it.
TEST_P(GameFolderSessionRow, leavesTheGameGoingAndTheNextSaveLoads) {
    const GfsFault fault = GetParam().fault;
    const GfsPlace& place = gfsPlaces().at(GetParam().place);
    if (fault == GfsFault::Admitted) damageBeforeTheStart(place.member);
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
        if (run.moments[m - 1].notice.empty() || path[m - 1].key == test::kScriptedPause) continue;
        EXPECT_NE(run.moments[m].notice, run.moments[m - 1].notice) << "moment " << m;
    }
    EXPECT_EQ(run.opens, 0u) << run.opened.front();
    if (fault == GfsFault::Admitted) {
        // Told in the player's words, each cause once.
        if (place.picture) ASSERT_FALSE(run.sentences.empty()) << run.err;
        for (const std::string& told : run.sentences) EXPECT_EQ(told, kGfsDamaged);
        for (std::size_t at = run.err.find("Game folder fault: "); at != std::string::npos;
             at = run.err.find("Game folder fault: ", at + 1)) {
            const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
            EXPECT_EQ(gfsCount(run.err, line + "\n"), 1u) << line;
        }
    } else {
        EXPECT_TRUE(run.sentences.empty()) << run.sentences.front();
        EXPECT_EQ(run.err.find("Game folder fault"), std::string::npos) << run.err;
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

INSTANTIATE_TEST_SUITE_P(AfterAdmission, GameFolderSessionRow,
                         ::testing::ValuesIn(gfsRows({GfsFault::Moved, GfsFault::Shut, GfsFault::Cut,
                                                      GfsFault::Rewritten, GfsFault::Damaged})),
                         gfsRowName);
INSTANTIATE_TEST_SUITE_P(DamagedBeforeTheStart, GameFolderSessionRow,
                         ::testing::ValuesIn(gfsRows({GfsFault::Admitted})), gfsRowName);

// A damaged picture is left out of its frame and the rest is drawn: the
// turn onto the smith's wall happens, its sentence is told once over the
// picture, and the next key (another turn) puts it away and turns.
TEST_F(GameFolderSession, aDamagedPictureIsLeftOutAndToldOnceWhilePlayGoesOn) {
    using namespace test;
    damageBeforeTheStart("ftown3.fwl");
    const std::vector<GfsKey> path = {
        {kScriptedPause}, {kScriptedPause}, {kScriptedRight}, {kScriptedRight},
        {kScriptedRight}, {kScriptedRight}, {kScriptedPause},
    };
    const Run run = play(path, GfsFault::Admitted);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    EXPECT_EQ(run.moments[3].camera.facing, VornDirection::North);
    EXPECT_EQ(run.moments[4].camera.facing, VornDirection::East);
    ASSERT_EQ(run.sentences.size(), 1u) << run.err;
    EXPECT_EQ(run.sentences[0], kGfsDamaged);
    EXPECT_EQ(run.moments[4].notice, kGfsDamaged);
    EXPECT_EQ(run.moments[5].notice, "");
    EXPECT_EQ(run.moments[5].camera.facing, VornDirection::South);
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

// The faults of the folder after admission, each made as the panel opens.
const GfsFault kGfsAfterAdmission[] = {GfsFault::Moved, GfsFault::Shut, GfsFault::Cut, GfsFault::Rewritten,
                                       GfsFault::Damaged};

// The panel's Save, its Save as and its Load after each fault: Save and Save
// as each write their slot (with either taken out of the script, its slot
// is not there), Load hands the save over to the title, nothing is told, no
// file of the installation is opened, and both saves load.
TEST_F(GameFolderSession, thePanelsSaveSaveAsAndLoadWorkAfterEveryFault) {
    using namespace test;
    for (const GfsFault fault : kGfsAfterAdmission) {
        SCOPED_TRACE(gfsName(fault));
        fs::remove(slotFile(1));
        std::vector<GfsKey> path = {{kScriptedPause}, {kScriptedPause}, {kScriptedRight}};
        const std::size_t saveAt = path.size();
        path.push_back({kScriptedTab, "the panel", "cast.icn"});
        // Save; Save as into slot 1, named "cd" (its word goes back to the
        // slots, Escape to the panel); Load slot 2.
        for (const std::int32_t key : {'e', '\r', 'f', 'd', '\r', 'c', 'd', '\r', '\r', '\x1b', 'd', 'e', '\r'}) {
            path.push_back({key});
        }
        path.push_back({kScriptedPause});
        path.push_back({kScriptedPause});
        std::string beforeSave;
        VornCamera savedAt;
        VornSessionOutcome outcome;
        VornGameplayRequest request = newGame();
        request.outcome = &outcome;
        const Run run = play(path, fault, request, saveAt, &beforeSave, &savedAt);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_FALSE(beforeSave.empty());
        EXPECT_TRUE(run.sentences.empty()) << run.sentences.front();
        EXPECT_EQ(run.opens, 0u) << run.opened.front();
        EXPECT_TRUE(fs::is_regular_file(slotFile(kGfsSlot))) << "no save was made";
        ASSERT_TRUE(fs::is_regular_file(slotFile(1))) << run.err;
        EXPECT_EQ(VornSaveFile::read(slotFile(1)).name, std::optional<std::string>("cd"));
        EXPECT_EQ(outcome.kind, VornSessionOutcome::Kind::Continue);
        EXPECT_EQ(outcome.entry.kind, VornSessionEntry::Kind::LoadSlot);
        EXPECT_EQ(outcome.entry.slot, kGfsSlot);
        ASSERT_NE(outcome.entry.snapshot, nullptr);
        EXPECT_EQ(outcome.entry.snapshot->camera, savedAt);
        VornCamera loaded;
        EXPECT_EQ(load(kGfsSlot, loaded).status, 0);
        EXPECT_EQ(loaded, savedAt);
        EXPECT_EQ(load(1, loaded).status, 0);
        EXPECT_EQ(loaded, savedAt);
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
    std::string beforeSave;
    const Run run = play(path, GfsFault::Moved, {}, 2, &beforeSave);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    EXPECT_TRUE(run.sentences.empty()) << run.sentences.front();
    EXPECT_EQ(run.moments.back().camera, PlayableInstallation::startCamera());
    ASSERT_FALSE(beforeSave.empty());
    EXPECT_TRUE(fs::is_regular_file(slotFile(kGfsSlot))) << "no save was made";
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
    // The slot as it is just before the panel's Save ('e'): only the save
    // brings it back.
    std::string beforeSave;
    const Run run = play(path, GfsFault::Moved, {}, 4, &beforeSave);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    EXPECT_TRUE(run.sentences.empty()) << run.sentences.front();
    ASSERT_FALSE(beforeSave.empty());
    EXPECT_TRUE(fs::is_regular_file(slotFile(kGfsSlot))) << "no save was made";
    EXPECT_EQ(run.opens, 0u) << run.opened.front();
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

// Damaged before the game starts, one member of each kind of the start map's
// (the archive's index whole, the member's bytes broken): a picture is left
// out and the game plays on, told once; a song plays nothing and the game
// plays on; the map, its head file, its events or its texts keep the game
// from starting, and the session says why in the player's sentence for the
// title to tell, instead of ending the run.
TEST_F(GameFolderSession, aMemberDamagedBeforeTheStartLetsTheGamePlayOrGoesBackToTheTitle) {
    struct Case {
        const char* kind;
        const char* member;
        bool inContainer;  // of the new-game container, else of VORN.CC
        bool plays;
        test::Bytes bytes = {0xFF, 0xFF, 0xFF};
    };
    const Case cases[] = {
        {"a sprite", "border.icn", false, true},
        {"a song", "newbrigh.m", false, true},
        {"a map", "maze0028.dat", true, false},
        {"a map's head", "aaze0028.hed", false, false},
        {"an event file", "maze0028.evt", true, false},
        {"a text", "aaze0028.txt", false, false},
        // Whole as a text file, but three of the start map's 64 texts.
        {"a text cut short", "aaze0028.txt", false, false, fixtures::eventTexts({"one", "two", "three"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        rewriteWith(c.member, c.bytes, c.inContainer);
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
            for (const std::string& told : run.sentences) EXPECT_EQ(told, kGfsDamaged);
            EXPECT_TRUE(outcome.notice.empty());
        } else {
            // The title tells it and stays (title_loop's dispatch).
            EXPECT_EQ(run.status, 3);
            EXPECT_EQ(outcome.notice, kGfsDamaged) << run.err;
            EXPECT_FALSE(fs::exists(slotFile(kGfsSlot)));  // nothing was saved
        }
    }
}

// The panel's Quit, asked and confirmed after each fault, ends the game as
// it does with the folder whole, opening nothing of it.
TEST_F(GameFolderSession, thePanelsQuitQuitsAfterEveryFault) {
    for (const GfsFault fault : kGfsAfterAdmission) {
        SCOPED_TRACE(gfsName(fault));
        const std::vector<GfsKey> path = {
            {test::kScriptedPause}, {test::kScriptedPause}, {test::kScriptedTab, "the panel", "cast.icn"},
            {'h'},                  {test::kScriptedYes},   {test::kScriptedPause},
            {test::kScriptedPause}, {test::kScriptedPause}};
        VornSessionOutcome outcome;
        VornGameplayRequest request = newGame();
        request.outcome = &outcome;
        const Run run = play(path, fault, request);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(outcome.kind, VornSessionOutcome::Kind::Quit);
        EXPECT_TRUE(run.sentences.empty());
        EXPECT_EQ(run.opens, 0u) << run.opened.front();
        EXPECT_LT(run.moments.size(), path.size() + 1);  // it ended before the script did
    }
}

// A screen of the game, reached from the start cell by `lead`: what the flow
// has open there under the panel (gfsScreenOpen), and what the panel's Save
// says there (null: it saves). A key that only puts a word away (a summary,
// a page that reads any key, the end of rest) puts it away and opens the
// panel over the game.
struct GfsScreen {
    const char* name;
    std::vector<std::int32_t> lead;
    const char* open;
    const char* refusal;
};

void PrintTo(const GfsScreen& screen, std::ostream* out) { *out << screen.name; }

class GameFolderPanelScreen : public GameFolderSession, public ::testing::WithParamInterface<GfsScreen> {};

// Tab opens the panel from every screen that takes keys: its Save either
// writes the game's slot or says why not, closing it shows the screen again
// as it was, and its Quit ends the game.
TEST_P(GameFolderPanelScreen, tabOpensThePanelWhoseSaveSavesOrSaysWhyAndWhoseQuitQuits) {
    using namespace test;
    const GfsScreen& screen = GetParam();
    std::vector<GfsKey> path = {{kScriptedPause}, {kScriptedPause}};
    for (const std::int32_t key : screen.lead) path.push_back({key});
    // Tab, a pause for a picture that follows a word put away, then Save.
    const std::size_t tab = path.size();
    for (const std::int32_t key : {kScriptedTab, kScriptedPause, static_cast<std::int32_t>('e'), kScriptedEnter,
                                   kScriptedEscape, kScriptedPause, kScriptedTab, static_cast<std::int32_t>('h'),
                                   kScriptedYes, kScriptedPause, kScriptedPause}) {
        path.push_back({key});
    }
    const auto after = [tab](std::size_t k) { return tab + k + 1; };  // the moment after key tab + k
    std::string beforeSave;
    VornSessionOutcome outcome;
    VornGameplayRequest request = newGame();
    request.outcome = &outcome;
    const Run run = play(path, GfsFault::Damaged, request, tab + 2, &beforeSave);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GT(run.moments.size(), after(6)) << run.err;
    const GfsMoment& opened = run.moments[after(1)];
    ASSERT_TRUE(opened.panel) << "Tab opened no panel over " << run.moments[tab].open;
    EXPECT_EQ(opened.open, screen.open);
    const GfsMoment& saved = run.moments[after(2)];
    ASSERT_FALSE(beforeSave.empty());
    if (screen.refusal == nullptr) {
        EXPECT_TRUE(fs::is_regular_file(slotFile(kGfsSlot))) << "no save was made";
        EXPECT_EQ(saved.panelScreen, VornTitleFlow::Screen::PanelResult);
    } else {
        EXPECT_FALSE(fs::exists(slotFile(kGfsSlot)));
        EXPECT_EQ(saved.panelScreen, VornTitleFlow::Screen::Notice);
        // The module's texts come padded to their field.
        EXPECT_TRUE(saved.panelNotice.starts_with(screen.refusal)) << saved.panelNotice;
    }
    // Closed, the screen is as it was; the next Tab opens the panel again
    // and its Quit ends the game there.
    EXPECT_FALSE(run.moments[after(4)].panel);
    EXPECT_EQ(run.moments[after(4)].open, screen.open);
    EXPECT_TRUE(run.moments[after(6)].panel);
    EXPECT_EQ(outcome.kind, VornSessionOutcome::Kind::Quit);
    EXPECT_LT(run.moments.size(), path.size() + 1);  // it ended before the script did
    EXPECT_EQ(run.err.find("Scene update failed"), std::string::npos) << run.err;
}

// The playable module's text for a save asked for in a fight.
constexpr const char* kGfsNoSavingInCombat = "Finish the fight to save.";

const GfsScreen kGfsScreens[] = {
    {"exploration", {}, "exploration", nullptr},
    {"a step's notice", {'s'}, "exploration", nullptr},
    {"a shop", {test::kScriptedRight, test::kScriptedRight, test::kScriptedUp, test::kScriptedSpace}, "shop",
     kVornPanelOverScreen.save},
    {"the shop's wares",
     {test::kScriptedRight, test::kScriptedRight, test::kScriptedUp, test::kScriptedSpace, 'b'},
     "shop",
     kVornPanelOverScreen.save},
    {"an NPC's question", {test::kScriptedRight, test::kScriptedRight, test::kScriptedSpace}, "page",
     kVornPanelOverScreen.save},
    {"the gate's question", {test::kScriptedUp, test::kScriptedUp, test::kScriptedUp, test::kScriptedSpace}, "page",
     kVornPanelOverScreen.save},
    {"the treasure page", {test::kScriptedLeft, test::kScriptedSpace, test::kScriptedPause}, "exploration", nullptr},
    {"the sheet", {test::kScriptedF1}, "sheet", kVornPanelOverScreen.save},
    {"casting", {'c'}, "casting", kVornPanelOverScreen.save},
    {"dismiss", {'d'}, "dismiss", kVornPanelOverScreen.save},
    {"the party's summary", {'i'}, "exploration", nullptr},
    {"the quests", {'v'}, "summary", kVornPanelOverScreen.save},
    {"the end of rest",
     {'r', test::kScriptedPause, test::kScriptedPause, test::kScriptedPause, test::kScriptedPause,
      test::kScriptedPause},
     "exploration",
     nullptr},
    {"a monster in sight", {test::kScriptedRight, test::kScriptedUp}, "exploration", kVornPanelOverMoment.save},
    {"a fight", {test::kScriptedRight, test::kScriptedUp, test::kScriptedPause, test::kScriptedWait}, "fight",
     kGfsNoSavingInCombat},
    {"casting in a fight",
     {test::kScriptedRight, test::kScriptedUp, test::kScriptedPause, test::kScriptedWait, 'c'},
     "fight",
     kGfsNoSavingInCombat},
    {"quick fight options",
     {test::kScriptedRight, test::kScriptedUp, test::kScriptedPause, test::kScriptedWait, 'o'},
     "quick fight options",
     kGfsNoSavingInCombat},
};

INSTANTIATE_TEST_SUITE_P(Screens, GameFolderPanelScreen, ::testing::ValuesIn(kGfsScreens),
                         [](const ::testing::TestParamInfo<GfsScreen>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Over a shop the panel's other buttons that would change the game say why
// and change nothing (Load, Save as, the sound switches, the rescue); closed,
// the shop is there and Escape leaves it.
TEST_F(GameFolderSession, thePanelOverAShopChangesNothingAndTheShopGoesOn) {
    using namespace test;
    std::vector<GfsKey> path = {{kScriptedPause}, {kScriptedPause}, {kScriptedRight}, {kScriptedRight},
                                {kScriptedUp},    {kScriptedSpace}, {kScriptedTab}};
    const std::size_t first = path.size();
    const std::int32_t buttons[] = {'d', 'f', 'c', 'a'};
    for (const std::int32_t button : buttons) {
        path.push_back({button});
        path.push_back({kScriptedEnter});
    }
    path.push_back({'k'});
    path.push_back({kScriptedYes});
    path.push_back({kScriptedEnter});
    path.push_back({kScriptedEscape});
    path.push_back({kScriptedPause});
    path.push_back({kScriptedEscape});
    path.push_back({kScriptedPause});
    const Run run = play(path, GfsFault::Damaged);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), path.size() + 1);
    const auto after = [](std::size_t key) { return key + 1; };
    const char* expected[] = {kVornPanelOverScreen.save, kVornPanelOverScreen.save, kVornPanelOverScreen.sound,
                              kVornPanelOverScreen.sound};
    for (std::size_t b = 0; b < 4; ++b) {
        const GfsMoment& told = run.moments[after(first + 2 * b)];
        EXPECT_TRUE(told.panel) << b;
        EXPECT_EQ(told.panelNotice, expected[b]) << b;
    }
    EXPECT_EQ(run.moments[after(first + 9)].panelNotice, kVornPanelOverScreen.save);  // the rescue
    EXPECT_EQ(run.moments[after(first + 9)].camera, run.moments[first].camera);
    const GfsMoment& closed = run.moments[after(first + 11)];
    EXPECT_FALSE(closed.panel);
    EXPECT_EQ(closed.open, "shop");
    EXPECT_EQ(run.moments.back().open, "exploration");
    EXPECT_EQ(run.moments.back().camera, run.moments[first].camera);
}

}  // namespace
}  // namespace kestrin
