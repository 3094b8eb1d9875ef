// The resource bridge's core: the literal one-cell sprite on the framebuffer,
// construction, which archive serves each scene selector, loose program
// resources, the sprite cache with its key, and the bytes it admitted staying
// what it draws.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "bridge_test_support.h"
#include "data/cc_archive.h"
#include "support/data/installation_files.h"

namespace kestrin::bridge_test {
namespace {

namespace fs = std::filesystem;

// Frame count 1; cell at 6: x 0, width 2, y 0, height 1; one row of 4
// bytes: x offset 0, two literal pixels 5 and 6.
const Bytes kTwoPixelSprite = {0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                               0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x05, 0x06};

using BridgeCoreTest = BridgeTest;

TEST_F(BridgeCoreTest, drawsTheLiteralSpriteAtItsPosition) {
    scene.vorn = {CcMember("t.icn", kTwoPixelSprite)};
    VeltraVornBridge& bridge = open();
    const IndexedFrame before = bridge.snapshot();
    bridge.drawSprite("t.icn", 0, 10, 20);
    const IndexedFrame after = bridge.snapshot();
    EXPECT_EQ(changedPixels(before, after), (std::vector<std::size_t>{6410, 6411}));
    EXPECT_EQ(after.pixels[6410], 5);
    EXPECT_EQ(after.pixels[6411], 6);
    EXPECT_EQ(after.width, kWidth);
    EXPECT_EQ(after.height, kHeight);
    EXPECT_FALSE(after.sealed);
}

TEST_F(BridgeCoreTest, framebufferDimensionsAreCheckedAfterVornCcOpens) {
    scene.vorn = {CcMember("t.icn", kTwoPixelSprite)};
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 200}, {320, -1}, {32768, 200}}) {
        EXPECT_EQ(messageOf([&, w = w, h = h] { open(w, h); }), "Invalid framebuffer dimensions") << w << "x" << h;
    }
    // A broken vorn.cc reports its own error first: a count of 0, same size.
    breakIndex("VORN.CC");
    EXPECT_EQ(messageOf([&] { reopen(0, 200); }).rfind("Invalid CC index extent: ", 0), 0u);
}

TEST_F(BridgeCoreTest, aBridgeWithoutFramebufferSnapshotsAnEmptyFrame) {
    VeltraVornBridge& bridge = open(0, 0);
    const IndexedFrame frame = bridge.snapshot();
    EXPECT_EQ(frame.width, 0);
    EXPECT_EQ(frame.height, 0);
    EXPECT_TRUE(frame.pixels.empty());
    EXPECT_EQ(frame.palette, (std::array<std::uint8_t, 768>{}));
}

}  // namespace
}  // namespace kestrin::bridge_test

