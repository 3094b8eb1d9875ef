// The fixed pictures of the game's screens through the resource bridge: the
// town service art and the portrait drawn into a caller's frame, the cursor,
// the rest-dream picture, RAW framebuffer pictures, palettes and the blanked
// first-person view.
#include <algorithm>
#include <stdexcept>

#include "data/cc_readers.h"
#include "data/veltra_bridge.h"
#include "data/veltra_bridge_impl.h"

namespace kestrin {

using KV::Shared::Vorn::XSurface;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::size_t kRawBytes = kWidth * kHeight;
constexpr std::size_t kPaletteBytes = 768;
constexpr std::size_t kScreenCellHeaderBytes = 8;

// Areas copied back, right and bottom exclusive.
const Common::Rect kViewWindow(8, 8, 224, 140);
const Common::Rect kTempleWindow(8, 8, 224, 160);
const Common::Rect kWholeFrame(0, 0, kWidth, kHeight);

struct ScreenSprite {
    const char* name;
    std::uint32_t frames;  // the exact frame count required
    int16 x;
    int16 y;
};

struct ServiceScreen {
    const char* badContext;
    std::vector<ScreenSprite> sprites;
    Common::Rect area;
};

enum Screen { Tavern, Bank, Guild, Smith, Temple, Training };

const ServiceScreen& serviceScreen(int screen) {
    static const ServiceScreen screens[] = {
        {"Invalid Tavern draw context", {{"tvrn1.twn", 8, 8, 8}}, kViewWindow},
        {"Invalid Bank draw context", {{"bnkr1.twn", 8, 8, 8}}, kViewWindow},
        {"Invalid Guild draw context", {{"gild1.twn", 8, 8, 8}}, kViewWindow},
        {"Invalid Ironworks draw context", {{"blck1.twn", 8, 8, 8}}, kViewWindow},
        {"Invalid Temple draw context", {{"tmpl1.twn", 8, 8, 8}, {"esc.icn", 2, 86, 140}}, kTempleWindow},
        {"Invalid Training draw context",
         {{"trng1.twn", 8, 8, 8}, {"train.icn", 4, 8, 140}, {"esc.icn", 2, 86, 140}},
         kWholeFrame},
    };
    return screens[screen];
}

// A frame the screens may draw into: 320 × 200 with exactly its pixels.
bool drawContext(const IndexedFrame& target) {
    return target.width == kWidth && target.height == kHeight &&
           target.pixels.size() == static_cast<std::size_t>(kWidth) * kHeight;
}

unsigned screenLe16(const std::uint8_t* p) {
    return static_cast<unsigned>(p[0] | (p[1] << 8));
}

}  // namespace

void VeltraVornBridge::drawServiceScreen(IndexedFrame& target, VornSceneArchive archive, int screen) {
    const ServiceScreen& art = serviceScreen(screen);
    if (!drawContext(target)) throw std::invalid_argument(art.badContext);
    // Every sprite is requested before anything is drawn; the target is
    // written only at the end, so a failure leaves it untouched.
    std::vector<StreamSpriteResource*> sprites;
    for (const ScreenSprite& s : art.sprites) sprites.push_back(impl->drawable(s.name, 0, s.frames, archive));
    XSurface scratch;
    copyIntoScratch(target, scratch);
    for (std::size_t k = 0; k < sprites.size(); ++k) {
        if (sprites[k] != nullptr) sprites[k]->draw(scratch, 0, Common::Point(art.sprites[k].x, art.sprites[k].y), 0, 0);
    }
    copyArea(scratch, target, art.area);
}

void VeltraVornBridge::drawTavern(IndexedFrame& target, VornSceneArchive archive) {
    drawServiceScreen(target, archive, Tavern);
}

void VeltraVornBridge::drawBank(IndexedFrame& target, VornSceneArchive archive) {
    drawServiceScreen(target, archive, Bank);
}

