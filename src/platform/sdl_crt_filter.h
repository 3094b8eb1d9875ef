// The CRT picture filter of the frame loop: draws the uploaded frame texture
// into the picture rectangle through a GLSL 1.20 shader on SDL's desktop
// OpenGL renderer, and says once, through its failure text, why it cannot.
// Also the small caption image the frame loop shows over the picture.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_placement.h"

namespace kestrin {

// A caption picture: width × height ARGB values (alpha in the top byte), row
// by row.
struct LabelImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

// The caption for a text in the built-in fixed-width font on a translucent
// dark box, two pixels of margin around the glyphs; empty for an empty text.
LabelImage pictureFilterLabelImage(std::string_view text);

class SdlCrtFilter {
public:
    class Program;

    SdlCrtFilter();
    ~SdlCrtFilter();
    SdlCrtFilter(const SdlCrtFilter&) = delete;
    SdlCrtFilter& operator=(const SdlCrtFilter&) = delete;

    // Releases the program and forgets the failure: the next draw starts over.
    void reset();
    // Draws the frame texture through the shader into `picture`; false (with
    // the failure text set) when it cannot. Never throws.
    bool draw(SDL_Renderer* renderer, SDL_Texture* frame, int frameWidth, int frameHeight, PictureRect picture,
              int outputHeight, PictureFilter filter);
    // Empty while the filter works.
    const std::string& failure() const noexcept { return failure_; }

private:
    void release();

    std::unique_ptr<Program> program_;
    std::string failure_;
};

}  // namespace kestrin
