// The title-to-session loop: `Application::run` and `runTitle`, the set-up of
// one loop call (installation, managed slots, asset source, the run's one
// audio engine, font, start-up intro, first title flow), the dispatch on the
// current session entry, and the publication callback that writes a new
// game's first save into its slot, with retry on the title's failure screen.
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/save_wait.h"
#include "app/title_loop.h"
#include "audio/audio.h"
#include "data/game_folder_fault.h"
#include "data/game_installation.h"
#include "data/installation_detector.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "front/screen_hosts.h"
#include "platform/sdl_window.h"
#include "saves/save_failure.h"
#include "saves/save_file.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

using EntryKind = VornSessionEntry::Kind;
using OutcomeKind = VornSessionOutcome::Kind;

// Gameplay statuses the loop answers itself.
constexpr int kLoopStatusStartupFailed = 3;
constexpr int kLoopStatusNotPublished = 5;
// Encounter entries of a session request: a prepared fresh journey, none.
constexpr VornEncounterEntry kLoopFreshJourney = 3;
constexpr VornEncounterEntry kLoopResumedJourney = 0;

constexpr const char* kLoopLoadFailure = "Load validation failed; see the technical diagnostic.";
constexpr const char* kLoopInvalidEntry = "Invalid application session entry";
// What the failure screen of a new game's first save takes: Escape gives up,
// any other key or click retries; after a slot another copy saved into, the
// retry goes over that save.
constexpr const char* kLoopRetryQuestion = "Any key: retry. Escape: give up.";
constexpr const char* kLoopOverwriteQuestion = "Any key: save. Escape: give up.";


// The answer a save's wait leaves when it ends: try the save again.
VornSessionEntry loopRetryEntry() {
    VornSessionEntry retry;
    retry.kind = EntryKind::RetryPublication;
    return retry;
}

// One showing of the title, through the outside reach when it has one.
std::optional<VornSessionEntry> loopTitle(VornTitleLoop& loop) {
    if (loop.reach.title) return loop.reach.title(*loop.title, *loop.assets, loop.audio());
    return showTitle(*loop.title, *loop.assets, loop.audio());
}

// What one step of the dispatch decided: go on with `loop.entry`, or end
// the call with `status`.
struct LoopStep {
    std::optional<int> status;
};

// The entry kind an ending outcome (or a developer session's ending kind)
// asks for; anything but the second side's and the world ending plays the
// first side's.
EntryKind loopEndingEntry(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::UmbraneEnding:
            return EntryKind::UmbraneEnding;
        case OutcomeKind::WorldEnding:
            return EntryKind::WorldEnding;
        default:
            return EntryKind::HollinEnding;
    }
}

VornSessionEntry loopEndingRequest(OutcomeKind kind, std::uint32_t score) {
    VornSessionEntry entry;
    entry.kind = loopEndingEntry(kind);
    entry.endingScore = score;
    return entry;
}

// Set-up up to the first title flow; a status when the call ends here.
std::optional<int> loopSetUp(VornTitleLoop& loop, bool playIntro) {
    const Application& application = loop.application;
    const VornInstallationDetector detector{application.uiData, application.soundConfiguration,
                                            application.translation};
    std::optional<GameInstallation> found = detector.detect(loop.gameFolder);
    if (!found) {
        std::cerr << "No Vorn installation found: " << vornPathText(loop.gameFolder) << '\n';
        return 2;
    }
    // Admitted before anything is shown: from here on the run reads the
    // installation from memory only, and its data id is that of the bytes
    // admitted.
    loop.installation = vornAdmitInstallation(*found);
    loop.fingerprint = VornSaveFile::fingerprint(loop.installation);

    // The slots keep clear of the program's own folder, as a session's do.
    loop.fallbackRoot = vornProtectedFolder();
    try {
        loop.slotDirectory = VornSaveFile::createSlotDirectory(loop.installation, loop.fingerprint, loop.fallbackRoot,
                                                               std::nullopt);
    } catch (const std::exception& failure) {
        // The title still shows: Load lists nothing, and a new game's first
        // save tries the folder again and says why it cannot be made.
        std::cerr << "Saves folder unavailable: " << failure.what() << '\n';
        loop.slotDirectory.clear();
    }

    loop.assets = std::make_unique<VornAssetSource>(loop.installation, 320, 200);
    if (!loop.program.audio) {
        // One engine for the whole run: later loops and sessions reuse it.
        loop.program.audio = VornAudio::installed(loop.installation, *loop.assets,
                                                  SdlWindow::presentationNanoseconds(), true, {});
    }
    loop.font = std::make_unique<VornFontFormat>(loop.assets->readArchiveResource("fnt", VornSceneArchive::UmbrOnly),
                                                 loop.assets->language());
    loop.cutsceneData.reset();

    if (playIntro) {
        // The intro leaves a title flow with the default options behind.
        if (vornPlayStartupIntro(loop)) return 0;
    }
    if (!loop.title) loop.makeTitleFlow(VornSoundOptions{});
    return std::nullopt;
}

