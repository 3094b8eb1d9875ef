// Restore guard resources: admissions of maps, object files, event texts and
// spell names, inheritance by a renewed guard, and the two provider scopes
// that route the world's loaders through a guard.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/event_texts.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::MapValue;

// The tests build guards over a small world fed by test loaders and check what a guard remembers
// about each resource. The first admission stores a value, an equal repeat passes and a different
// one throws. A refusal that contradicts an earlier admission also poisons the guard. Guards are
// tied to the owners they were built over, so setting a flag or freeing the world afterwards makes
// them stale. The later tests open provider scopes, through which ordinary world loads are
// admitted or refused on the way.
constexpr VornMapIdentity kAdmitMap{VornSide::Hollin, 4};
constexpr VornMapIdentity kAdmitOtherMap{VornSide::Umbrane, 9};

// Bundles what a guard is built over. Tests declare it before their guards, so the guards are
// destroyed first.
struct AdmitOwners {
    AdmitOwners() {
        // Other tests build maps with this identity but different content: one adds cell flags to
        // the same event, another leaves the event out.
        loaders.maps[kAdmitMap] = MapValue::indoor(kAdmitMap).event(1, 1, 0, 0, 0x14, {1, 10}).build();
        loaders.maps[kAdmitOtherMap] = MapValue::outdoor(kAdmitOtherMap).build();
        loaders.objects[kAdmitMap] = fixtures::objectFileValue(kAdmitMap);
        world = loaders.world();
    }

    // Every call gives a new guard with nothing admitted, over the same shared owners.
    std::unique_ptr<VornRestoreGuard> guard(bool strict = false) const {
        return std::make_unique<VornRestoreGuard>(*world, party, camera, flags, strict);
    }

    // Declared before the world and so destroyed after it. The world reads these tables at the
    // time of a load, which lets a test replace or erase entries later.
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornCamera camera{kAdmitMap, 1, 1, VornDirection::North};
    VornGameFlags flags;
};

VornEventTextFile admitText(VornMapIdentity identity, std::size_t count, std::string name = {}) {
    VornEventTextFile file;
    file.identity = identity;
    // Without a name the file gets the one the loader uses for this map, which the guard accepts;
    // cases pass a name to have it matched or refused.
    file.resourceName = name.empty() ? VornEventTextLoader::resourceNameForMap(identity) : name;
    file.present = true;
    for (std::size_t index = 0; index < count; ++index) {
        file.strings.push_back("text " + std::to_string(index));
    }
    return file;
}

TEST(VornRestoreGuardResources, aMapIsAdmittedOnceAndAChangedCopyPoisons) {
    AdmitOwners owners;
    const auto guard = owners.guard();
    const VornMap map = owners.loaders.maps[kAdmitMap];
    guard->admitMap(kAdmitMap, map);
    guard->admitMap(kAdmitMap, map);
    EXPECT_EQ(guard->admittedMaps.size(), 1u);
    EXPECT_TRUE(guard->current());

    // Identity and event are the same as in the admitted map and only one cell's flags differ, so
    // the guard has to compare content.
    const VornMap changed = MapValue::indoor(kAdmitMap).cellFlags(2, 2, 0x10).event(1, 1, 0, 0, 0x14, {1, 10}).build();
    EXPECT_EQ(test::thrownBy([&] { guard->admitMap(kAdmitMap, changed); }),
              "prepared map resource changed during reconstruction");
    EXPECT_TRUE(guard->poisoned);
    // Once poisoned, the guard refuses even the map it accepted twice before.
    EXPECT_EQ(test::thrownBy([&] { guard->admitMap(kAdmitMap, map); }), "preparation owner preimage changed");
}

