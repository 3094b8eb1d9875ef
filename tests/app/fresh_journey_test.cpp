// A fresh journey's setup prepared from a session's services over the
// synthetic region: what each kind of session puts in, where the seed comes
// from, the chosen difficulty, the refusals, and the real journey owner
// built from the prepared setup.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/fresh_journey.h"
#include "app/guarded_provider.h"
#include "support/flow/journey_setup.h"
#include "support/rules/synthetic_region.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneySetupFiles;
using fixtures::JourneyStart;
using fixtures::SyntheticRegion;

// Writes a map as side number, slash, map number, which is how the expected call logs spell maps:
// the region appears as "0/23" and the town as "0/28".
std::string freshMapName(VornMapIdentity identity) {
    return std::to_string(static_cast<int>(identity.side)) + "/" + std::to_string(identity.number);
}

// A monster fixture's start in the region, one cell west of the entry.
VornCamera freshMonsterCamera() {
    return VornCamera{SyntheticRegion::kRegion, 8, 11, VornDirection::North};
}

// The services a session over the synthetic region hands its preparation:
// every resource provider the bundle fills, each writing its name into
// `calls`, and the Umbrane side's records (the first two of the catalogue)
// apart from the Hollin side's.
struct FreshSession {
    FreshSession() : region(std::make_shared<const SyntheticRegion>()) {
        // The providers capture their own shared pointer to the region, so a copy of the services
        // keeps the region alive by itself.
        const std::shared_ptr<const SyntheticRegion> files = region;
        // The log is captured as a raw pointer to this object's `calls`. A copied or moved
        // FreshSession would therefore go on writing into the string of the one it came from, so
        // each test builds its session in place. Every entry ends in a space, which lets tests
        // compare the whole string exactly.
        std::string* log = &calls;
        VornSaveState::Resources& r = services.resources;
        r.trainingSourceProvider = [files, log] {
            *log += "roster ";
            return files->roster.bytes();
        };
        r.gameplayContextProvider = [files, log] {
            *log += "context ";
            return files->context();
        };
        r.hollinMonstersProvider = [files, log] {
            *log += "monsters ";
            return files->catalogue();
        };
        // Also logs the side it is asked for, so "side 0 " and "side 1 " tell the Hollin check
        // from the Umbrane read.
        r.monstersBySideProvider = [files, log](VornSide side) {
            *log += "side " + std::to_string(static_cast<int>(side)) + " ";
            std::vector<VornMonsterRecord> records = files->catalogue();
            // The Hollin answer has to stay the full catalogue: preparation compares it with
            // `hollinMonstersProvider` and refuses when they differ. Cutting only the Umbrane
            // answer makes a mix-up of the two sides visible in the prepared records.
            if (side == VornSide::Umbrane) {
                records.resize(2);
            }
            return records;
        };
        // This check returns nothing and only logs. No expected call string contains "manifest ",
        // so running it while preparing would break the tests that compare the log exactly.
        r.regionalCheck = [log](const VornMap&, const VornObjectFile&, const VornEventFile&,
                                const std::vector<VornMonsterRecord>&) { *log += "manifest "; };
        r.purseProvider = [files, log] {
            *log += "purse ";
            return files->purse();
        };
        r.worldFlagsProvider = [files, log] {
            *log += "flags ";
            // The lambda's return type is deduced as a plain value, so the flags are copied out
            // before whatever `partyState()` returned can go away.
            return *files->partyState().worldFlags;
        };
        r.eventTextProvider = [log](VornMapIdentity identity) {
            *log += "texts " + freshMapName(identity) + " ";
            return fixtures::journeyEventText(identity);
        };
        r.learnedSpellNamesProvider = [log] {
            *log += "spells ";
            return JourneySetupFiles::spellNames();
        };
        r.bankBalancesProvider = [files, log] {
            *log += "bank ";
            return files->bank();
        };
        r.eventFileProvider = [files, log](VornMapIdentity identity) {
            *log += "events " + freshMapName(identity) + " ";
            return files->events(identity);
        };
        services.seedProvider = [log] {
            *log += "seed ";
            return JourneySetupFiles::kSeed;
        };
    }

