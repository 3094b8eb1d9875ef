// The view installation writer.
#include "support/view/view_installation.h"

namespace kestrin::fixtures {

VisualMetadataEntry VisualMetadataEntry::uniform(std::uint8_t first, std::uint8_t last, bool mirrored) {
    VisualMetadataEntry entry;
    entry.firstFrame.fill(first);
    entry.mirrored.fill(mirrored ? 1 : 0);
    entry.lastFrame.fill(last);
    return entry;
}

Bytes VisualMetadataFile::bytes() const {
    Bytes out;
    // Three arrays of four bytes make 12 bytes per entry, 121 × 12 = 1452 in all. The entries
    // follow each other without a header, so an entry's index alone fixes its offset.
    out.reserve(entries.size() * 12);
    for (const VisualMetadataEntry& entry : entries) {
        out.insert(out.end(), entry.firstFrame.begin(), entry.firstFrame.end());
        out.insert(out.end(), entry.mirrored.begin(), entry.mirrored.end());
        out.insert(out.end(), entry.lastFrame.begin(), entry.lastFrame.end());
    }
    return out;
}

NewGameMap viewInstalledMap(const MapValue& value) {
    NewGameMap map;
    map.side = static_cast<int>(value.identity.side);
    map.number = value.identity.number;
    map.dat = value.dat;
    map.mob = value.mob;
    map.hed = value.hed;
    return map;
}

test::SceneInstallation ViewInstallation::installation() const {
    test::SceneInstallation scene = game.installation();
    // An empty optional leaves the file out altogether, which is a different case from a table of
    // zeros.
    if (hollinTable) {
        scene.umbr.emplace_back("hollin.dat", hollinTable->bytes());
    }
    if (umbrTable) {
        scene.umbr.emplace_back("umbr.dat", umbrTable->bytes());
    }
    scene.vorn.insert(scene.vorn.end(), vornMembers.begin(), vornMembers.end());
    scene.umbr.insert(scene.umbr.end(), umbrMembers.begin(), umbrMembers.end());
    return scene;
}

VornAssetSource& ViewSource::open(const ViewInstallation& data) {
    // The old source is destroyed before its folder is written again, which ends the life of any
    // reference returned earlier. If the write throws, no source is left open.
    source_.reset();
    record_ = data.installation().write(temp_.path());
    source_ = std::make_unique<VornAssetSource>(record_);
    return *source_;
}

VornAssetSource& ViewSource::openScene(const ViewInstallation& data) {
    source_.reset();
    record_ = data.installation().write(temp_.path());
    // Apart from the surface size passed here, the steps and their order match open().
    source_ = std::make_unique<VornAssetSource>(record_, 320, 200);
    return *source_;
}

}  // namespace kestrin::fixtures
