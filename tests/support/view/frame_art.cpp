// The frame art writer and the frame comparison.
#include "support/view/frame_art.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "support/data/small_formats.h"
#include "support/data/sprite_writer.h"
#include "support/formats/font_image.h"

namespace kestrin::fixtures {

const std::vector<FrameArtSprite>& FrameArt::sprites() {
    static const std::vector<FrameArtSprite> list = [] {
        std::vector<FrameArtSprite> all{
            {"restorex.icn", 1, 20, 10}, {"main.icn", 32, 24, 20},   {"combat.icn", 32, 24, 20},
            {"hpbars.icn", 5, 25, 6},    {"global.icn", 16, 12, 10}, {"border.icn", 52, 10, 10},
            {"fecp.brd", 8, 6, 6},       {"bless.icn", 17, 8, 8},    {"dse.fac", 3, 30, 30},
            {"charpow.icn", 12, 10, 10}, {"spellfx.icn", 4, 9, 9},   {"outdoor.til", 300, 10, 8},
            {"town.til", 60, 10, 8},     {"cave.til", 60, 10, 8},
        };
        for (int i = 1; i <= 24; ++i) {
            all.push_back({"char" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".fac", 5, 30, 30});
        }
        return all;
    }();
    return list;
}

const FrameArtSprite& FrameArt::sprite(const std::string& name) {
    for (const FrameArtSprite& s : sprites()) {
        if (s.name == name) {
            return s;
        }
    }
    throw std::invalid_argument("no frame art for " + name);
}

std::uint8_t FrameArt::colour(const std::string& name, std::uint64_t frame) {
    std::uint32_t hash = 0;
    for (const char c : name) {
        hash = hash * 31 + static_cast<unsigned char>(c);
    }
    return static_cast<std::uint8_t>(16 + (hash * 7 + frame) % 184);
}

std::uint8_t FrameArt::background(int x, int y) { return static_cast<std::uint8_t>(200 + (x + 2 * y) % 4); }

std::uint8_t FrameArt::component(int index, int channel) {
    const int values[] = {index, 63 - index, index * 3};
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
    installBlocks(installation, sprites());
    members.emplace_back("fnt", FntImage().english());
}

void FrameArt::installBlocks(ViewInstallation& installation, const std::vector<FrameArtSprite>& extra) {
    for (const FrameArtSprite& art : extra) {
        test::SpriteFile file;
        file.frames.clear();
        for (int f = 0; f < art.frames; ++f) {
            test::SpritePicture picture = test::SpritePicture::solid(art.width, art.height, colour(art.name, f));
            for (int x = 0; x < art.width; ++x) {
                picture.pixels[static_cast<std::size_t>(x)] = kBand;
            }
            for (int y = 0; y < art.height; ++y) {
                picture.pixels[static_cast<std::size_t>(y * art.width)] = kBand;
            }
            picture.pixels[0] = kMarker;
            test::SpriteFrame frame;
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
            frame.palette[static_cast<std::size_t>(i * 3 + channel)] =
                static_cast<std::uint8_t>(component(i, channel) << 2);
        }
    }
    return frame;
}

void FrameArt::paint(IndexedFrame& frame, const std::string& name, std::uint64_t index, int x, int y, int left,
                     int top, int right, int bottom) {
    const FrameArtSprite& art = sprite(name);
    const std::uint8_t body = colour(name, index);
    for (int dy = 0; dy < art.height; ++dy) {
        for (int dx = 0; dx < art.width; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (px < std::max(left, 0) || px >= std::min(right, frame.width) || py < std::max(top, 0) ||
                py >= std::min(bottom, frame.height)) {
                continue;
            }
            const std::uint8_t value =
                dx == 0 && dy == 0 ? kMarker : (dx == 0 || dy == 0 ? static_cast<std::uint8_t>(kBand) : body);
            frame.pixels[static_cast<std::size_t>(py * frame.width + px)] = value;
        }
    }
}

std::string frameDifference(const IndexedFrame& expected, const IndexedFrame& actual) {
    std::ostringstream out;
    if (expected.width != actual.width || expected.height != actual.height ||
        expected.pixels.size() != actual.pixels.size()) {
        out << "size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x"
            << expected.height;
        return out.str();
    }
    std::size_t count = 0;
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
        const auto at = std::mismatch(expected.palette.begin(), expected.palette.end(), actual.palette.begin());
        report += (report.empty() ? "" : "; ") + std::string("palette differs at byte ") +
                  std::to_string(at.first - expected.palette.begin());
    }
    return report;
}

}  // namespace kestrin::fixtures
