// Writer of CONSTANTS_7 reference images for the item catalogue check. The
// default image carries, at byte 20,680, the three item words and the six
// built-in name tables, each table behind its big-endian count tag, and ends
// exactly at 22,438. A test changes one token, one count tag or the size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::test {

struct CatalogReferenceImage {
    static constexpr std::size_t kBlockStart = 20680;
    static constexpr std::size_t kImageSize = 22438;
    // Bytes before the block; anything but NUL, so a scan never stops there.
    static constexpr std::uint8_t kFiller = 0x5A;

    struct Table {
        std::array<std::uint8_t, 4> countTag{};
        std::vector<std::string> entries;
    };

    std::array<std::string, 3> words;  // broken, cursed, joining word
    // Bonuses, weapons, armor, accessories, miscellaneous, specials.
    std::array<Table, 6> tables;
    // The built image is cut or zero-padded to this size.
    std::size_t size = kImageSize;

    CatalogReferenceImage();
    std::vector<std::uint8_t> build() const;
};

}  // namespace kestrin::test
