// Exploration actions replay from their seeds: a Shoot outdoors that kills a
// walker carrying gold, the treasure it leaves begun, advanced and
// acknowledged, then a trapped unlock in the start town run through the
// exploration flow. Every call writes one line of the transcript, compared
// with the checked-in one (refresh it with KESTRIN_UPDATE_EXPECTED=1); each
// action draws only from its own source, so the same seeds give the same
// lines and another seed other lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "flow/actions/barrier_work.h"
#include "flow/actions/shoot_candidate.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "model/world.h"
#include "support/flow/expected_text.h"
#include "support/flow/journey_play.h"
#include "support/flow/journey_setup.h"

namespace kestrin {
namespace {

constexpr std::uint8_t kActionsReplayBow = 30;
constexpr std::uint8_t kActionsReplayMissileSlot = 4;
constexpr std::size_t kActionsReplayLimit = 400;

class ActionsReplay {
public:
    explicit ActionsReplay(std::uint32_t seed) : seed_(seed) {}

    std::string run() {
        shoot();
        unlock();
        return transcript_.str();
    }

private:
    // The walker one cell west of the region's entry, down to 1 hit point,
    // carrying 40 gold; every member with a bow.
    void shoot() {
        fixtures::SyntheticRegion region;
        region.monsters.at(fixtures::SyntheticRegion::kWalker).gold = 40;
        fixtures::FlowJourney journey(fixtures::JourneyStart::DeveloperJourney, region);
        VornJourneySetup setup = journey.files.setup();
        setup.seed = seed_;
        VornEncounterFlow& flow = journey.build(setup);
        const VornPartyLanes<std::uint8_t> order = journey.party.party.activeOrder();
        for (std::size_t lane = 0; lane < order.count; ++lane) {
            VornItem& bow = journey.party.roster.at(order.lanes[lane]).weapons[0];
            bow.id = kActionsReplayBow;
            bow.frame = kActionsReplayMissileSlot;
            bow.state = 0;
            bow.material = 0;
        }
        VornActor& walker = journey.world->session.mutableMonsters(fixtures::SyntheticRegion::kRegion).at(0);
        walker.x = fixtures::SyntheticRegion::kEntryX - 1;
        walker.y = fixtures::SyntheticRegion::kEntryY;
        walker.hp = 1u;
        flow.retainJourney();
        fixtures::showJourneyFrame(journey);

        const auto line = [&](const std::string& call, bool result) {
            const VornTreasureStagingState& staging = *journey.world->activeStaging;
            const VornJourneyRandomState random = journey.world->session.gameplayRandom.value();
            transcript_ << call << " -> " << result << " | phase " << flow.journeyPhase() << " | walker "
                        << walker.hp.get() << '/' << static_cast<int>(walker.life.get()) << " | staged "
                        << staging.staging.gold.get() << " gold " << staging.staging.gems.get() << " gems rev "
                        << staging.revision << " | purse " << (journey.party.purse ? journey.party.purse->gold.get() : 0)
                        << " | random " << random.state.get() << '@' << random.draws.get() << '\n';
        };
        line("shoot", flow.beginShoot());
        std::uint64_t frame = 0;
        bool rewardTried = false;
        for (std::size_t i = 0; i < kActionsReplayLimit && flow.shoot; ++i) {
            // The treasure may be taken once the sweep is over.
            if (flow.shoot->finishing && !rewardTried) {
                rewardTried = true;
                reward(flow, line);
            }
            journey.milliseconds += 55;
            if (!flow.shoot->presented) {
                flow.projectilesPresented();
            }
            const std::uint64_t step = flow.flowGeneration;
            flow.idle(++frame);
            if (flow.flowGeneration != step) {
                line("shot step", true);
            }
        }
    }

    template <typename Line>
    static void reward(VornEncounterFlow& flow, const Line& line) {
        const bool begun = flow.beginMonsterReward();
        line("reward", begun);
        if (!begun) {
            return;
        }
        for (std::size_t i = 0; i < kActionsReplayLimit && flow.delivery.phase.get() != VornDeliveryPhase::Finished;
             ++i) {
            flow.advanceMonsterReward();
            line("reward step", true);
        }
        flow.acknowledgeMonsterReward();
        line("receipt", true);
    }

    // The start town's west face of (18, 4) is a locked door (9) with a trap
    // of 6; the first member unlocks it.
    void unlock() {
        fixtures::SyntheticRegion region;
        region.townEastDat.walls[fixtures::mapCell(2, 4)] = 9;
        region.townDat.trapDamage = 6;
        test::JourneyPlay play(test::JourneyPlay::Start::Fresh, fixtures::JourneyStart::NewGame, region);
        VornEventFlow& flow = *play.flow;
        play.show(flow.frameCopy());
        for (const std::uint8_t member : play.journey.party.party.members) {
            play.journey.party.roster.at(member).currentHp = std::uint16_t{30};
        }
        // A source whose trap check comes up first, counted from this run's seed.
        std::uint32_t source = seed_;
        while (VornCombatRandom(source).draw(1, 4) != std::optional<std::uint32_t>{1}) {
            ++source;
        }
        play.journey.world->session.gameplayRandom = VornCombatRandom(source).continuation();
        flow.encounter->retainJourney();
        play.redraw();
        const std::uint8_t actor = play.journey.party.party.members[0];
        const auto line = [&](const std::string& call) {
            const VornCamera& at = play.journey.camera;
            const auto cell = play.journey.world->sampleCell(at.map, at.x, at.y);
            const VornJourneyRandomState random = play.journey.world->session.gameplayRandom.value();
            transcript_ << call << " | phase " << flow.encounter->journeyPhase() << " | face "
                        << static_cast<int>(std::get<VornIndoorWalls>(cell.value().cell->walls)[at.facing])
                        << " | hp " << play.journey.party.roster.at(actor).currentHp.get() << " | experience "
                        << play.journey.party.roster.combatInputs.at(actor)->experience.get() << " | work "
                        << (flow.barrier ? (flow.barrier->candidate ? flow.barrier->candidate->stage : 8u) : 9u)
                        << " | random " << random.state.get() << '@' << random.draws.get() << '\n';
        };
        play.press(InteractionAction{});
        line("unlock");
        play.press(DialogKeyAction{0x100});
        line("choose");
        for (std::size_t i = 0; i < kActionsReplayLimit && flow.barrier; ++i) {
            play.journey.milliseconds += 55;
            if (const std::optional<IndexedFrame> next = flow.updatePresentation()) {
                play.show(*next);
                line("tick");
            }
        }
    }

    std::uint32_t seed_;
    std::ostringstream transcript_;
};

TEST(VornEncounterFlowActionsReplay, aShotWithItsTreasureAndATrappedUnlockReplayFromTheirSeeds) {
    const std::string transcript = ActionsReplay(fixtures::JourneySetupFiles::kSeed).run();
    EXPECT_EQ(transcript, fixtures::flowExpectedText("journey_actions_replay.txt", transcript));
    EXPECT_EQ(ActionsReplay(fixtures::JourneySetupFiles::kSeed).run(), transcript);
    EXPECT_NE(ActionsReplay(fixtures::JourneySetupFiles::kSeed + 1).run(), transcript);
}

}  // namespace
}  // namespace kestrin
