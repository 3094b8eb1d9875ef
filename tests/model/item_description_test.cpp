// Item names and descriptions: the English lines of every category with their
// markers, the coloured form, the raw look-ups and found names, the
// unavailable catalogue and the localized layouts of a Russian installation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/item_catalog.h"

namespace kestrin {
namespace {

using Category = VornInventoryCategory;
using Names = VornItemCatalog::Names;

// In the state byte 128 means broken and 64 cursed. The low bits hold the bonus of equipment or
// the charges of a miscellaneous item. A frame other than 0 marks equipment as worn.
VornItem item(std::uint8_t material, std::uint8_t id, std::uint8_t state = 0, std::uint8_t frame = 0) {
    VornItem made;
    made.material = material;
    made.id = id;
    made.state = state;
    made.frame = frame;
    return made;
}

// The cast lets a case use numbers outside the four categories, such as 4 or 255.
Category category(int number) { return static_cast<Category>(number); }

// {nn} in the expectations stands for the colour control: byte 12 and nn.
std::string colors(std::string text) {
    // Four characters become three: "{15}" turns into byte 12, '1' and '5'. The search goes on
    // from the replaced spot, which no longer holds a brace. Each brace must be followed by two
    // digits and a closing brace, as nothing checks this.
    for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at)) {
        text.replace(at, 4, std::string{'\x0c', text[at + 1], text[at + 2]});
    }
    return text;
}

VornItemCatalog withMaterials() {
    VornMaterialNameParseResult parsed;
    // Entry 0 stays empty because material 0 means no material. The names are in lower case so
    // that the tests can see where a first letter is raised.
    for (std::size_t i = 1; i < parsed.names.size(); ++i) {
        parsed.names[i] = "material " + std::to_string(i);
    }
    return loadVornItemCatalogWithMaterials(parsed);
}

// Russian words as the DOS UI module gives them: the broken word with its
// colour control and trailing space, the cursed word bare.
VornItemCatalog localized(std::size_t weapons = 35) {
    // The tables are short on purpose: an index past their end must fall back to the built-in
    // English entry. With 35 weapons the last localized one is 34, and armor has only entry 1.
    VornItemNames names;
    names.weapons.assign(weapons, "");
    for (std::size_t i = 1; i < weapons; ++i) {
        names.weapons[i] = "mech" + std::to_string(i) + " ";
    }
    names.armor = {"", "bronya "};
    names.miscellaneous = {"", "zhezl "};
    names.specials = {"", "sveta"};
    names.bonuses = {"", "drakonoboy"};
    names.broken = "\x0c" "32slomano ";
    names.cursed = "proklyato";
    names.of = " ";
    // This flag, not the presence of names, selects the layout that puts the name of equipment
    // before its state words.
    names.localized = true;
    VornItemCatalog catalog = withMaterials();
    catalog.names = std::make_shared<const VornItemNames>(names);
    return catalog;
}

