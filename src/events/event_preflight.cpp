// The event preflight: a depth-first walk over (call stack, address) paths,
// each decoded once, bounded by 4096 distinct paths and 64 pending calls.
#include "events/event_preflight.h"

#include <array>
#include <exception>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "events/event_decoder.h"
#include "model/quest_banks.h"
#include "rules/town_services.h"

namespace kestrin {
namespace {

// Counts distinct paths, not instructions: the same address under two call stacks counts twice.
constexpr std::size_t kPreflightPaths = 4096;
constexpr std::size_t kPreflightPathEntries = 65;  // 64 pending returns and the address examined

// x, y, line; signed so a negative call target reaches the domain test.
using PreflightAddress = std::array<std::int32_t, 3>;
using PreflightPath = std::vector<PreflightAddress>;

// The shared table for a single pair, used by TakeOrGive, TakeOrGiveTest and GiveMulti. Action 21
// is refused for values 60 to 81 inclusive, three actions are refused whatever their value, and an
// action not listed passes.
bool pairSupported(const VornEventValuePair& pair) {
    switch (pair.action) {
        case 13:
            return pair.value <= 17;
        case 21:
            return pair.value < 60 || pair.value > 81;
        case 25:
        case 67:
        case 82:
            return false;
        default:
            return true;
    }
}

bool takeOrGiveSupported(const VornEventTakeOrGive& kind) {
    const VornEventValuePair& take = kind.pairs[0];
    // Action 0 means nothing is taken, so only the second pair is then tested.
    if (take.action != 0) {
        // The test depends on the value: a zero is accepted only for action 104, and a nonzero
        // value is refused only for actions 8, 25 and 76. So {104, 0} and {104, 5} pass, while {8,
        // 0} and {8, 5} do not.
        if (take.value == 0 ? take.action != 104 : (take.action == 8 || take.action == 25 || take.action == 76)) {
            return false;
        }
    }
    return pairSupported(kind.pairs[1]);
}

// One unsupported pair refuses the whole record. Pairs the record did not hold are {0, 0} and pass
// through case 0, so short records need no length here.
bool giveMultiSupported(const VornEventGiveMulti& kind) {
    for (const VornEventValuePair& pair : kind.pairs) {
        bool supported = true;
        switch (pair.action) {
            case 0:
                supported = pair.value == 0 || pairSupported(pair);
                break;
            case 67:
                supported = false;
                break;
            // Stricter than the shared table: 1 to 7 pass, 0 and 8 do not.
            case 66:
                supported = pair.value != 0 && pair.value <= 7;
                break;
            case 100:
            case 101:
            case 106:
                supported = pair.value != 0;
                break;
            case 34:
            case 35:
                break;
            default:
                supported = pairSupported(pair);
        }
        if (!supported) {
            return false;
        }
    }
    return true;
}

// Looks only at the action and its operand. The comparison plays no part, because the walk follows
// both outcomes anyway.
bool conditionSupported(const VornEventConditional& kind) {
    switch (kind.action) {
        case 44:
            return kind.value <= 1;
        case 13:
        case 99:
            return kind.value <= 17;
        case 20:
            return kind.value <= 255;
        case 104:
            return VornQuestFlags::validIndex(kind.value);
        default:
            return true;
    }
}

bool setVarSupported(const VornEventSetVar& kind) {
    switch (kind.action) {
        case 84:
            return kind.value <= 3;
        case 74:
            // Only the low byte counts for this action, so 0x0101 is judged as 1 and passes.
            return (kind.value & 0xFF) <= 1;
        case 25:
            // Only the low 16 bits count: 0x10005 is judged as 5. Action 84 above, in contrast, is
            // tested on its whole value.
            return (kind.value & 0xFFFF) <= 1439;
        case 76:
            return (kind.value & 0xFFFF) <= 99;
        case 3:
        case 4:
        case 5:
            return false;
        default:
            return true;
    }
}

VornEventExecutionErrorKind preflightDecodeKind(VornEventDecodeErrorKind kind) {
    switch (kind) {
        case VornEventDecodeErrorKind::UnsupportedOpcode:
            return VornEventExecutionErrorKind::UnsupportedOpcode;
        case VornEventDecodeErrorKind::UnsupportedOperand:
            return VornEventExecutionErrorKind::UnsupportedOperand;
        // Decode errors other than the two unsupported kinds are folded together here, and so
        // would be a kind added later.
        default:
            return VornEventExecutionErrorKind::MalformedInstruction;
    }
}

// Walks the control flow without executing it. A path holds the pending return addresses,
// outermost first, and last the address to examine; each instruction pushes the paths that can
// follow it. World, script and camera are held by reference and must outlive the walk.
class PreflightWalk {
public:
    PreflightWalk(VornWorld& world, const VornEventScript& script, const VornCamera& camera, std::uint64_t value)
        : world_(world), script_(script), camera_(camera), value_(value) {}

