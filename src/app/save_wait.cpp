// A save's wait on screen for another copy's writer lock.
#include "app/save_wait.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>

#include "front/title_flow.h"
#include "saves/save_failure.h"
#include "saves/save_io.h"

namespace kestrin {

VornSaveWait::VornSaveWait(Clock now) : now_(std::move(now)) {}

bool VornSaveWait::waitOrTell(VornTitleFlow& flow, const std::exception& failure, VornSessionEntry retry) {
    const auto now = now_ ? now_() : std::chrono::steady_clock::now();
    // The flow asks again from the wait's own screen; any other try is new.
    if (!since_ || flow.screen != VornTitleFlow::Screen::SaveWaiting) {
        since_ = now;
        flow.waitEnded = false;
    }
    const auto waited = now - *since_;
    if (vornSaveCause(failure).fault != VornSaveFault::WriterBusy || flow.waitEnded ||
        waited >= saveio::kWriterLockPatience) {
        since_.reset();
        flow.waitEnded = false;
        return false;
    }
    std::cerr << "Save waits for another copy: " << failure.what() << '\n';
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(saveio::kWriterLockPatience - waited);
    flow.saveWaiting(std::string(kVornSaveWaitText), [] { return saveio::writerLockFree(); },
                     static_cast<std::uint64_t>(left.count()), std::move(retry));
    return true;
}

}  // namespace kestrin
