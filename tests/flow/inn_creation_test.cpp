// Character creation at the Inn over a real journey in the start city
// (Hollin 28), played by the event flow: the fades in and out, the pictures
// of the creation screen, rolls drawn from the journey's random state, the
// attribute exchange, class and slot choice, typing a name, creating into
// the roster, and leaving through the forced Inn save (also after a full
// disk). Pictures are compared whole with pictures painted here from the
// creation screen's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/event_flow_screens.h"
#include "flow/journey/continuations.h"
#include "flow/journey/journey_capture.h"
#include "formats/text_renderer.h"
#include "host/system.h"
#include "input/presentation_clock.h"
#include "model/restore_guard.h"
#include "rules/combat_random.h"
#include "saves/save_failure.h"
#include "support/flow/journey_play.h"
#include "support/flow/service_town.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/character_creation.h"
#include "ui/creation_details.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"
#include "ui/inn_ui.h"

namespace kestrin {
namespace {

using fixtures::ServiceTownRegion;
using CreationTavern = VornEncounterFlow::SmithContinuation;

const VornCamera kCreationInnCell{ServiceTownRegion::kStartCity, 18, 4, VornDirection::West};

// The creation texts: short templates of our own.
const VornDosText& creationTexts() {
    static const VornDosText texts = [] {
        fixtures::EnglishDosModuleWriter writer = test::dialogModuleWriter();
        writer.setText("CREATE_LABELS", "%s");
        writer.setText("CREATE_EXCHANGE", "Swap %s");
        writer.setText("CREATE_ENDURANCE", "End");
        writer.setText("CREATE_NAME", "Name?");
        writer.setText("NAME_INPUT_LAYOUT", "N%03d:");
        writer.setText("CREATE_NO_CLASS", "No class");
        writer.setText("CREATE_ROSTER_FULL", "Roster full");
        writer.setText("SAVE_AS_SPACE", "Disk full");
        return VornDosText(writer.build());
    }();
    return texts;
}

std::string creationText(std::string_view key) { return std::string(creationTexts().scalar(key)); }

// The original creation picture: a pattern of its own and a palette whose
// byte k is k mod 256, so every byte value is faded somewhere.
IndexedFrame creationBackdrop() {
    IndexedFrame frame(320, 200);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<std::uint8_t>(i % 11 + 100);
    for (std::size_t k = 0; k < frame.palette.size(); ++k) frame.palette[k] = static_cast<std::uint8_t>(k % 256);
    return frame;
}

// A start-city journey with the party lodged at the Inn and the Inn screen
// open, with the dialog test drawers, our texts, a creation picture that
// counts its requests and an Inn save hook that counts, and fails
// `failures` more times with a full disk.
struct CreationPlay {
    explicit CreationPlay(std::size_t freeSlotCount = 4)
        : play(fixtures::JourneyStart::NewGame, ServiceTownRegion::region()),
          flow(*play.flow),
          journey(*flow.encounter),
          party(play.journey.party),
          camera(play.journey.camera) {
        play.show(flow.frameCopy());
        if (!(kCreationInnCell == camera)) fixtures::moveJourney(play.journey, journey, kCreationInnCell);
        journey.publishPhase(VornEncounterFlow::kIdlePhase);
        flow.dosTexts = &creationTexts();
        flow.drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
            test::paintDialogBlock(frame, name, index, x, y);
        };
        flow.innScreen = [](const VornPartyState&) { return test::dialogBaseFrame(); };
        flow.createScreen = [this] {
            ++backdrops;
            return creationBackdrop();
        };
        flow.innSaveTransaction = [this] {
            ++saves;
            if (failures > 0) {
                --failures;
                throw HostSystemFailure("Save write", ENOSPC);
            }
        };
        journey.soundSink = [this](const VornJourneySoundRequest& request) { sounds.push_back(request); };
        lodge();
        freeSlots(freeSlotCount);
    }

    // The Tavern's Sign In through the journey and the end of its map event.
    void lodge() {
        journey.beginJourneyEvent(true);
        ASSERT_TRUE(journey.beginSmith([] {}, CreationTavern::kTavern));
        std::uint64_t revision = 0;
        ASSERT_TRUE(journey.serviceSmithPreparation(revision));
        while (!journey.signIn()) {
        }
        while (!journey.departSmith()) {
        }
        journey.endJourneyEvent();
        ASSERT_TRUE(party.innSignedIn);
    }

    // Leaves exactly `count` Inn roster slots free (the first ones outside
    // the party); the others outside the party hold named characters lodged
    // in another town.
    void freeSlots(std::size_t count) {
        const std::vector<std::uint8_t> members = party.party.members.plain();
        std::size_t freed = 0;
        for (std::uint8_t slot = 0; slot < 24; ++slot) {
            if (std::find(members.begin(), members.end(), slot) != members.end()) continue;
            if (freed < count) {
                party.roster.at(slot) = vornDeletedCharacter(slot);
                party.roster.combatInputs[slot] = vornDeletedCombatInputs();
                ++freed;
                continue;
            }
            VornCharacter character = party.roster.at(members.front());
            character.identity = slot;
            character.name = "Away" + std::to_string(slot);
            character.lodgingMap = 99;
            party.roster.at(slot) = character;
            party.roster.combatInputs[slot] = *party.roster.combatInputs[members.front()];
        }
        ASSERT_EQ(freed, count);
        journey.retainJourney();
        journey.rebaseGuard();
    }

