// Word checks, the mirror lookup and numeric answers of the input kinds.
#include "events/event_text_steps.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <variant>

#include "events/event_publication.h"
#include "model/party_state.h"
#include "model/world.h"

namespace kestrin {

namespace {

using TextKind = VornEventExecutionErrorKind;

// A first parameter with this value marks the mirror prompt. vornWordAnswer tests for the same
// value as a plain 0, so the two have to change together.
constexpr std::uint32_t kFirstWordIndex = 0;
constexpr unsigned kMirrorEffect = 51;

// What the common text presentation shows.
struct TextShow {
    std::uint8_t textIndex = 0;
    std::optional<VornEventDisplayKind> display;  // empty: NPC or WhoWill
    std::optional<std::uint8_t> extra;
    // At most one of display, npc and whoWill is set; textPresentation tries them in that order.
    // Both pointers borrow the caller's operand and are used only during the call.
    const VornEventNpc* npc = nullptr;
    const VornEventWhoWill* whoWill = nullptr;
};

// Fills the fields that the text, word and numeric requests share; callers add the rest. The map
// is a parameter because the numeric prompt passes the camera's map and the others the map the
// script runs on.
VornPresentationRequest textStepsRequest(const VornEventStep& step, VornPresentationKind kind,
                                         VornPresentationResponseRequirement requirement, VornMapIdentity map) {
    VornPresentationRequest request;
    request.kind = kind;
    request.requirement = requirement;
    request.map = map;
    if (step.source != nullptr) request.source = *step.source;
    request.datumM = step.state.markedStart ? 1 : 0;
    return request;
}

// Serves Display, NPC and WhoWill. It first makes sure the text exists, then settles how it is
// shown and how the answer resumes, runs the scene hook, builds the request, moves the line on if
// the kind calls for it, and suspends. Keep the advance ahead of the suspension, since the state
// is resumed as it stands then.
VornEventStepOutcome textPresentation(VornEventStep& step, const TextShow& show) {
    VornEventExecutionState& state = step.state;
    if (!step.texts) return step.failure(TextKind::MissingTextResource, "event text provider is absent");
    VornEventTextFile texts;
    try {
        // Checked on both sides of the provider call, so a change during loading is noticed too. A
        // throw from either check is reported as MissingTextResource, like a failed load.
        if (step.publication != nullptr) step.publication->check();
        texts = step.texts(state.address.map);
        if (step.publication != nullptr) step.publication->check();
    } catch (const std::exception& e) {
        return vornEventFailureCause(
            step.failure(TextKind::MissingTextResource, std::string("failed to load event text resource: ") + e.what()),
            e);
    }
    if (texts.identity != state.address.map) {
        return step.failure(TextKind::TextMapMismatch, "event text identity differs from requested map");
    }
    if (!texts.present) return step.failure(TextKind::MissingTextResource, "event text resource is missing");
    // An empty display never equals DisplayLarge, so NPC and WhoWill texts always come from the
    // ordinary table.
    const bool large = show.display == VornEventDisplayKind::DisplayLarge;
    if (large && !texts.largePresent) {
        return step.failure(TextKind::MissingTextResource, "DisplayLarge text resource is missing");
    }
    const std::string* text = large ? texts.largeStringAt(show.textIndex) : texts.stringAt(show.textIndex);
    if (text == nullptr) {
        return step.failure(TextKind::InvalidTextIndex, "event text index is outside the map text table");
    }
    // Comes before the refreshes and the scene hook, so a refusal leaves the scene undrawn. The
    // window hook is asked only for large text that does not continue an earlier large text.
    if (large && !state.resumedFromLargeText && step.interpreter.windowHook && step.interpreter.windowHook()) {
        return step.failure(TextKind::UnsupportedExecutionContext,
                            "DisplayLarge after another window's text is not supported yet");
    }

    // The starting values fit NPC and WhoWill; each branch changes what differs. pendingStep is
    // the number vornEventResumeText later switches on, and advances tells whether the line moves
    // before the answer or because of it.
    VornPresentationKind kind = VornPresentationKind::npc;
    VornPresentationResponseRequirement requirement = VornPresentationResponseRequirement::member;
    std::uint32_t pendingStep = 0;
    bool advances = true;
    bool hookFlag = false;
    if (show.display) {
        const VornDisplayPresentation display = vornDisplayPresentation(*show.display);
        kind = display.kind;
        requirement = display.requirement;
        pendingStep = display.pendingStep;
        advances = display.advances;
        hookFlag = display.hookFlag;
        if (display.refresh) step.refreshScene(false);
        if (display.refreshOnce) step.refreshSceneOnce();
    } else if (show.npc != nullptr) {
        // Mode 0 asks yes or no, 1 waits for an acknowledgement, 2 only shows.
        static constexpr std::array<VornPresentationResponseRequirement, 3> kNpcRequirements{
            VornPresentationResponseRequirement::yesNo, VornPresentationResponseRequirement::acknowledge,
            VornPresentationResponseRequirement::none};
        const std::uint8_t mode = show.npc->parameters[3];
        // Indexing is in range only because the NPC step has already refused modes above 2.
        requirement = kNpcRequirements[mode];
        // The yes or no decides between a jump and the next line, so the line stays put until
        // pending step 7 has the answer.
        if (mode == 0) {
            pendingStep = 7;
            advances = false;
        }
    } else {
        // The member requirement set above stays in force. The line still advances before the
        // question, which is why resumeMemberChoice does not move it.
        kind = VornPresentationKind::selection;
        pendingStep = 3;
    }
    if (step.interpreter.sceneHook) step.interpreter.sceneHook(step.world, state.camera, hookFlag);

    VornPresentationRequest request = textStepsRequest(step, kind, requirement, state.address.map);
    request.textIndex = show.textIndex;
    request.text = *text;
    request.datumD = show.extra;
    request.largeContinuation = large;
    if (show.npc != nullptr) {
        const auto& bytes = show.npc->parameters;
        // An NPC uses two entries of the ordinary table: parameter 0 is the title and parameter 1
        // the text already looked up.
        const std::string* title = texts.stringAt(bytes[0]);
        if (title == nullptr) {
            return step.failure(TextKind::InvalidTextIndex, "NPC title index is outside the map text table");
        }
        request.title = *title;
        request.npc = VornPresentationNpc{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]};
        request.speech = state.speech;
    }
    if (show.whoWill != nullptr) {
        request.datumE = show.whoWill->parameters[0];
        // A snapshot of the party at the time of the question; resumeMemberChoice compares it with
        // the live party before it trusts the chosen index.
        request.selection = vornSelectionMembers(step.party);
    }
    if (advances) {
        // On overflow the error is returned in place of the suspension, so no prompt is shown
        // whose next line does not exist.
        if (auto error = step.advanceLine("display sequential event line overflow")) return std::move(*error);
    }
    return step.suspend(std::move(request), pendingStep);
}

// Pending step 3: the chosen member, or the question asked again when the
// member cannot act.
VornEventStepOutcome resumeMemberChoice(VornEventStep& step, const VornPresentationResponse& answer) {
    VornEventExecutionState& state = step.state;
    // Cancelling ends the whole event; the lines after the question do not run.
    if (std::holds_alternative<VornPresentationResponse::CharacterSelectionCancelled>(answer.value)) {
        state.pending.reset();
        return step.complete();
    }
    const auto& chosen = std::get<VornPresentationResponse::SelectedCharacter>(answer.value);
    // A copy, because the refusal below edits the request and hands it back to suspend. The
    // failure path leaves the stored question unchanged.
    VornEventPendingPresentation pending = *state.pending;
    std::vector<VornCharacterSelectionMember>& members = pending.request.selection;
    // The index refers to the list as it was shown. If members were swapped or removed since, the
    // same index could mean someone else, so the answer is rejected.
    if (!vornSelectionMatchesParty(members, step.party) || chosen.index >= members.size()) {
        return step.failure(TextKind::InvalidPresentationResponse, "WhoWill party identity or selected index changed");
    }
    const VornCharacter& character = step.party.party.member(step.party.roster, chosen.index);
    if (!character.canAct()) {
        // The same question goes out again with a refusal text, a fresh member list and the same
        // resume kind, so the next answer comes back here. This can repeat until someone able to
        // act is chosen or the player cancels.
        pending.request.refusal = character.name.get() + " is in no condition to act.";
        members = vornSelectionMembers(step.party);
        return step.suspend(std::move(pending.request), pending.resumeKind, pending.resumeData);
    }
    state.pending.reset();
    state.selectedMember = chosen.index;
    state.allMembers = false;
    // The recipient counts from 1, so index 2 is stored as 3. A party of one leaves it untouched,
    // as the WhoWill step does when it picks the only member itself.
    if (step.party.party.members.size() > 1) {
        state.staging.recipient = static_cast<std::uint8_t>(chosen.index + 1);
    }
    return std::nullopt;
}

// Pending step 8: the typed word against the expected words or the mirror.
VornEventStepOutcome resumeWord(VornEventStep& step, const VornPresentationResponse& answer) {
    VornEventExecutionState& state = step.state;
    const std::string& input = std::get<VornWordInput>(answer.value).text;
    // Tested before any state changes, so an invalid word leaves the question pending.
    if (!vornWordInputValid(input)) return step.failure(TextKind::InvalidPresentationResponse, "Invalid word input");
    // Clears the choice of an earlier mirror, which would otherwise outlive a word that matches
    // none.
    state.mirrorChoice.reset();
    // Must be a copy: the pending question is reset below, while the mirror list is still read
    // after that.
    const VornPresentationRequest request = state.pending->request;
    const VornConfirmWordOperands operands = request.confirmWord.value_or(VornConfirmWordOperands{});
    // Unpacks the operands in the order the ConfirmWord step packed them: four parameters, the
    // opcode, then the extra line.
    const VornEventConfirmWord kind{{operands[0], operands[1], operands[2], operands[3]}, operands[4], operands[5]};
    const VornWordAnswer outcome =
        vornWordAnswer(kind, request.text, request.datumL, request.mirrorDestinations, state.camera.map, input);
    state.lineAdvanced = true;
    state.pending.reset();
    const auto jump = [&step](std::uint32_t line) -> VornEventStepOutcome {
        step.jumpToLine(line);
        return std::nullopt;
    };
    switch (outcome.action) {
        case VornWordAnswer::Action::Jump:
            return jump(outcome.line);
        case VornWordAnswer::Action::Mirror: {
            // Mirror numbers count from 1, so match 5 is entry 4. A Mirror answer is given only
            // for a nonzero match, which keeps the subtraction from wrapping.
            state.mirrorChoice = request.mirrorDestinations[outcome.mirror - 1];
            step.interpreter.emitFmEffect(step.publication, kMirrorEffect);
            const VornMirrorOutcome mirror = vornMirrorOutcome(state.camera.map.side, outcome.mirror);
            if (mirror.action == VornMirrorOutcome::Action::Complete) {
                state.ending = mirror.ending;
                return step.complete();
            }
            if (mirror.action == VornMirrorOutcome::Action::StageStaff) {
                VornItem staff;
                staff.id = 34;
                // Once the staff is staged the event ends. If the insert fails, control drops to
                // the jump below and the event goes on at the success line.
                if (state.staging.insert(VornRewardCategory::Weapons, staff)) return step.complete();
            }
            return jump(outcome.line);
        }
        case VornWordAnswer::Action::FallThrough:
            break;
    }
    // Reached when the word led nowhere; the script goes on with the line after the question.
    if (auto error = step.advanceLine("ConfirmWord fallthrough line overflow")) return std::move(*error);
    return std::nullopt;
}

}  // namespace

