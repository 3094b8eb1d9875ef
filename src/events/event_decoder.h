// The event decoder: one event record in, a typed instruction or a decode
// error out. It checks the parameter count that the opcode needs, then the
// values only some encodings may take, assembles multi-byte and signed
// operands and tags the result with where the record came from. Pure: the
// same record and context always give the same result, and every fault of
// the record is a returned error, never an exception.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "events/event_format.h"
#include "events/event_kinds.h"
#include "events/event_source_location.h"
#include "model/world_identity.h"

namespace kestrin {

struct VornEventDecodeContext {
    std::optional<VornMapIdentity> map;
    std::optional<std::string> resource;
    std::optional<std::uint64_t> recordIndex;
    // Town service 4 is accepted without the entrance check.
    bool serviceEventAdmitted = false;
    // The opcode came from an event override, so the record may carry more
    // parameter bytes than the new opcode takes; only such a surplus is
    // forgiven.
    bool opcodeReplaced = false;
};

struct VornDecodedEventInstruction {
    VornEventSourceLocation source;
    VornEventKind instruction;

    bool operator==(const VornDecodedEventInstruction&) const = default;
};

enum class VornEventDecodeErrorKind : std::uint32_t {
    MalformedInstruction = 0,
    UnsupportedOpcode = 1,
    UnsupportedOperand = 2,
};

struct VornEventDecodeError {
    VornEventDecodeErrorKind kind = VornEventDecodeErrorKind::MalformedInstruction;
    VornEventSourceLocation source;
    std::string message;
    std::optional<std::uint64_t> expectedParameterBytes;  // count check only
    std::uint64_t parameterBytes = 0;

    bool operator==(const VornEventDecodeError&) const = default;
};

using VornEventDecodeResult = std::variant<VornDecodedEventInstruction, VornEventDecodeError>;

class VornEventDecoder {
public:
    static VornEventDecodeResult decode(const VornEventRecord& record, VornEventDecodeContext context);
};

}  // namespace kestrin