    // Opens the Inn at a session start and brings it to its open screen.
    void openInn() {
        play.show(flow.openInn(false));
        while (flow.innUi->mode != 3) {
            if (flow.innUi->mode == 2) {
                press(DialogKeyAction{'q'});
            } else {
                ASSERT_TRUE(step());
            }
        }
    }

    // Moves the clock to the next deadline, runs the update and shows what it
    // returns.
    std::optional<IndexedFrame> step() {
        const std::uint64_t milliseconds =
            (flow.innUi->deadline + PresentationClock::kNanosecondsPerMillisecond - 1) /
            PresentationClock::kNanosecondsPerMillisecond;
        if (milliseconds > play.journey.milliseconds) play.journey.milliseconds = milliseconds;
        std::optional<IndexedFrame> next = flow.updateInn();
        if (next) play.show(*next);
        return next;
    }

    // Steps until the mode changes; the number of steps taken.
    std::uint32_t stepsToLeave(std::uint32_t mode) {
        std::uint32_t steps = 0;
        while (flow.innUi && flow.innUi->mode == mode && steps < 100) {
            if (!step()) return 1000;
            ++steps;
        }
        return steps;
    }

    // Opens creation from the open Inn and brings it to its input mode.
    void openCreation() {
        openInn();
        key('c');
        ASSERT_EQ(stepsToLeave(5), 33u);
        ASSERT_EQ(stepsToLeave(6), 33u);
        ASSERT_EQ(flow.innUi->mode, 7u);
    }

    IndexedFrame press(const InputAction& action) {
        IndexedFrame next = flow.handleInn(action);
        play.show(next);
        return next;
    }
    IndexedFrame key(std::uint32_t code) { return press(DialogKeyAction{code}); }
    IndexedFrame type(const std::string& text) { return press(TextInputAction{text}); }

    VornEventFlow::CreateUi& create() { return *flow.innUi->create; }

    // Chooses the arrow's class and starts naming.
    void startNaming() {
        key(13);
        ASSERT_TRUE(create().chosenClass);
        key('c');
        ASSERT_TRUE(create().naming);
    }

