// Mutation watch: recording ranges, announcing stores, owned blocks, retiring
// memory, renewal, the registry and its lock. Addresses are plain numbers:
// the watch never reads the memory it covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "model/mutation_watch.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using Range = VornMutationWatch::Range;

const void* at(std::uintptr_t address) {
    return reinterpret_cast<const void*>(address);
}

void addRange(VornMutationWatch& watch, std::uintptr_t begin, std::uintptr_t end) {
    watch.add(at(begin), end - begin);
}

std::vector<Range> rangesOf(const VornMutationWatch& watch) {
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < watch.rangesInForce(); ++i) {
        ranges.push_back(watch.rangeAt(i));
    }
    return ranges;
}

bool registered(const VornMutationWatch* watch) {
    VornMutationWatch::RegistryLock lock;
    const auto& observers = VornMutationWatch::observers();
    return std::find(observers.begin(), observers.end(), watch) != observers.end();
}

TEST(VornMutationWatch, startsCleanWithEightSpareRangesAndRegistered) {
    VornMutationWatch watch;
    EXPECT_FALSE(watch.isDirty());
    EXPECT_EQ(watch.rangesInForce(), 0u);
    EXPECT_EQ(watch.rangeCapacity(), 8u);
    EXPECT_TRUE(registered(&watch));
}

TEST(VornMutationWatch, addRecordsEachDistinctRangeOnce) {
    VornMutationWatch watch;
    watch.add(at(100), 0);
    EXPECT_EQ(watch.rangesInForce(), 0u);
    addRange(watch, 100, 200);
    addRange(watch, 100, 200);
    addRange(watch, 100, 150);
    EXPECT_EQ(rangesOf(watch), (std::vector<Range>{{100, 200}, {100, 150}}));
    EXPECT_FALSE(watch.isDirty());
}

TEST(VornMutationWatch, aNinthRangeDirtiesAFullWatchWithoutRecordingIt) {
    VornMutationWatch watch;
    for (std::uintptr_t i = 0; i < 8; ++i) {
        addRange(watch, 1000 + 10 * i, 1005 + 10 * i);
    }
    EXPECT_FALSE(watch.isDirty());
    addRange(watch, 1000, 1005);  // a duplicate needs no room
    EXPECT_FALSE(watch.isDirty());
    addRange(watch, 5000, 5001);
    EXPECT_TRUE(watch.isDirty());
    EXPECT_EQ(watch.rangesInForce(), 8u);
    // The refused range is not watched: a later store there changes nothing
    // it did not already say.
    EXPECT_EQ(watch.rangeAt(8), Range{});
}

TEST(VornMutationWatch, writeHitsFromTheBeginUpToButNotIncludingTheEnd) {
    struct Case {
        std::uintptr_t address;
        bool hit;
    };
    for (const Case& c : {Case{99, false}, Case{100, true}, Case{150, true}, Case{199, true}, Case{200, false}}) {
        SCOPED_TRACE(c.address);
        VornMutationWatch watch;
        addRange(watch, 100, 200);
        VornMutationWatch::write(at(c.address));
        EXPECT_EQ(watch.isDirty(), c.hit);
    }
}

TEST(VornMutationWatch, writeMarksEveryCoveringWatchOnceAndNoOther) {
    VornMutationWatch twice;
    addRange(twice, 100, 200);
    addRange(twice, 150, 160);
    VornMutationWatch also;
    addRange(also, 140, 300);
    VornMutationWatch elsewhere;
    addRange(elsewhere, 300, 400);
    VornMutationWatch empty;

    VornMutationWatch::write(at(155));
    EXPECT_TRUE(twice.isDirty());
    EXPECT_TRUE(also.isDirty());
    EXPECT_FALSE(elsewhere.isDirty());
    EXPECT_FALSE(empty.isDirty());
}

