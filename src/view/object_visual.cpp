// Object visuals: the visual metadata tables, the names of object sprites,
// the resolution of one placed object into the sprite and frame to draw, and
// the animation step of the object frame overrides.
#include "view/object_visual.h"

#include <stdexcept>

#include "formats/asset_source.h"
#include "formats/map_loader.h"
#include "formats/map_resources.h"
#include "model/world.h"

namespace kestrin {

// Turns a placed object record into the picture, sprite and frame range it shows from the camera's
// side. Loading parses one table per side and keeps those it finds; resolving then chooses the
// picture number, names its sprite and looks the number up in the table of the map's object side.
// Runtime errors raised along that path become the visual's message instead of leaving the
// resolver. The frame advance reuses the same resolution without a step, because it needs the
// range and not the current frame. Loading has to come first, or valid objects are reported as
// lacking metadata.
VornHollinVisualMetadata VornHollinVisualMetadata::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        throw std::runtime_error("hollin.dat: empty metadata");
    }
    if (bytes.size() < kBytes) {
        throw std::runtime_error("hollin.dat: truncated metadata table (expected 1452 bytes)");
    }
    if (bytes.size() > kBytes) {
        throw std::runtime_error("hollin.dat: unexpected trailing metadata bytes");
    }
    VornHollinVisualMetadata table;
    table.bytes_.assign(bytes.begin(), bytes.end());
    return table;
}

// A default-constructed table holds no bytes, so the size is checked together with the number
// before the pointer is formed. Picture 120 starts at byte 1440 and its last field ends at byte
// 1451, the final byte of the table.
VornHollinVisualMetadata::Entry VornHollinVisualMetadata::at(std::uint64_t picture) const {
    if (picture >= kEntries || bytes_.size() != kBytes) {
        throw std::runtime_error("hollin.dat: resource index out of range");
    }
    const std::uint8_t* entry = bytes_.data() + picture * kEntryBytes;
    Entry result;
    for (std::size_t r = 0; r < 4; ++r) {
        result.firstFrame[r] = entry[r];
        result.mirrored[r] = entry[4 + r];
        result.lastFrame[r] = entry[8 + r];
    }
    return result;
}

std::string vornObjectSpriteName(int picture) {
    // A negative picture such as -1 becomes a huge unsigned number here, so the single comparison
    // below rejects it too.
    const auto number = static_cast<unsigned>(picture);
    if (number > 254) {
        throw std::runtime_error("object sprite: invalid resource identifier");
    }
    std::string name = std::to_string(number);
    // The limit of 254 keeps the number to three digits, so the pad count cannot wrap below zero:
    // 7 becomes 007.obj and 100 becomes 100.0bj.
    name.insert(0, 3 - name.size(), '0');
    // The sprites from 100 on are stored with a zero where the others have an o.
    return name + (number < 100 ? ".obj" : ".0bj");
}

void VornObjectVisualResolver::load(VornAssetSource& source) {
    // Clearing first keeps a repeated load from leaving an earlier table in place for a side whose
    // file is now absent.
    tables = {};
    unavailableMessage = kUnavailable;
    for (const VornSide side : {VornSide::Hollin, VornSide::Umbrane}) {
        if (const std::optional<std::vector<std::uint8_t>> bytes = source.readObjectVisualMetadata(side)) {
            tables[static_cast<std::size_t>(side)] = VornHollinVisualMetadata::parse(*bytes);
        }
    }
}