    test::JourneyPlay play;
    VornEventFlow& flow;
    VornEncounterFlow& journey;
    VornPartyState& party;
    VornCamera& camera;
    std::uint32_t saves = 0;
    std::uint32_t failures = 0;
    std::uint32_t backdrops = 0;
    std::vector<VornJourneySoundRequest> sounds;
};

// The static creation picture after one refresh, painted from the screen's
// layout: buttons, panels, the slot's portrait, the details text and the
// arrow.
IndexedFrame paintedDetails(const VornEventFlow::CreateUi& create) {
    IndexedFrame out = creationBackdrop();
    const auto block = [&](const char* name, unsigned index, int x, int y) {
        test::paintDialogBlock(out, name, index, x, y);
    };
    for (int k = 0; k < 7; ++k) {
        block("create.icn", 10 + 2 * k, 168, 19 + 24 * k);
        block("create.icn", 50 + k, 195, 31 + 24 * k);
    }
    for (int j = 0; j < 10; ++j) block("create.icn", 24 + 2 * j, 227, 19 + 11 * j);
    const std::vector<std::array<int, 3>> fixed{{57, 62, 148},  {58, 62, 158},  {59, 62, 168}, {61, 220, 19},
                                                {64, 220, 155}, {65, 220, 170}, {0, 132, 98},  {2, 132, 128},
                                                {4, 132, 158},  {6, 86, 98},    {8, 86, 120}};
    for (const auto& [index, x, y] : fixed) block("create.icn", index, x, y);
    const std::uint8_t slot = create.slots.at(create.slotIndex);
    block(vornDeletedCharacter(slot).portraitResourceName().value().c_str(), 0, 27, 102);
    const std::optional<unsigned> chosen =
        create.chosenClass ? std::optional<unsigned>(*create.chosenClass) : std::nullopt;
    VornTextRenderOptions whole;
    whole.rect = vornTextBox(0, 0, 320, 200);
    whole.original = true;
    const std::string text = vornDialogFormat(creationTexts().scalar("CREATE_LABELS"),
                                              {vornCreateDetails(creationTexts(), slot, create.attributes, chosen)});
    out = std::move(vornRenderOnePage(out, test::dialogFont(), text, whole, "details overflow").frames.front());
    if (create.arrow) block("create.icn", 63, 220, 21 + 11 * static_cast<int>(*create.arrow));
    return out;
}

// `details` with the dice box and the dice.
IndexedFrame paintedDice(IndexedFrame out, const std::array<VornCreateDie, 3>& dice) {
    test::paintDialogBlock(out, "dice.vga", 7, 12, 11);
    for (const VornCreateDie& die : dice) test::paintDialogBlock(out, "dice.vga", die.frame, die.x, die.y);
    return out;
}

bool anyCreationClass(const VornCreateAttributes& attributes) {
    const VornCreateClassFlags classes = vornCreateClasses(attributes);
    return std::any_of(classes.begin(), classes.end(), [](bool allowed) { return allowed; });
}

std::array<std::uint8_t, IndexedFrame::kPaletteBytes> fadedPalette(IndexedFrame frame, int fade) {
    for (std::uint8_t& p : frame.palette) p = static_cast<std::uint8_t>(4 * (((p / 4) * fade) / 128));
    return frame.palette;
}

TEST(InnCreation, theSeventyHertzGridRestartsEverySecond) {
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases{
        {0, 14'285'715},
        {14'285'715, 28'571'429},
        {999'999'999, 1'000'000'000},
        {1'000'000'000, 1'014'285'715},
    };
    for (const auto& [now, next] : cases) EXPECT_EQ(vornNextRefreshBoundary(now), next) << now;
    EXPECT_EQ(test::thrownBy([] { vornNextRefreshBoundary(UINT64_MAX); }), "Presentation clock exhausted");
}

TEST(InnCreation, theCreateKeyFadesTheInnOutAndTheCreationScreenIn) {
    CreationPlay p;
    p.openInn();
    const IndexedFrame inn = p.play.shown;
    const IndexedFrame first = p.key('c');
    const VornEventFlow::InnUi& ui = *p.flow.innUi;
    ASSERT_TRUE(ui.create);
    EXPECT_EQ(ui.mode, 5u);
    EXPECT_EQ(ui.fade, 128);
    EXPECT_TRUE(test::sameFrame(ui.snapshot, inn.shown()));
    // The first picture is the Inn at full brightness: its palette on the
    // 6-bit scale.
    IndexedFrame full = inn.shown();
    full.palette = fadedPalette(full, 128);
    EXPECT_TRUE(test::sameFrame(first, full));
    EXPECT_EQ(p.create().dice, (std::array<VornCreateDie, 3>{{{0, 20, 17, 10, -10},
                                                              {2, 112, 35, -10, -10},
                                                              {4, 61, 50, -10, 10}}}));
    EXPECT_EQ(p.backdrops, 0u);

    // 32 darker steps, then the step after the last change rolls the first
    // character and starts the fade in.
    std::uint32_t steps = 0;
    while (ui.mode == 5) {
        ASSERT_TRUE(p.step());
        ++steps;
        if (ui.mode == 5) {
            EXPECT_EQ(ui.fade, 128 - 4 * static_cast<int>(steps));
            IndexedFrame expected = inn.shown();
            expected.palette = fadedPalette(expected, ui.fade);
            EXPECT_TRUE(test::sameFrame(p.play.shown, expected)) << steps;
        }
    }
    EXPECT_EQ(steps, 33u);
    EXPECT_EQ(ui.mode, 6u);
    EXPECT_EQ(p.backdrops, 1u);
    ASSERT_FALSE(p.create().slots.empty());
    EXPECT_EQ(p.create().slotIndex, 0u);
    EXPECT_TRUE(p.create().arrow);

    steps = 0;
    while (ui.mode == 6) {
        ASSERT_TRUE(p.step());
        ++steps;
        if (ui.fade == 64) {
            // Byte 255 on the 6-bit scale at half brightness.
            EXPECT_EQ(p.play.shown.palette[255], 124);
            IndexedFrame expected = paintedDice(paintedDetails(p.create()), p.create().dice);
            expected.palette = fadedPalette(expected, 64);
            EXPECT_TRUE(test::sameFrame(p.play.shown, expected));
        }
    }
    EXPECT_EQ(steps, 33u);
    EXPECT_EQ(ui.mode, 7u);
    EXPECT_TRUE(test::sameFrame(p.play.shown, paintedDice(paintedDetails(p.create()), p.create().dice)));
    EXPECT_EQ(p.backdrops, 1u);

    // The dice move once per PC timer tick from the presentation on.
    const std::array<VornCreateDie, 3> before = p.create().dice;
    EXPECT_EQ(ui.deadline, PresentationClock::after(p.play.presentationNanoseconds(), 1));
    ASSERT_TRUE(p.step());
    std::array<VornCreateDie, 3> moved = before;
    vornAdvanceCreateDice(moved);
    EXPECT_EQ(p.create().dice, moved);
    EXPECT_TRUE(test::sameFrame(p.play.shown, paintedDice(paintedDetails(p.create()), moved)));
    // Nothing is due before the next tick.
    EXPECT_FALSE(p.flow.updateInn());
}

TEST(InnCreation, rollsComeFromTheJourneyRandomStateThroughItsGuard) {
    CreationPlay p;
    VornWorld& world = *p.play.journey.world;
    ASSERT_TRUE(world.session.gameplayRandom);
    const VornJourneyRandomState state = *world.session.gameplayRandom;
    VornCombatRandom expected(state);
    const VornCreateAttributes rolled = vornCreateRoll(expected);
    const std::uint64_t generation = p.journey.flowGeneration;

    const std::optional<std::array<int, 7>> roll = p.journey.innRoll(p.journey.ticket());
    ASSERT_TRUE(roll);
    EXPECT_EQ(*roll, rolled);
    EXPECT_TRUE(anyCreationClass(*roll));
    EXPECT_EQ(*world.session.gameplayRandom, expected.continuation());
    EXPECT_EQ(p.journey.flowGeneration, generation + 1);
    EXPECT_TRUE(p.journey.guard->current());
    EXPECT_EQ(*p.journey.guard->session.gameplayRandom, expected.continuation());

    // The same state gives the same roll again; the next one goes on from
    // the stored continuation.
    CreationPlay same;
    ASSERT_EQ(*same.play.journey.world->session.gameplayRandom, state);
    EXPECT_EQ(same.journey.innRoll(same.journey.ticket()), roll);
    VornCombatRandom next(expected.continuation());
    EXPECT_EQ(p.journey.innRoll(p.journey.ticket()), vornCreateRoll(next));
    EXPECT_EQ(*world.session.gameplayRandom, next.continuation());

    // Refusals change nothing.
    const VornEncounterFlow::Ticket stale = p.journey.ticket();
    ASSERT_TRUE(p.journey.innRoll(p.journey.ticket()));
    const VornJourneyRandomState after = *world.session.gameplayRandom;
    EXPECT_FALSE(p.journey.innRoll(stale));
    p.journey.busy = true;
    EXPECT_FALSE(p.journey.innRoll(p.journey.ticket()));
    p.journey.busy = false;
    p.party.innSignedIn = false;
    p.journey.rebaseGuard();
    EXPECT_FALSE(p.journey.innRoll(p.journey.ticket()));
    EXPECT_EQ(*world.session.gameplayRandom, after);
}

TEST(InnCreation, aRollKeyRollsAgainAndTheNextCharacterStartsFresh) {
    CreationPlay p;
    p.openCreation();
    VornWorld& world = *p.play.journey.world;
    const VornJourneyRandomState state = *world.session.gameplayRandom;
    for (const std::uint32_t key : {std::uint32_t{'r'}, std::uint32_t{' '}}) {
        SCOPED_TRACE(key);
        VornCombatRandom expected(*world.session.gameplayRandom);
        const VornCreateAttributes rolled = vornCreateRoll(expected);
        p.key(13);
        ASSERT_TRUE(p.create().chosenClass);
        p.key(key);
        EXPECT_EQ(p.create().attributes, rolled);
        EXPECT_FALSE(p.create().chosenClass);
        EXPECT_EQ(p.create().arrow, vornCreateArrow(vornCreateClasses(rolled)));
        EXPECT_EQ(p.flow.frameTicket, p.journey.ticket());
        EXPECT_TRUE(p.journey.guard->current());
    }
    EXPECT_FALSE(*world.session.gameplayRandom == state);
}

TEST(InnCreation, typingANameCapitalisesWordsAndKeepsToTenCharacters) {
    struct Case {
        std::vector<std::string> typed;
        std::string name;
    };
    const std::vector<Case> cases{
        {{"a", "b", " ", "c", "d"}, "Ab Cd"},
        {{"ab cd"}, "Ab Cd"},
        {{" ", " ", "x"}, "X"},
        {{"abcdefghijk"}, ""},                     // eleven characters at once
        {{"abcdefgh", "ijk"}, "Abcdefghij"},        // never past ten
        {{"AB", "\x01"}, "Ab"},                    // a control byte drops the text
        {{"AB", "\x01", "\x02", "c"}, "Abc"},        // and shows the refusal until a letter is taken
        {{"abcdefghij", "k", "l"}, "Abcdefghij"},   // a full name takes nothing
    };
    CreationPlay p;
    p.openCreation();
    p.startNaming();
    for (const Case& c : cases) {
        p.create().nameInput.text.clear();
        for (const std::string& text : c.typed) {
            const std::string before = p.create().nameInput.text;
            const std::uint32_t phase = p.create().nameInput.phase;
            const bool signShown = p.create().nameInput.refused;
            p.type(text);
            // Text taken steps the cursor, and so does the first refused
            // text, for the refusal's sign; more refused text changes nothing
            // on screen, so that a burst of it needs no picture per key.
            const bool changed = p.create().nameInput.text != before || (!signShown && p.create().nameInput.refused);
            EXPECT_EQ(p.create().nameInput.phase, changed ? (phase + 5) % 6 : phase) << text;
        }
        EXPECT_EQ(p.create().nameInput.text, c.name) << c.typed.front();
    }

    // Backspace and Left erase, each a cursor step.
    p.create().nameInput.text = "Abc";
    p.create().nameInput.phase = 5;
    p.key(8);
    EXPECT_EQ(p.create().nameInput.text, "Ab");
    EXPECT_EQ(p.create().nameInput.phase, 4u);
    p.key(274);
    EXPECT_EQ(p.create().nameInput.text, "A");
    EXPECT_FALSE(p.create().nameInput.armed);
    // Other keys do nothing while naming.
    const std::uint64_t generation = p.flow.journeyInputGeneration;
    p.key('r');
    EXPECT_EQ(p.flow.journeyInputGeneration, generation);
    EXPECT_EQ(p.create().nameInput.text, "A");

    // The field shows under its prompt in the lower window.
    const IndexedFrame details = p.create().details;
    VornTextRenderOptions window = vornWindowOptions(vornTextBox(52, 149, 268, 198), vornTextBox(60, 157, 260, 190),
                                                     true, false, false, VornFontSize::size0);
    IndexedFrame expected = paintedDice(details, p.create().dice);
    expected = std::move(
        vornRenderOnePage(expected, test::dialogFont(), creationText("CREATE_NAME"), window, "name").frames.front());
    VornTextRenderOptions field = window;
    field.rect.windowed = false;
    field.rect.startY = 177;
    expected = p.create().nameInput.render(expected, test::dialogFont(),
                                           vornDialogFormat(creationTexts().scalar("NAME_INPUT_LAYOUT"), {"200"}),
                                           field);
    EXPECT_TRUE(test::sameFrame(p.play.shown, expected));

    // An empty name and Enter end naming without creating anything.
    const std::vector<std::uint8_t> free = vornCreateSlots(p.party.roster);
    p.key(8);
    p.key(13);
    EXPECT_FALSE(p.create().naming);
    EXPECT_EQ(vornCreateSlots(p.party.roster), free);
    EXPECT_EQ(p.saves, 0u);
}

TEST(InnCreation, theFrameLoopHandsCreationItsInputOnTheCurrentGeneration) {
    CreationPlay p;
    p.openCreation();
    p.startNaming();
    p.play.press(TextInputAction{"q"});
    EXPECT_EQ(p.create().nameInput.text, "Q");
    // Input on an older generation is dropped before creation sees it.
    p.play.press(TextInputAction{"r"}, p.flow.journeyInputGeneration - 1);
    EXPECT_EQ(p.create().nameInput.text, "Q");
    p.play.press(DialogKeyAction{8});
    EXPECT_TRUE(p.create().nameInput.text.empty());
}

TEST(InnCreation, theCursorBlinksOncePerTickWhileNaming) {
    CreationPlay p;
    p.openCreation();
    p.startNaming();
    const std::array<VornCreateDie, 3> dice = p.create().dice;
    EXPECT_EQ(p.create().nameInput.phase, 5u);
    // The first update arms the blink; the dice stand still.
    p.play.journey.milliseconds += 100;
    EXPECT_FALSE(p.flow.updateInn());
    ASSERT_TRUE(p.create().nameInput.armed);
    const std::uint64_t due = p.create().nameInput.deadline;
    EXPECT_EQ(p.flow.nextPresentationDeadline(), PresentationClock::fromMilliseconds(due));
    p.play.journey.milliseconds = due;
    const std::optional<IndexedFrame> blink = p.flow.updateInn();
    ASSERT_TRUE(blink);
    p.play.show(*blink);
    EXPECT_EQ(p.create().nameInput.phase, 4u);
    EXPECT_EQ(p.create().dice, dice);
    EXPECT_TRUE(p.create().nameInput.deadline > due);
}

TEST(InnCreation, theCreateKeyWithoutAClassShowsTheNoClassMessage) {
    CreationPlay p;
    p.openCreation();
    ASSERT_FALSE(p.create().chosenClass);
    const std::array<VornCreateDie, 3> dice = p.create().dice;
    p.key('c');
    EXPECT_EQ(p.flow.innUi->message, creationText("CREATE_NO_CLASS"));
    EXPECT_FALSE(p.create().naming);
    EXPECT_EQ(p.create().dice, dice);
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornErrorScroll(creationTexts(), paintedDice(p.create().details, dice),
                                                                  test::dialogFont(),
                                                                  creationText("CREATE_NO_CLASS"))));
    // The message stops the timers and takes any key.
    EXPECT_FALSE(p.flow.nextPresentationDeadline());
    p.play.journey.milliseconds += 1'000;
    EXPECT_FALSE(p.flow.updateInn());
    EXPECT_TRUE(p.flow.innInput()->anyKey);
    // The next input only clears it, advancing the dice.
    const VornCreateAttributes attributes = p.create().attributes;
    p.key('r');
    EXPECT_TRUE(p.flow.innUi->message.empty());
    EXPECT_EQ(p.create().attributes, attributes);
    std::array<VornCreateDie, 3> moved = dice;
    vornAdvanceCreateDice(moved);
    EXPECT_EQ(p.create().dice, moved);
}