TEST(VornRestoreGuardResources, aResourceUnderAnotherIdentityPoisonsOnlyWhenThatIdentityWasAdmitted) {
    AdmitOwners owners;
    const auto guard = owners.guard();
    const VornMap other = owners.loaders.maps[kAdmitOtherMap];
    // Nothing was admitted under kAdmitMap yet, so the mismatch contradicts nothing: no entry is
    // stored and the guard stays usable.
    EXPECT_EQ(test::thrownBy([&] { guard->admitMap(kAdmitMap, other); }), "prepared map identity mismatch");
    EXPECT_TRUE(guard->current());
    EXPECT_TRUE(guard->admittedMaps.empty());

    VornObjectFile objects = owners.loaders.objects[kAdmitMap];
    guard->admitObjects(kAdmitMap, objects);
    // This time the identity already has an admitted value, so the same kind of mismatch poisons
    // the guard.
    objects.identity = kAdmitOtherMap;
    EXPECT_EQ(test::thrownBy([&] { guard->admitObjects(kAdmitMap, objects); }), "prepared object identity mismatch");
    EXPECT_TRUE(guard->poisoned);

    const auto fresh = owners.guard();
    VornObjectFile renamed = owners.loaders.objects[kAdmitMap];
    fresh->admitObjects(kAdmitMap, renamed);
    // With the identity unchanged, the refusal comes from the content comparison, which includes
    // the resource name.
    renamed.resourceName += "x";
    EXPECT_EQ(test::thrownBy([&] { fresh->admitObjects(kAdmitMap, renamed); }),
              "prepared object resource changed during reconstruction");
}

