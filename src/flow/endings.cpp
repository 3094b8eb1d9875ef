// The endings of a journey. A map event that reaches one of the game's
// endings leaves its kind pending; once the event's work is published the
// flow records the win, moves the party where the ending leaves it, saves
// the journey without asking and fixes the score that the session hands to
// the title loop. A failed win setting or save shows the error scroll over
// the scene the event ended on; its acknowledgement tries again, and on a
// failed save Escape gives the save up: the ending goes on unsaved, so that a
// disk that stays unwritable does not hold the player there.
//
// Every store here goes to the live owners and to the journey's restore
// guard alike, and the guard is renewed after each group, so that the guard
// still describes the owners while anything outside changing them is caught.
#include <exception>
#include <iostream>
#include <stdexcept>

#include "flow/event_flow.h"
#include "flow/play_time.h"
#include "model/restore_guard.h"
#include "rules/ending_score.h"
#include "rules/scripted_rules.h"
#include "saves/save_failure.h"
#include "ui/dialog_windows.h"

namespace kestrin {

namespace {

// Where the first side's ending leaves the party (the facing is kept).
constexpr VornMapIdentity kEndingHollinMap{VornSide::Hollin, 28};
constexpr std::int32_t kEndingHollinX = 18;
constexpr std::int32_t kEndingHollinY = 4;
// Where the second side's ending leaves it, facing north.
constexpr VornMapIdentity kEndingUmbraneMap{VornSide::Umbrane, 29};
constexpr std::int32_t kEndingUmbraneX = 25;
constexpr std::int32_t kEndingUmbraneY = 21;
// The first-side game flag that the Hollin ending sets.
constexpr std::int32_t kEndingHollinFlag = 75;
// The music command that fades the song out for the ending.
constexpr unsigned kEndingSongFade = 207;

constexpr const char* kEndingWinSettingsFailed = "Win settings failed.\nEnter: continue.";
constexpr const char* kEndingRetry = "\nEnter: retry. Escape: give up.";
constexpr const char* kEndingFullDisk = "Disk full: not saved.";

// The session's win recorder: written only when it exists and says so; a
// recorder that throws counts as not written, the ending goes on.
bool endingWinWritten(const std::function<bool(VornEndingRequest)>& record, VornEndingRequest request) {
    if (!record) return false;
    try {
        return record(request);
    } catch (const std::exception&) {
        return false;
    }
}

// The same score rule for every ending and for the early score.
std::uint32_t endingScoreNow(const VornProgramState& program, const VornPartyState& party) {
    return vornHollinEndingScore(party, vornSamplePlayTime(program, party).playTime);
}

// Sets `running` for a scope and clears it on every way out.
struct EndingFinishingMark {
    bool& running;
    explicit EndingFinishingMark(bool& flag) : running(flag) { running = true; }
    ~EndingFinishingMark() { running = false; }
    EndingFinishingMark(const EndingFinishingMark&) = delete;
    EndingFinishingMark& operator=(const EndingFinishingMark&) = delete;
};

}  // namespace

void VornEventFlow::startEnding(VornEndingRequest request) {
    if (endingStarted) return;
    const bool published = journeyOpen() && encounter->journeyPhase() == VornEncounterFlow::kEventPhase &&
                           !transition && !encounter->terrainArrival.has_value() && !suspended &&
                           !journeyEventState;
    if (!published) throw std::logic_error("Ending requires a published terminal Event");
    VornRestoreGuard& guard = *encounter->guard;
    guard.check();

    // The guard's copy follows each group of stores; then it must still
    // match the owners (nothing else stored meanwhile).
    const auto settle = [&guard] {
        guard.renew();
        guard.check();
    };
    const auto recordWin = [&] {
        if (!endingWinWritten(winSettingCallback, request)) endingRetry = true;
        guard.check();
    };
    // The main map rules for the camera's map, taken into the guard's copy.
    const auto applyRules = [&](bool ruleBit) {
        world.applyMainMapRules(camera.map, flags, ruleBit);
        guard.mapRuleView = world.mapRuleView.get();
        guard.flagsPreimage = flags.flags.plain();
    };

    switch (request) {
        case VornEndingRequest::Hollin: {
            party.hollinCompleted = 1;
            guard.partyPreimage.completed[0] = 1;
            settle();
            recordWin();
            camera = VornCamera(kEndingHollinMap, kEndingHollinX, kEndingHollinY, camera.facing);
            guard.cameraPreimage = camera;
            VornGameFlags marked(flags.flags.plain());
            marked.set(0, kEndingHollinFlag);
            guard.mapRuleView = static_cast<std::uint16_t>(vornMapRuleView(marked, true));
            flags.flags = marked.flags;
            guard.flagsPreimage = flags.flags.plain();
            applyRules(true);
            settle();
            break;
        }
        case VornEndingRequest::Umbrane:
            // The quest items go back to the guard's copy of them (the same
            // values while the guard is current) before the win is written.
            party.questItems = guard.partyPreimage.questItems;
            settle();
            recordWin();
            party.umbraneCompleted = 1;
            guard.partyPreimage.completed[1] = 1;
            camera = VornCamera(kEndingUmbraneMap, kEndingUmbraneX, kEndingUmbraneY, VornDirection::North);
            guard.cameraPreimage = camera;
            applyRules(party.hollinCompleted.get() != 0);
            settle();
            break;
        case VornEndingRequest::World:
            recordWin();
            party.worldCompleted = 1;
            guard.partyPreimage.completed[2] = 1;
            settle();
            break;
        default:
            break;  // the unrecorded endings change nothing
    }

    endingStarted = true;
    frameTicket = encounter->ticket();
}

std::string VornEventFlow::endingSaveError(const std::exception& error) {
    // The cause in one row, as every save path names it, above the answers.
    return vornSaveFailureSentence(vornSaveCause(error), kEndingFullDisk) + kEndingRetry;
}

IndexedFrame VornEventFlow::finishEnding() {
    if (!encounter) throw std::logic_error("Ending requires a published terminal Event");
    encounter->checkGuard();

    // The retry scroll over the scene the event ended on.
    const auto retryScroll = [this](const std::string& text) {
        if (font == nullptr) throw std::logic_error("Ending retry scroll requires a font");
        frame = drawVornErrorScroll(endingFrame, *font, text, false);
        IndexedFrame out;
        sealFrame(out);
        frameTicket = encounter->ticket();
        return out;
    };

    if (endingRetry) return retryScroll(kEndingWinSettingsFailed);
    if (!endingMessage.empty()) return retryScroll(endingMessage);
    if (endingScore) return frameCopy();

    try {
        const EndingFinishingMark mark(endingFinishing);
        if (endingSaveGivenUp) {
            std::cerr << "Ending not saved: the player gave the save up.\n";
        } else {
            forcedJourneySave(true);
        }
    } catch (const std::exception& e) {
        if (!encounter->guard->current()) {
            encounter->guard->poisoned = true;
            throw std::logic_error("preparation owner preimage changed");
        }
        // The score keeps the play time of the first failure: retrying does
        // not cost the player score.
        if (!earlyScore) earlyScore = endingScoreNow(program, party);
        std::cerr << "Ending save failed: " << e.what() << '\n';
        endingMessage = endingSaveError(e);
        return finishEnding();
    }
    encounter->checkGuard();

    if (program.audio) program.audio->fadeSong(kEndingSongFade, presentationNow());
    // The endings play with sound effects and music, whatever the player chose.
    VornSoundOptions options = party.soundOptions.get();
    options.effects = 1;
    options.music = 1;
    party.soundOptions = options;
    VornRestoreGuard& guard = *encounter->guard;
    guard.partyPreimage.soundOptions = options;
    guard.renew();
    if (program.audio) program.audio->observeOptions(options);

    const std::uint32_t score = earlyScore ? *earlyScore : endingScoreNow(program, party);
    endingScore = score;
    encounter->checkGuard();
    frameTicket = encounter->ticket();
    return frameCopy();
}

}  // namespace kestrin
