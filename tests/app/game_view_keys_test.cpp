// Every key of the game view, pressed in a real play session on the playable
// installation, in process: the exploration keys, the control panel's, the
// map's and the fight's. Each key shows what it stands for (a screen, a
// dialog, a notice, or a change such as a turn or the minimap switch), a
// closing key brings the game view back, and no key ends the program.
//
// The keys are driven by what the session shows, not by a fixed count of
// cycles: the next key goes in once the game view stands again, and a
// closing key is pressed again until it does, each within a generous limit.
// What is shown is read from the flow's own state and from the input
// context the session hands the frame loop for the presented frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "flow/actions/rest_continuation.h"
#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "input/dialog_input.h"
#include "input/input_context.h"
#include "model/party_state.h"
#include "rules/combat.h"
#include "support/app/scripted_session.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;

// The virtual time one loop cycle takes.
constexpr std::uint64_t kKeysCycleMilliseconds = 60;
// Generous limits, in loop cycles: for a key's screen to show, for the game
// view to stand again, and for the whole run.
constexpr std::uint64_t kKeysShowLimit = 60;
constexpr std::uint64_t kKeysCloseLimit = 200;
constexpr std::size_t kKeysRunLimit = 4000;
// The first cycle a key may go in: the loop flushes earlier type-ahead.
constexpr std::uint64_t kKeysFirstCycle = 2 * test::kScriptedCyclesPerKey;
// Cycles between two presses of one case, and between closing presses.
constexpr std::uint64_t kKeysPressGap = 3;
constexpr std::uint64_t kKeysCloseGap = 8;
// The rest's closing stage: its scroll says how the party woke.
constexpr std::uint32_t kKeysRested = 6;

// A change a key makes besides what it shows.
// Paid: the purse holds Old Maren's gold more than when the row's last key went in.
enum class KeyEffect { None, Minimap, SoundEffects, Music, Captions, Speech, Turn, Step, Run, Paid };

// One row of the key table: the keys pressed (the last one is the key the
// row is about; those before it lead to its screen), what the session shows
// then, and the key that closes it (pressed until the game view is back).
struct GameKey {
    const char* label;
    std::vector<std::int32_t> press;
    std::string shows;
    std::int32_t close = 0;
    KeyEffect effect = KeyEffect::None;
    // The row waits for a member's turn in a fight before its keys go in.
    bool inFight = false;
    // The row's last key waits for a page that any key moves on from.
    bool lastOnAnyKeyPage = false;
};

// What the session shows at one moment.
struct KeysSeen {
    std::string shows = "nothing yet";
    bool fighting = false;
    bool memberToAct = false;
    std::uint8_t minimap = 0;
    std::uint32_t gold = 0;
    VornSoundOptions sound;
    VornCamera camera;
    bool accepts = false;     // the session takes input on the presented frame
    bool anyKeyPage = false;  // the presented frame's dialog takes any key
    // The fight's revision at the last Run it showed (kept across cycles,
    // since the next turn soon replaces what the fight shows).
    std::uint64_t lastRun = 0;
    // The notice the main screen shows, if any (told when a row fails).
    std::string notice;
};

// The flow's open screen by name; "view" for the plain game view. The input
// context names the dialogs that live outside the flow (the control panel).
std::string keysShown(const VornEventFlow& flow, const InputContext& context) {
    // The control panel stands over whatever the game view shows, a sign's
    // text left on it too.
    if (context.dialog && context.dialog->name && std::string(context.dialog->name) == "PANEL") return "dialog PANEL";
    if (flow.dialogMode != 0) return "sheet";
    if (flow.casting) return "casting";
    if (flow.summaryOpen) return "summary " + std::to_string(flow.summaryKind);
    if (flow.dismissPrompt) return "dismiss";
    if (flow.encounter && flow.encounter->rest) return "rest";
    // The source of an event that ended without a window stays until the
    // next command and shows nothing.
    if (flow.suspended || flow.presenter.awaiting || !flow.presenter.layers.empty() || flow.transition ||
        (flow.encounter && flow.encounter->journeyPhase() == VornEncounterFlow::kEventPhase)) {
        return "event";
    }
    if (flow.barrier) return "barrier";
    if (flow.quickFightOptionsOpen) return "quick fight options";
    if (!flow.notice.empty()) return "notice";
    if (flow.travel) return "travel";
    if (flow.encounter && flow.encounter->combat && flow.encounter->combat->cast()) return "combat cast";
    if (context.dialog) return std::string("dialog ") + (context.dialog->name ? context.dialog->name : "unnamed");
    if (context.screen == MainScreen::None) return "no main screen";
    return "view";
}

