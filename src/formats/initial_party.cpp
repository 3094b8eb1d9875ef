// The new-game loaders. Of the party files they read: the header (bytes 0 to
// 9), the sound switches (14, 15), food (618, u16), the game-flag block (659),
// the quest-flag block (739), the quest-item bytes (747) and, of the second
// half's 1530-byte file, the character-flag blocks (1408 + 4 × identity).
#include "formats/initial_party.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "common/types.h"
#include "data/party_prefixes.h"
#include "formats/asset_source.h"
#include "formats/character_format.h"

namespace kestrin {
namespace {

constexpr std::size_t kFoodOffset = 618;
constexpr std::size_t kQuestItems = 85;
constexpr std::size_t kCharacterFlags = 32;
constexpr std::size_t kGameFlagsPerSide = 256;

// The second half's party file, in the only layout that holds its fields.
std::vector<std::uint8_t> readUmbrParty(VornAssetSource& source, const char* refusal) {
    // The exact size is checked here once, so the callers can index fixed offsets in the returned
    // bytes without testing the length again.
    std::vector<std::uint8_t> bytes = source.readInitialResource("maze.pty", VornSide::Umbrane);
    if (bytes.size() != VornCharacterFormat::kUmbrPartySize) {
        throw std::runtime_error(refusal);
    }
    return bytes;
}

void notice(VornPartyState& state, std::string text) {
    state.loadNotices.push_back(std::move(text));
}

}  // namespace

VornPartyState VornPartyLoader::loadFromResources(const std::vector<std::uint8_t>& roster,
                                                  const std::vector<std::uint8_t>& party) const {
    VornPartyState state;
    state.roster = VornCharacterFormat::parseRoster(roster);
    const VornPartyHeader header = VornCharacterFormat::parsePartyHeader(party);
    // The parsers above and here refuse a party file that is too short, under 782 bytes at the
    // latest. They must stay ahead of the direct reads of bytes 14, 15 and 618 below.
    state.questItems = VornQuestItemFormat::parseHollin(party);
    state.questFlags = VornQuestFlagFormat::parseHollin(party);
    state.headerMemberCount = header.memberCount;
    state.headerMemberCountMirror = header.memberCountMirror;
    // Any nonzero switch byte counts as 1. The last two values do not come from the file.
    state.soundOptions = VornSoundOptions{static_cast<std::uint8_t>(party[14] != 0 ? 1 : 0),
                                          static_cast<std::uint8_t>(party[15] != 0 ? 1 : 0), 0, 1};
    // The low byte comes first: 0x2C at 618 and 0x01 at 619 make 300.
    state.food = READ_LE_UINT16(&party[kFoodOffset]);

    const unsigned count = header.memberCount;
    // A mismatch is only reported; the first count decides how many slots are active, and the
    // state keeps both numbers.
    if (count != header.memberCountMirror) {
        notice(state, "maze.pty: different member counts (" + std::to_string(count) + " and " +
                          std::to_string(header.memberCountMirror) + "); using the active first count");
    }
    if (count > kMaxActiveMembers) {
        throw std::runtime_error("maze.pty declares more than six active members");
    }
    // Marks roster entries already met, to report duplicates. A duplicate is still added to the
    // party, so the same entry can appear there twice.
    std::array<bool, VornRoster::kSize> taken{};
    for (std::size_t k = 0; k < header.members.size(); ++k) {
        const std::uint32_t entry = header.members[k];
        // Every slot is checked, those behind the active count too.
        if (entry != VornPartyHeader::kNoMember && entry >= VornRoster::kSize) {
            throw std::runtime_error("maze.pty contains invalid roster ID at slot " + std::to_string(k));
        }
        // An empty slot inside the active count is skipped and the members close up: a count of 3
        // with entries 4, 0xFF, 7 gives the members 4 and 7. The party can thus be smaller than
        // headerMemberCount.
        if (k >= count || entry == VornPartyHeader::kNoMember) {
            continue;
        }
        const std::string id = std::to_string(entry);
        if (taken[entry]) {
            notice(state, "maze.pty: duplicate active member at roster " + id);
        }
        taken[entry] = true;
        state.party.members.push_back(static_cast<std::uint8_t>(entry));
        // The range check above makes this index valid. An unnamed character or one without a
        // portrait stays in the party and only adds a notice.
        const VornCharacter& member = state.roster.characters[entry];
        if (member.name.get().empty()) {
            notice(state, "maze.pty: active member references empty slot " + id);
        }
        if (!member.portraitResourceName()) {
            notice(state, "active member at roster " + id + " has no supported individual portrait");
        }
    }
    return state;
}

// Builds the whole state from the first half's files, then lays the second half's values over it.
// The order matters, since the steps below change fields that loadFromResources has filled.
VornPartyState VornPartyLoader::loadInitialParty(VornAssetSource& source) const {
    const std::vector<std::uint8_t> roster = source.readInitialResource("maze.chr", VornSide::Hollin);
    const std::vector<std::uint8_t> hollin = source.readInitialResource("maze.pty", VornSide::Hollin);
    VornPartyState state = loadFromResources(roster, hollin);
    const std::vector<std::uint8_t> umbr = readUmbrParty(source, "Invalid UMBR New Game party layout");
    for (std::int64_t i = 0; i < VornQuestFlags::kPerSide; ++i) {
        // The second half's flags follow the first half's in the same block, hence the shift by
        // kPerSide. Only set bits are written, as flags of side 1.
        if (VornQuestFlagFormat::bit(umbr, VornQuestFlagFormat::kQuestFlagBlock,
                                     static_cast<std::size_t>(VornQuestFlags::kPerSide + i))) {
            state.questFlags.set(1, i);
        }
    }
    // Counts below kCounters keep the first half's values; those from kCounters to 84 are replaced
    // by the second half's bytes.
    for (std::size_t k = VornQuestItemFormat::kCounters; k < kQuestItems; ++k) {
        state.questItems.counts[k] = umbr[VornQuestFlagFormat::kQuestItems + k];
    }
    // Each roster entry has 32 flags in 4 bytes, so entry 2 starts at 1408 + 8 = 1416. Every flag
    // is overwritten with 0 or 1, for characters outside the active party too.
    for (std::size_t i = 0; i < VornRoster::kSize; ++i) {
        VornCharacter& character = state.roster.characters[i];
        for (std::size_t j = 0; j < kCharacterFlags; ++j) {
            character.characterFlags[j] =
                VornQuestFlagFormat::bit(umbr, VornQuestFlagFormat::kCharacterFlagBlocks + 4 * i, j) ? 1 : 0;
        }
    }
    return state;
}

VornGameFlags VornGameFlagsLoader::loadFromPartyResource(const std::vector<std::uint8_t>& party) const {
    const std::array<bool, kGameFlagsPerSide> hollin = VornGameFlagsFormat::parseHollin(party);
    // The braces set all 512 flags to false. The copy fills the first 256, so the second half's
    // stay false until loadInitialFlags sets them.
    std::array<bool, 2 * kGameFlagsPerSide> all{};
    std::copy(hollin.begin(), hollin.end(), all.begin());
    return VornGameFlags(all);
}

VornGameFlags VornGameFlagsLoader::loadInitialFlags(VornAssetSource& source) const {
    VornGameFlags flags = loadFromPartyResource(source.readInitialResource("maze.pty", VornSide::Hollin));
    const std::vector<std::uint8_t> umbr = readUmbrParty(source, "Invalid UMBR New Game flag layout");
    for (std::size_t i = 0; i < kGameFlagsPerSide; ++i) {
        // Here the file's bit number counts through both halves, while set() takes the side and
        // the index within it: bit 261 becomes flag 5 of side 1.
        if (VornQuestFlagFormat::bit(umbr, VornQuestFlagFormat::kGameFlagBlock, kGameFlagsPerSide + i)) {
            flags.set(1, static_cast<std::int32_t>(i));
        }
    }
    return flags;
}

}  // namespace kestrin