// Title (kind 0): show the menu; its answer is dispatched without this branch.
LoopStep loopShowTitle(VornTitleLoop& loop) {
    loop.program.titleMark = true;
    std::optional<VornSessionEntry> chosen = loopTitle(loop);
    if (!chosen) return {0};
    // The menu never answers "show the menu"; one that does is a fault.
    if (chosen->kind == EntryKind::Title) throw std::logic_error(kLoopInvalidEntry);
    loop.entry = std::move(*chosen);
    loop.handedOver = false;
    return {};
}

// New game (kind 1) or load (kind 2): one gameplay session and its answer.
LoopStep loopGameplay(VornTitleLoop& loop) {
    const bool newGame = loop.entry.kind == EntryKind::NewGame;
    VornSessionOutcome outcome;
    outcome.kind = OutcomeKind::Quit;
    loop.closedDuringPublication = false;

    VornGameplayRequest request;
    request.folder = loop.gameFolder;
    request.startCamera = VornCamera{};
    request.savePath = loop.entry.savePath;  // engaged for a new game too: its slot's file
    request.restore = !newGame;
    request.entry = newGame ? kLoopFreshJourney : kLoopResumedJourney;
    request.combatSeed = std::nullopt;
    if (newGame) {
        request.difficulty = static_cast<VornDifficulty>(loop.entry.difficulty);
        request.slotWriter = vornSlotPublication(loop);
    }
    request.sessionEntry = &loop.entry;
    request.assets = loop.assets.get();
    request.outcome = &outcome;
    request.monsterFixture = nullptr;
    request.fixtureCamera = nullptr;

    const int status = loop.reach.gameplay ? loop.reach.gameplay(request)
                                           : vornGameplaySession(loop.application, std::move(request), {});

    if (status == 0) {
        switch (outcome.kind) {
            case OutcomeKind::Title:
                loop.title->returnToTitle();
                // A game that could not go on is told on the title.
                if (!outcome.notice.empty()) loop.title->startupFailure(outcome.notice);
                loop.entry = VornSessionEntry{};
                loop.handedOver = false;
                return {};
            case OutcomeKind::Continue:
                loop.entry = std::move(outcome.entry);
                loop.handedOver = true;
                // The title host retired the flow when it last closed; a
                // title handed over must find it ready to show again.
                if (loop.entry.kind == EntryKind::Title) loop.title->returnToTitle();
                return {};
            case OutcomeKind::HollinEnding:
            case OutcomeKind::UmbraneEnding:
            case OutcomeKind::WorldEnding:
                loop.entry = loopEndingRequest(outcome.kind, outcome.endingScore);
                loop.handedOver = false;
                return {};
            default:
                return {0};
        }
    }
    if (status == kLoopStatusNotPublished) {
        if (loop.closedDuringPublication) return {0};
        loop.title->cancelPublication();
        loop.entry = VornSessionEntry{};
        return {};
    }
    // A game that could not start on damaged data, a new game or a load
    // from the title or the panel, is told on the title, which stays; nothing
    // saved was touched.
    if (status == kLoopStatusStartupFailed && !outcome.notice.empty()) {
        loop.title->startupFailure(outcome.notice);
        loop.entry = VornSessionEntry{};
        loop.handedOver = false;
        return {};
    }
    if (status == kLoopStatusStartupFailed && !newGame && !loop.handedOver) {
        loop.title->startupFailure(kLoopLoadFailure);
        loop.entry = VornSessionEntry{};
        return {};
    }
    return {status};
}

// An intro or ending (kinds 8 to 12); each ends on the title unless
// playback was stopped.
LoopStep loopCutscene(VornTitleLoop& loop) {
    const VornSessionEntry played = std::move(loop.entry);
    loop.entry = VornSessionEntry{};
    loop.handedOver = false;
    const EntryKind kind = played.kind;
    const bool intro = kind == EntryKind::HollinIntro || kind == EntryKind::UmbraneIntro;
    const bool stopped = intro ? vornPlayTitleIntro(loop, played) : vornPlayEnding(loop, played);
    if (stopped) return {0};
    return {};
}

LoopStep loopDispatch(VornTitleLoop& loop) {
    switch (loop.entry.kind) {
        case EntryKind::Title:
            return loopShowTitle(loop);
        case EntryKind::NewGame:
        case EntryKind::LoadSlot:
            return loopGameplay(loop);
        case EntryKind::Quit:
            return {0};
        case EntryKind::HollinIntro:
        case EntryKind::HollinEnding:
        case EntryKind::UmbraneEnding:
        case EntryKind::WorldEnding:
        case EntryKind::UmbraneIntro:
            return loopCutscene(loop);
        default:
            // The publication answers, the panel's own entries and unknown kinds.
            throw std::logic_error(kLoopInvalidEntry);
    }
}

