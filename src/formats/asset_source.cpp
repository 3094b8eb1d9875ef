// The asset source: the UI text cache, map names, tavern strings, monster and
// projectile sprites and object visuals, and the bridge forwards.
#include "formats/asset_source.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "data/read_only_data.h"
#include "data/russian_translation.h"
#include "formats/map_resources.h"

namespace kestrin {

// Reads and draws the installed game data through a single bridge, held in Impl with a copy of the
// installation record and the parsed UI text. The text methods fetch raw bytes and cut strings out
// of them under fixed size limits, while the monster and projectile methods build a resource name,
// have the bridge validate it and only then draw. The remaining methods hand their arguments to
// the bridge as they are. Only uiText keeps a result in this class; map names and tavern strings
// are read again on each call.
struct VornAssetSource::Impl {
    // Members are initialised in declaration order, so the bridge is built before the
    // `installation` copy exists. It therefore has to take `record`, not the member.
    explicit Impl(const GameInstallation& record) : bridge(record), installation(record) {}
    Impl(const GameInstallation& record, int width, int height) : bridge(record, width, height), installation(record) {}

    // Destroyed in reverse: the UI text, the installation copy, the bridge.
    VeltraVornBridge bridge;
    GameInstallation installation;
    // Null until a parse has succeeded. uiText is the only place that fills it, and nothing clears
    // it again.
    std::unique_ptr<VornDosText> cachedUiText;
};

namespace {

// A whole module of at most 1 MiB, read into a vector of exactly its size.
std::vector<std::uint8_t> readModule(const ReadOnlyDataFile& file, const char* oversized, const char* incomplete) {
    // The size is tested before the vector is allocated, so an oversized file costs no memory and
    // the cast to size_t cannot lose bits. A file of exactly 0x100000 bytes still passes. The
    // caller supplies both messages, so the error names the module concerned.
    const std::unique_ptr<ReadOnlyDataStream> stream = file.open();
    if (stream->size() > VornAssetSource::kMaxModuleBytes) {
        throw std::runtime_error(oversized);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream->size()));
    // A short read is an error rather than a shorter result, because the vector already has its
    // full size and its tail would be left as zeros.
    if (stream->read(bytes.data(), bytes.size()) != bytes.size()) {
        throw std::runtime_error(incomplete);
    }
    return bytes;
}

// Options under which a monster may be drawn: clipped to the scene, neither
// mirrored nor enlarged.
bool monsterOptions(const VornSpriteDrawOptions& options) {
    // All three conditions must hold. Both monster draws share this test, so a change here alters
    // what each of them accepts.
    return !options.flipped && !options.enlarged && options.sceneClipped;
}

}  // namespace

VornAssetSource::VornAssetSource(const GameInstallation& installation)
    : impl(std::make_unique<Impl>(installation)) {
    // Parsing here makes a bad module fail at construction. An installation without a module can
    // still be constructed, and the error then waits for the first call of uiText.
    if (impl->installation.uiModule) {
        uiText();
    }
}

VornAssetSource::VornAssetSource(const GameInstallation& installation, int width, int height)
    : impl(std::make_unique<Impl>(installation, width, height)) {
    if (impl->installation.uiModule) {
        uiText();
    }
}

// The destructor and the moves are defined in this file because unique_ptr needs the complete Impl
// to delete it, and the header only declares that type. A moved-from source holds a null `impl`,
// so it may only be destroyed or assigned to.
VornAssetSource::~VornAssetSource() = default;
VornAssetSource::VornAssetSource(VornAssetSource&&) noexcept = default;
VornAssetSource& VornAssetSource::operator=(VornAssetSource&&) noexcept = default;