bool keysEffectShown(KeyEffect effect, const KeysSeen& before, const KeysSeen& now) {
    switch (effect) {
    case KeyEffect::None: return true;
    case KeyEffect::Minimap: return now.minimap != before.minimap;
    case KeyEffect::SoundEffects: return now.sound.effects != before.sound.effects;
    case KeyEffect::Music: return now.sound.music != before.sound.music;
    case KeyEffect::Captions: return now.sound.captions != before.sound.captions;
    case KeyEffect::Speech: return now.sound.speech != before.sound.speech;
    case KeyEffect::Turn: return now.camera.facing != before.camera.facing;
    case KeyEffect::Step: return now.camera.x != before.camera.x || now.camera.y != before.camera.y;
    case KeyEffect::Run: return now.lastRun != before.lastRun;
    case KeyEffect::Paid: return now.gold == before.gold + PlayableInstallation::kTreasureGold;
    }
    return false;
}

// Presses the rows of a key table one after another into a running session,
// from its per-cycle hook, and notes every row that did not show what it
// should or did not give the game view back.
class KeysDriver {
public:
    KeysDriver(const std::vector<GameKey>& table, std::vector<std::int32_t>& script, test::SessionWatch& watch)
        : table_(table), script_(script), watch_(watch) {}

    // The session's input context for the presented frame, as the loop asked for it last.
    InputContext context;
    std::vector<std::string> failures;
    // What each row showed, in order.
    std::vector<std::string> shown;
    // Each rest that came to its end: whether its scroll said the party is
    // starving.
    std::vector<bool> restsStarving;
    // The party's gold when last seen.
    std::uint32_t gold = 0;

    void cycle(std::uint64_t cycle) {
        // Keys typed before the loop's first cycles are flushed as type-ahead.
        if (done_ || cycle < kKeysFirstCycle || watch_.flow == nullptr || watch_.party == nullptr) return;
        noteRun();
        noteRest();
        const KeysSeen now = seen();
        gold = now.gold;
        ++waited_;
        switch (stage_) {
        case Stage::Settle: settle(now); break;
        case Stage::Press: press(now); break;
        case Stage::Show: show(now); break;
        case Stage::Close: close(now); break;
        }
        if (done_) {
            // The script's next entry is its end: the loop quits there.
            script_.resize(static_cast<std::size_t>(cycle / test::kScriptedCyclesPerKey));
        }
    }

    bool finished() const { return row_ == table_.size(); }

private:
    enum class Stage { Settle, Press, Show, Close };

    void noteRun() {
        if (watch_.flow == nullptr || !watch_.flow->encounter) return;
        const VornCombatResult& shown = watch_.flow->encounter->presentedResult;
        if (shown.operation == static_cast<std::uint32_t>(VornCombatOperation::Run) && shown.runValue != 0) {
            lastRun_ = shown.combatRevision;
        }
    }

    void noteRest() {
        const VornEncounterFlow* journey = watch_.flow->encounter.get();
        const bool rested = journey != nullptr && journey->rest != nullptr && journey->rest->stage == kKeysRested;
        if (rested && !rested_) restsStarving.push_back(journey->rest->starving);
        rested_ = rested;
    }

