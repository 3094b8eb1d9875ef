// Replacement pictures of sprite frames: a BMP offered by the search set
// takes the place of a frame's cells and is drawn as it is; a PNG of the
// same name never decodes; broken files are passed over; the frame number
// has at least two digits; and the program's own search set offers nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/archive.h"
#include "data/source_archive.h"
#include "data/sprites.h"
#include "sprite_test_support.h"
#include "support/common/memory_archive.h"
#include "support/data/sprite_writer.h"
#include "support/host/scoped_env.h"
#include "support/image/bmp_builder.h"

namespace {

using namespace KV::Shared::Vorn;
using kestrin::sprite_test::over;
using kestrin::sprite_test::pixelsOf;
using kestrin::sprite_test::surfaceOf;
using kestrin::sprite_test::T;
using kestrin::test::BmpFile;
using kestrin::test::bmpRows;
using kestrin::test::MemoryArchive;
using kestrin::test::SpriteFile;
using kestrin::test::SpritePicture;

// Tells whether the probe found a picture for a frame.
class ProbedSprite : public SpriteResource {
public:
    bool replaced(int frame) const { return !_index[static_cast<uint32>(frame)]._override.empty(); }
};

// A 3 × 1 indexed picture 4, 5, 6.
std::vector<uint8_t> pictureBmp() {
    BmpFile file;
    file.width = 3;
    file.height = 1;
    file.palette.assign(8, {1, 2, 3});
    file.pixels = bmpRows({{4, 5, 6}});
    return file.build();
}

// Two frames of 2 × 2 cells, 7 and 8.
SpriteFile replacementTwoFrames() {
    SpriteFile file;
    file.frames[0].first.picture = SpritePicture::solid(2, 2, 7);
    kestrin::test::SpriteCell second;
    second.picture = SpritePicture::solid(2, 2, 8);
    file.frames.push_back({second, std::nullopt});
    return file;
}

class SpriteReplacement : public ::testing::Test {
protected:
    void SetUp() override { SearchMan.clear(); }
    void TearDown() override { SearchMan.clear(); }

    // Registers the archive for the test; the search set frees it.
    void offer(MemoryArchive* archive) { SearchMan.add("test_pictures", archive, 0, true); }

    static bool loadAs(ProbedSprite& sprite, const char* name, const kestrin::test::Bytes& bytes) {
        sprite.setFilename(Common::Path(name));
        Common::MemoryReadStream stream(bytes.data(), static_cast<uint32>(bytes.size()));
        return sprite.load(stream);
    }
};

TEST_F(SpriteReplacement, aBmpFromTheSearchSetIsDrawnUnscaledAndUnflipped) {
    auto* archive = new MemoryArchive();
    archive->add("gfx/ogre.spr/image01.bmp", pictureBmp());
    offer(archive);

    ProbedSprite sprite;
    ASSERT_TRUE(loadAs(sprite, "monsters/ogre.spr", replacementTwoFrames().build()));
    EXPECT_FALSE(sprite.replaced(0));
    EXPECT_TRUE(sprite.replaced(1));

    XSurface s = surfaceOf(5, 2);
    sprite.draw(s, 1, Common::Point(1, 1), FLAG_HORIZ_FLIPPED, 8);
    EXPECT_EQ(pixelsOf(s), over({T, T, T, T, T,  //
                                 T, 4, 5, 6, T}));
    // Frame 0 still decodes from its cells.
    XSurface cells = surfaceOf(2, 2);
    sprite.draw(cells, 0, Common::Point(0, 0));
    EXPECT_EQ(pixelsOf(cells), std::vector<int>(4, 7));
}

TEST_F(SpriteReplacement, pngNamesAreTriedFirstAndNeverDecode) {
    auto* archive = new MemoryArchive();
    // A PNG beside the BMP: it fails, so the BMP is used.
    archive->add("gfx/ogre.spr/image00.png", std::string("\x89PNG\r\n\x1a\n", 8));
    archive->add("gfx/ogre.spr/image00.bmp", pictureBmp());
    // A PNG alone leaves the frame with its cells.
    archive->add("gfx/ogre.spr/image01.png", std::string("\x89PNG\r\n\x1a\n", 8));
    offer(archive);

    ProbedSprite sprite;
    ASSERT_TRUE(loadAs(sprite, "ogre.spr", replacementTwoFrames().build()));
    EXPECT_TRUE(sprite.replaced(0));
    EXPECT_FALSE(sprite.replaced(1));
    EXPECT_EQ(archive->streamsOpened(), 3);  // both PNGs and the BMP of frame 0
}

TEST_F(SpriteReplacement, brokenPicturesArePassedOverSilently) {
    BmpFile oneBit;
    oneBit.bitsPerPixel = 1;
    auto* archive = new MemoryArchive();
    archive->add("gfx/ogre.spr/image00.bmp", oneBit.build());
    archive->add("gfx/ogre.spr/image01.bmp", std::vector<uint8_t>{'B', 'M', 1});
    offer(archive);

    ProbedSprite sprite;
    ASSERT_TRUE(loadAs(sprite, "ogre.spr", replacementTwoFrames().build()));
    EXPECT_FALSE(sprite.replaced(0));
    EXPECT_FALSE(sprite.replaced(1));
    XSurface s = surfaceOf(2, 2);
    sprite.draw(s, 1, Common::Point(0, 0));
    EXPECT_EQ(pixelsOf(s), std::vector<int>(4, 8));
}

TEST_F(SpriteReplacement, frameNumbersHaveAtLeastTwoDigits) {
    SpriteFile many;
    many.frames.assign(124, many.frames[0]);
    auto* archive = new MemoryArchive();
    archive->add("gfx/many/image3.bmp", pictureBmp());
    archive->add("gfx/many/image04.bmp", pictureBmp());
    archive->add("gfx/many/image123.bmp", pictureBmp());
    offer(archive);

    ProbedSprite sprite;
    ASSERT_TRUE(loadAs(sprite, "many", many.build()));
    for (int frame = 0; frame < 124; frame++)
        EXPECT_EQ(sprite.replaced(frame), frame == 4 || frame == 123) << frame;
}

TEST_F(SpriteReplacement, theProgramsOwnSearchSetOffersNoPicture) {
    kestrin::test::TempFolder temp;
    kestrin::GameInstallation installation;
    const std::filesystem::path vorn = temp.path() / "VORN.CC";
    std::ofstream(vorn, std::ios::binary) << "vorn";
    installation.vorn = kestrin::ReadOnlyDataFile::plain(vorn);
    const kestrin::VeltraRuntime runtime(installation);

    // Even a sprite named like an installed archive finds nothing.
    for (const char* name : {"vorn.cc", "ogre.spr", ""}) {
        ProbedSprite sprite;
        ASSERT_TRUE(loadAs(sprite, name, replacementTwoFrames().build()));
        EXPECT_FALSE(sprite.replaced(0)) << name;
        EXPECT_FALSE(sprite.replaced(1)) << name;
        XSurface s = surfaceOf(2, 2);
        sprite.draw(s, 1, Common::Point(0, 0));
        EXPECT_EQ(pixelsOf(s), std::vector<int>(4, 8)) << name;
    }
}

}  // namespace
