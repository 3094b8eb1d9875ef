// Whole resources, the New Game containers and the per-side tables read
// through the resource bridge.
#include "bridge_test_support.h"
#include "support/data/installation_files.h"

namespace kestrin::bridge_test {
namespace {

using test::bytesOf;
using test::textOf;

using BridgeResourcesTest = BridgeTest;

// Lookup order is vorn.cc first, then intro.cc. both.txt sits in both archives, so finding it must
// not depend on the second one being readable.
TEST_F(BridgeResourcesTest, archiveResourcesComeFromVornCcThenIntroCc) {
    scene.vorn = {CcMember("both.txt", "vorn")};
    scene.intro = {CcMember("both.txt", "intro"), CcMember("intro.txt", "i")};
    scene.umbr = {CcMember("umbr.txt", "u")};
    install();
    // A broken intro.cc shows whether it is opened: not for a name in vorn.cc.
    breakIndex("INTRO.CC");
    // The bridge has to be made with reopen here, over the files as they stand with the broken
    // index. The later open(0, 0) finds intro.txt again, so it puts the scene back whole.
    VeltraVornBridge& bridge = reopen(0, 0);
    EXPECT_TRUE(bridge.hasArchiveResource("BOTH.TXT"));
    // rfind(prefix, 0) returns 0 only when the message starts with the prefix, so the rest of the
    // text is left free. A call that did not throw would give "(no exception)" and fail here.
    EXPECT_EQ(messageOf([&] { bridge.hasArchiveResource("intro.txt"); }).rfind("Invalid CC index extent: ", 0), 0u);

    VeltraVornBridge& sound = open(0, 0);
    EXPECT_TRUE(sound.hasArchiveResource("intro.txt"));
    // The member does exist in umbr.cc, so this shows that the general lookup leaves that archive
    // out instead of searching all three.
    EXPECT_FALSE(sound.hasArchiveResource("umbr.txt"));
    EXPECT_FALSE(sound.hasArchiveResource("none.txt"));
    EXPECT_EQ(textOf(sound.readArchiveResource("intro.txt", VornSceneArchive::Vorn)), "i");
    // The same name was just read through the Vorn selector. VornDirect stays in vorn.cc and names
    // that archive in its error, without trying intro.cc.
    EXPECT_EQ(messageOf([&] { sound.readArchiveResource("intro.txt", VornSceneArchive::VornDirect); }),
              "Missing resource in vorn.cc: intro.txt");
    EXPECT_EQ(messageOf([&] { sound.readArchiveResource("none.txt", VornSceneArchive::Umbr); }),
              "Missing resource in selected archive: none.txt");
}

// The loose file is stored in upper case and asked for in lower case, and its bytes differ from
// the member's, so the text returned tells which source was used.
TEST_F(BridgeResourcesTest, aLooseFileWinsOverTheMemberUnderProgramSelectors) {
    scene.vorn = {CcMember("fire.voc", "member")};
    scene.loose = {{"FIRE.VOC", bytesOf("loose")}};
    VeltraVornBridge& bridge = open(0, 0);
    for (const std::uint32_t selector : {5u, 6u, 7u, 8u})
        EXPECT_EQ(textOf(bridge.readArchiveResource("fire.voc", static_cast<VornSceneArchive>(selector))), "loose");
    // The loose file is still present at this point. The plain Vorn selector passes it over and
    // reads the archive.
    EXPECT_EQ(textOf(bridge.readArchiveResource("fire.voc", VornSceneArchive::Vorn)), "member");

    // With no loose file left, a program selector falls back to the archive member instead of
    // failing.
    scene.loose.clear();
    EXPECT_EQ(textOf(open(0, 0).readArchiveResource("fire.voc", VornSceneArchive::ProgramVorn)), "member");
}

// The New Game container of three members, cut into the six pieces.
std::vector<CcMember> newGameContainer() {
    // The sizes and fill bytes differ, so a wrong offset or length shows in the bytes read. The
    // empty member checks that a length of zero still counts as present.
    return {CcMember("maze.pty", Bytes(40, 0x11)), CcMember("roster.dat", Bytes(30, 0x22)),
            CcMember("empty.dat", Bytes{})};
}

TEST_F(BridgeResourcesTest, joinsTheNewGameContainerFromItsSixPieces) {
    const Bytes image = test::newGameImage(newGameContainer());
    // Literal: count 3, three index entries of 8 bytes, then 70 payload bytes.
    EXPECT_EQ(image.size(), 2u + 3u * 8u + 70u);
    // The piece count is asserted before the bridge is opened, because the reads below say
    // something about joining six pieces only if the image was really cut into six.
    scene.vorn = test::newGamePieces(image);
    ASSERT_EQ(scene.vorn.size(), 6u);
    VeltraVornBridge& bridge = open(0, 0);
    EXPECT_TRUE(bridge.hasInitialResource("MAZE.PTY", VornSide::Hollin));
    EXPECT_FALSE(bridge.hasInitialResource("other.pty", VornSide::Hollin));
    EXPECT_EQ(bridge.readInitialResource("maze.pty", VornSide::Hollin), Bytes(40, 0x11));
    EXPECT_EQ(bridge.readInitialResource("roster.dat", VornSide::Hollin), Bytes(30, 0x22));
    // An empty member reads as empty bytes, while an unknown name throws, so callers can tell the
    // two apart.
    EXPECT_TRUE(bridge.readInitialResource("empty.dat", VornSide::Hollin).empty());
    EXPECT_EQ(messageOf([&] { bridge.readInitialResource("other.pty", VornSide::Hollin); }),
              "Missing New Game resource: other.pty");
}

TEST_F(BridgeResourcesTest, joinsThePresentPiecesInOrder) {
    const Bytes image = test::newGameImage(newGameContainer());
    // One piece name is left out, which gives five pieces. A gap in the names must not stop the
    // joining.
    scene.vorn = test::newGamePieces(image, {"2a1c"});
    ASSERT_EQ(scene.vorn.size(), 5u);
    // Stored in the archive in reverse, so only the joining order restores the image.
    std::reverse(scene.vorn.begin(), scene.vorn.end());
    VeltraVornBridge& bridge = open(0, 0);
    EXPECT_EQ(bridge.readInitialResource("roster.dat", VornSide::Hollin), Bytes(30, 0x22));

    // With no piece present the joined container is too short even for its count. That is reported
    // as truncation, and the query throws instead of answering false.
    scene.vorn = {CcMember("unrelated", "x")};
    EXPECT_EQ(messageOf([&] { open(0, 0).hasInitialResource("maze.pty", VornSide::Hollin); }),
              "Truncated Hollin initial container");
}

TEST_F(BridgeResourcesTest, theUmbraneContainerComesFromUmbrCc) {
    scene.umbr = test::newGamePieces(test::newGameImage({CcMember("maze.pty", Bytes(5, 0x55))}), {"2a0c", "2a5c"});
    VeltraVornBridge& bridge = open(0, 0);
    // The raw side value 7 selects the same container as VornSide::Umbrane.
    EXPECT_TRUE(bridge.hasInitialResource("maze.pty", static_cast<VornSide>(7)));
    EXPECT_EQ(bridge.readInitialResource("maze.pty", VornSide::Umbrane), Bytes(5, 0x55));
    // This call takes no side and reads the same container, but a missing member gets its own
    // wording, which callers may see in place of "Missing New Game resource".
    EXPECT_EQ(bridge.readInitialUmbrResource("maze.pty"), Bytes(5, 0x55));
    EXPECT_EQ(messageOf([&] { bridge.readInitialUmbrResource("roster.dat"); }),
              "Missing UMBR New Game member: roster.dat");

    // Without umbr.cc both entry points throw the same message. Even the has query does not treat
    // a missing archive as a plain no.
    scene.writeUmbr = false;
    VeltraVornBridge& hollinOnly = open(0, 0);
    EXPECT_EQ(messageOf([&] { hollinOnly.hasInitialResource("maze.pty", VornSide::Umbrane); }),
              "Missing UMBR New Game archive");
    EXPECT_EQ(messageOf([&] { hollinOnly.readInitialUmbrResource("maze.pty"); }), "Missing UMBR New Game archive");
}

TEST_F(BridgeResourcesTest, readsTheSideTablesFromUmbrCc) {
    // Both sides' tables live in umbr.cc, Hollin's under vorn.mon and hollin.dat. Each text is
    // distinct, so a swapped side or table would show.
    scene.umbr = {CcMember("vorn.mon", "hollin monsters"), CcMember("umbr.mon", "umbrane monsters"),
                  CcMember("hollin.dat", "hollin objects"), CcMember("umbr.dat", "umbrane objects"),
                  CcMember("mae.vrn", Bytes(8192, 1)), CcMember("spells.vrn", Bytes(4928, 2))};
    VeltraVornBridge& bridge = open(0, 0);
    EXPECT_EQ(textOf(*bridge.readMonsterStatistics(VornSide::Hollin)), "hollin monsters");
    EXPECT_EQ(textOf(*bridge.readMonsterStatistics(VornSide::Umbrane)), "umbrane monsters");
    EXPECT_EQ(textOf(*bridge.readObjectVisualMetadata(VornSide::Hollin)), "hollin objects");
    EXPECT_EQ(textOf(*bridge.readObjectVisualMetadata(static_cast<VornSide>(2))), "umbrane objects");
    // 8192 and 4928 bytes are the largest sizes accepted for these two name tables. The next scene
    // adds one byte to each and both are refused.
    EXPECT_EQ(bridge.readItemMaterialNamesFromUmbrArchive()->size(), 8192u);
    EXPECT_EQ(bridge.readLearnedSpellNamesFromUmbrArchive()->size(), 4928u);

    scene.umbr = {CcMember("mae.vrn", Bytes(8193, 1)), CcMember("spells.vrn", Bytes(4929, 2))};
    VeltraVornBridge& oversized = open(0, 0);
    EXPECT_EQ(messageOf([&] { oversized.readItemMaterialNamesFromUmbrArchive(); }), "Oversized UMBR.CC/mae.vrn");
    EXPECT_EQ(messageOf([&] { oversized.readLearnedSpellNamesFromUmbrArchive(); }), "Oversized UMBR.CC/spells.vrn");
    // This archive has no .mon or .dat members. A missing table gives an empty optional, not an
    // exception.
    EXPECT_FALSE(oversized.readMonsterStatistics(VornSide::Hollin));
    EXPECT_FALSE(oversized.readMonsterStatistics(VornSide::Umbrane));
    EXPECT_FALSE(oversized.readObjectVisualMetadata(VornSide::Umbrane));
}

// For the side tables a missing archive means the same as a missing member: an empty optional. The
// New Game container differs, since it throws when umbr.cc is absent.
TEST_F(BridgeResourcesTest, withoutUmbrCcTheSideTablesAreAbsent) {
    scene.writeUmbr = false;
    VeltraVornBridge& bridge = open(0, 0);
    for (const VornSide side : {VornSide::Hollin, VornSide::Umbrane}) {
        EXPECT_FALSE(bridge.readMonsterStatistics(side));
        EXPECT_FALSE(bridge.readObjectVisualMetadata(side));
    }
    EXPECT_FALSE(bridge.readItemMaterialNamesFromUmbrArchive());
    EXPECT_FALSE(bridge.readLearnedSpellNamesFromUmbrArchive());
}

// Damage must not pass for absence. umbr.mon is in the archive and mae.vrn is not, yet both reads
// fail on the index, and the second still throws after the first has failed.
TEST_F(BridgeResourcesTest, aDamagedUmbrCcFailsEveryTableRead) {
    scene.umbr = {CcMember("umbr.mon", "m")};
    install();
    breakIndex("UMBR.CC");
    VeltraVornBridge& bridge = reopen(0, 0);
    EXPECT_EQ(messageOf([&] { bridge.readMonsterStatistics(VornSide::Umbrane); }).rfind("Invalid CC index extent: ", 0),
              0u);
    EXPECT_EQ(messageOf([&] { bridge.readItemMaterialNamesFromUmbrArchive(); }).rfind("Invalid CC index extent: ", 0),
              0u);
}

}  // namespace
}  // namespace kestrin::bridge_test
