// The setup screen object: construction with folder discovery, the run loop
// over the platform's frame loop, the input description of each page and the
// translation of input actions into cursor moves, path editing, row
// activation and going back.
#include "front/setup_screen.h"

#include <stdexcept>
#include <utility>
#include <variant>

#include "app/diagnostics.h"
#include "app/language_setup.h"
#include "app/sound_setup.h"
#include "front/setup_text.h"
#include "host/file_lock.h"
#include "host/player_paths.h"
#include "input/input_keys.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_clipboard.h"
#include "platform/sdl_window.h"
#include "platform/window_placement.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kControlA = 1;
constexpr std::uint32_t kControlV = 22;
constexpr std::uint32_t kFirstHit = 1000;

constexpr const char* kNoLocksHere = "No file locks: a second copy cannot be kept out.";

// Drops the last UTF-8 character: the last byte that does not continue a
// sequence and everything after it.
void eraseLastCharacter(std::string& text) {
    std::size_t end = text.size();
    while (end > 0) {
        --end;
        if (!setup::continuationByte(text[end])) break;
    }
    text.erase(end);
}

// What the path field refuses: line breaks, tabs and the other control
// characters (C0, DEL and, as UTF-8, C1). No folder a player means holds
// them, and a path pasted from a terminal brings its line break along.
constexpr const char* kRefusedInPath = "The path takes no line breaks or other control characters.";

std::string withoutControls(const std::string& text, bool& refused) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            refused = true;
            if (c1) ++i;
            continue;
        }
        kept += text[i];
    }
    return kept;
}

}  // namespace

VornSetupScreen::Services VornSetupScreen::Services::real() {
    Services services;
    services.diagnostics = [](const fs::path& folder) { return vornDiagnostics(folder, std::nullopt, fs::path()); };
    services.soundSetup = vornSoundSetupCommand;
    services.languageSetup = vornLanguageSetupCommand;
    services.pasteText = sdlClipboardText;
    services.copyText = sdlSetClipboardText;
    services.locksGranted = [] {
        try {
            const fs::path folder = vornPlayerDirectory();
            std::error_code error;
            // A folder not made yet is made by the run, which says what it finds.
            return !fs::is_directory(folder, error) || vornLocksGranted(folder);
        } catch (const std::exception&) {
            return true;
        }
    };
    services.soundDevice = [] {
        // Opened for a moment as the game opens it: where this finds none
        // (no card), the game plays in silence.
        SdlAudioDevice probe([](short*, std::size_t, int) {}, true);
        return probe.active();
    };
    return services;
}

VornSetupScreen::VornSetupScreen() : VornSetupScreen(Services::real()) {}

VornSetupScreen::VornSetupScreen(Services services) : services_(std::move(services)) {
    probeSound();
    const fs::path home = vornEnvironment("HOME");
    const std::vector<fs::path> roots = installRoots(home);
    const fs::path remembered = vornPlayerDirectory() / "game-folder.txt";
    const auto& diagnostics = services_.diagnostics;
    std::string damaged;
    if (std::optional<fs::path> found =
            discover(remembered, roots, [&diagnostics, &damaged](const fs::path& candidate) {
                return resolve(candidate, diagnostics, &damaged);
            })) {
        gameFolder = std::move(*found);
    }
    if (!gameFolder.empty()) {
        try {
            saveFolder(gameFolder);
        } catch (const std::exception& e) {
            message = e.what();
        }
        report();
        refresh();
    } else {
        browser(vornEnvironment("HOME"), false);
        // No usable copy: a damaged one met on the way is named, with why;
        // else the folder remembered from before, gone or not usable now;
        // else that none was found.
        if (!damaged.empty()) {
            message = damaged;
        } else if (const std::optional<fs::path> before = rememberedFolder(remembered)) {
            std::error_code error;
            const bool there = fs::symlink_status(*before, error).type() != fs::file_type::not_found;
            message = std::string(there ? "The remembered game folder is not usable: " : "The remembered game folder is gone: ") +
                      before->string();
        } else {
            message = "No World of Vorn game found: choose its folder.";
        }
    }
    // Where the player's files lie, a file system that grants no locks keeps
    // no second copy out; the player hears it here once, the log at each run.
    if (message.empty() && !locksGranted()) message = kNoLocksHere;
}