    // Shapes the session as the session run sees it for `start`.
    void startAs(JourneyStart start, VornDifficulty chosen = VornDifficulty::Adventurer) {
        // A DeveloperJourney matches neither branch and so has neither a chosen difficulty nor a
        // fixture camera. `chosen` has an effect only for a NewGame.
        if (start == JourneyStart::NewGame) {
            services.difficulty = chosen;
        } else if (start == JourneyStart::EventFixture) {
            services.fixtureCamera = SyntheticRegion::entryCamera();
        }
        // A new game begins in the town, the other starts in the region. The events are kept in a
        // member because the prepared setup points at them instead of holding a copy.
        startEvents =
            region->events(start == JourneyStart::NewGame ? SyntheticRegion::kTown : SyntheticRegion::kRegion);
    }

    // The default device answers a fixed 4242, so no test reaches real randomness by accident.
    // With the seed provider that the constructor installs, the device isn't asked at all.
    void prepare(std::optional<std::uint32_t> combatSeed = std::nullopt,
                 const std::function<std::uint32_t()>& device = [] { return 4242u; }) {
        vornPrepareFreshJourney(setup, buffers, services, startEvents, combatSeed, device);
    }

    std::shared_ptr<const SyntheticRegion> region;
    // The names of the providers called so far, in call order. Tests clear it when they want to
    // see only what a later step calls.
    std::string calls;
    VornGameplayServices services;
    VornEventFile startEvents;
    // Owns the roster bytes and monster statistics that the setup points into, so it has to live,
    // unchanged, for as long as the setup is used.
    VornFreshJourneyBuffers buffers;
    // Empty until preparation begins to fill it. A refusal that comes late leaves it engaged, so
    // having a value doesn't by itself mean that preparation succeeded.
    std::optional<VornJourneySetup> setup;
};

// Goes in three stages: the prepared fields against the region's fixtures, then the first calls of
// the event providers, then two real journeys, one built from the prepared setup and one from a
// hand-made setup, compared with each other.
TEST(FreshJourney, aNewGameFillsEveryFieldFromTheSessionAndStartsTheRealJourney) {
    FreshSession session;
    session.startAs(JourneyStart::NewGame, VornDifficulty::Warrior);
    session.prepare();
    ASSERT_TRUE(session.setup.has_value());
    const VornJourneySetup& setup = *session.setup;
    const SyntheticRegion& region = *session.region;

    // The pointers lead into the session's own values.
    EXPECT_EQ(setup.trainingSource, &session.buffers.rosterBytes);
    EXPECT_EQ(session.buffers.rosterBytes, region.roster.bytes());
    EXPECT_EQ(setup.monsterRecords, &session.buffers.monsterStatistics);
    EXPECT_EQ(session.buffers.monsterStatistics, region.catalogue());
    EXPECT_EQ(setup.eventFile, &session.startEvents);
    // No combat seed was given, so the session's provider decides. Had the device been used, this
    // would be 4242.
    EXPECT_EQ(setup.seed, JourneySetupFiles::kSeed);

    EXPECT_EQ(setup.context.difficulty, VornDifficulty::Warrior);
    EXPECT_FALSE(setup.developerSession);
    EXPECT_EQ(setup.purse, region.purse());
    EXPECT_EQ(setup.bankBalances, region.bank());
    EXPECT_EQ(setup.worldFlags, region.partyState().worldFlags);
    EXPECT_EQ(setup.regionalText, JourneySetupFiles::regionalText());
    EXPECT_EQ(setup.learnedSpellNames, JourneySetupFiles::spellNames());
    // Stops the test before the call below, since calling an empty `std::function` throws. The
    // names travel both as a value and through a provider, and both have to agree.
    ASSERT_TRUE(setup.learnedSpellNameProvider);
    EXPECT_EQ(setup.learnedSpellNameProvider(), JourneySetupFiles::spellNames());
    // Repeats the cut made by the session's side provider. The setup keeps the two sides apart:
    // `monsterRecords` leads to the full Hollin catalogue, `monsterCatalogue` holds the Umbrane
    // records.
    std::vector<VornMonsterRecord> umbrane = region.catalogue();
    umbrane.resize(2);
    EXPECT_EQ(setup.monsterCatalogue, umbrane);
    EXPECT_FALSE(setup.journeyCamera.has_value());
    EXPECT_FALSE(setup.startCamera.has_value());
    ASSERT_TRUE(setup.regionalManifest);

    // Each event provider reads its map when asked, not before.
    ASSERT_TRUE(setup.cityEvents && setup.regionalEvents && setup.travelEvents);
    // Has to stand before the three calls below, because each of them writes "events" into the
    // log.
    EXPECT_EQ(session.calls.find("events"), std::string::npos);
    EXPECT_EQ(setup.cityEvents(), region.events(SyntheticRegion::kTown));
    EXPECT_EQ(setup.regionalEvents(), region.events(SyntheticRegion::kRegion));
    EXPECT_EQ(setup.travelEvents(SyntheticRegion::kTownEast), region.events(SyntheticRegion::kTownEast));

    // The journey owner starts from it as from a hand-made setup with the
    // same seed and difficulty: same party context, wares and random state.
    FlowJourney prepared(JourneyStart::NewGame);
    prepared.build(setup);
    FlowJourney reference(JourneyStart::NewGame);
    VornJourneySetup expected = reference.files.setup();
    // `files.setup()` is told nothing of the session's choice, so Warrior is written in by hand;
    // the contexts are compared whole further down.
    expected.context.difficulty = VornDifficulty::Warrior;
    reference.build(expected);
    ASSERT_TRUE(prepared.party.gameplayContext.has_value());
    EXPECT_EQ(prepared.party.gameplayContext->difficulty, VornDifficulty::Warrior);
    EXPECT_EQ(prepared.party.gameplayContext, reference.party.gameplayContext);
    EXPECT_EQ(prepared.party.serviceEconomy, reference.party.serviceEconomy);
    // Equal random state means that both journeys began from the same seed and had drawn from it
    // alike by the end of the build.
    EXPECT_EQ(prepared.world->session.gameplayRandom, reference.world->session.gameplayRandom);
    EXPECT_EQ(prepared.camera, reference.camera);
}

