// Fixture writer for raw MODE1/2352 disc images: logical 2048-byte user data
// wrapped into 2352-byte sectors (sync pattern, address, mode byte 1, user
// data, zeroed error-correction bytes), as a CD data track stores them.
#pragma once

#include <cstdint>
#include <string>

namespace kestrin::test {

inline constexpr std::size_t kRawSector = 2352;
inline constexpr std::size_t kUserData = 2048;

// One raw sector around up to 2048 user bytes (the rest zero).
std::string rawMode1Sector(const std::string& userData, std::uint32_t sectorNumber = 0);

// The user data cut into sectors; the last one is padded with zeros. Empty
// input gives no sectors.
std::string rawMode1Track(const std::string& userData);

// Sectors that are not MODE1 data (an audio track's bytes): `sectors` × 2352
// bytes of a repeating pattern with no sync header.
std::string audioSectors(std::size_t sectors);

}  // namespace kestrin::test