TEST(InnCreation, anExchangeSwapsTwoAttributesAndClearsTheClass) {
    CreationPlay p;
    p.openCreation();
    p.key(13);
    ASSERT_TRUE(p.create().chosenClass);
    const VornCreateAttributes before = p.create().attributes;
    const std::array<VornCreateDie, 3> dice = p.create().dice;

    p.key('e');  // Endurance: its own text
    ASSERT_EQ(p.create().exchange, 3u);
    EXPECT_EQ(p.create().dice, dice);
    IndexedFrame expected = paintedDice(p.create().details, dice);
    test::paintDialogBlock(expected, "create.icn", 17, 168, 19 + 24 * 3);
    expected = std::move(vornRenderOnePage(expected, test::dialogFont(),
                                           vornDialogFormat(creationTexts().scalar("CREATE_EXCHANGE"),
                                                            {creationText("CREATE_ENDURANCE")}),
                                           vornWindowOptions(vornTextBox(15, 15, 161, 91),
                                                             vornTextBox(23, 23, 153, 83), true, false, false,
                                                             VornFontSize::size0),
                                           "exchange")
                             .frames.front());
    test::paintDialogBlock(expected, "create2.icn", 0, 118, 58);
    EXPECT_TRUE(test::sameFrame(p.play.shown, expected));
    EXPECT_FALSE(p.flow.nextPresentationDeadline());

    // The same attribute, a key that names none, a class key: nothing at all.
    p.sounds.clear();
    const std::uint64_t generation = p.flow.journeyInputGeneration;
    for (const std::uint32_t key : {std::uint32_t{'e'}, std::uint32_t{'q'}, std::uint32_t{1024}}) {
        p.key(key);
        EXPECT_EQ(p.create().exchange, 3u) << key;
    }
    EXPECT_EQ(p.flow.journeyInputGeneration, generation);
    EXPECT_TRUE(p.sounds.empty());

    p.key('l');
    EXPECT_FALSE(p.create().exchange);
    EXPECT_FALSE(p.create().chosenClass);
    VornCreateAttributes swapped = before;
    std::swap(swapped[3], swapped[6]);
    EXPECT_EQ(p.create().attributes, swapped);
    EXPECT_EQ(p.create().arrow, vornCreateArrow(vornCreateClasses(swapped)));

    // Esc cancels an exchange without leaving creation; Intellect's name
    // comes from the table.
    p.key('i');
    EXPECT_EQ(p.create().exchange, 1u);
    p.press(CancelInteractionAction{});
    EXPECT_FALSE(p.create().exchange);
    EXPECT_EQ(p.flow.innUi->mode, 7u);
    EXPECT_EQ(p.create().attributes, swapped);
    EXPECT_EQ(p.saves, 0u);
}

