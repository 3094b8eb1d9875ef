// The decoded event kinds: one small value per instruction family, holding a
// record's parameters with the widths, signs and ranges the decoder
// guarantees. The interpreter switches on the variant; what each member does
// when run is the interpreter's business. Signed members take their byte
// sign-extended (0xFF gives -1).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "events/event_cd_speech.h"

namespace kestrin {

// One take-or-give pair; a pair the record did not hold is {0, 0}.
struct VornEventValuePair {
    std::uint8_t action = 0;
    std::uint32_t value = 0;  // 1, 2 or 4 bytes by action code

    bool operator==(const VornEventValuePair&) const = default;
};

using VornEventValuePairs = std::array<VornEventValuePair, 3>;

enum class VornEventDisplayKind : std::uint32_t {
    Display = 0,                // 0x01
    DoorTextSmall = 1,          // 0x02
    DoorTextLarge = 2,          // 0x03
    SignText = 3,               // 0x04
    SeatTextSmall = 4,          // 0x27
    DisplayBottom = 5,          // 0x29
    DisplayBottomTwoLines = 6,  // 0x31
    DisplayMain = 7,            // 0x35
    DisplayLarge = 8,           // 0x32
};

// The condition opcode, which is also the comparison it makes: the probed
// value at least, equal to, or at most the operand.
enum class VornEventComparison : std::uint32_t {
    If1 = 0,  // 0x08
    If2 = 1,  // 0x09
    If3 = 2,  // 0x0A
    AtLeast = If1,
    Equal = If2,
    AtMost = If3,
};

// Kinds without operands.
struct VornEventNone {
    bool operator==(const VornEventNone&) const = default;
};
struct VornEventRemove {
    bool operator==(const VornEventRemove&) const = default;
};
struct VornEventExit {
    bool operator==(const VornEventExit&) const = default;
};
struct VornEventEndHollin {
    bool operator==(const VornEventEndHollin&) const = default;
};
struct VornEventEndUmbrane {
    bool operator==(const VornEventEndUmbrane&) const = default;
};
struct VornEventEndWorld {
    bool operator==(const VornEventEndWorld&) const = default;
};
struct VornEventReturn {
    bool operator==(const VornEventReturn&) const = default;
};
struct VornEventMakeNothingHere {
    bool operator==(const VornEventMakeNothingHere&) const = default;
};
struct VornEventSelectRandomCharacter {
    bool operator==(const VornEventSelectRandomCharacter&) const = default;
};

struct VornEventTownService {
    std::uint8_t service = 0;
    bool operator==(const VornEventTownService&) const = default;
};

// Title text, text, a third byte, confirmation mode, yes line.
struct VornEventNpc {
    std::array<std::uint8_t, 5> parameters{};
    bool operator==(const VornEventNpc&) const = default;
};

// Verb index, text index.
struct VornEventWhoWill {
    std::array<std::uint8_t, 2> parameters{};
    bool operator==(const VornEventWhoWill&) const = default;
};

struct VornEventDisplay {
    VornEventDisplayKind kind = VornEventDisplayKind::Display;
    std::uint8_t text = 0;
    std::optional<std::uint8_t> secondText;  // DisplayBottomTwoLines only
    bool operator==(const VornEventDisplay&) const = default;
};

// Map 0 is the mirror: x and y are then 0.
struct VornEventTeleportAndExit {
    std::uint8_t map = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const VornEventTeleportAndExit&) const = default;
};
struct VornEventTeleportAndContinue {
    std::uint8_t map = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const VornEventTeleportAndContinue&) const = default;
};

struct VornEventCallEvent {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t line = 0;
    bool operator==(const VornEventCallEvent&) const = default;
};

// Keeps its opcode (0x15 or 0x37), whose byte layouts differ.
struct VornEventConfirmWord {
    std::array<std::uint8_t, 4> parameters{};
    std::uint8_t opcode = 0;
    std::uint8_t extra = 0;
    bool operator==(const VornEventConfirmWord&) const = default;
};

struct VornEventConditional {
    VornEventComparison comparison = VornEventComparison::If1;
    std::uint8_t action = 0;
    std::uint32_t value = 0;
    std::uint8_t line = 0;
    bool operator==(const VornEventConditional&) const = default;
};

struct VornEventTakeOrGive {
    VornEventValuePairs pairs{};
    bool operator==(const VornEventTakeOrGive&) const = default;
};
struct VornEventGiveMulti {
    VornEventValuePairs pairs{};
    bool operator==(const VornEventGiveMulti&) const = default;
};

struct VornEventMoveObject {
    std::uint8_t object = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const VornEventMoveObject&) const = default;
};

struct VornEventSetCharacter {
    std::uint8_t value = 0;
    bool operator==(const VornEventSetCharacter&) const = default;
};

