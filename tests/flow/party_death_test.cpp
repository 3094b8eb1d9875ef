// The party death sequence and the fall's picture on a real journey: the
// new game's party is killed, the host hooks record their sprites and sounds
// and answer fixed sample lengths, and every step is taken only after its
// frame was shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/actions/barrier_work.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "formats/map_resources.h"
#include "input/presentation_clock.h"
#include "support/flow/journey_play.h"
#include "support/flow/service_town.h"
#include "support/host/thrown_message.h"
#include "view/scene_presentation.h"

namespace kestrin {
namespace {

using fixtures::ServiceTownRegion;
using test::JourneyPlay;

constexpr std::uint64_t kDeathTestLaughNs = 400'000'000;  // a fixed laugh length

// A second-half map whose samples and scene come from different archives.
constexpr VornMapIdentity kDeathUmbraneMap{VornSide::Umbrane, 113};

// The service towns grown by the second-half map, on the plan of its town.
fixtures::SyntheticRegion deathUmbraneRegion() {
    fixtures::SyntheticRegion region = ServiceTownRegion::region();
    fixtures::SyntheticRegion::ExtraMap town = region.extraMaps.at(ServiceTownRegion::kUmbraneTown);
    town.dat.mapId = kDeathUmbraneMap.number;
    region.extraMaps[kDeathUmbraneMap] = town;
    return region;
}

struct DeathRig {
    DeathRig() : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::NewGame, fixtures::SyntheticRegion{}) {
        play.show(flow().frameCopy());
        installHooks();
    }

    // A new game's party moved to `at` on the second half, as an event
    // transition moves it.
    explicit DeathRig(const VornCamera& at) : play(fixtures::JourneyStart::NewGame, deathUmbraneRegion()) {
        play.show(flow().frameCopy());
        fixtures::moveJourney(play.journey, *flow().encounter, at);
        flow().encounter->publishPhase(VornEncounterFlow::kIdlePhase);
        installHooks();
        play.redraw();
    }

    void installHooks() {
        flow().encounter->soundSink = [this](const VornJourneySoundRequest& request) { sounds.push_back(request); };
        flow().sampleDuration = [this](const std::string& name, VornSceneArchive archive) {
            asked.push_back(name);
            askedArchives.push_back(archive);
            return name == "fire.voc" ? std::uint64_t{1'000'000'000} : laughNs;
        };
        flow().drawDialogSprite = [this](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
            sprites.push_back(std::string(name) + ":" + std::to_string(index) + "@" + std::to_string(x) + "," +
                              std::to_string(y));
            // Marks the frame so that a picture with this sprite differs.
            frame.pixels.at(static_cast<std::size_t>(sprites.size() % frame.pixels.size())) ^= 0x5a;
        };
    }

    VornEventFlow& flow() { return *play.flow; }

    void killParty() {
        for (const std::uint8_t member : play.journey.party.party.members) {
            play.journey.party.roster.at(member).conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
        }
        flow().encounter->retainJourney();  // the party changed outside the journey
    }

    // Time passes one millisecond at a time; each frame the update makes is
    // shown before the next step. Returns the stage after every shown frame.
    std::vector<std::uint32_t> runDeath(std::size_t limit = 3000) {
        std::vector<std::uint32_t> stages;
        for (std::size_t i = 0; i < limit && !flow().partyDeathComplete(); ++i) {
            play.journey.milliseconds += 3;
            if (const std::optional<IndexedFrame> next = flow().updatePresentation()) {
                play.show(*next);
                const VornEventFlow::DeathSequence& death = flow().death;
                stages.push_back(death.stage);
                if (death.stage == 4) handDeadlines.push_back(death.deadline);
                if (death.stage == 2) laughs.emplace_back(death.laughFrame, death.laughLoops);
                if (death.stage == 6) fades.push_back({death.fadeLevel, next->palette});
            }
        }
        return stages;
    }

    std::vector<std::uint64_t> effects() const {
        std::vector<std::uint64_t> numbers;
        for (const VornJourneySoundRequest& request : sounds) {
            if (request.operation == VornJourneySoundOperation::Effect) numbers.push_back(request.number);
        }
        return numbers;
    }
    std::vector<std::string> samples() const {
        std::vector<std::string> names;
        for (const VornJourneySoundRequest& request : sounds) {
            if (!request.name.empty()) names.push_back(request.name);
        }
        return names;
    }

    JourneyPlay play;
    std::uint64_t laughNs = kDeathTestLaughNs;
    std::vector<VornJourneySoundRequest> sounds;
    std::vector<std::string> asked;
    std::vector<VornSceneArchive> askedArchives;
    std::vector<std::string> sprites;
    std::vector<std::uint64_t> handDeadlines;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> laughs;  // frame and loops of each laugh picture
    struct Fade {
        std::uint32_t level;
        std::array<std::uint8_t, 768> palette;
    };
    std::vector<Fade> fades;
};

std::size_t deathStageCount(const std::vector<std::uint32_t>& stages, std::uint32_t stage) {
    return static_cast<std::size_t>(std::count(stages.begin(), stages.end(), stage));
}

TEST(EventFlowPartyDeath, aLivingPartyIsNotShownDeath) {
    DeathRig rig;
    EXPECT_FALSE(rig.flow().partyDeathRequired());
    rig.play.redraw();
    EXPECT_FALSE(rig.flow().deathFrames);
}

TEST(EventFlowPartyDeath, runsFireLaughHandsAndFadeInOrder) {
    DeathRig rig;
    rig.killParty();
    ASSERT_TRUE(rig.flow().partyDeathRequired());
    rig.play.redraw();
    ASSERT_TRUE(rig.flow().deathFrames);
    EXPECT_EQ(rig.flow().death.stage, 0u);
    EXPECT_EQ(rig.asked, (std::vector<std::string>{"fire.voc", "vornlaff.voc"}));

    const std::vector<std::uint32_t> stages = rig.runDeath();
    ASSERT_TRUE(rig.flow().partyDeathComplete());
    // The fire: heights 0 to 34 by 2 are 18 pictures, the first shown by the redraw.
    EXPECT_EQ(deathStageCount(stages, 0), 17u);
    // The hands: hand steps 22 down to 1 are 22 pictures, 21 steps between them.
    EXPECT_EQ(deathStageCount(stages, 4), 22u);
    // The fade: 128 down to 0 by 4 are 33 pictures; the step that finds 0
    // completes without a picture.
    EXPECT_EQ(deathStageCount(stages, 6), 33u);
    EXPECT_EQ(rig.flow().death.fadeLevel, 0u);
    EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end()));

