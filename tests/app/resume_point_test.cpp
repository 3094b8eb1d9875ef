// The resume point's writer thread: it publishes what it is handed, the
// newest of several waiting replacing the others, tells a failure in the
// log, and the end of play's wait gives up in time: a write still waiting
// for the writer lock another copy holds stops waiting, and one handed over
// but not yet begun is dropped. Each test holds the writer on a gate of its
// own, so nothing here depends on how fast the thread runs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/resume_point.h"
#include "support/host/stream_capture.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes that wait at a gate the test opens, recording what they wrote.
struct GatedWrites {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int started = 0;
    std::vector<std::string> written;  // "<file> <bytes>" in order

    VornResumeWriter::Write write(bool holdsTheLock = false) {
        return [this, holdsTheLock](const fs::path& target, const std::vector<std::uint8_t>& bytes,
                                    const VornSaveFile::StepHook& hook) {
            std::unique_lock<std::mutex> hold(mutex);
            ++started;
            changed.notify_all();
            if (holdsTheLock) {
                // Another copy holds the writer lock: polled until the hook ends the wait.
                hold.unlock();
                while (!hook(VornSaveFile::Operation::AwaitLock)) std::this_thread::sleep_for(1ms);
                throw std::runtime_error("Another writer keeps the writer lock");
            }
            changed.wait(hold, [this] { return open; });
            written.push_back(target.filename().string() + " " + std::string(bytes.begin(), bytes.end()));
        };
    }
    void waitStarted(int count) {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return started >= count; });
    }
    void release() {
        const std::lock_guard<std::mutex> hold(mutex);
        open = true;
        changed.notify_all();
    }
};

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ResumePointWriter, theNewestPointHandedOverReplacesTheOnesNotYetBegun) {
    GatedWrites gate;
    VornResumeWriter writer(gate.write());
    writer.post("/saves/resume-1.kvsave", bytesOf("first"));
    gate.waitStarted(1);
    writer.post("/saves/resume-1.kvsave", bytesOf("second"));
    writer.post("/saves/resume-2.kvsave", bytesOf("third"));
    gate.release();
    EXPECT_TRUE(writer.settle(60s));
    EXPECT_EQ(gate.written, (std::vector<std::string>{"resume-1.kvsave first", "resume-2.kvsave third"}));
    EXPECT_EQ(writer.published(), 2u);
}

TEST(ResumePointWriter, theEndOfPlaysWaitGivesUpInTimeAndDropsWhatWasNotBegun) {
    GatedWrites gate;
    {
        VornResumeWriter writer(gate.write());
        writer.post("/saves/resume-1.kvsave", bytesOf("under way"));
        gate.waitStarted(1);
        writer.post("/saves/resume-1.kvsave", bytesOf("waiting"));
        EXPECT_FALSE(writer.settle(20ms));
        gate.release();
    }  // the write under way finishes before the writer goes
    EXPECT_EQ(gate.written, (std::vector<std::string>{"resume-1.kvsave under way"}));
}

TEST(ResumePointWriter, aWaitForAnotherCopysWriterLockEndsAndIsLogged) {
    GatedWrites gate;
    const test::StreamCapture err(std::cerr);
    VornResumeWriter writer(gate.write(true));
    writer.post("/saves/resume-1.kvsave", bytesOf("blocked"));
    gate.waitStarted(1);
    // The end of play's wait (or the write's own patience) ends it: the
    // write fails and says so, and the writer is free again.
    (void)writer.settle(20ms);
    EXPECT_TRUE(writer.settle(60s));
    EXPECT_EQ(writer.published(), 0u);
    EXPECT_NE(err.text().find("Resume point not written: Another writer keeps the writer lock\n"),
              std::string::npos)
        << err.text();
}

}  // namespace
}  // namespace kestrin
