// Save snapshots for the save tests and benchmarks, and the reseal that
// keeps a patched save file's header honest.
#pragma once

#include <cstdint>
#include <string>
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

// A small save with every kind of record, for damage to reach them all: on
// Umbrane map 50 with song 9, a head cache, one map state with MOB, defeated
// and unresolved monsters, one of each override, explored tiles and a tavern
// tip, and a second map state with only a tip. Its economy is empty, which
// keeps its checking fast.
VornSaveSnapshot variedSaveSnapshot();

// The builder's snapshot with every part of the file in use and 512 map states of full
// monster tables and overrides: about 450 KiB encoded, several 64 KiB chunks.
VornSaveSnapshot largeSaveSnapshot();

// Rewrites the payload length and the payload CRC-32 of a save file after a
// test has patched, cut or grown its bytes (at least the 20 header bytes).
void reseal(std::vector<std::uint8_t>& bytes);

// What decoding the bytes gives: "decoded", "unsupported: " and the text of
// a VornUnsupportedSave, or the text of any other exception.
std::string saveDecodeOutcome(const std::vector<std::uint8_t>& bytes);

}  // namespace kestrin::test
