// The rows of every setup page, built afresh from the screen's state; the
// paging of long pages into windows of seven rows with "Previous" and "More";
// and the two text helpers the pages share.
#include "front/setup_screen.h"

#include <stdexcept>

#include "front/setup_text.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// A long page shows seven of its own rows at a time. With "Previous" above and "More" below that
// makes nine, which is the row limit of the list pages.
constexpr std::uint64_t kWindow = 7;

using setup::beforeFirst;
using setup::continuationByte;
using setup::valueOf;

using setup::kFailureColumns;
using setup::kFailureHeadRows;
using setup::pageTextLines;
using setup::rowColumns;
using setup::rowWithEllipsis;
using setup::wrappedRows;

// 8 rows fit on Home, 9 on the list pages.
std::uint64_t rowLimit(VornSetupScreen::Page page) { return page == VornSetupScreen::Page::Home ? 8 : 9; }

// Every name not tested here, "volume" among them, gets the last label. A new option added to
// forEachCardOption therefore needs its own line here, or it would be shown as the volume setting.
const char* optionName(const std::string& option) {
    if (option == "digital-port") return "Speech card port";
    if (option == "music-port") return "Music card port";
    if (option == "irq") return "IRQ";
    if (option == "dma") return "DMA";
    return "Adjust Sound Blaster volumes";
}

// The card options of the chosen devices, speech first, in the order the
// Sound and Advanced pages look for them; each call gets the soundFacts key.
template <class Visit>
void forEachCardOption(const VornSetupScreen& screen, Visit visit) {
    // The key joins kind, chosen device and option: with "7" chosen for speech, the IRQ is looked
    // up as "speech.7.irq". Changing a choice therefore changes which options are visited.
    for (const char* kind : {"speech", "music"}) {
        for (const char* option : {"digital-port", "irq", "dma", "volume", "music-port"}) {
            const std::string key =
                std::string(kind) + "." + valueOf(screen.soundChoices, kind) + "." + option;
            if (!valueOf(screen.soundFacts, key).empty()) visit(key, std::string(option));
        }
    }
}

}  // namespace