// The reference returned points into Impl and stays valid as long as that Impl lives. Moving the
// source hands the same Impl over, so the reference survives the move.
const VornDosText& VornAssetSource::uiText() {
    if (impl->cachedUiText) {
        return *impl->cachedUiText;
    }
    if (!impl->installation.uiModule) {
        throw std::runtime_error("Missing installed uncompressed DOS UI module; supply --ui-data");
    }
    // The English module is read even when a translation is installed, since the parser then takes
    // both.
    const std::vector<std::uint8_t> english = readModule(
        *impl->installation.uiModule, "DOS UI module exceeds bounded reader capacity", "Incomplete DOS UI module read");
    if (impl->installation.translation) {
        // Kept whole by the translation when it was opened and identified.
        const std::vector<std::uint8_t>& russian = impl->installation.translation->vornDatBytes();
        // These bytes are already in memory and bypass readModule, so its size limit is applied
        // again by hand.
        if (russian.size() > kMaxModuleBytes) {
            throw std::runtime_error("Russian DOS UI module exceeds bounded reader capacity");
        }
        // The cache is assigned only after the parser's constructor has finished. If it throws,
        // the pointer stays null and the next call starts over.
        impl->cachedUiText = std::make_unique<VornDosText>(english, russian);
    } else {
        impl->cachedUiText = std::make_unique<VornDosText>(english);
    }
    return *impl->cachedUiText;
}

const GameInstallation& VornAssetSource::installation() const { return impl->installation; }

VornLanguage VornAssetSource::language() const {
    // Depends on the translation alone, not on the UI module or the cached text, so it can be
    // asked at any time.
    return impl->installation.translation ? VornLanguage::russian : VornLanguage::english;
}

std::string VornAssetSource::mapName(VornMapIdentity identity) {
    // Checked before the name is built. With at most 9999 the longest name is 13 characters, such
    // as "vornx1000.txt", which fits the 16-byte buffer with its NUL.
    if (identity.number == 0 || static_cast<std::uint8_t>(identity.side) > 1 || identity.number > 9999) {
        throw std::invalid_argument("Invalid map name identity");
    }
    // The prefix follows the side the resource table gives for the map's files, which is not read
    // from identity.side directly.
    const char* key = vornMapResources(identity).filesSide == VornSide::Umbrane ? "umbr" : "vorn";
    char name[16];
    // Numbers below 100 are padded to four digits, and from 100 on an x takes the first place: 28
    // gives "vorn0028.txt" and 128 gives "vornx128.txt".
    std::snprintf(name, sizeof name, identity.number >= 100 ? "%sx%03u.txt" : "%s%04u.txt", key,
                  static_cast<unsigned>(identity.number));
    const std::vector<std::uint8_t> bytes = impl->bridge.readArchiveResource(name, VornSceneArchive::UmbrOnly);
    // The search ends at byte 32 or at the end of the data, whichever comes first; taking the
    // minimum keeps the iterator inside a short resource.
    const auto searched = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kMaxMapNameBytes));
    const auto nul = std::find(bytes.begin(), searched, std::uint8_t{0});
    // A missing NUL is an error only in a resource below 32 bytes. With 40 bytes and no NUL among
    // the first 32, those 32 become the name; with 10 bytes and no NUL, or with an empty resource,
    // this throws.
    if (nul == searched && bytes.size() < kMaxMapNameBytes) {
        throw std::runtime_error("Unterminated map name resource");
    }
    return std::string(bytes.begin(), nul);
}

std::string VornAssetSource::tavernString(std::uint64_t index, VornSceneArchive archive) {
    if (index > kLastTavernString) {
        throw std::out_of_range("Tavern string index");
    }
    const std::vector<std::uint8_t> bytes = impl->bridge.readArchiveResource("tavern.bin", archive);
    if (bytes.size() > kMaxTavernBytes) {
        throw std::runtime_error("Tavern strings exceed bounded reader capacity");
    }
    // String k starts right behind the NUL of string k - 1.
    auto start = bytes.begin();
    auto nul = std::find(start, bytes.end(), std::uint8_t{0});
    // For index 2 in "A", "B", "C", each followed by a NUL, `start` moves from offset 0 to 2 to 4
    // and `nul` from 1 to 3 to 5, which yields "C". The loop also stops when no further NUL is
    // found, so `start` never moves past the end.
    for (std::uint64_t k = 0; nul != bytes.end() && k < index; ++k) {
        start = nul + 1;
        nul = std::find(start, bytes.end(), std::uint8_t{0});
    }
    // Covers both too few strings and a last string without its NUL; in either case the search ran
    // to the end of the data.
    if (nul == bytes.end()) {
        throw std::runtime_error("Missing or unterminated Tavern string");
    }
    // The length leaves out the NUL, so a string of exactly 4096 bytes is accepted.
    if (static_cast<std::size_t>(nul - start) > kMaxTavernString) {
        throw std::runtime_error("Tavern string exceeds bounded reader capacity");
    }
    std::string text(start, nul);
    VornDosText::validateControls(text, language());
    return text;
}

