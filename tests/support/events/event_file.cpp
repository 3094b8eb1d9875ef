// Event file, text and mirror table writers and the in-memory resource store.
#include "support/events/event_file.h"

#include <stdexcept>

#include "events/event_format.h"

namespace kestrin::fixtures {

// Writes event data as bytes and serves named resources from memory. The record builders lay out
// the parameters of one opcode each, and the file writer joins finished records into one stream.
// The event file value sends that stream through the real parser, so a test's records take the
// same path as file bytes. The resource store keeps its entries by side and name and logs the
// reads; its reader functions share that one store.
std::vector<std::uint8_t> evtFile(const std::vector<EvtRecord>& records) {
    std::vector<std::uint8_t> out;
    for (const EvtRecord& r : records) {
        // The length byte does not count itself: two parameters store 7 and the record takes 8
        // bytes. A raw length replaces this byte alone, and the parameters are still written in
        // full.
        out.push_back(r.rawLength.value_or(static_cast<std::uint8_t>(5 + r.parameters.size())));
        out.insert(out.end(), {r.x, r.y, r.direction, r.line, r.opcode});
        out.insert(out.end(), r.parameters.begin(), r.parameters.end());
    }
    return out;
}

namespace {

EvtRecord keyed(EvtKey key, std::uint8_t opcode, std::vector<std::uint8_t> parameters) {
    return {.x = key.x, .y = key.y, .direction = key.direction, .line = key.line, .opcode = opcode,
            .parameters = std::move(parameters)};
}

std::uint8_t byte(std::int8_t v) { return static_cast<std::uint8_t>(v); }

}  // namespace

// The action decides the value's width, low byte first; higher bytes are dropped. Action 0x19 with
// 500 gives F4 01, while an action of width one keeps just F4.
void appendActionValue(std::vector<std::uint8_t>& out, std::uint8_t action, std::uint32_t value) {
    std::size_t width = 1;
    if (action == 0x10 || action == 0x22 || action == 0x64) {
        width = 4;
    } else if (action == 0x19 || action == 0x23 || action == 0x65 || action == 0x6A) {
        width = 2;
    }
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

EvtRecord evtDisplay(EvtKey key, std::uint8_t opcode, std::uint8_t text) { return keyed(key, opcode, {text}); }

EvtRecord evtDisplayTwoLines(EvtKey key, std::uint8_t text, std::uint8_t secondText) {
    // The second text is stored ahead of the first, the reverse of the argument order.
    return keyed(key, 0x31, {secondText, text});
}

EvtRecord evtNpc(EvtKey key, std::uint8_t title, std::uint8_t text, std::uint8_t third, std::uint8_t mode,
                 std::uint8_t yesLine) {
    return keyed(key, 0x05, {title, text, third, mode, yesLine});
}

EvtRecord evtCondition(EvtKey key, std::uint8_t opcode, std::uint8_t action, std::uint32_t value,
                       std::uint8_t targetLine) {
    std::vector<std::uint8_t> p{action};
    appendActionValue(p, action, value);
    p.push_back(targetLine);
    return keyed(key, opcode, std::move(p));
}

EvtRecord evtPairs(EvtKey key, std::uint8_t opcode, const std::vector<EvtPair>& pairs) {
    // Pairs follow one another with no count in front; an empty list gives a record without
    // parameters.
    std::vector<std::uint8_t> p;
    for (const EvtPair& pair : pairs) {
        p.push_back(pair.action);
        appendActionValue(p, pair.action, pair.value);
    }
    return keyed(key, opcode, std::move(p));
}

EvtRecord evtCallEvent(EvtKey key, std::int8_t x, std::int8_t y, std::uint8_t line) {
    return keyed(key, 0x19, {byte(x), byte(y), line});
}

EvtRecord evtTeleport(EvtKey key, std::uint8_t opcode, std::uint8_t map, std::int8_t x, std::int8_t y) {
    // Map 0 takes the short form of a single parameter, and x and y are ignored.
    if (map == 0) {
        return keyed(key, opcode, {0});
    }
    return keyed(key, opcode, {map, byte(x), byte(y)});
}

EvtRecord evtFallToMap(EvtKey key, std::int8_t a, std::int8_t b, std::int8_t c, std::optional<std::int8_t> d) {
    std::vector<std::uint8_t> p{byte(a), byte(b), byte(c)};
    // The fourth parameter is left out altogether when absent, not written as zero, so the
    // record's length differs.
    if (d) {
        p.push_back(byte(*d));
    }
    return keyed(key, 0x34, std::move(p));
}

EvtRecord evtChooseNumeric(EvtKey key, const std::vector<std::int8_t>& lines) {
    std::vector<std::uint8_t> p{static_cast<std::uint8_t>(lines.size() + 1)};
    for (std::int8_t line : lines) {
        p.push_back(byte(line));
    }
    return keyed(key, 0x30, std::move(p));
}

EvtRecord evtGotoRandom(EvtKey key, const std::vector<std::int8_t>& lines) {
    std::vector<std::uint8_t> p{static_cast<std::uint8_t>(lines.size())};
    for (std::int8_t line : lines) {
        p.push_back(byte(line));
    }
    return keyed(key, 0x38, std::move(p));
}

std::vector<std::uint8_t> eventTexts(const std::vector<std::string>& strings, bool terminateLast) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        out.insert(out.end(), strings[i].begin(), strings[i].end());
        // Without terminateLast, "a" and "b" give 61 00 62: the separator stays and just the end
        // is left open.
        if (terminateLast || i + 1 < strings.size()) {
            out.push_back(0);
        }
    }
    return out;
}