TEST(InnCreation, anExchangeThatLeavesNoClassEmptiesTheArrow) {
    CreationPlay p;
    p.openCreation();
    // Attributes that allow nothing after Might and Luck change places.
    p.create().attributes = {3, 3, 3, 3, 3, 3, 4};
    p.key('m');
    p.key('l');
    ASSERT_FALSE(anyCreationClass(p.create().attributes));
    EXPECT_FALSE(p.create().arrow);
    for (const std::uint32_t key : {std::uint32_t{13}, std::uint32_t{274}, std::uint32_t{275}}) {
        const std::array<VornCreateDie, 3> dice = p.create().dice;
        p.key(key);
        EXPECT_FALSE(p.create().arrow) << key;
        EXPECT_FALSE(p.create().chosenClass) << key;
        std::array<VornCreateDie, 3> moved = dice;
        vornAdvanceCreateDice(moved);
        EXPECT_EQ(p.create().dice, moved) << key;
    }
    p.key('c');
    EXPECT_EQ(p.flow.innUi->message, creationText("CREATE_NO_CLASS"));
}

TEST(InnCreation, classAndSlotKeys) {
    CreationPlay p(3);
    p.openCreation();
    VornEventFlow::CreateUi& create = p.create();
    ASSERT_EQ(create.slots.size(), 3u);
    const VornCreateClassFlags classes = vornCreateClasses(create.attributes);

    // The slot cursor stays inside the list; each move redraws the portrait.
    const struct {
        std::uint32_t key;
        std::uint64_t index;
    } slotMoves[] = {{272, 0}, {273, 1}, {273, 2}, {273, 2}, {272, 1}};
    for (const auto& move : slotMoves) {
        p.key(move.key);
        EXPECT_EQ(create.slotIndex, move.index) << move.key;
    }
    std::vector<test::DialogSpriteCall> drawn;
    p.flow.drawDialogSprite = [&](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
        drawn.push_back({name, index, x, y});
        test::paintDialogBlock(frame, name, index, x, y);
    };
    p.key(273);
    const std::string portrait = vornDeletedCharacter(create.slots[2]).portraitResourceName().value();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), test::DialogSpriteCall{portrait, 0, 27, 102}), drawn.end());

    // The arrow walks the allowed classes; a class key picks an allowed class
    // and leaves the arrow; a class the rolls do not allow is not taken.
    const std::optional<unsigned> first = vornCreateArrow(classes);
    ASSERT_EQ(create.arrow, first);
    p.key(275);
    EXPECT_EQ(create.arrow, vornMoveCreateArrow(classes, first, 1));
    p.key(274);
    EXPECT_EQ(create.arrow, first);
    for (std::uint32_t c = 0; c < 10; ++c) {
        create.chosenClass.reset();
        p.key(1024 + c);
        EXPECT_EQ(create.chosenClass.has_value(), classes[c]) << c;
        EXPECT_EQ(create.arrow, first) << c;
    }
}

