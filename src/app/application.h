// The application handle of one run: what the program entry hands to the
// title loop and the developer modes. It borrows the run's program state and
// carries the UI data path, the settings file, the chosen sound configuration
// and the translation the run plays with. A plain aggregate, built once.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "flow/program_state.h"

namespace kestrin {

class VornRussianTranslation;

struct Application {
    VornProgramState* state = nullptr;  // not owned
    std::filesystem::path uiData;       // --ui-data, or empty
    std::optional<std::filesystem::path> settingsFile;
    std::filesystem::path soundConfiguration;  // empty: the installation's own
    std::shared_ptr<const VornRussianTranslation> translation;  // empty: English texts
};

}  // namespace kestrin
