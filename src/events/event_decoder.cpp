// Event decoder: one opcode table as a switch, the count check before the
// value checks, and the override surplus retry at the top.
#include "events/event_decoder.h"

#include <span>

#include "view/entrance_sites.h"

namespace kestrin {
namespace {

using Kind = VornEventDecodeErrorKind;

// Width in bytes of the value that follows an action code (the first byte of
// a condition, a set-variable record or a take-or-give pair).
std::size_t valueWidth(std::uint8_t action) {
    // Codes outside the two groups take one byte, so each action has a defined width and the
    // callers can work out an exact byte count from it.
    switch (action) {
        case 0x10:
        case 0x22:
        case 0x64:
            return 4;
        case 0x19:
        case 0x23:
        case 0x65:
        case 0x6A:
            return 2;
        default:
            return 1;
    }
}

// A cursor over bytes it does not own. The position must never pass the size, because
// readUnsignedValue subtracts the two as unsigned numbers.
struct ParameterReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;

    bool atEnd() const { return position == bytes.size(); }
};

// Reads the little-endian value of an action code; false, with the position
// unchanged, when too few bytes remain.
bool readUnsignedValue(ParameterReader& reader, std::uint8_t action, std::uint32_t& out) {
    const std::size_t width = valueWidth(action);
    // With position at most the size, the difference is the number of bytes left; a larger
    // position would wrap to a huge number and let the read through.
    if (reader.bytes.size() - reader.position < width) {
        return false;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // For action 0x19 the bytes 0x34 0x12 give 0x34 + 0x1200 = 0x1234. The cast comes before
        // the shift so that the top byte of a four-byte value is moved as unsigned 32 bits and not
        // as int.
        value |= static_cast<std::uint32_t>(reader.bytes[reader.position + i]) << (8 * i);
    }
    // The position and the output change only here, after the length test has passed.
    reader.position += width;
    out = value;
    return true;
}

// One decode of one record; every builder returns the finished result.
class Decoding {
public:
    // Keeps references to the record and the context and a view of the parameters, so both
    // arguments must outlive the object. The source location is filled once here and goes into
    // successes and errors alike, which lets an error be traced to its record.
    Decoding(const VornEventRecord& record, const VornEventDecodeContext& context)
        : record_(record), context_(context), p_(record.parameters) {
        source_.map = context.map;
        source_.resource = context.resource;
        source_.offset = record.offset;
        source_.x = record.x;
        source_.y = record.y;
        source_.direction = record.direction;
        source_.line = record.line;
        source_.opcode = record.opcode;
        source_.recordIndex = context.recordIndex;
    }

    VornEventDecodeResult run();

private:
    std::size_t count() const { return p_.size(); }
    // None of the three readers checks its index. A builder has to test count() before it reads an
    // operand.
    std::uint8_t u(std::size_t i) const { return p_[i]; }
    // The cast to int8_t gives the byte its sign: 0xFF reads as -1 and 0x7F as 127.
    std::int32_t s(std::size_t i) const { return static_cast<std::int8_t>(p_[i]); }
    std::uint16_t u16(std::size_t i) const {
        // Low byte first: 0x2C 0x01 gives 44 + 256 = 300.
        return static_cast<std::uint16_t>(p_[i] | (p_[i + 1] << 8));
    }

    VornEventDecodeResult ok(VornEventKind kind) const {
        return VornDecodedEventInstruction{source_, std::move(kind)};
    }
    VornEventDecodeResult fail(Kind kind, std::string message,
                               std::optional<std::uint64_t> expected = std::nullopt) const {
        // The byte count found is always recorded, the expected one only where the caller names
        // it. decode() tries again only when an expected count is there.
        return VornEventDecodeError{kind, source_, std::move(message), expected, count()};
    }
    VornEventDecodeResult countError(std::size_t expected) const {
        // The expected count goes into the text for the reader and into the error's own field for
        // decode(), which uses it as the length to cut to.
        return fail(Kind::MalformedInstruction,
                    "expected " + std::to_string(expected) + " parameter bytes, found " + std::to_string(count()),
                    expected);
    }
    VornEventDecodeResult operandError(const char* message) const {
        // Names no expected count and uses another kind than a count error, so a bad operand value
        // never leads to a second decode.
        return fail(Kind::UnsupportedOperand, message);
    }

