// Picture presentation of the frame loop: geometry, plain and CRT drawing,
// label and cursor overlays, the controller pointer and renderer recovery.
#include "platform/picture_presenter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/frame_upload.h"
#include "platform/sdl_controller.h"

namespace kestrin {

namespace {

// Draws the game frame with its label and cursor into an SDL window, and lets a controller move a
// pointer and click. upload() sends the changed part of a frame to a texture, presentationDue()
// compares a snapshot of the visible state with the one last drawn, and present() draws through
// the CRT filter, by a plain copy for square pixels, or through an enlarged target for 4:3.
// createFrameTexture() must succeed before frames are uploaded or presented. Pixel copies of
// frame, cursor and label stay in memory so that recover() can rebuild their textures.
constexpr std::int32_t kDeadZone = 8000;
constexpr double kPointerSpeed = 200.0;  // frame pixels per second at full deflection
constexpr std::uint64_t kLabelNanoseconds = 2'000'000'000;

// Speed starts from 0 at the edge of the dead zone rather than jumping. The divisor is 32767 -
// 8000, so a value of 20000 gives 12000 / 24767 of 200, about 97 pixels per second. The cap
// handles -32768, whose magnitude would pass 1.0 by a little.
double axisVelocity(std::int32_t value) {
    const std::int32_t magnitude = std::abs(value);
    if (magnitude <= kDeadZone) return 0.0;
    const double speed = kPointerSpeed * std::min(1.0, (magnitude - kDeadZone) / 24767.0);
    return value < 0 ? -speed : speed;
}

// Returns null on either failure and leaves no half-made texture behind; the caller decides
// whether that is fatal and owns the result.
SDL_Texture* staticTexture(SDL_Renderer* renderer, int w, int h, const std::vector<std::uint32_t>& pixels) {
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!texture) return nullptr;
    if (SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4) != 0) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

}  // namespace

SdlPicturePresenter::SdlPicturePresenter(Setup setup) : setup_(std::move(setup)) {}

// SDL frees a renderer's textures together with the renderer, so the presenter has to be destroyed
// while its renderer still exists.
SdlPicturePresenter::~SdlPicturePresenter() {
    destroy(cursorTexture_);
    destroy(target_);
    destroy(labelTexture_);
    destroy(frameTexture_);
}

// Takes the pointer by reference and clears it, so a second call does nothing and a later null
// test sees that the texture is gone.
void SdlPicturePresenter::destroy(SDL_Texture*& texture) {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
}

bool SdlPicturePresenter::createFrameTexture() {
    destroy(frameTexture_);
    frameTexture_ = SDL_CreateTexture(setup_.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      setup_.frameWidth, setup_.frameHeight);
    // A new texture holds nothing known: the next upload is sent whole.
    argb_.clear();
    // The changed counter makes the next scene differ from the drawn one, so a presentation falls
    // due.
    ++content_;
    if (!frameTexture_) return false;
    SDL_SetTextureScaleMode(frameTexture_, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(frameTexture_, SDL_BLENDMODE_NONE);
    // linear_ mirrors the scale mode of the frame texture and must change with it, since present()
    // switches the mode only when the flag says so.
    linear_ = false;
    return true;
}

// Returns false only when SDL refuses the pixels. argb_ then still describes the last accepted
// frame, so the next call finds the same difference again.
bool SdlPicturePresenter::upload(const IndexedFrame& frame) {
    convertIndexedPixels(frame, converting_);
    // A screen that draws its picture again unchanged (an animation step
    // with nothing to animate) leaves the texture, and so the window, alone.
    const std::optional<FrameArea> changed =
        changedFrameArea(argb_, converting_, setup_.frameWidth, setup_.frameHeight);
    if (!changed) return true;
    // Only the changed rows and columns are sent, and only they are enlarged
    // into the picture target again: a blinking cursor changes a glyph.
    const SDL_Rect area{changed->x, changed->y, changed->w, changed->h};
    // Points at the first changed pixel inside the full frame, so the pitch passed below is that
    // of a whole frame row. With a width of 320, an area at x 5, y 10 starts at pixel 3205.
    const std::uint32_t* first =
        converting_.data() + static_cast<std::size_t>(changed->y) * setup_.frameWidth + changed->x;
    if (SDL_UpdateTexture(frameTexture_, &area, first, setup_.frameWidth * 4) != 0) return false;
    argb_.swap(converting_);
    ++content_;
    // Areas add up here, as several uploads may come before the 4:3 target is drawn again, for
    // instance while the CRT filter is on.
    targetStale_ = uniteFrameAreas(targetStale_, *changed);
    return true;
}

// Palette index 0 stays transparent and other indices become opaque; index 5 reads palette bytes
// 15 to 17 as red, green and blue. The converted pixels are kept for recover().
void SdlPicturePresenter::setCursor(const IndexedFrame& image) {
    destroy(cursorTexture_);
    cursorW_ = image.width;
    cursorH_ = image.height;
    cursorTexture_ =
        SDL_CreateTexture(setup_.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, cursorW_, cursorH_);
    if (!cursorTexture_) throw std::runtime_error("Cannot create original cursor texture");
    cursorPixels_.assign(image.pixels.size(), 0);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint8_t index = image.pixels[i];
        if (index == 0) continue;  // fully transparent
        const std::size_t at = std::size_t{index} * 3;
        cursorPixels_[i] = 0xFF000000u | std::uint32_t{image.palette[at]} << 16 |
                           std::uint32_t{image.palette[at + 1]} << 8 | std::uint32_t{image.palette[at + 2]};
    }
    if (SDL_UpdateTexture(cursorTexture_, nullptr, cursorPixels_.data(), cursorW_ * 4) != 0) {
        throw std::runtime_error("Cannot upload original cursor");
    }
    SDL_SetTextureBlendMode(cursorTexture_, SDL_BLENDMODE_BLEND);
}