    KeysSeen seen() const {
        const VornEventFlow& flow = *watch_.flow;
        KeysSeen s;
        s.shows = keysShown(flow, context);
        s.accepts = context.acceptsInput;
        s.anyKeyPage = context.dialog && context.dialog->anyKey;
        s.fighting = flow.encounter && flow.encounter->combat;
        s.memberToAct = s.fighting && flow.encounter->combat->phase() == test::kMemberTurnPhase;
        const VornPartyState& party = *watch_.party;
        if (party.gameplayContext.has_value()) s.minimap = party.gameplayContext->effects[1];
        if (party.purse.has_value()) s.gold = (*party.purse).gold.get();
        s.sound = party.soundOptions.get();
        if (watch_.camera != nullptr) s.camera = *watch_.camera;
        s.lastRun = lastRun_;
        s.notice = flow.terminalNotice;
        if (s.notice.empty() && flow.encounter) s.notice = flow.encounter->playerNotice();
        return s;
    }

    static bool gameView(const KeysSeen& s) { return s.shows == "view" && (!s.fighting || s.memberToAct); }

    void settle(const KeysSeen& now) {
        const bool ready = gameView(now) && (now.fighting || !table_[row_].inFight);
        steady_ = ready ? steady_ + 1 : 0;
        if (steady_ >= 2) {
            stage_ = Stage::Press;
            pressed_ = 0;
            waited_ = kKeysPressGap;
        } else if (waited_ > kKeysCloseLimit) {
            fail("the game view did not stand before it (shows " + now.shows + ")");
            done_ = true;
        }
    }

    void press(const KeysSeen& now) {
        if (waited_ < kKeysPressGap) return;
        const GameKey& row = table_[row_];
        // The row's last key waits for a page that any key moves on from,
        // when the row asks for one, so that it is not spent on the screen
        // before that page.
        if (row.lastOnAnyKeyPage && pressed_ + 1 == row.press.size() && !now.anyKeyPage) {
            if (waited_ > kKeysShowLimit) {
                fail("no page waited for any key (shows " + now.shows + ")");
                done_ = true;
            }
            return;
        }
        before_ = now;
        test::pushScriptedKey(row.press[pressed_]);
        waited_ = 0;
        if (++pressed_ == row.press.size()) stage_ = Stage::Show;
    }

    void show(const KeysSeen& now) {
        const GameKey& row = table_[row_];
        if (now.shows == row.shows && keysEffectShown(row.effect, before_, now)) {
            shown.push_back(now.shows);
            toClose();
        } else if (waited_ > kKeysShowLimit) {
            shown.push_back(now.shows);
            fail("shows " + now.shows + " [" + now.notice + "], not " + row.shows +
                 (keysEffectShown(row.effect, before_, now) ? "" : ", without its change"));
            toClose();
        }
    }

    void toClose() {
        stage_ = Stage::Close;
        waited_ = 0;
        closed_ = 0;
    }

    void close(const KeysSeen& now) {
        const GameKey& row = table_[row_];
        if (gameView(now)) {
            next();
        } else if (closed_ * kKeysCloseGap > kKeysCloseLimit || (row.close == 0 && waited_ > kKeysCloseLimit)) {
            fail("the game view did not come back (shows " + now.shows + ")");
            done_ = true;
        } else if (row.close != 0 && waited_ >= kKeysCloseGap) {
            test::pushScriptedKey(row.close);
            waited_ = 0;
            ++closed_;
        }
    }

    void next() {
        stage_ = Stage::Settle;
        steady_ = 0;
        waited_ = 0;
        if (++row_ == table_.size()) done_ = true;
    }

    void fail(const std::string& what) { failures.push_back(std::string(table_[row_].label) + ": " + what); }

    const std::vector<GameKey>& table_;
    std::vector<std::int32_t>& script_;
    test::SessionWatch& watch_;
    Stage stage_ = Stage::Settle;
    std::size_t row_ = 0;
    std::size_t pressed_ = 0;
    std::uint64_t waited_ = 0;
    std::uint64_t steady_ = 0;
    std::uint64_t closed_ = 0;
    bool done_ = false;
    std::uint64_t lastRun_ = 0;
    bool rested_ = false;
    KeysSeen before_;
};

struct KeysRun : test::SessionOutput {
    std::vector<std::string> failures;
    std::vector<std::string> shown;
    std::vector<bool> restsStarving;
    std::uint32_t gold = 0;
    bool finished = false;
};