    VornEventDecodeResult display(VornEventDisplayKind kind) const;
    VornEventDecodeResult npc() const;
    template <typename Teleport>
    VornEventDecodeResult teleport() const;
    VornEventDecodeResult conditional(VornEventComparison comparison) const;
    VornEventDecodeResult setVar() const;
    template <typename Pairs>
    VornEventDecodeResult pairs() const;
    VornEventDecodeResult townService() const;
    bool serviceAccepted(std::uint8_t service) const;
    VornEventDecodeResult confirmWord() const;
    VornEventDecodeResult giveEnchanted() const;
    VornEventDecodeResult chooseNumeric() const;
    VornEventDecodeResult gotoRandom() const;
    VornEventDecodeResult fallToMap() const;
    std::vector<std::int32_t> signedFrom(std::size_t first) const;

    const VornEventRecord& record_;
    const VornEventDecodeContext& context_;
    std::span<const std::uint8_t> p_;
    VornEventSourceLocation source_;
};

VornEventDecodeResult Decoding::display(VornEventDisplayKind kind) const {
    // The one display kind with two operands, stored in reverse: the second byte goes first and
    // the first byte last. The other kinds take one byte and leave the last field empty.
    if (kind == VornEventDisplayKind::DisplayBottomTwoLines) {
        if (count() != 2) {
            return countError(2);
        }
        return ok(VornEventDisplay{kind, u(1), u(0)});
    }
    if (count() != 1) {
        return countError(1);
    }
    return ok(VornEventDisplay{kind, u(0), std::nullopt});
}

VornEventDecodeResult Decoding::npc() const {
    if (count() == 5) {
        return ok(VornEventNpc{{u(0), u(1), u(2), u(3), u(4)}});
    }
    // Four bytes are enough only when the fourth is 2; the missing fifth is then stored as 0. So
    // {1, 2, 3, 2} decodes as {1, 2, 3, 2, 0}, while {1, 2, 3, 1} is reported as needing 5 bytes.
    if (count() == 4 && u(3) == 2) {
        return ok(VornEventNpc{{u(0), u(1), u(2), u(3), 0}});
    }
    return countError(5);
}

template <typename Teleport>
VornEventDecodeResult Decoding::teleport() const {
    // The first byte decides which form applies, so an empty record is reported as lacking 1 byte
    // before that byte is read.
    if (count() == 0) {
        return countError(1);
    }
    // Map 0 is the mirror: the destination comes from the typed word, so any
    // further bytes mean nothing.
    if (u(0) == 0) {
        return ok(Teleport{0, 0, 0});
    }
    if (count() != 3) {
        return countError(3);
    }
    // The map is unsigned and the other two operands are signed: 5, 0xFE, 3 becomes map 5 with -2
    // and 3.
    return ok(Teleport{u(0), s(1), s(2)});
}

VornEventDecodeResult Decoding::conditional(VornEventComparison comparison) const {
    if (count() == 0) {
        return countError(1);
    }
    const std::uint8_t action = u(0);
    // One byte for the action, its value, and one closing byte. Action 0x10 needs 2 + 4 = 6 bytes
    // and action 0x19 needs 4.
    const std::size_t needed = 2 + valueWidth(action);
    if (count() != needed) {
        return countError(needed);
    }
    ParameterReader reader{p_, 1};
    std::uint32_t value = 0;
    // The result can be ignored: the count equals needed, so the value's bytes are certain to be
    // there.
    readUnsignedValue(reader, action, value);
    // The closing byte sits at needed - 1, right after the value, so its index moves with the
    // width: 5 for action 0x10, 2 for a one-byte action.
    return ok(VornEventConditional{comparison, action, value, u(needed - 1)});
}

VornEventDecodeResult Decoding::setVar() const {
    if (count() == 0) {
        return countError(1);
    }
    const std::uint8_t action = u(0);
    // As in a condition but without the closing byte: action 0x23 needs 1 + 2 = 3 bytes.
    const std::size_t needed = 1 + valueWidth(action);
    if (count() != needed) {
        return countError(needed);
    }
    ParameterReader reader{p_, 1};
    std::uint32_t value = 0;
    readUnsignedValue(reader, action, value);
    return ok(VornEventSetVar{action, value});
}

template <typename Pairs>
VornEventDecodeResult Decoding::pairs() const {
    // Starts value-initialised, because a record may carry fewer pairs than the array holds and
    // the remaining slots stay that way.
    Pairs result{};
    ParameterReader reader{p_, 0};
    // Stops at a full array or at the end of the bytes, whichever comes first. 0x19 0x05 0x00 0x08
    // 0x01 yields {0x19, 5} and then {0x08, 1}. An empty record passes with no pair filled.
    for (std::size_t k = 0; k < result.pairs.size() && !reader.atEnd(); ++k) {
        const std::uint8_t action = p_[reader.position++];
        std::uint32_t value = 0;
        // The action byte is already consumed here, so an action without its whole value is an
        // error and not a shorter list. This error and the one for extra bytes carry no expected
        // count, so decode() returns them without a second try.
        if (!readUnsignedValue(reader, action, value)) {
            return fail(Kind::MalformedInstruction, "truncated TakeOrGive pair " + std::to_string(k + 1) +
                                                        ", found " + std::to_string(count()) + " parameter bytes");
        }
        result.pairs[k] = {action, value};
    }
    if (!reader.atEnd()) {
        return fail(Kind::MalformedInstruction,
                    "extra bytes after third TakeOrGive pair, found " + std::to_string(count()) + " parameter bytes");
    }
    return ok(result);
}

bool Decoding::serviceAccepted(std::uint8_t service) const {
    switch (service) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 5:
        case 12:
            return true;
        case 4:
            // Without the flag, service 4 is not refused at once but goes on to the entrance
            // lookup below, as service 6 does away from its one map.
            if (context_.serviceEventAdmitted) {
                return true;
            }
            break;
        case 6:
            if (context_.map && *context_.map == VornMapIdentity{VornSide::Hollin, 85}) {
                return true;
            }
            break;
        default:
            break;
    }
    // Any other service is an entrance scene, valid only where a site is.
    if (!context_.map) {
        // A site can only be looked up by position on a map, so a context without one admits just
        // the services accepted above.
        return false;
    }
    // The lookup uses the record's own cell with a fixed direction; the direction stored in the
    // record plays no part.
    const VornCamera camera{*context_.map, record_.x, record_.y, VornDirection::North};
    return vornEntranceSite(service, camera) != nullptr;
}

