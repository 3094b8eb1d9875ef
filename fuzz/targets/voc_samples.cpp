// A VOC sample resource as the game reads it: through the audio engine of
// each digital device with a DMA driver (blastsnd and the two prosnd ones),
// made ready to play and timed, and timed by the session's own reader when
// no engine runs. The PCM handed out must be the bytes after the fixed
// header, exactly as many as the duration says.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "app/session_hooks.h"
#include "audio/audio.h"
#include "audio/cd_audio.h"
#include "fuzz_target.h"
#include "support/audio/engine_data.h"

namespace kestrin::fuzz {
namespace {

constexpr std::uint64_t kByteNanoseconds = 68'000;
constexpr std::size_t kPcmOffset = 32;

const std::initializer_list<std::string_view> kRefusals = {
    "VOC too short for blastsnd fixed layout (PCM at +0x20)", "VOC too short for blastsnd transfer count plus one",
    "VOC too short for prosnd fixed layout (PCM at +0x20)", "VOC too short for prosnd transfer count plus one"};

// The sample every engine reads: the current input.
Bytes& current() {
    static Bytes bytes;
    return bytes;
}

// Engines without an output device, one per DMA digital device.
const std::vector<std::unique_ptr<VornAudio>>& engines() {
    static const std::vector<std::unique_ptr<VornAudio>> all = [] {
        std::vector<std::unique_ptr<VornAudio>> made;
        for (const std::uint16_t device : {std::uint16_t{6}, std::uint16_t{7}, std::uint16_t{10}}) {
            const VornAudioConfig config{device, 0x220, 3, 0x220, 5, 1, 1};
            made.push_back(std::make_unique<VornAudio>(
                config, test::audioDriverFor(config.music),
                [](const std::string&, VornSceneArchive) { return current(); }, test::AudioUiModule().build(),
                1'000'000, false, VornAudio::WriteObserver(), nullptr, decodeVornCdCue, std::filesystem::path()));
        }
        return made;
    }();
    return all;
}

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "voc_samples: %s\n", what);
    std::abort();
}

void run(Input input) {
    current().assign(input.begin(), input.end());
    for (const std::unique_ptr<VornAudio>& audio : engines()) {
        refusable(kRefusals, [&] {
            const VornAudio::RetainedDigital retained = audio->retainDigital("s.voc", VornSceneArchive::Vorn);
            if (!retained.pcm || retained.pcm->empty()) broken("a sample without PCM");
            if (retained.pcm->size() > current().size() - kPcmOffset) broken("more PCM than the file holds");
            if (!std::equal(retained.pcm->begin(), retained.pcm->end(), current().begin() + kPcmOffset)) {
                broken("the PCM is not the bytes after the header");
            }
            if (audio->digitalDuration("s.voc", VornSceneArchive::Vorn) != retained.pcm->size() * kByteNanoseconds) {
                broken("the duration disagrees with the PCM");
            }
        });
    }
    refusable(kRefusals, [&] { (void)vornVocDuration(current()); });
}

std::vector<Bytes> seeds() {
    test::VocFile one;
    test::VocFile wrapped;
    wrapped.length = 13;
    wrapped.pcm.assign(600, 0x7F);
    return {test::vocFor(6, Bytes(40, 0x90)), test::vocFor(7, Bytes(300, 0x81)), one.bytes(), wrapped.bytes()};
}

const Registration registered({"voc_samples", run, seeds, 70 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
