// The play session of the controller tests: world, events, party and
// controller, with the driver that makes the session's calls in order.
#include "support/flow/play_session.h"

#include <variant>

#include "input/presentation_clock.h"
#include "support/events/execution_state.h"
#include "support/formats/map_values.h"
#include "support/model/characters.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"

namespace kestrin::test {

// Drives a real event flow over two small neighbouring indoor maps, with painted scenes, scripted
// texts and a clock that moves only when a test moves it. The constructor wires the flow to
// providers that read this object's members, and observers that append to its logs. Each answer
// goes through `show`, which seals it, reports it presented and fetches the input context that
// decides whether `press` delivers the next action. Call `start` before pressing anything, as it
// shows the first frame. `paintFlowScene` encodes cell, facing and tick as pixel values, so a test
// can tell from a frame what it was composed for.
IndexedFrame paintFlowScene(const VornCamera& camera, std::uint64_t tick) {
    IndexedFrame scene(320, 200);
    for (std::size_t i = 0; i < 256; ++i) {
        for (std::size_t c = 0; c < 3; ++c) scene.palette[i * 3 + c] = static_cast<std::uint8_t>(i);
    }
    // The cell (2, 3) gives 16 + 2 + 48 = 66. In row 15 the sum passes 255 and wraps to 0 through
    // 15, values no other cell of a 16 by 16 map uses.
    const auto upper = static_cast<std::uint8_t>(16 + camera.x + 16 * camera.y);
    // Facing value 1 at tick 10 gives 100 + 1 + 4 * 2 = 109. The tick counts modulo 8, so scenes
    // eight ticks apart look the same.
    const auto lower = static_cast<std::uint8_t>(100 + static_cast<int>(camera.facing) + 4 * (tick % 8));
    for (std::size_t p = 0; p < scene.pixels.size(); ++p) scene.pixels[p] = p < 320u * 100u ? upper : lower;
    return scene;
}

// Built once and kept for the whole run, because each flow stores a pointer to it. The short
// templates keep their placeholders, so the expected lines in tests stay brief.
const VornDosText& flowDosText() {
    static const VornDosText text = [] {
        fixtures::EnglishDosModuleWriter writer = dialogModuleWriter();
        writer.setText("IN_NO_CONDITION", "%s is out");
        writer.setText("WHO_WILL", "%s? %s %d");
        writer.setText("WHO_ACTIONS", "go", 0);
        writer.setText("WHO_ACTIONS", "dig", 1);
        writer.setText("WHO_ACTIONS", "unl", 13);
        writer.setText("WHO_WILL_ACTIONS", "sh", 0);
        writer.setText("WHO_WILL_ACTIONS", "op", 1);
        writer.setText("PICKS_THE_LOCK", "%s picks it");
        writer.setText("UNABLE_TO_PICK_LOCK", "%s fails");
        writer.setText("OOPS", "Whoa!");
        return VornDosText(writer.build());
    }();
    return text;
}

// The providers and observers capture `this`, and the flow is handed the members themselves, so a
// `FlowPlay` must not move once constructed. The maps go into `loaders` before the world is made
// from them.
FlowPlay::FlowPlay(FlowPlaySetup given)
    : setup(std::move(given)), camera(setup.start), program(VornWallClock::fixed(0)) {
    fixtures::MapValue west = fixtures::MapValue::indoor(kFlowMap);
    west.neighbour(VornDirection::East, kFlowEastMap.number);
    for (const auto& [x, y] : setup.triggers) west.cellFlags(x, y, 0x10);
    west.indoorWalls(2, 0, {1, 0, 0, 0});  // a wall north of (2, 0)
    west.dat.difficulties[0] = 1;  // wall kinds from 1 on stop the party
    fixtures::MapValue east = fixtures::MapValue::indoor(kFlowEastMap);
    east.dat.difficulties[0] = 1;
    east.neighbour(VornDirection::West, kFlowMap.number);
    loaders.maps[kFlowMap] = west.build();
    loaders.maps[kFlowEastMap] = east.build();
    world = loaders.world(false);

    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        party.roster.characters[slot] = plainCharacter();
        party.roster.characters[slot].identity = static_cast<std::uint8_t>(slot);
    }
    // The roster slots differ from the party positions 0, 1 and 2, so code that confuses the two
    // picks a character without one of these names.
    party.party.members = std::vector<std::uint8_t>{2, 5, 7};
    party.roster.characters[2].name = std::string("Arn");
    party.roster.characters[5].name = std::string("Edda");
    party.roster.characters[7].name = std::string("Tal");

    textFile.identity = kFlowMap;
    textFile.present = true;
    textFile.strings = setup.texts;
    events = std::make_unique<VornEventSystem>(
        [this](VornMapIdentity identity) {
            // Only the first map has the test's records; the other gets an empty script. The
            // texts, in contrast, are served for both maps under the requested identity.
            VornEventScript script = fixtures::executionScript(identity == kFlowMap ? setup.records
                                                                                   : std::vector<fixtures::EvtRecord>{});
            script.identity = identity;
            return script;
        },
        [this](VornMapIdentity identity) {
            VornEventTextFile file = textFile;
            file.identity = identity;
            return file;
        });