// The row list is rebuilt from nothing, but cursor and firstRow carry over from the last call and
// are put right at the end. Rows with the id "noop" are shown but passed over when the cursor is
// placed.
void VornSetupScreen::refresh() {
    rows.clear();
    const auto add = [this](std::string label, std::string id) { rows.push_back(Row{std::move(label), std::move(id)}); };

    switch (page) {
    case Page::Home:
        // Play only where the report found a game that plays: never a copy
        // it calls damaged, gone or otherwise not usable.
        if (valueOf(diagnosticFacts, "game.status") == "usable") add("Play", "play");
        add("Change game folder", "browser");
        add("Sound setup", "sound");
        add("Language", "language");
        add("Picture and controller", "picture");
        add("Copy diagnostics", "copy");
        // Named, never chosen: the title offers the resume point, and Load
        // lists the saves of another copy.
        if (const std::string resume = valueOf(diagnosticFacts, "saves.resume.short"); !resume.empty()) {
            add(resume, "noop");
        }
        if (const std::string others = valueOf(diagnosticFacts, "saves.other-copies"); !others.empty()) {
            // The count is text, so the singular is picked by comparing with "1", not by number.
            add("Other copy: " + others + (others == "1" ? " save" : " saves"), "noop");
        }
        break;
    case Page::Browser: {
        // The two limits differ to make up for the prefixes: 12 + 36 and 6 + 42 both come to 48
        // bytes.
        add(replaceTyped ? "Path (all): " + shortened(typedPath, 36) : "Path: " + shortened(typedPath, 42), "path");
        add("Use this folder", "use");
        add("Parent", "parent");
        add("Locations and options", "locations");
        std::string error;
        for (const fs::path& folder : subfolders(browseFolder, showHidden, &error)) {
            // Only the label is shortened. The id carries the whole path, so two folders whose
            // labels look alike still lead to different places.
            add(shortened(folder.filename().string(), 46), "dir:" + folder.string());
        }
        // An earlier message is replaced only when listing the folders reports an error; otherwise
        // it stays.
        if (!error.empty()) message = error;
        break;
    }
    case Page::Locations:
        add("Home", "home");
        add(showHidden ? "Hide hidden folders" : "Show hidden folders", "hidden");
        add("Back", "browser-back");
        break;
    case Page::Sound: {
        // With no sound facts there are no devices to name, so the page offers neither the device
        // rows nor Save.
        if (soundFacts.empty()) {
            add("Reset to installed", "reset");
            add("Back", "back");
            break;
        }
        const auto deviceName = [this](const char* kind) {
            return beforeFirst(valueOf(soundFacts, std::string(kind) + "." + valueOf(soundChoices, kind) + ".caption"),
                               ";");
        };
        add("Music: " + shortened(deviceName("music"), 38), "music");
        add("Speech: " + shortened(deviceName("speech"), 37), "speech");
        bool cardOptions = false;
        forEachCardOption(*this, [&](const std::string&, const std::string&) { cardOptions = true; });
        // Without card settings a caption holds the row's place, so Save and
        // Cancel stay where a click by habit looks for them.
        add(cardOptions ? "Advanced hardware settings" : "No card settings for these devices",
            cardOptions ? "advanced" : "noop");
        add("Reset to installed", "reset");
        add("Save", "save-sound");
        add("Cancel", "back");
        break;
    }
    case Page::MusicDevices:
    case Page::SpeechDevices: {
        const bool music = page == Page::MusicDevices;
        const std::string kind = music ? "music" : "speech";
        const std::string recommended = music ? "3" : "10";
        std::vector<Row> playable, none, silent;
        for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}) {
            const std::string prefix = kind + "." + key;
            const std::string caption = valueOf(soundFacts, prefix + ".caption");
            // A caption is a name, optionally followed by "; " and a state. Without the separator
            // the whole caption is the name and the state is empty, which puts the device among
            // the playable ones unless it is "None".
            const std::size_t split = caption.find("; ");
            std::string name = split == std::string::npos ? caption : caption.substr(0, split);
            const std::string state = split == std::string::npos ? std::string() : caption.substr(split + 2);
            const std::string id = valueOf(soundFacts, prefix + ".id");
            // The mark goes on before shortening, and shortened cuts from the front, so the mark
            // survives on a long name. The recommendation goes by the device's id, while the row's
            // own id uses the key.
            if (id == recommended) {
                name += " (recommended)";
            } else if (music && id == "4") {
                // No emulator plays it here, whatever ROM files there are.
                name += " (silent)";
            }
            Row row{shortened(name, 47), std::string("device:") + key};
            if (name == "None") {
                none.push_back(std::move(row));
            } else if (state == "silent") {
                silent.push_back(std::move(row));
            } else {
                playable.push_back(std::move(row));
            }
        }
        rows = playable;
        rows.insert(rows.end(), none.begin(), none.end());
        if (!silent.empty()) {
            // The header opens every window that starts among the silent rows.
            add("-- No sound in Kestrin yet --", "noop");
            for (Row& row : silent) {
                // A row count divisible by seven means the next row opens a window. With five rows
                // before the first header, that header is row 5, one silent device is row 6, and
                // the header is repeated as row 7.
                if (rows.size() % kWindow == 0) add("-- No sound in Kestrin yet --", "noop");
                rows.push_back(std::move(row));
            }
        }
        add("Back", "back-sound");
        break;
    }
    case Page::Advanced:
        add("Original card settings; output quality unchanged", "noop");
        forEachCardOption(*this, [&](const std::string& key, const std::string& option) {
            // The value is looked up by the option alone, whereas the row's id holds the full key.
            // If the speech and music devices both offer "irq", both rows show the same value.
            std::string value = valueOf(soundChoices, option);
            if (option == "volume") {
                if (value == "1") {
                    value = "Yes";
                } else if (value == "0") {
                    value = "No";
                }
            }
            add(std::string(optionName(option)) + ": " + value, "field:" + key);
        });
        add("Back", "back-sound");
        break;
    case Page::Language:
        add(std::string("Game language: ") + (russian ? "Russian" : "English"), "toggle-language");
        add("Translation: " + (translationFolder.empty() ? std::string("none chosen")
                                                          : shortened(translationFolder.string(), 35)),
            "translation");
        add("Save", "save-language");
        add("Cancel", "back");
        break;
    case Page::Picture:
        add(std::string("Picture filter: ") + pictureFilterLabel(pictureFilter), "picture-filter");
        add(pictureAspect == PictureAspect::Square ? "Picture shape: square pixels" : "Picture shape: 4:3",
            "picture-shape");
        add(controller ? "Game controller: on" : "Game controller: off", "controller");
        add("Save", "save-picture");
        add("Cancel", "back");
        break;
    case Page::Failure: {
        // The exit code and the cause come first and whole, so that the
        // window the page opens on, the one holding Back, holds them too;
        // the run's last lines follow, each cut at its end.
        std::vector<std::string> head;
        for (const std::string& line : pageTextLines(failureText)) {
            for (std::string& row : wrappedRows(line, kFailureColumns)) head.push_back(std::move(row));
        }
        // Rows past the limit are dropped, and the last one kept gets an ellipsis to show that
        // text is missing.
        if (head.size() > kFailureHeadRows) {
            head.resize(kFailureHeadRows);
            head.back() = rowWithEllipsis(head.back(), kFailureColumns);
        }
        for (std::string& line : head) add(std::move(line), "noop");
        // This is the page's only row that can be chosen, so the cursor lands here. On a paged
        // list it shares the first window with the head only while the head has at most six rows;
        // after seven, it would be row 7 and open the second window.
        add("Back", "back");
        for (const std::string& line : pageTextLines(failureLog)) {
            add(rowColumns(line) > kFailureColumns ? rowWithEllipsis(line, kFailureColumns) : line, "noop");
        }
        break;
    }
    }

    if (rows.empty()) {
        cursor = 0;
        firstRow = 0;
        return;
    }
    // These two values stand for the paging rows and are not indices into rows, so they must be
    // caught before the cursor is used as one. firstRow stays as it was too.
    if (cursor == moreRow || cursor == previousRow) return;
    // The size test comes first, since a page may now have fewer rows than the cursor's old
    // position. The cursor then goes to the first row that can be chosen, counted from the top of
    // the page.
    if (cursor >= rows.size() || rows[cursor].id == "noop") {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].id != "noop") {
                cursor = i;
                break;
            }
        }
    }
    // Integer division rounds down to the window's start: cursor 9 gives 9 / 7 * 7 = 7. A page
    // within its limit starts at 0.
    firstRow = rows.size() > rowLimit(page) ? cursor / kWindow * kWindow : 0;
}

