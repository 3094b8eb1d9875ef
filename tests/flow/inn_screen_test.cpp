// The Inn screen over real journeys in the service towns, played by the event
// flow: opening at a session start and after a Sign In, the scroll's timed
// steps and the keys that skip it, the pictures of each mode, the roster
// keys, leaving through the forced save, and the forced save's sites and
// marks. The party lodges by the Tavern's Sign In at the start city (Hollin
// 28, first half) or at Umbrane 37 (second half).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio.h"
#include "flow/event_flow_screens.h"
#include "flow/journey/continuations.h"
#include "flow/journey/journey_capture.h"
#include "formats/text_renderer.h"
#include "host/system.h"
#include "input/input_keys.h"
#include "input/presentation_clock.h"
#include "model/restore_guard.h"
#include "saves/save_failure.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/flow/journey_play.h"
#include "support/flow/service_town.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/journal_resources.h"
#include "ui/character_sheet.h"
#include "ui/journal.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"
#include "ui/inn_ui.h"

namespace kestrin {
namespace {

using fixtures::ServiceTownRegion;
using InnTavern = VornEncounterFlow::SmithContinuation;

// The start city's Inn cell, where a new game begins.
const VornCamera kInnStartCity{ServiceTownRegion::kStartCity, 18, 4, VornDirection::West};

// The Inn's texts: templates of our own, read back through the UI module.
const VornDosText& innScreenTexts() {
    static const VornDosText texts = [] {
        fixtures::EnglishDosModuleWriter writer = test::dialogModuleWriter();
        writer.setText("INN_FULL", "Inn is full");
        writer.setText("INN_NO_MEMBERS", "Nobody leaves");
        writer.setText("INN_DELETE_SWORD", "Keeps the sword");
        writer.setText("CREATE_ROSTER_FULL", "Roster full");
        writer.setText("INN_DELETE_CONFIRM", "Delete %s the %s?");
        writer.setText("SAVE_AS_SPACE", "Disk full");
        return VornDosText(writer.build());
    }();
    return texts;
}

std::string innScreenText(std::string_view key) { return std::string(innScreenTexts().scalar(key)); }

// A service-town journey played by the event flow with the Inn's hooks: the
// dialog test picture as the Inn's base, the block-painting sprite drawer,
// our texts, a recorder of the journey's sounds and an Inn save hook that
// counts, runs `during` and fails `failures` more times with a full disk.
struct InnScreenPlay {
    explicit InnScreenPlay(const VornCamera& at = kInnStartCity)
        : play(fixtures::JourneyStart::NewGame, ServiceTownRegion::region()),
          flow(*play.flow),
          journey(*flow.encounter),
          party(play.journey.party),
          camera(play.journey.camera) {
        play.show(flow.frameCopy());
        if (!(at == camera)) fixtures::moveJourney(play.journey, journey, at);
        journey.publishPhase(VornEncounterFlow::kIdlePhase);
        flow.dosTexts = &innScreenTexts();
        flow.drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
            test::paintDialogBlock(frame, name, index, x, y);
        };
        flow.innScreen = [](const VornPartyState&) { return test::dialogBaseFrame(); };
        flow.innSaveTransaction = [this] {
            ++saves;
            if (during) during();
            if (failures > 0) {
                --failures;
                throw HostSystemFailure("Save write", ENOSPC);
            }
        };
        journey.soundSink = [this](const VornJourneySoundRequest& request) { sounds.push_back(request); };
    }

    // The Tavern's Sign In through the journey, the visit's departure and
    // the end of the map event: the party is at the Inn, nothing at work.
    void lodge() {
        signIn();
        journey.endJourneyEvent();
        flow.smithUi.reset();
        flow.serviceDeparted = false;
        ASSERT_TRUE(party.innSignedIn);
    }
    // The same up to the visit's departure: the map event still holds the
    // journey, its settlement owed; the Tavern screen in its Sign In mode
    // has recorded the departure.
    void signIn() {
        journey.beginJourneyEvent(true);
        ASSERT_TRUE(journey.beginSmith([] {}, InnTavern::kTavern));
        std::uint64_t revision = 0;
        ASSERT_TRUE(journey.serviceSmithPreparation(revision));
        while (!journey.signIn()) {
        }
        while (!journey.departSmith()) {
        }
        flow.smithUi = std::make_unique<VornEventFlow::SmithUi>();
        flow.smithUi->artFrame = IndexedFrame(320, 200);  // the Tavern draws over its art
        flow.smithUi->screen = 3;
        flow.smithUi->signInMode = true;
        flow.serviceDeparted = true;
    }

    // Named characters outside the party lodged here, in roster slots 6 on.
    void bench(std::uint8_t count) {
        for (std::uint8_t i = 0; i < count; ++i) {
            const auto slot = static_cast<std::uint8_t>(6 + i);
            VornCharacter character = party.roster.at(1);
            character.identity = slot;
            character.name = std::string("Bench") + static_cast<char>('A' + i);
            character.lodgingMap = camera.map.number;
            character.lodgingSide = static_cast<std::uint8_t>(camera.map.side);
            party.roster.at(slot) = character;
        }
        journey.retainJourney();
        journey.rebaseGuard();
    }