// `extra` is empty only when parameters[0] is 60 to 81.
struct VornEventGiveEnchanted {
    std::array<std::uint8_t, 2> parameters{};
    std::vector<std::uint8_t> extra;
    bool operator==(const VornEventGiveEnchanted&) const = default;
};

struct VornEventExchangeObjects {
    std::uint8_t firstObject = 0;
    std::uint8_t secondObject = 0;
    bool operator==(const VornEventExchangeObjects&) const = default;
};

struct VornEventGotoRandom {
    std::vector<std::int32_t> lines;  // 1 to 249 entries
    bool operator==(const VornEventGotoRandom&) const = default;
};

struct VornEventChooseNumeric {
    std::vector<std::int32_t> lines;  // 0 to 8 entries
    bool operator==(const VornEventChooseNumeric&) const = default;
};

struct VornEventFallToMap {
    std::array<std::int32_t, 4> values{};
    bool operator==(const VornEventFallToMap&) const = default;
};

struct VornEventFlipWorld {
    std::uint8_t side = 0;  // 0 or 1
    bool operator==(const VornEventFlipWorld&) const = default;
};

struct VornEventVoiceCue {
    std::uint8_t voice = 0;
    bool operator==(const VornEventVoiceCue&) const = default;
};

struct VornEventSoundCue {
    std::uint8_t sound = 0;
    bool operator==(const VornEventSoundCue&) const = default;
};

struct VornEventSpawn {
    std::uint8_t monster = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t extra = 0;
    bool operator==(const VornEventSpawn&) const = default;
};

struct VornEventAlterEvent {
    std::uint8_t line = 0;
    std::uint8_t opcode = 0;
    bool operator==(const VornEventAlterEvent&) const = default;
};

struct VornEventMoveWallObject {
    std::uint8_t wallItem = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const VornEventMoveWallObject&) const = default;
};

struct VornEventAlterMap {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t direction = 0;  // 0 to 4
    std::uint8_t wall = 0;       // 0 to 15
    bool operator==(const VornEventAlterMap&) const = default;
};

struct VornEventAlterCellFlag {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t flag = 0;
    bool operator==(const VornEventAlterCellFlag&) const = default;
};

struct VornEventSetVar {
    std::uint8_t action = 0;
    std::uint32_t value = 0;
    bool operator==(const VornEventSetVar&) const = default;
};

struct VornEventAlterHeads {
    std::array<std::uint8_t, 2> parameters{};
    bool operator==(const VornEventAlterHeads&) const = default;
};

struct VornEventDamage {
    std::uint16_t amount = 0;
    std::uint8_t damageType = 0;  // 0 to 6
    bool operator==(const VornEventDamage&) const = default;
};

// The opcode (0x1C, 0x1D or 0x26) is read from the source location.
struct VornEventTakeOrGiveTest {
    VornEventValuePairs pairs{};
    bool operator==(const VornEventTakeOrGiveTest&) const = default;
};

// values[0] is the random range.
struct VornEventJumpRandom {
    std::array<std::int32_t, 3> values{};
    bool operator==(const VornEventJumpRandom&) const = default;
};

struct VornEventRandomDamage {
    std::uint8_t damageType = 0;  // 0 to 6
    std::int32_t maximum = 0;
    std::optional<std::uint8_t> extra;
    bool operator==(const VornEventRandomDamage&) const = default;
};

struct VornEventIfMapFlag {
    std::uint8_t monster = 0;
    std::int32_t line = 0;
    bool operator==(const VornEventIfMapFlag&) const = default;
};

struct VornEventItemType {
    std::int32_t value = 0;
    bool operator==(const VornEventItemType&) const = default;
};

using VornEventKind =
    std::variant<VornEventNone, VornEventRemove, VornEventExit, VornEventEndHollin, VornEventEndUmbrane,
                 VornEventEndWorld, VornEventTownService, VornEventReturn, VornEventNpc, VornEventWhoWill,
                 VornEventDisplay, VornEventTeleportAndExit, VornEventTeleportAndContinue, VornEventCallEvent,
                 VornEventConfirmWord, VornEventConditional, VornEventTakeOrGive, VornEventGiveMulti,
                 VornEventMoveObject, VornEventSetCharacter, VornEventGiveEnchanted, VornEventExchangeObjects,
                 VornEventGotoRandom, VornEventChooseNumeric, VornEventFallToMap, VornEventFlipWorld,
                 VornEventVoiceCue, VornEventSoundCue, VornEventCdSpeech, VornEventSpawn, VornEventAlterEvent,
                 VornEventMoveWallObject, VornEventMakeNothingHere, VornEventAlterMap, VornEventAlterCellFlag,
                 VornEventSetVar, VornEventAlterHeads, VornEventDamage, VornEventTakeOrGiveTest,
                 VornEventJumpRandom, VornEventRandomDamage, VornEventIfMapFlag,
                 VornEventSelectRandomCharacter, VornEventItemType>;

}  // namespace kestrin
