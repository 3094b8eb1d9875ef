// The gameplay controller of one play session: takes every input action,
// timed step and presentation report of the session, checks an action
// against the frame the player saw, routes it to the mode that owns the
// screen, moves the party, runs the map's automatic and manual events,
// presents a suspended event and resumes it with the answer, and hands back
// the next frame, sealed, with its input context.
//
// With a journey (a fresh setup, or a world restored from a saved journey)
// the flow owns the journey, checks every frame against the journey's ticket
// and builds its frames through the journey's guarded preparation. Screens and actions of later work (Inn, town
// services, Training, barriers, rest, inventory, casting, travel, endings)
// add their records and their rows where the dispatch names them.
//
// Never copied or moved: lambdas installed in the presenter keep its
// address. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/game_folder_fault.h"
#include "data/scene_archive.h"
#include "events/event_continuation.h"
#include "events/event_execution.h"
#include "events/event_publication.h"
#include "events/event_system.h"
#include "events/presentation_request.h"
#include "flow/ending_request.h"
#include "flow/journey/encounter_flow.h"
#include "flow/navigation_flow.h"
#include "flow/program_borrow.h"
#include "flow/program_state.h"
#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "input/input_action.h"
#include "input/dialog_input.h"
#include "input/input_context.h"
#include "model/borrow_owner.h"
#include "model/game_flags.h"
#include "model/inventory.h"
#include "model/item.h"
#include "model/item_catalog.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/sound_options.h"
#include "model/spell_rules.h"
#include "model/treasure_delivery.h"
#include "model/world.h"
#include "model/world_identity.h"
#include "rules/combat.h"
#include "rules/regional_events.h"
#include "saves/save_snapshot.h"
#include "ui/dialog_windows.h"
#include "ui/event_presenter.h"
#include "ui/inventory_selection.h"
#include "ui/journal_ui.h"
#include "view/scene_presentation.h"
#include "view/service_animation.h"

namespace kestrin {

class VornEventSystem;
struct VornJourneySetup;

class VornEventFlow {
public:
    // What a composition provider returns: the composed first-person scene
    // with the interface, and whether the border's head indicators are
    // active in it.
    struct Composition {
        IndexedFrame frame;
        bool headsActive = false;
    };

    // Why the ordinary (non-event) scene is advanced.
    enum class OrdinaryCause : std::uint32_t {
        Refresh = 0,     // redraw without an animation step
        Navigation = 1,  // the party moved or turned
        Clock = 2,       // the presentation clock reached the ordinary deadline
    };

    // The input a manual event that the player started holds back, to be
    // repeated once the event is over.
    struct ManualInput {
        std::optional<InputAction> action;
    };

    // The suspended event: the interpreter's state (its pending
    // presentation holds the request), whether it is an automatic cell
    // event, and its presentation generation.
    struct SuspendedEvent {
        VornEventExecutionState state;
        bool automatic = false;
        std::uint64_t generation = 0;
    };

    // The NPC face sequence of an NPC page.
    struct NpcSequence {
        VornEventPresenter::NpcTiming timing;
        std::uint64_t speechDeadline = 0;  // ns; 0: no speech
        std::uint64_t nextStep = 0;        // ns
        std::uint64_t generation = 0;
        std::uint32_t chosenFrame = 0;
        bool frameChosen = false;
        bool stepDue = false;
        bool stepDrawn = false;
        bool speechPlaying = false;
        bool animate = false;
        bool faceShown = false;
        std::string notice;
        std::uint64_t resumePage = 0;
        // No face step is due, drawn or coming: an input the page took
        // without an answer stopped the face, and nothing starts it again.
        bool stopped() const { return faceShown && !stepDue && !stepDrawn; }
    };

    // A treasure display held on screen for a number of DOS ticks.
    struct TreasureWait {
        std::uint64_t generation = 0;
        std::uint64_t deadline = 0;  // ns; 0 until timed
        std::uint32_t ticks = 0;
        bool monster = false;
        bool timed = false;
        std::uint64_t monsterStep = 0;
        std::uint32_t monsterPhase = 4;
        bool waiting = false;
    };

    // The camera part that the ordinary animation and the input context
    // remember.
    struct CameraMark {
        VornSide side = VornSide::Hollin;
        std::uint16_t map = 0;
        VornDirection facing = VornDirection::North;
        bool operator==(const CameraMark&) const = default;
    };

    struct SceneMark {
        std::optional<VornCamera> camera;
        std::uint64_t disabledObjects = 0;
    };

    // What a save was begun under; the session hands it back while it
    // captures, writes and ends the save.
    struct SaveBoundary {
        const VornEventFlow* flow = nullptr;
        std::uint64_t presentationCounter = 0;
        std::uint64_t inventoryEpoch = 0;
        std::uint64_t journeyInputGeneration = 0;
        std::uint64_t saveGeneration = 0;
        std::optional<VornEncounterFlow::Ticket> journeyTicket;  // a journey was open and its save begun
    };

    // An inventory slot armed for an equipment operation, with the state it
    // was armed under; any change of that state makes it stale.
    struct EquipmentSelection {
        std::uint64_t epoch = 0;
        std::array<std::uint8_t, 6> order{};  // the active party order
        std::uint64_t orderCount = 0;
        std::uint64_t member = 0;  // active-party position
        std::uint8_t rosterIdentity = 0;
        std::uint8_t category = 0;
        std::uint64_t slot = 0;
        VornItem item;
    };

    // A fall through the floor: the old scene scrolls away over the new one.
    struct FallSequence {
        std::array<IndexedFrame, 4> frames;  // old scene, new scene, shown now, held
        std::uint32_t step = 0;              // into the scroll offsets, 0..18
        std::uint32_t wait = 0;              // steps the first picture is held
        std::uint64_t deadline = 0;          // ns
        bool deadlineSet = false;
        std::uint64_t resumeGeneration = 0;  // 0: the fall completes a detached event
    };

    // The party death sequence.
    struct DeathSequence {
        std::uint32_t stage = 0;  // 0 fire .. 7 complete
        std::uint32_t fireHeight = 0;
        std::uint32_t laughFrame = 0;
        std::uint32_t laughLoops = 0;
        std::uint32_t handStep = 0;
        std::uint32_t fadeLevel = 0;
        bool presented = false;
        std::uint64_t deadline = 0;       // ns
        std::uint64_t laughEnd = 0;       // ns
        std::uint64_t laughDuration = 0;  // ns; 0 without digital sound
    };

    // A sparkle or flash on a character portrait, asked by an event or by
    // the flow's own feedback.
    struct PortraitSequence {
        VornPresentationTriple effect;  // kind, slot, value
        std::uint32_t sparkleStep = 0;  // 0..3
        std::uint32_t countdown = 0;    // the journey's movement countdown at the start
        std::uint64_t generation = 0;   // 0: the flow's own feedback
        std::uint64_t deadline = 0;     // ns
        bool eventOwned = false;
        bool shown = false;
        bool largeWindowOpen = false;
        bool standaloneCompletion = false;
        bool active = false;
    };

    // Screens and works that the flows running them define; a session
    // without a journey opens none of them.
    struct TransitionCandidate;
    struct EntranceUi;
    struct InnUi;
    struct CreateUi;
    struct SmithUi;
    struct TrainingUi;
    struct BarrierWork;
    struct CastingUi;
    struct TravelUi;

    // The identity of the last input context: a change raises its generation.
    struct InputContextIdentity {
        VornSide side = VornSide::Hollin;
        std::uint16_t map = 0;
        std::uint32_t mode = 0;
        std::uint64_t subKey = 0;
        bool operator==(const InputContextIdentity&) const = default;
    };

    using CompositionProvider = std::function<Composition(std::uint64_t)>;
    using EncounterCompositionProvider = std::function<Composition(std::uint64_t, VornMonsterAppearance)>;
    using JourneyCompositionProvider = std::function<Composition(VornWorld&, const VornPartyState&,
                                                                 const VornCamera&, std::uint64_t,
                                                                 VornMonsterAppearance)>;
    using FaceDrawer = std::function<void(IndexedFrame&, std::uint8_t, std::uint64_t)>;

