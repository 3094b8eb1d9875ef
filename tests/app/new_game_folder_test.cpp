// A synthetic game folder holding a new game, as the developer inspectors and
// the new-game start of play use it: detected like a player's folder, its
// party, flags, maps and names read through the asset source.
#include <gtest/gtest.h>

#include "data/installation_detector.h"
#include "formats/asset_source.h"
#include "formats/initial_party.h"
#include "formats/map_loader.h"
#include "support/app/game_folder.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

TEST(NewGameFolder, isDetectedAndStartsTheNewGame) {
    test::TempFolder temp;
    test::GameFolder folder;
    folder.newGame.emplace();
    folder.write(temp.path());
    const std::optional<GameInstallation> installation = VornInstallationDetector{}.detect(temp.path());
    ASSERT_TRUE(installation.has_value());

    VornAssetSource source(*installation, 320, 200);
    const VornPartyState party = VornPartyLoader().loadInitialParty(source);
    EXPECT_EQ(party.party.members.plain(), (std::vector<std::uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(party.roster.characters[0].name.get(), "Hero 0");
    EXPECT_TRUE(VornGameFlagsLoader().loadInitialFlags(source).isSet(1, 5));

    const VornMapLoader maps;
    EXPECT_TRUE(maps.loadAreaA1(source).heads.has_value());
    EXPECT_EQ(maps.loadGeometryMap(source, {VornSide::Hollin, 100}).geometry.mapId, 100);
    EXPECT_TRUE(maps.loadObjects(source, {VornSide::Umbrane, 53}).present);
    EXPECT_EQ(source.mapName({VornSide::Hollin, 1}), "Hollin Shore");
    EXPECT_EQ(source.mapName({VornSide::Umbrane, 53}), "Umbrane Coast");
    EXPECT_EQ(source.tavernString(0, VornSceneArchive::UmbrOnly), "Tavern tip 0");
}

}  // namespace
}  // namespace kestrin
