// Checked-in texts of the flow tests under tests/flow/expected/. Inline: the
// source folder is known to the test programs only.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/host/scoped_env.h"

namespace kestrin::fixtures {

// The checked-in text `name`; with KESTRIN_UPDATE_EXPECTED set, `actual` is
// written there first (review the difference before committing it).
inline std::string flowExpectedText(const std::string& name, const std::string& actual) {
    const std::string path = std::string(KESTRIN_SOURCE_DIR) + "/tests/flow/expected/" + name;
    if (std::getenv("KESTRIN_UPDATE_EXPECTED") != nullptr) {
        std::ofstream(path, std::ios::binary) << actual;
    }
    return test::readFileBytes(path);
}

}  // namespace kestrin::fixtures
