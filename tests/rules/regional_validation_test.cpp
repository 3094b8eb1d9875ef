// The region's validations: its loaded resources against the installed bytes,
// and its actors in a canonical state.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/actor_approach.h"
#include "rules/regional_events.h"
#include "support/host/thrown_message.h"
#include "support/rules/synthetic_region.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
// Tests two validators by starting from a valid synthetic region and spoiling it in one way per
// case. The manifest validator receives typed resources from one region and raw bytes from
// another, so the two sides can be made to differ or be changed alike. The actor validator
// receives the actors, the set of defeated identities and the resources the actors were made from.
// Refusals are compared by exception kind and full message, so a case fails if a check with
// another message refuses first.
constexpr VornMapIdentity kValidationMap = SyntheticRegion::kRegion;

// The loaded region is built from `loaded`, the installed bytes from
// `installed`; a case changes either.
struct RegionalManifestCase {
    const char* name;
    // A change to one side makes the typed resources and the bytes disagree. The same change to
    // both keeps them in agreement, so that a check other than the comparison has to refuse.
    std::function<void(SyntheticRegion& loaded, SyntheticRegion& installed)> change;
    const char* message;
};

// Only map, object and event bytes are taken from the installed side. The catalogue comes from the
// loaded region and has no bytes to be compared with here, which is why the species cases change
// the loaded side alone.
void validateManifestOf(const SyntheticRegion& loaded, const SyntheticRegion& installed) {
    vornValidateRegionalManifest(loaded.map(kValidationMap), loaded.objects(kValidationMap),
                                 loaded.events(kValidationMap), loaded.catalogue(), installed.datBytes(kValidationMap),
                                 installed.mobBytes(kValidationMap), installed.evtBytes(kValidationMap));
}

// One region serves as both sides, so they agree by construction; this is the valid state from
// which the refused cases depart.
TEST(RegionalManifest, acceptsTheInstalledRegion) {
    const SyntheticRegion region;
    EXPECT_NO_THROW(validateManifestOf(region, region));
}

TEST(RegionalManifest, refusesEveryDeviation) {
    const std::vector<RegionalManifestCase> cases = {
        {"one more placement than installed",
         [](SyntheticRegion& loaded, SyntheticRegion&) { loaded.regionMob.monsters.push_back({1, 1, 0, 0}); },
         "Regional typed resources differ from manifest"},
        {"a changed cell", [](SyntheticRegion& loaded, SyntheticRegion&) { loaded.paint(1, 1, 1); },
         "Regional typed resources differ from manifest"},
        {"another map's geometry",
         [](SyntheticRegion& loaded, SyntheticRegion& installed) {
             // Both sides get the same number, so the typed map still matches its bytes and the
             // refusal comes from the topology check.
             loaded.regionDat.mapId = 24;
             installed.regionDat.mapId = 24;
         },
         "Regional resource topology is unsupported"},
        {"a changed parameter byte",
         [](SyntheticRegion&, SyntheticRegion& installed) { installed.regionEvents[1].parameters[0] = 2; },
         "Regional typed event changed"},
        {"one event more",
         [](SyntheticRegion&, SyntheticRegion& installed) {
             // The existing events stay as they were, so only the number of events differs between
             // the two sides.
             installed.regionEvents.push_back(fixtures::EvtRecord{1, 1, 4, 0, 1, {1}});
         },
         "Regional event count changed"},
        {"no placement",
         [](SyntheticRegion& loaded, SyntheticRegion& installed) {
             // Clearing both sides keeps them equal: a region without placements is refused even
             // when its bytes agree.
             loaded.regionMob.monsters.clear();
             installed.regionMob.monsters.clear();
         },
         "Regional resource topology is unsupported"},
        {"an animated species",
         [](SyntheticRegion& loaded, SyntheticRegion&) { loaded.monsters[SyntheticRegion::kArcher].animation = 1; },
         "Regional monster mechanics are unsupported"},
        {"a species beyond the catalogue",
         [](SyntheticRegion& loaded, SyntheticRegion&) { loaded.monsters.pop_back(); },
         "Regional monster mechanics are unsupported"},
        {"an incomplete attack",
         [](SyntheticRegion& loaded, SyntheticRegion&) { loaded.monsters[SyntheticRegion::kWalker].strikes = 0; },
         "Monster attack capability not supported yet"},
        {"an event for direction 5",
         [](SyntheticRegion& loaded, SyntheticRegion& installed) {
             // Agreement with the bytes is not enough for an event; its direction must also be one
             // that is supported.
             loaded.regionEvents[1].direction = 5;
             installed.regionEvents[1].direction = 5;
         },
         "Regional event direction is unsupported"},
    };
    for (const RegionalManifestCase& c : cases) {
        // Both regions are built anew for each case, so a change cannot carry over into the next
        // one.
        SyntheticRegion loaded;
        SyntheticRegion installed;
        c.change(loaded, installed);
        // The text before the message stands for the exception type, so a right message thrown as
        // another type also fails.
        EXPECT_EQ(test::thrownWithKind([&] { validateManifestOf(loaded, installed); }),
                  std::string("invalid argument: ") + c.message)
            << c.name;
    }
}

