// The journey start over the synthetic region: the regional and new-game
// starts, what they publish, and every refusal with the live owners left
// untouched.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/character_rules.h"
#include "rules/actor_approach.h"
#include "support/host/thrown_message.h"
#include "support/rules/synthetic_region.h"

namespace kestrin {
namespace {

using fixtures::RegionJourney;
using fixtures::SyntheticRegion;

// The arguments of one start, filled for a regional start over the journey's
// region; a case changes what it is about.
struct StartCall {
    // Copies everything the start reads besides the live owners, so a case can spoil an argument
    // without touching the journey. The party's world flags are dereferenced here, so the party
    // must still have them when the call is built.
    explicit StartCall(RegionJourney& journey)
        : chr(journey.region.roster.bytes()),
          context(journey.region.context()),
          catalogue(journey.region.catalogue()),
          startEvents(journey.events),
          regionalEvents(journey.events),
          purse(journey.region.purse()),
          bank(journey.region.bank()),
          worldFlags(*journey.party.worldFlags) {}

    // The owners are taken from the journey at the time of the call, not stored, so a case may
    // replace journey.world after this object was built and the start still sees the new one.
    VornEncounterResult run(RegionJourney& journey) const {
        return VornActorApproach::initializeStart(*journey.world, journey.party, journey.camera, journey.state, chr,
                                                  context, catalogue, startEvents, regionalEvents, seed, purse, bank,
                                                  regionalStart, worldFlags, publish, fixtureCamera);
    }

    std::vector<std::uint8_t> chr;
    VornGameplayContext context;
    std::vector<VornMonsterRecord> catalogue;
    VornEventFile startEvents;
    // Stays the region's file even for a new game, which swaps only the start events for the
    // town's.
    VornEventFile regionalEvents;
    std::uint32_t seed = 1;
    std::optional<VornPurse> purse;
    std::optional<VornBankBalances> bank;
    bool regionalStart = true;
    // A new game needs the flags here and absent from the party; the regional calls run with both
    // present.
    std::optional<VornWorldFlags> worldFlags;
    // Empty by default; when set, it is shown the prepared state before the live owners change and
    // may throw to stop the start.
    VornActorApproach::StartPublication publish;
    // A start at a chosen place instead of the region's entry. The cases that pick another cell
    // set the journey's camera to the same place.
    std::optional<VornCamera> fixtureCamera;
};

// A new game in the start town: its camera, its events, flags the party has
// not got yet.
void startAsNewGame(RegionJourney& journey, StartCall& call) {
    // Call this only after the StartCall exists: its constructor copies the party's flags, which
    // are removed here. The call keeps its copy, and that is the form a new game needs: flags
    // offered, none owned yet.
    call.regionalStart = false;
    journey.camera = SyntheticRegion::townCamera();
    call.startEvents = journey.region.events(SyntheticRegion::kTown);
    journey.party.worldFlags = std::nullopt;
}

// What a start publishes, to compare before and after a refused one.
struct StartLiveOwners {
    // Records counts, presence and one address rather than whole objects, which is enough to
    // notice a start that published part of these. Take it after a case has made its changes, or
    // those would count as differences.
    explicit StartLiveOwners(const RegionJourney& journey)
        : journeyMode(journey.world->session.journeyMode),
          installed(journey.world->session.approachReady[1]),
          revision(journey.world->session.approachRevision),
          regionStaged(journey.world->session.hasRegionalActors(SyntheticRegion::kRegion)),
          records(journey.world->monsterRecords[0].size()),
          context(journey.party.gameplayContext.has_value()),
          marked(journey.party.roster.combatMarked),
          inputs(journey.party.roster.combatInputs[0].has_value()),
          purse(journey.party.purse.has_value()),
          stateWorld(journey.state.world.get()) {}

    bool operator==(const StartLiveOwners&) const = default;