    // Moves the clock to the scroll's deadline, runs the update and shows
    // the frame it returns.
    std::optional<IndexedFrame> step() {
        const std::uint64_t milliseconds =
            (flow.innUi->deadline + PresentationClock::kNanosecondsPerMillisecond - 1) /
            PresentationClock::kNanosecondsPerMillisecond;
        if (milliseconds > play.journey.milliseconds) play.journey.milliseconds = milliseconds;
        std::optional<IndexedFrame> next = flow.updateInn();
        if (next) play.show(*next);
        return next;
    }

    // Opens the Inn at a session start and brings it to the open screen.
    void openScreen() {
        play.show(flow.openInn(false));
        while (flow.innUi->mode != 3) {
            if (flow.innUi->mode == 2) {
                press(DialogKeyAction{'q'});
            } else {
                ASSERT_TRUE(step());
            }
        }
    }

    IndexedFrame press(const InputAction& action) {
        IndexedFrame next = flow.handleInn(action);
        play.show(next);
        return next;
    }
    IndexedFrame key(std::uint32_t code) { return press(DialogKeyAction{code}); }

    std::vector<std::uint8_t> members() const { return party.party.members.plain(); }

    // The open screen as the dialog functions draw it.
    IndexedFrame expectedScreen() const {
        const VornEventFlow::InnUi& ui = *flow.innUi;
        return drawVornInn(innScreenTexts(), test::dialogBaseFrame(), test::dialogFont(), party,
                           vornInnLodged(party, camera, ui), ui.page, test::dialogBlocks());
    }

    test::JourneyPlay play;
    VornEventFlow& flow;
    VornEncounterFlow& journey;
    VornPartyState& party;
    VornCamera& camera;
    std::uint32_t saves = 0;
    std::uint32_t failures = 0;
    std::function<void()> during;
    std::vector<VornJourneySoundRequest> sounds;
};

// An engine that knows both Inn songs; it only records what is asked.
std::shared_ptr<VornAudio> innScreenAudio() {
    test::AudioEngineBuilder builder;
    builder.output = false;
    const std::vector<std::uint8_t> song = test::busyStereoSong().bytes();
    for (const char* name : {"inn.m", "newbrigh.m"}) builder.resources.files[name] = song;
    return builder.make();
}

TEST(InnScreen, ourTemplatesAreTheTextsShown) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"INN_FULL", "Inn is full"},          {"INN_NO_MEMBERS", "Nobody leaves"},
        {"INN_DELETE_SWORD", "Keeps the sword"}, {"CREATE_ROSTER_FULL", "Roster full"},
        {"SAVE_AS_SPACE", "Disk full"},
    };
    for (const auto& [key, text] : cases) {
        const std::string shown = innScreenText(key);
        EXPECT_EQ(shown.substr(0, text.size()), text) << key;
        EXPECT_EQ(shown.find_first_not_of(' ', text.size()), std::string::npos) << key;
    }
}