// Applies no offset: the index counts from the start of the whole tavern table, and the limits and
// errors are those of tavernString.
std::string VornAssetSource::tavernFoodOffer(std::uint32_t index, VornSceneArchive archive) {
    return tavernString(index, archive);
}

std::string VornAssetSource::normalMonsterResource(std::uint8_t monster) {
    // Exactly large enough: three digits, ".mon" and the NUL make 8 bytes, and an 8-bit monster
    // number never needs a fourth digit.
    char name[8];
    std::snprintf(name, sizeof name, "%03u.mon", static_cast<unsigned>(monster));
    return name;
}

std::string VornAssetSource::attackMonsterResource(std::uint8_t monster) {
    std::string name = normalMonsterResource(monster);
    // Swaps the three characters behind the dot, so "007.mon" becomes "007.att". Any change to the
    // normal name must keep a dot with a three-letter extension.
    name.replace(name.find('.') + 1, 3, "att");
    return name;
}

void VornAssetSource::validateNormalMonster(std::uint8_t monster, VornSceneArchive archive) {
    impl->bridge.validateNormalMonster(normalMonsterResource(monster), archive);
}

void VornAssetSource::validateAttackMonster(std::uint8_t monster, VornSceneArchive archive) {
    impl->bridge.validateAttackMonster(attackMonsterResource(monster), archive);
}

void VornAssetSource::drawNormalMonster(std::uint8_t monster, std::uint64_t frame, int x, int y,
                                        const VornSpriteDrawOptions& options) {
    // Frame and options are refused before the bridge is touched, so a bad call neither validates
    // nor draws anything.
    if (frame > 7 || !monsterOptions(options)) {
        throw std::invalid_argument("Unsupported normal monster drawing");
    }
    const std::string name = normalMonsterResource(monster);
    impl->bridge.validateNormalMonster(name, options.archive);
    impl->bridge.drawObjectSprite(name, frame, x, y, options);
}

void VornAssetSource::drawMonster(std::uint8_t monster, VornMonsterAppearance appearance, int x, int y,
                                  const VornSpriteDrawOptions& options) {
    // The frame limit depends on the kind: frame 5 is valid for a normal appearance and refused
    // for an attack. A kind that is neither fails both tests and throws.
    const bool normal = appearance.kind == VornMonsterAppearance::kNormal && appearance.frame <= 7;
    const bool attack = appearance.kind == VornMonsterAppearance::kAttack && appearance.frame <= 3;
    if (!(normal || attack) || !monsterOptions(options)) {
        throw std::invalid_argument("Unsupported monster drawing");
    }
    std::string name;
    if (attack) {
        name = attackMonsterResource(monster);
        // Each kind has its own validation in the bridge, so name and check must be picked
        // together; the draw at the end is shared.
        impl->bridge.validateAttackMonster(name, options.archive);
    } else {
        name = normalMonsterResource(monster);
        impl->bridge.validateNormalMonster(name, options.archive);
    }
    impl->bridge.drawObjectSprite(name, appearance.frame, x, y, options);
}

void VornAssetSource::validateProjectile(bool variant) {
    // Tied to the Vorn archive, whereas drawProjectile validates in the archive its options name.
    impl->bridge.validateProjectile(variant ? "pow12.icn" : "pow11.icn", VornSceneArchive::Vorn);
}

