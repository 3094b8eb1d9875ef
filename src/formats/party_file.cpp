// Reading the party file maze.pty. The fields read here, by offset:
// | offset | size | field                                                  |
// |--------|------|--------------------------------------------------------|
// | 0      | 1    | declared number of active members                      |
// | 1      | 1    | second member count                                    |
// | 2      | 8    | roster identities in marching order; 0xFF none         |
// | 10     | 1    | facing, 0 to 3                                         |
// | 11     | 2    | cell x and y, 0 to 31                                  |
// | 13     | 1    | map number of the first half, not 0                    |
// | 638    | 8    | carried gold, carried gems (u32 each)                  |
// | 646    | 8    | bank gold, bank gems (u32 each; 812-byte layout only)  |
// | 723    | 16   | world flags: 128 flags, most significant bit first     |
// | 739    | 8    | quest flags: 60 flags, 30 × side + index               |
#include <stdexcept>

#include "common/types.h"
#include "formats/character_format.h"

namespace kestrin {
namespace {

constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kLocationSize = 18;
constexpr std::size_t kPurseEnd = 646;
constexpr std::size_t kWorldFlags = 128;

}  // namespace

VornPartyHeader VornCharacterFormat::parsePartyHeader(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kHeaderSize) {
        throw std::runtime_error("maze.pty truncated before party member list");
    }
    VornPartyHeader header;
    header.memberCount = bytes[0];
    header.memberCountMirror = bytes[1];
    for (std::size_t k = 0; k < header.members.size(); ++k) {
        const std::uint8_t entry = bytes[2 + k];
        header.members[k] = entry == 0xFF ? VornPartyHeader::kNoMember : entry;
    }
    return header;
}

VornCamera VornCharacterFormat::parsePartyLocation(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kLocationSize || bytes[10] > 3 || bytes[11] > 31 || bytes[12] > 31 || bytes[13] == 0) {
        throw std::invalid_argument("Invalid or truncated PTY location");
    }
    return VornCamera({VornSide::Hollin, bytes[13]}, bytes[11], bytes[12], static_cast<VornDirection>(bytes[10]));
}

VornPurse VornCharacterFormat::parseMonsterPurse(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kPurseEnd) {
        throw std::invalid_argument("maze.pty truncated before carried purse");
    }
    VornPurse purse;
    purse.gold = READ_LE_UINT32(&bytes[638]);
    purse.gems = READ_LE_UINT32(&bytes[642]);
    return purse;
}

VornBankBalances VornCharacterFormat::parseBankBalances(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != kHollinPartySize) {
        throw std::invalid_argument("Invalid Hollin maze.pty field layout");
    }
    VornBankBalances bank;
    bank.gold = READ_LE_UINT32(&bytes[646]);
    bank.gems = READ_LE_UINT32(&bytes[650]);
    return bank;
}

bool VornQuestFlagFormat::bit(const std::vector<std::uint8_t>& bytes, std::size_t start, std::size_t flag) {
    return ((bytes[start + flag / 8] >> (7 - flag % 8)) & 1) != 0;
}

VornQuestFlags VornQuestFlagFormat::parseHollin(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kQuestItems) {
        throw std::runtime_error("maze.pty truncated before complete quest-flag field (747 bytes required)");
    }
    VornQuestFlags flags;
    for (std::int64_t i = 0; i < VornQuestFlags::kPerSide; ++i) {
        if (bit(bytes, kQuestFlagBlock, static_cast<std::size_t>(i))) {
            flags.set(0, i);
        }
    }
    return flags;
}

VornWorldFlags VornQuestFlagFormat::parseWorldFlags(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kQuestFlagBlock) {
        throw std::runtime_error("maze.pty truncated before complete world-flag block");
    }
    VornWorldFlags flags;
    for (std::size_t k = 0; k < kWorldFlags; ++k) {
        flags.flags[k] = bit(bytes, kWorldFlagBlock, k);
    }
    return flags;
}

}  // namespace kestrin
