// The title's services from the installed game: the font checked against the
// characters a save name may hold, the title palette, background and
// animation frames, a trial of every menu sprite, and the credits pages.
// Everything is read from UMBR.CC alone, as the CD title does.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "front/title_flow.h"

namespace kestrin {
namespace {

constexpr VornSceneArchive kTitleArchive = VornSceneArchive::UmbrOnly;
// The limit is inclusive: 65535 bytes are accepted, 65536 are refused.
constexpr std::size_t kMaxCreditsBytes = 65535;
constexpr std::size_t kCreditsPages = 4;

// Every code a save name accepts must draw as something; the space alone may
// be blank.
void titleFontCheck(const VornFontFormat& font) {
    // Codes 33 to 126 are the printable ASCII characters after the space. One nonzero pixel is
    // enough to pass, and a glyph without pixels fails.
    for (std::uint32_t code = 33; code <= 126; ++code) {
        const VornFontFormat::Glyph glyph = font.glyph(static_cast<std::uint8_t>(code), VornFontSize::size0);
        bool drawn = false;
        for (std::uint8_t pixel : glyph.pixels) drawn = drawn || pixel != 0;
        if (!drawn) throw std::runtime_error("CD title font cannot display accepted save-name code " + std::to_string(code));
    }
}

// text() throws when a page does not fit the screen, so overlong credits stop the loading instead
// of failing when the page is opened.
IndexedFrame titleCreditsPage(const IndexedFrame& background, const VornFontFormat& font, const std::string& text) {
    const VornTextRect whole{0, 0, VornTitleFlow::kWidth, VornTitleFlow::kHeight};
    return VornTitleFlow::text(background, font, text, whole, whole, false, true, false);
}

// Four NUL-terminated texts and nothing after the fourth NUL.
std::vector<IndexedFrame> titleCreditsPages(const std::vector<std::uint8_t>& bytes, const IndexedFrame& background,
                                            const VornFontFormat& font) {
    if (bytes.empty() || bytes.size() > kMaxCreditsBytes) throw std::runtime_error("Malformed CD credits extent");
    std::vector<IndexedFrame> pages;
    std::size_t start = 0;
    // start is where the current page begins. For "A", "B", "C" and "D", each followed by a NUL,
    // the NULs lie at 1, 3, 5 and 7, and start ends at 8, the size.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != 0) continue;
        // i == start means a page with no text. The count is tested before a page is added, so
        // four pages at this point mean that a fifth NUL was found.
        if (i == start || pages.size() == kCreditsPages)
            throw std::runtime_error("Malformed CD credits page boundaries");
        const std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                               bytes.begin() + static_cast<std::ptrdiff_t>(i));
        VornDosText::validateControls(text, font.language);
        pages.push_back(titleCreditsPage(background, font, text));
        start = i + 1;
    }
    // start lies just past the last NUL, so bytes after it leave start short of the size and are
    // refused.
    if (pages.size() < kCreditsPages || start != bytes.size())
        throw std::runtime_error("CD credits require four terminated pages");
    return pages;
}

}  // namespace

// The result points to the texts and the font, and its drawSprite holds a reference to assets, so
// both assets and font must outlive it. The loads go through state held in assets, and snapshot()
// takes the picture, so their order matters.
VornTitleFlow::Services VornTitleFlow::original(VornAssetSource& assets, const VornFontFormat& font,
                                                VornSlotProvider slotProvider,
                                                VornSlotPathProvider slotPathProvider) {
    titleFontCheck(font);
    const VornDosText& texts = assets.uiText();
    const auto scalar = [&texts](std::string_view key) { return std::string(texts.scalar(key)); };

    assets.loadPalette(scalar("TITLE_PALETTE"), kTitleArchive);
    if (!assets.cursorImage(kTitleArchive).valid()) throw std::runtime_error("Invalid CD title cursor");
    assets.loadRawFramebuffer(scalar("TITLE_BACKGROUND"), kTitleArchive);

    Services services;
    services.texts = &texts;
    services.font = &font;
    // Must be taken after the palette and background are loaded and before the credits background
    // is loaded further down.
    services.background = assets.snapshot();

    // Frame counts of the animations in table order. The frames are stored end to end, 5 + 5 + 3 =
    // 13, so the third animation starts at index 10.
    static constexpr std::uint64_t kAnimationFrames[] = {5, 5, 3};
    const std::vector<std::string>& animations = texts.table("TITLE_ANIMATIONS");
    for (std::size_t k = 0; k < animations.size(); ++k) {
        const std::string& name = animations[k];
        // The test of k comes first and keeps a fourth animation from reading past the array.
        if (k >= std::size(kAnimationFrames) || assets.spriteFrameCount(name, kTitleArchive) != kAnimationFrames[k])
            throw std::runtime_error("Unexpected CD title animation frames");
        for (std::uint32_t j = 0; j < kAnimationFrames[k]; ++j) {
            // Each frame is a full copy of the background with the sprite on it, so render() can
            // use it as a complete picture.
            IndexedFrame frame = services.background;
            assets.drawDialogSprite(frame, name.c_str(), j, 0, 0, kTitleArchive, 0, 0);
            services.animationFrames.push_back(std::move(frame));
        }
    }

    // A trial of every frame, so that a sprite the menu cannot draw fails
    // here and not in the middle of a screen.
    static constexpr std::pair<const char*, std::uint64_t> kMenuSprites[] = {
        {"TITLE_BUTTONS", 8}, {"OTHER_BUTTONS", 10}, {"DIFFICULTY_BUTTONS", 4}, {"CHOOSER_SPRITES", 6}};
    for (const auto& [key, count] : kMenuSprites) {
        const std::string name = scalar(key);
        // The count must match exactly because screens name frames by fixed numbers; the chooser,
        // for one, draws frame 5 of its 6.
        if (assets.spriteFrameCount(name, kTitleArchive) != count)
            throw std::runtime_error("Unexpected CD menu sprite frames");
        for (std::uint32_t j = 0; j < count; ++j) {
            IndexedFrame trial = services.background;
            assets.drawDialogSprite(trial, name.c_str(), j, 0, 0, kTitleArchive, 0, 0);
        }
    }
    // Only the count is checked here; these frames get no trial drawing.
    if (assets.spriteFrameCount("confirm.icn", kTitleArchive) != 4)
        throw std::runtime_error("Unexpected CD confirmation frames");

    assets.loadRawFramebuffer(scalar("CREDITS_BACKGROUND"), kTitleArchive);
    const IndexedFrame creditsBackground = assets.snapshot();
    // Russian takes its credits from the interface texts as a single page, so creditsPages may
    // hold one page or four, and its users must go by its size.
    if (texts.language == VornLanguage::russian) {
        services.creditsPages.push_back(titleCreditsPage(creditsBackground, font, scalar("CREDITS_TEXT")));
    } else {
        services.creditsPages = titleCreditsPages(assets.readArchiveResource(scalar("CREDITS_RESOURCE"), kTitleArchive),
                                                  creditsBackground, font);
    }

    // Binds the archive and the last two arguments used in the trials above, so the screens draw
    // under the same conditions.
    services.drawSprite = [&assets](IndexedFrame& frame, const char* sprite, std::uint32_t index, int x, int y) {
        assets.drawDialogSprite(frame, sprite, index, x, y, kTitleArchive, 0, 0);
    };
    // Empty providers are not refused here but by VornTitleFlow's constructor, which throws
    // std::invalid_argument.
    services.slotProvider = std::move(slotProvider);
    services.slotPathProvider = std::move(slotPathProvider);
    return services;
}

}  // namespace kestrin
