// Naming items with a catalogue: table look-ups, the bare found name, the
// one-line description of an item's four bytes and its coloured form. In
// English the state words come first, then material, name and weapon bonus;
// localized equipment puts its name first, and the words come from the
// Russian DOS UI module.
#include "model/item_catalog.h"

#include <algorithm>
#include <cctype>

#include "model/generated_item_catalog.h"

namespace kestrin {

namespace catalog = generated_item_catalog;

namespace {

constexpr std::string_view kUnknownItem = "Unknown item";
constexpr std::string_view kNotSupported = "Item not supported yet";
// The state byte packs two flags over a six-bit number. For example 0xC3 is broken and cursed with
// bonus 3, and 0x05 is intact with bonus 5.
constexpr std::uint8_t kBrokenBit = 0x80;
constexpr std::uint8_t kCursedBit = 0x40;
constexpr std::uint8_t kBonusBits = 0x3F;
// Highest material byte treated as known on equipment. It also bounds the index into the
// catalogue's material names.
constexpr std::uint8_t kLastMaterial = 130;
// For miscellaneous items the material byte selects the kind (1 to 11) and the id byte selects the
// power (1 to 73).
constexpr std::uint8_t kLastKind = 11;
constexpr std::uint8_t kLastPower = 73;
// Bonuses 1 to 6 have names. 7 to 63 still fit the six bits and are shown as a numbered marker.
constexpr std::uint8_t kFirstUnknownBonus = 7;
constexpr char kColorControl = 12;

// White space of the C locale at both ends; the colour control byte 12 is
// form feed, so callers drop a leading control before trimming.
std::string_view trim(std::string_view text) {
    // The result is a view into the caller's text and must not outlive it. Text of nothing but
    // white space gives an empty view, which also keeps the length sum below away from npos. For "
    // ab " first is 2 and the last match 3, so the length is 3 - 2 + 1 = 2.
    constexpr std::string_view space = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string numeric(std::string_view label, std::uint8_t value) {
    return "[" + std::string(label) + " " + std::to_string(value) + "]";
}

// Builds the three-byte control: byte 12, then exactly two decimal digits. Colour 109 becomes 9
// and is written as "09", so the zero padding keeps the length fixed.
std::string colorCode(std::uint32_t color) {
    const std::uint32_t digits = color % 100;
    return {kColorControl, static_cast<char>('0' + digits / 10), static_cast<char>('0' + digits % 10)};
}

// Compares ASCII ranges instead of calling std::islower, which depends on the locale and is
// undefined for negative char values such as the high bytes of localized text.
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// Skips leading digits and punctuation, so "+2 ring" becomes "+2 Ring". The length never changes,
// which keeps the recorded state word positions valid.
void capitalizeFirstLetter(std::string& text) {
    const auto letter = std::find_if(text.begin(), text.end(), [](char c) { return isLower(c) || (c >= 'A' && c <= 'Z'); });
    if (letter != text.end() && isLower(*letter)) {
        *letter = static_cast<char>(*letter - 'a' + 'A');
    }
}

// Looks at the first byte alone. A localized text that opens with a non-ASCII byte stays as it is,
// and no Latin letter further along is raised by mistake.
void capitalizeFirstCharacter(std::string& text) {
    if (!text.empty() && isLower(text.front())) {
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    }
}

// Turns an index past the end into an empty view, so callers can pass raw item bytes.
template <std::size_t N>
std::string_view entry(const std::array<std::string_view, N>& table, std::uint32_t index) {
    return index < N ? table[index] : std::string_view{};
}

struct EquipmentTable {
    VornItemCatalog::Names names;
    std::uint8_t highestId;
};

// The default case serves category 2. Both callers admit only 0 to 2 here, so a new equipment
// category needs its own case.
EquipmentTable equipmentTable(std::uint8_t category) {
    switch (category) {
    case 0:
        return {VornItemCatalog::Names::Weapons, 40};
    case 1:
        return {VornItemCatalog::Names::Armor, 13};
    default:
        return {VornItemCatalog::Names::Accessories, 10};
    }
}

// One description in the making: the bounded text and the item's bytes.
class DescriptionBuilder {
public:
    // The state flags and item bytes are copied here, so describe must fill them in before it
    // constructs the builder. Materials count as available only with a Loaded status and a
    // non-null table, which is what lets appendMaterialName dereference the pointer.
    DescriptionBuilder(const VornItemCatalog& catalog, VornItemDescription& description)
        : catalog_(catalog),
          out_(description),
          localized_(catalog.names && catalog.names->localized),
          materialsAvailable_(catalog.materialStatus == VornMaterialNameParseResult::Loaded && catalog.materials),
          material_(description.item.material),
          id_(description.item.id),
          stated_(description.broken || description.cursed) {}

    void equipment(std::uint8_t category) {
        const EquipmentTable table = equipmentTable(category);
        const bool knownId = id_ >= 1 && id_ <= table.highestId;
        // The flag is set even for a broken or cursed item, whose text leaves the material marker
        // out.
        if (material_ > kLastMaterial) {
            out_.unknownParts |= VornItemDescription::UnknownMaterial;
        }
        // English puts state words and material before the name. The localized form appends the
        // same pieces after it, further down.
        if (!localized_) {
            appendStateWords(false);
            appendMaterialName();
        }
        if (knownId) {
            text_.append(trim(catalog_.name(table.names, id_)));
        } else {
            // Armour id 14, for example, exceeds 13 and reads "Unknown item [unknown ID 14]" when
            // it is intact and has material 0.
            out_.unknownParts |= VornItemDescription::UnknownId;
            text_.append(kUnknownItem);
        }
        if (localized_) {
            out_.hasStateStart = true;
            // Taken before the state words are appended, so the joining space belongs to the first
            // coloured span. After a four-byte name the span starts at 4, on the space.
            out_.stateStart = text_.text.size();
            appendStateWords(false);
            appendMaterialName();
        }
        if (!stated_) {
            appendMaterialMarker();
        }
        if (!knownId) {
            text_.append(numeric("unknown ID", id_));
        }
        // Only intact weapons show a bonus. Armour and accessories keep the number in the
        // description without any text for it.
        if (category == 0 && out_.bonus != 0 && !stated_) {
            appendBonus();
        }
    }

    void miscellaneous() {
        const bool knownPower = id_ >= 1 && id_ <= kLastPower;
        const bool knownKind = material_ >= 1 && material_ <= kLastKind;
        // Localized state words carry their own spacing here, so the kind that follows one is
        // joined without an added space.
        const bool glued = localized_ && stated_;
        appendStateWords(localized_);
        const auto kind = [&] { text_.append(trim(catalog_.name(VornItemCatalog::Names::Miscellaneous, material_)), glued); };
        const auto power = [&] { text_.append(trim(catalog_.name(VornItemCatalog::Names::Specials, id_))); };
        if (knownKind && knownPower) {
            kind();
            // A broken or cursed item shows its kind only. The power is left out although it is
            // known.
            if (!stated_) {
                text_.append(trim(localized_ ? std::string_view(catalog_.names->of) : catalog::kJoiningWord));
                power();
            }
        } else if (knownPower) {
            // Kind 12 with power 5 reads as the power's name and "[unknown container 12]". If the
            // item is broken or cursed, "Unknown item" replaces the power's name.
            out_.unknownParts |= VornItemDescription::UnknownMaterial;
            if (stated_) {
                text_.append(kUnknownItem);
            } else {
                power();
            }
            text_.append(numeric("unknown container", material_));
        } else if (knownKind) {
            out_.unknownParts |= VornItemDescription::UnknownId;
            kind();
            text_.append(numeric("unknown special", id_));
        } else {
            out_.unknownParts |= VornItemDescription::UnknownId | VornItemDescription::UnknownMaterial;
            text_.append(kUnknownItem);
            text_.append(numeric("unknown container", material_));
            text_.append(numeric("unknown special", id_));
        }
    }

    // Must come last and once, because it moves the text out of the builder.
    void finish() {
        out_.text = std::move(text_.text);
        if (localized_) {
            capitalizeFirstCharacter(out_.text);
        } else {
            capitalizeFirstLetter(out_.text);
        }
        out_.truncated = text_.truncated;
    }

private:
    // A state word without its own colour control (the description colours
    // it again); unless glued, also without surrounding space.
    void appendStateWord(std::string_view word, std::string_view control, bool glued, std::uint64_t& end) {
        // Compares the full three bytes, so only the expected colour is removed. This must precede
        // trimming, which would strip byte 12 as white space and leave the two digits in the text.
        if (word.size() > 2 && word.substr(0, 3) == control) {
            word.remove_prefix(3);
        }
        text_.append(glued ? word : trim(word), glued);
        // The position is the size after appending, just past the word. Since a word has been
        // written it is nonzero, and 0 can stand for "no such word".
        end = text_.text.size();
    }

    void appendStateWords(bool glued) {
        // The state words open the text here, so stateStart keeps its default of 0 and coloredName
        // follows the exact-span path.
        if (glued && stated_) {
            out_.hasStateStart = true;
        }
        if (out_.broken) {
            const std::string_view word = localized_ ? std::string_view(catalog_.names->broken) : catalog::kBrokenWord;
            // The literal is split because a hex escape takes every hex digit after it. Written as
            // one piece, the 3 and 2 would become part of the escape.
            appendStateWord(word, "\x0c" "32", glued, out_.brokenEnd);
        }
        if (out_.cursed) {
            const std::string_view word = localized_ ? std::string_view(catalog_.names->cursed) : catalog::kCursedWord;
            appendStateWord(word, "\x0c" "09", glued, out_.cursedEnd);
        }
    }

    // Only for an intact item of a known material while the names are there.
    void appendMaterialName() {
        if (material_ >= 1 && material_ <= kLastMaterial && !stated_ && materialsAvailable_) {
            text_.append((*catalog_.materials)[material_]);
        }
    }

    void appendMaterialMarker() {
        if (material_ > kLastMaterial) {
            // Material 131 gives "[unknown material 131]". Material 40 gives "[material
            // unavailable 40]" only when no names were loaded, and material 0 gives nothing.
            text_.append(numeric("unknown material", material_));
        } else if (material_ != 0 && !materialsAvailable_) {
            text_.append(numeric("material unavailable", material_));
        }
    }

    void appendBonus() {
        const std::uint8_t bonus = out_.bonus;
        // This check also bounds the index into the built-in bonus table below.
        if (bonus >= kFirstUnknownBonus) {
            out_.unknownParts |= VornItemDescription::UnknownSuffix;
            text_.append(numeric("unknown suffix", bonus));
            return;
        }
        const bool localBonus = catalog_.names && bonus < catalog_.names->bonuses.size();
        text_.append(trim(localBonus ? std::string_view(catalog_.names->bonuses[bonus]) : catalog::kBonusNames[bonus]));
    }

    // Both are references, so the catalogue and the description must outlive the builder.
    const VornItemCatalog& catalog_;
    VornItemDescription& out_;
    detail::VornBoundedText text_{VornItemCatalog::kTextLimit};
    const bool localized_;
    const bool materialsAvailable_;
    const std::uint8_t material_;
    const std::uint8_t id_;
    // Broken or cursed. Such an item shows no material, bonus or power.
    const bool stated_;
};

}  // namespace

// The view points into the catalogue's shared tables or the built-in ones, so a localized result
// is valid only while some copy of the catalogue holds those tables.
std::string_view VornItemCatalog::name(Names which, std::uint32_t index) const {
    if (names) {
        const std::vector<std::string>* local = nullptr;
        switch (which) {
        case Names::Weapons:
            local = &names->weapons;
            break;
        case Names::Armor:
            local = &names->armor;
            break;
        case Names::Accessories:
            local = &names->accessories;
            break;
        case Names::Miscellaneous:
            local = &names->miscellaneous;
            break;
        case Names::Specials:
            local = &names->specials;
            break;
        case Names::Bonuses:
            local = &names->bonuses;
            break;
        }
        // Only the length decides. An empty localized entry is returned as it is and does not fall
        // back to English.
        if (local && index < local->size()) {
            return (*local)[index];
        }
    }
    switch (which) {
    case Names::Weapons:
        return entry(catalog::kWeaponNames, index);
    case Names::Armor:
        return entry(catalog::kArmorNames, index);
    case Names::Accessories:
        return entry(catalog::kAccessoryNames, index);
    case Names::Miscellaneous:
        return entry(catalog::kMiscNames, index);
    case Names::Specials:
        return entry(catalog::kSpecialNames, index);
    case Names::Bonuses:
        return entry(catalog::kBonusNames, index);
    }
    return {};
}

// Uses neither the state byte nor the catalogue status. Miscellaneous items are named by kind,
// from the material byte, and an empty entry or an index past the table gives the "not supported"
// text.
std::string VornItemCatalog::foundName(VornInventoryCategory category, const VornItem& item) const {
    const auto number = static_cast<std::uint8_t>(category);
    std::string_view found;
    if (number <= 2) {
        found = name(equipmentTable(number).names, item.id);
    } else if (number == 3) {
        found = name(Names::Miscellaneous, item.material);
    }
    return std::string(found.empty() ? kNotSupported : found);
}

VornItemDescription VornItemCatalog::describe(VornInventoryCategory category, const VornItem& item) const {
    const auto number = static_cast<std::uint8_t>(category);
    VornItemDescription description;
    description.item = item;
    const std::uint8_t state = item.state;
    description.empty = item.id == 0;
    description.broken = (state & kBrokenBit) != 0;
    description.cursed = (state & kCursedBit) != 0;
    description.bonus = state & kBonusBits;
    description.layout = number == 3 ? VornItemDescription::Miscellaneous : VornItemDescription::Equipment;
    description.catalogStatus = status;
    description.materialStatus = materialStatus;

    // Tested before the category, so id 0 reads "Empty" even in an unknown one. The flags are
    // cleared, but bonus still holds the state byte's low bits.
    if (description.empty) {
        description.text = "Empty";
        description.broken = false;
        description.cursed = false;
        return description;
    }
    if (number > 3) {
        description.unknownParts |= VornItemDescription::UnknownCategory;
        detail::VornBoundedText text{kTextLimit};
        text.append(kUnknownItem);
        text.append(numeric("category", number));
        description.text = std::move(text.text);
        capitalizeFirstLetter(description.text);
        description.truncated = text.truncated;
        return description;
    }
    // Set after the two early returns above, so an empty item or one of unknown category never
    // counts as equipped.
    description.equipped = number <= 2 && item.frame != 0;
    if (status == kUnavailable) {
        detail::VornBoundedText text{kTextLimit};
        text.append("Item catalog unavailable");
        text.append("[ID " + std::to_string(item.id) + ", material " + std::to_string(item.material) + "]");
        description.text = std::move(text.text);
        description.truncated = text.truncated;
        return description;
    }

    DescriptionBuilder builder(*this, description);
    if (number == 3) {
        builder.miscellaneous();
    } else {
        builder.equipment(number);
    }
    builder.finish();
    return description;
}

std::string VornItemDescription::coloredName(std::uint32_t color) const {
    const std::string item = colorCode(color);
    const std::string brokenCode = colorCode(32);
    const std::string cursedCode = colorCode(9);
    // Also covers broken or cursed items whose text holds no state word, such as those of an
    // unavailable catalogue.
    if (brokenEnd == 0 && cursedEnd == 0) {
        return item + text;
    }
    const std::uint64_t length = text.size();
    std::string result;
    if (hasStateStart) {
        // The fields are public and may not match the text, and substr throws for a start past the
        // end, so each position is limited to the length. With "Name aaa bbb", start 4, brokenEnd
        // 8 and cursedEnd 12, the spans are " aaa" and " bbb".
        std::uint64_t a = std::min(stateStart, length);
        result = item + text.substr(0, a);
        if (brokenEnd != 0) {
            const std::uint64_t b = std::min(brokenEnd, length);
            result += brokenCode + text.substr(a, b > a ? b - a : 0);
            a = std::max(a, b);
        }
        const std::uint64_t c = std::min(cursedEnd, length);
        if (a < c) {
            result += cursedCode + text.substr(a, c - a);
            a = c;
        }
        return result + item + text.substr(a);
    }
    // English: each state span takes the one space that follows it.
    const auto spanEnd = [&](std::uint64_t end) {
        std::uint64_t at = std::min(end, length);
        // The comparison with the length comes first so that the text is never read past its end.
        if (end < length && text[at] == ' ') {
            ++at;
        }
        return at;
    };
    std::uint64_t p = 0;
    if (brokenEnd != 0) {
        p = spanEnd(brokenEnd);
        result = brokenCode + text.substr(0, p);
    }
    // With "Aaa bbb ccc", brokenEnd 3 and cursedEnd 7, the spans are "Aaa " and "bbb ", and "ccc"
    // takes the item colour. Without a cursed word cursedEnd is 0, so after a broken span p is
    // already larger and the cursed step is skipped.
    const std::uint64_t c = spanEnd(cursedEnd);
    if (p < c) {
        result += cursedCode + text.substr(p, c - p);
        p = c;
    }
    return result + item + text.substr(p);
}

}  // namespace kestrin
