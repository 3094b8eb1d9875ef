// The resource bridge's core: construction, the scene lookup that decides
// which archive serves a name, loose program resources, the guarded sprite
// cache and the framebuffer snapshot.
#include "data/veltra_bridge.h"

#include <stdexcept>
#include <utility>

#include "common/stream.h"
#include "data/cc_readers.h"
#include "data/game_folder_fault.h"
#include "data/game_installation.h"
#include "data/read_only_data.h"
#include "data/sprite_preflight.h"
#include "data/veltra_bridge_impl.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Loose program resources are small files; a larger one is refused unread.
constexpr std::uint64_t kMaxLooseBytes = 0x100000;
// Surfaces are sized by int16.
constexpr int kMaxFramebufferSide = 0x7FFF;

using FaultKind = VornGameFolderFault::Kind;

// A sprite whose bytes break the decoder's rules is damaged in the file it
// came from; it stays a preflight error, which the flows recognise by type.
class DamagedSprite : public VornSpritePreflightError, public VornGameFolderFault {
public:
    // Carries over the refusal's own text and adds the file, so one exception can be caught as a
    // preflight error or examined as a folder fault, which is how drawable decides to leave the
    // picture out.
    DamagedSprite(const VornSpritePreflightError& refusal, std::filesystem::path file)
        : VornSpritePreflightError(refusal.what()), VornGameFolderFault(Kind::Damaged, std::move(file)) {}
};

}  // namespace

void throwDamaged(const std::filesystem::path& file, const std::string& message) {
    throw VornGameFolderError(FaultKind::Damaged, file, message);
}

bool isProgramSelector(VornSceneArchive selector) {
    const auto value = static_cast<std::uint32_t>(selector);
    return value >= 5 && value <= 8;
}

Common::Path memberPath(const std::string& name) {
    return Common::Path(name.c_str(), '\0');
}

// Copies row by row because the frame's rows are packed at exactly `width` bytes, while the
// surface sets its own distance between rows.
void copyIntoScratch(const IndexedFrame& target, KV::Shared::Vorn::XSurface& scratch) {
    scratch.create(static_cast<int16>(target.width), static_cast<int16>(target.height));
    for (int y = 0; y < target.height; ++y) {
        const std::uint8_t* row = target.pixels.data() + static_cast<std::ptrdiff_t>(y) * target.width;
        std::copy(row, row + target.width, static_cast<std::uint8_t*>(scratch.getBasePtr(0, y)));
    }
}

// Right and bottom are exclusive, and the area must lie inside both the surface and the frame, as
// nothing is clipped here. Rows 10 to 20 copy 10 rows, 10 up to 19.
void copyArea(const KV::Shared::Vorn::XSurface& scratch, IndexedFrame& target, const Common::Rect& area) {
    for (int y = area.top; y < area.bottom; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(scratch.getBasePtr(area.left, y));
        std::copy(row, row + area.width(),
                  target.pixels.begin() + static_cast<std::ptrdiff_t>(y) * target.width + area.left);
    }
}

// vorn.cc is opened here, while intro.cc and umbr.cc are only noted for later. The archive is
// given the member `translation`, which therefore has to be declared, and so initialised, before
// it.
VeltraVornBridge::Impl::Impl(const GameInstallation& installation)
    : runtime(installation),
      translation(installation.translation),
      vornArchive(archiveDataFile(installation, VornArchiveRole::Vorn), VornArchiveRole::Vorn, translation) {
    // A path alone is enough to count umbr.cc as present, even when the installation holds no file
    // for it.
    umbrPresent = installation.umbr.has_value() || !installation.umbrPath.empty();
    introFile = installation.intro;
    // Without a UI module the folder stays empty, and looseEntry then answers null for every name.
    if (installation.uiModule) {
        programFolder = installation.uiModule->path.parent_path();
        programFiles = vornProgramFiles(installation);
    }
    if (umbrPresent) umbrFile = archiveDataFile(installation, VornArchiveRole::Umbr);
}

