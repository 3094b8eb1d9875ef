// The title-to-session loop behind `Application::run` and `runTitle`: the
// state one call of the loop keeps (the installation, its managed save slots,
// the shared asset source, font, audio engine and cutscene data, the title
// flow and the current entry), the steps the loop and its intros, endings and
// new-game publication share over that state, and the loop's outside reach,
// which tests replace to drive the dispatch with scripted sessions.
// Main thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/session_setup.h"
#include "data/game_installation.h"
#include "flow/session_entry.h"
#include "front/cutscene_data.h"
#include "front/cutscene_script.h"
#include "front/save_slot_listing.h"
#include "front/title_flow.h"
#include "model/sound_options.h"
#include "saves/save_file.h"
#include "saves/save_signature.h"

namespace kestrin {

class VornAssetSource;
class VornAudio;
class VornDosText;
class VornFontFormat;

// The path's own text, for messages about paths.
std::string vornPathText(const std::filesystem::path& path);

// What the loop reaches outside; an empty member means the application's own.
struct VornTitleReach {
    // In place of `Application::gameplay`, with the request the loop built.
    std::function<int(const VornGameplayRequest&)> gameplay;
    // In place of `showTitle` at every showing of the title (the menu and a
    // publication's failure screen), so a test can watch what the title
    // shows or answer for it.
    std::function<std::optional<VornSessionEntry>(VornTitleFlow&, VornAssetSource&, VornAudio&)> title;
    // Handed to the slot writer of every new-game publication: the writer's
    // own fault hook, so a test can fail a chosen step of a real write.
    VornSaveFile::StepHook publicationFault;
    // Sees every cutscene the loop is about to play, the title exit too,
    // before its player is made: a test tells by it which one started.
    std::function<void(const VornCutscene&)> cutsceneStart;
};

// The loop's state for one call of `runTitle`, set up in the order the loop
// needs it; everything is released when the call returns.
struct VornTitleLoop {
    const Application& application;
    VornProgramState& program;
    const VornTitleReach& reach;
    std::filesystem::path gameFolder;

    GameInstallation installation;
    std::filesystem::path fallbackRoot;   // the protected folder of the saves
    std::filesystem::path slotDirectory;  // the managed save slots; empty while none could be made
    VornSaveResourceSignature fingerprint;
    std::unique_ptr<VornAssetSource> assets;
    std::unique_ptr<VornFontFormat> font;
    // Filled by the start-up intro and the intro checks; emptied by a failed check.
    std::optional<VornCutsceneData> cutsceneData;
    std::unique_ptr<VornTitleFlow> title;
    VornSessionEntry entry;
    bool handedOver = false;               // the entry came from a session's outcome
    bool closedDuringPublication = false;  // the window closed on the failure screen

    VornTitleLoop(const Application& application, const VornTitleReach& reach, std::filesystem::path gameFolder);
    ~VornTitleLoop();

    VornAudio& audio() const;
    // A new title flow with `options`, replacing the current one.
    void makeTitleFlow(VornSoundOptions options);
    // Samples the program state's wall clock into its last DOS seconds;
    // std::invalid_argument "Invalid wall-clock hundredth" for a bad sample.
    void sampleWallClock();
};

// `Application::runTitle` with its outside reach given.
int vornTitleSession(const Application& application, const std::filesystem::path& gameFolder,
                     std::optional<std::uint32_t> endingScore, bool playIntro, VornSessionOutcome::Kind endingKind,
                     const VornTitleReach& reach);

// The title's slot paths: the checked path of a slot, or, when the saves
// folder is missing or its check fails (which it logs), the slot's plain path
// in the folder. Never throws for a bad folder, so that choosing a slot never
// ends the title: the session's slot writer or reader tells what is wrong.
VornSlotPathProvider vornTitleSlotPath(VornTitleLoop& loop);

// The text the title shows when a new game's first save failed with
// `failure`: the game's own "NEW_SPACE" text for a full disk, otherwise the
// cause's one-row sentence ("Save failed: see the log." for a refusal of no
// known cause) and the question "Any key: retry. Escape: give up.". The
// failure's message goes to the log.
std::string vornPublicationFailureText(const std::exception& failure, const VornDosText& texts);

// The publication callback of one new-game session: writes the first save
// into the entry's slot, showing a failure on the title with retry or give up.
std::function<bool(const VornSaveSnapshot&, const std::function<void()>&)> vornSlotPublication(VornTitleLoop& loop);

// Intros and endings from the loop. Each answers true when playback was
// stopped (the window closed, or Ctrl+Q where allowed): the program then
// ends with status 0. Otherwise the loop holds a new title flow (with any
// notice on it) and the wall clock was sampled.
bool vornPlayStartupIntro(VornTitleLoop& loop);
bool vornPlayTitleIntro(VornTitleLoop& loop, const VornSessionEntry& entry);  // kinds 8 and 12
bool vornPlayEnding(VornTitleLoop& loop, const VornSessionEntry& entry);      // kinds 9, 10, 11

// The title flow's intro checks: empty when the intro can play, otherwise
// the text the title shows.
std::string vornHollinIntroCheck(VornTitleLoop& loop);
std::string vornUmbraneIntroCheck(VornTitleLoop& loop);

// The second side's intro on `path`, its "seen point" marking the intro seen
// in the program state and, when there is one, the settings file.
VornCutscene vornUmbraneIntro(VornTitleLoop& loop, VornCutscene::UmbranePath path);

// The short cutscene that fades the title out before a title-chosen intro.
VornCutscene vornTitleExitCutscene();

}  // namespace kestrin
