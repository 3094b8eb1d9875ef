// Event files and texts read through a real asset source over a synthetic
// installation, with readers made the way a play session makes them: event
// files from the side's New Game data, ordinary and large texts from the
// side's archive, the mirror tables from umbr.cc.
#include <gtest/gtest.h>

#include <memory>

#include "events/event_diagnostics.h"
#include "events/event_texts.h"
#include "formats/asset_source.h"
#include "support/events/event_file.h"
#include "support/formats/new_game_data.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::NewGameData;
using fixtures::NewGameMap;

// Writes a small synthetic installation to a temporary folder, opens a VornAssetSource over it and
// checks what the event file and text loaders read through it. The constructor sets one event file
// on each of the two sides; a test may still change data, then calls open(), which writes the
// files and makes the source. The loaders from eventLoader() and textLoader() keep a reference to
// that source, so they may be used only until the next open() or the end of the test.
class EventAssetLoadingTest : public ::testing::Test {
protected:
    EventAssetLoadingTest() {
        NewGameMap umbrane;
        umbrane.side = 1;
        umbrane.number = 123;
        umbrane.dat.mapId = 123;
        umbrane.evt = fixtures::evtFile({fixtures::evtCallEvent({1, 2, 0, 0}, -1, 4, 2)});
        data.maps.push_back(umbrane);
        data.map(0, 1).evt = std::vector<std::uint8_t>{0x07, 0x03, 0x09, 0x01, 0x00, 0x14, 0x01, 0x0A};
    }

    // The installation with the extra archive members, and an asset source over it.
    VornAssetSource& open() {
        test::SceneInstallation installation = data.installation();
        installation.vorn.emplace_back("aaze0001.txt", fixtures::eventTexts({"Welcome", "Farewell"}));
        installation.umbr.emplace_back("aazex123.txt", fixtures::eventTexts({"Dunes"}));
        installation.umbr.emplace_back("aaze2123.txt", fixtures::eventTexts({"A long tale"}));
        // Both mirror tables go into the umbr archive, the first side's too, because textLoader()
        // reads tables from there whatever the side.
        installation.umbr.emplace_back("umbrmirr.txt", fixtures::mirrorTable({{.name = "Oasis", .map = 9}}));
        installation.umbr.emplace_back("vornmirr.txt", fixtures::mirrorTable({{.name = "Harbour", .map = 2}}));
        // On a second call the old source goes before its files and record_ are written anew;
        // references returned earlier then dangle.
        source_.reset();
        record_ = installation.write(temp_.path());
        source_ = std::make_unique<VornAssetSource>(record_);
        return *source_;
    }

    static VornEventLoader eventLoader(VornAssetSource& source) {
        return VornEventLoader(VornSideResourceReader(
            [&source](const std::string& name, VornSide side) -> std::optional<std::vector<std::uint8_t>> {
                // A name the side lacks must come back as nullopt, which the loader reports as a
                // file that is not present.
                if (!source.hasInitialResource(name, side)) {
                    return std::nullopt;
                }
                return source.readInitialResource(name, side);
            }));
    }

    static VornEventTextLoader textLoader(VornAssetSource& source) {
        const auto fromArchive = [&source](const std::string& name,
                                           VornSceneArchive archive) -> std::optional<std::vector<std::uint8_t>> {
            if (!source.hasSceneResource(name, archive)) {
                return std::nullopt;
            }
            return source.readArchiveResource(name, archive);
        };
        // Both readers copy fromArchive, since the local lambda is gone once this function
        // returns; the source behind it is still held by reference.
        return VornEventTextLoader(
            VornSideResourceReader([fromArchive](const std::string& name, VornSide side) {
                const bool umbrane = side == VornSide::Umbrane;
                return fromArchive(name, umbrane ? VornSceneArchive::UmbrOnly : VornSceneArchive::VornDirect);
            }),
            VornResourceReader(
                [fromArchive](const std::string& name) { return fromArchive(name, VornSceneArchive::UmbrOnly); }));
    }

    NewGameData data;

private:
    // Members are destroyed in reverse order, so the source goes first, then its record, then the
    // folder with the files.
    test::TempFolder temp_;
    GameInstallation record_;
    std::unique_ptr<VornAssetSource> source_;
};

TEST_F(EventAssetLoadingTest, eventFilesOfBothSides) {
    VornAssetSource& source = open();
    const VornEventLoader loader = eventLoader(source);
    EXPECT_EQ(VornEventDiagnostics::format(VornEventScript(loader.load({VornSide::Hollin, 1}))),
              "Mapa: 1 (Hollin)\nRecurso: maze0001.evt\nPresente: sim\nRegistros: 1\n\n"
              "@0 length=7 X=3 Y=9 dir=East(1) line=0\nopcode=0x14 GiveMulti\nparams=01 0A\n\n"
              "Duplicatas exatas: 0\n");
    const VornEventFile umbrane = loader.load({VornSide::Umbrane, 123});
    EXPECT_EQ(umbrane.resourceName, "mazex123.evt");
    ASSERT_EQ(umbrane.records.size(), 1u);
    // 0x19 is the CallEvent that the constructor wrote for this map.
    EXPECT_EQ(umbrane.records[0].opcode, 0x19);
    // Map 53 of the second side has no event file; the first side has no map 123.
    EXPECT_FALSE(loader.load({VornSide::Umbrane, 53}).present);
    EXPECT_FALSE(loader.load({VornSide::Hollin, 123}).present);
    // Map 0 is refused with an exception, unlike a missing file, which gives present == false.
    EXPECT_EQ(test::thrownBy([&] { loader.load({VornSide::Hollin, 0}); }), "Map resources: not supported yet");
}

TEST_F(EventAssetLoadingTest, aTruncatedInstalledFileNamesItsResource) {
    // The length byte promises seven more bytes and three follow, so the record starting at offset
    // 0 cannot be completed.
    data.map(0, 1).evt = std::vector<std::uint8_t>{0x07, 0x01, 0x02, 0x03};
    VornAssetSource& source = open();
    EXPECT_EQ(test::thrownBy([&] { eventLoader(source).load({VornSide::Hollin, 1}); }),
              "maze0001.evt: maze.evt at offset 0: truncated record");
}

TEST_F(EventAssetLoadingTest, textsAndMirrorsOfBothSides) {
    VornAssetSource& source = open();
    const VornEventTextLoader loader = textLoader(source);
    const VornEventTextFile hollin = loader.load({VornSide::Hollin, 1});
    EXPECT_EQ(hollin.strings, (std::vector<std::string>{"Welcome", "Farewell"}));
    EXPECT_FALSE(hollin.largePresent);
    // The table entry gave just a name and a map; the other three values come back as 0, 0 and -1.
    EXPECT_EQ(hollin.mirrors, (std::vector<VornMirrorDestination>{{"Harbour", 2, 0, 0, -1}}));

    const VornEventTextFile umbrane = loader.load({VornSide::Umbrane, 123});
    EXPECT_EQ(umbrane.resourceName, "aazex123.txt");
    EXPECT_EQ(umbrane.strings, std::vector<std::string>{"Dunes"});
    EXPECT_EQ(umbrane.largeResourceName, "aaze2123.txt");
    EXPECT_EQ(umbrane.largeStrings, std::vector<std::string>{"A long tale"});
    EXPECT_EQ(umbrane.mirrors, (std::vector<VornMirrorDestination>{{"Oasis", 9, 0, 0, -1}}));

    // The first side's map 123 has no texts of its own.
    EXPECT_FALSE(loader.load({VornSide::Hollin, 123}).present);
}

}  // namespace
}  // namespace kestrin