TEST(VornItemDescription, englishLinesOfEveryCategory) {
    struct Case {
        int category;
        std::uint8_t material, id, state;
        std::string text;
        std::uint8_t unknownParts;
    };
    // unknownParts is a sum of bits: 1 for the category, 2 for the ID or special, 4 for the
    // material or container and 8 for the suffix, so 6 means both material and ID. For
    // miscellaneous items the material picks the kind and the ID the special. A state word hides
    // the suffix, the special and the material marker, but an unknown material still sets its bit:
    // material 200 with state 64 reads "Cursed long sword" with 4. A material that merely has no
    // name loaded sets no bit.
    const std::vector<Case> cases = {
        {0, 0, 1, 0, "Long sword", 0},
        {0, 0, 1, 128, "Broken long sword", 0},
        {0, 0, 1, 192, "Broken cursed long sword", 0},
        {0, 0, 1, 1, "Long sword Dragon Slayer", 0},
        {0, 0, 1, 6, "Long sword Beast Bopper", 0},
        {0, 0, 1, 7, "Long sword [unknown suffix 7]", 8},
        {0, 0, 1, 9, "Long sword [unknown suffix 9]", 8},
        {0, 0, 1, 128 + 9, "Broken long sword", 0},
        {0, 5, 1, 0, "Long sword [material unavailable 5]", 0},
        {0, 200, 1, 0, "Long sword [unknown material 200]", 4},
        {0, 200, 1, 64, "Cursed long sword", 4},
        {0, 0, 41, 0, "Unknown item [unknown ID 41]", 2},
        {0, 200, 41, 0, "Unknown item [unknown material 200] [unknown ID 41]", 6},
        {0, 5, 41, 128, "Broken Unknown item [unknown ID 41]", 2},
        {1, 0, 13, 0, "Gauntlets", 0},
        {1, 0, 1, 3, "Robes", 0},
        {2, 0, 10, 0, "Amulet", 0},
        {2, 0, 11, 0, "Unknown item [unknown ID 11]", 2},
        {3, 1, 1, 0, "Rod of light", 0},
        {3, 11, 73, 5, "Scroll of the GODS!", 0},
        {3, 1, 1, 192, "Broken cursed rod", 0},
        {3, 12, 1, 0, "Light [unknown container 12]", 4},
        {3, 0, 1, 128, "Broken Unknown item [unknown container 0]", 4},
        {3, 1, 74, 128, "Broken rod [unknown special 74]", 2},
        {3, 0, 80, 0, "Unknown item [unknown container 0] [unknown special 80]", 6},
        {4, 1, 1, 0, "Unknown item [category 4]", 1},
        {255, 1, 1, 0, "Unknown item [category 255]", 1},
    };
    const VornItemCatalog catalog;
    for (const Case& c : cases) {
        const VornItemDescription d = catalog.describe(category(c.category), item(c.material, c.id, c.state));
        EXPECT_EQ(d.text, c.text) << c.category << " " << int(c.material) << " " << int(c.id);
        EXPECT_EQ(d.unknownParts, c.unknownParts) << c.text;
        EXPECT_FALSE(d.truncated);
        // Category numbers out of range report the equipment layout as well.
        EXPECT_EQ(d.layout, c.category == 3 ? VornItemDescription::Miscellaneous : VornItemDescription::Equipment);
    }
}

// The first letter of the whole line is raised, so "long sword" stays in lower case after a
// material. A broken item leaves its material out, and number 200 is unknown even with names
// loaded.
TEST(VornItemDescription, materialNamesPrecedeTheNameOfAnIntactItem) {
    const VornItemCatalog catalog = withMaterials();
    EXPECT_EQ(catalog.describe(Category::Weapons, item(5, 1)).text, "Material 5 long sword");
    EXPECT_EQ(catalog.describe(Category::Weapons, item(5, 41)).text, "Material 5 Unknown item [unknown ID 41]");
    EXPECT_EQ(catalog.describe(Category::Weapons, item(5, 1, 128)).text, "Broken long sword");
    EXPECT_EQ(catalog.describe(Category::Weapons, item(200, 1)).text, "Long sword [unknown material 200]");
    EXPECT_EQ(catalog.describe(Category::Weapons, item(5, 1)).materialStatus, 0u);
}

TEST(VornItemDescription, fieldsFollowTheItemBytes) {
    const VornItemCatalog catalog;
    const VornItemDescription sword = catalog.describe(Category::Weapons, item(0, 1, 192 + 3, 2));
    EXPECT_EQ(sword.item, item(0, 1, 192 + 3, 2));
    EXPECT_TRUE(sword.broken);
    EXPECT_TRUE(sword.cursed);
    EXPECT_TRUE(sword.equipped);
    EXPECT_EQ(sword.bonus, 3);
    // The ends count characters from the start of the text: "Broken" ends at 6 and "Broken cursed"
    // at 13. English state words open the line, so no separate start is recorded.
    EXPECT_EQ(sword.brokenEnd, 6u);
    EXPECT_EQ(sword.cursedEnd, 13u);
    EXPECT_FALSE(sword.hasStateStart);
    EXPECT_EQ(sword.catalogStatus, 0u);
    EXPECT_EQ(sword.materialStatus, 1u);

    // Miscellaneous items are never equipped; their low bits are charges.
    const VornItemDescription rod = catalog.describe(Category::Miscellaneous, item(1, 1, 5, 1));
    EXPECT_FALSE(rod.equipped);
    EXPECT_EQ(rod.text, "Rod of light");
}

TEST(VornItemDescription, emptySlotsReadEmptyInEveryCategory) {
    const VornItemCatalog catalog;
    for (const int number : {0, 1, 2, 3, 4, 200}) {
        // ID 0 is tested before the category, so even category 200 reads as empty, with no unknown
        // bit. State 192 and frame 3 are ignored too.
        const VornItemDescription d = catalog.describe(category(number), item(7, 0, 192, 3));
        EXPECT_EQ(d.text, "Empty");
        EXPECT_TRUE(d.empty);
        EXPECT_FALSE(d.broken || d.cursed || d.equipped);
        EXPECT_EQ(d.unknownParts, 0);
        EXPECT_EQ(d.coloredName(15), colors("{15}Empty"));
    }
}

