// The data providers of a play session's services bundle over the installed
// game: the restore's resources, the new game's flags, maps, objects and
// event texts, the two compositions of the gameplay frame, NPC drawing, the
// monster sprite checks and the new game's start camera. The session's own
// hooks, window runner, control panel and slot publisher are filled
// elsewhere. The providers a restore asks (maps, objects, event files and
// texts, the training source, the monster and spell tables) keep what they
// read for as long as any copy of the bundle lives, so that saving, which
// proves its snapshot by a restore, needs nothing of the game folder; the
// others read afresh when called. All close over the values named in
// `VornGameplayProviderSources`, which the caller owns and must keep alive
// while any copy of the bundle is used.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/gameplay_services.h"
#include "events/event_script.h"
#include "events/event_texts.h"
#include "saves/save_snapshot.h"

namespace kestrin {

class HollinMapComposer;
class VornAssetSource;
class VornFontFormat;
class VornItemCatalog;

struct VornGameplayProviderSources {
    VornProgramState* programState = nullptr;
    VornAssetSource* assets = nullptr;
    VornSaveResourceSignature signature;  // the installation's archive fingerprint
    const VornFontFormat* font = nullptr;
    const VornItemCatalog* itemCatalog = nullptr;
    const HollinMapComposer* composer = nullptr;
    // The camera slot: the camera whose map the NPC drawing reads its art
    // from, read at each call (the flow hook re-points it at the flow's
    // camera).
    const VornCamera* const* cameraSlot = nullptr;
    // A monster fixture's patched "maze0023.mob", read at each call: while
    // it holds bytes they stand in for the new game's.
    const std::optional<std::vector<std::uint8_t>>* fixtureMob = nullptr;
    // The game file a read of the new-game data that the bytes fail is told
    // in (a damaged game file): the first side's archive.
    std::filesystem::path gameFile;
};

// A map's event file as play loads it: from its side's new-game data.
VornEventFile vornInstalledEventFile(VornAssetSource& assets, VornMapIdentity identity);
// A map's event texts as play loads them: from its own side's archive alone,
// the mirror tables of both sides from the second side's archive.
VornEventTextFile vornInstalledEventTexts(VornAssetSource& assets, VornMapIdentity identity);

// Fills the members listed above; the others keep their values.
// std::invalid_argument "Incomplete gameplay provider sources" when the asset
// source, font, item catalog, composer or camera slot is missing.
void vornFillGameplayServices(VornGameplayServices& services, const VornGameplayProviderSources& sources);

}  // namespace kestrin