void SdlPicturePresenter::setTextureLimits(int maxWidth, int maxHeight) {
    maxTextureW_ = maxWidth;
    maxTextureH_ = maxHeight;
}

// Square mode draws in frame coordinates and leaves scaling to the renderer, so the point passes
// through unchanged. The 4:3 picture is placed by this class, and the conversion needs both the
// window size and the output size, which differ on high-density displays.
std::optional<FramePoint> SdlPicturePresenter::windowToPicture(int x, int y) const {
    if (setup_.aspect == PictureAspect::Square) return FramePoint{x, y};
    int winW = 0, winH = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(setup_.window, &winW, &winH);
    if (SDL_GetRendererOutputSize(setup_.renderer, &outW, &outH) != 0) return std::nullopt;
    return windowToFrame(x, y, winW, winH, outW, outH, setup_.frameWidth, setup_.frameHeight,
                         PictureAspect::FourByThree);
}

std::optional<FramePoint> SdlPicturePresenter::mouseFramePoint() const {
    // The second test matters when there is no window: SDL also reports null when no window has
    // the mouse, and the two nulls would compare equal.
    if (SDL_GetMouseFocus() != setup_.window || !setup_.window) return std::nullopt;
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    if (setup_.aspect == PictureAspect::FourByThree) return windowToPicture(mx, my);
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(setup_.renderer, mx, my, &lx, &ly);
    // Tested before the conversion to int, which would turn -0.5 into 0 and so accept a point in
    // the border.
    if (lx < 0 || ly < 0 || lx >= setup_.frameWidth || ly >= setup_.frameHeight) return std::nullopt;
    return FramePoint{static_cast<int>(lx), static_cast<int>(ly)};
}

// An active controller pointer takes precedence over the mouse. The result is the top left corner
// at which the cursor image is drawn.
std::optional<FramePoint> SdlPicturePresenter::cursorPosition() const {
    if (setup_.cursorHidden && setup_.cursorHidden()) return std::nullopt;
    const ControllerPointer& pointer = SdlController::instance().pointer;
    if (setup_.controllerEnabled && pointer.active) {
        const double x = std::clamp(pointer.x, 0.0, static_cast<double>(setup_.frameWidth - 1));
        const double y = std::clamp(pointer.y, 0.0, static_cast<double>(setup_.frameHeight - 1));
        return FramePoint{static_cast<int>(x), static_cast<int>(y)};
    }
    return mouseFramePoint();
}

FrameArea SdlPicturePresenter::overlayArea(const std::optional<FramePoint>& cursor) const {
    FrameArea area;
    // Counted while a label is pending at all: the label may end during the
    // drawing, and its place must then be drawn over.
    if (labelDeadline_ && labelTexture_) area = FrameArea{labelAt_.x, labelAt_.y, label_.width, label_.height};
    if (cursor && cursorTexture_) area = uniteFrameAreas(area, FrameArea{cursor->x, cursor->y, cursorW_, cursorH_});
    return area;
}

