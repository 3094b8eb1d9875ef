// Fixture writer for the title menu's original data.
#include "support/front/title_data.h"

#include "data/russian_translation.h"
#include "support/data/russian_folder.h"
#include "support/data/small_formats.h"
#include "support/data/sprite_writer.h"

namespace kestrin::test {
namespace {

constexpr int kTitleWidth = 320;
constexpr int kTitleHeight = 200;

Bytes titleSprite(const std::string& name, unsigned frames) {
    SpriteFile file;
    // Cleared first so that the file ends up with exactly `frames` frames, whatever a default
    // SpriteFile holds.
    file.frames.clear();
    for (unsigned k = 0; k < frames; ++k) {
        SpriteFrame frame;
        frame.first.picture =
            SpritePicture::solid(TitleData::kSpriteWidth, TitleData::kSpriteHeight, TitleData::spriteColour(name, k));
        file.frames.push_back(frame);
    }
    return file.build();
}

Bytes titlePicture(std::uint8_t colour) {
    // Raw pixels without a header, one byte each: 320 * 200 = 64,000 bytes of the same colour.
    return Bytes(static_cast<std::size_t>(kTitleWidth) * kTitleHeight, colour);
}

// Distinct 6-bit components; colour 0 has a full blue, so a fade is visible.
Bytes titlePalette() {
    // Red carries the low six bits of the index and green the upper six, so no two entries match:
    // 1 gives (1, 0, 62) and 65 gives (1, 16, 62).
    return sixBitPalette([](int index, int channel) -> std::uint8_t {
        if (channel == 0) return static_cast<std::uint8_t>(index & 63);
        if (channel == 1) return static_cast<std::uint8_t>((index >> 2) & 63);
        return static_cast<std::uint8_t>(63 - (index & 63));
    });
}

}  // namespace

const std::vector<std::string>& TitleData::menuKeys() {
    static const std::vector<std::string> keys{"TITLE_BUTTONS", "OTHER_BUTTONS", "DIFFICULTY_BUTTONS",
                                               "CHOOSER_SPRITES"};
    return keys;
}

// The credits are built with an explicit length of 8 because a plain C string would end at the
// first zero byte and lose the other three entries.
TitleData::TitleData()
    : menuFrames{{"TITLE_BUTTONS", 8}, {"OTHER_BUTTONS", 10}, {"DIFFICULTY_BUTTONS", 4}, {"CHOOSER_SPRITES", 6}},
      credits(bytesOf(std::string("a\0b\0c\0d\0", 8))) {
    // The module's placeholders repeat a key's name, so the three animation
    // names would be one; short names of their own keep the members apart.
    const std::pair<const char*, const char*> names[] = {
        {"TITLE_PALETTE", "t.pal"},      {"TITLE_BACKGROUND", "t.raw"}, {"CREDITS_BACKGROUND", "c.raw"},
        {"CREDITS_RESOURCE", "c.txt"},   {"TITLE_BUTTONS", "tb.icn"},   {"OTHER_BUTTONS", "ob.icn"},
        {"DIFFICULTY_BUTTONS", "db.icn"}, {"CHOOSER_SPRITES", "cs.icn"}, {"PANEL_SPRITES", "ps.icn"}};
    for (const auto& [key, text] : names) module.setText(key, text);
    for (std::size_t k = 0; k < 3; ++k) module.setText("TITLE_ANIMATIONS", "a" + std::to_string(k) + ".spr", k);
}

std::string TitleData::name(const std::string& key, std::size_t index) const {
    return module.text(key, index);
}

// The remainder keeps the result within 64 to 239, clear of the fixed colours 40 to 42. For "a"
// the hash is 7 * 31 + 97 = 314, and 314 * 13 = 4082 leaves 34, so frame 0 is 98 and frame 1 is
// 99. Two different names can still land on the same colour.
std::uint8_t TitleData::spriteColour(const std::string& name, unsigned frame) {
    unsigned hash = 7;
    for (char c : name) hash = hash * 31 + static_cast<unsigned char>(c);
    return static_cast<std::uint8_t>(64 + (hash * 13 + frame) % 176);
}

std::vector<CcMember> TitleData::members() const {
    std::vector<CcMember> members;
    members.emplace_back(name("TITLE_PALETTE"), titlePalette());
    members.emplace_back(name("TITLE_BACKGROUND"), titlePicture(TitleColours::kBackground));
    // A shorter animationFrames leaves the later animations out of the archive, and entries past
    // the third are ignored because the module names three.
    for (std::size_t k = 0; k < animationFrames.size() && k < 3; ++k) {
        const std::string sprite = name("TITLE_ANIMATIONS", k);
        members.emplace_back(sprite, titleSprite(sprite, animationFrames[k]));
    }
    for (const std::string& key : menuKeys()) {
        const std::string sprite = name(key);
        // at() throws std::out_of_range if a test has erased the key from menuFrames; to drop the
        // member, put its name in leftOut instead.
        members.emplace_back(sprite, titleSprite(sprite, menuFrames.at(key)));
    }
    members.emplace_back("confirm.icn", titleSprite("confirm.icn", confirmFrames));
    members.emplace_back(name("PANEL_SPRITES"), titleSprite(name("PANEL_SPRITES"), panelFrames));
    members.emplace_back(name("CREDITS_BACKGROUND"), titlePicture(TitleColours::kCredits));
    members.emplace_back(name("CREDITS_RESOURCE"), credits);
    members.emplace_back("mouse.icn", spriteOf(SpritePicture::solid(2, 2, TitleColours::kCursor)));
    members.emplace_back("fnt", font.english());
    // Removal comes before `extra` is appended, so a test can leave out a generated member and
    // supply its own bytes under the same name. The filter compares member names such as "t.pal",
    // not module keys.
    std::erase_if(members, [this](const CcMember& member) { return leftOut.contains(member.name); });
    members.insert(members.end(), extra.begin(), extra.end());
    return members;
}

GameInstallation TitleData::write(const std::filesystem::path& folder) const {
    SceneInstallation scene;
    scene.umbr = members();
    scene.ui = module.build();
    GameInstallation record = scene.write(folder);
    // The translation goes into a subfolder of the installation just written, and opening it takes
    // the file list that the writer returned.
    if (russian) {
        RussianFolder translation;
        translation.vornDat = textOf(russian->build());
        const auto files = translation.write(folder / "ru");
        record.translation = VornRussianTranslation::open(folder / "ru", files);
    }
    return record;
}

// Names are copied from `module` at this moment, so rename members there before calling this. A
// second call starts again from a fresh module and drops earlier changes to `russian`.
void TitleData::translate(const std::string& creditsText) {
    russian.emplace();
    for (const char* key : {"TITLE_PALETTE", "TITLE_BACKGROUND", "CREDITS_BACKGROUND", "TITLE_BUTTONS", "OTHER_BUTTONS",
                            "DIFFICULTY_BUTTONS", "CHOOSER_SPRITES", "PANEL_SPRITES"})
        russian->setText(key, name(key));
    russian->setText("CREDITS_TEXT", creditsText);
}

}  // namespace kestrin::test
