// The journey's status texts over a real journey of the synthetic region:
// the exploration status with its header, key help, threats, treasure, shots
// and member blocks; the player's one-line message by journey and combat
// state; and the combat panel of an attached fight.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/journey/encounter_flow.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/ranged_shot.h"
#include "support/flow/journey_setup.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::SyntheticRegion;

// The roster ids of the developer journey's party, in lane order.
std::vector<std::uint8_t> noticesMembers(const FlowJourney& journey) {
    // plain() hands back a copy, so indexing or storing this list never touches the party itself;
    // changes have to go through journey.party.party.members.
    return journey.party.party.members.plain();
}

// A lane is a position in the party, not a roster id: lane 2 is looked up in the member list first
// and the id found there picks the character. The reference points into the journey's roster, so
// an edit through it shows in the next text that is built.
VornCharacter& noticesMember(FlowJourney& journey, std::size_t lane) {
    return journey.party.roster.at(noticesMembers(journey).at(lane));
}

// Makes the party's first member the only one: "Ann", HP 12, no
// conditions, no experience.
void noticesOnlyAnn(FlowJourney& journey) {
    const std::uint8_t ann = noticesMembers(journey).at(0);
    // The member list and both header counts are set together so that they agree on a party of
    // one. The other characters stay in the roster; they merely stop being members.
    journey.party.party.members = std::vector<std::uint8_t>{ann};
    journey.party.headerMemberCount = 1;
    journey.party.headerMemberCountMirror = 1;
    VornCharacter& character = journey.party.roster.at(ann);
    character.name = std::string("Ann");
    character.currentHp = 12;
    // With every condition at zero the exploration block reads "P0 S0 D0" and the combat panel
    // reads "Good", which the exact comparisons below rely on.
    for (std::size_t condition = 0; condition < 16; ++condition) {
        character.conditions[condition] = 0;
    }
    // Experience is kept in the combat inputs under the roster id, not in the character, so it has
    // to be cleared separately to get "XP0".
    journey.party.roster.combatInputs[ann]->experience = 0;
}

// The quiet journey of the exact status text: camera (3, 4) facing east,
// minute 600, 100 gold and 5 gems, Ann alone, no actors on the map unless
// they are kept.
std::unique_ptr<FlowJourney> noticesQuietJourney(bool keepActors = false) {
    auto journey = std::make_unique<FlowJourney>();
    // The overrides follow build(), so they are the values the texts read, whatever the fixture
    // had put there.
    journey->build();
    journey->camera.x = 3;
    journey->camera.y = 4;
    journey->camera.facing = VornDirection::East;
    journey->party.gameplayContext->minutes = 600;
    journey->party.purse->gold = 100;
    journey->party.purse->gems = 5;
    noticesOnlyAnn(*journey);
    if (!keepActors) {
        // An empty monster list leaves no threat line, so the key help is followed directly by the
        // blank line and the member block.
        journey->world->session.mutableMonsters(SyntheticRegion::kRegion).clear();
    }
    return journey;
}

// Each number comes from the quiet journey: (3,4) and E from the camera, T=600 from the minutes,
// G100/5 from gold and gems. The blank line separates the member blocks, and the last block ends
// without a newline. P, S and D carry the poisoned, asleep and diseased values.
constexpr const char* kQuietStatus =
    "(3,4) E T=600 Quiet/approach G100/5\n"
    "Arrows move/turn; W Wait; S Shoot: none\n"
    "I inventory; F9 quiet save; Space interact\n"
    "\n"
    "Ann HP12\n"
    "P0 S0 D0\n"
    "XP0";