// Each text is admitted into a fresh guard; a refusal after an earlier valid
// admission of the same slot poisons it.
TEST(VornRestoreGuardResources, eventTextsFollowTheirSlotsRules) {
    constexpr VornMapIdentity kRegional{VornSide::Hollin, 23};
    constexpr VornMapIdentity kZizezur{VornSide::Hollin, 28};
    constexpr VornMapIdentity kUmbraneMap{VornSide::Umbrane, 23};
    // The text thrownBy gives when nothing is thrown, so accepted and refused cases fit into one
    // table.
    constexpr const char* kAdmitted = "<no exception>";
    struct Case {
        const char* name;
        VornEventTextFile file;
        const char* message;
    };
    VornEventTextFile unflagged = admitText(kAdmitMap, 2);
    unflagged.present = false;
    // Regional texts need at least 33 entries and Zizezur texts 64, and the cases sit on both
    // sides: 33 passes and 32 fails, 64 passes and 63 fails. Enough entries do not help under a
    // wrong name, as the case with 40 shows.
    const std::vector<Case> cases = {
        {"regional with 33 texts", admitText(kRegional, 33, "aaze0023.txt"), kAdmitted},
        {"regional with 32 texts", admitText(kRegional, 32, "aaze0023.txt"),
         "Regional event text is missing or incomplete"},
        {"regional under another name", admitText(kRegional, 40, "aaze0024.txt"),
         "Regional event text is missing or incomplete"},
        {"Zizezur with 64 texts", admitText(kZizezur, 64, "aaze0028.txt"), kAdmitted},
        {"Zizezur with 63 texts", admitText(kZizezur, 63, "aaze0028.txt"),
         "Zizezur event text is missing or incomplete"},
        {"Umbrane map 23 is an ordinary text", admitText(kUmbraneMap, 3), kAdmitted},
        {"texts without presence flag", unflagged, "Map text resource identity changed"},
        {"wrong resource name", admitText(kAdmitMap, 2, "other.txt"), "Map text resource identity changed"},
        {"map number zero", admitText(VornMapIdentity{VornSide::Hollin, 0}, 0, "x"),
         "Map text resource identity changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdmitOwners owners;
        const auto guard = owners.guard();
        EXPECT_EQ(test::thrownBy([&] { guard->admitEventText(c.file); }), c.message);
        EXPECT_FALSE(guard->poisoned);
        // A reader learns the named texts' refusals beforehand; the rules
        // every map's text follows are the guard's alone.
        const std::string message = c.message;
        // Both named refusals contain this phrase and the map text refusal does not, so it
        // separates the two groups of rules.
        const bool named = message.find("event text is missing or incomplete") != std::string::npos;
        const char* refusal = VornRestoreGuard::namedTextRefusal(c.file);
        // A null result means no objection and is turned into kAdmitted for the comparison. For
        // the wrong resource name, for example, the guard refuses but this function returns null.
        EXPECT_EQ(refusal != nullptr ? std::string(refusal) : std::string(kAdmitted), named ? message : kAdmitted);
    }

    AdmitOwners owners;
    const auto guard = owners.guard();
    // admitEventText passes this map's text on to the regional slot, which is why the general
    // collection stays empty.
    guard->admitEventText(admitText(kRegional, 40, "aaze0023.txt"));
    EXPECT_TRUE(guard->regionalText.has_value());
    EXPECT_TRUE(guard->eventTexts.empty());
    EXPECT_EQ(test::thrownBy([&] { guard->admitRegionalText(admitText(kRegional, 32, "aaze0023.txt")); }),
              "Regional event text is missing or incomplete");
    EXPECT_TRUE(guard->poisoned);
}

TEST(VornRestoreGuardResources, changedTextsAndSpellNamesPoison) {
    // Each entry admits a value, alters it and admits it again on a new guard; the last admission
    // is the one that has to throw.
    const std::vector<std::pair<std::string, std::function<void(VornRestoreGuard&)>>> changes = {
        {"Map text resource changed",
         [](VornRestoreGuard& g) {
             VornEventTextFile text = admitText(kAdmitMap, 2);
             g.admitEventText(text);
             text.strings[1] = "other";
             g.admitEventText(text);
         }},
        {"Zizezur event text changed",
         [](VornRestoreGuard& g) {
             VornEventTextFile text = admitText({VornSide::Hollin, 28}, 64, "aaze0028.txt");
             g.admitZizezurText(text);
             text.largeStrings.push_back("large texts are not compared");
             g.admitZizezurText(text);
             // Mirrors, unlike the large texts, take part in the comparison, so this addition
             // makes the next admission fail.
             text.mirrors.push_back(VornMirrorDestination{"mirror", 3, 1, 2, 0});
             g.admitZizezurText(text);
         }},
        {"Learned spell names changed",
         [](VornRestoreGuard& g) {
             VornLearnedSpellNames names;
             names.rawBytes = {'a', 0};
             names.names = {"a"};
             g.admitLearnedSpellNames(names);
             g.admitLearnedSpellNames(names);
             // The decoded names stay the same; a change in the raw bytes alone is enough to be
             // refused.
             names.rawBytes[0] = 'b';
             g.admitLearnedSpellNames(names);
         }},
    };
    for (const auto& [message, change] : changes) {
        SCOPED_TRACE(message);
        AdmitOwners owners;
        const auto guard = owners.guard();
        // The init capture gives the lambda an ordinary reference, because not every language
        // standard lets a structured binding be captured directly.
        EXPECT_EQ(test::thrownBy([&, &change = change] { change(*guard); }), message);
        EXPECT_TRUE(guard->poisoned);
    }
}

TEST(VornRestoreGuardResources, aRenewedGuardInheritsAndRefusesConflicts) {
    AdmitOwners owners;
    const auto previous = owners.guard();
    previous->admitMap(kAdmitMap, owners.loaders.maps[kAdmitMap]);
    previous->admitEventText(admitText(kAdmitMap, 2));
    const auto renewed = owners.guard();
    renewed->retainResources(*previous);
    EXPECT_EQ(renewed->admittedMaps.size(), 1u);
    EXPECT_EQ(renewed->eventTexts.size(), 1u);
    EXPECT_TRUE(renewed->current());

    const auto conflicting = owners.guard();
    // Written straight into the collection, past admitMap, so this guard holds a different map
    // under the same identity before it tries to inherit.
    conflicting->admittedMaps.emplace(kAdmitMap, MapValue::indoor(kAdmitMap).build());
    EXPECT_EQ(test::thrownBy([&] { conflicting->retainResources(*previous); }),
              "map resource changed at guard renewal");
    EXPECT_TRUE(conflicting->poisoned);
    // A conflict poisons both sides, so the older guard cannot be used as a source again either.
    EXPECT_TRUE(previous->poisoned);

    // This guard has no conflict of its own. Trying to inherit from a poisoned guard is enough to
    // poison it.
    const auto afterPoison = owners.guard();
    EXPECT_EQ(test::thrownBy([&] { afterPoison->retainResources(*previous); }),
              "cannot renew invalid resource authority");
    EXPECT_TRUE(afterPoison->poisoned);
}

TEST(VornRestoreGuardResources, aProviderScopeAdmitsLoadsAndKeepsAStrictGuardCurrent) {
    AdmitOwners owners;
    const auto guard = owners.guard(true);
    int hooks = 0;
    {
        const VornRestoreGuard::Providers scope(*guard, *owners.world, [&hooks] { ++hooks; });
        owners.world->map(kAdmitMap);
        owners.world->objectFile(kAdmitMap);
        EXPECT_TRUE(guard->current());
        EXPECT_EQ(guard->admittedMaps.size(), 1u);
        EXPECT_EQ(guard->admittedObjects.size(), 1u);
        // The hook runs once when the scope opens and twice for each load, before and after: 1 + 2
        // * 2 = 5.
        EXPECT_EQ(hooks, 1 + 2 * 2);
    }
    EXPECT_TRUE(guard->current());
    // Loads made through the scope left the strict guard current, but dropping the cache outside a
    // scope makes it stale.
    owners.world->discardMapCache();
    EXPECT_FALSE(guard->current());
}

TEST(VornRestoreGuardResources, aProviderScopeRefusesAStaleGuardAndChecksAfterAFailedLoad) {
    AdmitOwners owners;
    const auto stale = owners.guard();
    // Changing an owner after the guard was built makes it stale, so the scope below must refuse
    // to open.
    owners.flags.set(0, 1);
    int loaderCalls = 0;
    owners.world->mapLoader = [&loaderCalls](VornMapIdentity) -> VornMap {
        ++loaderCalls;
        throw std::runtime_error("disk gone");
    };
    EXPECT_EQ(test::thrownBy([&] { VornRestoreGuard::Providers scope(*stale, *owners.world); }),
              "preparation owner preimage changed");
    EXPECT_THROW(owners.world->mapLoader(kAdmitMap), std::runtime_error);  // still the world's own loader
    // The direct call above is the only one counted, so the refused opening loaded nothing.
    EXPECT_EQ(loaderCalls, 1);

    // Built after the flag change, this guard takes the present flags as its starting point and
    // its scope can open.
    const auto guard = owners.guard();
    int hooks = 0;
    const VornRestoreGuard::Providers scope(*guard, *owners.world, [&hooks] { ++hooks; });
    // The loader's own exception reaches the caller unchanged.
    EXPECT_EQ(test::thrownBy([&] { owners.world->map(kAdmitMap); }), "disk gone");
    EXPECT_EQ(hooks, 1 + 2);  // opening, before the load, and the check after the failure
}

TEST(VornRestoreGuardResources, closingAScopeAfterTheWorldWentAwayLeavesItAlone) {
    AdmitOwners owners;
    const auto guard = owners.guard();
    // Held by pointer so that the scope can be closed by hand after the world is gone.
    auto scope = std::make_unique<VornRestoreGuard::Providers>(*guard, *owners.world);
    owners.world.reset();
    scope.reset();  // a store into the freed world would be reported by the address sanitizer
    EXPECT_FALSE(guard->current());
}

TEST(VornRestoreGuardResources, eventTimeLoadsRefuseThroughTheCallersFunctions) {
    AdmitOwners owners;
    const auto authority = owners.guard();
    authority->admitMap(kAdmitMap, owners.loaders.maps[kAdmitMap]);
    int before = 0;
    int refusals = 0;
    // Stored under map 9 but carrying identity 10, so a load of map 9 brings back a mismatch.
    owners.loaders.maps[kAdmitOtherMap] = MapValue::outdoor(VornMapIdentity{VornSide::Umbrane, 10}).build();
    {
        const VornRestoreGuard::EventProviders scope(*owners.world, owners.party, owners.camera, owners.flags,
                                                     *authority, [&before] { ++before; },
                                                     [&refusals] { ++refusals; });
        owners.world->map(kAdmitMap);
        // A successful load runs the function twice, once on each side of the loader.
        EXPECT_EQ(before, 2);
        EXPECT_EQ(test::thrownBy([&] { owners.world->map(kAdmitOtherMap); }), "prepared map identity mismatch");
        // The refusal function is called in addition to the exception, which still reaches the
        // caller.
        EXPECT_EQ(refusals, 1);
        // Without an entry the test loader throws by itself. That is a failed load and not a
        // refusal by the guard, so the refusal count stays at 1.
        owners.loaders.maps.erase(kAdmitOtherMap);
        EXPECT_EQ(test::thrownBy([&] { owners.world->map(kAdmitOtherMap); }), "no test map 9");
        EXPECT_EQ(before, 2 + 2 + 2);  // the failed load runs it once before and once after
        EXPECT_EQ(refusals, 1);
    }
    // Neither the refused nor the failed load left an entry in the world; only kAdmitMap is there.
    EXPECT_EQ(owners.world->maps().size(), 1u);
}

}  // namespace
}  // namespace kestrin
