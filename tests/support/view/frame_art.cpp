// The frame art writer and the frame comparison.
#include "support/view/frame_art.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "support/data/small_formats.h"
#include "support/data/sprite_writer.h"
#include "support/formats/font_image.h"

namespace kestrin::fixtures {

// Defines block art twice over: as archive members for the program to decode and as pixels painted
// straight into an expected frame. Both sides take colours, background and palette from the same
// small functions, so the band, marker and colour rules must stay equal in the installer and the
// painter. Scaled painting consumes bit masks that carry their state from one step to the next.
// The comparison at the end turns two frames into a short report.
const std::vector<FrameArtSprite>& FrameArt::sprites() {
    // Built once on first use, so references into the list stay valid for later callers.
    static const std::vector<FrameArtSprite> list = [] {
        // combat.icn holds the fight's buttons and, last (frame 32), the
        // combat panel's target marker.
        std::vector<FrameArtSprite> all{
            {"restorex.icn", 1, 20, 10}, {"main.icn", 32, 24, 20},   {"combat.icn", 33, 24, 20},
            {"hpbars.icn", 5, 25, 6},    {"global.icn", 16, 12, 10}, {"border.icn", 52, 10, 10},
            {"fecp.brd", 8, 6, 6},       {"bless.icn", 17, 8, 8},    {"dse.fac", 3, 30, 30},
            {"charpow.icn", 12, 10, 10}, {"spellfx.icn", 4, 9, 9},   {"outdoor.til", 300, 10, 8},
            {"town.til", 60, 10, 8},     {"cave.til", 60, 10, 8},
        };
        // The monsters' shots: three frames each, by distance.
        for (int i = 0; i < 16; ++i) all.push_back({"pow" + std::to_string(i) + ".icn", 3, 8, 8});
        for (int i = 1; i <= 24; ++i) {
            all.push_back({"char" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".fac", 5, 30, 30});
        }
        return all;
    }();
    return list;
}

const FrameArtSprite& FrameArt::sprite(const std::string& name) { return sprite(sprites(), name); }

// The first entry of that name wins, and an unknown name throws. The result refers into `list`,
// which must outlive it.
const FrameArtSprite& FrameArt::sprite(const std::vector<FrameArtSprite>& list, const std::string& name) {
    for (const FrameArtSprite& s : list) {
        if (s.name == name) {
            return s;
        }
    }
    throw std::invalid_argument("no frame art for " + name);
}

std::uint8_t FrameArt::colour(const std::string& name, std::uint64_t frame) {
    std::uint32_t hash = 0;
    for (const char c : name) {
        // Unsigned arithmetic wraps at 32 bits, and the cast gives the same hash whether char is
        // signed or not.
        hash = hash * 31 + static_cast<unsigned char>(c);
    }
    // The remainder is 0 to 183, which keeps body colours clear of the band, the marker and the
    // background. For the name "a" the hash is 97, 97 * 7 % 184 is 127, and frame 0 gets 143,
    // frame 1 gets 144. Frames 184 apart share a colour.
    return static_cast<std::uint8_t>(16 + (hash * 7 + frame) % 184);
}

// One step right adds 1 and one step down adds 2, modulo 4. The pattern repeats every 4 pixels
// across, so a shift by 4 does not show in it. Coordinates must not be negative.
std::uint8_t FrameArt::background(int x, int y) { return static_cast<std::uint8_t>(200 + (x + 2 * y) % 4); }

std::uint8_t FrameArt::component(int index, int channel) {
    const int values[] = {index, 63 - index, index * 3};
    // The mask also wraps negative values: index 100 gives 36, 27 and 44. Entries 64 apart get the
    // same colour, so tests must compare indices, not only colours.
    return static_cast<std::uint8_t>(values[channel] & 63);
}

void FrameArt::install(ViewInstallation& installation) {
    auto& members = installation.vornMembers;
    members.emplace_back("kv4.pal", test::sixBitPalette(&FrameArt::component));
    Bytes back(64000);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            back[static_cast<std::size_t>(y * 320 + x)] = background(x, y);
        }
    }
    members.emplace_back("back.raw", back);
    // Appends to the same vector that `members` refers to.
    installBlocks(installation, sprites());
    members.emplace_back("fnt", FntImage().english());
}

