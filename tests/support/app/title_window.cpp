// The real-window helpers: known pixels, the title mirror and a program run.
#include "support/app/title_window.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "front/save_slot_listing.h"
#include "saves/save_file.h"
#include "support/audio/engine_data.h"
#include "support/host/scoped_env.h"
#include "support/playable/playable_art.h"
#include "support/playable/playable_installation.h"

namespace kestrin::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks a real program's window against a title flow run in process. The mirror gives the
// expected frame, known pixels are picked from it away from colour edges, and the virtual screen's
// file is read again and again until they match or a deadline passes. The same keys must go to the
// program and to the mirror, or the two drift apart. The window has to be found first, because
// frame points are mapped to the screen through its stored place.
std::uint32_t twFrameRgb(const IndexedFrame& frame, int x, int y) {
    const std::size_t index = frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
    return std::uint32_t{frame.palette[index * 3]} << 16 | std::uint32_t{frame.palette[index * 3 + 1]} << 8 |
           frame.palette[index * 3 + 2];
}

// True when the pixel and its eight neighbours share one colour, so a scaled window still shows
// that colour when the sampled point lands slightly off. Pixels on the frame's outer edge are
// refused, which also keeps the 3 × 3 read inside the frame.
bool twInterior(const IndexedFrame& frame, int x, int y) {
    if (x < 1 || y < 1 || x + 1 >= frame.width || y + 1 >= frame.height) return false;
    const std::uint32_t rgb = twFrameRgb(frame, x, y);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (twFrameRgb(frame, x + dx, y + dy) != rgb) return false;
        }
    }
    return true;
}

std::vector<TwPixel> twKnownPixels(const IndexedFrame& frame, const IndexedFrame* before, std::optional<TwRect> skip) {
    const TwRect corner{0, 0, 9, 9};
    std::vector<TwPixel> pixels;
    const auto take = [&](int x, int y) {
        if (corner.contains(x, y) || (skip && skip->contains(x, y)) || !twInterior(frame, x, y)) return;
        pixels.push_back({x, y, twFrameRgb(frame, x, y)});
    };
    // The grid offers 40 columns (3 to 315) and 25 rows (3 to 195) on a 320 × 200 frame, so at
    // most 1000 points before `take` drops the unsuitable ones.
    for (int y = 3; y < frame.height; y += 8) {
        for (int x = 3; x < frame.width; x += 8) take(x, y);
    }
    // Pixels that differ from the earlier frame are added because a small change can fall between
    // the grid points, and the old picture would then pass for the new one. `before` must have the
    // size of `frame`.
    if (before) {
        std::vector<std::pair<int, int>> changed;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (twFrameRgb(frame, x, y) != twFrameRgb(*before, x, y)) changed.emplace_back(x, y);
            }
        }
        // Spreads at most 400 tries over the changed pixels: 1000 changes give a stride of 3 and
        // 334 tries. Below 400 changes the stride is 1 and each one is tried.
        const std::size_t stride = changed.size() / 400 + 1;
        for (std::size_t i = 0; i < changed.size(); i += stride) take(changed[i].first, changed[i].second);
    }
    return pixels;
}

TwMirror::TwMirror(const GameInstallation& installation, const fs::path& protectedFolder)
    : installation_(installation),
      fallbackRoot_(protectedFolder),
      slotDirectory_(VornSaveFile::createSlotDirectory(installation_, fallbackRoot_, std::nullopt)),
      fingerprint_(VornSaveFile::fingerprint(installation_)),
      assets_(std::make_unique<VornAssetSource>(installation_, 320, 200)),
      font_(std::make_unique<VornFontFormat>(assets_->readArchiveResource("fnt", VornSceneArchive::UmbrOnly),
                                             assets_->language())) {
    VornSlotPathProvider paths = vornSlotPathProvider(slotDirectory_, installation_, fallbackRoot_);
    // Built while `paths` still holds its provider; the next statement moves it into the flow's
    // services.
    VornSlotProvider slots = vornSlotProvider(paths, fingerprint_);
    VornTitleFlow::Services services = VornTitleFlow::original(*assets_, *font_, std::move(slots), std::move(paths));
    // The resume row and Load's saves of other copies, as the program's
    // title loop offers them.
    VornAssetSource* assets = assets_.get();
    // The lambda copies the folder and fingerprint and keeps a plain pointer to the asset source
    // instead of `this`. Moving the mirror leaves the source at its heap address, so the pointer
    // stays good. The provider is made anew on each call.
    services.resumeOffer = [directory = slotDirectory_, fingerprint = fingerprint_, assets] {
        return vornResumeOfferProvider(directory, fingerprint,
                                       [assets](VornMapIdentity map) { return assets->mapName(map); })();
    };
    services.otherCopies = [directory = slotDirectory_] { return vornOtherCopiesProvider(directory)(); };
    flow_ = std::make_unique<VornTitleFlow>(std::move(services));
    open();
}

