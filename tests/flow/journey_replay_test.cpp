// A fight inside the journey replays from the journey seed and the calls
// made: the party walks up to a walker until it engages, the fight is
// attached, driven as the event flow drives it (inputs, idle pulses on the
// two-tick grid, every scheduled frame presented) to its end, and retired.
// Every call writes one line of the transcript, which is compared with the
// checked-in one; refused calls slipped in change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "model/world.h"
#include "support/flow/expected_text.h"
#include "support/flow/journey_setup.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;

constexpr std::uint64_t kReplayTwoTicks = 110;  // ms between idle pulses
constexpr std::size_t kReplayCallLimit = 2000;
constexpr std::size_t kReplayMembers = 4;
constexpr std::uint32_t kReplayVictory = 9;

class CombatReplay {
public:
    explicit CombatReplay(std::uint32_t seed) : journey_(JourneyStart::DeveloperJourney, fixtures::journeyFightRegion(kReplayMembers)) {
        VornJourneySetup setup = journey_.files.setup();
        setup.seed = seed;
        journey_.build(setup);
    }

    // The whole script; the transcript, or the first broken expectation.
    std::string run() {
        approach();
        refused("attack before the fight", [&] { return answer(flow().handle(AttackAction{}, ++frame_, {})); });
        call("attach", [&] { return answer(flow().attachJourney(flow().ticket(), {})); });
        if (!flow().combat) {
            throw std::runtime_error("no fight was attached");
        }
        fight();
        // The mark of an earlier disengagement: a won fight forgets it.
        flow().disengagedRevision = 0;
        const VornEncounterFlow::Ticket retired = flow().ticket();
        call("retire", [&] { return answer(flow().retireJourney(retired)); });
        refused("retire again", [&] { return answer(flow().retireJourney(retired)); });
        return transcript_.str();
    }

    std::uint32_t journeyPhase() const { return journey_.world->session.journeyPhase; }
    const VornEncounterFlow& finished() const { return *journey_.flow; }

private:
    VornEncounterFlow& flow() { return *journey_.flow; }

    // North from the entry towards the walker at (9, 14), then waiting, with
    // every frame shown, until it reaches the party.
    void approach() {
        const InputAction walk[] = {NavigationAction{NavigationAction::TurnRight},
                                    NavigationAction{NavigationAction::Forward},
                                    NavigationAction{NavigationAction::Forward}};
        std::size_t next = 0;
        for (std::size_t i = 0; i < kReplayCallLimit && journeyPhase() != VornEncounterFlow::kEngagedPhase; ++i) {
            journey_.milliseconds += kReplayTwoTicks;
            switch (journeyPhase()) {
                case VornEncounterFlow::kFrameHoldPhase:
                    call("frame", [&] {
                        return answer(flow().prepareJourneyFrame(flow().ticket(), [] {}, false, true) &&
                                      flow().presentJourney(flow().ticket()));
                    });
                    break;
                case VornEncounterFlow::kIdlePhase: {
                    const InputAction action = next < std::size(walk) ? walk[next++] : InputAction{WaitAction{}};
                    call("walk", [&] { return answer(flow().handle(action, ++frame_, {})); });
                    break;
                }
                default:
                    call("idle", [&] { return answer(flow().idle(++frame_)); });
                    break;
            }
        }
        if (journeyPhase() != VornEncounterFlow::kEngagedPhase) {
            throw std::runtime_error("no monster engaged");
        }
    }