void VeltraVornBridge::drawGuild(IndexedFrame& target, VornSceneArchive archive) {
    drawServiceScreen(target, archive, Guild);
}

void VeltraVornBridge::drawSmith(IndexedFrame& target, VornSceneArchive archive) {
    drawServiceScreen(target, archive, Smith);
}

void VeltraVornBridge::drawTemple(IndexedFrame& target, VornSceneArchive archive) {
    drawServiceScreen(target, archive, Temple);
}

void VeltraVornBridge::drawTraining(IndexedFrame& target, VornSceneArchive archive) {
    drawServiceScreen(target, archive, Training);
}

void VeltraVornBridge::drawNpc(IndexedFrame& target, std::uint8_t face, std::uint64_t frame,
                               VornSceneArchive archive) {
    if (!drawContext(target) || frame > 3) throw std::invalid_argument("invalid NPC draw context");
    const std::string name = "face" + std::to_string(face) + ".fac";
    // A face any of whose four frames is damaged is left out whole, so that
    // its animation never stops halfway.
    StreamSpriteResource* portrait = nullptr;
    for (std::uint64_t k = 0; k < 4; ++k) {
        StreamSpriteResource* face = impl->drawable(name, k, 0, archive);
        if (face == nullptr) {
            portrait = nullptr;
            break;
        }
        if (k == frame) portrait = face;
    }
    StreamSpriteResource* border = impl->drawable("frame.fac", 0, 0, archive);
    XSurface scratch;
    copyIntoScratch(target, scratch);
    if (border != nullptr) border->draw(scratch, 0, Common::Point(16, 16), 0, 0);
    if (portrait != nullptr) portrait->draw(scratch, static_cast<int>(frame), Common::Point(23, 22), 0, 0);
    copyArea(scratch, target, kWholeFrame);
}

IndexedFrame VeltraVornBridge::cursorImage(VornSceneArchive archive) {
    static const char* const kName = "mouse.icn";
    StreamSpriteResource* cursor = impl->sprite(kName, 0, 0, archive);
    // The cursor surface grows to fit its cells; a cell beyond the screen
    // would make it arbitrarily large.
    const auto [first, second] = cursor->frameCells(0);
    std::vector<std::uint16_t> cells{first};
    if (second != 0) cells.push_back(second);
    for (const std::uint16_t cell : cells) {
        if (cursor->fileSize() < kScreenCellHeaderBytes || cell > cursor->fileSize() - kScreenCellHeaderBytes)
            throwDamaged(impl->spriteSource(*cursor), std::string("Oversized cursor sprite: ") + kName);
        const std::uint8_t* header = cursor->data() + cell;
        if (screenLe16(header) + screenLe16(header + 2) > static_cast<unsigned>(kWidth) ||
            screenLe16(header + 4) + screenLe16(header + 6) > static_cast<unsigned>(kHeight))
            throwDamaged(impl->spriteSource(*cursor), std::string("Oversized cursor sprite: ") + kName);
    }
    // Empty, but 8-bit, so that the decoder accepts it and grows it.
    XSurface picture;
    picture.create(0, 0);
    cursor->draw(picture, 0, Common::Point(0, 0), KV::Shared::Vorn::FLAG_RESIZE, 0);

    IndexedFrame result = snapshot();
    result.width = picture.w;
    result.height = picture.h;
    result.pixels.assign(static_cast<std::size_t>(picture.w) * static_cast<std::size_t>(picture.h), 0);
    for (int y = 0; y < picture.h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(picture.getBasePtr(0, y));
        std::copy(row, row + picture.w, result.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.w);
    }
    return result;
}

IndexedFrame VeltraVornBridge::cursorImage() {
    return cursorImage(VornSceneArchive::Vorn);
}

