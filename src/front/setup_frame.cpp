// Draws the setup screen into a fresh 320 by 200 indexed frame with its own
// 25-colour palette: the brick wall and gilded frame, the title plate, the
// facts panel and buttons of Home or the list of every other page, and the
// message line. Nothing is cached; each call redraws every pixel.
#include "front/setup_screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

#include "app/version.h"
#include "front/setup_latin.h"
#include "front/setup_text.h"
#include "graphics/fonts/system_fonts.h"
#include "graphics/pixelformat.h"
#include "graphics/surface.h"
#include "host/player_paths.h"

namespace kestrin {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
// Text stops before a character would pass this column.
constexpr int kTextEnd = 316;

constexpr std::array<std::uint8_t, 75> setupPalette = {
    30,  26,  21,  35,  30,  24,  25,  21,  17,  41,  35,  28,  15,  13,  11,   // 0-4 bricks, joints
    44,  38,  30,  12,  10,  8,   242, 210, 122, 216, 170, 72,  168, 122, 40,  // 5-9 highlight, rings
    106, 74,  24,  58,  44,  26,  240, 208, 112, 168, 148, 112, 236, 228, 208, // 10-14 plate, labels, values
    22,  18,  14,  10,  8,   7,   74,  64,  54,  58,  51,  43,  98,  88,  72,  // 15-19 panel, buttons
    26,  22,  18,  90,  67,  32,  255, 240, 176, 255, 200, 94,  122, 106, 78,  // 20-24 selection, warnings
};

using Codes = std::vector<std::uint32_t>;

// The glyph code at byte `i` of `text` and the byte after it; codes past the
// fonts' last glyph draw as glyph 0 (setup::drawable leaves none of them).
std::pair<std::uint32_t, std::size_t> codeAt(const std::string& text, std::size_t i) {
    const setup::Decoded decoded = setup::decodeAt(text, i);
    const std::uint32_t code = decoded.sequence && decoded.value >= setup::kFirstMissingGlyph ? 0 : decoded.value;
    return {code, decoded.next};
}

Codes codePoints(const std::string& text) {
    Codes codes;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto [code, next] = codeAt(text, i);
        codes.push_back(code);
        i = next;
    }
    return codes;
}

int textWidth(const Graphics::Font& font, const std::string& text) {
    int width = 0;
    for (std::uint32_t code : codePoints(text)) width += font.getCharWidth(code);
    return width;
}

// Keeps the end of a text that is too wide behind "...".
std::string fitText(const Graphics::Font& font, const std::string& text, int maximum) {
    // widthFrom[p]: the width of the text from byte p on, read from there.
    // Found from the end in one pass, so that a text of any length (a path
    // pasted whole) is fitted in time proportional to its length.
    std::vector<int> widthFrom(text.size() + 1, 0);
    for (std::size_t p = text.size(); p-- > 0;) {
        const auto [code, next] = codeAt(text, p);
        widthFrom[p] = font.getCharWidth(code) + widthFrom[next];
    }
    if (widthFrom[0] <= maximum) return text;
    const int dots = textWidth(font, "...");
    // The first character is dropped until the rest fits behind "...": its
    // first byte and the continuation bytes after it.
    std::size_t start = 0;
    while (start < text.size()) {
        if (dots + widthFrom[start] <= maximum) return "..." + text.substr(start);
        ++start;
        while (start < text.size() && setup::continuationByte(text[start])) ++start;
    }
    return "...";
}

// The message: lines at most as wide as a centred text, 9 pixels apart. A
// fixed-font glyph covers the rows 1 to 10 of its line. The band between a
// page's panel and the frame's inner ring (y 195) holds one line, at y 179;
// Home's facts panel ends higher (y 173), leaving the band two lines. A
// list page puts more lines inside its panel, whose surface ends at y 175,
// below its last row: the lowest there at y 164.
constexpr int kMessageWidth = 300;
constexpr int kMessagePitch = 9;
constexpr int kBandLine = 179;
constexpr int kHomeBandLines[] = {175, 184};
constexpr int kPanelLowestLine = 164;
constexpr int kFactsPanelBottom = 173;
constexpr int kGlyphBottom = 10;

