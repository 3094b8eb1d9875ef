// The process-wide game-controller support: opens connected controllers,
// watches their events on whatever thread SDL queues them, turns them into
// synthetic key events for the keyboard path, queues right-trigger clicks,
// and runs the controller text entry that spells text with the D-pad in
// text dialogs, one posted key per input context.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/controller_mapping.h"
#include "input/input_action.h"

namespace kestrin {

// Where the controller puts the cursor (frame loop's thread only).
struct ControllerPointer {
    bool active = false;      // the controller, not the mouse, positions the cursor
    bool positioned = false;  // x and y hold a position
    double x = 0;             // frame pixels
    double y = 0;
};

// The last virtual click sent (frame loop's thread only).
struct VirtualClick {
    bool pressed = false;
    std::int32_t x = 0;  // window coordinates
    std::int32_t y = 0;
};

class SdlController {
public:
    // One queued typing step of the text entry.
    struct TextInput {
        static constexpr std::int32_t Backspace = 0;
        static constexpr std::int32_t Character = 1;
        static constexpr std::int32_t Key = 2;
        std::int32_t kind = Backspace;
        unsigned char character = 0;
        std::int32_t sym = 0;
        std::int32_t scancode = 0;
        std::uint16_t mod = 0;
    };

    static SdlController& instance();

    // Switches support on or off (the window setting `controller`).
    void configure(bool on);
    bool enabled() const noexcept { return enabled_.load(); }
    // Controller added and removed events.
    void deviceEvent(const SDL_Event& event);
    // SDL event watch; returns 1 so the event stays queued.
    static int SDLCALL watch(void* self, SDL_Event* event);

    void publish(std::optional<ControllerContext> context);
    std::optional<ControllerContext> published() const;
    // Queued right-trigger transitions (true press); empty while off.
    std::vector<bool> takeClicks();
    // Pointer stick position; 0, 0 while off.
    std::pair<std::int32_t, std::int32_t> pointerAxes() const;
    // Releases every held control, e.g. when the window loses focus.
    void releaseAll();

    // Text entry: the frame loop took a new input context / delivered an action.
    void acquired();
    void delivered(const InputAction& action);
    // Applies one text press.
    void type(const ControllerTextPress& press);

    // Posts key changes, or prepared events, into SDL's queue.
    static void push(const std::vector<ControllerKeyChange>& changes);
    static void pushEvents(const std::vector<SDL_Event>& events);

    // The frame loop's pointer and click state, kept across runs.
    ControllerPointer pointer;
    VirtualClick virtualClick;

    SdlController(const SdlController&) = delete;
    SdlController& operator=(const SdlController&) = delete;

private:
    SdlController() = default;
    ~SdlController();

    void typeLocked(const ControllerTextPress& press);
    void endEntryLocked();
    std::vector<ControllerKeyChange> handleLocked(const SDL_Event& event);

    std::atomic<bool> enabled_{false};
    bool startFailed_ = false;
    mutable std::mutex lock_;
    ControllerTracker tracker_;
    std::vector<bool> clicks_;
    std::optional<ControllerContext> published_;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;

    // Text entry state.
    ControllerContext entryContext_;
    unsigned char current_ = 0;
    bool showing_ = false;
    std::deque<TextInput> queue_;
    std::int32_t pace_ = 0;  // 0 ready, 1 a step was posted, 2 the screen took it
    std::uint64_t sentAt_ = 0;
    bool active_ = false;
    std::uint64_t acquisitions_ = 0;
};

}  // namespace kestrin
