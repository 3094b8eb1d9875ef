// Whether the window system gives a window the whole screen when asked. On
// X11 only a window manager does, one that follows the common window
// manager hints and offers their full-screen state; without one nothing
// answers the request, and SDL would take the screen's size for the window's
// while the window keeps its own. Part of the SDL platform layer.
#pragma once

struct SDL_Window;

namespace kestrin {

// False on X11 when no window manager runs that offers full screen (none at
// all, one that left its mark behind, or one without the full-screen
// state); true on every other window system and video driver, which answer
// for themselves. Main thread, with the window's video started.
bool sdlFullscreenGranted(SDL_Window* window);

}  // namespace kestrin
