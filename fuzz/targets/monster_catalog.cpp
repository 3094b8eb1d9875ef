// The monster catalogue (vorn.mon) as the map composer and the gameplay
// providers read it: parsed whole, every record asked for each field, test,
// check and fingerprint the rules use, then the catalogue handed with a map's
// monster placements to the actor builder.
#include <stdexcept>

#include "formats/map_format.h"
#include "fuzz_target.h"
#include "rules/actor_approach.h"
#include "rules/monster_catalog.h"
#include "support/formats/map_files.h"
#include "support/rules/monster_file.h"

namespace kestrin::fuzz {
namespace {

const std::initializer_list<std::string_view> kRefusals = {
    "malformed UMBR.CC/vorn.mon: expected complete 60-byte records",
    "Monster drop field above 7 not supported yet",
    "Invalid monster image/effect metadata",
    "Monster attack capability not supported yet",
    "monster resource is outside the Diagnostic27 combat profile",
    "monster resistance percentage out of bounds",
    "missing monster type statistics",
    "invalid monster statistics count"};

// A map whose monsters name the first species, a middle one, a species past
// any catalogue and no species at all.
const VornObjectFile& placements() {
    static const VornObjectFile file = [] {
        fixtures::MobFile mob;
        mob.monsterSprites[0] = 0;
        mob.monsterSprites[1] = 17;
        mob.monsterSprites[2] = 254;
        mob.monsters = {{1, 1, 0, 0}, {2, 3, 1, 1}, {-128, 4, 0, 2}, {5, 5, 2, 3}, {6, 6, 9, 0}};
        VornObjectFile f;
        f.identity = {VornSide::Hollin, 1};
        f.resourceName = "maze0001.mob";
        f.present = true;
        f.entities = VornMapFormat::parseMob(mob.bytes());
        return f;
    }();
    return file;
}

void run(Input input) {
    std::vector<VornMonsterRecord> records;
    try {
        records = VornMonsterFormat::parse(input);
    } catch (const std::invalid_argument& e) {
        expectMessage(e, kRefusals);
        return;
    }
    for (const VornMonsterRecord& record : records) {
        (void)record.name();
        (void)record.experience();
        (void)record.baseHp();
        (void)record.strikes();
        (void)record.gold();
        (void)record.fingerprint();
        (void)record.supportsRendering();
        (void)record.supportsAdmittedMechanicsRendering();
        (void)record.supportsMovement();
        (void)record.supportsApproach();
        (void)vornMonsterMovementSupported(record, 0);
        refusable(kRefusals, [&] { (void)record.dropLevel(); });
        refusable(kRefusals, [&] { record.validatePresentation(); });
        refusable(kRefusals, [&] { record.validateAttackCapabilities(); });
        refusable(kRefusals, [&] { record.validateCombat(); });
    }
    refusable(kRefusals, [&] { (void)VornActorApproach::actorsFromResources(placements(), records); });
}

std::vector<Bytes> seeds() {
    using fixtures::MonRecord;
    MonRecord named = MonRecord::combatProfileB();
    named.name = "fifteen letters";
    named.trailing = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    MonRecord flier = MonRecord::combatProfileA();
    flier.flying = 1;
    flier.ranged = 1;
    flier.resistances = {10, 20, 30, 40, 50, 60, 70};
    MonRecord odd;
    odd.image = 255;
    odd.dropLevel = 8;
    odd.effect = 16;
    odd.attacks = 3;
    std::vector<MonRecord> many(18, MonRecord::combatProfileB());
    many[17] = MonRecord::combatProfileA();
    return {fixtures::monFile({MonRecord::combatProfileA()}), fixtures::monFile({named, flier, odd}),
            fixtures::monFile(many)};
}

const Registration registered({"monster_catalog", run, seeds, VornMonsterFormat::kMaxFileSize + 61});

}  // namespace
}  // namespace kestrin::fuzz
