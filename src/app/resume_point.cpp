// The session's resume point: when a moment counts as one saving allows, its
// capture, the five-minute rule, the end of play, and the writer thread.
#include "app/resume_point.h"

#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "app/frame_handler.h"
#include "app/session_save.h"
#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"
#include "flow/journey/journey_capture.h"
#include "flow/play_time.h"
#include "host/log_once.h"
#include "host/player_log.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "saves/save_format.h"
#include "saves/save_state.h"

namespace kestrin {

namespace {

// Bit 15 of a map's restriction flags: the design refuses saves here, and
// so no resume point is taken here either.
constexpr std::uint32_t kResumeSaveRestricted = 0x8000U;
// Play time counted back by more than this is a clock set back.
constexpr std::uint32_t kResumeClockBack = 0x80000000U;

void resumeSideLine(const std::string& line) { vornLogSideLine(line + "\n"); }

bool resumeJourneyOpen(const VornEventFlow& flow) {
    return flow.encounter != nullptr && flow.encounter->journeyMode && !flow.encounter->failed;
}

// The live journey as a snapshot, its play time and name set as a save
// sets them; none when this moment cannot be captured (logged once).
std::optional<VornSaveSnapshot> resumeCapture(VornGameplaySession& s) {
    // Members dismissed at an Inn are lodged by the capture, which checks
    // the journey's guard and would poison one not current: such a moment
    // is left to the next.
    if (!s.party.party.dismissedList.empty()) {
        const std::shared_ptr<VornJourneyCapture> capture = s.world.journeyCapture.lock();
        const VornRestoreGuard* guard =
            capture != nullptr && capture->guardSlot != nullptr ? capture->guardSlot->get() : nullptr;
        if (guard == nullptr || !guard->current()) return std::nullopt;
    }
    try {
        // Checked when it is written (resumeHandOver): a capture at every
        // step must cost little.
        VornSaveSnapshot snapshot = VornSaveState::captureUnchecked(s.services.resources.editionSignature, s.party,
                                                                    s.camera, s.flags, s.world);
        vornSaveCameraMonstersCheck(s.services, s.world, s.party, s.camera, s.flags, snapshot, true);
        snapshot.name = s.services.saveName;
        if (s.services.programState == nullptr) return std::nullopt;
        const VornPlayTimeSample sample = vornSamplePlayTime(*s.services.programState, s.party);
        if (snapshot.journey.has_value()) snapshot.journey->playTime = sample.playTime;
        return snapshot;
    } catch (const std::exception& failure) {
        vornLogOnce(std::string("Resume point not taken: ") + failure.what());
        return std::nullopt;
    }
}

std::uint32_t resumePlayTime(const VornSaveSnapshot& snapshot) {
    return snapshot.journey.has_value() ? snapshot.journey->playTime : 0;
}

// Encodes the last allowed moment and hands it to the writer.
void resumeHandOver(VornGameplaySession& s) {
    VornResumePoint& point = *s.resume;
    if (!point.last.has_value() || !s.services.committedSlot.has_value() || !s.services.resumePath) return;
    try {
        const std::filesystem::path target = s.services.resumePath(*s.services.committedSlot);
        // The checks a save makes: a moment that breaks them is never written.
        VornSaveState::validateJourneyValues(*point.last);
        std::vector<std::uint8_t> bytes = VornSaveFormat::encode(*point.last);
        point.writer.post(target, std::move(bytes));
    } catch (const std::exception& failure) {
        vornLogOnce(std::string("Resume point not written: ") + failure.what());
    }
    // Tried: the next try waits for the next five minutes, or the end.
    point.fresh = false;
    point.saved = false;
    point.writtenPlayTime = resumePlayTime(*point.last);
}

// The play time now; none when the clock cannot say.
std::optional<std::uint32_t> resumePlayTimeNow(const VornGameplaySession& s) {
    if (s.services.programState == nullptr) return std::nullopt;
    try {
        return vornSamplePlayTime(*s.services.programState, s.party).playTime;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// None written yet in this session, a save made since, or five minutes of
// play since the last (a clock set back counts as due: one more write).
bool resumeDue(const VornResumePoint& point, std::optional<std::uint32_t> now) {
    if (!point.writtenPlayTime.has_value() || point.saved) return true;
    return now.has_value() && *now - *point.writtenPlayTime >= kVornResumeIntervalSeconds;
}

void resumeTake(VornGameplaySession& s) {
    if (std::optional<VornSaveSnapshot> taken = resumeCapture(s)) {
        s.resume->last = std::move(taken);
        s.resume->fresh = true;
        s.resume->acted = false;
    }
}

}  // namespace

bool vornFlowBusyForSave(const VornEventFlow& flow) {
    return flow.innUi != nullptr || flow.innClosing || flow.signInSettling || flow.smithUi != nullptr ||
           flow.smithSettling || flow.trainingUi != nullptr || flow.trainingSettling || flow.forcedSaveActive ||
           flow.saving || flow.journeyHandoffPending || flow.closed;
}

bool vornResumeAllowed(const VornGameplaySession& s, bool leaving) {
    const VornSessionCells& cells = s.cells;
    const VornEventFlow& flow = s.flow;
    if (s.resume == nullptr || !s.services.resumePath || !s.services.committedSlot.has_value()) return false;
    if (!cells.open || cells.busy || cells.resumePending) return false;
    // Leaving, the game under the panel (opened where saving is allowed, or
    // in a fight, which is refused below) is the game as the player left it.
    if (!leaving && (cells.finished || cells.panel)) return false;
    if (s.services.savingDisabledReason != nullptr) return false;
    if (!flow.canSave() || vornFlowBusyForSave(flow) || !resumeJourneyOpen(flow)) return false;
    if (flow.encounter->combat != nullptr || flow.inventory.view != 0) return false;
    if (s.camera.map.side != s.world.pendingSide) return false;
    if (!VornSaveState::canCapture(s.party, s.camera, s.world)) return false;
    try {
        return (s.world.map(s.camera.map).geometry.flags & kResumeSaveRestricted) == 0;
    } catch (const std::exception&) {
        return false;  // a map the world cannot give now is no moment to keep
    }
}

void vornResumeStep(VornGameplaySession& s, bool changed, bool idle) {
    if (s.resume == nullptr) return;
    VornResumePoint& point = *s.resume;
    const bool due = resumeDue(point, resumePlayTimeNow(s));
    if (!idle) point.acted = true;
    if (changed && idle && !point.acted && s.services.milliseconds) {
        // The screen's own updates (a journey's pulses, animations) are kept
        // once a second; what the player does, and what finishes it, at once.
        const std::uint64_t now = s.services.milliseconds();
        if (point.idleCapturedAt.has_value() && now - *point.idleCapturedAt < kVornResumeIdleCaptureMs) {
            changed = false;
        } else {
            point.idleCapturedAt = now;
        }
    }
    // Taken again for a point due, so that its play time is now's.
    if ((changed || due || !point.last.has_value()) && vornResumeAllowed(s, false)) resumeTake(s);
    if (point.fresh && due) resumeHandOver(s);
}

void vornResumeSaved(VornGameplaySession& s) {
    if (s.resume == nullptr) return;
    s.resume->saved = true;
    vornResumeStep(s, true);
}

VornResumeEnd vornResumeEndOf(const VornGameplaySession& s, bool ran) {
    if (!ran) return VornResumeEnd::Failed;
    const bool over = s.flow.partyDeathComplete() || s.flow.endingScore.has_value();
    return over ? VornResumeEnd::GameOver : VornResumeEnd::Left;
}

void vornResumeEnd(VornGameplaySession& s, VornResumeEnd end) {
    if (s.resume == nullptr) return;
    VornResumePoint& point = *s.resume;
    try {
        if (end == VornResumeEnd::Left) {
            // The moment play was left, when it allows a save; else the last
            // one that did.
            if (vornResumeAllowed(s, true)) resumeTake(s);
            if (point.fresh) resumeHandOver(s);
        }
        if (!point.writer.settle(s.services.resumeEndWait.value_or(kVornResumeEndWait))) {
            vornLogOnce("Resume point not written: the disk did not answer in time");
        }
        if (end == VornResumeEnd::GameOver && s.services.committedSlot.has_value() && s.services.resumePath) {
            VornSaveFile::removeResume(s.services.resumePath(*s.services.committedSlot).parent_path());
        }
    } catch (const std::exception& failure) {
        vornLogOnce(std::string("Resume point not written: ") + failure.what());
    }
}

VornResumeWriter::VornResumeWriter(Write write) : write_(std::move(write)) {
    if (!write_) {
        write_ = [](const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                    const VornSaveFile::StepHook& hook) { VornSaveFile::writeResume(target, bytes, hook); };
    }
}

VornResumeWriter::~VornResumeWriter() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
        giveUp_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void VornResumeWriter::post(std::filesystem::path target, std::vector<std::uint8_t> bytes) {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        pending_ = Job{std::move(target), std::move(bytes)};
        giveUp_ = false;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

bool VornResumeWriter::settle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(mutex_);
    const bool done = changed_.wait_for(hold, limit, [this] { return !pending_.has_value() && !busy_; });
    if (!done) {
        // Whatever still waits for the writer lock stops waiting; a write
        // under way finishes (its temporary never stays behind).
        giveUp_ = true;
        pending_.reset();
    }
    return done;
}

std::uint64_t VornResumeWriter::published() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return published_;
}

void VornResumeWriter::run() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (true) {
        changed_.wait(hold, [this] { return stop_ || pending_.has_value(); });
        if (!pending_.has_value()) return;
        Job job = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        hold.unlock();
        const auto started = std::chrono::steady_clock::now();
        const VornSaveFile::StepHook hook = [this, started](VornSaveFile::Operation step) {
            if (step != VornSaveFile::Operation::AwaitLock) return false;
            const std::lock_guard<std::mutex> check(mutex_);
            return giveUp_ || std::chrono::steady_clock::now() - started >= kVornResumeLockWait;
        };
        bool written = false;
        try {
            write_(job.target, job.bytes, hook);
            written = true;
        } catch (const std::exception& failure) {
            // Off the main thread: the log takes the line by its own lock.
            vornLogOnce(std::string("Resume point not written: ") + failure.what(), resumeSideLine);
        }
        hold.lock();
        busy_ = false;
        if (written) ++published_;
        changed_.notify_all();
    }
}

}  // namespace kestrin
