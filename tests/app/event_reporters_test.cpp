// The formatter of event execution errors and the two console reporters of
// event results that gameplay sessions install.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/event_reporters.h"

namespace kestrin {
namespace {

// Kind and side come in as plain numbers and are cast, so a case can pass values that have no
// name, such as side 2 or kind 0xFFFFFFFF. The position is fixed, which is why each expected text
// built from it reads x=4 y=5 line=6.
VornEventExecutionError reporterError(std::uint32_t kind, std::uint8_t side, std::uint16_t map) {
    VornEventExecutionError error;
    error.kind = static_cast<VornEventExecutionErrorKind>(kind);
    error.message = "went wrong";
    error.address = VornEventExecutionAddress{VornMapIdentity(static_cast<VornSide>(side), map), 4, 5, 6};
    return error;
}

// Passing std::nullopt as the resource leaves the "resource=" part out of the printed source; the
// offset and opcode are still printed.
VornEventSourceLocation reporterSource(std::optional<std::string> resource, std::uint64_t offset,
                                       std::uint8_t opcode) {
    VornEventSourceLocation source;
    source.resource = std::move(resource);
    source.offset = offset;
    source.opcode = opcode;
    return source;
}

struct FormatCase {
    VornEventExecutionError error;
    std::string text;
};

// The bracketed groups come in a fixed order: logical address, rewards, source, target. A group
// with nothing to tell is left out, so the first case prints its address alone.
TEST(EventErrorFormat, namesKindLocationRewardsSourceAndTarget) {
    std::vector<FormatCase> cases;

    cases.push_back({reporterError(0, 0, 1), "InvalidInitialCamera: went wrong [logical map=1 (Hollin) x=4 y=5 line=6]"});

    // Side 1 prints as Umbrane while the target lies on Hollin, which shows that each address is
    // printed with its own side.
    VornEventExecutionError mapLoad = reporterError(18, 1, 53);
    mapLoad.source = reporterSource("maze0053.evt", 120, 0x1F);
    mapLoad.target = VornEventExecutionAddress{VornMapIdentity(VornSide::Hollin, 7), 8, 9, 1};
    cases.push_back({mapLoad,
                     "MapLoadFailed: went wrong [logical map=53 (Umbrane) x=4 y=5 line=6]"
                     " [source resource=maze0053.evt offset=120 opcode=0x1F TeleportAndContinue]"
                     " [target map=7 (Hollin) x=8 y=9 line=1]"});

    // Side 2 has no name and prints as "invalid side", as does side 5 of the target below; the map
    // number is still given.
    VornEventExecutionError presentation = reporterError(28, 2, 9);
    presentation.rewards.discarded = 2;
    // Printed as its number, so ExecutionError appears as reason=1.
    presentation.rewards.discardKind = VornRewardDiscard::ExecutionError;
    presentation.rewards.delivered = 3;
    presentation.rewards.lost = 1;
    // The opcode is printed in hexadecimal without a leading zero: 0x0A becomes 0xA.
    presentation.source = reporterSource(std::nullopt, 0, 0x0A);
    // Coordinates are printed as they stand, with no range check: -1 and 40 come out unchanged.
    presentation.target = VornEventExecutionAddress{VornMapIdentity(static_cast<VornSide>(5), 2), -1, 40, 0};
    cases.push_back({presentation,
                     "PresentationFailed: went wrong [logical map=9 (invalid side) x=4 y=5 line=6]"
                     " [rewards discarded=2 reason=1 delivered=3 lost=1]"
                     " [source offset=0 opcode=0xA If3]"
                     " [target map=2 (invalid side) x=-1 y=40 line=0]"});

    // Entries alone make the summary present; an unknown opcode keeps its name.
    VornEventExecutionError unknown = reporterError(29, 0, 1234);
    // The entry count is not printed itself; delivered=4 comes from the next field. It only brings
    // the summary out although discarded is 0.
    unknown.rewards.entryCount = 4;
    unknown.rewards.delivered = 4;
    // An offset of 65536 is one more than 16 bits can hold, so a narrowed offset would print as 0
    // here.
    unknown.source = reporterSource("mazex1234.evt", 65536, 0xC8);
    cases.push_back({unknown,
                     "UnknownEventError: went wrong [logical map=1234 (Hollin) x=4 y=5 line=6]"
                     " [rewards discarded=0 reason=0 delivered=4 lost=0]"
                     " [source resource=mazex1234.evt offset=65536 opcode=0xC8 Unknown(0xC8)]"});

    // Delivered and lost counts without entries or discards are no summary.
    VornEventExecutionError quiet = reporterError(0xFFFFFFFF, 1, 2);
    quiet.rewards.delivered = 1;
    quiet.rewards.lost = 1;
    // A discard kind without a discard count does not bring the summary out either.
    quiet.rewards.discardKind = VornRewardDiscard::Failed;
    cases.push_back({quiet, "UnknownEventError: went wrong [logical map=2 (Umbrane) x=4 y=5 line=6]"});

    for (const FormatCase& c : cases) {
        EXPECT_EQ(formatEventError(c.error), c.text);
    }
}

// Each alternative of the result has its own line, and an error reuses the text of
// formatEventError behind "Interaction: ".
TEST(EventResultReporters, manualResultsPrintOneLineEach) {
    VornManualEventCompleted completed;
    completed.instructions = 17;
    VornEventExecutionSuspended withText;
    withText.request.textIndex = 42;
    // Its text index is left unset, which prints as "no index" and not as a number.
    VornEventExecutionSuspended withoutText;

    struct ManualCase {
        VornManualEventResult result;
        std::string line;
    };
    const std::vector<ManualCase> cases = {
        {VornManualEventNoEvent{}, "Interaction: no event at this position and direction.\n"},
        {completed, "Interaction: event completed (17 instructions).\n"},
        {VornManualSpecialInteractionUnsupported{13}, "Special interaction not supported yet (wall 13).\n"},
        {withText, "Interaction: semantic presentation pending (text 42).\n"},
        {withoutText, "Interaction: semantic presentation pending (text no index).\n"},
        {reporterError(4, 0, 3),
         "Interaction: UnsupportedOpcode: went wrong [logical map=3 (Hollin) x=4 y=5 line=6]\n"},
    };
    for (const ManualCase& c : cases) {
        // A fresh stream for each case, so the comparison also catches a second line or a missing
        // newline.
        std::ostringstream out;
        printManualEventResult(c.result, out);
        EXPECT_EQ(out.str(), c.line);
    }
}

// A run without a trigger, a completed one and a suspended one all pass; only the error
// alternative becomes an exception, a runtime_error with the formatted text behind "Automatic
// event: ".
TEST(EventResultReporters, automaticGuardRaisesOnlyForErrors) {
    VornAutomaticEventCompleted completed;
    completed.instructions = 3;
    EXPECT_NO_THROW(requireAutomaticEventSuccess(VornAutomaticEventNoTrigger{}));
    EXPECT_NO_THROW(requireAutomaticEventSuccess(completed));
    EXPECT_NO_THROW(requireAutomaticEventSuccess(VornEventExecutionSuspended{}));

    const VornEventExecutionError error = reporterError(18, 0, 5);
    try {
        requireAutomaticEventSuccess(error);
        // Without this line a call that threw nothing would skip the handler, and with it the only
        // check of the message, and the test would pass.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Automatic event: MapLoadFailed: went wrong [logical map=5 (Hollin) x=4 y=5 line=6]");
    }
}

}  // namespace
}  // namespace kestrin
