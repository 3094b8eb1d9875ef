// The decisions of the text and input event kinds that do not depend on the
// interpreter's frame: the checks of a typed word, the mirror lookup of a
// word on the party's side and what a matched mirror entry does, and where a
// numeric answer leads. The interpreter's steps apply them to the execution
// state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "events/event_kinds.h"
#include "events/event_step.h"
#include "events/event_texts.h"
#include "events/presentation_request.h"
#include "model/party_state.h"
#include "model/world_identity.h"

namespace kestrin {

inline constexpr std::size_t kVornWordInputLength = 30;

// At most 30 bytes, none below 32.
bool vornWordInputValid(std::string_view word);

// The 1-based position of the first mirror entry named `word` in the stretch
// the side searches: Umbrane entries 1..37; Hollin 39..63 from map 33 on,
// else 1..63; cut at the table's length. 0 when none matches.
std::size_t vornMirrorMatch(std::span<const VornMirrorDestination> mirrors, VornMapIdentity map,
                            std::string_view word);

// What a matched mirror entry m (above 0) does.
struct VornMirrorOutcome {
    enum class Action : std::uint32_t {
        Jump,       // to the success line; a later teleport goes to the entry
        Complete,   // the event ends with `ending`
        StageStaff  // stage the weapon {0, 34, 0, 0}; end, or jump when refused
    };
    Action action = Action::Jump;
    std::optional<std::uint32_t> ending;
};
VornMirrorOutcome vornMirrorOutcome(VornSide side, std::size_t match);

// How a display opcode is shown and continued: its window, the answer it
// waits for, its pending step and whether the line advances before it is
// shown; and the scene work before showing: `refresh` the unforced pending
// scene refresh, `refreshOnce` its once-only form, `hookFlag` the flag the
// scene hook receives.
struct VornDisplayPresentation {
    VornPresentationKind kind = VornPresentationKind::text;
    VornPresentationResponseRequirement requirement = VornPresentationResponseRequirement::none;
    std::uint32_t pendingStep = 0;
    bool advances = true;
    bool refresh = false;
    bool refreshOnce = false;
    bool hookFlag = false;
};
VornDisplayPresentation vornDisplayPresentation(VornEventDisplayKind kind);

// One entry per active party position in order: position, roster id, name
// and whether the character can act.
std::vector<VornCharacterSelectionMember> vornSelectionMembers(const VornPartyState& party);
// Whether a member choice still describes the party: as many entries as
// active members, entry i at position i with active member i's roster id.
bool vornSelectionMatchesParty(const std::vector<VornCharacterSelectionMember>& selection,
                               const VornPartyState& party);

// Where a valid typed word leads a ConfirmWord: the next line (an empty or
// unmatched word), a success line, or a matched mirror entry (first word
// index 0), whose line is the success line should it jump.
struct VornWordAnswer {
    enum class Action : std::uint32_t { FallThrough, Jump, Mirror };
    Action action = Action::FallThrough;
    std::uint8_t line = 0;
    std::size_t mirror = 0;  // 1-based
};
VornWordAnswer vornWordAnswer(const VornEventConfirmWord& kind, std::string_view firstWord,
                              std::string_view secondWord, std::span<const VornMirrorDestination> mirrors,
                              VornMapIdentity cameraMap, std::string_view input);

// Where a numeric answer n to a prompt of `count` target lines leads: none
// when n is outside 1..count + 1; fall through for count + 1; else target n.
struct VornNumericAnswer {
    bool fallThrough = false;
    std::int32_t line = 0;  // negative: the event completes
};
std::optional<VornNumericAnswer> vornNumericAnswer(std::span<const std::int32_t> lines, std::int32_t answer);

// Steps of the text and input kinds.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventDisplay& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventNpc& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventWhoWill& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventConfirmWord& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventChooseNumeric& kind);
// The continuations of the member choice (pending step 3), the NPC question
// (7), the typed word (8) and the numeric choice (9).
VornEventStepOutcome vornEventResumeText(VornEventStep& step, const VornPresentationResponse& answer);

}  // namespace kestrin
