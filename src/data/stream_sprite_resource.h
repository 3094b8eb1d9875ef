// The sprite resources of the resource bridge, and the three monster effects
// (scatter, shade, dither) that the decoder can only draw with a global engine
// object and a platform palette, neither of which this program has. Here the
// cells are drawn plainly into two scratch surfaces to find the pixels they
// cover, and the effect's pixel rule is applied to those with a generator
// seeded by the caller and the caller's palette, so a seed always gives the
// same picture.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "common/rect.h"
#include "data/sprites.h"
#include "data/xsurface.h"

namespace kestrin {

class StreamSpriteResource : public KV::Shared::Vorn::SpriteResource {
public:
    StreamSpriteResource();
    ~StreamSpriteResource() override;

    // Draws frame `frame` with the scatter (0x200), shade (0x300) or dither
    // (0x500) effect of index 0 to 3 given in `flags`; any other drawer or
    // index throws std::invalid_argument "Invalid engine-free monster effect"
    // before anything is drawn. `palette` is 256 RGB triples; an all-zero
    // palette makes shade draw nothing. Not reentrant for one resource: the
    // frame's index entry is narrowed to one cell per pass and restored.
    void drawEngineFreeEffect(KV::Shared::Vorn::XSurface& dest, int frame, const Common::Point& pos,
                              std::uint32_t flags, int scale, const std::array<std::uint8_t, 768>& palette,
                              std::uint32_t seed);

    // The frame's first and second cell offsets (second 0: one cell). The
    // frame must lie inside the index.
    std::pair<std::uint16_t, std::uint16_t> frameCells(int frame) const;

    // While it lives, frame `frame` draws only the cell at `cell`; the frame's
    // index entry is restored when it ends, by return or by exception.
    class SingleCell {
    public:
        SingleCell(StreamSpriteResource& sprite, int frame, std::uint16_t cell);
        ~SingleCell();
        SingleCell(const SingleCell&) = delete;
        SingleCell& operator=(const SingleCell&) = delete;
        void select(std::uint16_t cell);

    private:
        StreamSpriteResource& sprite_;
        std::uint32_t frame_;
        std::uint16_t first_;
        std::uint16_t second_;
    };

private:
    bool hasOverride(int frame) const;

    // The effects' two scratch surfaces, kept between draws of this sprite and
    // put back to their fill only where a draw touched them.
    struct EffectScratch;
    std::unique_ptr<EffectScratch> scratch_;
};

// An 8-bit scratch surface that remembers the union of the rectangles the
// decoder reported changed since the last reset.
class CoverageSurface : public KV::Shared::Vorn::XSurface {
public:
    CoverageSurface(int width, int height);
    void addDirtyRect(const Common::Rect& r) override;
    void resetCoverage() { touched_ = Common::Rect(); }
    const Common::Rect& touched() const { return touched_; }

private:
    Common::Rect touched_;
};

}  // namespace kestrin