void VornAssetSource::drawProjectile(std::uint32_t resource, bool variant, std::uint32_t row, int x, int y,
                                     const VornSpriteDrawOptions& options) {
    // The sprite's frames by distance row; the variant swaps the middle two.
    static constexpr std::uint64_t kFrames[2][4] = {{0, 1, 2, 0}, {0, 2, 1, 0}};
    // Must come before the table lookup, since `row` indexes kFrames directly.
    if (row > 3) {
        throw std::invalid_argument("Invalid projectile row");
    }
    if (resource > 15) {
        throw std::invalid_argument("Invalid projectile resource");
    }
    // The resource picks the file and the variant only the frame order, independently of each
    // other: resource 12, variant, row 1 draws frame 2 of "pow12.icn".
    const std::string name = "pow" + std::to_string(resource) + ".icn";
    impl->bridge.validateProjectile(name, options.archive);
    impl->bridge.drawObjectSprite(name, kFrames[variant ? 1 : 0][row], x, y, options);
}

void VornAssetSource::drawProjectile(bool variant, std::uint32_t row, int x, int y,
                                     const VornSpriteDrawOptions& options) {
    // Ties the two together: the plain projectile uses resource 11 and the variant resource 12,
    // each with its own frame order.
    drawProjectile(11 + (variant ? 1 : 0), variant, row, x, y, options);
}

void VornAssetSource::drawObjectVisual(const VornObjectVisual& visual, int x, int y,
                                       const VornSpriteDrawOptions& options) {
    if (!visual.drawable() || visual.map.number == 0 || static_cast<std::uint8_t>(visual.map.side) > 1) {
        throw std::runtime_error("cannot draw unsupported object visual: " + visual.message);
    }
    // Works on a copy because the options are const. The visual's mirroring replaces the caller's
    // `flipped`, which has no effect here; all other options pass through.
    VornSpriteDrawOptions mirrored = options;
    mirrored.flipped = visual.mirrored;
    impl->bridge.drawObjectSprite(visual.sprite, visual.frame, x, y, mirrored);
}

// --- forwards to the bridge -----------------------------------------------

IndexedFrame VornAssetSource::cursorImage() { return impl->bridge.cursorImage(); }
// Like the forwards below, adds no check and no caching, so whatever the bridge throws reaches the
// caller unchanged.
IndexedFrame VornAssetSource::cursorImage(VornSceneArchive archive) { return impl->bridge.cursorImage(archive); }
IndexedFrame VornAssetSource::restDreamImage(VornSceneArchive archive) { return impl->bridge.restDreamImage(archive); }
std::uint64_t VornAssetSource::spriteFrameCount(const std::string& name, VornSceneArchive archive) {
    return impl->bridge.spriteFrameCount(name, archive);
}
bool VornAssetSource::hasSceneResource(const std::string& name, VornSceneArchive archive) {
    return impl->bridge.hasSceneResource(name, archive);
}
// Unlike the monster and projectile draws, no validation call comes first; name, frame and options
// go straight to the bridge.
void VornAssetSource::drawSceneSprite(const std::string& name, std::uint64_t frame, int x, int y,
                                      const VornSpriteDrawOptions& options) {
    impl->bridge.drawSceneSprite(name, frame, x, y, options);
}
std::vector<VornGameFolderError> VornAssetSource::takeLeftOutPictures() { return impl->bridge.takeLeftOutPictures(); }