TEST(InnScreen, aSessionStartOpensTheInnWithItsSong) {
    struct Case {
        VornCamera at;
        std::uint32_t mode;
        const char* song;
    };
    const std::vector<Case> cases = {
        {kInnStartCity, 1, "inn.m"},
        {ServiceTownRegion::umbraneTownCamera(), 3, "newbrigh.m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        InnScreenPlay p(c.at);
        EXPECT_EQ(test::thrownBy([&] { p.flow.openInn(false); }), "Inn entry unavailable");  // not at the Inn
        p.lodge();
        p.play.journey.program.audio = innScreenAudio();
        p.play.journey.milliseconds = 2'000;
        p.flow.explorationPassArmed = true;
        p.journey.journeyCapture->afterCombat = true;
        const IndexedFrame before = p.flow.frame;
        const std::uint64_t generation = p.flow.journeyInputGeneration;

        const IndexedFrame first = p.flow.openInn(false);
        ASSERT_TRUE(p.flow.innUi);
        const VornEventFlow::InnUi& ui = *p.flow.innUi;
        EXPECT_EQ(ui.mode, c.mode);
        EXPECT_EQ(ui.scrollStep, 1u);
        EXPECT_EQ(ui.creation, 128u);
        EXPECT_EQ(ui.page, 0u);
        EXPECT_EQ(ui.prompt, 0u);
        EXPECT_TRUE(ui.message.empty());
        EXPECT_TRUE(test::sameFrame(ui.backdrop, before));
        // The first 70 Hz boundary after 2 s: 2 s + ceil(10^9 / 70) ns.
        EXPECT_EQ(ui.deadline, 2'014'285'715u);
        EXPECT_TRUE(p.play.journey.program.innMusic);
        EXPECT_EQ(p.play.journey.program.audio->currentName(), c.song);
        EXPECT_FALSE(p.flow.explorationPassArmed);
        EXPECT_FALSE(p.journey.journeyCapture->afterCombat);
        EXPECT_EQ(p.flow.journeyInputGeneration, generation + 1);
        EXPECT_TRUE(p.flow.journeyHandoffPending);
        EXPECT_FALSE(ui.presented);
        EXPECT_TRUE(test::sameFrame(first, p.flow.frame));

        EXPECT_EQ(test::thrownBy([&] { p.flow.openInn(false); }), "Inn entry unavailable");  // already open
    }
}

TEST(InnScreen, theFirstHalfsScrollOpensTheInnOnTheFortySixthUpdate) {
    InnScreenPlay p;
    p.lodge();
    p.bench(2);
    const IndexedFrame backdrop = p.flow.frame;
    const IndexedFrame first = p.flow.openInn(true);
    const VornEventFlow::InnUi& ui = *p.flow.innUi;
    EXPECT_EQ(ui.mode, 0u);
    EXPECT_EQ(ui.scrollStep, 22u);
    EXPECT_FALSE(p.play.journey.program.innMusic);
    EXPECT_TRUE(test::sameFrame(first, drawVornScroll(backdrop, 22, test::dialogBlocks())));
    // Nothing moves before the first frame was presented.
    EXPECT_FALSE(p.flow.updateInn());
    p.play.show(first);

    std::optional<std::uint32_t> musicAt;
    std::uint32_t updates = 0;
    std::uint64_t deadline = ui.deadline;
    while (ui.mode != 3 && updates < 60) {
        const std::uint32_t mode = ui.mode;
        const std::uint32_t scroll = ui.scrollStep;
        ASSERT_TRUE(p.step());
        ++updates;
        if (!musicAt && p.play.journey.program.innMusic) musicAt = updates;
        if ((mode == 0 && scroll > 1) || (mode == 2 && scroll < 22)) {
            // The scroll keeps to the tick grid of its own deadlines.
            EXPECT_EQ(ui.deadline, PresentationClock::after(deadline, 1)) << updates;
        }
        if (ui.mode == 1) {
            IndexedFrame expected = drawVornScroll(p.expectedScreen(), 1, test::dialogBlocks());
            expected.palette = backdrop.palette;
            EXPECT_TRUE(test::sameFrame(p.play.shown, expected));
        }
        deadline = ui.deadline;
    }
    EXPECT_EQ(updates, 46u);
    EXPECT_EQ(musicAt, 23u);
    EXPECT_EQ(ui.scrollStep, 23u);
    EXPECT_TRUE(ui.screenCache.pixels.empty());
    EXPECT_TRUE(test::sameFrame(p.play.shown, p.expectedScreen()));
    // The open screen waits for keys.
    p.play.journey.milliseconds += 1'000;
    EXPECT_FALSE(p.flow.updateInn());
}

TEST(InnScreen, aKeySkipsTheScrollOnceItWasPresented) {
    InnScreenPlay p;
    p.lodge();
    const IndexedFrame first = p.flow.openInn(true);
    // Before the presentation the key changes nothing.
    p.flow.handleInn(DialogKeyAction{'q'});
    EXPECT_EQ(p.flow.innUi->mode, 0u);
    p.play.show(first);
    p.key('q');
    EXPECT_EQ(p.flow.innUi->mode, 4u);
    EXPECT_EQ(p.flow.innUi->scrollStep, 1u);
    ASSERT_TRUE(p.step());
    EXPECT_EQ(p.flow.innUi->mode, 1u);
    EXPECT_TRUE(p.play.journey.program.innMusic);
    // Mode 1 takes no key.
    const std::uint64_t generation = p.flow.journeyInputGeneration;
    p.key('q');
    EXPECT_EQ(p.flow.innUi->mode, 1u);
    EXPECT_EQ(p.flow.journeyInputGeneration, generation);
    ASSERT_TRUE(p.step());
    EXPECT_EQ(p.flow.innUi->mode, 2u);
    p.press(CancelInteractionAction{});
    EXPECT_EQ(p.flow.innUi->mode, 3u);
    EXPECT_EQ(p.flow.innUi->scrollStep, 23u);
    EXPECT_TRUE(test::sameFrame(p.play.shown, p.expectedScreen()));
}

TEST(InnScreen, theSecondHalfOpensAtOnceAfterASignIn) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    p.play.show(p.flow.openInn(true));
    EXPECT_EQ(p.flow.innUi->mode, 3u);
    EXPECT_TRUE(test::sameFrame(p.play.shown, p.expectedScreen()));
}

TEST(InnScreen, pagesMoveByFourWithinTheLodgedList) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    p.bench(4);  // ten lodged: pages 0, 4 and 8
    p.openScreen();
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> steps = {
        {InputKey::Up, 0}, {InputKey::Down, 4}, {InputKey::Down, 8}, {InputKey::Down, 8}, {InputKey::Up, 4},
        {InputKey::Up, 0},
    };
    for (const auto& [code, page] : steps) {
        p.key(code);
        EXPECT_EQ(p.flow.innUi->page, page) << code;
    }
    p.key(InputKey::Down);
    p.key(InputKey::Down);
    EXPECT_TRUE(test::sameFrame(p.play.shown, p.expectedScreen()));
    // Two lodged on the last page: rows 3 and 4 are not there.
    const std::uint64_t generation = p.flow.journeyInputGeneration;
    for (const std::uint32_t row : {'3', '4'}) {
        p.key(row);
        EXPECT_EQ(p.members(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(p.flow.journeyInputGeneration, generation);
    }
}

TEST(InnScreen, addingAndRemovingMembers) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    p.bench(2);
    p.openScreen();
    // A member already in the party: nothing happens.
    const std::uint64_t generation = p.flow.journeyInputGeneration;
    p.key('1');
    EXPECT_EQ(p.flow.journeyInputGeneration, generation);

    // A seventh member: the buzz and the full-Inn text over the screen.
    p.key(InputKey::Down);  // slots 4, 5, 6, 7
    p.key('3');
    EXPECT_EQ(p.members(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_FALSE(p.sounds.empty());
    EXPECT_EQ(p.sounds.back().operation, VornJourneySoundOperation::Effect);
    EXPECT_EQ(p.sounds.back().number, 21u);
    EXPECT_EQ(p.flow.innUi->message, innScreenText("INN_FULL"));
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornErrorScroll(innScreenTexts(), p.expectedScreen(),
                                                                  test::dialogFont(), innScreenText("INN_FULL"))));
    p.key('q');  // dismisses the text
    EXPECT_TRUE(p.flow.innUi->message.empty());

    // Removing the sixth member, then the bench's first joins.
    p.key('r');
    EXPECT_TRUE(p.flow.innUi->removeMode);
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornInnRemove(innScreenTexts(), p.expectedScreen(),
                                                                test::dialogFont(), test::dialogBlocks())));
    p.press(SelectMemberAction{5});
    EXPECT_FALSE(p.flow.innUi->removeMode);
    EXPECT_EQ(p.members(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
    p.key('3');
    EXPECT_EQ(p.members(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 6}));
    EXPECT_TRUE(p.journey.guard->current());
    // Escape closes the remove prompt without a change.
    p.key('r');
    p.key(InputKey::Escape);
    EXPECT_FALSE(p.flow.innUi->removeMode);
    EXPECT_EQ(p.members().size(), 6u);
}