// An archive opened here keeps its source's admitted bytes in the bridge's
// description too, so a second archive over the same source (umbr.cc's
// metadata) shares them rather than reading the source again.
CheckedInstalledArchive* VeltraVornBridge::Impl::openIntro() {
    if (!introFile) return nullptr;
    if (!introArchive) {
        introArchive = std::make_unique<CheckedInstalledArchive>(*introFile, VornArchiveRole::Intro, translation);
        introFile = introArchive->file();
    }
    return introArchive.get();
}

// Works as openIntro does. If opening throws, the pointer is still null, so the next request tries
// again.
CheckedInstalledArchive* VeltraVornBridge::Impl::openUmbr() {
    if (!umbrFile) return nullptr;
    if (!umbrArchive) {
        umbrArchive = std::make_unique<CheckedInstalledArchive>(*umbrFile, VornArchiveRole::Umbr, translation);
        umbrFile = umbrArchive->file();
    }
    return umbrArchive.get();
}

// Returns the first archive in the selector's order that has the member. Later archives are asked
// only after a miss, so a name found in vorn.cc does not open intro.cc. The label goes on into the
// cache key and into the read of the member.
VeltraVornBridge::Impl::SceneResourceLocation VeltraVornBridge::Impl::sceneResource(const std::string& name,
                                                                                     VornSceneArchive selector) {
    const Common::Path path = memberPath(name);
    const auto tryArchive = [&](CheckedInstalledArchive* archive, const char* label) {
        return archive != nullptr && archive->hasFile(path) ? SceneResourceLocation{archive, label}
                                                            : SceneResourceLocation{};
    };
    const auto tryIntro = [&] { return tryArchive(openIntro(), "intro.cc"); };
    const auto tryUmbr = [&] { return tryArchive(openUmbr(), "umbr.cc"); };
    // A loose resource is served under vorn.cc's source with the selector's label.
    const auto tryLoose = [&](const char* label) {
        return looseEntry(name) != nullptr ? SceneResourceLocation{&vornArchive, label} : SceneResourceLocation{};
    };

    switch (static_cast<std::uint32_t>(selector)) {
    case 2:
    case 3: {
        // UmbrOnly ends with this result even when it is empty; the other selector of the pair
        // goes on to intro.cc.
        SceneResourceLocation found = tryUmbr();
        if (found.archive != nullptr || selector == VornSceneArchive::UmbrOnly) return found;
        return tryIntro();
    }
    case 4: return tryIntro();
    case 5:
    case 6: {
        SceneResourceLocation found = tryArchive(&vornArchive, "vorn.cc");
        return found.archive != nullptr ? found : tryLoose("vorn.cc");
    }
    case 7: {
        SceneResourceLocation found = tryIntro();
        return found.archive != nullptr ? found : tryLoose("intro.cc");
    }
    case 8: {
        SceneResourceLocation found = tryUmbr();
        return found.archive != nullptr ? found : tryLoose("umbr.cc");
    }
    // Selectors 0, 1 and those above 8 look in vorn.cc and then intro.cc; umbr.cc is not searched
    // for them.
    default: {
        SceneResourceLocation found = tryArchive(&vornArchive, "vorn.cc");
        return found.archive != nullptr ? found : tryIntro();
    }
    }
}