std::optional<fs::path> VornSetupScreen::run() { return run(windowPlacementFile()); }

std::optional<fs::path> VornSetupScreen::run(std::optional<fs::path> placementFile) {
    launch = false;
    quit = false;
    SdlWindow::rememberPlacement(std::move(placementFile));
    // Home shows the folder as it is now: moved, changed or given more
    // saves since the page was last made.
    if (page == Page::Home) {
        if (!gameFolder.empty()) report();
        refresh();
    }

    SdlWindow::FrameUpdateHandler handler;
    handler.action = [this](const InputAction& action) -> std::optional<IndexedFrame> {
        // F11 is the frame loop's own key: what it chose counts before the
        // key that follows it (Save, say) is acted on.
        followWindowFilter();
        std::string clipboard;
        const auto* key = std::get_if<DialogKeyAction>(&action);
        if (key && key->key == kControlV && services_.pasteText) {
            if (std::optional<std::string> text = services_.pasteText()) clipboard = std::move(*text);
        }
        dispatch(action, clipboard);
        return frame();
    };
    handler.finished = [this] { return launch || quit; };
    handler.inputContext = [this](const SdlWindow::Frame&) { return inputContext(); };
    handler.captionPlace = [this](int width, int height) { return captionPlace(width, height); };

    // Between keys the page shows a filter F11 chose at once.
    const auto idle = [this]() -> std::optional<IndexedFrame> {
        if (!followWindowFilter()) return std::nullopt;
        return frame();
    };

    const IndexedFrame initial = frame();
    const bool shown = SdlWindow{}.showInteractive(initial, "Kestrin setup", handler, [] { return true; }, idle);
    // A failing frame loop must not look like the player leaving: the
    // program would end with status 0.
    if (!shown) throw std::runtime_error("Setup presentation failed");
    if (launch) return gameFolder;
    return std::nullopt;
}

bool VornSetupScreen::locksGranted() const { return !services_.locksGranted || services_.locksGranted(); }

bool VornSetupScreen::pathRowSelected() const {
    return page == Page::Browser && !rows.empty() && cursor < rows.size() && rows[cursor].id == "path";
}

DialogInput VornSetupScreen::input() const {
    DialogInput description;
    description.keys = {kControlA,         InputKey::Tab,   InputKey::Backspace, kControlV,     InputKey::Enter,
                        InputKey::Escape, InputKey::Up,    InputKey::Down,      InputKey::Left, InputKey::Right};
    if (pathRowSelected()) {
        description.acceptsText = true;
        description.noControllerText = true;
    } else {
        description.keys.push_back(InputKey::Space);
    }
    const std::vector<std::uint64_t> entries = visibleIndices();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (rowAt(entries[i]).id == "noop") continue;
        DialogHit hit;
        const std::int32_t n = static_cast<std::int32_t>(i);
        if (page == Page::Home) {
            hit.x1 = 164;
            hit.y1 = 43 + 19 * n;
            hit.x2 = 310;
            hit.y2 = hit.y1 + 17;
        } else {
            hit.x1 = 8;
            hit.y1 = 41 + 15 * n;
            hit.x2 = 312;
            hit.y2 = hit.y1 + 14;
        }
        hit.key = kFirstHit + static_cast<std::uint32_t>(i);
        description.hits.push_back(hit);
    }
    return description;
}

InputContext VornSetupScreen::inputContext() const {
    InputContext context;
    context.generation = inputGeneration;
    context.acceptsInput = true;
    context.dialog = std::make_shared<const DialogInput>(input());
    return context;
}

fs::path VornSetupScreen::typedFolder() const {
    if (typedPath.empty()) return browseFolder;
    fs::path base;
    std::string rest = typedPath;
    if (typedPath == "~" || typedPath.starts_with("~/")) {
        base = vornEnvironment("HOME");
        rest = typedPath.substr(typedPath.size() < 2 ? 1 : 2);
    } else if (fs::path(typedPath).is_relative()) {
        base = browseFolder;
    }
    if (base.empty()) return fs::path(typedPath);
    fs::path folder = (base / rest).lexically_normal();
    if (folder.filename().empty() && folder != folder.root_path()) folder = folder.parent_path();
    return folder;
}

