// Caption resources: the whole parse with every record request a builder may
// make, and the first-side intro's first record, in both languages.
#include "front/cutscene_data.h"
#include "fuzz_target.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    const Bytes bytes(input.begin(), input.end());
    for (VornLanguage language : {VornLanguage::english, VornLanguage::russian}) {
        refusable({"Malformed cutscene captions", "Unsupported or malformed "}, [&] {
            const VornCutsceneData::Captions parsed = VornCutsceneData::captions(bytes, language);
            for (std::uint32_t i = 0; i <= parsed.records.size(); ++i) {
                refusable({"Invalid cutscene caption record"}, [&] { parsed.record(i, 1000); });
            }
        });
        refusable({VornCutsceneData::kUnavailable, "Empty Hollin intro caption record", "Unsupported or malformed "},
                  [&] { VornCutsceneData::firstCaption(bytes, language); });
    }
}

std::vector<Bytes> seeds() {
    const std::string text("\x03" "cThe tower\0\0Second line\0", 25);
    return {Bytes(text.begin(), text.end()), Bytes{0}};
}

const Registration registered({"cutscene_captions", run, seeds, 70000});

}  // namespace
}  // namespace kestrin::fuzz