TEST(VornMutationWatch, retireDropsRangesWhollyInsideAndKeepsTheOthersInOrder) {
    VornMutationWatch first;
    addRange(first, 90, 150);
    addRange(first, 100, 200);
    addRange(first, 150, 210);
    addRange(first, 120, 130);
    addRange(first, 500, 600);
    VornMutationWatch second;
    addRange(second, 110, 190);
    addRange(second, 10, 20);

    VornMutationWatch::retire(at(100), 100);
    EXPECT_EQ(rangesOf(first), (std::vector<Range>{{90, 150}, {150, 210}, {500, 600}}));
    EXPECT_EQ(rangesOf(second), (std::vector<Range>{{10, 20}}));
    EXPECT_FALSE(first.isDirty());
    // A store into the retired memory no longer reaches the watch.
    VornMutationWatch::write(at(180));
    EXPECT_FALSE(second.isDirty());

    VornMutationWatch::retire(at(0), 0);
    EXPECT_EQ(rangesOf(second).size(), 1u);
}

TEST(VornMutationWatch, retireLeavesTheDirtyFlagAlone) {
    VornMutationWatch watch;
    addRange(watch, 100, 200);
    VornMutationWatch::write(at(100));
    VornMutationWatch::retire(at(100), 100);
    EXPECT_TRUE(watch.isDirty());
    EXPECT_EQ(watch.rangesInForce(), 0u);
}

TEST(VornMutationWatch, renewCleansAndEmptiesAndKeepsTheCapacity) {
    VornMutationWatch watch;
    watch.reserve(40);
    addRange(watch, 100, 200);
    addRange(watch, 300, 400);
    VornMutationWatch::write(at(300));
    ASSERT_TRUE(watch.isDirty());

    watch.renew();
    EXPECT_FALSE(watch.isDirty());
    EXPECT_EQ(watch.rangesInForce(), 0u);
    EXPECT_EQ(watch.rangeCapacity(), 40u);
    VornMutationWatch::write(at(300));
    EXPECT_FALSE(watch.isDirty());
}

TEST(VornMutationWatch, prepareOwnedGrowsOnlyTheWatchesCoveringTheOwner) {
    VornMutationWatch covering;
    addRange(covering, 100, 200);
    addRange(covering, 300, 400);
    VornMutationWatch roomy;
    roomy.reserve(50);
    addRange(roomy, 150, 160);
    VornMutationWatch other;
    addRange(other, 500, 600);

    VornMutationWatch::prepareOwned(at(155), 20);
    EXPECT_EQ(covering.rangeCapacity(), 22u);  // used 2 + 20
    EXPECT_EQ(roomy.rangeCapacity(), 50u);     // never shrinks
    EXPECT_EQ(other.rangeCapacity(), 8u);

    VornMutationWatch::prepareOwned(at(9999), 100);
    EXPECT_EQ(covering.rangeCapacity(), 22u);
}

TEST(VornMutationWatch, addOwnedFollowsTheOwnerIntoEveryCoveringWatch) {
    VornMutationWatch covering;
    addRange(covering, 100, 200);
    VornMutationWatch other;
    addRange(other, 500, 600);

    VornMutationWatch::prepareOwned(at(100), 2);
    VornMutationWatch::addOwned(at(100), at(7000), 64);
    VornMutationWatch::addOwned(at(100), at(7000), 64);
    VornMutationWatch::addOwned(at(100), at(8000), 0);
    EXPECT_EQ(rangesOf(covering), (std::vector<Range>{{100, 200}, {7000, 7064}}));
    EXPECT_EQ(rangesOf(other), (std::vector<Range>{{500, 600}}));

    VornMutationWatch::write(at(7063));
    EXPECT_TRUE(covering.isDirty());
    EXPECT_FALSE(other.isDirty());
}

TEST(VornMutationWatch, addOwnedWithoutRoomDirtiesTheCoveringWatch) {
    VornMutationWatch watch;
    for (std::uintptr_t i = 0; i < 8; ++i) {
        addRange(watch, 100 + 10 * i, 105 + 10 * i);
    }
    VornMutationWatch::addOwned(at(100), at(9000), 8);
    EXPECT_TRUE(watch.isDirty());
    EXPECT_EQ(watch.rangesInForce(), 8u);
}

