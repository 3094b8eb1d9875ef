// The session's wiring: which providers of its copy of the services are
// guarded by the check slot, the default and scaled clocks, the treasure
// entry, the audio clock scope and the callbacks the controller, the event
// system and the restores are given. The controllers, worlds and audio
// engines are real; only the bundle's providers are the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/session_wiring.h"
#include "audio/audio.h"
#include "flow/event_flow_screens.h"
#include "formats/map_resources.h"
#include "host/settings.h"
#include "model/world.h"
#include "platform/sdl_window.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/events/event_file.h"
#include "support/flow/journey_play.h"
#include "support/flow/play_session.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"

namespace kestrin {
namespace {

// ---------------------------------------------------------------------------
// Guarded providers

// The caller's bundle with every provider set; each call appends its tag to
// the log, each check a 'c'.
struct WiringCallerBundle {
    // The providers keep a reference to the log, so the string must outlive this bundle and any
    // copy of its services. A copied bundle writes to the same string, which lets the tests read
    // calls made through the session's copy.
    explicit WiringCallerBundle(std::string& log) {
        // Providers capture this small lambda by value, so they stay usable after the constructor
        // has returned; just the string behind it is shared.
        const auto tag = [&log](const char* t) { log += t; };
        services.map = [tag](VornMapIdentity) {
            tag("map");
            return VornMap{};
        };
        services.objectFile = [tag](VornMapIdentity) {
            tag("objects");
            return VornObjectFile{};
        };
        services.resources.partyStateProvider = [tag] {
            tag("party");
            return VornPartyState{};
        };
        services.resources.eventFileProvider = [tag](VornMapIdentity identity) {
            tag("events");
            return fixtures::eventFileValue(identity, {});
        };
        services.composition = [tag](VornWorld&, const VornPartyState&, const VornCamera&, std::uint64_t) {
            tag("scene");
            return VornEventFlow::Composition{};
        };
        services.resources.trainingSourceProvider = [tag] {
            tag("roster");
            return std::vector<std::uint8_t>{};
        };
        services.resources.gameplayContextProvider = [tag] {
            tag("context");
            return VornGameplayContext{};
        };
        services.resources.hollinMonstersProvider = [tag] {
            tag("monsters");
            return std::vector<VornMonsterRecord>{};
        };
        services.resources.monstersBySideProvider = [tag](VornSide) {
            tag("bySide");
            return std::vector<VornMonsterRecord>{};
        };
        services.resources.purseProvider = [tag] {
            tag("purse");
            return VornPurse{};
        };
        services.resources.bankBalancesProvider = [tag] {
            tag("bank");
            return VornBankBalances{};
        };
        services.resources.worldFlagsProvider = [tag] {
            tag("worldFlags");
            return VornWorldFlags{};
        };
        // Tagged differently from the bundle's own text member below, so that a log shows which of
        // the two sources answered a request for event texts.
        services.resources.eventTextProvider = [tag](VornMapIdentity) {
            tag("resourceTexts");
            return VornEventTextFile{};
        };
        services.eventTextFile = [tag](VornMapIdentity) {
            tag("texts");
            return VornEventTextFile{};
        };
        services.resources.learnedSpellNamesProvider = [tag] {
            tag("spells");
            return VornLearnedSpellNames{};
        };
        services.gameFlags = [tag] {
            tag("flags");
            return VornGameFlags{};
        };
        services.appearanceComposition = [tag](VornWorld&, const VornPartyState&, const VornCamera&, std::uint64_t,
                                               VornMonsterAppearance) {
            tag("appearance");
            return VornEventFlow::Composition{};
        };
    }