void VornAssetSource::discardSpriteCache() { impl->bridge.discardSpriteCache(); }
// Being const here protects only the pointer: unique_ptr does not pass const on to Impl, so the
// compiler would not stop a const method of this class from changing the bridge.
std::uint64_t VornAssetSource::cachedSpriteCount() const { return impl->bridge.cachedSpriteCount(); }
std::uint64_t VornAssetSource::spriteLoadCount() const { return impl->bridge.spriteLoadCount(); }
// An empty optional is passed on as it is, so the caller has to deal with missing data itself; the
// same goes for the other optional reads below.
std::optional<std::vector<std::uint8_t>> VornAssetSource::readObjectVisualMetadata(VornSide side) {
    return impl->bridge.readObjectVisualMetadata(side);
}
std::optional<std::vector<std::uint8_t>> VornAssetSource::readItemMaterialNamesFromUmbrArchive() {
    return impl->bridge.readItemMaterialNamesFromUmbrArchive();
}
std::optional<std::vector<std::uint8_t>> VornAssetSource::readLearnedSpellNamesFromUmbrArchive() {
    return impl->bridge.readLearnedSpellNamesFromUmbrArchive();
}
std::optional<std::vector<std::uint8_t>> VornAssetSource::readMonsterStatistics(VornSide side) {
    return impl->bridge.readMonsterStatistics(side);
}
bool VornAssetSource::hasArchiveResource(const std::string& name) { return impl->bridge.hasArchiveResource(name); }
std::vector<std::uint8_t> VornAssetSource::readArchiveResource(const std::string& name, VornSceneArchive archive) {
    return impl->bridge.readArchiveResource(name, archive);
}
bool VornAssetSource::hasInitialResource(const std::string& name, VornSide side) {
    return impl->bridge.hasInitialResource(name, side);
}
std::vector<std::uint8_t> VornAssetSource::readInitialResource(const std::string& name, VornSide side) {
    return impl->bridge.readInitialResource(name, side);
}
void VornAssetSource::loadPalette(const std::string& name, VornSceneArchive archive) {
    impl->bridge.loadPalette(name, archive);
}
void VornAssetSource::loadRawFramebuffer(const std::string& name, VornSceneArchive archive) {
    impl->bridge.loadRawFramebuffer(name, archive);
}
void VornAssetSource::drawSprite(const std::string& name, std::uint64_t frame, int x, int y) {
    impl->bridge.drawSprite(name, frame, x, y);
}
void VornAssetSource::drawSprite(const std::string& name, std::uint64_t frame, int x, int y,
                                 const VornSpriteDrawOptions& options) {
    impl->bridge.drawSprite(name, frame, x, y, options);
}
IndexedFrame VornAssetSource::snapshot() const { return impl->bridge.snapshot(); }
void VornAssetSource::blackenScene() { impl->bridge.blackenScene(); }
// This and the following draws change the frame the caller passes in, so the caller owns the
// result and needs no snapshot to get it.
void VornAssetSource::drawSmith(IndexedFrame& target, VornSceneArchive archive) { impl->bridge.drawSmith(target, archive); }
void VornAssetSource::drawTraining(IndexedFrame& target, VornSceneArchive archive) {
    impl->bridge.drawTraining(target, archive);
}
void VornAssetSource::drawTavern(IndexedFrame& target, VornSceneArchive archive) { impl->bridge.drawTavern(target, archive); }
void VornAssetSource::drawBank(IndexedFrame& target, VornSceneArchive archive) { impl->bridge.drawBank(target, archive); }
void VornAssetSource::drawGuild(IndexedFrame& target, VornSceneArchive archive) { impl->bridge.drawGuild(target, archive); }
void VornAssetSource::drawTemple(IndexedFrame& target, VornSceneArchive archive) { impl->bridge.drawTemple(target, archive); }
void VornAssetSource::drawNpc(IndexedFrame& target, std::uint8_t face, std::uint64_t frame, VornSceneArchive archive) {
    impl->bridge.drawNpc(target, face, frame, archive);
}
// `name` is handed on as a bare pointer, so the caller's string has to stay alive for the length
// of the call.
void VornAssetSource::drawDialogSprite(IndexedFrame& target, const char* name, std::uint32_t frame, int x, int y,
                                       VornSceneArchive archive, int scale, std::uint32_t flags) {
    impl->bridge.drawDialogSprite(target, name, frame, x, y, archive, scale, flags);
}

}  // namespace kestrin
