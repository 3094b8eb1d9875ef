// The arena: its species table and pool, monster generation with its draw
// order and blocked cells, the numbers, suffixes and wins, the generation
// into a detached Duzevar, and a bout's phases through the interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "events/event_arena.h"
#include "events/event_interpreter.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/events/detached_event.h"
#include "support/events/event_file.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

using ArenaPhase = VornArenaPhase;
using ArenaSignal = VornPresentationResponse::Signal;

// Where the party ends up after declining the offer; kArenaExit is where it goes after a won bout.
constexpr VornMapIdentity kArenaDeclined{VornSide::Hollin, 6};
constexpr VornMapIdentity kArenaExit{VornSide::Hollin, 28};

// A draw function that hands out scripted values in order and records each
// (low, high) it was asked for.
struct ArenaTape {
    // The default tape is empty, so the first draw from it throws. Tests of early refusals use it
    // to prove that nothing was drawn.
    explicit ArenaTape(std::vector<std::uint32_t> scripted = {}) : values(std::move(scripted)) {}

    std::vector<std::uint32_t> values;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;

    // The returned function holds a pointer to this tape, so the tape must outlive it and must not
    // be moved meanwhile. Values are handed out unchecked against (low, high), which lets a test
    // script a roll outside the range.
    VornArenaDraw draw() {
        return [this](std::uint32_t low, std::uint32_t high) {
            // Recorded before the exhaustion check, so a draw that fails still shows up in
            // `requests`. The new size is also one more than the index of the value to return.
            requests.emplace_back(low, high);
            if (requests.size() > values.size()) throw std::runtime_error("arena tape exhausted");
            return values[requests.size() - 1];
        };
    }
};

// Goes through the fixture's byte form, so the record is read as one from a monster file would be.
// The fixture must not give more than kSize bytes, or the copy would run past the array.
VornMonsterRecord arenaRecord(std::uint16_t baseHp, std::uint8_t effect) {
    fixtures::MonRecord record = fixtures::MonRecord::combatProfileB();
    record.baseHp = baseHp;
    record.effect = effect;
    const std::vector<std::uint8_t> bytes = record.bytes();
    std::array<std::uint8_t, VornMonsterRecord::kSize> values{};
    std::copy(bytes.begin(), bytes.end(), values.begin());
    return VornMonsterRecord(values);
}

// Records 0..69: hit points 100 + index; every record at an odd index has
// drawing effect 2.
std::vector<VornMonsterRecord> arenaRecords() {
    std::vector<VornMonsterRecord> records;
    // Index 4 gives 104 hit points and no effect, index 5 gives 105 and effect 2. Tests can
    // therefore read the record number off the hit points and pick a species with or without an
    // effect by its parity.
    for (std::uint16_t i = 0; i < 70; ++i) records.push_back(arenaRecord(100 + i, i % 2 == 1 ? 2 : 0));
    return records;
}

VornJourneyRandomState arenaRandomState(std::uint32_t seed) {
    VornJourneyRandomState random;
    random.valid = true;
    random.state = seed;
    return random;
}

// The expected values follow 7 * (level - 1) + roll with three adjustments. Level 4 roll 7 gives
// 28, which becomes 29. Level 9 roll 3 gives 59, which becomes 60, so 60 appears twice there. At
// level 10 results above 67 drop by 3: roll 5 gives 68 and so 65.
TEST(EventArenaRules, speciesTableSkipsTwoRecordsAndFoldsTheTopLevel) {
    struct Case {
        std::uint32_t level;
        std::array<std::uint32_t, 7> species;
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6, 7}},
        {4, {22, 23, 24, 25, 26, 27, 29}},
        {9, {57, 58, 60, 60, 61, 62, 63}},
        {10, {64, 65, 66, 67, 65, 66, 67}},
    };
    for (const Case& c : cases) {
        for (std::uint32_t roll = 1; roll <= 7; ++roll) {
            EXPECT_EQ(vornArenaSpecies(c.level, roll), c.species[roll - 1]) << "level " << c.level << " roll " << roll;
        }
    }
    // One step outside each end of the valid ranges, levels 1 to 10 and rolls 1 to 7.
    const std::pair<std::uint32_t, std::uint32_t> refused[] = {{0, 1}, {11, 1}, {1, 0}, {1, 8}};
    for (const auto& [level, roll] : refused) {
        // The init-captures give the lambda ordinary variables, because C++17 does not let a
        // lambda capture structured bindings directly.
        EXPECT_EQ(test::thrownBy([&, level = level, roll = roll] { vornArenaSpecies(level, roll); }), "Invalid Arena species roll");
    }
}

