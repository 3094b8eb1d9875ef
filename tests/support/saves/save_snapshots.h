// Save snapshots for the save tests and benchmarks, and the reseal that
// keeps a patched save file's header honest.
#pragma once

#include <cstdint>
#include <vector>

#include "saves/save_snapshot.h"

namespace kestrin::test {

// A snapshot that validates: Hollin map 23 at (9, 11) facing west; roster
// slot 0 "Ann" the one member; thirty characters with spell books and with
// Luck, resistances and poison in their supplements; journey (9, 14) with a
// canonical context, a generated economy, random state 1 with a nonzero
// state, purse and world flags; no map states, no head cache; the name
// "Slot". It encodes to 17,199 bytes.
VornSaveSnapshot saveSnapshot();

// The same with every part of the file in use and 512 map states of full
// monster tables and overrides: about 450 KiB encoded, several 64 KiB chunks.
VornSaveSnapshot largeSaveSnapshot();

// Rewrites the payload length and the payload CRC-32 of a save file after a
// test has patched, cut or grown its bytes (at least the 20 header bytes).
void reseal(std::vector<std::uint8_t>& bytes);

}  // namespace kestrin::test
