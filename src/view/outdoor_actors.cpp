// The monsters of the outdoor first-person view: the live actors classified
// into the 26 view slots, and for each occupied slot of the twelve monster
// groups its place, pose, sprite archive, effect and flying bob.
#include <algorithm>
#include <stdexcept>

#include "formats/map_resources.h"
#include "rules/actor_approach.h"
#include "view/outdoor_scene.h"
#include "view/outdoor_scene_tables.h"
#include "view/scene_draws.h"

namespace kestrin {

namespace {

// One row of the group table.
struct OutdoorMonsterGroup {
    // Points into the static group table, so the view owns nothing. Entries 2 to 4 hold the slots,
    // 5 to 7 their draw orders and 8 to 10 their x places, which limits a group to three slots.
    const std::int32_t* row;

    std::int32_t position() const { return row[0]; }
    std::size_t count() const { return static_cast<std::size_t>(row[1]); }
    std::size_t slot(std::size_t k) const { return static_cast<std::size_t>(row[2 + k]); }
    std::int32_t order(std::size_t k) const { return row[5 + k]; }
    std::int32_t x(std::size_t k) const { return row[8 + k]; }
    std::int32_t y() const { return row[11]; }
    std::int32_t scale() const { return row[12]; }
    // Replaces the normal x when exactly two slots of the group are occupied; meant for the first
    // two slots only, so k stays below 2.
    std::int32_t pairX(std::size_t k) const { return row[13 + k]; }
};

// The view position of the party's own cell, compared with a group's position to pick the
// attacker's draw order and the bottom clipping.
constexpr std::int32_t kOwnCell = 2;
// The monster type whose sprites always come from the second archive.
constexpr std::int32_t kSecondArchiveMonster = 91;

// Normal poses have eight frames and attack poses four, so attack frame 4 is refused although
// normal frame 4 is accepted. Kinds other than these two fail as well.
bool outdoorPoseValid(const VornMonsterAppearance& appearance) {
    return (appearance.kind == VornMonsterAppearance::kNormal && appearance.frame <= 7) ||
           (appearance.kind == VornMonsterAppearance::kAttack && appearance.frame <= 3);
}

}  // namespace

std::vector<VornOutdoorDrawCommand> VornOutdoorScene::actorCommands(const std::vector<VornActor>& actors,
                                                                    const VornCamera& camera,
                                                                    VornMonsterAppearance appearance,
                                                                    const VornScenePresentation* presentation) {
    if (!outdoorPoseValid(appearance)) {
        throw std::invalid_argument("Unsupported actor appearance");
    }
    // Removed and statistics-less actors stand nowhere, so they take no slot.
    std::vector<VornActor> seen = actors;
    // The off-map coordinates go into the copy alone. The caller's list keeps the real positions,
    // and the draw loop reads its actors from there.
    for (VornActor& actor : seen) {
        if (actor.life != VornActor::kLive) {
            actor.x = VornActor::kOffMap;
            actor.y = VornActor::kOffMap;
        }
    }
    const VornActorView view = VornActorApproach::classify(seen, camera);
    const bool attack = appearance.kind == VornMonsterAppearance::kAttack;
    // Without a named attacker the monster in slot 0 is the one shown attacking, so an attack pose
    // with that slot empty has nobody to apply to.
    if (attack && !appearance.attacker && !view.slots[0]) {
        throw std::invalid_argument("Attack appearance requires same-cell placement");
    }
    // A named attacker takes precedence over slot 0. If it stands in none of the view slots, no
    // monster gets the attack pose from the appearance.
    const std::optional<VornMonsterIdentity> attacker = !attack ? std::nullopt
                                                        : appearance.attacker ? appearance.attacker
                                                                              : view.slots[0];
    // Held by value: the optimiser cannot see through the optional inside the
    // loop and warns of an uninitialised read.
    const bool hasAttacker = attacker.has_value();
    const VornMonsterIdentity attackerIdentity = attacker.value_or(VornMonsterIdentity{});
    const auto monsterArchive = static_cast<std::uint32_t>(vornMapResources(camera.map).monsterArchive);

    std::vector<VornOutdoorDrawCommand> commands;
    for (const auto& row : vorn_outdoor_scene_tables::kMonsterGroups) {
        const OutdoorMonsterGroup group{row};
        // Occupancy has to be counted before the group's first command is made, since the x of
        // slot 0 already depends on whether a second monster stands beside it.
        std::size_t occupied = 0;
        for (std::size_t k = 0; k < group.count(); ++k) {
            occupied += view.slots[group.slot(k)].has_value() ? 1 : 0;
        }
        const bool pair = occupied == 2;
        for (std::size_t k = 0; k < group.count(); ++k) {
            const std::size_t s = group.slot(k);
            if (!view.slots[s]) {
                continue;
            }
            const VornMonsterIdentity& identity = *view.slots[s];
            // The search runs over the unmodified list, so the cell written to the command is the
            // actor's real one. A slot naming an actor that is missing, not live or without a
            // drawable record stops the build instead of being skipped.
            const auto found =
                std::ranges::find_if(actors, [&](const VornActor& a) { return a.identity == identity; });
            if (found == actors.end() || !found->record || !found->record->supportsRendering() ||
                found->life != VornActor::kLive) {
                throw std::runtime_error("Unsupported selected encounter actor");
            }
            const VornActor& actor = *found;
            const bool isAttacker = hasAttacker && attackerIdentity == actor.identity;

            VornOutdoorDrawCommand command;
            // The scene build later finds the attacker by this special order, so it is given to
            // the own-cell attacker alone; an attacker in a farther cell keeps its group's order.
            command.order = isAttacker && group.position() == kOwnCell ? vorn_outdoor_scene_tables::kOwnCellAttackerOrder
                                                                       : group.order(k);
            // With two monsters, slots 0 and 1 of the group take the pair places; with one or
            // three, each keeps its normal place. A third slot has no pair place and uses its
            // normal x in either case.
            command.screenX = pair && k < 2 ? group.pairX(k) : group.x(k);
            command.screenY = group.y();
            command.cellMap = actor.identity.map;
            command.cellX = actor.x;
            command.cellY = actor.y;
            command.position = group.position();

            VornOutdoorActorDraw draw;
            draw.monster = actor.identity;
            draw.image = actor.record->imageNumber();
            if (isAttacker) {
                draw.appearanceKind = VornMonsterAppearance::kAttack;
                draw.frame = appearance.frame;
            } else {
                draw.appearanceKind = VornMonsterAppearance::kNormal;
                // While one monster attacks, the appearance's frame belongs to its attack sprite,
                // so the others fall back to normal frame 0.
                draw.frame = attack ? 0 : appearance.frame;
            }
            draw.slot = static_cast<std::uint32_t>(s);
            draw.scale = group.scale();
            draw.ownCell = group.position() == kOwnCell;
            draw.archive = actor.monsterId == kSecondArchiveMonster ? 1 : monsterArchive;
            // Without a presentation the pose chosen above stands, and there are no effects and no
            // bob.
            if (presentation) {
                if (const auto entry = presentation->monsters.find(actor.identity);
                    entry != presentation->monsters.end()) {
                    const VornScenePresentation::Entry& e = entry->second;
                    if (!isAttacker) {
                        // Animation values 0 to 7 select normal frames and higher ones attack
                        // frames: 10 gives attack frame 2. The attacker is left out so that its
                        // entry cannot replace the attack pose.
                        draw.frame = static_cast<std::uint8_t>(e.animation % 8);
                        draw.appearanceKind =
                            e.animation > 7 ? VornMonsterAppearance::kAttack : VornMonsterAppearance::kNormal;
                    }
                    draw.effectFlags = vornMonsterEffectFlags(e);
                    draw.effectParameter = vornMonsterEffectParameter(actor.identity, presentation->drawCount);
                }
                // The bob needs no entry for the monster. It is added to the place already chosen,
                // and the phase wraps after eight steps.
                if (actor.record->flying() != 0) {
                    command.screenX += VornScenePresentation::floatX[presentation->floatPhase % 8];
                    command.screenY += VornScenePresentation::floatY[presentation->floatPhase % 8];
                }
            }
            command.draw = draw;
            commands.push_back(std::move(command));
        }
    }
    // The commands leave in group order, not in draw order; the scene build sorts them together
    // with the rest.
    return commands;
}

}  // namespace kestrin