// `area` is where the whole frame lies in the coordinates of the current render target, which lets
// the same code serve the window, the CRT picture and the enlarged target. The cursor is drawn
// last and so covers the label.
void SdlPicturePresenter::drawOverlays(const Rect& area, const std::optional<FramePoint>& cursor) {
    const int fw = setup_.frameWidth;
    const int fh = setup_.frameHeight;
    // A frame span [a, b) maps to the span between the mapped ends, so that
    // neighbouring spans meet without gaps.
    const auto span = [&](int ax, int ay, int bx, int by) {
        // With 320 frame columns on 1000 pixels, column 14 covers 43 to 45 and column 15 covers 46
        // to 49: the widths differ, but the edges meet. Scaling a width by itself would lose this.
        const int x1 = area.w * ax / fw;
        const int y1 = area.h * ay / fh;
        return SDL_Rect{area.x + x1, area.y + y1, area.w * bx / fw - x1, area.h * by / fh - y1};
    };
    if (labelDeadline_) {
        const std::uint64_t now = setup_.clock();
        if (now < *labelDeadline_) {
            if (labelTexture_) {
                const SDL_Rect to =
                    span(labelAt_.x, labelAt_.y, labelAt_.x + label_.width, labelAt_.y + label_.height);
                if (SDL_RenderCopy(setup_.renderer, labelTexture_, nullptr, &to) != 0) {
                    throw std::runtime_error("Cannot draw picture overlay");
                }
            }
        } else {
            // An expired label is dropped here, during drawing; scene() only stops reporting it,
            // which is what brings this drawing about.
            labelDeadline_.reset();
        }
    }
    if (cursor && cursorTexture_) {
        const SDL_Rect to = span(cursor->x, cursor->y, cursor->x + cursorW_, cursor->y + cursorH_);
        if (SDL_RenderCopy(setup_.renderer, cursorTexture_, nullptr, &to) != 0) {
            throw std::runtime_error("Cannot draw picture overlay");
        }
    }
}

// Collects what decides the look of the window, so that comparing two scenes tells whether to
// draw. Time enters through the label: once its deadline passes, the scene changes without any
// event.
SdlPicturePresenter::Scene SdlPicturePresenter::scene() const {
    Scene now;
    now.content = content_;
    // The value -1 marks a failed query, which present() turns into an exception; 0 stays free for
    // a minimised window.
    if (SDL_GetRendererOutputSize(setup_.renderer, &now.outW, &now.outH) != 0) now.outW = now.outH = -1;
    now.filter = placementMemory().current.filter;
    if (cursorTexture_) now.cursor = cursorPosition();
    if (labelDeadline_ && setup_.clock() < *labelDeadline_) {
        now.label = true;
        // Tells a new label from the one it replaces while the first is still showing.
        now.labelContent = labelContent_;
    }
    return now;
}

bool SdlPicturePresenter::presentationDue() const { return !drawn_ || *drawn_ != scene(); }

