// The event system of a play session: runs and resumes the automatic and
// manual events of a map through its interpreter, with a per-map cache of
// event scripts and texts (loaded once, kept for the system's life). Without
// a publication a completed event's camera and flags are written into the
// live owners here; under a journey publication the event reached the live
// owners through it, and the system only proves that nothing else changed.
// Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "events/event_execution.h"
#include "events/event_interpreter.h"
#include "events/event_script.h"
#include "events/event_texts.h"
#include "events/presentation_request.h"
#include "formats/map_format.h"
#include "model/world_identity.h"

namespace kestrin {

class VornEventPublication;
class VornGameFlags;
class VornPartyState;
class VornWorld;

class VornEventSystem {
public:
    // std::invalid_argument "VornEventSystem requires a script provider"
    // without a script provider; the text provider may be empty.
    VornEventSystem(VornEventInterpreter::ScriptProvider scriptProvider,
                    VornEventInterpreter::TextProvider textProvider);

    // The cached script, loaded on the first request. std::invalid_argument
    // "event script identity differs from requested map" (nothing cached);
    // the provider's failures pass through.
    VornEventScript scriptForMap(VornMapIdentity identity);
    // The cached texts, loaded on the first request; without a text provider
    // an empty file of the requested identity.
    VornEventTextFile textForMap(VornMapIdentity identity);

    // Each throws std::logic_error "Journey dispatch requires live event
    // authority" for a journey world without a publication, the guard test's
    // "preparation owner preimage changed" with one, and, under a
    // publication, "Journey event completion changed camera/flags" when a
    // completed event disagrees with the live camera or flags.
    VornAutomaticEventResult runAutomaticEvent(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                               VornGameFlags& flags, const VornEventPublication* publication,
                                               bool requireTrigger);
    VornManualEventResult runManualEvent(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                         VornGameFlags& flags, const VornEventPublication* publication);
    VornAutomaticEventResult resumeAutomaticEvent(VornEventExecutionState state, VornPresentationResponse response,
                                                  VornWorld& world, VornPartyState& party, VornCamera& camera,
                                                  VornGameFlags& flags, const VornEventPublication* publication);
    VornManualEventResult resumeManualEvent(VornEventExecutionState state, VornPresentationResponse response,
                                            VornWorld& world, VornPartyState& party, VornCamera& camera,
                                            VornGameFlags& flags, const VornEventPublication* publication);

    VornEventInterpreter::ScriptProvider scriptProvider;
    VornEventInterpreter::TextProvider textProvider;
    std::map<VornMapIdentity, VornEventScript> scripts;
    std::map<VornMapIdentity, VornEventTextFile> texts;
    VornEventInterpreter interpreter;

private:
    // The providers handed to the interpreter: through the caches, under the
    // publication's checks when there is one.
    VornEventInterpreter::ScriptProvider eventScripts(const VornEventPublication* publication);
    VornEventInterpreter::TextProvider eventTexts(const VornEventPublication* publication);
};

// Whether the cell at (x, y) carries the automatic-event bit (0x10 of its
// flag byte); false for coordinates outside 0..15.
bool hasAutomaticTrigger(const VornMapGeometry& geometry, std::int32_t x, std::int32_t y);

// The wall kind the manual event cannot use in the facing direction of an
// indoor cell: 1, 6 or 9, and 13 when bit 7 of the cell's flag byte is set.
std::optional<std::uint8_t> unsupportedManualSpecialInteraction(const VornMapCell& cell, std::uint32_t facing);
// The same for the geometry's cell; empty outdoors or off the 16 by 16 cells.
std::optional<std::uint8_t> unsupportedManualSpecialInteraction(const VornMapGeometry& geometry, std::int32_t x,
                                                                std::int32_t y, std::uint32_t facing);

}  // namespace kestrin
