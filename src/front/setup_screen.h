// The launcher setup screen: the window shown when the program starts without
// arguments. It finds or lets the player browse to the game folder, shows what
// the installation report says of it, sets sound and language through the
// program's own console commands run in process, sets the picture filter,
// the picture shape and the game controller in the window settings, copies
// the report, and after a failed run shows what happened, the exit code, the
// cause and the run's last lines. The entry's
// launcher loop owns one screen and runs each chosen folder as a player launch.
//
// The operations are spread over the setup_*.cpp files: the run loop and input
// (setup_screen.cpp), rows and pages (setup_rows.cpp), drawing
// (setup_frame.cpp, with the Latin stand-in for letters the fonts lack in
// setup_latin.cpp), folders (setup_folders.cpp), facts and sound hints
// (setup_sound.cpp) and row actions (setup_actions.cpp). Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "graphics/indexed_frame.h"
#include "host/player_log.h"
#include "input/dialog_input.h"
#include "input/input_action.h"
#include "input/input_context.h"
#include "platform/window_placement.h"

namespace kestrin {

class VornSetupScreen {
public:
    enum class Page : std::int32_t {
        Home = 0,
        Browser = 1,
        Locations = 2,
        Sound = 3,
        MusicDevices = 4,
        SpeechDevices = 5,
        Advanced = 6,
        Language = 7,
        Failure = 8,
        Picture = 9,
    };

    // One line of a page; id "noop" is a caption that is never selected.
    struct Row {
        std::string label;
        std::string id;
        bool operator==(const Row&) const = default;
    };

    // Pseudo row indices of the paging entries "More" and "Previous".
    static constexpr std::uint64_t moreRow = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t previousRow = moreRow - 1;

    using Resolver = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    // What the screen calls outside itself. real() gives the program's own
    // report, console commands and SDL's clipboard; tests replace single ones.
    struct Services {
        // The installation report of a game folder.
        std::function<std::string(const std::filesystem::path&)> diagnostics;
        // The --sound-setup and --language-setup commands; they print to std::cout.
        std::function<int(const std::vector<std::string>&)> soundSetup;
        std::function<int(const std::vector<std::string>&)> languageSetup;
        // The clipboard's text; none when there is none.
        std::function<std::optional<std::string>()> pasteText;
        // Puts text on the clipboard: none on success, else the error text.
        std::function<std::optional<std::string>(const std::string&)> copyText;
        // Whether the system has a sound device the game can open; empty
        // counts as yes.
        std::function<bool()> soundDevice;
        // Whether the file system of the player's files grants locks, which
        // keep a second copy from playing; empty counts as yes.
        std::function<bool()> locksGranted;

        static Services real();
    };

    // Discovers the game folder (remembered, then under the install roots)
    // and opens on Home, or on the Browser page at HOME when none is usable,
    // saying why: a copy it met was damaged, the remembered folder is gone
    // or not usable, or no game was found at all.
    VornSetupScreen();
    explicit VornSetupScreen(Services services);

    // Shows the window until Play (the game folder) or leaving (nothing).
    // Throws "Setup presentation failed" when the frame loop fails.
    std::optional<std::filesystem::path> run();
    std::optional<std::filesystem::path> run(std::optional<std::filesystem::path> placementFile);

    // The input description of the current page and the context built on it.
    DialogInput input() const;
    InputContext inputContext() const;
    // Applies one input action; clipboardText is what Ctrl+V pastes.
    void dispatch(const InputAction& action, const std::string& clipboardText);
    // Moves the cursor over the selectable visible entries, wrapping around.
    void move(std::int32_t step);
    // The folder a typed path names: "~" and "~/..." start at HOME, a
    // relative path at the folder shown, and an empty one is that folder.
    std::filesystem::path typedFolder() const;
    // On the Picture and controller page, the filter F11 chose in the
    // window since the page last looked becomes the page's choice, so its
    // row shows the filter as it is and Save keeps it. True when the page
    // changed. The run loop asks before every action and when idle.
    bool followWindowFilter();

    // Rows and pages.
    void refresh();
    std::vector<std::uint64_t> visibleIndices() const;
    Row rowAt(std::uint64_t entry) const;
    std::vector<Row> displayRows() const;

    IndexedFrame frame() const;

    // One line of the message line as drawn, centred, with the top of its
    // glyph cells at y.
    struct MessageLine {
        std::string text;
        int y = 0;
        bool operator==(const MessageLine&) const = default;
    };
    // The message as drawn (a letter the fonts lack in its Latin stand-in),
    // wrapped at spaces into lines that fit the frame's width,
    // each drawn whole where it fits: one line at y 179, between the page's
    // panel and the frame; on Home two there, at y 175 and 184; on a list
    // page more lines inside the panel below its rows, upward from y 164,
    // with the last one at y 179 only when the panel has no room for all.
    // When it needs more lines than that, the text after its last ": " (a
    // path, mostly) gives up its front to "..." so the cause before it shows
    // whole; where even that cause is too long, the text after an earlier
    // ": " does.
    std::vector<MessageLine> messageLines() const;
    // Where a caption of this size that the frame loop shows over the
    // picture (F11's filter) fits the page: centred in the band between the
    // panel and the frame, or where the band holds the message, below the
    // page's rows, hints and message in the list panel, or on Home below
    // its buttons; over the message only where nothing else is free. Never
    // over the title plate, a border or the frame.
    FramePoint captionPlace(int width, int height) const;

