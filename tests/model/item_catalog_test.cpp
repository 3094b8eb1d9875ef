// Item catalogue loading: the ways a catalogue comes into being, the
// material names through a reader with each failure and its message, the
// bounded diagnostic text, the localized tables of a Russian DOS UI module
// and the check of a CONSTANTS_7 reference block.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/russian_translation.h"
#include "formats/asset_source.h"
#include "formats/dos_text.h"
#include "model/generated_item_catalog.h"
#include "model/item_catalog.h"
#include "support/data/russian_folder.h"
#include "support/data/scene_installation.h"
#include "support/data/small_formats.h"
#include "support/formats/dos_module_writer.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"
#include "support/model/catalog_reference.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::CatalogReferenceImage;

// A nullopt stands for a file that isn't there. The bytes are captured by value, so the reader
// doesn't depend on the caller's argument and can be called more than once.
VornMaterialNameReader returning(std::optional<Bytes> bytes) {
    return [bytes] { return bytes; };
}

// The return type has to be written out: the body has no return statement, so the lambda would
// otherwise deduce void and no longer match a reader.
VornMaterialNameReader throwing(std::string what) {
    return [what]() -> std::optional<Bytes> { throw std::runtime_error(what); };
}

// Two numbers tell the states apart. status is 0 when the catalogue itself is usable and 1 when it
// is unavailable. materialStatus is 0 for loaded names, 1 for none available, 2 for a malformed
// file and 3 for a reader that threw.
TEST(VornItemCatalog, constructionStates) {
    const VornItemCatalog plain;
    EXPECT_EQ(plain.status, 0u);
    EXPECT_EQ(plain.materialStatus, 1u);
    EXPECT_FALSE(plain.materials);
    EXPECT_FALSE(plain.names);

    const VornItemCatalog unavailable = VornItemCatalog::unavailable();
    EXPECT_EQ(unavailable.status, 1u);
    EXPECT_EQ(unavailable.materialStatus, 1u);

    // A failed parse keeps none of the names it had filled.
    VornMaterialNameParseResult partial;
    partial.status = VornMaterialNameParseResult::Malformed;
    partial.names[1] = "iron";
    const VornItemCatalog malformed = loadVornItemCatalogWithMaterials(partial);
    EXPECT_EQ(malformed.status, 0u);
    EXPECT_EQ(malformed.materialStatus, 2u);
    EXPECT_FALSE(malformed.materials);

    // Only the status changes here and the names stay as they were, so the status alone decides
    // whether the catalogue takes them over.
    partial.status = VornMaterialNameParseResult::Loaded;
    const VornItemCatalog loaded = loadVornItemCatalogWithMaterials(partial);
    ASSERT_TRUE(loaded.materials);
    EXPECT_EQ((*loaded.materials)[1], "iron");
    // Copies share the one allocation of names.
    const VornItemCatalog copy = loaded;
    EXPECT_EQ(copy.materials.get(), loaded.materials.get());
}

TEST(VornItemCatalog, readerLoadsTheInstalledMaterialNames) {
    // One name is changed and the rest keep the builder's defaults, so entry 130 below shows that
    // the far part of the table arrives too.
    test::MaterialNamesFile file;
    file.names[7] = "mithril";
    for (const VornLanguage language : {VornLanguage::english, VornLanguage::russian}) {
        const VornItemCatalogLoad load = loadVornItemCatalogFromReader(returning(file.build()), language);
        EXPECT_EQ(load.message, "");
        EXPECT_EQ(load.catalog.materialStatus, 0u);
        ASSERT_TRUE(load.catalog.materials);
        EXPECT_EQ((*load.catalog.materials)[7], "mithril");
        EXPECT_EQ((*load.catalog.materials)[130], "Material 130");
        EXPECT_FALSE(load.catalog.names);  // the reader alone never localizes
    }
}

