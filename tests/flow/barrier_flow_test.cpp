// The barrier flow in a play session with a journey: the new game's party in
// the start town faces west from (18, 4) onto a written wall face; a bash or
// an unlock runs as a journey event over the barrier work's copies and is
// published through the journey.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "flow/actions/barrier_work.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "input/presentation_clock.h"
#include "support/flow/journey_play.h"
#include "view/interface_layers.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

// The party's cell is the eastern quarter's (2, 4); the town's rules apply.
fixtures::SyntheticRegion barrierFlowRegion(std::uint32_t face, std::uint8_t wallNoPass) {
    fixtures::SyntheticRegion region;
    region.townDat.trapDamage = 6;
    region.townEastDat.walls[fixtures::mapCell(2, 4)] = static_cast<std::uint16_t>(face);  // the west face
    region.townDat.difficulties[0] = wallNoPass;
    return region;
}

struct BarrierFlowRig {
    explicit BarrierFlowRig(std::uint32_t face, std::uint8_t wallNoPass = 0)
        : play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::NewGame, barrierFlowRegion(face, wallNoPass)) {
        play.show(flow().frameCopy());
        journey().soundSink = [this](const VornJourneySoundRequest& request) {
            play.journey.sounds.push_back(request);
        };
        for (const std::uint8_t member : play.journey.party.party.members) {
            play.journey.party.roster.at(member).currentHp = std::uint16_t{30};  // new heroes start without
        }
        flow().encounter->retainJourney();
        play.redraw();
    }

    VornEventFlow& flow() { return *play.flow; }
    VornEncounterFlow& journey() { return *play.flow->encounter; }
    std::uint32_t face() {
        const VornCamera& at = play.journey.camera;
        const auto cell = play.journey.world->sampleCell(at.map, at.x, at.y);
        return std::get<VornIndoorWalls>(cell.value().cell->walls)[at.facing];
    }
    std::uint32_t minutes() const { return play.journey.party.gameplayContext->minutes.get(); }
    std::vector<std::uint64_t> effects() const {
        std::vector<std::uint64_t> numbers;
        for (const VornJourneySoundRequest& request : play.journey.sounds) {
            if (request.operation == VornJourneySoundOperation::Effect) {
                numbers.push_back(request.number);
            }
        }
        return numbers;
    }
    std::ptrdiff_t effectCount(std::uint64_t effect) const {
        const std::vector<std::uint64_t> heard = effects();
        return std::count(heard.begin(), heard.end(), effect);
    }
    // Ticks pass and every frame the update makes is shown, until the
    // barrier work is gone.
    bool runOut(std::size_t limit = 100) {
        for (std::size_t i = 0; i < limit && flow().barrier; ++i) {
            play.journey.milliseconds += 55;
            if (const std::optional<IndexedFrame> next = flow().updatePresentation()) {
                play.show(*next);
            }
        }
        return !flow().barrier;
    }

    // Ticks pass until the journey is quiet again (the monsters had their
    // turn after a bash).
    bool settle(std::size_t limit = 200) {
        for (std::size_t i = 0; i < limit && !journey().journeyQuiet(); ++i) {
            play.journey.milliseconds += 55;
            if (const std::optional<IndexedFrame> next = flow().updatePresentation()) {
                play.show(*next);
            }
        }
        return journey().journeyQuiet();
    }

    // The journey's source becomes the first one from `seed` on whose trap
    // check comes up 1, so that the next unlock is trapped.
    void trapNextUnlock(std::uint32_t seed = 1) {
        while (VornCombatRandom(seed).draw(1, 4) != std::optional<std::uint32_t>{1}) {
            ++seed;
        }
        play.journey.world->session.gameplayRandom = VornCombatRandom(seed).continuation();
        journey().retainJourney();
        play.redraw();
    }
    // Ticks pass, every frame shown, until `reached` holds; false after
    // `limit` ticks.
    template <typename Reached>
    bool tickUntil(Reached reached, std::size_t limit = 20) {
        for (std::size_t i = 0; i < limit && !reached(); ++i) {
            play.journey.milliseconds += 55;
            if (const std::optional<IndexedFrame> next = flow().updatePresentation()) {
                play.show(*next);
            }
        }
        return reached();
    }

    // The sprites the party presentation draws, recorded by a redraw.
    struct Sprite {
        std::string file;
        std::uint32_t index;
        int x;
    };
    std::vector<Sprite> drawnSprites(const char* file) {
        std::vector<Sprite> drawn;
        flow().drawDialogSprite = [&drawn, file](IndexedFrame&, const char* name, std::uint32_t index, int x, int) {
            if (std::string(name) == file) {
                drawn.push_back({name, index, x});
            }
        };
        play.redraw();
        flow().drawDialogSprite = nullptr;
        return drawn;
    }
    std::vector<std::uint32_t> hpGems() {
        std::vector<std::uint32_t> frames;
        for (const Sprite& gem : drawnSprites("hpbars.icn")) {
            frames.push_back(gem.index);
        }
        return frames;
    }

    JourneyPlay play;
};

