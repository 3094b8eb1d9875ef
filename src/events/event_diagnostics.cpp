// Event script listing.
#include "events/event_diagnostics.h"

#include <array>
#include <sstream>

namespace kestrin {
namespace {

// The position is the opcode: opcodeName indexes this table with the raw byte, so a name inserted
// or dropped in the middle shifts every later one. Counting from zero, 0x10 (16) gives "Spawn" and
// the last entry, 0x3C (60), gives "PlayCD". The declared size must match the list, because
// missing initialisers would become null pointers that opcodeName cannot turn into a string.
constexpr std::array<const char*, 61> kOpcodeNames = {
    "None",          "Display0x01",         "DoorTextSml",        "DoorTextLrg",
    "SignText",      "NPC",                 "PlayFX",             "TeleportAndExit",
    "If1",           "If2",                 "If3",                "MoveObj",
    "TakeOrGive",    "NoAction",            "Remove",             "SetChar",
    "Spawn",         "DoTownEvent",         "Exit",               "AfterMap",
    "GiveMulti",     "ConfirmWord",         "Damage",             "JumpRnd",
    "AfterEvent",    "CallEvent",           "Return",             "SetVar",
    "TakeOrGive_2",  "TakeOrGive_3",        "CutsceneEndHollin",  "TeleportAndContinue",
    "WhoWill",       "RndDamage",           "MoveWallObj",        "AlterCellFlag",
    "AlterHed",      "DisplayStat",         "TakeOrGive_4",       "SeatTextSml",
    "PlayEventVoc",  "DisplayBottom",       "IfMapFlag",          "SelectRandomChar",
    "GiveEnchanted", "ItemType",            "MakeNothingHere",    "NoAction_2",
    "ChooseNumeric", "DisplayBottomTwoLines", "DisplayLarge",     "ExchObj",
    "FallToMap",     "DisplayMain",         "Goto",               "ConfirmWord_2",
    "GotoRandom",    "CutsceneEndUmbrane",  "CutsceneEdWorld",    "FlipWorld",
    "PlayCD",
};

// Two digits, high half first: 0x3C splits into 3 and 12 and gives "3C", while 0x05 keeps its
// leading zero as "05".
std::string hexByte(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 15]};
}

void writeRecord(std::ostream& out, const VornEventRecord& record) {
    out << "\n@" << record.offset << " length=" << unsigned(record.length) << " X=" << unsigned(record.x)
        << " Y=" << unsigned(record.y) << " dir=" << VornEventDiagnostics::directionName(record.direction);
    // Only the five named directions get their number appended, as in "East(1)"; the "Unknown(N)"
    // text already contains it.
    if (record.direction <= 4) {
        out << '(' << unsigned(record.direction) << ')';
    }
    out << " line=" << unsigned(record.line) << '\n';
    out << "opcode=0x" << hexByte(record.opcode) << ' ' << VornEventDiagnostics::opcodeName(record.opcode) << '\n';
    out << "params=";
    // The brackets keep an empty list visible; the bytes 0x0A and 0xFF would print as "params=0A
    // FF".
    if (record.parameters.empty()) {
        out << "[]";
    }
    for (std::size_t i = 0; i < record.parameters.size(); ++i) {
        out << (i == 0 ? "" : " ") << hexByte(record.parameters[i]);
    }
    out << '\n';
}

// The count is printed even when it is zero, so the section is present in every script listing.
// Each entry gives the offsets of both records that share the key.
void writeDuplicates(std::ostream& out, const VornEventScript& script) {
    const auto duplicates = script.duplicateKeys();
    out << "\nDuplicatas exatas: " << duplicates.size() << '\n';
    for (const VornEventDuplicateKey& d : duplicates) {
        out << "X=" << unsigned(d.x) << " Y=" << unsigned(d.y)
            << " dir=" << VornEventDiagnostics::directionName(d.direction) << " line=" << unsigned(d.line)
            << " first=@" << d.firstOffset << " duplicate=@" << d.duplicateOffset << '\n';
    }
}

// The "Mapa", "Recurso" and "Presente" lines shared by both listings.
void writeHeader(std::ostream& out, VornMapIdentity identity, const std::string& resourceName, bool present) {
    // This text stays when the side matches neither enumerator, so an odd identity is still listed
    // instead of being rejected.
    const char* side = " (invalid side)";
    if (identity.side == VornSide::Hollin) {
        side = " (Hollin)";
    } else if (identity.side == VornSide::Umbrane) {
        side = " (Umbrane)";
    }
    out << "Mapa: " << identity.number << side << '\n';
    out << "Recurso: " << resourceName << '\n';
    out << "Presente: " << (present ? "sim" : "nao") << '\n';
}

