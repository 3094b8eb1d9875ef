// The playable installation's art as the program reads it: the title menu
// and the sign are written in real letters from the installed font, every
// picture that replaces a plain fixture block offers at least the frames the
// screens ask of that block, and the interface pictures mean what the
// program uses them for: the party marker points the party's way, the
// closed map names no direction, the automap tells walls from floors and
// the border shows pictures. The journey region's party stands on land.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "front/title_flow.h"
#include "model/movement.h"
#include "support/app/title_window.h"
#include "support/formats/font_image.h"
#include "support/host/scoped_env.h"
#include "support/playable/map_colours.h"
#include "support/playable/playable_art.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

// Pixels where two frames differ, and in how many rows.
struct PaInk {
    std::size_t pixels = 0;
    std::size_t rows = 0;
};

PaInk paDifference(const IndexedFrame& a, const IndexedFrame& b, int left, int top, int right, int bottom) {
    PaInk ink;
    std::set<int> rows;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const auto i = std::size_t(y * a.width + x);
            if (a.pixels[i] == b.pixels[i]) continue;
            ++ink.pixels;
            rows.insert(y);
        }
    }
    ink.rows = rows.size();
    return ink;
}

// The title menu of an installation, as the title flow draws it.
IndexedFrame paMenu(const test::PlayableInstallation& data, const test::PlayerEnvironment& env, const char* name) {
    const GameInstallation installation = data.write(env.root() / name);
    test::TwMirror mirror(installation, env.root() / "program");
    mirror.key('x');
    EXPECT_EQ(mirror.screen(), VornTitleFlow::Screen::Menu);
    return mirror.frame();
}

// The menu's texts drawn with the playable font against the same menu with
// the one-dot font: the difference is the letters, which fill whole rows of
// pixels where the dots left one row a line.
TEST(PlayableArt, theTitleMenuIsWrittenInRealLetters) {
    test::PlayerEnvironment env;
    const test::PlayableInstallation legible;
    test::PlayableInstallation dotted;
    dotted.session.extraUmbr.emplace_back("fnt", fixtures::FntImage().english());
    const IndexedFrame letters = paMenu(legible, env, "legible");
    const IndexedFrame dots = paMenu(dotted, env, "dotted");
    // The menu's window, below the title's name: three rows of some 45
    // letters.
    const PaInk ink = paDifference(letters, dots, 60, 20, 260, 180);
    EXPECT_GT(ink.pixels, 400u);
    EXPECT_GE(ink.rows, 25u);
}

// The installed font, read from either archive as the program reads it,
// writes the sign's text in letters of several rows, each letter its own.
TEST(PlayableArt, theSignIsWrittenInRealLettersFromTheInstalledFont) {
    const test::PlayableInstallation data;
    test::SessionSource source;
    VornAssetSource& assets = source.open(data.session);
    const std::string sign = data.session.installedEventText(test::PlayableInstallation::kFirstMap,
                                                               test::PlayableInstallation::kSignText);
    for (const VornSceneArchive archive : {VornSceneArchive::Vorn, VornSceneArchive::UmbrOnly}) {
        const VornFontFormat font(assets.readArchiveResource("fnt", archive), VornLanguage::english);
        const VornTextRenderer renderer(font);
        const IndexedFrame blank(320, 200);
        VornTextRenderOptions options;
        options.rect = {0, 0, 320, 200};
        options.original = true;
        const auto draw = [&](const std::string& text) { return renderer.render(blank, text, options).frames.at(0); };
        const PaInk ink = paDifference(blank, draw(sign), 0, 0, 320, 200);
        EXPECT_GT(ink.pixels, 10 * sign.size());
        EXPECT_GE(ink.rows, 7u);
        EXPECT_NE(draw("A").pixels, draw("B").pixels);
        EXPECT_NE(draw("o").pixels, draw("c").pixels);
    }
}

