// The entrance scene on a journey: a map event of the synthetic region leads
// the party to the dwarf's gate (scene 10 at column 5), the scene plays over
// the view step by step, each step taken only after its frame was reported
// presented, and the event goes on once every step has played. The host's
// hooks record what they were asked and paint small marks the test paints
// again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/event_flow_screens.h"
#include "formats/dos_text.h"
#include "formats/map_resources.h"
#include "input/presentation_clock.h"
#include "rules/combat_random.h"
#include "support/flow/detached_work.h"
#include "support/flow/journey_play.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::JourneyPlay;

constexpr std::uint32_t kEntranceScene = 10;
constexpr VornMapIdentity kEntranceInside{VornSide::Hollin, 33};
constexpr std::uint64_t kEntranceSampleNs = 150'000'000;  // every voice sample lasts 0.15 s

// The region with the dwarf's gate at (5, 9) and the hall it leads to.
SyntheticRegion entranceRegion() {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::EvtRecord{5, 9, 4, 0, 17, {kEntranceScene}};
    SyntheticRegion::ExtraMap hall{region.townDat, region.townMob, {}};
    hall.dat.mapId = kEntranceInside.number;
    region.extraMaps[kEntranceInside] = hall;
    return region;
}

struct EntranceSprite {
    std::string name;
    std::uint32_t frame = 0;
    int x = 0;
    int y = 0;
    int option = 0;
    bool operator==(const EntranceSprite&) const = default;
};

// The mark a sprite leaves: a 3 by 3 block of one colour where it lands.
void entrancePaint(IndexedFrame& canvas, const EntranceSprite& sprite) {
    std::uint32_t colour = sprite.frame * 7u + static_cast<std::uint32_t>(sprite.option) * 3u;
    for (const char c : sprite.name) colour = colour * 31u + static_cast<unsigned char>(c);
    const int left = ((sprite.x % 300) + 300) % 300;
    const int top = ((sprite.y % 180) + 180) % 180;
    for (int y = top; y < top + 3; ++y) {
        for (int x = left; x < left + 3; ++x) {
            canvas.pixels[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(colour % 251u + 1u);
        }
    }
}

// A journey at the gate with recording hooks; `change` alters the
// synthetic files first.
struct EntranceRig {
    explicit EntranceRig(const std::function<void(SyntheticRegion&)>& change = {}) {
        SyntheticRegion region = entranceRegion();
        if (change) change(region);
        play = std::make_unique<JourneyPlay>(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                                             VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::East),
                                             region);
        VornEventFlow& f = flow();
        f.sampleDuration = [this](const std::string& name, VornSceneArchive) {
            samples.push_back(name);
            return kEntranceSampleNs;
        };
        f.drawEntranceSprite = [this](IndexedFrame& canvas, const char* name, std::uint32_t frame, int x, int y,
                                      int option) {
            const EntranceSprite sprite{name, frame, x, y, option};
            sprites.push_back(sprite);
            entrancePaint(canvas, sprite);
        };
        f.entranceCaption = [this](std::uint32_t scene, bool key) {
            captionAsks.push_back({scene, key});
            return caption;
        };
        f.drawFallCaption = [this](IndexedFrame&, const std::string& text) { captions.push_back(text); };
        f.encounter->soundSink = [this](const VornJourneySoundRequest& request) {
            play->journey.sounds.push_back(request);
        };
        play->show(f.frameCopy());
    }

    // The live party's minute of the day (none: no play context), adopted
    // by the journey's guard as the flow's own.
    void dayMinute(std::optional<std::uint16_t> minute) {
        VornPartyState& party = play->journey.party;
        VornRestoreGuard& guard = *flow().encounter->guard;
        if (minute) {
            party.gameplayContext->minutes = *minute;
        } else {
            party.gameplayContext = std::nullopt;
        }
        guard.partyPreimage = VornRestoreGuard::PartyPreimage(party);
        guard.renew();
    }

    VornEventFlow& flow() { return *play->flow; }

    // The map event runs as the journey's event work runs a manual event;
    // the work's answer is shown.
    void reach() { play->show(test::runMapEventAsJourneyWork(flow())); }

    // Moves the clock to the scene's next deadline and takes the update;
    // the frame it gives is shown. False when no deadline was set.
    bool step() {
        const std::optional<std::uint64_t> deadline = flow().nextPresentationDeadline();
        if (!deadline) return false;
        const std::uint64_t ms = (*deadline + PresentationClock::kNanosecondsPerMillisecond - 1) /
                                 PresentationClock::kNanosecondsPerMillisecond;
        play->journey.milliseconds = std::max(play->journey.milliseconds, ms);
        if (std::optional<IndexedFrame> next = flow().updatePresentation()) play->show(*next);
        return true;
    }

    // Steps until the scene has ended; false when it stalled.
    bool playOut() {
        for (int i = 0; i < 4000 && flow().entrance; ++i) {
            if (!step()) return false;
        }
        return !flow().entrance;
    }

    std::unique_ptr<JourneyPlay> play;
    std::string caption = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::string> samples;
    std::vector<EntranceSprite> sprites;
    std::vector<std::pair<std::uint32_t, bool>> captionAsks;
    std::vector<std::string> captions;
};