    // Facts and sound.
    void report();
    void showSound();
    void soundHint(const std::string& kind);

    // Folders.
    static std::vector<std::filesystem::path> installRoots(const std::filesystem::path& home);
    static std::optional<std::filesystem::path> discover(const std::filesystem::path& rememberedFile,
                                                         const std::vector<std::filesystem::path>& roots,
                                                         const Resolver& resolver);
    // A candidate leads to a game folder when its report says "usable"; a
    // folder named WORLD (any case) stands for its parent. When the report
    // calls the copy damaged and `damaged` is empty, it receives the message
    // that says so and why.
    static std::optional<std::filesystem::path> resolve(const std::filesystem::path& candidate);
    static std::optional<std::filesystem::path> resolve(
        const std::filesystem::path& candidate,
        const std::function<std::string(const std::filesystem::path&)>& diagnostics, std::string* damaged = nullptr);
    // The folder "game-folder.txt" names, as discover reads it first; none
    // when the file names none.
    static std::optional<std::filesystem::path> rememberedFolder(const std::filesystem::path& rememberedFile);
    // Subfolders sorted by name bytes; a listing failure only sets errorText.
    static std::vector<std::filesystem::path> subfolders(const std::filesystem::path& folder, bool showHidden,
                                                         std::string* errorText);
    void browser(const std::filesystem::path& start, bool forTranslation);
    // Writes "game-folder.txt" in the player directory whole, or throws.
    static void saveFolder(const std::filesystem::path& folder);

    // Row actions, the in-process console commands and the failure page.
    // failed() shows a run that ended with `status`: a title saying what
    // happened, the exit code with its meaning and the cause (the last line
    // the run wrote to its error stream), whole, then the run's last lines.
    void activate(std::string id);
    void command(const std::vector<std::string>& args);
    void failed(std::int32_t status, const VornRunRecord& record);

    // Text helpers shared by the pages. shortened keeps the end of a text
    // within `limit` bytes behind "..."; facts reads "key: value" lines;
    // expand turns a leading %LOCALAPPDATA% or %USERPROFILE% into the folder.
    static std::string shortened(std::string text, std::uint64_t limit);
    static std::map<std::string, std::string> facts(const std::string& text);
    static std::string expand(const std::string& text);

    // State, read and set by the operations above (and by tests).
    std::map<std::string, std::string> diagnosticFacts;
    std::map<std::string, std::string> soundFacts;
    std::map<std::string, std::string> soundChoices;
    std::vector<Row> rows;
    std::filesystem::path gameFolder;
    std::filesystem::path browseFolder;
    std::filesystem::path translationFolder;
    std::string typedPath;
    std::string message;
    std::string diagnosticsText;
    // The Failure page: its title, the head shown whole (the exit code with
    // its meaning, then the cause) and the lines after Back, each cut at its
    // end; lines separated by "\n".
    std::string failureTitle;
    std::string failureText;
    std::string failureLog;
    Page page = Page::Home;
    std::uint64_t cursor = 0;
    std::uint64_t firstRow = 0;
    std::uint64_t inputGeneration = 1;
    bool showHidden = false;
    bool pickingTranslation = false;
    bool russian = false;
    bool replaceTyped = false;
    bool launch = false;
    bool quit = false;
    // The Picture page's choices, saved into the window settings.
    PictureFilter pictureFilter = PictureFilter::Off;
    PictureAspect pictureAspect = PictureAspect::FourByThree;
    bool controller = false;
    // Whether a sound device opened when the screen started or the last run
    // returned.
    bool soundDevice = true;

private:
    bool pathRowSelected() const;
    void probeSound();
    bool locksGranted() const;
    void toHome();
    void toPage(Page target);
    void moveWindow(bool forward);
    void useFolder();
    void chooseDevice(const std::string& key);
    void cycleOption(const std::string& field);
    void saveSound();
    void saveLanguage();
    void showPicture();
    void savePicture();
    void cancelPicture();
    void takeTyped(std::string text);

    Services services_;
    // The window's filter when the Picture page opened, which Cancel puts
    // back, and as the page last saw it.
    PictureFilter filterOnOpen_ = PictureFilter::Off;
    PictureFilter filterSeen_ = PictureFilter::Off;
};

}  // namespace kestrin