    void fight() {
        bool blocked = false;
        bool slipped = false;
        bool staleSlipped = false;
        std::optional<VornCombat::Ticket> stale;
        for (std::size_t i = 0; i < kReplayCallLimit && flow().combat && !flow().terminal(); ++i) {
            VornCombat& combat = *flow().combat;
            if (flow().combatScheduled) {
                call("presented", [&] { return presented(flow().ticket()); });
                if (!slipped) {
                    slipped = true;
                    refused("presented again", [&] { return presented(flow().ticket()); });
                }
            } else if (combat.phase() == 1 && combat.pending() == 0) {
                const InputAction command = blocked ? InputAction{AttackAction{}} : InputAction{BlockAction{}};
                const std::optional<VornCombat::Ticket> now = flow().ticket().combatTicket;
                call(blocked ? "attack" : "block", [&] { return answer(flow().handle(command, ++frame_, now)); });
                if (stale.has_value() && !staleSlipped) {
                    staleSlipped = true;
                    refused("attack with a stale Ticket",
                            [&] { return answer(flow().handle(AttackAction{}, ++frame_, stale)); });
                }
                stale = now;
                blocked = true;
            } else {
                journey_.milliseconds += kReplayTwoTicks;
                call("idle", [&] { return answer(flow().idle(++frame_)); });
            }
        }
        if (!flow().combat || flow().combat->phase() != kReplayVictory) {
            throw std::runtime_error("the fight was not won");
        }
    }

    std::string presented(const VornEncounterFlow::Ticket& ticket) {
        flow().presented(ticket);
        return "-";
    }

    static std::string answer(bool value) { return value ? "true" : "false"; }

    // Runs one call and writes its line; an exception is its answer.
    void call(const std::string& operation, const std::function<std::string()>& body) {
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("threw ") + e.what();
        }
        transcript_ << operation << ": " << result << " | " << state() << '\n';
    }

    // A call that must be refused without changing anything.
    void refused(const std::string& operation, const std::function<std::string()>& body) {
        const std::string before = state();
        call(operation, body);
        if (state() != before) {
            throw std::runtime_error("the refused call \"" + operation + "\" changed the state");
        }
    }

    std::string state() {
        const VornEncounterFlow& f = flow();
        const VornWorld& world = *journey_.world;
        std::ostringstream line;
        line << "journey " << world.session.journeyPhase;
        if (f.combat) {
            line << " combat " << f.combat->phase() << " pending " << f.combat->pending();
        } else {
            line << " combat - pending -";
        }
        const VornCombatResult& shown = f.presentedResult;
        line << " | shown " << shown.operation << " action " << shown.impact << " damage " << shown.damage;
        line << " | hp";
        for (const VornActor& actor : world.session.regionalActors(journey_.camera.map)) {
            if (actor.x == journey_.camera.x && actor.y == journey_.camera.y) {
                line << ' ' << actor.hp.get();
            }
        }
        line << " | frame " << static_cast<int>(f.animationCounter) << '/' << static_cast<int>(f.animationStep);
        line << " | marks";
        for (const VornScenePresentation::HitSplatLane& mark : world.presentation.hitSplats) {
            line << ' ' << mark.framesLeft << ':' << mark.amount;
        }
        line << " | \"" << f.combatMessage << "\" | random ";
        if (f.combat) {
            const VornCombatRandom random = f.combat->random();
            line << random.state() << '@' << random.cursor();
        } else {
            line << '-';
        }
        return line.str();
    }

    FlowJourney journey_;
    std::ostringstream transcript_;
    std::uint64_t frame_ = 0;
};

TEST(VornEncounterFlowReplay, aFightReplaysFromTheSeedAndTheCalls) {
    CombatReplay replay(fixtures::JourneySetupFiles::kSeed);
    const std::string transcript = replay.run();
    EXPECT_EQ(replay.journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
    EXPECT_EQ(replay.finished().combat, nullptr);
    EXPECT_FALSE(replay.finished().disengagedRevision.has_value());
    EXPECT_FALSE(replay.finished().vaDoveziPending);
    EXPECT_EQ(replay.finished().combatResult().phase, 9u);  // the won fight's result stays readable
    EXPECT_EQ(transcript, fixtures::flowExpectedText("journey_combat_replay.txt", transcript));

    CombatReplay again(fixtures::JourneySetupFiles::kSeed);
    EXPECT_EQ(again.run(), transcript);
}

TEST(VornEncounterFlowReplay, anotherSeedFightsAnotherFight) {
    CombatReplay first(fixtures::JourneySetupFiles::kSeed);
    CombatReplay other(fixtures::JourneySetupFiles::kSeed + 1);
    EXPECT_NE(other.run(), first.run());
}

}  // namespace
}  // namespace kestrin