TEST(EventArenaRules, poolRollsOncePerSlotInOrder) {
    // At level 4 roll 7 is species 29, 1 is 22, 6 is 27 and 3 is 24. Roll 7 comes twice: a pool
    // may hold the same species more than once.
    ArenaTape tape{{7, 1, 6, 3, 7}};
    EXPECT_EQ(vornArenaPool(4, tape.draw()), (VornArenaPool{29, 22, 27, 24, 29}));
    EXPECT_EQ(tape.requests, (std::vector<std::pair<std::uint32_t, std::uint32_t>>(5, {1, 7})));
    // The tape ignores the requested range of 1 to 7, so the 8 reaches the species table and is
    // refused there.
    ArenaTape outOfRange{{8}};
    EXPECT_EQ(test::thrownBy([&] { vornArenaPool(4, outOfRange.draw()); }), "Invalid Arena species roll");
}

TEST(EventArenaRules, monstersTakeFourDrawsOrFiveWithAnEffect) {
    const std::vector<VornMonsterRecord> records = arenaRecords();
    // Slot 0 holds species 4 (no effect), slot 1 species 5 (effect 2).
    const VornArenaPool pool{4, 5, 4, 4, 4};
    // First: (5, 4) -> (5, 5), slot 1, idle 6, effect frame 3.
    // Second: (10, 8) -> (10, 5), slot 0, idle 2. Third: (7, 9), slot 0, idle 7.
    ArenaTape tape{{5, 4, 1, 6, 3, 10, 8, 0, 2, 7, 9, 0, 7}};
    const std::vector<VornArenaMonster> monsters = vornArenaMonsters(pool, 3, records, tape.draw());
    ASSERT_EQ(monsters.size(), 3u);
    // Per monster the order is x in 3..11, y in 2..10, pool slot in 0..4 and idle frame in 0..7,
    // then a second 0..7 for the effect frame if the species has an effect. That makes 5 + 4 + 4 =
    // 13 requests. Moving a monster off a blocked cell costs no draw; an extra one would shift
    // every later value.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> requests{
        {3, 11}, {2, 10}, {0, 4}, {0, 7}, {0, 7}, {3, 11}, {2, 10}, {0, 4}, {0, 7}, {3, 11}, {2, 10}, {0, 4}, {0, 7}};
    EXPECT_EQ(tape.requests, requests);

    const VornActor& first = monsters[0].actor;
    EXPECT_EQ(first.identity, (VornMonsterIdentity{kVornArenaMap, 0}));
    EXPECT_EQ(first.x, 5);
    // The drawn y was 4. The corrected cell is also the home position checked below.
    EXPECT_EQ(first.y, 5);
    EXPECT_EQ(first.homeX, 5);
    EXPECT_EQ(first.homeY, 5);
    // The slot is the index into the pool, while monsterId is the species found there: pool[1] is
    // 5.
    EXPECT_EQ(first.slot, 1);
    EXPECT_EQ(first.placementByte, 0);
    EXPECT_EQ(first.monsterId, 5);
    EXPECT_EQ(*first.record, records[5]);
    // The base hit points of record 5, 100 + 5, taken over without a roll.
    EXPECT_EQ(first.hp, 105u);
    EXPECT_EQ(first.alerted, 1);
    EXPECT_EQ(first.life, VornActor::kLive);
    const VornScenePresentation::Entry& look = monsters[0].presentation;
    EXPECT_EQ(look.record, records[5]);
    EXPECT_EQ(look.animation, 6u);
    EXPECT_EQ(look.attackRepeats, 0u);
    // State and tint both carry the record's effect number 2; the phase is the fifth draw, 3.
    EXPECT_EQ(look.effectState, 2u);
    EXPECT_EQ(look.effectTint, 2u);
    EXPECT_EQ(look.effectPhase, 3u);
    EXPECT_FALSE(look.reverse);

    const VornActor& second = monsters[1].actor;
    EXPECT_EQ(second.identity.index, 1u);
    EXPECT_EQ(second.x, 10);
    EXPECT_EQ(second.y, 5);
    EXPECT_EQ(second.monsterId, 4);
    // Species 4 has no effect, so no fifth value was drawn and the phase stays 0.
    EXPECT_EQ(monsters[1].presentation.effectPhase, 0u);
    EXPECT_EQ(monsters[1].presentation.effectTint, 0u);
    // (7, 9) is not a blocked cell, so the drawn y is kept.
    EXPECT_EQ(monsters[2].actor.y, 9);
}