TwMirror::~TwMirror() = default;
TwMirror::TwMirror(TwMirror&&) noexcept = default;

// The middle of the first hit area with this key in the current dialog, in frame coordinates: x1 =
// 10 and x2 = 21 give 15. Empty when the dialog has no such key.
std::optional<std::pair<int, int>> TwMirror::button(std::uint32_t key) const {
    for (const DialogHit& hit : flow_->dialog().hits) {
        if (hit.key == key) return std::pair{(hit.x1 + hit.x2) / 2, (hit.y1 + hit.y2) / 2};
    }
    return std::nullopt;
}

void TwMirror::present() {
    // The token is read once, so both calls below speak of the same frame.
    const VornTitleFlow::FrameToken token = flow_->token();
    flow_->presented(token);
    flow_->completeInput(token);
}

void TwMirror::open() {
    present();
    // Up to 4000 steps of 5 ms, which is 20 s of the mirror's own clock and no real waiting. A
    // pending entry ends the loop too, since the title has then made its choice and need not take
    // input again.
    for (int i = 0; i < 4000 && !flow_->inputContext(flow_->inputFrame).acceptsInput && !flow_->pendingEntry; ++i) {
        now_ += 5'000'000;
        if (flow_->animateAt(now_)) present();
    }
}

void TwMirror::act(const InputAction& action) {
    const std::optional<IndexedFrame> answer = flow_->handle(action, flow_->inputFrame);
    // Only an answer with a new token is a frame not yet presented; otherwise the mirror already
    // stands on a frame that was opened.
    if (answer && flow_->token() != flow_->inputFrame) open();
}

bool twShowsGameBorder(const ScreenImage& screen, const TwWindow& window) {
    std::vector<std::uint32_t> border;
    for (int i = 200; i <= 203; ++i) {
        // Palette entries 200 to 203 as six-bit components, scaled by 4 below. For i = 200 they
        // are 8, 55 and 24, which gives the colour 0x20DC60.
        const int components[] = {i & 63, (63 - i) & 63, (i * 3) & 63};
        border.push_back(std::uint32_t(components[0] * 4) << 16 | std::uint32_t(components[1] * 4) << 8 |
                         std::uint32_t(components[2] * 4));
    }
    // The playable installation's own backdrop.
    for (const std::uint32_t colour : artBackdropRgb()) border.push_back(colour);
    int hits = 0;
    for (int fy = 2; fy < 200; fy += 6) {
        for (int fx = 2; fx < 320; fx += 6) {
            // A sample point with no place on the screen is passed over and cannot count as a hit.
            const auto point = xFramePoint(window, fx, fy);
            if (!point) continue;
            const std::uint32_t rgb = screen.rgb(point->first, point->second);
            for (std::uint32_t colour : border) hits += rgb == colour ? 1 : 0;
        }
    }
    // The grid has 53 × 33 = 1749 points; asking for 20 hits keeps a few chance matches from
    // passing for the game's border.
    return hits >= 20;
}

