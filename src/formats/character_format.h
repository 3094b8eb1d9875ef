// The original roster file maze.chr and the party file maze.pty, read
// strictly into the party model. maze.chr holds the thirty roster characters
// (records of 354 bytes, no header); maze.pty holds the rest of the party: the
// active members, the position, money, food, flags and quest items, in the
// 812-byte layout of the first half's new game or the 1530-byte layout of the
// second half's (every field both hold lies at the same offset in both).
// Numbers are little-endian and unsigned. The readers are class-level
// operations without state; their results are fresh model values, every store
// into them announced to the mutation watch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/character.h"
#include "model/party_state.h"
#include "model/quest_banks.h"
#include "model/world_flags.h"
#include "model/world_identity.h"
#include "rules/bank.h"
#include "rules/purse.h"

namespace kestrin {

struct VornSaveSnapshot;

// Bytes 0 to 9 of maze.pty.
struct VornPartyHeader {
    static constexpr std::uint32_t kNoMember = 0xFFFFFFFF;

    std::uint8_t memberCount = 0;        // byte 0, the count that rules
    std::uint8_t memberCountMirror = 0;  // byte 1
    // Bytes 2 to 9 in marching order: the roster identity, or kNoMember for
    // a byte 0xFF. Not checked here.
    std::array<std::uint32_t, 8> members{};

    bool operator==(const VornPartyHeader&) const = default;
};

class VornCharacterFormat {
public:
    static constexpr std::size_t kRecords = 30;
    static constexpr std::size_t kRecordSize = 354;
    static constexpr std::size_t kRosterSize = kRecords * kRecordSize;  // 10,620
    static constexpr std::size_t kSpellSlots = 39;
    static constexpr std::size_t kHollinPartySize = 812;
    static constexpr std::size_t kUmbrPartySize = 1530;

    // Thirty characters, identity = record number; no field value is checked.
    // Spell books stay absent, character flags 0 and combat inputs absent.
    // Any size but 10,620 throws std::runtime_error "maze.chr has <n> bytes;
    // expected: 10620".
    static VornRoster parseRoster(const std::vector<std::uint8_t>& bytes);

    // The fighting attributes of record `index`; each optional group only
    // when asked for. std::invalid_argument "combat CHR requires exactly
    // thirty complete 354-byte records and a valid owner" for a wrong size or
    // an index above 29.
    static VornCombatInputs parseCombatInputs(const std::vector<std::uint8_t>& bytes, std::uint64_t index,
                                              bool withLuck, bool withResistances, bool withPoisonResistance);

    // The spell book of record `index`, bytes 121 to 159 unchanged.
    // std::invalid_argument "learned CHR requires thirty complete records and
    // a valid owner" for a wrong size or an index above 29.
    static std::array<std::uint8_t, kSpellSlots> parseLearnedSpells(const std::vector<std::uint8_t>& bytes,
                                                                    std::uint64_t index);

    // std::runtime_error "maze.pty truncated before party member list" below
    // 10 bytes.
    static VornPartyHeader parsePartyHeader(const std::vector<std::uint8_t>& bytes);

    // A camera on the first half's map of byte 13 at (byte 11, byte 12)
    // facing byte 10, lend token empty. std::invalid_argument "Invalid or
    // truncated PTY location" below 18 bytes, for a facing above 3, a cell
    // above 31 or map 0.
    static VornCamera parsePartyLocation(const std::vector<std::uint8_t>& bytes);

    // Carried gold and gems; std::invalid_argument "maze.pty truncated before
    // carried purse" below 646 bytes.
    static VornPurse parseMonsterPurse(const std::vector<std::uint8_t>& bytes);

    // Bank gold and gems of the first half's layout only;
    // std::invalid_argument "Invalid Hollin maze.pty field layout" for any
    // size but 812.
    static VornBankBalances parseBankBalances(const std::vector<std::uint8_t>& bytes);

    // The DOS export writers, defined with the saved games. Each checks the
    // whole snapshot before the first byte changes, so a refusal
    // (std::invalid_argument) leaves the buffer as it was.
    // Overwrites the thirty records of a 10,620-byte roster image: a value
    // that does not fit its byte or nibble is "DOS CHR byte overflow at
    // roster <identity>".
    static void writeDosRoster(std::vector<std::uint8_t>& bytes, const VornSaveSnapshot& snapshot);
    // Overwrites the party fields of a 1530-byte party file in place; every
    // byte it does not name keeps its content.
    static void writeDosParty(std::vector<std::uint8_t>& bytes, const VornSaveSnapshot& snapshot);
};

// The flag blocks of maze.pty. A block keeps flag k at bit 7 − (k mod 8) of
// byte start + k / 8: the most significant bit first.
class VornQuestFlagFormat {
public:
    static constexpr std::size_t kGameFlagBlock = 659;   // 512 game flags, 256 × side + index
    static constexpr std::size_t kWorldFlagBlock = 723;  // 128 world flags
    static constexpr std::size_t kQuestFlagBlock = 739;  // 60 quest flags, 30 × side + index
    static constexpr std::size_t kQuestItems = 747;      // 85 counters, one byte each
    static constexpr std::size_t kCharacterFlagBlocks = 1408;  // 32 flags per roster identity

    // Whether flag `flag` of the block at `start` is set; the caller has
    // checked that the byte exists.
    static bool bit(const std::vector<std::uint8_t>& bytes, std::size_t start, std::size_t flag);

    // Quest flags 0 to 29 of the first half from the block; the second half's
    // all false. std::runtime_error "maze.pty truncated before complete
    // quest-flag field (747 bytes required)" below 747 bytes.
    static VornQuestFlags parseHollin(const std::vector<std::uint8_t>& bytes);

    // std::runtime_error "maze.pty truncated before complete world-flag
    // block" below 739 bytes.
    static VornWorldFlags parseWorldFlags(const std::vector<std::uint8_t>& bytes);
};

}  // namespace kestrin