class GameViewKeys : public ::testing::Test {
protected:
    GameViewKeys() {
        data.write(game());
        fs::create_directories(saves());
    }

    fs::path game() const { return player_.root() / "game"; }
    fs::path saves() const { return player_.root() / "saves"; }

    // Plays the session `request` asks for with the rows of `table` pressed
    // one after another; the session's clock moves a fixed step each cycle.
    KeysRun play(const std::vector<GameKey>& table, VornGameplayRequest request) {
        test::ScriptedProgram scripted;
        KeysRun result;
        test::SessionWatch watch;
        std::vector<std::int32_t> script(kKeysRunLimit, test::kScriptedPause);
        KeysDriver driver(table, script, watch);
        // The input context the loop asks for is what the session shows.
        const auto seeContexts = [&driver](VornGameplayServices& services) {
            const VornGameplayServices::WindowRunner inner = services.windowRunner;
            services.windowRunner = [inner, &driver](const IndexedFrame& first,
                                                     const SdlWindow::FrameUpdateHandler& handler,
                                                     const std::function<bool()>& stop,
                                                     const std::function<std::optional<IndexedFrame>()>& idle,
                                                     const std::function<std::string()>& status) {
                SdlWindow::FrameUpdateHandler seen = handler;
                const auto contextFor = handler.inputContext;
                seen.inputContext = [contextFor, &driver](const SdlWindow::Frame& frame) {
                    InputContext context = contextFor ? contextFor(frame) : InputContext{};
                    driver.context = context;
                    return context;
                };
                return inner(first, seen, stop, idle, status);
            };
        };
        request.folder = game();
        test::playScriptedSession(scripted.application, request, script, kKeysCycleMilliseconds, watch,
                                  [&driver](std::uint64_t cycle) { driver.cycle(cycle); }, result, seeContexts);
        result.failures = driver.failures;
        result.shown = driver.shown;
        result.restsStarving = driver.restsStarving;
        result.gold = driver.gold;
        result.finished = driver.finished();
        return result;
    }

    static std::string report(const KeysRun& run) {
        std::ostringstream out;
        for (const std::string& f : run.failures) out << f << '\n';
        out << "status " << run.status << "\n" << run.err;
        return out.str();
    }

    PlayableInstallation data;
    // Labels made for generated rows, kept while the rows are in use.
    std::deque<std::string> labels_;

private:
    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
};