TEST(EventArenaRules, generationRefusalsComeBeforeAnyDraw) {
    const std::vector<VornMonsterRecord> records = arenaRecords();
    struct Case {
        VornArenaPool pool;
        std::uint32_t count;
        const char* message;
    };
    // The count must lie in 1..20. In the last case species 70 is one past the 70 records and sits
    // in the fifth slot with one monster requested, so the whole pool is checked up front, whether
    // or not a slot would be drawn.
    const Case cases[] = {
        {{1, 1, 1, 1, 1}, 0, "Invalid Arena monster count"},
        {{1, 1, 1, 1, 1}, 21, "Invalid Arena monster count"},
        {{1, 1, 1, 1, 70}, 1, "Arena species resource is absent"},
    };
    for (const Case& c : cases) {
        ArenaTape tape;
        EXPECT_EQ(test::thrownBy([&] { vornArenaMonsters(c.pool, c.count, records, tape.draw()); }), c.message);
        // The message alone would not show that the draw function was left untouched.
        EXPECT_TRUE(tape.requests.empty());
    }
    // 4 lies inside each of the four ranges, and species 4 has no effect, so 20 monsters use 80 of
    // the 100 values. They all roll the same cell, and that does not lower the count.
    ArenaTape twenty{std::vector<std::uint32_t>(100, 4)};
    EXPECT_EQ(vornArenaMonsters({4, 4, 4, 4, 4}, 20, records, twenty.draw()).size(), 20u);
}

TEST(EventArenaRules, suffixesAndTypedNumbers) {
    // The suffix follows the last digit for 1, 2 and 3, except where the last two digits are 11 or
    // 12. So 21 gives 1 and 111 gives 0; 123 ends in 23 and gives 3.
    const std::pair<std::uint32_t, std::uint32_t> suffixes[] = {{1, 1},   {11, 0},  {12, 0},  {21, 1},
                                                                 {111, 0}, {112, 0}, {123, 3}, {100, 0}};
    for (const auto& [n, suffix] : suffixes) EXPECT_EQ(vornArenaSuffix(n), suffix) << n;

    struct Case {
        const char* text;
        std::uint32_t maximum;
        std::optional<std::uint32_t> value;
    };
    // Empty input counts as 0, and leading zeros are allowed as long as the value fits. The
    // maximum itself is accepted: 10 passes with 10 and 11 does not. Letters and signs are
    // refused, which is reported as nullopt and not as 0.
    const Case numbers[] = {
        {"", 10, 0},   {"00", 10, 0},  {"011", 10, std::nullopt}, {"1a", 10, std::nullopt}, {"10", 10, 10},
        {"11", 10, std::nullopt}, {"20", 20, 20}, {"21", 20, std::nullopt}, {"7", 10, 7}, {"-1", 10, std::nullopt},
    };
    for (const Case& c : numbers) EXPECT_EQ(vornArenaNumber(c.text, c.maximum), c.value) << '"' << c.text << '"';
}

// Roster 3 and 8 active, with their arena wins.
void arenaSeat(VornPartyState& party, std::uint8_t firstWins, std::uint8_t secondWins) {
    party.party.members = std::vector<std::uint8_t>{3, 8};
    // Award 9 is the arena win counter. It is a single byte, which matters for the wrap from 255
    // to 0.
    party.roster.characters[3].awards[9] = firstWins;
    party.roster.characters[8].awards[9] = secondWins;
}