int loopRun(VornTitleLoop& loop, std::optional<std::uint32_t> endingScore, bool playIntro,
            VornSessionOutcome::Kind endingKind) {
    if (const std::optional<int> status = loopSetUp(loop, playIntro)) return *status;
    if (!loop.application.startNotice.empty()) {
        loop.title->notice(loop.application.startNotice, VornTitleFlow::Screen::Title);
    }
    loop.entry = VornSessionEntry{};
    if (endingScore) loop.entry = loopEndingRequest(endingKind, *endingScore);
    loop.handedOver = false;
    while (true) {
        const LoopStep step = loopDispatch(loop);
        if (step.status) return *step.status;
    }
}

}  // namespace

int vornTitleSession(const Application& application, const fs::path& gameFolder,
                     std::optional<std::uint32_t> endingScore, bool playIntro, VornSessionOutcome::Kind endingKind,
                     const VornTitleReach& reach) {
    try {
        if (application.state == nullptr) throw std::logic_error("Title loop has no program state");
        // The loop's state lives in this frame only: a failure releases it
        // before the failure is reported.
        VornTitleLoop loop(application, reach, gameFolder);
        return loopRun(loop, endingScore, playIntro, endingKind);
    } catch (const std::exception& failure) {
        vornTellStartFailure(std::cerr, "Title startup failed", failure, gameFolder);
        return 3;
    }
}

std::string vornPublicationFailureText(const std::exception& failure, const VornDosText& texts) {
    const VornSaveRefusal refusal = vornSaveRefusal(vornSaveCause(failure));
    // A full disk is told in the game's own words, which ask the question too.
    if (refusal == VornSaveRefusal::OutOfSpace) {
        std::cerr << "Save failed: " << failure.what() << '\n';
        return std::string(texts.scalar("NEW_SPACE"));
    }
    const std::string sentence = vornSaveFailureNotice(failure, {});
    return sentence + "\n" + (refusal == VornSaveRefusal::SlotChanged ? kLoopOverwriteQuestion : kLoopRetryQuestion);
}

std::function<bool(const VornSaveSnapshot&, const std::function<void()>&)> vornSlotPublication(VornTitleLoop& loop) {
    return [&loop](const VornSaveSnapshot& snapshot, const std::function<void()>& stillCurrent) {
        const auto check = [&stillCurrent] {
            if (stillCurrent) stillCurrent();
        };
        // The writer lock another copy holds is never waited for out of
        // sight: the wait is the title's, on screen, for the writer's usual
        // patience in all.
        const VornSaveFile::StepHook hook = [&loop](VornSaveFile::Operation step) {
            const bool faulted = loop.reach.publicationFault && loop.reach.publicationFault(step);
            return step == VornSaveFile::Operation::AwaitLock || faulted;
        };
        VornSaveWait wait;
        while (true) {
            check();
            std::string failure;
            bool waits = false;
            try {
                if (loop.slotDirectory.empty()) {
                    loop.slotDirectory = VornSaveFile::createSlotDirectory(loop.installation, loop.fingerprint,
                                                                           loop.fallbackRoot, std::nullopt);
                }
                VornSaveFile::writeSlot(loop.slotDirectory, loop.entry.slot, snapshot, loop.installation,
                                        loop.fallbackRoot, hook, stillCurrent);
                vornLogSlotSaved(loop.entry.slot, snapshot);
                check();
                return true;
            } catch (const std::exception& error) {
                waits = wait.waitOrTell(*loop.title, error, loopRetryEntry());
                if (!waits) failure = vornPublicationFailureText(error, loop.assets->uiText());
            }
            // A session that stopped being current meanwhile ends here.
            check();
            if (!waits) loop.title->publicationFailure(failure);
            const std::optional<VornSessionEntry> answer = loopTitle(loop);
            check();
            if (!answer) {
                loop.closedDuringPublication = true;
                return false;
            }
            if (answer->kind != EntryKind::RetryPublication) return false;
        }
    };
}

int Application::run(const fs::path& folder) const {
    return runTitle(folder, std::nullopt, true, VornSessionOutcome::Kind::HollinEnding);
}

int Application::runTitle(const fs::path& folder, std::optional<std::uint32_t> endingValue, bool intro,
                          VornSessionOutcome::Kind kind) const {
    return vornTitleSession(*this, folder, endingValue, intro, kind, VornTitleReach{});
}

}  // namespace kestrin