TEST(InnScreen, deletingALodgedCharacter) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    p.bench(1);
    p.party.roster.at(6).lodgingSide = 0;  // lodged at map 37 of the other half
    p.journey.retainJourney();
    p.journey.rebaseGuard();
    p.openScreen();
    EXPECT_EQ(vornInnLodged(p.party, p.camera, *p.flow.innUi).size(), 6u);
    // The knight carries item 34: the Inn keeps him.
    p.key('d');
    EXPECT_EQ(p.flow.innUi->prompt, 1u);
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornInnDelete(innScreenTexts(), p.expectedScreen(),
                                                                test::dialogFont(), test::dialogBlocks())));
    p.key('1');
    EXPECT_EQ(p.flow.innUi->prompt, 0u);
    EXPECT_FALSE(p.flow.innUi->hasSelection);
    EXPECT_EQ(p.flow.innUi->message, innScreenText("INN_DELETE_SWORD"));
    p.key('q');

    // The cleric: asked by name and class; "n" keeps her.
    p.key('d');
    p.key('2');
    EXPECT_EQ(p.flow.innUi->prompt, 2u);
    EXPECT_EQ(p.flow.innUi->selectedSlot, 1);
    const VornCharacter cleric = p.party.roster.at(1);
    const std::string question = vornDialogFormat(innScreenTexts().scalar("INN_DELETE_CONFIRM"),
                                                  {vornLiteralText(cleric.name.get()), "Cleric"});
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornConfirm(p.expectedScreen(), test::dialogFont(), question,
                                                              false, test::dialogBlocks(), false, false)));
    p.key('n');
    EXPECT_EQ(p.flow.innUi->prompt, 0u);
    EXPECT_FALSE(p.flow.innUi->hasSelection);

    // "y" deletes her, saves, and lists both halves from now on.
    p.key('d');
    p.key('2');
    p.key('y');
    EXPECT_EQ(p.saves, 1u);
    EXPECT_EQ(p.flow.innUi->prompt, 0u);
    EXPECT_FALSE(p.flow.innUi->hasSelection);
    EXPECT_TRUE(p.flow.innUi->listAllSides);
    EXPECT_EQ(vornInnLodged(p.party, p.camera, *p.flow.innUi), (std::vector<std::uint8_t>{0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(p.party.roster.at(1), vornDeletedCharacter(1));
    EXPECT_EQ(p.members(), (std::vector<std::uint8_t>{0, 2, 3, 4, 5}));
    EXPECT_TRUE(p.journey.guard->current());
    EXPECT_TRUE(test::sameFrame(p.play.shown, p.expectedScreen()));
}

TEST(InnScreen, aFailedSaveAfterADeletionIsRetriedByTheNextKey) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    p.openScreen();
    p.failures = 1;
    p.key('d');
    p.key('2');
    p.key('y');
    EXPECT_EQ(p.saves, 1u);
    EXPECT_EQ(p.flow.innUi->prompt, 3u);
    EXPECT_EQ(p.flow.innUi->message, innScreenText("SAVE_AS_SPACE"));
    EXPECT_EQ(p.party.roster.at(1), vornDeletedCharacter(1));
    EXPECT_TRUE(p.journey.guard->current());
    p.key('q');
    EXPECT_EQ(p.saves, 2u);
    EXPECT_EQ(p.flow.innUi->prompt, 0u);
    EXPECT_TRUE(p.flow.innUi->message.empty());
}

// A forced save that fails with a text naming a deep folder and no cause
// the player's sentences name: the Inn says the one sentence of an unknown
// cause, the whole text goes to the error stream, and the next key retries.
TEST(InnScreen, aSaveFailureOfNoKnownCauseIsToldAsSuchAndTheNextKeyRetries) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    p.openScreen();
    const std::string failure = "Save writer refused /home/" + std::string(183, 'p') +
                                "/.local/share/Kestrin/Saves/0123456789abcdef/slot-2.kvsave: the snapshot is "
                                "larger than a save may be";
    p.during = [&] {
        if (p.saves == 1) throw std::runtime_error(failure);
    };
    p.key('d');
    p.key('2');
    const test::StreamCapture err(std::cerr);
    ASSERT_NO_THROW(p.key('y'));
    EXPECT_EQ(p.flow.innUi->prompt, 3u);
    EXPECT_EQ(p.flow.innUi->message, kVornUnknownSaveCause);
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornScrollCutToFit(innScreenTexts(), p.expectedScreen(),
                                                                   test::dialogFont(),
                                                                   std::string(kVornUnknownSaveCause))));
    EXPECT_FALSE(p.flow.closed);
    EXPECT_NE(err.text().find(failure), std::string::npos) << err.text();
    p.key('q');
    EXPECT_EQ(p.saves, 2u);
    EXPECT_TRUE(p.flow.innUi->message.empty());
}