// A plain roster seated as above.
VornPartyState arenaParty(std::uint8_t firstWins, std::uint8_t secondWins) {
    VornPartyState party;
    // The whole roster is filled, not just the two seated slots, so a test can also check that
    // inactive characters are left alone. Each identity equals its roster slot.
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        party.roster.characters[slot] = test::plainCharacter();
        party.roster.characters[slot].identity = static_cast<std::uint8_t>(slot);
    }
    arenaSeat(party, firstWins, secondWins);
    return party;
}

TEST(EventArenaRules, winsAreAwardedToActiveMembersAndWrap) {
    VornPartyState party = arenaParty(4, 255);
    party.roster.characters[0].awards[9] = 50;  // not active
    // The result is the new count of the first active member, 4 + 1. The second member's counter
    // goes from 255 to 0 in the same call.
    EXPECT_EQ(vornArenaAward(party), 5u);
    EXPECT_EQ(party.roster.characters[8].awards[9], 0);
    EXPECT_EQ(party.roster.characters[0].awards[9], 50);

    // 99 wins on any one active member are enough, whatever the others have; 98 are not. An empty
    // party is simply not maxed, whereas awarding a win to it is refused.
    EXPECT_FALSE(vornArenaMaxed(arenaParty(98, 0)));
    EXPECT_TRUE(vornArenaMaxed(arenaParty(0, 99)));
    VornPartyState empty;
    EXPECT_FALSE(vornArenaMaxed(empty));
    EXPECT_EQ(test::thrownBy([&] { vornArenaAward(empty); }), "Arena requires an active party");
}

TEST(EventArenaRules, stateTravelsAsLittleEndianWords) {
    // The phase has its own field. The values hold four bytes each, low byte first: level at 0,
    // count at 4, wins at 8 and the five pool entries from 12. The last entry thus starts at 12 +
    // 4 * 4 = 28. Wins of 0x01020304 have four different bytes, so a swapped order would show.
    const VornArenaState state{ArenaPhase::Appear, 9, 20, 0x01020304, {57, 58, 60, 61, 63}};
    const VornPresentationArena arena = state.presentation();
    EXPECT_EQ(arena.phase, 5u);
    EXPECT_EQ(arena.values[0], 9);
    EXPECT_EQ(arena.values[4], 20);
    EXPECT_EQ(arena.values[8], 0x04);
    EXPECT_EQ(arena.values[11], 0x01);
    EXPECT_EQ(arena.values[12], 57);
    EXPECT_EQ(arena.values[28], 63);
    EXPECT_EQ(VornArenaState::from(arena), state);
}

// The detached event world moved to the Duzevar, with its (empty) actor
// table, maps 6 and 28 loadable, the arena's monster records in the first
// archive and a random state of its own. The Duzevar's cell (5, 6), where
// the party stands, runs town service 6.
struct ArenaWorld : fixtures::DetachedEventRig {
    ArenaWorld() {
        for (VornMapIdentity map : {kVornArenaMap, kArenaDeclined, kArenaExit}) {
            addMap(fixtures::MapValue::indoor(map));
        }
        world->session.gameplayRandom = arenaRandomState(0x2468ACE1u);
        // Staging an empty list creates the actor table without putting anyone in it. Generation
        // needs exactly that: a missing table is refused just like an occupied one.
        world->session.stageMonsters(kVornArenaMap, {}, 0, false);
        world->monsterRecords[0] = arenaRecords();
        // The camera's cell has to match the first two values of the event record below, otherwise
        // starting the event would not reach the town service.
        camera = VornCamera{kVornArenaMap, 5, 6, VornDirection::North};
        records[kVornArenaMap] = {fixtures::EvtRecord{5, 6, 4, 0, 0x11, {6}}};
    }
};