const VornAdmittedFolder::Entry* VeltraVornBridge::Impl::looseEntry(const std::string& name) const {
    if (programFolder.empty()) return nullptr;
    const fs::path asPath(name);
    // Refuses a name with a folder part: "a/b" has the file name "b", which differs from the
    // whole. The test follows the empty-folder return, so without a program folder such a name
    // simply gives null.
    if (asPath.filename() != asPath) throw std::invalid_argument("Invalid program resource name");
    if (!programFiles) return nullptr;

    // Names are compared as bytes with only A-Z folded; every entry is
    // looked at, so that a second match is always found.
    const VornAdmittedFolder::Entry* accepted = nullptr;
    for (const VornAdmittedFolder::Entry* entry : programFiles->matching(name)) {
        // A second match throws, and so does a single match that is not a regular file, such as a
        // folder. Picking one silently would make the result depend on the order of the entries.
        if (accepted != nullptr || entry->type != fs::file_type::regular)
            throw std::runtime_error("Ambiguous loose program resource: " + name);
        accepted = entry;
    }
    if (accepted == nullptr) return nullptr;
    // A failure recorded for the entry surfaces here, when that resource is asked for, and so does
    // not disturb requests for other names.
    if (accepted->failure) std::rethrow_exception(accepted->failure);
    // The limit itself is accepted: 1048576 bytes pass, 1048577 are refused.
    if (accepted->file.size > kMaxLooseBytes) {
        throw VornGameFolderError(FaultKind::Damaged, accepted->path, "Oversized loose program resource: " + name);
    }
    return accepted;
}

std::optional<std::vector<std::uint8_t>> VeltraVornBridge::Impl::programLoose(const std::string& name) const {
    const VornAdmittedFolder::Entry* entry = looseEntry(name);
    if (entry == nullptr) return std::nullopt;
    return entry->bytes();
}

// A required count takes precedence over `frame`: the header must match it and all its frames are
// checked. With neither given, nothing is checked. `passed` remembers the successes, so that
// repeated requests stay cheap.
void VeltraVornBridge::Impl::checkFrames(const std::string& name, std::vector<std::uint8_t>& passed,
                                         const std::vector<std::uint8_t>& bytes, const fs::path& source,
                                         std::optional<std::uint64_t> frame, std::uint32_t requiredFrames,
                                         bool loose) {
    const auto preflight = [&passed, &bytes, &source](std::size_t index, bool lenient) {
        // Strict and lenient passes are kept apart, and neither stands for the other. A frame
        // marked 1 (strict) is validated again on its first lenient request and then holds 3.
        const std::uint8_t bit = lenient ? 2 : 1;
        if (index < passed.size() && (passed[index] & bit) != 0) return;
        try {
            validateVornObjectSprite(bytes, index, lenient);
        } catch (const VornSpritePreflightError& refusal) {
            throw DamagedSprite(refusal, source);
        }
        // Marked only after validation succeeds, so a refused frame is validated, and refused,
        // again on every later request.
        if (index >= passed.size()) passed.resize(index + 1, 0);
        passed[index] = static_cast<std::uint8_t>(passed[index] | bit);
    };
    if (requiredFrames != 0) {
        // Every caller that names a count gets this message, monster or not.
        if (bytes.size() < 2 || bytes[0] != requiredFrames || bytes[1] != 0)
            throw VornGameFolderError(FaultKind::Damaged, source, "Unexpected monster sprite frame count");
        for (std::uint32_t f = 0; f < requiredFrames; ++f) preflight(f, false);
    } else if (frame) {
        // The request is checked against the count the sprite declares before
        // its bytes are: asking for a frame it does not have is the caller's
        // fault, not the data's (a count of 0 is the data's, and the preflight
        // tells it).
        const std::uint64_t declared = bytes.size() >= 2 ? (bytes[0] | (bytes[1] << 8)) : 0;
        if (declared != 0 && *frame >= declared) throw std::out_of_range("Missing sprite frame in " + name);
        preflight(static_cast<std::size_t>(*frame), loose);
    }
}

