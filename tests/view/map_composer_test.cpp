// The gameplay frame composer over a real world and asset source: an indoor
// frame whose interface, border and minimap are compared pixel for pixel
// with a picture painted from the block art (the scene window itself is
// taken from the composed frame), the animated mark, Direction Sense and the
// minimap inside a composition, and the archive rules of its callbacks.
#include "view/map_composer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/asset_source.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/data/file_open_watch.h"
#include "support/data/scene_installation.h"
#include "support/formats/map_values.h"
#include "support/model/world_loaders.h"
#include "support/view/frame_art.h"
#include "support/view/view_installation.h"

namespace kestrin {
namespace {

using fixtures::FrameArt;

constexpr VornMapIdentity kComposerIndoor{VornSide::Hollin, 3};

std::vector<fixtures::FrameArtSprite> composerSceneSprites() {
    std::vector<fixtures::FrameArtSprite> sprites{{"town.sky", 4, 40, 12}, {"town.gnd", 4, 40, 12}, {"sky.sky", 4, 40, 12}, {"night.sky", 4, 40, 12},
                                                  {"stown.swl", 40, 8, 8}};
    for (int i = 1; i <= 4; ++i) {
        sprites.push_back({"ftown" + std::to_string(i) + ".fwl", 40, 8, 8});
    }
    for (const char* surface : {"water.srf", "dirt.srf", "grass.srf", "snow.srf", "swamp.srf", "lava.srf",
                                "desert.srf", "road.srf", "dwater.srf", "tflr.srf", "sky.srf", "croad.srf",
                                "sewer.srf", "cloud.srf", "scortch.srf", "space.srf"}) {
        sprites.push_back({surface, 40, 8, 8});
    }
    return sprites;
}

VornPartyState composerParty(const std::vector<std::uint8_t>& members) {
    VornPartyState party;
    for (std::size_t id = 0; id < VornRoster::kSize; ++id) {
        party.roster.characters[id].identity = static_cast<std::uint8_t>(id);
    }
    party.party.members = members;
    return party;
}

class MapComposer : public ::testing::Test {
protected:
    void SetUp() override {
        FrameArt::install(data);
        FrameArt::installBlocks(data, composerSceneSprites());
        VornMap map = fixtures::MapValue::indoor(kComposerIndoor).build();
        map.geometry.flags2 = static_cast<std::uint16_t>(map.geometry.flags2 & ~0x4000U);  // lit
        loaders.maps[kComposerIndoor] = map;
        loaders.objects[kComposerIndoor] = fixtures::objectFileValue(kComposerIndoor);
        world = loaders.world();
    }

    IndexedFrame compose(const VornPartyState& party, bool* animated = nullptr) {
        VornAssetSource& source = sources.openScene(data);
        return composer.compose(source, *world, party, camera, {}, &unsupported, 2, animated, std::nullopt);
    }