bool vornWordInputValid(std::string_view word) {
    // The cast matters where char is signed: byte 0xE9 would be negative and count as a control
    // character, but as unsigned it is 233 and passes. An empty word is valid here; vornWordAnswer
    // deals with it.
    return word.size() <= kVornWordInputLength &&
           std::none_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// Returns the mirror's number counted from 1, or 0 for no match. vornMirrorOutcome and resumeWord
// rely on this numbering, so the order of the table carries meaning.
std::size_t vornMirrorMatch(std::span<const VornMirrorDestination> mirrors, VornMapIdentity map,
                            std::string_view word) {
    std::size_t first = 1;
    std::size_t last = 63;
    if (map.side == VornSide::Umbrane) {
        // The searched range depends on where the party stands: 1..37 on the Umbrane side, 39..63
        // on the other side's maps above 32, and 1..63 on its remaining maps.
        last = 37;
    } else if (map.number > 32) {
        first = 39;
    }
    // Keeps the search inside a short table. With 20 mirrors and a start of 39 the loop does not
    // run and the answer is 0.
    last = std::min(last, mirrors.size());
    // If two names in the range match, the lower number wins.
    for (std::size_t m = first; m <= last; ++m) {
        if (VornEventStep::sameWord(mirrors[m - 1].name, word)) {
            return m;
        }
    }
    return 0;
}

// Picks out the mirrors that do more than lead to the success line. The numbers are those of
// vornMirrorMatch and are read per side: ending 4 belongs to mirror 33 on the Umbrane side and to
// 60 on the other.
VornMirrorOutcome vornMirrorOutcome(VornSide side, std::size_t match) {
    using Action = VornMirrorOutcome::Action;
    if (side == VornSide::Umbrane) {
        switch (match) {
            case 33:
                return {Action::Complete, 4};
            case 34:
                return {Action::Complete, 5};
            case 35:
                return {Action::Complete, 3};
            case 36:
                // Completes the event with no ending number, so resumeWord stores an empty ending.
                return {Action::Complete, std::nullopt};
            default:
                return {};
        }
    }
    switch (match) {
        case 60:
            return {Action::Complete, 4};
        case 61:
            return {Action::Complete, 5};
        case 40:
            return {Action::Complete, 3};
        case 62:
            return {Action::Complete, std::nullopt};
        case 59:
            // The only match that stages an item; resumeWord builds it and decides what follows.
            return {Action::StageStaff, std::nullopt};
        default:
            return {};
    }
}

VornDisplayPresentation vornDisplayPresentation(VornEventDisplayKind kind) {
    using K = VornPresentationKind;
    using R = VornPresentationResponseRequirement;
    switch (kind) {
        case VornEventDisplayKind::Display:
            return {K::text, R::none, 0, true, false, false, false};
        case VornEventDisplayKind::DoorTextSmall:
            return {K::viewText1, R::none, 0, true, true, false, true};
        case VornEventDisplayKind::DoorTextLarge:
            return {K::viewText2, R::none, 0, true, true, false, true};
        case VornEventDisplayKind::SignText:
            return {K::viewText3, R::none, 0, true, true, false, true};
        case VornEventDisplayKind::SeatTextSmall:
            return {K::viewText4, R::none, 0, true, true, false, true};
        case VornEventDisplayKind::DisplayBottom:
            return {K::bottomText5, R::none, 0, true, false, true, false};
        case VornEventDisplayKind::DisplayBottomTwoLines:
            // Its answer ends the event.
            return {K::bottomText6, R::acknowledge, 1, false, false, false, false};
        case VornEventDisplayKind::DisplayMain:
        // Both kinds share one presentation. textPresentation makes the difference by reading the
        // large table for DisplayLarge and marking the request as a large continuation.
        case VornEventDisplayKind::DisplayLarge:
            return {K::large, R::none, 0, true, false, true, false};
    }
    return {};
}

// Lists each member in party order, including those who cannot act, so that an index into the list
// is also a position in the party.
std::vector<VornCharacterSelectionMember> vornSelectionMembers(const VornPartyState& party) {
    std::vector<VornCharacterSelectionMember> members;
    const auto& ids = party.party.members;
    for (std::size_t position = 0; position < ids.size(); ++position) {
        const std::uint8_t id = ids[position];
        const VornCharacter& character = party.roster.at(id);
        members.push_back({position, id, character.name.get(), character.canAct()});
    }
    return members;
}

// Compares only who stands where: roster ids 4, 7 against a party of 7, 4 do not match. Names and
// the ability to act are left out, so a member who falls ill meanwhile does not spoil the answer;
// resumeMemberChoice tests that again.
bool vornSelectionMatchesParty(const std::vector<VornCharacterSelectionMember>& selection,
                               const VornPartyState& party) {
    const auto& ids = party.party.members;
    if (selection.size() != ids.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (selection[i].position != i || selection[i].rosterId != static_cast<std::uint8_t>(ids[i])) {
            return false;
        }
    }
    return true;
}

VornWordAnswer vornWordAnswer(const VornEventConfirmWord& kind, std::string_view firstWord,
                              std::string_view secondWord, std::span<const VornMirrorDestination> mirrors,
                              VornMapIdentity cameraMap, std::string_view input) {
    using Action = VornWordAnswer::Action;
    const std::uint8_t successLine = kind.parameters[1];
    // Answered before any comparison, so an empty input cannot equal an expected word that is
    // itself empty.
    if (input.empty()) {
        return {};
    }
    // For the mirror prompt only mirror names count; the two expected words are not compared. The
    // success line travels with the match, since most mirrors simply jump there.
    if (kind.parameters[0] == 0) {
        const std::size_t match = vornMirrorMatch(mirrors, cameraMap, input);
        return match == 0 ? VornWordAnswer{} : VornWordAnswer{Action::Mirror, successLine, match};
    }
    if (VornEventStep::sameWord(input, firstWord)) {
        return {Action::Jump, successLine, 0};
    }
    if (VornEventStep::sameWord(input, secondWord)) {
        return {Action::Jump, kind.opcode == 0x37 ? kind.extra : successLine, 0};
    }
    return {};
}

// Answers count from 1, with one more than there are lines meaning fall through. For lines {10,
// 20}, 1 gives 10, 2 gives 20, 3 falls through, and 0 or 4 gives an empty result. With no lines, 1
// is the only accepted answer.
std::optional<VornNumericAnswer> vornNumericAnswer(std::span<const std::int32_t> lines, std::int32_t answer) {
    // Held in 64 bits so that count + 1 and its comparison with the answer cannot overflow.
    const auto count = static_cast<std::int64_t>(lines.size());
    if (answer < 1 || answer > count + 1) {
        return std::nullopt;
    }
    if (answer == count + 1) {
        return VornNumericAnswer{true, 0};
    }
    return VornNumericAnswer{false, lines[static_cast<std::size_t>(answer - 1)]};
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventDisplay& kind) {
    return textPresentation(step, TextShow{kind.text, kind.kind, kind.secondText, nullptr, nullptr});
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventNpc& kind) {
    const std::uint8_t mode = kind.parameters[3];
    // textPresentation uses the mode as an index into a table of three, so anything above 2 has to
    // stop here.
    if (mode > 2) {
        return step.failure(TextKind::UnsupportedOperand,
                            "NPC confirmation mode " + std::to_string(mode) + " is unsupported");
    }
    // The script's map and the camera's map may differ, but for an NPC they must lie on the same
    // side.
    if (step.state.address.map.side != step.state.camera.map.side) {
        return step.failure(TextKind::UnsupportedExecutionContext, "NPC side mismatch");
    }
    return textPresentation(step, TextShow{kind.parameters[1], std::nullopt, std::nullopt, &kind, nullptr});
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventWhoWill& kind) {
    VornEventExecutionState& state = step.state;
    const std::size_t members = step.party.party.members.size();
    if (members == 0) return step.failure(TextKind::EmptyParty, "WhoWill requires an active party member");
    // Tested ahead of both paths: the one-member path advances through advanceUnchecked and has no
    // error to return.
    if (state.address.line == 255) return step.failure(TextKind::LineOverflow, "WhoWill sequential line overflow");
    // With one member there is nothing to ask: the member is selected and the script runs on
    // without suspending. The verb index is not looked at in this case.
    if (members == 1) {
        state.selectedMember = 0;
        state.allMembers = false;
        step.advanceUnchecked();
        return std::nullopt;
    }
    if (kind.parameters[0] > 31) return step.failure(TextKind::UnsupportedOperand, "WhoWill verb index exceeds 31");
    return textPresentation(step, TextShow{kind.parameters[1], std::nullopt, std::nullopt, nullptr, &kind});
}

// Puts all that the answer needs into the request, because resumeWord works from the stored
// request and does not load the texts again. The line stays where it is until the word decides
// between a jump and the next line.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventConfirmWord& kind) {
    VornEventExecutionState& state = step.state;
    if (!step.texts) return step.failure(TextKind::MissingTextResource, "Word input text provider is absent");
    const VornEventTextFile texts = step.texts(state.address.map);
    if (texts.identity != state.address.map) {
        return step.failure(TextKind::TextMapMismatch, "Word input text identity changed");
    }
    if (!texts.present) return step.failure(TextKind::MissingTextResource, "Word input text is missing");
    VornPresentationRequest request = textStepsRequest(step, VornPresentationKind::word,
                                                       VornPresentationResponseRequirement::word, state.address.map);
    const auto& bytes = kind.parameters;
    request.confirmWord = VornConfirmWordOperands{bytes[0], bytes[1], bytes[2], bytes[3], kind.opcode, kind.extra};
    request.text = VornEventStep::eventText(texts, bytes[0]);
    // For the second word and the title, index 0 means there is none. For the first parameter 0 is
    // a value of its own, the mirror prompt.
    if (bytes[2] != 0) request.datumL = VornEventStep::eventText(texts, bytes[2]);
    if (bytes[3] != 0) request.title = VornEventStep::eventText(texts, bytes[3]);
    request.mirrorDestinations = texts.mirrors;
    // Without a table no word could ever match at a mirror, so this is reported as an error and
    // the question is not asked.
    if (bytes[0] == kFirstWordIndex && texts.mirrors.empty()) {
        return step.failure(TextKind::MissingTextResource, "Mirror destination table is missing");
    }
    if (step.interpreter.sceneHook) step.interpreter.sceneHook(step.world, state.camera, false);
    // Pending step 8 brings the answer to resumeWord.
    return step.suspend(std::move(request), 8);
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventChooseNumeric& kind) {
    VornPresentationRequest request = textStepsRequest(step, VornPresentationKind::numeric,
                                                       VornPresentationResponseRequirement::numeric,
                                                       step.state.camera.map);
    // Lines are stored unsigned, and a negative one survives: -1 is kept as 4294967295 and becomes
    // -1 again when the answer is handled.
    request.numericChoices = std::vector<std::uint32_t>(kind.lines.begin(), kind.lines.end());
    return step.suspend(std::move(request), 9);
}