// Typed or pasted text goes into the path; what the field refuses is left
// out and said. Text refused whole changes nothing else.
void VornSetupScreen::takeTyped(std::string text) {
    bool refused = false;
    text = withoutControls(text, refused);
    if (refused) message = kRefusedInPath;
    if (refused && text.empty()) return;
    if (replaceTyped) {
        typedPath.clear();
        replaceTyped = false;
    }
    typedPath += text;
    refresh();
}

void VornSetupScreen::dispatch(const InputAction& action, const std::string& clipboardText) {
    if (const auto* text = std::get_if<TextInputAction>(&action)) {
        if (!pathRowSelected()) return;
        takeTyped(text->text);
        return;
    }
    const auto* key = std::get_if<DialogKeyAction>(&action);
    if (key == nullptr) return;
    const std::uint32_t code = key->key;

    // Editing keys change only the typed path, not the shown state's identity.
    if (code == kControlA || code == InputKey::Backspace || code == kControlV) {
        if (!pathRowSelected()) return;
        if (code == kControlA) {
            replaceTyped = true;
        } else if (code == InputKey::Backspace) {
            if (replaceTyped) {
                typedPath.clear();
            } else {
                eraseLastCharacter(typedPath);
            }
            replaceTyped = false;
        } else {
            // An empty clipboard still takes the selected text away.
            takeTyped(clipboardText);
            return;
        }
        refresh();
        return;
    }

    // A click on the path row while it takes typing keeps it open as it is:
    // the letters typed around the click are the row's.
    if (pathRowSelected() && code >= kFirstHit && code <= kFirstHit + 8) {
        const std::vector<std::uint64_t> entries = visibleIndices();
        const std::size_t i = code - kFirstHit;
        if (i < entries.size() && entries[i] == cursor) return;
    }

    ++inputGeneration;
    switch (code) {
    case InputKey::Tab:
    case InputKey::Down:
    case InputKey::Right:
        move(+1);
        return;
    case InputKey::Up:
    case InputKey::Left:
        move(-1);
        return;
    case InputKey::Enter:
    case InputKey::Space:
        if (!rows.empty()) activate(rowAt(cursor).id);
        return;
    case InputKey::Escape:
        switch (page) {
        case Page::Home:
            quit = true;
            return;
        case Page::Browser:
            if (pickingTranslation) {
                toPage(Page::Language);
                refresh();
            } else if (gameFolder.empty()) {
                quit = true;
            } else {
                activate("back");
            }
            return;
        case Page::Locations:
            activate("browser-back");
            return;
        case Page::MusicDevices:
        case Page::SpeechDevices:
        case Page::Advanced:
            activate("back-sound");
            return;
        case Page::Sound:
        case Page::Language:
        case Page::Failure:
        case Page::Picture:
            activate("back");
            return;
        }
        return;
    default:
        break;
    }
    if (code >= kFirstHit && code <= kFirstHit + 8) {
        const std::vector<std::uint64_t> entries = visibleIndices();
        const std::size_t i = code - kFirstHit;
        if (i >= entries.size()) return;
        const Row row = rowAt(entries[i]);
        if (row.id == "noop") return;
        cursor = entries[i];
        activate(row.id);
    }
}

void VornSetupScreen::move(std::int32_t step) {
    std::vector<std::uint64_t> entries;
    for (std::uint64_t entry : visibleIndices()) {
        if (rowAt(entry).id != "noop") entries.push_back(entry);
    }
    if (entries.empty()) return;
    const std::int64_t n = static_cast<std::int64_t>(entries.size());
    std::int64_t p = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (entries[static_cast<std::size_t>(i)] == cursor) {
            p = i;
            break;
        }
    }
    // Euclidean modulo: a step of -1 from the first entry gives the last.
    const std::int64_t next = ((n + step + p) % n + n) % n;
    cursor = entries[static_cast<std::size_t>(next)];
    refresh();
}

}  // namespace kestrin