VornEventDecodeResult Decoding::townService() const {
    if (count() != 1) {
        return countError(1);
    }
    if (!serviceAccepted(u(0))) {
        return operandError("Town service is not supported yet");
    }
    return ok(VornEventTownService{u(0)});
}

VornEventDecodeResult Decoding::confirmWord() const {
    if (count() != 4) {
        return countError(4);
    }
    // Opcode 0x37 keeps three bytes in the array, pads it with 0 and puts the fourth byte in the
    // last field. Opcode 0x15 puts all four in the array and leaves that field 0. The stored
    // opcode tells the two layouts apart.
    if (record_.opcode == 0x37) {
        return ok(VornEventConfirmWord{{u(0), u(1), u(2), 0}, 0x37, u(3)});
    }
    return ok(VornEventConfirmWord{{u(0), u(1), u(2), u(3)}, record_.opcode, 0});
}

VornEventDecodeResult Decoding::giveEnchanted() const {
    if (count() < 2) {
        return countError(2);
    }
    if (count() > 4) {
        return countError(4);
    }
    // The two-byte form is valid only for a first byte of 60 to 81. {60, 4} decodes with an empty
    // tail, while {59, 4} is reported as needing 3 bytes.
    if (count() == 2 && (u(0) < 60 || u(0) > 81)) {
        return countError(3);
    }
    // At least two bytes are certain here, so begin() + 2 is at most the end, and the tail holds
    // zero to two bytes.
    return ok(VornEventGiveEnchanted{{u(0), u(1)}, std::vector<std::uint8_t>(p_.begin() + 2, p_.end())});
}

