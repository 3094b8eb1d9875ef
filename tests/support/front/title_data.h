// Fixture writer for the title menu's original data: a scene installation
// whose UMBR.CC holds, under the names the DOS module writer gives the title
// keys, the title palette, background, the three animation sprites, the four
// menu sprites, "confirm.icn", the panel sprite, the credits background and
// resource, the cursor and the font. Every picture has colours of its own
// (titleColour), so a test can tell a screen, a sprite and its frame by its
// pixels. Counts, credits bytes and any member can be changed or left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/game_installation.h"
#include "support/data/cc_archive_file.h"
#include "support/data/scene_installation.h"
#include "support/formats/dos_module_writer.h"
#include "support/formats/font_image.h"

namespace kestrin::test {

// The colours the writer paints with, all distinct.
struct TitleColours {
    static constexpr std::uint8_t kBackground = 40;  // the title picture, all of it
    static constexpr std::uint8_t kCredits = 41;     // the credits picture, all of it
    static constexpr std::uint8_t kCursor = 42;
};

struct TitleData {
    // The keys of the sprites the writer makes, with their frame counts.
    static const std::vector<std::string>& menuKeys();  // TITLE_BUTTONS, OTHER_BUTTONS, DIFFICULTY_BUTTONS, CHOOSER_SPRITES

    TitleData();

    // Member names: the scalar (or table entry) the module gives each key.
    std::string name(const std::string& key, std::size_t index = 0) const;
    // Frame k of the sprite member `name` is a solid block of this colour
    // (64 to 239), at the top-left corner.
    static std::uint8_t spriteColour(const std::string& name, unsigned frame);
    static constexpr int kSpriteWidth = 4;
    static constexpr int kSpriteHeight = 3;

    std::vector<CcMember> members() const;
    // The installation: UMBR.CC with `members()` and `extra`, the module as
    // WORLD/VORN.DAT; with `russian`, a translation in <folder>/ru laid over it.
    GameInstallation write(const std::filesystem::path& folder) const;
    // Sets `russian` to a module that gives the title keys the same member
    // names and CREDITS_TEXT this text. Use `font.russian()` for its font.
    void translate(const std::string& creditsText);

    fixtures::EnglishDosModuleWriter module;
    std::optional<fixtures::RussianDosModuleWriter> russian;
    fixtures::FntImage font;
    // Frame counts of the TITLE_ANIMATIONS sprites (the module's table is
    // given as many names), of the menu sprites by key, of "confirm.icn" and
    // of the PANEL_SPRITES sprite.
    std::vector<unsigned> animationFrames{5, 5, 3};
    std::map<std::string, unsigned> menuFrames;
    unsigned confirmFrames = 4;
    unsigned panelFrames = 1;
    Bytes credits;  // "a\0b\0c\0d\0"
    std::set<std::string> leftOut;  // member names not written
    std::vector<CcMember> extra;    // further UMBR.CC members
};

}  // namespace kestrin::test
