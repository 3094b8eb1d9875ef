// The service screens' play session.
#include "support/flow/service_play.h"

#include "events/event_texts.h"

#include <stdexcept>
#include <variant>

#include "events/event_publication.h"
#include "flow/event_flow_screens.h"
#include "input/presentation_clock.h"
#include "rules/regional_events.h"
#include "support/flow/play_session.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"

namespace kestrin::test {

// Kinds 0 to 5 give colours 40 to 45. The art painter adds 0 to 2 on top, so neighbouring kinds
// share palette values, and only pixel 0 is sure to hold exactly this colour.
std::uint8_t serviceArtColour(std::uint32_t kind) { return static_cast<std::uint8_t>(40 + kind); }

// The text is built once, on the first call, and lives until the program ends, so a flow may keep
// its address in `dosTexts`.
const VornDosText& serviceDosText() {
    static const VornDosText text = [] {
        fixtures::EnglishDosModuleWriter writer = dialogModuleWriter();
        writer.setText("IN_NO_CONDITION", "%s is out");
        writer.setText("IDENTIFY_ITEM_MSG", "Id %s: %s");
        writer.setText("NO_NEED_OF_THIS", "No need %s");
        writer.setText("SPELL_INFO", "Info %s: %s");
        writer.setText("SPELL_PURCHASE", "Buy %s %s %u");
        writer.setText("TAVERN_GOOD_STUFF", "Good");
        writer.setText("TAVERN_HAVE_A_DRINK", "Drink first");
        writer.setText("TAVERN_YOURE_DRUNK", "Drunk");
        writer.setText("TAVERN_RUMOR_FORMAT", "Says %s");
        writer.setText("FOOD_PACKS_FULL", "Packs full");
        writer.setText("NO_X_IN_THE_Y", "None %s in %s");
        writer.setText("WHERE_NAMES", "bank", 1);
        writer.setText("SAVE_AS_SPACE", "Disk full");
        return VornDosText(writer.build());
    }();
    return text;
}

namespace {

// The service behind a location dialog, as a door's town event names it.
std::uint8_t servicePlayService(std::uint32_t dialog) {
    switch (dialog) {
    case 1: return 5;
    case 15: return 4;
    case 16: return 3;
    case 17: return 0;
    case 18: return 2;
    default: return 1;
    }
}

// Fills the whole frame with a repeating run of three colours; kind 3 paints 43, 44, 45, 43 and so
// on. The kind is captured by value, so the painter depends on nothing outside itself.
std::function<void(IndexedFrame&)> servicePlayArt(std::uint32_t kind) {
    return [kind](IndexedFrame& frame) {
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            frame.pixels[i] = static_cast<std::uint8_t>(serviceArtColour(kind) + (i % 3));
        }
    };
}

}  // namespace

// The catalogue and the texts are handed over by address, so both are statics that outlast every
// flow set up here.
void installServiceScreens(VornEventFlow& flow) {
    static const VornItemCatalog kCatalog;
    flow.catalog = &kCatalog;
    flow.dosTexts = &serviceDosText();
    flow.drawDialogSprite = [](IndexedFrame& frame, const char* file, std::uint32_t index, int x, int y) {
        paintDialogBlock(frame, file, index, x, y);
    };
    flow.drawBankArt = servicePlayArt(0);
    flow.drawSmithArt = servicePlayArt(1);
    flow.drawGuildArt = servicePlayArt(2);
    flow.drawTavernArt = servicePlayArt(3);
    flow.drawTempleArt = servicePlayArt(4);
    flow.drawTrainingArt = servicePlayArt(5);
    flow.tavernString = [](std::uint64_t number) { return "tavern " + std::to_string(number); };
}