// Actors fresh from the region's resources; a case changes them or the
// defeated set.
struct RegionalActorCase {
    const char* name;
    std::function<void(std::vector<VornActor>&, std::set<VornMonsterIdentity>&)> change;
    const char* message;  // null: accepted
};

// Region, map, objects and catalogue are built once and stay constant. A case can alter only its
// own actors and defeated set.
TEST(RegionalActorValidation, acceptsCanonicalActorsAndRefusesDeviations) {
    const SyntheticRegion region;
    const VornMap map = region.map(kValidationMap);
    const VornObjectFile objects = region.objects(kValidationMap);
    const std::vector<VornMonsterRecord> catalogue = region.catalogue();
    // Puts an actor into the one accepted defeated state: marked defeated, no hit points and both
    // coordinates off the map. It does not touch the defeated set, so a valid case has to insert
    // the identity as well.
    const auto defeat = [](VornActor& actor) {
        actor.life = VornActor::kDefeated;
        actor.hp = 0;
        actor.x = VornActor::kOffMap;
        actor.y = VornActor::kOffMap;
    };
    // The life value of an actor and the defeated set must agree in both directions: a defeated
    // actor missing from the set is refused, and so is a live actor listed in it.
    const std::vector<RegionalActorCase> cases = {
        {"fresh actors", [](auto&, auto&) {}, nullptr},
        {"a hurt live actor one step from home",
         [](auto& actors, auto&) {
             // One hit point is the least a live actor may have; the case further down with 0 is
             // refused.
             actors[0].hp = 1;
             actors[0].x = 8;
         },
         nullptr},
        {"a listed defeated actor",
         [&](auto& actors, auto& defeated) {
             defeat(actors[2]);
             defeated.insert(actors[2].identity);
         },
         nullptr},
        {"an actor missing", [](auto& actors, auto&) { actors.pop_back(); }, "Incomplete regional actor collection"},
        {"a defeated identity past the actors",
         [](auto&, auto& defeated) { defeated.insert({kValidationMap, 5}); }, "Invalid regional accounting identity"},
        {"a defeated identity of another map",
         [](auto&, auto& defeated) { defeated.insert({{VornSide::Hollin, 24}, 0}); },
         "Invalid regional accounting identity"},
        {"a moved home cell", [](auto& actors, auto&) { actors[1].homeX = 5; },
         "Regional actor immutable identity/profile changed"},
        {"status 1", [](auto& actors, auto&) { actors[1].condition = static_cast<VornActorStatus>(1); },
         "Regional actor immutable identity/profile changed"},
        {"a record that is not the catalogue's",
         [](auto& actors, auto&) { actors[1].record->bytes[0] = 'Z'; }, "Changed regional statistics source"},
        {"a defeated actor missing from the set", [&](auto& actors, auto&) { defeat(actors[2]); },
         "Noncanonical regional defeated actor"},
        {"a defeated actor still on the map",
         [&](auto& actors, auto& defeated) {
             // The identity is listed and y stays off the map, so the single coordinate set back
             // to 2 is enough for a refusal.
             defeat(actors[2]);
             actors[2].x = 2;
             defeated.insert(actors[2].identity);
         },
         "Noncanonical regional defeated actor"},
        {"a live actor listed as defeated",
         [](auto& actors, auto& defeated) { defeated.insert(actors[0].identity); },
         "Invalid regional live actor value"},
        {"a live actor without hit points", [](auto& actors, auto&) { actors[0].hp = 0; },
         "Invalid regional live actor value"},
        {"a live actor across the water from its home",
         [](auto& actors, auto&) { actors[0].x = 15; },
         "Invalid regional live actor value"},
        {"a removed placement", [](auto& actors, auto&) { actors[0].life = VornActor::kRemoved; },
         "Invalid regional live actor value"},
    };
    for (const RegionalActorCase& c : cases) {
        // Fresh actors come from the unchanged resources and the defeated set starts empty, so
        // each case departs from the same accepted state.
        std::vector<VornActor> actors = VornActorApproach::actorsFromResources(objects, catalogue);
        std::set<VornMonsterIdentity> defeated;
        c.change(actors, defeated);
        const auto validate = [&] { vornValidateRegionalActors(map, objects, actors, defeated, catalogue); };
        // The null test has to come before the message is used, because adding a null pointer to a
        // string is undefined behaviour.
        if (c.message == nullptr) {
            EXPECT_NO_THROW(validate()) << c.name;
        } else {
            EXPECT_EQ(test::thrownWithKind(validate), std::string("invalid argument: ") + c.message) << c.name;
        }
    }
}

}  // namespace
}  // namespace kestrin
