// Buffer handling, addressing, rectangle copies, fills, scrolling, mirroring,
// alpha operations and clipping of the plain surface. Conversion and
// dithering live in surface_conversion.cpp.
#include "graphics/surface.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/fatal.h"
#include "common/util.h"
#include "graphics/blit/pixel_access.h"

namespace Graphics {

// x and y are not checked here, so they must lie within the surface.
uint32 Surface::getPixel(int x, int y) const {
	assert(format.bytesPerPixel > 0 && format.bytesPerPixel <= 4);
	return BlitPixel::read(static_cast<const byte *>(getBasePtr(x, y)), format.bytesPerPixel);
}

// Drops the old buffer and makes a zeroed one with rows packed without padding. With a width or
// height of 0 the dimensions and format are set but pixels stays null. f must not refer to this
// surface's own format, because free() resets that before f is read.
void Surface::create(int16 width, int16 height, const PixelFormat &f) {
	assert(width >= 0 && height >= 0);
	free();

	w = width;
	h = height;
	format = f;
	pitch = width * f.bytesPerPixel;

	if (width && height) {
		pixels = calloc((size_t)width * height, f.bytesPerPixel);
		assert(pixels);
	}
}

// Only for pixels obtained from the C allocator, as create() does; a surface sharing another's
// pixels must not call it. Resetting every field makes a second call harmless.
void Surface::free() {
	::free(pixels);
	pixels = nullptr;
	w = h = 0;
	pitch = 0;
	format = PixelFormat();
}

// Takes the pointer as it is, without copying, and does not release a buffer held before. newPitch
// is in bytes.
void Surface::init(int16 width, int16 height, int16 newPitch, void *newPixels, const PixelFormat &f) {
	w = width;
	h = height;
	pitch = newPitch;
	pixels = newPixels;
	format = f;
}

// The result is a view into this surface's pixels, so it must not be freed and must not outlive
// them.
Surface Surface::getSubArea(const Common::Rect &area) {
	Common::Rect effective(area);
	effective.clip(w, h);

	Surface sub;
	sub.w = effective.width();
	sub.h = effective.height();
	// Rows of the view are still a full parent row apart: a view 10 pixels wide into a surface
	// with pitch 200 also steps by 200 bytes.
	sub.pitch = pitch;
	sub.pixels = getBasePtr(effective.left, effective.top);
	sub.format = format;
	return sub;
}

const Surface Surface::getSubArea(const Common::Rect &area) const {
	// The result shares the pixels; it is returned const so they stay read-only.
	return const_cast<Surface *>(this)->getSubArea(area);
}

// surf must be another surface, since create() releases this one's pixels before anything is
// copied. Both pitches are passed on because the new rows are packed while the source may be a
// view with wider ones.
void Surface::copyFrom(const Surface &surf) {
	create(surf.w, surf.h, surf.format);
	if (pixels && surf.pixels)
		copyBlit(static_cast<byte *>(pixels), static_cast<const byte *>(surf.pixels), pitch, surf.pitch, w, h,
		         format.bytesPerPixel);
}

void Surface::convertFrom(const Surface &surf, const PixelFormat &f) {
	create(surf.w, surf.h, f);
	if (pixels && surf.pixels)
		crossBlit(static_cast<byte *>(pixels), static_cast<const byte *>(surf.pixels), pitch, surf.pitch, w, h,
		          format, surf.format);
}

// Does not clip: the target rectangle must be non-empty and lie fully inside the surface. buffer
// points to the first pixel to copy, already in this surface's format.
void Surface::copyRectToSurface(const void *buffer, int srcPitch, int destX, int destY, int width, int height) {
	assert(buffer);
	assert(destX >= 0 && destX < w);
	assert(destY >= 0 && destY < h);
	assert(height > 0 && destY + height <= h);
	assert(width > 0 && destX + width <= w);

	copyBlit(static_cast<byte *>(getBasePtr(destX, destY)), static_cast<const byte *>(buffer), pitch, srcPitch,
	         width, height, format.bytesPerPixel);
}

void Surface::copyRectToSurface(const Surface &srcSurface, int destX, int destY, const Common::Rect subRect) {
	// Pixels are copied without conversion, so equal byte counts would not be enough; the channel
	// layout must match too.
	assert(srcSurface.format == format);
	copyRectToSurface(srcSurface.getBasePtr(subRect.left, subRect.top), srcSurface.pitch, destX, destY,
	                  subRect.width(), subRect.height());
}

// Has the same bounds rules as copyRectToSurface; key is handed to keyBlit without conversion.
void Surface::copyRectToSurfaceWithKey(const void *buffer, int srcPitch, int destX, int destY, int width,
                                       int height, uint32 key) {
	assert(buffer);
	assert(destX >= 0 && destX < w);
	assert(destY >= 0 && destY < h);
	assert(height > 0 && destY + height <= h);
	assert(width > 0 && destX + width <= w);

	keyBlit(static_cast<byte *>(getBasePtr(destX, destY)), static_cast<const byte *>(buffer), pitch, srcPitch,
	        width, height, format.bytesPerPixel, key);
}

void Surface::copyRectToSurfaceWithKey(const Surface &srcSurface, int destX, int destY, const Common::Rect subRect,
                                       uint32 key) {
	assert(srcSurface.format == format);
	copyRectToSurfaceWithKey(srcSurface.getBasePtr(subRect.left, subRect.top), srcSurface.pitch, destX, destY,
	                         subRect.width(), subRect.height(), key);
}

namespace {

// Stores color into count pixels of 1, 2 or 4 bytes from p.
void fillPixels(byte *p, uint32 color, int count, int bpp) {
	// The last branch takes any other size as 4 bytes, so callers must reject other sizes first.
	// memcpy is used because p need not be aligned for the pixel type, and the uint16 copy picks
	// the low half of color on either byte order.
	if (bpp == 1) {
		memset(p, (byte)color, count);
	} else if (bpp == 2) {
		const uint16 c = (uint16)color;
		for (int i = 0; i < count; ++i, p += 2)
			memcpy(p, &c, 2);
	} else {
		for (int i = 0; i < count; ++i, p += 4)
			memcpy(p, &color, 4);
	}
}

} // namespace

void Surface::hLine(int x, int y, int x2, uint32 color) {
	if (y < 0 || y >= h)
		return;
	if (x2 < x)
		std::swap(x2, x);
	if (x < 0)
		x = 0;
	if (x2 >= w)
		x2 = w - 1;
	// A span wholly beside the surface comes out reversed after clamping: with w = 10, columns 12
	// to 15 become 12 to 9. Without this return a negative count would reach fillPixels, where
	// memset would take it as a huge size.
	if (x2 < x)
		return;

	const int bpp = format.bytesPerPixel;
	if (bpp != 1 && bpp != 2 && bpp != 4)
		error("Surface::hLine: bytesPerPixel must be 1, 2, or 4, got %d", bpp);
	fillPixels(static_cast<byte *>(getBasePtr(x, y)), color, x2 - x + 1, bpp);
}

void Surface::vLine(int x, int y, int y2, uint32 color) {
	if (x < 0 || x >= w)
		return;
	if (y2 < y)
		std::swap(y2, y);
	if (y < 0)
		y = 0;
	// No test for an empty range is needed as in hLine, because the loop below does not run when
	// y2 is less than y.
	if (y2 >= h)
		y2 = h - 1;

	const int bpp = format.bytesPerPixel;
	if (bpp != 1 && bpp != 2 && bpp != 4)
		error("Surface::vLine: bytesPerPixel must be 1, 2, or 4, got %d", bpp);
	for (int row = y; row <= y2; ++row)
		fillPixels(static_cast<byte *>(getBasePtr(x, row)), color, 1, bpp);
}

void Surface::fillRect(Common::Rect r, uint32 color) {
	r.clip(w, h);
	if (!r.isValidRect())
		return;

	const int bpp = format.bytesPerPixel;
	if (bpp != 1 && bpp != 2 && bpp != 4)
		error("Surface::fillRect: bytesPerPixel must be 1, 2, or 4, got %d", bpp);

	const int width = r.width();
	// A colour whose bytes are all equal fills each row with one memset.
	bool useMemset = bpp == 1;
	// A 16-bit 0x5A5A qualifies, 0x1234 does not and goes through fillPixels.
	if (bpp == 2)
		useMemset = (color & 0xFF) == ((color >> 8) & 0xFF);
	else if (bpp == 4)
		useMemset = (color & 0xFF) == ((color >> 8) & 0xFF) && (color & 0xFF) == ((color >> 16) & 0xFF) &&
		            (color & 0xFF) == ((color >> 24) & 0xFF);

	byte *row = static_cast<byte *>(getBasePtr(r.left, r.top));
	// Only width pixels of each row are written before stepping by pitch, so filling a view leaves
	// the parent's neighbouring pixels alone.
	for (int i = 0; i < r.height(); ++i, row += pitch) {
		if (useMemset)
			memset(row, (byte)color, (size_t)width * bpp);
		else
			fillPixels(row, color, width, bpp);
	}
}

// The frame lies just inside r, whose right and bottom are exclusive; each edge is clipped on its
// own by hLine and vLine.
void Surface::frameRect(const Common::Rect &r, uint32 color) {
	hLine(r.left, r.top, r.right - 1, color);
	hLine(r.left, r.bottom - 1, r.right - 1, color);
	vLine(r.left, r.top, r.bottom - 1, color);
	vLine(r.right - 1, r.top, r.bottom - 1, color);
}

// Shifts the first height rows in place, vertically and then horizontally. Rows and columns that
// are vacated keep their old contents, so the caller must repaint them. height must not exceed the
// rows in the buffer. Vertical moves copy the full pitch, including any bytes beyond w.
void Surface::move(int dx, int dy, int height) {
	if ((dx == 0 && dy == 0) || height <= 0)
		return;
	const int bpp = format.bytesPerPixel;
	if (bpp != 1 && bpp != 2 && bpp != 4)
		error("Surface::move: bytesPerPixel must be 1, 2, or 4, got %d", bpp);

	byte *base = static_cast<byte *>(pixels);
	if (dy > 0) {
		// Working from the bottom up reads each row before it is overwritten. With height 5 and dy
		// 2, row 4 takes row 2, row 3 takes row 1 and row 2 takes row 0. Moving up needs the
		// opposite order.
		for (int r = height - 1; r >= dy; --r)
			memcpy(base + (size_t)r * pitch, base + (size_t)(r - dy) * pitch, pitch);
	} else if (dy < 0) {
		for (int r = 0; r < height + dy; ++r)
			memcpy(base + (size_t)r * pitch, base + (size_t)(r - dy) * pitch, pitch);
	}

	if (dx != 0) {
		for (int r = 0; r < height; ++r) {
			byte *row = base + (size_t)r * pitch;
			if (dx > 0) {
				// The same rule within a row: moving right copies from the right end, moving left
				// from the left end.
				for (int c = w - 1; c >= dx; --c)
					memcpy(row + c * bpp, row + (c - dx) * bpp, bpp);
			} else {
				for (int c = 0; c < w + dx; ++c)
					memcpy(row + c * bpp, row + (c - dx) * bpp, bpp);
			}
		}
	}
}

void Surface::flipVertical(const Common::Rect &r) {
	const size_t rowBytes = (size_t)r.width() * format.bytesPerPixel;
	if (rowBytes == 0)
		return;
	byte *temp = new byte[rowBytes];
	// Swaps rows from both ends inwards. With 5 rows it swaps 0 with 4 and 1 with 3, and the
	// middle row stays. r is not clipped, so it must lie inside the surface.
	for (int k = 0; r.top + k < r.bottom - 1 - k; ++k) {
		byte *a = static_cast<byte *>(getBasePtr(r.left, r.top + k));
		byte *b = static_cast<byte *>(getBasePtr(r.left, r.bottom - 1 - k));
		memcpy(temp, a, rowBytes);
		memcpy(a, b, rowBytes);
		memcpy(b, temp, rowBytes);
	}
	delete[] temp;
}

void Surface::flipHorizontal(const Common::Rect &r) {
	const int bpp = format.bytesPerPixel;
	const int rowBytes = r.width() * bpp;
	byte temp[4];
	for (int y = r.top; y < r.bottom; ++y) {
		byte *row = static_cast<byte *>(getBasePtr(r.left, y));
		// Swaps whole pixels so that the bytes within each keep their order. Four pixels of 2
		// bytes make rowBytes 8: p = 0 swaps pixels 0 and 3, p = 2 swaps 1 and 2. temp limits a
		// pixel to 4 bytes.
		for (int p = 0; p < rowBytes / 2; p += bpp) {
			byte *a = row + p;
			byte *b = row + rowBytes - bpp - p;
			memcpy(temp, a, bpp);
			memcpy(a, b, bpp);
			memcpy(b, temp, bpp);
		}
	}
}

bool Surface::applyColorKey(uint8 rKey, uint8 gKey, uint8 bKey, bool overwriteAlpha) {
	// Passing the key as the new colour leaves the red, green and blue of matching pixels as they
	// were.
	return applyColorKey(rKey, gKey, bKey, overwriteAlpha, rKey, gKey, bKey);
}

bool Surface::applyColorKey(uint8 rKey, uint8 gKey, uint8 bKey, bool overwriteAlpha, uint8 rNew, uint8 gNew,
                            uint8 bNew) {
	// The qualified name is needed because the member function hides the free one. Source and
	// destination are the same buffer, so the work is done in place.
	return Graphics::applyColorKey(static_cast<byte *>(pixels), static_cast<const byte *>(pixels), pitch, pitch, w,
	                               h, format, overwriteAlpha, rKey, gKey, bKey, rNew, gNew, bNew);
}

bool Surface::setAlpha(uint8 alpha, bool skipTransparent) {
	return Graphics::setAlpha(static_cast<byte *>(pixels), static_cast<const byte *>(pixels), pitch, pitch, w, h,
	                          format, skipTransparent, alpha);
}

AlphaType Surface::detectAlpha() const {
	// Without this return, a format lacking alpha bits would get a mask of 0, and every pixel
	// would look transparent.
	if (format.isCLUT8() || format.aBits() == 0)
		return ALPHA_OPAQUE;

	const uint32 mask = format.ARGBToColor(255, 0, 0, 0);
	AlphaType result = ALPHA_OPAQUE;
	for (int y = 0; y < h; ++y) {
		for (int x = 0; x < w; ++x) {
			// One fully transparent pixel makes the result binary, but the scan must go on, since
			// a later partly transparent one still raises it to full. That value is final, so it
			// returns at once. A surface without pixels counts as opaque.
			const uint32 alpha = getPixel(x, y) & mask;
			if (alpha == 0)
				result = ALPHA_BINARY;
			else if (alpha != mask)
				return ALPHA_FULL;
		}
	}
	return result;
}

// Trims both rectangles by the same amounts so that they keep describing the same pixels; this
// assumes an unscaled copy. When nothing is visible it returns false with both unchanged.
bool Surface::clip(Common::Rect &srcBounds, Common::Rect &destBounds, uint srcW, uint srcH, byte flip) const {
	if (destBounds.left >= w || destBounds.top >= h || destBounds.right <= 0 || destBounds.bottom <= 0)
		return false;

	// With w = 100, a destination from 90 to 110 and a source from 0 to 20 become 90 to 100 and 0
	// to 10.
	if (destBounds.right > w) {
		srcBounds.right -= destBounds.right - w;
		destBounds.right = w;
	}
	if (destBounds.bottom > h) {
		srcBounds.bottom -= destBounds.bottom - h;
		destBounds.bottom = h;
	}
	if (destBounds.top < 0) {
		srcBounds.top += -destBounds.top;
		destBounds.top = 0;
	}
	if (destBounds.left < 0) {
		srcBounds.left += -destBounds.left;
		destBounds.left = 0;
	}

	// Trimming was done in destination order, so for a mirrored copy the source range is reflected
	// within the full source width. With srcW 20, the range 0 to 10 becomes 10 to 20. Width and
	// right are saved first because left is overwritten before right is computed.
	if (flip & FLIP_H) {
		const int16 width = srcBounds.width();
		const int16 right = srcBounds.right;
		srcBounds.left = (int16)(srcW - right);
		srcBounds.right = (int16)(srcW - right + width);
	}
	if (flip & FLIP_V) {
		const int16 height = srcBounds.height();
		const int16 bottom = srcBounds.bottom;
		srcBounds.top = (int16)(srcH - bottom);
		srcBounds.bottom = (int16)(srcH - bottom + height);
	}
	return true;
}

} // namespace Graphics
