// UTF-8 validation, lenient decoding, encoding and case folding.
#include "host/utf8.h"

namespace kestrin {

namespace {

// Decodes one well-formed sequence at `pos`. On success returns true, sets
// `cp` and advances `pos`; otherwise advances `pos` past the maximal
// ill-formed subpart (at least one byte) and returns false.
bool decodeOne(std::string_view s, std::size_t& pos, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        cp = lead;
        ++pos;
        return true;
    }
    int more;
    // These bounds apply to the second byte only; later bytes may be anything from 0x80 to 0xBF.
    // The lead byte narrows them below, where some second bytes would give an ill-formed value.
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only spell values below 0x80, which have a
    // one-byte form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        cp = lead & 0x0F;
        // E0 followed by less than A0 would be an overlong form of a value below 0x800; ED
        // followed by more than 9F would be a surrogate, U+D800 to U+DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        cp = lead & 0x07;
        // The same idea for four bytes: F0 needs at least 90 to reach U+10000, and F4 at most 8F
        // to stay within U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++pos;
        return false;
    }
    ++pos;
    for (int i = 0; i < more; ++i) {
        if (pos >= s.size()) {
            return false;
        }
        const unsigned char c = byte(pos);
        const unsigned char lo = i == 0 ? low : 0x80;
        const unsigned char hi = i == 0 ? high : 0xBF;
        // The offending byte is not consumed, so the next call starts with it: E2 82 41 decodes
        // leniently to one U+FFFD and then "A".
        if (c < lo || c > hi) {
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
        ++pos;
    }
    return true;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    char32_t cp;
    while (pos < text.size()) {
        if (!decodeOne(text, pos, cp)) {
            return false;
        }
    }
    return true;
}

std::u32string decodeUtf8Lenient(std::string_view text) {
    std::u32string out;
    // Each decoding step consumes at least one byte, so there are never more code points than
    // bytes.
    out.reserve(text.size());
    std::size_t pos = 0;
    char32_t cp;
    while (pos < text.size()) {
        out.push_back(decodeOne(text, pos, cp) ? cp : U'\uFFFD');
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

char32_t foldUpper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    // U+00F7, the division sign, sits among the lower-case letters but has no upper case;
    // subtracting 0x20 would turn it into the multiplication sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    // Latin Extended-A pairs upper/lower as even/odd, apart from a few runs.
    if (c >= 0x100 && c <= 0x137 && (c & 1)) return c - 1;
    // In this run the upper-case letter is the odd one, so U+013A maps to U+0139.
    if (c >= 0x139 && c <= 0x148 && !(c & 1)) return c - 1;
    if (c >= 0x14A && c <= 0x177 && (c & 1)) return c - 1;
    if (c == 0x17A || c == 0x17C || c == 0x17E) return c - 1;
    // Final sigma, U+03C2, maps to itself because the place 0x20 below it holds no letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

}  // namespace kestrin