// Tries the requests met before, then the cache by key, and last reads, checks and decodes the
// resource. The cache owns the returned sprite, so the pointer holds only until
// discardSpriteCache.
StreamSpriteResource* VeltraVornBridge::Impl::sprite(const std::string& name, std::optional<std::uint64_t> frame,
                                                     std::uint32_t requiredFrames, VornSceneArchive selector) {
    // A cached entry holds admitted bytes, which never change, so a cached
    // request runs only the frame checks; a request met before skips the
    // archive lookup too.
    const bool loose = isProgramSelector(selector);
    const auto value = static_cast<std::uint32_t>(selector);
    const std::size_t slot = value < 5 ? value : 0;
    if (!loose) {
        if (const auto met = known.find(name); met != known.end()) {
            const KnownRequest& request = met->second[slot];
            // The five slots of a name are filled one at a time, so a name already known may still
            // have a null slot for this selector. The request then takes the full path below.
            if (request.cached != nullptr) {
                checkFrames(name, *request.passed, request.cached->bytes, request.cached->source, frame,
                            requiredFrames, false);
                return request.cached->sprite.get();
            }
        }
    }
    const SceneResourceLocation where = sceneResource(name, selector);
    if (where.archive == nullptr)
        throw std::runtime_error("Missing scene resource in installed CC archives: " + name);

    // Built from the source's identity, the label and the member id, not the name's text.
    // maze.chr, whose id is 0xD621, would end in "|umbr.cc|54817" when served from umbr.cc.
    std::string key = where.archive->file().identity() + "|" + where.label + "|" +
                      std::to_string(KV::Shared::Vorn::BaseCCArchive::convertNameToId(memberPath(name)));
    // Program requests get entries of their own, because a loose file may supply other bytes than
    // the archive member with the same id.
    if (loose) key += "|program:" + programFolder.string();

    if (const auto cached = sprites.find(key); cached != sprites.end()) {
        std::vector<std::uint8_t>& passed = preflighted[key];
        checkFrames(name, passed, cached->second.bytes, cached->second.source, frame, requiredFrames, loose);
        // Stores plain pointers into `sprites` and `preflighted`. That works because an
        // unordered_map keeps its elements in place when it grows; erasing a single entry would
        // leave a dangling pointer here.
        if (!loose) known[name][slot] = {&cached->second, &passed};
        return cached->second.sprite.get();
    }

    std::optional<std::vector<std::uint8_t>> bytes;
    fs::path source = where.archive->file().path;
    // The loose file wins even when the archive has the member too; the lookup above only
    // established that the name is served from somewhere. `source` follows the bytes, so that a
    // fault names the right file.
    if (loose) {
        bytes = programLoose(name);
        if (bytes) source = programFolder / name;
    }
    if (!bytes) {
        const std::unique_ptr<Common::SeekableReadStream> stream = openResource(*where.archive, name, where.label);
        bytes = readBytes(*stream, name);
    }
    // Runs before decoding, so a refusal leaves nothing in the sprite cache and the next request
    // reads the resource again.
    checkFrames(name, preflighted[key], *bytes, source, frame, requiredFrames, loose);

    auto decoded = std::make_unique<StreamSpriteResource>();
    decoded->setFilename(memberPath(name));
    Common::MemoryReadStream stream(bytes->data(), static_cast<std::uint32_t>(bytes->size()));
    decoded->load(stream);
    if (decoded->empty() || stream.err()) {
        throw VornGameFolderError(FaultKind::Damaged, source, "Unable to decode sprite: " + name);
    }

    // Taken before the unique_ptr moves into the cache, which leaves `decoded` null. The sprite
    // itself does not move.
    StreamSpriteResource* result = decoded.get();
    CachedSprite& entry =
        sprites.emplace(key, CachedSprite{std::move(*bytes), std::move(decoded), source}).first->second;
    if (!loose) known[name][slot] = {&entry, &preflighted[key]};
    // Counts decodes, not requests: answers from the cache leave it unchanged.
    ++loadCount;
    return result;
}