// `setup` is made from `owners.files`, so `owners` has to stay declared before it. The callbacks
// below capture `this`, so the play must stay at its address for as long as the flow exists.
ServicePlay::ServicePlay(const VornCamera& at)
    : owners(fixtures::JourneyStart::NewGame, fixtures::ServiceTownRegion::region()), setup(owners.files.setup()) {
    // One shared copy of the region serves both the travel events and the event system, so the two
    // read the same records, and the callbacks keep that copy alive themselves.
    const auto files = std::make_shared<const fixtures::SyntheticRegion>(owners.files.region);
    setup.travelEvents = [files](VornMapIdentity identity) { return files->events(identity); };
    setup.monsterCatalogue = owners.files.statistics;
    events = std::make_unique<VornEventSystem>(
        [files](VornMapIdentity identity) { return VornEventScript(files->events(identity)); },
        fixtures::journeyEventText);
    flow = std::make_unique<VornEventFlow>(
        owners.program, *owners.world, *events, owners.party, owners.camera, owners.flags, dialogFont(),
        [this](std::uint64_t tick) {
            return VornEventFlow::Composition{paintFlowScene(owners.camera, tick), false};
        },
        [](IndexedFrame&, std::uint8_t, std::uint64_t) {},
        std::function<std::uint64_t()>([this] { return owners.milliseconds; }),
        std::function<std::uint32_t()>([] { return std::uint32_t{0}; }), nullptr,
        [this](std::uint64_t tick, VornMonsterAppearance) {
            return VornEventFlow::Composition{paintFlowScene(owners.camera, tick), false};
        },
        &setup,
        [](VornWorld&, const VornPartyState&, const VornCamera& camera, std::uint64_t tick, VornMonsterAppearance) {
            // This provider paints the camera it is handed; the two above paint the party's
            // current one.
            return VornEventFlow::Composition{paintFlowScene(camera, tick), false};
        },
        nullptr, [this] { return PresentationClock::fromMilliseconds(owners.milliseconds); });
    installServiceScreens(*flow);
    flow->serviceBoundaryObserver = [this](VornSmithBoundary code) { smithCodes.push_back(code); };
    flow->trainingBoundaryObserver = [this](VornTrainingBoundary code) { trainingCodes.push_back(code); };
    flow->screenTextObserver = [this](const std::string& text) { screenTexts.push_back(text); };
    flow->manualEventObserver = [this](const VornManualEventResult& result) {
        // Results of other kinds pass without being counted.
        if (std::holds_alternative<VornManualEventCompleted>(result)) ++completions;
    };

    VornEncounterFlow& encounter = journey();
    encounter.soundSink = [this](const VornJourneySoundRequest& request) {
        owners.sounds.push_back(request);
        // Every request goes to `owners.sounds`; digital ones also leave their name here, so tests
        // can compare sample order alone.
        if (request.operation == VornJourneySoundOperation::Digital) samples.push_back(request.name);
    };
    // The balances are written straight into the party, so this comes before `retainJourney`, the
    // same order `ServiceTown` uses.
    owners.party.serviceEconomy->bank.gold = fixtures::ServiceTownRegion::kBankGold;
    owners.party.serviceEconomy->bank.gems = fixtures::ServiceTownRegion::kBankGems;
    encounter.retainJourney();
    // The controller is passed explicitly because this journey's one belongs to `flow`; the
    // shorter overload would dereference `owners.flow`, which is not set up here.
    if (!(at == owners.camera)) fixtures::moveJourney(owners, encounter, at);
    encounter.publishPhase(VornEncounterFlow::kIdlePhase);
    // Showing a frame here gives `seal` its first value, which `press` hands to the screen
    // handlers.
    show(flow->renderEncounter(false, false, false));
    openEvent();
}

ServicePlay::~ServicePlay() = default;

void ServicePlay::openEvent() { journey().beginJourneyEvent(true); }

namespace {

// Looks for the door in the town the party is in and throws when that town lacks the service, such
// as a Bank in the Umbrane town. A party already on the door is left untouched.
void servicePlayStepToDoor(ServicePlay& play, std::uint32_t dialog) {
    const std::optional<VornCamera> door =
        fixtures::ServiceTownRegion::door(play.owners.camera.map, servicePlayService(dialog));
    if (!door) throw std::runtime_error("the town has no door for this service");
    if (*door == play.owners.camera) return;
    play.owners.camera = *door;
    // The camera was changed by hand, so the journey is retained and its guard rebased, as
    // `moveJourney` does after a move.
    play.journey().retainJourney();
    play.journey().rebaseGuard();
}

// The interaction is looked up at the flow's camera, so the party must have been put on the door
// first.
void servicePlayRunDoor(VornEventFlow& flow) {
    const VornRegionalInteraction interaction = vornRegionalInteraction(*flow.encounter->currentEvents, flow.camera);
    flow.drive(flow.beginDetachedEvent(interaction, false), false, false, VornEventFlow::OrdinaryCause::Refresh,
               false);
}

// The controller dispatching, as it is while it runs journey work.
struct ServicePlayDispatch {
    explicit ServicePlayDispatch(VornEventFlow& owner) : flow(owner) { flow.dispatching = true; }
    // Runs on exceptions too, so the flow is never left dispatching or pointing at a publication
    // that has gone.
    ~ServicePlayDispatch() {
        flow.preparation = nullptr;
        flow.dispatching = false;
    }
    VornEventFlow& flow;
};

}  // namespace