    std::uint32_t journeyMode;
    bool installed;
    std::uint64_t revision;
    bool regionStaged;
    std::size_t records;
    bool context;
    bool marked;
    bool inputs;
    bool purse;
    const VornWorld* stateWorld;
};

TEST(ApproachStart, regionalStartPublishesThePreparedJourney) {
    RegionJourney journey;
    const VornEncounterResult result = journey.start(7);
    EXPECT_EQ(result.kind, VornEncounterResult::kStarted);
    EXPECT_EQ(result.revision, 1u);
    EXPECT_EQ(result.terrainEffect, 7u);
    EXPECT_EQ(journey.state.revision, 1u);
    // The state points at the journey's own objects and not at copies, so these must outlive the
    // state's use of them.
    EXPECT_EQ(journey.state.world.get(), journey.world.get());
    EXPECT_EQ(journey.state.party.get(), &journey.party);
    EXPECT_EQ(journey.state.camera.get(), &journey.camera);
    const VornSessionWorldState& session = journey.world->session;
    // The same value makes a world count as owned: a refusal case below sets journeyMode to 3 and
    // the start then turns the world down.
    EXPECT_EQ(session.journeyMode, 3u);
    EXPECT_TRUE(session.approachReady[0] && session.approachReady[1]);
    EXPECT_EQ(session.approachRevision, 1u);
    ASSERT_TRUE(session.gameplayRandom.has_value());
    EXPECT_TRUE(session.gameplayRandom->valid);
    EXPECT_EQ(session.regionalActors(SyntheticRegion::kRegion).size(), 5u);
    EXPECT_EQ(journey.world->monsterRecords[0].size(), 3u);

    const VornPartyState& party = journey.party;
    EXPECT_TRUE(party.roster.combatMarked);
    ASSERT_TRUE(party.gameplayContext.has_value());
    EXPECT_EQ(party.gameplayContext->day, 8);
    EXPECT_EQ(party.purse->gold, 200u);
    ASSERT_TRUE(party.serviceEconomy.has_value());
    EXPECT_EQ(party.serviceEconomy->bank.gold, 0u);
    // Indexed by party position. The fourth member gets level 4 with 1000 experience, while level
    // 3 goes with either 1000 or 2000, so neither table can be worked out from the other.
    const std::int32_t levels[] = {3, 3, 3, 4, 3, 3};
    const std::uint32_t experience[] = {1000, 2000, 1000, 1000, 2000, 1000};
    for (std::size_t position = 0; position < 6; ++position) {
        const VornCharacter& member = party.roster.at(position);
        EXPECT_EQ(member.levelPermanent, levels[position]) << position;
        EXPECT_EQ(party.roster.combatInputs[position]->experience, experience[position]) << position;
        EXPECT_EQ(member.currentHp, VornCharacterRules::maxHp(member, {610, 0})) << position;
        // Without this, a maximum of 0 would satisfy the equality above.
        EXPECT_GT(member.currentHp, 0) << position;
        EXPECT_TRUE(member.learnedSpells.has_value());
    }
    // Combat inputs reach roster places beyond the six members, here index 29, while the level
    // presets stop at the members, as place 6 shows.
    EXPECT_TRUE(party.roster.combatInputs[29].has_value());
    EXPECT_EQ(party.roster.at(6).levelPermanent, 1);  // not a member: no preset
}

TEST(ApproachStart, sameSeedGivesTheSameJourney) {
    RegionJourney first;
    RegionJourney second;
    RegionJourney other;
    first.start(5);
    second.start(5);
    other.start(6);
    EXPECT_TRUE(*first.party.serviceEconomy == *second.party.serviceEconomy);
    EXPECT_TRUE(first.world->session.gameplayRandom == second.world->session.gameplayRandom);
    // Shows that the seed reaches the service economy; it holds for 5 and 6 and is no promise that
    // any two seeds differ.
    EXPECT_FALSE(*first.party.serviceEconomy == *other.party.serviceEconomy);
}

TEST(ApproachStart, classifiesAndActivatesTheMonstersInView) {
    RegionJourney journey;
    journey.camera = VornCamera{SyntheticRegion::kRegion, 9, 11, VornDirection::North};
    const VornEncounterResult result = journey.start(1, journey.camera);
    ASSERT_EQ(result.kind, VornEncounterResult::kStarted);
    // Slot 9 is the first slot for three cells straight ahead; from (9, 11) facing north that is
    // (9, 14), where monster 0 stands.
    EXPECT_EQ(result.view.slots[9], (VornMonsterIdentity{SyntheticRegion::kRegion, 0}));
    EXPECT_TRUE(result.view.inView[0]);
    EXPECT_EQ(journey.world->session.regionalActors(SyntheticRegion::kRegion)[0].alerted, 1);
    EXPECT_EQ(journey.world->session.regionalActors(SyntheticRegion::kRegion)[1].alerted, 0);
}

TEST(ApproachStart, publicationSeesThePreparationAndMayRefuseIt) {
    RegionJourney journey;
    StartCall call(journey);
    int published = 0;
    int checksAtPublication = 0;
    call.publish = [&](const VornPartyState& prepared, const std::vector<VornActor>& actors,
                       const std::optional<VornJourneyRandomState>& random, const VornMapTable& table,
                       const std::vector<VornMonsterRecord>& catalogue) {
        ++published;
        EXPECT_EQ(prepared.gameplayContext->day, 8);
        EXPECT_EQ(actors.size(), 5u);
        EXPECT_TRUE(random.has_value());
        // The prepared table already holds the five actors, yet the session must not show them as
        // staged once the start has been refused.
        EXPECT_EQ(table.find(SyntheticRegion::kRegion)->actors->size(), 5u);
        EXPECT_EQ(catalogue.size(), 3u);
        // Notes how often the flow had been asked by now, so that the checks after the refusal can
        // be counted separately.
        checksAtPublication = journey.flow.changeChecks;
        // A runtime_error differs from the invalid_argument of the start's own refusals, which
        // shows that the caller's exception comes through with its type.
        throw std::runtime_error("flow refuses");
    };
    const StartLiveOwners before(journey);
    EXPECT_EQ(test::thrownWithKind([&] { call.run(journey); }), "runtime error: flow refuses");
    EXPECT_EQ(published, 1);
    // Checked before the publication and once more after its refusal.
    EXPECT_GE(checksAtPublication, 1);
    EXPECT_EQ(journey.flow.changeChecks, checksAtPublication + 1);
    EXPECT_TRUE(StartLiveOwners(journey) == before);

    RegionJourney checked;
    // Here the flow's own check fails and no publication is set, so the message comes from the
    // flow.
    checked.flow.preimageHolds = false;
    const StartLiveOwners fresh(checked);
    EXPECT_EQ(test::thrownBy([&] { StartCall(checked).run(checked); }), "flow preimage changed");
    EXPECT_TRUE(StartLiveOwners(checked) == fresh);
}

struct ApproachStartRefusal {
    const char* name;
    // Runs on a journey and a call that are otherwise fit to start. Earlier checks hide later
    // ones, so breaking a second condition can change the message.
    std::function<void(RegionJourney&, StartCall&)> change;
    const char* message;
};

TEST(ApproachStart, everyRefusalNamesItsCheckAndChangesNothing) {
    const auto setChrByte = [](StartCall& call, std::size_t member, std::size_t offset) {
        // The member records lie one after another: byte 48 of member 3 is 3 * 354 + 48 = 1110.
        call.chr[member * 354 + offset] = 1;
    };
    // Each case names the first check that stops it, so the messages also pin down the order of
    // the checks. Lambdas with [&] refer to setChrByte, so the list must not outlive this test
    // body.
    const std::vector<ApproachStartRefusal> cases = {
        {"seed 0", [](auto&, auto& call) { call.seed = 0; }, "Journey requires guarded fresh owners"},
        {"no flow attached", [](auto& j, auto&) { j.world->session.owningFlow = nullptr; },
         "Journey requires guarded fresh owners"},
        {"a step phase", [](auto& j, auto&) { j.world->session.journeyPhase = 3; },
         "Journey requires guarded fresh owners"},
        {"an owned world", [](auto& j, auto&) { j.world->session.journeyMode = 3; },
         "Journey requires guarded fresh owners"},
        {"no change check", [](auto& j, auto&) { j.world->changeHook = nullptr; },
         "Journey requires guarded fresh owners"},
        {"a party with context",
         [](auto& j, auto& call) { j.party.gameplayContext = call.context; }, "Journey requires guarded fresh owners"},
        {"a state that names a world", [](auto& j, auto&) { j.state.world = j.world.get(); },
         "Journey requires guarded fresh owners"},
        {"no bank balances", [](auto&, auto& call) { call.bank = std::nullopt; },
         "Fresh service economy input mismatch"},
        {"a party with an economy",
         [](auto& j, auto&) { j.party.serviceEconomy = VornServiceEconomy{}; }, "Fresh service economy input mismatch"},
        {"one banked gem", [](auto&, auto& call) { call.bank->gems = 1; }, "Unsupported original bank balances"},
        {"no purse", [](auto&, auto& call) { call.purse = std::nullopt; }, "Fresh consequence purse presence mismatch"},
        {"a fixture beyond the map",
         [](auto& j, auto& call) { call.fixtureCamera = VornCamera{SyntheticRegion::kRegion, 16, 3, VornDirection::North}; j.camera = *call.fixtureCamera; },
         "Fixture start outside the mainland component"},
        {"a fixture on the island",
         [](auto& j, auto& call) { call.fixtureCamera = VornCamera{SyntheticRegion::kRegion, 15, 3, VornDirection::North}; j.camera = *call.fixtureCamera; },
         "Fixture start outside the mainland component"},
        {"a fixture on another map",
         [](auto& j, auto& call) { call.fixtureCamera = SyntheticRegion::townCamera(); j.camera = *call.fixtureCamera; },
         "Fixture start outside the mainland component"},
        {"a fixture away from the bound map",
         [](auto& j, auto& call) {
             // The fixture is the region's own entry, so the town as bound map is what causes the
             // refusal.
             j.world->setupMap = SyntheticRegion::kTown;
             call.fixtureCamera = SyntheticRegion::entryCamera();
         },
         "Event fixture map binding changed"},
        {"a camera off the entry", [](auto& j, auto&) { j.camera.x = 8; }, "Journey requires fresh entry context"},
        {"minute 481", [](auto&, auto& call) { call.context.minutes = 481; }, "Journey requires fresh entry context"},
        {"a step counted", [](auto&, auto& call) { call.context.ctr24 = 1; }, "Journey requires fresh entry context"},
        {"difficulty 1", [](auto&, auto& call) { call.context.difficulty = VornDifficulty::Warrior; },
         "Invalid start difficulty"},
        {"a noncanonical automap", [](auto&, auto& call) { call.context.effects[1] = 2; }, "Invalid start difficulty"},
        {"the town's events",
         [](auto& j, auto& call) { call.startEvents = j.region.events(SyntheticRegion::kTown); },
         "Start Event binding mismatch"},
        {"events read from nowhere", [](auto&, auto& call) { call.startEvents.present = false; },
         "Start Event binding mismatch"},
        {"a short character file", [](auto&, auto& call) { call.chr.pop_back(); },
         "Regional original CHR/PTY prerequisites changed"},
        {"another year", [](auto&, auto& call) { call.context.year = 611; },
         "Regional original CHR/PTY prerequisites changed"},
        {"a party effect", [](auto&, auto& call) { call.context.effects[4] = 1; },
         "Regional original CHR/PTY prerequisites changed"},
        {"a resistance counter", [](auto&, auto& call) { call.context.lightResistances[5] = 1; },
         "Regional original CHR/PTY prerequisites changed"},
        {"every member with byte 53",
         [&](auto&, auto& call) {
             for (std::size_t member = 0; member < 6; ++member) {
                 setChrByte(call, member, 53);
             }
         },
         "Regional effective traversal prerequisites changed"},
        {"two members with byte 48",
         [&](auto&, auto& call) {
             // Two members suffice for byte 48, and for byte 50 in the next case; one suffices for
             // byte 49.
             setChrByte(call, 0, 48);
             setChrByte(call, 3, 48);
         },
         "Regional effective traversal prerequisites changed"},
        {"two members with byte 50",
         [&](auto&, auto& call) {
             setChrByte(call, 1, 50);
             setChrByte(call, 2, 50);
         },
         "Regional effective traversal prerequisites changed"},
        {"one member with byte 49", [&](auto&, auto& call) { setChrByte(call, 5, 49); },
         "Regional effective traversal prerequisites changed"},
        {"an unrecruitable member", [](auto& j, auto&) { j.party.party.members[5] = 24; },
         "Unrecruitable Journey member"},
        {"a region without placements",
         [](auto& j, auto&) {
             j.region.regionMob.monsters.clear();
             j.world = j.region.world();
             // The rebuilt world needs its flow again, because a start without one ends at the
             // guarded owners check before it reaches the actors.
             j.flow.attach(*j.world);
         },
         "Journey requires complete original actor collection"},
        {"empty regional events", [](auto&, auto& call) { call.regionalEvents.records.clear(); },
         "Regional event topology changed"},
        {"a new game at a fixture", [](auto& j, auto& call) {
             startAsNewGame(j, call);
             // A new game has its own start place, and even its own town camera is refused as a
             // fixture.
             call.fixtureCamera = SyntheticRegion::townCamera();
         },
         "Fixture start outside the mainland component"},
        {"a bound new game at a fixture", [](auto& j, auto& call) {
             startAsNewGame(j, call);
             // Binding the town changes the message of the case before, so the binding is checked
             // ahead of the place, and matching the fixture's map does not help.
             j.world->setupMap = SyntheticRegion::kTown;
             call.fixtureCamera = SyntheticRegion::townCamera();
         },
         "Event fixture map binding changed"},
        {"a new game after a defeat", [](auto& j, auto& call) {
             startAsNewGame(j, call);
             // One accounted monster is enough, although it belongs to the region and the new game
             // starts in the town.
             j.world->session.accountedMonsters.insert({SyntheticRegion::kRegion, 0});
         },
         "Original start requires clean resource state"},
        {"a new game with a catalogue", [](auto& j, auto& call) {
             startAsNewGame(j, call);
             // The start installs the catalogue itself, so for a new game even the very same
             // records must not be there beforehand.
             j.world->monsterRecords[0] = call.catalogue;
         },
         "Original start requires clean resource state"},
        {"a new game whose party has flags", [](auto& j, auto& call) {
             startAsNewGame(j, call);
             // This case and the next fail from opposite sides: flags in both places, then flags
             // in neither. The party must have none and the call must bring them.
             j.party.worldFlags = *call.worldFlags;
         },
         "Original recovery preparation mismatch"},
        {"a new game without flags", [](auto& j, auto& call) {
             startAsNewGame(j, call);
             call.worldFlags = std::nullopt;
         },
         "Original recovery preparation mismatch"},
        {"a town of 45 records", [](auto& j, auto& call) {
             // Dropping one placement leaves 45, one short of the full town. The world is then
             // rebuilt from the edited MOB and given its flow again so that the count check is
             // reached.
             j.region.townMob.monsters.pop_back();
             j.world = j.region.world();
             j.flow.attach(*j.world);
             startAsNewGame(j, call);
         },
         "Original start requires all Zizezur records"},
        {"a town monster on the start cell", [](auto& j, auto& call) {
             // Overwrites the first placement instead of adding one, so the number of records
             // stays right and the check for contact on the start cell at (18, 4) is reached.
             j.region.townMob.monsters[0] = {18, 4, 0, 0};
             j.world = j.region.world();
             j.flow.attach(*j.world);
             startAsNewGame(j, call);
         },
         "Session start has immediate monster contact"},
    };
    for (const ApproachStartRefusal& c : cases) {
        // A refused case still leaves its own changes behind, so every case gets a fresh journey.
        RegionJourney journey;
        StartCall call(journey);
        c.change(journey, call);
        // Taken after the change, so that what the case itself altered, such as journeyMode 3, is
        // not held against the start.
        const StartLiveOwners before(journey);
        EXPECT_EQ(test::thrownWithKind([&] { call.run(journey); }), std::string("invalid argument: ") + c.message)
            << c.name;
        EXPECT_TRUE(StartLiveOwners(journey) == before) << c.name;
    }
}

TEST(ApproachStart, journeyWithoutBankOrPurseIsRefused) {
    RegionJourney journey;
    const SyntheticRegion& region = journey.region;
    EXPECT_EQ(test::thrownBy([&] {
                  VornActorApproach::initializeJourney(*journey.world, journey.party, journey.camera, journey.state,
                                                       region.roster.bytes(), region.context(), region.catalogue(),
                                                       journey.events, 1, region.purse());
              }),
              "Fresh service economy input mismatch");
    EXPECT_EQ(test::thrownBy([&] {
                  // With neither purse nor bank the message is still the economy's, which shows
                  // that this check comes before the one for a missing purse.
                  VornActorApproach::initializeJourney(*journey.world, journey.party, journey.camera, journey.state,
                                                       region.roster.bytes(), region.context(), region.catalogue(),
                                                       journey.events, 1);
              }),
              "Fresh service economy input mismatch");
    int forwarded = 0;
    // The two refusals above left the owners fresh, so the same journey can start now. The
    // callback takes three arguments, without the map table and the catalogue that
    // StartPublication passes.
    const VornEncounterResult result = VornActorApproach::initializeJourney(
        *journey.world, journey.party, journey.camera, journey.state, region.roster.bytes(), region.context(),
        region.catalogue(), journey.events, 1, region.purse(), region.bank(),
        [&](const VornPartyState&, const std::vector<VornActor>& actors,
            const std::optional<VornJourneyRandomState>&) { forwarded += static_cast<int>(actors.size()); });
    EXPECT_EQ(result.kind, VornEncounterResult::kStarted);
    // The actors are summed over all calls, so 5 also means that the callback did not run twice
    // with them.
    EXPECT_EQ(forwarded, 5);
    // A second start on the same owners finds them no longer fresh.
    EXPECT_EQ(test::thrownBy([&] {
                  VornActorApproach::initializeJourney(*journey.world, journey.party, journey.camera, journey.state,
                                                       region.roster.bytes(), region.context(), region.catalogue(),
                                                       journey.events, 1, region.purse(), region.bank());
              }),
              "Journey requires guarded fresh owners");
}

TEST(ApproachStart, newGameStartsInTheTownWithItsMonstersStaged) {
    RegionJourney journey;
    StartCall call(journey);
    startAsNewGame(journey, call);
    call.context.difficulty = VornDifficulty::Warrior;  // a new game may choose it
    const VornEncounterResult result = call.run(journey);
    EXPECT_EQ(result.kind, VornEncounterResult::kStarted);
    EXPECT_EQ(result.revision, 1u);
    const VornSessionWorldState& session = journey.world->session;
    // Both maps are staged at once, the town's actors and the region's five, though the party
    // stands in the town.
    EXPECT_EQ(session.regionalActors(SyntheticRegion::kTown).size(), SyntheticRegion::kTownPlacements);
    EXPECT_EQ(session.regionalActors(SyntheticRegion::kRegion).size(), 5u);
    // The party had no flags before the start, so these came from the call.
    EXPECT_TRUE(journey.party.worldFlags.has_value());
    EXPECT_EQ(journey.party.gameplayContext->day, 1);  // the new game keeps its own day and levels
    EXPECT_EQ(journey.party.roster.at(0).levelPermanent, 1);
}

}  // namespace
}  // namespace kestrin