TEST(InnScreen, leavingWithoutMembersStays) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    p.openScreen();
    for (int i = 0; i < 6; ++i) {
        p.key('r');
        p.press(SelectMemberAction{0});
    }
    ASSERT_TRUE(p.members().empty());
    p.key('r');
    EXPECT_FALSE(p.flow.innUi->removeMode);  // nobody to remove
    p.key('x');
    EXPECT_EQ(p.flow.innUi->message, innScreenText("INN_NO_MEMBERS"));
    EXPECT_TRUE(p.party.innSignedIn);
    EXPECT_EQ(p.saves, 0u);
}

TEST(InnScreen, aFullDiskAtTheExitKeepsThePartyAtTheInnUntilLeavingAgainSaves) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    p.openScreen();
    p.play.journey.program.innMusic = true;
    p.failures = 1;
    p.key('x');
    ASSERT_TRUE(p.flow.innUi);
    EXPECT_EQ(p.flow.innUi->message, innScreenText("SAVE_AS_SPACE"));
    EXPECT_TRUE(p.party.innSignedIn);
    EXPECT_TRUE(p.journey.guard->current());
    EXPECT_TRUE(p.play.journey.program.innMusic);
    p.key(' ');  // dismisses the text only
    EXPECT_TRUE(p.flow.innUi);
    EXPECT_EQ(p.saves, 1u);

    // The second attempt saves inside the save boundary of a forced save.
    bool captured = false;
    p.during = [&] {
        EXPECT_TRUE(p.flow.forcedSaveActive);
        EXPECT_TRUE(p.journey.journeyCapture->saving);
        EXPECT_FALSE(p.flow.dispatching);
        EXPECT_FALSE(p.party.innSignedIn);
        const VornEventFlow::SaveBoundary boundary = p.flow.beginSave();
        captured = p.flow.saveCurrent(boundary);
        p.flow.endSave(boundary);
    };
    p.press(CancelInteractionAction{});
    EXPECT_EQ(p.saves, 2u);
    EXPECT_TRUE(captured);
    EXPECT_FALSE(p.flow.innUi);
    EXPECT_FALSE(p.party.innSignedIn);
    EXPECT_TRUE(p.flow.innClosing);
    EXPECT_FALSE(p.flow.forcedSaveActive);
    EXPECT_FALSE(p.journey.journeyCapture->saving);
    EXPECT_FALSE(p.play.journey.program.innMusic);
    EXPECT_EQ(p.camera.map, ServiceTownRegion::kUmbraneTown);
    EXPECT_TRUE(p.journey.guard->current());
}

TEST(InnScreen, forcedSaveRefusals) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedJourneySave(false); }), "Inn Save site unavailable");  // no Inn
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedInnSave(); }), "Inn Save site unavailable");
    p.openScreen();
    // At the Inn with no deletion owed there is nothing to save.
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedJourneySave(false); }), "Inn Save site unavailable");
    p.flow.innUi->prompt = 3;
    p.journey.journeyCapture->savedBoundaryGeneration = p.journey.boundary.generation + 1;
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedJourneySave(false); }), "Stale Inn Exit capture");
    p.journey.journeyCapture->savedBoundaryGeneration = p.journey.boundary.generation;
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedJourneySave(true); }), "Inn Save transaction unavailable");
    p.flow.endingSaveTransaction = [](std::optional<VornSaveSnapshot>&) {};
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedJourneySave(true); }), "Ending Save site unavailable");

    // A nested save is refused; the hook's own failure passes through and
    // every mark comes back.
    std::string nested;
    p.during = [&] { nested = test::thrownBy([&] { p.flow.forcedInnSave(); }); };
    p.failures = 1;
    p.flow.dispatching = true;
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedInnSave(); }), hostErrorMessage("Save write", ENOSPC));
    EXPECT_EQ(nested, "Inn Save transaction unavailable");
    EXPECT_TRUE(p.flow.dispatching);
    EXPECT_FALSE(p.flow.forcedSaveActive);
    EXPECT_FALSE(p.journey.journeyCapture->saving);
    p.flow.dispatching = false;

    // A successful save leaves the flow's ticket current.
    p.during = {};
    p.flow.forcedInnSave();
    EXPECT_EQ(p.saves, 2u);
    EXPECT_EQ(p.flow.frameTicket, p.journey.ticket());

    p.flow.innSaveTransaction = {};
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedInnSave(); }), "Inn Save transaction unavailable");
}

