// The installation report, printed by "kestrin --diagnostics" (run as a child
// process) for empty folders and synthetic installations, with the sound,
// game executable, save, ROM, language and file lines.
#include <gtest/gtest.h>
#include <zlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/diagnostics.h"
#include "kestrin_binary.h"
#include "host/settings.h"
#include "host/system.h"
#include "front/save_slot_listing.h"
#include "saves/save_file.h"
#include "saves/save_format.h"
#include "support/app/game_folder.h"
#include "support/audio/mt32_roms.h"
#include "support/audio/vorn_cfg.h"
#include "support/data/installation_files.h"
#include "support/data/iso_volume.h"
#include "support/saves/save_snapshots.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::GameFolder;
using test::kestrin;
using test::PlayerEnvironment;
using test::ProcessResult;

// The tail of a whole report. Paths inside the player's folder are printed with the %LOCALAPPDATA%
// prefix instead of the real location, so this text can be a constant although each test gets its
// own PlayerEnvironment. It follows kRomAndLanguageLines wherever a test compares the complete
// output.
const char* const kFileLines =
    "settings.file: %LOCALAPPDATA%/Kestrin/settings.ini\n"
    "window.file: %LOCALAPPDATA%/Kestrin/window.ini\n"
    "log.file: %LOCALAPPDATA%/Kestrin/logs/kestrin.log\n";

// The ROM and language lines when no ROM folder variable, ROM file or settings file has been set
// up. Tests that change one of these spell out their own lines instead.
const char* const kRomAndLanguageLines =
    "roms.folder: %LOCALAPPDATA%/Kestrin/roms\n"
    "roms.control: missing\n"
    "roms.pcm: missing\n"
    "language: English\n";

// The first three lines of a report. The Windows version is asked for in the test process while
// the report comes from the child, so both must see the same system. The program version is a
// literal: raising it in the program means raising it here, or the tests that build on this text
// fail.
std::string head(const fs::path& game) {
    return "version: Kestrin 0.20.1\nwindows: " + windowsVersion() + "\ngame.folder: " + game.string() + "\n";
}