    std::optional<VornEventExecutionError> run(std::uint32_t line) {
        // The start line is not tested here: one above 255 reaches the domain test in examine and
        // comes back as InvalidJumpTarget.
        worklist_.push_back({{camera_.x, camera_.y, static_cast<std::int32_t>(line)}});
        while (!worklist_.empty()) {
            // Taking paths from the back makes the walk depth-first: what an instruction pushed
            // last is examined next.
            PreflightPath path = std::move(worklist_.back());
            worklist_.pop_back();
            if (!visited_.insert(path).second) {
                continue;
            }
            if (visited_.size() > kPreflightPaths || path.size() > kPreflightPathEntries) {
                return failure(VornEventExecutionErrorKind::InstructionLimitExceeded,
                               "Event preflight exceeds the supported control-flow bound",
                               {camera_.map, camera_.x, camera_.y, 0}, std::nullopt);
            }
            const PreflightAddress address = path.back();
            path.pop_back();
            // What remains under the address is the return stack that step works from; it must be
            // in place before examine runs.
            pending_ = std::move(path);
            if (auto refusal = examine(address)) {
                return refusal;
            }
        }
        return std::nullopt;
    }

private:
    std::optional<VornEventExecutionError> examine(const PreflightAddress& address) {
        const auto [x, y, line] = address;
        const VornEventExecutionAddress at{camera_.map, x, y, static_cast<std::uint32_t>(line)};
        // A negative value read as unsigned is above 255 too.
        if (static_cast<std::uint32_t>(x) > 255 || static_cast<std::uint32_t>(y) > 255 ||
            static_cast<std::uint32_t>(line) > 255) {
            return failure(VornEventExecutionErrorKind::InvalidJumpTarget,
                           "Event preflight address is outside the lookup domain", at, std::nullopt);
        }
        const auto index =
            script_.findInstructionIndex(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), camera_.facing,
                                         static_cast<std::uint8_t>(line));
        // A line without a record for this facing ends the path with no refusal, and the pending
        // returns are not followed from here.
        if (!index) {
            return std::nullopt;
        }
        const VornEventRecord& stored = script_.records()[*index];
        // Decodes the record with the world's changes laid over the stored one. Changes that
        // instructions on the path would make, such as AlterEvent, are not applied during the
        // walk.
        const VornEventRecord effective = world_.effectiveEvent(VornEventIdentity{camera_.map, *index}, stored);
        VornEventDecodeContext context;
        context.map = camera_.map;
        context.resource = script_.resourceName;
        context.recordIndex = *index;
        context.serviceEventAdmitted = true;
        // Only a changed opcode counts as a replacement; a record whose operands alone differ does
        // not set this.
        context.opcodeReplaced = effective.opcode != stored.opcode;
        const VornEventDecodeResult decoded = VornEventDecoder::decode(effective, context);
        if (const auto* error = std::get_if<VornEventDecodeError>(&decoded)) {
            return failure(preflightDecodeKind(error->kind), error->message, at, error->source);
        }
        const auto& instruction = std::get<VornDecodedEventInstruction>(decoded);
        // Location and address must be set before the visit, because refuse reports them and the
        // TakeOrGiveTest case reads the opcode from the location.
        source_ = instruction.source;
        at_ = at;
        return std::visit([&, x = x, y = y, line = line](const auto& kind) { return step(kind, x, y, line); }, instruction.instruction);
    }

