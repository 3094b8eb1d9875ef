// The mutation watch: every store into watched game state is announced here
// first, and every watch whose address ranges cover the stored address turns
// dirty. Restore guards own one watch each and read its dirty flag as the
// cheap first test of whether anything they snapshotted has been written.
//
// All live watches sit in one process-wide registry behind one spin lock; each
// operation below holds the lock for its whole duration. The lock is not
// re-entrant: nothing called while it is held takes it again or stores into
// watched state.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrin {

class VornMutationWatch {
public:
    // One watched stretch of memory, half-open [begin, end). A
    // value-initialised range holds two null addresses and covers nothing.
    struct Range {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;

        bool operator==(const Range&) const = default;
    };

    // The registry spin lock, held for the lifetime of an instance. Waiting
    // gives up the processor between attempts; there is no time limit.
    class RegistryLock {
    public:
        RegistryLock() noexcept;
        ~RegistryLock();
        RegistryLock(const RegistryLock&) = delete;
        RegistryLock& operator=(const RegistryLock&) = delete;

        // The one gate byte: 0 free, 1 taken.
        static std::atomic<std::uint8_t>& gate() noexcept;
    };

    // The most ranges a watch can hold (the element limit of its storage).
    static constexpr std::uint64_t kMaxRanges = (std::uint64_t{1} << 59) - 1;

    // Eight spare ranges, clean, registered.
    VornMutationWatch();
    ~VornMutationWatch();
    VornMutationWatch(const VornMutationWatch&) = delete;
    VornMutationWatch& operator=(const VornMutationWatch&) = delete;

    // Records [start, start + length) unless it is empty or already in force;
    // with no spare entry the watch turns dirty instead.
    void add(const void* start, std::uint64_t length) noexcept;
    // The range [start, start + length), its end kept inside the address
    // space, as add records it.
    static Range rangeOf(const void* start, std::uint64_t length) noexcept;
    // Makes the ranges in force those of `wanted`, in order, each as add
    // would record it (empty ones and duplicates skipped, no spare entry
    // dirtying the watch); the dirty flag stays. The ranges in force that
    // the list starts with are kept as they are: rebuilding ranges that
    // changed only at the end costs a comparison, not a rebuild of the
    // lookup aids.
    void assign(const std::vector<Range>& wanted) noexcept;

    // Clears the dirty flag and every range; the storage stays for reuse.
    void renew() noexcept;
    // Drops every range but keeps the dirty flag (a rebuild starts here).
    void clearRanges() noexcept;

    // Grows the range storage to at least `count` entries (restore guards
    // reserve what their rebuilds will need, so that adding never allocates).
    void reserve(std::uint64_t count);

    bool isDirty() const noexcept;
    std::uint64_t rangesInForce() const noexcept;
    std::size_t rangeCapacity() const noexcept;
    // Range `index` of those in force; a value-initialised range past them.
    Range rangeAt(std::size_t index) const noexcept;

    // Announces a store to `address`: every watch with a range in force that
    // contains it turns dirty.
    static void write(const void* address) noexcept;

    // Every watch covering `owner` also records [start, start + length).
    static void addOwned(const void* owner, const void* start, std::uint64_t length) noexcept;

    // Every watch covering `owner` gets room for `count` more ranges. Throws
    // std::length_error "Observed resource range capacity exhausted" when a
    // watch cannot take that many; watches already grown stay grown.
    static void prepareOwned(const void* owner, std::uint64_t count);

    // Drops, from every watch, the ranges lying wholly inside
    // [start, start + length): memory about to be freed.
    static void retire(const void* start, std::uint64_t length) noexcept;

    // The live watches in order of registration. Use under the lock only.
    static std::vector<VornMutationWatch*>& observers();

private:
    // The ranges in force sorted by start, each with the largest end among
    // it and those before it, so a lookup is one binary search.
    struct IndexEntry {
        std::uintptr_t begin = 0;
        std::uintptr_t maxEnd = 0;
    };

    bool covers(std::uintptr_t address) noexcept;
    void record(std::uintptr_t begin, std::uintptr_t end) noexcept;
    void grow(std::size_t count);
    void rebuildIndex() noexcept;
    void rangesChanged() noexcept;
    // Drops the ranges in force from position `count` on.
    void truncate(std::uint64_t count) noexcept;
    // Patches of a built index, one range in or out.
    void indexInsert(const Range& range) noexcept;
    void indexErase(const Range& range) noexcept;
    void indexMaxima(std::size_t from) noexcept;
    // The first slot of `range`'s probe run.
    std::size_t home(const Range& range) const noexcept;
    // The slot where `range` is, or the first free slot of its probe run.
    std::size_t probe(const Range& range) const noexcept;
    // Frees a slot, moving later entries of its run back (linear probing).
    void unslot(std::size_t slot) noexcept;
    void rehash() noexcept;

    std::vector<Range> ranges;  // length = range capacity
    std::uint64_t used = 0;     // leading entries of `ranges` in force
    bool dirty = false;

    // Lookup aids, rebuilt from the ranges in force and never allocated while
    // a store is announced: the bounding interval of all ranges, the sorted
    // index (room reserved for as many entries as `ranges` holds), and the
    // last interval a lookup proved empty, which answers the run of stores
    // into one unwatched object. A built index takes a few ranges in or out
    // in place (`patches` since it was last read); more are cheaper sorted
    // afresh. Each entry's own end, which only those patches need, is kept
    // apart (`indexEnds`, in index order), so that lookups read no more
    // than begins and maxima.
    std::vector<IndexEntry> index;
    std::vector<std::uintptr_t> indexEnds;
    bool indexed = false;
    std::uint64_t patches = 0;
    std::uintptr_t lowest = 0;
    std::uintptr_t highest = 0;
    std::uintptr_t gapBegin = 0;
    std::uintptr_t gapEnd = 0;

    // The duplicate check of `record`: an open-addressing table from range
    // to its position in `ranges`, at least twice as many slots as `ranges`
    // holds (so a probe always ends), sized where `ranges` grows. A slot
    // counts only when it carries the current stamp, so emptying the watch
    // is one increment.
    struct Slot {
        std::uint64_t stamp = 0;
        std::uint64_t position = 0;
    };
    std::vector<Slot> slots;
    std::uint64_t stamp = 1;
};

// A plain store announced first: for plain values (parse results, map values)
// that live inside watched state without being watched values themselves.
template <typename T, typename U>
void vornWatchedStore(T& target, U&& value) {
    VornMutationWatch::write(&target);
    target = std::forward<U>(value);
}

}  // namespace kestrin
