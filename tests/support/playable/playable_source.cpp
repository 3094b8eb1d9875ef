// Writing, detecting and opening the playable installation.
#include "support/playable/playable_source.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "data/installation_detector.h"

namespace kestrin::test {

// Turns a playable installation into opened game data: write the folder, detect what was written,
// then build the asset source and the font from the result.
PlayableSource::PlayableSource(const PlayableInstallation& data, const std::filesystem::path& folder) {
    data.write(folder);
    std::optional<GameInstallation> found = VornInstallationDetector{}.detect(folder);
    if (!found) throw std::logic_error("the playable installation was not detected in " + folder.string());
    installation_ = std::move(*found);
    // Takes the member, since `found` has been moved from; the font below reads through this
    // source.
    assets_ = std::make_unique<VornAssetSource>(installation_, 320, 200);
    font_ = std::make_unique<VornFontFormat>(assets_->readArchiveResource("fnt", VornSceneArchive::UmbrOnly),
                                             assets_->language());
}

}  // namespace kestrin::test
