// The harness's own test: a target lets a refusal pass only with a message
// its reader documents; any other, even of the documented type, aborts the
// run as a finding.
#include <gtest/gtest.h>

#include <stdexcept>

#include "targets/cue_number_refusals.h"

namespace kestrin::fuzz {
namespace {

TEST(FuzzRefusals, aCueNumberRefusalPassesOnlyWithItsDocumentedMessage) {
    expectCueNumberRefusal(std::out_of_range("stoul"));
    expectCueNumberRefusal(std::out_of_range("stoull"));
    // What a bounds-checked container of a reader would throw instead.
    for (const char* foreign : {"map::at", "vector::_M_range_check: __n (which is 4) >= this->size() (which is 4)"}) {
        SCOPED_TRACE(foreign);
        EXPECT_DEATH(expectCueNumberRefusal(std::out_of_range(foreign)), "refusal with a foreign message");
    }
}

}  // namespace
}  // namespace kestrin::fuzz
