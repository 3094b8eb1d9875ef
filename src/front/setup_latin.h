// The launcher's stand-in for letters its fonts lack: folder names and
// messages in Cyrillic or Japanese would draw as rows of boxes, so each such
// letter is drawn as Latin text. Shared by the setup screen's drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrin::setup {

// The fonts' glyphs end before this code: they hold Latin-1 and Latin
// Extended-A.
inline constexpr std::uint32_t kFirstMissingGlyph = 0x17F;

// The character at byte `i` of `text`, whether it came from a multi-byte
// sequence, and the byte after it. Lenient UTF-8: lead bytes C2 to F4 take
// their following bytes without checking them; any other byte is a code of
// its own value.
struct Decoded {
    std::uint32_t value;
    bool sequence;
    std::size_t next;
};

Decoded decodeAt(const std::string& text, std::size_t i);

// The text as the fonts can draw it. A letter they lack would be a box, and
// a folder named in Cyrillic or Japanese a row of boxes, so each such letter
// stands in Latin: Cyrillic as passports write it, kana romanised; a
// combining accent goes (the letter before it stays); any other letter shows
// its code, "[65E5]", which still tells one name from another.
std::string drawable(const std::string& text);

}  // namespace kestrin::setup