TEST(InnScreen, renderingNeedsTheInnPictureAndARefreshKeepsTheInput) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    p.openScreen();
    const std::uint64_t generation = p.flow.journeyInputGeneration;
    const IndexedFrame refreshed = p.flow.renderInn(true);
    EXPECT_EQ(p.flow.journeyInputGeneration, generation);
    EXPECT_TRUE(p.flow.inputHandoffPending);
    EXPECT_FALSE(p.flow.journeyHandoffPending);
    EXPECT_TRUE(test::sameFrame(refreshed, p.expectedScreen()));
    p.play.show(refreshed);
    EXPECT_TRUE(p.flow.innUi->presented);

    p.flow.innScreen = {};
    EXPECT_EQ(test::thrownBy([&] { p.flow.renderInn(false); }), "Missing original Inn screen provider");
}

TEST(InnScreen, theSignInIsSavedWhileItsMapEventHoldsTheJourney) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.signIn();
    ASSERT_EQ(p.journey.journeyPhase(), VornEncounterFlow::kEventPhase);
    bool captured = false;
    p.during = [&] {
        const VornEventFlow::SaveBoundary boundary = p.flow.beginSave();
        captured = p.flow.saveCurrent(boundary);
        p.flow.endSave(boundary);
    };
    p.journey.journeyCapture->savedBoundaryGeneration = 0;
    p.flow.forcedJourneySave(false);
    EXPECT_EQ(p.saves, 1u);
    EXPECT_TRUE(captured);
    EXPECT_EQ(p.journey.journeyCapture->savedBoundaryGeneration, p.journey.boundary.generation);
    EXPECT_EQ(p.journey.journeyPhase(), VornEncounterFlow::kEventPhase);

    // Once the settlement is no longer owed, or other work joined the
    // event's, the Sign In is no place to save.
    p.journey.settlementPending = false;
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedInnSave(); }), "Inn Save service release unavailable");
    p.journey.settlementPending = true;
    const std::uint64_t delivery = p.journey.boundary.hold(VornCombatBoundary::Work::TreasureDelivery);
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedInnSave(); }), "Inn Save service release unavailable");
    p.journey.boundary.release(VornCombatBoundary::Work::TreasureDelivery, delivery);
    // Without the recorded departure it is not the Sign In's save either.
    p.flow.serviceDeparted = false;
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedInnSave(); }), "Inn Save site unavailable");
    EXPECT_EQ(p.saves, 1u);
}

TEST(InnScreen, anEndingSavesItsSnapshotInsideItsEvent) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    std::vector<std::uint32_t> saved;
    p.flow.endingSaveTransaction = [&](std::optional<VornSaveSnapshot>& cached) {
        saved.push_back(cached ? cached->food : 0);
    };
    p.flow.endingFinishing = true;
    p.flow.forcedSnapshot.emplace();
    p.flow.forcedSnapshot->food = 77;
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedJourneySave(true); }), "Ending Save site unavailable");  // no event
    p.journey.beginJourneyEvent(true);
    p.flow.forcedJourneySave(true);
    EXPECT_EQ(saved, std::vector<std::uint32_t>{77});
    EXPECT_EQ(p.journey.journeyCapture->savedBoundaryGeneration, p.journey.boundary.generation);
    EXPECT_EQ(p.saves, 0u);
    p.flow.endingFinishing = false;
    EXPECT_EQ(test::thrownBy([&] { p.flow.forcedJourneySave(true); }), "Ending Save site unavailable");
}

TEST(InnScreen, theExplorationFlowHandsTheOpenInnItsInputUpdatesAndDeadlines) {
    InnScreenPlay p;
    p.lodge();
    p.play.show(p.flow.openInn(false));
    VornEventFlow::InnUi& ui = *p.flow.innUi;
    ASSERT_EQ(ui.mode, 1u);
    EXPECT_EQ(p.flow.nextPresentationDeadline(), ui.deadline);
    // Mode 1 takes nothing; the scroll's mode 2 takes any key.
    InputContext context = p.flow.inputContext(p.play.seal);
    ASSERT_TRUE(context.dialog);
    EXPECT_TRUE(context.dialog->keys.empty());
    EXPECT_FALSE(context.dialog->anyKey);
    p.play.journey.milliseconds = (ui.deadline + 999'999) / 1'000'000;
    const std::optional<IndexedFrame> unrolling = p.flow.updatePresentation();
    ASSERT_TRUE(unrolling);
    p.play.show(*unrolling);
    EXPECT_EQ(ui.mode, 2u);
    context = p.flow.inputContext(p.play.seal);
    EXPECT_TRUE(context.dialog->anyKey);
    EXPECT_TRUE(context.acceptsInput);

    p.play.press(DialogKeyAction{'q'});
    EXPECT_EQ(ui.mode, 3u);
    EXPECT_FALSE(p.flow.nextPresentationDeadline());
    context = p.flow.inputContext(p.play.seal);
    EXPECT_TRUE(context.acceptsInput);
    for (const std::uint32_t key : {std::uint32_t{'x'}, std::uint32_t{'d'}, InputKey::Up, InputKey::Escape}) {
        EXPECT_TRUE(context.dialog->accepts(key)) << key;
    }
    p.play.press(DialogKeyAction{'r'});
    EXPECT_TRUE(ui.removeMode);
    // A stale generation, or an action on no frame, is dropped before the
    // Inn sees it.
    p.flow.handle(DialogKeyAction{InputKey::Escape}, p.flow.journeyInputGeneration - 1, p.play.seal);
    EXPECT_TRUE(ui.removeMode);
    p.flow.handle(DialogKeyAction{InputKey::Escape}, p.flow.journeyInputGeneration, nullptr);
    EXPECT_TRUE(ui.removeMode);
    // The journey's rendering shows the Inn while it is open.
    const IndexedFrame drawn = p.flow.renderEncounter(false, false, false);
    EXPECT_TRUE(test::sameFrame(drawn, drawVornInnRemove(innScreenTexts(), p.expectedScreen(), test::dialogFont(),
                                                         test::dialogBlocks())));
}

TEST(InnScreen, emptyAndFullRostersRefuseDeletionAndCreation) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.lodge();
    p.bench(18);  // roster slots 0 to 23 all lodged here
    p.openScreen();
    const std::uint64_t generation = p.flow.journeyInputGeneration;
    p.key('c');
    EXPECT_EQ(p.flow.innUi->message, innScreenText("CREATE_ROSTER_FULL"));
    EXPECT_EQ(p.flow.journeyInputGeneration, generation + 1);
    p.key('q');

    // Nobody lodged here on this half: "d" opens nothing.
    for (std::uint8_t slot = 0; slot < 24; ++slot) p.party.roster.at(slot).lodgingMap = 99;
    p.journey.retainJourney();
    p.journey.rebaseGuard();
    p.key('d');
    EXPECT_EQ(p.flow.innUi->prompt, 0u);
}

TEST(InnScreen, aFailedSignInSaveShowsInTheTavernAndTheNextCallSavesAgain) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    EXPECT_EQ(test::thrownBy([&] { p.flow.finishSignIn(); }), "Sign In settlement unavailable");
    p.signIn();
    p.flow.serviceDeparted = false;
    EXPECT_EQ(test::thrownBy([&] { p.flow.finishSignIn(); }), "Sign In settlement unavailable");
    p.flow.serviceDeparted = true;
    p.flow.smithUi->signInMode = false;
    EXPECT_EQ(test::thrownBy([&] { p.flow.finishSignIn(); }), "Sign In settlement unavailable");
    p.flow.smithUi->signInMode = true;

    // The town's song comes back at level 223 before the save.
    p.play.journey.program.audio = innScreenAudio();
    std::shared_ptr<VornAudio> expected = innScreenAudio();
    const auto& music = p.play.journey.world->session.mapMusic;
    expected->requestMap(p.camera.map, p.play.journey.world->map(p.camera.map).geometry,
                         music.has_value() ? std::optional<std::uint8_t>(*music) : std::nullopt,
                         p.play.presentationNanoseconds(), 223);
    p.failures = 1;
    const IndexedFrame tavern = p.flow.finishSignIn();
    ASSERT_FALSE(expected->currentName().empty());
    EXPECT_EQ(p.play.journey.program.audio->currentName(), expected->currentName());
    EXPECT_EQ(p.saves, 1u);
    EXPECT_EQ(p.flow.smithUi->status, innScreenText("SAVE_AS_SPACE"));
    EXPECT_EQ(p.flow.smithUi->revision, 1u);
    EXPECT_FALSE(p.flow.signInSettling);
    EXPECT_FALSE(p.flow.innUi);
    EXPECT_TRUE(test::sameFrame(tavern, p.flow.frame));
    EXPECT_TRUE(p.journey.guard->current());

    // The next call saves again, once. This Sign In was made by hand with
    // no town event behind it, so the settlement after the save has nothing
    // to resume.
    EXPECT_EQ(test::thrownBy([&] { p.flow.finishSignIn(); }), "Service Event settlement owner is absent or stale");
    EXPECT_EQ(p.saves, 2u);
    EXPECT_TRUE(p.flow.signInSettling);
    EXPECT_EQ(test::thrownBy([&] { p.flow.finishSignIn(); }), "Service Event settlement owner is absent or stale");
    EXPECT_EQ(p.saves, 2u);
}

// The Sign In's save refused with a text naming a deep folder and no known
// cause: the Tavern says so and stays, the whole goes to the error stream.
TEST(InnScreen, aSignInSaveRefusedOfNoKnownCauseIsToldInTheTavern) {
    InnScreenPlay p(ServiceTownRegion::umbraneTownCamera());
    p.signIn();
    p.flow.serviceDeparted = true;
    p.flow.smithUi->signInMode = true;
    const std::string failure = "Save writer refused /home/" + std::string(183, 'p') +
                                "/.local/share/Kestrin/Saves/slot-4.kvsave: the snapshot is larger than a save "
                                "may be";
    p.during = [&] { throw std::runtime_error(failure); };
    const test::StreamCapture err(std::cerr);
    IndexedFrame tavern;
    ASSERT_NO_THROW(tavern = p.flow.finishSignIn());
    EXPECT_EQ(p.flow.smithUi->status, kVornUnknownSaveCause);
    EXPECT_FALSE(p.flow.closed);
    EXPECT_TRUE(test::sameFrame(tavern, p.flow.frame));
    EXPECT_NE(err.text().find(failure), std::string::npos) << err.text();
}