// Two worlds built alike, with the same random state, must produce equal actors and end in equal
// random states. Generation therefore depends on nothing but the world it is given.
TEST(EventArenaWorld, generationFillsTheDuzevarAndReplaysFromACopiedState) {
    ArenaWorld first;
    ArenaWorld second;
    const VornArenaPool pool{4, 5, 6, 7, 8};
    first.world->generateArena(pool, 6);
    second.world->generateArena(pool, 6);

    const std::vector<VornActor>& actors = first.world->session.regionalActors(kVornArenaMap);
    ASSERT_EQ(actors.size(), 6u);
    EXPECT_EQ(actors, second.world->session.regionalActors(kVornArenaMap));
    EXPECT_EQ(first.world->session.gameplayRandom, second.world->session.gameplayRandom);
    // The advanced state is stored back in the session, so a later draw does not repeat this one.
    EXPECT_NE(*first.world->session.gameplayRandom, arenaRandomState(0x2468ACE1u));
    EXPECT_EQ(first.world->session.maps.find(kVornArenaMap)->mobMonsterCount, 6);
    for (const VornActor& actor : actors) {
        // A generated monster has to be registered in three places under one identity: the actor
        // table, spawnedMonsters and the presentation.
        EXPECT_TRUE(first.world->spawnedMonsters.count(actor.identity));
        const auto entry = first.world->presentation.monsters.find(actor.identity);
        ASSERT_NE(entry, first.world->presentation.monsters.end());
        EXPECT_EQ(entry->second.record, *actor.record);
        // The drawn ranges for x and y. Moving off a blocked cell must not leave them either.
        EXPECT_TRUE(actor.homeX >= 3 && actor.homeX <= 11 && actor.homeY >= 2 && actor.homeY <= 10);
    }
    // A collection that holds a bout refuses a second one.
    EXPECT_EQ(test::thrownBy([&] { first.world->generateArena(pool, 1); }),
              "Arena generation requires an empty detached Duzevar");
}

TEST(EventArenaWorld, generationNeedsAnEmptyDetachedDuzevar) {
    struct Case {
        const char* name;
        std::function<void(VornWorld&)> change;
    };
    // Each change breaks one condition of an otherwise valid world, and all of them share one
    // message; the name in the failure output tells them apart.
    const Case cases[] = {
        {"live world", [](VornWorld& w) { w.detached = false; }},
        {"journey", [](VornWorld& w) { w.session.journeyMode = 3; }},
        {"no actor table", [](VornWorld& w) { w.session.maps.find(kVornArenaMap)->actors.reset(); }},
    };
    for (const Case& c : cases) {
        ArenaWorld arena;
        c.change(*arena.world);
        EXPECT_EQ(test::thrownBy([&] { arena.world->generateArena({1, 1, 1, 1, 1}, 1); }),
                  "Arena generation requires an empty detached Duzevar")
            << c.name;
    }
    // A presentation entry may be left over under the identity the first new monster gets. Frame
    // 99 is outside the drawn range 0..7, so an entry that was not replaced would be noticed.
    ArenaWorld existing;
    VornScenePresentation::Entry stale;
    stale.animation = 99;
    existing.world->presentation.monsters[{kVornArenaMap, 0}] = stale;
    existing.world->generateArena({4, 4, 4, 4, 4}, 1);
    const VornScenePresentation::Entry& renewed = existing.world->presentation.monsters[{kVornArenaMap, 0}];
    EXPECT_EQ(renewed.record, arenaRecords()[4]);
    EXPECT_LE(renewed.animation, 7u);
}

// A bout run through the interpreter: the town service of the Duzevar starts
// the arena, then each answer goes through resume.
struct ArenaBout : ArenaWorld {
    ArenaBout() {
        // Roster 3 starts with 2 wins and roster 8 with 7. The expected counts in the bout tests
        // build on these numbers.
        arenaSeat(party, 2, 7);  // on the rig's plain roster
        // The provider reads textFile when it is called, so a test may change the texts after
        // construction. It also holds a pointer to this object, which therefore must stay where it
        // is.
        texts = [this](VornMapIdentity) { return textFile; };
        textFile.identity = kVornArenaMap;
        textFile.present = true;
        // The arena picks its texts by position, so the order counts, and all five must be there
        // even if a bout shows fewer.
        textFile.strings = {"offer", "declined", "announced", "won", "running"};
    }

