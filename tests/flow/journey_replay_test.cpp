// A fight inside the journey replays from the journey seed and the calls
// made: the party walks up to a walker until it engages, the fight is
// attached, driven as the event flow drives it (inputs, idle pulses on the
// two-tick grid, every scheduled frame presented, one cast answered through
// the cast dialog, one item cast by another member) to its end, and retired.
// The same journey then shoots a monster carrying gold and an item, whose
// treasure is begun, advanced and acknowledged, and a new game in the start
// town unlocks a trapped door through the exploration flow. Every call
// writes one line of the
// transcript, as do the combat panel at the first monster attack and at
// victory; it is compared with the checked-in one; refused calls slipped in
// change nothing. Each action draws only from its own source, so the same
// seed gives the same lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "flow/actions/barrier_work.h"
#include "flow/actions/shoot_candidate.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "model/spell_rules.h"
#include "model/inventory.h"
#include "model/world.h"
#include "support/flow/expected_text.h"
#include "support/flow/item_use_town.h"
#include "support/flow/journey_play.h"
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
// After the fight: bows for everyone; the region's plain monster (placement
// 2) carries 40 gold and always an item (drop level 4).
constexpr std::uint8_t kReplayBow = 30;
constexpr std::uint8_t kReplayMissileSlot = 4;
constexpr std::size_t kReplayShotTarget = 2;
constexpr std::uint16_t kReplayShotGold = 40;
constexpr std::uint8_t kReplayShotDropLevel = 4;

fixtures::SyntheticRegion replayRegion() {
    fixtures::SyntheticRegion region = fixtures::journeyFightRegion(kReplayMembers);
    fixtures::MonRecord& plain = region.monsters.at(fixtures::SyntheticRegion::kPlain);
    plain.gold = kReplayShotGold;
    plain.dropLevel = kReplayShotDropLevel;
    return region;
}