    // Refuses the instruction being visited, so it can be used only after examine has set its
    // address and source.
    std::optional<VornEventExecutionError> refuse(const char* message) {
        return failure(VornEventExecutionErrorKind::UnsupportedOperand, message, at_, source_);
    }

    std::optional<VornEventExecutionError> failure(VornEventExecutionErrorKind kind, std::string message,
                                                   const VornEventExecutionAddress& at,
                                                   std::optional<VornEventSourceLocation> source) const {
        VornEventExecutionError error;
        error.kind = kind;
        error.message = std::move(message);
        // The caller's count, passed through unchanged; the walk does not add the paths it
        // examines.
        error.instructions = value_;
        error.address = at;
        error.source = std::move(source);
        return error;
    }

    void enqueueSuccessor(std::int32_t x, std::int32_t y, std::int32_t line) {
        // A copy, so that an instruction with several successors gives each of them the same
        // return stack.
        PreflightPath path = pending_;
        path.push_back({x, y, line});
        worklist_.push_back(std::move(path));
    }

    template <typename Kind>
    std::optional<VornEventExecutionError> step(const Kind& kind, std::int32_t x, std::int32_t y, std::int32_t line) {
        const auto next = [&] { enqueueSuccessor(x, y, line + 1); };
        // These end the path. The walk covers only the camera's map, so it does not follow a
        // teleport or a fall to its destination, even when the event would continue there.
        if constexpr (std::is_same_v<Kind, VornEventExit> || std::is_same_v<Kind, VornEventTeleportAndExit> ||
                      std::is_same_v<Kind, VornEventTeleportAndContinue> ||
                      std::is_same_v<Kind, VornEventFallToMap>) {
            return std::nullopt;
        } else if constexpr (std::is_same_v<Kind, VornEventTownService>) {
            // A known service ends the path too: no successor is queued after it.
            if (!vornTownServiceKnown(camera_.map, kind.service)) {
                return refuse("Dependent service effects are not supported yet");
            }
        } else if constexpr (std::is_same_v<Kind, VornEventReturn>) {
            // The stack itself becomes the next path, its last entry being the address to return
            // to. With nothing pending the path simply ends.
            if (!pending_.empty()) {
                worklist_.push_back(pending_);
            }
        } else if constexpr (std::is_same_v<Kind, VornEventCallEvent>) {
            PreflightPath path = pending_;
            path.push_back({x, y, line + 1});
            path.push_back({kind.x, kind.y, kind.line});
            worklist_.push_back(std::move(path));
        } else if constexpr (std::is_same_v<Kind, VornEventGotoRandom>) {
            // Each possible target is walked, since nothing is drawn here. Negative entries are
            // passed over, and there is no fall-through to the next line.
            for (std::int32_t target : kind.lines) {
                if (target >= 0) {
                    enqueueSuccessor(x, y, target);
                }
            }
        } else if constexpr (std::is_same_v<Kind, VornEventChooseNumeric>) {
            for (std::int32_t target : kind.lines) {
                if (target >= 0) {
                    enqueueSuccessor(x, y, target);
                }
            }
            // Unlike the random jump, a numeric choice may also continue on the next line.
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventConditional>) {
            if (!conditionSupported(kind)) {
                return refuse("Event condition operand is not supported yet");
            }
            // The probed value is not looked up, so both the jump and the fall-through have to be
            // acceptable.
            enqueueSuccessor(x, y, kind.line);
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventConfirmWord>) {
            enqueueSuccessor(x, y, kind.parameters[1]);
            // Only this opcode carries a second jump line in its extra byte; for 0x15 the byte is
            // not used as a target.
            if (kind.opcode == 0x37) {
                enqueueSuccessor(x, y, kind.extra);
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventJumpRandom>) {
            // The third value is the jump line. It is queued without a sign test, so a negative
            // one is refused as outside the lookup domain.
            enqueueSuccessor(x, y, kind.values[2]);
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventIfMapFlag>) {
            // A negative line means no jump here, leaving just the fall-through.
            if (kind.line >= 0) {
                enqueueSuccessor(x, y, kind.line);
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventNpc>) {
            const std::uint8_t mode = kind.parameters[3];
            if (mode >= 3) {
                return refuse("NPC mode is not supported yet");
            }
            // Only mode 0 has a yes line to follow; modes 1 and 2 just go on to the next line.
            if (mode == 0) {
                enqueueSuccessor(x, y, kind.parameters[4]);
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventSetCharacter>) {
            // The same signed reading as the SetChar step: 8 to 127 are refused, 128 to 255 pass
            // as negative.
            if (static_cast<std::int8_t>(kind.value) > 7) {
                return refuse("SetChar character selection is not supported yet");
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventTakeOrGive>) {
            if (!takeOrGiveSupported(kind)) {
                return refuse("Dependent TakeOrGive effects are not supported yet");
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventTakeOrGiveTest>) {
            // Opcode 0x1D has its second pair tested, the other opcodes of this kind their first.
            if (!pairSupported(kind.pairs[source_->opcode == 0x1D ? 1 : 0])) {
                return refuse("Dependent TakeOrGive effects are not supported yet");
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventGiveMulti>) {
            if (!giveMultiSupported(kind)) {
                return refuse("GiveMulti effect is not supported yet");
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventMoveObject>) {
            // Called only to learn whether the object can be resolved; the result is dropped, and
            // an exception becomes a refusal that keeps it as its cause.
            try {
                world_.effectiveObject(VornObjectIdentity{camera_.map, kind.object});
            } catch (const std::exception& e) {
                std::optional<VornEventExecutionError> refusal = refuse("MoveObj original record is unavailable");
                return vornEventFailureCause(std::move(*refusal), e);
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventExchangeObjects>) {
            const VornObjectFile& objects = world_.objectFile(camera_.map);
            const std::size_t count = objects.entities.objects.size();
            // The same bounds as in the ExchObj step, taken against the object count at the time
            // of the walk.
            if (!objects.present || kind.firstObject >= count || kind.secondObject >= count) {
                return refuse("ExchObj index outside the live object count is not supported yet");
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventSpawn>) {
            if (kind.monster > 106) {
                return refuse("Spawn operands are not supported yet");
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventSetVar>) {
            if (!setVarSupported(kind)) {
                return refuse("SetVar mode is not supported yet");
            }
            next();
        } else if constexpr (std::is_same_v<Kind, VornEventAlterCellFlag>) {
            if (world_.map(camera_.map).geometry.outdoor() && (kind.x > 15 || kind.y > 15)) {
                return refuse("Outdoor AlterCellFlag neighbour operand is not supported yet");
            }
            next();
        } else {
            // Kinds not named above continue on the next line with no operand test, and a kind
            // added to the variant would land here as well.
            next();
        }
        return std::nullopt;
    }

    VornWorld& world_;
    const VornEventScript& script_;
    const VornCamera& camera_;
    // Used only to fill the instruction count of an error.
    std::uint64_t value_;
    std::vector<PreflightPath> worklist_;
    // Grows for the whole walk and is never trimmed, since its size is also the measure for the
    // path limit.
    std::set<PreflightPath> visited_;
    // Return addresses of the path being examined, replaced each time a path is taken from the
    // worklist.
    PreflightPath pending_;
    std::optional<VornEventSourceLocation> source_;
    VornEventExecutionAddress at_;
};

}  // namespace

// Gives the first refusal met in walk order, or nothing when every path it could reach was
// accepted.
std::optional<VornEventExecutionError> preflightEvent(VornWorld& world, const VornEventScript& script,
                                                      const VornCamera& camera, std::uint32_t line,
                                                      std::uint64_t value) {
    return PreflightWalk(world, script, camera, value).run(line);
}

}  // namespace kestrin