TEST(EventFlowBarrier, aBashWhileJourneyWorkIsPendingIsUnavailable) {
    BarrierFlowRig rig(15);
    rig.journey().noticeHeld = true;  // an arrival's notice still waits
    rig.play.press(BashAction{});
    EXPECT_FALSE(rig.flow().barrier);
    EXPECT_EQ(rig.journey().actionNotice, "Bash is unavailable at this boundary");
    EXPECT_NE(rig.journey().journeyPhase(), VornEncounterFlow::kEventPhase);
}

TEST(EventFlowBarrier, anUnlockOfAPlainWallStartsNothing) {
    for (const std::uint32_t face : {0u, 3u, 14u}) {
        SCOPED_TRACE(face);
        BarrierFlowRig rig(face);
        const std::uint32_t phase = rig.journey().journeyPhase();
        EXPECT_FALSE(rig.flow().beginBarrier(false));
        EXPECT_FALSE(rig.flow().barrier);
        EXPECT_EQ(rig.journey().journeyPhase(), phase);
        EXPECT_EQ(rig.face(), face);
    }
}

TEST(EventFlowBarrier, anImmediateUnlockOpensTheFaceAtOnceWithOneSoundAndNoTime) {
    BarrierFlowRig rig(6);
    const std::uint32_t minute = rig.minutes();
    rig.play.press(InteractionAction{});
    EXPECT_FALSE(rig.flow().barrier);
    EXPECT_EQ(rig.face(), 9u);
    EXPECT_EQ(rig.minutes(), minute);
    EXPECT_EQ(rig.effectCount(10), 1);
    EXPECT_NE(rig.journey().journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_TRUE(rig.journey().current(rig.journey().ticket()));
}

// The member choice: a member who cannot act is told so and the choice stays
// open; Escape ends the event with nothing published.
TEST(EventFlowBarrier, theMemberChoiceRefusesAMemberWhoCannotActAndEscapeEndsItForFree) {
    BarrierFlowRig rig(9);
    const std::uint8_t fallen = rig.play.journey.party.party.members[1];
    rig.play.journey.party.roster.at(fallen).conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
    rig.journey().retainJourney();
    rig.play.redraw();
    const VornCharacter before = rig.play.journey.party.roster.at(rig.play.journey.party.party.members[0]);

    rig.play.press(InteractionAction{});
    ASSERT_TRUE(rig.flow().barrier);
    EXPECT_TRUE(rig.flow().modalPresentation);
    EXPECT_EQ(rig.journey().journeyPhase(), VornEncounterFlow::kEventPhase);
    // "WHO_WILL" with "WHO_WILL_ACTIONS" 0 (the face does not become an
    // open door), "WHO_ACTIONS" 13 and the party size (texts padded).
    const std::string& asked = rig.flow().presenter.request.text;
    EXPECT_TRUE(asked.starts_with("sh")) << asked;
    EXPECT_NE(asked.find("? unl 6"), std::string::npos) << asked;

    rig.play.press(DialogKeyAction{0x101});
    const std::string name = rig.play.journey.party.roster.at(fallen).name.get();
    EXPECT_TRUE(rig.flow().barrierNotice.starts_with(name + " is out")) << rig.flow().barrierNotice;
    ASSERT_TRUE(rig.flow().barrier);
    EXPECT_TRUE(rig.flow().barrier->candidate->awaitingActor);

    rig.play.press(DialogKeyAction{0x100});  // dismisses the notice only
    EXPECT_TRUE(rig.flow().barrierNotice.empty());
    ASSERT_TRUE(rig.flow().barrier);
    EXPECT_TRUE(rig.flow().barrier->candidate->awaitingActor);

    rig.play.press(DialogKeyAction{0x1B});
    EXPECT_FALSE(rig.flow().barrier);
    EXPECT_FALSE(rig.flow().modalPresentation);
    EXPECT_NE(rig.journey().journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_EQ(rig.face(), 9u);
    EXPECT_TRUE(rig.play.journey.party.roster.at(rig.play.journey.party.party.members[0]) == before);
}

// A bash costs a minute indoors; its hits stay on screen for two DOS ticks.
TEST(EventFlowBarrier, aBashThatHitsTakesAMinuteAndShowsItsHits) {
    BarrierFlowRig rig(15);
    const std::uint32_t minute = rig.minutes();
    const std::uint8_t first = rig.play.journey.party.party.members[0];
    rig.play.press(BashAction{});
    ASSERT_TRUE(rig.flow().barrier);
    EXPECT_TRUE(rig.flow().barrier->done);
    EXPECT_EQ(rig.minutes(), minute + 1);
    EXPECT_EQ(rig.play.journey.party.roster.at(first).currentHp.get(), 28u);
    EXPECT_EQ(rig.play.journey.world->presentation.characterFeedback[first].hitMarkFlag, 1u);
    EXPECT_EQ(rig.effectCount(31), 1);

    ASSERT_TRUE(rig.runOut());
    EXPECT_EQ(rig.play.journey.world->presentation.characterFeedback[first].hitMarkFlag, 0u);
    EXPECT_EQ(rig.face(), 15u);
    EXPECT_NE(rig.journey().journeyPhase(), VornEncounterFlow::kEventPhase);
}

// The shown hits end at their deadline on the millisecond clock, which the
// host is given as the next presentation deadline; the journey then settles.
TEST(EventFlowBarrier, theHitsOfABashStayUntilTheirDeadline) {
    BarrierFlowRig rig(15);
    // The bash is published at the journey's time, which its last step took.
    rig.journey().presentationTime = rig.play.journey.milliseconds;
    rig.play.press(BashAction{});
    ASSERT_TRUE(rig.flow().barrier && rig.flow().barrier->done);
    const std::uint64_t deadline = rig.flow().barrier->deadline;
    ASSERT_GT(deadline, rig.play.journey.milliseconds);
    const std::optional<std::uint64_t> next = rig.flow().nextPresentationDeadline();
    ASSERT_TRUE(next);
    EXPECT_LE(*next, PresentationClock::fromMilliseconds(deadline));

    rig.play.journey.milliseconds = deadline - 1;
    if (const std::optional<IndexedFrame> shown = rig.flow().updatePresentation()) rig.play.show(*shown);
    EXPECT_TRUE(rig.flow().barrier);
    EXPECT_EQ(rig.journey().journeyPhase(), VornEncounterFlow::kEventPhase);

    rig.play.journey.milliseconds = deadline;
    const std::optional<IndexedFrame> ended = rig.flow().updatePresentation();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(rig.flow().barrier);
    EXPECT_NE(rig.journey().journeyPhase(), VornEncounterFlow::kEventPhase);
}

// A walking bash takes one minute more and its steps alternate 7 and 8.
TEST(EventFlowBarrier, walkingBashesTakeAMinuteMoreAndAlternateTheirStepSound) {
    BarrierFlowRig rig(0, 5);
    const std::uint32_t minute = rig.minutes();
    const VornCamera start = rig.play.journey.camera;
    rig.play.press(BashAction{});
    ASSERT_TRUE(rig.runOut());
    EXPECT_EQ(rig.play.journey.camera.x, start.x - 1);
    EXPECT_EQ(rig.minutes(), minute + 2);
    ASSERT_TRUE(rig.settle());
    rig.play.press(BashAction{});
    ASSERT_TRUE(rig.runOut());
    EXPECT_EQ(rig.play.journey.camera.x, start.x - 2);
    std::vector<std::uint64_t> steps;
    for (const std::uint64_t effect : rig.effects()) {
        if (effect == 7 || effect == 8) {
            steps.push_back(effect);
        }
    }
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_NE(steps[0], steps[1]);
}

// Outdoors a bash hits nothing but still takes its ten minutes.
TEST(EventFlowBarrier, anOutdoorBashTakesTenMinutesAndChangesNothingElse) {
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney);
    play.show(play.flow->frameCopy());
    VornEncounterFlow& journey = *play.flow->encounter;
    journey.retainJourney();
    play.redraw();
    const std::uint32_t minute = play.journey.party.gameplayContext->minutes.get();
    const VornCamera start = play.journey.camera;
    const std::uint8_t first = play.journey.party.party.members[0];
    const std::uint32_t hp = play.journey.party.roster.at(first).currentHp.get();

    play.press(BashAction{});
    for (std::size_t i = 0; i < 100 && play.flow->barrier; ++i) {
        play.journey.milliseconds += 55;
        if (const std::optional<IndexedFrame> next = play.flow->updatePresentation()) {
            play.show(*next);
        }
    }
    ASSERT_FALSE(play.flow->barrier);
    EXPECT_EQ(play.journey.party.gameplayContext->minutes.get(), (minute + 10) % 1440);
    EXPECT_EQ(play.journey.camera.x, start.x);
    EXPECT_EQ(play.journey.camera.y, start.y);
    EXPECT_EQ(play.journey.party.roster.at(first).currentHp.get(), hp);
    EXPECT_NE(journey.journeyPhase(), VornEncounterFlow::kEventPhase);
}

// The trap hurts the chosen member first; the injury is published and shown
// for two DOS ticks before the thievery roll, which cannot undo it.
TEST(EventFlowBarrier, aTrappedUnlockPublishesTheInjuryBeforeTheRoll) {
    BarrierFlowRig rig(9);
    rig.trapNextUnlock();
    const std::uint8_t actor = rig.play.journey.party.party.members[0];
    const std::uint32_t hp = rig.play.journey.party.roster.at(actor).currentHp.get();

    rig.play.press(InteractionAction{});
    rig.play.press(DialogKeyAction{0x100});
    ASSERT_TRUE(rig.flow().barrier);
    EXPECT_TRUE(rig.flow().barrier->injuryPublished);  // announced, waiting for its frame
    EXPECT_EQ(rig.play.journey.party.roster.at(actor).currentHp.get(), hp);

    // The next tick applies the hit: published, shown, and the roll waits.
    rig.tickUntil([&] { return !rig.flow().barrier || rig.flow().barrier->injuryShowing; }, 10);
    ASSERT_TRUE(rig.flow().barrier);
    ASSERT_TRUE(rig.flow().barrier->injuryShowing);
    const std::uint32_t hurt = rig.play.journey.party.roster.at(actor).currentHp.get();
    EXPECT_LT(hurt, hp);
    EXPECT_EQ(rig.face(), 9u);
    EXPECT_LT(rig.flow().barrier->candidate->stage, VornBarrierCandidate::kUnlockRoll);

    ASSERT_TRUE(rig.runOut());
    EXPECT_EQ(rig.face(), 6u);  // the map's difficulty 0 cannot be missed
    EXPECT_EQ(rig.play.journey.party.roster.at(actor).currentHp.get(), hurt);
    EXPECT_EQ(rig.effectCount(10), 1);
    EXPECT_NE(rig.journey().journeyPhase(), VornEncounterFlow::kEventPhase);
}

// The member choice owns the input: one portrait per member and Escape; a
// portrait click chooses as its key does.
TEST(EventFlowBarrier, theMemberChoiceOffersEveryPortraitAndEscape) {
    BarrierFlowRig rig(9);
    rig.play.press(InteractionAction{});
    ASSERT_TRUE(rig.flow().barrier);
    const InputContext asked = rig.flow().inputContext(rig.play.seal);
    ASSERT_TRUE(asked.dialog);
    const std::size_t members = rig.play.journey.party.party.members.size();
    ASSERT_EQ(asked.dialog->hits.size(), members);
    constexpr int kPortraitX[] = {10, 45, 81, 117, 153, 189};
    for (std::size_t i = 0; i < members; ++i) {
        SCOPED_TRACE(i);
        const DialogHit& hit = asked.dialog->hits[i];
        EXPECT_EQ(hit.key, 0x100u + i);
        EXPECT_EQ(hit.x1, kPortraitX[i]);
        EXPECT_EQ(hit.y1, 150);
        EXPECT_EQ(hit.x2, kPortraitX[i] + 32);
        EXPECT_EQ(hit.y2, 182);
        EXPECT_FALSE(hit.sprite.has_value());
    }
    EXPECT_NE(std::find(asked.dialog->keys.begin(), asked.dialog->keys.end(), 0x1Bu), asked.dialog->keys.end());
    EXPECT_TRUE(asked.acceptsInput);
    EXPECT_FALSE(asked.navigateWhileBusy);
    EXPECT_TRUE(rig.flow().canCancelInteraction());

    // A member chosen by a click (the selection itself, not its key).
    rig.play.press(SelectMemberAction{0});
    ASSERT_TRUE(!rig.flow().barrier || !rig.flow().barrier->choosingMember());
    EXPECT_FALSE(rig.flow().canCancelInteraction());
    ASSERT_TRUE(rig.runOut());
    EXPECT_FALSE(rig.flow().inputContext(rig.play.seal).dialog);
}

// The frame loop wakes for the end of the trap's display (nanoseconds) and
// of the bash's shown hits (milliseconds), whatever the animation asks.
TEST(EventFlowBarrier, theShownInjuryAndTheShownHitsTimeTheNextDeadline) {
    constexpr std::uint64_t kLate = std::numeric_limits<std::uint64_t>::max();
    {
        SCOPED_TRACE("trap");
        BarrierFlowRig rig(9);
        rig.trapNextUnlock();
        rig.play.press(InteractionAction{});
        rig.play.press(DialogKeyAction{0x100});
        ASSERT_TRUE(rig.tickUntil([&] { return !rig.flow().barrier || rig.flow().barrier->injuryShowing; }));
        ASSERT_TRUE(rig.flow().barrier);
        rig.flow().ordinaryDeadline = kLate;
        EXPECT_EQ(rig.flow().nextPresentationDeadline(), rig.flow().barrier->deadline);
        EXPECT_GT(rig.flow().barrier->deadline, rig.flow().presentationNow());
    }
    {
        SCOPED_TRACE("bash");
        BarrierFlowRig rig(15);
        rig.play.press(BashAction{});
        ASSERT_TRUE(rig.flow().barrier);
        ASSERT_TRUE(rig.flow().barrier->done);
        rig.flow().ordinaryDeadline = kLate;
        EXPECT_EQ(rig.flow().nextPresentationDeadline(),
                  PresentationClock::fromMilliseconds(rig.flow().barrier->deadline));
        // An earlier animation step still comes first.
        rig.flow().ordinaryDeadline = 1;
        EXPECT_EQ(rig.flow().nextPresentationDeadline(), std::optional<std::uint64_t>{1});
    }
}

// While the trap's injury is shown, the injured member's portrait carries the
// trap's marker; the live world keeps none, and it is gone with the display.
TEST(EventFlowBarrier, theTrapsMarkerIsDrawnOnTheInjuredPortraitWhileItShows) {
    BarrierFlowRig rig(9);
    rig.trapNextUnlock();
    const std::uint8_t actor = rig.play.journey.party.party.members[0];
    rig.play.press(InteractionAction{});
    rig.play.press(DialogKeyAction{0x100});
    EXPECT_TRUE(rig.drawnSprites("charpow.icn").empty());  // announced, not yet hurt
    ASSERT_TRUE(rig.tickUntil([&] { return !rig.flow().barrier || rig.flow().barrier->injuryShowing; }));
    ASSERT_TRUE(rig.flow().barrier);

    const VornTypedDamageCandidate& trap = *rig.flow().barrier->candidate->trap;
    const std::vector<BarrierFlowRig::Sprite> marked = rig.drawnSprites("charpow.icn");
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].index, vornBarrierMarkerCode(trap.damageType));
    EXPECT_EQ(marked[0].x, HollinUiComposer::kFaceX[0]);  // the first portrait
    EXPECT_EQ(rig.play.journey.world->presentation.characterFeedback[actor].hitMarkFlag, 0u);

    ASSERT_TRUE(rig.runOut());
    EXPECT_TRUE(rig.drawnSprites("charpow.icn").empty());
}

// The party presentation draws the members as the running attempt holds
// them; once it is gone, the live ones again.
TEST(EventFlowBarrier, thePartyIsDrawnAsTheAttemptHoldsIt) {
    BarrierFlowRig rig(9);
    const std::vector<std::uint32_t> live = rig.hpGems();
    ASSERT_FALSE(live.empty());
    rig.play.press(InteractionAction{});
    ASSERT_TRUE(rig.flow().barrier);
    EXPECT_EQ(rig.hpGems(), live);

    rig.flow().barrier->candidate->lanes.lanes[0].currentHp = std::uint16_t{1};
    const std::vector<std::uint32_t> held = rig.hpGems();
    ASSERT_EQ(held.size(), live.size());
    EXPECT_NE(held[0], live[0]);
    EXPECT_TRUE(std::equal(held.begin() + 1, held.end(), live.begin() + 1));
    EXPECT_EQ(rig.play.journey.party.roster.at(rig.play.journey.party.party.members[0]).currentHp.get(), 30u);

    rig.play.press(DialogKeyAction{0x1B});
    EXPECT_EQ(rig.hpGems(), live);
}

}  // namespace
}  // namespace kestrin
