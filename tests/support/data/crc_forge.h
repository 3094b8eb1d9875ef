// Forging files with a chosen zlib CRC-32: four filler bytes at a chosen
// position are solved for so that the whole buffer has the target CRC
// (CRC-32 is affine over GF(2), so the filler follows from a 32×32 system).
// Lets tests make stand-ins for files that are identified by size and CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::test {

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size);
std::uint32_t crc32Of(const std::vector<std::uint8_t>& bytes);
std::uint32_t crc32Of(const std::string& bytes);

// Overwrites bytes [at, at + 4) so that the CRC-32 of `bytes` becomes
// `target`. Throws std::out_of_range when the filler does not fit.
void forceCrc32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t target);
void forceCrc32(std::string& bytes, std::size_t at, std::uint32_t target);

}  // namespace kestrin::test
