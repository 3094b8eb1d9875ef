// The title and cutscene screen hosts: each fills one frame-loop handler with
// thin closures over the flow, the asset source and the audio engine (all
// owned by the caller and alive for the whole call), runs the loop and turns
// its end into what the session loop expects. The audio engine is advanced to
// the present at the start of every cycle and before every idle frame, so the
// music never lags behind the picture.
#include "front/screen_hosts.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "audio/audio.h"
#include "formats/asset_source.h"
#include "formats/dos_text.h"
#include "front/cutscene_flow.h"
#include "front/title_flow.h"

namespace kestrin {
namespace {

constexpr char kHostWindowTitle[] = "Kestrin";
// The cursor and the title palette live in the second side's scene archive.
constexpr VornSceneArchive kHostUiArchive = VornSceneArchive::UmbrOnly;
// Neither flow checks input epochs: one constant value keeps every action
// stamped, so the loop hands each action the frame it arrived on.
constexpr std::uint64_t kHostInputEpoch = 1;

using HostFrame = SdlWindow::Frame;

// Parts both hosts share: the clock step at each cycle and the cursor.
void hostCommonMembers(SdlWindow::FrameUpdateHandler& h, VornAssetSource& source, VornAudio& audio) {
    h.beginCycle = [&audio](std::uint64_t) { audio.advance(SdlWindow::presentationNanoseconds()); };
    h.cursorImage = [&source] { return source.cursorImage(kHostUiArchive); };
    h.escapeNeedsCurrentStamp = true;
    h.frameStamp = [] { return std::optional<std::uint64_t>(kHostInputEpoch); };
}

}  // namespace

SdlWindow::FrameUpdateHandler vornTitleHandler(VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio) {
    SdlWindow::FrameUpdateHandler h;
    hostCommonMembers(h, source, audio);
    h.action = [&flow](const InputAction& action) { return flow.handle(action, flow.token()); };
    h.nextDeadline = [&flow, &audio] { return vornEarlierDeadline(flow.deadline(), audio.deadline()); };
    h.stillCurrent = [&flow] { return !flow.retired; };
    h.frameCurrent = [&flow](const HostFrame& frame) { return !flow.retired && frame == flow.token(); };
    h.frameOwnsInput = [&flow](const HostFrame& frame) {
        return !flow.retired && frame && frame == flow.inputFrame;
    };
    h.completeInput = [&flow](const HostFrame& frame) { flow.completeInput(frame); };
    h.presented = [&flow](const HostFrame& frame) { flow.presented(frame); };
    h.abandon = [&flow] { flow.retire(); };
    h.close = [&flow] { flow.retire(); };
    h.finished = [&flow] { return flow.pendingEntry.has_value(); };
    h.inputContext = [&flow](const HostFrame& frame) { return flow.inputContext(frame); };
    // A pressed button shows its odd (lit) frame.
    h.drawButtonFeedback = [&flow](IndexedFrame& frame, const InputButton& button) {
        flow.services.drawSprite(frame, button.sprite, button.frame | 1u, button.x, button.y);
    };
    h.russianKeyboard = source.uiText().keyboard;
    h.actionFor = [&flow](const InputAction& action, std::uint64_t, const HostFrame& shown) {
        return flow.handle(action, shown);
    };
    return h;
}

SdlWindow::FrameUpdateHandler vornCutsceneHandler(VornCutsceneFlow& flow, VornAssetSource& source,
                                                  VornAudio& audio, bool quitKey) {
    SdlWindow::FrameUpdateHandler h;
    hostCommonMembers(h, source, audio);
    h.action = [&flow](const InputAction& action) { return flow.handle(action, flow.publishedToken()); };
    h.nextDeadline = [&flow, &audio] {
        return vornEarlierDeadline(flow.nextPresentationDeadline(), audio.deadline());
    };
    h.stillCurrent = [&flow] { return !flow.retired(); };
    h.frameCurrent = [&flow](const HostFrame& frame) {
        return !flow.retired() && frame && frame == flow.publishedToken();
    };
    h.frameOwnsInput = [&flow](const HostFrame& frame) {
        return !flow.retired() && frame && frame == flow.inputFrame();
    };
    // Only the frame on screen takes input; a stale hand-over changes nothing.
    h.completeInput = [&flow](const HostFrame& frame) {
        if (!flow.retired() && frame && frame == flow.publishedToken()) flow.setInputFrame(frame);
    };
    h.presented = [&flow](const HostFrame& frame) { flow.presented(frame); };
    h.abandon = [&flow] { flow.retire(); };
    h.close = [&flow] { flow.retire(); };
    h.finished = [&flow] { return flow.done(); };
    h.inputContext = [&flow](const HostFrame& frame) { return flow.inputContext(frame); };
    h.ignoreMouseButtons = true;
    h.controlQuit = quitKey;
    // Without the gate a requested quit ends the cutscene at once.
    if (flow.controlQuit()) h.controlQuitReady = [&flow] { return flow.controlQuitReady(); };
    h.actionFor = [&flow](const InputAction& action, std::uint64_t, const HostFrame& shown) {
        return flow.handle(action, shown);
    };
    return h;
}

namespace {

bool hostEscapeAllowed() { return true; }

}  // namespace

std::optional<std::uint64_t> vornEarlierDeadline(std::optional<std::uint64_t> screen,
                                                 std::optional<std::uint64_t> audio) {
    if (screen && audio) return std::min(*screen, *audio);
    return screen ? screen : audio;
}

std::optional<VornSessionEntry> showTitle(VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio) {
    audio.enterTitle(SdlWindow::presentationNanoseconds());
    const std::string palette(source.uiText().scalar("TITLE_PALETTE"));
    source.loadPalette(palette, kHostUiArchive);

    const SdlWindow::FrameUpdateHandler handler = vornTitleHandler(flow, source, audio);
    const auto idle = [&flow, &audio] {
        const std::uint64_t now = SdlWindow::presentationNanoseconds();
        audio.advance(now);
        return flow.animateAt(now);
    };
    // A copy: the flow renders into its canvas while the loop runs.
    const IndexedFrame first = flow.canvas;
    if (!SdlWindow{}.showInteractive(first, kHostWindowTitle, handler, hostEscapeAllowed, idle, {})) {
        throw std::runtime_error("Title presentation failed");
    }
    if (!flow.pendingEntry) return std::nullopt;
    audio.leaveTitle(SdlWindow::presentationNanoseconds());
    return *flow.pendingEntry;
}

bool showCutscene(VornCutsceneFlow& flow, VornAssetSource& source, VornAudio& audio, bool quitKey) {
    const SdlWindow::FrameUpdateHandler handler = vornCutsceneHandler(flow, source, audio, quitKey);
    const auto idle = [&flow, &audio] {
        audio.advance(SdlWindow::presentationNanoseconds());
        return flow.update();
    };
    const IndexedFrame first = flow.publishedFrame();
    if (!SdlWindow{}.showInteractive(first, kHostWindowTitle, handler, hostEscapeAllowed, idle, {})) {
        throw std::runtime_error("Cutscene presentation failed");
    }
    return flow.done();
}

}  // namespace kestrin
