// A mutation watch over chosen objects, for tests that check which stores are
// announced, and a runner that gives each store its own fresh object.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/mutation_watch.h"

namespace kestrin::test {

class WatchProbe {
public:
    WatchProbe() = default;
    template <typename T>
    explicit WatchProbe(const T& object) {
        cover(object);
    }

    template <typename T>
    void cover(const T& object) {
        watch_.add(&object, sizeof object);
    }
    void cover(const void* start, std::size_t length) { watch_.add(start, length); }
    // Every address: the probe turns dirty on any announced store at all, so
    // that the stores into a value built inside a call can be seen.
    void coverAllMemory() { watch_.add(reinterpret_cast<const void*>(1), ~std::uint64_t{0}); }

    bool dirty() const { return watch_.isDirty(); }
    VornMutationWatch& watch() { return watch_; }

private:
    VornMutationWatch watch_;
};

template <typename T>
struct NamedStore {
    std::string name;
    std::function<void(T&)> store;
};

// For every store: a fresh object from `make`, watched over its own bytes
// (and whatever `coverMore` adds), must leave the watch clean until the store
// runs and dirty after it.
template <typename T>
void expectEveryStoreAnnounced(const std::function<std::unique_ptr<T>()>& make,
                               const std::vector<NamedStore<T>>& stores,
                               const std::function<void(WatchProbe&, const T&)>& coverMore = {}) {
    for (const auto& [name, store] : stores) {
        SCOPED_TRACE(name);
        const std::unique_ptr<T> object = make();
        WatchProbe probe(*object);
        if (coverMore) {
            coverMore(probe, *object);
        }
        EXPECT_FALSE(probe.dirty());
        store(*object);
        EXPECT_TRUE(probe.dirty());
    }
}

}  // namespace kestrin::test
