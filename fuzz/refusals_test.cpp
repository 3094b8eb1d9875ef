// The harness's own test: a target lets a refusal pass only with a message
// its reader documents; any other, even of the documented type, aborts the
// run as a finding, and so does an exception no target catches.
#include <gtest/gtest.h>

#include <stdexcept>

#include "fuzz_target.h"
#include "targets/source_refusals.h"

namespace kestrin::fuzz {
namespace {

void expectCueSheetRefusal(const std::exception& refusal) {
    expectMessage(refusal, {kCueSheetRefusals, kIsoVolumeRefusals, kReadOnlySourceRefusals, kCcArchiveRefusals});
}

void throwBareNumberRefusal(Input) { throw std::out_of_range("stoul"); }

TEST(FuzzRefusals, aRefusalPassesOnlyWithAMessageFromItsReadersLists) {
    expectCueSheetRefusal(std::runtime_error("Unsupported or malformed cue metadata: TRACK 4294967296 MODE1/2352"));
    // What the standard library says from inside a reader, of the documented
    // type but no reader's refusal: a bare number conversion, a bounds-checked
    // container.
    for (const char* foreign :
         {"stoul", "stoull", "map::at", "vector::_M_range_check: __n (which is 4) >= this->size() (which is 4)"}) {
        SCOPED_TRACE(foreign);
        EXPECT_DEATH(expectCueSheetRefusal(std::runtime_error(foreign)), "refusal with a foreign message");
    }
}

TEST(FuzzRefusals, anExceptionTheTargetDoesNotCatchIsAFinding) {
    // Targets catch only their readers' refusal types, so the std::out_of_range
    // of a bare number conversion in a reader escapes to the harness.
    const Target target{"cue_sheet", throwBareNumberRefusal, nullptr, 0};
    EXPECT_DEATH(runGuarded(target, {}), "cue_sheet: undocumented exception .*: stoul");
}

}  // namespace
}  // namespace kestrin::fuzz
