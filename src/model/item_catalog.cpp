// Loading the item catalogue: the material names through a reader, the
// bounded diagnostic text, and the check of a CONSTANTS_7 reference block
// against the built-in tables.
//
// CONSTANTS_7 catalogue block, bytes 20,680 to 22,438 (1,758 bytes):
//   byte 12 "32broken " NUL | byte 12 "09cursed " NUL | "of " NUL
//   then six tables, each a big-endian u32 count tag and that many
//   NUL-terminated entries (entry 0 empty), in the order bonuses, weapons,
//   armor, accessories, miscellaneous, specials.
#include "model/item_catalog.h"

#include <algorithm>
#include <exception>
#include <span>

#include "formats/asset_source.h"
#include "formats/dos_text.h"
#include "model/generated_item_catalog.h"

namespace kestrin {

namespace catalog = generated_item_catalog;

// Adds a piece, with a space before it unless the text is empty or noSeparator is set, and keeps
// the text within `limit`. After the first cut, later pieces are ignored, so the dots stay at the
// end.
void detail::VornBoundedText::append(std::string_view piece, bool noSeparator) {
    if (piece.empty() || truncated) {
        return;
    }
    std::string candidate;
    if (!text.empty() && !noSeparator) {
        candidate.push_back(' ');
    }
    candidate.append(piece);
    if (text.size() + candidate.size() <= limit) {
        text += candidate;
        return;
    }
    truncated = true;
    // Leaves no room for text beside the dots, and also keeps `limit - 3` below from wrapping
    // around.
    if (limit <= 3) {
        text.assign(limit, '.');
        return;
    }
    // With limit 10, text "abcdef" and piece "ghijk", 7 characters are kept: the text plus the
    // separating space. The dots then bring it to exactly 10.
    const std::uint64_t keep = limit - 3;
    if (text.size() < keep) {
        text.append(candidate, 0, keep - text.size());
    } else {
        // The text already reaches into the room needed for the dots, so its own end is cut off.
        text.resize(keep);
    }
    text += "...";
}

VornItemCatalog VornItemCatalog::unavailable() {
    VornItemCatalog catalog;
    catalog.status = kUnavailable;
    return catalog;
}

VornItemCatalog loadVornItemCatalogWithMaterials(const VornMaterialNameParseResult& result) {
    VornItemCatalog catalog;
    catalog.materialStatus = static_cast<std::uint32_t>(result.status);
    // For any other status `materials` stays unset and materialStatus tells why.
    if (result.status == VornMaterialNameParseResult::Loaded) {
        catalog.materials = std::make_shared<const std::array<std::string, VornItemCatalog::kMaterials>>(result.names);
    }
    return catalog;
}

namespace {

// Meant for failure statuses only: the parse result it passes on holds no names that were read.
VornItemCatalog catalogWithoutMaterials(int status) {
    VornMaterialNameParseResult result;
    result.status = status;
    return loadVornItemCatalogWithMaterials(result);
}

// Outside text quoted in a diagnostic shows only printable ASCII.
std::string printable(std::string_view text) {
    std::string shown(text);
    // Each such byte is replaced one for one, so a line break or 0xE9 becomes '?' and the length
    // stays the same.
    std::replace_if(
        shown.begin(), shown.end(),
        [](char c) { return static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126; }, '?');
    return shown;
}

}  // namespace

// Turns each failure into a catalog without materials plus a message; after a successful load the
// message is empty. Exceptions from the parser are caught here as well as those from the reader.
VornItemCatalogLoad loadVornItemCatalogFromReader(const VornMaterialNameReader& reader, VornLanguage language) {
    try {
        const std::optional<std::vector<std::uint8_t>> bytes = reader();
        // An empty optional means the file is absent, while a failed read arrives as an exception
        // and is reported differently.
        if (!bytes) {
            return {catalogWithoutMaterials(VornMaterialNameParseResult::Missing),
                    "Material names unavailable: UMBR.CC/mae.vrn is missing"};
        }
        const VornMaterialNameParseResult parsed = parseVornMaterialNames(*bytes, language);
        VornItemCatalogLoad load{loadVornItemCatalogWithMaterials(parsed), {}};
        if (parsed.status != VornMaterialNameParseResult::Loaded) {
            load.message = "Material names malformed: " + parsed.message;
        }
        return load;
    } catch (const std::exception& e) {
        // The exception text can be of any length, so the message is built within kTextLimit.
        // append() supplies the space after the colon.
        detail::VornBoundedText message{VornItemCatalog::kTextLimit};
        message.append("Material names unavailable: read error:");
        message.append(printable(e.what()));
        return {catalogWithoutMaterials(VornMaterialNameParseResult::ReadFailed), std::move(message.text)};
    }
}

VornItemNames vornLocalizedItemNames(const VornDosText& text) {
    VornItemNames names;
    names.weapons = text.table("WEAPON_NAMES");
    names.armor = text.table("ARMOR_NAMES");
    names.accessories = text.table("ACCESSORY_NAMES");
    names.miscellaneous = text.table("MISC_NAMES");
    names.specials = text.table("SPECIAL_NAMES");
    names.bonuses = text.table("BONUS_NAMES");
    names.broken = text.scalar("ITEM_BROKEN");
    names.cursed = text.scalar("ITEM_CURSED");
    names.of = text.scalar("ITEM_OF");
    names.localized = true;
    return names;
}

VornItemCatalogLoad loadVornItemCatalog(VornAssetSource& source) {
    const VornLanguage language = source.language();
    // The lambda holds `source` by reference, which is enough because the reader is called before
    // this call returns.
    VornItemCatalogLoad load =
        loadVornItemCatalogFromReader([&source] { return source.readItemMaterialNamesFromUmbrArchive(); }, language);
    // English installations name items from the built-in tables and never
    // need the DOS UI text.
    if (language == VornLanguage::russian) {
        // This runs outside the loader's try block, so an exception from the UI text reaches the
        // caller instead of becoming a message.
        load.catalog.names = std::make_shared<const VornItemNames>(vornLocalizedItemNames(source.uiText()));
    }
    return load;
}

namespace {

constexpr std::size_t kBlockStart = 20680;
// One past the block's last byte, which is where the reader must stand after the final NUL.
constexpr std::size_t kBlockEnd = 22438;

// Reads the NUL-terminated string at `position` of the reference image.
class ReferenceBlockReader {
public:
    // Keeps only a view of the bytes and a reference to the error text, so both must outlive the
    // reader.
    ReferenceBlockReader(std::span<const std::uint8_t> bytes, std::string& error)
        : bytes_(bytes), error_(error) {}