// Gives the detached world and its guard the journey random state `state`.
void entranceRandomState(VornEventFlow& flow, const VornJourneyRandomState& state) {
    VornEventFlow::TransitionCandidate& candidate = *flow.transition;
    candidate.detachedWorld->retainEventRandom(state);
    VornJourneyRandomState& held = *candidate.candidateGuard->session.gameplayRandom;
    held.valid = state.valid.get();
    held.state = state.state.get();
    held.draws = state.draws.get();
    candidate.candidateGuard->renew();
}

// The xorshift state whose next output is `output`: each of the three
// shift steps undone in reverse order.
std::uint32_t entranceStateBefore(std::uint32_t output) {
    const auto undoLeft = [](std::uint32_t y, unsigned k) {
        std::uint32_t x = y;
        for (unsigned s = k; s < 32; s += k) x ^= y << s;
        return x;
    };
    const auto undoRight = [](std::uint32_t y, unsigned k) {
        std::uint32_t x = y;
        for (unsigned s = k; s < 32; s += k) x ^= y >> s;
        return x;
    };
    return undoLeft(undoRight(undoLeft(output, 5), 17), 13);
}

TEST(EntranceScene, theSceneStartsOverTheViewAndTakesNoInput) {
    EntranceRig rig;
    rig.reach();
    VornEventFlow& flow = rig.flow();
    ASSERT_TRUE(flow.entrance);
    ASSERT_TRUE(flow.suspended);
    EXPECT_EQ(flow.suspended->state.pending->request.kind, VornPresentationKind::entrance);
    // Sound on without an audio engine: voices are timed, no caption asked.
    EXPECT_FALSE(rig.samples.empty());
    EXPECT_TRUE(rig.captionAsks.empty());
    EXPECT_TRUE(flow.entrance->caption.empty());

    // The first step draws onto the view from before the scene.
    ASSERT_FALSE(rig.sprites.empty());
    IndexedFrame expected = flow.entrance->baseFrame;
    for (const EntranceSprite& sprite : rig.sprites) entrancePaint(expected, sprite);
    EXPECT_EQ(rig.play->shown.pixels, expected.pixels);
    EXPECT_EQ(flow.entrance->shownFrame.pixels, expected.pixels);
    EXPECT_TRUE(flow.entrance->backgroundFrame.pixels.empty());

    const InputContext context = flow.inputContext(rig.play->seal);
    EXPECT_FALSE(context.acceptsInput);
    EXPECT_FALSE(context.navigateWhileBusy);
    EXPECT_TRUE(context.hideCursor);
    ASSERT_TRUE(context.dialog);
    EXPECT_TRUE(context.dialog->keys.empty());
    EXPECT_TRUE(context.dialog->hits.empty());

    const std::uint64_t current = flow.entrance->animation.current;
    const std::uint32_t count = flow.entrance->animation.count;
    const VornCamera camera = rig.play->journey.camera;
    const std::vector<std::uint8_t> shown = rig.play->shown.pixels;
    for (const InputAction& action : std::vector<InputAction>{NavigationAction{NavigationAction::Forward},
                                                              InteractionAction{}, CancelInteractionAction{}}) {
        rig.play->press(action);
        ASSERT_TRUE(flow.entrance);
        EXPECT_EQ(flow.entrance->animation.current, current);
        EXPECT_EQ(flow.entrance->animation.count, count);
        EXPECT_EQ(rig.play->journey.camera, camera);
        EXPECT_EQ(rig.play->shown.pixels, shown);
    }
}