TEST(VornItemCatalog, readerFailuresLeaveACatalogWithoutMaterials) {
    test::MaterialNamesFile shortFile;
    // A file cut to 100 names is refused by the parser, which gives the malformed case further
    // down.
    shortFile.names.resize(100);
    const VornItemCatalogLoad missing = loadVornItemCatalogFromReader(returning(std::nullopt), VornLanguage::english);
    EXPECT_EQ(missing.message, "Material names unavailable: UMBR.CC/mae.vrn is missing");
    EXPECT_EQ(missing.catalog.materialStatus, 1u);

    const VornItemCatalogLoad malformed =
        loadVornItemCatalogFromReader(returning(shortFile.build()), VornLanguage::english);
    // The same bytes are parsed directly to obtain the parser's own message. It must not be empty,
    // or the comparison below would hold for a bare prefix.
    const VornMaterialNameParseResult parsed = parseVornMaterialNames(shortFile.build(), VornLanguage::english);
    ASSERT_FALSE(parsed.message.empty());
    EXPECT_EQ(malformed.message, "Material names malformed: " + parsed.message);
    EXPECT_EQ(malformed.catalog.materialStatus, 2u);
    EXPECT_FALSE(malformed.catalog.materials);

    // The bytes 1 and 255 each come out as a question mark, while the letters around them stay.
    // Status 3 keeps a reader that threw apart from one that found no file, although both messages
    // start with the same words.
    const VornItemCatalogLoad failed =
        loadVornItemCatalogFromReader(throwing("disk\x01gone\xff"), VornLanguage::english);
    EXPECT_EQ(failed.message, "Material names unavailable: read error: disk?gone?");
    EXPECT_EQ(failed.catalog.materialStatus, 3u);
    EXPECT_EQ(failed.catalog.status, 0u);
    EXPECT_FALSE(failed.catalog.materials);

    // With an empty exception text the message ends at the colon, without a trailing space.
    EXPECT_EQ(loadVornItemCatalogFromReader(throwing(""), VornLanguage::english).message,
              "Material names unavailable: read error:");
    // Items are still named from the built-in tables.
    VornItem sword;
    // The sword keeps its built-in name, and its material number moves into a marker because there
    // is no name to show for it.
    sword.id = 1;
    sword.material = 5;
    EXPECT_EQ(failed.catalog.describe(VornInventoryCategory::Weapons, sword).text,
              "Long sword [material unavailable 5]");
}

// The fixed prefix is 40 characters long, so 152 more reach exactly 192 and stay whole. With 153
// the text would be 193 long: the first 189 characters are kept, 149 of them from the exception,
// and three dots fill the rest.
TEST(VornItemCatalog, readErrorMessagesAreBoundedTo192Characters) {
    const std::string fits = loadVornItemCatalogFromReader(throwing(std::string(152, 'x')), VornLanguage::english).message;
    EXPECT_EQ(fits.size(), 192u);
    EXPECT_EQ(fits.substr(189), "xxx");

    const std::string cut = loadVornItemCatalogFromReader(throwing(std::string(153, 'x')), VornLanguage::english).message;
    EXPECT_EQ(cut.size(), 192u);
    EXPECT_EQ(cut.substr(0, 40), "Material names unavailable: read error: ");
    EXPECT_EQ(cut.substr(186), "xxx...");
}

// The second argument joins a piece to the text without a space, which is how "ab" and "cd" become
// "abcd". By default a space goes between pieces, but none is added before the first piece or for
// an empty one.
TEST(VornBoundedText, appendsWithSeparatorsUntilTheLimit) {
    detail::VornBoundedText text(10);
    text.append("ab", false);
    text.append("", false);
    text.append("cd", true);
    text.append("ef");
    EXPECT_EQ(text.text, "abcd ef");
    EXPECT_FALSE(text.truncated);
    // The text holds 7 characters, and a space with "ghijk" would make 13, over the limit of 10.
    // The kept part is the limit less three dots, 7 here, so nothing of the new piece fits. Once
    // truncated, the text ignores later pieces.
    text.append("ghijk");
    EXPECT_TRUE(text.truncated);
    EXPECT_EQ(text.text, "abcd ef...");
    text.append("z");
    EXPECT_EQ(text.text, "abcd ef...");

    // A piece that partly fits fills the kept part before the dots.
    detail::VornBoundedText partly(10);
    // A space and the second piece would make 11 characters. The first 7 of them, "ab cdef", stay
    // in front of the dots.
    partly.append("ab");
    partly.append("cdefghij");
    EXPECT_EQ(partly.text, "ab cdef...");

    // A text already longer than the kept part is cut back.
    detail::VornBoundedText full(8);
    // Seven characters fit a limit of 8, but a space and "h" would make 9. Only 5 may stand before
    // the dots, so "fg" is dropped from text that had already been accepted.
    full.append("abcdefg");
    full.append("h");
    EXPECT_EQ(full.text, "abcde...");

    struct Case {
        std::uint64_t limit;
        std::string text;
    };
    // With a limit of three or less no text is kept, and the dots themselves are cut to the limit.
    for (const Case& c : std::vector<Case>{{3, "..."}, {2, ".."}, {0, ""}}) {
        detail::VornBoundedText tiny(c.limit);
        tiny.append("abcdef");
        EXPECT_TRUE(tiny.truncated);
        EXPECT_EQ(tiny.text, c.text);
    }
}