// Writes a binary PPM: a text header, then three bytes for each pixel in the order red, green,
// blue. The header's size is fixed, so the capture must hold 320 × 200 pixels.
void twWritePicture(const TwCapture& capture, const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n320 200\n255\n";
    for (std::uint32_t rgb : capture.pixels) {
        const char bytes[] = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8), static_cast<char>(rgb)};
        out.write(bytes, 3);
    }
}

// An empty result means that the captures agree outside the masks, and callers test for just that.
// Otherwise the text gives the full count and the first eight differing pixels, with colours in
// hex.
std::string twDifference(const TwCapture& a, const TwCapture& b, const std::vector<TwRect>& masks) {
    if (a.pixels.size() != b.pixels.size()) return "captures of different sizes";
    std::size_t wrong = 0;
    std::ostringstream seen;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            bool masked = false;
            for (const TwRect& mask : masks) masked = masked || mask.contains(x, y);
            if (masked || a.at(x, y) == b.at(x, y)) continue;
            if (++wrong <= 8) {
                seen << "(" << x << "," << y << ") " << std::hex << a.at(x, y) << " vs " << b.at(x, y) << std::dec
                     << "; ";
            }
        }
    }
    if (wrong == 0) return {};
    return std::to_string(wrong) + " pixels differ: " + seen.str();
}

// The yes-or-no form of the comparison, which stops at the first difference. A pixel counts when
// it lies in `area`, if one is given, and in none of the masks; captures of different sizes always
// differ.
bool twDiffers(const TwCapture& a, const TwCapture& b, const std::vector<TwRect>& masks,
               const std::optional<TwRect>& area) {
    if (a.pixels.size() != b.pixels.size()) return true;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (a.at(x, y) == b.at(x, y) || (area && !area->contains(x, y))) continue;
            bool masked = false;
            for (const TwRect& mask : masks) masked = masked || mask.contains(x, y);
            if (!masked) return true;
        }
    }
    return false;
}

TwProgram::TwProgram(const fs::path& program, const fs::path& root, const std::vector<std::string>& arguments,
                     const std::string& label)
    : output_(root / ("kestrin-" + label + ".out")), process_(program, arguments, "kestrin", output_) {}

TwProgram::~TwProgram() {
    const std::vector<std::string> lines = unexpectedXErrorLines(wholeOutput());
    // The streamed message is evaluated only when the check fails, so `front` is not reached with
    // an empty list.
    EXPECT_TRUE(lines.empty()) << lines.size() << " X errors of the program's own, the first: " << lines.front();
}

std::string TwProgram::output() const {
    const std::string all = readFileBytes(output_);
    // Keeps the last 4000 bytes, where the cause of a failure most likely stands, so that test
    // messages stay readable.
    return all.size() > 4000 ? "..." + all.substr(all.size() - 4000) : all;
}

std::string TwProgram::wholeOutput() const { return readFileBytes(output_); }

bool TwProgram::findTitle() {
    return findWindow([](const TwWindow& found) { return found.name == kTwTitleName; });
}

bool TwProgram::findGame() {
    // The game is recognised by what its window shows and not by its name, so the screen is read
    // afresh for each candidate.
    return findWindow([](const TwWindow& found) {
        const auto screen = ScreenImage::read(xvfbScreenFile());
        return screen && twShowsGameBorder(*screen, found);
    });
}

// Polls the process's visible windows until `accept` takes one, the process ends or 90 s pass. The
// result also depends on the focus: an accepted window that cannot be focused gives false at once,
// without a further search.
template <class Accept>
bool TwProgram::findWindow(const Accept& accept) {
    // Generous: a sanitized build on a busy machine starts slowly.
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < end && process_.running()) {
        // The pattern "." matches a name of at least one character, so unnamed windows are not
        // listed.
        std::istringstream ids(
            xdotool({"search", "--onlyvisible", "--pid", std::to_string(process_.pid()), "--name", "."}));
        std::string id;
        while (ids >> id) {
            TwWindow found{xWindowPlace(id), {}};
            found.name = xdotool({"getwindowname", id});
            // xdotool ends its answer with a line break, which would make a comparison with the
            // exact title fail.
            while (!found.name.empty() && (found.name.back() == '\n' || found.name.back() == '\r')) {
                found.name.pop_back();
            }
            // A window without a size is skipped before `accept` sees it, since no frame point
            // could be mapped into it.
            if (found.w <= 0 || found.h <= 0 || !accept(found)) continue;
            // Stored before the pointer is parked, because `parkPointer` works out its place from
            // `window_`.
            window_ = found;
            parkPointer();
            xdotool({"windowfocus", id});
            return xFocusWindow(id);
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

::testing::AssertionResult TwProgram::shows(const std::vector<TwPixel>& pixels, const std::string& what) {
    // A handful of matching pixels would prove little, so a nearly uniform selection fails here
    // instead of passing by chance.
    if (pixels.size() < 20) return ::testing::AssertionFailure() << what << ": too few known pixels";
    // Generous: a sanitized build on a busy machine may take many seconds.
    const auto end = std::chrono::steady_clock::now() + 60s;
    std::string last = "no screen image";
    // The body runs before the deadline is tested, so the screen is looked at at least once. All
    // pixels must match within one screen image; matches from different reads are not added up.
    do {
        if (readScreen()) {
            std::size_t wrong = 0;
            std::ostringstream seen;
            for (const TwPixel& p : pixels) {
                const std::uint32_t rgb = pixel(screen_, p.x, p.y);
                if (rgb == p.rgb) continue;
                if (++wrong <= 8) {
                    seen << "(" << p.x << "," << p.y << ") " << std::hex << rgb << " want " << p.rgb << std::dec
                         << "; ";
                }
            }
            if (wrong == 0) return ::testing::AssertionSuccess();
            last = std::to_string(wrong) + " of " + std::to_string(pixels.size()) + " differ: " + seen.str();
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return ::testing::AssertionFailure() << what << ": " << last << "\n" << output();
}

::testing::AssertionResult TwProgram::changesFrom(const std::vector<std::uint32_t>& before, const TwRect& rect) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    do {
        const std::vector<std::uint32_t> now = region(rect);
        // An empty region means that the screen could not be read and is not taken for a change.
        // `before` should itself come from a successful read, as any readable region differs from
        // an empty one.
        if (!now.empty() && now != before) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return ::testing::AssertionFailure() << "the rectangle did not change\n" << output();
}

// Both corners belong to the rectangle, and colours come row by row: 0,0 to 9,9 gives 100 of them.
// Empty when the screen cannot be read.
std::vector<std::uint32_t> TwProgram::region(const TwRect& rect) const {
    std::vector<std::uint32_t> colours;
    if (readScreen()) {
        for (int y = rect.y1; y <= rect.y2; ++y) {
            for (int x = rect.x1; x <= rect.x2; ++x) colours.push_back(pixel(screen_, x, y));
        }
    }
    return colours;
}

std::optional<TwCapture> TwProgram::capture() const {
    if (!readScreen()) return std::nullopt;
    TwCapture whole;
    whole.pixels.reserve(320 * 200);
    // The points come in row order, so the pixel at (x, y) lands at index y * 320 + x. A point off
    // the screen is stored as 0xFFFFFFFF.
    for (const auto& [x, y] : framePoints()) whole.pixels.push_back(screen_.rgb(x, y));
    return whole;
}

// Fills the one `screen_` that the pixel checks, regions and captures share, so a new read
// replaces what an earlier one left there.
bool TwProgram::readScreen() const { return ScreenImage::readInto(xvfbScreenFile(), screen_); }

// The screen place of each of the 64,000 frame pixels, worked out again only when the window's
// position or size differs from the one the table was made for. Points without a place are kept as
// (-1, -1), so that indexes still match.
const std::vector<std::pair<int, int>>& TwProgram::framePoints() const {
    const XWindowPlace& at = framePointsPlace_;
    if (framePoints_.empty() || at.x != window_.x || at.y != window_.y || at.w != window_.w || at.h != window_.h) {
        framePoints_.clear();
        framePoints_.reserve(320 * 200);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) framePoints_.push_back(screenPoint(x, y).value_or(std::pair{-1, -1}));
        }
        framePointsPlace_ = window_;
    }
    return framePoints_;
}

TwScreenWatch TwProgram::watch() {
    // Both functions hold `this`, so the watch must not outlive the program object.
    return {[this] { return capture(); }, [this] { return process_.mainThreadTurns(); }};
}

std::optional<TwCapture> twSettled(const TwScreenWatch& watch, const std::vector<TwRect>& masks,
                                   std::chrono::milliseconds quiet, std::string& why) {
    // Still for a while is not enough on a busy machine: a program that was
    // not given the processor in that while has not moved on either. The
    // frame must also hold while the program turns its loop.
    const auto end = std::chrono::steady_clock::now() + 90s;
    std::optional<TwCapture> held = watch.capture();
    auto since = std::chrono::steady_clock::now();
    // Turn count at the start of the current still period; `turned` is measured from here. It is
    // empty when the program has already ended, and the loop is then not entered.
    std::optional<std::uint64_t> waits = watch.turns();
    std::size_t changes = 0;
    std::uint64_t turned = 0;
    while (waits && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
        std::optional<TwCapture> now = watch.capture();
        const std::optional<std::uint64_t> turns = watch.turns();
        if (!turns) break;
        // A failed read says nothing about the picture, so it neither ends the still period nor
        // counts as a change.
        if (!now) continue;
        // The comparison is with the frame that began the still period and not with the previous
        // one, so slow drift adds up and is noticed.
        if (held && twDifference(*held, *now, masks).empty()) {
            turned = *turns - *waits;
            if (std::chrono::steady_clock::now() - since >= quiet && turned >= kTwTurns) return now;
            continue;
        }
        ++changes;
        // Frame, time and turn count start over together; a count left from an earlier frame would
        // let the new one pass too soon. If the first read failed, the first image that arrives
        // also comes through here.
        held = std::move(now);
        since = std::chrono::steady_clock::now();
        waits = turns;
    }
    why = std::to_string(changes) + " changes; the last still frame lasted " +
          std::to_string(
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count()) +
          " ms and " + std::to_string(turned) + " turns of the program's loop" + (waits ? "" : "; the program ended");
    return std::nullopt;
}

std::optional<TwCapture> twSettledChange(const TwScreenWatch& watch, const TwCapture& before,
                                         const std::vector<TwRect>& masks, const std::optional<TwRect>& area,
                                         std::string& why) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    std::string last = "the frame did not change";
    while (std::chrono::steady_clock::now() < end) {
        // No turn count means that the program is gone, and waiting out the 60 s would be of no
        // use.
        if (!watch.turns()) {
            last = "the program ended";
            break;
        }
        const std::optional<TwCapture> now = watch.capture();
        if (!now || !twDiffers(before, *now, masks, area)) {
            std::this_thread::sleep_for(50ms);
            continue;
        }
        // `twSettled` watches the whole frame outside the masks, even when only `area` has to
        // change. When it gives up, its own reason stays in `why`.
        std::optional<TwCapture> still = twSettled(watch, masks, kTwQuiet, why);
        if (!still) return std::nullopt;
        // The change is tested again on the settled frame, because a passing flash may have
        // started the wait. If the old picture is back, the search goes on until the deadline.
        if (twDiffers(before, *still, masks, area)) return still;
        last = "the frame came back to the one before the key and held still";
    }
    why = last + " within 60 s";
    return std::nullopt;
}

std::optional<TwCapture> twSettledOn(const TwScreenWatch& watch, const TwCapture& end,
                                     const std::vector<TwRect>& within, std::string& why) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    std::string cause = "the frame never came to the one expected; the last differed: ";
    std::string last = "no screen image";
    while (std::chrono::steady_clock::now() < limit) {
        if (!watch.turns()) {
            cause = "the program ended; the last frame differed: ";
            break;
        }
        const std::optional<TwCapture> now = watch.capture();
        // `within` lists the areas left out of the comparison. A failed read keeps the last known
        // difference for the message.
        if (now) last = twDifference(end, *now, within);
        if (!now || !last.empty()) {
            std::this_thread::sleep_for(50ms);
            continue;
        }
        // No masks are passed here: the whole frame must hold still, including the areas that the
        // comparison with `end` leaves out.
        std::optional<TwCapture> still = twSettled(watch, {}, kTwQuiet, why);
        if (!still) return std::nullopt;
        // A matching frame may be one step of an animation, so the settled frame is compared once
        // more. A mismatch goes back to waiting for the expected frame.
        last = twDifference(end, *still, within);
        if (last.empty()) return still;
        cause = "the expected frame gave way to another that held still: ";
    }
    why = cause + last;
    return std::nullopt;
}

