// Installation detection over synthetic installations: plain GAME folders,
// cue sheets with raw images, both at once, and every refusal.
#include "data/installation_detector.h"

#include <gtest/gtest.h>

#include "data/checked_archives.h"

#include <string>
#include <vector>

#include "support/data/error_text.h"
#include "support/data/installation_files.h"
#include "support/data/iso_volume.h"
#include "support/data/raw_image.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::cueText;
using test::messageOf;
using test::writeBytes;

// These texts are compared whole, so a changed word in the detector's message fails the tests that
// expect it.
const std::string kNoSource =
    "No complete CD source (VORN.CC, UMBR.CC and INTRO.CC required; sources are never mixed)";
const std::string kNoUi = "CD UI module missing: supply installed uncompressed English WORLD/VORN.DAT with --ui-data";
const std::string kNoCfg = "CD configuration missing: installed WORLD/VORN.CFG is required (never created by Kestrin)";

// gtest constructs a new fixture object for each TEST_F, so a test starts with its own temporary
// folder and finds under root() only what it writes there itself.
class DetectorTest : public ::testing::Test {
protected:
    // Every test installs under <temp>/install, so that the parent folder is
    // the test's own too.
    fs::path root() const { return temp_.path() / "install"; }
    // The detector reports resolved paths, so expected paths go through the same resolution;
    // otherwise a temporary folder reached through a symbolic link would not compare equal. The
    // weak form also accepts a path whose last parts do not exist.
    fs::path canonical(const fs::path& p) const { return fs::weakly_canonical(p); }
    // Gives the text of the exception that detect(root()) throws. The default argument is a
    // detector with no options set, which is the plain search.
    std::string detectMessage(const VornInstallationDetector& detector = {}) const {
        return messageOf([&] { detector.detect(root()); });
    }

private:
    test::TempFolder temp_;
};

TEST_F(DetectorTest, aPlainGameFolderGivesTheWholeRecord) {
    test::PlainInstallation{}.write(root());
    VornInstallationDetector detector;
    auto owner = std::make_shared<int>(1);
    // The aliasing constructor shares ownership with owner but stores a different pointer, so no
    // real translation has to be built. The pointer is only good for comparing, as is done below;
    // nothing may read through it.
    detector.translation = std::shared_ptr<const VornRussianTranslation>(
        owner, reinterpret_cast<const VornRussianTranslation*>(owner.get()));
    const std::optional<GameInstallation> found = detector.detect(root());
    ASSERT_TRUE(found.has_value());
    const GameInstallation& r = *found;
    const fs::path game = canonical(root() / "GAME");
    const fs::path world = canonical(root() / "WORLD");
    EXPECT_EQ(r.root, canonical(root()));
    EXPECT_EQ(r.sourceKind, 2u);
    EXPECT_EQ(r.vorn, ReadOnlyDataFile::plain(game / "VORN.CC"));
    EXPECT_EQ(r.umbr, ReadOnlyDataFile::plain(game / "UMBR.CC"));
    EXPECT_EQ(r.intro, ReadOnlyDataFile::plain(game / "INTRO.CC"));
    EXPECT_EQ(r.vornPath, game / "VORN.CC");
    EXPECT_EQ(r.umbrPath, game / "UMBR.CC");
    EXPECT_EQ(r.uiModule, ReadOnlyDataFile::plain(world / "VORN.DAT"));
    EXPECT_EQ(r.vornCfg, ReadOnlyDataFile::plain(world / "VORN.CFG"));
    EXPECT_EQ(r.source, "plain GAME " + game.string() + "; UI " + (world / "VORN.DAT").string());
    // The order is the installation root, then the GAME folder three times, once for each archive,
    // then the folder of the UI module. Repeats are kept, and the vector comparison checks both
    // order and count.
    const std::vector<fs::path> directories = {canonical(root()), game, game, game, world};
    EXPECT_EQ(r.dataDirectories, directories);
    EXPECT_TRUE(r.cdTracks.empty());
    EXPECT_EQ(r.translation, detector.translation);
    // detectCd leaves the translation empty although the detector holds one; only the record from
    // detect carries it.
    EXPECT_FALSE(detector.detectCd(root())->translation);
}

