// The engine's save file as the slot listing and the loader decode it. The
// first byte picks the form: odd, the rest gets its payload length and CRC
// set first, so that mutations reach the payload records and the validator;
// even, the rest is decoded as it stands.
#include <stdexcept>

#include "fuzz_target.h"
#include "saves/save_format.h"
#include "support/saves/save_snapshots.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    if (input.empty()) return;
    Bytes file(input.begin() + 1, input.end());
    if ((input[0] & 1) != 0 && file.size() >= VornSaveFormat::kHeaderSize) {
        test::reseal(file);
    }
    try {
        VornSaveFormat::decode(file);
    } catch (const VornUnsupportedSave&) {
        // the reader's refusal of other versions and journey layouts
    } catch (const std::runtime_error& e) {
        expectMessage(e, {"Kestrin save: "});
    } catch (const std::invalid_argument& e) {
        // the economy's own refusals, which pass through unchanged
        expectMessage(e, {"Invalid current merchant economy", "Invalid merchant occupied prefix",
                          "Invalid merchant empty record"});
    }
}

std::vector<Bytes> seeds() {
    const Bytes minimal = VornSaveFormat::encode(test::saveSnapshot());
    const Bytes varied = VornSaveFormat::encode(test::variedSaveSnapshot());
    return {tagged(1, minimal), tagged(1, varied), tagged(0, varied)};
}

const Registration registered({"save_format", run, seeds, 1 + VornSaveFormat::kMaximumSize + 1});

}  // namespace
}  // namespace kestrin::fuzz
