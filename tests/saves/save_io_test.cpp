// The save file services: path rules, the whole-file reader and the
// crash-safe writer with its lock, step hooks and clean-up.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/file_lock.h"
#include "host/system.h"
#include "saves/save_io.h"
#include "support/host/no_locks.h"
#include "support/host/odd_files.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Operation = VornSaveFile::Operation;

// The term i * 7 alone repeats after 256 bytes; adding i >> 9 raises the pattern by one every 512
// bytes, so two neighbouring 65536-byte chunks differ and a swapped or repeated chunk shows up in
// a comparison. With seed 3, byte 0 is 3 and byte 512 is 4.
std::vector<std::uint8_t> saveIoBytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
    }
    return bytes;
}

// The helper hands the file over as text; copying it into unsigned bytes lets a test compare it
// directly with a saveIoBytes result.
std::vector<std::uint8_t> saveIoFile(const fs::path& file) {
    const std::string text = test::readFileBytes(file);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Gives bare file names, not paths, in whatever order the directory yields them. Callers that take
// at(0) therefore rely on a single temporary being present at that moment.
std::vector<std::string> saveIoTemporaries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// Expected texts go through the host's own formatter, so the tests fix the step's wording and the
// error number without copying the system's description of the error.
std::string saveIoSystemError(const std::string& step, int code) {
    return hostErrorMessage(step, code);
}

// A private user folder (the writer lock lives there) and a save folder.
class SaveIoWriter : public testing::Test {
protected:
    // Makes the save folder but not the user folder. Tests that put something at the lock's path
    // first have to create env.userFolder() themselves.
    void SetUp() override { fs::create_directories(saves()); }

    fs::path saves() const { return env.root() / "saves"; }
    fs::path target() const { return saves() / "slot-1.kvsave"; }

    // GoogleTest builds a new fixture object per test, so folders and environment changes made
    // through this member belong to one test.
    test::PlayerEnvironment env;
};

TEST(SaveIoResolve, refusesNamesByTheirForm) {
    test::TempFolder temp;
    const fs::path dir = temp.path();
    const std::string device = "Save target cannot be a Windows device name";
    const std::string extension = "Save path requires a .kvsave extension";
    // A colon is a letter like any other, in a folder's name or the file's.
    fs::create_directories(dir / "home:player");
    // Device names are matched without regard to case and on the part before the first dot, hence
    // "Lpt9.old.kvsave" is refused. Only one digit from 1 to 9 counts: com0 and com10 pass. "nul"
    // has no extension either, yet gets the device message, so that rule comes first. ".kvsave" is
    // a bare name with no extension.
    const struct {
        fs::path target;
        std::string message;  // empty: accepted
    } cases[] = {
        {fs::path(), "Save path is empty"},
        {dir / "CON.kvsave", device},
        {dir / "com1.kvsave", device},
        {dir / "Lpt9.old.kvsave", device},
        {dir / "nul", device},
        {dir / "com0.kvsave", ""},
        {dir / "com10.kvsave", ""},
        {dir / "console.kvsave", ""},
        {dir / "slot.KVSAVE", ""},
        {dir / "slot.kvsave.bak", extension},
        {dir / "slot", extension},
        {dir / ".kvsave", extension},
        {dir / "slot:stream.kvsave", ""},
        {dir / "home:player" / "slot-0.kvsave", ""},
        {dir / "home:player" / "slot:0", extension},
        {dir / "sub" / ".." / "slot.kvsave", ""},
    };
    for (const auto& c : cases) {
        // The protected folder "game" is never created here, so a refusal can come only from the
        // form of the target's name. thrownBy answers "<no exception>" when the call returns
        // normally.
        const std::string got = test::thrownBy([&] { saveio::resolve(c.target, temp.path() / "game"); });
        EXPECT_EQ(got, c.message.empty() ? "<no exception>" : c.message) << c.target;
    }
}

TEST(SaveIoResolve, givesTheFinalPathOfAnExistingLocalFolder) {
    test::TempFolder temp;
    fs::create_directories(temp.path() / "real");
    fs::create_directory_symlink(temp.path() / "real", temp.path() / "link");
    // The folder part is resolved through the link, while the file need not exist yet. The
    // expected side is canonical too, because the temporary folder's own path may contain links.
    const fs::path resolved = saveio::resolve(temp.path() / "link" / "a.kvsave", temp.path() / "game");
    EXPECT_EQ(resolved, fs::canonical(temp.path() / "real") / "a.kvsave");

    EXPECT_EQ(test::thrownBy([&] { saveio::resolve(temp.path() / "absent" / "a.kvsave", "/nonexistent"); }),
              saveIoSystemError("Open save directory " + (temp.path() / "absent").string(), ENOENT));
    // A folder may carry a perfectly good save name, so the kind of the existing target is checked
    // as well as its spelling.
    fs::create_directories(temp.path() / "real" / "dir.kvsave");
    EXPECT_EQ(test::thrownBy([&] { saveio::resolve(temp.path() / "real" / "dir.kvsave", "/nonexistent"); }),
              "Save target must be an ordinary local file");
    // The link's destination is never created. The refusal is thus about the link itself: links
    // are followed in the folder part of a path but not in its last name.
    fs::create_symlink(temp.path() / "elsewhere.kvsave", temp.path() / "real" / "link.kvsave");
    EXPECT_EQ(test::thrownBy([&] { saveio::resolve(temp.path() / "real" / "link.kvsave", "/nonexistent"); }),
              "Save target must be an ordinary local file");
}

TEST(SaveIoResolve, refusesEveryWayIntoTheProtectedFolder) {
    test::TempFolder temp;
    const fs::path game = temp.path() / "game";
    fs::create_directories(game / "sub");
    fs::create_directories(temp.path() / "game2");
    // A link outside the game folder that leads into it, so comparing path texts alone would let
    // the third case through.
    fs::create_directory_symlink(game / "sub", temp.path() / "disguise");
    const std::string refusal = "Cannot save inside the commercial game installation";
    const struct {
        fs::path target;
        bool refused;
    } cases[] = {
        {game / "a.kvsave", true},
        {game / "sub" / "a.kvsave", true},
        {temp.path() / "disguise" / "a.kvsave", true},
        {temp.path() / "game2" / "a.kvsave", false},  // a sibling whose name begins alike
        {temp.path() / "a.kvsave", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::thrownBy([&] { saveio::resolve(c.target, game); }), c.refused ? refusal : "<no exception>")
            << c.target;
        // Protecting through a link protects the folder it names.
        fs::remove(temp.path() / "gamelink");
        // Creating a link fails if the name is taken, so the link of the previous pass has to be
        // removed first; on the first pass the removal finds nothing and does not throw.
        fs::create_directory_symlink(game, temp.path() / "gamelink");
        EXPECT_EQ(test::thrownBy([&] { saveio::resolve(c.target, temp.path() / "gamelink"); }),
                  c.refused ? refusal : "<no exception>")
            << c.target;
    }
    // A protected folder that does not exist protects nothing: the same target was refused in the
    // loop while "game" was the protected folder.
    EXPECT_NO_THROW(saveio::resolve(game / "a.kvsave", temp.path() / "missing"));
    // A protected path that exists but is no folder is reported as an error rather than ignored
    // like a missing one.
    test::writeFileBytes(temp.path() / "file", "x");
    EXPECT_EQ(test::thrownBy([&] { saveio::resolve(temp.path() / "a.kvsave", temp.path() / "file"); }),
              hostFolderRefusal("Save parent directory must already exist", (temp.path() / "file").string(), ENOTDIR));
    // Every absolute path lies below the root, so protecting "/" refuses a target that passed in
    // the table above.
    EXPECT_EQ(test::thrownBy([&] { saveio::resolve(temp.path() / "a.kvsave", "/"); }), refusal);
}

// A game folder that holds the data folder (a game kept in the home folder)
// still lets the managed tree be used, and nothing else.
TEST(SaveIoResolve, aProtectedAncestorOfTheDataFolderSparesTheManagedTree) {
    test::PlayerEnvironment env;
    const fs::path kestrin = env.data() / "Kestrin";
    // The resolver needs the target's folder to exist, so each level used below is made in
    // advance.
    fs::create_directories(kestrin / "Saves" / "id");
    fs::create_directories(env.data() / "other");
    const std::string refusal = "Cannot save inside the commercial game installation";
    // The data folder itself counts as holding the managed tree, just as the folder above it does.
    // Files directly in the data folder, in "Kestrin" and deeper are accepted, while the
    // neighbouring folder "other" stays refused.
    for (const fs::path& protectedFolder : {env.root(), env.data()}) {
        EXPECT_NO_THROW(saveio::resolve(env.data() / "x.kvsave", protectedFolder));
        EXPECT_NO_THROW(saveio::resolve(kestrin / "x.kvsave", protectedFolder));
        EXPECT_NO_THROW(saveio::resolve(kestrin / "Saves" / "id" / "x.kvsave", protectedFolder));
        EXPECT_EQ(test::thrownBy([&] { saveio::resolve(env.data() / "other" / "x.kvsave", protectedFolder); }),
                  refusal);
    }
    // This target sits above the data folder, so the exception for the managed tree does not reach
    // it.
    EXPECT_EQ(test::thrownBy([&] { saveio::resolve(env.root() / "x.kvsave", env.root()); }), refusal);
    // A protected folder inside the tree keeps the whole rule.
    EXPECT_EQ(test::thrownBy([&] { saveio::resolve(kestrin / "Saves" / "x.kvsave", kestrin); }), refusal);
    // "Kestrin" as a link to another folder is not the managed tree.
    fs::rename(kestrin, env.data() / "moved");
    // The rename freed the name for this link. Once resolved, the target lies in "other", which
    // the loop showed to be refused, so the spelling "Kestrin" alone earns no exception.
    fs::create_directory_symlink(env.data() / "other", kestrin);
    EXPECT_EQ(test::thrownBy([&] { saveio::resolve(kestrin / "x.kvsave", env.root()); }), refusal);
}

TEST(SaveIoOrdinary, tellsFilesFromEverythingElse) {
    test::TempFolder temp;
    const fs::path file = temp.path() / "a.kvsave";
    test::writeFileBytes(file, "x");
    // The second argument says whether a missing file is acceptable: with true the answer is
    // false, with false it is an ENOENT error. Anything present that is no regular file throws in
    // both modes.
    EXPECT_TRUE(saveio::ordinary(file, false));
    EXPECT_FALSE(saveio::ordinary(temp.path() / "b.kvsave", true));
    EXPECT_EQ(test::thrownBy([&] { saveio::ordinary(temp.path() / "b.kvsave", false); }),
              saveIoSystemError("Inspect save file " + (temp.path() / "b.kvsave").string(), ENOENT));
    // The allowance covers a missing file, not a missing folder: with true, an absent parent still
    // raises ENOENT, and a plain file in the parent's place raises ENOTDIR.
    EXPECT_EQ(test::thrownBy([&] { saveio::ordinary(temp.path() / "none" / "b.kvsave", true); }),
              saveIoSystemError("Inspect save file " + (temp.path() / "none" / "b.kvsave").string(), ENOENT));
    test::writeFileBytes(temp.path() / "plain", "");
    EXPECT_EQ(test::thrownBy([&] { saveio::ordinary(temp.path() / "plain" / "b.kvsave", true); }),
              saveIoSystemError("Inspect save file " + (temp.path() / "plain" / "b.kvsave").string(), ENOTDIR));
    ASSERT_EQ(::mkfifo((temp.path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink(file, temp.path() / "link");
    // The link points at an ordinary save and is refused all the same, so the check looks at the
    // link and not at its destination. The name "." stands for the temporary folder itself.
    for (const char* name : {"fifo", "link", "."}) {
        EXPECT_EQ(test::thrownBy([&] { saveio::ordinary(temp.path() / name, true); }),
                  "Save target must be an ordinary local file")
            << name;
    }
    EXPECT_EQ(test::thrownBy([&] { saveio::ordinary("/dev/null", true); }),
              "Save target must be an ordinary local file");
}

TEST(SaveIoRead, readsUpToFourMebibytes) {
    test::TempFolder temp;
    const fs::path file = temp.path() / "a.kvsave";
    test::writeFileBytes(file, "");
    EXPECT_TRUE(saveio::read(file).empty());
    // 4194304 bytes is 4 x 1048576, the largest size accepted; one byte more is refused below. An
    // empty file is valid and gives an empty vector.
    const std::vector<std::uint8_t> largest = saveIoBytes(4194304, 3);
    test::writeFileBytes(file, std::string(largest.begin(), largest.end()));
    EXPECT_EQ(saveio::read(file), largest);
    test::writeFileBytes(file, std::string(4194305, 'x'));
    EXPECT_EQ(test::thrownBy([&] { saveio::read(file); }), "Save file is oversized");
    // The message is the one saveio::ordinary gives for a missing file when absence is not
    // allowed.
    EXPECT_EQ(test::thrownBy([&] { saveio::read(temp.path() / "b.kvsave"); }),
              saveIoSystemError("Inspect save file " + (temp.path() / "b.kvsave").string(), ENOENT));
}

TEST(SaveIoRead, aFifoIsRefusedAtOnce) {
    test::TempFolder temp;
    const fs::path fifo = temp.path() / "slot-0.kvsave";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The steady clock keeps the measurement independent of changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(test::thrownBy([&] { saveio::read(fifo); }), "Save target must be an ordinary local file");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(SaveIoWriter, publishesTheBytesAndLeavesNoTemporary) {
    // The sizes cover no chunk, a partial one, exactly one full chunk of 65536 bytes, and several
    // chunks with a partial last one.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{200001}}) {
        const std::vector<std::uint8_t> bytes = saveIoBytes(size, static_cast<std::uint8_t>(size));
        int revalidations = 0;
        std::vector<Operation> asked;
        // The hook is asked before a step is allowed to go on; answering false lets the write
        // proceed normally, so here it merely records the order.
        saveio::write(target(), bytes, [&] { ++revalidations; }, [&](Operation op) {
            asked.push_back(op);
            return false;
        });
        EXPECT_EQ(saveIoFile(target()), bytes) << size;
        EXPECT_EQ(fs::file_size(target()), size);
        EXPECT_EQ(revalidations, 2);
        EXPECT_TRUE(saveIoTemporaries(saves()).empty());
        // Rounds up to whole chunks: 200001 bytes need 4. Each chunk asks twice, for Write and
        // ShortWrite, between one OpenTemporary and five closing steps, giving 1 + 8 + 5 = 14
        // questions. An empty save has no chunk and asks 6. A new step in the writer changes this
        // sum.
        const std::size_t chunks = (size + 65535) / 65536;
        EXPECT_EQ(asked.size(), 1 + 2 * chunks + 5) << size;
        EXPECT_EQ(asked.front(), Operation::OpenTemporary);
        EXPECT_EQ(asked.back(), Operation::Published);
    }
    // Masking with perms::all compares the nine access bits and leaves set-id and sticky bits out.
    // The folder must be 0700 and the lock file 0600.
    EXPECT_EQ(fs::status(env.userFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(env.userFolder() / "Kestrin-VornSaveWriter.lock").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SaveIoWriter, eachInjectedFailureKeepsTheOldFile) {
    const std::vector<std::uint8_t> old = saveIoBytes(100, 1);
    // 150000 bytes take three chunks, so a failure in Write or ShortWrite strikes at the first
    // chunk with most of the data still unwritten.
    const std::vector<std::uint8_t> fresh = saveIoBytes(150000, 2);
    // Published is the odd one out: it is asked after the rename, so the call throws although the
    // new bytes are already in place. A caller cannot read an exception as proof that the old file
    // remains.
    const struct {
        Operation step;
        std::string message;
        bool published;
    } cases[] = {
        {Operation::OpenTemporary, "Injected temporary open failure", false},
        {Operation::Write, "Injected write failure", false},
        {Operation::ShortWrite, "Short save write", false},
        {Operation::Flush, "Injected flush failure", false},
        {Operation::Close, "Injected close failure", false},
        {Operation::Replace, "Injected replacement failure", false},
        {Operation::Revalidate, "Injected re-validation failure", false},
        {Operation::Published, "Publish save file: injected failure", true},
    };
    for (const auto& c : cases) {
        // Restores the old content before each case, since the Published case leaves the fresh
        // bytes behind. Empty functions stand for no re-validation and no hook.
        saveio::write(target(), old, {}, {});
        const std::string got = test::thrownBy(
            [&] { saveio::write(target(), fresh, {}, [&](Operation op) { return op == c.step; }); });
        EXPECT_EQ(got, c.message);
        EXPECT_EQ(saveIoFile(target()), c.published ? fresh : old) << c.message;
        EXPECT_TRUE(saveIoTemporaries(saves()).empty()) << c.message;
    }
}

TEST_F(SaveIoWriter, aSkippedCleanUpIsReportedWithTheTemporary) {
    std::string temporary;
    const std::string got = test::thrownBy([&] {
        saveio::write(target(), saveIoBytes(10, 0), {}, [&](Operation op) {
            // The name is collected at Flush because the temporary exists by then and is the only
            // one in the folder.
            if (op == Operation::Flush) {
                temporary = saveIoTemporaries(saves()).at(0);
            }
            // The first true makes the write fail, the second makes the clean-up that follows fail
            // too. The error then keeps the original cause first and adds the path of the file
            // left behind.
            return op == Operation::Flush || op == Operation::CleanUpTemporary;
        });
    });
    EXPECT_EQ(got, "Injected flush failure; temporary cleanup failed: " + (target().parent_path() / temporary).string());
    EXPECT_TRUE(fs::exists(saves() / temporary));
    // No earlier write was made in this test, so a target found here could only have come from the
    // failed one.
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(SaveIoWriter, revalidationRefusesBeforeAndJustBeforeTheRename) {
    saveio::write(target(), saveIoBytes(10, 1), {}, {});
    // The first refusal passes unchanged: nothing exists yet.
    EXPECT_THROW(saveio::write(target(), saveIoBytes(10, 2), [] { throw std::logic_error("first"); }, {}),
                 std::logic_error);
    int calls = 0;
    try {
        saveio::write(target(), saveIoBytes(10, 2),
                      [&] {
                          // Lets the first call pass and refuses the second, when the temporary is
                          // already written and must be cleaned up.
                          if (++calls == 2) {
                              throw std::logic_error("second");
                          }
                      },
                      {});
        FAIL() << "second re-validation ignored";
    } catch (const std::logic_error&) {
        // logic_error and runtime_error are unrelated siblings, so the handler reached tells which
        // type arrived. The failure path keeps the text "second" but raises it as a runtime error.
        FAIL() << "the writer's failure path must raise a runtime error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "second");
    }
    EXPECT_EQ(saveIoFile(target()), saveIoBytes(10, 1));
    EXPECT_TRUE(saveIoTemporaries(saves()).empty());
}

TEST_F(SaveIoWriter, aHundredTakenNamesRefuseTheWrite) {
    // The next temporary number follows the one this write shows.
    std::string seen;
    // A first write reveals the naming scheme: the target's name, ".tmp-", the process id, a dash
    // and a counter. Five bytes make one chunk, so Write is asked once.
    saveio::write(target(), saveIoBytes(5, 1), {}, [&](Operation op) {
        if (op == Operation::Write) {
            seen = saveIoTemporaries(saves()).at(0);
        }
        return false;
    });
    // The counter follows the last dash; searching from the front would stop at the dash in
    // "slot-1".
    const std::size_t dash = seen.rfind('-');
    const std::string prefix = seen.substr(0, dash + 1);
    const std::uint64_t last = std::stoull(seen.substr(dash + 1));
    // Occupies exactly the hundred numbers the next write will try: if the last was 7, these are 8
    // to 107. With one fewer, the write would find a free name.
    for (std::uint64_t n = last + 1; n <= last + 100; ++n) {
        test::writeFileBytes(saves() / (prefix + std::to_string(n)), "taken");
    }
    EXPECT_EQ(test::thrownBy([&] { saveio::write(target(), saveIoBytes(5, 2), {}, {}); }),
              "Cannot create a unique temporary save");
    EXPECT_EQ(saveIoFile(target()), saveIoBytes(5, 1));
    // Names of a live process are never taken for orphans.
    EXPECT_EQ(saveIoTemporaries(saves()).size(), 100u);
    // Succeeds although all hundred files are still there, because the refused write used up those
    // numbers and the counter now stands beyond them.
    saveio::write(target(), saveIoBytes(5, 3), {}, {});
    EXPECT_EQ(saveIoFile(target()), saveIoBytes(5, 3));
}

TEST_F(SaveIoWriter, removesTheTemporariesOfDeadWriters) {
    // A child that ends at once provides a process id that belonged to a real process. _exit
    // leaves without flushing output buffers or running exit handlers copied from the test
    // program.
    const pid_t dead = fork();
    if (dead == 0) {
        _exit(0);
    }
    ASSERT_GT(dead, 0);
    // Until it is waited for, an ended child remains as a zombie and its id still counts as
    // existing, so the clean-up could take it for a live writer.
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    // Just one of the four names qualifies for removal: right target, dead process, numeric
    // counter. Each of the others breaks one of these conditions: a live process, another target,
    // or a counter that is no number.
    const std::string deadName = "slot-1.kvsave.tmp-" + std::to_string(dead) + "-4";
    const std::string liveName = "slot-1.kvsave.tmp-" + std::to_string(getpid()) + "-999999";
    const std::string otherTarget = "slot-2.kvsave.tmp-" + std::to_string(dead) + "-4";
    const std::string notOurs = "slot-1.kvsave.tmp-" + std::to_string(dead) + "-x";
    for (const std::string& name : {deadName, liveName, otherTarget, notOurs}) {
        test::writeFileBytes(saves() / name, "left");
    }
    saveio::write(target(), saveIoBytes(3, 0), {}, {});
    EXPECT_FALSE(fs::exists(saves() / deadName));
    for (const std::string& name : {liveName, otherTarget, notOurs}) {
        EXPECT_TRUE(fs::exists(saves() / name)) << name;
    }
}

TEST_F(SaveIoWriter, aFreshAccountGetsTheWholeDataFolderChain) {
    // No XDG_DATA_HOME and a home without ".local": the lock's folder and
    // every folder above it must be made.
    env.env().set("XDG_DATA_HOME", std::nullopt);
    // The target hangs off env.root(), so changing the data folder's variable moves the lock but
    // not the save.
    saveio::write(target(), saveIoBytes(3, 0), {}, {});
    EXPECT_EQ(saveIoFile(target()), saveIoBytes(3, 0));
    EXPECT_TRUE(fs::is_regular_file(env.home() / ".local" / "share" / "Kestrin" / "Kestrin-VornSaveWriter.lock"));

    // A file where a folder must go: the message names it and the real cause.
    const fs::path blocked = env.root() / "blocked";
    test::writeFileBytes(blocked, "");
    // The data folder would be "blocked/share", but the error must name "blocked", the level at
    // which making folders actually fails.
    env.env().set("XDG_DATA_HOME", (blocked / "share").string());
    EXPECT_EQ(test::thrownBy([&] { saveio::write(target(), saveIoBytes(5, 1), {}, {}); }),
              saveIoSystemError("Create folder " + blocked.string(), ENOTDIR));
    // The lock's folder is needed before the target is touched, so the earlier save survives this
    // failure.
    EXPECT_EQ(saveIoFile(target()), saveIoBytes(3, 0));
}

// A folder, a FIFO or a link (never followed) where the lock file goes: the
// save is written under the lock of the folder it goes into, which keeps a
// second writer of that folder waiting as the file's lock would.
TEST_F(SaveIoWriter, aLockPathThatIsNoFileLocksTheSavesFolderInstead) {
    const fs::path lockFile = env.userFolder() / "Kestrin-VornSaveWriter.lock";
    fs::create_directories(env.userFolder());
    for (const test::OddFile kind : {test::OddFile::Folder, test::OddFile::Fifo, test::OddFile::DanglingLink}) {
        SCOPED_TRACE(static_cast<int>(kind));
        test::makeOddFile(lockFile, kind);
        // The seed depends on the kind, so every round writes different bytes and a file left from
        // the round before cannot pass for this one's.
        saveio::write(target(), saveIoBytes(3, static_cast<std::uint8_t>(kind)), {}, {});
        EXPECT_EQ(saveIoFile(target()), saveIoBytes(3, static_cast<std::uint8_t>(kind)));
        EXPECT_TRUE(saveio::writerLockFree());

        // flock belongs to the open file description, so this separate descriptor conflicts with
        // the writer's even inside one process.
        const int holder = ::open(saves().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        // LOCK_NB makes this fail at once, rather than hang, if the writer had kept the folder
        // locked after its save.
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        int asked = 0;
        // Says yes to AwaitLock alone. The increment counts the question and, being non-zero, also
        // supplies the true that ends the waiting at the first try instead of after the full time
        // limit.
        const VornSaveFile::StepHook giveUp = [&](Operation step) { return step == Operation::AwaitLock && ++asked; };
        EXPECT_EQ(test::thrownBy([&] { saveio::write(target(), saveIoBytes(4, 9), {}, giveUp); }),
                  saveIoSystemError("Acquire save writer mutex", EWOULDBLOCK));
        EXPECT_EQ(asked, 1);
        ::close(holder);
        EXPECT_EQ(saveIoFile(target()), saveIoBytes(3, static_cast<std::uint8_t>(kind)));
        // Clears the path for the next kind; remove_all handles a folder, a FIFO and a link alike
        // and does not follow the link.
        fs::remove_all(lockFile);
    }
    EXPECT_FALSE(fs::exists(env.userFolder() / "nothing-here"));
}

// Where the file system grants no locks, saves are written all the same, and
// the run says once that nothing keeps a second copy out.
TEST_F(SaveIoWriter, withoutLocksSavesAreWrittenAndTheRunSaysSoOnce) {
    const test::NoLocks none;
    // One capture spans both writes, and the exact comparison fails if the second write repeats
    // the notice.
    testing::internal::CaptureStderr();
    saveio::write(target(), saveIoBytes(3, 0), {}, {});
    saveio::write(target(), saveIoBytes(5, 1), {}, {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), vornNoLocksText(env.userFolder()) + "\n");
    EXPECT_EQ(saveIoFile(target()), saveIoBytes(5, 1));
    EXPECT_TRUE(saveio::writerLockFree());
    EXPECT_TRUE(saveIoTemporaries(saves()).empty());
}

TEST_F(SaveIoWriter, aHeldLockFailsTheWriteAfterTenSeconds) {
    fs::create_directories(env.userFolder());
    const fs::path lockFile = env.userFolder() / "Kestrin-VornSaveWriter.lock";
    const int holder = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    // Held on its own open file description, this lock shuts out the writer although both run in
    // the same process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(test::thrownBy([&] { saveio::write(target(), saveIoBytes(3, 0), {}, {}); }),
              saveIoSystemError("Acquire save writer mutex", EWOULDBLOCK));
    const auto waited = std::chrono::steady_clock::now() - start;
    // With no hook to cut it short, the writer must wait at least ten seconds; the upper bound
    // leaves room for a slow machine while still catching an endless wait.
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_FALSE(fs::exists(target()));
    ::close(holder);
    // Closing the descriptor released the lock, so the same write now goes through; the lock file
    // itself may stay.
    EXPECT_NO_THROW(saveio::write(target(), saveIoBytes(3, 0), {}, {}));
}

TEST_F(SaveIoWriter, writesThroughTheFolderThatWasResolved) {
    const fs::path resolved = saveio::resolve(target(), env.root() / "game");
    const fs::path moved = env.root() / "moved";
    // While the write is under way, the folder is moved and an empty one takes its old name. The
    // save must follow the folder that was opened at the start and not the path, so it lands in
    // "moved" and the new folder stays empty.
    saveio::write(resolved, saveIoBytes(4, 1), {}, [&](Operation op) {
        if (op == Operation::Flush) {
            fs::rename(saves(), moved);
            fs::create_directories(saves());
        }
        return false;
    });
    EXPECT_EQ(saveIoFile(moved / "slot-1.kvsave"), saveIoBytes(4, 1));
    EXPECT_FALSE(fs::exists(target()));
}

TEST(SaveIoSlotDirectory, createsEveryLevelPrivatelyThroughTheResolver) {
    test::TempFolder temp;
    std::vector<fs::path> resolved;
    // Records each level it is shown. canonical throws for a path that does not exist, so every
    // folder has to be made before it is passed to the resolver.
    const auto resolver = [&](const fs::path& level) {
        resolved.push_back(level);
        return fs::canonical(level);
    };
    const fs::path slots = saveio::createSlotDirectory(resolver, [] { return std::string("id-1"); }, temp.path());
    EXPECT_EQ(slots, fs::canonical(temp.path()) / "Kestrin" / "Saves" / "id-1");
    // Four calls: the given root, "Kestrin", "Saves" and the id.
    ASSERT_EQ(resolved.size(), 4u);
    EXPECT_EQ(resolved[3], fs::canonical(temp.path()) / "Kestrin" / "Saves" / "id-1");
    // The root is left out because TempFolder made it; the three levels below it are created by
    // the call and must be private to the owner.
    for (const fs::path& level : {slots, slots.parent_path(), slots.parent_path().parent_path()}) {
        EXPECT_EQ(fs::status(level).permissions() & fs::perms::all, fs::perms::owner_all) << level;
    }
    // Re-opening finds the same folder; a relative root is refused.
    EXPECT_EQ(saveio::createSlotDirectory(resolver, [] { return std::string("id-1"); }, temp.path()), slots);
    EXPECT_EQ(test::thrownBy([&] {
                  saveio::createSlotDirectory(resolver, [] { return std::string("id"); }, fs::path("relative"));
              }),
              "Local AppData must be an absolute existing directory: relative (not an absolute path)");
    test::writeFileBytes(temp.path() / "Kestrin" / "Saves" / "file-id", "");
    // saveio::resolve expects a file, so a made-up name is appended to the folder and dropped
    // again from the result.
    const auto checked = [](const fs::path& p) { return saveio::resolve(p / "c.kvsave", "/nonexistent").parent_path(); };
    EXPECT_EQ(test::thrownBy([&] {
                  saveio::createSlotDirectory(checked, [] { return std::string("file-id"); }, temp.path());
              }),
              "Save parent directory must already exist: " +
                  (fs::canonical(temp.path()) / "Kestrin" / "Saves" / "file-id").string() +
                  " (system error 20: Not a directory)");
}

TEST(SaveIoSlotDirectory, defaultsToTheDataFolder) {
    test::PlayerEnvironment env;
    // With no root given, the player's data folder is used; the id comes from the second callable.
    const fs::path slots = saveio::createSlotDirectory([](const fs::path& p) { return fs::canonical(p); },
                                                       [] { return std::string("abc"); }, std::nullopt);
    EXPECT_EQ(slots, fs::canonical(env.data()) / "Kestrin" / "Saves" / "abc");

    // A fresh account has no data folder yet.
    env.env().set("XDG_DATA_HOME", std::nullopt);
    // The levels ".local" and "share" are made as well, otherwise canonical in the resolver would
    // throw.
    EXPECT_EQ(saveio::createSlotDirectory([](const fs::path& p) { return fs::canonical(p); },
                                          [] { return std::string("abc"); }, std::nullopt),
              fs::canonical(env.home()) / ".local" / "share" / "Kestrin" / "Saves" / "abc");
}

TEST(SaveIoFileSystems, networkTypesAreRemoteAndAFullDiskIsOutOfSpace) {
    // The list is 64 bits wide because values such as 0xFF534D42 exceed the largest signed 32-bit
    // number and would turn negative in a narrower type.
    for (const std::int64_t type : {0x6969LL, 0x517BLL, 0xFF534D42LL, 0xFE534D42LL, 0x01021997LL, 0x00C36400LL}) {
        EXPECT_TRUE(saveio::remoteFileSystem(type)) << type;
    }
    // A full disk or quota reads as out of space to the writer's callers.
    EXPECT_TRUE(vornIsOutOfSpace(saveio::error("Write save file", ENOSPC)));
    EXPECT_TRUE(vornIsOutOfSpace(saveio::error("Flush save file", EDQUOT)));
    // An input/output error is a different trouble from a full disk and must not be reported as
    // one.
    EXPECT_FALSE(vornIsOutOfSpace(saveio::error("Write save file", EIO)));
    // ext4, tmpfs, btrfs and FUSE count as local.
    for (const std::int64_t type : {0xEF53LL, 0x01021994LL, 0x9123683ELL, 0x65735546LL}) {
        EXPECT_FALSE(saveio::remoteFileSystem(type)) << type;
    }
}

}  // namespace
}  // namespace kestrin
