// Printing of indoor draw commands for test failures.
#include "support/view/indoor_commands.h"

#include <type_traits>

namespace kestrin {

// Gives GoogleTest a readable form of a draw command in failure messages. The function sits in the
// namespace of the command type because GoogleTest finds PrintTo through argument-dependent
// lookup. It writes the shared order, screen place and cell first, then the details of whichever
// draw the variant holds.
void PrintTo(const VornIndoorDrawCommand& c, std::ostream* out) {
    *out << "{order " << c.order << " at (" << c.screenX << ", " << c.screenY << ") cell "
         << int(c.cellMap.side) << ":" << c.cellMap.number << " (" << c.cellX << ", " << c.cellY << ") wall "
         << int(c.wall) << " position " << c.position << " ";
    std::visit(
        [out](const auto& d) {
            using D = std::decay_t<decltype(d)>;
            // The choice must be made at compile time: the lambda is instantiated once per
            // alternative, and a plain if would need every type to have the fields of all
            // branches. The final else takes what is left, so a new alternative needs its own
            // branch before it.
            if constexpr (std::is_same_v<D, VornIndoorGeometryDraw>) {
                *out << "geometry " << d.sprite << " frame " << d.frame << " archive "
                     << static_cast<std::uint32_t>(d.options.archive) << (d.options.flipped ? " mirrored" : "")
                     << (d.animated ? " animated" : "");
            } else if constexpr (std::is_same_v<D, VornIndoorObjectDraw>) {
                *out << "object " << d.visual.index << " " << d.visual.sprite << " frame " << d.visual.frame
                     << " status " << d.visual.status << " scale " << d.scale << (d.ownCell ? " own cell" : "");
            } else if constexpr (std::is_same_v<D, VornIndoorActorDraw>) {
                *out << "actor " << d.monster.index << " image " << int(d.image) << " frame " << int(d.frame)
                     << " kind " << d.appearanceKind << " slot " << d.slot;
            } else if constexpr (std::is_same_v<D, VornIndoorProjectileDraw>) {
                *out << "projectile " << d.resource << " row " << d.row << " column " << d.column << " alternate "
                     << d.alternate;
            } else if constexpr (std::is_same_v<D, VornWallItemDraw>) {
                *out << "wall item " << d.item << " " << d.sprite << " frame " << d.frame << " scale " << d.scale
                     << (d.animated ? " animated" : "");
            } else {
                *out << "hit splat frame " << d.frame << " amount " << d.amount;
            }
        },
        c.draw);
    *out << "}";
}

}  // namespace kestrin
