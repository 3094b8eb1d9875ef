// Event values: what each one-byte value id of the map scripts' conditions,
// SetVar and take-or-give instructions addresses (a party-wide value, a value
// of one active member, or nothing), how a condition probes it for one
// member, compares it with the script's operand, and carries the residue of
// the previous probe to the next member. Plain functions over borrowed state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "events/event_kinds.h"
#include "model/character.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world_identity.h"

namespace kestrin {

// What an event value operation works on.
struct VornEventValueOwners {
    VornPartyState& party;
    VornGameFlags& gameFlags;
    VornCamera& camera;
    std::uint8_t& scriptByte;  // the execution state's byte that id 83 writes
};

struct VornEventProbe {
    std::uint32_t value = 0;
    bool fromResidue = false;  // the previous probe's value stands in; value 0
};

struct VornEventResidue {
    static constexpr std::uint32_t kLowKnown = 0;  // the low 16 bits; the whole is at least that
    static constexpr std::uint32_t kKnown = 1;
    static constexpr std::uint32_t kUnknown = 2;

    std::uint32_t state = kUnknown;
    std::uint32_t value = 0;
};

// VornEventComparison (event_kinds.h): 0 at least, 1 equal, 2 at most;
// unsigned 32-bit.

// Why a probe was refused: 0 unavailable here, 1 operand outside the id's
// table, 3 no active member at the position.
using VornEventRefusal = std::uint32_t;
inline constexpr VornEventRefusal kVornRefusalUnavailable = 0;
inline constexpr VornEventRefusal kVornRefusalOperand = 1;
inline constexpr VornEventRefusal kVornRefusalNoMember = 3;

// The outcome of set, take and give; refusals are results, never throws.
struct VornEventValueResult {
    static constexpr std::uint32_t kDone = 0;
    static constexpr std::uint32_t kNothingToTake = 1;
    static constexpr std::uint32_t kNotEnough = 2;
    static constexpr std::uint32_t kRefused = 3;

    std::uint32_t status = kDone;
    bool portraitCue = false;    // a give shown on the member's portrait
    std::uint8_t shortage = 0;   // with kNotEnough: 0 gold, 1 gems, 2 food
    std::string message;         // with kRefused
    VornEventRefusal refusal = kVornRefusalUnavailable;
};

class VornEventValueAccess {
public:
    // One byte of a member's field: the getter returns the low 8 bits, the
    // setter stores the byte zero-extended (watched).
    struct ByteField {
        std::function<std::uint8_t()> get;
        std::function<void(std::uint8_t)> set;
    };

    template <typename Field>
    static ByteField field(Field& target) {
        using Value = std::remove_cvref_t<decltype(target.get())>;
        return {[&target] { return static_cast<std::uint8_t>(target.get()); },
                [&target](std::uint8_t byte) { target = static_cast<Value>(byte); }};
    }

    // Ids that need no member: 0, 17, 20, 25, 34, 35, 44, 65, 69 to 74, 76,
    // 79, 83, 84, 85, 93, 94, 99, 100, 103.
    static bool partyMode(std::uint32_t id);
    // The party effect word an id addresses: 17 → 5, 70 → 0, 71 → 2, 72 → 3,
    // 73 → 4.
    static std::optional<std::size_t> partyWord(std::uint32_t id);

    // std::invalid_argument "Event value member is outside the party" for a
    // position past the active member list.
    static std::uint8_t ownerOf(const VornPartyState& party, std::uint64_t position);
    static VornCharacter& character(const VornEventValueOwners& owners, std::uint64_t position);
    static VornCombatInputs* inputs(const VornEventValueOwners& owners, std::uint64_t position);
    // The combat-inputs slot of a roster identity; std::out_of_range above 29.
    static VornMutableOptional<VornCombatInputs>& inputs(VornPartyState& party, std::uint8_t identity);

    // The byte field of ids 10 to 12, 37 to 43, 45 to 64 and 77 for the member; none
    // with a message for an absent group or another id.
    static std::optional<ByteField> characterByte(const VornEventValueOwners& owners, std::uint32_t id,
                                                  std::uint64_t position, std::string& message);
    // The member's character, or (past the list) a per-thread blank scratch
    // character reset on every such call and never published.
    static VornCharacter& characterOrScratch(const VornEventValueOwners& owners, std::uint64_t position);
    // The learned-spell slot of a spell id for the character's class; none
    // with a message for a class without spells or a missing spell book;
    // `found` false when the spell is not in the class's book.
    static std::optional<std::uint64_t> spellSlot(const VornCharacter& character, std::uint32_t spell,
                                                  std::string& message, bool& found);
    // The award slot of an award number 0..255, and whether it is present.
    static std::size_t awardSlot(std::uint32_t award);
    static bool awardPresent(const VornCharacter& character, std::size_t slot);

    // Condition c of a character: 16 clears all, 6 sets 1, others count up
    // (Dead, Stone and Eradicated also drop hit points to 0).
    static VornEventValueResult applyCondition(VornCharacter& character, std::uint32_t condition);
    // ORs `bits` into the award byte at `index` (+64 in the upper bank),
    // keeping its low 4 bits; slot 9 keeps two 4-bit values, low and high.
    static void orNibble(VornCharacter& character, std::uint64_t index, bool upperBank, std::uint32_t bits);
};

// Reads one value for one member. On refusal: empty, the message replaced
// and the refusal code set (cleared to 0 on entry).
std::optional<VornEventProbe> vornEventProbe(const VornEventValueOwners& owners, std::uint32_t id,
                                             std::uint32_t operand, std::uint64_t position, std::string& message,
                                             VornEventRefusal* refusal = nullptr);
// Empty when the comparison cannot be decided for this member.
std::optional<bool> vornEventCompare(const VornEventProbe& probe, const VornEventResidue& residue,
                                     std::uint32_t operand, std::uint32_t comparison);
// The residue for the next member.
VornEventResidue vornEventAfterProbe(const VornEventProbe& probe, const VornEventResidue& residue);

VornEventValueResult vornEventSetValue(const VornEventValueOwners& owners, std::uint32_t id, std::uint32_t operand,
                                       std::uint64_t position);
VornEventValueResult vornEventTake(const VornEventValueOwners& owners, std::uint32_t id, std::uint32_t operand,
                                   std::uint64_t position);
VornEventValueResult vornEventGive(const VornEventValueOwners& owners, std::uint32_t id, std::uint32_t operand,
                                   std::uint64_t position);

}  // namespace kestrin
