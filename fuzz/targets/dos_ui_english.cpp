// The English DOS UI module: every named text, format signature, button
// table, window and key letter checked against the supported release.
#include <stdexcept>

#include "formats/dos_text.h"
#include "fuzz_target.h"
#include "support/formats/dos_module_writer.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    try {
        const VornDosText text(Bytes(input.begin(), input.end()));
    } catch (const std::invalid_argument& e) {
        expectMessage(e, {"Unsupported or malformed English DOS UI module: "});
    }
}

std::vector<Bytes> seeds() {
    fixtures::EnglishDosModuleWriter shortTexts;
    shortTexts.setText("INN_FULL", "Full!").setText("WEEK_DAY_STRINGS", "Mon", 3);
    return {fixtures::EnglishDosModuleWriter().build(), shortTexts.build()};
}

const Registration registered({"dos_ui_english", run, seeds, VornDosText::kMaxModuleBytes + 4096});

}  // namespace
}  // namespace kestrin::fuzz