// What a caption over the picture must leave alone: the frame's rings and
// corner ornaments (to x 8 and from x 311, to y 194), the list panel (its
// surface to y 175, its border to y 177) and Home's button column.
constexpr int kFreeLeft = 9;
constexpr int kFreeRight = 310;
constexpr int kFreeBottom = 194;
constexpr int kListSurfaceBottom = 175;
constexpr int kListPanelBottom = 177;
constexpr int kButtonTop = 44;
constexpr int kButtonPitch = 19;
constexpr int kButtonLeft = 163;
constexpr int kButtonRight = 310;

// A list page: its rows from y 42, 15 apart, each reaching 12 below its top
// (the selection bar); the header's panel ends at y 41. Hint lines of the
// fixed font are 11 high.
constexpr int kListTop = 42;
constexpr int kListPitch = 15;
constexpr int kListRowHeight = 12;
constexpr int kListHeaderBottom = 41;
constexpr int kFixedLineHeight = 11;

struct Hint {
    int y;
    const char* text;
};

// The lines a page shows below its rows.
std::vector<Hint> hintsOf(VornSetupScreen::Page page) {
    using Page = VornSetupScreen::Page;
    if (page == Page::Language) {
        return {{113, "Russian uses the translation folder chosen above."}, {126, "Recorded speech stays English."}};
    }
    if (page == Page::Picture) {
        return {{128, "F11 also steps the filter in every window."},
                {141, "Shape and controller apply at the next Play."}};
    }
    return {};
}

// The longest start of `word` (at least one character) that fits `width`,
// in bytes; it ends after a '/' in its second half when there is one, so a
// path breaks between its folders.
std::size_t fittingStart(const Graphics::Font& font, const std::string& word, int width) {
    std::size_t end = 0;
    int used = 0;
    while (end < word.size()) {
        std::size_t next = end + 1;
        while (next < word.size() && setup::continuationByte(word[next])) ++next;
        used += textWidth(font, word.substr(end, next - end));
        if (end > 0 && used > width) break;
        end = next;
    }
    const std::size_t slash = word.rfind('/', end - 1);
    return slash != std::string::npos && slash + 1 >= end / 2 ? slash + 1 : end;
}

// Whether the text is at most `width` wide; stops measuring once it is not,
// so a path of thousands of characters costs a line's worth.
bool fitsWidth(const Graphics::Font& font, const std::string& text, int width) {
    int used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i + 1;
        while (next < text.size() && setup::continuationByte(text[next])) ++next;
        used += textWidth(font, text.substr(i, next - i));
        if (used > width) return false;
        i = next;
    }
    return true;
}

// Greedy word wrap at spaces; a word wider than a line is cut. Stops once
// it has more than `most` lines: the caller only needs to know that.
std::vector<std::string> wrapped(const Graphics::Font& font, const std::string& text, int width,
                                 std::size_t most = std::string::npos) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at <= text.size() && lines.size() <= most) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        std::string joined = line.empty() ? word : line + " " + word;
        if (fitsWidth(font, joined, width)) {
            line = std::move(joined);
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        while (!fitsWidth(font, word, width) && lines.size() <= most) {
            const std::size_t cut = fittingStart(font, word, width);
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = std::move(word);
    }
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    return lines;
}

