// What each row of the setup screen does when chosen, the sound and language
// console commands run inside this process with their output read back as
// facts, the picture and controller settings kept in the window settings,
// and the Failure page after a run that ended with an error.
#include "front/setup_screen.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "app/entry.h"
#include "front/setup_text.h"
#include "host/player_paths.h"
#include "host/run_channel.h"
#include "platform/sdl_window.h"
#include "platform/window_placement.h"

namespace kestrin {

namespace fs = std::filesystem;

using setup::valueOf;

namespace {

// The error lines the Failure page's head shows at most.
constexpr std::size_t kCauseLines = 3;

// The page's title for a run that ended with `status`; the statuses are the
// ones the run's dispatcher gives.
const char* failureTitleOf(std::int32_t status) {
    switch (status) {
        case 1:
        case 2:
            return "Kestrin could not start";
        case 3:
            return "The game could not start";
        case 4:
            return "The game stopped during play";
        default:
            return "The game ended with an error";
    }
}

// Russian chosen with no translation folder: no save can take it.
constexpr const char* kChooseTranslation = "Russian: choose the translation folder first.";

// Points std::cout at a buffer of its own until destroyed, also when the
// command in between throws.
class CaptureStandardOutput {
public:
    CaptureStandardOutput() : previous_(std::cout.rdbuf(captured_.rdbuf())) {}
    ~CaptureStandardOutput() { std::cout.rdbuf(previous_); }
    CaptureStandardOutput(const CaptureStandardOutput&) = delete;
    CaptureStandardOutput& operator=(const CaptureStandardOutput&) = delete;

    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        values.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return values;
        start = comma + 1;
    }
}

std::runtime_error windowSettingsUnsaved() {
    const std::optional<fs::path>& file = placementMemory().file;
    return std::runtime_error(file ? "Cannot save window settings: " + file->string()
                                   : std::string("Cannot save window settings: no user folder"));
}

bool listed(const std::string& list, const std::string& value) {
    for (const std::string& entry : splitAtCommas(list)) {
        if (entry == value) return true;
    }
    return false;
}

}  // namespace

void VornSetupScreen::toPage(Page target) {
    // What one page said is no news on another: an action that has
    // something to say on the page it opens says it after this.
    if (target != page) message.clear();
    page = target;
    cursor = 0;
    firstRow = 0;
}

void VornSetupScreen::toHome() { toPage(Page::Home); }

void VornSetupScreen::activate(std::string id) {
    if (id == "noop") return;
    try {
        if (id == "previous" || id == "more") {
            moveWindow(id == "more");
        } else if (id == "locations") {
            toPage(Page::Locations);
        } else if (id == "browser-back") {
            page = Page::Browser;
            cursor = 1;
            firstRow = 0;
        } else if (id == "path") {
            browser(typedFolder(), pickingTranslation);
            return;
        } else if (id == "play") {
            // The folder as it is now, not as the page last showed it: a copy
            // gone, changed or damaged since is never run, and the report
            // says why on the page.
            report();
            if (valueOf(diagnosticFacts, "game.status") != "usable") {
                if (message.empty()) message = "The game folder is not usable.";
            } else if (const std::string cfg = valueOf(diagnosticFacts, "cfg.error"); !cfg.empty()) {
                // The run would stop at once on Kestrin's own sound setup:
                // the Sound page offers the reset instead, and says why.
                showSound();
                message = "Play needs a working sound setup: " + vornShownReportFolder(cfg) +
                          ". Reset to installed, then Play.";
                return;
            } else {
                launch = true;
                return;
            }
        } else if (id == "back") {
            if (page == Page::Picture) cancelPicture();
            message.clear();
            toHome();
            if (!gameFolder.empty()) report();
        } else if (id == "back-sound") {
            toPage(Page::Sound);
        } else if (id == "browser") {
            browser(gameFolder.empty() ? vornEnvironment("HOME") : gameFolder, false);
            return;
        } else if (id == "sound") {
            showSound();
            return;
        } else if (id == "language") {
            toPage(Page::Language);
            russian = valueOf(diagnosticFacts, "language") == "Russian" ||
                      !valueOf(diagnosticFacts, "language.error").empty();
            translationFolder = fs::path(expand(valueOf(diagnosticFacts, "language.translation")));
            if (russian && translationFolder.empty()) message = kChooseTranslation;
        } else if (id == "copy") {
            report();
            const std::optional<std::string> error = services_.copyText(diagnosticsText);
            message = error ? "Copy failed: " + *error : "Diagnostics copied.";
        } else if (id == "parent") {
            browser(browseFolder.parent_path(), pickingTranslation);
            return;
        } else if (id == "home") {
            browser(vornEnvironment("HOME"), pickingTranslation);
            return;
        } else if (id == "hidden") {
            showHidden = !showHidden;
            message.clear();
            page = Page::Browser;
            cursor = 1;
            firstRow = 0;
        } else if (id.rfind("dir:", 0) == 0) {
            browser(fs::path(id.substr(4)), pickingTranslation);
            return;
        } else if (id == "use") {
            useFolder();
        } else if (id == "music" || id == "speech") {
            toPage(id == "music" ? Page::MusicDevices : Page::SpeechDevices);
            refresh();
            const std::string wanted = "device:" + valueOf(soundChoices, id);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].id == wanted) {
                    cursor = i;
                    break;
                }
            }
        } else if (id == "advanced") {
            toPage(Page::Advanced);
        } else if (id.rfind("device:", 0) == 0) {
            chooseDevice(id.substr(7));
        } else if (id.rfind("field:", 0) == 0) {
            cycleOption(id.substr(6));
        } else if (id == "reset") {
            command({"kestrin", "--sound-setup", gameFolder.string(), "--reset"});
            report();
            toHome();
            message = "Sound reset to installed.";
        } else if (id == "save-sound") {
            saveSound();
        } else if (id == "toggle-language") {
            russian = !russian;
            if (russian && translationFolder.empty()) {
                message = kChooseTranslation;
            } else if (message == kChooseTranslation) {
                message.clear();
            }
        } else if (id == "translation") {
            browser(translationFolder.empty() ? vornEnvironment("HOME") : translationFolder, true);
            return;
        } else if (id == "save-language") {
            saveLanguage();
        } else if (id == "picture") {
            showPicture();
        } else if (id == "picture-filter") {
            pictureFilter = nextPictureFilter(pictureFilter);
        } else if (id == "picture-shape") {
            pictureAspect = pictureAspect == PictureAspect::Square ? PictureAspect::FourByThree : PictureAspect::Square;
        } else if (id == "controller") {
            controller = !controller;
        } else if (id == "save-picture") {
            savePicture();
        }
    } catch (const std::exception& e) {
        message = e.what();
    }
    refresh();
}

