// Writers of a map's synthetic event data: event files (records of key bytes
// and operands, the length byte computed unless a test gives a raw one for a
// broken record, with typed helpers per opcode family), event text tables and
// 32-byte mirror destination tables; and an in-memory store that answers the
// event loaders' readers by resource name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "events/event_script.h"
#include "model/world_identity.h"

namespace kestrin::fixtures {

struct EvtRecord {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t direction = 0;
    std::uint8_t line = 0;
    std::uint8_t opcode = 0;
    std::vector<std::uint8_t> parameters{};
    // Written in place of 5 + the number of parameters.
    std::optional<std::uint8_t> rawLength{};
};

std::vector<std::uint8_t> evtFile(const std::vector<EvtRecord>& records);
// The event file the loader gives for a map whose resource holds these records.
VornEventFile eventFileValue(VornMapIdentity identity, const std::vector<EvtRecord>& records);

// The key of a typed record; the helpers below fill the opcode and operands.
struct EvtKey {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t direction = 4;
    std::uint8_t line = 0;
};

// A value after an action code, in that code's width (1, 2 or 4 bytes,
// little-endian).
void appendActionValue(std::vector<std::uint8_t>& out, std::uint8_t action, std::uint32_t value);

// Display opcodes (0x01..0x04, 0x27, 0x29, 0x32, 0x35): one text index. The
// two-line display 0x31 stores the second text first.
EvtRecord evtDisplay(EvtKey key, std::uint8_t opcode, std::uint8_t text);
EvtRecord evtDisplayTwoLines(EvtKey key, std::uint8_t text, std::uint8_t secondText);
// NPC 0x05: title, text, third byte, confirmation mode, yes line.
EvtRecord evtNpc(EvtKey key, std::uint8_t title, std::uint8_t text, std::uint8_t third, std::uint8_t mode,
                 std::uint8_t yesLine);
// Conditions 0x08..0x0A: action code, value in its width, target line.
EvtRecord evtCondition(EvtKey key, std::uint8_t opcode, std::uint8_t action, std::uint32_t value,
                       std::uint8_t targetLine);
// Take/give families (0x0C, 0x14, 0x1C, 0x1D, 0x26): up to three pairs.
struct EvtPair {
    std::uint8_t action = 0;
    std::uint32_t value = 0;
};
EvtRecord evtPairs(EvtKey key, std::uint8_t opcode, const std::vector<EvtPair>& pairs);
// CallEvent 0x19.
EvtRecord evtCallEvent(EvtKey key, std::int8_t x, std::int8_t y, std::uint8_t line);
// Teleports 0x07 and 0x1F; map 0 is the mirror and writes the map byte alone.
EvtRecord evtTeleport(EvtKey key, std::uint8_t opcode, std::uint8_t map, std::int8_t x, std::int8_t y);
// FallToMap 0x34; the short form leaves its fourth operand to the next byte.
EvtRecord evtFallToMap(EvtKey key, std::int8_t a, std::int8_t b, std::int8_t c, std::optional<std::int8_t> d);
// ChooseNumeric 0x30: the count byte is the number of lines plus one.
EvtRecord evtChooseNumeric(EvtKey key, const std::vector<std::int8_t>& lines);
// GotoRandom 0x38: the count byte is the number of lines.
EvtRecord evtGotoRandom(EvtKey key, const std::vector<std::int8_t>& lines);

// Event texts ("aaze0001.txt"): each string followed by a NUL; the last one
// goes without it when `terminateLast` is false.
std::vector<std::uint8_t> eventTexts(const std::vector<std::string>& strings, bool terminateLast = true);

// One 32-byte mirror destination record.
struct MirrorEntry {
    std::string name = "Stone Circle";  // at most 27 bytes when terminated
    std::uint8_t map = 1;
    std::int8_t x = 0;
    std::int8_t y = 0;
    std::int8_t direction = -1;
    bool terminated = true;  // false: the 28 name bytes hold no NUL ('z' after the name)
    std::uint8_t fill = 0;   // the name field's bytes after the NUL
};
std::vector<std::uint8_t> mirrorTable(const std::vector<MirrorEntry>& entries);

// Resources by the names the event loaders ask for ("maze0001.evt",
// "aaze0001.txt", "vornmirr.txt"...). A resource put without a side answers
// either side; one put with a side answers only that side's reads. Every
// read is logged. Copies and readers share one store, so the readers stay
// valid after the object goes out of scope.
struct EventResourceRead {
    std::string name;
    std::optional<VornSide> side;  // absent for a plain read

    bool operator==(const EventResourceRead&) const = default;
};

class EventResources {
public:
    using Bytes = std::vector<std::uint8_t>;

    EventResources& put(const std::string& name, Bytes bytes);
    EventResources& put(VornSide side, const std::string& name, Bytes bytes);

    // Reader callables of the shapes the loaders take.
    std::function<std::optional<Bytes>(const std::string&, VornSide)> sideReader() const;
    std::function<std::optional<Bytes>(const std::string&)> plainReader() const;

    const std::vector<EventResourceRead>& reads() const;
    std::vector<std::string> readNames() const;

private:
    struct Store {
        std::map<std::pair<std::optional<VornSide>, std::string>, Bytes> resources;
        std::vector<EventResourceRead> reads;
        std::optional<Bytes> read(const std::string& name, std::optional<VornSide> side);
    };
    std::shared_ptr<Store> store_ = std::make_shared<Store>();
};

}  // namespace kestrin::fixtures