// `text` in at most `room` lines: its first `keep` bytes, "..." and as much of
// its end as fits; nothing when even the dots do not fit. Where the end starts
// is found by halving, keeping only starts whose lines were seen to fit.
std::optional<std::vector<std::string>> shortenedLines(const Graphics::Font& font, const std::string& text,
                                                       std::size_t keep, std::size_t room) {
    const auto attempt = [&](std::size_t from) {
        return wrapped(font, text.substr(0, keep) + "..." + text.substr(from), kMessageWidth, room);
    };
    if (attempt(text.size()).size() > room) return std::nullopt;
    std::size_t low = keep;  // keeps too much
    std::size_t high = text.size();
    while (high - low > 1) {
        std::size_t middle = low + (high - low) / 2;
        while (middle < high && setup::continuationByte(text[middle])) ++middle;
        if (middle == high) break;
        if (attempt(middle).size() <= room) {
            high = middle;
        } else {
            low = middle;
        }
    }
    // The end shown starts at a word or a folder where one follows.
    std::size_t from = high;
    while (from < text.size() && text[from - 1] != ' ' && text[from - 1] != '/') ++from;
    while (from < text.size() && text[from] == ' ') ++from;
    if (from == text.size() || attempt(from).size() > room) from = high;
    return attempt(from);
}

const Graphics::Font& fixedFont() {
    if (!Graphics::g_sysfont) Graphics::create_g_sysfont();
    return *Graphics::g_sysfont;
}

class Canvas {
public:
    explicit Canvas(IndexedFrame& frame) : frame_(frame) {
        fixedFont();
        if (!Graphics::g_sysfont_big) Graphics::create_g_sysfont_big();
        surface_.init(kWidth, kHeight, kWidth, frame.pixels.data(), Graphics::PixelFormat::createFormatCLUT8());
    }

    const Graphics::Font& fixed() const { return *Graphics::g_sysfont; }
    const Graphics::Font& big() const { return *Graphics::g_sysfont_big; }

    void set(int x, int y, std::uint8_t colour) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
            frame_.pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = colour;
        }
    }

    // Inclusive ranges, clamped to the frame.
    void fill(std::uint8_t colour, int x1, int x2, int y1, int y2) {
        x1 = std::max(x1, 0);
        y1 = std::max(y1, 0);
        x2 = std::min(x2, kWidth - 1);
        y2 = std::min(y2, kHeight - 1);
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) {
                frame_.pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = colour;
            }
        }
    }

    void text(const Graphics::Font& font, int x, int y, const std::string& text, std::uint8_t colour,
              int spacing = 0) {
        for (std::uint32_t code : codePoints(text)) {
            const int next = x + font.getCharWidth(code) + spacing;
            if (next > kTextEnd) return;
            font.drawChar(&surface_, code, x, y, colour);
            x = next;
        }
    }

    void centred(const Graphics::Font& font, int y, const std::string& text, std::uint8_t colour) {
        const std::string fitted = fitText(font, setup::drawable(text), 300);
        this->text(font, 160 - textWidth(font, fitted) / 2, y, fitted, colour);
    }

private:
    IndexedFrame& frame_;
    Graphics::Surface surface_;
};

std::uint8_t brickSurface(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = (x * 0x165667B1u) ^ (y * 0x27D4EB2Fu);
    h ^= h >> 13;
    h *= 0x4BF19F61u;
    h ^= h >> 16;
    const std::uint32_t m = h % 9;
    if (m <= 4) return 0;
    if (m <= 6) return 1;
    return m == 7 ? 2 : 3;
}

// Bricks of 40 by 20 pixels, every other band shifted by half a brick.
void drawWall(IndexedFrame& frame) {
    for (int y = 0; y < kHeight; ++y) {
        const int offset = (y / 20) % 2 == 1 ? 20 : 0;
        const int r = y % 20;
        for (int x = 0; x < kWidth; ++x) {
            const int c = (x + offset) % 40;
            std::uint8_t colour = 0;
            if (c == 0 || r == 0) {
                colour = 4;
            } else if (c == 1 || r == 1) {
                colour = 5;
            } else {
                colour = brickSurface(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            }
            frame.pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = colour;
        }
    }
}

void drawRingsAndCorners(Canvas& canvas) {
    const std::uint8_t ringColours[] = {6, 7, 8, 9, 6};
    for (int i = 0; i < 5; ++i) {
        const std::uint8_t c = ringColours[i];
        canvas.fill(c, i, kWidth - 1 - i, i, i);
        canvas.fill(c, i, kWidth - 1 - i, kHeight - 1 - i, kHeight - 1 - i);
        canvas.fill(c, i, i, i, kHeight - 1 - i);
        canvas.fill(c, kWidth - 1 - i, kWidth - 1 - i, i, kHeight - 1 - i);
    }
    const int centres[4][2] = {{3, 3}, {316, 3}, {3, 196}, {316, 196}};
    for (const auto& centre : centres) {
        for (const auto& [radius, colour] : {std::pair{5, 6}, std::pair{4, 8}, std::pair{2, 10}}) {
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    if (std::abs(dx) + std::abs(dy) <= radius) {
                        canvas.set(centre[0] + dx, centre[1] + dy, static_cast<std::uint8_t>(colour));
                    }
                }
            }
        }
    }
}

