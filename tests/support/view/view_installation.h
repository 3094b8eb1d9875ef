// Fixture writers for the first-person view: the per-side visual metadata
// tables ("hollin.dat" and "umbr.dat", 121 entries of first frame, mirror flag
// and last frame per relative direction) and indoor maps with their walls,
// surfaces and placements, written through the map writers into a new game
// and installed with the tables in umbr.cc, so that the view's code reads
// everything through a real asset source. Defaults: both tables present and
// all zero (every picture static at frame 0), no extra maps.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "formats/asset_source.h"
#include "support/formats/map_values.h"
#include "support/formats/new_game_data.h"
#include "support/host/scoped_env.h"

namespace kestrin::fixtures {

struct VisualMetadataEntry {
    std::array<std::uint8_t, 4> firstFrame{};  // by relative direction
    std::array<std::uint8_t, 4> mirrored{};
    std::array<std::uint8_t, 4> lastFrame{};

    // The same first frame, mirror flag and last frame for all four directions.
    static VisualMetadataEntry uniform(std::uint8_t first, std::uint8_t last, bool mirrored = false);
};

struct VisualMetadataFile {
    std::array<VisualMetadataEntry, 121> entries{};

    // 1452 bytes: per entry the four first frames, four mirror flags, four last frames.
    Bytes bytes() const;
};

// A map built with the map value builder (walls, surfaces, placements) as
// the new game's files: its geometry, object file and head indicators.
NewGameMap viewInstalledMap(const MapValue& value);

struct ViewInstallation {
    NewGameData game;
    std::optional<VisualMetadataFile> hollinTable = VisualMetadataFile{};  // "hollin.dat"
    std::optional<VisualMetadataFile> umbrTable = VisualMetadataFile{};    // "umbr.dat"
    std::vector<test::CcMember> vornMembers;  // added to vorn.cc (sprites of the scene)
    std::vector<test::CcMember> umbrMembers;  // added to umbr.cc

    test::SceneInstallation installation() const;
};

// Writes a view installation into a per-test folder and opens an asset
// source over it, valid until the next call.
class ViewSource {
public:
    VornAssetSource& open(const ViewInstallation& data);
    // The same with a 320 × 200 scene surface to draw into.
    VornAssetSource& openScene(const ViewInstallation& data);
    // The folder the installation is written into (its GAME and WORLD folders).
    const std::filesystem::path& folder() const { return temp_.path(); }

private:
    test::TempFolder temp_;
    GameInstallation record_;
    std::unique_ptr<VornAssetSource> source_;
};

}  // namespace kestrin::fixtures
