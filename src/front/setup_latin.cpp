// Letters the setup screen's fonts lack, in Latin: Cyrillic as passports
// write it, kana romanised, any other letter by its code.
#include "front/setup_latin.h"

#include <cstdio>
#include <optional>

namespace kestrin::setup {

namespace {

// Russian, Ukrainian and Belarusian letters in Latin, as passports write
// them: the capitals from U+0410, then the small letters from U+0430.
constexpr const char* kCyrillicCapitals[32] = {"A", "B",  "V",  "G",  "D",    "E", "Zh", "Z", "I",  "Y", "K",
                                               "L", "M",  "N",  "O",  "P",    "R", "S",  "T", "U",  "F", "Kh",
                                               "Ts", "Ch", "Sh", "Shch", "\"", "Y", "'",  "E", "Yu", "Ya"};
constexpr const char* kCyrillicSmall[32] = {"a", "b",  "v",  "g",  "d",    "e", "zh", "z", "i",  "y", "k",
                                            "l", "m",  "n",  "o",  "p",    "r", "s",  "t", "u",  "f", "kh",
                                            "ts", "ch", "sh", "shch", "\"", "y", "'",  "e", "yu", "ya"};

const char* cyrillicInLatin(std::uint32_t code) {
    if (code >= 0x410 && code < 0x430) return kCyrillicCapitals[code - 0x410];
    if (code >= 0x430 && code < 0x450) return kCyrillicSmall[code - 0x430];
    switch (code) {
    case 0x401: return "Yo";
    case 0x451: return "yo";
    case 0x404: return "Ye";
    case 0x454: return "ye";
    case 0x406: return "I";
    case 0x456: return "i";
    case 0x407: return "Yi";
    case 0x457: return "yi";
    case 0x40E: return "U";
    case 0x45E: return "u";
    case 0x490: return "G";
    case 0x491: return "g";
    default: return nullptr;
    }
}

// The kana from U+3041 (hiragana) and U+30A1 (katakana, the same order) in
// Latin. The small tsu doubles the next consonant and the small ya, yu and
// yo join the syllable before them (see drawable); "" marks those four.
constexpr const char* kKana[86] = {
    "a",  "a",  "i",  "i",  "u",   "u",  "e",  "e",  "o",  "o",  "ka", "ga", "ki", "gi", "ku", "gu", "ke",
    "ge", "ko", "go", "sa", "za",  "shi", "ji", "su", "zu", "se", "ze", "so", "zo", "ta", "da", "chi", "ji",
    "",   "tsu", "zu", "te", "de", "to", "do", "na", "ni", "nu", "ne", "no", "ha", "ba", "pa", "hi", "bi",
    "pi", "fu", "bu", "pu", "he",  "be", "pe", "ho", "bo", "po", "ma", "mi", "mu", "me", "mo", "",   "ya",
    "",   "yu", "",   "yo", "ra",  "ri", "ru", "re", "ro", "wa", "wa", "wi", "we", "wo", "n",  "vu", "ka",
    "ke"};

std::optional<std::size_t> kanaIndex(std::uint32_t code) {
    if (code >= 0x3041 && code <= 0x3096) return code - 0x3041;
    if (code >= 0x30A1 && code <= 0x30F6) return code - 0x30A1;
    return std::nullopt;
}

// The small ya, yu and yo, by their kana index.
const char* smallY(std::size_t index) {
    switch (index) {
    case 0x3083 - 0x3041: return "ya";
    case 0x3085 - 0x3041: return "yu";
    case 0x3087 - 0x3041: return "yo";
    default: return nullptr;
    }
}

constexpr std::size_t kSmallTsu = 0x3063 - 0x3041;

bool isVowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

// A vowel with its macron, for the long-vowel mark after it.
const char* withMacron(char vowel) {
    switch (vowel) {
    case 'a': return "\u0101";
    case 'e': return "\u0113";
    case 'i': return "\u012B";
    case 'o': return "\u014D";
    case 'u': return "\u016B";
    default: return nullptr;
    }
}

void appendCode(std::string& out, std::uint32_t code) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "[%04X]", static_cast<unsigned>(code));
    out += digits;
}

}  // namespace

Decoded decodeAt(const std::string& text, std::size_t i) {
    const std::uint8_t lead = static_cast<std::uint8_t>(text[i++]);
    std::uint32_t value = lead;
    int follow = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        value = lead & 0x1F;
        follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        value = lead & 0x0F;
        follow = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        value = lead & 0x07;
        follow = 3;
    }
    for (int k = 0; k < follow && i < text.size(); ++k) {
        value = value * 64 + (static_cast<std::uint8_t>(text[i++]) & 0x3F);
    }
    return {value, follow > 0, i};
}

std::string drawable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool doubleNext = false;  // after a small tsu
    std::size_t i = 0;
    while (i < text.size()) {
        const Decoded decoded = decodeAt(text, i);
        const std::uint32_t code = decoded.value;
        const std::size_t start = i;
        i = decoded.next;
        if (!decoded.sequence || code < kFirstMissingGlyph) {
            out.append(text, start, i - start);
            doubleNext = false;
            continue;
        }
        if (code >= 0x300 && code <= 0x36F) continue;
        if (code == kFirstMissingGlyph) {
            out += 's';  // the long s
        } else if (const char* latin = cyrillicInLatin(code)) {
            out += latin;
        } else if (const std::optional<std::size_t> kana = kanaIndex(code)) {
            if (*kana == kSmallTsu) {
                doubleNext = true;
                continue;
            }
            if (const char* y = smallY(*kana)) {
                // After a syllable in i: kya, sha, cha, ja.
                if (out.size() >= 2 && out.back() == 'i' && !isVowel(out[out.size() - 2])) {
                    out.pop_back();
                    const bool palatal = out.ends_with("sh") || out.ends_with("ch") || out.ends_with("j");
                    out += palatal ? y + 1 : y;
                } else {
                    out += y;
                }
            } else {
                std::string syllable = kKana[*kana];
                if (doubleNext && !syllable.empty() && !isVowel(syllable[0]) && syllable[0] != 'n') {
                    syllable.insert(0, 1, syllable[0] == 'c' ? 't' : syllable[0]);
                }
                out += syllable;
            }
        } else if (code == 0x30FC) {
            // The long-vowel mark lengthens the vowel before it.
            const char* longVowel = out.empty() ? nullptr : withMacron(out.back());
            if (longVowel) {
                out.pop_back();
                out += longVowel;
            } else {
                out += '-';
            }
        } else if (code == 0x30FB) {
            out += '.';
        } else {
            appendCode(out, code);
        }
        doubleNext = false;
    }
    return out;
}

}  // namespace kestrin::setup