const char* titleOf(VornSetupScreen::Page page) {
    using Page = VornSetupScreen::Page;
    switch (page) {
    case Page::Home: return kKestrinVersion;
    case Page::Browser: return "Choose a folder";
    case Page::Locations: return "Locations and options";
    case Page::Sound: return "Sound setup";
    case Page::MusicDevices: return "Music and sound effects";
    case Page::SpeechDevices: return "Speech and digital sounds";
    case Page::Advanced: return "Advanced hardware settings";
    case Page::Language: return "Language";
    case Page::Failure: return "Kestrin could not start";
    case Page::Picture: return "Picture and controller";
    }
    return "";
}

void drawTitle(Canvas& canvas, const std::string& title) {
    int w = 0;
    for (std::uint32_t code : codePoints(title)) w += canvas.big().getCharWidth(code) + 1;
    const int l = 160 - (w + 23) / 2;
    canvas.fill(6, l - 1, l + w + 23, 6, 24);
    canvas.fill(10, l, l + w + 22, 7, 23);
    canvas.fill(7, l, l + w + 21, 7, 22);
    canvas.fill(11, l + 1, l + w + 21, 8, 22);
    canvas.text(canvas.big(), l + 13, 10, title, 6, 1);
    canvas.text(canvas.big(), l + 12, 9, title, 12, 1);
}

// A folder on two lines of the facts panel with its front kept, which says
// where it is: the first line ends after the last '/' that fits (or where
// the width ends), the second holds the rest, its end cut behind "..." when
// it does not fit.
std::vector<std::string> folderLines(const Graphics::Font& font, const std::string& text, int width) {
    // Bytes of the longest start of `from` (whole characters) that fits.
    const auto fitting = [&font](const std::string& from, int room) {
        std::size_t end = 0;
        int used = 0;
        while (end < from.size()) {
            const auto [code, next] = codeAt(from, end);
            used += font.getCharWidth(code);
            if (used > room) break;
            end = next;
        }
        return end;
    };
    std::size_t cut = fitting(text, width);
    if (cut == text.size()) return {text};
    const std::size_t slash = text.rfind('/', cut - 1);
    if (slash != std::string::npos && slash > 0) cut = slash + 1;
    std::vector<std::string> lines = {text.substr(0, cut)};
    std::string rest = text.substr(cut);
    const std::size_t whole = fitting(rest, width);
    if (whole < rest.size()) rest = rest.substr(0, fitting(rest, width - textWidth(font, "..."))) + "...";
    lines.push_back(std::move(rest));
    return lines;
}

// The folder the game's saves go in, when the report names none (it names
// it only for a usable copy): where the saves of every copy are.
std::string savesRoot() {
    try {
        return vornPlayerFolderText(vornSavesRoot(vornWindowsAppData(true)));
    } catch (const std::exception&) {
        return std::string();
    }
}

// The facts panel of Home, read from the installation report.
class FactsPanel {
public:
    FactsPanel(Canvas& canvas, const std::map<std::string, std::string>& facts) : canvas_(canvas), facts_(facts) {}

