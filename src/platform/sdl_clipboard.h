// The system clipboard through SDL, for screens that copy or paste text. SDL
// must have its video subsystem running (a frame loop is open) for a copy to
// succeed; main thread only.
#pragma once

#include <optional>
#include <string>

namespace kestrin {

// The clipboard's text; none when SDL has none to give.
std::optional<std::string> sdlClipboardText();

// Puts the text on the clipboard: none on success, else SDL's error text.
std::optional<std::string> sdlSetClipboardText(const std::string& text);

}  // namespace kestrin
