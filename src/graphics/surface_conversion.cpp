// Pixel-format conversion of plain surfaces: in place into true colour, into
// a new surface of any format, quantisation onto a palette or a fixed colour
// cube by error diffusion, and the text rendering of a surface on the debug
// output.
#include <cstdlib>
#include <cstring>

#include "common/debug.h"
#include "common/fatal.h"
#include "graphics/palette.h"
#include "graphics/surface.h"

namespace Graphics {

namespace {

// One neighbour of a diffusion kernel: rows down, columns right, weight.
struct DitherEntry {
	int dy, dx, weight;
};

struct DitherKernel {
	const char *name;
	const DitherEntry *entries; // ended by dx = dy = 0
	int divisor;
};

// Holds just the end marker, so the diffusion loop stops at once and the error is dropped.
const DitherEntry kNaive[] = {{0, 0, 0}};
// The weights 7, 3, 5 and 1 add up to the divisor 16, so the error is handed on in full, apart
// from integer rounding and clamping. The entries point right in the same row or into the row
// below, which the left-to-right, top-to-bottom scan has not quantised yet; an entry pointing back
// would alter pixels whose output is already written.
const DitherEntry kFloyd[] = {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}, {0, 0, 0}};
// Six weights of 1 over a divisor of 8 pass on three quarters of the error; the rest is dropped.
const DitherEntry kAtkinson[] = {{0, 1, 1}, {0, 2, 1}, {1, -1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {0, 0, 0}};
const DitherEntry kBurkes[] = {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
                               {0, 0, 0}};
const DitherEntry kFalseFloyd[] = {{0, 1, 3}, {1, 0, 3}, {1, 1, 2}, {0, 0, 0}};
const DitherEntry kSierra[] = {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4},
                               {1, 2, 2}, {2, -1, 2}, {2, 0, 3}, {2, 1, 2}, {0, 0, 0}};
const DitherEntry kSierraTwoRow[] = {{0, 1, 4}, {0, 2, 3}, {1, -2, 1}, {1, -1, 2}, {1, 0, 3}, {1, 1, 2},
                                     {1, 2, 1}, {0, 0, 0}};
const DitherEntry kSierraLite[] = {{0, 1, 2}, {1, -1, 1}, {1, 0, 1}, {0, 0, 0}};
const DitherEntry kStucki[] = {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
                               {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}, {0, 0, 0}};
const DitherEntry kJarvis[] = {{0, 1, 7}, {0, 2, 5}, {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
                               {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}, {0, 0, 0}};

// Indexed directly by DitherMethod, so the order must follow the enum values.
const DitherKernel kDitherKernels[] = {
	{"Naive", kNaive, 1},
	{"Floyd-Steinberg", kFloyd, 16},
	{"Atkinson", kAtkinson, 8},
	{"Burkes", kBurkes, 32},
	{"False Floyd-Steinberg", kFalseFloyd, 8},
	{"Sierra", kSierra, 32},
	{"Sierra 2", kSierraTwoRow, 16},
	{"Sierra Lite", kSierraLite, 4},
	{"Stucki", kStucki, 42},
	{"Jarvis-Judice-Ninke ", kJarvis, 48},
};

// Red sits in bits 5 to 7, green in 2 to 4 and blue in 0 and 1. Here and in the next format a
// channel's loss is never smaller than its shift, which the right shifts by loss minus shift in
// ditherFloyd rely on.
constexpr PixelFormat kCube332(1, 3, 3, 2, 0, 5, 2, 0, 0);
constexpr PixelFormat kCube121(1, 1, 2, 1, 0, 3, 1, 0, 0);

inline void updatePixel(byte *image, int x, int y, int w, int h, int errR, int errG, int errB, int weight,
                        int divisor) {
	// A share that falls outside the image is dropped. The column test also keeps x = -1 from
	// landing on the last pixel of the row above. A negative y needs no test because the kernels
	// never look upwards.
	if (x < 0 || x >= w || y >= h)
		return;
	byte *p = image + ((size_t)y * w + x) * 3;
	// Multiplying before dividing keeps the fraction: an error of -20 with weight 7 of 16 gives
	// -140 / 16, which truncates towards zero to -8. Clamping stops the sum from wrapping round in
	// the byte.
	p[0] = (byte)CLIP(p[0] + errR * weight / divisor, 0, 255);
	p[1] = (byte)CLIP(p[1] + errG * weight / divisor, 0, 255);
	p[2] = (byte)CLIP(p[2] + errB * weight / divisor, 0, 255);
}

// A 256-entry map from a palette of count entries; entries past the palette
// stay 0, and entries past 256 are ignored.
void buildMap(uint32 map[256], const byte *palette, uint count, const PixelFormat &format) {
	memset(map, 0, 256 * sizeof(uint32));
	convertPaletteToMap(map, palette, MIN<uint>(count, 256), format);
}

} // namespace

const char *ditherMethodName(DitherMethod method) {
	if (method < 0 || method >= ARRAYSIZE(kDitherKernels))
		return nullptr;
	return kDitherKernels[method].name;
}

void convertPaletteToMap(uint32 *map, const byte *palette, uint count, const PixelFormat &format) {
	for (uint i = 0; i < count; ++i)
		map[i] = format.RGBToColor(palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
}

// The surface must own its buffer, since realloc needs a pointer from the C allocator. It may also
// move the pixels, so sub-areas and plain copies of this surface must not be used after a change
// of pixel size.
void Surface::convertToInPlace(const PixelFormat &dstFormat, const byte *palette, uint16 paletteCount) {
	if (format == dstFormat || !pixels)
		return;

	if (format.bytesPerPixel == 0 || format.bytesPerPixel > 4)
		error("Surface::convertToInPlace(): Can only convert from 1Bpp, 2Bpp, 3Bpp, and 4Bpp but have %dbpp",
		      format.bytesPerPixel);
	if (dstFormat.bytesPerPixel < 2 || dstFormat.bytesPerPixel > 4)
		error("Surface::convertToInPlace(): Can only convert to 2Bpp, 3Bpp and 4Bpp but requested %dbpp",
		      dstFormat.bytesPerPixel);

	const size_t newSize = (size_t)w * h * dstFormat.bytesPerPixel;
	// Growing comes before the conversion so that the wider pixels have room; shrinking waits
	// until after it, because the old pixels are still being read. With equal pixel sizes the
	// buffer stays where it is.
	if (dstFormat.bytesPerPixel > format.bytesPerPixel) {
		void *grown = realloc(pixels, newSize);
		if (!grown)
			error("Surface::convertToInPlace(): Out of memory");
		pixels = grown;
	}

	const uint32 dstPitch = (uint32)w * dstFormat.bytesPerPixel;
	byte *buffer = static_cast<byte *>(pixels);
	if (format.bytesPerPixel == 1) {
		assert(palette);
		uint32 map[256];
		buildMap(map, palette, paletteCount, dstFormat);
		crossBlitMap(buffer, buffer, dstPitch, pitch, w, h, dstFormat.bytesPerPixel, map);
	} else {
		crossBlit(buffer, buffer, dstPitch, pitch, w, h, dstFormat, format);
	}

	if (dstFormat.bytesPerPixel < format.bytesPerPixel) {
		void *shrunk = realloc(pixels, newSize);
		if (!shrunk)
			error("Surface::convertToInPlace(): Freeing memory failed");
		pixels = shrunk;
	}

	// These change last because the blits and size comparisons above still need the old format and
	// pitch.
	format = dstFormat;
	pitch = (int32)dstPitch;
}

Surface *Surface::convertTo(const PixelFormat &dstFormat, const byte *srcPalette, int srcPaletteCount,
                            const byte *dstPalette, int dstPaletteCount, DitherMethod method) const {
	assert(pixels);

	Surface *surface = new Surface();

	// Indices can be copied as they are when both palettes agree or one of them is not given. With
	// two different palettes the same index may mean another colour, so the pixels go through the
	// quantiser although the format is unchanged.
	if (format == dstFormat && dstFormat.bytesPerPixel == 1 &&
	    (!srcPalette || !dstPalette ||
	     (srcPaletteCount == dstPaletteCount && memcmp(srcPalette, dstPalette, (size_t)srcPaletteCount * 3) == 0))) {
		surface->copyFrom(*this);
		return surface;
	}

	if (format.bytesPerPixel == 0 || format.bytesPerPixel > 4)
		error("Surface::convertTo(): Can only convert from 1Bpp, 2Bpp, 3Bpp, and 4Bpp but have %dbpp",
		      format.bytesPerPixel);
	if (dstFormat.bytesPerPixel == 0 || dstFormat.bytesPerPixel > 4)
		error("Surface::convertTo(): Can only convert to 1Bpp, 2Bpp, 3Bpp and 4Bpp but requested %dbpp",
		      dstFormat.bytesPerPixel);

	surface->create(w, h, dstFormat);
	if (!surface->pixels)
		return surface;

	if (dstFormat.bytesPerPixel == 1) {
		ditherFloyd(srcPalette, srcPaletteCount, surface, dstPalette, dstPaletteCount, method, dstFormat);
	} else if (format.bytesPerPixel == 1) {
		assert(srcPalette);
		uint32 map[256];
		buildMap(map, srcPalette, (uint)MAX(srcPaletteCount, 0), dstFormat);
		crossBlitMap(static_cast<byte *>(surface->pixels), static_cast<const byte *>(pixels), surface->pitch, pitch,
		             w, h, dstFormat.bytesPerPixel, map);
	} else {
		crossBlit(static_cast<byte *>(surface->pixels), static_cast<const byte *>(pixels), surface->pitch, pitch, w,
		          h, dstFormat, format);
	}
	return surface;
}

void Surface::ditherFloyd(const byte *srcPalette, int srcPaletteCount, Surface *dstSurf, const byte *dstPalette,
                          int dstPaletteCount, DitherMethod method, const PixelFormat &dstFormat) const {
	(void)srcPaletteCount;
	const int width = w;
	const int height = h;
	const int bpp = format.bytesPerPixel;
	if (bpp < 1 || bpp > 4)
		error("Surface::ditherFloydImage(): Unsupported bit depth: %d", bpp);
	if (bpp == 1)
		assert(srcPalette);

	// The error is spread over a separate RGB copy: the source stays as it is, and later pixels
	// are read with the corrections already in them. Alpha is not carried along.
	byte *image = new byte[(size_t)width * height * 3];
	for (int y = 0; y < height; ++y) {
		byte *out = image + (size_t)y * width * 3;
		for (int x = 0; x < width; ++x, out += 3) {
			const uint32 value = getPixel(x, y);
			if (bpp == 1) {
				out[0] = srcPalette[value * 3];
				out[1] = srcPalette[value * 3 + 1];
				out[2] = srcPalette[value * 3 + 2];
			} else {
				format.colorToRGB(value, out[0], out[1], out[2]);
			}
		}
	}

	// A method outside the table diffuses nothing, like the naive one.
	const DitherKernel &kernel =
		(method >= 0 && method < ARRAYSIZE(kDitherKernels)) ? kDitherKernels[method] : kDitherKernels[0];

	PaletteLookup *lookup = nullptr;
	if (dstPalette) {
		lookup = new PaletteLookup(dstPalette, (uint)dstPaletteCount);
	} else if (dstFormat != kCube332 && dstFormat != kCube121) {
		delete[] image;
		error("Unsupported dithering target format or missing palette");
	}

	for (int y = 0; y < height; ++y) {
		byte *out = static_cast<byte *>(dstSurf->getBasePtr(0, y));
		for (int x = 0; x < width; ++x) {
			const byte *p = image + ((size_t)y * width + x) * 3;
			const int r = p[0], g = p[1], b = p[2];
			int errR, errG, errB;
			if (lookup) {
				const byte index = lookup->findBestColor((byte)r, (byte)g, (byte)b, kColorDistanceRedMean);
				out[x] = index;
				// The error is signed: red 100 matched to a palette red of 120 gives -20, which
				// darkens the neighbours.
				errR = r - dstPalette[index * 3];
				errG = g - dstPalette[index * 3 + 1];
				errB = b - dstPalette[index * 3 + 2];
			} else {
				const PixelFormat &f = dstFormat;
				// One shift per channel drops the low bits and moves the rest into place; the mask
				// removes what belongs to other channels. For 3-3-2 and the colour 200, 100, 50:
				// 200 & 224 is 192, (100 >> 3) & 28 is 12 and 50 >> 6 is 0, giving 204.
				out[x] = (byte)(((r >> (f.rLoss - f.rShift)) & (f.rMax() << f.rShift)) |
				                ((g >> (f.gLoss - f.gShift)) & (f.gMax() << f.gShift)) |
				                ((b >> (f.bLoss - f.bShift)) & (f.bMax() << f.bShift)));
				// The error is the dropped low bits, so it is never negative here: for the same
				// colour 200 & 31 = 8, 100 & 31 = 4 and 50 & 63 = 50.
				errR = r & ((1 << f.rLoss) - 1);
				errG = g & ((1 << f.gLoss) - 1);
				errB = b & ((1 << f.bLoss) - 1);
			}
			// The zero offset ends the list, so a kernel cannot have an entry for the pixel
			// itself.
			for (const DitherEntry *e = kernel.entries; e->dx != 0 || e->dy != 0; ++e)
				updatePixel(image, x + e->dx, y + e->dy, width, height, errR, errG, errB, e->weight, kernel.divisor);
		}
	}

	delete lookup;
	delete[] image;
}

void Surface::debugPrint(int debugLevel, int width, int height, int x, int y, int scale, int maxWidth,
                         const byte *palette) const {
	static const char kRamp[] = " .:';+*<?F7RQ&%#";

	if (width < 1)
		width = w;
	if (height < 1)
		height = h;
	maxWidth -= 2;
	// A width of 0 left here would divide by zero below.
	if (maxWidth <= 0)
		maxWidth = 80;
	// Rounds up so that a line fits: 320 pixels in 158 columns give (320 + 157) / 158 = 3 pixels
	// to a character, which makes 107 characters.
	if (scale < 1)
		scale = MAX(1, (width + maxWidth - 1) / maxWidth);

	// A start beyond the surface is pulled to its edge, which leaves an empty range instead of a
	// read outside the pixels.
	x = CLIP(x, 0, (int)w);
	y = CLIP(y, 0, (int)h);
	const int endX = MIN(x + width, (int)w);
	const int endY = MIN(y + height, (int)h);

	debug(debugLevel, "Surface: %d x %d, bpp: %d, format: %s, address: %p", w, h, format.bytesPerPixel,
	      format.toString().c_str(), (const void *)this);
	debug(debugLevel, "displaying: %d x %d @ %d,%d, scale: %d", width, height, x, y, scale);

	auto border = [&]() {
		debugN(debugLevel, "+");
		for (int xx = x; xx < endX; xx += scale)
			debugN(debugLevel, "-");
		debugN(debugLevel, "+\n");
	};

	border();
	for (int yy = y; yy < endY; yy += scale) {
		debugN(debugLevel, "|");
		for (int xx = x; xx < endX; xx += scale) {
			double sum = 0.0;
			int n = 0;
			for (int dy = 0; dy < scale; ++dy) {
				for (int dx = 0; dx < scale; ++dx) {
					const int px = xx + dx, py = yy + dy;
					// Blocks at the right and bottom edges may stick out of the surface; n counts
					// the pixels actually read, so the average covers those alone.
					if (px >= w || py >= h)
						continue;
					if (format.bytesPerPixel < 1 || format.bytesPerPixel > 4)
						error("Surface::debugPrint: Unsupported bpp: %d", format.bytesPerPixel);
					uint8 r, g, b;
					const uint32 value = getPixel(px, py);
					if (format.bytesPerPixel == 1) {
						if (palette) {
							r = palette[value * 3];
							g = palette[value * 3 + 1];
							b = palette[value * 3 + 2];
						} else {
							r = g = b = (uint8)value;
						}
					} else {
						uint8 a;
						format.colorToARGB(value, a, r, g, b);
					}
					sum += (0.29 * r + 0.58 * g + 0.11 * b) / 3;
					++n;
				}
			}
			const int index = n ? (int)(sum / n / 16) : 0;
			debugN(debugLevel, "%c", kRamp[CLIP(index, 0, 15)]);
		}
		debugN(debugLevel, "|\n");
	}
	border();
}

} // namespace Graphics
