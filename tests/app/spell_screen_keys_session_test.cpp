// The screens that wait for a key while something on them moves (the scene
// animating under the spell screen, a blinking cursor, a keeper's art),
// played through the real session on the playable installation: each is
// opened, left open for a while, and closed by exactly one Escape, after
// which the next key, a turn, acts (a screen opened over another, the spell
// list and the sheet's items, goes back to it on its Escape, and one more
// Escape closes that). The screens are the spell screen and its spell list
// in the game view, the spell screen in the fields, the character sheet and
// its items, the smith's menu, and in a fight the spell screen and its spell
// list, the quick-fight options and the items.
//
// While a screen animates, most cycles of the loop present a newer picture,
// and drawing it takes most of the cycle's time: that is when a person's key
// most often comes. Escape and the turn are therefore pressed just as the
// first new picture at or after their time is presented (or, on a screen that
// shows no new picture, as a cycle begins), which makes the loop take them as
// input given on the picture before, the one the player saw. The virtual
// clock moves 50 ms a cycle.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/journey/encounter_flow.h"
#include "flow/program_state.h"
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

constexpr std::uint64_t kSskCycleMilliseconds = 50;
constexpr std::uint64_t kSskCycleLimit = 1200;
// Cycles a key of the way to a screen gets before the next one.
constexpr std::uint64_t kSskKeySpacing = 6;
// Cycles a screen that shows no new picture waits before its key comes as a
// cycle begins; and the wait between the Escape and the turn.
constexpr std::uint64_t kSskStillScreen = 10;
constexpr std::uint64_t kSskAfterEscape = 16;
constexpr std::uint32_t kSskFightCastList = 0;  // the stage of a fight's cast that shows the spell list

enum class SskPlace { town, fields, fight };

struct SskScreen {
    const char* name;
    SskPlace place;
    std::vector<std::int32_t> way;    // keys from the start to the screen's place
    std::vector<std::int32_t> opens;  // keys that open the screen, each once the one before took
    std::function<bool(const VornEventFlow&)> open;
    // The screen it returns to on its Escape, which the next Escape closes;
    // none for a screen that returns to the game view.
    std::function<bool(const VornEventFlow&)> parent = {};
};

struct SskCase {
    SskScreen screen;
    std::uint64_t delayMilliseconds;  // from the screen's opening to Escape
};

void PrintTo(const SskCase& c, std::ostream* out) { *out << c.screen.name << " " << c.delayMilliseconds << " ms"; }

bool sskCasting(const VornEventFlow& flow) { return flow.casting != nullptr; }
bool sskSpellList(const VornEventFlow& flow) { return flow.casting != nullptr && flow.casting->step == 1; }
bool sskSheet(const VornEventFlow& flow) { return flow.dialogMode != 0 && flow.sheetOpen && !flow.itemsOpen; }
bool sskSheetItems(const VornEventFlow& flow) { return flow.dialogMode != 0 && flow.itemsOpen; }
bool sskDialog(const VornEventFlow& flow) { return flow.dialogMode != 0; }
bool sskSmithMenu(const VornEventFlow& flow) { return flow.smithUi != nullptr && flow.smithUi->mode == 1; }
bool sskQuickFight(const VornEventFlow& flow) { return flow.quickFightOptionsOpen; }
bool sskFightCast(const VornEventFlow& flow) {
    return flow.encounter != nullptr && flow.encounter->combat != nullptr && flow.encounter->combat->cast().has_value();
}

bool sskFightSpellList(const VornEventFlow& flow) {
    return sskFightCast(flow) && flow.encounter->combat->cast()->stage == kSskFightCastList;
}

bool sskFightTurn(const VornEventFlow& flow) {
    return flow.encounter != nullptr && flow.encounter->combat != nullptr &&
           flow.encounter->combat->phase() == test::kMemberTurnPhase;
}

// From the fields' entry: a turn north and two steps meet the walker.
const std::vector<std::int32_t> kSskToTheWalker{test::kScriptedRight, test::kScriptedUp, test::kScriptedPause,
                                                 test::kScriptedUp};
// From the new game's start: a turn about, a step, and Space at the smith's door.
const std::vector<std::int32_t> kSskToTheSmith{test::kScriptedRight, test::kScriptedRight, test::kScriptedUp,
                                                test::kScriptedSpace};