void VornSetupScreen::moveWindow(bool forward) {
    firstRow = forward ? firstRow + 7 : firstRow - 7;
    cursor = firstRow + 7 < rows.size() ? moreRow : previousRow;
    for (std::uint64_t entry : visibleIndices()) {
        if (entry < rows.size() && rows[entry].id != "noop") {
            cursor = entry;
            break;
        }
    }
    refresh();
}

void VornSetupScreen::useFolder() {
    const fs::path typed = typedFolder();
    if (pickingTranslation) {
        translationFolder = typed;
        toPage(Page::Language);
        return;
    }
    std::string damaged;
    const std::optional<fs::path> folder = resolve(typed, services_.diagnostics, &damaged);
    if (!folder) {
        message = damaged.empty() ? "No usable World of Vorn CD data found." : damaged;
        return;
    }
    saveFolder(*folder);
    gameFolder = *folder;
    report();
    toHome();
    message.clear();
}

void VornSetupScreen::chooseDevice(const std::string& key) {
    const std::string kind = page == Page::MusicDevices ? "music" : "speech";
    soundChoices[kind] = key;
    for (const char* option : {"digital-port", "music-port", "irq", "dma", "volume"}) {
        const std::string allowed = valueOf(soundFacts, kind + "." + key + "." + option);
        // A choice the new device cannot take falls back to its first value.
        if (!allowed.empty() && !listed(allowed, valueOf(soundChoices, option))) {
            soundChoices[option] = splitAtCommas(allowed).front();
        }
    }
    toPage(Page::Sound);
    soundHint(kind);
}

void VornSetupScreen::cycleOption(const std::string& field) {
    const std::string option = field.substr(field.rfind('.') + 1);
    const std::vector<std::string> values = splitAtCommas(valueOf(soundFacts, field));
    std::string& choice = soundChoices[option];
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == choice) {
            choice = values[(i + 1) % values.size()];
            return;
        }
    }
    choice = values.front();
}

void VornSetupScreen::saveSound() {
    std::vector<std::string> args = {"kestrin",  "--sound-setup",
                                     gameFolder.string(), "--speech",
                                     valueOf(soundChoices, "speech"), "--music",
                                     valueOf(soundChoices, "music")};
    for (const char* kind : {"speech", "music"}) {
        for (const char* option : {"digital-port", "irq", "dma", "volume", "music-port"}) {
            const std::string flag = std::string("--") + option;
            const std::string key = std::string(kind) + "." + valueOf(soundChoices, kind) + "." + option;
            // An option both devices offer is passed once.
            if (!valueOf(soundFacts, key).empty() && std::find(args.begin(), args.end(), flag) == args.end()) {
                args.push_back(flag);
                args.push_back(valueOf(soundChoices, option));
            }
        }
    }
    command(args);
    report();
    toHome();
    message = "Sound setup saved.";
}

void VornSetupScreen::saveLanguage() {
    if (russian && translationFolder.empty()) throw std::runtime_error(kChooseTranslation);
    std::vector<std::string> args = {"kestrin", "--language-setup", "--language", russian ? "russian" : "english"};
    if (!translationFolder.empty()) {
        args.push_back("--translation");
        args.push_back(translationFolder.string());
    }
    command(args);
    report();
    toHome();
    message = "Language saved.";
}