TEST(EntranceScene, eachStepWaitsForThePresentationOfTheLastAndTheEventGoesOnAtTheEnd) {
    EntranceRig rig;
    rig.reach();
    VornEventFlow& flow = rig.flow();
    ASSERT_TRUE(flow.entrance);
    ASSERT_TRUE(rig.step());

    // A step taken, its frame not yet shown: no deadline, and no further
    // step however late it gets.
    rig.play->journey.milliseconds += 10'000;
    const std::optional<IndexedFrame> next = flow.updatePresentation();
    ASSERT_TRUE(next);
    EXPECT_TRUE(flow.entrance->animation.framePending);
    EXPECT_FALSE(flow.nextPresentationDeadline());
    const std::size_t drawn = rig.sprites.size();
    const std::uint64_t current = flow.entrance->animation.current;
    const std::uint32_t count = flow.entrance->animation.count;
    rig.play->journey.milliseconds += 10'000;
    EXPECT_FALSE(flow.updatePresentation());
    EXPECT_EQ(rig.sprites.size(), drawn);
    EXPECT_EQ(flow.entrance->animation.current, current);
    EXPECT_EQ(flow.entrance->animation.count, count);
    rig.play->show(*next);
    EXPECT_TRUE(flow.nextPresentationDeadline());

    ASSERT_TRUE(rig.playOut());
    EXPECT_FALSE(flow.entrance);
    EXPECT_FALSE(flow.suspended);
    // The event went on: the party stands in the hall behind the gate.
    EXPECT_EQ(rig.play->journey.camera.map, kEntranceInside);

    // Every voice whose length was asked was started once its first frame
    // was shown, from the scene resources of the gate's map; the level
    // changes went through the journey too.
    std::vector<std::string> voices;
    bool mixed = false;
    for (const VornJourneySoundRequest& sound : rig.play->journey.sounds) {
        if (sound.operation == VornJourneySoundOperation::Digital) {
            voices.push_back(sound.name);
            EXPECT_EQ(sound.archive, vornMapResources(SyntheticRegion::kRegion).sceneArchive);
        }
        mixed = mixed || sound.operation == VornJourneySoundOperation::Mixer;
    }
    EXPECT_EQ(voices, rig.samples);
    EXPECT_TRUE(mixed);
}

TEST(EntranceScene, nightFollowsTheMinuteOfTheCandidatesDay) {
    const struct {
        std::optional<std::uint16_t> minute;
        bool night;
    } cases[] = {{299, true}, {300, false}, {1259, false}, {1260, true}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minute ? static_cast<int>(*c.minute) : -1);
        EntranceRig rig;
        rig.dayMinute(c.minute);
        rig.reach();
        ASSERT_TRUE(rig.flow().entrance);
        EXPECT_EQ(rig.flow().entrance->animation.night, c.night);
    }
}

TEST(EntranceScene, withSoundOffTheCaptionScrollsThroughAFortyCharacterWindow) {
    EntranceRig rig([](SyntheticRegion& region) { region.party.soundEffects = 0; });
    rig.reach();
    VornEventFlow& flow = rig.flow();
    ASSERT_TRUE(flow.entrance);
    ASSERT_EQ(rig.captionAsks.size(), 1u);
    EXPECT_EQ(rig.captionAsks[0], std::make_pair(kEntranceScene, true));  // the gate needs no key
    EXPECT_EQ(flow.entrance->caption, rig.caption);
    EXPECT_TRUE(rig.samples.empty());  // sound off: no durations asked

    ASSERT_TRUE(rig.playOut());
    const std::string& all = rig.caption;
    const auto drew = [&](const std::string& text) {
        return std::find(rig.captions.begin(), rig.captions.end(), text) != rig.captions.end();
    };
    EXPECT_TRUE(drew(""));                    // count 0
    EXPECT_TRUE(drew(all.substr(0, 40)));     // count 40: the first forty
    EXPECT_TRUE(drew(all.substr(5, 40)));     // count 45: characters 6 to 45
    EXPECT_FALSE(drew(all.substr(0, 41)));
    for (const std::string& text : rig.captions) {
        ASSERT_LE(text.size(), 40u);
        const std::size_t at = all.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        // A shorter window always starts at the caption's first character.
        if (text.size() < 40) {
            EXPECT_EQ(at, 0u) << text;
        }
    }
}

