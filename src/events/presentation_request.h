// What a suspended event asks the player to see or answer, and the answers.
// The interpreter hands out a request; the event presenter draws it and turns
// the player's input into a response; the interpreter resumes only with a
// response that matches the request's requirement. Plain values: a request
// lives inside the watched execution state, and its map identity announces
// its stores to the mutation watch on assignment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "events/event_cd_speech.h"
#include "events/event_source_location.h"
#include "events/event_texts.h"
#include "events/treasure_display.h"
#include "model/world_identity.h"

namespace kestrin {

// How a request is shown. Kinds the interpreter produces or the presenter
// treats specially; every other value is drawn as text.
enum class VornPresentationKind : std::uint32_t {
    text = 0,
    viewText1 = 1,
    viewText2 = 2,
    viewText3 = 3,
    viewText4 = 4,
    bottomText5 = 5,
    bottomText6 = 6,
    large = 7,  // window 11
    confirmation = 8,
    npc = 9,
    selection = 10,
    treasureFirst = 11,
    treasureNext = 12,
    serviceFirst = 13,  // town services, 13 to 18
    serviceLast = 18,
    audioCue = 19,      // shown as a notice
    continued = 20,     // never presented
    portrait = 21,      // an effect on a member's portrait
    word = 22,
    numeric = 23,
    fall = 24,
    entrance = 25,
    npcWord = 26,       // digits only, asked on an NPC page
    arena = 27,
    nothingHere = 28,
};

// Which response a request waits for.
enum class VornPresentationResponseRequirement : std::uint32_t {
    none = 0,
    acknowledge = 1,
    yesNo = 2,
    member = 3,
    word = 4,
    numeric = 5,
};

struct VornCharacterSelectionMember {
    std::uint64_t position = 0;  // in the active party
    std::uint8_t rosterId = 0;
    std::string name;
    bool canAct = false;

    bool operator==(const VornCharacterSelectionMember&) const = default;
};


// A FallToMap's map, x, y and damage; `landed` once the party has fallen
// and the landing is being shown.
struct VornPresentationFall {
    std::array<std::uint32_t, 4> operands{};
    bool landed = false;
    bool operator==(const VornPresentationFall&) const = default;
};

struct VornPresentationArena {
    std::uint32_t phase = 0;
    std::array<std::uint8_t, 32> values{};
    bool operator==(const VornPresentationArena&) const = default;
};

// An NPC page: its portrait and the offer byte (0 a question on the last
// page, 1 plain, 2 an offer that stays on screen).
struct VornPresentationNpc {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    std::uint8_t portrait = 0;
    std::uint8_t offer = 0;
    std::uint8_t last = 0;
    bool operator==(const VornPresentationNpc&) const = default;
};

struct VornPresentationTriple {
    std::array<std::uint32_t, 3> values{};
    bool operator==(const VornPresentationTriple&) const = default;
};

// The operands of a ConfirmWord instruction: its four parameter bytes and its
// optional extra byte, as six bytes.
using VornConfirmWordOperands = std::array<std::uint8_t, 6>;

struct VornPresentationRequest {
    std::optional<std::vector<std::uint32_t>> numericChoices;
    std::optional<VornPresentationFall> fall;
    std::uint8_t datumB = 0;
    std::optional<VornPresentationArena> arena;
    std::optional<std::uint8_t> entranceService;  // a town service's index
    bool entranceSite = false;                     // the service opens an entrance
    VornPresentationKind kind = VornPresentationKind::text;
    VornPresentationResponseRequirement requirement = VornPresentationResponseRequirement::none;
    VornMapIdentity map;
    std::optional<std::uint8_t> textIndex;
    std::string text;
    std::optional<std::uint8_t> datumD;
    VornEventSourceLocation source;
    std::vector<VornCharacterSelectionMember> selection;
    std::optional<std::uint8_t> datumE;
    std::string refusal;
    std::optional<VornPresentationNpc> npc;
    std::optional<VornEventCdSpeech> speech;
    bool textOff = false;  // the NPC speaks: compact title, no text window
    std::string notice;
    std::string title;
    std::optional<VornTreasureDisplay> treasure;
    std::uint32_t treasureStep = 0;
    std::optional<VornPresentationTriple> datumH;
    std::optional<std::uint8_t> datumI;
    std::optional<bool> lockPicked;
    std::optional<VornConfirmWordOperands> confirmWord;
    std::string datumL;
    std::vector<VornMirrorDestination> mirrorDestinations;
    std::uint8_t datumM = 0;
    bool largeContinuation = false;  // continues the text of window 11

    bool operator==(const VornPresentationRequest&) const = default;
};

struct VornWordInput {
    std::string text;
    bool operator==(const VornWordInput&) const = default;
};

struct VornNumericChoice {
    std::int32_t value = 0;
    bool operator==(const VornNumericChoice&) const = default;
};

struct VornPresentationResponse {
    // 0 acknowledge, 1 acknowledge of a requirement-1 request, 2 yes, 3 no.
    enum class Signal : std::uint32_t {
        acknowledge = 0,
        acknowledged = 1,
        yes = 2,
        no = 3,
    };
    struct SelectedCharacter {
        std::uint64_t index = 0;  // into the request's selection
        bool operator==(const SelectedCharacter&) const = default;
    };
    struct CharacterSelectionCancelled {
        bool operator==(const CharacterSelectionCancelled&) const = default;
    };
    using Value = std::variant<Signal, SelectedCharacter, CharacterSelectionCancelled, VornWordInput,
                               VornNumericChoice>;

    Value value;
    // The answer came from the player's own input; it starts a fresh
    // instruction budget for the resumed event.
    bool playerInput = false;

    bool operator==(const VornPresentationResponse&) const = default;
};

// The values a pending step keeps for its continuation (a conditional keeps
// its comparison, action, value and target line).
struct VornEventResumeData {
    std::uint32_t comparison = 0;
    std::uint8_t action = 0;
    std::uint32_t value = 0;
    std::uint8_t line = 0;

    bool operator==(const VornEventResumeData&) const = default;
};

// A request as a suspended execution state keeps it: with the pending step
// that tells the interpreter how to go on once it is answered.
struct VornEventPendingPresentation {
    VornPresentationRequest request;
    std::uint32_t resumeKind = 0;
    std::optional<VornEventResumeData> resumeData;

    bool operator==(const VornEventPendingPresentation&) const = default;
};

struct VornServicePresentation {
    VornPresentationKind kind = VornPresentationKind::serviceFirst;
    VornPresentationResponseRequirement requirement = VornPresentationResponseRequirement::acknowledge;

    bool operator==(const VornServicePresentation&) const = default;
};

// How a town-service event is presented: services 0 to 5 as kinds 17, 13,
// 18, 16, 15 and 14, any other as 13, all acknowledged; where the service has
// an entrance site at the party's position, the entrance (kind 25, no answer).
VornServicePresentation vornServicePresentation(std::uint32_t service, bool entranceSite);

// Whether `response` answers a request with `requirement`; requirements above
// 5 are answered by nothing.
bool vornResponseMatches(VornPresentationResponseRequirement requirement, const VornPresentationResponse& response);

}  // namespace kestrin