TEST(FreshJourney, theProvidersAreCalledInOrderThroughTheSessionsGuards) {
    // The session's copy guards the providers its wiring guards; the seed
    // and spell names are called as they are.
    FreshSession caller;
    caller.startAs(JourneyStart::NewGame);
    // The guard runs this check before and after the provider it wraps, so a guarded call reads "|
    // roster | " in the log, while an unguarded one has no bars of its own.
    VornCheckSlot slot = [&caller] { caller.calls += "| "; };
    // The copied lambdas still point at `caller.calls`, so guarded and unguarded providers write
    // into one log and their order can be compared.
    VornGameplayServices copy = caller.services;
    // The guards are given the addresses of the caller's providers, not of the copy's. Wrapping an
    // entry of `copy` with its own address would make the guard call itself. `caller` and `slot`
    // must outlive `copy` and the setup made from it.
    const VornSaveState::Resources& from = caller.services.resources;
    VornSaveState::Resources& to = copy.resources;
    to.trainingSourceProvider = VornGuardedProvider<std::vector<std::uint8_t>()>(&slot, &from.trainingSourceProvider);
    to.gameplayContextProvider = VornGuardedProvider<VornGameplayContext()>(&slot, &from.gameplayContextProvider);
    to.hollinMonstersProvider =
        VornGuardedProvider<std::vector<VornMonsterRecord>()>(&slot, &from.hollinMonstersProvider);
    to.monstersBySideProvider =
        VornGuardedProvider<std::vector<VornMonsterRecord>(VornSide)>(&slot, &from.monstersBySideProvider);
    to.purseProvider = VornGuardedProvider<VornPurse()>(&slot, &from.purseProvider);
    to.bankBalancesProvider = VornGuardedProvider<VornBankBalances()>(&slot, &from.bankBalancesProvider);
    to.worldFlagsProvider = VornGuardedProvider<VornWorldFlags()>(&slot, &from.worldFlagsProvider);
    to.eventTextProvider = VornGuardedProvider<VornEventTextFile(VornMapIdentity)>(&slot, &from.eventTextProvider);
    to.eventFileProvider = VornGuardedProvider<VornEventFile(VornMapIdentity)>(&slot, &from.eventFileProvider);

    std::optional<VornJourneySetup> setup;
    VornFreshJourneyBuffers buffers;
    // Called directly because `prepare()` would pass the caller's unguarded services.
    vornPrepareFreshJourney(setup, buffers, copy, caller.startEvents, std::nullopt, [] { return 1u; });
    // Side 0 is read next to the Hollin monsters it is checked against, and before the seed. Two
    // bars in a row are one guard closing and the next opening. In "| monsters | seed | context |
    // ", the bars around "seed" belong to its neighbours.
    EXPECT_EQ(caller.calls,
              "| roster | | side 0 | | monsters | seed | context | | side 1 | | bank | | purse | | flags | "
              "| texts 0/23 | spells ");

    caller.calls.clear();
    ASSERT_TRUE(setup.has_value());
    // The answers are dropped, since only the log matters: event files read after preparation
    // still pass through the guards, the town (0/28) first and then the region (0/23).
    setup->cityEvents();
    setup->regionalEvents();
    EXPECT_EQ(caller.calls, "| events 0/28 | | events 0/23 | ");
}

