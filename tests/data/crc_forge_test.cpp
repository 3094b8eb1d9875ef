// The CRC-forging fixture helper: forged buffers reach any target CRC with the
// filler anywhere, and the rest of the buffer is left alone.
#include <gtest/gtest.h>

#include "support/data/crc_forge.h"

namespace {

using kestrin::test::crc32Of;
using kestrin::test::forceCrc32;

TEST(CrcForge, reachesTargetsWithTheFillerAnywhere) {
    EXPECT_EQ(crc32Of(std::string("123456789")), 0xCBF43926u);  // the standard check value
    for (std::size_t size : {4u, 5u, 100u, 4096u}) {
        for (std::size_t at : {std::size_t{0}, (size - 4) / 2, size - 4}) {
            for (std::uint32_t target : {0x00000000u, 0x03AC657Au, 0xFFFFFFFFu, 0x52021807u}) {
                std::vector<std::uint8_t> bytes(size);
                for (std::size_t i = 0; i < size; ++i) {
                    bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
                }
                const std::vector<std::uint8_t> before = bytes;
                forceCrc32(bytes, at, target);
                EXPECT_EQ(crc32Of(bytes), target) << size << " " << at;
                for (std::size_t i = 0; i < size; ++i) {
                    if (i < at || i >= at + 4) {
                        ASSERT_EQ(bytes[i], before[i]);
                    }
                }
            }
        }
    }
}

TEST(CrcForge, refusesAFillerOutsideTheBuffer) {
    std::string bytes(6, 'x');
    EXPECT_THROW(forceCrc32(bytes, 3, 0), std::out_of_range);
    EXPECT_THROW(forceCrc32(bytes, 7, 0), std::out_of_range);
    forceCrc32(bytes, 2, 0x12345678);
    EXPECT_EQ(crc32Of(bytes), 0x12345678u);
}

}  // namespace