TEST(InnCreation, aKeyWithoutAFunctionBuzzesAndAdvancesTheDice) {
    CreationPlay p;
    p.openCreation();
    const std::array<VornCreateDie, 3> dice = p.create().dice;
    p.sounds.clear();
    p.key('z');
    ASSERT_EQ(p.sounds.size(), 1u);
    EXPECT_EQ(p.sounds.front().operation, VornJourneySoundOperation::Effect);
    EXPECT_EQ(p.sounds.front().number, 21u);
    std::array<VornCreateDie, 3> moved = dice;
    vornAdvanceCreateDice(moved);
    EXPECT_EQ(p.create().dice, moved);
    EXPECT_EQ(p.flow.innUi->mode, 7u);
}

TEST(InnCreation, whatEachStateAccepts) {
    CreationPlay p;
    p.openInn();
    p.key('c');
    // The fades take nothing.
    EXPECT_TRUE(p.flow.innInput()->keys.empty());
    EXPECT_FALSE(p.flow.innInput()->anyKey);
    EXPECT_EQ(p.stepsToLeave(5), 33u);
    EXPECT_EQ(p.stepsToLeave(6), 33u);

    const std::shared_ptr<const DialogInput> plain = p.flow.innInput();
    EXPECT_STREQ(plain->name, "CREATE");
    EXPECT_EQ(plain->hits.size(), 22u);
    EXPECT_TRUE(plain->anyKey);
    EXPECT_TRUE(plain->rawKeys);
    EXPECT_EQ(plain->hits[0], (DialogHit{168, 19, 192, 39, 'm', InputButton{"create.icn", 10, 168, 19}}));
    EXPECT_EQ(plain->hits[7], (DialogHit{132, 98, 156, 118, 'r', InputButton{"create.icn", 0, 132, 98}}));
    EXPECT_EQ(plain->hits[21], (DialogHit{227, 118, 239, 128, 1033, std::nullopt}));
    for (const std::uint32_t key : {274u, 275u, 13u, 32u, 27u, 99u, 272u, 273u, 108u}) {
        EXPECT_TRUE(plain->accepts(key)) << key;
    }
    // The context takes the creation screen's layout.
    EXPECT_STREQ(p.flow.inputContext(p.play.seal).dialog->name, "CREATE");

    // Starting an exchange is a new input context.
    const std::uint64_t context = p.flow.inputContextGeneration;
    p.key('p');
    EXPECT_GT(p.flow.inputContextGeneration, context);
    const std::shared_ptr<const DialogInput> exchange = p.flow.innInput();
    EXPECT_STREQ(exchange->name, "CREATE_EXCHANGE");
    EXPECT_EQ(exchange->hits.size(), 8u);
    EXPECT_EQ(exchange->hits[7], (DialogHit{118, 58, 142, 78, 27, InputButton{"create2.icn", 0, 118, 58}}));
    EXPECT_FALSE(exchange->anyKey);
    p.key(27);

    p.startNaming();
    const std::shared_ptr<const DialogInput> naming = p.flow.innInput();
    EXPECT_EQ(naming->name, nullptr);
    EXPECT_TRUE(naming->hits.empty());
    EXPECT_EQ(naming->keys, (std::vector<std::uint32_t>{27, 13, 8, 274}));
    EXPECT_TRUE(naming->acceptsText);
}

