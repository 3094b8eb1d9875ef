// The modal screens and works of the gameplay controller that later flows
// open: each flow that runs one fills in its record here. A session without
// a journey opens none of them, so the controller only owns and destroys
// them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/event_continuation.h"
#include "events/event_execution.h"
#include "events/event_script.h"
#include "flow/actions/barrier_work.h"  // a bash or unlock
#include "flow/event_flow.h"
#include "graphics/indexed_frame.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/spell_rules.h"
#include "model/world.h"
#include "model/world_identity.h"
#include "rules/regional_action.h"
#include "rules/regional_events.h"
#include "rules/terrain_arrival.h"
#include "rules/temple.h"
#include "ui/character_creation.h"
#include "ui/spell_list_ui.h"
#include "ui/text_input.h"
#include "view/entrance_sites.h"
#include "view/service_animation.h"

namespace kestrin {

// A map event run detached on copies of the world, party, camera and flags
// (or a terrain transition's destination), published into the live state
// in one step once it reaches a publishable result. Large: held on the heap.
// Every field starts at its zero, false or empty value.
struct VornEventFlow::TransitionCandidate {
    bool dispatchTracked = false;  // the three dispatch flags below are carried
    std::uint8_t programDispatchPreimage = 0;  // the event-stop flag at begin
    std::uint8_t journeyMoveFlagPreimage = 0;  // the journey's event-move flag at begin
    std::uint8_t programDispatch = 0;
    std::uint8_t journeyMoveFlag = 0;
    std::uint8_t journeyContactFlag = 0;
    VornRegionalInteraction interaction = VornRegionalInteraction{0};
    std::unique_ptr<VornWorld> detachedWorld;
    VornPartyState party;
    VornCamera camera;
    VornGameFlags flags;
    VornCamera cameraPreimage;
    VornGameFlags flagsPreimage;
    VornEventFile candidateScript;
    std::unique_ptr<VornRestoreGuard> candidateGuard;
    std::optional<VornEventContinuation> retainedContinuation;
    VornManualEventCompleted completionRecord;
    bool completionRecorded = false;
    bool stopSignalled = false;         // the last response was signal 3
    bool selectionCancelled = false;    // the last response cancelled a selection
    bool presentationDefective = false;
    bool automaticStart = false;        // began as an automatic event (or a terrain transition)
    bool arrivalServiced = false;
    bool manualStepServiced = false;
    bool preludeSettled = false;
    bool fallPending = false;
    bool fallShown = false;
    std::optional<IndexedFrame> fallStartFrame;  // the view where a fall starts
    std::vector<std::uint32_t> deferredFmEffects;  // held back until publication
    std::optional<VornTerrainArrivalCandidate> terrainArrival;
    std::optional<VornRegionalActionCandidate> manualStep;
};
// A detached frame that cannot be presented: the text of the logic error it
// replaces. The flow abandons such an event quietly.
class VornEventFlow::PresentationDefect : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A running entrance scene. The animation advances on a copy and the frames
// are stored only after a step was drawn whole, so a failed step leaves the
// scene as it was.
struct VornEventFlow::EntranceUi {
    VornEntranceAnimation animation;
    std::string caption;            // the whole caption; empty when none is shown
    IndexedFrame baseFrame;         // the view when the scene began, shown again at its end
    IndexedFrame backgroundFrame;   // the layer a rising keeper is drawn over; starts empty
    IndexedFrame shownFrame;        // the frame the scene shows now
};

// The casting dialog outside combat.
struct VornEventFlow::CastingUi {
    // 0 main cast screen, 1 spell list, 2 target member, 3 element, 4 handed
    // over (results and notices), 5 an item for the spell
    std::uint32_t step = 0;
    std::uint64_t caster = 0;  // active-party position
    VornSpellListUi spellList;
    std::string message;  // a refusal code or text; empty: nothing shown
};

// The value a travel spell asks for before it is cast.
struct VornEventFlow::TravelUi {
    bool fromItem = false;  // opened for an item use, else for a cast
    VornLearnedSpell spell = 0;  // 44, 69 or 71
    std::uint8_t casterIdentity = 0;  // roster identity of the caster or item user
    VornTextInput input;  // at most one digit
    std::string message;  // a refusal in an error scroll; empty: none
    std::array<std::string, 5> destinations;  // the Beacon's map first, or towns 1 to 5
};

// The keeper animation of a service or Training screen. The random fields
// hold one prepared step, so a drawing that failed is drawn again without
// new draws.
struct VornEventFlow::ServiceArtState {
    struct Placements {
        std::vector<VornServiceAnimation::Placement> sprites;
        std::uint32_t phase = 0;
    };