TEST(VornItemDescription, coloredNameGivesEachStateWordItsColour) {
    const VornItemCatalog catalog;
    struct Case {
        std::uint8_t state;
        std::uint32_t color;
        std::string colored;
    };
    // Broken uses colour 32 and cursed 09, and the space after each word still belongs to that
    // word's colour. The given colour is written as two digits of its remainder by 100, so 123
    // becomes 23 and 100 becomes 00.
    const std::vector<Case> cases = {
        {0, 15, "{15}Long sword"},
        {128, 15, "{32}Broken {15}long sword"},
        {64, 15, "{09}Cursed {15}long sword"},
        {192, 15, "{32}Broken {09}cursed {15}long sword"},
        {0, 4, "{04}Long sword"},
        {0, 123, "{23}Long sword"},
        {0, 100, "{00}Long sword"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog.describe(Category::Weapons, item(0, 1, c.state)).coloredName(c.color), colors(c.colored));
    }
}

TEST(VornItemDescription, coloredNameClampsRecordedPositions) {
    // The positions are set by hand past the end of a six-letter text. Both ends are cut to 6,
    // which leaves the cursed part empty and without a colour of its own. With a start of 99, also
    // cut to 6, the whole word counts as the name and the broken part is empty.
    VornItemDescription d;
    d.text = "Broken";
    d.brokenEnd = 40;
    d.cursedEnd = 50;
    EXPECT_EQ(d.coloredName(1), colors("{32}Broken{01}"));
    d.hasStateStart = true;
    d.stateStart = 99;
    EXPECT_EQ(d.coloredName(1), colors("{01}Broken{32}{01}"));
}

TEST(VornItemDescription, longTextsAreCutAtTheLimit) {
    VornMaterialNameParseResult parsed;
    for (std::size_t i = 1; i < parsed.names.size(); ++i) {
        parsed.names[i] = std::string(63, 'm');
    }
    VornItemCatalog catalog = loadVornItemCatalogWithMaterials(parsed);
    VornItemNames names;
    names.weapons = {"", std::string(150, 'w')};
    catalog.names = std::make_shared<const VornItemNames>(names);  // not localized: English layout
    // A material of 63, a space and a weapon of 150 make 214 characters before any bonus. The
    // limit keeps 189 and adds three dots, so 125 letters of the weapon remain.
    const VornItemDescription d = catalog.describe(Category::Weapons, item(5, 1, 1));
    EXPECT_TRUE(d.truncated);
    ASSERT_EQ(d.text.size(), 192u);
    EXPECT_EQ(d.text.substr(0, 64), "M" + std::string(62, 'm') + " ");
    EXPECT_EQ(d.text.substr(189), "...");
}

TEST(VornItemCatalog, nameLooksUpLocalizedThenBuiltInEntries) {
    const VornItemCatalog english;
    // Look-ups return the table entry as stored, trailing space and lower case included. An index
    // past the table or an unknown table gives an empty string.
    EXPECT_EQ(english.name(Names::Weapons, 1), "long sword ");
    EXPECT_EQ(english.name(Names::Weapons, 40), "Elder LongBow ");
    EXPECT_EQ(english.name(Names::Weapons, 41), "");
    EXPECT_EQ(english.name(Names::Specials, 73), "the GODS!");
    EXPECT_EQ(english.name(Names::Bonuses, 6), "Beast Bopper");
    EXPECT_EQ(english.name(Names::Miscellaneous, 21), "bogus");
    EXPECT_EQ(english.name(static_cast<Names>(6), 1), "");

    const VornItemCatalog russian = localized(35);
    EXPECT_EQ(russian.name(Names::Weapons, 34), "mech34 ");
    // Entry 35 lies just past the localized table, so the built-in name answers.
    EXPECT_EQ(russian.name(Names::Weapons, 35), "Elder LongSword ");
    EXPECT_EQ(russian.name(Names::Armor, 2), "scale armor ");
}