TEST(InnCreation, creatingIntoTheLastFreeSlotSavesAndFadesBackToTheInn) {
    CreationPlay p(2);
    p.openCreation();
    ASSERT_EQ(p.create().slots.size(), 2u);
    const std::uint8_t firstSlot = p.create().slots[0];
    const std::uint8_t lastSlot = p.create().slots[1];
    const std::vector<std::uint8_t> members = p.party.party.members.plain();

    // The first character goes into the first free slot; the next one starts
    // with a fresh roll.
    const VornCreateAttributes attributes = p.create().attributes;
    p.startNaming();
    const std::uint32_t cls = *p.create().chosenClass;
    p.type("ab cd");
    VornCombatRandom next(*p.play.journey.world->session.gameplayRandom);
    const VornCreateAttributes nextRoll = vornCreateRoll(next);
    p.key(13);
    const VornCharacter& created = p.party.roster.at(firstSlot);
    EXPECT_EQ(created.name.get(), "Ab Cd");
    EXPECT_EQ(created.characterClass.get(), cls);
    const auto expected =
        vornCreatedCharacter(firstSlot, "Ab Cd", cls, attributes, kCreationInnCell.map, *p.party.gameplayContext);
    EXPECT_TRUE(created == expected.first);
    ASSERT_TRUE(p.party.roster.combatInputs[firstSlot].has_value());
    EXPECT_TRUE(*p.party.roster.combatInputs[firstSlot] == expected.second);
    EXPECT_EQ(p.party.party.members.plain(), members);
    EXPECT_EQ(p.flow.innUi->mode, 7u);
    EXPECT_FALSE(p.create().naming);
    EXPECT_EQ(p.create().slots, std::vector<std::uint8_t>{lastSlot});
    EXPECT_EQ(p.create().attributes, nextRoll);
    EXPECT_EQ(p.saves, 0u);
    EXPECT_TRUE(p.journey.guard->current());

    // The second fills the roster: the forced save and the closing fade.
    p.startNaming();
    p.type("x");
    p.key(13);
    EXPECT_EQ(p.party.roster.at(lastSlot).name.get(), "X");
    EXPECT_EQ(p.saves, 1u);
    EXPECT_EQ(p.flow.innUi->mode, 9u);
    EXPECT_EQ(p.flow.innUi->fade, 128);
    EXPECT_TRUE(p.party.innSignedIn);

    EXPECT_EQ(p.stepsToLeave(9), 33u);
    ASSERT_EQ(p.flow.innUi->mode, 10u);
    EXPECT_EQ(p.stepsToLeave(10), 33u);
    ASSERT_TRUE(p.flow.innUi);
    EXPECT_EQ(p.flow.innUi->mode, 3u);
    EXPECT_FALSE(p.flow.innUi->create);
    EXPECT_TRUE(p.flow.innUi->returnFrame.pixels.empty());
    // Back on the Inn screen, with the lodged list from its first row.
    const IndexedFrame inn =
        drawVornInn(creationTexts(), test::dialogBaseFrame(), test::dialogFont(), p.party,
                    vornInnLodged(p.party, p.camera, *p.flow.innUi), 0, test::dialogBlocks());
    EXPECT_TRUE(test::sameFrame(p.play.shown, inn));
    EXPECT_FALSE(p.flow.nextPresentationDeadline());
    EXPECT_EQ(p.saves, 1u);
}