    // std::invalid_argument "Journey requires exclusive presentation setup"
    // when a journey is wanted without an encounter composition provider;
    // the journey's, the restore guard's and the borrow's failures pass
    // through.
    VornEventFlow(VornProgramState& program, VornWorld& world, VornEventSystem& events, VornPartyState& party,
                  VornCamera& camera, VornGameFlags& flags, const VornFontFormat& font, CompositionProvider composition,
                  FaceDrawer npcFace, std::function<std::uint64_t()> clock, std::function<std::uint32_t()> npcRandom,
                  const VornItemCatalog* catalog, EncounterCompositionProvider encounterComposition,
                  const VornJourneySetup* journey, JourneyCompositionProvider journeyComposition,
                  const VornDosText* dosTextArgument, std::function<std::uint64_t()> presentationClock);
    // Discards undelivered rewards of a suspended event; writes "Rewards
    // discarded on shutdown: " and the count to the error stream when any.
    ~VornEventFlow();
    VornEventFlow(const VornEventFlow&) = delete;
    VornEventFlow& operator=(const VornEventFlow&) = delete;

    // Ends the suspended event and every transient presentation.
    VornRewardReceipt cleanup(VornRewardDiscard discard);
    // std::logic_error "DOS dialog text provider is missing".
    const VornDosText& dosText() const;

    // Input dispatch.
    IndexedFrame handle(const InputAction& action, std::optional<std::uint64_t> generation,
                        const std::shared_ptr<const IndexedFrame>& shown);
    IndexedFrame handleExplorationAction(const InputAction& action, std::optional<std::uint64_t> generation,
                                         const std::shared_ptr<const IndexedFrame>& shown);
    bool blocksGameplay() const;
    bool acceptsInputFrame(const std::shared_ptr<const IndexedFrame>& shown) const;
    bool handlesEscape() const;
    bool canCancelInteraction() const;
    bool pendingNpc() const;
    std::optional<IndexedFrame> continueManualInput();
    // Disengages an emptied manual input record once no event of the open
    // journey runs.
    void releaseSpentJourneyInput();

    // Frame authority.
    void sealFrame(IndexedFrame& out);
    // std::logic_error "Unmatched concrete frame handoff", "Frame handoff
    // during dispatch", "Stale successful frame handoff".
    void framePresented(const std::shared_ptr<const IndexedFrame>& shown, bool deferInput);
    // std::logic_error "Input handoff during dispatch".
    void completeInputHandoff(const std::shared_ptr<const IndexedFrame>& shown);
    void beginCycle(std::uint64_t cycle);
    // With a journey, a copy that fails for lack of memory fails the
    // journey's handoff under the ticket taken first.
    IndexedFrame frameCopy();
    bool encounterFrameCurrent() const;
    bool journeyInputCurrent(std::optional<std::uint64_t> generation) const;
    // Fails the journey (stop 5) under `ticket` when the owners live; ends
    // all further input.
    void failEncounterHandoff(const VornEncounterFlow::Ticket& ticket);
    void closeGameplay();

    // std::overflow_error "Input context exhausted".
    InputContext inputContext(const std::shared_ptr<const IndexedFrame>& frame);

    // Exploration pass.
    void armExplorationPass();
    bool explorationInputPending() const;
    bool explorationEffectComplete() const;
    bool prepareExplorationPass();
    IndexedFrame completeExplorationInput();

    // Event driving.
    IndexedFrame drive(VornManualEventResult result, bool automatic, bool force, OrdinaryCause cause, bool moved);
    IndexedFrame drive(VornAutomaticEventResult result, bool automatic, bool force, OrdinaryCause cause,
                       bool moved);
    IndexedFrame initial();
    IndexedFrame acceptAutomatic(VornAutomaticEventResult result);
    IndexedFrame acceptManual(VornManualEventResult result);

    // Pending event presentation and the answers.
    VornEventPresenter::Update presentPendingEvent();
    std::optional<std::uint64_t> presentationGeneration() const;
    VornEventPresenter::Update handleEventResponse(const InputAction& action);
    IndexedFrame consumeNpcResponse();
    bool resumePending(std::uint64_t generation, VornPresentationResponse response);
    bool respond(std::uint64_t generation, VornPresentationResponse response);
    void replaceManualInput(const InputAction& action);
    // std::overflow_error "Keyboard clear identity exhausted", "Mouse clear
    // identity exhausted".
    void clearManualInput(std::uint32_t code);
    void clearManualPresentationInput();

    // Timed sequences. std::logic_error "NPC random continuation is absent"
    // (no journey), "NPC animation publication lease is absent" (a journey
    // outside its event work); std::invalid_argument "NPC random frame
    // outside 0..3".
    bool advanceNpcSequence(std::optional<std::uint64_t> time = std::nullopt);
    // The next face frame of a journey's NPC page, drawn under the lent
    // publication.
    std::uint32_t journeyNpcFrame();
    void prepareTreasureWait(std::uint64_t generation, std::uint32_t ticks, bool monster);
    // std::logic_error "Stale monster treasure hold", "Stale Event treasure
    // hold".
    std::optional<IndexedFrame> advanceTreasureWait();
    // A sparkle (kind 0), flash (1), clearing of every flash (2) or pause
    // on a portrait; generation 0 for the flow's own feedback. The same
    // request again changes nothing. std::logic_error "Portrait sequence
    // requires an Encounter-owned presentation" without a journey, "Portrait
    // sequence replaced before completion"; std::invalid_argument "Invalid
    // retained portrait sparkle".
    void preparePortraitSequence(const VornPresentationTriple& effect, std::uint64_t generation);
    // The flow's own portrait feedback: a member's pending sound and
    // sparkle, a fight's flash, or the clearing of the flashes left; a
    // session without a journey has none.
    void prepareStandalonePortrait();
    // The next step of a presented portrait sequence once its deadline has
    // come: the next sparkle frame, or the end, which answers an event's
    // request or lets the journey go on. std::logic_error "Suspended portrait
    // movement countdown changed", "Stale Event portrait completion".
    std::optional<IndexedFrame> advancePortraitSequence();
    // The fight's movement countdown a sequence must not outlive; 0 outside
    // a fight.
    std::uint32_t portraitCountdown() const;

    // At most one timed step since presentation time advanced; nothing when
    // nothing changed.
    std::optional<IndexedFrame> updatePresentation();

    // Presentation clock, deadlines and owner checks.
    std::uint64_t presentationNow();
    std::optional<std::uint64_t> nextPresentationDeadline();
    // std::runtime_error "Stale Flow borrowed owner lifetime"; std::logic_error
    // "preparation owner preimage changed".
    void requireCurrentOwners() const;

    // Ordinary scene.
    bool updateOrdinaryPhase(OrdinaryCause cause, bool moved, std::uint64_t now);
    bool refreshScene(bool force, OrdinaryCause cause, bool moved);
    IndexedFrame refresh(bool invalidateSelection);
    void finishOrdinaryDraw();
    bool drawPendingHeads(IndexedFrame& frame);
    // The portraits, hit-point gems and feedback of a journey's frames
    // (journey_rendering.cpp); a session without a journey draws them
    // through the composer, so nothing is drawn here. std::invalid_argument
    // "Too many party lanes".
    void drawPartyPresentation(IndexedFrame& frame) const;
    // The journey's main-screen notice over `base`: in a fight the combat
    // panel; the terminal notice, else the journey's player notice, as an
    // error scroll; nothing once nobody can act or the fight was left.
    IndexedFrame drawMainScreenNotice(const IndexedFrame& base) const;