std::vector<std::int32_t> Decoding::signedFrom(std::size_t first) const {
    std::vector<std::int32_t> lines;
    // The caller must have at least first bytes, as the unsigned subtraction would otherwise wrap
    // and ask for an enormous reservation.
    lines.reserve(count() - first);
    for (std::size_t i = first; i < count(); ++i) {
        lines.push_back(s(i));
    }
    return lines;
}

VornEventDecodeResult Decoding::chooseNumeric() const {
    if (count() == 0) {
        return countError(1);
    }
    const std::uint8_t n = u(0);
    // The range is judged before the length, so a leading byte of 12 is an operand error however
    // many bytes follow.
    if (n < 1 || n > 9) {
        return operandError("ChooseNumeric count outside 1..9 is not supported yet");
    }
    if (count() != n) {
        return countError(n);
    }
    return ok(VornEventChooseNumeric{signedFrom(1)});
}

VornEventDecodeResult Decoding::gotoRandom() const {
    if (count() == 0) {
        return countError(1);
    }
    const std::size_t n = u(0);
    // Zero is refused before the length test, so a decoded instruction always has at least one
    // line to pick from.
    if (n == 0) {
        return operandError("GotoRandom count zero is not supported yet");
    }
    // The leading byte does not count itself: 3 needs 4 bytes in all and gives three signed lines.
    if (count() != n + 1) {
        return countError(n + 1);
    }
    return ok(VornEventGotoRandom{signedFrom(1)});
}

VornEventDecodeResult Decoding::fallToMap() const {
    if (count() < 3) {
        return countError(3);
    }
    if (count() > 4) {
        return countError(4);
    }
    // The short form's fourth operand is whatever byte follows the record in
    // the file (the next record's length byte), as the game read it.
    std::int32_t fourth = 0;
    if (count() == 4) {
        fourth = s(3);
    } else if (record_.nextByte) {
        // Read as signed like the other operands, so 0xFB becomes -5. With neither a fourth byte
        // nor a following one the operand stays 0.
        fourth = static_cast<std::int8_t>(*record_.nextByte);
    }
    return ok(VornEventFallToMap{{s(0), s(1), s(2), fourth}});
}