StreamSpriteResource* VeltraVornBridge::Impl::drawable(const std::string& name, std::optional<std::uint64_t> frame,
                                                       std::uint32_t requiredFrames, VornSceneArchive selector) {
    try {
        return sprite(name, frame, requiredFrames, selector);
    } catch (const std::exception& failure) {
        const VornGameFolderFault* fault = vornGameFolderFault(failure);
        // Only damaged data is turned into a missing picture. A missing resource or a frame past
        // the count goes on to the caller, and the bare `throw` keeps its original type.
        if (fault == nullptr || fault->kind() != FaultKind::Damaged) throw;
        // File, name and message together make up the cause. A damaged sprite drawn in every frame
        // is thus recorded once, while the same sprite failing with another message is recorded
        // again.
        const std::string cause = fault->file().string() + "|" + name + ": " + failure.what();
        if (leftOutCauses.insert(cause).second) {
            leftOut.emplace_back(fault->kind(), fault->file(), name + ": " + failure.what());
        }
        return nullptr;
    }
}

// Empties the list but not the set of known causes, so a cause already taken is not reported a
// second time by this bridge.
std::vector<VornGameFolderError> VeltraVornBridge::takeLeftOutPictures() { return std::exchange(impl->leftOut, {}); }

const fs::path& VeltraVornBridge::Impl::spriteSource(const StreamSpriteResource& sprite) const {
    // Asked only when a check fails, so a walk over the cache does.
    for (const auto& [key, cached] : sprites) {
        if (cached.sprite.get() == &sprite) return cached.source;
    }
    // A static object, because the function returns a reference that must outlive the call. A
    // sprite that is not in the cache gets this empty path.
    static const fs::path unknown;
    return unknown;
}

VeltraVornBridge::VeltraVornBridge(const GameInstallation& installation)
    : impl(std::make_unique<Impl>(installation)) {}

VeltraVornBridge::VeltraVornBridge(const GameInstallation& installation, int width, int height)
    : impl(std::make_unique<Impl>(installation)) {
    // Checked before the casts below, since a side above 32767 does not fit into int16. The
    // archives are already open at this point; a throw releases them with `impl`.
    if (width <= 0 || height <= 0 || width > kMaxFramebufferSide || height > kMaxFramebufferSide)
        throw std::runtime_error("Invalid framebuffer dimensions");
    impl->surface.create(static_cast<int16>(width), static_cast<int16>(height));
    impl->surface.clear(0);
}

// Defined here because the header only declares Impl, and unique_ptr needs the complete type to
// delete it.
VeltraVornBridge::~VeltraVornBridge() = default;

// `known` points into `sprites`, so the two must be emptied together. The passed preflights, the
// load count and the left-out causes stay, so a sprite read again skips the frame checks it has
// already passed.
void VeltraVornBridge::discardSpriteCache() {
    impl->known.clear();
    impl->sprites.clear();
    impl->kept.clear();
}

std::uint64_t VeltraVornBridge::spriteLoadCount() const {
    return impl->loadCount;
}

std::uint64_t VeltraVornBridge::cachedSpriteCount() const {
    return impl->sprites.size();
}

// Returns an independent copy, which later draws do not change. Without a framebuffer the size is
// 0 × 0 and the pixels are empty, but the palette is still filled in.
IndexedFrame VeltraVornBridge::snapshot() const {
    const KV::Shared::Vorn::XSurface& surface = impl->surface;
    IndexedFrame frame;
    frame.width = surface.w;
    frame.height = surface.h;
    if (surface.w > 0 && surface.h > 0) {
        const auto* first = static_cast<const std::uint8_t*>(surface.getBasePtr(0, 0));
        const std::size_t bytes = static_cast<std::size_t>(surface.w) * static_cast<std::size_t>(surface.h);
        // The pitch is the distance in bytes between row starts. If it equals the width, a single
        // copy will do; otherwise the padding has to be dropped row by row, since the frame stores
        // row y at y * width.
        if (surface.pitch == surface.w) {
            // Rows without padding: the pixels are one block.
            frame.pixels.assign(first, first + bytes);
        } else {
            frame.pixels.resize(bytes);
            for (int y = 0; y < surface.h; ++y) {
                const auto* row = static_cast<const std::uint8_t*>(surface.getBasePtr(0, y));
                std::copy(row, row + surface.w, frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * surface.w);
            }
        }
    }
    frame.palette = impl->palette;
    return frame;
}

}  // namespace kestrin
