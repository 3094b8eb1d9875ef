// A whole outdoor frame composed through the real asset source, bridge and
// decoder and compared pixel for pixel with a picture the test paints
// itself: sky, water, ground tiles, a terrain sprite near and a scaled one
// further, an object, three monsters in the party's cell and a hit splat,
// each at the place the outdoor drawing rules give, then the interface.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/asset_source.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/monster_catalog.h"
#include "support/formats/map_values.h"
#include "support/model/world_loaders.h"
#include "support/rules/monster_file.h"
#include "support/view/frame_art.h"
#include "support/view/view_installation.h"
#include "view/map_composer.h"

namespace kestrin {
namespace {

using fixtures::FrameArt;
using fixtures::FrameArtPlacement;
using fixtures::FrameArtSprite;

constexpr VornMapIdentity kOutdoorFrameMap{VornSide::Hollin, 6};
constexpr std::uint8_t kOutdoorFrameImage = 9;

// Scaled draws use solid art; the object and monster cells carry offsets.
const std::vector<FrameArtSprite>& outdoorFrameSprites() {
    static const std::vector<FrameArtSprite> sprites{
        {"sky.sky", 2, 215, 20},          {"night.sky", 2, 215, 20},       {"water.out", 1, 215, 74},
        {"grass.srf", 5, 100, 20},        {"ltree.wal", 2, 60, 50},        {"snomnt.wal", 2, 60, 40, 0, 0, true},
        {"003.obj", 1, 30, 40, 100, 20, true}, {"009.mon", 8, 40, 50, 100, 60}, {"009.att", 4, 40, 50, 100, 60},
    };
    return sprites;
}

void outdoorFramePaint(IndexedFrame& expected, const std::string& name, std::uint64_t frame, int x, int y,
                       int scale = 0, int bottom = 141) {
    FrameArtPlacement placement{false, scale, 8, 8, 223, bottom};
    const FrameArtSprite& art =
        name == "charpow.icn" ? FrameArt::sprite(name) : FrameArt::sprite(outdoorFrameSprites(), name);
    FrameArt::paint(expected, art, frame, x, y, placement);
}

std::vector<VornActor> outdoorFrameMonsters(int count) {
    fixtures::MonRecord record = fixtures::MonRecord::combatProfileB();
    record.image = kOutdoorFrameImage;
    const VornMonsterRecord parsed = VornMonsterFormat::parse(fixtures::monFile({record}))[0];
    std::vector<VornActor> actors;
    for (int i = 0; i < count; ++i) {
        VornActor actor;
        actor.identity = {kOutdoorFrameMap, static_cast<std::uint64_t>(i)};
        actor.x = 5;
        actor.y = 5;
        actor.record = parsed;
        actor.hp = 20;
        actor.monsterId = 4;
        actors.push_back(actor);
    }
    return actors;
}

TEST(OutdoorFrame, fieldWithTerrainObjectMonstersAndSplatLandsExactly) {
    fixtures::ViewInstallation data;
    FrameArt::install(data);
    FrameArt::installBlocks(data, outdoorFrameSprites());

    fixtures::MapValue value = fixtures::MapValue::outdoor(kOutdoorFrameMap);
    value.surfaceKind(1, 2);   // surface slot 1: grass
    value.dat.wallTypes[1] = 2;  // terrain slot 1: "ltree"
    value.dat.wallTypes[3] = 7;  // terrain slot 3: "snomnt"
    value.outdoorLayers(5, 5, {1, 0, 0, 0})   // the party's cell: grass
        .outdoorLayers(5, 6, {1, 1, 0, 0})    // one ahead: grass and a tree
        .outdoorLayers(5, 7, {0, 3, 0, 0});   // two ahead: a mountain, scaled
    value.object(5, 6, 0, 3);
    fixtures::CountingLoaders loaders;
    VornMap map = value.build();
    map.geometry.flags2 = static_cast<std::uint16_t>(map.geometry.flags2 & ~0x4000U);
    loaders.maps[kOutdoorFrameMap] = map;
    loaders.objects[kOutdoorFrameMap] = fixtures::objectFileValue(kOutdoorFrameMap, value.mob);
    const std::unique_ptr<VornWorld> world = loaders.world();
    world->session.stageMonsters(kOutdoorFrameMap, outdoorFrameMonsters(3), 3, true);
    world->presentation.hitSplats[0] = {0, 1, 5, 0, 0, 0};  // amount 5: the small splat

    VornPartyState party;
    party.roster.characters[0].identity = 0;
    party.party.members = std::vector<std::uint8_t>{0};
    fixtures::ViewSource sources;
    VornAssetSource& source = sources.openScene(data);
    const HollinMapComposer composer;
    bool animated = false;
    const IndexedFrame actual = composer.compose(source, *world, party, {kOutdoorFrameMap, 5, 5, VornDirection::North},
                                                 {}, nullptr, 2, &animated, std::nullopt);
    EXPECT_TRUE(animated);

    IndexedFrame expected = FrameArt::backgroundFrame();
    outdoorFramePaint(expected, "sky.sky", 0, 8, 8);
    outdoorFramePaint(expected, "sky.sky", 1, 8, 25);
    outdoorFramePaint(expected, "water.out", 0, 8, 67);
    outdoorFramePaint(expected, "grass.srf", 4, 31, 93);      // one ahead
    outdoorFramePaint(expected, "grass.srf", 1, 8, 109);      // the party's cell
    outdoorFramePaint(expected, "snomnt.wal", 1, 32, 40, 6);  // two ahead
    outdoorFramePaint(expected, "003.obj", 0, -7, 25, 7);     // the object one ahead
    outdoorFramePaint(expected, "ltree.wal", 1, 32, 24);      // the tree one ahead
    // The party's cell: slots 1, 2 and 0 in draw order, cut at line 140.
    // Each walks at the frame its new presentation entry drew from the
    // world's fixed seed (1), monster 0 first: the top three bits of a draw.
    std::mt19937 seeded(1);
    std::uint64_t walking[3];
    for (std::uint64_t& frame : walking) {
        frame = seeded() >> 29;
    }
    outdoorFramePaint(expected, "009.mon", walking[1], -67, 2, 0, 140);
    outdoorFramePaint(expected, "009.mon", walking[2], 58, 2, 0, 140);
    outdoorFramePaint(expected, "009.mon", walking[0], -5, 2, 0, 140);
    outdoorFramePaint(expected, "charpow.icn", 0, 102, 73, 5, 140);
    FrameArt::paintQuietBorder(expected);
    FrameArt::paint(expected, "char01.fac", 0, 10, 150);
    FrameArt::paint(expected, "hpbars.icn", 4, 13, 182);
    FrameArt::paintButtons(expected);
    FrameArt::paintClosedMinimap(expected);
    EXPECT_EQ(fixtures::frameDifference(expected, actual), "");
}

}  // namespace
}  // namespace kestrin