VornEventDecodeResult Decoding::run() {
    // Opcodes with a fixed parameter count are checked here before they build.
    const auto exact = [&](std::size_t n) { return count() == n; };
    switch (record_.opcode) {
        case 0x00:
            // The count is not looked at, so parameter bytes are ignored; 0x2F builds the same
            // kind but accepts none.
            return ok(VornEventNone{});
        case 0x01:
            return display(VornEventDisplayKind::Display);
        case 0x02:
            return display(VornEventDisplayKind::DoorTextSmall);
        case 0x03:
            return display(VornEventDisplayKind::DoorTextLarge);
        case 0x04:
            return display(VornEventDisplayKind::SignText);
        case 0x27:
            return display(VornEventDisplayKind::SeatTextSmall);
        case 0x29:
            return display(VornEventDisplayKind::DisplayBottom);
        case 0x31:
            return display(VornEventDisplayKind::DisplayBottomTwoLines);
        case 0x32:
            return display(VornEventDisplayKind::DisplayLarge);
        case 0x35:
            return display(VornEventDisplayKind::DisplayMain);
        case 0x05:
            return npc();
        case 0x06:
            return exact(1) ? ok(VornEventSoundCue{u(0)}) : countError(1);
        case 0x07:
            return teleport<VornEventTeleportAndExit>();
        case 0x1F:
            return teleport<VornEventTeleportAndContinue>();
        case 0x08:
            return conditional(VornEventComparison::If1);
        case 0x09:
            return conditional(VornEventComparison::If2);
        case 0x0A:
            return conditional(VornEventComparison::If3);
        case 0x0B:
            return exact(3) ? ok(VornEventMoveObject{u(0), s(1), s(2)}) : countError(3);
        case 0x0C:
            return pairs<VornEventTakeOrGive>();
        case 0x14:
            return pairs<VornEventGiveMulti>();
        case 0x1C:
        case 0x1D:
        case 0x26:
            // These three opcodes share one result type, so only the opcode in the source location
            // still tells them apart.
            return pairs<VornEventTakeOrGiveTest>();
        case 0x0E:
            return exact(0) ? ok(VornEventRemove{}) : countError(0);
        case 0x0F:
            return exact(1) ? ok(VornEventSetCharacter{u(0)}) : countError(1);
        case 0x10:
            return exact(4) ? ok(VornEventSpawn{u(0), s(1), s(2), u(3)}) : countError(4);
        case 0x11:
            return townService();
        case 0x12:
            return exact(0) ? ok(VornEventExit{}) : countError(0);
        case 0x13:
            // The length test must come first, because the value test below reads bytes 2 and 3.
            if (!exact(4)) {
                return countError(4);
            }
            // Accepts directions 0 to 4 and walls 0 to 15; a larger value is refused here and so
            // never reaches the built instruction.
            if (u(2) > 4 || u(3) > 15) {
                return operandError("AlterMap direction or wall is outside its cell encoding");
            }
            return ok(VornEventAlterMap{s(0), s(1), u(2), u(3)});
        case 0x15:
        case 0x37:
            return confirmWord();
        case 0x16:
            if (!exact(3)) {
                return countError(3);
            }
            if (u(2) > 6) {
                return operandError("Damage type is not supported yet");
            }
            // The first two bytes form one unsigned amount: 0x2C 0x01 0x02 is an amount of 300
            // with type 2.
            return ok(VornEventDamage{u16(0), u(2)});
        case 0x17:
            return exact(3) ? ok(VornEventJumpRandom{{s(0), s(1), s(2)}}) : countError(3);
        case 0x18:
            return exact(2) ? ok(VornEventAlterEvent{u(0), u(1)}) : countError(2);
        case 0x19:
            return exact(3) ? ok(VornEventCallEvent{s(0), s(1), u(2)}) : countError(3);
        case 0x1A:
            return exact(0) ? ok(VornEventReturn{}) : countError(0);
        case 0x1B:
            return setVar();
        case 0x1E:
            return exact(0) ? ok(VornEventEndHollin{}) : countError(0);
        case 0x20:
            return exact(2) ? ok(VornEventWhoWill{{u(0), u(1)}}) : countError(2);
        case 0x21:
            if (count() < 2) {
                return countError(2);
            }
            // Names the upper bound, so that after an opcode replacement decode() keeps three of
            // the surplus bytes and not just two.
            if (count() > 3) {
                return countError(3);
            }
            if (u(0) > 6) {
                return operandError("Damage type is not supported yet");
            }
            // A missing third byte is stored as an empty optional, which keeps it distinct from a
            // third byte of 0.
            return ok(VornEventRandomDamage{u(0), s(1), count() == 3 ? std::optional<std::uint8_t>(u(2)) : std::nullopt});
        case 0x22:
            return exact(3) ? ok(VornEventMoveWallObject{u(0), s(1), s(2)}) : countError(3);
        case 0x23:
            return exact(3) ? ok(VornEventAlterCellFlag{s(0), s(1), u(2)}) : countError(3);
        case 0x24:
            return exact(2) ? ok(VornEventAlterHeads{{u(0), u(1)}}) : countError(2);
        case 0x28:
            return exact(1) ? ok(VornEventVoiceCue{u(0)}) : countError(1);
        case 0x2A:
            return exact(2) ? ok(VornEventIfMapFlag{u(0), s(1)}) : countError(2);
        case 0x2B:
            return exact(0) ? ok(VornEventSelectRandomCharacter{}) : countError(0);
        case 0x2C:
            return giveEnchanted();
        case 0x2D:
            return exact(1) ? ok(VornEventItemType{s(0)}) : countError(1);
        case 0x2E:
            return exact(0) ? ok(VornEventMakeNothingHere{}) : countError(0);
        case 0x2F:
            return exact(0) ? ok(VornEventNone{}) : countError(0);
        case 0x30:
            return chooseNumeric();
        case 0x33:
            return exact(2) ? ok(VornEventExchangeObjects{u(0), u(1)}) : countError(2);
        case 0x34:
            return fallToMap();
        case 0x38:
            return gotoRandom();
        case 0x39:
            return exact(0) ? ok(VornEventEndUmbrane{}) : countError(0);
        case 0x3A:
            return exact(0) ? ok(VornEventEndWorld{}) : countError(0);
        case 0x3B:
            if (!exact(1)) {
                return countError(1);
            }
            if (u(0) > 1) {
                return operandError("FlipWorld side outside 0..1 is not supported yet");
            }
            return ok(VornEventFlipWorld{u(0)});
        case 0x3C:
            if (!exact(5)) {
                return countError(5);
            }
            if (u(0) > 60) {
                return operandError("CD speech track is outside 0..60");
            }
            // Two unsigned 16-bit values follow the track: 5, 0x10, 0x00, 0x20, 0x01 gives track 5
            // with 16 and 288.
            return ok(VornEventCdSpeech{u(0), u16(1), u16(3)});
        default:
            // 0x0D, 0x25, 0x36 and everything above 0x3C.
            return fail(Kind::UnsupportedOpcode,
                        "opcode " + std::to_string(record_.opcode) + " is outside the supported decoder subset");
    }
}

