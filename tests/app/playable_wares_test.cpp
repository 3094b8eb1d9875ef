// The playable installation names every material its wares and treasures can
// draw. Each item the town shops' generator could stock, at every level a
// shop of either half sells, and each item the item generator hands out as
// a treasure, at every level a script or a monster can name, is described
// through the program's own item catalogue over the installed material
// names: no description shows a working name ("Material 38 scimitar") or a
// missing one, and each material reads differently from every other.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "model/item.h"
#include "model/item_catalog.h"
#include "rules/combat_random.h"
#include "rules/consequence_draw.h"
#include "rules/item_generation.h"
#include "rules/merchant_wares.h"
#include "support/host/scoped_env.h"
#include "support/playable/playable_source.h"

namespace kestrin {
namespace {

// The shops sell levels 1 to 6; a treasure names a level from 1 to 7.
constexpr std::uint32_t kPwShopLevels = 6;
constexpr std::uint32_t kPwTreasureLevels = 7;
// Treasures drawn per level: enough that every material a level can draw
// comes up (checked below), from fixed seeds so every run draws the same.
constexpr std::uint32_t kPwTreasuresPerLevel = 6000;
constexpr std::uint32_t kPwLastMaterial = 130;

class PlayableWares : public ::testing::Test {
protected:
    PlayableWares() : source(data, env.root() / "game") {
        const VornItemCatalogLoad loaded = loadVornItemCatalog(source.assets());
        EXPECT_EQ(loaded.message, "");
        catalog = loaded.catalog;
    }

    // Records a fault when the item's description leaves its material
    // unnamed or shows the working name.
    void check(VornInventoryCategory category, const VornItem& item, const std::string& what) {
        const VornItemDescription description = catalog.describe(category, item);
        const bool unnamed = (description.unknownParts & VornItemDescription::UnknownMaterial) != 0 ||
                             description.text.find("Material ") != std::string::npos ||
                             description.text.find("material") != std::string::npos;
        if (unnamed && faults.size() < 20) {
            faults.insert(what + " (material " + std::to_string(item.material) + "): " + description.text);
        }
        if (category != VornInventoryCategory::Miscellaneous) materials.insert(item.material);
    }

    std::string allFaults() const {
        std::string all;
        for (const std::string& fault : faults) all += fault + "\n";
        return all;
    }

    test::PlayerEnvironment env;
    const test::PlayableInstallation data;
    const test::PlayableSource source;
    VornItemCatalog catalog;
    std::set<std::string> faults;
    std::set<std::uint32_t> materials;  // the equipment's material bytes seen
};

// Every item the stock check admits for a shop, by level and category: each
// equipment id with each material byte, and each miscellaneous item.
TEST_F(PlayableWares, everyWareAShopCanStockIsNamedInFull) {
    for (std::uint32_t level = 1; level <= kPwShopLevels; ++level) {
        for (std::uint32_t category = 0; category < 4; ++category) {
            const auto kind = static_cast<VornInventoryCategory>(category);
            const bool miscellaneous = kind == VornInventoryCategory::Miscellaneous;
            for (std::uint32_t id = 1; id < 256; ++id) {
                for (std::uint32_t material = 0; material < 256; ++material) {
                    VornItem item;
                    item.id = static_cast<std::uint8_t>(id);
                    item.material = static_cast<std::uint8_t>(material);
                    item.state = miscellaneous ? 1 : 0;
                    if (!vornPossibleMerchantItem(level, category, item)) continue;
                    check(kind, item, "level " + std::to_string(level) + " ware");
                }
            }
        }
    }
    EXPECT_TRUE(faults.empty()) << allFaults();
    // Plain, and every material: the shops' levels draw them all.
    EXPECT_EQ(materials.size(), kPwLastMaterial + 1);
}

// Items as a treasure gets them from the item generator, drawn from fixed
// seeds at each level; together they draw every material byte.
TEST_F(PlayableWares, everyTreasureTheGeneratorHandsOutIsNamedInFull) {
    for (std::uint32_t level = 1; level <= kPwTreasureLevels; ++level) {
        VornCombatRandom random(level);
        for (std::uint32_t n = 0; n < kPwTreasuresPerLevel; ++n) {
            VornItemCandidate candidate(level);
            vornServiceToEnd(candidate, random, 64);
            check(candidate.category, candidate.item, "level " + std::to_string(level) + " treasure");
        }
    }
    EXPECT_TRUE(faults.empty()) << allFaults();
    std::set<std::uint32_t> all;
    for (std::uint32_t material = 0; material <= kPwLastMaterial; ++material) all.insert(material);
    EXPECT_EQ(materials, all);
}

// Each material byte reads as a name of its own.
TEST_F(PlayableWares, eachMaterialHasANameOfItsOwn) {
    std::set<std::string> names;
    for (std::uint32_t material = 1; material <= kPwLastMaterial; ++material) {
        VornItem item;
        item.id = 1;
        item.material = static_cast<std::uint8_t>(material);
        names.insert(catalog.describe(VornInventoryCategory::Weapons, item).text);
    }
    EXPECT_EQ(names.size(), kPwLastMaterial);
}

}  // namespace
}  // namespace kestrin
