// The plain pixel buffer of the graphics library: width, height, row pitch,
// a pixel pointer and a pixel format. A surface either owns a buffer it
// allocated with `create` (released with `free`) or only describes someone
// else's buffer (`init`); the value does not record which, and copying it
// copies the pointer, not the pixels. On top of the buffer it offers
// addressing, shared sub-areas, rectangle copies, fills, scrolling, mirroring,
// alpha operations, format conversion with error-diffusion dithering, and the
// clipping rule that the managed surface's blits use.
#ifndef GRAPHICS_SURFACE_H
#define GRAPHICS_SURFACE_H

#include "common/rect.h"
#include "common/types.h"
#include "graphics/blit.h"
#include "graphics/pixelformat.h"
#include "graphics/transform_struct.h"

namespace Graphics {

// Error-diffusion kernels of the quantiser, by value.
enum DitherMethod {
	kDitherNaive = 0,
	kDitherFloydSteinberg = 1,
	kDitherAtkinson = 2,
	kDitherBurkes = 3,
	kDitherFalseFloydSteinberg = 4,
	kDitherSierra = 5,
	kDitherSierraTwoRow = 6,
	kDitherSierraLite = 7,
	kDitherStucki = 8,
	kDitherJarvisJudiceNinke = 9,
};

// The display name of a diffusion kernel ("Floyd-Steinberg", ...), or null
// for a value outside 0 to 9.
const char *ditherMethodName(DitherMethod method);

// map[i] = format.RGBToColor of palette entry i (RGB triples), for i < count.
void convertPaletteToMap(uint32 *map, const byte *palette, uint count, const PixelFormat &format);

struct Surface {
	int16 w;
	int16 h;
	int32 pitch; // bytes from the start of one row to the start of the next
	void *pixels;
	PixelFormat format;

	Surface() : w(0), h(0), pitch(0), pixels(nullptr), format() {}

	const void *getPixels() const { return pixels; }
	void *getPixels() { return pixels; }
	void setPixels(void *newPixels) { pixels = newPixels; }

	// No bounds check.
	const void *getBasePtr(int x, int y) const {
		return static_cast<const byte *>(pixels) + (ptrdiff_t)y * pitch + (ptrdiff_t)x * format.bytesPerPixel;
	}
	void *getBasePtr(int x, int y) {
		return static_cast<byte *>(pixels) + (ptrdiff_t)y * pitch + (ptrdiff_t)x * format.bytesPerPixel;
	}

	// The value of pixel (x, y), 1 to 4 bytes wide.
	uint32 getPixel(int x, int y) const;

	Common::Rect getRect() const { return Common::Rect(w, h); }

	// Frees the current buffer, then allocates width × height zeroed pixels
	// (none when either is 0) with pitch width × bytes per pixel.
	void create(int16 width, int16 height, const PixelFormat &f);
	// Releases the buffer with the C allocator and resets every field.
	void free();
	// Describes a buffer owned by someone else; nothing is allocated or copied.
	void init(int16 width, int16 height, int16 newPitch, void *newPixels, const PixelFormat &f);

	// A surface sharing these pixels over the rectangle clipped to this surface.
	Surface getSubArea(const Common::Rect &area);
	const Surface getSubArea(const Common::Rect &area) const;

	// An owned copy of the source, pixels included.
	void copyFrom(const Surface &surf);
	// An owned copy of the source converted into f (through crossBlit, so a
	// 1-byte side leaves the new pixels zero).
	void convertFrom(const Surface &surf, const PixelFormat &f);

	void copyRectToSurface(const void *buffer, int srcPitch, int destX, int destY, int width, int height);
	void copyRectToSurface(const Surface &srcSurface, int destX, int destY, const Common::Rect subRect);
	// As copyRectToSurface, leaving the destination where the source equals key.
	void copyRectToSurfaceWithKey(const void *buffer, int srcPitch, int destX, int destY, int width, int height,
	                              uint32 key);
	void copyRectToSurfaceWithKey(const Surface &srcSurface, int destX, int destY, const Common::Rect subRect,
	                              uint32 key);