std::size_t paFrameCount(const test::Bytes& sprite) {
    return sprite.size() < 2 ? 0 : std::size_t(sprite[0] | sprite[1] << 8);
}

// A picture with fewer frames than the block it replaces would fail where
// a screen draws one of the missing frames.
TEST(PlayableArt, everyPictureOffersTheFramesOfTheBlockItReplaces) {
    const test::SessionInstallation plain;
    std::map<std::string, test::Bytes> before;
    for (const test::CcMember& member : plain.vornMembers()) before[member.name] = member.bytes;
    for (const test::CcMember& member : plain.umbrMembers()) before.emplace(member.name, member.bytes);
    std::vector<unsigned> images;
    for (const fixtures::MonRecord& record : plain.region.monsters) images.push_back(record.image);
    for (const fixtures::MonRecord& record : plain.umbraneMonsters) images.push_back(record.image);
    std::size_t sprites = 0;
    for (const test::CcMember& member : test::playableArtMembers(images)) {
        const auto found = before.find(member.name);
        ASSERT_NE(found, before.end()) << member.name << " replaces nothing";
        const bool picture = member.name.ends_with(".raw") || member.name.ends_with(".pal") || member.name == "fnt";
        if (picture) {
            EXPECT_EQ(member.bytes.size(), found->second.size()) << member.name;
            continue;
        }
        ++sprites;
        EXPECT_GE(paFrameCount(member.bytes), paFrameCount(found->second)) << member.name;
    }
    EXPECT_GT(sprites, 100u);
}

// What a sprite frame paints, by offset from where it is drawn: the pixels
// it gives the same colour over two different grounds.
using PaPaint = std::map<std::pair<int, int>, std::uint8_t>;

PaPaint paPaint(VornAssetSource& assets, const char* name, std::uint32_t frame, VornSceneArchive archive) {
    constexpr int kAt = 100;
    IndexedFrame dark(320, 200);
    IndexedFrame light(320, 200);
    std::fill(light.pixels.begin(), light.pixels.end(), std::uint8_t(255));
    assets.drawDialogSprite(dark, name, frame, kAt, kAt, archive, 0, 0);
    assets.drawDialogSprite(light, name, frame, kAt, kAt, archive, 0, 0);
    PaPaint paint;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const auto i = std::size_t(y * 320 + x);
            if (dark.pixels[i] == light.pixels[i]) paint[{x - kAt, y - kAt}] = dark.pixels[i];
        }
    }
    return paint;
}

struct PaBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