void writeListing(std::ostream& out, VornMapIdentity identity, const std::string& resourceName, bool present,
                  const std::vector<VornEventRecord>& records) {
    writeHeader(out, identity, resourceName, present);
    out << "Registros: " << records.size() << '\n';
    for (const VornEventRecord& record : records) {
        writeRecord(out, record);
    }
}

using Mode = VornEventDiagnosticFilter::DirectionMode;

// The cell must match before the facing is looked at. Direction 4 answers to all facings, so a
// Physical filter for East (1) keeps records with direction 1 or 4, and AllOnly keeps just 4. With
// no direction supplied, even records with an unknown direction pass.
bool selected(const VornEventRecord& record, const VornEventDiagnosticFilter& filter) {
    if (record.x != filter.x || record.y != filter.y) {
        return false;
    }
    switch (filter.directionMode) {
        case Mode::Physical:
            return record.direction == static_cast<std::uint8_t>(filter.direction) || record.direction == 4;
        case Mode::AllOnly:
            return record.direction == 4;
        default:
            return true;
    }
}

void writeFiltered(std::ostream& out, const VornEventScript& script, const VornEventDiagnosticFilter& filter) {
    writeHeader(out, script.identity, script.resourceName, script.present);
    out << "Registros totais: " << script.records().size() << '\n';
    out << "\nPosition: X=" << unsigned(filter.x) << " Y=" << unsigned(filter.y) << '\n';
    switch (filter.directionMode) {
        case Mode::Physical:
            out << "Direction: " << VornEventDiagnostics::directionName(static_cast<std::uint8_t>(filter.direction))
                << '\n';
            break;
        case Mode::AllOnly:
            out << "Direction: All records only\n";
            break;
        default:
            out << "Direction: not supplied\n";
            break;
    }
    if (filter.automatic) {
        out << "Automatic: " << (*filter.automatic ? "yes" : "no") << '\n';
    } else {
        out << "Automatic: n/a\nLogical address: yes\n";
    }
    // The matches are gathered first because their count is printed ahead of them. The pointers
    // refer to the script's own records, which must stay in place until the loop below has
    // finished.
    std::vector<const VornEventRecord*> shown;
    for (const VornEventRecord& record : script.records()) {
        if (selected(record, filter)) {
            shown.push_back(&record);
        }
    }
    out << "Registros exibidos: " << shown.size() << '\n';
    for (const VornEventRecord* record : shown) {
        writeRecord(out, *record);
    }
    out << "\nSelected line 0:";
    if (filter.directionMode != Mode::Physical) {
        out << " n/a - physical direction not supplied\n";
    } else if (const VornEventRecord* first = script.findInstruction(filter.x, filter.y, filter.direction, 0)) {
        writeRecord(out, *first);
    } else {
        out << " none\n";
    }
}

}  // namespace

// The range test guards the array index, so 4 gives "All" and 5 gives "Unknown(5)".
std::string VornEventDiagnostics::directionName(std::uint8_t direction) {
    static constexpr const char* kNames[] = {"North", "East", "South", "West", "All"};
    if (direction <= 4) {
        return kNames[direction];
    }
    return "Unknown(" + std::to_string(direction) + ")";
}

// The first value past the table, 0x3D, comes out as "Unknown(0x3D)".
std::string VornEventDiagnostics::opcodeName(std::uint8_t opcode) {
    if (opcode < kOpcodeNames.size()) {
        return kOpcodeNames[opcode];
    }
    return "Unknown(0x" + hexByte(opcode) + ")";
}

std::string VornEventDiagnostics::format(const VornEventFile& file) {
    std::ostringstream out;
    writeListing(out, file.identity, file.resourceName, file.present, file.records);
    return out.str();
}

// The filter narrows the records only: the repeated keys are listed for the whole script, so they
// may belong to cells other than the filtered one.
std::string VornEventDiagnostics::format(const VornEventScript& script,
                                         const std::optional<VornEventDiagnosticFilter>& filter) {
    std::ostringstream out;
    if (filter) {
        writeFiltered(out, script, *filter);
    } else {
        writeListing(out, script.identity, script.resourceName, script.present, script.records());
    }
    writeDuplicates(out, script);
    return out.str();
}

}  // namespace kestrin
