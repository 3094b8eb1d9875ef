// Printing of outdoor draw commands for test failures.
#include "support/view/outdoor_commands.h"

#include <type_traits>

namespace kestrin {

// GoogleTest finds this overload by argument-dependent lookup when an assertion fails, so it has
// to stay in the namespace of the command type.
void PrintTo(const VornOutdoorDrawCommand& c, std::ostream* out) {
    *out << "{order " << c.order << " at (" << c.screenX << ", " << c.screenY << ") cell " << int(c.cellMap.side)
         << ":" << c.cellMap.number << " (" << c.cellX << ", " << c.cellY << ") position " << c.position << " ";
    // The visitor writes straight to the stream, so the draw lands between the position and the
    // closing brace.
    std::visit(
        [out](const auto& d) {
            using D = std::decay_t<decltype(d)>;
            // The decay matters: decltype(d) is a const reference, which would match none of these
            // types and send every draw to the last branch. Discarded branches are not
            // instantiated, so each may use fields that only its own type has. The final else
            // takes whatever alternative is left, so a new kind of draw needs its own branch above
            // it.
            if constexpr (std::is_same_v<D, VornOutdoorTerrainDraw>) {
                *out << "terrain " << d.sprite << " frame " << d.frame << " scale " << d.options.scale
                     << (d.options.flipped ? " mirrored" : "") << (d.options.bottomClipped ? " bottom-clipped" : "")
                     << (d.options.enlarged ? " enlarged" : "");
            } else if constexpr (std::is_same_v<D, VornOutdoorObjectDraw>) {
                *out << "object " << d.visual.index << " " << d.visual.sprite << " frame " << d.visual.frame
                     << " status " << d.visual.status << " scale " << d.scale << (d.ownCell ? " own cell" : "");
            } else if constexpr (std::is_same_v<D, VornOutdoorActorDraw>) {
                *out << "actor " << d.monster.index << " image " << int(d.image) << " frame " << int(d.frame)
                     << " kind " << d.appearanceKind << " slot " << d.slot << " scale " << d.scale << " effect "
                     << d.effectFlags << " archive " << d.archive;
            } else if constexpr (std::is_same_v<D, VornOutdoorProjectileDraw>) {
                *out << "projectile " << d.resource << " row " << d.row << " column " << d.column << " alternate "
                     << int(d.alternate);
            } else {
                *out << "hit splat frame " << d.frame << " amount " << d.amount;
            }
        },
        c.draw);
    *out << "}";
}

}  // namespace kestrin