    fixtures::ViewInstallation data;
    fixtures::ViewSource sources;
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornCamera camera{kComposerIndoor, 5, 5, VornDirection::South};
    HollinMapComposer composer;
    std::vector<VornObjectVisual> unsupported;
};

TEST_F(MapComposer, indoorFrameDrawsBorderInterfaceLetterAndClosedMinimapInOrder) {
    VornPartyState party = composerParty({0});
    party.roster.characters[0].skills[6] = 1;  // Direction Sense
    bool animated = true;
    const IndexedFrame actual = compose(party, &animated);
    EXPECT_FALSE(animated);

    IndexedFrame expected = FrameArt::backgroundFrame();
    for (int y = 8; y < 141; ++y) {
        for (int x = 8; x < 223; ++x) {
            const auto i = static_cast<std::size_t>(y * 320 + x);
            expected.pixels[i] = actual.pixels[i];
        }
    }
    const std::vector<std::tuple<const char*, int, int, int>> border{
        {"global.icn", 0, 8, 8},   {"border.icn", 16, 0, 82}, {"border.icn", 28, 194, 91},
        {"border.icn", 40, 107, 9}, {"border.icn", 0, 0, 32},  {"border.icn", 8, 215, 32},
        {"fecp.brd", 0, 2, 2},     {"fecp.brd", 2, 219, 2},   {"fecp.brd", 4, 2, 134},
        {"fecp.brd", 6, 219, 134}, {"bless.icn", 16, 33, 137}, {"restorex.icn", 0, 8, 149},
        {"char01.fac", 0, 10, 150}, {"hpbars.icn", 4, 13, 182},
    };
    for (const auto& [name, frame, x, y] : border) {
        FrameArt::paint(expected, name, static_cast<std::uint64_t>(frame), x, y);
    }
    const int buttons[][3] = {{0, 235, 75},   {2, 260, 75},   {4, 286, 75},   {6, 235, 96},
                              {8, 260, 96},   {10, 286, 96},  {12, 235, 117}, {14, 260, 117},
                              {16, 286, 117}, {18, 109, 137}, {20, 235, 148}, {22, 260, 148},
                              {24, 286, 148}, {26, 235, 169}, {28, 260, 169}, {30, 286, 169}};
    for (const auto& button : buttons) {
        FrameArt::paint(expected, "main.icn", static_cast<std::uint64_t>(button[0]), button[1], button[2]);
    }
    // The facing letter of the default font: one dot of text colour 8.
    expected.pixels[139 * 320 + 113] = 49;
    // The closed minimap panel, clipped to the panel.
    FrameArt::paint(expected, "global.icn", 5, 232, 9, 223, 9, 317, 74);
    EXPECT_EQ(fixtures::frameDifference(expected, actual), "");
    // The border's counters stepped once.
    EXPECT_EQ(world->presentation.faceCounter, 1U);
}

TEST_F(MapComposer, partyEffectsAndIndicatorsMarkTheFrameAnimated) {
    struct Case {
        std::optional<int> effect;
        bool thinWall;
        bool danger;
        std::uint8_t skill;
        bool animated;
    };
    const Case cases[] = {
        {std::nullopt, false, false, 0, false}, {0, false, false, 0, true},       {5, false, false, 0, true},
        {8, false, false, 0, true},             {1, false, false, 0, false},      {std::nullopt, false, true, 16, false},
        {std::nullopt, false, true, 17, true},  {std::nullopt, true, true, 17, true},
    };
    // The indoor build sets the thin-wall flag from the view itself (no thin
    // wall here), so only the danger indicator is driven from outside.
    for (const Case& c : cases) {
        VornPartyState party = composerParty({0});
        if (c.effect) {
            party.gameplayContext.emplace().effects[static_cast<std::size_t>(*c.effect)] = 1;
            party.gameplayContext->minutes = 600;
        }
        if (c.skill != 0) {
            party.roster.characters[0].skills[c.skill] = 1;
        }
        world->presentation.thinWallInView = c.thinWall;
        world->presentation.dangerSensed = c.danger;
        bool animated = !c.animated;
        compose(party, &animated);
        EXPECT_EQ(animated, c.animated) << (c.effect ? *c.effect : -1) << " " << int(c.skill);
    }
}

TEST_F(MapComposer, openMinimapDrawsTheTilesOfTheMap) {
    VornPartyState party = composerParty({0});
    party.gameplayContext.emplace().effects[1] = 1;  // automap
    party.gameplayContext->minutes = 600;
    const IndexedFrame actual = compose(party);
    // Every window cell is unexplored: covered with tile frame 1, the party marker over
    // window cell (4, 4) before them, the panel frame last.
    IndexedFrame expected = actual;
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            FrameArt::paint(expected, "town.til", 1, 237 + 10 * c, 12 + 8 * r, 223, 9, 317, 74);
        }
    }
    FrameArt::paint(expected, "global.icn", 6, 223, 3, 223, 9, 317, 74);
    EXPECT_EQ(fixtures::frameDifference(expected, actual), "");
    const std::size_t corner = 12 * 320 + 237;
    EXPECT_EQ(actual.pixels[corner], FrameArt::kMarker);
}

