// A new game written into a per-test folder and opened through a real asset
// source (no DOS UI surface), for the tests of what reads the new game's data.
#pragma once

#include <memory>

#include "formats/asset_source.h"
#include "support/formats/new_game_data.h"
#include "support/host/scoped_env.h"

namespace kestrin::fixtures {

class NewGameSource {
public:
    // Writes `data` afresh (replacing the last installation) and opens an
    // asset source over it, valid until the next call.
    VornAssetSource& open(const NewGameData& data) {
        source_.reset();
        record_ = data.installation().write(temp_.path());
        source_ = std::make_unique<VornAssetSource>(record_);
        return *source_;
    }

private:
    test::TempFolder temp_;
    GameInstallation record_;
    std::unique_ptr<VornAssetSource> source_;
};

}  // namespace kestrin::fixtures