IndexedFrame VeltraVornBridge::restDreamImage(VornSceneArchive archive) {
    static const std::string kName = "scene1.raw";
    // The direct selector is looked up like the plain one here.
    const VornSceneArchive selector = archive == VornSceneArchive::VornDirect ? VornSceneArchive::Vorn : archive;
    const Impl::SceneResourceLocation where = impl->sceneResource(kName, selector);
    if (where.archive == nullptr) throw std::runtime_error("Original Rest dream image is absent");
    const std::unique_ptr<Common::SeekableReadStream> stream = openResource(*where.archive, kName, where.label);
    std::vector<std::uint8_t> bytes = readBytes(*stream, kName);
    if (bytes.size() != kRawBytes) throwDamaged(where.archive->file().path, "Invalid original Rest dream image size");
    IndexedFrame result;
    result.width = kWidth;
    result.height = kHeight;
    result.pixels = std::move(bytes);
    result.palette = impl->palette;
    return result;
}

namespace {

// The member a RAW picture or a palette is read from: vorn.cc directly for
// the direct selector, else the scene lookup.
VeltraVornBridge::Impl::SceneResourceLocation rawSource(VeltraVornBridge::Impl& impl, const std::string& name,
                                                        VornSceneArchive archive, const char* missing) {
    if (archive == VornSceneArchive::VornDirect) return {&impl.vornArchive, "vorn.cc"};
    VeltraVornBridge::Impl::SceneResourceLocation where = impl.sceneResource(name, archive);
    if (where.archive == nullptr) throw std::runtime_error(missing + name);
    return where;
}

// Both are read on every gameplay frame, so the member's bytes are kept
// after the first read; its size is judged by the caller.
const std::vector<std::uint8_t>& keptRaw(VeltraVornBridge::Impl& impl,
                                         const VeltraVornBridge::Impl::SceneResourceLocation& where,
                                         const std::string& name, const char* incomplete) {
    return impl.keptMember(*where.archive, name, [&] {
        const std::unique_ptr<Common::SeekableReadStream> stream = openResource(*where.archive, name, where.label);
        const std::int64_t size = stream->size();
        if (size < 0) throw std::runtime_error(incomplete + name);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        if (!bytes.empty() && stream->read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size())
            throw std::runtime_error(incomplete + name);
        return bytes;
    });
}

}  // namespace

void VeltraVornBridge::loadRawFramebuffer(const std::string& name, VornSceneArchive archive) {
    const Impl::SceneResourceLocation where = rawSource(*impl, name, archive, "Missing RAW in selected archive: ");
    const std::vector<std::uint8_t>& bytes = keptRaw(*impl, where, name, "Incomplete framebuffer read: ");
    XSurface& surface = impl->surface;
    const auto width = static_cast<std::size_t>(surface.w);
    if (bytes.size() != width * static_cast<std::size_t>(surface.h))
        throwDamaged(where.archive->file().path, "Invalid RAW framebuffer size: " + name);
    for (int y = 0; y < surface.h; ++y) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(y * width), width,
                    static_cast<std::uint8_t*>(surface.getBasePtr(0, y)));
    }
}

void VeltraVornBridge::loadPalette(const std::string& name, VornSceneArchive archive) {
    const Impl::SceneResourceLocation where =
        rawSource(*impl, name, archive, "Missing palette in selected archive: ");
    const std::vector<std::uint8_t>& bytes = keptRaw(*impl, where, name, "Incomplete palette read: ");
    if (bytes.size() != kPaletteBytes) throwDamaged(where.archive->file().path, "Invalid palette size: " + name);
    // Components are 6-bit; the bridge palette is 8-bit.
    for (std::size_t i = 0; i < kPaletteBytes; ++i) impl->palette[i] = static_cast<std::uint8_t>(bytes[i] << 2);
}

void VeltraVornBridge::blackenScene() {
    XSurface& surface = impl->surface;
    if (surface.w < kViewWindow.right || surface.h < kViewWindow.bottom)
        throw std::invalid_argument("Scene surface is too small");
    surface.fillRect(kViewWindow, 0);
}

}  // namespace kestrin