TEST_F(DetectorTest, namesAreFoundInAnyLetterCaseAndATrailingSlashChangesNothing) {
    test::PlainInstallation install;
    install.gameFolder = "game";
    install.vornName = "Vorn.cc";
    install.introName = "intro.CC";
    install.worldFolder = "World";
    install.write(root());
    const auto plainResult = VornInstallationDetector{}.detect(root());
    ASSERT_TRUE(plainResult);
    // The reported path keeps the spelling found on disk, not the upper-case spelling of the name
    // searched for.
    EXPECT_EQ(plainResult->vornPath, canonical(root() / "game" / "Vorn.cc"));
    // Appending an empty path adds a trailing separator, so this is the same folder written as
    // "install/".
    const auto slashResult = VornInstallationDetector{}.detect(root() / "");
    ASSERT_TRUE(slashResult);
    EXPECT_EQ(slashResult->source, plainResult->source);
    EXPECT_EQ(slashResult->root, plainResult->root);
}

// A path that is not a folder gives an empty optional, without an exception. A folder that exists
// but holds no archives is different: it throws kNoSource, as the refusal table below shows.
TEST_F(DetectorTest, aFileOrMissingPathIsNoInstallation) {
    writeBytes(root() / "file", "x");
    EXPECT_FALSE(VornInstallationDetector{}.detect(root() / "file"));
    EXPECT_FALSE(VornInstallationDetector{}.detect(root() / "absent"));
}

TEST_F(DetectorTest, aCueSheetWithItsRawImageGivesTheDiscRecord) {
    test::CdInstallation{}.write(root());
    const auto found = VornInstallationDetector{}.detect(root());
    ASSERT_TRUE(found);
    const fs::path image = canonical(root() / "GAME1.BIN");
    EXPECT_EQ(found->source, "cue " + canonical(root() / "game1.ins").string() + "; UI " +
                                 canonical(root() / "WORLD" / "VORN.DAT").string());
    ASSERT_TRUE(found->vorn);
    // For a disc source the path of an archive is the image that contains it, so vornPath and
    // umbrPath below are the same file.
    EXPECT_EQ(found->vorn->path, image);
    EXPECT_EQ(found->vorn->mode, ReadOnlyDataFile::RawMode1);
    EXPECT_EQ(found->vornPath, image);
    EXPECT_EQ(found->umbrPath, image);
    // Reading through the stream shows that the archive is located inside the image and that its
    // logical bytes come out without the raw sector framing. The buffer is sized from the stream,
    // so a wrong length also fails the comparison.
    auto stream = found->intro->open();
    std::string intro(stream->size(), '\0');
    stream->read(intro.data(), intro.size());
    EXPECT_EQ(intro, test::defaultIntroCc());
    // game1.ins is also disc 1's track list: here just the data track.
    const std::vector<VornCdTrack> tracks = {{1, 1, false, root() / "GAME1.BIN", 0, ""}};
    EXPECT_EQ(found->cdTracks, tracks);
    const fs::path folder = canonical(root());
    // The root and the image's folder are the same here, so it appears four times: once as the
    // root and once for each of the three archives.
    const std::vector<fs::path> directories = {folder, folder, folder, folder, canonical(root() / "WORLD")};
    EXPECT_EQ(found->dataDirectories, directories);
}

TEST_F(DetectorTest, identicalSheetAndFolderAgreeAndTheSheetIsChosen) {
    test::CdInstallation{}.write(root());
    test::PlainInstallation plain;
    // The disc installation already wrote WORLD, so the plain one adds just its archives.
    plain.worldFolder.clear();
    plain.write(root());
    const auto found = VornInstallationDetector{}.detect(root());
    ASSERT_TRUE(found);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(found->source.rfind("cue ", 0), 0u);
    const fs::path folder = canonical(root());
    const fs::path game = canonical(root() / "GAME");
    // The folder that was not chosen still adds its directories: 1 root, 3 for the sheet, 3 for
    // GAME and 1 for WORLD make 8.
    const std::vector<fs::path> directories = {folder, folder, folder, folder, game, game, game,
                                               canonical(root() / "WORLD")};
    EXPECT_EQ(found->dataDirectories, directories);
}

TEST_F(DetectorTest, candidatesThatDifferInOneByteConflict) {
    test::CdInstallation{}.write(root());
    test::PlainInstallation plain;
    plain.worldFolder.clear();
    plain.umbr = test::defaultUmbrCc();
    // Flipping one bit keeps the length, so a comparison of sizes alone would miss the difference.
    plain.umbr[100] ^= 1;
    plain.write(root());
    EXPECT_EQ(detectMessage(), "Conflicting CD source candidates: cue " + canonical(root() / "game1.ins").string() +
                                   " and plain GAME " + canonical(root() / "GAME").string());
}