void FrameArt::installBlocks(ViewInstallation& installation, const std::vector<FrameArtSprite>& extra) {
    for (const FrameArtSprite& art : extra) {
        test::SpriteFile file;
        // Removes any frames a new SpriteFile starts with, so that file frame f is art frame f.
        file.frames.clear();
        for (int f = 0; f < art.frames; ++f) {
            test::SpritePicture picture = test::SpritePicture::solid(art.width, art.height, colour(art.name, f));
            test::SpriteFrame frame;
            frame.first.xOffset = static_cast<std::uint16_t>(art.xOffset);
            frame.first.yOffset = static_cast<std::uint16_t>(art.yOffset);
            if (art.solid) {
                frame.first.picture = picture;
                file.frames.push_back(frame);
                continue;
            }
            for (int x = 0; x < art.width; ++x) {
                picture.pixels[static_cast<std::size_t>(x)] = kBand;
            }
            for (int y = 0; y < art.height; ++y) {
                picture.pixels[static_cast<std::size_t>(y * art.width)] = kBand;
            }
            // Written last, because both band loops also cover pixel 0.
            picture.pixels[0] = kMarker;
            frame.first.picture = picture;
            file.frames.push_back(frame);
        }
        installation.vornMembers.emplace_back(art.name, file.build());
    }
}

IndexedFrame FrameArt::backgroundFrame() {
    IndexedFrame frame(320, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            frame.pixels[static_cast<std::size_t>(y * 320 + x)] = background(x, y);
        }
    }
    for (int i = 0; i < 256; ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            // Shifting by 2 widens 6 bits to 8: entry 10 has components 10, 53, 30 and becomes 40,
            // 212, 120.
            frame.palette[static_cast<std::size_t>(i * 3 + channel)] =
                static_cast<std::uint8_t>(component(i, channel) << 2);
        }
    }
    return frame;
}

// Finds names in sprites() only, and draws unmirrored at scale 0. A test's own sprites need the
// overload that takes the art itself.
void FrameArt::paint(IndexedFrame& frame, const std::string& name, std::uint64_t index, int x, int y, int left,
                     int top, int right, int bottom) {
    FrameArtPlacement placement;
    placement.left = left;
    placement.top = top;
    placement.right = right;
    placement.bottom = bottom;
    paint(frame, sprite(name), index, x, y, placement);
}

void FrameArt::paintQuietBorder(IndexedFrame& frame) {
    struct Block {
        const char* name;
        std::uint64_t frame;
        int x;
        int y;
    };
    // The frame number only picks a colour and is not checked against the sprite's frame count, so
    // a new row must name a frame that the sprite has.
    static constexpr Block kBlocks[] = {
        {"global.icn", 0, 8, 8},    {"border.icn", 16, 0, 82},  {"border.icn", 28, 194, 91},
        {"border.icn", 40, 107, 9}, {"border.icn", 0, 0, 32},   {"border.icn", 8, 215, 32},
        {"fecp.brd", 0, 2, 2},      {"fecp.brd", 2, 219, 2},    {"fecp.brd", 4, 2, 134},
        {"fecp.brd", 6, 219, 134},  {"bless.icn", 16, 33, 137}, {"restorex.icn", 0, 8, 149},
    };
    for (const Block& block : kBlocks) {
        paint(frame, block.name, block.frame, block.x, block.y);
    }
}

void FrameArt::paintButtons(IndexedFrame& frame) {
    // Frame, x and y. Only the even frames 0 to 30 of the 32 in "main.icn" are used.
    static constexpr int kButtons[][3] = {{0, 235, 75},   {2, 260, 75},   {4, 286, 75},   {6, 235, 96},
                                          {8, 260, 96},   {10, 286, 96},  {12, 235, 117}, {14, 260, 117},
                                          {16, 286, 117}, {18, 109, 137}, {20, 235, 148}, {22, 260, 148},
                                          {24, 286, 148}, {26, 235, 169}, {28, 260, 169}, {30, 286, 169}};
    for (const auto& button : kButtons) {
        paint(frame, "main.icn", static_cast<std::uint64_t>(button[0]), button[1], button[2]);
    }
}

void FrameArt::paintClosedMinimap(IndexedFrame& frame) { paint(frame, "global.icn", 5, 232, 9, 223, 9, 317, 74); }

std::uint16_t FrameArt::scaleMask(int scale) {
    // Each step clears one more bit, so scale s keeps 16 - s of 16 pixels: 16 at scale 0, 8 at
    // scale 8, 1 at scale 15.
    static constexpr std::uint16_t kMasks[16] = {0xFFFF, 0xFFEF, 0xEFEF, 0xEFEE, 0xEEEE, 0xEEAE, 0xAEAE, 0xAEAA,
                                                 0xAAAA, 0xAA8A, 0x8A8A, 0x8A88, 0x8888, 0x8880, 0x8080, 0x8000};
    return kMasks[scale];
}