    flow = std::make_unique<VornEventFlow>(
        program, *world, *events, party, camera, flags, dialogFont(),
        [this](std::uint64_t tick) {
            // Recorded before a test's own composer runs, so a composition that throws is still
            // counted.
            compositions.emplace_back(camera, tick);
            if (setup.composer) return setup.composer(*this, tick);
            return VornEventFlow::Composition{paintFlowScene(camera, tick), false};
        },
        [](IndexedFrame& frame, std::uint8_t face, std::uint64_t faceFrame) {
            paintDialogBlock(frame, "face", face + faceFrame, 100, 20);
        },
        std::function<std::uint64_t()>([this] { return milliseconds; }),
        std::function<std::uint32_t()>([this] {
            // Draws are used up from the front; once the list is empty, each further draw is 0.
            const std::uint32_t draw = npcDraws.empty() ? 0 : npcDraws.front();
            if (!npcDraws.empty()) npcDraws.erase(npcDraws.begin());
            return draw;
        }),
        nullptr, VornEventFlow::EncounterCompositionProvider{}, nullptr, VornEventFlow::JourneyCompositionProvider{},
        nullptr, [this] { return PresentationClock::fromMilliseconds(milliseconds); });
    flow->dosTexts = &flowDosText();
    flow->drawDialogSprite = [](IndexedFrame& frame, const char* file, std::uint32_t index, int x, int y) {
        paintDialogBlock(frame, file, index, x, y);
    };
    flow->textWarning = [this](const std::string& text) { warnings.push_back(text); };
    flow->manualEventObserver = [this](const VornManualEventResult& result) { manualResults.push_back(result); };
    flow->automaticEventObserver = [this](const VornAutomaticEventResult& result) {
        automaticResults.push_back(result);
    };
    flow->movementObserver = [this](VornMovementResult result) { moves.push_back(result); };
}

FlowPlay::~FlowPlay() = default;

void FlowPlay::start() { show(flow->initial()); }

// The order matters: sealing sets `shown.sealed`, the flow is told that this seal was presented,
// and only then is the input context asked for it. `press` relies on that context until the next
// `show` or `settle`.
void FlowPlay::show(const IndexedFrame& frame) {
    shown = frame;
    flow->sealFrame(shown);
    seal = shown.sealed;
    flow->framePresented(seal, false);
    context = flow->inputContext(seal);
}

// While the flow is busy, only navigation and rest can still get through, each by its own
// permission in the context.
bool FlowPlay::deliverable(const InputAction& action) const {
    if (context.acceptsInput) return true;
    if (std::holds_alternative<NavigationAction>(action)) return context.navigateWhileBusy;
    if (std::holds_alternative<RestAction>(action)) return context.restWhileBusy;
    return false;
}

// False means the action never reached the flow and the shown frame is unchanged.
bool FlowPlay::press(const InputAction& action) {
    if (!deliverable(action)) return false;
    show(flow->handle(action, std::nullopt, seal));
    return true;
}

// Skips the `deliverable` check and takes the seal from the caller, so a test can send input that
// belongs to an earlier frame.
IndexedFrame FlowPlay::pressOn(const InputAction& action, const std::shared_ptr<const IndexedFrame>& shownSeal) {
    IndexedFrame answer = flow->handle(action, std::nullopt, shownSeal);
    show(answer);
    return answer;
}

void FlowPlay::advance(std::uint64_t step) { milliseconds += step; }

void FlowPlay::settle() {
    advance(120);  // two DOS ticks are under 110 ms
    // No new frame is shown here, so the context has to be fetched again for the lapse of time to
    // count.
    context = flow->inputContext(seal);
}

void FlowPlay::advanceToDeadline() {
    const std::optional<std::uint64_t> deadline = flow->nextPresentationDeadline();
    if (!deadline) return;
    // Rounds up to whole milliseconds: a deadline of 1,500,001 ns becomes 2 ms, whereas truncating
    // to 1 ms would stop short of it. The clock is never moved back if the deadline has already
    // passed.
    const std::uint64_t due = (*deadline + PresentationClock::kNanosecondsPerMillisecond - 1) /
                              PresentationClock::kNanosecondsPerMillisecond;
    if (due > milliseconds) milliseconds = due;
}

// Without a new frame from the flow, the seal and input context stay as they were.
std::optional<IndexedFrame> FlowPlay::update() {
    std::optional<IndexedFrame> frame = flow->updatePresentation();
    if (frame) show(*frame);
    return frame;
}

// `position` counts within the party, not the roster: position 1 is slot 5, Edda. It must be below
// the party's size.
VornCharacter& FlowPlay::member(std::size_t position) {
    return party.roster.characters[party.party.members[position].get()];
}

}  // namespace kestrin::test
