// The visual metadata table (hollin.dat, umbr.dat) and a map's object file as
// the frame composer reads them: the resolver loaded with the table for both
// sides, then every object of the file resolved from every facing, with and
// without an animation step and with every picture-table index. The first
// byte says which of the two the rest is (the other a valid one) and the
// map's side.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "formats/map_loader.h"
#include "fuzz_target.h"
#include "support/formats/map_files.h"
#include "view/object_visual.h"

namespace kestrin::fuzz {
namespace {

enum : std::uint8_t { kInputIsTable = 1, kUmbrane = 2 };

const std::initializer_list<std::string_view> kRefusals = {
    "hollin.dat: empty metadata", "hollin.dat: truncated metadata table (expected 1452 bytes)",
    "hollin.dat: unexpected trailing metadata bytes", "maze"};

// Entry n animates over n % 5 .. n % 7 and mirrors the odd directions.
Bytes metadataTable() {
    Bytes table;
    for (std::size_t n = 0; n < VornHollinVisualMetadata::kEntries; ++n) {
        for (std::uint8_t r = 0; r < 4; ++r) table.push_back(static_cast<std::uint8_t>((n + r) % 5));
        for (std::uint8_t r = 0; r < 4; ++r) table.push_back(r & 1);
        for (std::uint8_t r = 0; r < 4; ++r) table.push_back(static_cast<std::uint8_t>((n + r) % 7));
    }
    return table;
}

// Objects of pictures inside the table, past it, past every sprite name and
// none, facing every way.
Bytes objectFile() {
    fixtures::MobFile mob;
    mob.objectSprites = {0, 7, 99, 100, 120, 121, 200, 254, fixtures::MobFile::kEmpty, 3, 4, 5, 6, 8, 9, 10};
    for (std::uint8_t slot = 0; slot < 16; ++slot) {
        mob.objects.push_back({static_cast<std::int8_t>(slot), static_cast<std::int8_t>(15 - slot), slot,
                               static_cast<std::uint8_t>(slot % 4)});
    }
    return mob.bytes();
}

void check(const VornObjectVisual& visual) {
    const std::uint64_t last = std::max(visual.firstFrame, visual.lastFrame);
    if (visual.drawable() && (visual.frame < visual.firstFrame || visual.frame > last)) {
        std::fprintf(stderr, "object_visuals: frame %llu outside %llu..%llu\n",
                     static_cast<unsigned long long>(visual.frame), static_cast<unsigned long long>(visual.firstFrame),
                     static_cast<unsigned long long>(visual.lastFrame));
        std::abort();
    }
}

void run(Input input) {
    if (input.empty()) return;
    const bool isTable = (input[0] & kInputIsTable) != 0;
    const Bytes rest(input.begin() + 1, input.end());
    const Bytes table = isTable ? rest : metadataTable();
    const Bytes mob = isTable ? objectFile() : rest;
    const VornMapIdentity identity{(input[0] & kUmbrane) ? VornSide::Umbrane : VornSide::Hollin, 1};

    VornObjectVisualResolver resolver;
    VornObjectFile file;
    try {
        // Both sides from the one table, as load fills them.
        const VornHollinVisualMetadata parsed = VornHollinVisualMetadata::parse(table);
        resolver.tables = {parsed, parsed};
        file = VornMapLoader{}.loadObjects([&](const std::string&) { return std::optional<Bytes>(mob); }, identity);
    } catch (const std::runtime_error& e) {
        expectMessage(e, kRefusals);
        return;
    }
    std::vector<std::optional<std::uint8_t>> tables = {std::nullopt};
    for (std::uint8_t t = 0; t <= 16; ++t) tables.push_back(t);
    for (std::uint64_t index = 0; index <= file.entities.objects.size(); ++index) {
        for (std::uint8_t facing = 0; facing <= 4; ++facing) {
            for (const std::optional<std::uint64_t> step :
                 {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0},
                  std::optional<std::uint64_t>{std::numeric_limits<std::uint64_t>::max()}}) {
                check(resolver.resolve(file, index, static_cast<VornDirection>(facing), step));
            }
        }
        for (const std::optional<std::uint8_t>& t : tables) {
            check(resolver.resolve(file, index, VornDirection::East, 3, t));
        }
    }
}

std::vector<Bytes> seeds() {
    fixtures::MobFile plain;
    plain.objectSprites[0] = 12;
    plain.objects = {{1, 2, 0, 1}, {3, 4, 0, 5}};
    return {tagged(kInputIsTable, metadataTable()), tagged(kInputIsTable | kUmbrane, Bytes(1452, 0)),
            tagged(0, objectFile()), tagged(kUmbrane, plain.bytes())};
}

const Registration registered({"object_visuals", run, seeds, 4096});

}  // namespace
}  // namespace kestrin::fuzz
