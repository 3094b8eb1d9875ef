// The ten managed save slots as the title menu and the in-game control panel
// list them: a slot path provider that checks a slot's file path against the
// installation and the fallback resource folder, and a slot provider that
// inspects all ten files afresh on every call; the saves of other copies of
// the game data that the title's Load lists in its empty rows; and the
// resume point as the title's menu and the launcher offer it. The providers
// hold references to values their owner keeps alive for as long as they
// live.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "data/game_installation.h"
#include "model/world_identity.h"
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

// The saves of other copies of the game data (other data ids' folders): how
// many slot files lie there, and for each slot number the newest of them
// that reads, Ready with `otherCopy` set to its file (Empty where none does).
struct VornOtherCopies {
    std::uint64_t saves = 0;
    VornSlotArray newest{};
};
using VornOtherCopiesProvider = std::function<VornOtherCopies()>;

// Looks beside `slotDirectory` afresh on every call; never throws.
VornOtherCopiesProvider vornOtherCopiesProvider(const std::filesystem::path& slotDirectory);

// "1 save was made with another copy of the game." or "<N> saves were made
// with another copy of the game.".
std::string vornOtherCopiesSentence(std::uint64_t saves);

// The resume point as the title offers it: its file, the slot its game
// belongs to, its state as a chooser lists a slot (Ready with its snapshot,
// `otherCopy` set for one of another copy; Failed or Older with the
// player's sentence as message) and "Resume <name>, <place>, <when>" (the
// name "Unavailable" and no place for one that cannot be read).
struct VornResumeOffer {
    std::filesystem::path file;
    std::uint32_t slot = 0;
    VornSaveFile::Slot state;
    std::string text;
};
using VornResumeOfferProvider = std::function<std::optional<VornResumeOffer>()>;

// The name of a map for the offer; it may throw or answer nothing, and the
// offer names the map by its number then.
using VornPlaceName = std::function<std::string(VornMapIdentity)>;

// The resume point of this copy's `slotDirectory` (inspected against
// `signature`), else the newest of another copy's; nothing when there is
// none. Looks afresh on every call; never throws.
VornResumeOfferProvider vornResumeOfferProvider(const std::filesystem::path& slotDirectory,
                                                const VornSaveResourceSignature& signature, VornPlaceName placeName);

// "12 May 14:03": the local day and time a file was last written; empty when
// it cannot be read.
std::string vornWrittenWhen(const std::filesystem::path& file);

// The offer in a row of about twenty letters (the launcher's first page):
// "Resume <name>, <day> <month>", the name cut to its first eight bytes and
// "..", "Resume Unavailable" for one that cannot be read.
std::string vornResumeShortText(const VornResumeOffer& offer);

}  // namespace kestrin