    // Journey rendering (journey_rendering.cpp): the next frame of a session
    // with an attached journey, sealed, with its ticket and input generation
    // recorded. std::overflow_error "Journey input generation exhausted";
    // std::runtime_error "Journey presentation recovery failed" (gameplay is
    // closed first); the encounter frame's failures while a fight is
    // attached or after the journey closed. A frame that damaged game data
    // keeps from being made is the last one again, made under the same
    // ticket with the fault told (tellFault), and the journey goes on from
    // there.
    IndexedFrame renderEncounter(bool report, bool sameInput, bool animate);
    // The one place a fault met in play becomes what the player sees: its
    // sentence (faultSentence) becomes the notice over the next frame, which
    // the next key puts away while it does what it does on that screen.
    void tellFault(const std::exception& fault);
    // Takes every notice the player has seen away (arrived, terminal, the
    // journey's step notice outside a fight); notes in `noticesDropped`
    // whether there was one.
    void dropNotices();
    bool noticesDropped = false;
    // The frame shown again with the notices as they stand now (one a key
    // put away is gone, a fault just told is in front): a journey's last
    // picture sealed anew, without composing the scene again (which could
    // meet the same damaged data); else as `refresh`.
    IndexedFrame shownAgain();
    // The player's sentence for a fault of the game folder (gameFolderNotice).
    std::string faultSentence(const std::exception& fault);
    // What a screen says of a failure of one of its steps: its own
    // `designed` text; a fault of the game data is told as well (tellFault).
    std::string failureNotice(const std::exception& failure, const char* designed);
    // An encounter frame's notice in the flow's font: outside a fight in one
    // box at the top of the view; in a fight the part before the first
    // "\n\n" in the lower box and the rest in the roster box on the right.
    // A box that needs a second page writes "Encounter notice overflow: "
    // (or "Roster notice overflow: ") and the text to the error stream and
    // fails with std::runtime_error "Encounter notice did not fit" (or
    // "Combat roster notice did not fit").
    IndexedFrame drawEncounterNotice(const IndexedFrame& base, const std::string& text, bool fight) const;
    // The ordinary animation step while a journey is attached: the clock is
    // read under the journey's guard; a failure fails the journey (stop 4)
    // and counts as a change, or closes gameplay when the journey refuses.
    // std::runtime_error "Stale ordinary animation callback".
    bool advanceEncounterOrdinary(OrdinaryCause cause);
    // The first-person scene under a journey frame: the fall frame while one
    // runs, else the live world through the encounter composition provider.
    Composition composeJourneyScene(bool animate);
    bool configureSound(VornSoundOptions options);
    // Where the party is for the music: 7 the open Inn, 5 the Training
    // screen, 0 to 4 a town service screen by its art kind (none once its
    // keeper said farewell and the visit settles); none otherwise.
    std::optional<std::uint32_t> audioLocation() const;
    void syncDoorTextInput(bool open);
    bool textPromptOpen() const;

    // The party death and the fall through the floor (party_death.cpp,
    // fall_sequence.cpp): two timed sequences that take over the journey
    // screen, each stepping only after its previous frame was presented.
    bool partyDeathRequired() const;
    // Nothing while the sequence runs. std::invalid_argument "Original death
    // providers are absent", "Invalid original death sample duration".
    void beginDeath(const IndexedFrame& scene);
    IndexedFrame drawDeath();
    void deathPresented();
    // True when a new picture is due. std::overflow_error "Presentation
    // clock exhausted".
    bool advanceDeath();
    bool partyDeathComplete() const;
    // std::logic_error "Falling presentation is unavailable".
    void beginFall(const IndexedFrame& oldScene, const IndexedFrame& newScene, std::uint64_t resumeGeneration);
    // std::invalid_argument "Invalid falling views".
    void drawFallImage(FallSequence& s);
    void startFallCry();
    std::optional<IndexedFrame> advanceFall();
    // The presentation update's death step: nothing while a step is not yet
    // due.
    std::optional<IndexedFrame> deathStep();
    // An event's own fall request (kind 24) on the detached world.
    // std::invalid_argument "Event fall presentation requires a detached
    // Journey"; std::logic_error "Event fall lost its source view".
    VornEventPresenter::Update presentEventFall(const VornPresentationRequest& request, std::uint64_t generation);
    // The arena's check that the five drawn species have their pictures,
    // answered at once. std::invalid_argument "Arena sprite provider is
    // absent" without a detached event, the hook or a journey; a species
    // beyond the journey's monster table fails as a checked access.
    VornEventPresenter::Update presentArenaSpriteCheck(const VornPresentationRequest& request);

    // Save boundary: the session asks `canSave`, begins a save, checks the
    // boundary while it captures and writes, commits the play time and ends
    // the save. While a save runs, frame reports and input handoffs fail, the
    // input context accepts nothing and `refresh` returns a copy.
    bool canSave() const;
    // std::logic_error "Save boundary is unavailable"; std::overflow_error
    // "Save generation exhausted".
    SaveBoundary beginSave();
    bool saveCurrent(const SaveBoundary& boundary) const;
    // std::logic_error "Stale play-time save boundary".
    void commitSavedPlayTime(const SaveBoundary& boundary, std::uint32_t seconds);
    // Ends the save `boundary` began; an older or foreign boundary ends
    // nothing.
    void endSave(const SaveBoundary& boundary);
    void endSave();
    // After a journey's first publication, once: stores the play time as
    // the flow's own store. std::logic_error "Initial play-time publication
    // unavailable" without such a journey, a second time or while saving;
    // "preparation owner preimage changed" when the journey's guard went
    // stale (the guard is poisoned).
    void commitInitialPlayTime(std::uint32_t seconds);

    // Presentation failure of a live event, and the host's error path.
    IndexedFrame presentationFailed(const std::exception& e);
    void abandonPresentation();

    // Encounter frames and journey transitions (encounter_frames.cpp,
    // journey_transitions.cpp).
    // The frame of an approach, a fight or a failed journey: composed
    // inside the fight's guarded presentation while the journey is open,
    // rebuilt once when it fails with a valid previous frame and the ticket
    // current (or after the journey accepted failing with stop 5); otherwise
    // the journey fails, gameplay closes and the error propagates. In a fight
    // it records the combat ticket, a new one advancing the input
    // generation: std::overflow_error "Combat input generation exhausted".
    IndexedFrame renderEncounterFrame(bool report, bool sameInput, bool animate, bool keep);
    // Composes the frame into `frame` (inside the fight's preparation);
    // answers whether the border's head indicators are active.
    bool buildEncounterFrame(std::uint32_t attempt, const VornEncounterFlow::Ticket& ticket, bool animate,
                             bool report);
    // The tickets, the generation and the handoff of the frame just built;
    // the sealed frame.
    IndexedFrame recordEncounterFrame(const VornEncounterFlow::Ticket& ticket, bool sameInput, bool keep,
                                      bool headsActive);
    // The combat buttons and the panel of the monsters in contact over
    // `base`, the selected target marked. std::out_of_range for a contact
    // outside its map's actors or a map without them.
    IndexedFrame drawCombatPanel(const IndexedFrame& base) const;
    // One step of journey event work under the journey's publication (lent
    // as `preparation` while it runs); the next frame. A failed step writes
    // "Journey event: " and the error to the error stream, then leaves a
    // retry prompt ("Unable to finish. Press Enter to retry." on a settling
    // service screen, "Unable to display the message. Retrying." for a
    // suspended or completed detached event), or drops the rewards and the
    // detached event and goes on (the ticket current, `failHard` clear), or
    // closes gameplay, failing the journey under `failHard`, and rethrows.
    // std::logic_error "Regional suspension preimage absent", "Stale Journey
    // event continuation", "Stale Event dispatch flags".
    IndexedFrame journeyEventWork(const std::function<void()>& work, bool failHard);
    // Settles what the journey does next before a frame: a pending terrain
    // transition, the retirement of a finished fight, the arrival on the
    // party's cell after it, the cell's event, a monster reward, the
    // attachment of an engaged fight. std::runtime_error "Journey retirement
    // failed", "Journey attachment failed"; std::logic_error "Va Dovezi
    // combat load failed".
    void prepareJourneyTransition();
    // The detached destination of a terrain transition, as journey work.
    // std::logic_error "Terrain destination preparation is unavailable",
    // "Terrain destination admission changed", "Physical terrain fall
    // requested random continuation".
    void prepareTerrainTransition();
    // The detached event's integrity: its guard current and the dispatch
    // flags as they were; a failure poisons the journey's guard too.
    // std::logic_error "preparation owner preimage changed", "Stale Event
    // dispatch flags".
    void checkTransitionCandidate();
    // Va Dovezi from the control panel: the next frame, or empty when it
    // cannot be used now or the journey refuses.
    std::optional<IndexedFrame> vaDovezi();
    // The journey work that starts the arrival cell's detached event.
    void startArrivalEvent();
    // The portrait results of a journey publication into the world's
    // portrait feedback.
    void applyPortraitResults(const VornEventPublication& publication);

