// The video codecs of BMP, AVI and QuickTime pictures: a header of four bytes
// picks the codec, the picture size, the depth and whether to dither; the
// rest is one frame, decoded twice as a movie's first and next frames.
#include <algorithm>
#include <memory>

#include "common/stream.h"
#include "common/types.h"
#include "fuzz_target.h"
#include "image/codecs/codec.h"
#include "support/image/cinepak_builder.h"
#include "support/image/qtrle_builder.h"

namespace kestrin::fuzz {
namespace {

struct Kind {
    bool quickTime;
    std::uint32_t tag;
};

const Kind kKinds[] = {
    {false, 0x00000000},           {false, 0x01000000},           {false, 0x02000000},
    {false, MKTAG('C', 'R', 'A', 'M')}, {false, MKTAG('c', 'v', 'i', 'd')}, {true, MKTAG('r', 'a', 'w', ' ')},
    {true, MKTAG('r', 'l', 'e', ' ')},  {true, MKTAG('r', 'p', 'z', 'a')},  {true, MKTAG('s', 'm', 'c', ' ')},
    {true, MKTAG('c', 'v', 'i', 'd')},
};
constexpr std::size_t kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr int kDepths[] = {1, 2, 4, 8, 16, 24, 32, 33, 34, 36, 40};
constexpr std::size_t kDepthCount = sizeof kDepths / sizeof kDepths[0];

void run(Input input) {
    if (input.size() < 4) return;
    const Kind& kind = kKinds[input[0] % kKindCount];
    const int width = 1 + input[1] % 64;
    const int height = 1 + input[2] % 64;
    const int depth = kDepths[(input[3] & 0x7F) % kDepthCount];
    const std::unique_ptr<Image::Codec> codec(kind.quickTime ? Image::createQuickTimeCodec(kind.tag, width, height, depth)
                                                             : Image::createBitmapCodec(kind.tag, 0, width, height, depth));
    if (!codec) return;
    // Cinepak takes its picture size from the frame (big-endian width and
    // height at bytes 4 and 6), up to the decoders' 64 MB budget; clearing
    // such a surface on every run would starve the search.
    if (kind.tag == MKTAG('c', 'v', 'i', 'd') && input.size() >= 12 &&
        ((input[8] << 8 | input[9]) > 1024 || (input[10] << 8 | input[11]) > 1024))
        return;
    byte palette[256 * 3];
    for (int i = 0; i < 256 * 3; ++i) palette[i] = static_cast<byte>(i * 7);
    const auto dither = kind.quickTime ? Image::Codec::kDitherTypeQT : Image::Codec::kDitherTypeVideoForWindows;
    if ((input[3] & 0x80) && codec->canDither(dither)) codec->setDither(dither, palette);
    for (int frame = 0; frame < 2; ++frame) {
        Common::MemoryReadStream stream(input.data() + 4, static_cast<std::uint32_t>(input.size() - 4));
        codec->decodeFrame(stream);
        if (codec->containsPalette()) codec->getPalette();
    }
}

Bytes withHeader(std::uint8_t kind, std::uint8_t width, std::uint8_t height, std::uint8_t depth, const Bytes& frame) {
    Bytes out(frame.size() + 4);
    out[0] = kind;
    out[1] = static_cast<std::uint8_t>(width - 1);
    out[2] = static_cast<std::uint8_t>(height - 1);
    out[3] = depth;
    std::copy(frame.begin(), frame.end(), out.begin() + 4);
    return out;
}

std::vector<Bytes> seeds() {
    using namespace test;
    CinepakFrameSpec cinepak;
    CinepakStripSpec strip;
    strip.chunks = {cinepakCodebook(0x20, {CinepakEntry{}}), cinepakVectors(0x32, {CinepakBlock::v1(0)})};
    cinepak.strips = {strip};
    QtrleFrameSpec qtrle;
    qtrle.startLine = 0;
    qtrle.lineCount = 1;
    qtrle.lines = {QtrleLine{1, {QtrleCode::run(2, {1, 2, 3, 4})}, true}};
    return {withHeader(0, 2, 2, 3, Bytes{1, 2, 0, 0, 3, 4, 0, 0}),      // raw 8-bit BMP
            withHeader(1, 4, 2, 3, Bytes{2, 5, 0, 0, 4, 6, 0, 1}),      // RLE8
            withHeader(2, 4, 2, 2, Bytes{4, 0x12, 0, 0, 4, 0x34, 0, 1}),  // RLE4
            withHeader(3, 4, 4, 4, Bytes{0x00, 0x84, 0x00, 0x00}),      // Video 1, 16-bit
            withHeader(4, 4, 4, 5, cinepak.build()),                    // Cinepak
            withHeader(9, 4, 4, 0x86, cinepak.build()),                 // dithered, QuickTime
            withHeader(6, 4, 1, 6, qtrle.build()),                      // QuickTime RLE, 32-bit
            withHeader(7, 4, 4, 4, Bytes{0xE1, 0, 0, 8, 0xA0, 0x7F, 0xFF}),  // road pizza
            withHeader(8, 4, 4, 3, Bytes{0, 0, 0, 6, 0x80, 3})};               // graphics codec
}

const Registration registered({"video_codecs", run, seeds, 4 + 64 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