TEST(FreshJourney, eachKindOfSessionGetsItsMapEventsCamerasAndStart) {
    struct Case {
        const char* name;
        JourneyStart start;
        bool monsterFixture;
        bool developer;
        // Whether the setup carries a provider for the region's events. Both DeveloperJourney rows
        // expect none, although the event fixture, also a developer session, has one.
        bool regionalEvents;
    };
    const Case cases[] = {
        {"new game", JourneyStart::NewGame, false, false, true},
        {"journey region", JourneyStart::DeveloperJourney, false, true, false},
        {"monster fixture", JourneyStart::DeveloperJourney, true, true, false},
        {"event fixture", JourneyStart::EventFixture, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshSession session;
        session.startAs(c.start);
        if (c.monsterFixture) {
            session.services.monsterFixtureCamera = freshMonsterCamera();
        }
        // The session's cameras are lent; their copies must not be.
        for (std::optional<VornCamera>* camera : {&session.services.monsterFixtureCamera,
                                                  &session.services.fixtureCamera}) {
            // Puts the session's own camera into the lent state first. Without this, the
            // `borrowState.empty()` check on the copies would hold without proving anything.
            if (camera->has_value()) {
                (*camera)->borrowState.token();
            }
        }
        session.prepare();
        ASSERT_TRUE(session.setup.has_value());
        const VornJourneySetup& setup = *session.setup;
        EXPECT_EQ(setup.developerSession, c.developer);
        EXPECT_EQ(static_cast<bool>(setup.regionalEvents), c.regionalEvents);
        EXPECT_TRUE(setup.cityEvents);
        // Whole optionals are compared, so a row without a camera also requires an empty one in
        // the setup. The monster and event rows fill different cameras, which would expose the two
        // being swapped.
        EXPECT_EQ(setup.journeyCamera, session.services.monsterFixtureCamera);
        EXPECT_EQ(setup.startCamera, session.services.fixtureCamera);
        for (const std::optional<VornCamera>* camera : {&setup.journeyCamera, &setup.startCamera}) {
            if (camera->has_value()) {
                EXPECT_TRUE((*camera)->borrowState.empty());
            }
        }
        // For the new game row this rests on `startAs` choosing Adventurer by default, which has
        // to match the region's own context. Changing either one alone breaks the row.
        EXPECT_EQ(setup.context.difficulty, session.region->context().difficulty);

        FlowJourney journey(c.start);
        if (c.monsterFixture) {
            journey.camera = freshMonsterCamera();  // the session starts the party there
        }
        ASSERT_NO_THROW(journey.build(setup));
        EXPECT_EQ(journey.world->setupMap.has_value(), c.start == JourneyStart::EventFixture);
        if (c.monsterFixture) {
            EXPECT_EQ(journey.camera, freshMonsterCamera());
        }
    }
}

TEST(FreshJourney, theSeedComesFromTheCombatSeedTheProviderOrTheDeviceAndIsNeverZero) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> combatSeed;
        std::optional<std::uint32_t> provider;  // absent: no seed provider
        std::uint32_t device;
        std::uint32_t seed;
        int providerCalls;
        int deviceCalls;
    };
    // A combat seed of 77 wins over a provider offering 5, which isn't even called. The provider
    // comes next, and the device is asked only when both are absent. A 0 from provider or device
    // becomes 1, while 0xFFFFFFFF passes unchanged.
    const Case cases[] = {
        {"combat seed over provider", 77u, 5u, 9u, 77u, 0, 0},
        {"combat seed without provider", 77u, std::nullopt, 9u, 77u, 0, 0},
        {"provider", std::nullopt, 0x2F6Eu, 9u, 0x2F6Eu, 1, 0},
        {"provider answering 0", std::nullopt, 0u, 9u, 1u, 1, 0},
        {"device", std::nullopt, std::nullopt, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1},
        {"device yielding 0", std::nullopt, std::nullopt, 0u, 1u, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshSession session;
        session.startAs(JourneyStart::DeveloperJourney);
        int providerCalls = 0;
        int deviceCalls = 0;
        // The constructor installed a seed provider. It has to go first, or the rows without one
        // would never reach the device.
        session.services.seedProvider = nullptr;
        if (c.provider.has_value()) {
            session.services.seedProvider = [&providerCalls, answer = *c.provider] {
                ++providerCalls;
                return answer;
            };
        }
        session.prepare(c.combatSeed, [&deviceCalls, answer = c.device] {
            ++deviceCalls;
            return answer;
        });
        ASSERT_TRUE(session.setup.has_value());
        EXPECT_EQ(session.setup->seed, c.seed);
        EXPECT_EQ(providerCalls, c.providerCalls);
        EXPECT_EQ(deviceCalls, c.deviceCalls);
    }

    // Without any source the standard random device seeds the journey.
    FreshSession unseeded;
    unseeded.startAs(JourneyStart::DeveloperJourney);
    unseeded.services.seedProvider = nullptr;
    std::optional<VornJourneySetup> setup;
    // Leaves out the device argument, so the function's own default is used; `prepare()` would
    // have supplied 4242.
    vornPrepareFreshJourney(setup, unseeded.buffers, unseeded.services, unseeded.startEvents, std::nullopt);
    ASSERT_TRUE(setup.has_value());
    // The value differs from run to run, so only this can be checked. It holds on every run
    // because a drawn 0 is replaced.
    EXPECT_NE(setup->seed, 0u);
}