std::string crcHex(const std::string& bytes) {
    // Eight hex digits and the terminator. The zero padding matters because the digits become part
    // of a folder name: a checksum of 0x1a2b has to read 00001a2b.
    char text[9];
    std::snprintf(text, sizeof text, "%08lx",
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return text;
}

std::string sizeHex(std::size_t size) {
    // Sixteen digits and the terminator, enough for a 64-bit size. The 70000-byte VORN.CC of the
    // game folder fixture gives 0000000000011170.
    char text[17];
    std::snprintf(text, sizeof text, "%016zx", size);
    return text;
}

// The report of a command that must succeed.
std::string report(const std::vector<std::string>& arguments) {
    // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
    // value. After a failure the output is still returned, so the caller's own checks run and show
    // it. Standard error must stay empty even when the report describes a fault.
    const ProcessResult run = kestrin(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run.out;
}

TEST(Diagnostics, aFolderWithoutGameDataStillGivesEveryOtherLine) {
    PlayerEnvironment env;
    const fs::path empty = env.root() / "empty";
    fs::create_directories(empty);
    // The comparison is exact, so it also proves that no archive, sound, game.exe or saves line is
    // printed when there is no game data.
    EXPECT_EQ(report({"--diagnostics", empty.string()}),
              head(empty) +
                  "cfg.source: installed\n"
                  "game.status: unusable: No complete CD source (VORN.CC, UMBR.CC and INTRO.CC required; sources "
                  "are never mixed)\n" +
                  kRomAndLanguageLines + kFileLines);

    // No folder at all: the player's sentence names it.
    const fs::path absent = env.root() / "absent";
    // A folder that does not exist gives a different status text from an empty one, plus the
    // game.fault line, and the command still ends with status 0, as report() demands.
    EXPECT_EQ(report({"--diagnostics", absent.string()}),
              head(absent) + "cfg.source: installed\ngame.status: unusable: No usable World of Vorn data found\n" +
                  "game.fault: The game folder cannot be read: " + absent.string() + "\n" + kRomAndLanguageLines +
                  kFileLines);
}

// A log path that holds no file says where each run's log goes instead,
// or that none is kept.
TEST(Diagnostics, theLogLineSaysWhereNoLogCanBeKept) {
    PlayerEnvironment env;
    const fs::path logs = env.userFolder() / "logs";
    // Cuts out the log line without its newline. The root itself serves as the game folder, since
    // the game lines do not matter here. If the line were absent, find would give npos and substr
    // would throw std::out_of_range, which ends the test as failed.
    const auto logLine = [&] {
        const std::string text = report({"--diagnostics", env.root().string()});
        const std::size_t at = text.find("log.file: ");
        return text.substr(at, text.find('\n', at) - at);
    };
    // Creates a folder at the log's own path, so no file can be opened there. The start log's path
    // is still free at this point, and the line names it as the place where the log stays.
    fs::create_directories(logs / "kestrin.log");
    EXPECT_EQ(logLine(), "log.file: %LOCALAPPDATA%/Kestrin/logs/kestrin.log (is a folder, not a file: each run's log "
                         "stays %LOCALAPPDATA%/Kestrin/logs/kestrin-start.log)");
    // The folder from the step above stays in place, so now both paths are blocked. Only with both
    // taken does the line say that no log is kept.
    fs::create_directories(logs / "kestrin-start.log");
    EXPECT_EQ(logLine(), "log.file: %LOCALAPPDATA%/Kestrin/logs/kestrin.log (no log is kept: "
                         "%LOCALAPPDATA%/Kestrin/logs/kestrin-start.log is a folder, not a file)");
}

TEST(Diagnostics, fullReportOfASyntheticInstallation) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    const GameFolder folder;
    folder.write(game);
    // The data id is put together here from the fixture's bytes, independently of the program:
    // size and checksum of VORN.CC, then size and checksum of UMBR.CC. It has to match exactly,
    // because it also names the folder in which the report looks for saves.
    const std::string dataId = sizeHex(folder.plain.vorn.size()) + "-" + crcHex(folder.plain.vorn) + "-" +
                               sizeHex(folder.plain.umbr.size()) + "-" + crcHex(folder.plain.umbr);
    // One slot file and one folder named like a slot both count.
    const fs::path saves = env.data() / "Kestrin" / "Saves" / dataId;
    test::writeFileBytes(saves / "slot-0.kvsave", "save");
    fs::create_directories(saves / "slot-7.kvsave");
    // This name is not counted, so the expected total stays 2, for slots 0 and 7. The contents of
    // slot-0 are no real save either, which shows that the count goes by name and does not decode
    // the files.
    test::writeFileBytes(saves / "slot-10.kvsave", "not a slot");

    // The complete report in order, so a new, missing or moved line fails the test. Paths in the
    // game folder are printed in full, unlike those in the player's folder. No saves.resume or
    // saves.other-copies line appears, because nothing here is named as a resume point and no
    // other data id has a folder.
    const std::string expected =
        head(game) +
        "cfg.source: installed\n"
        "game.status: usable\n"
        "game.edition: World of Vorn (CD)\n"
        "game.archives: plain GAME " + (game / "GAME").string() + "; UI " + (game / "WORLD" / "VORN.DAT").string() + "\n"
        "archive.hollin: " + (game / "GAME" / "VORN.CC").string() + " (70000 bytes)\n"
        "archive.umbrane: " + (game / "GAME" / "UMBR.CC").string() + " (15 bytes)\n"
        "archive.intro: " + (game / "GAME" / "INTRO.CC").string() + " (13 bytes)\n"
        "cfg.file: " + (game / "WORLD" / "VORN.CFG").string() + "\n"
        "sound.speech: Sound Blaster; played\n"
        "sound.music: Adlib; played\n"
        "sound.digital-port: 0x220\n"
        "sound.music-port: 0x388\n"
        "sound.irq: 7\n"
        "sound.dma: 1\n"
        "sound.automatic-volume: yes\n"
        "game.exe: usable for intros and Hollin ending\n"
        "game.data-id: " + dataId + "\n"
        "saves.folder: %LOCALAPPDATA%/Kestrin/Saves/" + dataId + "\n"
        "saves.used-slots: 2\n" +
        kRomAndLanguageLines + kFileLines;
    EXPECT_EQ(report({"--diagnostics", game.string()}), expected);
}

// The resume point and the saves of other copies (other data ids' folders)
// are named for the launcher's first page.
TEST(Diagnostics, theResumePointAndTheSavesOfAnotherCopyAreNamed) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    const GameFolder folder;
    folder.write(game);
    // The same checksum as crcHex, but as a number for the snapshot's signature. zlib returns an
    // unsigned long, hence the cast.
    const auto crcOf = [](const std::string& bytes) {
        return static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    };
    VornSaveSnapshot snapshot = test::saveSnapshot();
    // The signature must describe the archives just written to the game folder. The save's folder
    // name is derived from it below, and with other values the file would land in another copy's
    // folder.
    snapshot.signature = {folder.plain.vorn.size(), crcOf(folder.plain.vorn), true, folder.plain.umbr.size(),
                          crcOf(folder.plain.umbr)};
    snapshot.name = "Ab";
    const std::vector<std::uint8_t> bytes = VornSaveFormat::encode(snapshot);
    const fs::path saves = env.data() / "Kestrin" / "Saves";
    // The resume file sits beside where slot files would be but is not one of them, which is why
    // saves.used-slots is expected to be 0 further down.
    const fs::path resume = saves / VornSaveFile::dataId(snapshot.signature) / "resume-3.kvsave";
    test::writeFileBytes(resume, std::string(bytes.begin(), bytes.end()));
    // Two files in a single foreign folder, and the expected count is 2, so files are counted and
    // not folders. Their text is no valid save, so they are counted without being decoded.
    for (const char* other : {"slot-0.kvsave", "slot-4.kvsave"}) {
        test::writeFileBytes(saves / "0000000000000001-00000000-no-umbrane" / other, "a save of another copy");
    }
    const std::string text = report({"--diagnostics", game.string()});
    // This copy's archives hold no map names: the map is named by its number.
    const std::string when = vornWrittenWhen(resume);
    EXPECT_NE(text.find("\nsaves.resume: Resume Ab, Map 23, " + when + "\n"), std::string::npos) << text;
    // The short line leaves out the map and the last word of the time: the cut is made at the last
    // space in `when`, so "a b c" would become "a b".
    EXPECT_NE(text.find("\nsaves.resume.short: Resume Ab, " + when.substr(0, when.rfind(' ')) + "\n"),
              std::string::npos)
        << text;
    // With both lines in one search string, the resume line is required to follow the slot count
    // directly.
    EXPECT_NE(text.find("\nsaves.used-slots: 0\nsaves.resume: "), std::string::npos) << text;
    EXPECT_NE(text.find("\nsaves.other-copies: 2\n"), std::string::npos) << text;
}

