// One member of an installed new game replaced by the input (the first byte
// picks which), read through the asset source as the game does: the maps'
// geometry, heads, objects and events through the map loader, the party and
// flags, the map names, tavern texts, material names of the item catalogue,
// the cursor, the rest dream picture, a palette and a full-screen picture.
#include <stdexcept>

#include "formats/asset_source.h"
#include "formats/initial_party.h"
#include "formats/map_loader.h"
#include "fuzz_target.h"
#include "model/item_catalog.h"
#include "support/data/sprite_writer.h"
#include "support/formats/new_game_data.h"

namespace kestrin::fuzz {
namespace {

using fixtures::NewGameData;

enum class Place { Container0, Container1, Vorn, Umbr };

struct Member {
    Place place;
    const char* name;
};

constexpr Member kMembers[] = {
    {Place::Container0, "maze.chr"},     {Place::Container0, "maze.pty"},     {Place::Container1, "maze.pty"},
    {Place::Container0, "maze0001.dat"}, {Place::Container0, "maze0001.mob"}, {Place::Container0, "maze0001.evt"},
    {Place::Container1, "maze0053.dat"}, {Place::Vorn, "aaze0001.hed"},       {Place::Vorn, "tavern.bin"},
    {Place::Umbr, "tavern.bin"},         {Place::Umbr, "vorn0001.txt"},       {Place::Umbr, "mae.vrn"},
    {Place::Vorn, "mouse.icn"},          {Place::Vorn, "scene1.raw"},         {Place::Vorn, "title.pal"},
    {Place::Vorn, "title.raw"},
};
constexpr std::size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

void replace(std::vector<test::CcMember>& members, const std::string& name, Bytes bytes) {
    for (test::CcMember& member : members) {
        if (member.name == name) {
            member.bytes = std::move(bytes);
            return;
        }
    }
    members.emplace_back(name, std::move(bytes));
}

// The refusals the game shows for damaged data.
const std::initializer_list<std::string_view> kRefusals = {
    "maze", "aaze", "Map resources: not supported yet", "Requested map is not outdoors", "Invalid ",
    "Unterminated map name resource", "Missing", "Tavern string", "Oversized", "Incomplete", "Unable to decode sprite",
    "Unexpected monster sprite frame count", "Original Rest dream image is absent", "UMBR", "Hollin",
    "Truncated Hollin initial container", "Resource outside Hollin initial container", "Sprite resource integrity",
    "Unsupported or malformed ", "M16 sprite preflight: "};

void run(Input input) {
    if (input.empty()) return;
    const Member& member = kMembers[input[0] % kMemberCount];
    Bytes bytes(input.begin() + 1, input.end());

    NewGameData data;
    if (member.place == Place::Container0 || member.place == Place::Container1) {
        data.replaced[{member.place == Place::Container0 ? 0 : 1, member.name}] = std::move(bytes);
    }
    test::SceneInstallation scene = data.installation();
    if (member.place == Place::Vorn) replace(scene.vorn, member.name, std::move(bytes));
    if (member.place == Place::Umbr) replace(scene.umbr, member.name, std::move(bytes));
    VornAssetSource source(scene.write(scratchFolder() / "game"));

    const VornMapLoader loader;
    const VornMapIdentity shore{VornSide::Hollin, 1};
    refusable(kRefusals, [&] { loader.loadGeometryMap(source, shore); });
    refusable(kRefusals, [&] { loader.loadGeometryMap(source, {VornSide::Umbrane, 53}); });
    refusable(kRefusals, [&] { loader.loadObjects(source, shore); });
    refusable(kRefusals, [&] { loader.loadAreaA1(source); });
    refusable(kRefusals, [&] { VornPartyLoader{}.loadInitialParty(source); });
    refusable(kRefusals, [&] { VornGameFlagsLoader{}.loadInitialFlags(source); });
    refusable(kRefusals, [&] { source.mapName(shore); });
    // The first, a middle and the last string: each read walks the file from
    // its start, so these take every path the rest would.
    for (const std::uint64_t index : {0ULL, 1ULL, 38ULL, 77ULL}) {
        refusable(kRefusals, [&] { source.tavernString(index, VornSceneArchive::Vorn); });
        refusable(kRefusals, [&] { source.tavernString(index, VornSceneArchive::UmbrOnly); });
    }
    refusable(kRefusals, [&] { loadVornItemCatalog(source); });
    refusable(kRefusals, [&] { source.cursorImage(); });
    refusable(kRefusals, [&] { source.restDreamImage(VornSceneArchive::Vorn); });
    refusable(kRefusals, [&] { source.loadPalette("title.pal", VornSceneArchive::Vorn); });
    refusable(kRefusals, [&] { source.loadRawFramebuffer("title.raw", VornSceneArchive::Vorn); });
}

std::vector<Bytes> seeds() {
    // Each member as the new game holds it, so mutations start from a file
    // the game reads whole.
    const NewGameData data;
    std::vector<Bytes> seeds;
    for (std::size_t i = 0; i < kMemberCount; ++i) {
        const Member& m = kMembers[i];
        if (m.place == Place::Container0 || m.place == Place::Container1) {
            for (const test::CcMember& c : data.container(m.place == Place::Container0 ? 0 : 1)) {
                if (c.name == m.name) seeds.push_back(tagged(static_cast<std::uint8_t>(i), c.bytes));
            }
        } else {
            for (const test::CcMember& c : m.place == Place::Vorn ? data.vornMembers() : data.umbrMembers()) {
                if (c.name == m.name) seeds.push_back(tagged(static_cast<std::uint8_t>(i), c.bytes));
            }
        }
    }
    fixtures::MapNameText padded;
    padded.padTo = 40;
    seeds.push_back(tagged(10, padded.bytes()));
    Bytes materials;
    for (int k = 0; k < 131; ++k) {
        const std::string name = k == 0 ? "" : "metal" + std::to_string(k);
        materials.insert(materials.end(), name.begin(), name.end());
        materials.push_back(0);
    }
    seeds.push_back(tagged(11, materials));
    seeds.push_back(tagged(12, test::SpriteFile{}.build()));
    // A cursor whose only row claims more bytes than the file holds: the
    // preflight refuses it before the decoder sees it.
    test::SpriteFile cutRow;
    cutRow.frames[0].first.rows = Bytes{5, 0, 0};
    seeds.push_back(tagged(12, cutRow.build()));
    seeds.push_back(tagged(13, Bytes(320 * 200, 7)));
    seeds.push_back(tagged(14, Bytes(768, 0x3F)));
    seeds.push_back(tagged(15, Bytes(320 * 200, 9)));
    return seeds;
}

const Registration registered({"game_data", run, seeds, 1 + 64 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