    VornEventExecutionResult start() { return begin(); }
    // The arena start called by itself, as the town service calls it.
    VornEventExecutionResult startDirectly() {
        // Assembles by hand the step that the interpreter would pass on, so the call skips the
        // checks made before a service is reached.
        VornEventExecutionState state;
        state.address = {kVornArenaMap, 5, 6, 0};
        state.camera = camera;
        VornEventStep step{interpreter, state, party, *world, scripts, texts, nullptr};
        VornPresentationRequest request;
        request.map = kVornArenaMap;
        return vornEventArenaStart(step, request);
    }
    // Resumes from the state that is passed in, so callers must hand over the state of the latest
    // suspension to carry a bout forward.
    VornEventExecutionResult answer(const VornEventExecutionState& suspended, VornPresentationResponse::Value value) {
        return resume(suspended, std::move(value));
    }

    VornEventTextFile textFile;
};

VornEventExecutionSuspended arenaSuspended(const VornEventExecutionResult& result) {
    // An error alternative is reported with its message first, since the variant index alone would
    // not say what went wrong. The function returns a value and so cannot use a fatal ASSERT; it
    // falls back to an empty result, and the caller's own checks fail after it.
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) ADD_FAILURE() << error->message;
    const auto* suspended = std::get_if<VornEventExecutionSuspended>(&result);
    EXPECT_NE(suspended, nullptr) << "result index " << result.index();
    return suspended != nullptr ? *suspended : VornEventExecutionSuspended{};
}

// The counterpart for a finished event: it too reports an error's message before it falls back to
// an empty result.
VornEventExecutionCompleted arenaCompleted(const VornEventExecutionResult& result) {
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) ADD_FAILURE() << error->message;
    const auto* completed = std::get_if<VornEventExecutionCompleted>(&result);
    EXPECT_NE(completed, nullptr) << "result index " << result.index();
    return completed != nullptr ? *completed : VornEventExecutionCompleted{};
}

VornArenaState arenaOf(const VornEventExecutionSuspended& suspended) {
    // Without arena data in the request this gives a default state, which avoids reading an empty
    // optional.
    return suspended.request.arena ? VornArenaState::from(*suspended.request.arena) : VornArenaState{};
}

