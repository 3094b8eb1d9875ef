// The control panel's Save as name prompt, played through the real session on
// the playable installation: Tab, Save as (F), an empty slot (D: the second),
// Enter, then a name typed at a person's pace, at 150 ms a key, 1.5 s apart
// and after a first wait of 5 s, and all at once, faster than the pictures
// come. Every key the prompt gets arrives once and in order: the slot is
// saved under exactly the name typed. Escape leaves the prompt for the slot
// chooser, where another slot takes another name.
//
// While the name's cursor blinks, most cycles of the loop present a newer
// picture of the prompt, and drawing it takes most of the cycle's time: that
// is when a person's key most often comes. Each key of the prompt is
// therefore pressed just as the first new picture at or after its time is
// presented, which makes the loop take it as input given on the picture
// before, the one the player saw. The virtual clock moves 50 ms a cycle.
//
// Also here: with the quests journal (V) or a field of the character sheet
// open, the time the session gives the loop to wake up never lies behind the
// clock, so the loop waits.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "app/session_setup.h"
#include "flow/event_flow.h"
#include "saves/save_file.h"
#include "support/app/scripted_session.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;

constexpr std::uint64_t kSapCycleMilliseconds = 50;
// The cycles at which Tab, Save as, the second slot and Enter open the prompt.
constexpr std::uint64_t kSapFirstCycle = 20;
constexpr std::uint64_t kSapOpeningStep = 10;
constexpr std::int32_t kSapSaveAs = 'f';
constexpr std::int32_t kSapSecondSlot = 'd';
constexpr std::int32_t kSapFourthSlot = 'f';
constexpr std::int32_t kSapJournal = 'v';

constexpr std::uint64_t sapCycles(std::uint64_t milliseconds) { return milliseconds / kSapCycleMilliseconds; }

// A key and the wait before it, from the previous key (from the prompt's
// opening for the first). A key of the prompt is pressed as a new picture is
// presented; one of the slot chooser, which has nothing that blinks, as its
// cycle begins.
struct SapKey {
    std::uint64_t afterMilliseconds;
    std::int32_t key;
    bool prompt = true;
    bool withPrevious = false;  // pressed in the same go as the key before it
};

// The keys that type `name` at `paceMilliseconds` a key, the first after
// `firstMilliseconds`.
std::vector<SapKey> sapTyped(const std::string& name, std::uint64_t firstMilliseconds,
                             std::uint64_t paceMilliseconds) {
    std::vector<SapKey> keys;
    for (const char c : name) {
        keys.push_back({keys.empty() ? firstMilliseconds : paceMilliseconds, static_cast<unsigned char>(c)});
    }
    return keys;
}

// The keys of `typed` all pressed in one go, faster than any picture comes,
// `firstMilliseconds` after the key before them.
std::vector<SapKey> sapBurst(const std::string& typed, std::uint64_t firstMilliseconds) {
    std::vector<SapKey> keys;
    for (const char c : typed) {
        keys.push_back({keys.empty() ? firstMilliseconds : 0, static_cast<unsigned char>(c), true, !keys.empty()});
    }
    return keys;
}

struct SapRun : test::SessionOutput {
    std::map<std::uint32_t, std::string> slots;  // saved slot -> its name
    // The same as the Enter that closes the saved notice is pressed: a lost
    // Enter of the prompt's would be saved by that one.
    std::map<std::uint32_t, std::string> slotsBeforeClosing;
    std::size_t pressed = 0;  // prompt keys pressed
};

class SaveAsPromptSession : public ::testing::Test {
protected:
    SaveAsPromptSession() : installation_(data_.write(game())) {
        slotFolder_ = VornSaveFile::createSlotDirectory(installation_, vornProtectedFolder(), std::nullopt);
    }