TEST(VornEncounterFlowNotices, quietJourneyStatusIsExact) {
    auto journey = noticesQuietJourney();
    EXPECT_EQ(journey->flow->consequenceNotice(), kQuietStatus);
    // In journey mode and out of combat, notice() gives the same text as consequenceNotice(), so
    // one constant serves both.
    EXPECT_EQ(journey->flow->notice(), kQuietStatus);

    // Without a fight there is no combat panel; without a journey the
    // exploration status is empty.
    EXPECT_EQ(journey->flow->combatNotice(), "");
    journey->flow->journeyMode = false;
    EXPECT_EQ(journey->flow->notice(), "");
    // The flag is put back because the check that follows expects the full status text again.
    journey->flow->journeyMode = true;

    // No party: the status line ends with exactly one newline.
    journey->party.party.members = std::vector<std::uint8_t>{};
    // The blank separator belongs to the member blocks: without members it goes away too, and the
    // text stops after the key help's own newline.
    EXPECT_EQ(journey->flow->consequenceNotice(),
              "(3,4) E T=600 Quiet/approach G100/5\n"
              "Arrows move/turn; W Wait; S Shoot: none\n"
              "I inventory; F9 quiet save; Space interact\n");
}

TEST(VornEncounterFlowNotices, statusWordsAndUnavailableJourneys) {
    struct Case {
        const char* name;
        std::function<void(FlowJourney&)> change;
        std::string firstLines;  // up to the member blocks
    };
    // One line stands in for the three lines of key help as soon as the journey can no longer be
    // played.
    const std::string unavailable = "Gameplay unavailable. Esc exits; restart last save.\n";
    // Engagement 2 is a stop whose words depend on the cause: 7 has its own text, 9 reads as
    // defeat, and 12 falls back to "unsupported operation". Engagement 1 keeps both the quiet
    // wording and the key help.
    const std::vector<Case> cases = {
        {"ranged stop",
         [](FlowJourney& j) {
             j.flow->encounterState.engagement = 2;
             j.flow->encounterState.cause = static_cast<VornEncounterStop>(7);
         },
         "(3,4) E T=600 SUPPORT STOP: ranged operation G100/5\n" + unavailable},
        {"an unknown cause",
         [](FlowJourney& j) {
             j.flow->encounterState.engagement = 2;
             j.flow->encounterState.cause = static_cast<VornEncounterStop>(12);
         },
         "(3,4) E T=600 SUPPORT STOP: unsupported operation G100/5\n" + unavailable},
        {"defeat",
         [](FlowJourney& j) {
             j.flow->encounterState.engagement = 2;
             j.flow->encounterState.cause = static_cast<VornEncounterStop>(9);
         },
         "(3,4) E T=600 DEFEAT G100/5\n" + unavailable},
        {"closed journey", [](FlowJourney& j) { j.flow->closeJourney(); },
         "(3,4) E T=600 FAILED: state/resource or preparation G100/5\n" + unavailable},
        {"contact is still available",
         [](FlowJourney& j) { j.flow->encounterState.engagement = 1; },
         "(3,4) E T=600 Quiet/approach G100/5\nArrows move/turn;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own journey, because a changed engagement or a closed journey would
        // carry over into the next case.
        auto journey = noticesQuietJourney();
        // The notice is set before the change, so the full comparison below also proves that an
        // unavailable journey leaves it out.
        journey->flow->actionNotice = "hidden while unavailable";
        c.change(*journey);
        const std::string text = journey->flow->consequenceNotice();
        // Cutting the text to the expected length makes this a prefix check; a text that is too
        // short simply compares unequal.
        EXPECT_EQ(text.substr(0, c.firstLines.size()), c.firstLines);
        if (c.firstLines.ends_with(unavailable)) {
            // For the unavailable cases the whole text is known: the member block still follows,
            // with nothing between it and the unavailable line but the blank line.
            EXPECT_EQ(text, c.firstLines + "\nAnn HP12\nP0 S0 D0\nXP0");
        }
    }
}

TEST(VornEncounterFlowNotices, keyHelpListsTheMembersWhoCanShoot) {
    FlowJourney journey;
    journey.build();
    // Lanes 0 to 2 are used below, so a smaller party has to end the test here rather than throw
    // from at().
    ASSERT_GE(noticesMembers(journey).size(), 3u);
    const auto missileIn = [&](std::size_t lane) {
        VornItem bow;
        bow.id = 20;
        bow.frame = 4;
        noticesMember(journey, lane).weapons[3] = bow;
    };
    // Slot 3 is emptied for the whole party first, so that gear from the fixture cannot add
    // numbers to the list.
    for (std::size_t lane = 0; lane < noticesMembers(journey).size(); ++lane) {
        noticesMember(journey, lane).weapons[3] = VornItem{};
    }
    missileIn(0);
    missileIn(1);
    missileIn(2);
    // The second member is asleep and cannot act.
    noticesMember(journey, 1).conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
    // The list counts members from 1: lanes 0 and 2 become "1 3", and lane 1 is skipped rather
    // than renumbered. The newline right after the 3 shows that no further member is listed.
    EXPECT_NE(journey.flow->consequenceNotice().find("S Shoot: 1 3\nI inventory"), std::string::npos);
}

TEST(VornEncounterFlowNotices, threatsTreasureNoticeAndShots) {
    // The actors are kept here because the threat line is built from them.
    auto journey = noticesQuietJourney(true);
    VornEncounterFlow& flow = *journey->flow;
    // Two of the region's monsters straight ahead of the entry, facing west.
    std::vector<VornActor>& actors = journey->world->session.mutableMonsters(SyntheticRegion::kRegion);
    // This replaces the quiet journey's camera at (3, 4), which does not look along the row where
    // the two monsters are placed.
    journey->camera = SyntheticRegion::entryCamera();
    // Actor 0 at x 8 is the nearer one to a viewer looking west and is written out as "#0 HP17";
    // actor 2 behind it is merely counted, as "+1 threats".
    actors.at(0).x = 8;
    actors.at(0).y = 11;
    actors.at(0).hp = 17;
    actors.at(2).x = 7;
    actors.at(2).y = 11;
    const std::string walker = actors.at(0).record->name();

    VornTreasureStaging& staging = journey->world->activeStaging->staging;
    VornItem sword;
    sword.id = 3;
    ASSERT_TRUE(staging.insert(VornRewardCategory::Weapons, sword));
    // With an item staged, ready unset and no gold, the treasure line takes its dormant wording.
    staging.ready = false;
    flow.actionNotice = "Bash is unavailable at this boundary";

    auto observation = std::make_shared<VornRegionalObservation>();
    // The loop gives shot n the shooter 10 + n, direction n and damage n + 1, so a line mixing
    // fields of two shots would not match. Shot 1, for example, reads "#11 from E damage 2".
    observation->shotCount = 3;
    for (std::size_t shot = 0; shot < 3; ++shot) {
        observation->shots[shot].shooter.index = 10 + shot;
        observation->shots[shot].direction = static_cast<std::uint8_t>(shot);
        observation->shots[shot].result.damage = static_cast<std::int32_t>(shot + 1);
    }
    flow.rangedObservation = observation;

    // Joining the lines without gaps checks their order as well: key help, threats, treasure,
    // action notice, and then the shot.
    const std::string middle = "I inventory; F9 quiet save; Space interact\n" + walker + " #0 HP17 +1 threats\n" +
                               "Dormant items; no gold owed\nBash is unavailable at this boundary\n";
    // The times fit a step of 500 per shot that wraps around: 500 / 500 = 1 shows the second shot,
    // and 1500 / 500 = 3 is back at the first of three.
    const std::vector<std::pair<std::uint64_t, std::string>> shots = {
        {0, "Enemy shot #10 from N damage 1\n"},
        {500, "Enemy shot #11 from E damage 2\n"},
        {1500, "Enemy shot #10 from N damage 1\n"},
    };
    for (const auto& [time, line] : shots) {
        flow.presentationTime = time;
        EXPECT_NE(flow.consequenceNotice().find(middle + line + "\nAnn HP12"), std::string::npos) << time;
    }

    // Gold makes the treasure ready; a strike observation shows no shot line.
    staging.gold = 30;
    // The flow shares this observation object, so changing its kind reaches the next text without
    // assigning it again.
    observation->kind = VornRegionalObservation::kStrike;
    EXPECT_NE(flow.consequenceNotice().find("threats\nReady treasure: +30 gold, +0 gems\nBash"), std::string::npos);
    EXPECT_EQ(flow.consequenceNotice().find("Enemy shot"), std::string::npos);

    // The text never loads the camera's map; without it nothing is in view.
    journey->world->discardMapCache();
    EXPECT_NE(flow.consequenceNotice().find("interact\nReady treasure"), std::string::npos);
    // This check has to follow the call above, since building the text is what might have loaded
    // the map.
    EXPECT_FALSE(journey->world->maps().contains(SyntheticRegion::kRegion));
}

TEST(VornEncounterFlowNotices, memberBlocksAntidoteAndDisengagement) {
    auto journey = noticesQuietJourney();
    VornEncounterFlow& flow = *journey->flow;
    VornCharacter& ann = noticesMember(*journey, 0);
    // Hit points are stored unsigned, so -3 is held as 65533; the text has to turn it back into
    // "HP-3".
    ann.currentHp = static_cast<std::uint16_t>(-3);
    ann.conditions[static_cast<std::size_t>(VornCondition::Poisoned)] = 2;
    ann.conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
    // The value is printed as it is: 200 must not appear as -56, which a signed 8-bit reading
    // would give.
    ann.conditions[static_cast<std::size_t>(VornCondition::Diseased)] = 200;
    ann.conditions[static_cast<std::size_t>(VornCondition::Unconscious)] = 1;
    // Dead and Unconscious are both set, and the block shows Dead alone.
    ann.conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
    ann.name = std::string("Ann\xE9");
    journey->party.roster.combatInputs[noticesMembers(*journey).at(0)]->experience = 4000;
    flow.antidoteOutcome = VornAntidoteUse{0, std::uint8_t{0}, 3, 2, true};
    flow.retiredResult.operation = static_cast<std::uint32_t>(VornCombatOperation::Disengaged);
    flow.retiredResult.forfeitedGold = 70;
    flow.retiredResult.forfeitedGems = 2;
    flow.retiredResult.runMark = 1;
    // The disengagement lines appear while this revision equals the encounter's current one.
    // Setting it one higher below removes them, although retiredResult still holds the Disengaged
    // operation.
    flow.disengagedRevision = flow.encounterState.revision.get();

    // The byte 0xE9 comes out with two 0x1F bytes in front of it, wherever the name is shown: in
    // the antidote line, the abandoned line and the member block.
    const std::string name = "Ann\x1F\x1F\xE9";
    EXPECT_EQ(flow.consequenceNotice(),
              "(3,4) E T=600 Quiet/approach G100/5\n"
              "Arrows move/turn; W Wait; S Shoot: none\n"
              "I inventory; F9 quiet save; Space interact\n"
              "Antidote: Poison cleared for " + name + "; item exhausted\n"
              "Disengaged; gold forfeited 70, gems forfeited 2\n"
              "Abandoned: " + name + "\n"
              "\n" +
                  name + " HP-3\nP2 S1 D200 Dead\nXP4000");

    // A later approach step ends the disengagement; an antidote without a
    // target reports the spent charge; unconscious alone shows " Uncon".
    flow.disengagedRevision = flow.encounterState.revision.get() + 1;
    flow.antidoteOutcome = VornAntidoteUse{0, std::nullopt, 0, 1, false};
    ann.conditions[static_cast<std::size_t>(VornCondition::Dead)] = 0;
    const std::string text = flow.consequenceNotice();
    // The two newlines after the antidote line show that no disengagement or abandoned line
    // follows it.
    EXPECT_NE(text.find("interact\nAntidote: target cancelled after charge spent\n\n"), std::string::npos);
    EXPECT_EQ(text.find("Disengaged"), std::string::npos);
    EXPECT_NE(text.find("P2 S1 D200 Uncon\nXP4000"), std::string::npos);
}

TEST(VornEncounterFlowNotices, playerNoticeFollowsJourneyAndCombat) {
    struct Case {
        const char* name;
        std::function<void(FlowJourney&)> change;
        std::string expected;
    };
    // The message is set after the fight is attached; during a fight it is what the player sees in
    // place of the action notice.
    const auto engage = [](FlowJourney& j) {
        fixtures::engageJourney(j);
        fixtures::attachCombat(j);
        j.flow->combatMessage = "Run: escape destination not supported yet";
    };
    // The returned function outlives this call, so it holds kind by value. The combat is failed
    // with its own current ticket.
    const auto failCombat = [](VornCombatFailure kind) {
        return [kind](FlowJourney& j) {
            fixtures::engageJourney(j);
            VornCombat& combat = fixtures::attachCombat(j);
            combat.fail(combat.ticket(), kind);
        };
    };
    const std::string closed = "The game could not continue. Restart your last save.";
    // Defeat (cause 9) leaves the action notice in place, while cause 3 replaces it although the
    // engagement is 2 in both. A closed journey wins over the idle notice and over a combat
    // message alike.
    const std::vector<Case> cases = {
        {"idle journey", [](FlowJourney&) {}, "Blocked"},
        {"defeated party",
         [](FlowJourney& j) {
             j.flow->encounterState.engagement = 2;
             j.flow->encounterState.cause = static_cast<VornEncounterStop>(9);
         },
         "Blocked"},
        {"support stop",
         [](FlowJourney& j) {
             j.flow->encounterState.engagement = 2;
             j.flow->encounterState.cause = static_cast<VornEncounterStop>(3);
         },
         "This action is not supported yet."},
        {"closed journey", [](FlowJourney& j) { j.flow->closeJourney(); }, closed},
        {"combat", engage, "Run: escape destination not supported yet"},
        {"closed journey in combat",
         [&](FlowJourney& j) {
             // The fight and its message are in place before the journey closes, so the expected
             // text proves that the closed state takes precedence.
             engage(j);
             j.flow->closeJourney();
         },
         closed},
        {"combat stopped", failCombat(VornCombatFailure::TimeBoundary), "This combat action is not supported yet."},
        {"combat failed", failCombat(VornCombatFailure::PreparationFailed),
         "Combat could not continue. Restart your last save."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowJourney journey;
        journey.build();
        // Every case starts with "Blocked", so any other expected text shows that the state has
        // overridden the action notice.
        journey.flow->actionNotice = "Blocked";
        c.change(journey);
        EXPECT_EQ(journey.flow->playerNotice(), c.expected);
    }
}

// An attached fight of Ann alone at the region's entry; begun, Ann acts
// first (Speed 30 against a walker of speed 1).
struct NoticesFight {
    // Without begin the fight stays in phase 0, where the attack preparation is pending; with it,
    // phase 1 is reached and Ann has the turn.
    explicit NoticesFight(bool begin = false)
        : journey(fixtures::JourneyStart::DeveloperJourney,
                  fixtures::combatJourneyRegion(1, fixtures::CasterFight::slowWalkerRegion())) {
        journey.build();
        // The party is cut to Ann and her speed is set before the journey is engaged, so that the
        // fight is made from these values.
        noticesOnlyAnn(journey);
        journey.party.roster.combatInputs[noticesMembers(journey).at(0)]->speedPermanent = 30;
        fixtures::engageJourney(journey);
        combat = &fixtures::attachCombat(journey);
        // A constructor cannot use the ASSERT macros, which return from the function, so a fight
        // that does not reach status 2 is reported by throwing.
        if (begin && combat->beginCombat(combat->ticket()).status != 2u) {
            throw std::runtime_error("the notices fight did not begin");
        }
    }

    FlowJourney journey;
    // Refers to the fight attached to journey above and does not own it.
    VornCombat* combat = nullptr;
};

TEST(VornEncounterFlowNotices, combatPanelHeaderMembersAndRegionalLine) {
    NoticesFight fight;
    VornEncounterFlow& flow = *fight.journey.flow;
    // The minute is read from the fight itself, so the header check does not depend on the time
    // the fixture starts at.
    const std::uint16_t minute = fight.combat->result().minute;
    const std::string header = "T=" + std::to_string(minute) + " | Unsaveable | Esc exits\n";
    ASSERT_EQ(fight.combat->phase(), 0u);
    // Unlike the exploration status, the panel ends with a newline after the last member block.
    EXPECT_EQ(flow.combatNotice(), header + "Attack preparation pending (automatic)\n\nAnn HP 12\nGood\n");

    VornCharacter& ann = noticesMember(fight.journey, 0);
    ann.conditions[static_cast<std::size_t>(VornCondition::Unconscious)] = 1;
    ann.conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
    ann.conditions[static_cast<std::size_t>(VornCondition::Cursed)] = 1;
    // A combat message goes on a line of its own ahead of the header.
    flow.combatMessage = "Quick Fight Cast: not enough gems";
    // Several conditions are joined with " + " in the panel's own order, not the order they were
    // set in. Next to Dead, Unconscious is shortened to "Uncon.".
    EXPECT_EQ(flow.combatNotice(), "Quick Fight Cast: not enough gems\n" + header +
                                       "Attack preparation pending (automatic)\n\nAnn HP 12\nCursed + Uncon. + Dead\n");
    // Unconscious alone keeps its own name.
    ann.conditions[static_cast<std::size_t>(VornCondition::Dead)] = 0;
    EXPECT_NE(flow.combatNotice().find("\nCursed + Unconscious\n"), std::string::npos);

    // A sixth monster on the region map gives the regional line.
    std::vector<VornActor>& actors = fight.journey.world->session.mutableMonsters(SyntheticRegion::kRegion);
    // The region has to start with exactly five monsters, so that the one added next is the sixth.
    ASSERT_EQ(actors.size(), 5u);
    // Appending a copy of the vector's own element is allowed even if it reallocates. The copy
    // shares the name of actor 1, and HP 44 tells it apart.
    actors.push_back(actors.at(1));
    actors.back().hp = 44;
    EXPECT_NE(flow.combatNotice().find("(automatic)\n" + actors.at(1).record->name() + " HP 44\n\nAnn"),
              std::string::npos);
}

TEST(VornEncounterFlowNotices, combatPanelAttackAndDamageLines) {
    NoticesFight fight;
    VornEncounterFlow& flow = *fight.journey.flow;
    const std::uint8_t ann = noticesMembers(fight.journey).at(0);
    const std::string intro = "(automatic)\n";

    struct Case {
        const char* name;
        std::function<void(VornCombatResult&)> result;
        std::string lines;  // between the phase line and the member blocks
    };
    // Builds a monster's attack on Ann that differs by impact alone: 2 is pending, 3 a miss, 5 a
    // hit. The damage of 6 is set each time but is shown for the hit alone.
    const auto hit = [ann](std::uint32_t impact) {
        return [ann, impact](VornCombatResult& r) {
            r.operation = static_cast<std::uint32_t>(VornCombatOperation::MonsterAttack);
            r.impact = impact;
            r.hitMember = ann;
            r.memberHit = 1;
            r.damage = 6;
        };
    };
    const std::vector<Case> cases = {
        {"nothing shown", [](VornCombatResult&) {}, ""},
        {"a block",
         [ann](VornCombatResult& r) {
             r.operation = static_cast<std::uint32_t>(VornCombatOperation::Block);
             r.actingMember = ann;
             r.actingMemberPresent = 1;
         },
         "Ann blocks.\n"},
        {"a pending attack", hit(2), "Enemy -> Ann attack pending\n"},
        {"a miss", hit(3), "Enemy -> Ann misses\n"},
        {"a hit", hit(5), "Enemy -> Ann hits: 6 damage\n"},
        {"a member's hit",
         [ann](VornCombatResult& r) {
             r.operation = static_cast<std::uint32_t>(VornCombatOperation::Attack);
             r.impact = 4;
             r.actingMember = ann;
             r.actingMemberPresent = 1;
             // Zero damage with impact 4 still counts as a hit and is printed as "0 damage", not
             // as a miss.
             r.damage = 0;
         },
         "Ann hits: 0 damage\n"},
        {"a critical hit with injuries and item changes",
         [&](VornCombatResult& r) {
             hit(5)(r);
             // This mark alone brings the "Critical:" line; the last case shows it with an empty
             // list.
             r.presentationMark = 1;
             // Thirteen records are one more than the fixed array supplies: the two set here and
             // ten zero ones make twelve, and the thirteenth, "-1 HP 2", is the first entry of
             // moreInjuries.
             r.injuryCount = 13;
             r.injuries[0].damage = 6;
             r.injuries[0].hpAfter = 6;
             r.injuries[1].damage = 9;
             r.injuries[1].hpAfter = -3;
             r.moreInjuries = std::make_shared<std::vector<VornInjuryRecord>>(1);
             r.moreInjuries->at(0).damage = 1;
             r.moreInjuries->at(0).hpAfter = 2;
             r.itemChangeCount = 2;
         },
         "Enemy -> Ann hits: 6 damage\nCritical: -6 HP 6; -9 HP -3; -0 HP 0; -0 HP 0; -0 HP 0; -0 HP 0; -0 HP 0; "
         "-0 HP 0; -0 HP 0; -0 HP 0; -0 HP 0; -0 HP 0; -1 HP 2\nChanged items: 2 slots\n"},
        {"a critical mark alone", [](VornCombatResult& r) { r.presentationMark = 1; }, "Critical: \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flow is shared by all cases, so the result is reset to keep fields of one case out
        // of the next.
        flow.presentedResult = VornCombatResult{};
        c.result(flow.presentedResult);
        const std::string text = flow.combatNotice();
        EXPECT_NE(text.find(intro + c.lines + "\nAnn HP 12\nGood"), std::string::npos) << text;
    }

    // Experience awards give every member a gain line, 0 without an award.
    flow.impactResult.memberEffectCount = 1;
    // The gain is the difference of the last two values, 160 - 100 = 60. It is read from
    // impactResult, whereas the attack lines above come from presentedResult.
    flow.impactResult.memberEffects[0] = VornMemberEffect{ann, 100, 160};
    EXPECT_TRUE(flow.combatNotice().ends_with("\nAnn HP 12\nGood\nXP +60"));
    // The award now belongs to another id, so Ann's gain falls to 0, but her line stays because
    // the effect count is still 1.
    flow.impactResult.memberEffects[0].identity = static_cast<std::uint8_t>(ann + 1);
    EXPECT_TRUE(flow.combatNotice().ends_with("\nAnn HP 12\nGood\nXP +0"));
}

TEST(VornEncounterFlowNotices, memberTurnLines) {
    NoticesFight fight(true);
    VornEncounterFlow& flow = *fight.journey.flow;
    // The prompts below exist for a member's turn, so the phase and the acting participant are
    // checked first.
    ASSERT_EQ(fight.combat->phase(), 1u);
    ASSERT_EQ(fight.combat->participant(), 0);
    EXPECT_NE(flow.combatNotice().find(" | Unsaveable | Esc exits\nF1 Ann: Space Attack / B Block / C Cast\n\nAnn HP"),
              std::string::npos);
    // This fixture leaves the purse as the journey was built, hence G200/3 rather than the quiet
    // journey's G100/5.
    EXPECT_NE(flow.consequenceNotice().find(" Combat G200/3\nAnn: A/B; C Cast; R Run; 1-3 target\n>1 "),
              std::string::npos)
        << flow.consequenceNotice();
    // Out of the member's turn the fight runs on its own.
    NoticesFight unbegun;
    EXPECT_NE(unbegun.journey.flow->consequenceNotice().find(" Combat G200/3\nAutomatic combat / End\n\nAnn HP12"),
              std::string::npos)
        << unbegun.journey.flow->consequenceNotice();
}

TEST(VornEncounterFlowNotices, consequenceNoticeInCombat) {
    NoticesFight fight(true);
    VornEncounterFlow& flow = *fight.journey.flow;
    const std::uint8_t ann = noticesMembers(fight.journey).at(0);
    const VornActor& walker = fight.journey.world->session.monsters(SyntheticRegion::kRegion).at(0);
    // The contact line is built from the actor's live name and hit points, so the checks do not
    // depend on the region's figures.
    const std::string contact = ">1 " + walker.record->name() + " #0 HP" + std::to_string(walker.hp.get()) + "\n";

    flow.combatMessage = "Unable to prepare the spell. Press C to retry.";
    // Impact 3 is the miss from the panel test; here it is worded as "missed" and names the
    // monster by its index, 0.
    flow.presentedResult.operation = static_cast<std::uint32_t>(VornCombatOperation::MonsterAttack);
    flow.presentedResult.actingMonster = VornMonsterIdentity{SyntheticRegion::kRegion, 0};
    flow.presentedResult.impact = 3;
    flow.presentedResult.damage = 0;
    std::string text = flow.consequenceNotice();
    EXPECT_NE(text.find(" Combat G"), std::string::npos) << text;
    EXPECT_NE(text.find("\nUnable to prepare the spell. Press C to retry.\nAnn: A/B; C Cast; R Run; 1-3 target\n" + contact +
                        "Actor 0 missed0\n\nAnn HP"),
              std::string::npos)
        << text;

    // Damage to the party wins over the monster's action; the member block
    // sums the damage records.
    flow.presentedResult.injuryCount = 2;
    // The two records add up to 4 + 5 = 9 for Ann, which her block shows as "-9" after the
    // experience.
    flow.presentedResult.injuries[0] = VornInjuryRecord{ann, 0, 4};
    flow.presentedResult.injuries[1] = VornInjuryRecord{ann, 0, 5};
    flow.presentedResult.damage = 9;
    flow.presentedResult.itemChangeCount = 1;
    text = flow.consequenceNotice();
    EXPECT_NE(text.find(contact + "Damage 9; items changed 1\n\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("XP0 -9")) << text;

    // A run shows the runner; a failed combat shows its failure mode and no
    // combat lines.
    flow.presentedResult = VornCombatResult{};
    flow.presentedResult.operation = static_cast<std::uint32_t>(VornCombatOperation::Run);
    flow.presentedResult.actingMember = ann;
    flow.presentedResult.runValue = 17;
    EXPECT_NE(flow.consequenceNotice().find(contact + "Ann Run failed (17)\n"), std::string::npos);
    fight.combat->fail(fight.combat->ticket(), VornCombatFailure::PreparationFailed);
    text = flow.consequenceNotice();
    EXPECT_NE(text.find(" FAILED: preparation failed G"), std::string::npos) << text;
    // The combat message outlives the failure and stays below the unavailable line, while the
    // prompt, contact and run lines are gone.
    EXPECT_NE(text.find("Gameplay unavailable. Esc exits; restart last save.\n"
                        "Unable to prepare the spell. Press C to retry.\n\nAnn HP"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace kestrin