TEST(VornMutationWatch, prepareOwnedRefusesAnExhaustedCapacityAndFreesTheLock) {
    // Two ranges in force leave room for kMaxRanges - 2 more.
    VornMutationWatch full;
    addRange(full, 100, 200);
    addRange(full, 300, 400);
    VornMutationWatch later;
    addRange(later, 100, 200);

    EXPECT_EQ(test::thrownBy([] { VornMutationWatch::prepareOwned(at(150), VornMutationWatch::kMaxRanges - 1); }),
              "Observed resource range capacity exhausted");
    EXPECT_EQ(full.rangeCapacity(), 8u);
    EXPECT_EQ(later.rangeCapacity(), 8u);  // the refusal ended the call
    // The gate is free: a failed preparation must not stall later stores.
    EXPECT_EQ(VornMutationWatch::RegistryLock::gate().load(), 0);
    VornMutationWatch::write(at(150));
    EXPECT_TRUE(full.isDirty());
    EXPECT_TRUE(later.isDirty());
}

TEST(VornMutationWatch, destroyingAWatchRemovesOnlyItsOwnRegistryEntry) {
    VornMutationWatch before;
    addRange(before, 100, 200);
    const VornMutationWatch* gone = nullptr;
    {
        VornMutationWatch temporary;
        addRange(temporary, 100, 200);
        gone = &temporary;
        EXPECT_TRUE(registered(gone));
    }
    VornMutationWatch after;
    addRange(after, 100, 200);
    {
        VornMutationWatch::RegistryLock lock;
        const auto& observers = VornMutationWatch::observers();
        const auto first = std::find(observers.begin(), observers.end(), &before);
        const auto second = std::find(observers.begin(), observers.end(), &after);
        ASSERT_NE(first, observers.end());
        ASSERT_NE(second, observers.end());
        EXPECT_LT(first, second);
    }
    VornMutationWatch::write(at(150));
    EXPECT_TRUE(before.isDirty());
    EXPECT_TRUE(after.isDirty());
}

// The lookups (sorted index, bounding interval, remembered empty gap) must
// give exactly the answers of a plain scan, also while ranges come and go.
TEST(VornMutationWatch, largeWatchesAnswerLikeAPlainScan) {
    std::mt19937 random(20240601);  // fixed seed: the same ranges every run
    std::vector<Range> ranges;
    for (int i = 0; i < 300; ++i) {
        const std::uintptr_t begin = 10000 + random() % 100000;
        ranges.push_back({begin, begin + 1 + random() % 200});
    }
    const auto covered = [&](std::uintptr_t address) {
        return std::any_of(ranges.begin(), ranges.end(),
                           [&](const Range& r) { return r.begin <= address && address < r.end; });
    };

    VornMutationWatch watch;
    watch.reserve(ranges.size() + 1);
    const auto refill = [&] {
        watch.renew();
        for (const Range& r : ranges) {
            addRange(watch, r.begin, r.end);
        }
    };
    refill();
    int hits = 0;
    for (int probe = 0; probe < 400; ++probe) {
        const std::uintptr_t address = 9000 + random() % 103000;
        SCOPED_TRACE(address);
        VornMutationWatch::write(at(address));
        ASSERT_EQ(watch.isDirty(), covered(address));
        if (watch.isDirty()) {
            ++hits;
            refill();
        }
    }
    EXPECT_GT(hits, 50);
    EXPECT_LT(hits, 350);

    // A miss remembers its gap; a range added into that gap must still hit.
    std::uintptr_t gap = 9000;
    while (covered(gap)) {
        ++gap;
    }
    VornMutationWatch::write(at(gap));
    ASSERT_FALSE(watch.isDirty());
    addRange(watch, gap, gap + 1);
    VornMutationWatch::write(at(gap));
    EXPECT_TRUE(watch.isDirty());

    // Retiring the ranges under an address makes it a miss.
    refill();
    const Range retired = ranges[17];
    VornMutationWatch::retire(at(retired.begin), retired.end - retired.begin);
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [&](const Range& r) { return r.begin >= retired.begin && r.end <= retired.end; }),
                 ranges.end());
    VornMutationWatch::write(at(retired.begin));
    EXPECT_EQ(watch.isDirty(), covered(retired.begin));
}

