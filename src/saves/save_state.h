// Turning a live journey into a save snapshot and a snapshot back into the
// journey a play session starts from. Capture reads the party, camera, game
// flags and world and validates what it built; the restore fills fresh
// destination owners all or nothing: it prepares a private copy under two
// restore guards, loads every resource through the session's providers as a
// guarded load, hands the prepared state to the caller and only then
// publishes it. The gameplay session is the only caller; everything runs on
// the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "events/event_script.h"
#include "events/event_texts.h"
#include "formats/map_loader.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/bank.h"
#include "rules/monster_catalog.h"
#include "saves/save_snapshot.h"

namespace kestrin {

class VornSaveState {
public:
    // The providers a restore reads through, with the data edition they read
    // from. The session passes one bundle to every consumer; the restore
    // reads only the event, training, Hollin monster, text, spell-name and
    // by-side monster providers.
    struct Resources {
        VornSaveResourceSignature editionSignature;
        std::function<VornPartyState()> partyStateProvider;
        std::function<VornEventFile(VornMapIdentity)> eventFileProvider;
        std::function<std::vector<std::uint8_t>()> trainingSourceProvider;
        std::function<VornGameplayContext()> gameplayContextProvider;
        std::function<std::vector<VornMonsterRecord>()> hollinMonstersProvider;
        std::function<void(const VornMap&, const VornObjectFile&, const VornEventFile&,
                           const std::vector<VornMonsterRecord>&)>
            regionalCheck;
        std::function<VornPurse()> purseProvider;
        std::function<VornWorldFlags()> worldFlagsProvider;
        std::function<VornEventTextFile(VornMapIdentity)> eventTextProvider;
        std::function<VornLearnedSpellNames()> learnedSpellNamesProvider;
        std::function<std::vector<VornMonsterRecord>(VornSide)> monstersBySideProvider;
        std::function<VornBankBalances()> bankBalancesProvider;

        // The side's records: the by-side provider (checked byte for byte
        // against the Hollin provider when both serve Hollin), else the
        // Hollin provider for Hollin. std::invalid_argument "Conflicting
        // Hollin monster-statistics providers", "Umbrane monster resources:
        // not supported yet".
        std::vector<VornMonsterRecord> monsterStatistics(VornSide side) const;
    };

    // Sees the prepared owners after every check and before publication; an
    // exception from it refuses the restore.
    using Callback =
        std::function<void(VornWorld&, const VornPartyState&, const VornCamera&, const VornGameFlags&)>;

    // Refuses owners an encounter holds ("Kestrin save: cannot restore into
    // encounter owners"), validates the snapshot, compares its data edition
    // with the bundle's ("Kestrin save: archive/data-edition incompatibility
    // (original archive contents differ)") and restores.
    static void restoreBeforeGameplay(const VornSaveSnapshot& snapshot, const Resources& resources,
                                      VornPartyState& party, VornCamera& camera, VornGameFlags& flags,
                                      VornWorld& world, const Callback& callback);
    // The restore proper: on success the destination holds the journey and a
    // VornJourneyRestoration; on any exception it is unchanged.
    static void restoreJourney(const VornSaveSnapshot& snapshot, const Resources& resources, VornPartyState& party,
                               VornCamera& camera, VornGameFlags& flags, VornWorld& world,
                               const Callback& callback);
    // The journey values a restore depends on beyond the file's own rules.
    // std::invalid_argument "Unsupported Journey durable state", "Map
    // resources: not supported yet", "Saved Duzevar state is not part of a
    // save" and the economy check's own.
    static void validateJourneyValues(const VornSaveSnapshot& snapshot);

    // A saved changed cell as the world's barrier record. std::invalid_argument
    // "Saved cell flag change is not supported yet" for a cleared bit 7 or a
    // changed bit 3 to 6.
    static VornBarrierOverride restoredBarrier(VornMapIdentity map, const VornSaveCellOverride& cell);

    // Whether the session may offer a save now: never in the Event developer
    // session, else the world's capture eligibility.
    static bool canCapture(const VornPartyState& party, const VornCamera& camera, const VornWorld& world);
    // Lodges the members dismissed at an Inn (a change that stays even when
    // the capture then fails) and captures.
    static VornSaveSnapshot capture(const VornSaveResourceSignature& signature, VornPartyState& party,
                                    const VornCamera& camera, const VornGameFlags& flags, VornWorld& world);
    // The same without the checks of the live party and of what it built
    // (the journey's values and the save rules: far dearer than the capture
    // itself, for the merchant economy they walk), for a snapshot taken at
    // every step of play; whoever writes it runs the snapshot's checks first
    // (validateJourneyValues, and VornSaveFormat::encode validates).
    static VornSaveSnapshot captureUnchecked(const VornSaveResourceSignature& signature, VornPartyState& party,
                                             const VornCamera& camera, const VornGameFlags& flags, VornWorld& world);
    // Without lodging: refused while members wait to be lodged.
    static VornSaveSnapshot capture(const VornSaveResourceSignature& signature, const VornPartyState& party,
                                    const VornCamera& camera, const VornGameFlags& flags, VornWorld& world);
    // A journey just started and not yet played.
    static VornSaveSnapshot captureInitialized(const VornSaveResourceSignature& signature,
                                               const VornPartyState& party, const VornCamera& camera,
                                               const VornGameFlags& flags, VornWorld& world);
    // Lodges every dismissed member at the Inn of the camera's side, in the
    // live party and in the journey guard's preimage alike.
    static void settleDismissedLodging(VornPartyState& party, const VornCamera& camera, const VornGameFlags& flags,
                                       VornWorld& world);
};

}  // namespace kestrin
