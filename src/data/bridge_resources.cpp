// Whole resources, the New Game containers and the per-side tables through
// the resource bridge. A read returns the complete bytes or throws a message
// naming the resource; an existence test never throws merely because a
// resource is missing.
#include <stdexcept>

#include "data/cc_readers.h"
#include "data/veltra_bridge.h"
#include "data/veltra_bridge_impl.h"

namespace kestrin {

namespace {

// The members joined, in this order, into a side's New Game container.
constexpr const char* kContainerMembers[] = {"2a0c", "2a1c", "2a2c", "2a3c", "284c", "2a5c"};

// Limits of the umbr.cc tables.
constexpr std::size_t kMonsterLimit = 65535;
constexpr std::size_t kMaterialLimit = 8192;
constexpr std::size_t kSpellLimit = 4928;

// The container joined from those of the six members the archive holds; a
// missing one is skipped.
std::unique_ptr<InitialHollinArchive> joinContainer(const CheckedInstalledArchive& archive, const std::string& label) {
    std::vector<std::uint8_t> joined;
    for (const char* name : kContainerMembers) {
        if (!archive.hasFile(memberPath(name))) continue;
        const std::unique_ptr<Common::SeekableReadStream> stream = openResource(archive, name, label);
        const std::vector<std::uint8_t> bytes = readBytes(*stream, name);
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    return std::make_unique<InitialHollinArchive>(std::move(joined));
}

std::vector<std::uint8_t> readMember(const InitialHollinArchive& container, const std::string& name,
                                     const char* missing) {
    const Common::Path path = memberPath(name);
    if (!container.hasFile(path)) throw std::runtime_error(missing + name);
    const std::unique_ptr<Common::SeekableReadStream> stream(container.createReadStreamForMember(path));
    return readBytes(*stream, name);
}

}  // namespace

InitialHollinArchive& VeltraVornBridge::Impl::initial() {
    if (!hollinContainer) hollinContainer = joinContainer(vornArchive, "vorn.cc");
    return *hollinContainer;
}

InitialHollinArchive& VeltraVornBridge::Impl::initialUmbr() {
    if (!umbrFile) throw std::runtime_error("Missing UMBR New Game archive");
    if (!umbrContainer) umbrContainer = joinContainer(*openUmbr(), "umbr.cc");
    return *umbrContainer;
}

UmbrMetadataArchive& VeltraVornBridge::Impl::metadata() {
    if (!metadataArchive) {
        // Admitted in the bridge's description, so that umbr.cc's scene
        // archive shares the bytes.
        *umbrFile = umbrFile->admit();
        metadataArchive = std::make_unique<UmbrMetadataArchive>(*umbrFile, translation);
    }
    return *metadataArchive;
}

bool VeltraVornBridge::hasArchiveResource(const std::string& name) {
    // umbr.cc is never consulted here.
    const Common::Path path = memberPath(name);
    if (impl->vornArchive.hasFile(path)) return true;
    CheckedInstalledArchive* intro = impl->openIntro();
    return intro != nullptr && intro->hasFile(path);
}

std::vector<std::uint8_t> VeltraVornBridge::readArchiveResource(const std::string& name,
                                                                VornSceneArchive selector) {
    if (isProgramSelector(selector)) {
        if (std::optional<std::vector<std::uint8_t>> loose = impl->programLoose(name)) return std::move(*loose);
    }
    Impl::SceneResourceLocation where{&impl->vornArchive, "vorn.cc"};
    if (selector != VornSceneArchive::VornDirect) {
        where = impl->sceneResource(name, selector);
        if (where.archive == nullptr) throw std::runtime_error("Missing resource in selected archive: " + name);
    }
    const std::unique_ptr<Common::SeekableReadStream> stream = openResource(*where.archive, name, where.label);
    return readBytes(*stream, name);
}

bool VeltraVornBridge::hasInitialResource(const std::string& name, VornSide side) {
    InitialHollinArchive& container = side == VornSide::Hollin ? impl->initial() : impl->initialUmbr();
    return container.hasFile(memberPath(name));
}

std::vector<std::uint8_t> VeltraVornBridge::readInitialResource(const std::string& name, VornSide side) {
    InitialHollinArchive& container = side == VornSide::Hollin ? impl->initial() : impl->initialUmbr();
    return readMember(container, name, "Missing New Game resource: ");
}

std::vector<std::uint8_t> VeltraVornBridge::readInitialUmbrResource(const std::string& name) {
    return readMember(impl->initialUmbr(), name, "Missing UMBR New Game member: ");
}

std::optional<std::vector<std::uint8_t>> VeltraVornBridge::readMonsterStatistics(VornSide side) {
    if (!impl->umbrPresent) return std::nullopt;
    UmbrMetadataArchive& metadata = impl->metadata();
    if (side == VornSide::Hollin) return metadata.readMetadataChecked("vorn.mon", kMonsterLimit);
    // The second side's table goes through the scene lookup's own umbr.cc.
    static const std::string kName = "umbr.mon";
    const Impl::SceneResourceLocation where = impl->sceneResource(kName, VornSceneArchive::UmbrOnly);
    if (where.archive == nullptr) return std::nullopt;
    const std::unique_ptr<Common::SeekableReadStream> stream = openResource(*where.archive, kName, where.label);
    return readBytes(*stream, "UMBR.CC/" + kName);
}

std::optional<std::vector<std::uint8_t>> VeltraVornBridge::readObjectVisualMetadata(VornSide side) {
    if (!impl->umbrPresent) return std::nullopt;
    const std::string name = side == VornSide::Hollin ? "hollin.dat" : "umbr.dat";
    UmbrMetadataArchive& metadata = impl->metadata();
    if (!metadata.hasFile(memberPath(name))) return std::nullopt;
    // Every gameplay frame reads both tables: they are read once and kept.
    return impl->keptMember(metadata, name, [&] {
        const std::unique_ptr<Common::SeekableReadStream> stream(metadata.createReadStreamForMember(memberPath(name)));
        if (!stream) throw std::runtime_error("Missing resource in umbr.cc: " + name);
        return readBytes(*stream, "UMBR.CC/" + name);
    });
}

std::optional<std::vector<std::uint8_t>> VeltraVornBridge::readItemMaterialNamesFromUmbrArchive() {
    if (!impl->umbrPresent) return std::nullopt;
    return impl->metadata().readMetadataChecked("mae.vrn", kMaterialLimit);
}

std::optional<std::vector<std::uint8_t>> VeltraVornBridge::readLearnedSpellNamesFromUmbrArchive() {
    if (!impl->umbrPresent) return std::nullopt;
    static const std::string kName = "spells.vrn";
    UmbrMetadataArchive& metadata = impl->metadata();
    if (!metadata.hasFile(memberPath(kName))) return std::nullopt;
    // The journey checks the learned spell names on every frame: read once
    // (with the size check) and kept.
    return impl->keptMember(metadata, kName, [&] {
        std::optional<std::vector<std::uint8_t>> bytes = metadata.readMetadataChecked(kName.c_str(), kSpellLimit);
        if (!bytes) throw std::runtime_error("Missing resource in umbr.cc: " + kName);
        return std::move(*bytes);
    });
}

}  // namespace kestrin
