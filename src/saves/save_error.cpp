// The save layer's failure with its cause as a value.
#include "saves/save_error.h"

#include "saves/save_snapshot.h"

namespace kestrin {

// Turns a caught exception into a fault kind and system error number by testing its type, without
// reading its message.
VornSaveError::VornSaveError(VornSaveFault fault, const std::string& message, int system)
    : HostSystemFailure(system, message), fault_(fault) {}

VornSaveError::~VornSaveError() = default;

VornSaveCause vornSaveCause(const std::exception& failure) {
    // Must come before the hostSystemError test: VornSaveError is itself a HostSystemFailure, and
    // its specific fault would be reported as plain System.
    if (const auto* save = dynamic_cast<const VornSaveError*>(&failure)) return save->cause();
    if (const auto* unsupported = dynamic_cast<const VornUnsupportedSave*>(&failure)) {
        return {unsupported->older ? VornSaveFault::OlderSave : VornSaveFault::NewerSave, 0};
    }
    if (const std::optional<int> code = hostSystemError(failure)) return {VornSaveFault::System, *code};
    return {};
}

}  // namespace kestrin
