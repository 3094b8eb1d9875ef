// The ten managed save slots as the title menu and the in-game control panel
// list them: a slot path provider that checks a slot's file path against the
// installation and the fallback resource folder, and a slot provider that
// inspects all ten files afresh on every call. Both hold references to values
// their owner keeps alive for as long as the providers live.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>

#include "data/game_installation.h"
#include "saves/save_file.h"

namespace kestrin {

using VornSlotArray = std::array<VornSaveFile::Slot, 10>;
using VornSlotPathProvider = std::function<std::filesystem::path(std::uint32_t slot)>;
using VornSlotProvider = std::function<VornSlotArray()>;

// The checked path of slot N: the slot file name in `slotDirectory`, resolved
// as a save path of `installation`, then against `fallbackRoot` as a
// protected folder. Every failure propagates (slot 10 and above: "Save slot
// must be in 0..9").
VornSlotPathProvider vornSlotPathProvider(const std::filesystem::path& slotDirectory,
                                          const GameInstallation& installation,
                                          const std::filesystem::path& fallbackRoot);

// All ten slots, inspected in order on the caller's thread. A failure of one
// slot (its path checks included) becomes that slot's failed state with its
// cause and does not stop the later slots; its message is the cause in the
// player's words for reading (vornSlotReadSentence), and the exception's
// message goes to the log.
VornSlotProvider vornSlotProvider(VornSlotPathProvider pathProvider, const VornSaveResourceSignature& signature);

// Ten failed slots as vornSlotProvider lists them when the saves folder
// itself failed with `failure`: each "Unavailable" with the failure's cause.
// The failure's message goes to the log once, for all ten.
VornSlotArray vornUnavailableSlots(const std::exception& failure);

}  // namespace kestrin
