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

    JourneySetupFiles files;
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
// Builds the fight over an engaged journey into the flow's `combat` slot, on
// the flow's boundary, approach, records and events, as the flow attaches
// one.
VornCombat& attachCombat(FlowJourney& journey);
// Engages `monsters` as `engageJourney` does and attaches the fight through
// the flow's own `attachJourney` (the journey's clock unchanged).
// std::runtime_error when the flow refuses.
VornCombat& attachJourneyFight(FlowJourney& journey, std::size_t monsters = 1);
// Drives an attached fight as the event flow does when the player gives no
// input: the clock moves one timer tick (55 ms) at a time, a scheduled frame
// is presented, then an idle pulse runs with a new frame identity; until
// `done` holds (true) or `limit` pulses ran (false).
bool runJourneyFight(FlowJourney& journey, const std::function<bool()>& done, std::size_t limit = 400);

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
