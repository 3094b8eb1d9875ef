// The Russian DOS UI module laid over a valid English one: its entry table,
// relocated string pointers, buttons, windows and keyboard translation.
#include <stdexcept>

#include "formats/dos_text.h"
#include "fuzz_target.h"
#include "support/formats/dos_module_writer.h"

namespace kestrin::fuzz {
namespace {

const Bytes& english() {
    static const Bytes module = fixtures::EnglishDosModuleWriter().build();
    return module;
}

void run(Input input) {
    try {
        const VornDosText text(english(), Bytes(input.begin(), input.end()));
    } catch (const std::invalid_argument& e) {
        expectMessage(e, {"Unsupported or malformed Russian DOS UI module: "});
    }
}

std::vector<Bytes> seeds() {
    fixtures::RussianDosModuleWriter secondArea;
    secondArea.useSecondArea("RACE_NAMES");
    return {fixtures::RussianDosModuleWriter().build(), secondArea.build()};
}

const Registration registered({"dos_ui_russian", run, seeds, VornDosText::kMaxModuleBytes + 4096});

}  // namespace
}  // namespace kestrin::fuzz