TEST_F(DetectorTest, sheetsAreTakenInPathOrderAndMustAgree) {
    test::CdInstallation first;
    // The sheet that sorts last is written first, so picking sheets in order of creation would
    // choose B.BIN and fail the check on vornPath.
    first.sheetName = "b.ins";
    first.imageName = "B.BIN";
    first.write(root());
    test::CdInstallation second;
    second.sheetName = "A.INS";
    second.imageName = "A.BIN";
    second.writeWorld = false;
    second.write(root());
    const auto found = VornInstallationDetector{}.detect(root());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->vornPath, canonical(root() / "A.BIN"));
    EXPECT_TRUE(found->cdTracks.empty());  // neither is game1.ins nor game2.ins
}

TEST_F(DetectorTest, aFolderNamedGameIsACandidateAndSoIsItsOwnGameFolder) {
    const fs::path outer = root() / "Game";
    test::PlainInstallation{}.write(outer);  // Game/GAME/... and Game/WORLD
    test::PlainInstallation own;
    own.worldFolder.clear();
    // With "." the archives land directly in the outer folder, which then qualifies by its own
    // name, while its GAME subfolder qualifies as well.
    own.gameFolder = ".";
    own.write(outer);
    const auto found = VornInstallationDetector{}.detect(outer);
    ASSERT_TRUE(found);
    // The UI part after the semicolon is cut off, leaving only the description of the chosen
    // candidate. The outer folder comes before the GAME folder inside it.
    EXPECT_EQ(found->source.substr(0, found->source.find(';')), "plain GAME " + canonical(outer).string());
    EXPECT_EQ(found->dataDirectories.size(), 8u);

    // This overwrites the archives of the outer folder only, so its intro no longer equals the one
    // in GAME. The message names the candidates in the order they are tried.
    test::PlainInstallation different;
    different.worldFolder.clear();
    different.gameFolder = ".";
    different.intro = "other intro";
    different.write(outer);
    EXPECT_EQ(messageOf([&] { VornInstallationDetector{}.detect(outer); }),
              "Conflicting CD source candidates: plain GAME " + canonical(outer).string() + " and plain GAME " +
                  canonical(outer / "GAME").string());
}

TEST_F(DetectorTest, aDamagedArchiveIsRefusedByName) {
    // Each archive loses its last byte, so its one member runs past the end.
    const auto cut = [](std::string bytes) {
        bytes.pop_back();
        return bytes;
    };
    // Catches VornDamagedArchive alone, so the type of the exception is tested along with its
    // text. Any other exception leaves the lambda and fails the test, and an accepted folder
    // returns a text that matches no expected message.
    const auto damaged = [&](const fs::path& folder) -> std::string {
        try {
            VornInstallationDetector{}.detect(folder);
        } catch (const VornDamagedArchive& e) {
            return e.what();
        }
        return "(not refused as damaged)";
    };
    const std::string truncated = "CC member payload is truncated: ";
    for (const int which : {0, 1, 2}) {
        // The conditional on the next line yields the member itself, not a copy, so the assignment
        // changes the chosen archive. With which == 1, umbr is shortened and the other two stay
        // whole.
        test::PlainInstallation plain;
        (which == 0 ? plain.vorn : which == 1 ? plain.umbr : plain.intro) =
            cut(which == 0 ? test::defaultVornCc() : which == 1 ? test::defaultUmbrCc() : test::defaultIntroCc());
        const fs::path folder = root() / std::to_string(which);
        plain.write(folder);
        const char* names[] = {"VORN.CC", "UMBR.CC", "INTRO.CC"};
        EXPECT_EQ(damaged(folder),
                  truncated + ReadOnlyDataFile::plain(canonical(folder / "GAME") / names[which]).identity());
    }

    test::IsoVolume volume;
    // The game entries stand in the order VORN.CC, UMBR.CC, INTRO.CC, so index 1 replaces the
    // second archive.
    volume.game[1] = test::IsoVolumeEntry::file("UMBR.CC;1", cut(test::defaultUmbrCc()));
    test::CdInstallation cd;
    cd.volume = volume.build();
    cd.write(root() / "cd");
    // For an archive inside an image the identity begins with the image path and a bar. Only that
    // much is compared, since what follows depends on the place within the image.
    EXPECT_EQ(damaged(root() / "cd").rfind(truncated + canonical(root() / "cd" / "GAME1.BIN").string() + "|", 0), 0u)
        << damaged(root() / "cd");
}