    std::string fact(const std::string& key) const { return setup::valueOf(facts_, key); }
    std::string device(const std::string& key) const { return setup::beforeFirst(fact(key), ";"); }
    // A device that plays nothing; "None" is no device at all.
    bool silent(const std::string& key) const {
        return fact(key).find("; silent") != std::string::npos && device(key) != "None";
    }
    void line(int y, const std::string& label, const std::string& value, std::uint8_t colour) {
        const Graphics::Font& font = canvas_.fixed();
        canvas_.text(font, 11, y, label, 13);
        const int lw = textWidth(font, label);
        canvas_.text(font, 17 + lw, y, fitText(font, setup::drawable(value), 138 - lw), colour);
    }
    void value(int y, const std::string& text) {
        canvas_.text(canvas_.fixed(), 17, y, fitText(canvas_.fixed(), setup::drawable(text), 138), 14);
    }
    void label(int y, const std::string& text, std::uint8_t colour) { canvas_.text(canvas_.fixed(), 11, y, text, colour); }
    // The folder on the two lines from y, 12 apart.
    void folder(int y, const std::string& text) {
        for (const std::string& part : folderLines(canvas_.fixed(), setup::drawable(text), 138)) {
            canvas_.text(canvas_.fixed(), 17, y, part, 14);
            y += 12;
        }
    }

private:
    Canvas& canvas_;
    const std::map<std::string, std::string>& facts_;
};

using setup::beginsWith;

// What a value line says when the report names nothing there: the report
// reads the sound setup and the saves only from a usable copy.
constexpr const char* kNeedsTheGame = "Need the game";

void drawFacts(Canvas& canvas, const std::map<std::string, std::string>& facts, bool soundDevice) {
    canvas.fill(6, 7, 158, 40, kFactsPanelBottom);
    canvas.fill(17, 8, 157, 41, kFactsPanelBottom - 1);
    canvas.fill(16, 8, 156, 41, kFactsPanelBottom - 2);
    canvas.fill(15, 9, 156, 42, kFactsPanelBottom - 2);
    FactsPanel panel(canvas, facts);

    if (beginsWith(panel.fact("game.status"), "damaged")) {
        panel.line(44, "Game:", "CD damaged", 23);
    } else if (panel.fact("game.status") != "usable") {
        panel.line(44, "Game:", "Not usable", 23);
    } else {
        panel.line(44, "Game:", beginsWith(panel.fact("game.exe"), "unusable") ? "CD; no intro" : "CD ready", 14);
    }

    const auto deviceOrNeed = [&panel](const std::string& key) {
        return panel.fact(key).empty() ? std::string(kNeedsTheGame) : panel.device(key);
    };
    if (!panel.fact("cfg.error").empty()) {
        panel.label(57, "Sound setup damaged", 23);
        panel.label(68, "Reset to installed", 23);
    } else if (!panel.fact("sound.error").empty()) {
        panel.label(57, "Sound unreadable", 23);
        panel.label(68, "Open Sound setup", 23);
    } else {
        panel.label(57, panel.silent("sound.music") ? "Music (silent):" : "Music:", 13);
        panel.value(68, deviceOrNeed("sound.music"));
        panel.label(81, panel.silent("sound.speech") ? "Speech (silent):" : "Speech:", 13);
        panel.value(92, deviceOrNeed("sound.speech"));
    }

    // No emulator plays the MT-32 here, so its ROM files change nothing and
    // the panel names none; what it says instead is whether any sound can
    // be heard at all.
    panel.line(106, "Sound device:", soundDevice ? "Found" : "None found", soundDevice ? 14 : 23);

    // A refused translation leaves the game in English; the message band says
    // why. "English (refused)" does not fit beside the label.
    const bool refused = !panel.fact("language.error").empty();
    panel.line(120, "Language:", refused ? std::string("No Russian") : panel.fact("language"), refused ? 23 : 14);
    const std::string used = panel.fact("saves.used-slots");
    panel.line(134, "Saves:", used.empty() ? std::string(kNeedsTheGame) : used + " of 10", 14);
    // Named as the folder is on this system, not as the report masks it,
    // with its front: the part that tells where to look.
    const std::string saves = panel.fact("saves.folder");
    panel.folder(147, saves.empty() ? savesRoot() : vornShownReportFolder(saves));
}

