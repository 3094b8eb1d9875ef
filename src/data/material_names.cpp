// The material names parser: structure first, in file order, then trailing
// data, then empty names.
#include "data/material_names.h"

namespace kestrin {

namespace {

// Splits a byte buffer into a fixed run of zero-terminated names and cleans each one for display,
// or gives back a single failure result. Each failed check returns through malformed, which starts
// from a fresh result, so names already stored are dropped. Splitting and the length limit work on
// the raw bytes; displayed runs only once a name's end is known.
constexpr std::size_t kMaxFileBytes = 8192;
constexpr std::size_t kMaxNameBytes = 63;

VornMaterialNameParseResult malformed(const char* message) {
    VornMaterialNameParseResult result;
    result.status = VornMaterialNameParseResult::Malformed;
    result.message = message;
    return result;
}

bool trimmed(std::uint8_t b) {
    return b == 0x09 || b == 0x0A || b == 0x0D || b == 0x20;
}

// Trimming comes first, so a tab inside a name becomes '?' while one at either end vanishes, and a
// name of blanks alone comes out empty.
std::string displayed(const std::uint8_t* begin, const std::uint8_t* end, bool russian) {
    while (begin != end && trimmed(*begin)) ++begin;
    while (end != begin && trimmed(end[-1])) --end;
    std::string name;
    for (const std::uint8_t* p = begin; p != end; ++p) {
        const std::uint8_t b = *p;
        const bool printable = (b >= 0x20 && b <= 0x7E) || (b >= 0x80 && russian);
        name += printable ? static_cast<char>(b) : '?';
    }
    return name;
}

}  // namespace

VornMaterialNameParseResult parseVornMaterialNames(const std::vector<std::uint8_t>& bytes, VornLanguage language) {
    static const char* const kTruncated = "mae.vrn is truncated before its 131st terminator";
    if (bytes.size() > kMaxFileBytes) return malformed("mae.vrn exceeds the 8,192-byte material-name limit");
    const bool russian = language == VornLanguage::russian;

    VornMaterialNameParseResult result;
    std::size_t pos = 0;
    for (std::size_t n = 0; n < VornMaterialNameParseResult::kNames; ++n) {
        if (pos >= bytes.size()) return malformed(kTruncated);
        const std::size_t start = pos;
        for (;; ++pos) {
            if (pos >= bytes.size()) return malformed(kTruncated);
            if (bytes[pos] == 0) break;
            // Reached only for a nonzero byte, so 63 bytes and then the zero pass, while a 64th
            // nonzero byte fails.
            if (pos - start == kMaxNameBytes) return malformed("mae.vrn contains a material name longer than 63 bytes");
        }
        const std::uint8_t* begin = bytes.data() + start;
        const std::uint8_t* end = bytes.data() + pos;
        ++pos;  // the terminator
        if (n == 0) {
            const bool empty = begin == end;
            const bool singleSpace = russian && end - begin == 1 && *begin == ' ';
            // Judged on the raw bytes, since after trimming a lone tab would look empty too.
            if (!empty && !singleSpace) return malformed("mae.vrn entry zero must be structurally empty");
        }
        result.names[n] = displayed(begin, end, russian);
    }
    if (pos != bytes.size()) return malformed("mae.vrn has trailing data after entry 130");
    // Works on the trimmed names, so an entry holding only blanks is refused here as well.
    for (std::size_t n = 1; n < VornMaterialNameParseResult::kNames; ++n)
        if (result.names[n].empty()) return malformed("mae.vrn contains an empty required material name");
    return result;
}

}  // namespace kestrin
