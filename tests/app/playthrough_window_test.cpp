// The start of the game played as a player plays it, in a real X11 window:
// the built program under a virtual X server with SDL's x11 video and the
// dummy audio driver, driven with real X input through xdotool, on the
// playable installation. After each step the whole 320 × 200 frame is read
// back from the server's framebuffer; the whole path runs three times and
// runs two and three must show the same frames as run one at every step.
// The title and its menu are also compared with the title flow rebuilt in
// this process (the mirror); the game's own screens are checked by a few
// known pixels and by the run-to-run identity.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "front/title_flow.h"
#include "kestrin_binary.h"
#include "saves/save_file.h"
#include "support/app/process.h"
#include "support/app/title_window.h"
#include "support/audio/engine_data.h"
#include "support/host/scoped_env.h"
#include "support/platform/real_window.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TwCapture;
using test::TwMirror;
using test::TwProgram;
using test::TwRect;

// A digital device that cannot run the digital program: the start-up intro
// is skipped and the title comes first.
constexpr std::uint16_t kPwDigitalWithoutProgram = 3;
// The title animation's corner: it shows the animation step of the moment.
const TwRect kPwAnimationCorner{0, 0, 9, 9};

// The frames one run of the path showed, by step name, in order.
struct PwRun {
    std::vector<std::string> order;
    std::map<std::string, TwCapture> frames;
    // What may differ at a step (left out when the runs are compared).
    std::map<std::string, std::vector<TwRect>> masks;
};

