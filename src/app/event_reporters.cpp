// Console reporters of event results.
#include "app/event_reporters.h"

#include <ostream>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "events/event_diagnostics.h"
#include "model/side_label.h"

namespace kestrin {

namespace {

// " map=5 (Hollin) x=1 y=2 line=3": the side is carried unchecked, so values
// of 2 and more are possible and named as such.
void writeLocation(std::ostream& out, const VornEventExecutionAddress& address) {
    // The label is written straight after the map number, so the space and the parentheses of the
    // sample above come from vornSideLabel.
    out << "map=" << address.map.number << vornSideLabel(address.map.side) << " x=" << address.x
        << " y=" << address.y << " line=" << address.line;
}

}  // namespace

std::string formatEventError(const VornEventExecutionError& error) {
    std::ostringstream out;
    out << vornEventExecutionErrorName(error.kind) << ": " << error.message << " [logical ";
    writeLocation(out, error.address);
    out << ']';
    const VornRewardReceipt& rewards = error.rewards;
    // The block appears as soon as either number is non-zero: with discarded=0 and entryCount=2
    // the delivered and lost counts are still told.
    if (rewards.discarded.get() != 0 || rewards.entryCount.get() != 0) {
        out << " [rewards discarded=" << rewards.discarded.get()
            << " reason=" << static_cast<std::uint32_t>(rewards.discardKind.get())
            << " delivered=" << rewards.delivered.get() << " lost=" << rewards.lost.get() << ']';
    }
    if (error.source) {
        out << " [source";
        if (error.source->resource) {
            out << " resource=" << *error.source->resource;
        }
        // The cast makes the stream write a number where a byte-sized opcode would come out as a
        // character. Only the opcode is hexadecimal: offset 26 with opcode 26 gives offset=26
        // opcode=0x1A. The base stays set on a stream, so std::dec has to come back before the
        // target's coordinates are written below.
        out << " offset=" << error.source->offset << " opcode=0x" << std::uppercase << std::hex
            << static_cast<unsigned>(error.source->opcode) << std::nouppercase << std::dec << ' '
            << VornEventDiagnostics::opcodeName(error.source->opcode) << ']';
    }
    if (error.target) {
        out << " [target ";
        writeLocation(out, *error.target);
        out << ']';
    }
    return out.str();
}

void printManualEventResult(const VornManualEventResult& result, std::ostream& out) {
    std::visit(
        [&out](const auto& value) {
            using Result = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Result, VornManualEventNoEvent>) {
                out << "Interaction: no event at this position and direction.\n";
            } else if constexpr (std::is_same_v<Result, VornManualEventCompleted>) {
                out << "Interaction: event completed (" << value.instructions << " instructions).\n";
            } else if constexpr (std::is_same_v<Result, VornManualSpecialInteractionUnsupported>) {
                out << "Special interaction not supported yet (wall " << static_cast<unsigned>(value.wall) << ").\n";
            } else if constexpr (std::is_same_v<Result, VornEventExecutionSuspended>) {
                out << "Interaction: semantic presentation pending (text ";
                if (value.request.textIndex) {
                    out << static_cast<unsigned>(*value.request.textIndex);
                } else {
                    out << "no index";
                }
                out << ").\n";
            } else {
                // The last branch has no type test and takes whatever is left, which must be
                // something formatEventError accepts. A further alternative of the variant without
                // a branch of its own would land here and fail to compile unless it converts to an
                // execution error.
                out << "Interaction: " << formatEventError(value) << '\n';
            }
        },
        result);
    // Flushed after each result, so the line leaves a buffered stream at once, even when a later
    // step ends the program.
    out << std::flush;
}

void requireAutomaticEventSuccess(const VornAutomaticEventResult& result) {
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) {
        throw std::runtime_error("Automatic event: " + formatEventError(*error));
    }
}

}  // namespace kestrin