TEST_F(DetectorTest, refusesIncompleteAndAmbiguousInstallations) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> build;
        // The message is a function because some texts contain the installation path, which is
        // known only once the case has its temporary folder.
        std::function<std::string(const fs::path&)> message;
    };
    const Case cases[] = {
        {"two archives only",
         [](const fs::path& r) {
             test::PlainInstallation p;
             p.writeIntro = false;
             p.write(r);
         },
         [](const fs::path&) { return kNoSource; }},
        {"nothing at all", [](const fs::path& r) { fs::create_directories(r); },
         [](const fs::path&) { return kNoSource; }},
        {"a .cue sheet is not looked at",
         [](const fs::path& r) {
             test::CdInstallation c;
             c.sheetName = "disc.cue";
             c.write(r);
         },
         [](const fs::path&) { return kNoSource; }},
        {"sheet names differing only in case",
         [](const fs::path& r) {
             test::PlainInstallation{}.write(r);
             // Both sheets hold text that is no cue sheet, yet the error concerns their names, so
             // the clash is reported before the content. This case needs a file system that tells
             // the two names apart.
             writeBytes(r / "Game1.INS", "broken");
             writeBytes(r / "game1.ins", "broken");
         },
         [](const fs::path&) { return std::string("Ambiguous case-insensitive cue name"); }},
        {"a sheet whose image lacks intro.cc, beside a complete folder",
         [](const fs::path& r) {
             test::PlainInstallation{}.write(r);
             test::IsoVolume volume;
             // INTRO.CC is the last entry of the game folder. The complete GAME folder beside the
             // sheet does not rescue it: a bad sheet is an error and is not skipped.
             volume.game.pop_back();
             test::CdInstallation c;
             c.volume = volume.build();
             c.writeWorld = false;
             c.write(r);
         },
         [](const fs::path&) { return std::string("Missing ISO9660 source entry: intro.cc"); }},
        {"WORLD and world",
         [](const fs::path& r) {
             test::PlainInstallation{}.write(r);
             fs::create_directories(r / "world");
         },
         [](const fs::path& r) { return "Ambiguous case-insensitive source name: " + r.string() + "/world"; }},
        {"VORN.DAT here and in the parent",
         [](const fs::path& r) {
             test::PlainInstallation{}.write(r);
             // The detector also looks in the parent folder, so a second VORN.DAT there makes the
             // choice ambiguous, whatever it contains.
             writeBytes(r.parent_path() / "WORLD" / "VORN.DAT", "x");
         },
         [](const fs::path&) { return std::string("Ambiguous WORLD/VORN.DAT; provide --ui-data"); }},
        {"no UI module",
         [](const fs::path& r) {
             test::PlainInstallation p;
             p.writeUi = false;
             p.write(r);
         },
         [](const fs::path&) { return kNoUi; }},
        {"VORN.DAT is a folder",
         [](const fs::path& r) {
             test::PlainInstallation p;
             p.writeUi = false;
             p.write(r);
             // A folder with the right name is reported as the wrong type and is not treated as a
             // missing module.
             fs::create_directories(r / "WORLD" / "VORN.DAT");
         },
         [](const fs::path& r) { return "Source entry has wrong file type: " + (r / "WORLD" / "VORN.DAT").string(); }},
        {"no VORN.CFG",
         [](const fs::path& r) {
             test::PlainInstallation p;
             p.writeCfg = false;
             p.write(r);
         },
         [](const fs::path&) { return kNoCfg; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, in place of the fixture's, keeps files such as the WORLD
        // folder written into the parent out of the next case.
        test::TempFolder temp;
        const fs::path r = temp.path() / "install";
        c.build(r);
        EXPECT_EQ(messageOf([&] { VornInstallationDetector{}.detect(r); }), c.message(r));
    }
}

TEST_F(DetectorTest, theUiModuleIsFoundInTheParentFolderToo) {
    test::PlainInstallation game;
    // The two halves are split: the archives go to install/CD/GAME and the UI files to
    // install/WORLD. Detection then starts in install/CD, so WORLD can be found only one level up.
    game.worldFolder.clear();
    game.write(root() / "CD");
    test::PlainInstallation world;
    world.gameFolder.clear();
    world.write(root());
    const auto found = VornInstallationDetector{}.detect(root() / "CD");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uiModule->path, canonical(root() / "WORLD" / "VORN.DAT"));
}