const std::vector<SskScreen> kSskScreens{
    {"spellScreen", SskPlace::town, {}, {'c'}, sskCasting},
    {"spellList", SskPlace::town, {}, {'c', 'n'}, sskSpellList, sskCasting},
    {"spellScreenInTheFields", SskPlace::fields, {}, {'c'}, sskCasting},
    {"characterSheet", SskPlace::town, {}, {test::kScriptedF1}, sskSheet},
    {"characterSheetItems", SskPlace::town, {}, {test::kScriptedF1, 'i'}, sskSheetItems, sskSheet},
    {"smithMenu", SskPlace::town, kSskToTheSmith, {}, sskSmithMenu},
    {"spellScreenInAFight", SskPlace::fight, kSskToTheWalker, {'c'}, sskFightCast},
    {"spellListInAFight", SskPlace::fight, kSskToTheWalker, {'c', 'n'}, sskFightSpellList, sskFightCast},
    {"quickFightOptions", SskPlace::fight, kSskToTheWalker, {'o'}, sskQuickFight},
    {"itemsInAFight", SskPlace::fight, kSskToTheWalker, {'u'}, sskDialog},
};

struct SskRun : test::SessionOutput {
    bool opened = false;
    std::uint64_t escapes = 0;            // Escapes pressed
    std::optional<bool> openAfterEscape;  // the screen, just before the next key
    std::optional<bool> parentAfterEscape;  // the screen it returned to, then
    std::optional<bool> parentAfterItsEscape;  // that screen, just before the turn
    std::optional<VornDirection> facingBefore;
    std::optional<VornDirection> facingAfter;
    std::string stage;  // where the script stopped
};

class SpellScreenKeysSession : public ::testing::TestWithParam<SskCase> {
protected:
    SskRun play(const SskCase& c) {
        data_.write(player_.root() / "game");
        VornGameplayRequest request = c.screen.place == SskPlace::town
                                          ? test::newGameRequest(fs::path("keys.kvsave"))
                                          : PlayableInstallation::seededFightRequest(player_.root() / "game");
        request.folder = player_.root() / "game";

        enum class Stage { way, ready, opening, waiting, escaped, parentEscaped, turning, done };
        Stage stage = Stage::way;
        std::size_t wayDone = 0;
        std::size_t opened = 0;
        std::uint64_t cycle = 0;
        std::uint64_t mark = 0;  // the cycle the stage began
        SdlWindow::Frame shown;
        SskRun run;
        test::ScriptedProgram scripted;
        test::SessionWatch watch;
        const std::vector<std::int32_t> script(kSskCycleLimit / test::kScriptedCyclesPerKey, test::kScriptedPause);

        const auto enter = [&](Stage next) {
            stage = next;
            mark = cycle;
        };
        const auto quit = [&] {
            if (stage == Stage::done) return;
            enter(Stage::done);
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
        };
        // Escape and the turn: pressed now.
        const auto press = [&](bool escape) {
            if (escape && c.screen.parent && stage == Stage::escaped) {
                run.openAfterEscape = c.screen.open(*watch.flow);
                run.parentAfterEscape = c.screen.parent(*watch.flow);
                test::pushScriptedKey(test::kScriptedEscape);
                ++run.escapes;
                enter(Stage::parentEscaped);
            } else if (escape) {
                test::pushScriptedKey(test::kScriptedEscape);
                ++run.escapes;
                enter(Stage::escaped);
            } else {
                if (stage == Stage::parentEscaped) {
                    run.parentAfterItsEscape = c.screen.parent(*watch.flow);
                } else {
                    run.openAfterEscape = c.screen.open(*watch.flow);
                }
                run.facingBefore = watch.camera->facing;
                test::pushScriptedKey(test::kScriptedLeft);
                enter(Stage::turning);
            }
        };
        const std::uint64_t delay = c.delayMilliseconds / kSskCycleMilliseconds;
        const auto due = [&](bool atPicture) {
            if (stage == Stage::waiting) return cycle >= mark + delay + (atPicture ? 0 : kSskStillScreen);
            if (stage == Stage::escaped || stage == Stage::parentEscaped) {
                return cycle >= mark + kSskAfterEscape + (atPicture ? 0 : kSskStillScreen);
            }
            return false;
        };

        const auto eachCycle = [&](std::uint64_t now) {
            cycle = now;
            if (watch.flow == nullptr || watch.camera == nullptr || stage == Stage::done) return;
            const VornEventFlow& flow = *watch.flow;
            if (cycle >= kSskCycleLimit) return quit();
            switch (stage) {
            case Stage::way:
                if (cycle < mark + kSskKeySpacing || cycle < 10) return;
                if (wayDone < c.screen.way.size()) {
                    if (c.screen.way[wayDone] != test::kScriptedPause) test::pushScriptedKey(c.screen.way[wayDone]);
                    ++wayDone;
                    mark = cycle;
                    return;
                }
                enter(Stage::ready);
                return;
            case Stage::ready:
                // In a fight the screen opens on the acting member's turn.
                if (c.screen.place == SskPlace::fight && !sskFightTurn(flow)) return;
                if (cycle < mark + kSskKeySpacing) return;
                enter(Stage::opening);
                [[fallthrough]];
            case Stage::opening:
                if (c.screen.open(flow)) {
                    run.opened = true;
                    enter(Stage::waiting);
                    return;
                }
                if (opened < c.screen.opens.size() && cycle >= mark + kSskKeySpacing * opened) {
                    test::pushScriptedKey(c.screen.opens[opened++]);
                }
                return;
            case Stage::waiting:
                if (due(false)) press(true);
                return;
            case Stage::escaped:
            case Stage::parentEscaped:
                if (due(false)) press(stage == Stage::escaped && c.screen.parent);
                return;
            case Stage::turning:
                if (cycle < mark + kSskAfterEscape) return;
                run.facingAfter = watch.camera->facing;
                return quit();
            case Stage::done:
                return;
            }
        };
        const auto atPicture = [&](const SdlWindow::Frame& frame) {
            const bool newPicture = frame != shown;
            shown = frame;
            if (!newPicture || watch.flow == nullptr || watch.camera == nullptr) return;
            if (stage == Stage::waiting && due(true)) press(true);
            if ((stage == Stage::escaped || stage == Stage::parentEscaped) && due(true)) {
                press(stage == Stage::escaped && c.screen.parent);
            }
        };
        test::playScriptedSession(scripted.application, request, script, kSskCycleMilliseconds, watch, eachCycle, run,
                                  [&](VornGameplayServices& services) {
                                      test::watchPresentedFrames(services, atPicture);
                                  });
        static const char* const names[] = {"way", "ready", "opening", "waiting", "escaped", "parentEscaped", "turning", "done"};
        run.stage = names[static_cast<int>(stage)];
        return run;
    }

private:
    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
    PlayableInstallation data_;
};