    // The attached journey's routing and layers (journey_routing.cpp,
    // journey_layers.cpp): the input past the modal chain by the journey's
    // pending-presentation and monster-reward flags, the Dismiss prompt,
    // Rest, the monster treasure window and the dialog layers of a journey
    // frame.
    // The lengths (ns) of "dreams2.voc" and "laff1.voc" through
    // `sampleDuration`. std::invalid_argument "Original Rest sample duration
    // provider is absent".
    std::array<std::uint64_t, 2> restSampleDurations() const;
    // The Rest question, refusal, dream or completion over `base`; a copy
    // without a rest. The dream keeps its scene in the rest's record.
    IndexedFrame drawRest(const IndexedFrame& base);
    // A finished Super Shelter (cast or item) begins its rest before the next
    // journey frame. std::logic_error "Super Shelter Rest entry failed" when
    // the journey refuses it.
    void beginShelterRest();
    // The monster treasure window over `scene`: built and timed on the first
    // frame of a reward step, rebased on the later ones. A quest item outside
    // "QUEST_ITEM_NAMES" fails with std::out_of_range.
    IndexedFrame drawMonsterTreasure(const IndexedFrame& scene);
    // The layers of a journey frame above the main-screen notice: treasure,
    // Rest, the needs-rest scroll, heads and notice (into `inventoryBase`),
    // then the Smith and Training screens, the Dismiss prompt, a bash's or
    // unlock's presentation and its notice.
    IndexedFrame drawJourneyLayers(const IndexedFrame& scene, IndexedFrame layered, bool headsActive);
    // The treasure line of a delivered reward entry: its recipient and the
    // item's found name, a quest item's from "QUEST_ITEM_NAMES" (checked).
    VornTreasureLine rewardLine(const VornRewardEntry& entry) const;
    // The one-shot notice went: the journey's frame, or the scene redrawn.
    IndexedFrame redrawAfterNotice();
    // The Dismiss prompt's answer: closes it, names the last member who
    // cannot go, or dismisses the chosen member through the journey.
    IndexedFrame respondDismiss(const InputAction& action);
    // Whether the main-screen buttons of `shown` take `action` now.
    bool mainScreenButtonsLive(const InputAction& action, const std::shared_ptr<const IndexedFrame>& shown);
    // The journey's earliest timer (ms, or ns for a dream step) against
    // `candidate`, both as ns.
    std::uint64_t journeyDeadline(std::uint64_t candidate) const;
    // The journey's rows of the input context: its mode past the screens and
    // dialogs, and its action, navigation and rest readiness on the main
    // screen over `base` (the frame's own acceptance).
    struct JourneyReadiness {
        bool actions = false;
        bool navigation = false;
        bool rest = false;
    };
    std::uint32_t journeyContextMode() const;
    JourneyReadiness journeyReadiness(bool base);
    bool monsterTreasureShown = false;  // the treasure window of the current reward step is built

    // Town service screens: the keepers' art and voices, the Training
    // screen's text and drawing, and the text of a failed forced save.
    struct ServiceArtState;
    // Draws the second half's entry animation into `frame`, once per screen.
    void initializeServiceArt(ServiceArtState& state, IndexedFrame& frame);
    // Draws the next keeper picture into `frame` when one is due; true when
    // it drew. std::overflow_error "Presentation clock exhausted".
    bool pulseServiceArt(ServiceArtState& state, IndexedFrame& frame);
    // Plays a voice sample and records its end; `resetFrame` restarts the
    // animation. std::overflow_error "Presentation clock exhausted".
    void startServiceSample(ServiceArtState& state, const std::string& name, bool resetFrame);
    void serviceVoice(ServiceArtState& state, VornServiceVoice voice, bool resetFrame);
    // The next picture waits three DOS ticks from now.
    void serviceInputPolled(ServiceArtState& state);
    bool serviceSampleBusy(ServiceArtState& state);
    // std::logic_error "DOS dialog text provider is missing"; both need an
    // open Training screen.
    std::string trainingText() const;
    IndexedFrame drawTraining(const IndexedFrame& base) const;
    // The text a failed forced save shows: the original full-disk text when
    // the host ran out of space, else its cause's sentence (save_failure.h);
    // the error's message goes to the log.
    static std::string forcedSaveError(const VornDosText& texts, const std::exception& error);
    // The retry scroll's text after the ending's save failed with `error`:
    // its cause's sentence, then "Enter: retry. Escape: give up.".
    static std::string endingSaveError(const std::exception& error);
    // What the open service or Training screen accepts; empty without one.
    std::shared_ptr<const DialogInput> serviceDialogInput() const;
    // The not-enough-gold text, after FM effect 21 through the journey.
    // std::logic_error "DOS dialog text provider is missing".
    std::string serviceNotEnoughGold();
    // What the open Inn screen accepts (above mode 4 the creation screen's);
    // empty without one.
    std::shared_ptr<const DialogInput> innInput() const;

    // Detached regional events: with an open journey a map event runs on a
    // candidate copy of the world, party, camera and flags and reaches the
    // live owners only through the journey's publication, in one step. A
    // failed presentation of such an event is abandoned with a notice where
    // that is safe; a regional wait passes its time on the candidate; a town
    // service an event opened resumes the event once through its owner.
    class PresentationDefect;
    // std::logic_error "Zizezur Event candidate is unavailable"; every logic
    // error also marks the journey's guard failed.
    VornManualEventResult beginDetachedEvent(VornRegionalInteraction interaction, bool automatic);
    // std::logic_error "Zizezur Event continuation is absent", "Detached Event
    // resume has no retained suspension".
    VornManualEventResult resumeDetachedEvent(VornEventExecutionState state, VornPresentationResponse response);
    // The candidate's event system: scripts and texts through the journey's
    // publication, the interpreter's hooks on the candidate.
    VornEventSystem detachedEventResources();
    // std::logic_error "Learned spell name provider unavailable", "Learned
    // spell names changed", "Stale regional event resources".
    void validateRegionalEvents();
    void prepareDetachedResult(const VornManualEventResult& result);
    bool abandonDetachedPresentation(const std::exception& e);
    // std::logic_error "Event sequence prefix has no retained authority".
    void publishEventSequencePrefix(const VornEventExecutionState& state);
    // The regional step of a wait on the candidate; true once complete.
    bool serviceManualStep();
    // std::logic_error "Service Event continuation cannot acquire this
    // settlement owner", "Detached Event continuation preimage changed".
    void claimServiceContinuation(const void* owner);
    // std::logic_error "Service Event settlement owner is absent or stale".
    VornWorld& requireServiceSettlementOwner(const void* owner);
    // Also "Service Event settlement cannot be entered recursively".
    void requireServiceSettlementEntry(const void* owner);
    // std::logic_error "Service Event continuation was already consumed or is
    // not authorized", "Event continuation or resource preimage changed".
    VornManualEventResult resumeOwnedServiceEvent(const void* owner);
    bool serviceDeparted = false;  // the service visit's departure succeeded

