// The playable installation's art as the program reads it: the title menu
// and the sign are written in real letters from the installed font, and
// every picture that replaces a plain fixture block offers at least the
// frames the screens ask of that block.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "front/title_flow.h"
#include "support/app/playable_art.h"
#include "support/app/playable_installation.h"
#include "support/app/title_window.h"
#include "support/formats/font_image.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

// Pixels where two frames differ, and in how many rows.
struct PaInk {
    std::size_t pixels = 0;
    std::size_t rows = 0;
};

PaInk paDifference(const IndexedFrame& a, const IndexedFrame& b, int left, int top, int right, int bottom) {
    PaInk ink;
    std::set<int> rows;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const auto i = std::size_t(y * a.width + x);
            if (a.pixels[i] == b.pixels[i]) continue;
            ++ink.pixels;
            rows.insert(y);
        }
    }
    ink.rows = rows.size();
    return ink;
}

// The title menu of an installation, as the title flow draws it.
IndexedFrame paMenu(const test::PlayableInstallation& data, const test::PlayerEnvironment& env, const char* name) {
    const GameInstallation installation = data.write(env.root() / name);
    test::TwMirror mirror(installation, env.root() / "program");
    mirror.key('x');
    EXPECT_EQ(mirror.screen(), VornTitleFlow::Screen::Menu);
    return mirror.frame();
}

// The menu's texts drawn with the playable font against the same menu with
// the one-dot font: the difference is the letters, which fill whole rows of
// pixels where the dots left one row a line.
TEST(PlayableArt, theTitleMenuIsWrittenInRealLetters) {
    test::PlayerEnvironment env;
    const test::PlayableInstallation legible;
    test::PlayableInstallation dotted;
    dotted.session.extraUmbr.emplace_back("fnt", fixtures::FntImage().english());
    const IndexedFrame letters = paMenu(legible, env, "legible");
    const IndexedFrame dots = paMenu(dotted, env, "dotted");
    // The menu's window, below the title's name: three rows of some 45
    // letters.
    const PaInk ink = paDifference(letters, dots, 60, 20, 260, 180);
    EXPECT_GT(ink.pixels, 400u);
    EXPECT_GE(ink.rows, 25u);
}

// The installed font, read from either archive as the program reads it,
// writes the sign's text in letters of several rows, each letter its own.
TEST(PlayableArt, theSignIsWrittenInRealLettersFromTheInstalledFont) {
    const test::PlayableInstallation data;
    test::SessionSource source;
    VornAssetSource& assets = source.open(data.session);
    const std::string sign = data.session.installedEventText(test::PlayableInstallation::kFirstMap,
                                                               test::PlayableInstallation::kSignText);
    for (const VornSceneArchive archive : {VornSceneArchive::Vorn, VornSceneArchive::UmbrOnly}) {
        const VornFontFormat font(assets.readArchiveResource("fnt", archive), VornLanguage::english);
        const VornTextRenderer renderer(font);
        const IndexedFrame blank(320, 200);
        VornTextRenderOptions options;
        options.rect = {0, 0, 320, 200};
        options.original = true;
        const auto draw = [&](const std::string& text) { return renderer.render(blank, text, options).frames.at(0); };
        const PaInk ink = paDifference(blank, draw(sign), 0, 0, 320, 200);
        EXPECT_GT(ink.pixels, 10 * sign.size());
        EXPECT_GE(ink.rows, 7u);
        EXPECT_NE(draw("A").pixels, draw("B").pixels);
        EXPECT_NE(draw("o").pixels, draw("c").pixels);
    }
}

std::size_t paFrameCount(const test::Bytes& sprite) {
    return sprite.size() < 2 ? 0 : std::size_t(sprite[0] | sprite[1] << 8);
}

// A picture with fewer frames than the block it replaces would fail where
// a screen draws one of the missing frames.
TEST(PlayableArt, everyPictureOffersTheFramesOfTheBlockItReplaces) {
    const test::SessionInstallation plain;
    std::map<std::string, test::Bytes> before;
    for (const test::CcMember& member : plain.vornMembers()) before[member.name] = member.bytes;
    for (const test::CcMember& member : plain.umbrMembers()) before.emplace(member.name, member.bytes);
    std::vector<unsigned> images;
    for (const fixtures::MonRecord& record : plain.region.monsters) images.push_back(record.image);
    for (const fixtures::MonRecord& record : plain.umbraneMonsters) images.push_back(record.image);
    std::size_t sprites = 0;
    for (const test::CcMember& member : test::playableArtMembers(images)) {
        const auto found = before.find(member.name);
        ASSERT_NE(found, before.end()) << member.name << " replaces nothing";
        const bool picture = member.name.ends_with(".raw") || member.name.ends_with(".pal") || member.name == "fnt";
        if (picture) {
            EXPECT_EQ(member.bytes.size(), found->second.size()) << member.name;
            continue;
        }
        ++sprites;
        EXPECT_GE(paFrameCount(member.bytes), paFrameCount(found->second)) << member.name;
    }
    EXPECT_GT(sprites, 100u);
}

}  // namespace
}  // namespace kestrin