    // Opens the prompt on the second slot, presses `keys` there, and closes
    // the saved notice and the panel after them.
    SapRun play(const std::vector<SapKey>& keys) {
        // The session's own slot: its name is what Save as must not take.
        VornSessionEntry entry;
        entry.kind = VornSessionEntry::Kind::NewGame;
        entry.slot = 2;
        entry.name = "Ab";
        entry.savePath = slotFolder_ / "slot-2.kvsave";
        VornGameplayRequest request = test::newGameRequest(entry.savePath);
        request.sessionEntry = &entry;
        request.slotWriter = [](const VornSaveSnapshot&, const std::function<void()>&) { return true; };
        request.folder = game();

        std::map<std::uint64_t, std::int32_t> cycleKeys;  // keys pressed as a cycle begins
        std::uint64_t at = kSapFirstCycle;
        for (const std::int32_t key : {test::kScriptedTab, kSapSaveAs, kSapSecondSlot, test::kScriptedEnter}) {
            cycleKeys[at] = key;
            at += kSapOpeningStep;
        }
        std::vector<std::uint64_t> due;  // the cycle of each of `keys`
        at -= kSapOpeningStep;
        for (const SapKey& key : keys) {
            at += sapCycles(key.afterMilliseconds);
            due.push_back(at);
        }
        // The saved notice, then the panel.
        at += 40;
        const std::uint64_t closing = at;
        cycleKeys[at] = test::kScriptedEnter;
        at += kSapOpeningStep;
        cycleKeys[at] = test::kScriptedEscape;
        const std::vector<std::int32_t> script(at / test::kScriptedCyclesPerKey + 2, test::kScriptedPause);

        SapRun run;
        std::uint64_t cycle = 0;
        std::size_t next = 0;
        const auto press = [&] {
            do {
                test::pushScriptedKey(keys[next++].key);
                ++run.pressed;
            } while (next < keys.size() && keys[next].withPrevious);
        };
        SdlWindow::Frame shown;
        test::ScriptedProgram scripted;
        test::SessionWatch watch;
        test::playScriptedSession(
            scripted.application, request, script, kSapCycleMilliseconds, watch,
            [&](std::uint64_t now) {
                cycle = now;
                if (now == closing) run.slotsBeforeClosing = savedSlots();
                if (const auto key = cycleKeys.find(now); key != cycleKeys.end()) test::pushScriptedKey(key->second);
                if (next < keys.size() && !keys[next].prompt && cycle >= due[next]) press();
            },
            run,
            [&](VornGameplayServices& services) {
                test::watchPresentedFrames(services, [&](const SdlWindow::Frame& frame) {
                    const bool newPicture = frame != shown;
                    shown = frame;
                    if (!newPicture || next >= keys.size() || !keys[next].prompt || cycle < due[next]) return;
                    press();
                });
            });
        run.slots = savedSlots();
        return run;
    }

    // The slots saved so far and their names.
    std::map<std::uint32_t, std::string> savedSlots() const {
        std::map<std::uint32_t, std::string> slots;
        for (const fs::directory_entry& file : fs::directory_iterator(slotFolder_)) {
            const std::string stem = file.path().stem().string();
            if (stem.rfind("slot-", 0) != 0) continue;
            slots[static_cast<std::uint32_t>(std::stoul(stem.substr(5)))] =
                VornSaveFile::read(file.path()).name.value_or("");
        }
        return slots;
    }

    fs::path game() const { return player_.root() / "game"; }

    PlayableInstallation data_;

private:
    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
    GameInstallation installation_;
    fs::path slotFolder_;
};

struct SapPace {
    const char* name;
    std::string typed;
    std::uint64_t firstMilliseconds;
    std::uint64_t paceMilliseconds;
};

void PrintTo(const SapPace& pace, std::ostream* out) { *out << pace.name; }

class SaveAsPromptPace : public SaveAsPromptSession, public ::testing::WithParamInterface<SapPace> {};

TEST_P(SaveAsPromptPace, everyLetterTypedArrivesOnceAndEnterSavesTheName) {
    const SapPace& pace = GetParam();
    std::vector<SapKey> keys = sapTyped(pace.typed, pace.firstMilliseconds, pace.paceMilliseconds);
    keys.push_back({pace.paceMilliseconds, test::kScriptedEnter});
    const SapRun run = play(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.pressed, keys.size());
    EXPECT_EQ(run.slots, (std::map<std::uint32_t, std::string>{{1, pace.typed}})) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Paces, SaveAsPromptPace,
    ::testing::Values(SapPace{"aPersonsPace", "abcdefghijklmnopqrst", 500, 150},
                      SapPace{"oneAndAHalfSecondsApart", "wanderer", 1500, 1500},
                      SapPace{"firstLetterFiveSecondsLate", "maren", 5000, 150}),
    [](const ::testing::TestParamInfo<SapPace>& info) { return std::string(info.param.name); });