TEST(EntranceScene, theCaptionIsFetchedWithSoundOffOrRussianTextsOnly) {
    const struct {
        bool soundOn;
        bool russian;
        bool fetched;
    } cases[] = {{true, false, false}, {false, false, true}, {true, true, true}, {false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.soundOn) + " " + std::to_string(c.russian));
        EntranceRig rig([&](SyntheticRegion& region) { region.party.soundEffects = c.soundOn ? 1 : 0; });
        VornDosText texts = *rig.flow().dosTexts;
        if (c.russian) texts.language = VornLanguage::russian;
        rig.flow().dosTexts = &texts;
        if (!c.fetched) {
            // Not needed, so not required either.
            rig.flow().entranceCaption = nullptr;
            rig.flow().drawFallCaption = nullptr;
        }
        rig.reach();
        ASSERT_TRUE(rig.flow().entrance);
        EXPECT_EQ(rig.captionAsks.size(), c.fetched ? 1u : 0u);
        EXPECT_EQ(rig.flow().entrance->caption, c.fetched ? rig.caption : std::string());
        EXPECT_EQ(rig.flow().entrance->animation.russianText, c.russian);
        // Voice lengths are asked only when the voices are heard.
        EXPECT_EQ(rig.samples.empty(), !c.soundOn);
        rig.flow().dosTexts = nullptr;
    }
}

TEST(EntranceScene, theTimedStepWaitsWhileTheFlowIsBusy) {
    EntranceRig rig;
    rig.reach();
    VornEventFlow& flow = rig.flow();
    ASSERT_TRUE(rig.step());
    rig.play->journey.milliseconds += 10'000;
    const std::vector<std::function<bool&(VornEventFlow&)>> blockers{
        [](VornEventFlow& f) -> bool& { return f.dispatching; }, [](VornEventFlow& f) -> bool& { return f.closed; },
        [](VornEventFlow& f) -> bool& { return f.saving; },
        [](VornEventFlow& f) -> bool& { return f.journeyHandoffPending; }};
    const std::uint64_t current = flow.entrance->animation.current;
    const std::uint32_t count = flow.entrance->animation.count;
    const std::size_t drawn = rig.sprites.size();
    for (std::size_t i = 0; i < blockers.size(); ++i) {
        SCOPED_TRACE(i);
        bool& flag = blockers[i](flow);
        flag = true;
        EXPECT_FALSE(flow.updateEntrance());
        flag = false;
        EXPECT_EQ(flow.entrance->animation.current, current);
        EXPECT_EQ(flow.entrance->animation.count, count);
        EXPECT_EQ(rig.sprites.size(), drawn);
        EXPECT_FALSE(flow.entrance->animation.framePending);
    }
    EXPECT_TRUE(flow.updateEntrance());
}

TEST(EntranceScene, withoutTheCaptionHooksACaptionedSceneDoesNotStart) {
    EntranceRig rig([](SyntheticRegion& region) { region.party.soundEffects = 0; });
    rig.flow().drawFallCaption = nullptr;
    testing::internal::CaptureStderr();
    rig.reach();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(rig.flow().entrance);
    EXPECT_NE(log.find("Original caption providers are absent"), std::string::npos) << log;
    EXPECT_TRUE(rig.captionAsks.empty());
}

// Runs the scene to its end from the journey random state `seed` and
// returns every sprite it drew.
std::vector<EntranceSprite> entranceSpritesFrom(std::uint32_t seed, std::uint64_t* drawsTaken = nullptr) {
    EntranceRig rig;
    rig.reach();
    VornEventFlow& flow = rig.flow();
    const VornJourneyRandomState live = *rig.play->journey.world->session.gameplayRandom;
    entranceRandomState(flow, VornCombatRandom(seed).continuation());
    std::uint64_t draws = 0;
    for (int i = 0; i < 4000 && flow.entrance; ++i) {
        EXPECT_TRUE(rig.step());
        if (!flow.entrance) break;
        // The live world's state is not what the scene draws from.
        EXPECT_EQ(*rig.play->journey.world->session.gameplayRandom, live);
        const VornEventFlow::TransitionCandidate& candidate = *flow.transition;
        const VornJourneyRandomState& detached = *candidate.detachedWorld->session.gameplayRandom;
        // Each drawn step hands its draws back to the detached world and
        // to the guard over it, which stays current.
        EXPECT_EQ(detached, *candidate.candidateGuard->session.gameplayRandom);
        EXPECT_TRUE(candidate.candidateGuard->current());
        draws = detached.draws.get();
    }
    EXPECT_FALSE(flow.entrance);
    // The event's publication hands the draws on to the live world.
    EXPECT_EQ(rig.play->journey.world->session.gameplayRandom->draws.get(), draws);
    if (drawsTaken) *drawsTaken = draws;
    return rig.sprites;
}

TEST(EntranceScene, itsDrawsComeFromTheDetachedWorldAndRepeatForTheSameState) {
    std::uint64_t draws = 0;
    const std::vector<EntranceSprite> first = entranceSpritesFrom(12345, &draws);
    EXPECT_GT(draws, 0u);  // the talking dwarf drew its frames
    EXPECT_EQ(entranceSpritesFrom(12345), first);
    EXPECT_NE(entranceSpritesFrom(777), first);
}