TEST(FreshJourney, aNewGameCarriesTheChosenDifficultyWhateverThePartyFileSays) {
    struct Case {
        VornDifficulty file;
        VornDifficulty chosen;
    };
    // Both directions are tried, so neither keeping the file's difficulty nor forcing one fixed
    // value could pass.
    for (const Case c : {Case{VornDifficulty::Adventurer, VornDifficulty::Warrior},
                         Case{VornDifficulty::Warrior, VornDifficulty::Adventurer}}) {
        SCOPED_TRACE(static_cast<int>(c.chosen));
        FreshSession session;
        session.startAs(JourneyStart::NewGame, c.chosen);
        // Copied before the member is replaced. A wrapper that reached the provider through the
        // services instead would end up calling itself.
        const auto context = session.services.resources.gameplayContextProvider;
        session.services.resources.gameplayContextProvider = [context, file = c.file] {
            VornGameplayContext answer = context();
            answer.difficulty = file;
            return answer;
        };
        session.prepare();
        ASSERT_TRUE(session.setup.has_value());
        EXPECT_EQ(session.setup->context.difficulty, c.chosen);
        FlowJourney journey(JourneyStart::NewGame);
        journey.build(*session.setup);
        ASSERT_TRUE(journey.party.gameplayContext.has_value());
        EXPECT_EQ(journey.party.gameplayContext->difficulty, c.chosen);
    }

    // A session without a difficulty keeps the party file's.
    FreshSession developer;
    developer.startAs(JourneyStart::DeveloperJourney);
    developer.prepare();
    EXPECT_EQ(developer.setup->context, developer.region->context());
}