TEST(VornMutationWatch, assignRecordsLikeAddAndKeepsTheDirtyFlag) {
    VornMutationWatch watch;
    addRange(watch, 100, 200);
    VornMutationWatch::write(at(150));
    ASSERT_TRUE(watch.isDirty());
    watch.assign({{300, 400}, {500, 500}, {300, 400}, {100, 200}});
    EXPECT_EQ(rangesOf(watch), (std::vector<Range>{{300, 400}, {100, 200}}));
    EXPECT_TRUE(watch.isDirty());

    VornMutationWatch full;
    std::vector<Range> nine;
    for (std::uintptr_t i = 0; i < 9; ++i) {
        nine.push_back({1000 + 10 * i, 1005 + 10 * i});
    }
    full.assign(nine);
    EXPECT_TRUE(full.isDirty());  // the ninth found no room
    EXPECT_EQ(full.rangesInForce(), 8u);
    EXPECT_EQ(VornMutationWatch::rangeOf(at(100), 0), (Range{100, 100}));
    EXPECT_EQ(VornMutationWatch::rangeOf(at(UINTPTR_MAX - 4), 10), (Range{UINTPTR_MAX - 4, UINTPTR_MAX}));
}

// Rebuilding through assign keeps the ranges the new list starts with and
// takes the rest in or out; the lookups, whose index is patched for a few
// ranges and sorted afresh for more, must still answer like a plain scan
// after every kind of change: several changes between lookups that miss,
// then a store that must hit.
TEST(VornMutationWatch, assignedRangesAnswerLikeAPlainScanThroughEveryChange) {
    std::mt19937 random(20260301);  // fixed seed: the same changes every run
    const auto fresh = [&random] {
        const std::uintptr_t begin = 10000 + random() % 50000;
        return Range{begin, begin + 1 + random() % 400};
    };
    std::vector<Range> list;
    for (int i = 0; i < 150; ++i) {
        list.push_back(fresh());
    }
    // What add would have recorded: empty and repeated ranges skipped.
    std::vector<Range> model;
    const auto record = [&] {
        model.clear();
        for (const Range& r : list) {
            if (r.begin != r.end && std::find(model.begin(), model.end(), r) == model.end()) {
                model.push_back(r);
            }
        }
    };
    const auto covered = [&model](std::uintptr_t address) {
        return std::any_of(model.begin(), model.end(),
                           [address](const Range& r) { return r.begin <= address && address < r.end; });
    };
    // A store that no range covers: it leaves the watch clean and makes the
    // watch look its index up (building or keeping it).
    const auto missOnce = [&] {
        std::uintptr_t address = 9000 + random() % 53000;
        while (covered(address)) {
            address = 9000 + random() % 53000;
        }
        VornMutationWatch::write(at(address));
        return address;
    };
    VornMutationWatch watch;
    watch.reserve(400);
    watch.assign(list);
    record();
    for (int step = 0; step < 500; ++step) {
        SCOPED_TRACE(step);
        for (int change = 0; change < 3; ++change) {
            switch (random() % 6) {
            case 0:
                list.push_back(fresh());
                break;
            case 1:
                list.pop_back();
                break;
            case 2:
                list[random() % list.size()] = fresh();
                break;
            case 3:
                list.push_back(list[random() % list.size()]);
                list.push_back(Range{list.back().begin, list.back().begin});
                break;
            case 4:
                list.resize(list.size() - 1 - random() % 20);
                break;
            default:
                for (int i = 0; i < 1 + static_cast<int>(random() % 25); ++i) {
                    list.push_back(fresh());
                }
            }
            if (list.size() > 380 || list.size() < 100) {
                list.resize(150, fresh());
            }
            watch.assign(list);
            record();
            ASSERT_EQ(rangesOf(watch), model);
            for (int probe = 0; probe < 4; ++probe) {
                const std::uintptr_t address = missOnce();
                ASSERT_FALSE(watch.isDirty()) << address;
            }
        }
        // Often one of the ranges at the end, which the changes took in.
        const std::size_t tail = std::min<std::size_t>(model.size(), 30);
        const Range& target = random() % 2 == 0 ? model[model.size() - 1 - random() % tail]
                                                : model[random() % model.size()];
        const std::uintptr_t address = target.begin + random() % (target.end - target.begin);
        VornMutationWatch::write(at(address));
        ASSERT_TRUE(watch.isDirty()) << address;
        watch.renew();
        watch.assign(list);
    }
}

