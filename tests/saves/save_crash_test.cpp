// Crash safety of the slot writer: a child process writes a multi-chunk slot
// over a valid save and is killed outright at every step of the writer and at
// random moments. The slot must always hold exactly the old or the new save,
// the lock must be free again, and the next write must remove the orphaned
// temporary. (A power loss is covered by the order of the flushes, not here.)
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "saves/save_file.h"
#include "saves/save_format.h"
#include "saves/save_io.h"
#include "support/host/scoped_env.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Operation = VornSaveFile::Operation;

// The folders on a memory file system when there is one: each run flushes
// four times, and flushing to a disk would make a few hundred runs slow.
struct CrashMemoryFolders {
    test::ScopedEnv env;
    CrashMemoryFolders() {
        if (::access("/dev/shm", W_OK) == 0) {
            env.set("TMPDIR", "/dev/shm");
        }
    }
};

struct CrashSite {
    CrashMemoryFolders memory;
    test::PlayerEnvironment env;
    GameInstallation installation;
    fs::path game;
    fs::path slots;

    CrashSite() {
        game = env.root() / "game";
        fs::create_directories(game);
        installation.root = game;
        slots = env.data() / "slots";
        fs::create_directories(slots);
    }

    fs::path slot() const { return slots / "slot-4.kvsave"; }

    void writeSlot(const VornSaveSnapshot& snapshot, const std::function<bool(Operation)>& hook = {}) const {
        VornSaveFile::writeSlot(slots, 4, snapshot, installation, game / "protected", hook, {});
    }

    std::vector<std::string> temporaries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(slots)) {
            if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    bool lockFree() const {
        const fs::path file = env.userFolder() / "Kestrin-VornSaveWriter.lock";
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return true;  // never created
        }
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }
};

// Runs `work` (a write) in a child process; the parent kills the child after
// `delay` when one is given, else waits for it to end or kill itself.
void crashWrite(const std::function<void()>& work, std::optional<std::chrono::microseconds> delay) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            work();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    if (delay) {
        std::this_thread::sleep_for(*delay);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
}

TEST(SaveCrashSafety, aKilledWriterLeavesTheOldOrTheNewSave) {
    CrashSite site;
    VornSaveSnapshot small = test::saveSnapshot();
    small.name = "Old";
    // Four chunks: enough to kill between chunks, small enough that a few
    // hundred sanitized runs stay quick.
    VornSaveSnapshot large = test::largeSaveSnapshot();
    large.mapStates.resize(230);
    large.name = "New";
    const std::vector<std::uint8_t> smallBytes = VornSaveFormat::encode(small);
    const std::vector<std::uint8_t> largeBytes = VornSaveFormat::encode(large);
    ASSERT_GT(largeBytes.size(), 3u * 65536u);  // several chunks
    const std::size_t chunks = (largeBytes.size() + 65535) / 65536;
    const int hookCalls = static_cast<int>(1 + 2 * chunks + 5);

    // The writer alone, so that random moments fall into its steps rather
    // than into encoding.
    const auto writeLarge = [&] { saveio::write(site.slot(), largeBytes, {}, {}); };
    saveio::write(site.slot(), smallBytes, {}, {});
    const auto start = std::chrono::steady_clock::now();
    crashWrite(writeLarge, std::nullopt);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    saveio::write(site.slot(), smallBytes, {}, {});
    // Seeded so that a failure can be replayed.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::int64_t> moment(0, whole.count() * 5 / 4);
    int runs = 0;
    int orphans = 0;
    int published = 0;
    const auto check = [&] {
        const std::vector<std::uint8_t> now = saveio::read(site.slot());
        ASSERT_TRUE(now == smallBytes || now == largeBytes) << "run " << runs;
        published += now == largeBytes ? 1 : 0;
        const VornSaveFile::Slot inspected = VornSaveFile::inspectSlot(site.slot(), small.signature);
        ASSERT_EQ(inspected.status, VornSaveFile::Slot::Ready) << inspected.message;
        ASSERT_TRUE(site.lockFree()) << "run " << runs;
        orphans += site.temporaries().empty() ? 0 : 1;
        // The next write removes whatever the dead writer left. It is the
        // slot writer's, as the listing just read the slot: a write from
        // outside it would be another copy's save.
        site.writeSlot(small);
        ASSERT_TRUE(site.temporaries().empty()) << "run " << runs;
        ++runs;
    };

    // The whole slot write, killed by itself at each question of the writer.
    for (int killAt = 0; killAt <= hookCalls; ++killAt) {
        crashWrite(
            [&] {
                int asked = 0;
                site.writeSlot(large, [&](Operation) {
                    if (asked++ == killAt) {
                        ::kill(::getpid(), SIGKILL);
                    }
                    return false;
                });
            },
            std::nullopt);
        check();
    }
    EXPECT_EQ(published, 2);  // killed at the last question, and not killed
    published = 0;
    while (runs < 250) {
        crashWrite(writeLarge, std::chrono::microseconds(moment(random)));
        check();
    }
    // The moments fall both before and after the rename.
    EXPECT_GT(published, 0);
    EXPECT_LT(published, runs - hookCalls - 1);
    // The kills at the hook steps between creation and rename leave orphans.
    EXPECT_GE(orphans, hookCalls - 2);
}

}  // namespace
}  // namespace kestrin