class CombatReplay {
public:
    explicit CombatReplay(std::uint32_t seed) : seed_(seed), journey_(JourneyStart::DeveloperJourney, replayRegion()) {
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

    // After the fight: the Shoot with its treasure, then the trapped unlock.
    std::string explore() {
        transcript_.str("");
        shoot();
        unlock();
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

    // The plain monster, brought one cell ahead of the party and down to 1
    // hit point, is shot by every member; its treasure is taken once the
    // sweep is over.
    void shoot() {
        VornEncounterFlow& f = flow();
        const VornPartyLanes<std::uint8_t> order = journey_.party.party.activeOrder();
        for (std::size_t lane = 0; lane < order.count; ++lane) {
            VornCharacter& member = journey_.party.roster.at(order.lanes[lane]);
            if (!vornItemProficient(member, VornInventoryCategory::Weapons, kReplayBow)) {
                continue;  // the caster keeps her hands free
            }
            VornItem& bow = member.weapons[0];
            bow.id = kReplayBow;
            bow.frame = kReplayMissileSlot;
            bow.state = 0;
            bow.material = 0;
        }
        const VornCamera& at = journey_.camera;
        constexpr std::int32_t kAheadX[] = {0, 1, 0, -1};
        constexpr std::int32_t kAheadY[] = {1, 0, -1, 0};
        const auto facing = static_cast<std::size_t>(at.facing);
        VornActor& target = journey_.world->session.mutableMonsters(at.map).at(kReplayShotTarget);
        target.x = at.x + kAheadX[facing];
        target.y = at.y + kAheadY[facing];
        target.hp = 1u;
        f.retainJourney();
        fixtures::showJourneyFrame(journey_);

        const auto line = [&](const std::string& operation, bool result) {
            const VornTreasureStagingState& staging = *journey_.world->activeStaging;
            const VornJourneyRandomState random = journey_.world->session.gameplayRandom.value();
            std::size_t items = 0;
            for (const VornRewardCategory category :
                 {VornRewardCategory::Weapons, VornRewardCategory::Armor, VornRewardCategory::Accessories,
                  VornRewardCategory::Miscellaneous}) {
                for (const VornItem& item : staging.staging.items(category)) {
                    items += VornTreasureStaging::emptySlot(item, category) ? 0 : 1;
                }
            }
            transcript_ << operation << ": " << answer(result) << " | journey " << journeyPhase() << " | target "
                        << target.hp.get() << '/' << static_cast<int>(target.life.get()) << " | staged "
                        << staging.staging.gold.get() << " gold " << staging.staging.gems.get() << " gems "
                        << items << " items " << static_cast<int>(staging.staging.ready.get()) << " ready rev "
                        << staging.revision
                        << " | delivery " << static_cast<int>(f.delivery.phase.get()) << '@'
                        << f.delivery.cursor.get() << " | purse "
                        << (journey_.party.purse ? journey_.party.purse->gold.get() : 0) << " | random "
                        << random.state.get() << '@' << random.draws.get() << '\n';
        };
        // Approach steps still pending after the fight are run one pulse per
        // Shoot, until one is taken.
        for (std::size_t i = 0; i < kReplayCallLimit && !f.shoot; ++i) {
            line("shoot", f.beginShoot());
            if (!f.shoot) {
                journey_.milliseconds += kReplayTwoTicks;
                if (journeyPhase() == VornEncounterFlow::kFrameHoldPhase) {
                    fixtures::showJourneyFrame(journey_);
                } else {
                    f.idle(++frame_);
                }
            }
        }
        bool rewardTried = false;
        for (std::size_t i = 0; i < kReplayCallLimit && f.shoot; ++i) {
            if (f.shoot->finishing && !rewardTried) {
                rewardTried = true;
                const bool begun = f.beginMonsterReward();
                line("reward", begun);
                for (std::size_t j = 0; begun && j < kReplayCallLimit &&
                                        f.delivery.phase.get() != VornDeliveryPhase::Finished;
                     ++j) {
                    f.advanceMonsterReward();
                    line("reward step", true);
                }
                if (begun) {
                    f.acknowledgeMonsterReward();
                    line("receipt", true);
                }
            }
            journey_.milliseconds += kReplayTwoTicks;
            if (!f.shoot->presented) {
                f.projectilesPresented();
            }
            const std::uint64_t step = f.flowGeneration;
            f.idle(++frame_);
            if (f.flowGeneration != step) {
                line("shot step", true);
            }
        }
        if (f.shoot) {
            throw std::runtime_error("the shot did not end");
        }
        if (!rewardTried) {
            throw std::runtime_error("the shot left no treasure\n" + transcript_.str());
        }
    }

    // A new game in the start town: the west face of (18, 4) is a locked
    // door (9) with a trap of 6, opened by the first member; the journey's
    // source is the first one from this run's seed whose trap check comes
    // up 1.
    void unlock() {
        fixtures::SyntheticRegion region;
        region.townEastDat.walls[fixtures::mapCell(2, 4)] = 9;
        region.townDat.trapDamage = 6;
        test::JourneyPlay play(test::JourneyPlay::Start::Fresh, fixtures::JourneyStart::NewGame, region);
        VornEventFlow& events = *play.flow;
        play.show(events.frameCopy());
        for (const std::uint8_t member : play.journey.party.party.members) {
            play.journey.party.roster.at(member).currentHp = std::uint16_t{30};
        }
        std::uint32_t source = seed_;
        while (VornCombatRandom(source).draw(1, 4) != std::optional<std::uint32_t>{1}) {
            ++source;
        }
        play.journey.world->session.gameplayRandom = VornCombatRandom(source).continuation();
        events.encounter->retainJourney();
        play.redraw();
        const std::uint8_t actor = play.journey.party.party.members[0];
        const auto line = [&](const std::string& operation) {
            const VornCamera& at = play.journey.camera;
            const auto cell = play.journey.world->sampleCell(at.map, at.x, at.y);
            const VornJourneyRandomState random = play.journey.world->session.gameplayRandom.value();
            transcript_ << operation << " | journey " << events.encounter->journeyPhase() << " | face "
                        << static_cast<int>(std::get<VornIndoorWalls>(cell.value().cell->walls)[at.facing])
                        << " | hp " << play.journey.party.roster.at(actor).currentHp.get() << " | experience "
                        << play.journey.party.roster.combatInputs.at(actor)->experience.get() << " | stage "
                        << (events.barrier ? (events.barrier->candidate ? events.barrier->candidate->stage : 8u) : 9u)
                        << " | random " << random.state.get() << '@' << random.draws.get() << '\n';
        };
        play.press(InteractionAction{});
        line("unlock");
        play.press(DialogKeyAction{0x100});
        line("choose");
        for (std::size_t i = 0; i < kReplayCallLimit && events.barrier; ++i) {
            play.journey.milliseconds += 55;
            if (const std::optional<IndexedFrame> next = events.updatePresentation()) {
                play.show(*next);
                line("tick");
            }
        }
        if (events.barrier) {
            throw std::runtime_error("the unlock did not end");
        }
    }

    std::uint32_t seed_;
    FlowJourney journey_;
    std::ostringstream transcript_;
    std::uint64_t frame_ = 0;
    std::shared_ptr<const IndexedFrame> castFrame_;
    std::uint64_t castWork_ = 0;
    bool monsterAttackNoticed_ = false;
};

TEST(VornEncounterFlowReplay, aFightAShotAndAnUnlockReplayFromTheSeedAndTheCalls) {
    CombatReplay replay(fixtures::JourneySetupFiles::kSeed);
    const std::string fight = replay.run();
    EXPECT_EQ(replay.journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
    EXPECT_EQ(replay.finished().combat, nullptr);
    EXPECT_FALSE(replay.finished().disengagedRevision.has_value());
    EXPECT_FALSE(replay.finished().vaDoveziPending);
    EXPECT_EQ(replay.finished().combatResult().phase, 9u);  // the won fight's result stays readable
    const std::string transcript = fight + replay.explore();
    EXPECT_EQ(transcript, fixtures::flowExpectedText("journey_combat_replay.txt", transcript));

    CombatReplay again(fixtures::JourneySetupFiles::kSeed);
    const std::string first = again.run();
    EXPECT_EQ(first + again.explore(), transcript);
}

TEST(VornEncounterFlowReplay, anotherSeedFightsAnotherFight) {
    CombatReplay first(fixtures::JourneySetupFiles::kSeed);
    CombatReplay other(fixtures::JourneySetupFiles::kSeed + 1);
    const std::string firstFight = first.run();
    const std::string otherFight = other.run();
    EXPECT_NE(otherFight, firstFight);
    EXPECT_NE(other.explore(), first.explore());
}

}  // namespace
}  // namespace kestrin