void SdlPicturePresenter::present() {
    SDL_Renderer* renderer = setup_.renderer;
    const Scene now = scene();
    // Recorded before drawing, so a label that is shown or runs out during this call makes the
    // next scene differ and is drawn then.
    drawn_ = now;
    const int outW = now.outW;
    const int outH = now.outH;
    if (outW < 0) {
        // Forgetting the scene keeps the presentation due, so a caller that goes on after the
        // exception tries again.
        drawn_.reset();
        throw std::runtime_error("Cannot query renderer output size");
    }
    if (outW < 1 || outH < 1) {  // minimised
        SDL_RenderPresent(renderer);
        return;
    }
    const int fw = setup_.frameWidth;
    const int fh = setup_.frameHeight;
    const PictureRect picture = pictureRect(outW, outH, fw, fh, setup_.aspect);
    const std::optional<FramePoint> cursor = now.cursor;
    const PictureFilter filter = now.filter;
    const bool fourByThree = setup_.aspect == PictureAspect::FourByThree;
    const auto clear = [renderer] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    };
    // A window too narrow for any 4:3 picture (one pixel wide, as another
    // program may make it) shows black; the picture comes back with a
    // size, whose change makes the next presentation due.
    if (picture.w < 1 || picture.h < 1) {
        clear();
        SDL_RenderPresent(renderer);
        return;
    }

    bool cleared = false;
    // After a recorded failure the filter is not tried again until recover() resets it; the
    // picture is drawn plain in the meantime.
    if (filter != PictureFilter::Off && crt_.failure().empty()) {
        if (!linear_) {
            SDL_SetTextureScaleMode(frameTexture_, SDL_ScaleModeLinear);
            linear_ = true;
        }
        clear();
        cleared = true;
        if (crt_.draw(renderer, frameTexture_, fw, fh, picture, outH, filter)) {
            // A 4:3 picture is placed in output pixels, while square mode draws in frame
            // coordinates. The overlays go on after the filter and so stay free of its effect.
            drawOverlays(fourByThree ? Rect{picture.x, picture.y, picture.w, picture.h} : Rect{0, 0, fw, fh},
                         cursor);
            SDL_RenderPresent(renderer);
            return;
        }
    }

    // Reached when the filter failed, perhaps a moment ago in this same call. The comparison with
    // the remembered filter reports a failure once per choice instead of on every presentation;
    // turning the filter off and on again reports it anew.
    if (filter != PictureFilter::Off && filter != rememberedFilter_ && !crt_.failure().empty()) {
        std::cerr << "CRT unavailable: " << crt_.failure() << ". Showing the unfiltered picture.\n";
        showLabel("CRT unavailable: filter off");
    }
    rememberedFilter_ = filter;
    if (linear_) {
        SDL_SetTextureScaleMode(frameTexture_, SDL_ScaleModeNearest);
        linear_ = false;
    }
    if (!fourByThree) {
        if (!cleared) clear();
        if (SDL_RenderCopy(renderer, frameTexture_, nullptr, nullptr) != 0) {
            throw std::runtime_error("Frame presentation failed");
        }
        drawOverlays(Rect{0, 0, fw, fh}, cursor);
        SDL_RenderPresent(renderer);
        return;
    }

    // The frame is first enlarged by a whole factor with sharp pixels, then fitted smoothly to the
    // 4:3 rectangle. A factor of 3 makes a 320 × 200 frame a 960 × 600 target.
    const int factor = picturePrescale(picture, fw, fh, maxTextureW_, maxTextureH_);
    if (factor < 1) throw std::runtime_error("Renderer texture limit is smaller than the frame");
    // What the target must draw again: the whole frame when it is new, else
    // what changed in the frame since it was drawn, and the overlays' places
    // then and now. The rest of the target still holds the same pixels.
    const FrameArea overlays = overlayArea(cursor);
    // The overlays' present place is always included, so fresh frame pixels go under them.
    // Otherwise the translucent label would be blended over itself and darken with each drawing.
    FrameArea redraw = uniteFrameAreas(targetStale_, uniteFrameAreas(targetOverlays_, overlays));
    if (!target_ || targetOutputW_ != outW || targetOutputH_ != outH) {
        redraw = FrameArea{0, 0, fw, fh};
        destroy(target_);
        target_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, fw * factor,
                                    fh * factor);
        if (!target_) throw std::runtime_error(std::string("Cannot create picture target: ") + SDL_GetError());
        SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
        targetOutputW_ = outW;
        targetOutputH_ = outH;
        targetFactor_ = factor;
    }
    // A cursor near the right or bottom edge reaches beyond the frame, and the copy must not read
    // outside the frame texture.
    redraw = clipFrameArea(redraw, fw, fh);
    if (redraw.w > 0 && redraw.h > 0) {
        if (SDL_SetRenderTarget(renderer, target_) != 0) throw std::runtime_error("Cannot select picture target");
        // The stored factor is used because it is the one the existing target was created with;
        // the factor computed above may differ after a change of texture limits.
        const int f = targetFactor_;
        const SDL_Rect from{redraw.x, redraw.y, redraw.w, redraw.h};
        const SDL_Rect enlarged{redraw.x * f, redraw.y * f, redraw.w * f, redraw.h * f};
        if (SDL_RenderCopy(renderer, frameTexture_, &from, &enlarged) != 0) {
            throw std::runtime_error("Cannot draw picture target");
        }
        drawOverlays(Rect{0, 0, fw * f, fh * f}, cursor);
        if (SDL_SetRenderTarget(renderer, nullptr) != 0) throw std::runtime_error("Cannot select window target");
        // Cleared only once the target is complete, so that an exception on the way leaves the
        // areas marked for the next attempt.
        targetStale_ = FrameArea{};
        targetOverlays_ = overlays;
    }
    clear();
    const SDL_Rect to{picture.x, picture.y, picture.w, picture.h};
    if (SDL_RenderCopy(renderer, target_, nullptr, &to) != 0) throw std::runtime_error("Cannot draw picture");
    SDL_RenderPresent(renderer);
}

