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
#include "host/player_paths.h"
#include "input/input_keys.h"
#include "platform/sdl_clipboard.h"
#include "platform/sdl_window.h"
#include "platform/window_placement.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kControlA = 1;
constexpr std::uint32_t kControlV = 22;
constexpr std::uint32_t kFirstHit = 1000;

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

}  // namespace

VornSetupScreen::Services VornSetupScreen::Services::real() {
    Services services;
    services.diagnostics = [](const fs::path& folder) { return vornDiagnostics(folder, std::nullopt, fs::path()); };
    services.soundSetup = vornSoundSetupCommand;
    services.languageSetup = vornLanguageSetupCommand;
    services.pasteText = sdlClipboardText;
    services.copyText = sdlSetClipboardText;
    return services;
}

VornSetupScreen::VornSetupScreen() : VornSetupScreen(Services::real()) {}

VornSetupScreen::VornSetupScreen(Services services) : services_(std::move(services)) {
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
        // No usable copy: a damaged one met on the way is named, with why.
        if (!damaged.empty()) message = damaged;
    }
}

std::optional<fs::path> VornSetupScreen::run() { return run(windowPlacementFile()); }

std::optional<fs::path> VornSetupScreen::run(std::optional<fs::path> placementFile) {
    launch = false;
    quit = false;
    SdlWindow::rememberPlacement(std::move(placementFile));
    if (page == Page::Home) refresh();

    SdlWindow::FrameUpdateHandler handler;
    handler.action = [this](const InputAction& action) -> std::optional<IndexedFrame> {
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

    const IndexedFrame initial = frame();
    const bool shown = SdlWindow{}.showInteractive(initial, "Kestrin setup", handler, [] { return true; });
    // A failing frame loop must not look like the player leaving: the
    // program would end with status 0.
    if (!shown) throw std::runtime_error("Setup presentation failed");
    if (launch) return gameFolder;
    return std::nullopt;
}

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

void VornSetupScreen::dispatch(const InputAction& action, const std::string& clipboardText) {
    if (const auto* text = std::get_if<TextInputAction>(&action)) {
        if (!pathRowSelected()) return;
        if (replaceTyped) {
            typedPath.clear();
            replaceTyped = false;
        }
        typedPath += text->text;
        refresh();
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
            if (replaceTyped) {
                typedPath.clear();
                replaceTyped = false;
            }
            typedPath += clipboardText;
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
                page = Page::Language;
                cursor = 0;
                firstRow = 0;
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