TEST_F(MapComposer, nightRunsFrom2100To0459) {
    const auto at = [&](std::uint16_t minutes) {
        VornPartyState party = composerParty({0});
        party.gameplayContext.emplace().minutes = minutes;
        return compose(party);
    };
    const IndexedFrame early = at(299);
    const IndexedFrame morning = at(300);
    EXPECT_NE(fixtures::frameDifference(early, morning), "");
    EXPECT_EQ(fixtures::frameDifference(early, at(1260)), "");
    EXPECT_EQ(fixtures::frameDifference(morning, at(1259)), "");
    // Without a gameplay context it is day.
    EXPECT_EQ(fixtures::frameDifference(morning, compose(composerParty({0}))), "");
}

// A busy scene composed again and again while nothing changes: after the
// first frame, nothing of the installation is opened or read again.
TEST_F(MapComposer, anUnchangedSceneOpensNoInstalledFileAfterItsFirstFrame) {
    VornPartyState party = composerParty({0});
    party.roster.characters[0].skills[6] = 1;  // Direction Sense
    party.gameplayContext.emplace().effects[1] = 1;  // the minimap open
    party.gameplayContext->minutes = 600;
    VornAssetSource& source = sources.openScene(data);
    test::FileOpenWatch watch({test::SceneInstallation::archivePath(sources.folder(), "VORN.CC").parent_path(),
                               test::SceneInstallation::worldFolder(sources.folder())});
    const IndexedFrame first = composer.compose(source, *world, party, camera, {}, &unsupported, 2, nullptr,
                                                std::nullopt);
    EXPECT_GT(watch.takeOpens(), 0u);
    for (int frame = 0; frame < 5; ++frame) {
        const IndexedFrame again = composer.compose(source, *world, party, camera, {}, &unsupported, 2, nullptr,
                                                    std::nullopt);
        EXPECT_EQ(fixtures::frameDifference(first, again), "") << frame;
    }
    std::vector<std::string> opened;
    EXPECT_EQ(watch.takeOpens(&opened), 0u) << (opened.empty() ? "" : opened.front());
}

// The kept background and palette belong to the asset source: a new source
// over an installation rewritten in place (same paths, same sizes) shows the
// new ones with the same composer.
TEST_F(MapComposer, aNewSourceShowsItsOwnInstallationsBackground) {
    const VornPartyState party = composerParty({0});
    const IndexedFrame before = compose(party);
    for (test::CcMember& member : data.vornMembers) {
        if (member.name == "back.raw") {
            for (std::uint8_t& pixel : member.bytes) pixel = static_cast<std::uint8_t>(pixel + 4);
        } else if (member.name == "kv4.pal") {
            for (std::uint8_t& component : member.bytes) component = static_cast<std::uint8_t>(63 - component);
        }
    }
    const IndexedFrame after = compose(party);
    std::size_t background = 0;
    for (std::size_t i = 0; i < before.pixels.size(); ++i) {
        if (before.pixels[i] >= 200 && before.pixels[i] <= 203) {
            ++background;
            ASSERT_EQ(after.pixels[i], before.pixels[i] + 4) << i;
        }
    }
    EXPECT_GT(background, 10000u);
    for (std::size_t i = 0; i < after.palette.size(); ++i) {
        EXPECT_EQ(after.palette[i], 252 - before.palette[i]) << i;
    }
}