TEST(VornItemCatalog, localizedNamesComeFromTheRussianModule) {
    fixtures::RussianDosModuleWriter russian;
    russian.setText("WEAPON_NAMES", "\xac\xa5\xe7 ", 1);
    // The literal is split after the control byte because a hex escape takes in every hex digit
    // that follows, so the 3 and 2 would become part of it.
    russian.setText("ITEM_BROKEN", "\x0c" "32\xe1\xab\xae\xac\xa0\xad ");
    russian.setText("ITEM_OF", " ");
    const VornDosText text(fixtures::EnglishDosModuleWriter().build(), russian.build());
    const VornItemNames names = vornLocalizedItemNames(text);
    EXPECT_TRUE(names.localized);
    // The size is asserted before entry 1 is read. With 35 entries the last localized weapon is
    // number 34.
    ASSERT_EQ(names.weapons.size(), 35u);
    EXPECT_EQ(names.weapons[1], "\xac\xa5\xe7 ");
    EXPECT_EQ(names.specials.size(), 74u);
    EXPECT_EQ(names.bonuses.size(), 7u);
    EXPECT_EQ(names.broken, "\x0c" "32\xe1\xab\xae\xac\xa0\xad ");
    // This word isn't set above, so it is compared with what the text object itself returns.
    EXPECT_EQ(names.cursed, text.scalar("ITEM_CURSED"));
    EXPECT_EQ(names.of, " ");

    VornItemCatalog catalog;
    catalog.names = std::make_shared<const VornItemNames>(names);
    VornItem sword;
    sword.id = 1;
    // State 128 is the broken bit. In the description the control byte, its two digits and the
    // trailing space of the broken word are gone, and the word follows the item name.
    sword.state = 128;
    EXPECT_EQ(catalog.describe(VornInventoryCategory::Weapons, sword).text, "\xac\xa5\xe7 \xe1\xab\xae\xac\xa0\xad");
}

TEST(VornItemCatalog, englishModuleLacksTheLocalizedTables) {
    // Given the English module alone, the look-up throws instead of falling back to English
    // tables.
    const VornDosText english(fixtures::EnglishDosModuleWriter().build());
    EXPECT_ANY_THROW(vornLocalizedItemNames(english));
}

// The game's loader over installations written to disk: materials from the
// UMBR archive, localized tables only for a Russian installation.
class ItemCatalogSourceTest : public ::testing::Test {
protected:
    // The default scene is an English installation without a UI module. Tests add archives and
    // modules before open() writes them out.
    ItemCatalogSourceTest() {
        scene.writeUi = false;
        materials.names[3] = "bronze";
    }

    // The archive member is built at the time of the call, so changes to the material names must
    // come before it. Any other members of the scene's archive are replaced.
    void withMaterials() { scene.umbr = {test::CcMember("mae.vrn", materials.build())}; }

    // The modules are only stored here and reach the disk in open(). A non-empty Russian module is
    // also what makes open() add the translation. The English module is the same for each test and
    // is built once.
    void withModules(const Bytes& russianModule) {
        static const Bytes english = fixtures::EnglishDosModuleWriter().build();
        scene.writeUi = true;
        scene.ui = english;
        russian_ = russianModule;
    }