VornObjectVisual VornObjectVisualResolver::resolve(const VornObjectFile& file, std::uint64_t index,
                                                   VornDirection facing, std::optional<std::uint64_t> step,
                                                   std::optional<std::uint8_t> spriteTable) const {
    VornObjectVisual visual;
    visual.map = file.identity;
    visual.index = index;
    const auto& objects = file.entities.objects;
    if (file.identity.number == 0 || static_cast<std::uint8_t>(file.identity.side) > 1 || !file.present ||
        index >= objects.size()) {
        visual.message = "object visual: invalid map, missing MOB, or original record index";
        return visual;
    }
    // The table is chosen by the map's resources, not by the side in the map identity, so the two
    // may differ.
    const std::size_t side = static_cast<std::size_t>(vornMapResources(file.identity).objectSide);
    const VornMapEntity& record = objects[index];
    const auto cameraFacing = static_cast<std::uint32_t>(facing);
    if (cameraFacing > 3 || record.direction > 3) {
        visual.message = "object visual: invalid object/camera direction";
        return visual;
    }
    try {
        std::int32_t picture = record.spriteId;
        // An index equal to the record's own slot keeps the picture stored in the record. An empty
        // entry in the picture table gives -1, which the sprite naming below rejects.
        if (spriteTable && *spriteTable != record.slot) {
            if (*spriteTable > 15) {
                throw std::runtime_error("object visual: invalid picture-table index");
            }
            const std::uint8_t entry = file.entities.objectSprites[*spriteTable];
            picture = entry == VornMapEntities::kEmptySlot ? -1 : entry;
        }
        visual.picture = picture;
        // Naming comes before the table lookup, so a visual without metadata still carries its
        // picture and sprite. Pictures 121 to 254 have a name but no table entry, so they end
        // unresolved with the sprite filled in.
        visual.sprite = vornObjectSpriteName(picture);
        if (side >= tables.size() || !tables[side]) {
            visual.status = VornObjectVisual::kNoMetadata;
            visual.message = unavailableMessage;
            return visual;
        }
        const VornHollinVisualMetadata::Entry entry = tables[side]->at(static_cast<std::uint64_t>(picture));
        // Adding 4 keeps the difference from going below zero: camera facing 0 and object
        // direction 3 give relative direction 1.
        const std::size_t relative = (cameraFacing + 4 - record.direction) % 4;
        visual.frame = visual.firstFrame = entry.firstFrame[relative];
        visual.lastFrame = entry.lastFrame[relative];
        visual.mirrored = entry.mirrored[relative] != 0;
    } catch (const std::runtime_error& error) {
        visual.message = error.what();
        return visual;
    }
    // A reversed range counts as static too and stays on its first frame, so the divisor below is
    // at least 2.
    if (visual.firstFrame >= visual.lastFrame) {
        visual.status = VornObjectVisual::kStatic;
    } else if (step) {
        visual.status = VornObjectVisual::kAnimated;
        // The range includes both ends: first 4, last 7 and step 6 give 4 + 6 % 4 = frame 6.
        visual.frame = visual.firstFrame + *step % (visual.lastFrame - visual.firstFrame + 1);
    } else {
        visual.status = VornObjectVisual::kNeedsStep;
        visual.message = "object visual requires unsupported temporal frame advancement";
    }
    return visual;
}

void vornAdvanceObjectFrames(VornWorld& world, const VornCamera& camera, const VornObjectVisualResolver& resolver) {
    // A copy: the lookup reads effective objects, which may touch the world's caches.
    const VornObjectFile file = world.objectFile(camera.map);
    const VornDirection facing = camera.facing;
    world.presentation.advanceObjectFrames(
        camera.map, [&](VornObjectIdentity identity) -> std::optional<VornObjectFrameView> {
            if (!file.present || identity.index >= file.entities.objects.size()) {
                return std::nullopt;
            }
            const VornMapEntity object = world.effectiveObject(identity);
            // With no step passed, a picture of several frames comes back as needing one, its
            // range already filled in. The effective object supplies just the slot; the direction
            // still comes from the file's record.
            const VornObjectVisual visual = resolver.resolve(file, identity.index, facing, std::nullopt, object.slot);
            if (visual.status != VornObjectVisual::kStatic && visual.status != VornObjectVisual::kNeedsStep &&
                visual.status != VornObjectVisual::kAnimated) {
                return std::nullopt;
            }
            return VornObjectFrameView{visual.picture, static_cast<std::uint32_t>(visual.firstFrame),
                                       static_cast<std::uint32_t>(visual.lastFrame)};
        });
}

}  // namespace kestrin