// A composer that keeps its last still picture gives, frame after frame, the
// frame a fresh composer draws over the same world, with the border's
// counters stepped as far: while nothing changes, when the party, the camera
// or the scene surface changed, once the sprites were discarded, over another
// source, and while an effect animates the border.
TEST_F(MapComposer, aKeptPictureGivesTheFrameDrawnAfresh) {
    VornAssetSource& source = sources.openScene(data);
    VornPartyState party = composerParty({0, 1});
    party.roster.characters[0].skills[6] = 1;  // Direction Sense
    party.gameplayContext.emplace().minutes = 600;
    const auto counters = [&] {
        const VornScenePresentation& p = world->presentation;
        return std::vector<std::uint32_t>{p.faceCounter, p.thinWallCounter, p.dangerCounter, p.blessCounters[0]};
    };
    const auto checkWith = [&](VornAssetSource& from, const std::string& step) {
        const VornScenePresentation before = world->presentation;
        IndexedFrame kept = composer.compose(from, *world, party, camera, {}, &unsupported, 2, nullptr, std::nullopt);
        const std::vector<std::uint32_t> stepped = counters();
        world->presentation = before;
        const IndexedFrame fresh =
            HollinMapComposer{}.compose(from, *world, party, camera, {}, &unsupported, 2, nullptr, std::nullopt);
        EXPECT_EQ(fixtures::frameDifference(fresh, kept), "") << step;
        EXPECT_EQ(counters(), stepped) << step;
        return kept;
    };
    const auto check = [&](const std::string& step) { return checkWith(source, step); };
    check("first");
    check("still");
    check("still again");
    party.roster.characters[1].currentHp = 9;
    check("a gem changed");
    camera.facing = VornDirection::East;
    check("turned");
    const IndexedFrame turned = check("still after turning");
    source.drawSprite("main.icn", 0, 40, 40);  // another screen drew into the scene surface
    check("surface drawn over");

    // The sprite cache discarded: the next frame is drawn again, from the
    // bytes the source admitted.
    source.discardSpriteCache();
    check("sprites discarded");
    // The installation rewritten, and a source over it: the frame is that
    // source's, with the new background.
    for (test::CcMember& member : data.vornMembers) {
        if (member.name == "back.raw") {
            for (std::uint8_t& pixel : member.bytes) pixel = static_cast<std::uint8_t>(pixel + 4);
        }
    }
    VornAssetSource rewritten(data.installation().write(sources.folder()), 320, 200);
    EXPECT_NE(fixtures::frameDifference(turned, checkWith(rewritten, "another source")), "");

    party.gameplayContext->effects[0] = 1;  // levitation animates the border
    check("animated");
    check("animated again");
    party.gameplayContext->effects[0] = 0;
    check("still once more");
    check("still at last");
}

TEST_F(MapComposer, aHiddenDirectionSenseDrawsNoLetter) {
    VornPartyState holder = composerParty({0});
    holder.roster.characters[0].skills[6] = 1;  // Direction Sense
    const IndexedFrame without = compose(composerParty({0}));
    EXPECT_NE(fixtures::frameDifference(compose(holder), without), "");
    world->presentation.directionSenseHidden = true;  // a text prompt is open
    EXPECT_EQ(fixtures::frameDifference(compose(holder), without), "");
}

TEST(MapComposerArchives, callbacksPickTheirArchives) {
    using A = VornSceneArchive;
    EXPECT_EQ(HollinMapComposer::frameCountArchive({VornSide::Hollin, 40}), A::VornDirect);
    EXPECT_EQ(HollinMapComposer::frameCountArchive({VornSide::Umbrane, 125}), A::VornDirect);
    EXPECT_EQ(HollinMapComposer::frameCountArchive({VornSide::Umbrane, 127}), A::VornDirect);
    EXPECT_EQ(HollinMapComposer::frameCountArchive({VornSide::Umbrane, 128}), A::Umbr);
    EXPECT_EQ(HollinMapComposer::frameCountArchive({VornSide::Umbrane, 124}), A::Umbr);
    const VornMapIdentity umbrane{VornSide::Umbrane, 125};
    EXPECT_EQ(HollinMapComposer::minimapSpriteArchive(umbrane, "cave.til"), A::VornDirect);
    EXPECT_EQ(HollinMapComposer::minimapSpriteArchive({VornSide::Umbrane, 60}, "cave.til"), A::Umbr);
    EXPECT_EQ(HollinMapComposer::minimapSpriteArchive({VornSide::Umbrane, 60}, "global.icn"), A::Umbr);
    EXPECT_EQ(HollinMapComposer::minimapSpriteArchive({VornSide::Hollin, 60}, ".til"), A::VornDirect);
}

}  // namespace
}  // namespace kestrin