    // The old source is dropped before its files and record are replaced. The translation must be
    // in the record before the new source is made from it. The returned reference holds until the
    // next open() or the end of the test.
    VornAssetSource& open() {
        source_.reset();
        record_ = scene.write(temp_.path());
        if (!russian_.empty()) {
            folder.vornDat = test::textOf(russian_);
            const auto files = folder.write(temp_.path() / "ru");
            record_.translation = VornRussianTranslation::open(temp_.path() / "ru", files);
        }
        source_ = std::make_unique<VornAssetSource>(record_);
        return *source_;
    }

    test::SceneInstallation scene;
    test::MaterialNamesFile materials;
    test::RussianFolder folder;

private:
    // Members are destroyed in reverse order, so the source and the record go before the temporary
    // folder they were made from.
    test::TempFolder temp_;
    GameInstallation record_;
    Bytes russian_;
    std::unique_ptr<VornAssetSource> source_;
};

TEST_F(ItemCatalogSourceTest, englishInstallationNeverTouchesTheUiText) {
    withMaterials();
    VornAssetSource& source = open();
    // Asking for the UI text throws in this installation, so the successful load that follows
    // shows that the loader did not ask for it.
    ASSERT_NE(test::thrownBy([&] { source.uiText(); }), "<no exception>");
    const VornItemCatalogLoad load = loadVornItemCatalog(source);
    EXPECT_EQ(load.message, "");
    EXPECT_FALSE(load.catalog.names);
    VornItem sword;
    sword.material = 3;
    sword.id = 1;
    EXPECT_EQ(load.catalog.describe(VornInventoryCategory::Weapons, sword).text, "Bronze long sword");
}

TEST_F(ItemCatalogSourceTest, englishInstallationWithoutMaterialNames) {
    VornAssetSource& source = open();
    const VornItemCatalogLoad load = loadVornItemCatalog(source);
    EXPECT_EQ(load.message, "Material names unavailable: UMBR.CC/mae.vrn is missing");
    EXPECT_EQ(load.catalog.materialStatus, 1u);
}

TEST_F(ItemCatalogSourceTest, russianInstallationGetsTheLocalizedTables) {
    fixtures::RussianDosModuleWriter russian;
    russian.setText("ARMOR_NAMES", "\xe9\xa8\xe2 ", 8);
    withModules(russian.build());
    // The Russian layer serves its own mae.vrn over the CD's, which must have
    // as many strings.
    test::MaterialNamesFile translated;
    // Entry 0 goes in as a single space and is expected back as an empty name.
    translated.names[0] = " ";
    translated.names[3] = "\xa1\xe0\xae\xad\xa7\xa0";
    for (test::CcMember& member : folder.umbr) {
        if (member.name == "mae.vrn") member.bytes = translated.build();
    }
    // The second round removes the CD's archive while the Russian folder keeps its translated
    // file. The material names are then reported missing, although the localized tables still
    // load.
    for (const bool installed : {true, false}) {
        scene.umbr.clear();
        if (installed) {
            withMaterials();
        }
        VornAssetSource& source = open();
        ASSERT_EQ(source.language(), VornLanguage::russian);
        const VornItemCatalogLoad load = loadVornItemCatalog(source);
        ASSERT_TRUE(load.catalog.names);
        EXPECT_TRUE(load.catalog.names->localized);
        EXPECT_EQ(load.catalog.name(VornItemCatalog::Names::Armor, 8), "\xe9\xa8\xe2 ");
        EXPECT_EQ(load.catalog.names->of, source.uiText().scalar("ITEM_OF"));
        EXPECT_EQ(load.catalog.materialStatus, installed ? 0u : 1u);
        if (installed) {
            ASSERT_TRUE(load.catalog.materials);
            EXPECT_EQ((*load.catalog.materials)[3], "\xa1\xe0\xae\xad\xa7\xa0");
            EXPECT_EQ((*load.catalog.materials)[0], "");
        }
        EXPECT_EQ(load.message, installed ? "" : "Material names unavailable: UMBR.CC/mae.vrn is missing");
    }
}