TEST(InnScreen, aMemberKeyOpensTheCharacterSheetAndItsJournalOverTheInn) {
    InnScreenPlay p;
    p.lodge();
    p.openScreen();
    p.flow.journalResource = [](bool quests) { return test::JournalResourceFile(!quests).bytes(); };
    const IndexedFrame inn = p.play.shown;

    p.press(SelectMemberAction{1});
    ASSERT_TRUE(p.flow.innUi);
    EXPECT_EQ(p.flow.innUi->mode, 3u);
    EXPECT_EQ(p.flow.dialogMode, 1u);
    EXPECT_TRUE(p.flow.sheetOpen);
    EXPECT_EQ(p.flow.inventory.member, 1u);
    EXPECT_EQ(p.flow.inventory.rosterId, p.members()[1]);
    EXPECT_NE(p.flow.inventoryHold, 0u);  // the journey's inventory work is held
    EXPECT_TRUE(test::sameFrame(p.flow.inventoryBase, inn));
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornSheet(innScreenTexts(), inn, test::dialogFont(), p.party, 1, 0,
                                                           false, test::dialogBlocks())));
    InputContext context = p.flow.inputContext(p.play.seal);
    ASSERT_TRUE(context.dialog);
    EXPECT_STREQ(context.dialog->name, "SHEET");
    EXPECT_TRUE(context.acceptsInput);

    // The sheet's cursor blinks on the Inn's own update.
    EXPECT_EQ(p.flow.nextPresentationDeadline(), PresentationClock::fromMilliseconds(p.flow.sheetBlinkDeadline));
    p.play.journey.milliseconds = p.flow.sheetBlinkDeadline;
    const std::optional<IndexedFrame> blinked = p.flow.updateInn();
    ASSERT_TRUE(blinked);
    p.play.show(*blinked);
    EXPECT_TRUE(p.flow.sheetBlink);

    // Field 14: the awards journal of the member over the Inn.
    const IndexedFrame sheet = p.play.shown;
    p.key(1015);
    ASSERT_TRUE(p.flow.summaryOpen);
    EXPECT_EQ(p.flow.summaryKind, 4u);
    const std::vector<std::string> awards =
        vornAwardLines(innScreenTexts(), p.party.party.member(p.party.roster, 1), test::JournalResourceFile(true).texts);
    EXPECT_TRUE(test::sameFrame(p.play.shown,
                                drawVornJournal(innScreenTexts(), sheet, test::dialogFont(), p.flow.journal, awards,
                                                test::dialogBlocks(), &p.party.party.member(p.party.roster, 1))));
    context = p.flow.inputContext(p.play.seal);
    EXPECT_STREQ(context.dialog->name, vornJournalInput(true).name);

    p.key(InputKey::Escape);  // the journal goes, the sheet stays
    EXPECT_FALSE(p.flow.summaryOpen);
    EXPECT_EQ(p.flow.dialogMode, 1u);
    p.key(InputKey::Escape);  // the sheet goes: the Inn as it was
    EXPECT_EQ(p.flow.dialogMode, 0u);
    EXPECT_EQ(p.flow.inventoryHold, 0u);
    EXPECT_TRUE(p.journey.boundary.quiet());
    EXPECT_TRUE(test::sameFrame(p.play.shown, p.expectedScreen()));
    EXPECT_STREQ(p.flow.inputContext(p.play.seal).dialog->name, "INN");
}

TEST(InnScreen, closingACharacterViewThatChangedThePartyShowsTheInnOfTheNewOrder) {
    InnScreenPlay p;
    p.lodge();
    p.openScreen();
    const std::vector<std::uint8_t> before = p.members();
    ASSERT_GE(before.size(), 2u);

    p.press(SelectMemberAction{0});
    p.key('e');
    EXPECT_TRUE(p.flow.exchangeOpen);
    p.press(SelectMemberAction{0});  // with itself: nothing
    EXPECT_TRUE(p.flow.exchangeOpen);
    EXPECT_EQ(p.members(), before);
    p.press(SelectMemberAction{1});
    EXPECT_FALSE(p.flow.exchangeOpen);
    std::vector<std::uint8_t> swapped = before;
    std::swap(swapped[0], swapped[1]);
    EXPECT_EQ(p.members(), swapped);
    // The sheet follows its character to the new place.
    EXPECT_EQ(p.flow.inventory.member, 1u);
    EXPECT_EQ(p.flow.inventory.rosterId, before[0]);
    EXPECT_TRUE(p.journey.guard->current());

    p.key(InputKey::Escape);
    ASSERT_TRUE(p.flow.innUi);
    EXPECT_EQ(p.flow.innUi->mode, 3u);
    EXPECT_EQ(p.flow.dialogMode, 0u);
    EXPECT_TRUE(test::sameFrame(p.play.shown, p.expectedScreen()));
    // The Inn's own keys work again.
    p.key('r');
    EXPECT_TRUE(p.flow.innUi->removeMode);
}

}  // namespace
}  // namespace kestrin