// The condition is tested before the process, so it still counts if it came true just as the
// program ended. One last test after the deadline covers the final sleep.
bool TwProgram::waitsFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    do {
        if (condition()) return true;
        if (!process_.running()) return false;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return condition();
}

// All keys go in one xdotool call with a 150 ms delay between them. Names are X key names, such as
// "Return".
void TwProgram::keys(const std::vector<std::string>& names) {
    std::vector<std::string> arguments = {"key", "--delay", "150"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    xdotool(arguments);
}

bool TwProgram::click(int fx, int fy) {
    // The loop sees the pointer over the window before the button goes
    // down, and has the press and release before the pointer leaves.
    if (!pointAt(fx, fy)) return false;
    xdotool({"click", "1"});
    if (!getsOn(3)) return false;
    parkPointer();
    return true;
}

// Leaves the button down and the pointer in place, also when the loop does not get on; `letGo` has
// to follow to release it.
bool TwProgram::holdButton(int fx, int fy) {
    if (!pointAt(fx, fy)) return false;
    xdotool({"mousedown", "1"});
    return getsOn(3);
}

void TwProgram::letGo() {
    // Released before the pointer is parked; the other order would drag out of the window with the
    // button down.
    xdotool({"mouseup", "1"});
    parkPointer();
}

bool TwProgram::pointAt(int fx, int fy) {
    const auto point = screenPoint(fx, fy);
    // A frame point without a screen place leaves the pointer where it was.
    if (!point) return false;
    xdotool({"mousemove", std::to_string(point->first), std::to_string(point->second)});
    return getsOn(3);
}

void TwProgram::parkPointer() const {
    // Picks a column beside the window: 1 when the window starts further right, else just past its
    // right edge, so x = 0 and w = 640 give 641. Rows are chosen the same way.
    const int x = window_.x > 1 ? 1 : window_.x + window_.w + 1;
    const int y = window_.y > 1 ? 1 : window_.y + window_.h + 1;
    // Without --sync: xdotool may wait for a change that never comes.
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

std::optional<std::pair<int, int>> TwProgram::screenPoint(int fx, int fy) const {
    return xFramePoint(window_, fx, fy);
}

std::uint32_t TwProgram::pixel(const ScreenImage& screen, int fx, int fy) const {
    // Points inside the frame use the stored table; others are mapped one by one. The answer for a
    // point without a place has its top byte set, so it equals no colour from `twFrameRgb`.
    if (0 <= fx && fx < 320 && 0 <= fy && fy < 200) {
        // rgb gives a point off the screen, as (-1, -1), 0xFFFFFFFF.
        const auto& [x, y] = framePoints()[static_cast<std::size_t>(fy * 320 + fx)];
        return screen.rgb(x, y);
    }
    const auto point = screenPoint(fx, fy);
    return point ? screen.rgb(point->first, point->second) : 0xFFFFFFFF;
}

::testing::AssertionResult twToMenu(TwProgram& program, TwMirror& expected) {
    if (!program.findTitle()) return ::testing::AssertionFailure() << "no title window\n" << program.output();
    if (expected.screen() != VornTitleFlow::Screen::Title) {
        return ::testing::AssertionFailure() << "the mirror left the title";
    }
    const IndexedFrame title = expected.frame();
    // Either the title fixture's plain picture or the playable installation's.
    const std::uint32_t pin = twFrameRgb(title, 163, 99);
    if (pin != kTwTitleBackground && pin != artTitleRgb(163, 99)) {
        return ::testing::AssertionFailure() << "the mirror's title is not the fixture's picture";
    }
    auto shown = program.shows(twKnownPixels(title), "the faded-in title");
    if (!shown) return shown;
    // Input counts once the fade has had its first animation step, which
    // looks like the faded-in title: it is due at once, so a few turns of
    // the program's loop bring it.
    if (!program.getsOn()) return ::testing::AssertionFailure() << "the title did not get on\n" << program.output();
    return twPress(program, expected, "x", 'x', "the menu");
}

::testing::AssertionResult twPress(TwProgram& program, TwMirror& expected, const std::string& key,
                                   std::uint32_t code, const std::string& what) {
    // Kept as a copy, since the key below moves the mirror on and the old frame is needed to find
    // the changed pixels.
    const IndexedFrame before = expected.frame();
    program.keys({key});
    expected.key(code);
    auto shown = program.shows(twKnownPixels(expected.frame(), &before), what);
    if (!shown) return shown;
    // The new frame is on the screen; the loop takes input on it once it has
    // handed it over as presented, which a few turns later it surely has.
    if (!program.getsOn()) {
        return ::testing::AssertionFailure() << what << ": the program did not get on\n" << program.output();
    }
    return shown;
}

void TwPlayableChild::SetUp() {
    // A digital device that cannot run the digital program: no start-up intro.
    constexpr std::uint16_t kDigitalWithoutProgram = 3;
    // A failed assertion returns from `SetUp`, so nothing is written when the tool is missing.
    ASSERT_FALSE(findOnPath("xdotool").empty()) << "xdotool is missing: run scripts/bootstrap.sh";
    // The player folder, log and settings are pointed at the test's own places, so a run does not
    // touch those of the user.
    env.env().set("KESTRIN_PLAYER_DIR", (env.root() / "player").string());
    env.env().set("KESTRIN_LOG_FILE", log.string());
    env.env().set("KESTRIN_SETTINGS_FILE", (env.root() / "settings.ini").string());
    PlayableInstallation data;
    // Replaces the session's default configuration and so must come before `write`, which puts it
    // on disk.
    data.session.cfg = audioConfigBytes(VornAudioConfig{kDigitalWithoutProgram, 0x220, 3, 0x220, 5, 1, 1});
    installation = data.write(game);
}

::testing::AssertionResult twNewGameAb(TwProgram& program, TwMirror& expected) {
    if (::testing::AssertionResult menu = twToMenu(program, expected); !menu) return menu;
    if (::testing::AssertionResult chooser = twPress(program, expected, "n", 'n', "the new-game chooser"); !chooser) {
        return chooser;
    }
    if (::testing::AssertionResult slot = twPress(program, expected, "e", 'e', "slot 2 selected"); !slot) return slot;
    // From here on only the program gets the keys. The mirror stays at the chooser, and progress
    // is judged by the program's turns, the game view and the save file.
    program.keys({"Return"});
    if (!program.getsOn()) return ::testing::AssertionFailure() << "no name prompt\n" << program.output();
    for (const char* letter : {"A", "b"}) {
        // One letter at a time, with a wait after each, so that the prompt has taken the first
        // before the next arrives.
        xdotool({"type", letter});
        if (!program.getsOn()) return ::testing::AssertionFailure() << "typing " << letter << "\n" << program.output();
    }
    program.keys({"Return"});
    if (!program.getsOn()) return ::testing::AssertionFailure() << "no difficulty question\n" << program.output();
    program.keys({"a"});
    if (!program.findGame()) return ::testing::AssertionFailure() << "no game view\n" << program.output();
    const fs::path slot = expected.slotDirectory() / "slot-2.kvsave";
    // The game view can be on the screen before the save is, so the file is waited for separately.
    // It is slot 2, the one selected with "e" above.
    if (!program.waitsFor([&] { return fs::is_regular_file(slot); })) {
        return ::testing::AssertionFailure() << "no first save\n" << program.output();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kestrin::test
