// The title loop's state: its owners, the making of a title flow over the
// managed slots, the wall-clock sample, and the two intro checks the title
// menu asks before it offers an intro.
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/title_loop.h"
#include "audio/audio.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "front/save_slot_listing.h"

namespace kestrin {

namespace fs = std::filesystem;

std::string vornPathText(const fs::path& path) {
    // Linux paths are bytes; the path's own bytes are its text.
    return path.string();
}

VornTitleLoop::VornTitleLoop(const Application& app, const VornTitleReach& outside, fs::path folder)
    : application(app), program(*app.state), reach(outside), gameFolder(std::move(folder)) {}

VornTitleLoop::~VornTitleLoop() = default;

VornAudio& VornTitleLoop::audio() const {
    if (!program.audio) throw std::logic_error("Title loop has no audio engine");
    return *program.audio;
}

void VornTitleLoop::makeTitleFlow(VornSoundOptions options) {
    // The slots are read afresh at each listing, so a saves folder that could
    // not be made or read at start-up, or was made by a later new game, is
    // seen as it is then: while it fails, every slot is unavailable with its
    // cause, never empty, since the saves may well be there.
    VornSlotProvider listed = vornSlotProvider(vornSlotPathProvider(slotDirectory, installation, fallbackRoot),
                                               fingerprint);
    VornSlotProvider slotProvider = [this, listed = std::move(listed)] {
        if (slotDirectory.empty()) {
            try {
                slotDirectory =
                    VornSaveFile::createSlotDirectory(installation, fingerprint, fallbackRoot, std::nullopt);
            } catch (const std::exception& failure) {
                return vornUnavailableSlots(failure);
            }
        }
        return listed();
    };
    VornSlotPathProvider pathProvider = vornTitleSlotPath(*this);
    VornTitleFlow::Services services =
        VornTitleFlow::original(*assets, *font, std::move(slotProvider), std::move(pathProvider));
    services.soundOptions = options;
    services.hollinPresent = hasArchive(installation, VornArchiveRole::Vorn);
    services.hollinWon = program.hollinWon;
    services.umbraneWon = program.umbraneWon;
    services.worldWon = program.worldWon;
    services.hollinIntroCheck = [this] { return vornHollinIntroCheck(*this); };
    services.umbraneIntroCheck = [this] { return vornUmbraneIntroCheck(*this); };
    services.resumeOffer = vornResumeOfferProvider(slotDirectory, fingerprint,
                                                   [this](VornMapIdentity map) { return assets->mapName(map); });
    services.otherCopies = vornOtherCopiesProvider(slotDirectory);
    // The old flow goes only once the new one stands: a failure keeps it.
    title = std::make_unique<VornTitleFlow>(std::move(services));
}

VornSlotPathProvider vornTitleSlotPath(VornTitleLoop& loop) {
    VornSlotPathProvider checked = vornSlotPathProvider(loop.slotDirectory, loop.installation, loop.fallbackRoot);
    return [&loop, checked = std::move(checked)](std::uint32_t slot) {
        if (loop.slotDirectory.empty()) return VornSaveFile::slotPath(loop.slotDirectory, slot);
        try {
            return checked(slot);
        } catch (const std::exception& failure) {
            // The slot's writer or reader checks the path again and says
            // what is wrong with it; the title only names the slot.
            std::cerr << "Save slot " << slot << " path check failed: " << failure.what() << '\n';
            return VornSaveFile::slotPath(loop.slotDirectory, slot);
        }
    };
}

void VornTitleLoop::sampleWallClock() {
    const VornWallClock::Sample sample = program.clock();
    if (sample.hundredths > 99) throw std::invalid_argument("Invalid wall-clock hundredth");
    program.dosSeconds = sample.dosSeconds;
}

std::string vornHollinIntroCheck(VornTitleLoop& loop) {
    try {
        loop.cutsceneData = VornCutsceneData::installed(loop.installation);
        return {};
    } catch (const std::exception& e) {
        loop.cutsceneData.reset();
        return e.what();
    }
}

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string vornUmbraneIntroCheck(VornTitleLoop& loop) {
    try {
        loop.cutsceneData = VornCutsceneData::installed(loop.installation);
        if (!hasArchive(loop.installation, VornArchiveRole::Intro)) throw std::runtime_error("missing INTRO.CC");
        if (!hasArchive(loop.installation, VornArchiveRole::Umbr)) {
            throw std::runtime_error("missing UMBR.CC");
        }
        return {};
    } catch (const std::exception& e) {
        loop.cutsceneData.reset();
        const std::string_view message = e.what();
        constexpr std::string_view hollin = "Hollin intro unavailable";
        if (startsWith(message, hollin)) {
            // The data's own refusal, named for the intro the player asked for.
            std::cerr << "Umbrane intro unavailable" << message.substr(hollin.size()) << '\n';
            return "Umbrane intro unavailable\nCheck VORN.EXE / VORN.CFG";
        }
        std::cerr << "Umbrane intro unavailable: " << message << '\n';
        constexpr std::string_view missing = "missing ";
        if (startsWith(message, missing)) {
            return "Umbrane intro unavailable\nMissing " + std::string(message.substr(missing.size()));
        }
        return "Umbrane intro unavailable\nResource error (see log)";
    }
}

}  // namespace kestrin
