// The mutation watch registry and its spin lock. Results are those of a plain
// scan of every watch's ranges in force (one hit per watch is enough); the
// lookups only reach them faster: a watch that is already dirty cannot change,
// an address outside a watch's bounding interval misses it, and an address in
// the last gap a lookup found empty misses it too. The sorted index behind
// the lookups takes a few ranges in or out in place, so that a watch whose
// ranges are rebuilt with one more or one fewer is not sorted again.
#include "model/mutation_watch.h"

#include <sched.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kestrin {

namespace {

// Below this many ranges a straight scan beats building the sorted index.
constexpr std::uint64_t kScanLimit = 16;

// Ranges a built index takes in or out between two lookups before it is
// rather sorted afresh: each one moves the entries behind it once.
constexpr std::uint64_t kPatchLimit = 16;

// Table slots for `count` ranges: a power of two, at least twice `count`.
std::size_t slotsFor(std::size_t count) noexcept {
    std::size_t size = 16;
    while (size / 2 < count) {
        size *= 2;
    }
    return size;
}

std::uintptr_t addressOf(const void* pointer) noexcept {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// The end of [start, start + length), kept inside the address space.
std::uintptr_t endOf(std::uintptr_t start, std::uint64_t length) noexcept {
    const std::uintptr_t room = std::numeric_limits<std::uintptr_t>::max() - start;
    return length > room ? std::numeric_limits<std::uintptr_t>::max() : start + static_cast<std::uintptr_t>(length);
}

}  // namespace

std::atomic<std::uint8_t>& VornMutationWatch::RegistryLock::gate() noexcept {
    static std::atomic<std::uint8_t> gate{0};
    return gate;
}

VornMutationWatch::RegistryLock::RegistryLock() noexcept {
    while (gate().exchange(1, std::memory_order_seq_cst) != 0) {
        sched_yield();
    }
}

VornMutationWatch::RegistryLock::~RegistryLock() {
    gate().store(0, std::memory_order_release);
}

std::vector<VornMutationWatch*>& VornMutationWatch::observers() {
    static std::vector<VornMutationWatch*> registry;
    return registry;
}

VornMutationWatch::VornMutationWatch() : ranges(8), slots(slotsFor(8)) {
    index.reserve(8);
    indexEnds.reserve(8);
    // A failed registry growth unwinds through the lock's destructor, so the
    // gate is free again before the exception leaves.
    RegistryLock lock;
    observers().push_back(this);
}

VornMutationWatch::~VornMutationWatch() {
    RegistryLock lock;
    auto& registry = observers();
    const auto found = std::find(registry.begin(), registry.end(), this);
    if (found != registry.end()) {
        registry.erase(found);
    }
}

std::size_t VornMutationWatch::home(const Range& range) const noexcept {
    std::uint64_t mixed = (static_cast<std::uint64_t>(range.begin) ^ (static_cast<std::uint64_t>(range.end) << 1)) *
                          0x9E3779B97F4A7C15ull;
    mixed ^= mixed >> 29;
    return static_cast<std::size_t>(mixed) & (slots.size() - 1);
}

std::size_t VornMutationWatch::probe(const Range& range) const noexcept {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = home(range);; slot = (slot + 1) & mask) {
        if (slots[slot].stamp != stamp || ranges[slots[slot].position] == range) {
            return slot;
        }
    }
}

void VornMutationWatch::unslot(std::size_t hole) noexcept {
    // Stamp 0 is never current: the slot is free. An entry later in the run
    // moves into the hole unless its own run starts after the hole.
    const std::size_t mask = slots.size() - 1;
    slots[hole].stamp = 0;
    for (std::size_t next = (hole + 1) & mask; slots[next].stamp == stamp; next = (next + 1) & mask) {
        const std::size_t start = home(ranges[slots[next].position]);
        const bool stays = hole <= next ? hole < start && start <= next : hole < start || start <= next;
        if (!stays) {
            slots[hole] = slots[next];
            slots[next].stamp = 0;
            hole = next;
        }
    }
}

void VornMutationWatch::rehash() noexcept {
    ++stamp;
    for (std::uint64_t i = 0; i < used; ++i) {
        slots[probe(ranges[i])] = Slot{stamp, i};
    }
}

void VornMutationWatch::rangesChanged() noexcept {
    rehash();
    indexed = false;
    gapBegin = gapEnd = 0;
    lowest = std::numeric_limits<std::uintptr_t>::max();
    highest = 0;
    for (std::uint64_t i = 0; i < used; ++i) {
        lowest = std::min(lowest, ranges[i].begin);
        highest = std::max(highest, ranges[i].end);
    }
}