TEST(Diagnostics, aDiscImageInstallationNamesTheImageForEveryArchive) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "cd";
    // The three archives lie inside one raw disc image described by a cue file. Each archive line
    // therefore names the same image path but gives the archive's own size.
    test::CdInstallation cd;
    cd.write(game);
    const std::string text = report({"--diagnostics", game.string()});
    const std::string image = (game / "GAME1.BIN").string();
    // The block stops in the middle of the game.exe line, which leaves the reason unchecked. The
    // sound.error line shows that an unacceptable VORN.CFG costs only the sound lines: game.exe
    // still follows.
    const std::string expected =
        "game.status: usable\n"
        "game.edition: World of Vorn (CD)\n"
        "game.archives: cue " + (game / "game1.ins").string() + "; UI " + (game / "WORLD" / "VORN.DAT").string() +
        "\n"
        "archive.hollin: " + image + " (" + std::to_string(test::defaultVornCc().size()) + " bytes)\n"
        "archive.umbrane: " + image + " (" + std::to_string(test::defaultUmbrCc().size()) + " bytes)\n"
        "archive.intro: " + image + " (" + std::to_string(test::defaultIntroCc().size()) + " bytes)\n"
        "cfg.file: " + (game / "WORLD" / "VORN.CFG").string() + "\n"
        "sound.error: " + (game / "WORLD" / "VORN.CFG").string() + ": Malformed VORN.CFG: expected 29 or 30 bytes\n"
        "game.exe: unusable: ";
    EXPECT_NE(text.find(head(game) + "cfg.source: installed\n" + expected), std::string::npos) << text;
    // Archives read out of the image give an id of the same form as loose files, computed over the
    // archive's bytes and not over the image.
    EXPECT_NE(text.find("\ngame.data-id: " + sizeHex(test::defaultVornCc().size()) + "-" +
                        crcHex(test::defaultVornCc()) + "-" + sizeHex(test::defaultUmbrCc().size()) + "-" +
                        crcHex(test::defaultUmbrCc()) + "\nsaves.folder: "),
              std::string::npos)
        << text;
    // A damaged sector inside VORN.CC, past its index, passes detection but
    // not the reading of the archive for the data id: a second status line
    // follows "usable".
    test::IsoLayout layout;
    // The volume is rebuilt to obtain its layout, and the installation is written again so that
    // the block numbers match the image on disk.
    cd.volume = test::IsoVolume{}.build(&layout);
    cd.write(game);
    std::string bytes = test::readFileBytes(game / "GAME1.BIN");
    // A raw MODE1 sector takes 2352 bytes. Adding 1 to the file's first block skips the sector
    // with the archive's index: a file at block 30 would be damaged in sector 31, at byte 72912.
    // The next line then clears the first FF of that sector's sync pattern.
    const std::size_t sector = std::size_t{layout.fileBlocks.at("VORN.CC;1") + 1} * 2352;
    bytes[sector + 1] = 0;  // sync is 00, ten FF, 00
    test::writeFileBytes(game / "GAME1.BIN", bytes);
    const std::string damaged = report({"--diagnostics", game.string()});
    EXPECT_NE(damaged.find("\ngame.status: usable\n"), std::string::npos) << damaged;
    // The leading newline ties the match to the start of a line. The text after the bar is left
    // open. The checks below place this second status after game.exe and before the ROM lines, and
    // require that neither the data id nor the saves folder is printed, as both depend on reading
    // the archives.
    const std::size_t second = damaged.find("\ngame.status: unusable: Invalid MODE1/2352 sync or mode: " + image + "|");
    ASSERT_NE(second, std::string::npos) << damaged;
    EXPECT_GT(second, damaged.find("\ngame.exe: unusable: "));
    EXPECT_NE(damaged.find("\nroms.folder: ", second), std::string::npos);
    EXPECT_EQ(damaged.find("game.data-id"), std::string::npos);
    EXPECT_EQ(damaged.find("saves.folder"), std::string::npos);
}

