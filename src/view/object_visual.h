// How one map object looks this frame: which sprite and frame to draw, whether
// mirrored, and whether it can be drawn at all. The picture of an object and
// its facing come from the map's object file; how that picture looks from the
// party's side and whether it animates come from the side's visual metadata
// table ("hollin.dat", "umbr.dat"). The scene builders resolve every object
// they place into a visual; the asset source draws it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/world_identity.h"
#include "model/world_state.h"

namespace kestrin {

class VornAssetSource;
class VornWorld;
struct VornObjectFile;

// The visual metadata table of one side, held byte for byte as stored.
//
//   121 entries of 12 bytes, entry n for picture n; r = relative direction
//   offset  size  field
//   0       4×u8  first frame for r = 0..3
//   4       4×u8  mirror flag for r = 0..3 (non-zero: drawn mirrored)
//   8       4×u8  last frame for r = 0..3
//
// An entry whose first frame is below its last animates over first..last.
class VornHollinVisualMetadata {
public:
    static constexpr std::size_t kEntries = 121;
    static constexpr std::size_t kEntryBytes = 12;
    static constexpr std::size_t kBytes = kEntries * kEntryBytes;  // 1452

    struct Entry {
        std::array<std::uint8_t, 4> firstFrame{};
        std::array<std::uint8_t, 4> mirrored{};
        std::array<std::uint8_t, 4> lastFrame{};

        bool operator==(const Entry&) const = default;
    };

    // std::runtime_error "hollin.dat: empty metadata", "hollin.dat: truncated
    // metadata table (expected 1452 bytes)", "hollin.dat: unexpected trailing
    // metadata bytes" (for either side's table).
    static VornHollinVisualMetadata parse(std::span<const std::uint8_t> bytes);
    // std::runtime_error "hollin.dat: resource index out of range" above 120.
    Entry at(std::uint64_t picture) const;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The sprite of a picture: three decimal digits, then ".obj" for 0..99 and
// ".0bj" (a zero) for 100..254. std::runtime_error "object sprite: invalid
// resource identifier" for any other number.
std::string vornObjectSpriteName(int picture);

struct VornObjectVisual {
    // Only resolved visuals are drawn.
    static constexpr std::uint32_t kStatic = 0;        // one frame
    static constexpr std::uint32_t kNeedsStep = 1;     // animated, but no animation step passed
    static constexpr std::uint32_t kNoMetadata = 2;    // the side's visual metadata table is missing
    static constexpr std::uint32_t kUnresolved = 3;    // invalid input
    static constexpr std::uint32_t kAnimated = 5;      // animated by the animation step

    VornMapIdentity map;        // map of the object file
    std::uint64_t index = 0;    // index of the object record in the object file
    std::string sprite;         // sprite resource name; empty when unresolved
    std::int32_t picture = -1;  // picture number used; -1 none
    std::uint64_t frame = 0;
    std::uint64_t firstFrame = 0;
    std::uint64_t lastFrame = 0;
    bool mirrored = false;
    std::uint32_t status = kUnresolved;
    std::string message;  // why the visual cannot be drawn; empty when it can

    bool drawable() const { return status == kStatic || status == kAnimated; }
};

// The answer of the object frame lookup of the scene presentation.
struct VornObjectFrameView {
    std::int32_t sprite = 0;  // the picture number
    std::uint32_t firstFrame = 0;
    std::uint32_t lastFrame = 0;

    bool operator==(const VornObjectFrameView&) const = default;
};

// Resolves objects against the two sides' metadata tables. Created empty,
// filled once by `load`, then only read.
class VornObjectVisualResolver {
public:
    static constexpr const char* kUnavailable = "Original object animation metadata is unavailable";

    // Reads both sides' tables through the asset source; a side without its
    // file stays empty, a malformed table fails with the parser's error.
    void load(VornAssetSource& source);
    // Never throws for bad input: the visual's status and message say what
    // went wrong. A sprite-table index different from the record's own picks
    // the picture from the file's picture table instead.
    VornObjectVisual resolve(const VornObjectFile& file, std::uint64_t index, VornDirection facing,
                             std::optional<std::uint64_t> step = std::nullopt,
                             std::optional<std::uint8_t> spriteTable = std::nullopt) const;

    std::array<std::optional<VornHollinVisualMetadata>, 2> tables;  // by side
    std::string unavailableMessage = kUnavailable;
};

// Advances the object frame overrides of the camera's map by one animation
// step, asking the resolver for the effective objects' frame ranges.
void vornAdvanceObjectFrames(VornWorld& world, const VornCamera& camera, const VornObjectVisualResolver& resolver);

}  // namespace kestrin