void drawButton(Canvas& canvas, int y, const std::string& label, bool selected) {
    canvas.fill(6, 163, 310, y - 2, y + 16);
    std::uint8_t textColour = 14;
    if (selected) {
        canvas.fill(10, 164, 309, y - 1, y + 15);
        canvas.fill(7, 164, 308, y - 1, y + 14);
        canvas.fill(21, 165, 308, y, y + 14);
        for (int d = -3; d <= 3; ++d) canvas.fill(22, 167 + std::abs(d), 173 - std::abs(d), y + 7 + d, y + 7 + d);
        textColour = 22;
    } else {
        canvas.fill(20, 164, 309, y - 1, y + 15);
        canvas.fill(19, 164, 308, y - 1, y + 14);
        canvas.fill(18, 165, 308, y, y + 14);
    }
    const std::string fitted = fitText(canvas.big(), setup::drawable(label), 130);
    canvas.text(canvas.big(), 178, y + 2, fitted, 6);
    canvas.text(canvas.big(), 177, y + 1, fitted, textColour);
}

void drawListRow(Canvas& canvas, int y, const VornSetupScreen::Row& row, bool selected) {
    std::uint8_t textColour = row.id == "noop" ? 24 : 14;
    if (selected) {
        canvas.fill(10, 8, 311, y - 1, y + kListRowHeight);
        canvas.fill(7, 8, 310, y - 1, y + 11);
        canvas.fill(21, 9, 310, y, y + 11);
        textColour = 22;
    }
    canvas.text(canvas.fixed(), 11, y, fitText(canvas.fixed(), setup::drawable(row.label), 298), textColour);
}

}  // namespace

namespace {

// The lowest row a list page draws in its panel: its last visible entry's
// or its last hint's.
int listContentBottom(VornSetupScreen::Page page, std::size_t entries) {
    int lowest = entries == 0 ? kListHeaderBottom
                              : kListTop + kListPitch * (static_cast<int>(entries) - 1) + kListRowHeight;
    for (const Hint& hint : hintsOf(page)) lowest = std::max(lowest, hint.y + kFixedLineHeight);
    return lowest;
}

}  // namespace

std::vector<VornSetupScreen::MessageLine> VornSetupScreen::messageLines() const {
    if (message.empty()) return {};
    // Lines inside a list page's panel, below its last visible entry and
    // its hints; none on Home.
    std::size_t inside = 0;
    if (page != Page::Home) {
        const int lowest = listContentBottom(page, visibleIndices().size());
        while (kPanelLowestLine - kMessagePitch * static_cast<int>(inside) >= lowest + 2) ++inside;
    }
    const std::size_t room = page == Page::Home ? std::size(kHomeBandLines) : inside + 1;
    const Graphics::Font& font = fixedFont();
    const std::string shown = setup::drawable(message);
    std::vector<std::string> texts = wrapped(font, shown, kMessageWidth, room);
    if (texts.size() > room) {
        // The most of the causes before the path that fits: all of them, or
        // fewer, down to none.
        std::optional<std::vector<std::string>> fitted;
        for (std::size_t colon = shown.rfind(": "); !fitted && colon != std::string::npos;
             colon = colon == 0 ? std::string::npos : shown.rfind(": ", colon - 1)) {
            fitted = shortenedLines(font, shown, colon + 2, room);
        }
        if (!fitted) fitted = shortenedLines(font, shown, 0, room);
        texts = std::move(*fitted);
    }
    // One line in the band; more in the band of Home, or inside the panel,
    // the last one in the band only when the panel has no room for all.
    std::vector<int> tops;
    const std::size_t n = texts.size();
    if (n == 1) {
        tops = {kBandLine};
    } else if (page == Page::Home) {
        tops.assign(std::begin(kHomeBandLines), std::end(kHomeBandLines));
    } else {
        const std::size_t above = n <= inside ? n : inside;
        for (std::size_t i = above; i > 0; --i) {
            tops.push_back(kPanelLowestLine - kMessagePitch * static_cast<int>(i - 1));
        }
        if (n > inside) tops.push_back(kBandLine);
    }
    std::vector<MessageLine> lines;
    for (std::size_t i = 0; i < n; ++i) lines.push_back(MessageLine{std::move(texts[i]), tops[i]});
    return lines;
}