TEST_F(ItemCatalogSourceTest, russianInstallationWithoutAModuleFails) {
    withModules(fixtures::RussianDosModuleWriter().build());
    // This must follow withModules(), which turns the UI module on. The Russian module stays set,
    // so the language is still Russian, but the installed module is absent. The loader throws here
    // instead of returning a message as it does for material names.
    scene.writeUi = false;
    withMaterials();
    VornAssetSource& source = open();
    ASSERT_EQ(source.language(), VornLanguage::russian);
    EXPECT_EQ(test::thrownBy([&] { loadVornItemCatalog(source); }),
              "Missing installed uncompressed DOS UI module; supply --ui-data");
}

TEST(VornItemCatalogReferenceBlock, defaultImageIsPinnedAndVerifies) {
    const Bytes image = CatalogReferenceImage().build();
    // The offsets below rely on this exact size, so a wrong one stops the test. From 20680 to the
    // end the block takes 1758 bytes.
    ASSERT_EQ(image.size(), 22438u);
    // The block starts with the broken word and ends with the last special.
    EXPECT_EQ(Bytes(image.begin() + 20680, image.begin() + 20691),
              (Bytes{12, '3', '2', 'b', 'r', 'o', 'k', 'e', 'n', ' ', 0}));
    // Four bytes give the number of bonuses, high byte first: 0, 0, 0, 7 is seven entries.
    EXPECT_EQ(Bytes(image.begin() + 20706, image.begin() + 20711), (Bytes{0, 0, 0, 7, 0}));
    EXPECT_EQ(std::string(image.end() - 10, image.end() - 1), "the GODS!");
    EXPECT_EQ(image.back(), 0);

    // The old text shows that a successful check clears the error.
    std::string error = "stale";
    EXPECT_TRUE(vornVerifyItemCatalogReferenceBlock(image, error));
    EXPECT_EQ(error, "");
}

TEST(VornItemCatalogReferenceBlock, reportsTheFirstDifference) {
    // change edits the image before it is built, while poke edits the finished bytes, for damage
    // the builder has no field for.
    struct Case {
        std::string what;
        std::function<void(CatalogReferenceImage&)> change;
        std::function<void(Bytes&)> poke;
        std::string error;
    };
    const auto none = [](Bytes&) {};
    // Entry numbers in the messages count within one table, so the first special is entry 0 and
    // not a running number over the block. A bad count tag, a differing word and a missing final
    // NUL each have their own message.
    const std::vector<Case> cases = {
        {"one byte short", [](CatalogReferenceImage& i) { i.size = 22437; }, none,
         "CONSTANTS_7 is too short for the catalog block"},
        {"changed weapon 13", [](CatalogReferenceImage& i) { i.tables[1].entries[13] = "mack "; }, none,
         "generated catalog token differs at entry 13"},
        {"longer special 0", [](CatalogReferenceImage& i) { i.tables[5].entries[0] = "x"; }, none,
         "generated catalog token differs at entry 0"},
        {"bonus count tag", [](CatalogReferenceImage& i) { i.tables[0].countTag = {0, 0, 1, 7}; }, none,
         "catalog array count tag mismatch"},
        {"changed cursed word", [](CatalogReferenceImage& i) { i.words[1] = "\x0c" "09cursed"; }, none,
         "generated catalog scalar differs"},
        {"last byte not NUL", [](CatalogReferenceImage&) {}, [](Bytes& b) { b.back() = 'x'; },
         "truncated catalog token"},
    };
    for (const Case& c : cases) {
        CatalogReferenceImage image;
        c.change(image);
        Bytes bytes = image.build();
        c.poke(bytes);
        std::string error;
        EXPECT_FALSE(vornVerifyItemCatalogReferenceBlock(bytes, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(VornItemCatalogReferenceBlock, survivesScalarsRunningToTheEnd) {
    // No NUL from the block start on: the first scalar runs off the end.
    Bytes bytes(22438, 'a');
    std::string error;
    EXPECT_FALSE(vornVerifyItemCatalogReferenceBlock(bytes, error));
    EXPECT_EQ(error, "truncated catalog scalar");
}

}  // namespace
}  // namespace kestrin
