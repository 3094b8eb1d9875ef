// The mutation watch registry and its spin lock. Results are those of a plain
// scan of every watch's ranges in force (one hit per watch is enough); the
// lookups only reach them faster: a watch that is already dirty cannot change,
// an address outside a watch's bounding interval misses it, and an address in
// the last gap a lookup found empty misses it too.
#include "model/mutation_watch.h"

#include <sched.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kestrin {

namespace {

// Below this many ranges a straight scan beats building the sorted index.
constexpr std::uint64_t kScanLimit = 16;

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

std::size_t VornMutationWatch::probe(const Range& range) const noexcept {
    const std::size_t mask = slots.size() - 1;
    std::uint64_t mixed = (static_cast<std::uint64_t>(range.begin) ^ (static_cast<std::uint64_t>(range.end) << 1)) *
                          0x9E3779B97F4A7C15ull;
    mixed ^= mixed >> 29;
    for (std::size_t slot = static_cast<std::size_t>(mixed) & mask;; slot = (slot + 1) & mask) {
        if (slots[slot].stamp != stamp || ranges[slots[slot].position] == range) {
            return slot;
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
    for (std::uint64_t i = 1; i < used; ++i) {
        index[i].maxEnd = std::max(index[i].maxEnd, index[i - 1].maxEnd);
    }
    indexed = true;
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
    ranges[used] = range;
    slots[slot] = Slot{stamp, used};
    ++used;
    indexed = false;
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
