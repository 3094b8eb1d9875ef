// Table rows for tests that hand a cue sheet to a reader and expect its exact
// refusal text, and the loop that checks every row, naming the row in any
// failure. Shared by the data-track and CD audio track readers' tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kestrin::test {

struct CueRefusal {
    const char* what;
    std::vector<std::string> lines;
    std::string message;
};

// `messageFor` writes the lines as a sheet, reads it and returns the thrown
// message.
inline void expectCueRefusals(std::span<const CueRefusal> cases,
                              const std::function<std::string(const std::vector<std::string>&)>& messageFor) {
    for (const CueRefusal& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(messageFor(c.lines), c.message);
    }
}

}  // namespace kestrin::test