// A new game in the start town, facing the sign: the exploration keys, the
// control panel's buttons and the map. Bash and shoot have no door and no
// monster in sight there and are refused without a word; the keys that only
// the fight or a dialog reads do nothing on the game view. The new game's
// party carries food, so its rest feeds everyone.
TEST_F(GameViewKeys, everyExplorationAndPanelKeyShowsItsScreenAndGivesTheViewBack) {
    const std::vector<GameKey> table = {
        {"space reads the sign", {' '}, "event", test::kScriptedEnter},
        {"F1 opens the first member's sheet", {test::scriptedFunctionKey(1)}, "sheet", test::kScriptedEscape},
        {"F2", {test::scriptedFunctionKey(2)}, "sheet", test::kScriptedEscape},
        {"F3", {test::scriptedFunctionKey(3)}, "sheet", test::kScriptedEscape},
        {"F4", {test::scriptedFunctionKey(4)}, "sheet", test::kScriptedEscape},
        {"F5", {test::scriptedFunctionKey(5)}, "sheet", test::kScriptedEscape},
        {"F6", {test::scriptedFunctionKey(6)}, "sheet", test::kScriptedEscape},
        {"c casts", {'c'}, "casting", test::kScriptedEscape},
        {"r rests until its end is acknowledged", {'r'}, "rest", test::kScriptedEnter},
        {"v opens the journal", {'v'}, "summary 3", test::kScriptedEscape},
        {"v, then the journal's pages", {'v', 'q', 'a', 'i', test::kScriptedDown}, "summary 3", test::kScriptedEscape},
        {"i", {'i'}, "summary 1", test::kScriptedEscape},
        {"q", {'q'}, "summary 0", test::kScriptedEscape},
        {"m shows the map", {'m'}, "summary 2", test::kScriptedEscape},
        {"m, closed by another key", {'m'}, "summary 2", test::kScriptedEnter},
        {"= switches the minimap", {'='}, "view", 0, KeyEffect::Minimap},
        {"d asks whom to dismiss", {'d'}, "dismiss", test::kScriptedEscape},
        {"b", {'b'}, "view"},
        {"s", {'s'}, "view"},
        {"w", {'w'}, "view"},
        {"a", {'a'}, "view"},
        {"f", {'f'}, "view"},
        {"n", {'n'}, "view"},
        {"o", {'o'}, "view"},
        {"u", {'u'}, "view"},
        {"y", {'y'}, "view"},
        {"1", {'1'}, "view"},
        {"enter", {test::kScriptedEnter}, "view"},
        {"escape", {test::kScriptedEscape}, "view"},
        {"F9 saves", {test::kScriptedF9}, "view"},
        {"left turns", {test::kScriptedLeft}, "view", 0, KeyEffect::Turn},
        {"right turns", {test::kScriptedRight}, "view", 0, KeyEffect::Turn},
        {"Tab opens the control panel", {test::kScriptedTab}, "dialog PANEL", test::kScriptedEscape},
        {"panel: sound effects", {test::kScriptedTab, 'a'}, "dialog PANEL", test::kScriptedEscape,
         KeyEffect::SoundEffects},
        {"panel: music", {test::kScriptedTab, 'c'}, "dialog PANEL", test::kScriptedEscape, KeyEffect::Music},
        {"panel: captions", {test::kScriptedTab, 'i'}, "dialog PANEL", test::kScriptedEscape, KeyEffect::Captions},
        {"panel: speech", {test::kScriptedTab, 'j'}, "dialog PANEL", test::kScriptedEscape, KeyEffect::Speech},
        {"panel: load", {test::kScriptedTab, 'd'}, "dialog unnamed", test::kScriptedEscape},
        {"panel: save", {test::kScriptedTab, 'e'}, "dialog unnamed", test::kScriptedEscape},
        {"panel: save as", {test::kScriptedTab, 'f'}, "dialog unnamed", test::kScriptedEscape},
        {"panel: quit, answered no", {test::kScriptedTab, 'h'}, "dialog YESNO", 'n'},
        {"panel: rescue, answered no", {test::kScriptedTab, 'k'}, "dialog YESNO", 'n'},
        {"panel: the clocks", {test::kScriptedTab, 'g', 'o', 'b', 'r'}, "dialog PANEL", test::kScriptedEscape},
        {"panel: another key closes it", {test::kScriptedTab, 'z'}, "view"},
    };
    const KeysRun run = play(table, test::newGameRequest(saves() / "keys.kvsave"));
    EXPECT_EQ(run.status, 0) << report(run);
    EXPECT_TRUE(run.finished) << report(run);
    EXPECT_TRUE(run.failures.empty()) << report(run);
    EXPECT_EQ(run.restsStarving, std::vector<bool>{false}) << "the rest woke a starving party";
}