// Paging starts only above the limit: nine rows on a list page all show without "More". With 20
// rows and firstRow 7, the entries are previousRow, 7 to 13, and moreRow.
std::vector<std::uint64_t> VornSetupScreen::visibleIndices() const {
    const std::uint64_t n = rows.size();
    const std::uint64_t limit = rowLimit(page);
    const std::uint64_t window = n > limit ? kWindow : limit;
    std::vector<std::uint64_t> entries;
    if (firstRow > 0) entries.push_back(previousRow);
    for (std::uint64_t i = firstRow; i < firstRow + window && i < n; ++i) entries.push_back(i);
    if (firstRow + window < n) entries.push_back(moreRow);
    return entries;
}

// The paging values are tested first because they have no row in the list. Any other entry out of
// range makes at() throw.
VornSetupScreen::Row VornSetupScreen::rowAt(std::uint64_t entry) const {
    if (entry == previousRow) return Row{"Previous", "previous"};
    if (entry == moreRow) return Row{"More", "more"};
    return rows.at(entry);
}

std::vector<VornSetupScreen::Row> VornSetupScreen::displayRows() const {
    std::vector<Row> shown;
    for (std::uint64_t entry : visibleIndices()) shown.push_back(rowAt(entry));
    return shown;
}

// The end of the text is kept, as it tells paths apart best. The limit counts bytes, not
// characters, and text that already fits returns before the limit itself is checked.
std::string VornSetupScreen::shortened(std::string text, std::uint64_t limit) {
    if (text.size() <= limit) return text;
    // Three dots fill a limit of 3 by themselves; below that nothing fits.
    if (limit < 3) throw std::out_of_range("shortened: limit below 3");
    // For 50 bytes and a limit of 42, p is 11, so 39 bytes follow the three dots. Moving past
    // continuation bytes keeps the cut from splitting a UTF-8 character, and can leave the result
    // a little under the limit.
    std::size_t p = text.size() - limit + 3;
    while (p < text.size() && continuationByte(text[p])) ++p;
    return "..." + text.substr(p);
}

// Reads "key: value" lines into a map. A line without ": " is skipped, and a repeated key keeps
// its last value.
std::map<std::string, std::string> VornSetupScreen::facts(const std::string& text) {
    std::map<std::string, std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, stop - start);
        // Only the first ": " splits the line, so "a: b: c" gives key "a" and value "b: c".
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) found[line.substr(0, colon)] = line.substr(colon + 2);
        // After a last line with no newline, this lands one past the text's size, which ends the
        // loop.
        start = stop + 1;
    }
    return found;
}

}  // namespace kestrin
