// Low-level readers of a DOS UI module shared by the English and Russian
// construction of VornDosText: bounded byte and word access, the MZ image
// check, format signatures, control codes, button tables, windows, key
// letters and the immediate key bytes of the program's code. Every failure is
// the module error of the language passed in.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/dos_text.h"
#include "host/vorn_language.h"

namespace kestrin::dos_module {

using Bytes = std::span<const std::uint8_t>;

// Throws std::invalid_argument "Unsupported or malformed <English|Russian> DOS UI
// module: <detail>".
[[noreturn]] void malformed(VornLanguage language, std::string_view detail);

// Little-endian word at `position`; "truncated word" past the end.
std::uint16_t word(Bytes module, std::uint64_t position, VornLanguage language);
// Byte at `position`; past the end the module error with `detail`.
std::uint8_t byteAt(Bytes module, std::uint64_t position, VornLanguage language,
                    std::string_view detail);

VornDosText::MzImage loadImage(Bytes module, std::uint64_t headerBytes, VornLanguage language);

std::string formatArguments(std::string_view text, VornLanguage language);
void validateControls(std::string_view text, VornLanguage language);

std::vector<VornDosText::Button> buttonTable(Bytes module, std::uint64_t imageLength,
                                             const VornDosText::ButtonLayout& layout,
                                             VornLanguage language);
std::vector<VornDosText::Window> windows(Bytes module, std::uint64_t first,
                                         VornLanguage language);
std::string characters(Bytes module, const VornDosText::Characters& set, VornLanguage language);
// The key byte stored by "mov byte [bp-16+slot], imm8" (C6 46 F0+slot imm8).
std::uint32_t scriptKey(Bytes module, std::uint64_t position, unsigned slot,
                        VornLanguage language);

// The OTHER and OTHER_ENDING tables derived from TITLE and the key offsets.
std::vector<VornDosText::Button> otherButtons(Bytes module,
                                              const std::vector<VornDosText::Button>& title,
                                              std::span<const std::uint64_t> keyOffsets,
                                              VornLanguage language);
std::vector<VornDosText::Button> endingButtons(Bytes module,
                                               const std::vector<VornDosText::Button>& title,
                                               std::span<const std::uint64_t> keyOffsets,
                                               VornLanguage language);

// A place where both modules hold one key. kind 1: a byte; 2: a word with high
// byte 0; 3: the immediate word of "cmp ax, imm16" (0x3D before it).
struct KeySlot {
    std::uint64_t english = 0;
    std::uint64_t russian = 0;
    unsigned kind = 1;
};

// The key places of each screen whose keys the two programs compare, in the
// order the keyboard translation reads them; `buttons` only for the exchange
// screen's button letters.
struct ScreenKeySlots {
    std::string name;
    std::vector<KeySlot> keys;
    std::vector<KeySlot> buttons;
};
const std::vector<ScreenKeySlots>& screenKeySlots();

std::uint32_t keyValue(Bytes module, const KeySlot& slot, bool russian);
std::vector<KeySlot> keyRun(std::uint64_t english, std::uint64_t russian, std::size_t count,
                            unsigned kind);
VornKeyboard::Keys keySet(Bytes english, Bytes russian, const std::vector<KeySlot>& keySlots,
                          const std::vector<KeySlot>& buttonSlots);
std::shared_ptr<VornKeyboard> russianKeyboard(Bytes english, Bytes russian,
                                              const std::vector<VornDosText::Button>& englishChooser,
                                              const std::vector<VornDosText::Button>& russianChooser,
                                              const std::vector<VornDosText::Button>& russianPanel);

// A small letter of code page 866 (0xA0..0xAF, 0xE0..0xEF).
constexpr bool isCyrillicLetter(std::uint32_t c) { return c <= 0xFF && (c & 0xB0) == 0xA0; }

}  // namespace kestrin::dos_module
