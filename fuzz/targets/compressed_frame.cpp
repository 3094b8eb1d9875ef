// Compressed full-screen cutscene pictures: every input decodes to a whole
// picture or is refused with the decoder's one message.
#include <stdexcept>

#include "front/compressed_frame.h"
#include "fuzz_target.h"
#include "support/front/compressed_frame_writer.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    try {
        decodeVornCompressedFrame(std::vector<unsigned char>(input.begin(), input.end()));
    } catch (const std::runtime_error& e) {
        expectMessage(e, {"Malformed Vorn compressed frame"});
    }
}

// A picture of matches and one of mostly literals, so mutants reach both the
// dictionary copies and the tree's rebuild.
std::vector<Bytes> seeds() {
    Bytes bands(64000), noise(64000);
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        bands[i] = static_cast<std::uint8_t>((i % 320) / 16 + (i / 320) / 20);
        state = state * 1103515245u + 12345u;
        noise[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return {test::compressVornFrame(bands, 1, 2), test::compressVornFrame(noise)};
}

const Registration registered({"compressed_frame", run, seeds, 96 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