// The character sheet's own keys on the new game's first member: the
// arrows, Return on each of the twenty fields (a popup, or the awards
// journal for field 14) and past the last, the items, exchange and quick
// reference buttons and Escape; then the keys that close the map. Each
// field's popup lays out the installation's texts, so a text that does not
// fit its popup ends the session and fails the row.
TEST_F(GameViewKeys, everySheetAndMapKeyShowsItsScreenAndGivesTheViewBack) {
    const std::int32_t sheet = test::scriptedFunctionKey(1);
    std::vector<GameKey> table = {
        {"sheet: down", {sheet, test::kScriptedDown}, "sheet", test::kScriptedEscape},
        {"sheet: up", {sheet, test::kScriptedDown, test::kScriptedUp}, "sheet", test::kScriptedEscape},
        {"sheet: right", {sheet, test::kScriptedRight}, "sheet", test::kScriptedEscape},
        {"sheet: left", {sheet, test::kScriptedRight, test::kScriptedLeft}, "sheet", test::kScriptedEscape},
        {"sheet: i opens the items", {sheet, 'i'}, "sheet", test::kScriptedEscape},
        {"sheet: e asks with whom to swap", {sheet, 'e'}, "sheet", test::kScriptedEscape},
        {"sheet: q shows the quick reference", {sheet, 'q'}, "sheet", test::kScriptedEscape},
        {"sheet: escape closes it", {sheet, test::kScriptedEscape}, "view"},
        {"map: closed by space", {'m'}, "summary 2", ' '},
        {"map: closed by an arrow", {'m'}, "summary 2", test::kScriptedUp},
        {"map: closed by m", {'m'}, "summary 2", 'm'},
    };
    // Field k sits in column k / 5 and row k % 5; the cursor starts on field 0.
    for (int field = 0; field <= 20; ++field) {
        std::vector<std::int32_t> keys{sheet};
        for (int c = 0; c < std::min(field / 5, 3); ++c) keys.push_back(test::kScriptedRight);
        for (int r = 0; r < field - 5 * std::min(field / 5, 3); ++r) keys.push_back(test::kScriptedDown);
        keys.push_back(test::kScriptedEnter);
        labels_.push_back("sheet: return on field " + std::to_string(field));
        table.push_back({labels_.back().c_str(), keys, "sheet", test::kScriptedEscape});
    }
    const KeysRun run = play(table, test::newGameRequest(saves() / "sheet.kvsave"));
    EXPECT_EQ(run.status, 0) << report(run);
    EXPECT_TRUE(run.finished) << report(run);
    EXPECT_TRUE(run.failures.empty()) << report(run);
}

// The ambush one step north of the start raises the cutpurse on the cell
// ahead. While it stands in sight there, before its fight, the game cannot
// save, yet Tab opens the panel (whose Save says why); turned away from it,
// Tab opens the panel too.
TEST_F(GameViewKeys, tabOpensThePanelWhileTheAmbushCutpurseIsInSight) {
    const std::vector<GameKey> table = {
        {"right turns north", {test::kScriptedRight}, "view", 0, KeyEffect::Turn},
        {"up steps into the ambush", {test::kScriptedUp}, "view", 0, KeyEffect::Step},
        {"Tab facing the cutpurse", {test::kScriptedTab}, "dialog PANEL", test::kScriptedEscape},
        {"left turns away from it", {test::kScriptedLeft}, "view", 0, KeyEffect::Turn},
        {"Tab opens the control panel", {test::kScriptedTab}, "dialog PANEL", test::kScriptedEscape},
    };
    const KeysRun run = play(table, test::newGameRequest(saves() / "ambush.kvsave"));
    EXPECT_EQ(run.status, 0) << report(run);
    EXPECT_TRUE(run.finished) << report(run);
    EXPECT_TRUE(run.failures.empty()) << report(run);
}

// The start cell's sign: its event ends as soon as its text is drawn into
// the view, and the text stays there until the next command; Tab opens the
// panel over the text. Old Maren's question on the east face waits for its
// answer, and Tab opens the panel over it as over the journal (their Save
// says why it cannot save there); Escape closes the panel, then the page.
TEST_F(GameViewKeys, tabOpensThePanelOverTheSignsTextAQuestionAndTheJournal) {
    const std::vector<GameKey> table = {
        {"Tab over the sign's text", {' ', test::kScriptedTab}, "dialog PANEL", test::kScriptedEscape},
        {"left turns south", {test::kScriptedLeft}, "view", 0, KeyEffect::Turn},
        {"left turns east", {test::kScriptedLeft}, "view", 0, KeyEffect::Turn},
        {"Tab over Old Maren's question", {' ', test::kScriptedTab}, "dialog PANEL", test::kScriptedEscape},
        {"Tab over the journal", {'v', test::kScriptedTab}, "dialog PANEL", test::kScriptedEscape},
    };
    const KeysRun run = play(table, test::newGameRequest(saves() / "pages.kvsave"));
    EXPECT_EQ(run.status, 0) << report(run);
    EXPECT_TRUE(run.finished) << report(run);
    EXPECT_TRUE(run.failures.empty()) << report(run);
}

