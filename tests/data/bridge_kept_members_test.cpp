// The members every gameplay frame reads through the resource bridge (the
// palette, the background picture, the two side tables and the learned spell
// names the journey checks) are read from the admitted archives once and
// kept: loads open no file, a discard of the sprite cache reads them again
// from the admitted bytes, whatever became of the files, and a bridge over
// another installation or with a Russian layer serves its own bytes.
#include <filesystem>
#include <utility>

#include "bridge_test_support.h"
#include "data/game_installation.h"
#include "data/russian_translation.h"
#include "support/data/file_open_watch.h"
#include "support/data/russian_folder.h"
#include "support/data/small_formats.h"

namespace kestrin::bridge_test {
namespace {

using BridgeKeptMembersTest = BridgeTest;

Bytes keptPalette(std::uint8_t value) {
    return test::sixBitPalette([value](int, int) { return value; });
}

// What the frame path loads, in the order a composition loads it.
struct FrameMembers {
    IndexedFrame frame;
    Bytes hollinTable;
    Bytes umbraneTable;
    Bytes spellNames;
};

FrameMembers loadFrameMembers(VeltraVornBridge& bridge) {
    bridge.loadPalette("kv4.pal", VornSceneArchive::VornDirect);
    bridge.loadRawFramebuffer("back.raw", VornSceneArchive::VornDirect);
    return {bridge.snapshot(), *bridge.readObjectVisualMetadata(VornSide::Hollin),
            *bridge.readObjectVisualMetadata(VornSide::Umbrane), bridge.readLearnedSpellNamesFromUmbrArchive().value_or(Bytes{})};
}

void expectSameMembers(const FrameMembers& a, const FrameMembers& b) {
    EXPECT_EQ(a.frame.pixels, b.frame.pixels);
    EXPECT_EQ(a.frame.palette, b.frame.palette);
    EXPECT_EQ(a.hollinTable, b.hollinTable);
    EXPECT_EQ(a.umbraneTable, b.umbraneTable);
    EXPECT_EQ(a.spellNames, b.spellNames);
}

class KeptMembers : public BridgeKeptMembersTest {
protected:
    void SetUp() override {
        BridgeKeptMembersTest::SetUp();
        scene.vorn = {CcMember("kv4.pal", keptPalette(5)), CcMember("back.raw", Bytes(64000, 'E'))};
        scene.umbr = {CcMember("hollin.dat", "first side table"), CcMember("umbr.dat", "second side table"),
                      CcMember("spells.vrn", "spell names")};
    }

    std::filesystem::path gameFolder() const { return archive("VORN.CC").parent_path(); }
};

TEST_F(KeptMembers, areReadOnceAndThenOpenNoFile) {
    install();
    // Over an admitted installation the bridge reads no file at all.
    const GameInstallation admitted = vornAdmitInstallation(record());
    test::FileOpenWatch watch({gameFolder()});
    VeltraVornBridge bridge(admitted, kWidth, kHeight);
    const FrameMembers first = loadFrameMembers(bridge);
    EXPECT_EQ(first.frame.pixels, Bytes(64000, 'E'));
    EXPECT_EQ(first.frame.palette[0], 20);
    EXPECT_EQ(test::textOf(first.umbraneTable), "second side table");

    for (int frame = 0; frame < 5; ++frame) {
        bridge.loadPalette("kv4.pal", VornSceneArchive::Vorn);
        expectSameMembers(loadFrameMembers(bridge), first);
    }
    EXPECT_EQ(watch.takeOpens(), 0u);
}

// Bytes changed on disk, under the same index or another, are never seen: a
// discard of the cache reads the members again from the bytes the bridge
// admitted, opening no file.
TEST_F(KeptMembers, aDiscardReadsThemAgainFromTheAdmittedBytes) {
    VeltraVornBridge bridge(install(), kWidth, kHeight);
    const FrameMembers first = loadFrameMembers(bridge);
    // Other bytes of the same sizes, and the same members in the other order:
    // the same file sizes, another index.
    scene.vorn = {CcMember("back.raw", Bytes(64000, 'F')), CcMember("kv4.pal", keptPalette(6))};
    scene.umbr = {CcMember("hollin.dat", "first side TABLE"), CcMember("umbr.dat", "second side TABLE"),
                  CcMember("spells.vrn", "SPELL NAMES")};
    install();
    expectSameMembers(loadFrameMembers(bridge), first);

    test::FileOpenWatch watch({gameFolder()});
    bridge.discardSpriteCache();
    expectSameMembers(loadFrameMembers(bridge), first);
    EXPECT_EQ(watch.takeOpens(), 0u);
}

// A new bridge over a rewritten installation (same paths, same sizes) and a
// bridge with a Russian layer each serve their own bytes, beside a bridge
// that keeps the first ones.
TEST_F(KeptMembers, eachBridgeKeepsItsOwnInstallationAndLanguage) {
    VeltraVornBridge first(install(), kWidth, kHeight);
    loadFrameMembers(first);

    scene.vorn = {CcMember("kv4.pal", keptPalette(7)), CcMember("back.raw", Bytes(64000, 'G'))};
    // No spell names: the Russian layer would want real ones.
    scene.umbr = {CcMember("hollin.dat", "FIRST side table"), CcMember("umbr.dat", "SECOND side table")};
    const GameInstallation rewritten = install();
    VeltraVornBridge second(rewritten, kWidth, kHeight);
    const FrameMembers other = loadFrameMembers(second);
    EXPECT_EQ(other.frame.pixels, Bytes(64000, 'G'));
    EXPECT_EQ(other.frame.palette[0], 28);
    EXPECT_EQ(test::textOf(other.umbraneTable), "SECOND side table");

    // back.raw is a picture the Russian layer replaces whole.
    GameInstallation russian = rewritten;
    const std::filesystem::path layer = gameFolder().parent_path() / "ru";
    russian.translation = VornRussianTranslation::open(layer, test::RussianFolder{}.write(layer));
    VeltraVornBridge translated(russian, kWidth, kHeight);
    EXPECT_EQ(loadFrameMembers(translated).frame.pixels, Bytes(64000, 'R'));

    EXPECT_EQ(loadFrameMembers(second).frame.pixels, Bytes(64000, 'G'));
    EXPECT_EQ(loadFrameMembers(first).frame.pixels, Bytes(64000, 'E'));
}

}  // namespace
}  // namespace kestrin::bridge_test