void VornMutationWatch::rebuildIndex() noexcept {
    // Within the reserved room: building the index never allocates.
    index.clear();
    for (std::uint64_t i = 0; i < used; ++i) {
        index.push_back(IndexEntry{ranges[i].begin, ranges[i].end});
    }
    const auto last = index.begin() + static_cast<std::ptrdiff_t>(used);
    std::sort(index.begin(), last, [](const IndexEntry& a, const IndexEntry& b) { return a.begin < b.begin; });
    indexEnds.clear();
    for (const IndexEntry& entry : index) {
        indexEnds.push_back(entry.maxEnd);  // still each entry's own end
    }
    indexMaxima(0);
    indexed = true;
    patches = 0;
}

void VornMutationWatch::indexMaxima(std::size_t from) noexcept {
    for (std::size_t i = from; i < index.size(); ++i) {
        index[i].maxEnd = i == 0 ? indexEnds[i] : std::max(indexEnds[i], index[i - 1].maxEnd);
    }
}

void VornMutationWatch::indexInsert(const Range& range) noexcept {
    // The room is reserved: the insertion moves entries, never allocates.
    const auto after = std::upper_bound(index.begin(), index.end(), range.begin,
                                        [](std::uintptr_t a, const IndexEntry& e) { return a < e.begin; });
    const auto at = static_cast<std::size_t>(after - index.begin());
    index.insert(after, IndexEntry{range.begin, range.end});
    indexEnds.insert(indexEnds.begin() + static_cast<std::ptrdiff_t>(at), range.end);
    indexMaxima(at);
}

void VornMutationWatch::indexErase(const Range& range) noexcept {
    auto found = std::lower_bound(index.begin(), index.end(), range.begin,
                                  [](const IndexEntry& e, std::uintptr_t a) { return e.begin < a; });
    while (found != index.end() && found->begin == range.begin &&
           indexEnds[static_cast<std::size_t>(found - index.begin())] != range.end) {
        ++found;
    }
    if (found == index.end() || found->begin != range.begin) {
        indexed = false;  // not indexed after all: sort afresh
        return;
    }
    const auto at = static_cast<std::size_t>(found - index.begin());
    index.erase(found);
    indexEnds.erase(indexEnds.begin() + static_cast<std::ptrdiff_t>(at));
    indexMaxima(at);
}

bool VornMutationWatch::covers(std::uintptr_t address) noexcept {
    if (used == 0 || address < lowest || address >= highest) {
        return false;
    }
    if (address >= gapBegin && address < gapEnd) {
        return false;
    }
    if (used <= kScanLimit) {
        for (std::uint64_t i = 0; i < used; ++i) {
            if (ranges[i].begin <= address && address < ranges[i].end) {
                return true;
            }
        }
        return false;
    }
    if (!indexed) {
        rebuildIndex();
    }
    patches = 0;
    const auto last = index.begin() + static_cast<std::ptrdiff_t>(used);
    // The first entry starting after the address; one exists before it,
    // since the address is not below the lowest start.
    const auto after = std::upper_bound(index.begin(), last, address,
                                        [](std::uintptr_t a, const IndexEntry& e) { return a < e.begin; });
    const IndexEntry& before = *(after - 1);
    if (before.maxEnd > address) {
        return true;
    }
    // Nothing covers [before.maxEnd, next start): remember it.
    gapBegin = before.maxEnd;
    gapEnd = after == last ? highest : after->begin;
    return false;
}

void VornMutationWatch::record(std::uintptr_t begin, std::uintptr_t end) noexcept {
    if (begin == end) {
        return;
    }
    const Range range{begin, end};
    const std::size_t slot = probe(range);
    if (slots[slot].stamp == stamp) {
        return;
    }
    if (used == ranges.size()) {
        // Out of room: report a change rather than miss one.
        dirty = true;
        return;
    }
    // Member by member: a copy of the whole pair from the probe's argument
    // would read it back from memory just written.
    ranges[used].begin = begin;
    ranges[used].end = end;
    slots[slot] = Slot{stamp, used};
    ++used;
    if (indexed && patches < kPatchLimit) {
        ++patches;
        indexInsert(ranges[used - 1]);
    } else {
        indexed = false;
    }
    gapBegin = gapEnd = 0;
    lowest = used == 1 ? begin : std::min(lowest, begin);
    highest = used == 1 ? end : std::max(highest, end);
}

void VornMutationWatch::grow(std::size_t count) {
    // The index's room first: should the second growth fail, the index
    // merely has more room than the ranges need. Only room is reserved, as
    // the index is filled when it is built.
    if (index.capacity() < count) {
        index.reserve(count);
    }
    if (indexEnds.capacity() < count) {
        indexEnds.reserve(count);
    }
    if (ranges.size() >= count) {
        return;
    }
    // The larger table is allocated before the ranges grow, so a failure of
    // either leaves the watch as it was; the rehash itself cannot fail.
    std::vector<Slot> larger(slotsFor(count));
    ranges.resize(count);
    slots.swap(larger);
    rehash();
}