// Moves the pointer by stick deflection times elapsed time, so its speed does not depend on the
// frame rate. The first call after a rest only notes the time.
void SdlPicturePresenter::updatePointer() {
    SdlController& controller = SdlController::instance();
    const auto [ax, ay] = controller.pointerAxes();
    if (std::abs(ax) <= kDeadZone && std::abs(ay) <= kDeadZone) {
        // Forgetting the time at rest keeps the pause from counting as movement when the stick is
        // pushed again.
        pointerTime_.reset();
        return;
    }
    const double vx = axisVelocity(ax);
    const double vy = axisVelocity(ay);
    const std::uint64_t now = setup_.clock();
    ControllerPointer& pointer = controller.pointer;
    if (pointer.active) {
        // The strict comparison also guards the unsigned subtraction below, which would wrap to a
        // huge step if the clock went back. At full deflection, 16 ms move the pointer 3.2 pixels;
        // the fraction is kept in the double.
        if (pointerTime_ && *pointerTime_ < now) {
            const double dt = static_cast<double>(now - *pointerTime_) / 1e9;
            pointer.x = std::min<double>(setup_.frameWidth - 1, std::max(0.0, pointer.x + vx * dt));
            pointer.y = std::min<double>(setup_.frameHeight - 1, std::max(0.0, pointer.y + vy * dt));
        }
        pointerTime_ = now;
        return;
    }
    // A pointer that wakes up starts where the mouse is, otherwise where it was left, and in the
    // middle of the frame only if it never had a place.
    if (const auto mouse = mouseFramePoint()) {
        pointer.x = mouse->x;
        pointer.y = mouse->y;
        pointer.positioned = true;
    } else if (!pointer.positioned) {
        pointer.x = setup_.frameWidth * 0.5;
        pointer.y = setup_.frameHeight * 0.5;
        pointer.positioned = true;
    }
    pointer.active = true;
    pointerTime_ = now;
}

