// The item catalogue's material names (mae.vrn) as the catalogue loads them,
// in both languages, then every pack's items named with every material byte;
// and the check of a reference image's catalogue block.
#include "fuzz_target.h"
#include "model/item_catalog.h"
#include "support/model/catalog_reference.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    if (input.empty()) return;
    const Bytes bytes(input.begin() + 1, input.end());
    if (input[0] & 2) {
        std::string error;
        vornVerifyItemCatalogReferenceBlock(bytes, error);
        return;
    }
    // Neither the reader nor the parser may throw: the catalogue says why.
    const VornLanguage language = (input[0] & 1) ? VornLanguage::russian : VornLanguage::english;
    const VornItemCatalogLoad load = loadVornItemCatalogFromReader([&] { return bytes; }, language);
    for (std::uint32_t category = 0; category < 4; ++category) {
        for (std::uint32_t material = 0; material < 256; material += 5) {
            VornItem item;
            item.material = static_cast<std::uint8_t>(material);
            item.id = static_cast<std::uint8_t>(1 + material % 40);
            item.state = static_cast<std::uint8_t>(material);
            load.catalog.describe(static_cast<VornInventoryCategory>(category), item);
            load.catalog.foundName(static_cast<VornInventoryCategory>(category), item);
        }
    }
}

std::vector<Bytes> seeds() {
    Bytes english;
    Bytes russian;
    for (int k = 0; k < 131; ++k) {
        const std::string name = k == 0 ? "" : "Ore " + std::to_string(k);
        english.insert(english.end(), name.begin(), name.end());
        english.push_back(0);
        const std::string local = k == 0 ? " " : "\xD0\xD1 " + std::to_string(k);
        russian.insert(russian.end(), local.begin(), local.end());
        russian.push_back(0);
    }
    return {tagged(0, english), tagged(1, russian), tagged(2, test::CatalogReferenceImage{}.build())};
}

const Registration registered({"item_catalog", run, seeds, 1 + 24 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
