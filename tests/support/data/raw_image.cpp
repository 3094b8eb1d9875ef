// Raw MODE1/2352 sector writer for tests.
#include "support/data/raw_image.h"

namespace kestrin::test {

// Logical data is cut into 2048-byte pieces, and each is placed at byte 16 of a zeroed sector,
// behind the sync bytes, address and mode. The sector number serves only to compute the address.
std::string rawMode1Sector(const std::string& userData, std::uint32_t sectorNumber) {
    std::string sector(kRawSector, '\0');
    for (int i = 1; i <= 10; ++i) {
        sector[static_cast<std::size_t>(i)] = '\xFF';
    }
    // Address as minute, second, frame in BCD; readers never check it.
    const std::uint32_t frame = sectorNumber + 150;
    auto bcd = [](std::uint32_t v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
    // Sector 0 is frame 150, address 00:02:00; sector 4400 is frame 4550, address 01:00:50, stored
    // as the bytes 01 00 50 in hex.
    sector[12] = bcd(frame / 4500 % 100);
    sector[13] = bcd(frame / 75 % 60);
    sector[14] = bcd(frame % 75);
    sector[15] = '\x01';
    sector.replace(16, userData.size() < kUserData ? userData.size() : kUserData,
                   userData.substr(0, kUserData));
    return sector;
}

std::string rawMode1Track(const std::string& userData) {
    std::string track;
    std::uint32_t number = 0;
    for (std::size_t at = 0; at < userData.size(); at += kUserData, ++number) {
        track += rawMode1Sector(userData.substr(at, kUserData), number);
    }
    return track;
}

std::string audioSectors(std::size_t sectors) {
    std::string bytes(sectors * kRawSector, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The value is cut to a byte, so the pattern repeats every 256 bytes.
        bytes[i] = static_cast<char>(0x55 + i * 7);
    }
    return bytes;
}

}  // namespace kestrin::test