    // Smith, Temple, Food Bank and Training screens (smith_screen.cpp,
    // training_screen.cpp; their timed steps in service_update.cpp).
    // `locationDialog` is the location dialog index of the town event being
    // opened: 15 Temple, 16 Tavern, 17 Bank, 18 Guild, any other the Smith.
    std::uint32_t locationDialog = 0;
    // The forwarders the openings install in the journey pass every
    // boundary code on to these; the screens tell their text after a key.
    std::function<void(VornSmithBoundary)> serviceBoundaryObserver;
    std::function<void(VornTrainingBoundary)> trainingBoundaryObserver;
    std::function<void(const std::string&)> screenTextObserver;
    bool trainingUpdating = false;
    // std::overflow_error "Smith input authority exhausted before
    // admission"; a refused or failed opening leaves its notice in the
    // journey's `actionNotice`.
    void prepareSmith();
    // The art step `beginSmith` runs while the visit is pending.
    // std::runtime_error "Service artwork provider is unavailable",
    // "Ironworks artwork frame is invalid".
    void prepareSmithArt(std::uint8_t kind);
    std::string smithText() const;
    IndexedFrame drawSmith(const IndexedFrame& base) const;
    // The entry for every service key; the Temple's and the Tavern's, Bank's
    // and Guild's keys go on to their own handlers.
    IndexedFrame handleSmith(const InputAction& action, std::uint64_t generation,
                             const std::shared_ptr<const IndexedFrame>& shown);
    IndexedFrame handleTemple(const InputAction& action, std::uint64_t generation,
                              const std::shared_ptr<const IndexedFrame>& shown);
    IndexedFrame handleFoodBank(const InputAction& action, std::uint64_t generation,
                                const std::shared_ptr<const IndexedFrame>& shown);
    // std::logic_error "Service has not reached its settlement boundary".
    IndexedFrame settleSmithEvent();
    // std::overflow_error "Training Event input authority exhausted".
    void prepareTraining();
    // std::runtime_error "Training artwork provider unavailable", "Invalid
    // Training art frame".
    void prepareTrainingArt();
    // std::overflow_error "Training admission would consume mandatory input
    // authority".
    std::optional<IndexedFrame> updateTraining();
    IndexedFrame handleTraining(const InputAction& action, std::uint64_t generation,
                                const std::shared_ptr<const IndexedFrame>& shown);
    // std::logic_error "Service has not reached its settlement boundary".
    IndexedFrame settleTrainingEvent();
    // The settlement both screens share, once the visit departed: the map
    // event that opened the service resumed once through the screen that
    // claimed it, under the journey's event work, and driven to its end; the
    // screen, the pending event and the settlement marks then go. A failed
    // step leaves the screen open with a retry prompt; the resumed result is
    // kept, so a retry does not resume twice. std::logic_error "Service
    // Event settlement owner is absent or stale", "Service has not reached
    // its settlement boundary"; std::runtime_error "Ironworks mandatory Event
    // settlement failed" ("Training terminal Event failed") when the
    // resumed event does not complete.
    IndexedFrame settleServiceEvent(bool training);
    bool serviceSettlementPublished = false;  // the resumed event's result was driven
    // The steps of one service key (smith_screen.cpp, training_screen.cpp).
    std::optional<IndexedFrame> admitSmithKey(SmithUi& ui, bool meaningful, std::uint64_t generation,
                                              const std::shared_ptr<const IndexedFrame>& shown);
    IndexedFrame finishSmithKey(SmithUi& ui, bool report);
    IndexedFrame leaveSmith(SmithUi& ui, const char* failure);
    void chooseSmithSlot(SmithUi& ui, std::uint64_t slot);
    void confirmSmithChoice(SmithUi& ui, bool& published);
    void tavernKey(SmithUi& ui, std::uint32_t key, bool member);
    void bankKey(SmithUi& ui, std::uint32_t key, const TextInputAction* typed);
    void guildKey(SmithUi& ui, std::uint32_t key, bool member, bool& published);
    void trainMember(TrainingUi& ui);
    // Presentation update: the step of an open service or Training screen
    // (the Tavern's sign-in leaves through the Inn's own step).
    // std::overflow_error "Smith admission would consume mandatory input
    // authority", "Temple UI revision exhausted before Heal publication".
    std::optional<IndexedFrame> serviceScreenStep();
    // The next deadline of an open service or Training screen: its keeper's
    // next picture, a farewell's end, or now while a step waits; none once
    // the screen settles its event.
    std::optional<std::uint64_t> serviceDeadline(std::uint64_t now);
    std::optional<IndexedFrame> serviceLeavingStep();
    std::optional<IndexedFrame> serviceHealStep();
    std::optional<IndexedFrame> serviceAdmissionStep();
    // Frame authority: a presented frame becomes the one the open visit
    // takes input on.
    void authorizeInputFrame(const std::shared_ptr<const IndexedFrame>& shown);
    // Journey rendering of an open screen: whether the frame on screen stays
    // (the screen's revision unchanged since its last frame), the frame held
    // unchanged when the visit's counters have no room for another, whether
    // the input frame is the one the visit authorised, and the revisions
    // recorded as shown.
    std::optional<IndexedFrame> serviceFrameAdmission(bool& sameInput);
    bool serviceFrameKept() const;
    void recordServiceFrames();

    // The Inn screen and the forced saves (inn_screen.cpp, forced_save.cpp):
    // the scroll that opens the Inn over the Tavern or the map, its roster
    // keys, leaving it, and the saves made without asking when the party
    // leaves the Inn, after a roster change, at a Sign In and at an ending.
    // A session that starts at the Inn opens it with `afterSignIn` false.
    // std::logic_error "Inn entry unavailable"; std::overflow_error
    // "Presentation clock exhausted".
    IndexedFrame openInn(bool afterSignIn);
    // Saves once after the Tavern's Sign In departed, settles the map event
    // and opens the Inn; a failed save shows in the Tavern's status.
    // std::logic_error "Sign In settlement unavailable"; the settlement's
    // failures pass through.
    IndexedFrame finishSignIn();
    // std::runtime_error "Missing original Inn screen provider", "Inn
    // presentation failed".
    IndexedFrame renderInn(bool refresh);
    // The scroll's next step once its deadline passed; empty otherwise.
    std::optional<IndexedFrame> updateInn();
    IndexedFrame handleInn(const InputAction& action);

    // The entrance scene of a kind-25 presentation (entrance_scene.cpp): a
    // timed gatekeeper scene over the detached event's view, drawn step by
    // step as journey event work; input is dropped while it runs. Prepare:
    // starts it for the pending request (nothing when one runs).
    // std::invalid_argument "Original entrance scene providers are absent",
    // "Original caption providers are absent"; std::logic_error "Entrance
    // scene site is absent". Advance: draws the step due now; true when a
    // frame was drawn. std::logic_error "Entrance frame conversion was
    // rejected", "preparation owner preimage changed". Update: the next
    // frame once the last one was presented and its deadline passed.
    void prepareEntrance();
    bool advanceEntrance();
    std::optional<IndexedFrame> updateEntrance();
    // A presented frame of the scene: starts the voice sample it asks for.
    void entranceFramePresented();
    // Runs the session's Inn or ending save hook at a save site; the hook's
    // failure passes through. std::logic_error "Inn Save transaction
    // unavailable", "Ending Save site unavailable", "Inn Save service release
    // unavailable", "Inn Save site unavailable", "Stale Inn Exit capture".
    void forcedJourneySave(bool ending);
    void forcedInnSave();

    // Endings (endings.cpp): a map event's ending, run once its event was
    // published and while the journey still holds the event. `startEnding`
    // records the win (party, settings callback), moves the party where the
    // ending leaves it and recomputes the main map rules; a second call does
    // nothing. `finishEnding` saves the journey once and fixes the score
    // (`endingScore`), or shows the retry scroll when the win setting or the
    // save failed; the acknowledgement of the scroll calls it again.
    // std::logic_error "Ending requires a published terminal Event",
    // "preparation owner preimage changed" (the guard is poisoned first).
    void startEnding(VornEndingRequest request);
    IndexedFrame finishEnding();
    // Character creation at the Inn (create_screen.cpp): a sub-mode of the
    // Inn screen in its modes 5 to 10, whose hooks hand every mode above 4
    // here. Begin: from the Inn's create key. Handle: one input. Update: the
    // fades, the dice and the name cursor; empty when nothing is due.
    // std::runtime_error "Create presentation failed", "Create detail
    // preparation failed", "Create return preparation failed", "Missing
    // original Create screen provider", "Original Create text overflow";
    // std::logic_error "Create roll authority unavailable", "Missing Create
    // portrait", "DOS dialog text provider is missing"; std::overflow_error
    // "Presentation clock exhausted".
    IndexedFrame beginCreate();
    IndexedFrame handleCreate(const InputAction& action);
    std::optional<IndexedFrame> updateCreate();
    IndexedFrame renderCreate(bool animated);
    std::shared_ptr<const DialogInput> createInput() const;
    // Redraws the creation screen's static picture: buttons, panels, the
    // slot's portrait, the details text and the class arrow.
    void refreshCreateDetails();
    // New attributes from the journey's random state.
    void rollCreate();
    // The next character: the free slots, a fresh roll; false when no roster
    // slot is free.
    bool restartCreate();
    // Leaving creation: the forced Inn save, then the closing fade; a failed
    // save keeps its message up until the next input retries.
    void saveCreateReturn();
    // The character dialog (character_dialog.cpp): the sheet of one party
    // member with its popups, the items screen over it, the exchange prompt,
    // the error scroll, the summary overlays and combat's quick-fight options.
    // The dialog is open while `dialogMode` (mirrored in `inventory.view`) is
    // not 0. Drawing fails with std::logic_error "DOS dialog text provider is
    // missing" without UI texts.
    // The party slot behind portrait `slot`: in a fight only participants
    // count; outside one, a slot below the party size.
    std::optional<std::uint64_t> dialogMember(std::uint64_t slot) const;
    // Shows `message` in the dialog's error scroll and tells `errorObserver`.
    void dialogError(const std::string& message);
    // Empty while the dialog is closed.
    std::shared_ptr<const DialogInput> characterDialogInput() const;
    IndexedFrame drawCharacterDialog(const IndexedFrame& base) const;
    IndexedFrame handleCharacterDialog(const InputAction& action);
    // std::logic_error "Journal text provider is missing"; the decoder's
    // failures pass through.
    void openJournal(bool awards);
    std::vector<std::string> journalLines() const;
    // The open summary over `base` (the quick reference and journals over
    // `summaryBase`); a copy of `base` with none. std::logic_error "Info
    // requires gameplay context".
    IndexedFrame drawSummary(const IndexedFrame& base);
    IndexedFrame drawQuickFightOptions(const IndexedFrame& base) const;
    IndexedFrame handleQuickFightOptions(const InputAction& action);
    void setDialogMode(std::uint32_t mode);
    // The sheet of party slot `member` over the open items state, its
    // cursor blinking from now (a portrait, or the Inn's member key).
    void showCharacterSheet(std::uint64_t member);
    // The sheet's cursor blinks while the sheet alone is shown, without a
    // field's popup.
    bool sheetBlinking() const;
    // The presentation update's step of an open character dialog: the
    // sheet's blink once its deadline passed; empty otherwise.
    std::optional<IndexedFrame> characterDialogStep();
    // The same for an open summary: the automap's map name steps every two
    // DOS ticks; a journey's information popup lets the scene animate.
    std::optional<IndexedFrame> summaryStep();
    // Whether the open summary's step times nothing (the journals, the
    // information popup without a journey): it then holds the scene, and no
    // animation deadline is renewed under it.
    bool summaryUntimed() const;