PaBox paBox(const PaPaint& paint) {
    int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
    for (const auto& [at, colour] : paint) {
        left = std::min(left, at.first);
        right = std::max(right, at.first);
        top = std::min(top, at.second);
        bottom = std::max(bottom, at.second);
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

std::set<std::uint8_t> paColours(const PaPaint& paint) {
    std::set<std::uint8_t> colours;
    for (const auto& [at, colour] : paint) colours.insert(colour);
    return colours;
}

// The mean colour of what `paint` paints, in the installed six-bit palette.
test::MapRgb paMeanRgb(const std::vector<std::uint8_t>& palette, const PaPaint& paint) {
    test::MapRgb sum;
    for (const auto& [at, colour] : paint) {
        const test::MapRgb rgb = test::mapPaletteRgb(palette, colour, true);
        sum.r += rgb.r;
        sum.g += rgb.g;
        sum.b += rgb.b;
    }
    const double count = paint.empty() ? 1 : double(paint.size());
    return {sum.r / count, sum.g / count, sum.b / count};
}

// Both archives: each side draws its interface from its own.
constexpr VornSceneArchive kPaArchives[] = {VornSceneArchive::Vorn, VornSceneArchive::UmbrOnly};

// The automap and the minimap draw "global.icn" frame (facing + 1) as the
// party: four arrows, each pointing its facing on the map (north up), small
// enough to stay on the party's cell where the maps place it.
TEST(PlayableArt, thePartyMarkerPointsTheWayThePartyFaces) {
    const test::PlayableInstallation data;
    test::SessionSource source;
    VornAssetSource& assets = source.open(data.session);
    constexpr int kAlongX[] = {0, 1, 0, -1};
    constexpr int kAlongY[] = {-1, 0, 1, 0};
    for (const VornSceneArchive archive : kPaArchives) {
        std::set<PaPaint> markers;
        for (int facing = 0; facing < 4; ++facing) {
            SCOPED_TRACE(facing);
            const PaPaint marker = paPaint(assets, "global.icn", std::uint32_t(facing + 1), archive);
            ASSERT_FALSE(marker.empty());
            const PaBox box = paBox(marker);
            EXPECT_LE(box.width, 5);
            EXPECT_LE(box.height, 5);
            // The arrow's head carries more of it than its tail: its weight
            // lies ahead of the middle, and on the middle line across.
            double x = 0;
            double y = 0;
            for (const auto& [at, colour] : marker) {
                x += at.first - (box.left + (box.width - 1) / 2.0);
                y += at.second - (box.top + (box.height - 1) / 2.0);
            }
            x /= double(marker.size());
            y /= double(marker.size());
            EXPECT_GT(x * kAlongX[facing] + y * kAlongY[facing], 0.1);
            EXPECT_NEAR(x * kAlongY[facing] - y * kAlongX[facing], 0.0, 1e-9);
            markers.insert(marker);
        }
        EXPECT_EQ(markers.size(), 4u);
    }
}

// Whether the font's letter `letter` is written in `paint`: each of its dots
// in one colour that no other place of its cell (its advance wide) has.
bool paWrites(const PaPaint& paint, char letter) {
    static const fixtures::FntImage font = fixtures::FntImage::legible();
    const fixtures::GlyphPicture& glyph = font.glyphs[0][std::uint8_t(letter)];
    const PaBox box = paBox(paint);
    for (int y = box.top - 1; y < box.top + box.height; ++y) {
        for (int x = box.left - 1; x < box.left + box.width; ++x) {
            std::optional<std::uint8_t> ink;
            bool written = true;
            for (int row = 0; row < 8 && written; ++row) {
                for (int column = 0; column < 8 && written; ++column) {
                    const auto found = paint.find({x + column, y + row});
                    const bool dot = glyph[std::size_t(row * 8 + column)] != 0;
                    if (!dot) continue;
                    if (found == paint.end() || (ink && *ink != found->second)) written = false;
                    else ink = found->second;
                }
            }
            // Only within the letter's own advance: the next one follows.
            const int advance = std::min(int(font.advances[0][std::uint8_t(letter)]), 8);
            for (int row = 0; row < 8 && written; ++row) {
                for (int column = 0; column < advance && written; ++column) {
                    const auto found = paint.find({x + column, y + row});
                    if (glyph[std::size_t(row * 8 + column)] == 0 && found != paint.end() && found->second == ink) {
                        written = false;
                    }
                }
            }
            if (written && ink) return true;
        }
    }
    return false;
}

// "global.icn" frame 5 covers the map's recess while the automap is off,
// whatever way the party faces: a cover for the whole recess that names
// no direction, so it cannot tell a facing that is not the party's.
TEST(PlayableArt, theClosedMapNamesNoDirection) {
    const test::PlayableInstallation data;
    test::SessionSource source;
    VornAssetSource& assets = source.open(data.session);
    for (const VornSceneArchive archive : kPaArchives) {
        const PaPaint cover = paPaint(assets, "global.icn", 5, archive);
        EXPECT_EQ(cover.size(), 80u * 61u);
        for (const char letter : {'N', 'E', 'S', 'W'}) EXPECT_FALSE(paWrites(cover, letter)) << letter;
        // The letter search itself finds letters where they are.
        EXPECT_TRUE(paWrites(cover, 'M'));
    }
}

// The dialogs' buttons carry the key that presses them, where the plain
// fixture blocks were three by two pixels of one colour; the sheet's
// chosen field gets a frame around its emblem, open in the middle.
TEST(PlayableArt, theDialogButtonsNameTheirKeys) {
    const test::PlayableInstallation data;
    test::SessionSource source;
    VornAssetSource& assets = source.open(data.session);
    const struct {
        const char* name;
        std::uint32_t frame;
        char letter;
    } buttons[] = {
        {"view.icn", 40, 'I'},  {"view.icn", 43, 'Q'},  {"view.icn", 44, 'E'},   {"items.icn", 0, 'W'},
        {"items.icn", 18, 'U'}, {"buy.icn", 8, 'B'},    {"esc.icn", 0, 'E'},     {"choose.icn", 0, '1'},
        {"choose.icn", 11, '6'}, {"element.icn", 6, 'A'}, {"quest.icn", 4, 'A'}, {"cast.icn", 2, 'N'},
        {"award.icn", 4, 'E'},  {"train.icn", 0, 'O'},  {"train.icn", 2, 'E'},
    };
    for (const VornSceneArchive archive : kPaArchives) {
        for (const auto& button : buttons) {
            SCOPED_TRACE(std::string(button.name) + " " + std::to_string(button.frame));
            EXPECT_TRUE(paWrites(paPaint(assets, button.name, button.frame, archive), button.letter));
        }
        const PaBox chosen = paBox(paPaint(assets, "view.icn", 48, archive));
        EXPECT_GE(chosen.width, 26);
        EXPECT_GE(chosen.height, 22);
        EXPECT_LT(paPaint(assets, "view.icn", 48, archive).size(), std::size_t(chosen.width * chosen.height) / 2);
    }
}

// The automap's indoor cells: a seen floor is light, an unseen cell dark, a
// wall or a door a bar along one edge of its cell that leaves most of the
// floor showing, well brighter than the unseen dark and of a colour far from
// the floor's, since one side of a wall usually lies unseen. Outdoors water
// is blue and grass green.
TEST(PlayableArt, theAutomapTellsWallsFromFloors) {
    const test::PlayableInstallation data;
    test::SessionSource source;
    VornAssetSource& assets = source.open(data.session);
    const std::vector<std::uint8_t> palette = assets.readArchiveResource("kv4.pal", VornSceneArchive::Vorn);
    for (const VornSceneArchive archive : kPaArchives) {
        const PaPaint floor = paPaint(assets, "town.til", 0, archive);
        const PaPaint unseen = paPaint(assets, "town.til", 1, archive);
        ASSERT_EQ(floor.size(), 80u);
        ASSERT_EQ(unseen.size(), 80u);
        const test::MapRgb unseenColour = paMeanRgb(palette, unseen);
        EXPECT_TRUE(test::mapOutshinesUnseen(paMeanRgb(palette, floor), unseenColour));
        // The floor's own colour, the one beside its rims.
        const test::MapRgb floorColour = test::mapPaletteRgb(palette, floor.begin()->second, true);
        // Every wall kind's bars (frames 2 to 35), along the north and the
        // west edge; among them the town's wall kind 8 (frames 2 and 3) and
        // the door kind 2 (frames 34 and 35).
        for (std::uint32_t frame = 2; frame < 36; ++frame) {
            SCOPED_TRACE(frame);
            const PaPaint wall = paPaint(assets, "town.til", frame, archive);
            ASSERT_FALSE(wall.empty());
            EXPECT_LE(wall.size(), 30u);
            const PaBox box = paBox(wall);
            EXPECT_EQ(std::min(box.width, box.height), 2);
            EXPECT_EQ(box.left, 0);
            EXPECT_EQ(box.top, 0);
            for (const auto& [at, colour] : wall) {
                const test::MapRgb wallColour = test::mapPaletteRgb(palette, colour, true);
                EXPECT_TRUE(test::mapOutshinesUnseen(wallColour, unseenColour));
                EXPECT_TRUE(test::mapWallStandsApartFromFloor(wallColour, floorColour));
            }
        }
        const auto mean = [&palette](const PaPaint& paint, int channel) {
            double sum = 0;
            for (const auto& [at, colour] : paint) sum += palette[std::size_t(colour) * 3 + std::size_t(channel)];
            return sum / double(paint.size());
        };
        const PaPaint water = paPaint(assets, "outdoor.til", 0, archive);
        const PaPaint grass = paPaint(assets, "outdoor.til", 2, archive);
        EXPECT_GT(mean(water, 2), std::max(mean(water, 0), mean(water, 1)) - 1);
        EXPECT_GT(mean(water, 2), mean(water, 0) + 10);
        EXPECT_GT(mean(grass, 1), std::max(mean(grass, 0), mean(grass, 2)) + 10);
    }
}

// The border's pictures on the view's edges (the two heads, the floating
// feather, the thin-wall eye and the danger skull) and its four corner
// marks, as the border draws them at rest: shapes of several colours, not
// flat squares.
TEST(PlayableArt, theBorderShowsPicturesNotFlatSquares) {
    const test::PlayableInstallation data;
    test::SessionSource source;
    VornAssetSource& assets = source.open(data.session);
    const std::pair<const char*, std::uint32_t> pieces[] = {
        {"border.icn", 0}, {"border.icn", 8}, {"border.icn", 16}, {"border.icn", 28}, {"border.icn", 40},
        {"fecp.brd", 0},   {"fecp.brd", 2},   {"fecp.brd", 4},    {"fecp.brd", 6},
    };
    for (const VornSceneArchive archive : kPaArchives) {
        for (const auto& [name, frame] : pieces) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(frame));
            const PaPaint piece = paPaint(assets, name, frame, archive);
            const PaBox box = paBox(piece);
            EXPECT_LT(piece.size(), std::size_t(box.width * box.height));
            EXPECT_GE(paColours(piece).size(), 3u);
        }
    }
}

