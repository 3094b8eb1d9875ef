// The intros and endings the title loop plays itself: the start-up intro,
// the intros chosen on the title (after the title's own fade-out), the three
// endings, and the second side's intro with the hook that records it seen.
// Every run leaves the audio engine as the title expects it and, unless the
// player stopped it, a new title flow; failures become title notices or log
// lines, never the end of the program.
#include <algorithm>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/title_loop.h"
#include "audio/audio.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "front/cutscene_flow.h"
#include "front/screen_hosts.h"
#include "host/settings.h"
#include "platform/sdl_window.h"

namespace kestrin {

namespace {

using CutKind = VornSessionEntry::Kind;

// Every intro and ending plays with these, whatever the player chose:
// effects, music and CD speech on, captions off.
constexpr VornSoundOptions kCutsceneOptions{1, 1, 0, 1};
constexpr std::uint32_t kCutsceneTitleExitFrame = 7;
constexpr std::uint32_t kCutsceneFadeSteps = 33;

std::uint64_t cutsceneNow() { return SdlWindow::presentationNanoseconds(); }

// Whether the installed configuration names a digital (speech) device.
bool cutsceneDigital(const VornCutsceneData& data) { return data.digitalDevice > 1; }

VornCutsceneFlow::Services cutsceneServices(VornTitleLoop& loop, bool digital, VornSceneArchive archive) {
    return VornCutsceneFlow::original(*loop.assets, loop.font.get(), loop.audio(), cutsceneNow, digital, archive);
}

// Plays one script to its end in the window; true when the player stopped it.
bool cutscenePlay(VornTitleLoop& loop, VornCutscene script, VornCutsceneFlow::Services services, bool quitKey) {
    if (loop.reach.cutsceneStart) loop.reach.cutsceneStart(script);
    VornCutsceneFlow flow(std::move(script), std::move(services));
    return !showCutscene(flow, *loop.assets, loop.audio(), quitKey);
}

// Fades the title picture (its eighth animation frame) out and waits for the
// title's voice to end. Plays with the options in force; no quit key.
bool cutscenePlayTitleExit(VornTitleLoop& loop) {
    if (!loop.title) throw std::logic_error("Title loop has no title flow");
    VornAudio& audio = loop.audio();
    VornCutsceneFlow::Services services = cutsceneServices(loop, true, VornSceneArchive::ProgramVorn);
    services.initialFrame = loop.title->services.animationFrames.at(kCutsceneTitleExitFrame);
    services.speechBusy = [&audio](std::uint64_t t) { return !audio.titleTeardownReady(t); };
    return cutscenePlay(loop, vornTitleExitCutscene(), std::move(services), false);
}

// The second side's seen flag, in the program state and the settings file;
// the file's answer does not matter to the run.
void cutsceneRecordSeen(VornTitleLoop& loop, bool seen) {
    loop.program.umbraneIntroSeen = seen;
    if (loop.application.settingsFile) static_cast<void>(vornWriteSeen(*loop.application.settingsFile, seen));
}

// Back to what the title plays with after a run that may have left speech or
// a song behind.
void cutsceneRestoreAudio(VornAudio& audio, VornSoundOptions options) {
    audio.stopDigital(cutsceneNow());
    audio.fadeSong(0, cutsceneNow());
    audio.observeOptions(options);
    audio.startProgram(cutsceneNow());
}

const char* cutsceneEndingSide(CutKind kind) {
    switch (kind) {
    case CutKind::HollinEnding: return "Hollin";
    case CutKind::UmbraneEnding: return "Umbrane";
    case CutKind::WorldEnding: return "World";
    default: throw std::logic_error("Invalid application session entry");
    }
}

}  // namespace

VornCutscene vornUmbraneIntro(VornTitleLoop& loop, VornCutscene::UmbranePath path) {
    if (!loop.cutsceneData) throw std::runtime_error("Umbrane intro unavailable: missing or different WORLD/VORN.EXE");
    VornWallClock clock = loop.program.clock;
    const VornCutsceneData& data = *loop.cutsceneData;
    const VornCutsceneData::Captions captions = VornCutsceneData::captions(
        loop.assets->readArchiveResource(data.umbraneCaptions, VornSceneArchive::ProgramIntro),
        loop.assets->language());
    VornCutscene script = VornCutscene::umbrane(data, captions, std::move(clock), path);
    for (VornCutscene::Segment& segment : script.segments) {
        if (segment.name != "seen point") continue;
        segment.onEnter = [previous = std::move(segment.onEnter), &loop](const VornCutscene::Context& context) {
            if (previous) previous(context);
            cutsceneRecordSeen(loop, true);
        };
    }
    return script;
}

bool vornPlayStartupIntro(VornTitleLoop& loop) {
    VornAudio& audio = loop.audio();
    try {
        loop.cutsceneData = VornCutsceneData::installed(loop.installation);
        if (!hasArchive(loop.installation, VornArchiveRole::Intro) ||
            !hasArchive(loop.installation, VornArchiveRole::Umbr)) {
            throw std::runtime_error("missing INTRO.CC or UMBR.CC");
        }
        audio.observeOptions(kCutsceneOptions);
        if (audio.startProgram(cutsceneNow(), VornAudioProgram::Digital)) {
            VornCutsceneFlow::Services services =
                cutsceneServices(loop, cutsceneDigital(*loop.cutsceneData), VornSceneArchive::ProgramIntro);
            const auto path =
                loop.program.umbraneIntroSeen ? VornCutscene::UmbranePath::seen : VornCutscene::UmbranePath::notSeen;
            if (cutscenePlay(loop, vornUmbraneIntro(loop, path), std::move(services), true)) return true;
        }
    } catch (const std::exception& e) {
        std::cerr << "Umbrane intro unavailable: " << e.what() << '\n';
    }
    cutsceneRestoreAudio(audio, kCutsceneOptions);
    loop.sampleWallClock();
    loop.makeTitleFlow(kCutsceneOptions);
    return false;
}

bool vornPlayTitleIntro(VornTitleLoop& loop, const VornSessionEntry& entry) {
    if (entry.kind != CutKind::HollinIntro && entry.kind != CutKind::UmbraneIntro) {
        throw std::logic_error("Invalid application session entry");
    }
    const bool umbrane = entry.kind == CutKind::UmbraneIntro;
    // A replay starts from the whole intro: it counts as unseen until its
    // seen point comes round again.
    if (umbrane) cutsceneRecordSeen(loop, false);
    VornAudio& audio = loop.audio();
    const VornSoundOptions saved = audio.soundOptions();
    if (cutscenePlayTitleExit(loop)) return true;

    audio.fadeSong(0, cutsceneNow());
    audio.observeOptions(kCutsceneOptions);
    if (!audio.startProgram(cutsceneNow(), VornAudioProgram::Digital)) {
        // The device cannot play the intro: back to the title without a word.
        audio.observeOptions(saved);
        audio.startProgram(cutsceneNow());
        loop.makeTitleFlow(saved);
        loop.sampleWallClock();
        return false;
    }
    try {
        if (!loop.cutsceneData) {
            throw std::runtime_error(std::string(umbrane ? "Umbrane" : "Hollin") +
                                     " intro unavailable: missing or different WORLD/VORN.EXE");
        }
        const VornCutsceneData& data = *loop.cutsceneData;
        VornCutscene script;
        VornSceneArchive archive = VornSceneArchive::ProgramIntro;
        if (umbrane) {
            script = vornUmbraneIntro(loop, VornCutscene::UmbranePath::notSeen);
        } else {
            archive = VornSceneArchive::ProgramVorn;
            std::string caption = VornCutsceneData::firstCaption(
                loop.assets->readArchiveResource(data.hollinCaptions, archive), loop.assets->language());
            script = VornCutscene::hollin(data, std::move(caption));
        }
        VornCutsceneFlow::Services services = cutsceneServices(loop, cutsceneDigital(data), archive);
        if (cutscenePlay(loop, std::move(script), std::move(services), true)) {
            audio.observeOptions(saved);
            return true;
        }
        audio.observeOptions(saved);
        audio.startProgram(cutsceneNow());
        loop.makeTitleFlow(saved);
    } catch (const std::exception& e) {
        cutsceneRestoreAudio(audio, saved);
        loop.makeTitleFlow(saved);
        if (umbrane) {
            std::cerr << "Umbrane intro unavailable: " << e.what() << '\n';
            loop.title->umbraneIntroFailure(loop.cutsceneData ? "Umbrane intro unavailable\nResource error (see log)"
                                                              : "Umbrane intro unavailable\nCheck VORN.EXE / VORN.CFG");
        } else {
            loop.title->hollinIntroFailure(e.what());
        }
    }
    loop.sampleWallClock();
    return false;
}

bool vornPlayEnding(VornTitleLoop& loop, const VornSessionEntry& entry) {
    const std::string side = cutsceneEndingSide(entry.kind);
    VornAudio& audio = loop.audio();
    const VornSoundOptions saved = audio.soundOptions();
    audio.stopDigital(cutsceneNow());
    audio.fadeSong(0, cutsceneNow());
    audio.observeOptions(kCutsceneOptions);
    std::optional<std::string> notice;
    if (audio.startProgram(cutsceneNow(), VornAudioProgram::Digital)) {
        // Until the captions are read a failure points at the installed
        // files; after that at the resources the ending plays.
        bool dataRead = false;
        try {
            const VornCutsceneData data = VornCutsceneData::installed(loop.installation);
            VornSceneArchive archive = VornSceneArchive::ProgramIntro;
            std::optional<VornCutsceneData::Captions> captions;
            if (entry.kind == CutKind::HollinEnding) {
                archive = VornSceneArchive::ProgramVornAlternate;
                captions = VornCutsceneData::captions(loop.assets->readArchiveResource(data.hollinCaptions, archive),
                                                      loop.assets->language());
            } else if (entry.kind == CutKind::UmbraneEnding) {
                captions = VornCutsceneData::captions(loop.assets->readArchiveResource(data.umbraneCaptions, archive),
                                                      loop.assets->language());
            }
            dataRead = true;
            VornCutscene script =
                entry.kind == CutKind::HollinEnding
                    ? VornCutscene::hollinEnding(data, *captions, loop.program.clock, entry.endingScore)
                : entry.kind == CutKind::UmbraneEnding
                    ? VornCutscene::umbraneEnding(data, *captions, loop.program.clock, entry.endingScore)
                    : VornCutscene::worldEnding(data, entry.endingScore);
            VornCutsceneFlow::Services services = cutsceneServices(loop, cutsceneDigital(data), archive);
            if (cutscenePlay(loop, std::move(script), std::move(services), true)) {
                audio.observeOptions(saved);
                return true;
            }
        } catch (const std::exception& e) {
            std::cerr << side << " ending unavailable: " << e.what() << '\n';
            notice = side + (dataRead ? " ending unavailable\nResource error (see log)"
                                      : " ending unavailable\nCheck VORN.EXE / VORN.CFG");
        }
    }
    cutsceneRestoreAudio(audio, saved);
    loop.makeTitleFlow(saved);
    if (notice) loop.title->notice(*notice, VornTitleFlow::Screen::Title);
    loop.sampleWallClock();
    return false;
}

VornCutscene vornTitleExitCutscene() {
    using Segment = VornCutscene::Segment;
    VornCutscene script;
    script.observations = std::make_shared<VornCutscene::Observations>();

    Segment& fade = script.segments.emplace_back();
    fade.name = "title fade out";
    fade.input = Segment::Input::none;
    fade.steps = kCutsceneFadeSteps;
    fade.generate = [](const VornCutscene::Context& context) {
        const std::uint32_t last = kCutsceneFadeSteps - 1;
        const std::uint32_t step = std::min(context.step, last);
        return VornCutscene::Instructions{VornCutscene::Level{(last - step) * 4}};
    };

    Segment& idle = script.segments.emplace_back();
    idle.name = "title digital idle";
    idle.input = Segment::Input::none;
    idle.steps = 0;
    idle.waitCue = true;
    idle.generate = [](const VornCutscene::Context&) { return VornCutscene::Instructions{}; };
    return script;
}

}  // namespace kestrin