    VornGameplayServices services;
};

// World loader for tests that just need a world to pass along: a default map for whatever identity
// is asked.
VornMap wiringEmptyMap(VornMapIdentity) { return VornMap{}; }

// Calls the members of the guarded copy one by one and compares the whole log, so that the
// presence, number and order of the checks are tested together.
TEST(SessionWiring, guardsExactlyTheProvidersThatReachGameData) {
    std::string log;
    const WiringCallerBundle caller(log);
    // The session starts as a plain copy, and the guard then replaces some of its members. The
    // caller's bundle is passed as well because the guarded members call through to it.
    VornGameplayServices session = caller.services;
    const VornCheckSlot slot = [&log] { log += 'c'; };
    vornGuardSessionProviders(session, caller.services, slot);

    VornWorld world(wiringEmptyMap, {});
    const VornPartyState party;
    const VornCamera camera;
    const VornMapIdentity map{VornSide::Hollin, 3};
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* expected;
    };
    // In the expected logs a leading and a trailing 'c' are the checks before and after the
    // provider: "cmapc" is check, map, check. A row without them, such as "texts", is a member
    // that must stay unguarded.
    const std::vector<Case> cases = {
        {"map", [&] { session.map(map); }, "cmapc"},
        {"object file", [&] { session.objectFile(map); }, "cobjectsc"},
        {"party", [&] { session.resources.partyStateProvider(); }, "cpartyc"},
        {"event file", [&] { session.resources.eventFileProvider(map); }, "ceventsc"},
        {"composition", [&] { session.composition(world, party, camera, 0); }, "cscenec"},
        {"roster bytes", [&] { session.resources.trainingSourceProvider(); }, "crosterc"},
        {"context", [&] { session.resources.gameplayContextProvider(); }, "ccontextc"},
        {"monsters", [&] { session.resources.hollinMonstersProvider(); }, "cmonstersc"},
        {"monsters by side", [&] { session.resources.monstersBySideProvider(VornSide::Hollin); }, "cbySidec"},
        {"purse", [&] { session.resources.purseProvider(); }, "cpursec"},
        {"bank", [&] { session.resources.bankBalancesProvider(); }, "cbankc"},
        {"world flags", [&] { session.resources.worldFlagsProvider(); }, "cworldFlagsc"},
        // The restore's regional texts come from the bundle's text member.
        {"event texts", [&] { session.resources.eventTextProvider(map); }, "ctextsc"},
        {"appearance",
         [&] { session.appearanceComposition(world, party, camera, 0, VornMonsterAppearance{}); },
         "cappearancec"},
        // Left as the caller gave them.
        {"text member", [&] { session.eventTextFile(map); }, "texts"},
        {"spell names", [&] { session.resources.learnedSpellNamesProvider(); }, "spells"},
        {"game flags", [&] { session.gameFlags(); }, "flags"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by the rows, so it is emptied before each call; otherwise the tags of
        // the previous row would lead this one.
        log.clear();
        c.call();
        EXPECT_EQ(log, c.expected);
    }
}

// A missing optional provider must stay visibly empty after guarding. The composition probe tested
// further down, for one, reports a missing appearance provider by name, which it could not do if
// the guard had wrapped nothing in a callable object.
TEST(SessionWiring, optionalProvidersTheCallerLacksStayAsTheCopyHasThem) {
    std::string log;
    WiringCallerBundle caller(log);
    // Cleared before the copy is taken, so both the session and the caller's bundle lack these
    // three.
    caller.services.resources.purseProvider = nullptr;
    caller.services.appearanceComposition = nullptr;
    caller.services.eventTextFile = nullptr;
    VornGameplayServices session = caller.services;
    const VornCheckSlot slot = [&log] { log += 'c'; };
    vornGuardSessionProviders(session, caller.services, slot);

    EXPECT_FALSE(session.resources.purseProvider);
    EXPECT_FALSE(session.appearanceComposition);
    // Without a text member the copy keeps the resources' own text provider,
    // unguarded.
    session.resources.eventTextProvider(VornMapIdentity{VornSide::Hollin, 3});
    // The tag is that of the resources' provider and there is no 'c' around it: the member was
    // neither replaced nor bracketed.
    EXPECT_EQ(log, "resourceTexts");
}

// With no check in the slot the guarded members must behave like the caller's own: same values,
// same exceptions, and no failure from calling the empty slot.
TEST(SessionWiring, anEmptyCheckSlotLeavesTheProvidersAsTheyAre) {
    std::string log;
    WiringCallerBundle caller(log);
    // Map 99 stands for a provider that fails, so that the test can see an exception pass through
    // the guard with its message unchanged.
    caller.services.resources.eventFileProvider = [](VornMapIdentity identity) {
        if (identity.number == 99) throw std::runtime_error("no such map");
        return fixtures::eventFileValue(identity, {});
    };
    VornGameplayServices session = caller.services;
    const VornCheckSlot slot;
    vornGuardSessionProviders(session, caller.services, slot);

    const VornMapIdentity map{VornSide::Umbrane, 12};
    EXPECT_EQ(session.resources.eventFileProvider(map), caller.services.resources.eventFileProvider(map));
    EXPECT_EQ(test::thrownBy([&] { session.resources.eventFileProvider(VornMapIdentity{VornSide::Hollin, 99}); }),
              "no such map");
    // An empty provider fails as calling it directly would.
    caller.services.map = nullptr;
    // The caller's member was cleared after the guard was installed, and yet the session's call
    // fails. The guarded member thus looks up the caller's provider at call time and holds no copy
    // of it, so the caller's bundle must outlive the session.
    EXPECT_THROW(session.map(map), std::bad_function_call);
}

// The guard refers to the slot and reads it on each call. A check put in later therefore takes
// effect without guarding again, and the slot must live as long as the guarded copy is used.
TEST(SessionWiring, aCheckLentToTheSlotLaterBracketsTheGuardedProviders) {
    std::string log;
    const WiringCallerBundle caller(log);
    VornGameplayServices session = caller.services;
    VornCheckSlot slot;
    vornGuardSessionProviders(session, caller.services, slot);
    // First run with the slot still empty: the provider answers and no check is logged.
    session.resources.purseProvider();
    EXPECT_EQ(log, "purse");

    // A save lends the slot its own check for its duration, then gives it back.
    slot = [&log] { log += 'c'; };
    log.clear();
    session.resources.purseProvider();
    EXPECT_EQ(log, "cpursec");
    // Emptying the slot must switch the brackets off again; a guard that had kept the earlier
    // check would still log "cpursec" here.
    slot = nullptr;
    log.clear();
    session.resources.purseProvider();
    EXPECT_EQ(log, "purse");
}

// Scripts and start events read their event file through the session's copy, so the check brackets
// these reads as well. The provider here also notes the identities it is asked for.
TEST(SessionWiring, eventScriptsAndStartEventsComeThroughTheGuardedProvider) {
    std::string log;
    WiringCallerBundle caller(log);
    std::vector<VornMapIdentity> asked;
    caller.services.resources.eventFileProvider = [&](VornMapIdentity identity) {
        log += "events";
        asked.push_back(identity);
        // One default record in the file, so that the script's record count of 1 shows the file's
        // contents arrived and not just its identity.
        return fixtures::eventFileValue(identity, {fixtures::EvtRecord{}});
    };
    VornGameplayServices session = caller.services;
    const VornCheckSlot slot = [&log] { log += 'c'; };
    vornGuardSessionProviders(session, caller.services, slot);

    const VornMapIdentity map{VornSide::Umbrane, 40};
    // Two steps: the first call makes a provider over the session, the second loads the script for
    // the map.
    const VornEventScript script = vornEventScriptProvider(session)(map);
    EXPECT_EQ(script.identity, map);
    EXPECT_EQ(script.records().size(), 1u);
    EXPECT_EQ(log, "ceventsc");

    // The start callback is given just a map number; both numbers tried here come out on the
    // Hollin side.
    EXPECT_EQ(vornStartMapEvents(session, 23)().identity, (VornMapIdentity{VornSide::Hollin, 23}));
    EXPECT_EQ(vornStartMapEvents(session, 28)().identity, (VornMapIdentity{VornSide::Hollin, 28}));
    EXPECT_EQ(asked.size(), 3u);
    // Three loads, three bracketed reads. The log was not cleared in between, so the first
    // "ceventsc" is the script's and the other two belong to the start maps.
    EXPECT_EQ(log, "ceventscceventscceventsc");
}

// ---------------------------------------------------------------------------
// Clocks

TEST(SessionWiring, defaultClocksFillOnlyACopyWithoutItsMillisecondsClock) {
    // The first two flags say which clocks the copy already has, the last two what must be in
    // place after the defaults were installed.
    struct Case {
        const char* name;
        bool milliseconds;
        bool nanoseconds;
        bool defaultMilliseconds;
        std::optional<bool> defaultNanoseconds;  // none: left empty
    };
    // The milliseconds clock decides. Where it is missing, the default is put in and an empty
    // nanoseconds clock is filled too; where it is present, nothing is touched, even if
    // nanoseconds is empty. That last state is valid: the audio clock scope then scales the
    // milliseconds clock.
    const Case cases[] = {
        {"both missing", false, false, true, true},
        {"only nanoseconds missing", true, false, false, std::nullopt},
        {"only milliseconds missing", false, true, true, false},
        {"both present", true, true, false, false},
    };
    constexpr std::uint64_t kOwn = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornGameplayServices session;
        if (c.milliseconds) session.milliseconds = [] { return kOwn; };
        if (c.nanoseconds) session.nanoseconds = [] { return kOwn; };
        vornInstallDefaultClocks(session);

        ASSERT_TRUE(session.milliseconds);
        // The window's clock is read before and after the session's clocks, so a default clock
        // must give a value between the two readings. No exact time has to be known.
        const std::uint64_t beforeNs = SdlWindow::presentationNanoseconds();
        const std::uint64_t ms = session.milliseconds();
        const std::optional<std::uint64_t> ns =
            session.nanoseconds ? std::optional<std::uint64_t>(session.nanoseconds()) : std::nullopt;
        const std::uint64_t afterNs = SdlWindow::presentationNanoseconds();
        // Both bounds are cut down to whole milliseconds, as the reading is. With 5,999,999 ns
        // before and 6,000,001 ns after, the readings 5 and 6 are both accepted.
        if (c.defaultMilliseconds) {
            EXPECT_GE(ms, beforeNs / 1'000'000);
            EXPECT_LE(ms, afterNs / 1'000'000);
        } else {
            EXPECT_EQ(ms, kOwn);
        }
        // Must be an ASSERT: once both agree on having a value, the lines below may read the
        // expected flag whenever a reading exists.
        ASSERT_EQ(ns.has_value(), c.defaultNanoseconds.has_value());
        if (ns && *c.defaultNanoseconds) {
            EXPECT_GE(*ns, beforeNs);
            EXPECT_LE(*ns, afterNs);
        } else if (ns) {
            EXPECT_EQ(*ns, kOwn);
        }
    }
}

// Milliseconds times 1,000,000 must fit in 64 bits. The largest value is
// 18,446,744,073,709,551,615, so 18,446,744,073,709 ms is the last reading that can be scaled.
TEST(SessionWiring, theScaledClockStopsWhereNanosecondsWouldOverflow) {
    std::uint64_t milliseconds = 0;
    // The source is captured by reference, so each assignment below is what the scaled clock reads
    // next.
    const std::function<std::uint64_t()> scaled = vornScaledClock([&milliseconds] { return milliseconds; });
    EXPECT_EQ(scaled(), 0u);
    milliseconds = 1234;
    EXPECT_EQ(scaled(), 1'234'000'000u);
    milliseconds = 18'446'744'073'709;
    EXPECT_EQ(scaled(), 18'446'744'073'709'000'000u);
    // The first reading past the limit and the largest one possible. Unchecked, 18,446,744,073,710
    // ms would wrap round to 448,384 ns and the clock would seem to jump back almost to zero; the
    // scaled clock throws instead.
    for (const std::uint64_t beyond : {std::uint64_t{18'446'744'073'710}, ~std::uint64_t{0}}) {
        milliseconds = beyond;
        EXPECT_THROW(scaled(), std::overflow_error);
        EXPECT_EQ(test::thrownBy([&] { scaled(); }), "Presentation clock exhausted");
    }
}

// ---------------------------------------------------------------------------
// Treasure entry

void wiringStageTreasure(VornTreasureStagingState& state, std::uint8_t base) {
    // The values follow from the base, so that two stagings can be told apart. Base 1 gives gold
    // 1001, gems 21 and recipient 1; base 9 gives 1009, 29 and 2.
    state.staging.gold = 1000u + base;
    state.staging.gems = 20u + base;
    state.staging.ready = (base % 2) == 1;
    state.staging.recipient = static_cast<std::uint8_t>(base % 7);
    // One counter runs through the items of the categories, four values to an item: from base 1
    // the first item gets 1, 2, 3, 4 and the next 5, 6, 7, 8. Being eight bits wide, it goes on
    // from 255 to 0.
    std::uint8_t value = base;
    for (const VornRewardCategory category : kCategories) {
        for (VornItem& item : state.staging.items(category)) {
            item.material = value++;
            item.id = value++;
            item.state = value++;
            item.frame = value++;
        }
    }
    // The revision lies outside the staging, so comparing two stagings does not cover it; the
    // tests compare it separately.
    state.revision = 500u + base;
}

// The entry keeps the staging and revision it finds when it is made and writes them back when it
// is destroyed. release() gives up that write-back, and restore() does it at once.
TEST(SessionWiring, theTreasureEntryPutsEveryFieldBackUnlessReleased) {
    // Staged from the same base as the states under test, this is what a state must look like once
    // it has been put back.
    VornTreasureStagingState reference;
    wiringStageTreasure(reference, 1);

    {
        VornTreasureStagingState state;
        wiringStageTreasure(state, 1);
        {
            // The inner block ends the entry's life before the checks, so what they see is the
            // work of its destructor.
            const TreasureEntry entry(state);
            wiringStageTreasure(state, 9);
            // Confirms that the second staging really changed something; otherwise the write-back
            // below would prove nothing.
            EXPECT_NE(state.staging, reference.staging);
        }
        EXPECT_EQ(state.staging, reference.staging);
        EXPECT_EQ(state.revision, reference.revision);
    }
    {
        VornTreasureStagingState state;
        wiringStageTreasure(state, 1);
        VornTreasureStagingState changed;
        wiringStageTreasure(changed, 9);
        {
            TreasureEntry entry(state);
            wiringStageTreasure(state, 9);
            // Released while the state holds the new staging, so the destructor at the end of the
            // block must leave base 9 in place.
            entry.release();
        }
        EXPECT_EQ(state.staging, changed.staging);
        EXPECT_EQ(state.revision, changed.revision);
    }
    {
        // A declined publication writes it back at once.
        VornTreasureStagingState state;
        wiringStageTreasure(state, 1);
        TreasureEntry entry(state);
        wiringStageTreasure(state, 9);
        entry.restore();
        // After restore() the entry has nothing left to do. The checks below run while it is still
        // alive, so the values they find come from restore() and not from the destructor.
        entry.release();
        EXPECT_EQ(state.staging, reference.staging);
        EXPECT_EQ(state.revision, reference.revision);
    }
}

// Writing the old values back is not enough: code that watches these fields must notice the
// stores. The probes are set up after the staging and after the entry is made, so the write-back
// is the one change they can report.
TEST(SessionWiring, theTreasureEntryAnnouncesEveryStoreItMakes) {
    VornTreasureStagingState state;
    wiringStageTreasure(state, 1);
    TreasureEntry entry(state);
    // The revision is a plain field: a watch over it alone must see the
    // write-back too.
    test::WatchProbe revision;
    revision.cover(state.revision);
    test::WatchProbe lastSlot;
    // The last field of the last miscellaneous item: a write-back that announced just the
    // beginning of the staging would leave this probe unmarked.
    lastSlot.cover(state.staging.miscellaneous.back().frame);
    entry.restore();
    EXPECT_TRUE(revision.dirty());
    EXPECT_TRUE(lastSlot.dirty());
    entry.release();
}

// ---------------------------------------------------------------------------
// Compositions and the composition probe

IndexedFrame wiringFrame(std::int32_t width, std::int32_t height, std::size_t pixels) {
    // The pixel count is given apart from the size so that a test can build a frame whose buffer
    // does not fit it, such as 4 by 3 with 11 pixels.
    IndexedFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(pixels, 3);
    return frame;
}

// Both adapters must pass their arguments on to the session's members and hand back the result.
// The scene composition is tied to a world, party and camera when it is made; the forwarder
// receives them with each call.
TEST(SessionWiring, theCompositionsForwardToTheCopysMembers) {
    test::FlowPlay play(test::FlowPlaySetup{});
    VornGameplayServices session;
    std::vector<std::string> calls;
    session.composition = [&](VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                              std::uint64_t generation) {
        // Compares addresses, not contents: the member must be given the play's own objects and
        // not copies of them.
        EXPECT_EQ(&world, play.world.get());
        EXPECT_EQ(&party, &play.party);
        EXPECT_EQ(&camera, &play.camera);
        calls.push_back("scene " + std::to_string(generation));
        return VornEventFlow::Composition{wiringFrame(2, 1, 2), true};
    };
    const VornEventFlow::CompositionProvider scene =
        vornSceneComposition(session, *play.world, play.party, play.camera);
    // With the other arguments bound already, the generation is the one thing the caller still
    // supplies.
    const VornEventFlow::Composition composed = scene(41);
    EXPECT_TRUE(composed.headsActive);
    EXPECT_EQ(composed.frame.width, 2);

    const VornEventFlow::JourneyCompositionProvider forward = vornAppearanceForwarder(session);
    VornMonsterAppearance appearance;
    appearance.kind = VornMonsterAppearance::kAttack;
    appearance.frame = 2;
    // The forwarder could be made while the member was empty and fails just when called. It looks
    // the member up on each call, which is why the provider set below works through the same
    // forwarder; the session must therefore outlive it.
    EXPECT_THROW(forward(*play.world, play.party, play.camera, 5, appearance), std::bad_function_call);
    session.appearanceComposition = [&](VornWorld&, const VornPartyState&, const VornCamera& camera,
                                        std::uint64_t generation, VornMonsterAppearance shown) {
        EXPECT_EQ(&camera, &play.camera);
        calls.push_back("appearance " + std::to_string(generation) + " " + std::to_string(shown.kind) + " " +
                        std::to_string(shown.frame));
        return VornEventFlow::Composition{};
    };
    forward(*play.world, play.party, play.camera, 5, appearance);
    // The second entry reads: generation 5, kind 1 as the value of kAttack, frame 2. The call that
    // threw left no entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"scene 41", "appearance 5 1 2"}));
}

// The probe composes one frame with generation 0, tests its size and then runs the check. A world
// whose journeyMode is 3 goes to the appearance provider and has its own error texts; the other
// values tried go to the plain scene.
TEST(SessionWiring, theCompositionProbeChecksTheFirstFrameOfTheRestoredOwners) {
    struct Case {
        const char* name;
        std::uint32_t entry;
        bool appearanceMember;
        IndexedFrame frame;
        const char* error;  // null: accepted
        // Names the provider that must have been asked, or is empty where the probe has to stop
        // before asking one.
        const char* composer;
    };
    // A frame passes when both sides are above zero and the pixel count equals width times height,
    // so 4 by 3 takes 12 pixels but neither 11 nor 13. The row with -4 and -3 shows why the signs
    // matter: their product is 12 too, and a test of the product alone would let it through.
    const Case cases[] = {
        {"exploration", 0, true, wiringFrame(4, 3, 12), nullptr, "scene"},
        {"journey", 3, true, wiringFrame(4, 3, 12), nullptr, "appearance"},
        {"journey without its provider", 3, false, wiringFrame(4, 3, 12), "Missing Journey presentation provider", ""},
        {"journey, zero width", 3, true, wiringFrame(0, 3, 0), "Invalid Journey first frame", "appearance"},
        {"journey, short pixels", 3, true, wiringFrame(4, 3, 11), "Invalid Journey first frame", "appearance"},
        {"exploration, zero height", 0, true, wiringFrame(4, 0, 0), "Invalid first gameplay frame", "scene"},
        {"exploration, extra pixels", 0, true, wiringFrame(4, 3, 13), "Invalid first gameplay frame", "scene"},
        {"exploration, negative size", 0, true, wiringFrame(-4, -3, 12), "Invalid first gameplay frame", "scene"},
        // Any entry but a journey's composes the plain scene.
        {"other entry", 1, false, wiringFrame(1, 1, 1), nullptr, "scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FlowPlay play(test::FlowPlaySetup{});
        // The world's state, not an argument of the probe, chooses between the two providers, so
        // it has to be set before the probe runs.
        play.world->session.journeyMode = c.entry;
        std::string log;
        VornGameplayServices session;
        session.composition = [&](VornWorld&, const VornPartyState&, const VornCamera&, std::uint64_t generation) {
            EXPECT_EQ(generation, 0u);
            log += "scene";
            return VornEventFlow::Composition{c.frame, false};
        };
        if (c.appearanceMember) {
            session.appearanceComposition = [&](VornWorld&, const VornPartyState&, const VornCamera&,
                                                std::uint64_t generation, VornMonsterAppearance appearance) {
                EXPECT_EQ(generation, 0u);
                // The first frame of a journey is composed in its resting form: the normal kind
                // and no attacker.
                EXPECT_EQ(appearance.kind, VornMonsterAppearance::kNormal);
                EXPECT_FALSE(appearance.attacker.has_value());
                log += "appearance";
                return VornEventFlow::Composition{c.frame, false};
            };
        }
        // The plus sign marks the check's place in the log: after the composer's name, if the
        // check runs at all.
        const VornCheckSlot slot = [&log] { log += "+check"; };
        const VornSaveState::Callback probe = vornCompositionProbe(session, slot);
        const std::string thrown =
            test::thrownBy([&] { probe(*play.world, play.party, play.camera, play.flags); });
        if (c.error != nullptr) {
            EXPECT_EQ(thrown, c.error);
            // On a refusal the log holds the composer's name alone: a bad frame must stop the
            // probe before the check.
            EXPECT_EQ(log, c.composer);
        } else {
            // This text is what thrownBy returns when the call ends normally.
            EXPECT_EQ(thrown, "<no exception>");
            EXPECT_EQ(log, std::string(c.composer) + "+check");
        }
    }
}

TEST(SessionWiring, theCompositionProbeRunsWithoutACheck) {
    test::FlowPlay play(test::FlowPlaySetup{});
    VornGameplayServices session;
    session.composition = [](VornWorld&, const VornPartyState&, const VornCamera&, std::uint64_t) {
        return VornEventFlow::Composition{wiringFrame(2, 2, 4), false};
    };
    // The probe has to test the slot before calling it, since calling an empty std::function
    // throws std::bad_function_call.
    const VornCheckSlot empty;
    EXPECT_NO_THROW(vornCompositionProbe(session, empty)(*play.world, play.party, play.camera, play.flags));
}

// ---------------------------------------------------------------------------
// Sprite preparation

struct WiringSpriteCall {
    char kind;  // 'n' normal, 'a' attack
    std::uint8_t species;
    VornSceneArchive archive;
    // Lets the tests compare whole lists of calls, so that order, kind, species and archive are
    // covered by one check.
    bool operator==(const WiringSpriteCall&) const = default;
};

// A journey with two recording sprite checks. The checks capture this object's address, so it must
// stay where it was made; the tests keep it as a local and do not copy or move it.
struct WiringSpriteSession {
    WiringSpriteSession() : play() {
        services.normalMonsterCheck = [this](std::uint8_t species, VornSceneArchive archive) {
            // The call is recorded before the hook runs, so a check whose hook spoils the journey
            // still counts as made.
            calls.push_back({'n', species, archive});
            if (onNormal) onNormal();
        };
        services.attackMonsterCheck = [this](std::uint8_t species, VornSceneArchive archive) {
            calls.push_back({'a', species, archive});
            if (onAttack) onAttack();
        };
    }
    // Gives a new step over the journey's own world and camera. Tests that use another map build
    // the step themselves with their own camera.
    std::function<void()> step() {
        return vornSpritePreparationStep(*play.flow, services, *play.journey.world, play.journey.camera);
    }
    std::vector<VornActor>& actors() {
        // Both the map's state and its actor list are read without a test, so this may be used
        // just where the journey's map has them.
        return *play.journey.world->session.maps.find(play.journey.camera.map)->actors;
    }
    // Stages `actors` as the regional actors of `map` and lets the journey
    // take the world as it now is; a camera on that map.
    VornCamera placeActors(VornMapIdentity map, const std::vector<VornActor>& actors) {
        // The actors go in first, because retainJourney takes the world as it stands at that
        // moment.
        play.journey.world->session.maps.state(map).actors = actors;
        play.flow->encounter->retainJourney();
        // A copy is returned and the journey's own camera stays on its map. A test must hand this
        // copy to the step, as step() would still look at the old map.
        VornCamera camera = play.journey.camera;
        camera.map = map;
        return camera;
    }
    // What the step must ask for, in order, over the actors as they are.
    std::vector<WiringSpriteCall> expectedCalls() {
        // Builds the list from the rules: an actor without a record is skipped, kind 91 uses the
        // direct archive whatever the map, and the normal sprite is asked for before the attack
        // sprite of the same actor.
        const VornSceneArchive mapArchive = vornMapResources(play.journey.camera.map).monsterArchive;
        std::vector<WiringSpriteCall> expected;
        for (const VornActor& actor : actors()) {
            if (!actor.record.has_value()) continue;
            const VornSceneArchive archive = actor.monsterId == 91 ? VornSceneArchive::VornDirect : mapArchive;
            expected.push_back({'n', actor.record->imageNumber(), archive});
            expected.push_back({'a', actor.record->imageNumber(), archive});
        }
        return expected;
    }

    test::JourneyPlay play;
    VornGameplayServices services;
    std::vector<WiringSpriteCall> calls;
    // Hooks run inside the checks and are empty unless a test sets them; they let a test change
    // the session in the middle of a step.
    std::function<void()> onNormal;
    std::function<void()> onAttack;
};

TEST(SessionWiring, theSpriteStepChecksBothSpritesOfEveryActorWithStatistics) {
    WiringSpriteSession s;
    // The asserts rule out a hollow success: without actors, or with none that has a record, two
    // empty lists would compare as equal.
    ASSERT_NE(s.play.flow->encounter, nullptr);
    ASSERT_FALSE(s.actors().empty());
    const std::vector<WiringSpriteCall> expected = s.expectedCalls();
    ASSERT_FALSE(expected.empty());
    // The first pair of brackets builds the step, the second runs it.
    s.step()();
    EXPECT_EQ(s.calls, expected);
}

TEST(SessionWiring, aKind91ActorTakesItsSpritesFromTheFirstArchive) {
    WiringSpriteSession s;
    // A map of the second half whose monsters come from another archive
    // than the first one: the actor keeps the first archive all the same.
    const VornMapIdentity map{VornSide::Umbrane, 113};
    const VornSceneArchive mapArchive = vornMapResources(map).monsterArchive;
    // The map's archive has to differ from the direct one, or the override for kind 91 could not
    // be seen.
    ASSERT_NE(mapArchive, VornSceneArchive::VornDirect);
    std::vector<VornActor> actors = s.actors();
    ASSERT_GE(actors.size(), 2u);
    // One actor in the list is changed, so the others show that the map's archive still applies
    // around it.
    actors[1].monsterId = 91;
    const VornCamera camera = s.placeActors(map, actors);

    vornSpritePreparationStep(*s.play.flow, s.services, *s.play.journey.world, camera)();
    std::vector<WiringSpriteCall> expected;
    for (std::size_t i = 0; i < actors.size(); ++i) {
        if (!actors[i].record.has_value()) continue;
        // The exception is told by position here and not by kind, so the expectation does not lean
        // on the helper's own rule.
        const VornSceneArchive archive = i == 1 ? VornSceneArchive::VornDirect : mapArchive;
        expected.push_back({'n', actors[i].record->imageNumber(), archive});
        expected.push_back({'a', actors[i].record->imageNumber(), archive});
    }
    EXPECT_EQ(s.calls, expected);
}

TEST(SessionWiring, theSpriteStepSkipsOnlyActorsThatMayLackStatistics) {
    struct Case {
        const char* name;
        std::uint32_t life;
        std::int32_t kind;
        const char* error;
    };
    // A missing record is accepted in two states: life kNoRecord, or kRemoved together with kind
    // -1. Neither half of the second is enough alone: removed with kind 4 is refused, and so is
    // defeated with kind -1.
    const Case cases[] = {
        {"no record", VornActor::kNoRecord, 4, nullptr},
        {"removed without a kind", VornActor::kRemoved, -1, nullptr},
        {"removed with a kind", VornActor::kRemoved, 4, "Missing Journey sprite statistics"},
        {"live", VornActor::kLive, 4, "Missing Journey sprite statistics"},
        {"defeated", VornActor::kDefeated, -1, "Missing Journey sprite statistics"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiringSpriteSession s;
        std::vector<VornActor> actors = s.actors();
        // The first actor loses its record, so a refusal must come before a single sprite is
        // checked. In the accepted cases the actors after it must still be checked.
        actors.front().record.reset();
        actors.front().life = c.life;
        actors.front().monsterId = c.kind;
        const VornMapIdentity map{VornSide::Hollin, 77};
        const VornCamera camera = s.placeActors(map, actors);
        const std::string thrown = test::thrownBy(
            vornSpritePreparationStep(*s.play.flow, s.services, *s.play.journey.world, camera));
        if (c.error == nullptr) {
            EXPECT_EQ(thrown, "<no exception>");
            std::vector<WiringSpriteCall> expected;
            for (const VornActor& actor : actors) {
                if (!actor.record.has_value()) continue;
                expected.push_back({'n', actor.record->imageNumber(), vornMapResources(map).monsterArchive});
                expected.push_back({'a', actor.record->imageNumber(), vornMapResources(map).monsterArchive});
            }
            // Skipping applies to the one actor; the rest are asked for in their usual order.
            EXPECT_EQ(s.calls, expected);
        } else {
            EXPECT_EQ(thrown, c.error);
            EXPECT_TRUE(s.calls.empty());
        }
    }
}

// The refusals beyond missing statistics: a missing provider, a map without actors, and a journey
// that changed while its sprites were being checked.
TEST(SessionWiring, theSpriteStepRefusesMissingProvidersActorsAndStaleTickets) {
    {
        WiringSpriteSession s;
        // One of the two providers is enough to refuse the step, and it must do so before calling
        // the other one.
        s.services.attackMonsterCheck = nullptr;
        EXPECT_EQ(test::thrownBy(s.step()), "Missing Journey sprite providers");
        EXPECT_TRUE(s.calls.empty());
    }
    {
        WiringSpriteSession s;
        VornCamera elsewhere = s.play.journey.camera;
        elsewhere.map = VornMapIdentity{VornSide::Hollin, 77};
        EXPECT_EQ(test::thrownBy(vornSpritePreparationStep(*s.play.flow, s.services, *s.play.journey.world,
                                                           elsewhere)),
                  "Regional actor collection is absent");
        // state() makes an entry for the map, so the lookup now succeeds while the actor list is
        // still absent. Both situations must end in the same error.
        s.play.journey.world->session.maps.state(elsewhere.map);  // a state without actors
        EXPECT_EQ(test::thrownBy(vornSpritePreparationStep(*s.play.flow, s.services, *s.play.journey.world,
                                                           elsewhere)),
                  "Regional actor collection is absent");
    }
    // A check that changes the live party makes the journey's ticket stale.
    for (const char kind : {'n', 'a'}) {
        SCOPED_TRACE(kind);
        WiringSpriteSession s;
        std::function<void()>& hook = kind == 'n' ? s.onNormal : s.onAttack;
        // Food goes up by one from inside a sprite check, after the step has begun, so the step
        // can notice it just by testing the ticket again after that check.
        hook = [&s] { s.play.journey.party.food = static_cast<std::uint16_t>(s.play.journey.party.food.get() + 1); };
        EXPECT_EQ(test::thrownBy(s.step()), kind == 'n' ? "Stale Journey normal sprite preparation"
                                                        : "Stale Journey attack sprite preparation");
        // The ticket is tested after each check. A change in the normal check stops the step after
        // one call; a change in the attack check lets the first actor's normal check pass and
        // stops after two.
        EXPECT_EQ(s.calls.size(), kind == 'n' ? 1u : 2u);
    }
}

// Both providers are present, so the refusal can come from nothing but the missing journey.
TEST(SessionWiring, theSpriteStepNeedsAJourney) {
    test::FlowPlay play(test::FlowPlaySetup{});
    VornGameplayServices session;
    session.normalMonsterCheck = [](std::uint8_t, VornSceneArchive) {};
    session.attackMonsterCheck = [](std::uint8_t, VornSceneArchive) {};
    EXPECT_EQ(test::thrownBy(vornSpritePreparationStep(*play.flow, session, *play.world, play.camera)),
              "Journey sprite preparation requires a journey");
}

// ---------------------------------------------------------------------------
// Save request and win recorder

TEST(SessionWiring, theSaveRequestRunsTheForcedSaveWithoutAKeptSnapshot) {
    test::FlowPlay play(test::FlowPlaySetup{});
    // Notes for each run whether the transaction was handed an empty cache.
    std::vector<bool> cacheEmpty;
    play.flow->endingSaveTransaction = [&](std::optional<VornSaveSnapshot>& cache) {
        cacheEmpty.push_back(!cache.has_value());
        // Filling the cache makes sharing visible: if the request kept it between runs, the second
        // run would find a snapshot and record false.
        cache.emplace();  // what a capture leaves for a retry
    };
    const std::function<void()> request = vornSaveRequest(*play.flow);
    request();
    request();
    EXPECT_EQ(cacheEmpty, (std::vector<bool>{true, true}));
    // The flow's own cache for the ending's retries is not the request's.
    EXPECT_FALSE(play.flow->forcedSnapshot.has_value());

    // Replaced after the request was made, and the same request must run the new one: it looks the
    // transaction up when called. Its exception has to reach the caller.
    play.flow->endingSaveTransaction = [](std::optional<VornSaveSnapshot>&) {
        throw std::runtime_error("disk full");
    };
    EXPECT_EQ(test::thrownBy(request), "disk full");
}

// A recorded win must reach both the settings file and the running program's flags, and it must
// set exactly one of the three.
TEST(SessionWiring, theWinRecorderRecordsTheHollinWinForEveryKindButOneAndTwo) {
    struct Case {
        std::uint32_t request;
        VornWonKind kind;
    };
    // 1 is Umbrane and 2 is World. The other values tried, 0, 3 to 6 and the largest 32-bit
    // number, count as Hollin.
    const Case cases[] = {
        {0, VornWonKind::Hollin}, {1, VornWonKind::Umbrane}, {2, VornWonKind::World},  {3, VornWonKind::Hollin},
        {4, VornWonKind::Hollin}, {5, VornWonKind::Hollin},  {6, VornWonKind::Hollin}, {0xFFFFFFFFu, VornWonKind::Hollin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        test::TempFolder folder;
        const std::filesystem::path file = folder.path() / "settings.ini";
        // Starts from default settings, so that the flags read back afterwards can be compared
        // with what the recorder wrote.
        ASSERT_TRUE(writeSettings(file, VornSettings{}));
        VornProgramState program(VornWallClock::fixed(0));
        Application application;
        application.state = &program;
        application.settingsFile = file;
        VornGameplayServices session;
        session.programState = &program;

        EXPECT_TRUE(vornWinRecorder(application, session)(static_cast<VornEndingRequest>(c.request)));
        // Read back from disk, so this tests what was really stored; the program's own flags are
        // checked after it.
        const VornSettings written = vornReadSettings(file);
        EXPECT_EQ(written.won, c.kind == VornWonKind::Hollin);
        EXPECT_EQ(written.umbrane_won, c.kind == VornWonKind::Umbrane);
        EXPECT_EQ(written.world_won, c.kind == VornWonKind::World);
        EXPECT_EQ(program.hollinWon, c.kind == VornWonKind::Hollin);
        EXPECT_EQ(program.umbraneWon, c.kind == VornWonKind::Umbrane);
        EXPECT_EQ(program.worldWon, c.kind == VornWonKind::World);
    }
}

// The program's flags may change just when the settings were written. Otherwise the running game
// would show a win that is gone after a restart.
TEST(SessionWiring, theWinRecorderAnswersFalseAndChangesNothingWhenItCannotWrite) {
    test::TempFolder folder;
    VornProgramState program(VornWallClock::fixed(0));
    VornGameplayServices session;
    session.programState = &program;
    Application application;
    application.state = &program;

    // No settings file at all.
    EXPECT_FALSE(vornWinRecorder(application, session)(VornEndingRequest::World));
    // A settings file beneath a plain file cannot be written.
    test::writeFileBytes(folder.path() / "plain", "x");
    application.settingsFile = folder.path() / "plain" / "settings.ini";
    EXPECT_FALSE(vornWinRecorder(application, session)(VornEndingRequest::Hollin));
    EXPECT_FALSE(std::filesystem::exists(*application.settingsFile));
    EXPECT_FALSE(program.hollinWon);
    EXPECT_FALSE(program.umbraneWon);
    EXPECT_FALSE(program.worldWon);
}

// ---------------------------------------------------------------------------
// Audio step

constexpr std::uint64_t kWiringMs = 1'000'000;

// The engine over songs for every name the session may ask for.
struct WiringAudioData {
    // Song names come from the module's own tables, so the engine finds data for whichever song a
    // map or location leads to.
    WiringAudioData() {
        const std::vector<std::uint8_t> song = test::busyStereoSong().bytes();
        // The tables differ in length, so 64 places are tried in each and text() throws beyond the
        // end. It throws before the file map is indexed, so no nameless entry is left behind.
        for (std::size_t i = 0; i < 64; ++i) {
            for (const char* table : {"HOLLIN_MUSIC", "HOLLIN_LOCATION_MUSIC", "UMBRANE_MUSIC"}) {
                try {
                    builder.resources.files[module.writer.text(table, i)] = song;
                } catch (const std::exception&) {
                    // Past the table's end.
                }
            }
        }
        builder.resources.files["inn.m"] = song;
        builder.resources.files["other.m"] = song;  // a song the tests ask for by hand
        builder.ui = module.build();
        builder.output = false;  // no sound device: the engine keeps time alone
    }

    test::AudioUiModule module;
    test::AudioEngineBuilder builder;
};

// How long (ns, in 1 ms steps) the fade an engine just started lasts.
std::uint64_t wiringFadeLength(VornAudio& audio, std::uint64_t from) {
    // Asks the engine at later and later times until the fade is over, so the result is a whole
    // number of milliseconds.
    std::uint64_t t = from;
    while (audio.songFading(t)) {
        t += kWiringMs;
        // A limit of 60 seconds keeps a fade that does not end from hanging the test. ADD_FAILURE
        // does not leave the function, hence the break.
        if (t - from > 60'000 * kWiringMs) {
            ADD_FAILURE() << "the fade does not end";
            break;
        }
    }
    return t - from;
}

// A flow with a real engine and the audio step under test. The step works on the party, camera,
// memory and world held here, so a test changes these members and runs the step again. The object
// has to stay in place for that.
struct WiringAudioSession {
    WiringAudioSession() : play(test::FlowPlaySetup{}) {
        play.program.audio = std::shared_ptr<VornAudio>(data.builder.make());
        services.programState = &play.program;
        // The east map gets a wall kind whose song differs from the west
        // map's, so that moving there asks for a new song.
        VornMapGeometry& east = play.loaders.maps.at(test::kFlowEastMap).geometry;
        // The east map's wall kind is raised until its song differs from the west map's. If both
        // had the same song, the engine's current name could not show that a move asked for a new
        // one.
        const std::string west = audio().mapSong(play.loaders.maps.at(test::kFlowMap).geometry);
        while (audio().mapSong(east) == west) ++east.wallKind;
        step = vornAudioStep(services, play.party, *play.flow, play.camera, memory, *play.world);
    }
    VornAudio& audio() { return *play.program.audio; }
    std::uint64_t now() { return play.flow->presentationNow(); }
    // Lets the fade of the last request run out and moves the session's
    // clock past it; the fade's length.
    std::uint64_t settle() {
        // Measured before the clock moves, as the fade is counted from the time of the request.
        const std::uint64_t length = wiringFadeLength(audio(), now());
        // Goes one millisecond past the end: a fade of 500 ms moves the clock by 501, so the next
        // fade seen belongs to a new request.
        play.advance(length / kWiringMs + 1);
        return length;
    }
    // The fade a fresh engine makes for `song` with `command` at `t`.
    std::uint64_t referenceFade(const std::string& song, unsigned command, std::uint64_t t) {
        // A separate engine with the same options and the same time, so that a difference in
        // length comes from the song and the command. The session's engine is not disturbed.
        const std::unique_ptr<VornAudio> reference = data.builder.make();
        reference->observeOptions(play.party.soundOptions.get());
        reference->advance(t);
        reference->requestSong(song, VornSceneArchive::VornDirect, command, t);
        return wiringFadeLength(*reference, t);
    }
    std::string mapSong() { return audio().mapSong(play.world->map(play.camera.map).geometry); }
    // The step tells the open location from the flow's screen objects; placing one here is enough
    // to open the Training screen for it.
    void openTraining() { play.flow->trainingUi = std::make_unique<VornEventFlow::TrainingUi>(); }
    void openInn() {
        play.flow->innUi = std::make_unique<VornEventFlow::InnUi>();
        play.flow->innUi->mode = 1;
    }

    WiringAudioData data;
    test::FlowPlay play;
    VornGameplayServices services;
    // What the step saw on its last run. It compares this with the present state to decide whether
    // to ask for a song, and the tests read it to see what was noted.
    VornAudioStepMemory memory;
    std::function<void()> step;
};

std::string wiringLower(std::string text) {
    // The engine gives its current song in lower case. Just A to Z are changed, by adding 32: 'A'
    // is 65 and 'a' is 97. Reading characters as unsigned keeps values above 127 from turning
    // negative.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Which of the two map commands a fade of `length` came from.
unsigned wiringCommandOf(std::uint64_t length, std::uint64_t fade223, std::uint64_t fade207) {
    // Subtracts the smaller from the larger, since unsigned values would wrap below zero.
    const auto distance = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; };
    // Picks the nearer reference, so a small difference in length does not matter. With references
    // of 100 and 400, a length of 120 means 223; a tie counts as 207.
    return distance(length, fade223) < distance(length, fade207) ? 223 : 207;
}

// The command is not visible from outside, but its fade is. The test therefore measures the fade
// after each request and compares it with the two reference lengths.
TEST(SessionWiring, leavingALocationAsksForTheMapWith223AndEveryOtherMapRequestWith207) {
    WiringAudioSession s;
    const std::uint64_t fade223 = s.referenceFade(s.mapSong(), 223, s.now());
    const std::uint64_t fade207 = s.referenceFade(s.mapSong(), 207, s.now());
    // With equal fades the two commands could not be told apart and the checks below would mean
    // nothing.
    ASSERT_NE(fade223, fade207);

    // The first run asks for the map's song.
    s.step();
    EXPECT_EQ(s.audio().currentName(), wiringLower(s.mapSong()));
    // settle() measures the fade and also moves the clock past it. It has to follow each request,
    // or the next measurement would still see the old fade.
    EXPECT_EQ(wiringCommandOf(s.settle(), fade223, fade207), 207u);
    EXPECT_EQ(s.memory.lastMap, s.play.camera.map);
    EXPECT_FALSE(s.memory.lastLocation.has_value());

    // Nothing changed: nothing is asked.
    s.step();
    // A second request would have begun a new fade; the earlier one was settled, so a quiet engine
    // means nothing was asked.
    EXPECT_FALSE(s.audio().songFading(s.now()));

    // The Training screen's song, then back to the map.
    s.openTraining();
    s.step();
    EXPECT_EQ(s.audio().currentName(), wiringLower(s.data.module.location(5)));
    // 5 is the number the step gives the Training screen; the same number picks the song from the
    // module's location table above.
    EXPECT_EQ(s.memory.lastLocation, std::optional<std::uint32_t>(5));
    s.settle();
    s.play.flow->trainingUi.reset();
    s.step();
    EXPECT_EQ(s.audio().currentName(), wiringLower(s.mapSong()));
    // The map is the same as before, but the last run had a location and this one has none, which
    // is what selects 223.
    EXPECT_EQ(wiringCommandOf(s.settle(), fade223, fade207), 223u);

    // Another map without a location is an ordinary map request.
    s.play.camera.map = test::kFlowEastMap;
    s.step();
    EXPECT_EQ(s.audio().currentName(), wiringLower(s.mapSong()));
    EXPECT_EQ(s.memory.lastMap, test::kFlowEastMap);
    EXPECT_EQ(wiringCommandOf(s.settle(), fade223, fade207), 207u);
}

// The program's innMusic flag is set when the Inn's song is asked for, and while it stays set the
// song is not asked for again.
TEST(SessionWiring, theInnSongIsAskedForOncePerClearedFlag) {
    WiringAudioSession s;
    s.openInn();
    s.step();
    EXPECT_EQ(s.audio().currentName(), "inn.m");
    EXPECT_TRUE(s.play.program.innMusic);
    s.settle();

    // Another song takes over; the Inn stays open while the map's song
    // changes, but the flag holds the Inn's song back.
    s.audio().requestSong("other.m", VornSceneArchive::VornDirect, 0, s.now());
    // Changing the map's music makes the step see a change at all; without one it would do
    // nothing, whatever the flag says.
    s.play.world->session.mapMusic = std::uint8_t{4};
    s.step();
    EXPECT_EQ(s.audio().currentName(), "other.m");
    // The step notes the new song number and the location although it asked for nothing.
    EXPECT_EQ(s.memory.lastSong, std::optional<std::uint8_t>(4));
    EXPECT_EQ(s.memory.lastLocation, std::optional<std::uint32_t>(7));

    // Once something clears the flag the next change asks again.
    s.play.program.innMusic = false;
    // Clearing the flag is followed by a new change of the map's music, since the step acts when
    // something has changed.
    s.play.world->session.mapMusic = std::uint8_t{5};
    s.step();
    EXPECT_EQ(s.audio().currentName(), "inn.m");
    EXPECT_TRUE(s.play.program.innMusic);
}

TEST(SessionWiring, aLocationAsksAgainWhenTheMapOrItsSongChanges) {
    WiringAudioSession s;
    s.openTraining();
    s.step();
    const std::string training = wiringLower(s.data.module.location(5));
    EXPECT_EQ(s.audio().currentName(), training);
    s.settle();

    // The changes are applied in turn to one session and build on each other.
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool asks;
    };
    // The last row repeats "nothing" after both changes, to show that the new map and song were
    // remembered and do not ask a second time.
    const std::vector<Change> changes = {
        {"nothing", [] {}, false},
        {"the map's song", [&] { s.play.world->session.mapMusic = std::uint8_t{3}; }, true},
        {"the map", [&] { s.play.camera.map = test::kFlowEastMap; }, true},
        {"nothing again", [] {}, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Another song is put on first, so the result can be read from the name: it turns back to
        // the training song if the step asked and stays "other.m" if not.
        s.audio().requestSong("other.m", VornSceneArchive::VornDirect, 0, s.now());
        c.apply();
        s.step();
        EXPECT_EQ(s.audio().currentName(), c.asks ? training : "other.m");
        s.settle();
    }
}

TEST(SessionWiring, theAudioStepAsksForNothingWhileAnEndingIsPendingOrWithoutAnEngine) {
    {
        WiringAudioSession s;
        // While an ending is pending the step must request nothing and leave its memory alone, but
        // it still has to keep the engine's options and clock up to date.
        s.play.flow->endingPending = true;
        s.step();
        EXPECT_EQ(s.audio().currentName(), "");
        EXPECT_FALSE(s.memory.lastMap.has_value());
        // The engine still follows the session's options and clock.
        VornSoundOptions options = s.play.party.soundOptions.get();
        options.music = 0;
        s.play.party.soundOptions = options;
        s.play.advance(10);
        s.step();
        EXPECT_EQ(s.audio().soundOptions(), options);
        // One nanosecond earlier is refused, which shows the step had already brought the engine
        // up to the present time.
        EXPECT_EQ(test::thrownBy([&] { s.audio().advance(s.now() - 1); }), "Audio presentation clock moved backwards");
    }
    {
        WiringAudioSession s;
        s.play.program.audio.reset();
        // An open Inn would normally set the music flag on the first run, so this shows that
        // nothing happens without an engine.
        s.openInn();
        s.step();
        // The flag must stay clear: set here, it would hold back a song that was never asked for.
        EXPECT_FALSE(s.play.program.innMusic);
        EXPECT_FALSE(s.memory.lastLocation.has_value());
        EXPECT_FALSE(s.memory.lastMap.has_value());
    }
}

// ---------------------------------------------------------------------------
// Audio clock scope

TEST(SessionWiring, theAudioClockScopePutsTheEngineOnTheSessionClockAndBack) {
    WiringAudioData data;
    // The engine starts on the window's clock, so the scope has a real change of clock to make.
    data.builder.origin = SdlWindow::presentationNanoseconds();
    test::FlowPlay play(test::FlowPlaySetup{});
    const std::shared_ptr<VornAudio> audio(data.builder.make());
    // The clock given to the scope runs 500 ms ahead of the controller's present time.
    std::uint64_t sessionClock = play.flow->presentationNow() + 500 * kWiringMs;

    AudioClockScope scope(audio, *play.flow, [&sessionClock] { return sessionClock; });
    // Now on the controller's clock, which runs far behind the window's.
    const std::uint64_t now = play.flow->presentationNow();
    // An engine accepts no time before its own. Refusing now - 1 and then taking now places it on
    // the controller's clock.
    EXPECT_EQ(test::thrownBy([&] { audio->advance(now - 1); }), "Audio presentation clock moved backwards");
    audio->advance(now);

    // Read before end(), so the engine's new base cannot lie earlier; one nanosecond less must
    // then be refused.
    const std::uint64_t before = SdlWindow::presentationNanoseconds();
    scope.end();
    EXPECT_TRUE(scope.released());
    // Back on the window's clock.
    EXPECT_EQ(test::thrownBy([&] { audio->advance(before - 1); }), "Audio presentation clock moved backwards");
    audio->advance(SdlWindow::presentationNanoseconds());
    // Ended once: a second end and the destructor leave the engine alone.
    sessionClock = 0;
    // With the session's clock set back to zero, a second end that did its work again would be
    // handed a time far in the past. It must return without doing so.
    EXPECT_NO_THROW(scope.end());
}

// Even if the session's clock throws, the engine must be returned to the window's clock; left on
// the session's, it would be at odds with the times the window gives it later.
TEST(SessionWiring, theAudioClockScopeRebasesEvenWhenItsClockFails) {
    WiringAudioData data;
    data.builder.origin = SdlWindow::presentationNanoseconds();
    test::FlowPlay play(test::FlowPlaySetup{});
    VornGameplayServices session;
    session.programState = &play.program;
    play.program.audio = std::shared_ptr<VornAudio>(data.builder.make());
    // No nanoseconds clock: the scope scales the milliseconds clock, here
    // past its limit.
    session.milliseconds = [] { return std::uint64_t{18'446'744'073'710}; };

    // Making the scope succeeds although its clock cannot be scaled; the failure shows when the
    // scope ends.
    AudioClockScope scope(session, *play.flow);
    const std::uint64_t before = SdlWindow::presentationNanoseconds();
    // The clock's error reaches the caller, but the checks after it show that the scope counts as
    // released and the engine has been moved all the same.
    EXPECT_EQ(test::thrownBy([&] { scope.end(); }), "Presentation clock exhausted");
    EXPECT_TRUE(scope.released());
    EXPECT_EQ(test::thrownBy([&] { play.program.audio->advance(before - 1); }),
              "Audio presentation clock moved backwards");
    play.program.audio->advance(SdlWindow::presentationNanoseconds());
}

// Without an engine there is nothing to move between clocks, so the scope must not even read the
// session's clock.
TEST(SessionWiring, anAudioClockScopeWithoutAnEngineDoesNothing) {
    test::FlowPlay play(test::FlowPlaySetup{});
    VornGameplayServices session;
    session.programState = &play.program;
    bool asked = false;
    session.nanoseconds = [&asked] {
        asked = true;
        return std::uint64_t{0};
    };
    {
        // The inner block lets the destructor run as well before the flag is tested, so neither
        // end() nor the destructor may have asked for the time.
        AudioClockScope scope(session, *play.flow);
        scope.end();
        EXPECT_TRUE(scope.released());
    }
    EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace kestrin