// The state whose next talk frame draw (0..9) is rejected: an output below
// 2^32 mod 10 = 6.
VornJourneyRandomState entranceRejectingState() {
    return VornCombatRandom(entranceStateBefore(1)).continuation();
}

TEST(EntranceScene, aRejectedDrawLeavesTheSceneAsItWas) {
    {
        VornCombatRandom probe(entranceRejectingState());
        ASSERT_FALSE(probe.draw(0, 9).has_value());
    }
    EntranceRig rig;
    rig.reach();
    VornEventFlow& flow = rig.flow();
    entranceRandomState(flow, entranceRejectingState());

    // Each step by hand, its frame taken as shown, until the talking dwarf
    // asks for its first draw.
    const std::string none = test::thrownBy([] {});
    std::string message = none;
    for (int i = 0; i < 400 && message == none; ++i) {
        flow.entranceFramePresented();
        const std::optional<std::uint64_t> deadline = flow.nextPresentationDeadline();
        ASSERT_TRUE(deadline);
        rig.play->journey.milliseconds = *deadline / PresentationClock::kNanosecondsPerMillisecond + 1;
        const VornEntranceAnimation animation = flow.entrance->animation;
        const std::vector<std::uint8_t> shown = flow.entrance->shownFrame.pixels;
        const std::vector<std::uint8_t> background = flow.entrance->backgroundFrame.pixels;
        test::detachedEventWork(*rig.play, [&](VornEventFlow& work) {
            message = test::thrownBy([&] { work.advanceEntrance(); });
        });
        if (message != none) {
            EXPECT_EQ(flow.entrance->animation.current, animation.current);
            EXPECT_EQ(flow.entrance->animation.count, animation.count);
            EXPECT_EQ(flow.entrance->animation.framePending, animation.framePending);
            EXPECT_EQ(flow.entrance->animation.captionPosition, animation.captionPosition);
            EXPECT_EQ(flow.entrance->shownFrame.pixels, shown);
            EXPECT_EQ(flow.entrance->backgroundFrame.pixels, background);
        }
    }
    EXPECT_EQ(message, "Entrance frame conversion was rejected");
    EXPECT_EQ(flow.transition->detachedWorld->session.gameplayRandom->state.get(), entranceStateBefore(1));
}

TEST(EntranceScene, aRejectedDrawInTheTimedStepAbandonsTheEventWithoutTouchingTheLiveWorld) {
    EntranceRig rig;
    rig.reach();
    VornEventFlow& flow = rig.flow();
    entranceRandomState(flow, entranceRejectingState());
    const VornJourneyRandomState live = *rig.play->journey.world->session.gameplayRandom;
    const VornCamera camera = rig.play->journey.camera;

    testing::internal::CaptureStderr();
    for (int i = 0; i < 400 && flow.entrance; ++i) {
        if (!rig.step()) break;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Journey event: Entrance frame conversion was rejected"), std::string::npos) << log;
    EXPECT_NE(log.find("Event presentation abandoned: Entrance frame conversion was rejected"), std::string::npos)
        << log;
    EXPECT_FALSE(flow.entrance);
    EXPECT_FALSE(flow.transition);
    EXPECT_FALSE(flow.suspended);
    EXPECT_EQ(*rig.play->journey.world->session.gameplayRandom, live);
    EXPECT_EQ(rig.play->journey.camera, camera);
}

TEST(EntranceScene, theSceneNeedsItsProvidersAndASite) {
    EntranceRig rig;
    rig.flow().drawEntranceSprite = nullptr;
    testing::internal::CaptureStderr();
    rig.reach();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(rig.flow().entrance);
    EXPECT_NE(log.find("Original entrance scene providers are absent"), std::string::npos) << log;
}

TEST(EntranceScene, theEventResumesOnlyOnceEveryStepHasPlayed) {
    EntranceRig rig;
    rig.reach();
    VornEventFlow& flow = rig.flow();
    ASSERT_TRUE(flow.suspended);
    const std::uint64_t generation = flow.suspended->generation;
    VornPresentationResponse response{VornPresentationResponse::Signal::acknowledge};
    response.playerInput = true;
    EXPECT_EQ(test::thrownBy([&] { flow.resumePending(generation, response); }),
              "Entrance scene has not finished its acquired sequence");
    EXPECT_TRUE(flow.entrance);
}

}  // namespace
}  // namespace kestrin
