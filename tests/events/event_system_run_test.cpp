// The event system's operations: the caches, the authority check, the
// automatic trigger, the manual special interactions, and what a completed
// event writes into the live camera and flags with and without a journey
// publication.
#include "events/event_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/event_publication.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/events/event_file.h"
#include "support/events/execution_state.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::kExecutionMap;
using Signal = VornPresentationResponse::Signal;

// Map 3 with a trigger cell at (3, 4), a plain cell at (6, 6) and special
// walls around (8, 8); an event system over a counting script provider.
struct SystemRig {
    // The map is registered before the world is built, but the world reads it on demand: a test
    // that clears loaders.maps after construction still gets a load failure when an event runs.
    SystemRig() {
        // The wall list runs north, east, south, west, so (8, 8) has 1 to the north, 6 to the
        // east, 13 to the south and nothing to the west. The flag byte 0x10 on (3, 4) is the
        // automatic trigger bit.
        loaders.maps[kExecutionMap] = fixtures::MapValue::indoor(kExecutionMap)
                                          .cellFlags(3, 4, 0x10)
                                          .indoorWalls(8, 8, {1, 6, 13, 0})
                                          .build();
        world = loaders.world(false);
        party.party.members = std::vector<std::uint8_t>{2};
        // The provider captures this and reads records at call time, so the rig must stay where it
        // was built, and a change to records counts only for maps whose script has not been cached
        // yet.
        system = std::make_unique<VornEventSystem>(
            [this](VornMapIdentity identity) {
                ++scriptCalls;
                VornEventScript script = fixtures::executionScript(records);
                // The fixture script carries map 3's identity. Stamping the requested one on it
                // lets the rig serve other maps, since the system refuses a script whose identity
                // differs from the request.
                script.identity = identity;
                return script;
            },
            VornEventInterpreter::TextProvider{});
    }

    std::vector<fixtures::EvtRecord> records{{3, 4, 4, 0, 0x00, {}}, {6, 6, 4, 0, 0x00, {}}, {8, 8, 4, 0, 0x00, {}}};
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornCamera camera{kExecutionMap, 3, 4, VornDirection::North};
    VornGameFlags flags;
    // Counts provider calls, not requests, so a request answered from the cache leaves it
    // unchanged.
    int scriptCalls = 0;
    // Declared last and therefore destroyed first, while the records and the counter its provider
    // refers to still exist.
    std::unique_ptr<VornEventSystem> system;
};

// Both providers are empty here, but the script provider alone is mandatory: SystemRig passes an
// empty text provider and constructs normally.
TEST(EventSystemRun, constructionNeedsAScriptProvider) {
    EXPECT_EQ(test::thrownBy([] { VornEventSystem({}, {}); }), "VornEventSystem requires a script provider");
}

// Three script requests over two maps reach the provider twice, because the repeated request for
// map 3 is served from the cache.
TEST(EventSystemRun, cachesCallEachProviderOncePerMap) {
    SystemRig rig;
    const VornMapIdentity other{VornSide::Umbrane, 6};
    EXPECT_EQ(rig.system->scriptForMap(kExecutionMap).identity, kExecutionMap);
    rig.system->scriptForMap(kExecutionMap);
    rig.system->scriptForMap(other);
    EXPECT_EQ(rig.scriptCalls, 2);

    int textCalls = 0;
    VornEventSystem withTexts([](VornMapIdentity) { return fixtures::executionScript({}); },
                              [&textCalls](VornMapIdentity identity) {
                                  ++textCalls;
                                  VornEventTextFile file;
                                  // The text cache stores the file under the requested map without
                                  // comparing identities, unlike the script cache, which throws on
                                  // a difference. The check for texts belongs to the interpreter,
                                  // which reports a mismatch when an event needs a text.
                                  file.identity = VornMapIdentity{VornSide::Hollin, 9};  // kept as given
                                  file.strings = {"hello"};
                                  (void)identity;
                                  return file;
                              });
    EXPECT_EQ(withTexts.textForMap(kExecutionMap).identity, (VornMapIdentity{VornSide::Hollin, 9}));
    EXPECT_EQ(withTexts.textForMap(kExecutionMap).strings, std::vector<std::string>{"hello"});
    EXPECT_EQ(textCalls, 1);

    // Without a text provider every map has an empty file of its own identity.
    VornEventTextFile empty;
    empty.identity = other;
    // An empty provider is not an error at this level. The expected file is default constructed
    // apart from its identity, and asking twice shows that the repeated answer is the same.
    EXPECT_EQ(rig.system->textForMap(other), empty);
    EXPECT_EQ(rig.system->textForMap(other), empty);
}

// The identity check comes before the script is stored. Both requests therefore reach the
// provider, giving two calls, and a later correct answer would not be hidden by an earlier wrong
// one.
TEST(EventSystemRun, aScriptOfAnotherMapIsRefusedAndNotCached) {
    int calls = 0;
    VornEventSystem system(
        [&calls](VornMapIdentity) {
            ++calls;
            return fixtures::executionScript({});  // always map 3
        },
        {});
    const VornMapIdentity six{VornSide::Hollin, 6};
    EXPECT_EQ(test::thrownBy([&] { system.scriptForMap(six); }), "event script identity differs from requested map");
    EXPECT_EQ(test::thrownBy([&] { system.scriptForMap(six); }), "event script identity differs from requested map");
    EXPECT_EQ(calls, 2);
}

TEST(EventSystemRun, automaticEventsNeedTheTriggerBitWhenAsked) {
    SystemRig rig;
    rig.camera = VornCamera(kExecutionMap, 6, 6, VornDirection::North);
    // The last argument asks for the trigger test. Cell (6, 6) lacks bit 0x10, so the run stops
    // before the script is even requested and scriptCalls stays 0.
    EXPECT_TRUE(std::holds_alternative<VornAutomaticEventNoTrigger>(
        rig.system->runAutomaticEvent(*rig.world, rig.party, rig.camera, rig.flags, nullptr, true)));
    EXPECT_EQ(rig.scriptCalls, 0);
    // With the trigger test off the same cell runs its event: the script is fetched for the first
    // time and its one record is executed.
    const VornAutomaticEventResult untested =
        rig.system->runAutomaticEvent(*rig.world, rig.party, rig.camera, rig.flags, nullptr, false);
    ASSERT_TRUE(std::holds_alternative<VornAutomaticEventCompleted>(untested));
    EXPECT_EQ(std::get<VornAutomaticEventCompleted>(untested).instructions, 1u);

    rig.camera = VornCamera(kExecutionMap, 3, 4, VornDirection::North);
    const VornAutomaticEventResult triggered =
        rig.system->runAutomaticEvent(*rig.world, rig.party, rig.camera, rig.flags, nullptr, true);
    ASSERT_TRUE(std::holds_alternative<VornAutomaticEventCompleted>(triggered));
    EXPECT_FALSE(std::get<VornAutomaticEventCompleted>(triggered).cameraChanged);
    EXPECT_EQ(rig.scriptCalls, 1);  // the second run read the cache
}

TEST(EventSystemRun, refusalsBeforeTheInterpreter) {
    SystemRig rig;
    // Column 40 lies outside the 16 by 16 cells of a map. Both entry points check the position
    // themselves and return an error value, each with its own wording.
    rig.camera.x = 40;
    const auto automatic = rig.system->runAutomaticEvent(*rig.world, rig.party, rig.camera, rig.flags, nullptr, true);
    ASSERT_TRUE(std::holds_alternative<VornEventExecutionError>(automatic));
    EXPECT_EQ(std::get<VornEventExecutionError>(automatic).message,
              "automatic event camera is outside the supported Vorn map domain");
    const auto manual = rig.system->runManualEvent(*rig.world, rig.party, rig.camera, rig.flags, nullptr);
    EXPECT_EQ(std::get<VornEventExecutionError>(manual).message,
              "manual event camera is outside the supported Vorn map domain");

    SystemRig missing;
    // The world already exists, so the failure arises inside runManualEvent. The loader's
    // exception is turned into a MapLoadFailed result whose message keeps the original text after
    // a prefix.
    missing.loaders.maps.clear();
    const auto unloaded = missing.system->runManualEvent(*missing.world, missing.party, missing.camera, missing.flags,
                                                         nullptr);
    ASSERT_TRUE(std::holds_alternative<VornEventExecutionError>(unloaded));
    EXPECT_EQ(std::get<VornEventExecutionError>(unloaded).kind, VornEventExecutionErrorKind::MapLoadFailed);
    EXPECT_EQ(std::get<VornEventExecutionError>(unloaded).message, "failed to load manual-event map: no test map 3");

    SystemRig journey;
    // A session in journey mode needs a publication. Passing nullptr throws instead of returning
    // an error value, and starting and resuming an event apply the same rule.
    journey.world->session.journeyMode = 3;
    const std::string refusal = "Journey dispatch requires live event authority";
    EXPECT_EQ(test::thrownBy([&] {
                  journey.system->runAutomaticEvent(*journey.world, journey.party, journey.camera, journey.flags,
                                                    nullptr, true);
              }),
              refusal);
    EXPECT_EQ(test::thrownBy([&] {
                  journey.system->resumeManualEvent(fixtures::suspendedExecution(), {Signal::acknowledged},
                                                    *journey.world, journey.party, journey.camera, journey.flags,
                                                    nullptr);
              }),
              refusal);
    // The authority check precedes map access, so a refused call has loaded nothing.
    EXPECT_EQ(journey.loaders.totalMapCalls(), 0);
}

TEST(EventSystemRun, manualSpecialInteractions) {
    // eventWorld becomes the world's detached flag. unsupported names the wall value that must be
    // reported, and nullopt means that the event runs to completion.
    struct Case {
        VornDirection facing;
        bool eventWorld;
        std::optional<std::uint8_t> unsupported;
    };
    // (8, 8): north 1, east 6, south 13 without the cell's bit 7, west open.
    const std::vector<Case> cases{
        {VornDirection::North, false, 1}, {VornDirection::North, true, std::nullopt},
        {VornDirection::East, false, 6},  {VornDirection::East, true, 6},
        {VornDirection::South, false, std::nullopt}, {VornDirection::West, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SystemRig rig;
        rig.world->detached = c.eventWorld;
        rig.camera = VornCamera(kExecutionMap, 8, 8, c.facing);
        const VornManualEventResult result = rig.system->runManualEvent(*rig.world, rig.party, rig.camera, rig.flags,
                                                                        nullptr);
        if (c.unsupported) {
            ASSERT_TRUE(std::holds_alternative<VornManualSpecialInteractionUnsupported>(result));
            EXPECT_EQ(std::get<VornManualSpecialInteractionUnsupported>(result).wall, *c.unsupported);
        } else {
            EXPECT_TRUE(std::holds_alternative<VornManualEventCompleted>(result)) << result.index();
        }
    }
    // The counterpart of the south case above: the same wall 13 is reported once the cell's flag
    // byte has bit 7 set. Direction 4 is beyond the four walls and yields nullopt instead of
    // reading past them.
    VornMapCell marked;
    marked.walls = VornIndoorWalls{{13, 0, 0, 0}};
    marked.rawFlags = 0x80;
    EXPECT_EQ(unsupportedManualSpecialInteraction(marked, 0), 13);
    EXPECT_EQ(unsupportedManualSpecialInteraction(marked, 4), std::nullopt);
    const VornMap outdoor = fixtures::MapValue::outdoor(kExecutionMap).build();
    EXPECT_EQ(unsupportedManualSpecialInteraction(outdoor.geometry, 8, 8, 0), std::nullopt);
}

// A suspended state whose camera faces east and whose flags hold flag 9,
// waiting on an acknowledgement at the empty line 5 of (3, 4).
VornEventExecutionState systemTurnedState(const SystemRig& rig) {
    // The state carries its own camera and flags, apart from the live ones. Here they differ from
    // a fresh rig, which faces north with flag 9 clear, so a test can tell whether completion
    // copied them.
    VornEventExecutionState state = fixtures::suspendedExecution();
    state.script = fixtures::executionScript(rig.records);
    state.address.line = 5;
    state.camera = VornCamera(kExecutionMap, 3, 4, VornDirection::East);
    state.flags.set(9);
    state.pending->resumeKind = 0;
    return state;
}

TEST(EventSystemRun, completionWritesCameraAndFlagsOnlyWithoutAPublication) {
    SystemRig rig;
    // Without a publication, completion compares the event's camera and flags with the live ones,
    // writes them back and reports both changes in the result.
    const VornAutomaticEventResult result = rig.system->resumeAutomaticEvent(
        systemTurnedState(rig), {Signal::acknowledged, true}, *rig.world, rig.party, rig.camera, rig.flags, nullptr);
    ASSERT_TRUE(std::holds_alternative<VornAutomaticEventCompleted>(result));
    EXPECT_TRUE(std::get<VornAutomaticEventCompleted>(result).cameraChanged);
    EXPECT_TRUE(std::get<VornAutomaticEventCompleted>(result).flagsChanged);
    EXPECT_EQ(rig.camera.facing, VornDirection::East);
    EXPECT_TRUE(rig.flags.isSet(9));
}

TEST(EventSystemRun, underAPublicationACompletionMustLeaveCameraAndFlagsAlone) {
    SystemRig rig;
    const VornEventScript script = fixtures::executionScript(rig.records);
    // The publication receives the same identity and records that the rig's provider hands out for
    // map 3, so the file it knows and the script being run agree.
    const VornEventFile file{script.identity, script.resourceName, script.present, script.records()};
    // The guard is taken from the live objects before the first run and serves both runs. Its
    // camera preimage starts out facing north.
    VornRestoreGuard guard(*rig.world, rig.party, rig.camera, rig.flags);
    // Once the event's final step ran, the next guard test finds the live
    // party turned east, behind the event's back but with the guard current.
    bool finished = false;
    bool turned = false;
    rig.system->interpreter.sceneHook = [&finished](VornWorld&, const VornCamera&, bool) { finished = true; };
    const auto publication = [&] {
        return std::make_unique<VornEventPublication>(VornEventPublication::EffectHook{},
                                                      VornEventPublication::EffectHook{}, guard, file, [&] {
                                                          if (finished && turned) {
                                                              // Live camera and preimage turn together, so the
                                                              // guard still sees matching values. What differs is
                                                              // the event's own camera, which still faces north,
                                                              // and that reaches the completion check.
                                                              rig.camera.facing = VornDirection::East;
                                                              guard.cameraPreimage.facing = VornDirection::East;
                                                          }
                                                      });
    };
    // The temporary publication lives until the end of the full expression, so the raw pointer is
    // valid for the whole call. Each run gets a new publication.
    const VornAutomaticEventResult same =
        rig.system->runAutomaticEvent(*rig.world, rig.party, rig.camera, rig.flags, publication().get(), true);
    ASSERT_TRUE(std::holds_alternative<VornAutomaticEventCompleted>(same)) << same.index();
    EXPECT_EQ(std::get<VornAutomaticEventCompleted>(same).instructions, 1u);

    // The first run left finished true. Without this reset the callback would turn the party at
    // the first guard test, before the second event had executed its step.
    finished = false;
    turned = true;
    // Writing the camera back is not an option under a publication, so a completion that differs
    // from the live camera throws instead.
    EXPECT_EQ(test::thrownBy([&] {
                  rig.system->runAutomaticEvent(*rig.world, rig.party, rig.camera, rig.flags, publication().get(),
                                                true);
              }),
              "Journey event completion changed camera/flags");
    EXPECT_FALSE(rig.flags.isSet(9));
}

}  // namespace
}  // namespace kestrin