TEST_F(SaveAsPromptSession, keysTypedFasterThanThePicturesAllArriveInOrder) {
    // Fourteen letters, a slip mended with Backspace and Enter, all in one
    // go: each comes before the picture of the one before it, and the Enter
    // counts once the name is whole on screen.
    const std::vector<SapKey> keys = sapBurst("abcdefgx\bhijklmn\r", 500);
    const SapRun run = play(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.pressed, keys.size());
    const std::map<std::uint32_t, std::string> saved{{1, "abcdefghijklmn"}};
    EXPECT_EQ(run.slotsBeforeClosing, saved) << "the burst's own Enter saved nothing\n" << run.err;
    EXPECT_EQ(run.slots, saved) << run.err;
}

TEST_F(SaveAsPromptSession, escapeLeavesThePromptForTheChooserWhereAnotherSlotTakesItsName) {
    std::vector<SapKey> keys = sapTyped("ab", 500, 150);
    keys.push_back({300, test::kScriptedEscape});
    keys.push_back({300, kSapFourthSlot, false});
    keys.push_back({300, test::kScriptedEnter, false});
    for (const SapKey& key : sapTyped("cd", 500, 150)) keys.push_back(key);
    keys.push_back({150, test::kScriptedEnter});
    const SapRun run = play(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.pressed, keys.size());
    // The first name was given up; a lost Escape would have typed the
    // slot's key and saved "abf" into the second slot.
    EXPECT_EQ(run.slots, (std::map<std::uint32_t, std::string>{{3, "cd"}})) << run.err;
}

// An overlay that times nothing of its own (the quests journal, V; a field
// of the character sheet opened with Enter, which stops the sheet's blink)
// must give the loop a deadline ahead of the clock, or none, or the loop
// wakes at once, again and again, for as long as it stays open.
struct SapOverlay {
    const char* name;
    std::vector<std::int32_t> opening;  // the keys that open it
    std::function<bool(const VornEventFlow&)> open;
};

void PrintTo(const SapOverlay& overlay, std::ostream* out) { *out << overlay.name; }

class SaveAsPromptOverlay : public SaveAsPromptSession, public ::testing::WithParamInterface<SapOverlay> {};

TEST_P(SaveAsPromptOverlay, givesTheLoopNoDeadlineBehindTheClock) {
    const SapOverlay& overlay = GetParam();
    test::ScriptedProgram scripted;
    test::SessionWatch watch;
    test::SessionOutput out;
    std::size_t openCycles = 0;
    std::vector<std::uint64_t> behind;  // cycles whose deadline had passed
    std::vector<std::int32_t> keys = {test::kScriptedPause, test::kScriptedPause};
    keys.insert(keys.end(), overlay.opening.begin(), overlay.opening.end());
    keys.insert(keys.end(), {test::kScriptedPause, test::kScriptedPause, test::kScriptedPause,
                             test::kScriptedPause});
    // Escape closes the overlay and whatever it stood on.
    keys.insert(keys.end(), overlay.opening.size(), test::kScriptedEscape);
    VornGameplayRequest request = test::newGameRequest(fs::path("overlay.kvsave"));
    request.folder = game();
    test::playScriptedSession(
        scripted.application, request, keys, kSapCycleMilliseconds, watch,
        [&](std::uint64_t cycle) {
            if (watch.flow == nullptr || !overlay.open(*watch.flow)) return;
            ++openCycles;
            const std::optional<std::uint64_t> deadline = watch.flow->nextPresentationDeadline();
            if (deadline && *deadline <= watch.flow->presentationNow()) behind.push_back(cycle);
        },
        out);
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_GE(openCycles, 10u);
    EXPECT_TRUE(behind.empty()) << behind.size() << " of " << openCycles << " cycles, the first " << behind.front();
}

INSTANTIATE_TEST_SUITE_P(
    Overlays, SaveAsPromptOverlay,
    ::testing::Values(SapOverlay{"questsJournal", {kSapJournal},
                                 [](const VornEventFlow& flow) { return flow.summaryOpen; }},
                      SapOverlay{"sheetField", {test::kScriptedF1, test::kScriptedEnter},
                                 [](const VornEventFlow& flow) { return flow.sheetPopup.has_value(); }}),
    [](const ::testing::TestParamInfo<SapOverlay>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrin
