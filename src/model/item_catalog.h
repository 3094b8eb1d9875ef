// The item catalogue: everything needed to put a name on an inventory item.
// It holds the built-in English name tables, the installed material names
// (mae.vrn of the UMBR archive) and, for a Russian installation, the
// localized tables from the DOS UI module. A catalogue is immutable once
// loaded; copies share its tables. Naming never fails: a byte the tables do
// not cover becomes a bracketed marker in the one-line description.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/material_names.h"
#include "host/vorn_language.h"
#include "model/item.h"

namespace kestrin {

class VornAssetSource;
class VornDosText;

// The localized tables of a Russian installation, copied unchanged from the
// DOS UI module (whatever their lengths), with its three item words.
struct VornItemNames {
    std::vector<std::string> weapons;
    std::vector<std::string> armor;
    std::vector<std::string> accessories;
    std::vector<std::string> miscellaneous;
    std::vector<std::string> specials;
    std::vector<std::string> bonuses;
    std::string broken;
    std::string cursed;
    std::string of;
    bool localized = false;
};

namespace detail {

// A text built from pieces joined by one space that never grows beyond
// `limit` bytes; once a piece does not fit the text ends in "..." and takes
// nothing more.
struct VornBoundedText {
    std::uint64_t limit = 192;
    std::string text;
    bool truncated = false;

    explicit VornBoundedText(std::uint64_t limit_ = 192) : limit(limit_) {}
    void append(std::string_view piece, bool noSeparator = false);
};

}  // namespace detail

// One inventory item as a line of text, with what could not be named and
// where the state words end, so the dialogs can colour them.
struct VornItemDescription {
    enum Layout : std::uint32_t { Equipment = 0, Miscellaneous = 1 };
    enum UnknownPart : std::uint8_t {
        UnknownCategory = 1,
        UnknownId = 2,
        UnknownMaterial = 4,
        UnknownSuffix = 8,
    };

    std::string text;  // plain, without colour controls
    VornItem item;
    bool empty = false;
    bool broken = false;
    bool cursed = false;
    bool equipped = false;
    std::uint8_t bonus = 0;  // bits 0 to 5 of the state byte
    Layout layout = Equipment;
    std::uint8_t unknownParts = 0;
    std::uint32_t catalogStatus = 0;
    std::uint32_t materialStatus = 0;
    bool truncated = false;
    std::uint64_t brokenEnd = 0;  // 0: no broken word
    std::uint64_t cursedEnd = 0;  // 0: no cursed word
    std::uint64_t stateStart = 0;
    bool hasStateStart = false;  // localized layouts colour exact spans

    // The text with colour controls: each state word in its own colour (32
    // broken, 9 cursed), the rest in `color` modulo 100.
    std::string coloredName(std::uint32_t color) const;
};

class VornItemCatalog {
public:
    static constexpr std::uint32_t kAvailable = 0;
    static constexpr std::uint32_t kUnavailable = 1;
    static constexpr std::size_t kMaterials = VornMaterialNameParseResult::kNames;
    // Longest description or diagnostic the catalogue builds.
    static constexpr std::uint64_t kTextLimit = 192;

    enum class Names : std::uint32_t {
        Weapons = 0,
        Armor = 1,
        Accessories = 2,
        Miscellaneous = 3,
        Specials = 4,
        Bonuses = 5,
    };

    std::uint32_t status = kAvailable;
    // A VornMaterialNameParseResult status: 0 parsed, 1 missing, 2 malformed,
    // 3 read error.
    std::uint32_t materialStatus = VornMaterialNameParseResult::Missing;
    // Indexed by an item's material byte; only when materialStatus is 0.
    std::shared_ptr<const std::array<std::string, kMaterials>> materials;
    // Only for a Russian installation.
    std::shared_ptr<const VornItemNames> names;

    // English built-in names, no material names.
    VornItemCatalog() = default;
    // For a flow that was given no catalogue: every item reads "Item catalog
    // unavailable" with its bytes.
    static VornItemCatalog unavailable();

    // An entry of a table: the localized one where the localized table is
    // long enough, else the built-in one, else an empty view.
    std::string_view name(Names which, std::uint32_t index) const;
    // Never throws, for any item byte or category.
    VornItemDescription describe(VornInventoryCategory category, const VornItem& item) const;
    // The bare, untrimmed table name; "Item not supported yet" where none.
    std::string foundName(VornInventoryCategory category, const VornItem& item) const;
};

struct VornItemCatalogLoad {
    VornItemCatalog catalog;
    std::string message;  // one diagnostic line; empty when the materials parsed
};

// Returns the bytes of mae.vrn, or nothing when the file is absent.
using VornMaterialNameReader = std::function<std::optional<std::vector<std::uint8_t>>()>;

// An available catalogue with the result's status; the names are kept only
// when the result parsed (status 0).
VornItemCatalog loadVornItemCatalogWithMaterials(const VornMaterialNameParseResult& result);

// Calls the reader once. A missing, malformed or unreadable file leaves the
// catalogue without material names and says why in the message; no standard
// exception from the reader or the parser leaves this call.
VornItemCatalogLoad loadVornItemCatalogFromReader(const VornMaterialNameReader& reader, VornLanguage language);

// The six localized tables and three words of a Russian DOS UI module; a
// missing key throws the lookup's exception.
VornItemNames vornLocalizedItemNames(const VornDosText& text);

// The loader the game uses: materials from the UMBR archive, and for a
// Russian installation the localized tables, whose absence throws.
VornItemCatalogLoad loadVornItemCatalog(VornAssetSource& source);

// Checks a CONSTANTS_7 reference image: its catalogue block (bytes 20,680 to
// 22,438) must hold exactly the built-in words and tables. Returns false with
// the first difference in `error`; never throws for the block's content.
bool vornVerifyItemCatalogReferenceBlock(const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace kestrin
