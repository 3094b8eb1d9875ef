// Picture files: a BMP (plain, RLE or through a video codec named by its
// compression field) or a PNG, by the first byte, decoded whole.
#include "common/stream.h"
#include "graphics/palette.h"
#include "graphics/surface.h"
#include "fuzz_target.h"
#include "image/bmp.h"
#include "image/png.h"
#include "support/image/bmp_builder.h"
#include "support/image/byte_writer.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    if (input.empty()) return;
    Common::MemoryReadStream stream(input.data() + 1, static_cast<std::uint32_t>(input.size() - 1));
    if (input[0] & 1) {
        Image::PNGDecoder png;
        png.loadStream(stream);
    } else {
        Image::BitmapDecoder bmp;
        bmp.loadStream(stream);
    }
}

std::vector<Bytes> seeds() {
    using test::BmpFile;
    BmpFile plain;
    BmpFile rle8;
    rle8.compression = 1;
    rle8.pixels = {2, 1, 0, 0, 2, 0, 0, 1};
    BmpFile rle4;
    rle4.bitsPerPixel = 4;
    rle4.compression = 2;
    rle4.pixels = {2, 0x10, 0, 0, 2, 0x01, 0, 1};
    BmpFile truecolour;
    truecolour.bitsPerPixel = 24;
    truecolour.palette.clear();
    truecolour.pixels = test::bmpRows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    BmpFile video1;
    video1.bitsPerPixel = 16;
    video1.width = video1.height = 4;
    video1.compression = test::fourcc("CRAM");
    video1.palette.clear();
    video1.pixels = {0x00, 0x84, 0x00, 0x00};
    // A 2 x 2 paletted PNG as the program writes them.
    std::vector<std::uint8_t> pixels = {0, 1, 1, 0};
    Graphics::Surface picture;
    picture.init(2, 2, 2, pixels.data(), Graphics::PixelFormat::createFormatCLUT8());
    const byte colours[6] = {0, 0, 0, 250, 128, 7};
    test::OwningVectorWriteStream png;
    Image::writePNG(png, picture, Graphics::Palette(colours, 2));
    return {tagged(0, plain.build()), tagged(0, rle8.build()),  tagged(0, rle4.build()),
            tagged(0, truecolour.build()), tagged(0, video1.build()), tagged(1, png.data)};
}

const Registration registered({"image_files", run, seeds, 1 + 256 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