VornDirection sskLeftOf(VornDirection facing) {
    return static_cast<VornDirection>((static_cast<int>(facing) + 3) % 4);
}

TEST_P(SpellScreenKeysSession, oneEscapeClosesTheScreenAndTheNextKeyActs) {
    const SskRun run = play(GetParam());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.opened) << "stopped at " << run.stage << "\n" << run.err;
    const SskScreen& screen = GetParam().screen;
    EXPECT_EQ(run.escapes, screen.parent ? 2U : 1U);
    ASSERT_TRUE(run.openAfterEscape.has_value()) << "stopped at " << run.stage;
    EXPECT_FALSE(*run.openAfterEscape) << "the screen stayed open after its Escape";
    if (screen.parent) {
        // One Escape closes one screen: the first goes back, the second out.
        ASSERT_TRUE(run.parentAfterEscape.has_value() && run.parentAfterItsEscape.has_value());
        EXPECT_TRUE(*run.parentAfterEscape) << "the Escape closed more than its screen";
        EXPECT_FALSE(*run.parentAfterItsEscape) << "the screen returned to stayed open after its Escape";
    }
    ASSERT_TRUE(run.facingBefore.has_value() && run.facingAfter.has_value()) << "stopped at " << run.stage;
    EXPECT_EQ(*run.facingAfter, sskLeftOf(*run.facingBefore)) << "the turn after the Escape did not act";
}

std::vector<SskCase> sskCases() {
    std::vector<SskCase> cases;
    for (const SskScreen& screen : kSskScreens) {
        for (const std::uint64_t delay : {500U, 5000U}) cases.push_back({screen, delay});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ScreensAndDelays, SpellScreenKeysSession, ::testing::ValuesIn(sskCases()),
                         [](const ::testing::TestParamInfo<SskCase>& info) {
                             return std::string(info.param.screen.name) + "After" +
                                    std::to_string(info.param.delayMilliseconds) + "ms";
                         });

}  // namespace
}  // namespace kestrin
