// A title installation for the title flow's tests: the fixture's data
// written to a temporary folder, its asset source and font, and the title
// bundle `original` makes of them over slot providers the test controls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/asset_source.h"
#include "front/title_flow.h"
#include "support/front/title_data.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"

namespace kestrin::test {

// An installation written from `data`, its asset source and font, and the
// bundle `original` makes of them.
struct TitleFlowSite {
    TempFolder folder;
    TitleData data;
    std::unique_ptr<VornAssetSource> assets;
    std::unique_ptr<VornFontFormat> font;
    std::filesystem::path slotMarker = "slot-marker";
    VornSlotArray slots{};  // what the slot provider answers

    VornTitleFlow::Services build() {
        assets = std::make_unique<VornAssetSource>(data.write(folder.path()), 320, 200);
        font = data.russian ? std::make_unique<VornFontFormat>(data.font.russian(), VornLanguage::russian)
                            : std::make_unique<VornFontFormat>(data.font.english(), VornLanguage::english);
        return VornTitleFlow::original(
            *assets, *font, [this] { return slots; },
            [marker = slotMarker](std::uint32_t slot) { return marker / std::to_string(slot); });
    }
    std::unique_ptr<VornTitleFlow> flow() { return std::make_unique<VornTitleFlow>(build()); }
    std::string refusal() {
        return thrownWithKind([this] { build(); });
    }
};

}  // namespace kestrin::test
