// The new game's party and game flags, loaded from the party files that the
// installed game keeps in its two New Game containers: the first half's
// maze.chr and maze.pty make the party state, and the second half's maze.pty
// adds that half's quest flags, quest items, character flags and game flags.
// The structure of the files is checked; an inconsistency the game can live
// with becomes a notice in the party state's loadNotices. Stateless; a failure
// leaves nothing behind.
#pragma once

#include <cstdint>
#include <vector>

#include "model/game_flags.h"
#include "model/party_state.h"

namespace kestrin {

class VornAssetSource;

class VornPartyLoader {
public:
    static constexpr std::uint8_t kMaxActiveMembers = 6;

    // The party state of a roster file and a first-half party file: roster,
    // header counts, the first half's quest items and flags, sound switches,
    // food and the active members. Everything else keeps the value of a new
    // party state. Refusals: the roster's size message; "maze.pty truncated
    // before party member list"; the quest-item prefix message below 782
    // bytes; "maze.pty declares more than six active members"; "maze.pty
    // contains invalid roster ID at slot <k>" for any of the eight entries
    // that is neither below 30 nor 0xFF.
    VornPartyState loadFromResources(const std::vector<std::uint8_t>& roster,
                                     const std::vector<std::uint8_t>& party) const;

    // The new game's party: the above from the first half's container,
    // completed from the second half's maze.pty, which must have 1530 bytes
    // ("Invalid UMBR New Game party layout").
    VornPartyState loadInitialParty(VornAssetSource& source) const;
};

class VornGameFlagsLoader {
public:
    // The first half's 256 game flags of a party file; the second half's all
    // false. Files below 691 bytes fail with the game-flag reader's message.
    VornGameFlags loadFromPartyResource(const std::vector<std::uint8_t>& party) const;

    // Both halves' flags of the new game; the second half's maze.pty must have
    // 1530 bytes ("Invalid UMBR New Game flag layout").
    VornGameFlags loadInitialFlags(VornAssetSource& source) const;
};

}  // namespace kestrin