// Old Maren's page after her "yes" waits for any key, and Tab is one: it
// puts the page away, she pays, and no panel opens after it (the next row
// finds the game view standing). Her purse is paid once: Space again shows
// her farewell, whose event ends as it is drawn, so Tab opens the panel
// over it.
TEST_F(GameViewKeys, tabMovesOnFromOldMarensPageAsAnyKeyDoesAndSheStillPaysOnce) {
    const std::vector<GameKey> table = {
        {"left turns south", {test::kScriptedLeft}, "view", 0, KeyEffect::Turn},
        {"left turns east", {test::kScriptedLeft}, "view", 0, KeyEffect::Turn},
        {"Tab on Old Maren's page", {' ', test::kScriptedYes, test::kScriptedTab}, "view", 0, KeyEffect::Paid,
         false, true},
        {"Tab over her farewell", {' ', test::kScriptedTab}, "dialog PANEL", test::kScriptedEscape},
    };
    const KeysRun run = play(table, test::newGameRequest(saves() / "purse.kvsave"));
    EXPECT_EQ(run.status, 0) << report(run);
    EXPECT_TRUE(run.finished) << report(run);
    EXPECT_TRUE(run.failures.empty()) << report(run);
    EXPECT_EQ(run.gold, PlayableInstallation::kStartGold + PlayableInstallation::kTreasureGold) << report(run);
}

// The journey region's walker met in a fight: the fight's keys on a
// member's turn; the acting keys come last, since they may end the fight.
// The installation's run threshold is 0, so a Run never escapes and the
// fight goes on to the next member's turn; f hands the fight to automatic
// combat, which may end it, so it comes after.
TEST_F(GameViewKeys, everyFightKeyShowsItsScreenAndGivesTheFightBack) {
    const std::vector<GameKey> table = {
        {"right", {test::kScriptedRight}, "view", 0, KeyEffect::Turn},
        {"up", {test::kScriptedUp}, "view"},
        {"up", {test::kScriptedUp}, "view"},
        {"F1", {test::scriptedFunctionKey(1)}, "sheet", test::kScriptedEscape, KeyEffect::None, true},
        {"i", {'i'}, "summary 1", test::kScriptedEscape, KeyEffect::None, true},
        {"q", {'q'}, "summary 0", test::kScriptedEscape, KeyEffect::None, true},
        {"m", {'m'}, "summary 2", test::kScriptedEscape, KeyEffect::None, true},
        {"=", {'='}, "view", 0, KeyEffect::Minimap, true},
        {"Tab", {test::kScriptedTab}, "dialog PANEL", test::kScriptedEscape, KeyEffect::None, true},
        {"c", {'c'}, "combat cast", test::kScriptedEscape, KeyEffect::None, true},
        {"o", {'o'}, "quick fight options", test::kScriptedEscape, KeyEffect::None, true},
        {"u", {'u'}, "sheet", test::kScriptedEscape, KeyEffect::None, true},
        {"1", {'1'}, "view", 0, KeyEffect::None, true},
        {"w", {'w'}, "view", 0, KeyEffect::None, true},
        {"b", {'b'}, "view", 0, KeyEffect::None, true},
        {"r runs", {'r'}, "view", 0, KeyEffect::Run, true},
        {"f", {'f'}, "view", 0, KeyEffect::None, true},
        {"a", {'a'}, "view"},
    };
    VornGameplayRequest request;
    request.startCamera = VornCamera(PlayableInstallation::kRegionMap, 9, 11, VornDirection::West);
    request.entry = 3;
    request.combatSeed = 5;
    const KeysRun run = play(table, request);
    EXPECT_EQ(run.status, 0) << report(run);
    EXPECT_TRUE(run.finished) << report(run);
    EXPECT_TRUE(run.failures.empty()) << report(run);
}

}  // namespace
}  // namespace kestrin
