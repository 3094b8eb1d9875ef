// Speed of the mutation watch with the registry filled as restore guards fill
// it: four watches of about three thousand ranges over heap blocks, one of
// them also covering a live party state. Measured: a store that touches no
// watched range (the same object again and again, and stores scattered over
// many unwatched objects), a whole party-state copy (some 13,000 announced
// stores into a fresh object), a copy assigned into the watched live state,
// and recording thousands of distinct ranges into one watch.
#include "model/party_state.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kestrin {
namespace {

constexpr int kWatches = 4;
constexpr int kRangesPerWatch = 3000;
constexpr int kScattered = 64;

using Block = std::array<std::byte, 96>;

// A party state with every part of its ordinary state present and busy.
std::unique_ptr<VornPartyState> fullPartyState() {
    auto state = std::make_unique<VornPartyState>();
    for (std::size_t i = 0; i < VornRoster::kSize; ++i) {
        VornCharacter& character = state->roster.characters[i];
        character = vornDeletedCharacter(static_cast<std::uint8_t>(i));
        character.name = "Member " + std::to_string(i);
        character.levelPermanent = 5;
        for (std::size_t slot = 0; slot < 9; ++slot) {
            character.weapons[slot] = VornItem{3, static_cast<std::uint8_t>(slot + 1), 0, 0};
        }
    }
    state->gameplayContext.emplace();
    state->purse = VornPurse{1000, 10};
    state->serviceEconomy.emplace();
    state->worldFlags.emplace();
    state->party = VornParty::fromRosterIds({0, 1, 2, 3, 4, 5});
    state->loadNotices.push_back("loaded");
    return state;
}

// The registry as guards leave it. Blocks, the live state and the unwatched
// values are allocated interleaved, so the unwatched ones lie inside every
// watch's span of addresses rather than conveniently outside it.
struct FilledRegistry {
    std::vector<std::unique_ptr<Block>> blocks;
    std::vector<std::unique_ptr<VornMutable<std::uint32_t>>> unwatched;
    std::unique_ptr<VornPartyState> live;
    std::unique_ptr<VornPartyState> source;
    std::array<std::unique_ptr<VornMutationWatch>, kWatches> watches;

    FilledRegistry() {
        for (int i = 0; i < kWatches * kRangesPerWatch; ++i) {
            blocks.push_back(std::make_unique<Block>());
            if (i % (kWatches * kRangesPerWatch / kScattered) == 0) {
                unwatched.push_back(std::make_unique<VornMutable<std::uint32_t>>());
            }
            if (i == kWatches * kRangesPerWatch / 2) {
                live = fullPartyState();
            }
        }
        source = fullPartyState();
        for (int w = 0; w < kWatches; ++w) {
            watches[w] = std::make_unique<VornMutationWatch>();
            watches[w]->reserve(kRangesPerWatch + 8);
        }
        rebuildRanges();
    }

    // As a guard's refresh does: every range added again from scratch.
    void rebuildRanges() {
        for (int w = 0; w < kWatches; ++w) {
            VornMutationWatch& watch = *watches[w];
            watch.renew();
            for (int i = w; i < kWatches * kRangesPerWatch; i += kWatches) {
                watch.add(blocks[i].get(), sizeof(Block));
            }
        }
        VornMutationWatch& guard = *watches[0];
        guard.add(live.get(), sizeof(VornPartyState));
        guard.add(live->party.members.data(), live->party.members.size());
        guard.add(live->party.dismissedList.data(), live->party.dismissedList.size());
    }
};

FilledRegistry& registry() {
    static FilledRegistry filled;
    return filled;
}

void BM_StoreOutsideWatchedRanges(benchmark::State& state) {
    VornMutable<std::uint32_t>& value = *registry().unwatched.front();
    std::uint32_t i = 0;
    for (auto _ : state) {
        value = ++i;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreOutsideWatchedRanges);

// Each store goes to another unwatched object, so no remembered gap helps.
void BM_StoreOutsideWatchedRangesScattered(benchmark::State& state) {
    auto& values = registry().unwatched;
    std::uint32_t i = 0;
    for (auto _ : state) {
        *values[i % values.size()] = i;
        ++i;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreOutsideWatchedRangesScattered);

void BM_PartyStateCopy(benchmark::State& state) {
    const VornPartyState& live = *registry().live;
    for (auto _ : state) {
        VornPartyState copy(live);
        benchmark::DoNotOptimize(copy.ownerIdentity);
    }
    state.SetLabel("fresh copy of the watched live state");
}
BENCHMARK(BM_PartyStateCopy)->Unit(benchmark::kMicrosecond);

// Assigning into the watched state: a copy of the source, then an exchange
// of every member, each store announced on both sides. The guard is clean
// before each assignment, as a fresh guard would be.
void BM_PartyStateAssignIntoWatched(benchmark::State& state) {
    FilledRegistry& filled = registry();
    for (auto _ : state) {
        state.PauseTiming();
        filled.rebuildRanges();
        state.ResumeTiming();
        *filled.live = *filled.source;
    }
    if (!filled.watches[0]->isDirty()) {
        state.SkipWithError("the guard watch did not see the assignment");
    }
}
BENCHMARK(BM_PartyStateAssignIntoWatched)->Unit(benchmark::kMicrosecond);

// A guard's rebuild over many distinct ranges, as a restore of many saved
// maps makes it: renewed, then every range added, each checked against those
// already in force. The count is the number of ranges.
void BM_RecordManyDistinctRanges(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<Block> memory(count);
    VornMutationWatch watch;
    watch.reserve(count);
    for (auto _ : state) {
        watch.renew();
        for (const Block& block : memory) {
            watch.add(&block, sizeof(Block));
        }
        benchmark::DoNotOptimize(watch.rangesInForce());
    }
    if (watch.rangesInForce() != count || watch.isDirty()) {
        state.SkipWithError("the watch did not record every range");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_RecordManyDistinctRanges)->Arg(64)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin
