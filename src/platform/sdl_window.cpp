// Action delivery rules of the frame update handler and the default
// presentation clock on SDL's performance counter.
#include "platform/sdl_window.h"

#include <SDL.h>

#include <stdexcept>

#include "ui/presentation_clock.h"

namespace kestrin {

std::optional<IndexedFrame> SdlWindow::FrameUpdateHandler::deliver(
    const InputAction& input, std::optional<std::uint64_t> stamp, const Frame& shown) const {
    if (stamp) {
        if (actionFor) return actionFor(input, *stamp, shown);
        if (actionAt) return actionAt(input, *stamp);
    }
    if (action) return action(input);
    throw std::logic_error("Frame update handler takes no input actions");
}

InputContext SdlWindow::FrameUpdateHandler::contextFor(const Frame& frame) const {
    if (inputContext) return inputContext(frame);
    return InputContext{};
}

std::uint64_t SdlWindow::presentationNanoseconds() {
    // The frequency is read every time: it is cheap and keeps this free of
    // state shared between threads.
    const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    const std::uint64_t counter = SDL_GetPerformanceCounter();
    return PresentationClock::counterNanoseconds(counter, frequency);
}

}  // namespace kestrin