    bool scalar(std::string_view expected) {
        const std::optional<std::string_view> token = next();
        if (!token) {
            return fail("truncated catalog scalar");
        }
        // fail() returns false, so a mismatch stores its message and yields false in one
        // expression.
        return *token == expected || fail("generated catalog scalar differs");
    }

    template <std::size_t N>
    bool table(const std::array<std::string_view, N>& expected) {
        static_assert(N < 256, "a count tag's last byte holds the count");
        // position_ never exceeds the size, so the subtraction cannot wrap. The tag is big-endian:
        // for N = 10 the bytes must be 0, 0, 0, 10.
        if (bytes_.size() - position_ < 4 || bytes_[position_] != 0 || bytes_[position_ + 1] != 0 ||
            bytes_[position_ + 2] != 0 || bytes_[position_ + 3] != N) {
            return fail("catalog array count tag mismatch");
        }
        position_ += 4;
        for (std::size_t j = 0; j < N; ++j) {
            const std::optional<std::string_view> token = next();
            if (!token) {
                return fail("truncated catalog token");
            }
            if (*token != expected[j]) {
                return fail("generated catalog token differs at entry " + std::to_string(j));
            }
        }
        return true;
    }

    std::size_t position() const { return position_; }

private:
    std::optional<std::string_view> next() {
        // Searches to the end of the image, not of the block, so a string may run past the block.
        // The comparison with the expected text or the final position check then catches it.
        const auto nul = std::find(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), bytes_.end(), 0);
        if (nul == bytes_.end()) {
            return std::nullopt;
        }
        const auto end = static_cast<std::size_t>(nul - bytes_.begin());
        const std::string_view token(reinterpret_cast<const char*>(bytes_.data()) + position_, end - position_);
        // Steps over the NUL, so the next read starts at the following string or count tag.
        position_ = end + 1;
        return token;
    }

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    std::span<const std::uint8_t> bytes_;
    std::string& error_;
    std::size_t position_ = kBlockStart;
};

}  // namespace

bool vornVerifyItemCatalogReferenceBlock(const std::vector<std::uint8_t>& bytes, std::string& error) {
    // Must precede the reader, which starts at kBlockStart without checking that the image reaches
    // that far. Longer images are accepted.
    if (bytes.size() < kBlockEnd) {
        error = "CONSTANTS_7 is too short for the catalog block";
        return false;
    }
    ReferenceBlockReader reader(bytes, error);
    // Each call continues where the previous one stopped, so this order must follow the layout of
    // the block. The chain ends at the first mismatch and keeps its message.
    const bool matches = reader.scalar(catalog::kBrokenWord) && reader.scalar(catalog::kCursedWord) &&
                         reader.scalar(catalog::kJoiningWord) && reader.table(catalog::kBonusNames) &&
                         reader.table(catalog::kWeaponNames) && reader.table(catalog::kArmorNames) &&
                         reader.table(catalog::kAccessoryNames) && reader.table(catalog::kMiscNames) &&
                         reader.table(catalog::kSpecialNames);
    if (!matches) {
        return false;
    }
    if (reader.position() != kBlockEnd) {
        error = "CONSTANTS_7 catalog block end offset differs";
        return false;
    }
    // Removes any message the caller's string held from before, so an empty error goes with
    // success.
    error.clear();
    return true;
}

}  // namespace kestrin
