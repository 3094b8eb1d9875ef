// Tests of finding and reading the DOS executable and VORN.CFG of an
// installation on disk: the name matched without regard to letter case, the
// refusals of a missing, doubled or different executable, and the messages;
// an admitted installation read from the bytes it admitted.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/game_installation.h"
#include "front/cutscene_data.h"
#include "support/data/error_text.h"
#include "support/front/cutscene_exe.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::CutsceneExe;
using test::cutsceneCfg;
using test::messageOf;
using test::TempFolder;
using test::writeCutsceneInstallation;

using test::kCutsceneMalformedCfg;
using test::kCutsceneUnavailable;

class CutsceneDataInstalled : public ::testing::Test {
protected:
    std::string refusal(const GameInstallation& installation) {
        return messageOf([&] { VornCutsceneData::installed(installation); });
    }

    TempFolder folder;
    const std::vector<std::uint8_t> exe = CutsceneExe{}.build();
};

TEST_F(CutsceneDataInstalled, readsTheExecutableBesideTheUiModuleInAnyLetterCase) {
    for (const char* name : {"VORN.EXE", "vorn.exe", "Vorn.Exe"}) {
        const fs::path root = folder.path() / name;
        const GameInstallation installation =
            writeCutsceneInstallation(root, exe, cutsceneCfg(3, 9, 29), name);
        const VornCutsceneData data = VornCutsceneData::installed(installation);
        EXPECT_EQ(data.digitalDevice, 3u) << name;
        EXPECT_EQ(data.musicDevice, 9u);
        EXPECT_EQ(data.worldEnding.cd(3, 27), "cd3b2.eg2");
        EXPECT_FALSE(data.russian);
    }
}

TEST_F(CutsceneDataInstalled, refusesAChangedOrResizedExecutable) {
    std::vector<std::uint8_t> changed = exe;
    changed[0x1F700] ^= 0x20;
    std::vector<std::uint8_t> longer = exe;
    longer.push_back(0);
    std::vector<std::uint8_t> shorter = exe;
    shorter.pop_back();
    std::vector<std::uint8_t> large(VornCutsceneData::kMaxFileBytes + 1, 'M');
    int n = 0;
    for (const std::vector<std::uint8_t>* image : {&changed, &longer, &shorter, &large}) {
        const GameInstallation installation =
            writeCutsceneInstallation(folder.path() / std::to_string(n++), *image, cutsceneCfg());
        EXPECT_EQ(refusal(installation), kCutsceneUnavailable) << image->size();
    }
}

TEST_F(CutsceneDataInstalled, refusesAMissingDoubledOrNonFileExecutable) {
    // Only a name equal to vorn.exe counts; a longer one is ignored.
    GameInstallation lookalike =
        writeCutsceneInstallation(folder.path() / "lookalike", exe, cutsceneCfg(), "vorn.exe.bak");
    EXPECT_EQ(refusal(lookalike), kCutsceneUnavailable);

    GameInstallation doubled = writeCutsceneInstallation(folder.path() / "doubled", exe, cutsceneCfg());
    test::writeFileBytes(folder.path() / "doubled" / "WORLD" / "vorn.exe", exe);
    EXPECT_EQ(refusal(doubled), kCutsceneUnavailable);

    GameInstallation directory =
        writeCutsceneInstallation(folder.path() / "directory", exe, cutsceneCfg(), "other.bin");
    fs::create_directories(folder.path() / "directory" / "WORLD" / "Vorn.exe");
    EXPECT_EQ(refusal(directory), kCutsceneUnavailable);

    GameInstallation gone = writeCutsceneInstallation(folder.path() / "gone", exe, cutsceneCfg());
    fs::remove(folder.path() / "gone" / "WORLD" / "VORN.EXE");
    EXPECT_EQ(refusal(gone), kCutsceneUnavailable);
}

TEST_F(CutsceneDataInstalled, refusesAnInstallationWithoutUiModuleOrConfiguration) {
    const GameInstallation complete = writeCutsceneInstallation(folder.path(), exe, cutsceneCfg());
    GameInstallation noUi = complete;
    noUi.uiModule.reset();
    EXPECT_EQ(refusal(noUi), kCutsceneUnavailable);
    GameInstallation noCfg = complete;
    noCfg.vornCfg.reset();
    EXPECT_EQ(refusal(noCfg), kCutsceneUnavailable);

    // The UI module's folder must still be a folder.
    GameInstallation moved = complete;
    moved.uiModule->path = folder.path() / "elsewhere" / "VORN.DAT";
    EXPECT_EQ(refusal(moved), kCutsceneUnavailable);
}

TEST_F(CutsceneDataInstalled, namesAMalformedConfigurationAndAVanishedOne) {
    for (std::size_t size : {28, 31}) {
        const fs::path root = folder.path() / std::to_string(size);
        const GameInstallation installation = writeCutsceneInstallation(root, exe, cutsceneCfg(6, 1, size));
        EXPECT_EQ(refusal(installation), kCutsceneMalformedCfg) << size;
    }
    // Too large to be read at all is still a malformed configuration.
    const fs::path huge = folder.path() / "huge";
    const GameInstallation large =
        writeCutsceneInstallation(huge, exe, cutsceneCfg(6, 1, VornCutsceneData::kMaxFileBytes + 1));
    EXPECT_EQ(refusal(large), kCutsceneMalformedCfg);

    // A configuration that shrank after detection is a failed read.
    const fs::path root = folder.path() / "shrunk";
    const GameInstallation installation = writeCutsceneInstallation(root, exe, cutsceneCfg());
    test::writeFileBytes(root / "WORLD" / "VORN.CFG", cutsceneCfg(6, 1, 29));
    EXPECT_EQ(refusal(installation), kCutsceneUnavailable);
}

// An admitted installation gives its executable and configuration from the
// bytes admitted: the folder they were found in may be gone.
TEST_F(CutsceneDataInstalled, anAdmittedInstallationIsReadWithItsFolderGone) {
    const fs::path root = folder.path() / "admitted";
    const GameInstallation admitted = vornAdmitInstallation(writeCutsceneInstallation(root, exe, cutsceneCfg(3, 9, 29)));
    fs::remove_all(root / "WORLD");
    const VornCutsceneData data = VornCutsceneData::installed(admitted);
    EXPECT_EQ(data.digitalDevice, 3u);
    EXPECT_EQ(data.musicDevice, 9u);
}

}  // namespace
}  // namespace kestrin