void ServicePlay::holdTownEvent(std::uint32_t dialog) {
    servicePlayStepToDoor(*this, dialog);
    VornEncounterFlow& encounter = journey();
    // Declared outside the block below, so the publication outlives the dispatch guard, which
    // clears the flow's pointer to it.
    VornEventPublication publication([&encounter](unsigned effect) { encounter.fmEffect(effect); },
                                     [&encounter](unsigned voice) { encounter.eventVoice(voice); },
                                     *encounter.guard, *encounter.currentEvents, [&encounter] {
                                         if (encounter.failed) {
                                             throw std::logic_error("Stale Journey event continuation");
                                         }
                                     });
    {
        const ServicePlayDispatch dispatch(*flow);
        flow->preparation = &publication;
        servicePlayRunDoor(*flow);
    }
    // Both are required: an event that ran to its end, or that stopped for something other than a
    // service, fails here instead of in a later step.
    if (!flow->suspended || !flow->serviceContinuation) {
        throw std::runtime_error("the town event did not wait for its service");
    }
}

// Unlike `holdTownEvent`, this lends no publication and leaves that to `journeyEventWork`. The
// frame is shown once the dispatch guard has ended.
void ServicePlay::enterDoor(std::uint32_t dialog) {
    servicePlayStepToDoor(*this, dialog);
    IndexedFrame next;
    {
        const ServicePlayDispatch dispatch(*flow);
        next = flow->journeyEventWork([this] { servicePlayRunDoor(*flow); }, false);
    }
    show(next);
}

// An update that makes no frame still uses up a turn. With a limit of 0 it just reports whether
// both screens are closed.
bool ServicePlay::updateUntilClosed(int limit) {
    for (int i = 0; i < limit && (flow->smithUi || flow->trainingUi); ++i) update();
    return !flow->smithUi && !flow->trainingUi;
}

bool ServicePlay::open(std::uint32_t dialog) {
    // An event already held is used as it is, whatever its door, so `dialog` should match the one
    // given to `holdTownEvent`.
    if (!flow->suspended) holdTownEvent(dialog);
    if (dialog == 1) {
        flow->prepareTraining();
        if (!flow->trainingUi) return false;
    } else {
        // Set before `prepareSmith`, which serves every location dialog but the training ground's
        // and takes no argument to tell them apart.
        flow->locationDialog = dialog;
        flow->prepareSmith();
        if (!flow->smithUi) return false;
    }
    for (int i = 0; i < 4; ++i) {
        // A screen counts as admitted once its stage or mode leaves 0. Until then each round needs
        // an update that yields a frame, and one without throws.
        const bool admitted = flow->trainingUi ? flow->trainingUi->stage != 0 : flow->smithUi->mode != 0;
        if (admitted) return true;
        if (!update()) throw std::runtime_error("service screen was not admitted");
    }
    return true;
}

void ServicePlay::show(const IndexedFrame& frame) {
    // A dropped input answers with the frame on screen: nothing new to show.
    if (frame.sealed != nullptr && frame.sealed == seal) return;
    // The copy is sealed, not the caller's frame, and the presentation is reported with that same
    // seal, so later input refers to the frame on screen.
    shown = frame;
    flow->sealFrame(shown);
    seal = shown.sealed;
    flow->framePresented(seal, false);
}

bool ServicePlay::update() {
    std::optional<IndexedFrame> next = flow->updatePresentation();
    if (!next) return false;
    show(*next);
    return true;
}

// The Inn is asked first, then training, and the Smith's handler takes the rest, even with no
// screen open. The generation is read at the time of the call unless given; passing an earlier one
// plays a late key. The Inn's handler takes neither generation nor seal.
IndexedFrame ServicePlay::press(const InputAction& action, std::optional<std::uint64_t> generation) {
    const std::uint64_t at = generation.value_or(flow->journeyInputGeneration);
    IndexedFrame next = flow->innUi        ? flow->handleInn(action)
                        : flow->trainingUi ? flow->handleTraining(action, at, seal)
                                           : flow->handleSmith(action, at, seal);
    show(next);
    return next;
}

// Gold in the party's purse; the bank's balance is kept apart in `serviceEconomy`.
std::uint32_t ServicePlay::gold() const { return owners.party.purse->gold; }

}  // namespace kestrin::test
