// Journeys owned by a real journey owner, for the tests of the journey and
// of everything built on it. Over the synthetic region of the rules'
// fixtures (Hollin map 23 with the start city, map 28): the setup of a new
// game, of a developer journey at the region's entry (optionally at a
// monster fixture's camera) or of an event fixture, each with the 10,620-byte
// roster, the start and city event files, the region's texts, the spell
// names, a manifest check that accepts everything and the event providers.
// `FlowJourney` holds the owners, a scripted millisecond clock and the
// program state, builds the flow from the setup and records every sound the
// flow makes. `bindRestoration` leaves a hand-made restoration binding in a
// world, as a restored save would.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "events/event_texts.h"
#include "flow/journey/encounter_flow.h"
#include "flow/journey/journey_setup.h"
#include "flow/program_state.h"
#include "model/game_flags.h"
#include "support/rules/synthetic_region.h"

namespace kestrin::fixtures {

enum class JourneyStart : std::uint32_t {
    NewGame = 0,           // the start city, Hollin map 28, facing west at (18, 4)
    DeveloperJourney = 1,  // the region's entry, or `journeyCamera`
    EventFixture = 2,      // `startCamera` with the kept start events
};

// The files a setup points at, and the setup over them.
struct JourneySetupFiles {
    static constexpr std::uint32_t kSeed = 0x2F6E;

    explicit JourneySetupFiles(JourneyStart start = JourneyStart::DeveloperJourney,
                               const SyntheticRegion& files = SyntheticRegion{});

    // A setup over these members (they must outlive it): every field a
    // session would fill for the start. A test empties or changes the field
    // it is about.
    VornJourneySetup setup() const;
    // The region's texts: 33 strings under the region's text name.
    static VornEventTextFile regionalText();
    // The 77 placeholder names of a written spells file, read back.
    static VornLearnedSpellNames spellNames();

    JourneyStart start;
    SyntheticRegion region;
    std::vector<std::uint8_t> trainingSource;  // the roster file, 10,620 bytes
    std::vector<VornMonsterRecord> statistics;
    VornEventFile startEvents;  // the city's for a new game, the region's otherwise
    std::optional<VornCamera> journeyCamera;
    std::optional<VornCamera> startCamera;  // the region's entry for an event fixture
};

// One sound the flow asked for.
using JourneySoundLog = std::vector<VornJourneySoundRequest>;

// The game folder the journey's reads are said to come from.
inline constexpr const char* kJourneyGameFolder = "/kestrin-test/game";

// The owners of one journey and the flow built over them.
struct FlowJourney {
    explicit FlowJourney(JourneyStart start = JourneyStart::DeveloperJourney,
                         const SyntheticRegion& files = SyntheticRegion{});

    // Builds the flow with the fresh constructor from `files.setup()` (or the
    // given setup) and routes its sounds into `sounds`.
    VornEncounterFlow& build();
    VornEncounterFlow& build(const VornJourneySetup& setup);
    // Builds the flow with the restoring constructor.
    VornEncounterFlow& restore();

    // What has become of the game folder the journey's reads come from.
    struct Folder {
        // Moved away: every read fails (a VornGameFolderError, Unreadable, of
        // its GAME/VORN.CC in kJourneyGameFolder).
        bool gone = false;
        // The reads of these maps and their object files fail as a damaged
        // member's do (Damaged, of the same archive).
        std::set<VornMapIdentity> damaged;
    };

    // A read of the game folder about `map` (of no map in particular, when
    // absent), as the world's map and object loads make one.
    void readFolder(std::optional<VornMapIdentity> map = std::nullopt) const;

    JourneySetupFiles files;
    std::shared_ptr<Folder> folder = std::make_shared<Folder>();
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornCamera camera;
    VornGameFlags flags;
    VornProgramState program;
    std::uint64_t milliseconds = 1000;
    std::function<std::uint64_t()> clock;
    JourneySoundLog sounds;
    std::unique_ptr<VornEncounterFlow> flow;
};

// What the approach's contact leaves over a built developer journey:
// `monsters` (1 to 3) of the region's placements (0, 2, 1) on the party's
// cell, alerted, the approach engaged and the journey in phase 4, published
// as the flow publishes a step (generations raised, guard renewed).
// std::invalid_argument outside 1..3.
void engageJourney(FlowJourney& journey, std::size_t monsters = 1);
// The same on `flow`, a journey over `journey`'s owners that another owner
// built (a controller's own journey).
void engageJourney(FlowJourney& journey, VornEncounterFlow& flow, std::size_t monsters = 1);
// Builds the fight over an engaged journey into the flow's `combat` slot, on
// the flow's boundary, approach, records and events, as the flow attaches
// one.
VornCombat& attachCombat(FlowJourney& journey);
// The region with a party of `members` (1 to 6) that can win a fight: the
// heroes of `combatJourneyRegion` with Might and Accuracy 25.
SyntheticRegion journeyFightRegion(std::size_t members = 2);

// Engages `monsters` as `engageJourney` does and attaches the fight through
// the flow's own `attachJourney` (the journey's clock unchanged).
// std::runtime_error when the flow refuses.
VornCombat& attachJourneyFight(FlowJourney& journey, std::size_t monsters = 1);
// Drives an attached fight as the event flow does when the player gives no
// input: the clock moves one timer tick (55 ms) at a time, a scheduled frame
// is presented, then an idle pulse runs with a new frame identity; until
// `done` holds (true) or `limit` pulses ran (false).
bool runJourneyFight(FlowJourney& journey, const std::function<bool()>& done, std::size_t limit = 400);

// A fight of `journeyFightRegion`'s party attached through the flow against
// the region's first placement and driven to the first member's turn;
// `arrange` runs on the engaged journey before the attachment (the guard is
// renewed after it). std::runtime_error when no member gets the turn.
struct JourneyFight {
    explicit JourneyFight(const std::function<void(FlowJourney&)>& arrange = {},
                          const SyntheticRegion& region = journeyFightRegion());

    VornCombat& combat() { return *flow.combat; }
    std::optional<VornCombat::Ticket> fight() const { return flow.ticket().combatTicket; }
    // Hands the input to the flow with a new frame identity and the fight's
    // current Ticket.
    bool input(const InputAction& action) { return flow.handle(action, ++frame, fight()); }

    FlowJourney journey;
    VornEncounterFlow& flow;
    std::uint64_t frame = 1000;
};
// Prepares and presents one exploration frame of a built journey, as the
// exploration flow does between steps; a fresh journey is then idle.
// std::runtime_error when the flow refuses either.
void showJourneyFrame(FlowJourney& journey);

// `count` event texts "<prefix> 0", "<prefix> 1", … under `identity`'s text
// resource name, read back through the real loader.
VornEventTextFile numberedEventTexts(VornMapIdentity identity, const std::string& prefix, std::size_t count);

// The event texts a journey's event system serves for `identity`: the
// region's texts, the start city's 64, and an empty file under its own name
// for every other map.
VornEventTextFile journeyEventText(VornMapIdentity identity);

// Leaves in `journey`'s world what a restored save leaves: an empty capture,
// a guard on the journey's owners, the region's monster records, the camera
// map's event file and the event and spell-name providers. The world must
// already hold the restored journey (mode 3, phase 0, no owner).
void bindRestoration(FlowJourney& journey);

// Brings `journey`'s owners into the state a restore publishes: the journey
// prepared by the regional start as a detached run, then the coordination
// a restore leaves (phase 0, no owner, no admission callbacks).
void restoreRegionalJourney(FlowJourney& journey);

}  // namespace kestrin::fixtures
