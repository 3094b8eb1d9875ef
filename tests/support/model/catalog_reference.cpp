/*
 * Lays out a reference image from the generated item catalogue. The constructor copies the
 * catalogue's words and names into plain fields, which a test may change before build() turns them
 * into bytes: filler, the words, then each table's tag and names. The size is applied last, so
 * changed text moves what follows it but not the image's end.
 */
#include "support/model/catalog_reference.h"

#include "model/generated_item_catalog.h"

namespace kestrin::test {

namespace {

template <std::size_t N>
CatalogReferenceImage::Table tableOf(const std::array<std::string_view, N>& entries) {
    CatalogReferenceImage::Table table;
    // The count fills only the lowest byte of the tag, which holds for up to 255 names. Later
    // changes to entries leave it as it is.
    table.countTag = {0, 0, 0, static_cast<std::uint8_t>(N)};
    table.entries.assign(entries.begin(), entries.end());
    return table;
}

void putToken(std::vector<std::uint8_t>& bytes, const std::string& token) {
    bytes.insert(bytes.end(), token.begin(), token.end());
    bytes.push_back(0);
}

}  // namespace

CatalogReferenceImage::CatalogReferenceImage() {
    namespace catalog = generated_item_catalog;
    words = {std::string(catalog::kBrokenWord), std::string(catalog::kCursedWord),
             std::string(catalog::kJoiningWord)};
    tables = {tableOf(catalog::kBonusNames),     tableOf(catalog::kWeaponNames),
              tableOf(catalog::kArmorNames),     tableOf(catalog::kAccessoryNames),
              tableOf(catalog::kMiscNames),      tableOf(catalog::kSpecialNames)};
}

std::vector<std::uint8_t> CatalogReferenceImage::build() const {
    std::vector<std::uint8_t> bytes(kBlockStart, kFiller);
    for (const std::string& word : words) {
        putToken(bytes, word);
    }
    for (const Table& table : tables) {
        bytes.insert(bytes.end(), table.countTag.begin(), table.countTag.end());
        for (const std::string& entry : table.entries) {
            putToken(bytes, entry);
        }
    }
    // A size below kBlockStart leaves nothing but filler.
    bytes.resize(size, 0);
    return bytes;
}

}  // namespace kestrin::test