VornEventDecodeResult decodeOnce(const VornEventRecord& record, const VornEventDecodeContext& context) {
    // The temporary lives until the end of this statement, and the references it holds stay valid
    // that long.
    return Decoding(record, context).run();
}

}  // namespace

VornEventDecodeResult VornEventDecoder::decode(const VornEventRecord& record, VornEventDecodeContext context) {
    // Without a replaced opcode a wrong length is final, so surplus bytes in an ordinary record
    // are reported and not dropped.
    if (!context.opcodeReplaced) {
        return decodeOnce(record, context);
    }
    // The context is a copy of the caller's, so clearing the flag stays within this call.
    context.opcodeReplaced = false;
    VornEventDecodeResult first = decodeOnce(record, context);
    const auto* error = std::get_if<VornEventDecodeError>(&first);
    // Only surplus bytes lead to a second try. The error must be a count error with a length below
    // the one present; too few bytes, bad operands and unknown opcodes come back as they are.
    if (error == nullptr || error->kind != Kind::MalformedInstruction || !error->expectedParameterBytes ||
        *error->expectedParameterBytes >= record.parameters.size()) {
        return first;
    }
    // A replaced opcode may need fewer bytes than the original carried: decode
    // its leading bytes once more.
    VornEventRecord cut = record;
    // The length only ever shrinks here. Opcode 0x12 put over a record with 3 bytes first fails
    // with 0 expected; 0 is below 3, so the copy is cut to nothing and decodes as an exit.
    cut.parameters.resize(static_cast<std::size_t>(*error->expectedParameterBytes));
    // The second result is final, even when it is an error again, so a record is decoded twice at
    // most.
    return decodeOnce(cut, context);
}

}  // namespace kestrin