int FrameArt::scaledCount(int count, std::uint16_t& mask) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const bool top = (mask & 0x8000U) != 0;
        // The caller's mask stays rotated, so the next call goes on where this one stopped. With
        // 0xAAAA and a count of 3 the bits are 1, 0, 1: two pixels are kept and the mask becomes
        // 0x5555.
        mask = static_cast<std::uint16_t>((mask << 1) | (top ? 1U : 0U));
        kept += top ? 1 : 0;
    }
    return kept;
}

void FrameArt::paint(IndexedFrame& frame, const FrameArtSprite& art, std::uint64_t index, int x, int y,
                     const FrameArtPlacement& placement) {
    const std::uint8_t body = colour(art.name, index);
    std::uint16_t xMask = scaleMask(placement.scale);
    // The vertical mask is a separate copy, as the two directions rotate by different amounts.
    std::uint16_t yMask = xMask;
    const int offset = scaledCount(art.xOffset, xMask);
    // Counting the kept columns also rotates xMask by the full width, and the row loop starts from
    // that state. At scale 8 a block 10 wide keeps 5 columns and moves right by (10 - 5) / 2 = 2.
    // Rows are not centred in this way.
    const int left = x + offset + (art.width - scaledCount(art.width, xMask)) / 2;
    int py = y + scaledCount(art.yOffset, yMask);
    // Cutting the clip box to the frame keeps the pixel index below within bounds.
    const int clipLeft = std::max(placement.left, 0);
    const int clipTop = std::max(placement.top, 0);
    const int clipRight = std::min(placement.right, frame.width);
    const int clipBottom = std::min(placement.bottom, frame.height);
    for (int sy = 0; sy < art.height; ++sy) {
        // A dropped row uses up a mask bit but no screen line, since py stays put.
        if (scaledCount(1, yMask) == 0) {
            continue;
        }
        // A fresh copy for each row, so that the same columns are dropped all the way down.
        std::uint16_t columns = xMask;
        int px = left;
        for (int drawn = 0; drawn < art.width; ++drawn) {
            if (scaledCount(1, columns) == 0) {
                continue;
            }
            // The mask works in drawing order and only the source column is mirrored: at width 8,
            // drawn column 0 reads source column 7, which puts the band on the right.
            const int sx = placement.mirrored ? art.width - 1 - drawn : drawn;
            if (px >= clipLeft && px < clipRight && py >= clipTop && py < clipBottom) {
                std::uint8_t value = body;
                // Tested on source coordinates, so a band column or row that the mask drops is
                // missing from the picture too.
                if (!art.solid && (sx == 0 || sy == 0)) {
                    value = sx == 0 && sy == 0 ? kMarker : static_cast<std::uint8_t>(kBand);
                }
                frame.pixels[static_cast<std::size_t>(py * frame.width + px)] = value;
            }
            // Advances for clipped pixels as well; clipping hides part of the block without moving
            // the rest.
            ++px;
        }
        ++py;
    }
}

std::string frameDifference(const IndexedFrame& expected, const IndexedFrame& actual) {
    std::ostringstream out;
    // Returns early because the loop below uses one index for both pixel buffers.
    if (expected.width != actual.width || expected.height != actual.height ||
        expected.pixels.size() != actual.pixels.size()) {
        out << "size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x"
            << expected.height;
        return out.str();
    }
    std::size_t count = 0;
    // Starting values outside the frame let the first difference set all four edges.
    int minX = expected.width;
    int minY = expected.height;
    int maxX = -1;
    int maxY = -1;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const auto i = static_cast<std::size_t>(y * expected.width + x);
            if (expected.pixels[i] == actual.pixels[i]) {
                continue;
            }
            // True only for the first difference in row order. The int casts print colour numbers
            // instead of characters.
            if (count++ == 0) {
                out << "first at (" << x << ", " << y << "): " << int(actual.pixels[i]) << ", expected "
                    << int(expected.pixels[i]) << "; ";
            }
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    std::string report;
    if (count != 0) {
        std::ostringstream head;
        head << count << " pixels differ; " << out.str() << "box (" << minX << ", " << minY << ")-(" << maxX << ", "
             << maxY << ")";
        report = head.str();
    }
    if (expected.palette != actual.palette) {
        // Walks the length of the expected palette, so the actual one must be at least as long.
        // The reported byte is entry * 3 + channel: byte 31 is channel 1 of entry 10.
        const auto at = std::mismatch(expected.palette.begin(), expected.palette.end(), actual.palette.begin());
        report += (report.empty() ? "" : "; ") + std::string("palette differs at byte ") +
                  std::to_string(at.first - expected.palette.begin());
    }
    return report;
}

}  // namespace kestrin::fixtures