// Sends the answer to the step that matches the stored resume kind. A question must be pending,
// since it is read without a test. Kind 9, the numeric prompt, has no case of its own and lands in
// default.
VornEventStepOutcome vornEventResumeText(VornEventStep& step, const VornPresentationResponse& answer) {
    VornEventExecutionState& state = step.state;
    switch (state.pending->resumeKind) {
        case 3:
            return resumeMemberChoice(step, answer);
        case 8:
            return resumeWord(step, answer);
        case 7: {
            // Read before the reset, which destroys the request that holds it.
            const std::uint8_t yesLine = state.pending->request.npc.value_or(VornPresentationNpc{}).last;
            state.pending.reset();
            const auto* signal = std::get_if<VornPresentationResponse::Signal>(&answer.value);
            // Any answer other than a yes signal counts as no and moves on to the next line.
            if (signal != nullptr && *signal == VornPresentationResponse::Signal::yes) {
                step.jumpToLine(yesLine);
                return std::nullopt;
            }
            if (auto error = step.advanceLine("NPC fallthrough line overflow")) return std::move(*error);
            return std::nullopt;
        }
        default: {
            const std::vector<std::uint32_t> stored = state.pending->request.numericChoices.value_or(
                std::vector<std::uint32_t>{});
            const std::vector<std::int32_t> lines(stored.begin(), stored.end());
            const auto chosen = vornNumericAnswer(lines, std::get<VornNumericChoice>(answer.value).value);
            // An answer outside the prompt fails before the reset, so the question is still
            // pending afterwards.
            if (!chosen) return step.failure(TextKind::InvalidPresentationResponse, "Numeric choice is outside the prompt");
            state.pending.reset();
            if (chosen->fallThrough) {
                if (auto error = step.advanceLine("ChooseNumeric fallthrough line overflow")) return std::move(*error);
                return std::nullopt;
            }
            // A negative line is no jump target; choosing it ends the event.
            if (chosen->line < 0) return step.complete();
            step.jumpToLine(static_cast<std::uint32_t>(chosen->line));
            return std::nullopt;
        }
    }
}

}  // namespace kestrin