// Turns controller presses and releases into left mouse button events on the SDL queue.
// virtualClick holds the last event delivered, and it changes only on delivery, so presses and
// releases stay paired.
void SdlPicturePresenter::sendControllerClicks() {
    SdlController& controller = SdlController::instance();
    ControllerPointer& pointer = controller.pointer;
    VirtualClick& last = controller.virtualClick;
    for (const bool press : controller.takeClicks()) {
        // Drops a release whose press was never delivered, as well as a repeated press.
        if (press == last.pressed) continue;
        // A release keeps the position of its press, even if the pointer has moved in between.
        int x = last.x;
        int y = last.y;
        if (press) {
            const bool focused = setup_.window && SDL_GetMouseFocus() == setup_.window;
            // With neither pointer nor mouse in the window there is no visible place to click, so
            // the first press only brings up the pointer. It sends nothing, and its release is
            // then dropped by the test above.
            if (!pointer.active && !focused) {
                if (!pointer.positioned) {
                    pointer.x = setup_.frameWidth * 0.5;
                    pointer.y = setup_.frameHeight * 0.5;
                    pointer.positioned = true;
                }
                pointer.active = true;
                continue;
            }
            if (!pointer.active) {
                // Both branches end in window coordinates: the mouse state already has them, and
                // the pointer's frame position is converted.
                SDL_GetMouseState(&x, &y);
            } else {
                const int fx = static_cast<int>(std::clamp(pointer.x, 0.0, setup_.frameWidth - 1.0));
                const int fy = static_cast<int>(std::clamp(pointer.y, 0.0, setup_.frameHeight - 1.0));
                int winW = 0, winH = 0, outW = 0, outH = 0;
                if (SDL_GetRendererOutputSize(setup_.renderer, &outW, &outH) != 0) continue;
                SDL_GetWindowSize(setup_.window, &winW, &winH);
                const auto at = frameToWindow(fx, fy, winW, winH, outW, outH, setup_.frameWidth,
                                              setup_.frameHeight, setup_.aspect);
                if (!at) continue;
                x = at->x;
                y = at->y;
            }
        }
        SDL_Event event{};
        event.type = press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.type = event.type;
        event.button.windowID = SDL_GetWindowID(setup_.window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = press ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        // SDL returns 1 only when the event was queued; 0 means that a filter dropped it.
        if (SDL_PushEvent(&event) == 1) {
            last.pressed = press;
            last.x = x;
            last.y = y;
        }
    }
}

// Works from the stored label_, so it serves a new label and a renderer reset alike. An empty
// image leaves no texture, and the drawing code then skips the label.
void SdlPicturePresenter::makeLabelTexture() {
    destroy(labelTexture_);
    if (label_.pixels.empty()) return;
    labelTexture_ = staticTexture(setup_.renderer, label_.width, label_.height, label_.pixels);
    if (!labelTexture_) return;  // the label is left out, silently
    SDL_SetTextureScaleMode(labelTexture_, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(labelTexture_, SDL_BLENDMODE_BLEND);
}

// Replaces a label still on show and starts a full two seconds: shown at clock 5,000,000,000, it
// ends at 7,000,000,000. The image is made first because the placement needs its size.
void SdlPicturePresenter::showLabel(std::string_view text) {
    label_ = pictureFilterLabelImage(text);
    labelAt_ = setup_.labelPlace ? setup_.labelPlace(label_.width, label_.height) : FramePoint{4, 4};
    ++labelContent_;
    makeLabelTexture();
    const std::uint64_t now = setup_.clock();
    // Compares against the maximum less the duration, since the sum itself would wrap and give a
    // deadline in the past.
    if (now > std::numeric_limits<std::uint64_t>::max() - kLabelNanoseconds) {
        throw std::overflow_error("Presentation clock exhausted");
    }
    labelDeadline_ = now + kLabelNanoseconds;
}

// Only hides the pointer; its position remains as a starting place for updatePointer() when the
// mouse is outside the window.
void SdlPicturePresenter::releasePointer() { SdlController::instance().pointer.active = false; }

// A target reset loses only the contents of render targets, so dropping the 4:3 target is enough
// and present() makes a new one. A device reset loses the other textures too, and they are rebuilt
// from the copies in memory.
void SdlPicturePresenter::recover(std::uint32_t eventType) {
    if (eventType != SDL_RENDER_TARGETS_RESET && eventType != SDL_RENDER_DEVICE_RESET) return;
    damage();
    destroy(target_);
    if (eventType != SDL_RENDER_DEVICE_RESET) return;
    crt_.reset();
    linear_ = false;
    // Lets a CRT failure after the reset be reported again, even though the chosen filter is the
    // same.
    rememberedFilter_ = PictureFilter::Off;

    destroy(frameTexture_);
    frameTexture_ = SDL_CreateTexture(setup_.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      setup_.frameWidth, setup_.frameHeight);
    // Before the first upload argb_ does not have the size of a frame; there is nothing to restore
    // then, and the new texture alone counts as success. createFrameTexture() would not do here,
    // because it clears argb_.
    const bool filled = frameTexture_ &&
                        (argb_.size() != static_cast<std::size_t>(setup_.frameWidth) * setup_.frameHeight ||
                         SDL_UpdateTexture(frameTexture_, nullptr, argb_.data(), setup_.frameWidth * 4) == 0);
    if (!filled) throw std::runtime_error("Cannot restore frame after renderer reset");
    SDL_SetTextureScaleMode(frameTexture_, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(frameTexture_, SDL_BLENDMODE_NONE);

    if (cursorTexture_) {
        destroy(cursorTexture_);
        cursorTexture_ = staticTexture(setup_.renderer, cursorW_, cursorH_, cursorPixels_);
        if (!cursorTexture_) throw std::runtime_error("Cannot restore cursor after renderer reset");
        SDL_SetTextureBlendMode(cursorTexture_, SDL_BLENDMODE_BLEND);
    }
    // The deadline is left alone, so a label on show keeps only its remaining time.
    makeLabelTexture();
}

}  // namespace kestrin
