// A fight inside the journey replays from the journey seed and the calls
// made: the party walks up to a walker until it engages, the fight is
// attached, driven as the event flow drives it (inputs, idle pulses on the
// two-tick grid, every scheduled frame presented, one cast answered through
// the cast dialog, one item cast by another member) to its end, and retired. Every call writes one line of the
// transcript, as do the combat panel at the first monster attack and at
// victory; it is compared with the checked-in one; refused calls slipped in
// change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/spell_rules.h"
#include "model/world.h"
#include "support/flow/expected_text.h"
#include "support/flow/item_use_town.h"
#include "support/flow/journey_setup.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;

constexpr std::uint64_t kReplayTwoTicks = 110;  // ms between idle pulses
constexpr std::size_t kReplayCallLimit = 2000;
constexpr std::size_t kReplayMembers = 4;
constexpr std::uint32_t kReplayVictory = 9;
constexpr std::uint8_t kReplayMagicArrows = 11;
// The cast view's step that shows the chosen spell, and its outcome.
constexpr std::uint32_t kReplayChosenSpell = 2;
constexpr std::uint32_t kReplayCastOutcome = 8;

class CombatReplay {
public:
    explicit CombatReplay(std::uint32_t seed) : journey_(JourneyStart::DeveloperJourney, fixtures::journeyFightRegion(kReplayMembers)) {
        VornJourneySetup setup = journey_.files.setup();
        setup.seed = seed;
        journey_.build(setup);
        // The first member a Sorcerer of level 1 who knows and remembers
        // Magic Arrows, too weak to end the fight at once.
        VornCharacter& caster = journey_.party.roster.at(journey_.party.party.members.at(0));
        fixtures::makeCasterCharacter(caster, {VornCharacterClass::Sorcerer, 1, {kReplayMagicArrows}, 250});
        const auto category = VornLearnedSpellRules::categoryForClass(VornCharacterClass::Sorcerer).value();
        caster.selectedSpell =
            static_cast<std::uint8_t>(VornLearnedSpellRules::slotForSpell(category, kReplayMagicArrows).value());
        journey_.party.purse->gems = 50;
        // The second member carries an item whose power casts Magic Arrows,
        // with three charges.
        VornItem& item = journey_.party.roster.at(journey_.party.party.members.at(1)).miscellaneous[0];
        item.material = 1;
        item.id = fixtures::ItemUseTown::powerFor(kReplayMagicArrows);
        item.state = 3;
        // The journey keeps the changed party as its own.
        journey_.flow->retainJourney();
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
        notice("victory");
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
        bool cast = false;
        bool itemCast = false;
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
            } else if (combat.cast().has_value() && combat.cast()->stage == kReplayCastOutcome &&
                       !VornEncounterFlow::castViewFinished(*combat.cast())) {
                castAnswer("read the cast", AcknowledgeAction{});
            } else if (!cast && monsterAttackNoticed_ && combat.phase() == 1 && combat.pending() == 0 &&
                       combat.participant() == 0) {
                // The caster's first turn after the monster's attack.
                cast = true;
                castAnswer("cast", CastSpellAction{});
                if (!combat.cast().has_value() || combat.cast()->stage != kReplayChosenSpell) {
                    throw std::runtime_error("the cast dialog did not show the remembered spell");
                }
                // An answer with another frame than the authorised one.
                authorizeCast();
                const auto foreign = std::make_shared<const IndexedFrame>();
                refused("cast with a foreign frame", [&] {
                    return answer(flow().respondCombatCast(DialogKeyAction{'c'}, castWork_, foreign, {}));
                });
                call("cast c", [&] {
                    return answer(flow().respondCombatCast(DialogKeyAction{'c'}, castWork_, castFrame_, {}));
                });
            } else if (cast && !itemCast && combat.phase() == 1 && combat.pending() == 0 &&
                       combat.participant() == 1) {
                // The second member's first turn after the cast: its item.
                itemCast = true;
                useItem();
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
        if (!cast) {
            throw std::runtime_error("the caster never cast");
        }
        if (!itemCast) {
            throw std::runtime_error("the item was never used");
        }
    }

    // The acting member's item, first with a party order taken before two
    // members changed places (refused), then as the character screen hands
    // it over now.
    void useItem() {
        VornEncounterFlow::ItemUseSelection chosen;
        const VornPartyLanes<std::uint8_t> order = journey_.party.party.activeOrder();
        for (std::size_t lane = 0; lane < order.count; ++lane) {
            chosen.order.at(lane) = order.lanes[lane];
        }
        chosen.orderCount = order.count;
        chosen.lane = static_cast<std::uint64_t>(flow().combat->participant());
        chosen.member = order.lanes.at(chosen.lane);
        chosen.category = 3;
        chosen.slot = 0;
        chosen.item = journey_.party.roster.at(chosen.member).miscellaneous[0];
        VornEncounterFlow::ItemUseSelection stale = chosen;
        std::swap(stale.order[2], stale.order[3]);
        refused("item with a stale party order",
                [&] { return answer(flow().useCombatItem(flow().ticket(), stale, 0)); });
        call("item", [&] { return answer(flow().useCombatItem(flow().ticket(), chosen, 0)); });
        const VornItem& used = journey_.party.roster.at(chosen.member).miscellaneous[0];
        transcript_ << "item charges: " << static_cast<int>(used.state.get()) << '\n';
    }

    // Authorises a fresh cast dialog frame under the flow's Ticket.
    void authorizeCast() {
        castFrame_ = std::make_shared<const IndexedFrame>();
        flow().authorizeCombatCastFrame(flow().ticket(), ++castWork_, castFrame_);
    }

    void castAnswer(const std::string& operation, const InputAction& action) {
        authorizeCast();
        call(operation, [&] { return answer(flow().respondCombatCast(action, castWork_, castFrame_, {})); });
    }

    // The combat panel, once for `when`, on one line.
    void notice(const std::string& when) {
        std::string text = flow().combatNotice();
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
            text.replace(at, 1, "\\n");
        }
        transcript_ << "notice at " << when << ": \"" << text << "\"\n";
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
        if (!monsterAttackNoticed_ && flow().combat &&
            flow().presentedResult.operation == static_cast<std::uint32_t>(VornCombatOperation::MonsterAttack)) {
            monsterAttackNoticed_ = true;
            notice("the monster attack");
        }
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
    std::shared_ptr<const IndexedFrame> castFrame_;
    std::uint64_t castWork_ = 0;
    bool monsterAttackNoticed_ = false;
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