TEST(EventArenaBout, aFullBoutAsksDrawsGeneratesAndMovesOntoTheBattlefield) {
    ArenaBout bout;
    const VornEventExecutionSuspended offer = arenaSuspended(bout.start());
    EXPECT_EQ(offer.request.kind, VornPresentationKind::npc);
    EXPECT_EQ(offer.request.requirement, VornPresentationResponseRequirement::yesNo);
    EXPECT_EQ(offer.request.text, "offer");
    EXPECT_EQ(offer.request.npc, (VornPresentationNpc{0, 0, 27, 0, 0}));
    EXPECT_EQ(offer.state.pending->resumeKind, 1u);
    EXPECT_EQ(offer.request.source.opcode, 0x11);  // built on the town service's request
    EXPECT_EQ(offer.request.map, kVornArenaMap);
    EXPECT_EQ(arenaOf(offer).phase, ArenaPhase::Offer);

    // Each answer below uses the state of the suspension just received, which takes the bout from
    // offer to level, count, announcement, appearance and battlefield.
    const VornEventExecutionSuspended level = arenaSuspended(bout.answer(offer.state, ArenaSignal::yes));
    EXPECT_EQ(level.request.kind, VornPresentationKind::npcWord);
    EXPECT_EQ(level.request.requirement, VornPresentationResponseRequirement::word);
    EXPECT_EQ(level.request.npc->offer, 2);
    EXPECT_FALSE(level.request.textIndex.has_value());
    EXPECT_EQ(arenaOf(level).phase, ArenaPhase::AskLevel);

    // 11 is refused for the level: the same prompt again.
    const VornEventExecutionSuspended again = arenaSuspended(bout.answer(level.state, VornWordInput{"11"}));
    // A refused word is no error: the phase stays, and the new suspension can be answered again.
    EXPECT_EQ(arenaOf(again).phase, ArenaPhase::AskLevel);
    const VornEventExecutionSuspended count = arenaSuspended(bout.answer(again.state, VornWordInput{"4"}));
    EXPECT_EQ(arenaOf(count).phase, ArenaPhase::AskCount);
    EXPECT_EQ(arenaOf(count).level, 4u);

    const VornEventExecutionSuspended announced = arenaSuspended(bout.answer(count.state, VornWordInput{"3"}));
    EXPECT_EQ(announced.request.kind, VornPresentationKind::npc);
    EXPECT_EQ(announced.request.requirement, VornPresentationResponseRequirement::acknowledge);
    EXPECT_EQ(announced.request.text, "announced");
    EXPECT_EQ(arenaOf(announced).count, 3u);

    // Has to be copied before the next answer, because acknowledging the announcement is what
    // draws the pool and advances the state.
    const VornJourneyRandomState before = *bout.world->session.gameplayRandom;
    const VornEventExecutionSuspended appear = arenaSuspended(bout.answer(announced.state, ArenaSignal::acknowledged));
    EXPECT_EQ(appear.request.kind, VornPresentationKind::arena);
    EXPECT_EQ(appear.request.requirement, VornPresentationResponseRequirement::none);
    const VornArenaPool pool = arenaOf(appear).pool;
    for (std::uint32_t species : pool) {
        // The seven species of level 4, where 29 stands in for 28.
        EXPECT_TRUE((species >= 22 && species <= 27) || species == 29) << species;
    }
    // The pool replays from the state the draw started with.
    VornCombatRandom replay(before);
    EXPECT_EQ(vornArenaPool(4, vornArenaRandom(replay)), pool);
    // Equal end states mean that this step made the five pool rolls and nothing else. The monsters
    // themselves are generated on the following answer.
    EXPECT_EQ(*bout.world->session.gameplayRandom, replay.continuation());

    // This request requires no response from the player and is answered with `acknowledge`, not
    // with the `acknowledged` that follows a text.
    const VornEventExecutionCompleted done = arenaCompleted(bout.answer(appear.state, ArenaSignal::acknowledge));
    EXPECT_EQ(bout.world->session.regionalActors(kVornArenaMap).size(), 3u);
    EXPECT_EQ(done.camera, VornCamera(kVornArenaMap, 0, 0, VornDirection::East));
    EXPECT_EQ(done.inputClearCount, 0u);  // the Duzevar itself: no map load
}