FramePoint VornSetupScreen::captionPlace(int width, int height) const {
    const std::vector<MessageLine> lines = messageLines();
    const int bandTop = page == Page::Home ? kFactsPanelBottom + 1 : kListPanelBottom + 1;
    const int centred = std::clamp(160 - width / 2, kFreeLeft, std::max(kFreeLeft, kFreeRight + 1 - width));
    const FramePoint band{centred, bandTop + std::max(0, kFreeBottom + 1 - bandTop - height) / 2};
    if (std::none_of(lines.begin(), lines.end(), [bandTop](const MessageLine& line) { return line.y >= bandTop; })) {
        return band;
    }
    // The band holds the message: below what the page draws above it, when
    // there is room.
    if (page == Page::Home) {
        // In the buttons' column, which the facts panel leaves free.
        const int top = kButtonTop + kButtonPitch * static_cast<int>(visibleIndices().size()) - 1;
        if (width <= kButtonRight - kButtonLeft + 1 && top + height <= kFactsPanelBottom) {
            return FramePoint{kButtonLeft + (kButtonRight - kButtonLeft + 1 - width) / 2, top};
        }
    } else {
        int lowest = listContentBottom(page, visibleIndices().size());
        for (const MessageLine& line : lines) {
            if (line.y < bandTop) lowest = std::max(lowest, line.y + kGlyphBottom);
        }
        if (lowest + 2 + height <= kListSurfaceBottom + 1) return FramePoint{centred, kListSurfaceBottom + 1 - height};
    }
    // Nowhere else: over the message for the caption's moment.
    return band;
}

IndexedFrame VornSetupScreen::frame() const {
    IndexedFrame frame(kWidth, kHeight);
    std::copy(setupPalette.begin(), setupPalette.end(), frame.palette.begin());
    drawWall(frame);
    Canvas canvas(frame);
    drawRingsAndCorners(canvas);
    // The Failure page says what happened to the run it shows.
    drawTitle(canvas, page == Page::Failure && !failureTitle.empty() ? failureTitle : std::string(titleOf(page)));

    if (page == Page::Home) {
        canvas.centred(canvas.fixed(), 27, gameFolder.string(), 13);
    } else if (page == Page::Browser) {
        canvas.centred(canvas.fixed(), 27, browseFolder.string(), 13);
    } else if (page == Page::Sound && !soundFacts.empty()) {
        canvas.centred(canvas.fixed(), 27, "Choose devices, then Save", 13);
    }

    const std::vector<std::uint64_t> entries = visibleIndices();
    if (page == Page::Home) {
        drawFacts(canvas, diagnosticFacts, soundDevice);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            drawButton(canvas, kButtonTop + kButtonPitch * static_cast<int>(i), rowAt(entries[i]).label,
                       entries[i] == cursor);
        }
    } else {
        canvas.fill(6, 6, 313, 39, 177);
        canvas.fill(17, 7, 312, 40, 176);
        canvas.fill(16, 7, 311, 40, 175);
        canvas.fill(15, 8, 311, kListHeaderBottom, 175);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            drawListRow(canvas, kListTop + kListPitch * static_cast<int>(i), rowAt(entries[i]), entries[i] == cursor);
        }
        for (const Hint& hint : hintsOf(page)) canvas.text(canvas.fixed(), 11, hint.y, hint.text, 13);
    }

    for (const MessageLine& line : messageLines()) canvas.centred(canvas.fixed(), line.y, line.text, 23);
    return frame;
}

}  // namespace kestrin