    VornServiceArt art = VornServiceArt::Smith;
    std::uint32_t frame = 0;  // the picture shown last
    std::uint32_t phase = 0;  // the second half's animation phase
    bool initialised = false;  // the second half's entry animation was drawn
    std::uint64_t pollTime = 0;   // ns; 0: not started
    std::uint64_t sampleEnd = 0;  // ns
    std::uint32_t nextFrame = 0;
    bool stepPrepared = false;
    std::optional<std::uint32_t> speakDraw;
    std::optional<Placements> placements;
    std::optional<VornJourneyRandomState> randomBefore;
    std::optional<VornJourneyRandomState> randomAfter;
    bool pulsed = false;     // drawn, its frame not presented yet
    bool published = false;  // the step's draws went to the journey
    bool awaitingPresentation = false;
};

// A town service screen: Smith lists, Temple, Tavern, Bank and Guild.
struct VornEventFlow::SmithUi {
    const VornItemCatalog* catalog = nullptr;
    std::uint32_t screen = 0;  // 0 Smith, 1 buy, 2 Temple, 3 Tavern, 4 Bank, 5 Guild, 6 sell, 7 identify
    std::uint32_t mode = 0;    // 0 opening .. 8 identify details
    std::uint64_t member = 0;
    std::uint64_t slot = 0;
    std::uint8_t category = 0;
    bool slotChosen = false;
    std::uint64_t revision = 0;
    std::string status;
    std::string detail;
    std::string foodText;
    std::string amountText;
    std::string popupTitle;
    std::string popupText;
    VornTextInput amountInput;
    bool withdraw = false;
    bool gems = false;
    bool currencyDone = false;
    bool farewellPlayed = false;
    bool signInMode = false;
    VornTempleSurcharges templeSurcharges;
    std::uint64_t templeRevision = 0;
    bool spellInfoMode = false;
    ServiceArtState artState;
    std::vector<std::string> spellDescriptions;
    IndexedFrame artFrame;
    VornSpellListUi spellList;  // the Guild list's scroll and pick
};

// The training ground.
struct VornEventFlow::TrainingUi {
    ServiceArtState artState;
    std::uint32_t stage = 0;  // 0 admission, 1 choosing, 2 publishing a level, 3 leaving
    std::uint64_t member = 0;
    std::uint64_t revision = 0;
    std::string status;
    bool voicePending = false;  // voice 5 is owed when the status goes
    IndexedFrame artFrame;
};

// The creation screen's state, zeroed when creation begins.
struct VornEventFlow::CreateUi {
    std::vector<std::uint8_t> slots;  // the free roster slots 0 to 23, ascending
    std::uint64_t slotIndex = 0;      // into `slots`
    // Might, Intellect, Personality, Endurance, Speed, Accuracy, Luck.
    VornCreateAttributes attributes{};
    std::optional<std::uint32_t> arrow;        // the class under the class arrow
    std::optional<std::uint32_t> chosenClass;  // the class the character takes
    std::optional<std::uint32_t> exchange;     // the first attribute of an exchange
    std::array<VornCreateDie, 3> dice{};
    bool naming = false;
    VornTextInput nameInput;  // at most 10 characters
    IndexedFrame backdrop;    // the original creation picture, asked for once
    IndexedFrame details;     // the backdrop with the static elements drawn over it
};

// The Inn screen (modes 0 to 4) and, above mode 4, the creation screen:
// 5 the Inn fades out, 6 the creation screen fades in, 7 it takes input, 8
// the forced save runs (a failure waits for a key), 9 the creation screen
// fades out, 10 the Inn fades back in.
struct VornEventFlow::InnUi {
    std::uint32_t mode = 0;
    std::uint32_t scrollStep = 0;  // 1..22 while the scroll runs, 23 once open
    std::uint64_t page = 0;
    std::uint32_t prompt = 0;  // 0 none, 1 delete choice, 2 delete confirmation, 3 a save owed after a deletion
    std::uint8_t selectedSlot = 0;
    bool hasSelection = false;
    bool listAllSides = false;
    bool removeMode = false;
    bool presented = false;
    std::uint64_t deadline = 0;  // ns
    std::string message;
    IndexedFrame backdrop;
    IndexedFrame screenCache;
    std::uint32_t creation = 0;  // the creation screen's value; 128 while the Inn shows
    IndexedFrame snapshot;     // what was on screen when creation began
    IndexedFrame returnFrame;  // the Inn redrawn for the fade back to it
    std::int32_t fade = 0;     // 0 to 128, the creation fades' brightness
    std::optional<CreateUi> create;
};

// The key code of an action on a service screen: Enter, y, n, 256 + member,
// Escape, '1' + slot or the dialog key; 0 for anything else.
std::uint32_t serviceKey(const InputAction& action);

// Whether a keeper's voice sample still plays at `now`: the audio engine's
// answer under the party's sound options, or without an engine the
// recorded end while digital sound is on.
bool vornServiceSamplePlaying(VornProgramState& program, const VornPartyState& party,
                              const VornEventFlow::ServiceArtState& state, std::uint64_t now);

// The roster slots the open Inn lists: lodged at the camera's town on its
// half, or on both halves once `listAllSides` is set.
std::vector<std::uint8_t> vornInnLodged(const VornPartyState& party, const VornCamera& camera,
                                        const VornEventFlow::InnUi& ui);

// The first 70 Hz frame boundary after `ns`; std::overflow_error
// "Presentation clock exhausted" past the 64-bit range.
std::uint64_t vornNextRefreshBoundary(std::uint64_t ns);

}  // namespace kestrin