namespace kestrin::bridge_test {
namespace {

// Which archives hold "pic.raw" (V vorn.cc, U umbr.cc, I intro.cc, each
// holding its own letter), whether WORLD/ has a loose "PIC.RAW" holding L,
// the selector, and what a whole-resource read returns ("-" for missing).
struct LookupCase {
    std::string holders;
    bool loose;
    std::uint32_t selector;
    std::string expected;
};

void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << "holders '" << c.holders << "', loose " << c.loose << ", selector " << c.selector;
}

class SceneLookupTest : public BridgeTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(SceneLookupTest, servesTheNameFromTheSelectedArchives) {
    const LookupCase& c = GetParam();
    for (const char holder : c.holders) {
        const CcMember member("pic.raw", std::string(1, holder));
        (holder == 'V' ? scene.vorn : holder == 'U' ? scene.umbr : scene.intro).push_back(member);
    }
    if (c.loose) scene.loose = {{"PIC.RAW", test::bytesOf("L")}};
    VeltraVornBridge& bridge = open(0, 0);
    const auto selector = static_cast<VornSceneArchive>(c.selector);
    if (c.expected == "-") {
        EXPECT_FALSE(bridge.hasSceneResource("pic.raw", selector));
        EXPECT_EQ(messageOf([&] { bridge.readArchiveResource("pic.raw", selector); }),
                  "Missing resource in selected archive: pic.raw");
    } else {
        EXPECT_TRUE(bridge.hasSceneResource("pic.raw", selector));
        EXPECT_EQ(test::textOf(bridge.readArchiveResource("pic.raw", selector)), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, SceneLookupTest,
    ::testing::Values(LookupCase{"VUI", false, 0, "V"}, LookupCase{"VUI", false, 2, "U"},
                      LookupCase{"VUI", false, 3, "U"}, LookupCase{"VUI", false, 4, "I"},
                      LookupCase{"VUI", false, 5, "V"}, LookupCase{"VUI", false, 6, "V"},
                      LookupCase{"VUI", false, 7, "I"}, LookupCase{"VUI", false, 8, "U"},
                      LookupCase{"VUI", false, 9, "V"}, LookupCase{"UI", false, 0, "I"},
                      LookupCase{"UI", false, 5, "-"}, LookupCase{"I", false, 2, "I"},
                      LookupCase{"I", false, 3, "-"}, LookupCase{"V", false, 2, "-"},
                      LookupCase{"V", false, 4, "-"}, LookupCase{"V", false, 7, "-"},
                      LookupCase{"V", false, 8, "-"}, LookupCase{"", true, 0, "-"},
                      LookupCase{"", true, 4, "-"}, LookupCase{"", true, 5, "L"}, LookupCase{"", true, 6, "L"},
                      LookupCase{"", true, 7, "L"}, LookupCase{"", true, 8, "L"},
                      LookupCase{"VUI", true, 5, "L"}, LookupCase{"VUI", true, 8, "L"},
                      LookupCase{"VUI", true, 2, "U"}));

TEST_F(BridgeCoreTest, withoutUmbrCcTheUmbraneSelectorsFallBack) {
    scene.writeUmbr = false;
    scene.intro = {CcMember("pic.raw", "I")};
    scene.loose = {{"only.raw", test::bytesOf("L")}};
    VeltraVornBridge& bridge = open(0, 0);
    EXPECT_FALSE(bridge.hasSceneResource("pic.raw", VornSceneArchive::UmbrOnly));
    EXPECT_EQ(test::textOf(bridge.readArchiveResource("pic.raw", VornSceneArchive::Umbr)), "I");
    EXPECT_EQ(test::textOf(bridge.readArchiveResource("only.raw", VornSceneArchive::ProgramUmbr)), "L");
    EXPECT_TRUE(bridge.hasSceneResource("only.raw", VornSceneArchive::ProgramUmbr));
}

TEST_F(BridgeCoreTest, aLooseSpriteIsServedUnderProgramSelectorsOnly) {
    scene.loose = {{"Loose.ICN", test::spriteOf(test::SpritePicture::solid(1, 1, 9))}};
    VeltraVornBridge& bridge = open();
    VornSpriteDrawOptions options;
    options.archive = VornSceneArchive::ProgramVorn;
    bridge.drawSprite("loose.icn", 0, 3, 4, options);
    EXPECT_EQ(pixelAt(bridge.snapshot(), 3, 4), 9);
    EXPECT_EQ(messageOf([&] { bridge.drawSprite("loose.icn", 0, 0, 0); }),
              "Missing scene resource in installed CC archives: loose.icn");
}

TEST_F(BridgeCoreTest, aLooseSpriteTakesThePlaceOfTheArchiveMember) {
    scene.vorn = {CcMember("same.icn", test::spriteOf(test::SpritePicture::solid(1, 1, 1)))};
    scene.loose = {{"SAME.icn", test::spriteOf(test::SpritePicture::solid(1, 1, 2))}};
    VeltraVornBridge& bridge = open();
    bridge.drawSprite("same.icn", 0, 0, 0);
    VornSpriteDrawOptions options;
    options.archive = VornSceneArchive::ProgramVornAlternate;
    bridge.drawSprite("same.icn", 0, 1, 0, options);
    const IndexedFrame frame = bridge.snapshot();
    EXPECT_EQ(pixelAt(frame, 0, 0), 1);
    EXPECT_EQ(pixelAt(frame, 1, 0), 2);
    // The same member with and without loose support: two cache entries.
    EXPECT_EQ(bridge.cachedSpriteCount(), 2u);
}

// Loose program resources refused: each case prepares WORLD/ and names the
// requested resource and the expected message.
TEST_F(BridgeCoreTest, refusesAmbiguousOddAndOversizedLooseResources) {
    const auto readLoose = [&](const std::string& name) {
        return messageOf([&] { open(0, 0).readArchiveResource(name, VornSceneArchive::ProgramVorn); });
    };

    scene.loose = {{"fire.voc", test::bytesOf("a")}, {"FIRE.VOC", test::bytesOf("b")}};
    EXPECT_EQ(readLoose("Fire.voc"), "Ambiguous loose program resource: Fire.voc");

    scene.loose = {{"fire.voc/inner", test::bytesOf("a")}};  // a folder named like the resource
    EXPECT_EQ(readLoose("fire.voc"), "Ambiguous loose program resource: fire.voc");

    scene.loose = {};
    install();
    ASSERT_EQ(mkfifo((world() / "Fire.Voc").c_str(), 0600), 0);
    EXPECT_EQ(messageOf([&] { reopen(0, 0).readArchiveResource("fire.voc", VornSceneArchive::ProgramVorn); }),
              "Ambiguous loose program resource: fire.voc");

    install();
    fs::create_symlink(world() / "absent", world() / "fire.voc");
    EXPECT_EQ(messageOf([&] { reopen(0, 0).readArchiveResource("fire.voc", VornSceneArchive::ProgramVorn); }),
              "Ambiguous loose program resource: fire.voc");

    // Only A-Z fold: a byte above 0x7F must match exactly.
    scene.loose = {{"\xC3\x89t\xC3\xA9", test::bytesOf("a")}};
    EXPECT_EQ(readLoose("\xC3\xA9t\xC3\xA9"), "Missing resource in selected archive: \xC3\xA9t\xC3\xA9");

    EXPECT_EQ(readLoose("sub/fire.voc"), "Invalid program resource name");

    scene.loose = {{"big.voc", Bytes(0x100001, 7)}};
    EXPECT_EQ(readLoose("big.voc"), "Oversized loose program resource: big.voc");
}

TEST_F(BridgeCoreTest, readsLooseResourcesThroughLinksAndUpToOneMebibyte) {
    scene.loose = {{"big.voc", Bytes(0x100000, 7)}, {"empty.voc", Bytes{}}};
    install();
    fs::create_symlink(world() / "big.voc", world() / "Linked.voc");
    VeltraVornBridge& bridge = reopen(0, 0);
    EXPECT_EQ(bridge.readArchiveResource("BIG.VOC", VornSceneArchive::ProgramIntro).size(), 0x100000u);
    EXPECT_EQ(bridge.readArchiveResource("linked.voc", VornSceneArchive::ProgramUmbr).size(), 0x100000u);
    EXPECT_TRUE(bridge.readArchiveResource("empty.voc", VornSceneArchive::ProgramVorn).empty());
}

TEST_F(BridgeCoreTest, withoutAUiModuleThereAreNoLooseResources) {
    scene.writeUi = false;
    VeltraVornBridge& bridge = open(0, 0);
    // No folder to list, so the name is not even checked.
    EXPECT_EQ(messageOf([&] { bridge.readArchiveResource("sub/fire.voc", VornSceneArchive::ProgramVorn); }),
              "Missing resource in selected archive: sub/fire.voc");
}

TEST_F(BridgeCoreTest, decodesEachSpriteOncePerKey) {
    const Bytes sprite = test::spriteOf(test::SpritePicture::solid(2, 2, 4));
    scene.vorn = {CcMember("abc.icn", sprite)};
    VeltraVornBridge& bridge = open();
    bridge.drawSprite("abc.icn", 0, 0, 0);
    bridge.drawSprite("ABC.ICN", 0, 5, 5);
    EXPECT_EQ(bridge.spriteLoadCount(), 1u);
    EXPECT_EQ(bridge.cachedSpriteCount(), 1u);

    // The member's id as four hex digits names the same member and entry.
    const std::uint16_t id = KV::Shared::Vorn::BaseCCArchive::convertNameToId(Common::Path("abc.icn", '\0'));
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", id);
    bridge.drawSprite(hex, 0, 10, 10);
    EXPECT_EQ(bridge.spriteLoadCount(), 1u);

    bridge.discardSpriteCache();
    EXPECT_EQ(bridge.cachedSpriteCount(), 0u);
    EXPECT_EQ(bridge.spriteLoadCount(), 1u);
    bridge.drawSprite("abc.icn", 0, 0, 0);
    EXPECT_EQ(bridge.spriteLoadCount(), 2u);
    EXPECT_EQ(bridge.cachedSpriteCount(), 1u);
}

// The bridge reads its archives and loose resources once, when it opens
// them: a member changed in place and a loose sprite rewritten afterwards
// change nothing it draws or reads, even after its cache is emptied.
TEST_F(BridgeCoreTest, whatItAdmittedStaysWhatItDrawsWhenTheFilesChangeBehindIt) {
    const Bytes kept = test::spriteOf(test::SpritePicture::solid(1, 1, 3));
    scene.vorn = {CcMember("kept.icn", kept)};
    scene.loose = {{"face.icn", test::spriteOf(test::SpritePicture::solid(1, 1, 1))}};
    VeltraVornBridge& bridge = open();
    VornSpriteDrawOptions program;
    program.archive = VornSceneArchive::ProgramVorn;
    bridge.drawSprite("kept.icn", 0, 0, 0);
    bridge.discardSpriteCache();

    // The last payload byte of vorn.cc (the pixel) changes, size and index
    // stay; the loose sprite gets another colour.
    std::string image = test::readFileBytes(archive("VORN.CC"));
    image.back() = static_cast<char>(image.back() ^ 0x01);
    test::writeBytes(archive("VORN.CC"), image);
    test::writeBytes(world() / "face.icn", test::textOf(test::spriteOf(test::SpritePicture::solid(1, 1, 2))));

    bridge.drawSprite("kept.icn", 0, 0, 0);
    EXPECT_EQ(pixelAt(bridge.snapshot(), 0, 0), 3);
    bridge.drawSprite("face.icn", 0, 1, 0, program);
    EXPECT_EQ(pixelAt(bridge.snapshot(), 1, 0), 1);
    EXPECT_EQ(bridge.readArchiveResource("kept.icn", VornSceneArchive::Vorn), kept);
    EXPECT_EQ(bridge.spriteLoadCount(), 3u);
}

// A sprite that does not decode is damaged: its draw leaves it out, and the
// fault is kept for the player once, however often it is drawn.
TEST_F(BridgeCoreTest, leavesOutSpritesThatDoNotDecodeAndKeepsEachFaultOnce) {
    scene.vorn = {CcMember("none.icn", Bytes{0, 0}), CcMember("short.icn", Bytes{2, 0, 10})};
    VeltraVornBridge& bridge = open();
    const IndexedFrame before = bridge.snapshot();
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(messageOf([&] { bridge.drawSprite("none.icn", 0, 0, 0); }), "(no exception)");
        EXPECT_EQ(messageOf([&] { bridge.drawSprite("short.icn", 0, 0, 0); }), "(no exception)");
    }
    EXPECT_EQ(bridge.snapshot().pixels, before.pixels);
    const std::vector<VornGameFolderError> left = bridge.takeLeftOutPictures();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_STREQ(left[0].what(), "none.icn: Unable to decode sprite: none.icn");
    EXPECT_STREQ(left[1].what(), "short.icn: Unable to decode sprite: short.icn");
    EXPECT_EQ(left[0].kind(), VornGameFolderFault::Kind::Damaged);
    // Taken: drawing them again keeps nothing new.
    bridge.drawSprite("none.icn", 0, 0, 0);
    EXPECT_TRUE(bridge.takeLeftOutPictures().empty());
    EXPECT_EQ(bridge.cachedSpriteCount(), 0u);
    EXPECT_EQ(bridge.spriteLoadCount(), 0u);
}

}  // namespace
}  // namespace kestrin::bridge_test