// Recording at scale against a plain model: each distinct range recorded
// once in order of arrival, duplicates ignored even on a full watch, a new
// range on a full watch dirtying it, and emptying, retiring and growing all
// forgetting or keeping exactly what the model does.
TEST(VornMutationWatch, recordingManyRangesMatchesAPlainListThroughEveryChange) {
    std::mt19937 random(20261215);  // fixed seed: the same sequence every run
    VornMutationWatch watch;
    std::vector<Range> model;
    std::size_t capacity = 8;
    bool dirty = false;
    const auto compare = [&](int step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(watch.rangesInForce(), model.size());
        ASSERT_EQ(watch.rangeCapacity(), capacity);
        ASSERT_EQ(watch.isDirty(), dirty);
        ASSERT_EQ(rangesOf(watch), model);
    };
    for (int step = 0; step < 6000; ++step) {
        const unsigned action = random() % 1000;
        if (action < 960) {
            // Few distinct values, so duplicates are common.
            const std::uintptr_t begin = 4096 + 16 * (random() % 700);
            const Range range{begin, begin + 1 + random() % 3};
            addRange(watch, range.begin, range.end);
            if (std::find(model.begin(), model.end(), range) == model.end()) {
                if (model.size() < capacity) {
                    model.push_back(range);
                } else {
                    dirty = true;
                }
            }
        } else if (action < 975) {
            // Often less than the capacity already there: no change.
            const std::size_t more = model.size() + random() % 40;
            watch.reserve(more);
            capacity = std::max(capacity, more);
        } else if (action < 977) {
            watch.renew();
            model.clear();
            dirty = false;
        } else if (action < 979) {
            watch.clearRanges();
            model.clear();
        } else {
            const std::uintptr_t begin = 4096 + 16 * (random() % 700);
            const std::uintptr_t length = 16 * (1 + random() % 40);
            VornMutationWatch::retire(at(begin), length);
            model.erase(std::remove_if(model.begin(), model.end(),
                                       [&](const Range& r) { return r.begin >= begin && r.end <= begin + length; }),
                        model.end());
        }
        if (step % 50 == 0 || action >= 960) {
            ASSERT_NO_FATAL_FAILURE(compare(step));
        }
    }
    ASSERT_NO_FATAL_FAILURE(compare(6000));
    EXPECT_GT(capacity, 200u);
}

TEST(VornMutationWatch, aStoreWaitsWhileAnotherThreadHoldsTheLock) {
    VornMutationWatch watch;
    addRange(watch, 100, 200);
    std::atomic<bool> held{false};
    std::atomic<bool> releasing{false};
    std::thread holder([&] {
        VornMutationWatch::RegistryLock lock;
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        releasing = true;
    });
    while (!held) {
        std::this_thread::yield();
    }
    VornMutationWatch::write(at(150));
    EXPECT_TRUE(releasing);
    EXPECT_TRUE(watch.isDirty());
    holder.join();
}

}  // namespace
}  // namespace kestrin