void VornMutationWatch::add(const void* start, std::uint64_t length) noexcept {
    if (length == 0) {
        return;
    }
    const std::uintptr_t begin = addressOf(start);
    RegistryLock lock;
    record(begin, endOf(begin, length));
}

VornMutationWatch::Range VornMutationWatch::rangeOf(const void* start, std::uint64_t length) noexcept {
    const std::uintptr_t begin = addressOf(start);
    return Range{begin, length == 0 ? begin : endOf(begin, length)};
}

void VornMutationWatch::assign(const std::vector<Range>& wanted) noexcept {
    RegistryLock lock;
    std::size_t next = 0;
    std::uint64_t kept = 0;
    for (; next < wanted.size(); ++next) {
        const Range& range = wanted[next];
        if (range.begin == range.end) {
            continue;
        }
        if (kept == used || !(ranges[kept] == range)) {
            break;
        }
        ++kept;
    }
    truncate(kept);
    for (; next < wanted.size(); ++next) {
        record(wanted[next].begin, wanted[next].end);
    }
}

void VornMutationWatch::truncate(std::uint64_t count) noexcept {
    if (count >= used) {
        return;
    }
    const bool patch = indexed && patches + (used - count) <= kPatchLimit;
    bool bounds = false;
    for (std::uint64_t i = count; i < used; ++i) {
        const Range& range = ranges[i];
        unslot(probe(range));
        if (patch && indexed) {
            indexErase(range);
        }
        bounds = bounds || range.begin == lowest || range.end == highest;
    }
    if (patch) {
        patches += used - count;
    } else {
        indexed = false;
    }
    used = count;
    gapBegin = gapEnd = 0;
    if (bounds) {
        lowest = std::numeric_limits<std::uintptr_t>::max();
        highest = 0;
        for (std::uint64_t i = 0; i < used; ++i) {
            lowest = std::min(lowest, ranges[i].begin);
            highest = std::max(highest, ranges[i].end);
        }
    }
}

void VornMutationWatch::renew() noexcept {
    RegistryLock lock;
    dirty = false;
    used = 0;
    rangesChanged();
}

void VornMutationWatch::clearRanges() noexcept {
    RegistryLock lock;
    used = 0;
    rangesChanged();
}

void VornMutationWatch::reserve(std::uint64_t count) {
    RegistryLock lock;
    grow(static_cast<std::size_t>(count));
}

bool VornMutationWatch::isDirty() const noexcept {
    RegistryLock lock;
    return dirty;
}

std::uint64_t VornMutationWatch::rangesInForce() const noexcept {
    RegistryLock lock;
    return used;
}

std::size_t VornMutationWatch::rangeCapacity() const noexcept {
    RegistryLock lock;
    return ranges.size();
}

VornMutationWatch::Range VornMutationWatch::rangeAt(std::size_t position) const noexcept {
    RegistryLock lock;
    return position < used ? ranges[position] : Range{};
}

void VornMutationWatch::write(const void* address) noexcept {
    const std::uintptr_t at = addressOf(address);
    RegistryLock lock;
    for (VornMutationWatch* watch : observers()) {
        if (!watch->dirty && watch->covers(at)) {
            watch->dirty = true;
        }
    }
}

void VornMutationWatch::addOwned(const void* owner, const void* start, std::uint64_t length) noexcept {
    if (length == 0) {
        return;
    }
    const std::uintptr_t begin = addressOf(start);
    const std::uintptr_t end = endOf(begin, length);
    RegistryLock lock;
    for (VornMutationWatch* watch : observers()) {
        if (watch->covers(addressOf(owner))) {
            watch->record(begin, end);
        }
    }
}

void VornMutationWatch::prepareOwned(const void* owner, std::uint64_t count) {
    // Thrown errors leave through the lock's destructor, which frees the gate:
    // a failed preparation must never stall every later store.
    RegistryLock lock;
    for (VornMutationWatch* watch : observers()) {
        if (!watch->covers(addressOf(owner))) {
            continue;
        }
        if (count > kMaxRanges - watch->used) {
            throw std::length_error("Observed resource range capacity exhausted");
        }
        const std::uint64_t needed = watch->used + count;
        if (watch->ranges.size() < needed) {
            watch->grow(static_cast<std::size_t>(needed));
        }
    }
}

void VornMutationWatch::retire(const void* start, std::uint64_t length) noexcept {
    if (length == 0) {
        return;
    }
    const std::uintptr_t begin = addressOf(start);
    const std::uintptr_t end = endOf(begin, length);
    RegistryLock lock;
    for (VornMutationWatch* watch : observers()) {
        std::uint64_t kept = 0;
        for (std::uint64_t i = 0; i < watch->used; ++i) {
            const Range range = watch->ranges[i];
            if (range.begin >= begin && range.end <= end) {
                continue;
            }
            watch->ranges[kept++] = range;
        }
        if (kept != watch->used) {
            watch->used = kept;
            watch->rangesChanged();
        }
    }
}

}  // namespace kestrin