    // The items screen (inventory_screen.cpp): one member's four packs, the
    // selection, transfers and equipment through the journey (or the party
    // rules without one), under an epoch that makes every captured selection
    // stale once the screen moved on.
    IndexedFrame handleInventory(const InputAction& action);
    // std::runtime_error "Stale equipment reporting".
    void handleEquipment(VornEquipmentOperation operation);
    // std::runtime_error "Stale transfer reporting".
    void transferInventory(std::uint64_t target);
    void closeInventory() noexcept;
    void drawInventory();
    // std::runtime_error "Journey inventory integrity failure".
    void recoverInventory();
    IndexedFrame refuseInventorySave();
    void syncCombatInventory();
    void armEquipmentSelection();
    bool validEquipmentSelection(const EquipmentSelection& selection) const;
    bool validInventorySource(bool withSlot) const;
    void invalidateInventorySelection();
    void advanceInventoryEpoch(bool keepInputContext) noexcept;
    // The item options (item_options.cpp): 0 equip, 1 remove, 2 use,
    // 3 discard on the selected item; refusals show in the error scroll, a
    // discard opens the confirmation, a use goes to the journey and may
    // leave the dialog asking for its choice (mode 2), which
    // `answerItemUseChoice` answers. std::runtime_error "Invalid item
    // projectile preflight", "preparation owner preimage changed", "Combat
    // item handoff failed".
    void performItemOption(std::uint32_t option);
    IndexedFrame answerItemUseChoice(std::uint32_t key);
    void refuseItemOption(const std::string& text);
    void preflightItemProjectile(VornLearnedSpell spell, std::uint8_t itemId);

    VornItem selectedItem;  // the selected slot's item when it was selected
    bool sheetOpen = false;       // opened as the character sheet
    bool itemsOpen = false;       // the items screen over the sheet
    bool combatItemUse = false;   // opened in a fight to use an item
    bool exchangeOpen = false;
    std::uint32_t sheetCursor = 0;  // 0..20; 20 highlights no field
    bool sheetBlink = false;
    std::uint64_t sheetBlinkDeadline = 0;  // ms
    std::optional<VornDialogPopup> sheetPopup;
    std::optional<std::string> errorText;
    std::optional<std::uint32_t> pendingOption;  // 0 equip, 1 remove, 2 use, 3 discard
    bool confirmOpen = false;
    std::string confirmText;
    std::uint64_t inventoryHold = 0;  // work 0 while the screen is open
    std::uint64_t equipmentHold = 0;  // work 1 while a selection is armed
    std::optional<std::uint64_t> itemUse;  // the journey's item use begun here
    VornTransferResult transferReport;
    std::optional<VornEquipmentReport> equipmentReport;
    std::string inventoryNotice;
    std::optional<std::uint64_t> quickFightMember;  // party slot
    std::uint64_t quickFightPosition = 0;           // among the fight's participants
    std::function<void(const std::string&)> errorObserver;
    // Casting outside combat and the travel dialog (casting_dialog.cpp,
    // travel_dialog.cpp). The casting dialog opens when the journey begins a
    // cast and collects the caster, the spell and the answers the cast asks
    // for; the travel dialog asks a travel spell's value and issues the cast
    // again with it held in `travelChoice`. Refusals are shown as error
    // scrolls. std::runtime_error "Invalid spell projectile preflight",
    // "Travel dialog layout overflow", "Town Portal input layout overflow";
    // std::logic_error "Awaken publication failed", "Travel map name provider
    // missing". In a fight the same drawing and input description serve the
    // fight's cast screens, whose every input `handleCombatCasting` hands to
    // the journey (std::runtime_error "Missing learned names provider",
    // "Invalid spell preflight").
    bool openCastingDialog();
    void initializeCaster();
    IndexedFrame handleCasting(const InputAction& action, std::uint64_t generation);
    IndexedFrame handleCombatCasting(const InputAction& action, std::uint64_t generation);
    // Whether the dispatch hands `action` to the fight's cast screens.
    bool combatCastingTakes(const InputAction& action) const;
    IndexedFrame drawCasting(const IndexedFrame& base) const;
    std::shared_ptr<const DialogInput> castingDialogInput() const;
    bool beginTravelDialog(VornLearnedSpell spell, std::uint8_t casterIdentity, bool fromItem);
    IndexedFrame handleTravelDialog(const InputAction& action, std::uint64_t generation);
    IndexedFrame drawTravelDialog(const IndexedFrame& base) const;
    std::shared_ptr<const DialogInput> travelDialogInput() const;
    std::optional<std::uint32_t> travelChoice;  // the value the re-issued cast takes

    // The spell items dialog (spell_items_dialog.cpp): which item of one
    // member a spell on an item takes (enchant, recharge, item to gold). The
    // answer goes to the journey, or in a fight to the fight's cast screen;
    // `syncSpellItems` (on every encounter picture) turns the result into
    // closing or a failure text. Opening past the party is std::out_of_range;
    // drawing fails with std::logic_error "DOS dialog text provider is
    // missing" without UI texts.
    void openSpellItems(std::uint8_t spell, std::uint64_t member);
    std::shared_ptr<const DialogInput> spellItemsInput() const;
    IndexedFrame drawSpellItems(const IndexedFrame& base) const;
    IndexedFrame handleSpellItems(const InputAction& action, std::uint64_t generation);
    void syncSpellItems();
    const VornItem& spellItemsRow(std::uint64_t row) const;
    // An item row (or none: cancel) handed over; awaits the result.
    IndexedFrame spellItemsAnswer(std::optional<std::uint64_t> row, std::uint64_t generation);
    // The casting screens take over once the item was answered.
    void spellItemsToCasting();
    IndexedFrame spellItemsToFight(const InputAction& action, std::uint64_t generation);

    bool spellItemsOpen = false;
    std::uint8_t spellItemsSpell = 0;
    VornInventorySelection spellItemsSelection;
    bool itemPromptOpen = false;
    bool awaitingResult = false;      // an answer was handed over
    std::uint32_t itemPromptKind = 0;  // the prompt's action: 0, 4, 5 or 6
    std::string spellItemsMessage;    // the failure scroll; empty when none

    // Bashing and unlocking barriers (actions/barrier_flow.cpp): a journey
    // event over the private BarrierWork in `barrier`. Begin: false when no
    // attempt starts (nothing changed but, for a walking bash onto refused
    // terrain, `actionNotice`). Handle: the member choice's input; returns
    // the next frame. Service: advances the attempt; its answer is not used.
    // std::logic_error "Stale barrier continuation", "Stale or ineligible
    // unlock selection"; std::overflow_error "Barrier animation clock
    // exhausted"; std::runtime_error "Invalid barrier candidate frame".
    bool beginBarrier(bool bash);
    IndexedFrame handleBarrier(const InputAction& action);
    bool serviceBarrier();
    // The presentation update's barrier step: the animation while the hits
    // or the trap injury show, and the end of a shown bash at its deadline.
    // Nothing when no barrier work is due.
    std::optional<IndexedFrame> barrierStep();
    // A frame was handed off while a barrier work exists.
    void barrierFramePresented();
    bool modalPresentation = false;  // the presenter's presentation is on screen
    std::string barrierNotice;       // drawn as an error scroll while not empty
    // Renders a frame of the barrier work's copies (a check that they draw);
    // empty: no check.
    std::function<IndexedFrame(VornWorld&, const VornPartyState&, const VornCamera&)> candidateFrameRenderer;