TEST(EventArenaBout, answersThatLeaveTheArena) {
    struct Case {
        const char* name;
        std::vector<VornPresentationResponse::Value> answers;
        VornCamera camera;
        // The expected inputClearCount: 1 when the party is sent to another map, 0 when it stays
        // on the Duzevar.
        std::uint32_t loads;
    };
    const Case cases[] = {
        {"declined", {ArenaSignal::no, ArenaSignal::acknowledged}, VornCamera(kArenaDeclined, 12, 4, VornDirection::West),
         1},
        {"level 0 goes onto an empty battlefield", {ArenaSignal::yes, VornWordInput{""}},
         VornCamera(kVornArenaMap, 0, 0, VornDirection::East), 0},
        {"count 00", {ArenaSignal::yes, VornWordInput{"3"}, VornWordInput{"00"}},
         VornCamera(kVornArenaMap, 0, 0, VornDirection::East), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaBout bout;
        VornEventExecutionResult result = bout.start();
        // The result is replaced on each round, so an answer list that is too long fails in
        // arenaSuspended and one that is too short fails in arenaCompleted.
        for (const auto& value : c.answers) {
            const VornEventExecutionSuspended suspended = arenaSuspended(result);
            result = bout.answer(suspended.state, value);
        }
        const VornEventExecutionCompleted done = arenaCompleted(result);
        EXPECT_EQ(done.camera, c.camera);
        EXPECT_EQ(done.inputClearCount, c.loads);
        if (c.loads != 0) {
            // Checked just for the case that loads a map.
            EXPECT_EQ(done.inputClearCode, 62864u);
        }
        // In all three cases the bout ends before generation, even where a level had already been
        // accepted.
        EXPECT_TRUE(bout.world->session.monsters(kVornArenaMap).empty());
    }
}

TEST(EventArenaBout, returningToTheArenaAwardsOrResumesTheBout) {
    // Every monster out of the fight: wins for both members, then map 28.
    ArenaBout won;
    won.world->generateArena({4, 4, 4, 4, 4}, 2);
    // Setting every life to kDefeated stands in for the fight. Occupied but with nobody active is
    // what tells a won bout from an empty Duzevar, where the offer would start anew.
    for (VornActor& actor : won.world->session.mutableMonsters(kVornArenaMap)) actor.life = VornActor::kDefeated;
    const VornEventExecutionSuspended shown = arenaSuspended(won.start());
    EXPECT_EQ(arenaOf(shown).phase, ArenaPhase::Won);
    // The first active member's count, 2 + 1. Both wins are already credited when the text is
    // shown, before it is acknowledged; the other member goes from 7 to 8.
    EXPECT_EQ(arenaOf(shown).wins, 3u);
    EXPECT_EQ(shown.request.text, "won");
    EXPECT_EQ(shown.request.requirement, VornPresentationResponseRequirement::acknowledge);
    EXPECT_EQ(shown.request.npc->offer, 1);
    EXPECT_EQ(won.party.roster.characters[8].awards[9], 8);
    const VornEventExecutionCompleted left = arenaCompleted(won.answer(shown.state, ArenaSignal::acknowledged));
    EXPECT_EQ(left.camera, VornCamera(kArenaExit, 0, 0, VornDirection::East));
    EXPECT_EQ(left.inputClearCount, 1u);

    // One monster still active: back onto the battlefield, no award.
    ArenaBout running;
    running.world->generateArena({4, 4, 4, 4, 4}, 2);
    // One of the two monsters stays alive, which is enough to keep the bout running.
    running.world->session.mutableMonsters(kVornArenaMap)[0].life = VornActor::kDefeated;
    const VornEventExecutionSuspended still = arenaSuspended(running.start());
    EXPECT_EQ(arenaOf(still).phase, ArenaPhase::Running);
    EXPECT_EQ(still.request.text, "running");
    EXPECT_EQ(running.party.roster.characters[3].awards[9], 2);
    EXPECT_EQ(arenaCompleted(running.answer(still.state, ArenaSignal::acknowledged)).camera,
              VornCamera(kVornArenaMap, 0, 0, VornDirection::East));

    // An empty Duzevar and a member with 99 wins: the offer is over.
    ArenaBout maxed;
    maxed.party.roster.characters[8].awards[9] = 99;
    const VornEventExecutionSuspended over = arenaSuspended(maxed.start());
    EXPECT_EQ(arenaOf(over).phase, ArenaPhase::Maxed);
    // The same text as the normal offer, so the phase is what tells the two apart.
    EXPECT_EQ(over.request.text, "offer");
}

TEST(EventArenaBout, startRefusals) {
    struct Case {
        const char* name;
        std::function<void(ArenaBout&)> change;
        const char* message;
    };
    // Each change is applied before the start. A missing provider and an unusable text file have
    // different messages; wrong map, absent file and too few strings share one.
    const Case cases[] = {
        {"no text provider", [](ArenaBout& b) { b.texts = {}; }, "Arena requires detached Event resources"},
        {"four texts", [](ArenaBout& b) { b.textFile.strings.pop_back(); }, "Arena Event text is absent"},
        {"texts of another map", [](ArenaBout& b) { b.textFile.identity = kArenaExit; }, "Arena Event text is absent"},
        {"texts absent", [](ArenaBout& b) { b.textFile.present = false; }, "Arena Event text is absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaBout bout;
        c.change(bout);
        const VornEventExecutionResult result = bout.start();
        const auto* error = std::get_if<VornEventExecutionError>(&result);
        ASSERT_NE(error, nullptr);
        // The refusal comes back as an error result of the interpreter and is not thrown, unlike
        // in the direct call at the end.
        EXPECT_EQ(error->kind, VornEventExecutionErrorKind::PresentationFailed);
        EXPECT_EQ(error->message, c.message);
    }
    // Outside a detached world the frame refuses the service before the
    // arena sees it; the arena's own check stands behind it.
    ArenaBout live;
    live.world->detached = false;
    EXPECT_EQ(test::thrownBy([&] { live.startDirectly(); }), "Arena requires detached Event resources");
}

}  // namespace
}  // namespace kestrin