TEST(FreshJourney, withoutAMonstersBySideProviderTheUmbraneRecordsStayEmpty) {
    FreshSession session;
    session.startAs(JourneyStart::DeveloperJourney);
    // This provider is optional, unlike `hollinMonstersProvider`. Without it there is nothing to
    // compare the Hollin records with, so they are taken as they are.
    session.services.resources.monstersBySideProvider = nullptr;
    session.prepare();
    ASSERT_TRUE(session.setup.has_value());
    EXPECT_TRUE(session.setup->monsterCatalogue.empty());
    EXPECT_EQ(session.buffers.monsterStatistics, session.region->catalogue());
    EXPECT_EQ(session.calls.find("side"), std::string::npos);
    FlowJourney journey(JourneyStart::DeveloperJourney);
    EXPECT_NO_THROW(journey.build(*session.setup));
}

TEST(FreshJourney, refusesMissingProvidersAndLetsProviderFailuresThrough) {
    struct Case {
        const char* name;
        std::function<void(VornGameplayServices&)> change;
        std::string message;
        std::string calls;  // what ran before the refusal
        bool engaged;       // the setup was begun before it
    };
    // What a preparation logs up to the point where it needs the bank. The setup is already
    // engaged by then, hence `true` in the rows that build on this string.
    const std::string before = "roster side 0 monsters seed context side 1 ";
    // The three missing initialization providers are refused before anything is called, so their
    // logs are empty. Missing world flags and missing event texts both stop after "bank purse ":
    // the text provider is checked before the flags are read, otherwise "flags " would appear in
    // its row.
    const Case cases[] = {
        {"no roster bytes", [](VornGameplayServices& s) { s.resources.trainingSourceProvider = nullptr; },
         "Missing Journey initialization providers", "", false},
        {"no gameplay context", [](VornGameplayServices& s) { s.resources.gameplayContextProvider = nullptr; },
         "Missing Journey initialization providers", "", false},
        {"no monsters", [](VornGameplayServices& s) { s.resources.hollinMonstersProvider = nullptr; },
         "Missing Journey initialization providers", "", false},
        {"no bank", [](VornGameplayServices& s) { s.resources.bankBalancesProvider = nullptr; },
         "Missing original bank provider", before, true},
        {"no purse", [](VornGameplayServices& s) { s.resources.purseProvider = nullptr; },
         "Missing original purse provider", before + "bank ", true},
        {"no world flags", [](VornGameplayServices& s) { s.resources.worldFlagsProvider = nullptr; },
         "Missing original regional recovery provider", before + "bank purse ", true},
        {"no event texts", [](VornGameplayServices& s) { s.resources.eventTextProvider = nullptr; },
         "Missing regional text provider", before + "bank purse ", true},
        {"no spell names", [](VornGameplayServices& s) { s.resources.learnedSpellNamesProvider = nullptr; },
         "Missing learned spell names provider", before + "bank purse flags texts 0/23 ", true},
        {"conflicting Hollin records",
         [](VornGameplayServices& s) {
             // An empty Hollin answer disagrees with the full catalogue. This replacement doesn't
             // log, which is why "side 0 " is absent from the expected calls.
             s.resources.monstersBySideProvider = [](VornSide) { return std::vector<VornMonsterRecord>{}; };
         },
         "Conflicting Hollin monster-statistics providers", "roster monsters ", false},
        {"failing purse",
         [](VornGameplayServices& s) {
             // The return type is spelled out because a lambda that only throws would otherwise be
             // deduced to return void. It throws without logging, so the log ends at "bank ".
             s.resources.purseProvider = []() -> VornPurse { throw std::runtime_error("purse unreadable"); };
         },
         "purse unreadable", before + "bank ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshSession session;
        session.startAs(JourneyStart::NewGame);
        c.change(session.services);
        try {
            session.prepare();
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining rows still run.
            ADD_FAILURE() << "prepared";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // An exact match also shows that no further provider ran once the refusal was due.
        EXPECT_EQ(session.calls, c.calls);
        EXPECT_EQ(session.setup.has_value(), c.engaged);
    }
}

}  // namespace
}  // namespace kestrin
