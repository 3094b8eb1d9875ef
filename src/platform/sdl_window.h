// The window of the platform layer and the contract a screen hands to its
// frame loop: an indexed frame plus a FrameUpdateHandler, the set of callbacks
// through which the loop asks the screen for frames, deadlines, input contexts
// and feedback; showInteractive runs a screen in a window until it is done.
// Also the default presentation clock read from SDL's counter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "input/vorn_keyboard.h"
#include "graphics/indexed_frame.h"
#include "platform/window_placement.h"
#include "input/input_action.h"
#include "input/input_context.h"

namespace kestrin {

// What Alt+Enter shows over the picture when full screen is refused: where
// no window manager grants it (an X server on its own), and where the
// window system refuses the change; the log keeps the reason.
inline constexpr const char* kSdlNoWindowManagerLabel = "No full screen: no window manager grants it";
inline constexpr const char* kSdlFullscreenRefusedLabel = "No full screen: the window system refused it";

class SdlWindow {
public:
    // A frame's identity for the loop: its sealed snapshot, possibly empty.
    using Frame = std::shared_ptr<const IndexedFrame>;

    // Every callback may be empty; an empty one means the screen does not use
    // that feature (see each member). The order of the members is fixed.
    struct FrameUpdateHandler {
        // Handle one input action; return the next frame or nothing to keep
        // the current one.
        std::function<std::optional<IndexedFrame>(const InputAction&)> action;
        // First call of every loop iteration, with the iteration counted from 1.
        std::function<void(std::uint64_t cycle)> beginCycle;
        // The screen's next deadline on its own clock; nothing for none.
        std::function<std::optional<std::uint64_t>()> nextDeadline;
        // The screen's clock in nanoseconds; empty: presentationNanoseconds.
        std::function<std::uint64_t()> presentationNow;
        // Whether the screen's state is still the one the loop works with.
        std::function<bool()> stillCurrent;
        // Whether the given frame is the screen's current frame.
        std::function<bool(const Frame&)> frameCurrent;
        // Whether input that arrived on this frame may go to the screen.
        std::function<bool(const Frame&)> frameOwnsInput;
        // After a frame was presented and the previous frame's input handled.
        std::function<void(const Frame&)> completeInput;
        // Right after the frame reached the screen, before completeInput.
        std::function<void(const Frame&)> presented;
        // The loop ends with a false result.
        std::function<void()> abandon;
        // The loop ends, whatever the result (after abandon).
        std::function<void()> close;
        // The screen is done.
        std::function<bool()> finished;
        // The input context of the given frame; empty: a default context.
        std::function<InputContext(const Frame&)> inputContext;
        // Draw a button's pressed look into the given copy of the current frame.
        std::function<void(IndexedFrame&, const InputButton&)> drawButtonFeedback;
        // The game's mouse cursor; palette index 0 is transparent.
        std::function<IndexedFrame()> cursorImage;
        // Escape only while frameStamp still returns the presented stamp.
        bool escapeNeedsCurrentStamp = false;
        // Mouse button presses and releases are discarded.
        bool ignoreMouseButtons = false;
        // Ctrl+Q asks the loop to quit.
        bool controlQuit = false;
        // Consulted on Ctrl+Q; empty: the loop stops.
        std::function<bool()> controlQuitReady;
        // Keyboard layout installed while this loop runs; empty for English.
        std::shared_ptr<const VornKeyboard> russianKeyboard;
        // A number attached to the frame handed over (e.g. an encounter ticket).
        std::function<std::optional<std::uint64_t>()> frameStamp;
        // Like action, for actions carrying a stamp.
        std::function<std::optional<IndexedFrame>(const InputAction&, std::uint64_t stamp)> actionAt;
        // Like actionAt, also told the presented frame the action arrived on.
        std::function<std::optional<IndexedFrame>(const InputAction&, std::uint64_t stamp,
                                                  const Frame& shown)> actionFor;
        // Where a caption the loop shows over the picture (the filter F11
        // chose, the CRT filter unavailable) fits the screen's picture, given
        // its size in frame pixels: its top left corner. Empty: 4 pixels in
        // from the frame's top left corner.
        std::function<FramePoint(int width, int height)> captionPlace;

        // Hands an action to the callback the stamp selects: with a stamp
        // actionFor, else actionAt; without one (or neither present) action.
        // Throws std::logic_error when no callback can take it, which the loop
        // treats like a failing callback.
        std::optional<IndexedFrame> deliver(const InputAction& input,
                                            std::optional<std::uint64_t> stamp,
                                            const Frame& shown) const;
        // Whether deliver has a callback to call.
        bool takesActions() const noexcept { return action || actionAt || actionFor; }
        // inputContext of the frame, or the default context when empty.
        InputContext contextFor(const Frame& frame) const;
    };

    // Opens a window, runs the screen through its handler until it is
    // finished, the window is closed or quitting is requested, and closes the
    // window. True when the run ended without a failure. The handler and all
    // it captures must outlive the call; everything runs on this thread.
    // escapeAllowed: asked when Escape is pressed without a dialog; idleFrame:
    // asked for a new frame in iterations without waiting input; statusText:
    // the window title, asked every iteration. Each may be empty.
    bool showInteractive(const IndexedFrame& frame, const std::string& title, const FrameUpdateHandler& handler,
                         const std::function<bool()>& escapeAllowed = {},
                         const std::function<std::optional<IndexedFrame>()>& idleFrame = {},
                         const std::function<std::string()>& statusText = {}) const;
    // Shows one frame until the window is closed.
    bool show(const IndexedFrame& frame, const std::string& title) const;

    // The process-wide placement memory (window_placement.h) as the entry
    // point and the launcher see it; main thread only.
    // Sets or clears the window settings file and re-arms loading from it.
    static void rememberPlacement(std::optional<std::filesystem::path> file);
    // Copies the picture shape and filter of the file (the defaults when none
    // is given) into the current placement.
    static void useAspectSetting(const std::optional<std::filesystem::path>& file);
    // The launcher's picture and controller page sets these in the current
    // placement; savePlacement (window_placement.h) then keeps them.
    static void usePictureAspect(PictureAspect aspect);
    static void useControllerSetting(bool on);
    static void usePictureFilter(PictureFilter filter);
    // Load the file when due, then the current controller switch, filter or
    // picture shape.
    static bool controllerSetting();
    static PictureFilter pictureFilterSetting();
    static PictureAspect pictureAspectSetting();

    // Nanoseconds of SDL's performance counter; needs no initialised video.
    // Throws std::runtime_error "SDL monotonic clock unavailable" when the
    // counter's frequency reads 0.
    static std::uint64_t presentationNanoseconds();
};

}  // namespace kestrin