    // Host hooks, installed by the session after construction; empty means
    // absent. The screens that call the first group arrive with their flows.
    std::function<IndexedFrame(const VornPartyState&)> innScreen;
    std::function<IndexedFrame()> createScreen;
    std::function<void()> innSaveTransaction;  // empty: "Inn Save transaction unavailable"
    // The ending's forced save, given the flow's snapshot cache: empty at the
    // first attempt, kept for a retry so that it saves the same moment.
    std::function<void(std::optional<VornSaveSnapshot>&)> endingSaveTransaction;
    // Records a won ending in the settings; false (or a throw) when it could
    // not. The session fills it only while empty.
    std::function<bool(VornEndingRequest)> winSettingCallback;
    std::function<bool(int&)> endingStepObserver;
    std::function<void()> journeyAttachmentHook;  // no installer sets it
    std::function<void(IndexedFrame&)> drawSmithArt;
    std::function<void(IndexedFrame&)> drawTrainingArt;
    std::function<void(IndexedFrame&)> drawTempleArt;
    std::function<void(IndexedFrame&)> drawTavernArt;
    std::function<void(IndexedFrame&)> drawBankArt;
    std::function<void(IndexedFrame&)> drawGuildArt;
    std::function<std::vector<std::uint8_t>()> spellDescriptions;
    std::function<std::vector<std::uint8_t>(bool)> journalResource;  // false awards, true quest notes
    std::function<std::string(std::uint32_t)> tavernFoodOffer;
    std::function<std::string(std::uint64_t)> tavernString;
    std::function<void(IndexedFrame&)> drawCombatButtons;
    std::function<void(IndexedFrame&, const char*, std::uint32_t, int, int)> drawDialogSprite;
    std::function<void(IndexedFrame&, const char*, std::uint32_t, int, int, int)> drawEntranceSprite;
    std::function<void(std::uint8_t)> validateMonster;
    std::function<std::string(VornMapIdentity)> mapName;
    const VornDosText* dosTexts = nullptr;
    std::function<IndexedFrame()> restDreamImage;
    std::function<std::uint64_t(const std::string&, VornSceneArchive)> sampleDuration;
    std::function<std::string(std::uint32_t, bool)> entranceCaption;
    std::function<void(IndexedFrame&, const std::string&)> drawFallCaption;
    std::function<bool(std::uint32_t)> manualClearVeto;
    std::function<void(std::uint32_t, const ManualInput&)> manualClearObserver;
    std::function<void(const InputAction&)> manualReplaceObserver;
    std::function<std::optional<IndexedFrame>(const InputAction&)> controlPanelHook;
    std::function<void()> encounterRenderObserver;
    std::function<void()> journeyWorkHook;
    std::function<void()> discardSpriteCache;
    std::function<void(const VornManualEventResult&)> manualEventObserver;
    std::function<void(const VornAutomaticEventResult&)> automaticEventObserver;
    std::function<void(const std::string&)> textWarning;
    // The player's sentence for a fault of the game folder (its cause is the
    // hook's to log); empty: the sentence names the file's own folder and the
    // cause goes to the error stream.
    std::function<std::string(const std::exception&)> gameFolderNotice;
    // The damaged pictures the draws left out since it was last asked, told
    // as each frame is sealed; empty: none are told.
    std::function<std::vector<VornGameFolderError>()> leftOutPictures;
    bool journeyTextWarnings = true;
    std::function<void(const VornTransferResult&)> transferObserver;
    std::function<void(const VornEquipmentReport&)> equipmentObserver;
    std::function<void(VornMovementResult)> movementObserver;

    std::unique_ptr<InnUi> innUi;  // the open Inn or creation screen
    bool forcedSaveActive = false;
    bool signInSettling = false;
    bool innClosing = false;
    bool endingPending = false;
    std::optional<VornSaveSnapshot> forcedSnapshot;
    bool endingFinishing = false;  // `finishEnding` runs: the ending's save site
    IndexedFrame endingFrame;      // what the retry scroll is drawn over
    std::uint32_t endingKind = 0;  // the pending request (`VornEndingRequest`)
    bool endingRetry = false;      // the win setting failed: say so before saving
    std::string endingMessage;     // the retry text after a failed ending save
    bool endingSaveGivenUp = false;  // Escape on the failed save's scroll: the ending goes on unsaved
    bool endingStarted = false;
    std::optional<std::uint32_t> endingScore;  // set once the ending save succeeded: the session ends
    std::optional<std::uint32_t> earlyScore;   // the score fixed at the first failed ending save
    std::unique_ptr<EntranceUi> entrance;
    std::unique_ptr<TrainingUi> trainingUi;
    std::optional<VornManualEventResult> trainingResult;  // the result the Training screen settles
    std::optional<std::uint64_t> trainingFrameCount;
    bool trainingSettling = false;
    std::unique_ptr<SmithUi> smithUi;
    std::optional<VornManualEventResult> smithResult;  // the result the service screen settles
    std::optional<std::uint64_t> smithFrameCount;
    bool smithSettling = false;
    bool explorationPassArmed = false;
    std::optional<ManualInput> manualInput;
    bool manualInputContinuing = false;
    std::uint64_t keyboardClearIdentity = 0;
    std::uint64_t mouseClearIdentity = 0;
    std::uint32_t eventInputWatermark = 0;
    std::unique_ptr<TransitionCandidate> transition;
    std::optional<VornEventContinuation> serviceContinuation;
    const void* serviceSettlementOwner = nullptr;  // never dereferenced
    std::uint8_t terminalNoticePending = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> manualPresentationInput;  // generation, page
    const VornEventPublication* preparation = nullptr;
    TreasureWait treasureWait;
    std::uint32_t serviceEventSource = 0;  // the screen a manual event opened
    bool journeyEventStarted = false;
    std::unique_ptr<BarrierWork> barrier;
    PortraitSequence portraitSequence;
    bool portraitSequenceActive = false;
    std::optional<FallSequence> fall;
    std::optional<NpcSequence> npcTiming;
    std::optional<std::string> npcText;
    std::function<std::uint32_t()> npcRandom;
    std::optional<std::pair<InputAction, std::uint64_t>> npcResponse;
    std::optional<std::uint64_t> notEnoughBuzz;  // the generation the buzz was played for
    std::uint64_t saveGeneration = 0;
    std::optional<SaveBoundary> activeSave;
    bool dispatching = false;
    bool closed = false;
    bool saving = false;
    bool lastPictureOnly = false;  // the next journey frame is the last picture again
    bool journeyHandoffPending = false;
    bool inputHandoffPending = false;
    bool detachedPresentationPending = false;
    std::shared_ptr<const IndexedFrame> inputFrame;
    std::shared_ptr<const IndexedFrame> presentedFrame;
    std::unique_ptr<VornEncounterFlow> encounter;  // set exactly when the session plays a journey
    EncounterCompositionProvider encounterComposition;
    std::optional<VornEncounterFlow::Ticket> frameTicket;
    std::optional<std::uint64_t> lastCycle;
    std::uint64_t journeyInputGeneration = 0;
    std::optional<InputContextIdentity> inputContextIdentity;
    std::uint64_t inputContextGeneration = 0;
    std::optional<VornCombat::Ticket> combatTicket;
    DeathSequence death;
    std::optional<std::pair<IndexedFrame, IndexedFrame>> deathFrames;  // the scene at death, the final picture
    std::uint64_t lastWorldRevision = 0;
    const VornFontFormat* font = nullptr;
    const VornItemCatalog* catalog = nullptr;
    std::uint32_t dialogMode = 0;
    VornInventorySelection inventory;
    std::uint32_t summaryKind = 0;
    bool summaryOpen = false;
    bool quickFightOptionsOpen = false;
    std::uint64_t mapNameCounter = 0;  // the map name overlay
    std::uint64_t mapNameDeadline = 0;  // ms
    std::string mapNameText;
    IndexedFrame summaryBase;
    VornJournalUi journal;
    std::vector<std::string> journalStrings;  // the decoded journal text resource
    IndexedFrame inventoryBase;  // the frame under the character dialog, shown again when it closes
    std::optional<EquipmentSelection> equipmentSelection;  // armed by the inventory; blocks saving
    std::uint64_t inventoryEpoch = 0;
    std::unique_ptr<CastingUi> casting;
    std::unique_ptr<TravelUi> travel;
    std::uint64_t presentationCounter = 0;
    VornProgramState& program;
    VornWorld& world;
    std::unique_ptr<VornWorld::GameplayBorrow> gameplayBorrow;
    VornEventSystem& events;
    VornPartyState& party;
    VornCamera& camera;
    VornGameFlags& flags;
    VornNavigationFlow navigation;
    std::function<std::uint64_t()> clock;
    std::function<std::uint64_t()> presentationClock;
    bool ordinaryPhaseDue = false;
    VornEventPresenter presenter;
    std::uint64_t ordinaryTick = 0;
    std::uint64_t ordinaryDeadline = 0;
    CameraMark ordinaryCamera;
    bool headsShown = false;
    CompositionProvider composition;
    std::optional<SuspendedEvent> suspended;
    std::vector<VornEventDispatchRecord> retainedDispatchRecords;
    std::optional<VornEventContinuation> journeyEventState;
    IndexedFrame frame;
    std::string terminalNotice;
    // A notice that arrived by itself (the sound device's, the CD speech's)
    // outside an NPC page: every frame sealed while it lasts shows it in
    // front of whatever screen is open, until the player's next input.
    std::string arrivedNotice;
    std::string notice;
    bool dismissPrompt = false;
    std::string dismissText;
    SceneMark lastSceneCamera;
    JourneyCompositionProvider journeyComposition;
    VornGameplayBorrowOwner owner;

private:
    template <typename Result>
    IndexedFrame driveResult(Result result, bool automatic, bool force, OrdinaryCause cause, bool moved);
    // Runs a step with `dispatching` set, restoring the remembered value on
    // every way out.
    template <typename Step>
    auto underDispatch(Step&& step) -> decltype(step()) {
        struct Restore {
            bool& flag;
            bool value;
            ~Restore() { flag = value; }
        } restore{dispatching, dispatching};
        dispatching = true;
        return step();
    }
    // The casting dialog's parts (casting_dialog.cpp, travel_dialog.cpp).
    std::string castingRefusal(const std::string& code) const;
    std::string castingRefusalFor(const std::string& code, const VornCharacter& caster) const;
    void castSelectedSpell();
    void castingProjectilePreflight(VornLearnedSpell spell);
    // The fight's cast state drawn over `base` (unchanged without one).
    IndexedFrame drawCombatCasting(const IndexedFrame& base) const;
    std::shared_ptr<const DialogInput> combatCastingInput() const;
    VornLearnedSpellNames combatCastingNames();
    void combatCastingPreflight(const VornCombatCastView& view);
    IndexedFrame confirmTravel(std::uint32_t value, std::uint64_t generation);
    IndexedFrame routeExploration(const InputAction& action);
    // The dispatch's rows of the character dialog (character_dialog.cpp):
    // an input while a summary overlay is open, opening an overlay, and
    // opening the dialog from a portrait or a fight's use-item command
    // (empty when it may not open now).
    IndexedFrame respondSummary(const InputAction& action);
    IndexedFrame openSummary(const InputAction& action);
    std::optional<IndexedFrame> openCharacterDialog(const InputAction& action);