TEST(VornItemCatalog, foundNameIsTheBareTableName) {
    const VornItemCatalog catalog;
    // Material and state have no effect on equipment here. A miscellaneous item is named by its
    // material, so 12 gives the table's "bogus", which describe() reports as an unknown container.
    // Wherever there is no entry, the fixed sentence is returned.
    EXPECT_EQ(catalog.foundName(Category::Weapons, item(3, 1, 192)), "long sword ");
    EXPECT_EQ(catalog.foundName(Category::Accessories, item(0, 10)), "amulet ");
    EXPECT_EQ(catalog.foundName(Category::Miscellaneous, item(12, 1)), "bogus");
    EXPECT_EQ(catalog.foundName(Category::Miscellaneous, item(0, 1)), "Item not supported yet");
    EXPECT_EQ(catalog.foundName(Category::Weapons, item(0, 41)), "Item not supported yet");
    EXPECT_EQ(catalog.foundName(category(5), item(1, 1)), "Item not supported yet");
}

TEST(VornItemCatalog, unavailableCatalogShowsTheItemBytes) {
    const VornItemCatalog catalog = VornItemCatalog::unavailable();
    for (const int number : {0, 1, 2, 3}) {
        // The bytes are shown in place of a name, and state 192 adds neither words nor colours. A
        // category out of range is still reported as such, even by an unavailable catalogue.
        const VornItemDescription d = catalog.describe(category(number), item(3, 7, 192));
        EXPECT_EQ(d.text, "Item catalog unavailable [ID 7, material 3]");
        EXPECT_EQ(d.catalogStatus, 1u);
        EXPECT_EQ(d.coloredName(15), colors("{15}Item catalog unavailable [ID 7, material 3]"));
    }
    EXPECT_EQ(catalog.describe(category(4), item(3, 7)).text, "Unknown item [category 4]");
}

TEST(VornItemDescription, localizedEquipmentPutsItsNameFirst) {
    const VornItemCatalog catalog = localized();
    const VornItemDescription both = catalog.describe(Category::Weapons, item(5, 10, 192 + 1));
    EXPECT_EQ(both.text, "Mech10 slomano proklyato");
    EXPECT_TRUE(both.hasStateStart);
    // "Mech10" is 6 characters long, so the state part begins at the space after it. The spaces
    // therefore take the colour of the word that follows, unlike in the English layout.
    EXPECT_EQ(both.stateStart, 6u);
    EXPECT_EQ(both.coloredName(15), colors("{15}Mech10{32} slomano{09} proklyato{15}"));

    // Intact: the material name follows the item name, then the bonus.
    EXPECT_EQ(catalog.describe(Category::Weapons, item(5, 10, 1)).text, "Mech10 material 5 drakonoboy");
    // The localized bonuses end at entry 1, so bonus 2 comes from the English table.
    EXPECT_EQ(catalog.describe(Category::Weapons, item(5, 10, 2)).text, "Mech10 material 5 Undead Eater");
    // Beyond the localized table: the English name, first letter upper case.
    EXPECT_EQ(catalog.describe(Category::Weapons, item(0, 36)).text, "Elder Dagger");
    EXPECT_EQ(catalog.describe(Category::Armor, item(0, 3)).text, "Ring mail");
    EXPECT_EQ(catalog.describe(Category::Weapons, item(200, 41)).text,
              "Unknown item [unknown material 200] [unknown ID 41]");
}

TEST(VornItemDescription, localizedMiscellaneousGluesTheStateWordToTheKind) {
    const VornItemCatalog catalog = localized();
    const VornItemDescription broken = catalog.describe(Category::Miscellaneous, item(1, 1, 128));
    EXPECT_EQ(broken.text, "Slomano zhezl");
    EXPECT_TRUE(broken.hasStateStart);
    EXPECT_EQ(broken.stateStart, 0u);
    // The state word opens the line here. The broken word's own trailing space is kept and
    // counted, which gives 8. The name part before it is empty, so two colour controls stand side
    // by side.
    EXPECT_EQ(broken.brokenEnd, 8u);
    EXPECT_EQ(broken.coloredName(0), colors("{00}{32}Slomano {00}zhezl"));

    EXPECT_EQ(catalog.describe(Category::Miscellaneous, item(1, 1)).text, "Zhezl sveta");
    // No space is put between the state word and the kind. The broken word brings its own, the
    // cursed word has none, and so the two run together. The special's marker is still shown,
    // although a known special would be left out.
    EXPECT_EQ(catalog.describe(Category::Miscellaneous, item(1, 80, 64)).text, "Proklyatozhezl [unknown special 80]");
}

}  // namespace
}  // namespace kestrin
