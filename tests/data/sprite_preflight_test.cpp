// Sprite preflight: every rule of the frame directory, the cell headers and
// the requested frame's rows, with the exact reason each refusal names, and
// the placeholder cells that the lenient form skips.
#include "data/sprite_preflight.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/data/sprite_writer.h"

namespace kestrin {
namespace {

using test::Bytes;
using test::SpriteCell;
using test::SpriteFile;
using test::SpriteFrame;
using test::SpritePicture;

// One frame of one cell with hand-written rows.
Bytes cellWithRows(std::uint16_t width, std::uint16_t height, Bytes rows, std::uint16_t xOffset = 0,
                   std::uint16_t yOffset = 0) {
    // The default SpriteFile already holds one frame. Width and height are set apart from the rows
    // and need not agree with them, so a case can claim 320 columns and supply 639 pixels.
    SpriteFile file;
    SpriteCell& cell = file.frames[0].first;
    cell.width = width;
    cell.height = height;
    cell.rows = std::move(rows);
    cell.xOffset = xOffset;
    cell.yOffset = yOffset;
    return file.build();
}

// A row of one repeat run after another, `pixels` long in all, from x 0.
Bytes repeatRow(int pixels) {
    Bytes body{0};
    while (pixels > 0) {
        // The low five bits of a repeat opcode hold the run length minus 3, so 34 is the longest
        // single run. For 320 pixels the loop writes nine runs of 34 as 0x5F and one of 14 as
        // 0x4B.
        const int run = std::min(pixels, 34);
        body.push_back(static_cast<std::uint8_t>(0x40 | (run - 3)));
        body.push_back(9);
        pixels -= run;
    }
    // The length byte counts the x offset and the runs but not itself: 21 for 320 pixels, 39 for
    // 640. A body over 255 bytes would not fit in it.
    Bytes row{static_cast<std::uint8_t>(body.size())};
    row.insert(row.end(), body.begin(), body.end());
    return row;
}

// Turns the outcome into text so that accepted and refused sprites share one table. Only the
// preflight's own error is caught; another exception type leaves this function and fails the
// calling test.
std::string verdict(const Bytes& bytes, std::size_t frame, bool lenient) {
    try {
        validateVornObjectSprite(bytes, frame, lenient);
    } catch (const VornSpritePreflightError& e) {
        return e.what();
    }
    return "ok";
}

struct PreflightCase {
    const char* what;
    Bytes bytes;
    std::size_t frame;
    bool lenient;
    std::string expected;  // the reason after the prefix, or "ok"
};

SpriteFile preflightTwoFrames() {
    SpriteFile file;
    file.frames.push_back(SpriteFrame{});
    return file;
}

std::vector<PreflightCase> cases() {
    SpriteFile offsetZero;
    // Points the only frame's first cell at the start of the file, so the directory itself is read
    // as a cell header. A nullopt leaves the offset that the builder computed.
    offsetZero.offsetOverrides = {{std::uint16_t{0}, std::nullopt}};
    SpriteFile offsetPastEnd;
    offsetPastEnd.offsetOverrides = {{std::uint16_t{0xFFF0}, std::nullopt}};
    SpriteFile otherFrameInDirectory = preflightTwoFrames();
    // Frame 1's first cell is moved to byte 4, inside the 10-byte directory of two frames. The
    // case asks for frame 0 and still expects a refusal, because the offsets and headers of other
    // frames are checked too.
    otherFrameInDirectory.offsetOverrides = {{std::nullopt, std::nullopt}, {std::uint16_t{4}, std::nullopt}};
    SpriteFile otherFrameBrokenRows = preflightTwoFrames();
    // The row announces five bytes and only one follows. Rows are walked just for the requested
    // frame, so this file passes for frame 0 and is refused for frame 1.
    otherFrameBrokenRows.frames[1].first.rows = Bytes{5, 0};
    SpriteFile secondCellBroken;
    SpriteCell wide;
    wide.width = 321;
    secondCellBroken.frames[0].second = wide;

    // The largest accepted right edge is 32127 + 320 = 32447. A run may leave the cell, as 639
    // pixels in 320 columns do, but 640 overrun the work line. A zero length byte is followed by a
    // count of further rows to skip, so {0, 3} covers all four rows of its cell. The copy cases
    // are 19 bytes long: 19 - 80 lies before the start, while 19 - 8 = 11 falls in the header at 6
    // to 13.
    return {
        {"no bytes", Bytes{}, 0, false, "empty resource"},
        {"one byte", Bytes{1}, 0, false, "truncated word/header"},
        {"count 0", Bytes{0, 0}, 0, false, "empty frame directory"},
        {"count 1 in two bytes", Bytes{1, 0}, 0, false, "truncated frame directory"},
        {"frame 2 of two", preflightTwoFrames().build(), 2, false, "requested frame out of range"},
        {"frame 1 of two", preflightTwoFrames().build(), 1, false, "ok"},
        // The 8 bytes at 0 read as x 1, width 0, y 0, height 0: a placeholder.
        {"first offset 0, strict", offsetZero.build(), 0, false, "invalid cell offset/header"},
        {"first offset 0, lenient", offsetZero.build(), 0, true, "ok"},
        {"offset past the end", offsetPastEnd.build(), 0, true, "invalid cell offset/header"},
        {"other frame's cell in the directory", otherFrameInDirectory.build(), 0, false,
         "invalid cell offset/header"},
        {"other frame's rows are not read", otherFrameBrokenRows.build(), 0, false, "ok"},
        {"requested frame's rows are read", otherFrameBrokenRows.build(), 1, false, "truncated compressed row"},
        {"second cell checked too", secondCellBroken.build(), 0, false,
         "cell dimensions/offsets exceed normal drawer bounds"},
        {"width 320", cellWithRows(320, 1, repeatRow(320)), 0, false, "ok"},
        {"width 321", cellWithRows(321, 1, repeatRow(321)), 0, false,
         "cell dimensions/offsets exceed normal drawer bounds"},
        {"right edge 32447", cellWithRows(320, 1, repeatRow(1), 32127), 0, false, "ok"},
        {"right edge 32448", cellWithRows(320, 1, repeatRow(1), 32128), 0, false,
         "cell dimensions/offsets exceed normal drawer bounds"},
        {"bottom edge 32568, strict", cellWithRows(1, 1, repeatRow(1), 0, 32567), 0, false,
         "cell dimensions/offsets exceed normal drawer bounds"},
        {"bottom edge 32568, lenient placeholder", cellWithRows(1, 1, repeatRow(1), 0, 32567), 0, true, "ok"},
        {"height 0, strict", cellWithRows(400, 0, Bytes{}), 0, false,
         "cell dimensions/offsets exceed normal drawer bounds"},
        {"height 0, lenient", cellWithRows(400, 0, Bytes{}), 0, true, "ok"},
        {"height 0 narrow, strict", cellWithRows(4, 0, Bytes{}), 0, false, "ok"},
        {"x offset equal to the width", cellWithRows(2, 1, Bytes{1, 2}), 0, false, "ok"},
        {"x offset past the width", cellWithRows(2, 1, Bytes{1, 3}), 0, false, "row offset exceeds cell width"},
        {"639 pixels from 0", cellWithRows(320, 1, repeatRow(639)), 0, false, "ok"},
        {"640 pixels from 0", cellWithRows(320, 1, repeatRow(640)), 0, false,
         "compressed run exceeds drawer work line"},
        {"row length missing", cellWithRows(1, 2, Bytes{2, 0, 0xA0}), 0, false, "truncated row length"},
        {"skip count missing", cellWithRows(1, 2, Bytes{0}), 0, false, "truncated row skip"},
        {"skip accounts for the rows", cellWithRows(1, 4, Bytes{0, 3}), 0, false, "ok"},
        {"row shorter than its length", cellWithRows(1, 1, Bytes{5, 0, 0xA0}), 0, false,
         "truncated compressed row"},
        {"literal operands cut by the row", cellWithRows(2, 1, Bytes{2, 0, 0x01}), 0, false,
         "compressed operand crosses row boundary"},
        {"pair operands cut by the row", cellWithRows(4, 1, Bytes{3, 0, 0x80, 1}), 0, false,
         "compressed operand crosses row boundary"},
        // Copy 4 bytes from 0x50 before the byte after the operand: before 0.
        {"copy before the image", cellWithRows(4, 1, Bytes{4, 0, 0x60, 0x50, 0x00}), 0, false,
         "stream-copy source outside resource"},
        // Copy 4 bytes starting 8 before: inside the cell header.
        {"copy inside the image", cellWithRows(4, 1, Bytes{4, 0, 0x60, 0x08, 0x00}), 0, false, "ok"},
        {"ramp run", cellWithRows(3, 1, Bytes{3, 0, 0xC0, 5}), 0, false, "ok"},
    };
}

TEST(SpritePreflight, namesTheFirstRuleASpriteBreaks) {
    for (const PreflightCase& c : cases()) {
        const std::string expected = c.expected == "ok" ? "ok" : "M16 sprite preflight: " + c.expected;
        EXPECT_EQ(verdict(c.bytes, c.frame, c.lenient), expected) << c.what;
    }
}

TEST(SpritePreflight, refusalsAreRuntimeErrorsOfTheirOwnType) {
    try {
        validateVornObjectSprite(Bytes{}, 0, false);
        // Reached only when nothing was thrown; without it the test would then pass with nothing
        // checked.
        FAIL() << "no refusal";
    } catch (const std::runtime_error& e) {
        // The catch takes the base class, and the pointer form of dynamic_cast gives null for
        // another type instead of throwing, so a plain runtime_error fails here.
        EXPECT_NE(dynamic_cast<const VornSpritePreflightError*>(&e), nullptr);
    }
}

// Written out byte by byte, without SpriteFile, so the layout stays pinned even if the builder and
// the preflight came to agree on a wrong one.
TEST(SpritePreflight, literalBytesOfAMinimalSprite) {
    // One frame, cell at 6: x 0, width 2, y 0, height 1; row: 4 bytes, x 0,
    // two literal pixels.
    const Bytes sprite = {0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                          0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x05, 0x06};
    EXPECT_EQ(verdict(sprite, 0, false), "ok");
    // Without its last byte the row still announces four bytes, but only three remain.
    Bytes cut = sprite;
    cut.pop_back();
    EXPECT_EQ(verdict(cut, 0, false), "M16 sprite preflight: truncated compressed row");
    EXPECT_TRUE(isVornPlaceholderCell(sprite.data(), sprite.size(), 0));   // height 0 at offset 0
    // A header takes 8 bytes. At 6 it reads width 2 and height 1; at 12 it would need 20 bytes of
    // a 19-byte file.
    EXPECT_FALSE(isVornPlaceholderCell(sprite.data(), sprite.size(), 6));
    EXPECT_FALSE(isVornPlaceholderCell(sprite.data(), sprite.size(), 12));  // header past the end
}

}  // namespace
}  // namespace kestrin