TEST_F(DetectorTest, chosenUiModuleAndConfigurationReplaceTheSearch) {
    test::PlainInstallation install;
    install.writeCfg = false;
    install.write(root());
    // With this file the ordinary search would stop with the ambiguity message. Getting kNoCfg
    // below therefore shows that a chosen module turns the search off.
    writeBytes(root().parent_path() / "WORLD" / "VORN.DAT", "makes the search ambiguous");
    writeBytes(root().parent_path() / "mine" / "vorn.dat", "chosen");

    VornInstallationDetector detector;
    detector.uiData = root().parent_path() / "mine" / "vorn.dat";
    EXPECT_EQ(detectMessage(detector), kNoCfg);  // looked for beside the chosen file

    writeBytes(root().parent_path() / "mine" / "Vorn.Cfg", "cfg");
    auto found = detector.detect(root());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uiModule->path, canonical(detector.uiData));
    EXPECT_EQ(found->vornCfg->path, canonical(root().parent_path() / "mine" / "Vorn.Cfg"));
    EXPECT_EQ(found->dataDirectories.back(), canonical(root().parent_path() / "mine"));

    detector.vornCfg = root().parent_path() / "player.cfg";
    // mine/Vorn.Cfg exists by now, but a chosen configuration that is missing is an error of its
    // own and does not fall back to it.
    EXPECT_EQ(detectMessage(detector), "Selected VORN.CFG is missing or not a file: " + detector.vornCfg.string());
    writeBytes(detector.vornCfg, "player");
    found = detector.detect(root());
    ASSERT_TRUE(found);
    // "player" has 6 bytes and the file beside the module has 3, so the size tells which one was
    // taken.
    EXPECT_EQ(found->vornCfg->size, 6u);

    detector.uiData = root() / "absent.dat";
    // install/WORLD/VORN.DAT is still there, so this shows that a missing chosen module does not
    // bring the search back.
    EXPECT_EQ(detectMessage(detector), kNoUi);
}

TEST_F(DetectorTest, unreadableDiscTrackListsAreStoredAsProblems) {
    test::PlainInstallation{}.write(root());
    // The image holds the same default archives as the GAME folder, so game2.ins is a second
    // candidate that agrees, and detection gets as far as the track list.
    writeBytes(root() / "GAME2.BIN", test::rawMode1Track(test::IsoVolume{}.build()));
    // Acceptable to the data-track reader, not to the track list reader.
    writeBytes(root() / "game2.ins", cueText({"FILE \"GAME2.BIN\" BINARY", "TRACK 01 MODE1/2352", "INDEX 01 00:00:00",
                                              "FILE \"T2.WAV\" WAVE", "TRACK 02 AUDIO", "PREGAP 00:02:00",
                                              "INDEX 01 00:00:00"}));
    const auto found = VornInstallationDetector{}.detect(root());
    ASSERT_TRUE(found);
    // One entry with disc 2, track 0 and the problem text stands for the whole list; the readable
    // data track is not listed beside it. Detection itself still succeeds.
    const std::vector<VornCdTrack> tracks = {{2, 0, false, {}, 0, "Unsupported CD cue metadata: PREGAP 00:02:00"}};
    EXPECT_EQ(found->cdTracks, tracks);
}

TEST_F(DetectorTest, sameComparesSizesFirstThenLogicalBytes) {
    writeBytes(root() / "a", std::string(70000, 'a'));
    writeBytes(root() / "b", std::string(70000, 'a'));
    std::string c(70000, 'a');
    // Only the last of 70000 bytes differs, so a comparison that stops before the end would call
    // the files equal.
    c[69999] = 'c';
    writeBytes(root() / "c", c);
    EXPECT_TRUE(same(ReadOnlyDataFile::plain(root() / "a"), ReadOnlyDataFile::plain(root() / "b")));
    EXPECT_FALSE(same(ReadOnlyDataFile::plain(root() / "a"), ReadOnlyDataFile::plain(root() / "c")));
    // The record is made from a file that exists and is then pointed at an absent one, so that
    // path and size can be set independently.
    ReadOnlyDataFile missing = ReadOnlyDataFile::plain(root() / "a");
    missing.path = root() / "absent";
    missing.size = 1;
    EXPECT_FALSE(same(ReadOnlyDataFile::plain(root() / "a"), missing));  // sizes differ: nothing opened
    // With equal sizes the contents must be read, and opening the absent file then throws.
    missing.size = 70000;
    EXPECT_THROW(same(ReadOnlyDataFile::plain(root() / "a"), missing), std::runtime_error);
}

}  // namespace
}  // namespace kestrin