    // An action past the modal chain with a journey owner (journey_routing.cpp):
    // Rest, the monster treasure presenter, the notice for a command the
    // journey does not take, the journey's own input (the encounter step),
    // an interaction that begins a detached regional event, an answer to the
    // running one, or dropped.
    IndexedFrame routeJourney(const InputAction& action);
    // The action as an answer to the suspended journey event, inside the
    // journey's event work; dropped without one.
    IndexedFrame answerJourneyEvent(const InputAction& action);
    // The interaction key in regional play: a barrier in front of the party,
    // else the manual event there, run detached as journey event work.
    // Dropped while the journey is busy and not in contact.
    IndexedFrame beginJourneyInteraction(const InteractionAction& interaction);
    // Hands the action to the journey; a step taken animates the scene.
    // std::runtime_error "Stale combat input operation", "Stale encounter
    // input" (gameplay is closed first).
    IndexedFrame encounterStep(const InputAction& action);
    bool presentable() const;
    bool ownersAlive() const;
    // A journey is attached and neither closed nor failed.
    bool journeyOpen() const;
    // What the journey shows of the approaching or fighting monsters, for
    // the composition providers.
    VornMonsterAppearance journeyAppearance() const;
    // The journey frame builder, run inside the journey's frame preparation.
    IndexedFrame buildJourneyFrame(std::uint32_t attempt, const VornEncounterFlow::Ticket& ticket, bool animate,
                                   bool report);
    const VornPresentationRequest* pendingRequest() const;
    // An NPC page is the pending presentation, or an NPC offer stays shown.
    bool npcPageShown() const;
    // None of dispatching, closed, saving or a journey handoff pending.
    bool flowFree() const;
    // The presenter waits for a typed word or number (kinds 22 and 26).
    bool wordPromptShown() const;
    // Before a composition of `target`: whether a text prompt is open, in the
    // world's flag and in its presentation, where it hides Direction Sense.
    void markTextPrompt(VornWorld& target) const;
    // The frame of a timed step that keeps the input generation: the scene
    // recomposed under the presenter's windows.
    IndexedFrame animationFrame();
    std::optional<IndexedFrame> cdNoticeStep();
    std::optional<IndexedFrame> deferredNpcStep();
    // The detached event's steps of the update, each as journey event work:
    // a presentation that failed at run time shown again, an event that
    // paused by itself continued, a recorded completion driven once the
    // journey's shots have flown. Nothing when none is due.
    std::optional<IndexedFrame> detachedEventStep();
    void redoDetachedPresentation();
    std::optional<IndexedFrame> ordinaryTimerStep();
    // The ordinary timed step with a journey: the journey idles and the
    // scene animates. std::runtime_error "Stale automatic combat operation",
    // "Stale encounter idle" (gameplay is closed first).
    std::optional<IndexedFrame> journeyTimerStep();
    // The NPC face's next step while a journey event waits on its page, as
    // journey event work; nothing while no step is due.
    std::optional<IndexedFrame> journeyNpcStep();
    std::uint64_t activeMembers() const;

    // Detached regional events (detached_events.cpp, detached_results.cpp,
    // detached_wait.cpp, detached_scene.cpp).
    IndexedFrame presentationFailedLive(const std::exception& e);
    // (checkTransitionCandidate is declared with the journey transitions.)
    void poisonJourneyGuard() const;
    // A guard over the candidate's owners, inheriting `previous`'s resources.
    std::unique_ptr<VornRestoreGuard> candidateOwnersGuard(const VornRestoreGuard* previous) const;
    void renewCandidateGuard();
    std::unique_ptr<VornRestoreGuard::EventProviders> candidateEventProviders();
    void setJourneyNotice(const std::string& text);
    // A failure known as a value (an event's error, a refused destination):
    // the game data's `fault` it carries is told (tellFault, `cause` for the
    // log), else `designed` is the journey's notice.
    void tellJourneyFailure(const std::optional<VornGameFolderFault>& fault, const std::string& cause,
                            const std::string& designed);

    void publishDispatchFlags(bool withContact);
    void prepareDetachedSuspension(const VornEventExecutionSuspended& suspension);
    void prepareDetachedCompletion(const VornManualEventCompleted& completed);
    void publishDetachedCompletion(VornRestoreGuard& local, const VornActorView& arrival,
                                   const VornEncounterFlow::Ticket& ticket, bool memberMarks);
    // The wait of a completed detached event: false while it is not finished
    // or when it dropped the candidate.
    bool detachedWait(bool& memberMarks);
    // The wait's bounded draw; `candidateProbe` also checks the candidate's
    // guard at every draw. FM effects wait for publication while a fall is
    // pending.
    VornConsequenceDraw detachedDraw(VornCombatRandom& random, bool candidateProbe);
    Composition composeDetachedStep();
    Composition composeDetachedEvent(bool animate);
};

}  // namespace kestrin
