// The drawing half of the frame loop: places the frame texture in the window
// (4:3 through a whole-factor picture target, or square pixels on the
// renderer's logical size), draws it plain or through the CRT filter, adds
// the caption label and the game's cursor, moves a cursor with the
// controller's pointer stick, turns controller clicks into mouse clicks and
// rebuilds textures after a renderer reset. It also knows what it last drew,
// so the loop can leave a window that would show the same picture alone, and
// enlarges into the 4:3 target only what changed since the target was drawn.
// One object per loop run; all failures are thrown for the loop's catch-all.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "graphics/indexed_frame.h"
#include "platform/frame_upload.h"
#include "platform/sdl_crt_filter.h"
#include "platform/window_placement.h"

namespace kestrin {

class SdlPicturePresenter {
public:
    struct Setup {
        SDL_Window* window = nullptr;
        SDL_Renderer* renderer = nullptr;
        int frameWidth = 0;
        int frameHeight = 0;
        PictureAspect aspect = PictureAspect::FourByThree;
        bool controllerEnabled = false;
        // The screen clock in nanoseconds.
        std::function<std::uint64_t()> clock;
        // Whether the screen hides the game's cursor right now; may be empty.
        std::function<bool()> cursorHidden;
        // Where a label of the given size goes in the frame; empty: (4, 4).
        std::function<FramePoint(int width, int height)> labelPlace;
    };

    explicit SdlPicturePresenter(Setup setup);
    ~SdlPicturePresenter();
    SdlPicturePresenter(const SdlPicturePresenter&) = delete;
    SdlPicturePresenter& operator=(const SdlPicturePresenter&) = delete;

    // The streaming frame texture; false with SDL's error text pending.
    bool createFrameTexture();
    // Converts and uploads a valid frame of the picture size; false when SDL
    // refuses the update (its error text is pending). Pixels the texture
    // already holds are not sent again.
    bool upload(const IndexedFrame& frame);
    // Makes the cursor texture from a valid image (index 0 transparent).
    void setCursor(const IndexedFrame& image);
    // 0 means no limit.
    void setTextureLimits(int maxWidth, int maxHeight);

    void present();
    // Whether a presentation now would show something other than the last
    // one: another picture in the texture, output size, filter, cursor place
    // or label, or a window that lost its contents (see damage). True before
    // the first presentation.
    bool presentationDue() const;
    // The window's contents are gone or unknown (exposed, resized, shown
    // again): the next presentation is due whatever else changed.
    void damage() { drawn_.reset(); }
    void updatePointer();
    void sendControllerClicks();
    void showLabel(std::string_view text);
    // Mouse motion takes the cursor back from the controller.
    void releasePointer();
    // SDL_RENDER_TARGETS_RESET or SDL_RENDER_DEVICE_RESET.
    void recover(std::uint32_t eventType);

    // The frame point under the mouse, when the window has the mouse focus.
    std::optional<FramePoint> mouseFramePoint() const;
    // A window position converted to the picture; none outside it.
    std::optional<FramePoint> windowToPicture(int x, int y) const;

    const std::vector<std::uint32_t>& convertedPixels() const noexcept { return argb_; }
    SDL_Texture* frameTexture() const noexcept { return frameTexture_; }
    const SdlCrtFilter& crtFilter() const noexcept { return crt_; }

private:
    struct Rect {
        int x, y, w, h;
    };
    // What a presentation puts in the window, besides the frame loop's own
    // events: equal scenes draw equal pictures.
    struct Scene {
        std::uint64_t content = 0;  // counts changes of the frame texture
        int outW = 0, outH = 0;
        PictureFilter filter = PictureFilter::Off;
        std::optional<FramePoint> cursor;
        bool label = false;
        std::uint64_t labelContent = 0;
        bool operator==(const Scene&) const = default;
    };
    Scene scene() const;
    void drawOverlays(const Rect& area, const std::optional<FramePoint>& cursor);
    // The frame pixels the overlays may cover, drawn with this cursor.
    FrameArea overlayArea(const std::optional<FramePoint>& cursor) const;
    std::optional<FramePoint> cursorPosition() const;
    void makeLabelTexture();
    void destroy(SDL_Texture*& texture);

    Setup setup_;
    SDL_Texture* frameTexture_ = nullptr;
    std::vector<std::uint32_t> argb_;
    std::vector<std::uint32_t> converting_;
    std::uint64_t content_ = 0;
    std::uint64_t labelContent_ = 0;
    std::optional<Scene> drawn_;
    bool linear_ = false;
    SDL_Texture* target_ = nullptr;
    int targetOutputW_ = 0;
    int targetOutputH_ = 0;
    int targetFactor_ = 0;
    // Frame pixels changed since the picture target last drew them, and
    // where the target's overlays lie.
    FrameArea targetStale_;
    FrameArea targetOverlays_;
    SDL_Texture* cursorTexture_ = nullptr;
    int cursorW_ = 0;
    int cursorH_ = 0;
    std::vector<std::uint32_t> cursorPixels_;
    LabelImage label_;
    FramePoint labelAt_{4, 4};
    SDL_Texture* labelTexture_ = nullptr;
    std::optional<std::uint64_t> labelDeadline_;
    PictureFilter rememberedFilter_ = PictureFilter::Off;
    int maxTextureW_ = 0;
    int maxTextureH_ = 0;
    SdlCrtFilter crt_;
    std::optional<std::uint64_t> pointerTime_;
};

}  // namespace kestrin