// The journey region as the party walks it: the entry, the walker's cell,
// the entrance, the smith and the road between them are land the view
// draws (a surface slot other than 0, which it leaves to the sea, of a
// surface type other than water) and the party walks without any skill,
// all one piece of land; and a Run there escapes on some rolls only.
TEST(PlayableArt, theRegionsPartyStandsOnLand) {
    const test::PlayableInstallation data;
    const std::unique_ptr<VornWorld> world = data.session.region.world();
    const VornMap& map = world->map(test::PlayableInstallation::kRegionMap);
    const std::bitset<256> reached = VornMovement::component(map, 9, 11, {});
    std::vector<std::pair<int, int>> cells = {{9, 11}, {9, 14}, {6, 5}, {3, 5}, {5, 9}};
    for (int y = 5; y <= 14; ++y) cells.emplace_back(9, y);
    for (int x = 3; x <= 9; ++x) cells.emplace_back(x, 5);
    for (const auto& [x, y] : cells) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const VornMapCell& cell = map.geometry.cells[std::size_t(y * 16 + x)];
        const auto* layers = std::get_if<VornOutdoorLayers>(&cell.walls);
        ASSERT_NE(layers, nullptr);
        const std::uint8_t type = map.geometry.surfaceTypes[layers->layers[0]];
        EXPECT_NE(layers->layers[0], 0);
        EXPECT_NE(type, 0);
        EXPECT_NE(type, 8);
        EXPECT_EQ(VornMovement::outdoorDestination(map.geometry, cell, {}, VornSide::Hollin), VornMovementResult::Moved);
        EXPECT_TRUE(reached.test(std::size_t(y * 16 + x)));
    }
    EXPECT_GT(map.geometry.difficulties[7], 1);
    EXPECT_LT(map.geometry.difficulties[7], 100);
}

}  // namespace
}  // namespace kestrin