TEST(InnCreation, aFullDiskKeepsCreationUntilTheNextInputSavesAgain) {
    CreationPlay p;
    p.openCreation();
    p.failures = 1;
    p.key(27);
    EXPECT_EQ(p.saves, 1u);
    EXPECT_EQ(p.flow.innUi->mode, 8u);
    EXPECT_EQ(p.flow.innUi->message, creationText("SAVE_AS_SPACE"));
    EXPECT_TRUE(p.journey.guard->current());
    EXPECT_TRUE(test::sameFrame(p.play.shown,
                                drawVornErrorScroll(creationTexts(), paintedDice(p.create().details, p.create().dice),
                                                    test::dialogFont(), creationText("SAVE_AS_SPACE"))));
    // Waiting does nothing; the next input retries.
    p.play.journey.milliseconds += 1'000;
    EXPECT_FALSE(p.flow.updateInn());
    EXPECT_FALSE(p.flow.nextPresentationDeadline());
    p.key('q');
    EXPECT_EQ(p.saves, 2u);
    EXPECT_TRUE(p.flow.innUi->message.empty());
    EXPECT_EQ(p.flow.innUi->mode, 9u);

    // Another cause is told in the player's words.
    CreationPlay other;
    other.openCreation();
    other.flow.innSaveTransaction = [] { throw HostSystemFailure("Create temporary save", EROFS); };
    other.press(CancelInteractionAction{});
    EXPECT_EQ(other.flow.innUi->message, "Read-only disk: not saved.");
    EXPECT_EQ(other.flow.innUi->mode, 8u);

    // One of no known cause naming a deep folder reads as such, the log has
    // the text, and creation goes on.
    CreationPlay deep;
    deep.openCreation();
    const std::string failure = "Save writer refused /home/" + std::string(183, 'p') +
                                "/.local/share/Kestrin/Saves/slot-3.kvsave: the snapshot is larger than a save "
                                "may be";
    deep.flow.innSaveTransaction = [&failure] { throw std::runtime_error(failure); };
    const test::StreamCapture err(std::cerr);
    ASSERT_NO_THROW(deep.press(CancelInteractionAction{}));
    EXPECT_EQ(deep.flow.innUi->message, kVornUnknownSaveCause);
    EXPECT_EQ(deep.flow.innUi->mode, 8u);
    EXPECT_FALSE(deep.flow.closed);
    EXPECT_TRUE(test::sameFrame(deep.play.shown,
                                drawVornScrollCutToFit(creationTexts(), paintedDice(deep.create().details, deep.create().dice),
                                                     test::dialogFont(), std::string(kVornUnknownSaveCause))));
    EXPECT_NE(err.text().find(failure), std::string::npos) << err.text();
}

TEST(InnCreation, withNoFreeSlotTheOpeningFadeLeavesOverABlackPicture) {
    CreationPlay p(0);
    p.openInn();
    ASSERT_TRUE(vornCreateSlots(p.party.roster).empty());
    p.key('c');
    EXPECT_EQ(p.stepsToLeave(5), 33u);
    EXPECT_EQ(p.flow.innUi->mode, 9u);
    EXPECT_EQ(p.saves, 1u);
    EXPECT_EQ(p.backdrops, 0u);
    const std::vector<std::uint8_t>& pixels = p.flow.innUi->snapshot.pixels;
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v == 0; }));
    // The closing fade runs over that black picture.
    ASSERT_TRUE(p.step());
    IndexedFrame black = p.flow.innUi->snapshot;
    black.palette = fadedPalette(black, 124);
    EXPECT_TRUE(test::sameFrame(p.play.shown, black));
    EXPECT_EQ(p.stepsToLeave(9), 32u);
    EXPECT_EQ(p.stepsToLeave(10), 33u);
    EXPECT_EQ(p.flow.innUi->mode, 3u);
}

TEST(InnCreation, aRefusedRecordKeepsTheNameBeingTyped) {
    CreationPlay p;
    p.openCreation();
    p.startNaming();
    p.type("x");
    const std::vector<std::uint8_t> free = vornCreateSlots(p.party.roster);
    // A ticket from before the journey moved on is refused.
    const VornEncounterFlow::Ticket stale = *p.flow.frameTicket;
    ASSERT_TRUE(p.journey.innRoll(p.journey.ticket()));
    p.flow.frameTicket = stale;
    const std::uint64_t generation = p.flow.journeyInputGeneration;
    p.flow.handleInn(DialogKeyAction{13});
    EXPECT_EQ(vornCreateSlots(p.party.roster), free);
    EXPECT_TRUE(p.create().naming);
    EXPECT_EQ(p.create().nameInput.text, "X");
    EXPECT_EQ(p.flow.journeyInputGeneration, generation);
}

TEST(InnCreation, missingProvidersAndRefusedPreparationsFailClearly) {
    {
        CreationPlay p;
        p.flow.createScreen = nullptr;
        p.openInn();
        p.key('c');
        EXPECT_EQ(test::thrownBy([&] { p.stepsToLeave(5); }), "Missing original Create screen provider");
    }
    {
        CreationPlay p;
        p.openCreation();
        p.journey.busy = true;
        EXPECT_EQ(test::thrownBy([&] { p.flow.renderInn(false); }), "Create presentation failed");
        EXPECT_EQ(test::thrownBy([&] { p.flow.rollCreate(); }), "Create roll authority unavailable");
        p.journey.busy = false;
        p.flow.dosTexts = nullptr;
        EXPECT_EQ(test::thrownBy([&] { p.flow.refreshCreateDetails(); }), "DOS dialog text provider is missing");
    }
}

}  // namespace
}  // namespace kestrin
