// The title data fixture: every member the title reads is where the module's
// names say, with the frame counts and colours a test relies on.
#include <gtest/gtest.h>

#include "formats/asset_source.h"
#include "support/front/title_data.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

using test::TitleColours;
using test::TitleData;

TEST(TitleDataFixture, theAssetSourceFindsEveryTitleMember) {
    test::TempFolder folder;
    const TitleData data;
    // write() fills the temporary folder and its result goes straight to the asset source. The
    // folder is declared first, so it is destroyed after the assets that use it.
    VornAssetSource assets(data.write(folder.path()), 320, 200);
    const VornDosText& texts = assets.uiText();
    constexpr VornSceneArchive kUmbr = VornSceneArchive::UmbrOnly;

    // Member names are looked up in the text module instead of being spelled out here, so a
    // fixture that stores a picture under another name fails the test.
    assets.loadPalette(std::string(texts.scalar("TITLE_PALETTE")), kUmbr);
    assets.loadRawFramebuffer(std::string(texts.scalar("TITLE_BACKGROUND")), kUmbr);
    // Kept as a separate frame because the sprite check further down starts from the title
    // background, while the credits picture replaces what the next snapshot shows.
    const IndexedFrame background = assets.snapshot();
    ASSERT_EQ(background.pixels.size(), 320u * 200u);
    EXPECT_EQ(background.pixels[0], TitleColours::kBackground);
    // Colour 0 carries a full blue (63 × 4), colour 1 a red of 1 × 4.
    EXPECT_EQ(background.palette[2], 252);
    // Palette bytes go red, green, blue, so index 2 is the last byte of colour 0 and index 3 the
    // first of colour 1.
    EXPECT_EQ(background.palette[3], 4);

    const std::vector<std::string>& animations = texts.table("TITLE_ANIMATIONS");
    ASSERT_EQ(animations.size(), 3u);
    const unsigned animationCounts[] = {5, 5, 3};
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(assets.spriteFrameCount(animations[k], kUmbr), animationCounts[k]) << animations[k];
    for (const std::string& key : TitleData::menuKeys())
        EXPECT_EQ(assets.spriteFrameCount(std::string(texts.scalar(key)), kUmbr), data.menuFrames.at(key)) << key;
    EXPECT_EQ(assets.spriteFrameCount("confirm.icn", kUmbr), 4u);
    EXPECT_EQ(assets.spriteFrameCount(std::string(texts.scalar("PANEL_SPRITES")), kUmbr), 1u);

    IndexedFrame drawn = background;
    assets.drawDialogSprite(drawn, animations[1].c_str(), 2, 0, 0, kUmbr, 0, 0);
    EXPECT_EQ(drawn.pixels[0], TitleData::spriteColour(animations[1], 2));
    // In row 0, x = kSpriteWidth is the first pixel to the right of a sprite drawn at 0,0, so the
    // background must still be there.
    EXPECT_EQ(drawn.pixels[TitleData::kSpriteWidth], TitleColours::kBackground);

    assets.loadRawFramebuffer(std::string(texts.scalar("CREDITS_BACKGROUND")), kUmbr);
    EXPECT_EQ(assets.snapshot().pixels[0], TitleColours::kCredits);
    const std::vector<std::uint8_t> credits = assets.readArchiveResource(std::string(texts.scalar("CREDITS_RESOURCE")), kUmbr);
    EXPECT_EQ(credits, (std::vector<std::uint8_t>{'a', 0, 'b', 0, 'c', 0, 'd', 0}));
    const IndexedFrame cursor = assets.cursorImage(kUmbr);
    EXPECT_EQ(cursor.width, 2);
    EXPECT_EQ(cursor.pixels[0], TitleColours::kCursor);
}

TEST(TitleDataFixture, countsAndMembersCanBeChangedOrLeftOut) {
    test::TempFolder folder;
    TitleData data;
    // The changes have to be made before write(), which turns the counts and the left-out set into
    // files. Index 2 normally has 3 frames, so 4 shows that the change got through.
    data.animationFrames[2] = 4;
    data.menuFrames["OTHER_BUTTONS"] = 9;
    data.leftOut.insert("confirm.icn");
    VornAssetSource assets(data.write(folder.path()), 320, 200);
    const VornDosText& texts = assets.uiText();
    EXPECT_EQ(assets.spriteFrameCount(texts.table("TITLE_ANIMATIONS")[2], VornSceneArchive::UmbrOnly), 4u);
    EXPECT_EQ(assets.spriteFrameCount(std::string(texts.scalar("OTHER_BUTTONS")), VornSceneArchive::UmbrOnly), 9u);
    EXPECT_FALSE(assets.hasSceneResource("confirm.icn", VornSceneArchive::UmbrOnly));
}

}  // namespace
}  // namespace kestrin