std::vector<std::uint8_t> mirrorTable(const std::vector<MirrorEntry>& entries) {
    constexpr std::size_t kNameBytes = 28;
    std::vector<std::uint8_t> out;
    for (const MirrorEntry& e : entries) {
        // A terminated name needs room for its zero, so it may have 27 characters at most; an
        // unterminated one may fill all 28. With the four bytes after it, an entry takes 32.
        if (e.name.size() > kNameBytes || (e.terminated && e.name.size() >= kNameBytes)) {
            throw std::invalid_argument("mirror fixture name does not fit its field");
        }
        std::vector<std::uint8_t> name(e.name.begin(), e.name.end());
        if (e.terminated) {
            name.push_back(0);
            name.resize(kNameBytes, e.fill);
        } else {
            // The padding adds no zero, so a reader finds no terminator in the field.
            name.resize(kNameBytes, 'z');
        }
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), {e.map, byte(e.x), byte(e.y), byte(e.direction)});
    }
    return out;
}

EventResources& EventResources::put(const std::string& name, Bytes bytes) {
    // An entry without a side is the fallback for reads of any side.
    store_->resources[{std::nullopt, name}] = std::move(bytes);
    return *this;
}

EventResources& EventResources::put(VornSide side, const std::string& name, Bytes bytes) {
    store_->resources[{side, name}] = std::move(bytes);
    return *this;
}

std::optional<EventResources::Bytes> EventResources::Store::read(const std::string& name,
                                                                  std::optional<VornSide> side) {
    // Logged before the lookup, so reads that find nothing are listed too.
    reads.push_back({name, side});
    // The side's own entry wins over the one without a side. A read without a side skips this and
    // never sees side entries.
    if (side) {
        if (const auto found = resources.find({side, name}); found != resources.end()) {
            return found->second;
        }
    }
    if (const auto found = resources.find({std::nullopt, name}); found != resources.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::function<std::optional<EventResources::Bytes>(const std::string&, VornSide)> EventResources::sideReader()
    const {
    // Captures the store, not this object, so entries put in later are found and the reads show up
    // in reads().
    return [store = store_](const std::string& name, VornSide side) { return store->read(name, side); };
}

std::function<std::optional<EventResources::Bytes>(const std::string&)> EventResources::plainReader() const {
    return [store = store_](const std::string& name) { return store->read(name, std::nullopt); };
}

const std::vector<EventResourceRead>& EventResources::reads() const { return store_->reads; }

std::vector<std::string> EventResources::readNames() const {
    std::vector<std::string> names;
    for (const EventResourceRead& r : store_->reads) {
        names.push_back(r.name);
    }
    return names;
}

VornEventFile eventFileValue(VornMapIdentity identity, const std::vector<EvtRecord>& records) {
    VornEventFile file;
    file.identity = identity;
    file.resourceName = VornEventLoader::resourceNameForMap(identity);
    file.present = true;
    // Goes through bytes and the parser, so a raw length set on a record takes effect here as
    // well.
    file.records = VornEventFormat::parse(evtFile(records));
    return file;
}

}  // namespace kestrin::fixtures
