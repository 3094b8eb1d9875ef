// Clipboard text through SDL2.
#include "platform/sdl_clipboard.h"

#include <SDL.h>

namespace kestrin {

std::optional<std::string> sdlClipboardText() {
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::nullopt;
    // Copied before the free, since SDL owns the allocation and SDL_free ends its life.
    std::string copy(text);
    SDL_free(text);
    return copy;
}

std::optional<std::string> sdlSetClipboardText(const std::string& text) {
    // Passed as a C string, so the copy ends at a null byte.
    if (SDL_SetClipboardText(text.c_str()) == 0) return std::nullopt;
    return std::string(SDL_GetError());
}

}  // namespace kestrin