	// Both ends included; clipped to the surface.
	void hLine(int x, int y, int x2, uint32 color);
	void vLine(int x, int y, int y2, uint32 color);
	// The interior, clipped to the surface.
	void fillRect(Common::Rect r, uint32 color);
	void frameRect(const Common::Rect &r, uint32 color);

	// Scrolls the top height rows by dx columns and dy rows; uncovered pixels
	// keep their old values. For packed buffers only.
	void move(int dx, int dy, int height);

	void flipVertical(const Common::Rect &r);
	void flipHorizontal(const Common::Rect &r);

	bool applyColorKey(uint8 rKey, uint8 gKey, uint8 bKey, bool overwriteAlpha = false);
	bool applyColorKey(uint8 rKey, uint8 gKey, uint8 bKey, bool overwriteAlpha, uint8 rNew, uint8 gNew, uint8 bNew);
	bool setAlpha(uint8 alpha, bool skipTransparent = false);
	AlphaType detectAlpha() const;

	// Clips a destination rectangle to this surface and moves the source
	// rectangle with it; the flip bits mirror the source rectangle inside a
	// source of srcW × srcH. False when nothing is left.
	bool clip(Common::Rect &srcBounds, Common::Rect &destBounds, uint srcW, uint srcH, byte flip = 0) const;

	// Rewrites the buffer into a format of 2 to 4 bytes per pixel; a 1-byte
	// surface needs its palette.
	void convertToInPlace(const PixelFormat &dstFormat) { convertToInPlace(dstFormat, nullptr, 0); }
	void convertToInPlace(const PixelFormat &dstFormat, const byte *palette, uint16 paletteCount);

	// A new surface in dstFormat that the caller frees and deletes. A 1-byte
	// target is quantised onto dstPalette (or onto the 3-3-2 or 1-2-1 cube
	// formats without one) by the given diffusion method.
	Surface *convertTo(const PixelFormat &dstFormat, const byte *srcPalette = nullptr, int srcPaletteCount = 256,
	                   const byte *dstPalette = nullptr, int dstPaletteCount = 0,
	                   DitherMethod method = kDitherFloydSteinberg) const;

	// The quantiser of convertTo; dstSurf already has this size and 1 byte per pixel.
	void ditherFloyd(const byte *srcPalette, int srcPaletteCount, Surface *dstSurf, const byte *dstPalette,
	                 int dstPaletteCount, DitherMethod method, const PixelFormat &dstFormat) const;

	// Shape drawing through SurfacePrimitives (graphics/primitives); 1, 2 or
	// 4 bytes per pixel, any other size ends the program.
	void drawLine(int x0, int y0, int x1, int y1, uint32 color);
	void drawThickLine(int x0, int y0, int x1, int y1, int penX, int penY, uint32 color);
	void drawRoundRect(const Common::Rect &rect, int arc, uint32 color, bool filled);
	void drawPolygonScan(const int *polyX, const int *polyY, int npoints, const Common::Rect &bbox, uint32 color);
	void drawEllipse(int x0, int y0, int x1, int y1, uint32 color, bool filled);

	// New surfaces in this format that the caller frees and deletes: scaled
	// to newWidth x newHeight (mirrored by the flip bits), or turned and
	// zoomed by the transform into its bounding size.
	Surface *scale(int16 newWidth, int16 newHeight, bool filtering = false, byte flip = 0) const;
	Surface *rotoscale(const TransformStruct &transform, bool filtering = false) const;

	// Draws the surface as characters on the debug output.
	void debugPrint(int debugLevel = 0, int width = 0, int height = 0, int x = 0, int y = 0, int scale = -1,
	                int maxWidth = 160, const byte *palette = nullptr) const;
};

} // namespace Graphics

#endif
