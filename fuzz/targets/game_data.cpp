// One member of an installed new game replaced by the input (the first byte
// picks which), read through the asset source as the game does: the maps'
// geometry, heads, objects and events through the map loader, the party and
// flags, the map names, tavern texts, material names of the item catalogue,
// the cursor and the rest dream picture.
#include <stdexcept>

#include "formats/asset_source.h"
#include "formats/initial_party.h"
#include "formats/map_loader.h"
#include "fuzz_target.h"
#include "model/item_catalog.h"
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
    {Place::Vorn, "mouse.icn"},          {Place::Vorn, "scene1.raw"},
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
    "Unsupported or malformed "};

template <typename Read>
void refusable(Read read) {
    try {
        read();
    } catch (const std::runtime_error& e) {
        expectMessage(e, kRefusals);
    } catch (const std::invalid_argument& e) {
        expectMessage(e, kRefusals);
    }
}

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
    refusable([&] { loader.loadGeometryMap(source, shore); });
    refusable([&] { loader.loadGeometryMap(source, {VornSide::Umbrane, 53}); });
    refusable([&] { loader.loadObjects(source, shore); });
    refusable([&] { loader.loadAreaA1(source); });
    refusable([&] { VornPartyLoader{}.loadInitialParty(source); });
    refusable([&] { VornGameFlagsLoader{}.loadInitialFlags(source); });
    refusable([&] { source.mapName(shore); });
    for (std::uint64_t index = 0; index <= 77; ++index) {
        refusable([&] { source.tavernString(index, VornSceneArchive::Vorn); });
        refusable([&] { source.tavernString(index, VornSceneArchive::UmbrOnly); });
    }
    refusable([&] { loadVornItemCatalog(source); });
    refusable([&] { source.cursorImage(); });
    refusable([&] { source.restDreamImage(VornSceneArchive::Vorn); });
}

Bytes tagged(std::size_t index, const Bytes& bytes) {
    Bytes out{static_cast<std::uint8_t>(index)};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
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
                if (c.name == m.name) seeds.push_back(tagged(i, c.bytes));
            }
        } else {
            for (const test::CcMember& c : m.place == Place::Vorn ? data.vornMembers() : data.umbrMembers()) {
                if (c.name == m.name) seeds.push_back(tagged(i, c.bytes));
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
    return seeds;
}

const Registration registered({"game_data", run, seeds, 1 + 64 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