// Two frames alike (outside `masks`), or where they differ.
::testing::AssertionResult pwSame(const TwCapture& a, const TwCapture& b, const std::vector<TwRect>& masks = {}) {
    const std::string difference = test::twDifference(a, b, masks);
    if (difference.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

// Every file of a folder with its size, time and bytes.
std::map<std::string, std::string> pwListing(const fs::path& folder) {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (!entry.is_regular_file()) {
            listing[name] = "<folder>";
            continue;
        }
        const auto time = entry.last_write_time().time_since_epoch().count();
        listing[name] = std::to_string(entry.file_size()) + " " + std::to_string(time) + " " +
                        std::to_string(std::hash<std::string>{}(test::readFileBytes(entry.path())));
    }
    return listing;
}

class PlaythroughWindowChild : public ::testing::Test {
protected:
    test::PlayerEnvironment env;
    fs::path game = env.root() / "game";
    fs::path log = env.root() / "kestrin.log";
    fs::path previousLog = env.root() / "kestrin-previous.log";
    fs::path settings = env.root() / "settings.ini";
    fs::path windowSettings = env.userFolder() / "window.ini";
    GameInstallation installation;

    void SetUp() override {
        ASSERT_FALSE(test::findOnPath("xdotool").empty()) << "xdotool is missing: run scripts/bootstrap.sh";
        env.env().set("KESTRIN_PLAYER_DIR", (env.root() / "player").string());
        env.env().set("KESTRIN_LOG_FILE", log.string());
        env.env().set("KESTRIN_SETTINGS_FILE", settings.string());
        env.env().set("KESTRIN_MT32_ROM_DIR", std::nullopt);
        test::PlayableInstallation data;
        data.session.cfg =
            test::audioConfigBytes(VornAudioConfig{kPwDigitalWithoutProgram, 0x220, 3, 0x220, 5, 1, 1});
        installation = data.write(game);
        if (const char* pictures = std::getenv("KESTRIN_WINDOW_PICTURES")) pictures_ = pictures;
    }

    // The program checks its save paths against its own folder.
    TwMirror mirror() const { return TwMirror(installation, fs::path(test::kestrinBinary()).parent_path()); }

    // What a step's keys show: each key a lasting change of its own (the
    // default: see TwProgram::settledChange), or nothing at all (the frame
    // is read once the program has taken the keys in, and must be the one
    // before them).
    enum class Shows { change, nothing };

    // Keys on the window, one at a time, then the settled frame as step
    // `name` of `run`. With `area`, only a change there counts as a key's
    // (the view for a turn, the fight's panel), so that the flash of the
    // key's own button elsewhere on the screen is not taken for it.
    ::testing::AssertionResult step(TwProgram& program, PwRun& run, const std::string& name,
                                    const std::vector<std::string>& keys, const std::vector<TwRect>& masks = {},
                                    Shows shows = Shows::change, const std::optional<TwRect>& area = std::nullopt) {
        std::optional<TwCapture> frame = keys.empty() ? program.settled(masks) : program.capture();
        const std::optional<TwCapture> before = frame;
        for (const std::string& key : keys) {
            if (!frame) break;
            const TwCapture shown = *frame;
            program.keys({key});
            if (shows == Shows::change) {
                frame = program.settledChange(shown, masks, area);
                if (!frame) return unsettled(program, name + ", key " + key);
                continue;
            }
            if (!program.getsOn()) {
                return ::testing::AssertionFailure() << name << ": " << key << " was not taken\n" << program.output();
            }
            frame = program.settled(masks);
        }
        if (frame && shows == Shows::nothing && before) {
            const std::string difference = test::twDifference(*before, *frame, masks);
            if (!difference.empty()) {
                return ::testing::AssertionFailure() << name << ": the frame changed: " << difference;
            }
        }
        return record(program, run, name, std::move(frame), masks);
    }

    // One key whose effect ends on a frame already seen (`end`, outside
    // `within`): a turn back, a page put away, a fight over. The step waits
    // for that frame, so a frame that passes on the way is never taken.
    ::testing::AssertionResult stepTo(TwProgram& program, PwRun& run, const std::string& name, const std::string& key,
                                      const TwCapture& end, const std::vector<TwRect>& within = {}) {
        program.keys({key});
        return record(program, run, name, program.settledOn(end, within), {});
    }

    // Keys that each change `area`: a turn, a step, the fight's panel coming.
    ::testing::AssertionResult stepUntilChanged(TwProgram& program, PwRun& run, const std::string& name,
                                                const std::vector<std::string>& keys, const TwRect& area) {
        return step(program, run, name, keys, {}, Shows::change, area);
    }

    // `frame` as step `name` of `run`, to be compared outside `masks`.
    // KESTRIN_WINDOW_PICTURES names a folder that then receives each step's
    // frame as a picture, for a person to look at.
    ::testing::AssertionResult record(TwProgram& program, PwRun& run, const std::string& name,
                                      std::optional<TwCapture> frame, const std::vector<TwRect>& masks) {
        if (!frame) return unsettled(program, name);
        if (!pictures_.empty()) {
            fs::create_directories(pictures_);
            test::twWritePicture(*frame, fs::path(pictures_) / (std::to_string(runIndex_) + "-" +
                                                                 std::to_string(run.order.size()) + "-" + name + ".ppm"));
        }
        run.order.push_back(name);
        run.masks[name] = masks;
        run.frames[name] = std::move(*frame);
        return ::testing::AssertionSuccess();
    }

    static ::testing::AssertionResult unsettled(const TwProgram& program, const std::string& what) {
        return ::testing::AssertionFailure() << what << ": no frame (" << program.unsettled() << ")\n"
                                             << program.output();
    }

    void playFromTheTitle(PwRun& run);
    void meetTheWalker(TwProgram& program, PwRun& run);

    int runIndex_ = 0;

private:
    std::string pictures_;
};

// Where two frames differ: how many pixels, and the rectangle around them.
struct PwChange {
    std::size_t pixels = 0;
    TwRect box{320, 200, -1, -1};
};

PwChange pwChange(const TwCapture& a, const TwCapture& b) {
    PwChange change;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (a.at(x, y) == b.at(x, y)) continue;
            ++change.pixels;
            change.box = {std::min(change.box.x1, x), std::min(change.box.y1, y), std::max(change.box.x2, x),
                          std::max(change.box.y2, y)};
        }
    }
    return change;
}

// Whether every pixel that differs lies inside `area`, and some do.
bool pwChangedOnlyIn(const TwCapture& a, const TwCapture& b, const TwRect& area) {
    const PwChange change = pwChange(a, b);
    return change.pixels > 0 && area.contains(change.box.x1, change.box.y1) &&
           area.contains(change.box.x2, change.box.y2);
}

// Every pixel where two frames differ, as one-pixel rectangles.
std::vector<TwRect> pwChangedPixels(const TwCapture& a, const TwCapture& b) {
    std::vector<TwRect> pixels;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (a.at(x, y) != b.at(x, y)) pixels.push_back({x, y, x, y});
        }
    }
    return pixels;
}

// The first-person view of the game screen, where a turn shows.
const TwRect kPwView{8, 8, 223, 139};
// The corner of the game screen where the automap is drawn while it is on.
const TwRect kPwAutomap{216, 8, 311, 70};
// The top of the fight's panel, over the top right of the screen.
const TwRect kPwFightPanel{240, 2, 300, 10};

// The line the program logs when an event it ran has completed.
constexpr const char* kPwEventCompleted = "Interaction: event completed";

// Whether two frames are alike inside `area`.
bool pwSameIn(const TwCapture& a, const TwCapture& b, const TwRect& area) {
    for (int y = area.y1; y <= area.y2; ++y) {
        for (int x = area.x1; x <= area.x2; ++x) {
            if (a.at(x, y) != b.at(x, y)) return false;
        }
    }
    return true;
}

// The start of a new game, played through the title, the start cell's
// events, the automap, the control panel's save, the keys after it and the
// panel's quit, and the load of
// the slot from the title, then a close of the window.
void PlaythroughWindowChild::playFromTheTitle(PwRun& run) {
    const std::map<std::string, std::string> before = pwListing(game);
    TwMirror expected = mirror();
    TwProgram program(test::kestrinBinary(), env.root(), {game.string()}, "title-" + std::to_string(runIndex_));

    // 1. The title fades in, then a key shows the menu: both exactly as the
    //    title flow draws them (the picture and the font's text).
    ASSERT_TRUE(test::twToMenu(program, expected));
    ASSERT_TRUE(step(program, run, "menu", {}, {kPwAnimationCorner}));

    // 2. New game into slot 2, named "Ab", as an adventurer.
    ASSERT_TRUE(test::twPress(program, expected, "n", 'n', "the new-game chooser"));
    ASSERT_TRUE(test::twPress(program, expected, "e", 'e', "slot 2 selected"));
    IndexedFrame shown = expected.frame();
    program.keys({"Return"});
    expected.key(13);
    ASSERT_EQ(expected.screen(), VornTitleFlow::Screen::NameEntry);
    // The name box blinks its cursor: only the rest is known.
    const TwRect nameBox{52, 149, 268, 198};
    ASSERT_TRUE(program.shows(test::twKnownPixels(expected.frame(), &shown, nameBox), "the name entry"));
    ASSERT_TRUE(program.getsOn());
    for (const char* letter : {"A", "b"}) {
        const std::vector<std::uint32_t> box = program.region(nameBox);
        test::xdotool({"type", letter});
        expected.type(letter);
        ASSERT_TRUE(program.changesFrom(box, nameBox)) << "typing " << letter;
        // The box blinks too: the letter is in once the program got on.
        ASSERT_TRUE(program.getsOn()) << "typing " << letter;
    }
    ASSERT_TRUE(test::twPress(program, expected, "Return", 13, "the difficulty question"));
    ASSERT_EQ(expected.screen(), VornTitleFlow::Screen::Difficulty);
    // No intro plays on this installation (its digital device cannot play
    // one): the difficulty leads straight to the party on the first map.
    program.keys({"a"});
    ASSERT_TRUE(program.findGame()) << "no game view\n" << program.output();
    ASSERT_TRUE(step(program, run, "start", {}));

    // 4. The sign ahead (west): its text shows over the view, and a key puts
    //    the view back as it was.
    ASSERT_TRUE(step(program, run, "sign", {"space"}));
    EXPECT_TRUE(pwChangedOnlyIn(run.frames["start"], run.frames["sign"], kPwView)) << "the sign shows no text";
    ASSERT_TRUE(stepTo(program, run, "sign read", "Return", run.frames["start"]));

    // 3. A turn to the left faces south: the view changes, and only there.
    ASSERT_TRUE(stepUntilChanged(program, run, "south", {"Left"}, kPwView));
    EXPECT_TRUE(pwChangedOnlyIn(run.frames["start"], run.frames["south"], kPwView)) << "the turn left the view";
    // 4. The treasure to the south: the chest says what it holds over the
    //    view, and its gold is delivered when its event ends (the gold is
    //    checked in the saved slot below) with a sparkle on a portrait,
    //    which passes, maybe between two looks at the screen: the log says
    //    when the event completed, and the text then stays in the view alone
    //    until a key puts the view back as it was.
    const std::size_t completed = test::occurrences(test::readFileBytes(log), kPwEventCompleted);
    program.keys({"space"});
    ASSERT_TRUE(program.waitsFor([&] { return test::occurrences(test::readFileBytes(log), kPwEventCompleted) > completed; }))
        << "the treasure's event did not complete\n" << program.output();
    ASSERT_TRUE(record(program, run, "treasure", program.settledChange(run.frames["south"], {}, kPwView), {}));
    EXPECT_TRUE(pwChangedOnlyIn(run.frames["south"], run.frames["treasure"], kPwView)) << "the chest says nothing";
    ASSERT_TRUE(stepTo(program, run, "treasure read", "Return", run.frames["south"]));
    ASSERT_TRUE(stepTo(program, run, "west", "Right", run.frames["start"]));

    // 3. A step west, out of the start cell: the view changes.
    ASSERT_TRUE(stepUntilChanged(program, run, "stepped west", {"Up"}, kPwView));
    EXPECT_TRUE(pwChangedOnlyIn(run.frames["west"], run.frames["stepped west"], kPwView)) << "the step left the view";

    // 3. The automap, switched on and off with its key: it marks the cells
    //    walked in its corner of the screen, and nothing else changes.
    ASSERT_TRUE(step(program, run, "automap", {"equal"}));
    EXPECT_TRUE(pwChangedOnlyIn(run.frames["stepped west"], run.frames["automap"], kPwAutomap)) << "no automap";
    EXPECT_GT(pwChange(run.frames["stepped west"], run.frames["automap"]).pixels, 500u);
    ASSERT_TRUE(stepTo(program, run, "automap off", "equal", run.frames["stepped west"]));

    // Back to the start cell, facing east: the question's side.
    ASSERT_TRUE(stepUntilChanged(program, run, "east", {"Left", "Left", "Up"}, kPwView));
    EXPECT_FALSE(pwSame(run.frames["east"], run.frames["stepped west"]));
    ASSERT_TRUE(step(program, run, "question", {"space"}));
    EXPECT_GT(pwChange(run.frames["east"], run.frames["question"]).pixels, 1000u) << "no question page";
    // "yes" brings Old Maren's page that gives the gold; a key puts it away
    // and the gold arrives, with a sparkle that passes.
    ASSERT_TRUE(step(program, run, "given", {"y"}));
    EXPECT_GT(pwChange(run.frames["east"], run.frames["given"]).pixels, 1000u) << "no page after the yes";
    EXPECT_FALSE(pwSame(run.frames["given"], run.frames["question"])) << "the question stayed after the yes";
    ASSERT_TRUE(stepTo(program, run, "answered", "Return", run.frames["east"]));
    ASSERT_TRUE(stepUntilChanged(program, run, "north", {"Left"}, kPwView));
    EXPECT_FALSE(pwSame(run.frames["north"], run.frames["east"]));

    // 6. The control panel saves into the game's own slot (2), which the
    //    new game published before play began; its quit, confirmed, ends
    //    the program.
    const fs::path slot = expected.slotDirectory() / "slot-2.kvsave";
    ASSERT_TRUE(step(program, run, "panel", {"Tab"}));
    EXPECT_GT(pwChange(run.frames["north"], run.frames["panel"]).pixels, 1000u) << "no control panel";
    // The save flashes its key's button and puts the panel back while it
    // writes the slot, then gives word of the save: the step waits for the
    // slot to be written, then for the word.
    const std::string unsaved = test::readFileBytes(slot);
    program.keys({"e"});
    ASSERT_TRUE(program.waitsFor([&] { return test::readFileBytes(slot) != unsaved; }))
        << "the slot was not written\n" << program.output();
    ASSERT_TRUE(record(program, run, "panel saved", program.settledChange(run.frames["panel"]), {}))
        << "no word of the save";
    ASSERT_TRUE(step(program, run, "panel again", {"x"}));
    // The panel closes, and after the answered question and the save the
    // keys still turn the party; F9 too (a game of the title's slots only
    // says that it has no save file of its own), and a turn after it.
    ASSERT_TRUE(step(program, run, "panel closed", {"Escape"}));
    ASSERT_TRUE(stepUntilChanged(program, run, "west after the save", {"Left"}, kPwView));
    const std::string noTarget = "No developer save target configured.";
    const std::size_t refusals = test::occurrences(test::readFileBytes(log), noTarget);
    program.keys({"F9"});
    ASSERT_TRUE(program.waitsFor([&] { return test::occurrences(test::readFileBytes(log), noTarget) > refusals; }))
        << "F9 was not taken\n" << program.output();
    ASSERT_TRUE(stepUntilChanged(program, run, "south after F9", {"Left"}, kPwView));
    ASSERT_TRUE(step(program, run, "panel for the quit", {"Tab"}));
    ASSERT_TRUE(step(program, run, "confirm quit", {"h"}));
    EXPECT_FALSE(pwSame(run.frames["confirm quit"], run.frames["panel for the quit"])) << "no question";
    program.keys({"y"});
    EXPECT_EQ(program.waitForExit(60s), std::optional<int>(0)) << program.output();
    // 7. The window's settings and the log were written on the way.
    EXPECT_TRUE(fs::is_regular_file(windowSettings)) << program.output();
    const std::string logged = test::readFileBytes(log);
    EXPECT_NE(logged.find("Interaction: semantic presentation pending (text 20)."), std::string::npos) << logged;

    ASSERT_TRUE(fs::is_regular_file(slot)) << program.output();
    const VornSaveSnapshot saved = VornSaveFile::read(slot);
    EXPECT_EQ(saved.name, std::optional<std::string>("Ab"));
    EXPECT_EQ(saved.camera, VornCamera(test::PlayableInstallation::kFirstMap, test::PlayableInstallation::kStartX,
                                       test::PlayableInstallation::kStartY, VornDirection::North));
    ASSERT_TRUE(saved.journey && saved.journey->purse.has_value());
    // The treasure and the answered question each gave their gold.
    EXPECT_EQ((*saved.journey->purse).gold.get(),
              test::PlayableInstallation::kStartGold + 2 * test::PlayableInstallation::kTreasureGold);

    // 6. The next launch loads the slot from the title: the same party,
    //    place and view as saved.
    TwMirror again = mirror();
    TwProgram loading(test::kestrinBinary(), env.root(), {game.string()}, "load-" + std::to_string(runIndex_));
    ASSERT_TRUE(test::twToMenu(loading, again));
    ASSERT_TRUE(test::twPress(loading, again, "l", 'l', "the load chooser"));
    ASSERT_EQ(again.screen(), VornTitleFlow::Screen::LoadSlots);
    ASSERT_TRUE(test::twPress(loading, again, "e", 'e', "slot 2 selected"));
    ASSERT_TRUE(step(loading, run, "load chooser", {}, {kPwAnimationCorner}));
    loading.keys({"Return"});
    ASSERT_TRUE(loading.findGame()) << "no game view after the load\n" << loading.output();
    ASSERT_TRUE(step(loading, run, "loaded", {}));
    // The ground is drawn mirrored on every other turn or step, and that
    // alternation is not saved: the loaded view is the saved one outside
    // the pixels the alternation changes.
    const std::vector<TwRect> alternation = pwChangedPixels(run.frames["start"], run.frames["south"]);
    EXPECT_TRUE(pwSame(run.frames["loaded"], run.frames["north"], alternation));

    // 7. Closing the window quits; the log has grown, and the game folder
    //    is as it was.
    ASSERT_TRUE(test::sendWindowClose(loading.window().id));
    EXPECT_EQ(loading.waitForExit(60s), std::optional<int>(0)) << loading.output();
    // The load resumed the saved party where it stood, with its gold.
    const std::string resumed = loading.wholeOutput();
    EXPECT_NE(resumed.find("Map 28 (Hollin): camera X=18 Y=4 direction=0\nResumed Ab\n"), std::string::npos)
        << loading.output();
    const std::size_t status = resumed.find("\n(18,4) N T=");
    ASSERT_NE(status, std::string::npos) << loading.output();
    const std::string statusLine = resumed.substr(status + 1, resumed.find('\n', status + 1) - status - 1);
    EXPECT_TRUE(statusLine.ends_with(" Quiet/approach G350/3")) << statusLine;
    // Each launch keeps its own log and the one before it.
    EXPECT_EQ(test::readFileBytes(previousLog), logged);
    EXPECT_NE(test::readFileBytes(log).find("Resumed Ab\n"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(windowSettings));
    EXPECT_EQ(pwListing(game), before) << "the game folder changed";
}

// Three runs of the same path show the same frames at every step.
TEST_F(PlaythroughWindowChild, DISABLED_playsFromTheTitleToASavedSlotAndBackThreeTimesAlike) {
    std::vector<PwRun> runs(3);
    for (runIndex_ = 0; runIndex_ < static_cast<int>(runs.size()); ++runIndex_) {
        SCOPED_TRACE("run " + std::to_string(runIndex_ + 1));
        playFromTheTitle(runs[static_cast<std::size_t>(runIndex_)]);
        if (HasFatalFailure()) return;
        // The next run starts afresh: no slot, no settings, no log.
        for (const auto& entry : fs::directory_iterator(mirror().slotDirectory())) fs::remove_all(entry.path());
        fs::remove(settings);
        fs::remove(windowSettings);
        fs::remove(log);
        fs::remove(previousLog);
    }
    for (std::size_t r = 1; r < runs.size(); ++r) {
        ASSERT_EQ(runs[r].order, runs[0].order);
        for (const std::string& name : runs[0].order) {
            EXPECT_TRUE(pwSame(runs[0].frames[name], runs[r].frames[name], runs[0].masks[name]))
                << "run " << r + 1 << ", step \"" << name << "\"";
        }
    }
}

// The seeded fight: the journey region's entry, a turn north and two steps
// bring the region's walker to the party.
//
// The walker closes in one cell on the third of the journey's pulses after
// a step: one runs with the step itself, the others on the program's clock,
// so the step's own frame (the walker two cells off) gives way to the
// walker's a moment later, and a busy machine can stretch that moment past
// any wait for a still frame. Every action of the party runs a pulse too: a
// turn to the left and back after the step spends the pulses still owed,
// so the walker has come whatever the machine's speed, and the program's
// report of the turn back says so. The view to the west shows neither of
// the walker's cells, and the two turns keep the ground's alternation.
void PlaythroughWindowChild::meetTheWalker(TwProgram& program, PwRun& run) {
    ASSERT_TRUE(program.findGame()) << "no game view\n" << program.output();
    ASSERT_TRUE(step(program, run, "region", {}));
    ASSERT_TRUE(stepUntilChanged(program, run, "north", {"Right"}, kPwView));
    EXPECT_TRUE(pwChangedOnlyIn(run.frames["region"], run.frames["north"], kPwView)) << "the turn left the view";
    const std::size_t beforeStep = program.wholeOutput().size();
    ASSERT_TRUE(stepUntilChanged(program, run, "step", {"Up", "Left", "Right"}, kPwView));
    // The report comes with the turn back's frame, ahead of it on the screen.
    ASSERT_TRUE(program.waitsFor([&] {
        return program.wholeOutput().find("Camera 23 (Hollin) 9 12 0 pending=0 ", beforeStep) != std::string::npos;
    })) << "the walker's pulses were not spent\n" << program.output();
    ASSERT_TRUE(stepUntilChanged(program, run, "contact", {"Up"}, kPwFightPanel));
    // The fight's panel opens over the top right of the screen.
    const PwChange change = pwChange(run.frames["step"], run.frames["contact"]);
    EXPECT_GT(change.pixels, 5000u) << "no fight";
    EXPECT_GE(change.box.x2, 300);
    EXPECT_LE(change.box.y1, 10);
}

// The seeded fight, started and given the quick fight key: three runs show
// the same frames. Only its start: see the fight's end below.
TEST_F(PlaythroughWindowChild, DISABLED_meetsTheWalkerWithAFixedSeedThreeTimesAlike) {
    std::vector<PwRun> runs(3);
    for (runIndex_ = 0; runIndex_ < static_cast<int>(runs.size()); ++runIndex_) {
        SCOPED_TRACE("run " + std::to_string(runIndex_ + 1));
        PwRun& run = runs[static_cast<std::size_t>(runIndex_)];
        TwProgram program(test::kestrinBinary(), env.root(),
                          {"--journey-region", "--combat-seed", "5", game.string()}, "fight-" + std::to_string(runIndex_));
        meetTheWalker(program, run);
        if (HasFatalFailure()) return;
        // The first press fights to the end, and the panel goes.
        ASSERT_TRUE(step(program, run, "quick fight 1", {"f"}, {}, Shows::change, kPwFightPanel));
        for (int press = 2; press <= 3; ++press) {
            ASSERT_TRUE(step(program, run, "quick fight " + std::to_string(press), {"f"}, {}, Shows::nothing));
        }
        ASSERT_TRUE(test::sendWindowClose(program.window().id));
        EXPECT_EQ(program.waitForExit(60s), std::optional<int>(0)) << program.output();
        EXPECT_NE(program.wholeOutput().find("(9,13) N T=500 Combat G200/3\n"), std::string::npos)
            << program.output();
    }
    for (std::size_t r = 1; r < runs.size(); ++r) {
        ASSERT_EQ(runs[r].order, runs[0].order);
        for (const std::string& name : runs[0].order) {
            EXPECT_TRUE(pwSame(runs[0].frames[name], runs[r].frames[name], runs[0].masks[name]))
                << "run " << r + 1 << ", step \"" << name << "\"";
        }
    }
}

// The seeded fight to its end: the first quick fight press runs the fight
// to the walker's death, so the panel goes and the top right of the screen
// is as it was before contact; further presses change nothing, as there is
// no fight left. The step onto the walker's cell shows in the program's
// report of the camera.
TEST_F(PlaythroughWindowChild, DISABLED_theSeededFightEndsAndThePartyWalksOn) {
    PwRun run;
    TwProgram program(test::kestrinBinary(), env.root(), {"--journey-region", "--combat-seed", "5", game.string()},
                      "fight-end");
    meetTheWalker(program, run);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(step(program, run, "quick fight 1", {"f"}, {}, Shows::change, kPwFightPanel));
    for (int press = 1; press <= 3; ++press) {
        if (press > 1) {
            ASSERT_TRUE(step(program, run, "quick fight " + std::to_string(press), {"f"}, {}, Shows::nothing));
        }
        EXPECT_TRUE(pwSameIn(run.frames["quick fight " + std::to_string(press)], run.frames["step"], kPwFightPanel))
            << "press " << press << ": the fight's panel is still there";
    }
    EXPECT_FALSE(pwSameIn(run.frames["quick fight 1"], run.frames["contact"], kPwFightPanel)) << "no fight had begun";
    const std::size_t beforeStep = program.wholeOutput().size();
    // What the step shows depends on the ground's pattern; the program's
    // report of the camera says where the party went. The window closes
    // only once the report is out (the rest of it, far longer than the
    // output's buffer, pushes that line out at once): a close may drop keys
    // not yet taken.
    program.keys({"Up"});
    ASSERT_TRUE(program.waitsFor([&] {
        return program.wholeOutput().find("Camera 23 (Hollin) 9 14 0 ", beforeStep) != std::string::npos;
    })) << "the step was not taken\n" << program.output();
    ASSERT_TRUE(test::sendWindowClose(program.window().id));
    EXPECT_EQ(program.waitForExit(60s), std::optional<int>(0)) << program.output();
    const std::string walked = program.wholeOutput().substr(beforeStep);
    EXPECT_NE(walked.find("Camera 23 (Hollin) 9 14 0 "), std::string::npos) << walked.substr(0, 400);
    // The walker is dead and counted.
    EXPECT_NE(walked.find("Actor 0 map=23 (Hollin) -128 -128 HP=0 active=0 lifecycle=3"), std::string::npos)
        << walked.substr(0, 400);
}

TEST(PlaythroughWindow, playsInARealWindowWithRealInput) {
    const test::XvfbChildren run = test::runChildrenUnderXvfb("PlaythroughWindowChild.*");
    if (!run.started) GTEST_SKIP() << run.skipReason;
    EXPECT_TRUE(run.succeeded) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 3 tests."), std::string::npos) << run.output;
}

}  // namespace
}  // namespace kestrin