TEST(Diagnostics, anArchiveWithAMemberPastItsEndIsReportedDamaged) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    GameFolder folder;
    folder.plain.umbr.pop_back();  // its one member now ends a byte past the file
    folder.write(game);
    // UMBR.CC has 15 bytes in the full report above, so it has 14 after the cut.
    const std::string identity = (game / "GAME" / "UMBR.CC").string() + "|0|0|0|14";
    // The status is "damaged" here, not "unusable", and the report goes straight from it to the
    // ROM lines, without archive, sound or game.exe lines.
    EXPECT_EQ(report({"--diagnostics", game.string()}),
              head(game) + "cfg.source: installed\ngame.status: damaged: CC member payload is truncated: " + identity +
                  "\n" + kRomAndLanguageLines + kFileLines);
    // Asking for a report on damaged data must not leave a saves folder behind.
    EXPECT_FALSE(fs::exists(env.userFolder() / "Saves"));
}

// An archive the user may not read: the reader's words stay on the status
// line, and the player's sentence for the folder follows it. The superuser
// reads whatever the permissions say, so there the test has nothing to show.
TEST(Diagnostics, anArchiveThatCannotBeReadGivesThePlayersSentence) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    GameFolder folder;
    folder.write(game);
    const fs::path vorn = game / "GAME" / "VORN.CC";
    fs::permissions(vorn, fs::perms::none);
    // The system is asked directly whether the file can still be read, rather than comparing user
    // ids, so any user whom the permissions do not stop is skipped.
    if (::access(vorn.c_str(), R_OK) == 0) GTEST_SKIP() << "permissions do not stop this user";
    const std::string out = report({"--diagnostics", game.string()});
    // Access is given back before the checks on the text. report() uses only EXPECT, so control
    // reaches this line even when the command failed.
    fs::permissions(vorn, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(out.find("game.status: unusable: Cannot open read-only source: " + vorn.string() + "|"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\ngame.fault: The game folder cannot be read: " + game.string() + "\n"), std::string::npos)
        << out;
}

TEST(Diagnostics, soundLinesShowUnknownDevicesAndUnreadableFiles) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    GameFolder folder;
    test::VornCfgFixture cfg;
    cfg.digital = 10;  // Sound Blaster 16
    // This id belongs to a device that has a name but is not played, so the music line ends in
    // "silent" while the speech line ends in "played".
    cfg.music = 9;
    cfg.digitalPort = 0;
    cfg.automaticVolume = 0;
    folder.cfg = cfg.bytes();
    folder.write(game);
    const std::string installed = report({"--diagnostics", game.string()});
    // The three lines are searched for as one string, which fixes their order. A port of 0 is
    // printed as 0x0, without padding and without being treated as an error.
    EXPECT_NE(installed.find("\nsound.speech: Sound Blaster 16; played\nsound.music: Rorazi TAP-10; silent\n"
                             "sound.digital-port: 0x0\n"),
              std::string::npos)
        << installed;
    EXPECT_NE(installed.find("\nsound.automatic-volume: no\n"), std::string::npos);

    // An explicit file is named at once and read only for the sound lines;
    // a 28-byte one fails there and the report goes on.
    test::VornCfgFixture shortCfg;
    shortCfg.size = 28;
    const std::vector<std::uint8_t> bytes = shortCfg.bytes();
    const fs::path explicitCfg = env.root() / "short.cfg";
    test::writeFileBytes(explicitCfg, std::string(bytes.begin(), bytes.end()));
    const std::string explicitReport = report({"--diagnostics", game.string(), "--vorn-cfg", explicitCfg.string()});
    // With an explicit file, cfg.file comes before game.status. For an installed configuration it
    // comes after the archive lines, as in the full report.
    EXPECT_NE(explicitReport.find(head(game) + "cfg.source: explicit\ncfg.file: " + explicitCfg.string() +
                                  "\ngame.status: usable\n"),
              std::string::npos)
        << explicitReport;
    // game.exe follows the error directly, so none of the usual sound lines is printed for a file
    // that cannot be decoded.
    EXPECT_NE(explicitReport.find("\nsound.error: " + explicitCfg.string() +
                                  ": Malformed VORN.CFG: expected 29 or 30 bytes\ngame.exe: usable"),
              std::string::npos)
        << explicitReport;
    // The installation's own VORN.CFG exists but must not be named, because the explicit file
    // takes its place.
    EXPECT_EQ(explicitReport.find("\ncfg.file: " + (game / "WORLD" / "VORN.CFG").string()), std::string::npos);

    // A missing explicit file: detection and the archives still show.
    const std::string missing =
        report({"--diagnostics", game.string(), "--vorn-cfg", (env.root() / "none.cfg").string()});
    EXPECT_NE(missing.find("\narchive.intro: "), std::string::npos);
    EXPECT_NE(missing.find("\nsound.error: Cannot read VORN.CFG: " + (env.root() / "none.cfg").string() + "\n"),
              std::string::npos)
        << missing;

    // An unknown speech device id (not in any menu row, yet accepted by the
    // checks: the installer ids stop at 10).
    test::VornCfgFixture unknown;
    unknown.digital = 4;
    const std::vector<std::uint8_t> unknownBytes = unknown.bytes();
    test::writeFileBytes(env.root() / "unknown.cfg", std::string(unknownBytes.begin(), unknownBytes.end()));
    const std::string unknownReport =
        report({"--diagnostics", game.string(), "--vorn-cfg", (env.root() / "unknown.cfg").string()});
    // An id without a name is printed as its number, and the line still says "played".
    EXPECT_NE(unknownReport.find("\nsound.speech: Unknown (4); played\n"), std::string::npos) << unknownReport;
}

TEST(Diagnostics, ownedCopyAndItsFailures) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    GameFolder{}.write(game);
    const fs::path owned = env.userFolder() / "VORN.CFG";
    test::VornCfgFixture cfg;
    // The full report shows Adlib for the fixture's default music device. A different one here
    // proves that the owned copy was read and not the installation's file.
    cfg.music = 3;
    const std::vector<std::uint8_t> bytes = cfg.bytes();
    test::writeFileBytes(owned, std::string(bytes.begin(), bytes.end()));
    const std::string good = report({"--diagnostics", game.string()});
    EXPECT_NE(good.find("\ncfg.source: owned\ncfg.file: %LOCALAPPDATA%/Kestrin/VORN.CFG\ngame.status: usable\n"),
              std::string::npos)
        << good;
    EXPECT_NE(good.find("\nsound.music: Sound Blaster Pro; played\n"), std::string::npos);

    // Seven bytes, neither 29 nor 30. The report keeps the owned copy as its source instead of
    // going back to the installed file, and the same message appears twice, as cfg.error and again
    // as sound.error.
    test::writeFileBytes(owned, "damaged");
    const std::string damaged = report({"--diagnostics", game.string()});
    const std::string message = "%LOCALAPPDATA%/Kestrin/VORN.CFG: Malformed VORN.CFG: expected 29 or 30 bytes";
    EXPECT_NE(damaged.find("\ncfg.error: " + message + "\ncfg.source: owned\ncfg.file: %LOCALAPPDATA%/Kestrin/VORN.CFG\n"),
              std::string::npos)
        << damaged;
    EXPECT_NE(damaged.find("\nsound.error: " + message + "\n"), std::string::npos);

    // Without a player directory the recovery fails too and ends the group.
    // The log line needs the player directory as well, unless the log file
    // is named on its own; that failure leaves the report unwritten.
    env.env().set("KESTRIN_PLAYER_DIR", "relative/dir");
    // kestrin() is called directly because report() would demand status 0 and an empty error
    // stream.
    const ProcessResult failed = kestrin({"--diagnostics", game.string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Kestrin failed: KESTRIN_PLAYER_DIR must be absolute\n");
    // The player directory stays relative. Naming the log file removes only the log line's need
    // for it, so the report can now be written with the error inside it.
    env.env().set("KESTRIN_LOG_FILE", (env.root() / "k.log").string());
    const std::string noPlayer = report({"--diagnostics", game.string()});
    // After cfg.error and the unusable status the ROM lines follow at once: there is no cfg.source
    // and no archive line.
    EXPECT_NE(noPlayer.find(head(game) +
                            "cfg.error: KESTRIN_PLAYER_DIR must be absolute\n"
                            "game.status: unusable: KESTRIN_PLAYER_DIR must be absolute\nroms.folder: "),
              std::string::npos)
        << noPlayer;
}

TEST(Diagnostics, aMissingExecutableIsReportedAndTheReportGoesOn) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    GameFolder folder;
    // Everything except WORLD/VORN.EXE is written. The data id is expected right after the
    // game.exe line, so a missing executable does not keep the archives from being identified.
    folder.writeExe = false;
    folder.write(game);
    const std::string text = report({"--diagnostics", game.string()});
    EXPECT_NE(text.find("\ngame.exe: unusable: Hollin intro unavailable: missing or different WORLD/VORN.EXE "
                        "(calibrated English CD build required)\ngame.data-id: "),
              std::string::npos)
        << text;
}

TEST(Diagnostics, romLinesFollowTheRomFolderVariable) {
    PlayerEnvironment env;
    const fs::path empty = env.root() / "empty";
    fs::create_directories(empty);
    const fs::path roms = env.root() / "roms";
    test::Mt32RomFixture{}.write(roms / "a.rom", test::Mt32Part::Control);
    env.env().set("KESTRIN_MT32_ROM_DIR", roms.string());
    // Only a control part was written, yet both lines change from "missing" to "wrong or
    // incomplete": one unaccepted file in the folder is enough for that.
    EXPECT_NE(report({"--diagnostics", empty.string()})
                  .find("\nroms.folder: " + roms.string() + "\nroms.control: wrong or incomplete\nroms.pcm: wrong or "
                        "incomplete\nlanguage: English\n"),
              std::string::npos);

    // The path goes through "empty/.." back to the root and ends at the ROM file itself. A file
    // where a folder is expected gives roms.error in place of the roms.folder line.
    env.env().set("KESTRIN_MT32_ROM_DIR", (env.root() / "empty" / "..").string() + "/roms/a.rom");
    const std::string error = report({"--diagnostics", empty.string()});
    EXPECT_NE(error.find("\nroms.error: "), std::string::npos) << error;
    EXPECT_EQ(error.find("\nroms.folder: "), std::string::npos);
}

TEST(Diagnostics, languageLinesFromTheSettings) {
    PlayerEnvironment env;
    const fs::path empty = env.root() / "empty";
    fs::create_directories(empty);
    // This folder is deliberately not created. The settings ask for Russian, and the report has to
    // fall back to English while still naming the folder and the reason.
    const fs::path translation = env.root() / "ru";
    VornSettings settings;
    settings.language = VornLanguage::russian;
    settings.russian_translation = translation;
    test::writeFileBytes(env.userFolder() / "settings.ini", formatSettings(settings));
    const std::string text = report({"--diagnostics", empty.string()});
    EXPECT_NE(text.find("\nlanguage: English\nlanguage.translation: " + translation.string() +
                        "\nlanguage.error: Russian translation folder not found: " + translation.string() +
                        "\nsettings.file: "),
              std::string::npos)
        << text;

    // A relative settings path is not used: settings.file is printed with an empty value. The
    // Russian choice saved above no longer shows, and no translation or error line follows the
    // language.
    env.env().set("KESTRIN_SETTINGS_FILE", "relative.ini");
    const std::string none = report({"--diagnostics", empty.string()});
    EXPECT_NE(none.find("\nlanguage: English\nsettings.file: \nwindow.file: "), std::string::npos) << none;
}

}  // namespace
}  // namespace kestrin
