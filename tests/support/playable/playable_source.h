// The playable installation written into a game folder and opened there as
// the program opens the folder a player points it at: found by the
// installation detector, with an asset source (a 320 × 200 scene surface)
// and the interface font over what was found. Tests that read what the
// installation holds through the program's own loaders start here.
#pragma once

#include <filesystem>
#include <memory>

#include "data/game_installation.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "support/playable/playable_installation.h"

namespace kestrin::test {

class PlayableSource {
public:
    // Writes `data` into `folder`, replacing an earlier installation there,
    // and opens it; std::logic_error when detection finds nothing there.
    PlayableSource(const PlayableInstallation& data, const std::filesystem::path& folder);

    const GameInstallation& installation() const { return installation_; }
    VornAssetSource& assets() const { return *assets_; }
    const VornFontFormat& font() const { return *font_; }

private:
    GameInstallation installation_;
    std::unique_ptr<VornAssetSource> assets_;
    std::unique_ptr<VornFontFormat> font_;
};

}  // namespace kestrin::test
