// Marked dialog sprites.
#include "support/data/dialog_sprites.h"

#include <utility>

#include "support/data/sprite_writer.h"

namespace kestrin::test {
namespace {

Bytes markedSprite(const std::string& name, unsigned frames) {
    SpriteFile file;
    file.frames.clear();
    for (unsigned k = 0; k < frames; ++k) {
        SpriteFrame frame;
        frame.first.picture = SpritePicture::solid(kDialogSpriteWidth, kDialogSpriteHeight, dialogSpriteColour(name, k));
        file.frames.push_back(frame);
    }
    return file.build();
}

std::string twoDigitName(const char* stem, unsigned n, const char* extension) {
    return std::string(stem) + char('0' + n / 10) + char('0' + n % 10) + extension;
}

}  // namespace

std::uint8_t dialogSpriteColour(const std::string& name, unsigned index) {
    unsigned hash = index * 131;
    for (char c : name) hash = hash * 31 + static_cast<unsigned char>(c);
    return static_cast<std::uint8_t>(16 + hash % 224);
}

std::vector<CcMember> dialogSpriteMembers() {
    std::vector<std::pair<std::string, unsigned>> files{
        {"confirm.icn", 4}, {"esc.icn", 2},    {"element.icn", 8}, {"global.icn", 9},  {"choose.icn", 12},
        {"frame.fac", 1},   {"face4.fac", 4},  {"face105.fac", 4}, {"death.vga", 36}, {"death1.vga", 22},
        {"fecp.brd", 16},
        {"view.icn", 50},   {"items.icn", 20}, {"buy.icn", 18},    {"equip.icn", 15}, {"combat.icn", 33},
    };
    for (unsigned n = 0; n < 16; ++n) files.emplace_back(twoDigitName("hand", n, ".vga"), 1);
    for (unsigned n = 1; n <= 4; ++n) files.emplace_back(twoDigitName("marb", n, ".vga"), 5);
    for (unsigned n = 1; n <= 4; ++n) files.emplace_back("fire" + std::to_string(n) + ".vga", 11);
    // The Inn and location buttons, the screen border's pictures and the
    // lodged characters' faces.
    for (const auto& [name, frames] : std::vector<std::pair<std::string, unsigned>>{
             {"inn.icn", 12}, {"bank.icn", 6}, {"bank2.icn", 6}, {"tavern.icn", 4}, {"train.icn", 4},
             {"border.icn", 53}, {"bless.icn", 17}}) {
        files.emplace_back(name, frames);
    }
    for (unsigned n = 1; n <= 30; ++n) files.emplace_back(twoDigitName("char", n, ".fac"), 1);
    // The spell, journal and automap screens: their buttons, the Detect
    // Monsters grids and the map tile sets.
    files.emplace_back("scroll.icn", 6);
    files.emplace_back("cast.icn", 6);
    files.emplace_back("detectmn.icn", 4);
    files.emplace_back("detctmon.icn", 4);
    files.emplace_back("quest.icn", 12);
    // The creation screen: its buttons, panels and arrow, the exchange's
    // button, and the six die faces with the dice box.
    files.emplace_back("create.icn", 66);
    files.emplace_back("create2.icn", 1);
    files.emplace_back("dice.vga", 8);
    files.emplace_back("award.icn", 6);
    for (const char* tiles : {"outdoor.til", "town.til", "cave.til", "towr.til", "cstl.til", "dung.til", "scfi.til"}) {
        files.emplace_back(tiles, kDialogTileFrames);
    }
    std::vector<CcMember> members;
    for (const auto& [name, frames] : files) members.emplace_back(name, markedSprite(name, frames));
    return members;
}

}  // namespace kestrin::test