    EXPECT_TRUE(std::any_of(rig.sprites.begin(), rig.sprites.end(),
                            [](const std::string& s) { return s.rfind("death1.vga", 0) == 0; }));
    EXPECT_TRUE(std::any_of(rig.sprites.begin(), rig.sprites.end(),
                            [](const std::string& s) { return s == "hand14.vga:0@29,0"; }));
    EXPECT_EQ(rig.samples(), (std::vector<std::string>{"fire.voc", "vornlaff.voc"}));
    const std::vector<std::uint64_t> heard = rig.effects();
    EXPECT_NE(std::find(heard.begin(), heard.end(), 33u), heard.end());
}

// Late presentation must not stretch the hands: each deadline is one tick
// after the previous one, not after the time the frame was shown.
TEST(EventFlowPartyDeath, handStepsAreOneTickApartFromThePreviousDeadline) {
    DeathRig rig;
    rig.killParty();
    rig.play.redraw();
    rig.runDeath();
    ASSERT_GE(rig.handDeadlines.size(), 21u);
    for (std::size_t i = 1; i + 1 < rig.handDeadlines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.handDeadlines[i], PresentationClock::after(rig.handDeadlines[i - 1], 1));
    }
}

TEST(EventFlowPartyDeath, aKeyWhileTheHandsShowMovesOnAndOtherKeysAreDropped) {
    DeathRig rig;
    rig.killParty();
    rig.play.redraw();
    // During the fire a key changes nothing.
    rig.play.press(DialogKeyAction{13});
    EXPECT_EQ(rig.flow().death.stage, 0u);
    for (std::size_t i = 0; i < 3000 && rig.flow().death.stage != 4; ++i) {
        rig.play.journey.milliseconds += 3;
        if (const std::optional<IndexedFrame> next = rig.flow().updatePresentation()) rig.play.show(*next);
    }
    ASSERT_EQ(rig.flow().death.stage, 4u);
    EXPECT_TRUE(rig.flow().inputContext(rig.play.seal).acceptsInput);
    rig.play.press(DialogKeyAction{13});
    EXPECT_EQ(rig.flow().death.stage, 5u);
    EXPECT_FALSE(rig.flow().inputContext(rig.play.seal).acceptsInput);
}

TEST(EventFlowPartyDeath, soundEffectsOffSkipTheLaughPictures) {
    DeathRig rig;
    VornSoundOptions quiet = rig.play.journey.party.soundOptions.get();
    quiet.effects = 0;
    rig.play.journey.party.soundOptions = quiet;
    rig.killParty();
    rig.play.redraw();
    EXPECT_TRUE(rig.asked.empty());
    EXPECT_EQ(rig.flow().death.laughDuration, 0u);
    const std::vector<std::uint32_t> stages = rig.runDeath();
    // One step into the laugh, which ends at once: its frame shows no laugh picture.
    EXPECT_EQ(deathStageCount(stages, 2), 1u);
    EXPECT_TRUE(std::none_of(rig.sprites.begin(), rig.sprites.end(),
                             [](const std::string& s) { return s.rfind("death1.vga", 0) == 0; }));
    EXPECT_TRUE(rig.flow().partyDeathComplete());
}

// On the second half the laugh runs three times through its ten pictures
// (the loops, not the sample, end it), no hands close over the picture and
// the fade follows the laugh at once.
TEST(EventFlowPartyDeath, onTheSecondHalfTheLaughLoopsAndNoHandsCome) {
    DeathRig rig(VornCamera{kDeathUmbraneMap, 3, 3, VornDirection::North});
    rig.laughNs = 60'000'000'000;
    rig.killParty();
    rig.play.redraw();
    ASSERT_TRUE(rig.flow().deathFrames);
    const VornSceneArchive samples = vornMapResources(kDeathUmbraneMap).soundArchive;
    ASSERT_NE(samples, vornMapResources(kDeathUmbraneMap).sceneArchive);
    EXPECT_EQ(rig.asked, (std::vector<std::string>{"fire.voc", "laff1.voc"}));
    EXPECT_EQ(rig.askedArchives, (std::vector<VornSceneArchive>{samples, samples}));

    const std::vector<std::uint32_t> stages = rig.runDeath();
    ASSERT_TRUE(rig.flow().partyDeathComplete());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> loops;
    for (std::uint32_t loop = 0; loop < 3; ++loop) {
        for (std::uint32_t picture = 0; picture < 10; ++picture) loops.emplace_back(picture, loop);
    }
    EXPECT_EQ(rig.laughs, loops);
    EXPECT_EQ(deathStageCount(stages, 4), 0u);
    EXPECT_EQ(deathStageCount(stages, 5), 0u);
    const auto afterLaugh = std::find(stages.begin(), stages.end(), 3u);
    ASSERT_NE(afterLaugh, stages.end());
    ASSERT_NE(afterLaugh + 1, stages.end());
    EXPECT_EQ(*(afterLaugh + 1), 6u);
    EXPECT_TRUE(std::none_of(rig.sprites.begin(), rig.sprites.end(), [](const std::string& s) {
        return s.rfind("hand", 0) == 0 || s.rfind("marb", 0) == 0;
    }));
    const std::vector<std::uint64_t> heard = rig.effects();
    EXPECT_EQ(std::find(heard.begin(), heard.end(), 33u), heard.end());
    EXPECT_EQ(std::find(heard.begin(), heard.end(), 34u), heard.end());
    std::vector<std::pair<std::string, VornSceneArchive>> played;
    for (const VornJourneySoundRequest& request : rig.sounds) {
        if (!request.name.empty()) played.emplace_back(request.name, request.archive);
    }
    EXPECT_EQ(played, (std::vector<std::pair<std::string, VornSceneArchive>>{{"fire.voc", samples},
                                                                              {"laff1.voc", samples}}));

    // The fade darkens the final picture's palette by level / 128, rounded
    // down, from 128 to 0.
    const IndexedFrame& finalPicture = rig.flow().deathFrames->second;
    ASSERT_FALSE(rig.fades.empty());
    EXPECT_EQ(rig.fades.front().level, 128u);
    EXPECT_EQ(rig.fades.back().level, 0u);
    for (const DeathRig::Fade& fade : rig.fades) {
        SCOPED_TRACE(fade.level);
        std::array<std::uint8_t, 768> expected{};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            expected[i] = static_cast<std::uint8_t>(finalPicture.palette[i] * fade.level / 128);
        }
        EXPECT_EQ(fade.palette, expected);
    }
}

TEST(EventFlowPartyDeath, refusesMissingProvidersAndEmptySamples) {
    {
        DeathRig rig;
        rig.killParty();
        rig.flow().sampleDuration = nullptr;
        EXPECT_EQ(test::thrownWithKind([&] { rig.flow().beginDeath(rig.flow().frameCopy()); }),
                  "invalid argument: Original death providers are absent");
        EXPECT_FALSE(rig.flow().deathFrames);
    }
    {
        DeathRig rig;
        rig.killParty();
        rig.flow().sampleDuration = [](const std::string&, VornSceneArchive) { return std::uint64_t{0}; };
        EXPECT_EQ(test::thrownWithKind([&] { rig.flow().beginDeath(rig.flow().frameCopy()); }),
                  "invalid argument: Invalid original death sample duration");
        EXPECT_FALSE(rig.flow().deathFrames);
    }
}

// The death is in place before a frame is reported: a death that cannot be
// drawn fails the frame before the render observer hears of it.
TEST(EventFlowPartyDeath, aDeathThatCannotBeDrawnFailsItsFrameUnreported) {
    DeathRig rig;
    rig.killParty();
    rig.flow().drawDialogSprite = nullptr;
    const std::uint32_t observed = rig.play.renderObserved;
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().renderEncounter(true, false, false); }),
              "runtime error: Journey presentation recovery failed");
    EXPECT_TRUE(rig.flow().closed);
    EXPECT_EQ(rig.play.renderObserved, observed);
    EXPECT_FALSE(rig.flow().deathFrames);
}

// Each condition alone holds the death back; once it goes the death shows.
TEST(EventFlowPartyDeath, isHeldBackWhileAnythingElseRuns) {
    struct Case {
        const char* name;
        std::function<void(VornEventFlow&, VornPartyState&)> hold;
        std::function<void(VornEventFlow&, VornPartyState&)> release;
    };
    const std::vector<Case> cases{
        {"portrait sequence", [](VornEventFlow& f, VornPartyState&) { f.portraitSequenceActive = true; },
         [](VornEventFlow& f, VornPartyState&) { f.portraitSequenceActive = false; }},
        {"journey transition held", [](VornEventFlow& f, VornPartyState&) { f.encounter->transitionPending = true; },
         [](VornEventFlow& f, VornPartyState&) { f.encounter->transitionPending = false; }},
        {"signed in at the Inn", [](VornEventFlow&, VornPartyState& p) { p.innSignedIn = true; },
         [](VornEventFlow&, VornPartyState& p) { p.innSignedIn = false; }},
        {"portrait feedback",
         [](VornEventFlow& f, VornPartyState&) { f.world.presentation.characterFeedback[3].sparkleFrame = 2; },
         [](VornEventFlow& f, VornPartyState&) {
             f.world.presentation.characterFeedback[3].sparkleFrame =
                 VornScenePresentation::CharacterFeedback::kNoSparkle;
         }},
        {"pending feedback sound",
         [](VornEventFlow& f, VornPartyState&) { f.world.presentation.characterFeedback[0].soundPending = true; },
         [](VornEventFlow& f, VornPartyState&) { f.world.presentation.characterFeedback[0].soundPending = false; }},
        {"Inn screen open", [](VornEventFlow& f, VornPartyState&) { f.innUi = std::make_unique<VornEventFlow::InnUi>(); },
         [](VornEventFlow& f, VornPartyState&) { f.innUi.reset(); }},
        {"barrier work",
         [](VornEventFlow& f, VornPartyState&) { f.barrier = std::make_unique<VornEventFlow::BarrierWork>(); },
         [](VornEventFlow& f, VornPartyState&) { f.barrier.reset(); }},
        {"event presentation pending",
         [](VornEventFlow& f, VornPartyState&) { f.suspended = VornEventFlow::SuspendedEvent{}; },
         [](VornEventFlow& f, VornPartyState&) { f.suspended.reset(); }},
        {"fight attachment held", [](VornEventFlow& f, VornPartyState&) { f.encounter->attachHeld = true; },
         [](VornEventFlow& f, VornPartyState&) { f.encounter->attachHeld = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeathRig rig;
        rig.killParty();
        c.hold(rig.flow(), rig.play.journey.party);
        EXPECT_FALSE(rig.flow().partyDeathRequired());
        c.release(rig.flow(), rig.play.journey.party);
        EXPECT_TRUE(rig.flow().partyDeathRequired());
    }
}

TEST(EventFlowPartyDeath, aMemberStillStandingKeepsThePartyAlive) {
    for (const VornCondition worst : {VornCondition::Confused, VornCondition::Asleep}) {
        DeathRig rig;
        rig.killParty();
        const std::uint8_t first = rig.play.journey.party.party.members.at(0);
        VornCharacter& member = rig.play.journey.party.roster.at(first);
        member.conditions[static_cast<std::size_t>(VornCondition::Dead)] = 0;
        member.conditions[static_cast<std::size_t>(worst)] = 1;
        EXPECT_FALSE(rig.flow().partyDeathRequired());
    }
}

// A journey stopped because nobody can go on is the party's defeat, whatever
// the members' conditions say; a stop for another cause is not.
TEST(EventFlowPartyDeath, aJourneyStoppedBecauseNobodyCanGoOnIsTheDefeat) {
    struct Case {
        VornEncounterStop cause;
        bool death;
    };
    for (const Case c : {Case{VornEncounterStop::NobodyActs, true}, Case{VornEncounterStop::FlowEnded, false}}) {
        SCOPED_TRACE(static_cast<int>(c.cause));
        DeathRig rig;
        const std::uint8_t first = rig.play.journey.party.party.members.at(0);
        rig.play.journey.party.roster.at(first).conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
        VornEncounterState& state = rig.flow().encounter->encounterState;
        state.engagement = 2;
        state.cause = c.cause;
        EXPECT_EQ(rig.flow().partyDeathRequired(), c.death);
    }
}

// The fall's picture: the 216 by 132 view scrolls through the old view
// stacked over the new one, row offset by the table at each step.
IndexedFrame fallTestPicture(std::uint8_t base) {
    IndexedFrame frame(320, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            frame.pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(base + y);
        }
    }
    frame.palette.fill(base);
    return frame;
}

TEST(EventFlowFall, drawsEveryOffsetOfTheScrollTable) {
    DeathRig rig;
    rig.flow().drawDialogSprite = nullptr;  // no border, the view alone
    const IndexedFrame oldView = fallTestPicture(0);
    const IndexedFrame newView = fallTestPicture(100);
    EXPECT_EQ(VornScenePresentation::fallOffsets,
              (std::array<std::uint32_t, 19>{0, 3, 7, 12, 18, 25, 33, 42, 52, 63, 75, 88, 102, 117, 132, 127, 132,
                                             129, 132}));
    for (std::uint32_t step = 0; step <= 18; ++step) {
        SCOPED_TRACE(step);
        VornEventFlow::FallSequence s;
        s.frames[0] = oldView;
        s.frames[1] = newView;
        s.step = step;
        s.deadlineSet = true;
        rig.flow().drawFallImage(s);
        const IndexedFrame& shown = s.frames[2];
        EXPECT_FALSE(s.deadlineSet);
        EXPECT_EQ(shown.palette, newView.palette);
        const std::uint32_t offset = VornScenePresentation::fallOffsets[step];
        for (const std::uint32_t r : {0u, 1u, 64u, 131u}) {
            const std::uint32_t row = offset + r;
            const std::uint8_t expected =
                row < 132 ? static_cast<std::uint8_t>(8 + row) : static_cast<std::uint8_t>(100 + 8 + row - 132);
            EXPECT_EQ(shown.pixels[(8 + r) * 320 + 8], expected) << "row " << r;
            EXPECT_EQ(shown.pixels[(8 + r) * 320 + 223], expected) << "row " << r;
        }
        // Outside the view the old picture stays.
        EXPECT_EQ(shown.pixels[150 * 320 + 8], oldView.pixels[150 * 320 + 8]);
        EXPECT_EQ(shown.pixels[8 * 320 + 224], oldView.pixels[8 * 320 + 224]);
    }
}

TEST(EventFlowFall, refusesABadViewOrStepAndAFallWithoutADetachedEvent) {
    DeathRig rig;
    VornEventFlow::FallSequence s;
    s.frames[0] = fallTestPicture(0);
    s.frames[1] = IndexedFrame(320, 100);
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().drawFallImage(s); }), "invalid argument: Invalid falling views");
    s.frames[1] = fallTestPicture(1);
    s.step = 19;
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().drawFallImage(s); }), "invalid argument: Invalid falling views");
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().beginFall(s.frames[0], s.frames[1], 0); }),
              "logic error: Falling presentation is unavailable");
    EXPECT_FALSE(rig.flow().fall);
}

}  // namespace
}  // namespace kestrin