void VornSetupScreen::showPicture() {
    // What the window settings hold now, F11's last choice among them.
    pictureFilter = SdlWindow::pictureFilterSetting();
    pictureAspect = SdlWindow::pictureAspectSetting();
    controller = SdlWindow::controllerSetting();
    filterOnOpen_ = pictureFilter;
    filterSeen_ = pictureFilter;
    toPage(Page::Picture);
}

bool VornSetupScreen::followWindowFilter() {
    if (page != Page::Picture) return false;
    const PictureFilter now = SdlWindow::pictureFilterSetting();
    if (now == filterSeen_) return false;
    filterSeen_ = now;
    pictureFilter = now;
    refresh();
    return true;
}

void VornSetupScreen::cancelPicture() {
    // F11 keeps its choice in the file at once; Cancel takes back what it
    // chose on this page, in the window and in the file.
    if (SdlWindow::pictureFilterSetting() == filterOnOpen_) return;
    SdlWindow::usePictureFilter(filterOnOpen_);
    filterSeen_ = filterOnOpen_;
    if (!savePlacement()) throw windowSettingsUnsaved();
}

void VornSetupScreen::savePicture() {
    // Through the placement memory, which the frame loops share: the window
    // open now keeps the choices when it closes, and the next Play reads
    // them back from the file.
    loadPlacementWhenDue();
    const WindowPlacement before = placementMemory().current;
    SdlWindow::usePictureFilter(pictureFilter);
    SdlWindow::usePictureAspect(pictureAspect);
    SdlWindow::useControllerSetting(controller);
    if (!savePlacement()) {
        placementMemory().current = before;
        throw windowSettingsUnsaved();
    }
    toHome();
    message = "Picture and controller saved.";
}

void VornSetupScreen::command(const std::vector<std::string>& args) {
    std::string printed;
    {
        CaptureStandardOutput capture;
        if (args.size() >= 2 && args[1] == "--sound-setup") {
            services_.soundSetup(args);
        } else {
            services_.languageSetup(args);
        }
        std::cout.flush();
        printed = capture.text();
    }
    soundFacts = facts(printed);
}

void VornSetupScreen::failed(std::int32_t status, const VornRunRecord& record) {
    launch = false;
    probeSound();
    toPage(Page::Failure);
    // What the page said before the run is no news of it.
    message.clear();
    // A run ended by a signal says which, as its own last error line does.
    const std::string code = record.signal != 0
                                 ? vornStoppedOnSignalText(record.signal)
                                 : "Exit code " + std::to_string(status) + ": " + vornExitStatusMeaning(status);
    failureTitle = record.signal != 0 ? "The game crashed" : failureTitleOf(status);
    failureText = code + "\n";
    // The cause: a failing run says why last on its error stream, and the
    // error lines just before often say what failed beneath; as many of
    // them as the head has room for, oldest first, the last one always.
    std::size_t room = setup::kFailureHeadRows - setup::wrappedRows(code, setup::kFailureColumns).size();
    std::vector<std::string> cause;
    for (auto line = record.errorLines.rbegin(); line != record.errorLines.rend() && cause.size() < kCauseLines;
         ++line) {
        if (line->empty() || *line == code) continue;
        const std::size_t rows = setup::wrappedRows(*line, setup::kFailureColumns).size();
        if (!cause.empty() && rows > room) break;
        cause.insert(cause.begin(), *line);
        room -= std::min(rows, room);
    }
    if (cause.empty() && record.signal == 0) cause.push_back("The run wrote no message saying why.");
    for (const std::string& line : cause) failureText += line + "\n";
    // Its last lines, but those the head shows already.
    std::vector<std::string> tail = record.lines;
    cause.push_back(code);
    for (const std::string& line : cause) {
        const auto shown = std::find(tail.rbegin(), tail.rend(), line);
        if (shown != tail.rend()) tail.erase(std::next(shown).base());
    }
    failureLog.clear();
    if (!tail.empty()) {
        failureLog = "The run's last lines:\n";
        for (const std::string& line : tail) failureLog += line + "\n";
    }
    if (record.logKept && !record.logFile.empty()) {
        // The path's end names the file: its front gives way.
        const std::string label = "Its log: ";
        failureLog += label + shortened(vornPlayerFolderText(record.logFile), setup::kFailureColumns - label.size()) +
                      "\n";
    } else if (!record.logKept) {
        failureLog += "No log file was written for this run.\n";
    }
    refresh();
}

std::string VornSetupScreen::expand(const std::string& text) {
    // The folders the masking of the report replaced; a data folder that
    // cannot be found expands to nothing.
    std::string localAppData;
    try {
        localAppData = vornWindowsAppData(true).string();
    } catch (const std::exception&) {
    }
    const std::string profile = vornProfileFolder().string();
    std::string result = text;
    if (result.rfind("%LOCALAPPDATA%", 0) == 0) result = localAppData + result.substr(14);
    if (result.rfind("%USERPROFILE%", 0) == 0) result = profile + result.substr(13);
    return result;
}

}  // namespace kestrin
